// The migration screen over the engine's legacy list read from a real list file: which legacy
// vaults it lists and under which tab, the instructions page when a legacy key is missing, the
// tabs following the list, the way back when nothing could be checked, and the help mail.
#include "app/features/migration/legacy_vault_lists.h"
#include "app/features/migration/migrate_from_v5_screen.h"
#include "app/features/migration/perso_vault_migration_view.h"
#include "app/features/migration/red_evora_migration_view.h"
#include "app/features/vault_list/vault_names.h"
#include "app/l10n/translations.h"
#include "app/shell/app_context.h"
#include "app/utils/web_addresses.h"
#include "app/widgets/tile_card.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "platform_interface/platform_errors.h"
#include "testing/app/app_harness.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/try_wait.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "tests/app/migration_screen/desktop_addresses.h"
#include "trelvane_core.h"
#include "utils/trelvane_files.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace trelvane::app::migration_screen_test {
namespace {

using testing::RecordingToastSink;
using Flags = VaultDescriptionV5::Flags;
using State = MigrateFromV5View::State;

// SetUp gives this to the app as its device identifier, and the help mail test expects it again at
// the end of the mail body.
const QString kUuid = QStringLiteral("0f7b7c2e-5d1a-4e8b-9c3f-7a2d6e1b4c90");

// Without flags the vault counts as never migrated, which the listing table below expects to be
// offered.
PersoVaultPublicDescriptionV5 perso(std::int64_t id, const QString &name, Flags flags = {}) {
    return PersoVaultPublicDescriptionV5(id, name, flags);
}

// Only the id, the email and the flags vary. The id also forms the device id, so 2 gives
// "device-2"; the other fields are the same for every professional vault.
RedEvoraPublicDescriptionV5 pro(std::int64_t id, const QString &email, Flags flags = {}) {
    return RedEvoraPublicDescriptionV5(
        {.id = id,
         .deviceId = QStringLiteral("device-%1").arg(id),
         .email = email,
         .config = std::make_shared<const RedEvoraConfigV5>(QStringLiteral("Acme"), false),
         .serverUrl = QStringLiteral("http://127.0.0.1:9"),
         .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>(),
         .oidcConfig = std::nullopt,
         .flags = flags});
}

// Encodes one value of the expected mail link. The excluded characters stay as they are, so the
// apostrophe of the French subject is kept, while a blank becomes %20, a line break %0A and À
// %C3%80. The result is pure ASCII, so reading it as Latin-1 loses nothing.
QString component(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

// ---- the listing rules

TEST(MigrationListing, FlagsKindsAndHiddenSettingsDecideWhatIsListed) {
    // The flags are given by position. The tables below read them as never migrated, then migrated
    // once, twice and three times as they are set from left to right.
    const Flags none{};
    const Flags migrated{true, false, false};
    const Flags remigrated{true, true, false};
    const Flags all{true, true, true};
    // The third flag set without the second: such a vault must still be listed, which tells a
    // check of the whole set of flags from a check of the last one alone.
    const Flags reReOnly{true, false, true};
    // Each row gives the answer for both settings. With them locked, a personal vault drops out
    // only with all three flags set, a professional one as soon as the first is. Unlocked,
    // personal vaults come back whatever their flags and professional ones go, even those never
    // migrated.
    const struct {
        const char *what;
        AnyVaultDescriptionV5 entry;
        bool listed;       // hidden settings locked
        bool listedHidden; // hidden settings unlocked
    } cases[] = {
        {"personal, never migrated", perso(1, "A", none), true, true},
        {"personal, migrated once", perso(1, "A", migrated), true, true},
        {"personal, migrated twice", perso(1, "A", remigrated), true, true},
        {"personal, third flag without the second", perso(1, "A", reReOnly), true, true},
        {"personal, migrated three times", perso(1, "A", all), false, true},
        {"professional, never migrated", pro(2, "ann@example.org", none), true, false},
        {"professional, migrated", pro(2, "ann@example.org", migrated), false, false},
        {"professional, all flags", pro(2, "ann@example.org", all), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // With a single entry, a result that is not empty can only mean that this entry is listed.
        const QList<AnyVaultDescriptionV5> list{c.entry};
        for (const bool hidden : {false, true}) {
            const LegacyVaultsToList listed = legacyVaultsToList(list, hidden);
            EXPECT_EQ(!listed.isEmpty(), hidden ? c.listedHidden : c.listed) << "hidden " << hidden;
        }
        // The vault list offers the migration by the same rule.
        EXPECT_EQ(hasVaultToMigrate(list), c.listed);
        // These two functions take no hidden argument, so they are held to the column for locked
        // settings.
        EXPECT_EQ(migratableVaultListProvider(list).size(), c.listed ? 1 : 0);
    }
}

TEST(MigrationListing, EachKindKeepsTheFileOrder) {
    // The kinds are interleaved, and the finished personal vault stands between two that are
    // listed, so both the split and the gap it leaves are seen.
    const QList<AnyVaultDescriptionV5> list{
        perso(1, "First"), pro(2, "b@example.org"), perso(3, "Done", {true, true, true}),
        perso(4, "Second", {true, false, false}), pro(5, "a@example.org")};
    // "Done" has all its flags and is dropped, so "Second" moves up to index 1. The emails come
    // out as b before a: file order, not alphabetical order.
    const LegacyVaultsToList listed = legacyVaultsToList(list, false);
    // The sizes are fatal checks because the lines after them index the lists.
    ASSERT_EQ(listed.perso.size(), 2);
    EXPECT_EQ(listed.perso[0].name(), "First");
    EXPECT_EQ(listed.perso[1].name(), "Second");
    ASSERT_EQ(listed.pro.size(), 2);
    EXPECT_EQ(listed.pro[0].email(), "b@example.org");
    EXPECT_EQ(listed.pro[1].email(), "a@example.org");

    // Unlocked, "Done" returns to its place from the file, between the other two, instead of being
    // added at the end.
    const LegacyVaultsToList hidden = legacyVaultsToList(list, true);
    ASSERT_EQ(hidden.perso.size(), 3);
    EXPECT_EQ(hidden.perso[1].name(), "Done");
    EXPECT_TRUE(hidden.pro.isEmpty());
}

// ---- the screen

struct MigrationScreen : ::testing::Test {
    // Must stay the first member: `host` is built from harness.core. Members are destroyed in
    // reverse order, so the core is still there when the registration ends.
    testing::AppHarness harness;
    testing::FakeHostChannel::Registered host =
        testing::FakeHostChannel::registerOverLinuxHost(harness.core);
    RecordingToastSink toasts;

    // Runs before any screen is opened, so the screen finds the identifier, the toast sink and the
    // host's answer in place.
    void SetUp() override {
        app().setDeviceUuid(kUuid);
        app().setToastSink(&toasts);
        // Reading the device information for the help mail depends on this answer; the failure
        // test makes this same call fail to get its error toast.
        host.fake->answer(QStringLiteral("getDeviceType"), ChannelValue("desktop"));
    }
    // Translations and the web base are set for the whole process, not for one harness. The help
    // mail test ends in French and the missing key test sets a local base, and both would reach
    // the next test without this reset.
    void TearDown() override {
        installTranslations(*QCoreApplication::instance(), QLocale(QLocale::English));
        setMakerWebBaseForTests(QUrl());
    }

    AppContext &app() { return harness.window->app(); }
    // Tests change the list through this reference and expect an open screen to follow.
    VaultListV5 &legacy() { return TrelvaneCore::instance(harness.core).vaultListV5(); }

    void writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(testing::await(TrelvaneFiles::getV5File(harness.core, name)));
        // Truncating matters when a test writes the same name again: a shorter list would
        // otherwise keep the tail of the longer one. A failed assertion leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The bytes may still be buffered here. They reach the disk when `file` is closed by its
        // destructor at the end of the function, before the caller reads the list.
        file.write(bytes);
    }
    // The legacy list file as the previous version left it, with the legacy keys of the vaults
    // named in `withKey`, read as at start-up.
    void writeLegacy(const QList<AnyVaultDescriptionV5> &entries, QList<std::int64_t> withKey) {
        for (const AnyVaultDescriptionV5 &entry : entries) {
            const std::int64_t id = descriptionOf(entry).id();
            // A vault missing from `withKey` just gets no key file, which is how a lost key is
            // staged. Nothing is removed here, so a key written by an earlier call in the same
            // test remains.
            if (withKey.contains(id)) {
                const bool isPerso = std::holds_alternative<PersoVaultPublicDescriptionV5>(entry);
                // The ending depends on the kind: personal vault 1 gives keychain_user1.keySalt,
                // professional vault 2 gives keychain_user2.devicePrivateKey. The content is a
                // mere placeholder.
                writeFile(QStringLiteral("keychain_user%1%2")
                              .arg(id)
                              .arg(isPerso ? QStringLiteral(".keySalt")
                                           : QStringLiteral(".devicePrivateKey")),
                          QByteArrayLiteral("key"));
            }
        }
        writeFile(QStringLiteral("USERS"),
                  QByteArray::fromStdString(RawVaultListV5(entries).toJson().dump()));
        // Waits until the list is loaded, so that a screen opened next finds it. A test that skips
        // this step gets the checkFailed state.
        testing::await(legacy().fetchVaultList());
    }

    // Returns while the screen may still be checking: the short wait only lets pending events run.
    // Callers wait for settled() before they look at the result.
    MigrateFromV5Screen *open(bool hiddenSettingsUnlocked = false) {
        auto *screen = new MigrateFromV5Screen(app(), hiddenSettingsUnlocked);
        harness.navigator().push(screen);
        QTest::qWait(20);
        return screen;
    }
    // True for each outcome, good or bad, so a test must still check which state was reached.
    static bool settled(MigrateFromV5Screen *screen) {
        return screen->view()->state() != State::checking;
    }
};

TEST_F(MigrationScreen, TabsShowTheKindsPresentInOrderWithTheirVaults) {
    // The professional vault comes first in the file where both kinds are present, yet the
    // personal tab is expected first: tab order is fixed by kind, not by the file.
    const struct {
        const char *what;
        QList<AnyVaultDescriptionV5> entries;
        bool hidden;
        QStringList tabs;
    } cases[] = {
        {"both kinds",
         {pro(2, "ann@example.org"), perso(1, "Family")},
         false,
         {"PERSONAL VAULTS", "PRO VAULTS"}},
        {"professional only",
         {pro(2, "ann@example.org"), perso(1, "Done", {true, true, true})},
         false,
         {"PRO VAULTS"}},
        {"hidden settings: every personal vault, no professional one",
         {pro(2, "ann@example.org"), perso(1, "Done", {true, true, true})},
         true,
         {"PERSONAL VAULTS"}},
        {"nothing left",
         {perso(1, "Done", {true, true, true}), pro(2, "a@b.org", {true})},
         false,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both ids get their keys in every row, so the page for a missing key cannot take the
        // place of the tabs.
        writeLegacy(c.entries, {1, 2});
        MigrateFromV5Screen *screen = open(c.hidden);
        MigrateFromV5View *view = screen->view();
        ASSERT_TRUE(testing::waitFor([&] { return settled(screen); }, 10000));
        // A list with nothing left to migrate is still this state. The empty label, not another
        // state, tells the user.
        EXPECT_EQ(view->state(), State::vaults);
        EXPECT_TRUE(view->title()->isVisible());
        EXPECT_EQ(view->title()->text(), "Migration from Trelvane version 5 or 6");
        EXPECT_EQ(view->tabTitles(), c.tabs);
        // The tab bar and the empty label exclude each other, and a page exists only for a kind
        // that has a tab.
        EXPECT_EQ(view->tabBar()->isVisible(), !c.tabs.isEmpty());
        EXPECT_EQ(view->emptyLabel()->isVisible(), c.tabs.isEmpty());
        EXPECT_EQ(view->emptyLabel()->text(), "No more vaults to migrate");
        EXPECT_EQ(view->persoPage() != nullptr, c.tabs.contains("PERSONAL VAULTS"));
        EXPECT_EQ(view->proPage() != nullptr, c.tabs.contains("PRO VAULTS"));
        if (!c.tabs.isEmpty()) {
            // The first tab is selected, and its page is the one shown.
            EXPECT_EQ(view->tabBar()->currentIndex(), 0);
            // The cast gives both branches one type; two different page classes have no common
            // pointer type that the conditional could pick.
            QWidget *first = c.tabs[0] == "PRO VAULTS" ? static_cast<QWidget *>(view->proPage())
                                                       : view->persoPage();
            EXPECT_EQ(view->currentPage(), first);
            EXPECT_TRUE(first->isVisible());
        } else {
            EXPECT_EQ(view->currentPage(), nullptr);
        }
        EXPECT_TRUE(view->helpCard()->isVisible());
        // Leaves the screen so that the next row opens a new one over its own list.
        harness.navigator().pop();
    }
}

TEST_F(MigrationScreen, TheTabsFollowTheLegacyListAndKeepTheChosenKind) {
    // Two personal vaults, so that deleting one changes the personal page without removing its
    // tab.
    writeLegacy({perso(1, "Family"), perso(3, "Work"), pro(2, "ann@example.org")}, {1, 2, 3});
    MigrateFromV5Screen *screen = open();
    MigrateFromV5View *view = screen->view();
    ASSERT_TRUE(testing::waitFor([&] { return settled(screen); }, 10000));
    ASSERT_EQ(view->tabTitles(), QStringList({"PERSONAL VAULTS", "PRO VAULTS"}));

    // The user chooses the professional tab, by the keyboard.
    view->tabBar()->setFocus();
    // The right arrow moves the tab bar from index 0 to index 1, the professional tab.
    QTest::keyClick(view->tabBar(), Qt::Key_Right);
    ASSERT_EQ(view->currentPage(), view->proPage());
    EXPECT_TRUE(view->proPage()->isVisible());

    // A personal vault deleted from its page: the pages are rebuilt, the choice kept.
    PersoVaultMigrationView *before = view->persoPage();
    testing::await(legacy().deleteVaultV5(1));
    // Vault 3 keeps the personal tab in place, so the rebuild shows as a new page object while the
    // titles stay the same.
    EXPECT_NE(view->persoPage(), before);
    EXPECT_FALSE(before->isVisible());
    EXPECT_EQ(view->tabTitles(), QStringList({"PERSONAL VAULTS", "PRO VAULTS"}));
    EXPECT_EQ(view->currentPage(), view->proPage());

    // The professional vault migrated: its tab goes, the personal one is shown.
    testing::await(legacy().markVaultAsMigrated(2));
    // One migration is enough for a professional vault to leave the list. The chosen kind no
    // longer exists, so the selection falls back to the personal page.
    EXPECT_EQ(view->tabTitles(), QStringList({"PERSONAL VAULTS"}));
    EXPECT_EQ(view->currentPage(), view->persoPage());
    EXPECT_TRUE(view->persoPage()->isVisible());

    // The last vault deleted.
    testing::await(legacy().deleteVaultV5(3));
    // The open screen goes from tabs to the empty label by itself, without being reopened.
    EXPECT_TRUE(view->tabTitles().isEmpty());
    EXPECT_FALSE(view->tabBar()->isVisible());
    EXPECT_TRUE(view->emptyLabel()->isVisible());
}

TEST_F(MigrationScreen, AMissingLegacyKeyShowsOnlyTheInstructions) {
    // Set before the screen opens, so the instructions button leads to this local base; TearDown
    // clears it.
    setMakerWebBaseForTests(QUrl(QStringLiteral("http://127.0.0.1:4711")));
    DesktopAddresses desktop;
    // Vault 3 could be re-migrated, but vault 1 (never migrated) lacks its key.
    writeLegacy({perso(3, "Again", {true, false, false}), perso(1, "Old"), pro(2, "a@b.org")}, {2});
    MigrateFromV5Screen *screen = open();
    MigrateFromV5View *view = screen->view();
    ASSERT_TRUE(testing::waitFor([&] { return settled(screen); }, 10000));
    // Vault 2 has its key, yet its tab is not offered either: the instructions replace the tabs of
    // both kinds.
    EXPECT_EQ(view->state(), State::missingKeychainItem);
    EXPECT_TRUE(view->title()->isVisible());
    EXPECT_FALSE(view->tabBar()->isVisible());
    // The page may not have been built at all. Null is as good as hidden here.
    EXPECT_EQ(view->persoPage() ? view->persoPage()->isVisible() : false, false);
    EXPECT_TRUE(view->helpCard()->isVisible());
    // Collects visible labels only, since a hidden label found in the tree would prove nothing
    // about what the user reads.
    QStringList texts;
    for (QLabel *label : view->findChildren<QLabel *>()) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    EXPECT_TRUE(texts.contains("Your vaults cannot be migrated because the version 6.0.4 of the "
                               "app was never installed on this device."));
    EXPECT_TRUE(
        texts.contains("That's not a problem, you need to follow the following instructions:"));

    ASSERT_TRUE(view->viewInstructionsButton()->isVisible());
    harness.clickAt(view->viewInstructionsButton());
    // Checked fatally before the first address is read.
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0].toString(), "http://127.0.0.1:4711/migration_6_0_4/");
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(MigrationScreen, WithoutALegacyListTheScreenSaysSoAndLeadsBack) {
    // No list file was ever read (the hidden settings show the entry point anyway).
    MigrateFromV5Screen *screen = open(true);
    MigrateFromV5View *view = screen->view();
    ASSERT_TRUE(testing::waitFor([&] { return settled(screen); }, 10000));
    // Differs from a list that was read and has nothing left, which gives the vaults state and the
    // empty label.
    EXPECT_EQ(view->state(), State::checkFailed);
    EXPECT_TRUE(view->checkFailedLabel()->isVisible());
    EXPECT_FALSE(view->checkFailedLabel()->text().isEmpty());
    EXPECT_TRUE(view->helpCard()->isVisible());
    ASSERT_TRUE(screen->backButton()->isVisible());
    harness.clickAt(screen->backButton());
    // The back button must return to the screen that was current before open() pushed this one.
    EXPECT_EQ(harness.navigator().current(), harness.home);
}

TEST_F(MigrationScreen, TheHelpCardOpensTheSupportMailWithTheDeviceInformation) {
    DesktopAddresses desktop;
    // The expected versions come from the same call on the same core, so the test holds on any
    // machine.
    const DeviceInfo info = testing::await(TrelvaneCore::instance(harness.core).getDeviceInfo());
    ASSERT_FALSE(info.osNameAndVersion.isEmpty());
    // Each label begins by closing the bracket of the value before it, so the joined body reads
    // "[OS: windows]", then "[OS version: ...]" on the next line, and so on.
    const struct {
        QLocale locale;
        QString subject;
        QString osVersion;
        QString appVersion;
        QString identifier;
    } cases[] = {
        {QLocale(QLocale::English), "About Trelvane",
         "]\n[OS version: ", "]\n[Trelvane version: ", "]\n[Device identifier: "},
        {QLocale(QLocale::French, QLocale::France), QStringLiteral("À propos d'Trelvane"),
         "]\n[Version d'OS: ", "]\n[Version d'Trelvane: ", "]\n[Identifiant d'appareil: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Comes before open(), so the screen is built in the language of the row.
        installTranslations(*QCoreApplication::instance(), c.locale);
        // The recorder serves both rows. An address left from the first would end the wait below
        // at once.
        desktop.urls.clear();
        MigrateFromV5Screen *screen = open();
        ASSERT_TRUE(testing::waitFor([&] { return settled(screen); }, 10000));
        // By the keyboard: Tab to the card, then Enter.
        screen->view()->helpCard()->setFocus();
        QTest::keyClick(screen->view()->helpCard(), Qt::Key_Return);
        ASSERT_TRUE(testing::waitFor([&] { return !desktop.urls.isEmpty(); }, 10000));
        const QString body = QStringLiteral("[OS: windows") + c.osVersion + info.osNameAndVersion +
                             c.appVersion + info.appVersion + c.identifier + kUuid +
                             QStringLiteral("]");
        ASSERT_EQ(desktop.urls.size(), 1);
        // Compares the link in its encoded form, so the escapes count too: the English subject
        // must read About%20Trelvane.
        EXPECT_EQ(desktop.urls[0].toString(QUrl::FullyEncoded),
                  QStringLiteral("mailto:support@trelvane.app?subject=") + component(c.subject) +
                      QStringLiteral("&body=") + component(body));
        EXPECT_TRUE(toasts.all.isEmpty());
        EXPECT_FALSE(harness.window->loading().isLoading());
        harness.navigator().pop();
    }
}

TEST_F(MigrationScreen, EachHelpMailFailureIsAnErrorToast) {
    // Each row breaks a different step and expects the toast prefix of that step.
    const struct {
        const char *what;
        bool deviceInfoFails;
        const char *prefix;
    } cases[] = {
        {"device information unreadable", true, "Unable to retrieve device info:\n"},
        {"no mail program", false, "Unable to open mailto link:\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The sink is shared by the rows, so an old toast would satisfy the wait and spoil the
        // count.
        toasts.all.clear();
        if (c.deviceInfoFails) {
            host.fake->fail(QStringLiteral("getDeviceType"),
                            PlatformException(QStringLiteral("unavailable")));
        } else {
            // Replaces the failure set by the first row, which would otherwise hide the mail
            // failure tested here.
            host.fake->answer(QStringLiteral("getDeviceType"), ChannelValue("desktop"));
        }
        // Only the browser is known to the desktop: nothing takes a mail address.
        DesktopAddresses desktop({QStringLiteral("http"), QStringLiteral("https")});
        MigrateFromV5Screen *screen = open();
        ASSERT_TRUE(testing::waitFor([&] { return settled(screen); }, 10000));
        harness.clickAt(screen->view()->helpCard());
        ASSERT_TRUE(testing::waitFor([&] { return !toasts.all.isEmpty(); }, 10000));
        // Exactly one toast: in the first row mail addresses have no taker either, but the failed
        // device information must end the attempt before that second error.
        ASSERT_EQ(toasts.all.size(), 1);
        EXPECT_EQ(toasts.all[0].type, NotificationType::error);
        EXPECT_TRUE(toasts.all[0].text.startsWith(QLatin1String(c.prefix)))
            << toasts.all[0].text.toStdString();
        // Some text must follow the prefix, so the cause is not lost.
        EXPECT_GT(toasts.all[0].text.size(), QString::fromLatin1(c.prefix).size());
        EXPECT_TRUE(desktop.urls.isEmpty());
        EXPECT_FALSE(harness.window->loading().isLoading());
        EXPECT_EQ(harness.navigator().current(), screen) << "the screen does not change";
        harness.navigator().pop();
    }
}

} // namespace
} // namespace trelvane::app::migration_screen_test
