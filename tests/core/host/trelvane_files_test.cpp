// File names in the data folder, listing, deletion by prefix and vault-index tests.
#include "exceptions/trelvane_core_exception.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "testing/fake_host_channel.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"
#include "utils/trelvane_files_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelvane;
using trelvane::testing::await;

namespace {

// Exercises the calls that name, list and delete files in a context's data folder, on a real
// folder under a temporary root. A fake host is registered with the context before SetUp asks for
// the folder; tests then fill it with empty files and look at it again through the listing. The
// "v6-" prefix is added by the calls and not by their callers, so "uuid" designates "v6-uuid". The
// last test does without the fixture and covers a context with no host and a platform that has no
// folder to offer.
class DataFolderFiles : public ::testing::Test {
  protected:
    void SetUp() override { folder = await(TrelvaneFiles::filesDir(context)); }

    void touch(const QString &name) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Sorted so that expectations do not hang on the order in which the directory is read. Folders
    // and links are included.
    QStringList names() {
        QStringList all;
        for (const DirectoryEntry &entry : await(TrelvaneFiles::listDirectoryContent(context))) {
            all.append(entry.name());
        }
        all.sort();
        return all;
    }

    // Members are built from top to bottom: the context needs the root's path and the host needs
    // the context. Destruction runs the other way, so the folder on disk goes last.
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    trelvane::testing::FakeHostChannel::Registered host =
        trelvane::testing::FakeHostChannel::registerWith(context);
    QString folder;
};

class NoFolderPlatform : public TrelvaneCorePlatform {
  public:
    QCoro::Task<std::optional<QString>> getFilesDir(QString) override { co_return std::nullopt; }
};

} // namespace

TEST_F(DataFolderFiles, NamesDesignateFilesInTheFolderWithoutCreatingThem) {
    EXPECT_EQ(await(TrelvaneFiles::getV6File(context, "uuid")), folder + "/v6-uuid");
    EXPECT_FALSE(QFileInfo::exists(folder + "/v6-uuid"));
    EXPECT_EQ(await(TrelvaneFiles::getV5File(context, "USERS")), folder + "/USERS");
    // "x..y" holds no separator and is refused all the same, so two dots anywhere are enough.
    // Backslashes are refused although Linux allows them in names.
    for (const char *bad : {"", "..", "../settings.json", "a/b", "a\\b", "x..y"}) {
        EXPECT_THROW(await(TrelvaneFiles::getV5File(context, bad)), InvalidFileNameError) << bad;
    }
    EXPECT_THROW(await(TrelvaneFiles::getV6File(context, "../../etc")), InvalidFileNameError);
}

TEST_F(DataFolderFiles, VaultIndexMatchesOnlyItsOwnFiles) {
    touch("v6-vaults.json");
    EXPECT_FALSE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 1)))
        << "the vault list is no vault's file";
    // Vault 12 begins with the same digit as vault 1; only the dot after the index keeps them
    // apart.
    touch("v6-vault12.DATA.txt");
    EXPECT_FALSE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 1)));
    touch("v6-vault1.DATA.txt");
    touch("v6-vault1.sharedVault3_4.txt");
    EXPECT_TRUE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 1)));

    // With true the prefix looked for is "v6-vault1.", which takes both files of vault 1 and
    // spares those of vault 12.
    await(TrelvaneFiles::deleteAllFilesStartingWith(context, "vault1.", true));
    EXPECT_EQ(names(), (QStringList{"v6-vault12.DATA.txt", "v6-vaults.json"}));
    EXPECT_FALSE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 1)));
    EXPECT_TRUE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 12)));
}

TEST_F(DataFolderFiles, DeletionLeavesFoldersAndLinksAlone) {
    // Folder, link and plain file all share the prefix "v6-vault2.", so only their kind can decide
    // which of them is deleted.
    ASSERT_TRUE(QDir(folder).mkdir("v6-vault2.backup"));
    touch("elsewhere.txt");
    ASSERT_TRUE(QFile::link(folder + "/elsewhere.txt", folder + "/v6-vault2.link"));
    touch("v6-vault2.DATA.txt");
    touch("user7.keySalt");
    touch("user7.PASSWORD");
    touch("user77.keySalt");

    EXPECT_FALSE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 3)));
    await(TrelvaneFiles::deleteAllFilesStartingWith(context, "vault2.", true));
    // False matches the prefix as written, without "v6-". Its closing dot keeps user77 out.
    await(TrelvaneFiles::deleteAllFilesStartingWith(context, "user7.", false));
    EXPECT_EQ(names(), (QStringList{"elsewhere.txt", "user77.keySalt", "v6-vault2.backup",
                                    "v6-vault2.link"}));
    EXPECT_FALSE(await(TrelvaneFiles::hasFileAssociatedWithVaultIndex(context, 2)))
        << "a folder or a link is not a vault's file";

    QList<DirectoryEntry> entries = await(TrelvaneFiles::listDirectoryContent(context));
    std::sort(entries.begin(), entries.end(),
              [](const auto &a, const auto &b) { return a.name() < b.name(); });
    // The count protects the indexing below. In sorted order entry 2 is the folder and entry 3 the
    // link, which is reported as a link although it points to a plain file.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].kind, DirectoryEntry::Kind::file);
    EXPECT_EQ(entries[2].kind, DirectoryEntry::Kind::folder);
    EXPECT_EQ(entries[3].kind, DirectoryEntry::Kind::link);
}

TEST(DataFolderWithoutHost, DefaultPlatformIsUnimplementedAndNoFolderIsAnError) {
    CoreContext bare;
    EXPECT_THROW(await(TrelvaneFiles::getV6File(bare, "uuid")), UnimplementedError);

    CoreContext context;
    // This platform does answer, but with no folder, which must surface as a different exception
    // from that of a platform lacking the call.
    TrelvaneCorePlatform::setInstance(context, std::make_shared<NoFolderPlatform>());
    EXPECT_THROW(await(TrelvaneFiles::listDirectoryContent(context)), ReadFilesDirectoryException);
}
