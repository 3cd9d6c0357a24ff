#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// UTF-8 of `text`; text that is not valid UTF-16 (an unpaired surrogate) gives "".
QByteArray toUtf8(const QString &text);
// The program's arguments without the program path, as UTF-8.
QList<QByteArray> commandLineArguments(const QStringList &arguments);
