/*
 * Maps each setting to a fixed key in the SimpleStorage passed by the caller and supplies the
 * value used when that key is absent. Flags kept per vault go through readFlag and writeFlag,
 * while the delay and the folder list need other JSON types and call the storage directly. Nothing
 * is cached or locked here, as SimpleStorage does both. The jailbreak flag has no vault index in
 * its key, so deleting one vault's settings leaves it in place.
 */
#include "api/local_persistors/settings_persistors.h"

namespace trelvane {

namespace {

// For vault 2 and HAS_PASSWORD the key is VAULT_2_HAS_PASSWORD. The fallback covers only an absent
// key; a stored value that is not a boolean raises from get.
QCoro::Task<bool> readFlag(SimpleStorage &storage, int vaultIndex, const char *name,
                           bool fallback) {
    auto value = co_await storage.get<bool>(
        SimpleStorage::buildKeyForVault(vaultIndex, QString::fromLatin1(name)));
    co_return value.value_or(fallback);
}

QCoro::Task<void> writeFlag(SimpleStorage &storage, int vaultIndex, const char *name, bool value) {
    co_await storage.set(SimpleStorage::buildKeyForVault(vaultIndex, QString::fromLatin1(name)),
                         value);
}

} // namespace

QCoro::Task<bool> LockWithSessionPersistor::getShouldAutolockWithSession(SimpleStorage &storage,
                                                                         int vaultIndex) {
    co_return co_await readFlag(storage, vaultIndex, "AUTOLOCK_WITH_SESSION", false);
}
QCoro::Task<void> LockWithSessionPersistor::setShouldAutolockWithSession(SimpleStorage &storage,
                                                                         int vaultIndex,
                                                                         bool value) {
    // The name must equal the one in the getter, or the getter would keep returning its fallback.
    co_await writeFlag(storage, vaultIndex, "AUTOLOCK_WITH_SESSION", value);
}

QCoro::Task<bool> HasPasswordPersistor::hasPassword(SimpleStorage &storage, int vaultIndex) {
    co_return co_await readFlag(storage, vaultIndex, "HAS_PASSWORD", false);
}
QCoro::Task<void> HasPasswordPersistor::setHasPassword(SimpleStorage &storage, int vaultIndex,
                                                       bool value) {
    co_await writeFlag(storage, vaultIndex, "HAS_PASSWORD", value);
}

QCoro::Task<bool> ShouldForceBackupUpdates::getForced(SimpleStorage &storage, int vaultIndex) {
    co_return co_await readFlag(storage, vaultIndex, "HAS_FORCED_BACKUP_UPDATES", false);
}
QCoro::Task<void> ShouldForceBackupUpdates::setForced(SimpleStorage &storage, int vaultIndex) {
    // Only true can be stored, so getForced gives false again only once the key is gone, as after
    // deleteAllSettingsAssociatedWithVault.
    co_await writeFlag(storage, vaultIndex, "HAS_FORCED_BACKUP_UPDATES", true);
}

QCoro::Task<bool> SecureClipboardPrefPersistor::isSecureClipboardActivated(SimpleStorage &storage,
                                                                           int vaultIndex) {
    // The other flags fall back to false; this one is on until a choice is stored.
    co_return co_await readFlag(storage, vaultIndex, "SHOULD_USE_SECURE_CLIPBOARD", true);
}
QCoro::Task<void> SecureClipboardPrefPersistor::toggleSecureClipboard(SimpleStorage &storage,
                                                                      int vaultIndex, bool value) {
    co_await writeFlag(storage, vaultIndex, "SHOULD_USE_SECURE_CLIPBOARD", value);
}

QCoro::Task<qint64> LockDelayPersistor::getAutolockDelayInSeconds(SimpleStorage &storage,
                                                                  int vaultIndex) {
    auto value = co_await storage.getIntegerOrAbsent(
        SimpleStorage::buildKeyForVault(vaultIndex, QStringLiteral("AUTO_LOCK_DELAY_IN_SECONDS")));
    // The default is 30 minutes. It also replaces a wrongly typed value, which getIntegerOrAbsent
    // reads as absent.
    co_return value.value_or(1800);
}
QCoro::Task<void> LockDelayPersistor::setAutolockDelayInSeconds(SimpleStorage &storage,
                                                                int vaultIndex, qint64 seconds) {
    co_await storage.set(
        SimpleStorage::buildKeyForVault(vaultIndex, QStringLiteral("AUTO_LOCK_DELAY_IN_SECONDS")),
        seconds);
}

QCoro::Task<QStringList> FoldingStatePersistor::getFoldingState(SimpleStorage &storage,
                                                                int vaultIndex) {
    auto value = co_await storage.getJson(
        SimpleStorage::buildKeyForVault(vaultIndex, QStringLiteral("FOLDED_FOLDERS")));
    QStringList ids;
    if (value) {
        // Raises when the stored value is not an array of strings; an absent key gives an empty
        // list.
        for (const auto &element : value->get<std::vector<std::string>>()) {
            const QString id = QString::fromStdString(element);
            // The first occurrence wins, so a stored a, b, a reads as a, b.
            if (!ids.contains(id)) {
                ids << id;
            }
        }
    }
    co_return ids;
}
QCoro::Task<void> FoldingStatePersistor::setFoldingState(SimpleStorage &storage, int vaultIndex,
                                                         QStringList folderIds) {
    folderIds.removeDuplicates();
    // Starting from an explicit array stores an empty list as [] and not as null, which
    // getFoldingState could not convert.
    auto array = nlohmann::ordered_json::array();
    for (const QString &id : folderIds) {
        array.push_back(id.toStdString());
    }
    co_await storage.set(
        SimpleStorage::buildKeyForVault(vaultIndex, QStringLiteral("FOLDED_FOLDERS")), array);
}

QCoro::Task<bool> JailbreakWarningPersistor::shouldNotShowJailbreakWarning(SimpleStorage &storage) {
    auto value = co_await storage.get<bool>(QStringLiteral("DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN"));
    co_return value.value_or(false);
}
QCoro::Task<void> JailbreakWarningPersistor::stopShowingJailbreakWarning(SimpleStorage &storage) {
    co_await storage.set(QStringLiteral("DO_NOT_SHOW_JAILBREAK_WARNING_AGAIN"), true);
}

} // namespace trelvane
