#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

// One running postdesk per user: a later start hands its arguments to the running
// one over a local socket in the user's runtime folder and ends, so one window stays.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `socketPath` defaults to the user's runtime folder (private to the user).
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);

    static QString defaultSocketPath();

    // True when a running instance took `arguments`; this start should then end.
    bool handOver(const QStringList &arguments, int timeoutMs = 3000);
    // Takes the socket for this instance (replacing one left by a program that died).
    bool listen();

signals:
    // A later start handed over its arguments.
    void argumentsReceived(const QStringList &arguments);

private:
    void take(QLocalSocket *socket);

    QString _path;
    QLocalServer _server;
};
