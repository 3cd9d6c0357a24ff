// Accounts, sign-in and sessions: suite accounts (with an optional second step by TOTP code or
// backup code) and customer accounts, each with its own session cookie.
#pragma once

#include "db.h"
#include "faults.h"
#include "rate_limit.h"
#include "router.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace zs {

inline const QString suiteCookie = QStringLiteral("kelo_session");
inline const QString customerCookie = QStringLiteral("marto_session");

struct User
{
    qint64 id = 0;
    QString username;
    QString kind; // "suite" or "customer"
    QString email;
    QString phone;
    QString name;
    QString local; // empty until the address is chosen
    QString signature;
    QString autoReply;
    QString termsVersion; // the version of the mail terms this user accepted
    bool autoReplyOn = false;
    bool isAdmin = false;

    [[nodiscard]] bool isCustomer() const { return kind == QLatin1String("customer"); }
};

struct NewUser
{
    QString username;
    QString kind = QStringLiteral("suite");
    QString email;
    QString phone;
    QString password;
    QString name;
    QString local;
    QString termsVersion;
    bool isAdmin = false;
};

class Accounts
{
public:
    Accounts(Database &db, Clock &clock);

    qint64 create(const NewUser &user);
    void setTotpSecret(qint64 userId, const QByteArray &secret);
    void setBackupCodes(qint64 userId, const QStringList &codes);

    std::optional<User> byId(qint64 id);
    std::optional<User> byLocal(const QString &local);
    // The signed-in user of a request, or a refusal with 401.
    User requireUser(const HttpRequest &request);

    void addRoutes(Router &router);

    // Hashes `secret` on a worker thread and answers with what `then` makes of the hash, back on
    // this thread. Password hashing takes a large part of a second: done here it would hold up every
    // other request.
    HttpResponse afterHashing(const QString &secret, std::function<HttpResponse(const QString &hash)> then);

    static QString base32(const QByteArray &bytes);
    static QString totpCode(const QByteArray &secret, qint64 step);

private:
    HttpResponse login(const HttpRequest &request);
    HttpResponse verifyMfa(const HttpRequest &request);
    HttpResponse logout(const HttpRequest &request);
    HttpResponse customerLogin(const HttpRequest &request);
    HttpResponse customerRegister(const HttpRequest &request);

    template <typename T>
    HttpResponse offThread(std::function<T()> work, std::function<HttpResponse(T)> then);
    HttpResponse afterVerifying(const QString &hash, const QString &secret,
                                std::function<HttpResponse(bool)> then);

    // Sign-in attempts are counted when they start, so parallel guesses cannot slip past the limit.
    void beginAttempt(const QString &account, const QHostAddress &peer);
    void attemptSucceeded(const QString &account, const QHostAddress &peer);
    void checkLimits(const QString &account, const QHostAddress &peer);
    void countSignIn(const QString &account);
    HttpResponse finishSecondStep(const QByteArray &challenge, qint64 userId, bool passed);
    bool checkTotp(qint64 userId, const QString &code);
    qint64 insertUser(const NewUser &user, const QString &hash);
    HttpResponse signIn(qint64 userId, const QString &cookie);

    Database &_db;
    Clock &_clock;
    QString _dummyHash; // verified against for unknown accounts, so both take the same time
    RateLimit _failedPerAccount;
    RateLimit _failedPerAddress;  // not on loopback, where every local program shares the address
    RateLimit _signInsPerAccount; // right passwords: each costs a hash and leaves a session
    RateLimit _registrationsPerAddress;
    int _underWay = 0; // hashes queued or running
    QObject _home;     // where the steps after a hash run: this thread
    QThreadPool _hashing;
};

} // namespace zs
