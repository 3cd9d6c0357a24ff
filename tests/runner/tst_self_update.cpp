// Self-update of the installed program, end to end: a copy of the install folder runs `postdesk`
// signed in against the local service over TLS, which offers a newer program folder as a ZIP. The
// program downloads it, installs it when its window closes or at the next start (then restarting
// from the new files), and refuses a package whose entries climb out of the unpacking folder.
// Runs under scripts/with-keyring.sh: the saved sign-in's token lives in the credential store.
#include "api/api.h"
#include "link/kelo_apps.h"
#include "local_service.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "platform/settings.h"
#include "store/session.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <signal.h>

namespace {

const QString readyKey = QStringLiteral("kelo.update.ready");
const QString triedKey = QStringLiteral("kelo.update.tried");

// Every file under `folder` (relative path → SHA-256), with the executable ones marked.
QMap<QString, QByteArray> contentOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        const QByteArray mode = it.fileInfo().isExecutable() ? " x" : "";
        files.insert(QDir(folder).relativeFilePath(path), hash.result().toHex() + mode);
    }
    return files;
}

bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(path, target))
            return false;
    }
    return true;
}

// The ZIP of a program folder as the service publishes it: one top-level folder holding the
// program's files; `extra` entries are added as named (relative to the archive's root).
bool zipFolder(const QString &zipPath, const QString &folder, const QString &top,
               const QMap<QString, QByteArray> &extra)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    const auto add = [&zip](const QString &name, QIODevice &in, QFileDevice::Permissions permissions) {
        QuaZipNewInfo info(name);
        info.setPermissions(permissions);
        QuaZipFile out(&zip);
        // The fastest compression: the test is about installing, not about packing.
        if (!out.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 1))
            return false;
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 20);
            if (out.write(chunk) != chunk.size())
                return false;
        }
        out.close();
        return out.getZipError() == ZIP_OK;
    };
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly) ||
            !add(top + u'/' + QDir(folder).relativeFilePath(path), in, in.permissions()))
            return false;
    }
    for (auto entry = extra.begin(); entry != extra.end(); ++entry) {
        QByteArray data = entry.value();
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        if (!add(entry.key(), in, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther))
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

// The processes running the program at `program` (the restart is not a child of this test).
QList<qint64> processesOf(const QString &program)
{
    QList<qint64> found;
    const QString canonical = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == canonical)
            found.append(pid);
    }
    return found;
}

} // namespace

class TestSelfUpdate : public QObject
{
    Q_OBJECT
    QTemporaryDir _root;
    LocalService _service;
    QString _installed; // the program folder of `cmake --install`
    QString _program;   // the copy that runs and is updated
    QString _work;      // the app's working folder for updates
    QProcessEnvironment _environment;
    std::unique_ptr<Prefs> _prefs;

    QString programFolder() const { return QFileInfo(_program).absolutePath(); }
    QString package(qint64 build) const
    {
        return QDir(_work).filePath(QStringLiteral("mail-%1.zip").arg(build));
    }

    // A newer program folder: the installed one with a release note naming `build`.
    QString buildPackage(qint64 build, const QMap<QString, QByteArray> &extra = {})
    {
        const QString top = QStringLiteral("ZOLMAR Mail %1").arg(build);
        QMap<QString, QByteArray> entries{
            {top + QStringLiteral("/RELEASE"), QByteArray::number(build) + '\n'},
            {top + QStringLiteral("/data/whats-new-%1.txt").arg(build), "new\n"}};
        entries.insert(extra);
        const QString zip = _root.filePath(QStringLiteral("published-%1.zip").arg(build));
        return zipFolder(zip, _installed, top, entries) ? zip : QString();
    }

    QString release() const
    {
        QFile file(QDir(programFolder()).filePath(QStringLiteral("RELEASE")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll().trimmed()) : QString();
    }

    std::unique_ptr<QProcess> start()
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(_environment);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(_program, {});
        return process;
    }

    // Closes the program's window as the end of the session does, and waits for it to end.
    static bool close(QProcess &process)
    {
        process.terminate();
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ZOLMAR_KEYRING_BUS"))
            QSKIP("needs the private keyring of scripts/with-keyring.sh");
        QVERIFY(_root.isValid());
        const QDir root(_root.path());
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
            const QString path = root.filePath(QString::fromLatin1(name).toLower());
            QVERIFY(root.mkpath(path));
            qputenv(name, path.toUtf8());
        }
        _work = root.filePath(QStringLiteral("tmpdir/kelo_updates"));
        qputenv("ZOLMAR_CA_FILE", LocalService::caFile().toUtf8());
        installTrustedCa();
        QVERIFY(_service.startTls());
        qputenv("ZOLMAR_BASE_URL", _service.baseUrl().toUtf8());
        _environment = QProcessEnvironment::systemEnvironment();
        _environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess install;
        install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        install.start(QStringLiteral(CMAKE_COMMAND), {"--install", QStringLiteral(BUILD_FOLDER), "--prefix",
                                                      root.filePath(QStringLiteral("prefix"))});
        QVERIFY(install.waitForFinished(120000));
        QCOMPARE(install.exitCode(), 0);
        _installed = root.filePath(QStringLiteral("prefix/bin"));
        // An apostrophe and a space in the folder's path: the apply script quotes them.
        const QString folder = root.filePath(QStringLiteral("Asha's programs/ZOLMAR Mail"));
        QVERIFY(copyFolder(_installed, folder));
        _program = QDir(folder).filePath(QStringLiteral("postdesk"));

        // Signed in as the sign-in screen does, so the program opens the mailbox and its update check.
        QCoreApplication::setOrganizationName(QStringLiteral("ZOLMAR"));
        QCoreApplication::setApplicationName(QStringLiteral("postdesk"));
        _prefs = std::make_unique<Prefs>(Prefs::defaultPath());
        Credentials credentials;
        Api api(_service.baseUrl());
        Session session(&api, _prefs.get(), &credentials);
        QVERIFY(QCoro::waitFor(session.login(LocalService::Demo::user, LocalService::Demo::password)).ok);
    }

    void cleanup() { QVERIFY(_service.offerUpdate(0)); }

    // A restart that a failed check left running.
    void cleanupTestCase()
    {
        if (!_program.isEmpty()) {
            for (const qint64 pid : processesOf(_program))
                ::kill(pid_t(pid), SIGKILL);
        }
    }

    // Downloaded in the background while the program runs, installed when its window closes.
    void installsWhenTheWindowCloses()
    {
        const qint64 build = appBuild + 200;
        const QString published = buildPackage(build);
        QVERIFY(!published.isEmpty());
        QVERIFY(_service.publishUpdate(build, published));

        const auto program = start();
        QTRY_VERIFY_WITH_TIMEOUT(_prefs->get(readyKey).has_value(), 60000);
        const QJsonObject ready = QJsonDocument::fromJson(_prefs->get(readyKey)->toUtf8()).object();
        QCOMPARE(ready.value("build").toInteger(), build);
        QCOMPARE(ready.value("path").toString(), package(build));
        QCOMPARE(release(), QString());

        QVERIFY(close(*program));
        QCOMPARE(_prefs->get(triedKey), QString::number(build));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(package(build)), 30000);
        QCOMPARE(release(), QString::number(build));
        const QMap<QString, QByteArray> now = contentOf(programFolder());
        for (auto [name, hash] : contentOf(_installed).asKeyValueRange())
            QCOMPARE(now.value(name), hash);
        QVERIFY(now.contains(QStringLiteral("data/whats-new-%1.txt").arg(build)));
        QVERIFY(!QFile::exists(package(build) + QStringLiteral(".log")));
        QVERIFY(!QFile::exists(QDir(_work).filePath(QStringLiteral("unpacked_mail"))));
        // Nothing was started again: the window was closed, not restarted.
        QVERIFY(processesOf(_program).isEmpty());
    }

    // A package left by an earlier run is installed at the next start, and the program starts
    // again from the new files.
    void installsAtStartAndRestarts()
    {
        const qint64 build = appBuild + 300;
        const QString published = buildPackage(build);
        QVERIFY(!published.isEmpty());
        QVERIFY(QDir().mkpath(_work));
        QVERIFY(QFile::copy(published, package(build)));
        _prefs->set(readyKey,
                    QString::fromUtf8(QJsonDocument(QJsonObject{{"build", build}, {"path", package(build)}})
                                          .toJson(QJsonDocument::Compact)));

        const auto first = start();
        QVERIFY(first->waitForStarted());
        const qint64 firstPid = first->processId();
        QVERIFY(first->waitForFinished(60000));
        QCOMPARE(first->exitCode(), 0);
        QCOMPARE(_prefs->get(triedKey), QString::number(build));

        QTRY_VERIFY_WITH_TIMEOUT(!processesOf(_program).isEmpty(), 30000);
        const qint64 restarted = processesOf(_program).constFirst();
        QVERIFY(restarted != firstPid);
        QCOMPARE(release(), QString::number(build));
        QVERIFY(QFile::exists(
            QDir(programFolder()).filePath(QStringLiteral("data/whats-new-%1.txt").arg(build))));
        // The restarted program is signed in and runs its own check, which drops the installed package.
        QTRY_VERIFY_WITH_TIMEOUT(!_prefs->get(readyKey).has_value(), 60000);
        QVERIFY(!QFile::exists(package(build)));
        QCOMPARE(::kill(pid_t(restarted), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processesOf(_program).isEmpty(), 30000);
    }

    // A package with an entry that climbs out of the unpacking folder changes nothing: neither the
    // program folder nor anything outside the working folder.
    void refusesAPackageThatClimbsOut()
    {
        const qint64 build = appBuild + 400;
        const QString top = QStringLiteral("ZOLMAR Mail %1").arg(build);
        const QString published = buildPackage(build, {{top + QStringLiteral("/../../escaped.txt"), "evil\n"},
                                                       {QStringLiteral("../../../escaped.txt"), "evil\n"}});
        QVERIFY(!published.isEmpty());
        QVERIFY(_service.publishUpdate(build, published));
        const QMap<QString, QByteArray> before = contentOf(programFolder());
        const QString script = QDir(_work).filePath(QStringLiteral("mail_apply.sh"));
        QVERIFY(!QFile::exists(script) || QFile::remove(script));

        const auto program = start();
        QTRY_VERIFY_WITH_TIMEOUT(_prefs->get(readyKey).has_value() &&
                                     _prefs->get(readyKey)->contains(QString::number(build)),
                                 60000);
        QVERIFY(close(*program));

        QCOMPARE(contentOf(programFolder()), before);
        const QDir root(_root.path());
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("escaped.txt"))));
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("tmpdir/escaped.txt"))));
        QVERIFY(!QFile::exists(QDir(_work).filePath(QStringLiteral("escaped.txt"))));
        QVERIFY(!QFile::exists(QDir(_work).filePath(QStringLiteral("unpacked_mail"))));
        QVERIFY(!QFile::exists(script));
        QFile log(package(build) + QStringLiteral(".log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("outside the folder"));
        // Refused once, not tried again at the next start.
        QCOMPARE(_prefs->get(triedKey), QString::number(build));
        QVERIFY(processesOf(_program).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSelfUpdate)
#include "tst_self_update.moc"
