// Sign-in over HTTP: suite accounts with and without a second step, customer accounts with their
// own cookie, sessions, sign-out and the limits on failed attempts.
#include "local_service.h"
#include "service_client.h"

#include <QTcpSocket>

#include <memory>
#include <vector>

// One service runs for the whole test run. Sessions, failure counts and registered accounts
// therefore carry over between test functions, and Qt Test runs these functions in the order they
// are declared.
class ServerAuth : public QObject
{
    Q_OBJECT
    LocalService _service;
    // Created only after the service has started, because the base URL comes from it.
    std::unique_ptr<ServiceClient> _client;

    Answer login(const QString &user, const QString &password)
    {
        return _client->post("/api/v1/auth/login", {{"username", user}, {"password", password}});
    }
    // Does the first step for the two-step demo account and keeps only the challenge token. Each
    // call starts a new challenge.
    QString mfaToken()
    {
        return login(LocalService::Demo::twoStepUser, LocalService::Demo::twoStepPassword)
            .json()
            .value("mfa_token")
            .toString();
    }

    using Connections = std::vector<std::unique_ptr<QTcpSocket>>;

    // Sends every body at once, each on its own connection, before any answer is read.
    Connections sendAll(const QString &path, const QList<QJsonObject> &bodies)
    {
        Connections sent;
        for (const QJsonObject &body : bodies) {
            const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
            // Each body gets its own raw socket, and no socket is read until all have been
            // written, so the service has every request in hand together.
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost("127.0.0.1", _service.port());
            // If any connection fails, the sockets opened so far are dropped and an empty list is
            // returned. The caller then gets no statuses, and its comparisons fail.
            if (!socket->waitForConnected(5000))
                return {};
            // "Connection: close" makes the service close the socket after answering, and statuses
            // relies on that close to know the answer is complete.
            socket->write("POST " + path.toLatin1() +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(json.size()) + "\r\n\r\n" + json);
            socket->waitForBytesWritten(5000);
            sent.push_back(std::move(socket));
        }
        return sent;
    }
    // Reads each socket in order until the peer closes or 30 s pass without data. It then takes
    // bytes 9 to 11, the three digits after "HTTP/1.1 ". For example, "HTTP/1.1 429 Too Many
    // Requests" gives 429, and an empty answer gives 0.
    static QList<int> statuses(Connections &sent)
    {
        QList<int> result;
        for (auto &socket : sent) {
            QByteArray answer;
            while (socket->state() == QAbstractSocket::ConnectedState && socket->waitForReadyRead(30000))
                answer += socket->readAll();
            // Collects bytes that arrived together with the close.
            answer += socket->readAll();
            result.append(answer.mid(9, 3).toInt());
        }
        return result;
    }
    QList<int> atOnce(const QString &path, const QList<QJsonObject> &bodies)
    {
        Connections sent = sendAll(path, bodies);
        return statuses(sent);
    }
    static QList<QJsonObject> logins(const QString &user, const QString &password, int count)
    {
        // The same credentials, repeated count times.
        return QList<QJsonObject>(count, QJsonObject{{"username", user}, {"password", password}});
    }

private slots:
    void initTestCase()
    {
        // If start fails, Qt Test skips every later test function.
        QVERIFY(_service.start());
        _client = std::make_unique<ServiceClient>(_service.baseUrl());
    }

    // User names are trimmed and matched without regard to case, but passwords must match exactly.
    // A customer account's e-mail is refused here because customers sign in at their own endpoint.
    // An empty password is a malformed request (400), not a wrong one (401).
    void suiteLogin_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("right password") << "asha"
                                        << "asha-demo-1" << 200;
        QTest::newRow("user name with surrounding spaces") << " asha "
                                                           << "asha-demo-1" << 200;
        QTest::newRow("user name ignores case") << "ASHA"
                                                << "asha-demo-1" << 200;
        QTest::newRow("wrong password") << "asha"
                                        << "asha-demo-2" << 401;
        QTest::newRow("password with a trailing space") << "asha"
                                                        << "asha-demo-1 " << 401;
        QTest::newRow("unknown user") << "nobody"
                                      << "asha-demo-1" << 401;
        QTest::newRow("customer e-mail is not a suite user") << "neha@marto.test"
                                                             << "neha-demo-1" << 401;
        QTest::newRow("empty password") << "asha"
                                        << "" << 400;
    }
    void suiteLogin()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, status);
        const Answer a = login(user, password);
        QCOMPARE(a.status, status);
        if (status == 200) {
            QCOMPARE(a.json().value("token").toString().size(), 43); // 256 bits, base64url
            QCOMPARE(a.json().value("user").toObject().value("username").toString(), "asha");
            // A suite sign-in names no cookie in its answer; a customer sign-in does, as
            // customerAccounts checks.
            QVERIFY(!a.json().contains("cookie"));
        } else if (status == 401) {
            // A refused sign-in explains itself under "detail", a malformed request under "error".
            QVERIFY(!a.json().value("detail").toString().isEmpty());
        } else {
            QVERIFY(!a.json().value("error").toString().isEmpty());
        }
    }

    // VALID and SWAPPED are placeholders. sessionCookie replaces them with a fresh session cookie,
    // and with that same cookie renamed to the customer cookie name.
    void sessionCookie_data()
    {
        QTest::addColumn<QByteArray>("cookie");
        QTest::addColumn<int>("status");
        QTest::newRow("no cookie") << QByteArray() << 401;
        QTest::newRow("unknown token")
            << QByteArray("kelo_session=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") << 401;
        QTest::newRow("valid token") << QByteArray("VALID") << 200;
        // The session cookie must be found among other cookies separated by "; ".
        QTest::newRow("valid token among other cookies") << QByteArray("a=b; VALID; c=d") << 200;
        QTest::newRow("suite token under the customer cookie name") << QByteArray("SWAPPED") << 401;
    }
    void sessionCookie()
    {
        QFETCH(QByteArray, cookie);
        QFETCH(int, status);
        // Each row signs in again, so every row gets its own session.
        const QByteArray valid = _client->signIn("asha", "asha-demo-1");
        cookie.replace("VALID", valid);
        // The copy comes first because QByteArray::replace changes the array it is called on, and
        // valid must stay unchanged.
        cookie.replace("SWAPPED", QByteArray(valid).replace("kelo_session", "marto_session"));
        const Answer a = _client->get("/api/v1/mail/me", cookie);
        QCOMPARE(a.status, status);
        if (status == 401)
            QVERIFY(!a.json().value("detail").toString().isEmpty());
        else
            QCOMPARE(a.json().value("me").toObject().value("username").toString(), "asha");
    }

    // The same cookie works, is signed out, and is then refused, so sign-out ends the session on
    // the server and not just on the client.
    void logoutEndsTheSession()
    {
        const QByteArray cookie = _client->signIn("asha", "asha-demo-1");
        QCOMPARE(_client->get("/api/v1/mail/me", cookie).status, 200);
        QCOMPARE(_client->post("/api/v1/auth/logout", {}, cookie).status, 200);
        QCOMPARE(_client->get("/api/v1/mail/me", cookie).status, 401);
    }

    void secondStepByTotp()
    {
        const Answer first = login(LocalService::Demo::twoStepUser, LocalService::Demo::twoStepPassword);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json().value("mfa_required").toBool(), true);
        // The first step returns only a challenge and no session token.
        QVERIFY(!first.json().contains("token"));
        const QString token = first.json().value("mfa_token").toString();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QByteArray secret = LocalService::Demo::totpSecret;

        QCOMPARE(_client->post("/api/v1/auth/mfa", {{"mfa_token", token}, {"code", "000000"}}).status, 401);
        const Answer ok =
            _client->post("/api/v1/auth/mfa", {{"mfa_token", token}, {"code", totpCode(secret, now)}});
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.json().value("user").toObject().value("username").toString(), "meera");
        QCOMPARE(
            _client->get("/api/v1/mail/me", "kelo_session=" + ok.json().value("token").toString().toLatin1())
                .status,
            200);
        // The challenge is used up, and the same code cannot be replayed on a new one.
        QCOMPARE(
            _client->post("/api/v1/auth/mfa", {{"mfa_token", token}, {"code", totpCode(secret, now)}}).status,
            401);
        QCOMPARE(
            _client->post("/api/v1/auth/mfa", {{"mfa_token", mfaToken()}, {"code", totpCode(secret, now)}})
                .status,
            401);
        // now + 30 gives the code for the next, still unused step, and it is accepted. The check
        // relies on the service allowing one step of clock drift.
        QCOMPARE(
            _client
                ->post("/api/v1/auth/mfa", {{"mfa_token", mfaToken()}, {"code", totpCode(secret, now + 30)}})
                .status,
            200);
    }

    // A backup code with surrounding spaces is accepted. The same digits sent again without the
    // dash are refused, while a different backup code still works.
    void secondStepByBackupCode()
    {
        QCOMPARE(
            _client->post("/api/v1/auth/mfa", {{"mfa_token", mfaToken()}, {"code", " 2468-1357 "}}).status,
            200);
        QCOMPARE(_client->post("/api/v1/auth/mfa", {{"mfa_token", mfaToken()}, {"code", "24681357"}}).status,
                 401);
        QCOMPARE(_client->post("/api/v1/auth/mfa", {{"mfa_token", mfaToken()}, {"code", "9753-8642"}}).status,
                 200);
    }

    // Customers sign in by e-mail or phone number. The returned token works only under the
    // customer cookie name, and the same token under the suite name is refused.
    void customerAccounts()
    {
        for (const QString &who : {QStringLiteral("neha@marto.test"), QStringLiteral("+91 98000 00001")}) {
            const Answer a = _client->post("/api/v1/mail/customer/login",
                                           {{"email_or_phone", who}, {"password", "neha-demo-1"}});
            QCOMPARE(a.status, 200);
            QCOMPARE(a.json().value("cookie").toString(), "marto_session");
            const QByteArray token = a.json().value("token").toString().toLatin1();
            QCOMPARE(_client->get("/api/v1/mail/me", "marto_session=" + token).status, 200);
            QCOMPARE(_client->get("/api/v1/mail/me", "kelo_session=" + token).status, 401);
        }
        QCOMPARE(_client
                     ->post("/api/v1/mail/customer/login",
                            {{"email_or_phone", "neha@marto.test"}, {"password", "x"}})
                     .status,
                 401);
    }

    // A new account needs an e-mail or a phone number, a password longer than "short" (5
    // characters; "long-enough" has 11), an e-mail containing "@", and a name that is text. An
    // e-mail already in use gives 409.
    void customerRegister_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("e-mail only") << QJsonObject{{"name", "Om"},
                                                    {"email", "om@marto.test"},
                                                    {"phone", ""},
                                                    {"password", "long-enough"}}
                                     << 200;
        QTest::newRow("phone only") << QJsonObject{{"name", "Uma"},
                                                   {"email", ""},
                                                   {"phone", "+91 90000 11111"},
                                                   {"password", "long-enough"}}
                                    << 200;
        QTest::newRow("taken e-mail") << QJsonObject{{"name", "N"},
                                                     {"email", "neha@marto.test"},
                                                     {"phone", ""},
                                                     {"password", "long-enough"}}
                                      << 409;
        QTest::newRow("no contact")
            << QJsonObject{{"name", "N"}, {"email", ""}, {"phone", ""}, {"password", "long-enough"}} << 400;
        // These rows omit "phone". registrationsAreLimited shows that a missing phone is accepted,
        // so each refusal here comes from the field the row names.
        QTest::newRow("short password")
            << QJsonObject{{"name", "N"}, {"email", "x@y.test"}, {"password", "short"}} << 400;
        QTest::newRow("bad e-mail") << QJsonObject{{"name", "N"},
                                                   {"email", "no-at-sign"},
                                                   {"password", "long-enough"}}
                                    << 400;
        QTest::newRow("name not text")
            << QJsonObject{{"name", 5}, {"email", "z@y.test"}, {"password", "long-enough"}} << 400;
    }
    void customerRegister()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        const Answer a = _client->post("/api/v1/mail/customer/register", body);
        QCOMPARE(a.status, status);
        if (status == 200) {
            // The register answer carries a token that works at once as the customer cookie. The
            // new profile's user name matches the answer, and it starts without an address.
            const QByteArray cookie = "marto_session=" + a.json().value("token").toString().toLatin1();
            const QJsonObject me = _client->get("/api/v1/mail/me", cookie).json().value("me").toObject();
            QCOMPARE(me.value("username").toString(),
                     a.json().value("user").toObject().value("username").toString());
            QCOMPARE(me.value("address_set").toBool(), false);
        }
    }

    void expiredChallengeAndSession()
    {
        const QString challenge = mfaToken();
        const QByteArray cookie = _client->signIn("asha", "asha-demo-1");
        // Moves the service clock 31 days forward. The challenge and the session were both created
        // before the jump.
        QVERIFY(_service.advanceClock(31LL * 24 * 3600));
        QCOMPARE(_client->post("/api/v1/auth/mfa", {{"mfa_token", challenge}, {"code", "1122-3344"}}).status,
                 401);
        const Answer a = _client->get("/api/v1/mail/me", cookie);
        QCOMPARE(a.status, 401);
        // The "detail" names expiry, which sets this apart from the unknown-token refusal in
        // sessionCookie.
        QVERIFY(a.json().value("detail").toString().contains("expired"));
    }

    // Last: these leave accounts locked out.
    void failuresPerAccountAreLimited()
    {
        // After ten wrong passwords for one account, even the right password gets 429 for that
        // account. Another account still signs in.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(login("sita", "wrong").status, 401);
        QCOMPARE(login("sita", "demo-pass-1").status, 429);
        QCOMPARE(login("vikram", "demo-pass-1").status, 200);
    }
    // Every program on this computer shares one address, so there failures count against the
    // account tried and never lock out the others.
    void failuresFromThisComputerLockOnlyTheirAccounts()
    {
        // Four batches of 13 unknown names, each batch sent together from this computer, make 52
        // failures. Every one gets 401 and none gets 429, and afterwards a known account still
        // signs in.
        for (int batch = 0; batch < 4; ++batch) {
            QList<QJsonObject> guesses;
            for (int i = 0; i < 13; ++i)
                guesses.append(
                    {{"username", QStringLiteral("ghost%1-%2").arg(batch).arg(i)}, {"password", "wrong"}});
            QCOMPARE(atOnce("/api/v1/auth/login", guesses), QList<int>(13, 401));
        }
        QCOMPARE(login("vikram", "demo-pass-1").status, 200);
    }

    // Password hashes are worked out off the thread that answers: a request that needs none is
    // answered while sign-ins are still being checked.
    void signInsDoNotHoldUpOtherRequests()
    {
        // Eight sign-ins are sent together, then a plain GET that needs no password check is made
        // through the client.
        QList<QJsonObject> guesses;
        for (int i = 0; i < 8; ++i)
            guesses.append({{"username", QStringLiteral("slow%1").arg(i)}, {"password", "wrong"}});
        Connections signIns = sendAll("/api/v1/auth/login", guesses);
        QCOMPARE(signIns.size(), std::size_t(8));
        QCOMPARE(_client->get("/static/kelo-apps.json").status, 200);
        int answered = 0;
        for (auto &socket : signIns)
            answered += socket->bytesAvailable() > 0 || socket->waitForReadyRead(0) ? 1 : 0;
        QVERIFY2(answered <= 4, qPrintable(QString::number(answered)));
        // All eight still end in 401 once they are read to the end.
        QCOMPARE(statuses(signIns), QList<int>(8, 401));
    }

    // Thirty-one right-password sign-ins for one account arrive in four batches sent together (8 +
    // 8 + 8 + 7). Exactly 30 succeed and one gets 429, the account stays limited for the next try,
    // and another account is not affected.
    void rightPasswordsAreLimitedToo()
    {
        QList<int> got;
        for (const int batch : {8, 8, 8, 7})
            got += atOnce("/api/v1/auth/login", logins("arjun", "demo-pass-1", batch));
        QCOMPARE(got.count(200), 30);
        QCOMPARE(got.count(429), 1);
        QCOMPARE(login("arjun", "demo-pass-1").status, 429);
        QCOMPARE(login("lakshmi", "demo-pass-1").status, 200);
    }

    // Registers new addresses until one is refused, making at most six requests. If all six
    // succeed, made reaches 6 with status 200 and the QCOMPARE fails. If the refusal comes after k
    // successes, made is k.
    void registrationsAreLimited()
    {
        int status = 200;
        int made = 0;
        while (status == 200 && made <= 5) {
            status = _client
                         ->post("/api/v1/mail/customer/register",
                                {{"name", "Many"},
                                 {"email", QStringLiteral("many%1@marto.test").arg(made)},
                                 {"password", "long-enough"}})
                         .status;
            made += status == 200 ? 1 : 0;
        }
        QCOMPARE(status, 429);
        QVERIFY2(made <= 5, qPrintable(QString::number(made)));
        // An account created before the limit was reached still signs in, so the limit stops new
        // accounts, not sign-ins.
        QCOMPARE(_client
                     ->post("/api/v1/mail/customer/login",
                            {{"email_or_phone", "many0@marto.test"}, {"password", "long-enough"}})
                     .status,
                 200);
    }
};

QTEST_GUILESS_MAIN(ServerAuth)
#include "tst_server_auth.moc"
