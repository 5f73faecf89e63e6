// Cost of the history on the main thread and on disk: loading a full history with its
// statistics at start-up, and one append to a full history, timed twice: what the caller on the
// main thread waits for, and how long until the new file is on disk. The same append again on a
// history of 2,000 records of 100 KB each.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <chrono>

#include "engine/history/HistoryStore.h"

namespace {

const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());

// The wall clock stands still at kNow.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return kNow; }
};
const FixedClock kClock;

Dictation sample(int i, qsizetype textBytes = 0) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = kNow.addSecs(-i * 1800);
    r.durationSeconds = 4.0 + (i % 40);
    r.text = QStringLiteral(
                 "Please send the quarterly figures to the team before Friday and "
                 "remind everyone that the review moves to the big room, number %1.")
                 .arg(i);
    if (textBytes > r.text.size()) {
        const QString words = QStringLiteral(" and so on");
        QString longer = r.text;
        longer.reserve(textBytes);
        while (longer.size() + words.size() <= textBytes) {
            longer += words;
        }
        r.text = longer;
    }
    r.wordCount = Dictation::wordCountOf(r.text);
    r.rawText = QStringLiteral("um please send the quarterly figures uh to the team before friday");
    r.transcribeMs = 600 + i % 700;
    r.cleanupMs = 300 + i % 400;
    r.audioBytes = 128000 + i;
    r.providerRaw = QStringLiteral("groq");
    r.transcriptionModel = QStringLiteral("whisper-large-v3-turbo");
    r.chatModel = QStringLiteral("openai/gpt-oss-120b");
    return r;
}

QString writeHistory(const QTemporaryDir& dir, int count, qsizetype textBytes = 0) {
    const QString path = dir.filePath(QStringLiteral("Dovrane Tarvel/history.json"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QList<Dictation> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        records.append(sample(i, textBytes));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(*Dictation::encodeList(records));
    return path;
}

// Waits until the store's latest change is on disk; a store that writes before append returns
// has nothing to wait for.
template <typename Store>
void waitUntilOnDisk(Store& store) {
    if constexpr (requires { store.flush(); }) {
        store.flush();
    }
}

std::unique_ptr<HistoryStore> openStore(const QString& path) {
    return std::make_unique<HistoryStore>(path, &kClock, QTimeZone("Europe/Berlin"));
}

void LoadFullHistoryWithStatistics(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeHistory(dir, int(HistoryStore::kCapacity));
    for (auto _ : state) {
        const auto store = openStore(path);
        benchmark::DoNotOptimize(store->stats().dayStreak);
        if (store->records().size() != HistoryStore::kCapacity) {
            state.SkipWithError("history did not load");
        }
    }
}

// state.range(0): bytes of text per record (0: a typical dictation). onDisk: the time runs
// until the file is written, else only while append() runs; either way the next append starts
// once the file is on disk, so every round writes a full history.
void appendToFullHistory(benchmark::State& state, bool onDisk) {
    QTemporaryDir dir;
    const QString path = writeHistory(dir, int(HistoryStore::kCapacity), state.range(0));
    const auto store = openStore(path);
    int i = 0;
    for (auto _ : state) {
        const Dictation record = sample(i++, state.range(0));
        const auto start = std::chrono::steady_clock::now();
        store->append(record);
        auto end = std::chrono::steady_clock::now();
        waitUntilOnDisk(*store);
        if (onDisk) {
            end = std::chrono::steady_clock::now();
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (store->records().size() != HistoryStore::kCapacity || store->savingBlocked()) {
        state.SkipWithError("append did not keep the cap");
    }
}

void AppendToFullHistoryMainThread(benchmark::State& state) {
    appendToFullHistory(state, false);
}

void AppendToFullHistoryUntilOnDisk(benchmark::State& state) {
    appendToFullHistory(state, true);
}

}  // namespace

BENCHMARK(LoadFullHistoryWithStatistics)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
// Fixed rounds: the manual time of a fast append is far shorter than the round it is part of.
BENCHMARK(AppendToFullHistoryMainThread)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(AppendToFullHistoryUntilOnDisk)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
// 2,000 records of 100 KB: a 200 MB file.
BENCHMARK(AppendToFullHistoryMainThread)
    ->Arg(100 * 1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(AppendToFullHistoryUntilOnDisk)
    ->Arg(100 * 1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
