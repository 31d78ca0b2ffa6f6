// The payment screens over the real engine: the card and IBAN forms as a person types them, the
// creations, the editions that send only what changed, and the payment tab (safety text, empty
// prompt, search, one expanded tile, hidden values and copies, deletion).
#include "app/features/payments/credit_card_form.h"
#include "app/features/payments/credit_card_screens.h"
#include "app/features/payments/credit_card_tile_content.h"
#include "app/features/payments/iban_form.h"
#include "app/features/payments/iban_screens.h"
#include "app/features/payments/iban_tile_content.h"
#include "app/features/payments/payments_view.h"
#include "app/features/vault/vault_tab.h"
#include "app/features/vault_controls/footer.h"
#include "app/shell/layer_host.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "app/widgets/tile_card.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "tests/app/vault/vault_test_support.h"
#include "utils/text_conversions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace trelvane::app::payments_screens_test {
namespace {

using test_support::waitUntil;
using testing::await;
using testing::RecordingToastSink;
using vault_test::EngineApp;
using Toast = RecordingToastSink::Toast;

// A personal vault on its vault screen, toasts recorded.
struct PaymentsFixture {
    // The sink goes in before the vault is created, so toasts raised by the creation are recorded
    // too. The vault screen is then opened by the index the new vault was given.
    PaymentsFixture() {
        app.app().setToastSink(&toasts);
        vault = app.addPersonalVault(QStringLiteral("Family"));
        vaultScreen = app.open(false, vault->description().index());
    }
    // The sink is detached by hand because members are destroyed in reverse order: toasts goes
    // before app, which would otherwise keep a pointer to a dead sink. Settling first lets the
    // last synchronisation report its failure while the sink is still there.
    ~PaymentsFixture() {
        settle();
        app.app().setToastSink(nullptr);
    }

    // The synchronisation each change starts fails at once (no server): let it end.
    void settle() {
        // The wait ends as soon as the state is anything but syncing, so it returns at once when
        // no synchronisation is running.
        EXPECT_TRUE(waitUntil([&] {
            return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
        }));
        // A short turn of the event loop after the state has changed, so that what is still queued
        // runs before the caller reads or clears anything.
        QTest::qWait(20);
    }
    // Settles before clearing; in the other order, the failure of a synchronisation still running
    // would land in the lists just emptied.
    void forgetToasts() {
        settle();
        toasts.all.clear();
        toasts.shown.clear();
    }
    // The toasts other than the failures of the synchronisations (no server answers here).
    QStringList said() const {
        // A toast is left out only if it is an error and also starts with the registration failure
        // text. Any other error stays in the list, so a test that expects said() to be empty also
        // checks that nothing else went wrong.
        QStringList texts;
        for (const Toast &toast : toasts.all) {
            if (toast.type != NotificationType::error ||
                !toast.text.startsWith(QStringLiteral("Cannot register vault"))) {
                texts.append(toast.text);
            }
        }
        return texts;
    }
    // Read anew at each call, so a test sees the state after its latest change. The result of
    // unlocked() is dereferenced without a check: the vault has to be unlocked.
    const PersoVaultStateUnlocked &state() const { return *vault->value().unlocked(); }
    // Names the vault's events in the order the vault returns them. Tests note the size before an
    // action, then compare it afterwards or take mid(before) to see just the events that the
    // action added.
    QStringList eventKinds() const {
        QStringList kinds;
        for (const TrelvaneEvent &event : vault->_allVaultEvents()) {
            kinds.append(event.kindName());
        }
        return kinds;
    }
    // Creates the card directly on the vault, without any form, so the number is passed on exactly
    // as given, blanks included. Expiry, name and postal code are fixed: the date of 1 May 2027 is
    // what the tests later read as "05/27". The id returned is that of the last card, which relies
    // on new cards being added at the end of the list.
    QString addCard(const QString &title, const QString &number, OptionalText cvv) {
        await(vault->createCreditCard(number, title, std::move(cvv), *DateTime::local(2027, 5, 1),
                                      QStringLiteral("ANN SMITH"), QStringLiteral("75001")));
        settle();
        return state().creditCards().last().id();
    }
    // The parameters are in another order than those of createIban(), which takes the title last;
    // mind this when adding one, since they are all strings and a swap would compile. The IBAN
    // itself is the same for each call. As in addCard(), the new element is expected at the end of
    // the list.
    QString addIban(const QString &title, const QString &bic, const QString &holder) {
        await(vault->createIban(bic, holder, QStringLiteral("DE89370400440532013000"), title));
        settle();
        return state().ibans().last().id();
    }
    // Events are processed before returning, so the screen can be shown and laid out before a test
    // clicks or types in it. The pointer comes back with its own type, which spares the caller a
    // cast from the navigator's current screen.
    template <typename S> S *push(S *screen) {
        app.navigator().push(screen);
        QCoreApplication::processEvents();
        return screen;
    }
    // Sends one key event per character, so validators and formatters act on each as they do for a
    // person, which setText() would not reproduce. With an empty text it just clears the field.
    void type(QLineEdit *field, const QString &text) {
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Types into the footer's search and lets its delay pass.
    void search(PaymentsView *view, const QString &text) {
        type(view->footer()->searchField(), text);
        // The app's timers are advanced by hand, by exactly the search delay, so the test doesn't
        // wait for real time to pass. The events processed next let the view take in the new
        // query.
        app.timers->advance(Footer::kSearchDelay);
        QCoreApplication::processEvents();
    }
    // Finds the tab's body again at each call, because going to another tab and back may give
    // another view. The result is null if the body is not a PaymentsView.
    PaymentsView *openTab() {
        app.clickAt(vaultScreen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabPayment")));
        return qobject_cast<PaymentsView *>(vaultScreen->tabBody());
    }
    // Waits for a layer of that name to be on top. The result of the wait is dropped on purpose:
    // the top layer is checked again below, and null is returned if the name never came, for the
    // caller to assert on.
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Looks for the button in the top layer only, so dialog() should have succeeded first. A
    // failed ASSERT here leaves press() but not the test that called it, which goes on to its next
    // line.
    void press(const char *button) {
        Layer *top = app.layers().top();
        ASSERT_TRUE(top);
        auto *found = top->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        app.clickAt(found);
    }

    // Declared first, so destroyed last: the vault, the screen pointer and the sink below all
    // depend on the app or are used by it.
    EngineApp app;
    RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *vaultScreen = nullptr;
};

// Types into each field what a person might, checks the text as formatted on the way, then saves
// and compares the stored card with what was typed.
TEST(CreditCardCreation, FormatsWhatIsTypedAndStoresTheCard) {
    PaymentsFixture fx;
    auto *screen = fx.push(new CreditCardCreationScreen(fx.app.app()));
    CreditCardForm *form = screen->form();
    // The screen gives the title field the focus by itself, but not necessarily by the time push()
    // returns, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return form->titleField()->hasFocus(); }));
    EXPECT_EQ(form->numberField()->accessibleName(), QStringLiteral("Card number"));
    EXPECT_TRUE(form->numberField()->inputMethodHints() & Qt::ImhSensitiveData);

    // Twenty digits and letters typed: the letters are dropped, the digits grouped, the twentieth
    // refused.
    fx.type(form->numberField(), QStringLiteral("1234a56789123456789012"));
    // Without the letter, 21 digits were typed and 19 remain: four groups of four, then 890. The
    // closing 1 and 2 are over the limit.
    EXPECT_EQ(form->numberField()->text(), QStringLiteral("1234 5678 9123 4567 890"));
    fx.type(form->numberField(), QStringLiteral("12345678912345"));
    // With 14 digits the last group is just "45": groups fill from the left and no blank trails
    // behind.
    EXPECT_EQ(form->numberField()->text(), QStringLiteral("1234 5678 9123 45"));
    fx.type(form->expiryField(), QStringLiteral("0a530"));
    // The letter is dropped and the slash is put in by the field: 0, 5, 3, 0 gives 05/30.
    EXPECT_EQ(form->expiryField()->text(), QStringLiteral("05/30"));
    fx.type(form->nameField(), QStringLiteral("ann smith"));
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("ANN SMITH"));
    fx.type(form->cvvField(), QStringLiteral("1x23456"));
    // The x is dropped and, of the six digits left, the field keeps five.
    EXPECT_EQ(form->cvvField()->text(), QStringLiteral("12345"));
    // Emptied again so that the card is saved without a CVV, which is checked on the stored card
    // below.
    fx.type(form->cvvField(), QString());
    fx.type(form->titleField(), QStringLiteral("Ma carte Visa"));
    fx.forgetToasts();
    fx.app.clickAt(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return fx.said().contains(QStringLiteral("Credit card saved")); }));
    // Saving closes the creation screen, which brings the vault screen back.
    EXPECT_EQ(fx.app.navigator().current(), fx.vaultScreen);
    fx.settle();
    ASSERT_EQ(fx.state().creditCards().size(), 1);
    const CreditCardDTO stored = fx.state().creditCards().first();
    EXPECT_EQ(stored.cardTitle(), QStringLiteral("Ma carte Visa"));
    // Compared on digits alone, so the test holds whether the number is stored with its blanks or
    // without.
    EXPECT_EQ(removeNonNumericCharacters(stored.cardNumber()), QStringLiteral("12345678912345"));
    EXPECT_EQ(stored.nameOnCard(), QStringLiteral("ANN SMITH"));
    // The form takes a month and a year; the date stored is the first day of that month, so 05/30
    // becomes 1 May 2030.
    EXPECT_EQ(stored.expiryDate(), *DateTime::local(2030, 5, 1));
    EXPECT_EQ(stored.cvv(), OptionalText(QString())) << "an empty CVV is sent as an empty text";
    EXPECT_EQ(stored.postalCode(), QString());
}

// Saves twice: first an untouched form, for the required fields, then one filled with values just
// outside the rules, for the errors of format.
TEST(CreditCardCreation, ShowsEachFieldsRefusalAndCreatesNothing) {
    PaymentsFixture fx;
    auto *screen = fx.push(new CreditCardCreationScreen(fx.app.app()));
    CreditCardForm *form = screen->form();
    fx.forgetToasts();
    fx.app.clickAt(form->saveButton());
    for (QLabel *error :
         {form->titleError(), form->numberError(), form->nameError(), form->expiryError()}) {
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QStringLiteral("This field is required"));
    }
    EXPECT_FALSE(form->cvvError()->isVisible()) << "the CVV is optional";

    fx.type(form->titleField(), QStringLiteral("Visa"));
    // Eleven digits, one fewer than the minimum of 12. The expiry below has a month 13, and the
    // CVV just two digits: it may be left empty, but once filled it is checked.
    fx.type(form->numberField(), QStringLiteral("12345678901"));
    fx.type(form->nameField(), QStringLiteral("ANN"));
    fx.type(form->expiryField(), QStringLiteral("1327"));
    fx.type(form->cvvField(), QStringLiteral("12"));
    // Return in a field submits the form just as the save button does. The title, now filled,
    // loses its error while the wrong fields get theirs.
    QTest::keyClick(form->cvvField(), Qt::Key_Return);
    EXPECT_FALSE(form->titleError()->isVisible());
    EXPECT_EQ(form->numberError()->text(),
              QStringLiteral("Card number should contain between 12 and 19 digits."));
    EXPECT_EQ(form->expiryError()->text(), QStringLiteral("Invalid format"));
    EXPECT_EQ(form->cvvError()->text(), QStringLiteral("Invalid format"));
    // Leaves time for a creation started by mistake to show up; without this pause the checks
    // below could pass too early.
    QTest::qWait(50);
    EXPECT_TRUE(fx.state().creditCards().isEmpty());
    EXPECT_TRUE(fx.said().isEmpty());
    EXPECT_EQ(fx.app.navigator().current(), screen);
}

// Opens the edition screen twice on the same card, once to save no real change and once to change
// a single field, and counts the vault's events each time.
TEST(CreditCardEdition, SendsOnlyTheChangedFieldsThenSynchronises) {
    PaymentsFixture fx;
    // Stored with its blanks and without CVV, as a professional vault would keep it.
    const QString id =
        fx.addCard(QStringLiteral("Visa"), QStringLiteral("1234 5678 9123 4567"), std::nullopt);
    // Taken after addCard() has settled, so the events of the creation are already counted and
    // anything beyond this size comes from an edition.
    const qsizetype before = fx.eventKinds().size();

    // Untouched, and with the number and expiry retyped the same: nothing is sent, no toast.
    auto *screen = fx.push(new CreditCardEditionScreen(fx.app.app(), id));
    ASSERT_TRUE(screen->form());
    // The card was stored as "1234 5678 9123 4567" but the field opens without the blanks.
    // Retyping the number must therefore not count as a change merely because the stored text has
    // blanks.
    EXPECT_EQ(screen->form()->numberField()->text(), QStringLiteral("1234567891234567"));
    EXPECT_EQ(screen->form()->expiryField()->text(), QStringLiteral("05/27"));
    fx.type(screen->form()->numberField(), QStringLiteral("1234567891234567"));
    fx.type(screen->form()->expiryField(), QStringLiteral("0527"));
    fx.forgetToasts();
    fx.app.clickAt(screen->form()->saveButton());
    // The screen closes even though there is nothing to send. The pause that follows gives a stray
    // event time to arrive before the count is compared.
    EXPECT_TRUE(waitUntil([&] { return fx.app.navigator().current() == fx.vaultScreen; }));
    QTest::qWait(50);
    EXPECT_EQ(fx.eventKinds().size(), before);
    EXPECT_TRUE(fx.said().isEmpty());

    // The postal code alone: one event, then one synchronisation.
    screen = fx.push(new CreditCardEditionScreen(fx.app.app(), id));
    bool synchronised = false;
    // The syncing state is brief, as the synchronisation fails soon after it starts, so the flag
    // is latched with |= and the later states cannot reset it. With the screen as context object,
    // the connection ends when the screen is destroyed.
    QObject::connect(&synchronizationState(fx.app.core), &SynchronizationState::changed, screen,
                     [&synchronised](const SyncState &value) {
                         synchronised |= value.kind() == SyncState::Kind::syncing;
                     });
    fx.type(screen->form()->postalCodeField(), QStringLiteral("69002"));
    fx.app.clickAt(screen->form()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return fx.said().contains(QStringLiteral("Credit card saved")); }));
    fx.settle();
    EXPECT_TRUE(synchronised);
    // Compares the whole tail of the list, so a second event, for an untouched field say, would
    // fail the test as much as a missing one.
    EXPECT_EQ(fx.eventKinds().mid(before), QStringList{QStringLiteral("editCreditCardPostalCode")});
    EXPECT_EQ(fx.state().creditCards().first().postalCode(), QStringLiteral("69002"));
}

// Uses a read-only professional vault, so the form is valid but the vault turns the creation down.
// The fixture is not used, as it brings a personal vault.
TEST(CreditCardCreation, ARefusalOfTheVaultLeavesTheFormOpenAndEnabled) {
    EngineApp app;
    RecordingToastSink toasts;
    app.app().setToastSink(&toasts);
    app.addProfessionalVault(31, true);
    // No vault screen is opened here, so the current vault, on which the creation acts, is set by
    // hand.
    app.app().setCurrentVault({true, 31});
    auto *screen = new CreditCardCreationScreen(app.app());
    app.navigator().push(screen);
    QCoreApplication::processEvents();
    CreditCardForm *form = screen->form();
    QTest::keyClicks(form->titleField(), QStringLiteral("Visa"));
    QTest::keyClicks(form->numberField(), QStringLiteral("123456789012"));
    QTest::keyClicks(form->nameField(), QStringLiteral("ANN"));
    QTest::keyClicks(form->expiryField(), QStringLiteral("0530"));
    app.clickAt(form->saveButton());
    // Waits for any toast at all, since said() and its filter belong to the fixture. The form must
    // then be usable again, so that what was typed can be corrected or sent once more.
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    EXPECT_EQ(app.navigator().current(), screen);
    EXPECT_TRUE(form->isFormEnabled());
    EXPECT_TRUE(form->saveButton()->isEnabled());
    // Detached before the end of the test because toasts, declared after app, is destroyed before
    // it.
    app.app().setToastSink(nullptr);
}

TEST(IbanCreation, TakesAGroupedIbanAndRefusesAWrongControlKey) {
    PaymentsFixture fx;
    auto *screen = fx.push(new IbanCreationScreen(fx.app.app()));
    IbanForm *form = screen->form();
    fx.forgetToasts();
    fx.type(form->titleField(), QStringLiteral("Bank"));
    // The last digit is 1 where the valid IBAN has 0. Length and country are right, but the check
    // digits 89 no longer agree with the rest, so only the control key can refuse it.
    fx.type(form->ibanField(), QStringLiteral("DE89 3704 0044 0532 0130 01"));
    fx.type(form->bicField(), QStringLiteral("COBA DEFF XXX"));
    fx.type(form->holderField(), QStringLiteral("ann smith"));
    EXPECT_EQ(form->holderField()->text(), QStringLiteral("ANN SMITH"));
    fx.app.clickAt(form->saveButton());
    EXPECT_TRUE(form->ibanError()->isVisible());
    EXPECT_EQ(form->ibanError()->text(), QStringLiteral("Invalid IBAN (control key)"));
    EXPECT_TRUE(fx.state().ibans().isEmpty());

    // Corrected in the same form after the refusal, which shows that a failed save leaves it
    // usable. The blanks typed in the IBAN and the BIC are gone from what is stored.
    fx.type(form->ibanField(), QStringLiteral("DE89 3704 0044 0532 0130 00"));
    fx.app.clickAt(form->saveButton());
    ASSERT_TRUE(waitUntil([&] { return fx.said().contains(QStringLiteral("IBAN created")); }));
    EXPECT_EQ(fx.app.navigator().current(), fx.vaultScreen);
    fx.settle();
    ASSERT_EQ(fx.state().ibans().size(), 1);
    const IbanDTO stored = fx.state().ibans().first();
    EXPECT_EQ(stored.ibanNumber(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(stored.bic(), QStringLiteral("COBADEFFXXX"));
    EXPECT_EQ(stored.holderName(), QStringLiteral("ANN SMITH"));
}

// The IBAN is retyped with blanks while the vault holds it without, so an unchanged event count
// shows that the two are compared without regard to grouping. The title is then changed alone and
// sent with Return.
TEST(IbanEdition, ARetypedIbanIsNoChangeAndAChangedTitleIsOneEvent) {
    PaymentsFixture fx;
    const QString id = fx.addIban(QStringLiteral("Bank"), QStringLiteral("COBADEFF"), QString());
    const qsizetype before = fx.eventKinds().size();
    auto *screen = fx.push(new IbanEditionScreen(fx.app.app(), id));
    ASSERT_TRUE(screen->form());
    fx.type(screen->form()->ibanField(), QStringLiteral("DE89 3704 0044 0532 0130 00"));
    fx.forgetToasts();
    fx.app.clickAt(screen->form()->saveButton());
    EXPECT_TRUE(waitUntil([&] { return fx.app.navigator().current() == fx.vaultScreen; }));
    QTest::qWait(50);
    EXPECT_EQ(fx.eventKinds().size(), before);
    EXPECT_TRUE(fx.said().isEmpty());

    screen = fx.push(new IbanEditionScreen(fx.app.app(), id));
    fx.type(screen->form()->titleField(), QStringLiteral("Savings"));
    QTest::keyClick(screen->form()->titleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return fx.said().contains(QStringLiteral("IBAN edited")); }));
    fx.settle();
    EXPECT_EQ(fx.eventKinds().mid(before), QStringList{QStringLiteral("editIbanTitle")});
}

TEST(PaymentsTab, EmptyPersonalVaultShowsTheSafetyTextAndThePromptThatOpensTheMenu) {
    PaymentsFixture fx;
    PaymentsView *view = fx.openTab();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->safetyHint());
    EXPECT_TRUE(view->safetyHint()->isVisible());
    EXPECT_FALSE(view->safetyHint()->answer()->isVisible());
    fx.app.clickAt(view->safetyHint()->area());
    EXPECT_TRUE(view->safetyHint()->isAnswerShown());
    EXPECT_TRUE(view->safetyHint()->answer()->isVisible());
    fx.app.clickAt(view->safetyHint()->area());
    // Opening was visible at once, but closing is waited for, as the answer may take a moment to
    // disappear.
    EXPECT_TRUE(waitUntil([&] { return !view->safetyHint()->answer()->isVisible(); }));

    EXPECT_EQ(view->shownPage(), view->emptyPrompt());
    ASSERT_TRUE(view->addFirstButton());
    fx.app.clickAt(view->addFirstButton());
    EXPECT_TRUE(view->speedDialOpen().value());
    // The flag for the open menu is set straight after the click, while the panel itself may come
    // later, hence the wait before looking inside it.
    ASSERT_TRUE(waitUntil([&] { return view->footer()->speedDialPanel() != nullptr; }));
    auto *addCard = view->footer()->speedDialPanel()->findChild<QAbstractButton *>();
    ASSERT_TRUE(addCard);
    QStringList entries;
    // Entries are found by accessible name with contains(), so their order doesn't matter and the
    // panel may hold other buttons.
    for (auto *button : view->footer()->speedDialPanel()->findChildren<QAbstractButton *>()) {
        entries.append(button->accessibleName());
    }
    EXPECT_TRUE(entries.contains(QStringLiteral("Add a credit card")))
        << entries.join(u',').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("Add an IBAN")));
}

TEST(PaymentsTab, AProfessionalVaultHasNoSafetyText) {
    EngineApp app;
    // Not read-only: a read-only vault shows no tabs at all.
    app.addProfessionalVault(30, false);
    VaultScreen *screen = app.open(true, 30);
    QTest::qWait(20);
    app.clickAt(screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabPayment")));
    EXPECT_TRUE(waitUntil([&] { return qobject_cast<PaymentsView *>(screen->tabBody()); }));
    auto *view = qobject_cast<PaymentsView *>(screen->tabBody());
    ASSERT_TRUE(view);
    // The hint does not exist at all here, rather than being hidden; code that uses safetyHint()
    // has to allow for null.
    EXPECT_EQ(view->safetyHint(), nullptr);
    EXPECT_EQ(view->shownPage(), view->emptyPrompt());
    EXPECT_TRUE(view->addFirstButton());
}

TEST(PaymentsTab, SearchesListsCardsFirstAndExpandsOneTileAtATime) {
    PaymentsFixture fx;
    // The IBAN is created first and its title would also sort first, so finding it last shows that
    // cards come before IBANs whatever their age or title. The cards keep their order of creation:
    // "Ma carte Visa" stays ahead of "Amex".
    fx.addIban(QStringLiteral("A bank"), QString(), QString());
    fx.addCard(QStringLiteral("Ma carte Visa"), QStringLiteral("1234567891234567"),
               QStringLiteral("123"));
    fx.addCard(QStringLiteral("Amex"), QStringLiteral("123456789012345"), std::nullopt);
    PaymentsView *view = fx.openTab();
    ASSERT_EQ(view->shownPage(), view->list());
    // Captures view by reference: when view is replaced after the change of tab below, this reads
    // the tiles of the new one.
    const auto titles = [&] {
        QStringList shown;
        for (PaymentTile *tile : view->list()->tiles()) {
            shown.append(tile->item()->title());
        }
        return shown;
    };
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Ma carte Visa"), QStringLiteral("Amex"),
                                     QStringLiteral("A bank")}));

    // One expanded at a time; a second tap collapses.
    PaymentTile *visa = view->list()->tileOf(QStringLiteral("Ma carte Visa"));
    PaymentTile *bank = view->list()->tileOf(QStringLiteral("A bank"));
    fx.app.clickAt(visa->header()->tapArea());
    EXPECT_TRUE(visa->isExpanded());
    fx.app.clickAt(bank->header()->tapArea());
    EXPECT_FALSE(visa->isExpanded());
    EXPECT_TRUE(bank->isExpanded());
    fx.app.clickAt(bank->header()->tapArea());
    EXPECT_FALSE(bank->isExpanded());
    // Opened again so that the searches below start with an expanded tile.
    fx.app.clickAt(visa->header()->tapArea());

    // A search keeps the expanded tile while it is listed, with what it shows.
    auto *shown = qobject_cast<CreditCardTileContent *>(visa->content());
    ASSERT_TRUE(shown);
    // Reveals the card number, a state that would be lost if the search rebuilt the tile.
    fx.app.clickAt(shown->rows().first()->obscureButton());
    for (const QString &search : {QStringLiteral("visa"), QStringLiteral("VISA")}) {
        fx.search(view, search);
        ASSERT_TRUE(waitUntil([&] { return titles() == QStringList{"Ma carte Visa"}; }))
            << search.toStdString();
        EXPECT_TRUE(view->list()->tiles().first()->isExpanded());
        // The same content object, not an equal one: the tile has been kept through the search,
        // and so has the number revealed in it.
        EXPECT_EQ(view->list()->tiles().first()->content(), shown);
        EXPECT_FALSE(shown->rows().first()->isHidden());
        EXPECT_TRUE(view->footer()->clearFiltersButton()->isVisibleTo(view->footer()));
    }
    // Matches nothing although the vault has elements, so the page shown is the "no match" text
    // and not the empty prompt.
    fx.search(view, QStringLiteral("mastercard"));
    ASSERT_TRUE(waitUntil([&] { return view->shownPage() == view->noMatchText(); }));
    EXPECT_EQ(view->noMatchText()->text(), QStringLiteral("No element matches your search"));
    fx.app.clickAt(view->footer()->clearFiltersButton());
    ASSERT_TRUE(waitUntil([&] { return titles().size() == 3; }));

    // Leaving the tab forgets the search and the expanded tile.
    fx.search(view, QStringLiteral("amex"));
    ASSERT_TRUE(waitUntil([&] { return titles() == QStringList{"Amex"}; }));
    fx.app.clickAt(
        fx.vaultScreen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabCredentials")));
    view = fx.openTab();
    EXPECT_TRUE(view->state().searchQuery().isEmpty());
    EXPECT_EQ(titles().size(), 3);
    EXPECT_FALSE(view->list()->expandedItem());
}

TEST(PaymentsTab, TilesHideShowAndCopyEachValue) {
    PaymentsFixture fx;
    // This number is stored with blanks and a four-digit CVV; the next card has 13 digits and an
    // empty CVV, to cover the short last group and the missing row.
    fx.addCard(QStringLiteral("Visa"), QStringLiteral("1234 5678 9123 4567"),
               QStringLiteral("0427"));
    fx.addCard(QStringLiteral("No CVV"), QStringLiteral("1234567891234"), QString());
    fx.addIban(QStringLiteral("Bank"), QStringLiteral("COBADEFF"), QString());
    PaymentsView *view = fx.openTab();

    fx.app.clickAt(view->list()->tileOf(QStringLiteral("No CVV"))->header()->tapArea());
    auto *noCvv = qobject_cast<CreditCardTileContent *>(
        view->list()->tileOf(QStringLiteral("No CVV"))->content());
    ASSERT_TRUE(noCvv);
    ASSERT_EQ(noCvv->rows().size(), 2) << "no CVV row for an empty CVV";
    // Every group but the last is masked. Thirteen digits make groups of 4, 4, 4 and 1, so a
    // single digit remains readable.
    EXPECT_EQ(noCvv->rows()[0]->shownValue(), QStringLiteral("**** **** **** 4"));

    fx.app.clickAt(view->list()->tileOf(QStringLiteral("Visa"))->header()->tapArea());
    auto *visa = qobject_cast<CreditCardTileContent *>(
        view->list()->tileOf(QStringLiteral("Visa"))->content());
    ASSERT_TRUE(visa);
    ASSERT_EQ(visa->rows().size(), 3);
    // One entry per row of the tile: the masked text, the text once revealed, what goes to the
    // clipboard, the name of the reveal button and the toast of the copy. The number is shown
    // grouped but copied without blanks, while the expiry date keeps its slash.
    const struct {
        PaymentTileRow *row;
        QString hidden;
        QString shown;
        QString copied;
        QString show;
        QString toast;
    } rows[] = {
        {visa->rows()[0], "**** **** **** 4567", "1234 5678 9123 4567", "1234567891234567",
         "Show card number", "Card number copied to clipboard"},
        {visa->rows()[1], "**/**", "05/27", "05/27", "Show expiry date (mm/yy)",
         "Expiry date (MM/YY) copied to clipboard"},
        {visa->rows()[2], "****", "0427", "0427", "Show cvv", "CVV copied to clipboard"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.row->shownValue(), r.hidden);
        EXPECT_EQ(r.row->obscureButton()->accessibleName(), r.show);
        fx.app.clickAt(r.row->obscureButton());
        EXPECT_EQ(r.row->valueText()->fullText(), r.shown);
        // Clipboard and toasts are emptied before each copy, so a value or message left by the
        // previous row cannot satisfy the checks.
        QGuiApplication::clipboard()->clear();
        fx.toasts.all.clear();
        fx.app.clickAt(r.row->copyButton());
        ASSERT_TRUE(waitUntil([&] { return !fx.toasts.all.isEmpty(); }));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), r.copied);
        EXPECT_EQ(fx.toasts.all.last(), (Toast{r.toast, NotificationType::info}));
    }
    // A tap on the row copies too.
    QGuiApplication::clipboard()->clear();
    fx.app.clickAt(visa->rows()[0]->card()->area());
    EXPECT_TRUE(waitUntil(
        [] { return QGuiApplication::clipboard()->text() == QStringLiteral("1234567891234567"); }));

    // Collapsed and expanded again, everything is hidden again.
    PaymentTile *visaTile = view->list()->tileOf(QStringLiteral("Visa"));
    // One click collapses the tile, the next expands it. The content is then fetched again, since
    // the earlier pointer may not outlive the collapse.
    fx.app.clickAt(visaTile->header()->tapArea());
    fx.app.clickAt(visaTile->header()->tapArea());
    visa = qobject_cast<CreditCardTileContent *>(visaTile->content());
    ASSERT_TRUE(visa);
    EXPECT_TRUE(visa->rows()[0]->isHidden());

    fx.app.clickAt(view->list()->tileOf(QStringLiteral("Bank"))->header()->tapArea());
    auto *bank =
        qobject_cast<IbanTileContent *>(view->list()->tileOf(QStringLiteral("Bank"))->content());
    ASSERT_TRUE(bank);
    ASSERT_EQ(bank->rows().size(), 2) << "IBAN and BIC, no empty holder name";
    // The 22 characters of the IBAN, in groups of four, take five blanks, which makes 27. The
    // blanks are masked too, and no part is left readable, unlike a card number.
    EXPECT_EQ(bank->rows()[0]->shownValue(), QString(27, QLatin1Char('*')));
    EXPECT_EQ(bank->rows()[0]->obscureButton()->accessibleName(), QStringLiteral("Show IBAN"));
    // The BIC is not treated as secret: it has no button to reveal it and is shown in full from
    // the start.
    EXPECT_EQ(bank->rows()[1]->obscureButton(), nullptr);
    EXPECT_EQ(bank->rows()[1]->shownValue(), QStringLiteral("COBADEFF"));
    QGuiApplication::clipboard()->clear();
    // Copied while the row is still masked: the clipboard gets the real IBAN, without blanks, not
    // the asterisks.
    fx.app.clickAt(bank->rows()[0]->copyButton());
    EXPECT_TRUE(waitUntil([] {
        return QGuiApplication::clipboard()->text() == QStringLiteral("DE89370400440532013000");
    }));
}

TEST(PaymentsTab, DeletesAfterConfirmationWithTheKindsToast) {
    PaymentsFixture fx;
    fx.addCard(QStringLiteral("Visa"), QStringLiteral("1234567891234567"), std::nullopt);
    fx.addIban(QStringLiteral("Bank"), QString(), QString());
    PaymentsView *view = fx.openTab();
    fx.forgetToasts();

    // Opens the menu of the tile with this title and checks its entries on the way, for cards and
    // IBANs alike. The tile must be listed, as the result of tileOf() is used without a check.
    const auto openMenu = [&](const QString &title) {
        PaymentActionMenu *menu = view->list()->tileOf(title)->header()->actionMenu();
        EXPECT_EQ(menu->accessibleName(), QStringLiteral("Actions"));
        menu->click();
        QStringList texts;
        for (QAction *action : menu->shownMenu()->actions()) {
            texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        EXPECT_EQ(texts, (QStringList{"Edit", "-", "Delete"}));
        return menu;
    };
    // Triggers the action from code, which does not close the popup as a click in it would, so the
    // menu is closed explicitly before the dialog is looked for.
    const auto choose = [&](PaymentActionMenu *menu, PaymentAction action) {
        menu->shownAction(action)->trigger();
        menu->shownMenu()->close();
        QCoreApplication::processEvents();
    };

    // Cancelled: the card stays.
    choose(openMenu(QStringLiteral("Visa")), PaymentAction::delete_);
    Layer *confirmation = fx.dialog("deletionConfirmationDialog");
    ASSERT_TRUE(confirmation);
    fx.press("deletionCancel");
    // Gives a deletion that ignored the cancel time to happen before the card is counted.
    QTest::qWait(50);
    EXPECT_EQ(fx.state().creditCards().size(), 1);
    EXPECT_TRUE(fx.said().isEmpty());

    choose(openMenu(QStringLiteral("Visa")), PaymentAction::delete_);
    ASSERT_TRUE(fx.dialog("deletionConfirmationDialog"));
    fx.press("deletionConfirm");
    ASSERT_TRUE(
        waitUntil([&] { return fx.said().contains(QStringLiteral("Credit card deleted")); }));
    EXPECT_TRUE(fx.state().creditCards().isEmpty());
    // The list follows the vault's state and may lag behind the toast, so the tile count is waited
    // for.
    EXPECT_TRUE(waitUntil([&] { return view->list()->tiles().size() == 1; }));

    choose(openMenu(QStringLiteral("Bank")), PaymentAction::delete_);
    ASSERT_TRUE(fx.dialog("deletionConfirmationDialog"));
    fx.press("deletionConfirm");
    ASSERT_TRUE(waitUntil([&] { return fx.said().contains(QStringLiteral("IBAN deleted")); }));
    // With its last element deleted, the tab returns to the empty prompt by itself.
    EXPECT_TRUE(waitUntil([&] { return view->shownPage() == view->emptyPrompt(); }));

    // Edit opens the kind's edition screen.
    const QString id = fx.addCard(QStringLiteral("Amex"), QStringLiteral("123456789012"), {});
    // The view has stayed open since the prompt was shown; the new card has to reach it before its
    // menu can be used.
    ASSERT_TRUE(waitUntil([&] { return view->list()->tileOf(QStringLiteral("Amex")); }));
    choose(openMenu(QStringLiteral("Amex")), PaymentAction::edit);
    auto *edition = qobject_cast<CreditCardEditionScreen *>(fx.app.navigator().current());
    ASSERT_TRUE(edition);
    EXPECT_EQ(edition->elementId(), id);
}

TEST(PaymentsFlows, EndWhenTheirScreenGoesAwayMidway) {
    PaymentsFixture fx;
    fx.addCard(QStringLiteral("Visa"), QStringLiteral("1234567891234567"), std::nullopt);
    PaymentsView *view = fx.openTab();
    const QString id = fx.state().creditCards().first().id();

    // The confirmation is open when every page above the list goes: nothing is deleted.
    auto deletion =
        onPaymentDeletePressed(fx.app.app(), fx.vaultScreen, PaymentElement::Kind::creditCard, id);
    ASSERT_TRUE(fx.dialog("deletionConfirmationDialog"));
    Q_UNUSED(view);
    // Leaves for the root page with the question unanswered. Awaiting the deletion next shows that
    // the flow ends by itself, without the card being deleted, and does not stay pending on a
    // dialog that is gone.
    fx.app.navigator().popToRoot();
    await(std::move(deletion));
    EXPECT_EQ(fx.state().creditCards().size(), 1);

    // A creation saved just before its screen is closed still creates the card.
    fx.vaultScreen = fx.app.open(false, fx.vault->description().index());
    auto *screen = fx.push(new CreditCardCreationScreen(fx.app.app()));
    CreditCardForm *form = screen->form();
    fx.type(form->titleField(), QStringLiteral("Amex"));
    fx.type(form->numberField(), QStringLiteral("123456789012"));
    fx.type(form->nameField(), QStringLiteral("ANN"));
    fx.type(form->expiryField(), QStringLiteral("0530"));
    fx.app.clickAt(form->saveButton());
    // Called right after the click, with no wait for the toast, so the screen goes while the
    // creation may still be under way. The vault must end with two cards: the Visa that was not
    // deleted and the new Amex.
    fx.app.navigator().popToRoot();
    EXPECT_TRUE(waitUntil([&] { return fx.state().creditCards().size() == 2; }));
}

} // namespace
} // namespace trelvane::app::payments_screens_test
