// What the app benchmarks share: homes for the app (signed in with a saved
// inbox, or signed out), the local service with a full inbox, runs of
// bench_window_probe in a process of their own, and medians.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away home folder for one kind of start: its preferences and offline
// copies live under it, and the app reaches the service at `baseUrl`.
class BenchHome
{
public:
    explicit BenchHome(QString baseUrl);

    [[nodiscard]] QString path() const { return _dir.path(); }
    [[nodiscard]] QProcessEnvironment environment() const;
    void setBaseUrl(const QString &baseUrl) { _baseUrl = baseUrl; }

    // Signs `user` in against the service, as the sign-in screen does, and saves
    // the profile and the first inbox page on this device, as the first signed-in
    // start does. The session token goes to the system credential store.
    bool signIn(const QString &user, const QString &password);

private:
    void _enter() const;

    QTemporaryDir _dir;
    QString _baseUrl;
};

// Sends `count` mails from `from` to `to` through the service.
bool sendMails(const QString &baseUrl, const QString &from, const QString &password, const QString &to,
               int count);

// A base URL on 127.0.0.1 where nothing listens: the service out of reach.
QString unreachableBaseUrl();

// One run of bench_window_probe ("bare" or "app" first in `arguments`); the JSON
// line it printed, or {"error": ...}.
QJsonObject runProbe(QStringList arguments, const QProcessEnvironment &environment);

double median(QList<double> values);
// "median (min–max)" with `decimals` places.
QString spread(const QList<double> &values, int decimals = 0);
