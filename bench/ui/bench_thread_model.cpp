// Appending a page of thread summaries to the mailbox's model: the cost must not
// depend on how many rows the model already holds (rows are inserted, never reset).
#include "screens/mailbox_screen.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

QList<QJsonObject> page(qint64 first, int size)
{
    QList<QJsonObject> items;
    for (int i = 0; i < size; ++i) {
        items.append(QJsonObject{{"thread_id", first + i},
                                 {"subject", QStringLiteral("Subject %1").arg(first + i)},
                                 {"snippet", "Hello, the matching shows 28 of 36 gunas."},
                                 {"people", QJsonArray{"Ravi Kumar", "me"}},
                                 {"count", 2},
                                 {"labels", QJsonArray{1, 3}},
                                 {"at", "2026-12-16T22:31:45Z"}});
    }
    return items;
}

void BM_appendPageOfFifty(benchmark::State &state)
{
    const auto held = int(state.range(0));
    ThreadListModel model;
    model.replaceAll(page(1, held));
    // A view listening to insertions, as the list does.
    qint64 inserted = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    const QList<QJsonObject> next = page(held + 1, 50);
    for (auto _ : state) {
        model.append(next);
        state.PauseTiming();
        // Back to `held` rows (taken off the end, which is cheap) so every round appends to the same size.
        while (model.rowCount() > held)
            model.removeAt(model.rowCount() - 1);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(inserted);
    state.counters["rows_held"] = held;
}
BENCHMARK(BM_appendPageOfFifty)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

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
