#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "AwaitWithin.h"
#include "TestEnvironment.h"
#include "engine/core/Prefs.h"
#include "engine/paste/AccessibilityTrust.h"
#include "engine/paste/ClipboardService.h"
#include "engine/paste/KeySynthesizer.h"
#include "engine/paste/TextInserter.h"

namespace {

using Snapshot = ClipboardService::Snapshot;
using namespace std::chrono_literals;

// Every step the inserter takes, with the time it took it.
struct Log {
    QElapsedTimer clock;
    QList<std::pair<QString, qint64>> steps;
    void add(const QString& step) { steps.append({step, clock.elapsed()}); }
    QStringList names() const {
        QStringList out;
        for (const auto& s : steps) {
            out << s.first;
        }
        return out;
    }
    qint64 at(const QString& step) const {
        for (const auto& s : steps) {
            if (s.first == step) {
                return s.second;
            }
        }
        return -1;
    }
};

class FakeClipboard : public ClipboardService {
public:
    explicit FakeClipboard(Log& log) : log(log) {}

    QCoro::Task<Snapshot> snapshot() override {
        log.add("snapshot");
        co_return contents;
    }
    void setText(const QString& text) override {
        log.add("write");
        contents = {{"text/plain", text.toUtf8()}};
        ++count;
        owned = true;
    }
    void restore(const Snapshot& snapshot) override {
        log.add("restore");
        contents = snapshot;
        ++count;
        owned = true;
    }
    quint64 changeCount() const override { return count; }
    bool ownsClipboard() const override { return owned; }
    bool isBeingRead() const override { return log.clock.elapsed() < readUntilMs; }

    // Another application copies something.
    void copiedElsewhere(const QByteArray& text) {
        contents = {{"text/plain", text}};
        owned = false;
        ++count;
    }

    Log& log;
    Snapshot contents;
    quint64 count = 0;
    bool owned = false;
    qint64 readUntilMs = -1;
};

class FakeKeys : public KeySynthesizer {
public:
    explicit FakeKeys(Log& log) : log(log) {}
    bool pasteModifiersHeld() override { return log.clock.elapsed() < heldUntilMs; }
    bool pressPaste() override {
        log.add("paste");
        if (duringPaste) {
            duringPaste();
        }
        return canPaste;
    }
    Log& log;
    std::function<void()> duringPaste;
    qint64 heldUntilMs = -1;
    bool canPaste = true;
};

class FakeTrust : public AccessibilityTrust {
public:
    bool isTrusted() override { return trusted; }
    bool trusted = true;
};

const Snapshot kEarlier{{"text/plain", "earlier"}, {"text/html", "<b>earlier</b>"}};

struct Fixture {
    Fixture() {
        Prefs::registerDefaults();
        log.clock.start();
    }

    bool run(const QString& text) {
        QCoro::Task<bool> task = inserter.insert(text);
        finishedAtOnce = task.isReady();
        const std::optional<bool> result = awaitWithin(std::move(task), 5000);
        EXPECT_TRUE(result.has_value()) << "still running after 5 s";
        returnedAt = log.clock.elapsed();
        return result.value_or(false);
    }

    TestEnvironment env;
    Log log;
    FakeClipboard clipboard{log};
    FakeKeys keys{log};
    FakeTrust trust;
    TextInserter inserter{clipboard, keys, trust};
    qint64 returnedAt = -1;
    bool finishedAtOnce = false;  // before the event loop ran
};

TEST(TextInserter, PastesAndRestoresTheEarlierContents) {
    Fixture f;
    f.clipboard.contents = kEarlier;
    EXPECT_TRUE(f.run("dictated"));
    EXPECT_EQ(f.log.names(), QStringList({"snapshot", "write", "paste", "restore"}));
    EXPECT_GE(f.log.at("paste") - f.log.at("write"), 45);
    EXPECT_GE(f.log.at("restore") - f.log.at("paste"), 490);
    EXPECT_EQ(f.clipboard.contents, kEarlier);
}

TEST(TextInserter, LeavesTheTextWhereRestoringIsNotDue) {
    const struct {
        const char* name;
        bool restoreSetting;
        bool trusted;
        bool canPaste;
        Snapshot before;
        bool copiedElsewhere;  // another application copies while the paste is made
        bool result;
        QStringList steps;
        QByteArray clipboardAfter;
    } cases[] = {
        {"restore off", false, true, true, kEarlier, false, true, {"write", "paste"}, "dictated"},
        {"empty clipboard before",
         true,
         true,
         true,
         {},
         false,
         true,
         {"snapshot", "write", "paste"},
         "dictated"},
        {"copied elsewhere meanwhile",
         true,
         true,
         true,
         kEarlier,
         true,
         true,
         {"snapshot", "write", "paste"},
         "theirs"},
        {"not trusted", true, false, true, kEarlier, false, false, {"write"}, "dictated"},
        {"keystroke cannot be made",
         true,
         true,
         false,
         kEarlier,
         false,
         false,
         {"snapshot", "write", "paste"},
         "dictated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.env.settings->setValue("restoreClipboard", c.restoreSetting);
        f.trust.trusted = c.trusted;
        f.keys.canPaste = c.canPaste;
        f.clipboard.contents = c.before;
        if (c.copiedElsewhere) {
            f.keys.duringPaste = [&] { f.clipboard.copiedElsewhere("theirs"); };
        }
        EXPECT_EQ(f.run("dictated"), c.result);
        EXPECT_EQ(f.log.names(), c.steps);
        ASSERT_EQ(f.clipboard.contents.size(), 1);
        EXPECT_EQ(f.clipboard.contents.first().data, c.clipboardAfter);
        if (!c.trusted) {
            EXPECT_TRUE(f.finishedAtOnce) << "untrusted returns at once";
        }
        if (!c.restoreSetting) {
            EXPECT_LT(f.returnedAt - f.log.at("paste"), 250)
                << "without restore it ends right after the keystroke";
        }
        QTest::qWait(c.copiedElsewhere ? 0 : 600);
        EXPECT_EQ(f.log.names(), c.steps) << "nothing happens afterwards";
    }
}

TEST(TextInserter, WaitsForHeldModifiersAndForReadsStillGoingOn) {
    Fixture f;
    f.clipboard.contents = kEarlier;
    f.keys.heldUntilMs = 250;
    f.clipboard.readUntilMs = 1100;
    EXPECT_TRUE(f.run("dictated"));
    EXPECT_EQ(f.log.names(), QStringList({"snapshot", "write", "paste", "restore"}));
    EXPECT_GE(f.log.at("paste"), 250) << "pasted while Shift, Alt or Super was down";
    EXPECT_GE(f.log.at("restore"), 1100) << "restored while the target was still reading";

    Fixture stuck;
    stuck.keys.heldUntilMs = 60000;
    stuck.clipboard.contents = kEarlier;
    stuck.clipboard.readUntilMs = 60000;
    EXPECT_TRUE(stuck.run("dictated"));
    EXPECT_EQ(stuck.log.names(), QStringList({"snapshot", "write", "paste"}))
        << "a read that never ends is not cut short by a restore";
    EXPECT_LT(stuck.returnedAt, 4500) << "both waits are bounded";
}

TEST(TextInserter, ALaterInsertStopsTheEarlierRestore) {
    Fixture f;
    f.clipboard.contents = kEarlier;
    // Held apart from this frame: a failed wait leaves both inserts running.
    const auto first = std::make_shared<std::optional<bool>>();
    const auto second = std::make_shared<std::optional<bool>>();
    f.inserter.insert("first").then([first](bool r) { *first = r; });
    QTest::qWait(200);
    f.inserter.insert("second").then([second](bool r) { *second = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return *first && *second; }, 5000));
    EXPECT_EQ(f.log.names(),
              QStringList({"snapshot", "write", "paste", "snapshot", "write", "paste", "restore"}));
    // The second saw the first's text and puts that back: the earlier contents stay replaced.
    ASSERT_EQ(f.clipboard.contents.size(), 1);
    EXPECT_EQ(f.clipboard.contents.first().data, "first");
}

}  // namespace
