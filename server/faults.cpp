#include "faults.h"

#include <QJsonArray>

namespace zs {

namespace {

const QString controlRoot = QStringLiteral("/__faults");

const QHash<QString, FaultPlan::Body> bodyModes{
    {"malformed", FaultPlan::Body::Malformed},
    {"non_utf8", FaultPlan::Body::NonUtf8},
    {"empty", FaultPlan::Body::Empty},
};

const QHash<QString, FaultPlan::Drop> dropModes{
    {"before_answer", FaultPlan::Drop::BeforeAnswer},
    {"mid_body", FaultPlan::Drop::MidBody},
};

} // namespace

FaultPlan FaultControl::plan(const HttpRequest &request)
{
    if (request.path.startsWith(controlRoot))
        return {};
    for (const QString &prefix : std::as_const(_offline)) {
        if (request.path.startsWith(prefix)) {
            FaultPlan offline;
            offline.drop = FaultPlan::Drop::BeforeAnswer;
            return offline;
        }
    }
    for (qsizetype i = 0; i < _rules.size(); ++i) {
        Rule &rule = _rules[i];
        if (!request.path.startsWith(rule.path) || (!rule.method.isEmpty() && rule.method != request.method))
            continue;
        const FaultPlan plan = rule.plan;
        if (rule.times > 0 && --rule.times == 0)
            _rules.removeAt(i);
        return plan;
    }
    return {};
}

void FaultControl::requireLoopback(const HttpRequest &request)
{
    if (!request.peer.isLoopback())
        refuse(403, QStringLiteral("Test controls answer only on this machine."));
}

FaultControl::Rule FaultControl::parseRule(const QJsonObject &object)
{
    Rule rule;
    rule.path = textField(object, "path", 2000);
    if (!rule.path.startsWith('/'))
        refuse(400, QStringLiteral("\"path\" must start with \"/\"."));
    rule.method = textField(object, "method", 10).toUpper().toLatin1();
    rule.plan.delayMs = int(idField(object, "delay_ms").value_or(0));
    if (rule.plan.delayMs < 0 || rule.plan.delayMs > 120000)
        refuse(400, QStringLiteral("\"delay_ms\" must be from 0 to 120000."));
    if (const auto status = idField(object, "status")) {
        if (*status < 100 || *status > 599)
            refuse(400, QStringLiteral("\"status\" must be an HTTP status."));
        rule.plan.status = int(*status);
    }
    const QString body = textField(object, "body", 20);
    if (!body.isEmpty() && !bodyModes.contains(body))
        refuse(400, QStringLiteral("\"body\" must be \"malformed\", \"non_utf8\" or \"empty\"."));
    rule.plan.body = bodyModes.value(body, FaultPlan::Body::Normal);
    const QString drop = textField(object, "drop", 20);
    if (!drop.isEmpty() && !dropModes.contains(drop))
        refuse(400, QStringLiteral("\"drop\" must be \"before_answer\" or \"mid_body\"."));
    rule.plan.drop = dropModes.value(drop, FaultPlan::Drop::None);
    rule.times = int(idField(object, "times").value_or(-1));
    if (rule.times == 0 || rule.times < -1)
        refuse(400, QStringLiteral("\"times\" must be a positive number."));
    return rule;
}

QJsonObject FaultControl::state() const
{
    QJsonArray rules;
    for (const Rule &rule : _rules) {
        rules.append(QJsonObject{{"path", rule.path},
                                 {"method", QString::fromLatin1(rule.method)},
                                 {"delay_ms", rule.plan.delayMs},
                                 {"status", rule.plan.status ? QJsonValue(*rule.plan.status) : QJsonValue()},
                                 {"body", bodyModes.key(rule.plan.body)},
                                 {"drop", dropModes.key(rule.plan.drop)},
                                 {"times", rule.times}});
    }
    return {{"rules", rules},
            {"offline", QJsonArray::fromStringList(_offline)},
            {"clock_offset_s", double(_clock.offsetMs / 1000)}};
}

void FaultControl::addRoutes(Router &router)
{
    router.add("GET", controlRoot, [this](const HttpRequest &request, const RouteParams &) {
        requireLoopback(request);
        return HttpResponse::json(state());
    });
    // Replaces every rule with those given: {"rules": [rule, ...]}.
    router.add("POST", controlRoot, [this](const HttpRequest &request, const RouteParams &) {
        requireLoopback(request);
        const QJsonValue rules = jsonBody(request).value("rules");
        if (!rules.isArray())
            refuse(400, QStringLiteral("\"rules\" must be a list."));
        QList<Rule> parsed;
        for (const QJsonValue &rule : rules.toArray()) {
            if (!rule.isObject())
                refuse(400, QStringLiteral("Each rule must be an object."));
            parsed.append(parseRule(rule.toObject()));
        }
        _rules = parsed;
        return HttpResponse::json(state());
    });
    // {"prefix": "/api/v1/mail/", "offline": true}: requests under the prefix lose their connection.
    router.add("POST", controlRoot + "/offline", [this](const HttpRequest &request, const RouteParams &) {
        requireLoopback(request);
        const QJsonObject body = jsonBody(request);
        const QString prefix = textField(body, "prefix", 2000);
        if (!prefix.startsWith('/'))
            refuse(400, QStringLiteral("\"prefix\" must start with \"/\"."));
        _offline.removeAll(prefix);
        if (boolField(body, "offline").value_or(true))
            _offline.append(prefix);
        return HttpResponse::json(state());
    });
    // {"advance_s": 90000} moves the service's clock forward (never back).
    router.add("POST", controlRoot + "/clock", [this](const HttpRequest &request, const RouteParams &) {
        requireLoopback(request);
        const qint64 seconds = idField(jsonBody(request), "advance_s").value_or(0);
        if (seconds < 0 || seconds > 10LL * 365 * 86400)
            refuse(400, QStringLiteral("\"advance_s\" must be from 0 to ten years."));
        _clock.offsetMs += seconds * 1000;
        if (_moved)
            _moved();
        return HttpResponse::json(state());
    });
    router.add("POST", controlRoot + "/clear", [this](const HttpRequest &request, const RouteParams &) {
        requireLoopback(request);
        _rules.clear();
        _offline.clear();
        return HttpResponse::json(state());
    });
}

} // namespace zs
