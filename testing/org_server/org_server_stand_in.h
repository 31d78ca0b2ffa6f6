#pragma once
// A loopback stand-in of an organisation's server, for tests of the organisation-server client
// and of the professional vault engine. It keeps the server's observable contract without
// ever decrypting anything: it checks device signatures against the registered public keys and
// password proofs against the stored text's own challenge response, hands out last-update
// tokens, keeps e-mailed codes in an outbox the test reads, and lets a test script any answer.
//
// It is as strict as the real server: a device challenge is accepted only by the operation that
// handed it out (the login and the first upload answer those of "get-authentication-challenges"),
// a recipient is added once and never as a manager, the last manager may not leave others
// behind, and password backups are kept only for devices the user enrolled. Requests that break
// the protocol are recorded in protocolViolations(), which end-to-end tests assert empty.
//
// The core works without sockets: `handle` takes a request (method, path, body, headers) and
// gives the answer. `OrgServerHttp` (org_server_http.h) puts it behind the loopback listener.

#include "testing/http/request_match.h"
#include "testing/org_server/org_server_checks.h"
#include "testing/org_server/org_server_legacy.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trelvane::testing {

struct OrgServerRequest {
    QByteArray method = "POST";
    QString path; // as received, e.g. "/org-a/api2/get-vault-data"
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

struct OrgServerAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType; // empty when there is no body
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// A scripted answer for one request of an operation, given instead of the normal handling
// (which therefore changes nothing). Delays and dropped connections belong to the transport:
// see OrgServerHttp.
struct OrgServerFault {
    int status = 200;
    QByteArray body;        // sent as is; may be empty
    QByteArray contentType; // default: text/html for a body starting with "<", else JSON

    static OrgServerFault error(int status, const QString &code); // {"error": code}
    static OrgServerFault json(int status, const OrgJson &body);
    static OrgServerFault raw(int status, QByteArray body);
};

struct OrgServerLogEntry {
    QString prefix;    // the base path the request came in under ("" or e.g. "/org-a")
    QString operation; // e.g. "get-vault-data"; empty for an unknown path
    QString path;
    QByteArray method;
    OrgJson body; // null when the body was not JSON
    QByteArray rawBody;
    QByteArray contentTypeHeader;
    QByteArray acceptHeader;
    int status = 0;
    QByteArray answer;
    bool scripted = false;
    QString violation; // what was wrong with the request's layout, if anything
};

struct OrgServerMail {
    enum class Kind { DeviceValidationCode, PasswordResetToken };
    Kind kind;
    QString to;
    QString deviceId;
    QString code;
    QDateTime sentAt;
};

enum class OrgDeviceStatus { MailSent, Pending, Authorized, Revoked, RevokedByAdmin };
// What "request-device-access" grants a new device.
enum class OrgAccessPolicy { Authorized, MailSent, Pending };
// Whether a password reset is mailed at once or waits for an administrator.
enum class OrgResetPolicy { MailDirectly, AdminCheckFirst };

struct OrgServerVault {
    QString encryptedData;
    QString lastUpdatedAt;
    OrgJson vaultStats; // null until the first update
};

struct OrgServerDevice {
    QString email;
    QString deviceId;
    QString devicePublicKey; // Base64, as registered
    QString deviceName;
    QString deviceType;
    QString osFamily;
    QString osNameAndVersion;
    QString installType;
    QString appVersion;
    QDateTime createdAt;
    OrgDeviceStatus status = OrgDeviceStatus::MailSent;
};

struct OrgServerRecipient {
    int userId = 0;
    bool isManager = false;
    QString encryptedKey;
};

struct OrgServerSharedVault {
    int id = 0;
    QString name;
    QString encryptedData;
    QString lastUpdatedAt;
    OrgJson contentDetails; // null until the first update
    OrgJson vaultStats;     // null until the first update
    std::vector<OrgServerRecipient> recipients;
};

struct OrgWebsite {
    QString name;
    QString url;
};

// Data of a version-5 user, for the migration's login and download.
struct OrgServerV5Data {
    QString passwordChallenge; // "NONE" for data older than version 5
    QString passwordDerivationSalt;
    QString passwordChallengeResponse; // the proof the migration's login must send
    OrgJson encryptedData;
    OrgJson sharedItems;
};

class OrgServerStandIn {
  public:
    OrgServerStandIn();
    ~OrgServerStandIn();
    OrgServerStandIn(const OrgServerStandIn &) = delete;
    OrgServerStandIn &operator=(const OrgServerStandIn &) = delete;

    // One request in, one answer out. Every request is logged.
    OrgServerAnswer handle(const OrgServerRequest &request);

    // --- configuration -------------------------------------------------------------------
    // Base paths the server answers under, besides the root ("" is always served).
    void addPathPrefix(const QString &prefix);
    // "bank-config": the name, the optional new address, and the status it answers with (200,
    // or 301 / 404 / 400 to play a server that is not, or not quite, an organisation server).
    void setBankConfig(const QString &bankName, std::optional<QString> newUrl = std::nullopt,
                       int status = 200);
    void setAccessPolicy(OrgAccessPolicy policy);
    // After a good validation code the device still waits for an administrator.
    void setAdminApprovalAfterCode(bool required);
    void setResetPolicy(OrgResetPolicy policy);
    void setDisallowedOsFamilies(const QStringList &families);
    void setAllowedOffline(bool allowed);  // default for every user
    void setAllowedToExport(bool allowed); // default for every user
    void setUrlList(const QList<OrgWebsite> &sites);
    void setSharedVaultIdStart(int firstId);
    void setClock(std::function<QDateTime()> now);
    void setSessionIdleLifetime(std::chrono::milliseconds lifetime);
    void setChallengeLifetime(std::chrono::milliseconds lifetime);
    void setCodeLifetime(std::chrono::milliseconds lifetime);       // validation codes
    void setResetTokenLifetime(std::chrono::milliseconds lifetime); // mailed reset codes
    void setLoginBlocking(int failuresBeforeBlock, std::chrono::milliseconds blockDuration);
    // Off (default): every request refused with 401 is accepted once more with the very same
    // body (its old session inside) after the device has authenticated again. On: the
    // repetition must carry the new session.
    void setStrictSessionAfterReauth(bool strict);

    // --- users and administration --------------------------------------------------------
    // Only known users may enrol. A legacy key makes "get-recipient-public-key" give it.
    void addUser(const QString &email, const std::optional<QString> &legacyPublicKey = {});
    // The user is known under `newEmail` from now on; the old address answers "newEmailAddress".
    bool renameUser(const QString &oldEmail, const QString &newEmail);
    void setUserAllowedOffline(const QString &email, std::optional<bool> allowed);
    void setUserAllowedToExport(const QString &email, std::optional<bool> allowed);
    // Overrides the default (true while this device has no password backup).
    void setUserNeedsPasswordBackup(const QString &email, std::optional<bool> needed);
    void setUserNeedsMigration(const QString &email, bool needed);
    void setUserV5Data(const QString &email, std::optional<OrgServerV5Data> data);
    bool approveDevice(const QString &email, const QString &deviceId);
    bool approveReset(const QString &email, const QString &deviceId);
    // Sessions stay, so that "get-vault-data" can tell the device it was revoked.
    bool revokeDevice(const QString &email, const QString &deviceId, bool byAdmin);
    void invalidateSessions(const QString &email, const QString &deviceId);
    // Every outstanding device challenge answers "expired" when used.
    void expireChallenges();
    // Answers for the next `count` requests of `operation` that `match` takes (by default every
    // one, e.g. RequestMatch().user(email) for one user's), in order, before normal handling.
    void script(const QString &operation, const OrgServerFault &fault, int count = 1,
                const RequestMatch &match = {});
    // Forgets every user, device, vault, session, mail, script and log entry; keeps the
    // configuration.
    void reset();
    // The version-5 endpoints, served under "<prefix>/<path>" beside "/api2/".
    OrgServerLegacy &legacy();

    // --- inspection ------------------------------------------------------------------------
    const QList<OrgServerLogEntry> &requestLog() const;
    void clearRequestLog();
    QList<OrgServerLogEntry> requestsFor(const QString &operation) const;
    // Layout faults of client requests seen so far ("operation: fault").
    QStringList protocolViolations() const;
    const QList<OrgServerMail> &outbox() const;
    // The code last mailed to `email` for `deviceId`.
    std::optional<QString> lastMailedCode(const QString &email, const QString &deviceId,
                                          OrgServerMail::Kind kind) const;
    std::optional<int> userId(const QString &email) const;
    std::optional<QString> sharingPublicKey(const QString &email) const;
    std::optional<OrgServerVault> vault(const QString &email) const;
    std::optional<OrgServerDevice> device(const QString &email, const QString &deviceId) const;
    std::optional<QString> passwordBackup(const QString &email, const QString &deviceId) const;
    std::optional<OrgServerSharedVault> sharedVault(int id) const;
    int validSessionCount(const QString &email, const QString &deviceId) const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace trelvane::testing
