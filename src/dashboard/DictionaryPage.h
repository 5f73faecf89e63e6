#pragma once

#include <QWidget>

class DictionaryView;
class QLabel;
class QLineEdit;
class QPushButton;
class Settings;
class QStackedWidget;
class QVBoxLayout;

// The dictionary page: title, explanation, the add field with "Add", and the list of terms with
// a remove button each (or "No terms yet."). Binds to a DictionaryView of its own.
class DictionaryPage : public QWidget {
    Q_OBJECT
public:
    explicit DictionaryPage(Settings& settings, QWidget* parent = nullptr);

    DictionaryView* model() const { return m_model; }

private:
    void refreshTerms();
    void refreshField();
    // After a removal: the remove button of the row now at `row` (the last one when the list
    // got shorter), or the add field when none is left.
    void focusRemoveButton(int row);

    DictionaryView* m_model;
    QLineEdit* m_field;
    QPushButton* m_add;
    QStackedWidget* m_stack;
    QWidget* m_list;
    QVBoxLayout* m_rows;
};
