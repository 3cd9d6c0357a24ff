#pragma once

#include "link/kelo_apps.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

class KeloRegistry;
class Prefs;
class QNetworkAccessManager;
class QQuickItem;

// A download or an installation step that failed; the text says why ("HTTP 404", "incomplete download").
class KeloUpdateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One offer of a newer build.
struct KeloUpdate
{
    KeloApp app;
    qint64 build = 0;
    qint64 size = 0; // bytes; 0 when unknown
    QString url;
    bool install = false;
    QString sha256; // lower-case hex; empty when the registry names none

    [[nodiscard]] bool isSelf() const { return app.id == u"mail"; }
};

// The offer for `app` when its published build is newer than `currentBuild` and its package address is
// https. This program reads the desktop release data ("windows") and never the Android one.
std::optional<KeloUpdate> keloOffer(const KeloApp &app, qint64 currentBuild, const QStringList &abis,
                                    bool android, bool install = false);
// The release day of a build in India Standard Time, as dd-MM-yyyy.
QString keloBuildDate(qint64 build);
// The PowerShell apply script of the Windows installation (CR LF lines, paths in single quotes).
QString keloApplyScript(const QString &dest, const QString &exe, qint64 pid, bool restart,
                        const QString &work, const QString &zip);
// The POSIX shell apply script: waits for the program to end, copies the unpacked program folder over
// it, logs a failure next to the package and, when asked, starts the program again.
QString keloApplyShellScript(const QString &dest, const QString &exe, qint64 pid, bool restart,
                             const QString &work, const QString &zip);
// Unpacks the ZIP `zip` into the fresh folder `work`. An entry whose path is absolute or climbs out
// with ".." refuses the whole package before anything is written.
void keloUnpack(const QString &zip, const QString &work);
// "kelo_updates" in the temporary folder.
QString keloUpdateDir();

// The download dialog of an update started by hand: it cannot be dismissed and shows the share
// downloaded once it is known (fraction < 0 while unknown).
class KeloUpdateRun : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the suite link")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    using QObject::QObject;

    [[nodiscard]] bool shown() const { return _shown; }
    [[nodiscard]] QString title() const { return _title; }
    [[nodiscard]] double fraction() const { return _fraction; }
    [[nodiscard]] QString text() const;

    void open(const QString &title);
    void setFraction(double fraction);
    void close();

signals:
    void changed();

private:
    bool _shown = false;
    QString _title;
    double _fraction = -1;
};

// Self-update of this program: the offer from the registry, the package download into the working
// folder, and its installation when the app closes, at once, or at the next start.
class KeloUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    KeloUpdater(KeloRegistry *registry, Prefs *prefs, QNetworkAccessManager *http, QString workDir,
                QObject *parent = nullptr);
    ~KeloUpdater() override;

    // The number of updates known to be available.
    [[nodiscard]] int count() const { return _count; }
    void setCount(int count);
    [[nodiscard]] KeloUpdateRun *run() const { return _run; }
    [[nodiscard]] QString workDir() const { return _workDir; }
    // The download's limits: the answer must begin within `firstByteMs`, and a pause in the body
    // longer than `stallMs` ends it.
    void setLimits(int firstByteMs, int stallMs);

    QCoro::Task<std::optional<KeloUpdate>> selfUpdate(bool force = false);
    // Offers for the suite's other apps: this program updates only itself.
    QCoro::Task<QList<KeloUpdate>> otherUpdates();
    // The package of `offer` in the working folder, downloaded unless a complete copy is there.
    // Throws KeloUpdateError.
    QCoro::Task<QString> download(KeloUpdate offer, std::function<void(double)> progress = {});
    // The once-per-run check: installs a package left by an earlier run, or downloads an offered
    // build and arms its installation on close.
    QCoro::Task<> checkForUpdates(QPointer<QQuickItem> context);
    // Installs a package downloaded in an earlier run; true when the program is ending for it.
    QCoro::Task<bool> installPending(QPointer<QQuickItem> context);
    // Downloads with the progress dialog, then installs and restarts; false when nothing was started.
    QCoro::Task<bool> runUpdate(QPointer<QQuickItem> context, KeloUpdate offer);
    // Hands the package to the apply script; with `restart` the program then ends.
    bool apply(const QString &package, qint64 build, bool restart);
    // Installs the package when `context`'s window is closed.
    void installOnExit(const QString &package, qint64 build, QQuickItem *context);

signals:
    void countChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void disarm();
    void cleanUp(const QString &prefix, const QString &keep) const;
    [[nodiscard]] bool isComplete(const QString &file, const KeloUpdate &offer) const;

    KeloRegistry *_registry;
    Prefs *_prefs;
    QNetworkAccessManager *_http;
    QString _workDir;
    KeloUpdateRun *_run;
    int _count = 0;
    bool _checked = false;
    int _firstByteMs = 30000;
    int _stallMs = 60000;
    QPointer<QWindow> _exitWindow;
    QString _exitPackage;
    qint64 _exitBuild = 0;
};
