// The contacts tab over the real engine and window: the list and its danger tiles, each contact's
// menu and actions, the invitation and its acceptance, and the recovery-code screens. Two personal
// vaults, "Family" and "Work", are trusted contacts of each other on the personal-sync stand-in.
#include <gtest/gtest.h>

#include "app/dialogs/shared_dialog.h"
#include "app/features/trusted_contacts/contact_list_view.h"
#include "app/features/trusted_contacts/new_contact_screens.h"
#include "app/features/trusted_contacts/recovery_code_screens.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault/vault_tab.h"
#include "app/shell/layer_host.h"
#include "app/utils/validators.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/clipboard_button.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/texts/interface_language.h"
#include "tests/app/vault/vault_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

namespace trelvane::app::contacts_ui_test {
namespace {

using test_support::waitUntil;
using testing::await;

// Its start does nothing, so starting it sets no network watching going and the tests do not
// depend on the state of the machine's connection. SetUp passes the engine a factory that makes
// one.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// What a person gets by dragging the mouse across `label` and pressing Ctrl+C: the text that the
// clipboard then holds.
QString copiedBySelecting(QLabel *label) {
    // An empty result has to mean that nothing was copied. Without this, text left by an earlier
    // copy would come back and look like a successful selection.
    QGuiApplication::clipboard()->clear();
    // The drag runs along the middle of the label, one pixel inside each edge so that both ends
    // fall on the widget. A label 201 wide and 40 high is dragged from (1, 20) to (200, 20).
    const QPointF from(1, label->height() / 2.0);
    const QPointF to(label->width() - 1, label->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, from, label->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(label, &press);
    // A move is caused by no button, hence NoButton, but the left button is still held, and that
    // state is what makes the move a drag. The release further down is the reverse: the left
    // button changes and none stays held.
    QMouseEvent move(QEvent::MouseMove, to, label->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(label, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, label->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    // The key goes to the label itself, so the result does not depend on which widget has the
    // focus.
    QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// The four backup flags alternate between mine and his: first the data, then the master password.
// So contactWith(false, false, false, true, false) is an accepted contact who keeps only my master
// password backup. The name is fixed to "Ann", which the name check's cases rely on.
Contact contactWith(bool pending, bool myData, bool hisData, bool myPassword, bool hisPassword) {
    return Contact{.id = QStringLiteral("r1"),
                   .name = QStringLiteral("Ann"),
                   .invitationPending = pending,
                   .hasMyDataBackup = myData,
                   .iHaveHisDataBackup = hisData,
                   .hasMyMasterPasswordBackup = myPassword,
                   .iHaveHisMasterPasswordBackup = hisPassword};
}

// Flattens a menu into strings so that one comparison covers the order, the kind and the danger
// mark of its entries: a divider gives "--", a header "[My data]", a dangerous action "!Delete"
// and a plain one just its text.
QStringList menuTexts(const Contact &contact) {
    QStringList texts;
    for (const ContactMenuEntry &entry : contactMenuEntries(contact)) {
        switch (entry.kind) {
        case ContactMenuEntry::Kind::divider:
            texts << QStringLiteral("--");
            break;
        case ContactMenuEntry::Kind::header:
            texts << QStringLiteral("[") + entry.text + QStringLiteral("]");
            break;
        case ContactMenuEntry::Kind::action:
            texts << (entry.danger ? QStringLiteral("!") : QString()) + entry.text;
            break;
        }
    }
    return texts;
}

TEST(ContactMenuTest, EntriesFollowTheContactsState) {
    test_support::useEnglish();
    // The tail that ends the menu in each case below, whatever the contact's state; the cases list
    // only what comes before it.
    const QStringList others{QStringLiteral("--"), QStringLiteral("[Other actions]"),
                             QStringLiteral("Edit name"), QStringLiteral("!Delete")};
    struct Case {
        const char *what;
        Contact contact;
        QStringList first;
    };
    // The pending case sets all four backup flags, to show that a pending invitation outweighs
    // them: the expected menu is "Reinvite" and the common tail, with no entry about backups. In
    // the other cases a flag of mine turns the entrusting entry into its revoking one, while a
    // flag of his adds an entry under a header that is there anyway.
    const QList<Case> cases = {
        {"pending: reinvite and the other actions only",
         contactWith(true, true, true, true, true),
         {QStringLiteral("Reinvite")}},
        {"nothing entrusted: the header of my contact's data still shows",
         contactWith(false, false, false, false, false),
         {QStringLiteral("[My data]"), QStringLiteral("Entrust data backup"),
          QStringLiteral("Send a backup of my master password"), QStringLiteral("--"),
          QStringLiteral("[My contact's data]")}},
        {"my data backup held",
         contactWith(false, true, false, false, false),
         {QStringLiteral("[My data]"), QStringLiteral("!Revoke data backup"),
          QStringLiteral("Send a backup of my master password"), QStringLiteral("--"),
          QStringLiteral("[My contact's data]")}},
        {"both of mine held, both of his kept",
         contactWith(false, true, true, true, true),
         {QStringLiteral("[My data]"), QStringLiteral("!Revoke data backup"),
          QStringLiteral("!Revoke master password backup"), QStringLiteral("--"),
          QStringLiteral("[My contact's data]"), QStringLiteral("Generate a data recovery code"),
          QStringLiteral("Generate a master password recovery code")}},
        {"his password only",
         contactWith(false, false, false, false, true),
         {QStringLiteral("[My data]"), QStringLiteral("Entrust data backup"),
          QStringLiteral("Send a backup of my master password"), QStringLiteral("--"),
          QStringLiteral("[My contact's data]"),
          QStringLiteral("Generate a master password recovery code")}},
    };
    // The check is a non-fatal one, so a wrong case does not hide those after it, and its
    // description is printed with the failure.
    for (const Case &c : cases) {
        EXPECT_EQ(menuTexts(c.contact), c.first + others) << c.what;
    }
}

TEST(ContactMenuTest, TileLinesSayWhoKeepsWhat) {
    test_support::useEnglish();
    // Marks an indented line with two leading spaces, so that the comparison tells a section's
    // title from the lines under it.
    const auto lines = [](const Contact &contact) {
        QStringList texts;
        for (const ContactTileLine &line : contactTileLines(contact)) {
            texts << (line.indented ? QStringLiteral("  ") : QString()) + line.text;
        }
        return texts;
    };
    // With no backup either way the tile has no lines at all, unlike the menu, which keeps both
    // section headers.
    EXPECT_EQ(lines(contactWith(false, false, false, false, false)), QStringList());
    // A section's title comes only with a line under it: my password backup alone brings "My data"
    // and leaves "My contact's data" out.
    EXPECT_EQ(
        lines(contactWith(false, false, false, true, false)),
        QStringList({QStringLiteral("My data"), QStringLiteral("  My master password backup")}));
    EXPECT_EQ(
        lines(contactWith(false, true, true, true, true)),
        QStringList({QStringLiteral("My data"), QStringLiteral("  My data backup"),
                     QStringLiteral("  My master password backup"),
                     QStringLiteral("My contact's data"), QStringLiteral("  Their data backup"),
                     QStringLiteral("  Their master password backup")}));
}

TEST(InvitationTextsTest, LinksAndMessageInBothLanguages) {
    const QString code = QStringLiteral("AbCdEfGh-12345678-zzzzZZZZ");
    // The ampersand right after the question mark belongs to the expected text. The invitation
    // screen's test expects the same form, so a change to the address has to be made in both.
    EXPECT_EQ(contactInvitationQrContent(code),
              QStringLiteral("trelvane://contact-protocol?&code=") + code);
    // Name and code go in as they are, without percent-encoding.
    const QString link = contactInvitationWebLink(QStringLiteral("Ann & Bob"), code);
    EXPECT_EQ(link,
              QStringLiteral("https://www.trelvane.app/contact-protocol?name=Ann & Bob&code=") +
                  code);
    // An empty name leaves its parameter in place with no value, which is the link a person gets
    // after clearing their own name on the invitation screen.
    EXPECT_EQ(contactInvitationWebLink(QString(), code),
              QStringLiteral("https://www.trelvane.app/contact-protocol?name=&code=") + code);

    // A UTC value from the server: its own date and time, no conversion.
    const QDateTime expiry(QDate(2023, 7, 12), QTime(14, 5, 33), Qt::UTC);
    // The same expiry is written in two ways: 12 July 2023, 14:05:33 becomes "7/12/2023 at 14:05"
    // in English and "12/07/2023 à 14:05" in French. The seconds are dropped, and only the French
    // form pads the month with a zero.
    test_support::useEnglish();
    const QString english = contactInvitationMessage(link, expiry);
    EXPECT_TRUE(english.startsWith(QStringLiteral(
        "Hello,\nI would like to be able to share password with you via Trelvane.")));
    // The space before the full stop is part of the expected message; it keeps the stop from being
    // read as the end of the address.
    EXPECT_TRUE(english.contains(QStringLiteral("accept this invitation : ") + link +
                                 QStringLiteral(" .\n\nNotice")));
    EXPECT_TRUE(english.endsWith(QStringLiteral("It will expire on 7/12/2023 at 14:05.")))
        << english.toStdString();
    test_support::useFrench();
    const QString french = contactInvitationMessage(link, expiry);
    EXPECT_TRUE(french.startsWith(QStringLiteral("Bonjour,\nJ'aimerais pouvoir partager")));
    EXPECT_TRUE(french.endsWith(QStringLiteral("Il expirera le 12/07/2023 à 14:05.")))
        << french.toStdString();
    // The language is switched by a plain call that nothing undoes at the end of the test, so
    // English is put back by hand.
    test_support::useEnglish();
}

TEST(InvitationTextsTest, ContactNameCheck) {
    test_support::useEnglish();
    const QList<Contact> contacts{contactWith(false, false, false, false, false)};
    struct Case {
        QString name;
        std::optional<QString> initial;
        std::optional<QString> error;
    };
    // Names are compared exactly, so "ann" and "Ann " are both free while "Ann" is taken. The
    // initial name is the one the contact already has: keeping "Ann" as "Ann" is no clash. An
    // error of nullopt means that the name is accepted.
    const QList<Case> cases = {
        {QString(), std::nullopt, QStringLiteral("This field is required")},
        {QStringLiteral("Ann"), std::nullopt, QStringLiteral("Name already taken")},
        {QStringLiteral("ann"), std::nullopt, std::nullopt},
        {QStringLiteral("Ann "), std::nullopt, std::nullopt},
        {QStringLiteral("Ann"), QStringLiteral("Ann"), std::nullopt},
        {QStringLiteral("Bob"), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(contactNameValidator(c.name, contacts, c.initial), c.error)
            << c.name.toStdString();
    }
}

// Family and Work, trusted contacts of each other (each calls the other "Friend"), and Solo
// without contact; all unlocked, without password unless a test gives one.
struct ContactsUiTest : ::testing::Test {
    void SetUp() override {
        test_support::useEnglish();
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        auto &registry = TrelvaneCore::instance(app.core).vaultList();
        family = await(registry.createPersoVault(QStringLiteral("Family"))).index();
        work = await(registry.createPersoVault(QStringLiteral("Work"))).index();
        solo = await(registry.createPersoVault(QStringLiteral("Solo"))).index();
        for (const std::int64_t index : {family, work, solo}) {
            await(vault(index)->authWithoutPassword());
        }
        // The pairing takes the steps two people would: Family makes the invitation, naming itself
        // "Me" and the other side "Friend", then Work looks the invitation up by its transfer code
        // and accepts it, also under the name "Friend".
        const auto code = await(vault(family)->generateTrustedContactInvitation(
            QStringLiteral("Me"), QStringLiteral("Friend"), false));
        const auto data =
            await(vault(work)->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
        await(vault(work)->acceptTrustedContactRelationship(data, QStringLiteral("Friend")));
        // Work accepted on its own side, so Family synchronises first and Work after it. The tests
        // then start from two settled vaults with one contact each.
        await(vault(family)->launchFullSynchro());
        await(vault(work)->launchFullSynchro());
        context().setToastSink(&toasts);
    }
    // Layers are closed first so that no dialog stays open, then a running synchronisation is
    // given time to end while the toast sink is still in place to take what it may send.
    void TearDown() override {
        app.layers().closeAll();
        settle();
        // The sink is a member declared after the application and is therefore destroyed before
        // it. Detaching it here keeps the application from holding a pointer to a destroyed
        // object.
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    // Asks the engine afresh at each call, so tests keep only the index of a vault and not a
    // pointer to it.
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return TrelvaneCore::instance(app.core).personalVault(index);
    }
    // Waits for the synchronisation to leave its syncing state, then runs the event loop for 20 ms
    // more so that queued updates reach the widgets. The result of the wait is not looked at; if
    // the state does not change, it is the checks after the call that show it.
    void settle() {
        waitUntil([&] {
            return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
        });
        QTest::qWait(20);
    }
    void givePassword(std::int64_t index) {
        await(vault(index)->registerPassword(QStringLiteral("Correct-Horse-9")));
        settle();
    }
    // The current vault is set before the screen is built, so that the screen is made for the
    // right one. The navigator shows the screen, and the returned pointer is good only as long as
    // the screen exists.
    VaultScreen *openVault(std::int64_t index) {
        context().setCurrentVault({false, index});
        auto *screen = new VaultScreen(context(), {});
        app.navigator().push(screen);
        settle();
        return screen;
    }
    // Reaches the list as a person does, by clicking the tab. The check here cannot be a fatal
    // one, because those need a function returning void; callers therefore assert the returned
    // view before using it.
    ContactListView *openContacts(std::int64_t index) {
        VaultScreen *screen = openVault(index);
        app.clickAt(screen->findChild<VaultTabSegment *>(QStringLiteral("vaultTabContacts")));
        auto *view = qobject_cast<ContactListView *>(screen->tabBody());
        EXPECT_TRUE(view);
        return view;
    }
    // Only for a vault with exactly one contact, as SetUp leaves Family and Work; with more, the
    // check fails, and such tests read contactsOf themselves. On an empty list value(0) gives a
    // default contact instead of reading out of range.
    Contact contactOf(std::int64_t index) {
        const QList<Contact> contacts = contactsOf(vault(index)->value());
        EXPECT_EQ(contacts.size(), 1);
        return contacts.value(0);
    }
    // Dialogs open asynchronously, so this waits for the top layer to carry the name, then reads
    // the top again and gives null if it still does not match. Callers wrap it in ASSERT_TRUE,
    // which makes a dialog that never came a plain failure.
    Layer *dialog(const char *name) {
        waitUntil([&] { return app.layers().top() && app.layers().top()->objectName() == name; });
        Layer *top = app.layers().top();
        return top && top->objectName() == name ? top : nullptr;
    }
    // Looks in the top layer only and does not wait, so call dialog() first. With dialogs on top
    // of each other, a button of the same name lower down is not found by mistake.
    QPushButton *button(const char *name) {
        Layer *top = app.layers().top();
        return top ? top->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // The assertion returns from this helper only: when the button is missing the failure is
    // recorded, nothing is clicked and the calling test goes on.
    void press(const char *name) {
        QPushButton *found = button(name);
        ASSERT_TRUE(found) << name;
        app.clickAt(found);
    }
    // Waits for the current page to be of the type asked for and gives null if it does not become
    // so, since pages are often pushed only after the engine has answered.
    template <typename S> S *top() {
        waitUntil([&] { return qobject_cast<S *>(app.navigator().current()) != nullptr; });
        return qobject_cast<S *>(app.navigator().current());
    }

    // Members are destroyed in the reverse of this order: the toast sink goes first, then the
    // application, and the server last, so that the server outlives the application that talks to
    // it.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::int64_t family = -1;
    std::int64_t work = -1;
    std::int64_t solo = -1;
};

TEST_F(ContactsUiTest, DangerTilesWithoutContactAndWithOwnPassword) {
    // Solo has no contact, so the warning about data is there from the start, while the one about
    // the master password has no reason to show until the vault has a password.
    ContactListView *view = openContacts(solo);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->dataDangerTile()->isVisible());
    EXPECT_FALSE(view->passwordDangerTile()->isVisible());
    EXPECT_TRUE(view->emptyText()->isVisible());
    EXPECT_FALSE(view->list()->isVisible());

    // The password is given while the list is already open, so the second tile has to appear
    // through the view's own update and not because the screen is opened again.
    givePassword(solo);
    EXPECT_TRUE(view->dataDangerTile()->isVisible());
    EXPECT_TRUE(view->passwordDangerTile()->isVisible());
    auto *text = view->passwordDangerTile()->findChild<QLabel *>(QStringLiteral("adviceTileText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(),
              QStringLiteral("DANGER! You have not set up a backup of your master password with a "
                             "trusted contact. You will not be able to use the forgotten password "
                             "procedure. Go to \"menu\" > \"Vault's password & biometry\" to "
                             "active the backup."));
}

TEST_F(ContactsUiTest, RowsMenusAndSpeedDialLeadToTheirFlows) {
    // Nobody accepts this invitation, which gives Family a second contact that stays pending. It
    // comes after "Friend" in the list, hence row 1 in the checks below.
    await(vault(family)->generateTrustedContactInvitation(QStringLiteral("Fam"),
                                                          QStringLiteral("Pending"), false));
    settle();
    ContactListView *view = openContacts(family);
    ASSERT_TRUE(view);
    QAbstractItemModel *model = view->list()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Pending"));
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Invitation pending"));

    // The row's menu holds the entries of its contact; an entry starts its flow.
    view->openMenu(1);
    ASSERT_TRUE(view->menu());
    QStringList names;
    // Only actions that carry an object name are collected; dividers and headers are expected to
    // have none. What remains is the pending contact's menu: reinvite, edit and delete.
    for (QAction *action : view->menu()->actions()) {
        if (!action->objectName().isEmpty()) {
            names << action->objectName();
        }
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("ContactTileAction.reinvite"),
                                  QStringLiteral("ContactTileAction.edit"),
                                  QStringLiteral("ContactTileAction.delete")}));
    QAction *edit = view->menu()->findChild<QAction *>(QStringLiteral("ContactTileAction.edit"));
    ASSERT_TRUE(edit);
    // Triggering the action directly makes the test independent of where the popup stands on the
    // screen. The menu is closed by hand because trigger() does not do it.
    edit->trigger();
    view->menu()->close();
    ASSERT_TRUE(dialog("textEditionDialog"));
    EXPECT_EQ(app.layers().top()->findChild<QLineEdit *>("textEditionField")->text(),
              QStringLiteral("Pending"));
    press("textEditionCancel");

    // The current row carries the one menu button that assistive technologies reach.
    view->list()->setCurrentIndex(model->index(0, 0));
    auto *rowButton = view->findChild<QToolButton *>(QStringLiteral("contactMenuButton"));
    ASSERT_TRUE(rowButton);
    EXPECT_TRUE(rowButton->isVisible());
    EXPECT_EQ(rowButton->accessibleName(), QStringLiteral("Contact actions"));

    // The speed dial's two entries.
    EXPECT_EQ(view->speedDialButton()->accessibleName(), QStringLiteral("Add a trusted contact"));
    app.clickAt(view->speedDialButton());
    ASSERT_TRUE(view->speedDialPanel()->isVisible());
    // This second click closes the panel again, so that the Space key below finds it closed and
    // opens it.
    app.clickAt(view->speedDialButton());
    // Opened by keys, the focus is on its first entry; Escape closes it and gives the focus back.
    const auto focused = [] {
        QCoreApplication::processEvents();
        return QApplication::focusWidget();
    };
    // Qt reports a focus widget only for an active window; without this the focus checks could get
    // null.
    app.window->activateWindow();
    view->speedDialButton()->setFocus();
    app.pressKey(Qt::Key_Space);
    ASSERT_TRUE(view->speedDialPanel()->isVisible());
    EXPECT_EQ(focused(), view->speedDialPanel()->findChild<QToolButton *>(
                             QStringLiteral("contactSpeedDialEntry0")));
    app.pressKey(Qt::Key_Escape);
    EXPECT_FALSE(view->speedDialPanel()->isVisible());
    EXPECT_EQ(focused(), view->speedDialButton());
    // Escape has to stop at the panel: the contacts list behind it stays on the screen.
    EXPECT_TRUE(view->isVisible());
    app.clickAt(view->speedDialButton());
    ASSERT_TRUE(view->speedDialPanel()->isVisible());
    app.clickAt(
        view->speedDialPanel()->findChild<QToolButton *>(QStringLiteral("contactSpeedDialEntry0")));
    EXPECT_TRUE(top<NewContactScanScreen>());
    EXPECT_FALSE(view->speedDialPanel()->isVisible());
    // Back to the list, so that the second entry can be tried from the same view.
    app.navigator().pop();
    app.clickAt(view->speedDialButton());
    app.clickAt(
        view->speedDialPanel()->findChild<QToolButton *>(QStringLiteral("contactSpeedDialEntry1")));
    EXPECT_TRUE(top<NewContactScreen>());
}

TEST_F(ContactsUiTest, EachActionConfirmsCallsTheEngineAndTells) {
    givePassword(family);
    givePassword(work);
    ContactListView *view = openContacts(family);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->list()->model()->rowCount(), 1);
    EXPECT_EQ(view->list()->model()->index(0, 0).data().toString(), QStringLiteral("Friend"));

    // One action and what it must lead to. Where dialog is null the action runs without a question
    // and confirm is not used. The last member judges the contact as the engine holds it
    // afterwards, not what the screen shows.
    struct Step {
        ContactTileAction action;
        const char *dialog; // nothing: no confirmation
        const char *confirm;
        QString toast;
        std::function<bool(const Contact &)> after;
    };
    // The steps build on each other: data and password backups are given, then the password and
    // the data are revoked, so each revocation finds something to revoke. The edit saves the name
    // unchanged, which is allowed because a contact's own name does not count as taken.
    const QList<Step> steps = {
        {ContactTileAction::initDataBackup, "confirmationDialog", "confirmationConfirm",
         QStringLiteral("Encrypted copy of your data sent to Friend"),
         [](const Contact &c) { return c.hasMyDataBackup; }},
        {ContactTileAction::giveBackupOfMyMasterPassword, nullptr, nullptr,
         QStringLiteral("Forgotten password procedure activated"),
         [](const Contact &c) { return c.hasMyMasterPasswordBackup; }},
        {ContactTileAction::cancelMasterPasswordBackup, "confirmationDialog", "confirmationConfirm",
         QStringLiteral("'Master password backup with Friend revoked."),
         [](const Contact &c) { return !c.hasMyMasterPasswordBackup; }},
        {ContactTileAction::cancelDataBackup, "confirmationDialog", "confirmationConfirm",
         QStringLiteral("Data backup with Friend revoked."),
         [](const Contact &c) { return !c.hasMyDataBackup; }},
        {ContactTileAction::edit, "textEditionDialog", "textEditionSave",
         QStringLiteral("Contact updated"),
         [](const Contact &c) { return c.name == QStringLiteral("Friend"); }},
    };
    for (const Step &step : steps) {
        toasts.all.clear();
        // The action is started but not awaited yet, because it stands still until its dialog is
        // answered. Awaiting it first would block the test before it could press the button.
        auto running = runContactAction(context(), view, contactOf(family), step.action);
        if (step.dialog) {
            ASSERT_TRUE(dialog(step.dialog)) << contactTileActionName(step.action).toStdString();
            press(step.confirm);
        }
        await(std::move(running));
        settle();
        // Clearing the list at the start of the step makes this count cover that step alone. The
        // assertion is fatal because last() must not be called on an empty list.
        ASSERT_EQ(toasts.all.size(), 1) << contactTileActionName(step.action).toStdString();
        EXPECT_EQ(toasts.all.last().text, step.toast);
        EXPECT_EQ(toasts.all.last().type, NotificationType::success);
        EXPECT_TRUE(step.after(contactOf(family))) << contactOf(family).toString().toStdString();
    }
    // The tile shows what the engine now holds.
    await(runContactAction(context(), view, contactOf(family),
                           ContactTileAction::giveBackupOfMyMasterPassword));
    settle();
    EXPECT_FALSE(view->passwordDangerTile()->isVisible());
    EXPECT_TRUE(view->dataDangerTile()->isVisible());

    // Deleting asks first; the contact goes.
    toasts.all.clear();
    auto deleting =
        runContactAction(context(), view, contactOf(family), ContactTileAction::delete_);
    ASSERT_TRUE(dialog("deletionConfirmationDialog"));
    press("deletionConfirm");
    await(std::move(deleting));
    settle();
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Contact deleted"));
    EXPECT_TRUE(contactsOf(vault(family)->value()).isEmpty());
    EXPECT_TRUE(view->emptyText()->isVisible());
}

TEST_F(ContactsUiTest, ARefusedOrAbandonedConfirmationCallsNothing) {
    givePassword(family);
    ContactListView *view = openContacts(family);
    ASSERT_TRUE(view);
    // Cancelled.
    auto cancelled =
        runContactAction(context(), view, contactOf(family), ContactTileAction::initDataBackup);
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationCancel");
    await(std::move(cancelled));
    // The list goes away while the question is open: the question closes, nothing is done.
    QPointer<QWidget> owner = view;
    auto abandoned =
        runContactAction(context(), owner, contactOf(family), ContactTileAction::cancelDataBackup);
    ASSERT_TRUE(dialog("confirmationDialog"));
    app.navigator().popToRoot();
    // Widgets released with deleteLater are destroyed only when their deferred deletion is
    // delivered. Delivering it now makes the owner really disappear before the action is awaited.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    await(std::move(abandoned));
    settle();
    // The toasts are not cleared between the two attempts, so this one check covers both the
    // cancelled and the abandoned action.
    EXPECT_TRUE(toasts.all.isEmpty());
    EXPECT_FALSE(contactOf(family).hasMyDataBackup);
}

TEST_F(ContactsUiTest, AnEntrustingRefusedInsideTheIndicatorIsLeftToTheIndicator) {
    // Without a master password of its own the engine refuses to entrust a backup, and records it
    // in the synchronisation indicator only, whose button tells it; the tile's toast follows the
    // operation's return.
    ContactListView *view = openContacts(family);
    ASSERT_TRUE(view);
    settle();
    auto running =
        runContactAction(context(), view, contactOf(family), ContactTileAction::initDataBackup);
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationConfirm");
    await(std::move(running));
    settle();
    bool told = false;
    // Looks through all the toasts instead of counting them, since only the presence of this one
    // matters here.
    for (const auto &toast : toasts.all) {
        told = told || toast.text == QStringLiteral("Encrypted copy of your data sent to Friend");
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(contactOf(family).hasMyDataBackup);
}

TEST_F(ContactsUiTest, RecoveryCodesAfterTheIdentityWarning) {
    givePassword(family);
    // Family entrusts both backups straight through the engine, without the screens. Work learns
    // of them by synchronising, so its contact is read only after its own full synchronisation;
    // read earlier, the two flags asserted below could still be false.
    await(vault(family)->initDataBackupWithTrustedContact(contactOf(family).id));
    await(vault(family)->initMasterPasswordBackupWithTrustedContact(contactOf(family).id));
    settle();
    await(vault(work)->launchFullSynchro());
    settle();
    const Contact friendOfWork = contactOf(work);
    ASSERT_TRUE(friendOfWork.iHaveHisDataBackup) << friendOfWork.toString().toStdString();
    ASSERT_TRUE(friendOfWork.iHaveHisMasterPasswordBackup);
    ContactListView *view = openContacts(work);
    ASSERT_TRUE(view);

    // Data: the warning names the contact in its confirm label, then the code's screen.
    auto data =
        runContactAction(context(), view, friendOfWork, ContactTileAction::generateDataBackupCode);
    ASSERT_TRUE(dialog("confirmationDialog"));
    // The label holds the contact's name in capitals: "Friend" becomes "FRIEND".
    EXPECT_EQ(button("confirmationConfirm")->text(), QStringLiteral("THIS IS FRIEND, PROCEED"));
    press("confirmationConfirm");
    await(std::move(data));
    auto *dataScreen = top<ContactBackupToRestoreScreen>();
    ASSERT_TRUE(dataScreen);
    // The engine makes the code, so its value cannot be known beforehand. The test checks its
    // format and then that the label, the accessible name and the QR content agree on it.
    const QString dataCode = dataScreen->codeLabel()->text();
    EXPECT_TRUE(isTransferCodeFormat(dataCode)) << dataCode.toStdString();
    EXPECT_EQ(dataScreen->codeLabel()->accessibleName(), dataCode);
    EXPECT_EQ(dataScreen->qrContent(),
              QStringLiteral("trelvane://backup-protocol?code=") + dataCode);
    app.clickAt(dataScreen->findChild<QPushButton *>(QStringLiteral("recoveryCodeFinish")));
    EXPECT_TRUE(qobject_cast<VaultScreen *>(app.navigator().current()));

    // Master password: the version question, dismissed, still gives a code.
    auto password = runContactAction(context(), view, friendOfWork,
                                     ContactTileAction::generateMasterPasswordBackupCode);
    ASSERT_TRUE(dialog("confirmationDialog"));
    press("confirmationConfirm");
    // This second question has the same button names as the first, so dialog() could not tell them
    // apart. The text of the cancel button shows that the version question is the one now open.
    waitUntil([&] {
        return button("confirmationCancel") &&
               button("confirmationCancel")->text() == QStringLiteral("7.0 to 7.3");
    });
    ASSERT_TRUE(button("confirmationConfirm"));
    EXPECT_EQ(button("confirmationConfirm")->text(), QStringLiteral("7.4 or higher"));
    // Escape picks neither version, and the action must still end with a code on the screen.
    app.pressKey(Qt::Key_Escape);
    await(std::move(password));
    auto *passwordScreen = top<ContactMasterPasswordToRestoreScreen>();
    ASSERT_TRUE(passwordScreen);
    EXPECT_EQ(passwordScreen->qrContent(),
              QStringLiteral("trelvane://password-backup-protocol?code=") +
                  passwordScreen->codeLabel()->text());
}

TEST_F(ContactsUiTest, InvitationFromNameToCodeAndBackToTheVault) {
    openVault(family);
    auto *screen = new NewContactScreen(context());
    app.navigator().push(screen);
    EXPECT_EQ(screen->myNameField()->text(), QStringLiteral("Family"));
    screen->contactNameField()->setText(QStringLiteral("Friend"));
    app.clickAt(screen->nextButton());
    auto *error = screen->findChild<QLabel *>(QStringLiteral("newContactNameError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Name already taken"));

    // Another case is another name; an empty name of mine still invites.
    screen->contactNameField()->setText(QStringLiteral("friend"));
    screen->myNameField()->clear();
    app.clickAt(screen->nextButton());
    auto *qr = top<NewContactQRScreen>();
    ASSERT_TRUE(qr);
    auto *code = qr->findChild<QLabel *>(QStringLiteral("transferCode"));
    ASSERT_TRUE(code);
    EXPECT_TRUE(isTransferCodeFormat(code->text()));
    EXPECT_EQ(qr->qrContent(), QStringLiteral("trelvane://contact-protocol?&code=") + code->text());
    EXPECT_TRUE(qr->message().contains(
        QStringLiteral("https://www.trelvane.app/contact-protocol?name=&code=") + code->text()));
    auto *copy = qr->findChild<ClipboardButton *>(QStringLiteral("copyInvitationMessage"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->label(), QStringLiteral("Message"));
    // The code, alone or in the message, is copied only by the buttons' protected copy.
    auto *message = qr->findChild<QLabel *>(QStringLiteral("invitationMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->accessibleName(), qr->message());
    EXPECT_EQ(copiedBySelecting(message), QString());
    EXPECT_EQ(copiedBySelecting(code), QString());
    // The contact is recorded as soon as the invitation is made, before anyone accepts it:
    // "Friend" from SetUp and the new "friend" make two.
    EXPECT_EQ(contactsOf(vault(family)->value()).size(), 2);

    app.clickAt(qr->findChild<QPushButton *>(QStringLiteral("invitationFinish")));
    // Finishing removes the code's screen and the name form together; the vault screen and the
    // page below it remain.
    EXPECT_EQ(app.navigator().pages().size(), 2);
    EXPECT_TRUE(qobject_cast<VaultScreen *>(app.navigator().current()));
}

TEST_F(ContactsUiTest, AcceptanceChecksTheCodeAndTheName) {
    const auto invitation = await(vault(family)->generateTrustedContactInvitation(
        QStringLiteral("Fam"), QStringLiteral("Colleague"), false));
    settle();
    openVault(work);
    auto *scan = new NewContactScanScreen(context());
    app.navigator().push(scan);

    struct Case {
        QString code;
        QString error;
    };
    // An empty code and a badly formed one are both reported beside the field, with no toast, as
    // the check after the loop confirms.
    for (const Case &c :
         QList<Case>{{QString(), QStringLiteral("This field is required")},
                     {QStringLiteral("ABCDEFGH-1234"), QStringLiteral("Wrong format")}}) {
        scan->codeField()->setText(c.code);
        app.clickAt(scan->validateButton());
        EXPECT_TRUE(scan->codeError()->isVisible());
        EXPECT_EQ(scan->codeError()->text(), c.error);
    }
    EXPECT_TRUE(toasts.all.isEmpty());

    // A well-formed code nobody made.
    scan->codeField()->setText(QStringLiteral("ABCDEFGH-ABCDEFGH-ABCDEFGH"));
    app.clickAt(scan->validateButton());
    waitUntil([&] { return !toasts.all.isEmpty(); });
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Invalid code"));
    EXPECT_EQ(app.navigator().current(), scan);

    // The right code: the name the inviter chose, then a check against the contacts.
    scan->codeField()->setText(invitation.physicalTransferCodes());
    app.clickAt(scan->validateButton());
    auto *setName = top<NewContactSetNameScreen>();
    ASSERT_TRUE(setName);
    EXPECT_EQ(setName->nameField()->text(), QStringLiteral("Fam"));
    // Work already has a "Friend" from SetUp, so this name is refused under the field, and the
    // same screen then takes a free one.
    setName->nameField()->setText(QStringLiteral("Friend"));
    app.clickAt(setName->validateButton());
    EXPECT_EQ(setName->nameError()->text(), QStringLiteral("Name already taken"));
    setName->nameField()->setText(QStringLiteral("Family again"));
    // Without this, the "Invalid code" toast from before would satisfy the wait below at once, and
    // the result would be read too early.
    toasts.all.clear();
    app.clickAt(setName->validateButton());
    waitUntil([&] { return !toasts.all.isEmpty(); });
    ASSERT_FALSE(toasts.all.isEmpty());
    EXPECT_EQ(toasts.all.last().text, QStringLiteral("Trusted contact Family again added"));
    EXPECT_TRUE(qobject_cast<VaultScreen *>(app.navigator().current()));
    EXPECT_EQ(contactsOf(vault(work)->value()).size(), 2);
}

TEST_F(ContactsUiTest, OnesOwnInvitationIsToldApart) {
    // Work itself makes this invitation and then enters its code. The test requires an error other
    // than "Invalid code" without fixing its wording, and the scan screen must stay.
    const auto own = await(vault(work)->generateTrustedContactInvitation(
        QStringLiteral("Me"), QStringLiteral("Someone"), false));
    settle();
    openVault(work);
    auto *scan = new NewContactScanScreen(context());
    app.navigator().push(scan);
    scan->codeField()->setText(own.physicalTransferCodes());
    app.clickAt(scan->validateButton());
    waitUntil([&] { return !toasts.all.isEmpty(); });
    ASSERT_EQ(toasts.all.size(), 1);
    EXPECT_NE(toasts.all.last().text, QStringLiteral("Invalid code"));
    EXPECT_EQ(toasts.all.last().type, NotificationType::error);
    EXPECT_EQ(app.navigator().current(), scan);
}

TEST_F(ContactsUiTest, ReinvitingShowsANewCodeForTheSameContact) {
    const auto invitation = await(vault(family)->generateTrustedContactInvitation(
        QStringLiteral("Fam"), QStringLiteral("Pending"), false));
    settle();
    ContactListView *view = openContacts(family);
    ASSERT_TRUE(view);
    Contact pending;
    // Family has two contacts here, so the pending one is searched for by name; contactOf accepts
    // a single contact only.
    for (const Contact &c : contactsOf(vault(family)->value())) {
        if (c.name == QStringLiteral("Pending")) {
            pending = c;
        }
    }
    ASSERT_TRUE(pending.invitationPending);
    await(runContactAction(context(), view, pending, ContactTileAction::reinvite));
    auto *qr = top<NewContactQRScreen>();
    ASSERT_TRUE(qr);
    auto *code = qr->findChild<QLabel *>(QStringLiteral("transferCode"));
    EXPECT_NE(code->text(), invitation.physicalTransferCodes());
    // Still two contacts: reinviting gives the existing one a new code and does not add another.
    EXPECT_EQ(contactsOf(vault(family)->value()).size(), 2);
}

TEST_F(ContactsUiTest, RecoveryScreensShowTheExpiryAsGiven) {
    openVault(family);
    // Half past eleven at night in UTC makes a conversion to local time visible: one hour further
    // east it would read 1 February, 00:30. The expected text keeps 31 January, 23:30.
    const QDateTime expiry(QDate(2024, 1, 31), QTime(23, 30), Qt::UTC);
    auto *screen = new ContactBackupToRestoreScreen(context(), QStringLiteral("Ann"), expiry,
                                                    QStringLiteral("AAAAAAAA-BBBBBBBB-CCCCCCCC"));
    app.navigator().push(screen);
    EXPECT_EQ(screen->explanation()->text(),
              QStringLiteral("Send or show this code to Ann for scanning or copying. This code "
                             "will expire on 1/31/2024 at 23:30."));
    EXPECT_FALSE(screen->qrCode()->accessibleName().isEmpty());
    auto *copy = screen->findChild<ClipboardButton *>(QStringLiteral("copyTransferCode"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->label(), QStringLiteral("Code"));

    // The code reaches the clipboard only through the copy button, marked secret; selecting it
    // and pressing Ctrl+C copies nothing. A screen reader still reads it.
    QLabel *code = screen->codeLabel();
    EXPECT_EQ(code->accessibleName(), QStringLiteral("AAAAAAAA-BBBBBBBB-CCCCCCCC"));
    EXPECT_EQ(copiedBySelecting(code), QString());
    EXPECT_FALSE(code->hasSelectedText());
    app.clickAt(copy);
    // The toast tells that the copy has been made, so the clipboard is read only after it.
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), QStringLiteral("AAAAAAAA-BBBBBBBB-CCCCCCCC"));
    // Clipboard managers that know this hint leave the entry out of their history.
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    test_support::useFrench();
    // The language is switched before this screen is built, so its texts are made in French. It is
    // a local object that is not pushed on the navigator, and it is destroyed when the test's body
    // ends, before TearDown.
    ContactMasterPasswordToRestoreScreen french(context(), QStringLiteral("Ann"), expiry,
                                                QStringLiteral("AAAAAAAA-BBBBBBBB-CCCCCCCC"));
    EXPECT_EQ(french.explanation()->text(),
              QStringLiteral("Envoyez ou montrer ce code à Ann pour qu'il/elle le scanne ou le "
                             "recopie. Ce code expirera le 31/01/2024 à 23:30."));
    test_support::useEnglish();
}

} // namespace
} // namespace trelvane::app::contacts_ui_test
