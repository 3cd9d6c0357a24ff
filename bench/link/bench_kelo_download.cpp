// The download of an update package from the local service over TLS, next to curl fetching the
// same file in the same run: throughput, and the peak memory (VmHWM) of the downloading process for
// a small and a large package. The package is streamed to disk, so the peak must not follow its size.
// Each app download runs in a process of its own, so each peak belongs to one download.
//   build/default/bin/bench_kelo_download [runs]
#include "link/kelo_apps.h"
#include "link/kelo_http.h"
#include "link/kelo_update.h"
#include "local_service.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <algorithm>

namespace {

// One MiB; package sizes are multiples of it and throughput divides by it.
constexpr qint64 mega = 1024 * 1024;

// A line of /proc/self/status ("VmRSS", "VmHWM") in MiB.
double statusMiB(const char *field)
{
    // Linux only: reads the calling process's status file; 0 comes back when it cannot be opened
    // or the field is missing.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The values are in kB, so a line "VmHWM:   51200 kB" becomes 51200 / 1024 = 50 MiB.
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// One download as the app makes it; prints {"ms", "rssBefore", "peak"} or {"error"}.
int downloadOnce(const QStringList &arguments)
{
    // Child side: the arguments are program, --download, URL, size, SHA-256 and work folder, in
    // that order, as runChild passes them.
    installTrustedCa();
    KeloUpdate offer;
    offer.app = builtInKeloApps().at(0);
    offer.url = arguments.value(2);
    offer.size = arguments.value(3).toLongLong();
    offer.sha256 = arguments.value(4);
    KeloUpdater updater(nullptr, nullptr, keloHttp(), arguments.value(5));
    // Taken after the setup so the report can tell what the process held before the download apart
    // from its peak during it.
    const double before = statusMiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    QJsonObject result;
    try {
        // waitFor runs the coroutine to completion here; a thrown exception lands in the catch and
        // becomes the {"error"} result.
        QCoro::waitFor(updater.download(offer));
        // VmHWM never falls, so it covers the download together with everything the process did
        // before it.
        result = {
            {"ms", double(clock.nsecsElapsed()) / 1e6}, {"rssBefore", before}, {"peak", statusMiB("VmHWM")}};
    } catch (const std::exception &error) {
        result = {{"error", QString::fromUtf8(error.what())}};
    }
    // One compact JSON line; the parent parses only the last line of stdout.
    QTextStream(stdout) << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    // The exit code mirrors whether an error was reported.
    return result.contains("error") ? 1 : 0;
}

QJsonObject runChild(const QStringList &arguments)
{
    QProcess child;
    // The child's stderr goes straight through, while stdout is kept for the result line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--download")} + arguments);
    // Gives the child five minutes (300000 ms) before reporting it as unfinished.
    if (!child.waitForFinished(300000))
        return {{"error", QStringLiteral("the download did not finish")}};
    const QByteArray out = child.readAllStandardOutput().trimmed();
    // Anything printed before the last line is ignored; if that line is not a JSON object the
    // result is empty, has no "ms", and main reports a failure.
    return QJsonDocument::fromJson(out.mid(out.lastIndexOf('\n') + 1)).object();
}

// curl's own transfer time (connection and TLS included, process start not).
double curlMs(const QString &url, const QString &target)
{
    QProcess curl;
    // -w %{time_total} prints curl's total time in seconds, turned into ms below; -1 marks a
    // failed or unfinished transfer.
    curl.start(QStringLiteral("curl"),
               {"-sS", "--cacert", LocalService::caFile(), "-o", target, "-w", "%{time_total}", url});
    if (!curl.waitForFinished(300000) || curl.exitCode() != 0)
        return -1;
    return curl.readAllStandardOutput().trimmed().toDouble() * 1000.0;
}

// Takes a copy so sorting leaves the caller's list alone; with an even count it averages the
// middle two, so {4, 1, 3, 2} gives 2.5. runs is at least 1, so the lists passed here are never
// empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Set before the mode check, so both the parent and each child process it starts set it.
    qputenv("ZOLMAR_CA_FILE", LocalService::caFile().toUtf8());
    if (arguments.value(1) == QLatin1String("--download"))
        return downloadOnce(arguments);

    // Defaults to 5 runs; a non-number reads as 0 and is raised to 1.
    const int runs = std::max(1, arguments.value(1, QStringLiteral("5")).toInt());
    QTextStream out(stdout);
    LocalService service;
    if (!service.startTls()) {
        out << "the local service did not start\n";
        return 1;
    }
    QTemporaryDir dir;
    out << "| Package | App (median of " << runs << ") | curl (median) | App ÷ curl time | App peak RSS "
        << "(VmHWM) | App RSS before the download |\n|---|---|---|---|---|---|\n";
    // Each package is published under a build number one higher than the last, starting just above
    // appBuild.
    qint64 build = appBuild;
    for (const qint64 size : {10 * mega, 50 * mega}) {
        // Incompressible bytes, as a packed program folder is.
        QByteArray bytes(size, Qt::Uninitialized);
        // The same seed for both sizes; the fill writes size / 4 32-bit words, which covers every
        // byte since both sizes divide by 4.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const QString package = dir.filePath(QStringLiteral("package-%1.zip").arg(size));
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return 1;
        file.close();
        // The returned object supplies the URL ("zip") and the SHA-256 that the child downloads
        // and checks.
        const std::optional<QJsonObject> windows = service.publishUpdate(++build, package);
        if (!windows) {
            out << "the package was not published\n";
            return 1;
        }
        QList<double> app, curl, peak, before;
        for (int run = 0; run < runs; ++run) {
            // A fresh work folder per run, deleted afterwards, so no run sees another run's files.
            const QString work = dir.filePath(QStringLiteral("work-%1").arg(run));
            const QJsonObject result = runChild({windows->value("zip").toString(), QString::number(size),
                                                 windows->value("sha256").toString(), work});
            QDir(work).removeRecursively();
            if (!result.contains("ms")) {
                out << "the app's download failed: " << result.value("error").toString() << '\n';
                return 1;
            }
            app.append(result.value("ms").toDouble());
            peak.append(result.value("peak").toDouble());
            before.append(result.value("rssBefore").toDouble());
            // curl fetches the same URL right after each app run, so both see the service in the
            // same state.
            const double ms =
                curlMs(windows->value("zip").toString(), dir.filePath(QStringLiteral("curl.zip")));
            if (ms < 0) {
                out << "curl failed\n";
                return 1;
            }
            curl.append(ms);
        }
        // Throughput is MiB over median ms times 1000: 10 MiB in 400 ms gives 25 MiB/s.
        const double mib = double(size) / mega;
        out << QStringLiteral("| %1 MiB | %2 ms (%3 MiB/s) | %4 ms (%5 MiB/s) | %6× | %7 MiB | %8 MiB |\n")
                   .arg(mib)
                   .arg(median(app), 0, 'f', 0)
                   .arg(mib / median(app) * 1000, 0, 'f', 0)
                   .arg(median(curl), 0, 'f', 0)
                   .arg(mib / median(curl) * 1000, 0, 'f', 0)
                   .arg(median(app) / median(curl), 0, 'f', 2)
                   .arg(median(peak), 0, 'f', 1)
                   .arg(median(before), 0, 'f', 1);
        out.flush();
    }
    return 0;
}
