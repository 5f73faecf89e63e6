#include "dashboard/DictationListPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "dashboard/DashboardStyle.h"
#include "dashboard/DictationList.h"
#include "dashboard/DictationListView.h"
#include "dashboard/Symbol.h"
#include "engine/core/ShownText.h"

namespace {

QLabel* symbolLabel(const QString& name, int size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Symbol::pixmap(name, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

void setSecondary(QLabel* label, bool tertiary = false) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText,
               tertiary ? DashboardStyle::tertiary(p) : DashboardStyle::secondary(p));
    label->setPalette(p);
}

}  // namespace

DictationListPage::DictationListPage(HistoryStore& store, Settings& settings,
                                     ClipboardService* clipboard, QWidget* parent)
    : QWidget(parent),
      m_model(new DictationListView(store, settings, clipboard, nullptr, {}, this)) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(16);
    page->addLayout(header);

    auto* greetingRow = new QHBoxLayout;
    m_greeting = new QLabel(QStringLiteral("Welcome back, Dovrane"), this);
    m_greeting->setFont(DashboardStyle::font(26, QFont::DemiBold));
    m_clear = new QPushButton(QStringLiteral("Clear history"), this);
    greetingRow->addWidget(m_greeting, 0, Qt::AlignBaseline);
    greetingRow->addStretch(1);
    greetingRow->addWidget(m_clear, 0, Qt::AlignBaseline);
    header->addLayout(greetingRow);

    m_statsSlot = new QVBoxLayout;
    m_statsSlot->setContentsMargins(0, 0, 0, 0);
    m_statsSlot->setSpacing(0);
    header->addLayout(m_statsSlot);

    auto* searchBox = new QFrame(this);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    QColor fill = DashboardStyle::quaternary(palette());
    fill.setAlphaF(0.5f * fill.alphaF());
    searchBox->setStyleSheet(QStringLiteral("#searchBox { background: %1; border-radius: 8px; }")
                                 .arg(fill.name(QColor::HexArgb)));
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 7, 10, 7);
    searchRow->setSpacing(8);
    searchRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 14,
                                     DashboardStyle::secondary(palette()), this));
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search transcripts"));
    m_search->setAccessibleName(QStringLiteral("Search transcripts"));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    searchRow->addWidget(m_search, 1);
    m_clearSearch = new QToolButton(searchBox);
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(
        Symbol::icon(QStringLiteral("xmark.circle.fill"), DashboardStyle::secondary(palette())));
    m_clearSearch->setIconSize(QSize(14, 14));
    m_clearSearch->setAccessibleName(QStringLiteral("Clear search"));
    m_clearSearch->setToolTip(QStringLiteral("Clear search"));
    m_clearSearch->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    searchRow->addWidget(m_clearSearch);
    header->addWidget(searchBox);

    m_saveFailure = new QLabel(this);
    m_saveFailure->setTextFormat(Qt::PlainText);
    m_saveFailure->setWordWrap(true);
    m_saveFailure->setFont(DashboardStyle::font(DashboardStyle::kCaption));
    QPalette warning = m_saveFailure->palette();
    warning.setColor(QPalette::WindowText, DashboardStyle::red());
    m_saveFailure->setPalette(warning);
    m_saveFailure->setContentsMargins(20, 0, 20, 8);
    m_saveFailure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    page->addWidget(m_saveFailure);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    page->addWidget(divider);

    m_stack = new QStackedWidget(this);
    page->addWidget(m_stack, 1);
    m_list = new DictationList(m_model, m_stack);
    m_stack->addWidget(m_list);

    auto* empty = new QWidget(m_stack);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(
        symbolLabel(QStringLiteral("waveform"), 32, DashboardStyle::tertiary(palette()), empty), 0,
        Qt::AlignHCenter);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    setSecondary(m_emptyTitle);
    emptyLayout->addWidget(m_emptyTitle);
    m_emptyCaption = new QLabel(empty);
    m_emptyCaption->setTextFormat(Qt::PlainText);
    m_emptyCaption->setAlignment(Qt::AlignCenter);
    m_emptyCaption->setFont(DashboardStyle::font(DashboardStyle::kCaption));
    setSecondary(m_emptyCaption, true);
    emptyLayout->addWidget(m_emptyCaption);
    emptyLayout->addStretch(1);
    m_stack->addWidget(empty);

    // Every change of the text, typed or set by assistive technology; the model's own text never
    // differs from the field's, so setting it back changes nothing.
    connect(m_search, &QLineEdit::textChanged, m_model, &DictationListView::setSearch);
    connect(m_clearSearch, &QToolButton::clicked, this, [this] {
        m_search->clear();
        m_model->setSearch(QString());
        m_search->setFocus();
    });
    connect(m_clear, &QPushButton::clicked, m_model, &DictationListView::requestClear);
    connect(m_model, &DictationListView::pageChanged, this, &DictationListPage::refresh);
    connect(m_model, &DictationListView::confirmingClearChanged, this,
            [this] { showClearDialog(m_model->confirmingClear()); });
    refresh();
}

void DictationListPage::refresh() {
    m_clear->setEnabled(m_model->clearEnabled());
    m_clearSearch->setVisible(!m_model->search().isEmpty());
    if (m_search->text() != m_model->search()) {
        m_search->setText(m_model->search());
    }
    const std::optional<QString> failure = m_model->saveFailure();
    m_saveFailure->setVisible(failure.has_value());
    m_saveFailure->setText(ShownText::head(failure.value_or(QString()), ShownText::kWindowLimit));
    if (m_model->showsEmptyState()) {
        m_emptyTitle->setText(m_model->emptyTitle());
        const std::optional<QString> caption = m_model->emptyCaption();
        m_emptyCaption->setVisible(caption.has_value());
        m_emptyCaption->setText(caption.value_or(QString()));
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(0);
    }
    if (m_dialog) {
        m_dialog->setText(m_model->clearTitle());
    }
}

void DictationListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->setShown(true);
}

void DictationListPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window's page stays visible to Qt and is kept up to date.
    m_model->setShown(isVisible());
}

void DictationListPage::showClearDialog(bool show) {
    if (!show) {
        if (m_dialog) {
            m_dialog->close();
            m_dialog->deleteLater();
        }
        return;
    }
    if (m_dialog) {
        return;
    }
    // Opened, not run: the page may be rebuilt while the dialog is up.
    auto* box = new QMessageBox(this);
    box->setIcon(QMessageBox::Warning);
    box->setText(m_model->clearTitle());
    box->setInformativeText(DictationListView::clearMessage());
    QPushButton* confirm =
        box->addButton(QStringLiteral("Clear history"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        const bool confirmed = box->clickedButton() == confirm;
        m_dialog.clear();
        box->deleteLater();
        if (confirmed) {
            m_model->confirmClear();
        } else {
            m_model->cancelClear();
        }
    });
    m_dialog = box;
    box->open();
}
