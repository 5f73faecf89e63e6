#include "dashboard/DictionaryPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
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
    m_list = new QListWidget(m_stack);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setAccessibleName(QStringLiteral("Terms"));
    m_stack->addWidget(m_list);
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
    m_list->clear();
    for (const QString& term : terms) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::AccessibleTextRole, term);
        auto* cell = new QWidget;
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(8, 4, 8, 4);
        auto* label = new QLabel(term, cell);
        cellLayout->addWidget(label, 1);
        auto* remove = new QToolButton(cell);
        remove->setAutoRaise(true);
        remove->setIcon(
            Symbol::icon(QStringLiteral("minus.circle"), DashboardStyle::secondary(palette())));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setAccessibleName(QStringLiteral("Remove"));
        remove->setAccessibleDescription(term);
        cellLayout->addWidget(remove);
        connect(remove, &QToolButton::clicked, m_model, [model = m_model, term] {
            // After this click returns: removing rebuilds the list this button is in.
            QMetaObject::invokeMethod(
                model, [model, term] { model->remove(term); }, Qt::QueuedConnection);
        });
        item->setSizeHint(cell->sizeHint());
        m_list->setItemWidget(item, cell);
    }
    m_stack->setCurrentIndex(terms.isEmpty() ? 1 : 0);
}
