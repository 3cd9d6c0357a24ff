#include "window_place.h"

#include "platform/prefs.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {
const QString placeKey = QStringLiteral("window.place");
// Writes wait for a drag or a resize to settle.
constexpr int saveDelayMs = 500;
// A window is reachable when this much of its title strip shows on a screen.
constexpr int titleHeight = 32;
constexpr QSize grabArea{100, 16};
// The first place never shrinks below this, however small the screen.
constexpr QSize smallest{360, 320};
} // namespace

WindowPlace::WindowPlace(QWindow *window, Prefs *prefs) : QObject(window), _window(window), _prefs(prefs)
{
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(saveDelayMs);
    connect(&_saveTimer, &QTimer::timeout, this, &WindowPlace::_save);
}

QRect WindowPlace::firstPlace(const QRect &free)
{
    if (free.isEmpty())
        return defaultPlace;
    const int margin = defaultPlace.x();
    const int width = free.right() + 1 - defaultPlace.x() - margin;
    const int height = free.bottom() + 1 - defaultPlace.y() - titleHeight - margin;
    return {defaultPlace.topLeft(), QSize(std::clamp(width, smallest.width(), defaultPlace.width()),
                                          std::clamp(height, smallest.height(), defaultPlace.height()))};
}

QRect WindowPlace::restore()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect first = firstPlace(screen ? screen->availableGeometry() : QRect());
    QRect place = first;
    bool maximized = false;
    if (const auto saved = _prefs->get(placeKey)) {
        const QJsonObject o = QJsonDocument::fromJson(saved->toUtf8()).object();
        const QRect stored(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(),
                           o.value(QStringLiteral("width")).toInt(),
                           o.value(QStringLiteral("height")).toInt());
        if (stored.isValid() && _onSomeScreen(stored)) {
            place = stored;
            maximized = o.value(QStringLiteral("maximized")).toBool();
        }
    }
    _normal = place;
    _window->setGeometry(place);
    // The first place is the frame's, so a window manager's title bar stays on
    // screen; a saved place is the window's own, as it was saved.
    if (place == first)
        _window->setFramePosition(place.topLeft());
    if (maximized)
        _window->setWindowStates(Qt::WindowMaximized);
    for (auto signal :
         {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(_window, signal, this, &WindowPlace::_changed);
    connect(_window, &QWindow::windowStateChanged, this, &WindowPlace::_changed);
    return place;
}

void WindowPlace::_changed()
{
    // A maximised or full-screen window keeps the place it returns to.
    if (_window && _window->windowStates() == Qt::WindowNoState)
        _normal = _window->geometry();
    _saveTimer.start();
}

void WindowPlace::_save()
{
    if (!_window)
        return;
    const QJsonObject o{{QStringLiteral("x"), _normal.x()},
                        {QStringLiteral("y"), _normal.y()},
                        {QStringLiteral("width"), _normal.width()},
                        {QStringLiteral("height"), _normal.height()},
                        {QStringLiteral("maximized"), _window->windowStates().testFlag(Qt::WindowMaximized)}};
    _prefs->set(placeKey, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

bool WindowPlace::_onSomeScreen(const QRect &place)
{
    const QRect title(place.topLeft(), QSize(place.width(), titleHeight));
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect shown = screen->availableGeometry().intersected(title);
        if (shown.width() >= qMin(place.width(), grabArea.width()) && shown.height() >= grabArea.height())
            return true;
    }
    return false;
}
