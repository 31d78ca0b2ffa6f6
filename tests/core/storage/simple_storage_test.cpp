/*
 * Tests the settings store, and the typed persistors on top of it, against a real file in a
 * temporary folder. StorageFixture opens stores on one fixed path and can also read or write the
 * raw file, so a test sees both what the store answers and what lies on disk. Opening a second
 * store stands for a restart: it starts with nothing in memory, so its values must come from the
 * file. Damage and wrong types are checked through the recorded reports, which must not reveal any
 * content.
 */
#include "api/local_persistors/settings_persistors.h"
#include "api/local_persistors/simple_storage.h"
#include "errors/error_reporter.h"
#include "marker_protection.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::MarkerProtection;

namespace {

// The folder is declared before the path, which is computed from it, and is deleted together with
// the fixture.
struct StorageFixture {
    QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath("v6-settings.json");
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter =
        std::make_shared<trelvane::testing::RecordingReporter>();

    // The lambdas copy the path and the reporter pointer, so the store holds no reference to the
    // fixture. The first one is a coroutine that reads its copy from the lambda object, which
    // therefore has to live as long as the task.
    std::unique_ptr<SimpleStorage>
    open(std::shared_ptr<DataProtection> protection = std::make_shared<MarkerProtection>()) {
        const QString file = path;
        auto reporterRef = reporter;
        return std::make_unique<SimpleStorage>([file]() -> QCoro::Task<QString> { co_return file; },
                                               std::move(protection),
                                               [reporterRef] { return reporterRef; });
    }
    // Replaces the file without going through the store or its protection. A failed ASSERT leaves
    // this helper but not the calling test, which goes on with the failure recorded.
    void writeRaw(const QByteArray &content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file and an empty one both give empty bytes, so a test for absence has to use
    // QFile::exists.
    QByteArray raw() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Unprotecting fails the first `failures` times, as a key store that does not answer yet at the
// start of a session.
class FlakyProtection : public MarkerProtection {
  public:
    // Each failed attempt uses up one. With 3, three calls throw and the fourth goes through to
    // the base class.
    int failures = 0;
    // Being a coroutine, it does not throw at the call: the error is kept in the task and raised
    // where that task is awaited.
    QCoro::Task<QByteArray> unprotect(QByteArray stored) override {
        if (failures > 0) {
            --failures;
            throw std::runtime_error("the key store does not answer");
        }
        co_return co_await MarkerProtection::unprotect(std::move(stored));
    }
};

} // namespace

TEST(SimpleStorageTest, DefaultsWithoutAFileCreateNothing) {
    StorageFixture f;
    auto storage = f.open();
    // Each persistor brings its own default for a missing key: secure clipboard on, a delay of
    // 1800 seconds, the rest off or empty. If a read stored its default, the check for the file at
    // the end would fail.
    EXPECT_TRUE(await(SecureClipboardPrefPersistor::isSecureClipboardActivated(*storage, 1)));
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(*storage, 1)), 1800);
    EXPECT_TRUE(await(FoldingStatePersistor::getFoldingState(*storage, 1)).isEmpty());
    EXPECT_FALSE(await(HasPasswordPersistor::hasPassword(*storage, 1)));
    EXPECT_FALSE(await(LockWithSessionPersistor::getShouldAutolockWithSession(*storage, 1)));
    EXPECT_FALSE(await(JailbreakWarningPersistor::shouldNotShowJailbreakWarning(*storage)));
    EXPECT_FALSE(QFile::exists(f.path));
}

TEST(SimpleStorageTest, ValuesPersistProtectedAndKeepInsertionOrder) {
    StorageFixture f;
    {
        // The inner block destroys this store before the file is opened again.
        auto storage = f.open();
        await(SecureClipboardPrefPersistor::toggleSecureClipboard(*storage, 3, false));
        await(LockDelayPersistor::setAutolockDelayInSeconds(*storage, 3, 60));
        // The folder list is reduced to first occurrences in their order: b, a, b is stored as b,
        // a.
        await(FoldingStatePersistor::setFoldingState(*storage, 3, {"b", "a", "b"}));
        // The toggle sets the value it is given, it does not flip it. This second call comes after
        // other keys were added, to show where a changed key ends up in the file.
        await(SecureClipboardPrefPersistor::toggleSecureClipboard(*storage, 3, true));
    }
    EXPECT_TRUE(f.raw().startsWith("P1:"));
    // The Base64 alphabet used here has no underscore, so the key name cannot turn up in the
    // protected form by chance.
    EXPECT_FALSE(f.raw().contains("VAULT_3"));
    auto storage = f.open();
    EXPECT_TRUE(await(SecureClipboardPrefPersistor::isSecureClipboardActivated(*storage, 3)));
    // Vault 4 has no entry, so this is the default and not the value of vault 3.
    EXPECT_TRUE(await(SecureClipboardPrefPersistor::isSecureClipboardActivated(*storage, 4)));
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(*storage, 3)), 60);
    EXPECT_EQ(await(FoldingStatePersistor::getFoldingState(*storage, 3)), QStringList({"b", "a"}));
    // Setting an existing key keeps its place.
    const QByteArray plain = QByteArray::fromBase64(f.raw().mid(3));
    // The file was unwrapped by hand, cutting the three characters of "P1:" and decoding the rest.
    // The comparison is byte for byte, so it also fixes the compact form without spaces.
    EXPECT_EQ(plain,
              R"({"VAULT_3_SHOULD_USE_SECURE_CLIPBOARD":true,)"
              R"("VAULT_3_AUTO_LOCK_DELAY_IN_SECONDS":60,"VAULT_3_FOLDED_FOLDERS":["b","a"]})");
}

TEST(SimpleStorageTest, PlainFileIsReadAndProtectedAtTheNextWrite) {
    StorageFixture f;
    f.writeRaw(R"({"VAULT_1_HAS_PASSWORD":true})");
    auto storage = f.open();
    EXPECT_TRUE(await(HasPasswordPersistor::hasPassword(*storage, 1)));
    // A read accepts the plain form and leaves the file alone, so it stays plain until something
    // is set.
    EXPECT_FALSE(f.raw().startsWith("P1:"));
    await(HasPasswordPersistor::setHasPassword(*storage, 2, true));
    EXPECT_TRUE(f.raw().startsWith("P1:"));
}

TEST(SimpleStorageTest, RepairsBadFilesAndReportsOnceWithoutContent) {
    // Blank content counts as empty settings and not as damage, hence no report for it.
    struct Case {
        const char *content;
        bool hasPassword;
        int reports;
    } cases[] = {
        {R"({"VAULT_1_HAS_PASSWORD":true}xyz)", true, 1},             // stray characters removed
        {R"({"VAULT_1_HAS_PASSWORD":true,"secretKey":"k)", false, 1}, // cut off: empty
        {"{}", false, 0},
        {"  ", false, 0},
    };
    for (const auto &c : cases) {
        StorageFixture f;
        f.writeRaw(c.content);
        auto storage = f.open();
        EXPECT_EQ(await(HasPasswordPersistor::hasPassword(*storage, 1)), c.hasPassword)
            << c.content;
        // An ASSERT, since the first report is read below.
        ASSERT_EQ(f.reporter->reports.size(), c.reports) << c.content;
        if (c.reports) {
            // A fixed text. The cut-off row contains a "secretKey", which a message quoting the
            // file would expose.
            EXPECT_EQ(f.reporter->reports[0], "Settings file bad format");
        }
    }
}

TEST(SimpleStorageTest, DeletingAVaultKeepsOtherVaultsAndGlobals) {
    StorageFixture f;
    auto storage = f.open();
    // "VAULT_1" is also how the keys of vaults 10 and 12 begin. The deletion must match up to the
    // underscore, "VAULT_1_", or it would take their settings along.
    await(storage->set("VAULT_1_USES_BIOMETRY", true));
    await(storage->set("VAULT_10_USES_BIOMETRY", true));
    await(storage->set("VAULT_12_HAS_PASSWORD", true));
    await(storage->set("AUTHORIZED_SOCKET_CLIENTS", nlohmann::ordered_json::array()));
    await(storage->deleteAllSettingsAssociatedWithVault(1));
    EXPECT_FALSE(await(storage->getJson("VAULT_1_USES_BIOMETRY")).has_value());
    EXPECT_TRUE(await(storage->getJson("VAULT_10_USES_BIOMETRY")).has_value());
    EXPECT_TRUE(await(storage->getJson("VAULT_12_HAS_PASSWORD")).has_value());
    EXPECT_TRUE(await(storage->getJson("AUTHORIZED_SOCKET_CLIENTS")).has_value());
}

TEST(SimpleStorageTest, ConcurrentSetsBothLandAndTypeMismatchRaises) {
    StorageFixture f;
    auto storage = f.open();
    // QCoro tasks start running when called, so both sets are under way before the first is
    // awaited. The lambda has a name because its captures live in the lambda object and are used
    // until the task ends.
    auto both = [&]() -> QCoro::Task<void> {
        auto a = storage->set("A", 1);
        auto b = storage->set("B", 2);
        co_await std::move(a);
        co_await std::move(b);
    };
    await(both());
    // Read from the file by a new store: had the second set saved a state taken before the first,
    // one of the keys would be missing.
    auto reopened = f.open();
    EXPECT_EQ(await(reopened->get<int>("A")), 1);
    EXPECT_EQ(await(reopened->get<int>("B")), 2);
    // The stored 1 is a number, and a typed read refuses it instead of turning it into true.
    EXPECT_THROW(await(reopened->get<bool>("A")), nlohmann::json::type_error);
}

TEST(SimpleStorageTest, AnUnprotectFailureRaisesCachesNothingAndNeverOverwritesTheFile) {
    StorageFixture f;
    {
        auto storage = f.open();
        await(HasPasswordPersistor::setHasPassword(*storage, 1, true));
        await(storage->set("AUTHORIZED_SOCKET_CLIENTS", nlohmann::ordered_json::array({"ext"})));
    }
    const QByteArray stored = f.raw();
    auto protection = std::make_shared<FlakyProtection>();
    // One failure for each of the three operations below, each of which tries to open the file
    // once. The fourth attempt succeeds.
    protection->failures = 3;
    auto storage = f.open(protection);
    // Every kind of operation raises while the content cannot be opened, and none writes.
    EXPECT_THROW(await(HasPasswordPersistor::hasPassword(*storage, 1)), std::runtime_error);
    // A set writes the whole file back, so it must read the present content first. Taking a failed
    // read for empty settings would wipe every other key.
    EXPECT_THROW(await(LockDelayPersistor::setAutolockDelayInSeconds(*storage, 1, 60)),
                 std::runtime_error);
    EXPECT_THROW(await(storage->deleteAllSettingsAssociatedWithVault(1)), std::runtime_error);
    EXPECT_EQ(f.raw(), stored);

    // The next operation tries again and finds everything.
    EXPECT_TRUE(await(HasPasswordPersistor::hasPassword(*storage, 1)));
    await(LockDelayPersistor::setAutolockDelayInSeconds(*storage, 1, 60));
    // The new store must find the old flag and client list beside the new delay, which proves that
    // the set after the failures was merged into the full content.
    auto reopened = f.open();
    EXPECT_TRUE(await(HasPasswordPersistor::hasPassword(*reopened, 1)));
    EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(*reopened, 1)), 60);
    EXPECT_EQ(await(reopened->getJson("AUTHORIZED_SOCKET_CLIENTS")),
              nlohmann::ordered_json::array({"ext"}));
    // A failed unprotect goes to the caller as an exception and is not reported as a badly
    // formatted file.
    EXPECT_TRUE(f.reporter->reports.isEmpty());
}

TEST(SimpleStorageTest, AWronglyTypedDelayReadsAsAbsentAndIsReportedOnceWithoutItsValue) {
    // Integers that fit qint64 are accepted, even the negative -5, with no check of the range. To
    // the parser 60.0 is a floating-point value, so it is refused like 2.5. The long number is
    // 2^64 - 1, above the qint64 maximum of 9223372036854775807.
    struct Case {
        const char *stored;
        qint64 delay;
    } cases[] = {
        {"true", 1800},
        {"2.5", 1800},
        {"60.0", 1800},
        {R"("60")", 1800},
        {"[60]", 1800},
        {"null", 1800},
        {"18446744073709551615", 1800},
        {"60", 60},
        {"-5", -5},
    };
    for (const auto &c : cases) {
        StorageFixture f;
        // The stored text is inserted as raw JSON, so the row with quotes around 60 becomes a
        // string and the row without them a number.
        f.writeRaw(QByteArray(R"({"VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS":)") + c.stored + "}");
        auto storage = f.open();
        EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(*storage, 1)), c.delay)
            << c.stored;
        // The same read again on the same store: the result must not change, and the report count
        // below must still be 1.
        EXPECT_EQ(await(LockDelayPersistor::getAutolockDelayInSeconds(*storage, 1)), c.delay)
            << c.stored;
        // The default doubles as the sign of a refused value, so a row with a valid delay must use
        // a number other than 1800.
        if (c.delay == 1800) {
            ASSERT_EQ(f.reporter->reports.size(), 1) << c.stored;
            EXPECT_EQ(f.reporter->reports[0],
                      "Settings value of the wrong type: VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS");
            // The typed read of the store itself refuses the value instead of converting it.
            EXPECT_THROW(await(storage->get<qint64>("VAULT_1_AUTO_LOCK_DELAY_IN_SECONDS")),
                         nlohmann::json::type_error)
                << c.stored;
        } else {
            EXPECT_TRUE(f.reporter->reports.isEmpty()) << c.stored;
        }
    }
}
