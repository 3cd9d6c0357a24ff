/*
 * Converts the program's arguments, skipping the program path, to UTF-8; an argument with an
 * unpaired surrogate becomes an empty array.
 */
#include "command_line.h"

QByteArray toUtf8(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid high-low pair skips its low half, so that half is not then seen alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return {};
    }
    return text.toUtf8();
}

QList<QByteArray> commandLineArguments(const QStringList &arguments)
{
    QList<QByteArray> result;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        result.append(toUtf8(arguments.at(i)));
    return result;
}
