/*
 * Turns the mail API's HTTP requests into calls on the database, account and mailbox services,
 * under the /api/v1/mail prefix. Each route is registered through add, which first resolves the
 * signed-in user and then calls the matching member handler. Handlers read and check their input
 * with the shared field helpers, call a refusal with a status when a check fails, and answer JSON,
 * usually with fresh counts or lists so the client can redraw. Writes that touch several tables
 * run inside a Database::Transaction, and gateway settings are stored as one JSON setting that
 * gatewaySettings fills out with defaults on every read.
 */
#include "mail_api.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

namespace zs {

namespace {

// Length of the sliding window that send uses to count a user's outbound mail: the last 24 hours
// up to now, not a calendar day.
constexpr qint64 dayMs = 24LL * 3600 * 1000;
// Caps each of to, cc and bcc when textList reads them, and also their combined size after
// duplicates are removed.
constexpr int maxRecipients = 100;
constexpr int maxBodyChars = 512 * 1024;
constexpr int maxLabels = 100;

// Used only when the database holds no terms_version setting.
const QString defaultTermsVersion = QStringLiteral("2026-01");
// newLabel picks the entry at the user's label count modulo the list size, so with these eight
// entries the ninth label (count 8) gets the first one again.
const QStringList labelColours{"#7C4DFF", "#00BFA5", "#FF6D00", "#2979FF",
                               "#F50057", "#64DD17", "#FFD600", "#00B8D4"};
// Local parts that saveMe refuses; the comparison runs after the chosen address has been
// lowercased.
const QStringList reservedLocals{"admin", "postmaster", "abuse", "hostmaster", "noreply", "no-reply", "root"};

// Takes the answer by value, so the caller's object is left as it was.
QJsonObject withCounts(QJsonObject answer, const QJsonObject &counts)
{
    answer.insert("counts", counts);
    return answer;
}

// Keeps the last path segment of a file name and drops control characters.
QString cleanFileName(QString name)
{
    // Cuts at both '/' and '\\', so "C:\\dir\\a.txt" and "../x/a.txt" become "a.txt" and "a.txt".
    name = name.section('/', -1).section('\\', -1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed().left(200);
    // An empty result and the names "." and ".." all become "file", so the stored name is never
    // blank and never names a directory.
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
               ? QStringLiteral("file")
               : name;
}

// Finds key=value among the ';'-separated parts of a header value and strips one pair of
// surrounding quotes. Because each part must start with key followed by '=', asking for "name"
// does not match "filename=...", and asking for "filename" does not match "filename*=...". For a
// missing key the result is empty.
QByteArray headerParameter(const QByteArray &header, const QByteArray &key)
{
    for (QByteArray part : header.split(';')) {
        part = part.trimmed();
        if (!part.startsWith(key + '='))
            continue;
        QByteArray value = part.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

// Finds the part of a multipart/form-data body whose Content-Disposition name equals field, and
// returns its file name and bytes. Example with boundary B: in "--B\r\nContent-Disposition:
// form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nhi\r\n--B--", at lands just after the first
// "--B", the part headers end at the blank line, the content runs up to "\r\n--B", and the result
// is {"a.txt", "hi"}. The result is empty when the type or boundary is wrong, when no part
// matches, or when the body is cut short.
std::optional<UploadedFile> multipartFile(const HttpRequest &request, const QByteArray &field)
{
    const QByteArray type = request.header("content-type");
    if (!type.toLower().startsWith("multipart/form-data"))
        return std::nullopt;
    const QByteArray boundary = headerParameter(type, "boundary");
    // A missing boundary, or one longer than 200 bytes, gives no file.
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray &body = request.body;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        // "--" straight after a delimiter marks the closing delimiter, so no parts follow.
        if (body.mid(at, 2) == "--")
            break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            break;
        // The CRLF before the next delimiter belongs to the delimiter and not to the content, so
        // it is left out of the file bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        QByteArray disposition;
        for (const QByteArray &line : body.mid(at, headEnd - at).split('\n'))
            if (line.trimmed().toLower().startsWith("content-disposition:"))
                disposition = line.trimmed().mid(20).trimmed();
        if (headerParameter(disposition, "name") == field) {
            QString name = QString::fromUtf8(headerParameter(disposition, "filename"));
            const QByteArray extended = headerParameter(disposition, "filename*");
            // An RFC 5987 filename* in UTF-8 replaces the plain filename. The 7 characters of
            // "utf-8''" are dropped before percent-decoding.
            if (extended.toLower().startsWith("utf-8''"))
                name = QUrl::fromPercentEncoding(extended.mid(7));
            return UploadedFile{cleanFileName(name), body.mid(headEnd + 4, next - headEnd - 4)};
        }
        // next + 2 points at the next delimiter itself, and the top of the loop then steps over
        // it.
        at = next + 2;
    }
    return std::nullopt;
}

MailApi::MailApi(Database &db, Accounts &accounts, Mailbox &mailbox, Clock &clock)
    : _db(db), _accounts(accounts), _mailbox(mailbox), _clock(clock)
{
}

// Prefixes the path, and wraps the member handler so that requireUser runs before it on every
// request. The handler therefore always gets a resolved user, and a request without one never
// reaches it.
void MailApi::add(Router &router, const QByteArray &method, const QString &path, Handler handler)
{
    router.add(method, "/api/v1/mail" + path,
               [this, handler](const HttpRequest &request, const RouteParams &params) {
                   const User user = _accounts.requireUser(request);
                   return (this->*handler)(request, user, params);
               });
}

void MailApi::addRoutes(Router &router)
{
    add(router, "GET", "/me", &MailApi::me);
    add(router, "POST", "/me", &MailApi::saveMe);
    add(router, "POST", "/me/accept-terms", &MailApi::acceptTerms);
    add(router, "GET", "/threads", &MailApi::threads);
    add(router, "GET", "/threads/{id}", &MailApi::thread);
    add(router, "POST", "/threads/{id}/action", &MailApi::action);
    add(router, "POST", "/trash/empty", &MailApi::emptyTrash);
    add(router, "POST", "/send", &MailApi::send);
    add(router, "POST", "/drafts", &MailApi::saveDraft);
    add(router, "POST", "/drafts/{id}/delete", &MailApi::deleteDraft);
    add(router, "GET", "/attachments/{id}", &MailApi::attachment);
    add(router, "POST", "/attachments", &MailApi::upload);
    add(router, "GET", "/directory", &MailApi::directory);
    add(router, "GET", "/blocks", &MailApi::blocks);
    add(router, "POST", "/blocks", &MailApi::block);
    add(router, "POST", "/labels", &MailApi::newLabel);
    add(router, "POST", "/labels/{id}/delete", &MailApi::deleteLabel);
    add(router, "GET", "/poll", &MailApi::poll);
    add(router, "GET", "/admin/gateway", &MailApi::gateway);
    add(router, "POST", "/admin/gateway", &MailApi::saveGateway);
    add(router, "POST", "/admin/gateway/test", &MailApi::testGateway);
}

QString MailApi::termsVersion()
{
    return _db.setting(QStringLiteral("terms_version"), defaultTermsVersion);
}

// Outside mail needs the gateway to be enabled. For customer accounts it also needs the separate
// customers switch.
bool MailApi::externalAllowed(const User &user)
{
    const QJsonObject gateway = gatewaySettings();
    return gateway.value("enabled").toBool() && (!user.isCustomer() || gateway.value("customers").toBool());
}

QJsonArray MailApi::labels(qint64 userId)
{
    QJsonArray list;
    for (const Row &l : _db.rows(
             QStringLiteral("SELECT id, name, color FROM labels WHERE owner_id=? ORDER BY id"), {userId}))
        list.append(
            QJsonObject{{"id", l[0].toLongLong()}, {"name", l[1].toString()}, {"color", l[2].toString()}});
    return list;
}

// Builds the answer shared by the profile routes. terms_accepted holds only when the user's stored
// version equals the current one, so changing the terms_version setting marks every user as not
// accepted.
QJsonObject MailApi::profile(const User &user)
{
    const QJsonObject me{{"username", user.username},
                         {"address", _mailbox.address(user)},
                         {"address_set", !user.local.isEmpty()},
                         {"local", user.local},
                         {"name", user.name},
                         {"signature", user.signature},
                         {"auto_reply_on", user.autoReplyOn},
                         {"auto_reply", user.autoReply},
                         {"is_admin", user.isAdmin},
                         {"terms_accepted", user.termsVersion == termsVersion()}};
    return {{"me", me},
            {"domain", _mailbox.domain()},
            {"terms_version", termsVersion()},
            {"external", externalAllowed(user)},
            {"counts", _mailbox.counts(user.id)},
            {"labels", labels(user.id)}};
}

HttpResponse MailApi::me(const HttpRequest &, const User &user, const RouteParams &)
{
    return HttpResponse::json(profile(user));
}

HttpResponse MailApi::saveMe(const HttpRequest &request, const User &user, const RouteParams &)
{
    const QJsonObject body = jsonBody(request);
    if (body.contains("address")) {
        // A first and a last character from [a-z0-9] plus 1 to 28 middle characters allows 3 to 30
        // characters in all, matching the refusal text.
        static const QRegularExpression shape(QStringLiteral("^[a-z0-9](?:[a-z0-9._-]{1,28})[a-z0-9]$"));
        const QString local = textField(body, "address", 64).trimmed().toLower().section('@', 0, 0);
        // The address can be chosen once. A user who already has a local part gets 409 even for a
        // valid new choice.
        if (!user.local.isEmpty())
            refuse(409, QStringLiteral("Your address is already chosen."));
        // The pattern allows dots in the middle, so runs such as "a..b" are refused here on their
        // own.
        if (!shape.match(local).hasMatch() || local.contains(QLatin1String("..")))
            refuse(400, QStringLiteral("Use 3 to 30 letters, digits, dots, dashes or underscores."));
        if (reservedLocals.contains(local) || _accounts.byLocal(local))
            refuse(409, QStringLiteral("This address is taken."));
        _db.exec(QStringLiteral("UPDATE users SET local=? WHERE id=?"), {local, user.id});
    } else {
        // Fields absent from the body keep the user's current values, so a client can send only
        // what changed. auto_reply_on falls back the same way through value_or.
        const QString name = textField(body, "name", 100);
        const QString signature = textField(body, "signature", 2000);
        const QString autoReply = textField(body, "auto_reply", 5000);
        const std::optional<bool> autoReplyOn = boolField(body, "auto_reply_on");
        _db.exec(
            QStringLiteral("UPDATE users SET name=?, signature=?, auto_reply=?, auto_reply_on=? WHERE id=?"),
            {body.contains("name") ? name.trimmed() : user.name,
             body.contains("signature") ? signature : user.signature,
             body.contains("auto_reply") ? autoReply : user.autoReply, autoReplyOn.value_or(user.autoReplyOn),
             user.id});
    }
    // user is the snapshot taken before this update, so the profile is rebuilt from a fresh lookup
    // to show the new values.
    return HttpResponse::json(profile(*_accounts.byId(user.id)));
}

HttpResponse MailApi::acceptTerms(const HttpRequest &request, const User &user, const RouteParams &)
{
    const QString version = textField(jsonBody(request), "version", 100);
    // The client must send back the exact version it showed. An older copy gets 409 instead of
    // being recorded as accepted.
    if (version != termsVersion())
        refuse(409, QStringLiteral("These terms have changed — please read the new version."));
    _db.exec(QStringLiteral("UPDATE users SET terms_version=? WHERE id=?"), {version, user.id});
    return HttpResponse::json(profile(*_accounts.byId(user.id)));
}

HttpResponse MailApi::threads(const HttpRequest &request, const User &user, const RouteParams &)
{
    // Without a view parameter the inbox is listed. label is read within 0 to 1e15 and page within
    // 0 to 100000.
    const QString view =
        request.query.hasQueryItem("view") ? queryText(request, "view", 40) : QStringLiteral("inbox");
    return HttpResponse::json(_mailbox.threadList(user, view, queryNumber(request, "label", 0, 1e15),
                                                  queryText(request, "q", 200),
                                                  int(queryNumber(request, "page", 0, 100000))));
}

HttpResponse MailApi::thread(const HttpRequest &, const User &user, const RouteParams &params)
{
    return HttpResponse::json(_mailbox.thread(user, params.ids[0]));
}

HttpResponse MailApi::action(const HttpRequest &request, const User &user, const RouteParams &params)
{
    const QJsonObject body = jsonBody(request);
    // The answer carries only the new counts, since an action can move threads between views.
    _mailbox.action(user, params.ids[0], textField(body, "action", 40), idField(body, "label_id"));
    return HttpResponse::json({{"counts", _mailbox.counts(user.id)}});
}

HttpResponse MailApi::emptyTrash(const HttpRequest &request, const User &user, const RouteParams &)
{
    // The parsed body is not used; the call only applies jsonBody's own handling of the request
    // body.
    jsonBody(request);
    Database::Transaction transaction(_db);
    _mailbox.emptyTrash(user);
    transaction.commit();
    return HttpResponse::json({{"counts", _mailbox.counts(user.id)}});
}

Outgoing MailApi::outgoing(const QJsonObject &body, const User &user)
{
    Outgoing mail;
    // Reads one recipient list. Each entry is normalised and must be a valid address, otherwise
    // the request gets 400 naming the first 100 characters of the raw entry. Repeats are dropped
    // inside one list only, so the same address in both to and cc stays in both.
    const auto addresses = [&](const char *key) {
        QStringList list;
        for (const QString &raw : textList(body, key, maxRecipients, 254)) {
            const QString address = Mailbox::normalAddress(raw);
            if (!Mailbox::validAddress(address))
                refuse(400, QStringLiteral("\"%1\" is not an e-mail address.").arg(raw.left(100)));
            if (!list.contains(address))
                list.append(address);
        }
        return list;
    };
    mail.to = addresses("to");
    mail.cc = addresses("cc");
    mail.bcc = addresses("bcc");
    // Example: 60 in to, 30 in cc and 20 in bcc each pass their own cap of 100, but the total of
    // 110 is refused.
    if (mail.to.size() + mail.cc.size() + mail.bcc.size() > maxRecipients)
        refuse(400, QStringLiteral("Too many recipients."));
    mail.subject = textField(body, "subject", 1000).trimmed();
    mail.body = textField(body, "body", maxBodyChars);
    // Up to 50 attachment ids. Each must be readable by the sender, so files that belong to
    // someone else, or that were deleted, cannot be attached by id.
    mail.attachments = idList(body, "attachments", 50);
    for (const qint64 id : std::as_const(mail.attachments))
        if (!_mailbox.canRead(user.id, id))
            refuse(404, QStringLiteral("An attached file no longer exists."));
    mail.inReplyTo = idField(body, "in_reply_to");
    if (mail.inReplyTo && !_mailbox.ownsMessage(user.id, *mail.inReplyTo))
        refuse(404, QStringLiteral("The message you are answering no longer exists."));
    return mail;
}

HttpResponse MailApi::send(const HttpRequest &request, const User &user, const RouteParams &)
{
    const QJsonObject body = jsonBody(request);
    // Recipients, attachments and the replied-to message are checked first, so a malformed message
    // gets 400 or 404 before the terms and address checks below.
    Outgoing mail = outgoing(body, user);
    mail.draftId = idField(body, "draft_id");
    if (user.termsVersion != termsVersion())
        refuse(403, QStringLiteral("Please accept the ZOLMAR Mail terms first."), QStringLiteral("terms"));
    if (user.local.isEmpty())
        refuse(400, QStringLiteral("Choose your mail address first."), QStringLiteral("address"));
    const QStringList all = mail.to + mail.cc + mail.bcc;
    if (all.isEmpty())
        refuse(400, QStringLiteral("Add at least one recipient."));
    // Counts recipients outside the local domain. Local recipients must belong to an existing
    // account, otherwise the whole send gets 400.
    qsizetype outside = 0;
    for (const QString &address : all) {
        if (!_mailbox.isLocal(address))
            ++outside;
        else if (!_accounts.byLocal(address.section('@', 0, 0)))
            refuse(400, QStringLiteral("There is no ZOLMAR address %1.").arg(address));
    }
    if (outside > 0) {
        if (!externalAllowed(user))
            refuse(403, QStringLiteral("Mail to addresses outside ZOLMAR is not available for this account."),
                   QStringLiteral("external"));
        // Counts outbound rows from the last 24 hours. Each outside recipient counts as one
        // against the daily limit.
        const qint64 today =
            _db.scalar(QStringLiteral("SELECT COUNT(*) FROM outbound WHERE sender_id=? AND at>?"),
                       {user.id, _clock.nowMs() - dayMs})
                .toLongLong();
        // Example: daily 50, 48 already sent and 3 outside recipients gives 51 > 50, so the whole
        // message gets 429 and nothing is sent.
        if (today + outside > gatewaySettings().value("daily").toInteger())
            refuse(429, QStringLiteral("You have reached today's limit for mail outside ZOLMAR."));
    }
    // The send and everything it writes commit together. The counts are read after the commit so
    // they include the new message.
    Database::Transaction transaction(_db);
    const Delivery delivery = _mailbox.send(user, mail);
    transaction.commit();
    QJsonObject answer{
        {"counts", _mailbox.counts(user.id)}, {"id", delivery.messageId}, {"thread_id", delivery.threadId}};
    // Outside recipients are reported as not sent.
    if (!delivery.outside.isEmpty())
        answer.insert("external", QJsonObject{{"sent", false}});
    return HttpResponse::json(answer);
}

HttpResponse MailApi::saveDraft(const HttpRequest &request, const User &user, const RouteParams &)
{
    const QJsonObject body = jsonBody(request);
    const Outgoing mail = outgoing(body, user);
    Database::Transaction transaction(_db);
    // The draft goes through the same checks as sending. A present id presumably updates that
    // draft; an absent one creates a new draft.
    const QJsonObject answer = _mailbox.saveDraft(user, mail, idField(body, "id"));
    transaction.commit();
    return HttpResponse::json(withCounts(answer, _mailbox.counts(user.id)));
}

HttpResponse MailApi::deleteDraft(const HttpRequest &request, const User &user, const RouteParams &params)
{
    jsonBody(request);
    _mailbox.deleteDraft(user, params.ids[0]);
    return HttpResponse::json({{"counts", _mailbox.counts(user.id)}});
}

HttpResponse MailApi::attachment(const HttpRequest &, const User &user, const RouteParams &params)
{
    // Looks up a pair of display name and stored path for an attachment the user may read. A
    // missing record and a file that cannot be opened both give the same 404.
    const auto file = _mailbox.attachmentFile(user, params.ids[0]);
    QFile stored(file ? file->second : QString());
    if (!file || !stored.open(QIODevice::ReadOnly))
        refuse(404, QStringLiteral("No such file."));
    HttpResponse response;
    response.contentType = "application/octet-stream";
    // The whole file is read into the body before the answer is sent.
    response.body = stored.readAll();
    response.headers.append(
        {"Content-Disposition", "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(file->first)});
    return response;
}

HttpResponse MailApi::upload(const HttpRequest &request, const User &user, const RouteParams &)
{
    const auto file = multipartFile(request, "file");
    if (!file)
        refuse(400, QStringLiteral("Send one file in a multipart form field named \"file\"."));
    // The whole request body is already in memory when this size check runs.
    if (file->bytes.size() > maxUploadBytes)
        refuse(413, QStringLiteral("Files can be at most 25 MB."));
    return HttpResponse::json({{"attachment", _mailbox.storeAttachment(user, file->name, file->bytes)}});
}

HttpResponse MailApi::directory(const HttpRequest &request, const User &, const RouteParams &)
{
    const QString query = queryText(request, "q", 100).trimmed();
    QJsonArray items;
    if (!query.isEmpty()) {
        QString pattern = query;
        // Backslash is doubled first so that the escapes added for '%' and '_' are not escaped
        // again. Example: "a_b" becomes "%a\\_b%", which matches a literal underscore only.
        pattern.replace('\\', QLatin1String("\\\\"))
            .replace('%', QLatin1String("\\%"))
            .replace('_', QLatin1String("\\_"));
        pattern = '%' + pattern + '%';
        // Only users who have chosen an address are listed, and at most ten, ordered by name and
        // then local part.
        for (const Row &u :
             _db.rows(QStringLiteral("SELECT name, local FROM users WHERE local IS NOT NULL AND "
                                     "(name LIKE ? ESCAPE '\\' OR local LIKE ? ESCAPE '\\') "
                                     "ORDER BY name, local LIMIT 10"),
                      {pattern, pattern}))
            items.append(QJsonObject{{"name", u[0].toString()},
                                     {"address", u[1].toString() + '@' + _mailbox.domain()}});
    }
    return HttpResponse::json({{"items", items}});
}

QJsonArray MailApi::blockList(qint64 userId)
{
    QJsonArray items;
    for (const Row &b :
         _db.rows(QStringLiteral("SELECT address FROM blocks WHERE owner_id=? ORDER BY address"), {userId}))
        items.append(b[0].toString());
    return items;
}

HttpResponse MailApi::blocks(const HttpRequest &, const User &user, const RouteParams &)
{
    return HttpResponse::json({{"items", blockList(user.id)}});
}

HttpResponse MailApi::block(const HttpRequest &request, const User &user, const RouteParams &)
{
    const QJsonObject body = jsonBody(request);
    const QString address = Mailbox::normalAddress(textField(body, "address", 254));
    if (!Mailbox::validAddress(address))
        refuse(400, QStringLiteral("This is not an e-mail address."));
    // Only unblock equal to 1 removes the block. A missing value, or any other number, adds it.
    if (idField(body, "unblock").value_or(0) == 1)
        _db.exec(QStringLiteral("DELETE FROM blocks WHERE owner_id=? AND address=?"), {user.id, address});
    else
        _db.exec(QStringLiteral("INSERT OR IGNORE INTO blocks(owner_id, address) VALUES(?,?)"),
                 {user.id, address});
    return HttpResponse::json({{"items", blockList(user.id)}});
}

HttpResponse MailApi::newLabel(const HttpRequest &request, const User &user, const RouteParams &)
{
    const QString name = textField(jsonBody(request), "name", 40).trimmed();
    if (name.isEmpty())
        refuse(400, QStringLiteral("Give the label a name."));
    // The count feeds both the limit and the colour choice, so labels get colours in the order
    // they were made, counting those that still exist.
    const qint64 count =
        _db.scalar(QStringLiteral("SELECT COUNT(*) FROM labels WHERE owner_id=?"), {user.id}).toLongLong();
    if (count >= maxLabels)
        refuse(400, QStringLiteral("You have too many labels."));
    // Names are compared exactly, so names that differ only in case can exist side by side.
    if (_db.scalar(QStringLiteral("SELECT 1 FROM labels WHERE owner_id=? AND name=?"), {user.id, name})
            .isValid())
        refuse(409, QStringLiteral("A label with this name exists."));
    _db.exec(QStringLiteral("INSERT INTO labels(owner_id, name, color) VALUES(?,?,?)"),
             {user.id, name, labelColours[count % labelColours.size()]});
    return HttpResponse::json({{"labels", labels(user.id)}});
}

HttpResponse MailApi::deleteLabel(const HttpRequest &request, const User &user, const RouteParams &params)
{
    jsonBody(request);
    // The owner filter makes another user's label id affect no rows, so it gets the same 404 as a
    // missing id.
    if (_db.exec(QStringLiteral("DELETE FROM labels WHERE id=? AND owner_id=?"), {params.ids[0], user.id}) ==
        0)
        refuse(404, QStringLiteral("No such label."));
    return HttpResponse::json({{"labels", labels(user.id)}});
}

HttpResponse MailApi::poll(const HttpRequest &request, const User &user, const RouteParams &)
{
    // since is read within 0 to 1e15 and passed to the mailbox, which decides what has changed.
    return HttpResponse::json(_mailbox.poll(user, queryNumber(request, "since", 0, 1e15)));
}

void MailApi::requireAdmin(const User &user)
{
    if (!user.isAdmin)
        refuse(403, QStringLiteral("Only the owner can manage outside mail."));
}

// Reads the stored gateway JSON and fills in defaults: port 465, a daily limit of 50, and false or
// empty for the rest. A missing or unparsable setting yields an empty object, so all defaults
// apply. The password is never returned; only whether a hash is stored.
QJsonObject MailApi::gatewaySettings()
{
    const QJsonObject stored =
        QJsonDocument::fromJson(_db.setting(QStringLiteral("gateway"), QStringLiteral("{}")).toUtf8())
            .object();
    return {{"enabled", stored.value("enabled").toBool()},
            {"customers", stored.value("customers").toBool()},
            {"smtp_host", stored.value("smtp_host").toString()},
            {"smtp_port", stored.value("smtp_port").toInt(465)},
            {"smtp_user", stored.value("smtp_user").toString()},
            {"daily", stored.value("daily").toInt(50)},
            {"smtp_password_set", !_db.setting(QStringLiteral("gateway_password_hash")).isEmpty()}};
}

// Builds the admin view: the settings, the inbound address (empty until a token exists) and
// suggested DNS records for the mail domain.
QJsonObject MailApi::gatewayAnswer(const HttpRequest &request)
{
    const QString token = _db.setting(QStringLiteral("inbound_token"));
    const QString domain = _mailbox.domain();
    const QString relay = gatewaySettings().value("smtp_host").toString();
    // What only the relay and the receiving service know stays in brackets for the owner to fill in.
    const QJsonArray dns{
        QJsonObject{{"type", "MX"}, {"name", domain}, {"value", "10 [mail server of the receiving service]"}},
        QJsonObject{{"type", "TXT"},
                    {"name", domain},
                    {"value", relay.isEmpty()
                                  ? QStringLiteral("v=spf1 include:[SPF domain of the relay] ~all")
                                  : "v=spf1 a:" + relay + " ~all"}},
        QJsonObject{{"type", "TXT"},
                    {"name", "[selector]._domainkey." + domain},
                    {"value", "[DKIM key from the relay]"}},
        QJsonObject{{"type", "TXT"},
                    {"name", "_dmarc." + domain},
                    {"value", "v=DMARC1; p=none; rua=mailto:postmaster@" + domain}},
    };
    return {
        {"gateway", gatewaySettings()},
        {"inbound_url", token.isEmpty() ? QString() : originOf(request) + "/api/v1/mail/inbound/" + token},
        {"dns", dns}};
}

HttpResponse MailApi::gateway(const HttpRequest &request, const User &user, const RouteParams &)
{
    requireAdmin(user);
    return HttpResponse::json(gatewayAnswer(request));
}

HttpResponse MailApi::saveGateway(const HttpRequest &request, const User &user, const RouteParams &)
{
    requireAdmin(user);
    const QJsonObject body = jsonBody(request);
    // idField reads the numbers here. Absent values fall back to the same defaults gatewaySettings
    // uses, and out-of-range values are refused before anything is written.
    const qint64 port = idField(body, "smtp_port").value_or(465);
    const qint64 daily = idField(body, "daily").value_or(50);
    if (port < 1 || port > 65535)
        refuse(400, QStringLiteral("The port must be from 1 to 65535."));
    if (daily < 0 || daily > 100000)
        refuse(400, QStringLiteral("The daily limit must be from 0 to 100000."));
    // Flags left out of the body are stored as false, so every save rewrites the whole gateway
    // setting instead of merging it.
    const QJsonObject settings{{"enabled", boolField(body, "enabled").value_or(false)},
                               {"customers", boolField(body, "customers").value_or(false)},
                               {"smtp_host", textField(body, "smtp_host", 253).trimmed()},
                               {"smtp_user", textField(body, "smtp_user", 254).trimmed()},
                               {"smtp_port", port},
                               {"daily", daily}};
    const QString password = textField(body, "smtp_password", 1024);
    _db.setSetting(QStringLiteral("gateway"),
                   QString::fromUtf8(QJsonDocument(settings).toJson(QJsonDocument::Compact)));
    // A new inbound token is made on request, or when none exists yet. Replacing it changes the
    // inbound URL, so the old URL no longer carries the current token.
    if (boolField(body, "new_token").value_or(false) ||
        _db.setting(QStringLiteral("inbound_token")).isEmpty()) {
        // 24 random bytes from the system generator become a 32-character base64url token, which
        // needs no padding.
        QByteArray secret(24, Qt::Uninitialized);
        for (char &byte : secret)
            byte = char(QRandomGenerator::system()->bounded(256));
        _db.setSetting(QStringLiteral("inbound_token"),
                       QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding)));
    }
    // An empty password leaves any stored hash as it was, so saving other settings does not clear
    // it.
    if (password.isEmpty())
        return HttpResponse::json(gatewayAnswer(request));
    // No relay is ever contacted from this machine, so only the fact that a password was given is kept.
    return _accounts.afterHashing(password, [this, request](const QString &hash) {
        _db.setSetting(QStringLiteral("gateway_password_hash"), hash);
        return HttpResponse::json(gatewayAnswer(request));
    });
}

// Sends a test to the given address. A local address gets a real internal message, provided the
// admin has an address and the target account exists. Outside addresses are only recorded, and
// then only when the gateway is enabled and has a relay host. Failures come back as 200 with ok
// false and a message, not as an error status.
HttpResponse MailApi::testGateway(const HttpRequest &request, const User &user, const RouteParams &)
{
    requireAdmin(user);
    const QString to = Mailbox::normalAddress(textField(jsonBody(request), "to", 254));
    if (!Mailbox::validAddress(to))
        refuse(400, QStringLiteral("This is not an e-mail address."));
    const QJsonObject gateway = gatewaySettings();
    if (_mailbox.isLocal(to)) {
        if (user.local.isEmpty() || !_accounts.byLocal(to.section('@', 0, 0)))
            return HttpResponse::json(
                {{"ok", false}, {"error", QStringLiteral("There is no such ZOLMAR address.")}});
        Outgoing mail;
        mail.to = {to};
        mail.subject = QStringLiteral("ZOLMAR Mail test");
        mail.body = QStringLiteral("This is a test message from the outside-mail settings.");
        // The test message commits as one unit, like a normal send. It is not checked against the
        // terms, the daily limit or the outside-mail rules.
        Database::Transaction transaction(_db);
        _mailbox.send(user, mail);
        transaction.commit();
        return HttpResponse::json({{"ok", true}});
    }
    if (!gateway.value("enabled").toBool())
        return HttpResponse::json(
            {{"ok", false}, {"error", QStringLiteral("Outside mail is switched off.")}});
    if (gateway.value("smtp_host").toString().isEmpty())
        return HttpResponse::json({{"ok", false}, {"error", QStringLiteral("Enter the relay host first.")}});
    // This stand-in never contacts a relay: the test is kept for inspection and reported as not sent.
    _db.exec(QStringLiteral("INSERT INTO gateway_tests(sender_id, address, at) VALUES(?,?,?)"),
             {user.id, to, _clock.nowMs()});
    return HttpResponse::json(
        {{"ok", false},
         {"error",
          QStringLiteral("The test was recorded, not sent: this service does not contact the relay.")}});
}

} // namespace zs
