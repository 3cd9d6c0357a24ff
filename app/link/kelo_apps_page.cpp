/*
 * Backs the QML page of the suite's apps. componentComplete subscribes to registry and language
 * changes, then _load awaits the installed apps and merges the stored profile with this app's own
 * non-blank values before running a first update check. _checkUpdates asks the updater for this
 * app's offer, then for the other apps' offers, then reads the installed apps again, and stores
 * all three only after the last await. Every property is recomputed on read, so each change only
 * goes through _redraw, which emits the one `changed` signal all view properties notify on. When
 * the context item's window becomes active again, a new check starts once loading is done and no
 * check is running.
 */
#include "link/kelo_apps_page.h"

#include "i18n/i18n.h"
#include "link/kelo_hookup.h"
#include "link/kelo_link.h"
#include "link/kelo_registry.h"
#include "main/mail_app.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

// The registry id of this app: it heads the update rows and is taken out of the section tiles.
const QString selfId = QStringLiteral("mail");

} // namespace

// _link is a QPointer, so the coroutines below can tell when the link object is gone while they
// wait.
KeloAppsPageState::KeloAppsPageState(QObject *parent) : QObject(parent), _link(KeloLink::instance()) {}

KeloAppsPageState::~KeloAppsPageState() = default;

void KeloAppsPageState::componentComplete()
{
    // A new registry or UI language needs only a redraw, since chips, rows and sections are all
    // rebuilt from state on each read.
    connect(_link, &KeloLink::keloRegistryVersionChanged, this, &KeloAppsPageState::_redraw);
    connect(&appLang(), &AppLang::changed, this, &KeloAppsPageState::_redraw);
    _load();
}

QQuickItem *KeloAppsPageState::context() const
{
    return _context;
}

void KeloAppsPageState::setContext(QQuickItem *context)
{
    // Returning early keeps the same item from being rewired and stops contextChanged from firing
    // with no change.
    if (_context == context)
        return;
    // The old item's windowChanged is cut first, so a replaced context can no longer move the
    // activation watch.
    if (_context)
        disconnect(_context, &QQuickItem::windowChanged, this, &KeloAppsPageState::_watch);
    _context = context;
    if (_context) {
        connect(_context, &QQuickItem::windowChanged, this, &KeloAppsPageState::_watch);
        // The current window is watched at once, because windowChanged only reports later moves to
        // another window.
        _watch(_context->window());
    }
    emit contextChanged();
}

Navigator *KeloAppsPageState::navigator() const
{
    return _navigator;
}

void KeloAppsPageState::setNavigator(Navigator *navigator)
{
    if (_navigator == navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

// The app comes back to the foreground when its window is activated again.
void KeloAppsPageState::_watch(QWindow *window)
{
    // Only one window is watched at a time: the previous connection is dropped first, and a null
    // window leaves no watch at all.
    disconnect(_activation);
    if (window)
        _activation = connect(window, &QWindow::activeChanged, this, &KeloAppsPageState::_activated);
}

void KeloAppsPageState::_activated()
{
    // activeChanged fires on both activation and deactivation, so the window is asked whether it
    // is active now; _installed being set means _load has finished, and the _checking test keeps a
    // second check from starting.
    const QQuickWindow *window = _context ? _context->window() : nullptr;
    if (window && window->isActive() && _installed && !_checking)
        _checkUpdates();
}

QCoro::Task<> KeloAppsPageState::_load()
{
    // The page may be destroyed while it waits; every resume tests `self` before touching members.
    QPointer<KeloAppsPageState> self(this);
    auto looking = _link->installedKeloApps();
    const QSet<QString> installed = co_await looking;
    if (!self)
        co_return;
    _installed = installed;
    // The stored profile comes first, and this app's own values replace it key by key only when
    // they are not blank: stored {a: "Ana"} with own {a: "  "} keeps "Ana", while own {a: "Bo"}
    // gives "Bo".
    _profile = loadKeloProfile();
    const QMap<QString, QString> own = keloProfileOf();
    for (auto it = own.begin(); it != own.end(); ++it) {
        if (!it.value().trimmed().isEmpty())
            _profile.insert(it.key(), it.value());
    }
    // This first redraw turns `loading` false, because _installed now holds a value.
    _redraw();
    co_await _checkUpdates();
}

QCoro::Task<> KeloAppsPageState::_checkUpdates()
{
    QPointer<KeloAppsPageState> self(this);
    QPointer<KeloLink> link(_link);
    // _checking is raised and shown before the first await, so the view shows the check and
    // _activated does not start another one meanwhile.
    _checking = true;
    _redraw();
    auto forSelf = link->updater()->selfUpdate(true);
    const std::optional<KeloUpdate> offer = co_await forSelf;
    // After each await both the page and the link must still exist; otherwise the method stops and
    // stores nothing.
    if (!self || !link)
        co_return;
    auto forOthers = link->updater()->otherUpdates();
    const QList<KeloUpdate> others = co_await forOthers;
    if (!self || !link)
        co_return;
    // The installed set is read again here, so it is read after the offers were fetched.
    auto looking = link->installedKeloApps();
    const QSet<QString> installed = co_await looking;
    if (!self || !link)
        co_return;
    // The badge counts the other apps' offers whose `install` is false (the ones shown as rows)
    // plus one for this app's own offer: three other offers, one with install set, plus a self
    // offer give 2 + 1 = 3.
    const auto waiting =
        std::count_if(others.begin(), others.end(), [](const KeloUpdate &o) { return !o.install; });
    link->updater()->setCount(int(waiting) + (offer ? 1 : 0));
    // All results are stored together after the last await, so the view never mixes old and new
    // results.
    _self = offer;
    _others = others;
    _installed = installed;
    _checking = false;
    _redraw();
}

void KeloAppsPageState::_connect()
{
    // `connecting` is raised and lowered around the share, with a redraw each time; canConnect
    // reads false while it is set.
    _connecting = true;
    _redraw();
    // shareKeloProfile returns how many other apps got the profile; a result below one gives the
    // "nothing to connect" notice.
    const int others = shareKeloProfile(_profile, _link->registry()->apps());
    _connecting = false;
    _redraw();
    _notice(others < 1 ? rt(QStringLiteral("No other ZOLMAR app to connect yet."))
                       : rt(QStringLiteral("Connected — your other ZOLMAR apps now have these details.")));
}

void KeloAppsPageState::_update(int row)
{
    // _offers follows the same order and filter as updateRows, so `row` points at the same app in
    // both; row 0 is this app, and when it has no offer the press does nothing.
    const QList<std::optional<KeloUpdate>> offers = _offers();
    if (row < 0 || row >= offers.size() || !offers.at(row))
        return;
    _link->updater()->runUpdate(_context, *offers.at(row));
}

void KeloAppsPageState::_tile(const QString &id)
{
    // An id the registry does not know and an app that fails to open give the same notice.
    const std::optional<KeloApp> app = _link->registry()->appById(id);
    if (!app || !_link->openKeloApp(*app))
        _notice(rt(QStringLiteral("Could not open it.")));
}

void KeloAppsPageState::_notice(const QString &text)
{
    // Without a navigator, or while the page item is hidden, the notice is dropped.
    if (_navigator && _context && _context->isVisible())
        _navigator->showNotice(text);
}

QStringList KeloAppsPageState::chips() const
{
    QStringList chips;
    // Walking keloProfileFields keeps the chips in field order and skips empty values; canConnect
    // needs at least one chip.
    for (const QString &key : keloProfileFields()) {
        const QString value = _profile.value(key);
        if (!value.isEmpty())
            chips.append(keloFieldName(key) + QStringLiteral(": ") + value);
    }
    return chips;
}

QList<std::optional<KeloUpdate>> KeloAppsPageState::_offers() const
{
    // The list starts with _self even when it is empty, so index 0 always belongs to this app;
    // other offers with `install` set are left out. Example: no self offer, others [A (install
    // false), B (install true)] gives [none, A].
    QList<std::optional<KeloUpdate>> offers{_self};
    for (const KeloUpdate &offer : _others) {
        if (!offer.install)
            offers.append(offer);
    }
    return offers;
}

QVariantList KeloAppsPageState::updateRows() const
{
    QVariantList rows;
    const auto row = [&rows](const std::optional<KeloApp> &app, const QString &title,
                             const std::optional<KeloUpdate> &offer) {
        // Each row is a plain map for QML; "offer" says whether an Update button belongs to it.
        rows.append(QVariantMap{
            {QStringLiteral("emoji"), app ? app->emoji : QString()},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"),
             offer ? rt(QStringLiteral("Released")) + u' ' + keloBuildDate(offer->build)
                   : rt(QStringLiteral("Up to date"))},
            {QStringLiteral("offer"), offer.has_value()},
        });
    };
    // This app's row is always first; its emoji comes from its registry entry and stays empty when
    // the registry lacks "mail".
    row(_link->registry()->appById(selfId), rt(QStringLiteral("This app")), _self);
    for (const KeloUpdate &offer : _others) {
        if (!offer.install)
            row(offer.app, offer.app.name, offer);
    }
    return rows;
}

bool KeloAppsPageState::allUpToDate() const
{
    // Up to date means no check is running, this app has no offer, and the offer list holds only
    // this app's slot. Example: no self offer but one other offer with install false gives a size
    // of 2, so false.
    return !_checking && _offers().size() == 1 && !_self;
}

QVariantList KeloAppsPageState::sections() const
{
    QList<KeloApp> listed = _link->registry()->apps();
    // This app is removed so it never shows as a tile; keloBySection then drops any section that
    // is left empty.
    listed.removeIf([](const KeloApp &app) { return app.id == selfId; });
    QVariantList sections;
    for (const auto &[section, apps] : keloBySection(listed)) {
        QVariantList tiles;
        for (const KeloApp &app : apps) {
            tiles.append(QVariantMap{{QStringLiteral("id"), app.id},
                                     {QStringLiteral("emoji"), app.emoji},
                                     {QStringLiteral("name"), app.name},
                                     {QStringLiteral("about"), keloAbout(app)}});
        }
        sections.append(QVariantMap{{QStringLiteral("id"), section.id},
                                    {QStringLiteral("emoji"), section.emoji},
                                    {QStringLiteral("title"), rt(section.title)},
                                    {QStringLiteral("about"), rt(section.about)},
                                    {QStringLiteral("count"), apps.size()},
                                    {QStringLiteral("apps"), tiles}});
    }
    return sections;
}
