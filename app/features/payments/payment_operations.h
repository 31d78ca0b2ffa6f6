#pragma once
// The card and bank-account operations of one vault's controller, the same calls for a personal
// and a professional vault. The controller is looked up again at every call: a screen never keeps
// one across an await.

#include "app/shell/app_context.h"
#include "model/record_fields.h"
#include "utils/date_time.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane::app {

class PaymentOps {
  public:
    PaymentOps(CoreContext &core, CurrentVault vault) : m_core(core), m_vault(vault) {}
    static PaymentOps current(AppContext &app) { return {app.core(), app.currentVault()}; }

    // Creations and deletions: synchronised and rebuilt by the controller.
    QCoro::Task<void> createCreditCard(QString cardNumber, QString cardTitle, OptionalText cvv,
                                       DateTime expiryDate, QString nameOnCard,
                                       QString postalCode) const;
    QCoro::Task<void> createIban(QString bic, QString holderName, QString ibanNumber,
                                 QString ibanTitle) const;
    QCoro::Task<void> deleteCreditCard(QString id) const;
    QCoro::Task<void> deleteIban(QString id) const;

    // Field edits: each only queues its event.
    QCoro::Task<void> editCreditCardTitle(QString id, QString value) const;
    QCoro::Task<void> editCreditCardNumber(QString id, QString value) const;
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString value) const;
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime value) const;
    QCoro::Task<void> editCreditCardCVV(QString id, OptionalText value) const;
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString value) const;
    QCoro::Task<void> editIbanBic(QString id, QString value) const;
    QCoro::Task<void> editIbanHolderName(QString id, QString value) const;
    QCoro::Task<void> editIbanNumber(QString id, QString value) const;
    QCoro::Task<void> editIbanTitle(QString id, QString value) const;

    // The synchronisation of this vault after editions, started without waiting for it; its
    // failures are the synchronisation indicator's to show.
    void startSynchroAfterEdition() const;

  private:
    CoreContext &m_core;
    CurrentVault m_vault;
};

} // namespace trelvane::app
