// Writes ZIP archives for the update tests, entries named exactly as given (also hostile ones).
#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

// The tests pass names ending in a slash with no data for folder entries; names go in unchanged,
// hostile ones included.
struct ZipEntry
{
    QString name;
    QByteArray data;
    // Owner read and write by default; tests add ExeOwner for programs that must stay runnable.
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
};

// Returns false at the first entry that fails to open or is written short, leaving a partial
// archive; true only if QuaZip reports no error after closing.
inline bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry &entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.setPermissions(entry.permissions);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info) || file.write(entry.data) != entry.data.size())
            return false;
        file.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}
