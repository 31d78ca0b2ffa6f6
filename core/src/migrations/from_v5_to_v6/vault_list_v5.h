#pragma once
// The vault list of the previous generation (the file "USERS" in the data folder), read once at
// start-up and kept observable for the migration: entries get marked migrated, change their
// e-mail address or disappear with every legacy file and keychain item of their vault. Every
// change rewrites the whole file; the published list always matches what the file holds.
//
// Also the reader of every legacy file, by its bare name in the data folder.

#include "migrations/from_v5_to_v6/vault_description_v5.h"
#include "utils/async_mutex.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace trelvane {

class CoreContext;

// The whole text of the legacy file of that name. FileDoesNotExistException when it is missing,
// ReadFileException when it cannot be read or is not UTF-8.
QCoro::Task<QString> getFileContentV5(CoreContext &context, QString name);

// The parsed file: its entries in file order.
class RawVaultListV5 {
  public:
    explicit RawVaultListV5(QList<AnyVaultDescriptionV5> vaultList = {})
        : m_vaultList(std::move(vaultList)) {}

    const QList<AnyVaultDescriptionV5> &vaultList() const { return m_vaultList; }

    // Every element must be an object; a bad element fails the whole list, the error naming its
    // position and member.
    [[nodiscard]] static RawVaultListV5 fromJson(const Json &array);
    Json toJson() const;
    RawVaultListV5 copyWith(QList<AnyVaultDescriptionV5> vaultList) const {
        return RawVaultListV5(std::move(vaultList));
    }

    bool operator==(const RawVaultListV5 &) const = default;

  private:
    QList<AnyVaultDescriptionV5> m_vaultList;
};

class VaultListV5 : public QObject {
    Q_OBJECT
  public:
    explicit VaultListV5(CoreContext &context, QObject *parent = nullptr);
    ~VaultListV5() override;

    // The legacy vaults; empty until the file was read.
    const QList<AnyVaultDescriptionV5> &value() const { return m_value; }
    // The list last read or written; absent while no file was read.
    const std::optional<RawVaultListV5> &vaultListFileData() const { return m_vaultListFileData; }

    // Reads the file and publishes its entries; nothing when there is no file. A file that
    // cannot be read or decoded is reported to the error reporter and also gives nothing: a
    // leftover of the previous generation must never keep the application from starting, and
    // the file stays as it is, since nothing is written without a list that was read.
    QCoro::Task<std::optional<RawVaultListV5>> fetchVaultList();
    // Raises on text that is not JSON, not an array, or holds an entry that cannot be read.
    [[nodiscard]] static RawVaultListV5 _parseVaultListData(const QString &text);

    // The changes below need a list that was read (std::logic_error otherwise, before anything
    // is done). Each writes the new list, then publishes it; a failed write leaves both the
    // published list and the one kept for the next change as they were.
    QCoro::Task<void> markVaultAsMigrated(std::int64_t id);
    // Also deletes the vault's legacy files, then starts deleting its legacy keychain items
    // without waiting for them (their failures are ignored).
    QCoro::Task<void> deleteVaultV5(std::int64_t id);
    // std::invalid_argument, before anything is written, when the id names a personal entry.
    QCoro::Task<void> updateEmail(std::int64_t id, QString email);

    // Whether a vault not migrated at all lacks its legacy key on this device (the salt of a
    // personal vault, the device key of a professional one). Read errors are raised.
    QCoro::Task<bool> hasAnyMissingKeychainItemOnWindows();

  signals:
    // A new list was published.
    void valueChanged(const QList<AnyVaultDescriptionV5> &value);

  private:
    using Change =
        std::function<QList<AnyVaultDescriptionV5>(const QList<AnyVaultDescriptionV5> &)>;

    // Writes `list` whole, replacing the file atomically.
    QCoro::Task<void> _persist(RawVaultListV5 list);
    QCoro::Task<QString> _getFile();
    const RawVaultListV5 &readList() const;
    // Builds the new list from the one last written, writes it, then keeps and publishes it.
    QCoro::Task<void> applyChange(Change change);
    void publish(QList<AnyVaultDescriptionV5> list);

    CoreContext &m_context;
    QList<AnyVaultDescriptionV5> m_value;
    std::optional<RawVaultListV5> m_vaultListFileData;
    std::optional<QString> m_file;
    // One change at a time: each builds on the list the previous one wrote.
    AsyncMutex m_changes;
};

} // namespace trelvane
