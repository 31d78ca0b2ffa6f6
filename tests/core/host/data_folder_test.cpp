// Where the data folder lies, its creation and the first-run copy of a Store installation's files.
#include "linux/trelvane_core_windows.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "utils/core_context.h"
#include "utils/data_folder.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Checks how the data folder's place follows from a base path and a flavour, and how resolving it
// creates the folder and copies a Store installation's files on the first standalone start. The
// resolver's tests work under a temporary root and then inspect names, modes and contents on disk.
// Modes are read with lstat, so a link would report its own and not its target's. The last test
// goes through the platform object of a registered host, which remembers its answer, where the
// others call the functions directly.
int modeOf(const QString &path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return static_cast<int>(info.st_mode & 07777);
}

// The assertion leaves only this helper, not the calling test, so a failed write is reported but
// the test goes on. The parent folder must already exist.
void writeText(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Folders and links are listed along with files, so that anything unwanted shows up. The expected
// lists have to be written in sorted order.
QStringList namesIn(const QString &folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    names.sort();
    return names;
}

} // namespace

TEST(DataFolder, LocationsFollowTheFlavour) {
    struct Case {
        const char *flavor;
        const char *standalone;
        const char *store;
    };
    // The qa row takes beta's standalone folder but dev's Store package, so the two places do not
    // follow one shared mapping of flavours.
    const Case cases[] = {
        {"prod", "/d/Trelvane", "/d/Packages/Kastramel.Trelvane_w4ktzr08pmlxq/LocalState"},
        {"dev", "/d/Trelvane/dev", "/d/Packages/Kastramel.T-Trelvane_w4ktzr08pmlxq/LocalState"},
        {"beta", "/d/Trelvane/beta", "/d/Packages/Kastramel.B-Trelvane_w4ktzr08pmlxq/LocalState"},
        {"qa", "/d/Trelvane/beta", "/d/Packages/Kastramel.T-Trelvane_w4ktzr08pmlxq/LocalState"},
    };
    for (const Case &c : cases) {
        const DataFolderLocations locations = dataFolderLocations("/d", c.flavor);
        EXPECT_EQ(locations.standalone, c.standalone) << c.flavor;
        EXPECT_EQ(locations.store, c.store) << c.flavor;
    }
}

TEST(DataFolder, OnlyTheProdPackageRunningFromTheStoreFolderIsAStoreInstallation) {
    // This path and the next differ only in the package name, so the refusal of the second rests
    // on the flavour and not on the folder.
    EXPECT_TRUE(isStoreAppExecutablePath(
        R"(C:\Program Files\WindowsApps\Kastramel.Trelvane_6.0.0.0_x64__w4ktzr08pmlxq\t.exe)"));
    EXPECT_FALSE(isStoreAppExecutablePath(
        R"(C:\Program Files\WindowsApps\Kastramel.B-Trelvane_6.0.0.0_x64__w4ktzr08pmlxq\t.exe)"));
    EXPECT_FALSE(isStoreAppExecutablePath(R"(C:\Program Files\Trelvane\t.exe)"));
    EXPECT_FALSE(getIsStoreApp()) << "this program never runs from the Store";
}

TEST(DataFolder, StoreInstallationUsesItsLocalStateFolder) {
    QTemporaryDir root;
    const DataFolderLocations locations = dataFolderLocations(root.path(), "prod");
    // True stands for a Store installation: its folder is created if need be, and nothing appears
    // at the standalone place.
    EXPECT_EQ(await(resolveDataFolder(locations, true)), locations.store);
    EXPECT_TRUE(QFileInfo(locations.store).isDir());
    EXPECT_FALSE(QFileInfo::exists(locations.standalone));
}

TEST(DataFolder, FirstStandaloneStartCopiesTheStoreFilesOnce) {
    QTemporaryDir root;
    const DataFolderLocations locations = dataFolderLocations(root.path(), "dev");
    // Only the Store side is laid out. A standalone folder that already existed would turn the
    // copy off.
    createPrivateFolder(locations.store + "/sub");
    writeText(locations.store + "/v6-settings.json", "{}");
    writeText(locations.store + "/v6-vault1.DATA.txt", "data");
    writeText(locations.store + "/sub/v6-inner.txt", "inner");
    // The link sits at the top level beside the plain files, so its absence from the copy is due
    // to its kind and not its depth.
    ASSERT_TRUE(QFile::link(locations.store + "/v6-settings.json", locations.store + "/v6-link"));

    EXPECT_EQ(await(resolveDataFolder(locations, false)), locations.standalone);
    EXPECT_EQ(namesIn(locations.standalone),
              (QStringList{"v6-settings.json", "v6-vault1.DATA.txt"}))
        << "plain files only: no folder, no link, nothing from sub-folders";
    EXPECT_EQ(modeOf(locations.standalone), 0700);
    // The dev folder lies one level below this one, so the parent is created on the way and has to
    // be just as private.
    EXPECT_EQ(modeOf(root.path() + "/Trelvane"), 0700);
    // The source was written with the process's default mode; the copy must be private whatever
    // that was.
    EXPECT_EQ(modeOf(locations.standalone + "/v6-vault1.DATA.txt"), 0600);
    EXPECT_EQ(*readWholeFileIfExists(locations.standalone + "/v6-vault1.DATA.txt"), "data");

    writeText(locations.store + "/v6-vaults.json", "[]");
    EXPECT_EQ(await(resolveDataFolder(locations, false)), locations.standalone);
    EXPECT_FALSE(QFileInfo::exists(locations.standalone + "/v6-vaults.json"))
        << "a second start copies nothing";
}

TEST(DataFolder, AFailedFirstCopyLeavesNoFolderAndIsTriedAgain) {
    QTemporaryDir root;
    const DataFolderLocations locations = dataFolderLocations(root.path(), "prod");
    createPrivateFolder(locations.store);
    writeText(locations.store + "/v6-settings.json", "{}");
    writeText(locations.standalone, "in the way"); // the copy cannot become the folder

    EXPECT_THROW(await(resolveDataFolder(locations, false)), FileSystemError);
    // "Packages" holds the Store folder and "Trelvane" is the blocking file. A leftover temporary
    // folder would be a third name.
    EXPECT_EQ(namesIn(root.path()), (QStringList{"Packages", "Trelvane"}))
        << "no half-copied folder is left behind";

    // With the obstacle gone the same call does the whole copy, so the failed try must leave
    // nothing behind that counts as done.
    ASSERT_TRUE(QFile::remove(locations.standalone));
    EXPECT_EQ(await(resolveDataFolder(locations, false)), locations.standalone);
    EXPECT_EQ(namesIn(locations.standalone), QStringList{"v6-settings.json"});
}

TEST(DataFolder, ExistingStandaloneFolderIgnoresTheStoreFolder) {
    QTemporaryDir root;
    const DataFolderLocations locations = dataFolderLocations(root.path(), "prod");
    createPrivateFolder(locations.store);
    // Left empty, so that a single copied file would show. The folder's existence alone decides
    // against copying.
    createPrivateFolder(locations.standalone);
    writeText(locations.store + "/v6-settings.json", "{}");
    EXPECT_EQ(await(resolveDataFolder(locations, false)), locations.standalone);
    EXPECT_TRUE(namesIn(locations.standalone).isEmpty());
}

TEST(DataFolder, ContextRootHoldsTheFolderAndThePlatformKeepsItsFirstAnswer) {
    QTemporaryDir root;
    // A given root comes back unchanged, which keeps the test away from the user's own folder.
    EXPECT_EQ(localAppDataFolder(root.path()), root.path());
    CoreContext context(AppFlavor::prod, root.path());
    auto host = trelvane::testing::FakeHostChannel::registerWith(context);

    const std::optional<QString> folder = await(host.platform->getFilesDir("prod"));
    ASSERT_EQ(folder, root.path() + "/Trelvane");
    EXPECT_EQ(modeOf(*folder), 0700);
    // Removing the folder tells a remembered answer from a fresh one, since resolving again would
    // create it anew.
    ASSERT_TRUE(QDir(*folder).removeRecursively());
    EXPECT_EQ(await(host.platform->getFilesDir("prod")), folder);
    EXPECT_FALSE(QFileInfo::exists(*folder)) << "resolved once, not again";
    EXPECT_EQ(await(getFilesDirImplementation(root.path(), "beta")),
              root.path() + "/Trelvane/beta");
}
