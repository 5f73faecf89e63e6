#include "app/InterimSettingsWindow.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "settings/HotkeyCaptureRow.h"
#include "settings/HotkeyRecorder.h"
#include "settings/HotkeyRow.h"
#include "settings/SettingsAccountSectionWidget.h"

InterimSettingsWindow::InterimSettingsWindow(SettingsAccountSection& account,
                                             HotkeyRecorder& recorder, TarvelController& controller,
                                             QWidget* parent)
    : QWidget(parent, Qt::Window), m_recorder(recorder) {
    setWindowTitle(QStringLiteral("Dovrane Tarvel Settings"));
    setMinimumWidth(520);
    auto* layout = new QVBoxLayout(this);

    auto* accountBox = new QGroupBox(QStringLiteral("Account"), this);
    auto* accountLayout = new QVBoxLayout(accountBox);
    accountLayout->addWidget(new SettingsAccountSectionWidget(account, accountBox));
    layout->addWidget(accountBox);

    auto* shortcutBox = new QGroupBox(QStringLiteral("Shortcut"), this);
    auto* shortcutLayout = new QVBoxLayout(shortcutBox);
    auto* hotkey = new QHBoxLayout;
    hotkey->addWidget(new QLabel(QStringLiteral("Hotkey"), shortcutBox));
    hotkey->addWidget(new HotkeyRow(recorder, controller, shortcutBox), 1);
    shortcutLayout->addLayout(hotkey);
    shortcutLayout->addWidget(new HotkeyCaptureRow(recorder, shortcutBox));
    layout->addWidget(shortcutBox);
    layout->addStretch(1);

    resize(520, 600);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

void InterimSettingsWindow::present() {
    show();
    raise();
    activateWindow();
}

void InterimSettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_recorder.cancel();
    }
}
