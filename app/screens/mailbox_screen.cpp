/*
 * Shows the threads of the store's current view, label and search. ThreadListModel holds each
 * thread as a JSON object, maps its members to QML roles, and applies fresh lists by inserting,
 * moving, changing and removing rows instead of resetting. MailboxScreenState reads the first page
 * through the store's cache, reads held pages again on a refresh, fetches further pages as the
 * user scrolls, and runs swipe, star, open and empty-trash actions. Removing and starring update
 * the rows before the request. A generation counter drops answers from superseded loads, and a key
 * of view, label, search and store revision decides when a store update reloads.
 */
#include "screens/mailbox_screen.h"

#include "api/api.h"
#include "controls/common.h"
#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "screens/compose_screen.h"
#include "store/session.h"
#include "utils/ist.h"
#include "utils/wire.h"

#include <QJsonArray>
#include <QSet>
#include <QVariantMap>

namespace {

// One row of the folder table: the store's view name, the heading text passed through t(), and the
// icon name.
struct Folder
{
    const char *view;
    const char *title;
    const char *icon;
};

constexpr Folder folderTable[] = {
    {"inbox", "Inbox", "inbox"},    {"starred", "Starred", "star"},    {"sent", "Sent", "send"},
    {"drafts", "Drafts", "drafts"}, {"archive", "Archive", "archive"}, {"all", "All mail", "all_inbox"},
    {"spam", "Spam", "report"},     {"trash", "Trash", "delete"},
};

// Gives nullptr for a view that is not in the table.
const Folder *folderOf(const QString &view)
{
    for (const auto &folder : folderTable) {
        if (view == QLatin1String(folder.view))
            return &folder;
    }
    return nullptr;
}

// The "people" entries with "me" standing for the user.
QStringList participants(const QJsonObject &thread)
{
    QStringList people;
    for (const auto &entry : thread.value(QLatin1String("people")).toArray()) {
        const QString text = entry.toString();
        // A non-string entry becomes an empty name, since QJsonValue::toString gives an empty
        // string for it.
        people << (text == QLatin1String("me") ? t(QStringLiteral("me")) : text);
    }
    return people;
}

qint64 threadIdOf(const QJsonObject &thread)
{
    return integerPart(thread.value(QLatin1String("thread_id")));
}

// Appends the threads of `extra` from `from` on that `rows` does not hold yet
// (a thread that moved up while the pages were read shows once).
void appendNew(QList<QJsonObject> &rows, const QList<QJsonObject> &extra, qsizetype from = 0)
{
    // Seeded with the ids already in rows, and grown as rows are added. For example, rows with ids
    // {1,2} and extra with {2,3,3} append 3 once.
    QSet<qint64> held;
    for (const auto &thread : rows)
        held.insert(threadIdOf(thread));
    for (qsizetype row = from; row < extra.size(); ++row) {
        if (!held.contains(threadIdOf(extra.at(row)))) {
            held.insert(threadIdOf(extra.at(row)));
            rows.append(extra.at(row));
        }
    }
}

QList<QJsonObject> threadMaps(const QJsonObject &answer)
{
    QList<QJsonObject> items;
    for (const auto &entry : answer.value(QLatin1String("items")).toArray()) {
        // Entries that are not objects are skipped.
        if (entry.isObject())
            items.append(entry.toObject());
    }
    return items;
}

} // namespace

// ---- ThreadListModel ----

int ThreadListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(_items.size());
}

QVariant ThreadListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    const QJsonObject &thread = _items.at(index.row());
    switch (role) {
    case ThreadIdRole:
        return integerPart(thread.value(QLatin1String("thread_id")));
    case TitleRole:
        return title(thread);
    case SubjectRole: {
        const QString subject = thread.value(QLatin1String("subject")).toString();
        return subject.isEmpty() ? t(QStringLiteral("(no subject)")) : subject;
    }
    case SnippetRole:
        return thread.value(QLatin1String("snippet")).toString();
    case TimeRole:
        return mailTime(thread.value(QLatin1String("at")));
    case UnreadRole:
        return isTrue(thread.value(QLatin1String("unread")));
    case StarredRole:
        return isTrue(thread.value(QLatin1String("starred")));
    case DraftRole:
        return isTrue(thread.value(QLatin1String("draft")));
    case AttachmentsRole:
        return isTrue(thread.value(QLatin1String("attachments")));
    case AvatarNameRole: {
        const QStringList people = participants(thread);
        // The last participant names the avatar, and "?" is used when there are none.
        return people.isEmpty() ? QStringLiteral("?") : people.constLast();
    }
    case ChipsRole:
        return chips(thread);
    default:
        return {};
    }
}

QHash<int, QByteArray> ThreadListModel::roleNames() const
{
    return {
        {ThreadIdRole, "threadId"},     {TitleRole, "title"}, {SubjectRole, "subject"},
        {SnippetRole, "snippet"},       {TimeRole, "time"},   {UnreadRole, "unread"},
        {StarredRole, "starred"},       {DraftRole, "draft"}, {AttachmentsRole, "attachments"},
        {AvatarNameRole, "avatarName"}, {ChipsRole, "chips"},
    };
}

QString ThreadListModel::title(const QJsonObject &thread) const
{
    QString text = isTrue(thread.value(QLatin1String("draft")))
                       ? t(QStringLiteral("Draft"))
                       : participants(thread).join(QStringLiteral(", "));
    const QJsonValue count = thread.value(QLatin1String("count"));
    // A missing or non-numeric count counts as one message. Only two or more are shown, as in
    // "Ann, me (3)".
    const qint64 messages = count.isDouble() ? qint64(count.toDouble()) : 1;
    if (messages >= 2)
        text += QStringLiteral(" (") + QString::number(messages) + QLatin1Char(')');
    return text;
}

QVariantList ThreadListModel::chips(const QJsonObject &thread) const
{
    QVariantList chips;
    // Label ids with no match in _labels give no chip; for each id the first matching label is
    // used.
    for (const auto &entry : thread.value(QLatin1String("labels")).toArray()) {
        const qint64 id = integerPart(entry);
        for (const auto &label : _labels) {
            if (label.id == id) {
                chips.append(QVariantMap{{QStringLiteral("name"), label.name},
                                         {QStringLiteral("color"), labelColor(label.color)}});
                break;
            }
        }
    }
    return chips;
}

int ThreadListModel::indexOf(qint64 threadId) const
{
    for (int row = 0; row < _items.size(); ++row) {
        if (integerPart(_items.at(row).value(QLatin1String("thread_id"))) == threadId)
            return row;
    }
    return -1;
}

void ThreadListModel::replaceAll(QList<QJsonObject> items)
{
    beginResetModel();
    _items = std::move(items);
    endResetModel();
}

// Applies a fresh list in place. Each new row's thread is looked for at or after that position: it
// is inserted if not found, moved up if found lower, and replaced if it differs. Surplus rows are
// then cut. For example, current [A,B,C] and new [B,D]: B moves up to give [B,A,C], D is inserted
// to give [B,D,A,C], then A and C are removed.
void ThreadListModel::update(QList<QJsonObject> items)
{
    for (int row = 0; row < items.size(); ++row) {
        const qint64 id = threadIdOf(items.at(row));
        int found = -1;
        // Rows above the current one are already settled, so the search starts at it.
        for (int at = row; at < _items.size(); ++at) {
            if (threadIdOf(_items.at(at)) == id) {
                found = at;
                break;
            }
        }
        if (found < 0) {
            beginInsertRows({}, row, row);
            _items.insert(row, items.at(row));
            endInsertRows();
            continue;
        }
        if (found > row) {
            beginMoveRows({}, found, found, {}, row);
            _items.move(found, row);
            endMoveRows();
        }
        // The whole object is compared, and the changed signal names no roles, so views refresh
        // every role of that row.
        if (_items.at(row) != items.at(row)) {
            _items[row] = items.at(row);
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
        }
    }
    if (_items.size() > items.size()) {
        beginRemoveRows({}, int(items.size()), int(_items.size()) - 1);
        _items.resize(items.size());
        endRemoveRows();
    }
}

void ThreadListModel::append(QList<QJsonObject> items)
{
    // With no rows, begin/endInsertRows would get a last row before the first, so nothing is
    // signalled.
    if (items.isEmpty())
        return;
    const int first = int(_items.size());
    beginInsertRows({}, first, first + int(items.size()) - 1);
    _items.append(std::move(items));
    endInsertRows();
}

void ThreadListModel::removeAt(int row)
{
    beginRemoveRows({}, row, row);
    _items.removeAt(row);
    endRemoveRows();
}

void ThreadListModel::setStarred(int row, bool starred)
{
    // Only the local copy changes, and only StarredRole is signalled.
    _items[row].insert(QStringLiteral("starred"), starred);
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {StarredRole});
}

static bool sameLabels(const QList<MailLabel> &a, const QList<MailLabel> &b)
{
    // Both ranges are given, so lists of different length never compare equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MailLabel &x, const MailLabel &y) {
        return x.id == y.id && x.name == y.name && x.color == y.color;
    });
}

void ThreadListModel::setLabels(const QList<MailLabel> &labels)
{
    if (sameLabels(labels, _labels))
        return;
    _labels = labels;
    // Every row is signalled, since any of them may show a changed label.
    if (!_items.isEmpty())
        emit dataChanged(index(0), index(int(_items.size()) - 1), {ChipsRole});
}

void ThreadListModel::retranslate()
{
    // These roles hold translated text, so they are signalled again after a language change.
    if (!_items.isEmpty())
        emit dataChanged(index(0), index(int(_items.size()) - 1), {TitleRole, SubjectRole, TimeRole});
}

// ---- MailboxScreenState ----

MailboxScreenState::MailboxScreenState(QObject *parent) : QObject(parent), _items(new ThreadListModel(this))
{
    // A language change refreshes the translated roles and the heading.
    connect(&appLang(), &AppLang::changed, this, [this] {
        _items->retranslate();
        emit headingChanged();
    });
}

MailboxScreenState::~MailboxScreenState() = default;

void MailboxScreenState::setStore(MailStore *store)
{
    if (_store == store)
        return;
    // Drops this object's connections to the old store and to its api.
    if (_store) {
        disconnect(_store, nullptr, this, nullptr);
        disconnect(_store->svc->api, nullptr, this, nullptr);
    }
    _store = store;
    // Before completion the connections wait for componentComplete, which connects them itself.
    if (_store && _started)
        _listen();
    emit storeChanged();
}

Session *MailboxScreenState::session() const
{
    return _session;
}

Navigator *MailboxScreenState::navigator() const
{
    return _navigator;
}

void MailboxScreenState::setSession(Session *session)
{
    if (_session == session)
        return;
    _session = session;
    emit sessionChanged();
}

void MailboxScreenState::setNavigator(Navigator *navigator)
{
    if (_navigator == navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

void MailboxScreenState::componentComplete()
{
    // Without a store at completion nothing starts, and a store set later is not connected,
    // because _started stays false.
    if (_started || !_store)
        return;
    _started = true;
    _listen();
    _items->setLabels(_store->labels());
    reload();
}

void MailboxScreenState::_listen()
{
    connect(_store, &MailStore::updated, this, &MailboxScreenState::_storeChanged);
    connect(_store->svc->api, &Api::answered, this, &MailboxScreenState::_serviceAnswered);
}

void MailboxScreenState::_serviceAnswered()
{
    // Only once per load: the reload clears the flag when it starts.
    if (_outOfReach)
        reload();
}

void MailboxScreenState::_storeChanged()
{
    _items->setLabels(_store->labels());
    emit headingChanged();
    // A store update reloads only when view, label, search or revision differ from the key
    // recorded by the last reload.
    if (_viewKey() != _lastKey)
        reload();
}

// ---- keys ----

QString MailboxScreenState::_viewKey() const
{
    // The revision makes a store bump count as a change even when the same list is shown, as in
    // "inbox|0||7".
    return listKey() + QLatin1Char('|') + QString::number(_store ? _store->revision() : 0);
}

QString MailboxScreenState::listKey() const
{
    if (!_store)
        return {};
    // For example, the inbox with no label and no search gives "inbox|0|", and label 3 searched
    // for "foo" gives "inbox|3|foo".
    return _store->view() + QLatin1Char('|') + QString::number(_store->labelId()) + QLatin1Char('|') + _q;
}

QString MailboxScreenState::cacheKey() const
{
    return QStringLiteral("list|") + listKey();
}

bool MailboxScreenState::_sameList() const
{
    // _listKey is recorded only once a list has actually been put on screen.
    return _listKey == listKey();
}

// ---- heading ----

std::optional<MailLabel> MailboxScreenState::shownLabel() const
{
    // A label id below 1 means a folder is shown, not a label.
    if (!_store || _store->labelId() < 1)
        return std::nullopt;
    for (const auto &label : _store->labels()) {
        if (label.id == _store->labelId())
            return label;
    }
    return std::nullopt;
}

QString MailboxScreenState::title() const
{
    if (const auto label = shownLabel())
        return label->name;
    const QString view = _store ? _store->view() : QString();
    const Folder *folder = folderOf(view);
    if (!folder)
        return t(view);
    return t(QLatin1String(folder->title));
}

QString MailboxScreenState::headingIcon() const
{
    if (shownLabel())
        return QStringLiteral("label");
    const Folder *folder = folderOf(_store ? _store->view() : QString());
    return folder ? QLatin1String(folder->icon) : QString();
}

QString MailboxScreenState::emptyIcon() const
{
    if (!_q.isEmpty())
        return QStringLiteral("search_off");
    const Folder *folder = folderOf(_store ? _store->view() : QString());
    return folder ? QLatin1String(folder->icon) : QStringLiteral("inbox");
}

QString MailboxScreenState::emptyText() const
{
    return _q.isEmpty() ? t(QStringLiteral("Nothing here."))
                        : t(QStringLiteral("No mail matches your search."));
}

bool MailboxScreenState::canEmptyTrash() const
{
    return _store && _store->view() == QLatin1String("trash") && _items->rowCount() > 0;
}

bool MailboxScreenState::swipeable() const
{
    const QString view = _store ? _store->view() : QString();
    // Swipes are off in trash, drafts and spam.
    return view != QLatin1String("trash") && view != QLatin1String("drafts") && view != QLatin1String("spam");
}

bool MailboxScreenState::archiveSwipe() const
{
    return _store && _store->view() == QLatin1String("inbox");
}

bool MailboxScreenState::swipeAccepted(bool rightwards) const
{
    // The leftward swipe (trash) works wherever swiping does; the rightward one (archive) works
    // only in the inbox.
    return swipeable() && (!rightwards || archiveSwipe());
}

// ---- commands ----

void MailboxScreenState::reload()
{
    _reload();
}

void MailboxScreenState::refresh()
{
    setRefreshing(true);
    // The coroutine holds a QPointer, so it can find the object gone once _reload finishes and
    // then skip clearing refreshing.
    [](QPointer<MailboxScreenState> self) -> QCoro::Task<> {
        co_await self->_reload();
        if (self)
            self->setRefreshing(false);
    }(this);
}

void MailboxScreenState::scrolled(double pixelsToEnd)
{
    // A more() call while a page is loading or with no more pages does nothing, so repeated scroll
    // events are harmless.
    if (pixelsToEnd <= pagingThreshold)
        more();
}

void MailboxScreenState::more()
{
    _more();
}

void MailboxScreenState::submitSearch(const QString &text)
{
    setQ(text.trimmed());
    reload();
}

void MailboxScreenState::clearSearch()
{
    setQ(QString());
    reload();
}

void MailboxScreenState::swiped(qint64 threadId, bool rightwards)
{
    if (!swipeAccepted(rightwards))
        return;
    // A rightward swipe archives and a leftward one trashes.
    _act(threadId, rightwards ? QStringLiteral("archive") : QStringLiteral("trash"));
}

void MailboxScreenState::star(qint64 threadId)
{
    _star(threadId);
}

void MailboxScreenState::open(qint64 threadId)
{
    _open(threadId);
}

void MailboxScreenState::emptyTrash()
{
    _emptyTrash();
}

// ---- algorithms ----

QCoro::Task<> MailboxScreenState::_reload()
{
    if (!_store)
        co_return;
    QPointer<MailboxScreenState> self(this);
    // Any earlier reload still waiting sees a different generation and drops its answer. _more
    // compares against the same counter, so a pending page is dropped too.
    const quint64 generation = ++_generation;
    // The key is recorded before the request, so store updates with the same key while it runs
    // start no second reload.
    _lastKey = _viewKey();
    // Rows already shown for the same list are updated in place, without showing loading.
    const bool sameList = _items->rowCount() > 0 && _sameList();
    // The number of pages held is taken before _page is reset to 0, so that they can be read
    // again.
    const int pagesHeld = _page;
    _outOfReach = false;
    setLoading(!sameList);
    setError(QString());
    _page = 0;
    // This returns before any request, leaving the generation bumped.
    if (_session && _session->restoringSaved()) {
        _showSaved();
        co_return;
    }

    MailService *svc = _store->svc;
    const qint64 labelId = _store->labelId();
    const QString q = _q;
    const QString view = _store->view();
    QString message;
    bool expire = false;
    bool outOfReach = false;
    try {
        // The lambda captures copies, so the request does not depend on state that changes while
        // it waits.
        auto request =
            _store->cached(cacheKey(), [svc, labelId, q, view] { return svc->threads(labelId, q, view, 0); });
        const auto [answer, fromCache] = co_await request;
        if (!self || generation != _generation)
            co_return;
        // Folder counts are taken only from a fresh answer, never from a cached one.
        if (!fromCache)
            _store->takeCounts(answer);
        QList<QJsonObject> rows = threadMaps(answer);
        // Kept as the offset at which rows beyond the first page begin, for the failure case
        // below.
        const int firstPageRows = int(rows.size());
        bool more = isTrue(answer.value(QLatin1String("more")));
        if (sameList && pagesHeld > 0 && !fromCache) {
            // The further pages on screen are read again, so that a refresh (on return
            // from a conversation, say) keeps the list as long, and where, it was.
            int read = 0;
            // Reads pages 1 to pagesHeld while the service says there are more; with pagesHeld 2,
            // pages 1 and 2 are read.
            while (read < pagesHeld && more) {
                try {
                    auto next = svc->threads(labelId, q, view, read + 1);
                    const QJsonObject further = co_await next;
                    if (!self || generation != _generation)
                        co_return;
                    appendNew(rows, threadMaps(further));
                    more = isTrue(further.value(QLatin1String("more")));
                    ++read;
                } catch (const std::exception &) {
                    // A failing page ends the loop without failing the reload.
                    break;
                }
            }
            if (!self || generation != _generation)
                co_return;
            if (read < pagesHeld && more) {
                // A further page failed: the rows held below the first page stay as they were.
                appendNew(rows, _items->items(), _firstPageRows);
                // Counts as if every held page had been read, and keeps the earlier hasMore. For
                // example, with 50 first-page rows last time, the held rows from index 50 on are
                // appended unless already present.
                read = pagesHeld;
                more = _hasMore;
            }
            _page = read;
        }
        if (sameList)
            _items->update(std::move(rows));
        else
            _items->replaceAll(std::move(rows));
        setHasMore(more);
        _firstPageRows = firstPageRows;
        setOffline(fromCache);
        // A list from the cache marks the service out of reach, so the next api answer triggers a
        // reload.
        _outOfReach = fromCache;
        setLoading(false);
        _listKey = listKey();
        emit headingChanged();
        co_return;
    } catch (const ApiException &e) {
        message = e.message;
        // Status 401 ends the session, awaited before the generation check.
        expire = e.status == 401;
        // The store raises status 0 when the service is out of reach and nothing was saved.
        outOfReach = e.status == 0;
    } catch (const std::exception &) {
        // Anything but a service answer is the service out of reach.
        message = zolmarUnreachable();
        outOfReach = true;
    }
    if (expire && self && _session)
        co_await _session->expired();
    if (!self || generation != _generation)
        co_return;
    // On the same list the rows stay on screen, with the error shown above them.
    if (!_sameList()) {
        // Rows of the folder left behind must not stand under the new heading.
        _items->replaceAll({});
        _listKey.clear();
        setHasMore(false);
        setOffline(false);
        emit headingChanged();
    }
    // _serviceAnswered reloads on the next api answer while this is set.
    _outOfReach = outOfReach;
    setError(message);
    setLoading(false);
}

// While the saved sign-in is restored no request can be made: the copy saved on
// this device stands in (without paging), and the list is fetched as usual as
// soon as the session is ready.
void MailboxScreenState::_showSaved()
{
    // Without a saved copy the list keeps its loading state until the session is ready.
    if (const auto copy = _store->saved(cacheKey())) {
        _items->replaceAll(threadMaps(*copy));
        setHasMore(false);
        setLoading(false);
        _listKey = listKey();
        emit headingChanged();
    }
    // UniqueConnection keeps repeated reloads during the restore from connecting twice.
    connect(_session, &Session::changed, this, &MailboxScreenState::_sessionReady, Qt::UniqueConnection);
}

void MailboxScreenState::_sessionReady()
{
    // Changes before the session is ready leave the connection in place.
    if (!_session || !_session->ready())
        return;
    disconnect(_session, &Session::changed, this, &MailboxScreenState::_sessionReady);
    reload();
}

QCoro::Task<> MailboxScreenState::_more()
{
    // Only one page request runs at a time, and none is made once the service says there are no
    // more.
    if (_loadingMore || !_hasMore || !_store)
        co_return;
    QPointer<MailboxScreenState> self(this);
    // The generation is read, not bumped, so this never cancels a reload.
    const quint64 generation = _generation;
    setLoadingMore(true);
    try {
        auto request = _store->svc->threads(_store->labelId(), _q, _store->view(), _page + 1);
        const QJsonObject answer = co_await request;
        if (self && generation == _generation) {
            // The page counter advances only for an answer that is accepted.
            ++_page;
            _items->append(threadMaps(answer));
            setHasMore(isTrue(answer.value(QLatin1String("more"))));
        }
    } catch (const std::exception &) {
        // Paging is background work: the next scroll past the threshold asks again.
    }
    if (self)
        setLoadingMore(false);
}

QCoro::Task<> MailboxScreenState::_act(qint64 threadId, QString action)
{
    const int row = _items->indexOf(threadId);
    if (row < 0 || !_store)
        co_return;
    QPointer<MailboxScreenState> self(this);
    QPointer<MailStore> store(_store);
    // The row goes before the request; on failure the reload below brings it back.
    _items->removeAt(row);
    emit headingChanged();
    bool failed = false;
    try {
        auto request = store->svc->action(threadId, action);
        const QJsonObject answer = co_await request;
        if (store)
            store->takeCounts(answer);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        reload();
        co_return;
    }
    // Without a navigator no notice, and so no undo, is offered.
    if (!_navigator)
        co_return;
    // A notice with an action stays until the user acts on it or another replaces it.
    _navigator->showNotice(
        t(action == QLatin1String("archive") ? QStringLiteral("Archived") : QStringLiteral("Moved to Trash")),
        t(QStringLiteral("Undo")), [store, threadId] { _undo(store, threadId); }, this);
}

// Undo always moves the thread to the inbox, whether it was archived or trashed, and needs only
// the store and the thread id.
QCoro::Task<> MailboxScreenState::_undo(QPointer<MailStore> store, qint64 threadId)
{
    if (!store)
        co_return;
    try {
        auto request = store->svc->action(threadId, QStringLiteral("inbox"));
        co_await request;
    } catch (const std::exception &) {
        co_return;
    }
    // Checked again, since the store can go away during the request.
    if (store)
        store->changed();
}

QCoro::Task<> MailboxScreenState::_star(qint64 threadId)
{
    const int row = _items->indexOf(threadId);
    if (row < 0 || !_store)
        co_return;
    QPointer<MailboxScreenState> self(this);
    const bool old = isTrue(_items->items().at(row).value(QLatin1String("starred")));
    // The star flips on screen before the request.
    _items->setStarred(row, !old);
    try {
        auto request = _store->svc->action(threadId, old ? QStringLiteral("unstar") : QStringLiteral("star"));
        co_await request;
        // Only a failure falls through to restore the old star.
        co_return;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // The list may have changed meanwhile: put the star back on the same thread, wherever it is now.
    const int now = _items->indexOf(threadId);
    if (now >= 0)
        _items->setStarred(now, old);
}

QCoro::Task<> MailboxScreenState::_open(qint64 threadId)
{
    const int row = _items->indexOf(threadId);
    if (row < 0 || !_navigator)
        co_return;
    QPointer<MailboxScreenState> self(this);
    // This reference into the rows is used only before the first suspension.
    const QJsonObject &thread = _items->items().at(row);
    const QJsonValue draftId = thread.value(QLatin1String("draft_id"));
    // A draft with a draft_id opens in compose; everything else opens on the thread page.
    if (isTrue(thread.value(QLatin1String("draft"))) && !draftId.isUndefined() && !draftId.isNull()) {
        ComposeArgs args;
        args.draftThread = threadId;
        auto compose = openCompose(_navigator, args);
        co_await compose;
    } else {
        QVariantMap properties;
        properties.insert(QStringLiteral("threadId"), threadId);
        auto page = _navigator->push(QStringLiteral("ThreadScreen"), properties);
        co_await page;
    }
    // Read state, moves and sends made on that page show in the list.
    if (self)
        reload();
}

QCoro::Task<> MailboxScreenState::_emptyTrash()
{
    if (!_store)
        co_return;
    QPointer<MailboxScreenState> self(this);
    QPointer<MailStore> store(_store);
    try {
        const QJsonObject answer = co_await store->svc->emptyTrash();
        if (store)
            store->takeCounts(answer);
    } catch (const std::exception &) {
        // A failure leaves the list as it is and shows no message.
        co_return;
    }
    if (self)
        reload();
}

// ---- setters ----

void MailboxScreenState::setLoading(bool value)
{
    if (_loading == value)
        return;
    _loading = value;
    emit loadingChanged();
}

void MailboxScreenState::setRefreshing(bool value)
{
    if (_refreshing == value)
        return;
    _refreshing = value;
    emit refreshingChanged();
}

void MailboxScreenState::setOffline(bool value)
{
    if (_offline == value)
        return;
    _offline = value;
    emit offlineChanged();
}

void MailboxScreenState::setHasMore(bool value)
{
    if (_hasMore == value)
        return;
    _hasMore = value;
    emit hasMoreChanged();
}

void MailboxScreenState::setLoadingMore(bool value)
{
    if (_loadingMore == value)
        return;
    _loadingMore = value;
    emit loadingMoreChanged();
}

void MailboxScreenState::setError(const QString &value)
{
    if (_error == value)
        return;
    _error = value;
    emit errorChanged();
}

void MailboxScreenState::setQ(const QString &value)
{
    if (_q == value)
        return;
    _q = value;
    emit qChanged();
    // The empty-list icon and text depend on the search, so the heading signal is raised too.
    emit headingChanged();
}
