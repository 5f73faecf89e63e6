#include "settings/SettingsAccountSectionWidget.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "account/AccountSignIn.h"
#include "engine/core/ShownText.h"
#include "engine/overlay/Spinner.h"
#include "settings/FormScrolling.h"
#include "settings/SectionStyle.h"
#include "settings/SymbolLabel.h"

namespace {

QVBoxLayout* column(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

const QString kWarningSymbol = QStringLiteral("exclamationmark.triangle.fill");

QLabel* calloutLabel(const QString& text, QWidget* parent, bool medium = false) {
    QLabel* label = SectionStyle::wrapped(text, parent);
    label->setFont(SectionStyle::calloutFont(parent, medium));
    return label;
}

// The red line of an error, hidden while there is none.
SymbolLabel* errorLine(QWidget* parent) {
    auto* line = new SymbolLabel(kWarningSymbol, SectionStyle::kRed,
                                 SectionStyle::captionFont(parent), parent);
    line->hide();
    return line;
}

void setLine(SymbolLabel* line, const std::optional<QString>& text) {
    // The account server's message, of any length.
    line->setText(ShownText::head(text.value_or(QString()), ShownText::kWindowLimit));
}

// Where a label's or a button's first line of text sits below its top edge.
int firstBaseline(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    if (qobject_cast<const QPushButton*>(widget)) {
        return (widget->height() - metrics.height()) / 2 + metrics.ascent();
    }
    return metrics.ascent();
}

struct BaselinePart {
    QWidget* widget;  // none: a flexible space
    int baseline;
};

// A row whose parts have their first text baselines in line (a box only lines up tops).
QHBoxLayout* baselineRow(const QList<BaselinePart>& parts) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    int baseline = 0;
    for (const BaselinePart& part : parts) {
        baseline = std::max(baseline, part.widget ? part.baseline : 0);
    }
    for (const BaselinePart& part : parts) {
        if (!part.widget) {
            line->addStretch(1);
            continue;
        }
        auto* cell = new QVBoxLayout;
        cell->setContentsMargins(0, baseline - part.baseline, 0, 0);
        cell->setSpacing(0);
        cell->addWidget(part.widget);
        cell->addStretch(1);
        line->addLayout(cell);
    }
    return line;
}

// Only a real change: setText moves the cursor and drops the undo history.
void setTextIfDifferent(QLineEdit* field, const QString& text) {
    if (field->text() != text) {
        field->setText(text);
    }
}

void setTextIfDifferent(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

}  // namespace

SettingsAccountSectionWidget::SettingsAccountSectionWidget(
    std::unique_ptr<SettingsAccountSection> model, QWidget* parent)
    : SettingsAccountSectionWidget(*model, parent) {
    m_ownModel = std::move(model);
}

SettingsAccountSectionWidget::SettingsAccountSectionWidget(SettingsAccountSection& model,
                                                           QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* layout = column(this, 0);
    layout->addWidget(signInForm());
    layout->addWidget(signedInAccount());
    connect(&m_model, &SettingsAccountSection::changed, this,
            &SettingsAccountSectionWidget::refresh);
    connect(&m_model, &SettingsAccountSection::devicesChanged, this,
            &SettingsAccountSectionWidget::rebuildDevices);
    rebuildDevices();
    refresh();
}

SettingsAccountSectionWidget::~SettingsAccountSectionWidget() = default;

Spinner* SettingsAccountSectionWidget::progress() {
    auto* spinner = new Spinner(14, this);
    spinner->setAccessibleName(QStringLiteral("In progress"));
    spinner->hide();
    return spinner;
}

void SettingsAccountSectionWidget::showPart(QWidget* part, bool shown) {
    const bool appears = shown && part->isHidden();
    part->setVisible(shown);
    if (appears && isVisible()) {
        FormScrolling::reveal(part);
    }
}

// --- Sign-in form ------------------------------------------------------------------------------

QWidget* SettingsAccountSectionWidget::signInForm() {
    m_signInForm = new QWidget(this);
    auto* layout = column(m_signInForm, 8);
    layout->addWidget(calloutLabel(QStringLiteral("Sign in"), m_signInForm, true));
    layout->addWidget(emailStep());
    layout->addWidget(codeStep());
    layout->addWidget(keychainRetryStep());
    m_signInError = errorLine(m_signInForm);
    layout->addWidget(m_signInError);
    return m_signInForm;
}

QWidget* SettingsAccountSectionWidget::emailStep() {
    m_emailStep = new QWidget(this);
    auto* layout = column(m_emailStep, 6);
    auto* line = row(8);
    m_emailField = new QLineEdit(m_emailStep);
    m_emailField->setAccessibleName(QStringLiteral("Email address"));
    m_emailField->setPlaceholderText(QStringLiteral("you@example.com"));
    m_sendCode = new QPushButton(QStringLiteral("Send code"), m_emailStep);
    m_emailBusy = progress();
    line->addWidget(m_emailField, 1);
    line->addWidget(m_sendCode);
    line->addWidget(m_emailBusy);
    layout->addLayout(line);
    layout->addWidget(SectionStyle::caption(
        QStringLiteral("We email you a six digit code. Nothing to remember, and the code lasts "
                       "ten minutes."),
        m_emailStep));

    AccountSignIn& signIn = m_model.signIn();
    // textChanged, not textEdited: an edit made through the accessibility interface (a screen
    // reader or voice control) must reach the model too. The model's own value is not sent back.
    connect(m_emailField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_model.signIn().email()) {
            m_model.signIn().setEmail(text);
        }
    });
    connect(m_emailField, &QLineEdit::returnPressed, &signIn, &AccountSignIn::sendCode);
    connect(m_sendCode, &QPushButton::clicked, &signIn, &AccountSignIn::sendCode);
    return m_emailStep;
}

QWidget* SettingsAccountSectionWidget::codeStep() {
    m_codeStep = new QWidget(this);
    auto* layout = column(m_codeStep, 6);
    m_sentTo = calloutLabel(QString(), m_codeStep);
    layout->addWidget(m_sentTo);

    auto* entry = row(8);
    m_codeField = new QLineEdit(m_codeStep);
    m_codeField->setAccessibleName(QStringLiteral("Code"));
    m_codeField->setPlaceholderText(QStringLiteral("123456"));
    m_codeField->setFixedWidth(110);
    m_codeBusy = progress();
    entry->addWidget(m_codeField);
    entry->addWidget(m_codeBusy);
    entry->addStretch(1);
    layout->addLayout(entry);

    auto* buttons = row(12);
    m_resend = new QPushButton(m_codeStep);
    m_differentEmail =
        SectionStyle::linkButton(QStringLiteral("Use a different email"), m_codeStep);
    buttons->addWidget(m_resend);
    buttons->addWidget(m_differentEmail);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(SectionStyle::caption(
        QStringLiteral("Six digits, and it checks itself as soon as all six are in."), m_codeStep));

    AccountSignIn& signIn = m_model.signIn();
    // Every edit goes to the model, and the field then shows what the model kept (a refused
    // character disappears from the field too).
    connect(m_codeField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_model.codeEntry()) {
            m_model.setCodeEntry(text);
        }
    });
    connect(&signIn, &AccountSignIn::codeChanged, this,
            [this] { setTextIfDifferent(m_codeField, m_model.codeEntry()); });
    connect(m_codeField, &QLineEdit::returnPressed, &signIn, &AccountSignIn::submit);
    connect(m_resend, &QPushButton::clicked, &signIn, &AccountSignIn::sendCode);
    connect(m_differentEmail, &QPushButton::clicked, &signIn, &AccountSignIn::useDifferentEmail);
    return m_codeStep;
}

QWidget* SettingsAccountSectionWidget::keychainRetryStep() {
    m_keychainRetryStep = new QWidget(this);
    auto* layout = column(m_keychainRetryStep, 6);
    layout->addWidget(calloutLabel(
        QStringLiteral("Signed in, but the session could not be saved to the keyring."),
        m_keychainRetryStep));
    auto* buttons = row(12);
    m_tryAgain = new QPushButton(QStringLiteral("Try again"), m_keychainRetryStep);
    m_giveUp = SectionStyle::linkButton(QStringLiteral("Give up"), m_keychainRetryStep);
    m_retryBusy = progress();
    buttons->addWidget(m_tryAgain);
    buttons->addWidget(m_giveUp);
    buttons->addWidget(m_retryBusy);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(SectionStyle::caption(
        QStringLiteral("Unlock the login keyring, or allow the prompt, and try again. Giving up "
                       "signs this computer out on the server too."),
        m_keychainRetryStep));

    AccountSignIn& signIn = m_model.signIn();
    connect(m_tryAgain, &QPushButton::clicked, &signIn, &AccountSignIn::retryStore);
    connect(m_giveUp, &QPushButton::clicked, &signIn, &AccountSignIn::discardUnsavedSession);
    return m_keychainRetryStep;
}

// --- Signed-in account -------------------------------------------------------------------------

QWidget* SettingsAccountSectionWidget::signedInAccount() {
    m_signedInAccount = new QWidget(this);
    auto* layout = column(m_signedInAccount, 8);

    auto* heading = row(8);
    auto* seal = new QLabel(m_signedInAccount);
    const QFont emailFont = SectionStyle::calloutFont(m_signedInAccount, true);
    seal->setPixmap(SymbolLabel::symbol(QStringLiteral("checkmark.seal.fill"), SectionStyle::kGreen,
                                        QFontMetrics(emailFont).height()));
    heading->addWidget(seal);
    m_email = calloutLabel(QString(), m_signedInAccount, true);
    m_email->setWordWrap(false);
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    heading->addWidget(m_email);
    heading->addStretch(1);
    layout->addLayout(heading);

    layout->addWidget(accountFact(QStringLiteral("Plan"), &m_plan));
    layout->addWidget(accountFact(QStringLiteral("Allowance"), &m_allowance));
    layout->addWidget(accountFact(QStringLiteral("Left today"), &m_leftToday));
    layout->addWidget(devicesList());

    auto* buttons = row(12);
    m_signOutThisMac =
        new QPushButton(QStringLiteral("Sign out on this computer"), m_signedInAccount);
    QPushButton* manage =
        SectionStyle::linkButton(QStringLiteral("Manage account"), m_signedInAccount);
    manage->setToolTip(SettingsAccountSection::accountPageHelp());
    m_accountBusy = progress();
    buttons->addWidget(m_signOutThisMac);
    buttons->addWidget(manage);
    buttons->addWidget(m_accountBusy);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_accountError = errorLine(m_signedInAccount);
    layout->addWidget(m_accountError);

    connect(m_signOutThisMac, &QPushButton::clicked, &m_model.signIn(),
            &AccountSignIn::signOutThisMac);
    connect(manage, &QPushButton::clicked, this, [] {
        if (const auto page = SettingsAccountSection::accountPage()) {
            QDesktopServices::openUrl(*page);
        }
    });
    return m_signedInAccount;
}

QWidget* SettingsAccountSectionWidget::accountFact(const QString& label, QLabel** value) {
    auto* fact = new QWidget(this);
    auto* layout = new QHBoxLayout(fact);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* name = SectionStyle::caption(label, fact);
    name->setWordWrap(false);
    name->setFixedWidth(90);
    *value = new QLabel(fact);
    (*value)->setTextFormat(Qt::PlainText);
    (*value)->setFont(SectionStyle::captionFont(fact));
    layout->addWidget(name, 0, Qt::AlignBaseline);
    layout->addWidget(*value, 0, Qt::AlignBaseline);
    layout->addStretch(1);
    return fact;
}

QWidget* SettingsAccountSectionWidget::devicesList() {
    auto* list = new QWidget(this);
    auto* layout = column(list, 6);

    auto* header = row(8);
    QLabel* title = SectionStyle::caption(QStringLiteral("Devices"), list);
    title->setWordWrap(false);
    title->setFixedWidth(90);
    m_devicesLoading = progress();
    m_refreshDevices = SectionStyle::linkButton(QStringLiteral("Refresh"), list);
    header->addWidget(title);
    header->addWidget(m_devicesLoading);
    header->addStretch(1);
    header->addWidget(m_refreshDevices);
    layout->addLayout(header);

    m_noDevices = SectionStyle::caption(QStringLiteral("No devices listed yet."), list);
    layout->addWidget(m_noDevices);
    m_deviceRows = new QWidget(list);
    m_deviceRowsLayout = column(m_deviceRows, 6);
    layout->addWidget(m_deviceRows);
    m_devicesError = errorLine(list);
    layout->addWidget(m_devicesError);

    connect(m_refreshDevices, &QPushButton::clicked, &m_model.signIn(),
            &AccountSignIn::loadDevices);
    return list;
}

void SettingsAccountSectionWidget::rebuildDevices() {
    // Later: the rows' own "Sign out" may be what reloaded the list.
    while (QLayoutItem* item = m_deviceRowsLayout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const SettingsAccountSection::DeviceRow& device : m_model.devicesList()) {
        m_deviceRowsLayout->addWidget(deviceRow(device));
    }
    m_deviceRows->setVisible(m_deviceRowsLayout->count() > 0);
}

// The device's name over its last use, the badge of this computer, and a small "Sign out", all
// on the name's baseline.
QWidget* SettingsAccountSectionWidget::deviceRow(const SettingsAccountSection::DeviceRow& device) {
    auto* line = new QWidget(m_deviceRows);
    auto* names = new QWidget(line);
    auto* stack = column(names, 2);
    QLabel* name = calloutLabel(device.session.device, names);
    stack->addWidget(name);
    QLabel* lastUsed = SectionStyle::caption(device.lastUsed, names);
    lastUsed->setWordWrap(false);
    stack->addWidget(lastUsed);
    QLabel* badge = nullptr;
    if (device.thisMac) {
        badge = SectionStyle::caption(QStringLiteral("This computer"), line);
        badge->setWordWrap(false);
    }
    auto* signOut = new QPushButton(QStringLiteral("Sign out"), line);
    signOut->setFont(SectionStyle::captionFont(line));
    const QFontMetrics metrics(signOut->font());
    signOut->setFixedSize(metrics.horizontalAdvance(signOut->text()) + 16, metrics.height() + 8);
    signOut->setAccessibleDescription(device.session.device);
    const DeviceSession session = device.session;
    connect(signOut, &QPushButton::clicked, this,
            [this, session] { m_model.signIn().signOut(session); });
    QList<BaselinePart> parts{{names, firstBaseline(name)}};
    if (badge) {
        parts.append({badge, firstBaseline(badge)});
    }
    parts.append({nullptr, 0});
    parts.append({signOut, firstBaseline(signOut)});
    line->setLayout(baselineRow(parts));
    return line;
}

// --- Binding -----------------------------------------------------------------------------------

void SettingsAccountSectionWidget::refresh() {
    const AccountSignIn& signIn = m_model.signIn();
    const bool signedIn =
        m_model.dovraneTarvelAccount() == SettingsAccountSection::Block::signedInAccount;
    const bool busy = m_model.busy();
    const SettingsAccountSection::Step step = m_model.signInStep();

    m_signInForm->setVisible(!signedIn);
    showPart(m_emailStep, step == SettingsAccountSection::Step::emailStep);
    showPart(m_codeStep, step == SettingsAccountSection::Step::codeStep);
    showPart(m_keychainRetryStep, step == SettingsAccountSection::Step::keychainRetryStep);

    setTextIfDifferent(m_emailField, signIn.email());
    m_sendCode->setEnabled(m_model.canSendCode());
    m_emailBusy->setVisible(busy);

    setTextIfDifferent(m_sentTo, m_model.codeStepHeading());
    setTextIfDifferent(m_codeField, m_model.codeEntry());
    m_codeField->setEnabled(!busy);
    m_codeBusy->setVisible(busy);
    if (m_resend->text() != m_model.resendTitle()) {
        m_resend->setText(m_model.resendTitle());
    }
    m_resend->setEnabled(m_model.canSendCode());
    m_differentEmail->setEnabled(!busy);

    m_tryAgain->setEnabled(!busy);
    m_giveUp->setEnabled(!busy);
    m_retryBusy->setVisible(busy);
    setLine(m_signInError, m_model.errorText());
    showPart(m_signInError, m_model.errorText().has_value());

    m_signedInAccount->setVisible(signedIn);
    setTextIfDifferent(m_email, m_model.signedInEmail());
    setTextIfDifferent(m_plan, m_model.planText());
    setTextIfDifferent(m_allowance, m_model.allowanceText());
    setTextIfDifferent(m_leftToday, m_model.leftTodayText());
    m_devicesLoading->setVisible(m_model.loadingDevices());
    m_refreshDevices->setEnabled(m_model.canRefreshDevices());
    m_noDevices->setVisible(m_model.showsNoDevices());
    setLine(m_devicesError, m_model.devicesError());
    showPart(m_devicesError, m_model.devicesError().has_value());
    m_signOutThisMac->setEnabled(!busy);
    m_accountBusy->setVisible(busy);
    setLine(m_accountError, m_model.errorText());
    showPart(m_accountError, m_model.errorText().has_value());
}
