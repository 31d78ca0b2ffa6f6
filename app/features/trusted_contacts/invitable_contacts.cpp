/*
 * Works out which trusted contacts can still be offered an invitation to one shared vault. The
 * first function is a plain filter over a given vault state: it goes from the element's id to its
 * shared vault, then drops the contacts whose server vault is already among the recipients. The
 * second runs that filter on the current personal vault and answers with an empty list when there
 * is none to read.
 */
#include "app/features/trusted_contacts/invitable_contacts.h"

#include "app/shell/app_context.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "model/element_id.h"
#include "model/vault_content/element_records.h"
#include "trelvane_core.h"

#include <algorithm>
#include <stdexcept>

namespace trelvane::app {

QList<Contact> invitableContactsOf(const PersoVaultState &state, const QString &elementId) {
    const PersoVaultStateUnlocked *unlocked = state.unlocked();
    if (!unlocked) {
        return {};
    }
    const SharedVaultDTO *sharedVault =
        unlocked->sharedVaults().find(ElementIDX::parentSharedVaultID(elementId));
    if (!sharedVault) {
        // A shared vault this vault does not hold (left, or not synchronised yet): without its
        // recipients nobody can be told apart, so nobody is offered.
        return {};
    }
    const QList<PersoSharedVaultRecipient> &recipients = sharedVault->recipients();
    QList<Contact> contacts;
    for (const TrustedContactDTO &contact : unlocked->trustedContacts()) {
        // The id is tested before the lambda dereferences it, so a contact without one matches
        // nobody and stays. With recipients A and B, the contacts A, C and one without an id leave
        // the last two.
        const bool isRecipient =
            contact.serverVaultID &&
            std::any_of(recipients.cbegin(), recipients.cend(),
                        [&contact](const PersoSharedVaultRecipient &recipient) {
                            return recipient.serverId() == *contact.serverVaultID;
                        });
        if (!isRecipient) {
            contacts.append(Contact::fromState(contact));
        }
    }
    return contacts;
}

QList<Contact> invitableContactList(AppContext &app, const QString &elementId) {
    const CurrentVault vault = app.currentVault();
    if (vault.isPro || vault.index < 0) {
        return {};
    }
    try {
        const auto controller = TrelvaneCore::instance(app.core()).personalVault(vault.index);
        return controller ? invitableContactsOf(controller->value(), elementId) : QList<Contact>();
    } catch (const std::out_of_range &) {
        return {};
    }
}

} // namespace trelvane::app
