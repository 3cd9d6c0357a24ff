// The mail endpoints over HTTP against the demo data: profile, lists and pages, a thread, every
// thread action, drafts, files, directory, blocks, labels, the poll and the gateway.
#include "local_service.h"
#include "service_client.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <QSqlDatabase>
#include <QSqlQuery>

class ServerMail : public QObject
{
    Q_OBJECT
    LocalService _service;
    std::unique_ptr<ServiceClient> _client;
    QByteArray _asha;

    // Returns the parsed JSON of the thread list for the signed-in demo account, with the query
    // string passed through unchanged (for example "view=inbox&page=1"). A status other than 200
    // is not checked here, so callers that expect refusals use the client directly.
    QJsonObject list(const QString &query)
    {
        return _client->get("/api/v1/mail/threads?" + query, _asha).json();
    }
    // Collects only the thread_id of each item in the list answer, in the order the service gives.
    // Tests use it for membership checks after an action or label change.
    QList<qint64> ids(const QString &query)
    {
        QList<qint64> result;
        for (const QJsonValue &item : list(query).value("items").toArray())
            result.append(item.toObject().value("thread_id").toInteger());
        return result;
    }
    // Posts one thread action for the signed-in account and returns the whole answer, so callers
    // can check both the status and the counts.
    Answer act(qint64 thread, const QJsonObject &body)
    {
        return _client->post(QStringLiteral("/api/v1/mail/threads/%1/action").arg(thread), body, _asha);
    }

private slots:
    // Qt Test runs private slots in declaration order, so the service started here and the session
    // taken here are shared by every later test. Mail state changed by one test, such as archived
    // threads, labels or the gateway, is still there for the tests after it.
    void initTestCase()
    {
        QVERIFY(_service.start());
        // The client is only built here because the base URL is known only after the service has
        // started.
        _client = std::make_unique<ServiceClient>(_service.baseUrl());
        // The returned value is the credential passed to every helper above.
        _asha = _client->signIn("asha", "asha-demo-1");
    }

    void profile()
    {
        // This account already has an address and has accepted the terms in the demo data, so both
        // flags are expected true. Five labels and a non-empty inbox count also come from the demo
        // data.
        const QJsonObject answer = _client->get("/api/v1/mail/me", _asha).json();
        const QJsonObject me = answer.value("me").toObject();
        QCOMPARE(me.value("address").toString(), "asha@zolmar.test");
        QCOMPARE(me.value("address_set").toBool(), true);
        QCOMPARE(me.value("terms_accepted").toBool(), true);
        QCOMPARE(answer.value("domain").toString(), "zolmar.test");
        QCOMPARE(answer.value("external").toBool(), false);
        QCOMPARE(answer.value("labels").toArray().size(), 5);
        QVERIFY(answer.value("counts").toObject().value("inbox").toInt() > 0);

        // Saving the profile returns the updated profile under "me", so the new name and signature
        // are read back from the same answer.
        const Answer saved = _client->post(
            "/api/v1/mail/me", {{"name", "Asha V."}, {"signature", "— A"}, {"auto_reply_on", false}}, _asha);
        QCOMPARE(saved.json().value("me").toObject().value("name").toString(), "Asha V.");
        QCOMPARE(saved.json().value("me").toObject().value("signature").toString(), "— A");
        // A boolean field sent as the string "yes" is refused with 400 rather than coerced.
        QCOMPARE(_client->post("/api/v1/mail/me", {{"auto_reply_on", "yes"}}, _asha).status, 400);
        // 409 because this account's address is already set, and an address can be chosen only
        // once.
        QCOMPARE(_client->post("/api/v1/mail/me", {{"address", "asha2"}}, _asha).status, 409);
    }

    void chooseAddressOnceAndAcceptTerms()
    {
        // A second demo account that starts with no address and no accepted terms, so the one-time
        // choice can be exercised from the beginning.
        const QByteArray kiran = _client->signIn("kiran", "kiran-demo-1");
        QJsonObject me = _client->get("/api/v1/mail/me", kiran).json();
        QCOMPARE(me.value("me").toObject().value("address_set").toBool(), false);
        QCOMPARE(me.value("me").toObject().value("terms_accepted").toBool(), false);
        // The order of refusals matters: an address taken by another account gives 409, a
        // one-letter name and a name with two dots in a row give 400. None of these consumes the
        // one allowed choice.
        QCOMPARE(_client->post("/api/v1/mail/me", {{"address", "asha"}}, kiran).status, 409);
        QCOMPARE(_client->post("/api/v1/mail/me", {{"address", "a"}}, kiran).status, 400);
        QCOMPARE(_client->post("/api/v1/mail/me", {{"address", "ki..ran"}}, kiran).status, 400);
        // Mixed case is accepted and stored in lower case with the domain appended, giving the
        // expected lower-case address.
        const Answer chosen = _client->post("/api/v1/mail/me", {{"address", "Kiran.Rao"}}, kiran);
        QCOMPARE(chosen.json().value("me").toObject().value("address").toString(), "kiran.rao@zolmar.test");
        // Once an address has been chosen, any further change is a conflict, even to a free name.
        QCOMPARE(_client->post("/api/v1/mail/me", {{"address", "kiran2"}}, kiran).status, 409);
        // Accepting a terms version that is not the current one gives 409. The successful call
        // then sends back the version the service reported in the profile fetched above.
        QCOMPARE(_client->post("/api/v1/mail/me/accept-terms", {{"version", "1999-01"}}, kiran).status, 409);
        const Answer accepted = _client->post("/api/v1/mail/me/accept-terms",
                                              {{"version", me.value("terms_version").toString()}}, kiran);
        QCOMPARE(accepted.json().value("me").toObject().value("terms_accepted").toBool(), true);
    }

    void pages()
    {
        // Pages hold 50 threads and "more" tells whether another page follows. The last page, page
        // 2, has at least 20 threads and page 3 is empty. That gives at least 50 + 50 + 20 = 120
        // threads in the inbox.
        const QJsonObject first = list("view=inbox&page=0");
        QCOMPARE(first.value("items").toArray().size(), 50);
        QCOMPARE(first.value("more").toBool(), true);
        QCOMPARE(list("view=inbox&page=1").value("more").toBool(), true);
        const QJsonObject last = list("view=inbox&page=2");
        QCOMPARE(last.value("more").toBool(), false);
        QVERIFY(last.value("items").toArray().size() >= 20);
        QCOMPARE(list("view=inbox&page=3").value("items").toArray().size(), 0);
        // Collecting ids into a set makes duplicates collapse. Reaching 120 distinct ids over
        // three pages is therefore only possible if the pages do not overlap.
        QSet<qint64> seen;
        for (int page = 0; page < 3; ++page)
            for (const qint64 id : ids(QStringLiteral("view=inbox&page=%1").arg(page)))
                seen.insert(id);
        QVERIFY(seen.size() >= 120); // no thread twice across pages
        // A page number that does not parse and an unknown view are both 400, not an empty list.
        QCOMPARE(_client->get("/api/v1/mail/threads?view=inbox&page=x", _asha).status, 400);
        QCOMPARE(_client->get("/api/v1/mail/threads?view=nowhere", _asha).status, 400);
    }

    void summaries()
    {
        // The first draft-view item must carry the draft flag, the draft id and every summary
        // field listed below.
        const QJsonObject item = list("view=drafts").value("items").toArray().first().toObject();
        QCOMPARE(item.value("draft").toBool(), true);
        QVERIFY(item.contains("draft_id"));
        for (const char *key : {"thread_id", "subject", "snippet", "people", "count", "unread", "starred",
                                "attachments", "labels", "at"})
            QVERIFY2(item.contains(key), key);
        // Each filtered view is checked item by item: everything in the starred view is starred,
        // and everything under label 1 carries label 1.
        for (const QJsonValue &v : list("view=starred").value("items").toArray())
            QVERIFY(v.toObject().value("starred").toBool());
        for (const QJsonValue &v : list("label=1").value("items").toArray())
            QVERIFY(v.toObject().value("labels").toArray().contains(1));
        // The search text is percent-encoded because it is not ASCII; finding at least one thread
        // shows non-ASCII search matches. A text that occurs nowhere must give an empty list, not
        // an error.
        const QJsonArray found =
            list("view=all&q=" + QUrl::toPercentEncoding("खीर")).value("items").toArray();
        QVERIFY(!found.isEmpty());
        QCOMPARE(list("view=all&q=zzzz-no-such-text").value("items").toArray().size(), 0);
        // Filtering by a label id the account does not have is 404.
        QCOMPARE(_client->get("/api/v1/mail/threads?label=999999", _asha).status, 404);
    }

    void fetchingReadsTheThread()
    {
        QJsonObject unread;
        // Takes the last unread, non-draft thread on the first inbox page.
        for (const QJsonValue &v : list("view=inbox").value("items").toArray())
            if (v.toObject().value("unread").toBool() && !v.toObject().value("draft").toBool())
                unread = v.toObject();
        QVERIFY(!unread.isEmpty());
        // The inbox count is read before the fetch so the drop can be measured.
        const int before = list("view=inbox").value("counts").toObject().value("inbox").toInt();
        const QJsonObject thread =
            _client
                ->get(QStringLiteral("/api/v1/mail/threads/%1").arg(unread.value("thread_id").toInteger()),
                      _asha)
                .json();
        // The thread answer carries fresh counts. A drop of exactly one shows that fetching a
        // thread marks it read and that the inbox count counts unread threads.
        QCOMPARE(thread.value("counts").toObject().value("inbox").toInt(), before - 1);
        const QJsonObject message = thread.value("messages").toArray().first().toObject();
        for (const char *key :
             {"id", "from", "mine", "to", "cc", "bcc", "subject", "body", "at", "read", "status", "auto",
              "folder", "labels", "starred", "attachments", "in_reply_to"})
            QVERIFY2(message.contains(key), key);
        // An id that matches no thread is 404.
        QCOMPARE(_client->get("/api/v1/mail/threads/99999999", _asha).status, 404);
    }

    void actions_data()
    {
        // Each row names an action, a view the thread must then appear in, and a view it must be
        // gone from. An empty name skips that check.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<QString>("goneFrom");
        // The rows run in this order against one thread, and each row depends on where the row
        // before left it. Archive and back, star and unstar, and spam and back each return it to
        // the inbox before it is trashed. Trash removes it from the "all" view, and delete then
        // removes it from Trash.
        QTest::newRow("archive") << "archive"
                                 << "archive"
                                 << "inbox";
        QTest::newRow("back to inbox") << "inbox"
                                       << "inbox"
                                       << "archive";
        QTest::newRow("star") << "star"
                              << "starred"
                              << "";
        QTest::newRow("unstar") << "unstar"
                                << ""
                                << "starred";
        QTest::newRow("spam") << "spam"
                              << "spam"
                              << "inbox";
        QTest::newRow("out of spam") << "inbox"
                                     << "inbox"
                                     << "spam";
        QTest::newRow("trash") << "trash"
                               << "trash"
                               << "all";
        QTest::newRow("delete for ever") << "delete"
                                         << ""
                                         << "trash";
    }
    // The chosen thread has count 1 and no draft. A recent thread of this kind is expected on the
    // first page of each view, which is the only page ids() reads.
    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, shownIn);
        QFETCH(QString, goneFrom);
        // A recent conversation without a draft, so that it shows on the first page of every view.
        static qint64 thread = 0;
        for (const QJsonValue &item : list("view=inbox").value("items").toArray())
            if (!thread && !item.toObject().value("draft").toBool() &&
                item.toObject().value("count").toInt() == 1)
                thread = item.toObject().value("thread_id").toInteger();
        // Every successful action answers 200 with fresh counts so the client can update its
        // folder badges.
        const Answer a = act(thread, {{"action", action}});
        QCOMPARE(a.status, 200);
        QVERIFY(a.json().contains("counts"));
        if (!shownIn.isEmpty())
            QVERIFY(ids("view=" + shownIn).contains(thread));
        if (!goneFrom.isEmpty())
            QVERIFY(!ids("view=" + goneFrom).contains(thread));
    }

    void actionRefusals()
    {
        // The thread is taken from page 1, so it is a different, older thread than the one the
        // actions rows moved around.
        const qint64 thread = ids("view=inbox&page=1").first();
        // Permanent delete is only allowed from Trash, and an unknown action name is 400.
        QCOMPARE(act(thread, {{"action", "delete"}}).status, 400); // not in Trash
        QCOMPARE(act(thread, {{"action", "fly"}}).status, 400);
        // A label action is 404 when label_id is missing or names no label, and 400 when label_id
        // is a string rather than a number.
        QCOMPARE(act(thread, {{"action", "label"}}).status, 404);
        QCOMPARE(act(thread, {{"action", "label"}, {"label_id", 999}}).status, 404);
        QCOMPARE(act(thread, {{"action", "label"}, {"label_id", "2"}}).status, 400);
        // Another account's session. Acting on this thread from it is 404, not 403, so threads
        // belonging to other users look absent rather than forbidden.
        const QByteArray sita = _client->signIn("arjun", "demo-pass-1");
        QCOMPARE(_client
                     ->post(QStringLiteral("/api/v1/mail/threads/%1/action").arg(thread),
                            {{"action", "star"}}, sita)
                     .status,
                 404);
        // Labelling and unlabelling are checked through the label filter, so the change must be
        // visible in listings and not only in the action's answer.
        QCOMPARE(act(thread, {{"action", "label"}, {"label_id", 3}}).status, 200);
        QVERIFY(ids("label=3").contains(thread));
        QCOMPARE(act(thread, {{"action", "unlabel"}, {"label_id", 3}}).status, 200);
        QVERIFY(!ids("label=3").contains(thread));
        // After "unread", the same thread is expected to still be first on inbox page 1 and to now
        // show as unread.
        QCOMPARE(act(thread, {{"action", "unread"}}).status, 200);
        QVERIFY(
            list("view=inbox&page=1").value("items").toArray().first().toObject().value("unread").toBool());
    }

    void emptyTrash()
    {
        // Trash must hold something before the call, otherwise the empty-after check would prove
        // nothing.
        QVERIFY(!ids("view=trash").isEmpty());
        const Answer a = _client->post("/api/v1/mail/trash/empty", {}, _asha);
        QCOMPARE(a.status, 200);
        QVERIFY(a.json().contains("counts"));
        QVERIFY(ids("view=trash").isEmpty());
    }

    void drafts()
    {
        // The drafts count is taken first so that each step can be compared against it.
        const int before = list("view=drafts").value("counts").toObject().value("drafts").toInt();
        // Saving without an id creates a draft and raises the count by one. Saving again with that
        // id updates the same draft, so the id stays the same and the count stays at before + 1.
        const Answer saved = _client->post(
            "/api/v1/mail/drafts",
            {{"to", QJsonArray{"sita@zolmar.test"}}, {"subject", "Draft one"}, {"body", "x"}}, _asha);
        QCOMPARE(saved.status, 200);
        const qint64 id = saved.json().value("draft").toObject().value("id").toInteger();
        QCOMPARE(saved.json().value("counts").toObject().value("drafts").toInt(), before + 1);
        const Answer updated =
            _client->post("/api/v1/mail/drafts", {{"id", id}, {"subject", "Draft two"}}, _asha);
        QCOMPARE(updated.json().value("draft").toObject().value("id").toInteger(), id);
        QCOMPARE(updated.json().value("counts").toObject().value("drafts").toInt(), before + 1);
        // Deleting brings the count back to its starting value. Deleting again, or saving to the
        // deleted id, is then 404.
        const Answer deleted =
            _client->post(QStringLiteral("/api/v1/mail/drafts/%1/delete").arg(id), {}, _asha);
        QCOMPARE(deleted.json().value("counts").toObject().value("drafts").toInt(), before);
        QCOMPARE(_client->post(QStringLiteral("/api/v1/mail/drafts/%1/delete").arg(id), {}, _asha).status,
                 404);
        QCOMPARE(_client->post("/api/v1/mail/drafts", {{"id", id}, {"subject", "gone"}}, _asha).status, 404);
        // "to" given as a single string instead of an array is 400.
        QCOMPARE(_client->post("/api/v1/mail/drafts", {{"to", "sita@zolmar.test"}}, _asha).status, 400);
    }

    void files()
    {
        // The explicit length makes QByteArray copy exactly 20 bytes of the literal, even past any
        // zero byte. Repeating that 1000 times gives 20000 bytes, and the download must return
        // exactly those bytes.
        const QByteArray bytes = QByteArray("नमस्ते\0binary\xff", 20).repeated(1000);
        // The file name arrives with leading "../" directory parts. The stored name keeps only the
        // last path component, and the reported size must equal the number of bytes sent.
        const Answer up = _client->upload("../../etc/रिपोर्ट.bin", bytes, _asha);
        QCOMPARE(up.status, 200);
        const QJsonObject file = up.json().value("attachment").toObject();
        QCOMPARE(file.value("name").toString(), "रिपोर्ट.bin");
        QCOMPARE(file.value("size").toInteger(), bytes.size());
        const QString path = QStringLiteral("/api/v1/mail/attachments/%1").arg(file.value("id").toInteger());
        const Answer down = _client->get(path, _asha);
        QCOMPARE(down.status, 200);
        QCOMPARE(down.body, bytes);
        // Another account asking for this attachment gets 404.
        QCOMPARE(_client->get(path, _client->signIn("arjun", "demo-pass-1")).status, 404);
        // A draft can reference an uploaded file by its id, and the draft echoes it back as one
        // attachment.
        const Answer draft =
            _client->post("/api/v1/mail/drafts",
                          {{"subject", "with file"}, {"attachments", QJsonArray{file.value("id")}}}, _asha);
        QCOMPARE(draft.json().value("draft").toObject().value("attachments").toArray().size(), 1);
        // A body that is not a multipart form is refused with 400.
        QCOMPARE(_client->postRaw("/api/v1/mail/attachments", "no form", "text/plain", _asha).status, 400);
    }

    void uploadOverTheLimit()
    {
        // 25 MiB plus 70 KiB is 26,214,400 + 71,680 = 26,286,080 bytes. It is refused with 413 and
        // an error text, and the following profile request shows the service still answers
        // normally.
        const Answer a = _client->upload("big.bin", QByteArray(25 * 1024 * 1024 + 70 * 1024, 'x'), _asha);
        QCOMPARE(a.status, 413);
        QVERIFY(!a.json().value("error").toString().isEmpty());
        QCOMPARE(_client->get("/api/v1/mail/me", _asha).status, 200);
    }

    void directoryBlocksLabels()
    {
        // A directory search for "lak" matches exactly one address.
        QJsonArray found =
            _client->get("/api/v1/mail/directory?q=lak", _asha).json().value("items").toArray();
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().toObject().value("address").toString(), "lakshmi@zolmar.test");
        // "%25" is a percent-encoded "%". Getting no results shows the search text is not treated
        // as a match-anything wildcard.
        QCOMPARE(_client->get("/api/v1/mail/directory?q=%25", _asha).json().value("items").toArray().size(),
                 0);

        // A blocked address is stored in lower case whatever case it was given in. Unblocking with
        // "unblock" set removes it again.
        Answer blocks = _client->post("/api/v1/mail/blocks", {{"address", "Vikram@Zolmar.test"}}, _asha);
        QVERIFY(blocks.json().value("items").toArray().contains("vikram@zolmar.test"));
        blocks =
            _client->post("/api/v1/mail/blocks", {{"address", "vikram@zolmar.test"}, {"unblock", 1}}, _asha);
        QVERIFY(!blocks.json().value("items").toArray().contains("vikram@zolmar.test"));
        QCOMPARE(_client->post("/api/v1/mail/blocks", {{"address", "not an address"}}, _asha).status, 400);
        // After adding and removing one block, exactly one blocked address remains in the list.
        QCOMPARE(_client->get("/api/v1/mail/blocks", _asha).json().value("items").toArray().size(), 1);

        // A new label is added at the end of the returned list with a colour string beginning with
        // "#".
        const Answer made = _client->post("/api/v1/mail/labels", {{"name", "Receipts"}}, _asha);
        const QJsonArray labels = made.json().value("labels").toArray();
        QCOMPARE(labels.last().toObject().value("name").toString(), "Receipts");
        QVERIFY(labels.last().toObject().value("color").toString().startsWith('#'));
        // Reusing a label name is 409, and a name of only spaces is 400. Deleting the new label
        // returns the list one entry shorter.
        QCOMPARE(_client->post("/api/v1/mail/labels", {{"name", "Receipts"}}, _asha).status, 409);
        QCOMPARE(_client->post("/api/v1/mail/labels", {{"name", "  "}}, _asha).status, 400);
        const qint64 id = labels.last().toObject().value("id").toInteger();
        const Answer removed =
            _client->post(QStringLiteral("/api/v1/mail/labels/%1/delete").arg(id), {}, _asha);
        QCOMPARE(removed.json().value("labels").toArray().size(), labels.size() - 1);
    }

    void poll()
    {
        // Polling from 0 returns a positive cursor. Polling from that cursor with nothing new
        // gives an empty "new" list.
        const QJsonObject first = _client->get("/api/v1/mail/poll?since=0", _asha).json();
        const qint64 cursor = first.value("cursor").toInteger();
        QVERIFY(cursor > 0);
        QVERIFY(first.contains("counts"));
        QCOMPARE(_client->get(QStringLiteral("/api/v1/mail/poll?since=%1").arg(cursor), _asha)
                     .json()
                     .value("new")
                     .toArray()
                     .size(),
                 0);
        // Another account sends one message to the main account, so the next poll from the same
        // cursor must report exactly that one arrival. It carries the sender's display name, the
        // subject, a thread id and a later cursor.
        const QByteArray sita = _client->signIn("sita", "demo-pass-1");
        QCOMPARE(_client
                     ->post("/api/v1/mail/send",
                            {{"to", QJsonArray{"asha@zolmar.test"}}, {"subject", "Ping"}, {"body", "hello"}},
                            sita)
                     .status,
                 200);
        const QJsonObject next =
            _client->get(QStringLiteral("/api/v1/mail/poll?since=%1").arg(cursor), _asha).json();
        QCOMPARE(next.value("new").toArray().size(), 1);
        const QJsonObject arrival = next.value("new").toArray().first().toObject();
        QCOMPARE(arrival.value("from").toString(), "Sita Das");
        QCOMPARE(arrival.value("subject").toString(), "Ping");
        QVERIFY(arrival.value("thread_id").toInteger() > 0);
        QVERIFY(next.value("cursor").toInteger() > cursor);
        // A negative cursor is 400.
        QCOMPARE(_client->get("/api/v1/mail/poll?since=-1", _asha).status, 400);
    }

    void gateway()
    {
        // The main account is not allowed in the gateway admin, so it gets 403. The account signed
        // in next is allowed, and its gateway starts disabled with SMTP port 465.
        QCOMPARE(_client->get("/api/v1/mail/admin/gateway", _asha).status, 403);
        const QByteArray ravi = _client->signIn("ravi", "ravi-demo-1");
        const QJsonObject empty = _client->get("/api/v1/mail/admin/gateway", ravi).json();
        QCOMPARE(empty.value("gateway").toObject().value("enabled").toBool(), false);
        QCOMPARE(empty.value("gateway").toObject().value("smtp_port").toInt(), 465);
        // The saved answer must report that a password is set without the password text appearing
        // anywhere in the body. It must also include an inbound URL and DNS records with MX first.
        const Answer saved = _client->post("/api/v1/mail/admin/gateway",
                                           {{"enabled", true},
                                            {"customers", false},
                                            {"smtp_host", "smtp.relay.test"},
                                            {"smtp_user", "mailer"},
                                            {"smtp_port", 587},
                                            {"daily", 20},
                                            {"smtp_password", "s3cret"},
                                            {"new_token", true}},
                                           ravi);
        const QJsonObject gateway = saved.json().value("gateway").toObject();
        QCOMPARE(gateway.value("smtp_password_set").toBool(), true);
        QVERIFY(!saved.body.contains("s3cret"));
        QCOMPARE(gateway.value("smtp_port").toInt(), 587);
        QVERIFY(saved.json().value("inbound_url").toString().contains("/api/v1/mail/inbound/"));
        QCOMPARE(saved.json().value("dns").toArray().first().toObject().value("type").toString(), "MX");
        // A port above 65535 is refused with 400.
        QCOMPARE(_client->post("/api/v1/mail/admin/gateway", {{"smtp_port", 70000}}, ravi).status, 400);
        // A test send to an address outside the domain is refused with ok false and an error text.
        // A test send to a local address succeeds.
        const QJsonObject outside =
            _client->post("/api/v1/mail/admin/gateway/test", {{"to", "x@gmail.test"}}, ravi).json();
        QCOMPARE(outside.value("ok").toBool(), false);
        QVERIFY(!outside.value("error").toString().isEmpty());
        QCOMPARE(_client->post("/api/v1/mail/admin/gateway/test", {{"to", "asha@zolmar.test"}}, ravi)
                     .json()
                     .value("ok")
                     .toBool(),
                 true);
        // With the gateway enabled, the main account's profile now reports the external flag as
        // true.
        QCOMPARE(_client->get("/api/v1/mail/me", _asha).json().value("external").toBool(), true);
    }

    // A data folder the service makes itself: mail, files and sessions are for its own user only,
    // whatever the file-creation mask it was started with.
    void dataIsPrivate()
    {
        // The "fresh" subfolder does not exist yet, so the service has to create the data folder
        // itself, which is the case under test. Port 0 lets the system choose a free port.
        QTemporaryDir parent;
        const QString data = parent.path() + "/fresh";
        QProcess service;
        service.start(ZOLMAR_SERVICE_BINARY, {"--demo", "--port", "0", "--data", data});
        QVERIFY(service.waitForStarted());
        // Waits up to 20 seconds, in 100 ms reads, for the first line the service prints.
        QTRY_VERIFY_WITH_TIMEOUT(
            service.canReadLine() || (service.waitForReadyRead(100) && service.canReadLine()), 20000);
        // The first five characters of that first line are dropped, and the rest is used as the
        // port after 127.0.0.1.
        ServiceClient client("http://127.0.0.1:" + QString::fromLatin1(service.readLine().trimmed().mid(5)));
        // An upload makes sure the attachment store has written a file before permissions are
        // checked.
        QCOMPARE(client.upload("private.txt", "not for others", client.signIn("asha", "asha-demo-1")).status,
                 200);
        // Any group or other bit on the folder or on any entry below it, hidden ones included,
        // fails the test and names the offending path.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QVERIFY(!(QFileInfo(data).permissions() & others));
        QStringList seen;
        QDirIterator entries(data, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry(entries.next());
            QVERIFY2(!(entry.permissions() & others), qPrintable(entry.filePath()));
            seen.append(entry.fileName());
        }
        // Requiring these entries shows the walk actually covered the database, its write-ahead
        // log and the two folders, so a clean result is not just the result of an empty tree.
        for (const char *name : {"service.sqlite", "service.sqlite-wal", "attachments", "static"})
            QVERIFY2(seen.contains(name), name);
        // The process is stopped here, so a failed check above leaves it to the QProcess
        // destructor.
        service.terminate();
        QVERIFY(service.waitForFinished());
    }

    // Last, as it moves the service's clock: uploads that no draft or mail uses wait a day, then go.
    void unusedFilesGoAfterADay()
    {
        // Uploads a file whose content is "bytes of " followed by its name and returns the
        // attachment id as a JSON value.
        const auto upload = [&](const QByteArray &name) {
            return _client->upload(name, "bytes of " + name, _asha)
                .json()
                .value("attachment")
                .toObject()
                .value("id");
        };
        // Checks the stored file directly, at the attachments folder under the data directory
        // named by the numeric id.
        const auto onDisk = [&](const QJsonValue &id) {
            return QFile::exists(
                QStringLiteral("%1/attachments/%2").arg(_service.dataDir()).arg(id.toInteger()));
        };
        // Four files end in different states: never referenced, referenced by a draft that is
        // later deleted, kept in a live draft, and sent in a mail.
        const QJsonValue neverUsed = upload("never-used.txt");
        const QJsonValue discarded = upload("discarded.txt");
        const QJsonValue inDraft = upload("in-draft.txt");
        const QJsonValue sent = upload("sent.txt");
        const qint64 draft =
            _client->post("/api/v1/mail/drafts", {{"attachments", QJsonArray{discarded}}}, _asha)
                .json()
                .value("draft")
                .toObject()
                .value("id")
                .toInteger();
        QCOMPARE(_client->post(QStringLiteral("/api/v1/mail/drafts/%1/delete").arg(draft), {}, _asha).status,
                 200);
        QCOMPARE(_client->post("/api/v1/mail/drafts", {{"attachments", QJsonArray{inDraft}}}, _asha).status,
                 200);
        QCOMPARE(_client
                     ->post("/api/v1/mail/send",
                            {{"to", QJsonArray{"sita@zolmar.test"}}, {"attachments", QJsonArray{sent}}},
                            _asha)
                     .status,
                 200);

        // At 23 hours every file must still exist. At 25 hours, past the one-day wait, only the
        // two unreferenced files are gone.
        QVERIFY(_service.advanceClock(23 * 3600));
        for (const QJsonValue &id : {neverUsed, discarded, inDraft, sent})
            QVERIFY(onDisk(id));
        QVERIFY(_service.advanceClock(2 * 3600));
        QVERIFY(!onDisk(neverUsed));
        QVERIFY(!onDisk(discarded));
        QVERIFY(onDisk(inDraft));
        QVERIFY(onDisk(sent));
        // A removed file also answers 404 over HTTP, while the sent file still downloads with its
        // original content.
        const QString path = QStringLiteral("/api/v1/mail/attachments/%1");
        QCOMPARE(_client->get(path.arg(neverUsed.toInteger()), _asha).status, 404);
        QCOMPARE(_client->get(path.arg(sent.toInteger()), _asha).body, "bytes of sent.txt");
    }

    // The relay password lives only as a hash, the inbound address changes only when asked, and a test
    // to an outside address is kept on the service instead of going to a relay.
    void gatewaySecretsAndTestSends()
    {
        const QByteArray ravi = _client->signIn("ravi", "ravi-demo-1");
        // The form has no password field. Posting it later shows that leaving the password out
        // keeps the stored one rather than clearing it.
        const QJsonObject form{{"enabled", true}, {"smtp_host", "smtp.relay.test"}, {"smtp_user", "mailer"}};
        QJsonObject withPassword = form;
        // The password has surrounding spaces. The file scan below looks for the inner text, so it
        // catches a stored copy whether or not it was trimmed.
        withPassword.insert("smtp_password", "  relay pass 42 ");
        const QJsonObject first = _client->post("/api/v1/mail/admin/gateway", withPassword, ravi).json();
        const QString inbound = first.value("inbound_url").toString();
        QVERIFY(!inbound.isEmpty());

        // Without new_token the inbound URL stays the same. With new_token a different URL is
        // returned, and a later GET reports the new one.
        const QJsonObject kept = _client->post("/api/v1/mail/admin/gateway", form, ravi).json();
        QCOMPARE(kept.value("inbound_url").toString(), inbound);
        QCOMPARE(kept.value("gateway").toObject().value("smtp_password_set").toBool(), true);
        QJsonObject renew = form;
        renew.insert("new_token", true);
        const QString renewed =
            _client->post("/api/v1/mail/admin/gateway", renew, ravi).json().value("inbound_url").toString();
        QVERIFY(!renewed.isEmpty());
        QVERIFY(renewed != inbound);
        QCOMPARE(_client->get("/api/v1/mail/admin/gateway", ravi).json().value("inbound_url").toString(),
                 renewed);

        // Every DNS record name must end in the mail domain.
        for (const QJsonValue &record : kept.value("dns").toArray())
            QVERIFY2(record.toObject().value("name").toString().endsWith("zolmar.test"),
                     qPrintable(record.toObject().value("name").toString()));

        // A mixed-case outside address is expected to be recorded in lower case. The count query
        // below looks up the lower-case form and expects exactly one row.
        const QJsonObject test =
            _client->post("/api/v1/mail/admin/gateway/test", {{"to", "Friend@Gmail.test"}}, ravi).json();
        QCOMPARE(test.value("ok").toBool(), false);
        QVERIFY(!test.value("error").toString().isEmpty());

        // Every file under the data directory is read whole, and none may contain the password
        // text.
        QDirIterator files(_service.dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("relay pass 42"), qPrintable(file.fileName()));
        }
        {
            // A named, read-only connection lets the test read the service's database without
            // writing to it. The inner block destroys the database handle and the queries before
            // removeDatabase, which Qt needs for the connection to be released.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
            db.setDatabaseName(_service.dataDir() + "/service.sqlite");
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            QVERIFY(db.open());
            QSqlQuery hash(db);
            QVERIFY(hash.exec("SELECT value FROM settings WHERE key='gateway_password_hash'") && hash.next());
            // The stored value must be an Argon2id hash in its standard text form, not the
            // password.
            QVERIFY(hash.value(0).toString().startsWith("$argon2id$"));
            QSqlQuery tests(db);
            QVERIFY(tests.exec("SELECT COUNT(*) FROM gateway_tests WHERE address='friend@gmail.test'") &&
                    tests.next());
            QCOMPARE(tests.value(0).toInt(), 1);
        }
        QSqlDatabase::removeDatabase("inspect");
    }
};

// Runs the tests with a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(ServerMail)
#include "tst_server_mail.moc"
