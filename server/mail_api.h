// The mail endpoints under "/api/v1/mail/": input checks and answers; the mailbox does the work.
#pragma once

#include "accounts.h"
#include "mailbox.h"
#include "router.h"

namespace zs {

class MailApi
{
public:
    static constexpr qint64 maxUploadBytes = 25LL * 1024 * 1024;

    MailApi(Database &db, Accounts &accounts, Mailbox &mailbox, Clock &clock);
    void addRoutes(Router &router);

    [[nodiscard]] QString termsVersion();
    [[nodiscard]] bool externalAllowed(const User &user);

private:
    using Handler = HttpResponse (MailApi::*)(const HttpRequest &, const User &, const RouteParams &);
    void add(Router &router, const QByteArray &method, const QString &path, Handler handler);

    HttpResponse me(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse saveMe(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse acceptTerms(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse threads(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse thread(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse action(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse emptyTrash(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse send(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse saveDraft(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse deleteDraft(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse attachment(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse upload(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse directory(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse blocks(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse block(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse newLabel(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse deleteLabel(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse poll(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse gateway(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse saveGateway(const HttpRequest &, const User &, const RouteParams &);
    HttpResponse testGateway(const HttpRequest &, const User &, const RouteParams &);

    QJsonObject profile(const User &user);
    QJsonArray labels(qint64 userId);
    QJsonArray blockList(qint64 userId);
    Outgoing outgoing(const QJsonObject &body, const User &user);
    QJsonObject gatewaySettings();
    QJsonObject gatewayAnswer(const HttpRequest &request);
    static void requireAdmin(const User &user);

    Database &_db;
    Accounts &_accounts;
    Mailbox &_mailbox;
    Clock &_clock;
};

// The one file part named "file" of a multipart/form-data body.
struct UploadedFile
{
    QString name;
    QByteArray bytes;
};
std::optional<UploadedFile> multipartFile(const HttpRequest &request, const QByteArray &field);

} // namespace zs
