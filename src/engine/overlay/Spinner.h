#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A ring trimmed to 72 % of its outline that turns once every 0.85 s while it is on screen.
class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 850;

    explicit Spinner(int size, QWidget* parent = nullptr);

    bool spinning() const { return m_spinning; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_size;
    bool m_spinning = false;
    double m_angle = 0;
    QVariantAnimation m_turn;
};
