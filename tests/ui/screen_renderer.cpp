/*
 * Runs the frame declared in the header: run picks the offscreen platform unless QT_QPA_PLATFORM
 * is already set, fixes the output folder, starts the local service and loads the app in a view
 * with a temporary home, then hands view and service to the caller's screens function. The output
 * folder, the renderer's name and the current view live at file scope, so shot and fail can be
 * called from inside screens with no more than a name or a step. theView is set only while the app
 * loads and screens runs, so fail saves a picture only then.
 */
#include "screen_renderer.h"

#include "local_service.h"
#include "ui_driver.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace render {
namespace {
QString outDir;
QString rendererName;
QQuickView *theView = nullptr;
} // namespace

bool shot(QQuickView &view, const QString &name)
{
    ui::settle(view);
    QTest::qWait(400); // transitions, spinners and floating labels come to rest
    const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = view.grabWindow().save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool fail(const char *step)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(rendererName), step);
    if (theView) {
        std::fprintf(stderr, "  shown error: %s\n",
                     qPrintable(ui::text(*theView, QStringLiteral("errorText"))));
        theView->grabWindow().save(outDir + QStringLiteral("/failed-%1.png").arg(rendererName));
    }
    return false;
}

int run(int argc, char **argv, const char *name,
        const std::function<bool(QQuickView &, LocalService &)> &screens, const QString &baseUrl, bool tls)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    rendererName = QString::fromLatin1(name);
    // The first command-line argument, when given, is the output folder; otherwise it is screens
    // under the working directory, and mkpath creates it with any missing parents.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + QStringLiteral("/screens");
    QDir().mkpath(outDir);

    LocalService service;
    if (tls)
        qputenv("ZOLMAR_CA_FILE", LocalService::caFile().toUtf8());
    if (!(tls ? service.startTls() : service.start()))
        return fail("the local service did not start"), 1;

    // The app's preferences and offline copies go to a folder that is gone afterwards.
    QTemporaryDir home;
    QQuickView view;
    theView = &view;
    if (!ui::startApp(view, home.path(), baseUrl.isEmpty() ? service.baseUrl() : baseUrl))
        return fail("the app did not load"), 1;
    const bool ok = screens(view, service);
    theView = nullptr;
    return ok ? 0 : 1;
}

} // namespace render
