/*
 * Turns each mail operation into one Api call on a fixed path under /api/v1/mail. Reads go through
 * get with query parameters, changes and deletions go through postJson with a small JSON body, and
 * an attachment goes through bytes. Ids are written as base-10 text into the path or the query.
 * Nothing here looks at the answer: its status, its decoding and any ApiException or
 * TransportError come from Api when the returned task is awaited.
 */
#include "api/mail_service.h"

// Each method hands back the Api's own task: no state of ours outlives the call.

namespace {

// Base-10 text of an id, with a minus sign for a negative value; 42 becomes "42".
QString decimal(qint64 value)
{
    return QString::number(value);
}

} // namespace

QCoro::Task<QJsonObject> MailService::me()
{
    return api->get(QStringLiteral("/api/v1/mail/me"));
}

QCoro::Task<QJsonObject> MailService::saveMe(QJsonObject body)
{
    return api->postJson(QStringLiteral("/api/v1/mail/me"), std::move(body));
}

QCoro::Task<QJsonObject> MailService::acceptTerms(QString version)
{
    return api->postJson(QStringLiteral("/api/v1/mail/me/accept-terms"),
                         {{QStringLiteral("version"), version}});
}

// Parameters go out in this order. Api::_uri drops any with an empty value, so an empty view or
// search text sends no view or q at all. page is always a number and is sent even when it is 0.
QCoro::Task<QJsonObject> MailService::threads(qint64 labelId, QString query, QString view, int page)
{
    Query params{{QStringLiteral("view"), view}};
    // Zero or a negative id means no label, and the label parameter is left out.
    if (labelId > 0)
        params.append({QStringLiteral("label"), decimal(labelId)});
    params.append({QStringLiteral("q"), query});
    params.append({QStringLiteral("page"), QString::number(page)});
    return api->get(QStringLiteral("/api/v1/mail/threads"), params);
}

QCoro::Task<QJsonObject> MailService::thread(qint64 id)
{
    return api->get(QStringLiteral("/api/v1/mail/threads/") + decimal(id));
}

// label_id is sent only when a label is given; otherwise the body carries the action alone.
QCoro::Task<QJsonObject> MailService::action(qint64 threadId, QString action, std::optional<qint64> labelId)
{
    QJsonObject body{{QStringLiteral("action"), action}};
    if (labelId)
        body.insert(QStringLiteral("label_id"), *labelId);
    return api->postJson(
        QStringLiteral("/api/v1/mail/threads/") + decimal(threadId) + QStringLiteral("/action"), body);
}

QCoro::Task<QJsonObject> MailService::emptyTrash()
{
    return api->postJson(QStringLiteral("/api/v1/mail/trash/empty"));
}

QCoro::Task<QJsonObject> MailService::send(QJsonObject body)
{
    return api->postJson(QStringLiteral("/api/v1/mail/send"), std::move(body));
}

QCoro::Task<QJsonObject> MailService::saveDraft(QJsonObject body)
{
    return api->postJson(QStringLiteral("/api/v1/mail/drafts"), std::move(body));
}

// Deletion is a POST to a .../delete path with an empty JSON object as its body.
QCoro::Task<QJsonObject> MailService::deleteDraft(qint64 id)
{
    return api->postJson(QStringLiteral("/api/v1/mail/drafts/") + decimal(id) + QStringLiteral("/delete"));
}

QCoro::Task<QByteArray> MailService::attachment(qint64 id)
{
    return api->bytes(QStringLiteral("/api/v1/mail/attachments/") + decimal(id));
}

QCoro::Task<QJsonObject> MailService::directory(QString query)
{
    return api->get(QStringLiteral("/api/v1/mail/directory"), {{QStringLiteral("q"), query}});
}

QCoro::Task<QJsonObject> MailService::blocks()
{
    return api->get(QStringLiteral("/api/v1/mail/blocks"));
}

QCoro::Task<QJsonObject> MailService::block(QString address, bool unblock)
{
    QJsonObject body{{QStringLiteral("address"), address}};
    // Unblocking adds unblock as the number 1; blocking sends the address alone.
    if (unblock)
        body.insert(QStringLiteral("unblock"), 1);
    return api->postJson(QStringLiteral("/api/v1/mail/blocks"), body);
}

QCoro::Task<QJsonObject> MailService::newLabel(QString name)
{
    return api->postJson(QStringLiteral("/api/v1/mail/labels"), {{QStringLiteral("name"), name}});
}

QCoro::Task<QJsonObject> MailService::deleteLabel(qint64 id)
{
    return api->postJson(QStringLiteral("/api/v1/mail/labels/") + decimal(id) + QStringLiteral("/delete"));
}

QCoro::Task<QJsonObject> MailService::poll(qint64 since)
{
    // since is always sent, 0 included, because its decimal text is never empty.
    return api->get(QStringLiteral("/api/v1/mail/poll"), {{QStringLiteral("since"), decimal(since)}});
}

QCoro::Task<QJsonObject> MailService::gateway()
{
    return api->get(QStringLiteral("/api/v1/mail/admin/gateway"));
}

QCoro::Task<QJsonObject> MailService::saveGateway(QJsonObject body)
{
    return api->postJson(QStringLiteral("/api/v1/mail/admin/gateway"), std::move(body));
}

QCoro::Task<QJsonObject> MailService::testGateway(QString to)
{
    return api->postJson(QStringLiteral("/api/v1/mail/admin/gateway/test"), {{QStringLiteral("to"), to}});
}
