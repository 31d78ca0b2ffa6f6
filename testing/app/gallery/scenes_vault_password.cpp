// The password settings of a vault: without password, with one, the three states of the
// forgotten-password section, a professional vault, the contact picker and the removal warning.
#include "app/features/trusted_contacts/trusted_contact_picker.h"
#include "app/features/vault_settings/vault_password_screen.h"
#include "app/shell/app_context.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "model/trelvane_event.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QCoreApplication>
#include <QPushButton>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::vault_password_scenes {
namespace {

// Builds the vault password screen over vaults prepared directly in the core. A personal scene
// gets a vault index from `passwordVault`, which finds or makes the vault by name; `open` then
// makes that vault current and pushes the screen. A contact's state is not set as such but follows
// from the events queued for it. Scenes that pass the same name share one vault, so they must also
// pass the same contacts: those of a later call are ignored.
struct FixtureContact {
    // Ties together all the events of one contact, and gives its server id: "g-r1" becomes
    // "g-r1-vault".
    const char *id;
    QString name;
    // True leaves the contact with its invitation event alone; false adds the confirmation.
    bool pending;
    bool holdsBackup;
};

// The gallery's engine is shared by every scene: each vault is made once, unlocked, given a
// password unless `withPassword` is false, and given its contacts.
std::int64_t passwordVault(AppContext &app, const QString &name, bool withPassword,
                           const QList<FixtureContact> &contacts = {}) {
    TrelvaneCore &core = TrelvaneCore::instance(app.core());
    VaultListOrchestrator &registry = core.vaultList();
    // Stays -1 when no personal vault has the name; 0 counts as a vault found.
    std::int64_t index = -1;
    for (const VaultDescription &description : registry.value()) {
        if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
            if (perso->name() == name) {
                index = perso->index();
            }
        }
    }
    // Read before the creation below, which sets `index` in either case: it tells whether the
    // vault was there when the call began.
    const bool made = index >= 0;
    if (!made) {
        index = testing::await(registry.createPersoVault(name)).index();
    }
    auto vault = core.personalVault(index);
    // A vault found by name may still be unlocked from an earlier scene.
    if (!vault->value().unlocked()) {
        testing::await(vault->authWithoutPassword());
    }
    // Without this return, a second scene on the same vault would register the password again and
    // queue each contact's events twice, with a new secret key.
    if (made) {
        return index;
    }
    if (withPassword) {
        testing::await(vault->registerPassword(QStringLiteral("gallery Passw0rd")));
    }
    for (const FixtureContact &c : contacts) {
        const QString id = QString::fromLatin1(c.id);
        // The order matters: the contact is added before the events that refer to its relationship
        // id.
        vault->_queueEvent(TrelvaneEvent::addTrustedContact(
            {.contactRelationshipID = id,
             .name = c.name,
             .secretKey = QString::fromLatin1(
                 TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64())}));
        if (!c.pending) {
            vault->_queueEvent(TrelvaneEvent::confirmTrustedContact(
                {.contactRelationshipID = id, .serverId = id + QStringLiteral("-vault")}));
        }
        if (c.holdsBackup) {
            vault->_queueEvent(TrelvaneEvent::myPasswordBackup({.contactRelationshipID = id}));
        }
    }
    // Done once, after the loop, when the events of all contacts are queued.
    vault->_refreshTrustedContactList();
    vault->initWithEvents();
    return index;
}

// `index` must come from a vault of the kind `isPro` names. The screen's constructor gets only the
// app context, so the current vault has to be set before the screen is built.
VaultPassword *open(MainWindow &window, bool isPro, std::int64_t index) {
    AppContext &app = window.app();
    app.setCurrentVault({isPro, index});
    auto *screen = new VaultPassword(app);
    window.navigator().push(screen);
    return screen;
}

// One contact list for both kinds of holder and non-holder: g-r1 and g-r2 get three events each
// (added, confirmed, backup), g-r3 two, and g-r4, still pending, only the first.
QList<FixtureContact> holders(Fixtures &fx) {
    return {{"g-r1", fx(QStringLiteral("Paula"), QStringLiteral("Paule")), false, true},
            {"g-r2", fx(QStringLiteral("Bruno"), QStringLiteral("Bruno")), false, true},
            {"g-r3", fx(QStringLiteral("Chloe"), QStringLiteral("Chloé")), false, false},
            {"g-r4", fx(QStringLiteral("David"), QStringLiteral("David")), true, false}};
}

TRELVANE_GALLERY_SCENES({
    {"vault_password_no_password",
     [](MainWindow &window, Fixtures &) {
         open(window, false, passwordVault(window.app(), QStringLiteral("Gallery none"), false));
     }},
    {"vault_password_with_password_no_contact",
     [](MainWindow &window, Fixtures &fx) {
         // A pending invitation counts as no contact.
         const QList<FixtureContact> pending = {
             {"g-p1", fx(QStringLiteral("Paula"), QStringLiteral("Paule")), true, false}};
         open(window, false,
              passwordVault(window.app(), QStringLiteral("Gallery pending"), true, pending));
     }},
    {"vault_password_forgotten_not_activated",
     [](MainWindow &window, Fixtures &fx) {
         // Confirmed but without a backup, so two events are queued: the contact exists, yet holds
         // nothing to recover the password with.
         const QList<FixtureContact> confirmed = {
             {"g-c1", fx(QStringLiteral("Bruno"), QStringLiteral("Bruno")), false, false}};
         open(window, false,
              passwordVault(window.app(), QStringLiteral("Gallery confirmed"), true, confirmed));
     }},
    {"vault_password_forgotten_activated",
     [](MainWindow &window, Fixtures &fx) {
         open(window, false,
              passwordVault(window.app(), QStringLiteral("Gallery holders"), true, holders(fx)));
     }},
    {"vault_password_professional",
     [](MainWindow &window, Fixtures &) {
         open(window, true, galleryProfessionalVault(window.app(), 1200, false));
     }},
    {"vault_password_contact_picker",
     [](MainWindow &window, Fixtures &fx) {
         VaultPassword *screen = open(
             window, false,
             passwordVault(window.app(), QStringLiteral("Gallery holders"), true, holders(fx)));
         // Handed straight to the picker, not read from the vault: g-r3 is the confirmed contact
         // without a backup in `holders`, while g-r5 is in no list of this vault.
         const QList<Contact> candidates = {
             {.id = QStringLiteral("g-r3"),
              .name = fx(QStringLiteral("Chloe"), QStringLiteral("Chloé")),
              .invitationPending = false},
             {.id = QStringLiteral("g-r5"),
              .name = fx(QStringLiteral("Emma"), QStringLiteral("Emma")),
              .invitationPending = false}};
         showTrustedContactPicker(screen, candidates);
     }},
    {"vault_password_removal_warning",
     [](MainWindow &window, Fixtures &fx) {
         VaultPassword *screen = open(
             window, false,
             passwordVault(window.app(), QStringLiteral("Gallery holders"), true, holders(fx)));
         // If the button is not found, the scene still builds and shows the screen without the
         // warning.
         if (auto *remove =
                 screen->findChild<QPushButton *>(QStringLiteral("vaultPasswordRemove"))) {
             remove->click();
         }
     }},
});

} // namespace
} // namespace trelvane::app::gallery::vault_password_scenes
