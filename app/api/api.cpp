#include "api/api.h"

#include "platform/settings.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <QCoroNetworkReply>

#include <memory>

ApiException::ApiException(int status, QString message, std::optional<QString> code)
    : status(status), message(std::move(message)), code(std::move(code)), _what(this->message.toUtf8())
{
}

TransportError::TransportError(QNetworkReply::NetworkError error, QString detail)
    : error(error), detail(std::move(detail)), _what(this->detail.toUtf8())
{
}

namespace {

// Replies belong to the client; they are released once read, and never twice
// when the client has already taken them down with it.
struct ReplyHolder
{
    QPointer<QNetworkReply> reply;
    ~ReplyHolder()
    {
        if (reply)
            reply->deleteLater();
    }
};

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        const QString scheme = url.scheme().toLower();
        return scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
    };
    return !a.host().isEmpty() && a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// No error, or one that Qt derives from the HTTP status itself (a 407 is
// reported in the proxy range even when the service itself sent it). Any other
// error on a reply that has a status (a reset in the middle of the body, say)
// is a broken stream.
bool isAnswer(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::NoError || error == QNetworkReply::ProxyAuthenticationRequiredError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// The status of a reply the service actually answered; throws TransportError otherwise.
int answeredStatus(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !isAnswer(reply->error()))
        throw TransportError(reply->error(), reply->errorString());
    return status.toInt();
}

// Form encoding: everything but the unreserved characters percent-encoded, and
// a space as "+", so a "+" in a search text reaches the service as a plus.
QByteArray formEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text, " ").replace(' ', '+');
}

// Keeps a file name from breaking out of its quoted header parameter.
QByteArray quotedFileName(const QString &name)
{
    QByteArray encoded = name.toUtf8();
    encoded.replace("\r\n", "%0D%0A").replace('\r', "%0D%0A").replace('\n', "%0D%0A").replace('"', "%22");
    return '"' + encoded + '"';
}

QString textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

} // namespace

Api::Api(QString baseUrl, QObject *parent)
    : QObject(parent), baseUrl(std::move(baseUrl)), _hasOrigin(Settings::acceptableOrigin(this->baseUrl)),
      _client(new QNetworkAccessManager(this))
{
    // A 3xx is an answer like any other: decoded as it is, never followed to
    // another place with the session cookie.
    _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Api::~Api() = default;

// Without an accepted origin even an absolute address is not asked: whatever the
// user types would go to a place they did not choose.
void Api::_requireOrigin() const
{
    if (!_hasOrigin)
        throw TransportError(QNetworkReply::ProtocolUnknownError,
                             QStringLiteral("No service address is allowed; nothing was sent."));
}

QString Api::abs(const QString &path) const
{
    if (path.isEmpty())
        return path;
    if (path.startsWith(u"http://") || path.startsWith(u"https://"))
        return path;
    return path.startsWith(u'/') ? baseUrl + path : baseUrl + u'/' + path;
}

QUrl Api::_uri(const QString &path, const Query &query) const
{
    QUrl url(abs(path));

    Query params;
    const auto put = [&params](const QString &key, const QString &value) {
        for (auto &param : params) {
            if (param.first == key) {
                param.second = value;
                return;
            }
        }
        params.append({key, value});
    };
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        put(key, value);
    for (const auto &[key, value] : query)
        put(key, value);
    params.removeIf([](const auto &param) { return param.second.isEmpty(); });

    if (params.isEmpty())
        return url;
    QByteArray encoded;
    for (const auto &[key, value] : params) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += formEncoded(key) + '=' + formEncoded(value);
    }
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QList<QPair<QByteArray, QByteArray>> Api::_headers(const QUrl &target) const
{
    QList<QPair<QByteArray, QByteArray>> headers{{"Accept", "application/json"}};
    // The token opens the user's mailbox: it goes to the service's own origin
    // and nowhere else, whatever absolute URL a caller passes.
    if (_token && sameOrigin(target, QUrl(baseUrl)))
        headers.append({"Cookie", (_cookieName + u'=' + *_token).toUtf8()});
    return headers;
}

static QNetworkRequest request(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // Cookies the service sets are neither kept nor sent: the token from the
    // sign-in answer is the only credential.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

QCoro::Task<QJsonObject> Api::get(QString path, Query query)
{
    _requireOrigin();
    const QUrl url = _uri(path, query);
    ReplyHolder holder{_client->get(request(url, _headers(url)))};
    co_await holder.reply.data();
    const int status = _reached(holder.reply);
    co_return _decode(status, holder.reply->readAll());
}

QCoro::Task<QJsonObject> Api::postJson(QString path, QJsonObject body)
{
    _requireOrigin();
    const QUrl url = _uri(path);
    QNetworkRequest post = request(url, _headers(url));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    ReplyHolder holder{_client->post(post, QJsonDocument(body).toJson(QJsonDocument::Compact))};
    co_await holder.reply.data();
    const int status = _reached(holder.reply);
    co_return _decode(status, holder.reply->readAll());
}

QCoro::Task<QJsonObject> Api::upload(QList<QPair<QString, UploadFile>> files,
                                     std::function<void(qint64, qint64)> progress)
{
    _requireOrigin();
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    for (const auto &[field, file] : files) {
        if (!file.bytes && file.path.isEmpty())
            continue;
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=" + quotedFileName(field) +
                                  "; filename=" + quotedFileName(file.name)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        if (file.bytes) {
            part.setBody(*file.bytes);
        } else {
            auto *source = new QFile(file.path, form.get());
            if (!source->open(QIODevice::ReadOnly))
                throw TransportError(QNetworkReply::UnknownContentError,
                                     QStringLiteral("Could not read the file to upload."));
            part.setBodyDevice(source);
        }
        form->append(part);
    }

    const QUrl url = _uri(QStringLiteral("/api/v1/mail/attachments"));
    ReplyHolder holder{_client->post(request(url, _headers(url)), form.get())};
    form.release()->setParent(holder.reply);
    if (progress)
        connect(holder.reply.data(), &QNetworkReply::uploadProgress, holder.reply.data(), progress);
    co_await holder.reply.data();
    const int status = _reached(holder.reply);
    co_return _decode(status, holder.reply->readAll());
}

QCoro::Task<QByteArray> Api::bytes(QString path)
{
    _requireOrigin();
    const QUrl url = _uri(path);
    ReplyHolder holder{_client->get(request(url, _headers(url)))};
    co_await holder.reply.data();
    const int status = _reached(holder.reply);
    if (status >= 400)
        throw ApiException(status, QStringLiteral(QT_TR_NOOP("Could not download the file.")));
    co_return holder.reply->readAll();
}

int Api::_reached(QNetworkReply *reply)
{
    const int status = answeredStatus(reply);
    emit answered();
    return status;
}

QJsonObject Api::_decode(int status, const QByteArray &body)
{
    // Strict UTF-8 whatever the answer declares.
    std::optional<QJsonObject> decoded;
    if (body.isValidUtf8()) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject())
            decoded = document.object();
    }
    if (status < 400) {
        // A success that carries something other than a JSON object (a captive
        // portal's page, say) did not come from the service: the service was not
        // reached. An empty body is an empty answer.
        if (!decoded && !body.trimmed().isEmpty())
            throw TransportError(QNetworkReply::ProtocolFailure,
                                 QStringLiteral("The answer was not the service's (status %1).").arg(status));
        return decoded.value_or(QJsonObject());
    }
    // An error answer that cannot be read still carries its status.
    const QJsonObject object = decoded.value_or(QJsonObject());

    QString message = QStringLiteral("Something went wrong (%1).").arg(status);
    for (const QString &key : {QStringLiteral("error"), QStringLiteral("detail")}) {
        const QJsonValue value = object.value(key);
        if (!value.isNull() && !value.isUndefined()) {
            message = textForm(value);
            break;
        }
    }

    const QJsonValue code = object.value(QStringLiteral("code"));
    throw ApiException(status, message, code.isString() ? std::optional(code.toString()) : std::nullopt);
}
