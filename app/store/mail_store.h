#pragma once

#include "api/mail_service.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class Prefs;

struct MailLabel
{
    qint64 id = 0;
    QString name;
    QString color;

    // Throws std::invalid_argument when "id" is not a number.
    static MailLabel fromJson(const QJsonObject &object);
    // The labels of an answer's "labels" list; entries that are not label objects are skipped.
    static QList<MailLabel> listFromJson(const QJsonValue &labels);
    [[nodiscard]] QVariantMap toVariant() const;
};

// Client-side mail state shared by the screens: profile, counts, labels, the
// folder shown, the poll, and the offline copies of service answers.
// Every change is announced by `updated` (the store as a whole); `arrivals`
// has its own signal, raised with a new list each time a poll brings mail.
//
// The store serves one signed-in user at a time (`setUser`). Offline copies are
// kept per user, so a user who signs back in on this computer finds their own
// and nobody else's; everything else starts afresh for each user and is reset
// at sign-out. Answers to requests made for an earlier user are dropped.
class MailStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_PROPERTY(QVariantMap me READ meVariant NOTIFY updated)
    Q_PROPERTY(QString domain READ domain NOTIFY updated)
    Q_PROPERTY(QString termsVersion READ termsVersion NOTIFY updated)
    Q_PROPERTY(bool external READ external NOTIFY updated)
    Q_PROPERTY(QVariantMap counts READ countsVariant NOTIFY updated)
    Q_PROPERTY(QVariantList labels READ labelsVariant NOTIFY updated)
    Q_PROPERTY(bool loaded READ loaded NOTIFY updated)
    Q_PROPERTY(QString view READ view NOTIFY updated)
    Q_PROPERTY(qint64 labelId READ labelId NOTIFY updated)
    Q_PROPERTY(int revision READ revision NOTIFY updated)
    Q_PROPERTY(QString address READ address NOTIFY updated)
    Q_PROPERTY(QString name READ name NOTIFY updated)
    Q_PROPERTY(bool termsAccepted READ termsAccepted NOTIFY updated)
    Q_PROPERTY(QVariantList arrivals READ arrivalsVariant NOTIFY arrivalsChanged)
public:
    using Fetch = std::function<QCoro::Task<QJsonObject>()>;

    MailStore(MailService *svc, Prefs *prefs, QString defaultDomain, QObject *parent = nullptr);
    ~MailStore() override;

    MailService *const svc;

    [[nodiscard]] QJsonObject me() const { return _me; }
    [[nodiscard]] QString domain() const { return _domain; }
    [[nodiscard]] QString termsVersion() const { return _termsVersion; }
    [[nodiscard]] bool external() const { return _external; }
    [[nodiscard]] QMap<QString, qint64> counts() const { return _countMap; }
    [[nodiscard]] QList<MailLabel> labels() const { return _labels; }
    [[nodiscard]] bool loaded() const { return _loaded; }
    // The saved profile of the user being restored stands in until `load`.
    [[nodiscard]] bool savedShown() const { return _savedShown; }
    [[nodiscard]] QString view() const { return _view; }
    [[nodiscard]] qint64 labelId() const { return _labelId; }
    [[nodiscard]] int revision() const { return _revision; }
    [[nodiscard]] QJsonArray arrivals() const { return _arrivals; }
    [[nodiscard]] qint64 cursor() const { return _cursor; }
    [[nodiscard]] bool polling() const { return _timer != nullptr; }

    // Null while nobody is signed in; then nothing is read from or written to the offline copies.
    [[nodiscard]] QString user() const { return _user; }
    // The preference key of `user`'s offline copy for a cache key.
    static QString cacheEntry(const QString &user, const QString &key);

    [[nodiscard]] QString address() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] bool termsAccepted() const;

    // A different user (or none, at sign-out) stops the poll and starts from
    // the defaults: profile, domain, terms version, counts, labels, the folder
    // shown, arrivals and the poll cursor. `loaded` keeps its value.
    void setUser(const QString &user);
    // Raises only ApiException with status 401.
    QCoro::Task<> load();
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();
    void takeCounts(const QJsonObject &answer);
    void setMe(const QJsonObject &answer);
    void setLabels(const QJsonObject &answer);
    Q_INVOKABLE void open(const QString &view, qint64 labelId = 0);
    Q_INVOKABLE void changed();
    // (answer, fromCache); raises ApiException (status 0 when offline with no copy).
    QCoro::Task<std::pair<QJsonObject, bool>> cached(QString key, Fetch fetch);

    // While a saved sign-in is restored (no request can be made yet), the shell
    // draws the copies saved on this device at once: takes the saved profile when
    // it is `user`'s and tells whether there was one.
    bool showSaved(const QString &user);
    // The saved copy of an answer, without asking the service.
    [[nodiscard]] std::optional<QJsonObject> saved(const QString &key) const { return _load(key); }

    // Tests shorten the poll period; the app keeps the default.
    void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }

signals:
    void updated();
    void arrivalsChanged();
    // A poll was answered 401: the session has ended.
    void sessionExpired();

private:
    void _take(const QJsonObject &answer);
    void _counts(const QJsonValue &value);
    [[nodiscard]] std::optional<QJsonObject> _load(const QString &key) const;
    void _save(const QString &key, const QJsonObject &answer);
    static std::optional<QJsonObject> _load(Prefs *prefs, const QString &user, const QString &key);
    static void _save(Prefs *prefs, const QString &user, const QString &key, const QJsonObject &answer);
    void _reset();
    QCoro::Task<> _poll();

    [[nodiscard]] QVariantMap meVariant() const { return _me.toVariantMap(); }
    [[nodiscard]] QVariantMap countsVariant() const;
    [[nodiscard]] QVariantList labelsVariant() const;
    [[nodiscard]] QVariantList arrivalsVariant() const { return _arrivals.toVariantList(); }

    Prefs *_prefs;
    const QString _defaultDomain;
    QString _user;
    // Moves on with every change of user; an answer is applied only when it
    // still belongs to the user it was asked for.
    quint64 _generation = 0;
    QJsonObject _me;
    QString _domain;
    QString _termsVersion;
    bool _external = false;
    QMap<QString, qint64> _countMap;
    QList<MailLabel> _labels;
    bool _loaded = false;
    bool _savedShown = false;
    QString _view = QStringLiteral("inbox");
    qint64 _labelId = 0;
    int _revision = 0;
    QJsonArray _arrivals;
    qint64 _cursor = -1;
    QTimer *_timer = nullptr;
    std::chrono::milliseconds _pollInterval = std::chrono::seconds(20);
};
