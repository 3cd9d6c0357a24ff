// The local ZOLMAR service: every part wired to one router behind one origin.
#pragma once

#include "accounts.h"
#include "db.h"
#include "faults.h"
#include "http.h"
#include "mail_api.h"
#include "mailbox.h"
#include "router.h"
#include "suite.h"

#include <QTimer>

namespace zs {

struct ServiceOptions
{
    QString dataDir;
    QString domain = QStringLiteral("zolmar.test");
    bool faults = false; // the test controls under "/__faults"
};

class Service
{
public:
    static constexpr qint64 maxJsonBytes = 1024 * 1024;
    // A body larger than this is read only for a signed-in user.
    static constexpr qint64 maxAnonymousBodyBytes = 64 * 1024;
    static constexpr int housekeepingIntervalMs = 3600 * 1000;

    explicit Service(const ServiceOptions &options);

    [[nodiscard]] HttpResponse handle(const HttpRequest &request) const { return _router.dispatch(request); }
    [[nodiscard]] static qint64 bodyLimit(const QString &path);
    // Refuses a request on its headers: a body over the limit, or a large body without a session.
    [[nodiscard]] std::optional<HttpResponse> admit(const HttpRequest &head, qint64 bodyLength);
    [[nodiscard]] FaultPlan plan(const HttpRequest &request);
    void housekeeping();

    Database db;
    Clock clock;
    Accounts accounts;
    Mailbox mailbox;
    MailApi mail;
    Suite suite;
    FaultControl faults;

private:
    static Database &opened(Database &db, const QString &file);

    bool _faultsOn;
    Router _router;
    QTimer _housekeeping;
};

} // namespace zs
