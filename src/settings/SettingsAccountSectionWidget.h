#pragma once

#include <QWidget>
#include <memory>

#include "settings/SettingsAccountSection.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Spinner;
class SymbolLabel;

// The "Account" section's content: the sign-in form (e-mail, code or Keychain-retry step) or the
// signed-in account with its facts and devices. Binds to SettingsAccountSection only.
class SettingsAccountSectionWidget : public QWidget {
    Q_OBJECT
public:
    // Over a model that outlives it.
    explicit SettingsAccountSectionWidget(SettingsAccountSection& model, QWidget* parent = nullptr);
    // Over a model of its own (one per settings form).
    explicit SettingsAccountSectionWidget(std::unique_ptr<SettingsAccountSection> model,
                                          QWidget* parent = nullptr);
    ~SettingsAccountSectionWidget() override;

private:
    QWidget* signInForm();
    QWidget* emailStep();
    QWidget* codeStep();
    QWidget* keychainRetryStep();
    QWidget* signedInAccount();
    QWidget* accountFact(const QString& label, QLabel** value);
    QWidget* devicesList();
    Spinner* progress();
    QWidget* deviceRow(const SettingsAccountSection::DeviceRow& device);
    // Shows or hides a step or a line; one that appears is scrolled into view.
    void showPart(QWidget* part, bool shown);
    void refresh();
    void rebuildDevices();

    std::unique_ptr<SettingsAccountSection> m_ownModel;
    SettingsAccountSection& m_model;

    QWidget* m_signInForm = nullptr;
    QWidget* m_emailStep = nullptr;
    QLineEdit* m_emailField = nullptr;
    QPushButton* m_sendCode = nullptr;
    Spinner* m_emailBusy = nullptr;
    QWidget* m_codeStep = nullptr;
    QLabel* m_sentTo = nullptr;
    QLineEdit* m_codeField = nullptr;
    Spinner* m_codeBusy = nullptr;
    QPushButton* m_resend = nullptr;
    QPushButton* m_differentEmail = nullptr;
    QWidget* m_keychainRetryStep = nullptr;
    QPushButton* m_tryAgain = nullptr;
    QPushButton* m_giveUp = nullptr;
    Spinner* m_retryBusy = nullptr;
    SymbolLabel* m_signInError = nullptr;

    QWidget* m_signedInAccount = nullptr;
    QLabel* m_email = nullptr;
    QLabel* m_plan = nullptr;
    QLabel* m_allowance = nullptr;
    QLabel* m_leftToday = nullptr;
    Spinner* m_devicesLoading = nullptr;
    QPushButton* m_refreshDevices = nullptr;
    QLabel* m_noDevices = nullptr;
    QWidget* m_deviceRows = nullptr;
    QVBoxLayout* m_deviceRowsLayout = nullptr;
    SymbolLabel* m_devicesError = nullptr;
    QPushButton* m_signOutThisMac = nullptr;
    Spinner* m_accountBusy = nullptr;
    SymbolLabel* m_accountError = nullptr;
};
