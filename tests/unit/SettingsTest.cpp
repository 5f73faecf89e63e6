#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "engine/core/Settings.h"

TEST(Settings, RegisteredDefaultsAreReadButNeverWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/settings.ini"));
    {
        Settings settings(path);
        settings.registerDefaults(
            {{QStringLiteral("soundsEnabled"), true}, {QStringLiteral("language"), QString()}});
        EXPECT_TRUE(settings.boolean(QStringLiteral("soundsEnabled")));
        EXPECT_FALSE(settings.contains(QStringLiteral("soundsEnabled")));
        EXPECT_FALSE(settings.storedValue(QStringLiteral("soundsEnabled")).isValid());

        QSignalSpy changed(&settings, &Settings::changed);
        settings.setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("provider"));
    }
    Settings reopened(path);
    EXPECT_EQ(reopened.string(QStringLiteral("provider")), QStringLiteral("groq"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("soundsEnabled")));
    EXPECT_FALSE(reopened.boolean(QStringLiteral("soundsEnabled")));
}

TEST(Settings, ValuesSurviveTheFileAsTheirTypes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    const QString json = QStringLiteral(R"({"keyCode":49,"fn":true,"command":false})");
    {
        Settings settings(path);
        settings.setValue(QStringLiteral("hotkeySpec"), json);
        settings.setValue(QStringLiteral("cleanupEnabled"), false);
        settings.setValue(QStringLiteral("labsAnswerModeExpiresAt"), 789012345.25);
        settings.setValue(QStringLiteral("vocabulary"), QStringLiteral("a, b; c = d"));
    }
    Settings reopened(path);
    EXPECT_EQ(reopened.string(QStringLiteral("hotkeySpec")), json);
    EXPECT_TRUE(reopened.contains(QStringLiteral("cleanupEnabled")));
    EXPECT_FALSE(reopened.boolean(QStringLiteral("cleanupEnabled")));
    EXPECT_DOUBLE_EQ(reopened.number(QStringLiteral("labsAnswerModeExpiresAt")), 789012345.25);
    EXPECT_EQ(reopened.string(QStringLiteral("vocabulary")), QStringLiteral("a, b; c = d"));

    reopened.remove(QStringLiteral("vocabulary"));
    EXPECT_FALSE(Settings(path).contains(QStringLiteral("vocabulary")));
}

TEST(Settings, HandWrittenTextWithCommasReadsAsThatText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nvocabulary=Dovrane, Obrelle,Pellingford\nlanguage=fr\n");
    file.close();
    const Settings settings(path);
    EXPECT_EQ(settings.string(QStringLiteral("vocabulary")),
              QStringLiteral("Dovrane, Obrelle, Pellingford"));
    EXPECT_EQ(settings.string(QStringLiteral("language")), QStringLiteral("fr"));
}

namespace {
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
}  // namespace

// The file holds the account's e-mail address: no other local user may read it.
TEST(Settings, TheFileAndItsFolderAreTheOwnersOnly) {
    const mode_t saved = ::umask(022);  // what most desktops start programs with
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config/Dovrane Tarvel"));
    const QString path = folder + QStringLiteral("/settings.ini");
    {
        Settings settings(path);
        EXPECT_FALSE(QFile::exists(path));  // nothing is written before the first value
        settings.setValue(QStringLiteral("provider"), QStringLiteral("groq"));
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("config"))), 0755u);  // not ours
        settings.setValue(QStringLiteral("accountEmail"), QStringLiteral("a@example.com"));
        EXPECT_EQ(modeOf(path), 0600u);
    }

    // Left open by an earlier version: closed at the next start, before anything is written.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    {
        const Settings settings(path);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(settings.string(QStringLiteral("accountEmail")), QStringLiteral("a@example.com"));
    }
    ::umask(saved);
}
