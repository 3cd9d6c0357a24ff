#pragma once

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class Navigator;

// An inbound link: another suite app or a web page asks this app to do
// something ("compose" with "to", "subject" and "body").
struct KeloLinkIn
{
    QString action;
    QMap<QString, QString> params;

    [[nodiscard]] bool isEmpty() const { return action.isEmpty() && params.isEmpty(); }
};

// This app's own values for the shared profile; the mail app has none.
extern std::function<QMap<QString, QString>()> keloProfileOf;

// The link this run was started with. Nothing starts this program by a link on
// the desktop, so it is always the empty link.
QCoro::Task<KeloLinkIn> initialKeloLink();

using KeloLinkHandler = std::function<void(const KeloLinkIn &)>;
// Registers the handler of links that arrive while the app runs.
void onKeloLink(KeloLinkHandler handler);
// The entry a platform source of inbound links calls; false when no handler is registered.
bool deliverKeloLink(const KeloLinkIn &link);

// Connects the app to the suite link once at start: no profile values of its
// own, and inbound "compose" links open the compose page on `navigator`.
void hookUpKelo(Navigator *navigator);
