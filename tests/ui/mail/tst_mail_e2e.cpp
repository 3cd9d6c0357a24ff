// Reading mail end to end: the real app, headless, against the local service,
// signed in as Asha: folders, a label, search, keyboard, a conversation,
// archive with undo, star, and reading the saved copies offline.
#include "local_service.h"
#include "main/mail_app.h"
#include "screens/mailbox_screen.h"
#include "screens/thread_screen.h"
#include "ui_driver.h"

#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestMailE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    LocalService _service;
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }
    Navigator *navigator() { return MailAppState::instance()->navigator(); }

    MailboxScreenState *mailbox()
    {
        QList<QQuickItem *> found;
        ui::collect(view().contentItem(), QStringLiteral("mailboxScreen"), found);
        return found.isEmpty() ? nullptr : found.first()->findChild<MailboxScreenState *>();
    }

    ThreadScreenState *thread()
    {
        QQuickItem *page = ui::visibleItem(view(), QStringLiteral("threadScreen"));
        return page ? page->findChild<ThreadScreenState *>() : nullptr;
    }

    bool listReady()
    {
        return ui::waitFor([this] { return mailbox() && !mailbox()->loading(); });
    }

    QList<qint64> rowIds()
    {
        QList<qint64> ids;
        ThreadListModel *items = mailbox()->items();
        for (int row = 0; row < items->rowCount(); ++row)
            ids << items->data(items->index(row), ThreadListModel::ThreadIdRole).toLongLong();
        return ids;
    }

    QVariant role(qint64 threadId, int role)
    {
        ThreadListModel *items = mailbox()->items();
        return items->data(items->index(items->indexOf(threadId)), role);
    }

    // The first conversation on screen that is not a draft.
    qint64 firstConversation()
    {
        for (const qint64 id : rowIds()) {
            if (!role(id, ThreadListModel::DraftRole).toBool())
                return id;
        }
        return 0;
    }

    void openInbox()
    {
        QVERIFY(ui::click(view(), QStringLiteral("folder_inbox")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Inbox"));
        QVERIFY(listReady());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QString::fromLatin1(LocalService::Demo::user)));
        QVERIFY(
            ui::type(view(), QStringLiteral("passField"), QString::fromLatin1(LocalService::Demo::password)));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadList")));
        QVERIFY(listReady());
    }

    void cleanup()
    {
        _service.clearFaults();
        navigator()->dismissNotice();
    }

    void inboxPagesAsTheListScrolls()
    {
        QCOMPARE(mailbox()->title(), QStringLiteral("Inbox"));
        QCOMPARE(rowIds().size(), 50);
        QVERIFY(mailbox()->hasMore());
        auto *list = ui::visibleItem(view(), QStringLiteral("threadList"));
        QVERIFY(list);
        // Scrolling to the end brings the next page of the service's 131 inbox threads.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_COMPARE(rowIds().size(), 100);
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    }

    void folderLabelAndSearch()
    {
        QVERIFY(ui::click(view(), QStringLiteral("folder_sent")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Sent"));
        QVERIFY(listReady());
        QVERIFY(!rowIds().isEmpty());

        QVERIFY(ui::click(view(), QStringLiteral("label_3")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Travel"));
        QVERIFY(listReady());
        QVERIFY(!rowIds().isEmpty());
        for (const qint64 id : rowIds()) {
            bool travel = false;
            for (const QVariant &chip : role(id, ThreadListModel::ChipsRole).toList())
                travel = travel || chip.toMap().value(QStringLiteral("name")) == QStringLiteral("Travel");
            QVERIFY2(travel, qPrintable(QString::number(id)));
        }

        openInbox();
        const int inboxRows = rowIds().size();
        // "/" goes to the search box; in the box it is just a character.
        QVERIFY(ui::focus(view(), QStringLiteral("threadList")));
        ui::keys(view(), QStringLiteral("/"));
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("searchField"))->hasActiveFocus());
        ui::keys(view(), QStringLiteral("Chennai/x"));
        QCOMPARE(ui::text(view(), QStringLiteral("searchField")), QStringLiteral("Chennai/x"));
        QVERIFY(ui::type(view(), QStringLiteral("searchField"), QStringLiteral("  Chennai ")));
        ui::key(view(), Qt::Key_Return);
        QTRY_COMPARE(mailbox()->q(), QStringLiteral("Chennai"));
        QVERIFY(listReady());
        QVERIFY(!rowIds().isEmpty());
        QVERIFY(rowIds().size() < inboxRows);

        QVERIFY(ui::click(view(), QStringLiteral("clearSearch")));
        QTRY_COMPARE(mailbox()->q(), QString());
        QVERIFY(listReady());
        QCOMPARE(rowIds().size(), inboxRows);
    }

    void keyboardMovesOpensAndGoesBack()
    {
        QVERIFY(ui::focus(view(), QStringLiteral("threadList")));
        auto *list = ui::visibleItem(view(), QStringLiteral("threadList"));
        ui::keys(view(), QStringLiteral("jj"));
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        ui::keys(view(), QStringLiteral("jk"));
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        ui::key(view(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        const qint64 expected = rowIds().at(2);
        QVERIFY(!role(expected, ThreadListModel::DraftRole).toBool());
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadBody")));
        QCOMPARE(thread()->threadId(), expected);

        ui::keys(view(), QStringLiteral("u"));
        QTRY_COMPARE(navigator()->depth(), 0);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadList")));
    }

    // A swipe to the right archives from the inbox; Undo brings the conversation back.
    void archiveBySwipeAndUndo()
    {
        QVERIFY(listReady());
        const qint64 id = firstConversation();
        QVERIFY(id > 0);
        ui::settle(view());
        QQuickItem *row = ui::visibleItem(view(), QStringLiteral("threadRow_%1").arg(id));
        QVERIFY(row);
        const QPoint start = row->mapToScene(QPointF(40, row->height() / 2)).toPoint();
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 20; dx <= int(row->width() * 0.8); dx += 20)
            QTest::mouseMove(&view(), start + QPoint(dx, 0), 5);
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier,
                            start + QPoint(int(row->width() * 0.8), 0));

        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Archived"));
        QCOMPARE(navigator()->noticeAction(), QStringLiteral("Undo"));
        QVERIFY(!rowIds().contains(id));

        QVERIFY(ui::click(view(), QStringLiteral("noticeAction")));
        QTRY_VERIFY(rowIds().contains(id));
    }

    void archiveFromTheConversation()
    {
        const qint64 id = firstConversation();
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadBody")));
        QTRY_VERIFY(thread()->hasData());
        QCOMPARE(thread()->folder(), QStringLiteral("inbox"));
        ui::keys(view(), QStringLiteral("e"));
        QTRY_COMPARE(navigator()->depth(), 0);
        QCOMPARE(navigator()->noticeText(), QStringLiteral("Archived"));
        QTRY_VERIFY(!rowIds().contains(id));

        QVERIFY(ui::click(view(), QStringLiteral("folder_archive")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Archive"));
        QVERIFY(listReady());
        QVERIFY(rowIds().contains(id));
        openInbox();
    }

    void starStaysOnTheService()
    {
        qint64 id = 0;
        for (const qint64 candidate : rowIds()) {
            if (!role(candidate, ThreadListModel::StarredRole).toBool()) {
                id = candidate;
                break;
            }
        }
        QVERIFY(id > 0);
        ui::settle(view());
        QQuickItem *row = ui::visibleItem(view(), QStringLiteral("threadRow_%1").arg(id));
        QVERIFY(row);
        QQuickItem *star = nullptr;
        QList<QQuickItem *> found;
        ui::collect(row, QStringLiteral("star"), found);
        star = found.value(0);
        QVERIFY(star);
        const QPointF centre = star->mapToScene(QPointF(star->width() / 2, star->height() / 2));
        QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QVERIFY(role(id, ThreadListModel::StarredRole).toBool());

        QVERIFY(ui::click(view(), QStringLiteral("folder_starred")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Starred"));
        QVERIFY(listReady());
        QTRY_VERIFY(rowIds().contains(id));
        openInbox();
    }

    void offlineReadsTheSavedCopies()
    {
        const QList<qint64> inbox = rowIds();
        const qint64 id = firstConversation();
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QTRY_VERIFY(thread() && thread()->hasData());
        const QString subject = thread()->subject();
        navigator()->pop();
        QVERIFY(listReady());
        const auto counts = MailAppState::instance()->store()->counts();

        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/mail/"), true));
        mailbox()->refresh();
        QVERIFY(ui::waitVisible(view(), QStringLiteral("offlineStrip")));
        QCOMPARE(rowIds(), inbox);
        QCOMPARE(MailAppState::instance()->store()->counts(), counts);

        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadOffline")));
        QCOMPARE(thread()->subject(), subject);
        navigator()->pop();

        // A folder never opened has no copy to show.
        QVERIFY(ui::click(view(), QStringLiteral("folder_spam")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("errorRow")));
        QCOMPARE(mailbox()->error(),
                 QStringLiteral("Could not reach ZOLMAR — check your internet connection."));

        QVERIFY(_service.clearFaults());
        // The answer may arrive while the click is still being delivered: watch
        // the refresh start and end rather than sampling it.
        QSignalSpy refreshing(mailbox(), &MailboxScreenState::refreshingChanged);
        QVERIFY(ui::click(view(), QStringLiteral("tryAgain")));
        QTRY_VERIFY(refreshing.count() >= 2);
        QVERIFY(!mailbox()->refreshing());
        QVERIFY(mailbox()->error().isEmpty());
        QVERIFY(!mailbox()->offline());
        QVERIFY(!rowIds().isEmpty());
    }
};

QTEST_MAIN(TestMailE2E)
#include "tst_mail_e2e.moc"
