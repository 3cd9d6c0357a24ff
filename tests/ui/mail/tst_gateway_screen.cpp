// The outside-mail page's state against a recording server on loopback: reading
// a gateway answer into the form, the body Save sends, the busy flag, Copy, the
// test send and a failed load.
#include "mail_fixture.h"
#include "screens/gateway_screen.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// The fake server is primed with these exact paths, and its recorded requests are looked up by
// them, so the checks pass only when the screen uses the same paths.
const QString gatewayPath = QStringLiteral("/api/v1/mail/admin/gateway");
const QString testPath = QStringLiteral("/api/v1/mail/admin/gateway/test");
// The offline rows (status 0) expect this text word for word, as a notice in sendTest and as the
// load error in loadFailure.
const QString unreachable = QStringLiteral("Could not reach ZOLMAR — check your internet connection.");

// Builds a gateway answer from the given gateway object and two fixed DNS records, which
// inboundAddress expects shown as "type  name\nvalue". inbound_url is added only when a non-empty
// address is passed, so answer({}) carries no inbound address at all.
QJsonObject answer(QJsonObject gateway, const QString &inbound = {})
{
    QJsonObject object{
        {"gateway", gateway},
        {"dns", QJsonArray{QJsonObject{{"type", "MX"}, {"name", "zolmar.in"}, {"value", "10 in"}},
                           QJsonObject{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=1"}}}}};
    // An empty address leaves the key out rather than sending an empty string. inboundAddress
    // relies on this to check that Copy does nothing.
    if (!inbound.isEmpty())
        object.insert("inbound_url", inbound);
    return object;
}
} // namespace

// Each test gets a fresh fixture from init and builds the state itself through start or startAsIs.
// The state is given raw pointers into the fixture, which is why cleanup drops the state first.
class TestGatewayScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailFixture> f;
    std::unique_ptr<GatewayScreenState> state;

    // True when the api client owns no QNetworkReply objects. The tests read that as no request
    // still in flight.
    bool idle() { return f->api.client()->findChildren<QNetworkReply *>().isEmpty(); }

    // Primes the GET answer before the state exists, so the load that follows componentComplete
    // finds it, then waits until the state reports data.
    void start(const QJsonObject &loaded)
    {
        f->server.answerJson("GET", gatewayPath, 200, loaded);
        startAsIs();
        QTRY_VERIFY(state->hasData());
    }

    // Wires the state in QML order: store and navigator first, then componentComplete. loadFailure
    // calls this directly because no data ever arrives there, so start's wait would time out.
    void startAsIs()
    {
        state = std::make_unique<GatewayScreenState>();
        state->setStore(&f->store);
        state->setNavigator(&f->navigator);
        state->componentComplete();
    }

private slots:
    // init runs before every data row, so each row starts with an empty notice list and an empty
    // request record.
    void init() { f = std::make_unique<MailFixture>(); }

    void cleanup()
    {
        // The state goes first because it points at the fixture's store and navigator.
        state.reset();
        f.reset();
    }

    // What the form shows for an answer; a stored password never comes back into the field.
    void take_data()
    {
        QTest::addColumn<QJsonObject>("loaded");
        QTest::addColumn<QVariantList>("form"); // enabled, customers, host, port, user, daily, passwordSet
        // No gateway key at all gives the defaults. Numbers come back as text, so port reads "465"
        // and daily reads "50".
        QTest::newRow("no gateway") << QJsonObject{}
                                    << QVariantList{false, false, "", "465", "", "50", false};
        // "enabled" as the string "true", customers as 1 and smtp_password_set as "yes" all read
        // as false. Only real JSON booleans count.
        QTest::newRow("flags as text")
            << answer({{"enabled", "true"}, {"customers", 1}, {"smtp_password_set", "yes"}})
            << QVariantList{false, false, "", "465", "", "50", false};
        // 587 and 20 come back as the strings "587" and "20" because the form fields hold text.
        QTest::newRow("filled") << answer({{"enabled", true},
                                           {"customers", true},
                                           {"smtp_host", "smtp.relay.test"},
                                           {"smtp_port", 587},
                                           {"smtp_user", "mailer"},
                                           {"daily", 20},
                                           {"smtp_password_set", true}})
                                << QVariantList{true, true, "smtp.relay.test", "587", "mailer", "20", true};
    }
    void take()
    {
        QFETCH(QJsonObject, loaded);
        QFETCH(QVariantList, form);
        start(loaded);
        // Comparing one list reports every field in a single failure. The extra parentheses stop
        // the braces' commas from splitting the macro's arguments.
        QCOMPARE((QVariantList{state->enabled(), state->customers(), state->host(), state->port(),
                               state->user(), state->daily(), state->passwordSet()}),
                 form);
        // The password field stays empty even in the "filled" row where smtp_password_set is true.
        // Only passwordSet tells that a password is stored.
        QCOMPARE(state->password(), QString());
        QVERIFY(state->error().isEmpty());
    }

    // Number fields fall back to 465 and 50; the password goes only when typed, exactly as typed.
    void saveBody_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("daily");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("newToken");
        QTest::addColumn<QJsonObject>("sent");
        // Fields every row's body shares. Host and user are expected trimmed, because saveBody
        // sets them with surrounding spaces.
        const QJsonObject base{{"enabled", true},
                               {"customers", false},
                               {"smtp_host", "smtp.relay.test"},
                               {"smtp_user", "mailer"}};
        // Copies base and overlays the row's extra keys, so an extra key replaces a base key of
        // the same name.
        auto with = [&](QJsonObject extra) {
            QJsonObject body = base;
            for (auto it = extra.begin(); it != extra.end(); ++it)
                body.insert(it.key(), it.value());
            return body;
        };
        // " 587 " still parses once trimmed, giving 587, and "20" gives 20.
        QTest::newRow("numbers") << " 587 "
                                 << "20"
                                 << "" << false << with({{"smtp_port", 587}, {"daily", 20}});
        // An empty port falls back to 465. "12.5" is not a whole number, so daily falls back to
        // 50.
        QTest::newRow("empty port, decimal daily")
            << ""
            << "12.5"
            << "" << false << with({{"smtp_port", 465}, {"daily", 50}});
        QTest::newRow("port not a number") << "smtp"
                                           << "7"
                                           << "" << false << with({{"smtp_port", 465}, {"daily", 7}});
        // A password of only spaces still counts as typed and is sent untrimmed. Only an empty
        // field leaves smtp_password out of the body.
        QTest::newRow("password of spaces")
            << "465"
            << "50"
            << "   " << false << with({{"smtp_port", 465}, {"daily", 50}, {"smtp_password", "   "}});
        // save(true) adds new_token: true, and " pw " is sent with its spaces.
        QTest::newRow("new secret address")
            << "465"
            << "50"
            << " pw " << true
            << with({{"smtp_port", 465}, {"daily", 50}, {"smtp_password", " pw "}, {"new_token", true}});
    }
    void saveBody()
    {
        QFETCH(QString, port);
        QFETCH(QString, daily);
        QFETCH(QString, password);
        QFETCH(bool, newToken);
        QFETCH(QJsonObject, sent);
        // An empty gateway answer starts every field at its default before the setters below run.
        start(answer({}));
        state->setEnabled(true);
        state->setHost("  smtp.relay.test ");
        state->setUser(" mailer");
        state->setPort(port);
        state->setDaily(daily);
        state->setPassword(password);

        // The save answer differs from the loaded one: a password is now set and there is an
        // inbound address. That lets the checks below tell that the form took the save answer.
        const QJsonObject saved =
            answer({{"enabled", true}, {"smtp_password_set", true}}, "https://x/in/abc");
        f->server.answerJson("POST", gatewayPath, 200, saved);
        // The store reload after Save goes to this path. Its external flag is read back from the
        // store at the end.
        f->server.answerJson("GET", QStringLiteral("/api/v1/mail/me"), 200, {{"external", true}});
        state->save(newToken);
        // save sets busy before any reply arrives, so this holds without waiting.
        QVERIFY(state->busy());
        QTRY_COMPARE(f->notices, QStringList{"Saved"});
        QVERIFY(!state->busy());
        QCOMPARE(f->sent("POST", gatewayPath).size(), 1);
        // The recorded body must equal sent exactly, so any extra key fails the row, such as
        // smtp_password when the field was left blank.
        QCOMPARE(f->sent("POST", gatewayPath)[0].json(), sent);
        // The answer shows at once, the password field empties, and the store has been reloaded.
        QCOMPARE(state->password(), QString());
        QVERIFY(state->passwordSet());
        QCOMPARE(state->inboundUrl(), "https://x/in/abc");
        QCOMPARE(f->sent("GET", QStringLiteral("/api/v1/mail/me")).size(), 1);
        QVERIFY(f->store.external());
    }

    // Save, New secret address and Send test share one busy flag; a refusal keeps the form.
    void busyAndRefusal()
    {
        start(answer({}));
        state->setHost("smtp.relay.test");
        state->setPassword("secret");
        state->setTestTo("me@gmail.test");
        // A 400 with an error message; that message is the only notice expected.
        f->server.answer("POST", gatewayPath, 400,
                         jsonText({{"error", "The port must be from 1 to 65535."}}));
        // All three calls are made while the first POST is still pending. The expected counts, one
        // gateway POST and no test POST, mean the later save(true) and test() start nothing while
        // busy.
        state->save();
        state->save(true);
        state->test();
        QTRY_COMPARE(f->notices, QStringList{"The port must be from 1 to 65535."});
        // Waits for the single request to finish, so the request counts below are final.
        QTRY_VERIFY(idle());
        QCOMPARE(f->sent("POST", gatewayPath).size(), 1);
        QVERIFY(f->sent("POST", testPath).isEmpty());
        // After the refusal the typed host and password are still in the form.
        QCOMPARE(state->host(), "smtp.relay.test");
        QCOMPARE(state->password(), "secret");
        QVERIFY(!state->busy());
    }

    void inboundAddress()
    {
        start(answer({}));
        QCOMPARE(state->inboundUrl(), QString());
        // Seeding the clipboard shows that copy() did not write at all, not merely that it wrote
        // an empty string.
        QGuiApplication::clipboard()->setText("before");
        state->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), "before");
        QVERIFY(f->notices.isEmpty());
        // Each record reads as type, two spaces, name, a line break, then value.
        QCOMPARE(state->dnsRecords(), (QStringList{"MX  zolmar.in\n10 in", "TXT  _dmarc\nv=1"}));

        // start replaces the state with a new one loaded from an answer that has an inbound
        // address. The fixture and its empty notice list carry over.
        start(answer({}, "https://x/api/v1/mail/inbound/s3"));
        state->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), "https://x/api/v1/mail/inbound/s3");
        QCOMPARE(f->notices, QStringList{"Copied"});
    }

    // A blank address sends nothing; otherwise the answer, the refusal or the failure is the notice.
    void sendTest_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("status"); // 0: the service cannot be reached
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("notice");
        // Spaces alone trim to nothing, so nothing is sent and there is no notice.
        QTest::newRow("blank") << "   " << 200 << QJsonObject{} << QString();
        // The address is sent trimmed; the body check at the end of sendTest compares it with
        // to.trimmed().
        QTest::newRow("sent") << " me@gmail.test " << 200 << QJsonObject{{"ok", true}}
                              << "Test mail sent — check that inbox.";
        QTest::newRow("relay refused")
            << "me@gmail.test" << 200 << QJsonObject{{"ok", false}, {"error", "550 relay denied"}}
            << "550 relay denied";
        // "ok" as the string "true" is not success, and with no error text the notice falls back
        // to "Not sent.".
        QTest::newRow("refused without reason")
            << "me@gmail.test" << 200 << QJsonObject{{"ok", "true"}} << "Not sent.";
        // A non-success status shows the error carried in its body.
        QTest::newRow("service error")
            << "me@gmail.test" << 403 << QJsonObject{{"error", "Only the owner can manage outside mail."}}
            << "Only the owner can manage outside mail.";
        QTest::newRow("unreachable") << "me@gmail.test" << 0 << QJsonObject{} << unreachable;
    }
    void sendTest()
    {
        QFETCH(QString, to);
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(QString, notice);
        start(answer({}));
        // Primed even for the offline row, where goOffline keeps the request from ever reaching
        // it.
        f->server.answer("POST", testPath, status, jsonText(reply));
        // Waits out the initial load's request, so idle() below reflects only what test() starts.
        QTRY_VERIFY(idle());
        if (status == 0)
            f->goOffline();
        state->setTestTo(to);
        state->test();
        // A blank address must return before any request starts, so idle holds at once with no
        // waiting.
        if (notice.isEmpty()) {
            QVERIFY(idle());
            QVERIFY(!state->busy());
            QVERIFY(f->sent("POST", testPath).isEmpty());
            QVERIFY(f->notices.isEmpty());
            return;
        }
        QVERIFY(state->busy());
        QTRY_COMPARE(f->notices, QStringList{notice});
        QVERIFY(!state->busy());
        // Offline, nothing reaches the recording server, so there is no recorded body to check.
        if (status != 0)
            QCOMPARE(f->sent("POST", testPath)[0].json(), (QJsonObject{{"to", to.trimmed()}}));
    }

    // A failed load puts the reason in place of the form.
    void loadFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << 403 << "Only the owner can manage outside mail.";
        QTest::newRow("unreachable") << 0 << unreachable;
    }
    void loadFailure()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        // The refused row reads its message from this body. Offline, the body is never reached and
        // the error is the unreachable text.
        f->server.answer("GET", gatewayPath, status, jsonText({{"error", error}}));
        if (status == 0)
            f->goOffline();
        startAsIs();
        // The spy is created after startAsIs, so the test relies on the failure being reported
        // asynchronously. A dataChanged emitted inside componentComplete would be missed.
        QSignalSpy changed(state.get(), &GatewayScreenState::dataChanged);
        QVERIFY(changed.wait());
        // A failed load fills error instead of posting a notice, and hasData stays false.
        QCOMPARE(state->error(), error);
        QVERIFY(!state->hasData());
        QVERIFY(f->notices.isEmpty());
    }
};

QTEST_MAIN(TestGatewayScreen)
#include "tst_gateway_screen.moc"
