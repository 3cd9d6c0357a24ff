#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MailStore;
Q_MOC_INCLUDE("store/mail_store.h")

// The eight avatar colours, in order.
const QList<QColor> &avatarPalette();
// `name` trimmed, or "?" when nothing is left.
QString avatarShownName(const QString &name);
// The palette entry at the sum of the shown name's UTF-16 code units, modulo 8.
QColor avatarColor(const QString &name);
// The first user-perceived character of the shown name, upper-cased; a letter
// with its vowel signs or combining marks stays whole.
QString avatarInitial(const QString &name);
// A label's "#RRGGBB" read as an opaque colour; #7C4DFF when it is not hexadecimal.
QColor labelColor(const QString &color);

// The helpers of the Avatar control for QML.
class AvatarStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QColor color(const QString &name) const { return avatarColor(name); }
    Q_INVOKABLE QString initial(const QString &name) const { return avatarInitial(name); }
};

// What the folder panel shows for the store's state: the eight folder rows
// with their counts and selection, and the label rows. Rows are maps:
//   folder rows: folder, icon, label (English, translated by the view), count, selected, divider (before)
//   label rows:  id, name, color, selected
class FolderPanelState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MailStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
public:
    explicit FolderPanelState(QObject *parent = nullptr);

    [[nodiscard]] MailStore *store() const { return _store; }
    void setStore(MailStore *store);

    [[nodiscard]] QVariantList folders() const;
    [[nodiscard]] QVariantList labels() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString address() const;

    // The folder's count: inbox, drafts and spam from the store's counts, 0 otherwise.
    [[nodiscard]] qint64 count(const QString &folder) const;

    Q_INVOKABLE void pickFolder(const QString &folder);
    Q_INVOKABLE void pickLabel(qint64 id);

signals:
    void storeChanged();
    void changed();
    // A folder or label was chosen; the drawer closes on it.
    void picked();

private:
    QPointer<MailStore> _store;
};

// Whether an item can be seen right now: shown, not fully transparent, at least
// partly inside its window and every clipping ancestor, in a window that is
// shown and exposed. Endless animations run only while it holds
// (`running: presence.shown`), so a spinner scrolled out of view, under a page
// above it or in a minimised window never keeps the window drawing. It is looked
// at again after every frame the window draws (scrolling, a page leaving) and
// whenever the item is shown, hidden or moves to another window.
class OnScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
public:
    using QObject::QObject;

    [[nodiscard]] QQuickItem *item() const { return _item; }
    void setItem(QQuickItem *item);
    [[nodiscard]] bool shown() const { return _shown; }

    [[nodiscard]] static bool canBeSeen(const QQuickItem *item);

signals:
    void itemChanged();
    void shownChanged();

private:
    void _watch(QQuickWindow *window);
    void _check();

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
    bool _shown = false;
};
