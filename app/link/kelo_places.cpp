/*
 * Fetches the service's placement items for the mail app, keeps them in one process-wide
 * KeloPlaces and turns each into a map a view can draw. start runs once: it shows the items cached
 * for the UI language and restores the ids closed today, then refresh replaces items and cache
 * when the service answers with "ok". KeloPlacesHostState rebuilds its top, bottom and popup lists
 * on every change of KeloPlaces. KeloCountdownState turns an "until" moment into remaining-time
 * text on a timer. Both the closing day and bare countdown times are reckoned at UTC+05:30.
 */
#include "link/kelo_places.h"

#include "i18n/i18n.h"
#include "link/kelo_http.h"
#include "link/kelo_link.h"
#include "platform/prefs.h"
#include "platform/settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// Followed by the language for the item cache and by an item id for a closing;
// keysStartingWith(closedKey) therefore finds only closings.
const QString cacheKey = QStringLiteral("kelo.places.");
const QString closedKey = QStringLiteral("kelo.places.closed.");
constexpr int fetchLimitMs = 8000;
// 19800 s is 5 h 30 min, the offset that decides which day a closing belongs to.
constexpr qint64 indiaOffsetSeconds = 19800;
constexpr int countdownRedrawMs = 30000;

KeloPlaces *thePlaces = nullptr;

const QStringList &knownTypes()
{
    static const QStringList types{"image", "video", "countdown", "buttons", "cards", "slider", "quote"};
    return types;
}

} // namespace

KeloPlaces::KeloPlaces(QString baseUrl, Prefs *prefs, QNetworkAccessManager *http, QObject *parent)
    : QObject(parent), _baseUrl(std::move(baseUrl)), _prefs(prefs), _http(http)
{
    thePlaces = this;
}

KeloPlaces::~KeloPlaces()
{
    if (thePlaces == this)
        thePlaces = nullptr;
}

KeloPlaces *KeloPlaces::instance()
{
    // The new object registers itself in its constructor; the application is its parent and frees
    // it.
    if (!thePlaces) {
        new KeloPlaces(Settings::current().baseUrl, Prefs::shared(), keloHttp(),
                       QCoreApplication::instance());
    }
    return thePlaces;
}

KeloPlaces *KeloPlaces::create(QQmlEngine *, QJSEngine *)
{
    // The places outlive every engine that shows them.
    KeloPlaces *places = instance();
    QJSEngine::setObjectOwnership(places, QJSEngine::CppOwnership);
    return places;
}

void KeloPlaces::start()
{
    // A second call does nothing, so every KeloPlacesHostState may call it.
    if (_placesStarted)
        return;
    _placesStarted = true;
    const QString lang = _prefs->get(QStringLiteral("app_lang")).value_or(QStringLiteral("en"));
    if (const std::optional<QString> saved = _prefs->get(cacheKey + lang)) {
        const QJsonDocument document = QJsonDocument::fromJson(saved->toUtf8());
        setItems(_list(document.isArray() ? QJsonValue(document.array()) : QJsonValue()));
    }
    const QString day = today();
    QSet<QString> closed;
    // Only closings stamped with today's date count; those from earlier days are ignored but stay
    // stored.
    for (const QString &key : _prefs->keysStartingWith(closedKey)) {
        if (_prefs->get(key) == day)
            closed.insert(key.mid(closedKey.size()));
    }
    if (closed != _closed) {
        _closed = closed;
        emit closedChanged();
    }
    // The task starts at once and is not awaited; the cached items stay shown until it replaces
    // them.
    refresh(lang);
}

QCoro::Task<> KeloPlaces::refresh(QString lang)
{
    if (_baseUrl.isEmpty())
        co_return;
    // If this object is destroyed while the request runs, the check after the await stops the
    // rest.
    QPointer<KeloPlaces> self(this);
    QUrl url(_baseUrl + QStringLiteral("/api/v1/apps/placements"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), QStringLiteral("mail"));
    query.addQueryItem(QStringLiteral("lang"), QString::fromUtf8(QUrl::toPercentEncoding(lang)));
    url.setQuery(query);
    KeloAnswer answer;
    try {
        answer = co_await keloGet(_http, url, fetchLimitMs);
    } catch (const KeloHttpError &) {
        co_return;
    }
    // A transport failure, a time-out, a non-200 status or a body without "ok": true leaves the
    // current items and cache as they are.
    if (!self || answer.status != 200)
        co_return;
    const QJsonObject body = QJsonDocument::fromJson(answer.body).object();
    if (body.value("ok") != QJsonValue(true))
        co_return;
    const QJsonValue items = body.value("items");
    setItems(_list(items));
    // Cached as compact JSON under the language the request was made for, in the form start reads
    // back.
    _prefs->set(cacheKey + lang, keloJsonText(items));
}

void KeloPlaces::close(const QString &id)
{
    _closed.insert(id);
    emit closedChanged();
    // Stored as today's date, so the item shows again on the next day.
    _prefs->set(closedKey + id, today());
}

QString KeloPlaces::today() const
{
    // Example: 19:00 UTC becomes 00:30 of the next day, so a closing made then belongs to that
    // next day.
    return now().toUTC().addSecs(indiaOffsetSeconds).date().toString(QStringLiteral("yyyy-MM-dd"));
}

void KeloPlaces::open(const QString &link)
{
    // Only web pages: an item's address never starts another kind of program.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    // Strict parsing plus the scheme and host checks turn away anything but a web address, such as
    // a bare path or another scheme.
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty())
        QDesktopServices::openUrl(url);
}

QUrl KeloPlaces::picture(const QString &address) const
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl origin(_baseUrl);
    // A relative address resolves against the service address; with no service address it has no
    // host and is rejected.
    const QUrl url = origin.resolved(QUrl(text, QUrl::StrictMode));
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const bool ownOrigin = !_baseUrl.isEmpty() && url.scheme() == origin.scheme() &&
                           url.host() == origin.host() && url.port() == origin.port();
    // Any https picture passes; plain http passes only from the service's own scheme, host and
    // port.
    return url.scheme() == u"https" || ownOrigin ? url : QUrl();
}

QVariantMap KeloPlaces::view(const QJsonObject &item) const
{
    const std::optional<QColor> bg1 = _hex(item.value("bg1"));
    const std::optional<QColor> bg2 = _hex(item.value("bg2"));
    const std::optional<QColor> color = _hex(item.value("color"));
    const QString type = _s(item, "type");
    // Unknown types show as "plain". bg2 falls back to bg1, and text defaults to white, both only
    // when bg1 is a valid colour; "url" and "link" pass unfiltered, unlike "src".
    QVariantMap view{
        {"id", _s(item, "id")},
        {"type", knownTypes().contains(type) ? type : QStringLiteral("plain")},
        {"title", _s(item, "title")},
        {"text", _s(item, "text")},
        {"label", _s(item, "label")},
        {"url", _s(item, "url")},
        {"hasBackground", bg1.has_value()},
        {"bg1", bg1 ? bg1->name() : QString()},
        {"bg2", bg1 ? bg2.value_or(*bg1).name() : QString()},
        // Without a background the view uses the theme's colour for text on surfaces.
        {"textColor", bg1 ? color.value_or(QColor(Qt::white)).name() : QString()},
        {"src", picture(_s(item, "src"))},
        {"alt", _s(item, "alt")},
        {"link", _s(item, "link")},
        {"caption", _s(item, "caption")},
        {"until", _s(item, "until")},
        {"after", _s(item, "after")},
        {"by", _s(item, "by")},
    };
    QVariantList buttons;
    QVariantList cards;
    // Every sub-item becomes a card, and one with a non-blank label also becomes a button, primary
    // unless its kind is "ghost".
    for (const QJsonObject &sub : _list(item.value("items"))) {
        const QString label = keloJsonText(sub.value("label"));
        if (!label.isEmpty())
            buttons.append(QVariantMap{{"label", label},
                                       {"url", keloJsonText(sub.value("url"))},
                                       {"primary", keloJsonText(sub.value("kind")) != u"ghost"}});
        cards.append(QVariantMap{{"img", picture(keloJsonText(sub.value("img")))},
                                 {"icon", keloJsonText(sub.value("icon"))},
                                 {"title", keloJsonText(sub.value("title"))},
                                 {"text", keloJsonText(sub.value("text"))},
                                 {"url", keloJsonText(sub.value("url"))}});
    }
    view.insert("buttons", buttons);
    view.insert("cards", cards);
    return view;
}

QList<QJsonObject> KeloPlaces::_list(const QJsonValue &value)
{
    QList<QJsonObject> list;
    // A non-array value reads as an empty array, and non-object elements are dropped.
    for (const QJsonValue &element : value.toArray()) {
        if (element.isObject())
            list.append(element.toObject());
    }
    return list;
}

std::optional<QColor> KeloPlaces::_hex(const QJsonValue &value)
{
    // Exactly "#" and six hex digits: "#fff" or an eight-digit value with alpha is refused.
    static const QRegularExpression form(QStringLiteral("\\A#[0-9A-Fa-f]{6}\\z"));
    const QString text = keloJsonText(value);
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // OR-ing 0xFF000000 makes the colour opaque: "#1A2B3C" becomes 0xFF1A2B3C.
    return QColor::fromRgb(text.mid(1).toUInt(nullptr, 16) | 0xFF000000u);
}

QString KeloPlaces::_s(const QJsonObject &item, const QString &key)
{
    return keloJsonText(item.value(key)).trimmed();
}

void KeloPlaces::setItems(QList<QJsonObject> items)
{
    _items = std::move(items);
    emit itemsChanged();
}

KeloPlacesHostState::KeloPlacesHostState(QObject *parent) : QObject(parent)
{
    KeloPlaces *places = KeloPlaces::instance();
    connect(places, &KeloPlaces::itemsChanged, this, &KeloPlacesHostState::_rebuild);
    connect(places, &KeloPlaces::closedChanged, this, &KeloPlacesHostState::_rebuild);
    // A language change only redraws the close label; the item lists are not rebuilt.
    connect(&appLang(), &AppLang::changed, this, &KeloPlacesHostState::closeTextChanged);
    _rebuild();
}

QString KeloPlacesHostState::closeText() const
{
    return rt(QStringLiteral("Close"));
}

void KeloPlacesHostState::start()
{
    KeloPlaces::instance()->start();
}

void KeloPlacesHostState::_rebuild()
{
    const KeloPlaces *places = KeloPlaces::instance();
    _top.clear();
    _bottom.clear();
    _popup.clear();
    // Closed ids are matched against the trimmed item id, and only the first open popup item is
    // kept.
    for (const QJsonObject &item : places->items()) {
        if (places->closed().contains(KeloPlaces::_s(item, "id")))
            continue;
        // "pos" counts only as one of the three texts exactly.
        const QJsonValue pos = item.value("pos");
        if (pos == QJsonValue(QStringLiteral("top")))
            _top.append(places->view(item));
        else if (pos == QJsonValue(QStringLiteral("bottom")))
            _bottom.append(places->view(item));
        else if (pos == QJsonValue(QStringLiteral("popup")) && _popup.isEmpty())
            _popup = places->view(item);
    }
    emit changed();
}

KeloCountdownState::KeloCountdownState(QObject *parent) : QObject(parent), _timer(this)
{
    _timer.setInterval(countdownRedrawMs);
    connect(&_timer, &QTimer::timeout, this, &KeloCountdownState::_update);
}

void KeloCountdownState::setUntil(const QString &until)
{
    _until = until;
    _update();
}

void KeloCountdownState::setAfter(const QString &after)
{
    _after = after;
    _update();
}

void KeloCountdownState::setRunning(bool running)
{
    // Starting or stopping twice is a no-op and emits nothing.
    if (running == _timer.isActive())
        return;
    if (running) {
        // Refreshed before the timer starts, so the text is current before the first 30-second
        // tick.
        _update();
        _timer.start();
    } else {
        _timer.stop();
    }
    emit runningChanged();
}

std::optional<QDateTime> KeloCountdownState::target(const QString &until)
{
    // A value with only hours and minutes gets seconds and +05:30 added; one with seconds or an
    // offset fails that form and is read as given.
    QDateTime moment = QDateTime::fromString(until + QStringLiteral(":00+05:30"), Qt::ISODate);
    if (!moment.isValid())
        moment = QDateTime::fromString(until, Qt::ISODate);
    return moment.isValid() ? std::optional(moment) : std::nullopt;
}

QString KeloCountdownState::remaining(const QString &until, const QString &after, const QDateTime &now)
{
    const std::optional<QDateTime> moment = target(until);
    // An unreadable moment counts as passed, so the "after" text shows.
    const qint64 left = moment ? now.secsTo(*moment) : -1;
    if (left < 0)
        return after;
    // Example: 93784 s left gives "1d 2h 3m"; under a day the days part is dropped, and seconds
    // never show.
    const qint64 days = left / 86400;
    const QString time = QStringLiteral("%1h %2m").arg(left % 86400 / 3600).arg(left % 3600 / 60);
    return days > 0 ? QStringLiteral("%1d ").arg(days) + time : time;
}

void KeloCountdownState::_update()
{
    // Uses the clock of KeloPlaces, the one its closing day comes from; emits only when the text
    // changes.
    const QString text = remaining(_until, _after, KeloPlaces::instance()->now());
    if (text == _text)
        return;
    _text = text;
    emit textChanged();
}
