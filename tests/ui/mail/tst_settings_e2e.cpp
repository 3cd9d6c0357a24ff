// The account page and the outside-mail page end to end: the real app, headless,
// against the local service. The owner switches outside mail on and sees the row
// follow; a plain user sees no owner section, is asked before unsaved edits are
// dropped, chooses an address once, and signs out to the sign-in screen.
#include "local_service.h"
#include "main/mail_app.h"
#include "screens/gateway_screen.h"
#include "screens/settings_screen.h"
#include "ui_driver.h"

#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestSettingsE2E : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;
    // One service and one app view serve every test in turn, so each test must end signed out: the
    // next test's sign-in first waits for the sign-in screen.
    LocalService _service;
    std::unique_ptr<QQuickView> _view;

    QQuickView &view() { return *_view; }
    Navigator *navigator() { return MailAppState::instance()->navigator(); }

    // Finds the visible item named by the page and returns the first child of the given state type
    // under it, or null while that page is not shown.
    template <typename State> State *state(const QString &page)
    {
        QQuickItem *item = ui::visibleItem(view(), page);
        return item ? item->findChild<State *>() : nullptr;
    }

    // Fails the test through QVERIFY and returns early if any step times out, so callers go on
    // only after the home shell is visible.
    void signIn(const char *user, const char *password)
    {
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
        QVERIFY(ui::type(view(), QStringLiteral("userField"), QString::fromLatin1(user)));
        QVERIFY(ui::type(view(), QStringLiteral("passField"), QString::fromLatin1(password)));
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("homeShell")));
        // The page takes the profile of whoever is signed in.
        QTRY_COMPARE(MailAppState::instance()->store()->me().value(QLatin1String("username")).toString(),
                     QString::fromLatin1(user));
    }

    // Waits for the page to settle after its body appears, so later reads of field text see the
    // page as loaded rather than half built.
    void openSettings()
    {
        QVERIFY(ui::click(view(), QStringLiteral("settingsButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("settingsBody")));
        QVERIFY(ui::settle(view()));
    }

    // Sign-out lands on the sign-in screen with no page left above it.
    void signOut()
    {
        QVERIFY(ui::clickShown(view(), QStringLiteral("signOut")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("loginScreen")));
        // Depth 0 means the navigator holds no page above the first, so a leftover settings or
        // gateway page would fail here.
        QTRY_COMPARE(navigator()->depth(), 0);
        QVERIFY(!MailAppState::instance()->session()->signedIn());
    }

private slots:
    // The service must be running before the app starts, because the app is pointed at its base
    // URL; the app's files go under the temporary home directory.
    void initTestCase()
    {
        QVERIFY(_service.start());
        _view = std::make_unique<QQuickView>();
        QVERIFY(ui::startApp(*_view, _home.path(), _service.baseUrl()));
    }

    // Clears the notice between tests, so a later wait for a notice such as "Saved" cannot pass on
    // text left by an earlier test.
    void cleanup() { navigator()->dismissNotice(); }

    void ownerSwitchesOutsideMailOn()
    {
        signIn(LocalService::Demo::admin, LocalService::Demo::adminPassword);
        openSettings();
        // The admin account sees the outside-mail section, unlike the plain user in the next test.
        QVERIFY(ui::visibleItem(view(), QStringLiteral("outsideSection")));
        QCOMPARE(ui::text(view(), QStringLiteral("outsideText")),
                 QStringLiteral("Off — mail stays inside ZOLMAR"));

        QVERIFY(ui::clickShown(view(), QStringLiteral("outsideRow")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("gatewayBody")));
        QVERIFY(ui::settle(view()));
        // The gateway's state object is read directly for flags the page does not show as text,
        // such as whether it is enabled and whether a password is stored.
        auto *gateway = state<GatewayScreenState>(QStringLiteral("gatewayScreen"));
        QVERIFY(gateway);
        QCOMPARE(ui::text(view(), QStringLiteral("portField")), QStringLiteral("465"));
        // Before outside mail is on there is no inbound address: the field shows a dash and its
        // copy button is disabled.
        QCOMPARE(ui::text(view(), QStringLiteral("inboundUrl")), QStringLiteral("—"));
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("copyInbound"))->isEnabled());

        QVERIFY(ui::clickShown(view(), QStringLiteral("enabledSwitch")));
        QVERIFY(gateway->enabled());
        QVERIFY(ui::type(view(), QStringLiteral("hostField"), QStringLiteral("smtp.relay.test")));
        QVERIFY(ui::type(view(), QStringLiteral("relayUserField"), QStringLiteral("mailer")));
        QVERIFY(ui::type(view(), QStringLiteral("relayPasswordField"), QStringLiteral("relay-secret")));
        QVERIFY(ui::clickShown(view(), QStringLiteral("saveGateway")));
        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Saved"));
        // After a save the password field is emptied, and only the stored-password flag shows that
        // the service kept it.
        QCOMPARE(ui::text(view(), QStringLiteral("relayPasswordField")), QString());
        QVERIFY(gateway->passwordSet());
        QVERIFY(
            ui::text(view(), QStringLiteral("inboundUrl")).contains(QStringLiteral("/api/v1/mail/inbound/")));
        QVERIFY(ui::visibleItem(view(), QStringLiteral("copyInbound"))->isEnabled());
        // The store's outside-mail flag is what the settings row reads when the page is shown
        // again.
        QVERIFY(MailAppState::instance()->store()->external());

        // A test to an outside address is kept by the service, not sent: its reason is the notice.
        QVERIFY(ui::type(view(), QStringLiteral("testToField"), QStringLiteral("friend@gmail.test")));
        QVERIFY(ui::clickShown(view(), QStringLiteral("sendTest")));
        QTRY_VERIFY(navigator()->noticeText().contains(QStringLiteral("not sent")));

        QVERIFY(ui::click(view(), QStringLiteral("backButton")));
        // The row text is read only after the gateway page has gone, so it is the settings page's
        // text that is checked.
        QVERIFY(ui::waitFor([this] { return !ui::visibleItem(view(), QStringLiteral("gatewayScreen")); }));
        QCOMPARE(ui::text(view(), QStringLiteral("outsideText")),
                 QStringLiteral("On — ZOLMAR users can write to Gmail, Outlook and others"));
        signOut();
    }

    void plainUserSeesNoOwnerSectionAndIsAskedBeforeLosingEdits()
    {
        signIn(LocalService::Demo::user, LocalService::Demo::password);
        openSettings();
        QCOMPARE(ui::text(view(), QStringLiteral("addressText")), QStringLiteral("asha@zolmar.test"));
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("outsideSection")));
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("chooseAddress")));

        QVERIFY(ui::type(view(), QStringLiteral("nameField"), QStringLiteral("Asha V")));
        QVERIFY(ui::click(view(), QStringLiteral("backButton")));
        // Going back with an unsaved name change asks first instead of leaving.
        QVERIFY(ui::waitVisible(view(), QStringLiteral("discardNo")));
        QVERIFY(ui::click(view(), QStringLiteral("discardNo")));
        QVERIFY(ui::waitFor([this] { return !ui::visibleItem(view(), QStringLiteral("discardNo")); }));
        // Answering no keeps the settings page, so the navigator still holds one page.
        QCOMPARE(navigator()->depth(), 1);
        QVERIFY(ui::click(view(), QStringLiteral("backButton")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("discardYes")));
        QVERIFY(ui::click(view(), QStringLiteral("discardYes")));
        QTRY_COMPARE(navigator()->depth(), 0);

        // Saved edits leave without a question.
        openSettings();
        // The dropped edit is not kept: the reopened form shows the saved name again.
        QCOMPARE(ui::text(view(), QStringLiteral("nameField")), QStringLiteral("Asha Verma"));
        QVERIFY(ui::type(view(), QStringLiteral("nameField"), QStringLiteral("Asha V")));
        QVERIFY(ui::clickShown(view(), QStringLiteral("saveSettings")));
        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Saved"));
        QCOMPARE(MailAppState::instance()->store()->name(), QStringLiteral("Asha V"));
        QVERIFY(ui::click(view(), QStringLiteral("backButton")));
        QTRY_COMPARE(navigator()->depth(), 0);
        // With nothing unsaved, going back pops the page at once and no discard question appears.
        QVERIFY(!ui::visibleItem(view(), QStringLiteral("discardYes")));

        // Sign-out is clicked on the settings page, so the page is opened again before signing
        // out.
        openSettings();
        signOut();
    }

    void addressIsChosenOnce()
    {
        // This account has not yet chosen an address, so the choose button is shown.
        signIn(LocalService::Demo::newUser, LocalService::Demo::newUserPassword);
        openSettings();
        QVERIFY(ui::click(view(), QStringLiteral("chooseAddress")));
        QVERIFY(ui::waitVisible(view(), QStringLiteral("askTextField")));
        QVERIFY(ui::type(view(), QStringLiteral("askTextField"), QStringLiteral("Kiran.Rao")));
        // Return submits the prompt and leads to the keep-address question.
        ui::key(view(), Qt::Key_Return);
        QVERIFY(ui::waitVisible(view(), QStringLiteral("keepAddressYes")));
        QVERIFY(ui::click(view(), QStringLiteral("keepAddressYes")));
        QTRY_COMPARE(navigator()->noticeText(), QStringLiteral("Your new address is ready."));
        // The address is typed in mixed case but shown in lower case.
        QTRY_COMPARE(ui::text(view(), QStringLiteral("addressText")),
                     QStringLiteral("kiran.rao@zolmar.test"));
        // Once an address is chosen the button goes away, so an address can be chosen only one
        // time.
        QVERIFY(ui::waitFor([this] { return !ui::visibleItem(view(), QStringLiteral("chooseAddress")); }));
        signOut();
    }
};

QTEST_MAIN(TestSettingsE2E)
#include "tst_settings_e2e.moc"
