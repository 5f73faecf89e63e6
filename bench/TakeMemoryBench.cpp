// The real program's own memory over many takes, on a private desktop (made by
// bench/take-memory.sh): RssAnon after the 20th and after the last of a run of cancelled takes
// (shortcut, a moment of sound, Escape), then the same over dictations that paste, with a history
// already at its capacity so that every new record drops the oldest.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <cstdio>

#include "DesktopHarness.h"
#include "FakeServer.h"
#include "SeededHistory.h"

namespace {

constexpr int kWarmUpTakes = 20;
constexpr int kFullHistory = 2000;

std::optional<qint64> rssAnonKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:")) {
            return line.mid(8).trimmed().split(' ').first().toLongLong();
        }
    }
    return std::nullopt;
}

// RssAnon once it held still for two seconds (at most 20 s): the allocator and Qt's timers settle
// after a take.
std::optional<qint64> settledRssAnonKiB(qint64 pid) {
    std::optional<qint64> last;
    int steady = 0;
    const qint64 end = e2e::now() + 20000;
    while (e2e::now() < end && steady < 4) {
        const std::optional<qint64> current = rssAnonKiB(pid);
        if (!current) {
            return std::nullopt;
        }
        steady = current == last ? steady + 1 : 0;
        last = current;
        e2e::waitFor([] { return false; }, 500);
    }
    return last;
}

bool fail(const char* what, int take, e2e::Program& program) {
    std::fprintf(stderr, "benchmark failed at take %d: %s\n%s\n", take, what,
                 program.output().constData());
    return false;
}

bool pause(int ms) {
    return !e2e::waitFor([] { return false; }, ms);
}

bool recordingStarts(const QString& tmp) {
    e2e::chord({"Super_L", "space"});
    return e2e::waitFor([&] { return e2e::recordings(tmp).size() == 1; }, 3000) && pause(300);
}

bool cancelledTake(e2e::Program& program, const QString& tmp, int take) {
    if (!recordingStarts(tmp)) {
        return fail("no recording started", take, program);
    }
    e2e::chord({"Escape"});
    if (!e2e::waitFor([&] { return e2e::recordings(tmp).isEmpty(); }, 3000)) {
        return fail("Escape left the recording", take, program);
    }
    return pause(200);
}

bool dictation(e2e::Program& program, e2e::Target& target, const QString& tmp, int take) {
    target.clear();
    target.presses.clear();
    // Long enough to be transcribed, not only kept.
    if (!recordingStarts(tmp) || !pause(500)) {
        return fail("no recording started", take, program);
    }
    e2e::chord({"Super_L", "space"});
    const auto pasted = [&] {
        for (const auto& key : target.presses) {
            if (key.key == Qt::Key_V && key.modifiers == Qt::ControlModifier) {
                return true;
            }
        }
        return false;
    };
    // The take's file goes when the pipeline has ended, after the clipboard's restore.
    if (!e2e::waitFor([&] { return pasted() && e2e::recordings(tmp).isEmpty(); }, 10000)) {
        return fail(pasted() ? "the take's file stayed after the paste" : "no paste keystroke",
                    take, program);
    }
    // The result shows for a moment; the next take starts once it has gone.
    return pause(1200);
}

// Runs the takes and prints RssAnon after the warm-up and after the last: whether the growth
// stayed within the limit, none when a take did not go as it should.
std::optional<bool> measure(const char* what, e2e::Program& program, int takes, qint64 limitKiB,
                            const std::function<bool(int)>& take) {
    std::optional<qint64> warm;
    for (int i = 1; i <= takes; ++i) {
        if (!take(i)) {
            return std::nullopt;
        }
        if (i == std::min(kWarmUpTakes, takes)) {
            warm = settledRssAnonKiB(program.pid());
        }
    }
    const std::optional<qint64> last = settledRssAnonKiB(program.pid());
    if (!warm || !last) {
        std::fprintf(stderr, "benchmark failed: cannot read /proc for the program\n");
        return std::nullopt;
    }
    const qint64 growth = *last - *warm;
    const int counted = takes - std::min(kWarmUpTakes, takes);
    std::printf(
        "%s: RssAnon %.1f MiB after take %d, %.1f MiB after take %d: %+lld KiB (%.2f KiB per "
        "take), limit %lld KiB: %s\n",
        what, double(*warm) / 1024.0, std::min(kWarmUpTakes, takes), double(*last) / 1024.0, takes,
        static_cast<long long>(growth), counted > 0 ? double(growth) / counted : 0.0,
        static_cast<long long>(limitKiB), growth <= limitKiB ? "within" : "OVER");
    std::fflush(stdout);
    return growth <= limitKiB;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int takes = qEnvironmentVariableIntValue("BENCH_TAKES") > 0
                          ? qEnvironmentVariableIntValue("BENCH_TAKES")
                          : 300;
    const QString tmp = qEnvironmentVariable("E2E_TMP");
    const QString binary = qEnvironmentVariable("E2E_BINARY");

    FakeServer server(FakeServer::Scheme::Http);
    server.setReply("POST", "/openai/v1/audio/transcriptions",
                    FakeServer::Reply::json(200, R"({"text":"Memory benchmark dictation."})"));
    server.setReply("GET", "/openai/v1/models",
                    FakeServer::Reply::json(200, R"({"data":[{"id":"whisper-large-v3"}]})"));
    e2e::Target target;
    const QStringList programEnv{QStringLiteral("TARVEL_GROQ_API_BASE=") + server.base() +
                                 "/openai/v1"};
    bool within = true;

    {
        e2e::Program program(binary, tmp, programEnv);
        if (!program.start() || !program.waitUntilReady()) {
            fail("the program did not start", 0, program);
            return 1;
        }
        if (!target.focus()) {
            fail("the target window did not get the focus", 0, program);
            return 1;
        }
        pause(2000);
        const auto cancelled = measure("cancelled takes", program, takes, 1024,
                                       [&](int take) { return cancelledTake(program, tmp, take); });
        if (!cancelled) {
            return 1;
        }
        within = *cancelled;
    }

    if (!seedHistory(kFullHistory)) {
        std::fprintf(stderr, "benchmark failed: cannot write the history\n");
        return 1;
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    {
        e2e::Program program(binary, tmp, programEnv);
        if (!program.start() || !program.waitUntilReady()) {
            fail("the program did not start with the full history", 0, program);
            return 1;
        }
        if (!target.focus()) {
            fail("the target window did not get the focus", 0, program);
            return 1;
        }
        pause(2000);
        const auto dictations =
            measure("dictations, history full", program, takes, 2048, [&](int take) {
                // The fake server keeps every request; the bodies are the bench's own memory.
                server.clearRequests();
                return dictation(program, target, tmp, take);
            });
        if (!dictations) {
            return 1;
        }
        within = within && *dictations;
    }
    return within ? 0 : 2;
}
