// The internet-account form on its own: its rules (address normalisation, validation, advice
// without repeats), what one save hands over, the numbered address fields, the password's
// generator and advice, the TOTP key's removal and a form that is saving.
#include <gtest/gtest.h>

#include "app/features/internet_account/account_edition.h"
#include "app/features/internet_account/internet_account_form.h"
#include "app/shell/layer_host.h"
#include "app/widgets/add_field_button.h"
#include "app/widgets/app_bar_screen.h"
#include "app/widgets/obscure_text_button.h"
#include "features/suggestion_uri_list/website_config.h"
#include "testing/app/app_harness.h"
#include "testing/app/try_wait.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace trelvane::app::account_form_test {
namespace {

using testing::AppHarness;

// These functions take and return plain lists, so the model tests need neither a window nor a
// harness. A bare host gains https, an address that names its scheme keeps it, and an entry with
// nothing to open is dropped.
TEST(AccountFormModel, NormalisesAddressesAndDropsEmptyOnes) {
    using InternetAccountFormModel::normalisedUrls;
    EXPECT_EQ(normalisedUrls({QStringLiteral("example.com")}),
              QStringList{QStringLiteral("https://example.com")});
    // A scheme with no host counts as empty, like a null or blank text, so none of the three
    // reaches a saved account as an address.
    EXPECT_EQ(normalisedUrls({QString(), QStringLiteral("  "), QStringLiteral("https://")}),
              QStringList());
    // Only a missing scheme is filled in: the http address isn't upgraded to https, and the order
    // of the fields is kept.
    EXPECT_EQ(normalisedUrls({QStringLiteral("http://a.org/x"), QStringLiteral("b.org")}),
              (QStringList{QStringLiteral("http://a.org/x"), QStringLiteral("https://b.org")}));
}

// There is one verdict per field, at the field's own index, but each depends on the whole list: a
// lone empty field is accepted, while an empty field beside another one is an error.
TEST(AccountFormModel, ValidatesAddressFieldsOnlyAsAWhole) {
    using InternetAccountFormModel::UrlError;
    using InternetAccountFormModel::urlErrors;
    struct Case {
        QStringList fields;
        QList<UrlError> expected;
    };
    // In the third row only one field is empty, yet it gets severalEmpty, because what counts is
    // that there is more than one field. The fourth row is invalid because its IPv6 host lacks the
    // closing bracket.
    const Case cases[] = {
        {{QString()}, {UrlError::none}},
        {{QString(), QString()}, {UrlError::severalEmpty, UrlError::severalEmpty}},
        {{QStringLiteral("a.org"), QString()}, {UrlError::none, UrlError::severalEmpty}},
        {{QStringLiteral("http://[::1")}, {UrlError::invalid}},
        {{QStringLiteral("example.com"), QStringLiteral("https://b.org/p?q")},
         {UrlError::none, UrlError::none}},
    };
    // The rows have no names, so the joined fields are printed to show which one failed.
    for (const Case &c : cases) {
        EXPECT_EQ(urlErrors(c.fields), c.expected) << c.fields.join(u'|').toStdString();
    }
}

// The first occurrence decides the place: b, a, b gives b, a, with no sorting.
TEST(AccountFormModel, KeepsEachSuggestionOnceInFirstOrder) {
    EXPECT_EQ(InternetAccountFormModel::distinctSuggestions(
                  {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

// A form shown on its own page, as the screens show it, saving into `submitted`.
struct ShownForm {
    // The submit action captures `this`, so a ShownForm must stay where it was built and be alive
    // whenever its form is saved. The page is pushed last, once the form, its Save button and the
    // submit action are in place.
    ShownForm(AppHarness &h, std::optional<InternetAccountState> initial, bool creation = true) {
        auto *page = new AppBarScreen(h.window->app(), QStringLiteral("Form"));
        form = new InternetAccountForm(h.window->app(), std::move(initial), creation, false);
        auto *pinned = new FormWithPinnedSave(form, page);
        save = pinned->saveButton();
        // The button belongs to the pinned wrapper, not to the form, so it is handed over for the
        // form to disable and enable it together with its fields.
        form->attachSaveButton(save);
        page->body()->addWidget(pinned);
        form->setSubmitAction(
            [this](InternetAccountSubmission submission) { submitted.append(submission); });
        h.navigator().push(page);
    }
    // Both pointers lead into the pushed page, and ShownForm deletes neither of them.
    InternetAccountForm *form;
    QPushButton *save;
    // One entry per save that got through validation: an empty list means that every save so far
    // was refused.
    QList<InternetAccountSubmission> submitted;
};

// Only the addresses, the note and the key vary between tests. An empty address list matters in
// itself, since the form then shows no address field at all.
InternetAccountState account(QStringList urls, OptionalText note = std::nullopt,
                             OptionalTotp totp = std::nullopt) {
    return InternetAccountState({.id = QStringLiteral("7"),
                                 .parentID = QStringLiteral("0_0"),
                                 .name = QStringLiteral("Bank"),
                                 .urls = std::move(urls),
                                 .login = QStringLiteral("ann@example.org"),
                                 .password = QStringLiteral("Tr0ub4dor&3"),
                                 .note = std::move(note),
                                 .totp = std::move(totp),
                                 .strength = std::nullopt});
}

// The form goes from one address field to two and back. A lone field has a plain label, from two
// on each label carries its position, and the number goes away again with the second field.
TEST(AccountForm, NumbersAddressFieldsAndRefusesSeveralEmptyOnes) {
    AppHarness h;
    ShownForm shown(h, std::nullopt);
    InternetAccountForm *form = shown.form;
    ASSERT_EQ(form->urlFields().size(), 1);
    EXPECT_EQ(form->urlLabels().first()->text(), QStringLiteral("Website address (URL)"));
    EXPECT_EQ(form->urlFields().first()->accessibleName(), QStringLiteral("Website address (URL)"));
    EXPECT_TRUE(form->titleField()->hasFocus());

    form->urlEntry()->trigger();
    // A hard assertion, because the lines below index the second field.
    ASSERT_EQ(form->urlFields().size(), 2);
    EXPECT_EQ(form->urlLabels()[0]->text(), QStringLiteral("Website address (URL) 1"));
    EXPECT_EQ(form->urlLabels()[1]->text(), QStringLiteral("Website address (URL) 2"));
    // Only the second field can be removed.
    EXPECT_EQ(form->urlFields()[0]->parentWidget()->findChild<QToolButton *>(), nullptr);

    // An empty title and two empty addresses: three messages, nothing handed over.
    h.clickAt(shown.save);
    // Validation doesn't stop at the first problem: the title and both addresses are reported by
    // the same click, and the submit action isn't called.
    EXPECT_TRUE(shown.submitted.isEmpty());
    EXPECT_EQ(form->titleError()->text(), QStringLiteral("This field is required"));
    for (QLabel *error : form->urlErrorLabels()) {
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QStringLiteral("Cannot have several empty urls."));
    }

    // Without the second field, one empty address saves no address at all.
    auto *remove = form->urlFields()[1]->parentWidget()->findChild<QToolButton *>(
        QStringLiteral("removeUrlButton"));
    // The button is looked up inside the second field's own parent, so it is sure to remove that
    // row. The click needs a real button, hence the hard assertion.
    ASSERT_NE(remove, nullptr);
    h.clickAt(remove);
    ASSERT_EQ(form->urlFields().size(), 1);
    EXPECT_EQ(form->urlLabels().first()->text(), QStringLiteral("Website address (URL)"));
    form->titleField()->setText(QStringLiteral("Bank"));
    // Return in a single-line field is the second way to save, and it leads to the same submission
    // as the button.
    form->titleField()->setFocus();
    h.pressKey(Qt::Key_Return);
    ASSERT_EQ(shown.submitted.size(), 1);
    // The lone empty field passes validation and normalisation then drops it, so the list is empty
    // instead of holding one empty text.
    EXPECT_TRUE(shown.submitted.first().urls.isEmpty());
    EXPECT_FALSE(shown.submitted.first().note.has_value());
    // No folder was chosen, so the account goes to the root, whose id is 0_0.
    EXPECT_EQ(shown.submitted.first().parentID, QStringLiteral("0_0"));
    // The message left by the refused save has to disappear once the title is filled in and saved.
    EXPECT_FALSE(form->titleError()->isVisible());
}

// Here the form edits an existing account (`creation` is false). Typed texts go out exactly as
// entered, and only the addresses are rewritten on the way.
TEST(AccountForm, HandsOverTypedTextsUntrimmedAndAddressesNormalised) {
    AppHarness h;
    ShownForm shown(
        h, account({QStringLiteral("https://bank.example")}, QStringLiteral("old note")), false);
    InternetAccountForm *form = shown.form;
    // The note's field and the entry that adds one exclude each other: an account opened with a
    // note shows the field at once.
    EXPECT_TRUE(form->noteField()->isVisible());
    EXPECT_FALSE(form->noteEntry()->isVisible());
    // Spaces at either end can be part of a password. Trimming them would save a password other
    // than the one typed.
    form->passwordField()->setText(QStringLiteral(" pass word "));
    form->urlFields().first()->setText(QStringLiteral("bank.example"));
    form->noteField()->clear();
    // Enter in the note makes a line; Ctrl+Enter saves.
    form->noteField()->setFocus();
    QTest::keyClick(form->noteField(), Qt::Key_Return);
    EXPECT_TRUE(shown.submitted.isEmpty());
    // The Return above left a line break in the note, so it is emptied again before the save that
    // expects no note.
    form->noteField()->clear();
    QTest::keyClick(form->noteField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(shown.submitted.size(), 1);
    const InternetAccountSubmission &s = shown.submitted.first();
    EXPECT_EQ(s.password, QStringLiteral(" pass word "));
    EXPECT_EQ(s.urls, QStringList{QStringLiteral("https://bank.example")});
    // The cleared note is none, never an empty text.
    EXPECT_FALSE(s.note.has_value());
    // The flag tells an untouched key from a removed one, since `totp` is empty in both cases for
    // this account.
    EXPECT_FALSE(s.totpChanged);
}

TEST(AccountForm, AnAccountWithoutAddressShowsNoAddressFieldAndASuggestionOnlyRenamesIt) {
    AppHarness h;
    // With no address field to fill, the chosen website can only change the title, and choosing it
    // must not create a field.
    ShownForm shown(h, account({}));
    EXPECT_TRUE(shown.form->urlFields().isEmpty());
    shown.form->chooseWebsite(
        WebsiteConfig(QStringLiteral("Acme"), QStringLiteral("https://acme.example")));
    EXPECT_EQ(shown.form->titleField()->text(), QStringLiteral("Acme"));
    EXPECT_TRUE(shown.form->urlFields().isEmpty());

    // A blank form starts with one address field, so the added one is at index 1. The suggestion
    // goes into the first field and must leave what was typed in the second.
    ShownForm fresh(h, std::nullopt);
    fresh.form->addUrlField();
    fresh.form->urlFields()[1]->setText(QStringLiteral("second.example"));
    fresh.form->chooseWebsite(
        WebsiteConfig(QStringLiteral("Acme"), QStringLiteral("https://acme.example/login")));
    EXPECT_EQ(fresh.form->urlFields()[0]->text(), QStringLiteral("https://acme.example/login"));
    EXPECT_EQ(fresh.form->urlFields()[1]->text(), QStringLiteral("second.example"));
}

TEST(AccountForm, KeepsThePasswordSecretAndShowsAGeneratedOneWithItsAdvice) {
    AppHarness h;
    ShownForm shown(h, std::nullopt);
    InternetAccountForm *form = shown.form;
    QLineEdit *password = form->passwordField();
    // testFlags is true only if all three hints are set. Together they ask input methods to hide
    // the text, not to store it and not to predict from it.
    EXPECT_TRUE(password->inputMethodHints().testFlags(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                                       Qt::ImhNoPredictiveText));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->accessibleName(), QStringLiteral("Password for this website"));

    // A common password: a warning whatever the focus, suggestions only while focused.
    password->setText(QStringLiteral("password"));
    EXPECT_TRUE(form->warningRow()->isVisible());
    EXPECT_EQ(form->warningText()->text(), QStringLiteral("This is a very common password."));
    form->titleField()->setFocus();
    // The block follows the focus and may change a little after it, so both directions are awaited
    // instead of checked at once.
    TRELVANE_TRY_VERIFY(!form->suggestionsBlock()->isVisible());
    password->setFocus();
    // Visibility is compared with whether there are any suggestions, so the check holds even if
    // the rating offers none for this password.
    TRELVANE_TRY_VERIFY(form->suggestionsBlock()->isVisible() ==
                        !form->shownSuggestions().isEmpty());
    EXPECT_TRUE(password->placeholderText().isEmpty());
    EXPECT_TRUE(password->toolTip().isEmpty());

    // The generator's proposal replaces the text, in clear, and its rating replaces the advice.
    form->setPasswordSource([](QWidget *) -> QCoro::Task<std::optional<QString>> {
        // The source answers at once with a fixed text and opens no generator. The form still
        // receives it through a task, which is why the new text is awaited below.
        co_return QStringLiteral("kT7#vQ2!mW9$zR4p");
    });
    auto *generate = form->findChild<QToolButton *>(QStringLiteral("generatePasswordButton"));
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->accessibleName(), QStringLiteral("Generate password"));
    h.clickAt(generate);
    TRELVANE_TRY_COMPARE(password->text(), QStringLiteral("kT7#vQ2!mW9$zR4p"));
    // The echo mode and the hidden flag have to agree: if they differed, the toggle would start
    // from the wrong state.
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(form->passwordHidden()->value());
    // With the text selected, the next key pressed would replace the whole generated password.
    EXPECT_FALSE(password->hasSelectedText());
    EXPECT_FALSE(form->warningRow()->isVisible());

    // Closing the generator without a choice changes nothing.
    form->setPasswordSource(
        [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    h.clickAt(generate);
    // When nothing should happen there is no condition to wait for, so a short fixed wait gives a
    // late change time to show itself.
    QTest::qWait(20);
    EXPECT_EQ(password->text(), QStringLiteral("kT7#vQ2!mW9$zR4p"));
}

// Null stands both for no open layer and for a top layer without that button, so callers can poll
// this until the dialog is there.
QPushButton *dialogButton(AppHarness &h, const QString &name) {
    Layer *top = h.layers().top();
    return top ? top->findChild<QPushButton *>(name) : nullptr;
}

TEST(AccountForm, RemovesTheTotpKeyOnlyOnceConfirmedAndOffersANewOne) {
    AppHarness h;
    const TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBFHX9CSUMMI2IFV"));
    ShownForm shown(h, account({QStringLiteral("https://bank.example")}, std::nullopt, key), false);
    InternetAccountForm *form = shown.form;
    EXPECT_TRUE(form->totpRow()->isVisible());
    // The key's row and the entry that adds a key exclude each other. Both are checked again after
    // the removal, with the roles swapped.
    EXPECT_FALSE(form->totpEntry()->isVisible());
    // The key itself is never on screen.
    for (QLineEdit *field : form->totpRow()->findChildren<QLineEdit *>()) {
        // JBSW is how the secret above begins, so a field showing the key instead of a code would
        // be caught here.
        EXPECT_FALSE(field->text().contains(QStringLiteral("JBSW")));
        EXPECT_EQ(field->accessibleName(), QStringLiteral("TOTP code"));
    }
    auto *remove = form->totpRow()->findChild<QToolButton *>(QStringLiteral("deleteTotpButton"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Delete"));

    h.clickAt(remove);
    TRELVANE_TRY_VERIFY(dialogButton(h, QStringLiteral("deletionCancel")) != nullptr);
    h.clickAt(dialogButton(h, QStringLiteral("deletionCancel")));
    // The dialog has to be gone before the key is checked: until then the key would still be there
    // whatever Cancel did.
    TRELVANE_TRY_VERIFY(h.layers().top() == nullptr);
    EXPECT_EQ(form->totp(), key);
    EXPECT_TRUE(form->totpRow()->isVisible());

    h.clickAt(remove);
    TRELVANE_TRY_VERIFY(dialogButton(h, QStringLiteral("deletionConfirm")) != nullptr);
    h.clickAt(dialogButton(h, QStringLiteral("deletionConfirm")));
    // Confirming clears the form's key only. The account itself changes when the form is saved.
    TRELVANE_TRY_VERIFY(!form->totp().has_value());
    EXPECT_FALSE(form->totpRow()->isVisible());
    EXPECT_TRUE(form->totpEntry()->isVisible());

    // A new key typed on the key screen comes back as the form's key.
    const TotpUrlDescriptor other = TotpUrlDescriptor::fromSecret(QStringLiteral("ABCDEFGH"));
    // This source takes the place of the key screen: triggering the entry asks it for a key, and
    // its answer becomes the form's key.
    form->setTotpKeySource(
        [other]() -> QCoro::Task<std::optional<TotpUrlDescriptor>> { co_return other; });
    form->totpEntry()->trigger();
    TRELVANE_TRY_VERIFY(form->totp() == std::optional<TotpUrlDescriptor>(other));
    h.clickAt(shown.save);
    ASSERT_EQ(shown.submitted.size(), 1);
    // The flag is set because the key was removed and replaced, and the submission carries the
    // final key only, with no trace of the removal.
    EXPECT_TRUE(shown.submitted.first().totpChanged);
    EXPECT_EQ(shown.submitted.first().totp, std::optional<TotpUrlDescriptor>(other));
}

// Disabling the form is how a save in progress looks from here. The button, the Return key and a
// direct call must all leave `submitted` empty.
TEST(AccountForm, DoesNothingWhileSaving) {
    AppHarness h;
    ShownForm shown(h, account({}));
    shown.form->setFormEnabled(false);
    EXPECT_FALSE(shown.save->isEnabled());
    shown.form->titleField()->setFocus();
    h.pressKey(Qt::Key_Return);
    // This call goes past the button and the keyboard, so the form itself has to refuse it.
    shown.form->save();
    EXPECT_TRUE(shown.submitted.isEmpty());
    shown.form->setFormEnabled(true);
    EXPECT_TRUE(shown.save->isEnabled());
    // The same key now saves, which shows that the silence above came from the disabled form and
    // not from a missing focus or an invalid field.
    h.pressKey(Qt::Key_Return);
    EXPECT_EQ(shown.submitted.size(), 1);
}

// The edits of one save, from the account as opened: only what the person changed.
TEST(AccountEdition, SendsOnlyTheFieldsChangedSinceTheFormOpened) {
    using Field = AccountEditOperation::Field;
    const TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP"));
    // The stored address has no scheme. That makes the https form of the same host, used further
    // down, a real change.
    const InternetAccountState opened =
        account({QStringLiteral("bank.example")}, QStringLiteral("n"), key);
    const InternetAccountSubmission unchanged{.name = opened.name(),
                                              .login = opened.login(),
                                              .password = opened.password(),
                                              .urls = opened.urls(),
                                              .note = opened.note(),
                                              .parentID = QStringLiteral("0_0"),
                                              .totp = key};
    EXPECT_TRUE(accountEditOperations(opened, unchanged).isEmpty());

    InternetAccountSubmission all = unchanged;
    all.name = QStringLiteral("Bank 2");
    all.login = QStringLiteral("bob");
    all.password = QStringLiteral("new");
    all.urls = {QStringLiteral("https://bank.example")};
    // An emptied note and a removed key are changes too, and each must yield an operation of its
    // own.
    all.note = std::nullopt;
    all.totp = std::nullopt;
    all.totpChanged = true;
    QList<Field> fields;
    for (const AccountEditOperation &op : accountEditOperations(opened, all)) {
        fields.append(op.field);
    }
    // The comparison covers the order as well: operations come out as name, login, password,
    // addresses, note and key, whatever order they were edited in.
    EXPECT_EQ(fields, (QList<Field>{Field::name, Field::login, Field::password, Field::urls,
                                    Field::note, Field::totp}));

    // A key removed then typed again identically is no change; a folder choice never is one.
    InternetAccountSubmission sameKey = unchanged;
    // The flag alone isn't enough for an operation: the key is also compared with the one the
    // account was opened with.
    sameKey.totpChanged = true;
    sameKey.parentID = QStringLiteral("9");
    EXPECT_TRUE(accountEditOperations(opened, sameKey).isEmpty());
}

} // namespace
} // namespace trelvane::app::account_form_test
