#pragma once

#include <QList>
#include <QPointer>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "engine/overlay/OverlayModel.h"

class Spinner;

// The capsule drawn in the overlay panel: level bars, spinner, checkmark or a message.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 36;
    static constexpr int kMessageFontPixels = 13;
    static constexpr int kMessageIconSize = 15;
    static constexpr int kCheckmarkSize = 17;
    static constexpr int kRowSpacing = 8;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 9;
    static constexpr int kMaxMessageLines = 2;
    static constexpr int kLevelAnimationMs = 50;

    OverlayView(OverlayModel* model, std::optional<int> messageWidth, int barWidth, int barSpacing,
                int meterHeight, QWidget* parent = nullptr);

    std::optional<int> messageWidth() const { return m_messageWidth; }
    void setMessageWidth(std::optional<int> width);

    // The size the content asks for with the current model, unrounded results rounded up.
    QSize fittingSize() const;

    struct Bar {
        double height;
        double opacity;
    };
    // A level outside 0...1 draws like the nearest end.
    static Bar bar(double level, int barWidth, int meterHeight);
    // The bar heights and opacities drawn at this moment (they ease towards the model's levels).
    QList<Bar> shownBars() const;

    Spinner* spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont messageFont() const;
    int messageTextWidth() const;
    void layoutSpinner();
    void levelsChanged();
    void drawMessage(QPainter& painter);
    void drawMeter(QPainter& painter);
    static void drawToneIcon(QPainter& painter, OverlayTone tone, const QRectF& box);

    QPointer<OverlayModel> m_model;
    std::optional<int> m_messageWidth;
    int m_barWidth;
    int m_barSpacing;
    int m_meterHeight;
    Spinner* m_spinner;
    QList<double> m_from;
    QList<double> m_shown;
    QVariantAnimation m_levelAnimation;
};
