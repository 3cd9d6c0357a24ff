// The real app, headless, against the local service: each of the four sign-in
// forms by keyboard, the home shell's layout switch, language menu and terms
// gate, and the unreachable-service message. Driven through objectNames.
#include "i18n/i18n.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screens/login_screen.h"
#include "ui_driver.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// One app and one local service serve every test slot in declaration order, so each test starts on
// whatever screen the one before left. Tests that sign in mostly end with signOut to leave the
// login screen; createAccount leaves its new account signed in, and the shell, language and terms
// tests that follow run on that home shell.
class TestApp : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    // Members are built in declaration order and destroyed in reverse, so the service is up before
    // the view and outlives it.
    LocalService _service;
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }
    // Looked up by objectName on every call rather than kept, and may be null if no item of that
    // name is found.
    LoginScreenState *login() { return ui::find<LoginScreenState>(view(), QStringLiteral("loginState")); }

    // Pops any pages opened over the home shell before logging out, then waits for the login
    // screen so the next test can act on it.
    void signOut()
    {
        MailAppState::instance()->navigator()->popToRoot();
        MailAppState::instance()->session()->logout();
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
    }

    void submitByEnter(const QString &field)
    {
        QVERIFY(ui::focus(view(), field));
        ui::key(view(), Qt::Key_Return);
    }

private slots:
    // The service must be running first because startApp is given its base URL; the window title
    // is compared in English, the language the app starts in here.
    void initTestCase()
    {
        QVERIFY(_service.start());
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
        QCOMPARE(_view->title(), QStringLiteral("Mail"));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
    }

    // Runs after every test function and data row, failed ones included, so a path taken offline
    // by one test is brought back before the next.
    void cleanup() { _service.clearFaults(); }

    // A field's label stays in the muted colour whether the field is at rest, focused or filled.
    void fieldLabelKeepsTheMutedColour_data()
    {
        // Both focus states crossed with an empty and a filled field give four rows.
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("text");
        QTest::newRow("at rest") << false << QString();
        QTest::newRow("focused") << true << QString();
        QTest::newRow("focused with text") << true << QStringLiteral("asha");
        QTest::newRow("with text") << false << QStringLiteral("asha");
    }

    void fieldLabelKeepsTheMutedColour()
    {
        QFETCH(bool, focused);
        QFETCH(QString, text);
        QQuickItem *field = ui::visibleItem(view(), QStringLiteral("userField"));
        QVERIFY(field);
        // The text is set on the item directly rather than typed, and taking the focus means
        // moving it to passField.
        field->setProperty("text", text);
        if (focused)
            QVERIFY(ui::focus(view(), QStringLiteral("userField")));
        else
            QVERIFY(ui::focus(view(), QStringLiteral("passField")));
        QCOMPARE(field->hasActiveFocus(), focused);
        QList<QQuickItem *> labels;
        ui::collect(field, QStringLiteral("fieldLabel"), labels);
        QCOMPARE(labels.size(), 1);
        // QTRY_COMPARE retries until the label's colour matches or the timeout passes, so a colour
        // still changing after the focus move does not fail the row.
        QTRY_COMPARE(labels.first()->property("color").value<QColor>(), QColor(0x93A0BE));
        QCOMPARE(labels.first()->property("text").toString(), QStringLiteral("Username"));
        // Emptied again so the next row, and the tests after, find a blank user name.
        field->setProperty("text", QString());
    }

    void suiteSignInByKeyboard()
    {
        // Tab moves from the user name to the password; Enter in the user name does the same.
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QStringLiteral("asha")));
        // Enter in the user field moves the focus instead of submitting; the next check waits for
        // passField to have it.
        ui::key(view(), Qt::Key_Return);
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("passField"))->hasActiveFocus());
        ui::keys(view(), QStringLiteral("asha-demo-1"));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("homeShell")));
        // The store must be polling before the unread count is awaited.
        QTRY_VERIFY(MailAppState::instance()->store()->polling());
        // The title carries the inbox's unread count.
        const auto unread = [] {
            return MailAppState::instance()->store()->counts().value(QStringLiteral("inbox"));
        };
        QTRY_VERIFY(unread() > 0);
        // With, say, 3 unread in the inbox the title must read Mail (3); unread() is read again
        // here, not reused from the wait above.
        QCOMPARE(view().title(), QStringLiteral("Mail (%1)").arg(unread()));
        signOut();
        // A plain QVERIFY, not a retried one: polling must already have stopped when signOut
        // returns.
        QVERIFY(!MailAppState::instance()->store()->polling());
    }

    // The error text's words are not compared, only that some text is shown; busy must be false
    // again after the refused sign-in.
    void wrongPasswordShowsTheServiceMessage()
    {
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QStringLiteral("asha")));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("nope")));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("errorText")));
        QVERIFY(!ui::text(view(), QStringLiteral("errorText")).isEmpty());
        QVERIFY(!login()->busy());
    }

    void unreachableServiceMessage()
    {
        // Every path under /api/v1/ goes offline in the service; only the password is typed, so
        // the user name is whatever the field still holds.
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/"), true));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("asha-demo-1")));
        ui::key(view(), Qt::Key_Return);
        // If this compare fails it returns before setOffline(false) runs, and cleanup() then
        // clears the service's faults.
        QTRY_COMPARE(ui::text(view(), QStringLiteral("errorText")),
                     QStringLiteral("Could not reach the server. Check your internet connection."));
        QVERIFY(_service.setOffline(QStringLiteral("/api/v1/"), false));
    }

    void switchingFormsKeepsWhatWasTyped()
    {
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QStringLiteral("someone")));
        QVERIFY(ui::click(view(), QStringLiteral("segment_customer")));
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("registerToggle")));
        QCOMPARE(login()->form(), LoginScreenState::Form::Customer);
        QCOMPARE(ui::text(view(), QStringLiteral("userField")), QStringLiteral("someone"));
        // The earlier tests left an error on screen; switching to the customer form is expected to
        // clear it.
        QVERIFY(ui::visibleItem(view(), QStringLiteral("errorText")) == nullptr);
        // registerToggle flips between Customer and CreateAccount; the name, email and phone
        // fields must be visible in CreateAccount.
        QVERIFY(ui::click(view(), QStringLiteral("registerToggle")));
        QTRY_COMPARE(login()->form(), LoginScreenState::Form::CreateAccount);
        QVERIFY(ui::visibleItem(view(), QStringLiteral("nameField")));
        QVERIFY(ui::visibleItem(view(), QStringLiteral("emailField")));
        QVERIFY(ui::visibleItem(view(), QStringLiteral("phoneField")));
        QVERIFY(ui::click(view(), QStringLiteral("registerToggle")));
        QTRY_COMPARE(login()->form(), LoginScreenState::Form::Customer);
        // The Kelo segment is reached from Customer, and the user name typed at the start has
        // lasted through all three switches.
        QVERIFY(ui::click(view(), QStringLiteral("segment_kelo")));
        QTRY_COMPARE(login()->form(), LoginScreenState::Form::Kelo);
        QCOMPARE(ui::text(view(), QStringLiteral("userField")), QStringLiteral("someone"));
    }

    // echoMode is compared with the value read before the click, not a fixed number, so the test
    // needs only that the eye changes it.
    void eyeButtonShowsAndHidesThePassword()
    {
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("secret")));
        const auto echoMode = [this] {
            return ui::visibleItem(view(), QStringLiteral("passField"))->property("echoMode").toInt();
        };
        const int hidden = echoMode();
        QVERIFY(ui::click(view(), QStringLiteral("eyeButton")));
        QTRY_VERIFY(!login()->obscure());
        QVERIFY(echoMode() != hidden);
        QVERIFY(ui::click(view(), QStringLiteral("eyeButton")));
        // The second click brings obscure back, leaving the form as it was for the next test.
        QTRY_VERIFY(login()->obscure());
    }

    // The eye leaves the keyboard in the password, so Enter signs in; then the mailbox
    // has the keyboard, and Escape leaves a page opened with the mouse.
    void keyboardFromSignInToTheMailbox()
    {
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QStringLiteral("asha")));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("asha-demo-1")));
        QVERIFY(ui::click(view(), QStringLiteral("eyeButton")));
        QTRY_VERIFY(!login()->obscure());
        // The click on the eye must leave the focus in passField, or the Enter below would not
        // submit the form.
        QVERIFY(ui::visibleItem(view(), QStringLiteral("passField"))->hasActiveFocus());
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("threadList")));

        const auto current = [this] {
            return ui::visibleItem(view(), QStringLiteral("threadList"))->property("currentIndex").toInt();
        };
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("threadList"))->property("count").toInt() > 2);
        // The first j must leave currentIndex at 0 and, after settings is opened with the mouse
        // and closed with Escape, the next j must move it to 1; that shows the list has the
        // keyboard again, and it needs more than two threads.
        ui::keys(view(), QStringLiteral("j"));
        QCOMPARE(current(), 0);

        Navigator *nav = MailAppState::instance()->navigator();
        QVERIFY(ui::click(view(), QStringLiteral("settingsButton")));
        QTRY_COMPARE(nav->depth(), 1);
        // settle lets the pushed page finish appearing before Escape is sent, so the key reaches
        // that page.
        ui::settle(view());
        ui::key(view(), Qt::Key_Escape);
        QTRY_COMPARE(nav->depth(), 0);
        ui::settle(view());
        ui::keys(view(), QStringLiteral("j"));
        QCOMPARE(current(), 1);
        signOut();
    }

    // meera's account asks for a code, so the form turns into the two-step one: the code field
    // takes the focus by itself, the mode switch is hidden and the footer stays.
    void twoStepSignIn()
    {
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QStringLiteral("meera")));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("meera-demo-1")));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("codeField")));
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("codeField"))->hasActiveFocus());
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("modeSwitch")));
        QVERIFY(ui::visibleItem(view(), QStringLiteral("footerText")));

        // A wrong code keeps the form and the code as typed.
        ui::keys(view(), QStringLiteral("000000"));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("errorText")));
        QCOMPARE(login()->form(), LoginScreenState::Form::TwoStep);
        QCOMPARE(ui::text(view(), QStringLiteral("codeField")), QStringLiteral("000000"));

        // The right code is worked out by the service's demo helper for the current time in
        // seconds, and replaces the wrong 000000 typed before.
        QVERIFY(ui::type(view(), QStringLiteral("codeField"),
                         LocalService::Demo::totpCode(QDateTime::currentSecsSinceEpoch())));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("homeShell")));
        QCOMPARE(MailAppState::instance()->session()->username(), QStringLiteral("meera"));
        signOut();
    }

    void customerSignIn()
    {
        // Signs in with a phone number as the user name and submits with the button rather than
        // Enter.
        QVERIFY(ui::click(view(), QStringLiteral("segment_customer")));
        QTRY_COMPARE(login()->form(), LoginScreenState::Form::Customer);
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QStringLiteral("+919800000001")));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("neha-demo-1")));
        QVERIFY(ui::click(view(), QStringLiteral("submitButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("homeShell")));
        signOut();
    }

    // No signOut at the end: the shell tests after this one need the home shell it opens.
    void createAccount()
    {
        QVERIFY(ui::click(view(), QStringLiteral("segment_customer")));
        QVERIFY(ui::click(view(), QStringLiteral("registerToggle")));
        QTRY_COMPARE(login()->form(), LoginScreenState::Form::CreateAccount);
        QVERIFY(ui::type(view(), QStringLiteral("nameField"), QStringLiteral("Anu Sharma")));
        QVERIFY(ui::type(view(), QStringLiteral("phoneField"), QStringLiteral("+919811112222")));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QStringLiteral("anu-secret-9")));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("homeShell")));
        QVERIFY(!MailAppState::instance()->session()->username().isEmpty());
    }

    void shellLayoutFollowsTheWidth()
    {
        // 899 and 900 pixels sit either side of the width where the shell changes: at 899 a
        // folders button and no side panel, at 900 a side panel and no button.
        view().resize(899, 700);
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("foldersButton")));
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("sidePanel")));
        view().resize(900, 700);
        QTRY_VERIFY(ui::visibleItem(view(), QStringLiteral("sidePanel")));
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("foldersButton")));
    }

    void languageMenuRetranslatesInPlace()
    {
        QCOMPARE(ui::text(view(), QStringLiteral("languageBadge")), QStringLiteral("EN"));
        // The shell item is kept to prove the same item is still shown after the language changes.
        QQuickItem *shell = ui::visibleItem(view(), QStringLiteral("homeShell"));
        QVERIFY(ui::click(view(), QStringLiteral("languageButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("lang_hi")));
        QVERIFY(ui::click(view(), QStringLiteral("lang_hi")));
        QTRY_COMPARE(ui::text(view(), QStringLiteral("languageBadge")), QStringLiteral("\u0939\u093F\u0902"));
        QCOMPARE(view().title(), t(QStringLiteral("Mail")));
        QCOMPARE(ui::text(view(), QStringLiteral("shellTitle")), t(QStringLiteral("Mail")));
        // The page is the same one, re-translated.
        QCOMPARE(ui::visibleItem(view(), QStringLiteral("homeShell")), shell);
        // setLang switches back directly rather than through the menu, so the tests after this one
        // see English.
        setLang(QStringLiteral("en"));
        QTRY_COMPARE(ui::text(view(), QStringLiteral("languageBadge")), QStringLiteral("EN"));
        QCOMPARE(view().title(), QStringLiteral("Mail"));
    }

    // The first compose must go to the terms page, so no earlier test may have accepted the terms.
    void termsBeforeTheFirstMail()
    {
        Navigator *nav = MailAppState::instance()->navigator();
        QVERIFY(!MailAppState::instance()->store()->termsAccepted());
        QVERIFY(ui::click(view(), QStringLiteral("composeButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("termsScreen")));
        // Each line of a point is 1.4 times the font size, in pixels.
        QList<QQuickItem *> points;
        ui::collect(view().contentItem(), QStringLiteral("termsPoint"), points);
        QCOMPARE(points.size(), 5);
        for (QQuickItem *point : points) {
            const qreal line = point->property("font").value<QFont>().pixelSize() * 1.4;
            QVERIFY(point->property("lineCount").toInt() > 0);
            // Heights are compared in tenths of a pixel after rounding: 2 lines at a 16 px font
            // must give 2 × 22.4 = 44.8 px, compared as 448.
            QTRY_COMPARE(qRound(point->implicitHeight() * 10),
                         qRound(point->property("lineCount").toInt() * line * 10));
        }
        // Going back without agreeing pops to depth 0 and does not open compose.
        QVERIFY(ui::click(view(), QStringLiteral("backButton")));
        QTRY_COMPARE(nav->depth(), 0);
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("composeScreen")));

        QVERIFY(ui::click(view(), QStringLiteral("composeButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("termsScreen")));
        QVERIFY(ui::click(view(), QStringLiteral("agreeButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("composeScreen")));
        QVERIFY(MailAppState::instance()->store()->termsAccepted());
        // Compose is popped so the navigator ends at depth 0.
        nav->pop();
        QTRY_COMPARE(nav->depth(), 0);
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
