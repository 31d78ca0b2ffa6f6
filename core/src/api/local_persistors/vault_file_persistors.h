#pragma once
// One persistor per file of the data folder. Each holds its file's lock; the large content files
// (personal vault, shared vaults, offline caches) are read and written whole on a worker while
// the lock is held on the event-loop thread.

#include "utils/async_mutex.h"

#include <QHash>
#include <QString>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace trelvane {

class DataProtection;
class ErrorReporter;
class LocalLogger;
class RawVaultList;

// The path of "v6-" + name in the data folder.
using V6FileResolver = std::function<QCoro::Task<QString>(QString name)>;

// The vault list ("v6-vaults.json"); the registry is its only writer. A missing file is created
// holding the default list (next index 1, two empty lists).
class RawVaultListPersistor {
  public:
    using ReporterLookup = std::function<std::shared_ptr<ErrorReporter>()>;
    RawVaultListPersistor(V6FileResolver files, ReporterLookup reporter)
        : m_files(std::move(files)), m_reporter(std::move(reporter)) {}
    QCoro::Task<RawVaultList> read();
    QCoro::Task<void> persist(RawVaultList list);

    // Parses a vault list text, removing trailing characters while it is malformed;
    // `onBadFormat` runs once, with the text first tried. "Cannot parse vault list" when the text
    // is (or becomes) 2 characters or fewer.
    static RawVaultList parse(std::string text,
                              const std::function<void(const std::string &)> &onBadFormat);

  private:
    V6FileResolver m_files;
    ReporterLookup m_reporter;
    AsyncMutex m_lock;
};

class PersoVaultPersistor {
  public:
    explicit PersoVaultPersistor(V6FileResolver files) : m_files(std::move(files)) {}
    QCoro::Task<std::optional<QString>> read(int vaultIndex);
    // The file's bytes as they lie (UTF-8), or nothing without a file.
    QCoro::Task<std::optional<QByteArray>> readBytes(int vaultIndex);
    QCoro::Task<void> write(int vaultIndex, QString content);
    // The same with the file's bytes as they are to be written (UTF-8).
    QCoro::Task<void> writeBytes(int vaultIndex, QByteArray bytes);

  private:
    V6FileResolver m_files;
    AsyncMutex m_lock; // one lock for every personal vault file
};

class PersoSharedVaultPersistor {
  public:
    explicit PersoSharedVaultPersistor(V6FileResolver files) : m_files(std::move(files)) {}
    QCoro::Task<std::optional<QString>> read(int vaultIndex, QString sharedVaultId);
    QCoro::Task<void> write(int vaultIndex, QString sharedVaultId, QString content);
    QCoro::Task<bool> hasFile(int vaultIndex, QString sharedVaultId);
    QCoro::Task<void> remove(int vaultIndex, QString sharedVaultId);

  private:
    QCoro::Task<QString> pathOf(int vaultIndex, const QString &sharedVaultId);
    AsyncMutex &lockFor(const QString &path);
    V6FileResolver m_files;
    std::unordered_map<std::string, std::unique_ptr<AsyncMutex>> m_locks; // per file name
};

class RedEvoraOfflineCachePersistor {
  public:
    explicit RedEvoraOfflineCachePersistor(V6FileResolver files) : m_files(std::move(files)) {}
    QCoro::Task<std::optional<QString>> read(int vaultIndex);
    QCoro::Task<void> write(int vaultIndex, QString content);
    QCoro::Task<void> remove(int vaultIndex);

  private:
    V6FileResolver m_files;
    AsyncMutex m_lock;
};

// A device key pair of a professional vault, {"public", "private"} in Base64, protected at rest.
struct StoredKeyPair {
    QString publicKey;
    QString privateKey;
};

class ProDeviceKeyPairPersistor {
  public:
    enum class Kind { authentication, passwordBackup };
    ProDeviceKeyPairPersistor(Kind kind, V6FileResolver files,
                              std::shared_ptr<DataProtection> protection)
        : m_kind(kind), m_files(std::move(files)), m_protection(std::move(protection)) {}
    QCoro::Task<std::optional<StoredKeyPair>> get(int vaultIndex);
    QCoro::Task<void> set(int vaultIndex, StoredKeyPair keyPair);

  private:
    QString nameOf(int vaultIndex) const;
    Kind m_kind;
    V6FileResolver m_files;
    std::shared_ptr<DataProtection> m_protection;
    AsyncMutex m_lock;
};

// The machine policy, written by the administrator's deployment and only read here.
struct GpoConfigurationModel {
    std::optional<QString> proConfigUrl;
};

class GpoConfigurationPersistor {
  public:
    explicit GpoConfigurationPersistor(V6FileResolver files) : m_files(std::move(files)) {}
    QCoro::Task<std::optional<QString>> get();
    // Never fails on content: a malformed policy is logged locally and ignored.
    QCoro::Task<GpoConfigurationModel> getConfiguration(LocalLogger &logger);

  private:
    V6FileResolver m_files;
    AsyncMutex m_lock;
};

} // namespace trelvane
