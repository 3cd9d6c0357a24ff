#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class Prefs;
class QWindow;

// Remembers where the window was — size, position and whether it was
// maximised — across runs, in the preference store. A saved place that no
// screen shows any more gives way to the default one, which a small screen
// makes smaller.
class WindowPlace : public QObject
{
    Q_OBJECT
public:
    WindowPlace(QWindow *window, Prefs *prefs);

    // Puts the window where it was last time; returns the place used.
    QRect restore();

    static constexpr QRect defaultPlace{10, 10, 1280, 720};
    // The default place on a screen whose part free of panels is `free`: as large
    // as that part holds, with the title bar and an equal margin round it.
    [[nodiscard]] static QRect firstPlace(const QRect &free);

private:
    void _changed();
    void _save();
    [[nodiscard]] static bool _onSomeScreen(const QRect &place);

    QPointer<QWindow> _window;
    Prefs *_prefs;
    QTimer _saveTimer;
    QRect _normal;
};
