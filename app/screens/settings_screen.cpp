/*
 * Backs the settings page: it reads the profile, labels and outside-mail flag from the bound
 * MailStore and keeps an editable form of name, signature and auto-reply. The form's baseline
 * `_kept` is taken once, after componentComplete, from the first non-empty profile, and `dirty`
 * compares the current body against it. Each action starts a coroutine that calls `store->svc`,
 * writes the answer back into the store, and reports through the navigator's notice. QPointer
 * copies guard every await because the screen or store may be destroyed meanwhile. The address is
 * chosen in three calls: chooseAddress, answerAddress, then confirmAddress.
 */
#include "screens/settings_screen.h"

#include "api/api.h"
#include "controls/common.h"
#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "store/session.h"
#include "utils/wire.h"

#include <QJsonArray>
#include <QVariantMap>

SettingsScreenState::SettingsScreenState(QObject *parent) : QObject(parent) {}

SettingsScreenState::~SettingsScreenState() = default;

void SettingsScreenState::setStore(MailStore *store)
{
    if (_store == store)
        return;
    // Drops every connection from the old store to this object, including the lambda below, so a
    // replaced store no longer drives this screen.
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    if (_store) {
        connect(_store, &MailStore::updated, this, &SettingsScreenState::storeUpdated);
        // A page opened before the profile arrived takes its values when it comes, so that Save
        // never sends a blank form over the stored one.
        connect(_store, &MailStore::updated, this, [this] {
            // Before componentComplete the form is left alone, because componentComplete takes the
            // values itself.
            if (_started)
                _takeFirstValues();
        });
    }
    emit storeChanged();
    // Emitted once here so bindings re-read the profile and labels from the new store right away.
    emit storeUpdated();
}

Session *SettingsScreenState::session() const
{
    return _session;
}

void SettingsScreenState::setSession(Session *session)
{
    if (_session == session)
        return;
    _session = session;
    emit sessionChanged();
}

Navigator *SettingsScreenState::navigator() const
{
    return _navigator;
}

void SettingsScreenState::setNavigator(Navigator *navigator)
{
    if (_navigator == navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

void SettingsScreenState::componentComplete()
{
    // Runs only once, so a second completion cannot reset the form or fetch the blocked list
    // twice.
    if (_started)
        return;
    _started = true;
    _takeFirstValues();
    _loadBlocked();
}

// ---- what the page shows ----

QJsonObject SettingsScreenState::me() const
{
    // Without a store this gives an empty profile, which makes _takeFirstValues wait.
    return _store ? _store->me() : QJsonObject();
}

QString SettingsScreenState::address() const
{
    return wireText(me().value(QLatin1String("address")));
}

bool SettingsScreenState::addressSet() const
{
    return isTrue(me().value(QLatin1String("address_set")));
}

bool SettingsScreenState::isAdmin() const
{
    return isTrue(me().value(QLatin1String("is_admin")));
}

QString SettingsScreenState::outsideText() const
{
    // QT_TR_NOOP only marks these strings for extraction; they are returned in the source
    // language.
    return _store && _store->external()
               ? QStringLiteral(QT_TR_NOOP("On — ZOLMAR users can write to Gmail, Outlook and others"))
               : QStringLiteral(QT_TR_NOOP("Off — mail stays inside ZOLMAR"));
}

QVariantList SettingsScreenState::labels() const
{
    QVariantList rows;
    if (!_store)
        return rows;
    for (const MailLabel &label : _store->labels())
        rows << QVariantMap{{QStringLiteral("id"), label.id},
                            {QStringLiteral("name"), label.name},
                            {QStringLiteral("color"), labelColor(label.color)}};
    return rows;
}

// ---- the form ----

void SettingsScreenState::_takeFirstValues()
{
    // One-shot: after `_taken`, later store updates never overwrite what the user typed. An empty
    // profile means it has not arrived yet.
    if (_taken || !_store || me().isEmpty())
        return;
    _taken = true;
    const QJsonObject profile = me();
    _name = _store->name();
    _sig = wireText(profile.value(QLatin1String("signature")));
    _auto = wireText(profile.value(QLatin1String("auto_reply")));
    _autoOn = isTrue(profile.value(QLatin1String("auto_reply_on")));
    // The baseline is built by the same saveBody, so the form is clean right after loading.
    _kept = saveBody();
    emit formChanged();
}

void SettingsScreenState::setName(const QString &text)
{
    if (_name == text)
        return;
    _name = text;
    emit formChanged();
}

void SettingsScreenState::setSignature(const QString &text)
{
    if (_sig == text)
        return;
    _sig = text;
    emit formChanged();
}

void SettingsScreenState::setAutoReply(const QString &text)
{
    if (_auto == text)
        return;
    _auto = text;
    emit formChanged();
}

void SettingsScreenState::setAutoOn(bool on)
{
    if (_autoOn == on)
        return;
    _autoOn = on;
    emit formChanged();
}

bool SettingsScreenState::dirty() const
{
    // Compares against the trimmed body, so typing "Ann " over a stored "Ann" leaves the form
    // clean; it is never dirty before values were taken.
    return _taken && saveBody() != _kept;
}

QJsonObject SettingsScreenState::saveBody() const
{
    return {{QStringLiteral("name"), _name.trimmed()},
            {QStringLiteral("signature"), _sig},
            {QStringLiteral("auto_reply_on"), _autoOn},
            {QStringLiteral("auto_reply"), _auto}};
}

void SettingsScreenState::save()
{
    // Ignores taps while a save is running, so the same body is not sent twice.
    if (!_saving)
        _save();
}

QCoro::Task<> SettingsScreenState::_save()
{
    if (!_store)
        co_return;
    _setSaving(true);
    QPointer<SettingsScreenState> self(this);
    QPointer<MailStore> store(_store);
    // The body is captured before the await, so `_kept` records what was really sent; edits made
    // during the request keep the form dirty.
    const QJsonObject body = saveBody();
    QString notice;
    try {
        auto request = store->svc->saveMe(body);
        const QJsonObject answer = co_await request;
        if (store)
            store->setMe(answer);
        if (self) {
            _kept = body;
            emit formChanged();
        }
        notice = QStringLiteral(QT_TR_NOOP("Saved"));
    } catch (const ApiException &e) {
        notice = e.message;
    } catch (const std::exception &) {
        notice = zolmarUnreachable();
    }
    // A destroyed screen skips the notice and the flag reset, since both touch members.
    if (!self)
        co_return;
    _snack(notice);
    _setSaving(false);
}

void SettingsScreenState::_setSaving(bool saving)
{
    if (_saving == saving)
        return;
    _saving = saving;
    emit savingChanged();
}

// ---- the address, chosen once ----

void SettingsScreenState::chooseAddress()
{
    if (!_store)
        return;
    emit addressAsked(t(QStringLiteral("Choose your address")),
                      t(QStringLiteral("Address")) + QStringLiteral(" (@") + _store->domain() +
                          QLatin1Char(')'),
                      wireText(me().value(QLatin1String("local"))));
}

void SettingsScreenState::answerAddress(const QVariant &text)
{
    // A null answer from a cancelled dialog becomes empty and is ignored.
    const QString answer = text.isNull() ? QString() : text.toString().trimmed();
    if (answer.isEmpty() || !_store)
        return;
    // Held until confirmAddress; the confirmation shows it lower-cased with the store's domain.
    _pendingAddress = answer;
    emit addressConfirmAsked(answer.toLower() + QLatin1Char('@') + _store->domain());
}

void SettingsScreenState::confirmAddress(bool keep)
{
    // Cleared whatever the answer, so a later confirmation cannot reuse an old address.
    const QString local = std::exchange(_pendingAddress, QString());
    if (keep && !local.isEmpty())
        _saveAddress(local);
}

QCoro::Task<> SettingsScreenState::_saveAddress(QString local)
{
    // A missing store saves nothing and shows no notice.
    if (!_store)
        co_return;
    QPointer<SettingsScreenState> self(this);
    QPointer<MailStore> store(_store);
    QString notice;
    try {
        auto request = store->svc->saveMe({{QStringLiteral("address"), local}});
        const QJsonObject answer = co_await request;
        if (store)
            store->setMe(answer);
        notice = QStringLiteral(QT_TR_NOOP("Your new address is ready."));
    } catch (const ApiException &e) {
        notice = e.message;
    } catch (const std::exception &) {
        notice = zolmarUnreachable();
    }
    if (self)
        _snack(notice);
}

// ---- labels ----

void SettingsScreenState::createLabel(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty())
        _newLabel(trimmed);
}

QCoro::Task<> SettingsScreenState::_newLabel(QString name)
{
    if (!_store)
        co_return;
    QPointer<SettingsScreenState> self(this);
    QPointer<MailStore> store(_store);
    try {
        auto request = store->svc->newLabel(name);
        const QJsonObject answer = co_await request;
        // The service answers with the full label list, which replaces the store's labels.
        if (store)
            store->setLabels(answer);
    } catch (const ApiException &e) {
        // Service errors are shown; other failures, such as no connection, pass silently.
        if (self)
            _snack(e.message);
    } catch (const std::exception &) {
    }
}

void SettingsScreenState::deleteLabel(qint64 id)
{
    _deleteLabel(id);
}

QCoro::Task<> SettingsScreenState::_deleteLabel(qint64 id)
{
    if (!_store)
        co_return;
    QPointer<MailStore> store(_store);
    try {
        auto request = store->svc->deleteLabel(id);
        const QJsonObject answer = co_await request;
        // Besides replacing the labels, the store is told it changed.
        if (store) {
            store->setLabels(answer);
            store->changed();
        }
    } catch (const std::exception &) {
    }
}

// ---- blocked senders ----

void SettingsScreenState::_setBlocked(const QJsonObject &answer)
{
    QStringList list;
    // Each entry of the answer's "items" array becomes one text; a missing array leaves the list
    // empty.
    for (const QJsonValue &item : answer.value(QLatin1String("items")).toArray())
        list << wireText(item);
    _blocked = list;
    emit blockedChanged();
}

QCoro::Task<> SettingsScreenState::_loadBlocked()
{
    if (!_store)
        co_return;
    QPointer<SettingsScreenState> self(this);
    try {
        auto request = _store->svc->blocks();
        const QJsonObject answer = co_await request;
        if (self)
            _setBlocked(answer);
    } catch (const std::exception &) {
    }
}

void SettingsScreenState::unblock(const QString &address)
{
    _unblock(address);
}

QCoro::Task<> SettingsScreenState::_unblock(QString address)
{
    if (!_store)
        co_return;
    QPointer<SettingsScreenState> self(this);
    try {
        // The answer carries the updated blocked list, which replaces the shown one.
        auto request = _store->svc->block(address, true);
        const QJsonObject answer = co_await request;
        if (self)
            _setBlocked(answer);
    } catch (const std::exception &) {
    }
}

// ---- leaving ----

void SettingsScreenState::openGateway()
{
    // Only admins are taken to the gateway screen.
    if (_navigator && isAdmin())
        _navigator->open(QStringLiteral("GatewayScreen"));
}

void SettingsScreenState::signOut()
{
    _signOut();
}

QCoro::Task<> SettingsScreenState::_signOut()
{
    QPointer<Navigator> navigator(_navigator);
    QPointer<Session> session(_session);
    // Sign-out is awaited before leaving, so the root screen appears after the session ended;
    // without a session it leaves at once.
    if (session) {
        auto request = session->logout();
        co_await request;
    }
    if (navigator)
        navigator->popToRoot();
}

void SettingsScreenState::leave()
{
    // Unsaved edits first ask the page to confirm; answerDiscard then closes or stays.
    if (dirty())
        emit discardAsked();
    else
        _close();
}

void SettingsScreenState::answerDiscard(bool discard)
{
    if (discard)
        _close();
}

void SettingsScreenState::_close()
{
    // Pops only when the navigator has screens to pop.
    if (_navigator && _navigator->depth() > 0)
        _navigator->pop();
}

void SettingsScreenState::_snack(const QString &text)
{
    // Notices are translated here, at display time, which is why callers pass untranslated texts.
    if (_navigator)
        _navigator->showNotice(t(text));
}
