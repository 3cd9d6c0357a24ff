/*
 * Parses the service's ISO-8601 stamps to UTC and formats them at a fixed offset of 5 h 30 min
 * ahead of UTC. The current time comes from a clock that tests can replace, which fixes which day
 * counts as today.
 */
#include "utils/ist.h"

#include "i18n/i18n.h"

#include <QRegularExpression>

namespace {

// 19800 seconds. Because the offset is fixed, ist() is a plain shift with no zone rules.
constexpr qint64 istOffsetSecs = 5 * 3600 + 30 * 60;

std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> instance;
    return instance;
}

QDateTime nowUtc()
{
    // An empty test clock falls back to the system clock, so setClockForTesting({}) restores it.
    return testClock() ? testClock()().toUTC() : QDateTime::currentDateTimeUtc();
}

QString monthName(int month)
{
    static const QStringList names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // month must be 1 to 12; any other value is outside the list.
    return t(names.at(month - 1));
}

int zoneOffsetSecs(const QString &zone)
{
    if (zone.isEmpty() || zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) == 0)
        return 0;
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    // "+05:30" and "+0530" both give the digits 0530: 5 h 30 min, or 19800 s. "+05" gives 18000 s.
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
    return sign * (hours * 3600 + minutes * 60);
}

// ISO-8601 as the service writes it: a date alone, or a date and a time (seconds
// and fraction optional, "T" or a space between), then a zone.
std::optional<QDateTime> parseIso(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)? ?([Zz]|[+-]\d{2}(?::?\d{2})?)$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The fraction is padded or cut to three digits: "5" becomes 500 ms and "123456" becomes 123.
    const int millis = m.captured(7).leftJustified(3, QLatin1Char('0')).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A date without a time parses as midnight at the given offset.
    const QDateTime stamp(date, time, Qt::OffsetFromUTC, zoneOffsetSecs(m.captured(8)));
    return stamp.toUTC();
}

} // namespace

// A stamp with a negative offset gets "Z" appended like any zone-less stamp and
// so reads as none; the service never sends one.
std::optional<QDateTime> utc(const QJsonValue &value)
{
    QString text = value.toVariant().toString();
    if (text.isEmpty())
        return std::nullopt;
    if (!text.endsWith(QLatin1Char('Z')) && !text.contains(QLatin1Char('+')))
        text += QLatin1Char('Z');
    return parseIso(text);
}

QDateTime ist(const QDateTime &time)
{
    return time.toUTC().addSecs(istOffsetSecs);
}

QDateTime istNow()
{
    return nowUtc().addSecs(istOffsetSecs);
}

QString _two(int n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString mailTime(const QJsonValue &value)
{
    const std::optional<QDateTime> stamp = utc(value);
    // A stamp that does not parse gives an empty string.
    if (!stamp)
        return {};
    const QDateTime local = ist(*stamp);
    const QDate today = istNow().date();
    const QDate day = local.date();
    // Today shows HH:MM, an earlier day of the same year "D Mon", and anything older DD/MM/YY.
    // Days are compared after the shift, so 20:00 UTC already counts as the next day, at 01:30.
    if (day == today)
        return _two(local.time().hour()) + QLatin1Char(':') + _two(local.time().minute());
    if (day.year() == today.year())
        return QString::number(day.day()) + QLatin1Char(' ') + monthName(day.month());
    return _two(day.day()) + QLatin1Char('/') + _two(day.month()) + QLatin1Char('/') + _two(day.year() % 100);
}

QString mailTimeFull(const QJsonValue &value)
{
    const std::optional<QDateTime> stamp = utc(value);
    if (!stamp)
        return {};
    const QDateTime local = ist(*stamp);
    const QDate day = local.date();
    return QString::number(day.day()) + QLatin1Char(' ') + monthName(day.month()) + QLatin1Char(' ') +
           QString::number(day.year()) + QStringLiteral(", ") + _two(local.time().hour()) + QLatin1Char(':') +
           _two(local.time().minute());
}

void setClockForTesting(std::function<QDateTime()> nowUtc)
{
    // Replaces the clock behind istNow, and with it the day mailTime treats as today.
    testClock() = std::move(nowUtc);
}
