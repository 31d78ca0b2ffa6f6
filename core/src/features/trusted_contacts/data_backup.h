#pragma once
// The data backups trusted contacts keep for each other. The vault's secret (`DataBackupToEncrypt`)
// is encrypted once per distinct master password of the vault's devices; the list of those texts
// is encrypted with the contact's secret key and entrusted to the contact. When the user has lost
// every device, the contact removes its own layer and hands the list back by transfer code
// (`DataBackupToRestore`); one of the user's master passwords opens it.

#include "cryptography/trelvane_cryptography_v2.h"
#include "utils/strict_json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace trelvane {

class DataBackupToEncrypt {
  public:
    DataBackupToEncrypt(QString syncKey, QString authCode)
        : m_syncKey(std::move(syncKey)), m_authCode(std::move(authCode)) {}

    const QString &syncKey() const { return m_syncKey; }   // standard Base64
    const QString &authCode() const { return m_authCode; } // the vault's sync auth code

    // Both members required texts; anything else raises JsonReadError.
    [[nodiscard]] static DataBackupToEncrypt fromJson(const Json &object);
    // {"syncKey", "authCode"}.
    [[nodiscard]] Json toJson() const;

    // The "encryptedDeviceBackups" entrusted to a contact: the JSON text encrypted with each
    // password in turn ("formatP003", no challenge; one derivation at a time on a worker), those
    // texts as a JSON array, and that array's text encrypted with the contact's 32-byte secret
    // key ("formatK002"). Give each distinct password once.
    [[nodiscard]] QCoro::Task<QString> encryptForContact(QStringList masterPasswords,
                                                         QByteArray contactSecretKey,
                                                         PasswordDerivationLimits limits) const;

    // Names the record only: the key and the auth code are never shown.
    QString toString() const;
    bool operator==(const DataBackupToEncrypt &) const = default;

  private:
    QString m_syncKey;
    QString m_authCode;
};

class DataBackupToRestore {
  public:
    DataBackupToRestore(QString contactSyncID, QString encryptedDataBackup)
        : m_contactSyncID(std::move(contactSyncID)),
          m_encryptedDataBackup(std::move(encryptedDataBackup)) {}

    // The sync id of the personal vault to rebuild.
    const QString &contactSyncID() const { return m_contactSyncID; }
    // The JSON array of password-encrypted texts, the contact's layer already removed.
    const QString &encryptedDataBackup() const { return m_encryptedDataBackup; }

    // Both members required texts; anything else raises JsonReadError.
    [[nodiscard]] static DataBackupToRestore fromJson(const Json &object);
    // {"contactSyncID", "encryptedDataBackup"}: the payload of a data-recovery transfer.
    [[nodiscard]] Json toJson() const;

    // The recovering side: the last entry that opens with the typed master password is used;
    // entries are tried from the last one back and nothing more is derived once one opened.
    // None opens: CannotDecryptBackupData. A backup that is not a JSON array of texts raises the
    // format or reading error.
    [[nodiscard]] QCoro::Task<DataBackupToEncrypt> recover(QString masterPassword) const;

    QString toString() const;
    bool operator==(const DataBackupToRestore &) const = default;

  private:
    QString m_contactSyncID;
    QString m_encryptedDataBackup;
};

} // namespace trelvane
