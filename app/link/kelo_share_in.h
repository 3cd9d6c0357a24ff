#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

// Content shared into the app by the operating system's share function.
struct KeloShare
{
    QString text;
    QString subject;
    // (full path, name to show) of each shared file.
    QList<QPair<QString, QString>> files;
};

using KeloShareHandler = std::function<void(const KeloShare &)>;

// Registers `listener` (identified by its object) as the one receiver of shared
// content, replacing any other.
void onKeloShares(QObject *listener, KeloShareHandler handler);
// Forgets the registration only when `listener` is the registered one.
void stopKeloShares(QObject *listener);
// The entry a platform source of shares calls; false when nobody listens.
bool deliverKeloShare(const KeloShare &share);
