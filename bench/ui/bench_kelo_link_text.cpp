#include "link/kelo_link_text.h"
#include "link/kelo_tap_text.h"

#include <benchmark/benchmark.h>

namespace {

// A body of about `bytes` characters holding `links` addresses spread evenly,
// each followed by punctuation so the tail cut runs on every match.
QString body(qsizetype bytes, int links)
{
    const QString address = QStringLiteral("https://zolmar.in/mail/thread?id=42&x=1).");
    const qsizetype gap = bytes / qMax(links, 1) - address.size();
    const QString words =
        QString(QStringLiteral("lorem ipsum dolor sit amet ")).repeated(gap / 27 + 1).left(gap);
    QString text;
    text.reserve(bytes + links);
    for (int i = 0; i < links; ++i) {
        text += words;
        text += address;
    }
    return text;
}

void BM_keloLinkPieces(benchmark::State &state)
{
    // 1 MB with 10,000 links at the top of the range; links grow with the size.
    const auto bytes = qsizetype(state.range(0));
    const int links = int(bytes / 100);
    const QString text = body(bytes, links);
    for (auto _ : state) {
        auto pieces = keloLinkPieces(text);
        benchmark::DoNotOptimize(pieces);
    }
    state.SetComplexityN(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes * 2);
}
BENCHMARK(BM_keloLinkPieces)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Splitting a body into the blocks the message view lays out one by one
// (line endings normalised, whole lines, about a thousand characters each).
void BM_keloTapTextBlocks(benchmark::State &state)
{
    const auto bytes = qsizetype(state.range(0));
    QString text = body(bytes, int(bytes / 100));
    // A line break every 80 characters or so, written CR LF as mail often is.
    for (qsizetype at = 80; at < text.size(); at += 82)
        text.insert(at, QStringLiteral("\r\n"));
    for (auto _ : state) {
        KeloTapTextState blocks;
        blocks.setText(text);
        benchmark::DoNotOptimize(blocks.blockCount());
    }
    state.SetComplexityN(bytes);
}
BENCHMARK(BM_keloTapTextBlocks)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
