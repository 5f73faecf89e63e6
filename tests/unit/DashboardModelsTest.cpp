#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TestEnvironment.h"
#include "dashboard/DashboardNavigation.h"
#include "dashboard/DashboardSection.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DictionaryView.h"
#include "engine/core/Keychain.h"

TEST(DashboardSection, EveryCaseInSidebarOrder) {
    const struct {
        DashboardSection section;
        const char* raw;
        const char* title;
        const char* symbol;
        QColor first;
        QColor second;
    } table[] = {
        {DashboardSection::dictation, "dictation", "Dictation", "mic.fill", QColor(255, 55, 95),
         QColor(255, 107, 139)},
        {DashboardSection::insights, "insights", "Insights", "chart.bar.fill", QColor(10, 132, 255),
         QColor(48, 213, 200)},
        {DashboardSection::dictionary, "dictionary", "Dictionary", "book.fill",
         QColor(255, 159, 10), QColor(255, 214, 10)},
        {DashboardSection::labs, "labs", "Labs", "flask.fill", QColor(2, 143, 134),
         QColor(31, 217, 196)},
        {DashboardSection::settings, "settings", "Settings", "gearshape.fill",
         QColor(142, 142, 147), QColor(174, 174, 178)},
    };
    ASSERT_EQ(DashboardSections::all().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const auto& row = table[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(DashboardSections::all()[qsizetype(i)], row.section);
        EXPECT_EQ(DashboardSections::rawValue(row.section), QString::fromLatin1(row.raw));
        EXPECT_EQ(DashboardSections::fromRaw(QString::fromLatin1(row.raw)), row.section);
        EXPECT_EQ(DashboardSections::title(row.section), QString::fromLatin1(row.title));
        EXPECT_EQ(DashboardSections::symbol(row.section), QString::fromLatin1(row.symbol));
        EXPECT_EQ(DashboardSections::tileColours(row.section),
                  (QList<QColor>{row.first, row.second}));
    }
    for (const char* other : {"", "Dictation", "history", "settings "}) {
        EXPECT_EQ(DashboardSections::fromRaw(QString::fromLatin1(other)), std::nullopt) << other;
    }
    // A fresh process shows the history.
    EXPECT_EQ(DashboardNavigation().section(), DashboardSection::dictation);
}

TEST(DashboardView, BannerTextAndOpenSettingsByBackEnd) {
    const struct {
        std::optional<QString> provider;
        const char* banner;
        bool opensAdvanced;
    } table[] = {
        {std::nullopt, "Sign in under Settings to start dictating", false},
        {QStringLiteral("dovraneTarvel"), "Sign in under Settings to start dictating", false},
        {QStringLiteral(""), "Sign in under Settings to start dictating", false},
        {QStringLiteral("Groq"), "Sign in under Settings to start dictating", false},
        {QStringLiteral("groq"), "Add a transcription key under Settings, Advanced", true},
        {QStringLiteral("openai"), "Add a transcription key under Settings, Advanced", true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.provider.value_or(QStringLiteral("(unset)")).toStdString());
        TestEnvironment env;
        if (row.provider) {
            env.settings->setValue(QStringLiteral("provider"), *row.provider);
        }
        DashboardNavigation::shared().setSection(DashboardSection::dictionary);
        int shows = 0;
        DashboardView view(*env.settings);
        view.setShowDashboard([&shows] { ++shows; });
        EXPECT_FALSE(view.hasCredential());
        EXPECT_EQ(view.bannerText(), QString::fromUtf8(row.banner));

        view.openSettings();
        EXPECT_EQ(env.settings->contains(QStringLiteral("advancedExpanded")), row.opensAdvanced);
        EXPECT_EQ(env.settings->boolean(QStringLiteral("advancedExpanded")), row.opensAdvanced);
        EXPECT_EQ(DashboardNavigation::shared().section(), DashboardSection::settings);
        EXPECT_EQ(shows, 1);
    }
}

TEST(DashboardView, CredentialIsReadAgainOnEveryTickWithoutAPromptAndOnlyWhileShown) {
    TestEnvironment env;
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    DashboardView view(*env.settings);
    QSignalSpy changes(&view, &DashboardView::hasCredentialChanged);
    EXPECT_FALSE(view.hasCredential());
    EXPECT_FALSE(view.ticking());

    view.windowShown();
    EXPECT_TRUE(view.ticking());
    env.secrets.set(QStringLiteral("groq_api_key"), QStringLiteral("gsk_key"));
    ASSERT_TRUE(changes.wait(DashboardView::kTickMs + 1500));
    EXPECT_TRUE(view.hasCredential());

    // Another back end's credential is the one that counts once it is chosen.
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("openai"));
    view.refreshCredential();
    EXPECT_FALSE(view.hasCredential());
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("  \n"));
    view.refreshCredential();
    EXPECT_FALSE(view.hasCredential());  // a blank session token is none
    env.secrets.set(Keychain::kSessionAccount, QStringLiteral("token"));
    view.refreshCredential();
    EXPECT_TRUE(view.hasCredential());

    view.windowHidden();
    EXPECT_FALSE(view.ticking());
    env.secrets.items.clear();
    view.windowShown();  // checked again at once on show
    EXPECT_FALSE(view.hasCredential());
    EXPECT_GT(env.secrets.quietLookups, 0);
    EXPECT_EQ(env.secrets.lookups, 0);  // none that could prompt
}

TEST(DashboardView, AKeyringThatCannotBeReadIsSaidSoInsteadOfAskingForAKey) {
    constexpr int kLocked = -25308;
    constexpr int kFailure = -25293;
    const QString unreachable =
        QStringLiteral("Couldn't read the keyring: Could not connect: No such file or directory");
    const struct {
        const char* provider;
        QString account;
        int status;
        QString banner;
    } cases[] = {
        {"groq", QStringLiteral("groq_api_key"), kFailure, unreachable},
        {"dovraneTarvel", Keychain::kSessionAccount, kFailure, unreachable},
        // The ticks never unlock a keyring: a locked one reads as holding nothing.
        {"openai", QStringLiteral("openai_api_key"), kLocked,
         QStringLiteral("Add a transcription key under Settings, Advanced")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        TestEnvironment env;
        env.settings->setValue(QStringLiteral("provider"), QString::fromLatin1(c.provider));
        env.secrets.messages.insert(kFailure,
                                    QStringLiteral("Could not connect: No such file or directory"));
        env.secrets.set(c.account, QStringLiteral("stored"));
        env.secrets.lookupStatus.insert(c.account, c.status);
        DashboardView view(Settings::shared());
        EXPECT_FALSE(view.hasCredential());
        EXPECT_EQ(view.bannerText(), c.banner);

        // Readable again: the next tick finds the credential and the banner goes.
        QSignalSpy texts(&view, &DashboardView::bannerTextChanged);
        env.secrets.lookupStatus.clear();
        view.refreshCredential();
        EXPECT_TRUE(view.hasCredential());
        EXPECT_EQ(texts.size(), c.status == kFailure ? 1 : 0);
        EXPECT_EQ(env.secrets.lookups, 0);  // none that could prompt
    }
}

namespace {

struct DictionaryCase {
    std::optional<QString> stored;  // none: the setting is unset (the built-in terms)
    const char* typed;
    const char* listedBefore;      // terms joined by "|"
    std::optional<QString> after;  // the setting afterwards; none: not written
    const char* fieldAfter;
};

QString joined(const QStringList& terms) {
    return terms.join(QLatin1Char('|'));
}

}  // namespace

TEST(DictionaryView, AddRules) {
    const DictionaryCase table[] = {
        {std::nullopt, "Tarvelcast", "Dovrane|Obrelle|Pellingford",
         QStringLiteral("Dovrane, Obrelle, Pellingford, Tarvelcast"), ""},
        {QStringLiteral(",, Alpha ,Beta,,  Gamma  ,"), "Delta", "Alpha|Beta|Gamma",
         QStringLiteral("Alpha, Beta, Gamma, Delta"), ""},
        {QStringLiteral("Alpha"), "New, York", "Alpha", QStringLiteral("Alpha, New  York"), ""},
        {std::nullopt, "  obrelle  ", "Dovrane|Obrelle|Pellingford", std::nullopt, ""},
        {QStringLiteral("Alpha"), "   ", "Alpha", std::nullopt, "   "},
        {QStringLiteral("Alpha"), ",", "Alpha", std::nullopt, ","},
        {QStringLiteral("Alpha"), "\t Beta \n", "Alpha", QStringLiteral("Alpha, Beta"), ""},
        {QStringLiteral(""), "First", "", QStringLiteral("First"), ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.typed);
        TestEnvironment env;
        env.settings->registerDefaults(
            {{QStringLiteral("vocabulary"), QStringLiteral("Dovrane, Obrelle, Pellingford")}});
        if (row.stored) {
            env.settings->setValue(QStringLiteral("vocabulary"), *row.stored);
        }
        DictionaryView view(*env.settings);
        EXPECT_EQ(joined(view.terms()), QString::fromUtf8(row.listedBefore));
        view.setNewTerm(QString::fromUtf8(row.typed));
        EXPECT_EQ(view.canAdd(), !QString::fromUtf8(row.typed).trimmed().isEmpty());
        QSignalSpy writes(env.settings.get(), &Settings::changed);
        view.add();
        if (row.after) {
            EXPECT_EQ(env.settings->storedValue(QStringLiteral("vocabulary")).toString(),
                      *row.after);
        } else {
            EXPECT_TRUE(writes.isEmpty());
        }
        EXPECT_EQ(view.newTerm(), QString::fromUtf8(row.fieldAfter));
    }
}

TEST(DictionaryView, RemoveRules) {
    const struct {
        const char* stored;
        const char* removed;
        const char* after;
    } table[] = {
        {"Obrelle, Alpha,Obrelle, obrelle", "Obrelle", "Alpha, obrelle"},
        {"  Alpha ,,Beta ", "Beta", "Alpha"},
        {"Alpha", "Alpha", ""},
        {"Alpha, Beta", "Gamma", "Alpha, Beta"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.stored);
        TestEnvironment env;
        env.settings->registerDefaults(
            {{QStringLiteral("vocabulary"), QStringLiteral("Dovrane, Obrelle, Pellingford")}});
        env.settings->setValue(QStringLiteral("vocabulary"), QString::fromUtf8(row.stored));
        DictionaryView view(*env.settings);
        view.remove(QString::fromUtf8(row.removed));
        EXPECT_EQ(env.settings->storedValue(QStringLiteral("vocabulary")).toString(),
                  QString::fromUtf8(row.after));
    }
    // Emptied, the setting stays empty: the built-in terms do not come back.
    TestEnvironment env;
    env.settings->registerDefaults(
        {{QStringLiteral("vocabulary"), QStringLiteral("Dovrane, Obrelle, Pellingford")}});
    env.settings->setValue(QStringLiteral("vocabulary"), QStringLiteral("Alpha"));
    DictionaryView view(*env.settings);
    view.remove(QStringLiteral("Alpha"));
    EXPECT_TRUE(view.terms().isEmpty());
    EXPECT_TRUE(env.settings->contains(QStringLiteral("vocabulary")));
}

TEST(DictionaryView, ListsAHandWrittenUnquotedSetting) {
    TestEnvironment env;
    {
        QFile file(env.settings->filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nvocabulary=Alpha, Beta,Gamma\n");
    }
    Settings reread(env.settings->filePath());
    DictionaryView view(reread);
    EXPECT_EQ(joined(view.terms()), QStringLiteral("Alpha|Beta|Gamma"));
}
