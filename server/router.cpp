/*
 * Matches request paths against the registered routes, checks the values handlers read from bodies
 * and query strings, and turns what handlers throw into error answers. add splits each pattern
 * into segments once, and dispatch splits every request path the same way. Routes are tried in the
 * order they were added, and the first one whose segments and method both match runs through
 * answerOf. Each input check throws ApiError through refuse, which answerOf catches, so a handler
 * can stop at its first bad field without returning anything.
 */
#include "router.h"

#include <QJsonDocument>

#include <cmath>
#include <exception>

namespace zs {

void refuse(int status, const QString &message, const QString &code)
{
    throw ApiError{status, message, code};
}

// An ApiError keeps its own status, message and code. Any other std::exception becomes a plain
// 500. Anything not derived from std::exception is not caught here and goes on to the caller.
HttpResponse answerOf(const std::function<HttpResponse()> &step)
{
    try {
        return step();
    } catch (const ApiError &error) {
        return HttpResponse::error(error.status, error.message, error.code);
    } catch (const std::exception &) {
        return HttpResponse::error(500, QStringLiteral("The service failed to answer."));
    }
}

void Router::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    // A pattern starts with '/', so splitting gives an empty first segment, which is dropped. For
    // example, "/threads/{id}" becomes ["threads", "{id}"]. dispatch drops the same leading
    // segment from request paths so the two line up.
    QStringList segments = pattern.split('/');
    segments.removeFirst();
    _routes.append({method, segments, std::move(handler)});
}

bool Router::match(const Route &route, const QStringList &path, RouteParams &params)
{
    params = {};
    for (qsizetype i = 0; i < route.segments.size(); ++i) {
        const QString &want = route.segments[i];
        // "{*}" needs at least one path segment, which may be empty. With the route ["files",
        // "{*}"], "/files/a/b" gives rest "a/b", "/files/" gives rest "", and "/files" does not
        // match.
        if (want == QLatin1String("{*}")) {
            if (i >= path.size())
                return false;
            params.rest = path.mid(i).join('/');
            return true;
        }
        if (i >= path.size())
            return false;
        if (want == QLatin1String("{id}")) {
            const QString &got = path[i];
            // The value must be one to fifteen decimal digits, so the largest is 999999999999999,
            // which always fits a qint64. Signs, spaces and leading '+' are refused before
            // toLongLong runs.
            bool ok = got.size() <= 15 && !got.isEmpty();
            for (const QChar c : got)
                ok = ok && c >= '0' && c <= '9';
            if (!ok)
                return false;
            params.ids.append(got.toLongLong());
        } else if (want != path[i]) {
            return false;
        }
    }
    // Without a "{*}", the path must have exactly as many segments as the pattern, so
    // "/threads/42/x" does not match "/threads/{id}".
    return path.size() == route.segments.size();
}

HttpResponse Router::dispatch(const HttpRequest &request) const
{
    // Empty segments are kept, so "/help/" and "/help" are different paths, as on the web site.
    QStringList path = request.path.split('/');
    path.removeFirst();
    QList<QByteArray> allowed;
    for (const Route &route : _routes) {
        RouteParams params;
        if (!match(route, path, params))
            continue;
        // A path that matches under another method is remembered for the Allow header, and the
        // search goes on in case a later route has the right method.
        if (route.method != request.method) {
            allowed.append(route.method);
            continue;
        }
        return answerOf([&] { return route.handler(request, params); });
    }
    // Nothing matched the path at all, so the answer is 404. If the path matched only under other
    // methods, the answer is 405 with those methods listed.
    if (allowed.isEmpty())
        return HttpResponse::error(404, QStringLiteral("Not found."));
    HttpResponse response = HttpResponse::error(405, QStringLiteral("Method not allowed."));
    response.headers.append({"Allow", allowed.join(", ")});
    return response;
}

QJsonObject jsonBody(const HttpRequest &request)
{
    // A body that is empty or only whitespace counts as an empty object, so every field reads as
    // absent instead of being refused.
    if (request.body.trimmed().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        refuse(400, QStringLiteral("Malformed JSON: the body must be one JSON object."));
    return document.object();
}

QString textField(const QJsonObject &body, const QString &key, int maxLength)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        refuse(400, QStringLiteral("\"%1\" must be text.").arg(key));
    const QString text = value.toString();
    if (text.size() > maxLength)
        refuse(400, QStringLiteral("\"%1\" is too long.").arg(key));
    return text;
}

std::optional<bool> boolField(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        refuse(400, QStringLiteral("\"%1\" must be true or false.").arg(key));
    return value.toBool();
}

static qint64 wholeNumber(const QJsonValue &value, const QString &key)
{
    // The limit of 9.0e15 stays under 2^53, below which every whole number is exact in a double. A
    // fraction is cut toward zero, so 3.7 gives 3 and -2.5 gives -2. Any non-number, including a
    // numeric string, is refused.
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || std::fabs(number) > 9.0e15)
        refuse(400, QStringLiteral("\"%1\" must be a number.").arg(key));
    return static_cast<qint64>(std::trunc(number));
}

std::optional<qint64> idField(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return wholeNumber(value, key);
}

QList<qint64> idList(const QJsonObject &body, const QString &key, int maxCount)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        refuse(400, QStringLiteral("\"%1\" must be a list of numbers.").arg(key));
    const QJsonArray array = value.toArray();
    if (array.size() > maxCount)
        refuse(400, QStringLiteral("\"%1\" has too many entries.").arg(key));
    QList<qint64> ids;
    for (const QJsonValue &element : array)
        ids.append(wholeNumber(element, key));
    return ids;
}

QStringList textList(const QJsonObject &body, const QString &key, int maxCount, int maxLength)
{
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        refuse(400, QStringLiteral("\"%1\" must be a list of texts.").arg(key));
    const QJsonArray array = value.toArray();
    if (array.size() > maxCount)
        refuse(400, QStringLiteral("\"%1\" has too many entries.").arg(key));
    QStringList texts;
    for (const QJsonValue &element : array) {
        if (!element.isString() || element.toString().size() > maxLength)
            refuse(400, QStringLiteral("\"%1\" must be a list of short texts.").arg(key));
        texts.append(element.toString());
    }
    return texts;
}

qint64 queryNumber(const HttpRequest &request, const QString &key, qint64 fallback, qint64 max)
{
    // An absent key gives the fallback. A key that is present but empty fails toLongLong and is
    // refused, as does "-1" or anything above max.
    if (!request.query.hasQueryItem(key))
        return fallback;
    bool ok = false;
    const QString text = request.query.queryItemValue(key, QUrl::FullyDecoded);
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < 0 || number > max)
        refuse(400, QStringLiteral("\"%1\" must be a number from 0 to %2.").arg(key).arg(max));
    return number;
}

QString queryText(const HttpRequest &request, const QString &key, int maxLength)
{
    // An absent key reads as empty text, so callers cannot tell it apart from an empty value.
    const QString text = request.query.queryItemValue(key, QUrl::FullyDecoded);
    if (text.size() > maxLength)
        refuse(400, QStringLiteral("\"%1\" is too long.").arg(key));
    return text;
}

} // namespace zs
