/*
 * Implements the SQLite store behind Database through Qt's SQL module, on a connection registered
 * under a name unique to each instance. open() creates the file owner-only, patches one older
 * table layout and then runs every schema statement in order. All reads and writes pass through
 * run(), which prepares each distinct SQL text once, keeps it in _statements and rebinds values on
 * every call; rows(), row(), scalar() and exec() build on it, and setting() and setSetting() on
 * those. Transaction brackets a write with BEGIN IMMEDIATE and COMMIT or ROLLBACK and toggles
 * _inTransaction, which decides whether afterCommit() queues its step or runs it at once.
 */
#include "db.h"

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

namespace zs {

namespace {

// Sized for a mailbox of 100,000 messages: every list, count and poll reads one index range.
const char *const schema[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=NORMAL",
    "PRAGMA foreign_keys=ON",
    R"(CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS users(
        id INTEGER PRIMARY KEY,
        username TEXT NOT NULL UNIQUE COLLATE NOCASE,
        kind TEXT NOT NULL CHECK(kind IN ('suite','customer')),
        email TEXT UNIQUE COLLATE NOCASE,
        phone TEXT UNIQUE,
        password_hash TEXT NOT NULL,
        name TEXT NOT NULL DEFAULT '',
        local TEXT UNIQUE COLLATE NOCASE,
        signature TEXT NOT NULL DEFAULT '',
        auto_reply_on INTEGER NOT NULL DEFAULT 0,
        auto_reply TEXT NOT NULL DEFAULT '',
        is_admin INTEGER NOT NULL DEFAULT 0,
        terms_version TEXT NOT NULL DEFAULT '',
        totp_secret BLOB,
        totp_last_step INTEGER NOT NULL DEFAULT 0,
        created_at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS backup_codes(
        id INTEGER PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        code_hash TEXT NOT NULL,
        used_at INTEGER))",
    "CREATE INDEX IF NOT EXISTS backup_codes_user ON backup_codes(user_id)",
    R"(CREATE TABLE IF NOT EXISTS sessions(
        token_hash BLOB PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        cookie TEXT NOT NULL,
        expires_at INTEGER NOT NULL) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS mfa_challenges(
        token_hash BLOB PRIMARY KEY,
        user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        expires_at INTEGER NOT NULL,
        attempts INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS threads(
        id INTEGER PRIMARY KEY,
        owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        subject TEXT NOT NULL DEFAULT '',
        snippet TEXT NOT NULL DEFAULT '',
        people TEXT NOT NULL DEFAULT '[]',
        count INTEGER NOT NULL DEFAULT 0,
        unread INTEGER NOT NULL DEFAULT 0,
        starred INTEGER NOT NULL DEFAULT 0,
        attachments INTEGER NOT NULL DEFAULT 0,
        draft_id INTEGER,
        last_at INTEGER NOT NULL DEFAULT 0))",
    // One row per folder a thread shows in (plus the views "all" and "starred").
    R"(CREATE TABLE IF NOT EXISTS thread_folders(
        thread_id INTEGER NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
        folder TEXT NOT NULL,
        owner_id INTEGER NOT NULL,
        last_at INTEGER NOT NULL,
        unread INTEGER NOT NULL,
        PRIMARY KEY(thread_id, folder)) WITHOUT ROWID)",
    "CREATE INDEX IF NOT EXISTS thread_folders_list ON thread_folders(owner_id, folder, last_at DESC, "
    "thread_id)",
    "CREATE INDEX IF NOT EXISTS thread_folders_unread ON thread_folders(owner_id, folder, unread)",
    R"(CREATE TABLE IF NOT EXISTS messages(
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        thread_id INTEGER NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
        mid INTEGER,
        mine INTEGER NOT NULL,
        from_name TEXT NOT NULL,
        from_addr TEXT NOT NULL,
        to_json TEXT NOT NULL DEFAULT '[]',
        cc_json TEXT NOT NULL DEFAULT '[]',
        bcc_json TEXT NOT NULL DEFAULT '[]',
        subject TEXT NOT NULL DEFAULT '',
        body TEXT NOT NULL DEFAULT '',
        at INTEGER NOT NULL,
        read INTEGER NOT NULL,
        status TEXT NOT NULL CHECK(status IN ('sent','received','draft')),
        auto INTEGER NOT NULL DEFAULT 0,
        folder TEXT NOT NULL,
        in_reply_to INTEGER))",
    "CREATE INDEX IF NOT EXISTS messages_thread ON messages(thread_id, at, id)",
    "CREATE INDEX IF NOT EXISTS messages_owner ON messages(owner_id, id)",
    "CREATE INDEX IF NOT EXISTS messages_mid ON messages(mid, owner_id)",
    "CREATE INDEX IF NOT EXISTS messages_folder ON messages(owner_id, folder)",
    R"(CREATE TABLE IF NOT EXISTS attachments(
        id INTEGER PRIMARY KEY,
        owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        size INTEGER NOT NULL,
        sha256 TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        released_at INTEGER))",
    R"(CREATE TABLE IF NOT EXISTS message_attachments(
        message_id INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
        attachment_id INTEGER NOT NULL REFERENCES attachments(id) ON DELETE CASCADE,
        PRIMARY KEY(message_id, attachment_id)) WITHOUT ROWID)",
    "CREATE INDEX IF NOT EXISTS message_attachments_file ON message_attachments(attachment_id)",
    "CREATE INDEX IF NOT EXISTS attachments_released ON attachments(released_at) WHERE released_at IS NOT "
    "NULL",
    R"(CREATE TABLE IF NOT EXISTS labels(
        id INTEGER PRIMARY KEY,
        owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        name TEXT NOT NULL,
        color TEXT NOT NULL,
        UNIQUE(owner_id, name)))",
    R"(CREATE TABLE IF NOT EXISTS thread_labels(
        thread_id INTEGER NOT NULL REFERENCES threads(id) ON DELETE CASCADE,
        label_id INTEGER NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
        PRIMARY KEY(thread_id, label_id)) WITHOUT ROWID)",
    "CREATE INDEX IF NOT EXISTS thread_labels_label ON thread_labels(label_id, thread_id)",
    R"(CREATE TABLE IF NOT EXISTS blocks(
        owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        address TEXT NOT NULL COLLATE NOCASE,
        PRIMARY KEY(owner_id, address)) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS auto_replies(
        owner_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
        address TEXT NOT NULL COLLATE NOCASE,
        at INTEGER NOT NULL,
        PRIMARY KEY(owner_id, address)) WITHOUT ROWID)",
    R"(CREATE TABLE IF NOT EXISTS outbound(
        id INTEGER PRIMARY KEY,
        message_id INTEGER NOT NULL,
        sender_id INTEGER NOT NULL,
        address TEXT NOT NULL,
        delivered INTEGER NOT NULL,
        at INTEGER NOT NULL))",
    "CREATE INDEX IF NOT EXISTS outbound_sender ON outbound(sender_id, at)",
    // Test sends of the outside-mail settings: kept here, never handed to a relay.
    R"(CREATE TABLE IF NOT EXISTS gateway_tests(
        id INTEGER PRIMARY KEY,
        sender_id INTEGER NOT NULL,
        address TEXT NOT NULL,
        at INTEGER NOT NULL))",
    R"(CREATE TABLE IF NOT EXISTS tickets(
        id INTEGER PRIMARY KEY,
        app TEXT NOT NULL,
        name TEXT NOT NULL,
        contact TEXT NOT NULL,
        message TEXT NOT NULL,
        at INTEGER NOT NULL))",
};

} // namespace

// The cached queries are dropped before the connection is closed and removed, since they still
// refer to it; an empty _connection means open() never registered one, so there is nothing to
// remove.
Database::~Database()
{
    _statements.clear();
    if (!_connection.isEmpty()) {
        // Passing false fetches the registered connection without reopening it if it is already
        // closed.
        QSqlDatabase::database(_connection, false).close();
        QSqlDatabase::removeDatabase(_connection);
    }
}

void Database::open(const QString &file)
{
    // SQLite gives the -wal and -shm files the mode of the database file, so one private file keeps
    // all three private.
    if (QFile database(file); !database.exists())
        database.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner);
    // Runs for an existing file as well, so a file made with wider permissions is narrowed to
    // owner read and write.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // A fresh name per Database keeps each instance on its own connection instead of Qt's default
    // one.
    _connection = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    db.setDatabaseName(file);
    if (!db.open())
        throw DbError("cannot open the database: " + db.lastError().text().toStdString());
    // Files stored by an earlier version lack the column that times unused uploads.
    if (QSqlQuery columns(db); columns.exec(QStringLiteral("PRAGMA table_info(attachments)"))) {
        // any tells the cases apart: table_info yields no rows when the attachments table does not
        // exist yet, and then the schema below creates it with the column already present.
        bool found = false;
        bool any = false;
        while (columns.next()) {
            any = true;
            // Column 1 of table_info's result is the column name.
            found = found || columns.value(1).toString() == QLatin1String("released_at");
        }
        // This has to happen before the schema runs: CREATE TABLE IF NOT EXISTS leaves an old
        // table as it is, and the partial index on released_at further down would then fail on the
        // missing column.
        if (any && !found)
            QSqlQuery(db).exec(QStringLiteral("ALTER TABLE attachments ADD COLUMN released_at INTEGER"));
    }
    // Statements run one at a time and outside a transaction, so a failure throws with the earlier
    // ones already applied; the IF NOT EXISTS forms make a second run over a complete file change
    // nothing.
    for (const char *statement : schema) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(statement)))
            throw DbError("cannot set up the schema: " + query.lastError().text().toStdString());
    }
}

// The cache key is the exact SQL text, so two spellings of one statement, even with different
// spacing, are prepared and kept separately; any prepare or exec failure becomes a DbError.
QSqlQuery &Database::run(const QString &sql, const QVariantList &args)
{
    auto found = _statements.find(sql);
    if (found == _statements.end()) {
        QSqlQuery query(QSqlDatabase::database(_connection, false));
        // Forward-only is set before prepare, as it only takes effect then; every reader here
        // steps through results once, front to back.
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw DbError("cannot prepare: " + query.lastError().text().toStdString());
        found = _statements.insert(sql, query);
    }
    QSqlQuery &query = found.value();
    // A null QString is still text: only an invalid QVariant is bound as SQL NULL.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QVariant &value = args[i];
        // For example, a default-constructed QString for a NOT NULL text column is stored as ''
        // and accepted; to store NULL a caller passes QVariant().
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.bindValue(int(i), nullText ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec())
        throw DbError("statement failed: " + query.lastError().text().toStdString());
    return query;
}

// Collects every result row as a list of values, one per column of the result record, then
// finishes the query so the cached statement is reset and releases its read before the next use.
QList<Row> Database::rows(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    QList<Row> result;
    const int columns = query.record().count();
    while (query.next()) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(query.value(c));
        result.append(std::move(row));
    }
    query.finish();
    return result;
}

// Reads the whole result and keeps only the first row, so an empty result gives nullopt and a
// query meant for one row should limit itself.
std::optional<Row> Database::row(const QString &sql, const QVariantList &args)
{
    QList<Row> all = rows(sql, args);
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

// Both no row and a row with no columns give an invalid QVariant; setting() relies on this to tell
// a missing key from a stored value.
QVariant Database::scalar(const QString &sql, const QVariantList &args)
{
    const std::optional<Row> first = row(sql, args);
    return first && !first->isEmpty() ? first->first() : QVariant();
}

qint64 Database::exec(const QString &sql, const QVariantList &args)
{
    QSqlQuery &query = run(sql, args);
    // The choice rests only on the leading keyword, ignoring case and surrounding spaces:
    // setSetting's INSERT … ON CONFLICT DO UPDATE reports a row id, while an UPDATE, DELETE, or a
    // statement opening with WITH reports the count of changed rows.
    const qint64 result = sql.trimmed().startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive)
                              ? query.lastInsertId().toLongLong()
                              : query.numRowsAffected();
    query.finish();
    return result;
}

// Returns fallback only when no row holds the key; a stored empty value comes back as stored.
QString Database::setting(const QString &key, const QString &fallback)
{
    const QVariant value = scalar(QStringLiteral("SELECT value FROM settings WHERE key=?"), {key});
    return value.isValid() ? value.toString() : fallback;
}

void Database::setSetting(const QString &key, const QString &value)
{
    // The upsert keeps exactly one row per key, replacing the value when the key is already
    // present.
    exec(QStringLiteral("INSERT INTO settings(key,value) VALUES(?,?) "
                        "ON CONFLICT(key) DO UPDATE SET value=excluded.value"),
         {key, value});
}

void Database::afterCommit(std::function<void()> step)
{
    // _inTransaction is set only between a Transaction's BEGIN and its commit or destruction.
    if (_inTransaction)
        _afterCommit.append(std::move(step));
    else
        step();
}

Database::Transaction::Transaction(Database &db) : _db(db)
{
    // IMMEDIATE takes SQLite's write lock when the transaction begins rather than at its first
    // write; if BEGIN throws, the flag stays false, and because the constructor did not finish,
    // the destructor does not run.
    _db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    _db._inTransaction = true;
}

// Any Transaction destroyed without a successful commit, including one left by an exception, rolls
// back and throws away the steps queued while it was open.
Database::Transaction::~Transaction()
{
    if (_done)
        return;
    // The flag is cleared before ROLLBACK runs, so a failing ROLLBACK still leaves the Database
    // outside the transaction.
    _db._inTransaction = false;
    _db._afterCommit.clear();
    try {
        _db.exec(QStringLiteral("ROLLBACK"));
    } catch (const DbError &) {
        // SQLite has already rolled back when the failed statement ended the transaction.
    }
}

void Database::Transaction::commit()
{
    // If COMMIT throws, _done stays false and the destructor rolls back and drops the queued
    // steps, so none of them run.
    _db.exec(QStringLiteral("COMMIT"));
    _done = true;
    _db._inTransaction = false;
    // The queue is emptied before any step runs and the flag is already false, so a step that
    // calls afterCommit has its new step run at once instead of adding to a list that is being
    // walked.
    const QList<std::function<void()>> steps = std::exchange(_db._afterCommit, {});
    for (const auto &step : steps)
        step();
}

} // namespace zs
