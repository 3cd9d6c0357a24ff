// Routing of requests to handlers, and the checks every handler applies to what it is sent.
#pragma once

#include "http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace zs {

// Thrown by handlers; the router turns it into an error answer.
struct ApiError
{
    int status;
    QString message;
    QString code;
};

[[noreturn]] void refuse(int status, const QString &message, const QString &code = {});

// The answer `step` makes, or the error answer for what it threw. Steps that finish a request after
// the router has let go of it (once work off this thread is done) run through this too.
HttpResponse answerOf(const std::function<HttpResponse()> &step);

// Path parameters of the matched route: the numbers of "{id}" segments, and the rest of the path
// for a trailing "{*}" segment.
struct RouteParams
{
    QList<qint64> ids;
    QString rest;
};

class Router
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &, const RouteParams &)>;

    // `pattern` is a path of literal segments, "{id}" (a decimal identifier) and, last only, "{*}".
    void add(const QByteArray &method, const QString &pattern, Handler handler);
    [[nodiscard]] HttpResponse dispatch(const HttpRequest &request) const;

private:
    struct Route
    {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    static bool match(const Route &route, const QStringList &path, RouteParams &params);

    QList<Route> _routes;
};

// Input checks. Each refuses the request with 400 and a message naming the key when the value has
// the wrong type or size. A missing key and null are the same: absent.
QJsonObject jsonBody(const HttpRequest &request);
QString textField(const QJsonObject &body, const QString &key, int maxLength);
std::optional<bool> boolField(const QJsonObject &body, const QString &key);
std::optional<qint64> idField(const QJsonObject &body, const QString &key);
QList<qint64> idList(const QJsonObject &body, const QString &key, int maxCount);
QStringList textList(const QJsonObject &body, const QString &key, int maxCount, int maxLength);
qint64 queryNumber(const HttpRequest &request, const QString &key, qint64 fallback, qint64 max);
QString queryText(const HttpRequest &request, const QString &key, int maxLength);

} // namespace zs
