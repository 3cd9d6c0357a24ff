#include "http.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <limits>

#include <sys/ioctl.h>

namespace zs {

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qint64 maxDiscardBytes = 256LL * 1024 * 1024;
// What Qt may hold of a connection's unread bytes; beyond it the client waits on TCP.
constexpr qint64 socketReadBuffer = 64 * 1024;

QByteArray answerBytes(const HttpResponse &response, bool keepAlive, bool cutMidBody)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    out += cutMidBody ? response.body.left(response.body.size() / 2) : response.body;
    return out;
}

} // namespace

class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, HttpServer *server) : QObject(socket), _socket(socket), _server(server)
    {
        socket->setReadBufferSize(socketReadBuffer);
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::pump);
        connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::written);
        _server->_connections.append(this);
        armTimer();
    }
    ~HttpConnection() override
    {
        if (_server)
            _server->_connections.removeOne(this);
    }

    // Kept alive with nothing under way: the connection to close when a new one needs room. Bytes
    // the system holds for us but we have not read yet count as a request under way.
    [[nodiscard]] bool idle() const
    {
        int unread = 0;
        return !_closing && !_busy && _discard == 0 && _buffer.isEmpty() && _socket->bytesAvailable() == 0 &&
               _socket->bytesToWrite() == 0 &&
               ::ioctl(int(_socket->socketDescriptor()), FIONREAD, &unread) == 0 && unread == 0;
    }
    // The server goes first when the program ends; its connections go with their sockets after it.
    void forgetServer() { _server = nullptr; }
    void close()
    {
        _discard = 0;
        _closing = true;
        _socket->disconnectFromHost();
        armTimer();
    }

private:
    enum class Phase { None, Idle, Head, Body, Discard, Writing, Closing };

    [[nodiscard]] const HttpLimits &limits() const { return _server->_limits; }

    // Takes requests off the connection one at a time. Nothing more is read while an answer is being
    // worked out or is still on its way out: the unread bytes stay with TCP, which stops the client.
    void pump()
    {
        while (_discard == 0 && !_closing && !_busy) {
            if (_socket->bytesToWrite() > 0)
                break;
            if (takeRequest())
                continue;
            if (_closing)
                break;
            const qint64 room = std::min<qint64>(wanted() - _buffer.size(), _socket->bytesAvailable());
            if (room <= 0)
                break;
            _buffer += _socket->read(room);
        }
        if (_discard > 0)
            discard();
        armTimer();
    }

    void written()
    {
        _phase = Phase::None; // progress: the write stall is timed afresh
        if (_closing)
            armTimer();
        else
            pump();
    }

    [[nodiscard]] qint64 wanted() const { return _haveHead ? _bodyLength : maxHeadBytes + 4; }

    // Takes one complete request off the buffer and answers it; false while more bytes are needed.
    bool takeRequest()
    {
        if (!_haveHead) {
            if (bareLineFeed()) {
                fail(400, QStringLiteral("Lines of the request must end in CR LF."));
                return false;
            }
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (_buffer.size() > maxHeadBytes)
                    fail(431, QStringLiteral("The request headers are too large."));
                return false;
            }
            if (end > maxHeadBytes) {
                fail(431, QStringLiteral("The request headers are too large."));
                return false;
            }
            const QByteArray head = _buffer.left(end);
            _buffer.remove(0, end + 4);
            _checked = 0;
            if (!parseHead(head))
                return false;
            _haveHead = true;
            if (admit())
                return false;
        }
        if (_buffer.size() < _bodyLength)
            return false;
        _request.body = _buffer.left(_bodyLength);
        _buffer.remove(0, _bodyLength);
        _haveHead = false;
        dispatch();
        return true;
    }

    // A line ended by LF alone: a client (or something between) that frames requests differently
    // from us, so nothing it sends can be trusted to start where we think it does.
    // Only the head is looked at: a body is the client's own bytes, LF or not.
    bool bareLineFeed()
    {
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n", qMax<qsizetype>(0, _checked - 3));
        const qsizetype limit = headEnd < 0 ? _buffer.size() : headEnd + 4;
        for (; _checked < limit; ++_checked) {
            if (_buffer[_checked] == '\n' && (_checked == 0 || _buffer[_checked - 1] != '\r'))
                return true;
        }
        return false;
    }

    bool parseHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
            fail(400, QStringLiteral("Malformed request line."));
            return false;
        }
        _request = HttpRequest{};
        _request.method = start[0];
        _request.peer = _socket->peerAddress();
        _request.secure = qobject_cast<QSslSocket *>(_socket) != nullptr;
        const QByteArray target = start[1];
        const qsizetype q = target.indexOf('?');
        const QByteArray rawPath = q < 0 ? target : target.left(q);
        if (!rawPath.startsWith('/')) {
            fail(400, QStringLiteral("Malformed request target."));
            return false;
        }
        _request.path = QUrl::fromPercentEncoding(rawPath);
        if (q >= 0)
            _request.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
        _keepAlive = start[2] == "HTTP/1.1";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                fail(400, QStringLiteral("Malformed header line."));
                return false;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            QByteArray &slot = _request.headers[name];
            slot = slot.isEmpty() ? value : slot + (name == "cookie" ? "; " : ", ") + value;
        }
        const QByteArray connection = _request.header("connection").toLower();
        if (connection.contains("close"))
            _keepAlive = false;
        else if (connection.contains("keep-alive"))
            _keepAlive = true;
        if (_request.headers.contains("transfer-encoding")) {
            fail(411, QStringLiteral("Send the body with a Content-Length."));
            return false;
        }
        _bodyLength = 0;
        if (_request.headers.contains("content-length")) {
            bool ok = false;
            const QByteArray declared = _request.header("content-length");
            _bodyLength = declared.toLongLong(&ok);
            if (!ok || _bodyLength < 0 || declared.startsWith('+')) {
                fail(400, QStringLiteral("Malformed Content-Length."));
                return false;
            }
        }
        return true;
    }

    // Refused on its headers, before a single byte of the body is buffered. The body is still read
    // (and dropped) so that the client, which is busy sending it, gets to read the answer.
    bool admit()
    {
        const std::optional<HttpResponse> refusal = _server->_admission(_request, _bodyLength);
        if (!refusal)
            return false;
        _keepAlive = false;
        send(*refusal, false, false);
        _haveHead = false;
        _discard = std::min<qint64>(_bodyLength, maxDiscardBytes) - _buffer.size();
        _buffer.clear();
        if (_discard <= 0) {
            _discard = 0;
            close();
        }
        return true;
    }

    void dispatch()
    {
        const FaultPlan plan = _server->_planner ? _server->_planner(_request) : FaultPlan{};
        if (plan.drop == FaultPlan::Drop::BeforeAnswer) {
            _closing = true;
            _socket->abort();
            return;
        }
        HttpResponse response = _server->_handler(_request);
        if (!response.later) {
            answer(std::move(response), plan);
            return;
        }
        _busy = true;
        auto *watcher = new QFutureWatcher<HttpResponse>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, plan] {
            watcher->deleteLater();
            _busy = false;
            answer(outcome(watcher->future()), plan);
            pump();
        });
        watcher->setFuture(*response.later);
    }

    static HttpResponse outcome(const QFuture<HttpResponse> &future)
    {
        try {
            if (future.resultCount() > 0)
                return future.result();
        } catch (...) {
            return HttpResponse::error(500, QStringLiteral("The service failed to answer."));
        }
        return HttpResponse::error(503, QStringLiteral("The service is busy — try again."));
    }

    void answer(HttpResponse response, const FaultPlan &plan)
    {
        applyPlan(plan, response);
        if (plan.delayMs <= 0) {
            send(response, plan.drop == FaultPlan::Drop::MidBody);
            return;
        }
        _busy = true;
        QTimer::singleShot(plan.delayMs, this, [this, response, plan] {
            _busy = false;
            send(response, plan.drop == FaultPlan::Drop::MidBody);
            pump();
        });
    }

    static void applyPlan(const FaultPlan &plan, HttpResponse &response)
    {
        if (plan.status) {
            response.status = *plan.status;
            response.contentType = "application/json; charset=utf-8";
            response.headers.clear();
            response.body = QJsonDocument(QJsonObject{{"error", QStringLiteral("Injected failure.")}})
                                .toJson(QJsonDocument::Compact);
        }
        switch (plan.body) {
        case FaultPlan::Body::Normal:
            break;
        case FaultPlan::Body::Malformed:
            response.body = "{\"items\": [{\"thread_id\": 1, ";
            break;
        case FaultPlan::Body::NonUtf8:
            response.body = "{\"error\": \"\xff\xfe\xc3\x28 not text\"}";
            break;
        case FaultPlan::Body::Empty:
            response.body.clear();
            break;
        }
    }

    void discard()
    {
        _discard -= _socket->read(_discard).size();
        if (_discard <= 0) {
            _discard = 0;
            close();
        }
    }

    void send(const HttpResponse &response, bool cutMidBody, bool closeAfter = true)
    {
        const bool keep = _keepAlive && !cutMidBody;
        _socket->write(answerBytes(response, keep, cutMidBody));
        _phase = Phase::None;
        if (!keep) {
            _closing = true;
            if (closeAfter)
                _socket->disconnectFromHost();
        }
    }

    void fail(int status, const QString &message)
    {
        _keepAlive = false;
        send(HttpResponse::error(status, message), false);
    }

    [[nodiscard]] Phase phase() const
    {
        if (_discard > 0)
            return Phase::Discard;
        if (_closing)
            return Phase::Closing;
        if (_busy)
            return Phase::None; // our own work (or an injected delay) is not the client's to pay for
        if (_socket->bytesToWrite() > 0)
            return Phase::Writing;
        if (_haveHead)
            return Phase::Body;
        if (!_buffer.isEmpty() || _socket->bytesAvailable() > 0)
            return Phase::Head;
        return Phase::Idle;
    }

    // Each phase is timed from when it began; a new phase starts a new limit. The server's sweep
    // checks the deadlines, so a request costs no timer of its own.
    void armTimer()
    {
        const Phase now = phase();
        if (now == _phase)
            return;
        _phase = now;
        qint64 allowedMs = 0;
        switch (now) {
        case Phase::None:
            _deadline = 0;
            return;
        case Phase::Idle:
            allowedMs = limits().idleTimeoutMs;
            break;
        case Phase::Head:
            allowedMs = limits().requestTimeoutMs;
            break;
        case Phase::Body:
        case Phase::Discard:
            allowedMs = limits().requestTimeoutMs + std::max(_bodyLength, _discard) * 1000 /
                                                        std::max<qint64>(1, limits().minBodyBytesPerS);
            break;
        case Phase::Writing:
        case Phase::Closing:
            allowedMs = limits().writeStallMs;
            break;
        }
        _deadline = _server->_clock.elapsed() + allowedMs;
    }

public:
    void checkDeadline(qint64 now)
    {
        if (_deadline > 0 && now >= _deadline) {
            _deadline = 0;
            timedOut();
        }
    }

private:
    void timedOut()
    {
        switch (_phase) {
        case Phase::Head:
        case Phase::Body:
            fail(408, QStringLiteral("The request took too long to arrive."));
            armTimer();
            return;
        case Phase::Idle:
        case Phase::Discard:
            close();
            return;
        case Phase::Writing:
        case Phase::Closing:
        case Phase::None:
            _closing = true;
            _socket->abort();
            return;
        }
    }

    QTcpSocket *_socket;
    QPointer<HttpServer> _server;
    qint64 _deadline = 0; // on the server's clock; 0 while not timed
    Phase _phase = Phase::None;
    QByteArray _buffer;
    qsizetype _checked = 0; // bytes of the head so far checked for bare line feeds
    HttpRequest _request;
    qint64 _bodyLength = 0;
    qint64 _discard = 0; // bytes of a refused body still to be read and dropped
    bool _haveHead = false;
    bool _keepAlive = true;
    bool _busy = false;
    bool _closing = false;
};

HttpResponse HttpResponse::json(const QJsonObject &object, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

HttpResponse HttpResponse::deferred(QFuture<HttpResponse> answer)
{
    HttpResponse response;
    response.later = std::make_shared<QFuture<HttpResponse>>(std::move(answer));
    return response;
}

HttpResponse HttpResponse::error(int status, const QString &message, const QString &code)
{
    // A refused session is reported under "detail", every other failure under "error".
    QJsonObject body{{status == 401 ? "detail" : "error", message}};
    if (!code.isEmpty())
        body.insert("code", code);
    return json(body, status);
}

HttpServer::HttpServer(Handler handler, Admission admission, QObject *parent)
    : QTcpServer(parent), _handler(std::move(handler)), _admission(std::move(admission))
{
    connect(this, &QTcpServer::newConnection, this, &HttpServer::adopt);
    _clock.start();
    _sweep.callOnTimeout(this, &HttpServer::sweep);
}

void HttpServer::sweep()
{
    const qint64 now = _clock.elapsed();
    // A connection that times out is only closed here; it goes from the list later, with its socket.
    const QList<HttpConnection *> connections = _connections;
    for (HttpConnection *connection : connections)
        connection->checkDeadline(now);
    if (_connections.isEmpty())
        _sweep.stop();
}

HttpServer::~HttpServer()
{
    for (HttpConnection *connection : std::as_const(_connections))
        connection->forgetServer();
}

void HttpServer::setTls(const QSslConfiguration &configuration)
{
    _tls = configuration;
}

void HttpServer::incomingConnection(qintptr descriptor)
{
    if (!_tls) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(*_tls);
    socket->startServerEncryption();
    addPendingConnection(socket);
}

// At the cap, a kept-alive connection with nothing under way makes room; when every connection is
// busy the newcomer is told to come back.
bool HttpServer::makeRoom()
{
    if (_connections.size() < _limits.maxConnections)
        return true;
    for (HttpConnection *connection : std::as_const(_connections)) {
        if (connection->idle()) {
            connection->close();
            _connections.removeOne(connection);
            return true;
        }
    }
    return false;
}

void HttpServer::adopt()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (makeRoom()) {
            new HttpConnection(socket, this);
            if (!_sweep.isActive())
                _sweep.start(sweepIntervalMs);
            continue;
        }
        HttpResponse busy = HttpResponse::error(503, QStringLiteral("Too many connections — try again."));
        busy.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
        socket->write(answerBytes(busy, false, false));
        socket->disconnectFromHost();
        QTimer::singleShot(_limits.writeStallMs, socket, &QAbstractSocket::abort);
    }
}

QString originOf(const HttpRequest &request)
{
    static const QRegularExpression hostShape(QStringLiteral("^[A-Za-z0-9.\\[\\]:-]{1,255}$"));
    QString host = QString::fromLatin1(request.header("host"));
    if (!hostShape.match(host).hasMatch())
        host = QStringLiteral("127.0.0.1");
    return (request.secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host;
}

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases{
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {409, "Conflict"},
        {408, "Request Timeout"},
        {411, "Length Required"},
        {413, "Payload Too Large"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    return phrases.value(status, "Status");
}

} // namespace zs
