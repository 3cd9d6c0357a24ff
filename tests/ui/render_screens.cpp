// Renders every screen of the app frame to PNG against the local service:
// sign-in in its four forms (and an error), terms, the home shell wide and
// narrow (and its drawer), in English and in Hindi.
//
//   render_screens [output folder]
#include "i18n/i18n.h"
#include "link/kelo_link.h"
#include "link/kelo_update.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QDateTime>
#include <QQuickView>
#include <QTest>

namespace {

using render::fail;
using render::shot;

// Pops every page before logout, so that no page of the previous user covers the login screen;
// succeeds once that screen is visible.
bool signOut(QQuickView &view)
{
    MailAppState::instance()->navigator()->popToRoot();
    MailAppState::instance()->session()->logout();
    return ui::waitVisible(view, QStringLiteral("loginScreen"));
}

// Fills the fields of the login screen already shown. The comma expression sends Return and yields
// true, so the chain goes on to wait for the home shell.
bool signIn(QQuickView &view, const QString &user, const QString &password)
{
    return ui::type(view, QStringLiteral("userField"), user) &&
           ui::type(view, QStringLiteral("passField"), password) && (ui::key(view, Qt::Key_Return), true) &&
           ui::waitVisible(view, QStringLiteral("homeShell"));
}

// Self-update on screen: the download dialog of an update started by hand (before its size is
// known, then part way), the notice of a failed download, and the notice of an update downloaded in
// the background with its "Restart now".
bool renderUpdate(QQuickView &view, const QString &baseUrl, const QString &p)
{
    // The run object drives the download dialog directly, so its states can be shot without a real
    // download.
    KeloUpdateRun *run = KeloLink::instance()->updateRun();
    const auto dialogOpen = [&] {
        // Reads the dialog's opened property, which the waits below poll both for opening and for
        // closing.
        return ui::find<QObject>(view, QStringLiteral("keloUpdateDialog"))->property("opened").toBool();
    };
    // The first built-in suite app gives the dialog title, as its emoji, a space and its name.
    const KeloApp self = builtInKeloApps().at(0);
    run->open(self.emoji + u' ' + self.name);
    if (!ui::waitFor(dialogOpen))
        return fail("no update dialog");
    shot(view, p + QStringLiteral("update-dialog"));
    // The first shot is taken before any fraction is set; 0.42 then draws the bar part way.
    run->setFraction(0.42);
    shot(view, p + QStringLiteral("update-dialog-progress"));
    run->close();
    if (!ui::waitFor([&] { return !dialogOpen(); }))
        return fail("the update dialog stayed open");

    // A package the service does not have.
    KeloUpdate missing;
    missing.app = self;
    missing.build = appBuild + 1;
    missing.url = baseUrl + QStringLiteral("/static/updates/mail-missing.zip");
    // The task is kept in failed so that the wait can poll isReady; the shot needs both the
    // finished task and the notice text.
    auto failed = KeloLink::instance()->updater()->runUpdate(
        ui::find(view, QStringLiteral("suiteAppsButton")), missing);
    if (!ui::waitFor([&] { return failed.isReady(); }) ||
        !ui::waitVisible(view, QStringLiteral("noticeText")))
        return fail("no notice of the failed download");
    shot(view, p + QStringLiteral("update-failed"));

    // The notice the background check leaves once a package is downloaded.
    MailAppState::instance()->navigator()->showNotice(
        rt(QStringLiteral("Update downloaded — it installs when you close the app.")),
        rt(QStringLiteral("Restart now")), [] {});
    // The empty action makes "Restart now" do nothing while it is shown; the wait is on its
    // button.
    if (!ui::waitVisible(view, QStringLiteral("noticeAction")))
        return fail("no Restart now");
    shot(view, p + QStringLiteral("update-downloaded"));
    // Dismissing the notice keeps it out of the shots taken after the next sign-in.
    MailAppState::instance()->navigator()->dismissNotice();
    return true;
}

// Starts and ends on the login screen, which the caller needs for the second language. code is the
// authenticator value valid for this pass.
bool renderLanguage(QQuickView &view, const QString &lang, const QString &code, const QString &baseUrl)
{
    setLang(lang);
    view.resize(1200, 800);
    if (!ui::waitVisible(view, QStringLiteral("loginScreen")))
        return fail("no sign-in screen");
    const QString p = QStringLiteral("%1-").arg(lang);

    if (!shot(view, p + QStringLiteral("signin-zolmar")))
        return false;
    // The wrong-password error is shot in English only.
    if (lang == QLatin1String("en")) {
        ui::type(view, QStringLiteral("userField"), QStringLiteral("asha"));
        ui::type(view, QStringLiteral("passField"), QStringLiteral("wrong-password"));
        ui::key(view, Qt::Key_Return);
        if (!ui::waitVisible(view, QStringLiteral("errorText")))
            return fail("no error line");
        shot(view, p + QStringLiteral("signin-error"));
    }
    // registerToggle is clicked twice, opening and then closing the create form, before switching
    // back to the first segment for the next sign-in.
    ui::click(view, QStringLiteral("segment_customer"));
    if (!ui::waitVisible(view, QStringLiteral("registerToggle")))
        return fail("the customer form did not open");
    ui::type(view, QStringLiteral("userField"), QStringLiteral("neha@marto.test"));
    shot(view, p + QStringLiteral("signin-customer"));
    ui::click(view, QStringLiteral("registerToggle"));
    ui::type(view, QStringLiteral("nameField"), QStringLiteral("Anu Sharma"));
    shot(view, p + QStringLiteral("signin-create"));
    ui::click(view, QStringLiteral("registerToggle"));
    ui::click(view, QStringLiteral("segment_kelo"));

    ui::type(view, QStringLiteral("userField"), QStringLiteral("meera"));
    ui::type(view, QStringLiteral("passField"), QStringLiteral("meera-demo-1"));
    ui::key(view, Qt::Key_Return);
    // This account needs a second step; the code passed in is sent as key presses.
    if (!ui::waitVisible(view, QStringLiteral("codeField")))
        return fail("no two-step form");
    shot(view, p + QStringLiteral("signin-twostep"));
    ui::keys(view, code);
    ui::key(view, Qt::Key_Return);
    if (!ui::waitVisible(view, QStringLiteral("homeShell")))
        return fail("two-step sign-in did not reach the home shell");
    if (!signOut(view))
        return fail("sign-out");

    // Kiran has not accepted the terms yet.
    if (!signIn(view, QStringLiteral("kiran"), QStringLiteral("kiran-demo-1")))
        return fail("sign-in as kiran");
    // Waiting for the store keeps the inbox from being shot before its mail is loaded.
    ui::waitFor([] { return MailAppState::instance()->store()->loaded(); });
    shot(view, p + QStringLiteral("home-wide"));
    // The narrow shots rely on the folders button appearing at 760 pixels wide.
    view.resize(760, 800);
    if (!ui::waitVisible(view, QStringLiteral("foldersButton")))
        return fail("no folders button when narrow");
    shot(view, p + QStringLiteral("home-narrow"));
    ui::click(view, QStringLiteral("foldersButton"));
    shot(view, p + QStringLiteral("home-drawer"));
    ui::key(view, Qt::Key_Escape);
    // Closing is checked through the drawer's visible property, since the drawer stays findable
    // once closed.
    if (!ui::waitFor([&] {
            return !ui::find<QObject>(view, QStringLiteral("folderDrawer"))->property("visible").toBool();
        }))
        return fail("Escape did not close the drawer");
    view.resize(1200, 800);
    // Compose is the way this account reaches the terms screen.
    ui::click(view, QStringLiteral("composeButton"));
    if (!ui::waitVisible(view, QStringLiteral("termsScreen")))
        return fail("compose did not show the terms");
    shot(view, p + QStringLiteral("terms"));
    ui::click(view, QStringLiteral("backButton"));
    if (!signOut(view))
        return fail("sign-out");

    // Another demo account, used for the language menu, zoom and update shots.
    if (!signIn(view, QStringLiteral("asha"), QStringLiteral("asha-demo-1")))
        return fail("sign-in as asha");
    ui::waitFor([] { return MailAppState::instance()->store()->loaded(); });
    shot(view, p + QStringLiteral("home-asha-wide"));
    ui::click(view, QStringLiteral("languageButton"));
    shot(view, p + QStringLiteral("home-language-menu"));
    ui::key(view, Qt::Key_Escape);
    if (!ui::waitFor([&] {
            return !ui::find<QObject>(view, QStringLiteral("languageMenu"))->property("visible").toBool();
        }))
        return fail("Escape did not close the language menu");
    // The inbox zoomed to 150 %, with the chip that goes back to 100 %.
    QTest::keyClick(&view, Qt::Key_Equal, Qt::ControlModifier);
    // From 100 %, two presses reach 150 %, so each press adds 25 points.
    QTest::keyClick(&view, Qt::Key_Equal, Qt::ControlModifier);
    shot(view, p + QStringLiteral("home-zoomed"));
    // Ctrl+0 goes back to 100 % so the update shots are not zoomed.
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    // Ends signed out, so the next language finds the login screen.
    return renderUpdate(view, baseUrl, p) && signOut(view);
}

} // namespace

int main(int argc, char **argv)
{
    // now is read once: the Hindi pass uses the code for now + 30 after advanceClock(30) moves the
    // service on by the same 30 seconds. For example, now 1000 gives codes for 1000 and 1030.
    return render::run(argc, argv, "render_screens", [](QQuickView &view, LocalService &service) {
        // Each authenticator step is accepted once: the second pass moves the service a step on.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        return renderLanguage(view, QStringLiteral("en"), LocalService::Demo::totpCode(now),
                              service.baseUrl()) &&
               service.advanceClock(30) &&
               renderLanguage(view, QStringLiteral("hi"), LocalService::Demo::totpCode(now + 30),
                              service.baseUrl());
    });
}
