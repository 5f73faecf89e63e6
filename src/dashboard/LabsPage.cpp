#include "dashboard/LabsPage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "dashboard/LabsView.h"
#include "dashboard/PageStyle.h"
#include "dashboard/SegmentedPicker.h"
#include "dashboard/Symbol.h"
#include "engine/core/ShownText.h"
#include "engine/overlay/Spinner.h"

using PageStyle::Text;

namespace {

constexpr int kEditorHeight = 90;
constexpr int kAnswerMinHeight = 100;
constexpr int kAnswerMaxHeight = 240;
constexpr int kRecentLines = 3;

// A word-wrapped label that shows at most a number of lines, the last one cut short with "…".
class ClampedLabel : public QLabel {
public:
    ClampedLabel(int maxLines, QWidget* parent = nullptr) : QLabel(parent), m_maxLines(maxLines) {
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    void setFullText(const QString& text) {
        // An answer may be a megabyte; the lines shown hold far less.
        m_full = ShownText::head(text, ShownText::kWindowLimit);
        m_width = -1;
        clamp(width());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        clamp(event->size().width());
    }

private:
    void clamp(int width) {
        if (width == m_width) {
            return;
        }
        if (width <= 0) {
            setText(m_full);
            return;
        }
        m_width = width;
        QString text = m_full;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QString shown;
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
            if (lines == m_maxLines) {
                const QString rest = text.mid(line.textStart());
                shown += fontMetrics().elidedText(rest, Qt::ElideRight, width);
                break;
            }
            shown += text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        setText(lines < m_maxLines ? m_full : shown);
    }

    int m_maxLines;
    int m_width = -1;
    QString m_full;
};

// A symbol in a colour, at the height of a line of the font beside it; decoration only.
QLabel* symbol(const QString& name, const QColor& colour, const QFont& font) {
    auto* label = new QLabel;
    const int size = QFontMetrics(font).height() - 2;
    label->setPixmap(Symbol::pixmap(name, size, colour, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    label->setAccessibleName(QString());
    return label;
}

QPlainTextEdit* editor(const QString& name) {
    auto* edit = new QPlainTextEdit;
    edit->setAccessibleName(name);
    edit->setFont(PageStyle::font(Text::body));
    edit->setTabChangesFocus(true);
    edit->setFrameShape(QFrame::NoFrame);
    QColor border = PageStyle::quaternary(edit->palette());
    edit->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 6px; }")
            .arg(border.name(QColor::HexArgb)));
    return edit;
}

QWidget* column(int spacing, QVBoxLayout** layout) {
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    *layout = stack;
    return box;
}

QLabel* caption(const QString& text, QWidget* host, QFont::Weight weight = QFont::Normal) {
    return PageStyle::label(text, PageStyle::font(Text::caption, weight),
                            PageStyle::secondary(host->palette()));
}

// Sets a text only when it differs, so the cursor and undo history of an editor survive.
void setEditorText(QPlainTextEdit* edit, const QString& text) {
    if (edit->toPlainText() != text) {
        edit->setPlainText(text);
    }
}

}  // namespace

LabsPage::LabsPage(LabsView* model, QWidget* parent) : QWidget(parent), m_model(model) {
    m_model->setParent(this);
    setAccessibleName(QStringLiteral("Labs"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(20);
    buildHeader(stack);
    buildBanner(stack);
    buildPanel(stack);
    stack->addStretch(1);
    m_scroll->setWidget(content);

    connect(m_model, &LabsView::changed, this, &LabsPage::refresh);
    refresh();
}

LabsPage::~LabsPage() = default;

void LabsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        m_model->pageShown();
    }
}

void LabsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_model->pageHidden();
    }
}

void LabsPage::buildHeader(QVBoxLayout* stack) {
    QVBoxLayout* header = nullptr;
    stack->addWidget(column(6, &header));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(
        PageStyle::label(QStringLiteral("Labs"), PageStyle::font(Text::title, QFont::DemiBold)), 0,
        Qt::AlignBottom);
    QLabel* badge = PageStyle::label(QStringLiteral("Experimental"),
                                     PageStyle::font(Text::caption, QFont::DemiBold));
    badge->setStyleSheet(
        QStringLiteral("QLabel { color: rgb(255,149,0); background: "
                       "rgba(255,149,0,38); border-radius: 8px; padding: 3px "
                       "8px; }"));
    row->addWidget(badge, 0, Qt::AlignBottom);
    row->addStretch(1);
    header->addLayout(row);
    m_caption = PageStyle::label(QString(), PageStyle::font(Text::callout),
                                 PageStyle::secondary(palette()));
    m_caption->setWordWrap(true);
    header->addWidget(m_caption);
}

void LabsPage::buildBanner(QVBoxLayout* stack) {
    QColor fill = PageStyle::orange();
    fill.setAlphaF(0.12f);
    auto* banner = new RoundedPanel(10, fill);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), PageStyle::orange(),
                          PageStyle::font(Text::callout)));
    QLabel* text = PageStyle::label(
        QStringLiteral("Labs needs a Dovrane Tarvel account. Sign in under Settings."),
        PageStyle::font(Text::callout, QFont::Medium));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto* open = new QPushButton(QStringLiteral("Open Settings"));
    open->setAutoDefault(false);
    PageStyle::makeProminent(open, true);
    connect(open, &QPushButton::clicked, m_model, &LabsView::openSettings);
    row->addWidget(open);
    m_banner = banner;
    stack->addWidget(banner);
}

void LabsPage::buildPanel(QVBoxLayout* stack) {
    QVBoxLayout* panel = nullptr;
    m_panel = column(20, &panel);
    stack->addWidget(m_panel);
    buildProviderItem(panel);
    buildModeItem(panel);
    buildPromptItem(panel);
    buildContextItem(panel);
    buildControlsItem(panel);
    buildErrorItem(panel);
    buildAnswerItem(panel);
    buildAnswerModeItem(panel);
    buildRecentItem(panel);
}

// The provider picker, or its spinner or message while there is none.
void LabsPage::buildProviderItem(QVBoxLayout* panel) {
    QVBoxLayout* provider = nullptr;
    panel->addWidget(column(6, &provider));
    provider->addWidget(caption(QStringLiteral("Provider"), this, QFont::DemiBold));
    m_providersLoading = new Spinner(16);
    m_providersLoading->setAccessibleName(QStringLiteral("Loading providers"));
    provider->addWidget(m_providersLoading);
    m_providersMessage = caption(QString(), this);
    m_providersMessage->setWordWrap(true);
    provider->addWidget(m_providersMessage);
    m_providerPicker = new SegmentedPicker(QStringLiteral("Provider"));
    provider->addWidget(m_providerPicker, 0, Qt::AlignLeft);
    connect(m_providerPicker, &SegmentedPicker::picked, this, [this](int index) {
        const QList<LabsProvider> offered = m_model->offeredProviders();
        if (index >= 0 && index < offered.size()) {
            m_model->providerBinding().set(offered[index]);
        }
    });
}

// The mode picker and the mode's description.
void LabsPage::buildModeItem(QVBoxLayout* panel) {
    QVBoxLayout* mode = nullptr;
    panel->addWidget(column(6, &mode));
    mode->addWidget(caption(QStringLiteral("Mode"), this, QFont::DemiBold));
    m_modePicker = new SegmentedPicker(QStringLiteral("Mode"));
    QStringList modes;
    for (LabsMode m : allLabsModes()) {
        modes << displayName(m);
    }
    m_modePicker->setSegments(modes);
    mode->addWidget(m_modePicker, 0, Qt::AlignLeft);
    connect(m_modePicker, &SegmentedPicker::picked, this, [this](int index) {
        if (index >= 0 && index < allLabsModes().size()) {
            m_model->setMode(allLabsModes()[index]);
        }
    });
    m_modeDescription = caption(QString(), this);
    mode->addWidget(m_modeDescription);
}

// The prompt's title and counter, its editor and the dictate button.
void LabsPage::buildPromptItem(QVBoxLayout* panel) {
    QVBoxLayout* prompt = nullptr;
    panel->addWidget(column(4, &prompt));
    auto* promptRow = new QHBoxLayout;
    m_promptTitle = PageStyle::label(QString(), PageStyle::font(Text::body));
    m_promptCounter = PageStyle::label(QString(), PageStyle::font(Text::caption2),
                                       PageStyle::tertiary(palette()));
    promptRow->addWidget(m_promptTitle);
    promptRow->addStretch(1);
    promptRow->addWidget(m_promptCounter);
    prompt->addLayout(promptRow);
    m_promptEditor = editor(QString());
    m_promptEditor->setFixedHeight(kEditorHeight);
    prompt->addWidget(m_promptEditor);
    connect(m_promptEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing) {
            m_model->setPrompt(m_promptEditor->toPlainText());
        }
    });
    m_dictate = new QPushButton;
    m_dictate->setAutoDefault(false);
    prompt->addWidget(m_dictate, 0, Qt::AlignLeft);
    connect(m_dictate, &QPushButton::clicked, m_model, &LabsView::pressDictateButton);
}

// The context's title and counter and its editor (reply and rewrite only).
void LabsPage::buildContextItem(QVBoxLayout* panel) {
    QVBoxLayout* context = nullptr;
    m_contextItem = column(4, &context);
    panel->addWidget(m_contextItem);
    auto* contextRow = new QHBoxLayout;
    m_contextTitle = PageStyle::label(QString(), PageStyle::font(Text::body));
    m_contextCounter = PageStyle::label(QString(), PageStyle::font(Text::caption2),
                                        PageStyle::tertiary(palette()));
    contextRow->addWidget(m_contextTitle);
    contextRow->addStretch(1);
    contextRow->addWidget(m_contextCounter);
    context->addLayout(contextRow);
    m_contextEditor = editor(QString());
    m_contextEditor->setFixedHeight(kEditorHeight);
    context->addWidget(m_contextEditor);
    connect(m_contextEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing) {
            m_model->setContext(m_contextEditor->toPlainText());
        }
    });
}

// "Get answer" and the spinner of a running request.
void LabsPage::buildControlsItem(QVBoxLayout* panel) {
    auto* controls = new QWidget;
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(10);
    m_ask = new QPushButton(QStringLiteral("Get answer"));
    m_ask->setAutoDefault(false);
    PageStyle::makeProminent(m_ask);
    connect(m_ask, &QPushButton::clicked, m_model, &LabsView::ask);
    controlRow->addWidget(m_ask);
    m_busy = new Spinner(16);
    m_busy->setAccessibleName(QStringLiteral("Asking"));
    controlRow->addWidget(m_busy);
    controlRow->addStretch(1);
    panel->addWidget(controls);
}

// The red line of a failed request.
void LabsPage::buildErrorItem(QVBoxLayout* panel) {
    m_errorItem = new QWidget;
    auto* errorRow = new QHBoxLayout(m_errorItem);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(4);
    errorRow->addWidget(symbol(QStringLiteral("exclamationmark.triangle.fill"), PageStyle::red(),
                               PageStyle::font(Text::caption)),
                        0, Qt::AlignTop);
    m_errorText = PageStyle::label(QString(), PageStyle::font(Text::caption), PageStyle::red());
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(m_errorText, 1);
    panel->addWidget(m_errorItem);
}

// The answer card: its line, the answer, Copy and Paste, and the note.
void LabsPage::buildAnswerItem(QVBoxLayout* panel) {
    QColor answerFill = PageStyle::quaternary(palette());
    answerFill.setAlphaF(0.3f);
    auto* answer = new RoundedPanel(10, answerFill);
    answer->setAccessibleName(QStringLiteral("Answer"));
    auto* answerStack = new QVBoxLayout(answer);
    answerStack->setContentsMargins(12, 12, 12, 12);
    answerStack->setSpacing(8);
    m_answerLine = caption(QString(), this);
    answerStack->addWidget(m_answerLine);
    // Read-only rather than disabled, so a long answer scrolls and can be selected.
    m_answerEditor = editor(QStringLiteral("Answer"));
    m_answerEditor->setReadOnly(true);
    m_answerEditor->setTabChangesFocus(true);
    answerStack->addWidget(m_answerEditor);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Both keep the keyboard focus when clicked, so the synthesised paste lands on a button and
    // never types the answer into the prompt editor.
    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_paste = new QPushButton(QStringLiteral("Paste into last app"));
    for (QPushButton* b : {m_copy, m_paste}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::StrongFocus);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    connect(m_copy, &QPushButton::clicked, m_model, &LabsView::copyAnswer);
    connect(m_paste, &QPushButton::clicked, m_model, &LabsView::pasteAnswerIntoLastApp);
    answerStack->addLayout(buttons);
    QLabel* note = caption(LabsView::kPasteNote, this);
    note->setWordWrap(true);
    answerStack->addWidget(note);
    m_answerItem = answer;
    panel->addWidget(answer);
}

// A rule, the answer-mode toggle and its text.
void LabsPage::buildAnswerModeItem(QVBoxLayout* panel) {
    QVBoxLayout* answerMode = nullptr;
    auto* answerModeBox = column(20, &answerMode);
    answerMode->addWidget(new Rule(0, 1));
    QVBoxLayout* toggle = nullptr;
    answerMode->addWidget(column(6, &toggle));
    m_answerMode = new QCheckBox(QStringLiteral("Answer mode"));
    connect(m_answerMode, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing) {
            m_model->answerModeBinding().set(on);
        }
    });
    toggle->addWidget(m_answerMode);
    m_answerModeText = caption(QString(), this);
    m_answerModeText->setWordWrap(true);
    toggle->addWidget(m_answerModeText);
    panel->addWidget(answerModeBox);
}

// "Recent": the latest answers.
void LabsPage::buildRecentItem(QVBoxLayout* panel) {
    QVBoxLayout* recent = nullptr;
    m_recentItem = column(8, &recent);
    recent->addWidget(caption(QStringLiteral("Recent"), this, QFont::DemiBold));
    QVBoxLayout* list = nullptr;
    recent->addWidget(column(0, &list));
    m_recentList = list;
    panel->addWidget(m_recentItem);
}

void LabsPage::refresh() {
    m_refreshing = true;
    LabsView& m = *m_model;
    const bool ownKey = m.ownKeyBackEnd();
    m_caption->setVisible(!ownKey);
    m_caption->setText(m.headerCaption().value_or(QString()));
    m_banner->setVisible(ownKey);
    m_panel->setVisible(!ownKey);
    if (ownKey) {
        m_refreshing = false;
        return;
    }

    const LabsView::ProviderItem item = m.providerItem();
    m_providersLoading->setVisible(item == LabsView::ProviderItem::loading);
    m_providersMessage->setVisible(item == LabsView::ProviderItem::message);
    m_providersMessage->setText(m.providerMessage());
    m_providerPicker->setVisible(item == LabsView::ProviderItem::picker);
    QStringList names;
    const QList<LabsProvider> offered = m.offeredProviders();
    for (LabsProvider p : offered) {
        names << displayName(p);
    }
    m_providerPicker->setSegments(names);
    m_providerPicker->setCurrent(int(offered.indexOf(m.selectedProvider())));

    const LabsMode mode = m.mode();
    m_modePicker->setCurrent(int(allLabsModes().indexOf(mode)));
    m_modeDescription->setText(LabsView::modeDescription(mode));

    m_promptTitle->setText(LabsView::promptTitle(mode));
    m_promptEditor->setAccessibleName(LabsView::promptTitle(mode));
    m_promptCounter->setText(m.promptCounter());
    setEditorText(m_promptEditor, m.prompt());
    const LabsView::DictateButton dictate = m.dictateButton();
    m_dictate->setText(dictate.title);
    m_dictate->setIcon(Symbol::icon(dictate.symbol, palette().color(QPalette::ButtonText)));
    m_dictate->setEnabled(dictate.enabled);

    const std::optional<QString> contextTitle = LabsView::contextTitle(mode);
    m_contextItem->setVisible(contextTitle.has_value());
    m_contextTitle->setText(contextTitle.value_or(QString()));
    m_contextEditor->setAccessibleName(contextTitle.value_or(QString()));
    m_contextCounter->setText(m.contextCounter());
    setEditorText(m_contextEditor, m.context());

    m_ask->setEnabled(m.canAsk());
    m_busy->setVisible(m.busy());

    const std::optional<QString> error = m.error();
    m_errorItem->setVisible(error.has_value());
    m_errorText->setText(ShownText::head(error.value_or(QString()), ShownText::kWindowLimit));

    const std::optional<LabsAnswer> answer = m.answer();
    m_answerItem->setVisible(answer.has_value());
    if (answer) {
        m_answerLine->setText(LabsView::answerLine(*answer));
        if (m_answerEditor->toPlainText() != answer->text) {
            m_answerEditor->setPlainText(answer->text);
            fitAnswerEditor();
            presentAnswer();
        }
    }

    m_answerMode->setChecked(m.answerModeBinding().get());
    m_answerMode->setEnabled(m.answerModeToggleEnabled());
    m_answerModeText->setText(m.answerModeText());

    refreshRecent();
    m_refreshing = false;
}

void LabsPage::fitAnswerEditor() {
    // As tall as the answer, within the bounds; a longer one scrolls inside.
    const QFontMetrics metrics(m_answerEditor->font());
    const int width = std::max(100, m_answerEditor->viewport()->width());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap,
                                              m_answerEditor->toPlainText());
    const int frame = 2 * m_answerEditor->frameWidth() +
                      int(2 * m_answerEditor->document()->documentMargin()) + 2;
    m_answerEditor->setFixedHeight(
        std::clamp(bounds.height() + frame, kAnswerMinHeight, kAnswerMaxHeight));
}

void LabsPage::presentAnswer() {
    // Once the card has its final width (it may have been hidden until now): the editor fitted
    // to it, at the answer's first line, and the card scrolled into view.
    QTimer::singleShot(0, this, [this] {
        if (!m_answerItem->isVisible()) {
            return;
        }
        m_scroll->widget()->layout()->activate();
        fitAnswerEditor();
        m_scroll->widget()->layout()->activate();
        m_answerEditor->moveCursor(QTextCursor::Start);
        m_answerEditor->verticalScrollBar()->setValue(0);
        m_scroll->ensureWidgetVisible(m_answerItem, 0, 20);
    });
}

void LabsPage::refreshRecent() {
    const QList<LabsView::RecentItem> items = m_model->recent();
    m_recentItem->setVisible(!items.isEmpty());
    // Rows are remade only when the list itself changed (at most five of them).
    static const char* kLine = "recentLine";
    static const char* kText = "recentText";
    bool same = items.size() == m_recentRows.size();
    for (qsizetype i = 0; same && i < items.size(); ++i) {
        same = m_recentRows[i]->property(kLine).toString() == items[i].line &&
               m_recentRows[i]->property(kText).toString() == items[i].text;
    }
    if (same) {
        return;
    }
    for (QWidget* row : m_recentRows) {
        delete row;
    }
    m_recentRows.clear();
    for (const LabsView::RecentItem& item : items) {
        QVBoxLayout* rowStack = nullptr;
        QWidget* row = column(0, &rowStack);
        row->setProperty(kLine, item.line);
        row->setProperty(kText, item.text);
        QVBoxLayout* entry = nullptr;
        QWidget* entryBox = column(3, &entry);
        entry->setContentsMargins(0, 4, 0, 4);
        entry->addWidget(PageStyle::label(item.line, PageStyle::font(Text::caption2),
                                          PageStyle::tertiary(palette())));
        auto* text = new ClampedLabel(kRecentLines);
        text->setFont(PageStyle::font(Text::caption));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFullText(item.text);
        entry->addWidget(text);
        rowStack->addWidget(entryBox);
        rowStack->addWidget(new Rule(0, 1));
        m_recentList->addWidget(row);
        m_recentRows.append(row);
    }
}
