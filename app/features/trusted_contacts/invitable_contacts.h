#pragma once
// The trusted contacts that may still be invited into a personal shared vault: those who do not
// receive it yet. The recipients screen offers them through the contact picker.

#include "app/features/trusted_contacts/contact.h"

#include <QList>
#include <QString>

namespace trelvane {
class PersoVaultState;
}

namespace trelvane::app {

class AppContext;

// For `elementId`, any element of a shared vault of the state (its top folder included): the
// state's contacts, in order, whose server vault differs from every recipient's. A contact who has
// not accepted yet has no server vault and is always offered. None while the vault is locked.
[[nodiscard]] QList<Contact> invitableContactsOf(const PersoVaultState &state,
                                                 const QString &elementId);
// The same over the current vault; none for a professional vault or one that is gone.
[[nodiscard]] QList<Contact> invitableContactList(AppContext &app, const QString &elementId);

} // namespace trelvane::app
