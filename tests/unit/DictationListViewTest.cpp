#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <memory>

#include "RecordingClipboard.h"
#include "TestClock.h"
#include "TestEnvironment.h"
#include "dashboard/DictationListView.h"
#include "engine/core/HotkeySpec.h"
#include "engine/history/HistoryStore.h"

namespace {

const QTimeZone kLondon("Europe/London");

QDateTime london(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min), kLondon);
}

Dictation record(const QString& text, const QDateTime& date) {
    Dictation r;
    r.id = QUuid::createUuid();
    r.date = date.toUTC();
    r.durationSeconds = 2;
    r.wordCount = Dictation::wordCountOf(text);
    r.text = text;
    return r;
}

// The rows as text: "# title" for a header, the record's text otherwise.
QStringList rows(const DictationListView& view) {
    QStringList out;
    for (int i = 0; i < view.rowCount(); ++i) {
        const auto& row = view.row(i);
        out << (row.kind == DictationListView::RowKind::header
                    ? QStringLiteral("# ") + view.dayTitle(row.day)
                    : row.record.text);
    }
    return out;
}

class DictationListViewTest : public ::testing::Test {
protected:
    // A history file of these records (the store shows them newest first) and a page over it.
    void open(const QList<Dictation>& records) {
        view.reset();
        store.reset();
        const QString path = env.dir.filePath(QStringLiteral("data/history.json"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*Dictation::encodeList(records));
        file.close();
        clock.wall = [this] { return now; };
        store = std::make_unique<HistoryStore>(path, &clock, kLondon);
        view = std::make_unique<DictationListView>(*store, Settings::shared(), &clipboard, &clock,
                                                   kLondon);
    }

    TestEnvironment env;
    TestClock clock;
    RecordingClipboard clipboard;
    // Just after midnight on the first night of summer time: the day before had 23 hours.
    QDateTime now = london(2026, 3, 30, 0, 10);
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<DictationListView> view;
};

}  // namespace

TEST_F(DictationListViewTest, DaysFollowTheLocalCalendarAcrossMidnightAndADaylightSavingChange) {
    const QList<Dictation> records{
        record(QStringLiteral("a Saturday"), london(2026, 3, 28, 23, 30)),
        record(QStringLiteral("early on the short day"), london(2026, 3, 29, 0, 30)),
        record(QStringLiteral("late on the short day"), london(2026, 3, 29, 23, 59)),
        record(QStringLiteral("after midnight"), london(2026, 3, 30, 0, 5)),
    };
    open(records);
    EXPECT_EQ(rows(*view),
              (QStringList{"# Today", "after midnight", "# Yesterday", "late on the short day",
                           "early on the short day", "# Saturday 28 March 2026", "a Saturday"}));

    const auto groups = DictationListView::groups(store->records(), now, kLondon);
    ASSERT_EQ(groups.size(), 3);
    // Each section is identified by the start of its day in that zone.
    EXPECT_EQ(groups[0].id, london(2026, 3, 30, 0, 0));
    EXPECT_EQ(groups[1].id, london(2026, 3, 29, 0, 0));
    EXPECT_EQ(groups[1].id.toUTC(), QDateTime(QDate(2026, 3, 29), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(groups[0].id.toUTC(), QDateTime(QDate(2026, 3, 29), QTime(23, 0), QTimeZone::utc()));
    EXPECT_EQ(groups[2].title, QStringLiteral("Saturday 28 March 2026"));
}

TEST_F(DictationListViewTest, RecordsOfADayAreGroupedEvenWhenTheStoreInterleavesThem) {
    // Appended in this order: the store puts each first, whatever its date.
    open({});
    store->append(record(QStringLiteral("today 1"), london(2026, 3, 30, 0, 1)));
    store->append(record(QStringLiteral("older"), london(2026, 3, 20, 9, 0)));
    store->append(record(QStringLiteral("today 2"), london(2026, 3, 30, 0, 2)));
    EXPECT_EQ(rows(*view),
              (QStringList{"# Today", "today 2", "today 1", "# Friday 20 March 2026", "older"}));
}

TEST(DictationListViewText, TimesAndDayTitles) {
    const QTimeZone utc = QTimeZone::utc();
    const struct {
        QTime time;
        const char* text;
    } times[] = {{QTime(21, 5), "9:05 pm"},
                 {QTime(12, 30), "12:30 pm"},
                 {QTime(0, 5), "12:05 am"},
                 {QTime(9, 59), "9:59 am"}};
    for (const auto& c : times) {
        EXPECT_EQ(DictationListView::timeText(QDateTime(QDate(2026, 12, 14), c.time, utc), utc),
                  QString::fromLatin1(c.text));
    }
    const QDate today(2027, 1, 1);
    EXPECT_EQ(DictationListView::dayTitle(today, today), QStringLiteral("Today"));
    EXPECT_EQ(DictationListView::dayTitle(QDate(2026, 12, 31), today), QStringLiteral("Yesterday"));
    EXPECT_EQ(DictationListView::dayTitle(QDate(2026, 12, 14), today),
              QStringLiteral("Monday 14 December 2026"));
}

TEST(DictationListViewText, SearchFoldsCaseAndCanonicalEquivalence) {
    const struct {
        const char* text;
        const char* search;
        bool found;
    } cases[] = {
        {"Die Straße ist lang", "STRASSE", true},
        {"Hello there", "HELLO", true},
        {"Hello there", "  hello \n", true},
        {"Caf\u00e9 au lait", "cafe\u0301", true},  // composed text, decomposed search
        {"Cafe\u0301 au lait", "CAF\u00c9", true},  // decomposed text, composed search
        {"Cafe au lait", "caf\u00e9", false},
        {"\u0130stanbul", "i\u0307stanbul", true},
        {"Hello there", "goodbye", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Dictation r;
        r.text = QString::fromUtf8(c.text);
        EXPECT_EQ(DictationListView::filtered({r}, QString::fromUtf8(c.search)).size(),
                  c.found ? 1 : 0)
            << c.search;
    }
}

TEST_F(DictationListViewTest, SearchFiltersTheTextButNeverTheRawTranscript) {
    Dictation cleaned = record(QStringLiteral("Send the report"), london(2026, 3, 30, 0, 1));
    cleaned.rawText = QStringLiteral("um send the uh report");
    open({cleaned, record(QStringLiteral("Call Obrelle"), london(2026, 3, 30, 0, 2))});

    view->setSearch(QStringLiteral("UH"));
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), QStringLiteral("Nothing matches that search"));
    EXPECT_EQ(view->emptyCaption(), std::nullopt);
    EXPECT_TRUE(view->clearEnabled());
    EXPECT_EQ(view->clearTitle(), QStringLiteral("Delete all 2 dictations?"));

    view->setSearch(QStringLiteral("report"));
    EXPECT_EQ(rows(*view), (QStringList{"# Today", "Send the report"}));

    // Blank searches show everything; the text is kept as typed.
    view->setSearch(QStringLiteral("   "));
    EXPECT_EQ(view->search(), QStringLiteral("   "));
    EXPECT_EQ(rows(*view), (QStringList{"# Today", "Call Obrelle", "Send the report"}));
}

TEST_F(DictationListViewTest, EmptyHistoryShowsTheStoredShortcut) {
    const struct {
        std::optional<QString> stored;
        const char* caption;
    } cases[] = {
        {std::nullopt, "Press Super+Space anywhere to start."},
        {QString(), "Press Super+Space anywhere to start."},
        {QStringLiteral("not json"), "Press Super+Space anywhere to start."},
        {HotkeySpec{2, false, false, true, true, false}.jsonString(),
         "Press Ctrl+Alt+D anywhere to start."},
    };
    open({});
    for (const auto& c : cases) {
        if (c.stored) {
            env.settings->setValue(QStringLiteral("hotkeySpec"), *c.stored);
        } else {
            env.settings->remove(QStringLiteral("hotkeySpec"));
        }
        EXPECT_TRUE(view->showsEmptyState());
        EXPECT_EQ(view->emptyTitle(), QStringLiteral("No dictations yet"));
        EXPECT_EQ(view->emptyCaption(), QString::fromUtf8(c.caption));
    }
    EXPECT_FALSE(view->clearEnabled());
    view->requestClear();
    EXPECT_FALSE(view->confirmingClear());
}

TEST_F(DictationListViewTest, ChangesOfTheStoreMoveOnlyTheRowsThatChanged) {
    open({record(QStringLiteral("yesterday"), london(2026, 3, 29, 12, 0))});
    QSignalSpy inserted(view.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(view.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(view.get(), &QAbstractItemModel::modelReset);

    // A new dictation arrives at the top, with the "Today" header it needs.
    store->append(record(QStringLiteral("new"), london(2026, 3, 30, 0, 9)));
    EXPECT_EQ(rows(*view), (QStringList{"# Today", "new", "# Yesterday", "yesterday"}));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 1);

    store->append(record(QStringLiteral("newer"), london(2026, 3, 30, 0, 10)));
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 1);
    EXPECT_EQ(inserted[1][2].toInt(), 1);

    // Deleting the last record of a day takes its header with it.
    view->remove(store->records().last().id);
    EXPECT_EQ(rows(*view), (QStringList{"# Today", "newer", "new"}));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 3);
    EXPECT_EQ(removed[0][2].toInt(), 4);
    EXPECT_EQ(reset.size(), 0);
    for (int i = 0; i < view->rowCount(); ++i) {
        EXPECT_EQ(view->row(i).header, 0);
    }
}

TEST_F(DictationListViewTest, HoverCopyAndDelete) {
    Dictation a = record(QStringLiteral("first final text"), london(2026, 3, 30, 0, 1));
    a.rawText = QStringLiteral("first raw text");
    Dictation b = record(QStringLiteral("second"), london(2026, 3, 30, 0, 2));
    open({a, b});

    // Moving straight from one row to the next: the next one's enter comes before the first
    // one's leave.
    view->pointerEntered(a.id);
    view->pointerEntered(b.id);
    view->pointerLeft(a.id);
    EXPECT_EQ(view->hoveredID(), b.id);
    view->pointerLeft(b.id);
    EXPECT_EQ(view->hoveredID(), std::nullopt);

    view->copy(a.id);
    EXPECT_EQ(clipboard.texts, QStringList{"first final text"});

    view->pointerEntered(a.id);
    const qint64 wordsBefore = store->stats().totalWords;
    view->remove(a.id);
    store->flush();
    EXPECT_EQ(rows(*view), (QStringList{"# Today", "second"}));
    EXPECT_EQ(store->stats().totalWords, wordsBefore - a.wordCount);
    // The hovered row went with it.
    EXPECT_EQ(view->hoveredID(), std::nullopt);
    HistoryStore reopened(store->filePath());
    ASSERT_EQ(reopened.records().size(), 1);
    EXPECT_EQ(reopened.records()[0].id, b.id);
}

TEST_F(DictationListViewTest, ClearAllAsksWithTheWholeCountFirst) {
    open({record(QStringLiteral("only"), london(2026, 3, 30, 0, 1))});
    view->setSearch(QStringLiteral("nothing like it"));
    view->requestClear();
    ASSERT_TRUE(view->confirmingClear());
    EXPECT_EQ(view->clearTitle(), QStringLiteral("Delete all 1 dictations?"));
    EXPECT_EQ(DictationListView::clearMessage(), QStringLiteral("This cannot be undone."));
    view->cancelClear();
    EXPECT_FALSE(view->confirmingClear());
    EXPECT_EQ(store->records().size(), 1);

    view->requestClear();
    view->confirmClear();
    EXPECT_FALSE(view->confirmingClear());
    EXPECT_TRUE(store->records().isEmpty());
    EXPECT_FALSE(view->clearEnabled());
    EXPECT_EQ(view->emptyTitle(), QStringLiteral("No dictations yet"));

    // No digit grouping in the count.
    QList<Dictation> many;
    for (int i = 0; i < 2000; ++i) {
        many.append(record(QStringLiteral("r"), london(2026, 3, 1, 0, 0).addSecs(i)));
    }
    open(many);
    EXPECT_EQ(view->clearTitle(), QStringLiteral("Delete all 2000 dictations?"));
}

TEST_F(DictationListViewTest, AChangeThatCouldNotBeSavedSaysSoUntilAWriteSucceeds) {
    open({record(QStringLiteral("one"), london(2026, 3, 30, 0, 1)),
          record(QStringLiteral("two"), london(2026, 3, 30, 0, 2))});
    QSignalSpy changes(view.get(), &DictationListView::pageChanged);
    EXPECT_EQ(view->saveFailure(), std::nullopt);

    // A folder where the history file is: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(store->filePath()));
    ASSERT_TRUE(QDir().mkpath(store->filePath()));
    view->remove(store->records().first().id);
    store->flush();
    const std::optional<QString> failure = view->saveFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("The change could not be saved: ")));
    EXPECT_GT(failure->size(), QStringLiteral("The change could not be saved: ").size());
    EXPECT_FALSE(changes.isEmpty());

    ASSERT_TRUE(QDir(store->filePath()).removeRecursively());
    view->remove(store->records().first().id);
    store->flush();
    EXPECT_EQ(view->saveFailure(), std::nullopt);
}
