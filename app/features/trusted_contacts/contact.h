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
    bool hasMyDataBackup = false;
    bool hasMyMasterPasswordBackup = false;

    static Contact fromState(const TrustedContactDTO &contact);
    friend bool operator==(const Contact &, const Contact &) = default;
};

// The contacts of an unlocked personal vault state, in its order; none while it is locked.
QList<Contact> contactsOf(const PersoVaultState &state);

// The contacts of the current vault: none while it is locked, for a professional vault (which has
// no trusted contacts) or when the vault no longer exists.
QList<Contact> contactList(AppContext &app);

} // namespace trelvane::app
