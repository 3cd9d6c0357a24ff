// Renders the sign-in screen of an app whose configured service address is
// refused (plain http to another computer), wide and narrow, in English and
// in Hindi.
//
//   render_refused_address [output folder]
#include "i18n/i18n.h"
#include "screen_renderer.h"
#include "ui_driver.h"

#include <QQuickView>

int main(int argc, char **argv)
{
    return render::run(
        argc, argv, "render_refused_address",
        [](QQuickView &view, LocalService &) {
            if (!ui::waitVisible(view, QStringLiteral("refusedAddress")))
                return render::fail("the refusal is not shown");
            for (const QString &lang : {QStringLiteral("en"), QStringLiteral("hi")}) {
                setLang(lang);
                view.resize(1200, 800);
                if (!render::shot(view, lang + QStringLiteral("-signin-refused-address")))
                    return false;
                view.resize(420, 760);
                if (!render::shot(view, lang + QStringLiteral("-signin-refused-address-narrow")))
                    return false;
            }
            setLang(QStringLiteral("en"));
            return true;
        },
        QStringLiteral("http://mail.example.com"));
}
