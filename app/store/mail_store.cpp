#include "store/mail_store.h"

#include "utils/wire.h"

#include "platform/prefs.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

namespace {

const auto cachePrefix = QStringLiteral("mail.cache.");
const auto defaultLabelColor = QStringLiteral("#7C4DFF");

// A JSON value as text: texts as they are, numbers and booleans written out, null as "".
QString textOf(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// A key the answer gives a value for; null counts as absent.
bool given(const QJsonObject &answer, QLatin1String key)
{
    const QJsonValue value = answer.value(key);
    return !value.isUndefined() && !value.isNull();
}

QMap<QString, qint64> defaultCounts()
{
    return {{QStringLiteral("inbox"), 0}, {QStringLiteral("spam"), 0}, {QStringLiteral("drafts"), 0}};
}

} // namespace

MailLabel MailLabel::fromJson(const QJsonObject &object)
{
    const QJsonValue id = object.value(QLatin1String("id"));
    if (!id.isDouble())
        throw std::invalid_argument("label without a numeric id");
    const QJsonValue color = object.value(QLatin1String("color"));
    return {integerPart(id), textOf(object.value(QLatin1String("name"))),
            color.isUndefined() || color.isNull() ? defaultLabelColor : textOf(color)};
}

// One broken label must not cost the user the whole list (or the profile load).
QList<MailLabel> MailLabel::listFromJson(const QJsonValue &labels)
{
    QList<MailLabel> result;
    const QJsonArray entries = labels.toArray();
    for (const QJsonValue &entry : entries) {
        if (entry.isObject() && entry.toObject().value(QLatin1String("id")).isDouble())
            result.append(fromJson(entry.toObject()));
    }
    return result;
}

QVariantMap MailLabel::toVariant() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("color"), color}};
}

MailStore::MailStore(MailService *svc, Prefs *prefs, QString defaultDomain, QObject *parent)
    : QObject(parent), svc(svc), _prefs(prefs), _defaultDomain(std::move(defaultDomain)),
      _domain(_defaultDomain), _countMap(defaultCounts())
{
}

MailStore::~MailStore() = default;

// The user name is percent-encoded, so no name can end where another user's
// key begins, nor reach the copies of earlier versions (kept under
// "mail.cache." + key alone, shared by everyone, and no longer read).
QString MailStore::cacheEntry(const QString &user, const QString &key)
{
    return cachePrefix + QString::fromLatin1(QUrl::toPercentEncoding(user)) + u'/' + key;
}

void MailStore::setUser(const QString &user)
{
    if (user == _user && user.isNull() == _user.isNull())
        return;
    stopPolling();
    _user = user;
    ++_generation;
    _reset();
    emit updated();
}

void MailStore::_reset()
{
    _me = {};
    _domain = _defaultDomain;
    _termsVersion.clear();
    _external = false;
    _countMap = defaultCounts();
    _labels.clear();
    _view = QStringLiteral("inbox");
    _labelId = 0;
    _cursor = -1;
    _savedShown = false;
    if (!_arrivals.isEmpty()) {
        _arrivals = {};
        emit arrivalsChanged();
    }
}

QString MailStore::address() const
{
    return _me.value(QLatin1String("address")).toString();
}

QString MailStore::name() const
{
    return _me.value(QLatin1String("name")).toString();
}

bool MailStore::termsAccepted() const
{
    return isTrue(_me.value(QLatin1String("terms_accepted")));
}

bool MailStore::showSaved(const QString &user)
{
    if (_loaded || _savedShown)
        return _savedShown;
    const std::optional<QJsonObject> copy = _load(_prefs, user, QStringLiteral("me"));
    const QJsonValue owner =
        copy ? copy->value(QLatin1String("me")).toObject().value(QLatin1String("username")) : QJsonValue();
    // Another account's copy never stands in for this one.
    if (!owner.isString() || owner.toString() != user)
        return false;
    // The store serves this user from now on; the gate confirms them once the
    // session is ready (the same user again changes nothing) or resets it.
    setUser(user);
    _take(*copy);
    _savedShown = true;
    emit updated();
    return true;
}

QCoro::Task<> MailStore::load()
{
    QPointer<MailStore> self(this);
    const quint64 generation = _generation;
    std::optional<QJsonObject> answer;
    bool unreachable = false;
    try {
        answer = co_await svc->me();
    } catch (const ApiException &error) {
        if (error.status == 401)
            throw;
    } catch (...) {
        unreachable = true;
    }
    if (!self || self->_generation != generation)
        co_return;
    // An empty answer carries no profile: it must not blank the one saved.
    if (answer && answer->isEmpty()) {
        answer.reset();
        unreachable = true;
    }
    if (answer) {
        _take(*answer);
        _save(QStringLiteral("me"), *answer);
    } else if (unreachable) {
        if (const auto copy = _load(QStringLiteral("me")))
            _take(*copy);
    }
    _loaded = true;
    emit updated();
}

void MailStore::_take(const QJsonObject &answer)
{
    _me = answer.value(QLatin1String("me")).toObject();
    if (given(answer, QLatin1String("domain")))
        _domain = textOf(answer.value(QLatin1String("domain")));
    if (given(answer, QLatin1String("terms_version")))
        _termsVersion = textOf(answer.value(QLatin1String("terms_version")));
    _external = isTrue(answer.value(QLatin1String("external")));
    _counts(answer.value(QLatin1String("counts")));
    _labels = MailLabel::listFromJson(answer.value(QLatin1String("labels")));
}

void MailStore::_counts(const QJsonValue &value)
{
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    QMap<QString, qint64> counts;
    for (auto it = object.begin(); it != object.end(); ++it)
        counts.insert(it.key(), integerPart(it.value()));
    _countMap = counts;
}

void MailStore::takeCounts(const QJsonObject &answer)
{
    const QJsonValue counts = answer.value(QLatin1String("counts"));
    if (counts.isUndefined() || counts.isNull())
        return;
    _counts(counts);
    emit updated();
}

void MailStore::setMe(const QJsonObject &answer)
{
    const QJsonValue me = answer.value(QLatin1String("me"));
    if (me.isObject())
        _me = me.toObject();
    emit updated();
}

void MailStore::setLabels(const QJsonObject &answer)
{
    _labels = MailLabel::listFromJson(answer.value(QLatin1String("labels")));
    emit updated();
}

void MailStore::open(const QString &view, qint64 labelId)
{
    _view = view;
    _labelId = labelId;
    emit updated();
}

void MailStore::changed()
{
    ++_revision;
    emit updated();
}

QCoro::Task<std::pair<QJsonObject, bool>> MailStore::cached(QString key, Fetch fetch)
{
    QPointer<MailStore> self(this);
    // The request goes out for the user signed in now; its answer and the copy
    // shown in its place are that user's, whoever is signed in when it arrives.
    const QString user = _user;
    Prefs *prefs = _prefs;
    std::optional<QJsonObject> fresh;
    try {
        fresh = co_await fetch();
    } catch (const ApiException &) {
        // The service answered: a saved copy would hide what it said.
        throw;
    } catch (...) {
    }
    // An empty answer says nothing: it neither replaces the saved copy nor hides it.
    const std::optional<QJsonObject> copy = fresh && !fresh->isEmpty() ? std::nullopt
                                            : self                     ? _load(prefs, user, key)
                                                                       : std::nullopt;
    if (copy)
        co_return std::pair{*copy, true};
    if (fresh) {
        if (self && !fresh->isEmpty())
            _save(prefs, user, key, *fresh);
        co_return std::pair{*fresh, false};
    }
    throw ApiException(0, zolmarUnreachable());
}

std::optional<QJsonObject> MailStore::_load(const QString &key) const
{
    return _load(_prefs, _user, key);
}

void MailStore::_save(const QString &key, const QJsonObject &answer)
{
    _save(_prefs, _user, key, answer);
}

std::optional<QJsonObject> MailStore::_load(Prefs *prefs, const QString &user, const QString &key)
{
    if (!prefs || user.isNull())
        return std::nullopt;
    const std::optional<QString> text = prefs->get(cacheEntry(user, key));
    if (!text)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

void MailStore::_save(Prefs *prefs, const QString &user, const QString &key, const QJsonObject &answer)
{
    if (prefs && !user.isNull())
        prefs->set(cacheEntry(user, key),
                   QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
}

void MailStore::startPolling()
{
    stopPolling();
    _poll();
    _timer = new QTimer(this);
    // Polls start every period counted from the start, not a coarse timer's
    // few percent either way.
    _timer->setTimerType(Qt::PreciseTimer);
    _timer->setInterval(_pollInterval);
    connect(_timer, &QTimer::timeout, this, [this] { _poll(); });
    _timer->start();
}

void MailStore::stopPolling()
{
    if (!_timer)
        return;
    _timer->stop();
    _timer->deleteLater();
    _timer = nullptr;
}

QCoro::Task<> MailStore::_poll()
{
    QPointer<MailStore> self(this);
    const quint64 generation = _generation;
    QJsonObject answer;
    bool ended = false;
    try {
        answer = co_await svc->poll(std::max<qint64>(_cursor, 0));
    } catch (const ApiException &error) {
        // An app left open must notice that its session is gone; every other
        // failure waits for the next tick.
        ended = error.status == 401;
        if (!ended)
            co_return;
    } catch (...) {
        co_return;
    }
    if (!self || self->_generation != generation)
        co_return;
    if (ended) {
        emit sessionExpired();
        co_return;
    }
    const bool first = _cursor < 0;
    const QJsonValue cursor = answer.value(QLatin1String("cursor"));
    if (cursor.isDouble())
        _cursor = integerPart(cursor);
    QJsonArray arrived;
    for (const QJsonValue &item : answer.value(QLatin1String("new")).toArray()) {
        if (item.isObject())
            arrived.append(item);
    }
    _counts(answer.value(QLatin1String("counts")));
    if (!first && !arrived.isEmpty()) {
        _arrivals = arrived;
        ++_revision;
        emit arrivalsChanged();
    }
    emit updated();
}

QVariantMap MailStore::countsVariant() const
{
    QVariantMap result;
    for (auto it = _countMap.begin(); it != _countMap.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

QVariantList MailStore::labelsVariant() const
{
    QVariantList result;
    for (const MailLabel &label : _labels)
        result.append(label.toVariant());
    return result;
}
