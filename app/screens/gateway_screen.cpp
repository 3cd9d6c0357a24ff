/*
 * Keeps the state of the gateway page. On QML completion, _load fetches the gateway once and _take
 * copies the answer into the form fields, raising dataChanged and formChanged. The setters edit
 * those fields. save sends what saveBody builds from them and then reloads the store, and test
 * sends a test mail to testTo. Save and test share _busy: it is set while their request runs, a
 * press while it is set is ignored, and each outcome is shown through the navigator's notice.
 */
#include "screens/gateway_screen.h"

#include "api/api.h"
#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "utils/wire.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

namespace {

// Stands in when the answer has no smtp_port, and when the typed port is not a whole number.
constexpr qint64 defaultPort = 465;
// Stands in when the answer has no daily member, and when the typed daily limit is not a whole
// number.
constexpr qint64 defaultDaily = 50;

// The field's text read as a whole number, or `fallback` when it is not one.
qint64 wholeNumber(const QString &text, qint64 fallback)
{
    bool ok = false;
    // The text is trimmed before parsing, so " 587 " gives 587, while "", "abc" or "5.5" fail the
    // parse and give the fallback.
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? number : fallback;
}

// The text of a gateway member, or `absent` when the member is missing.
QString fieldText(const QJsonObject &gateway, QLatin1String key, const QString &absent = {})
{
    const QJsonValue value = gateway.value(key);
    // A JSON null counts as missing, so {"smtp_port": null} shows the default "465" rather than an
    // empty field.
    return value.isUndefined() || value.isNull() ? absent : wireText(value);
}

} // namespace

GatewayScreenState::GatewayScreenState(QObject *parent) : QObject(parent) {}

GatewayScreenState::~GatewayScreenState() = default;

void GatewayScreenState::setStore(MailStore *store)
{
    // The equality check stops redundant binding writes from raising storeChanged.
    if (_store == store)
        return;
    _store = store;
    emit storeChanged();
}

Navigator *GatewayScreenState::navigator() const
{
    return _navigator;
}

void GatewayScreenState::setNavigator(Navigator *navigator)
{
    if (_navigator == navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

void GatewayScreenState::componentComplete()
{
    // A second completion does nothing, so the gateway is fetched at most once.
    if (_started)
        return;
    _started = true;
    // If no store is set by now, _load returns at once, and setting a store later starts no load
    // because _started is already true.
    _load();
}

// ---- the answer ----

QJsonObject GatewayScreenState::gatewayObject() const
{
    // Gives an empty object before any answer, so every member read from it is missing.
    return _data ? _data->value(QLatin1String("gateway")).toObject() : QJsonObject();
}

bool GatewayScreenState::passwordSet() const
{
    // Reflects the service's flag only, never what is typed into _password.
    return isTrue(gatewayObject().value(QLatin1String("smtp_password_set")));
}

QString GatewayScreenState::inboundUrl() const
{
    return _data ? wireText(_data->value(QLatin1String("inbound_url"))) : QString();
}

QStringList GatewayScreenState::dnsRecords() const
{
    QStringList records;
    // Gives an empty list before any answer.
    if (!_data)
        return records;
    for (const QJsonValue &entry : _data->value(QLatin1String("dns")).toArray()) {
        const QJsonObject record = entry.toObject();
        // For example, type "MX", name "mail" and value "10 relay" give "MX  mail\n10 relay".
        records << wireText(record.value(QLatin1String("type"))) + QStringLiteral("  ") +
                       wireText(record.value(QLatin1String("name"))) + QLatin1Char('\n') +
                       wireText(record.value(QLatin1String("value")));
    }
    return records;
}

QCoro::Task<> GatewayScreenState::_load()
{
    if (!_store)
        co_return;
    // The page can be destroyed while the request is pending; self turns null then, and members
    // are touched only after checking it.
    QPointer<GatewayScreenState> self(this);
    QString failure;
    try {
        auto request = _store->svc->gateway();
        const QJsonObject answer = co_await request;
        if (self)
            _take(answer);
        // Returning here means the error path below runs only after an exception.
        co_return;
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &) {
        failure = zolmarUnreachable();
    }
    // On failure the previous _data is kept, so hasData stays false if the only load failed.
    if (!self)
        co_return;
    _error = failure;
    emit dataChanged();
}

void GatewayScreenState::_take(const QJsonObject &answer)
{
    // Replaces the whole form with the answer, so any unsaved edits are dropped.
    _data = answer;
    _error.clear();
    const QJsonObject gateway = gatewayObject();
    _enabled = isTrue(gateway.value(QLatin1String("enabled")));
    _customers = isTrue(gateway.value(QLatin1String("customers")));
    _host = fieldText(gateway, QLatin1String("smtp_host"));
    _port = fieldText(gateway, QLatin1String("smtp_port"), QString::number(defaultPort));
    _user = fieldText(gateway, QLatin1String("smtp_user"));
    _daily = fieldText(gateway, QLatin1String("daily"), QString::number(defaultDaily));
    // The stored password is never returned, so the field starts empty after every answer.
    _password.clear();
    emit dataChanged();
    emit formChanged();
}

// ---- the form ----

void GatewayScreenState::setEnabled(bool on)
{
    if (_enabled == on)
        return;
    _enabled = on;
    emit formChanged();
}

void GatewayScreenState::setCustomers(bool on)
{
    if (_customers == on)
        return;
    _customers = on;
    emit formChanged();
}

void GatewayScreenState::setHost(const QString &text)
{
    if (_host == text)
        return;
    _host = text;
    emit formChanged();
}

void GatewayScreenState::setPort(const QString &text)
{
    if (_port == text)
        return;
    _port = text;
    emit formChanged();
}

void GatewayScreenState::setUser(const QString &text)
{
    if (_user == text)
        return;
    _user = text;
    emit formChanged();
}

void GatewayScreenState::setPassword(const QString &text)
{
    if (_password == text)
        return;
    _password = text;
    emit formChanged();
}

void GatewayScreenState::setDaily(const QString &text)
{
    if (_daily == text)
        return;
    _daily = text;
    emit formChanged();
}

void GatewayScreenState::setTestTo(const QString &text)
{
    if (_testTo == text)
        return;
    _testTo = text;
    emit formChanged();
}

QJsonObject GatewayScreenState::saveBody(bool newToken) const
{
    // Host and user are sent trimmed, and port and daily are parsed with their defaults; a port
    // typed as "abc" is sent as 465.
    QJsonObject body{{QStringLiteral("enabled"), _enabled},
                     {QStringLiteral("customers"), _customers},
                     {QStringLiteral("smtp_host"), _host.trimmed()},
                     {QStringLiteral("smtp_user"), _user.trimmed()},
                     {QStringLiteral("smtp_port"), wholeNumber(_port, defaultPort)},
                     {QStringLiteral("daily"), wholeNumber(_daily, defaultDaily)}};
    // An empty password field leaves smtp_password out of the body, while a non-empty one is sent
    // as typed, without trimming.
    if (!_password.isEmpty())
        body.insert(QStringLiteral("smtp_password"), _password);
    if (newToken)
        body.insert(QStringLiteral("new_token"), true);
    return body;
}

void GatewayScreenState::save(bool newToken)
{
    // The task is started and not awaited.
    if (!_busy)
        _save(newToken);
}

QCoro::Task<> GatewayScreenState::_save(bool newToken)
{
    if (!_store)
        co_return;
    // Busy is cleared only at the end, and only while the object still exists.
    _setBusy(true);
    QPointer<GatewayScreenState> self(this);
    // The store is guarded separately, since it can be destroyed while the page lives on.
    QPointer<MailStore> store(_store);
    QString notice;
    try {
        // The body is built at the moment of the press, from the form as it stands then.
        auto request = store->svc->saveGateway(saveBody(newToken));
        const QJsonObject answer = co_await request;
        if (self)
            _take(answer);
        // An exception from this reload is caught below as well, and its message replaces "Saved".
        if (store) {
            // The store's outside-mail flag, and with it the settings row, follows the new state.
            auto reload = store->load();
            co_await reload;
        }
        // QT_TR_NOOP only marks the text; it is passed through t() when _notice shows it.
        notice = QStringLiteral(QT_TR_NOOP("Saved"));
    } catch (const ApiException &e) {
        notice = e.message;
    } catch (const std::exception &) {
        notice = zolmarUnreachable();
    }
    if (!self)
        co_return;
    _notice(notice);
    _setBusy(false);
}

void GatewayScreenState::copy()
{
    const QString url = inboundUrl();
    // Before any answer there is no URL, and nothing is copied.
    if (url.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(url);
    _notice(QStringLiteral(QT_TR_NOOP("Copied")));
}

void GatewayScreenState::test()
{
    // An address that is empty after trimming, or a press while busy, sends nothing.
    const QString to = _testTo.trimmed();
    if (!to.isEmpty() && !_busy)
        _test(to);
}

// The address is taken by value, so it stays valid across the suspension.
QCoro::Task<> GatewayScreenState::_test(QString to)
{
    if (!_store)
        co_return;
    _setBusy(true);
    QPointer<GatewayScreenState> self(this);
    QString notice;
    try {
        auto request = _store->svc->testGateway(to);
        const QJsonObject answer = co_await request;
        const QString error = wireText(answer.value(QLatin1String("error")));
        // The answer's ok flag decides the notice; without it, the answer's error text is shown,
        // or "Not sent." when that is empty.
        if (isTrue(answer.value(QLatin1String("ok"))))
            notice = QStringLiteral(QT_TR_NOOP("Test mail sent — check that inbox."));
        else
            notice = error.isEmpty() ? QStringLiteral(QT_TR_NOOP("Not sent.")) : error;
    } catch (const ApiException &e) {
        notice = e.message;
    } catch (const std::exception &) {
        notice = zolmarUnreachable();
    }
    if (!self)
        co_return;
    _notice(notice);
    _setBusy(false);
}

void GatewayScreenState::_setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void GatewayScreenState::_notice(const QString &text)
{
    // Without a navigator the notice is dropped.
    if (_navigator)
        _navigator->showNotice(t(text));
}
