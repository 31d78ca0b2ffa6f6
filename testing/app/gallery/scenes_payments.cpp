// The payment tab and its screens: an empty personal vault (safety text and prompt), the list with
// one card expanded and revealed, the safety answer shown, a professional vault's list, the card
// and IBAN forms, and their refusals.
#include "app/features/payments/credit_card_form.h"
#include "app/features/payments/credit_card_screens.h"
#include "app/features/payments/credit_card_tile_content.h"
#include "app/features/payments/iban_form.h"
#include "app/features/payments/iban_screens.h"
#include "app/features/payments/payments_view.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault/vault_tab.h"
#include "app/shell/app_context.h"
#include "app/shell/navigator.h"
#include "app/shell/trelvane_notifications.h"
#include "app/widgets/obscure_text_button.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "testing/app/gallery/gallery.h"
#include "testing/app/gallery/gallery_vaults.h"
#include "testing/await.h"
#include "trelvane_core.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// A namespace of the file's own: its helpers' names recur in scenes compiled in the same batch.
namespace trelvane::app::gallery::payments_scenes {
namespace payments_scenes {

// The gallery has no synchronisation server: the failures it reports are not what these
// pictures show.
class QuietToasts : public ToastSink {
  public:
    // Both overrides are needed: toasts arrive singly or as a list, and either way would cover
    // part of the picture.
    void showToast(const QString &, NotificationType) override {}
    void showToasts(const QList<QPair<QString, NotificationType>> &) override {}
};

void quieten(MainWindow &window) {
    // Static, because the app keeps a plain pointer to the sink after this function returns. One
    // object without state serves all the windows.
    static QuietToasts quiet;
    window.app().setToastSink(&quiet);
}

// A personal vault of the scene's own, deleted with the scene's window: no other scene's vault
// list shows it.
std::shared_ptr<PersoVaultOrchestrator> sceneVault(MainWindow &window, const QString &name) {
    // Comes before the vault is touched, so that a failure reported while it is prepared is
    // already silenced.
    quieten(window);
    const std::int64_t index = galleryPersonalVault(window.app(), name);
    CoreContext &core = window.app().core();
    // By the time destroyed is emitted, the MainWindow part of the object is gone, so the lambda
    // must not use the window. It holds the core by reference, which therefore has to outlive the
    // window, and the index by value. Awaiting the deletion makes the window's destruction wait
    // until the vault is removed.
    QObject::connect(&window, &QObject::destroyed, [&core, index] {
        testing::await(TrelvaneCore::instance(core).vaultList().deletePersoVault(index));
    });
    // The first member tells the kind of vault: false here for a personal one, true in proVault.
    window.app().setCurrentVault({false, index});
    return TrelvaneCore::instance(core).personalVault(index);
}

// Cards and an account of the gallery's language, in a personal vault.
std::shared_ptr<PersoVaultOrchestrator> walletVault(MainWindow &window, Fixtures &fx) {
    auto vault = sceneVault(window, fx(QStringLiteral("Wallet"), QStringLiteral("Portefeuille")));
    const QString visa = fx(QStringLiteral("My Visa card"), QStringLiteral("Ma carte Visa"));
    const QString amex = fx(QStringLiteral("Travel card"), QStringLiteral("Carte voyage"));
    const QString bank = fx(QStringLiteral("Current account"), QStringLiteral("Compte courant"));
    const QString holder = fx(QStringLiteral("MRS MARTIN ANN"), QStringLiteral("MME MARTIN ANNE"));
    // These are the forms the tiles display, not the values stored below. The number
    // 4970101234567890 shows as "4970 1012 3456 7890", or masked with its last four digits kept,
    // and the expiry of 1 August 2028 shows as "08/28".
    for (const char *shown : {"4970 1012 3456 7890", "**** **** **** 7890", "08/28", "**/**", "742",
                              "***", "DE89 3704 0044 0532 0130 00", "COBADEFFXXX"}) {
        fx(QString::fromLatin1(shown), QString::fromLatin1(shown));
    }
    fx(holder, holder);
    // The masked IBAN is as long as the spaced one: 22 characters and 5 spaces give 27 asterisks.
    fx(QString(27, QLatin1Char('*')), QString(27, QLatin1Char('*')));
    // Cards are added only to an unlocked vault that has none, so a vault already filled does not
    // get duplicates.
    if (const auto *state = vault->value().unlocked(); state && state->creditCards().isEmpty()) {
        testing::await(vault->createCreditCard(QStringLiteral("4970101234567890"), visa,
                                               QStringLiteral("742"), *DateTime::local(2028, 8, 1),
                                               holder, QStringLiteral("75011")));
        // The second card has no security code and an empty last value, so the list also holds a
        // card with optional data left out.
        testing::await(vault->createCreditCard(QStringLiteral("376012345678901"), amex,
                                               std::nullopt, *DateTime::local(2027, 3, 1), holder,
                                               QString()));
        testing::await(vault->createIban(QStringLiteral("COBADEFFXXX"), holder,
                                         QStringLiteral("DE89370400440532013000"), bank));
    }
    return vault;
}

// Opens the vault screen on its payment tab. The current vault must be set before, by sceneVault,
// walletVault or proVault, since the screen is given only the app. The result is null if the tab's
// body is not a PaymentsView.
PaymentsView *openTab(MainWindow &window) {
    // The creations' synchronisations end first: their new vault states would collapse the tiles.
    QTest::qWait(300);
    auto *screen = new VaultScreen(window.app(), {});
    window.navigator().push(screen);
    // Lets the pushed screen handle its pending events before its tab is looked up and clicked.
    QCoreApplication::processEvents();
    screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabPayment"))->click();
    // So does the opening's synchronisation.
    QTest::qWait(300);
    return qobject_cast<PaymentsView *>(screen->tabBody());
}

// A professional vault known only to this run, never opened: its tab shows no safety text.
void proVault(MainWindow &window, Fixtures &fx) {
    quieten(window);
    // One vault per language.
    const QString language = fx(QStringLiteral("en"), QStringLiteral("fr"));
    const std::int64_t index = language == QStringLiteral("en") ? 1700 : 1701;
    galleryProfessionalVault(window.app(), index, false);
    for (const char *shown : {"Acme Industries", "ann.martin@acme-industries.example"}) {
        fx(QString::fromLatin1(shown), QString::fromLatin1(shown));
    }
    window.app().setCurrentVault({true, index});
}

// Types key by key instead of calling setText, so the form's own handling of input runs as it does
// for a user: "1328" typed in the expiry field ends up as "13/28".
void fill(QLineEdit *field, const QString &text) {
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace payments_scenes

TRELVANE_GALLERY_SCENES({
    {"payments_tab_empty",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window, fx(QStringLiteral("Empty"), QStringLiteral("Vide")));
         payments_scenes::openTab(window);
     }},
    {"payments_tab_card_expanded",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::walletVault(window, fx);
         PaymentsView *view = payments_scenes::openTab(window);
         // Tiles are found by title, so this pair must stay equal to the one in walletVault;
         // otherwise tileOf finds nothing and the picture shows a closed list.
         const QString visa = fx(QStringLiteral("My Visa card"), QStringLiteral("Ma carte Visa"));
         if (PaymentTile *tile = view->list()->tileOf(visa)) {
             tile->header()->tapArea()->click();
             if (auto *content = qobject_cast<CreditCardTileContent *>(tile->content())) {
                 // The number revealed, the rest hidden.
                 content->rows().first()->obscureButton()->click();
             }
         }
     }},
    {"payments_tab_iban_expanded_safety_answer",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::walletVault(window, fx);
         PaymentsView *view = payments_scenes::openTab(window);
         view->safetyHint()->toggle();
         // Waits out the fade, plus a margin of 50 ms, so that the answer is fully shown and the
         // list has settled before a tile is opened.
         QTest::qWait(SafetyHintTile::kFadeMs + 50);
         const QString bank =
             fx(QStringLiteral("Current account"), QStringLiteral("Compte courant"));
         if (PaymentTile *tile = view->list()->tileOf(bank)) {
             tile->header()->tapArea()->click();
         }
     }},
    {"payments_tab_focus_safety_hint",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window, fx(QStringLiteral("Empty"), QStringLiteral("Vide")));
         payments_scenes::openTab(window);
         focusWhenShown(window, "safetyHintArea");
     }},
    {"payments_tab_empty_menu_open",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window, fx(QStringLiteral("Empty"), QStringLiteral("Vide")));
         PaymentsView *view = payments_scenes::openTab(window);
         view->addFirstButton()->click();
     }},
    {"payments_tab_professional",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::proVault(window, fx);
         payments_scenes::openTab(window);
     }},
    {"credit_card_creation",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window, fx(QStringLiteral("Cards"), QStringLiteral("Cartes")));
         window.navigator().push(new CreditCardCreationScreen(window.app()));
     }},
    {"credit_card_creation_refused",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window, fx(QStringLiteral("Cards"), QStringLiteral("Cartes")));
         auto *screen = new CreditCardCreationScreen(window.app());
         window.navigator().push(screen);
         // The form must have handled its first events before keys are sent to its fields.
         QCoreApplication::processEvents();
         CreditCardForm *form = screen->form();
         const QString title = fx(QStringLiteral("My Visa card"), QStringLiteral("Ma carte Visa"));
         payments_scenes::fill(form->titleField(), title);
         // Each value is wrong in its own way: 11 digits are too few for a card number, 13 is not
         // a month, and a code of 2 digits is too short. The title is filled properly, so it is
         // not what gets refused.
         payments_scenes::fill(form->numberField(), QStringLiteral("12345678901"));
         payments_scenes::fill(form->expiryField(), QStringLiteral("1328"));
         payments_scenes::fill(form->cvvField(), QStringLiteral("12"));
         // The number and the expiry are registered as the fields display them, with the
         // separators the form adds, not as they were typed.
         fx(QStringLiteral("1234 5678 901"), QStringLiteral("1234 5678 901"));
         fx(QStringLiteral("13/28"), QStringLiteral("13/28"));
         fx(QStringLiteral("12"), QStringLiteral("12"));
         form->saveButton()->click();
     }},
    {"credit_card_edition",
     [](MainWindow &window, Fixtures &fx) {
         auto vault = payments_scenes::walletVault(window, fx);
         // The fixtures below carry the Visa card's values, so the first card must be that one.
         // walletVault has filled an unlocked vault by now, so the list is not empty.
         const QString id = vault->value().unlocked()->creditCards().first().id();
         fx(QStringLiteral("4970101234567890"), QStringLiteral("4970101234567890"));
         fx(QStringLiteral("75011"), QStringLiteral("75011"));
         window.navigator().push(new CreditCardEditionScreen(window.app(), id));
     }},
    {"iban_creation",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window,
                                     fx(QStringLiteral("Banks"), QStringLiteral("Banques")));
         window.navigator().push(new IbanCreationScreen(window.app()));
     }},
    {"iban_creation_refused",
     [](MainWindow &window, Fixtures &fx) {
         payments_scenes::sceneVault(window,
                                     fx(QStringLiteral("Banks"), QStringLiteral("Banques")));
         auto *screen = new IbanCreationScreen(window.app());
         window.navigator().push(screen);
         QCoreApplication::processEvents();
         IbanForm *form = screen->form();
         payments_scenes::fill(form->titleField(), fx(QStringLiteral("Current account"),
                                                      QStringLiteral("Compte courant")));
         // The account of walletVault with its last digit changed from 0 to 1. Country and length
         // remain right, but the check fails: the remainder modulo 97 becomes 28 where a valid
         // IBAN gives 1.
         const QString wrong = QStringLiteral("DE89 3704 0044 0532 0130 01");
         fx(wrong, wrong);
         fx(QStringLiteral("12345"), QStringLiteral("12345"));
         payments_scenes::fill(form->ibanField(), wrong);
         // A BIC has 8 or 11 characters, so 5 are refused whatever they are.
         payments_scenes::fill(form->bicField(), QStringLiteral("12345"));
         // Saving is what brings out the refusals, so it comes after both wrong values are in
         // place.
         form->saveButton()->click();
     }},
});

} // namespace trelvane::app::gallery::payments_scenes
