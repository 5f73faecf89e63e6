#include "settings/DisclosureButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

constexpr int kGap = 6;
constexpr int kTurnMs = 150;

}  // namespace

DisclosureButton::DisclosureButton(QWidget* parent) : QToolButton(parent) {
    setCheckable(true);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_turning.setDuration(kTurnMs);
    connect(&m_turning, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_turn = value.toDouble();
        update();
    });
    connect(this, &QToolButton::toggled, this, [this](bool open) {
        m_turning.stop();
        if (!isVisible()) {
            // Nothing to watch turning: take the end state at once.
            m_turn = open ? 90 : 0;
            update();
            return;
        }
        m_turning.setStartValue(m_turn);
        m_turning.setEndValue(open ? 90.0 : 0.0);
        m_turning.start();
    });
}

int DisclosureButton::arrowSize() const {
    return std::max(8, fontMetrics().height() / 2 + 2);
}

QSize DisclosureButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(arrowSize() + kGap + metrics.horizontalAdvance(text()) + 4,
                 std::max(metrics.height(), arrowSize()) + 6);
}

QSize DisclosureButton::minimumSizeHint() const {
    return sizeHint();
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int a = arrowSize();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor ink = palette().color(group, QPalette::WindowText);

    // A small triangle pointing right, turned about its centre.
    painter.save();
    painter.translate(a / 2.0, height() / 2.0);
    painter.rotate(m_turn);
    QPainterPath arrow;
    const double r = a / 2.0 - 1;
    arrow.moveTo(-r * 0.6, -r);
    arrow.lineTo(r * 0.9, 0);
    arrow.lineTo(-r * 0.6, r);
    arrow.closeSubpath();
    painter.fillPath(arrow, ink);
    painter.restore();

    const QRect label = rect().adjusted(a + kGap, 0, 0, 0);
    painter.setPen(ink);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = label.adjusted(-2, 1, 0, -1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
