#include "main/app_main.h"

#include "i18n/i18n.h"
#include "link/kelo_hookup.h"
#include "main/desktop_notifier.h"
#include "main/mail_app.h"
#include "main/window_place.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "screens/compose_screen.h"
#include "store/mail_store.h"
#include "theme/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QStringList>
#include <QWindow>

namespace {

// The window's close button while compose pages are open: they are left as the
// back button would leave them (saving what was typed), then the window closes.
class CloseGuard : public QObject
{
public:
    explicit CloseGuard(QWindow *window) : QObject(window), _window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != _window || event->type() != QEvent::Close || _leaving ||
            ComposeScreenState::openScreens().isEmpty())
            return false;
        event->ignore();
        _leaving = true;
        leaveThenClose();
        return true;
    }

private:
    QCoro::Task<> leaveThenClose()
    {
        QPointer<QWindow> window = _window;
        auto leave = ComposeScreenState::leaveAll();
        co_await leave;
        if (window)
            window->close();
    }

    QPointer<QWindow> _window;
    bool _leaving = false;
};

// The translated title, with the unread mail of the inbox when there is any.
void retitle(QQuickView *view, const MailStore *store)
{
    const qint64 unread = store->counts().value(QStringLiteral("inbox"), 0);
    const QString title = t(QStringLiteral("Mail"));
    view->setTitle(unread > 0 ? title + QStringLiteral(" (") + QString::number(unread) + QLatin1Char(')')
                              : title);
}
} // namespace

bool postdeskEnter(QQuickView *view)
{
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLMAR"));
    QCoreApplication::setApplicationName(QStringLiteral("postdesk"));

    // Texts go through t(); the toolkit's own formatting stays English (United
    // States) whatever the computer's locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // Only the catalogue and the saved language are waited for before the first frame.
    initI18n(Prefs::shared());
    QCoreApplication::installTranslator(new TranslatorSeam(view));

    // The app's controls are styled on top of the Basic style.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const Settings &settings = Settings::current();
    installTrustedCa();
    auto *app = new MailAppState(settings.baseUrl, settings.mailDomain, Prefs::shared(),
                                 std::make_unique<Credentials>(), view);
    app->setRefusedAddress(settings.refusedBaseUrl, settings.refusedIn);
    MailAppState::setInstance(app);

    QQmlEngine *engine = view->engine();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // A new language re-translates every text in place; the pages stay as they are.
    QObject::connect(&appLang(), &AppLang::changed, view, [view, engine, app] {
        retitle(view, app->store());
        engine->retranslate();
    });
    QObject::connect(app->store(), &MailStore::updated, view, [view, app] { retitle(view, app->store()); });
    DesktopNotifier::setShared(new DesktopNotifier(view));

    app->start();
    // The first frame shows the root's progress page alone. Reading the icon
    // font, the theme's palette and making the app frame (which loads the controls'
    // QML modules) wait until it has been drawn; they come with the next frame.
    QObject::connect(
        view, &QQuickWindow::frameSwapped, app,
        [app, view] {
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MailIcons.ttf"));
            Theme::instance()->paintWindow(view);
            app->setFirstFrameDrawn();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/MailApp.qml")));
    if (view->status() != QQuickView::Ready)
        return false;
    view->installEventFilter(new CloseGuard(view));
    retitle(view, app->store());
    return true;
}

void postdeskPlaceWindow(QWindow *window)
{
    (new WindowPlace(window, Prefs::shared()))->restore();
}

void postdeskArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        const KeloLinkIn link = keloLinkFromMailto(argument);
        if (!link.isEmpty())
            deliverKeloLink(link);
    }
}
