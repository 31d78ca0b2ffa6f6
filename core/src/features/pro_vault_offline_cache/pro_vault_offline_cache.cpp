/*
 * Reads, writes and deletes the offline copies through the persistor, with access to one vault's
 * file put in sequence by a lock. The lock is held until the operation's coroutine ends, so it
 * also covers the points where the coroutine is suspended. A full update builds the file's content
 * from its arguments, while the partial updates hand a change function to patch, which does the
 * locking, the permission check, the reading and the writing for them. Encrypted vault text goes
 * through _hideChallenges before it is put into the content.
 */
#include "features/pro_vault_offline_cache/pro_vault_offline_cache.h"

#include "api/local_persistors/local_storage.h"
#include "utils/async_mutex.h"
#include "utils/core_context.h"
#include "utils/strict_json.h"

#include <QHash>

#include <functional>
#include <memory>
#include <string_view>

namespace trelvane {

namespace {

// One lock per vault index and context, held over each whole read-modify-write.
class OfflineCacheLocks {
  public:
    // Creates the lock on first use. The map holds pointers so that a returned reference stays
    // valid when a later insertion makes the hash move its entries.
    AsyncMutex &of(std::int64_t vaultIndex) {
        auto &lock = m_locks[vaultIndex];
        if (!lock) {
            lock = std::make_shared<AsyncMutex>();
        }
        return *lock;
    }

  private:
    QHash<std::int64_t, std::shared_ptr<AsyncMutex>> m_locks;
};

// The lock set lives in the context's registry, so operations on the same context meet at the same
// locks. There is no co_await between the lookup and the registration, so no other coroutine on
// this thread can register a second set in between.
AsyncMutex &cacheLock(CoreContext &context, std::int64_t vaultIndex) {
    auto locks = context.registry().tryGet<OfflineCacheLocks>();
    if (!locks) {
        locks = std::make_shared<OfflineCacheLocks>();
        context.registry().registerSingleton(locks);
    }
    return locks->of(vaultIndex);
}

// The local storage must have its offline cache persistor before an operation runs, since the
// pointer is dereferenced directly.
RedEvoraOfflineCachePersistor &persistor(CoreContext &context) {
    return *LocalStorage::of(context).offlineCaches;
}

// The persistor numbers its files by int, so vault indexes have to lie within that range.
int fileIndex(std::int64_t vaultIndex) {
    return static_cast<int>(vaultIndex);
}

// Takes no lock itself: patch calls it while already holding the lock, and readOfflineCache locks
// before calling it. A missing file gives nothing, whereas content that does not parse raises an
// error.
QCoro::Task<std::optional<RawRedEvoraOfflineCacheContent>> readUnlocked(CoreContext &context,
                                                                        std::int64_t vaultIndex) {
    const std::optional<QString> text = co_await persistor(context).read(fileIndex(vaultIndex));
    if (!text) {
        co_return std::nullopt;
    }
    co_return RawRedEvoraOfflineCacheContent::fromJsonString(*text);
}

// Reads, changes and writes an existing file under the vault's lock; deletes it when offline use
// is not allowed.
QCoro::Task<void> patch(CoreContext &context, bool allowed, std::int64_t vaultIndex,
                        std::function<void(RawRedEvoraOfflineCacheContent &)> change) {
    // The guard lives in the coroutine frame, so the lock spans the read, the change and the
    // write.
    const AsyncMutex::Guard guard = co_await cacheLock(context, vaultIndex).lock();
    if (!allowed) {
        // Deleting under the lock matters: a patch already running finishes its write first and
        // cannot bring the file back afterwards.
        co_await persistor(context).remove(fileIndex(vaultIndex));
        co_return;
    }
    std::optional<RawRedEvoraOfflineCacheContent> content =
        co_await readUnlocked(context, vaultIndex);
    // A partial update cannot supply the other members a file must have, so it ends here without
    // calling `change`.
    if (!content) {
        co_return;
    }
    change(*content);
    co_await persistor(context).write(fileIndex(vaultIndex), content->toJsonString());
}

} // namespace

// The member names must match those fromJsonString requires; renaming one on a single side makes
// written files unreadable.
QString RawRedEvoraOfflineCacheContent::toJsonString() const {
    Json shared = Json::array();
    for (const ProSharedVaultRemoteData &vault : sharedVaults) {
        shared.push_back(vault.toJson());
    }
    Json object = Json::object();
    object["encryptedDataWithoutChallenge"] = json::text(encryptedDataWithoutChallenge);
    object["sharedVaults"] = std::move(shared);
    object["lastUpdatedAt"] = json::text(lastUpdatedAt);
    object["allowedToExport"] = allowedToExport;
    return json::toQString(object.dump());
}

// Members are fetched through the require functions, so a missing allowedToExport raises an error
// instead of falling back to the struct's false. An error leaves by exception, and no half-filled
// content is returned.
RawRedEvoraOfflineCacheContent RawRedEvoraOfflineCacheContent::fromJsonString(const QString &text) {
    // The view given to the parser points into this string, which must therefore live through the
    // parse.
    const std::string utf8 = json::fromQString(text);
    const Json object = json::parseDecrypted(std::string_view(utf8));
    json::requireObject(object, "RawRedEvoraOfflineCacheContent");
    RawRedEvoraOfflineCacheContent content;
    content.encryptedDataWithoutChallenge =
        json::requireText(object, "encryptedDataWithoutChallenge");
    const Json &shared = json::requireArray(object, "sharedVaults");
    for (const Json &vault : shared) {
        content.sharedVaults.append(ProSharedVaultRemoteData::fromJson(vault));
    }
    content.lastUpdatedAt = json::requireText(object, "lastUpdatedAt");
    content.allowedToExport = json::requireBool(object, "allowedToExport");
    return content;
}

// Keeps the number of fields and their lengths: "a-b-c-d-e-xyz-12-h" becomes "a-b-c-d-e-***-**-h".
// Empty fields count as well, since split keeps them. Masking a masked text changes nothing.
QString RedEvoraOfflineCache::_hideChallenges(const QString &encryptedData) {
    QStringList fieldList = encryptedData.split(u'-');
    if (fieldList.size() < 7) {
        throw OfflineCacheFormatError(
            "an encrypted text of fewer than seven fields cannot be masked");
    }
    // Zero-based positions; index 6 is the reason for the minimum of seven fields above.
    for (int field : {5, 6}) {
        fieldList[field] = QString(fieldList[field].size(), u'*');
    }
    return fieldList.join(u'-');
}

// Needs no existing file and does not read one. If the text cannot be masked, the error comes
// before the write and a present file stays as it was.
QCoro::Task<void> RedEvoraOfflineCache::updateFullOfflineCache(
    CoreContext &context, bool allowed, bool allowedToExport, QString lastUpdatedAt,
    QString encryptedData, QList<ProSharedVaultRemoteData> sharedVaults, std::int64_t vaultIndex) {
    const AsyncMutex::Guard guard = co_await cacheLock(context, vaultIndex).lock();
    if (!allowed) {
        co_await persistor(context).remove(fileIndex(vaultIndex));
        co_return;
    }
    // Filled by position, so this follows the member order of the struct. Swapping its two QString
    // members would still compile but would exchange their values.
    const RawRedEvoraOfflineCacheContent content{_hideChallenges(encryptedData),
                                                 std::move(sharedVaults), std::move(lastUpdatedAt),
                                                 allowedToExport};
    co_await persistor(context).write(fileIndex(vaultIndex), content.toJsonString());
}

// The cached shared vaults and the export permission stay as they are in the file.
QCoro::Task<void> RedEvoraOfflineCache::updateRedEvoraOfflineCache(CoreContext &context,
                                                                   bool allowed,
                                                                   QString lastUpdatedAt,
                                                                   QString encryptedData,
                                                                   std::int64_t vaultIndex) {
    // Masked before anything is read, so that a text that cannot be masked writes nothing.
    const QString masked = allowed ? _hideChallenges(encryptedData) : QString();
    // Captures by reference, which holds because this coroutine awaits patch to its end and keeps
    // both strings in its frame. When offline use is not allowed, patch returns before calling it.
    std::function<void(RawRedEvoraOfflineCacheContent &)> change =
        [&masked, &lastUpdatedAt](RawRedEvoraOfflineCacheContent &content) {
            content.lastUpdatedAt = lastUpdatedAt;
            content.encryptedDataWithoutChallenge = masked;
        };
    co_await patch(context, allowed, vaultIndex, std::move(change));
}

QCoro::Task<void>
RedEvoraOfflineCache::updateProSharedVaultOfflineCache(CoreContext &context, bool allowed,
                                                       ProSharedVaultRemoteData sharedVault,
                                                       std::int64_t vaultIndex) {
    std::function<void(RawRedEvoraOfflineCacheContent &)> change =
        [&sharedVault](RawRedEvoraOfflineCacheContent &content) {
            // The order is kept: with cached ids 4, 7, 9, a new 7 takes the second place, while a
            // 12 goes to the end.
            for (ProSharedVaultRemoteData &cached : content.sharedVaults) {
                if (cached.id == sharedVault.id) {
                    cached = sharedVault;
                    return;
                }
            }
            content.sharedVaults.append(sharedVault);
        };
    co_await patch(context, allowed, vaultIndex, std::move(change));
}

QCoro::Task<void> RedEvoraOfflineCache::removeProSharedVaultOfflineCache(CoreContext &context,
                                                                         bool allowed,
                                                                         std::int64_t sharedVaultId,
                                                                         std::int64_t vaultIndex) {
    std::function<void(RawRedEvoraOfflineCacheContent &)> change =
        [sharedVaultId](RawRedEvoraOfflineCacheContent &content) {
            for (qsizetype i = 0; i < content.sharedVaults.size(); ++i) {
                if (content.sharedVaults[i].id == sharedVaultId) {
                    // Returning right after the removal matters, since the later entries have
                    // moved down by one place.
                    content.sharedVaults.removeAt(i);
                    return;
                }
            }
        };
    co_await patch(context, allowed, vaultIndex, std::move(change));
}

// Waits for a running patch, then deletes whatever that patch wrote.
QCoro::Task<void> RedEvoraOfflineCache::removeOfflineCache(CoreContext &context,
                                                           std::int64_t vaultIndex) {
    const AsyncMutex::Guard guard = co_await cacheLock(context, vaultIndex).lock();
    co_await persistor(context).remove(fileIndex(vaultIndex));
}

// Under the lock, the result is the content before or after a patch, not one from the middle of
// its write.
QCoro::Task<std::optional<RawRedEvoraOfflineCacheContent>>
RedEvoraOfflineCache::readOfflineCache(CoreContext &context, std::int64_t vaultIndex) {
    const AsyncMutex::Guard guard = co_await cacheLock(context, vaultIndex).lock();
    co_return co_await readUnlocked(context, vaultIndex);
}

// Reads and parses the whole file, so unreadable content raises its error here too instead of
// giving false.
QCoro::Task<bool> RedEvoraOfflineCache::hasOfflineCache(CoreContext &context,
                                                        std::int64_t vaultIndex) {
    co_return (co_await readOfflineCache(context, vaultIndex)).has_value();
}

} // namespace trelvane
