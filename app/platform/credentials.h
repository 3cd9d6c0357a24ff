#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// The operating system's protected per-user credential store (Secret Service,
// Keychain, Windows Credential Manager through QtKeychain). When no store is
// reachable every call fails softly and nothing is written anywhere else.
class Credentials
{
public:
    // What a read found. A store that cannot be asked (not running, locked,
    // access refused) is not the same as a store that has nothing under the
    // key: only the second means there is no saved credential.
    struct Entry
    {
        enum class Status { Found, Missing, Unavailable };
        Status status = Status::Missing;
        QString value;

        [[nodiscard]] bool found() const { return status == Status::Found; }
        [[nodiscard]] bool unavailable() const { return status == Status::Unavailable; }
    };

    explicit Credentials(QString service = QStringLiteral("ZOLMAR Mail"));
    virtual ~Credentials() = default;

    virtual QCoro::Task<Entry> read(QString key);
    virtual QCoro::Task<bool> write(QString key, QString value);
    virtual QCoro::Task<bool> remove(QString key);

private:
    QString _service;
};
