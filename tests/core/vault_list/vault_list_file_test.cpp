// The vault list file, its index rules and the personal vaults of the registry, through the
// facade of one or more simulated devices.
#include "vault_list_test_support.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"

#include <optional>

namespace trelvane::vault_list_test {
namespace {

using testing::await;

// Checks the vault registry of simulated devices by what it publishes and by the exact text of its
// vaults.json. A test makes a Device with its own context and data folder, writes prepared files
// before the start where the case needs them, and reaches the registry once the facade has
// started. The text read back is compared byte for byte, so member order and spacing count. The
// last test leaves the list file and follows locking, down to a lock that arrives in the middle of
// an unlock.
const QByteArray kEmptyList = R"({"nextVaultIndex":1,"persoVaultList":[],"redEvoraList":[]})";

// Adds a personal vault at the next index, as a creation does once the engine built it.
std::int64_t addPerso(Device &device, const QString &name) {
    auto &registry = device.registry();
    // Asking for an index does not write the list; the addition on the next line moves the stored
    // counter. A number asked for and not used leaves the file as it was.
    const std::int64_t index = await(registry.getNextVaultIndex());
    await(registry._addPersoVault(persoController(device, index, name)));
    return index;
}

TEST(VaultListFile, AFreshDataFolderGetsTheEmptyListAndNoController) {
    Device device;
    TrelvaneCore &core = device.start();
    EXPECT_EQ(device.read("vaults.json"), kEmptyList);
    EXPECT_TRUE(core.vaultList().value().isEmpty());
    EXPECT_TRUE(core.vaultList().persoVaultOrchestrators().isEmpty());
    EXPECT_TRUE(core.vaultList().redEvoraOrchestrators().isEmpty());
    EXPECT_EQ(core.runningBackgroundTasks(), 0);
    EXPECT_EQ(await(core.vaultList().getNextVaultIndex()), 1);

    // The start's log lines, in order.
    const QStringList lines = device.logLines();
    // Compares line ends, so whatever a log line holds before its message does not matter. The
    // first match wins, and -1 stands for a message that is missing.
    const auto at = [&](const QString &text) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].endsWith(text)) {
                return i;
            }
        }
        return qsizetype(-1);
    };
    // Without this assertion a missing first message would give -1, and the comparison below would
    // pass wherever the second one stood.
    ASSERT_GE(at("initializing TrelvaneCore"), 0) << lines.join('\n').toStdString();
    EXPECT_GT(at("Will update device Metadata"), at("initializing TrelvaneCore"));
}

TEST(VaultListFile, IndexesGrowPastDeletionsAndLeftoverFiles) {
    Device device;
    device.start();
    auto &registry = device.registry();
    EXPECT_EQ(addPerso(device, "One"), 1);
    EXPECT_EQ(addPerso(device, "Two"), 2);
    await(registry.deletePersoVault(1));
    // The counter stays at 3 although vault 1 is gone, so a deleted index is not handed out again.
    EXPECT_EQ(
        device.read("vaults.json"),
        R"({"nextVaultIndex":3,"persoVaultList":[{"index":2,"name":"Two"}],"redEvoraList":[]})");
    // The deleted vault's controller stays in the map for the rest of the run.
    EXPECT_TRUE(registry.persoVaultOrchestrators().contains(1));

    // A leftover file of vault 3 makes 3 taken; the skip is not written until an addition.
    device.write("vault3.DATA.txt", "left over");
    EXPECT_EQ(await(registry.getNextVaultIndex()), 4);
    EXPECT_TRUE(device.read("vaults.json").startsWith(R"({"nextVaultIndex":3,)"));
    // Adding at 4 stores 4 + 1 = 5, so the counter passes the skipped 3 in the same write.
    EXPECT_EQ(addPerso(device, "Four"), 4);
    EXPECT_TRUE(device.read("vaults.json").startsWith(R"({"nextVaultIndex":5,)"));
}

TEST(VaultListFile, OnlyFilesOfExactlyTheIndexTakeIt) {
    // Each case starts with the counter at 1, so an expected 2 means that the file takes index 1.
    // The names vault12 and vault10 go on with a digit, the bare vault1 has no dot after its
    // index, and the unprefixed file is not one of the engine's, so these four leave 1 free.
    const struct {
        const char *fileName; // in the data folder, without the "v6-" of the engine's files
        bool v6;
        std::int64_t expected;
    } cases[] = {
        {"vault12.DATA.txt", true, 1},         {"vault1.DATA.txt", true, 2},
        {"vault1.sharedVaultAb.txt", true, 2}, {"vault1", true, 1},
        {"vault1.DATA.txt", false, 1},         {"vault10.OFFLINE_CACHE.json", true, 1},
    };
    for (const auto &c : cases) {
        Device device;
        device.start();
        const QString name = QString::fromLatin1(c.fileName);
        // getV6File gives the prefixed path, so the case without prefix has to build its own from
        // the folder.
        const QString path =
            c.v6 ? device.file(name)
                 : QDir(await(TrelvaneFiles::filesDir(*device.context))).filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Nothing is written into the file: its name alone decides, and an empty file takes the
        // index too.
        f.close();
        EXPECT_EQ(await(device.registry().getNextVaultIndex()), c.expected) << c.fileName;
    }
}

TEST(VaultListFile, UnreadableListFailsStartAndIsLeftAsItIs) {
    const QString unparsable = QStringLiteral("Cannot parse vault list");
    // The first four contents are JSON objects with a missing or mistyped member: no members, a
    // counter given as text, a vault without name, no redEvoraList. The last one parses as JSON
    // but is an array, which is reported with a cause of its own.
    const struct {
        QByteArray content;
        QString cause;
    } cases[] = {
        {"{}", unparsable},
        {R"({"nextVaultIndex":"1","persoVaultList":[],"redEvoraList":[]})", unparsable},
        {R"({"nextVaultIndex":1,"persoVaultList":[{"index":1}],"redEvoraList":[]})", unparsable},
        {R"({"nextVaultIndex":1,"persoVaultList":[]})", unparsable},
        {R"([1,2,3])", QStringLiteral("the vault list is not a JSON object")},
    };
    for (const auto &c : cases) {
        Device device;
        device.write("vaults.json", c.content);
        try {
            await(TrelvaneCore::initialize(*device.context, Device::options()));
            ADD_FAILURE() << "started on " << c.content.toStdString();
        } catch (const ReadFileException &error) {
            // The exception names the file as it stands in the folder, prefix included, although
            // the test wrote it under its short name.
            EXPECT_EQ(error.filename(), "v6-vaults.json");
            EXPECT_EQ(error.toString(), c.cause) << c.content.toStdString();
        }
        EXPECT_EQ(device.read("vaults.json"), c.content);
    }
}

TEST(VaultListFile, StartLoadsOneLockedControllerPerVaultAndIgnoresUnknownMembers) {
    Device device;
    device.write(
        "vaults.json",
        R"({"nextVaultIndex":9,"extra":true,"persoVaultList":[{"index":4,"name":"B","x":1},)"
        R"({"index":2,"name":"A"}],"redEvoraList":[]})");
    TrelvaneCore &core = device.start();
    EXPECT_EQ(indexesOf(core.vaultList().value()), QStringList({"p4", "p2"}));
    // The map keeps the order of the file, 4 before 2, and does not sort by index.
    EXPECT_EQ(core.vaultList().persoVaultOrchestrators().keys(), QList<std::int64_t>({4, 2}));
    EXPECT_TRUE(core.personalVault(4)->value().isLocked());
    EXPECT_EQ(core.personalVault(2)->description().name(), "A");
    // 9 is the next free index and belongs to no vault. 4 belongs to a personal vault, so the
    // lookup among organisation vaults must not find it.
    EXPECT_THROW(core.personalVault(9), std::out_of_range);
    EXPECT_THROW(core.redEvora(4), std::out_of_range);
    // Unknown members are not written back.
    await(core.vaultList()._persist());
    EXPECT_EQ(device.read("vaults.json"),
              R"({"nextVaultIndex":9,"persoVaultList":[{"index":4,"name":"B"},)"
              R"({"index":2,"name":"A"}],"redEvoraList":[]})");
}

TEST(VaultListFile, NamesAreUniqueCaseSensitivelyAmongPersonalVaults) {
    Device device;
    device.start();
    auto &registry = device.registry();
    addPerso(device, "Work");
    const std::int64_t home = addPerso(device, "Home");
    EXPECT_TRUE(registry.isVaultNameTaken("Work"));
    EXPECT_FALSE(registry.isVaultNameTaken("work"));

    // Renaming to a taken name, the vault's own included, changes nothing.
    for (const QString &taken : {QStringLiteral("Work"), QStringLiteral("Home")}) {
        const QByteArray before = device.read("vaults.json");
        try {
            await(registry.editPersoVaultName(home, taken));
            ADD_FAILURE() << "renamed to " << taken.toStdString();
        } catch (const VaultNameAlreadyInUseException &error) {
            EXPECT_EQ(error.name(), taken);
        }
        EXPECT_EQ(device.read("vaults.json"), before);
    }
    // "work" differs from the taken "Work" by case, which is enough. The vault has index 2 but
    // stands second in the published list, hence at(1) below.
    await(registry.editPersoVaultName(home, "work"));
    EXPECT_EQ(std::get<PersoVaultPublicDescription>(registry.value().at(1)).name(), "work");
    EXPECT_TRUE(device.read("vaults.json").contains(R"({"index":2,"name":"work"})"));
}

TEST(VaultListFile, PersonalVaultsArePublishedFirstAndEveryRecomputeIsAnnounced) {
    Device device;
    device.start();
    auto &registry = device.registry();
    int announcements = 0;
    QObject::connect(&registry, &VaultListOrchestrator::valueChanged,
                     [&](const QList<VaultDescription> &) { ++announcements; });
    const RedEvoraPublicDescription pro = proDescription(1, "https://org.example");
    await(registry._addRedEvora(std::make_shared<RedEvoraOrchestrator>(*device.context, pro)));
    addPerso(device, "Perso");
    // Both kinds draw on one counter: the organisation vault was added with index 1, so the
    // personal one got 2. It is still published first, although it was added last.
    EXPECT_EQ(indexesOf(registry.value()), QStringList({"p2", "r1"}));
    registry.recomputeState();
    // One announcement for each of the two additions and one for the direct recompute, which is
    // announced even though the list has not changed.
    EXPECT_EQ(announcements, 3);
}

TEST(VaultListFile, SeveralDevicesKeepTheirOwnListsAndControllers) {
    Device first;
    Device second;
    first.start();
    second.start();
    addPerso(first, "Mine");
    EXPECT_EQ(indexesOf(first.registry().value()), QStringList({"p1"}));
    EXPECT_TRUE(second.registry().value().isEmpty());
    EXPECT_EQ(second.read("vaults.json"), kEmptyList);
    // Compares addresses: both devices live in one process, and a controller must work on the
    // context of the device it was built for.
    EXPECT_EQ(&first.core().personalVault(1)->context(), first.context.get());
    EXPECT_NE(&first.core(), &second.core());
}

TEST(VaultListFile, OrganisationConfigChangesFollowTheirRules) {
    // An empty address counts as no address: alone it causes no write, and next to a new name it
    // leaves the old address in place. An unknown index changes no entry, yet the list is still
    // written.
    const struct {
        const char *name;
        std::int64_t index;
        std::optional<RedEvoraConfig> config;
        std::optional<QString> serverUrl;
        bool writes;
        QString expectedUrl;
        QString expectedBank;
    } cases[] = {
        {"nothing given", 1, std::nullopt, std::nullopt, false, "https://org.example", "Acme"},
        {"empty address", 1, std::nullopt, QString(""), false, "https://org.example", "Acme"},
        {"new address", 1, std::nullopt, QString("https://new.example"), true,
         "https://new.example", "Acme"},
        {"new name and empty address", 1, RedEvoraConfig({.bankName = "Zeta"}), QString(""), true,
         "https://org.example", "Zeta"},
        {"unknown index", 9, RedEvoraConfig({.bankName = "Zeta"}), std::nullopt, true,
         "https://org.example", "Acme"},
    };
    for (const auto &c : cases) {
        Device device;
        device.start();
        auto &registry = device.registry();
        await(registry._addRedEvora(std::make_shared<RedEvoraOrchestrator>(
            *device.context, proDescription(1, "https://org.example"))));
        // With the file gone, its return after the update shows that the update wrote, even where
        // the written content would equal the old one.
        QFile::remove(device.file("vaults.json"));
        int announcements = 0;
        // Connected after the addition, whose own announcement would otherwise be counted.
        QObject::connect(&registry, &VaultListOrchestrator::valueChanged,
                         [&](const QList<VaultDescription> &) { ++announcements; });

        await(registry.updateRedEvoraConfig(c.index, c.config, c.serverUrl));
        EXPECT_EQ(device.exists("vaults.json"), c.writes) << c.name;
        const auto &stored = registry._rawVaultList().redEvoraList().at(0);
        EXPECT_EQ(stored.serverUrl(), c.expectedUrl) << c.name;
        EXPECT_EQ(stored.config().bankName(), c.expectedBank) << c.name;
        // Published only at the next recompute.
        EXPECT_EQ(announcements, 0) << c.name;
        EXPECT_EQ(std::get<RedEvoraPublicDescription>(registry.value().at(0)).serverUrl(),
                  "https://org.example");
    }
}

// Every vault is locked, whatever it shows: a vault being unlocked shows locked until the unlock
// ends, and the lock makes that unlock give up.
TEST(VaultListFile, TheRegistryLocksEveryVaultAndWinsOverAnUnlockUnderWay) {
    Device device;
    device.start();
    auto &registry = device.registry();
    auto open = persoController(device, 1, "Open");
    open->_loadContent(RawPersoVaultContent(), "pa55word", "formatK002-backup");
    auto closed = persoController(device, 2, "Closed");
    // A vault file without password, written as the vault writes it.
    closed->_loadContent(RawPersoVaultContent(), noPasswordMasterPassword(), QString());
    // The file must exist before the unlocks further down, which read the vault back from it.
    await(closed->_persist());
    closed->lock();
    await(registry._addPersoVault(open));
    await(registry._addPersoVault(closed));
    int openLocks = 0;
    int closedLocks = 0;
    // Adds 1 for each announced locked state and 0 for an unlocked one.
    QObject::connect(open.get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &state) { openLocks += state.isLocked(); });
    QObject::connect(closed.get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &state) { closedLocks += state.isLocked(); });
    open->initWithEvents();
    ASSERT_FALSE(open->value().isLocked());
    await(registry.lockAll());
    EXPECT_TRUE(open->value().isLocked());
    EXPECT_EQ(openLocks, 1);
    // This vault was locked before lockAll and still announces a locked state, so the registry
    // does not skip vaults that show locked.
    EXPECT_EQ(closedLocks, 1);

    // The lock comes while the unlock reads the vault's file.
    std::optional<QCoro::Task<void>> locking;
    CoreContext *context = device.context.get();
    const auto files = LocalStorage::of(*context).persoVaults;
    // The replaced path lookup is the hook into the unlock: when the vault asks where its file is,
    // lockAll starts first, and then the usual path is returned, so the unlock goes on with a lock
    // already under way.
    LocalStorage::of(*context).persoVaults = std::make_shared<PersoVaultPersistor>(
        [context, &registry, &locking](QString name) -> QCoro::Task<QString> {
            // Starts the lock once; a second emplace would destroy the task held here.
            if (!locking) {
                locking.emplace(registry.lockAll());
            }
            QString path = co_await TrelvaneFiles::getV6File(*context, std::move(name));
            co_return path;
        });
    EXPECT_THROW(await(closed->authWithoutPassword()), VaultLockedException);
    // Put back only after the unlock has ended: the captures of a coroutine lambda live in the
    // lambda object and not in the coroutine's frame, so the lambda must outlive its calls.
    LocalStorage::of(*context).persoVaults = files;
    // Proves that the hook ran, so the exception above belongs to an unlock that met the lock.
    ASSERT_TRUE(locking);
    await(std::move(*locking));
    EXPECT_TRUE(closed->value().isLocked());
    EXPECT_FALSE(closed->rawContent());
    // Nothing is left half done.
    await(closed->authWithoutPassword());
    EXPECT_FALSE(closed->value().isLocked());
}

} // namespace
} // namespace trelvane::vault_list_test
