// The trusted contacts as the screens read them, and those that may still be invited into a
// shared vault.

#include "app/features/trusted_contacts/contact.h"
#include "app/features/trusted_contacts/invitable_contacts.h"
#include "features/perso_vault/perso_vault_state.h"
#include "model/vault_content/element_records.h"

#include <gtest/gtest.h>

namespace trelvane::app::contacts_test {
namespace {

// Checks how the trusted contacts of a personal vault state become Contact records, and which of
// them invitableContactsOf offers for a shared vault. The states are built by hand: dto makes the
// contacts, recipient the members of the shared vaults, and unlockedState joins both. The two
// sides meet through an id, since a contact's serverVaultID is compared with a recipient's
// serverId, so the same "vault-..." texts appear in both. idsOf reduces a result to its ids, which
// lets one comparison check both content and order.
TrustedContactDTO dto(const char *id, std::optional<QString> serverVault, bool pending = false) {
    TrustedContactDTO contact;
    contact.id = QString::fromLatin1(id);
    contact.name = QStringLiteral("Name of ") + contact.id;
    contact.serverVaultID = std::move(serverVault);
    contact.invitationPending = pending;
    return contact;
}

// Members all bear the same name and differ in index and serverId alone, so no expected list can
// come from matching names.
PersoSharedVaultRecipient recipient(std::int64_t index, const char *serverId) {
    return PersoSharedVaultRecipient({.index = index,
                                      .name = QStringLiteral("member"),
                                      .serverId = QString::fromLatin1(serverId)});
}

// A vault with four contacts (Bob already receives "sv1", Dan is still invited) and two shared
// vaults.
PersoVaultState unlockedState() {
    PersoVaultStateUnlocked::Fields fields;
    // Dan has no server vault id, so no recipient can match him and he stays invitable for both
    // shared vaults.
    fields.trustedContacts = {
        dto("ann", QStringLiteral("vault-ann")), dto("bob", QStringLiteral("vault-bob")),
        dto("cat", QStringLiteral("vault-cat")), dto("dan", std::nullopt, true)};
    // The key is the first segment of the element ids used below: "1_5/2_1_7" leads to this vault.
    // "vault-me" belongs to none of the contacts, so that recipient removes nobody.
    fields.sharedVaults.insertOrAssign(
        QStringLiteral("1_5"),
        SharedVaultDTO(QStringLiteral("Family"),
                       {recipient(0, "vault-me"), recipient(1, "vault-bob")}));
    fields.sharedVaults.insertOrAssign(
        QStringLiteral("1_9"),
        SharedVaultDTO(QStringLiteral("Work"), {recipient(0, "vault-me"), recipient(1, "vault-ann"),
                                                recipient(2, "vault-cat")}));
    return PersoVaultState(std::make_shared<const PersoVaultStateUnlocked>(std::move(fields)));
}

QStringList idsOf(const QList<Contact> &contacts) {
    QStringList ids;
    for (const Contact &contact : contacts) {
        ids.append(contact.id);
    }
    return ids;
}

TEST(DeviceContactsTest, ContactsKeepTheStateOrderAndEveryFlag) {
    EXPECT_TRUE(contactsOf(PersoVaultState(PersoVaultStateLocked())).isEmpty());

    TrustedContactDTO flags = dto("eve", QStringLiteral("vault-eve"));
    // One flag of each backup pair is set, so a conversion that swapped two flags of a pair would
    // fail the full comparison below.
    flags.hasMyDataBackup = true;
    flags.iHaveHisMasterPasswordBackup = true;
    PersoVaultStateUnlocked::Fields fields;
    fields.trustedContacts = {dto("dan", std::nullopt, true), flags};
    const QList<Contact> contacts = contactsOf(
        PersoVaultState(std::make_shared<const PersoVaultStateUnlocked>(std::move(fields))));
    // Stops the test when the size or order is wrong, because the lines after it index both
    // entries.
    ASSERT_EQ(idsOf(contacts), QStringList({QStringLiteral("dan"), QStringLiteral("eve")}));
    EXPECT_TRUE(contacts[0].invitationPending);
    EXPECT_EQ(contacts[1], (Contact{.id = QStringLiteral("eve"),
                                    .name = QStringLiteral("Name of eve"),
                                    .invitationPending = false,
                                    .hasMyDataBackup = true,
                                    .iHaveHisDataBackup = false,
                                    .hasMyMasterPasswordBackup = false,
                                    .iHaveHisMasterPasswordBackup = true}));
    EXPECT_EQ(contacts[1].toString(),
              QStringLiteral("Contact(id: eve, name: Name of eve, invitationPending: false, "
                             "hasMyDataBackup: true, iHaveHisDataBackup: false, "
                             "hasMyMasterPasswordBackup: false, iHaveHisMasterPasswordBackup: "
                             "true)"));
}

TEST(DeviceContactsTest, OnlyContactsWhoDoNotReceiveTheSharedVaultAreInvitable) {
    const PersoVaultState state = unlockedState();
    const struct {
        const char *elementId;
        QStringList invitable;
    } cases[] = {
        // Any element of the shared vault names it, its top folder included.
        {"1_5", {"ann", "cat", "dan"}},
        {"1_5/2_1_7", {"ann", "cat", "dan"}},
        {"1_5/2_1_7/3", {"ann", "cat", "dan"}},
        {"1_9/0_0", {"bob", "dan"}},
        // A shared vault the state does not hold: nobody.
        {"1_77/2_1_7", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.elementId);
        // The lists are compared in order, so the contacts left over must keep the order of the
        // state.
        EXPECT_EQ(idsOf(invitableContactsOf(state, QString::fromLatin1(c.elementId))), c.invitable);
    }
    // A locked state gives an empty list rather than a failure, even for an id that the unlocked
    // state knows.
    EXPECT_TRUE(invitableContactsOf(PersoVaultState(PersoVaultStateLocked()), QStringLiteral("1_5"))
                    .isEmpty());
}

} // namespace
} // namespace trelvane::app::contacts_test
