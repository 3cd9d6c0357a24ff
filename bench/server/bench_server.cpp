// Latency of the thread list and the poll with 100,000 stored messages, measured through the
// service's request handling (routing, session check, queries, JSON), without the socket.
#include "service.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The fixture sends half this many mails; each is stored once for the writer and once for the
// reader.
constexpr int storedMessages = 100000;

// One service shared by all benchmarks, signed in as the reader, with the cursor from its first
// full poll.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<zs::Service> service;
    QByteArray cookie;
    qint64 cursor = 0;

    // Order matters: the service, then both users, then the mail, then the login, and only then
    // the poll that needs the cookie.
    Fixture()
    {
        zs::ServiceOptions options;
        options.dataDir = dir.path();
        service = std::make_unique<zs::Service>(options);
        const auto makeUser = [&](const QString &name) {
            zs::NewUser user;
            user.username = user.local = name;
            user.name = name;
            user.password = QStringLiteral("bench-pass-1");
            user.termsVersion = service->mail.termsVersion();
            return *service->accounts.byId(service->accounts.create(user));
        };
        const zs::User reader = makeUser(QStringLiteral("reader"));
        const zs::User writer = makeUser(QStringLiteral("writer"));
        // Mails are a minute apart from 100,000 minutes back, so the newest, i = 49,999, lands
        // 50,001 minutes before now.
        const qint64 start = service->clock.nowMs() - qint64(storedMessages) * 60000;
        // One transaction around all 50,000 sends, committed once below.
        zs::Database::Transaction transaction(service->db);
        // Each mail is stored twice (the writer's copy and the reader's); every fourth starts a thread.
        qint64 parent = 0;
        for (int i = 0; i < storedMessages / 2; ++i) {
            zs::Outgoing mail;
            mail.to = {QStringLiteral("reader@zolmar.test")};
            // Groups of four share a subject: mail 0 opens a thread and mails 1 to 3 reply to it,
            // giving 12,500 threads.
            mail.subject = QStringLiteral("Message %1").arg(i / 4);
            mail.body = QStringLiteral("Body of message %1 with some words to fill a snippet line.").arg(i);
            mail.at = start + qint64(i) * 60000;
            if (i % 4 != 0)
                mail.inReplyTo = parent;
            const zs::Delivery sent = service->mailbox.send(writer, mail);
            if (i % 4 == 0)
                parent = sent.messageId;
        }
        transaction.commit();
        // The cookie is still empty here, so the login goes out without a session.
        const zs::HttpResponse login = settled(
            handle("POST", "/api/v1/auth/login", {}, R"({"username":"reader","password":"bench-pass-1"})"));
        cookie = "kelo_session=" +
                 QJsonDocument::fromJson(login.body).object().value("token").toString().toLatin1();
        // A full poll from 0, now with the cookie, gives the cursor the nothing-new poll starts
        // from.
        cursor = QJsonDocument::fromJson(handle("GET", "/api/v1/mail/poll", "since=0").body)
                     .object()
                     .value("cursor")
                     .toInteger();
    }

    // Sign-in answers come once the password hash, worked out on another thread, is done.
    static zs::HttpResponse settled(const zs::HttpResponse &response)
    {
        // A response without `later` is already complete.
        if (!response.later)
            return response;
        QFutureWatcher<zs::HttpResponse> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(*response.later);
        // The loop runs only while the result is pending, and quits when the watcher reports the
        // future finished.
        if (!response.later->isFinished())
            loop.exec();
        return response.later->result();
    }

    // Builds the request the socket layer would, from localhost, and calls the service's handler
    // directly.
    zs::HttpResponse handle(const QByteArray &method, const QString &path, const QString &query = {},
                            const QByteArray &body = {})
    {
        zs::HttpRequest request;
        request.method = method;
        request.path = path;
        request.query = QUrlQuery(query);
        request.body = body;
        request.peer = QHostAddress::LocalHost;
        // Only the login runs before the cookie is set.
        if (!cookie.isEmpty())
            request.headers.insert("cookie", cookie);
        return service->handle(request);
    }
};

Fixture &fixture()
{
    // Built on first use, outside any timed loop, and kept for the rest of the process.
    static Fixture shared;
    return shared;
}

void run(benchmark::State &state, const QByteArray &method, const QString &path, const QString &query)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const zs::HttpResponse response = f.handle(method, path, query);
        // A non-200 answer stops the benchmark and shows its body as the reason.
        if (response.status != 200)
            state.SkipWithError(response.body.constData());
        benchmark::DoNotOptimize(response.body.data());
    }
}

void BM_ThreadListInboxFirstPage(benchmark::State &state)
{
    run(state, "GET", "/api/v1/mail/threads", "view=inbox&page=0");
}
void BM_ThreadListInboxPage100(benchmark::State &state)
{
    // The same list as page 0, a hundred pages further in.
    run(state, "GET", "/api/v1/mail/threads", "view=inbox&page=100");
}
void BM_ThreadListAllFirstPage(benchmark::State &state)
{
    run(state, "GET", "/api/v1/mail/threads", "view=all&page=0");
}
void BM_PollNothingNew(benchmark::State &state)
{
    // Polls since the cursor the fixture's full poll returned, with no mail added after it.
    run(state, "GET", "/api/v1/mail/poll", QStringLiteral("since=%1").arg(fixture().cursor));
}
void BM_PollFirst(benchmark::State &state)
{
    // From 0, as a client's first poll.
    run(state, "GET", "/api/v1/mail/poll", "since=0");
}

} // namespace

BENCHMARK(BM_ThreadListInboxFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadListInboxPage100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadListAllFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollNothingNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollFirst)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The application exists before any benchmark runs, since the fixture's Qt objects and event
    // loop need one.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
