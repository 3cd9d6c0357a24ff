// Delivery between addresses of the mail domain: who sees what, threads by reply, auto-replies,
// blocked senders, and the "terms" and "external" refusals.
#include "local_service.h"
#include "service_client.h"

#include <QFile>

// One service runs for the whole test run, so mail from earlier test functions remains. That is
// why find selects by subject and each test uses subjects of its own.
class ServerDelivery : public QObject
{
    Q_OBJECT
    LocalService _service;
    std::unique_ptr<ServiceClient> _client;
    // One cookie per user name, signed in on first use and reused after that.
    QHash<QString, QByteArray> _cookies;

    QByteArray as(const QString &user)
    {
        // Three demo accounts have passwords of their own and all others share one. A failed
        // sign-in is cached as a cookie with an empty value.
        if (!_cookies.contains(user))
            _cookies.insert(user, _client->signIn(user, user == "asha"    ? "asha-demo-1"
                                                        : user == "ravi"  ? "ravi-demo-1"
                                                        : user == "kiran" ? "kiran-demo-1"
                                                                          : "demo-pass-1"));
        return _cookies.value(user);
    }
    Answer send(const QString &from, const QJsonObject &mail)
    {
        return _client->post("/api/v1/mail/send", mail, as(from));
    }
    // The newest thread of a view whose subject is `subject`, with its messages.
    QJsonObject find(const QString &user, const QString &view, const QString &subject)
    {
        // Scans the list view for the first item whose subject matches exactly, then fetches that
        // thread in full. If nothing matches, the result is an empty object.
        for (const QJsonValue &v :
             _client->get("/api/v1/mail/threads?view=" + view, as(user)).json().value("items").toArray())
            if (v.toObject().value("subject").toString() == subject)
                return _client
                    ->get(QStringLiteral("/api/v1/mail/threads/%1")
                              .arg(v.toObject().value("thread_id").toInteger()),
                          as(user))
                    .json();
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        _client = std::make_unique<ServiceClient>(_service.baseUrl());
    }

    void blindCopiesStayWithTheSender()
    {
        const Answer sent = send("arjun", {{"to", QJsonArray{"sita@zolmar.test"}},
                                           {"cc", QJsonArray{"vikram@zolmar.test"}},
                                           {"bcc", QJsonArray{"ravi@zolmar.test"}},
                                           {"subject", "Bcc check"},
                                           {"body", "hello"}});
        QCOMPARE(sent.status, 200);
        QVERIFY(sent.json().contains("counts"));
        // Every recipient is local, so the answer has no "external" block.
        QVERIFY(!sent.json().contains("external"));
        const QJsonObject mine = find("arjun", "sent", "Bcc check");
        // The sender's own copy keeps its one Bcc address.
        QCOMPARE(mine.value("messages").toArray().first().toObject().value("bcc").toArray().size(), 1);
        for (const QString &user :
             {QStringLiteral("sita"), QStringLiteral("vikram"), QStringLiteral("ravi")}) {
            const QJsonObject message =
                find(user, "inbox", "Bcc check").value("messages").toArray().first().toObject();
            QVERIFY2(!message.isEmpty(), qPrintable(user));
            // Every recipient's copy, the Bcc recipient's included, shows an empty Bcc list.
            QCOMPARE(message.value("bcc").toArray().size(), 0);
            // The To address is shown with its account's display name.
            QCOMPARE(message.value("to").toArray().first().toObject().value("name").toString(), "Sita Das");
            QCOMPARE(message.value("from").toObject().value("address").toString(), "arjun@zolmar.test");
            if (user != QLatin1String("ravi"))
                QVERIFY(!QJsonDocument(message).toJson().contains("ravi@zolmar.test"));
        }
    }

    void repliesJoinTheThreadOnBothSides()
    {
        QCOMPARE(
            send("arjun", {{"to", QJsonArray{"sita@zolmar.test"}}, {"subject", "Lunch"}, {"body", "1pm?"}})
                .status,
            200);
        const QJsonObject received = find("sita", "inbox", "Lunch");
        // The id of the received message becomes the reply's in_reply_to.
        const qint64 parent = received.value("messages").toArray().first().toObject().value("id").toInteger();
        QCOMPARE(send("sita", {{"to", QJsonArray{"arjun@zolmar.test"}},
                               {"subject", "Re: Lunch"},
                               {"body", "yes"},
                               {"in_reply_to", parent}})
                     .status,
                 200);
        // The reply joins the original thread, which find still locates under the original subject
        // rather than "Re: Lunch".
        QCOMPARE(find("sita", "inbox", "Lunch").value("messages").toArray().size(), 2);
        const QJsonArray arjun = find("arjun", "inbox", "Lunch").value("messages").toArray();
        // The sender's inbox view holds the thread too: first the sender's own message (mine,
        // folder "sent"), then the reply that points to it.
        QCOMPARE(arjun.size(), 2);
        QCOMPARE(arjun[0].toObject().value("mine").toBool(), true);
        QCOMPARE(arjun[0].toObject().value("folder").toString(), "sent");
        QCOMPARE(arjun[1].toObject().value("in_reply_to").toInteger(),
                 arjun[0].toObject().value("id").toInteger());
        // A parent id that does not exist gives 404, even though the mail has no subject or body.
        QCOMPARE(send("sita", {{"to", QJsonArray{"arjun@zolmar.test"}}, {"in_reply_to", 99999999}}).status,
                 404);
    }

    // What compose does: upload, auto-save the draft with the file, then send it as that draft.
    void sendingASavedDraftDeliversItsFiles_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("reply");
        QTest::newRow("new mail") << "Figures" << false;
        QTest::newRow("reply") << "Re: Plans" << true;
    }
    void sendingASavedDraftDeliversItsFiles()
    {
        QFETCH(QString, subject);
        QFETCH(bool, reply);
        QJsonObject mail{{"to", QJsonArray{"sita@zolmar.test"}}, {"subject", subject}, {"body", "Attached."}};
        if (reply) {
            QCOMPARE(
                send("sita", {{"to", QJsonArray{"asha@zolmar.test"}}, {"subject", "Plans"}, {"body", "?"}})
                    .status,
                200);
            mail.insert(
                "in_reply_to",
                find("asha", "inbox", "Plans").value("messages").toArray().first().toObject().value("id"));
        }
        // A 9-byte pattern containing a NUL and a 0xFF byte, repeated 700 times, gives 6300 bytes,
        // so the download comparison checks that binary data arrives unchanged. The length 9 must
        // be given because the literal contains a NUL.
        const QByteArray bytes = QByteArray("figures\0\xff", 9).repeated(700);
        const Answer upload = _client->upload("figures.bin", bytes, as("asha"));
        QCOMPARE(upload.status, 200);
        const qint64 file = upload.json().value("attachment").toObject().value("id").toInteger();
        mail.insert("attachments", QJsonArray{file});
        const Answer draft = _client->post("/api/v1/mail/drafts", mail, as("asha"));
        QCOMPARE(draft.status, 200);
        // Sending with draft_id turns the saved draft into the mail that is sent.
        mail.insert("draft_id", draft.json().value("draft").toObject().value("id"));

        const Answer sent = send("asha", mail);
        QCOMPARE(sent.status, 200);
        // The uploaded file is stored under the data directory, named by its id.
        QVERIFY(QFile::exists(QStringLiteral("%1/attachments/%2").arg(_service.dataDir()).arg(file)));
        const QJsonArray received =
            find("sita", "inbox", reply ? "Plans" : subject).value("messages").toArray();
        const QJsonArray files = received.last().toObject().value("attachments").toArray();
        QCOMPARE(files.size(), 1);
        const Answer download = _client->get(QStringLiteral("/api/v1/mail/attachments/%1")
                                                 .arg(files.first().toObject().value("id").toInteger()),
                                             as("sita"));
        QCOMPARE(download.status, 200);
        QCOMPARE(download.body, bytes);
        // No message in the sender's thread is still marked as a draft after sending.
        const QJsonObject mine = find("asha", reply ? "inbox" : "sent", reply ? "Plans" : subject);
        for (const QJsonValue &message : mine.value("messages").toArray())
            QVERIFY(message.toObject().value("status").toString() != "draft");
    }

    // The cursor follows the user's own mailbox only: mail between others leaves it where it was.
    void pollCursorIsPerUser()
    {
        const qint64 cursor =
            _client->get("/api/v1/mail/poll?since=0", as("asha")).json().value("cursor").toInteger();
        QCOMPARE(send("arjun", {{"to", QJsonArray{"sita@zolmar.test"}}, {"subject", "Not for Asha"}}).status,
                 200);
        const QJsonObject quiet =
            _client->get(QStringLiteral("/api/v1/mail/poll?since=%1").arg(cursor), as("asha")).json();
        // Mail between other users leaves both the cursor and the list of new items unchanged.
        QCOMPARE(quiet.value("cursor").toInteger(), cursor);
        QVERIFY(quiet.value("new").toArray().isEmpty());
        QCOMPARE(send("arjun", {{"to", QJsonArray{"asha@zolmar.test"}}, {"subject", "For Asha"}}).status,
                 200);
        const QJsonObject news =
            _client->get(QStringLiteral("/api/v1/mail/poll?since=%1").arg(cursor), as("asha")).json();
        // After mail to this user, the cursor moves forward and exactly that one message is
        // listed.
        QVERIFY(news.value("cursor").toInteger() > cursor);
        QCOMPARE(news.value("new").toArray().size(), 1);
        QCOMPARE(news.value("new").toArray().first().toObject().value("subject").toString(), "For Asha");
    }

    void autoReplyOncePerDay()
    {
        // Automatic answers in all of Vikram's conversations titled "Trip".
        const auto autoReplies = [&] {
            int n = 0;
            const QJsonArray items =
                _client->get("/api/v1/mail/threads?view=inbox", as("vikram")).json().value("items").toArray();
            for (const QJsonValue &item : items) {
                if (item.toObject().value("subject").toString() != QLatin1String("Trip"))
                    continue;
                const QString path = QStringLiteral("/api/v1/mail/threads/%1")
                                         .arg(item.toObject().value("thread_id").toInteger());
                for (const QJsonValue &m :
                     _client->get(path, as("vikram")).json().value("messages").toArray())
                    n += m.toObject().value("auto").toBool();
            }
            return n;
        };
        QCOMPARE(
            send("vikram", {{"to", QJsonArray{"lakshmi@zolmar.test"}}, {"subject", "Trip"}, {"body", "a"}})
                .status,
            200);
        // The first mail gets one automatic answer, and its body mentions travelling.
        QCOMPARE(autoReplies(), 1);
        QVERIFY(find("vikram", "inbox", "Trip")
                    .value("messages")
                    .toArray()
                    .last()
                    .toObject()
                    .value("body")
                    .toString()
                    .contains("travelling"));
        QCOMPARE(
            send("vikram", {{"to", QJsonArray{"lakshmi@zolmar.test"}}, {"subject", "Trip"}, {"body", "b"}})
                .status,
            200);
        // A second mail on the same day brings no further automatic answer.
        QCOMPARE(autoReplies(), 1);
        QVERIFY(_service.advanceClock(24 * 3600 + 60));
        // Cached sessions are dropped, so every later request uses a session created after the
        // clock moved.
        _cookies.clear();
        QCOMPARE(
            send("vikram", {{"to", QJsonArray{"lakshmi@zolmar.test"}}, {"subject", "Trip"}, {"body", "c"}})
                .status,
            200);
        // Past the one-day mark, a new mail brings a second automatic answer.
        QCOMPARE(autoReplies(), 2);
    }

    // After the recipient blocks a sender, sending still returns 200, but the mail is filed under
    // spam instead of the inbox.
    void blockedSendersLandInSpam()
    {
        QCOMPARE(_client->post("/api/v1/mail/blocks", {{"address", "vikram@zolmar.test"}}, as("sita")).status,
                 200);
        QCOMPARE(
            send("vikram", {{"to", QJsonArray{"sita@zolmar.test"}}, {"subject", "Blocked?"}, {"body", "x"}})
                .status,
            200);
        QVERIFY(find("sita", "inbox", "Blocked?").isEmpty());
        QCOMPARE(find("sita", "spam", "Blocked?")
                     .value("messages")
                     .toArray()
                     .first()
                     .toObject()
                     .value("folder")
                     .toString(),
                 "spam");
    }

    // The code column is empty where the answer has no "code". Rows with a code are refused with
    // 403. The "external" row depends on running before outsideMailIsRecordedNotSent, which turns
    // the gateway on.
    void refusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QJsonObject>("mail");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("terms not accepted")
            << "kiran" << QJsonObject{{"to", QJsonArray{"asha@zolmar.test"}}} << 403 << "terms";
        QTest::newRow("outside address while outside mail is off")
            << "asha" << QJsonObject{{"to", QJsonArray{"friend@gmail.test"}}} << 403 << "external";
        QTest::newRow("unknown local address")
            << "asha" << QJsonObject{{"to", QJsonArray{"nobody@zolmar.test"}}} << 400 << "";
        QTest::newRow("no recipient") << "asha" << QJsonObject{{"subject", "x"}} << 400 << "";
        QTest::newRow("not an address") << "asha" << QJsonObject{{"to", QJsonArray{"asha"}}} << 400 << "";
        QTest::newRow("recipients not a list")
            << "asha" << QJsonObject{{"to", "asha@zolmar.test"}} << 400 << "";
        // An attachment id that is not the sender's gives 404.
        QTest::newRow("someone else's file")
            << "asha"
            << QJsonObject{{"to", QJsonArray{"sita@zolmar.test"}}, {"attachments", QJsonArray{999999}}} << 404
            << "";
    }
    void refusals()
    {
        QFETCH(QString, from);
        QFETCH(QJsonObject, mail);
        QFETCH(int, status);
        QFETCH(QString, code);
        const Answer a = send(from, mail);
        QCOMPARE(a.status, status);
        QCOMPARE(a.json().value("code").toString(), code);
        QVERIFY(!a.json().value("error").toString().isEmpty());
    }

    void outsideMailIsRecordedNotSent()
    {
        const QByteArray ravi = as("ravi");
        // Turns the outside gateway on as the admin account.
        QCOMPARE(
            _client
                ->post("/api/v1/mail/admin/gateway", {{"enabled", true}, {"smtp_host", "relay.test"}}, ravi)
                .status,
            200);
        const Answer a =
            send("asha", {{"to", QJsonArray{"friend@gmail.test", "sita@zolmar.test"}}, {"subject", "Mixed"}});
        QCOMPARE(a.status, 200);
        // Mail to a mix of outside and local addresses is accepted. The "external" block is
        // present but reports sent false, and the local recipient still gets the mail.
        QCOMPARE(a.json().value("external").toObject().value("sent").toBool(), false);
        QVERIFY(a.json().value("external").toObject().contains("sent"));
        QVERIFY(!find("sita", "inbox", "Mixed").isEmpty());
        // Customers write outside only when the owner allows it.
        const Answer neha =
            _client->post("/api/v1/mail/customer/login",
                          {{"email_or_phone", "neha@marto.test"}, {"password", "neha-demo-1"}});
        const QByteArray customer = "marto_session=" + neha.json().value("token").toString().toLatin1();
        // The customer's profile reports outside mail as not allowed.
        QCOMPARE(_client->get("/api/v1/mail/me", customer).json().value("external").toBool(), false);
    }
};

// Runs with a QCoreApplication and no GUI, which supplies the event loop the network calls wait
// on.
QTEST_GUILESS_MAIN(ServerDelivery)
#include "tst_server_delivery.moc"
