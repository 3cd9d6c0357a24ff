#include "store/session.h"

#include "api/api.h"
#include "platform/credentials.h"
#include "platform/prefs.h"

#include <QJsonValue>
#include <QPointer>

namespace {

const QString tokenKey = QStringLiteral("mail_session_token");
const QString userKey = QStringLiteral("mail_session_user");
const QString cookieKey = QStringLiteral("mail_session_cookie");
const QString defaultCookie = QStringLiteral("kelo_session");

// A sign-in answer that cannot be used; reported like an unreachable service.
struct Unusable : std::exception
{
};

// `user.username`, required of every sign-in answer. An empty name could not
// tell a signed-in user from a signed-out one.
QString signedInName(const QJsonObject &answer)
{
    const QJsonValue name = answer.value(QStringLiteral("user")).toObject().value(QStringLiteral("username"));
    if (!name.isString() || name.toString().isEmpty())
        throw Unusable();
    return name.toString();
}

std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

LoginResult LoginResult::networkFailure()
{
    return {false, QStringLiteral(QT_TR_NOOP("Could not reach the server. Check your internet connection.")),
            std::nullopt};
}

Session::Session(Api *api, Prefs *prefs, Credentials *credentials, QObject *parent)
    : QObject(parent), _api(api), _prefs(prefs), _credentials(credentials)
{
    Q_ASSERT(api && prefs && credentials);
}

// Watchers hear of an operation once, at its end, and only when it moved
// `username` or `ready`; `_accept` and `_clear` therefore never notify themselves.
// Holding a QPointer, it stays silent when the session went away meanwhile.
class Session::Change
{
public:
    explicit Change(Session *session)
        : _session(session), _username(session->_username), _ready(session->_ready)
    {
    }
    void finish()
    {
        if (!_session)
            return;
        const bool moved = _session->_username.isNull() != _username.isNull() ||
                           _session->_username != _username || _session->_ready != _ready;
        if (moved)
            emit _session->changed();
    }

private:
    QPointer<Session> _session;
    QString _username;
    bool _ready;
};

QString Session::savedUsername() const
{
    const std::optional<QString> user = _prefs->isOpen() ? _prefs->get(userKey) : std::nullopt;
    return user && !user->isEmpty() ? *user : QString();
}

QCoro::Task<> Session::init()
{
    QPointer<Session> self(this);
    Change change(this);
    if (_prefs->isOpen() && _api->hasOrigin()) {
        const std::optional<SavedToken> token = co_await _savedToken();
        if (!self)
            co_return;
        // A credential store that cannot be asked right now says nothing about
        // the saved sign-in: it stays as it is, and this run starts signed out
        // rather than asking the service without the token and losing it to a 401.
        if (token) {
            _api->setToken(*token);
            _api->setCookieName(_prefs->get(cookieKey).value_or(defaultCookie));
            const std::optional<QString> user = _prefs->get(userKey);
            _username = user && !user->isEmpty() ? *user : QString();
            if (!_username.isNull())
                co_await _check();
            if (!self)
                co_return;
        }
    }
    _ready = true;
    change.finish();
}

// The token of the last sign-in (null when none was saved), or nothing when the
// credential store could not be asked. Versions before the credential store
// kept it among the preferences: such a value is the latest one written (this
// version never writes it there), so it wins, moves into the credential store
// and leaves the preferences even when the store refuses it; then it lives for
// this run only.
QCoro::Task<std::optional<Session::SavedToken>> Session::_savedToken()
{
    Prefs *prefs = _prefs;
    const std::optional<QString> legacy = prefs->get(tokenKey);
    if (!legacy) {
        const Credentials::Entry entry = co_await _credentials->read(tokenKey);
        if (entry.unavailable())
            co_return std::nullopt;
        co_return entry.found() ? SavedToken(entry.value) : SavedToken();
    }
    co_await _credentials->write(tokenKey, *legacy);
    prefs->remove(tokenKey);
    co_return SavedToken(legacy);
}

// A saved sign-in is only dropped when the service itself says it has ended.
QCoro::Task<> Session::_check()
{
    QPointer<Session> self(this);
    bool ended = false;
    try {
        const QJsonObject answer = co_await _api->get(QStringLiteral("/api/v1/mail/me"));
        const QJsonValue me = answer.value(QStringLiteral("me"));
        const QJsonValue name = me.toObject().value(QStringLiteral("username"));
        if (self && me.isObject() && name.isString() && !name.toString().isEmpty())
            _username = name.toString();
    } catch (const ApiException &error) {
        ended = error.status == 401;
    } catch (const std::exception &) {
        // Offline or unusable: the user keeps working from the saved copies.
    }
    if (self && ended)
        co_await _clear();
}

QCoro::Task<LoginResult> Session::login(QString username, QString password)
{
    const QJsonObject body{{QStringLiteral("username"), username.trimmed()},
                           {QStringLiteral("password"), password}};
    co_return co_await _signIn(QStringLiteral("/api/v1/auth/login"), body, true);
}

QCoro::Task<LoginResult> Session::verifyMfa(QString mfaToken, QString code)
{
    const QJsonObject body{{QStringLiteral("mfa_token"), mfaToken}, {QStringLiteral("code"), code.trimmed()}};
    co_return co_await _signIn(QStringLiteral("/api/v1/auth/mfa"), body);
}

QCoro::Task<LoginResult> Session::loginCustomer(QString emailOrPhone, QString password)
{
    const QJsonObject body{{QStringLiteral("email_or_phone"), emailOrPhone.trimmed()},
                           {QStringLiteral("password"), password}};
    co_return co_await _signIn(QStringLiteral("/api/v1/mail/customer/login"), body);
}

QCoro::Task<LoginResult> Session::registerCustomer(QMap<QString, QString> fields)
{
    QJsonObject body;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        body.insert(it.key(), it.value());
    co_return co_await _signIn(QStringLiteral("/api/v1/mail/customer/register"), body);
}

// The four ways in differ only in their request; every failure becomes a result.
QCoro::Task<LoginResult> Session::_signIn(QString path, QJsonObject body, bool mayAskForCode)
{
    QPointer<Session> self(this);
    try {
        const QJsonObject answer = co_await _api->postJson(path, body);
        if (!self)
            co_return LoginResult::networkFailure();
        if (mayAskForCode && answer.value(QStringLiteral("mfa_required")) == QJsonValue(true)) {
            const std::optional<QString> mfaToken = textOf(answer.value(QStringLiteral("mfa_token")));
            if (!mfaToken)
                co_return LoginResult::networkFailure();
            co_return LoginResult{false, std::nullopt, mfaToken};
        }
        Change change(this);
        co_await _accept(answer);
        change.finish();
        co_return LoginResult::success();
    } catch (const ApiException &error) {
        co_return LoginResult{false, error.message, std::nullopt};
    } catch (const std::exception &) {
        co_return LoginResult::networkFailure();
    }
}

QCoro::Task<> Session::_accept(QJsonObject answer)
{
    // Checked before anything changes: an unusable answer leaves the previous state whole.
    const QString username = signedInName(answer);

    const std::optional<QString> token = textOf(answer.value(QStringLiteral("token")));
    const std::optional<QString> cookie = textOf(answer.value(QStringLiteral("cookie")));
    _api->setToken(token);
    if (cookie)
        _api->setCookieName(*cookie);
    _username = username;

    // Saving may fail; the sign-in still holds for this run. The token goes to
    // the credential store only, never to the preferences.
    _prefs->set(userKey, _username);
    _prefs->set(cookieKey, _api->cookieName());
    if (token)
        co_await _credentials->write(tokenKey, *token);
}

QCoro::Task<> Session::logout()
{
    QPointer<Session> self(this);
    Change change(this);
    if (_api->cookieName() == defaultCookie) {
        try {
            co_await _api->postJson(QStringLiteral("/api/v1/auth/logout"));
        } catch (const std::exception &) {
            // The local sign-in is forgotten whatever the service says.
        }
        if (!self)
            co_return;
    }
    co_await _clear();
    change.finish();
}

QCoro::Task<> Session::expired()
{
    // Several screens may report the same 401; only the first signs out.
    if (_username.isNull())
        co_return;
    Change change(this);
    co_await _clear();
    change.finish();
}

QCoro::Task<> Session::_clear()
{
    _api->setToken(std::nullopt);
    _api->setCookieName(defaultCookie);
    _username = QString();

    _prefs->remove(userKey);
    _prefs->remove(cookieKey);
    _prefs->remove(tokenKey);
    co_await _credentials->remove(tokenKey);
}
