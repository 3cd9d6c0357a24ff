/*
 * Tests MailboxScreenState against a MailFixture that supplies a fake server, store, session,
 * navigator and prefs. Each test gets a fresh fixture from init, whose threads endpoint by default
 * answers one final page of threads 1, 2 and 3. Most tests queue server answers, call start to
 * wire the state to the fixture and wait for the first load, then act through the state, store or
 * navigator. They then compare the requests the server recorded, and the rows the list model
 * exposes, with what is expected. QTRY macros wait for replies that arrive later, and
 * QTest::qWait(0) lets queued work run before a test checks that nothing was sent.
 */
#include "mail_fixture.h"
#include "screens/mailbox_screen.h"

#include <QAbstractItemModelTester>
#include <QColor>

namespace {
const QString threadsPath = QStringLiteral("/api/v1/mail/threads");
// Expected error text when the fake server is out of reach; it is compared verbatim in two tests.
const QString unreachable = QStringLiteral("Could not reach ZOLMAR — check your internet connection.");

// For example, actionPath(2) gives the action endpoint of thread 2, which the swipe, star and undo
// tests match their POSTs on.
QString actionPath(qint64 id)
{
    return QStringLiteral("/api/v1/mail/threads/%1/action").arg(id);
}
} // namespace

class TestMailboxScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<MailFixture> f;
    // Rebuilt by start or keys. It is reset in cleanup before f because it holds raw pointers into
    // the fixture.
    std::unique_ptr<MailboxScreenState> state;

    // Starts the screen on the store's current folder and waits for its first answer.
    void start()
    {
        state = std::make_unique<MailboxScreenState>();
        // The tester is parented to the state, so it lives as long as the model it watches. It
        // fails the running test on any breach of the model contract during inserts, removals or
        // updates.
        new QAbstractItemModelTester(state->items(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     state.get());
        // The store, session and navigator are all set before componentComplete, after which the
        // first load is awaited.
        state->setStore(&f->store);
        state->setSession(&f->session);
        state->setNavigator(&f->navigator);
        state->componentComplete();
        // Polls with the event loop running until the first reply has been handled, up to the
        // macro's default timeout.
        QTRY_VERIFY(!state->loading());
    }

    // Reads ThreadIdRole row by row, so comparisons check both which threads are shown and their
    // order.
    [[nodiscard]] QList<qint64> shownIds() const
    {
        QList<qint64> ids;
        for (int row = 0; row < state->items()->rowCount(); ++row)
            ids << state->items()
                       ->data(state->items()->index(row), ThreadListModel::ThreadIdRole)
                       .toLongLong();
        return ids;
    }

    [[nodiscard]] QVariant role(int row, int role) const
    {
        return state->items()->data(state->items()->index(row), role);
    }

private slots:
    void init()
    {
        f = std::make_unique<MailFixture>();
        // Tests that need a different first page queue their own answer before calling start.
        f->server.answerJson("GET", threadsPath, 200, page({1, 2, 3}, false));
    }

    void cleanup()
    {
        // The state goes first because it still points at the fixture's store, session and
        // navigator.
        state.reset();
        f.reset();
    }

    // No componentComplete is called here, so no load starts and only the key strings are checked.
    // Each changed call moves the revision on, so seven give a view key of folder, label 0, empty
    // query and revision 7. The cache key has no revision part.
    void keys()
    {
        state = std::make_unique<MailboxScreenState>();
        state->setStore(&f->store);
        for (int i = 0; i < 7; ++i)
            f->store.changed();
        QCOMPARE(state->_viewKey(), QStringLiteral("inbox|0||7"));
        QCOMPARE(state->cacheKey(), QStringLiteral("list|inbox|0|"));

        f->store.open(QStringLiteral("all"), 12);
        // The surrounding spaces are trimmed before the query enters the keys, giving "invoice". A
        // query of spaces alone clears q to an empty string.
        state->submitSearch(QStringLiteral("  invoice "));
        QCOMPARE(state->listKey(), QStringLiteral("all|12|invoice"));
        QCOMPARE(state->cacheKey(), QStringLiteral("list|all|12|invoice"));

        state->submitSearch(QStringLiteral("   "));
        QCOMPARE(state->q(), QString());
    }

    void firstPageShowsRowsAndTakesCounts()
    {
        // The first page reports more pages and inbox counts of 5, which the store takes.
        f->server.answerJson("GET", threadsPath, 200, page({1, 2, 3}, true, {{"inbox", 5}}));
        start();
        QCOMPARE(shownIds(), (QList<qint64>{1, 2, 3}));
        QVERIFY(state->hasMore());
        QVERIFY(!state->offline());
        QCOMPARE(f->store.counts().value("inbox"), 5);
        const auto sent = f->sent("GET", threadsPath);
        QCOMPARE(sent.size(), 1);
        // With no search, the request carries only view and page 0. Compare the search request
        // further down, where q sits between them.
        QCOMPARE(sent[0].query, (QList<QPair<QString, QString>>{{"view", "inbox"}, {"page", "0"}}));
        // The first page is kept for offline use under the list's cache key.
        QVERIFY(f->prefs.get(MailStore::cacheEntry(QStringLiteral("anu"), QStringLiteral("list|inbox|0|")))
                    .has_value());
    }

    // Refreshing the list on screen keeps it; another folder or a search shows the indicator.
    void refreshKeepsRowsSwitchShowsIndicator()
    {
        start();
        QSignalSpy loading(state.get(), &MailboxScreenState::loadingChanged);
        QSignalSpy refreshing(state.get(), &MailboxScreenState::refreshingChanged);
        // A refresh of the list already shown sets refreshing but never loading, so the loading
        // spy stays at zero and all three rows stay.
        state->refresh();
        QVERIFY(state->refreshing());
        QTRY_VERIFY(!state->refreshing());
        QCOMPARE(loading.count(), 0);
        QCOMPARE(state->items()->rowCount(), 3);

        // Opening another folder sets loading at once, and it clears when the reply arrives.
        f->store.open(QStringLiteral("sent"));
        QVERIFY(state->loading());
        QTRY_VERIFY(!state->loading());

        state->submitSearch(QStringLiteral("invoice"));
        QVERIFY(state->loading());
        QTRY_VERIFY(!state->loading());
        // The new request carries the new folder and the trimmed search, and starts again from
        // page 0.
        QCOMPARE(f->sent("GET", threadsPath).constLast().query,
                 (QList<QPair<QString, QString>>{{"view", "sent"}, {"q", "invoice"}, {"page", "0"}}));
    }

    // Only a change of folder, label, search or revision reloads; other store news only redraw.
    void reloadsOnlyWhenTheViewKeyChanges()
    {
        start();
        // Clears the recorded requests so only requests sent after the first load are counted.
        f->server.clearRequests();
        // New counts, new labels and reopening the current folder all leave the view key
        // unchanged, so none of them sends a GET.
        f->store.takeCounts(QJsonObject{{"counts", QJsonObject{{"inbox", 9}}}});
        f->store.setLabels(QJsonObject{{"labels", QJsonArray{QJsonObject{{"id", 1}, {"name", "Work"}}}}});
        f->store.open(QStringLiteral("inbox"));
        // Lets any queued reload run before the test asserts that none was sent.
        QTest::qWait(0);
        QCOMPARE(f->sent("GET", threadsPath).size(), 0);

        // changed moves the revision, which is part of the view key, so exactly one reload
        // follows.
        f->store.changed();
        QTRY_COMPARE(f->sent("GET", threadsPath).size(), 1);
    }

    void paging()
    {
        f->server.answerJson("GET", threadsPath, 200, page({1, 2, 3}, true));
        start();
        f->server.clearRequests();

        // A report of 301 starts no page, while 300 below does, so the trigger lies at 300 or
        // less.
        state->scrolled(301);
        QCOMPARE(state->loadingMore(), false);

        // A second report while the page is on its way asks for nothing more.
        f->server.answer("GET", threadsPath, 500, jsonText({{"error", "busy"}}));
        state->scrolled(300);
        QVERIFY(state->loadingMore());
        // While a page is loading, a further report sends nothing. After the 500, page stays 0 and
        // error stays empty, so a failed extra page is silent.
        state->scrolled(10);
        QTRY_VERIFY(!state->loadingMore());
        QCOMPARE(f->sent("GET", threadsPath).size(), 1);
        QCOMPARE(state->page(), 0);
        QVERIFY(state->error().isEmpty());

        // The failed page is asked for again on the next report.
        f->server.answerJson("GET", threadsPath, 200, page({4, 5}, false, {{"inbox", 77}}));
        state->scrolled(0);
        QTRY_VERIFY(!state->loadingMore());
        const auto sent = f->sent("GET", threadsPath);
        QCOMPARE(sent.size(), 2);
        // Both requests asked for page 1, so the failed page was asked for again rather than
        // skipped.
        QCOMPARE(MailFixture::queryValue(sent[0], "page"), QStringLiteral("1"));
        QCOMPARE(MailFixture::queryValue(sent[1], "page"), QStringLiteral("1"));
        QCOMPARE(shownIds(), (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(state->page(), 1);
        QVERIFY(!state->hasMore());
        // Counts of further pages are not taken.
        QVERIFY(f->store.counts().value("inbox") != 77);

        // Once hasMore is false, further reports start nothing.
        state->scrolled(0);
        QCOMPARE(state->loadingMore(), false);
    }

    // Rightwards archives and leftwards trashes. Inbox accepts both, sent and starred accept only
    // trash, and trash, drafts and spam accept neither.
    void swipeAcceptance_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("rightwards");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("inbox archive") << "inbox" << true << true;
        QTest::newRow("inbox trash") << "inbox" << false << true;
        QTest::newRow("sent archive springs back") << "sent" << true << false;
        QTest::newRow("sent trash") << "sent" << false << true;
        QTest::newRow("starred archive springs back") << "starred" << true << false;
        QTest::newRow("trash none") << "trash" << false << false;
        QTest::newRow("drafts none") << "drafts" << false << false;
        QTest::newRow("spam none") << "spam" << false << false;
        QTest::newRow("spam none rightwards") << "spam" << true << false;
    }

    void swipeAcceptance()
    {
        QFETCH(QString, view);
        QFETCH(bool, rightwards);
        QFETCH(bool, accepted);
        f->store.open(view);
        start();
        f->server.answerJson("POST", actionPath(2), 200, QJsonObject{});
        // A refused direction still goes through swiped, and the test checks that all three rows
        // remain and no POST is sent.
        QCOMPARE(state->swipeAccepted(rightwards), accepted);
        state->swiped(2, rightwards);
        // An accepted swipe removes the row at once, before the POST is answered.
        QCOMPARE(state->items()->rowCount(), accepted ? 2 : 3);
        if (accepted) {
            QTRY_COMPARE(f->sent("POST", actionPath(2)).size(), 1);
            QCOMPARE(f->sent("POST", actionPath(2))[0].json().value("action").toString(),
                     rightwards ? QStringLiteral("archive") : QStringLiteral("trash"));
        } else {
            QTest::qWait(0);
            QVERIFY(f->sent("POST", actionPath(2)).isEmpty());
        }
    }

    // Undo moves the conversation to the inbox whatever the folder was, and the list reloads.
    void undoMovesToTheInbox()
    {
        // Starred is used so the folder differs from the inbox that undo moves back to.
        f->store.open(QStringLiteral("starred"));
        start();
        // The trash reply carries counts, which the store takes: inbox becomes 4.
        f->server.answerJson("POST", actionPath(2), 200, QJsonObject{{"counts", QJsonObject{{"inbox", 4}}}});
        state->swiped(2, false);
        QCOMPARE(shownIds(), (QList<qint64>{1, 3}));
        QTRY_COMPARE(f->navigator.noticeText(), QStringLiteral("Moved to Trash"));
        QCOMPARE(f->navigator.noticeAction(), QStringLiteral("Undo"));
        QCOMPARE(f->store.counts().value("inbox"), 4);

        f->server.clearRequests();
        const int revision = f->store.revision();
        // Acting on the notice runs Undo. It posts the inbox action and moves the revision by one,
        // which changes the view key and causes one GET.
        f->navigator.actOnNotice();
        QTRY_COMPARE(f->store.revision(), revision + 1);
        QCOMPARE(f->sent("POST", actionPath(2)).size(), 1);
        QCOMPARE(f->sent("POST", actionPath(2))[0].json(), (QJsonObject{{"action", "inbox"}}));
        QTRY_COMPARE(f->sent("GET", threadsPath).size(), 1);
    }

    void failedSwipeBringsTheRowBack()
    {
        start();
        f->server.answer("POST", actionPath(2), 500, jsonText({{"error", "nope"}}));
        // The row goes at once. When the 500 comes back it is restored, with no notice and no
        // screen error.
        state->swiped(2, true);
        QCOMPARE(state->items()->rowCount(), 2);
        QTRY_COMPARE(state->items()->rowCount(), 3);
        QVERIFY(f->notices.isEmpty());
        QVERIFY(state->error().isEmpty());
    }

    void starIsOptimisticAndRevertsOnFailure()
    {
        start();
        f->server.answer("POST", actionPath(1), 500, jsonText({{"error", "nope"}}));
        // The star shows before any reply and reverts to unstarred when the 500 arrives.
        state->star(1);
        QCOMPARE(role(0, ThreadListModel::StarredRole).toBool(), true);
        QTRY_COMPARE(role(0, ThreadListModel::StarredRole).toBool(), false);
        QCOMPARE(f->sent("POST", actionPath(1))[0].json(), (QJsonObject{{"action", "star"}}));

        f->server.answerJson("POST", actionPath(1), 200, QJsonObject{});
        state->star(1);
        QTRY_COMPARE(f->sent("POST", actionPath(1)).size(), 2);
        // Lets the successful reply be handled before checking that the star stays set.
        QTest::qWait(0);
        QCOMPARE(role(0, ThreadListModel::StarredRole).toBool(), true);
    }

    // A refresh of the list on screen changes it row by row: no reset, untouched rows not redrawn.
    void refreshUpdatesRowsInPlace_data()
    {
        QTest::addColumn<QJsonObject>("fresh");
        QTest::addColumn<int>("changedRows");
        // Thread 2's subject changes in place, which is the one case that should emit dataChanged.
        QJsonObject renamed = page({1, 2, 3}, false);
        QJsonArray items = renamed.value("items").toArray();
        items[1] = threadSummary(2, {{"subject", "Renamed"}});
        renamed.insert("items", items);
        // Rows added, removed or moved emit no dataChanged and no model reset. "mixed" removes 1
        // and 3, keeps 2 and adds 4 and 9 around it.
        QTest::newRow("same rows") << page({1, 2, 3}, false) << 0;
        QTest::newRow("new mail on top") << page({9, 1, 2, 3}, false) << 0;
        QTest::newRow("one gone") << page({1, 3}, false) << 0;
        QTest::newRow("reordered") << page({3, 1, 2}, false) << 0;
        QTest::newRow("mixed") << page({4, 2, 9}, false) << 0;
        QTest::newRow("one changed") << renamed << 1;
    }

    void refreshUpdatesRowsInPlace()
    {
        QFETCH(QJsonObject, fresh);
        QFETCH(int, changedRows);
        start();
        QSignalSpy reset(state->items(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(state->items(), &QAbstractItemModel::dataChanged);
        f->server.answerJson("GET", threadsPath, 200, fresh);
        state->refresh();
        QTRY_VERIFY(!state->refreshing());
        QList<qint64> expected;
        // JSON numbers are read as doubles and cast back to thread ids, in the order the fresh
        // page lists them.
        for (const auto &item : fresh.value("items").toArray())
            expected << qint64(item.toObject().value("thread_id").toDouble());
        QCOMPARE(shownIds(), expected);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), changedRows);
        QVERIFY(!state->loading());
    }

    // Leaving a folder for one that cannot be loaded does not leave the old rows under the new heading.
    void failedSwitchClearsTheOldRows_data()
    {
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("message");
        QTest::newRow("service out of reach") << true << unreachable;
        QTest::newRow("service error") << false << QStringLiteral("Down for maintenance");
    }

    void failedSwitchClearsTheOldRows()
    {
        // This local bool hides the namespace string of the same name for the rest of the
        // function, so the expected text comes from message instead.
        QFETCH(bool, unreachable);
        QFETCH(QString, message);
        f->server.answerJson("GET", threadsPath, 200, page({1, 2, 3}, true));
        start();
        if (unreachable)
            f->goOffline();
        else
            f->server.answer("GET", threadsPath, 503, jsonText({{"error", "Down for maintenance"}}));
        // The switch fails, and neither way may leave the three inbox rows shown under the new
        // heading. hasMore is cleared even though the inbox page reported more, and the title
        // already follows the new folder.
        f->store.open(QStringLiteral("spam"));
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->error(), message);
        QCOMPARE(state->items()->rowCount(), 0);
        QVERIFY(!state->offline());
        QVERIFY(!state->hasMore());
        QCOMPARE(state->title(), QStringLiteral("Spam"));
    }

    void offlineWithSavedCopy()
    {
        // The saved copy is stored before start under the inbox list's cache key. Its counts of 99
        // differ from the store's 2.
        f->prefs.set(MailStore::cacheEntry(QStringLiteral("anu"), QStringLiteral("list|inbox|0|")),
                     QString::fromUtf8(jsonText(page({7, 8}, true, {{"inbox", 99}}))));
        f->store.takeCounts(QJsonObject{{"counts", QJsonObject{{"inbox", 2}}}});
        f->goOffline();
        start();
        // Offline with a saved copy, the rows come from that copy, no error shows, and the copy's
        // counts are not taken.
        QVERIFY(state->offline());
        QCOMPARE(shownIds(), (QList<qint64>{7, 8}));
        QVERIFY(state->error().isEmpty());
        QCOMPARE(f->store.counts().value("inbox"), 2);
    }

    void offlineWithoutSavedCopy()
    {
        f->goOffline();
        start();
        // Without a saved copy, offline stays false and the unreachable text shows as the error,
        // over the generic empty text.
        QVERIFY(!state->offline());
        QCOMPARE(state->error(), unreachable);
        QCOMPARE(state->items()->rowCount(), 0);
        QCOMPARE(state->emptyText(), QStringLiteral("Nothing here."));
    }

    void serviceErrorKeepsRowsAndShowsMessage()
    {
        start();
        f->server.answer("GET", threadsPath, 503, jsonText({{"error", "Down for maintenance"}}));
        // A failed refresh keeps the three rows on screen and shows the server's message.
        state->refresh();
        QTRY_VERIFY(!state->refreshing());
        QCOMPARE(state->error(), QStringLiteral("Down for maintenance"));
        QCOMPARE(state->items()->rowCount(), 3);
    }

    void unauthorisedEndsTheSession()
    {
        f->signIn();
        // A 401 shows the server's message and ends the session.
        f->server.answer("GET", threadsPath, 401, jsonText({{"error", "Please sign in again."}}));
        start();
        QTRY_COMPARE(state->error(), QStringLiteral("Please sign in again."));
        QVERIFY(!f->session.signedIn());
    }

    void rows()
    {
        // The first label's colour parses; "zz" does not.
        f->store.setLabels(
            QJsonObject{{"labels", QJsonArray{QJsonObject{{"id", 1}, {"name", "Work"}, {"color", "#2BF0A0"}},
                                              QJsonObject{{"id", 2}, {"name", "Odd"}, {"color", "zz"}}}}});
        // The four summaries exercise the title, avatar, draft, chip and unread rules checked
        // below.
        QJsonObject answer{
            {"items",
             QJsonArray{
                 threadSummary(1, {{"people", QJsonArray{"Ravi", "me"}}, {"count", 3}, {"unread", true}}),
                 threadSummary(2, {{"draft", true}, {"draft_id", 5}, {"subject", ""}, {"count", 1}}),
                 threadSummary(3,
                               {{"draft", true}, {"labels", QJsonArray{2, 44, 1}}, {"people", QJsonArray{}}}),
                 threadSummary(4, {{"unread", "true"}, {"attachments", true}})}}};
        f->server.answerJson("GET", threadsPath, 200, answer);
        start();
        // The title joins the people with commas and appends the count 3 in brackets. The avatar
        // name is the second person here.
        QCOMPARE(role(0, ThreadListModel::TitleRole).toString(), QStringLiteral("Ravi, me (3)"));
        QCOMPARE(role(0, ThreadListModel::AvatarNameRole).toString(), QStringLiteral("me"));
        QCOMPARE(role(0, ThreadListModel::UnreadRole).toBool(), true);
        // A draft row is titled "Draft", and an empty subject reads "(no subject)".
        QCOMPARE(role(1, ThreadListModel::TitleRole).toString(), QStringLiteral("Draft"));
        QCOMPARE(role(1, ThreadListModel::SubjectRole).toString(), QStringLiteral("(no subject)"));
        // With no people, the avatar name is "?".
        QCOMPARE(role(2, ThreadListModel::AvatarNameRole).toString(), QStringLiteral("?"));
        // An unread value of the string "true" is not taken as unread; only JSON true is.
        QCOMPARE(role(3, ThreadListModel::UnreadRole).toBool(), false);
        QCOMPARE(role(3, ThreadListModel::AttachmentsRole).toBool(), true);

        // Labels 2, 44 and 1 give two chips in that order, because 44 is unknown to the store. The
        // unparsable colour gets a fixed default, and the valid one is kept.
        const QVariantList chips = role(2, ThreadListModel::ChipsRole).toList();
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0].toMap().value("name").toString(), QStringLiteral("Odd"));
        QCOMPARE(chips[0].toMap().value("color").value<QColor>(), QColor(0x7C4DFF));
        QCOMPARE(chips[1].toMap().value("color").value<QColor>(), QColor(0x2BF0A0));

        // A draft with a draft id opens in compose; without one it opens as a conversation.
        // Either way the list reloads when that page closes.
        QSignalSpy pushed(&f->navigator, &Navigator::pushRequested);
        // Thread 2 has a draft id, so it opens compose. draftThread carries the thread id 2, not
        // the draft id 5.
        state->open(2);
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed[0][0].toString(), QStringLiteral("ComposeScreen"));
        QCOMPARE(pushed[0][1].toMap().value("draftThread").toLongLong(), 2);
        f->server.clearRequests();
        // Closing the pushed page reloads the list once.
        f->navigator.pop();
        QTRY_COMPARE(f->sent("GET", threadsPath).size(), 1);

        // Thread 3 is a draft without a draft id, so it opens as a conversation.
        state->open(3);
        QCOMPARE(pushed.count(), 2);
        QCOMPARE(pushed[1][0].toString(), QStringLiteral("ThreadScreen"));
        QCOMPARE(pushed[1][1].toMap().value("threadId").toLongLong(), 3);
        f->navigator.pop();
        QTRY_COMPARE(f->sent("GET", threadsPath).size(), 2);
    }

    void heading()
    {
        f->store.setLabels(
            QJsonObject{{"labels", QJsonArray{QJsonObject{{"id", 12}, {"name", "Invoices"}}}}});
        start();
        QCOMPARE(state->title(), QStringLiteral("Inbox"));
        QCOMPARE(state->headingIcon(), QStringLiteral("inbox"));
        // The heading follows the store at once, before any reply arrives. A known label shows its
        // name and the label icon; an unknown label 99 falls back to "All mail".
        f->store.open(QStringLiteral("all"), 12);
        QCOMPARE(state->title(), QStringLiteral("Invoices"));
        QCOMPARE(state->headingIcon(), QStringLiteral("label"));
        f->store.open(QStringLiteral("all"), 99);
        QCOMPARE(state->title(), QStringLiteral("All mail"));
        // An unknown folder is titled by its own name and has no heading icon, though its empty
        // icon stays "inbox".
        f->store.open(QStringLiteral("elsewhere"));
        QCOMPARE(state->title(), QStringLiteral("elsewhere"));
        QCOMPARE(state->headingIcon(), QString());
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->emptyIcon(), QStringLiteral("inbox"));
        // A search switches the empty text and icon to their search forms.
        state->submitSearch(QStringLiteral("zzz"));
        QCOMPARE(state->emptyText(), QStringLiteral("No mail matches your search."));
        QCOMPARE(state->emptyIcon(), QStringLiteral("search_off"));
    }

    void emptyTrash()
    {
        f->store.open(QStringLiteral("trash"));
        start();
        QVERIFY(state->canEmptyTrash());
        f->server.answerJson("POST", QStringLiteral("/api/v1/mail/trash/empty"), 200,
                             QJsonObject{{"counts", QJsonObject{{"inbox", 1}}}});
        // Empty page queued for the reload that follows emptying the trash.
        f->server.answerJson("GET", threadsPath, 200, page({}, false));
        // After the empty, the list reloads with no rows, so emptying is no longer offered. The
        // counts in the POST reply reach the store.
        state->emptyTrash();
        QTRY_COMPARE(state->items()->rowCount(), 0);
        QCOMPARE(f->sent("POST", QStringLiteral("/api/v1/mail/trash/empty")).size(), 1);
        QVERIFY(!state->canEmptyTrash());
        QCOMPARE(f->store.counts().value("inbox"), 1);
    }
};

// Generates main, which runs each private slot in turn with init before it and cleanup after it.
QTEST_MAIN(TestMailboxScreen)
#include "tst_mailbox_screen.moc"
