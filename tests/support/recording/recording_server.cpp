/*
 * Implements an HTTP server on loopback that answers every request from a table keyed by method
 * and path. Each incoming request is decoded into a RecordedRequest and appended to the list
 * before its answer is written, then received() is emitted. Unknown pairs get the fallback answer.
 */
#include "recording_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QUrl>

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        // Returns the first header whose name matches, ignoring case. A header sent with an empty
        // value looks the same as one not sent at all, which is why hasHeader() exists.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject RecordedRequest::json() const
{
    // A body that is invalid JSON or not an object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

RecordingServer::RecordingServer(QObject *parent) : QAbstractHttpServer(parent)
{
    // Port 0 asks the system for a free port. The check is an assertion, so it only fires in debug
    // builds.
    _port = listen(QHostAddress::LocalHost, 0);
    Q_ASSERT(_port != 0);
}

QString RecordingServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

void RecordingServer::answer(const QByteArray &method, const QString &path, CannedAnswer answer)
{
    // insert() replaces an existing entry for the same method and path.
    _table.insert({method, path}, std::move(answer));
}

void RecordingServer::answer(const QByteArray &method, const QString &path, int status,
                             const QByteArray &body)
{
    answer(method, path, CannedAnswer{status, body, {}});
}

void RecordingServer::answerJson(const QByteArray &method, const QString &path, int status,
                                 const QJsonObject &body)
{
    answer(method, path,
           CannedAnswer{status,
                        QJsonDocument(body).toJson(QJsonDocument::Compact),
                        {{"Content-Type", "application/json"}}});
}

static QByteArray methodName(QHttpServerRequest::Method method)
{
    const auto meta = QMetaEnum::fromType<QHttpServerRequest::Method>();
    // Qt's enum keys are mixed case, for example "Post", so they are upper-cased to "POST" to
    // match the keys that tests pass to answer().
    return QByteArray(meta.valueToKey(int(method))).toUpper();
}

// Query strings are form-encoded: "+" stands for a space, and QUrlQuery would
// leave it as it is.
static QList<QPair<QString, QString>> formDecoded(const QString &query)
{
    QList<QPair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    for (const QString &pair : query.split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        auto decode = [](QString text) {
            return QUrl::fromPercentEncoding(text.replace(u'+', u' ').toLatin1());
        };
        // A pair without "=" keeps its whole text as the name, because left(-1) returns the full
        // string, and gets an empty value. For example, "a=x+y&b" gives ("a","x y") and ("b","").
        items.append({decode(pair.left(eq)), eq < 0 ? QString() : decode(pair.mid(eq + 1))});
    }
    return items;
}

// Every path lands here, so the table alone decides the answer.
bool RecordingServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    recorded.rawQuery = request.url().query(QUrl::FullyEncoded);
    recorded.query = formDecoded(recorded.rawQuery);
    recorded.headers = request.headers();
    recorded.body = request.body();

    // The request is stored only after the lookup, so a test that reacts to received() already
    // sees it in requests().
    const CannedAnswer canned = _table.value({recorded.method, recorded.path}, _fallback);
    _requests.append(std::move(recorded));

    auto responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(canned.status));
    for (const auto &[key, value] : canned.headers)
        responder.writeHeader(key, value);
    // The length is always set from the canned body, so an empty body still ends the answer
    // cleanly.
    responder.writeHeader("Content-Length", QByteArray::number(canned.body.size()));
    responder.writeBody(canned.body);

    emit received();
    // Returning true marks every request as handled, so missingHandler() is never reached.
    return true;
}

void RecordingServer::missingHandler(const QHttpServerRequest &, QTcpSocket *)
{
    // handleRequest answers every request.
}
