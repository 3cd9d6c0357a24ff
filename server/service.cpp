#include "service.h"

#include <QDir>

namespace zs {

Database &Service::opened(Database &db, const QString &file)
{
    db.open(file);
    return db;
}

Service::Service(const ServiceOptions &options)
    : accounts((QDir().mkpath(options.dataDir), opened(db, options.dataDir + "/service.sqlite")), clock),
      mailbox(db, accounts, clock, options.domain, options.dataDir + "/attachments"),
      mail(db, accounts, mailbox, clock), suite(db, clock, options.dataDir), faults(clock),
      _faultsOn(options.faults)
{
    suite.prepare();
    accounts.addRoutes(_router);
    mail.addRoutes(_router);
    suite.addRoutes(_router);
    if (_faultsOn) {
        faults.addRoutes(_router);
        suite.addControlRoutes(_router);
    }
}

qint64 Service::bodyLimit(const QString &path)
{
    // Room for the multipart envelope around a file of the largest size allowed.
    if (path == QLatin1String("/api/v1/mail/attachments"))
        return MailApi::maxUploadBytes + 64 * 1024;
    return maxJsonBytes;
}

FaultPlan Service::plan(const HttpRequest &request)
{
    return _faultsOn ? faults.plan(request) : FaultPlan{};
}

} // namespace zs
