#include "settings/HotkeyRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "engine/core/Settings.h"
#include "engine/dictation/TarvelController.h"
#include "settings/HotkeyRecorder.h"

namespace {

const QString kHotkeyKey = QStringLiteral("hotkeySpec");

}  // namespace

HotkeyRow::HotkeyRow(HotkeyRecorder& recorder, TarvelController& controller, QWidget* parent)
    : QWidget(parent), m_recorder(recorder), m_controller(controller) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_keyCap = new QLabel(this);
    m_keyCap->setAccessibleDescription(QStringLiteral("Shortcut"));
    QFont font = m_keyCap->font();
    font.setWeight(QFont::Medium);
    m_keyCap->setFont(font);
    QColor cap = palette().color(QPalette::Mid);
    cap.setAlphaF(0.6);
    m_keyCap->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; "
                                           "padding: 3px 8px; }")
                                .arg(cap.name(QColor::HexArgb)));
    m_change = new QPushButton(QStringLiteral("Change"), this);
    m_reset = new QPushButton(QStringLiteral("Reset to Fn + Space"), this);
    layout->addWidget(m_keyCap);
    layout->addWidget(m_change);
    layout->addWidget(m_reset);
    layout->addStretch(1);

    connect(m_change, &QPushButton::clicked, &m_recorder, &HotkeyRecorder::begin);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_recorder.cancel();
        m_controller.updateHotkey(HotkeySpec::defaultSpec());
    });
    connect(&m_recorder, &HotkeyRecorder::capturingChanged, this, &HotkeyRow::refresh);
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == kHotkeyKey) {
            refresh();
        }
    });
    refresh();
}

HotkeySpec HotkeyRow::storedSpec() {
    const QVariant stored = Settings::shared().value(kHotkeyKey);
    return HotkeySpec::decode(stored.isValid() ? std::optional<QString>(stored.toString())
                                               : std::nullopt);
}

bool HotkeyRow::canReset(const HotkeySpec& stored, bool capturing) {
    return capturing || !(stored == HotkeySpec::defaultSpec());
}

void HotkeyRow::refresh() {
    const HotkeySpec spec = storedSpec();
    const QString display = spec.displayString();
    if (m_keyCap->text() != display) {
        m_keyCap->setText(display);
    }
    m_change->setEnabled(!m_recorder.capturing());
    m_reset->setEnabled(canReset(spec, m_recorder.capturing()));
}
