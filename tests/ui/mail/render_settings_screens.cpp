// Renders the account page and the outside-mail page to PNG against the local
// service, in English and in Hindi, wide and narrow: settings with the address
// button and its confirmation (Kiran), with labels and blocked senders and the
// discard question (Asha), the owner's settings and the gateway page filled,
// scrolled to its records and test, and its load error (Ravi).
//
//   render_settings_screens [output folder]
#include "i18n/i18n.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QQuickView>
#include <QTest>

namespace {

using render::fail;
using render::shot;

// Shortcut to the app-wide navigator, used for page depth, popping pages and the notice.
Navigator *navigator()
{
    return MailAppState::instance()->navigator();
}

// Fills both fields and presses Return, then succeeds only when the home shell shows and the
// store's own user name equals the one typed, so a previous user's data is not taken for the new
// one. The comma expression keeps the key press inside the && chain whatever it returns.
bool signIn(QQuickView &view, const char *user, const char *password)
{
    return ui::waitVisible(view, QStringLiteral("loginScreen")) &&
           ui::type(view, QStringLiteral("userField"), QString::fromLatin1(user)) &&
           ui::type(view, QStringLiteral("passField"), QString::fromLatin1(password)) &&
           (ui::key(view, Qt::Key_Return), true) && ui::waitVisible(view, QStringLiteral("homeShell")) &&
           ui::waitFor([user] {
               return MailAppState::instance()->store()->me().value(QLatin1String("username")).toString() ==
                      QLatin1String(user);
           });
}

// Dismisses the notice before clicking the sign-out control, which must be shown; success is the
// login screen returning.
bool signOut(QQuickView &view)
{
    navigator()->dismissNotice();
    return ui::clickShown(view, QStringLiteral("signOut")) &&
           ui::waitVisible(view, QStringLiteral("loginScreen"));
}

bool openSettings(QQuickView &view)
{
    return ui::click(view, QStringLiteral("settingsButton")) &&
           ui::waitVisible(view, QStringLiteral("settingsBody"));
}

// Scrolls a page's body to its end.
void scrollToEnd(QQuickView &view, const QString &body)
{
    // Sets contentY to contentHeight minus the view height, clamped at 0: 1500 px of content in an
    // 800 px body gives 700, and content shorter than the body gives 0. Does nothing when the body
    // is not visible.
    if (QQuickItem *flick = ui::visibleItem(view, body))
        flick->setProperty("contentY",
                           std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
}

void scrollToTop(QQuickView &view, const QString &body)
{
    if (QQuickItem *flick = ui::visibleItem(view, body))
        flick->setProperty("contentY", 0);
}

bool renderLanguage(QQuickView &view, LocalService &service, const QString &lang, bool first)
{
    setLang(lang);
    view.resize(1200, 800);
    // Prefix for every shot name of this run, such as en- or hi-.
    const QString p = lang + QLatin1Char('-');

    // A new user: the address button, the prompt and its confirmation (cancelled: the choice stays open).
    if (!signIn(view, LocalService::Demo::newUser, LocalService::Demo::newUserPassword) ||
        !openSettings(view))
        return fail("no settings for the new user");
    shot(view, p + QStringLiteral("settings-address"));
    view.resize(480, 860);
    shot(view, p + QStringLiteral("settings-address-narrow"));
    view.resize(1200, 800);
    if (!ui::click(view, QStringLiteral("chooseAddress")) ||
        !ui::waitVisible(view, QStringLiteral("askTextField")))
        return fail("no address prompt");
    // The typed name keeps its surrounding spaces and capitals, so the prompt shot shows the raw
    // input before it is confirmed.
    ui::type(view, QStringLiteral("askTextField"), QStringLiteral("  Kiran.Rao "));
    shot(view, p + QStringLiteral("settings-address-prompt"));
    ui::key(view, Qt::Key_Return);
    if (!ui::waitVisible(view, QStringLiteral("keepAddressYes")))
        return fail("no address confirmation");
    shot(view, p + QStringLiteral("settings-address-confirm"));
    // Answering No leaves the address unchosen, so the same user gets the button again in the
    // second language run.
    ui::click(view, QStringLiteral("keepAddressNo"));
    if (!signOut(view))
        return fail("kiran could not sign out");

    // Asha: labels and blocked senders, the auto-reply open, and the discard question.
    if (!signIn(view, LocalService::Demo::user, LocalService::Demo::password))
        return fail("asha could not sign in");
    // Blocks the two senders only in the first run, so the second run does not block them again.
    if (first) {
        MailService *svc = MailAppState::instance()->store()->svc;
        QCoro::waitFor(svc->block(QStringLiteral("offers@deals.test")));
        QCoro::waitFor(svc->block(QStringLiteral("vikram@zolmar.test")));
    }
    if (!openSettings(view))
        return fail("no settings for asha");
    // Turning the auto-reply on shows its field and leaves an unsaved change, which is why Back
    // asks the discard question later.
    ui::click(view, QStringLiteral("autoSwitch"));
    if (!ui::waitVisible(view, QStringLiteral("autoField")))
        return fail("no auto-reply field");
    shot(view, p + QStringLiteral("settings"));
    scrollToEnd(view, QStringLiteral("settingsBody"));
    shot(view, p + QStringLiteral("settings-labels-blocked"));
    view.resize(480, 860);
    scrollToTop(view, QStringLiteral("settingsBody"));
    shot(view, p + QStringLiteral("settings-narrow"));
    scrollToEnd(view, QStringLiteral("settingsBody"));
    shot(view, p + QStringLiteral("settings-labels-blocked-narrow"));
    view.resize(1200, 800);
    ui::click(view, QStringLiteral("backButton"));
    if (!ui::waitVisible(view, QStringLiteral("discardYes")))
        return fail("no discard question");
    shot(view, p + QStringLiteral("settings-discard"));
    ui::click(view, QStringLiteral("discardYes"));
    if (!ui::waitFor([] { return navigator()->depth() == 0; }) || !openSettings(view))
        return fail("the page did not close");
    if (!signOut(view))
        return fail("asha could not sign out");

    // Ravi: the owner's row, the gateway page filled and saved, and its load error.
    if (!signIn(view, LocalService::Demo::admin, LocalService::Demo::adminPassword) || !openSettings(view))
        return fail("no settings for ravi");
    scrollToEnd(view, QStringLiteral("settingsBody"));
    shot(view, p + QStringLiteral("settings-owner"));
    if (!ui::clickShown(view, QStringLiteral("outsideRow")) ||
        !ui::waitVisible(view, QStringLiteral("gatewayBody")))
        return fail("no gateway page");
    // The gateway form is filled and saved only in the first run; the second run reuses what was
    // saved and only types the test address.
    if (first) {
        ui::clickShown(view, QStringLiteral("enabledSwitch"));
        ui::type(view, QStringLiteral("hostField"), QStringLiteral("smtp.sendgrid.net"));
        ui::type(view, QStringLiteral("relayUserField"), QStringLiteral("apikey"));
        ui::type(view, QStringLiteral("relayPasswordField"), QStringLiteral("relay-secret"));
        ui::type(view, QStringLiteral("dailyField"), QStringLiteral("100"));
        ui::clickShown(view, QStringLiteral("saveGateway"));
        // Success is judged by the notice reading exactly Saved, which is English text and fits
        // this running only in the English pass.
        if (!ui::waitFor([] { return navigator()->noticeText() == QLatin1String("Saved"); }))
            return fail("the gateway was not saved");
    }
    ui::type(view, QStringLiteral("testToField"), QStringLiteral("ravi.kumar@gmail.test"));
    // The notice is dismissed so it does not appear in the gateway shots.
    navigator()->dismissNotice();
    scrollToTop(view, QStringLiteral("gatewayBody"));
    shot(view, p + QStringLiteral("gateway"));
    scrollToEnd(view, QStringLiteral("gatewayBody"));
    shot(view, p + QStringLiteral("gateway-end"));
    view.resize(480, 860);
    scrollToTop(view, QStringLiteral("gatewayBody"));
    shot(view, p + QStringLiteral("gateway-narrow"));
    scrollToEnd(view, QStringLiteral("gatewayBody"));
    shot(view, p + QStringLiteral("gateway-end-narrow"));
    view.resize(1200, 800);
    navigator()->pop();

    // Every admin gateway request answers 503, so opening the page shows its error; the same page
    // is then shown with the admin paths offline, in the narrow size only.
    service.setFault(QJsonObject{{"path", "/api/v1/mail/admin/gateway"}, {"status", 503}});
    if (!ui::clickShown(view, QStringLiteral("outsideRow")) ||
        !ui::waitVisible(view, QStringLiteral("gatewayError")))
        return fail("no gateway error");
    shot(view, p + QStringLiteral("gateway-error"));
    service.clearFaults();
    service.setOffline(QStringLiteral("/api/v1/mail/admin/"), true);
    // Pops the page that showed the error so that clicking the row loads it again under the
    // offline fault.
    navigator()->pop();
    if (!ui::clickShown(view, QStringLiteral("outsideRow")) ||
        !ui::waitVisible(view, QStringLiteral("gatewayError")))
        return fail("no gateway error while offline");
    view.resize(480, 860);
    shot(view, p + QStringLiteral("gateway-offline-narrow"));
    view.resize(1200, 800);
    // Faults are cleared before leaving, so the sign-out and the next language run load normally.
    service.clearFaults();
    navigator()->pop();
    if (!signOut(view))
        return fail("ravi could not sign out");
    return true;
}

bool renderSettings(QQuickView &view, LocalService &service)
{
    // The Hindi run happens only if the English one succeeded, and only the English run passes
    // true for first.
    return renderLanguage(view, service, QStringLiteral("en"), true) &&
           renderLanguage(view, service, QStringLiteral("hi"), false);
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(argc, argv, "render_settings_screens", renderSettings);
}
