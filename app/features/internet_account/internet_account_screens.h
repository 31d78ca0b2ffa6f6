#pragma once
// The screens that create and edit an internet account over the account form. A creation is one
// call to the vault's controller; an edition queues one edition per field the person changed,
// then synchronises the vault.

#include "app/features/internet_account/internet_account_form.h"
#include "app/widgets/app_bar_screen.h"
#include "model/states/element_states.h"
#include "model/totp_url_descriptor.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLabel;

namespace trelvane::app {

class ItemLists;

// What a TOTP setup link gives a new account.
struct TotpInitialData {
    QString issuer;
    TotpUrlDescriptor totp;
    QString username;
};

// "New account".
class InternetAccountCreationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    InternetAccountCreationScreen(AppContext &app,
                                  std::optional<TotpInitialData> totpInitialData = std::nullopt,
                                  QWidget *parent = nullptr);

    InternetAccountForm *form() const { return m_form; }
    bool saving() const { return m_saving; }

  private:
    QCoro::Task<void> create(InternetAccountSubmission submission);
    void setSaving(bool saving);

    InternetAccountForm *m_form;
    bool m_saving = false;
};

// "Account edition" of the account with that element id.
class InternetAccountEditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    InternetAccountEditionScreen(AppContext &app, QString elementId, QWidget *parent = nullptr);
    ~InternetAccountEditionScreen() override;

    const QString &elementId() const { return m_elementId; }
    // Null once the account is gone (an error shows instead).
    InternetAccountForm *form() const { return m_form; }
    // What the edition compares with: the account as the form opened it.
    const std::optional<InternetAccountState> &openedAccount() const { return m_opened; }
    bool saving() const { return m_saving; }

  private:
    QCoro::Task<void> edit(InternetAccountSubmission submission);
    void setSaving(bool saving);
    // Shows the error in place of the form once the account no longer exists.
    void followAccount();
    void showMissingAccount();

    QString m_elementId;
    // The vault screen's lists when it is below (they are rated already), else the screen's own.
    std::unique_ptr<ItemLists> m_ownItems;
    QPointer<ItemLists> m_items;
    std::optional<InternetAccountState> m_opened;
    QPointer<InternetAccountForm> m_form;
    QPointer<QWidget> m_formPage;
    QLabel *m_missing = nullptr;
    bool m_saving = false;
};

} // namespace trelvane::app
