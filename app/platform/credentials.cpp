#include "platform/credentials.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {

// The job lives in the caller's coroutine frame; QtKeychain must neither delete
// it behind our back nor ever fall back to a plain-text file.
void prepare(QKeychain::Job &job, const QString &key)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
}

QCoro::Task<QKeychain::Error> run(QKeychain::Job &job)
{
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    co_return job.error();
}

} // namespace

Credentials::Credentials(QString service) : _service(std::move(service)) {}

QCoro::Task<Credentials::Entry> Credentials::read(QString key)
{
    QKeychain::ReadPasswordJob job(_service);
    prepare(job, key);
    switch (co_await run(job)) {
    case QKeychain::NoError:
        co_return Entry{Entry::Status::Found, job.textData()};
    case QKeychain::EntryNotFound:
        co_return Entry{Entry::Status::Missing, {}};
    default:
        co_return Entry{Entry::Status::Unavailable, {}};
    }
}

QCoro::Task<bool> Credentials::write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(_service);
    prepare(job, key);
    job.setTextData(value);
    co_return co_await run(job) == QKeychain::NoError;
}

QCoro::Task<bool> Credentials::remove(QString key)
{
    QKeychain::DeletePasswordJob job(_service);
    prepare(job, key);
    const QKeychain::Error error = co_await run(job);
    // Nothing stored under the key is as good as removed.
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
