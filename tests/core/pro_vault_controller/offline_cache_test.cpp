// The offline copy of a professional vault: its exact file, the masking of the login proof, and
// what each write does with a file that exists, does not exist, or may not exist.
#include "pro_controller_test_support.h"

#include "api/local_persistors/file_io.h"

#include <QFile>
#include <QFileInfo>

namespace trelvane::pro_controller_test {
namespace {

// A password-encrypted text's shape: tag, algorithm, limits, salt, challenge, response, nonce,
// ciphertext.
const QString kText =
    q("formatP003-argon2id13-2-67108864-c2FsdA==-Y2hhbGxlbmdl-cmVzcG9uc2U=-bm9u-Y2lw");
// Each character of the challenge and the response becomes one asterisk, twelve and twelve here,
// so the field count and the lengths stay as they were.
const QString kMasked =
    q("formatP003-argon2id13-2-67108864-c2FsdA==-************-************-bm9u-Y2lw");

// Equal ids with different tokens stand for two versions of one shared vault, which is how the
// tests tell a replaced entry from an old one.
ProSharedVaultRemoteData shared(std::int64_t id, const char *token = "t1") {
    return ProSharedVaultRemoteData{id, q("Team"), true, q("formatK002-x"), q("sealed"), q(token)};
}

// GoogleTest builds a new fixture for each test, so each has its own device and starts without an
// offline file. The helpers work on vault index 1.
class OfflineCacheTest : public ::testing::Test {
  protected:
    Device device;
    CoreContext &context() { return *device.context; }
    std::optional<RawRedEvoraOfflineCacheContent> read() {
        return await(RedEvoraOfflineCache::readOfflineCache(context(), 1));
    }
    bool exists() { return QFile::exists(device.offlineCacheFile()); }
    // The flag passed in is the permission for offline use; the fixed true after it is the
    // permission to export.
    void writeFull(bool allowed,
                   QList<ProSharedVaultRemoteData> sharedVaults = {shared(12), shared(13)}) {
        await(RedEvoraOfflineCache::updateFullOfflineCache(context(), allowed, true, q("v1"), kText,
                                                           std::move(sharedVaults), 1));
    }
};

TEST_F(OfflineCacheTest, WritesTheExactFileMasked) {
    EXPECT_EQ(RedEvoraOfflineCache::_hideChallenges(kText), kMasked);
    // Fields 5 and 6 are empty here, so masking puts zero asterisks in their place and the text
    // comes back unchanged.
    EXPECT_EQ(RedEvoraOfflineCache::_hideChallenges(q("a-b-c-d-e---h-i")), q("a-b-c-d-e---h-i"));
    // Six fields end at the challenge, with no response to mask. The text is refused rather than
    // kept with part of its proof readable.
    EXPECT_THROW((void)RedEvoraOfflineCache::_hideChallenges(q("a-b-c-d-e-f")),
                 OfflineCacheFormatError);

    EXPECT_FALSE(await(RedEvoraOfflineCache::hasOfflineCache(context(), 1)));
    writeFull(true, {shared(12)});
    // Compared as text, so the names, the order of the members and the absence of spaces are all
    // fixed by this check.
    EXPECT_EQ(
        QString::fromUtf8(readWholeFile(device.offlineCacheFile())),
        q(R"({"encryptedDataWithoutChallenge":")") + kMasked +
            q(R"(","sharedVaults":[{"id":12,"name":"Team","isManager":true,)"
              R"("encryptedData":"formatK002-x","encryptedKey":"sealed","lastUpdatedAt":"t1"}],)"
              R"("lastUpdatedAt":"v1","allowedToExport":true})"));
    // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else.
    EXPECT_EQ(QFileInfo(device.offlineCacheFile()).permissions() & 0x0077, 0); // owner only
    EXPECT_TRUE(await(RedEvoraOfflineCache::hasOfflineCache(context(), 1)));
    EXPECT_FALSE(await(RedEvoraOfflineCache::hasOfflineCache(context(), 2)));

    // Read back whole; a member missing or of another type is refused.
    const RawRedEvoraOfflineCacheContent expected{kMasked, {shared(12)}, q("v1"), true};
    EXPECT_EQ(read(), expected);
    // In turn: the encrypted text is missing, the export permission is a string, a shared vault
    // has nothing but its id, and the input is not JSON at all.
    for (
        const char *broken :
        {R"({"sharedVaults":[],"lastUpdatedAt":"v","allowedToExport":true})",
         R"({"encryptedDataWithoutChallenge":"x","sharedVaults":[],"lastUpdatedAt":"v","allowedToExport":"yes"})",
         R"({"encryptedDataWithoutChallenge":"x","sharedVaults":[{"id":1}],"lastUpdatedAt":"v","allowedToExport":true})",
         "not json"}) {
        SCOPED_TRACE(broken);
        EXPECT_ANY_THROW((void)RawRedEvoraOfflineCacheContent::fromJsonString(q(broken)));
    }
}

TEST_F(OfflineCacheTest, PatchesKeepOrderAndNeverCreateAFile) {
    // Nothing to patch: no file appears.
    await(RedEvoraOfflineCache::updateRedEvoraOfflineCache(context(), true, q("v2"), kText, 1));
    await(RedEvoraOfflineCache::updateProSharedVaultOfflineCache(context(), true, shared(12), 1));
    await(RedEvoraOfflineCache::removeProSharedVaultOfflineCache(context(), true, 12, 1));
    // The three patches were permitted, yet none may create the file: a patch holds only part of
    // the content, and the rest could not be filled in.
    EXPECT_FALSE(exists());

    writeFull(true);
    await(RedEvoraOfflineCache::updateRedEvoraOfflineCache(context(), true, q("v2"),
                                                           q("formatP003-a-1-2-s-CH-RE-n-c"), 1));
    // Id 12 is already in the file, so it is replaced where it stands and stays first. Id 14 is
    // new and goes to the end, and removing the absent 99 changes nothing. The list goes from 12,
    // 13 to 12, 13, 14.
    await(RedEvoraOfflineCache::updateProSharedVaultOfflineCache(context(), true, shared(12, "t2"),
                                                                 1));
    await(RedEvoraOfflineCache::updateProSharedVaultOfflineCache(context(), true, shared(14), 1));
    await(RedEvoraOfflineCache::removeProSharedVaultOfflineCache(context(), true, 99, 1));
    const RawRedEvoraOfflineCacheContent expected{q("formatP003-a-1-2-s-**-**-n-c"),
                                                  {shared(12, "t2"), shared(13), shared(14)},
                                                  q("v2"),
                                                  true};
    EXPECT_EQ(read(), expected);
    await(RedEvoraOfflineCache::removeProSharedVaultOfflineCache(context(), true, 13, 1));
    EXPECT_EQ(read()->sharedVaults,
              (QList<ProSharedVaultRemoteData>{shared(12, "t2"), shared(14)}));

    // A text that cannot be masked writes nothing.
    EXPECT_THROW(await(RedEvoraOfflineCache::updateRedEvoraOfflineCache(context(), true, q("v3"),
                                                                        q("a-b"), 1)),
                 OfflineCacheFormatError);
    // The masking fails before anything is stored, so even the new v3 stamp that came with the bad
    // text is not kept.
    EXPECT_EQ(read()->lastUpdatedAt, q("v2"));

    // Patches of one vault running together each keep the other's change.
    writeFull(true, {});
    std::vector<QCoro::Task<void>> patches;
    // The tasks start as they are created, so the six patches overlap. Each has to read the list,
    // add its entry and write the file back; if two did so from the same reading, one entry would
    // be lost and the count would fall below six.
    for (std::int64_t id = 1; id <= 6; ++id) {
        patches.push_back(
            RedEvoraOfflineCache::updateProSharedVaultOfflineCache(context(), true, shared(id), 1));
    }
    for (QCoro::Task<void> &patch : patches) {
        await(std::move(patch));
    }
    EXPECT_EQ(read()->sharedVaults.size(), 6);
}

TEST_F(OfflineCacheTest, EveryWriteDeletesTheFileWhenOfflineUseIsNotAllowed) {
    // These are functions and not tasks, because each write is run twice and a task can be awaited
    // for one run only. Four of them pass false as the permission; removeOfflineCache takes none
    // and deletes in any case.
    const std::vector<std::function<QCoro::Task<void>()>> writes = {
        [this] {
            return RedEvoraOfflineCache::updateFullOfflineCache(context(), false, true, q("v"),
                                                                kText, {}, 1);
        },
        [this] {
            return RedEvoraOfflineCache::updateRedEvoraOfflineCache(context(), false, q("v"), kText,
                                                                    1);
        },
        [this] {
            return RedEvoraOfflineCache::updateProSharedVaultOfflineCache(context(), false,
                                                                          shared(12), 1);
        },
        [this] {
            return RedEvoraOfflineCache::removeProSharedVaultOfflineCache(context(), false, 12, 1);
        },
        [this] { return RedEvoraOfflineCache::removeOfflineCache(context(), 1); },
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        SCOPED_TRACE(i);
        // The file is written again for each case, so that its deletion is the work of the write
        // under test and not of the one before.
        writeFull(true);
        ASSERT_TRUE(exists());
        await(writes[i]());
        EXPECT_FALSE(exists());
        // A missing file reads as an empty optional, not as an error.
        EXPECT_EQ(read(), std::nullopt);
        await(writes[i]()); // nothing to delete: nothing happens
        EXPECT_FALSE(exists());
    }
}

} // namespace
} // namespace trelvane::pro_controller_test
