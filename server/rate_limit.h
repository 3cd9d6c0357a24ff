// A sliding-window count of events per key (failed sign-ins, help questions, tickets).
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace zs {

class RateLimit
{
public:
    RateLimit(int limit, qint64 windowMs) : _limit(limit), _windowMs(windowMs) {}

    // True when `key` has used up its events within the window ending at `now`.
    bool blocked(const QString &key, qint64 now)
    {
        auto found = _events.find(key);
        if (found == _events.end())
            return false;
        found.value().removeIf([&](qint64 at) { return at <= now - _windowMs; });
        if (found.value().isEmpty()) {
            _events.erase(found);
            return false;
        }
        return found.value().size() >= _limit;
    }
    void note(const QString &key, qint64 now) { _events[key].append(now); }
    // Takes back the latest event of `key` (an attempt noted up front that turned out well).
    void unnote(const QString &key)
    {
        auto found = _events.find(key);
        if (found == _events.end())
            return;
        if (!found.value().isEmpty())
            found.value().removeLast();
        if (found.value().isEmpty())
            _events.erase(found);
    }
    void clear(const QString &key) { _events.remove(key); }

private:
    int _limit;
    qint64 _windowMs;
    QHash<QString, QList<qint64>> _events;
};

} // namespace zs
