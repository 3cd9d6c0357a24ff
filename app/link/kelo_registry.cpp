/*
 * Keeps the suite app list: the built-in catalogue until a registry text applies, then that list.
 * ensure() applies the text saved in Prefs once, then starts a fetch whose applied text replaces
 * the list and is saved. KeloShared lets concurrent callers share each run.
 */
#include "link/kelo_registry.h"

#include "link/kelo_http.h"
#include "link/kelo_shared.h"
#include "platform/prefs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString registryKey = QStringLiteral("kelo.registry");
const QString registryPath = QStringLiteral("/static/kelo-apps.json");
constexpr int fetchLimitMs = 20000;

// A copy of the built-in "mail" entry, made on first use, appended to any registry that lacks it.
const KeloApp &builtInSelf()
{
    static const KeloApp self = *std::find_if(builtInKeloApps().begin(), builtInKeloApps().end(),
                                              [](const KeloApp &app) { return app.id == u"mail"; });
    return self;
}

} // namespace

KeloRegistry::KeloRegistry(QString baseUrl, Prefs *prefs, QNetworkAccessManager *http, QObject *parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _prefs(prefs), _http(http)
{
}

KeloRegistry::~KeloRegistry() = default;

const QList<KeloApp> &KeloRegistry::apps() const
{
    return _apps ? *_apps : builtInKeloApps();
}

void KeloRegistry::setApps(const QList<KeloApp> &apps)
{
    if (!apps.isEmpty())
        _apps = apps;
}

std::optional<KeloApp> KeloRegistry::appById(const QString &id) const
{
    for (const KeloApp &app : apps()) {
        if (app.id == id)
            return app;
    }
    return std::nullopt;
}

QCoro::Task<> KeloRegistry::ensure()
{
    // The first caller starts the load without awaiting it; later callers, and callers after it
    // finished, wait on the same KeloShared.
    if (!_load) {
        _load = std::make_shared<KeloShared>();
        loadCached(_load);
    }
    co_await KeloShared::wait(_load);
}

QCoro::Task<> KeloRegistry::loadCached(std::shared_ptr<KeloShared> load)
{
    if (const std::optional<QString> saved = _prefs ? _prefs->get(registryKey) : std::nullopt)
        apply(*saved);
    // Finishing here releases ensure() waiters before the network refresh, which is started but
    // not awaited.
    load->finish({});
    refresh();
    if (_afterLoad)
        _afterLoad();
    co_return;
}

QCoro::Task<bool> KeloRegistry::refresh(bool force)
{
    if (force || !_fetch) {
        _fetch = std::make_shared<KeloShared>();
        fetch(_fetch);
    }
    const std::shared_ptr<KeloShared> running = _fetch;
    co_return (co_await KeloShared::wait(running)).toBool();
}

QCoro::Task<> KeloRegistry::fetch(std::shared_ptr<KeloShared> fetch)
{
    // The object may be destroyed while the request is pending; the QPointer turns null then, and
    // nothing is applied.
    QPointer<KeloRegistry> self(this);
    bool applied = false;
    try {
        const KeloAnswer answer = co_await keloGet(_http, keloFreshUrl(_baseUrl, registryPath), fetchLimitMs);
        if (self && answer.status == 200) {
            const QString text = QString::fromUtf8(answer.body);
            applied = apply(text);
            if (applied && _prefs)
                _prefs->set(registryKey, text);
        }
    } catch (const KeloHttpError &) {
    }
    // Runs on every path, so waiters always resume: false on an HTTP error, a non-200 status or a
    // rejected text.
    fetch->finish(applied);
}

bool KeloRegistry::apply(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonValue listed = document.object().value("apps");
    if (!document.isObject() || !listed.isArray())
        return false;
    QList<KeloApp> list;
    try {
        for (const QJsonValue &entry : listed.toArray()) {
            // One malformed entry rejects the whole registry, so a partly read list is never
            // applied.
            if (!entry.isObject())
                return false;
            list.append(KeloApp::fromJson(entry.toObject()));
        }
    } catch (const KeloFormatError &) {
        return false;
    }
    if (list.size() < 2)
        return false;
    if (std::none_of(list.begin(), list.end(), [](const KeloApp &app) { return app.id == u"mail"; }))
        list.append(builtInSelf());
    setApps(list);
    ++_version;
    emit versionChanged();
    return true;
}
