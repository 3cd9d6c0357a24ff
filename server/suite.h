// What the service publishes for the suite's apps: the app registry, update packages, content files,
// help topics, questions and tickets, placements, and the help web site.
#pragma once

#include "db.h"
#include "faults.h"
#include "rate_limit.h"
#include "router.h"

#include <QSet>

#include <optional>

namespace zs {

class Suite
{
public:
    // Content files are published with this version: one step above the client's own build.
    static constexpr qint64 contentVersion = 491600;

    Suite(Database &db, Clock &clock, QString dataDir);

    // Puts the published files into the data folder (keeping any that are already there) and writes
    // the content manifest from them.
    void prepare();
    void addRoutes(Router &router);
    // The test controls: POST /__faults/update offers a newer build of the mail app,
    // POST /__faults/placements publishes placements, POST /__faults/registry leaves
    // apps out of the published registry.
    void addControlRoutes(Router &router);

    static HttpResponse fileAnswer(const QString &root, const QString &relative);
    static QByteArray storedZip(const QList<QPair<QString, QByteArray>> &files);

private:
    HttpResponse helpTopics(const QString &app);
    HttpResponse ask(const HttpRequest &request);
    HttpResponse ticket(const HttpRequest &request);
    HttpResponse placements(const HttpRequest &request);
    HttpResponse offerUpdate(const HttpRequest &request);
    std::optional<QJsonArray> topics(const QString &app);
    HttpResponse publishPlacements(const HttpRequest &request);
    HttpResponse hideApps(const HttpRequest &request);
    HttpResponse registry();
    void writeManifest();

    Database &_db;
    Clock &_clock;
    QString _dataDir;
    QString _staticDir;
    RateLimit _questions;
    RateLimit _tickets;
    // Apps the published registry leaves out (a test control).
    QSet<QString> _hiddenApps;
};

} // namespace zs
