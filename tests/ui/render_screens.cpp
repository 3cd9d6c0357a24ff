// Renders every screen of the app frame to PNG against the local service:
// sign-in in its four forms (and an error), terms, the home shell wide and
// narrow (and its drawer), in English and in Hindi.
//
//   render_screens [output folder]
#include "i18n/i18n.h"
#include "local_service.h"
#include "main/app_main.h"
#include "main/mail_app.h"
#include "ui_driver.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QMessageAuthenticationCode>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QString outDir;

bool shot(QQuickView &view, const QString &name)
{
    QTest::qWait(450); // let transitions and the floating labels settle
    const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = view.grabWindow().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

QQuickView *theView = nullptr;

// The six-digit code of Meera's authenticator at `unixSeconds` (RFC 6238, SHA-1, 30 s steps).
QString totp(qint64 unixSeconds)
{
    const quint64 step = quint64(unixSeconds / 30);
    QByteArray counter(8, 0);
    for (int i = 0; i < 8; ++i)
        counter[7 - i] = char((step >> (8 * i)) & 0xFF);
    const QByteArray mac =
        QMessageAuthenticationCode::hash(counter, LocalService::Demo::totpSecret, QCryptographicHash::Sha1);
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    const quint32 binary = (quint32(uchar(mac[offset]) & 0x7F) << 24) |
                           (quint32(uchar(mac[offset + 1])) << 16) | (quint32(uchar(mac[offset + 2])) << 8) |
                           quint32(uchar(mac[offset + 3]));
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}

bool fail(const char *step)
{
    std::fprintf(stderr, "render_screens: %s\n", step);
    if (theView)
        std::fprintf(stderr, "  shown error: %s\n",
                     qPrintable(ui::text(*theView, QStringLiteral("errorText"))));
    return false;
}

bool signOut(QQuickView &view)
{
    MailAppState::instance()->navigator()->popToRoot();
    MailAppState::instance()->session()->logout();
    return ui::waitVisible(view, QStringLiteral("loginScreen"));
}

bool signIn(QQuickView &view, const QString &user, const QString &password)
{
    return ui::type(view, QStringLiteral("userField"), user) &&
           ui::type(view, QStringLiteral("passField"), password) && (ui::key(view, Qt::Key_Return), true) &&
           ui::waitVisible(view, QStringLiteral("homeShell"));
}

bool renderLanguage(QQuickView &view, const QString &lang, const QString &code)
{
    setLang(lang);
    view.resize(1200, 800);
    if (!ui::waitVisible(view, QStringLiteral("loginScreen")))
        return fail("no sign-in screen");
    const QString p = QStringLiteral("%1-").arg(lang);

    if (!shot(view, p + QStringLiteral("signin-zolmar")))
        return false;
    if (lang == QLatin1String("en")) {
        ui::type(view, QStringLiteral("userField"), QStringLiteral("asha"));
        ui::type(view, QStringLiteral("passField"), QStringLiteral("wrong-password"));
        ui::key(view, Qt::Key_Return);
        if (!ui::waitVisible(view, QStringLiteral("errorText")))
            return fail("no error line");
        shot(view, p + QStringLiteral("signin-error"));
    }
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
    ui::waitFor([] { return MailAppState::instance()->store()->loaded(); });
    shot(view, p + QStringLiteral("home-wide"));
    view.resize(760, 800);
    if (!ui::waitVisible(view, QStringLiteral("foldersButton")))
        return fail("no folders button when narrow");
    shot(view, p + QStringLiteral("home-narrow"));
    ui::click(view, QStringLiteral("foldersButton"));
    shot(view, p + QStringLiteral("home-drawer"));
    ui::key(view, Qt::Key_Escape);
    if (!ui::waitFor([&] {
            return !ui::find<QObject>(view, QStringLiteral("folderDrawer"))->property("visible").toBool();
        }))
        return fail("Escape did not close the drawer");
    view.resize(1200, 800);
    ui::click(view, QStringLiteral("composeButton"));
    if (!ui::waitVisible(view, QStringLiteral("termsScreen")))
        return fail("compose did not show the terms");
    shot(view, p + QStringLiteral("terms"));
    ui::click(view, QStringLiteral("backButton"));
    if (!signOut(view))
        return fail("sign-out");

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
    return signOut(view);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + QStringLiteral("/screens");
    QDir().mkpath(outDir);

    LocalService service;
    if (!service.start())
        return fail("the local service did not start"), 1;
    qputenv("ZOLMAR_BASE_URL", service.baseUrl().toUtf8());

    QQuickView view;
    theView = &view;
    view.resize(1200, 800);
    if (!postdeskEnter(&view))
        return fail("the app did not load"), 1;
    view.show();
    view.requestActivate();

    // Each authenticator step is accepted once: the second pass moves the service a step on.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool ok = renderLanguage(view, QStringLiteral("en"), totp(now)) && service.advanceClock(30) &&
                    renderLanguage(view, QStringLiteral("hi"), totp(now + 30));
    return ok ? 0 : 1;
}
