// The HTTP/1.1 transport of the local service.
//
// Written on QTcpServer rather than QHttpServer: Qt HttpServer 6.4 reads every request body into
// memory before any handler sees the request and offers no hook to refuse it on its headers, and it
// cannot hold an answer back, cut one off half-way or drop a connection on purpose. The service
// needs all of that (413 on the declared length, fault injection), so the transport is our own.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QUrlQuery>

#include <functional>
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

    static HttpResponse json(const QJsonObject &object, int status = 200);
    static HttpResponse error(int status, const QString &message, const QString &code = {});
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

class HttpServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    using BodyLimit = std::function<qint64(const QString &path)>;
    using Planner = std::function<FaultPlan(const HttpRequest &)>;

    HttpServer(Handler handler, BodyLimit bodyLimit, QObject *parent = nullptr);

    void setTls(const QSslConfiguration &configuration);
    void setPlanner(Planner planner) { _planner = std::move(planner); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void adopt();

    Handler _handler;
    BodyLimit _bodyLimit;
    Planner _planner;
    std::optional<QSslConfiguration> _tls;
};

QByteArray reasonPhrase(int status);
// The origin the client used to reach us, for addresses the service hands out.
QString originOf(const HttpRequest &request);

} // namespace zs
