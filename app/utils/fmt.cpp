/*
 * Formats a byte count in 1024-based units: megabytes with one decimal, kilobytes rounded to a
 * whole number, otherwise bytes.
 */
#include "utils/fmt.h"

#include <QLocale>

#include <cmath>

QString fileSize(double bytes)
{
    constexpr double kib = 1024;
    constexpr double mib = kib * kib;
    if (bytes >= mib)
        return QString::number(bytes / mib, 'f', 1) + QStringLiteral(" MB");
    if (bytes >= kib)
        return QString::number(static_cast<qint64>(std::round(bytes / kib))) + QStringLiteral(" KB");
    return QString::number(bytes, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" B");
}
