#pragma once
// What an invitation gives the invited user: the relationship's secret key and id and the name
// under which the inviter is presented. It travels encrypted with the invitation code's two
// halves as password; the server only ever sees the encrypted text and the first half.

#include "cryptography/trelvane_cryptography_v2.h"
#include "utils/strict_json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace trelvane {

class TrustedContactData {
  public:
    TrustedContactData(QString secretKey, QString name, QString contactRelationshipID,
                       std::optional<QString> serverVaultID = std::nullopt)
        : m_secretKey(std::move(secretKey)), m_name(std::move(name)),
          m_contactRelationshipID(std::move(contactRelationshipID)),
          m_serverVaultID(std::move(serverVaultID)) {}

    const QString &secretKey() const { return m_secretKey; } // standard Base64, 32 bytes
    const QString &name() const { return m_name; }
    const QString &contactRelationshipID() const { return m_contactRelationshipID; }
    const std::optional<QString> &serverVaultID() const { return m_serverVaultID; }

    // Requires "secretKey", "name" and "contactRelationshipID" as texts; "serverVaultID"
    // (upper-case D) optional. Anything else raises JsonReadError.
    [[nodiscard]] static TrustedContactData fromJson(const Json &object);
    // {"secretKey", "name", "contactRelationshipID", "serverVaultId"} (lower-case d; null unless
    // the record holds a vault id, which the inviting side never fills).
    [[nodiscard]] Json toJson() const;

    // The "encryptedContactData" of an invitation: the JSON text encrypted with the invitation's
    // two halves joined ("formatP003", no challenge), on a worker.
    [[nodiscard]] QCoro::Task<QString>
    encrypt(QString invitationPassword,
            PasswordDerivationLimits limits = PasswordDerivationLimits::interactive) const;
    // Opens it; a wrong password raises DecryptionException, a text that is not the record
    // raises the reading error.
    [[nodiscard]] static QCoro::Task<TrustedContactData> decrypt(QString encryptedContactData,
                                                                 QString invitationPassword);

    // Never shows the secret key.
    QString toString() const;
    bool operator==(const TrustedContactData &) const = default;

  private:
    QString m_secretKey;
    QString m_name;
    QString m_contactRelationshipID;
    std::optional<QString> m_serverVaultID;
};

} // namespace trelvane
