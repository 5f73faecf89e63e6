#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "LiteralText.h"
#include "RecordingClipboard.h"
#include "TestEnvironment.h"
#include "dashboard/DictationList.h"
#include "dashboard/DictationListAccessible.h"
#include "dashboard/DictationListPage.h"
#include "dashboard/DictationListView.h"
#include "dashboard/DictionaryPage.h"
#include "engine/history/HistoryStore.h"

using ::testing::ElementsAre;

namespace {

bool settle(const std::function<bool()>& done, int ms = 3000) {
    return QTest::qWaitFor(done, ms);
}

// Shows `widget` as the active window, so keys and focus behave as for a user.
void showActive(QWidget* widget, QSize size = QSize(700, 500)) {
    widget->resize(size);
    widget->show();
    QApplication::setActiveWindow(widget);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    ASSERT_TRUE(settle([widget] { return widget->isActiveWindow(); }));
}

// The widgets focus visits pressing Tab `count` times from `start`.
QList<QWidget*> tabChain(QWidget* start, int count) {
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    for (int i = 0; i < count; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    return visited;
}

}  // namespace

TEST(DictionaryPage, TabReachesARemoveButtonPerTermThatRemovesExactlyThatTerm) {
    TestEnvironment env;
    env.settings->setValue(QStringLiteral("vocabulary"),
                           QStringLiteral("Alpha, ") + kTagLikeText + QStringLiteral(", Gamma"));
    DictionaryPage page(Settings::shared());
    showActive(&page);

    QStringList reached;
    QPushButton* tagButton = nullptr;
    for (QWidget* w : tabChain(page.findChild<QLineEdit*>(), 3)) {
        if (auto* button = qobject_cast<QPushButton*>(w); button && button->text().isEmpty()) {
            reached << button->accessibleName();
            if (button->accessibleName().endsWith(kTagLikeText)) {
                tagButton = button;
            }
        }
    }
    EXPECT_THAT(reached, ElementsAre("Remove Alpha", "Remove " + kTagLikeText, "Remove Gamma"));
    ASSERT_NE(tagButton, nullptr);

    // In the accessibility tree as a push button of that name.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tagButton);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "Remove " + kTagLikeText);

    tagButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tagButton, Qt::Key_Space);
    ASSERT_TRUE(settle([&env] {
        return env.settings->value(QStringLiteral("vocabulary")).toString() == "Alpha, Gamma";
    }));
    // The keyboard user stays in the list: on the button of the row that took its place.
    ASSERT_TRUE(settle([] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Remove Gamma");
}

namespace {

Dictation record(int i, const QDateTime& now) {
    Dictation r;
    r.id = QUuid::createUuid();
    // Four records a day, so day headers stand between them.
    r.date = now.addSecs(-qint64(i) * 6 * 3600);
    r.durationSeconds = 3;
    r.text = QStringLiteral("Record number %1 with a few words of text.").arg(i);
    r.wordCount = Dictation::wordCountOf(r.text);
    return r;
}

// The history page over `count` records, shown as the active window.
class HistoryKeyboardTest : public ::testing::Test {
protected:
    void open(int count) {
        const QString path = env.dir.filePath(QStringLiteral("data/history.json"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QList<Dictation> records;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i) {
            records.append(record(i, now));
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(*Dictation::encodeList(records));
        file.close();
        store = std::make_unique<HistoryStore>(path);
        page = std::make_unique<DictationListPage>(*store, Settings::shared(), &clipboard);
        showActive(page.get());
        list()->doItemsLayout();
    }
    DictationList* list() const { return page->list(); }
    DictationListView* model() const { return list()->pageModel(); }
    std::optional<QUuid> current() const {
        const QModelIndex index = list()->currentIndex();
        if (!index.isValid()) {
            return std::nullopt;
        }
        const auto& row = model()->row(index.row());
        EXPECT_EQ(row.kind, DictationListView::RowKind::record) << "a header is never current";
        return row.record.id;
    }
    QString currentText() const { return model()->row(list()->currentIndex().row()).record.text; }
    bool stored(const QUuid& id) const {
        for (const Dictation& r : store->records()) {
            if (r.id == id) {
                return true;
            }
        }
        return false;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    // The current row clear of the pinned header and inside the viewport, as a row the mouse
    // could point at.
    void expectCurrentInView() {
        const QRect rect = list()->visualRect(list()->currentIndex());
        EXPECT_GE(rect.top(), list()->pinnedHeaderRect().bottom() + 1);
        EXPECT_LE(rect.bottom(), list()->viewport()->height());
    }

    TestEnvironment env;
    RecordingClipboard clipboard;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<DictationListPage> page;
};

}  // namespace

TEST_F(HistoryKeyboardTest, TheCurrentRowShowsItsActionsAndKeysActOnIt) {
    open(12);
    QLineEdit* search = page->findChild<QLineEdit*>();
    // Tab from the search field: past the clear button (hidden while the field is empty) to
    // the list, whose first record becomes current.
    search->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list());
    ASSERT_TRUE(current());
    EXPECT_EQ(currentText(), store->records()[0].text);
    EXPECT_TRUE(list()->showsActions(*current()));
    EXPECT_FALSE(list()->showsActions(store->records()[1].id));

    // Down steps over day headers, record by record.
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Down);
        visited << currentText();
        expectCurrentInView();
    }
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        expected << store->records()[i].text;
    }
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(list()->showsActions(*current()));

    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard.texts, QStringList{store->records()[5].text});

    // Delete removes exactly the current record; the next one takes its place as current, the
    // list keeps the focus.
    const QUuid removed = *current();
    const QString next = store->records()[6].text;
    key(Qt::Key_Delete);
    EXPECT_EQ(store->records().size(), 11);
    EXPECT_FALSE(stored(removed));
    ASSERT_TRUE(current());
    EXPECT_EQ(currentText(), next);
    EXPECT_EQ(QApplication::focusWidget(), list());

    // Home and End reach the first and the last record, kept clear of the pinned header.
    key(Qt::Key_End);
    EXPECT_EQ(currentText(), store->records().last().text);
    expectCurrentInView();
    key(Qt::Key_Home);
    EXPECT_EQ(currentText(), store->records().first().text);
    EXPECT_EQ(list()->verticalScrollBar()->value(), 0);

    // Without the focus the current row is a row like any other.
    search->setFocus();
    EXPECT_FALSE(list()->showsActions(*current()));
}

TEST_F(HistoryKeyboardTest, APressedRowBecomesCurrentSoOneRowShowsItsButtons) {
    open(6);
    list()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(current(), store->records()[0].id);
    const int row = model()->rowOf(store->records()[2].id);
    const auto g = list()->delegate()->recordGeometry(list()->visualRect(model()->index(row)),
                                                      model()->row(row).record);
    QTest::mouseMove(list()->viewport(), g.time.center());
    ASSERT_TRUE(settle([&] { return model()->hoveredID() == store->records()[2].id; }));
    const int scrolled = list()->verticalScrollBar()->value();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, g.time.center());
    EXPECT_EQ(current(), store->records()[2].id);
    EXPECT_FALSE(list()->showsActions(store->records()[0].id));
    EXPECT_EQ(list()->verticalScrollBar()->value(), scrolled);
    key(Qt::Key_Down);
    EXPECT_EQ(current(), store->records()[3].id) << "the keys go on from the pressed row";
}

TEST_F(HistoryKeyboardTest, DeleteKeepsTheScrollPositionAsTheTrashButtonDoes) {
    open(200);
    list()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 60; ++i) {
        key(Qt::Key_Down);
    }
    // Up from the bottom edge, to a record followed by one of the same day: the next record
    // takes its place on screen.
    key(Qt::Key_Up);
    while (model()->row(list()->currentIndex().row() + 1).kind !=
           DictationListView::RowKind::record) {
        key(Qt::Key_Up);
    }
    QScrollBar* bar = list()->verticalScrollBar();
    ASSERT_GT(bar->value(), 0);
    const int before = bar->value();
    const int y = list()->visualRect(list()->currentIndex()).top();
    key(Qt::Key_Delete);
    list()->doItemsLayout();
    EXPECT_EQ(bar->value(), before);
    EXPECT_EQ(list()->visualRect(list()->currentIndex()).top(), y);
    expectCurrentInView();
}

TEST_F(HistoryKeyboardTest, RowsOfferCopyAndDeleteToAssistiveTechnology) {
    open(6);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    QAccessibleInterface* header = iface->child(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::Heading);
    EXPECT_EQ(header->text(QAccessible::Name), "Today");

    const int index = model()->recordRowNear(2, 1);
    QAccessibleInterface* row = iface->child(index);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    const QString text = row->text(QAccessible::Name);
    EXPECT_EQ(text, model()->row(index).record.text);
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_THAT(actions->actionNames(), ElementsAre("Copy transcript", "Delete"));
    EXPECT_EQ(iface->indexOfChild(row), index);

    actions->doAction(QStringLiteral("Copy transcript"));
    EXPECT_EQ(clipboard.texts, QStringList{text});
    const QUuid id = model()->row(index).record.id;
    actions->doAction(QStringLiteral("Delete"));
    EXPECT_FALSE(stored(id));
    EXPECT_EQ(store->records().size(), 5);
    EXPECT_FALSE(row->isValid()) << "the object of a deleted row names nothing";
}

TEST_F(HistoryKeyboardTest, RowObjectsStayFewHoweverOftenTheTreeIsWalked) {
    open(2000);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list());
    auto* accessible = static_cast<DictationListAccessible*>(iface);
    ASSERT_EQ(iface->childCount(), model()->rowCount());
    const int onScreen = list()->viewport()->height() / list()->delegate()->headerHeight() + 2;
    const int bound = DictationListAccessible::kKept + onScreen + 1;
    int most = 0;
    // The whole tree twice, as a screen reader's walk asks for it: every child and its name.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* child = iface->child(i);
            ASSERT_NE(child, nullptr);
            ASSERT_EQ(iface->indexOfChild(child), i);
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty());
            most = qMax(most, accessible->rowObjects());
        }
    }
    EXPECT_LE(most, bound);
    EXPECT_GT(model()->rowCount(), 2000);

    // The rows on screen keep their objects: the same ones however often they are asked for.
    QAccessibleInterface* top = iface->child(1);
    for (int i = 0; i < iface->childCount(); ++i) {
        iface->child(i);
    }
    EXPECT_EQ(iface->child(1), top);
    EXPECT_FALSE(top->state().invisible);
    EXPECT_TRUE(iface->child(1500)->state().invisible);
}
