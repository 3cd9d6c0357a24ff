/*
 * Hosts the app's Qt Quick view: createWindow makes the view, afterOpen loads the application
 * library and lets it mount its UI into the view, and the window stays transparent until its first
 * swapped frame calls reveal. passArguments and beforeClose act on the view only while it exists.
 */
#include "host_window.h"

#include <QColor>
#include <QDir>
#include <QQuickView>

namespace {
using EnterFn = bool (*)(QQuickView *);
using PlaceFn = void (*)(QWindow *);
using ArgumentsFn = void (*)(const QStringList &);
// The page background of the app, so nothing flashes white before its first frame.
constexpr QRgb pageBackground = 0xFF070A12;
} // namespace

EngineProject EngineProject::fromProgramFolder(const QString &programFolder)
{
    const QString data = QDir(programFolder).filePath(QStringLiteral("data"));
    // A program folder /opt/app gives /opt/app/data and /opt/app/data/libapp.so, with no arguments
    // yet.
    return {data, QDir(data).filePath(QStringLiteral("libapp.so")), {}};
}

HostWindow::HostWindow(EngineProject project) : _project(std::move(project)) {}

HostWindow::~HostWindow()
{
    closeWindow();
}

QQuickView *HostWindow::view() const
{
    return qobject_cast<QQuickView *>(window());
}

QWindow *HostWindow::createWindow()
{
    auto *view = new QQuickView;
    view->setColor(QColor::fromRgb(pageBackground));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    return view;
}

bool HostWindow::afterOpen()
{
    _library.setFileName(_project.appLibrary);
    auto enter = reinterpret_cast<EnterFn>(_library.resolve("postdeskEnter"));
    if (!enter) {
        qWarning("postdesk: cannot load the application library: %s", qPrintable(_library.errorString()));
        return false;
    }
    QQuickView *quick = view();
    // A hidden window never renders, so the window is mapped fully transparent
    // and made opaque on the first frame it swaps.
    connect(
        quick, &QQuickWindow::frameSwapped, this, [this] { reveal(); }, Qt::SingleShotConnection);
    if (!enter(quick))
        return false;
    // Placing the window is optional; without this entry point the window keeps its default
    // position.
    if (auto place = reinterpret_cast<PlaceFn>(_library.resolve("postdeskPlaceWindow")))
        place(quick);
    quick->setOpacity(0.0);
    quick->show();
    return true;
}

void HostWindow::beforeClose()
{
    if (QQuickView *quick = view())
        quick->setSource({});
}

void HostWindow::passArguments(const QStringList &arguments)
{
    // Looked up on every call; nothing is passed when the entry point is missing or there is no
    // view.
    auto pass = reinterpret_cast<ArgumentsFn>(_library.resolve("postdeskArguments"));
    if (pass && view())
        pass(arguments);
}

void HostWindow::raise()
{
    if (QQuickView *quick = view()) {
        // A minimized window is restored first, as raising alone leaves it minimized.
        if (quick->windowStates() & Qt::WindowMinimized)
            quick->showNormal();
        quick->raise();
        quick->requestActivate();
    }
}
