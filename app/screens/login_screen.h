#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Session;
Q_MOC_INCLUDE("store/session.h")

// The sign-in card: its four forms, what the user typed, and the one request
// it sends. Nothing is checked on the device; the service's answer decides.
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Session *session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Form form READ form NOTIFY formChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY formChanged)
    Q_PROPERTY(bool registering READ registering NOTIFY formChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(QString pass READ pass WRITE setPass NOTIFY passChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    // Untranslated; the view shows it through t().
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool obscure READ obscure NOTIFY obscureChanged)
    // No service address was accepted: the screen says so instead of offering
    // a form whose contents could go nowhere.
    Q_PROPERTY(bool addressRefused READ addressRefused NOTIFY sessionChanged)
public:
    enum class Form { Kelo, Customer, CreateAccount, TwoStep };
    Q_ENUM(Form)

    explicit LoginScreenState(QObject *parent = nullptr);

    [[nodiscard]] Session *session() const { return _session; }
    void setSession(Session *session);

    [[nodiscard]] Form form() const;
    [[nodiscard]] QString mode() const { return _mode; }
    // Switches between "kelo" and "customer"; clears the error.
    void setMode(const QString &mode);
    [[nodiscard]] bool registering() const { return _register; }
    [[nodiscard]] QString user() const { return _user; }
    void setUser(const QString &text);
    [[nodiscard]] QString pass() const { return _pass; }
    void setPass(const QString &text);
    [[nodiscard]] QString code() const { return _code; }
    void setCode(const QString &text);
    [[nodiscard]] QString name() const { return _name; }
    void setName(const QString &text);
    [[nodiscard]] QString email() const { return _email; }
    void setEmail(const QString &text);
    [[nodiscard]] QString phone() const { return _phone; }
    void setPhone(const QString &text);
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] bool busy() const { return _busy; }
    [[nodiscard]] bool obscure() const { return _obscure; }
    [[nodiscard]] bool addressRefused() const;
    [[nodiscard]] std::optional<QString> mfaToken() const { return _mfaToken; }

    // Flips the customer form between sign-in and create account; clears the error.
    Q_INVOKABLE void toggleRegister();
    Q_INVOKABLE void toggleObscure();
    // The only action that talks to the service (button, Enter in the code and
    // password fields). A press while a request runs, or while no service
    // address is accepted, is ignored.
    Q_INVOKABLE void submit();
    QCoro::Task<> _submit();

signals:
    void sessionChanged();
    void formChanged();
    void userChanged();
    void passChanged();
    void codeChanged();
    void nameChanged();
    void emailChanged();
    void phoneChanged();
    void errorChanged();
    void busyChanged();
    void obscureChanged();
    // The service asked for the second step; the code field takes the focus.
    void codeRequested();
    // The session now has a user.
    void signedIn();

private:
    void _setError(const QString &error);
    void _setBusy(bool busy);
    // The create-account body: name, e-mail and mobile trimmed, the password as typed.
    [[nodiscard]] QMap<QString, QString> _registerFields() const;

    QPointer<Session> _session;
    QString _user, _pass, _code, _name, _email, _phone;
    std::optional<QString> _mfaToken;
    QString _error;
    bool _busy = false;
    bool _obscure = true;
    QString _mode = QStringLiteral("kelo");
    bool _register = false;
};
