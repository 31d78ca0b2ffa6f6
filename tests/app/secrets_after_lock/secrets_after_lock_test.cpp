// After "Lock vault", nothing of the master password typed into the unlock dialog nor of an
// account's password shown on the vault screen is left in this process's memory, freed blocks
// included. The vault is made by a second run of this program, so that its creation leaves
// nothing here: this process only ever sees the secrets through the window, as a person types
// and reads them.
#include "app/features/credentials/credential_list.h"
#include "app/features/credentials/credentials_view.h"
#include "app/features/internet_account/internet_account_form.h"
#include "app/features/internet_account/internet_account_screens.h"
#include "app/features/internet_account/internet_account_tile_content.h"
#include "app/features/vault/vault_screen.h"
#include "app/features/vault_selection/password_dialog.h"
#include "app/features/vault_selection/vault_selection.h"
#include "app/shell/app_context.h"
#include "app/shell/layer_host.h"
#include "app/widgets/clipboard_button.h"
#include "app/widgets/obscure_text_button.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "features/perso_vault/perso_vault_orchestrator.h"
#include "features/sync_notifier/sync_state.h"
#include "testing/app/awaited_answer.h"
#include "testing/app/recording_toast_sink.h"
#include "testing/await.h"
#include "testing/silent_connectivity.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/linux/process_memory_scan.h"
#include "trelvane_core.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sodium.h>

namespace trelvane::app {
namespace {

using test_support::waitUntil;
using testing::ProcessMemoryScan;

const char *const kMakerFolder = "TRELVANE_SECRETS_VAULT_FOLDER";
const QString kSecretsFile = QStringLiteral("/masked-secrets");
const QUrl kNoServer(QStringLiteral("http://127.0.0.1:9"));

using testing::SilentConnectivity;

TrelvaneCore::Options engineOptions() {
    TrelvaneCore::Options options;
    // Nothing answers there: a synchronisation fails at once.
    options.syncServerUrl = kNoServer;
    options.connectivitySource = [] { return std::make_unique<SilentConnectivity>(); };
    return options;
}

// Random letters and digits from `alphabet`, ASCII so that UTF-8 and Latin-1 are the same bytes;
// kept masked.
std::vector<std::uint8_t> maskedRandomText(std::size_t length, std::string_view alphabet) {
    std::vector<std::uint8_t> masked(length);
    for (std::uint8_t &byte : masked) {
        const char letter =
            alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
        byte = static_cast<std::uint8_t>(letter ^ ProcessMemoryScan::kMask);
    }
    return masked;
}

QString unmasked(const std::vector<std::uint8_t> &masked) {
    QString text;
    for (const std::uint8_t byte : masked) {
        text.append(QChar(static_cast<char16_t>(byte ^ ProcessMemoryScan::kMask)));
    }
    return text;
}

// The masked UTF-16 (little-endian) form of a masked text of letters and digits.
std::vector<std::uint8_t> utf16Of(const std::vector<std::uint8_t> &masked) {
    std::vector<std::uint8_t> utf16;
    for (const std::uint8_t byte : masked) {
        utf16.push_back(byte);
        utf16.push_back(ProcessMemoryScan::kMask);
    }
    return utf16;
}

// How many places hold a piece of each password, as UTF-8 and as UTF-16.
struct Counts {
    int masterUtf8 = 0;
    int masterUtf16 = 0;
    int accountUtf8 = 0;
    int accountUtf16 = 0;
    bool operator==(const Counts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Counts &counts) {
    return out << "master password " << counts.masterUtf8 << " UTF-8, " << counts.masterUtf16
               << " UTF-16; account password " << counts.accountUtf8 << " UTF-8, "
               << counts.accountUtf16 << " UTF-16";
}

// The second run: a vault "Family" with a master password and the account "Bank", both random,
// written masked beside the data folder for the first run to read.
TEST(SecretsVaultMaker, DISABLED_MakeVault) {
    const QString folder = qEnvironmentVariable(kMakerFolder);
    ASSERT_FALSE(folder.isEmpty());
    const std::vector<std::uint8_t> master =
        maskedRandomText(24, "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // Lower case and digits: the strength rating's lowered and l33t-read copies are the password
    // itself.
    const std::vector<std::uint8_t> account =
        maskedRandomText(20, "abcdefghijklmnopqrstuvwxyz0123456789");
    {
        CoreContext core(AppFlavor::dev, folder);
        core.useMinimumDerivationLimitsForTests();
        auto linuxHost = host::registerLinuxHost(core);
        testing::await(TrelvaneCryptographyV2::init());
        testing::await(TrelvaneCore::initialize(core, engineOptions()));
        TrelvaneCore &engine = TrelvaneCore::instance(core);
        const std::int64_t index =
            testing::await(engine.vaultList().createPersoVault(QStringLiteral("Family"))).index();
        auto vault = engine.personalVault(index);
        testing::await(vault->authWithoutPassword());
        testing::await(vault->registerPassword(unmasked(master)));
        testing::await(vault->createInternetAccount(
            QStringLiteral("ann"), QStringLiteral("Bank"), std::nullopt, QStringLiteral("0_0"),
            unmasked(account), std::nullopt, QStringList()));
        EXPECT_TRUE(waitUntil(
            [&] { return synchronizationState(core).value().kind() != SyncState::Kind::syncing; }));
        engine.lockAllVaults();
        testing::drainEngineWork();
    }
    QFile secrets(folder + kSecretsFile);
    ASSERT_TRUE(secrets.open(QIODevice::WriteOnly));
    secrets.write(QByteArray(reinterpret_cast<const char *>(master.data()),
                             static_cast<qsizetype>(master.size()))
                      .toHex() +
                  '\n' +
                  QByteArray(reinterpret_cast<const char *>(account.data()),
                             static_cast<qsizetype>(account.size()))
                      .toHex() +
                  '\n');
}

struct SecretsAfterLock : ::testing::Test {
    void SetUp() override {
        QProcess maker;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kMakerFolder), app.dir.path());
        maker.setProcessEnvironment(environment);
        maker.setProcessChannelMode(QProcess::ForwardedChannels);
        maker.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SecretsVaultMaker.DISABLED_MakeVault"),
                     QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_brief=1")});
        ASSERT_TRUE(maker.waitForFinished(120'000));
        ASSERT_EQ(maker.exitCode(), 0);
        QFile secrets(app.dir.path() + kSecretsFile);
        ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = secrets.readAll().split('\n');
        ASSERT_GE(lines.size(), 2);
        for (const char digit : QByteArray::fromHex(lines[0])) {
            master.push_back(static_cast<std::uint8_t>(digit));
        }
        for (const char digit : QByteArray::fromHex(lines[1])) {
            account.push_back(static_cast<std::uint8_t>(digit));
        }

        app.core.useMinimumDerivationLimitsForTests();
        testing::await(TrelvaneCryptographyV2::init());
        testing::await(TrelvaneCore::initialize(app.core, engineOptions()));
        context().setToastSink(&toasts);
        vault = TrelvaneCore::instance(app.core).vaultList().value().isEmpty()
                    ? nullptr
                    : TrelvaneCore::instance(app.core).personalVault(indexOf(
                          TrelvaneCore::instance(app.core).vaultList().value().constFirst()));
        ASSERT_TRUE(vault);
    }
    void TearDown() override { context().setToastSink(nullptr); }

    AppContext &context() { return app.window->app(); }

    // Types a masked text key by key, one character unmasked at a time.
    static void type(QLineEdit *field, const std::vector<std::uint8_t> &masked) {
        field->setFocus();
        for (const std::uint8_t byte : masked) {
            QTest::keyClick(field, static_cast<char>(byte ^ ProcessMemoryScan::kMask));
        }
    }

    // The vault unlocked through the password dialog, as a person does; its screen.
    VaultScreen *unlock() {
        auto resumed = std::make_shared<bool>(false);
        testing::keepVoid(onVaultSelected(context(), app.home, vault->description().index(), false),
                          resumed);
        if (!waitUntil([&] { return qobject_cast<PasswordDialog *>(app.layers().top()); })) {
            return nullptr;
        }
        auto *field = app.layers().top()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
        type(field, master);
        QTest::keyClick(field, Qt::Key_Return);
        if (!waitUntil([&] { return *resumed; }, 20'000) || !waitUntil([&] {
                return synchronizationState(app.core).value().kind() != SyncState::Kind::syncing;
            })) {
            return nullptr;
        }
        return qobject_cast<VaultScreen *>(app.navigator().current());
    }

    test_support::HostedApp app;
    testing::RecordingToastSink toasts;
    std::vector<std::uint8_t> master;
    std::vector<std::uint8_t> account;
    std::shared_ptr<PersoVaultOrchestrator> vault;
};

TEST_F(SecretsAfterLock, NothingOfTheTypedOrShownPasswordsOutlivesTheLock) {
    ProcessMemoryScan scan;
    scan.addMaskedNeedle(master);
    scan.addMaskedNeedle(utf16Of(master));
    scan.addMaskedNeedle(account);
    scan.addMaskedNeedle(utf16Of(account));
    const auto count = [&scan] {
        const std::vector<int> each = scan.hitsPerNeedle();
        return Counts{each[0], each[1], each[2], each[3]};
    };

    VaultScreen *screen = unlock();
    ASSERT_TRUE(screen);

    // The account's tile expanded, its password shown, then copied.
    auto *view = qobject_cast<CredentialsView *>(screen->tabBody());
    ASSERT_TRUE(view);
    const QString id = vault->value().unlocked()->internetAccounts().at(0).id();
    view->list()->tapItem(id);
    QCoreApplication::processEvents();
    QWidget *tile = view->list()->expandedTile(id);
    ASSERT_TRUE(tile);
    auto *content = tile->findChild<InternetAccountTileContent *>();
    ASSERT_TRUE(content && content->passwordCard());
    PasswordCard *card = content->passwordCard();
    app.clickAt(card->obscureButton());
    ASSERT_FALSE(card->isPasswordHidden());
    app.clickAt(card->copyButton());
    ASSERT_TRUE(waitUntil([&] { return !toasts.all.isEmpty(); }));
    // Another program takes the clipboard, as the 45 s clearing would.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::qWait(50);

    const Counts unlocked = count();
    EXPECT_GT(unlocked.accountUtf16, 0) << "the scan sees the account's password while shown";

    auto *lock = screen->findChild<QToolButton *>(QStringLiteral("vaultLockButton"));
    ASSERT_TRUE(lock);
    ASSERT_TRUE(waitUntil([&] { return lock->isEnabled(); }));
    app.clickAt(lock);
    ASSERT_TRUE(waitUntil([&] { return vault->value().unlocked() == nullptr; }));
    testing::drainEngineWork();
    QTest::qWait(200);

    EXPECT_EQ(count(), Counts{}) << "unlocked: " << unlocked;
}

// A password typed (hidden, as fields start) into the password dialog then cancelled, or into a
// new account's form then left by the back button; shown before leaving or not. A field shown
// keeps a copy of its text for display in the toolkit's own memory, which is freed as it is when
// the field changes: out of reach, that one copy may stay.
TEST_F(SecretsAfterLock, APasswordTypedIntoADialogOrAFormIsWipedWhenItCloses) {
    VaultScreen *screen = unlock();
    ASSERT_TRUE(screen);
    const auto openDialog = [&]() -> QLineEdit * {
        (void)testing::start(showPasswordDialog(screen, unlockTitle()));
        waitUntil([&] { return qobject_cast<PasswordDialog *>(app.layers().top()); });
        return app.layers().top()
                   ? app.layers().top()->findChild<QLineEdit *>(QStringLiteral("passwordField"))
                   : nullptr;
    };
    const auto showInDialog = [&] {
        app.clickAt(app.layers().top()->findChild<QWidget *>(QStringLiteral("passwordObscure")));
    };
    const auto cancelDialog = [&] {
        app.clickAt(app.layers().top()->findChild<QPushButton *>(QStringLiteral("passwordCancel")));
    };
    const auto openForm = [&]() -> QLineEdit * {
        auto *creation = new InternetAccountCreationScreen(context());
        app.navigator().push(creation);
        return creation->form()->passwordField();
    };
    const auto showInForm = [&] {
        qobject_cast<InternetAccountCreationScreen *>(app.navigator().current())
            ->form()
            ->passwordHidden()
            ->setValue(false);
    };
    const auto leaveForm = [&] { app.navigator().pop(); };
    constexpr std::size_t kLength = 24;
    // Pieces of one UTF-16 copy of the typed text.
    constexpr int kOneCopy = static_cast<int>(2 * kLength / ProcessMemoryScan::kPiece);
    const struct {
        const char *where;
        std::function<QLineEdit *()> open;
        std::function<void()> show;
        std::function<void()> leave;
        int utf16Left;
    } cases[] = {
        {"password dialog", openDialog, nullptr, cancelDialog, 0},
        {"password dialog, shown", openDialog, showInDialog, cancelDialog, kOneCopy},
        {"new account, shown", openForm, showInForm, leaveForm, kOneCopy},
    };
    for (const auto &row : cases) {
        const std::vector<std::uint8_t> typed =
            maskedRandomText(kLength, "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
        ProcessMemoryScan scan;
        scan.addMaskedNeedle(typed);
        scan.addMaskedNeedle(utf16Of(typed));
        QLineEdit *field = row.open();
        ASSERT_TRUE(field) << row.where;
        type(field, typed);
        if (row.show) {
            row.show();
            ASSERT_EQ(field->echoMode(), QLineEdit::Normal) << row.where;
        }
        EXPECT_GT(scan.hits(), 0) << row.where << ": the scan sees the typed text";
        row.leave();
        testing::drainEngineWork();
        QTest::qWait(200);
        EXPECT_EQ(scan.hitsPerNeedle(), (std::vector<int>{0, row.utf16Left})) << row.where;
    }
}

} // namespace
} // namespace trelvane::app
