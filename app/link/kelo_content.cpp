/*
 * Keeps this app's content files from the service up to date in a folder of their own. refresh
 * starts at most one run per object and hands its result to every caller through a shared
 * KeloShared. fetchAll reads the manifest, keloContentToFetch picks the files newer than both this
 * build and the copy held, and fetchOne downloads each one, checks its size and that it is UTF-8
 * JSON, and writes it next to the old copy before swapping it in. Each stored file's version is
 * saved to Prefs right after it is written; when any file was stored, `version` rises and
 * versionChanged is emitted.
 */
#include "link/kelo_content.h"

#include "link/kelo_apps.h"
#include "link/kelo_http.h"
#include "link/kelo_shared.h"
#include "platform/prefs.h"
#include "utils/wire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Holds a compact JSON object that maps each file name to the version of the copy on disk.
const QString versionsKey = QStringLiteral("kelo.content.versions");
const QString contentPath = QStringLiteral("/static/app-content/mail");
// Time limits in milliseconds handed to keloGet: one for the manifest, a longer one for each file.
constexpr int manifestLimitMs = 20000;
constexpr int fileLimitMs = 90000;

qint64 numberOf(const QJsonObject &object, const char *key)
{
    return integerPart(object.value(QLatin1String(key)));
}

// A name may only name a place inside the content folder.
bool isSafeName(const QString &name)
{
    // An empty name, an absolute path, or a name starting with either slash is refused outright.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(u'/') || name.startsWith(u'\\'))
        return false;
    // Backslashes become slashes first, so "a\..\b" is tested like "a/../b"; any ".." segment or
    // any colon refuses the name. Example: "img/list.json" passes, while "../prefs" and "C:x"
    // fail.
    const QStringList segments = QString(name).replace(u'\\', u'/').split(u'/');
    return !segments.contains(QStringLiteral("..")) && !name.contains(u':');
}

bool isStrictUtf8Json(const QByteArray &body)
{
    // A stateless strict decoder makes any invalid UTF-8 byte an error; only then is the decoded
    // text parsed as JSON.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return false;
    QJsonParseError error{};
    QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

bool writeReplacing(const QString &target, const QByteArray &bytes)
{
    // The parent folder is created first, because names may hold subfolders.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    // The bytes go to a ".part" file first, so a failed or short write returns before the earlier
    // copy is touched.
    const QString partial = target + QStringLiteral(".part");
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush())
        return false;
    out.close();
    // QFile::rename does not overwrite an existing file, so the old copy has to be removed first.
    if (QFile::exists(target) && !QFile::remove(target))
        return false;
    return QFile::rename(partial, target);
}

} // namespace

QStringList keloContentToFetch(const QJsonObject &manifest, const QJsonObject &versions)
{
    // A manifest whose "files" is missing or not an object yields nothing to fetch.
    const QJsonValue files = manifest.value("files");
    if (!files.isObject())
        return {};
    QStringList names;
    const QJsonObject listed = files.toObject();
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject file = it.value().toObject();
        const qint64 v = numberOf(file, "v");
        const qint64 have = integerPart(versions.value(it.key()));
        const qint64 min = numberOf(file, "min_build");
        // All three must hold. Example with appBuild 491494: v 491600, held 491500, min_build
        // 491000 is fetched; v 491400 is skipped even with no copy held, and a min_build of 491500
        // also skips it.
        if (v > appBuild && v > have && appBuild >= min)
            names.append(it.key());
    }
    return names;
}

QString keloContentDir()
{
    // Folder under the per-user writable application data location.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/kelo_content");
}

KeloContent::KeloContent(QString baseUrl, Prefs *prefs, QNetworkAccessManager *http, QString dir,
                         QObject *parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _prefs(prefs), _http(http), _dir(std::move(dir))
{
}

KeloContent::~KeloContent() = default;

QCoro::Task<int> KeloContent::refresh()
{
    // The first call creates the shared state and starts run without awaiting it; _refresh is
    // never reset, so every later call waits on that same run and gets the same count.
    if (!_refresh) {
        _refresh = std::make_shared<KeloShared>();
        run(_refresh);
    }
    // The local shared_ptr keeps the shared state alive across the await.
    const std::shared_ptr<KeloShared> shared = _refresh;
    co_return (co_await KeloShared::wait(shared)).toInt();
}

QCoro::Task<> KeloContent::run(std::shared_ptr<KeloShared> shared)
{
    QPointer<KeloContent> self(this);
    int count = 0;
    // A KeloHttpError from the manifest leaves the count at 0; finish is still reached, so waiting
    // callers always resume.
    try {
        count = co_await fetchAll();
    } catch (const KeloHttpError &) {
    }
    // The version rises only when the object still exists and at least one file was stored.
    if (self && count > 0) {
        ++_version;
        emit versionChanged();
    }
    shared->finish(count);
}

QCoro::Task<int> KeloContent::fetchAll()
{
    QPointer<KeloContent> self(this);
    const KeloAnswer answer = co_await keloGet(
        _http, keloFreshUrl(_baseUrl + contentPath, QStringLiteral("/manifest.json")), manifestLimitMs);
    // A lost object, a non-200 answer or a body that is not a JSON object counts as nothing
    // fetched.
    if (!self || answer.status != 200)
        co_return 0;
    const QJsonDocument manifest = QJsonDocument::fromJson(answer.body);
    if (!manifest.isObject())
        co_return 0;
    // The held versions are read once and updated in place by fetchOne, so each stored file's
    // version is already saved before the next download starts.
    QJsonObject versions = this->versions();
    const QJsonObject files = manifest.object().value("files").toObject();
    int count = 0;
    for (const QString &name : keloContentToFetch(manifest.object(), versions)) {
        // Names refused by isSafeName are skipped and not counted.
        if (!isSafeName(name))
            continue;
        bool stored = false;
        try {
            // A network error on one file skips only that file; the loop goes on with the next.
            stored = co_await fetchOne(name, files.value(name).toObject(), versions);
        } catch (const KeloHttpError &) {
        }
        // If the object was destroyed during a download, the files stored so far are still
        // reported.
        if (!self)
            co_return count;
        if (stored)
            ++count;
    }
    co_return count;
}

QCoro::Task<bool> KeloContent::fetchOne(QString name, QJsonObject file, QJsonObject &versions)
{
    QPointer<KeloContent> self(this);
    // The download URL uses the file's "path", while the file is stored under its manifest key.
    const QString path = file.value("path").toString();
    const KeloAnswer answer =
        co_await keloGet(_http, QUrl(_baseUrl + contentPath + u'/' + path), fileLimitMs);
    // The body length must equal "bytes" exactly: with bytes 1200, a 1199-byte body is refused.
    if (!self || answer.status != 200 || answer.body.size() != numberOf(file, "bytes") ||
        !isStrictUtf8Json(answer.body))
        co_return false;
    if (!writeReplacing(QDir(_dir).filePath(name), answer.body))
        co_return false;
    // The version is recorded only after the write succeeds, so a failed file keeps its old
    // version and is tried again on a later run.
    versions.insert(name, numberOf(file, "v"));
    saveVersions(versions);
    co_return true;
}

QJsonObject KeloContent::versions() const
{
    // Without prefs, or with nothing saved, the result is empty, so no copy counts as held.
    const std::optional<QString> saved = _prefs ? _prefs->get(versionsKey) : std::nullopt;
    return saved ? QJsonDocument::fromJson(saved->toUtf8()).object() : QJsonObject();
}

void KeloContent::saveVersions(const QJsonObject &versions)
{
    // Without prefs the versions are not kept at all.
    if (_prefs)
        _prefs->set(versionsKey, QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Compact)));
}
