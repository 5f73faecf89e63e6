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

void DashboardWindow::setContentMinimumSize(const QSize& size) {
    // The layout adds the menu bar's height (at the width of the moment) to the window's minimum.
    m_content->setMinimumSize(size);
}

void DashboardWindow::resizeContent(const QSize& size) {
    int bar = m_menuBar->heightForWidth(size.width());
    if (bar < 0) {
        bar = m_menuBar->sizeHint().height();
    }
    resize(size.width(), size.height() + bar);
}

void DashboardWindow::closeEvent(QCloseEvent* event) {
    // Qt would destroy the native window on close; the dashboard is kept for the whole process.
    event->ignore();
    hide();
}
