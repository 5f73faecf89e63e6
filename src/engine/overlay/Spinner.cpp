#include "engine/overlay/Spinner.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

QAccessibleInterface* accessibleSpinner(const QString& className, QObject* object) {
    if (className == QLatin1String("Spinner") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ProgressBar);
    }
    return nullptr;
}

}  // namespace

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleSpinner);
        return true;
    }();
    Q_UNUSED(installed);
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn.setStartValue(0.0);
    m_turn.setEndValue(360.0);
    m_turn.setDuration(kTurnMs);
    m_turn.setLoopCount(-1);
    m_turn.setEasingCurve(QEasingCurve::Linear);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
}

void Spinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_spinning = true;
    m_turn.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Nothing turns (or wakes the process) while the spinner is off screen.
    m_turn.stop();
    m_spinning = false;
    m_angle = 0;
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = m_size / 2.0;
    painter.translate(half, half);
    painter.rotate(m_spinning ? m_angle : 0.0);
    QPen pen(m_color.value_or(palette().color(QPalette::WindowText)), 2.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF ring(-half + 1, -half + 1, m_size - 2, m_size - 2);
    // From three o'clock, where a circle's outline begins, clockwise over 72 % of it (Qt angles
    // are in 1/16 degree, counter-clockwise).
    painter.drawArc(ring, 0, -static_cast<int>(0.72 * 360 * 16));
}
