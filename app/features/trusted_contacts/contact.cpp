#include "app/features/trusted_contacts/contact.h"

#include "app/shell/app_context.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/perso_vault/perso_vault_state.h"
#include "model/vault_content/element_records.h"
#include "trelvane_core.h"

#include <stdexcept>

namespace trelvane::app {

Contact Contact::fromState(const TrustedContactDTO &contact) {
    return Contact{.id = contact.id,
                   .name = contact.name,
                   .invitationPending = contact.invitationPending,
                   .hasMyDataBackup = contact.hasMyDataBackup,
                   .hasMyMasterPasswordBackup = contact.hasMyMasterPasswordBackup};
}

QList<Contact> contactsOf(const PersoVaultState &state) {
    QList<Contact> contacts;
    if (const PersoVaultStateUnlocked *unlocked = state.unlocked()) {
        for (const TrustedContactDTO &contact : unlocked->trustedContacts()) {
            contacts.append(Contact::fromState(contact));
        }
    }
    return contacts;
}

QList<Contact> contactList(AppContext &app) {
    const CurrentVault vault = app.currentVault();
    if (vault.isPro || vault.index < 0) {
        return {};
    }
    try {
        const auto controller = TrelvaneCore::instance(app.core()).personalVault(vault.index);
        return controller ? contactsOf(controller->value()) : QList<Contact>();
    } catch (const std::out_of_range &) {
        return {};
    }
}

} // namespace trelvane::app
