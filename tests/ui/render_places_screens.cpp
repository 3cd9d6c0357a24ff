// Renders the service's placements around the inbox against the local service's demo set: each
// pop-up (a picture, cards, a slider of tips) over the page, then the page between its top strip
// (a tinted notice, a quote) and its bottom strip (a count-down, buttons, a video link), in English
// and Hindi, wide and narrow.
//
//   render_places_screens [output folder]
#include "i18n/i18n.h"
#include "link/kelo_places.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QQuickView>

namespace {

using render::fail;
using render::shot;

bool both(QQuickView &view, const QString &name)
{
    view.resize(1200, 800);
    if (!shot(view, name + QStringLiteral("-wide")))
        return false;
    view.resize(760, 800);
    const bool ok = shot(view, name + QStringLiteral("-narrow"));
    view.resize(1200, 800);
    return ok;
}

bool renderLanguage(QQuickView &view, const QString &lang)
{
    setLang(lang);
    KeloPlaces *places = KeloPlaces::instance();
    const QString suffix = lang == QLatin1String("en") ? QString() : QLatin1Char('-') + lang;
    places->refresh(lang);
    if (!ui::waitFor([&] {
            return !places->items().isEmpty() &&
                   KeloPlaces::_s(places->items().first(), "id") == QStringLiteral("welcome-top") + suffix;
        }))
        return fail("the placements did not arrive");
    const QString p = lang + QStringLiteral("-places-");
    for (const QString &popup :
         {QStringLiteral("apps-image"), QStringLiteral("apps-cards"), QStringLiteral("tips-slider")}) {
        const QString id = popup + suffix;
        if (!ui::waitVisible(view, QStringLiteral("kelo-place-") + id))
            return fail("a pop-up did not show");
        if (!both(view, p + QStringLiteral("popup-") + popup.section('-', 1)))
            return false;
        if (!ui::click(view, QStringLiteral("kelo-place-close-") + id))
            return fail("a pop-up did not close");
    }
    if (!ui::waitFor([&] { return !ui::visibleItem(view, QStringLiteral("kelo-places-popup")); }))
        return fail("the pop-ups did not all close");
    return both(view, p + QStringLiteral("strips"));
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(argc, argv, "render_places_screens", [](QQuickView &view, LocalService &service) {
        if (!service.showDemoPlacements())
            return fail("the demo placements were not published");
        if (!ui::waitVisible(view, QStringLiteral("loginScreen")) ||
            !ui::type(view, QStringLiteral("userField"), QString::fromLatin1(LocalService::Demo::user)) ||
            !ui::type(view, QStringLiteral("passField"), QString::fromLatin1(LocalService::Demo::password)))
            return fail("no sign-in form");
        ui::key(view, Qt::Key_Return);
        if (!ui::waitVisible(view, QStringLiteral("homeShell")) ||
            !ui::waitFor([] { return MailAppState::instance()->store()->loaded(); }))
            return fail("sign-in as asha");
        return renderLanguage(view, QStringLiteral("en")) && renderLanguage(view, QStringLiteral("hi"));
    });
}
