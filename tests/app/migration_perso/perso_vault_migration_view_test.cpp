// The personal tab of the migration screen over the real engine, real legacy files in the data
// folder and the personal-sync stand-in: migrating without password, with the password dialog,
// with the documents offer, under a taken name, and deleting.
#include <gtest/gtest.h>

#include "tests/core/migration_v5_perso_open/legacy_perso_fixture.h"

#include "app/features/migration/perso_vault_migration_view.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/shell/layer_host.h"
#include "app/shell/loading_overlay.h"
#include "app/shell/navigator.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/no_password_master_password.h"
#include "linux/legacy_cipher.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/app/scripted_file_chooser.h"
#include "testing/await.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "trelvane_core.h"
#include "utils/trelvane_files.h"

// The legacy file writer of the engine's tests, built into this program as well.
#include "tests/core/migration_v5_perso_open/legacy_perso_fixture.cpp"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <variant>

namespace trelvane::app::migration_perso_test {
namespace {

using test_support::waitUntil;
using testing::await;
using testing::LegacyPersoFolder;

// Moves legacy personal vaults into the engine's current vault list through the migration view,
// starting from files that the tests write themselves. writeLegacy() has to run before show(),
// because the view is built from the descriptions collected in listed. A migration is then started
// by a row's button or by migrate(), and the dialogs on its way are answered with press(). Results
// are read from the toasts, from the old and new vault lists, from exported files and from the
// loading overlay, which must be hidden whenever a dialog waits or a flow has ended.
const QString kPassword = QStringLiteral("l3gacy passw0rd");
// One account in the legacy JSON form. The line break inside the raw string falls between two
// members, where JSON allows white space.
const char kContent[] = R"({"accounts":[{"id":1,"value":{"displayedName":"Mail","login":"ann",
    "password":"s3cret","url":"mail.example.org"}}]})";

// start() is empty, so this source reports no change of connectivity and the state of the test
// machine's network does not enter the tests.
class QuietConnectivity : public ConnectivitySource {
  public:
    void start() override {}
};

// Used on both sides: writePicture() encrypts with it and the vault content carries it as
// bigStuffAesKey. The two must agree or the exported picture could not be decrypted.
QByteArray documentKey() {
    return QByteArray(64, '\x2a');
}

struct PersoMigrationTest : ::testing::Test {
    void SetUp() override {
        // Set before the cryptography and the engine start, so that the derivations of the tests
        // run under the lowered limits.
        app.core.useMinimumDerivationLimitsForTests();
        await(TrelvaneCryptographyV2::init());
        ASSERT_TRUE(sync.start());
        TrelvaneCore::Options engine;
        engine.syncServerUrl = sync.baseUrl();
        engine.connectivitySource = [] { return std::make_unique<QuietConnectivity>(); };
        await(TrelvaneCore::initialize(app.core, engine));
        // The writer is bound to the same folder that the engine reads its files from, which is
        // why it is created here and not with the fixture.
        legacy.emplace(await(TrelvaneFiles::filesDir(app.core)));
        context().setToastSink(&toasts);
        context().setFileChooser(chooser);
        // An overlay can come and go between two checks, so its messages are collected as they are
        // shown. An overlay without a message is recorded as an empty string and still counts.
        QObject::connect(&context().loading(), &LoadingNotifier::changed, &context().loading(),
                         [this] {
                             if (context().loading().isLoading()) {
                                 overlays << context().loading().message().value_or(QString());
                             }
                         });
    }
    void TearDown() override {
        // Closing the layers lets a flow that still waits on a dialog come to its end.
        app.layers().closeAll();
        // The sink is declared after app and is therefore destroyed before it, so the context must
        // let go of the pointer first.
        context().setToastSink(nullptr);
    }

    AppContext &context() { return app.window->app(); }
    TrelvaneCore &engine() { return TrelvaneCore::instance(app.core); }

    // The legacy list file and the vaults' files; `password` empty for a vault without one.
    void writeLegacy(std::int64_t id, const QString &name, const QString &password,
                     const QString &content = QString::fromUtf8(kContent)) {
        // The list file is written anew on each call from everything collected so far, so a second
        // call adds a vault and keeps the first one listed.
        listed.append(PersoVaultPublicDescriptionV5(id, name));
        QFile file(await(TrelvaneFiles::getV5File(app.core, QStringLiteral("USERS"))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QList<AnyVaultDescriptionV5> entries;
        for (const auto &description : listed) {
            entries.append(description);
        }
        file.write(QByteArray::fromStdString(RawVaultListV5(entries).toJson().dump()));
        file.close();
        // The engine has to read the list again, since the file was changed behind its back.
        await(engine().vaultListV5().fetchVaultList());
        if (password.isEmpty()) {
            legacy->writeVault(id, noPasswordMasterPassword(), content,
                               LegacyPersoFolder::SaltIn::file);
            legacy->write(QStringLiteral("user%1.ENCRYPTION_DEROGATION").arg(id), "NO_PASSWORD");
        } else {
            legacy->writeVault(id, password, content, LegacyPersoFolder::SaltIn::file);
        }
    }

    // Wraps the view in a plain page, since the navigator takes screens. It also replaces the view
    // member, so the other helpers act on the page shown last.
    PersoVaultMigrationView *show(bool hiddenSettingsUnlocked = false) {
        auto *page = new Screen;
        page->setObjectName(QStringLiteral("migrationHost"));
        auto *layout = new QVBoxLayout(page);
        view = new PersoVaultMigrationView(context(), listed, hiddenSettingsUnlocked, page);
        layout->addWidget(view);
        app.navigator().push(page);
        return view;
    }
    QListView *list() {
        return view->findChild<QListView *>(QStringLiteral("persoVaultMigrationList"));
    }
    QStringList rowNames() {
        QStringList names;
        for (int row = 0; row < list()->model()->rowCount(); ++row) {
            names << list()->model()->index(row, 0).data().toString();
        }
        return names;
    }
    // The real button over the current row, when that row is `vaultName`'s.
    QPushButton *rowButton(const QString &vaultName, const char *objectName) {
        // A single real button per action serves the whole list and moves with the current row.
        // Its accessible description names the vault it stands for, so the button is returned just
        // when that is the one asked for.
        auto *button = view->findChild<QPushButton *>(QString::fromLatin1(objectName));
        return button && button->isVisible() && button->accessibleDescription() == vaultName
                   ? button
                   : nullptr;
    }
    // As a person does: a tap on the row's name makes it current, then its real button.
    QPushButton *selectRow(const QString &vaultName, const char *objectName) {
        const int row = static_cast<int>(rowNames().indexOf(vaultName));
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        // The list handles the mouse on its viewport, and visualRect is in the same coordinates.
        // Twenty pixels from the left edge lands on the name, away from the action buttons.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + 20, rect.center().y()));
        return rowButton(vaultName, objectName);
    }
    // Calls the view's flow directly, without a button. The flag is shared because the flow runs
    // on after this method returns. An id that is not in listed starts nothing, so the flag stays
    // false and the caller's wait runs out.
    std::shared_ptr<bool> migrate(std::int64_t id) {
        auto ended = std::make_shared<bool>(false);
        for (const auto &description : listed) {
            if (description.id() == id) {
                testing::keepVoid(view->migratePersoVault(description), ended);
            }
        }
        return ended;
    }
    // Looks at the top layer alone: a dialog covered by another one counts as absent.
    Layer *dialog(const char *objectName) {
        Layer *top = app.layers().top();
        return top && top->objectName() == QLatin1String(objectName) ? top : nullptr;
    }
    // Waits for the dialog first, as the flow may still be reading and decrypting files. A failed
    // assertion leaves this helper but not the calling test.
    void press(const char *dialogName, const char *buttonName) {
        ASSERT_TRUE(waitUntil([&] { return dialog(dialogName) != nullptr; }, 20'000)) << dialogName;
        auto *button = dialog(dialogName)->findChild<QPushButton *>(buttonName);
        ASSERT_NE(button, nullptr) << buttonName;
        app.clickAt(button);
    }
    QStringList personalVaultNames() {
        QStringList names;
        for (const auto &description : engine().vaultList().value()) {
            // The list can hold other kinds of vault, and get_if passes over those.
            if (const auto *perso = std::get_if<PersoVaultPublicDescription>(&description)) {
                names << perso->name();
            }
        }
        return names;
    }
    QStringList toastTexts() {
        QStringList texts;
        for (const auto &toast : toasts.all) {
            texts << toast.text;
        }
        return texts;
    }
    bool overlayShown() { return context().loading().isLoading(); }
    void writePicture(std::int64_t id, const QString &documentId, const QByteArray &picture) {
        // The picture is stored as the text of a data URI, and it is that text which is encrypted.
        // Vault 11 with document d1 gives the file user11.document_d1_front.
        const QString text =
            QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(picture.toBase64());
        legacy->write(QStringLiteral("user%1.document_%2_front").arg(id).arg(documentId),
                      host::LegacyCipher::encryptWithKey(text, documentKey()).toUtf8());
    }

    // Declared before app so that it is destroyed after it: the server outlives the engine that
    // talks to it.
    testing::PersonalSyncStandIn sync;
    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    // Shared with the context, while the tests keep their own hold on it to set answers and read
    // the requests.
    std::shared_ptr<testing::ScriptedFileChooser> chooser =
        std::make_shared<testing::ScriptedFileChooser>();
    std::optional<LegacyPersoFolder> legacy;
    // Feeds both the legacy list file and the view, so the two start out with the same vaults.
    QList<PersoVaultPublicDescriptionV5> listed;
    // Owned by its page through the Qt parent.
    PersoVaultMigrationView *view = nullptr;
    QStringList overlays;
};

TEST_F(PersoMigrationTest, ShowsTheNoticeTheHeadingAndOneRowPerVault) {
    writeLegacy(3, QStringLiteral("Perso"), QString());
    writeLegacy(4, QStringLiteral("Family"), QString());
    show();
    EXPECT_EQ(view->objectName(), QStringLiteral("persoVaultMigrationView"));
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("persoVaultMigrationHeading"))->text(),
              QStringLiteral("The following vaults need to be (re)migrated:"));
    EXPECT_EQ(rowNames(), (QStringList{"Perso", "Family"}));
    EXPECT_EQ(list()->accessibleName(), QStringLiteral("Vaults to migrate"));
    // The first row is current at start and carries the real buttons.
    ASSERT_NE(rowButton("Perso", "persoVaultMigrate"), nullptr);
    // The click makes the second row current, which moves the one pair of real buttons there; that
    // is why the same button is no longer found for "Perso" a few lines below.
    ASSERT_NE(selectRow("Family", "persoVaultMigrate"), nullptr);
    EXPECT_EQ(rowButton("Family", "persoVaultMigrate")->text(), QStringLiteral("(RE)MIGRATE"));
    EXPECT_EQ(rowButton("Family", "persoVaultMigrate")->accessibleName(),
              QStringLiteral("(RE)MIGRATE"));
    EXPECT_EQ(rowButton("Family", "persoVaultDelete")->accessibleName(), QStringLiteral("Delete"));
    EXPECT_EQ(rowButton("Perso", "persoVaultMigrate"), nullptr);

    app.navigator().pop();
    // The second page differs just in the unlocked flag, which changes the heading from a need to
    // an offer.
    show(true);
    EXPECT_EQ(view->findChild<QLabel *>(QStringLiteral("persoVaultMigrationHeading"))->text(),
              QStringLiteral("The following vaults can be migrated again:"));
}

TEST_F(PersoMigrationTest, AVaultWithoutPasswordMigratesWithoutAnyDialog) {
    writeLegacy(3, QStringLiteral("Perso"), QString());
    show();
    bool dialogSeen = false;
    app.clickAt(selectRow("Perso", "persoVaultMigrate"));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The flag is updated on every poll of the wait and stays true once set, so a dialog
            // that opened and closed again before the toast still counts.
            dialogSeen = dialogSeen || app.layers().count() > 0;
            // Both conditions are needed, because the toast and the hiding of the overlay are
            // separate steps of the flow.
            return !toasts.all.isEmpty() && !overlayShown();
        },
        60'000));
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(toastTexts(), QStringList{"Vault Perso successfully migrated"});
    EXPECT_EQ(personalVaultNames(), QStringList{"Perso"});
    ASSERT_FALSE(overlays.isEmpty());
    EXPECT_EQ(overlays.first(),
              QStringLiteral("Migrating Perso\nThis should not last more than a minute (except if "
                             "you really have a lot of shared items or recipients)"));
    // The legacy entry is kept and marked as migrated; it is not taken off the list.
    EXPECT_TRUE(std::get<PersoVaultPublicDescriptionV5>(engine().vaultListV5().value().at(0))
                    .flags()
                    .hasBeenMigrated);
}

TEST_F(PersoMigrationTest, AVaultWithAPasswordAsksForIt) {
    writeLegacy(5, QStringLiteral("Secret"), kPassword);
    show();

    // Left through "Forgotten password": nothing migrated, the overlay hidden.
    auto first = migrate(5);
    ASSERT_TRUE(waitUntil([&] { return dialog("passwordDialog") != nullptr; }, 20'000));
    // The overlay has to step aside while the dialog is open, or it would cover the field the user
    // must type in.
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(dialog("passwordDialog")->accessibleName(),
              QStringLiteral("Type your master password to continue"));
    press("passwordDialog", "passwordForgotten");
    ASSERT_TRUE(waitUntil([&] { return *first; }));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(toastTexts(), QStringList{"You do not have a password backup."});
    // Leaving the dialog ends the flow without creating a half-made vault.
    EXPECT_TRUE(personalVaultNames().isEmpty());

    // A wrong password keeps the dialog open; the right one migrates.
    toasts.all.clear();
    // Starts again on the same vault, which shows that the abandoned attempt left the legacy files
    // usable.
    auto second = migrate(5);
    ASSERT_TRUE(waitUntil([&] { return dialog("passwordDialog") != nullptr; }, 20'000));
    auto *field = dialog("passwordDialog")->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("wrong"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *error =
                dialog("passwordDialog")->findChild<QLabel *>(QStringLiteral("passwordError"));
            // The error label may not exist until there is something to tell, hence the check for
            // null before its text.
            return error && !error->text().isEmpty();
        },
        20'000));
    // Without this the right password would be typed after whatever the failed try left in the
    // field.
    field->clear();
    QTest::keyClicks(field, kPassword);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return *second; }, 60'000));
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(toastTexts(), QStringList{"Vault Secret successfully migrated"});
    EXPECT_EQ(personalVaultNames(), QStringList{"Secret"});
}

TEST_F(PersoMigrationTest, AViewGoneWhileTheDialogWaitsEndsTheFlowWithTheOverlayHidden) {
    writeLegacy(5, QStringLiteral("Secret"), kPassword);
    show();
    auto ended = migrate(5);
    ASSERT_TRUE(waitUntil([&] { return dialog("passwordDialog") != nullptr; }, 20'000));
    // The migration screen rebuilds its tabs when the legacy list changes.
    delete view;
    // The flow is suspended in the dialog when its view dies, so on waking it has to notice this
    // and stop. The view pointer dangles from here on, and none of the checks below goes through
    // it.
    ASSERT_TRUE(waitUntil([&] { return *ended; }));
    EXPECT_EQ(app.layers().count(), 0);
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(personalVaultNames().isEmpty());
    // The user chose nothing, so neither success nor failure is announced.
    EXPECT_TRUE(toasts.all.isEmpty());
}

TEST_F(PersoMigrationTest, TheDocumentsOfferDecidesWhatIsExportedAndMigrated) {
    QTemporaryDir exports;
    // Not a complete image: the test compares bytes and nothing has to draw it. The bytes above
    // 0x7f would show any conversion to text on the way.
    const QByteArray picture = QByteArrayLiteral("\xff\xd8\xff picture");
    // The document's title and id both return in the name of the exported file, and the key is the
    // one its picture is encrypted with.
    const QString content =
        QStringLiteral(R"({"documents":[{"id":"d1","value":{"title":"ID card"}}],
        "bigStuffAesKey":"%1"})")
            .arg(QString::fromLatin1(documentKey().toBase64()));
    struct Case {
        const char *name;
        std::int64_t id;
        const char *button;
        // What the folder chooser will answer; nullopt stands for leaving it without a choice.
        std::optional<QString> folder;
        bool migrated;
        bool exported;
    };
    // Asking for the download and then choosing no folder stops the migration as well, so the
    // documents are not left behind unnoticed. Refusing the download migrates without a file and
    // without opening the chooser, so the answer prepared for that row goes unused.
    const QList<Case> cases{
        {"download, then no folder", 10, "documentsDownload", std::nullopt, false, false},
        {"download into a folder", 11, "documentsDownload", exports.path(), true, true},
        {"do not download", 12, "documentsDoNotDownload", std::nullopt, true, false},
    };
    // All the vaults are written before the view is built, since one view serves the three cases.
    for (const Case &c : cases) {
        writeLegacy(c.id, QStringLiteral("Docs %1").arg(c.id), QString(), content);
        writePicture(c.id, "d1", picture);
    }
    show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The toasts and the chooser's requests are emptied so that the counts below belong to
        // this case alone.
        toasts.all.clear();
        chooser->requests.clear();
        // Prepared before the flow starts, because the chooser is asked as soon as the download
        // button is pressed.
        chooser->answer(c.folder);
        auto ended = migrate(c.id);
        ASSERT_TRUE(
            waitUntil([&] { return dialog("documentsMigrationDialog") != nullptr; }, 20'000));
        EXPECT_FALSE(overlayShown());
        auto *refuse = dialog("documentsMigrationDialog")
                           ->findChild<QPushButton *>(QStringLiteral("documentsDoNotDownload"));
        auto *accept = dialog("documentsMigrationDialog")
                           ->findChild<QPushButton *>(QStringLiteral("documentsDownload"));
        EXPECT_EQ(refuse->text(), QStringLiteral("DO NOT DOWNLOAD"));
        EXPECT_EQ(accept->text(), QStringLiteral("DOWNLOAD MY DOCS"));
        press("documentsMigrationDialog", c.button);
        ASSERT_TRUE(waitUntil([&] { return *ended; }, 60'000));
        EXPECT_FALSE(overlayShown());

        const QString vaultName = QStringLiteral("Docs %1").arg(c.id);
        EXPECT_EQ(personalVaultNames().contains(vaultName), c.migrated);
        // A migration stopped at the chooser gives no toast at all, not even an error.
        EXPECT_EQ(toastTexts(), c.migrated ? QStringList{QStringLiteral("Vault %1 successfully "
                                                                        "migrated")
                                                             .arg(vaultName)}
                                           : QStringList());
        // The title "ID card" loses its space, then come the legacy vault id, the document id and
        // the side: IDcard_11_d1_front.jpg for the second case.
        const QString pictureFile =
            QDir(exports.path()).filePath(QStringLiteral("IDcard_%1_d1_front.jpg").arg(c.id));
        EXPECT_EQ(QFile::exists(pictureFile), c.exported);
        if (c.exported) {
            QFile file(pictureFile);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The bytes must survive the whole way through Base64, encryption and back.
            EXPECT_EQ(file.readAll(), picture);
        }
        const bool downloadPressed = QLatin1String(c.button) == "documentsDownload";
        // Fatal on a wrong count, since the first request is read just below.
        ASSERT_EQ(chooser->requests.size(), downloadPressed ? 1 : 0);
        if (downloadPressed) {
            EXPECT_EQ(chooser->requests[0].kind, testing::ScriptedFileChooser::Kind::folder);
            EXPECT_EQ(chooser->requests[0].request.title,
                      QStringLiteral("Where do you want to export your documents?"));
        }
    }
}

TEST_F(PersoMigrationTest, ATakenNameGetsTheRecoveredSuffixButTheToastNamesTheLegacyVault) {
    // A current vault takes the name first, so the migrated one has to give way.
    await(engine().vaultList().createPersoVault(QStringLiteral("Perso")));
    writeLegacy(3, QStringLiteral("Perso"), QString());
    show();
    auto ended = migrate(3);
    ASSERT_TRUE(waitUntil([&] { return *ended; }, 60'000));
    // The vault that was there keeps its name; the suffix goes to the newcomer.
    EXPECT_EQ(personalVaultNames(), (QStringList{"Perso", "Perso (recovered)"}));
    EXPECT_EQ(toastTexts(), QStringList{"Vault Perso successfully migrated"});
}

TEST_F(PersoMigrationTest, DeletionAsksFirst) {
    writeLegacy(3, QStringLiteral("Perso"), QString());
    show();
    // The path is taken before the deletion, so the end of the test can check that the file itself
    // is gone and not just the list entry.
    const QString dataFile =
        await(TrelvaneFiles::getV5File(app.core, QStringLiteral("user3.DATA")));

    app.clickAt(selectRow("Perso", "persoVaultDelete"));
    press("deletionConfirmationDialog", "deletionCancel");
    // Nothing should happen after a cancel, so there is no event to wait for; the pause gives a
    // wrongly started deletion time to show.
    QTest::qWait(50);
    EXPECT_EQ(engine().vaultListV5().value().size(), 1);
    EXPECT_TRUE(toasts.all.isEmpty());

    // The row is still current after the cancel, so its real button is there without another
    // selection.
    app.clickAt(rowButton("Perso", "persoVaultDelete"));
    ASSERT_TRUE(waitUntil([&] { return dialog("deletionConfirmationDialog") != nullptr; }));
    QStringList texts;
    // The question is looked for among all the labels of the dialog, so the check does not depend
    // on which of them carries it.
    for (auto *label : dialog("deletionConfirmationDialog")->findChildren<QLabel *>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(
        QStringLiteral("Are you sure you want to delete this vault? This action is final.")));
    press("deletionConfirmationDialog", "deletionConfirm");
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{"Vault and associated data deleted"});
    EXPECT_TRUE(engine().vaultListV5().value().isEmpty());
    EXPECT_FALSE(QFile::exists(dataFile));
    EXPECT_FALSE(overlayShown());
}

// The rows' buttons are painted: a click on one acts on its own row; the real buttons follow the
// current row, and the keyboard reaches them from the list.
TEST_F(PersoMigrationTest, EachRowActsOnItsOwnVault) {
    writeLegacy(3, QStringLiteral("Perso"), QString());
    writeLegacy(4, QStringLiteral("Family"), QString());
    show();
    // Kept for the whole test: it is the same widget throughout, and its description and place
    // change as the current row does.
    QPushButton *remove = rowButton("Perso", "persoVaultDelete");
    ASSERT_NE(remove, nullptr);
    // A button's position is relative to its parent, while the row rectangles are in viewport
    // coordinates, so it is mapped before the two are compared.
    const auto inViewport = [&](QWidget *button) {
        return QRect(list()->viewport()->mapFrom(button->parentWidget(), button->pos()),
                     button->size());
    };

    // The painted "Delete" of the second row, where the real one is not.
    const QRect second = list()->visualRect(list()->model()->index(1, 0));
    auto *rows = qobject_cast<PersoVaultToMigrate *>(list()->itemDelegate());
    ASSERT_NE(rows, nullptr);
    // The place is asked from the delegate that paints the row, so the test follows the layout and
    // holds no pixel numbers of its own.
    const QPoint painted = rows->buttonRect(second, PersoVaultMigrationAction::remove).center();
    // Makes sure that the click below falls on paint and not on the real button, which still
    // stands on the first row.
    EXPECT_FALSE(inViewport(remove).contains(painted));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, painted);
    press("deletionConfirmationDialog", "deletionConfirm");
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    EXPECT_EQ(toastTexts(), QStringList{"Vault and associated data deleted"});
    ASSERT_EQ(engine().vaultListV5().value().size(), 1);
    EXPECT_EQ(std::get<PersoVaultPublicDescriptionV5>(engine().vaultListV5().value().at(0)).name(),
              QStringLiteral("Perso"));
    // The click made the row current: the real buttons stand over its painted ones.
    EXPECT_EQ(list()->currentIndex().row(), 1);
    EXPECT_EQ(remove->accessibleDescription(), QStringLiteral("Family"));
    EXPECT_TRUE(second.contains(inViewport(remove)));

    // Keyboard: from the list, Tab goes to "(RE)MIGRATE" then "Delete".
    list()->setCurrentIndex(list()->model()->index(0, 0));
    EXPECT_EQ(remove->accessibleDescription(), QStringLiteral("Perso"));
    QWidget *next = list()->nextInFocusChain();
    // The focus chain also holds widgets that take no focus. Tab passes over them, and the loop
    // does the same to find where it would really stop.
    while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
        next = next->nextInFocusChain();
    }
    ASSERT_EQ(next, rowButton("Perso", "persoVaultMigrate"));
    // Goes one step past the migrate button before skipping again, otherwise the loop would stop
    // where it already is.
    next = next->nextInFocusChain();
    while (next != nullptr && next->focusPolicy() == Qt::NoFocus) {
        next = next->nextInFocusChain();
    }
    EXPECT_EQ(next, remove);
}

} // namespace
} // namespace trelvane::app::migration_perso_test
