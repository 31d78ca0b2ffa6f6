// The previous generation's vault list: reading "USERS", writing it back byte for byte as the
// legacy program expects, the migration's changes, and the deletion of a legacy vault's files and
// keychain items.
#include "exceptions/trelvane_core_exception.h"
#include "migrations/from_v5_to_v6/vault_list_v5.h"
#include "platform_interface/platform_errors.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "testing/recording_reporter.h"
#include "utils/core_context.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace trelvane;
using namespace std::chrono_literals;
using trelvane::testing::await;

namespace {

// The host as far as this list needs it: the data folder, and legacy keychain items held in
// memory, every read and deletion recorded in order.
class LegacyKeychainHost : public TrelvaneCorePlatform {
  public:
    explicit LegacyKeychainHost(QString folder) : m_folder(std::move(folder)) {}

    // A missing folder is reported as an empty optional, not as an exception; turning that into an
    // error is left to the caller.
    QCoro::Task<std::optional<QString>> getFilesDir(QString) override {
        if (folderGone) {
            co_return std::nullopt;
        }
        co_return m_folder;
    }

    QCoro::Task<KeychainGetResult> getKeychainItem(QString itemKey, QString, bool legacy) override {
        // Noted before the failure check, so a read that throws is in the record as well.
        reads << itemKey;
        EXPECT_TRUE(legacy);
        if (itemKey == failingRead) {
            throw PlatformException(QStringLiteral("read"));
        }
        // An unknown key is not an error here: `value` returns an empty optional, and the result
        // is a success that carries no item.
        co_return KeychainGetResult{std::nullopt, true, items.value(itemKey)};
    }

    // Answers later, as a real host does; some deletions fail, in both ways a host can fail.
    QCoro::Task<KeychainDeleteResult> deleteKeychainItem(QString itemKey, QString,
                                                         bool legacy) override {
        // Noted at the time of asking, before the wait, while `completedDeletions` grows only
        // after it. The gap between the two shows whether a caller waited for the deletions.
        deletions << itemKey;
        EXPECT_TRUE(legacy);
        // Suspending gives control back to the caller; without it every deletion would finish at
        // once and a test could not see that they are not awaited.
        co_await QCoro::sleepFor(5ms);
        if (itemKey.endsWith(QLatin1String(".accessCode"))) {
            throw PlatformException(QStringLiteral("gone"));
        }
        // The second way to fail: a result that says so, where the access code above throws. Of
        // the seven deletions for one vault, five therefore complete.
        if (itemKey == QLatin1String("oidcCache")) {
            co_return KeychainDeleteResult{QStringLiteral("no such item"), false};
        }
        // Removing an absent key does nothing and still counts as completed, so the count does not
        // depend on which items a test put in.
        items.remove(itemKey);
        ++completedDeletions;
        co_return KeychainDeleteResult{std::nullopt, true};
    }

    QHash<QString, std::optional<QString>> items;
    // The data folder can no longer be named: a file operation that needs it fails.
    bool folderGone = false;
    QString failingRead;
    QStringList reads;
    QStringList deletions;
    int completedDeletions = 0;

  private:
    QString m_folder;
};

// A list read from the fixture below.
const char kFixture[] = R"([
  {"id": 1, "name": "Perso é ✓", "type": "DEFAULT"},
  {"name": "Famille", "id": 2, "type": "OTHER", "hasBeenMigrated": null, "hasBeenReMigrated": true},
  {"id": 3, "name": "Sans type\u0001\"\/", "hasBeenMigrated": true, "hasBeenReMigrated": false,
   "hasBeenReReMigrated": null},
  {"type": "PRO", "id": 4, "deviceId": "dev-4", "email": "ann@example.org",
   "config": {"isSetupV2": true, "displayName": "Acme"}, "serverUrl": "https://org.example",
   "deviceMetadata": {"deviceName": "PC", "osVersion": "Windows 10", "appVersion": "5.2.0"}},
  {"id": 5, "deviceId": "dev-5", "type": "PRO", "email": "bob@example.org",
   "config": {"displayName": "Ünïcorp", "isSetupV2": null}, "serverUrl": "https://other.example",
   "deviceMetadata": {"deviceName": "Laptop", "osNameAndVersion": "Windows 11",
                      "appVersion": "5.3.1", "installType": "msi"},
   "oidcConfig": {"issuer": "https://id.example", "scopes": ["openid"]}, "hasBeenMigrated": false},
  {"id": 6, "name": "pro en minuscules", "type": "pro"}
])";

// What Python's json.dumps(list, separators=(",", ":"), ensure_ascii=False) writes for it.
const char kFixtureWritten[] =
    R"([{"id":1,"name":"Perso é ✓","type":"DEFAULT","hasBeenMigrated":false,"hasBeenReMigrated":false,"hasBeenReReMigrated":false},)"
    R"({"id":2,"name":"Famille","type":"DEFAULT","hasBeenMigrated":false,"hasBeenReMigrated":true,"hasBeenReReMigrated":false},)"
    R"({"id":3,"name":"Sans type\u0001\"/","type":"DEFAULT","hasBeenMigrated":true,"hasBeenReMigrated":false,"hasBeenReReMigrated":false},)"
    R"({"id":4,"deviceId":"dev-4","type":"PRO","email":"ann@example.org","config":{"displayName":"Acme","isSetupV2":true},"serverUrl":"https://org.example",)"
    R"("deviceMetadata":{"deviceName":"PC","osNameAndVersion":"Windows 10","osVersion":"Windows 10","appVersion":"5.2.0","installType":"store"},"oidcConfig":null,)"
    R"("hasBeenMigrated":false,"hasBeenReMigrated":false,"hasBeenReReMigrated":false},)"
    R"({"id":5,"deviceId":"dev-5","type":"PRO","email":"bob@example.org","config":{"displayName":"Ünïcorp","isSetupV2":false},"serverUrl":"https://other.example",)"
    R"("deviceMetadata":{"deviceName":"Laptop","osNameAndVersion":"Windows 11","osVersion":"Windows 11","appVersion":"5.3.1","installType":"msi"},)"
    R"("oidcConfig":{"issuer":"https://id.example","scopes":["openid"]},"hasBeenMigrated":false,"hasBeenReMigrated":false,"hasBeenReReMigrated":false},)"
    R"({"id":6,"name":"pro en minuscules","type":"DEFAULT","hasBeenMigrated":false,"hasBeenReMigrated":false,"hasBeenReReMigrated":false}])";

// The ids 3 and 30 are chosen because "user3" is a prefix of "user30": a deletion that matched by
// prefix without the dot would also take the other vault's files.
const char kTwoVaults[] =
    R"([{"id":3,"name":"Mine"},{"id":30,"deviceId":"d","type":"PRO","email":"a@b.c",)"
    R"("config":{"displayName":"Org"},"serverUrl":"https://o","deviceMetadata":)"
    R"({"deviceName":"PC","appVersion":"5.0.0"},"oidcConfig":{"k":"v"}}])";

// Tests put a "USERS" file in the data folder, read it through `list`, change the list, and then
// compare three things: the published value, the file, and what the host and the reporter
// recorded. Host and reporter are shared by every list built on this context, so tests clear their
// records between steps.
class LegacyVaultList : public ::testing::Test {
  protected:
    // The member `list` is already constructed when this runs, so it has to look up the host and
    // the reporter when it needs them and not in its constructor.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(folder));
        TrelvaneCorePlatform::setInstance(context, host);
        context.registry().registerSingleton<ErrorReporter>(reporter);
    }

    QString path(const QString &name) const { return QDir(folder).filePath(name); }
    // An ASSERT needs a function returning void, and its failure leaves only this helper, not the
    // calling test. The file is closed, and so flushed, on return.
    void write(const QString &name, const QByteArray &content) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QByteArray read(const QString &name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList fileNames() const {
        // Folders are listed along with files, so a test can see that a folder with a matching
        // name survives a deletion.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // A list read from `content`.
    VaultListV5 &loaded(const QByteArray &content) {
        // Replaces the file and reads it into the fixture's own list, which is returned for
        // convenience. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        write("USERS", content);
        EXPECT_TRUE(await(list.fetchVaultList()).has_value());
        return list;
    }
    static QList<std::int64_t> idsOf(const QList<AnyVaultDescriptionV5> &entries) {
        QList<std::int64_t> ids;
        for (const auto &entry : entries) {
            // An entry is either personal or professional; `descriptionOf` gives access to what
            // both kinds share, so the ids can be read without asking which kind it is.
            ids << descriptionOf(entry).id();
        }
        return ids;
    }
    // Professional entries compare their config by identity: compare what the file would hold.
    static std::string jsonOf(const QList<AnyVaultDescriptionV5> &entries) {
        return RawVaultListV5(entries).toJson().dump();
    }
    // Parses the file and writes it out again, so this compares entries and not bytes: spacing or
    // member order in the file goes unnoticed here. Tests that care about those read the file
    // directly.
    std::string jsonOnDisk() const {
        return jsonOf(
            VaultListV5::_parseVaultListData(QString::fromUtf8(read("USERS"))).vaultList());
    }
    template <class T> static const T &entryAt(const VaultListV5 &list, int i) {
        // `std::get` throws when the entry is of the other kind, so asking for a type also checks
        // it. Do not count on the reference after the list has changed; copy the entry if it has
        // to be compared later.
        return std::get<T>(list.value().at(i));
    }

    // The order of these members is needed: `folder` is built from `root`, `host` from `folder`,
    // and `list` from `context`. The data folder itself is made only in SetUp.
    QTemporaryDir root;
    QString folder = root.path() + "/data";
    CoreContext context{AppFlavor::prod, root.path()};
    std::shared_ptr<LegacyKeychainHost> host = std::make_shared<LegacyKeychainHost>(folder);
    std::shared_ptr<trelvane::testing::RecordingReporter> reporter =
        std::make_shared<trelvane::testing::RecordingReporter>();
    VaultListV5 list{context};
};

using Flags = VaultDescriptionV5::Flags;

} // namespace

// Goes once through read, change and write with every accepted shape. The fixture deliberately
// differs from what is written back in spacing, member order and missing members, so the byte
// comparison covers the defaults as well.
TEST_F(LegacyVaultList, ReadsEveryShapeAndWritesItBackCompactInTheLegacyMemberOrder) {
    QSignalSpy published(&list, &VaultListV5::valueChanged);
    write("USERS", kFixture);
    const std::optional<RawVaultListV5> parsed = await(list.fetchVaultList());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(parsed->vaultList(), list.value());
    EXPECT_EQ(list.vaultListFileData(), parsed);
    EXPECT_EQ(idsOf(list.value()), (QList<std::int64_t>{1, 2, 3, 4, 5, 6}));

    EXPECT_EQ(entryAt<PersoVaultPublicDescriptionV5>(list, 0).name(), QString("Perso é ✓"));
    // A null flag and an absent one both read as false; only the second flag is true in the file.
    // The entry's type "OTHER" makes it a personal one.
    EXPECT_EQ(entryAt<PersoVaultPublicDescriptionV5>(list, 1).flags(), (Flags{false, true, false}));
    EXPECT_EQ(entryAt<PersoVaultPublicDescriptionV5>(list, 5).name(), "pro en minuscules")
        << "only the exact type \"PRO\" is professional";
    const auto &pro = entryAt<RedEvoraPublicDescriptionV5>(list, 3);
    EXPECT_EQ(pro.config().displayName(), "Acme");
    EXPECT_TRUE(pro.config().isSetupV2());
    EXPECT_EQ(pro.config().toConfigV6().bankName(), "Acme");
    // This entry has only "osVersion", whose value is taken over for the newer member. The entry
    // after it has only "osNameAndVersion", and both names are written for each.
    EXPECT_EQ(pro.deviceMetadata()->osNameAndVersion(), "Windows 10");
    EXPECT_FALSE(pro.oidcConfig().has_value());
    EXPECT_EQ(entryAt<RedEvoraPublicDescriptionV5>(list, 4).oidcConfig()->dump(),
              R"({"issuer":"https://id.example","scopes":["openid"]})");

    // A change that touches no entry still rewrites the whole file and publishes.
    await(list.markVaultAsMigrated(999));
    // Some of what the rewrite changes: type "OTHER" becomes "DEFAULT", a missing "installType"
    // becomes "store", an escaped slash is written plain, and "displayName" comes before
    // "isSetupV2" whatever the order read.
    EXPECT_EQ(read("USERS"), QByteArray(kFixtureWritten));
    EXPECT_EQ(published.count(), 2);
    // Professional entries compare their config by identity, so this equality also shows that the
    // rewrite kept the same config objects and did not parse them anew.
    EXPECT_EQ(list.value(), parsed->vaultList());
    EXPECT_EQ(fileNames(), QStringList{"USERS"}) << "no temporary file is left behind";
    EXPECT_TRUE(reporter->reports.isEmpty());

    // What was written reads back to the same entries.
    EXPECT_EQ(
        jsonOf(VaultListV5::_parseVaultListData(QString::fromUtf8(kFixtureWritten)).vaultList()),
        kFixtureWritten);

    // A second list on the same context, which starts with nothing read although the fixture's own
    // list is loaded.
    VaultListV5 empty(context);
    write("USERS", " [ ] ");
    EXPECT_EQ(await(empty.fetchVaultList()), RawVaultListV5());
    EXPECT_EQ(empty.vaultListFileData(), RawVaultListV5()) << "an empty list is a list read";
}

TEST_F(LegacyVaultList, AFileThatCannotBeReadIsReportedAndOffersNoLegacyVault) {
    struct Case {
        const char *name;
        QByteArray content;
    };
    // Left without its closing brace on purpose: a case ends it with "}]" or first adds one more
    // member, as the sign-in configuration case does.
    const QByteArray pro = R"({"id":4,"deviceId":"d","type":"PRO","email":"a@b.c","config":)"
                           R"({"displayName":"Org"},"serverUrl":"https://o","deviceMetadata":)"
                           R"({"deviceName":"PC","appVersion":"5.0.0"})";
    // Each case spoils one thing. In the third, the first element is good, yet the whole list is
    // refused: leaving out only the bad entry would drop it from the file at the next rewrite. An
    // id written 1.0 is refused although its value is whole.
    const Case cases[] = {
        {"not JSON", "[{\"id\":1,"},
        {"not an array", R"({"id":1,"name":"a"})"},
        {"an element that is not an object", R"([{"id":1,"name":"a"},7])"},
        {"a personal entry without name", R"([{"id":1}])"},
        {"a personal id that is not an integer", R"([{"id":1.0,"name":"a"}])"},
        {"a personal id given as text", R"([{"id":"1","name":"a"}])"},
        {"a flag given as text", R"([{"id":1,"name":"a","hasBeenMigrated":"true"}])"},
        {"a professional entry without e-mail",
         "[" + QByteArray(pro).replace(R"("email":"a@b.c",)", "") + "}]"},
        {"a config without display name",
         "[" + QByteArray(pro).replace(R"("displayName":"Org")", "") + "}]"},
        {"device metadata that is not an object",
         "[" + QByteArray(pro).replace(R"({"deviceName":"PC","appVersion":"5.0.0"})", "[]") + "}]"},
        {"a sign-in configuration that is not an object", "[" + pro + R"(,"oidcConfig":"x"}])"},
        {"text that is not UTF-8", "[{\"id\":1,\"name\":\"\xff\xfe\"}]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write("USERS", c.content);
        // A new list for each case, so neither an earlier value nor an earlier refusal can
        // influence the result.
        VaultListV5 fresh(context);
        QSignalSpy published(&fresh, &VaultListV5::valueChanged);
        // The reporter is shared by all cases; without clearing it the count below would grow with
        // each one.
        reporter->reports.clear();

        // Reading does not throw on bad content: the caller gets an empty optional, and the cause
        // goes to the error reporter alone.
        EXPECT_EQ(await(fresh.fetchVaultList()), std::nullopt);
        EXPECT_TRUE(fresh.value().isEmpty());
        EXPECT_FALSE(fresh.vaultListFileData().has_value());
        EXPECT_EQ(published.count(), 0);
        // An ASSERT, because the next line takes the first report and must not index an empty
        // list.
        ASSERT_EQ(reporter->count(), 1);
        EXPECT_TRUE(reporter->reports[0].contains("legacy vault list cannot be read"));

        // Nothing may overwrite a file that was not understood.
        EXPECT_THROW(await(fresh.markVaultAsMigrated(1)), std::logic_error);
        EXPECT_THROW(await(fresh.deleteVaultV5(1)), std::logic_error);
        EXPECT_EQ(read("USERS"), c.content);
    }
    // The strict reader itself refuses them (UTF-8 is checked when the file is read).
    EXPECT_THROW(VaultListV5::_parseVaultListData("[{\"id\":1}]"), JsonReadError);
    EXPECT_ANY_THROW(VaultListV5::_parseVaultListData("[{\"id\":1,"));

    // A missing file is simply no legacy vault: no report, and no list to change.
    QFile::remove(path("USERS"));
    // Again a new list, since the fixture's own is never loaded in this test and the ones above
    // belong to their cases.
    VaultListV5 fresh(context);
    reporter->reports.clear();
    EXPECT_EQ(await(fresh.fetchVaultList()), std::nullopt);
    EXPECT_EQ(reporter->count(), 0);
    EXPECT_THROW(await(fresh.updateEmail(1, "x@y.z")), std::logic_error);
    // The question about keychain items needs a list that was read, as a change does; it throws
    // rather than answering "nothing missing" for an unknown list.
    EXPECT_THROW(await(fresh.hasAnyMissingKeychainItemOnWindows()), std::logic_error);
    // The refused change must not create the file either, as that would turn "no legacy vault"
    // into an empty list.
    EXPECT_FALSE(QFile::exists(path("USERS")));
}

TEST_F(LegacyVaultList, LegacyFilesAreReadWholeByTheirBareName) {
    write("user3.DATA", "contenu é");
    EXPECT_EQ(await(getFileContentV5(context, "user3.DATA")), "contenu é");
    // A try block instead of EXPECT_THROW, because the file name carried by the exception is
    // checked too. Without an exception ADD_FAILURE makes the test fail.
    try {
        await(getFileContentV5(context, "user4.DATA"));
        ADD_FAILURE() << "a missing file was read";
    } catch (const FileDoesNotExistException &missing) {
        EXPECT_EQ(missing.filename(), "user4.DATA");
    }
    // The name exists but is a folder, so the error is that it cannot be read, not that it is
    // missing.
    ASSERT_TRUE(QDir().mkpath(path("user5.DATA")));
    EXPECT_THROW(await(getFileContentV5(context, "user5.DATA")), ReadFileException);
}

TEST_F(LegacyVaultList, MigrationMarksAndNewAddressesKeepEverythingElse) {
    loaded(kFixture);
    // A copy, not a reference, since the entry is compared after the list has changed.
    const auto before = entryAt<RedEvoraPublicDescriptionV5>(list, 4);

    await(list.markVaultAsMigrated(1));
    await(list.markVaultAsMigrated(5));
    // Marking differs by kind: a personal entry gets all three flags, while a professional one,
    // checked next, gets only the first and loses its sign-in configuration.
    EXPECT_EQ(entryAt<PersoVaultPublicDescriptionV5>(list, 0).flags(), (Flags{true, true, true}));
    const auto &marked = entryAt<RedEvoraPublicDescriptionV5>(list, 4);
    EXPECT_EQ(marked.flags(), (Flags{true, false, false}));
    EXPECT_FALSE(marked.oidcConfig().has_value()) << "the sign-in configuration is dropped";
    // The config is compared as the shared object itself: marking hands on the same pointer and
    // does not build an equal config.
    EXPECT_EQ(marked.sharedConfig(), before.sharedConfig());
    EXPECT_EQ(marked.deviceMetadata(), before.deviceMetadata());

    await(list.updateEmail(4, "ann@new.example"));
    const auto &renamed = entryAt<RedEvoraPublicDescriptionV5>(list, 3);
    EXPECT_EQ(renamed.email(), "ann@new.example");
    EXPECT_EQ(renamed.deviceId(), "dev-4");
    EXPECT_EQ(renamed.config().displayName(), "Acme");

    // Each change was written, and the file holds exactly what is published.
    EXPECT_EQ(jsonOnDisk(), jsonOf(list.value()));
    // Kept as a snapshot as well: the refused change at the end must leave exactly these bytes.
    const QByteArray written = read("USERS");
    EXPECT_TRUE(written.contains(
        R"({"id":1,"name":"Perso é ✓","type":"DEFAULT","hasBeenMigrated":true,"hasBeenReMigrated":true,"hasBeenReReMigrated":true})"));
    EXPECT_TRUE(written.contains(
        R"("oidcConfig":null,"hasBeenMigrated":true,"hasBeenReMigrated":false,"hasBeenReReMigrated":false})"));

    // A personal entry has no address: refused before anything is written.
    QSignalSpy published(&list, &VaultListV5::valueChanged);
    EXPECT_THROW(await(list.updateEmail(2, "x@y.z")), std::invalid_argument);
    EXPECT_EQ(read("USERS"), written);
    EXPECT_EQ(published.count(), 0);
}

TEST_F(LegacyVaultList, ChangesStartedTogetherAllReachTheFile) {
    loaded(kFixture);
    // A QCoro task starts running when it is called, so all three changes are under way before the
    // first is awaited. Each has to build on the result of the one before; working from the list
    // as it was at the start, the last write would undo the others.
    auto first = list.markVaultAsMigrated(2);
    auto second = list.updateEmail(4, "ann@new.example");
    auto third = list.deleteVaultV5(6);
    // A task can be moved but not copied, hence the moves into `await`.
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    const RawVaultListV5 onDisk =
        VaultListV5::_parseVaultListData(QString::fromUtf8(read("USERS")));
    EXPECT_EQ(jsonOf(onDisk.vaultList()), jsonOf(list.value()));
    EXPECT_EQ(idsOf(onDisk.vaultList()), (QList<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(
        std::get<PersoVaultPublicDescriptionV5>(onDisk.vaultList()[1]).hasBeenReReMigrated());
    EXPECT_EQ(std::get<RedEvoraPublicDescriptionV5>(onDisk.vaultList()[3]).email(),
              "ann@new.example");
    trelvane::testing::processEventsFor(100ms); // the keychain deletions of vault 6 end
}

TEST_F(LegacyVaultList, AFailedWriteLeavesTheListAsTheFileHasIt) {
    loaded(kFixture);
    QSignalSpy published(&list, &VaultListV5::valueChanged);
    // A folder in place of the file: the replacing rename fails, whoever runs the test.
    ASSERT_TRUE(QFile::remove(path("USERS")));
    // A file cannot be renamed over a folder, and this one is not even empty. Taking away write
    // permission instead would not stop a test run as root.
    ASSERT_TRUE(QDir().mkpath(path("USERS/inside")));

    EXPECT_ANY_THROW(await(list.markVaultAsMigrated(1)));
    EXPECT_ANY_THROW(await(list.deleteVaultV5(2)));
    // The write comes before publishing: when it fails no signal is sent and the value stays as it
    // was, so listeners never see a state that the file does not hold.
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(idsOf(list.value()), (QList<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(list.vaultListFileData()->vaultList(), list.value());
    EXPECT_FALSE(entryAt<PersoVaultPublicDescriptionV5>(list, 0).hasBeenMigrated());
    EXPECT_TRUE(host->deletions.isEmpty()) << "nothing of vault 2 is deleted";

    // Once the file can be written, the next change carries only what succeeded.
    ASSERT_TRUE(QDir(path("USERS")).removeRecursively());
    // Vault 3 already had its first flag, so what matters is that the file is written anew, with
    // neither the failed mark of vault 1 nor the failed deletion of vault 2 in it.
    await(list.markVaultAsMigrated(3));
    const RawVaultListV5 onDisk =
        VaultListV5::_parseVaultListData(QString::fromUtf8(read("USERS")));
    EXPECT_EQ(idsOf(onDisk.vaultList()), (QList<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(descriptionOf(onDisk.vaultList()[0]).hasBeenMigrated());
    EXPECT_EQ(jsonOf(onDisk.vaultList()), jsonOf(list.value()));
}

TEST_F(LegacyVaultList, DeletingAVaultRemovesItsLegacyFilesAndKeysOnly) {
    loaded(kTwoVaults);
    // Of these, the three names starting with "user3." and vault 3's pending key pair are to go.
    // The others come close without matching: another id, no dot after the id, or a "v6-" name of
    // another kind.
    for (const char *name :
         {"user3.DATA", "user3.document_1_front", "user3.KEY_SALT", "user30.DATA", "user3DATA",
          "v6-user3.DATA", "v6-vault3.data", "v6-legacyVault3.pendingSharingKeyPair.txt",
          "v6-legacyVault30.pendingSharingKeyPair.txt"}) {
        write(name, "x");
    }
    // This name starts with "user3." too, but it is a folder, and the deletion takes files only.
    ASSERT_TRUE(QDir().mkpath(path("user3.folder")));
    host->items = {{"user3.keySalt", "salt"}, {"user30.devicePrivateKey", "key"}};
    QSignalSpy published(&list, &VaultListV5::valueChanged);

    await(list.deleteVaultV5(3));
    EXPECT_EQ(idsOf(list.value()), QList<std::int64_t>{30});
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(jsonOnDisk(), jsonOf(list.value()));
    // The expected order is that of character codes: "USERS" sorts before the lower-case names,
    // and "user3." before "user30" because the dot comes before the digits.
    EXPECT_EQ(fileNames(), (QStringList{"USERS", "user3.folder", "user30.DATA", "user3DATA",
                                        "v6-legacyVault30.pendingSharingKeyPair.txt",
                                        "v6-user3.DATA", "v6-vault3.data"}));
    EXPECT_LT(host->deletions.size(), 7) << "the keychain deletions are not awaited";

    // All seven are asked for in order, each failure ignored.
    for (int i = 0; i < 100 && host->completedDeletions < 5; ++i) {
        // Lets the event loop run in steps of 5 ms, at most 100 of them, until the five deletions
        // that can succeed are done. The last key asked for is one of those five, so by then all
        // seven have been asked for.
        trelvane::testing::processEventsFor(5ms);
    }
    EXPECT_EQ(
        host->deletions,
        (QStringList{"user3.PASSWORD", "user3.accessCode", "user3.passwordBackupPrivateKey",
                     "user3.devicePrivateKey", "user3.keySalt", "oidcCache", "user3.AES_KEY"}));
    EXPECT_EQ(host->completedDeletions, 5);
    EXPECT_FALSE(host->items.contains("user3.keySalt"));
    // The other vault's key is still there, so the keys are matched by the whole id and not by its
    // first digit.
    EXPECT_TRUE(host->items.contains("user30.devicePrivateKey"));
}

TEST_F(LegacyVaultList, AFailedFileDeletionStillDeletesTheVaultsKeys) {
    loaded(kTwoVaults);
    write("user3.DATA", "x");
    host->items = {{"user3.keySalt", "salt"}, {"user3.devicePrivateKey", "key"}};
    // A first change names the list file once for all; then only the search for the vault's
    // files fails.
    await(list.markVaultAsMigrated(30));
    // From here on the host cannot name the data folder. The list file was already located by the
    // change above, so removing the entry still succeeds and only the step after it fails.
    host->folderGone = true;

    EXPECT_THROW(await(list.deleteVaultV5(3)), ReadFilesDirectoryException);
    // Although the call throws, the entry is already gone: the list is written before the vault's
    // files are searched for. A caller must not take the exception to mean that the vault is still
    // listed.
    EXPECT_EQ(idsOf(list.value()), QList<std::int64_t>{30});
    for (int i = 0; i < 100 && host->completedDeletions < 5; ++i) {
        trelvane::testing::processEventsFor(5ms);
    }
    EXPECT_EQ(host->deletions.size(), 7);
    // Both stored keys are gone, so the key deletions do not depend on the file deletion having
    // worked.
    EXPECT_TRUE(host->items.isEmpty());
}

TEST_F(LegacyVaultList, AMissingLegacyKeyIsFoundOnlyAmongVaultsNeverMigrated) {
    loaded(kFixture);
    // Vaults 2 and 3 carry a flag; 1 and 6 are personal, 4 and 5 professional.
    host->items = {{"user1.keySalt", "s"},
                   {"user4.devicePrivateKey", "k"},
                   {"user5.devicePrivateKey", "k"},
                   {"user6.keySalt", "s"}};
    // The key looked for depends on the kind: "keySalt" for a personal vault and
    // "devicePrivateKey" for a professional one. Vaults 2 and 3 have no item in the host, so
    // reading either would have changed the answer to true.
    EXPECT_FALSE(await(list.hasAnyMissingKeychainItemOnWindows()));
    EXPECT_EQ(host->reads, (QStringList{"user1.keySalt", "user4.devicePrivateKey",
                                        "user5.devicePrivateKey", "user6.keySalt"}));

    host->reads.clear();
    // Removes the second key in list order, so the record can show that the search ends there and
    // vaults 5 and 6 are not asked about.
    host->items.remove("user4.devicePrivateKey");
    EXPECT_TRUE(await(list.hasAnyMissingKeychainItemOnWindows()));
    EXPECT_EQ(host->reads, (QStringList{"user1.keySalt", "user4.devicePrivateKey"}))
        << "the first missing key answers";

    host->failingRead = "user1.keySalt";
    // The host's own exception comes out as the migration's type; a read that fails is neither
    // "missing" nor "present".
    EXPECT_THROW(await(list.hasAnyMissingKeychainItemOnWindows()), ReadKeyChainItemException);

    // The failing read of vault 1 and the missing key of vault 4 are both still set up. Marking
    // the two vaults takes them out of the search, so neither matters any more.
    await(list.markVaultAsMigrated(1));
    await(list.markVaultAsMigrated(4));
    EXPECT_FALSE(await(list.hasAnyMissingKeychainItemOnWindows()));

    VaultListV5 empty(context);
    write("USERS", "[]");
    await(empty.fetchVaultList());
    host->reads.clear();
    // An empty list that was read answers false without asking the host, unlike a list never read,
    // which throws.
    EXPECT_FALSE(await(empty.hasAnyMissingKeychainItemOnWindows()));
    EXPECT_TRUE(host->reads.isEmpty());
}

TEST_F(LegacyVaultList, EntriesCompareAsTheMigrationScreensExpect) {
    const PersoVaultPublicDescriptionV5 perso(1, "a");
    EXPECT_EQ(perso, perso.migrated()) << "flags do not make another vault";
    // Equal entries must have equal hashes, or a hash container would treat them as different; so
    // the flags have to stay out of the hash as well.
    EXPECT_EQ(std::hash<PersoVaultPublicDescriptionV5>{}(perso),
              std::hash<PersoVaultPublicDescriptionV5>{}(perso.migrated()));
    EXPECT_NE(perso, PersoVaultPublicDescriptionV5(2, "a"));
    EXPECT_NE(perso, PersoVaultPublicDescriptionV5(1, "b"));

    loaded(kTwoVaults);
    const auto &pro = entryAt<RedEvoraPublicDescriptionV5>(list, 1);
    EXPECT_NE(AnyVaultDescriptionV5(perso), AnyVaultDescriptionV5(pro));
    // A copy of the fields that still points to the same config object, which is why the entry
    // built from it can equal the original.
    auto fields = pro.fields();
    fields.id = 99;
    fields.flags = Flags{true, true, true};
    EXPECT_EQ(RedEvoraPublicDescriptionV5(fields), pro) << "id and flags are not compared";
    EXPECT_EQ(std::hash<RedEvoraPublicDescriptionV5>{}(RedEvoraPublicDescriptionV5(fields)),
              std::hash<RedEvoraPublicDescriptionV5>{}(pro));
    // Vault 30 has a sign-in configuration and marking drops it, so here the marked entry differs,
    // while for a personal entry it stays equal.
    EXPECT_NE(pro.migrated(), pro) << "the sign-in configuration is compared";
    // A new object with the same content: nothing but the pointer has changed, and the entries are
    // no longer equal. This is why the tests above compare lists from two separate reads through
    // `jsonOf`.
    fields.config = std::make_shared<const RedEvoraConfigV5>(pro.config());
    EXPECT_NE(RedEvoraPublicDescriptionV5(fields), pro) << "the config is compared by identity";
}
