// Decoding of the two largest answers the mail screens ask for: a full page of
// the thread list and a long conversation.
#include "api/api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// Participants are drawn from this list with random.bounded(names.size()), so its length sets the
// range of indices.
const QStringList names{"Ananya Rao", "Vikram Iyer", "Meera Nair", "Arjun Mehta", "Priya Das", "Rahul Sen"};
// Mixes Latin with Devanagari and Telugu text so the decoded strings hold multi-byte UTF-8, not
// just ASCII.
const QString words = QStringLiteral(
    "please find the revised schedule attached and let me know if the venue works for everyone on the team "
    "हम कल सुबह दस बजे मिलेंगे ఈ వారం నివేదిక సిద్ధంగా ఉంది the invoice for November is due on Friday ");

// Rotates words to start at a random point in its first half and repeats that rotation until the
// text is long enough; length counts UTF-16 units, so the UTF-8 bytes in the answer run longer for
// the Indic parts.
QString text(QRandomGenerator &random, int length)
{
    const int start = int(random.bounded(words.size() / 2));
    QString out;
    while (out.size() < length)
        out += words.mid(start) + words.left(start);
    // Cuts the last rotation short so the result has exactly `length` units.
    return out.left(length);
}

QJsonObject person(QRandomGenerator &random)
{
    const QString name = names[random.bounded(names.size())];
    // The address is the lower-cased first word of the name with a fixed domain, so each name
    // always maps to the same address.
    return {{"name", name}, {"address", name.section(' ', 0, 0).toLower() + "@zolmar.app"}};
}

QJsonObject counts()
{
    return {{"inbox", 12}, {"spam", 3}, {"drafts", 2}, {"starred", 40}, {"sent", 310}, {"trash", 7}};
}

// 200 thread summaries: a long first page of a busy inbox.
QByteArray threadList()
{
    // A fixed seed gives the same bytes on every run, so timings compare across runs and machines.
    QRandomGenerator random(7);
    QJsonArray items;
    for (int i = 0; i < 200; ++i) {
        QJsonArray people;
        for (int p = 0; p < 3; ++p)
            people.append(p == 0 && i % 4 == 0 ? QStringLiteral("me") : names[random.bounded(names.size())]);
        // The time stamp pads day and minute to two digits: i = 35 gives day "08" and minute "35".
        QJsonObject item{{"thread_id", 90000 + i},
                         {"subject", text(random, 48)},
                         {"snippet", text(random, 140)},
                         {"people", people},
                         {"count", 1 + int(random.bounded(12))},
                         {"unread", i % 3 == 0},
                         {"starred", i % 7 == 0},
                         {"attachments", i % 5 == 0},
                         {"labels", QJsonArray{3, 8}},
                         {"at", QStringLiteral("2026-11-%1T08:%2:00Z")
                                    .arg(1 + i % 28, 2, 10, QChar('0'))
                                    .arg(i % 60, 2, 10, QChar('0'))}};
        // Threads 0, 25, …, 175 (eight of the 200) carry two extra draft keys, so not every item
        // has the same shape.
        if (i % 25 == 0) {
            item.insert("draft", true);
            item.insert("draft_id", 5000 + i);
        }
        items.append(item);
    }
    // Compact JSON, with no indentation or line breaks, is what the decoder is given.
    return QJsonDocument(QJsonObject{{"items", items}, {"more", true}, {"counts", counts()}})
        .toJson(QJsonDocument::Compact);
}

// A conversation of 100 messages with bodies of about 1.5 KB and some files.
QByteArray thread()
{
    // A seed of its own, so this answer's bytes are also the same on every run.
    QRandomGenerator random(11);
    QJsonArray messages;
    for (int i = 0; i < 100; ++i) {
        QJsonArray attachments;
        // Messages 0, 6, …, 96 (17 of the 100) carry one attachment.
        if (i % 6 == 0)
            attachments.append(QJsonObject{
                {"id", 700 + i}, {"name", "report-" + QString::number(i) + ".pdf"}, {"size", 48213 + i}});
        // Each message after the first replies to the one before it; the first has a null
        // in_reply_to.
        messages.append(QJsonObject{{"id", 40000 + i},
                                    {"from", person(random)},
                                    {"mine", i % 2 == 1},
                                    {"to", QJsonArray{person(random)}},
                                    {"cc", QJsonArray{person(random), person(random)}},
                                    {"bcc", QJsonArray{}},
                                    {"subject", "Re: Quarterly plan"},
                                    {"body", text(random, 1500)},
                                    {"at", "2026-11-20T10:15:00Z"},
                                    {"read", true},
                                    {"status", "sent"},
                                    {"auto", false},
                                    {"folder", "inbox"},
                                    {"labels", QJsonArray{3}},
                                    {"starred", i == 40},
                                    {"attachments", attachments},
                                    {"in_reply_to", i == 0 ? QJsonValue() : QJsonValue(40000 + i - 1)}});
    }
    return QJsonDocument(
               QJsonObject{{"subject", "Quarterly plan"}, {"messages", messages}, {"counts", counts()}})
        .toJson(QJsonDocument::Compact);
}

// Times only Api::_decode on a prepared body with status 200; building the body stays outside the
// timed loop.
void decode(benchmark::State &state, const QByteArray &body)
{
    for (auto _ : state) {
        QJsonObject answer = Api::_decode(200, body);
        // Keeps the compiler from dropping the decode as unused.
        benchmark::DoNotOptimize(answer);
    }
    // Lets the library report MiB/s from the body size; answer_bytes shows the size itself.
    state.SetBytesProcessed(qint64(state.iterations()) * body.size());
    state.counters["answer_bytes"] = double(body.size());
}

void BM_DecodeThreadList200(benchmark::State &state)
{
    // A function-local static builds the body once, on the first run, and every repetition reuses
    // it.
    static const QByteArray body = threadList();
    decode(state, body);
}

void BM_DecodeThread100Messages(benchmark::State &state)
{
    static const QByteArray body = thread();
    decode(state, body);
}

} // namespace

BENCHMARK(BM_DecodeThreadList200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeThread100Messages)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
