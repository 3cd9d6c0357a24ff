/*
 * Keeps string key/value pairs in one SQLite table, used through three statements prepared once
 * and reused by get, set and remove. The constructor goes through open(): tryOpen creates the file
 * owner-only, switches it to WAL and prepares the statements; a file SQLite reports damaged is
 * moved aside and opened fresh, and any other failure falls back to an in-memory database. Each
 * use of a shared statement is wrapped in a Reset guard, so it is reset and unbound on every
 * return. A damaged result from set or remove runs recover, which repeats the
 * move-aside-and-reopen path while the store is file-backed.
 */
#include "platform/prefs.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <sqlite3.h>

namespace {

// Read and write for the owner only, applied to the database file and to its -wal and -shm files.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// How long SQLite keeps retrying a locked database before giving up with a busy result.
constexpr int busyWaitMs = 2000;

// Runs one fixed statement (no outside input) to the end.
int runFixed(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int enableWal(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        const auto *mode = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        // Any answer other than "wal" (compared case-insensitively) becomes SQLITE_CANTOPEN, so
        // tryOpen counts it as a failed open; a step that yields no row keeps its non-OK code.
        if (rc == SQLITE_ROW)
            rc = mode && qstricmp(mode, "wal") == 0 ? SQLITE_OK : SQLITE_CANTOPEN;
    }
    sqlite3_finalize(stmt);
    return rc;
}

bool isDamage(int rc)
{
    // Extended result codes keep the primary code in the low byte, so masking with 0xff lets an
    // extended corrupt code count as damage too.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Resets a shared statement whatever way the call leaves.
class Reset
{
public:
    explicit Reset(sqlite3_stmt *stmt) : _stmt(stmt) {}
    ~Reset()
    {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    Reset(const Reset &) = delete;
    Reset &operator=(const Reset &) = delete;

private:
    sqlite3_stmt *_stmt;
};

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, because callers pass temporaries such
    // as key.toUtf8() that are gone before the statement is stepped.
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The stored value of the current row when it is valid UTF-8 text.
std::optional<QString> textColumn(sqlite3_stmt *stmt, int column)
{
    // Non-text columns and text that is not valid UTF-8 both give nullopt rather than a string
    // with replacement characters.
    if (sqlite3_column_type(stmt, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    const QByteArrayView bytes(data, sqlite3_column_bytes(stmt, column));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Prefs::Prefs(QString path) : _path(std::move(path))
{
    open();
}

Prefs::~Prefs()
{
    close();
}

Prefs *Prefs::shared()
{
    // Built on the first call, which opens the file; the instance lives until the program exits.
    static Prefs instance(defaultPath());
    return &instance;
}

QString Prefs::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/prefs.sqlite");
}

// Only a file SQLite itself calls damaged is set aside. One that merely cannot
// be opened now (read-only, locked by another copy of the app, a folder in the
// way) holds the user's sign-in, language and offline copies: it is left as it
// is, and this run keeps its preferences in memory.
bool Prefs::open()
{
    int rc = tryOpen();
    if (isDamage(rc)) {
        moveAside();
        rc = tryOpen();
    }
    if (rc == SQLITE_OK)
        return true;
    // When even the in-memory database cannot be opened, _db stays null and every call fails
    // softly.
    return openInMemory() == SQLITE_OK;
}

int Prefs::openInMemory()
{
    // Marked non-persistent first, so recover ignores damage reported by the in-memory database.
    _persistent = false;
    int rc = sqlite3_open_v2(":memory:", &_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = prepare();
    if (rc != SQLITE_OK)
        close();
    return rc;
}

int Prefs::tryOpen()
{
    // Set at the start, so a reopen from recover counts as file-backed again.
    _persistent = true;
    QDir().mkpath(QFileInfo(_path).absolutePath());
    // Create the file owner-only before SQLite writes a byte; SQLite gives its
    // -wal and -shm files the mode of the database file.
    QFile file(_path);
    // Opening ReadWrite creates a missing file; setPermissions also narrows an existing file that
    // has wider rights.
    if (!file.open(QIODevice::ReadWrite, ownerOnly) || !file.setPermissions(ownerOnly))
        return SQLITE_CANTOPEN;
    file.close();

    // No SQLITE_OPEN_CREATE: the file was created just above.
    int rc = sqlite3_open_v2(_path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(_db, busyWaitMs);
        rc = enableWal(_db);
    }
    if (rc == SQLITE_OK)
        rc = runFixed(_db, "PRAGMA synchronous=NORMAL");
    if (rc == SQLITE_OK)
        rc = prepare();
    // Any failure leaves _db null and returns the code, so open() can decide between moving the
    // file aside and falling back to memory.
    if (rc != SQLITE_OK) {
        close();
        return rc;
    }
    // Only side files that exist by now are narrowed; those SQLite creates later take the database
    // file's mode.
    restrictSideFiles();
    return SQLITE_OK;
}

int Prefs::prepare()
{
    int rc = runFixed(
        _db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(_db, "SELECT value FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                &_get, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(_db,
                                "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
                                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                                -1, SQLITE_PREPARE_PERSISTENT, &_put, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(_db, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT, &_del,
                                nullptr);
    return rc;
}

void Prefs::close()
{
    // Statements are finalized before the connection is closed; the pointers are nulled so a later
    // close or reopen starts clean.
    for (sqlite3_stmt **stmt : {&_get, &_put, &_del}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close_v2(_db);
    _db = nullptr;
}

void Prefs::recover(int rc)
{
    // Only damage to a file-backed store is repaired; other failures (busy, full disk) just make
    // the call return false.
    if (!isDamage(rc) || !_persistent)
        return;
    close();
    moveAside();
    if (tryOpen() != SQLITE_OK)
        openInMemory();
}

// Keeps the damaged file (and its log) for inspection instead of deleting it.
void Prefs::moveAside()
{
    // The millisecond stamp keeps two move-asides in one run from colliding, e.g. the name becomes
    // prefs.sqlite.corrupt- followed by date, time and milliseconds.
    const QString aside = _path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss-zzz");
    QFile::rename(_path, aside);
    QFile::rename(_path + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
    // The -shm file is only an index of the -wal file, so it is removed rather than kept.
    QFile::remove(_path + QStringLiteral("-shm"));
}

void Prefs::restrictSideFiles() const
{
    for (const char *suffix : {"-wal", "-shm"}) {
        QFile side(_path + QLatin1String(suffix));
        if (side.exists())
            side.setPermissions(ownerOnly);
    }
}

std::optional<QString> Prefs::get(const QString &key) const
{
    if (!_db)
        return std::nullopt;
    // The guard is declared before binding, and textColumn copies the value into a QString before
    // the guard resets the statement on return.
    Reset reset(_get);
    bindText(_get, 1, key.toUtf8());
    if (sqlite3_step(_get) != SQLITE_ROW)
        return std::nullopt;
    return textColumn(_get, 0);
}

// The stored text as raw bytes, so a large unchanged value is compared without decoding it.
std::optional<QByteArray> Prefs::storedBytes(const QByteArray &key) const
{
    // No _db check here: set calls this only after checking it.
    Reset reset(_get);
    bindText(_get, 1, key);
    if (sqlite3_step(_get) != SQLITE_ROW || sqlite3_column_type(_get, 0) != SQLITE_TEXT)
        return std::nullopt;
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(_get, 0));
    return QByteArray(data, sqlite3_column_bytes(_get, 0));
}

bool Prefs::set(const QString &key, const QString &value)
{
    if (!_db)
        return false;
    const QByteArray keyUtf8 = key.toUtf8();
    const QByteArray valueUtf8 = value.toUtf8();
    // A missing key gives nullopt, which never equals a value, so a new key is always written;
    // saving the same text twice writes once.
    if (storedBytes(keyUtf8) == valueUtf8)
        return true;
    int rc = SQLITE_OK;
    {
        // The inner scope resets _put before recover runs, because recover finalizes every
        // statement.
        Reset reset(_put);
        bindText(_put, 1, keyUtf8);
        bindText(_put, 2, valueUtf8);
        rc = sqlite3_step(_put);
    }
    if (rc == SQLITE_DONE)
        return true;
    recover(rc);
    return false;
}

QStringList Prefs::keysStartingWith(const QString &prefix) const
{
    QStringList keys;
    if (!_db)
        return keys;
    sqlite3_stmt *stmt = nullptr;
    // No LIKE: "%" and "_" in the prefix are plain characters.
    if (sqlite3_prepare_v2(_db, "SELECT key FROM prefs WHERE substr(key, 1, length(?1)) = ?1", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        bindText(stmt, 1, prefix.toUtf8());
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            if (const std::optional<QString> key = textColumn(stmt, 0))
                keys.append(*key);
        }
    }
    sqlite3_finalize(stmt);
    return keys;
}

bool Prefs::remove(const QString &key)
{
    if (!_db)
        return false;
    int rc = SQLITE_OK;
    {
        // Scoped so _del is reset before recover can finalize it.
        Reset reset(_del);
        bindText(_del, 1, key.toUtf8());
        rc = sqlite3_step(_del);
    }
    if (rc == SQLITE_DONE)
        return true;
    recover(rc);
    return false;
}
