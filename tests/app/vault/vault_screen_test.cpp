// The vault screen over the real engine: its tabs and layouts, the lock button and the back
// request, and the automatic lock while the window cannot be seen.
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/desktop/app_visibility.h"
#include "app/features/devices/device_records.h"
#include "app/features/sync/sync_button.h"
#include "app/features/trusted_contacts/contact_list_view.h"
#include "app/features/vault/auto_lock_delay.h"
#include "app/features/vault/vault_tab.h"
#include "app/shell/layer_host.h"
#include "features/sync_notifier/sync_state.h"
#include "tests/app/vault/vault_test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

namespace trelvane::app::vault_test {
namespace {

using namespace std::chrono_literals;
using test_support::waitUntil;
using testing::await;

// Tests the vault screen in a real window over the engine that EngineApp starts. A test adds
// vaults, opens one of them, acts on the screen through child widgets found by object name, and
// then reads the result from the screen, the vault's controller, the navigator or the layers. The
// automatic lock runs on the manual clock in app.timers, so its tests move time by exact amounts;
// what ends on the event loop is awaited with waitUntil. A stored delay must be written before its
// vault becomes current, which is why openWithDelay begins with storeDelay.
void storeDelay(EngineApp &app, std::int64_t index, qint64 seconds) {
    await(LockDelayPersistor::setAutolockDelayInSeconds(*LocalStorage::of(app.core).settings,
                                                        static_cast<int>(index), seconds));
}

// Opens the vault once its stored delay is known, so that the timer uses it.
VaultScreen *openWithDelay(EngineApp &app, std::int64_t index, qint64 seconds) {
    storeDelay(app, index, seconds);
    app.app().setCurrentVault({false, index});
    // A timeout here fails the test but does not stop it: the screen is still opened, so later
    // failures in the same test may only follow from this one.
    EXPECT_TRUE(waitUntil([&] { return autoLockDelayProvider(app.app()).value() == seconds; }));
    return app.open(false, index);
}

// Returns null when no descendant has both this object name and this type, so callers either
// assert the result or rely on the widget being there. Tests also use the null to prove that a
// widget was never made.
template <typename T> T *child(QWidget *screen, const char *name) {
    return screen->findChild<T *>(QString::fromLatin1(name));
}

// Asks whether the widget would be visible if the screen were, so the answer does not depend on
// the window being on display. A missing widget counts as not shown: an EXPECT_FALSE on this
// passes for a hidden widget and for an absent one alike.
bool shown(QWidget *screen, const char *name) {
    QWidget *widget = child<QWidget>(screen, name);
    return widget && widget->isVisibleTo(screen);
}

TEST(VaultScreen, APersonalVaultShowsItsNameAndFourTabs) {
    EngineApp app;
    app.addPersonalVault(QStringLiteral("Family"));
    VaultScreen *screen = app.open(false, 1);

    EXPECT_EQ(child<QLabel>(screen, "vaultName")->text(), QStringLiteral("Family"));
    EXPECT_EQ(screen->selectedTab(), VaultTab::credentials);
    const QStringList tips = {"Credentials", "Payment", "Synchronized devices", "Trusted contacts"};
    const char *names[] = {"vaultTabCredentials", "vaultTabPayment", "vaultTabDevices",
                           "vaultTabContacts"};
    // The two arrays run in the order of the tabs, and index 0 is the tab selected at opening; the
    // focus check below depends on that.
    for (int i = 0; i < 4; ++i) {
        auto *segment = child<VaultTabSegment>(screen, names[i]);
        ASSERT_NE(segment, nullptr) << names[i];
        EXPECT_EQ(segment->toolTip(), tips[i]);
        // The selected segment takes no focus, the others do.
        EXPECT_EQ(segment->focusPolicy(), i == 0 ? Qt::NoFocus : Qt::StrongFocus);
    }
    // A vault without trusted contacts asks for some, one on this device only for a second one.
    EXPECT_TRUE(child<VaultTabSegment>(screen, "vaultTabContacts")->dotShown());
    EXPECT_TRUE(child<VaultTabSegment>(screen, "vaultTabDevices")->dotShown());
    EXPECT_FALSE(shown(screen, "readOnlyBanner"));
    EXPECT_FALSE(shown(screen, "offlineBanner"));
    EXPECT_TRUE(shown(screen, "syncButton"));

    app.clickAt(child<VaultTabSegment>(screen, "vaultTabDevices"));
    EXPECT_EQ(screen->selectedTab(), VaultTab::devices);
    // With Devices selected, Payment is an unselected segment and can take the focus, so the
    // Return key reaches it. Once selected it refuses the focus, as the first tab did at the
    // start.
    auto *payment = child<VaultTabSegment>(screen, "vaultTabPayment");
    payment->setFocus();
    app.pressKey(Qt::Key_Return);
    EXPECT_EQ(screen->selectedTab(), VaultTab::payment);
    EXPECT_EQ(payment->focusPolicy(), Qt::NoFocus);
}

// A screen reader switches tabs by the tab's press action; exactly one tab is then selected.
TEST(VaultScreen, ATabIsShownByItsAccessibleActionAndAloneSelected) {
    EngineApp app;
    app.addPersonalVault(QStringLiteral("Family"));
    VaultScreen *screen = app.open(false, 1);
    // Credentials is selected at opening, so it comes last: each step then changes the tab, and no
    // check can pass because the tab was already the right one.
    const std::pair<const char *, VaultTab> tabs[] = {
        {"vaultTabPayment", VaultTab::payment},
        {"vaultTabContacts", VaultTab::contacts},
        {"vaultTabDevices", VaultTab::devices},
        {"vaultTabCredentials", VaultTab::credentials}};
    for (const auto &[name, tab] : tabs) {
        SCOPED_TRACE(name);
        QAccessibleInterface *segment =
            QAccessible::queryAccessibleInterface(child<VaultTabSegment>(screen, name));
        ASSERT_TRUE(segment && segment->actionInterface());
        EXPECT_EQ(segment->role(), QAccessible::PageTab);
        EXPECT_EQ(segment->actionInterface()->actionNames().value(0),
                  QAccessibleActionInterface::pressAction());
        // The action is called by name through the accessibility interface, with no mouse or key
        // event. Pending events are then handled before the selection is read.
        segment->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        EXPECT_EQ(screen->selectedTab(), tab);
        // Gathers the names of all segments that report themselves selected. Comparing the whole
        // list fails when none is selected as well as when the previous tab still claims to be.
        QStringList selected;
        for (VaultTabSegment *each : screen->findChildren<VaultTabSegment *>()) {
            if (QAccessible::queryAccessibleInterface(each)->state().selected) {
                selected.append(each->objectName());
            }
        }
        EXPECT_EQ(selected, QStringList{QString::fromLatin1(name)});
    }
}

// Contacts changed on this device only: queued in the vault, never synchronised.
void addContactsOffline(PersoVaultOrchestrator &vault, const QList<std::pair<bool, bool>> &held) {
    // Each pair in `held` makes one contact, with ids r1, r2 and so on; the flags say whether it
    // holds the data backup and the password backup. For {true, false}, {false, true} the queue
    // is: add r1, data backup r1, add r2, password backup r2. A contact is added before the
    // backups that name its id.
    int number = 0;
    for (const auto &[dataBackup, passwordBackup] : held) {
        const QString id = QStringLiteral("r%1").arg(++number);
        vault._queueEvent(TrelvaneEvent::addTrustedContact(
            {.contactRelationshipID = id,
             .name = QStringLiteral("Bob %1").arg(number),
             .secretKey = QString::fromLatin1(
                 TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64())}));
        if (dataBackup) {
            vault._queueEvent(TrelvaneEvent::myDataBackup({.contactRelationshipID = id}));
        }
        if (passwordBackup) {
            vault._queueEvent(TrelvaneEvent::myPasswordBackup({.contactRelationshipID = id}));
        }
    }
    // One rebuild after the last event is enough: the screen is tested on the final set of
    // contacts, not on the steps between.
    vault._rebuildFullState();
}

// The dot on the segment and the warning tiles inside the tab are two views of one question, so
// each case checks both against the same expected value.
TEST(VaultScreen, TheContactsDotAgreesWithTheContactsTab) {
    struct Case {
        const char *name;
        bool password;
        QList<std::pair<bool, bool>> backups; // per contact: data, master password
        bool dot;
    };
    // With a password, both kinds of backup must be held, but not by the same contact: in the last
    // case the first contact has the data and the second the password. In the case before it
    // nobody has the password, so the dot stays.
    const Case cases[] = {
        {"no contact", false, {}, true},
        {"no contact holds a data backup", false, {{false, false}, {false, false}}, true},
        // Without a master password there is no password backup to ask for.
        {"one contact holds a data backup", false, {{false, false}, {true, false}}, false},
        {"a password nobody holds", true, {{true, false}}, true},
        {"both backups held", true, {{true, false}, {false, true}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own engine, so that contacts or a password from one case cannot change
        // the next.
        EngineApp app;
        auto vault = app.addPersonalVault(QStringLiteral("Family"));
        if (c.password) {
            vault->_setMasterPassword(QStringLiteral("Correct-Horse-9"));
        }
        VaultScreen *screen = app.open(false, 1);
        // The contacts arrive after the screen is open, so the dot has to follow a new state of
        // the vault; a value worked out once at opening would fail the cases that expect no dot.
        addContactsOffline(*vault, c.backups);
        auto *segment = child<VaultTabSegment>(screen, "vaultTabContacts");
        EXPECT_EQ(segment->dotShown(), c.dot);

        app.clickAt(segment);
        auto *tab = qobject_cast<ContactListView *>(screen->tabBody());
        ASSERT_TRUE(tab);
        // Either tile is enough to count as a warning, since the dot does not say which backup is
        // lacking.
        const bool danger =
            tab->dataDangerTile()->isVisibleTo(tab) || tab->passwordDangerTile()->isVisibleTo(tab);
        EXPECT_EQ(danger, c.dot);
    }
}

TEST(VaultScreen, TheDevicesDotAsksForASecondDevice) {
    {
        SCOPED_TRACE("personal: at every new state of the vault");
        EngineApp app;
        auto vault = app.addPersonalVault(QStringLiteral("Family"));
        VaultScreen *screen = app.open(false, 1);
        auto *segment = child<VaultTabSegment>(screen, "vaultTabDevices");
        EXPECT_TRUE(segment->dotShown());
        // Device 2 joins the one the vault was made on, so the dot goes out after the rebuild.
        vault->_queueEvent(TrelvaneEvent::addDevice({.deviceIndex = 2,
                                                     .name = QStringLiteral("Phone"),
                                                     .appVersion = QStringLiteral("7.1.0"),
                                                     .date = DateTime::now()}));
        vault->_rebuildFullState();
        EXPECT_FALSE(segment->dotShown());
        // Locking changes the state as well, and the dot is expected back although a second device
        // was added before.
        vault->lock();
        EXPECT_TRUE(segment->dotShown());
    }
    {
        SCOPED_TRACE("professional: at every change of the device list");
        EngineApp app;
        app.addProfessionalVault(4, false);
        // Each request answers what `next` holds once `released`; none is a failure.
        std::optional<QList<ProAuthorizedDevice>> next;
        bool released = false;
        DeviceLists &lists = DeviceLists::of(app.core);
        // The answer is held back in steps of 5 ms that let the event loop run, so the test can
        // look at the screen while a request is still loading. The lambda reads `next` and
        // `released` by reference, and `next` only once it is released.
        lists.setProFetch([&](std::int64_t) -> QCoro::Task<QList<ProAuthorizedDevice>> {
            while (!released) {
                co_await QCoro::sleepFor(5ms);
            }
            if (!next) {
                throw std::runtime_error("the server did not answer");
            }
            co_return *next;
        });
        // Both variables are set before the list is invalidated. If `released` were still true,
        // the new request could finish before the test had looked at the loading state.
        const auto answer = [&](std::optional<QList<ProAuthorizedDevice>> devices) {
            next = std::move(devices);
            released = false;
            lists.invalidate(4);
        };
        ProAuthorizedDevice device;
        device.deviceName = QStringLiteral("Laptop");
        // Set before the screen opens, so that the first request already has its answer: one
        // device, which must light the dot once it is released.
        next = QList<ProAuthorizedDevice>{device};
        VaultScreen *screen = app.open(true, 4);
        auto *segment = child<VaultTabSegment>(screen, "vaultTabDevices");
        EXPECT_FALSE(segment->dotShown()); // still loading
        released = true;
        EXPECT_TRUE(waitUntil([&] { return segment->dotShown(); }));

        answer(std::nullopt);
        EXPECT_FALSE(segment->dotShown());
        released = true;
        // The dot is already out while loading, so checking it at once would prove nothing. The
        // wait for the stored error makes the next check speak about a failed request: an unknown
        // number of devices raises no dot.
        ASSERT_TRUE(waitUntil([&] { return lists.proDeviceListError(4) != nullptr; }));
        EXPECT_FALSE(segment->dotShown());

        answer(QList<ProAuthorizedDevice>{device, device});
        released = true;
        // For the same reason the data must have arrived before the dot is checked: two devices
        // leave it out, and the single device that follows lights it again.
        ASSERT_TRUE(waitUntil([&] { return lists.proDeviceList(4).hasData(); }));
        EXPECT_FALSE(segment->dotShown());
        answer(QList<ProAuthorizedDevice>{device});
        released = true;
        EXPECT_TRUE(waitUntil([&] { return segment->dotShown(); }));
    }
}

// The read-only case is online too, so the differences it shows come from the mode alone and not
// from the network.
TEST(VaultScreen, ProfessionalLayoutsFollowTheModeAndTheNetwork) {
    struct Case {
        const char *name;
        bool readOnly;
        bool online;
        bool offlineBanner;
    };
    const Case cases[] = {
        {"online", false, true, false},
        {"offline", false, false, true},
        {"read-only", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineApp app;
        // The offline case reports nothing at all: a source that has not spoken yet is expected to
        // count as offline.
        if (c.online) {
            app.connectivity->report(ConnectivityResult::wifi);
        }
        app.addProfessionalVault(4, c.readOnly);
        VaultScreen *screen = app.open(true, 4);

        EXPECT_EQ(child<QLabel>(screen, "vaultOrganisation")->text(), QStringLiteral("Acme"));
        EXPECT_EQ(child<QLabel>(screen, "vaultEmail")->text(), QStringLiteral("ann@example.org"));
        EXPECT_TRUE(shown(screen, "redEvoraLabel"));
        EXPECT_FALSE(shown(screen, "vaultName"));
        // The segment is not merely hidden: a professional vault has no contacts segment in any of
        // the three cases.
        EXPECT_EQ(child<VaultTabSegment>(screen, "vaultTabContacts"), nullptr);
        EXPECT_EQ(shown(screen, "offlineBanner"), c.offlineBanner);
        EXPECT_EQ(shown(screen, "readOnlyBanner"), c.readOnly);
        EXPECT_EQ(shown(screen, "vaultTabBar"), !c.readOnly);
        EXPECT_EQ(shown(screen, "syncButton"), !c.readOnly);
        if (c.readOnly) {
            // The no-break spaces keep the exclamation marks on the same line as the words between
            // them; the line break before "Migrate" is the only intended one.
            EXPECT_EQ(child<QLabel>(screen, "readOnlyBanner")->text(),
                      QStringLiteral("!!!\u00A0READ ONLY MODE\u00A0!!!\nMigrate your data to "
                                     "unlock all features."));
        }
        if (c.offlineBanner) {
            // The network comes back while the screen is open, and the banner must go without the
            // vault being opened again.
            app.connectivity->report(ConnectivityResult::ethernet);
            EXPECT_FALSE(shown(screen, "offlineBanner"));
        }
    }
}

TEST(VaultScreen, TheLockButtonWaitsForTheSynchronisationUnlessReadOnly) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "normal");
        EngineApp app;
        app.addProfessionalVault(2, readOnly);
        VaultScreen *screen = app.open(true, 2);
        auto *lock = child<QToolButton>(screen, "vaultLockButton");
        synchronizationState(app.core).setValue(SyncState::syncing());
        // While syncing, the expected value is the mode itself: the normal vault's button is
        // disabled, the read-only one's stays enabled. After success both are enabled.
        EXPECT_EQ(lock->isEnabled(), readOnly);
        synchronizationState(app.core).setValue(SyncState::success());
        EXPECT_TRUE(lock->isEnabled());
    }
}

TEST(VaultScreen, OpeningAProfessionalVaultEndsTheSyncingIndicator) {
    EngineApp app;
    app.addProfessionalVault(2, false);
    // Set before opening, as if an earlier synchronisation had left the indicator running. The
    // open helper does not wait for professional vaults, so the test waits for the change to
    // success itself.
    synchronizationState(app.core).setValue(SyncState::syncing());
    app.open(true, 2);
    EXPECT_TRUE(waitUntil(
        [&] { return synchronizationState(app.core).value().kind() == SyncState::Kind::success; }));
}

TEST(VaultScreen, LockingReturnsToTheListAndLocksOnlyThisVault) {
    EngineApp app;
    auto family = app.addPersonalVault(QStringLiteral("Family"));
    auto work = app.addPersonalVault(QStringLiteral("Work"));
    VaultScreen *screen = app.open(false, 2);
    // Opening a personal vault here ends with the indicator at failure; success is a state in
    // which the lock button is known to be enabled.
    synchronizationState(app.core).setValue(SyncState::success());
    // With a page above the vault screen, locking has to remove both to reach the list; closing
    // only the top page would leave the vault screen current.
    app.navigator().push(new testing::CountingPage(QStringLiteral("item")));

    // Calls click() on the button directly, since the pushed page lies over the screen and a mouse
    // press at that place would not reach it. A disabled button would ignore the call.
    screen->findChild<QToolButton *>(QStringLiteral("vaultLockButton"))->click();

    EXPECT_EQ(app.navigator().current(), app.home);
    EXPECT_TRUE(work->value().isLocked());
    EXPECT_FALSE(family->value().isLocked());
}

TEST(VaultScreen, ABackRequestLocksThenCloses) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    app.open(false, 1);

    // False means the request itself removed no page: the screen takes it over, locks the vault at
    // once, and closes a little later, hence the wait on the navigator.
    EXPECT_FALSE(app.navigator().maybePop());
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_TRUE(waitUntil([&] { return app.navigator().current() == app.home; }));
}

TEST(VaultScreen, TheZeroDelayLocksAtOnceAndClosesEverythingAbove) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    openWithDelay(app, 1, 0);
    // A page and a dialog that would show the vault's secrets.
    app.navigator().push(new testing::CountingPage(QStringLiteral("item")));
    app.layers().open(new DialogLayer(QStringLiteral("Password")));

    app.app().visibility().setVisible(false);
    // Hiding the window only arms the timer, even with a delay of zero. The lock comes when the
    // clock next runs, which advancing by 0 ms brings about.
    EXPECT_FALSE(vault->value().isLocked());
    app.timers->advance(0ms);

    EXPECT_TRUE(vault->value().isLocked());
    // Only the home page may remain: the item page, the dialog and the vault screen itself must
    // all be gone, not just the top one.
    EXPECT_EQ(app.navigator().pages(), QList<Screen *>({app.home}));
    EXPECT_EQ(app.layers().top(), nullptr);
}

TEST(VaultScreen, TheDelayRunsOnlyWhileTheWindowCannotBeSeen) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    VaultScreen *screen = openWithDelay(app, 1, 60);
    AppVisibility &visibility = app.app().visibility();

    visibility.setVisible(false);
    app.timers->advance(59s);
    EXPECT_FALSE(vault->value().isLocked());
    // Restoring cancels; hiding again starts a full new delay.
    visibility.setVisible(true);
    EXPECT_FALSE(vault->isAutolockTimerPending());
    // Twice the delay passes while the window is visible, so a timer that had only been paused or
    // left running would lock the vault here.
    app.timers->advance(120s);
    EXPECT_FALSE(vault->value().isLocked());
    EXPECT_EQ(app.navigator().current(), screen);
    visibility.setVisible(false);
    // 59 s after hiding again the vault must still be open, and 1 s later, at 60 s, it locks. Had
    // the first 59 s been kept, it would have locked after one second.
    app.timers->advance(59s);
    EXPECT_FALSE(vault->value().isLocked());
    app.timers->advance(1s);
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_EQ(app.navigator().current(), app.home);
}

TEST(VaultScreen, ANewDelayReArmsAPendingLock) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    openWithDelay(app, 1, 1800);
    app.app().visibility().setVisible(false);
    EXPECT_EQ(vault->autolockDelay(), 1800);

    // The window is already hidden and the 1800 s timer is running. Advancing by 60 s locks only
    // if the change replaced that timer, and not just the value for the next time.
    autoLockDelayProvider(app.app()).setState(60);
    EXPECT_EQ(vault->autolockDelay(), 60);
    app.timers->advance(60s);
    EXPECT_TRUE(vault->value().isLocked());
    // The new value is stored for this vault.
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(
                  *LocalStorage::of(app.core).settings, 1)),
              60);
}

TEST(VaultScreen, AScreenThatGoesAwayLeavesNoTimer) {
    EngineApp app;
    auto vault = app.addPersonalVault(QStringLiteral("Family"));
    openWithDelay(app, 1, 60);
    app.app().visibility().setVisible(false);
    // Without this check the test could pass with a timer that never started.
    ASSERT_TRUE(vault->isAutolockTimerPending());

    // The window stays hidden and the vault unlocked; the controller outlives the screen, so its
    // timer has to be cancelled when the screen goes.
    app.navigator().popToRoot();
    EXPECT_FALSE(vault->isAutolockTimerPending());
    app.timers->advance(120s);
    EXPECT_FALSE(vault->value().isLocked());
}

TEST(VaultScreen, ThePasswordOfferShowsOnceAndLeadsToThePasswordChoice) {
    EngineApp app;
    app.addPersonalVault(QStringLiteral("Family"));
    VaultScreen *screen = app.open(false, 1, {.shouldPromptPasswordSetup = true});
    // The offer is not open yet when the screen has been pushed, so the test waits for a layer
    // before it reads the dialog.
    ASSERT_TRUE(waitUntil([&] { return app.layers().top() != nullptr; }));
    Layer *dialog = app.layers().top();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("confirmationDialog"));
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Password locking"));

    app.clickAt(dialog->findChild<QWidget *>(QStringLiteral("confirmationConfirm")));
    EXPECT_TRUE(waitUntil([&] { return app.navigator().current() != screen; }));
    EXPECT_EQ(app.navigator().current()->objectName(), QStringLiteral("createPasswordScreen"));
    // Coming back shows no second offer.
    app.navigator().pop();
    // There is no event to wait for when nothing should happen, so the event loop runs for 20 ms
    // to give a second offer the time to appear.
    QTest::qWait(20);
    EXPECT_EQ(app.layers().top(), nullptr);
}

} // namespace
} // namespace trelvane::app::vault_test
