#pragma once

#include <QPointer>
#include <QWidget>

#include "dashboard/DashboardPages.h"
#include "dashboard/DashboardSection.h"

class DashboardView;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// The dashboard window's content, bound to DashboardView and DashboardNavigation: the sidebar of
// sections, the credential banner, and the page of the chosen section.
class DashboardContent : public QWidget {
    Q_OBJECT
public:
    DashboardContent(DashboardView* view, DashboardContext context, QWidget* parent = nullptr);

    DashboardView* view() const { return m_view; }
    QListWidget* sidebar() const { return m_sidebar; }
    QFrame* banner() const { return m_banner; }
    QWidget* page() const { return m_page; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildSidebar(QWidget* parent);
    QPushButton* buildBanner(QWidget* parent);
    void showSection(DashboardSection section);
    void selectRow(DashboardSection section);
    void refreshBanner();

    DashboardView* m_view;
    DashboardContext m_context;
    QListWidget* m_sidebar;
    QFrame* m_banner;
    QLabel* m_bannerText;
    QVBoxLayout* m_pageHost;
    QPointer<QWidget> m_page;
    // The window was closed since the page was made.
    bool m_pageLeftScreen = false;
};
