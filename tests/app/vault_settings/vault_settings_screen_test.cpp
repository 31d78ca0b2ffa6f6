// The vault settings over the real engine and the personal-sync stand-in: the auto-lock and
// clipboard choices, renaming, the CSV export to a chosen file, the identifier row, deletion and
// the vault leaving the list; professional vaults in read-only mode and without the right to
// export.
#include "app/features/vault_settings/vault_settings_screen.h"

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "app/features/vault/auto_lock_delay.h"
#include "app/features/vault_list/vault_names.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/toggle_switch.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/pro_vault/model/raw_pro_vault_content.h"
#include "features/pro_vault/red_evora_orchestrator.h"
#include "testing/app/pending_operation.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/scripted_file_chooser.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"
#include "utils/trelvane_files.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;
using Toast = testing::RecordingToastSink::Toast;

using testing::SilentConnectivity;

struct VaultSettingsFixture : ::testing::Test {
    void SetUp() override {
        app.core.useMinimumDerivationLimitsForTests();
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
        testing::await(TrelvaneCore::initialize(app.core, engine));
        // Only the indexes are kept; tests look the vault up again through vault() each time they
        // need it.
        family = testing::await(registry().createPersoVault(QStringLiteral("Family"))).index();
        work = testing::await(registry().createPersoVault(QStringLiteral("Work"))).index();
        context().setToastSink(&toasts);
        context().setFileChooser(files);
        ASSERT_TRUE(out.isValid());
    }

    AppContext &context() { return app.window->app(); }
    TrelvaneCore &engine() { return TrelvaneCore::instance(app.core); }
    VaultListOrchestrator &registry() { return engine().vaultList(); }
    std::shared_ptr<PersoVaultOrchestrator> vault(std::int64_t index) {
        return engine().personalVault(index);
    }

    // Opens the settings of a personal vault, unlocked, as the vault screen's button does.
    VaultSettingsScreen *openPersonal(std::int64_t index) {
        // A vault that is already unlocked is left alone, so a test may open the settings whatever
        // state the vault is in.
        if (!vault(index)->value().unlocked()) {
            testing::await(vault(index)->authWithoutPassword());
        }
        return open(false, index);
    }
    VaultSettingsScreen *open(bool isPro, std::int64_t index) {
        // The screen's constructor receives nothing but the context, so the current vault has to
        // be set before the screen is built.
        context().setCurrentVault({isPro, index});
        // The member follows the last screen opened, and part() searches in that one. It is not
        // reset when the navigator drops the screen, so tests that leave the screen must stop
        // using part() and compare the navigator with the home screen instead.
        screen = new VaultSettingsScreen(context());
        app.navigator().push(screen);
        return screen;
    }

    // A professional vault known only to this run; read-only shows it as a legacy vault.
    void addProfessional(std::int64_t index, bool readOnly) {
        RedEvoraPublicDescription description(
            {.index = index,
             .deviceId = QStringLiteral("device-%1").arg(index),
             .email = QStringLiteral("ann@example.org"),
             .config = RedEvoraConfig({.bankName = QStringLiteral("Acme")}),
             .serverUrl = QStringLiteral("http://127.0.0.1:9"),
             .deviceMetadata = std::make_shared<const RedEvoraDeviceMetadata>()});
        auto controller = std::make_shared<RedEvoraOrchestrator>(app.core, description);
        // Empty content is enough to put the controller in read-only mode. Without this call it
        // holds only the description.
        if (readOnly) {
            controller->loadReadOnlyContent(RawRedEvoraContent());
        }
        // Placed straight into the registry's map, so no server takes part in adding the vault. An
        // entry with the same index would be replaced, hence the different indexes used by the
        // tests.
        registry().redEvoraOrchestrators().insertOrAssign(index, controller);
    }

    // Searches the whole tree under the current screen by object name and type. The result is null
    // when either does not match, which one test uses to show that a row does not exist.
    template <typename W = QWidget> W *part(const char *name) {
        return screen->findChild<W *>(QString::fromLatin1(name));
    }
    // Looks only in the topmost layer and gives null when none is open, so callers first wait for
    // dialogOpen().
    template <typename W = QWidget> W *inDialog(const char *name) {
        QWidget *top = app.layers().top();
        return top ? top->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    }
    bool dialogOpen(const char *objectName) {
        return app.layers().top() &&
               app.layers().top()->objectName() == QString::fromLatin1(objectName);
    }
    void press(const char *row) { QTest::mouseClick(part<QPushButton>(row), Qt::LeftButton); }
    // A flow counts as over only when the loading overlay is gone and no dialog layer remains;
    // checking one of them alone could pass between two steps of a flow.
    bool idle() { return !context().loading().isLoading() && app.layers().count() == 0; }

    // Exports through the settings with the scripted chooser answering `path`; waits until the
    // flow is over.
    void exportTo(std::optional<QString> path) {
        // The answer is set before the click, because the flow asks the chooser on its own once it
        // has started.
        files->answer(std::move(path));
        // The screen is already idle before the click, so waiting for idle alone could succeed
        // before anything has begun. A request count above this one proves that the flow reached
        // the chooser.
        const int before = files->requests.size();
        press("exportDataRow");
        ASSERT_TRUE(waitUntil([&] { return files->requests.size() > before; }));
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        // Lets the event loop run a little longer, so that anything posted at the end of the flow
        // has arrived before the caller checks the toasts.
        QTest::qWait(20);
    }
    QStringList vaultFiles(std::int64_t index) {
        QStringList names;
        for (const DirectoryEntry &entry :
             testing::await(TrelvaneFiles::listDirectoryContent(app.core))) {
            // The dot after the index is part of the prefix: for index 1, "v6-vault1." does not
            // match a file starting with "v6-vault10.", so one vault's files are not counted as
            // another's.
            if (entry.name().startsWith(QStringLiteral("v6-vault%1.").arg(index))) {
                names << entry.name();
            }
        }
        return names;
    }

    // Declared before the app and therefore destroyed after it: members go in reverse order, so
    // the server outlives the engine that was given its URL.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::shared_ptr<testing::ScriptedFileChooser> files =
        std::make_shared<testing::ScriptedFileChooser>();
    QTemporaryDir out;
    VaultSettingsScreen *screen = nullptr;
    // Stays at -1 until SetUp has created the vaults.
    std::int64_t family = -1;
    std::int64_t work = -1;
};

// Qt reports the owner's rights and the current user's rights as separate flags. For a file owned
// by the user running the test, mode 0600 shows up as all four.
QFile::Permissions ownerOnly() {
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
}

// The inode tells a replaced file from a rewritten one: writing in place keeps it, while renaming
// another file over the path changes it. A path that cannot be read gives 0.
ino_t inodeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(VaultSettingsFixture, RowsOfAPersonalVaultInOrder) {
    // Registered on the server by its first synchronisation.
    testing::await(vault(family)->launchFullSynchro());
    openPersonal(family);
    EXPECT_EQ(part<QLabel>("vaultSettingsHeader")->text(),
              QStringLiteral("Settings for vault Family"));
    EXPECT_EQ(part<QLabel>("vaultSettingsTitle")->text(), QStringLiteral("Settings"));
    const char *rows[] = {"vaultPasswordRow",   "autoLockRow",    "autolockWithSessionPreference",
                          "secureClipboardRow", "renameVaultRow", "exportDataRow",
                          "vaultIdentifierRow", "deleteVaultRow"};
    // Starts below zero so that a first row at the very top, y = 0, still passes the strict
    // comparison.
    int lastY = -1;
    for (const char *row : rows) {
        QWidget *widget = part(row);
        ASSERT_NE(widget, nullptr) << row;
        // Visibility is asked relative to the screen, so the answer does not depend on whether the
        // window itself is shown.
        EXPECT_TRUE(widget->isVisibleTo(screen)) << row;
        EXPECT_TRUE(widget->isEnabled()) << row;
        // Positions are converted to the screen's coordinates, since a widget's own y is relative
        // to its parent and rows may sit in different containers.
        const int y = widget->mapTo(screen, QPoint()).y();
        EXPECT_GT(y, lastY) << row;
        lastY = y;
    }
    auto *delays = part<QComboBox>("autoLockDelay");
    QStringList labels;
    for (int i = 0; i < delays->count(); ++i) {
        labels << delays->itemText(i);
    }
    // Joining the entries checks their wording, number and order in one comparison. Other tests
    // rely on this order when they choose a delay by its position.
    EXPECT_EQ(labels.join(u' '), QStringLiteral("0s 30s 1min 5min 15min 30min 1h 3h 6h 12h"));
    EXPECT_EQ(delays->currentText(), QStringLiteral("30min"));
    // Registered on the server: its identifier, ready to copy.
    const auto syncID = vault(family)->rawContent()->metadata.syncID();
    ASSERT_TRUE(syncID.has_value());
    EXPECT_EQ(part<QLabel>("vaultIdentifier")->text(), *syncID);
    EXPECT_EQ(part<ClipboardButton>("clipboardIconButton")->label(),
              QStringLiteral("Vault identifier"));
}

TEST_F(VaultSettingsFixture, NoIdentifierRowUntilTheVaultIsSynchronised) {
    // The request is dropped before the server handles it, and on every attempt, so retries cannot
    // register the vault either. The vault then exists locally without a sync identifier.
    sync.injectFault(QStringLiteral("/api2/create-perso-vault"),
                     trelvane::testing::HttpFault::dropBeforeHandling(),
                     trelvane::testing::HttpFault::kAlways);
    const std::int64_t offline =
        testing::await(registry().createPersoVault(QStringLiteral("Offline"))).index();
    openPersonal(offline);
    ASSERT_FALSE(vault(offline)->rawContent()->metadata.syncID().has_value());
    // The row exists but is hidden, so the test can check its visibility now and again later on
    // the same screen.
    EXPECT_FALSE(part("vaultIdentifierRow")->isVisibleTo(screen));

    // With the fault gone, a full synchronisation registers the vault. The screen stays open
    // throughout: the row has to appear by itself, without reopening the settings.
    sync.clearFaults();
    testing::await(vault(offline)->launchFullSynchro());
    const auto syncID = vault(offline)->rawContent()->metadata.syncID();
    ASSERT_TRUE(syncID.has_value());
    ASSERT_TRUE(waitUntil([&] { return part("vaultIdentifierRow")->isVisibleTo(screen); }));
    EXPECT_EQ(part<QLabel>("vaultIdentifier")->text(), *syncID);
}

TEST_F(VaultSettingsFixture, AutoLockAndClipboardChoicesAreStoredForTheVault) {
    openPersonal(family);
    auto *delays = part<QComboBox>("autoLockDelay");
    // Waits for the initial value to be shown before choosing another.
    ASSERT_TRUE(waitUntil([&] { return delays->currentText() == QStringLiteral("30min"); }));
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the signal is emitted by hand. Counting from zero in 0s, 30s, 1min, 5min, index 3
    // is five minutes, stored as 300 seconds.
    delays->setCurrentIndex(3);
    emit delays->activated(3);
    auto &settings = *LocalStorage::of(app.core).settings;
    // The choice is saved asynchronously, so the persisted value is polled rather than read once.
    ASSERT_TRUE(waitUntil([&] {
        return testing::await(LockDelayPersistor::getAutolockDelayInSeconds(
                   settings, static_cast<int>(family))) == 300;
    }));
    // The value held in memory must follow as well as the stored one.
    EXPECT_EQ(autoLockDelayProvider(context()).value(), 300);
    EXPECT_EQ(delays->currentText(), QStringLiteral("5min"));

    auto *clipboard = part<ToggleSwitch>("secureClipboardSwitch");
    // The secure clipboard is on by default, so a single click must turn it off and store false
    // for this vault.
    ASSERT_TRUE(clipboard->isOn());
    QTest::mouseClick(clipboard, Qt::LeftButton);
    EXPECT_FALSE(clipboard->isOn());
    ASSERT_TRUE(waitUntil([&] {
        return !testing::await(SecureClipboardPrefPersistor::isSecureClipboardActivated(
            settings, static_cast<int>(family)));
    }));
}

// A screen reader chooses a delay by its entry's action, the list closed or open; moving over the
// open list chooses nothing.
TEST_F(VaultSettingsFixture, AnAutoLockDelayIsChosenByItsEntrysAccessibleAction) {
    openPersonal(family);
    auto *delays = part<QComboBox>("autoLockDelay");
    ASSERT_TRUE(waitUntil([&] { return delays->currentText() == QStringLiteral("30min"); }));
    // Goes through the accessibility tree as a screen reader would: the combo box's first child is
    // the list, and the list's children are matched by name. The return after the action means
    // that the failure at the end is reached only when no entry has the text.
    const auto pressEntry = [&](const QString &text) {
        QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(delays);
        ASSERT_TRUE(combo && combo->childCount() > 0);
        QAccessibleInterface *list = combo->child(0);
        ASSERT_TRUE(list);
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *entry = list->child(i);
            if (entry && entry->text(QAccessible::Name) == text) {
                ASSERT_TRUE(entry->actionInterface());
                const QStringList names = entry->actionInterface()->actionNames();
                ASSERT_FALSE(names.isEmpty());
                entry->actionInterface()->doAction(names.first());
                return;
            }
        }
        FAIL() << "no entry " << text.toStdString();
    };
    auto &settings = *LocalStorage::of(app.core).settings;
    // Reads the persisted delay afresh on each call, so it can be polled until the write is done.
    const auto stored = [&] {
        return testing::await(
            LockDelayPersistor::getAutolockDelayInSeconds(settings, static_cast<int>(family)));
    };
    pressEntry(QStringLiteral("5min"));
    ASSERT_TRUE(waitUntil([&] { return stored() == 300; }));
    EXPECT_EQ(delays->currentText(), QStringLiteral("5min"));

    // Opens the list and moves its highlight to the first entry, "0s". Events are processed so
    // that a mistaken selection would show, yet the combo box must still read "5min".
    delays->showPopup();
    delays->view()->setCurrentIndex(delays->model()->index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(delays->currentText(), QStringLiteral("5min"));
    // This time the list is open. Entry 1 is "30s", and the stored value is compared with the
    // entry's own data, which holds the delay in seconds.
    pressEntry(delays->itemText(1));
    ASSERT_TRUE(waitUntil([&] { return stored() == delays->itemData(1).toInt(); }));
    EXPECT_EQ(delays->currentIndex(), 1);
    // Choosing through the action must also close the open list.
    EXPECT_FALSE(delays->view()->isVisible());
}

TEST_F(VaultSettingsFixture, RenamingKeepsTheSameNameRefusesATakenOneAndFollowsANewOne) {
    openPersonal(family);
    // The cases run in order on one vault, each starting from the name the previous one left.
    // Saving the unchanged name is silent, a name held by the other vault is refused with an
    // error, and only the last case really renames, so it has to stay last.
    const struct {
        const char *typed;
        QList<Toast> toasts;
        const char *nameAfter;
    } cases[] = {
        {"Family", {}, "Family"},
        {"Work", {{"Name \"Work\" is already used.", NotificationType::error}}, "Family"},
        {"Home", {{"Vault edited", NotificationType::success}}, "Home"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Toasts accumulate in the sink, so they are cleared to compare each case with its own
        // list alone.
        toasts.all.clear();
        press("renameVaultRow");
        ASSERT_TRUE(waitUntil([&] { return dialogOpen("textEditionDialog"); }));
        auto *field = inDialog<QLineEdit>("textEditionField");
        EXPECT_EQ(app.layers().top()->accessibleName(), QStringLiteral("New name of the vault"));
        field->setText(QString::fromUtf8(c.typed));
        QTest::mouseClick(inDialog<QPushButton>("textEditionSave"), Qt::LeftButton);
        // Covers refused and accepted names alike: in each case the dialog must have closed and
        // the loading ended.
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        QTest::qWait(20);
        EXPECT_EQ(toasts.all, c.toasts);
        // The name is checked both in the registry and in the open screen's header, which has to
        // follow the change without being reopened.
        EXPECT_EQ(vaultNameWithId(registry(), family), QString::fromUtf8(c.nameAfter));
        EXPECT_EQ(part<QLabel>("vaultSettingsHeader")->text(),
                  QStringLiteral("Settings for vault ") + QString::fromUtf8(c.nameAfter));
    }
}

TEST_F(VaultSettingsFixture, ExportWritesTheCsvForTheUserOnlyAndNothingOnCancel) {
    openPersonal(family);
    const QString fresh = out.filePath(QStringLiteral("fresh.csv"));

    // An empty answer stands for a cancelled dialog. The request is still recorded, so its title
    // and suggested name can be checked here, while no toast appears and the folder stays empty.
    exportTo(std::nullopt);
    EXPECT_TRUE(toasts.all.isEmpty());
    ASSERT_EQ(files->requests.size(), 1);
    EXPECT_EQ(files->requests[0].kind, testing::ScriptedFileChooser::Kind::save);
    EXPECT_EQ(files->requests[0].request.title, QStringLiteral("Trelvane CSV export"));
    EXPECT_EQ(files->requests[0].request.suggestedName, QStringLiteral("Trelvane-export.csv"));
    EXPECT_TRUE(files->requests[0].request.nameFilters.isEmpty());
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    exportTo(fresh);
    EXPECT_EQ(toasts.all,
              (QList<Toast>{{"Successfully exported data", NotificationType::success}}));
    QFile written(fresh);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The expected bytes come from a second export of the same unlocked vault, which works because
    // nothing changes the vault in between.
    const QByteArray expected = testing::await(vault(family)->generateExport()).toUtf8();
    EXPECT_EQ(written.readAll(), expected);
    // Makes sure that the comparison above was made on a real CSV with its header, not on two
    // empty results.
    EXPECT_TRUE(expected.contains("name,url,username,password,note,folder"));
    EXPECT_EQ(written.permissions() & ~(QFile::ReadOther | QFile::WriteOther), ownerOnly());
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Nothing else was left beside it.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("fresh.csv")});
}

TEST_F(VaultSettingsFixture, AnExistingChosenFileIsReplacedWholeOrLeftAsItWas) {
    openPersonal(family);
    const QString chosen = out.filePath(QStringLiteral("existing.csv"));
    // Gives the old file read rights for group and others on purpose. If the export kept the old
    // file's permissions, the check for owner-only access after the replacement would fail.
    auto writeOld = [&] {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("older content of the user\n");
        old.close();
        old.setPermissions(ownerOnly() | QFile::ReadGroup | QFile::ReadOther);
    };
    writeOld();
    // Taken before the export, to be compared with the inode found at the same path afterwards.
    const ino_t before = inodeOf(chosen);

    exportTo(chosen);
    EXPECT_EQ(toasts.all,
              (QList<Toast>{{"Successfully exported data", NotificationType::success}}));
    QFile replaced(chosen);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), testing::await(vault(family)->generateExport()).toUtf8());
    EXPECT_EQ(replaced.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // Renamed over it, not rewritten in place.
    EXPECT_NE(inodeOf(chosen), before);

    // A generation that fails (the vault was locked meanwhile) leaves the file as it was.
    writeOld();
    // The success toast of the first export is still in the sink and would spoil the comparison.
    toasts.all.clear();
    // Locked behind the open screen, so the row can still be pressed and the chooser still
    // answers; it is the generation of the data that fails.
    vault(family)->lock();
    exportTo(chosen);
    EXPECT_EQ(toasts.all, (QList<Toast>{{"Cannot generate export", NotificationType::error}}));
    QFile kept(chosen);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("older content of the user\n"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("existing.csv")});

    // A file that cannot be written is said, not passed over.
    testing::await(vault(family)->authWithoutPassword());
    toasts.all.clear();
    // The parent folder does not exist, so the file cannot be created. The vault has been unlocked
    // again first, so that the generation succeeds and the error can only come from writing.
    exportTo(out.filePath(QStringLiteral("missing-folder/export.csv")));
    EXPECT_EQ(toasts.all,
              (QList<Toast>{{"Cannot write the export file", NotificationType::error}}));
}

// A save dialog that answers when the test says so.
class PendingFileChooser : public testing::ScriptedFileChooser {
  public:
    // Suspends the export until the test completes the operation. It bypasses the recording of the
    // base chooser, so the test counts calls on the operation instead of looking at the requests.
    QCoro::Task<std::optional<QString>> saveFile(FileRequest) override {
        co_return co_await answer.run();
    }
    testing::PendingOperation<std::optional<QString>> answer;
};

TEST_F(VaultSettingsFixture, AScreenGoneWhileTheDialogIsOpenWritesAndRemovesNothing) {
    auto pending = std::make_shared<PendingFileChooser>();
    // Replaces the fixture's scripted chooser before the export starts.
    context().setFileChooser(pending);
    openPersonal(family);
    const QString chosen = out.filePath(QStringLiteral("kept.csv"));
    {
        QFile old(chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's own file\n");
    }
    press("exportDataRow");
    // The screen may be removed only once the export is waiting inside the chooser; popping it
    // earlier would test a flow that never reached the dialog.
    ASSERT_TRUE(waitUntil([&] { return pending->answer.calls() == 1; }));
    app.navigator().popToRoot();
    // The dialog answers with a valid path after the screen has gone, so the export resumes with
    // everything it needs to write except its screen.
    pending->answer.succeed(std::optional<QString>(chosen));
    ASSERT_TRUE(waitUntil([&] { return !context().loading().isLoading(); }));
    // Something that must not happen cannot be waited for, so the event loop gets 50 ms in which a
    // late write, removal or toast would show.
    QTest::qWait(50);
    QFile kept(chosen);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own file\n"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.csv")});
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(VaultSettingsFixture, DeletionReturnsToTheListAndRemovesTheVaultsFiles) {
    openPersonal(family);
    // Shows that the vault has files at the start; otherwise finding none after the deletion would
    // prove nothing.
    ASSERT_FALSE(vaultFiles(family).isEmpty());

    // Cancelled: nothing happens.
    press("deleteVaultRow");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("deletionConfirmationDialog"); }));
    QTest::mouseClick(inDialog<QPushButton>("deletionCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // After a cancel the same screen is still current and the vault keeps its name, so the second
    // attempt below starts from an unchanged state.
    EXPECT_EQ(app.navigator().current(), screen);
    EXPECT_TRUE(vaultNameWithId(registry(), family) == QStringLiteral("Family"));

    press("deleteVaultRow");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("deletionConfirmationDialog"); }));
    EXPECT_NE(app.layers().top()->findChild<QLabel *>(QStringLiteral("dialogMessage")), nullptr);
    QTest::mouseClick(inDialog<QPushButton>("deletionConfirm"), Qt::LeftButton);
    // From here on the settings screen has been left, so the checks use the navigator, the toasts
    // and the registry, not part().
    ASSERT_TRUE(waitUntil([&] { return app.navigator().current() == app.home; }));
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toasts.all,
              (QList<Toast>{{"Vault and associated data deleted", NotificationType::success}}));
    // A vault that is no longer in the list has an empty name.
    EXPECT_TRUE(vaultNameWithId(registry(), family).isEmpty());
    EXPECT_TRUE(vaultFiles(family).isEmpty());
    // The other vault's files must survive, which also shows that the deletion is limited to one
    // index.
    EXPECT_FALSE(vaultFiles(work).isEmpty());
}

TEST_F(VaultSettingsFixture, TheVaultLeavingTheListClosesTheScreen) {
    // The vault is deleted through the registry, not through the screen's own row. The screen must
    // notice that the vault has left the list and close, without the toast that belongs to its own
    // deletion.
    openPersonal(work);
    ASSERT_EQ(app.navigator().current(), screen);
    testing::await(registry().deletePersoVault(work));
    ASSERT_TRUE(waitUntil([&] { return app.navigator().current() == app.home; }));
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(VaultSettingsFixture, ProfessionalVaultsReadOnlyAndWithoutTheRightToExport) {
    addProfessional(1000, true);
    open(true, 1000);
    // The header joins the bank name and the email address given by addProfessional().
    EXPECT_EQ(part<QLabel>("vaultSettingsHeader")->text(),
              QStringLiteral("Settings for vault Acme - ann@example.org"));
    EXPECT_FALSE(part("vaultPasswordRow")->isEnabled());
    EXPECT_FALSE(part("exportDataRow")->isEnabled());
    // The rename row is not built at all for a professional vault, so the lookup gives null. The
    // identifier row below does exist and is merely hidden, so it is checked by its visibility.
    EXPECT_EQ(part("renameVaultRow"), nullptr);
    EXPECT_FALSE(part("vaultIdentifierRow")->isVisibleTo(screen));
    EXPECT_TRUE(part("autoLockDelay")->isEnabled());
    EXPECT_TRUE(part("deleteVaultRow")->isEnabled());
    // Not in the vault list: its absence from the list does not close the screen.
    testing::await(registry().editPersoVaultName(family, QStringLiteral("Home")));
    // Renaming the personal vault changed the list while this screen was open; the pause gives a
    // wrong closing time to happen.
    QTest::qWait(20);
    EXPECT_EQ(app.navigator().current(), screen);

    // An organisation that does not allow exports: the dialog, never the save dialog.
    addProfessional(1001, false);
    // Opens a second screen over the read-only one. From here part() looks in this new screen.
    open(true, 1001);
    // The row stays enabled without the right to export: the refusal comes as a dialog after the
    // press, whereas read-only mode disables the row itself.
    EXPECT_TRUE(part("exportDataRow")->isEnabled());
    press("exportDataRow");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("informationDialog"); }));
    const QString message =
        app.layers().top()->findChild<QLabel *>(QStringLiteral("dialogMessage"))->text();
    EXPECT_EQ(
        message,
        QStringLiteral("You are not authorized to export the data. Contact your administrator."));
    QTest::mouseClick(inDialog<QPushButton>("informationOk"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The chooser records each request it gets, so an empty list proves that the save dialog was
    // not asked for.
    EXPECT_TRUE(files->requests.isEmpty());
    EXPECT_TRUE(toasts.all.isEmpty());

    // A deletion that cannot revoke the device (no server answers) keeps the vault and the screen.
    press("deleteVaultRow");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("deletionConfirmationDialog"); }));
    QTest::mouseClick(inDialog<QPushButton>("deletionConfirm"), Qt::LeftButton);
    // Allows up to 15 seconds, since the deletion first has to try the server and fail before it
    // can report the error.
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }, 15000));
    EXPECT_EQ(toasts.all, (QList<Toast>{{"The vault deletion failed", NotificationType::error}}));
    EXPECT_EQ(app.navigator().current(), screen);
}

} // namespace
} // namespace trelvane::app
