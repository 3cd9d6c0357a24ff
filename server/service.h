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

    explicit Service(const ServiceOptions &options);

    [[nodiscard]] HttpResponse handle(const HttpRequest &request) const { return _router.dispatch(request); }
    [[nodiscard]] static qint64 bodyLimit(const QString &path);
    [[nodiscard]] FaultPlan plan(const HttpRequest &request);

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
};

} // namespace zs
