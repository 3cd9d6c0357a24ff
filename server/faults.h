// Test controls: injected faults, paths that act as if the network were gone, and a clock that can be
// moved forward. Reachable only when the program was started with --faults, and only from loopback.
#pragma once

#include "http.h"
#include "router.h"

#include <QDateTime>

namespace zs {

// The service's notion of now; tests move it forward to reach expiries and once-a-day rules.
struct Clock
{
    qint64 offsetMs = 0;
    [[nodiscard]] qint64 nowMs() const { return QDateTime::currentMSecsSinceEpoch() + offsetMs; }
};

class FaultControl
{
public:
    explicit FaultControl(Clock &clock) : _clock(clock) {}

    [[nodiscard]] FaultPlan plan(const HttpRequest &request);
    void addRoutes(Router &router);
    // Called after the clock has been moved, for the work that the jump made due.
    void onClockMoved(std::function<void()> moved) { _moved = std::move(moved); }

    static void requireLoopback(const HttpRequest &request);

private:
    struct Rule
    {
        QString path;
        QByteArray method;
        FaultPlan plan;
        int times = -1; // answers left to spoil; -1 for every matching request
    };
    static Rule parseRule(const QJsonObject &object);
    QJsonObject state() const;

    Clock &_clock;
    QList<Rule> _rules;
    QStringList _offline;
    std::function<void()> _moved;
};

} // namespace zs
