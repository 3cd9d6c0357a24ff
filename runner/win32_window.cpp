#include "win32_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace {
int activeWindows = 0;
}

Win32Window::Win32Window()
{
    ++activeWindows;
}

Win32Window::~Win32Window()
{
    --activeWindows;
    closeWindow();
}

int Win32Window::activeWindowCount()
{
    return activeWindows;
}

QWindow *Win32Window::createWindow()
{
    return new QWindow;
}

bool Win32Window::openWindow(const QString &title, QPoint origin, QSize size)
{
    closeWindow();
    _window = createWindow();
    _window->setTitle(title);
    // Qt scales logical pixels by the screen's device pixel ratio itself.
    _window->resize(size);
    // The origin is the frame's, title bar included, as on every desktop.
    _window->setFramePosition(origin);
    _window->installEventFilter(this);
    return afterOpen();
}

void Win32Window::reveal()
{
    if (!_window || _revealed)
        return;
    _window->setOpacity(1.0);
    // A window restored maximised stays so.
    if (_window->windowStates().testFlag(Qt::WindowMaximized))
        _window->showMaximized();
    else
        _window->showNormal();
    _revealed = true;
    emit revealedChanged();
}

void Win32Window::closeWindow()
{
    beforeClose();
    if (_window) {
        _window->removeEventFilter(this);
        delete _window;
    }
    _revealed = false;
}

bool Win32Window::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close && _quitOnClose)
        QCoreApplication::quit();
    return QObject::eventFilter(watched, event);
}
