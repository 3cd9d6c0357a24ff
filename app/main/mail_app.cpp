/*
 * Implements the navigator, which turns push and pop into requests for the QML view and resumes
 * each awaiting push with its page's result; a notice slot with optional action and timer; a
 * translator routing Qt texts through t(); and the app's root state. MailAppState builds the API,
 * session, service, store and navigator in member order, each from the earlier ones, and keeps
 * them owned by C++. The entry registers one instance with setInstance before QML asks for it
 * through create.
 */
#include "main/mail_app.h"

#include "i18n/i18n.h"
#include "link/kelo_hookup.h"

#include <QCoro/QCoroSignal>

namespace {
MailAppState *theApp = nullptr;
constexpr int noticeMillis = 4000;
} // namespace

Navigator::Navigator(QObject *parent) : QObject(parent)
{
    // Single-shot, so an action-less notice is dismissed once per start.
    _noticeTimer.setSingleShot(true);
    _noticeTimer.setInterval(noticeMillis);
    connect(&_noticeTimer, &QTimer::timeout, this, &Navigator::dismissNotice);
}

QCoro::Task<QVariant> Navigator::push(QString page, QVariantMap properties)
{
    // Each page gets its own closing signal, emitted once: several pages closed in one go (sign-out)
    // then resume each waiting push exactly once.
    // It is deleted later, as its own event delivers the result that ends this coroutine.
    auto *closing = new PageClosing(this);
    // The level is the depth after pushing: with two pages open, the next push gets level 3 and
    // its pop reports closed(3, result).
    const int level = ++_depth;
    _closing.insert(level, closing);
    emit depthChanged();
    emit pushRequested(page, properties);
    const QVariant result = co_await qCoro(closing, &PageClosing::closed);
    closing->deleteLater();
    co_return result;
}

void Navigator::open(const QString &page, const QVariantMap &properties)
{
    // The task is discarded: the page is still pushed, but nothing awaits its result.
    push(page, properties);
}

void Navigator::pop(const QVariant &result)
{
    // At depth 0 only the gate is shown, and it cannot be popped.
    if (_depth == 0)
        return;
    // Post-decrement makes level the depth before popping, which is the top page's level.
    const int level = _depth--;
    emit depthChanged();
    emit popRequested(1);
    emit closed(level, result);
    // take removes the entry, so each waiting push is resumed at most once.
    if (const QPointer<PageClosing> closing = _closing.take(level))
        emit closing->closed(result);
}

void Navigator::popToRoot()
{
    // Popping one page at a time resumes each level's waiting push with an invalid result.
    while (_depth > 0)
        pop();
}

void Navigator::showNotice(const QString &text, const QString &actionLabel, std::function<void()> action,
                           QObject *owner)
{
    // The previous owner's connection is dropped, so only the current notice's owner can dismiss
    // it.
    disconnect(_ownerGone);
    if (owner)
        _ownerGone = connect(owner, &QObject::destroyed, this, &Navigator::dismissNotice);
    _noticeText = text;
    _noticeAction = actionLabel;
    _onNotice = std::move(action);
    // The timer depends on the label, not on whether an action was given.
    if (actionLabel.isEmpty())
        _noticeTimer.start();
    else
        _noticeTimer.stop();
    emit noticeChanged();
}

void Navigator::notify(const QString &text, const QString &actionLabel, const QJSValue &action)
{
    if (!action.isCallable()) {
        showNotice(text, actionLabel);
        return;
    }
    showNotice(text, actionLabel, [action]() mutable { action.call(); });
}

void Navigator::actOnNotice()
{
    // The action is moved out before dismissNotice clears it, so it may show a new notice of its
    // own.
    auto action = std::move(_onNotice);
    dismissNotice();
    if (action)
        action();
}

void Navigator::dismissNotice()
{
    disconnect(_ownerGone);
    _noticeTimer.stop();
    _onNotice = {};
    // The timer and action are cleared even when nothing was shown, but noticeChanged is emitted
    // only on a real change.
    if (_noticeText.isEmpty() && _noticeAction.isEmpty())
        return;
    _noticeText.clear();
    _noticeAction.clear();
    emit noticeChanged();
}

QString TranslatorSeam::translate(const char *, const char *sourceText, const char *, int) const
{
    const QString source = QString::fromUtf8(sourceText);
    const QString translated = t(source);
    // An empty answer tells Qt to keep the source text.
    return translated == source ? QString() : translated;
}

MailAppState::MailAppState(const QString &baseUrl, const QString &mailDomain, Prefs *prefs,
                           std::unique_ptr<Credentials> credentials, QObject *parent)
    : QObject(parent), _api(std::make_unique<Api>(baseUrl)), _credentials(std::move(credentials)),
      _session(std::make_unique<Session>(_api.get(), prefs, _credentials.get())),
      _svc(std::make_unique<MailService>(_api.get())),
      _store(std::make_unique<MailStore>(_svc.get(), prefs, mailDomain)),
      _navigator(std::make_unique<Navigator>())
{
    // C++ ownership keeps the QML engine from deleting objects the unique_ptr members own.
    QJSEngine::setObjectOwnership(_session.get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(_store.get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(_navigator.get(), QJSEngine::CppOwnership);
    // Whoever sits down next sees the sign-in screen and nothing of the mail of
    // the user who left: no page above it, no notice of their new mail.
    connect(_session.get(), &Session::changed, _navigator.get(), [this] {
        // A session still restoring leaves pages alone; only a finished restore with nobody signed
        // in clears them.
        if (_session->ready() && !_session->signedIn()) {
            _navigator->popToRoot();
            _navigator->dismissNotice();
        }
    });
}

MailAppState::~MailAppState()
{
    _store->stopPolling();
    // Clears the global only when it points at this instance.
    if (theApp == this)
        theApp = nullptr;
}

MailAppState *MailAppState::instance()
{
    return theApp;
}

void MailAppState::setInstance(MailAppState *state)
{
    theApp = state;
    if (state)
        QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
}

MailAppState *MailAppState::create(QQmlEngine *, QJSEngine *)
{
    // Returns whatever setInstance registered, null if nothing was.
    return theApp;
}

void MailAppState::setRefusedAddress(const QString &address, const QString &where)
{
    _refusedAddress = address;
    _refusedIn = where;
}

void MailAppState::setFirstFrameDrawn()
{
    // Repeated calls emit nothing.
    if (_firstFrameDrawn)
        return;
    _firstFrameDrawn = true;
    emit firstFrameDrawnChanged();
}

void MailAppState::start()
{
    _session->init();
    hookUpKelo(_navigator.get());
}
