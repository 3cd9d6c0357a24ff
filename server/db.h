// The service's SQLite store: schema, and prepared statements kept for reuse.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zs {

struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

using Row = QVariantList;

class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when needed) the database file and brings its schema up to date.
    void open(const QString &file);

    // Every statement is prepared once and reused; values are always bound, never spliced in.
    QList<Row> rows(const QString &sql, const QVariantList &args = {});
    std::optional<Row> row(const QString &sql, const QVariantList &args = {});
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    // Runs a change; yields the new row id for an INSERT, else the number of rows changed.
    qint64 exec(const QString &sql, const QVariantList &args = {});

    // Runs `step` once the open transaction has committed, and never if it rolls back; at once when no
    // transaction is open. For work outside the database, such as removing a file a row pointed to.
    void afterCommit(std::function<void()> step);

    QString setting(const QString &key, const QString &fallback = {});
    void setSetting(const QString &key, const QString &value);

    class Transaction
    {
    public:
        explicit Transaction(Database &db);
        ~Transaction();
        void commit();

    private:
        Database &_db;
        bool _done = false;
    };

private:
    QSqlQuery &run(const QString &sql, const QVariantList &args);

    QString _connection;
    QHash<QString, QSqlQuery> _statements;
    bool _inTransaction = false;
    QList<std::function<void()>> _afterCommit;
};

} // namespace zs
