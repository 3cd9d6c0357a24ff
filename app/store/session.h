#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class Api;
class Prefs;
class Credentials;

struct LoginResult
{
    bool ok = false;
    std::optional<QString> error;
    std::optional<QString> mfaToken;

    static LoginResult success() { return {true, std::nullopt, std::nullopt}; }
    static LoginResult networkFailure();
};

// The user's sign-in: restored at start, the four ways in, sign-out and expiry.
// Notifies (`changed`) once at the end of every operation that changed
// `username` or `ready`.
class Session : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_PROPERTY(QString username READ username NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
public:
    Session(Api *api, Prefs *prefs, Credentials *credentials, QObject *parent = nullptr);

    // Null while signed out.
    [[nodiscard]] QString username() const { return _username; }
    [[nodiscard]] bool signedIn() const { return !_username.isNull(); }
    [[nodiscard]] bool ready() const { return _ready; }
    // The user name of the saved sign-in, read from the preferences at once
    // (null when there is none); `username` takes it only when the restore ends.
    [[nodiscard]] QString savedUsername() const;
    // `init` is still restoring a saved sign-in: no request can be made for it yet.
    [[nodiscard]] bool restoringSaved() const
    {
        return !_ready && _username.isNull() && !savedUsername().isNull();
    }
    [[nodiscard]] Api *api() const { return _api; }

    QCoro::Task<> init();
    QCoro::Task<LoginResult> login(QString username, QString password);
    QCoro::Task<LoginResult> verifyMfa(QString mfaToken, QString code);
    QCoro::Task<LoginResult> loginCustomer(QString emailOrPhone, QString password);
    QCoro::Task<LoginResult> registerCustomer(QMap<QString, QString> fields);
    QCoro::Task<> logout();
    QCoro::Task<> expired();

signals:
    void changed();

private:
    class Change;

    QCoro::Task<LoginResult> _signIn(QString path, QJsonObject body, bool mayAskForCode = false);
    using SavedToken = std::optional<QString>;
    QCoro::Task<std::optional<SavedToken>> _savedToken();
    QCoro::Task<> _check();
    QCoro::Task<> _accept(QJsonObject answer);
    QCoro::Task<> _clear();

    Api *_api;
    Prefs *_prefs;
    Credentials *_credentials;
    QString _username;
    bool _ready = false;
};
