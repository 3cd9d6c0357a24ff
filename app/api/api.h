#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

class QNetworkAccessManager;

// The service answered with status 400 or more (or the offline cache raised
// status 0 because nothing was saved). Everything else is a TransportError.
class ApiException : public std::exception
{
public:
    ApiException(int status, QString message, std::optional<QString> code = std::nullopt);

    int status;
    QString message;
    std::optional<QString> code;

    const char *what() const noexcept override { return _what.constData(); }

private:
    QByteArray _what;
};

// The service could not be reached: no connection, name lookup, TLS, reset,
// an unreadable stream. Callers treat it as "offline".
class TransportError : public std::exception
{
public:
    TransportError(QNetworkReply::NetworkError error, QString detail);

    QNetworkReply::NetworkError error;
    QString detail;

    const char *what() const noexcept override { return _what.constData(); }

private:
    QByteArray _what;
};

// A file waiting to be uploaded: read from `path` unless `bytes` are held in memory.
struct UploadFile
{
    QString name;
    QString path;
    std::optional<QByteArray> bytes;
};

// Query parameters in the order they are sent.
using Query = QList<QPair<QString, QString>>;

// The one HTTP client of the mail service. Credentials live here in memory only;
// Session sets and clears them.
class Api : public QObject
{
    Q_OBJECT
public:
    explicit Api(QString baseUrl, QObject *parent = nullptr);
    ~Api() override;

    const QString baseUrl;

    // False when `baseUrl` is no address this client may talk to (empty, or
    // plain http off this computer): then no request leaves at all.
    [[nodiscard]] bool hasOrigin() const { return _hasOrigin; }

    [[nodiscard]] std::optional<QString> token() const { return _token; }
    void setToken(std::optional<QString> token) { _token = std::move(token); }
    [[nodiscard]] QString cookieName() const { return _cookieName; }
    void setCookieName(QString name) { _cookieName = std::move(name); }

    [[nodiscard]] QString abs(const QString &path) const;

    QCoro::Task<QJsonObject> get(QString path, Query query = {});
    QCoro::Task<QJsonObject> postJson(QString path, QJsonObject body = {});
    // `progress` (optional) hears (bytes sent, bytes in all) while the form goes up.
    QCoro::Task<QJsonObject> upload(QList<QPair<QString, UploadFile>> files,
                                    std::function<void(qint64, qint64)> progress = {});
    QCoro::Task<QByteArray> bytes(QString path);

    [[nodiscard]] QNetworkAccessManager *client() const { return _client; }

    // Exposed for tests of the wire rules.
    [[nodiscard]] QList<QPair<QByteArray, QByteArray>> _headers(const QUrl &target) const;
    [[nodiscard]] QUrl _uri(const QString &path, const Query &query = {}) const;
    static QJsonObject _decode(int status, const QByteArray &body);

signals:
    // The service answered a request (with any status): it is within reach.
    void answered();

private:
    // The status of an answer (see answeredStatus), announcing that the service answered.
    int _reached(QNetworkReply *reply);

    void _requireOrigin() const;

    const bool _hasOrigin;
    QNetworkAccessManager *_client;
    std::optional<QString> _token;
    QString _cookieName = QStringLiteral("kelo_session");
};
