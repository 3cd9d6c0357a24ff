// Writing mail end to end: the real app, headless, against the local service,
// signed in as Asha: a new mail typed with the keyboard and a dropped file sent
// with Ctrl+Enter and read by its recipient, the keys that open compose (also
// reply and forward in a conversation), a
// mailto: link handed to the running app, Escape and the window's close button
// saving what was typed.
#include "api/mail_service.h"
#include "local_service.h"
#include "main/app_main.h"
#include "main/mail_app.h"
#include "screens/compose_screen.h"
#include "ui_driver.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QMimeData>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Blocks until the task finishes and returns its value, so a test can call the service step by
// step.
template <typename T> T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

// All slots share one service, one view and one signed-in app, and QtTest runs them in declaration
// order: the first depends on the link passed in initTestCase, and the last closes the view.
class TestComposeE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    // Started in initTestCase; cleanup clears its faults after each test.
    LocalService _service;
    // Created in initTestCase only after the service has started, since the app is pointed at the
    // service's address.
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }
    Navigator *navigator() { return MailAppState::instance()->navigator(); }
    MailService *svc() { return MailAppState::instance()->svc(); }

    // Returns the state of the visible compose page, or null when none is shown; the tests wait
    // for null to know that the page closed.
    ComposeScreenState *compose()
    {
        QQuickItem *page = ui::visibleItem(view(), QStringLiteral("composeScreen"));
        return page ? page->findChild<ComposeScreenState *>() : nullptr;
    }

    // Counts the drafts on the first page (page 0); tests compare it before and after to tell
    // whether a draft was saved.
    qsizetype draftCount()
    {
        return run(svc()->threads(0, {}, QStringLiteral("drafts"))).value("items").toArray().size();
    }

    // Sends enter, move and drop events carrying the file URL at the centre of the drop area.
    void drop(const QString &path)
    {
        QQuickItem *area = ui::visibleItem(view(), QStringLiteral("composeDropArea"));
        QVERIFY(area);
        const QPoint at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
        // The mime data lives on the stack for all three events, which sendEvent delivers
        // synchronously.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view(), &dropped);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        _view = std::make_unique<QQuickView>();
        // The app gets its own temporary home folder and the local service's address.
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
        // A mailto: link on the command line waits for the sign-in.
        postdeskArguments(
            {QStringLiteral("--verbose"),
             QStringLiteral("mailto:ravi@zolmar.test?subject=From%20the%20desktop&attach=%2Fetc%2Fpasswd")});
        // Signing in releases the waiting link, so a compose page opens right after; the first
        // test checks its fields and that the local file named by the link's attach part was not
        // attached.
        QVERIFY(ui::signIn(view(), LocalService::Demo::user, LocalService::Demo::password));
    }

    // Runs after every test, so a fault or notice left by one test does not carry over to the
    // next.
    void cleanup()
    {
        _service.clearFaults();
        navigator()->dismissNotice();
    }

    void theStartLinkOpensAFilledCompose()
    {
        QVERIFY(ui::waitVisible(view(), QStringLiteral("composeScreen")));
        QTRY_VERIFY(compose());
        QCOMPARE(compose()->toField()->recipients(), QStringList{"ravi@zolmar.test"});
        QCOMPARE(compose()->subjectText(), QStringLiteral("From the desktop"));
        QVERIFY(compose()->attachments().isEmpty());
        QVERIFY(!compose()->uploading());
        // Untouched: Escape leaves without a draft.
        const qsizetype drafts = draftCount();
        // Nothing was typed, so Escape leaves without saving and the draft count stays the same.
        ui::key(view(), Qt::Key_Escape);
        QTRY_COMPARE(navigator()->depth(), 0);
        QTRY_VERIFY(!compose());
        QCOMPARE(draftCount(), drafts);
    }

    void writeDropAndSendWithTheKeyboard()
    {
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadList")));
        // With focus on the list, the c key opens compose with focus in the recipient field, so
        // the address is typed straight away.
        QVERIFY(ui::focus(view(), QStringLiteral("threadList")));
        ui::keys(view(), QStringLiteral("c"));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("sendButton")));
        QTRY_VERIFY(compose());
        ui::keys(view(), QStringLiteral("arjun@zolmar.test,"));
        QCOMPARE(compose()->toField()->recipients(), QStringList{"arjun@zolmar.test"});
        QVERIFY(ui::type(view(), QStringLiteral("subjectField"), QStringLiteral("Dropped file")));
        QVERIFY(ui::focus(view(), QStringLiteral("bodyField")));
        ui::keys(view(), QStringLiteral("See the file"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("minutes.txt"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("minutes of the meeting");
        }
        drop(path);
        // Polls until the dropped file has been added as one attachment.
        QTRY_COMPARE(compose()->attachments().size(), 1);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("attachmentChip")));

        // Ctrl+Enter sends from inside the body.
        QVERIFY(ui::focus(view(), QStringLiteral("bodyField")));
        QTest::keyClick(&view(), Qt::Key_Return, Qt::ControlModifier);
        // Success shows first as the Sent notice and then as the page closing.
        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Sent"));
        QTRY_COMPARE(navigator()->depth(), 0);
        QTRY_VERIFY(!compose());

        // Arjun reads it with the file.
        Api api(_service.baseUrl());
        // A second client on the same service logs in as the recipient with its own token and
        // reads what arrived.
        MailService arjun(&api);
        const QJsonObject login = run(api.postJson(QStringLiteral("/api/v1/auth/login"),
                                                   {{"username", "arjun"}, {"password", "demo-pass-1"}}));
        api.setToken(login.value("token").toString());
        const QJsonObject first =
            run(arjun.threads(0, {}, QStringLiteral("inbox"))).value("items").toArray().first().toObject();
        QCOMPARE(first.value("subject").toString(), QStringLiteral("Dropped file"));
        const QJsonObject thread = run(arjun.thread(first.value("thread_id").toInteger()));
        // The last message of the thread is the one just sent: its body starts with the typed
        // text, and its single attachment downloads as exactly the bytes written.
        const QJsonObject message = thread.value("messages").toArray().last().toObject();
        QVERIFY(message.value("body").toString().startsWith(QStringLiteral("See the file")));
        const QJsonArray files = message.value("attachments").toArray();
        QCOMPARE(files.size(), 1);
        QCOMPARE(run(arjun.attachment(files.first().toObject().value("id").toInteger())),
                 QByteArray("minutes of the meeting"));
    }

    // The address is typed without a comma; clicking Send first turns it into a recipient, then
    // the outside-mail dialog appears with text that contains the local domain.
    void pressingSendAddsTheTypedAddressFirst()
    {
        QVERIFY(ui::click(view(), QStringLiteral("composeButton")));
        QTRY_VERIFY(compose());
        ui::keys(view(), QStringLiteral("friend@gmail.com"));
        QVERIFY(ui::click(view(), QStringLiteral("sendButton")));
        QCOMPARE(compose()->toField()->recipients(), QStringList{"friend@gmail.com"});
        QVERIFY(ui::waitVisible(view(), QStringLiteral("externalOk")));
        QVERIFY(ui::text(view(), QStringLiteral("externalText")).contains(QStringLiteral("@zolmar.test")));
        QVERIFY(ui::click(view(), QStringLiteral("externalOk")));
        QVERIFY(ui::click(view(), QStringLiteral("discardButton")));
        QTRY_COMPARE(navigator()->depth(), 0);
        QTRY_VERIFY(!compose());
    }

    void aLinkWhileRunningOpensCompose()
    {
        // A link passed while the app runs opens compose with the recipient and body taken from
        // it.
        postdeskArguments({QStringLiteral("mailto:sita@zolmar.test?body=Hello%20Sita")});
        QTRY_VERIFY(compose());
        QCOMPARE(compose()->toField()->recipients(), QStringList{"sita@zolmar.test"});
        QVERIFY(compose()->bodyText().startsWith(QStringLiteral("Hello Sita")));
        QVERIFY(ui::click(view(), QStringLiteral("discardButton")));
        QTRY_COMPARE(navigator()->depth(), 0);
        QTRY_VERIFY(!compose());
    }

    void threadKeysOpenReplyAndForward()
    {
        // A conversation without a draft of the user's at its end.
        qint64 threadId = 0;
        // Takes the first inbox thread whose row is not marked as a draft; threadId stays 0 if
        // every row is one.
        for (const QJsonValue &row :
             run(svc()->threads(0, {}, QStringLiteral("inbox"))).value("items").toArray()) {
            if (!threadId && !row.toObject().value("draft").toBool())
                threadId = row.toObject().value("thread_id").toInteger();
        }
        navigator()->open(QStringLiteral("ThreadScreen"), {{QStringLiteral("threadId"), threadId}});
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadBody")));
        QQuickItem *page = ui::visibleItem(view(), QStringLiteral("threadScreen"));
        QVERIFY(page);
        // Keys are sent only once the thread state reports showReplies.
        QTRY_VERIFY(
            page->findChild<QObject *>(QStringLiteral("threadState"))->property("showReplies").toBool());
        // A reply is written above the quote; a forward starts at its address.
        struct Case
        {
            QString key, title, caretIn;
        };
        // For each key, compose opens with the expected title, and the caret sits at 0 in the
        // given field: the top of the body for a reply, the start of the address for a forward.
        // Escape then closes it back to the conversation at depth 1.
        for (const Case &c : {Case{"r", "Reply", "bodyField"}, Case{"f", "Forward", "recipientInput"}}) {
            // Settling lets the previous Escape finish before the next key is pressed.
            QVERIFY(ui::settle(view()));
            ui::keys(view(), c.key);
            QTRY_VERIFY(compose());
            QCOMPARE(compose()->title(), c.title);
            QTRY_VERIFY(view().activeFocusItem());
            QTRY_COMPARE(view().activeFocusItem()->objectName(), c.caretIn);
            QCOMPARE(view().activeFocusItem()->property("cursorPosition").toInt(), 0);
            // Escape leaves from inside the focused field too.
            ui::key(view(), Qt::Key_Escape);
            QTRY_VERIFY(!compose());
            QTRY_COMPARE(navigator()->depth(), 1);
        }
        navigator()->popToRoot();
        QTRY_COMPARE(navigator()->depth(), 0);
    }

    // Runs last, because it closes the view that every other test shares.
    void closingTheWindowSavesWhatWasTyped()
    {
        const qsizetype drafts = draftCount();
        QVERIFY(ui::click(view(), QStringLiteral("composeButton")));
        QTRY_VERIFY(compose());
        QVERIFY(ui::focus(view(), QStringLiteral("bodyField")));
        ui::keys(view(), QStringLiteral("Not lost"));
        // Closing the window must save the typed body, leaving exactly one more draft than before.
        view().close();
        QTRY_VERIFY(!view().isVisible());
        QCOMPARE(draftCount(), drafts + 1);
    }
};

QTEST_MAIN(TestComposeE2E)
#include "tst_compose_e2e.moc"
