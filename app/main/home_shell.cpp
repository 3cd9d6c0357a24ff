/*
 * Drives the signed-in frame for QML. The store's updates are re-emitted as storeUpdated, so
 * inboxCount and loaded are re-read, and language changes are re-emitted as langChanged. Once QML
 * completes the component, componentComplete subscribes to new arrivals, shares and compose links,
 * then consults the start-up link. The button, links and shares all end in _compose, which first
 * pushes the terms screen while the store reports the terms unaccepted. Links and shares first
 * wait in _waitForStore for the store to load.
 */
#include "main/home_shell.h"

#include "i18n/i18n.h"
#include "link/kelo_hookup.h"
#include "link/kelo_share_in.h"
#include "main/desktop_notifier.h"
#include "main/mail_app.h"
#include "screens/compose_screen.h"
#include "store/mail_store.h"
#include "utils/wire.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace {

// _waitForStore polls every 200 ms for at most 75 steps, so a link or share waits about 15 seconds
// at most and then composes anyway.
constexpr auto storeWaitStep = std::chrono::milliseconds(200);
constexpr int storeWaitSteps = 75;

} // namespace

HomeShellState::HomeShellState(QObject *parent) : QObject(parent)
{
    // Re-emitting as langChanged makes QML re-read langCode, langBadge and languages.
    connect(&appLang(), &AppLang::changed, this, &HomeShellState::langChanged);
}

HomeShellState::~HomeShellState()
{
    // Removes the share and compose listeners that componentComplete registered under this object.
    stopKeloShares(this);
    // Mail announced to a user who has signed out is no longer theirs to open.
    if (DesktopNotifier *notifier = DesktopNotifier::shared())
        notifier->withdraw();
    stopKeloCompose(this);
}

void HomeShellState::setStore(MailStore *store)
{
    if (store == _store)
        return;
    // Dropping the old store's updates keeps them from refreshing this shell's properties.
    if (_store)
        disconnect(_store, &MailStore::updated, this, nullptr);
    _store = store;
    if (_store)
        connect(_store, &MailStore::updated, this, &HomeShellState::storeUpdated);
    emit storeChanged();
    // Emitted at once so inboxCount and loaded are re-read for the new store; with a null store
    // they read 0 and false.
    emit storeUpdated();
}

void HomeShellState::setNavigator(Navigator *navigator)
{
    if (navigator == _navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

void HomeShellState::setWidth(qreal width)
{
    if (qFuzzyCompare(width, _width))
        return;
    _width = width;
    emit widthChanged();
}

qint64 HomeShellState::inboxCount() const
{
    // No store, or no "inbox" entry in the counts, gives 0.
    return _store ? _store->counts().value(QStringLiteral("inbox"), 0) : 0;
}

bool HomeShellState::loaded() const
{
    // Loaded either once the store has loaded or while it shows the saved view of a saved sign-in.
    return _store && (_store->loaded() || _store->savedShown());
}

QString HomeShellState::langCode() const
{
    return appLang().value();
}

QString HomeShellState::langBadge() const
{
    // A language without a badge falls back to "EN".
    return languageBadges().value(appLang().value(), QStringLiteral("EN"));
}

QVariantList HomeShellState::languages() const
{
    QVariantList list;
    for (const auto &[code, name] : languageNames()) {
        list.append(QVariantMap{{QStringLiteral("code"), code},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("current"), code == appLang().value()}});
    }
    return list;
}

void HomeShellState::chooseLang(const QString &code)
{
    setLang(code);
}

void HomeShellState::compose()
{
    _compose();
}

void HomeShellState::openSettings()
{
    if (_navigator)
        _navigator->open(QStringLiteral("SettingsScreen"));
}

void HomeShellState::componentComplete()
{
    // Only the store present when QML completes the component gets the arrivals connection.
    if (_store)
        connect(_store, &MailStore::arrivalsChanged, this, &HomeShellState::_arrived);
    // Each handler holds a QPointer, so a share or link delivered after the shell is destroyed
    // does nothing.
    onKeloShares(this, [self = QPointer(this)](const KeloShare &share) {
        if (self)
            self->_shared(share);
    });
    onKeloCompose(this, [self = QPointer(this)](const KeloLinkIn &link) {
        if (self)
            self->_linked(link);
    });
    // The returned task is not awaited; the start-up link is read in the background.
    _linkedCompose();
}

QCoro::Task<> HomeShellState::_compose(QString to, QString subject, QString body, QList<UploadFile> files,
                                       QString cc, QString bcc)
{
    // self is checked after each await because the shell can be destroyed while the terms screen
    // is open.
    QPointer<HomeShellState> self(this);
    if (!_store || !_navigator)
        co_return;
    if (!_store->termsAccepted()) {
        const QVariant agreed = co_await _navigator->push(QLatin1String("TermsScreen"));
        // Only a bool true counts as agreement; a page closed with no value yields an invalid
        // QVariant and cancels the compose.
        if (!self || agreed.typeId() != QMetaType::Bool || !agreed.toBool())
            co_return;
    }
    ComposeArgs args;
    args.to = to;
    args.subject = subject;
    args.body = body;
    args.files = files;
    args.cc = cc;
    args.bcc = bcc;
    co_await openCompose(self->_navigator, args);
}

void HomeShellState::_arrived()
{
    if (!_store || !_navigator)
        return;
    const QJsonArray arrivals = _store->arrivals();
    if (arrivals.isEmpty())
        return;
    // The window notice names only the first arrival, e.g. three arrivals show "New mail from"
    // plus the first one's sender and subject; the desktop notifier receives the whole list.
    const QJsonObject first = arrivals.first().toObject();
    const QString text = t(QStringLiteral("New mail from")) + QLatin1Char(' ') +
                         first.value(QStringLiteral("from")).toVariant().toString() + QStringLiteral(": ") +
                         first.value(QStringLiteral("subject")).toVariant().toString();
    const qint64 threadId = integerPart(first.value(QStringLiteral("thread_id")));
    // Both belong to this signed-in frame: nothing opens a conversation once it has gone
    // (sign-out, expiry), and the notice in the window goes with it.
    const auto open = [self = QPointer(this)](qint64 id) {
        if (self && self->_navigator)
            self->_navigator->open(QStringLiteral("ThreadScreen"), {{QStringLiteral("threadId"), id}});
    };
    // Passing this as owner makes the navigator dismiss the notice when the shell is destroyed.
    _navigator->showNotice(
        text, t(QStringLiteral("Open")), [open, threadId] { open(threadId); }, this);
    if (DesktopNotifier *notifier = DesktopNotifier::shared())
        notifier->newMail(arrivals, open);
}

QCoro::Task<bool> HomeShellState::_waitForStore()
{
    QPointer<HomeShellState> self(this);
    for (int waits = 0; waits < storeWaitSteps; ++waits) {
        // Stops early when the store is gone or has loaded; false is returned only when the shell
        // itself is destroyed during a sleep.
        if (!self->_store || self->_store->loaded())
            break;
        co_await QCoro::sleepFor(storeWaitStep);
        if (!self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<> HomeShellState::_linkedCompose()
{
    // Taking the start-up link empties it, so no later sign-in of this run sees it again.
    QPointer<HomeShellState> self(this);
    const KeloLinkIn link = co_await initialKeloLink();
    // Links with any other action are ignored here.
    if (!self || link.action != QLatin1String("compose"))
        co_return;
    co_await self->_linked(link);
}

QCoro::Task<> HomeShellState::_linked(KeloLinkIn link)
{
    QPointer<HomeShellState> self(this);
    if (!co_await _waitForStore() || !self)
        co_return;
    co_await self->_compose(link.params.value(QLatin1String("to")),
                            link.params.value(QLatin1String("subject")),
                            link.params.value(QLatin1String("body")), {},
                            link.params.value(QLatin1String("cc")), link.params.value(QLatin1String("bcc")));
}

QCoro::Task<> HomeShellState::_shared(KeloShare share)
{
    QPointer<HomeShellState> self(this);
    if (!co_await _waitForStore() || !self)
        co_return;
    // Pages above the gate are closed first so the compose page opens directly over it.
    if (self->_navigator)
        self->_navigator->popToRoot();
    QList<UploadFile> files;
    // Each shared file becomes an upload with its name and path and the third field empty.
    for (const auto &[path, name] : share.files)
        files.append(UploadFile{name, path, std::nullopt});
    co_await self->_compose({}, share.subject, share.text, files);
}
