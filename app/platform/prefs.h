#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// The per-user key/value preference store: one SQLite file (WAL, mode 0600).
// A file SQLite reports damaged is moved aside and started empty. A file that
// cannot be opened for any other reason is left untouched and this run keeps
// its preferences in memory; calls on a store that is unusable even so fail
// softly (nullopt / false).
class Prefs
{
public:
    // Opens (or creates) the store at `path`.
    explicit Prefs(QString path);
    ~Prefs();
    Prefs(const Prefs &) = delete;
    Prefs &operator=(const Prefs &) = delete;

    // The current user's store in the per-user app-data folder.
    static Prefs *shared();
    static QString defaultPath();

    [[nodiscard]] bool isOpen() const { return _db != nullptr; }
    // False while this run keeps its preferences in memory only.
    [[nodiscard]] bool isPersistent() const { return _db != nullptr && _persistent; }
    [[nodiscard]] QString path() const { return _path; }

    // Absent when the key is missing or its stored value is not valid text.
    [[nodiscard]] std::optional<QString> get(const QString &key) const;
    // Writes only when the value differs from the stored one.
    bool set(const QString &key, const QString &value);
    bool remove(const QString &key);
    // Every stored key that begins with `prefix`.
    [[nodiscard]] QStringList keysStartingWith(const QString &prefix) const;

private:
    bool open();
    int tryOpen();
    int openInMemory();
    int prepare();
    [[nodiscard]] std::optional<QByteArray> storedBytes(const QByteArray &key) const;
    void close();
    // A store found damaged while in use is set aside and replaced by an empty one.
    void recover(int rc);
    void moveAside();
    void restrictSideFiles() const;

    QString _path;
    sqlite3 *_db = nullptr;
    bool _persistent = true;
    sqlite3_stmt *_get = nullptr;
    sqlite3_stmt *_put = nullptr;
    sqlite3_stmt *_del = nullptr;
};
