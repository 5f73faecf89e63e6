#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/instance/SingleInstance.h"

namespace {

TEST(SingleInstance, SecondCopyIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("dovrane-tarvel.lock");
    {
        SingleInstance first(path);
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(first.acquire());  // taking it again is harmless

        SingleInstance second(path);
        EXPECT_FALSE(second.acquire());
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.error().isEmpty()) << second.error().toStdString();

        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    SingleInstance later(path);
    EXPECT_TRUE(later.acquire());
}

TEST(SingleInstance, UnusableLockFileIsAnErrorNotAnotherCopy) {
    QTemporaryDir dir;
    SingleInstance missingFolder(dir.filePath("gone/dovrane-tarvel.lock"));
    EXPECT_FALSE(missingFolder.acquire());
    EXPECT_FALSE(missingFolder.error().isEmpty());

    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("link.lock")));
    SingleInstance link(dir.filePath("link.lock"));
    EXPECT_FALSE(link.acquire());
    EXPECT_FALSE(link.error().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
}

TEST(SingleInstance, LockLivesInTheRuntimeFolder) {
    qputenv("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(SingleInstance::defaultLockPath(), "/run/user/4242/dovrane-tarvel.lock");
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_TRUE(SingleInstance::defaultLockPath().endsWith(".lock"));
}

}  // namespace
