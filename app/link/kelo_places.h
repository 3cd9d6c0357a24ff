#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Prefs;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;

// The service's placements for this app: the items (notices, promotions, suite links) shown as strips
// above and below every page or as a pop-up, fetched once per run and kept per language for the next
// start, and the items the user closed today (India time), which stay hidden until the next day.
class KeloPlaces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    KeloPlaces(QString baseUrl, Prefs *prefs, QNetworkAccessManager *http, QObject *parent = nullptr);
    ~KeloPlaces() override;

    // The places of this run; another one (a test's) takes over while it lives.
    static KeloPlaces *instance();
    static KeloPlaces *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] const QList<QJsonObject> &items() const { return _items; }
    [[nodiscard]] const QSet<QString> &closed() const { return _closed; }

    // The cached items of the saved language and today's closed ids, then a fetch; once per run.
    void start();
    QCoro::Task<> refresh(QString lang);
    Q_INVOKABLE void close(const QString &id);
    // Today in India Standard Time, as "yyyy-MM-dd".
    [[nodiscard]] QString today() const;
    // Opens an item's web address in the browser; any other address is ignored.
    Q_INVOKABLE void open(const QString &link);

    // A picture address that may be loaded: https, or this service's own origin; otherwise empty.
    [[nodiscard]] QUrl picture(const QString &address) const;
    // What one item control shows, worked out from the item (see KeloPlaceItem.qml).
    [[nodiscard]] QVariantMap view(const QJsonObject &item) const;

    // The clock behind today() and the count-downs.
    [[nodiscard]] QDateTime now() const { return _now(); }
    void setClock(std::function<QDateTime()> now) { _now = std::move(now); }

    // The objects of `value` when it is an array.
    static QList<QJsonObject> _list(const QJsonValue &value);
    // "#RRGGBB" exactly; anything else is no colour.
    static std::optional<QColor> _hex(const QJsonValue &value);
    // A single value's text form, trimmed; empty when missing.
    static QString _s(const QJsonObject &item, const QString &key);

signals:
    void itemsChanged();
    void closedChanged();

private:
    void setItems(QList<QJsonObject> items);

    QString _baseUrl;
    Prefs *_prefs;
    QNetworkAccessManager *_http;
    std::function<QDateTime()> _now = [] { return QDateTime::currentDateTimeUtc(); };
    QList<QJsonObject> _items;
    QSet<QString> _closed;
    bool _placesStarted = false;
};

// The state behind KeloPlacesHost: the visible items split into the top strip, the bottom strip and
// the pop-ups, each as the view of KeloPlaces::view. Starts the places when it is first shown.
class KeloPlacesHostState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList topItems READ topItems NOTIFY changed)
    Q_PROPERTY(QVariantList bottomItems READ bottomItems NOTIFY changed)
    // The first pop-up item's view; empty when there is none.
    Q_PROPERTY(QVariantMap popupItem READ popupItem NOTIFY changed)
    // The name of every item's close button.
    Q_PROPERTY(QString closeText READ closeText NOTIFY closeTextChanged)
public:
    explicit KeloPlacesHostState(QObject *parent = nullptr);

    [[nodiscard]] QVariantList topItems() const { return _top; }
    [[nodiscard]] QVariantList bottomItems() const { return _bottom; }
    [[nodiscard]] QVariantMap popupItem() const { return _popup; }
    [[nodiscard]] QString closeText() const;

    Q_INVOKABLE void start();

signals:
    void changed();
    void closeTextChanged();

private:
    void _rebuild();

    QVariantList _top;
    QVariantList _bottom;
    QVariantMap _popup;
};

// The state behind KeloCountdown: the time left until `until` (to the minute, India time) as
// "2d 5h 13m", or `after` once it has passed or when `until` cannot be read. Its timer runs only
// while `running` (the count-down is on screen).
class KeloCountdownState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString until READ until WRITE setUntil NOTIFY textChanged)
    Q_PROPERTY(QString after READ after WRITE setAfter NOTIFY textChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    explicit KeloCountdownState(QObject *parent = nullptr);

    [[nodiscard]] QString until() const { return _until; }
    void setUntil(const QString &until);
    [[nodiscard]] QString after() const { return _after; }
    void setAfter(const QString &after);
    [[nodiscard]] bool running() const { return _timer.isActive(); }
    void setRunning(bool running);
    [[nodiscard]] QString text() const { return _text; }

    // The moment `until` names, when it can be read.
    static std::optional<QDateTime> target(const QString &until);
    static QString remaining(const QString &until, const QString &after, const QDateTime &now);

signals:
    void runningChanged();
    void textChanged();

private:
    void _update();

    QString _until;
    QString _after;
    QString _text;
    QTimer _timer;
};
