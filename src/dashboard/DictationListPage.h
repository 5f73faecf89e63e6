#pragma once

#include <QPointer>
#include <QWidget>

class ClipboardService;
class DictationList;
class DictationListView;
class HistoryStore;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class Settings;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The history page's widget, which binds a DictationListView of its own (made afresh with each
// page): greeting and "Clear history", the statistics slot, the search field, the line that says
// a change could not be saved, and the DictationList or its empty state.
class DictationListPage : public QWidget {
    Q_OBJECT
public:
    DictationListPage(HistoryStore& store, Settings& settings, ClipboardService* clipboard,
                      QWidget* parent = nullptr);

    DictationListView* model() const { return m_model; }
    DictationList* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    // The place under the greeting for the strip of history figures.
    QVBoxLayout* statsSlot() const { return m_statsSlot; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showClearDialog(bool show);

    DictationListView* m_model;
    QLabel* m_greeting;
    QPushButton* m_clear;
    QVBoxLayout* m_statsSlot;
    QLineEdit* m_search;
    QToolButton* m_clearSearch;
    QLabel* m_saveFailure;
    QStackedWidget* m_stack;
    DictationList* m_list;
    QLabel* m_emptyTitle;
    QLabel* m_emptyCaption;
    QPointer<QMessageBox> m_dialog;
};
