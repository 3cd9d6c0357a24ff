// The local service under many concurrent clients: each keeps one kept-alive connection and goes round
// the mail client's everyday requests — the inbox list, a conversation, the poll — as fast as the
// answers come. Optionally with misbehaving clients alongside: one that pipelines requests and never
// reads the answers, slow clients that send a byte of their headers now and then, and large uploads
// without a session. Prints throughput and latency percentiles per request kind.
//
//   bench_server_load --service build/ci/bin/zolmar-service [--clients 200] [--seconds 20] [--adversaries]
//
// Traffic goes only to the service it starts on 127.0.0.1, and stops after the given time.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Kinds counts the request kinds; clients cycle through them with step % Kinds.
enum Kind { List, Open, Poll, Kinds };
const char *const kindNames[Kinds] = {"list", "open", "poll"};

// One signed-in user: its session cookie, the thread ids from its first page of all mail, and its
// poll cursor.
struct Account
{
    QByteArray cookie;
    QList<qint64> threads;
    qint64 cursor = 0;
};

// Shared by every client; all of them run on the main thread's event loop, so they append without
// locks.
struct Figures
{
    std::array<std::vector<qint64>, Kinds> latencyUs;
    qint64 failures = 0;
    // True only during the measured window, so warm-up and shutdown answers are not counted.
    bool measuring = false;
};

// The statuses and bodies of the complete answers at the front of `buffer`, which loses them.
bool takeAnswer(QByteArray &buffer, int &status, QByteArray &body)
{
    // Returns false and leaves the buffer untouched until the headers and the whole body have
    // arrived.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QByteArray head = buffer.left(end).toLower();
    const qsizetype at = head.indexOf("content-length:");
    // 15 is the length of "content-length:"; the header name is matched on the lower-cased head,
    // and a missing header means an empty body.
    const qint64 length =
        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    if (buffer.size() < end + 4 + length)
        return false;
    // The status code sits at bytes 9 to 11, right after "HTTP/1.1 ".
    status = buffer.mid(9, 3).toInt();
    body = buffer.mid(end + 4, length);
    // Removes exactly one answer, so the next one, if any, starts at the front.
    buffer.remove(0, end + 4 + length);
    return true;
}

QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &cookie,
                   const QByteArray &body = {})
{
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n";
    if (!cookie.isEmpty())
        out += "Cookie: " + cookie + "\r\n";
    // Only requests with a body get Content-Type and Content-Length; the GETs send neither.
    if (!body.isEmpty())
        out +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

// One request on its own connection, waiting for the answer.
QJsonObject call(quint16 port, const QByteArray &bytes)
{
    // Blocking helper for setup before the event loop runs: 5 s to connect, 30 s for the answer,
    // and an empty object on any failure.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes);
    QByteArray buffer;
    int status = 0;
    QByteArray body;
    const QDeadlineTimer deadline(30000);
    // Reads until one whole answer is in the buffer, the deadline passes or no data arrives in the
    // time left.
    while (!takeAnswer(buffer, status, body) && !deadline.hasExpired() &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        buffer += socket.readAll();
    return QJsonDocument::fromJson(body).object();
}

class Client : public QObject
{
public:
    // offset starts client i at kind i % 3, so the clients do not all ask for the same thing at
    // once.
    Client(quint16 port, const Account &account, Figures &figures, int offset)
        : _port(port), _account(account), _figures(figures), _step(offset)
    {
        // Connecting sends the first request and each complete answer sends the next, so every
        // client has exactly one request in flight.
        connect(&_socket, &QTcpSocket::connected, this, &Client::next);
        connect(&_socket, &QTcpSocket::readyRead, this, &Client::read);
        // A connection lost while running counts as a failure and is reopened after 10 ms.
        connect(&_socket, &QTcpSocket::disconnected, this, [this] {
            if (!_stopped) {
                ++_figures.failures;
                QTimer::singleShot(10, this, &Client::start);
            }
        });
    }
    void start()
    {
        // Drops any half-read answer from a lost connection before reconnecting.
        _buffer.clear();
        _socket.connectToHost(QStringLiteral("127.0.0.1"), _port);
    }
    void stop()
    {
        _stopped = true;
        _socket.abort();
    }

private:
    void next()
    {
        _kind = Kind(_step % Kinds);
        QByteArray target;
        switch (_kind) {
        case List:
            target = "/api/v1/mail/threads?view=inbox&page=0";
            break;
        case Open:
            // Successive Open requests walk the account's threads as (step / 3) % count; the max
            // avoids a modulo by zero, and an empty list yields id 0 from value().
            target = "/api/v1/mail/threads/" +
                     QByteArray::number(_account.threads.value(
                         (_step / Kinds) % std::max<qsizetype>(1, _account.threads.size())));
            break;
        case Poll:
        // Kinds never comes out of the modulo; it shares the poll branch so every enum value is
        // handled.
        case Kinds:
            target = "/api/v1/mail/poll?since=" + QByteArray::number(_account.cursor);
            break;
        }
        // Latency runs from writing the request to having its whole answer.
        _clock.start();
        _socket.write(request("GET", target, _account.cookie));
    }
    void read()
    {
        _buffer += _socket.readAll();
        int status = 0;
        QByteArray body;
        // An incomplete answer waits for the next readyRead.
        if (!takeAnswer(_buffer, status, body))
            return;
        // Non-200 answers count as failures only while measuring.
        if (_figures.measuring) {
            if (status == 200)
                _figures.latencyUs[_kind].push_back(_clock.nsecsElapsed() / 1000);
            else
                ++_figures.failures;
        }
        ++_step;
        // A stopped client sends nothing more.
        if (!_stopped)
            next();
    }

    quint16 _port;
    // A reference into main's accounts vector, which is filled before any client exists and not
    // changed afterwards.
    const Account &_account;
    Figures &_figures;
    QTcpSocket _socket;
    QByteArray _buffer;
    QElapsedTimer _clock;
    int _step;
    Kind _kind = List;
    bool _stopped = false;
};

// The misbehaving clients: each kind is bounded in what it sends.
class Adversaries : public QObject
{
public:
    explicit Adversaries(quint16 port) : _port(port)
    {
        auto *greedy = open();
        // Each padded request is about 2.5 KB, so 8000 of them come to about 20 MB, written at
        // once on one connection.
        const QByteArray padded =
            "GET /static/kelo-apps.json HTTP/1.1\r\nHost: x\r\nX-Pad: " + QByteArray(2500, 'p') + "\r\n\r\n";
        greedy->write(padded.repeated(8000)); // 20 MB, never an answer read
        for (int i = 0; i < 100; ++i)
            _slow.push_back(open());
        // Ten uploads without a cookie announce 26,000,000 bytes but send only 1 MiB of it.
        for (int i = 0; i < 10; ++i) {
            QTcpSocket *upload = open();
            upload->write(
                "POST /api/v1/mail/attachments HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                "boundary=b\r\nContent-Length: 26000000\r\n\r\n" +
                QByteArray(1024 * 1024, 'u'));
        }
        // Each second every slow socket reconnects if needed, sends the start of a request the
        // first time and one byte after that, and discards whatever the service sends back.
        connect(&_drip, &QTimer::timeout, this, [this] {
            for (QTcpSocket *slow : _slow) {
                if (slow->state() != QAbstractSocket::ConnectedState)
                    slow->connectToHost(QStringLiteral("127.0.0.1"), _port);
                slow->write(slow->property("sent").toBool()
                                ? "x"
                                : "GET /static/kelo-apps.json HTTP/1.1\r\nX-Slow: ");
                slow->setProperty("sent", true);
                slow->readAll();
            }
        });
        _drip.start(1000);
    }
    void stop()
    {
        _drip.stop();
        for (const auto &socket : _sockets)
            socket->abort();
    }

private:
    QTcpSocket *open()
    {
        // _sockets owns every socket; _slow holds plain pointers to the slow ones, valid as long
        // as this object lives.
        _sockets.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket *socket = _sockets.back().get();
        socket->connectToHost(QStringLiteral("127.0.0.1"), _port);
        // A lost connection clears "sent", so the next tick starts the request over.
        QObject::connect(socket, &QTcpSocket::disconnected, socket,
                         [socket] { socket->setProperty("sent", false); });
        return socket;
    }

    quint16 _port;
    std::vector<std::unique_ptr<QTcpSocket>> _sockets;
    std::vector<QTcpSocket *> _slow;
    QTimer _drip;
};

qint64 percentile(std::vector<qint64> &values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption serviceOption("service", "The zolmar-service program.", "path");
    const QCommandLineOption clientsOption("clients", "Concurrent clients.", "n", "200");
    const QCommandLineOption secondsOption("seconds", "Measured seconds (after 3 s of warm-up).", "s", "20");
    const QCommandLineOption adversariesOption("adversaries", "Add the misbehaving clients.");
    parser.addOptions({serviceOption, clientsOption, secondsOption, adversariesOption});
    parser.addHelpOption();
    parser.process(app);
    if (!parser.isSet(serviceOption))
        parser.showHelp(2);
    // Clients are kept to 1–1000 and seconds to 1–300; a non-number reads as 0 and becomes 1.
    const int clients = std::clamp(parser.value(clientsOption).toInt(), 1, 1000);
    const int seconds = std::clamp(parser.value(secondsOption).toInt(), 1, 300);

    QTemporaryDir data;
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice of port to the service, which the first line of its output then
    // reports.
    service.start(parser.value(serviceOption), {"--demo", "--port", "0", "--data", data.path()});
    if (!service.waitForStarted() || !service.waitForReadyRead(30000))
        return 1;
    // Skips the first five characters of that line and reads the rest as the port.
    const quint16 port = quint16(service.readLine().trimmed().mid(5).toUInt());

    const QList<QPair<QByteArray, QByteArray>> users{{"asha", "asha-demo-1"},   {"ravi", "ravi-demo-1"},
                                                     {"arjun", "demo-pass-1"},  {"sita", "demo-pass-1"},
                                                     {"vikram", "demo-pass-1"}, {"lakshmi", "demo-pass-1"}};
    std::vector<Account> accounts;
    // Signs in each listed user over its own connection and records its threads and poll cursor
    // before any load starts.
    for (const auto &[user, password] : users) {
        Account account;
        const QJsonObject login =
            call(port, request("POST", "/api/v1/auth/login", {},
                               QJsonDocument(QJsonObject{{"username", QString::fromLatin1(user)},
                                                         {"password", QString::fromLatin1(password)}})
                                   .toJson(QJsonDocument::Compact)));
        account.cookie = "kelo_session=" + login.value("token").toString().toLatin1();
        for (const QJsonValue &item :
             call(port, request("GET", "/api/v1/mail/threads?view=all&page=0", account.cookie))
                 .value("items")
                 .toArray())
            account.threads.append(item.toObject().value("thread_id").toInteger());
        account.cursor = call(port, request("GET", "/api/v1/mail/poll?since=0", account.cookie))
                             .value("cursor")
                             .toInteger();
        accounts.push_back(account);
    }

    Figures figures;
    std::unique_ptr<Adversaries> adversaries;
    // The misbehaving clients connect before the measured clients start.
    if (parser.isSet(adversariesOption))
        adversaries = std::make_unique<Adversaries>(port);
    std::vector<std::unique_ptr<Client>> running;
    for (int i = 0; i < clients; ++i) {
        // Clients share the six accounts in turn: client i uses account i % 6.
        running.push_back(std::make_unique<Client>(port, accounts[size_t(i) % accounts.size()], figures, i));
        running.back()->start();
    }
    QElapsedTimer measured;
    // Three seconds of warm-up before measuring begins.
    QTimer::singleShot(3000, [&] {
        figures.measuring = true;
        measured.start();
    });
    // At the end of the window: stop all clients, print the table, end the service and leave the
    // event loop.
    QTimer::singleShot(3000 + seconds * 1000, [&] {
        figures.measuring = false;
        const double elapsed = double(measured.nsecsElapsed()) / 1e9;
        for (auto &client : running)
            client->stop();
        if (adversaries)
            adversaries->stop();
        std::vector<qint64> all;
        std::printf("| Requests | Count | Throughput | p50 | p99 | max |\n|---|---|---|---|---|---|\n");
        for (int kind = 0; kind < Kinds; ++kind) {
            // percentile sorts each vector, and `all` gathers every kind for the last row.
            std::vector<qint64> &values = figures.latencyUs[size_t(kind)];
            all.insert(all.end(), values.begin(), values.end());
            const size_t count = values.size();
            std::printf("| %s | %zu | %.0f/s | %.2f ms | %.2f ms | %.2f ms |\n", kindNames[kind], count,
                        double(count) / elapsed, double(percentile(values, 0.5)) / 1000,
                        double(percentile(values, 0.99)) / 1000, double(percentile(values, 1.0)) / 1000);
        }
        std::printf("| all | %zu | %.0f/s | %.2f ms | %.2f ms | %.2f ms |\n", all.size(),
                    double(all.size()) / elapsed, double(percentile(all, 0.5)) / 1000,
                    double(percentile(all, 0.99)) / 1000, double(percentile(all, 1.0)) / 1000);
        std::printf("failures (not 200, or connection lost): %lld\n",
                    static_cast<long long>(figures.failures));
        std::fflush(stdout);
        // Asks the service to end and waits up to 10 s for it.
        service.terminate();
        service.waitForFinished(10000);
        QCoreApplication::quit();
    });
    return app.exec();
}
