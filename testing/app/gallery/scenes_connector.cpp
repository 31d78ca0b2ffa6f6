// Partner (connector) accounts: the creation screen of a partner link in a personal and in a
// professional vault (four kinds of fields and the newsletter box), its refusal of an empty
// mandatory field, the edition screen, and a partner account expanded in the credential list.
#include "app/features/connector/connector_account_screens.h"
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/flat_rows.h"
#include "app/features/credentials/folder_tree.h"
#include "app/features/credentials/selected_credentials.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelvane::app::gallery {
namespace connector_scenes {

// Fills a window with partner account screens, one scene per entry of the table at the end of the
// file. The creation scenes first make a vault and set it as the current one, and only then build
// the screen from the application context. The edition and list scenes start from one fixed
// account state and need no vault. Texts go through fx as an English and a French version; where
// its result is dropped, the code uses the same literal again and the two must be kept equal.
const QString kPartner = QStringLiteral("https://shop.partner.example");

// A personal vault of the scene's own, deleted with the scene's window: every scene's home is the
// vault list, which must not show it.
void sceneVault(MainWindow &window, const QString &name) {
    // Kept by value in the handler below, which runs long after this function has returned.
    const std::int64_t index = galleryPersonalVault(window.app(), name);
    CoreContext &core = window.app().core();
    // QObject emits destroyed from its own destructor, when the MainWindow part is already gone.
    // The handler therefore works from the captured core and index and must not touch the window.
    // The core is held by reference, so it has to outlive the window.
    QObject::connect(&window, &QObject::destroyed, [&core, index] {
        testing::await(TrelvaneCore::instance(core).vaultList().deletePersoVault(index));
    });
    // The first member tells the two kinds of vault apart: false here for a personal one, true in
    // the professional scene below.
    window.app().setCurrentVault({false, index});
}

// The last member of each declaration is an optional boolean, and the list covers its three
// states: true for first name and e-mail, false for the phone, none for the date of birth and the
// newsletter.
QList<ButtonFieldDeclaration> requestedFields(Fixtures &fx) {
    return {
        {RequestableField::firstname, fx(QStringLiteral("First name"), QStringLiteral("Prénom")),
         true},
        {RequestableField::email, fx(QStringLiteral("E-mail"), QStringLiteral("Courriel")), true},
        {RequestableField::dateOfBirth,
         fx(QStringLiteral("Date of birth"), QStringLiteral("Date de naissance")), std::nullopt},
        {RequestableField::phoneNumber, fx(QStringLiteral("Phone"), QStringLiteral("Téléphone")),
         false},
        {RequestableField::newsletterConsent,
         fx(QStringLiteral("Newsletter"), QStringLiteral("Newsletter")), std::nullopt}};
}

// Returns the screen after pushing it, so that a scene can go on acting on it, as the one that
// clicks the send button does.
CreateConnectorAccountScreen *personalCreation(MainWindow &window, Fixtures &fx) {
    // Comes before the constructor below, so the screen is built with the scene's vault already
    // current.
    sceneVault(window, fx(QStringLiteral("Family"), QStringLiteral("Famille")));
    fx(kPartner, kPartner);
    auto *screen = new CreateConnectorAccountScreen(window.app(), kPartner, QStringLiteral("b1"),
                                                    requestedFields(fx));
    window.navigator().push(screen);
    return screen;
}

// The id k1 is the one listPage taps to expand the account, and the parent 0_0 is the root id used
// there. The JSON entries have two shapes: a first name holds its value as a plain string, an
// e-mail holds an object with an address member. Two e-mail entries are told apart only by their
// translated keys, Work and Home.
ConnectorAccountState galleryAccount(Fixtures &fx) {
    const QString work = fx(QStringLiteral("Work"), QStringLiteral("Travail"));
    const QString home = fx(QStringLiteral("Home"), QStringLiteral("Maison"));
    fx(kPartner, kPartner);
    // The same two addresses are written again in the JSON below; change both places together.
    fx(QStringLiteral("ann.martin@acme.example"), QStringLiteral("ann.martin@acme.example"));
    fx(QStringLiteral("ann@home.example"), QStringLiteral("ann@home.example"));
    return ConnectorAccountState(
        {.id = QStringLiteral("k1"),
         .parentID = QStringLiteral("0_0"),
         .name = fx(QStringLiteral("shop.partner.example"), QStringLiteral("shop.partner.example")),
         .url = kPartner,
         .login = QStringLiteral("u-1234"),
         .password = QStringLiteral("x"),
         .note = fx(QStringLiteral("Loyalty card 0042"), QStringLiteral("Carte de fidélité 0042")),
         .accountData = {Json{{"type", "firstname"}, {"key", "First name"}, {"value", "Ann"}},
                         Json{{"type", "email"},
                              {"key", work.toStdString()},
                              {"value", {{"address", "ann.martin@acme.example"}}}},
                         Json{{"type", "email"},
                              {"key", home.toStdString()},
                              {"value", {{"address", "ann@home.example"}}}}},
         .isOneElementSharedVault = false});
}

// A short list with the partner account expanded.
Screen *listPage(MainWindow &window, Fixtures &fx) {
    // Has no parent until it is pushed. The selection, the layout and the list are all made
    // children of this page, so they live and die with it.
    auto *page = new Screen;
    page->setObjectName(QStringLiteral("galleryConnectorTile"));
    auto *selection = new SelectedCredentials(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 0, 8, 0);
    auto *list = new CredentialListFolded(window.app(), *selection, page);
    // Accepts every id, so no row of this list is treated as belonging to someone else.
    list->setOwnership([](const QString &) { return true; });
    // Parent of every item in this list, galleryAccount's included, so the rows all sit at one
    // level under the root.
    const QString root = QStringLiteral("0_0");
    const QList<InternetAccountState> accounts = {
        InternetAccountState({.id = QStringLiteral("a1"),
                              .parentID = root,
                              .name = fx(QStringLiteral("Mail"), QStringLiteral("Courriel")),
                              .urls = {},
                              .login = {},
                              .password = QStringLiteral("x"),
                              .note = std::nullopt,
                              .totp = std::nullopt,
                              .strength = std::nullopt,
                              .isOneElementSharedVault = false})};
    ConnectorAccountState partner = galleryAccount(fx);
    ConnectorAccountState longAddress(
        {.id = QStringLiteral("k2"),
         .parentID = root,
         .name = fx(QStringLiteral("Travel partner"), QStringLiteral("Partenaire voyage")),
         .url = QStringLiteral("https://bookings.travel-partner.example/connectors/accounts/"
                               "customer-area/welcome"),
         .login = {},
         .password = {},
         .note = std::nullopt,
         .accountData = {},
         .isOneElementSharedVault = false});
    fx(longAddress.url(), longAddress.url());
    // The empty lists are, in order, the folders and the secure codes; the partner accounts go
    // between the ordinary accounts and the codes.
    const FolderTree tree =
        buildRawFolderTree(fx(QStringLiteral("Root folder"), QStringLiteral("Dossier racine")), {},
                           accounts, {partner, longAddress}, {}, CredentialFilter::none(), {});
    // The second argument lists the folded folders; it is empty because this tree has no folder to
    // fold.
    list->setRows(getFlatListOfFoldersAndItems(tree, {}));
    layout->addWidget(list);
    // Must follow setRows: the item is looked up by its id, and k1 is in the list only from then
    // on.
    list->tapItem(QStringLiteral("k1"));
    return page;
}

} // namespace connector_scenes

// Each entry pairs a scene's name with the function that fills the window for it.
TRELVANE_GALLERY_SCENES({
    {"connector_creation",
     [](MainWindow &window, Fixtures &fx) { connector_scenes::personalCreation(window, fx); }},
    {"connector_creation_required",
     [](MainWindow &window, Fixtures &fx) {
         auto *screen = connector_scenes::personalCreation(window, fx);
         // Delivers the events still pending from the push before the button is clicked.
         QCoreApplication::processEvents();
         // Sent with nothing typed into the form, which is what brings up the refusal of the empty
         // mandatory field.
         screen->sendButton()->click();
     }},
    {"connector_creation_pro",
     [](MainWindow &window, Fixtures &fx) {
         // The address the professional vault was enrolled with fills the e-mail field.
         fx(QStringLiteral("ann.martin@acme-industries.example"),
            QStringLiteral("ann.martin@acme-industries.example"));
         fx(connector_scenes::kPartner, connector_scenes::kPartner);
         // The vault exists and is made current before the screen is built, the same order as in
         // personalCreation.
         const std::int64_t index = galleryProfessionalVault(window.app(), 1490, true);
         window.app().setCurrentVault({true, index});
         window.navigator().push(new CreateConnectorAccountScreen(
             window.app(), connector_scenes::kPartner, QStringLiteral("b1"),
             connector_scenes::requestedFields(fx)));
     }},
    {"connector_edition",
     [](MainWindow &window, Fixtures &fx) {
         // The whole account state is handed to the constructor, so this scene creates no vault.
         window.navigator().push(
             new EditConnectorAccountScreen(window.app(), connector_scenes::galleryAccount(fx)));
     }},
    {"connector_tile",
     [](MainWindow &window, Fixtures &fx) {
         window.navigator().push(connector_scenes::listPage(window, fx));
     }},
});

} // namespace trelvane::app::gallery
