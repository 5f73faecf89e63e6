#include "engine/overlay/OverlayView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "engine/core/ShownText.h"
#include "engine/overlay/Spinner.h"

namespace {

constexpr int kSpinnerSize = 15;
// Far more than the message's lines can show (two of at most 520 pixels); laying out a server's
// whole message could take minutes.
constexpr qsizetype kLaidOutCharacters = 600;

struct LaidOutText {
    QStringList lines;  // at most the shown lines; the last one elided when text was left over
    double width = 0;
    double height = 0;
};

// Lays the message out in lines of at most wrapWidth (0: one line per paragraph), keeping the
// first maxLines.
LaidOutText layOut(QString text, const QFont& font, double wrapWidth, int maxLines) {
    const bool wraps = wrapWidth > 0;
    text = ShownText::head(text, kLaidOutCharacters);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    struct Line {
        int start;
        int length;
        double width;
        double height;
    };
    QList<Line> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wraps ? wrapWidth : 1e6);
        lines.append({line.textStart(), line.textLength(), line.naturalTextWidth(), line.height()});
    }
    layout.endLayout();

    LaidOutText result;
    const QFontMetricsF metrics(font);
    const int shown = std::min<int>(lines.size(), maxLines);
    for (int i = 0; i < shown; ++i) {
        const Line& line = lines[i];
        QString part = text.mid(line.start, line.length);
        if (i == shown - 1 && lines.size() > shown) {
            part = metrics.elidedText(text.mid(line.start).simplified(), Qt::ElideRight,
                                      wraps ? wrapWidth : line.width);
        }
        result.lines.append(part.trimmed());
        result.width = std::max(result.width, line.width);
        result.height += line.height;
    }
    return result;
}

}  // namespace

OverlayView::OverlayView(OverlayModel* model, std::optional<int> messageWidth, int barWidth,
                         int barSpacing, int meterHeight, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_messageWidth(messageWidth),
      m_barWidth(barWidth),
      m_barSpacing(barSpacing),
      m_meterHeight(meterHeight),
      m_spinner(new Spinner(kSpinnerSize, this)),
      m_from(model->levels()),
      m_shown(model->levels()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setColor(QColor::fromRgbF(1, 1, 1, 0.9));
    m_levelAnimation.setDuration(kLevelAnimationMs);
    m_levelAnimation.setEasingCurve(QEasingCurve::OutCubic);
    m_levelAnimation.setStartValue(0.0);
    m_levelAnimation.setEndValue(1.0);
    connect(&m_levelAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        const QList<double>& target = m_model->levels();
        m_shown = target;
        for (int i = 0; i < target.size() && i < m_from.size(); ++i) {
            m_shown[i] = m_from[i] + (target[i] - m_from[i]) * t;
        }
        update();
    });
    auto refresh = [this] {
        m_spinner->setVisible(m_model && m_model->state() == TarvelState::processing);
        update();
    };
    connect(model, &OverlayModel::stateChanged, this, refresh);
    connect(model, &OverlayModel::messageChanged, this, refresh);
    connect(model, &OverlayModel::toneChanged, this, refresh);
    connect(model, &OverlayModel::levelsChanged, this, &OverlayView::levelsChanged);
    m_spinner->setVisible(model->state() == TarvelState::processing);
    layoutSpinner();
}

void OverlayView::setMessageWidth(std::optional<int> width) {
    m_messageWidth = width;
    update();
}

QFont OverlayView::messageFont() const {
    QFont font = this->font();
    font.setPixelSize(kMessageFontPixels);
    font.setWeight(QFont::Medium);
    return font;
}

int OverlayView::messageTextWidth() const {
    return *m_messageWidth - 2 * kPaddingX - kMessageIconSize - kRowSpacing;
}

QSize OverlayView::fittingSize() const {
    if (!m_model || m_model->state() != TarvelState::idle || !m_model->message()) {
        return {kWidth, kHeight};
    }
    const double textWidth = m_messageWidth ? std::max(1, messageTextWidth()) : 0;
    const LaidOutText text =
        layOut(*m_model->message(), messageFont(), textWidth, kMaxMessageLines);
    const double width = m_messageWidth
                             ? double(*m_messageWidth)
                             : 2 * kPaddingX + kMessageIconSize + kRowSpacing + text.width;
    const double height = 2 * kPaddingY + std::max<double>(kMessageIconSize, text.height);
    int w = static_cast<int>(std::ceil(width));
    const int h = static_cast<int>(std::ceil(height));
    if (!m_messageWidth) {
        w = std::max(w, kWidth);
    }
    return {w, std::max(h, kHeight)};
}

OverlayView::Bar OverlayView::bar(double level, int barWidth, int meterHeight) {
    const double c = std::clamp(std::isnan(level) ? 0.0 : level, 0.0, 1.0);
    return {barWidth + c * (meterHeight - barWidth), 0.55 + 0.45 * c};
}

QList<OverlayView::Bar> OverlayView::shownBars() const {
    QList<Bar> bars;
    for (double level : m_shown) {
        bars.append(bar(level, m_barWidth, m_meterHeight));
    }
    return bars;
}

void OverlayView::levelsChanged() {
    m_from = m_shown;
    if (m_from.size() != m_model->levels().size()) {
        m_from = m_model->levels();
    }
    m_levelAnimation.stop();
    if (isVisible()) {
        m_levelAnimation.start();
    } else {
        m_shown = m_model->levels();
    }
}

void OverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSpinner();
}

void OverlayView::layoutSpinner() {
    m_spinner->move((width() - kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
}

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    // Without a blur behind the window, a dark translucent fill stands in for the material.
    painter.fillPath(capsule, QColor(58, 58, 62, 200));
    painter.fillPath(capsule, QColor::fromRgbF(0, 0, 0, 0.45));

    if (m_model) {
        switch (m_model->state()) {
            case TarvelState::recording:
                drawMeter(painter);
                break;
            case TarvelState::processing:
                break;  // the spinner child draws itself
            case TarvelState::idle:
                if (m_model->message()) {
                    drawMessage(painter);
                } else {
                    const double size = kCheckmarkSize;
                    drawToneIcon(painter, OverlayTone::success,
                                 QRectF((width() - size) / 2, (height() - size) / 2, size, size));
                }
                break;
        }
    }

    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.14), 1.0));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

void OverlayView::drawMeter(QPainter& painter) {
    const int count = m_shown.size();
    const double total = count * m_barWidth + std::max(0, count - 1) * m_barSpacing;
    double x = (kWidth - total) / 2 + (width() - kWidth) / 2.0;
    const double middle = height() / 2.0;
    painter.setPen(Qt::NoPen);
    for (const Bar& b : shownBars()) {
        painter.setBrush(QColor::fromRgbF(1, 1, 1, b.opacity));
        const QRectF r(x, middle - b.height / 2, m_barWidth, b.height);
        painter.drawRoundedRect(r, m_barWidth / 2.0, m_barWidth / 2.0);
        x += m_barWidth + m_barSpacing;
    }
}

void OverlayView::drawMessage(QPainter& painter) {
    const QFont font = messageFont();
    const double textLeft = kPaddingX + kMessageIconSize + kRowSpacing;
    const double textWidth = m_messageWidth ? std::max(1, messageTextWidth()) : 0;
    const LaidOutText text = layOut(*m_model->message(), font, textWidth, kMaxMessageLines);
    const QFontMetricsF metrics(font);
    const double lineHeight =
        text.lines.isEmpty() ? metrics.height() : text.height / text.lines.size();
    const double contentHeight = std::max<double>(kMessageIconSize, text.height);
    const double top = std::max<double>(kPaddingY, (height() - contentHeight) / 2);
    const double iconTop = top + std::max(0.0, (lineHeight - kMessageIconSize) / 2);
    drawToneIcon(painter, m_model->tone(),
                 QRectF(kPaddingX, iconTop, kMessageIconSize, kMessageIconSize));

    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.92));
    double y = top + (text.height < kMessageIconSize ? (kMessageIconSize - text.height) / 2 : 0);
    for (const QString& line : text.lines) {
        painter.drawText(QPointF(textLeft, y + metrics.ascent()), line);
        y += lineHeight;
    }
}

void OverlayView::drawToneIcon(QPainter& painter, OverlayTone tone, const QRectF& box) {
    const OverlayToneColour c = colour(tone);
    const QColor fill(c.red, c.green, c.blue);
    const QColor cutout(30, 30, 32);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const double s = box.width();
    auto at = [&](double fx, double fy) { return QPointF(box.x() + fx * s, box.y() + fy * s); };
    switch (tone) {
        case OverlayTone::success: {
            QPen pen(fill, std::max(1.8, s * 0.14));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            QPainterPath tick(at(0.12, 0.55));
            tick.lineTo(at(0.40, 0.82));
            tick.lineTo(at(0.88, 0.18));
            painter.drawPath(tick);
            break;
        }
        case OverlayTone::warning: {
            QPainterPath triangle(at(0.5, 0.06));
            triangle.lineTo(at(0.97, 0.92));
            triangle.lineTo(at(0.03, 0.92));
            triangle.closeSubpath();
            painter.setPen(QPen(fill, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(fill);
            painter.drawPath(triangle);
            painter.setPen(Qt::NoPen);
            painter.setBrush(cutout);
            painter.drawRoundedRect(QRectF(at(0.44, 0.34), at(0.56, 0.66)), 0.06 * s, 0.06 * s);
            painter.drawEllipse(QRectF(at(0.43, 0.72), at(0.57, 0.86)));
            break;
        }
        case OverlayTone::failure: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(box);
            painter.setBrush(cutout);
            painter.drawRoundedRect(QRectF(at(0.44, 0.2), at(0.56, 0.58)), 0.06 * s, 0.06 * s);
            painter.drawEllipse(QRectF(at(0.43, 0.66), at(0.57, 0.8)));
            break;
        }
    }
    painter.restore();
}
