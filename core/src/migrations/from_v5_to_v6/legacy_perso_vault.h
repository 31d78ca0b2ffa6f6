#pragma once
// One legacy personal vault while it is migrated: opened without password, with the password
// released by the legacy biometric store, or with the typed master password. A successful
// opening keeps the decrypted content and the master password for the conversion.
//
// Reads the vault's legacy files by their bare names: "user<id>.DATA", ".KEY_SALT",
// ".ENCRYPTION_DEROGATION", ".BIOMETRICS", ".PASSWORD_BACKUP"; and the legacy keychain item
// "user<id>.keySalt" and legacy biometric item "user<id>.PASSWORD"; the document pictures
// "user<id>.document_<document id>_front" and "_back".
//
// The caller keeps the object alive while one of its operations runs.

#include "migrations/from_v5_to_v6/legacy_perso_content.h"
#include "migrations/from_v5_to_v6/vault_description_v5.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trelvane {

class CoreContext;
class PersoVaultOrchestrator;

// The address as the lenient URL reader repairs it (a scheme added when missing), as text.
[[nodiscard]] QString urlWithProtocol(const QString &url);

class PersoVaultV5 {
  public:
    PersoVaultV5(CoreContext &context, PersoVaultPublicDescriptionV5 description);
    // The master password is wiped from memory with the object.
    ~PersoVaultV5();
    PersoVaultV5(const PersoVaultV5 &) = delete;
    PersoVaultV5 &operator=(const PersoVaultV5 &) = delete;

    const PersoVaultPublicDescriptionV5 &description() const { return m_description; }
    // The decrypted content; absent until an opening succeeds.
    const std::optional<PersoDataV5Json> &jsonMap() const { return m_jsonMap; }
    // Absent until a decryption succeeds.
    const std::optional<QString> &_masterPassword() const { return m_masterPassword; }
    // Set once the vault's legacy biometric marker was found, and never cleared.
    bool usedBiometry() const { return m_usedBiometry; }
    // The conversion's guard.
    bool migrating() const { return m_migrating; }
    void setMigrating(bool migrating) { m_migrating = migrating; }

    // FileDoesNotExistException / ReadFileException for the content file,
    // ReadKeyChainItemException when no salt is found, WrongMasterPasswordException for a
    // password that does not open the content, CorruptedVaultDataException for content that
    // cannot be read; the host's errors as they come.
    QCoro::Task<void> authenticateWithPasswordV5(QString password);
    // Only for a vault marked "NO_PASSWORD" exactly; WrongMasterPasswordException otherwise.
    QCoro::Task<void> authenticateWithoutPasswordV5();
    // BiometryNotUsedException unless the marker is exactly "true"; one exception per refusal
    // of the biometric store; GetBiometricSecureItemException when the store fails. A host
    // without a legacy biometric store releases nothing: BiometricOkButCorruptException, and
    // the caller falls back to the typed password.
    QCoro::Task<void> authenticateWithBiometryV5(QString prompt, QString cancel);
    QCoro::Task<bool> hasPasswordBackup();

    // Whether the opened content lists at least one document (an empty slot does not count).
    bool hasDocuments() const;
    // Writes the pictures of the opened content's documents into `folder`, one after the other:
    // "<title letters and digits>_<legacy id>_<document id>_front.jpg" and "..._back.jpg", each
    // replacing an earlier export's picture (mode 0600, written beside it then renamed, so an
    // existing file or link there is never written through). Nothing without the document key; a
    // side without a readable picture is skipped. Stops at the first failure, leaving the
    // pictures already written: a document id that would leave the folder (InvalidFileNameError),
    // a picture without its comma or too short to hold its header (CorruptedVaultDataException),
    // a host error of the raw form's decryption, a failed write (FileSystemError).
    QCoro::Task<void> getDocuments(QString folder);
    // The decrypted text of the legacy file `name` under the 64-byte document key: none when the
    // file is missing or empty or does not open. Read as text under the whole key first, then as
    // raw bytes (16-byte header, then the rest) under the key's first half.
    QCoro::Task<std::optional<QString>> _readEncryptedFile(QString name, QByteArray key);

    // Turns the opened vault into a new personal vault under the next vault index, named `name`
    // and keeping the legacy master password: its entries and unsent changes become the new
    // vault's first events, its trust relationships and entrusted backups move with it, and it
    // ends synchronised, in the vault list and locked, the legacy entry marked migrated. Returns
    // at once, doing nothing, while a conversion of this object runs. Other vault creations wait
    // from the moment its index is taken until the vault is listed. When a listed vault already
    // is the legacy registration (an earlier run listed it, then failed to mark the legacy
    // entry), only the mark is made. Raises its failures unchanged; what the servers were told
    // before one is not undone. Needs the facade in the context.
    QCoro::Task<void> migrateData(QString name);
    // Queue the creation event of one legacy entry on `vault`: nothing for an entry without
    // value, nor for a partner account without address.
    void _addAccount(PersoVaultOrchestrator &vault, const NAccount &account) const;
    void _addCode(PersoVaultOrchestrator &vault, const NSingleCode &code) const;

  private:
    QString fileName(const char *suffix) const;
    void wipeMasterPassword();
    // The steps of migrateData after its guard; `vault` and `registered` tell the guard what to
    // lock when a step fails.
    QCoro::Task<void> convert(QString name, std::shared_ptr<PersoVaultOrchestrator> &vault,
                              bool &registered);

    CoreContext &m_context;
    PersoVaultPublicDescriptionV5 m_description;
    std::optional<PersoDataV5Json> m_jsonMap;
    std::optional<QString> m_masterPassword;
    bool m_usedBiometry = false;
    bool m_migrating = false;
};

} // namespace trelvane
