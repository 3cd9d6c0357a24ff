/*
 * Runs Credentials and Session against a real credential store over D-Bus, in one of two settings
 * picked by the environment: a private Secret Service or an unreachable session bus. settle wraps
 * each asynchronous call, and QTRY_VERIFY on done spins the event loop until it finishes before
 * the value is read. Session uses Api for sign-in, Prefs for the user name and Credentials for the
 * token. The tests check where the token ends up: in the store, and never in the files under the
 * Prefs directory.
 */
#include "api/api.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "settle.h"
#include "store/session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real credential store: run through scripts/with-keyring.sh for a private
// Secret Service, or with DBUS_SESSION_BUS_ADDRESS pointing nowhere for the
// unreachable case. Each function refuses to run in the other setting, so the
// user's own keyring is never written.
namespace {

const QString service = QStringLiteral("ZOLMAR Mail test");
const QString tokenKey = QStringLiteral("mail_session_token");

bool privateKeyring()
{
    // Set only by the keyring script's environment; the tests that write to the store skip without
    // it.
    return qEnvironmentVariableIsSet("ZOLMAR_KEYRING_BUS");
}

bool busUnreachable()
{
    // True only when the bus address points at a socket path under a directory that does not
    // exist.
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").startsWith(u"unix:path=/nonexistent");
}

template <typename T> T result(const std::shared_ptr<Settled<T>> &settled)
{
    // Dereferences the settled value, so call it only after done is true and a value was produced.
    return *settled->value;
}

// A read as the value found, or nothing, for the comparisons below.
std::optional<QString> result(const std::shared_ptr<Settled<Credentials::Entry>> &settled)
{
    return settled->value->found() ? std::optional(settled->value->value) : std::nullopt;
}

Credentials::Entry::Status status(const std::shared_ptr<Settled<Credentials::Entry>> &settled)
{
    return settled->value->status;
}

// What the Secret Service itself holds for the token, asked without QtKeychain.
QString secretServiceValue()
{
    QProcess lookup;
    // Looks the entry up by the server and user attributes, reading straight from the store;
    // output is empty when nothing matches.
    lookup.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), service,
                                                 QStringLiteral("user"), tokenKey});
    lookup.waitForFinished();
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// Joins the bytes of every plain file in dir, such as the Prefs database, so one contains check
// finds a token written to any of them.
QByteArray storeFiles(const QString &dir)
{
    QByteArray all;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

QJsonObject signInAnswer(const QString &token)
{
    return {{"token", token}, {"user", QJsonObject{{"username", "ann"}}}};
}

QJsonObject meAnswer()
{
    return {{"me", QJsonObject{{"username", "ann"}}}};
}

} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void sessionRestoresToken();
    void legacyTokenMoves();
    void unreachable();
    void unreachableSession();
};

void TestKeychain::roundTrip()
{
    if (!privateKeyring())
        QSKIP("needs the private keyring of scripts/with-keyring.sh");
    Credentials credentials(service);

    // A key never written reads as Missing, which is distinct from the Unavailable status of an
    // unreachable store.
    auto missing = settle(credentials.read(QStringLiteral("never-written")));
    QTRY_VERIFY(missing->done);
    QCOMPARE(result(missing), std::nullopt);
    QCOMPARE(status(missing), Credentials::Entry::Status::Missing);

    // The non-ASCII value checks that text survives the round trip and matches what secret-tool
    // prints as UTF-8.
    auto write = settle(credentials.write(tokenKey, QStringLiteral("tök-1")));
    QTRY_VERIFY(write->done);
    QVERIFY(result(write));
    auto read = settle(credentials.read(tokenKey));
    QTRY_VERIFY(read->done);
    QCOMPARE(result(read), QStringLiteral("tök-1"));
    QCOMPARE(secretServiceValue(), QStringLiteral("tök-1"));

    auto overwrite = settle(credentials.write(tokenKey, QStringLiteral("tok-2")));
    QTRY_VERIFY(overwrite->done);
    // A fresh Credentials reads the overwrite, so the value lives in the store and not in the
    // instance that wrote it.
    auto reread = settle(Credentials(service).read(tokenKey));
    QTRY_VERIFY(reread->done);
    QCOMPARE(result(reread), QStringLiteral("tok-2"));

    // Entries are scoped by service name, so another name cannot see this token.
    auto other = settle(Credentials(QStringLiteral("Another app")).read(tokenKey));
    QTRY_VERIFY(other->done);
    QCOMPARE(result(other), std::nullopt);

    auto remove = settle(credentials.remove(tokenKey));
    QTRY_VERIFY(remove->done);
    QVERIFY(result(remove));
    auto gone = settle(credentials.read(tokenKey));
    QTRY_VERIFY(gone->done);
    QCOMPARE(result(gone), std::nullopt);
    QCOMPARE(status(gone), Credentials::Entry::Status::Missing);
    QCOMPARE(secretServiceValue(), QString());
    // Removing an entry that is already gone still reports success.
    auto removeAgain = settle(credentials.remove(tokenKey));
    QTRY_VERIFY(removeAgain->done);
    QVERIFY(result(removeAgain));
}

void TestKeychain::sessionRestoresToken()
{
    if (!privateKeyring())
        QSKIP("needs the private keyring of scripts/with-keyring.sh");
    QTemporaryDir dir;
    RecordingServer server;
    server.answerJson("POST", "/api/v1/auth/login", 200, signInAnswer("kc-token-1"));
    server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer());
    Prefs prefs(dir.filePath("prefs.sqlite"));
    {
        Credentials credentials(service);
        Api api(server.baseUrl());
        Session session(&api, &prefs, &credentials);
        auto in = settle(session.login("ann", "pw"));
        QTRY_VERIFY(in->done);
        QVERIFY(in->value->ok);
    }
    QVERIFY(!storeFiles(dir.path()).contains("kc-token-1"));

    Credentials credentials(service);
    Api api(server.baseUrl());
    Session session(&api, &prefs, &credentials);
    // init alone restores the sign-in. The token read from the store goes out as the kelo_session
    // cookie on the me request, which supplies the user name.
    auto init = settle(session.init());
    QTRY_VERIFY(init->done);
    QCOMPARE(session.username(), QStringLiteral("ann"));
    QCOMPARE(server.last().path, QStringLiteral("/api/v1/mail/me"));
    QCOMPARE(server.last().header("Cookie"), QByteArray("kelo_session=kc-token-1"));

    // Logging out must also delete the stored token.
    auto out = settle(session.logout());
    QTRY_VERIFY(out->done);
    auto gone = settle(credentials.read(tokenKey));
    QTRY_VERIFY(gone->done);
    QCOMPARE(result(gone), std::nullopt);
}

void TestKeychain::legacyTokenMoves()
{
    if (!privateKeyring())
        QSKIP("needs the private keyring of scripts/with-keyring.sh");
    QTemporaryDir dir;
    RecordingServer server;
    server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer());
    Prefs prefs(dir.filePath("prefs.sqlite"));
    // Puts the user and token in Prefs. On init the Session uses that token, removes it from Prefs
    // and writes it to the store.
    prefs.set("mail_session_user", "ann");
    prefs.set(tokenKey, "legacy-kc");

    Credentials credentials(service);
    Api api(server.baseUrl());
    Session session(&api, &prefs, &credentials);
    auto init = settle(session.init());
    QTRY_VERIFY(init->done);
    QCOMPARE(server.last().header("Cookie"), QByteArray("kelo_session=legacy-kc"));
    QVERIFY(!prefs.get(tokenKey));
    auto moved = settle(credentials.read(tokenKey));
    QTRY_VERIFY(moved->done);
    QCOMPARE(result(moved), QStringLiteral("legacy-kc"));

    // Removes the moved token so later runs start with an empty store.
    auto cleanup = settle(credentials.remove(tokenKey));
    QTRY_VERIFY(cleanup->done);
}

// No store to reach: every call fails softly and promptly.
void TestKeychain::unreachable()
{
    if (!busUnreachable())
        QSKIP("needs DBUS_SESSION_BUS_ADDRESS pointing nowhere");
    Credentials credentials(service);
    auto write = settle(credentials.write(tokenKey, QStringLiteral("tok")));
    QTRY_VERIFY(write->done);
    // A failed write completes with false and no error set, so callers get a plain result rather
    // than a failure to handle.
    QVERIFY(!write->error);
    QCOMPARE(result(write), false);
    auto read = settle(credentials.read(tokenKey));
    QTRY_VERIFY(read->done);
    QCOMPARE(result(read), std::nullopt);
    // Unreachable is not "nothing saved": a caller must not take it for a missing token.
    QCOMPARE(status(read), Credentials::Entry::Status::Unavailable);
    auto remove = settle(credentials.remove(tokenKey));
    QTRY_VERIFY(remove->done);
    QCOMPARE(result(remove), false);
}

// The sign-in holds for this run; the token is written nowhere. The next run,
// with the store still unreachable, starts signed out and keeps what was saved.
void TestKeychain::unreachableSession()
{
    if (!busUnreachable())
        QSKIP("needs DBUS_SESSION_BUS_ADDRESS pointing nowhere");
    QTemporaryDir dir;
    RecordingServer server;
    server.answerJson("POST", "/api/v1/auth/login", 200, signInAnswer("memory-only-5"));
    server.answerJson("GET", "/api/v1/mail/me", 200, meAnswer());
    Prefs prefs(dir.filePath("prefs.sqlite"));
    Credentials credentials(service);
    {
        Api api(server.baseUrl());
        Session session(&api, &prefs, &credentials);
        auto in = settle(session.login("ann", "pw"));
        QTRY_VERIFY(in->done);
        QVERIFY(in->value->ok);
        // The Api keeps using the token after login even though no store accepted it.
        auto me = settle(api.get("/api/v1/mail/me"));
        QTRY_VERIFY(me->done);
        QCOMPARE(server.last().header("Cookie"), QByteArray("kelo_session=memory-only-5"));
    }
    QVERIFY(!prefs.get(tokenKey));
    QVERIFY(!storeFiles(dir.path()).contains("memory-only-5"));

    // Clears the recorded requests so the emptiness check below counts only what the second
    // session sent.
    server.clearRequests();
    Api api(server.baseUrl());
    Session session(&api, &prefs, &credentials);
    auto init = settle(session.init());
    QTRY_VERIFY(init->done);
    // With no token to read, init completes without sending any request.
    QVERIFY(session.ready());
    QVERIFY(!session.signedIn());
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(prefs.get(QStringLiteral("mail_session_user")), QStringLiteral("ann"));
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
