// Dictation latency and idle cost of the real program on a private desktop (made by
// bench/dictation-latency.sh): the time from the stop press to the synthesised paste keystroke
// over 20 dictations against a fake Groq that answers at once, first with an empty history and
// then with one of 2,000 records, and the resident memory and CPU time of the idle program.
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

#include "DesktopHarness.h"
#include "FakeServer.h"
#include "SeededHistory.h"

namespace {

struct ProcessCost {
    double cpuSeconds = 0;
    double residentMiB = 0;
};

std::optional<ProcessCost> costOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    const double ticks = double(sysconf(_SC_CLK_TCK));
    ProcessCost cost;
    cost.cpuSeconds = (fields[11].toDouble() + fields[12].toDouble()) / ticks;  // utime, stime
    // Finer: the nanoseconds on a CPU of every thread, where the kernel keeps them.
    double nanoseconds = 0;
    bool precise = true;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!schedstat.open(QIODevice::ReadOnly)) {
            precise = false;
            break;
        }
        nanoseconds += schedstat.readAll().split(' ').value(0).toDouble();
    }
    if (precise && nanoseconds > 0) {
        cost.cpuSeconds = nanoseconds / 1e9;
    }
    for (const QByteArray& entry : status.readAll().split('\n')) {
        if (entry.startsWith("VmRSS:")) {
            cost.residentMiB = entry.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return cost;
}

int fail(const char* what, e2e::Program& program) {
    std::fprintf(stderr, "benchmark failed: %s\n%s\n", what, program.output().constData());
    return 1;
}

struct Latencies {
    QList<qint64> sorted;
    double median() const {
        const qsizetype n = sorted.size();
        return n % 2 ? double(sorted[n / 2]) : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }
    // Nearest rank.
    qint64 percentile95() const {
        const qsizetype rank = (sorted.size() * 95 + 99) / 100;
        return sorted[std::max<qsizetype>(rank, 1) - 1];
    }
};

// Dictations from the stop press to the synthesised paste keystroke.
std::optional<Latencies> dictate(e2e::Program& program, e2e::Target& target, const QString& tmp,
                                 int rounds) {
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    Latencies result;
    for (int round = 0; round < rounds; ++round) {
        target.clear();
        target.presses.clear();
        e2e::chord({"Super_L", "space"});
        if (!e2e::waitFor([&] { return e2e::recordings(tmp).size() == 1; }, 3000)) {
            fail("no recording started", program);
            return std::nullopt;
        }
        e2e::waitFor([] { return false; }, 1000);
        const qint64 stopPressed = e2e::now();
        e2e::chord({"Super_L", "space"});
        std::optional<qint64> pasted;
        e2e::waitFor(
            [&] {
                for (const auto& key : target.presses) {
                    if (key.key == Qt::Key_V && key.modifiers == Qt::ControlModifier) {
                        pasted = key.at;
                        return true;
                    }
                }
                return false;
            },
            5000);
        if (!pasted) {
            fail("no paste keystroke arrived", program);
            return std::nullopt;
        }
        result.sorted.append(*pasted - stopPressed);
        // Let the clipboard restore and the overlay's hide pass before the next round.
        e2e::waitFor([] { return false; }, 1500);
    }
    std::sort(result.sorted.begin(), result.sorted.end());
    return result;
}

// With BENCH_DASHBOARD set the program opens its dashboard at launch (the script asks for it);
// it is closed again, as by a window's close button, before the dictations, which then run with
// the window kept hidden.
bool closeDashboard() {
    if (!qEnvironmentVariableIsSet("BENCH_DASHBOARD")) {
        return true;
    }
    const QString title = QStringLiteral("Dovrane Tarvel");
    if (!e2e::waitFor([&] { return e2e::windowVisible(title); }, 10000)) {
        return false;
    }
    e2e::waitFor([] { return false; }, 2000);
    if (!e2e::closeWindowNamed(title) ||
        !e2e::waitFor([&] { return !e2e::windowVisible(title); }, 5000)) {
        return false;
    }
    // The page's background measuring of row heights finishes first.
    e2e::waitFor([] { return false; }, 3000);
    return true;
}

void printLatencies(const char* history, const Latencies& l) {
    std::printf(
        "stop press to paste keystroke, %s, over %d dictations: median %.1f ms, 95th percentile "
        "%lld ms (min %lld, max %lld)\n",
        history, int(l.sorted.size()), l.median(), static_cast<long long>(l.percentile95()),
        static_cast<long long>(l.sorted.first()), static_cast<long long>(l.sorted.last()));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
                           : 20;
    const int idleSeconds = qEnvironmentVariableIsSet("BENCH_IDLE_SECONDS")
                                ? qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS")
                                : 60;
    const int seeded = 2000;
    const QString tmp = qEnvironmentVariable("E2E_TMP");

    FakeServer server(FakeServer::Scheme::Http);
    server.setReply("POST", "/openai/v1/audio/transcriptions",
                    FakeServer::Reply::json(200, R"({"text":"Benchmark dictation."})"));
    server.setReply("GET", "/openai/v1/models",
                    FakeServer::Reply::json(200, R"({"data":[{"id":"whisper-large-v3"}]})"));
    e2e::Target target;
    const QStringList programEnv{QStringLiteral("TARVEL_GROQ_API_BASE=") + server.base() +
                                 "/openai/v1"};

    // First an empty history, with the idle cost.
    std::optional<Latencies> empty;
    {
        e2e::Program program(qEnvironmentVariable("E2E_BINARY"), tmp, programEnv);
        const qint64 launched = e2e::now();
        if (!program.start() || !program.waitUntilReady()) {
            return fail("the program did not start", program);
        }
        const qint64 ready = e2e::now() - launched;
        if (!closeDashboard()) {
            return fail("the dashboard did not open and close", program);
        }
        if (!target.focus()) {
            return fail("the target window did not get the focus", program);
        }

        // Idle: settle, then watch it for the given time.
        e2e::waitFor([] { return false; }, 3000);
        const auto before = costOf(program.pid());
        e2e::waitFor([] { return false; }, idleSeconds * 1000);
        const auto after = costOf(program.pid());
        if (!before || !after) {
            return fail("cannot read /proc for the program", program);
        }
        std::printf("start-up to live shortcut: %lld ms\n", static_cast<long long>(ready));
        std::printf("idle: resident memory %.1f MiB; CPU time used in %d s: %.4f s\n",
                    after->residentMiB, idleSeconds, after->cpuSeconds - before->cpuSeconds);
        empty = dictate(program, target, tmp, rounds);
        if (!empty) {
            return 1;
        }
    }

    // Then the same with a full history.
    if (!seedHistory(seeded)) {
        std::fprintf(stderr, "benchmark failed: cannot write the history\n");
        return 1;
    }
    std::optional<Latencies> full;
    {
        e2e::Program program(qEnvironmentVariable("E2E_BINARY"), tmp, programEnv);
        if (!program.start() || !program.waitUntilReady()) {
            return fail("the program did not start with the seeded history", program);
        }
        if (!closeDashboard()) {
            return fail("the dashboard did not open and close", program);
        }
        if (!target.focus()) {
            return fail("the target window did not get the focus", program);
        }
        e2e::waitFor([] { return false; }, 1000);
        full = dictate(program, target, tmp, rounds);
        if (!full) {
            return 1;
        }
    }

    printLatencies("empty history", *empty);
    printLatencies(qPrintable(QStringLiteral("%1 records").arg(seeded)), *full);
    std::printf("median difference: %+.1f ms\n", full->median() - empty->median());
    std::printf("requests served: %d transcriptions\n",
                server.count("POST", "/openai/v1/audio/transcriptions"));
    return 0;
}
