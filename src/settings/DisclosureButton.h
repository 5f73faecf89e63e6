#pragma once

#include <QToolButton>
#include <QVariantAnimation>

// The toggle of a group that opens and closes: a flat arrow and its label, the arrow turning from
// pointing right (closed) to pointing down (open). Checkable, so assistive technology reads and
// flips its state; drawn without a button's bevel, so that open never reads as pressed.
class DisclosureButton : public QToolButton {
    Q_OBJECT
public:
    explicit DisclosureButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The arrow's turn in degrees: 0 closed, 90 open.
    double turn() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int arrowSize() const;

    double m_turn = 0;
    QVariantAnimation m_turning;
};
