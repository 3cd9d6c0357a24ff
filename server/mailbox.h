// Mailboxes: threads, folders, delivery between the addresses of the mail domain, drafts,
// attachments and the poll. Every user has a copy of each message in their own mailbox; the copies of
// one sent mail share its `mid`, which is how replies find their thread in every mailbox.
#pragma once

#include "accounts.h"
#include "db.h"
#include "faults.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace zs {

struct Outgoing
{
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    QList<qint64> attachments;
    std::optional<qint64> inReplyTo; // a message of the sender's own mailbox
    std::optional<qint64> draftId;   // the draft this mail was saved as
    bool automatic = false;
    qint64 at = 0; // 0: now
};

struct Delivery
{
    qint64 messageId = 0;
    qint64 threadId = 0;
    QStringList outside; // addresses outside the mail domain, recorded as not delivered
};

class Mailbox
{
public:
    static constexpr int pageSize = 50;
    // How long an upload no draft or mail uses is kept: it may still be on its way into one.
    static constexpr qint64 fileGraceMs = 24LL * 3600 * 1000;
    static const QStringList views;

    Mailbox(Database &db, Accounts &accounts, Clock &clock, QString domain, QString attachmentDir);

    [[nodiscard]] const QString &domain() const { return _domain; }
    [[nodiscard]] QString address(const User &user) const;
    [[nodiscard]] bool isLocal(const QString &address) const;
    [[nodiscard]] static QString normalAddress(const QString &address);
    [[nodiscard]] static bool validAddress(const QString &address);

    Delivery send(const User &sender, const Outgoing &mail);
    // Mail that came in from outside the domain (used for demo data and the gateway's inbound side).
    qint64 receiveOutside(const User &recipient, const QString &fromName, const QString &fromAddress,
                          const QString &subject, const QString &body, qint64 at,
                          const QList<qint64> &attachments = {});
    QJsonObject saveDraft(const User &user, const Outgoing &mail, std::optional<qint64> id);
    void deleteDraft(const User &user, qint64 id);

    QJsonObject threadList(const User &user, const QString &view, qint64 labelId, const QString &query,
                           int page);
    QJsonObject thread(const User &user, qint64 threadId);
    void action(const User &user, qint64 threadId, const QString &action, std::optional<qint64> labelId);
    void emptyTrash(const User &user);
    QJsonObject poll(const User &user, qint64 since);
    QJsonObject counts(qint64 userId);
    void setStarred(qint64 threadId, bool starred);
    void addLabel(qint64 threadId, qint64 labelId);

    [[nodiscard]] bool ownsMessage(qint64 userId, qint64 messageId);
    [[nodiscard]] bool canRead(qint64 userId, qint64 attachmentId);
    QJsonObject storeAttachment(const User &user, const QString &name, const QByteArray &bytes);
    // The stored file's name and path, when the user may read it.
    std::optional<QPair<QString, QString>> attachmentFile(const User &user, qint64 attachmentId);
    // Removes the files nothing has used for the grace period; the number removed.
    int sweepFiles();

    static QString isoTime(qint64 ms);

private:
    qint64 newThread(qint64 ownerId, const QString &subject);
    qint64 insertMessage(qint64 ownerId, qint64 threadId, bool mine, const QString &fromName,
                         const QString &fromAddress, const QString &to, const QString &cc, const QString &bcc,
                         const QString &subject, const QString &body, qint64 at, bool read,
                         const QString &status, bool automatic, const QString &folder,
                         std::optional<qint64> inReplyTo);
    void deliverCopy(const User &sender, const User &recipient, qint64 mid, std::optional<qint64> parentMid,
                     qint64 senderThread, const Outgoing &mail, const QString &to, const QString &cc,
                     qint64 at);
    void autoReply(const User &recipient, const User &sender, qint64 copyId, const QString &subject,
                   qint64 at);
    void linkAttachments(qint64 messageId, const QList<qint64> &attachments);
    QList<qint64> filesOf(qint64 messageId);
    void releaseFiles(const QList<qint64> &attachments);
    void removeFile(qint64 attachmentId);
    [[nodiscard]] QString filePath(qint64 attachmentId) const;
    void discardDraft(qint64 id);
    void deleteMessages(const QString &where, const QVariantList &args);
    void refreshThread(qint64 threadId);
    QString people(const QStringList &addresses);
    QString displayName(const User &user) const;
    QJsonArray attachmentsOf(qint64 messageId);
    qint64 ownedThread(const User &user, qint64 threadId);

    Database &_db;
    Accounts &_accounts;
    Clock &_clock;
    QString _domain;
    QString _attachmentDir;
};

} // namespace zs
