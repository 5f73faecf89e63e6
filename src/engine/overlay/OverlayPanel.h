#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "engine/dictation/ports/OverlayPort.h"
#include "engine/overlay/OverlayModel.h"

class OverlayView;
class QWidget;

// The floating capsule at the bottom centre of the screen. It never takes the keyboard focus and
// lets the mouse through.
class OverlayPanel : public QObject, public OverlayPort {
    Q_OBJECT
public:
    static constexpr int kBottomMargin = 36;
    static constexpr int kMaximumMessageWidth = 520;
    static constexpr int kScreenMargin = 80;
    static constexpr int kBarWidth = 3;
    static constexpr int kBarSpacing = 3;
    static constexpr int kMeterHeight = 20;

    // The visible frame of the main screen (without panels and docks), or none without a screen.
    using ScreenFrame = std::function<std::optional<QRect>()>;

    // Without a screen function, the primary screen's available geometry is used.
    explicit OverlayPanel(OverlayModel* model, ScreenFrame screenFrame = {},
                          QObject* parent = nullptr);
    ~OverlayPanel() override;

    void show(TarvelState state, const std::optional<QString>& message, OverlayTone tone) override;
    void hide(double afterSeconds) override;
    void push(double level) override;
    void resetLevels() override;

    OverlayModel* model() const { return m_model; }
    // The window, once the first show has built it.
    QWidget* window() const;
    OverlayView* view() const { return m_panel.get(); }
    bool isShown() const;

    static std::optional<QRect> primaryScreenFrame();

private:
    void build();
    void resize(TarvelState state, const std::optional<QString>& message);
    int maximumWidth() const;
    void applyMask();

    QPointer<OverlayModel> m_model;
    ScreenFrame m_screenFrame;
    std::unique_ptr<OverlayView> m_panel;
    QTimer m_hideTimer;
};
