#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One request as the server received it.
struct RecordedRequest
{
    QByteArray method;                            // "GET", "POST", ...
    QString path;                                 // decoded, without the query
    QList<QPair<QString, QString>> query;         // form-decoded, in the order sent
    QString rawQuery;                             // the query text as it came, still encoded
    QList<QPair<QByteArray, QByteArray>> headers; // as sent
    QByteArray body;

    // Case-insensitive header lookup; empty when the header was not sent.
    [[nodiscard]] QByteArray header(QByteArrayView name) const;
    [[nodiscard]] bool hasHeader(QByteArrayView name) const;
    // The body parsed as a JSON object (empty when it is not one).
    [[nodiscard]] QJsonObject json() const;
};

// A canned answer: status, extra headers and the raw body bytes.
struct CannedAnswer
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// An HTTP server on 127.0.0.1 (port chosen by the system) that records every
// request and answers from a table keyed by method and path, so a test can
// assert the exact exchange and that nothing else was sent.
// Unknown method+path pairs get the fallback answer (404, empty body unless set).
class RecordingServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit RecordingServer(QObject *parent = nullptr);

    [[nodiscard]] quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>", without a trailing "/".
    [[nodiscard]] QString baseUrl() const;

    // Replaces the answer for `method` + `path` (path without query).
    void answer(const QByteArray &method, const QString &path, CannedAnswer answer);
    void answer(const QByteArray &method, const QString &path, int status, const QByteArray &body = {});
    void answerJson(const QByteArray &method, const QString &path, int status, const QJsonObject &body);
    void setFallback(CannedAnswer answer) { _fallback = std::move(answer); }

    [[nodiscard]] const QList<RecordedRequest> &requests() const { return _requests; }
    [[nodiscard]] const RecordedRequest &last() const { return _requests.constLast(); }
    void clearRequests() { _requests.clear(); }

signals:
    void received();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 _port = 0;
    QHash<QPair<QByteArray, QString>, CannedAnswer> _table;
    CannedAnswer _fallback{404, {}, {}};
    QList<RecordedRequest> _requests;
};
