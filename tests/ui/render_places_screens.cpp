// Renders the service's placements around the inbox. First the set with every kind of item: each
// pop-up (a picture, cards, a slider of tips) over the page, then the page between its top strip (a
// tinted notice, a quote) and its bottom strip (a count-down, buttons, a video link), in English and
// Hindi, wide and narrow. Then the demo set the service shows by itself (a notice above, suite buttons
// below, one picture pop-up) in English, Hindi and Tamil, in a 1280 × 720 window and narrow.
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

struct PlacementSet
{
    QString name;    // starts the file names after "<language>-places-"
    QString firstId; // its first item in English; other languages add "-" and their code
    QStringList popups;
    QSize wide;
    QSize narrow;
};

const PlacementSet everyType{
    {},
    QStringLiteral("welcome-top"),
    {QStringLiteral("apps-image"), QStringLiteral("apps-cards"), QStringLiteral("tips-slider")},
    {1200, 800},
    {760, 800}};
const PlacementSet demo{QStringLiteral("demo-"),
                        QStringLiteral("welcome"),
                        {QStringLiteral("apps-banner")},
                        {1280, 720},
                        {760, 720}};

bool both(QQuickView &view, const PlacementSet &set, const QString &name)
{
    view.resize(set.wide);
    if (!shot(view, name + QStringLiteral("-wide")))
        return false;
    view.resize(set.narrow);
    const bool ok = shot(view, name + QStringLiteral("-narrow"));
    view.resize(set.wide);
    return ok;
}

bool renderLanguage(QQuickView &view, const PlacementSet &set, const QString &lang)
{
    setLang(lang);
    KeloPlaces *places = KeloPlaces::instance();
    const QString suffix = lang == QLatin1String("en") ? QString() : QLatin1Char('-') + lang;
    places->refresh(lang);
    if (!ui::waitFor([&] {
            return !places->items().isEmpty() &&
                   KeloPlaces::_s(places->items().first(), "id") == set.firstId + suffix;
        }))
        return fail("the placements did not arrive");
    const QString p = lang + QStringLiteral("-places-") + set.name;
    for (const QString &popup : set.popups) {
        const QString id = popup + suffix;
        if (!ui::waitVisible(view, QStringLiteral("kelo-place-") + id))
            return fail("a pop-up did not show");
        if (!both(view, set, p + QStringLiteral("popup-") + popup.section('-', 1)))
            return false;
        if (!ui::click(view, QStringLiteral("kelo-place-close-") + id))
            return fail("a pop-up did not close");
    }
    if (!ui::waitFor([&] { return !ui::visibleItem(view, QStringLiteral("kelo-places-popup")); }))
        return fail("the pop-ups did not all close");
    return both(view, set, p + QStringLiteral("strips"));
}

} // namespace

int main(int argc, char **argv)
{
    return render::run(argc, argv, "render_places_screens", [](QQuickView &view, LocalService &service) {
        if (!service.showEveryPlacement())
            return fail("the placements of every kind were not published");
        if (!ui::signIn(view, LocalService::Demo::user, LocalService::Demo::password))
            return fail("no sign-in form");
        if (!ui::waitVisible(view, QStringLiteral("homeShell")) ||
            !ui::waitFor([] { return MailAppState::instance()->store()->loaded(); }))
            return fail("sign-in as asha");
        if (!renderLanguage(view, everyType, QStringLiteral("en")) ||
            !renderLanguage(view, everyType, QStringLiteral("hi")))
            return false;
        if (!service.showDemoPlacements())
            return fail("the demo placements were not published");
        return renderLanguage(view, demo, QStringLiteral("en")) &&
               renderLanguage(view, demo, QStringLiteral("hi")) &&
               renderLanguage(view, demo, QStringLiteral("ta"));
    });
}
