#pragma once
// The creation and edition screens of a bank account (IBAN), over one form.

#include "app/features/payments/iban_form.h"
#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;

namespace trelvane::app {

class PaymentLists;

// "New IBAN".
class IbanCreationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit IbanCreationScreen(AppContext &app, QWidget *parent = nullptr);

    IbanForm *form() const { return m_form; }
    bool isSaving() const { return m_saving; }

  private:
    QCoro::Task<void> create(IbanSubmission values);
    void setSaving(bool saving);

    IbanForm *m_form = nullptr;
    bool m_saving = false;
};

// "IBAN edition" of the account with that element id; a save sends only what the person changed
// from the account as it was when the screen opened.
class IbanEditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    IbanEditionScreen(AppContext &app, QString elementId, QWidget *parent = nullptr);
    ~IbanEditionScreen() override;

    const QString &elementId() const { return m_elementId; }
    // Null once the account is gone: the screen then shows why instead.
    IbanForm *form() const { return m_form; }
    QLabel *missingText() const { return m_missing; }
    bool isSaving() const { return m_saving; }

  private:
    QCoro::Task<void> edit(IbanSubmission values);
    void setSaving(bool saving);
    void checkStillThere();

    QString m_elementId;
    std::unique_ptr<PaymentLists> m_lists;
    std::shared_ptr<const Iban> m_opened;
    IbanForm *m_form = nullptr;
    QLabel *m_missing = nullptr;
    bool m_saving = false;
};

} // namespace trelvane::app
