#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "settings/SettingsView.h"

class DisclosureButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class LabelledRows;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Spinner;
class SymbolLabel;

// The settings form: its sections top to bottom ("Account", the Advanced group, "Dashboard",
// "Dictation", "Permissions", "Shortcut"), bound to a SettingsView of its own. It can sit in any
// parent: the settings window and the dashboard's settings page each build one. Coming on screen
// (a non-spontaneous show) is the model's appearance and starts its ticker; leaving it (hide or
// destruction) is its disappearance.
class SettingsForm : public QWidget {
    Q_OBJECT
public:
    // Contents that other classes provide, built for each new form.
    struct Sections {
        // The "Account" section's content.
        std::function<QWidget*(SettingsView& view)> account;
        // The shortcut recorder's capture row, shown while a capture runs.
        std::function<QWidget*(SettingsView& view)> captureRow;
    };

    // The services and sections of every form built without explicit ones (composition root).
    static void install(const SettingsView::Services& services, const Sections& sections = {});

    // Over the installed services and sections.
    explicit SettingsForm(QWidget* parent = nullptr);
    SettingsForm(const SettingsView::Services& services, const Sections& sections,
                 QWidget* parent = nullptr);
    ~SettingsForm() override;

    SettingsView& view() { return *m_view; }

    // Puts a widget (owned by the form from then on) into the "Account" section, replacing what
    // was there.
    void setAccountSection(QWidget* content);
    // Puts the capture row into the Shortcut section; it shows only while a capture runs.
    void setCaptureRow(QWidget* row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildAdvanced();
    QWidget* buildOwnKeyEditor();
    LabelledRows* buildModelRows(QWidget* editor);
    QWidget* buildServiceRow();
    QWidget* buildDashboard();
    QWidget* buildDictation();
    QWidget* buildPermissions();
    QWidget* buildShortcut();
    QWidget* permissionRow(QLabel** dot, QLabel** status);
    // A form layout whose label column lines up with every other one; `indent` is how much
    // further right than a section's own rows it starts.
    LabelledRows* labelledRows(int indent = 0);
    void alignLabelColumn();
    void askBeforeSignOut();
    // Shows or hides a line; one that appears is scrolled into view.
    void showLine(QWidget* line, bool shown);
    void showOptional(QLabel* label, const std::optional<QString>& text);
    void showOptional(SymbolLabel* label, const std::optional<QString>& text);
    void refresh();
    void refreshAdvanced();
    void bindEdits(QLineEdit* field, void (SettingsView::*set)(const QString&));

    std::unique_ptr<SettingsView> m_view;
    bool m_onScreen = false;
    bool m_refreshing = false;
    QList<std::pair<LabelledRows*, int>> m_labelledRows;

    QVBoxLayout* m_accountSlot = nullptr;
    QPointer<QWidget> m_accountContent;

    DisclosureButton* m_advancedToggle = nullptr;
    QWidget* m_advancedContent = nullptr;
    QButtonGroup* m_providers = nullptr;
    QLabel* m_hostedCaption = nullptr;
    QWidget* m_ownKeyEditor = nullptr;
    QLabel* m_keyHeading = nullptr;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_showKeyButton = nullptr;
    QLabel* m_keyStatus = nullptr;
    QPushButton* m_removeKeyButton = nullptr;
    QPushButton* m_consoleButton = nullptr;
    SymbolLabel* m_keySavedLabel = nullptr;
    QPushButton* m_testButton = nullptr;
    Spinner* m_testSpinner = nullptr;
    SymbolLabel* m_keyError = nullptr;
    QLabel* m_keyNotice = nullptr;
    SymbolLabel* m_connectionStatus = nullptr;
    QLabel* m_connectionDetail = nullptr;
    SymbolLabel* m_connectionError = nullptr;
    QLineEdit* m_transcriptionModel = nullptr;
    QLabel* m_transcriptionCaption = nullptr;
    QLineEdit* m_chatModel = nullptr;
    QLabel* m_cleanupCaption = nullptr;
    QPushButton* m_resetModelsButton = nullptr;
    QLineEdit* m_serviceURL = nullptr;
    QPushButton* m_applyServiceURL = nullptr;
    QPushButton* m_resetServiceURL = nullptr;
    SymbolLabel* m_serviceURLError = nullptr;

    QCheckBox* m_showDashboard = nullptr;
    QCheckBox* m_cleanup = nullptr;
    QCheckBox* m_restoreClipboard = nullptr;
    QCheckBox* m_sounds = nullptr;
    QComboBox* m_language = nullptr;
    LabelledRows* m_languageRows = nullptr;
    QLineEdit* m_languageCode = nullptr;
    QPlainTextEdit* m_vocabulary = nullptr;

    QLabel* m_micDot = nullptr;
    QLabel* m_micStatus = nullptr;
    QLabel* m_axDot = nullptr;
    QLabel* m_axStatus = nullptr;

    QLabel* m_keyCap = nullptr;
    QPushButton* m_changeHotkey = nullptr;
    QPushButton* m_resetHotkey = nullptr;
    QWidget* m_captureSlot = nullptr;
    QPointer<QWidget> m_captureRow;
    SymbolLabel* m_noModifierWarning = nullptr;
    QLabel* m_hotkeyUsage = nullptr;
    QLabel* m_fnAdvice = nullptr;
};
