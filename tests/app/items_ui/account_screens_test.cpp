// The account creation and edition screens over the real engine: what reaches the vault, the
// toasts, the way back to the vault screen, and an edition that keeps another device's change.
#include <gtest/gtest.h>

#include "api/local_persistors/file_io.h"
#include "app/features/credentials/item_lists.h"
#include "app/features/internet_account/internet_account_form.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/shell/layer_host.h"
#include "app/widgets/app_bar_screen.h"
#include "features/sync_notifier/sync_state.h"
#include "model/trelvane_event.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "tests/app/vault/vault_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace trelvane::app::account_screens_test {
namespace {

using testing::await;
using testing::RecordingToastSink;
using vault_test::EngineApp;

// The synchronisation each change starts fails at once (no server): let it end.
void settle(EngineApp &app) {
    EXPECT_TRUE(test_support::waitUntil(
        [&] { return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing; }));
    // Leaving the syncing state isn't quite the end: this lets the event loop run what the change
    // of state has queued.
    QTest::qWait(20);
}

// A personal vault shown on its screen, toasts recorded, synchronisations counted.
struct Fixture {
    Fixture() {
        // The application keeps a pointer to this member, and the connection below captures
        // `this`, so a Fixture can't be copied or moved once built.
        app.app().setToastSink(&toasts);
        vault = app.addPersonalVault(QStringLiteral("Family"));
        screen = app.open(false, vault->description().index());
        QObject::connect(&synchronizationState(app.core), &SynchronizationState::changed,
                         &synchronizationState(app.core), [this](const SyncState &state) {
                             // Only entries into syncing are counted, not results, because without
                             // a server a synchronisation can start here but not succeed.
                             syncs += state.kind() == SyncState::Kind::syncing ? 1 : 0;
                         });
    }

    QString createAccount(QStringList urls, OptionalTotp totp = std::nullopt) {
        // The account is written straight to the vault, without any screen, and the call returns
        // once the synchronisation it started has ended.
        await(vault->createInternetAccount(
            QStringLiteral("ann@example.org"), QStringLiteral("Bank"), QStringLiteral("note"),
            QStringLiteral("0_0"), QStringLiteral("secret-1"), std::move(totp), std::move(urls)));
        settle(app);
        // The new account is taken to be the last in the list.
        return accounts().last().id();
    }
    QList<InternetAccountState> accounts() {
        // The lists are built anew on each call, so a test sees the vault as it is now and not as
        // it was earlier.
        ItemLists lists(app.app());
        return lists.internetAccounts();
    }
    // The kinds of the events queued since `from`.
    QStringList kindsSince(qsizetype from) {
        QStringList kinds;
        const QList<TrelvaneEvent> events = vault->_allVaultEvents();
        // `from` is a count taken before the action, which is also the index of the first new
        // event. With 3 events before and 5 now, indexes 3 and 4 are read; with nothing new the
        // result is empty.
        for (qsizetype k = from; k < events.size(); ++k) {
            kinds.append(QString(events[k].kindName()));
        }
        return kinds;
    }
    qsizetype eventCount() { return vault->_allVaultEvents().size(); }
    InternetAccountEditionScreen *openEdition(const QString &id) {
        auto *edition = new InternetAccountEditionScreen(app.app(), id);
        app.navigator().push(edition);
        // Creating the account started a synchronisation of its own. Resetting after the push
        // makes `syncs` count only what the edition causes.
        syncs = 0;
        return edition;
    }
    QPushButton *saveOf(QWidget *page) {
        // Both screens give their Save button the same object name, so this works for either page.
        return page->findChild<QPushButton *>(QStringLiteral("formSave"));
    }
    // Compares pointers: it becomes true once the pushed page has been left and the screen opened
    // by the constructor is current again.
    bool backOnVaultScreen() { return app.navigator().current() == screen; }

    // Declared first, so it is built before the members that depend on it and destroyed after
    // them.
    EngineApp app;
    RecordingToastSink toasts;
    std::shared_ptr<PersoVaultOrchestrator> vault;
    VaultScreen *screen = nullptr;
    int syncs = 0;
};

TEST(AccountCreationScreen, CreatesTheAccountInTheRootAndReturnsToTheVault) {
    Fixture f;
    auto *creation = new InternetAccountCreationScreen(f.app.app());
    f.app.navigator().push(creation);
    InternetAccountForm *form = creation->form();
    // No folder besides the root: no picker.
    EXPECT_EQ(creation->findChild<QLineEdit *>(QStringLiteral("folderPickerField")), nullptr);
    EXPECT_EQ(creation->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(),
              QStringLiteral("New account"));
    form->titleField()->setText(QStringLiteral("Mail"));
    form->loginField()->setText(QStringLiteral("ann@example.org"));
    form->passwordField()->setText(QStringLiteral("pw "));
    // Typed without a scheme, to see the normalised address reach the vault.
    form->urlFields().first()->setText(QStringLiteral("mail.example"));
    f.app.clickAt(f.saveOf(creation));
    // While the vault writes: Save disabled, Enter does nothing.
    ASSERT_TRUE(creation->saving());
    EXPECT_FALSE(f.saveOf(creation)->isEnabled());
    // A direct call while the first save is still running. The single account found further down
    // shows that it didn't start a second one.
    form->save();

    TRELVANE_TRY_VERIFY(f.backOnVaultScreen());
    EXPECT_EQ(f.toasts.all.last(), (RecordingToastSink::Toast{QStringLiteral("Account created"),
                                                              NotificationType::success}));
    ASSERT_EQ(f.accounts().size(), 1);
    const InternetAccountState created = f.accounts().first();
    EXPECT_EQ(created.name(), QStringLiteral("Mail"));
    // The trailing space has survived the whole way from the field to the vault.
    EXPECT_EQ(created.password(), QStringLiteral("pw "));
    EXPECT_EQ(created.urls(), QStringList{QStringLiteral("https://mail.example")});
    EXPECT_EQ(created.parentID(), QStringLiteral("0_0"));
    EXPECT_FALSE(created.note().has_value());
    // The creation started a synchronisation, which should end before the fixture is torn down.
    settle(f.app);
}

TEST(AccountCreationScreen, StartsFromATotpLinkAndOffersFoldersWhenThereAreSome) {
    Fixture f;
    // The folder has to exist before the screen opens, since the picker is expected as soon as the
    // screen is shown.
    await(f.vault->createFolder(QStringLiteral("Work"), QStringLiteral("0_0")));
    settle(f.app);
    const TotpUrlDescriptor key = TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP"));
    // The three values of the link go to three places: Acme becomes the title, ann the login, and
    // the key the form's TOTP key. The form starts without an address field.
    auto *creation = new InternetAccountCreationScreen(
        f.app.app(), TotpInitialData{QStringLiteral("Acme"), key, QStringLiteral("ann")});
    f.app.navigator().push(creation);
    InternetAccountForm *form = creation->form();
    EXPECT_EQ(form->titleField()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(form->loginField()->text(), QStringLiteral("ann"));
    EXPECT_TRUE(form->urlFields().isEmpty());
    EXPECT_EQ(form->totp(), std::optional<TotpUrlDescriptor>(key));
    EXPECT_TRUE(form->totpRow()->isVisible());
    EXPECT_NE(creation->findChild<QLineEdit *>(QStringLiteral("folderPickerField")), nullptr);
}

TEST(AccountCreationScreen, StaysOpenAndEnabledAfterARefusal) {
    Fixture f;
    // A professional vault opened read-only refuses every change.
    f.app.addProfessionalVault(40, true);
    // The screen saves into the current vault, so the read-only one must be made current before
    // the screen is built.
    f.app.app().setCurrentVault({true, 40});
    auto *creation = new InternetAccountCreationScreen(f.app.app());
    f.app.navigator().push(creation);
    creation->form()->titleField()->setText(QStringLiteral("Mail"));
    f.app.clickAt(f.saveOf(creation));
    // The refusal arrives later than the click, and its toast is the sign that the attempt is
    // over.
    TRELVANE_TRY_VERIFY(!f.toasts.all.isEmpty());
    EXPECT_EQ(f.toasts.all.last().type, NotificationType::error);
    EXPECT_FALSE(f.toasts.all.last().text.isEmpty());
    EXPECT_EQ(f.app.navigator().current(), creation);
    // The form has to leave its saving state on failure too, or the person would be stuck with a
    // disabled page.
    EXPECT_FALSE(creation->saving());
    EXPECT_TRUE(creation->form()->formEnabled());
    EXPECT_TRUE(f.saveOf(creation)->isEnabled());
}

// The toasts of one type, by text.
QStringList toastTexts(const RecordingToastSink &toasts, NotificationType type) {
    QStringList texts;
    for (const RecordingToastSink::Toast &toast : toasts.all) {
        if (toast.type == type) {
            texts.append(toast.text);
        }
    }
    return texts;
}

// The app's own sentence followed by the system's reason for a full disk. The tests compare the
// whole text, so a change to either part shows up here.
const QString kNotSaved = QStringLiteral("Could not save on this device: No space left on device");

TEST(AccountCreationScreen, AVaultThatCannotBeWrittenKeepsTheFormAndSaysSo) {
    Fixture f;
    auto *creation = new InternetAccountCreationScreen(f.app.app());
    f.app.navigator().push(creation);
    // Becomes null if the page is deleted. The wait below can then end without touching a dead
    // screen, and the check of the current page reports the failure.
    const QPointer<InternetAccountCreationScreen> alive = creation;
    InternetAccountForm *form = creation->form();
    form->titleField()->setText(QStringLiteral("Mail"));
    form->loginField()->setText(QStringLiteral("ann@example.org"));
    form->passwordField()->setText(QStringLiteral("pw"));
    {
        // Writing fails only while this object lives. The save and the synchronisation after it
        // both end inside the block, so neither can finish once the disk works again.
        const ScopedWriteFailure full(f.app.dir.path());
        f.app.clickAt(f.saveOf(creation));
        TRELVANE_TRY_VERIFY(!alive || !alive->saving());
        settle(f.app);
    }
    // Looks for the message among the errors instead of expecting it alone, because the failed
    // synchronisation may report an error of its own.
    EXPECT_TRUE(toastTexts(f.toasts, NotificationType::error).contains(kNotSaved));
    EXPECT_EQ(toastTexts(f.toasts, NotificationType::success), QStringList());
    ASSERT_EQ(f.app.navigator().current(), creation);
    EXPECT_EQ(form->titleField()->text(), QStringLiteral("Mail"));
    EXPECT_EQ(form->loginField()->text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("pw"));
    // The failed write must not leave the account in memory either, or the vault would show
    // something its file doesn't hold.
    EXPECT_TRUE(f.accounts().isEmpty());

    // Saved again once the disk has room: one account.
    f.toasts.all.clear();
    f.app.clickAt(f.saveOf(creation));
    TRELVANE_TRY_VERIFY(f.backOnVaultScreen());
    EXPECT_TRUE(toastTexts(f.toasts, NotificationType::success).contains("Account created"));
    // Exactly one: the failed attempt left nothing behind that the second save would double.
    EXPECT_EQ(f.accounts().size(), 1);
    settle(f.app);
}

TEST(AccountEditionScreen, AVaultThatCannotBeWrittenKeepsTheFormAndSaysSo) {
    Fixture f;
    const QString id = f.createAccount({QStringLiteral("https://bank.example")});
    InternetAccountEditionScreen *edition = f.openEdition(id);
    edition->form()->passwordField()->setText(QStringLiteral("secret-2"));
    const QPointer<InternetAccountEditionScreen> alive = edition;
    // Setting up the account may have produced toasts of its own, so the record starts empty just
    // before the save.
    f.toasts.all.clear();
    {
        const ScopedWriteFailure full(f.app.dir.path());
        f.app.clickAt(f.saveOf(edition));
        TRELVANE_TRY_VERIFY(!alive || !alive->saving());
        settle(f.app);
    }
    EXPECT_TRUE(toastTexts(f.toasts, NotificationType::error).contains(kNotSaved));
    EXPECT_EQ(toastTexts(f.toasts, NotificationType::success), QStringList());
    ASSERT_EQ(f.app.navigator().current(), edition);
    // The typed password is still in the form, so the second save below needs no retyping.
    EXPECT_EQ(edition->form()->passwordField()->text(), QStringLiteral("secret-2"));

    f.toasts.all.clear();
    f.app.clickAt(f.saveOf(edition));
    TRELVANE_TRY_VERIFY(f.backOnVaultScreen());
    EXPECT_TRUE(toastTexts(f.toasts, NotificationType::success).contains("Account edited"));
    settle(f.app);
    // What the file holds, read back.
    f.vault->lock();
    // Locking and opening again makes the vault load what was stored, so the password checked next
    // can't be a leftover in memory.
    await(f.vault->authWithoutPassword());
    EXPECT_EQ(f.accounts().first().password(), QStringLiteral("secret-2"));
}

TEST(AccountEditionScreen, QueuesOneEditionPerChangedFieldThenSynchronises) {
    Fixture f;
    const QString id = f.createAccount({QStringLiteral("https://bank.example")});

    // `change` plays the person's part on the open form, and `kinds` lists the events that saving
    // must add to the log, in their order.
    struct Case {
        const char *what;
        std::function<void(InternetAccountForm *)> change;
        QStringList kinds;
    };
    // The cases run one after another on the same account, so each starts from what the earlier
    // ones saved. The password set by the first is still checked after the last.
    const Case cases[] = {
        {"password only",
         [](InternetAccountForm *form) {
             form->passwordField()->setText(QStringLiteral("secret-2"));
         },
         {QStringLiteral("editInternetAccountPassword")}},
        {"address retyped identically",
         [](InternetAccountForm *form) {
             form->urlFields().first()->setText(QStringLiteral("https://bank.example"));
         },
         {}},
        {"nothing", [](InternetAccountForm *) {}, {}},
        {"title and note",
         [](InternetAccountForm *form) {
             form->titleField()->setText(QStringLiteral("Bank 2"));
             form->noteField()->clear();
         },
         {QStringLiteral("editInternetAccountName"), QStringLiteral("editInternetAccountNote")}},
    };
    for (const Case &c : cases) {
        // Adds the case's name to any failure inside the loop.
        SCOPED_TRACE(c.what);
        f.toasts.all.clear();
        const qsizetype before = f.eventCount();
        InternetAccountEditionScreen *edition = f.openEdition(id);
        ASSERT_NE(edition->form(), nullptr);
        c.change(edition->form());
        f.app.clickAt(f.saveOf(edition));
        // A save without any change closes the screen as well; it only stays silent.
        TRELVANE_TRY_VERIFY(f.backOnVaultScreen());
        EXPECT_EQ(f.kindsSince(before), c.kinds);
        if (c.kinds.isEmpty()) {
            // With no event there is nothing to announce or send: no toast appears and no
            // synchronisation starts.
            EXPECT_TRUE(f.toasts.all.isEmpty());
            EXPECT_EQ(f.syncs, 0);
        } else {
            // The synchronisation the edit starts may report its own failure (no server here)
            // before the check: the edit's own toast is among the successes.
            EXPECT_EQ(toastTexts(f.toasts, NotificationType::success),
                      QStringList{QStringLiteral("Account edited")});
            // The synchronisation may begin only after the screen has closed, so its start is
            // awaited.
            TRELVANE_TRY_VERIFY(f.syncs >= 1);
        }
        // A synchronisation still running here could add its toasts or its count to the next case.
        settle(f.app);
    }
    EXPECT_EQ(f.accounts().first().password(), QStringLiteral("secret-2"));
    EXPECT_FALSE(f.accounts().first().note().has_value());
}

TEST(AccountEditionScreen, NormalisesAStoredBareHostAndRemovesTheTotpKeyAfterConfirmation) {
    Fixture f;
    const QString id = f.createAccount({QStringLiteral("bank.example")},
                                       TotpUrlDescriptor::fromSecret(QStringLiteral("JBSWY3DP")));
    const qsizetype before = f.eventCount();
    InternetAccountEditionScreen *edition = f.openEdition(id);
    InternetAccountForm *form = edition->form();
    auto *remove = form->findChild<QToolButton *>(QStringLiteral("deleteTotpButton"));
    f.app.clickAt(remove);
    QPushButton *confirm = nullptr;
    // The dialog opens some time after the click, so each poll looks for the top layer and its
    // button again. The assignment inside the condition keeps the button that ended the wait.
    TRELVANE_TRY_VERIFY((confirm = f.app.layers().top()
                                       ? f.app.layers().top()->findChild<QPushButton *>(
                                             QStringLiteral("deletionConfirm"))
                                       : nullptr) != nullptr);
    f.app.clickAt(confirm);
    TRELVANE_TRY_VERIFY(!form->totp().has_value());
    f.app.clickAt(f.saveOf(edition));
    TRELVANE_TRY_VERIFY(f.backOnVaultScreen());

    // Only the events of this save: the addresses come first and the key second, the order in
    // which the edits are worked out.
    const QList<TrelvaneEvent> events = f.vault->_allVaultEvents().mid(before);
    ASSERT_EQ(events.size(), 2);
    // The result is null if the event is of another kind, so it is asserted before use.
    const auto *urls = events[0].as<InternetAccountUrlsEditionEvent>();
    ASSERT_NE(urls, nullptr);
    EXPECT_EQ(urls->urls(), QStringList{QStringLiteral("https://bank.example")});
    const auto *totp = events[1].as<InternetAccountTotpEditionEvent>();
    ASSERT_NE(totp, nullptr);
    // An edition event without a key is how the log records a removal.
    EXPECT_FALSE(totp->totp().has_value());
    settle(f.app);
}

TEST(AccountEditionScreen, KeepsAChangeThatArrivedWhileTheFormWasOpen) {
    Fixture f;
    const QString id = f.createAccount({QStringLiteral("https://bank.example")});
    InternetAccountEditionScreen *edition = f.openEdition(id);
    InternetAccountForm *form = edition->form();
    form->loginField()->setText(QStringLiteral("bob@example.org"));

    // Another device's password change arrives: the event joins the log and the state is
    // rebuilt, as a synchronisation does (there is no server here to bring it).
    await(f.vault->editInternetAccountPassword(id, QStringLiteral("from-elsewhere"), false));
    f.vault->_rebuildFullState();
    // Confirms that the vault has really moved on. Otherwise the form's old password below would
    // prove nothing.
    ASSERT_EQ(f.accounts().first().password(), QStringLiteral("from-elsewhere"));
    // What the person typed stays; the form still shows what it opened with.
    EXPECT_EQ(form->loginField()->text(), QStringLiteral("bob@example.org"));
    EXPECT_EQ(form->passwordField()->text(), QStringLiteral("secret-1"));

    // Counted after the other device's event, so that only the events of this save are compared.
    const qsizetype before = f.eventCount();
    f.app.clickAt(f.saveOf(edition));
    TRELVANE_TRY_VERIFY(f.backOnVaultScreen());
    // Edits are measured against the account as opened: the form still holds secret-1, as it did
    // then, so no password event is queued. Measured against the vault's present state, secret-1
    // would differ from from-elsewhere and overwrite it.
    EXPECT_EQ(f.kindsSince(before), QStringList{QStringLiteral("editInternetAccountLogin")});
    settle(f.app);
    // The failed synchronisation rebuilt nothing: fold the log as the next one would.
    f.vault->_rebuildFullState();
    const InternetAccountState now = f.accounts().first();
    EXPECT_EQ(now.login(), QStringLiteral("bob@example.org"));
    // Both changes are there: the login typed here and the password set elsewhere, because each
    // event touches one field.
    EXPECT_EQ(now.password(), QStringLiteral("from-elsewhere"));
}

TEST(AccountEditionScreen, StaysOpenAndEnabledAfterARefusal) {
    Fixture f;
    // A professional vault opened read-only shows its account but refuses every change.
    auto pro = f.app.addProfessionalVault(41, true);
    // A read-only vault refuses to create accounts, so its content is put together by hand and
    // loaded.
    RawRedEvoraContent content;
    content.internetAccountList.append(InternetAccountDTO({.id = QStringLiteral("1"),
                                                           .parentID = QStringLiteral("0_0"),
                                                           .name = QStringLiteral("Bank"),
                                                           .urls = {},
                                                           .login = QStringLiteral("ann"),
                                                           .password = QStringLiteral("pw"),
                                                           .note = std::nullopt,
                                                           .totpV2 = std::nullopt}));
    pro->loadReadOnlyContent(content);
    // The lists read the rebuilt state, so this must come after the loading and before the screen
    // looks up account 1.
    pro->rebuildFullState();
    f.app.app().setCurrentVault({true, 41});
    InternetAccountEditionScreen *edition = f.openEdition(QStringLiteral("1"));
    ASSERT_NE(edition->form(), nullptr);
    edition->form()->loginField()->setText(QStringLiteral("bob"));
    f.app.clickAt(f.saveOf(edition));
    TRELVANE_TRY_VERIFY(!f.toasts.all.isEmpty());
    EXPECT_EQ(f.toasts.all.last().type, NotificationType::error);
    // The refusal leaves the same page open, with the form usable and the typed login still in it.
    EXPECT_EQ(f.app.navigator().current(), edition);
    EXPECT_TRUE(edition->form()->formEnabled());
    EXPECT_EQ(edition->form()->loginField()->text(), QStringLiteral("bob"));
}

TEST(AccountEditionScreen, ShowsAnErrorOnceTheAccountIsGone) {
    Fixture f;
    const QString id = f.createAccount({});
    InternetAccountEditionScreen *edition = f.openEdition(id);
    ASSERT_NE(edition->form(), nullptr);
    await(f.vault->deleteInternetAccount(id, true));
    settle(f.app);
    // The open screen notices the deletion by itself and drops its form. From here on form() is
    // null, so a form pointer taken earlier must not be used.
    TRELVANE_TRY_VERIFY(edition->form() == nullptr);
    auto *missing = edition->findChild<QLabel *>(QStringLiteral("accountMissingText"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->text(), QStringLiteral("This account no longer exists."));

    // Opened on an id that does not exist: the same error, no form.
    InternetAccountEditionScreen *unknown = f.openEdition(QStringLiteral("nope"));
    // An unknown id has to be handled when the screen is built, with no deletion to trigger it.
    EXPECT_EQ(unknown->form(), nullptr);
    EXPECT_NE(unknown->findChild<QLabel *>(QStringLiteral("accountMissingText")), nullptr);
}

} // namespace
} // namespace trelvane::app::account_screens_test
