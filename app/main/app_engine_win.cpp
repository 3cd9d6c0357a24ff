// The application library's side of the Windows host: it runs the Qt
// application inside the host's message loop and lends the host a child window
// holding the app's view.
#include "main/app_engine.h"
#include "main/app_main.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickView>
#include <QTimer>

#include <utility>
#include <vector>

struct PostdeskEngine
{
    std::vector<QByteArray> arguments;
    PostdeskFrameCallback onFrame = nullptr;
    void *user = nullptr;
};

struct PostdeskViewController
{
    PostdeskEngine *engine = nullptr;
    QQuickView *view = nullptr;
};

namespace {
// The page background of the app, so nothing flashes white before its first frame.
constexpr QRgb pageBackground = 0xFF070A12;
int argc = 1;
char programName[] = "postdesk";
char *argv[] = {programName, nullptr};

void fireFrameCallback(PostdeskEngine *engine)
{
    if (PostdeskFrameCallback callback = std::exchange(engine->onFrame, nullptr))
        callback(engine->user);
}

// The host's message loop is not a Qt event loop, so objects released with
// deleteLater would wait for one for ever; they are released here instead.
void releaseDeferredDeletes()
{
    static QTimer *timer = [] {
        auto *t = new QTimer(qApp);
        t->setTimerType(Qt::VeryCoarseTimer);
        QObject::connect(t, &QTimer::timeout,
                         [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
        t->start(1000);
        return t;
    }();
    Q_UNUSED(timer);
}
} // namespace

extern "C" {

PostdeskEngine *postdeskEngineCreate(const PostdeskProject *project)
{
    if (!QCoreApplication::instance()) {
        // Qt plug-ins and QML modules travel in the "data" folder with the library.
        QCoreApplication::addLibraryPath(
            QFileInfo(QString::fromWCharArray(project->appLibraryPath)).absolutePath());
        new QGuiApplication(argc, argv);
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    releaseDeferredDeletes();
    auto *engine = new PostdeskEngine;
    for (int i = 0; i < project->argumentCount; ++i)
        engine->arguments.emplace_back(project->arguments[i]);
    return engine;
}

void postdeskEngineDestroy(PostdeskEngine *engine)
{
    delete engine;
}

void postdeskEngineSetNextFrameCallback(PostdeskEngine *engine, PostdeskFrameCallback callback, void *user)
{
    engine->onFrame = callback;
    engine->user = user;
}

void postdeskEngineReloadSystemFonts(PostdeskEngine *)
{
    // Qt reads the system fonts itself; new ones reach it through the platform plug-in.
}

PostdeskViewController *postdeskViewControllerCreate(int width, int height, PostdeskEngine *engine)
{
    auto *view = new QQuickView;
    view->setColor(QColor::fromRgb(pageBackground));
    view->setFlags(Qt::FramelessWindowHint);
    if (!postdeskEnter(view)) {
        delete view;
        return nullptr;
    }
    view->create();
    // The host makes the view a child of its own window.
    const auto handle = reinterpret_cast<HWND>(view->winId());
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    SetWindowLongPtrW(handle, GWL_STYLE,
                      (style & ~(WS_POPUP | WS_OVERLAPPEDWINDOW)) | WS_CHILD | WS_CLIPSIBLINGS);
    const qreal ratio = view->devicePixelRatio();
    view->resize(qRound(width / ratio), qRound(height / ratio));
    view->show();
    // A child of a hidden window is never exposed and so never draws; the scene
    // is built at this point, so the host may show its window, whose first
    // paint is the view's.
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [engine] { fireFrameCallback(engine); });
    QTimer::singleShot(0, view, [engine] { fireFrameCallback(engine); });
    return new PostdeskViewController{engine, view};
}

PostdeskEngine *postdeskViewControllerEngine(PostdeskViewController *controller)
{
    return controller->engine;
}

HWND postdeskViewControllerViewWindow(PostdeskViewController *controller)
{
    return controller->view ? reinterpret_cast<HWND>(controller->view->winId()) : nullptr;
}

BOOL postdeskViewControllerHandleMessage(PostdeskViewController *, HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    // Qt handles its own window's messages; the host's frame keeps its default handling.
    return FALSE;
}

void postdeskViewControllerForceRedraw(PostdeskViewController *controller)
{
    controller->view->update();
}

void postdeskViewControllerDestroy(PostdeskViewController *controller)
{
    controller->view->setSource({});
    delete controller->view;
    delete controller->engine;
    delete controller;
}
}
