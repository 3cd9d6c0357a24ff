#pragma once

#include "link/kelo_apps.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class KeloShared;
class Prefs;
class QNetworkAccessManager;

// The current list of suite apps: the built-in catalogue until a registry is applied, then the
// registry the service publishes at "/static/kelo-apps.json", kept under "kelo.registry" for the
// next start. The registry is fetched at most once per run unless a fetch is forced.
class KeloRegistry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)
public:
    KeloRegistry(QString baseUrl, Prefs *prefs, QNetworkAccessManager *http, QObject *parent = nullptr);
    ~KeloRegistry() override;

    // Runs once the cached registry has been applied (the content refresh starts there).
    void setAfterLoad(std::function<void()> afterLoad) { _afterLoad = std::move(afterLoad); }

    [[nodiscard]] QString baseUrl() const { return _baseUrl; }
    [[nodiscard]] const QList<KeloApp> &apps() const;
    // An empty list is ignored.
    void setApps(const QList<KeloApp> &apps);
    [[nodiscard]] std::optional<KeloApp> appById(const QString &id) const;
    // Raised by one each time a registry is applied.
    [[nodiscard]] int version() const { return _version; }

    // Applies the registry saved by an earlier run, once; concurrent callers share the load.
    QCoro::Task<> ensure();
    // True when a registry was fetched and applied.
    QCoro::Task<bool> refresh(bool force = false);
    // All or nothing: a registry that cannot be read, or lists fewer than two apps, changes nothing.
    bool apply(const QString &text);

signals:
    void versionChanged();

private:
    QCoro::Task<> loadCached(std::shared_ptr<KeloShared> load);
    QCoro::Task<> fetch(std::shared_ptr<KeloShared> fetch);

    QString _baseUrl;
    Prefs *_prefs;
    QNetworkAccessManager *_http;
    std::function<void()> _afterLoad;
    std::optional<QList<KeloApp>> _apps;
    int _version = 0;
    std::shared_ptr<KeloShared> _load;
    std::shared_ptr<KeloShared> _fetch;
};
