#include "settings/SettingsWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "settings/SettingsForm.h"

SettingsWindow::SettingsWindow(QWidget* parent) : SettingsWindow(new SettingsForm, parent) {}

SettingsWindow::SettingsWindow(SettingsForm* form, QWidget* parent)
    : QWidget(parent, Qt::Window), m_scroll(new QScrollArea(this)), m_form(form) {
    setWindowTitle(QStringLiteral("Dovrane Tarvel Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(form);
    layout->addWidget(m_scroll);

    // The form keeps its 520 even while the scroll bar shows.
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
    setMinimumWidth(kMinimumFormWidth + scrollBar);
    const QSize wanted = form->sizeHint();
    QSize size(std::max(wanted.width(), kMinimumFormWidth) + scrollBar, wanted.height());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        size.setHeight(std::min(size.height(), available.height() - 40));
        resize(size);
        move(available.center() - rect().center());
    } else {
        resize(size);
    }
}

void SettingsWindow::present() {
    show();
    raise();
    activateWindow();
}
