/*
 * Finds, downloads, checks and installs new builds of this app. checkForUpdates runs once: it
 * first installs a package an earlier run left ready, else asks the registry for an offer,
 * downloads it with size and SHA-256 checks, records it under readyKey and arms installOnExit on
 * the window. runUpdate downloads on demand, shows progress through KeloUpdateRun and applies the
 * package at once. apply writes a script beside the package and starts it detached; the script
 * waits for this process to end, copies the unpacked folder over the app's folder and may start
 * the app again. Failures land in a .log file beside the package.
 */
#include "link/kelo_update.h"

#include "link/kelo_http.h"
#include "link/kelo_link.h"
#include "link/kelo_registry.h"
#include "main/mail_app.h"
#include "platform/prefs.h"
#include "utils/wire.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

// JSON of a downloaded package, {"build", "path"}, waiting to be installed on a later start.
const QString readyKey = QStringLiteral("kelo.update.ready");
// The build whose install was last started; installPending never starts the same build twice, so a
// failed install cannot repeat on every start.
const QString triedKey = QStringLiteral("kelo.update.tried");
const QString selfId = QStringLiteral("mail");
constexpr int pauseBeforeInstallMs = 1500;
constexpr qint64 packageBufferBytes = 1 << 20;

// Notices need a visible item that sits in a window; a check started for a page that has since
// closed stays silent.
bool isShown(const QPointer<QQuickItem> &context)
{
    return context && context->isVisible() && context->window();
}

void notice(const QPointer<QQuickItem> &context, const QString &text, const QString &action = {},
            std::function<void()> onAction = {})
{
    MailAppState *app = MailAppState::instance();
    if (isShown(context) && app)
        app->navigator()->showNotice(text, action, std::move(onAction));
}

// PowerShell single-quoted string, where a quote is written twice: it's becomes 'it''s'.
QString quotedPs(const QString &path)
{
    return u'\'' + QString(path).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Shell single-quoted string, where a quote ends the string, is escaped, and reopens it: it's
// becomes 'it'\''s'.
QString quotedSh(const QString &path)
{
    return u'\'' + QString(path).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// A path inside the archive that would land outside the folder it is unpacked into.
bool escapes(const QString &entry)
{
    // Backslashes count as separators too, so a Windows-style entry is checked the same way.
    // Absolute paths, a drive such as C: and any ".." part are refused: "app/../../x" escapes,
    // while "app/x..y" does not, since its part is "x..y", not "..".
    const QString path = QString(entry).replace(u'\\', u'/');
    if (path.startsWith(u'/') || (path.size() > 1 && path.at(1) == u':'))
        return true;
    return path.split(u'/').contains(QStringLiteral(".."));
}

void appendLog(const QString &package, const QString &message)
{
    // The same .log file the apply scripts append to.
    QFile log(package + QStringLiteral(".log"));
    if (log.open(QIODevice::Append))
        log.write((QDateTime::currentDateTime().toString(Qt::ISODate) + u' ' + message + u'\n').toUtf8());
}

QString sha256Of(const QString &path)
{
    // Returns an empty string when the file cannot be read; isComplete then sees a mismatch
    // against any non-empty expected hash.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

std::optional<KeloUpdate> keloOffer(const KeloApp &app, qint64 currentBuild, const QStringList &abis,
                                    bool android, bool install)
{
    Q_UNUSED(abis);
    // Offers come only from the windows entry of the app, and never on Android.
    if (android || !app.windows)
        return std::nullopt;
    const QJsonObject &windows = *app.windows;
    const qint64 build = integerPart(windows.value("build"));
    if (currentBuild >= build)
        return std::nullopt;
    const QJsonValue zip = windows.value("zip");
    const QUrl url(zip.toString(), QUrl::StrictMode);
    // The package must be an https address with a host; anything else gives no offer. The expected
    // hash is lowercased to match the lowercase hex of QCryptographicHash.
    if (!zip.isString() || zip.toString().isEmpty() || url.scheme() != u"https" || url.host().isEmpty())
        return std::nullopt;
    return KeloUpdate{app,
                      build,
                      integerPart(windows.value("size")),
                      zip.toString(),
                      install,
                      windows.value("sha256").toString().toLower()};
}

QString keloBuildDate(qint64 build)
{
    // A build number is read as a count of minutes after a fixed UTC start, shifted by a constant,
    // and shown as day-month-year.
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return start.addSecs((build + 330) * 60).toString(QStringLiteral("dd-MM-yyyy"));
}

QString keloApplyScript(const QString &dest, const QString &exe, qint64 pid, bool restart,
                        const QString &work, const QString &zip)
{
    // The script waits up to 120 seconds for this process to end, then clears the work folder,
    // unpacks the zip into it and copies its first folder over dest. A robocopy exit code of 8 or
    // more means a failure; any error is logged to zip.log and leaves work and zip in place.
    QStringList lines{
        QStringLiteral("$zip = ") + quotedPs(zip) + QStringLiteral("; $work = ") + quotedPs(work) +
            QStringLiteral("; $dest = ") + quotedPs(dest) + QStringLiteral("; $exe = ") + quotedPs(exe),
        QStringLiteral("Wait-Process -Id %1 -Timeout 120 -ErrorAction SilentlyContinue").arg(pid),
        QStringLiteral("Start-Sleep -Milliseconds 700"),
        QStringLiteral("try {"),
        QStringLiteral(
            "  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force }"),
        QStringLiteral("  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop"),
        QStringLiteral("  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1"),
        QStringLiteral("  if (-not $src) { throw \"empty update\" }"),
        QStringLiteral("  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null"),
        QStringLiteral("  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy $LASTEXITCODE)\" }"),
        QStringLiteral(
            "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip -Force"),
        QStringLiteral(
            "} catch { Add-Content -LiteralPath ($zip + \".log\") -Value (\"\" + (Get-Date) + \" \" + "
            "$_) }"),
    };
    // The restart line sits after the try/catch, so the app is started again even when the copy
    // failed.
    if (restart)
        lines.append(QStringLiteral("Start-Process -FilePath $exe"));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString keloApplyShellScript(const QString &dest, const QString &exe, qint64 pid, bool restart,
                             const QString &work, const QString &zip)
{
    // The wait loop polls the process every 0.1 s for at most 1200 rounds, the same 120 seconds as
    // the PowerShell script. The archive is unpacked before this script runs; it only copies the
    // first folder found in work, and keeps work and zip when that fails.
    QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("zip=") + quotedSh(zip) + QStringLiteral("; work=") + quotedSh(work) +
            QStringLiteral("; dest=") + quotedSh(dest) + QStringLiteral("; exe=") + quotedSh(exe),
        QStringLiteral("i=0"),
        QStringLiteral(
            "while kill -0 %1 2>/dev/null && [ \"$i\" -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done")
            .arg(pid),
        QStringLiteral("sleep 0.7"),
        QStringLiteral("fail() { printf '%s %s\\n' \"$(date)\" \"$1\" >> \"$zip.log\"; }"),
        QStringLiteral(
            "src=$(find \"$work\" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | sort | head -n 1)"),
        QStringLiteral("if [ -z \"$src\" ]; then fail \"empty update\""),
        QStringLiteral("elif ! cp -Rf -- \"$src\"/. \"$dest\"/ 2>/dev/null; then fail \"copy failed\""),
        QStringLiteral("else rm -rf -- \"$work\" \"$zip\""),
        QStringLiteral("fi"),
    };
    if (restart)
        lines.append(QStringLiteral("exec \"$exe\""));
    return lines.join(u'\n') + u'\n';
}

void keloUnpack(const QString &zip, const QString &work)
{
    QuaZip archive(zip);
    if (!archive.open(QuaZip::mdUnzip))
        throw KeloUpdateError("not a ZIP archive");
    // Every name is checked before anything is written, so a refused archive leaves no files
    // behind.
    const QStringList names = archive.getFileNameList();
    for (const QString &name : names) {
        if (escapes(name))
            throw KeloUpdateError("entry outside the folder: " + name.toStdString());
    }
    // Leftovers of an earlier unpack are removed first, so only this archive's files end up in
    // work.
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work))
        throw KeloUpdateError("cannot create the unpacking folder");
    const QDir root(work);
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        QuaZipFileInfo64 info;
        archive.getCurrentFileInfo(&info);
        const QString target = root.filePath(info.name);
        // Names ending in a slash are folder entries and only create the folder.
        if (info.name.endsWith(u'/')) {
            root.mkpath(info.name);
            continue;
        }
        QDir().mkpath(QFileInfo(target).absolutePath());
        QuaZipFile in(&archive);
        QFile out(target);
        // Each file is copied in 64 KiB chunks; an empty read before the end counts as a failure.
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw KeloUpdateError("cannot unpack " + info.name.toStdString());
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                throw KeloUpdateError("cannot unpack " + info.name.toStdString());
        }
        in.close();
        // Closing the entry is where errors found in it are reported, so the check follows close.
        if (in.getZipError() != UNZ_OK)
            throw KeloUpdateError("damaged entry " + info.name.toStdString());
        const QFileDevice::Permissions mode = info.getPermissions();
        // Stored permissions, such as an executable bit, are kept; the owner always gets read and
        // write so the copy and the later removal can handle the file. Entries without stored
        // permissions keep the default.
        if (mode != QFileDevice::Permissions())
            out.setPermissions(mode | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

QString keloUpdateDir()
{
    return QDir::temp().filePath(QStringLiteral("kelo_updates"));
}

QString KeloUpdateRun::text() const
{
    const QString downloading = rt(QStringLiteral("Downloading…"));
    // A negative fraction means no size is known yet and shows the plain text; 0.25 shows
    // "Downloading…  25%".
    return _fraction < 0 ? downloading : downloading + QStringLiteral("  %1%").arg(qRound(_fraction * 100));
}

void KeloUpdateRun::open(const QString &title)
{
    _shown = true;
    _title = title;
    // Back to unknown progress until the first setFraction.
    _fraction = -1;
    emit changed();
}

void KeloUpdateRun::setFraction(double fraction)
{
    _fraction = std::clamp(fraction, 0.0, 1.0);
    emit changed();
}

void KeloUpdateRun::close()
{
    _shown = false;
    emit changed();
}

KeloUpdater::KeloUpdater(KeloRegistry *registry, Prefs *prefs, QNetworkAccessManager *http, QString workDir,
                         QObject *parent)
    : QObject(parent), _registry(registry), _prefs(prefs), _http(http), _workDir(std::move(workDir)),
      _run(new KeloUpdateRun(this))
{
}

KeloUpdater::~KeloUpdater()
{
    disarm();
}

void KeloUpdater::setCount(int count)
{
    // Emits only on a real change.
    if (_count == count)
        return;
    _count = count;
    emit countChanged();
}

void KeloUpdater::setLimits(int firstByteMs, int stallMs)
{
    // Used by download: the time allowed until the response headers, then the longest gap between
    // chunks.
    _firstByteMs = firstByteMs;
    _stallMs = stallMs;
}

QCoro::Task<std::optional<KeloUpdate>> KeloUpdater::selfUpdate(bool force)
{
    // The registry can go away while each await is pending, so it is checked after each one.
    QPointer<KeloRegistry> registry(_registry);
    co_await registry->ensure();
    if (!registry)
        co_return std::nullopt;
    co_await registry->refresh(force);
    if (!registry)
        co_return std::nullopt;
    const std::optional<KeloApp> self = registry->appById(selfId);
    if (!self)
        co_return std::nullopt;
    co_return keloOffer(*self, appBuild, {}, false);
}

QCoro::Task<QList<KeloUpdate>> KeloUpdater::otherUpdates()
{
    co_return QList<KeloUpdate>();
}

void KeloUpdater::cleanUp(const QString &prefix, const QString &keep) const
{
    // Removes files of older packages, partial downloads and logs of this app, but keeps the
    // package to be used and any written script. For a package mail-120.zip and prefix "mail-",
    // mail-119.zip and mail-120.zip.part are removed.
    const QDir dir(_workDir);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(prefix) && name != keep && !name.endsWith(QStringLiteral(".ps1")) &&
            !name.endsWith(QStringLiteral(".sh")))
            QFile::remove(dir.filePath(name));
    }
}

bool KeloUpdater::isComplete(const QString &file, const KeloUpdate &offer) const
{
    const QFileInfo info(file);
    // A size of 0 or less in the offer skips the size check, and an empty hash skips the hash
    // check.
    if (!info.isFile() || (offer.size > 0 && info.size() != offer.size))
        return false;
    return offer.sha256.isEmpty() || sha256Of(file) == offer.sha256;
}

QCoro::Task<QString> KeloUpdater::download(KeloUpdate offer, std::function<void(double)> progress)
{
    QPointer<KeloUpdater> self(this);
    const QString name = QUrl(offer.url).fileName();
    // The file name comes from the URL; names that are empty, hidden or could leave the folder are
    // refused.
    if (name.isEmpty() || escapes(name) || name.startsWith(u'.'))
        throw KeloUpdateError("bad package name");
    if (!QDir().mkpath(_workDir))
        throw KeloUpdateError("cannot create the working folder");
    const QDir dir(_workDir);
    const QString target = dir.filePath(name);
    cleanUp(offer.app.id + u'-', name);
    // A package already downloaded and matching the offer is reused without any network traffic.
    if (isComplete(target, offer))
        co_return target;
    QFile::remove(target);

    QFile part(target + QStringLiteral(".part"));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw KeloUpdateError("cannot write the package");
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        _http->get(keloRequest(QUrl(offer.url))), [](QNetworkReply *r) { r->deleteLater(); });
    // The network thread stops reading once this much waits unread, so a package larger than memory
    // streams to disk instead of piling up when the disk or this thread is slower than the network.
    reply->setReadBufferSize(packageBufferBytes);
    // The handlers below use this frame; they are cut off when it ends.
    QObject scope;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    qint64 total = offer.size;
    QString failure;
    QTimer guard;
    guard.setSingleShot(true);
    // Only the first reason is kept; the abort is queued on the reply's thread.
    const auto stop = [&](const QString &why) {
        if (!failure.isEmpty())
            return;
        failure = why;
        // Not from inside the reply's own signals: an abort there makes it report a second error.
        QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // The timer starts with the first-byte limit and is restarted with the stall limit on headers
    // and on each chunk, so a download fails only after a full gap with no data.
    QObject::connect(&guard, &QTimer::timeout, &scope, [&] { stop(QStringLiteral("time limit")); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &scope, [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Any status other than 200, redirects included, ends the download.
        if (status != 200)
            return stop(QStringLiteral("HTTP %1").arg(status));
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // The header's length is used for progress only; the size check below uses the offer's
        // size.
        if (length.isValid())
            total = length.toLongLong();
        guard.start(_stallMs);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &scope, [&] {
        if (!failure.isEmpty())
            return;
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        // Stops as soon as more arrives than the offer's size, without writing the extra bytes.
        if (offer.size > 0 && received > offer.size)
            return stop(QStringLiteral("incomplete download"));
        if (part.write(chunk) != chunk.size())
            return stop(QStringLiteral("cannot write the package"));
        hash.addData(chunk);
        guard.start(_stallMs);
        if (total > 0 && progress)
            progress(double(received) / double(total));
    });
    guard.start(_firstByteMs);
    // The reply may already have finished before the await, in which case finished would never
    // fire again.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    guard.stop();
    part.close();
    // Checks in order: own stop reason, network error, size, then hash; only a hash mismatch
    // deletes the partial file.
    if (!failure.isEmpty())
        throw KeloUpdateError(failure.toStdString());
    if (reply->error() != QNetworkReply::NoError)
        throw KeloUpdateError(reply->errorString().toStdString());
    if (offer.size > 0 && received != offer.size)
        throw KeloUpdateError("incomplete download");
    if (!offer.sha256.isEmpty() && QString::fromLatin1(hash.result().toHex()) != offer.sha256) {
        part.remove();
        throw KeloUpdateError("checksum mismatch");
    }
    // The updater may have been destroyed during the download.
    if (!self)
        throw KeloUpdateError("cancelled");
    // An existing target would make the rename fail, so it is removed first.
    QFile::remove(target);
    if (!part.rename(target))
        throw KeloUpdateError("cannot move the package into place");
    co_return target;
}

QCoro::Task<> KeloUpdater::checkForUpdates(QPointer<QQuickItem> context)
{
    // Runs at most once in the life of the updater, even when the first call returned early.
    if (_checked)
        co_return;
    _checked = true;
    QPointer<KeloUpdater> self(this);
    if (!isShown(context))
        co_return;
    // A pending install that started ends the check, since the app is about to exit.
    if (co_await installPending(context))
        co_return;
    if (!self)
        co_return;
    const std::optional<KeloUpdate> offer = co_await selfUpdate();
    if (!self)
        co_return;
    const QList<KeloUpdate> others = co_await otherUpdates();
    if (!self)
        co_return;
    // The count shown covers other apps' updates that are not marked to install, plus one for this
    // app's own offer.
    setCount(
        int(std::count_if(others.begin(), others.end(), [](const KeloUpdate &o) { return !o.install; })) +
        (offer ? 1 : 0));
    if (!offer || !isShown(context))
        co_return;
    QString package;
    // A background download that fails is dropped without a notice.
    try {
        auto downloading = download(*offer);
        package = co_await downloading;
    } catch (const KeloUpdateError &) {
        co_return;
    }
    if (!self)
        co_return;
    const qint64 build = offer->build;
    // Recorded so a later start installs it through installPending if the app is not closed
    // through the watched window.
    if (_prefs)
        _prefs->set(readyKey,
                    QString::fromUtf8(QJsonDocument(QJsonObject{{"build", build}, {"path", package}})
                                          .toJson(QJsonDocument::Compact)));
    installOnExit(package, build, context);
    notice(context, rt(QStringLiteral("Update downloaded — it installs when you close the app.")),
           rt(QStringLiteral("Restart now")), [self, package, build] {
               if (self)
                   self->apply(package, build, true);
           });
}

QCoro::Task<bool> KeloUpdater::installPending(QPointer<QQuickItem> context)
{
    QPointer<KeloUpdater> self(this);
    const QJsonObject ready =
        QJsonDocument::fromJson((_prefs ? _prefs->get(readyKey) : std::nullopt).value_or("{}").toUtf8())
            .object();
    const qint64 build = integerPart(ready.value("build"));
    const QJsonValue pathValue = ready.value("path");
    const QString path = pathValue.isString() ? pathValue.toString() : QString();
    // A record that is unreadable, not newer than the running build, or pointing to a missing file
    // is deleted.
    if (build <= appBuild || path.isEmpty() || !QFileInfo(path).isFile()) {
        if (_prefs)
            _prefs->remove(readyKey);
        co_return false;
    }
    if (_prefs && _prefs->get(triedKey) == QString::number(build))
        co_return false;
    notice(context, rt(QStringLiteral("Updating to the new version…")));
    // Lets the notice be seen before the app exits.
    QTimer pause;
    pause.start(pauseBeforeInstallMs);
    co_await pause;
    // True only when apply started the script, after which the app exits.
    co_return self && self->apply(path, build, true);
}

QCoro::Task<bool> KeloUpdater::runUpdate(QPointer<QQuickItem> context, KeloUpdate offer)
{
    // Only this app can be installed from here.
    if (!offer.isSelf())
        co_return false;
    QPointer<KeloUpdater> self(this);
    _run->open(offer.app.emoji + u' ' + offer.app.name);
    QPointer<KeloUpdateRun> run(_run);
    const std::function<void(double)> progress = [run](double fraction) {
        if (run)
            run->setFraction(fraction);
    };
    QString package;
    try {
        auto downloading = download(offer, progress);
        package = co_await downloading;
    } catch (const KeloUpdateError &) {
    }
    if (!self)
        co_return false;
    _run->close();
    if (!package.isEmpty() && apply(package, offer.build, true))
        co_return true;
    notice(context, rt(QStringLiteral("Could not download — check your internet connection.")));
    co_return false;
}

bool KeloUpdater::apply(const QString &package, qint64 build, bool restart)
{
    const QString exe = QCoreApplication::applicationFilePath();
    const QString dest = QCoreApplication::applicationDirPath();
    const QDir folder = QFileInfo(package).absoluteDir();
    // The unpack folder sits beside the package, under a fixed name for this app.
    const QString work = folder.filePath(QStringLiteral("unpacked_") + selfId);
#ifdef Q_OS_WIN
    const QString script = folder.filePath(selfId + QStringLiteral("_apply.ps1"));
    // The script is written with a byte-order mark in front of its UTF-8 text.
    const QByteArray text =
        "\xEF\xBB\xBF" + keloApplyScript(QDir::toNativeSeparators(dest), QDir::toNativeSeparators(exe),
                                         QCoreApplication::applicationPid(), restart,
                                         QDir::toNativeSeparators(work), QDir::toNativeSeparators(package))
                             .toUtf8();
    const QString program = QStringLiteral("powershell.exe");
    const QStringList arguments{"-NoProfile",
                                "-ExecutionPolicy",
                                "Bypass",
                                "-WindowStyle",
                                "Hidden",
                                "-File",
                                QDir::toNativeSeparators(script)};
#else
    // The package is unpacked here, where entries leaving the folder can be refused; the script only
    // copies the unpacked folder once the program has ended.
    try {
        // A failed unpack is logged and marks the build as tried, so installPending will not retry
        // it.
        keloUnpack(package, work);
    } catch (const KeloUpdateError &error) {
        appendLog(package, QString::fromUtf8(error.what()));
        if (_prefs)
            _prefs->set(triedKey, QString::number(build));
        return false;
    }
    const QString script = folder.filePath(selfId + QStringLiteral("_apply.sh"));
    const QByteArray text =
        keloApplyShellScript(dest, exe, QCoreApplication::applicationPid(), restart, work, package).toUtf8();
    const QString program = QStringLiteral("/bin/sh");
    const QStringList arguments{script};
#endif
    QSaveFile out(script);
    // QSaveFile writes the script completely or not at all; a failure here returns before the
    // build is marked as tried.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return false;
    if (_prefs)
        _prefs->set(triedKey, QString::number(build));
    // The script is started now, so closing the window must not start it a second time.
    disarm();
    if (!QProcess::startDetached(program, arguments, folder.path()))
        return false;
    // The script waits for this process, so the app exits here to let the copy begin; without
    // restart the caller is already closing.
    if (restart)
        QCoreApplication::exit(0);
    return true;
}

void KeloUpdater::installOnExit(const QString &package, qint64 build, QQuickItem *context)
{
    // Only one window is watched at a time; without a window nothing is armed.
    disarm();
    _exitWindow = context ? context->window() : nullptr;
    if (!_exitWindow)
        return;
    _exitPackage = package;
    _exitBuild = build;
    _exitWindow->installEventFilter(this);
}

void KeloUpdater::disarm()
{
    if (_exitWindow)
        _exitWindow->removeEventFilter(this);
    _exitWindow = nullptr;
}

// The close request of the window: the script is started before the window goes, and the close
// goes on as usual.
bool KeloUpdater::eventFilter(QObject *watched, QEvent *event)
{
    // disarm comes first so apply runs once; restart is false because the window is already
    // closing and apply must not exit the app itself.
    if (watched == _exitWindow && event->type() == QEvent::Close) {
        disarm();
        apply(_exitPackage, _exitBuild, false);
    }
    return QObject::eventFilter(watched, event);
}
