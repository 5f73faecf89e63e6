#include "dashboard/DashboardWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

DashboardWindow::DashboardWindow(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Window), m_menuBar(new QMenuBar(this)), m_content(content) {
    // A menu bar of this window, never a global one of its own.
    m_menuBar->setNativeMenuBar(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_content);
}

void DashboardWindow::closeEvent(QCloseEvent* event) {
    // Qt would destroy the native window on close; the dashboard is kept for the whole process.
    event->ignore();
    hide();
}
