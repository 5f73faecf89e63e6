#include <gtest/gtest.h>

#include <QBarSet>
#include <QCategoryAxis>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "TestClock.h"
#include "TestEnvironment.h"
#include "dashboard/AdaptiveGridLayout.h"
#include "dashboard/FigureText.h"
#include "dashboard/InsightsPage.h"
#include "dashboard/InsightsView.h"
#include "dashboard/StatsCard.h"
#include "dashboard/StatsCardWidget.h"
#include "dashboard/UsageCard.h"
#include "dashboard/WordsPerDayChart.h"
#include "engine/history/HistoryStore.h"

namespace {

// The process locale for one test.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : m_saved(QLocale()) {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

const QLocale kEnglishUS(QLocale::English, QLocale::UnitedStates);
const QLocale kEnglishUK(QLocale::English, QLocale::UnitedKingdom);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// 6 May 2024, a Monday, at noon UTC.
const QDateTime kNow(QDate(2024, 5, 6), QTime(12, 0), QTimeZone::utc());

Dictation record(const QDateTime& date, qint64 words, double seconds,
                 std::optional<QString> provider = std::nullopt) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = date;
    r.durationSeconds = seconds;
    r.wordCount = words;
    r.text = QStringLiteral("text");
    r.providerRaw = provider;
    return r;
}

struct InsightsTest : ::testing::Test {
    std::unique_ptr<InsightsView> view(QTimeZone zone = QTimeZone::utc()) {
        return std::make_unique<InsightsView>(*store, Settings::shared(), &clock, zone);
    }
    void openStore(QTimeZone zone) {
        store.reset();  // done writing before the file is read again
        store = std::make_unique<HistoryStore>(dir.filePath(QStringLiteral("history.json")), &clock,
                                               zone);
    }

    LocaleScope locale{kEnglishUS};
    TestEnvironment env;
    QTemporaryDir dir;
    QDateTime now = kNow;
    TestClock clock = [this] {
        TestClock c;
        c.wall = [this] { return now; };
        return c;
    }();
    std::unique_ptr<HistoryStore> store = std::make_unique<HistoryStore>(
        dir.filePath(QStringLiteral("history.json")), &clock, QTimeZone::utc());
};

}  // namespace

TEST_F(InsightsTest, EveryFigureFormat) {
    const struct {
        const char* name;
        QLocale locale;
        std::function<QString()> text;
        QString want;
    } cases[] = {
        {"grouped, English", kEnglishUS, [] { return FigureText::grouped(12345); }, "12,345"},
        {"grouped, German", kGerman, [] { return FigureText::grouped(1234567); }, "1.234.567"},
        {"grouped, small", kEnglishUS, [] { return FigureText::grouped(999); }, "999"},
        {"plain never groups", kEnglishUS, [] { return FigureText::plain(12345); }, "12345"},
        {"rounded: 42.5 up", kEnglishUS, [] { return FigureText::rounded(42.5); }, "43"},
        {"rounded: 42.49 down", kEnglishUS, [] { return FigureText::rounded(42.49); }, "42"},
        {"rounded: 0.5 away from zero", kEnglishUS, [] { return FigureText::rounded(0.5); }, "1"},
        {"rounded: -2.5 away from zero", kEnglishUS, [] { return FigureText::rounded(-2.5); },
         "-3"},
        {"rounded: no grouping", kEnglishUS, [] { return FigureText::rounded(12345.4); }, "12345"},
        {"rounded: beyond the range stops at its end", kEnglishUS,
         [] { return FigureText::rounded(1e300); }, "9223372036854775807"},
        {"rounded: not a number", kEnglishUS,
         [] { return FigureText::rounded(std::numeric_limits<double>::quiet_NaN()); }, "0"},
        {"time to paste: none", kEnglishUS, [] { return InsightsView::timeToPaste(TarvelStats{}); },
         "not yet"},
        {"time to paste: 1234 ms", kEnglishUS,
         [] {
             TarvelStats s;
             s.averageTimeToPasteMs = 1234;
             return InsightsView::timeToPaste(s);
         },
         "1.2 s"},
        {"time to paste: printf rounding of 1.25", kEnglishUS,
         [] {
             TarvelStats s;
             s.averageTimeToPasteMs = 1250;
             return InsightsView::timeToPaste(s);
         },
         "1.2 s"},
        {"time to paste: full stop in German", kGerman,
         [] {
             TarvelStats s;
             s.averageTimeToPasteMs = 2960;
             return InsightsView::timeToPaste(s);
         },
         "3.0 s"},
        {"minutes: none", kEnglishUS,
         [] {
             return UsageCard::minutes({0, 0, 0});
         },
         "0.0 min"},
        {"minutes: 599 s still one decimal", kEnglishUS,
         [] {
             return UsageCard::minutes({1, 599, 0});
         },
         "10.0 min"},
        {"minutes: 600 s", kEnglishUS,
         [] {
             return UsageCard::minutes({1, 600, 0});
         },
         "10 min"},
        {"minutes: 3630 s", kEnglishUS,
         [] {
             return UsageCard::minutes({1, 3630, 0});
         },
         "61 min"},
        {"minutes: 630 s, half away from zero", kEnglishUS,
         [] {
             return UsageCard::minutes({1, 630, 0});
         },
         "11 min"},
        {"minutes: 3 s", kEnglishUS,
         [] {
             return UsageCard::minutes({1, 3, 0});
         },
         "0.1 min"},
        {"minutes: full stop in German", kGerman,
         [] {
             return UsageCard::minutes({1, 90, 0});
         },
         "1.5 min"},
        {"minutes: the largest sum the store gives", kEnglishUS,
         [] {
             return UsageCard::minutes({2, 9007199254740992.0, 0});
         },
         "150119987579017 min"},
        {"cost: 0.004", kEnglishUS, [] { return UsageCard::cost(0.004); }, "under $0.01"},
        {"cost: 0.005", kEnglishUS, [] { return UsageCard::cost(0.005); }, "$0.01"},
        {"cost: 0", kEnglishUS, [] { return UsageCard::cost(0); }, "$0.00"},
        {"cost: 1.234", kEnglishUS, [] { return UsageCard::cost(1.234); }, "$1.23"},
        {"cost: full stop in German", kGerman, [] { return UsageCard::cost(1234.5); }, "$1234.50"},
        {"chart day, British", kEnglishUK,
         [] { return InsightsView::dayLabel(QDate(2026, 12, 14)); }, "14 Dec"},
        {"chart day, American order", kEnglishUS,
         [] { return InsightsView::dayLabel(QDate(2026, 12, 14)); }, "Dec 14"},
        {"chart day, German", kGerman, [] { return InsightsView::dayLabel(QDate(2026, 3, 4)); },
         "4 März"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleScope scope(c.locale);
        EXPECT_EQ(c.text(), c.want);
    }
}

TEST_F(InsightsTest, UsageColumnsAndFootnotesByBackEnd) {
    const UsageSummary one{1, 90, 0.004};
    const UsageSummary many{1234, 3630, 1.234};
    using Line = UsageCard::Line;
    const QString groqNote = QStringLiteral(
        "Estimated from published Groq rates and the audio and word counts held locally. Not a "
        "bill.");
    const struct {
        Provider provider;
        QList<QList<Line>> lines;
        std::optional<QString> note;
        QStringList footnotes;
    } cases[] = {
        {Provider::dovraneTarvel,
         {{{"1.5 min", "of audio sent"}, {"1", "dictation"}},
          {{"61 min", "of audio sent"}, {"1,234", "dictations"}}},
         QStringLiteral("Included in your plan"),
         {"Included in your plan. Minutes count against your daily allowance, which resets at "
          "midnight UTC."}},
        {Provider::openai,
         {{{"1.5 min", "of audio sent"}, {"1", "dictation"}, {"under $0.01", "estimate"}},
          {{"61 min", "of audio sent"}, {"1,234", "dictations"}, {"$1.23", "estimate"}}},
         std::nullopt,
         {"Estimated from published OpenAI rates and the audio and word counts held locally. Not "
          "a bill."}},
        {Provider::groq,
         {{{"1.5 min", "of audio sent"}, {"1", "dictation"}, {"under $0.01", "estimate"}},
          {{"61 min", "of audio sent"}, {"1,234", "dictations"}, {"$1.23", "estimate"}}},
         std::nullopt,
         {groqNote,
          "Groq free tier: no charge within rate limits; add a card at "
          "console.groq.com/settings/billing only if you exceed them."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        const UsageCard card(one, many, c.provider);
        const QList<UsageCard::Column> columns = card.columns();
        ASSERT_EQ(columns.size(), 2);
        EXPECT_EQ(columns[0].title, "This month");
        EXPECT_EQ(columns[1].title, "All time");
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(columns[i].lines, c.lines[i]);
            EXPECT_EQ(columns[i].note, c.note);
        }
        EXPECT_EQ(card.footnotes(), c.footnotes);
    }
    // No dictations read in the plural.
    EXPECT_EQ(UsageCard({}, {}, Provider::groq).column("x", {}).lines[1],
              (Line{"0", "dictations"}));
    EXPECT_EQ(UsageCard({}, {}, Provider::groq).column("x", {2, 0, 0}).lines[1],
              (Line{"2", "dictations"}));
}

TEST_F(InsightsTest, MonthStartsAtMidnightOfItsFirstDayInTheLocalCalendar) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid() && newYork.isValid());
    const struct {
        const char* name;
        QDateTime now;
        QTimeZone zone;
        QDateTime start;
    } cases[] = {
        {"mid-month", kNow, QTimeZone::utc(),
         QDateTime(QDate(2024, 5, 1), QTime(0, 0), QTimeZone::utc())},
        {"first minute of a month", QDateTime(QDate(2024, 6, 1), QTime(0, 0), berlin), berlin,
         QDateTime(QDate(2024, 6, 1), QTime(0, 0), berlin)},
        {"already June in UTC, still May here",
         QDateTime(QDate(2024, 5, 31), QTime(23, 30), newYork), newYork,
         QDateTime(QDate(2024, 5, 1), QTime(0, 0), newYork)},
        {"new year", QDateTime(QDate(2025, 1, 1), QTime(0, 5), berlin), berlin,
         QDateTime(QDate(2025, 1, 1), QTime(0, 0), berlin)},
        {"summer time began this month", QDateTime(QDate(2024, 3, 31), QTime(12, 0), berlin),
         berlin, QDateTime(QDate(2024, 3, 1), QTime(0, 0), berlin)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InsightsView::monthStart(c.now, c.zone), c.start);
        EXPECT_EQ(InsightsView::monthStart(c.now, c.zone).toTimeZone(c.zone).time(), QTime(0, 0));
    }

    // On the first day of a month "This month" counts from its midnight on.
    openStore(berlin);
    now = QDateTime(QDate(2024, 6, 1), QTime(9, 0), berlin);
    store->append(record(QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59), berlin), 1, 60));
    store->append(record(QDateTime(QDate(2024, 6, 1), QTime(0, 0), berlin), 1, 120));
    const UsageCard card = view(berlin)->usageCard();
    EXPECT_EQ(card.month(), (UsageSummary{1, 120, 0}));
    EXPECT_EQ(card.allTime(), (UsageSummary{2, 180, 0}));
}

TEST_F(InsightsTest, AnEmptyHistory) {
    LocaleScope british(kEnglishUK);
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    const auto insights = view();
    QStringList values;
    for (const auto& metric : insights->metrics()) {
        values << metric.label + "=" + metric.value;
    }
    EXPECT_EQ(values,
              (QStringList{"Words today=0", "Dictations today=0", "Total words=0", "Average wpm=0",
                           "Day streak=0", "Average time to paste=not yet"}));
    for (const auto& column : insights->usageCard().columns()) {
        EXPECT_EQ(column.lines,
                  (QList<UsageCard::Line>{
                      {"0.0 min", "of audio sent"}, {"0", "dictations"}, {"$0.00", "estimate"}}));
    }
    const QList<InsightsView::Bar> bars = insights->chart();
    ASSERT_EQ(bars.size(), 14);
    QStringList labels;
    for (const auto& bar : bars) {
        EXPECT_EQ(bar.words, 0);
        labels << bar.label;
    }
    // Every second day, counted back from today (6 May).
    EXPECT_EQ(labels, (QStringList{"", "24 Apr", "", "26 Apr", "", "28 Apr", "", "30 Apr", "",
                                   "2 May", "", "4 May", "", "6 May"}));
    EXPECT_EQ(StatsCard(store->stats()).tiles(),
              (QList<StatsCard::Tile>{
                  {"0", "words dictated"}, {"0", "average wpm"}, {"0", "day streak"}}));
}

TEST_F(InsightsTest, FiguresFollowTheStoreAndTheChosenBackEnd) {
    Dictation timed = record(kNow.addSecs(-60), 1500, 60, QStringLiteral("groq"));
    timed.transcribeMs = 1000;
    timed.cleanupMs = 234;
    store->append(record(kNow.addDays(-1), 11000, 60, QStringLiteral("groq")));
    store->append(timed);
    const auto insights = view();
    QSignalSpy changed(insights.get(), &InsightsView::changed);

    QStringList values;
    for (const auto& metric : insights->metrics()) {
        values << metric.value;
    }
    EXPECT_EQ(values, (QStringList{"1,500", "1", "12,500", "6250", "2", "1.2 s"}));
    EXPECT_EQ(StatsCard(store->stats()).tiles(),
              (QList<StatsCard::Tile>{
                  {"12,500", "words dictated"}, {"6250", "average wpm"}, {"2", "day streak"}}));
    EXPECT_EQ(insights->chart().last().words, 1500);
    EXPECT_EQ(insights->chart()[12].words, 11000);

    // A value of "provider" that names no back end is the hosted service.
    for (const char* raw : {"dovraneTarvel", "", "Groq", "mystery"}) {
        env.settings->setValue(QStringLiteral("provider"), QString::fromLatin1(raw));
        EXPECT_EQ(insights->provider(), Provider::dovraneTarvel) << raw;
        EXPECT_EQ(insights->usageCard().provider(), Provider::dovraneTarvel) << raw;
    }
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("openai"));
    EXPECT_EQ(insights->usageCard().provider(), Provider::openai);
    const int providerChanges = int(changed.size());
    EXPECT_EQ(providerChanges, 5);
    env.settings->setValue(QStringLiteral("language"), QStringLiteral("de"));
    EXPECT_EQ(changed.size(), providerChanges);

    store->append(record(kNow, 5, 10));
    EXPECT_EQ(changed.size(), providerChanges + 1);
    EXPECT_EQ(insights->chart().last().words, 1505);
}

TEST(AdaptiveGrid, ColumnsOfAtLeast150Apart12) {
    const struct {
        int width;
        int columns;
    } cases[] = {{0, 1}, {149, 1}, {311, 1}, {312, 2}, {473, 2}, {474, 3}, {960, 6}, {2000, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(AdaptiveGridLayout::columnCount(c.width, 150, 12), c.columns) << c.width;
    }
}

TEST_F(InsightsTest, PageDrawsTheModelAndUpdatesItInPlace) {
    LocaleScope british(kEnglishUK);
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("groq"));
    for (int day = 0; day < 20; ++day) {
        store->append(record(kNow.addDays(day - 19), 100 * day, 30, QStringLiteral("groq")));
    }
    InsightsPage page(view().release());
    page.resize(760, 600);
    page.show();
    QCoreApplication::processEvents();

    QBarSet* bars = page.chart()->barSet();
    ASSERT_EQ(bars->count(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(bars->at(i), 100 * (i + 6)) << i;
    }
    EXPECT_EQ(page.chart()->dayAxis()->categoriesLabels(),
              (QStringList{"24 Apr", "26 Apr", "28 Apr", "30 Apr", "2 May", "4 May", "6 May"}));
    EXPECT_EQ(page.chart()->dayAxis()->endValue("6 May"), 13);
    EXPECT_EQ(page.chart()->wordAxis()->max(), 2000);
    EXPECT_TRUE(page.chart()->accessibleDescription().startsWith("23/04/2024: 600; "))
        << page.chart()->accessibleDescription().toStdString();

    const auto texts = [&page] {
        QStringList out;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&page)) {
                out << label->text();
            }
        }
        return out;
    };
    EXPECT_TRUE(texts().contains("19,000"));  // total words
    EXPECT_TRUE(
        texts().contains("Groq free tier: no charge within rate limits; add a card at "
                         "console.groq.com/settings/billing only if you exceed them."));

    // A new record and a new back end change the values in place: same chart, same bar set.
    QChart* chart = page.chart()->chart();
    store->append(record(kNow, 2500, 30, QStringLiteral("groq")));
    EXPECT_EQ(page.chart()->chart(), chart);
    EXPECT_EQ(page.chart()->barSet(), bars);
    EXPECT_EQ(bars->at(13), 4400);
    EXPECT_EQ(page.chart()->wordAxis()->max(), 6000);
    env.settings->setValue(QStringLiteral("provider"), QStringLiteral("dovraneTarvel"));
    EXPECT_TRUE(texts().contains("Included in your plan"));
    EXPECT_FALSE(texts().contains("estimate"));

    // Off screen the page waits, and catches up as it is shown again.
    page.hide();
    store->append(record(kNow, 1000, 30, QStringLiteral("groq")));
    EXPECT_EQ(bars->at(13), 4400);
    page.show();
    EXPECT_EQ(bars->at(13), 5400);

    // The grid reflows: two figures to a row when narrow, all six when wide; a scroll bar shows
    // only while the page scrolls.
    const auto perRow = [&page] {
        const QList<QWidget*> tiles =
            page.metricGrid()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        int inFirstRow = 0;
        for (QWidget* tile : tiles) {
            inFirstRow += tile->y() == tiles.first()->y() ? 1 : 0;
        }
        return inFirstRow;
    };
    page.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(perRow(), 2);
    EXPECT_TRUE(page.scrollArea()->verticalScrollBar()->isVisible());
    page.resize(1200, 2000);
    QCoreApplication::processEvents();
    EXPECT_EQ(perRow(), 6);
    EXPECT_FALSE(page.scrollArea()->verticalScrollBar()->isVisible());
}

// Qt's object hooks (what debugging tools use), for the objects made while one is in scope.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

constexpr int kAddObjectHook = 3;
constexpr int kRemoveObjectHook = 4;

class ObjectsMade {
public:
    ObjectsMade() : m_add(qtHookData[kAddObjectHook]), m_remove(qtHookData[kRemoveObjectHook]) {
        qtHookData[kAddObjectHook] = reinterpret_cast<quintptr>(&added);
        qtHookData[kRemoveObjectHook] = reinterpret_cast<quintptr>(&removed);
    }
    ~ObjectsMade() {
        qtHookData[kAddObjectHook] = m_add;
        qtHookData[kRemoveObjectHook] = m_remove;
        const std::lock_guard lock(s_mutex);
        s_alive.clear();
    }
    // Those still alive that are of the class (or derive from it).
    int alive(const char* className) const {
        const std::lock_guard lock(s_mutex);
        return int(std::count_if(s_alive.cbegin(), s_alive.cend(),
                                 [className](QObject* o) { return o->inherits(className); }));
    }

private:
    static void added(QObject* o) {
        const std::lock_guard lock(s_mutex);
        s_alive.insert(o);
    }
    static void removed(QObject* o) {
        const std::lock_guard lock(s_mutex);
        s_alive.erase(o);
    }
    static inline std::mutex s_mutex;
    static inline std::set<QObject*> s_alive;
    quintptr m_add;
    quintptr m_remove;
};

}  // namespace

TEST_F(InsightsTest, AChartLeavesNoChartBehindWhenDeleted) {
    const QList<InsightsView::Bar> bars(14);
    const ObjectsMade made;
    for (int i = 0; i < 3; ++i) {
        auto chart = std::make_unique<WordsPerDayChart>(bars);
        chart->resize(600, WordsPerDayChart::kHeight);
        chart->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(made.alive("QChart"), 1);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(made.alive("QChart"), 0);
    EXPECT_EQ(made.alive("QAbstractAxis"), 0);
    EXPECT_EQ(made.alive("QLegend"), 0);
}

TEST_F(InsightsTest, ChartScaleHasWholeStepsAndARangeForZeros) {
    using Scale = WordsPerDayChart::Scale;
    const struct {
        qint64 largest;
        Scale scale;
    } cases[] = {
        {0, {4, 1}},      {3, {4, 1}},         {7, {8, 2}},          {10, {10, 5}},
        {140, {150, 50}}, {2000, {2000, 500}}, {4400, {6000, 2000}}, {123456, {150000, 50000}}};
    for (const auto& c : cases) {
        EXPECT_EQ(WordsPerDayChart::scaleFor(c.largest), c.scale) << c.largest;
    }
}

TEST_F(InsightsTest, StatsCardWidgetFollowsItsHost) {
    StatsCardWidget card;
    TarvelStats stats;
    stats.totalWords = 12345;
    stats.averageWordsPerMinute = 42.5;
    stats.dayStreak = 3;
    card.setStats(stats);
    QStringList texts;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_EQ(texts,
              (QStringList{"12,345", "words dictated", "43", "average wpm", "3", "day streak"}));
}
