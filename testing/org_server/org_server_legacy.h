#pragma once
// The version-5 endpoints of the organisation server stand-in: what the migration's legacy client
// sends under "<server>/<path>" (not under "/api2/"), with the operation's members first and then
// "appVersion", "userEmail", "deviceId" and "deviceSession".
//
// As strict as the real server: the login checks the legacy password challenge response (with the
// host's legacy cipher, from the account's password and salt) and the RSA signature of the device
// challenge it handed out (single use); every other operation wants a session of that login; the
// reset operations answer a device challenge first and want it signed. Layout faults are refused
// with 400 and recorded in violations().
//
// OrgServerStandIn routes these paths here (operations are named "v5/<path>" in its request log
// and in its scripts), so scripted answers work as for every other operation.

#include "testing/org_server/org_server_checks.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace trelvane::testing {

// A legacy RSA key pair as the host's legacy cipher reads it: SubjectPublicKeyInfo DER and PKCS#8
// DER, both Base64.
struct LegacyRsaKeyPair {
    QString publicKey;
    QString privateKey;
    static LegacyRsaKeyPair generate(int bits = 2048);
};

// Whether `signatureBase64` is the legacy signature (RSA-PSS, SHA-256) of the Base64-decoded
// `challengeBase64` by `publicKeyBase64`.
[[nodiscard]] bool verifyLegacySignature(const QString &signatureBase64,
                                         const QString &challengeBase64,
                                         const QString &publicKeyBase64);

enum class OrgLegacyDeviceStatus { Authorized, OtherAuthorizationStatus, Revoked, RevokedByAdmin };

// One version-5 account of a user on one device.
struct OrgLegacyAccount {
    QString email;
    QString deviceId;
    QString devicePublicKey; // legacy RSA, Base64
    OrgLegacyDeviceStatus status = OrgLegacyDeviceStatus::Authorized;
    QString password;               // what the login's password proof is checked against
    QString passwordDerivationSalt; // Base64
    // "get-data": the legacy content and its token; shared items as the server sends them.
    QString encryptedData;
    QString lastUpdateDate;
    OrgJson sharedItems = OrgJson::array();
    // "get-data-v6" / "update-data-v6": data already in the current format, if any.
    std::optional<QString> encryptedDataV6;
    QString lastUpdatedAtV6;
    OrgJson sharedVaultKeysToMigrate = OrgJson::array();
    std::map<std::int64_t, OrgJson> folderContacts; // folder id -> "contacts"
    std::map<std::int64_t, OrgJson> itemContacts;   // item id -> "contactsPublicKeys"
    // The password reset: the token mailed once the request is made, and the backup it releases.
    std::optional<QString> encryptedPasswordBackup;
    std::optional<QString> resetToken;
    bool resetNeedsAdminCheck = false;
    // What the migration left on the server.
    std::optional<QString> newDeviceAuthenticationKey;
    std::optional<QString> newSharingPublicKey;
    OrgJson passwordBackups = OrgJson::array();
    OrgJson migratedSharedVaultKeys = OrgJson::array();
    QList<std::int64_t> migratedItemIds;
};

class OrgServerLegacy {
  public:
    OrgServerLegacy();
    ~OrgServerLegacy();
    OrgServerLegacy(const OrgServerLegacy &) = delete;
    OrgServerLegacy &operator=(const OrgServerLegacy &) = delete;

    // Whether `path` (the part after the server's base path, without "/") is a legacy operation.
    [[nodiscard]] bool serves(const QString &path) const;
    [[nodiscard]] QStringList paths() const;
    // A request path "<prefix>/<legacy path>" under one of `prefixes`: its prefix and its
    // operation name ("v5/<legacy path>").
    [[nodiscard]] bool route(const QStringList &prefixes, const QString &requestPath,
                             QString &prefix, QString &operation) const;
    struct Reply {
        int status = 200;
        std::optional<OrgJson> body;
    };
    // One legacy request of `operation` ("v5/<path>"); `body` is its parsed JSON (null when it
    // was not JSON).
    Reply handle(const QString &operation, const OrgJson &body);

    // Adds or replaces the account of (email, deviceId).
    void setAccount(const OrgLegacyAccount &account);
    OrgLegacyAccount *account(const QString &email, const QString &deviceId);
    // Every valid session of (email, deviceId) is refused from now on.
    void invalidateSessions(const QString &email, const QString &deviceId);
    // A remigration sends the session of the current-format login: the server takes it when
    // `check` (token, email, deviceId) says it is valid for that user and device.
    using CurrentSessionCheck =
        std::function<bool(const QString &token, const QString &email, const QString &deviceId)>;
    void setCurrentSessionCheck(CurrentSessionCheck check);
    // A device enrolled in the current generation whose data is still legacy logs in here with
    // the challenges of the current migration login, the device challenge signed with its
    // current key: `check` (email, deviceId, device proof, password proof) judges that login.
    enum class CurrentLogin { Refused, Accepted, Expired };
    using CurrentLoginCheck = std::function<CurrentLogin(
        const QString &email, const QString &deviceId, const QString &deviceChallengeResponse,
        const QString &passwordChallengeResponse)>;
    void setCurrentLoginCheck(CurrentLoginCheck check);
    // Told of each accepted key migration, so that the current login learns the new keys.
    using KeyMigrationListener = std::function<void(const OrgLegacyAccount &account)>;
    void setKeyMigrationListener(KeyMigrationListener listener);
    // The account whose login gave `session`, if that session is valid.
    [[nodiscard]] std::optional<std::pair<QString, QString>>
    sessionOwner(const QString &session) const;
    [[nodiscard]] QStringList violations() const;
    void reset();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace trelvane::testing
