/*
 * Derives what the avatar, the folder panel and the animation controls show. Free functions give
 * an avatar a colour and an initial from a name, and read a label's hex colour. FolderPanelState
 * turns the current MailStore's view, label, counts and labels into plain row maps, which QML
 * re-reads whenever the store reports an update, and it passes picks back to the store. OnScreen
 * follows an item and its window and, on their signals, recomputes whether the item can be seen.
 */
#include "controls/common.h"

#include "store/mail_store.h"

#include <QTextBoundaryFinder>

namespace {

// One folder row: the key passed to the store, the icon name and the English label.
struct Folder
{
    const char *folder;
    const char *icon;
    const char *label;
};

// The folder rows in panel order; spam and trash follow a divider.
constexpr Folder folderTable[] = {
    {"inbox", "inbox", "Inbox"},    {"starred", "star", "Starred"},    {"sent", "send", "Sent"},
    {"drafts", "drafts", "Drafts"}, {"archive", "archive", "Archive"}, {"all", "all_inbox", "All mail"},
    {"spam", "report", "Spam"},     {"trash", "delete", "Trash"},
};

} // namespace

// avatarColor picks with a fixed modulo 8, so the list must keep at least eight entries; the list
// is built once, on first call.
const QList<QColor> &avatarPalette()
{
    static const QList<QColor> palette = {QColor(0x38BDF8), QColor(0xA78BFA), QColor(0x2BF0A0),
                                          QColor(0xFBBF24), QColor(0xFF7AB6), QColor(0x60A5FA),
                                          QColor(0xF97316), QColor(0x34D399)};
    return palette;
}

QString avatarShownName(const QString &name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("?") : trimmed;
}

QColor avatarColor(const QString &name)
{
    const QString shown = avatarShownName(name);
    // Example: "Al" sums 65 + 108 = 173, and 173 % 8 = 5 picks 0x60A5FA.
    quint64 sum = 0;
    for (QChar unit : shown)
        sum += unit.unicode();
    return avatarPalette().at(int(sum % 8));
}

QString avatarInitial(const QString &name)
{
    const QString shown = avatarShownName(name);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown);
    // This is the end of the first grapheme cluster, so a letter built with combining marks is
    // kept whole. The fallback to the whole string covers a finder that reports no boundary.
    // Upper-casing may lengthen the result, as "ß" becomes "SS".
    const qsizetype end = graphemes.toNextBoundary();
    return shown.left(end > 0 ? end : shown.size()).toUpper();
}

QColor labelColor(const QString &color)
{
    bool ok = false;
    // The colour is copied before '#' is removed, and "FF" is put in front as the alpha: "#1E88E5"
    // reads as 0xFF1E88E5. Text that is not hexadecimal, such as "red", fails to parse and gives
    // the fallback.
    const uint argb = (QStringLiteral("FF") + QString(color).remove(QLatin1Char('#'))).toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor(0x7C4DFF);
}

FolderPanelState::FolderPanelState(QObject *parent) : QObject(parent) {}

void FolderPanelState::setStore(MailStore *store)
{
    if (store == _store)
        return;
    // Drops every connection from the old store to this object.
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    if (_store)
        connect(_store, &MailStore::updated, this, &FolderPanelState::changed);
    emit storeChanged();
    // changed is the notify signal of folders, labels, name and address, so QML re-reads all of
    // them for the new store.
    emit changed();
}

qint64 FolderPanelState::count(const QString &folder) const
{
    static const QStringList counted = {QStringLiteral("inbox"), QStringLiteral("drafts"),
                                        QStringLiteral("spam")};
    // Other folders show no count, even when the store holds one for them.
    if (!_store || !counted.contains(folder))
        return 0;
    return _store->counts().value(folder, 0);
}

QVariantList FolderPanelState::folders() const
{
    QVariantList rows;
    for (const Folder &entry : folderTable) {
        const QString folder = QLatin1String(entry.folder);
        // A folder is selected only while no label is open. pickLabel opens "all" with a label, so
        // All mail is not highlighted then.
        const bool selected = _store && _store->view() == folder && _store->labelId() == 0;
        rows.append(QVariantMap{{QStringLiteral("folder"), folder},
                                {QStringLiteral("icon"), QLatin1String(entry.icon)},
                                {QStringLiteral("label"), QLatin1String(entry.label)},
                                {QStringLiteral("count"), count(folder)},
                                {QStringLiteral("selected"), selected},
                                {QStringLiteral("divider"), folder == QLatin1String("spam")}});
    }
    return rows;
}

QVariantList FolderPanelState::labels() const
{
    QVariantList rows;
    if (!_store)
        return rows;
    for (const MailLabel &label : _store->labels()) {
        rows.append(QVariantMap{{QStringLiteral("id"), label.id},
                                {QStringLiteral("name"), label.name},
                                {QStringLiteral("color"), labelColor(label.color)},
                                {QStringLiteral("selected"), _store->labelId() == label.id}});
    }
    return rows;
}

QString FolderPanelState::name() const
{
    return _store ? _store->name() : QString();
}

QString FolderPanelState::address() const
{
    return _store ? _store->address() : QString();
}

void FolderPanelState::pickFolder(const QString &folder)
{
    if (_store)
        _store->open(folder, 0);
    // picked is emitted even without a store, so the drawer still closes.
    emit picked();
}

void FolderPanelState::pickLabel(qint64 id)
{
    if (_store)
        _store->open(QStringLiteral("all"), id);
    emit picked();
}

void OnScreen::setItem(QQuickItem *item)
{
    if (_item == item)
        return;
    if (_item)
        disconnect(_item, nullptr, this, nullptr);
    _item = item;
    if (_item) {
        connect(_item, &QQuickItem::visibleChanged, this, &OnScreen::_check);
        connect(_item, &QQuickItem::opacityChanged, this, &OnScreen::_check);
        connect(_item, &QQuickItem::windowChanged, this, &OnScreen::_watch);
    }
    // This runs even when the window is unchanged. _watch always ends in _check, so shown is
    // worked out again for the new item.
    _watch(_item ? _item->window() : nullptr);
    emit itemChanged();
}

void OnScreen::_watch(QQuickWindow *window)
{
    if (_window != window) {
        if (_window)
            disconnect(_window, nullptr, this, nullptr);
        _window = window;
        if (_window) {
            // Queued: the threaded render loop swaps on its own thread, and by the
            // time this runs the frame's layout is final.
            connect(_window, &QQuickWindow::frameSwapped, this, &OnScreen::_check, Qt::QueuedConnection);
            connect(_window, &QWindow::visibilityChanged, this, &OnScreen::_check);
        }
    }
    _check();
}

void OnScreen::_check()
{
    const bool shown = canBeSeen(_item);
    if (shown == _shown)
        return;
    _shown = shown;
    emit shownChanged();
}

bool OnScreen::canBeSeen(const QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window || !item->isVisible() || !window->isVisible() || !window->isExposed() ||
        window->visibility() == QWindow::Minimized)
        return false;
    // The item's bounds in scene coordinates, cut to the window. The walk up the ancestors then
    // narrows the area by every clipping ancestor, but not by the item's own clip, which limits
    // only its children. The walk stops early once nothing is left.
    QRectF area = item->mapRectToScene(item->boundingRect()) & QRectF(QPointF(0, 0), window->size());
    for (const QQuickItem *at = item; at && !area.isEmpty(); at = at->parentItem()) {
        // Opacity is checked on the item itself and on every ancestor, since a zero anywhere hides
        // everything below it.
        if (at->opacity() <= 0)
            return false;
        if (at != item && at->clip())
            area &= at->mapRectToScene(at->clipRect());
    }
    return !area.isEmpty();
}
