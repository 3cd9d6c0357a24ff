/*
 * Drives Session through sign-in, two-step verification, customer sign-in and registration,
 * sign-out, expiry and start-up checks against a RecordingServer on loopback, and checks what ends
 * up in Prefs and in the credential store. Rig owns the server, a Prefs file in a temporary
 * directory and FakeCredentials, all of which outlive restart(); restart() rebuilds Api, Session
 * and the signal spy as a new run of the program would. Each Session coroutine is wrapped by
 * settle() and awaited with QTRY_VERIFY, which spins the event loop until it is done. The tests
 * expect the user name and cookie name in Prefs and the token only in the credential store.
 */
#include "api/api.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "settle.h"
#include "store/session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Preference and credential keys; the token key is also the Prefs key the legacy tests plant a
// token under.
const QString tokenKey = QStringLiteral("mail_session_token");
const QString userKey = QStringLiteral("mail_session_user");
const QString cookieKey = QStringLiteral("mail_session_cookie");

// An in-memory credential store that can be switched off like a locked or
// missing Secret Service.
class FakeCredentials : public Credentials
{
public:
    // Public so tests can seed and inspect entries directly.
    QMap<QString, QString> stored;
    // When false, every call fails: read reports Unavailable, while write and remove return false
    // and leave stored as it was.
    bool available = true;

    QCoro::Task<Entry> read(QString key) override
    {
        if (!available)
            co_return Entry{Entry::Status::Unavailable, {}};
        // A missing key gives a default Entry, distinct from Unavailable;
        // missingTokenIsAskedWithoutCookie shows Session treats it as no token saved.
        if (!stored.contains(key))
            co_return Entry{};
        co_return Entry{Entry::Status::Found, stored.value(key)};
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        if (!available)
            co_return false;
        stored.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (!available)
            co_return false;
        stored.remove(key);
        co_return true;
    }
};

// Builds a sign-in reply with the user name nested under user; passing nullopt for token or cookie
// leaves that field out, and the default token is tok1.
QJsonObject signInAnswer(const QString &username, std::optional<QString> token = QStringLiteral("tok1"),
                         std::optional<QString> cookie = std::nullopt)
{
    QJsonObject answer{{"user", QJsonObject{{"username", username}}}};
    if (token)
        answer.insert("token", *token);
    if (cookie)
        answer.insert("cookie", *cookie);
    return answer;
}

// Builds the reply to the account check, with the user nested under me.
QJsonObject meAnswer(const QString &username)
{
    return {{"me", QJsonObject{{"username", username}, {"address", username + "@zolmar.app"}}}};
}

// Everything the preference store holds on disk, including its journal.
QByteArray storeFiles(const QString &dir)
{
    QByteArray all;
    // Only regular files at the top level are read, which covers the database and its -wal and
    // -shm side files; files that fail to open are skipped.
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Binds an ephemeral loopback port, reads its number and releases it, giving a port that normally
// has no listener, so connections to it are refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A service on loopback, a preference store and a credential store that
// survive a restart of Api and Session.
struct Rig
{
    // Declared before prefs so the directory exists when prefs is built from its path; members
    // initialize in declaration order.
    QTemporaryDir dir;
    RecordingServer server;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.sqlite"))};
    FakeCredentials credentials;
    std::unique_ptr<Api> api;
    std::unique_ptr<Session> session;
    // Counts Session::changed emissions for the current Session only.
    std::unique_ptr<QSignalSpy> changed;

    explicit Rig(const QString &baseUrl = {}) { restart(baseUrl); }

    void restart(const QString &baseUrl = {})
    {
        // Tear down in dependency order: the spy watches the session and the session holds a raw
        // pointer to the api, so both go before a new Api replaces the old one.
        changed.reset();
        session.reset();
        // An empty base URL means the recording server's own address.
        api = std::make_unique<Api>(baseUrl.isEmpty() ? server.baseUrl() : baseUrl);
        session = std::make_unique<Session>(api.get(), &prefs, &credentials);
        changed = std::make_unique<QSignalSpy>(session.get(), &Session::changed);
    }

    // Saves a sign-in as an earlier run would have left it.
    void saved(const QString &user, std::optional<QString> token,
               std::optional<QString> cookie = std::nullopt)
    {
        // Written straight to the stores, bypassing Session; the token goes only to credentials
        // and the cookie name only to Prefs, each only when given.
        prefs.set(userKey, user);
        if (token)
            credentials.stored.insert(tokenKey, *token);
        if (cookie)
            prefs.set(cookieKey, *cookie);
    }
};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void signIn_data();
    void signIn();
    void mfa();
    void mfaWithoutToken();
    void failedSignIn_data();
    void failedSignIn();
    void cookieNameSurvivesRestart();
    void signInWithoutToken();
    void logoutSuite();
    void logoutFailureStillSignsOut();
    void logoutCustomerMakesNoRequest();
    void expired();
    void initWithoutSavedUser();
    void initChecksSavedUser();
    void initCheckFailure_data();
    void initCheckFailure();
    void initRejectedClears();
    void legacyTokenMoves();
    void legacyTokenWithoutCredentialStore();
    void credentialStoreUnavailable();
    void unreachableCredentialStoreKeepsTheSavedSignIn();
    void missingTokenIsAskedWithoutCookie();
    void refusedServiceAddressSendsNothing();
};

void TestSession::signIn_data()
{
    // kind picks which Session call signs in; path and body are the request it must send.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");
    // The expected bodies show which inputs are trimmed: the user name, the code and the email
    // lose surrounding whitespace, while passwords keep theirs.
    QTest::newRow("suite") << 0 << "/api/v1/auth/login"
                           << QJsonObject{{"username", "ann"}, {"password", "  pa ss "}};
    QTest::newRow("second step") << 1 << "/api/v1/auth/mfa"
                                 << QJsonObject{{"mfa_token", "mt-1"}, {"code", "123456"}};
    QTest::newRow("customer") << 2 << "/api/v1/mail/customer/login"
                              << QJsonObject{{"email_or_phone", "ann@example.in"}, {"password", " pw"}};
    QTest::newRow("register") << 3 << "/api/v1/mail/customer/register"
                              << QJsonObject{{"name", "Ann"},
                                             {"email", "ann@example.in"},
                                             {"phone", "+919800000000"},
                                             {"password", "pw"}};
}

void TestSession::signIn()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);
    Rig rig;
    // The me answer is registered, but the request count below shows a successful sign-in does not
    // ask for it.
    rig.server.answerJson("POST", path, 200, signInAnswer("ann"));
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));
    Session &session = *rig.session;

    std::shared_ptr<Settled<LoginResult>> result;
    switch (kind) {
    case 0:
        result = settle(session.login("  ann \t", "  pa ss "));
        break;
    case 1:
        result = settle(session.verifyMfa("mt-1", " 123456 "));
        break;
    case 2:
        result = settle(session.loginCustomer(" ann@example.in ", " pw"));
        break;
    default:
        result = settle(session.registerCustomer(
            {{"name", "Ann"}, {"email", "ann@example.in"}, {"phone", "+919800000000"}, {"password", "pw"}}));
    }
    QTRY_VERIFY(result->done);
    QVERIFY(result->value->ok);
    QVERIFY(!result->value->error);
    QVERIFY(!result->value->mfaToken);

    QCOMPARE(session.username(), QStringLiteral("ann"));
    QVERIFY(session.signedIn());
    QCOMPARE(rig.changed->size(), 1);
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(rig.server.last().method, QByteArray("POST"));
    QCOMPARE(rig.server.last().path, path);
    QCOMPARE(rig.server.last().json(), body);
    // The sign-in request itself goes out without a Cookie header.
    QVERIFY(!rig.server.last().hasHeader("Cookie"));

    // With no cookie field in the reply the default cookie name is saved; the token lands in the
    // credential store and never in Prefs.
    QCOMPARE(rig.prefs.get(userKey), QStringLiteral("ann"));
    QCOMPARE(rig.prefs.get(cookieKey), QStringLiteral("kelo_session"));
    QCOMPARE(rig.credentials.stored.value(tokenKey), QStringLiteral("tok1"));
    QVERIFY(!rig.prefs.get(tokenKey));

    // A later request through the same Api carries the token under the default cookie name.
    auto next = settle(rig.api->get("/api/v1/mail/me"));
    QTRY_VERIFY(next->done);
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("kelo_session=tok1"));
}

void TestSession::mfa()
{
    Rig rig;
    // A reply asking for a second step signs nothing in; its mfa_token must be passed on to
    // verifyMfa.
    rig.server.answerJson("POST", "/api/v1/auth/login", 200, {{"mfa_required", true}, {"mfa_token", "mt-9"}});
    rig.server.answerJson("POST", "/api/v1/auth/mfa", 200, signInAnswer("ann", "tok9"));

    auto first = settle(rig.session->login("ann", "pw"));
    QTRY_VERIFY(first->done);
    // Not ok yet not an error: the mfaToken alone tells the caller to ask for a code.
    QVERIFY(!first->value->ok);
    QVERIFY(!first->value->error);
    QCOMPARE(first->value->mfaToken, QStringLiteral("mt-9"));
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 0);
    QVERIFY(!rig.api->token());
    QVERIFY(!rig.prefs.get(userKey));
    QVERIFY(rig.credentials.stored.isEmpty());

    // The code is trimmed but keeps its leading zeros, as the expected body shows.
    auto second = settle(rig.session->verifyMfa(*first->value->mfaToken, "  0042 "));
    QTRY_VERIFY(second->done);
    QVERIFY(second->value->ok);
    QCOMPARE(rig.server.last().json(), QJsonObject({{"mfa_token", "mt-9"}, {"code", "0042"}}));
    QCOMPARE(rig.session->username(), QStringLiteral("ann"));
    QCOMPARE(rig.api->token(), QStringLiteral("tok9"));
    QCOMPARE(rig.changed->size(), 1);
}

void TestSession::mfaWithoutToken()
{
    Rig rig;
    // A second step demanded without its token cannot continue and is reported with the
    // network-failure message.
    rig.server.answerJson("POST", "/api/v1/auth/login", 200, {{"mfa_required", true}});
    auto result = settle(rig.session->login("ann", "pw"));
    QTRY_VERIFY(result->done);
    QVERIFY(!result->value->ok);
    QCOMPARE(result->value->error, LoginResult::networkFailure().error);
    QVERIFY(!result->value->mfaToken);
}

void TestSession::failedSignIn_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    // The generic failure text taken from LoginResult, so the rows expecting it need not restate
    // it.
    const QString offline = *LoginResult::networkFailure().error;
    // A 401 detail is shown to the user as given.
    QTest::newRow("wrong password") << 401 << QByteArray(R"({"detail":"Wrong user name or password."})")
                                    << "Wrong user name or password.";
    // An empty refusal yields a generic message carrying the status code.
    QTest::newRow("refused without message") << 403 << QByteArray() << "Something went wrong (403).";
    // A 200 reply that lacks a text user name, or is not JSON, counts as the generic failure.
    QTest::newRow("no user") << 200 << QByteArray(R"({"token":"t"})") << offline;
    QTest::newRow("user name not text")
        << 200 << QByteArray(R"({"token":"t","user":{"username":5}})") << offline;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << offline;
    // Status 0 marks the row where the service cannot be reached at all.
    QTest::newRow("unreachable") << 0 << QByteArray() << offline;
}

void TestSession::failedSignIn()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    Rig rig;
    // Points a new Api at a refused port, so the answer registered next is never reached.
    if (status == 0)
        rig.restart(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    rig.server.answer("POST", "/api/v1/auth/login", status, answer);

    auto result = settle(rig.session->login("ann", "pw"));
    QTRY_VERIFY(result->done);
    QVERIFY(!result->value->ok);
    QCOMPARE(result->value->error, error);
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 0);
    QVERIFY(!rig.api->token());
    // A failed sign-in leaves nothing behind in either store.
    QVERIFY(!rig.prefs.get(userKey));
    QVERIFY(rig.credentials.stored.isEmpty());
}

void TestSession::cookieNameSurvivesRestart()
{
    Rig rig;
    // The reply names its own cookie; Api must switch to it and Prefs must keep it.
    rig.server.answerJson("POST", "/api/v1/mail/customer/login", 200,
                          signInAnswer("ann", QStringLiteral("ctok"), QStringLiteral("marto_sid")));
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));

    auto result = settle(rig.session->loginCustomer("ann@example.in", "pw"));
    QTRY_VERIFY(result->done);
    QVERIFY(result->value->ok);
    QCOMPARE(rig.api->cookieName(), QStringLiteral("marto_sid"));
    QCOMPARE(rig.prefs.get(cookieKey), QStringLiteral("marto_sid"));

    // After a restart the start-up check sends the saved cookie name with the token read back from
    // the credential store.
    rig.restart();
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->ready());
    QCOMPARE(rig.session->username(), QStringLiteral("ann"));
    QCOMPARE(rig.server.last().path, QStringLiteral("/api/v1/mail/me"));
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("marto_sid=ctok"));
}

void TestSession::signInWithoutToken()
{
    Rig rig;
    // A reply without a token still signs in, but there is then nothing to send as a cookie.
    rig.server.answerJson("POST", "/api/v1/auth/login", 200, signInAnswer("ann", std::nullopt));
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));

    auto result = settle(rig.session->login("ann", "pw"));
    QTRY_VERIFY(result->done);
    QVERIFY(result->value->ok);
    QVERIFY(rig.session->signedIn());
    QVERIFY(!rig.api->token());
    QCOMPARE(rig.api->cookieName(), QStringLiteral("kelo_session"));

    auto next = settle(rig.api->get("/api/v1/mail/me"));
    QTRY_VERIFY(next->done);
    QVERIFY(!rig.server.last().hasHeader("Cookie"));
}

void TestSession::logoutSuite()
{
    Rig rig;
    // Starts as a run that finds a saved suite sign-in and confirms it.
    rig.saved("ann", QStringLiteral("tok1"));
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));
    rig.server.answerJson("POST", "/api/v1/auth/logout", 200, {});
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    // Clearing the spy and the recorded requests leaves only what logout itself causes.
    rig.changed->clear();
    rig.server.clearRequests();

    auto out = settle(rig.session->logout());
    QTRY_VERIFY(out->done);
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(rig.server.last().method, QByteArray("POST"));
    QCOMPARE(rig.server.last().path, QStringLiteral("/api/v1/auth/logout"));
    // Logout posts an empty JSON object and still carries the session cookie.
    QCOMPARE(rig.server.last().body, QByteArray("{}"));
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("kelo_session=tok1"));

    // Afterwards both stores are emptied and changed fires once.
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 1);
    QVERIFY(!rig.api->token());
    QVERIFY(!rig.prefs.get(userKey));
    QVERIFY(!rig.prefs.get(cookieKey));
    QVERIFY(rig.credentials.stored.isEmpty());
}

void TestSession::logoutFailureStillSignsOut()
{
    // Every request fails to connect; start-up still signs in because an unreachable check keeps
    // the saved sign-in.
    Rig rig(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    rig.saved("ann", QStringLiteral("tok1"));
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->signedIn());

    auto out = settle(rig.session->logout());
    QTRY_VERIFY(out->done);
    // A logout the service never heard still completes without error and signs out locally,
    // dropping the token.
    QVERIFY(!out->error);
    QVERIFY(!rig.session->signedIn());
    QVERIFY(rig.credentials.stored.isEmpty());
}

void TestSession::logoutCustomerMakesNoRequest()
{
    Rig rig;
    rig.server.answerJson("POST", "/api/v1/mail/customer/login", 200,
                          signInAnswer("ann", QStringLiteral("ctok"), QStringLiteral("marto_sid")));
    auto in = settle(rig.session->loginCustomer("ann@example.in", "pw"));
    QTRY_VERIFY(in->done);
    rig.server.clearRequests();
    rig.changed->clear();

    // A customer sign-out sends no request, drops the saved cookie name and returns Api to the
    // default cookie name.
    auto out = settle(rig.session->logout());
    QTRY_VERIFY(out->done);
    QVERIFY(rig.server.requests().isEmpty());
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.api->cookieName(), QStringLiteral("kelo_session"));
    QCOMPARE(rig.changed->size(), 1);
    QVERIFY(!rig.prefs.get(cookieKey));
}

void TestSession::expired()
{
    Rig rig;
    // Expiry while signed out changes nothing and emits nothing.
    auto whileOut = settle(rig.session->expired());
    QTRY_VERIFY(whileOut->done);
    QCOMPARE(rig.changed->size(), 0);

    rig.server.answerJson("POST", "/api/v1/auth/login", 200, signInAnswer("ann"));
    auto in = settle(rig.session->login("ann", "pw"));
    QTRY_VERIFY(in->done);
    rig.changed->clear();
    rig.server.clearRequests();

    // Two expiries started together sign out once: one changed emission, no request, and both
    // stores cleared.
    auto first = settle(rig.session->expired());
    auto second = settle(rig.session->expired());
    QTRY_VERIFY(first->done && second->done);
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 1);
    QVERIFY(rig.server.requests().isEmpty());
    QVERIFY(rig.credentials.stored.isEmpty());
    QVERIFY(!rig.prefs.get(userKey));
}

void TestSession::initWithoutSavedUser()
{
    Rig rig;
    // Not ready until init() has finished.
    QVERIFY(!rig.session->ready());
    // With no saved user there is nothing to check: no request, and ready plus signed out are
    // announced by a single changed emission.
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->ready());
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 1);
    QVERIFY(rig.server.requests().isEmpty());
}

void TestSession::initChecksSavedUser()
{
    Rig rig;
    rig.saved("ann", QStringLiteral("tok1"));
    // The name from the check, ann.k, replaces the saved ann.
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann.k"));
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->ready());
    QCOMPARE(rig.session->username(), QStringLiteral("ann.k"));
    QCOMPARE(rig.changed->size(), 1);
    QCOMPARE(rig.server.requests().size(), 1);
    QCOMPARE(rig.server.last().method, QByteArray("GET"));
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("kelo_session=tok1"));
}

// Anything but a 401 keeps the saved sign-in: the user works from cached data.
void TestSession::initCheckFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("500") << 500 << QByteArray(R"({"detail":"Down for maintenance"})");
    QTest::newRow("403") << 403 << QByteArray();
    QTest::newRow("me missing") << 200 << QByteArray(R"({"counts":{}})");
    QTest::newRow("me not an object") << 200 << QByteArray(R"({"me":"ann"})");
    // Status 0 again means unreachable, and that row restarts Rig against a refused port.
    QTest::newRow("unreachable") << 0 << QByteArray();
}

void TestSession::initCheckFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    Rig rig;
    if (status == 0)
        rig.restart(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    // saved() after restart() loses nothing, since restart() touches neither store.
    rig.saved("ann", QStringLiteral("tok1"));
    rig.server.answer("GET", "/api/v1/mail/me", status, answer);

    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    // Whatever the failure, the saved name and token stay in use and stay in both stores.
    QVERIFY(rig.session->ready());
    QCOMPARE(rig.session->username(), QStringLiteral("ann"));
    QCOMPARE(rig.api->token(), QStringLiteral("tok1"));
    QCOMPARE(rig.changed->size(), 1);
    QCOMPARE(rig.prefs.get(userKey), QStringLiteral("ann"));
    QCOMPARE(rig.credentials.stored.value(tokenKey), QStringLiteral("tok1"));
}

void TestSession::initRejectedClears()
{
    Rig rig;
    // Saved with its own cookie name so the test can see it reset.
    rig.saved("ann", QStringLiteral("tok1"), QStringLiteral("marto_sid"));
    // Only a 401 from the check ends the saved sign-in.
    rig.server.answer("GET", "/api/v1/mail/me", 401, R"({"detail":"Session expired."})");

    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->ready());
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 1);
    QVERIFY(!rig.api->token());
    // Rejection also returns Api to the default cookie name and removes the saved one.
    QCOMPARE(rig.api->cookieName(), QStringLiteral("kelo_session"));
    QVERIFY(!rig.prefs.get(userKey));
    QVERIFY(!rig.prefs.get(cookieKey));
    QVERIFY(rig.credentials.stored.isEmpty());
}

void TestSession::legacyTokenMoves()
{
    Rig rig;
    // The token is planted in Prefs, where Session must not leave it.
    rig.prefs.set(userKey, "ann");
    rig.prefs.set(tokenKey, "legacy-tok");
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));

    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    // The check uses the planted token, which then moves into the credential store and out of
    // Prefs.
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("kelo_session=legacy-tok"));
    QCOMPARE(rig.credentials.stored.value(tokenKey), QStringLiteral("legacy-tok"));
    QVERIFY(!rig.prefs.get(tokenKey));
    QCOMPARE(rig.session->username(), QStringLiteral("ann"));
}

// The token then lives for this run only; it is taken out of the clear anyway.
void TestSession::legacyTokenWithoutCredentialStore()
{
    Rig rig;
    rig.credentials.available = false;
    rig.prefs.set(userKey, "ann");
    rig.prefs.set(tokenKey, "legacy-tok");
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));

    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    // The token is still used for this run, and removed from Prefs even though the credential
    // store cannot take it.
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("kelo_session=legacy-tok"));
    QVERIFY(!rig.prefs.get(tokenKey));
    QVERIFY(rig.credentials.stored.isEmpty());
}

void TestSession::credentialStoreUnavailable()
{
    Rig rig;
    rig.credentials.available = false;
    // A distinctive token value, so the raw file search below cannot match by accident.
    rig.server.answerJson("POST", "/api/v1/auth/login", 200,
                          signInAnswer("ann", QStringLiteral("plain-tok-77")));
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));

    auto in = settle(rig.session->login("ann", "pw"));
    QTRY_VERIFY(in->done);
    QVERIFY(in->value->ok);
    QVERIFY(rig.session->signedIn());
    auto next = settle(rig.api->get("/api/v1/mail/me"));
    QTRY_VERIFY(next->done);
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("kelo_session=plain-tok-77"));

    QVERIFY(!rig.prefs.get(tokenKey));
    // Searches the raw bytes of every store file, journal included, for the token.
    QVERIFY(!storeFiles(rig.dir.path()).contains("plain-tok-77"));

    // Next run, the store still unreachable: nothing is asked without the token,
    // and the saved user name waits for a run that can read it.
    rig.restart();
    rig.server.clearRequests();
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.server.requests().isEmpty());
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.prefs.get(userKey), QStringLiteral("ann"));
}

// "Cannot ask the store now" is not "no token saved": the saved sign-in stays
// whole, this run starts signed out, and the next run that reaches the store
// restores it.
void TestSession::unreachableCredentialStoreKeepsTheSavedSignIn()
{
    Rig rig;
    rig.saved("ann", QStringLiteral("tok1"), QStringLiteral("marto_sid"));
    // The 401 is registered only to show it is never asked for: with the store unavailable no
    // check goes out, so nothing can be rejected.
    rig.server.answer("GET", "/api/v1/mail/me", 401, R"({"detail":"Not signed in."})");
    rig.credentials.available = false;

    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->ready());
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.changed->size(), 1);
    QVERIFY(rig.server.requests().isEmpty());
    QCOMPARE(rig.prefs.get(userKey), QStringLiteral("ann"));
    QCOMPARE(rig.prefs.get(cookieKey), QStringLiteral("marto_sid"));
    QCOMPARE(rig.credentials.stored.value(tokenKey), QStringLiteral("tok1"));

    // Restoring the store and restarting brings back the sign-in with its saved cookie name.
    rig.credentials.available = true;
    rig.server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer("ann"));
    rig.restart();
    auto again = settle(rig.session->init());
    QTRY_VERIFY(again->done);
    QCOMPARE(rig.session->username(), QStringLiteral("ann"));
    QCOMPARE(rig.server.last().header("Cookie"), QByteArray("marto_sid=tok1"));
}

// A store that answers "nothing under that key" does mean no token: the check
// goes out without one, and the service's 401 ends the saved sign-in.
void TestSession::missingTokenIsAskedWithoutCookie()
{
    Rig rig;
    // A saved user with no token at all.
    rig.saved("ann", std::nullopt);
    rig.server.answer("GET", "/api/v1/mail/me", 401, R"({"detail":"Not signed in."})");
    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QCOMPARE(rig.server.requests().size(), 1);
    QVERIFY(!rig.server.last().hasHeader("Cookie"));
    QVERIFY(!rig.session->signedIn());
    QVERIFY(!rig.prefs.get(userKey));
}

// With no accepted service address, a saved sign-in is neither checked nor
// dropped, and no sign-in leaves the computer.
void TestSession::refusedServiceAddressSendsNothing()
{
    Rig rig;
    rig.saved("ann", QStringLiteral("tok1"));
    // Restarted against an address Api does not accept, as hasOrigin() confirms; the sign-in saved
    // before the restart stays in both stores.
    rig.restart(QStringLiteral("http://mail.example.com"));
    QVERIFY(!rig.api->hasOrigin());

    auto init = settle(rig.session->init());
    QTRY_VERIFY(init->done);
    QVERIFY(rig.session->ready());
    QVERIFY(!rig.session->signedIn());
    QCOMPARE(rig.prefs.get(userKey), QStringLiteral("ann"));
    QCOMPARE(rig.credentials.stored.value(tokenKey), QStringLiteral("tok1"));

    // Sign-in fails rather than sending the password anywhere.
    auto in = settle(rig.session->login("ann", "secret"));
    QTRY_VERIFY(in->done);
    QVERIFY(!in->value->ok);
    // Even an absolute URL to the live loopback server is refused with a TransportError before any
    // QNetworkReply is created, and the server records nothing.
    auto absolute = settle(rig.api->get(rig.server.baseUrl() + "/api/v1/mail/me"));
    QTRY_VERIFY(absolute->done);
    QVERIFY(absolute->raised<TransportError>().has_value());
    QVERIFY(rig.api->client()->findChildren<QNetworkReply *>().isEmpty());
    QVERIFY(rig.server.requests().isEmpty());
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
