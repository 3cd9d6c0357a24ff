// Returning from a conversation to a mailbox of 1,000 conversations: the real
// MailboxScreen in an offscreen window, scrolled to the middle with a row
// selected, fed by a loopback server. A return is what the navigator does when
// the conversation page closes: the mailbox, hidden under that page, is shown
// again and reloads its list. Timed on the UI thread (CPU time, so the wait for
// the network is not counted): the frame that shows the mailbox again, and the
// work from the service's answer to the frame that shows the reloaded list
// (decoding, the offline copy, the row-by-row update, the frame). With argument 1,
// every other return one row of the answer has changed (read state), as after reading it.
#include "main/mail_app.h"
#include "platform/credentials.h"
#include "platform/prefs.h"
#include "recording_server.h"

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

#include <time.h>

namespace {

constexpr int threads = 1000;
constexpr int selectedRow = 500;
constexpr int returns = 40;

QByteArray inboxOfAThousand(bool readSelected)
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
            {"unread", i == selectedRow ? !readSelected : i % 3 == 0},
            {"starred", i % 7 == 0},
            {"attachments", i % 5 == 0},
            {"at", "2026-12-16T22:31:45Z"}};
        if (i % 4 == 0)
            thread.insert("labels", QJsonArray{1 + i % 3});
        items.append(thread);
    }
    return QJsonDocument(
               QJsonObject{{"items", items}, {"more", false}, {"counts", QJsonObject{{"inbox", 333}}}})
        .toJson(QJsonDocument::Compact);
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5)));
}

// Argument 1: every other return one row has changed (a new offline copy is written);
// argument 0: the answer is the same every time (the saved copy is left as it is).
void BM_returnToAThousandRows(benchmark::State &state)
{
    const bool changing = state.range(0) != 0;
    QTemporaryDir dir;
    RecordingServer server;
    const QByteArray answers[2] = {inboxOfAThousand(false), inboxOfAThousand(true)};
    const auto serve = [&](int which) {
        server.answer("GET", QStringLiteral("/api/v1/mail/threads"),
                      CannedAnswer{200, answers[which], {{"Content-Type", "application/json"}}});
    };
    serve(0);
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
    QQuickItem *screen = view.rootObject();
    QQuickItem *list = screen->findChild<QQuickItem *>(QStringLiteral("threadList"));
    QObject *mailbox = screen->findChild<QObject *>(QStringLiteral("mailboxState"));
    if (!list || !mailbox ||
        !QTest::qWaitFor([&] { return list->property("count").toInt() == threads; }, 30000) ||
        !QTest::qWaitFor([&] { return view.isExposed(); }, 5000)) {
        state.SkipWithError("the 1,000 rows did not arrive");
        return;
    }
    list->setProperty("currentIndex", selectedRow);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, selectedRow), Q_ARG(int, 1));
    QTest::qWait(50);
    const qreal contentY = list->property("contentY").toReal();

    QList<double> showFrame;
    QList<double> reloadWork;
    int kept = 0;
    int done = 0;
    for (auto _ : state) {
        for (int i = 0; i < returns; ++i) {
            // The conversation page covers the mailbox; the answer of its reload may differ.
            screen->setVisible(false);
            QTest::qWait(20);
            serve(changing ? i % 2 : 0);

            qint64 start = threadCpuNs();
            bool shown = false;
            bool answered = false;
            bool drawn = false;
            const auto onSwap = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
                if (!shown) {
                    showFrame.append((threadCpuNs() - start) / 1e6);
                    shown = true;
                } else if (answered && !drawn) {
                    reloadWork.append((threadCpuNs() - start) / 1e6);
                    drawn = true;
                }
            });
            const auto onAnswer = QObject::connect(app.api(), &Api::answered, [&] {
                start = threadCpuNs();
                answered = true;
                view.update();
            });
            screen->setVisible(true);
            QMetaObject::invokeMethod(mailbox, "reload");
            const bool finished = QTest::qWaitFor([&] { return drawn; }, 10000);
            QObject::disconnect(onSwap);
            QObject::disconnect(onAnswer);
            if (!finished) {
                state.SkipWithError("the reload did not finish");
                return;
            }
            ++done;
            if (list->property("contentY").toReal() == contentY &&
                list->property("currentIndex").toInt() == selectedRow &&
                list->property("count").toInt() == threads)
                ++kept;
        }
    }
    state.counters["returns"] = done;
    state.counters["scroll_and_row_kept"] = kept;
    state.counters["show_frame_p50_ms"] = percentile(showFrame, 0.5);
    state.counters["show_frame_max_ms"] = percentile(showFrame, 1.0);
    state.counters["reload_p50_ms"] = percentile(reloadWork, 0.5);
    state.counters["reload_p90_ms"] = percentile(reloadWork, 0.9);
    state.counters["reload_max_ms"] = percentile(reloadWork, 1.0);
    MailAppState::setInstance(nullptr);
}
BENCHMARK(BM_returnToAThousandRows)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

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
