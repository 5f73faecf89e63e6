#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include "engine/history/HistoryFileDecoder.h"

namespace {

QList<Dictation> someRecords(int count) {
    QList<Dictation> records;
    const QDateTime start(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        Dictation r;
        r.id = QUuid::createUuid();
        r.date = start.addSecs(-60 * i);
        r.durationSeconds = 3;
        // Long enough texts that writing the file takes a while.
        r.text = QStringLiteral("record %1 ").arg(i).repeated(200);
        r.wordCount = 400;
        records.append(r);
    }
    return records;
}

class HistoryDurability : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        before = someRecords(1500);
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*Dictation::encodeList(before));
    }

    QString path() const { return dir.filePath(QStringLiteral("Dovrane Tarvel/history.json")); }

    std::optional<QList<Dictation>> onDisk() const {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return HistoryFileDecoder::decode(file.readAll(), nullptr);
    }

    // Starts the child and waits until its append has returned.
    void startAppending(QProcess& child, const char* mode) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(HISTORY_APPEND_CHILD), {path(), QLatin1String(mode)});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine()) {
            ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child never appended";
        }
        ASSERT_EQ(child.readLine(), QByteArray("appended\n"));
    }

    static bool isAppendedTo(const QList<Dictation>& after, const QList<Dictation>& before) {
        return after.size() == before.size() + 1 && after.first().text == "appended" &&
               after.mid(1) == before;
    }

    QTemporaryDir dir;
    QList<Dictation> before;
};

TEST_F(HistoryDurability, AKillRightAfterAnAppendLeavesTheOldFileOrTheNewOneWhole) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        startAppending(child, "kill");
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        const auto after = onDisk();
        ASSERT_TRUE(after) << "the file on disk does not decode";
        const bool replaced = isAppendedTo(*after, before);
        ASSERT_TRUE(replaced || *after == before);
        if (replaced) {  // a new file is private from its first byte
            EXPECT_EQ(QFileInfo(path()).permissions() & 0x7777,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser);
        }
        before = *after;
    }
}

TEST_F(HistoryDurability, AQuitOrSigtermRightAfterAnAppendLeavesTheNewRecordOnDisk) {
    for (const char* mode : {"quit", "term"}) {
        SCOPED_TRACE(mode);
        QProcess child;
        startAppending(child, mode);
        if (QByteArray(mode) == "term") {
            ::kill(pid_t(child.processId()), SIGTERM);
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        const auto after = onDisk();
        ASSERT_TRUE(after);
        EXPECT_TRUE(isAppendedTo(*after, before));
        before = *after;
    }
}

}  // namespace
