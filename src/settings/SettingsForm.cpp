#include "settings/SettingsForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <optional>

#include "engine/core/Prefs.h"
#include "engine/core/ShownText.h"
#include "engine/core/SpokenLanguage.h"
#include "engine/overlay/Spinner.h"
#include "settings/DisclosureButton.h"
#include "settings/FormScrolling.h"
#include "settings/LabelledRows.h"
#include "settings/SectionStyle.h"
#include "settings/SymbolLabel.h"

namespace {

using namespace SectionStyle;

const QString kWarningSymbol = QStringLiteral("exclamationmark.triangle.fill");
const QString kCheckSymbol = QStringLiteral("checkmark.circle.fill");
// The Advanced group's content starts this much further right than the sections' own rows.
constexpr int kAdvancedIndent = 18;
// A label wider than this wraps, so that the controls keep their room at the narrowest form.
constexpr int kLabelColumnMax = 120;
constexpr int kSpinnerSize = 14;

std::optional<std::pair<SettingsView::Services, SettingsForm::Sections>>& installed() {
    static std::optional<std::pair<SettingsView::Services, SettingsForm::Sections>> parts;
    return parts;
}

QGroupBox* section(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    return box;
}

QHBoxLayout* row(int spacing = 8) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A label may show a server's or the keyring's message, of any length.
void setText(QLabel* label, const QString& text) {
    const QString shown = ShownText::head(text, ShownText::kWindowLimit);
    if (label->text() != shown) {
        label->setText(shown);
    }
}

void setText(QLineEdit* field, const QString& text) {
    // setText resets the cursor and the undo history: only for a real difference.
    if (field->text() != text) {
        field->setText(text);
    }
}

void setText(SymbolLabel* label, const QString& text) {
    label->setText(ShownText::head(text, ShownText::kWindowLimit));
}

void updateToolTip(QWidget* widget, const QString& tip) {
    if (widget->toolTip() != tip) {
        widget->setToolTip(tip);
    }
}

void updateAccessibleName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
}

void setDot(QLabel* dot, bool granted) {
    const QColor color = granted ? kGreen : kRed;
    const QString style =
        QStringLiteral("background-color: %1; border-radius: 4px;").arg(color.name());
    if (dot->styleSheet() != style) {
        dot->setStyleSheet(style);
    }
}

}  // namespace

void SettingsForm::install(const SettingsView::Services& services, const Sections& sections) {
    installed() = std::make_pair(services, sections);
}

SettingsForm::SettingsForm(QWidget* parent)
    : SettingsForm(installed() ? installed()->first : SettingsView::Services{},
                   installed() ? installed()->second : Sections{}, parent) {}

SettingsForm::SettingsForm(const SettingsView::Services& services, const Sections& sections,
                           QWidget* parent)
    : QWidget(parent) {
    if (!services.settings) {
        qFatal("SettingsForm: no services installed");
    }
    m_view = std::make_unique<SettingsView>(services);
    setMinimumWidth(520);
    build();
    FormScrolling::guardWheel(this);
    connect(m_view.get(), &SettingsView::changed, this, &SettingsForm::refresh);
    connect(m_view.get(), &SettingsView::signOutConfirmationNeeded, this,
            &SettingsForm::askBeforeSignOut);
    connect(m_view.get(), &SettingsView::keyFieldFocusRequested, this, [this](bool focused) {
        if (focused) {
            m_keyField->setFocus(Qt::OtherFocusReason);
        } else if (m_keyField->hasFocus()) {
            m_keyField->clearFocus();
        }
    });
    if (sections.account) {
        setAccountSection(sections.account(*m_view));
    }
    if (sections.captureRow) {
        setCaptureRow(sections.captureRow(*m_view));
    }
    refresh();
}

SettingsForm::~SettingsForm() {
    if (m_onScreen) {
        m_view->disappear();
    }
    // The contents of other classes may hold the model: they go before it.
    delete m_accountContent;
    delete m_captureRow;
}

void SettingsForm::setAccountSection(QWidget* content) {
    delete m_accountContent;
    m_accountContent = content;
    if (content) {
        m_accountSlot->addWidget(content);
    }
}

void SettingsForm::setCaptureRow(QWidget* captureRow) {
    delete m_captureRow;
    m_captureRow = captureRow;
    if (captureRow) {
        m_captureSlot->layout()->addWidget(captureRow);
    }
    refresh();
}

void SettingsForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_onScreen) {
        m_onScreen = true;
        m_view->appear();
    }
}

void SettingsForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_onScreen) {
        m_onScreen = false;
        m_view->disappear();
    }
}

void SettingsForm::askBeforeSignOut() {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Change Service URL"),
                                QStringLiteral("Changing the service address signs you out on "
                                               "this computer."),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* change =
        box->addButton(QStringLiteral("Change and Sign Out"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, change] {
        if (box->clickedButton() == change) {
            m_view->confirmServiceURLChange();
        } else {
            m_view->cancelServiceURLChange();
        }
    });
    box->open();
}

void SettingsForm::showLine(QWidget* line, bool shown) {
    const bool appears = shown && line->isHidden();
    line->setVisible(shown);
    if (appears && m_onScreen) {
        FormScrolling::reveal(line);
    }
}

void SettingsForm::showOptional(QLabel* label, const std::optional<QString>& text) {
    if (text) {
        setText(label, *text);
    }
    showLine(label, text.has_value());
}

void SettingsForm::showOptional(SymbolLabel* label, const std::optional<QString>& text) {
    if (text) {
        setText(label, *text);
    }
    showLine(label, text.has_value());
}

LabelledRows* SettingsForm::labelledRows(int indent) {
    auto* rows = new LabelledRows;
    m_labelledRows.append({rows, indent});
    return rows;
}

// Every labelled row of every section starts its control at the same x: each label column is
// made as wide as the widest label (capped; a longer label wraps), less its rows' indent.
void SettingsForm::alignLabelColumn() {
    int column = 0;
    for (const auto& [rows, indent] : m_labelledRows) {
        for (QLabel* label : rows->labels()) {
            column =
                std::max(column, std::min(label->sizeHint().width(), kLabelColumnMax) + indent);
        }
    }
    for (const auto& [rows, indent] : m_labelledRows) {
        for (QLabel* label : rows->labels()) {
            label->setWordWrap(label->sizeHint().width() > column - indent);
            label->setFixedWidth(column - indent);
        }
    }
}

void SettingsForm::bindEdits(QLineEdit* field, void (SettingsView::*set)(const QString&)) {
    // Typing and assistive technology both change the text; the form's own updates do not count
    // as edits.
    connect(field, &QLineEdit::textChanged, this, [this, set](const QString& text) {
        if (!m_refreshing) {
            (m_view.get()->*set)(text);
        }
    });
}

bool SettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_keyField) {
        if (event->type() == QEvent::FocusIn) {
            m_view->setKeyFieldFocused(true);
        } else if (event->type() == QEvent::FocusOut) {
            m_view->setKeyFieldFocused(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Building ---------------------------------------------------------------------------------

void SettingsForm::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(14);

    QGroupBox* account = section(QStringLiteral("Account"), this);
    m_accountSlot = new QVBoxLayout(account);
    m_accountSlot->setSpacing(12);
    const QMargins margins = m_accountSlot->contentsMargins();
    m_accountSlot->setContentsMargins(margins.left(), margins.top() + 4, margins.right(),
                                      margins.bottom() + 4);
    outer->addWidget(account);

    outer->addWidget(buildAdvanced());
    outer->addWidget(buildDashboard());
    outer->addWidget(buildDictation());
    outer->addWidget(buildPermissions());
    outer->addWidget(buildShortcut());
    outer->addStretch(1);
    alignLabelColumn();
}

QWidget* SettingsForm::buildAdvanced() {
    auto* box = new QGroupBox(this);
    auto* layout = new QVBoxLayout(box);

    m_advancedToggle = new DisclosureButton(box);
    m_advancedToggle->setFont(calloutFont(this, true));
    // AT-SPI's "Toggle" flips the state without a click: follow the state.
    connect(m_advancedToggle, &DisclosureButton::toggled, this, [this](bool expanded) {
        if (!m_refreshing && expanded != m_view->advancedExpanded()) {
            m_view->setAdvancedExpanded(expanded);
        }
    });
    layout->addWidget(m_advancedToggle);

    m_advancedContent = new QWidget(box);
    auto* content = new QVBoxLayout(m_advancedContent);
    content->setContentsMargins(kAdvancedIndent, 4, 0, 0);
    content->setSpacing(10);

    LabelledRows* picker = labelledRows(kAdvancedIndent);
    m_providers = new QButtonGroup(this);
    m_providers->setExclusive(true);
    auto* segments = row(0);
    for (Provider p : allProviders()) {
        auto* segment = new QPushButton(displayName(p), m_advancedContent);
        segment->setCheckable(true);
        m_providers->addButton(segment, static_cast<int>(p));
        connect(segment, &QPushButton::toggled, this, [this, p](bool on) {
            if (on && !m_refreshing && m_view->provider() != p) {
                m_view->setProvider(p);
            }
        });
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    picker->addRow(QStringLiteral("Provider"), segments);
    content->addLayout(picker);

    m_hostedCaption = caption(QStringLiteral("Dovrane Tarvel holds the API key and picks the "
                                             "models.") +
                                  QLatin1Char(' ') +
                                  QStringLiteral("Choose Groq or OpenAI to use your own key "
                                                 "instead."),
                              m_advancedContent);
    content->addWidget(m_hostedCaption);
    m_ownKeyEditor = buildOwnKeyEditor();
    content->addWidget(m_ownKeyEditor);
    content->addWidget(buildServiceRow());

    layout->addWidget(m_advancedContent);
    return box;
}

QWidget* SettingsForm::buildOwnKeyEditor() {
    auto* editor = new QWidget(m_advancedContent);
    auto* layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* key = new QVBoxLayout;
    key->setContentsMargins(0, 4, 0, 4);
    key->setSpacing(8);
    m_keyHeading = new QLabel(editor);
    m_keyHeading->setTextFormat(Qt::PlainText);
    m_keyHeading->setFont(calloutFont(this, true));
    key->addWidget(m_keyHeading);

    auto* field = row();
    m_keyField = new QLineEdit(editor);
    m_keyField->setEchoMode(QLineEdit::Password);
    m_keyField->setMinimumWidth(120);
    m_keyField->installEventFilter(this);
    bindEdits(m_keyField, &SettingsView::setApiKey);
    connect(m_keyField, &QLineEdit::returnPressed, m_view.get(), &SettingsView::saveKey);
    field->addWidget(m_keyField, 1);
    m_showKeyButton = new QPushButton(QStringLiteral("Show"), editor);
    connect(m_showKeyButton, &QPushButton::clicked, m_view.get(), &SettingsView::toggleShowKey);
    field->addWidget(m_showKeyButton);
    auto* paste = new QPushButton(QStringLiteral("Paste"), editor);
    paste->setToolTip(QStringLiteral("Paste the key from the clipboard"));
    connect(paste, &QPushButton::clicked, m_view.get(), &SettingsView::pasteKey);
    field->addWidget(paste);
    key->addLayout(field);

    m_keyStatus = caption(QString(), editor);
    key->addWidget(m_keyStatus);

    auto* buttons = row();
    auto* save = new QPushButton(QStringLiteral("Save key"), editor);
    connect(save, &QPushButton::clicked, m_view.get(), &SettingsView::saveKey);
    buttons->addWidget(save);
    m_removeKeyButton = new QPushButton(QStringLiteral("Remove key"), editor);
    connect(m_removeKeyButton, &QPushButton::clicked, m_view.get(), &SettingsView::removeKey);
    buttons->addWidget(m_removeKeyButton);
    m_consoleButton = linkButton(QStringLiteral("Get a key"), editor);
    connect(m_consoleButton, &QPushButton::clicked, m_view.get(), &SettingsView::openConsole);
    buttons->addWidget(m_consoleButton);
    m_keySavedLabel = new SymbolLabel(kCheckSymbol, kGreen, font(), editor);
    m_keySavedLabel->setText(QStringLiteral("Key saved"));
    buttons->addWidget(m_keySavedLabel);
    buttons->addStretch(1);
    key->addLayout(buttons);

    auto* test = row();
    m_testButton = new QPushButton(QStringLiteral("Test connection"), editor);
    connect(m_testButton, &QPushButton::clicked, m_view.get(), &SettingsView::testConnection);
    test->addWidget(m_testButton);
    m_testSpinner = new Spinner(kSpinnerSize, editor);
    m_testSpinner->setAccessibleName(QStringLiteral("Testing connection"));
    test->addWidget(m_testSpinner);
    test->addStretch(1);
    key->addLayout(test);

    const QFont small = captionFont(this);
    m_keyError = new SymbolLabel(kWarningSymbol, kRed, small, editor);
    key->addWidget(m_keyError);
    m_keyNotice = caption(QString(), editor);
    key->addWidget(m_keyNotice);
    m_connectionStatus = new SymbolLabel(kCheckSymbol, kGreen, small, editor);
    key->addWidget(m_connectionStatus);
    m_connectionDetail = caption(QString(), editor);
    key->addWidget(m_connectionDetail);
    m_connectionError = new SymbolLabel(kWarningSymbol, kRed, small, editor);
    key->addWidget(m_connectionError);
    layout->addLayout(key);
    layout->addLayout(buildModelRows(editor));
    return editor;
}

// The two model fields with their captions, and the reset of both.
LabelledRows* SettingsForm::buildModelRows(QWidget* editor) {
    LabelledRows* models = labelledRows(kAdvancedIndent);
    m_transcriptionModel = new QLineEdit(editor);
    m_transcriptionModel->setAccessibleName(QStringLiteral("Transcription model"));
    bindEdits(m_transcriptionModel, &SettingsView::setTranscriptionModel);
    models->addRow(QStringLiteral("Transcription model"), m_transcriptionModel);
    m_transcriptionCaption = caption(QString(), editor);
    models->addUnder(m_transcriptionCaption);
    m_chatModel = new QLineEdit(editor);
    m_chatModel->setAccessibleName(QStringLiteral("Cleanup model"));
    bindEdits(m_chatModel, &SettingsView::setChatModel);
    models->addRow(QStringLiteral("Cleanup model"), m_chatModel);
    m_cleanupCaption = caption(QString(), editor);
    models->addUnder(m_cleanupCaption);
    m_resetModelsButton = new QPushButton(QStringLiteral("Reset to defaults"), editor);
    connect(m_resetModelsButton, &QPushButton::clicked, m_view.get(),
            &SettingsView::resetModelsToDefaults);
    auto* reset = row();
    reset->addWidget(m_resetModelsButton);
    reset->addStretch(1);
    models->addUnder(reset);
    return models;
}

QWidget* SettingsForm::buildServiceRow() {
    auto* service = new QWidget(m_advancedContent);
    auto* layout = new QVBoxLayout(service);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The field with its buttons beside it, the caption and the error line under the field.
    LabelledRows* form = labelledRows(kAdvancedIndent);
    m_serviceURL = new QLineEdit(service);
    m_serviceURL->setPlaceholderText(Prefs::kBuiltInAccountBaseURL);
    // The built-in address shows whole, however narrow the rows around it allow the form.
    m_serviceURL->setMinimumWidth(
        m_serviceURL->fontMetrics().horizontalAdvance(Prefs::kBuiltInAccountBaseURL) + 12);
    m_serviceURL->setAccessibleName(QStringLiteral("Service URL"));
    bindEdits(m_serviceURL, &SettingsView::setServiceURLDraft);
    connect(m_serviceURL, &QLineEdit::returnPressed, m_view.get(), &SettingsView::applyServiceURL);
    auto* buttons = row();
    buttons->addWidget(m_serviceURL, 1);
    m_applyServiceURL = new QPushButton(QStringLiteral("Apply"), service);
    connect(m_applyServiceURL, &QPushButton::clicked, m_view.get(), &SettingsView::applyServiceURL);
    buttons->addWidget(m_applyServiceURL);
    m_resetServiceURL = new QPushButton(QStringLiteral("Reset"), service);
    connect(m_resetServiceURL, &QPushButton::clicked, m_view.get(), &SettingsView::resetServiceURL);
    buttons->addWidget(m_resetServiceURL);
    // As wide as their words: the field beside them keeps the room at the narrowest form.
    for (QPushButton* button : {m_applyServiceURL, m_resetServiceURL}) {
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
    }
    form->addRow(QStringLiteral("Service URL"), buttons);
    form->addUnder(caption(QStringLiteral("Where the Dovrane Tarvel account lives, https "
                                          "only. Leave this alone unless you have been "
                                          "asked to change it."),
                           service));
    m_serviceURLError = new SymbolLabel(kWarningSymbol, kRed, captionFont(this), service);
    form->addUnder(m_serviceURLError);
    layout->addLayout(form);
    return service;
}

QWidget* SettingsForm::buildDashboard() {
    QGroupBox* box = section(QStringLiteral("Dashboard"), this);
    auto* layout = new QVBoxLayout(box);
    m_showDashboard = new QCheckBox(QStringLiteral("Show dashboard on launch"), box);
    connect(m_showDashboard, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing && on != m_view->showDashboardOnLaunch()) {
            m_view->setShowDashboardOnLaunch(on);
        }
    });
    layout->addWidget(m_showDashboard);
    layout->addWidget(caption(
        QStringLiteral("Off by default. Dovrane Tarvel lives in the system tray, and the dashboard "
                       "is always one click away under “Open Dovrane Tarvel”."),
        box));
    return box;
}

QWidget* SettingsForm::buildDictation() {
    QGroupBox* box = section(QStringLiteral("Dictation"), this);
    auto* layout = new QVBoxLayout(box);

    const auto toggle = [this, box, layout](const QString& title, bool (SettingsView::*get)() const,
                                            void (SettingsView::*set)(bool)) {
        auto* check = new QCheckBox(title, box);
        connect(check, &QCheckBox::toggled, this, [this, get, set](bool on) {
            if (!m_refreshing && on != (m_view.get()->*get)()) {
                (m_view.get()->*set)(on);
            }
        });
        layout->addWidget(check);
        return check;
    };
    m_cleanup = toggle(QStringLiteral("Clean up transcript (remove filler, fix punctuation)"),
                       &SettingsView::cleanup, &SettingsView::setCleanup);
    m_restoreClipboard =
        toggle(QStringLiteral("Restore clipboard after pasting"), &SettingsView::restoreClipboard,
               &SettingsView::setRestoreClipboard);
    m_sounds =
        toggle(QStringLiteral("Play sounds"), &SettingsView::sounds, &SettingsView::setSounds);

    m_languageRows = labelledRows();
    m_language = new QComboBox(box);
    for (const SpokenLanguage& language : SpokenLanguage::all()) {
        m_language->addItem(language.name, language.code);
    }
    m_language->addItem(QStringLiteral("Other (code)"),
                        QString::fromLatin1(SettingsView::kOtherLanguageTag));
    m_language->setAccessibleName(QStringLiteral("Spoken language"));
    // activated() is the user's choice only; a model change moves the picker without it.
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_view->setLanguageSelection(m_language->itemData(index).toString());
    });
    m_languageRows->addRow(QStringLiteral("Spoken language"), m_language);
    m_languageCode = new QLineEdit(box);
    m_languageCode->setPlaceholderText(QStringLiteral("ISO 639-1, e.g. ne"));
    m_languageCode->setAccessibleName(QStringLiteral("Language code"));
    bindEdits(m_languageCode, &SettingsView::setOtherLanguageCode);
    m_languageRows->addRow(QStringLiteral("Language code"), m_languageCode);
    layout->addLayout(m_languageRows);

    layout->addWidget(caption(
        QStringLiteral("Auto-detect is the default, and the one to keep if you switch language mid "
                       "sentence. Whisper handles all of these in their native script: Gujarati "
                       "comes back in Gujarati, not transliterated, and the cleanup pass never "
                       "translates it."),
        box));

    auto* vocabulary = new QVBoxLayout;
    vocabulary->setSpacing(4);
    const QString vocabularyTitle =
        QStringLiteral("Custom vocabulary: names, brands, jargon (comma separated)");
    vocabulary->addWidget(wrapped(vocabularyTitle, box));
    m_vocabulary = new QPlainTextEdit(box);
    m_vocabulary->setFixedHeight(64);
    m_vocabulary->setAccessibleName(vocabularyTitle);
    m_vocabulary->setTabChangesFocus(true);
    const QColor border = palette().color(QPalette::Mid);
    m_vocabulary->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; }")
            .arg(border.name()));
    connect(m_vocabulary, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing) {
            m_view->setVocabulary(m_vocabulary->toPlainText());
        }
    });
    vocabulary->addWidget(m_vocabulary);
    layout->addLayout(vocabulary);
    return box;
}

QWidget* SettingsForm::permissionRow(QLabel** dot, QLabel** status) {
    auto* content = new QWidget(this);
    auto* layout = row();
    content->setLayout(layout);
    *dot = new QLabel(content);
    (*dot)->setFixedSize(8, 8);
    layout->addWidget(*dot);
    *status = new QLabel(content);
    (*status)->setTextFormat(Qt::PlainText);
    layout->addWidget(*status);
    layout->addStretch(1);
    return content;
}

QWidget* SettingsForm::buildPermissions() {
    QGroupBox* box = section(QStringLiteral("Permissions"), this);
    auto* layout = new QVBoxLayout(box);
    LabelledRows* rows = labelledRows();
    rows->addRow(QStringLiteral("Microphone"), permissionRow(&m_micDot, &m_micStatus));
    // Wider than the label column: it wraps after "Keyboard", never inside the parenthesis.
    QLabel* keyboard = rows->addRow(QStringLiteral("Keyboard (hotkey\u00A0+\u00A0paste)"),
                                    permissionRow(&m_axDot, &m_axStatus));
    keyboard->setAccessibleName(QStringLiteral("Keyboard (hotkey + paste)"));
    layout->addLayout(rows);
    layout->addWidget(caption(
        QStringLiteral("No permission is needed on X11. A red row means there is no microphone, "
                       "or another program holds the shortcut: change it below."),
        box));
    return box;
}

QWidget* SettingsForm::buildShortcut() {
    QGroupBox* box = section(QStringLiteral("Shortcut"), this);
    auto* layout = new QVBoxLayout(box);

    LabelledRows* hotkey = labelledRows();
    auto* controls = new QWidget(box);
    auto* line = row();
    controls->setLayout(line);
    m_keyCap = new QLabel(controls);
    m_keyCap->setTextFormat(Qt::PlainText);
    QFont capFont = font();
    capFont.setWeight(QFont::Medium);
    m_keyCap->setFont(capFont);
    QColor cap = palette().color(QPalette::Mid);
    cap.setAlphaF(0.6);
    m_keyCap->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgba(%1, %2, %3, %4); border-radius: 6px; "
                       "padding: 3px 8px; }")
            .arg(cap.red())
            .arg(cap.green())
            .arg(cap.blue())
            .arg(cap.alphaF()));
    line->addWidget(m_keyCap);
    m_changeHotkey = new QPushButton(QStringLiteral("Change"), controls);
    connect(m_changeHotkey, &QPushButton::clicked, m_view.get(), &SettingsView::beginHotkeyCapture);
    line->addWidget(m_changeHotkey);
    line->addStretch(1);
    hotkey->addRow(QStringLiteral("Hotkey"), controls);
    // On a line of its own: beside "Change" it is cut short at the narrowest dashboard page.
    m_resetHotkey = new QPushButton(QStringLiteral("Reset to Super+Space"), box);
    connect(m_resetHotkey, &QPushButton::clicked, m_view.get(), &SettingsView::resetHotkey);
    auto* reset = row();
    reset->addWidget(m_resetHotkey);
    reset->addStretch(1);
    hotkey->addUnder(reset);
    layout->addLayout(hotkey);

    m_captureSlot = new QWidget(box);
    auto* capture = new QVBoxLayout(m_captureSlot);
    capture->setContentsMargins(0, 2, 0, 2);
    capture->setSpacing(6);
    layout->addWidget(m_captureSlot);

    m_noModifierWarning = new SymbolLabel(kWarningSymbol, kOrange, captionFont(this), box);
    layout->addWidget(m_noModifierWarning);
    m_hotkeyUsage = wrapped(QString(), box);
    layout->addWidget(m_hotkeyUsage);
    layout->addWidget(
        wrapped(QStringLiteral("Escape while listening cancels without transcribing."), box));
    m_fnAdvice = caption(QStringLiteral("If Super+Space also switches your keyboard layout, remove "
                                        "that shortcut in your desktop's keyboard settings."),
                         box);
    layout->addWidget(m_fnAdvice);
    return box;
}

// --- Binding ----------------------------------------------------------------------------------

// The Advanced group.
void SettingsForm::refreshAdvanced() {
    const SettingsView& v = *m_view;
    const bool expanded = v.advancedExpanded();
    if (m_advancedToggle->text() != v.advancedLabel()) {
        m_advancedToggle->setText(v.advancedLabel());
    }
    m_advancedToggle->setChecked(expanded);
    m_advancedContent->setVisible(expanded);
    const Provider provider = v.provider();
    if (QAbstractButton* chosen = m_providers->button(static_cast<int>(provider))) {
        chosen->setChecked(true);
    }
    const bool ownKey = provider != Provider::dovraneTarvel;
    m_hostedCaption->setVisible(!ownKey);
    m_ownKeyEditor->setVisible(ownKey);
    if (ownKey) {
        setText(m_keyHeading, v.keyHeading());
        const QLineEdit::EchoMode echo = v.showKey() ? QLineEdit::Normal : QLineEdit::Password;
        if (m_keyField->echoMode() != echo) {
            m_keyField->setEchoMode(echo);
        }
        setText(m_keyField, v.apiKey());
        if (m_keyField->placeholderText() != v.keyFieldPrompt()) {
            m_keyField->setPlaceholderText(v.keyFieldPrompt());
        }
        if (m_keyField->accessibleDescription() != v.keyPlaceholder()) {
            m_keyField->setAccessibleDescription(v.keyPlaceholder());
        }
        updateAccessibleName(m_keyField, v.keyHeading());
        m_showKeyButton->setText(v.showKey() ? QStringLiteral("Hide") : QStringLiteral("Show"));
        m_showKeyButton->setEnabled(!v.apiKey().isEmpty());
        setText(m_keyStatus, v.keyCaption());
        m_removeKeyButton->setEnabled(v.keyStored());
        updateToolTip(m_consoleButton, v.consoleHelp());
        m_keySavedLabel->setVisible(v.keySaved());
        m_testButton->setEnabled(v.keyStored() && !v.testingConnection());
        updateToolTip(m_testButton, v.testConnectionHelp());
        m_testSpinner->setVisible(v.testingConnection());
        showOptional(m_keyError, v.keyError());
        showOptional(m_keyNotice, v.keyNotice());
        showOptional(m_connectionStatus, v.connectionStatus());
        showOptional(m_connectionDetail, v.connectionDetail());
        showOptional(m_connectionError, v.connectionError());
        setText(m_transcriptionModel, v.transcriptionModel());
        setText(m_transcriptionCaption, v.transcriptionCaption());
        setText(m_chatModel, v.chatModel());
        setText(m_cleanupCaption, v.cleanupCaption());
        m_resetModelsButton->setEnabled(v.canResetModels());
    }
    if (m_serviceURL->text() != v.serviceURLDraft()) {
        m_serviceURL->setText(v.serviceURLDraft());
        if (!m_serviceURL->hasFocus()) {
            // A narrow field shows where the address begins: its scheme and host.
            m_serviceURL->setCursorPosition(0);
        }
    }
    m_applyServiceURL->setEnabled(v.canApplyServiceURL());
    m_resetServiceURL->setEnabled(v.canResetServiceURL());
    showOptional(m_serviceURLError, v.serviceURLError());
}

void SettingsForm::refresh() {
    const SettingsView& v = *m_view;
    m_refreshing = true;
    refreshAdvanced();

    // Dashboard and dictation.
    m_showDashboard->setChecked(v.showDashboardOnLaunch());
    m_cleanup->setChecked(v.cleanup());
    m_restoreClipboard->setChecked(v.restoreClipboard());
    m_sounds->setChecked(v.sounds());
    const QString selection = v.languageSelection();
    for (int i = 0; i < m_language->count(); ++i) {
        if (m_language->itemData(i).toString() == selection) {
            if (m_language->currentIndex() != i) {
                m_language->setCurrentIndex(i);
            }
            break;
        }
    }
    m_languageRows->setRowVisible(m_languageCode, v.showingOtherLanguage());
    setText(m_languageCode, v.otherLanguageFieldText(m_languageCode->text()));
    if (m_vocabulary->toPlainText() != v.vocabulary()) {
        m_vocabulary->setPlainText(v.vocabulary());
    }

    // Permissions.
    setDot(m_micDot, v.micAuthorized());
    setText(m_micStatus,
            v.micAuthorized() ? QStringLiteral("Granted") : QStringLiteral("Required"));
    setDot(m_axDot, v.axTrusted());
    setText(m_axStatus, v.axTrusted() ? QStringLiteral("Granted") : QStringLiteral("Required"));

    // Shortcut.
    setText(m_keyCap, v.hotkeyDisplay());
    m_changeHotkey->setEnabled(v.canChangeHotkey());
    m_resetHotkey->setEnabled(v.canResetHotkey());
    showLine(m_captureSlot, v.capturing() && !m_captureRow.isNull());
    showOptional(m_noModifierWarning, v.noModifierWarning());
    setText(m_hotkeyUsage, v.hotkeyUsage());
    m_fnAdvice->setVisible(v.showsFnAdvice());

    m_refreshing = false;
}
