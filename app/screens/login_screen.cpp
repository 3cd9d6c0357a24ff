/*
 * Backs the sign-in card. form() works out which of four forms to show from the pending
 * second-step token, the mode and the register flag. The setters keep what the user typed. submit
 * sends the single Session request that matches the current form, then acts on the LoginResult: it
 * raises signedIn, switches to the second step, or stores an error.
 */
#include "screens/login_screen.h"

#include "api/api.h"
#include "store/session.h"

#include <QMap>

namespace {

// Shared by the text setters: the signal is passed as a member-function pointer and is emitted
// only when the text really changes.
template <typename Signal>
void assign(LoginScreenState *state, QString &field, const QString &text, Signal changed)
{
    if (field == text)
        return;
    field = text;
    emit(state->*changed)();
}

// Built outside the coroutine: GCC 12 cannot place string-literal arrays in a coroutine frame.
QString signInFailed()
{
    return QStringLiteral(QT_TR_NOOP("Sign-in failed."));
}

} // namespace

LoginScreenState::LoginScreenState(QObject *parent) : QObject(parent) {}

void LoginScreenState::setSession(Session *session)
{
    if (session == _session)
        return;
    _session = session;
    emit sessionChanged();
}

LoginScreenState::Form LoginScreenState::form() const
{
    // Once a second-step token is held it outranks mode and register, and nothing here clears it,
    // so the form stays TwoStep.
    if (_mfaToken)
        return Form::TwoStep;
    // Any mode but "customer", such as "kelo" or "", gives Kelo.
    if (_mode == QLatin1String("customer"))
        return _register ? Form::CreateAccount : Form::Customer;
    return Form::Kelo;
}

void LoginScreenState::setMode(const QString &mode)
{
    // The error is cleared even when the mode is unchanged.
    _setError({});
    if (mode == _mode)
        return;
    _mode = mode;
    emit formChanged();
}

void LoginScreenState::setUser(const QString &text)
{
    assign(this, _user, text, &LoginScreenState::userChanged);
}

void LoginScreenState::setPass(const QString &text)
{
    assign(this, _pass, text, &LoginScreenState::passChanged);
}

void LoginScreenState::setCode(const QString &text)
{
    assign(this, _code, text, &LoginScreenState::codeChanged);
}

void LoginScreenState::setName(const QString &text)
{
    assign(this, _name, text, &LoginScreenState::nameChanged);
}

void LoginScreenState::setEmail(const QString &text)
{
    assign(this, _email, text, &LoginScreenState::emailChanged);
}

void LoginScreenState::setPhone(const QString &text)
{
    assign(this, _phone, text, &LoginScreenState::phoneChanged);
}

bool LoginScreenState::addressRefused() const
{
    // Without a session this is false, so submit's own session check is what stops the request.
    return _session && !_session->api()->hasOrigin();
}

void LoginScreenState::toggleRegister()
{
    // The flag also flips in Kelo mode, where it only takes effect after a switch to "customer".
    _register = !_register;
    _setError({});
    emit formChanged();
}

void LoginScreenState::toggleObscure()
{
    _obscure = !_obscure;
    emit obscureChanged();
}

void LoginScreenState::_setError(const QString &error)
{
    if (error == _error)
        return;
    _error = error;
    emit errorChanged();
}

void LoginScreenState::_setBusy(bool busy)
{
    if (busy == _busy)
        return;
    _busy = busy;
    emit busyChanged();
}

QMap<QString, QString> LoginScreenState::_registerFields() const
{
    return {{QStringLiteral("name"), _name.trimmed()},
            {QStringLiteral("email"), _email.trimmed()},
            {QStringLiteral("phone"), _phone.trimmed()},
            {QStringLiteral("password"), _pass}};
}

void LoginScreenState::submit()
{
    _submit();
}

QCoro::Task<> LoginScreenState::_submit()
{
    // A press while busy, without a session, or with no accepted address is dropped before any
    // state changes.
    if (_busy || !_session || addressRefused())
        co_return;
    _setBusy(true);
    _setError({});

    QPointer<LoginScreenState> self(this);
    LoginResult result;
    // The form is read once, at press time; the branch awaited below is the one it chose.
    switch (form()) {
    case Form::TwoStep:
        result = co_await _session->verifyMfa(*_mfaToken, _code);
        break;
    case Form::Kelo:
        result = co_await _session->login(_user, _pass);
        break;
    case Form::CreateAccount:
        result = co_await _session->registerCustomer(_registerFields());
        break;
    case Form::Customer:
        result = co_await _session->loginCustomer(_user, _pass);
        break;
    }
    if (!self)
        co_return;

    // Busy is cleared before the signals, so their handlers already see the card idle.
    _setBusy(false);
    if (result.ok) {
        emit signedIn();
    } else if (result.mfaToken) {
        _mfaToken = result.mfaToken;
        emit formChanged();
        emit codeRequested();
    } else {
        // A failure that carries no message falls back to the generic sign-in text.
        _setError(result.error.value_or(signInFailed()));
    }
}
