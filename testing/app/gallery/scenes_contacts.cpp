// The contacts tab: without contact (both danger tiles), three contacts in different states with
// one menu open; the invitation's code screen, the scan and naming screens of the invited side and
// a recovery-code screen.
#include "app/features/trusted_contacts/contact_list_view.h"
#include "app/features/trusted_contacts/new_contact_screens.h"
#include "app/features/trusted_contacts/recovery_code_screens.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault/vault_tab.h"
#include "app/shell/app_context.h"
#include "app/shell/trelvane_notifications.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace trelvane::app::gallery {
namespace {

// The gallery has no synchronisation server: the failures it reports are not what these
// pictures show.
class ContactsQuietToasts : public ToastSink {
  public:
    // The sink can be given one message or a list of them; both entries discard what they receive,
    // so neither can cover a picture.
    void showToast(const QString &, NotificationType) override {}
    void showToasts(const QList<QPair<QString, NotificationType>> &) override {}
};

// A personal vault of the scene's own, deleted with the scene's window: every scene's home is the
// vault list, which must not show it.
std::int64_t contactsSceneVault(MainWindow &window, const QString &name) {
    // Static because the application context is given only a pointer: the sink must outlive this
    // call, and one object serves all the scenes that come through here.
    static ContactsQuietToasts quiet;
    // Installed before the vault is made, so failures reported while it is being created are
    // silenced too.
    window.app().setToastSink(&quiet);
    const std::int64_t index = galleryPersonalVault(window.app(), name);
    CoreContext &core = window.app().core();
    // The handler runs while the window is being destroyed, so it uses only the core and the index
    // it captured, never the window.
    QObject::connect(&window, &QObject::destroyed, [&core, index] {
        testing::await(TrelvaneCore::instance(core).vaultList().deletePersoVault(index));
    });
    // The vault is not made current here; openContactsTab or the scene itself does that with this
    // index.
    return index;
}

// Callers test the returned pointer before they use it.
std::shared_ptr<PersoVaultOrchestrator> contactsVault(MainWindow &window, std::int64_t index) {
    return TrelvaneCore::instance(window.app().core()).personalVault(index);
}

// Makes the vault current, pushes its screen, switches to the contacts tab and returns that tab's
// view. The result can be null, so a scene that acts on the view has to check it first.
ContactListView *openContactsTab(MainWindow &window, std::int64_t index) {
    AppContext &app = window.app();
    app.setCurrentVault({false, index});
    auto *screen = new VaultScreen(app, {});
    window.navigator().push(screen);
    // The tab's button is found by its object name and clicked as a user would, so the screen
    // changes tab by its normal path. If the name is not found, the screen stays on the tab it
    // opened with.
    if (auto *segment = screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabContacts"))) {
        segment->click();
    }
    // Gives null when the body now shown is not a contact list.
    return qobject_cast<ContactListView *>(screen->tabBody());
}

// Three contacts made from the events the engine itself would queue (no server here): one keeping
// my data backup and giving me his master password's, one still invited, one keeping my master
// password's backup and giving me his data backup.
void addContacts(PersoVaultOrchestrator &vault, Fixtures &fx) {
    // One key serves as the secret of the three contacts and as Alice's password backup key.
    const QString key = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    const QString alice = fx(QStringLiteral("Alice Martin"), QStringLiteral("Alice Martin"));
    const QString bob = fx(QStringLiteral("Bob"), QStringLiteral("Bob"));
    const QString chloe = fx(QStringLiteral("Chloé Dubois"), QStringLiteral("Chloé Dubois"));
    // Queues the invitation alone; a contact that gets no confirm call after it stays in the
    // invited state.
    const auto add = [&](const QString &id, const QString &name) {
        vault._queueEvent(TrelvaneEvent::addTrustedContact(
            {.contactRelationshipID = id, .name = name, .secretKey = key}));
    };
    // The server id is derived from the relationship id, so r-alice gives r-alice-vault and each
    // confirmed contact has its own.
    const auto confirm = [&](const QString &id) {
        vault._queueEvent(TrelvaneEvent::confirmTrustedContact(
            {.contactRelationshipID = id, .serverId = id + QStringLiteral("-vault")}));
    };
    // The order matters: add introduces the relationship id, and the confirmation and backup
    // events that follow refer to it.
    add(QStringLiteral("r-alice"), alice);
    confirm(QStringLiteral("r-alice"));
    vault._queueEvent(
        TrelvaneEvent::myDataBackup({.contactRelationshipID = QStringLiteral("r-alice")}));
    vault._queueEvent(TrelvaneEvent::contactPasswordBackup(
        {.contactRelationshipID = QStringLiteral("r-alice"), .passwordBackupKey = key}));
    // Bob is never confirmed. He is the second contact queued, and the pending scene opens the
    // menu of row 1.
    add(QStringLiteral("r-bob"), bob);
    add(QStringLiteral("r-chloe"), chloe);
    confirm(QStringLiteral("r-chloe"));
    // The mirror of Alice's pair: here the contact keeps the password backup and gives the data
    // backup.
    vault._queueEvent(
        TrelvaneEvent::myPasswordBackup({.contactRelationshipID = QStringLiteral("r-chloe")}));
    vault._queueEvent(
        TrelvaneEvent::contactDataBackup({.contactRelationshipID = QStringLiteral("r-chloe")}));
    // Done once, after the last event, so the contacts are part of the vault's state before the
    // scene opens the tab that reads it.
    vault._rebuildFullState();
}

// A popup menu is a window of its own: its picture is laid over the main window where it opened.
void showContactMenuInPicture(MainWindow &window, ContactListView *view, int row) {
    // The menu is placed in screen coordinates, so the window has to be on screen before the menu
    // opens.
    window.show();
    // The view may be deleted before a timer fires; the guarded pointer then turns null and the
    // steps below stop.
    QPointer<ContactListView> list(view);
    // Leaves the event loop 150 ms to show the window and lay out its rows. With the window as
    // context object, the timer does nothing once the window is destroyed.
    QTimer::singleShot(150, &window, [&window, list, row] {
        if (!list) {
            return;
        }
        list->openMenu(row);
        // A second wait of 150 ms lets the menu appear, so the picture is complete about 300 ms
        // after the call. Whoever captures the window must wait longer than that.
        QTimer::singleShot(150, &window, [&window, list] {
            // Covers both a view deleted in the meantime and a row that opened no menu; the window
            // is then left without the overlay.
            QMenu *menu = list ? list->menu() : nullptr;
            if (!menu) {
                return;
            }
            // A child of the window that no layout manages: it is freed with the window and stays
            // where it is moved.
            auto *picture = new QLabel(&window);
            // The menu has to be rendered before it is closed further down.
            picture->setPixmap(menu->grab());
            picture->adjustSize();
            // A popup's position is in screen coordinates while a child's is relative to its
            // parent. With the window's origin at (100, 50) and the menu at (340, 210), the
            // picture goes to (240, 160).
            picture->move(window.mapFromGlobal(menu->pos()));
            // A child added to a window that is already visible stays hidden until it is shown
            // explicitly.
            picture->show();
            picture->raise();
            menu->close();
        });
    });
}

// Shared by the invitation and recovery scenes, so the code given to fx and the code on the screen
// cannot differ.
QString sampleCode() {
    return QStringLiteral("Q7hK2mPx-8vRt3LwZ-Nc5yB1aD");
}

// A fixed instant in UTC instead of one counted from the current time, so the screens get the same
// expiry on each run.
QDateTime sampleExpiry() {
    return QDateTime(QDate(2025, 3, 14), QTime(16, 45), Qt::UTC);
}

TRELVANE_GALLERY_SCENES({
    {"contacts_empty",
     [](MainWindow &window, Fixtures &fx) {
         const std::int64_t index = contactsSceneVault(
             window, fx(QStringLiteral("Contacts empty"), QStringLiteral("Contacts empty")));
         auto vault = contactsVault(window, index);
         // Registers a password only where the vault has none, and waits for it so that the tab
         // opens on the finished state.
         if (vault && !vault->hasPassword()) {
             testing::await(vault->registerPassword(QStringLiteral("Gallery-Password-1")));
         }
         openContactsTab(window, index);
     }},
    {"contacts_list_menu",
     [](MainWindow &window, Fixtures &fx) {
         const std::int64_t index = contactsSceneVault(
             window, fx(QStringLiteral("Contacts three"), QStringLiteral("Contacts three")));
         auto vault = contactsVault(window, index);
         // The vault must be there and unlocked before its contacts can be read. The emptiness
         // test keeps the three contacts from being queued twice in a vault that already has them.
         if (vault && vault->value().unlocked() &&
             vault->value().unlocked()->trustedContacts().isEmpty()) {
             addContacts(*vault, fx);
         }
         if (ContactListView *view = openContactsTab(window, index)) {
             // Row 0 is meant for a confirmed contact; the next scene does the same on row 1 for
             // the pending one.
             showContactMenuInPicture(window, view, 0);
         }
     }},
    {"contacts_list_pending_menu",
     [](MainWindow &window, Fixtures &fx) {
         // Uses the same vault name as the previous scene, with the same guard before the contacts
         // are added.
         const std::int64_t index = contactsSceneVault(
             window, fx(QStringLiteral("Contacts three"), QStringLiteral("Contacts three")));
         auto vault = contactsVault(window, index);
         if (vault && vault->value().unlocked() &&
             vault->value().unlocked()->trustedContacts().isEmpty()) {
             addContacts(*vault, fx);
         }
         if (ContactListView *view = openContactsTab(window, index)) {
             showContactMenuInPicture(window, view, 1);
         }
     }},
    {"contacts_speed_dial",
     [](MainWindow &window, Fixtures &fx) {
         const std::int64_t index = contactsSceneVault(
             window, fx(QStringLiteral("Contacts dial"), QStringLiteral("Contacts dial")));
         if (ContactListView *view = openContactsTab(window, index)) {
             // No contact is added in this scene, so the dial opens over an empty list.
             view->speedDialButton()->click();
         }
     }},
    {"contacts_invitation_name",
     [](MainWindow &window, Fixtures &fx) {
         const std::int64_t index =
             contactsSceneVault(window, fx(QStringLiteral("Family"), QStringLiteral("Famille")));
         // This scene does not go through openContactsTab, so it has to make the vault current
         // itself.
         window.app().setCurrentVault({false, index});
         window.navigator().push(new NewContactScreen(window.app()));
     }},
    {"contacts_invitation_qr",
     [](MainWindow &window, Fixtures &fx) {
         fx(sampleCode(), sampleCode());
         // The link ends with the very code passed to the screen, so the two texts stay in step if
         // the code changes.
         fx(QStringLiteral("https://www.trelvane.app/contact-protocol?name=Ann&code=") +
                sampleCode(),
            QStringLiteral("https://www.trelvane.app/contact-protocol?name=Ann&code=") +
                sampleCode());
         const QString name = fx(QStringLiteral("Alice"), QStringLiteral("Alice"));
         window.navigator().push(new NewContactQRScreen(window.app(), name, QStringLiteral("Ann"),
                                                        sampleCode(), sampleExpiry()));
     }},
    {"contacts_scan",
     [](MainWindow &window, Fixtures &fx) {
         fx(QStringLiteral("ABCDEFGH-1234"), QStringLiteral("ABCDEFGH-1234"));
         auto *screen = new NewContactScanScreen(window.app());
         window.navigator().push(screen);
         // The field is filled before the click because the button acts on what the field holds.
         screen->codeField()->setText(QStringLiteral("ABCDEFGH-1234"));
         screen->validateButton()->click();
     }},
    {"contacts_set_name",
     [](MainWindow &window, Fixtures &fx) {
         const QString name = fx(QStringLiteral("Ann Lee"), QStringLiteral("Ann Lee"));
         window.navigator().push(new NewContactSetNameScreen(
             window.app(),
             TrustedContactData(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="),
                                name, QStringLiteral("r-1"))));
     }},
    {"contacts_recovery_code",
     [](MainWindow &window, Fixtures &fx) {
         fx(sampleCode(), sampleCode());
         const QString name = fx(QStringLiteral("Alice"), QStringLiteral("Alice"));
         // The expiry comes before the code here, the reverse of the order NewContactQRScreen
         // takes.
         window.navigator().push(new ContactMasterPasswordToRestoreScreen(
             window.app(), name, sampleExpiry(), sampleCode()));
     }},
});

} // namespace
} // namespace trelvane::app::gallery
