/*
 * Holds one process-wide listener and handler; a new registration replaces the old one, and
 * delivery fails once the listener object is destroyed.
 */
#include "link/kelo_share_in.h"

#include <QPointer>

namespace {

struct Registration
{
    QPointer<QObject> listener;
    KeloShareHandler handler;
};

Registration &registration()
{
    static Registration current;
    return current;
}

} // namespace

void onKeloShares(QObject *listener, KeloShareHandler handler)
{
    registration() = {listener, std::move(handler)};
}

void stopKeloShares(QObject *listener)
{
    if (registration().listener == listener)
        registration() = {};
}

bool deliverKeloShare(const KeloShare &share)
{
    // A copy, so the handler survives if it re-registers while running.
    const Registration current = registration();
    if (!current.listener || !current.handler)
        return false;
    current.handler(share);
    return true;
}
