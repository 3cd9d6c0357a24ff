// Scrolling a mailbox of 10,000 conversations: the real MailboxScreen in an
// offscreen window, fed by a loopback server. Each frame moves the list on and
// the harness times the window's frames: the work of a frame (the UI thread's CPU
// time from moving the list to the frameSwapped that shows it), the wall-clock
// time of that span, and the interval between frameSwapped signals (both of
// which also hold the render loop's wait for the next update). The list is scrolled at its start, middle and
// end.
#include "main/mail_app.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>

#include <time.h>

namespace {

constexpr int threads = 10000;
constexpr int framesPerStretch = 400;
constexpr qreal pixelsPerFrame = 48; // a brisk flick: about 2,900 px/s at 60 frames a second

QByteArray inboxOfTenThousand()
{
    const QStringList people{"Ravi Kumar", "Meera Iyer", "Sita Das", "Lakshmi Menon", "Vikram Nair"};
    QJsonArray items;
    for (int i = 0; i < threads; ++i) {
        QJsonObject thread{
            {"thread_id", i + 1},
            {"subject", QStringLiteral("Conversation number %1 about the trip").arg(i + 1)},
            {"snippet", "Hello, the matching shows 28 of 36 gunas. Details follow in the attached file."},
            {"people", QJsonArray{people.at(i % people.size()), "me"}},
            {"count", 1 + i % 4},
            {"unread", i % 3 == 0},
            {"starred", i % 7 == 0},
            {"attachments", i % 5 == 0},
            {"at", "2026-12-16T22:31:45Z"}};
        if (i % 4 == 0)
            thread.insert("labels", QJsonArray{1 + i % 3});
        items.append(thread);
    }
    return QJsonDocument(QJsonObject{{"items", items}, {"more", false}}).toJson(QJsonDocument::Compact);
}

struct Frames
{
    QList<double> work;     // CPU ms of the UI thread from moving the list to the frameSwapped that shows it
    QList<double> wall;     // wall-clock ms of the same span (includes the render loop's wait)
    QList<double> interval; // ms between consecutive frameSwapped
};

// The UI thread's own CPU time: the frame's work without the render loop's idle wait.
// The software scene graph lays out, renders and swaps on this thread.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Scrolls `list` by `pixelsPerFrame` on every frame, `framesPerStretch` times.
// Moving the list makes and places the rows that come into view right away, so
// a frame's work is timed from the move, not from the frame's own start.
void scrollStretch(QQuickView &view, QQuickItem *list, Frames &frames)
{
    QElapsedTimer clock;
    clock.start();
    qint64 moved = -1;
    qint64 movedCpu = 0;
    qint64 lastSwap = -1;
    int left = framesPerStretch;
    const auto move = [&] {
        moved = clock.nsecsElapsed();
        movedCpu = threadCpuNs();
        list->setProperty("contentY", list->property("contentY").toReal() + pixelsPerFrame);
    };
    const auto swapped = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (moved >= 0) {
            frames.wall.append((now - moved) / 1e6);
            frames.work.append((threadCpuNs() - movedCpu) / 1e6);
        }
        if (lastSwap >= 0)
            frames.interval.append((now - lastSwap) / 1e6);
        lastSwap = now;
        moved = -1;
        if (--left > 0)
            move();
    });
    move();
    const bool done = QTest::qWaitFor([&] { return left <= 0; }, 60000);
    Q_ASSERT(done);
    Q_UNUSED(done);
    QObject::disconnect(swapped);
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5)));
}

void BM_scrollTenThousandRows(benchmark::State &state)
{
    QTemporaryDir dir;
    RecordingServer server;
    server.answer("GET", QStringLiteral("/api/v1/mail/threads"),
                  CannedAnswer{200, inboxOfTenThousand(), {{"Content-Type", "application/json"}}});
    Prefs prefs(dir.filePath(QStringLiteral("prefs.db")));
    MailAppState app(server.baseUrl(), QStringLiteral("zolmar.test"), &prefs,
                     std::make_unique<Credentials>());
    MailAppState::setInstance(&app);
    app.store()->setLabels(QJsonObject{
        {"labels", QJsonArray{QJsonObject{{"id", 1}, {"name", "Work"}, {"color", "#2979FF"}},
                              QJsonObject{{"id", 2}, {"name", "Family"}, {"color", "#00BFA5"}},
                              QJsonObject{{"id", 3}, {"name", "Travel"}, {"color", "#FF6D00"}}}}});

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(900, 800);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/MailboxScreen.qml")));
    if (view.status() != QQuickView::Ready) {
        state.SkipWithError("MailboxScreen did not load");
        return;
    }
    view.show();
    QQuickItem *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("threadList"));
    QObject *mailbox = view.rootObject()->findChild<QObject *>(QStringLiteral("mailboxState"));
    if (!list || !mailbox ||
        !QTest::qWaitFor([&] { return list->property("count").toInt() == threads; }, 30000)) {
        state.SkipWithError("the 10,000 rows did not arrive");
        return;
    }
    if (!QTest::qWaitFor([&] { return view.isExposed(); }, 5000)) {
        state.SkipWithError("the window was not exposed");
        return;
    }

    Frames frames;
    for (auto _ : state) {
        for (const int index : {0, threads / 2, threads - 1 - framesPerStretch}) {
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1));
            QTest::qWait(50);
            scrollStretch(view, list, frames);
        }
    }
    const double over16 =
        double(std::count_if(frames.work.begin(), frames.work.end(), [](double ms) { return ms > 16.0; }));
    state.counters["frames"] = double(frames.work.size());
    state.counters["work_mean_ms"] = std::accumulate(frames.work.begin(), frames.work.end(), 0.0) /
                                     std::max<qsizetype>(1, frames.work.size());
    state.counters["work_p99_ms"] = percentile(frames.work, 0.99);
    state.counters["work_max_ms"] = percentile(frames.work, 1.0);
    state.counters["wall_p50_ms"] = percentile(frames.wall, 0.5);
    state.counters["wall_max_ms"] = percentile(frames.wall, 1.0);
    state.counters["interval_p50_ms"] = percentile(frames.interval, 0.5);
    state.counters["interval_max_ms"] = percentile(frames.interval, 1.0);
    state.counters["frames_over_16ms"] = over16;
    MailAppState::setInstance(nullptr);
}
BENCHMARK(BM_scrollTenThousandRows)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MailIcons.ttf"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
