// The HTTP/1.1 transport of the local service.
//
// Written on QTcpServer rather than QHttpServer: Qt HttpServer 6.4 reads every request body into
// memory before any handler sees the request and offers no hook to refuse it on its headers, and it
// cannot hold an answer back, cut one off half-way or drop a connection on purpose. The service
// needs all of that (413 on the declared length, 401 before a large body, fault injection), so the
// transport is our own. It answers the requests of one connection one at a time and reads the next
// only once the last answer has left, so a client that does not read its answers is held back by
// TCP instead of filling our memory; every phase of a connection has a time limit.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace zs {

struct HttpRequest
{
    QByteArray method;
    QString path; // percent-decoded
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHostAddress peer;
    bool secure = false; // came over TLS

    [[nodiscard]] QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Set when the answer is still being worked out off this thread; the connection waits for it.
    std::shared_ptr<QFuture<HttpResponse>> later;

    static HttpResponse json(const QJsonObject &object, int status = 200);
    static HttpResponse error(int status, const QString &message, const QString &code = {});
    static HttpResponse deferred(QFuture<HttpResponse> answer);
};

// What the fault control wants done with one request (see faults.h).
struct FaultPlan
{
    enum class Body { Normal, Malformed, NonUtf8, Empty };
    enum class Drop { None, BeforeAnswer, MidBody };

    int delayMs = 0;
    std::optional<int> status;
    Body body = Body::Normal;
    Drop drop = Drop::None;
};

// What one connection may take from the service.
struct HttpLimits
{
    int maxConnections = 1000;
    int idleTimeoutMs = 60000;       // a kept-alive connection with no request under way
    int requestTimeoutMs = 15000;    // from the first byte of a request to its last header line
    qint64 minBodyBytesPerS = 65536; // the body gets the request time plus its length at this rate
    int writeStallMs = 30000;        // an answer the client does not read any of for this long
};

class HttpConnection;

class HttpServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    // Sees a request with its headers only, before its body is read; an answer refuses it there.
    using Admission = std::function<std::optional<HttpResponse>(const HttpRequest &, qint64 bodyLength)>;
    using Planner = std::function<FaultPlan(const HttpRequest &)>;

    HttpServer(Handler handler, Admission admission, QObject *parent = nullptr);
    ~HttpServer() override;

    void setTls(const QSslConfiguration &configuration);
    void setPlanner(Planner planner) { _planner = std::move(planner); }
    void setLimits(const HttpLimits &limits) { _limits = limits; }
    [[nodiscard]] qsizetype connectionCount() const { return _connections.size(); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class HttpConnection;
    // How often the connections' deadlines are checked.
    static constexpr int sweepIntervalMs = 100;
    void adopt();
    bool makeRoom();
    void sweep();

    Handler _handler;
    Admission _admission;
    Planner _planner;
    HttpLimits _limits;
    std::optional<QSslConfiguration> _tls;
    QList<HttpConnection *> _connections; // oldest first
    QElapsedTimer _clock;
    QTimer _sweep;
};

QByteArray reasonPhrase(int status);
// The origin the client used to reach us, for addresses the service hands out.
QString originOf(const HttpRequest &request);

} // namespace zs
