// Writing mail: a keystroke in a body of 100,000 characters on the real compose
// page (event handling and the frame it causes, timed as the UI thread's CPU time
// and as wall time), the prefill of a reply to a large message (linear in the
// body), and the memory an upload of a 25 MB local file adds (it is streamed).
#include "api/api.h"
#include "local_service.h"
#include "main/mail_app.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"
#include "screens/compose_screen.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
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
#include <fstream>
#include <memory>
#include <string>

#include <time.h>

namespace {

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString longText(qsizetype size)
{
    const QString line = QStringLiteral("The tickets for the trip are attached; the train leaves at nine.\n");
    QString text;
    text.reserve(size + line.size());
    while (text.size() < size)
        text += line;
    text.truncate(size);
    return text;
}

// One key and the frame it causes (polish, sync and render, all on this thread). Kept
// out of line so that callgrind can count its instructions alone
// (--toggle-collect='*typeOneKey*').
[[gnu::noinline]] void typeOneKey(QQuickView &view)
{
    QTest::keyClick(&view, 'a');
    (void)view.grabWindow();
}

// The real compose page, opened as new mail whose body argument is the long
// text, in an offscreen window; the caret is put in the middle of the body and
// the page scrolled to it.
void BM_keystrokeInLongBody(benchmark::State &state)
{
    QTemporaryDir dir;
    RecordingServer server;
    Prefs prefs(dir.filePath(QStringLiteral("prefs.db")));
    MailAppState app(server.baseUrl(), QStringLiteral("zolmar.test"), &prefs,
                     std::make_unique<Credentials>());
    MailAppState::setInstance(&app);

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(1000, 800);
    view.show();
    QQmlComponent component(view.engine(), QUrl(QStringLiteral("qrc:/qt/qml/Zolmar/Mail/ComposeScreen.qml")));
    std::unique_ptr<QObject> page(
        component.createWithInitialProperties({{QStringLiteral("body"), longText(state.range(0))},
                                               {QStringLiteral("width"), 1000},
                                               {QStringLiteral("height"), 800}}));
    auto *item = qobject_cast<QQuickItem *>(page.get());
    if (!item) {
        state.SkipWithError(qPrintable(component.errorString()));
        MailAppState::setInstance(nullptr);
        return;
    }
    item->setParentItem(view.contentItem());
    auto *body = item->findChild<QQuickItem *>(QStringLiteral("bodyField"));
    auto *scroller = item->findChild<QQuickItem *>(QStringLiteral("composeScroller"));
    // The page puts the caret in the To field once it has settled; then the user clicks
    // into the body.
    const auto settled = [&] {
        return view.activeFocusItem() &&
               view.activeFocusItem()->objectName() == QLatin1String("recipientInput");
    };
    if (!QTest::qWaitFor(settled, 5000)) {
        state.SkipWithError("the page did not settle");
        MailAppState::setInstance(nullptr);
        return;
    }
    body->forceActiveFocus();
    body->setProperty("cursorPosition", int(state.range(0) / 2));
    const QRectF caret = body->property("cursorRectangle").toRectF();
    scroller->setProperty(
        "contentY",
        body->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), caret.topLeft()).y() - 300);
    (void)view.grabWindow();
    // The first keys warm up glyph caches and the undo stack.
    for (int i = 0; i < 5; ++i)
        typeOneKey(view);

    QList<double> cpu;
    double worstWall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 before = threadCpuNs();
        typeOneKey(view);
        cpu.append(double(threadCpuNs() - before) / 1e6);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worstWall = std::max(worstWall, ms);
        state.SetIterationTime(ms / 1000);
    }
    // Every key went into the body (nothing took the focus away).
    if (body->property("length").toLongLong() != state.range(0) + 5 + qsizetype(cpu.size()))
        state.SkipWithError("the keys did not all reach the body");
    state.counters["cpu_median_ms"] = median(cpu);
    state.counters["cpu_worst_ms"] = *std::max_element(cpu.cbegin(), cpu.cend());
    state.counters["wall_worst_ms"] = worstWall;
    page.reset();
    MailAppState::setInstance(nullptr);
}
BENCHMARK(BM_keystrokeInLongBody)
    ->Arg(1000)
    ->Arg(100000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_prefillReply(benchmark::State &state)
{
    const QVariantMap message{{"id", 41},
                              {"from", QVariantMap{{"name", "Ravi Kumar"}, {"address", "ravi@zolmar.test"}}},
                              {"subject", "Plan"},
                              {"body", longText(state.range(0))},
                              {"at", "2026-03-10T09:15:00Z"}};
    for (auto _ : state) {
        ComposeScreenState screen;
        screen.setProperty("mode", QStringLiteral("reply"));
        screen.setReplyTo(message);
        screen.componentComplete();
        benchmark::DoNotOptimize(screen.bodyText().size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_prefillReply)->Arg(256 << 10)->Arg(512 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

long statusKb(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
}

void BM_uploadMemory(benchmark::State &state)
{
    LocalService service;
    if (!service.start()) {
        state.SkipWithError("the local service did not start");
        return;
    }
    Api api(service.baseUrl());
    const QJsonObject login = QCoro::waitFor(api.postJson(
        QStringLiteral("/api/v1/auth/login"), {{"username", "asha"}, {"password", "asha-demo-1"}}));
    api.setToken(login.value("token").toString());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("video.bin"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'v');
        for (int i = 0; i < 25; ++i)
            file.write(block);
    }
    // Warm up the connection and the allocator with a small file first.
    QCoro::waitFor(api.upload({{QStringLiteral("file"), UploadFile{"small.txt", {}, QByteArray("x")}}}));
    double growthMb = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS:");
        const QJsonObject answer = QCoro::waitFor(
            api.upload({{QStringLiteral("file"), UploadFile{"video.bin", path, std::nullopt}}}));
        benchmark::DoNotOptimize(answer);
        growthMb = double(statusKb("VmHWM:") - before) / 1024;
    }
    state.counters["peak_growth_MB"] = growthMb;
    state.counters["file_MB"] = 25;
}
BENCHMARK(BM_uploadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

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
