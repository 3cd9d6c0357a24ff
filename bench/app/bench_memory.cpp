// Memory of the app next to a bare Qt Quick window of the same size: resident
// (RSS) and private (USS) memory after a span of idling (60 s unless given)
// signed in on the inbox, and again after scrolling through 1,000 conversations
// (paged from the local service as the list reaches its end). Rounds
// interleave the bare window and the app; medians are reported.
//   scripts/with-keyring.sh build/default/bin/bench_memory [rounds] [seconds]
#include "local_service.h"
#include "probe_runs.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {
// Sets both how many mails go into the inbox and the row count the app scrolls past with --scroll,
// so the scrolled figure always covers every conversation that was sent.
constexpr int threads = 1000;
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    // The round count comes from the first argument, default 3. toInt gives 0 for text that is not
    // a number, and std::max raises that and any negative count to 1: "abc" or "-2" both run a
    // single round.
    const int rounds = std::max(1, QCoreApplication::arguments().value(1, QStringLiteral("3")).toInt());
    // Kept as text because it is only handed on to the probe's --idle, which converts it there.
    const QString seconds = QCoreApplication::arguments().value(2, QStringLiteral("60"));
    QTextStream out(stdout);

    LocalService service;
    if (!service.start()) {
        out << "the local service did not start\n";
        return 1;
    }
    // Every mail starts a conversation of its own.
    if (!sendMails(service.baseUrl(), QStringLiteral("ravi"), QStringLiteral("ravi-demo-1"),
                   QStringLiteral("asha@zolmar.test"), threads)) {
        out << "could not fill the inbox\n";
        return 1;
    }
    BenchHome home(service.baseUrl());
    if (!home.signIn(QStringLiteral("asha"), QStringLiteral("asha-demo-1"))) {
        out << "could not sign in\n";
        return 1;
    }

    // Each list gains exactly one value per round, so the medians of the ratios and of the growth
    // are taken over per-round figures.
    QList<double> bareRss, bareUss, appRss, appUss, scrolledRss, scrolledUss, rssRatio, ussRatio, growth;
    for (int round = 0; round < rounds; ++round) {
        QJsonObject bare, app;
        const auto runBare = [&] {
            bare = runProbe({QStringLiteral("bare"), QStringLiteral("--idle"), seconds}, home.environment());
        };
        const auto runApp = [&] {
            app = runProbe({QStringLiteral("app"), QStringLiteral("--page"), QStringLiteral("inbox"),
                            QStringLiteral("--idle"), seconds, QStringLiteral("--scroll"),
                            QString::number(threads)},
                           home.environment());
        };
        // The order alternates: round 1 runs the bare window first, round 2 the app first, and so
        // on. Drift over the benchmark then does not land on the same kind of window in every
        // round.
        if (round % 2 == 0) {
            runBare();
            runApp();
        } else {
            runApp();
            runBare();
        }
        // An error from either probe ends the whole benchmark with exit code 1, so the table is
        // never printed from partial rounds.
        for (const QJsonObject &result : {bare, app}) {
            if (result.contains("error")) {
                out << "round " << round + 1 << ": " << result.value("error").toString() << "\n";
                return 1;
            }
        }
        // The probe reports KiB; dividing by 1024 gives MiB, e.g. 262144 KiB → 256.0 MiB.
        const auto mib = [](const QJsonObject &result, const char *key) {
            return result.value(QLatin1String(key)).toDouble() / 1024;
        };
        bareRss << mib(bare, "rssKiB");
        bareUss << mib(bare, "ussKiB");
        appRss << mib(app, "rssKiB");
        appUss << mib(app, "ussKiB");
        scrolledRss << mib(app, "scrolledRssKiB");
        scrolledUss << mib(app, "scrolledUssKiB");
        // The ratio is formed within each round, e.g. app 180 MiB over bare 60 MiB → 3.00. The
        // table then shows the median of these ratios, not the ratio of two medians.
        rssRatio << appRss.last() / bareRss.last();
        ussRatio << appUss.last() / bareUss.last();
        // The growth is the scrolled USS minus the idle USS of the same app process, i.e. what
        // paging through the conversations added. It can be negative if memory was released.
        growth << scrolledUss.last() - appUss.last();
        out << "round " << round + 1 << ": bare RSS " << bareRss.last() << " USS " << bareUss.last()
            << "; app RSS " << appRss.last() << " USS " << appUss.last() << "; scrolled RSS "
            << scrolledRss.last() << " USS " << scrolledUss.last() << " (MiB)\n";
        out.flush();
    }
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default"));
    out << "\nPlatform " << platform << ", " << rounds << " rounds, idle " << seconds
        << " s; median (min–max), MiB\n\n";
    out << "| Measure | bare window | app | ratio |\n|---|---|---|---|\n";
    out << "| RSS idle | " << spread(bareRss, 1) << " | " << spread(appRss, 1) << " | " << spread(rssRatio, 2)
        << " |\n";
    out << "| USS idle | " << spread(bareUss, 1) << " | " << spread(appUss, 1) << " | " << spread(ussRatio, 2)
        << " |\n";
    // Only the app scrolls, so the bare-window and ratio cells of the scrolling rows stay empty.
    out << "| RSS after scrolling " << threads << " threads | | " << spread(scrolledRss, 1) << " | |\n";
    out << "| USS after scrolling " << threads << " threads | | " << spread(scrolledUss, 1) << " (+"
        << spread(growth, 1) << ") | |\n";
    return 0;
}
