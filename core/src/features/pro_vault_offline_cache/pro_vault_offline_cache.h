#pragma once
// The offline copy of a professional vault: the vault's encrypted content as the organisation
// stores it (its login proof masked), its shared vaults as the server sent them, its token and
// the export permission, in one file per vault. The file exists only while the organisation's
// last answer allowed offline use: every write with offline use not allowed deletes it instead.
//
// Patches read, change and write the file under one lock per vault, so two patches of the same
// vault (the shared-vault synchronisations of one full synchronisation run together) never lose
// each other's change; a patch never creates a missing file.

#include "api/pro_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace trelvane {

class CoreContext;

// The file's content, written as {"encryptedDataWithoutChallenge", "sharedVaults",
// "lastUpdatedAt", "allowedToExport"} in this order.
struct RawRedEvoraOfflineCacheContent {
    // The password-encrypted content with its challenge and response fields masked.
    QString encryptedDataWithoutChallenge;
    QList<ProSharedVaultRemoteData> sharedVaults;
    QString lastUpdatedAt;
    bool allowedToExport = false;

    bool operator==(const RawRedEvoraOfflineCacheContent &) const = default;

    [[nodiscard]] QString toJsonString() const;
    // Strict: every member, and every member of every shared vault, present with its type
    // (JsonReadError otherwise); bad JSON raises the parser's error.
    [[nodiscard]] static RawRedEvoraOfflineCacheContent fromJsonString(const QString &text);
};

// The offline-copy operations. `allowed`: the organisation allows offline use; false deletes the
// file whatever the operation.
struct RedEvoraOfflineCache {
    // Writes the whole file from these values.
    static QCoro::Task<void> updateFullOfflineCache(CoreContext &context, bool allowed,
                                                    bool allowedToExport, QString lastUpdatedAt,
                                                    QString encryptedData,
                                                    QList<ProSharedVaultRemoteData> sharedVaults,
                                                    std::int64_t vaultIndex);
    // Replaces the vault's token and text of an existing file.
    static QCoro::Task<void> updateRedEvoraOfflineCache(CoreContext &context, bool allowed,
                                                        QString lastUpdatedAt,
                                                        QString encryptedData,
                                                        std::int64_t vaultIndex);
    // Replaces the first shared vault of that id in its place, or appends it.
    static QCoro::Task<void> updateProSharedVaultOfflineCache(CoreContext &context, bool allowed,
                                                              ProSharedVaultRemoteData sharedVault,
                                                              std::int64_t vaultIndex);
    // Removes the first shared vault of that id, if any; the file is written back either way.
    static QCoro::Task<void> removeProSharedVaultOfflineCache(CoreContext &context, bool allowed,
                                                              std::int64_t sharedVaultId,
                                                              std::int64_t vaultIndex);
    static QCoro::Task<void> removeOfflineCache(CoreContext &context, std::int64_t vaultIndex);
    // Nothing when there is no file.
    static QCoro::Task<std::optional<RawRedEvoraOfflineCacheContent>>
    readOfflineCache(CoreContext &context, std::int64_t vaultIndex);
    // Whether reading the file gives a content.
    static QCoro::Task<bool> hasOfflineCache(CoreContext &context, std::int64_t vaultIndex);

    // Every character of the sixth and seventh "-"-separated fields (the password challenge and
    // its response, which would let the device log in without the password) becomes "*".
    // Fewer than seven fields: OfflineCacheFormatError.
    [[nodiscard]] static QString _hideChallenges(const QString &encryptedData);
};

// An encrypted text that cannot be masked.
class OfflineCacheFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace trelvane
