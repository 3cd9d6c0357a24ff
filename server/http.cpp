#include "http.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace zs {

namespace {

constexpr qsizetype maxHeadBytes = 64 * 1024;
constexpr qint64 maxDiscardBytes = 256LL * 1024 * 1024;

class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, const HttpServer::Handler &handler,
                   const HttpServer::BodyLimit &bodyLimit, const HttpServer::Planner &planner)
        : QObject(socket), _socket(socket), _handler(handler), _bodyLimit(bodyLimit), _planner(planner)
    {
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readMore);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void readMore()
    {
        if (_discard > 0) {
            discard();
            return;
        }
        if (_closing)
            return;
        _buffer += _socket->readAll();
        while (!_busy && !_closing && takeRequest()) {
        }
    }

    // Takes one complete request off the buffer and answers it; false while more bytes are needed.
    bool takeRequest()
    {
        if (!_haveHead) {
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
            if (!parseHead(head))
                return false;
            _haveHead = true;
        }
        if (_buffer.size() < _bodyLength)
            return false;
        _request.body = _buffer.left(_bodyLength);
        _buffer.remove(0, _bodyLength);
        _haveHead = false;
        dispatch();
        return true;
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
        // Refused on the declared length, before a single byte of the body is buffered. The body is
        // still read (and dropped) so that the client, which is busy sending it, gets to read the answer.
        if (_bodyLength > _bodyLimit(_request.path)) {
            _keepAlive = false;
            send(HttpResponse::error(413, QStringLiteral("The request body is too large.")), false, false);
            _discard = std::min<qint64>(_bodyLength, maxDiscardBytes) - _buffer.size();
            _buffer.clear();
            discard();
            return false;
        }
        return true;
    }

    void dispatch()
    {
        const FaultPlan plan = _planner ? _planner(_request) : FaultPlan{};
        if (plan.drop == FaultPlan::Drop::BeforeAnswer) {
            _closing = true;
            _socket->abort();
            return;
        }
        HttpResponse response = _handler(_request);
        applyPlan(plan, response);
        if (plan.delayMs <= 0) {
            send(response, plan.drop == FaultPlan::Drop::MidBody);
            return;
        }
        _busy = true;
        QTimer::singleShot(plan.delayMs, this, [this, response, plan] {
            _busy = false;
            send(response, plan.drop == FaultPlan::Drop::MidBody);
            if (!_closing)
                readMore();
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
            _closing = true;
            _socket->disconnectFromHost();
        }
    }

    void send(const HttpResponse &response, bool cutMidBody, bool closeAfter = true)
    {
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        const bool keep = _keepAlive && !cutMidBody;
        out += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        out += cutMidBody ? response.body.left(response.body.size() / 2) : response.body;
        _socket->write(out);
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

    QTcpSocket *_socket;
    const HttpServer::Handler &_handler;
    const HttpServer::BodyLimit &_bodyLimit;
    const HttpServer::Planner &_planner;
    QByteArray _buffer;
    HttpRequest _request;
    qint64 _bodyLength = 0;
    qint64 _discard = 0; // bytes of a refused body still to be read and dropped
    bool _haveHead = false;
    bool _keepAlive = true;
    bool _busy = false;
    bool _closing = false;
};

} // namespace

HttpResponse HttpResponse::json(const QJsonObject &object, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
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

HttpServer::HttpServer(Handler handler, BodyLimit bodyLimit, QObject *parent)
    : QTcpServer(parent), _handler(std::move(handler)), _bodyLimit(std::move(bodyLimit))
{
    connect(this, &QTcpServer::newConnection, this, &HttpServer::adopt);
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

void HttpServer::adopt()
{
    while (QTcpSocket *socket = nextPendingConnection())
        new HttpConnection(socket, _handler, _bodyLimit, _planner);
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
