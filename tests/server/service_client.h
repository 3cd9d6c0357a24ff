// A small client of the local service for the server tests: real HTTP through QNetworkAccessManager.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

// Copy of one finished reply, taken by wait before the reply is released, so a test can read it
// after the network objects are gone.
struct Answer
{
    // Stays 0 when the reply carries no HTTP status, for example when the connection itself
    // failed.
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // A body that is empty, not JSON, or a JSON array gives an empty object, so value() on it
    // returns undefined values rather than failing.
    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    // Returns the first header whose name matches without regard to case, or an empty array if
    // none matches; asking for "content-type" finds "Content-Type".
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

class ServiceClient
{
public:
    explicit ServiceClient(QString baseUrl) : _base(std::move(baseUrl)) {}

    Answer get(const QString &path, const QByteArray &cookie = {})
    {
        return wait(_nam.get(request(path, cookie)));
    }

    Answer post(const QString &path, const QJsonObject &body, const QByteArray &cookie = {})
    {
        return postRaw(path, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", cookie);
    }

    Answer postRaw(const QString &path, const QByteArray &body, const QByteArray &type,
                   const QByteArray &cookie = {})
    {
        QNetworkRequest r = request(path, cookie);
        r.setHeader(QNetworkRequest::ContentTypeHeader, type);
        return wait(_nam.post(r, body));
    }

    // Sends any method without a body or a cookie.
    Answer send(const QByteArray &verb, const QString &path)
    {
        return wait(_nam.sendCustomRequest(request(path, {}), verb));
    }

    // Builds a one-part multipart/form-data body by hand with the field "file". The bytes go in
    // raw, so they must not contain the boundary line.
    Answer upload(const QString &name, const QByteArray &bytes, const QByteArray &cookie)
    {
        const QByteArray boundary = "----zolmar-test-boundary";
        QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                          name.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes +
                          "\r\n--" + boundary + "--\r\n";
        return postRaw(QStringLiteral("/api/v1/mail/attachments"), body,
                       "multipart/form-data; boundary=" + boundary, cookie);
    }

    // Signs in a suite account without a second step; the "Cookie" header value to send afterwards.
    QByteArray signIn(const QString &user, const QString &password)
    {
        // If sign-in fails or asks for a second step, there is no "token", and the result is the
        // cookie name with an empty value.
        const Answer a =
            post(QStringLiteral("/api/v1/auth/login"), {{"username", user}, {"password", password}});
        return "kelo_session=" + a.json().value("token").toString().toLatin1();
    }

private:
    QNetworkRequest request(const QString &path, const QByteArray &cookie) const
    {
        // The path is joined to the base as text, so it must begin with "/" and may carry a query
        // string.
        QNetworkRequest r(QUrl(_base + path));
        r.setRawHeader("Accept", "application/json");
        // An empty cookie adds no Cookie header at all.
        if (!cookie.isEmpty())
            r.setRawHeader("Cookie", cookie);
        return r;
    }

    // The isFinished check is needed because a reply that finished before the spy existed never
    // signals it again, and the wait would then run the full 60 s. If the wait times out, the
    // copied status and body are whatever the reply holds at that point.
    static Answer wait(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(60000);
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.body = reply->readAll();
        a.headers = reply->rawHeaderPairs();
        // Freed on a later event-loop turn. The Answer holds its own copies and stays usable.
        reply->deleteLater();
        return a;
    }

    QString _base;
    // One manager serves every request of this client. Because the manager is a QObject and cannot
    // be copied, ServiceClient cannot be copied either.
    QNetworkAccessManager _nam;
};

// RFC 6238 (HMAC-SHA1, 30-second steps, six digits), computed here independently of the service.
inline QString totpCode(const QByteArray &secret, qint64 unixSeconds)
{
    // The counter is the number of 30-second steps since the epoch, written as 8 big-endian bytes.
    // For example, 59 s gives step 1.
    QByteArray counter(8, '\0');
    qToBigEndian(quint64(unixSeconds / 30), counter.data());
    const QByteArray mac = QMessageAuthenticationCode::hash(counter, secret, QCryptographicHash::Sha1);
    // Dynamic truncation: the low four bits of the last of the 20 SHA-1 bytes pick an offset from
    // 0 to 15. The four bytes starting there form a number whose top bit is cleared. At most
    // offset + 3 = 18, which stays inside the 20 bytes.
    const int offset = mac[19] & 0x0f;
    const quint32 binary = (quint32(quint8(mac[offset]) & 0x7f) << 24) |
                           (quint32(quint8(mac[offset + 1])) << 16) |
                           (quint32(quint8(mac[offset + 2])) << 8) | quint32(quint8(mac[offset + 3]));
    // Keeps the last six decimal digits and pads them with leading zeros, so 1234 becomes
    // "001234".
    return QStringLiteral("%1").arg(binary % 1000000, 6, 10, QLatin1Char('0'));
}
