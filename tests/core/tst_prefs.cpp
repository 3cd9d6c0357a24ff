#include "platform/prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <unistd.h>

namespace {

// Read and write for the owner only, the mode every store file is expected to carry.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// All nine owner, group and other bits; masking with this drops Qt's separate current-user bits,
// so a mode compares exactly against ownerOnly.
constexpr auto anyAccess = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A second, independent connection to the same file, as another process would see it.
class Peek
{
public:
    // Opens without the create flag, so the file must already exist; construct Peek only after the
    // store has written it.
    explicit Peek(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Peek() { sqlite3_close_v2(_db); }
    Peek(const Peek &) = delete;
    Peek &operator=(const Peek &) = delete;

    // Returns the first column of the first row as bytes, or an empty array when the statement
    // yields no row.
    QByteArray text(const char *sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr);
        QByteArray result;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return result;
    }

    // True only when the statement prepares and then finishes without producing a row, so it suits
    // INSERT and similar writes, not queries.
    bool run(const char *sql) const
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3 *_db = nullptr;
};

// Keeps only the mode bits, so a file with mode 0600 yields exactly ownerOnly.
QFileDevice::Permissions modeOf(const QString &path)
{
    return QFileInfo(path).permissions() & anyAccess;
}

} // namespace

class TestPrefs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row; emplace destroys the previous directory
    // and creates a new empty one, so no test sees another's store.
    void init() { QVERIFY(_dir.emplace().isValid()); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "app_lang"
                               << "hi";
        QTest::newRow("empty value") << "mail_session_user"
                                     << "";
        QTest::newRow("indic text") << "mail.cache.me"
                                    << "{\"name\":\"अनु शर्मा\"}";
        QTest::newRow("key with separators") << "mail.cache.list|inbox|0|"
                                             << "{}";
        // A 20000-character value checks that nothing is truncated on the way to the file and
        // back.
        QTest::newRow("large value") << "mail.cache.thread|42" << QString(20000, QLatin1Char('x'));
        // A key holding a quote and a semicolon must round-trip as plain data and not be read as
        // SQL.
        QTest::newRow("quote in key") << "it's; DROP TABLE prefs"
                                      << "still fine";
    }

    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = file();
        {
            Prefs prefs(path);
            QVERIFY(prefs.isOpen());
            QCOMPARE(prefs.get(key), std::nullopt);
            QVERIFY(prefs.set(key, value));
            QCOMPARE(prefs.get(key), value);
        }
        // Reopening after the first Prefs is destroyed proves the value reached the file; remove
        // must then take effect as well.
        Prefs reopened(path);
        QCOMPARE(reopened.get(key), value);
        QVERIFY(reopened.remove(key));
        QCOMPARE(reopened.get(key), std::nullopt);
    }

    void writesOnlyWhenTheValueChanges()
    {
        Prefs prefs(file());
        QVERIFY(prefs.set("app_lang", "hi"));
        Peek peek(file());
        const QByteArray before = peek.text("PRAGMA data_version");

        QVERIFY(prefs.set("app_lang", "hi"));
        QCOMPARE(peek.text("PRAGMA data_version"), before);

        QVERIFY(prefs.set("app_lang", "ta"));
        QVERIFY(peek.text("PRAGMA data_version") != before);
    }

    void walAndOwnerOnlyFiles()
    {
        Prefs prefs(file());
        QVERIFY(prefs.set("app_lang", "hi"));
        Peek peek(file());
        // Read through a separate connection, the journal mode shown is a property of the file,
        // not just of the Prefs connection.
        QCOMPARE(peek.text("PRAGMA journal_mode"), QByteArray("wal"));
        QCOMPARE(modeOf(file()), ownerOnly);
        // The -wal file exists while the store is still open, and both side files must carry
        // owner-only modes too.
        QVERIFY(QFileInfo::exists(file() + "-wal"));
        QCOMPARE(modeOf(file() + "-wal"), ownerOnly);
        QCOMPARE(modeOf(file() + "-shm"), ownerOnly);
    }

    void existingOpenFileIsMadeOwnerOnly()
    {
        {
            Prefs prefs(file());
            QVERIFY(prefs.set("app_lang", "hi"));
        }
        // Widen the closed file so group and others can read it; reopening must narrow it back.
        QVERIFY(QFile::setPermissions(file(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        Prefs prefs(file());
        QCOMPARE(prefs.get("app_lang"), QString("hi"));
        QCOMPARE(modeOf(file()), ownerOnly);
    }

    void corruptFileIsMovedAsideAndStartsEmpty()
    {
        // 29 bytes repeated 200 times gives 5800 bytes with no SQLite header.
        const QByteArray garbage = QByteArray("this is not a database at all").repeated(200);
        {
            QFile broken(file());
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(garbage);
        }
        Prefs prefs(file());
        QVERIFY(prefs.isOpen());
        // Damage is no reason to fall back to memory: the store starts empty but still persists.
        QVERIFY(prefs.isPersistent());
        QCOMPARE(prefs.get("app_lang"), std::nullopt);
        QVERIFY(prefs.set("app_lang", "hi"));
        QCOMPARE(prefs.get("app_lang"), QString("hi"));

        // Exactly one renamed copy must sit next to the new store, byte for byte the original
        // garbage.
        const QStringList aside = QDir(_dir->path()).entryList({"prefs.sqlite.corrupt-*"}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(_dir->filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage);
    }

    void corruptEntryReadsAsAbsent_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // Each row is an SQL expression spliced verbatim into the INSERT below, storing a value
        // the store cannot read as valid text.
        QTest::newRow("text that is not UTF-8") << QByteArray("CAST(x'c328ff41' AS TEXT)");
        QTest::newRow("bytes") << QByteArray("x'0001fffe'");
        QTest::newRow("overlong encoding") << QByteArray("CAST(x'2fc0af' AS TEXT)");
    }

    void corruptEntryReadsAsAbsent()
    {
        QFETCH(QByteArray, stored);
        Prefs prefs(file());
        // Writing first makes the store create its table, which the planted INSERT needs.
        QVERIFY(prefs.set("other", "kept"));
        {
            Peek peek(file());
            // The row is planted through the second connection, bypassing Prefs, and that
            // connection closes before Prefs reads it.
            QVERIFY(peek.run("INSERT INTO prefs (key, value) VALUES ('mail.cache.me', " + stored + ")"));
        }
        // An unreadable value reads as absent without disturbing other keys, and a later set
        // replaces it.
        QCOMPARE(prefs.get("mail.cache.me"), std::nullopt);
        QCOMPARE(prefs.get("other"), QString("kept"));
        QVERIFY(prefs.set("mail.cache.me", "{}"));
        QCOMPARE(prefs.get("mail.cache.me"), QString("{}"));
    }

    // Nothing usable at the path: this run keeps its preferences in memory and
    // leaves whatever is in the way alone.
    void unusablePathRunsInMemory_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder is a file") << "blocked"
                                          << "blocked/prefs.sqlite";
        QTest::newRow("store is a folder") << "prefs.sqlite/"
                                           << "prefs.sqlite";
    }

    void unusablePathRunsInMemory()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, relative);
        // A trailing slash marks the blocker as a directory to create; otherwise an empty file is
        // created.
        if (blocker.endsWith('/')) {
            QVERIFY(QDir(_dir->path()).mkdir(blocker));
        } else {
            QFile file(_dir->filePath(blocker));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // In the first row a file sits where the parent directory should be; in the second a
        // directory sits at the store path itself.
        Prefs prefs(_dir->filePath(relative));
        QVERIFY(prefs.isOpen());
        QVERIFY(!prefs.isPersistent());
        QCOMPARE(prefs.get("app_lang"), std::nullopt);
        QVERIFY(prefs.set("app_lang", "hi"));
        QCOMPARE(prefs.get("app_lang"), QString("hi"));
        QVERIFY(prefs.remove("app_lang"));
        // The blocker survives and no corrupt-* copy appears, so an unusable path is never treated
        // as damage.
        QVERIFY(QFileInfo::exists(_dir->filePath(blocker)));
        QVERIFY(QDir(_dir->path()).entryList({"*.corrupt-*"}).isEmpty());
    }

    // A healthy store that cannot be opened right now holds the user's sign-in,
    // language and offline copies: it is never set aside. Only damage is.
    void healthyStoreThatCannotOpenIsLeftAlone_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("journal in the way") << "wal";
        QTest::newRow("read-only file") << "read-only";
    }

    void healthyStoreThatCannotOpenIsLeftAlone()
    {
        QFETCH(QString, obstacle);
        // The superuser can write a read-only file, so that row would block nothing.
        if (obstacle == "read-only" && ::geteuid() == 0)
            QSKIP("file modes do not bind the superuser");
        {
            Prefs prefs(file());
            QVERIFY(prefs.set("mail_session_user", "ann"));
            QVERIFY(prefs.set("app_lang", "hi"));
        }
        QFile stored(file());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Raw bytes of the closed store, compared later to show the in-memory run wrote nothing to
        // it.
        const QByteArray before = stored.readAll();
        stored.close();
        // A directory at the -wal path, or a file only the owner may read, keeps the healthy store
        // from opening for writing.
        if (obstacle == "wal")
            QVERIFY(QDir(_dir->path()).mkdir("prefs.sqlite-wal"));
        else
            QVERIFY(QFile::setPermissions(file(), QFileDevice::ReadOwner));

        {
            Prefs prefs(file());
            QVERIFY(prefs.isOpen());
            QVERIFY(!prefs.isPersistent());
            // These writes land in memory only.
            QVERIFY(prefs.set("app_lang", "ta"));
            QCOMPARE(prefs.get("app_lang"), QString("ta"));
        }
        QVERIFY(QDir(_dir->path()).entryList({"*.corrupt-*"}).isEmpty());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), before);
        stored.close();

        // Once the obstacle is gone, everything saved is there.
        if (obstacle == "wal")
            QVERIFY(QDir(_dir->path()).rmdir("prefs.sqlite-wal"));
        else
            QVERIFY(QFile::setPermissions(file(), ownerOnly));
        // With the obstacle gone the store persists again and holds the values from before, not
        // the in-memory ta.
        Prefs prefs(file());
        QVERIFY(prefs.isPersistent());
        QCOMPARE(prefs.get("mail_session_user"), QString("ann"));
        QCOMPARE(prefs.get("app_lang"), QString("hi"));
    }

private:
    // Valid only after init() has emplaced the directory.
    QString file() const { return _dir->filePath("prefs.sqlite"); }

    // Optional so init() can replace the whole directory for each test.
    std::optional<QTemporaryDir> _dir;
};

QTEST_GUILESS_MAIN(TestPrefs)
#include "tst_prefs.moc"
