#include "main/gate.h"

#include "api/api.h"
#include "store/mail_store.h"
#include "store/session.h"

#include <QQuickWindow>
#include <QTimer>

GateState::GateState(QObject *parent) : QObject(parent) {}

void GateState::setSession(Session *session)
{
    if (session == _session)
        return;
    if (_session)
        disconnect(_session, nullptr, this, nullptr);
    _session = session;
    if (_session)
        connect(_session, &Session::changed, this, &GateState::_build);
    emit sessionChanged();
    _build();
}

void GateState::setStore(MailStore *store)
{
    if (store == _store)
        return;
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    if (_store)
        connect(_store, &MailStore::sessionExpired, this, &GateState::_expire);
    emit storeChanged();
    _build();
}

// The poll was answered 401: the session ended like any other 401 ends it.
void GateState::_expire()
{
    if (_session)
        _session->expired();
}

void GateState::setWindow(QQuickWindow *window)
{
    if (window == _window)
        return;
    _window = window;
    emit windowChanged();
}

void GateState::_build()
{
    if (!_session || !_store || _building)
        return;
    const QString userBefore = _lastUser;
    Page page = Page::Home;
    if (!_session->ready()) {
        // The restore waits for the credential store and the service; the saved
        // view of a saved sign-in is drawn meanwhile. No request is made for it:
        // the store loads and the poll starts only once the user is confirmed.
        const QString saved = _session->savedUsername();
        page = !saved.isNull() && _store->showSaved(saved) ? Page::Home : Page::Restoring;
    } else if (_session->username().isNull()) {
        // Nothing of the user who left stays in the store: not the poll, the
        // folder shown, the counts, the labels or the profile.
        if (!_lastUser.isNull() || !_store->user().isNull()) {
            _lastUser = QString();
            _store->setUser(QString());
        }
        page = Page::SignedOut;
    } else if (_session->username() != _lastUser) {
        _lastUser = _session->username();
        _store->setUser(_lastUser);
        _scheduleLoad();
    }
    if (page != _page || userBefore != _lastUser) {
        _page = page;
        emit pageChanged();
    }
}

void GateState::_scheduleLoad()
{
    const QString user = _lastUser;
    auto run = [self = QPointer(this), user] {
        if (self)
            self->_loadUser(user);
    };
    if (_window) {
        connect(_window, &QQuickWindow::frameSwapped, this, run, Qt::SingleShotConnection);
        _window->update();
    } else {
        QTimer::singleShot(0, this, run);
    }
}

QCoro::Task<> GateState::_loadUser(QString user)
{
    QPointer<GateState> self(this);
    QPointer<MailStore> store = _store;
    bool expired = false;
    try {
        co_await store->load();
        // A sign-out (or another user) while the profile loaded must not leave
        // a poll running for a user who is gone.
        if (self && store && self->_lastUser == user)
            store->startPolling();
    } catch (const ApiException &error) {
        expired = error.status == 401;
    }
    // A 401 for a user who has already gone must not end the next one's session.
    if (expired && self && self->_session && self->_lastUser == user)
        co_await self->_session->expired();
    if (self)
        emit self->loadFinished();
}
