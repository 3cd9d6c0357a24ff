// Opening and scrolling a conversation whose body is 10 KB, 100 KB and 1 MB of
// text with an address on every line: the real ThreadScreen in an offscreen
// window, fed by a loopback server. Open: the UI thread's CPU time from creating
// the page to the frameSwapped of the first frame that shows the body (the
// request, the decode, the offline copy, the model, the layout and the render,
// all on that thread). Scroll: the page moves 48 px per frame through the body,
// and each frame's work is timed from the move to its frameSwapped: from the top
// down, and from the middle down and up.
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
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>

#include <time.h>

namespace {

constexpr int opens = 7;
constexpr int scrollFrames = 300;
constexpr qreal pixelsPerFrame = 48;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// About `bytes` characters of prose in lines of about 90, each with an address,
// in paragraphs of four lines.
QString bodyOf(qsizetype bytes)
{
    QString text;
    text.reserve(bytes + 200);
    for (int line = 0; text.size() < bytes; ++line) {
        text += QStringLiteral(
                    "Day %1: from Pune to Kochi by the morning train, notes at https://zolmar.test/d/%1.\n")
                    .arg(line);
        if (line % 4 == 3)
            text += QLatin1Char('\n');
    }
    return text;
}

QByteArray threadAnswer(const QString &body)
{
    const QJsonObject message{
        {"id", 1},
        {"from", QJsonObject{{"name", "Ravi"}, {"address", "ravi@zolmar.in"}}},
        {"to", QJsonArray{QJsonObject{{"name", "Asha"}, {"address", "asha@zolmar.in"}}}},
        {"body", body},
        {"at", "2026-12-16T22:31:45Z"},
        {"read", true},
        {"folder", "inbox"}};
    return QJsonDocument(QJsonObject{{"subject", "The trip"}, {"messages", QJsonArray{message}}})
        .toJson(QJsonDocument::Compact);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Page
{
    std::unique_ptr<QQuickItem> item;
    QQuickItem *body = nullptr;   // the page's flickable
    QQuickItem *blocks = nullptr; // holds the items of the body's blocks on screen
};

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Opens the page and returns the CPU time to the first frame that shows the body.
double openPage(QQuickView &view, QQmlComponent &component, Page &page)
{
    bool shown = false;
    bool done = false;
    const qint64 start = threadCpuNs();
    qint64 end = 0;
    const auto sync = QObject::connect(&view, &QQuickWindow::beforeSynchronizing, [&] {
        if (!page.blocks && page.item)
            page.blocks = findItem(page.item.get(), QStringLiteral("bodyBlocks"));
        shown = page.blocks &&
                std::any_of(page.blocks->childItems().cbegin(), page.blocks->childItems().cend(),
                            [](QQuickItem *block) { return block->property("textDocument").isValid(); });
    });
    const auto swap = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        if (shown && !done) {
            end = threadCpuNs();
            done = true;
        }
    });
    page.item.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"threadId", 42}})));
    page.item->setParentItem(view.contentItem());
    page.item->setSize(view.size());
    page.body = findItem(page.item.get(), QStringLiteral("threadBody"));
    const bool ok = QTest::qWaitFor([&] { return done; }, 30000);
    QObject::disconnect(sync);
    QObject::disconnect(swap);
    return ok ? (end - start) / 1e6 : -1;
}

// Scrolls the page by `step` pixels a frame; the work of each frame in ms.
QList<double> scroll(QQuickView &view, QQuickItem *flick, qreal step)
{
    QList<double> work;
    qint64 movedCpu = -1;
    int left = scrollFrames;
    // Stops at either end of the page.
    const auto move = [&] {
        const qreal end = flick->property("contentHeight").toReal() - flick->height();
        const qreal now = flick->property("contentY").toReal();
        const qreal next = std::clamp(now + step, 0.0, end);
        if (next == now) {
            left = 0;
            return;
        }
        movedCpu = threadCpuNs();
        flick->setProperty("contentY", next);
    };
    const auto swapped = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        if (movedCpu >= 0)
            work.append((threadCpuNs() - movedCpu) / 1e6);
        movedCpu = -1;
        if (--left > 0)
            move();
    });
    move();
    if (!QTest::qWaitFor([&] { return left <= 0; }, 60000))
        work.clear();
    QObject::disconnect(swapped);
    return work;
}

void BM_openAndScrollThread(benchmark::State &state)
{
    const auto bytes = qsizetype(state.range(0));
    QTemporaryDir dir;
    RecordingServer server;
    server.answer("GET", QStringLiteral("/api/v1/mail/threads/42"),
                  CannedAnswer{200, threadAnswer(bodyOf(bytes)), {{"Content-Type", "application/json"}}});
    Prefs prefs(dir.filePath(QStringLiteral("prefs.db")));
    MailAppState app(server.baseUrl(), QStringLiteral("zolmar.test"), &prefs,
                     std::make_unique<Credentials>());
    MailAppState::setInstance(&app);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(1000, 800);
    view.setColor(Qt::black);
    view.show();
    if (!QTest::qWaitFor([&] { return view.isExposed(); }, 5000)) {
        state.SkipWithError("the window was not exposed");
        return;
    }
    QQmlComponent component(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/ThreadScreen.qml")));
    if (!component.isReady()) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }

    QList<double> open;
    QList<double> frames;
    for (auto _ : state) {
        // The first open also compiles the page; it is not counted.
        for (int i = 0; i <= opens; ++i) {
            Page page;
            const double ms = openPage(view, component, page);
            if (ms < 0) {
                state.SkipWithError("the body did not show");
                return;
            }
            if (i > 0)
                open.append(ms);
            if (i == opens) {
                frames += scroll(view, page.body, pixelsPerFrame);
                // And from the middle of the body, down and up.
                for (const qreal step : {pixelsPerFrame, -pixelsPerFrame}) {
                    page.body->setProperty("contentY", page.body->property("contentHeight").toReal() / 2);
                    QTest::qWait(50);
                    frames += scroll(view, page.body, step);
                }
            }
        }
    }
    state.counters["open_median_ms"] = median(open);
    state.counters["open_max_ms"] = *std::max_element(open.cbegin(), open.cend());
    state.counters["scroll_frames"] = double(frames.size());
    state.counters["scroll_median_ms"] = median(frames);
    state.counters["scroll_max_ms"] = *std::max_element(frames.cbegin(), frames.cend());
    state.counters["frames_over_16ms"] =
        double(std::count_if(frames.cbegin(), frames.cend(), [](double ms) { return ms > 16.0; }));
    MailAppState::setInstance(nullptr);
}
BENCHMARK(BM_openAndScrollThread)
    ->Arg(10 * 1024)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
