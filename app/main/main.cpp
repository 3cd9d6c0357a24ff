#include "main/app_main.h"

#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>

bool postdeskEnter(QQuickView *view)
{
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLMAR"));
    QCoreApplication::setApplicationName(QStringLiteral("postdesk"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));

    // Only the catalogue and the saved language are waited for before the first frame.
    initI18n(Prefs::shared());
    QCoreApplication::installTranslator(new TranslatorSeam(view));

    // The app's controls are styled on top of the Basic style.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const Settings &settings = Settings::current();
    auto *app = new MailAppState(settings.baseUrl, settings.mailDomain, Prefs::shared(),
                                 std::make_unique<Credentials>(), view);
    MailAppState::setInstance(app);

    QQmlEngine *engine = view->engine();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // A new language re-translates every text in place; the pages stay as they are.
    QObject::connect(&appLang(), &AppLang::changed, view, [view, engine] {
        view->setTitle(t(QStringLiteral("Mail")));
        engine->retranslate();
    });

    app->start();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/MailApp.qml")));
    if (view->status() != QQuickView::Ready)
        return false;
    view->setTitle(t(QStringLiteral("Mail")));
    return true;
}
