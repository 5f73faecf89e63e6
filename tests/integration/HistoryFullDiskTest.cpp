#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cerrno>
#include <cstring>
#include <memory>

#include "QtPrinters.h"
#include "TestClock.h"
#include "engine/history/HistoryFileDecoder.h"
#include "engine/history/HistoryLog.h"
#include "engine/history/HistoryStore.h"

// The history on a real, small tmpfs that runs full. The process gets a mount namespace of its
// own (as root directly, otherwise inside a user namespace), so the test mounts nothing that
// outlives it and needs no privilege from the machine.
namespace {

bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Runs before main(): a user namespace can only be entered while the process has one thread.
std::string enterPrivateMounts() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::string("no mount namespace of its own: ") + std::strerror(errno);
        }
        if (!writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return std::string("no user mapping: ") + std::strerror(errno);
        }
    }
    // Mounts made here must not show in the namespace the process came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("mounts stay shared: ") + std::strerror(errno);
    }
    return {};
}

const std::string g_namespaceError = enterPrivateMounts();

QList<Dictation> someRecords(int count, int textRepeats) {
    QList<Dictation> records;
    const QDateTime start(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        Dictation r;
        r.id = QUuid::createUuid();
        r.date = start.addSecs(-60 * i);
        r.durationSeconds = 3;
        r.text = QStringLiteral("record %1 ").arg(i).repeated(textRepeats);
        r.wordCount = 2 * textRepeats;
        records.append(r);
    }
    return records;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

qint64 freeBytes(const QString& path) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(path).constData(), &fs) == 0
               ? qint64(fs.f_bavail) * qint64(fs.f_bsize)
               : -1;
}

// Fills the file system with one file until at most `free` bytes are left (0: to the last byte).
void fill(const QString& path, qint64 free) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const QByteArray block(4096, 'x');
    while (freeBytes(path) > free && ::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    ::close(fd);
    ASSERT_LE(freeBytes(path), free);
}

struct LogCapture {
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category &&
            QLatin1String(context.category) == QLatin1String(lcHistory().categoryName())) {
            lines.append(text);
        }
    }
    static inline QStringList lines;
    QtMessageHandler previous;
};

class HistoryFullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_namespaceError.empty()) << g_namespaceError;
        ASSERT_TRUE(dir.isValid());
        LogCapture::lines.clear();
    }
    void TearDown() override { unmount(); }

    // A new file system of that size, in place of the last one.
    void mountTmpfs(qint64 bytes) {
        unmount();
        mountPoint = dir.filePath(QString::number(++mounts));
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0,
                          options.constData()),
                  0)
            << std::strerror(errno);
    }
    void unmount() {
        store.reset();
        if (!mountPoint.isEmpty()) {
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
            mountPoint.clear();
        }
    }

    QString path() const { return mountPoint + QStringLiteral("/Dovrane Tarvel/history.json"); }
    QString filler() const { return mountPoint + QStringLiteral("/filler"); }

    void openStore() {
        clock.wall = [] { return QDateTime(QDate(2024, 5, 6), QTime(13, 0), QTimeZone::utc()); };
        store = std::make_unique<HistoryStore>(path(), &clock, QTimeZone::utc());
    }

    // Starts a store with these records on disk.
    void startWith(const QList<Dictation>& records) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = *Dictation::encodeList(records);
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        openStore();
        ASSERT_EQ(store->records().size(), records.size());
    }

    Dictation newRecord(const QString& text) const {
        Dictation r;
        r.id = QUuid::createUuid();
        r.date = QDateTime(QDate(2024, 5, 6), QTime(13, 0), QTimeZone::utc());
        r.text = text;
        r.wordCount = 1;
        r.durationSeconds = 1;
        return r;
    }

    QTemporaryDir dir;
    QString mountPoint;
    int mounts = 0;
    TestClock clock;
    LogCapture log;
    std::unique_ptr<HistoryStore> store;
};

TEST_F(HistoryFullDisk, AFailedWriteLeavesTheFileAsItWasAndNamesTheReason) {
    const struct {
        const char* name;
        qint64 capacity;  // of the file system
        int records;
        int textRepeats;
        qint64 free;  // what the filler leaves; 0 fills to the last byte
    } cases[] = {
        // Smaller than the file layer's own write buffer: nothing reaches the disk before the
        // last moment.
        {"a small history on a full disk", 256 * 1024, 10, 10, 0},
        // The new file gets partly written before the space runs out.
        {"a large history with some space left", 2048 * 1024, 280, 200, 150 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::lines.clear();
        mountTmpfs(c.capacity);
        startWith(someRecords(c.records, c.textRepeats));
        const QByteArray before = readAll(path());
        if (c.textRepeats > 10) {
            ASSERT_GT(before.size(), 500 * 1024);
        } else {
            ASSERT_LT(before.size(), 16 * 1024);
        }
        fill(filler(), c.free);

        QSignalSpy failures(store.get(), &HistoryStore::saveErrorChanged);
        store->append(newRecord(QStringLiteral("lost for now")));
        store->flush();
        EXPECT_EQ(failures.size(), 1);
        EXPECT_EQ(store->saveError(), QStringLiteral("No space left on device"));
        EXPECT_TRUE(LogCapture::lines.contains(
            QStringLiteral("Could not write history.json: No space left on device")))
            << LogCapture::lines.join(u'\n').toStdString();
        EXPECT_EQ(readAll(path()), before);
        // Nothing is left behind to hold the space.
        EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("history.json")});

        // Space returns: the next change writes the whole list, the one that failed included.
        ASSERT_TRUE(QFile::remove(filler()));
        store->append(newRecord(QStringLiteral("kept")));
        store->flush();
        EXPECT_EQ(store->saveError(), QString());
        const auto onDisk = HistoryFileDecoder::decode(readAll(path()), nullptr);
        ASSERT_TRUE(onDisk);
        ASSERT_EQ(onDisk->size(), c.records + 2);
        EXPECT_EQ(onDisk->at(0).text, QStringLiteral("kept"));
        EXPECT_EQ(onDisk->at(1).text, QStringLiteral("lost for now"));
        EXPECT_EQ(*onDisk, store->records());
    }
}

}  // namespace
