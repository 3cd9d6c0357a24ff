#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// A value of an answer shown as text: a string as it is, absent or null as "",
// anything else in its JSON form (a whole number without a decimal point).
inline QString wireText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        return number == std::trunc(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                       : QString::number(number);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}
