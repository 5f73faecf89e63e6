#pragma once

#include <QLayout>
#include <QList>

// A grid of as many columns as fit: each at least `minimumColumnWidth` wide, no upper bound,
// `spacing` apart; rows `spacing` apart. Items take the whole width of their cell. It reports its
// height for a width, so a scroll area around it reflows on resize.
class AdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    // How many columns a content width holds: at least one.
    static int columnCount(int width, int minimumColumnWidth, int spacing);
    int columnCount(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect (when apply) and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_minimumColumnWidth;
    int m_spacing;
};
