/*
 * Serves the suite's published files and help features from a data folder seeded with built-in
 * resources. prepare copies the resource files that are missing and writes the content manifest.
 * addRoutes exposes static files, help, questions, tickets and placements. addControlRoutes adds
 * loopback-only controls that publish update packages and placements and hide apps. The reading
 * handlers load their JSON from disk on each request, so control changes apply to the next request
 * without a restart.
 */
#include "suite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <array>

namespace zs {

namespace {

// Root of the built-in resources: prepare mirrors everything under it into the data folder, and
// publishPlacements reads its demo placements from here.
const QString builtIn = QStringLiteral(":/zolmar-service/");

QByteArray contentType(const QString &file)
{
    static const QHash<QString, QByteArray> types{
        {"json", "application/json; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"svg", "image/svg+xml"},
        {"zip", "application/zip"},
    };
    // Keyed by the lowercased last suffix, so "LOGO.PNG" gets image/png, while "a.tar.gz" or a
    // name without a suffix falls back to application/octet-stream.
    return types.value(QFileInfo(file).suffix().toLower(), "application/octet-stream");
}

QJsonDocument readJson(const QString &file)
{
    QFile in(file);
    // A file that cannot be opened, like unparseable content, gives a null document whose object()
    // is empty, so callers treat a missing file as empty JSON.
    return in.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(in.readAll()) : QJsonDocument();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first. QSaveFile writes to a temporary file and replaces
    // the target only on commit, so a failed or short write leaves the old file in place and
    // raises DbError.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw DbError("cannot write " + path.toStdString());
}

// Table-driven CRC-32 of the kind ZIP entries carry; the table is built once, on first use.
quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starts with all bits set and inverts at the end, so empty input returns 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Appends value in little-endian order, as the ZIP records require, whatever the host byte order.
template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

QStringList words(const QString &text)
{
    QStringList list =
        text.toLower().split(QRegularExpression(QStringLiteral("[^\\w]+")), Qt::SkipEmptyParts);
    list.removeIf([](const QString &w) { return w.size() < 3; });
    return list;
}

} // namespace

// _staticDir is built from the member _dataDir, not the moved-from parameter; this works because
// _dataDir is declared, and so initialized, first.
Suite::Suite(Database &db, Clock &clock, QString dataDir)
    : _db(db), _clock(clock), _dataDir(std::move(dataDir)), _staticDir(_dataDir + "/static"),
      _questions(10, 60 * 1000), _tickets(3, 10 * 60 * 1000)
{
}

void Suite::prepare()
{
    QDirIterator files(builtIn, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = _dataDir + '/' + source.mid(builtIn.size());
        // Files already in the data folder are kept, so changes made there survive a restart; only
        // missing files are copied.
        if (!QFileInfo::exists(target)) {
            QFile in(source);
            in.open(QIODevice::ReadOnly);
            writeFile(target, in.readAll());
        }
    }
    // Rebuilt on every start from what is on disk, so files added to the folder by hand are listed
    // too.
    writeManifest();
}

void Suite::writeManifest()
{
    const QString base = _staticDir + "/app-content/mail";
    QJsonObject files;
    QDirIterator it(base + "/files", QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    // Example: <base>/files/img/a.png gives the relative path "files/img/a.png" and the key
    // "img/a.png".
    paths.sort();
    for (const QString &path : std::as_const(paths)) {
        const QString relative = path.mid(base.size() + 1);
        files.insert(
            relative.mid(QStringLiteral("files/").size()),
            QJsonObject{{"path", relative}, {"v", contentVersion}, {"bytes", QFileInfo(path).size()}});
    }
    writeFile(base + "/manifest.json", QJsonDocument(QJsonObject{{"files", files}}).toJson());
}

HttpResponse Suite::fileAnswer(const QString &root, const QString &relative)
{
    const QStringList segments = relative.split('/');
    // NUL and any empty, "." or ".." segment are rejected before the disk is touched, so "a//b",
    // "../x" and "dir/" are all refused.
    const bool plain =
        !relative.contains(QChar(0)) && std::none_of(segments.begin(), segments.end(), [](const QString &s) {
            return s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..");
        });
    // An empty canonical root means the folder does not exist. Every refusal here answers 404, so
    // a missing file and a refused path look the same.
    const QString rootPath = QDir(root).canonicalPath();
    const QFileInfo info(root + '/' + relative);
    // The resolved file must lie inside the folder, also through links.
    if (!plain || rootPath.isEmpty() || !info.isFile() ||
        !info.canonicalFilePath().startsWith(rootPath + '/'))
        refuse(404, QStringLiteral("Not found."));
    // Opens the resolved path that was just checked, not the joined one.
    QFile file(info.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        refuse(404, QStringLiteral("Not found."));
    HttpResponse response;
    // The type comes from the requested name, so a link inside the folder is served with the type
    // of its own suffix, not its target's.
    response.contentType = contentType(relative);
    response.body = file.readAll();
    return response;
}

void Suite::addRoutes(Router &router)
{
    router.add("GET", "/static/{*}", [this](const HttpRequest &, const RouteParams &params) {
        // The registry is answered by registry() only while some app is hidden; otherwise the file
        // on disk is served as is.
        if (params.rest == QLatin1String("kelo-apps.json") && !_hiddenApps.isEmpty())
            return registry();
        return fileAnswer(_staticDir, params.rest);
    });
    router.add("GET", "/help/", [this](const HttpRequest &, const RouteParams &) {
        return fileAnswer(_dataDir + "/help", QStringLiteral("index.html"));
    });
    router.add("GET", "/api/v1/help/app/{*}",
               [this](const HttpRequest &, const RouteParams &params) { return helpTopics(params.rest); });
    router.add("POST", "/api/v1/help/ask",
               [this](const HttpRequest &request, const RouteParams &) { return ask(request); });
    router.add("POST", "/api/v1/help/ticket",
               [this](const HttpRequest &request, const RouteParams &) { return ticket(request); });
    router.add("GET", "/api/v1/apps/placements",
               [this](const HttpRequest &request, const RouteParams &) { return placements(request); });
}

void Suite::addControlRoutes(Router &router)
{
    // requireLoopback is called at the start of each control handler, ahead of any parsing or
    // writing.
    router.add("POST", "/__faults/update", [this](const HttpRequest &request, const RouteParams &) {
        FaultControl::requireLoopback(request);
        return offerUpdate(request);
    });
    router.add("POST", "/__faults/placements", [this](const HttpRequest &request, const RouteParams &) {
        FaultControl::requireLoopback(request);
        return publishPlacements(request);
    });
    router.add("POST", "/__faults/registry", [this](const HttpRequest &request, const RouteParams &) {
        FaultControl::requireLoopback(request);
        return hideApps(request);
    });
}

// Each app's topics live in help/topics-<app>.json; an app without such a file has none.
std::optional<QJsonArray> Suite::topics(const QString &app)
{
    // The pattern limits the id to lowercase letters, digits and hyphens, so it cannot carry a
    // path separator into the file name; "mail" reads help/topics-mail.json.
    static const QRegularExpression appId(QStringLiteral("^[a-z0-9-]{1,40}$"));
    if (!appId.match(app).hasMatch())
        return std::nullopt;
    const QString file = _dataDir + "/help/topics-" + app + ".json";
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    // A file without a "topics" array gives an empty list, not nullopt.
    return readJson(file).object().value("topics").toArray();
}

HttpResponse Suite::helpTopics(const QString &app)
{
    const std::optional<QJsonArray> list = topics(app);
    if (!list)
        refuse(404, QStringLiteral("No help for this app."));
    return HttpResponse::json({{"topics", *list}});
}

// Answers from the help topics: the topics sharing most words with the question are its sources.
HttpResponse Suite::ask(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    // The length limits go to textField; "lang" is read only for those checks, and its value is
    // unused.
    const QString question = textField(body, "question", 1000).trimmed();
    const QString app = textField(body, "app", 40);
    textField(body, "lang", 10);
    if (question.isEmpty())
        refuse(400, QStringLiteral("Write a question."));
    // An empty app means the mail topics.
    const std::optional<QJsonArray> known = topics(app.isEmpty() ? QStringLiteral("mail") : app);
    if (!known)
        refuse(404, QStringLiteral("No help for this app."));
    const QString who = request.peer.toString();
    // Validation comes first, and a blocked request is not noted, so only admitted questions count
    // toward the peer's limit.
    if (_questions.blocked(who, _clock.nowMs()))
        refuse(429, QStringLiteral("Too many requests — please try again later."));
    _questions.note(who, _clock.nowMs());
    const QStringList asked = words(question);
    QList<QPair<int, QJsonObject>> ranked;
    for (const QJsonValue &value : *known) {
        const QJsonObject topic = value.toObject();
        QString text = topic.value("title").toString() + ' ' + topic.value("summary").toString();
        for (const QJsonValue &tag : topic.value("tags").toArray())
            text += ' ' + tag.toString();
        for (const QJsonValue &step : topic.value("steps").toArray())
            text += ' ' + step.toString();
        const QStringList inTopic = words(text);
        // Counts the question words, repeats included, that occur anywhere in the topic's title,
        // summary, tags and steps. Example: "delete label label" scores 3 against a topic
        // containing "delete" and "label".
        const int score = int(
            std::count_if(asked.begin(), asked.end(), [&](const QString &w) { return inTopic.contains(w); }));
        if (score > 0)
            ranked.append({score, topic});
    }
    // stable_sort keeps file order among equal scores, so the earlier topic wins a tie.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    if (ranked.isEmpty())
        return HttpResponse::json(
            {{"answer", QStringLiteral("I could not find this in the help topics. Try the "
                                       "full Help Center or contact support.")},
             {"sources", QJsonArray()}});
    const QJsonObject best = ranked.first().second;
    QString answer = "**" + best.value("title").toString() + "**: " + best.value("summary").toString();
    const QJsonArray steps = best.value("steps").toArray();
    for (qsizetype i = 0; i < steps.size(); ++i)
        answer += QStringLiteral("\n%1. %2").arg(i + 1).arg(steps[i].toString());
    QJsonArray sources;
    // At most three sources, best first, each carrying only its id and title.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, ranked.size()); ++i)
        sources.append(
            QJsonObject{{"id", ranked[i].second.value("id")}, {"title", ranked[i].second.value("title")}});
    return HttpResponse::json({{"answer", answer}, {"sources", sources}});
}

HttpResponse Suite::ticket(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    const QString app = textField(body, "app", 40).trimmed();
    const QString name = textField(body, "name", 100).trimmed();
    const QString contact = textField(body, "contact", 254).trimmed();
    const QString message = textField(body, "message", 5000).trimmed();
    if (contact.isEmpty() || message.isEmpty())
        refuse(400, QStringLiteral("Please write your message and a phone number or email."));
    const QString who = request.peer.toString();
    if (_tickets.blocked(who, _clock.nowMs()))
        refuse(429, QStringLiteral("Too many requests — please try again later."));
    _tickets.note(who, _clock.nowMs());
    // The value exec returns is padded to at least six digits: 42 gives "ZM-000042", and 1234567
    // gives "ZM-1234567".
    const qint64 id =
        _db.exec(QStringLiteral("INSERT INTO tickets(app, name, contact, message, at) VALUES(?,?,?,?,?)"),
                 {app, name, contact, message, _clock.nowMs()});
    return HttpResponse::json(
        {{"ok", true}, {"ticket_id", QStringLiteral("ZM-%1").arg(id, 6, 10, QLatin1Char('0'))}});
}

HttpResponse Suite::placements(const HttpRequest &request)
{
    const QString app = queryText(request, "app", 40);
    const QString lang = queryText(request, "lang", 10);
    const QJsonObject all = readJson(_dataDir + "/placements.json").object();
    // An unknown or empty language falls back to the "en" list; apps other than mail always get an
    // empty list.
    const QJsonValue chosen = all.contains(lang) ? all.value(lang) : all.value("en");
    QByteArray items = QJsonDocument(app == QLatin1String("mail") ? chosen.toArray() : QJsonArray())
                           .toJson(QJsonDocument::Compact);
    // Links point at this service, under whatever origin the client used.
    items.replace("{origin}", originOf(request).toUtf8());
    return HttpResponse::json({{"ok", true}, {"items", QJsonDocument::fromJson(items).array()}});
}

// {"placements": {language: [item, ...], ...}} publishes those placements; without "placements" the
// demo set comes back.
HttpResponse Suite::publishPlacements(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    const QString file = _dataDir + "/placements.json";
    // A body without the key restores the built-in demo file, an object replaces the file, and
    // anything else is refused with the file untouched.
    if (!body.contains("placements")) {
        QFile demo(builtIn + "placements.json");
        demo.open(QIODevice::ReadOnly);
        writeFile(file, demo.readAll());
    } else if (body.value("placements").isObject()) {
        writeFile(file, QJsonDocument(body.value("placements").toObject()).toJson());
    } else {
        refuse(400, QStringLiteral("\"placements\" must be an object of item lists by language."));
    }
    return HttpResponse::json({{"ok", true}});
}

// {"build": N} publishes a package of build N for the mail app and names it in the registry's
// "windows" entry; {"build": 0} withdraws the offer. "package" names a ZIP file on this machine to
// publish instead of the small built-in one; "size" and "sha256" override what the registry declares,
// so clients can be shown a registry that does not match the file.
HttpResponse Suite::offerUpdate(const HttpRequest &request)
{
    const QJsonObject body = jsonBody(request);
    // A missing build reads as 0, which withdraws the offer. Negative or oversized values are
    // refused before any file changes.
    const qint64 build = idField(body, "build").value_or(0);
    if (build < 0 || build > 100000000)
        refuse(400, QStringLiteral("\"build\" must be a build number."));
    const QString package = textField(body, "package", 4000);
    const QString registryPath = _staticDir + "/kelo-apps.json";
    QJsonObject registry = readJson(registryPath).object();
    QJsonArray apps = registry.value("apps").toArray();
    QJsonObject offer;
    if (build > 0) {
        const QString name = QStringLiteral("mail-%1.zip").arg(build);
        const QString published = _staticDir + "/updates/" + name;
        if (package.isEmpty()) {
            // Without "package", a small stored ZIP is generated holding a folder and a build.txt
            // with the build number, so each build gets distinct content.
            writeFile(published, storedZip({{QStringLiteral("ZOLMAR Mail/"), {}},
                                            {QStringLiteral("ZOLMAR Mail/build.txt"),
                                             QByteArray::number(build) + "\n"}}));
        } else {
            QDir().mkpath(_staticDir + "/updates");
            // The old copy is removed first because QFile::copy does not overwrite an existing
            // file.
            QFile::remove(published);
            if (!QFileInfo(package).isFile() || !QFile::copy(package, published))
                refuse(400, QStringLiteral("\"package\" must name a readable file."));
        }
        QFile file(published);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hash and size are taken from the file as published, whichever source it came from;
        // "size" and "sha256" in the body then override them.
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            refuse(500, QStringLiteral("Cannot read the package."));
        // The link uses the caller's origin: build 7 gives <origin>/static/updates/mail-7.zip.
        offer = {{"build", build},
                 {"zip", originOf(request) + "/static/updates/" + name},
                 {"size", idField(body, "size").value_or(file.size())},
                 {"sha256", body.contains("sha256") ? textField(body, "sha256", 64)
                                                    : QString::fromLatin1(hash.result().toHex())}};
    }
    // Only entries with id "mail" change. Assigning through the QJsonValueRef writes the edited
    // copy back into apps, which is then stored into registry.
    for (QJsonValueRef app : apps) {
        QJsonObject entry = app.toObject();
        if (entry.value("id").toString() != QLatin1String("mail"))
            continue;
        if (build > 0)
            entry.insert("windows", offer);
        else
            entry.remove("windows");
        app = entry;
    }
    registry.insert("apps", apps);
    writeFile(registryPath, QJsonDocument(registry).toJson());
    return HttpResponse::json({{"windows", offer.isEmpty() ? QJsonValue() : QJsonValue(offer)}});
}

// {"hide": ["chat", ...]} leaves those apps out of the published registry; {"hide": []} publishes
// them all again. The file itself is left as it is, so offers made meanwhile stay.
HttpResponse Suite::hideApps(const HttpRequest &request)
{
    const QJsonValue hide = jsonBody(request).value("hide");
    if (!hide.isArray())
        refuse(400, QStringLiteral("\"hide\" must be a list of app ids."));
    QSet<QString> ids;
    // Every id must be a non-empty string of at most 40 characters; a single bad id refuses the
    // whole list and keeps the previous set.
    for (const QJsonValue &id : hide.toArray()) {
        if (!id.isString() || id.toString().isEmpty() || id.toString().size() > 40)
            refuse(400, QStringLiteral("\"hide\" must be a list of app ids."));
        ids.insert(id.toString());
    }
    // Replaces the set rather than adding to it, so {"hide": []} clears it.
    _hiddenApps = ids;
    // Sorted so the reply lists the ids in a fixed order.
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    return HttpResponse::json({{"hidden", QJsonArray::fromStringList(sorted)}});
}

// The registry without the hidden apps.
HttpResponse Suite::registry()
{
    // Read from disk on each call, so offers written by offerUpdate still show while apps are
    // hidden.
    QJsonObject registry = readJson(_staticDir + "/kelo-apps.json").object();
    QJsonArray shown;
    for (const QJsonValue &app : registry.value("apps").toArray()) {
        if (!_hiddenApps.contains(app.toObject().value("id").toString()))
            shown.append(app);
    }
    registry.insert("apps", shown);
    return HttpResponse::json(registry);
}

// A ZIP archive without compression; names ending in "/" are folders.
QByteArray Suite::storedZip(const QList<QPair<QString, QByteArray>> &files)
{
    // Each file is written as a local header followed by its bytes. Its central-directory entry,
    // which records that header's offset, is gathered in directory. The directory and the end
    // record follow all the data.
    QByteArray out;
    QByteArray directory;
    const quint16 dosTime = 0;
    // A fixed timestamp, so the same input always gives the same bytes.
    const quint16 dosDate = (2026 - 1980) << 9 | 1 << 5 | 1;
    for (const auto &[name, data] : files) {
        const QByteArray path = name.toUtf8();
        const quint32 crc = crc32(data);
        const quint32 offset = quint32(out.size());
        put<quint32>(out, 0x04034b50);
        put<quint16>(out, 20);
        put<quint16>(out, 0x0800); // names in UTF-8
        // Method 0, no compression, so the compressed and uncompressed sizes that follow are both
        // data.size().
        put<quint16>(out, 0);
        put<quint16>(out, dosTime);
        put<quint16>(out, dosDate);
        put<quint32>(out, crc);
        put<quint32>(out, quint32(data.size()));
        put<quint32>(out, quint32(data.size()));
        put<quint16>(out, quint16(path.size()));
        put<quint16>(out, 0);
        out += path + data;

        put<quint32>(directory, 0x02014b50);
        put<quint16>(directory, 20);
        put<quint16>(directory, 20);
        put<quint16>(directory, 0x0800);
        put<quint16>(directory, 0);
        put<quint16>(directory, dosTime);
        put<quint16>(directory, dosDate);
        put<quint32>(directory, crc);
        put<quint32>(directory, quint32(data.size()));
        put<quint32>(directory, quint32(data.size()));
        put<quint16>(directory, quint16(path.size()));
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        put<quint16>(directory, 0);
        // The external attributes flag names ending in "/" as folders; other entries get none.
        put<quint32>(directory, path.endsWith('/') ? 0x10 : 0);
        put<quint32>(directory, offset);
        directory += path;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    put<quint32>(out, 0x06054b50);
    put<quint16>(out, 0);
    put<quint16>(out, 0);
    // Entry counts are written as 16-bit fields, and sizes and offsets as 32-bit ones.
    put<quint16>(out, quint16(files.size()));
    put<quint16>(out, quint16(files.size()));
    put<quint32>(out, quint32(directory.size()));
    put<quint32>(out, directoryOffset);
    put<quint16>(out, 0);
    return out;
}

} // namespace zs
