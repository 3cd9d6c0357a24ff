#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// Mail times are shown in India Standard Time (UTC+05:30) whatever the
// computer's zone. An "IST time" here is a QDateTime in UTC whose fields have
// been shifted by 5 h 30 min, so its calendar fields read as Indian wall time.
std::optional<QDateTime> utc(const QJsonValue &value);
QDateTime ist(const QDateTime &time);
QDateTime istNow();
QString _two(int n);
QString mailTime(const QJsonValue &value);
QString mailTimeFull(const QJsonValue &value);

// Tests pin "now" with this; an empty function restores the real clock.
void setClockForTesting(std::function<QDateTime()> nowUtc);
