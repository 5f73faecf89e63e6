#include "dashboard/DictionaryPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "dashboard/DashboardStyle.h"
#include "dashboard/DictionaryView.h"
#include "dashboard/Symbol.h"

DictionaryPage::DictionaryPage(Settings& settings, QWidget* parent)
    : QWidget(parent), m_model(new DictionaryView(settings, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Dictionary"), this);
    title->setFont(DashboardStyle::font(26, QFont::DemiBold));
    layout->addWidget(title);

    auto* explanation = new QLabel(
        QStringLiteral("Names, brands and jargon Dovrane Tarvel should spell correctly. These are "
                       "sent with every transcription."),
        this);
    explanation->setWordWrap(true);
    explanation->setFont(DashboardStyle::font(DashboardStyle::kCallout));
    QPalette secondary = explanation->palette();
    secondary.setColor(QPalette::WindowText, DashboardStyle::secondary(secondary));
    explanation->setPalette(secondary);
    layout->addWidget(explanation);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("Add a term"));
    m_field->setAccessibleName(QStringLiteral("Add a term"));
    m_add = new QPushButton(QStringLiteral("Add"), this);
    row->addWidget(m_field, 1);
    row->addWidget(m_add);
    layout->addLayout(row);

    m_stack = new QStackedWidget(this);
    // Rows of real widgets, not list items: item widgets of a list view are out of the
    // accessibility tree and out of the Tab chain.
    auto* scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_list = new QWidget(scroll);
    m_list->setAccessibleName(QStringLiteral("Terms"));
    m_list->setBackgroundRole(QPalette::Base);
    m_list->setAutoFillBackground(true);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_rows->addStretch(1);
    scroll->setWidget(m_list);
    m_stack->addWidget(scroll);
    auto* none = new QLabel(QStringLiteral("No terms yet."), m_stack);
    none->setAlignment(Qt::AlignCenter);
    none->setPalette(secondary);
    m_stack->addWidget(none);
    layout->addWidget(m_stack, 1);

    // Typed or set by assistive technology alike.
    connect(m_field, &QLineEdit::textChanged, m_model, &DictionaryView::setNewTerm);
    connect(m_field, &QLineEdit::returnPressed, m_model, &DictionaryView::add);
    connect(m_add, &QPushButton::clicked, m_model, &DictionaryView::add);
    connect(m_model, &DictionaryView::termsChanged, this, &DictionaryPage::refreshTerms);
    connect(m_model, &DictionaryView::newTermChanged, this, &DictionaryPage::refreshField);
    refreshTerms();
    refreshField();
}

void DictionaryPage::refreshField() {
    if (m_field->text() != m_model->newTerm()) {
        m_field->setText(m_model->newTerm());
    }
    m_add->setEnabled(m_model->canAdd());
}

void DictionaryPage::refreshTerms() {
    const QStringList terms = m_model->terms();
    // The stretch at the end stays; the rows before it are replaced.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* old = item->widget()) {
            // Later: the row's own button may be what removed its term.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const QIcon icon =
        Symbol::icon(QStringLiteral("minus.circle"), DashboardStyle::secondary(palette()));
    for (int i = 0; i < terms.size(); ++i) {
        const QString& term = terms[i];
        auto* cell = new QWidget(m_list);
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(8, 4, 8, 4);
        auto* label = new QLabel(term, cell);
        label->setTextFormat(Qt::PlainText);
        cellLayout->addWidget(label, 1);
        auto* remove = new QPushButton(cell);
        remove->setFlat(true);
        remove->setIcon(icon);
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove ") + term);
        remove->setFocusPolicy(Qt::StrongFocus);
        cellLayout->addWidget(remove);
        connect(remove, &QPushButton::clicked, m_model, [this, term, i] {
            // After this click returns: removing rebuilds the rows this button is in. Focus
            // moves to the row that takes this one's place, so the keyboard user stays in the
            // list.
            QMetaObject::invokeMethod(
                this,
                [this, term, i] {
                    m_model->remove(term);
                    focusRemoveButton(i);
                },
                Qt::QueuedConnection);
        });
        m_rows->insertWidget(i, cell);
    }
    m_stack->setCurrentIndex(terms.isEmpty() ? 1 : 0);
}

void DictionaryPage::focusRemoveButton(int row) {
    const int rows = m_rows->count() - 1;
    if (rows <= 0) {
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* cell = m_rows->itemAt(qMin(row, rows - 1))->widget();
    if (auto* button = cell ? cell->findChild<QPushButton*>() : nullptr) {
        button->setFocus(Qt::OtherFocusReason);
    }
}
