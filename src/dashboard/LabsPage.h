#pragma once

#include <QList>
#include <QWidget>

class LabsView;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SegmentedPicker;
class Spinner;

// The dashboard's Labs page: the header, then either the banner of an own-key back end or the
// panel (provider, mode, prompt, context, controls, error, answer, answer mode, recent). Draws
// its LabsView (which it owns) afresh on every changed(); the editors write the session at every
// edit and are only set when the session's text differs.
class LabsPage : public QWidget {
    Q_OBJECT
public:
    explicit LabsPage(LabsView* model, QWidget* parent = nullptr);
    ~LabsPage() override;

    LabsView& model() const { return *m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildHeader(QVBoxLayout* stack);
    void buildBanner(QVBoxLayout* stack);
    void buildPanel(QVBoxLayout* stack);
    // The panel's items, top to bottom.
    void buildProviderItem(QVBoxLayout* panel);
    void buildModeItem(QVBoxLayout* panel);
    void buildPromptItem(QVBoxLayout* panel);
    void buildContextItem(QVBoxLayout* panel);
    void buildControlsItem(QVBoxLayout* panel);
    void buildErrorItem(QVBoxLayout* panel);
    void buildAnswerItem(QVBoxLayout* panel);
    void buildAnswerModeItem(QVBoxLayout* panel);
    void buildRecentItem(QVBoxLayout* panel);
    void refresh();
    void refreshRecent();
    void fitAnswerEditor();
    void presentAnswer();

    LabsView* m_model;
    bool m_refreshing = false;

    QScrollArea* m_scroll = nullptr;
    QLabel* m_caption = nullptr;
    QWidget* m_banner = nullptr;
    QWidget* m_panel = nullptr;

    Spinner* m_providersLoading = nullptr;
    QLabel* m_providersMessage = nullptr;
    SegmentedPicker* m_providerPicker = nullptr;

    SegmentedPicker* m_modePicker = nullptr;
    QLabel* m_modeDescription = nullptr;

    QLabel* m_promptTitle = nullptr;
    QLabel* m_promptCounter = nullptr;
    QPlainTextEdit* m_promptEditor = nullptr;
    QPushButton* m_dictate = nullptr;

    QWidget* m_contextItem = nullptr;
    QLabel* m_contextTitle = nullptr;
    QLabel* m_contextCounter = nullptr;
    QPlainTextEdit* m_contextEditor = nullptr;

    QPushButton* m_ask = nullptr;
    Spinner* m_busy = nullptr;

    QWidget* m_errorItem = nullptr;
    QLabel* m_errorText = nullptr;

    QWidget* m_answerItem = nullptr;
    QLabel* m_answerLine = nullptr;
    QPlainTextEdit* m_answerEditor = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_paste = nullptr;

    QCheckBox* m_answerMode = nullptr;
    QLabel* m_answerModeText = nullptr;

    QWidget* m_recentItem = nullptr;
    QVBoxLayout* m_recentList = nullptr;
    QList<QWidget*> m_recentRows;
};
