// Renders the suite apps page to PNG against the local service over TLS, in
// English and in Hindi, wide and narrow: shared details as chips, an update
// offered for this app, and the catalogue by section; and the home shell's top
// bar with the update badge.
//
//   render_apps_screens [output folder]
#include "i18n/i18n.h"
#include "link/kelo_apps_page.h"
#include "link/kelo_link.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickView>

namespace {

using render::fail;
using render::shot;

KeloAppsPageState *pageState(QQuickView &view)
{
    QQuickItem *page = ui::visibleItem(view, QStringLiteral("keloAppsPage"));
    return page ? page->findChild<KeloAppsPageState *>() : nullptr;
}

bool openPage(QQuickView &view)
{
    return ui::click(view, QStringLiteral("suiteAppsButton")) && ui::waitFor([&view] {
               const KeloAppsPageState *state = pageState(view);
               return state && !state->loading() && !state->checking();
           });
}

// Scrolls the page so that the section `id` starts at the top.
void scrollTo(QQuickView &view, const QString &id)
{
    QQuickItem *flick = ui::visibleItem(view, QStringLiteral("keloAppsBody"));
    QQuickItem *section = ui::visibleItem(view, QStringLiteral("section_") + id);
    if (!flick || !section)
        return;
    auto *content = flick->property("contentItem").value<QQuickItem *>();
    const double max = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    flick->setProperty("contentY", std::clamp(section->mapToItem(content, QPointF()).y() - 8, 0.0, max));
}

bool renderLanguage(QQuickView &view, const QString &lang)
{
    setLang(lang);
    view.resize(1200, 800);
    const QString p = lang + QLatin1Char('-');
    if (!openPage(view))
        return fail("the suite apps page did not load");
    if (!ui::waitVisible(view, QStringLiteral("updateButton")))
        return fail("no update offered");
    shot(view, p + QStringLiteral("apps-wide"));
    scrollTo(view, QStringLiteral("business"));
    shot(view, p + QStringLiteral("apps-wide-catalogue"));
    view.resize(480, 860);
    if (QQuickItem *flick = ui::visibleItem(view, QStringLiteral("keloAppsBody")))
        flick->setProperty("contentY", 0);
    shot(view, p + QStringLiteral("apps-narrow"));
    scrollTo(view, QStringLiteral("general"));
    shot(view, p + QStringLiteral("apps-narrow-catalogue"));
    MailAppState::instance()->navigator()->popToRoot();
    if (!ui::waitVisible(view, QStringLiteral("suiteAppsBadge")))
        return fail("no update badge");
    shot(view, p + QStringLiteral("home-update-badge-narrow"));
    view.resize(1200, 800);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(
        argc, argv, "render_apps_screens",
        [](QQuickView &view, LocalService &service) {
            // Details another suite app has shared, and a newer build of this app.
            const QString profile = keloProfileFile();
            QDir().mkpath(QFileInfo(profile).absolutePath());
            QFile file(profile);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(R"({"name":"Asha Rao","mobile":"+91 98450 00000","business":"Rao Stores",)"
                           R"("facing":"East","_by":"khata"})") < 0)
                return fail("the shared profile could not be written");
            file.close();
            if (!service.offerUpdate(491600))
                return fail("no update offer");
            if (!ui::signIn(view, LocalService::Demo::user, LocalService::Demo::password))
                return fail("no sign-in screen");
            if (!ui::waitVisible(view, QStringLiteral("suiteAppsButton")))
                return fail("sign-in");
            return renderLanguage(view, QStringLiteral("en")) && renderLanguage(view, QStringLiteral("hi"));
        },
        {}, true);
}
