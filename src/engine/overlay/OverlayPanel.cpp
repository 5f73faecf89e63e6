#include "engine/overlay/OverlayPanel.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "engine/core/Logging.h"
#include "engine/overlay/OverlayView.h"

namespace {

const char* stateName(TarvelState state) {
    switch (state) {
        case TarvelState::recording:
            return "recording";
        case TarvelState::processing:
            return "processing";
        case TarvelState::idle:
            break;
    }
    return "idle";
}

}  // namespace

OverlayPanel::OverlayPanel(OverlayModel* model, ScreenFrame screenFrame, QObject* parent)
    : QObject(parent), m_model(model), m_screenFrame(std::move(screenFrame)) {
    if (!m_screenFrame) {
        m_screenFrame = &OverlayPanel::primaryScreenFrame;
    }
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        if (m_panel) {
            qCDebug(lcOverlay) << "hide";
            m_panel->hide();
        }
    });
}

OverlayPanel::~OverlayPanel() = default;

std::optional<QRect> OverlayPanel::primaryScreenFrame() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        return screen->availableGeometry();
    }
    return std::nullopt;
}

QWidget* OverlayPanel::window() const {
    return m_panel.get();
}

bool OverlayPanel::isShown() const {
    return m_panel && m_panel->isVisible();
}

void OverlayPanel::show(TarvelState state, const std::optional<QString>& message,
                        OverlayTone tone) {
    m_hideTimer.stop();
    m_model->setState(state);
    m_model->setMessage(message);
    m_model->setTone(tone);
    if (!m_panel) {
        build();
    }
    resize(state, message);
    if (const std::optional<QRect> frame = m_screenFrame()) {
        const int x = frame->x() + frame->width() / 2 - m_panel->width() / 2;
        const int y = frame->y() + frame->height() - kBottomMargin - m_panel->height();
        m_panel->move(x, y);
    }
    qCDebug(lcOverlay) << "show" << stateName(state) << (message ? "with message" : "");
    m_panel->show();
    m_panel->raise();
}

void OverlayPanel::hide(double afterSeconds) {
    m_hideTimer.stop();
    // A delay of 0 or less still waits for the next turn of the event loop, so a show in the
    // same turn cancels it.
    const double ms = afterSeconds > 0 ? std::ceil(afterSeconds * 1000.0) : 0.0;
    m_hideTimer.start(static_cast<int>(std::min(ms, 2'000'000'000.0)));
}

void OverlayPanel::push(double level) {
    QList<double> levels = m_model->levels();
    levels.append(level);
    if (levels.size() > OverlayModel::kLevelCount) {
        levels.remove(0, levels.size() - OverlayModel::kLevelCount);
    }
    m_model->setLevels(levels);
}

void OverlayPanel::resetLevels() {
    m_model->resetLevels();
}

void OverlayPanel::build() {
    m_panel =
        std::make_unique<OverlayView>(m_model, std::nullopt, kBarWidth, kBarSpacing, kMeterHeight);
    m_panel->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_panel->setFocusPolicy(Qt::NoFocus);
    m_panel->setWindowTitle(QStringLiteral("Dovrane Tarvel overlay"));
    m_panel->resize(OverlayView::kWidth, OverlayView::kHeight);
    applyMask();
}

void OverlayPanel::resize(TarvelState state, const std::optional<QString>& message) {
    if (!m_panel) {
        return;
    }
    QSize size(OverlayView::kWidth, OverlayView::kHeight);
    std::optional<int> messageWidth;
    if (state == TarvelState::idle && message) {
        const int max = maximumWidth();
        auto measure = [this](std::optional<int> width) {
            OverlayView probe(m_model, width, kBarWidth, kBarSpacing, kMeterHeight);
            const QSize fitted = probe.fittingSize();
            if (fitted.width() > 1 && fitted.height() > 1) {
                return fitted;
            }
            return QSize(OverlayView::kWidth, OverlayView::kHeight);
        };
        QSize fitted = measure(std::nullopt);
        if (fitted.width() > max) {
            fitted = measure(max);
            messageWidth = max;
        }
        size = QSize(std::max(fitted.width(), OverlayView::kWidth),
                     std::max(fitted.height(), OverlayView::kHeight));
    }
    m_panel->setMessageWidth(messageWidth);
    m_panel->setFixedSize(size);
    applyMask();
}

int OverlayPanel::maximumWidth() const {
    const std::optional<QRect> frame = m_screenFrame();
    if (!frame) {
        return kMaximumMessageWidth;
    }
    return std::clamp(frame->width() - kScreenMargin, OverlayView::kWidth, kMaximumMessageWidth);
}

void OverlayPanel::applyMask() {
    // Without a compositor the corners would show as a rectangle: cut the capsule out.
    const QRectF bounds(QPointF(0, 0), QSizeF(m_panel->size()));
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    m_panel->setMask(QRegion(capsule.toFillPolygon().toPolygon()));
}
