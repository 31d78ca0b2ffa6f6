// The credentials tab: a vault of folders and accounts in natural order, a folded folder, the
// only match of a search forced open, a search without match, and the open creation menu.
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_tab_state.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_controls/footer.h"
#include "app/shell/app_context.h"
#include "app/shell/trelvane_notifications.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QCoreApplication>
#include <QLineEdit>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::credentials_tab_scenes {
namespace {

// Looks a folder up by its exact name in the state the vault has now, so an id can be asked for as
// soon as the folder's creation has been awaited. The first match wins, so the names the scene
// uses must stay distinct. A locked vault or an unknown name gives an empty string, and callers
// use the answer as a parent id: create the folder before asking for it.
QString folderIdNamed(PersoVaultOrchestrator &vault, const QString &name) {
    if (const auto *state = vault.value().unlocked()) {
        for (const FolderState &folder : state->folders()) {
            if (folder.name() == name) {
                return folder.id();
            }
        }
    }
    return {};
}

// The gallery has no synchronisation server: the failures it reports are not what these
// pictures show.
class QuietToasts : public ToastSink {
  public:
    void showToast(const QString &, NotificationType) override {}
    void showToasts(const QList<QPair<QString, NotificationType>> &) override {}
};

void quieten(MainWindow &window) {
    // Static, so that the pointer handed to the app stays valid after this function returns. The
    // scenes that call this share the one object, and setting it twice changes nothing.
    static QuietToasts quiet;
    window.app().setToastSink(&quiet);
}

// A personal vault of the scene's own, deleted with the scene's window: every scene's home is the
// vault list, which must not show it.
std::int64_t sceneVault(MainWindow &window, const QString &name) {
    const std::int64_t index = galleryPersonalVault(window.app(), name);
    CoreContext &core = window.app().core();
    // The signal comes from the QObject destructor, when the MainWindow part of the window is
    // already gone. That is why the lambda holds the core and the index and does not go through
    // the window; the core must outlive the window. The deletion is awaited, so it is finished
    // before the window's destruction goes on.
    QObject::connect(&window, &QObject::destroyed, [&core, index] {
        testing::await(TrelvaneCore::instance(core).vaultList().deletePersoVault(index));
    });
    return index;
}

// "Household": folders in natural order, accounts of every strength and a secure code. The
// names are the user's own, the same in both languages.
std::int64_t householdVault(MainWindow &window, Fixtures &fx) {
    quieten(window);
    const std::int64_t index =
        sceneVault(window, fx(QStringLiteral("Household"), QStringLiteral("Household")));
    auto vault = TrelvaneCore::instance(window.app().core()).personalVault(index);
    const QString banks = fx(QStringLiteral("Bank 9"), QStringLiteral("Bank 9"));
    const QString banks10 = fx(QStringLiteral("Bank 10"), QStringLiteral("Bank 10"));
    const QString cards = fx(QStringLiteral("Cards"), QStringLiteral("Cards"));
    const QString shops = fx(QStringLiteral("Shopping"), QStringLiteral("Shopping"));
    const auto *state = vault->value().unlocked();
    // The vault is filled only when it is unlocked and has no folder yet, so a vault that already
    // has its content does not get a second set. This pointer serves for the test alone: later
    // lookups read the vault's value afresh through folderIdNamed.
    if (state && state->folders().isEmpty()) {
        // The parent id that places a folder, an account or a code at the top level.
        const QString root = QStringLiteral("0_0");
        // "Bank 10" is created before "Bank 9" on purpose of the picture: natural order puts 9
        // before 10, while both creation order and plain text order ('1' before '9') would put
        // "Bank 10" first.
        testing::await(vault->createFolder(banks10, root));
        testing::await(vault->createFolder(banks, root));
        testing::await(vault->createFolder(shops, root));
        // "Cards" goes inside "Bank 9", so it can only come once that folder exists and its id can
        // be read back.
        testing::await(vault->createFolder(cards, folderIdNamed(*vault, banks)));
        struct Account {
            QString name;
            QString password;
            QString parent;
        };
        // The parent ids are looked up while this list is being built, so it must stay below the
        // four folder creations. Moved above them, the lookups would give empty ids.
        const QList<Account> accounts = {
            {fx(QStringLiteral("Mail"), QStringLiteral("Mail")),
             QStringLiteral("k7#Qv9!zR2@pLm4$wX8&"), root},
            {fx(QStringLiteral("Forum"), QStringLiteral("Forum")), QStringLiteral("password"),
             root},
            {fx(QStringLiteral("Savings"), QStringLiteral("Savings")),
             QStringLiteral("t4!Hq8#Zc1@Vn6$Kd3&y"), folderIdNamed(*vault, banks)},
            {fx(QStringLiteral("Visa"), QStringLiteral("Visa")), QStringLiteral("summer2020"),
             folderIdNamed(*vault, cards)},
            {fx(QStringLiteral("Pension"), QStringLiteral("Pension")),
             QStringLiteral("f9#Ks3!Pw7@Xr2$Gh6&m"), folderIdNamed(*vault, banks10)},
            {fx(QStringLiteral("Groceries"), QStringLiteral("Groceries")),
             QStringLiteral("Wq2!r8#Lm5@Tz9$Bv4&k"), folderIdNamed(*vault, shops)},
        };
        for (const Account &account : accounts) {
            // Each creation is awaited before the next begins, so the vault is complete when the
            // function returns and the tab is built on it.
            testing::await(vault->createInternetAccount(
                QStringLiteral("ann"), account.name, std::nullopt, account.parent, account.password,
                std::nullopt, QStringList()));
        }
        testing::await(vault->createSecureCode(QStringLiteral("4711"),
                                               fx(QStringLiteral("Door"), QStringLiteral("Door")),
                                               std::nullopt, root));
    } else {
        // Nothing is created on this path, but the texts still have to go through fx as they do
        // when the vault is filled. The seven names are those of the six accounts and the secure
        // code above: one added there must be added here too.
        for (const QString &text :
             {QStringLiteral("Mail"), QStringLiteral("Forum"), QStringLiteral("Savings"),
              QStringLiteral("Visa"), QStringLiteral("Pension"), QStringLiteral("Groceries"),
              QStringLiteral("Door")}) {
            fx(text, text);
        }
    }
    // The login is given to the accounts as a plain literal, so it goes through fx here, once for
    // both paths.
    fx(QStringLiteral("ann"), QStringLiteral("ann"));
    return index;
}

// Shows the vault's screen and answers the body of its tab, or null if that body is not a
// CredentialsView. The vault is made current before the screen is constructed, and pending events
// are run before the body is asked for.
CredentialsView *openTab(MainWindow &window, std::int64_t index) {
    // The scene of the empty vault does not pass through householdVault, so the toasts are
    // silenced here as well.
    quieten(window);
    AppContext &app = window.app();
    app.setCurrentVault({false, index});
    auto *screen = new VaultScreen(app, {});
    window.navigator().push(screen);
    QCoreApplication::processEvents();
    return qobject_cast<CredentialsView *>(screen->tabBody());
}

// Each entry pairs a picture's name with the function that sets up the window. Where
// householdVault is called as an argument of openTab, it has run to its end before openTab starts,
// so the tab opens on a filled vault.
TRELVANE_GALLERY_SCENES({
    {"credentials_tab_empty",
     [](MainWindow &window, Fixtures &fx) {
         openTab(window, sceneVault(window, fx(QStringLiteral("Empty"), QStringLiteral("Empty"))));
     }},
    {"credentials_tab",
     [](MainWindow &window, Fixtures &fx) { openTab(window, householdVault(window, fx)); }},
    {"credentials_tab_folded",
     [](MainWindow &window, Fixtures &fx) {
         CredentialsView *view = openTab(window, householdVault(window, fx));
         const QString banks = fx(QStringLiteral("Bank 9"), QStringLiteral("Bank 9"));
         // Folding gives the list new rows: the id first, then the tap.
         QString id;
         for (const auto &row : view->list()->rows()) {
             // The kind of row is tested first, so the folder's name is asked of folder rows only.
             if (row.isFolder() && row.state().name() == banks) {
                 id = row.state().id();
             }
         }
         view->list()->tapFolder(id);
     }},
    {"credentials_tab_single_match",
     [](MainWindow &window, Fixtures &fx) {
         CredentialsView *view = openTab(window, householdVault(window, fx));
         // The query is given to the field and to the state separately: the one fills the text
         // seen in the footer, the other drives the search. Keep the two equal. "visa" aims at the
         // account "Visa", which lies two folders deep, in "Cards" within "Bank 9".
         view->footer()->searchField()->setText(QStringLiteral("visa"));
         view->state().setSearchQuery(QStringLiteral("visa"));
     }},
    {"credentials_tab_no_match",
     [](MainWindow &window, Fixtures &fx) {
         CredentialsView *view = openTab(window, householdVault(window, fx));
         // None of the household's names, nor its login, contains "zzz".
         fx(QStringLiteral("zzz"), QStringLiteral("zzz"));
         view->footer()->searchField()->setText(QStringLiteral("zzz"));
         view->state().setSearchQuery(QStringLiteral("zzz"));
     }},
    {"credentials_tab_menu",
     [](MainWindow &window, Fixtures &fx) {
         CredentialsView *view = openTab(window, householdVault(window, fx));
         // Opens the menu through the value it follows, without a simulated click.
         view->speedDialOpen().setValue(true);
     }},
});

} // namespace
} // namespace trelvane::app::gallery::credentials_tab_scenes
