/*
 * Drives the thread page's state through a recording server, with an item model tester watching
 * its message list. Each test registers canned answers, builds the state on an open navigator page
 * and triggers actions, then checks the requests sent, the notices, the navigator's depth and the
 * store. Small builders make thread answers whose messages start from one default and take
 * overriding keys. The page is built in a fixed order: store, session and navigator, then the
 * navigator page, then the thread id, and only then componentComplete, which starts the load.
 */
#include "mail_fixture.h"
#include "screens/thread_screen.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

namespace {
const QString threadPath = QStringLiteral("/api/v1/mail/threads/42");
const QString actionPath = QStringLiteral("/api/v1/mail/threads/42/action");
// The notice and error text expected whenever the fixture is offline and no request can reach the
// server.
const QString unreachable = QStringLiteral("Could not reach ZOLMAR — check your internet connection.");

QJsonObject person(const QString &name, const QString &address)
{
    return {{"name", name}, {"address", address}};
}

// Keys in extra replace the defaults, since QJsonObject::insert overwrites. The default body holds
// a newline, a tab and a double space so that the one-line preview and the copied text can be told
// apart.
QJsonObject message(qint64 id, QJsonObject extra = {})
{
    QJsonObject object{{"id", id},
                       {"from", person("Ravi", "ravi@zolmar.in")},
                       {"to", QJsonArray{person("Anu", "anu@zolmar.in")}},
                       {"body", "Hello\n\tthere  friend"},
                       {"at", "2025-03-10T20:00:00"},
                       {"read", true},
                       {"folder", "inbox"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The answer also carries an inbox count of 3, which a live load passes on to the store.
QJsonObject threadAnswer(QJsonArray messages, const QString &subject = QStringLiteral("Plans"))
{
    return {{"subject", subject}, {"messages", messages}, {"counts", QJsonObject{{"inbox", 3}}}};
}

// Gives an empty string for any entry that lacks a "key".
QStringList keys(const QVariantList &entries)
{
    QStringList list;
    for (const auto &entry : entries)
        list << entry.toMap().value("key").toString();
    return list;
}
} // namespace

class TestThreadScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailFixture> f;
    std::unique_ptr<ThreadScreenState> state;

    // Only for answers that load: it waits until the page has data, so a failing answer would time
    // out here.
    void start(const QJsonObject &answer)
    {
        f->server.answerJson("GET", threadPath, 200, answer);
        startAsIs();
        QTRY_VERIFY(state->hasData());
    }

    // Registers no thread answer, for tests that set their own failing answer or go offline first.
    void startAsIs()
    {
        state = std::make_unique<ThreadScreenState>();
        // The tester is parented to the state, so it is deleted with the state; it turns any
        // breach of the model's rules into a QtTest failure.
        new QAbstractItemModelTester(state->messages(),
                                     QAbstractItemModelTester::FailureReportingMode::QtTest, state.get());
        state->setStore(&f->store);
        state->setSession(&f->session);
        state->setNavigator(&f->navigator);
        // The page is on the navigator, so closing it has a page to return to.
        f->navigator.open(QStringLiteral("ThreadScreen"), {{"threadId", 42}});
        state->setThreadId(42);
        state->componentComplete();
    }

    // Reads the open flag of each row in order, one entry per message.
    [[nodiscard]] QList<bool> openCards() const
    {
        QList<bool> open;
        for (int row = 0; row < state->messages()->rowCount(); ++row)
            open << state->messages()
                        ->data(state->messages()->index(row), MessageListModel::OpenRole)
                        .toBool();
        return open;
    }

private slots:
    void init()
    {
        f = std::make_unique<MailFixture>();
        // The own address is set before each test; the cache entry checked later is keyed by the
        // part of this address before the @.
        f->store.setMe(QJsonObject{{"me", QJsonObject{{"address", "anu@zolmar.in"}}}});
    }

    void cleanup()
    {
        state.reset();
        f.reset();
    }

    // The last card and unread cards open; a card the user opened stays open across reloads.
    void expandedCards()
    {
        start(threadAnswer({message(1), message(2, {{"read", false}}), message(3)}));
        // Message 2 is unread and message 3 is last, so only the first card starts closed.
        QCOMPARE(openCards(), (QList<bool>{false, true, true}));
        QCOMPARE(f->store.counts().value("inbox"), 3);
        // A live load also saves the thread into the preferences under the user's cache key.
        QVERIFY(f->prefs.get(MailStore::cacheEntry(QStringLiteral("anu"), QStringLiteral("thread|42")))
                    .has_value());

        // Toggle takes message ids, not rows: from false, true, true, id 1 opens row 0 and id 3
        // closes row 2, giving true, true, false.
        state->toggle(1);
        state->toggle(3);
        QCOMPARE(openCards(), (QList<bool>{true, true, false}));

        // Starring keeps the page and reloads it: the cards the user opened stay open, the last opens again.
        f->server.answerJson("POST", actionPath, 200, QJsonObject{});
        // The reload marks message 2 read and stars message 3; row 1 stays open even though it is
        // no longer unread.
        f->server.answerJson("GET", threadPath, 200,
                             threadAnswer({message(1), message(2), message(3, {{"starred", true}})}));
        QCOMPARE(keys(state->menuEntries()).at(1), QStringLiteral("star"));
        state->trigger(QStringLiteral("star"));
        QTRY_VERIFY(state->starred());
        // Starring keeps the page open and shows no notice, unlike the actions that close the
        // page.
        QCOMPARE(f->navigator.depth(), 1);
        QVERIFY(f->notices.isEmpty());
        QCOMPARE(openCards(), (QList<bool>{true, true, true}));
        QCOMPARE(keys(state->menuEntries()).at(1), QStringLiteral("unstar"));
        QCOMPARE(f->sent("POST", actionPath)[0].json(), (QJsonObject{{"action", "star"}}));
    }

    void barAndMenuByFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("bar");
        QTest::addColumn<QStringList>("menu");
        // The folder of the last message decides the entries; the first message is always in the
        // inbox. In trash the bar has delete instead of trash; in spam the menu drops spam; in
        // sent and drafts it offers neither inbox nor spam.
        QTest::newRow("inbox") << "inbox" << QStringList{"archive", "trash", "unread", "more"}
                               << QStringList{"labels", "star", "spam", "block"};
        QTest::newRow("trash") << "trash" << QStringList{"delete", "unread", "more"}
                               << QStringList{"labels", "star", "inbox", "spam", "block"};
        QTest::newRow("spam") << "spam" << QStringList{"trash", "unread", "more"}
                              << QStringList{"labels", "star", "inbox", "block"};
        QTest::newRow("archive") << "archive" << QStringList{"trash", "unread", "more"}
                                 << QStringList{"labels", "star", "inbox", "spam", "block"};
        QTest::newRow("sent") << "sent" << QStringList{"trash", "unread", "more"}
                              << QStringList{"labels", "star", "block"};
        QTest::newRow("drafts") << "drafts" << QStringList{"trash", "unread", "more"}
                                << QStringList{"labels", "star", "block"};
        QTest::newRow("no folder") << "" << QStringList{"trash", "unread", "more"}
                                   << QStringList{"labels", "star", "spam", "block"};
    }

    void barAndMenuByFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, bar);
        QFETCH(QStringList, menu);
        start(threadAnswer({message(1, {{"folder", "inbox"}}), message(2, {{"folder", folder}})}));
        QCOMPARE(keys(state->barActions()), bar);
        QCOMPARE(keys(state->menuEntries()), menu);
        // The block entry is always last in the menu, and its text names the sender's address.
        QCOMPARE(state->menuEntries().constLast().toMap().value("text").toString(),
                 QStringLiteral("Block ravi@zolmar.in"));
    }

    void nothingInTheBarBeforeTheThreadArrives()
    {
        f->server.answer("GET", threadPath, 500, jsonText({{"error", "Broken"}}));
        startAsIs();
        QTRY_COMPARE(state->error(), QStringLiteral("Broken"));
        // With no thread loaded, the bar and the menu stay empty.
        QVERIFY(state->barActions().isEmpty());
        QVERIFY(state->menuEntries().isEmpty());
    }

    void replyAll_data()
    {
        QTest::addColumn<QJsonArray>("to");
        QTest::addColumn<QJsonArray>("cc");
        QTest::addColumn<bool>("shown");
        const QJsonObject a = person("A", "a@zolmar.in");
        const QJsonObject b = person("B", "b@zolmar.in");
        // Reply-all is offered when the last message has two or more recipients across to and cc,
        // and hidden for a single recipient.
        QTest::newRow("two to") << QJsonArray{a, b} << QJsonArray{} << true;
        QTest::newRow("one to one cc") << QJsonArray{a} << QJsonArray{b} << true;
        QTest::newRow("one to") << QJsonArray{a} << QJsonArray{} << false;
    }

    void replyAll()
    {
        QFETCH(QJsonArray, to);
        QFETCH(QJsonArray, cc);
        QFETCH(bool, shown);
        // The first message has no recipients at all, showing that only the last message decides.
        start(threadAnswer({message(1, {{"to", QJsonArray{}}}), message(2, {{"to", to}, {"cc", cc}})}));
        QVERIFY(state->showReplies());
        QCOMPARE(state->showReplyAll(), shown);

        // Replies answer the last message; the page reloads when compose closes.
        QSignalSpy pushed(&f->navigator, &Navigator::pushRequested);
        state->reply(QStringLiteral("all"));
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed[0][0].toString(), QStringLiteral("ComposeScreen"));
        // The reply points at id 2, the last message.
        QCOMPARE(pushed[0][1].toMap().value("replyTo").toMap().value("id").toLongLong(), 2);
        QCOMPARE(pushed[0][1].toMap().value("mode").toString(), QStringLiteral("all"));
        // Old requests are cleared so that the one fetch counted next can only be the reload after
        // compose closes.
        f->server.clearRequests();
        f->navigator.pop();
        QTRY_COMPARE(f->sent("GET", threadPath).size(), 1);
    }

    void lastDraftHidesReplies()
    {
        // When the last message is the user's own draft, both reply buttons are hidden and its
        // card shows "me" as the sender.
        start(threadAnswer({message(1), message(2, {{"status", "draft"}, {"mine", true}})}));
        QVERIFY(!state->showReplies());
        QVERIFY(!state->showReplyAll());
        QCOMPARE(state->messages()->data(state->messages()->index(1), MessageListModel::DraftRole).toBool(),
                 true);
        QCOMPARE(state->messages()
                     ->data(state->messages()->index(1), MessageListModel::DisplayNameRole)
                     .toString(),
                 QStringLiteral("me"));

        QSignalSpy pushed(&f->navigator, &Navigator::pushRequested);
        state->editDraft();
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed[0][0].toString(), QStringLiteral("ComposeScreen"));
        // Editing the draft opens compose with the thread's id, not a message id.
        QCOMPARE(pushed[0][1].toMap().value("draftThread").toLongLong(), 42);
    }

    void cards()
    {
        // An empty subject and a sender with no name check the fallbacks: "(no subject)" and the
        // bare address.
        start(threadAnswer(
            {message(1, {{"cc", QJsonArray{person("Cy", "c@x.in"), person("Di", "d@x.in")}},
                         {"from", QJsonObject{{"address", "ravi@zolmar.in"}}},
                         {"attachments", QJsonArray{QJsonObject{{"id", 5}, {"name", "a.pdf"}, {"size", 1536}},
                                                    QJsonObject{{"id", 6}, {"name", "b.txt"}}}}})},
            ""));
        const auto data = [this](int role) {
            return state->messages()->data(state->messages()->index(0), role);
        };
        QCOMPARE(state->subject(), QStringLiteral("(no subject)"));
        QCOMPARE(data(MessageListModel::DisplayNameRole).toString(), QStringLiteral("ravi@zolmar.in"));
        QCOMPARE(data(MessageListModel::RecipientsRole).toString(), QStringLiteral("to Anu · cc Cy, Di"));
        // The one-line body joins words with single spaces, dropping the newline, the tab and the
        // double space.
        QCOMPARE(data(MessageListModel::BodyLineRole).toString(), QStringLiteral("Hello there friend"));
        const QVariantList files = data(MessageListModel::AttachmentsRole).toList();
        QCOMPARE(files.size(), 2);
        // Sizes are shown in whole units: 1536 bytes is 1.5 KB, shown as 2 KB, and a missing size
        // reads as 0 B.
        QCOMPARE(files[0].toMap().value("label").toString(), QStringLiteral("a.pdf · 2 KB"));
        QCOMPARE(files[1].toMap().value("label").toString(), QStringLiteral("b.txt · 0 B"));
    }

    void ownMessagesOnlyHaveNoBlockEntry()
    {
        const QJsonObject me{{"name", "Anu"}, {"address", "anu@zolmar.in"}};
        start(threadAnswer(
            {message(1, {{"from", me}, {"mine", true}}), message(2, {{"from", me}, {"mine", true}})}));
        // When every message is the user's own there is no other sender, so the menu has no block
        // entry.
        QVERIFY(state->otherSender().isEmpty());
        QVERIFY(!keys(state->menuEntries()).contains("block"));
    }

    void blockTheOtherSender()
    {
        start(threadAnswer({message(1, {{"from", person("Zed", "zed@zolmar.in")}}),
                            message(2, {{"from", person("Anu", "anu@zolmar.in")}, {"mine", true}})}));
        // The other sender comes from the first message that is not the user's own, even though it
        // is not the last one.
        QCOMPARE(state->otherSender(), QStringLiteral("zed@zolmar.in"));
        f->server.answerJson("POST", QStringLiteral("/api/v1/mail/blocks"), 200,
                             QJsonObject{{"items", QJsonArray{}}});
        const int revision = f->store.revision();
        state->trigger(QStringLiteral("block"));
        // Blocking closes the page, shows a notice naming the address and raises the store's
        // revision by one.
        QTRY_COMPARE(f->navigator.depth(), 0);
        QCOMPARE(f->notices, QStringList{"Blocked: zed@zolmar.in"});
        QCOMPARE(f->sent("POST", QStringLiteral("/api/v1/mail/blocks"))[0].json(),
                 (QJsonObject{{"address", "zed@zolmar.in"}}));
        QCOMPARE(f->store.revision(), revision + 1);
    }

    void labelToggle()
    {
        f->store.setLabels(QJsonObject{{"labels", QJsonArray{QJsonObject{{"id", 1}, {"name", "Work"}},
                                                             QJsonObject{{"id", 2}, {"name", "Home"}}}}});
        start(threadAnswer({message(1, {{"labels", QJsonArray{2}}}), message(2)}));
        const QVariantList rows = state->labelRows();
        QCOMPARE(rows.size(), 2);
        // A label counts as checked when any message carries it; here only the first message has
        // label 2.
        QCOMPARE(rows[0].toMap().value("checked").toBool(), false);
        QCOMPARE(rows[1].toMap().value("checked").toBool(), true);

        f->server.answerJson("POST", actionPath, 200, QJsonObject{});
        // Choosing a checked label sends unlabel, and choosing an unchecked one sends label, each
        // with the label's id.
        state->chooseLabel(2);
        QTRY_COMPARE(f->sent("POST", actionPath).size(), 1);
        QCOMPARE(f->sent("POST", actionPath)[0].json(),
                 (QJsonObject{{"action", "unlabel"}, {"label_id", 2}}));
        state->chooseLabel(1);
        QTRY_COMPARE(f->sent("POST", actionPath).size(), 2);
        QCOMPARE(f->sent("POST", actionPath)[1].json(), (QJsonObject{{"action", "label"}, {"label_id", 1}}));
    }

    void newLabelIsTrimmedAndPutOn()
    {
        start(threadAnswer({message(1)}));
        f->server.answerJson("POST", QStringLiteral("/api/v1/mail/labels"), 200,
                             QJsonObject{{"labels", QJsonArray{QJsonObject{{"id", 9}, {"name", "Trips"}}}}});
        f->server.answerJson("POST", actionPath, 200, QJsonObject{});
        // The blank name sends nothing. The trimmed name creates the label, and the id from the
        // answer, 9, is then put on the thread.
        state->createLabel(QStringLiteral("   "));
        state->createLabel(QStringLiteral("  Trips  "));
        QTRY_COMPARE(f->sent("POST", actionPath).size(), 1);
        QCOMPARE(f->sent("POST", QStringLiteral("/api/v1/mail/labels")).size(), 1);
        QCOMPARE(f->sent("POST", QStringLiteral("/api/v1/mail/labels"))[0].json(),
                 (QJsonObject{{"name", "Trips"}}));
        QCOMPARE(f->store.labels().size(), 1);
        QCOMPARE(f->sent("POST", actionPath)[0].json(), (QJsonObject{{"action", "label"}, {"label_id", 9}}));
    }

    void newLabelRefusedShowsTheMessage()
    {
        start(threadAnswer({message(1)}));
        f->server.answer("POST", QStringLiteral("/api/v1/mail/labels"), 400,
                         jsonText({{"error", "Too many labels"}}));
        state->createLabel(QStringLiteral("X"));
        QTRY_COMPARE(f->notices, QStringList{"Too many labels"});
    }

    void actionsCloseWithTheirNotice()
    {
        start(threadAnswer({message(1)}));
        // The action's answer carries counts that replace the store's, and the inbox count drops
        // from 3 to 0.
        f->server.answerJson("POST", actionPath, 200, QJsonObject{{"counts", QJsonObject{{"inbox", 0}}}});
        const int revision = f->store.revision();
        state->trigger(QStringLiteral("archive"));
        QTRY_COMPARE(f->navigator.depth(), 0);
        QCOMPARE(f->notices, QStringList{"Archived"});
        QCOMPARE(f->store.revision(), revision + 1);
        QCOMPARE(f->store.counts().value("inbox"), 0);

        // The page is opened again so that the second action has a page to close.
        f->navigator.open(QStringLiteral("ThreadScreen"), {{"threadId", 42}});
        state->trigger(QStringLiteral("unread"));
        QTRY_COMPARE(f->navigator.depth(), 0);
        // Marking unread closes the page without a notice of its own.
        QCOMPARE(f->notices.size(), 1);
        QCOMPARE(f->sent("POST", actionPath)[1].json(), (QJsonObject{{"action", "unread"}}));
    }

    void failedActionKeepsThePage()
    {
        start(threadAnswer({message(1)}));
        // A refused action shows the service's message and leaves the page open.
        f->server.answer("POST", actionPath, 409, jsonText({{"error", "Already moved"}}));
        state->trigger(QStringLiteral("trash"));
        QTRY_COMPARE(f->notices, QStringList{"Already moved"});

        f->goOffline();
        state->trigger(QStringLiteral("spam"));
        QTRY_COMPARE(f->notices.size(), 2);
        QCOMPARE(f->notices[1], unreachable);
        QCOMPARE(f->navigator.depth(), 1);
        // Even offline, a failed action keeps the page and the thread it shows.
        QVERIFY(state->hasData());
    }

    void saveAttachment()
    {
        start(threadAnswer({message(1)}));
        // The attachment answer carries raw bytes and a content type instead of JSON.
        f->server.answer("GET", QStringLiteral("/api/v1/mail/attachments/5"),
                         CannedAnswer{200, QByteArray("PDF-BYTES"), {{"Content-Type", "application/pdf"}}});
        QSignalSpy asked(state.get(), &ThreadScreenState::saveRequested);

        // The offered name cannot lead out of the folder the user picks.
        state->download(5, QStringLiteral("../../.config/autostart\\x.desktop"));
        // The save question comes once the bytes have arrived. Its first argument is a ticket, and
        // its second is the offered file name.
        QTRY_COMPARE(asked.count(), 1);
        // Slashes and backslashes become underscores while the dots stay, so the name cannot name
        // another folder.
        QCOMPARE(asked[0][1].toString(), QStringLiteral(".._.._.config_autostart_x.desktop"));

        // Cancelling says nothing.
        state->saveAnswered(asked[0][0].toInt(), QUrl());
        QVERIFY(f->notices.isEmpty());

        state->download(5, QStringLiteral("report.pdf"));
        QTRY_COMPARE(asked.count(), 2);
        QCOMPARE(asked[1][1].toString(), QStringLiteral("report.pdf"));
        const QString target = f->dir.filePath(QStringLiteral("report.pdf"));
        state->saveAnswered(asked[1][0].toInt(), QUrl::fromLocalFile(target));
        // The notice appears as soon as the answer is given, because the file is written at that
        // moment.
        QCOMPARE(f->notices, QStringList{"Saved"});
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("PDF-BYTES"));

        // An answer for a ticket already answered does nothing.
        state->saveAnswered(asked[1][0].toInt(), QUrl::fromLocalFile(target));
        QCOMPARE(f->notices.size(), 1);
    }

    void failedDownloadSaysSo()
    {
        start(threadAnswer({message(1)}));
        f->server.answer("GET", QStringLiteral("/api/v1/mail/attachments/5"), 404,
                         jsonText({{"error", "gone"}}));
        QSignalSpy asked(state.get(), &ThreadScreenState::saveRequested);
        // A failed download shows its notice and never asks where to save.
        state->download(5, QStringLiteral("a.pdf"));
        QTRY_COMPARE(f->notices, QStringList{"Could not download the file."});
        QCOMPARE(asked.count(), 0);

        // A folder that cannot be written is a failed download too.
        f->server.answer("GET", QStringLiteral("/api/v1/mail/attachments/5"), 200, "x");
        state->download(5, QStringLiteral("a.pdf"));
        QTRY_COMPARE(asked.count(), 1);
        // The folder does not exist, so writing fails and the same failure notice is shown.
        state->saveAnswered(asked[0][0].toInt(), QUrl::fromLocalFile(f->dir.filePath("missing/dir/a.pdf")));
        QCOMPARE(f->notices.size(), 2);
        QCOMPARE(f->notices[1], QStringLiteral("Could not download the file."));
    }

    void copyPutsTheBodyOnTheClipboard()
    {
        start(threadAnswer({message(1)}));
        state->copy(1);
        // Copy takes the message id and copies the raw body, without the whitespace joining used
        // by the one-line preview.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Hello\n\tthere  friend"));
        QCOMPARE(f->notices, QStringList{"Copied"});
    }

    void failedReloadKeepsTheShownThread()
    {
        start(threadAnswer({message(1)}, QStringLiteral("Plans")));
        f->server.answer("GET", threadPath, 500, jsonText({{"error", "Broken"}}));
        QSignalSpy errors(state.get(), &ThreadScreenState::errorChanged);
        state->load();
        // A failed reload reports its error once but keeps the thread already on show.
        QTRY_COMPARE(errors.count(), 1);
        QVERIFY(state->hasData());
        QCOMPARE(state->subject(), QStringLiteral("Plans"));
        QCOMPARE(state->messages()->rowCount(), 1);
    }

    void offlineReadsTheSavedCopy()
    {
        // A saved copy of the thread is put in the preferences before the page loads, under the
        // same key a live load writes.
        f->prefs.set(MailStore::cacheEntry(QStringLiteral("anu"), QStringLiteral("thread|42")),
                     QString::fromUtf8(jsonText(threadAnswer({message(1)}, QStringLiteral("Saved plans")))));
        f->goOffline();
        startAsIs();
        QTRY_VERIFY(state->hasData());
        QVERIFY(state->offline());
        QCOMPARE(state->subject(), QStringLiteral("Saved plans"));
        // The saved copy's inbox count of 3 is not passed to the store.
        QCOMPARE(f->store.counts().value("inbox"), 0);
    }

    void offlineWithoutCopy()
    {
        f->goOffline();
        startAsIs();
        QTRY_COMPARE(state->error(), unreachable);
        // Offline with no saved copy, the page shows the unreachable text and has no data.
        QVERIFY(!state->hasData());
    }

    void unauthorisedEndsTheSession()
    {
        f->signIn();
        // A 401 answer shows the service's message as the page error and also ends the session.
        f->server.answer("GET", threadPath, 401, jsonText({{"error", "Please sign in again."}}));
        startAsIs();
        QTRY_COMPARE(state->error(), QStringLiteral("Please sign in again."));
        QVERIFY(!f->session.signedIn());
    }
};

QTEST_MAIN(TestThreadScreen)
#include "tst_thread_screen.moc"
