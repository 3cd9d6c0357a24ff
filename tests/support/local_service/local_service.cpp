/*
 * Starts the service binary as a child process on a fresh temporary data folder, reads the port it
 * reports, and then drives its test endpoints by sending one blocking HTTP POST per call. start()
 * or startTls() must succeed before any control call, since control() refuses while isRunning() is
 * false. Every setter funnels through control(), and setFault() keeps the accepted rule list in
 * _rules so each call can resend the whole list. stop() ends the process and resets the port and
 * rules, but the data folder stays until the next start. Demo::totpCode() computes authenticator
 * codes locally and needs no running service.
 */
#include "local_service.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

// Seeding the demo accounts hashes their passwords, which takes long on a busy
// machine running many suites at once.
constexpr int startTimeoutMs = 60000;
constexpr int controlTimeoutMs = 10000;

} // namespace

LocalService::LocalService() = default;

LocalService::~LocalService()
{
    // Shuts the child down before the QProcess and the temporary folder are destroyed, so the
    // folder is not removed while the service still uses it.
    stop();
}

bool LocalService::startTls(const QStringList &extraArguments)
{
    const QString dir = QStringLiteral(ZOLMAR_TEST_TLS_DIR);
    // The TLS flags come first and the caller's arguments are appended after them.
    if (!start(QStringList{"--tls-cert", dir + "/service.pem", "--tls-key", dir + "/service.key"} +
               extraArguments))
        return false;
    _tls = true;
    return true;
}

QString LocalService::caFile()
{
    return QStringLiteral(ZOLMAR_TEST_TLS_DIR "/ca.pem");
}

bool LocalService::start(const QStringList &extraArguments)
{
    // Ends any earlier run first, so a second start() never leaves an older process running.
    stop();
    _tls = false;
    // Each start gets a new empty folder, and replacing the unique_ptr deletes the previous one.
    _dir = std::make_unique<QTemporaryDir>();
    if (!_dir->isValid())
        return false;
    // No placements cover the screens under test unless the test publishes some.
    QFile places(_dir->filePath(QStringLiteral("placements.json")));
    // A short write counts as failure: exactly the two bytes of "{}" must land.
    if (!places.open(QIODevice::WriteOnly) || places.write("{}") != 2)
        return false;
    places.close();
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system choose a free port, which the service reports on its first output
    // line.
    _process->start(QStringLiteral(ZOLMAR_SERVICE_BINARY),
                    QStringList{"--demo", "--faults", "--port", "0", "--data", _dir->path()} +
                        extraArguments);
    if (!_process->waitForStarted(startTimeoutMs))
        return false;
    const QDeadlineTimer deadline(startTimeoutMs);
    // Waits for a whole line rather than any bytes, because the port line may arrive in pieces;
    // the shared deadline caps the total wait at startTimeoutMs.
    while (!_process->canReadLine()) {
        if (deadline.hasExpired() || !_process->waitForReadyRead(int(deadline.remainingTime()))) {
            stop();
            return false;
        }
    }
    const QByteArray first = _process->readLine().trimmed();
    if (!first.startsWith("port ")) {
        stop();
        return false;
    }
    // For "port 41234", mid(5) yields "41234". Text that is not a number gives 0, which makes
    // start() return false below.
    _port = quint16(first.mid(5).toUInt());
    // The demo accounts follow the port line; they are kept for tests that want to show them.
    _process->waitForReadyRead(200);
    _startup = QString::fromUtf8(first + '\n' + _process->readAllStandardOutput());
    return _port != 0;
}

void LocalService::stop()
{
    if (_process && _process->state() != QProcess::NotRunning) {
        // Asks politely first and escalates to kill() only when the process has not ended within 5
        // s.
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
    _port = 0;
    // The rules belong to the process that was just ended, so the next start() begins with none.
    _rules = {};
}

bool LocalService::isRunning() const
{
    return _process && _process->state() == QProcess::Running && _port != 0;
}

QString LocalService::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(_tls ? "https" : "http").arg(_port);
}

QString LocalService::dataDir() const
{
    return _dir ? _dir->path() : QString();
}

std::optional<QJsonObject> LocalService::control(const QString &path, const QJsonObject &body)
{
    if (!isRunning())
        return std::nullopt;
    QSslSocket socket;
    if (_tls) {
        // setCaCertificates replaces the default CA list, so only the test CA from caFile() can
        // vouch for the service's certificate.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile()));
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), _port);
        if (!socket.waitForEncrypted(controlTimeoutMs))
            return std::nullopt;
    } else {
        socket.connectToHost(QStringLiteral("127.0.0.1"), _port);
        if (!socket.waitForConnected(controlTimeoutMs))
            return std::nullopt;
    }
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // "Connection: close" makes the service close the socket after its answer, which is what ends
    // the read loop below.
    socket.write("POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(_port) +
                 "\r\nConnection: close\r\n"
                 "Content-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(payload.size()) + "\r\n\r\n" + payload);
    QByteArray answer;
    const QDeadlineTimer deadline(controlTimeoutMs);
    // Collects data until the peer disconnects or controlTimeoutMs passes; the readAll() after the
    // loop picks up bytes that were still buffered when the state changed.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(int(deadline.remainingTime())))
            answer += socket.readAll();
    }
    answer += socket.readAll();
    const qsizetype split = answer.indexOf("\r\n\r\n");
    // Only a 200 status counts, and the body starts after the first blank line. An answer whose
    // body is not a JSON object also yields nothing, so the bool wrappers report false.
    if (!answer.startsWith("HTTP/1.1 200") || split < 0)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(answer.mid(split + 4));
    return document.isObject() ? std::optional(document.object()) : std::nullopt;
}

bool LocalService::setOffline(const QString &pathPrefix, bool offline)
{
    return control(QStringLiteral("/__faults/offline"), {{"prefix", pathPrefix}, {"offline", offline}})
        .has_value();
}

bool LocalService::setFault(const QJsonObject &rule)
{
    // Works on a copy and stores it only after the service accepted it, so a refused rule is left
    // out of the list sent by later calls.
    QJsonArray rules = _rules;
    rules.append(rule);
    if (!control(QStringLiteral("/__faults"), {{"rules", rules}}))
        return false;
    _rules = rules;
    return true;
}

bool LocalService::clearFaults()
{
    _rules = {};
    return control(QStringLiteral("/__faults/clear"), {}).has_value();
}

bool LocalService::advanceClock(qint64 seconds)
{
    return control(QStringLiteral("/__faults/clock"), {{"advance_s", double(seconds)}}).has_value();
}

bool LocalService::setPlacements(const QJsonObject &byLanguage)
{
    return control(QStringLiteral("/__faults/placements"), {{"placements", byLanguage}}).has_value();
}

bool LocalService::showDemoPlacements()
{
    return control(QStringLiteral("/__faults/placements"), {}).has_value();
}

bool LocalService::showEveryPlacement()
{
    QFile file(QStringLiteral(ZOLMAR_TEST_PLACEMENTS_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument set = QJsonDocument::fromJson(file.readAll());
    return set.isObject() && setPlacements(set.object());
}

bool LocalService::offerUpdate(qint64 build)
{
    return control(QStringLiteral("/__faults/update"), {{"build", double(build)}}).has_value();
}

bool LocalService::hideApps(const QStringList &ids)
{
    return control(QStringLiteral("/__faults/registry"), {{"hide", QJsonArray::fromStringList(ids)}})
        .has_value();
}

std::optional<QJsonObject> LocalService::publishUpdate(qint64 build, const QString &package,
                                                       const QJsonObject &declared)
{
    QJsonObject body = declared;
    body.insert("build", double(build));
    body.insert("package", package);
    const std::optional<QJsonObject> answer = control(QStringLiteral("/__faults/update"), body);
    return answer ? std::optional(answer->value("windows").toObject()) : std::nullopt;
}

QString LocalService::Demo::totpCode(qint64 unixSeconds)
{
    // Counts 30-second steps and writes the count big-endian into 8 bytes; for unixSeconds 95 the
    // step is 3 and the counter is seven zero bytes followed by 0x03.
    const quint64 step = quint64(unixSeconds / 30);
    QByteArray counter(8, 0);
    for (int i = 0; i < 8; ++i)
        counter[7 - i] = char((step >> (8 * i)) & 0xFF);
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, totpSecret, QCryptographicHash::Sha1);
    // The low nibble of the last byte chooses an offset from 0 to 15, so offset+3 stays inside the
    // 20-byte SHA-1 result; the top bit is masked to keep the value positive.
    const int offset = mac.at(mac.size() - 1) & 0x0F;
    const quint32 binary = (quint32(uchar(mac[offset]) & 0x7F) << 24) |
                           (quint32(uchar(mac[offset + 1])) << 16) | (quint32(uchar(mac[offset + 2])) << 8) |
                           quint32(uchar(mac[offset + 3]));
    // Keeps the last six decimal digits, left-padded with zeros, so 1234 becomes "001234".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}
