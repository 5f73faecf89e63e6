#pragma once

#include <QWidget>

class QMenuBar;

// The dashboard's top-level window: its own menu bar (the application menu) above the content.
// Closing it only hides it, so the same window and content come back at the next show.
class DashboardWindow : public QWidget {
    Q_OBJECT
public:
    explicit DashboardWindow(QWidget* content, QWidget* parent = nullptr);

    QMenuBar* menuBar() const { return m_menuBar; }
    QWidget* content() const { return m_content; }

    // Sizes of the content: the window is taller by its menu bar.
    void setContentMinimumSize(const QSize& size);
    void resizeContent(const QSize& size);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QMenuBar* m_menuBar;
    QWidget* m_content;
};
