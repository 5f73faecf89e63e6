#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

// A ring trimmed to 72 % of its outline that turns once every 0.85 s while it is on screen: the
// one busy indicator of the program's windows. Drawn in the text colour of the window it sits
// in unless given a colour; assistive technology reads it as a progress bar.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 850;

    explicit Spinner(int size, QWidget* parent = nullptr);

    bool spinning() const { return m_spinning; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    std::optional<QColor> m_color;
    bool m_spinning = false;
    double m_angle = 0;
    QVariantAnimation m_turn;
};
