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

// The link this run was started with (a mailto: address on the command line), or one
// that arrived while no signed-in frame was shown; taken once, then the empty link.
QCoro::Task<KeloLinkIn> initialKeloLink();

using KeloLinkHandler = std::function<void(const KeloLinkIn &)>;
// Registers the handler of links that arrive while the app runs.
void onKeloLink(KeloLinkHandler handler);
// The entry a platform source of inbound links calls; false when no handler is registered.
bool deliverKeloLink(const KeloLinkIn &link);

// The signed-in frame takes "compose" links while it is shown (it asks for the
// terms first); without one, a link waits for the next frame to appear.
void onKeloCompose(QObject *receiver, KeloLinkHandler handler);
// Forgets the receiver only when `receiver` is the registered one.
void stopKeloCompose(QObject *receiver);

// Connects the app to the suite link once at start: no profile values of its
// own, and inbound "compose" links reach the signed-in frame's compose.
void hookUpKelo(Navigator *navigator);

// A mailto: address as a "compose" link: "to" (the addresses of the path and of every
// "to" field, joined with ","), "cc", "bcc", "subject" and "body", percent-decoded as
// UTF-8. Other fields, "attach" among them, are dropped: a link never names a file of
// the user's. The empty link when `uri` is not a mailto: address.
KeloLinkIn keloLinkFromMailto(const QString &uri);
