// Drives the real app in a QQuickView for UI tests and the screen renderer:
// finds items and state objects by objectName, types with the keyboard,
// clicks an item's centre and waits for conditions.
#pragma once

#include "main/app_main.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace ui {

// Mounts the real app in a 1200 × 800 `view` against the service at `baseUrl`,
// with its preferences and offline copies under `home`, and shows it.
inline bool startApp(QQuickView &view, const QString &home, const QString &baseUrl)
{
    const QDir dir(home);
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("ZOLMAR_BASE_URL", baseUrl.toUtf8());
    view.resize(1200, 800);
    if (!postdeskEnter(&view))
        return false;
    view.show();
    view.requestActivate();
    return true;
}

template <typename T = QQuickItem> T *find(QQuickView &view, const QString &name)
{
    QObject *root = view.rootObject();
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return qobject_cast<T *>(root);
    return root->findChild<T *>(name);
}

// Every item of that name in the visual tree (Repeater delegates have no QObject parent).
inline void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name)
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

// The visible item of that name, if any (hidden copies of a form are skipped).
inline QQuickItem *visibleItem(QQuickView &view, const QString &name)
{
    QList<QQuickItem *> found;
    collect(view.contentItem(), name, found);
    for (QQuickItem *item : found) {
        if (item->isVisible())
            return item;
    }
    return nullptr;
}

inline bool waitFor(const std::function<bool()> &condition, int millis = 10000)
{
    return QTest::qWaitFor(condition, millis);
}

inline bool waitVisible(QQuickView &view, const QString &name, int millis = 10000)
{
    return waitFor([&] { return visibleItem(view, name) != nullptr; }, millis);
}

// Waits until the window has laid out and drawn what changed last, so that
// item positions are current.
inline bool settle(QQuickView &view)
{
    // Page transitions of the navigator end first: a page on its way out still takes clicks.
    if (QObject *stack = find<QObject>(view, QStringLiteral("navigator")))
        (void)QTest::qWaitFor([stack] { return !stack->property("busy").toBool(); }, 2000);
    QSignalSpy frame(&view, &QQuickWindow::frameSwapped);
    view.update();
    return frame.wait(2000);
}

inline bool click(QQuickView &view, const QString &name)
{
    settle(view);
    QQuickItem *item = visibleItem(view, name);
    if (!item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Scrolls the flickable holding the item (the nearest one whose name ends in "Body") so
// that the item is on screen, then clicks it.
inline bool clickShown(QQuickView &view, const QString &name)
{
    settle(view);
    QQuickItem *item = visibleItem(view, name);
    QQuickItem *flick = nullptr;
    for (QQuickItem *up = item; up && !flick; up = up->parentItem()) {
        if (up->objectName().endsWith(QLatin1String("Body")))
            flick = up;
    }
    if (!item || !flick)
        return false;
    auto *content = flick->property("contentItem").value<QQuickItem *>();
    const double max = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    const double top = item->mapToItem(content, QPointF(0, 0)).y() - flick->height() / 3;
    flick->setProperty("contentY", std::clamp(top, 0.0, max));
    return click(view, name);
}

// Types ASCII text into the focused item, key by key.
inline void keys(QQuickView &view, const QString &text)
{
    for (const QChar ch : text)
        QTest::keyClick(&view, ch.toLatin1());
}

inline bool focus(QQuickView &view, const QString &name)
{
    QQuickItem *item = visibleItem(view, name);
    if (!item)
        return false;
    item->forceActiveFocus(Qt::TabFocusReason);
    return waitFor([item] { return item->hasActiveFocus(); }, 2000);
}

// Replaces the text of a field by typing, as a person would.
inline bool type(QQuickView &view, const QString &name, const QString &text)
{
    if (!focus(view, name))
        return false;
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_Backspace);
    keys(view, text);
    return visibleItem(view, name)->property("text").toString() == text;
}

inline void key(QQuickView &view, Qt::Key k)
{
    QTest::keyClick(&view, k);
}

// Signs in from the sign-in screen as a person would: the user name, the password, Enter.
inline bool signIn(QQuickView &view, const char *user, const char *password)
{
    if (!waitVisible(view, QStringLiteral("loginScreen")) ||
        !type(view, QStringLiteral("userField"), QString::fromLatin1(user)) ||
        !type(view, QStringLiteral("passField"), QString::fromLatin1(password)))
        return false;
    key(view, Qt::Key_Return);
    return true;
}

inline QString text(QQuickView &view, const QString &name)
{
    QQuickItem *item = visibleItem(view, name);
    return item ? item->property("text").toString() : QString();
}

} // namespace ui
