// The vault list over the real engine and a temporary data folder: order and labels, the welcome
// text, the version line's countdown, deletion from a tile's menu, opening a vault, and the offer
// to migrate version-5 vaults.
#include "app/features/vault_list/presentation/vault_list_screen.h"
#include "app/features/vault_list/presentation/vault_list_view.h"
#include "app/features/vault_list/presentation/version_with_hidden_actions.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/layer_host.h"
#include "app/shell/main_window.h"
#include "app/shell/navigator.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "testing/app/app_harness.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "tests/core/utils/manual_timer_source.h"
#include "tests/core/vault_list/vault_list_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trelvane::app {
namespace {

using testing::ManualTimerSource;
using testing::RecordingToastSink;
using Toast = RecordingToastSink::Toast;
using vault_list_test::Device;

// A server address that refuses at once.
const QString kNoServer = QStringLiteral("http://127.0.0.1:9");

// Runs the vault list in a real main window over an engine with its own device folder, and offers
// the tests what a user sees and does there. The constructor starts the engine alone; show()
// builds the window later, so a test can first add vaults or write a version-5 list. Vaults enter
// through the registry, and the names, dialogs and toasts are then read back from the screen.
// Clicks are aimed by the rectangles of the list's rows, so the window must be shown before them.
// On the way out the window goes first, then the engine's work is drained, then the device is
// destroyed.
struct ListApp {
    Device device;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    RecordingToastSink toasts;
    std::unique_ptr<MainWindow> window;
    VaultListScreen *screen = nullptr;

    ListApp() {
        // The frame asks the personal-sync server for its messages: never the maker's own.
        auto options = Device::options();
        options.syncServerUrl = QUrl(kNoServer);
        // The await lets a test use the registry as soon as the object is built, before any window
        // exists.
        testing::await(TrelvaneCore::initialize(*device.context, options));
    }
    ~ListApp() {
        // Closing the window may start engine work (a vault locked, its file written): it ends
        // while the device's context still exists.
        window.reset();
        // Declared first, the device is destroyed last, after this body has run; that is what
        // leaves the pending work a context to finish in.
        testing::drainEngineWork();
    }

    void show() {
        window = std::make_unique<MainWindow>(*device.context, timers);
        // The list screen is handed to the window as its first page; the pointer kept here serves
        // while the window exists.
        screen = new VaultListScreen(device.registry());
        window->startInterface(screen);
        // Needs the window's app context, so it can come only once the window is built.
        window->app().setToastSink(&toasts);
        // A fixed size gives the rows room and keeps the click positions derived from them stable.
        window->resize(600, 800);
        window->show();
        // Clicks and visibility checks need a window really on screen. An assertion in a helper
        // leaves the helper alone, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Returns the index the registry gave, by which the tests later rename the vault or make it
    // current.
    std::int64_t addPerso(const QString &name) {
        return indexOf(VaultDescription(testing::await(device.registry().createPersoVault(name))));
    }
    std::int64_t addPro(const QString &email) {
        // The index is asked of the registry, so a professional vault never takes one that a
        // personal vault already has.
        const std::int64_t index = testing::await(device.registry().getNextVaultIndex());
        // Added straight to the registry, with no enrolment. Its description names the address
        // that refuses connections, so whatever asks its server fails.
        testing::await(device.registry()._addRedEvora(std::make_shared<RedEvoraOrchestrator>(
            *device.context, vault_list_test::proDescription(index, kNoServer, email))));
        return index;
    }
    void writeLegacyList(const QList<AnyVaultDescriptionV5> &entries) {
        const QString path =
            testing::await(TrelvaneFiles::getV5File(*device.context, QStringLiteral("USERS")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The list is written in the version-5 JSON form, so the engine reads it through its own
        // parser.
        file.write(QByteArray::fromStdString(RawVaultListV5(entries).toJson().dump()));
        // Closing flushes the text to the disk before the engine is told to read the file again.
        file.close();
        testing::await(device.core().vaultListV5().fetchVaultList());
    }

    VaultListView &list() const { return *screen->list(); }
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < list().model()->rowCount(); ++row) {
            const QModelIndex index = list().model()->index(row, 0);
            names << (index.data(VaultListModel::IsProRole).toBool() ? QStringLiteral("PRO ")
                                                                     : QString()) +
                         index.data().toString();
        }
        return names;
    }
    // In the viewport's coordinates, which is also where clickInList sends its clicks; the two
    // must stay in step.
    QRect rowRect(int row) const { return list().visualRect(list().model()->index(row, 0)); }
    void clickInList(QPoint at) const {
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
    }
    // Null when no layer is open, which is how the tests see that a dialog has closed.
    Layer *dialog() const { return window->layers().top(); }
    QStringList dialogTexts() const {
        QStringList texts;
        for (auto *label : dialog()->findChildren<QLabel *>()) {
            texts << label->text();
        }
        return texts;
    }
    void answerDialog(const char *button) const {
        auto *target = dialog()->findChild<QPushButton *>(QString::fromLatin1(button));
        ASSERT_NE(target, nullptr) << button;
        // Presses the button directly, without a mouse position, so the dialog need not be settled
        // on screen.
        target->click();
    }
    // Opens the tile's menu with a click on its dots and chooses "Delete".
    void chooseDeleteOn(int row) const {
        // The dots are located through the delegate and not as a widget, so the place to click is
        // worked out from the row's rectangle.
        clickInList(VaultTileDelegate::menuRect(rowRect(row)).center());
        QMenu *menu = list().openMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction *remove = menu->findChild<QAction *>(QStringLiteral("vaultTileDelete"));
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->text(), QStringLiteral("Delete"));
        // A click at the entry's own place in the menu, which needs the menu exposed first;
        // triggering the action directly would not prove that it can be reached.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
        // The confirmation may open after the click has returned, so callers can count on the
        // dialog only once this wait has passed.
        TRELVANE_TRY_VERIFY(dialog() != nullptr);
    }
};

TEST(VaultListScreen, ShowsTheWelcomeTextWhenEmptyThenPersonalVaultsBeforeProfessionalOnes) {
    ListApp app;
    app.show();
    EXPECT_TRUE(app.screen->welcome()->isVisible());
    EXPECT_FALSE(app.list().isVisible());
    EXPECT_EQ(app.screen->welcome()->text(),
              QStringLiteral("Welcome to Trelvane, the password vault for teams and families."));
    EXPECT_TRUE(app.screen->addButton()->isVisible());
    EXPECT_TRUE(app.screen->settingsButton()->isVisible());
    EXPECT_EQ(app.screen->settingsButton()->toolTip(), QStringLiteral("Access global settings"));
    EXPECT_FALSE(app.screen->migrateButton()->isVisible());

    // No wait follows the additions: the screen must already show the vaults when the registry's
    // operation has ended.
    const auto family = app.addPerso(QStringLiteral("Family"));
    const auto pro = app.addPro(QStringLiteral("ann@example.org"));
    // Added after the professional vault yet listed before it: the kind decides first, and within
    // the personal ones "Family" stays ahead of "Work".
    app.addPerso(QStringLiteral("Work"));
    EXPECT_FALSE(app.screen->welcome()->isVisible());
    EXPECT_TRUE(app.list().isVisible());
    EXPECT_EQ(app.shownNames(), (QStringList{"Family", "Work", "PRO Acme - ann@example.org"}));

    // What the other screens read of the list.
    auto &registry = app.device.registry();
    EXPECT_EQ(vaultNameWithId(registry, pro), QStringLiteral("Acme - ann@example.org"));
    // An index that no vault has gives an empty name, not an error.
    EXPECT_EQ(vaultNameWithId(registry, 99), QString());
    EXPECT_EQ(currentVaultName(registry, {.isPro = false, .index = family}), "Family");
    EXPECT_EQ(currentVaultName(registry, {.isPro = true, .index = family}), QString())
        << "the current vault is looked up among the vaults of its kind only";
    // With no current vault chosen the name is empty too.
    EXPECT_EQ(currentVaultName(registry, {}), QString());

    app.window->app().setCurrentVault({.isPro = false, .index = family});
    // Made once the current vault is set, so the count below starts from the name "Family" and
    // sees later changes alone.
    CurrentVaultNameHolder holder(app.window->app());
    int changes = 0;
    QObject::connect(&holder, &CurrentVaultNameHolder::changed, [&] { ++changes; });
    app.addPerso(QStringLiteral("Other"));
    EXPECT_EQ(changes, 0) << "a change of the list that keeps the name says nothing";
    // The rename touches the current vault, so it must be told exactly once, and the holder must
    // then give the new name.
    testing::await(registry.editPersoVaultName(family, QStringLiteral("Home")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(holder.value(), QStringLiteral("Home"));
}

TEST(VaultListScreen, SevenTapsOnTheVersionLineCountDownThenUnlockTheHiddenSettings) {
    ListApp app;
    app.show();
    QLabel *line = app.screen->version()->versionLabel();
    ASSERT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Version ")));
    // One entry for each tap, empty where nothing is said. The fourth tap leaves 7 - 4 = 3 to go,
    // the sixth leaves 1, the seventh unlocks, and the eighth is silent because there is nothing
    // left to unlock.
    const QList<QString> expected = {
        {},
        {},
        {},
        "Tap 3 times more to unlock hidden settings",
        "Tap 2 times more to unlock hidden settings",
        "Tap 1 times more to unlock hidden settings",
        "Hidden settings unlocked",
        {},
    };
    for (int tap = 0; tap < expected.size(); ++tap) {
        // Emptied before each tap, so a toast is matched with the tap that caused it and silence
        // can be checked as well.
        app.toasts.all.clear();
        QTest::mouseClick(line, Qt::LeftButton);
        if (expected[tap].isEmpty()) {
            EXPECT_TRUE(app.toasts.all.isEmpty()) << "tap " << tap + 1;
        } else {
            EXPECT_EQ(app.toasts.all, (QList<Toast>{{expected[tap], NotificationType::info}}))
                << "tap " << tap + 1;
        }
        // The index starts at 0, so 6 is the seventh tap.
        if (tap == 6) {
            EXPECT_FALSE(app.screen->migrateButton()->isVisible()) << "never during the tap";
            // The button appears once the event loop runs again, hence the check just above that
            // it is still hidden and the wait here.
            TRELVANE_TRY_VERIFY(app.screen->migrateButton()->isVisible());
        }
    }
    EXPECT_TRUE(app.screen->hiddenSettingsUnlocked());

    // The version-5 entry point is a page of its own.
    app.screen->migrateButton()->click();
    ASSERT_EQ(app.window->navigator().pages().size(), 2);
    EXPECT_EQ(app.window->navigator().current()->objectName(),
              QStringLiteral("migrateFromV5Screen"));
}

TEST(VaultListScreen, DeletingAPersonalVaultAsksThenDeletesAndSaysSo) {
    ListApp app;
    app.addPerso(QStringLiteral("Family"));
    app.addPerso(QStringLiteral("Work"));
    app.show();

    // Row 1 is "Work", the second one added; "Family" in row 0 must survive.
    app.chooseDeleteOn(1);
    EXPECT_TRUE(app.dialogTexts().contains(QStringLiteral("Remove this vault?")));
    EXPECT_TRUE(app.dialogTexts().contains(
        QStringLiteral("Your data will be erased from this device. If you have not synced your "
                       "vault on another device, your data will be lost forever.")));
    app.answerDialog("deletionCancel");
    TRELVANE_TRY_VERIFY(app.dialog() == nullptr);
    // Time for a deletion started in spite of the cancel to show itself, since the absence of one
    // cannot be waited for.
    QTest::qWait(20);
    EXPECT_EQ(app.shownNames(), (QStringList{"Family", "Work"}));
    EXPECT_TRUE(app.toasts.all.isEmpty());

    app.chooseDeleteOn(1);
    app.answerDialog("deletionConfirm");
    // The toast marks the end of the deletion; the list and the registry are read only after it.
    TRELVANE_TRY_COMPARE(app.toasts.all.size(), 1);
    EXPECT_EQ(app.toasts.all.first(),
              (Toast{"Vault and associated data deleted", NotificationType::success}));
    EXPECT_EQ(app.shownNames(), QStringList{"Family"});
    // The registry is checked beside the view, so a row merely hidden would not pass.
    EXPECT_EQ(app.device.registry().value().size(), 1);
}

TEST(VaultListScreen, AProfessionalVaultWhoseServerCannotBeReachedIsNotDeleted) {
    ListApp app;
    app.addPro(QStringLiteral("ann@example.org"));
    app.show();

    app.chooseDeleteOn(0);
    EXPECT_TRUE(app.dialogTexts().contains(QStringLiteral("Delete vault on this device")));
    EXPECT_TRUE(app.dialogTexts().contains(
        QStringLiteral("You will loose the ability to use the password forgotten procedure if "
                       "this is your last authorized device.")));
    app.answerDialog("deletionConfirm");
    ::trelvane::testing::waitFor([&] { return app.toasts.all.size() == 1; }, 30000);
    EXPECT_EQ(app.toasts.all.size(), 1);
    EXPECT_EQ(app.toasts.all.first(),
              (Toast{"The vault deletion failed", NotificationType::error}));
    // The tile stays: when the server cannot be asked, the vault is kept on the device and the
    // deletion can be tried again.
    EXPECT_EQ(app.shownNames(), QStringList{"PRO Acme - ann@example.org"});
}

TEST(VaultListScreen, ATapOnATileOpensItsVaultButATapOnItsMenuDoesNot) {
    ListApp app;
    app.addPerso(QStringLiteral("Family"));
    app.show();
    auto &navigator = app.window->navigator();

    // The click on the dots must stop at the menu. The pause after closing it gives a wrongly
    // opened vault time to appear as a second page.
    app.clickInList(VaultTileDelegate::menuRect(app.rowRect(0)).center());
    ASSERT_NE(app.list().openMenu(), nullptr);
    app.list().openMenu()->close();
    QTest::qWait(20);
    EXPECT_EQ(navigator.pages().size(), 1);

    // A point 60 pixels left of the tile's centre, to click the body of the tile and not its dots.
    app.clickInList(app.rowRect(0).center() - QPoint(60, 0));
    TRELVANE_TRY_COMPARE(navigator.pages().size(), 2);
}

// Without a mouse: the tiles are list items named as they read; their press action opens the
// vault and their menu action (or Shift+F10, as the menu key) shows the tile's menu.
TEST(VaultListScreen, ATileIsOpenedAndItsMenuShownByAccessibleActionsAndShiftF10) {
    ListApp app;
    app.addPerso(QStringLiteral("Family"));
    app.addPro(QStringLiteral("ann@example.org"));
    app.show();
    auto &navigator = app.window->navigator();

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&app.list());
    ASSERT_TRUE(list);
    // One accessible child for each tile, in the order of the rows: the personal vault is child 0
    // and the professional one child 1.
    ASSERT_EQ(list->childCount(), 2);
    EXPECT_EQ(list->child(1)->text(QAccessible::Name),
              QStringLiteral("PRO Acme - ann@example.org"));
    QAccessibleInterface *tile = list->child(0);
    EXPECT_EQ(tile->role(), QAccessible::ListItem);
    EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("Family"));
    // The list must find the tile at the place it came from, so a tool can go from parent to child
    // and back.
    EXPECT_EQ(list->indexOfChild(tile), 0);
    ASSERT_TRUE(tile->actionInterface());
    // The comparison is exact, order included: press first, then the menu, and nothing else.
    EXPECT_EQ(tile->actionInterface()->actionNames(),
              QStringList({QAccessibleActionInterface::pressAction(),
                           QAccessibleActionInterface::showMenuAction()}));

    tile->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_NE(app.list().openMenu(), nullptr);
    EXPECT_TRUE(app.list().openMenu()->isVisible());
    app.list().openMenu()->close();
    QTest::qWait(20);

    app.list().setFocus();
    // The key has no position to tell which tile is meant, so the current row says it and must be
    // set before the key is sent.
    app.list().setCurrentIndex(app.list().model()->index(0, 0));
    QTest::keyClick(&app.list(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(app.list().openMenu(), nullptr);
    app.list().openMenu()->close();
    QTest::qWait(20);
    // Neither way of showing the menu may have opened the vault: the list is still the only page.
    EXPECT_EQ(navigator.pages().size(), 1);

    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    TRELVANE_TRY_COMPARE(navigator.pages().size(), 2);
}

TEST(VaultListScreen, AnEnrolledProfessionalVaultOpensOnceByItself) {
    ListApp app;
    app.addPerso(QStringLiteral("Family"));
    const auto pro = app.addPro(QStringLiteral("ann@example.org"));
    app.show();
    auto &navigator = app.window->navigator();

    // The index came from the registry's next free one and nothing was added since, so the one
    // after it belongs to no vault and must be ignored.
    app.screen->initialRedEvoraIndex().set(pro + 1); // no such professional vault
    QTest::qWait(20);
    EXPECT_EQ(navigator.pages().size(), 1);

    // Its selection runs: there is no server to ask, which it says.
    app.screen->initialRedEvoraIndex().set(pro);
    // The server refuses, so a toast is the sign that the vault's opening was really attempted.
    TRELVANE_TRY_VERIFY(!app.toasts.all.isEmpty());
    // Lets further toasts of the same attempt arrive before they are counted; a late one would
    // look like a second opening.
    QTest::qWait(50);
    const qsizetype told = app.toasts.all.size();
    // Clears what the attempt left open, so the list is again the page in front when the same
    // index is set a second time.
    app.window->layers().closeAll();
    navigator.popToRoot();
    app.screen->initialRedEvoraIndex().set(pro);
    QTest::qWait(50);
    EXPECT_EQ(app.toasts.all.size(), told) << "only a change of the index opens a vault";
}

TEST(VaultListScreen, LegacyVaultsStillToMigrateAreOfferedOnceAndKeepTheirButton) {
    ListApp app;
    // Written before show(), so the list finds a vault to migrate when it first appears. The flags
    // are left at their defaults, which count as still to migrate.
    app.writeLegacyList({PersoVaultPublicDescriptionV5(3, QStringLiteral("Old"))});
    app.show();
    TRELVANE_TRY_VERIFY(app.dialog() != nullptr);
    EXPECT_TRUE(
        app.dialogTexts().contains(QStringLiteral("Migration from Trelvane version 5 or 6")));
    EXPECT_TRUE(app.screen->migrateButton()->isVisible());
    app.answerDialog("confirmationCancel");
    TRELVANE_TRY_VERIFY(app.dialog() == nullptr);

    // Showing the window again gives the offer a second occasion, which it must not take; the
    // button stays as the lasting way in.
    app.window->hide();
    app.window->show();
    QTest::qWait(20);
    EXPECT_EQ(app.dialog(), nullptr) << "once per run";
    EXPECT_TRUE(app.screen->migrateButton()->isVisible());
}

TEST(VaultListScreen, LegacyRulesForTheMigrationButtonAndTheRemigrationNote) {
    using Flags = VaultDescriptionV5::Flags;
    const auto perso = [](Flags flags) -> AnyVaultDescriptionV5 {
        return PersoVaultPublicDescriptionV5(1, QStringLiteral("Old"), flags);
    };
    // All three flags set means that nothing is left to migrate.
    const Flags all{true, true, true};
    EXPECT_FALSE(hasVaultToMigrate({}));
    EXPECT_FALSE(hasVaultToMigrate({perso(all)}));
    // A missing third flag or a missing first one is each enough to leave the vault to migrate.
    // With no legacy vault at all there is nothing to do.
    EXPECT_TRUE(hasVaultToMigrate({perso({true, true, false})}));
    EXPECT_TRUE(hasVaultToMigrate({perso({false, true, true})}));

    const auto vault = [](std::int64_t index, const char *name) -> VaultDescription {
        return PersoVaultPublicDescription({.index = index, .name = QString::fromUtf8(name)});
    };
    // The note needs two things together: a vault beside another of the same name plus the
    // recovered suffix, in English or French, and a legacy vault whose flags allow it. With the
    // first flag set, either of the other two is enough, and neither gives no note. A recovered
    // name without its plain twin does not count.
    const struct {
        QList<VaultDescription> vaults;
        QList<AnyVaultDescriptionV5> legacy;
        bool note;
    } cases[] = {
        {{vault(1, "Family"), vault(2, "Family (recovered)")}, {perso({true, true, false})}, true},
        {{vault(1, "Famille"), vault(2, "Famille (récupéré)")}, {perso({true, false, true})}, true},
        {{vault(2, "Family (recovered)")}, {perso(all)}, false},
        {{vault(1, "Family"), vault(2, "Family (recovered)")},
         {perso({true, false, false})},
         false},
        {{vault(1, "Family"), vault(2, "Work")}, {perso(all)}, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mayHoldRemigratedCopy(c.vaults, c.legacy), c.note)
            << std::get<PersoVaultPublicDescription>(c.vaults.last()).name().toStdString();
    }
}

} // namespace
} // namespace trelvane::app
