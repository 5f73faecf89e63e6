// Cost of the history's two synchronous paths on the main thread: loading a full history with
// its statistics at start-up, and one append with its whole-file save.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include "engine/history/HistoryStore.h"

namespace {

const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());

// The wall clock stands still at kNow.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return kNow; }
};
const FixedClock kClock;

Dictation sample(int i) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = kNow.addSecs(-i * 1800);
    r.durationSeconds = 4.0 + (i % 40);
    r.text = QStringLiteral(
                 "Please send the quarterly figures to the team before Friday and "
                 "remind everyone that the review moves to the big room, number %1.")
                 .arg(i);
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

QString writeHistory(const QTemporaryDir& dir, int count) {
    const QString path = dir.filePath(QStringLiteral("Dovrane Tarvel/history.json"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        array.append(*sample(i).toJson());
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(array).toJson());
    return path;
}

void LoadFullHistoryWithStatistics(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeHistory(dir, int(HistoryStore::kCapacity));
    for (auto _ : state) {
        HistoryStore store(path, &kClock, QTimeZone("Europe/Berlin"));
        benchmark::DoNotOptimize(store.stats().dayStreak);
        if (store.records().size() != HistoryStore::kCapacity) {
            state.SkipWithError("history did not load");
        }
    }
}

void AppendAndSaveToFullHistory(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeHistory(dir, int(HistoryStore::kCapacity));
    HistoryStore store(path, &kClock, QTimeZone("Europe/Berlin"));
    int i = 0;
    for (auto _ : state) {
        store.append(sample(i++));
    }
    if (store.records().size() != HistoryStore::kCapacity || store.savingBlocked()) {
        state.SkipWithError("append did not keep the cap");
    }
}

}  // namespace

BENCHMARK(LoadFullHistoryWithStatistics)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(AppendAndSaveToFullHistory)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
