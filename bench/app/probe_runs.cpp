/*
 * Prepares everything a probe run needs and summarises what the runs report. A BenchHome owns a
 * temporary folder. environment() points the child's XDG data, config and cache folders and
 * ZOLMAR_BASE_URL there, and signIn first points this process at the same folders, so the
 * preferences and saved inbox it writes are the ones the probe later reads. sendMails fills the
 * service from a second account with throw-away preferences. runProbe starts bench_window_probe
 * beside this program, passes the launch time, and parses the last line of its output. median and
 * spread reduce per-round lists to table cells.
 */
#include "probe_runs.h"

#include "api/api.h"
#include "api/mail_service.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "store/mail_store.h"
#include "store/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>

#include <QCoro/QCoroTask>

#include <algorithm>

#include <time.h>

namespace {

// A credential store that keeps nothing, for the sender of the benchmark's mail:
// the user under test keeps the one entry of the real store.
class NoCredentials : public Credentials
{
public:
    // Reading yields an empty entry, writing reports failure and keeps nothing, and removing
    // reports success.
    QCoro::Task<Entry> read(QString) override { co_return Entry{}; }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
};

// Both this process and the probe read CLOCK_MONOTONIC, so a launch time taken here can be
// subtracted from frame times taken there.
qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const QString domain = QStringLiteral("zolmar.test");

} // namespace

BenchHome::BenchHome(QString baseUrl) : _baseUrl(std::move(baseUrl)) {}

QProcessEnvironment BenchHome::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each BenchHome has its own QTemporaryDir, which is deleted when the BenchHome is destroyed.
    const QDir dir(_dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("ZOLMAR_BASE_URL"), _baseUrl);
    return env;
}

// The preference store of the app lives where this process now looks for it.
void BenchHome::_enter() const
{
    const QProcessEnvironment env = environment();
    // This must run before Prefs::defaultPath() in signIn: the path is resolved in this process,
    // so this process's own environment and application names must match what the probe will see.
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, env.value(QString::fromLatin1(name)).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("ZOLMAR"));
    QCoreApplication::setApplicationName(QStringLiteral("postdesk"));
}

bool BenchHome::signIn(const QString &user, const QString &password)
{
    _enter();
    Prefs prefs(Prefs::defaultPath());
    Credentials credentials;
    Api api(_baseUrl);
    Session session(&api, &prefs, &credentials);
    MailService svc(&api);
    MailStore store(&svc, &prefs, domain);
    // waitFor runs the event loop until the coroutine finishes, turning the asynchronous sign-in
    // into a blocking step.
    const LoginResult login = QCoro::waitFor(session.login(user, password));
    if (!login.ok)
        return false;
    // As the gate does for a newly signed-in user: the copies are kept per user.
    store.setUser(user);
    QCoro::waitFor(store.load());
    try {
        // The first inbox page is fetched and saved under this key. It is the copy a later --rows
        // start draws while the service is out of reach, and any exception from the fetch makes
        // the sign-in count as failed.
        QCoro::waitFor(store.cached(QStringLiteral("list|inbox|0|"), [&svc] {
            return svc.threads(0, QString(), QStringLiteral("inbox"), 0);
        }));
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

bool sendMails(const QString &baseUrl, const QString &from, const QString &password, const QString &to,
               int count)
{
    // The sender's preference file lives in a temporary folder removed on return, so it never
    // touches any BenchHome.
    QTemporaryDir dir;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.sqlite")));
    NoCredentials credentials;
    Api api(baseUrl);
    Session session(&api, &prefs, &credentials);
    MailService svc(&api);
    if (!QCoro::waitFor(session.login(from, password)).ok)
        return false;
    try {
        // Mails are numbered from 1 (i = 0 gives "Trip plan, part 1") and sent one at a time. The
        // first exception stops the loop and returns false, while the mails already sent stay on
        // the service.
        for (int i = 0; i < count; ++i) {
            const QJsonObject body{
                {"to", QJsonArray{to}},
                {"subject", QStringLiteral("Trip plan, part %1").arg(i + 1)},
                {"body", QStringLiteral("Day %1: the train leaves at 6:40 from platform 2; tickets attached "
                                        "to the first mail. बाकी विवरण कल भेजूँगा।")
                             .arg(i + 1)}};
            QCoro::waitFor(svc.send(body));
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

QString unreachableBaseUrl()
{
    // A port the system just handed out and took back: nothing listens there.
    QTcpServer server;
    // Port 0 lets the system pick a free port. Closing the server releases it, so the returned URL
    // has no listener unless something else takes that port.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QJsonObject runProbe(QStringList arguments, const QProcessEnvironment &environment)
{
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The probe's errors go straight to this terminal, while stdout is captured for the result.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_window_probe");
    // The timestamp is taken just before start, so the time to start the process is part of
    // firstFrameMs for both kinds of window.
    arguments << QStringLiteral("--launched") << QString::number(monotonicNs());
    probe.start(program, arguments);
    // 600000 ms is ten minutes. After a kill, the second wait lets the process be reaped before
    // the error is returned.
    if (!probe.waitForFinished(600000)) {
        probe.kill();
        probe.waitForFinished();
        return {{"error", QStringLiteral("the probe did not finish")}};
    }
    const QByteArray out = probe.readAllStandardOutput().trimmed();
    // Only the last line is parsed, so earlier output is ignored. With a single line, lastIndexOf
    // gives -1 and mid(0) keeps the whole output.
    const QByteArray line = out.mid(out.lastIndexOf('\n') + 1);
    const QJsonObject result = QJsonDocument::fromJson(line).object();
    // Output that is not a JSON object parses to an empty object and is reported together with the
    // exit code.
    if (result.isEmpty())
        return {{"error", QStringLiteral("the probe printed no result (exit %1)").arg(probe.exitCode())}};
    return result;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // An odd count takes the middle value: {3,1,2} sorts to 1,2,3 and gives 2. An even count
    // averages the two middle values: {4,1,3,2} gives (2+3)/2 = 2.5. The list is taken by value,
    // so the caller's order is kept.
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

QString spread(const QList<double> &values, int decimals)
{
    // An empty list shows a dash instead of numbers.
    if (values.isEmpty())
        return QStringLiteral("–");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // {10, 12, 11} with one decimal reads "11.0 (10.0–12.0)".
    return QStringLiteral("%1 (%2–%3)")
        .arg(median(values), 0, 'f', decimals)
        .arg(*low, 0, 'f', decimals)
        .arg(*high, 0, 'f', decimals);
}
