// The offline cache of the mail store: one cached answer written and one read
// back, the way the store's _save and _load do it (JSON text of the whole answer
// in the signed-in user's preference for that key), with 10, 1,000 and 10,000
// answers already on the device.
#include "platform/prefs.h"
#include "store/mail_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

const QString body =
    QStringLiteral("Namaste, please find the revised schedule for the quarterly review attached. "
                   "हम कल सुबह दस बजे सम्मेलन कक्ष में मिलेंगे, कृपया अपनी रिपोर्ट साथ लाएँ। "
                   "ఈ వారం నివేదిక సిద్ధంగా ఉంది. The invoice for November is due on Friday. ");

// A conversation of eight messages, about 20 KB of JSON text: a typical thread entry.
QJsonObject conversation(int id)
{
    QJsonArray messages;
    for (int m = 0; m < 8; ++m) {
        messages.append(QJsonObject{
            {"id", id * 10 + m},
            {"from", QJsonObject{{"name", "Meera Nair"}, {"address", "meera@zolmar.app"}}},
            {"mine", m % 2 == 1},
            {"to", QJsonArray{QJsonObject{{"name", "Anu Sharma"}, {"address", "anu@zolmar.app"}}}},
            {"cc", QJsonArray{}},
            {"bcc", QJsonArray{}},
            {"subject", QStringLiteral("Quarterly review %1").arg(id)},
            {"body", body.repeated(6)},
            {"at", "2026-11-02T08:15:00Z"},
            {"read", true},
            {"folder", "inbox"},
            {"labels", QJsonArray{3}},
            {"starred", false},
            {"attachments", QJsonArray{QJsonObject{{"id", id}, {"name", "review.pdf"}, {"size", 482113}}}}});
    }
    return {{"subject", QStringLiteral("Quarterly review %1").arg(id)},
            {"messages", messages},
            {"counts", QJsonObject{{"inbox", 12}, {"spam", 0}, {"drafts", 2}}}};
}

QString cacheKey(int id)
{
    return MailStore::cacheEntry(QStringLiteral("asha"), QStringLiteral("thread|%1").arg(id));
}

QString jsonText(const QJsonObject &answer)
{
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// A store in a fresh folder holding `entries` cached conversations, filled once
// per size and shared by the runs of both benchmarks.
struct FilledStore
{
    explicit FilledStore(int entries) : prefs(std::make_unique<Prefs>(dir.filePath("prefs.sqlite")))
    {
        for (int id = 0; id < entries; ++id)
            prefs->set(cacheKey(id), jsonText(conversation(id)));
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
};

Prefs &filledStore(int entries)
{
    static std::map<int, std::unique_ptr<FilledStore>> stores;
    auto &store = stores[entries];
    if (!store)
        store = std::make_unique<FilledStore>(entries);
    return *store->prefs;
}

// Overwrites a cached conversation with a newer answer, as reopening a thread or
// refreshing a folder does. `pick` chooses the entry for each round.
template <typename Pick> void overwrite(benchmark::State &state, Pick pick)
{
    const int entries = int(state.range(0));
    Prefs &prefs = filledStore(entries);
    QJsonObject answer = conversation(0);
    static qint64 round = 0; // across runs, so every write really changes the value
    for (auto _ : state) {
        const int id = pick(round, entries);
        answer.insert("revision", round++);
        benchmark::DoNotOptimize(prefs.set(cacheKey(id), jsonText(answer)));
    }
    state.SetBytesProcessed(state.iterations() * jsonText(answer).toUtf8().size());
}

// The everyday case: the same handful of folders and threads refreshed again and
// again (ten entries, spread over the store), whatever else the cache holds.
void BM_CacheWrite(benchmark::State &state)
{
    overwrite(state, [](qint64 round, int entries) { return int(round % 10) * (entries / 10); });
}

// The worst case: every write lands on a different entry, cycling through all of them.
void BM_CacheWriteScattered(benchmark::State &state)
{
    overwrite(state, [](qint64 round, int entries) { return int(round % entries); });
}

// Reads a cached conversation and decodes it, as the thread screen does offline.
void BM_CacheRead(benchmark::State &state)
{
    const int entries = int(state.range(0));
    Prefs &prefs = filledStore(entries);
    qint64 round = 0;
    for (auto _ : state) {
        const std::optional<QString> text = prefs.get(cacheKey(int(round++ * 7919 % entries)));
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).object());
    }
    state.SetBytesProcessed(state.iterations() * jsonText(conversation(0)).toUtf8().size());
}

} // namespace

BENCHMARK(BM_CacheWrite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheWriteScattered)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheRead)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
