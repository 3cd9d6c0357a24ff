#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

// This program's build: whole minutes since 1 January 2026, 00:00 UTC; a larger number is newer.
constexpr qint64 appBuild = 491494;

// An app object of the registry that cannot be read; it fails the whole registry.
class KeloFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One app of the ZOLMAR suite, as the built-in catalogue or the service's registry describes it.
struct KeloApp
{
    QString id;
    QString name;
    QString emoji;
    QString scheme;
    QString package;
    QString web;
    QString about;
    QString section;
    QMap<QString, QString> aboutT;
    std::optional<QJsonObject> android;
    std::optional<QJsonObject> windows;

    // Throws KeloFormatError when "about_t", "android" or "windows" is there but not an object.
    static KeloApp fromJson(const QJsonObject &object);
    // The app's web version under the service origin `baseUrl`.
    [[nodiscard]] QString webUrl(const QString &baseUrl) const;
};

struct KeloSection
{
    QString id;
    QString emoji;
    QString title;
    QString about;
};

// The five sections, in display order.
const QList<KeloSection> &keloSections();
// The catalogue the program carries: 21 apps, this one ("mail") among them, without release data.
const QList<KeloApp> &builtInKeloApps();
// The apps grouped by section, in section order; sections without apps are left out.
QList<QPair<KeloSection, QList<KeloApp>>> keloBySection(const QList<KeloApp> &apps);
