/*
 * Copies the engine's trusted contacts into plain records that the screens can keep, print and
 * compare. The path runs from the current vault to its controller, from the controller's value to
 * the unlocked state, and from there to one record per contact, in the same order. Where a step
 * has nothing to give, the result is an empty list, so callers need no separate error case.
 */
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
                   .iHaveHisDataBackup = contact.iHaveHisDataBackup,
                   .hasMyMasterPasswordBackup = contact.hasMyMasterPasswordBackup,
                   .iHaveHisMasterPasswordBackup = contact.iHaveHisMasterPasswordBackup};
}

QString Contact::toString() const {
    const auto text = [](bool value) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    };
    // The strings go in through one arg call, which fills the markers in a single pass: a name
    // holding "%3" is printed as it stands.
    return QStringLiteral("Contact(id: %1, name: %2, invitationPending: %3, hasMyDataBackup: %4, "
                          "iHaveHisDataBackup: %5, hasMyMasterPasswordBackup: %6, "
                          "iHaveHisMasterPasswordBackup: %7)")
        .arg(id, name, text(invitationPending), text(hasMyDataBackup), text(iHaveHisDataBackup),
             text(hasMyMasterPasswordBackup), text(iHaveHisMasterPasswordBackup));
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
    // An index refused with std::out_of_range counts as a vault without contacts, and so does a
    // null controller.
    try {
        const auto controller = TrelvaneCore::instance(app.core()).personalVault(vault.index);
        return controller ? contactsOf(controller->value()) : QList<Contact>();
    } catch (const std::out_of_range &) {
        return {};
    }
}

} // namespace trelvane::app
