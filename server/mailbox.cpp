/*
 * Keeps each user's mail as that user's own rows: a message sent to three local people becomes
 * four rows (the sender's and one per recipient), all sharing the sender row's id in mid. Messages
 * are grouped into per-owner threads. After each change to a thread's messages, refreshThread must
 * run, because the thread summary and the thread_folders rows that lists and counts read from are
 * never updated any other way. Uploads are files named by their attachment id; message_attachments
 * links them to messages, and a file with no link is stamped released_at so that sweepFiles
 * removes it after fileGraceMs. Sending walks send → deliverCopy for each local recipient →
 * autoReply → send again, with the automatic flag ending that chain after one answer.
 */
#include "mailbox.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace zs {

namespace {

// 24 × 3600 × 1000 = 86,400,000 ms, the window autoReply uses.
constexpr qint64 dayMs = 24LL * 3600 * 1000;
// Counted in characters after whitespace is collapsed.
constexpr int snippetLength = 140;

// QJsonDocument gives a null document for text that is not valid JSON, and its array() is then
// empty, so bad stored text shows as no people rather than an error.
QJsonArray jsonArray(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// Compact form is what the to_json, cc_json, bcc_json and people columns hold.
QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// simplified() trims the ends and turns every run of whitespace, newlines included, into one
// space: "Hi\n\n  there" becomes "Hi there" before the cut at 140.
QString snippetOf(const QString &body)
{
    return body.simplified().left(snippetLength);
}

// Backslashes are doubled first so the backslashes added for % and _ are not doubled again; the
// result matches the ESCAPE '\' clauses in threadList. For example, 50%_off becomes %50\%\_off%,
// which finds the literal text anywhere.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace('\\', QLatin1String("\\\\"))
        .replace('%', QLatin1String("\\%"))
        .replace('_', QLatin1String("\\_"));
    return '%' + escaped + '%';
}

// Gives one ? per bound value, for example 3 → "?,?,?". A count of 0 gives an empty string, which
// threadList avoids by calling this only when it has ids.
QString placeholders(qsizetype count)
{
    QStringList marks(count, QStringLiteral("?"));
    return marks.join(',');
}

} // namespace

// The names threadList accepts when no label is given. "starred" and "all" are never a message's
// folder: refreshThread derives them into thread_folders.
const QStringList Mailbox::views{"inbox", "starred", "sent", "drafts", "archive", "all", "spam", "trash"};

// mkpath also creates missing parent directories. The permissions leave the directory readable,
// writable and searchable by its owner only.
Mailbox::Mailbox(Database &db, Accounts &accounts, Clock &clock, QString domain, QString attachmentDir)
    : _db(db), _accounts(accounts), _clock(clock), _domain(std::move(domain)),
      _attachmentDir(std::move(attachmentDir))
{
    QDir().mkpath(_attachmentDir);
    QFile::setPermissions(_attachmentDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A user without a local part has no address, and the empty string is stored as the sender address
// of their mail.
QString Mailbox::address(const User &user) const
{
    return user.local.isEmpty() ? QString() : user.local + '@' + _domain;
}

QString Mailbox::normalAddress(const QString &address)
{
    return address.trimmed().toLower();
}

bool Mailbox::validAddress(const QString &address)
{
    static const QRegularExpression shape(QStringLiteral("^[^@\\s<>\",;]+@[^@\\s<>\",;]+\\.[^@\\s<>\",;]+$"));
    return address.size() <= 254 && shape.match(address).hasMatch();
}

bool Mailbox::isLocal(const QString &address) const
{
    return address.endsWith('@' + _domain, Qt::CaseInsensitive);
}

// Interprets ms as UTC since the epoch; 0 gives 1970-01-01T00:00:00Z.
QString Mailbox::isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Falls back to the local part, so a user with neither shows as an empty name.
QString Mailbox::displayName(const User &user) const
{
    return user.name.isEmpty() ? user.local : user.name;
}

// The address list of a message as stored and shown: each address with the name of its local owner.
QString Mailbox::people(const QStringList &addresses)
{
    QJsonArray list;
    for (const QString &address : addresses) {
        QString name;
        // Only a local address whose part before @ finds an account gets a name. Outside addresses
        // and unknown local ones keep an empty name, which refreshThread and poll then replace
        // with the address.
        if (isLocal(address)) {
            if (const auto user = _accounts.byLocal(address.section('@', 0, 0)))
                name = displayName(*user);
        }
        // Keeps the input order and any duplicates.
        list.append(QJsonObject{{"name", name}, {"address", address}});
    }
    return jsonText(list);
}

// The value exec returns for this insert is used by every caller as the new thread's id.
qint64 Mailbox::newThread(qint64 ownerId, const QString &subject)
{
    return _db.exec(QStringLiteral("INSERT INTO threads(owner_id, subject) VALUES(?,?)"), {ownerId, subject});
}

// Does not set mid. send, deliverCopy and receiveOutside each set it right after; drafts made by
// saveDraft are left without one. An absent inReplyTo is stored as NULL.
qint64 Mailbox::insertMessage(qint64 ownerId, qint64 threadId, bool mine, const QString &fromName,
                              const QString &fromAddress, const QString &to, const QString &cc,
                              const QString &bcc, const QString &subject, const QString &body, qint64 at,
                              bool read, const QString &status, bool automatic, const QString &folder,
                              std::optional<qint64> inReplyTo)
{
    return _db.exec(
        QStringLiteral("INSERT INTO messages(owner_id, thread_id, mine, from_name, from_addr, to_json, "
                       "cc_json, bcc_json, subject, body, at, read, status, auto, folder, in_reply_to) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {ownerId, threadId, mine, fromName, fromAddress, to, cc, bcc, subject, body, at, read, status,
         automatic, folder, inReplyTo ? QVariant(*inReplyTo) : QVariant()});
}

// INSERT OR IGNORE makes linking the same file to the same message twice harmless. Clearing
// released_at takes the file off the sweep's clock while a message uses it.
void Mailbox::linkAttachments(qint64 messageId, const QList<qint64> &attachments)
{
    for (const qint64 id : attachments) {
        _db.exec(QStringLiteral(
                     "INSERT OR IGNORE INTO message_attachments(message_id, attachment_id) VALUES(?,?)"),
                 {messageId, id});
        _db.exec(QStringLiteral("UPDATE attachments SET released_at=NULL WHERE id=?"), {id});
    }
}

QList<qint64> Mailbox::filesOf(qint64 messageId)
{
    QList<qint64> ids;
    for (const Row &link : _db.rows(
             QStringLiteral("SELECT attachment_id FROM message_attachments WHERE message_id=?"), {messageId}))
        ids.append(link[0].toLongLong());
    return ids;
}

// Files no message refers to any more wait out the grace period before they go (see sweepFiles).
void Mailbox::releaseFiles(const QList<qint64> &attachments)
{
    for (const qint64 id : attachments)
        _db.exec(
            QStringLiteral("UPDATE attachments SET released_at=? WHERE id=? AND NOT EXISTS(SELECT 1 FROM "
                           "message_attachments WHERE attachment_id=?)"),
            {_clock.nowMs(), id, id});
}

// The row goes inside whatever transaction is open. The path is captured now, while the id is
// known, for the removal after commit.
void Mailbox::removeFile(qint64 attachmentId)
{
    _db.exec(QStringLiteral("DELETE FROM attachments WHERE id=?"), {attachmentId});
    // The file goes only once no rolled-back transaction can bring its row back.
    _db.afterCommit([path = filePath(attachmentId)] { QFile::remove(path); });
}

// Attachment 42 is stored at <dir>/42.
QString Mailbox::filePath(qint64 attachmentId) const
{
    return _attachmentDir + '/' + QString::number(attachmentId);
}

Delivery Mailbox::send(const User &sender, const Outgoing &mail)
{
    // A positive mail.at is kept. autoReply passes the time of the message it answers, so the
    // answer is dated with it; anything else is stamped now.
    const qint64 at = mail.at > 0 ? mail.at : _clock.nowMs();
    QStringList all;
    for (const QStringList *list : {&mail.to, &mail.cc, &mail.bcc})
        for (const QString &address : *list)
            if (!all.contains(address))
                all.append(address);
    const QString to = people(mail.to);
    const QString cc = people(mail.cc);

    std::optional<qint64> parentMid;
    qint64 threadId = 0;
    // The parent is looked up only among the sender's own rows. Its mid is kept so that
    // deliverCopy can find each recipient's own copy of the same message.
    if (mail.inReplyTo) {
        const auto parent =
            _db.row(QStringLiteral("SELECT thread_id, mid FROM messages WHERE id=? AND owner_id=?"),
                    {*mail.inReplyTo, sender.id});
        if (parent) {
            threadId = (*parent)[0].toLongLong();
            parentMid = (*parent)[1].toLongLong();
        }
    }
    std::optional<qint64> draftThread;
    // Only a draft the sender owns counts. A reply's thread wins over the draft's thread; the
    // draft's thread is remembered so it can be refreshed if it ends up different.
    if (mail.draftId) {
        const QVariant found =
            _db.scalar(QStringLiteral("SELECT thread_id FROM messages WHERE id=? AND owner_id=? AND "
                                      "status='draft'"),
                       {*mail.draftId, sender.id});
        if (found.isValid()) {
            draftThread = found.toLongLong();
            threadId = threadId ? threadId : *draftThread;
        }
    }
    if (!threadId)
        threadId = newThread(sender.id, mail.subject);

    Delivery delivery;
    delivery.threadId = threadId;
    // The sender's copy is mine, already read, status and folder "sent", and it alone keeps the
    // Bcc list.
    delivery.messageId =
        insertMessage(sender.id, threadId, true, displayName(sender), address(sender), to, cc,
                      people(mail.bcc), mail.subject, mail.body, at, true, QStringLiteral("sent"),
                      mail.automatic, QStringLiteral("sent"), mail.inReplyTo);
    // The sender row's own id becomes the message identity that every recipient copy shares.
    _db.exec(QStringLiteral("UPDATE messages SET mid=id WHERE id=?"), {delivery.messageId});
    // The sent mail takes over the draft's files before the draft goes, so they never stop being used.
    linkAttachments(delivery.messageId, mail.attachments);
    // If the draft lived in another thread, that thread has lost a message, and refreshThread
    // deletes it when it is left empty.
    if (draftThread) {
        discardDraft(*mail.draftId);
        if (*draftThread != threadId)
            refreshThread(*draftThread);
    }
    refreshThread(threadId);

    // Each distinct recipient is handled once. A local address with no account gets no copy and no
    // record.
    for (const QString &recipient : all) {
        if (!isLocal(recipient)) {
            delivery.outside.append(recipient);
            // There is no network here: outside mail is recorded, never handed to a relay.
            _db.exec(QStringLiteral("INSERT INTO outbound(message_id, sender_id, address, delivered, at) "
                                    "VALUES(?,?,?,0,?)"),
                     {delivery.messageId, sender.id, recipient, at});
            continue;
        }
        if (const auto user = _accounts.byLocal(recipient.section('@', 0, 0)))
            deliverCopy(sender, *user, delivery.messageId, parentMid, threadId, mail, to, cc, at);
    }
    return delivery;
}

// A self-addressed copy reuses the sender's thread, so both rows sit in one conversation. For a
// reply, the recipient's earliest copy of the parent (by mid) gives both the thread and the
// in_reply_to id, so links point only at rows the recipient owns.
void Mailbox::deliverCopy(const User &sender, const User &recipient, qint64 mid,
                          std::optional<qint64> parentMid, qint64 senderThread, const Outgoing &mail,
                          const QString &to, const QString &cc, qint64 at)
{
    const QString from = address(sender);
    // The block test compares the sender's address exactly with what the recipient stored.
    const bool blocked = _db.scalar(QStringLiteral("SELECT 1 FROM blocks WHERE owner_id=? AND address=?"),
                                    {recipient.id, from})
                             .isValid();
    std::optional<qint64> parentCopy;
    qint64 threadId = 0;
    if (recipient.id == sender.id) {
        threadId = senderThread;
    } else if (parentMid) {
        const auto parent =
            _db.row(QStringLiteral("SELECT id, thread_id FROM messages WHERE mid=? AND owner_id=? "
                                   "ORDER BY id LIMIT 1"),
                    {*parentMid, recipient.id});
        if (parent) {
            parentCopy = (*parent)[0].toLongLong();
            threadId = (*parent)[1].toLongLong();
        }
    }
    // A recipient who never saw the parent gets a new thread.
    if (!threadId)
        threadId = newThread(recipient.id, mail.subject);
    // Bcc stays with the sender's copy: no recipient learns who else was sent a blind copy.
    const qint64 copy =
        insertMessage(recipient.id, threadId, false, displayName(sender), from, to, cc, QStringLiteral("[]"),
                      mail.subject, mail.body, at, false, QStringLiteral("received"), mail.automatic,
                      blocked ? QStringLiteral("spam") : QStringLiteral("inbox"), parentCopy);
    // Same mid as the sender's row, which is what a later reply's lookup by mid relies on.
    _db.exec(QStringLiteral("UPDATE messages SET mid=? WHERE id=?"), {mid, copy});
    linkAttachments(copy, mail.attachments);
    refreshThread(threadId);
    // Automatic mail never triggers an answer, which stops two auto-repliers from answering each
    // other; blocked senders, self-sent mail and blank auto-reply text get none either.
    if (!mail.automatic && !blocked && recipient.autoReplyOn && recipient.id != sender.id &&
        !recipient.autoReply.trimmed().isEmpty())
        autoReply(recipient, sender, copy, mail.subject, at);
}

// At most one automatic answer a day to each sender.
void Mailbox::autoReply(const User &recipient, const User &sender, qint64 copyId, const QString &subject,
                        qint64 at)
{
    const QString to = address(sender);
    const QVariant last = _db.scalar(
        QStringLiteral("SELECT at FROM auto_replies WHERE owner_id=? AND address=?"), {recipient.id, to});
    // The last answer was at 1,000 ms: a message at 86,400,999 is within the day and skipped, one
    // at 86,401,000 gets an answer. A message dated before the last answer is skipped too.
    if (last.isValid() && at - last.toLongLong() < dayMs)
        return;
    // The time is recorded before sending, one row per owner and address, and overwritten each
    // time.
    _db.exec(QStringLiteral("INSERT INTO auto_replies(owner_id, address, at) VALUES(?,?,?) "
                            "ON CONFLICT(owner_id, address) DO UPDATE SET at=excluded.at"),
             {recipient.id, to, at});
    Outgoing reply;
    reply.to = {to};
    // "Lunch" becomes "Re: Lunch"; "re: lunch" is kept as it is.
    reply.subject =
        subject.startsWith(QLatin1String("Re:"), Qt::CaseInsensitive) ? subject : "Re: " + subject;
    reply.body = recipient.autoReply;
    // copyId is the recipient's own row, so send's parent lookup, which is limited to the sender's
    // rows, finds it and the answer joins the recipient's thread.
    reply.inReplyTo = copyId;
    reply.automatic = true;
    reply.at = at;
    // The answer goes through the full send path with the recipient as sender; its automatic flag
    // makes deliverCopy stop there.
    send(recipient, reply);
}

// Outside mail always starts a new thread and is never joined to an earlier one. To shows only the
// recipient's address, with no Cc or Bcc, and mid is its own id. A blocked sender lands in spam.
qint64 Mailbox::receiveOutside(const User &recipient, const QString &fromName, const QString &fromAddress,
                               const QString &subject, const QString &body, qint64 at,
                               const QList<qint64> &attachments)
{
    const bool blocked = _db.scalar(QStringLiteral("SELECT 1 FROM blocks WHERE owner_id=? AND address=?"),
                                    {recipient.id, fromAddress})
                             .isValid();
    const qint64 threadId = newThread(recipient.id, subject);
    const qint64 id = insertMessage(recipient.id, threadId, false, fromName, fromAddress,
                                    people({address(recipient)}), QStringLiteral("[]"), QStringLiteral("[]"),
                                    subject, body, at, false, QStringLiteral("received"), false,
                                    blocked ? QStringLiteral("spam") : QStringLiteral("inbox"), std::nullopt);
    _db.exec(QStringLiteral("UPDATE messages SET mid=id WHERE id=?"), {id});
    linkAttachments(id, attachments);
    refreshThread(threadId);
    return id;
}

QJsonObject Mailbox::saveDraft(const User &user, const Outgoing &mail, std::optional<qint64> id)
{
    const qint64 at = _clock.nowMs();
    qint64 draftId = 0;
    qint64 threadId = 0;
    // Updating needs a draft the user owns; otherwise the answer is a 404.
    if (id) {
        const auto draft =
            _db.row(QStringLiteral("SELECT thread_id FROM messages WHERE id=? AND owner_id=? AND "
                                   "status='draft'"),
                    {*id, user.id});
        if (!draft)
            refuse(404, QStringLiteral("This draft no longer exists."));
        draftId = *id;
        threadId = (*draft)[0].toLongLong();
        _db.exec(
            QStringLiteral("UPDATE messages SET to_json=?, cc_json=?, bcc_json=?, subject=?, body=?, at=?, "
                           "in_reply_to=? WHERE id=?"),
            {people(mail.to), people(mail.cc), people(mail.bcc), mail.subject, mail.body, at,
             mail.inReplyTo ? QVariant(*mail.inReplyTo) : QVariant(), draftId});
        // Order matters: the old links are read, all links cleared, the new ones made, and only
        // then are the old ones released. With before {1,2} and new {2,3}, only 1 is stamped
        // released; 2 is relinked and stays unreleased.
        const QList<qint64> before = filesOf(draftId);
        _db.exec(QStringLiteral("DELETE FROM message_attachments WHERE message_id=?"), {draftId});
        linkAttachments(draftId, mail.attachments);
        releaseFiles(before);
    } else {
        // A missing or foreign parent gives an invalid scalar, whose toLongLong is 0, so the draft
        // gets a new thread.
        if (mail.inReplyTo)
            threadId = _db.scalar(QStringLiteral("SELECT thread_id FROM messages WHERE id=? AND owner_id=?"),
                                  {*mail.inReplyTo, user.id})
                           .toLongLong();
        if (!threadId)
            threadId = newThread(user.id, mail.subject);
        // A new draft is mine, read, status "draft" in folder "drafts", with no mid until it is
        // sent.
        draftId = insertMessage(user.id, threadId, true, displayName(user), address(user), people(mail.to),
                                people(mail.cc), people(mail.bcc), mail.subject, mail.body, at, true,
                                QStringLiteral("draft"), false, QStringLiteral("drafts"), mail.inReplyTo);
        linkAttachments(draftId, mail.attachments);
    }
    // A thread that holds nothing but this draft takes the draft's subject.
    _db.exec(QStringLiteral("UPDATE threads SET subject=? WHERE id=? AND NOT EXISTS(SELECT 1 FROM messages "
                            "WHERE thread_id=? AND status!='draft')"),
             {mail.subject, threadId, threadId});
    refreshThread(threadId);
    // Answers with the files as now linked, so the client sees what the draft holds after the
    // save.
    return {{"draft", QJsonObject{{"id", draftId}, {"attachments", attachmentsOf(draftId)}}}};
}

void Mailbox::deleteDraft(const User &user, qint64 id)
{
    // Only the user's own draft; anything else, sent mail included, gets a 404.
    const QVariant threadId = _db.scalar(
        QStringLiteral("SELECT thread_id FROM messages WHERE id=? AND owner_id=? AND status='draft'"),
        {id, user.id});
    if (!threadId.isValid())
        refuse(404, QStringLiteral("This draft no longer exists."));
    discardDraft(id);
    refreshThread(threadId.toLongLong());
}

// A discarded draft's files may still be on their way into another draft or mail (compose uploads
// before it saves), so they are released rather than removed.
void Mailbox::discardDraft(qint64 id)
{
    // The file ids are read before the row goes, while they can still be found through it.
    const QList<qint64> files = filesOf(id);
    _db.exec(QStringLiteral("DELETE FROM messages WHERE id=?"), {id});
    releaseFiles(files);
}

// Deletes messages for good, and the stored files that no message refers to any more.
void Mailbox::deleteMessages(const QString &where, const QVariantList &args)
{
    const QList<Row> files =
        _db.rows(QStringLiteral("SELECT DISTINCT attachment_id FROM message_attachments WHERE message_id IN "
                                "(SELECT id FROM messages WHERE %1)")
                     .arg(where),
                 args);
    _db.exec(QStringLiteral("DELETE FROM messages WHERE %1").arg(where), args);
    for (const Row &file : files) {
        const qint64 id = file[0].toLongLong();
        if (!_db.scalar(QStringLiteral("SELECT 1 FROM message_attachments WHERE attachment_id=? LIMIT 1"),
                        {id})
                 .isValid())
            removeFile(id);
    }
}

int Mailbox::sweepFiles()
{
    // Files unlinked and released, or created and never linked, at least fileGraceMs ago are
    // removed. A file released at time T goes in the first sweep at or after T + fileGraceMs.
    const qint64 cutoff = _clock.nowMs() - fileGraceMs;
    const QList<Row> unused = _db.rows(
        QStringLiteral("SELECT id FROM attachments a WHERE COALESCE(released_at, created_at)<=? AND NOT "
                       "EXISTS(SELECT 1 FROM message_attachments WHERE attachment_id=a.id)"),
        {cutoff});
    // One transaction for all the row deletions, so removeFile's disk removals all wait for this
    // commit.
    Database::Transaction transaction(_db);
    for (const Row &file : unused)
        removeFile(file[0].toLongLong());
    transaction.commit();
    // A file whose row is gone (the service stopped between the two) is removed now.
    QSet<QString> known;
    // The ids in known are compared with directory entry names, so any file there whose name is
    // not a current attachment id is removed, whatever it is.
    for (const Row &file : _db.rows(QStringLiteral("SELECT id FROM attachments")))
        known.insert(file[0].toString());
    for (const QString &name : QDir(_attachmentDir).entryList(QDir::Files))
        if (!known.contains(name))
            QFile::remove(_attachmentDir + '/' + name);
    // Counts only the rows swept, not the stray files removed.
    return int(unused.size());
}

// Recomputes what the thread list shows for a thread, and the folders it shows in.
void Mailbox::refreshThread(qint64 threadId)
{
    // Ordered by time and then id, so the last row is the newest message; the snippet and owner
    // are taken from it.
    const QList<Row> messages = _db.rows(
        QStringLiteral(
            "SELECT m.id, m.mine, m.from_name, m.from_addr, m.body, m.at, m.read, m.status, m.folder, "
            "EXISTS(SELECT 1 FROM message_attachments a WHERE a.message_id=m.id), m.owner_id "
            "FROM messages m WHERE m.thread_id=? ORDER BY m.at, m.id"),
        {threadId});
    // Folder rows are rebuilt from nothing. A thread left with no messages is deleted, so callers
    // can refresh a thread they have just emptied.
    _db.exec(QStringLiteral("DELETE FROM thread_folders WHERE thread_id=?"), {threadId});
    if (messages.isEmpty()) {
        _db.exec(QStringLiteral("DELETE FROM threads WHERE id=?"), {threadId});
        return;
    }
    QSet<QString> folders;
    QStringList senders;
    bool unread = false;
    bool files = false;
    bool kept = false; // some message is outside Spam and Trash
    QVariant draftId;
    qint64 lastAt = 0;
    // Drafts count toward folders, unread, files and time, but not toward senders. When a thread
    // holds several drafts, the last in order becomes draft_id.
    for (const Row &m : messages) {
        const QString folder = m[8].toString();
        folders.insert(folder);
        kept = kept || (folder != QLatin1String("spam") && folder != QLatin1String("trash"));
        unread = unread || !m[6].toBool();
        files = files || m[9].toBool();
        lastAt = std::max(lastAt, m[5].toLongLong());
        if (m[7].toString() == QLatin1String("draft")) {
            draftId = m[0];
            continue;
        }
        // Own messages show as "me"; others show their sender name, or the address when the name
        // is empty.
        const QString name = m[1].toBool() ? QStringLiteral("me")
                                           : (m[2].toString().isEmpty() ? m[3].toString() : m[2].toString());
        // Moving a repeated sender to the end orders the list by each person's latest message: A,
        // B, A gives [B, A].
        senders.removeAll(name);
        senders.append(name);
    }
    // A thread holding only drafts shows "me".
    if (senders.isEmpty())
        senders.append(QStringLiteral("me"));
    const Row &last = messages.last();
    const qint64 ownerId = last[10].toLongLong();
    _db.exec(QStringLiteral(
                 "UPDATE threads SET snippet=?, people=?, count=?, unread=?, attachments=?, draft_id=?, "
                 "last_at=? WHERE id=?"),
             {snippetOf(last[4].toString()), jsonText(QJsonArray::fromStringList(senders)), messages.size(),
              unread, files, draftId, lastAt, threadId});
    const bool starred =
        _db.scalar(QStringLiteral("SELECT starred FROM threads WHERE id=?"), {threadId}).toBool();
    // A thread whose every message is in spam or trash gets neither "all" nor "starred": such a
    // thread lists only as {trash}, even if starred.
    if (kept)
        folders.insert(QStringLiteral("all"));
    if (kept && starred)
        folders.insert(QStringLiteral("starred"));
    // Each folder row copies owner, time and unread, so lists can sort and counts can filter
    // without reading threads.
    for (const QString &folder : std::as_const(folders))
        _db.exec(QStringLiteral("INSERT INTO thread_folders(thread_id, folder, owner_id, last_at, unread) "
                                "VALUES(?,?,?,?,?)"),
                 {threadId, folder, ownerId, lastAt, unread});
}

// Inbox and spam count threads with anything unread; drafts counts every thread holding a draft.
// All three count threads, not messages.
QJsonObject Mailbox::counts(qint64 userId)
{
    const auto count = [&](const char *folder, bool unreadOnly) {
        return _db
            .scalar(unreadOnly
                        ? QStringLiteral("SELECT COUNT(*) FROM thread_folders WHERE owner_id=? AND folder=? "
                                         "AND unread=1")
                        : QStringLiteral("SELECT COUNT(*) FROM thread_folders WHERE owner_id=? AND folder=?"),
                    {userId, QString::fromLatin1(folder)})
            .toLongLong();
    };
    return {
        {"inbox", count("inbox", true)}, {"drafts", count("drafts", false)}, {"spam", count("spam", true)}};
}

QJsonObject Mailbox::threadList(const User &user, const QString &view, qint64 labelId, const QString &query,
                                int page)
{
    QString from;
    QVariantList args;
    // The label must be the user's, or the answer is a 404. Joining on folder 'all' leaves out
    // labelled threads that sit wholly in spam or trash.
    if (labelId > 0) {
        if (!_db.scalar(QStringLiteral("SELECT 1 FROM labels WHERE id=? AND owner_id=?"), {labelId, user.id})
                 .isValid())
            refuse(404, QStringLiteral("No such label."));
        from = QStringLiteral(
            "thread_labels l JOIN thread_folders f ON f.thread_id=l.thread_id AND f.folder='all' "
            "JOIN threads t ON t.id=f.thread_id WHERE l.label_id=?");
        args = {labelId};
    } else {
        // An unknown view is echoed back cut to 40 characters.
        if (!views.contains(view))
            refuse(400, QStringLiteral("Unknown view \"%1\".").arg(view.left(40)));
        from = QStringLiteral(
            "thread_folders f JOIN threads t ON t.id=f.thread_id WHERE f.owner_id=? AND f.folder=?");
        args = {user.id, view};
    }
    // Matches the trimmed text in any of the user's messages in the thread: subject, body, sender
    // name, sender address or To list.
    if (!query.trimmed().isEmpty()) {
        from += QStringLiteral(" AND f.thread_id IN (SELECT thread_id FROM messages WHERE owner_id=? AND "
                               "(subject LIKE ? ESCAPE '\\' OR body LIKE ? ESCAPE '\\' OR from_name LIKE ? "
                               "ESCAPE '\\' OR from_addr LIKE ? ESCAPE '\\' OR to_json LIKE ? ESCAPE '\\'))");
        const QString pattern = likePattern(query.trimmed());
        args << user.id << pattern << pattern << pattern << pattern << pattern;
    }
    // page counts from 0 and skips page × pageSize rows; one row more than a page is fetched only
    // to learn whether another page exists.
    args << pageSize + 1 << qint64(page) * pageSize;
    const QList<Row> rows =
        _db.rows(QStringLiteral("SELECT t.id, t.subject, t.snippet, t.people, t.count, t.unread, "
                                "t.starred, t.attachments, t.draft_id, t.last_at FROM %1 "
                                "ORDER BY f.last_at DESC, f.thread_id DESC LIMIT ? OFFSET ?")
                     .arg(from),
                 args);
    const qsizetype shown = std::min<qsizetype>(rows.size(), pageSize);
    QHash<qint64, QJsonArray> labels;
    // Labels for every shown thread come from one query; placeholders yields exactly one ? per id.
    if (shown > 0) {
        QVariantList ids;
        for (qsizetype i = 0; i < shown; ++i)
            ids.append(rows[i][0]);
        for (const Row &link : _db.rows(QStringLiteral("SELECT thread_id, label_id FROM thread_labels WHERE "
                                                       "thread_id IN (%1) ORDER BY label_id")
                                            .arg(placeholders(ids.size())),
                                        ids))
            labels[link[0].toLongLong()].append(link[1].toLongLong());
    }
    QJsonArray items;
    for (qsizetype i = 0; i < shown; ++i) {
        const Row &t = rows[i];
        // A thread with no labels gets an empty array from value(); draft is true whenever
        // draft_id is set.
        QJsonObject item{{"thread_id", t[0].toLongLong()},  {"subject", t[1].toString()},
                         {"snippet", t[2].toString()},      {"people", jsonArray(t[3].toString())},
                         {"count", t[4].toLongLong()},      {"unread", t[5].toBool()},
                         {"starred", t[6].toBool()},        {"attachments", t[7].toBool()},
                         {"draft", !t[8].isNull()},         {"labels", labels.value(t[0].toLongLong())},
                         {"at", isoTime(t[9].toLongLong())}};
        if (!t[8].isNull())
            item.insert("draft_id", t[8].toLongLong());
        items.append(item);
    }
    // more is true only when the extra row came back.
    return {{"items", items}, {"more", rows.size() > pageSize}, {"counts", counts(user.id)}};
}

// A thread that is missing or belongs to someone else gives the same 404.
qint64 Mailbox::ownedThread(const User &user, qint64 threadId)
{
    if (!_db.scalar(QStringLiteral("SELECT 1 FROM threads WHERE id=? AND owner_id=?"), {threadId, user.id})
             .isValid())
        refuse(404, QStringLiteral("No such conversation."));
    return threadId;
}

QJsonArray Mailbox::attachmentsOf(qint64 messageId)
{
    QJsonArray list;
    for (const Row &a :
         _db.rows(QStringLiteral("SELECT a.id, a.name, a.size FROM message_attachments ma JOIN "
                                 "attachments a ON a.id=ma.attachment_id WHERE ma.message_id=? "
                                 "ORDER BY a.id"),
                  {messageId}))
        list.append(
            QJsonObject{{"id", a[0].toLongLong()}, {"name", a[1].toString()}, {"size", a[2].toLongLong()}});
    return list;
}

// A thread that is missing or someone else's is a 404. Marking read comes before reading, and
// refreshThread runs only when the update reports changed rows, so the counts returned already
// reflect the read.
QJsonObject Mailbox::thread(const User &user, qint64 threadId)
{
    ownedThread(user, threadId);
    // Fetching a conversation is what reads it: the client has no separate call for that.
    if (_db.exec(QStringLiteral("UPDATE messages SET read=1 WHERE thread_id=? AND read=0"), {threadId}) > 0)
        refreshThread(threadId);
    // Labels and starred belong to the thread, so every message in the answer carries the same
    // values.
    const auto head = _db.row(QStringLiteral("SELECT subject, starred FROM threads WHERE id=?"), {threadId});
    QJsonArray labels;
    for (const Row &l :
         _db.rows(QStringLiteral("SELECT label_id FROM thread_labels WHERE thread_id=? ORDER BY "
                                 "label_id"),
                  {threadId}))
        labels.append(l[0].toLongLong());
    QJsonArray messages;
    for (const Row &m :
         _db.rows(QStringLiteral("SELECT id, mine, from_name, from_addr, to_json, cc_json, bcc_json, "
                                 "subject, body, at, read, status, auto, folder, in_reply_to "
                                 "FROM messages WHERE thread_id=? ORDER BY at, id"),
                  {threadId})) {
        messages.append(QJsonObject{
            {"id", m[0].toLongLong()},
            {"from", QJsonObject{{"name", m[2].toString()}, {"address", m[3].toString()}}},
            {"mine", m[1].toBool()},
            {"to", jsonArray(m[4].toString())},
            {"cc", jsonArray(m[5].toString())},
            {"bcc", jsonArray(m[6].toString())},
            {"subject", m[7].toString()},
            {"body", m[8].toString()},
            {"at", isoTime(m[9].toLongLong())},
            {"read", m[10].toBool()},
            {"status", m[11].toString()},
            {"auto", m[12].toBool()},
            {"folder", m[13].toString()},
            {"labels", labels},
            {"starred", (*head)[1].toBool()},
            {"attachments", attachmentsOf(m[0].toLongLong())},
            {"in_reply_to", m[14].isNull() ? QJsonValue() : QJsonValue(m[14].toLongLong())},
        });
    }
    return {{"subject", (*head)[0].toString()}, {"messages", messages}, {"counts", counts(user.id)}};
}

// Refreshing adds or removes the derived "starred" folder.
void Mailbox::setStarred(qint64 threadId, bool starred)
{
    _db.exec(QStringLiteral("UPDATE threads SET starred=? WHERE id=?"), {starred, threadId});
    refreshThread(threadId);
}

// A duplicate label is ignored; action refreshes the thread afterwards.
void Mailbox::addLabel(qint64 threadId, qint64 labelId)
{
    _db.exec(QStringLiteral("INSERT OR IGNORE INTO thread_labels(thread_id, label_id) VALUES(?,?)"),
             {threadId, labelId});
}

// Each action moves only part of the thread: archive moves only inbox messages; trash and inbox
// leave drafts alone; inbox sends own messages back to sent and received ones to inbox, from any
// folder; spam moves only received messages.
void Mailbox::action(const User &user, qint64 threadId, const QString &action, std::optional<qint64> labelId)
{
    ownedThread(user, threadId);
    if (action == QLatin1String("archive")) {
        _db.exec(QStringLiteral("UPDATE messages SET folder='archive' WHERE thread_id=? AND folder='inbox'"),
                 {threadId});
    } else if (action == QLatin1String("trash")) {
        _db.exec(QStringLiteral("UPDATE messages SET folder='trash' WHERE thread_id=? AND status!='draft'"),
                 {threadId});
    } else if (action == QLatin1String("inbox")) {
        _db.exec(QStringLiteral("UPDATE messages SET folder=CASE WHEN mine=1 THEN 'sent' ELSE 'inbox' END "
                                "WHERE thread_id=? AND status!='draft'"),
                 {threadId});
    } else if (action == QLatin1String("spam")) {
        _db.exec(QStringLiteral("UPDATE messages SET folder='spam' WHERE thread_id=? AND mine=0"),
                 {threadId});
    } else if (action == QLatin1String("star") || action == QLatin1String("unstar")) {
        // Returns early because setStarred already refreshes.
        setStarred(threadId, action == QLatin1String("star"));
        return;
    } else if (action == QLatin1String("unread")) {
        // Sorting by mine puts received messages first, so the newest received one is marked
        // unread; in a thread of only own messages, the newest own one is.
        _db.exec(QStringLiteral(
                     "UPDATE messages SET read=0 WHERE id=(SELECT id FROM messages WHERE thread_id=? AND "
                     "status!='draft' ORDER BY mine, at DESC, id DESC LIMIT 1)"),
                 {threadId});
    } else if (action == QLatin1String("delete")) {
        // Only the thread's trash messages are deleted, and any others in the thread remain.
        if (!_db.scalar(QStringLiteral("SELECT 1 FROM messages WHERE thread_id=? AND folder='trash' LIMIT 1"),
                        {threadId})
                 .isValid())
            refuse(400, QStringLiteral("Only conversations in Trash can be deleted for ever."));
        deleteMessages(QStringLiteral("thread_id=? AND folder='trash'"), {threadId});
    } else if (action == QLatin1String("label") || action == QLatin1String("unlabel")) {
        // A missing label id and another user's label both give the same 404.
        if (!labelId ||
            !_db.scalar(QStringLiteral("SELECT 1 FROM labels WHERE id=? AND owner_id=?"), {*labelId, user.id})
                 .isValid())
            refuse(404, QStringLiteral("No such label."));
        if (action == QLatin1String("label"))
            addLabel(threadId, *labelId);
        else
            _db.exec(QStringLiteral("DELETE FROM thread_labels WHERE thread_id=? AND label_id=?"),
                     {threadId, *labelId});
    } else {
        refuse(400, QStringLiteral("Unknown action \"%1\".").arg(action.left(40)));
    }
    refreshThread(threadId);
}

void Mailbox::emptyTrash(const User &user)
{
    // The threads are listed before the delete, since afterwards nothing links them to trash; each
    // is then refreshed, and deleted if it is now empty.
    const QList<Row> threads = _db.rows(
        QStringLiteral("SELECT DISTINCT thread_id FROM messages WHERE owner_id=? AND folder='trash'"),
        {user.id});
    deleteMessages(QStringLiteral("owner_id=? AND folder='trash'"), {user.id});
    for (const Row &t : threads)
        refreshThread(t[0].toLongLong());
}

// since is the cursor from the previous call. With since 0, up to the 20 newest received inbox
// messages come back; a user with no mail gets cursor 0.
QJsonObject Mailbox::poll(const User &user, qint64 since)
{
    // The user's own newest message: a cursor over all mailboxes would tell when others get mail.
    const qint64 cursor =
        _db.scalar(QStringLiteral("SELECT COALESCE(MAX(id),0) FROM messages WHERE owner_id=?"), {user.id})
            .toLongLong();
    QJsonArray arrivals;
    for (const Row &m :
         _db.rows(QStringLiteral("SELECT thread_id, from_name, from_addr, subject FROM messages "
                                 "WHERE owner_id=? AND id>? AND mine=0 AND folder='inbox' "
                                 "ORDER BY id DESC LIMIT 20"),
                  {user.id, since}))
        arrivals.append(QJsonObject{{"thread_id", m[0].toLongLong()},
                                    {"from", m[1].toString().isEmpty() ? m[2].toString() : m[1].toString()},
                                    {"subject", m[3].toString()}});
    return {{"cursor", cursor}, {"new", arrivals}, {"counts", counts(user.id)}};
}

bool Mailbox::ownsMessage(qint64 userId, qint64 messageId)
{
    return _db.scalar(QStringLiteral("SELECT 1 FROM messages WHERE id=? AND owner_id=?"), {messageId, userId})
        .isValid();
}

// The uploader may read a file, and so may anyone owning a message that links it, so each
// recipient reads through their own copy.
bool Mailbox::canRead(qint64 userId, qint64 attachmentId)
{
    return _db
        .scalar(QStringLiteral(
                    "SELECT 1 FROM attachments a WHERE a.id=? AND (a.owner_id=? OR EXISTS(SELECT 1 FROM "
                    "message_attachments ma JOIN messages m ON m.id=ma.message_id WHERE "
                    "ma.attachment_id=? AND m.owner_id=?))"),
                {attachmentId, userId, attachmentId, userId})
        .isValid();
}

QJsonObject Mailbox::storeAttachment(const User &user, const QString &name, const QByteArray &bytes)
{
    // The SHA-256 is stored as hex alongside the size.
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // Released from the start: an upload no draft or mail takes up goes after the grace period.
    const qint64 now = _clock.nowMs();
    // The row comes first so its id can name the file.
    const qint64 id = _db.exec(QStringLiteral("INSERT INTO attachments(owner_id, name, size, sha256, "
                                              "created_at, released_at) VALUES(?,?,?,?,?,?)"),
                               {user.id, name, bytes.size(), sha, now, now});
    // Stored under its number, never under the name it was sent with.
    QFile file(filePath(id));
    // The file is created readable and writable by its owner only. A failed open, a short write or
    // a failed flush removes both the file and its row before the 500.
    if (!file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        file.remove();
        _db.exec(QStringLiteral("DELETE FROM attachments WHERE id=?"), {id});
        refuse(500, QStringLiteral("The file could not be stored."));
    }
    return {{"id", id}, {"name", name}, {"size", bytes.size()}};
}

std::optional<QPair<QString, QString>> Mailbox::attachmentFile(const User &user, qint64 attachmentId)
{
    // Gives nothing both for a file that does not exist and for one the user may not read.
    if (!canRead(user.id, attachmentId))
        return std::nullopt;
    const QString name =
        _db.scalar(QStringLiteral("SELECT name FROM attachments WHERE id=?"), {attachmentId}).toString();
    // The name as uploaded, for the download, with the numbered path the bytes are read from.
    return QPair{name, filePath(attachmentId)};
}

} // namespace zs
