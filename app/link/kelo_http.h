#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <stdexcept>

class QNetworkAccessManager;
class QNetworkRequest;

// A suite-link request that failed before a whole answer arrived (network, TLS, time limit).
class KeloHttpError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct KeloAnswer
{
    int status = 0;
    QByteArray body;
};

// The suite link's own HTTP client: its own connection pool and cookie jar, which never stores or
// sends a cookie, so the mail session never reaches the registry, content or update addresses.
QNetworkAccessManager *keloHttp();
// A request through that client that neither loads nor saves cookies.
QNetworkRequest keloRequest(const QUrl &url);
// GET `url`; the whole exchange, body included, is given `limitMs`.
QCoro::Task<KeloAnswer> keloGet(QNetworkAccessManager *http, QUrl url, int limitMs);
// `path` under `base` with "?t=" and the current time in whole minutes, so caches along the way
// hand out a copy at most a minute old.
QUrl keloFreshUrl(const QString &base, const QString &path);
