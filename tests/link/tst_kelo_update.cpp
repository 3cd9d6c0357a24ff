// Self-update: offers, the package download against the local service over TLS (resumes nothing,
// cleans up, refuses short, long, stalled and tampered packages), the apply scripts, unpacking, and
// what a package left by an earlier run does at start.
#include "link/kelo_apps.h"
#include "link/kelo_http.h"
#include "link/kelo_registry.h"
#include "link/kelo_update.h"
#include "local_service.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "settle.h"
#include "zip_maker.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// One TLS local service and one 300 kB package serve the whole run; init gives each test function
// fresh prefs, registry and updater and removes the work folder, and cleanup clears any fault the
// service was told to inject.
class KeloUpdateTest : public QObject
{
    Q_OBJECT
    LocalService _service;
    QTemporaryDir _tmp;
    QString _package; // a real package of 300 kB
    std::unique_ptr<Prefs> _prefs;
    std::unique_ptr<KeloRegistry> _registry;
    // Holds raw pointers to _registry and _prefs; declared last, it is destroyed first.
    std::unique_ptr<KeloUpdater> _updater;

    // The updater's download folder; init removes it, since a file of the expected name already
    // there counts as a finished download.
    QString work() const { return _tmp.filePath("kelo_updates"); }

    // Has the service publish the package under the given build, passing on extra declared fields
    // such as size or sha256, then builds an offer from the first built-in app carrying the
    // returned windows object; nullopt when publishing fails.
    std::optional<KeloUpdate> publish(qint64 build, const QJsonObject &declared = {})
    {
        const std::optional<QJsonObject> windows = _service.publishUpdate(build, _package, declared);
        if (!windows)
            return std::nullopt;
        KeloApp self = builtInKeloApps().at(0);
        self.windows = *windows;
        return keloOffer(self, appBuild, {}, false);
    }

    // The callback appends only when a list is given; callers keep that list alive by waiting for
    // the download to finish before returning.
    std::shared_ptr<Settled<QString>> download(const KeloUpdate &offer, QList<double> *progress = nullptr)
    {
        return settle(_updater->download(offer, [progress](double f) {
            if (progress)
                progress->append(f);
        }));
    }

    // Files only, sorted by name, so results compare directly with sorted lists; a missing folder
    // gives an empty list.
    QStringList workFiles() const { return QDir(work()).entryList(QDir::Files, QDir::Name); }

private slots:
    void initTestCase()
    {
        qputenv("ZOLMAR_CA_FILE", LocalService::caFile().toUtf8());
        installTrustedCa();
        QVERIFY(_service.startTls());
        // The package content is a byte pattern computed from each index, stored beside a folder
        // entry.
        QByteArray blob(300 * 1024, 0);
        for (qsizetype i = 0; i < blob.size(); ++i)
            blob[i] = char((i * 7919) >> 3);
        _package = _tmp.filePath("package.zip");
        QVERIFY(writeZip(_package, {{"ZOLMAR Mail/", {}}, {"ZOLMAR Mail/blob.bin", blob}}));
    }

    void init()
    {
        QDir(work()).removeRecursively();
        _prefs = std::make_unique<Prefs>(
            _tmp.filePath(QStringLiteral("prefs-%1.sqlite").arg(QTest::currentTestFunction())));
        _registry = std::make_unique<KeloRegistry>(_service.baseUrl(), _prefs.get(), keloHttp());
        _updater = std::make_unique<KeloUpdater>(_registry.get(), _prefs.get(), keloHttp(), work());
    }
    // The service outlives each test, so a fault such as the 500 left by downloads must not reach
    // the next function.
    void cleanup() { QVERIFY(_service.clearFaults()); }

    // A build of 0 means no offer is expected. Only a newer build with a non-empty https zip text
    // gives one; same or older builds, a missing, empty, http or numeric zip and a missing build
    // all give none.
    void offer_data()
    {
        QTest::addColumn<QJsonObject>("windows");
        QTest::addColumn<qint64>("build");
        QTest::newRow("same build") << QJsonObject{{"build", appBuild}, {"zip", "https://z.test/mail-1.zip"}}
                                    << 0ll;
        QTest::newRow("older build") << QJsonObject{{"build", appBuild - 1}, {"zip", "https://z.test/m.zip"}}
                                     << 0ll;
        QTest::newRow("newer build") << QJsonObject{{"build", appBuild + 1},
                                                    {"zip", "https://z.test/m.zip"},
                                                    {"size", 5}}
                                     << appBuild + 1;
        QTest::newRow("no zip") << QJsonObject{{"build", appBuild + 1}} << 0ll;
        QTest::newRow("empty zip") << QJsonObject{{"build", appBuild + 1}, {"zip", ""}} << 0ll;
        QTest::newRow("http zip") << QJsonObject{{"build", appBuild + 1}, {"zip", "http://z.test/m.zip"}}
                                  << 0ll;
        QTest::newRow("zip not text") << QJsonObject{{"build", appBuild + 1}, {"zip", 3}} << 0ll;
        QTest::newRow("no build") << QJsonObject{{"zip", "https://z.test/m.zip"}} << 0ll;
    }
    // Beyond the rows: the built-in app with no windows object gives no offer, and true as the
    // last argument gives none even for a newer build. The size 5 comes from the only row that
    // yields an offer.
    void offer()
    {
        QFETCH(QJsonObject, windows);
        QFETCH(qint64, build);
        KeloApp app = builtInKeloApps().at(0);
        app.windows = windows;
        const std::optional<KeloUpdate> offer = keloOffer(app, appBuild, {}, false);
        QCOMPARE(offer.has_value(), build > 0);
        if (offer) {
            QCOMPARE(offer->build, build);
            QCOMPARE(offer->size, 5);
            QVERIFY(offer->isSelf());
            QVERIFY(!offer->install);
        }
        QVERIFY(!keloOffer(builtInKeloApps().at(0), appBuild, {}, false));
        QVERIFY(!keloOffer(app, appBuild, {}, true));
    }

    // The rows pin a day boundary: builds 1109 and 1110 fall on consecutive days, and appBuild
    // maps to a fixed day.
    void buildDate_data()
    {
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("date");
        QTest::newRow("start") << 0ll << "01-01-2026";
        QTest::newRow("a minute before IST midnight") << 1109ll << "01-01-2026";
        QTest::newRow("IST midnight") << 1110ll << "02-01-2026";
        QTest::newRow("this build") << appBuild << "08-12-2026";
    }
    void buildDate()
    {
        QFETCH(qint64, build);
        QFETCH(QString, date);
        QCOMPARE(keloBuildDate(build), date);
    }

    // The PowerShell text uses CRLF only, as the equal counts of "\r\n" and '\n' show, and ends
    // with one, so split yields 13 lines and an empty last element. An apostrophe in a path
    // appears doubled in the single-quoted literal; the zip and work paths, passed last, are
    // assigned first. Passing false gives one line fewer.
    void psScript()
    {
        const QString text = keloApplyScript(
            "C:\\Users\\D'Souza\\ZOLMAR", "C:\\Users\\D'Souza\\ZOLMAR\\postdesk.exe", 4242, true,
            "C:\\T\\kelo_updates\\unpacked_mail", "C:\\T\\kelo_updates\\mail-491600.zip");
        QVERIFY(text.endsWith("\r\n"));
        QCOMPARE(text.count("\r\n"), 13);
        QCOMPARE(text.count('\n'), 13);
        const QStringList lines = text.split("\r\n");
        QCOMPARE(
            lines.at(0),
            QStringLiteral("$zip = 'C:\\T\\kelo_updates\\mail-491600.zip'; $work = "
                           "'C:\\T\\kelo_updates\\unpacked_mail'; $dest = 'C:\\Users\\D''Souza\\ZOLMAR'; "
                           "$exe = 'C:\\Users\\D''Souza\\ZOLMAR\\postdesk.exe'"));
        // Wait-Process takes its timeout in seconds, and SilentlyContinue suppresses the error
        // when that process no longer exists.
        QCOMPARE(lines.at(1),
                 QStringLiteral("Wait-Process -Id 4242 -Timeout 120 -ErrorAction SilentlyContinue"));
        QCOMPARE(lines.at(12), QStringLiteral("Start-Process -FilePath $exe"));
        QCOMPARE(keloApplyScript("d", "e", 1, false, "w", "z").count("\r\n"), 12);
    }

    // The shell script for real: a program folder whose name holds an apostrophe gets the new files
    // and the new program is started.
    void shellScriptRuns()
    {
        QTemporaryDir root;
        const QString dest = root.filePath("Asha's Mail");
        QVERIFY(QDir().mkpath(dest));
        const QString zip = root.filePath("mail-9.zip");
        QFile(zip).open(QIODevice::WriteOnly);
        const QString work = root.filePath("unpacked_mail");
        QVERIFY(QDir().mkpath(work + "/ZOLMAR Mail/lib"));
        QFile program(work + "/ZOLMAR Mail/postdesk");
        QVERIFY(program.open(QIODevice::WriteOnly));
        // The program written here records its start in started.txt beside itself, so that file in
        // dest proves the script started the copied program there.
        program.write("#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n");
        program.close();
        // Without the owner's execute bit the script could not start it.
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
        QFile lib(work + "/ZOLMAR Mail/lib/new.txt");
        QVERIFY(lib.open(QIODevice::WriteOnly));
        lib.write("new");
        lib.close();

        // The program has already ended.
        QProcess gone;
        gone.start("/bin/sh", {"-c", "exit 0"});
        QVERIFY(gone.waitForStarted());
        const qint64 pid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QString script = root.filePath("mail_apply.sh");
        QFile out(script);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(keloApplyShellScript(dest, dest + "/postdesk", pid, true, work, zip).toUtf8());
        out.close();
        QProcess sh;
        sh.start("/bin/sh", {script});
        QVERIFY(sh.waitForFinished(20000));
        // The started program may write its file after the script has finished, hence the retrying
        // check.
        QTRY_VERIFY(QFile::exists(dest + "/started.txt"));
        QVERIFY(QFile::exists(dest + "/lib/new.txt"));
        // On success the package, the unpacked folder and the log are all removed.
        QVERIFY(!QFile::exists(zip));
        QVERIFY(!QFile::exists(work));
        QVERIFY(!QFile::exists(zip + ".log"));
    }

    // A zero-byte package with an empty unpack folder: the script, passed inline through -c,
    // writes a log beside the zip ending in "empty update" and leaves the zip in place.
    void shellScriptLogsAnEmptyPackage()
    {
        QTemporaryDir root;
        const QString zip = root.filePath("mail-9.zip");
        QFile(zip).open(QIODevice::WriteOnly);
        QVERIFY(QDir().mkpath(root.filePath("unpacked_mail")));
        QProcess sh;
        sh.start("/bin/sh", {"-c", keloApplyShellScript(root.filePath("dest"), "/bin/true", 1 << 30, false,
                                                        root.filePath("unpacked_mail"), zip)});
        QVERIFY(sh.waitForFinished(20000));
        QFile log(zip + ".log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().trimmed().endsWith("empty update"));
        QVERIFY(QFile::exists(zip));
    }

    // Entry names that would land outside the work folder: parent steps at the front or after a
    // folder, an absolute path into the suite's temporary folder, and backslash separators.
    void unpack_data()
    {
        QTest::addColumn<QString>("hostile");
        QTest::newRow("climbs out") << "../evil.txt";
        QTest::newRow("climbs out deeper") << "ZOLMAR Mail/../../evil.txt";
        QTest::newRow("absolute") << (_tmp.filePath("evil.txt"));
        QTest::newRow("backslashes") << "ZOLMAR Mail\\..\\..\\evil.txt";
    }
    // Any hostile entry makes keloUnpack throw KeloUpdateError and nothing stays behind: no
    // evil.txt in any of the three places and not even the work folder, although ok.txt comes
    // first in the archive.
    void unpack()
    {
        QFETCH(QString, hostile);
        QTemporaryDir root;
        const QString zip = root.filePath("mail-1.zip");
        QVERIFY(writeZip(zip, {{"ZOLMAR Mail/ok.txt", "ok"}, {hostile, "evil"}}));
        const QString work = root.filePath("updates/unpacked_mail");
        QVERIFY_THROWS_EXCEPTION(KeloUpdateError, keloUnpack(zip, work));
        QVERIFY(!QFile::exists(root.filePath("evil.txt")));
        QVERIFY(!QFile::exists(root.filePath("updates/evil.txt")));
        QVERIFY(!QFile::exists(_tmp.filePath("evil.txt")));
        QVERIFY(!QFile::exists(work));
    }

    // The owner execute bit stored in the archive must survive unpacking, and nested folders such
    // as data are created.
    void unpackKeepsProgramsRunnable()
    {
        QTemporaryDir root;
        const QString zip = root.filePath("mail-1.zip");
        QVERIFY(writeZip(zip, {{"ZOLMAR Mail/", {}},
                               {"ZOLMAR Mail/postdesk", "#!/bin/sh\n",
                                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner},
                               {"ZOLMAR Mail/data/libapp.so", "lib"}}));
        keloUnpack(zip, root.filePath("unpacked_mail"));
        const QFileInfo program(root.filePath("unpacked_mail/ZOLMAR Mail/postdesk"));
        QVERIFY(program.isExecutable());
        QVERIFY(QFileInfo(root.filePath("unpacked_mail/ZOLMAR Mail/data/libapp.so")).isFile());
        // A file that is not a ZIP archive makes unpacking throw too.
        QVERIFY_THROWS_EXCEPTION(KeloUpdateError,
                                 keloUnpack(_tmp.filePath("prefs-init.sqlite"), root.filePath("x")));
    }

    // A full download: progress to 1, checked, stored under the address's last segment.
    void downloads()
    {
        const std::optional<KeloUpdate> offer = publish(appBuild + 100);
        QVERIFY(offer);
        // The offer points at the local service and carries a 64-character SHA-256 hex text.
        QVERIFY(offer->url.startsWith(_service.baseUrl()));
        QCOMPARE(offer->sha256.size(), 64);
        QList<double> progress;
        auto done = download(*offer, &progress);
        QTRY_VERIFY(done->done);
        QVERIFY(!done->error);
        // Stored as mail-<build>.zip in the work folder, with the package's exact size.
        QCOMPARE(*done->value, QDir(work()).filePath(QStringLiteral("mail-%1.zip").arg(appBuild + 100)));
        QCOMPARE(QFileInfo(*done->value).size(), QFileInfo(_package).size());
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        // Progress never goes back and ends at exactly 1.0.
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // Only the finished file remains; no .part is left.
        QCOMPARE(workFiles(), QStringList{QStringLiteral("mail-%1.zip").arg(appBuild + 100)});

        // The complete package is not fetched again, even with the service answering errors now.
        QVERIFY(_service.setFault({{"path", "/static/updates/"}, {"status", 500}}));
        auto again = download(*offer);
        QTRY_VERIFY(again->done);
        QCOMPARE(again->value, done->value);
        // With no declared size any file of that name counts as complete.
        KeloUpdate unsized = *offer;
        unsized.size = 0;
        unsized.sha256.clear();
        auto unsizedAgain = download(unsized);
        QTRY_VERIFY(unsizedAgain->done);
        QCOMPARE(unsizedAgain->value, done->value);
    }

    // Leftovers in the work folder: after the download, earlier mail packages, .part files and
    // logs are gone, while .ps1 files and another app's package stay. Sorted by name,
    // "mail-old.ps1" precedes "mail_apply.ps1" because '-' sorts before '_'.
    void cleansUp()
    {
        QVERIFY(QDir().mkpath(work()));
        for (const char *name : {"mail-1.zip", "mail-2.zip.part", "mail-1.zip.log", "mail-old.ps1",
                                 "mail_apply.ps1", "chat-1.zip"}) {
            QFile file(QDir(work()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        const std::optional<KeloUpdate> offer = publish(appBuild + 101);
        QVERIFY(offer);
        auto done = download(*offer);
        QTRY_VERIFY(done->done);
        QVERIFY(done->value);
        QCOMPARE(workFiles(), (QStringList{"chat-1.zip", QStringLiteral("mail-%1.zip").arg(appBuild + 101),
                                           "mail-old.ps1", "mail_apply.ps1"}));
    }

    // declared goes into the published offer, fault is what the service injects, an empty reason
    // skips the message check, and partialLeft says whether the .part file stays. A declared 1000
    // bytes is below the 300 kB sent and 400 kB above it; only the checksum mismatch removes the
    // .part.
    void refused_data()
    {
        QTest::addColumn<QJsonObject>("declared");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("partialLeft");
        QTest::newRow("short") << QJsonObject{}
                               << QJsonObject{{"path", "/static/updates/"}, {"drop", "mid_body"}} << ""
                               << true;
        QTest::newRow("longer than declared")
            << QJsonObject{{"size", 1000}} << QJsonObject{} << "incomplete download" << true;
        QTest::newRow("shorter than declared")
            << QJsonObject{{"size", 400 * 1024}} << QJsonObject{} << "incomplete download" << true;
        QTest::newRow("wrong checksum")
            << QJsonObject{{"sha256", QString(64, u'0')}} << QJsonObject{} << "checksum mismatch" << false;
        QTest::newRow("status") << QJsonObject{} << QJsonObject{{"path", "/static/updates/"}, {"status", 404}}
                                << "HTTP 404" << true;
        QTest::newRow("no first byte in time")
            << QJsonObject{} << QJsonObject{{"path", "/static/updates/"}, {"delay_ms", 4000}} << "time limit"
            << true;
    }
    void refused()
    {
        QFETCH(QJsonObject, declared);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, reason);
        QFETCH(bool, partialLeft);
        // Limits this low are overrun by the service's 4000 ms delay.
        _updater->setLimits(800, 800);
        const std::optional<KeloUpdate> offer = publish(appBuild + 102, declared);
        QVERIFY(offer);
        if (!fault.isEmpty())
            QVERIFY(_service.setFault(fault));
        auto done = download(*offer);
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 15000);
        const auto error = done->raised<KeloUpdateError>();
        QVERIFY(error);
        if (!reason.isEmpty())
            QCOMPARE(QString::fromUtf8(error->what()), reason);
        const QString name = QStringLiteral("mail-%1.zip").arg(appBuild + 102);
        // The final name never exists after a refusal.
        QVERIFY(!QFile::exists(QDir(work()).filePath(name)));
        QCOMPARE(QFile::exists(QDir(work()).filePath(name + ".part")), partialLeft);

        // The next attempt starts clean and succeeds once the service behaves.
        QVERIFY(_service.clearFaults());
        // Republishing without declared values restores the real size and checksum; the retry
        // leaves only the finished file, so the stale .part does not survive.
        const std::optional<KeloUpdate> fixed = publish(appBuild + 102);
        auto retry = download(*fixed);
        QTRY_VERIFY_WITH_TIMEOUT(retry->done, 15000);
        QVERIFY(retry->value);
        QCOMPARE(workFiles(), QStringList{name});
    }

    // offerUpdate(0) makes the service offer nothing, and selfUpdate settles with a value holding
    // no offer; after publishing, a forced call returns the new offer. The last call resets the
    // service, which every test function shares.
    void selfUpdateFollowsTheRegistry()
    {
        QVERIFY(_service.offerUpdate(0));
        auto none = settle(_updater->selfUpdate());
        QTRY_VERIFY(none->done);
        QVERIFY(none->value && !*none->value);
        QVERIFY(publish(appBuild + 103));
        auto forced = settle(_updater->selfUpdate(true));
        QTRY_VERIFY(forced->done);
        QVERIFY(forced->value && *forced->value);
        QCOMPARE((*forced->value)->build, appBuild + 103);
        QVERIFY(_service.offerUpdate(0));
    }

    // ready is the stored JSON with build and path, tried a stored build number, kept whether
    // ready survives. An entry not newer than this build, a missing file, broken JSON and a
    // non-text path are dropped; a build already tried is kept but nothing is installed.
    void pending_data()
    {
        QTest::addColumn<QString>("ready");
        QTest::addColumn<QString>("tried");
        QTest::addColumn<bool>("kept");
        const QString file = _package;
        const auto ready = [](qint64 build, const QString &path) {
            return QString::fromUtf8(
                QJsonDocument(QJsonObject{{"build", build}, {"path", path}}).toJson(QJsonDocument::Compact));
        };
        QTest::newRow("not newer than this build") << ready(appBuild, file) << "" << false;
        QTest::newRow("file gone") << ready(appBuild + 5, _tmp.filePath("gone.zip")) << "" << false;
        QTest::newRow("broken value") << "{\"build\":"
                                      << "" << false;
        QTest::newRow("path not text") << "{\"build\":491600,\"path\":7}"
                                       << "" << false;
        QTest::newRow("already tried") << ready(appBuild + 5, file) << QString::number(appBuild + 5) << true;
    }
    void pending()
    {
        QFETCH(QString, ready);
        QFETCH(QString, tried);
        QFETCH(bool, kept);
        _prefs->set("kelo.update.ready", ready);
        if (!tried.isEmpty())
            _prefs->set("kelo.update.tried", tried);
        // Every row answers false and the package named in ready is never deleted.
        auto done = settle(_updater->installPending({}));
        QTRY_VERIFY(done->done);
        QCOMPARE(done->value, false);
        QCOMPARE(_prefs->get("kelo.update.ready").has_value(), kept);
        QVERIFY(QFile::exists(_package));
    }

    // An offer for the second built-in app, not this program: runUpdate answers false without
    // showing the dialog or creating the work folder.
    void runUpdateForAnotherApp()
    {
        KeloUpdate other{builtInKeloApps().at(1),
                         appBuild + 1,
                         0,
                         _service.baseUrl() + "/static/updates/chat-1.zip",
                         false,
                         {}};
        auto done = settle(_updater->runUpdate({}, other));
        QTRY_VERIFY(done->done);
        QCOMPARE(done->value, false);
        QVERIFY(!_updater->run()->shown());
        QVERIFY(!QDir(work()).exists());
    }

    void runUpdateFailureClosesTheDialog()
    {
        const std::optional<KeloUpdate> offer = publish(appBuild + 104);
        QVERIFY(_service.setFault({{"path", "/static/updates/"}, {"status", 503}}));
        // The dialog is checked before any waiting, so runUpdate must show it with its downloading
        // text before returning; after the 503 the result is false and the dialog is hidden again.
        auto done = settle(_updater->runUpdate({}, *offer));
        QVERIFY(_updater->run()->shown());
        QCOMPARE(_updater->run()->title(), QStringLiteral("✉️ Mail"));
        QCOMPARE(_updater->run()->text(), QStringLiteral("Downloading…"));
        QTRY_VERIFY(done->done);
        QCOMPARE(done->value, false);
        QVERIFY(!_updater->run()->shown());
    }
};

QTEST_MAIN(KeloUpdateTest)
#include "tst_kelo_update.moc"
