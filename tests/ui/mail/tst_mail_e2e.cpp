// Reading mail end to end: the real app, headless, against the local service,
// signed in as Asha: folders, a label, search, keyboard, a conversation,
// archive with undo, star, and reading the saved copies offline.
#include "api/mail_service.h"
#include "i18n/i18n.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screens/mailbox_screen.h"
#include "screens/thread_screen.h"
#include "store/mail_store.h"
#include "ui_driver.h"
#include "utils/wire.h"

#include <QAccessible>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestMailE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    // Runs the service the app talks to. It is started in initTestCase, and cleanup clears its
    // faults after every test.
    LocalService _service;
    // Created only after the service is running, because startApp needs its base URL.
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }
    Navigator *navigator() { return MailAppState::instance()->navigator(); }

    // Searches the whole item tree for the item named mailboxScreen, visible or not, and returns
    // its state child, or null when that item is absent.
    MailboxScreenState *mailbox()
    {
        QList<QQuickItem *> found;
        ui::collect(view().contentItem(), QStringLiteral("mailboxScreen"), found);
        return found.isEmpty() ? nullptr : found.first()->findChild<MailboxScreenState *>();
    }

    // Looks only at a visible thread screen, so it returns null once the conversation page is
    // gone.
    ThreadScreenState *thread()
    {
        QQuickItem *page = ui::visibleItem(view(), QStringLiteral("threadScreen"));
        return page ? page->findChild<ThreadScreenState *>() : nullptr;
    }

    // Waits until a mailbox state exists and has stopped loading. It gives false on timeout, so a
    // QVERIFY around it fails.
    bool listReady()
    {
        return ui::waitFor([this] { return mailbox() && !mailbox()->loading(); });
    }

    // Reads only the rows the model holds now, in row order, through ThreadIdRole.
    QList<qint64> rowIds()
    {
        QList<qint64> ids;
        ThreadListModel *items = mailbox()->items();
        for (int row = 0; row < items->rowCount(); ++row)
            ids << items->data(items->index(row), ThreadListModel::ThreadIdRole).toLongLong();
        return ids;
    }

    // What the service itself lists as starred, asked afresh.
    static bool starredOnService(qint64 threadId)
    {
        auto request = MailAppState::instance()->store()->svc->threads(0, {}, QStringLiteral("starred"));
        const QJsonObject page = QCoro::waitFor(std::move(request));
        for (const QJsonValue &thread : page.value(QStringLiteral("items")).toArray())
            if (integerPart(thread.toObject().value(QStringLiteral("thread_id"))) == threadId)
                return true;
        return false;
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

    // Both are read afresh each time, because the list item can be replaced as screens change.
    QQuickItem *list() { return ui::visibleItem(view(), QStringLiteral("threadList")); }
    int currentRow() { return list()->property("currentIndex").toInt(); }

    // Every item in the tree under `item` whose name starts with `prefix`.
    static void collectPrefix(QQuickItem *item, const QString &prefix, QList<QQuickItem *> &found)
    {
        if (item->objectName().startsWith(prefix))
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collectPrefix(child, prefix, found);
    }

    // The first conversation of several messages, with attachments when asked.
    qint64 longConversation(bool withAttachments)
    {
        for (const qint64 id : rowIds()) {
            if (!role(id, ThreadListModel::DraftRole).toBool() &&
                role(id, ThreadListModel::TitleRole).toString().endsWith(QLatin1Char(')')) &&
                (!withAttachments || role(id, ThreadListModel::AttachmentsRole).toBool()))
                return id;
        }
        return 0;
    }

    // Drags a row sideways by most of its width, as a finger or mouse swipes it.
    void swipe(qint64 id, bool rightwards, int inset = 80)
    {
        ui::settle(view());
        QQuickItem *row = ui::visibleItem(view(), QStringLiteral("threadRow_%1").arg(id));
        // A failed QVERIFY here only returns from this helper; the calling test goes on, and its
        // later checks fail.
        QVERIFY(row);
        const int sign = rightwards ? 1 : -1;
        const QPoint start =
            row->mapToScene(QPointF(rightwards ? inset : row->width() - inset, row->height() / 2)).toPoint();
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 20; dx <= int(row->width() * 0.8); dx += 20)
            QTest::mouseMove(&view(), start + QPoint(sign * dx, 0), 5);

        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier,
                            start + QPoint(sign * int(row->width() * 0.8), 0));
    }

    // Clicks the Inbox folder, then waits for its title and for the list to finish loading.
    void openInbox()
    {
        QVERIFY(ui::click(view(), QStringLiteral("folder_inbox")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Inbox"));
        QVERIFY(listReady());
    }

private slots:
    void initTestCase()
    {
        // The offscreen platform has no mouse to report, so controls would ignore hovering.
        qputenv("QT_QUICK_CONTROLS_HOVER_ENABLED", "1");
        // One service, view and signed-in session serve every test. QtTest runs the slots in
        // declaration order, so each test counts on the state the one before left, mostly the
        // inbox list.
        QVERIFY(_service.start());
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
        QVERIFY(ui::signIn(view(), LocalService::Demo::user, LocalService::Demo::password));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadList")));
        QVERIFY(listReady());
    }

    void cleanup()
    {
        // Clearing faults and the notice keeps a failed test from leaving the service offline, or
        // an old notice showing, for the next test.
        _service.clearFaults();
        navigator()->dismissNotice();
    }

    void inboxPagesAsTheListScrolls()
    {
        QCOMPARE(mailbox()->title(), QStringLiteral("Inbox"));
        // The first page holds 50 rows and reports more to come.
        QCOMPARE(rowIds().size(), 50);
        QVERIFY(mailbox()->hasMore());
        auto *list = ui::visibleItem(view(), QStringLiteral("threadList"));
        QVERIFY(list);
        // Scrolling to the end brings the next page of the service's 131 inbox threads.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_COMPARE(rowIds().size(), 100);
        // Back to the top, because later tests click rows that must be visible.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    }

    void folderLabelAndSearch()
    {
        QVERIFY(ui::click(view(), QStringLiteral("folder_sent")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Sent"));
        QVERIFY(listReady());
        QVERIFY(!rowIds().isEmpty());

        // Every row shown under the Travel label must carry a Travel chip. QVERIFY2 names the
        // failing id.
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
        // With the list focused, "/" moves the keyboard to the search field.
        ui::keys(view(), QStringLiteral("/"));
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("searchField"))->hasActiveFocus());
        // Inside the field "/" is an ordinary character.
        ui::keys(view(), QStringLiteral("Chennai/x"));
        QCOMPARE(ui::text(view(), QStringLiteral("searchField")), QStringLiteral("Chennai/x"));
        // The query is sent trimmed: "  Chennai " becomes q "Chennai".
        QVERIFY(ui::type(view(), QStringLiteral("searchField"), QStringLiteral("  Chennai ")));
        ui::key(view(), Qt::Key_Return);
        QTRY_COMPARE(mailbox()->q(), QStringLiteral("Chennai"));
        QVERIFY(listReady());
        QVERIFY(!rowIds().isEmpty());
        // The search must narrow the inbox, and clearing it must give the same count back.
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
        // "jk" returns to the same row, so k undoes j. Key_Down then moves one row, like j.
        ui::keys(view(), QStringLiteral("jj"));
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        ui::keys(view(), QStringLiteral("jk"));
        QCOMPARE(list->property("currentIndex").toInt(), 1);
        ui::key(view(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), 2);
        const qint64 expected = rowIds().at(2);
        // Return opens the current row, which is checked to be a conversation rather than a draft.
        QVERIFY(!role(expected, ThreadListModel::DraftRole).toBool());
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadBody")));
        QCOMPARE(thread()->threadId(), expected);

        // "u" pops back to the list, depth 0.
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
        // The same motion as swipe(id, true, 40): press 40 px in from the left, drag to 80% of the
        // width, release.
        const QPoint start = row->mapToScene(QPointF(40, row->height() / 2)).toPoint();
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 20; dx <= int(row->width() * 0.8); dx += 20)
            QTest::mouseMove(&view(), start + QPoint(dx, 0), 5);
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier,
                            start + QPoint(int(row->width() * 0.8), 0));

        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Archived"));
        QCOMPARE(navigator()->noticeAction(), QStringLiteral("Undo"));
        // The row leaves the model as soon as the notice shows.
        QVERIFY(!rowIds().contains(id));

        // noticeAction is the notice's Undo button.
        QVERIFY(ui::click(view(), QStringLiteral("noticeAction")));
        QTRY_VERIFY(rowIds().contains(id));
    }

    // Rows are reused by the list: one left swiped open must not come back open, red, on another thread.
    void swipedRowsComeBackShut()
    {
        QVERIFY(listReady());
        const qint64 id = firstConversation();
        swipe(id, false);
        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Moved to Trash"));
        QVERIFY(!rowIds().contains(id));
        QVERIFY(ui::click(view(), QStringLiteral("noticeAction")));
        QTRY_VERIFY(rowIds().contains(id));
        ui::settle(view());
        QList<QQuickItem *> rows;
        collectPrefix(list(), QStringLiteral("threadRow_"), rows);
        QVERIFY(!rows.isEmpty());
        // Each visible row, reused or not, must be back at swipe position 0 and not complete, with
        // its delete band hidden or fully transparent.
        for (QQuickItem *row : rows) {
            if (!row->isVisible())
                continue;
            auto *state = row->property("swipe").value<QObject *>();
            QCOMPARE(state->property("position").toDouble(), 0.0);
            QCOMPARE(state->property("complete").toBool(), false);
            QList<QQuickItem *> bands;
            ui::collect(row, QStringLiteral("swipeDelete"), bands);
            for (QQuickItem *band : bands)
                QVERIFY2(!band->isVisible() || band->opacity() == 0, qPrintable(row->objectName()));
        }
    }

    // A row that springs back, or comes back after Undo, swipes again: none is left half
    // open. (A refused swipe used to leave its row deaf to the release of the next one.)
    void rowsSwipeAgain()
    {
        // A row that is not visible counts as not shut.
        const auto shut = [&](qint64 id) {
            QQuickItem *row = ui::visibleItem(view(), QStringLiteral("threadRow_%1").arg(id));
            return row && row->property("swipe").value<QObject *>()->property("position").toDouble() == 0.0;
        };
        QVERIFY(ui::click(view(), QStringLiteral("folder_sent")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Sent"));
        QVERIFY(listReady());
        const qint64 sent = firstConversation();
        QVERIFY(sent > 0);
        // Rightwards is refused outside the inbox: the row springs back.
        swipe(sent, true);
        QTRY_VERIFY(shut(sent));
        // A short, slow drag is let go before half way: the row springs back again.
        QQuickItem *row = ui::visibleItem(view(), QStringLiteral("threadRow_%1").arg(sent));
        // A leftwards drag from 80 px inside the right edge, covering only 30% of the width.
        const QPoint start = row->mapToScene(QPointF(row->width() - 80, row->height() / 2)).toPoint();
        QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, start);
        for (int dx = 20; dx <= int(row->width() * 0.3); dx += 20)
            QTest::mouseMove(&view(), start - QPoint(dx, 0), 5);
        // Let go after a pause: a flick would throw the row out however short the drag.
        QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier,
                            start - QPoint(int(row->width() * 0.3), 0), 1500);
        QTRY_VERIFY(shut(sent));
        // The refused row is still in the Sent list.
        QVERIFY(rowIds().contains(sent));

        // In the inbox a row trashed, brought back and trashed again goes each time.
        openInbox();
        const qint64 id = firstConversation();
        // The same row is trashed twice, so a row that came back through Undo must swipe again.
        for (int round = 0; round < 2; ++round) {
            swipe(id, false);
            QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Moved to Trash"));
            QTRY_VERIFY(!rowIds().contains(id));
            QVERIFY(ui::click(view(), QStringLiteral("noticeAction")));
            QTRY_VERIFY(rowIds().contains(id));
            QTRY_VERIFY(shut(id));
            // Without the dismiss, the next round's notice check would pass on the old "Moved to
            // Trash".
            navigator()->dismissNotice();
        }
    }

    // Back from a conversation the list is where it was: same rows, scroll position and selected row.
    void returnFromAConversationKeepsTheList()
    {
        QMetaObject::invokeMethod(list(), "positionViewAtEnd");
        // Loads at least the second page, then waits until no page is loading, so the row list
        // stays fixed while it is compared.
        QTRY_VERIFY(rowIds().size() >= 100);
        QTRY_VERIFY(!mailbox()->loadingMore());
        const QList<qint64> before = rowIds();
        // Row 70, or the first conversation after it, well below the first page.
        int row = 70;
        while (role(before.at(row), ThreadListModel::DraftRole).toBool())
            ++row;
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
        ui::settle(view());
        const qreal contentY = list()->property("contentY").toReal();
        // A contentY above 1000 shows that the list really scrolled away from the top before the
        // conversation opens.
        QVERIFY(contentY > 1000);
        // Any model reset would rebuild the list; keeping it means zero resets.
        QSignalSpy reset(mailbox()->items(), &QAbstractItemModel::modelReset);
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(before.at(row))));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadBody")));
        QTRY_VERIFY(thread()->hasData());

        // The page was opened with the mouse; Escape leaves it.
        QSignalSpy answered(MailAppState::instance()->api(), &Api::answered);
        ui::key(view(), Qt::Key_Escape);
        QTRY_COMPARE(navigator()->depth(), 0);
        // The reload reads the first page and the page below it again.
        QTRY_VERIFY(answered.count() >= 2);
        ui::settle(view());
        // The same rows, current row and scroll position prove the list was kept, not rebuilt.
        QCOMPARE(reset.count(), 0);
        QCOMPARE(rowIds().size(), before.size());
        QCOMPARE(currentRow(), row);
        QCOMPARE(list()->property("contentY").toReal(), contentY);
        // Restores the top and clears the current row for the later tests.
        QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
        list()->setProperty("currentIndex", -1);
    }

    // The mailbox takes the keyboard after a folder is clicked and after a search is sent.
    void keyboardStaysWithTheMailbox()
    {
        // "Search mail" is a hint inside the empty field, not a label that floats above it.
        QQuickItem *search = ui::visibleItem(view(), QStringLiteral("searchField"));
        QCOMPARE(search->property("placeholderText").toString(), QStringLiteral("Search mail"));
        QList<QQuickItem *> labels;
        ui::collect(search, QStringLiteral("fieldLabel"), labels);
        // Any field label inside the search field must be hidden.
        for (QQuickItem *label : labels)
            QVERIFY(!label->isVisible());

        QVERIFY(ui::click(view(), QStringLiteral("folder_sent")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Sent"));
        QVERIFY(listReady());
        QTRY_VERIFY(list());
        // After the folder click one j selects row 0 without the list being focused first, so the
        // key reached the list.
        ui::keys(view(), QStringLiteral("j"));
        QCOMPARE(currentRow(), 0);

        openInbox();
        QVERIFY(ui::type(view(), QStringLiteral("searchField"), QStringLiteral("Chennai")));
        ui::key(view(), Qt::Key_Return);
        QTRY_COMPARE(mailbox()->q(), QStringLiteral("Chennai"));
        QVERIFY(listReady());
        // Sending the search takes the keyboard away from the field. The j that follows moves the
        // selection and does not type into the field, whose text stays "Chennai".
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("searchField"))->hasActiveFocus());
        QCOMPARE(navigator()->depth(), 0);
        QTRY_VERIFY(list());
        const int selected = currentRow();
        ui::keys(view(), QStringLiteral("j"));
        QCOMPARE(currentRow(), selected + 1);
        QCOMPARE(ui::text(view(), QStringLiteral("searchField")), QStringLiteral("Chennai"));
        QVERIFY(ui::click(view(), QStringLiteral("clearSearch")));
        QTRY_COMPARE(mailbox()->q(), QString());
        QVERIFY(listReady());
    }

    // The labels sheet slides in every time it is asked for; Escape shuts it and the next click counts.
    void labelsSheetOpensEveryTime()
    {
        const qint64 id = firstConversation();
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QTRY_VERIFY(thread() && thread()->hasData());
        auto *sheet = ui::find<QObject>(view(), QStringLiteral("labelsSheet"));
        auto *menu = ui::find<QObject>(view(), QStringLiteral("moreMenu"));
        QVERIFY(sheet);
        QVERIFY(menu);
        // Opened twice through the More menu. The sheet's bottom edge meeting the overlay's height
        // means it slid fully in.
        for (int time = 0; time < 2; ++time) {
            QVERIFY(ui::click(view(), QStringLiteral("bar_more")));
            QTRY_VERIFY(menu->property("opened").toBool());
            QVERIFY(ui::click(view(), QStringLiteral("menu_labels")));
            QTRY_VERIFY(sheet->property("opened").toBool());
            auto *overlay = sheet->property("parent").value<QQuickItem *>();
            QTRY_COMPARE(sheet->property("y").toReal() + sheet->property("height").toReal(),
                         overlay->height());
            QVERIFY(ui::visibleItem(view(), QStringLiteral("newLabelRow")));
            ui::key(view(), Qt::Key_Escape);
            QTRY_VERIFY(!sheet->property("visible").toBool());
            // Escape shuts only the sheet; the conversation stays open at depth 1.
            QCOMPARE(navigator()->depth(), 1);
        }
        // The More menu also shuts on Escape.
        QVERIFY(ui::click(view(), QStringLiteral("bar_more")));
        QTRY_VERIFY(menu->property("opened").toBool());
        ui::key(view(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        navigator()->pop();
        QTRY_COMPARE(navigator()->depth(), 0);
    }

    // A shut card opens and shuts from the keyboard, and a screen reader learns what it is;
    // its attachments are the theme's chips.
    void cardsByKeyboardAndChips()
    {
        const qint64 id = longConversation(true);
        QVERIFY(id > 0);
        // Scrolls the row into view first, because the click needs a visible item.
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, int(rowIds().indexOf(id))),
                                  Q_ARG(int, 1));
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QTRY_VERIFY(thread() && thread()->hasData());
        ui::settle(view());
        QList<QQuickItem *> cards;
        collectPrefix(ui::visibleItem(view(), QStringLiteral("threadBody")), QStringLiteral("message_"),
                      cards);
        QVERIFY(cards.size() >= 2);
        QQuickItem *first = cards.first();
        QList<QQuickItem *> headers;
        ui::collect(first, QStringLiteral("cardHeader"), headers);
        // Each card has exactly one header, which is what the keyboard and the screen reader use.
        QCOMPARE(headers.size(), 1);
        QQuickItem *header = headers.first();

        // The header's accessible role is Button, and its accessible name starts with the sender's
        // displayName.
        QAccessibleInterface *named = QAccessible::queryAccessibleInterface(header);
        QVERIFY(named);
        QCOMPARE(named->role(), QAccessible::Button);
        QVERIFY(named->text(QAccessible::Name).startsWith(first->property("displayName").toString()));

        // Focuses the header with a Tab reason, as a keyboard user would reach it.
        header->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(header->hasActiveFocus());
        // Space and Return each toggle the card. A card that started shut gets one more Space, so
        // it ends open and its chips exist.
        const bool wasOpen = first->property("open").toBool();
        ui::key(view(), Qt::Key_Space);
        QTRY_COMPARE(first->property("open").toBool(), !wasOpen);
        ui::key(view(), Qt::Key_Return);
        QTRY_COMPARE(first->property("open").toBool(), wasOpen);
        if (!wasOpen)
            ui::key(view(), Qt::Key_Space);
        QTRY_VERIFY(first->property("open").toBool());

        ui::settle(view());
        QList<QQuickItem *> chips;
        ui::collect(first, QStringLiteral("chipBackground"), chips);
        QVERIFY(!chips.isEmpty());
        // Exact theme values: the colours, radius and border colour must match the theme's chip.
        QCOMPARE(chips.first()->property("color").value<QColor>(), QColor(0x111A2E));
        QCOMPARE(chips.first()->property("radius").toReal(), 20.0);
        auto *border = chips.first()->property("border").value<QObject *>();
        QCOMPARE(border->property("color").value<QColor>(), QColor(0x26324D));
        navigator()->pop();
        QTRY_COMPARE(navigator()->depth(), 0);
        QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
    }

    // The star's tooltip is the theme's and names what a click will do, at once.
    void starTooltipFollowsTheStar()
    {
        QVERIFY(listReady());
        const qint64 id = firstConversation();
        QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
        ui::settle(view());
        QQuickItem *row = ui::visibleItem(view(), QStringLiteral("threadRow_%1").arg(id));
        QVERIFY(row);
        QList<QQuickItem *> stars;
        ui::collect(row, QStringLiteral("star"), stars);
        QVERIFY(!stars.isEmpty());
        QQuickItem *star = stars.first();
        auto *tip = star->findChild<QObject *>(QStringLiteral("tip"));
        QVERIFY(tip);
        const bool starred = role(id, ThreadListModel::StarredRole).toBool();
        const QPoint centre = star->mapToScene(QPointF(star->width() / 2, star->height() / 2)).toPoint();
        // Hovering opens the tooltip; QT_QUICK_CONTROLS_HOVER_ENABLED, set at start-up, makes this
        // work offscreen.
        QTest::mouseMove(&view(), centre);
        QTRY_VERIFY(tip->property("opened").toBool());
        QCOMPARE(tip->property("text").toString(),
                 starred ? QStringLiteral("Unstar") : QStringLiteral("Star"));
        QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, centre);
        // The click flips the star in the model at once, and the tooltip text follows while it
        // stays open.
        QCOMPARE(role(id, ThreadListModel::StarredRole).toBool(), !starred);
        QCOMPARE(tip->property("text").toString(),
                 starred ? QStringLiteral("Star") : QStringLiteral("Unstar"));
        QVERIFY(tip->property("visible").toBool());
        // The second click puts the star back for the later tests.
        QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, centre);
        QTRY_COMPARE(role(id, ThreadListModel::StarredRole).toBool(), starred);
        // Moves the mouse away, so the tooltip shuts.
        QTest::mouseMove(&view(), QPoint(5, 5));
    }

    // In the 270 px panel a long folder name takes a second line rather than being cut.
    void longFolderNamesAreNotCut()
    {
        // Switches to the "ta" language, whose "All mail" must fit the panel.
        setLang(QStringLiteral("ta"));
        ui::settle(view());
        QQuickItem *row = ui::visibleItem(view(), QStringLiteral("folder_all"));
        QVERIFY(row);
        QList<QQuickItem *> labels;
        ui::collect(row, QStringLiteral("rowLabel"), labels);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->property("text").toString(), t(QStringLiteral("All mail")));
        // Not truncated, at most two lines, and no taller than its row.
        QVERIFY(!labels.first()->property("truncated").toBool());
        QVERIFY(labels.first()->property("lineCount").toInt() <= 2);
        QVERIFY(labels.first()->height() <= row->height());
        // Back to English for the tests that follow.
        setLang(QStringLiteral("en"));
        ui::settle(view());
    }

    void archiveFromTheConversation()
    {
        const qint64 id = firstConversation();
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadBody")));
        QTRY_VERIFY(thread()->hasData());
        // The conversation was opened from the inbox; "e" archives it and returns to the list.
        QCOMPARE(thread()->folder(), QStringLiteral("inbox"));
        ui::keys(view(), QStringLiteral("e"));
        QTRY_COMPARE(navigator()->depth(), 0);
        QCOMPARE(navigator()->noticeText(), QStringLiteral("Archived"));
        QTRY_VERIFY(!rowIds().contains(id));

        QVERIFY(ui::click(view(), QStringLiteral("folder_archive")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Archive"));
        QVERIFY(listReady());
        // The archived conversation must turn up in Archive.
        QVERIFY(rowIds().contains(id));
        openInbox();
    }

    void starStaysOnTheService()
    {
        qint64 id = 0;
        // The first row not yet starred, so the click below stars it.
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
        // The model flips at once, before the service answers.
        QVERIFY(role(id, ThreadListModel::StarredRole).toBool());
        // The star request is on its way: the Starred folder opened before it is answered may not
        // hold the thread yet.
        QTRY_VERIFY(starredOnService(id));

        QVERIFY(ui::click(view(), QStringLiteral("folder_starred")));
        QTRY_COMPARE(mailbox()->title(), QStringLiteral("Starred"));
        QVERIFY(listReady());
        // The Starred list may still be loading when it opens, so the check waits.
        QTRY_VERIFY(rowIds().contains(id));
        openInbox();
    }

    void offlineReadsTheSavedCopies()
    {
        // Records the rows, the counts and one subject while online; opening the conversation
        // gives the app its copy to show offline.
        const QList<qint64> inbox = rowIds();
        const qint64 id = firstConversation();
        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        QTRY_VERIFY(thread() && thread()->hasData());
        const QString subject = thread()->subject();
        navigator()->pop();
        QVERIFY(listReady());
        const auto counts = MailAppState::instance()->store()->counts();

        // Makes every request under the mail path fail, so the refresh that follows must fall back
        // to the saved copies.
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/mail/"), true));
        mailbox()->refresh();
        QVERIFY(ui::waitVisible(view(), QStringLiteral("offlineStrip")));
        // The inbox shows the same rows and counts as before.
        QCOMPARE(rowIds(), inbox);
        QCOMPARE(MailAppState::instance()->store()->counts(), counts);

        QVERIFY(ui::click(view(), QStringLiteral("threadRow_%1").arg(id)));
        // The conversation opens from its copy with the same subject, and the page marks it
        // offline.
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadOffline")));
        QCOMPARE(thread()->subject(), subject);
        navigator()->pop();

        // A folder never opened has no copy to show, and the inbox's rows do not stay under its heading.
        QVERIFY(ui::click(view(), QStringLiteral("folder_spam")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("errorRow")));
        QCOMPARE(mailbox()->error(),
                 QStringLiteral("Could not reach ZOLMAR — check your internet connection."));
        QVERIFY(rowIds().isEmpty());
        // The error row takes the place of the list, so the offline strip is not shown either.
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("offlineStrip")));

        QVERIFY(_service.clearFaults());
        // "Try again" is the plain reload: its one progress indicator, no pull-to-refresh spinner.
        // The answer may arrive while the click is still being delivered: watch
        // the load start and end rather than sampling it.
        QSignalSpy loading(mailbox(), &MailboxScreenState::loadingChanged);
        QSignalSpy refreshing(mailbox(), &MailboxScreenState::refreshingChanged);
        QVERIFY(ui::click(view(), QStringLiteral("tryAgain")));
        // At least two loadingChanged signals, on and then off, mean a whole load ran. No
        // refreshingChanged means no pull-to-refresh spinner.
        QTRY_VERIFY(loading.count() >= 2);
        QVERIFY(!mailbox()->loading());
        QCOMPARE(refreshing.count(), 0);
        QVERIFY(mailbox()->error().isEmpty());
        QVERIFY(!mailbox()->offline());
        QVERIFY(!rowIds().isEmpty());
    }

    // The offline strip goes by itself once a later request (here the poll) reaches the service.
    void offlineStripGoesWhenTheServiceAnswers()
    {
        openInbox();
        // Goes offline in the same way as the test before, to show the strip again.
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/mail/"), true));
        mailbox()->refresh();
        QVERIFY(ui::waitVisible(view(), QStringLiteral("offlineStrip")));
        QVERIFY(mailbox()->offline());

        QVERIFY(_service.clearFaults());
        // Polling is started directly, and the first poll to reach the service clears the offline
        // state without any reload being asked for.
        MailAppState::instance()->store()->startPolling();
        QTRY_VERIFY(!mailbox()->offline());
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("offlineStrip")));
        QVERIFY(mailbox()->error().isEmpty());
        QVERIFY(!rowIds().isEmpty());
    }
};

QTEST_MAIN(TestMailE2E)
#include "tst_mail_e2e.moc"
