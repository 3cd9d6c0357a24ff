// Writing mail: a keystroke in a body of 100,000 characters (event handling and
// the frame it causes), the prefill of a reply to a large message (linear in the
// body), and the memory an upload of a 25 MB local file adds (it is streamed).
#include "api/api.h"
#include "local_service.h"
#include "screens/compose_screen.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// The body field bound to the page state as the compose view binds it.
constexpr const char *bodyView = R"(
import QtQuick
import QtQuick.Controls.Basic
import Zolmar.Mail
TextArea {
    width: 820; height: 800
    wrapMode: TextEdit.Wrap
    ComposeScreenState { id: composeState }
    text: composeState.bodyText
    onTextChanged: composeState.bodyText = text
    onCursorPositionChanged: if (activeFocus) composeState.caretMoved()
    property alias state: composeState
}
)";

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

void BM_keystrokeInLongBody(benchmark::State &state)
{
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(bodyView, QUrl());
    auto *body = qobject_cast<QQuickItem *>(component.create());
    if (!body) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    body->setParentItem(view.contentItem());
    body->setProperty("text", longText(state.range(0)));
    view.resize(840, 800);
    view.show();
    body->forceActiveFocus();
    body->setProperty("cursorPosition", int(state.range(0) / 2));
    (void)view.grabWindow();
    // The first keys warm up glyph caches and the undo stack.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(&view, 'a');
        (void)view.grabWindow();
    }

    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(&view, 'a');
        // The frame the keystroke causes: polish, sync and render on this thread.
        (void)view.grabWindow();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["worst_ms"] = worst;
    delete body;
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
