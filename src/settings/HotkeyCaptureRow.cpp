#include "settings/HotkeyCaptureRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/HotkeyRecorder.h"
#include "settings/SectionStyle.h"
#include "settings/SymbolLabel.h"

HotkeyCaptureRow::HotkeyCaptureRow(HotkeyRecorder& recorder, QWidget* parent)
    : QWidget(parent), m_recorder(recorder) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* prompt = new QLabel(QStringLiteral("Press your shortcut"), this);
    prompt->setFont(SectionStyle::calloutFont(this, true));
    m_pressed = new QLabel(this);
    m_pressed->setTextFormat(Qt::PlainText);
    QPalette palette = m_pressed->palette();
    palette.setColor(QPalette::WindowText, SectionStyle::secondary(this));
    m_pressed->setPalette(palette);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    line->addWidget(prompt);
    line->addWidget(m_pressed);
    line->addStretch(1);
    line->addWidget(cancel);
    layout->addLayout(line);
    layout->addWidget(SectionStyle::caption(
        QStringLiteral("Everything you press goes to Dovrane Tarvel until you do. Escape on its "
                       "own cancels."),
        this));
    m_hint = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), SectionStyle::kOrange,
                             SectionStyle::captionFont(this), this);
    layout->addWidget(m_hint);

    connect(cancel, &QPushButton::clicked, &m_recorder, &HotkeyRecorder::cancel);
    connect(&m_recorder, &HotkeyRecorder::capturingChanged, this, &HotkeyCaptureRow::refresh);
    connect(&m_recorder, &HotkeyRecorder::pressedChanged, this, &HotkeyCaptureRow::refresh);
    connect(&m_recorder, &HotkeyRecorder::hintChanged, this, &HotkeyCaptureRow::refresh);
    refresh();
}

void HotkeyCaptureRow::refresh() {
    setVisible(m_recorder.capturing());
    m_pressed->setText(m_recorder.pressed());
    m_pressed->setVisible(!m_recorder.pressed().isEmpty());
    m_hint->setText(m_recorder.hint().value_or(QString()));
    m_hint->setVisible(m_recorder.hint().has_value());
}
