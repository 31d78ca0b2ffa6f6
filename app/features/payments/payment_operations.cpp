/*
 * Forwards each card or bank-account operation to the controller of one vault, personal or
 * professional. Every method expands the same macro, which picks the controller by m_vault.isPro,
 * looks it up by index and awaits its method of the same name. The vault is fixed when the
 * PaymentOps is made, so a change of current vault does not redirect later calls. Edits are meant
 * to be followed by startSynchroAfterEdition.
 */
#include "app/features/payments/payment_operations.h"

#include "app/features/items/item_operations.h"
#include "app/shell/detached.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "trelvane_core.h"

namespace trelvane::app {

// Either controller's call with the same arguments; the controller is held only for the call.
#define TRELVANE_PAYMENT_CALL(call)                                                                \
    if (m_vault.isPro) {                                                                           \
        auto controller = TrelvaneCore::instance(m_core).redEvora(m_vault.index);                  \
        co_await controller->call;                                                                 \
    } else {                                                                                       \
        auto controller = TrelvaneCore::instance(m_core).personalVault(m_vault.index);             \
        co_await controller->call;                                                                 \
    }

// The macro writes the arguments into both branches, but only one branch runs, so each value is
// moved once. Parameters are taken by value because the coroutine may outlive the caller's own
// copies.
QCoro::Task<void> PaymentOps::createCreditCard(QString cardNumber, QString cardTitle,
                                               OptionalText cvv, DateTime expiryDate,
                                               QString nameOnCard, QString postalCode) const {
    TRELVANE_PAYMENT_CALL(createCreditCard(std::move(cardNumber), std::move(cardTitle),
                                           std::move(cvv), expiryDate, std::move(nameOnCard),
                                           std::move(postalCode)))}

// An exception from the look-up or the controller is kept in the task and comes out where the task
// is awaited. IbanCreationScreen gets it as a failed Outcome.
QCoro::Task<void> PaymentOps::createIban(QString bic, QString holderName, QString ibanNumber,
                                         QString ibanTitle) const {
    TRELVANE_PAYMENT_CALL(createIban(std::move(bic), std::move(holderName), std::move(ibanNumber),
                                     std::move(ibanTitle)))}

QCoro::Task<void> PaymentOps::deleteCreditCard(QString id) const {
    TRELVANE_PAYMENT_CALL(deleteCreditCard(std::move(id)))}

QCoro::Task<void> PaymentOps::deleteIban(QString id) const {
    TRELVANE_PAYMENT_CALL(deleteIban(std::move(id)))}

QCoro::Task<void> PaymentOps::editCreditCardTitle(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editCreditCardTitle(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editCreditCardNumber(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editCreditCardNumber(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editCreditCardNameOnCard(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editCreditCardNameOnCard(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editCreditCardExpiryDate(QString id, DateTime value) const {
    TRELVANE_PAYMENT_CALL(editCreditCardExpiryDate(std::move(id), value))}

// A CVV without a value is passed on as it is, so the controller can tell it from an empty text.
QCoro::Task<void> PaymentOps::editCreditCardCVV(QString id, OptionalText value) const {
    TRELVANE_PAYMENT_CALL(editCreditCardCVV(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editCreditCardPostalCode(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editCreditCardPostalCode(std::move(id), std::move(value)))}

// This edit and the three after it change one field each. IbanEditionScreen starts only those
// whose field differs from the opened account.
QCoro::Task<void> PaymentOps::editIbanBic(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editIbanBic(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editIbanHolderName(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editIbanHolderName(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editIbanNumber(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editIbanNumber(std::move(id), std::move(value)))}

QCoro::Task<void> PaymentOps::editIbanTitle(QString id, QString value) const {
    TRELVANE_PAYMENT_CALL(editIbanTitle(std::move(id), std::move(value)))
}

#undef TRELVANE_PAYMENT_CALL

// Call it once the edits have succeeded. It is a plain function and not a coroutine, so a screen
// can call it and close without waiting. It uses the vault stored in this object, which is the one
// the edits went to even if another has become current since.
void PaymentOps::startSynchroAfterEdition() const {
    const VaultItemOps ops(m_core, m_vault);
    runDetached(m_core, ops.vaultSynchro());
}

} // namespace trelvane::app
