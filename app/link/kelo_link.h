#pragma once

#include <QJsonValue>

#include "link/kelo_apps.h"
#include "link/kelo_update.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class KeloContent;
class Prefs;
class KeloRegistry;
class KeloUpdater;

class QQmlEngine;
class QJSEngine;
class QQuickItem;

// The nine shared profile fields, in file order, and their English labels.
const QStringList &keloProfileFields();
const QMap<QString, QString> &keloFieldLabels();
// The twelve languages of keloLinkTexts, in column order.
const QStringList &keloLinkLanguages();
// English text → its translations, one per language of keloLinkLanguages.
const QHash<QString, QStringList> &keloLinkTexts();

// A suite text in the current UI language: the suite's own table first, then t().
QString rt(const QString &text);
// A JSON value of the service as text: strings as they are, whole numbers without a
// fraction, anything else as its compact JSON; a missing value is empty.
QString keloJsonText(const QJsonValue &value);
QString keloFieldName(const QString &key);
QString keloAbout(const KeloApp &app);

// The shared profile file: on Windows APPDATA\ZOLMAR\profile.json; elsewhere "ZOLMAR/profile.json" in
// the per-user data folder (XDG_DATA_HOME). Empty when there is no such folder.
QString keloProfileFile();
// Writes the non-blank fields of `values` (trimmed), "_at" and "_by" in one atomic replace of the
// file; yields the number of other suite apps in `apps`, or 0 when the file could not be written.
int shareKeloProfile(const QMap<QString, QString> &values, const QList<KeloApp> &apps,
                     const QString &file = keloProfileFile());
// The file's entries as text; empty on any failure.
QMap<QString, QString> loadKeloProfile(const QString &file = keloProfileFile());

// The suite link of this run: the app list, the content files and self-update, with the counters
// the suite screens redraw on. QML reaches it as the singleton KeloLink.
class KeloLink : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int keloRegistryVersion READ keloRegistryVersion NOTIFY keloRegistryVersionChanged)
    Q_PROPERTY(int keloUpdateCount READ keloUpdateCount NOTIFY keloUpdateCountChanged)
    Q_PROPERTY(int keloContentVersion READ keloContentVersion NOTIFY keloContentVersionChanged)
    Q_PROPERTY(KeloUpdateRun *updateRun READ updateRun CONSTANT)
    // The UI language: views that read it in a binding show their rt() texts anew on a change.
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
public:
    KeloLink(const QString &baseUrl, Prefs *prefs, QObject *parent = nullptr);
    ~KeloLink() override;

    static KeloLink *instance();
    static KeloLink *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] KeloRegistry *registry() const { return _registry; }
    [[nodiscard]] KeloContent *content() const { return _content; }
    [[nodiscard]] KeloUpdater *updater() const { return _updater; }
    [[nodiscard]] KeloUpdateRun *updateRun() const;

    [[nodiscard]] int keloRegistryVersion() const;
    [[nodiscard]] int keloUpdateCount() const;
    [[nodiscard]] int keloContentVersion() const;
    [[nodiscard]] QString lang() const;

    // The ids of the suite apps on this computer: every app of the list, each through its web version.
    QCoro::Task<QSet<QString>> installedKeloApps();
    // Opens the app's web version in the browser with ?do=home&from=mail.
    bool openKeloApp(const KeloApp &app);

    Q_INVOKABLE QString rt(const QString &text) const { return ::rt(text); }
    // The once-per-run update check, started by the suite apps button after its first frame.
    Q_INVOKABLE void checkForUpdates(QQuickItem *context);

signals:
    void keloRegistryVersionChanged();
    void keloUpdateCountChanged();
    void keloContentVersionChanged();
    void langChanged();

private:
    KeloRegistry *_registry;
    KeloContent *_content;
    KeloUpdater *_updater;
};
