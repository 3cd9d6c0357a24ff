#pragma once

#include <QObject>
#include <QVariant>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <memory>

// The outcome of one run of a task that several callers wait for: the first caller starts the
// work, everyone else waits here for the same result.
class KeloShared : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] bool finished() const { return _finished; }
    [[nodiscard]] QVariant result() const { return _result; }
    void finish(const QVariant &result)
    {
        _finished = true;
        _result = result;
        emit done();
    }

    static QCoro::Task<QVariant> wait(std::shared_ptr<KeloShared> shared)
    {
        if (!shared->finished())
            co_await qCoro(shared.get(), &KeloShared::done);
        co_return shared->result();
    }

signals:
    void done();

private:
    bool _finished = false;
    QVariant _result;
};
