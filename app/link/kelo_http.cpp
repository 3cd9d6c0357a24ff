/*
 * Provides the suite link's cookie-free HTTP client and its GET helper. keloGet sends through the
 * given manager and bounds the exchange with a timer. An answer without an HTTP status becomes a
 * KeloHttpError, while every status, error codes included, comes back with its body.
 */
#include "link/kelo_http.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

namespace {

class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

QNetworkAccessManager *keloHttp()
{
    // A function-local static, so the trust setup and the manager's creation run once, on the
    // first call.
    static QNetworkAccessManager *http = [] {
        installTrustedCa();
        // Owned by the application, so its connections close before the application goes.
        auto *manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCookieJar(new NoCookies(manager));
        return manager;
    }();
    return http;
}

QNetworkRequest keloRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QCoro::Task<KeloAnswer> keloGet(QNetworkAccessManager *http, QUrl url, int limitMs)
{
    QPointer<QNetworkReply> reply = http->get(keloRequest(url));
    // The reply is the timer's context, so the timer is dropped if the reply goes first; abort
    // ends the wait with an error and no HTTP status.
    QTimer::singleShot(limitMs, reply, [reply] { reply->abort(); });
    co_await qCoro(reply.data()).waitForFinished();
    if (!reply)
        throw KeloHttpError("request gone");
    // deleteLater keeps the reply alive long enough for the status and body below to be read.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw KeloHttpError(reply->errorString().toStdString());
    co_return KeloAnswer{status.toInt(), reply->readAll()};
}

QUrl keloFreshUrl(const QString &base, const QString &path)
{
    // Example: 1,700,000,000,000 ms gives t=28333333, the same value for every call within that
    // minute.
    const qint64 minutes = QDateTime::currentMSecsSinceEpoch() / 60000;
    return QUrl(base + path + QStringLiteral("?t=") + QString::number(minutes));
}
