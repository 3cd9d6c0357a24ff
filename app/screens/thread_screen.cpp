/*
 * Drives the thread page: it loads a thread, possibly from cache, into one JSON object and derives
 * from its messages the subject, folder, star state, bar actions and menu entries. A list model
 * turns the same messages into the rows the view shows as cards. Each command (actions, labels,
 * blocking, replies, downloads) runs as a coroutine that checks the page still exists after every
 * await, shows a notice through the navigator, then closes the page or reloads. Downloaded bytes
 * wait under a numbered ticket until the view answers through saveAnswered or saveFailed. A
 * language change refreshes every translated value.
 */
#include "screens/thread_screen.h"

#include "api/api.h"
#include "controls/common.h"
#include "i18n/i18n.h"
#include "main/mail_app.h"
#include "screens/compose_screen.h"
#include "store/session.h"
#include "utils/fmt.h"
#include "utils/ist.h"
#include "utils/wire.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVariantMap>

namespace {

// Kept untranslated and passed through t() wherever it is shown, so it follows the current
// language.
const QString downloadFailed = QStringLiteral("Could not download the file.");
// Characters of a body that a shut card's one line can show, with room to spare.
constexpr qsizetype bodyLineLength = 2000;

// The user's download folder when there is one, else the home folder.
QString saveFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

bool isDraft(const QJsonObject &message)
{
    return message.value(QLatin1String("status")).toString() == QLatin1String("draft");
}

// The "name" of each entry of a recipient list, joined with ", ".
QString names(const QJsonObject &message, QLatin1String key)
{
    QStringList parts;
    for (const auto &entry : message.value(key).toArray())
        parts << entry.toObject().value(QLatin1String("name")).toString();
    return parts.join(QStringLiteral(", "));
}

QString displayName(const QJsonObject &message)
{
    // Messages flagged mine show the translated "me" instead of the sender, and a sender with an
    // empty name falls back to the bare address.
    if (isTrue(message.value(QLatin1String("mine"))))
        return t(QStringLiteral("me"));
    const QJsonObject from = message.value(QLatin1String("from")).toObject();
    const QString name = from.value(QLatin1String("name")).toString();
    return name.isEmpty() ? from.value(QLatin1String("address")).toString() : name;
}

QString recipients(const QJsonObject &message)
{
    // The "to" part is always present, while cc and bcc appear only when their lists are
    // non-empty. For example, to Ann, Bob plus cc Cy gives "to Ann, Bob · cc Cy", with "to" and
    // "cc" passed through t().
    QString line = t(QStringLiteral("to")) + QLatin1Char(' ') + names(message, QLatin1String("to"));
    for (const auto &key : {QLatin1String("cc"), QLatin1String("bcc")}) {
        const QString list = names(message, key);
        if (!list.isEmpty())
            line += QStringLiteral(" · ") + t(QString(key)) + QLatin1Char(' ') + list;
    }
    return line;
}

QVariantList attachmentChips(const QJsonObject &message)
{
    QVariantList chips;
    for (const auto &entry : message.value(QLatin1String("attachments")).toArray()) {
        const QJsonObject file = entry.toObject();
        const QString name = file.value(QLatin1String("name")).toString();
        // Each chip carries the id used by download(), the name used for the suggested file, and a
        // label such as the name, a dot, then fileSize() of the size, where a missing size counts
        // as 0.
        chips.append(QVariantMap{
            {QStringLiteral("id"), integerPart(file.value(QLatin1String("id")))},
            {QStringLiteral("name"), name},
            {QStringLiteral("label"),
             name + QStringLiteral(" · ") + fileSize(file.value(QLatin1String("size")).toDouble(0))},
        });
    }
    return chips;
}

// How each bar action and menu entry runs: whether it closes the page and the notice after it.
struct ActionRule
{
    // Matched against the key given to trigger() and sent to the service as the action name.
    const char *key;
    // True pops the page after success, and false reloads the thread so the view shows the new
    // state.
    bool close;
    // Untranslated notice shown after success, or null for none.
    const char *note;
};

// Keys absent from this table, other than labels and block, make trigger() do nothing.
constexpr ActionRule actionRules[] = {
    {"archive", true, "Archived"},     {"delete", true, nullptr},       {"trash", true, "Moved to Trash"},
    {"unread", true, nullptr},         {"star", false, nullptr},        {"unstar", false, nullptr},
    {"inbox", true, "Moved to Inbox"}, {"spam", true, "Moved to Spam"},
};

} // namespace

QString safeFileName(const QString &name)
{
    // Replaces path separators so the suggested name stays a single path component: "a/b:c"
    // becomes "a_b_c". An empty name, "." and ".." fall back to "attachment".
    QString safe = name;
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        safe.replace(separator, QLatin1Char('_'));
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("attachment");
    return safe;
}

// ---- MessageListModel ----

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(_messages.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    Q_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid));
    // The assertion guarantees the row is in range and the index belongs to this model.
    const QJsonObject &message = _messages.at(index.row());
    switch (role) {
    case MessageIdRole:
        return integerPart(message.value(QLatin1String("id")));
    case DisplayNameRole:
        return displayName(message);
    case AddressRole:
        return message.value(QLatin1String("from")).toObject().value(QLatin1String("address")).toString();
    case RecipientsRole:
        return recipients(message);
    case TimeRole:
        return mailTime(message.value(QLatin1String("at")));
    case TimeFullRole:
        return mailTimeFull(message.value(QLatin1String("at")));
    case BodyRole:
        return message.value(QLatin1String("body")).toString();
    case BodyLineRole: {
        // Static, so the pattern is compiled once. The Unicode option lets \s match Unicode white
        // space, so newlines and tabs collapse into single spaces.
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
        // The line is cut to the card's width: the start of a long body is enough.
        return message.value(QLatin1String("body"))
            .toString()
            .left(bodyLineLength)
            .replace(whiteSpace, QStringLiteral(" "));
    }
    case OpenRole:
        // Whether a card is open comes from the expanded set keyed by message id, not from the
        // message itself.
        return _expanded.contains(integerPart(message.value(QLatin1String("id"))));
    case DraftRole:
        return isDraft(message);
    case AutoRole:
        return isTrue(message.value(QLatin1String("auto")));
    case AttachmentsRole:
        return attachmentChips(message);
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"}, {DisplayNameRole, "displayName"},
        {AddressRole, "address"},     {RecipientsRole, "recipients"},
        {TimeRole, "time"},           {TimeFullRole, "timeFull"},
        {BodyRole, "body"},           {BodyLineRole, "bodyLine"},
        {OpenRole, "open"},           {DraftRole, "draft"},
        {AutoRole, "auto"},           {AttachmentsRole, "attachments"},
    };
}

// Used only to tell whether a new message list has the same rows, in the same order, as the
// current one.
static QList<qint64> idsOf(const QList<QJsonObject> &messages)
{
    QList<qint64> ids;
    for (const auto &message : messages)
        ids << integerPart(message.value(QLatin1String("id")));
    return ids;
}

void MessageListModel::setMessages(QList<QJsonObject> messages)
{
    // With the same ids in the same order, the rows keep their identity, and an empty role list
    // marks every role of every row as changed. Any other change resets the model, and the view
    // rebuilds all its delegates.
    if (idsOf(messages) == idsOf(_messages)) {
        _messages = std::move(messages);
        changedAll({});
        return;
    }
    beginResetModel();
    _messages = std::move(messages);
    endResetModel();
}

void MessageListModel::setExpanded(const QSet<qint64> &expanded)
{
    // An equal set emits nothing, so repeated loads don't refresh every card.
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    changedAll({OpenRole});
}

void MessageListModel::retranslate()
{
    // Only these roles are refreshed, the ones built with translated or formatted text. Body, id
    // and flag roles stay as they are.
    changedAll({DisplayNameRole, RecipientsRole, TimeRole, TimeFullRole, AttachmentsRole});
}

void MessageListModel::changedAll(const QList<int> &roles)
{
    // An empty model emits nothing, since index(0) would be invalid and the range would end at -1.
    if (!_messages.isEmpty())
        emit dataChanged(index(0), index(int(_messages.size()) - 1), roles);
}

// ---- ThreadScreenState ----

ThreadScreenState::ThreadScreenState(QObject *parent) : QObject(parent), _messages(new MessageListModel(this))
{
    // The model refreshes its rows, and contentChanged makes the view re-read subject, bar actions
    // and menu entries, which are built with t().
    connect(&appLang(), &AppLang::changed, this, [this] {
        _messages->retranslate();
        emit contentChanged();
    });
}

ThreadScreenState::~ThreadScreenState() = default;

void ThreadScreenState::setStore(MailStore *store)
{
    if (_store == store)
        return;
    _store = store;
    emit storeChanged();
}

Session *ThreadScreenState::session() const
{
    return _session;
}

Navigator *ThreadScreenState::navigator() const
{
    return _navigator;
}

void ThreadScreenState::setSession(Session *session)
{
    if (_session == session)
        return;
    _session = session;
    emit sessionChanged();
}

void ThreadScreenState::setNavigator(Navigator *navigator)
{
    if (_navigator == navigator)
        return;
    _navigator = navigator;
    emit navigatorChanged();
}

void ThreadScreenState::setThreadId(qint64 id)
{
    if (_threadId == id)
        return;
    _threadId = id;
    emit threadIdChanged();
}

void ThreadScreenState::componentComplete()
{
    // The first load happens once, when QML finishes creating the object, after the store and
    // thread id bindings are set.
    if (_started)
        return;
    _started = true;
    load();
}

// ---- derived values ----

QList<QJsonObject> ThreadScreenState::msgs() const
{
    // Rebuilt from _data on every call, so derived values always match the last shown answer. The
    // list is empty before the first load.
    QList<QJsonObject> list;
    if (!_data)
        return list;
    for (const auto &entry : _data->value(QLatin1String("messages")).toArray())
        list.append(entry.toObject());
    return list;
}

QString ThreadScreenState::subject() const
{
    const QString text = _data ? _data->value(QLatin1String("subject")).toString() : QString();
    // A missing or empty subject shows the translated "(no subject)".
    return text.isEmpty() ? t(QStringLiteral("(no subject)")) : text;
}

QString ThreadScreenState::folder() const
{
    const auto list = msgs();
    // The newest (last) message's folder stands for the whole thread.
    return list.isEmpty() ? QString() : list.constLast().value(QLatin1String("folder")).toString();
}

bool ThreadScreenState::starred() const
{
    const auto list = msgs();
    // The thread counts as starred when any one of its messages is starred.
    return std::any_of(list.begin(), list.end(), [](const QJsonObject &message) {
        return isTrue(message.value(QLatin1String("starred")));
    });
}

QString ThreadScreenState::_otherSender() const
{
    // Walks from newest to oldest and returns the first sender address that is not the user's own.
    // For messages from x, the user and y, it returns y. Without a store, the own address is
    // empty, so any non-empty address counts.
    const QString own = _store ? _store->address() : QString();
    const auto list = msgs();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const QString address =
            it->value(QLatin1String("from")).toObject().value(QLatin1String("address")).toString();
        if (!address.isEmpty() && address != own)
            return address;
    }
    return {};
}

bool ThreadScreenState::_many(const QJsonObject &message)
{
    // Counts to and cc entries, not bcc. One to plus one cc gives 2, which is more than 1, so
    // reply-all is offered.
    return message.value(QLatin1String("to")).toArray().size() +
               message.value(QLatin1String("cc")).toArray().size() >
           1;
}

QVariantList ThreadScreenState::barActions() const
{
    if (!_data)
        return {};
    auto entry = [](const char *key, const char *tooltip, const char *icon) {
        return QVariantMap{{QStringLiteral("key"), QLatin1String(key)},
                           {QStringLiteral("tooltip"), t(QLatin1String(tooltip))},
                           {QStringLiteral("icon"), QLatin1String(icon)}};
    };
    // Archive appears only in the inbox, and trash shows "Delete forever" in place of "Delete".
    // Mark-as-unread and More always follow.
    const QString in = folder();
    QVariantList actions;
    if (in == QLatin1String("inbox"))
        actions << entry("archive", "Archive", "archive");
    if (in == QLatin1String("trash"))
        actions << entry("delete", "Delete forever", "delete_forever");
    else
        actions << entry("trash", "Delete", "delete");
    actions << entry("unread", "Mark as unread", "mark_email_unread");
    actions << entry("more", "More", "more_vert");
    return actions;
}

QVariantList ThreadScreenState::menuEntries() const
{
    if (!_data)
        return {};
    auto entry = [](const QString &key, const QString &text) {
        return QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("text"), text}};
    };
    const QString in = folder();
    QVariantList entries;
    entries << entry(QStringLiteral("labels"), t(QStringLiteral("Labels")));
    entries << (starred() ? entry(QStringLiteral("unstar"), t(QStringLiteral("Unstar")))
                          : entry(QStringLiteral("star"), t(QStringLiteral("Star"))));
    // Move to Inbox is offered only from spam, trash or archive. Report spam is hidden in spam,
    // sent and drafts. Block appears only when some message came from an address other than the
    // user's.
    if (in == QLatin1String("spam") || in == QLatin1String("trash") || in == QLatin1String("archive"))
        entries << entry(QStringLiteral("inbox"), t(QStringLiteral("Move to Inbox")));
    if (in != QLatin1String("spam") && in != QLatin1String("sent") && in != QLatin1String("drafts"))
        entries << entry(QStringLiteral("spam"), t(QStringLiteral("Report spam")));
    const QString sender = _otherSender();
    if (!sender.isEmpty())
        entries << entry(QStringLiteral("block"), t(QStringLiteral("Block")) + QLatin1Char(' ') + sender);
    return entries;
}

bool ThreadScreenState::showReplies() const
{
    const auto list = msgs();
    // Replies are hidden for an empty thread and when the last message is an unsent draft.
    return !list.isEmpty() && !isDraft(list.constLast());
}

bool ThreadScreenState::showReplyAll() const
{
    // showReplies() runs first, so constLast() is only reached on a non-empty list.
    return showReplies() && _many(msgs().constLast());
}

QSet<qint64> ThreadScreenState::carriedLabels() const
{
    // The union over all messages: a label counts as carried when any single message has it.
    QSet<qint64> ids;
    for (const auto &message : msgs()) {
        for (const auto &entry : message.value(QLatin1String("labels")).toArray())
            ids.insert(integerPart(entry));
    }
    return ids;
}

std::optional<QJsonObject> ThreadScreenState::messageById(qint64 id) const
{
    for (const auto &message : msgs()) {
        if (integerPart(message.value(QLatin1String("id"))) == id)
            return message;
    }
    return std::nullopt;
}

// ---- commands ----

void ThreadScreenState::load()
{
    _load();
}

void ThreadScreenState::toggle(qint64 messageId)
{
    // remove() returns false when the id was absent, so the same call either closes or opens the
    // card.
    if (!_expanded.remove(messageId))
        _expanded.insert(messageId);
    _messages->setExpanded(_expanded);
}

void ThreadScreenState::trigger(const QString &key)
{
    // "labels" asks the view for the label picker and "block" goes through block(). Every other
    // key is looked up in actionRules.
    if (key == QLatin1String("labels")) {
        emit labelsRequested();
        return;
    }
    if (key == QLatin1String("block")) {
        block();
        return;
    }
    for (const auto &rule : actionRules) {
        if (key == QLatin1String(rule.key)) {
            _act(key, rule.close, std::nullopt, rule.note ? QString::fromLatin1(rule.note) : QString());
            return;
        }
    }
}

QVariantList ThreadScreenState::labelRows() const
{
    QVariantList rows;
    // Without a store, the picker has no rows.
    if (!_store)
        return rows;
    const QSet<qint64> carried = carriedLabels();
    for (const auto &label : _store->labels()) {
        rows.append(QVariantMap{{QStringLiteral("id"), label.id},
                                {QStringLiteral("name"), label.name},
                                {QStringLiteral("color"), labelColor(label.color)},
                                {QStringLiteral("checked"), carried.contains(label.id)}});
    }
    return rows;
}

void ThreadScreenState::chooseLabel(qint64 labelId)
{
    // Works as a toggle: a label on any message is removed from the thread, otherwise it is added.
    // The page stays open and reloads afterwards.
    const bool carried = carriedLabels().contains(labelId);
    _act(carried ? QStringLiteral("unlabel") : QStringLiteral("label"), false, labelId);
}

void ThreadScreenState::createLabel(const QString &name)
{
    // Blank names are ignored. The trimmed name is both created and later matched in _newLabel()
    // to apply the label.
    if (name.trimmed().isEmpty())
        return;
    _newLabel(name.trimmed());
}

void ThreadScreenState::block()
{
    _block();
}

void ThreadScreenState::reply(const QString &mode)
{
    const auto list = msgs();
    // Replies always answer the newest message, and mode is handed to the compose page unchanged.
    if (list.isEmpty())
        return;
    _reply(list.constLast(), mode);
}

void ThreadScreenState::editDraft()
{
    _editDraft();
}

void ThreadScreenState::download(qint64 attachmentId, const QString &name)
{
    _download(attachmentId, name);
}

void ThreadScreenState::saveAnswered(int ticket, const QUrl &file)
{
    // An unknown ticket, already answered or failed, is ignored. The entry is removed before
    // writing, so a second answer for the same ticket does nothing.
    const auto pending = _pendingSaves.find(ticket);
    if (pending == _pendingSaves.end())
        return;
    const QByteArray bytes = pending.value();
    _pendingSaves.erase(pending);
    // An empty URL means the dialog was cancelled, so the bytes are dropped without a notice.
    if (file.isEmpty())
        return;
    QSaveFile out(file.toLocalFile());
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // or short write leaves any existing file as it was and reports "Could not download the file."
    const bool saved = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    _notice(t(saved ? QStringLiteral("Saved") : downloadFailed));
}

void ThreadScreenState::saveFailed(int ticket)
{
    // A notice is shown only when the ticket was still pending.
    if (_pendingSaves.remove(ticket))
        _notice(t(downloadFailed));
}

void ThreadScreenState::copy(qint64 messageId)
{
    const auto message = messageById(messageId);
    // An id that is not in the thread puts empty text on the clipboard, and the notice still says
    // "Copied".
    QGuiApplication::clipboard()->setText(message ? message->value(QLatin1String("body")).toString()
                                                  : QString());
    _notice(t(QStringLiteral("Copied")));
}

// ---- algorithms ----

void ThreadScreenState::show(const QJsonObject &answer, bool fromCache)
{
    // Replaces the thread data and clears any error. Ids expanded earlier stay in the set, so
    // cards opened before a reload remain open.
    _data = answer;
    _offline = fromCache;
    setError(QString());
    const auto list = msgs();
    if (!list.isEmpty())
        _expanded.insert(integerPart(list.constLast().value(QLatin1String("id"))));
    for (const auto &message : list) {
        const QJsonValue read = message.value(QLatin1String("read"));
        // Only an explicit read of false opens a card. A message with no read field stays shut
        // unless it is the newest.
        if (read.isBool() && !read.toBool())
            _expanded.insert(integerPart(message.value(QLatin1String("id"))));
    }
    _messages->setMessages(list);
    _messages->setExpanded(_expanded);
    emit contentChanged();
}

QCoro::Task<> ThreadScreenState::_load()
{
    if (!_store)
        co_return;
    QPointer<ThreadScreenState> self(this);
    // The service pointer and id are copied, so the fetch the cache may run later does not touch
    // this object, and a later threadId change does not alter the request.
    MailService *svc = _store->svc;
    const qint64 id = _threadId;
    QString message;
    bool expire = false;
    try {
        // The cache key is "thread|" followed by the id, for example "thread|42". The awaited pair
        // tells whether the answer came from the cache.
        auto request = _store->cached(QStringLiteral("thread|") + QString::number(id),
                                      [svc, id] { return svc->thread(id); });
        const auto [answer, fromCache] = co_await request;
        if (!self)
            co_return;
        // Only a fresh answer updates the store's counts.
        if (!fromCache)
            _store->takeCounts(answer);
        show(answer, fromCache);
        co_return;
    } catch (const ApiException &e) {
        message = e.message;
        // A 401 status waits for the session's expiry handling before the error is shown, and only
        // while the session still exists.
        expire = e.status == 401;
    } catch (const std::exception &) {
        // Any other exception gets the text from zolmarUnreachable().
        message = zolmarUnreachable();
    }
    if (expire && self && _session)
        co_await _session->expired();
    // The error is set only if the page survived both awaits.
    if (self)
        setError(message);
}

QCoro::Task<> ThreadScreenState::_act(QString action, bool close, std::optional<qint64> label, QString note)
{
    if (!_store)
        co_return;
    QPointer<ThreadScreenState> self(this);
    // Held by QPointer because the store may be destroyed while the request is in flight, so it is
    // re-checked after the await.
    QPointer<MailStore> store(_store);
    QString failure;
    try {
        // The label id is passed only for label and unlabel, and is nullopt for every other
        // action.
        auto request = store->svc->action(_threadId, action, label);
        const QJsonObject answer = co_await request;
        if (store) {
            store->takeCounts(answer);
            store->changed();
        }
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &) {
        failure = zolmarUnreachable();
    }
    if (!self)
        co_return;
    // On failure, the translated service message is shown and the page neither closes nor reloads.
    if (!failure.isEmpty()) {
        _notice(t(failure));
        co_return;
    }
    if (!note.isEmpty())
        _notice(t(note));
    // Closing pops the page. Otherwise the thread is reloaded so stars and labels reflect the
    // change.
    if (close)
        _close();
    else
        load();
}

QCoro::Task<> ThreadScreenState::_newLabel(QString name)
{
    if (!_store)
        co_return;
    QPointer<ThreadScreenState> self(this);
    QPointer<MailStore> store(_store);
    QString failure;
    try {
        auto request = store->svc->newLabel(name);
        const QJsonObject answer = co_await request;
        if (store)
            store->setLabels(answer);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &) {
        failure = zolmarUnreachable();
    }
    // Both are needed because the store's label list is read next.
    if (!self || !store)
        co_return;
    if (!failure.isEmpty()) {
        _notice(t(failure));
        co_return;
    }
    // The new label is found by exact name in the store's updated list and then applied to this
    // thread, with the first match winning. If no name matches, nothing further happens.
    for (const auto &label : store->labels()) {
        if (label.name == name) {
            _act(QStringLiteral("label"), false, label.id);
            co_return;
        }
    }
}

QCoro::Task<> ThreadScreenState::_block()
{
    // The same sender the menu shows in its "Block" entry.
    const QString address = _otherSender();
    if (address.isEmpty() || !_store)
        co_return;
    QPointer<ThreadScreenState> self(this);
    QPointer<MailStore> store(_store);
    try {
        auto request = store->svc->block(address);
        co_await request;
    } catch (const std::exception &) {
        // A failure is swallowed: no notice is shown and the page stays open.
        co_return;
    }
    // The store is told of the change even if the page is already gone.
    if (store)
        store->changed();
    if (!self)
        co_return;
    _notice(t(QStringLiteral("Blocked")) + QStringLiteral(": ") + address);
    _close();
}

QCoro::Task<> ThreadScreenState::_download(qint64 attachmentId, QString name)
{
    if (!_store)
        co_return;
    QPointer<ThreadScreenState> self(this);
    QByteArray bytes;
    bool failed = false;
    try {
        auto request = _store->svc->attachment(attachmentId);
        bytes = co_await request;
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed) {
        _notice(t(downloadFailed));
        co_return;
    }
    // Tickets count up from 1, and the bytes stay held in memory until the view answers for that
    // ticket.
    const int ticket = ++_lastTicket;
    _pendingSaves.insert(ticket, bytes);
    const QString suggested = safeFileName(name);
    // Suggests the cleaned name inside the download folder, or inside home when there is none. The
    // view asks where to save and answers with saveAnswered() or saveFailed().
    emit saveRequested(ticket, suggested, QUrl::fromLocalFile(QDir(saveFolder()).filePath(suggested)));
}

QCoro::Task<> ThreadScreenState::_reply(QJsonObject message, QString mode)
{
    QPointer<ThreadScreenState> self(this);
    ComposeArgs args;
    args.mode = mode;
    args.replyTo = message;
    // Waits until the compose page closes, then reloads so a sent reply or saved draft shows in
    // the thread.
    auto compose = openCompose(_navigator, args);
    co_await compose;
    if (self)
        load();
}

QCoro::Task<> ThreadScreenState::_editDraft()
{
    QPointer<ThreadScreenState> self(this);
    ComposeArgs args;
    // Only the draft's thread is set, and mode and replyTo keep their defaults.
    args.draftThread = _threadId;
    auto compose = openCompose(_navigator, args);
    co_await compose;
    if (self)
        load();
}

void ThreadScreenState::_notice(const QString &text)
{
    if (_navigator)
        _navigator->showNotice(text);
}

void ThreadScreenState::_close()
{
    // Pops only when the navigator holds a page.
    if (_navigator && _navigator->depth() > 0)
        _navigator->pop();
}

void ThreadScreenState::setError(const QString &value)
{
    // An equal value emits nothing, so clearing an empty error on every load stays silent.
    if (_error == value)
        return;
    _error = value;
    emit errorChanged();
}
