#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The operating system's protected per-user credential store (Secret Service,
// Keychain, Windows Credential Manager through QtKeychain). When no store is
// reachable every call fails softly and nothing is written anywhere else.
class Credentials
{
public:
    explicit Credentials(QString service = QStringLiteral("ZOLMAR Mail"));
    virtual ~Credentials() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key);
    virtual QCoro::Task<bool> write(QString key, QString value);
    virtual QCoro::Task<bool> remove(QString key);

private:
    QString _service;
};
