// Renders the help centre to PNG against the local service, in English and in
// Hindi, wide and narrow: a question with its answer and source chips, the topic
// a chip opens, a search, the contact form, and the saved topics with the
// offline line.
//
//   render_help_screens [output folder]
#include "i18n/i18n.h"
#include "link/kelo_help.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QQuickView>
#include <QTest>

namespace {

using render::fail;
using render::shot;

// Shorthand for the app's single navigator, which the steps below pop and whose depth the last
// wait checks.
Navigator *navigator()
{
    return MailAppState::instance()->navigator();
}

// Succeeds only when the click lands, the page becomes visible, and its topic model holds at least
// one row, so the shots that follow show loaded topics rather than an empty list.
bool openHelp(QQuickView &view)
{
    return ui::click(view, QStringLiteral("keloHelpButton")) &&
           ui::waitVisible(view, QStringLiteral("keloHelpPage")) && ui::waitFor([&] {
               auto *help = ui::find<KeloHelpPageState>(view, QStringLiteral("keloHelpState"));
               return help && help->topics()->rowCount() > 0;
           });
}

// Clamps y to the range from zero to contentHeight minus the view height, and to zero when the
// content is shorter than the view. For example, contentHeight 1500, height 800 and y 900 give
// 700. Does nothing when the body is not visible.
void scrollTo(QQuickView &view, qreal y)
{
    if (QQuickItem *flick = ui::visibleItem(view, QStringLiteral("keloHelpBody")))
        flick->setProperty(
            "contentY",
            std::clamp(y, 0.0, std::max(0.0, flick->property("contentHeight").toDouble() - flick->height())));
}

// Walks one language through the help centre and ends with the navigator back at depth zero, so
// the next language starts again from the home shell; a false return carries the fail message.
bool renderLanguage(QQuickView &view, LocalService &service, const QString &lang, const QString &question)
{
    setLang(lang);
    view.resize(1200, 800);
    const QString p = lang + QLatin1Char('-');
    shot(view, p + QStringLiteral("home-help-button"));
    if (!openHelp(view))
        return fail("no help page");
    shot(view, p + QStringLiteral("help"));

    // Return submits the question; the wait on a source chip covers the answer arriving later.
    ui::type(view, QStringLiteral("kelo-help-ask"), question);
    ui::key(view, Qt::Key_Return);
    if (!ui::waitVisible(view, QStringLiteral("keloHelpSource")))
        return fail("no answer with sources");
    shot(view, p + QStringLiteral("help-answer"));
    // Each narrow shot is followed by a resize back to 1200 × 800, so the next step runs in the
    // wide layout.
    view.resize(480, 860);
    shot(view, p + QStringLiteral("help-answer-narrow"));
    view.resize(1200, 800);

    ui::click(view, QStringLiteral("keloHelpSource"));
    if (!ui::waitVisible(view, QStringLiteral("keloHelpSteps")))
        return fail("the source did not open its topic");
    QQuickItem *steps = ui::visibleItem(view, QStringLiteral("keloHelpSteps"));
    QQuickItem *body = ui::visibleItem(view, QStringLiteral("keloHelpBody"));
    // Maps the steps block into the flickable's content item, the same coordinates as contentY,
    // and scrolls so that it sits 260 pixels below the top of the view.
    scrollTo(view,
             steps->mapToItem(body->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y() - 260);
    shot(view, p + QStringLiteral("help-source-open"));
    view.resize(480, 860);
    shot(view, p + QStringLiteral("help-source-open-narrow"));
    view.resize(1200, 800);

    // No wait follows the search, so the shot is taken as soon as typing returns.
    ui::type(view, QStringLiteral("kelo-help-search"), QStringLiteral("label"));
    shot(view, p + QStringLiteral("help-search"));

    ui::click(view, QStringLiteral("keloHelpContact"));
    if (!ui::waitVisible(view, QStringLiteral("keloHelpMessage")))
        return fail("no contact form");
    ui::type(view, QStringLiteral("keloHelpName"), QStringLiteral("Asha Verma"));
    ui::type(view, QStringLiteral("keloHelpReach"), QStringLiteral("asha@zolmar.test"));
    shot(view, p + QStringLiteral("help-contact"));
    // Escape leaves the contact form and pop leaves the page, so the next openHelp click starts
    // from the home shell.
    ui::key(view, Qt::Key_Escape);
    navigator()->pop();

    // Without network: the topics saved by the visit above, and the offline line.
    service.setOffline(QStringLiteral("/api/v1/help/"), true);
    // Only the help path is faulted, so the page falls back on what the earlier visit stored;
    // clearFaults before returning keeps the next language online.
    if (!openHelp(view) || !ui::waitVisible(view, QStringLiteral("keloHelpOffline")))
        return fail("no offline line");
    view.resize(480, 860);
    shot(view, p + QStringLiteral("help-offline-narrow"));
    view.resize(1200, 800);
    service.clearFaults();
    navigator()->pop();
    // Returns false if the pop does not bring the stack back to the root.
    return ui::waitFor([] { return navigator()->depth() == 0; });
}

// Signs in once, and both languages then run in the same session.
bool renderHelp(QQuickView &view, LocalService &service)
{
    if (!ui::signIn(view, LocalService::Demo::user, LocalService::Demo::password))
        return fail("no sign-in screen");
    if (!ui::waitVisible(view, QStringLiteral("homeShell")))
        return fail("asha could not sign in");
    return renderLanguage(view, service, QStringLiteral("en"), QStringLiteral("How do backup codes work?")) &&
           renderLanguage(view, service, QStringLiteral("hi"), QStringLiteral("labels and stars"));
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(argc, argv, "render_help_screens", renderHelp);
}
