/*
 * Builds the local service around one database kept in an owner-only data folder. The parts are
 * constructed over that database, and their routes are registered on one router; the test-control
 * routes are added only when faults are enabled. Before a body is read, admit and bodyLimit judge
 * the request on its headers alone. handle then dispatches it through the router, and plan yields
 * an empty FaultPlan unless faults are enabled.
 */
#include "service.h"

#include <QDir>
#include <QFile>

namespace zs {

Database &Service::opened(Database &db, const QString &file)
{
    db.open(file);
    return db;
}

// The folder and everything in it are for this program alone.
static const QString &privateFolder(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

// Members are built in declaration order, so db is opened inside the accounts initializer, in a
// folder already created and restricted, before any later part uses it.
Service::Service(const ServiceOptions &options)
    : accounts(opened(db, privateFolder(options.dataDir) + "/service.sqlite"), clock),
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
    // Housekeeping runs once at start, every hour on the timer, and whenever the fault controls
    // move the clock.
    faults.onClockMoved([this] { housekeeping(); });
    _housekeeping.callOnTimeout([this] { housekeeping(); });
    _housekeeping.start(housekeepingIntervalMs);
    housekeeping();
}

void Service::housekeeping()
{
    try {
        mailbox.sweepFiles();
    } catch (const DbError &) {
        // Tried again at the next round.
    }
}

std::optional<HttpResponse> Service::admit(const HttpRequest &head, qint64 bodyLength)
{
    if (bodyLength > bodyLimit(head.path))
        return HttpResponse::error(413, QStringLiteral("The request body is too large."));
    // Example: a 200 KiB JSON body is under the 1 MiB limit but over 64 KiB, so it needs a
    // session. Any answer whose status is not 200 counts as a refusal.
    if (bodyLength > maxAnonymousBodyBytes) {
        const HttpResponse refusal = answerOf([&] {
            accounts.requireUser(head);
            return HttpResponse{};
        });
        if (refusal.status != 200)
            return refusal;
    }
    return std::nullopt;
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
