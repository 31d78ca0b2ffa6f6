#pragma once
// The creation and edition screens of a credit card, over one form.

#include "app/features/payments/credit_card_form.h"
#include "app/widgets/app_bar_screen.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;

namespace trelvane::app {

class PaymentLists;

// "New credit card".
class CreditCardCreationScreen : public AppBarScreen {
    Q_OBJECT
  public:
    explicit CreditCardCreationScreen(AppContext &app, QWidget *parent = nullptr);

    CreditCardForm *form() const { return m_form; }
    bool isSaving() const { return m_saving; }

  private:
    QCoro::Task<void> create(CreditCardSubmission values);
    void setSaving(bool saving);

    CreditCardForm *m_form = nullptr;
    bool m_saving = false;
};

// "Credit card edition" of the card with that element id. The form starts from the card as it is
// when the screen opens, and a save sends only what the person changed from that.
class CreditCardEditionScreen : public AppBarScreen {
    Q_OBJECT
  public:
    CreditCardEditionScreen(AppContext &app, QString elementId, QWidget *parent = nullptr);
    ~CreditCardEditionScreen() override;

    const QString &elementId() const { return m_elementId; }
    // Null once the card is gone: the screen then shows why instead.
    CreditCardForm *form() const { return m_form; }
    QLabel *missingText() const { return m_missing; }
    bool isSaving() const { return m_saving; }

  private:
    QCoro::Task<void> edit(CreditCardSubmission values);
    void setSaving(bool saving);
    void checkStillThere();

    QString m_elementId;
    std::unique_ptr<PaymentLists> m_lists;
    std::shared_ptr<const CreditCard> m_opened;
    CreditCardForm *m_form = nullptr;
    QLabel *m_missing = nullptr;
    bool m_saving = false;
};

// The text shown in place of an edition form whose item is gone.
QLabel *missingItemText(const QString &text, const QString &objectName, QWidget *parent);

} // namespace trelvane::app
