#pragma once

#include <QJsonValue>
#include <QString>

#include <cmath>

// Reading values of service answers: a boolean counts only when exactly true,
// an identifier or count is the integer part of any JSON number (0 otherwise).
inline bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

inline qint64 integerPart(const QJsonValue &value)
{
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

// What the mail screens say when the service cannot be reached.
inline QString zolmarUnreachable()
{
    return QStringLiteral(QT_TR_NOOP("Could not reach ZOLMAR — check your internet connection."));
}
