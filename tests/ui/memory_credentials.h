#pragma once

#include "platform/credentials.h"

#include <QMap>
#include <QString>

// Keeps the token in memory: the tests never touch the user's keyring.
class MemoryCredentials : public Credentials
{
public:
    QCoro::Task<Entry> read(QString key) override
    {
        co_return _values.contains(key) ? Entry{Entry::Status::Found, _values.value(key)} : Entry{};
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        _values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        _values.remove(key);
        co_return true;
    }

private:
    QMap<QString, QString> _values;
};
