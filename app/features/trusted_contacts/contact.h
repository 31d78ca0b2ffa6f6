#pragma once
// The trusted contacts of the current personal vault as the screens show them: a contact is
// offered, named and counted from these records, never from the engine's own.

#include <QList>
#include <QString>

namespace trelvane {
struct TrustedContactDTO;
class PersoVaultState;
} // namespace trelvane

namespace trelvane::app {

class AppContext;

struct Contact {
    QString id;
    QString name;
    // The contact has not accepted the invitation yet.
    bool invitationPending = true;
    // The contact keeps an encrypted backup of this vault's data, and this vault one of his.
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    // The same for the master password.
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    // The contact's server vault id is left out: the screens never need it.
    static Contact fromState(const TrustedContactDTO &contact);
    // "Contact(id: …, name: …, invitationPending: …, hasMyDataBackup: …, iHaveHisDataBackup: …,
    // hasMyMasterPasswordBackup: …, iHaveHisMasterPasswordBackup: …)"
    QString toString() const;
    friend bool operator==(const Contact &, const Contact &) = default;
};

// The contacts of an unlocked personal vault state, in its order; none while it is locked.
QList<Contact> contactsOf(const PersoVaultState &state);

// The contacts of the current vault: none while it is locked, for a professional vault (which has
// no trusted contacts) or when the vault no longer exists.
QList<Contact> contactList(AppContext &app);

} // namespace trelvane::app
