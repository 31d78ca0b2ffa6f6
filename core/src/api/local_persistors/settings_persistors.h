#pragma once
// Typed readers (with their defaults) and writers of each setting. Nothing else builds settings
// keys, apart from the browser channel's list of paired extensions.

#include "api/local_persistors/simple_storage.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

namespace trelvane {

struct LockWithSessionPersistor {
    static QCoro::Task<bool> getShouldAutolockWithSession(SimpleStorage &storage, int vaultIndex);
    static QCoro::Task<void> setShouldAutolockWithSession(SimpleStorage &storage, int vaultIndex,
                                                          bool value);
};

struct HasPasswordPersistor {
    static QCoro::Task<bool> hasPassword(SimpleStorage &storage, int vaultIndex);
    static QCoro::Task<void> setHasPassword(SimpleStorage &storage, int vaultIndex, bool value);
};

struct ShouldForceBackupUpdates {
    static QCoro::Task<bool> getForced(SimpleStorage &storage, int vaultIndex);
    static QCoro::Task<void> setForced(SimpleStorage &storage, int vaultIndex);
};

struct SecureClipboardPrefPersistor {
    static QCoro::Task<bool> isSecureClipboardActivated(SimpleStorage &storage, int vaultIndex);
    // Stores the given value (it inverts nothing).
    static QCoro::Task<void> toggleSecureClipboard(SimpleStorage &storage, int vaultIndex,
                                                   bool value);
};

struct LockDelayPersistor {
    static QCoro::Task<qint64> getAutolockDelayInSeconds(SimpleStorage &storage, int vaultIndex);
    static QCoro::Task<void> setAutolockDelayInSeconds(SimpleStorage &storage, int vaultIndex,
                                                       qint64 seconds);
};

struct FoldingStatePersistor {
    // Folder ids in stored order (kept in a list so the order survives; no duplicates).
    static QCoro::Task<QStringList> getFoldingState(SimpleStorage &storage, int vaultIndex);
    static QCoro::Task<void> setFoldingState(SimpleStorage &storage, int vaultIndex,
                                             QStringList folderIds);
};

struct JailbreakWarningPersistor {
    static QCoro::Task<bool> shouldNotShowJailbreakWarning(SimpleStorage &storage);
    static QCoro::Task<void> stopShowingJailbreakWarning(SimpleStorage &storage);
};

} // namespace trelvane
