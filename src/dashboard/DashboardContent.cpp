#include "dashboard/DashboardContent.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <utility>

#include "dashboard/DashboardNavigation.h"
#include "dashboard/DashboardStyle.h"
#include "dashboard/DashboardView.h"
#include "dashboard/PageStyle.h"
#include "dashboard/SidebarRowDelegate.h"
#include "dashboard/Symbol.h"
#include "dashboard/TileIcon.h"
#include "engine/core/ShownText.h"

DashboardContent::DashboardContent(DashboardView* view, DashboardContext context, QWidget* parent)
    : QWidget(parent), m_view(view), m_context(context) {
    m_view->setParent(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    buildSidebar(split);

    auto* detail = new QWidget(split);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);

    QPushButton* open = buildBanner(detail);
    detailLayout->addWidget(m_banner);

    m_pageHost = new QVBoxLayout;
    m_pageHost->setContentsMargins(0, 0, 0, 0);
    detailLayout->addLayout(m_pageHost, 1);

    split->addWidget(m_sidebar);
    split->addWidget(detail);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 760});

    DashboardNavigation& nav = DashboardNavigation::shared();
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [](int row) {
        if (row >= 0 && row < DashboardSections::all().size()) {
            DashboardNavigation::shared().setSection(DashboardSections::all()[row]);
        }
    });
    // A click on the chosen row, with or without Ctrl, never leaves nothing chosen.
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_sidebar->selectedItems().isEmpty()) {
            selectRow(DashboardNavigation::shared().section());
        }
    });
    connect(&nav, &DashboardNavigation::sectionChanged, this, [this](DashboardSection section) {
        selectRow(section);
        showSection(section);
    });
    connect(open, &QPushButton::clicked, m_view, &DashboardView::openSettings);
    connect(m_view, &DashboardView::hasCredentialChanged, this, &DashboardContent::refreshBanner);
    connect(m_view, &DashboardView::bannerTextChanged, this, &DashboardContent::refreshBanner);

    selectRow(nav.section());
    showSection(nav.section());
    refreshBanner();
}

// The list of sections, each with its tile.
void DashboardContent::buildSidebar(QWidget* parent) {
    m_sidebar = new QListWidget(parent);
    m_sidebar->setAccessibleName(QStringLiteral("Sections"));
    m_sidebar->setMinimumWidth(180);
    m_sidebar->setMaximumWidth(240);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(28, 28));
    m_sidebar->setSpacing(0);
    m_sidebar->setItemDelegate(new SidebarRowDelegate(m_sidebar));
    for (DashboardSection section : DashboardSections::all()) {
        const TileIcon tile{DashboardSections::symbol(section),
                            DashboardSections::tileColours(section), 28};
        // The same tile when chosen: the style would tint a selected icon.
        const QPixmap image = tile.pixmap(devicePixelRatioF());
        QIcon icon(image);
        icon.addPixmap(image, QIcon::Selected);
        auto* item = new QListWidgetItem(icon, DashboardSections::title(section), m_sidebar);
        item->setData(Qt::UserRole, int(section));
    }
}

// The line that says the back end has no credential; its "Open Settings" button is returned.
QPushButton* DashboardContent::buildBanner(QWidget* parent) {
    m_banner = new QFrame(parent);
    m_banner->setObjectName(QStringLiteral("credentialBanner"));
    QColor tint = DashboardStyle::orange();
    tint.setAlphaF(0.12f);
    m_banner->setStyleSheet(
        QStringLiteral("#credentialBanner { background: %1; border-bottom: 1px solid %2; }")
            .arg(tint.name(QColor::HexArgb),
                 DashboardStyle::quaternary(palette()).name(QColor::HexArgb)));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(20, 12, 20, 12);
    bannerRow->setSpacing(10);
    auto* warning = new QLabel(m_banner);
    warning->setPixmap(Symbol::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 16,
                                      DashboardStyle::orange(), devicePixelRatioF()));
    bannerRow->addWidget(warning);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setFont(DashboardStyle::font(DashboardStyle::kCallout, QFont::Medium));
    bannerRow->addWidget(m_bannerText, 1);
    auto* open = new QPushButton(QStringLiteral("Open Settings"), m_banner);
    open->setDefault(false);
    open->setAutoDefault(false);
    PageStyle::makeProminent(open, true);
    bannerRow->addWidget(open);
    return open;
}

void DashboardContent::selectRow(DashboardSection section) {
    const int row = int(DashboardSections::all().indexOf(section));
    if (m_sidebar->currentRow() != row) {
        m_sidebar->setCurrentRow(row);
    }
    if (QListWidgetItem* item = m_sidebar->item(row); item && !item->isSelected()) {
        item->setSelected(true);
    }
}

void DashboardContent::showSection(DashboardSection section) {
    if (m_page) {
        // Later: the old page may be the sender of the signal that chose the new one.
        m_page->hide();
        m_pageHost->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_page = DashboardPages::make(section, m_context, this);
    m_pageHost->addWidget(m_page);
    m_page->show();
    m_pageLeftScreen = false;
}

void DashboardContent::refreshBanner() {
    m_bannerText->setText(ShownText::head(m_view->bannerText(), ShownText::kWindowLimit));
    m_banner->setVisible(!m_view->hasCredential());
}

void DashboardContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The settings form's view state belongs to one opening: a reopened dashboard gets a new one.
    if (!event->spontaneous() && std::exchange(m_pageLeftScreen, false) &&
        DashboardNavigation::shared().section() == DashboardSection::settings) {
        showSection(DashboardSection::settings);
    }
    m_view->windowShown();
}

void DashboardContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_pageLeftScreen = true;
    }
    m_view->windowHidden();
}
