// The application library's side of the Windows host: it runs the Qt
// application inside the host's message loop and lends the host a child window
// holding the app's view.
#include "main/app_engine.h"
#include "main/app_main.h"
#include "title_bar.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QQuickView>
#include <QStringList>
#include <QTimer>

#include <utility>

struct PostdeskEngine
{
    QStringList arguments;
    PostdeskFrameCallback onFrame = nullptr;
    void *user = nullptr;
};

namespace {
// The host's close button goes through the app's own close handling, as the
// window's does on Linux: open compose pages are left first (saving what was
// typed) and close the window again when they are done. Qt never closes the
// view itself: the host's window owns it and takes it down.
class HostClose : public QObject
{
public:
    // Installed before the app's own close handling, so it sees only the closes that handling lets through.
    explicit HostClose(QQuickView *view) : QObject(view), _view(view) { view->installEventFilter(this); }

    // Asked on the host's WM_CLOSE: true when the window may close now.
    bool mayClose()
    {
        _asking = true;
        _allowed = false;
        QCloseEvent close;
        QCoreApplication::sendEvent(_view, &close);
        _asking = false;
        return _allowed;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        if (_asking)
            _allowed = true;
        else
            PostMessageW(GetAncestor(reinterpret_cast<HWND>(_view->winId()), GA_ROOT), WM_CLOSE, 0, 0);
        event->ignore();
        return true;
    }

private:
    QQuickView *_view;
    bool _asking = false;
    bool _allowed = false;
};
} // namespace

struct PostdeskViewController
{
    PostdeskEngine *engine = nullptr;
    QQuickView *view = nullptr;
    HostClose *close = nullptr;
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

QStringList fromUtf8(const char *const *arguments, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QString::fromUtf8(arguments[i]));
    return list;
}

// The hosted view is a child of the host's window and takes its frame from
// there. A top-level window of Qt's own follows the host's title-bar rule: dark
// exactly when the user's apps are, checked again when Windows reports a
// change of colours. (Qt resizes such a window to the rectangle Windows
// suggests on a DPI change itself, as the host does.)
class QtWindowFrames : public QObject, public QAbstractNativeEventFilter
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceCreated) {
            if (auto *window = qobject_cast<QWindow *>(watched); window && window->isTopLevel())
                applyTitleBarTheme(reinterpret_cast<HWND>(window->winId()));
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (type == "windows_generic_MSG" && msg->message == WM_DWMCOLORIZATIONCOLORCHANGED &&
            !(GetWindowLongPtrW(msg->hwnd, GWL_STYLE) & WS_CHILD))
            applyTitleBarTheme(msg->hwnd);
        return false;
    }
};

void followHostFrameRules()
{
    auto *frames = new QtWindowFrames(qApp);
    qApp->installEventFilter(frames);
    qApp->installNativeEventFilter(frames);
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
        followHostFrameRules();
    }
    releaseDeferredDeletes();
    return new PostdeskEngine{fromUtf8(project->arguments, project->argumentCount)};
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

void postdeskEngineArguments(PostdeskEngine *, const char *const *arguments, int argumentCount)
{
    postdeskArguments(fromUtf8(arguments, argumentCount));
}

PostdeskViewController *postdeskViewControllerCreate(int width, int height, PostdeskEngine *engine)
{
    auto *view = new QQuickView;
    view->setColor(QColor::fromRgb(pageBackground));
    view->setFlags(Qt::FramelessWindowHint);
    auto *close = new HostClose(view);
    if (!postdeskEnter(view)) {
        delete view;
        return nullptr;
    }
    // The program's own arguments (a mailto: link it was started with).
    postdeskArguments(engine->arguments);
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
    return new PostdeskViewController{engine, view, close};
}

PostdeskEngine *postdeskViewControllerEngine(PostdeskViewController *controller)
{
    return controller->engine;
}

HWND postdeskViewControllerViewWindow(PostdeskViewController *controller)
{
    return controller->view ? reinterpret_cast<HWND>(controller->view->winId()) : nullptr;
}

BOOL postdeskViewControllerHandleMessage(PostdeskViewController *controller, HWND, UINT message, WPARAM,
                                         LPARAM, LRESULT *result)
{
    // Qt handles its own window's messages; the host's frame keeps its default
    // handling, but closes only when the app lets it.
    if (message != WM_CLOSE || controller->close->mayClose())
        return FALSE;
    *result = 0;
    return TRUE;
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
