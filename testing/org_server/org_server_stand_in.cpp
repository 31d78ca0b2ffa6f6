/*
 * Plays an organisation server in memory: a request goes in as a path, method and body, and a
 * status, body and log entry come out. handle() finds the operation, lets a scripted answer win,
 * and otherwise passes the body to the legacy part or to dispatch(), which checks the member
 * layout, then the login where the operation needs one, then calls the handler from a table. The
 * handlers share one State of users, devices, sessions, challenges and shared vaults, and find
 * entries by pointers into its vectors. Proof of a device runs in two steps: a challenge is issued
 * and stored with the device, and its signed answer uses it up. Time comes from a replaceable
 * clock, so a test can let sessions, codes and challenges run out without waiting.
 */
#include "testing/org_server/org_server_stand_in.h"

#include "cryptography/secure_bytes.h"

#include <QDate>
#include <QTime>

#include <sodium.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <variant>

namespace trelvane::testing {

// Named rather than anonymous: the stand-in's state (declared in the header) holds these.
namespace org_server_detail {

using Json = OrgJson;
using namespace std::chrono_literals;

// Throws when the value is not a string, so handlers may call it only on members whose type the
// layout check has already confirmed.
QString text(const Json &value) {
    return QString::fromStdString(value.get<std::string>());
}
std::string str(const QString &value) {
    return value.toStdString();
}
// Converts to UTC before formatting, so a clock that returns local time still gives the same text,
// for example 2024-01-01T00:00:00.000Z.
QString isoUtc(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The size counts random bytes, not characters: 32 bytes become 44 characters of Base64, and 16
// bytes become 24.
QString randomBase64(std::size_t size) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    randombytes_buf(bytes.data(), size);
    return QString::fromLatin1(bytes.toBase64());
}

// Draws each digit on its own, so leading zeros are kept and the text has exactly `count`
// characters. A number padded later would need extra care to keep "004217" at six digits.
QString randomDigits(int count) {
    QString digits;
    for (int i = 0; i < count; ++i) {
        digits += QLatin1Char(static_cast<char>('0' + randombytes_uniform(10)));
    }
    return digits;
}

// HTTP header names ignore case, so "content-type" is found under "Content-Type". The first match
// wins, and an absent header gives an empty array.
QByteArray header(const OrgServerRequest &request, const QByteArray &name) {
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// What a handler answers: a status and a JSON body, or no body at all.
struct Reply {
    // An absent body and an empty object differ on the wire: handle() sends "{}" with a JSON
    // content type for the second, and neither text nor content type for the first.
    int status = 200;
    std::optional<Json> body;
};

Reply ok(Json body = Json::object()) {
    return {200, std::move(body)};
}
// Most refusals keep the default 403. Handlers pass 409 for an outdated token or a last-manager
// conflict, and violation() passes 400.
Reply fail(const char *code, int status = 403) {
    return {status, Json{{"error", code}}};
}
Reply bare(int status) {
    return {status, std::nullopt};
}
// A challenge travels under status 403 because the request itself has not been carried out yet.
// The caller signs the challenge and sends the request again with the answer.
Reply challengeReply(const QString &challenge) {
    return {403, Json{{"deviceChallenge", str(challenge)}}};
}

// Each enumerator returns inside the switch, so the empty text at the end is reached only by a
// value outside the enumeration. A new status needs a case here and in refusalCode().
const char *authorizationText(OrgDeviceStatus status) {
    switch (status) {
    case OrgDeviceStatus::MailSent:
        return "MAIL_SENT";
    case OrgDeviceStatus::Pending:
        return "PENDING";
    case OrgDeviceStatus::Authorized:
        return "AUTHORIZED";
    case OrgDeviceStatus::Revoked:
        return "REVOKED";
    case OrgDeviceStatus::RevokedByAdmin:
        return "REVOKED_BY_ADMIN";
    }
    return "";
}

// The error code with which the login operations refuse a device that may not log in.
const char *refusalCode(OrgDeviceStatus status) {
    switch (status) {
    case OrgDeviceStatus::MailSent:
        return "other_authorization_status";
    case OrgDeviceStatus::Pending:
        return "pending_admin_authorization";
    case OrgDeviceStatus::Revoked:
        return "revoked";
    case OrgDeviceStatus::RevokedByAdmin:
        return "revoked_by_admin";
    // An authorized device has no refusal code and would get the empty text, so callers test the
    // status before they ask for a code.
    case OrgDeviceStatus::Authorized:
        break;
    }
    return "";
}

// Mail-sent and pending devices do not count as revoked. That lets a device which is still
// enrolling answer check-device and update its metadata, while a revoked one is turned away.
bool isRevoked(OrgDeviceStatus status) {
    return status == OrgDeviceStatus::Revoked || status == OrgDeviceStatus::RevokedByAdmin;
}

// One random value handed to a device, kept until it is answered, pushed out by newer ones or
// cleared with the device's keys or status. `expired` is set by expireChallenges() and holds
// whatever the clock says; `forMigration` decides which password proof the login compares.
struct Challenge {
    QByteArray bytes;
    QDateTime issuedAt;
    bool expired = false;
    bool forMigration = false;
    QString issuer; // the operation that handed it out
};

// The operation whose challenges an operation accepts: its own, except for the login and the
// first upload, which answer the challenge of "get-authentication-challenges".
QString challengeIssuerFor(const QString &operation) {
    // The login and the first upload have no step of their own that hands out a challenge, so
    // without this mapping checkChallenge() would refuse their answers as belonging to another
    // operation.
    if (operation == QLatin1String("authenticate") || operation == QLatin1String("add-new-data")) {
        return QStringLiteral("get-authentication-challenges");
    }
    return operation;
}

// Expired is told apart from Invalid because the signature did match a stored challenge. Callers
// may then offer a fresh one, which they never do for an invalid answer.
enum class ChallengeCheck { Valid, Invalid, Expired };

// What the server keeps about a device beyond the public record. `publicKey` holds the decoded
// bytes of the Base64 text in the record, so both have to change together when a device gets a new
// key.
struct DeviceEntry {
    OrgServerDevice record;
    QByteArray publicKey;
    // Empty when no mailed code is waiting. `codeExpiry` has a meaning only while this is set.
    QString validationCode;
    QDateTime codeExpiry;
    // Ordered from oldest to newest, which issueChallenge() relies on when it drops the first
    // entry to make room.
    std::vector<Challenge> challenges;
    // The value of State::sequence at the latest login, 0 before the first one. checkLogin()
    // compares it with the number of a refused request.
    quint64 lastAuthSeq = 0;
};

// The optional flags override the server-wide setting of the same name when they hold a value, and
// fall back to it, or to a computed answer, when they do not.
struct User {
    int id = 0;
    QString email;
    // Absent until the first upload. Operations that need it answer "empty_data" until then.
    std::optional<OrgServerVault> vault;
    QString sharingPublicKey;
    // When present, this key takes precedence over `sharingPublicKey`: it is the one handed to
    // others, and shared-vault keys for this user are then checked as plain Base64 instead of as
    // sealed-key text.
    std::optional<QString> legacyPublicKey;
    std::optional<bool> needsPasswordBackup;
    std::optional<bool> allowedOffline;
    std::optional<bool> allowedToExport;
    // Counted for the user and not for the device, so failed passwords from two devices of one
    // user add up towards the same block.
    int failedLogins = 0;
    std::optional<QDateTime> blockedUntil;
    bool needsMigration = false;
    std::optional<OrgServerV5Data> v5;
};

// A request refused with 401 under a session: the client may repeat its very body once, after
// logging in again.
struct RefusedRequest {
    std::string body; // the operation, then the body
    // The sequence number given to the refusal. A repeat is accepted only if the device's latest
    // login has a higher number.
    quint64 refusedSeq = 0;
};

// Found by its token. A session is marked invalid and not erased, because its list of refused
// requests is still needed when the client repeats them after a new login.
struct Session {
    QString email;
    QString deviceId;
    // Moved forward by each accepted request, so the idle lifetime runs from the last use and not
    // from the login.
    QDateTime lastUsedAt;
    // Goes from true to false and not back. A repeat accepted after a new login is let through on
    // its own and does not revive the session.
    bool valid = true;
    std::vector<RefusedRequest> refused; // not repeated yet
};

// Used once: handle() removes the entry as soon as its match accepts a request body for the
// operation it is queued under.
struct ScriptedAnswer {
    OrgServerFault fault;
    RequestMatch match;
};

// One pending reset for a user and device. Making a new request replaces the old one, and with it
// the old token.
struct ResetRequest {
    QString token;
    bool released = false; // mailed to the user (directly or after the administrator's check)
    QDateTime expiry;
};

using DeviceKey = std::pair<QString, QString>;

// A logged-in operation carries four login members in front of its own and passes checkLogin()
// before its handler runs. A plain one gets neither, and its handler proves the device itself
// where that is needed.
enum class Frame { Plain, LoggedIn };

// What a handler gets for one request. It refers to the parsed body without copying it, so it must
// not outlive the request.
struct Call {
    const Json &body;
    QString email;
    QString deviceId;
    // Filled by checkLogin(), so both pointers are null in handlers of the plain frame, which look
    // up user and device themselves. Under a legacy session the migration frame fills in the user
    // alone.
    User *user = nullptr;
    DeviceEntry *device = nullptr;
    // Sent by the migration's client: shared items move with their legacy manager rights.
    bool migration = false;
};

} // namespace org_server_detail

using namespace org_server_detail;

struct OrgServerStandIn::State {
    using Handler = Reply (State::*)(Call &);
    // Describes one operation for dispatch(): the login rule, the members in their required order,
    // and the handler. `trailing` is a last member that may be missing, and handlers test for its
    // presence to tell the first step of a challenge exchange from the second.
    struct Operation {
        Frame frame;
        std::vector<OrgMemberSpec> members;
        std::optional<OrgMemberSpec> trailing;
        Handler handler;
    };

    // configuration
    QStringList prefixes{QString()};
    QString bankName = QStringLiteral("Stand-in Organisation");
    std::optional<QString> newUrl;
    int bankConfigStatus = 200;
    OrgAccessPolicy accessPolicy = OrgAccessPolicy::MailSent;
    bool adminApprovalAfterCode = false;
    OrgResetPolicy resetPolicy = OrgResetPolicy::MailDirectly;
    QStringList disallowedOsFamilies;
    bool allowedOffline = true;
    bool allowedToExport = true;
    QList<OrgWebsite> urlList;
    // Kept apart from `nextSharedVaultId` so that clearData() can go back to the configured first
    // id.
    int sharedVaultIdStart = 1;
    // Expiry and blocking decisions read time through this function. Calling the system clock
    // directly in a handler would put that handler outside a test's control.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    std::chrono::milliseconds sessionIdleLifetime = 30min;
    std::chrono::milliseconds challengeLifetime = 5min;
    std::chrono::milliseconds codeLifetime = 1h;
    std::chrono::milliseconds resetTokenLifetime = 1h;
    // The attempt that reaches this count is itself answered with the block: with 5, failures one
    // to four say "bad_password" and the fifth says "blocked".
    int failuresBeforeBlock = 5;
    std::chrono::milliseconds blockDuration = 15min;
    // When set, a request refused with 401 stays refused even if the same body comes again after a
    // new login.
    bool strictSessionAfterReauth = false;

    // data
    std::vector<User> users;
    std::map<QString, QString> renamed; // old address -> current address
    std::vector<DeviceEntry> devices;
    std::map<QString, Session> sessions;
    // Keyed by address and device id, as are the resets. renameUser() has to move both maps when
    // an address changes.
    std::map<DeviceKey, QString> backups;
    std::map<DeviceKey, ResetRequest> resets;
    std::vector<OrgServerSharedVault> sharedVaults;
    std::map<QString, std::deque<ScriptedAnswer>> scripts;
    std::vector<QString> searchSessions;
    QList<OrgServerMail> outbox;
    QList<OrgServerLogEntry> log;
    QStringList violations;
    int nextUserId = 1;
    int nextSharedVaultId = 1;
    // Counts accepted writes for nextToken(), apart from the clock, so two writes in the same
    // millisecond still get different tokens.
    qint64 tokenCounter = 0;
    // One counter for logins and refusals together. It orders the two even when a test's clock
    // stands still and their times would be equal.
    quint64 sequence = 0;

    // Keyed by the part of the path after "/api2/". handle() checks that a name is in here before
    // it calls dispatch().
    std::map<QString, Operation> operations;
    Operation loggedInRevoke;
    OrgServerLegacy legacy;

    State();
    void clearData();

    QDateTime now() const { return clock(); }
    // Last-update tokens: unique per accepted write, readable, deterministic.
    QString nextToken() {
        // The fixed base makes the tokens repeatable: the first write after a reset gets
        // 2024-01-01T00:00:00.000Z, the second ends in .001Z. They look like dates but say nothing
        // about when the write happened.
        static const QDateTime base(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        return isoUtc(base.addMSecs(tokenCounter++));
    }

    // Compares the address exactly, including case, and returns null for an unknown one.
    User *findUser(const QString &email) {
        auto it = std::find_if(users.begin(), users.end(),
                               [&](const User &user) { return user.email == email; });
        return it == users.end() ? nullptr : &*it;
    }
    User *findUserById(int id) {
        auto it = std::find_if(users.begin(), users.end(),
                               [&](const User &user) { return user.id == id; });
        return it == users.end() ? nullptr : &*it;
    }
    DeviceEntry *findDevice(const QString &email, const QString &deviceId) {
        auto it = std::find_if(devices.begin(), devices.end(), [&](const DeviceEntry &device) {
            return device.record.email == email && device.record.deviceId == deviceId;
        });
        return it == devices.end() ? nullptr : &*it;
    }
    // Takes the id as the JSON member it came in, which must be a number; the layout check has
    // seen to that for requests.
    OrgServerSharedVault *findSharedVault(const Json &id) {
        const int wanted = id.get<int>();
        auto it =
            std::find_if(sharedVaults.begin(), sharedVaults.end(),
                         [&](const OrgServerSharedVault &vault) { return vault.id == wanted; });
        return it == sharedVaults.end() ? nullptr : &*it;
    }
    static OrgServerRecipient *findRecipient(OrgServerSharedVault &vault, int userId) {
        auto it = std::find_if(vault.recipients.begin(), vault.recipients.end(),
                               [&](const OrgServerRecipient &r) { return r.userId == userId; });
        return it == vault.recipients.end() ? nullptr : &*it;
    }

    // Marks every matching session instead of erasing it. A later request with such a token is
    // then still found, refused with 401 and remembered, so its repeat can succeed after a new
    // login.
    void dropSessions(const QString &email, const QString &deviceId) {
        for (auto &[token, session] : sessions) {
            if (session.email == email && session.deviceId == deviceId) {
                session.valid = false;
            }
        }
    }
    // Earlier sessions of the device stay valid, so a device can hold several at once. Raising
    // `lastAuthSeq` is what lets requests refused before this login be repeated.
    QString openSession(DeviceEntry &device) {
        const QString token = randomBase64(32);
        Session session;
        session.email = device.record.email;
        session.deviceId = device.record.deviceId;
        session.lastUsedAt = now();
        sessions[token] = session;
        device.lastAuthSeq = ++sequence;
        return token;
    }

    // Issued for the operation being served, which alone accepts its answer.
    QString issueChallenge(DeviceEntry *device, bool forMigration = false) {
        // With no device the bytes are random but stored nowhere, so the caller gets a reply that
        // looks the same and cannot be answered.
        QByteArray bytes(32, '\0');
        randombytes_buf(bytes.data(), static_cast<std::size_t>(bytes.size()));
        if (device) {
            // Several logins of one device may be in flight; each challenge is single use.
            if (device->challenges.size() >= 16) {
                // At sixteen open challenges the oldest is dropped, which bounds the list when a
                // client asks again and again without answering.
                device->challenges.erase(device->challenges.begin());
            }
            // Takes the issuer from `currentOperation`, so that must already name the operation
            // being served, or the answer will later be refused as belonging to another one.
            device->challenges.push_back(
                Challenge{bytes, now(), false, forMigration, currentOperation});
        }
        return QString::fromLatin1(bytes.toBase64());
    }
    // Opens the signed message with the device's key and looks for its content among the stored
    // challenges. The order matters: a mismatch in signature, content or issuer leaves the list
    // untouched, and after that the challenge is spent whether or not it has expired. `answered`
    // receives a copy for callers that need to know which kind it was.
    ChallengeCheck checkChallenge(DeviceEntry &device, const QString &response,
                                  Challenge *answered = nullptr) {
        auto message = openSignedMessage(response, device.publicKey);
        if (!message) {
            return ChallengeCheck::Invalid;
        }
        auto it = std::find_if(device.challenges.begin(), device.challenges.end(),
                               [&](const Challenge &c) { return c.bytes == *message; });
        if (it == device.challenges.end()) {
            return ChallengeCheck::Invalid;
        }
        // Signed for another operation: refused, and left for the one that asked for it.
        if (it->issuer != challengeIssuerFor(currentOperation)) {
            note(currentOperation,
                 QStringLiteral("answers a device challenge of \"%1\"").arg(it->issuer));
            return ChallengeCheck::Invalid;
        }
        // Copied before the erase, because erasing makes the iterator unusable and the expiry test
        // still needs the fields.
        const Challenge challenge = *it;
        device.challenges.erase(it);
        if (answered) {
            *answered = challenge;
        }
        // The limit itself still counts as valid: with five minutes, an answer after exactly
        // 300000 ms passes and one after 300001 ms is expired.
        if (challenge.expired || challenge.issuedAt.msecsTo(now()) > challengeLifetime.count()) {
            return ChallengeCheck::Expired;
        }
        return ChallengeCheck::Valid;
    }

    // Why an answer to a device challenge is refused, if it is: an invalid answer always is; an
    // expired one is either refused or met with a fresh challenge, as each operation does.
    enum class OnExpired { Refuse, Rechallenge };
    // Returns nothing when the answer is good, so a handler can go on. In that case the challenge
    // has been used up, and a later refusal in the same handler means the client must fetch a new
    // one.
    std::optional<Reply> refusedChallenge(DeviceEntry &device, const Json &response,
                                          OnExpired onExpired) {
        switch (checkChallenge(device, text(response))) {
        case ChallengeCheck::Invalid:
            return fail("bad_device_challenge_response");
        case ChallengeCheck::Expired:
            if (onExpired == OnExpired::Rechallenge) {
                // Issued under the same operation, so the client can sign it and send the same
                // request once more.
                return challengeReply(issueChallenge(&device));
            }
            return fail("expired");
        case ChallengeCheck::Valid:
            break;
        }
        return std::nullopt;
    }

    // Nothing leaves the process. The message is appended to the outbox with the current time,
    // where lastMailedCode() finds it.
    void mail(OrgServerMail::Kind kind, const QString &to, const QString &deviceId,
              const QString &code) {
        outbox.append(OrgServerMail{kind, to, deviceId, code, now()});
    }

    bool needsPasswordBackup(const User &user, const QString &deviceId) const {
        // A value set by a test wins in both directions. Without one the answer depends on whether
        // this very device has a stored backup, so one device may need it while another of the
        // same user does not.
        if (user.needsPasswordBackup) {
            return *user.needsPasswordBackup;
        }
        return !backups.contains({user.email, deviceId});
    }

    bool route(const QString &path, QString &prefix, QString &operation) const;
    Reply dispatch(const QString &name, const Json &body);
    // Returns nothing when the request may proceed, and then `call.user` and `call.device` are
    // both set. Otherwise it returns the reply to send.
    std::optional<Reply> checkLogin(Call &call, const QString &operation);
    // The migration's client sends four current operations with the login members but no
    // "appVersion", under the session of its legacy login (or, migrating again, of the current
    // one).
    static bool isMigrationFrame(const QString &name, const Json &body);
    Reply dispatchMigrationFrame(const QString &name, const Operation &operation, const Json &body);
    // The legacy login of an enrolled device whose data is still legacy: the challenge of its
    // migration login signed with its current key, and the legacy password proof.
    OrgServerLegacy::CurrentLogin migrationLogin(const QString &email, const QString &deviceId,
                                                 const QString &deviceProof,
                                                 const QString &passwordProof);
    // A migrated device logs in with its new key from now on; the user shares with the new key.
    void adoptMigratedKeys(const OrgLegacyAccount &account);
    QString currentOperation; // the operation being served
    // Emptied by handle() before a request is served and copied into its log entry afterwards, so
    // a test can tie a fault to the request that caused it.
    QString lastViolation;
    // A request that breaks the protocol is refused, and recorded.
    Reply violation(const QString &operation, const QString &fault) {
        // Records first and then refuses with 400, which keeps protocol faults apart from ordinary
        // refusals under 403.
        note(operation, fault);
        return fail("bad_request", 400);
    }
    // A fault the server answers as it would anyway, recorded.
    void note(const QString &operation, const QString &fault) {
        // Used alone where the reply is decided elsewhere, as when an answer belongs to another
        // operation's challenge.
        lastViolation = fault;
        violations << operation + QStringLiteral(": ") + fault;
    }

    // plain frame
    Reply bankConfig(Call &call);
    Reply requestDeviceAccess(Call &call);
    Reply checkDevice(Call &call);
    Reply getAuthenticationChallenges(Call &call);
    Reply authenticate(Call &call);
    Reply disconnect(Call &call);
    Reply addNewData(Call &call);
    Reply updateDeviceMetadata(Call &call);
    Reply requestPasswordReset(Call &call);
    Reply getPasswordBackup(Call &call);
    Reply selfRevokeDevice(Call &call);
    // logged-in frame
    Reply getVaultData(Call &call);
    Reply updateVaultData(Call &call);
    Reply getV5VaultData(Call &call);
    Reply createSharedVault(Call &call);
    Reply updateSharedVaultData(Call &call);
    Reply getSharedVaultData(Call &call);
    Reply renameSharedVault(Call &call);
    Reply deleteSharedVault(Call &call);
    Reply getRecipients(Call &call);
    Reply getRecipientPublicKey(Call &call);
    Reply getMatchingEmailAddresses(Call &call);
    Reply addRecipient(Call &call);
    Reply removeRecipient(Call &call);
    Reply updateRecipientRights(Call &call);
    Reply backupPassword(Call &call);
    Reply getUrlList(Call &call);
    Reply getAuthorizedDevices(Call &call);
    Reply renameDevice(Call &call);
    Reply revokeDevice(Call &call);

    // Shared-vault access of the caller: the vault and the caller's recipient entry, or the
    // refusal to answer.
    std::variant<Reply, std::pair<OrgServerSharedVault *, OrgServerRecipient *>>
    sharedVaultAccess(Call &call, bool managerOnly);
    // The device named in a plain request, when it may use the operation.
    DeviceEntry *authorizedDevice(Call &call, Reply &refusal);
};

// Fills the table that drives dispatch(). The order of the members in each entry is part of what
// is checked, so "authenticate" listing the device id before the address is deliberate data, not a
// slip to tidy up.
OrgServerStandIn::State::State() {
    using T = OrgMemberType;
    const OrgMemberSpec email{"userEmail", T::Text};
    const OrgMemberSpec deviceId{"deviceId", T::Text};
    const OrgMemberSpec response{"deviceChallengeResponse", T::Text};
    const OrgMemberSpec vaultId{"sharedVaultId", T::Integer};
    const std::vector<OrgMemberSpec> deviceMetadata = {
        {"deviceName", T::Text},       {"deviceType", T::Text},  {"osFamily", T::Text},
        {"osNameAndVersion", T::Text}, {"installType", T::Text}, {"appVersion", T::Text}};
    // Takes the first list by value and appends to that copy, so `deviceMetadata` can be reused by
    // two operations.
    auto join = [](std::vector<OrgMemberSpec> a, const std::vector<OrgMemberSpec> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto plain = Frame::Plain;
    const auto in = Frame::LoggedIn;
    // To add an operation, add a row with its own members only. For the logged-in frame dispatch()
    // puts the login members in front.
    operations = {
        {"bank-config", {plain, {}, {}, &State::bankConfig}},
        {"request-device-access",
         {plain,
          join(join({email, deviceId}, deviceMetadata), {{"devicePublicKey", T::Text}}),
          {},
          &State::requestDeviceAccess}},
        {"check-device",
         {plain,
          {email, deviceId, {"deviceValidationCode", T::Text}},
          response,
          &State::checkDevice}},
        {"get-authentication-challenges",
         {plain,
          {email, deviceId, {"isMigration", T::Boolean}},
          {},
          &State::getAuthenticationChallenges}},
        {"authenticate",
         {plain,
          {deviceId, email, {"passwordChallengeResponse", T::Text}, response},
          {},
          &State::authenticate}},
        {"disconnect", {plain, {{"deviceSession", T::TextOrNull}}, {}, &State::disconnect}},
        {"add-new-data",
         {plain,
          {{"newEncryptedData", T::Text}, {"sharingPublicKey", T::Text}, response, deviceId, email},
          {},
          &State::addNewData}},
        {"update-device-metadata",
         {plain,
          join(join({email, deviceId}, deviceMetadata),
               {{"deviceChallengeResponse", T::TextOrNull}}),
          {},
          &State::updateDeviceMetadata}},
        {"request-password-reset",
         {plain, {email, deviceId}, response, &State::requestPasswordReset}},
        {"get-password-backup",
         {plain, {email, deviceId, {"resetToken", T::Text}}, response, &State::getPasswordBackup}},
        {"revoke-device",
         {plain,
          {email, deviceId, {"deviceToDelete", T::Text}},
          response,
          &State::selfRevokeDevice}},
        {"get-vault-data", {in, {}, {}, &State::getVaultData}},
        {"update-vault-data",
         {in,
          {{"newEncryptedData", T::Text}, {"lastUpdatedAt", T::Text}, {"vaultStats", T::Object}},
          {},
          &State::updateVaultData}},
        {"get-v5-vault-data", {in, {}, {}, &State::getV5VaultData}},
        {"create-shared-vault",
         {in,
          {{"encryptedData", T::Text},
           {"sharedVaultName", T::Text},
           {"encryptedSharedVaultKey", T::Text}},
          {},
          &State::createSharedVault}},
        {"update-shared-vault-data",
         {in,
          {vaultId,
           {"newEncryptedData", T::Text},
           {"lastUpdatedAt", T::Text},
           {"vaultStats", T::Object},
           {"contentDetails", T::Object}},
          {},
          &State::updateSharedVaultData}},
        {"get-shared-vault-data", {in, {vaultId}, {}, &State::getSharedVaultData}},
        {"rename-shared-vault",
         {in, {vaultId, {"newName", T::Text}}, {}, &State::renameSharedVault}},
        {"delete-shared-vault", {in, {vaultId}, {}, &State::deleteSharedVault}},
        {"get-recipients-for-shared-vault", {in, {vaultId}, {}, &State::getRecipients}},
        {"get-recipient-public-key",
         {in, {{"emailAddress", T::Text}}, {}, &State::getRecipientPublicKey}},
        {"get-matching-email-addresses-for-sharing",
         {in,
          {{"emailAddressSearch", T::Text}, {"searchSession", T::TextOrNull}},
          {},
          &State::getMatchingEmailAddresses}},
        {"add-recipient-to-shared-vault",
         {in,
          {vaultId,
           {"recipientId", T::Integer},
           {"encryptedSharedVaultKey", T::Text},
           {"isManager", T::Boolean}},
          {},
          &State::addRecipient}},
        {"remove-recipient-from-shared-vault",
         {in, {vaultId, {"recipientId", T::Integer}}, {}, &State::removeRecipient}},
        {"update-recipient-rights-on-shared-vault",
         {in,
          {vaultId, {"recipientId", T::Integer}, {"willBeManager", T::Boolean}},
          {},
          &State::updateRecipientRights}},
        {"backup-password", {in, {{"backups", T::Array}}, {}, &State::backupPassword}},
        {"url-list", {in, {}, {}, &State::getUrlList}},
        {"get-authorized-devices", {in, {}, {}, &State::getAuthorizedDevices}},
        {"rename-device",
         {in, {{"deviceToRename", T::Text}, {"newName", T::Text}}, {}, &State::renameDevice}},
    };
    // Kept outside the map because its name is already the key of the plain variant, and
    // dispatch() picks between the two by the shape of the body.
    loggedInRevoke = {in, {{"deviceToDelete", T::Text}}, {}, &State::revokeDevice};
}

// Empties what requests and tests have put in but leaves the settings above, such as policies,
// lifetimes and clock. Counters go back to the start, so ids and last-update tokens repeat after a
// reset.
void OrgServerStandIn::State::clearData() {
    users.clear();
    renamed.clear();
    devices.clear();
    sessions.clear();
    backups.clear();
    resets.clear();
    sharedVaults.clear();
    scripts.clear();
    searchSessions.clear();
    outbox.clear();
    log.clear();
    violations.clear();
    nextUserId = 1;
    nextSharedVaultId = sharedVaultIdStart;
    tokenCounter = 0;
    sequence = 0;
}

// Writes to `prefix` and `operation` only when it succeeds. With the prefixes "" and "/org-a", the
// path "/org-a/api2/url-list" gives "/org-a" and "url-list". It does not check that the operation
// exists; the caller does.
bool OrgServerStandIn::State::route(const QString &path, QString &prefix,
                                    QString &operation) const {
    // Longest prefix first, so "/org-a/b" is not taken for "/org-a".
    QStringList ordered = prefixes;
    std::sort(ordered.begin(), ordered.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &candidate : ordered) {
        const QString start = candidate + QStringLiteral("/api2/");
        if (path.startsWith(start)) {
            const QString rest = path.mid(start.size());
            // An operation is a single path segment. An empty rest or a further slash ends the
            // search at once, without trying a shorter prefix.
            if (rest.isEmpty() || rest.contains(QLatin1Char('/'))) {
                return false;
            }
            prefix = candidate;
            operation = rest;
            return true;
        }
    }
    return false;
}

// Checks in a fixed order: object, frame, layout, login, handler. Each step relies on the one
// before it, since reading members as text throws if the layout has not been confirmed.
Reply OrgServerStandIn::State::dispatch(const QString &name, const Json &body) {
    if (!body.is_object()) {
        return violation(name, QStringLiteral("the body is not a JSON object"));
    }
    // Throws for an unknown name, so it may be called only for names that are in the table.
    const Operation *operation = &operations.at(name);
    // "revoke-device" exists in both frames; the logged-in one has the login members first.
    if (name == QLatin1String("revoke-device") && body.size() >= 3 &&
        std::next(body.begin(), 2).key() == "deviceSession") {
        // In the plain body the third member is "deviceToDelete", in the logged-in one it is
        // "deviceSession". The size test comes first so that the step to the third member stays
        // inside the object.
        operation = &loggedInRevoke;
    }
    if (isMigrationFrame(name, body)) {
        return dispatchMigrationFrame(name, *operation, body);
    }
    // The full list is built for each request: for "url-list" it is just the four login members,
    // while "rename-device" adds two of its own behind them.
    std::vector<OrgMemberSpec> members;
    if (operation->frame == Frame::LoggedIn) {
        members = {{"userEmail", OrgMemberType::Text},
                   {"deviceId", OrgMemberType::Text},
                   {"deviceSession", OrgMemberType::TextOrNull},
                   {"appVersion", OrgMemberType::Text}};
    }
    members.insert(members.end(), operation->members.begin(), operation->members.end());
    if (auto layout = checkMemberLayout(body, members, operation->trailing)) {
        return violation(name, *layout);
    }
    // Both fields stay empty for operations without these members, such as "bank-config" and
    // "disconnect".
    Call call{body, body.contains("userEmail") ? text(body["userEmail"]) : QString(),
              body.contains("deviceId") ? text(body["deviceId"]) : QString()};
    // Set before the login check and the handler, because challenges are stamped with it and
    // compared against it.
    currentOperation = name;
    if (operation->frame == Frame::LoggedIn) {
        if (auto refusal = checkLogin(call, name)) {
            return *refusal;
        }
    }
    return (this->*operation->handler)(call);
}

std::optional<Reply> OrgServerStandIn::State::checkLogin(Call &call, const QString &operation) {
    const Json &token = call.body["deviceSession"];
    // A client without a session sends null. There is nothing to remember for a repeat, since a
    // repeat is matched under an existing session.
    if (token.is_null()) {
        return bare(401);
    }
    auto found = sessions.find(text(token));
    if (found == sessions.end()) {
        return bare(401);
    }
    Session &session = found->second;
    if (session.email != call.email || session.deviceId != call.deviceId) {
        return bare(401); // another device's session: refused, and left as it was
    }
    // Idle time is measured against the lifetime with "greater than", so with the default of 30
    // minutes a request after exactly 1800000 ms is still accepted.
    const bool idle = session.lastUsedAt.msecsTo(now()) > sessionIdleLifetime.count();
    bool accepted = session.valid && !idle;
    // The same login members open several operations: the operation is part of the request.
    const std::string body = operation.toStdString() + ' ' + call.body.dump();
    if (!accepted && !strictSessionAfterReauth) {
        // The client repeats a refused request with the body it built before; accept each such
        // body once when the device has logged in again since its refusal. Several requests may
        // have been refused together, and their repeats arrive in any order.
        const DeviceEntry *device = findDevice(call.email, call.deviceId);
        // For example, "url-list" is refused and noted with number 5, and the next login gets
        // number 6. The same body then finds its entry, since 6 is greater than 5, and is let
        // through. Sent a third time it finds no entry, is refused as number 7 and needs another
        // login.
        const auto repeat =
            std::find_if(session.refused.begin(), session.refused.end(), [&](const auto &r) {
                return r.body == body && device && device->lastAuthSeq > r.refusedSeq;
            });
        if (repeat != session.refused.end()) {
            session.refused.erase(repeat);
            accepted = true;
        }
    }
    if (!accepted) {
        // Also turns an idle session into an invalid one, so moving a test's clock back does not
        // bring it to life again.
        session.valid = false;
        session.refused.push_back({body, ++sequence});
        return bare(401);
    }
    // Reached by repeats as well, though their session stays invalid and this time then has no
    // effect on the next request.
    session.lastUsedAt = now();

    // Only get-vault-data explains why an account or device can no longer be used. For the other
    // operations such a case is a plain 401.
    const bool isVaultData = operation == QLatin1String("get-vault-data");
    // Sessions keep the address they were opened with, so after a rename the old one still gets
    // this far and the client can learn the new address here.
    if (auto forward = renamed.find(call.email); forward != renamed.end()) {
        if (isVaultData) {
            return Reply{403, Json{{"newEmailAddress", str(forward->second)}}};
        }
        return bare(401);
    }
    call.user = findUser(call.email);
    call.device = findDevice(call.email, call.deviceId);
    // The session may belong to a user or device that can no longer be found. After this test the
    // handlers may use both pointers without checking them.
    if (!call.user || !call.device) {
        return bare(401);
    }
    const OrgDeviceStatus status = call.device->record.status;
    if (status == OrgDeviceStatus::Authorized) {
        return std::nullopt;
    }
    if (!isVaultData) {
        return bare(401);
    }
    if (isRevoked(status)) {
        return fail(refusalCode(status));
    }
    // Left over here are mail-sent and pending. Their status is reported as it stands, not as an
    // error code.
    return Reply{403, Json{{"authorizationStatus", authorizationText(status)}}};
}

// ---- migration frame ------------------------------------------------------------------------

bool OrgServerStandIn::State::isMigrationFrame(const QString &name, const Json &body) {
    static const QStringList operations = {QStringLiteral("update-vault-data"),
                                           QStringLiteral("create-shared-vault"),
                                           QStringLiteral("update-shared-vault-data"),
                                           QStringLiteral("add-recipient-to-shared-vault")};
    // Looks at positions, not just names: the fourth member of a current request is "appVersion",
    // while here the operation's own members start right after the session. The size is tested
    // first so that both steps stay inside the object.
    return operations.contains(name) && body.size() >= 4 &&
           std::next(body.begin(), 2).key() == "deviceSession" &&
           std::next(body.begin(), 3).key() != "appVersion";
}

Reply OrgServerStandIn::State::dispatchMigrationFrame(const QString &name,
                                                      const Operation &operation,
                                                      const Json &body) {
    // The same login members as in dispatch() without "appVersion". No optional last member is
    // passed on, since none of the four operations has one.
    std::vector<OrgMemberSpec> members = {{"userEmail", OrgMemberType::Text},
                                          {"deviceId", OrgMemberType::Text},
                                          {"deviceSession", OrgMemberType::TextOrNull}};
    members.insert(members.end(), operation.members.begin(), operation.members.end());
    if (auto layout = checkMemberLayout(body, members, std::nullopt)) {
        return violation(name, *layout);
    }
    Call call{body, text(body["userEmail"]), text(body["deviceId"])};
    // addRecipient() reads this to accept a new recipient who is a manager from the start.
    call.migration = true;
    currentOperation = name;
    const Json &token = body["deviceSession"];
    // A null token has no owner and falls through to checkLogin(), which answers 401. A token that
    // the legacy part does not know is tried there as a current session.
    const auto legacyOwner = token.is_string() ? legacy.sessionOwner(text(token)) : std::nullopt;
    if (legacyOwner) {
        // A valid legacy session must belong to exactly the address and device named in the body.
        if (*legacyOwner != std::pair{call.email, call.deviceId}) {
            return bare(401);
        }
    } else if (auto refusal = checkLogin(call, name)) {
        return *refusal;
    }
    // The legacy branch has not looked up the user yet, so this is done for both. The device
    // pointer may still be null here, and the four handlers reached from this frame must not use
    // it.
    call.user = findUser(call.email);
    if (!call.user) {
        return bare(401);
    }
    // The first current upload replaces the legacy data, under the legacy data's token.
    if (name == QLatin1String("update-vault-data") && !call.user->vault) {
        const OrgLegacyAccount *account = legacy.account(call.email, call.deviceId);
        // The client can only know the token of the legacy data it has read. If that data changed
        // in between, the tokens differ and the upload is refused with 409 instead of replacing
        // newer content.
        if (!account || text(body["lastUpdatedAt"]) != account->lastUpdateDate) {
            return fail("outdated", 409);
        }
        if (auto fault = checkVaultStats(body["vaultStats"])) {
            return violation(name, *fault);
        }
        if (!parsePasswordTextWithChallenge(text(body["newEncryptedData"]))) {
            return fail("bad_data");
        }
        // From here on the token comes from nextToken(), so a second upload must send the value
        // returned below and no longer the legacy one.
        call.user->vault =
            OrgServerVault{text(body["newEncryptedData"]), nextToken(), body["vaultStats"]};
        // From now on the login offers the current challenges.
        call.user->needsMigration = false;
        return ok(Json{{"lastUpdatedAt", str(call.user->vault->lastUpdatedAt)}});
    }
    return (this->*operation.handler)(call);
}

OrgServerLegacy::CurrentLogin
OrgServerStandIn::State::migrationLogin(const QString &email, const QString &deviceId,
                                        const QString &deviceProof, const QString &passwordProof) {
    using Login = OrgServerLegacy::CurrentLogin;
    // Judges a legacy login by the current data: first the device's signature over a stored
    // challenge, then the password proof against the user's legacy record. It opens no session
    // itself and only reports the verdict.
    DeviceEntry *device = findDevice(email, deviceId);
    User *user = findUser(email);
    if (!device || !user || device->record.status != OrgDeviceStatus::Authorized) {
        return Login::Refused;
    }
    // The request came in under a legacy operation name. Posing as "authenticate" makes
    // challengeIssuerFor() accept a challenge handed out by "get-authentication-challenges".
    currentOperation = QStringLiteral("authenticate");
    Challenge answered;
    switch (checkChallenge(*device, deviceProof, &answered)) {
    case ChallengeCheck::Invalid:
        return Login::Refused;
    case ChallengeCheck::Expired:
        return Login::Expired;
    case ChallengeCheck::Valid:
        break;
    }
    // The challenge must have been issued for a migration, the user must have legacy data, and
    // that data must have a password challenge other than "NONE". The challenge is spent by now
    // even if the proof turns out wrong.
    const bool proven = answered.forMigration && user->v5 &&
                        user->v5->passwordChallenge != QLatin1String("NONE") &&
                        proofsEqual(user->v5->passwordChallengeResponse, passwordProof);
    return proven ? Login::Accepted : Login::Refused;
}

// Called after the legacy part has accepted new keys. The two keys are optional and handled apart,
// so a migration that brings just one leaves the other as it is.
void OrgServerStandIn::State::adoptMigratedKeys(const OrgLegacyAccount &account) {
    if (account.newDeviceAuthenticationKey) {
        const auto key = decodeStrictBase64(*account.newDeviceAuthenticationKey);
        DeviceEntry *device = findDevice(account.email, account.deviceId);
        if (!device) {
            // A device known only to the legacy part is created here, so that its next login under
            // the current protocol finds it.
            devices.push_back(DeviceEntry{});
            device = &devices.back();
            device->record.email = account.email;
            device->record.deviceId = account.deviceId;
            device->record.createdAt = now();
        }
        // Only a real change of key drops the open challenges. The same key sent again leaves them
        // answerable.
        if (key && device->publicKey != *key) {
            device->publicKey = *key;
            device->challenges.clear();
        }
        device->record.devicePublicKey = *account.newDeviceAuthenticationKey;
        device->record.status = OrgDeviceStatus::Authorized;
    }
    if (account.newSharingPublicKey) {
        if (User *user = findUser(account.email)) {
            user->sharingPublicKey = *account.newSharingPublicKey;
        }
    }
}

// A non-null result also promises that the user exists, which is why callers go on to dereference
// findUser() without a test. With null, `refusal` holds the reply to send.
DeviceEntry *OrgServerStandIn::State::authorizedDevice(Call &call, Reply &refusal) {
    DeviceEntry *device = findDevice(call.email, call.deviceId);
    if (!device || !findUser(call.email)) {
        // An unknown device or user gets the same answer as a revoked device.
        refusal = fail("revoked");
        return nullptr;
    }
    if (device->record.status != OrgDeviceStatus::Authorized) {
        refusal = fail(refusalCode(device->record.status));
        return nullptr;
    }
    return device;
}

// ---- plain frame ----------------------------------------------------------------------------

Reply OrgServerStandIn::State::bankConfig(Call &) {
    // Any status but 200 is sent without a body. For 301, handle() adds the Location header.
    if (bankConfigStatus != 200) {
        return bare(bankConfigStatus);
    }
    Json answer{{"bankName", str(bankName)}};
    if (newUrl) {
        answer["newUrl"] = str(*newUrl);
    }
    return ok(answer);
}

// Enrols a device or starts its enrolment over. All checks come before the first change, so a
// refused request leaves an existing device as it was.
Reply OrgServerStandIn::State::requestDeviceAccess(Call &call) {
    const Json &body = call.body;
    if (!findUser(call.email)) {
        return fail("email_address_not_allowed");
    }
    if (disallowedOsFamilies.contains(text(body["osFamily"]))) {
        return fail("os_not_allowed");
    }
    const QString keyText = text(body["devicePublicKey"]);
    auto key = decodeStrictBase64(keyText);
    // An Ed25519 public key is 32 bytes long, so the text must decode to exactly that size.
    if (!key || key->size() != static_cast<qsizetype>(crypto_sign_PUBLICKEYBYTES)) {
        return violation(QStringLiteral("request-device-access"),
                         QStringLiteral("devicePublicKey is not a Base64 Ed25519 public key"));
    }
    DeviceEntry *device = findDevice(call.email, call.deviceId);
    if (!device) {
        devices.push_back(DeviceEntry{});
        // Taken after the push_back, because adding the entry may have moved the whole vector.
        device = &devices.back();
        device->record.email = call.email;
        device->record.deviceId = call.deviceId;
        device->record.createdAt = now();
    }
    // A new request starts the enrolment again: new key, no login, no pending challenge.
    dropSessions(call.email, call.deviceId);
    // Open challenges were meant for the previous key and must not be answerable with the new one.
    device->challenges.clear();
    device->publicKey = *key;
    OrgServerDevice &record = device->record;
    record.devicePublicKey = keyText;
    record.deviceName = text(body["deviceName"]);
    record.deviceType = text(body["deviceType"]);
    record.osFamily = text(body["osFamily"]);
    record.osNameAndVersion = text(body["osNameAndVersion"]);
    record.installType = text(body["installType"]);
    record.appVersion = text(body["appVersion"]);
    // Cleared before the policy is applied, so a code mailed for an earlier enrolment cannot
    // complete this one.
    device->validationCode.clear();
    switch (accessPolicy) {
    case OrgAccessPolicy::Authorized:
        record.status = OrgDeviceStatus::Authorized;
        break;
    case OrgAccessPolicy::Pending:
        record.status = OrgDeviceStatus::Pending;
        break;
    case OrgAccessPolicy::MailSent:
        record.status = OrgDeviceStatus::MailSent;
        // The code goes out through the outbox and not in the reply, which only says that mail was
        // sent. Its lifetime starts now.
        device->validationCode = randomDigits(6);
        device->codeExpiry = now().addMSecs(codeLifetime.count());
        mail(OrgServerMail::Kind::DeviceValidationCode, call.email, call.deviceId,
             device->validationCode);
        break;
    }
    return ok(Json{{"authorizationStatus", authorizationText(record.status)}});
}

// Confirms the mailed code in two steps. A request without an answer receives a challenge, and the
// repetition with the signed answer is judged for both signature and code.
Reply OrgServerStandIn::State::checkDevice(Call &call) {
    DeviceEntry *device = findDevice(call.email, call.deviceId);
    const bool known = device && !isRevoked(device->record.status);
    if (!call.body.contains("deviceChallengeResponse")) {
        // An unknown device gets a challenge it cannot answer, and learns nothing here.
        return challengeReply(issueChallenge(known ? device : nullptr));
    }
    if (!known) {
        return fail("revoked");
    }
    // Every refusal of the repetition carries an error code: the client takes an answer
    // without one as success.
    if (auto refused =
            refusedChallenge(*device, call.body["deviceChallengeResponse"], OnExpired::Refuse)) {
        return *refused;
    }
    // The status must still be mail-sent, so a code cannot lift a device out of any other state.
    // The challenge is already spent at this point, and a second try with the right code needs a
    // new one.
    if (device->record.status != OrgDeviceStatus::MailSent ||
        device->validationCode != text(call.body["deviceValidationCode"])) {
        return fail("bad_code");
    }
    // A code used at exactly its expiry time is still accepted.
    if (now() > device->codeExpiry) {
        return fail("expired_code");
    }
    // Makes the code single use.
    device->validationCode.clear();
    // When an administrator has to agree as well, the right code only moves the device to pending,
    // and approveDevice() does the rest.
    device->record.status =
        adminApprovalAfterCode ? OrgDeviceStatus::Pending : OrgDeviceStatus::Authorized;
    return ok();
}

Reply OrgServerStandIn::State::getAuthenticationChallenges(Call &call) {
    // Comes before the device lookup, because a rename moves the devices to the new address and
    // the old one would otherwise be answered with "revoked".
    if (auto forward = renamed.find(call.email); forward != renamed.end()) {
        return Reply{403, Json{{"newEmailAddress", str(forward->second)}}};
    }
    Reply refusal;
    DeviceEntry *device = authorizedDevice(call, refusal);
    if (!device) {
        return refusal;
    }
    User &user = *findUser(call.email);
    const bool isMigration = call.body["isMigration"].get<bool>();
    // An account still to be migrated is refused only if the client did not ask for a migration
    // login.
    if (user.needsMigration && !isMigration) {
        return fail("needs_migration");
    }
    // Hands out the legacy password challenge and marks the device challenge, so that
    // authenticate() later compares the proof with the legacy data. A migration request for a user
    // without such data continues below as a normal login.
    if (isMigration && user.v5) {
        return ok(Json{{"deviceChallenge", str(issueChallenge(device, true))},
                       {"passwordChallenge", str(user.v5->passwordChallenge)},
                       {"passwordDerivationSalt", str(user.v5->passwordDerivationSalt)}});
    }
    // There is no password to challenge yet, but the device challenge still comes along under the
    // error. addNewData() expects its signed answer.
    if (!user.vault) {
        return Reply{
            403, Json{{"error", "empty_data"}, {"deviceChallenge", str(issueChallenge(device))}}};
    }
    // The stored text was checked on upload, so it parses.
    const PasswordTextFields fields = *parsePasswordTextWithChallenge(user.vault->encryptedData);
    // The password challenge, salt and cost values are read out of the stored vault text, so they
    // change with each upload that changes them.
    return ok(Json{{"deviceChallenge", str(issueChallenge(device))},
                   {"passwordChallenge", str(fields.passwordChallenge)},
                   {"passwordDerivationSalt", str(fields.salt)},
                   {"dataFormat", "formatP003"},
                   {"derivationAlgorithm", str(fields.algorithm)},
                   {"cpuCost", fields.cpuCost},
                   {"memoryCost", fields.memoryCost},
                   {"hasPasswordBackup", backups.contains({call.email, call.deviceId})}});
}

Reply OrgServerStandIn::State::authenticate(Call &call) {
    Reply refusal;
    DeviceEntry *device = authorizedDevice(call, refusal);
    if (!device) {
        return refusal;
    }
    User &user = *findUser(call.email);
    // Tested before the challenge is looked at, so an attempt during a block does not use it up.
    // At the exact end of the block the login is open again.
    if (user.blockedUntil && now() < *user.blockedUntil) {
        return Reply{
            403, Json{{"error", "blocked"}, {"nextRetryDate", str(isoUtc(*user.blockedUntil))}}};
    }
    Challenge answered;
    switch (checkChallenge(*device, text(call.body["deviceChallengeResponse"]), &answered)) {
    case ChallengeCheck::Invalid:
        return fail("bad_device_challenge_response");
    case ChallengeCheck::Expired:
        return fail("expired");
    case ChallengeCheck::Valid:
        break;
    }
    const QString proof = text(call.body["passwordChallengeResponse"]);
    bool proven = false;
    // The mark on the answered challenge decides which secret is compared, not anything the client
    // says in this request.
    if (answered.forMigration) {
        proven = user.v5 && user.v5->passwordChallenge != QLatin1String("NONE") &&
                 proofsEqual(user.v5->passwordChallengeResponse, proof);
    } else {
        // The vault text that holds the expected proof does not exist yet, so there is nothing to
        // compare and the attempt does not count as a failure.
        if (!user.vault) {
            return fail("empty_data");
        }
        const auto fields = parsePasswordTextWithChallenge(user.vault->encryptedData);
        proven = proofsEqual(fields->challengeResponse, proof);
    }
    if (!proven) {
        // Counts first and compares then, so the failure that reaches the limit is the one that
        // starts the block.
        if (++user.failedLogins >= failuresBeforeBlock) {
            // Back to zero, so after the block has ended the user has the full number of attempts
            // again.
            user.failedLogins = 0;
            user.blockedUntil = now().addMSecs(blockDuration.count());
            return Reply{403, Json{{"error", "blocked"},
                                   {"nextRetryDate", str(isoUtc(*user.blockedUntil))}}};
        }
        return fail("bad_password");
    }
    // A success wipes earlier failures: four wrong passwords followed by a right one leave the
    // count at zero.
    user.failedLogins = 0;
    user.blockedUntil.reset();
    return ok(Json{{"deviceSession", str(openSession(*device))}});
}

// Answers with success whatever it is given: null, an unknown token or a session already closed.
// The client can thus send it without knowing the state of its session.
Reply OrgServerStandIn::State::disconnect(Call &call) {
    const Json &token = call.body["deviceSession"];
    if (token.is_string()) {
        if (auto found = sessions.find(text(token)); found != sessions.end()) {
            found->second.valid = false;
        }
    }
    return ok();
}

// Stores a user's first vault. The device answers the challenge that came with "empty_data", and
// no password proof is asked, since there is no stored data to prove it against.
Reply OrgServerStandIn::State::addNewData(Call &call) {
    Reply refusal;
    DeviceEntry *device = authorizedDevice(call, refusal);
    if (!device) {
        return refusal;
    }
    if (auto refused =
            refusedChallenge(*device, call.body["deviceChallengeResponse"], OnExpired::Refuse)) {
        return *refused;
    }
    User &user = *findUser(call.email);
    // Refuses to replace an existing vault. Later changes go through updateVaultData(), which
    // compares tokens.
    if (user.vault) {
        return fail("data_exists");
    }
    const QString data = text(call.body["newEncryptedData"]);
    const QString sharingKey = text(call.body["sharingPublicKey"]);
    auto key = decodeStrictBase64(sharingKey);
    // The vault text must parse here, because the login reads its challenge fields later without
    // testing the result. The sharing key must decode to the 32 bytes of a box public key.
    if (!parsePasswordTextWithChallenge(data) || !key ||
        key->size() != static_cast<qsizetype>(crypto_box_PUBLICKEYBYTES)) {
        return fail("bad_data");
    }
    // No statistics are sent with the first upload, so they stay null until the next one.
    user.vault = OrgServerVault{data, nextToken(), Json()};
    user.sharingPublicKey = sharingKey;
    user.needsMigration = false;
    // Opens a session as part of the reply, so the client can go on without a separate login.
    return ok(Json{{"lastUpdatedAt", str(user.vault->lastUpdatedAt)},
                   {"deviceSession", str(openSession(*device))},
                   {"allowedOffline", user.allowedOffline.value_or(allowedOffline)}});
}

// Open to devices that are not authorized yet, as long as they are not revoked. The answer member
// must always be present here, and null asks for the challenge.
Reply OrgServerStandIn::State::updateDeviceMetadata(Call &call) {
    DeviceEntry *device = findDevice(call.email, call.deviceId);
    if (!device || isRevoked(device->record.status)) {
        return fail("revoked");
    }
    const Json &response = call.body["deviceChallengeResponse"];
    if (response.is_null()) {
        return challengeReply(issueChallenge(device));
    }
    if (auto refused = refusedChallenge(*device, response, OnExpired::Refuse)) {
        return *refused;
    }
    OrgServerDevice &record = device->record;
    record.deviceName = text(call.body["deviceName"]);
    record.deviceType = text(call.body["deviceType"]);
    record.osFamily = text(call.body["osFamily"]);
    record.osNameAndVersion = text(call.body["osNameAndVersion"]);
    record.installType = text(call.body["installType"]);
    record.appVersion = text(call.body["appVersion"]);
    return ok();
}

Reply OrgServerStandIn::State::requestPasswordReset(Call &call) {
    Reply refusal;
    DeviceEntry *device = authorizedDevice(call, refusal);
    if (!device) {
        return refusal;
    }
    if (!call.body.contains("deviceChallengeResponse")) {
        return challengeReply(issueChallenge(device));
    }
    // An expired answer brings a new challenge and not an error, so the client can sign again and
    // carry on.
    if (auto refused = refusedChallenge(*device, call.body["deviceChallengeResponse"],
                                        OnExpired::Rechallenge)) {
        return *refused;
    }
    // Without a stored backup for this very device a reset would have nothing to release.
    if (!backups.contains({call.email, call.deviceId})) {
        return fail("no_password_backup");
    }
    // The expiry runs from the request. If an administrator approves after 50 minutes of the
    // default hour, the mailed token is good for another 10.
    ResetRequest request{randomDigits(8), resetPolicy == OrgResetPolicy::MailDirectly,
                         now().addMSecs(resetTokenLifetime.count())};
    // Overwrites an earlier request of the same device, whose token stops working.
    resets[{call.email, call.deviceId}] = request;
    if (request.released) {
        mail(OrgServerMail::Kind::PasswordResetToken, call.email, call.deviceId, request.token);
        return ok(Json{{"resetStatus", "mail_sent"}});
    }
    // The token exists already but has not been mailed; approveReset() sends it.
    return ok(Json{{"resetStatus", "pending_admin_check"}});
}

// Releases the backup for a mailed token. The checks go from request to approval to token to
// expiry, and only the last two outcomes, expired and released, remove the request.
Reply OrgServerStandIn::State::getPasswordBackup(Call &call) {
    Reply refusal;
    DeviceEntry *device = authorizedDevice(call, refusal);
    if (!device) {
        return refusal;
    }
    if (!call.body.contains("deviceChallengeResponse")) {
        return challengeReply(issueChallenge(device));
    }
    if (auto refused = refusedChallenge(*device, call.body["deviceChallengeResponse"],
                                        OnExpired::Rechallenge)) {
        return *refused;
    }
    const DeviceKey key{call.email, call.deviceId};
    auto request = resets.find(key);
    if (request == resets.end() || !backups.contains(key)) {
        return fail("no_request");
    }
    // Tested before the token, so a request waiting for approval gives the same answer for a right
    // token as for a wrong one.
    if (!request->second.released) {
        return fail("not_admin_authorized");
    }
    if (request->second.token != text(call.body["resetToken"])) {
        // A wrong token leaves the request in place, so the user can correct a typing mistake.
        return fail("bad_token");
    }
    if (now() > request->second.expiry) {
        resets.erase(request);
        return fail("expired");
    }
    // Removed before the reply is built, which makes the token single use. The backup itself stays
    // and can be released again by a new request.
    resets.erase(request);
    return ok(Json{{"encryptedPasswordBackup", str(backups.at(key))}});
}

Reply OrgServerStandIn::State::selfRevokeDevice(Call &call) {
    DeviceEntry *device = findDevice(call.email, call.deviceId);
    if (!device || isRevoked(device->record.status)) {
        return bare(401); // no longer known: nothing left to revoke
    }
    if (!call.body.contains("deviceChallengeResponse")) {
        return challengeReply(issueChallenge(device));
    }
    // Runs before the target is examined, so the request is only judged once the device has proved
    // itself.
    if (auto refused = refusedChallenge(*device, call.body["deviceChallengeResponse"],
                                        OnExpired::Rechallenge)) {
        return *refused;
    }
    // Without a password login a device may only revoke itself.
    if (text(call.body["deviceToDelete"]) != call.deviceId) {
        return fail("forbidden");
    }
    // The entry is kept with its new status, so later requests are told that the device is
    // revoked. Open challenges and sessions end with it.
    device->record.status = OrgDeviceStatus::Revoked;
    device->challenges.clear();
    dropSessions(call.email, call.deviceId);
    return ok();
}

// ---- logged-in frame ------------------------------------------------------------------------

Reply OrgServerStandIn::State::getVaultData(Call &call) {
    const User &user = *call.user;
    if (!user.vault) {
        return fail("empty_data");
    }
    Json shared = Json::array();
    // Not const, because findRecipient() takes the vault by a changeable reference. Vaults in
    // which the user is not a recipient are left out.
    for (OrgServerSharedVault &vault : sharedVaults) {
        if (const OrgServerRecipient *me = findRecipient(vault, user.id)) {
            shared.push_back(Json{{"id", vault.id},
                                  {"name", str(vault.name)},
                                  {"isManager", me->isManager},
                                  {"encryptedData", str(vault.encryptedData)},
                                  {"encryptedKey", str(me->encryptedKey)},
                                  {"lastUpdatedAt", str(vault.lastUpdatedAt)}});
        }
    }
    // Both permissions use the user's own setting if there is one and the server's otherwise.
    return ok(Json{{"encryptedData", str(user.vault->encryptedData)},
                   {"lastUpdatedAt", str(user.vault->lastUpdatedAt)},
                   {"sharedVaults", shared},
                   {"allowedToExport", user.allowedToExport.value_or(allowedToExport)},
                   {"allowedOffline", user.allowedOffline.value_or(allowedOffline)},
                   {"needsPasswordBackup", needsPasswordBackup(user, call.deviceId)}});
}

Reply OrgServerStandIn::State::updateVaultData(Call &call) {
    User &user = *call.user;
    if (auto fault = checkVaultStats(call.body["vaultStats"])) {
        return violation(QStringLiteral("update-vault-data"), *fault);
    }
    if (!user.vault) {
        return fail("empty_data");
    }
    const QString data = text(call.body["newEncryptedData"]);
    if (!parsePasswordTextWithChallenge(data)) {
        return fail("bad_data");
    }
    // Keeps two clients from overwriting each other. If both have read token A and the first one
    // saves, the stored token becomes B; the second still sends A and gets 409, so it has to fetch
    // the new data first.
    if (text(call.body["lastUpdatedAt"]) != user.vault->lastUpdatedAt) {
        return fail("outdated", 409);
    }
    // Replaces data, token and statistics together, so a token always belongs to the text stored
    // with it.
    user.vault = OrgServerVault{data, nextToken(), call.body["vaultStats"]};
    return ok(Json{{"lastUpdatedAt", str(user.vault->lastUpdatedAt)}});
}

Reply OrgServerStandIn::State::getV5VaultData(Call &call) {
    if (!call.user->v5) {
        return fail("no_data");
    }
    return ok(Json{{"encryptedData", call.user->v5->encryptedData},
                   {"sharedItems", call.user->v5->sharedItems}});
}

// Gives back both pointers only if the caller is a recipient, and with `managerOnly` also a
// manager. They point into the stored vaults, so changes through them are lasting, and they must
// not be used after vaults or recipients are added or removed.
std::variant<Reply, std::pair<OrgServerSharedVault *, OrgServerRecipient *>>
OrgServerStandIn::State::sharedVaultAccess(Call &call, bool managerOnly) {
    OrgServerSharedVault *vault = findSharedVault(call.body["sharedVaultId"]);
    OrgServerRecipient *me = vault ? findRecipient(*vault, call.user->id) : nullptr;
    // An unknown vault id and a vault the caller does not belong to are answered alike.
    if (!me) {
        return fail("shared_vault_access_revoked");
    }
    if (managerOnly && !me->isManager) {
        return fail("not_manager");
    }
    return std::pair{vault, me};
}

Reply OrgServerStandIn::State::createSharedVault(Call &call) {
    const QString data = text(call.body["encryptedData"]);
    const QString key = text(call.body["encryptedSharedVaultKey"]);
    const bool legacy = call.user->legacyPublicKey.has_value();
    // How the key is checked depends on the creator: with a legacy public key any strict Base64
    // will do, otherwise the text must have the sealed-key form.
    if (!isSecretKeyText(data) ||
        !(legacy ? decodeStrictBase64(key).has_value() : isSealedKeyText(key))) {
        return fail("bad_data");
    }
    OrgServerSharedVault vault;
    // Ids count upwards and are not given out twice until a reset, even when vaults are deleted.
    vault.id = nextSharedVaultId++;
    vault.name = text(call.body["sharedVaultName"]);
    vault.encryptedData = data;
    vault.lastUpdatedAt = nextToken();
    // The creator becomes the first recipient and a manager, so a new vault starts with someone
    // who can add others.
    vault.recipients.push_back(OrgServerRecipient{call.user->id, true, key});
    sharedVaults.push_back(vault);
    return ok(Json{{"sharedVaultId", vault.id}, {"lastUpdatedAt", str(vault.lastUpdatedAt)}});
}

Reply OrgServerStandIn::State::updateSharedVaultData(Call &call) {
    if (auto fault = checkVaultStats(call.body["vaultStats"])) {
        return violation(QStringLiteral("update-shared-vault-data"), *fault);
    }
    if (auto fault = checkContentDetails(call.body["contentDetails"])) {
        return violation(QStringLiteral("update-shared-vault-data"), *fault);
    }
    // Any recipient may save content; the manager right matters only for name, deletion and
    // membership.
    auto access = sharedVaultAccess(call, false);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    OrgServerSharedVault &vault = *std::get<1>(access).first;
    const QString data = text(call.body["newEncryptedData"]);
    if (!isSecretKeyText(data)) {
        return fail("bad_data");
    }
    // The same comparison as for the user's own vault, but with the token of this shared vault, so
    // saving one does not make the other outdated.
    if (text(call.body["lastUpdatedAt"]) != vault.lastUpdatedAt) {
        return fail("outdated", 409);
    }
    vault.encryptedData = data;
    vault.lastUpdatedAt = nextToken();
    vault.vaultStats = call.body["vaultStats"];
    vault.contentDetails = call.body["contentDetails"];
    return ok(Json{{"lastUpdatedAt", str(vault.lastUpdatedAt)}});
}

Reply OrgServerStandIn::State::getSharedVaultData(Call &call) {
    auto access = sharedVaultAccess(call, false);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    // Vault and recipient entry together make up the reply: the second supplies the caller's own
    // key and rights.
    const auto [vault, me] = std::get<1>(access);
    return ok(Json{{"sharedVault", Json{{"id", vault->id},
                                        {"name", str(vault->name)},
                                        {"isManager", me->isManager},
                                        {"encryptedData", str(vault->encryptedData)},
                                        {"encryptedKey", str(me->encryptedKey)},
                                        {"lastUpdatedAt", str(vault->lastUpdatedAt)}}}});
}

Reply OrgServerStandIn::State::renameSharedVault(Call &call) {
    // Needs the manager right, unlike saving content.
    auto access = sharedVaultAccess(call, true);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    std::get<1>(access).first->name = text(call.body["newName"]); // the token stays
    return ok();
}

Reply OrgServerStandIn::State::deleteSharedVault(Call &call) {
    auto access = sharedVaultAccess(call, true);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    // The id is copied first, because erase_if moves and destroys elements while it runs and the
    // pointer would no longer be reliable.
    const int id = std::get<1>(access).first->id;
    std::erase_if(sharedVaults, [id](const OrgServerSharedVault &vault) { return vault.id == id; });
    return ok();
}

Reply OrgServerStandIn::State::getRecipients(Call &call) {
    auto access = sharedVaultAccess(call, false);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    Json recipients = Json::array();
    for (const OrgServerRecipient &recipient : std::get<1>(access).first->recipients) {
        const User *user = findUserById(recipient.userId);
        // A recipient whose user cannot be found is still listed, with an empty address.
        recipients.push_back(Json{{"id", recipient.userId},
                                  {"email", user ? str(user->email) : std::string()},
                                  {"isManager", recipient.isManager}});
    }
    return ok(Json{{"recipients", recipients}});
}

Reply OrgServerStandIn::State::getRecipientPublicKey(Call &call) {
    const User *user = findUser(text(call.body["emailAddress"]));
    // A user without any key cannot receive a vault and is answered like an unknown one: 403
    // without a body.
    if (!user || (!user->legacyPublicKey && user->sharingPublicKey.isEmpty())) {
        return bare(403);
    }
    // The choice of key must agree with addRecipient(), which checks the encrypted vault key by
    // the same rule.
    return ok(Json{{"id", user->id},
                   {"publicKey", str(user->legacyPublicKey.value_or(user->sharingPublicKey))}});
}

Reply OrgServerStandIn::State::getMatchingEmailAddresses(Call &call) {
    // Both sides are put in lower case, so "AN" finds "anna@...", although findUser() compares
    // exactly.
    const QString search = text(call.body["emailAddressSearch"]).toLower();
    Json emails = Json::array();
    for (const User &user : users) {
        const bool canReceive = user.legacyPublicKey || !user.sharingPublicKey.isEmpty();
        // At most ten addresses, without the caller and without users who have no key. An empty
        // search text matches every address and simply returns the first ten.
        if (emails.size() < 10 && user.id != call.user->id && canReceive &&
            user.email.toLower().startsWith(search)) {
            emails.push_back(str(user.email));
        }
    }
    // A search keeps its token; a first search (or an unknown token) gets a new one.
    const Json &sent = call.body["searchSession"];
    QString token;
    if (sent.is_string() && std::find(searchSessions.begin(), searchSessions.end(), text(sent)) !=
                                searchSessions.end()) {
        token = text(sent);
    } else {
        // Tokens are stored so that a later search can be recognised as part of the same series.
        // They are not bound to a user.
        token = randomBase64(16);
        searchSessions.push_back(token);
    }
    return ok(Json{{"emails", emails}, {"searchSession", str(token)}});
}

Reply OrgServerStandIn::State::addRecipient(Call &call) {
    const bool isManager = call.body["isManager"].get<bool>();
    // The current client adds people as plain recipients and raises their rights afterwards. Only
    // the migration may carry over a manager directly.
    if (isManager && !call.migration) {
        return violation(QStringLiteral("add-recipient-to-shared-vault"),
                         QStringLiteral("a new recipient added as a manager"));
    }
    auto access = sharedVaultAccess(call, true);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    OrgServerSharedVault &vault = *std::get<1>(access).first;
    const User *recipient = findUserById(call.body["recipientId"].get<int>());
    if (!recipient || (!recipient->legacyPublicKey && recipient->sharingPublicKey.isEmpty())) {
        return fail("unknown_recipient");
    }
    const QString key = text(call.body["encryptedSharedVaultKey"]);
    // Checked by the recipient's kind of key and not the caller's, since the vault key was
    // encrypted for the recipient.
    if (!(recipient->legacyPublicKey ? decodeStrictBase64(key).has_value()
                                     : isSealedKeyText(key))) {
        return fail("bad_data");
    }
    // Adding again would overwrite the recipient's key and rights.
    if (findRecipient(vault, recipient->id)) {
        return fail("already_recipient");
    }
    vault.recipients.push_back(OrgServerRecipient{recipient->id, isManager, key});
    return ok();
}

Reply OrgServerStandIn::State::removeRecipient(Call &call) {
    const int target = call.body["recipientId"].get<int>();
    // Leaving is always allowed; removing someone else needs the manager right.
    auto access = sharedVaultAccess(call, target != call.user->id);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    OrgServerSharedVault *vault = std::get<1>(access).first;
    const OrgServerRecipient *removed = findRecipient(*vault, target);
    if (!removed) {
        return fail("not_recipient");
    }
    // The last manager may not leave others behind without one.
    const auto managers = std::count_if(vault->recipients.begin(), vault->recipients.end(),
                                        [](const OrgServerRecipient &r) { return r.isManager; });
    // With one manager and two others, the manager is refused with 409. If the manager is the only
    // recipient left, leaving is allowed.
    if (removed->isManager && managers == 1 && vault->recipients.size() > 1) {
        return fail("last_manager_error", 409);
    }
    std::erase_if(vault->recipients,
                  [target](const OrgServerRecipient &r) { return r.userId == target; });
    return ok();
}

// Changes the manager flag of a recipient. Setting the value it already has succeeds and changes
// nothing.
Reply OrgServerStandIn::State::updateRecipientRights(Call &call) {
    auto access = sharedVaultAccess(call, true);
    if (auto *refusal = std::get_if<Reply>(&access)) {
        return *refusal;
    }
    OrgServerSharedVault &vault = *std::get<1>(access).first;
    OrgServerRecipient *target = findRecipient(vault, call.body["recipientId"].get<int>());
    if (!target) {
        return fail("not_recipient");
    }
    const bool willBeManager = call.body["willBeManager"].get<bool>();
    const auto managers = std::count_if(vault.recipients.begin(), vault.recipients.end(),
                                        [](const OrgServerRecipient &r) { return r.isManager; });
    // Applies only when the flag would really go from true to false. With two managers one may
    // step down; the one that remains may not, even at their own request.
    if (!willBeManager && target->isManager && managers == 1) {
        return fail("last_manager_error", 409);
    }
    target->isManager = willBeManager;
    return ok();
}

// Checks the whole list in two passes before storing anything in a third, so one bad entry means
// that none of the backups is replaced.
Reply OrgServerStandIn::State::backupPassword(Call &call) {
    static const std::vector<OrgMemberSpec> entry = {{"encryptedPassword", OrgMemberType::Text},
                                                     {"deviceId", OrgMemberType::Text}};
    const Json &list = call.body["backups"];
    for (const Json &backup : list) {
        if (auto fault = checkMemberLayout(backup, entry, std::nullopt)) {
            return violation(QStringLiteral("backup-password"),
                             QStringLiteral("backup: ") + *fault);
        }
        auto sealed = decodeStrictBase64(text(backup["encryptedPassword"]));
        // A sealed box is 48 bytes longer than its content, so a text that decodes to 48 bytes or
        // fewer holds no password.
        if (!sealed || sealed->size() <= static_cast<qsizetype>(crypto_box_SEALBYTES)) {
            return fail("bad_data");
        }
    }
    for (const Json &backup : list) {
        // The engine seals for the devices its content lists, all enrolled by this user.
        if (!findDevice(call.email, text(backup["deviceId"]))) {
            return violation(
                QStringLiteral("backup-password"),
                QStringLiteral("a backup for device \"%1\", not enrolled for this user")
                    .arg(text(backup["deviceId"])));
        }
    }
    for (const Json &backup : list) {
        // Replaces an earlier backup for the same device. A device listed twice ends up with the
        // later entry.
        backups[{call.email, text(backup["deviceId"])}] = text(backup["encryptedPassword"]);
    }
    return ok();
}

Reply OrgServerStandIn::State::getUrlList(Call &) {
    Json list = Json::array();
    for (const OrgWebsite &site : urlList) {
        list.push_back(Json{{"name", str(site.name)}, {"url", str(site.url)}});
    }
    return ok(Json{{"urlList", list}});
}

Reply OrgServerStandIn::State::getAuthorizedDevices(Call &call) {
    Json list = Json::array();
    for (const DeviceEntry &device : devices) {
        const OrgServerDevice &d = device.record;
        // Lists the user's devices that are fully enrolled, including the one asking. Those still
        // waiting for a code or approval do not appear.
        if (d.email == call.email && d.status == OrgDeviceStatus::Authorized) {
            list.push_back(Json{{"deviceName", str(d.deviceName)},
                                {"deviceId", str(d.deviceId)},
                                {"createdAt", str(isoUtc(d.createdAt))},
                                {"deviceType", str(d.deviceType)},
                                {"osFamily", str(d.osFamily)},
                                {"osNameAndVersion", str(d.osNameAndVersion)},
                                {"installType", str(d.installType)},
                                {"appVersion", str(d.appVersion)}});
        }
    }
    return ok(Json{{"devices", list}});
}

Reply OrgServerStandIn::State::renameDevice(Call &call) {
    // The target is looked up under the caller's own address, so another user's device is reported
    // as unknown.
    DeviceEntry *device = findDevice(call.email, text(call.body["deviceToRename"]));
    if (!device || isRevoked(device->record.status)) {
        return fail("unknown_device");
    }
    device->record.deviceName = text(call.body["newName"]);
    return ok();
}

// Unlike the plain variant, this one may name any device of the user, because the password login
// has already been checked. Revoking the calling device ends the session it came with.
Reply OrgServerStandIn::State::revokeDevice(Call &call) {
    const QString target = text(call.body["deviceToDelete"]);
    DeviceEntry *device = findDevice(call.email, target);
    if (!device || isRevoked(device->record.status)) {
        return fail("unknown_device");
    }
    device->record.status = OrgDeviceStatus::Revoked;
    device->challenges.clear();
    dropSessions(call.email, target);
    return ok();
}

// ---- public interface -----------------------------------------------------------------------

OrgServerFault OrgServerFault::error(int status, const QString &code) {
    // Builds the same body shape that fail() gives, so a scripted error reads like a genuine one.
    return json(status, Json{{"error", str(code)}});
}

OrgServerFault OrgServerFault::json(int status, const OrgJson &body) {
    OrgServerFault fault;
    fault.status = status;
    fault.body = QByteArray::fromStdString(body.dump());
    return fault;
}

// Takes the bytes as they are, which allows answers that are not JSON. The content type stays as
// the structure sets it, and handle() fills in an empty one.
OrgServerFault OrgServerFault::raw(int status, QByteArray body) {
    OrgServerFault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

OrgServerStandIn::OrgServerStandIn() : m_state(std::make_unique<State>()) {
    // libsodium has to be initialised before its random functions are used, so this comes before
    // any request can ask for a token or challenge.
    ensureSodiumInitialized();
    // The callbacks keep a plain pointer. That holds because they are stored inside `legacy`,
    // which is itself part of this State and lives on the heap at a fixed address.
    State *state = m_state.get();
    m_state->legacy.setCurrentSessionCheck(
        [state](const QString &token, const QString &email, const QString &deviceId) {
            const auto found = state->sessions.find(token);
            // A current session is accepted by the legacy part only for the same address and
            // device it was opened for.
            return found != state->sessions.end() && found->second.valid &&
                   found->second.email == email && found->second.deviceId == deviceId;
        });
    m_state->legacy.setCurrentLoginCheck([state](const QString &email, const QString &deviceId,
                                                 const QString &deviceProof,
                                                 const QString &passwordProof) {
        return state->migrationLogin(email, deviceId, deviceProof, passwordProof);
    });
    m_state->legacy.setKeyMigrationListener(
        [state](const OrgLegacyAccount &account) { state->adoptMigratedKeys(account); });
}

OrgServerStandIn::~OrgServerStandIn() = default;

// Serves one request from routing to log entry. A request that matches no operation is logged as
// well, with status 404 and no operation name.
OrgServerAnswer OrgServerStandIn::handle(const OrgServerRequest &request) {
    State &s = *m_state;
    OrgServerLogEntry entry;
    entry.path = request.path;
    entry.method = request.method;
    entry.rawBody = request.body;
    entry.contentTypeHeader = header(request, "Content-Type");
    entry.acceptHeader = header(request, "Accept");
    entry.body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    // The parser is told not to throw and marks a faulty text as discarded. Null takes its place,
    // so from here on a body that is not JSON and a literal null are treated the same.
    if (entry.body.is_discarded()) {
        entry.body = Json();
    }

    OrgServerAnswer answer;
    Reply reply;
    QString operation;
    // The legacy paths are tried first, and only for POST. Then `operation` already has its "v5/"
    // form and the current table is not consulted.
    const bool legacy = request.method == "POST" &&
                        s.legacy.route(s.prefixes, request.path, entry.prefix, operation);
    // The order of the tests matters: route() fills in `operation`, which the last test then looks
    // up.
    if (!legacy && (!s.route(request.path, entry.prefix, operation) || request.method != "POST" ||
                    !s.operations.contains(operation))) {
        reply = bare(404);
    } else {
        entry.operation = operation;
        std::optional<OrgServerFault> scripted;
        if (auto script = s.scripts.find(operation); script != s.scripts.end()) {
            // Takes the oldest entry whose match accepts this body. Entries queued earlier for
            // other bodies stay where they are and wait for theirs.
            const auto next = std::find_if(script->second.begin(), script->second.end(),
                                           [&](const ScriptedAnswer &candidate) {
                                               return candidate.match.matches(entry.body);
                                           });
            if (next != script->second.end()) {
                scripted = next->fault;
                script->second.erase(next);
            }
        }
        // A scripted answer replaces the handler completely, so no state changes, no challenge is
        // used up and no violation is recorded.
        if (scripted) {
            const OrgServerFault &fault = *scripted;
            entry.scripted = true;
            answer.status = fault.status;
            answer.body = fault.body;
            answer.contentType = fault.contentType;
            // Without a given type, a body that starts with "<" is sent as HTML and anything else
            // as JSON. An empty body gets no type.
            if (answer.contentType.isEmpty() && !answer.body.isEmpty()) {
                answer.contentType =
                    answer.body.startsWith('<') ? "text/html; charset=utf-8" : "application/json";
            }
        } else {
            s.lastViolation.clear();
            if (legacy) {
                const OrgServerLegacy::Reply served = s.legacy.handle(operation, entry.body);
                reply = Reply{served.status, served.body};
            } else {
                // Null stands for an unreadable body here, so it is recorded as a violation before
                // dispatch() sees it.
                reply = entry.body.is_null()
                            ? s.violation(operation, QStringLiteral("the body is not JSON"))
                            : s.dispatch(operation, entry.body);
            }
            entry.violation = s.lastViolation;
        }
    }
    // Skipped for scripted answers, whose status and body were already copied above.
    if (!entry.scripted) {
        answer.status = reply.status;
        if (reply.body) {
            answer.body = QByteArray::fromStdString(reply.body->dump());
            answer.contentType = "application/json";
        }
        if (answer.status == 301) {
            // Points at the prefix that the request matched: for "/org-a" the header reads
            // "/org-a/".
            answer.headers.append({"Location", (entry.prefix + QStringLiteral("/")).toUtf8()});
        }
    }
    // Filled in last so that the log shows what was really sent, for scripted answers too.
    entry.status = answer.status;
    entry.answer = answer.body;
    s.log.append(entry);
    return answer;
}

void OrgServerStandIn::addPathPrefix(const QString &prefix) {
    // Adding the same prefix twice has no further effect.
    if (!m_state->prefixes.contains(prefix)) {
        m_state->prefixes << prefix;
    }
}

void OrgServerStandIn::setBankConfig(const QString &bankName, std::optional<QString> newUrl,
                                     int status) {
    // The three values are set together, so a call without a new address removes one set earlier.
    m_state->bankName = bankName;
    m_state->newUrl = std::move(newUrl);
    m_state->bankConfigStatus = status;
}

void OrgServerStandIn::setAccessPolicy(OrgAccessPolicy policy) {
    // Read when a device asks for access, so devices already enrolled keep their status.
    m_state->accessPolicy = policy;
}
void OrgServerStandIn::setAdminApprovalAfterCode(bool required) {
    m_state->adminApprovalAfterCode = required;
}
void OrgServerStandIn::setResetPolicy(OrgResetPolicy policy) {
    m_state->resetPolicy = policy;
}
void OrgServerStandIn::setDisallowedOsFamilies(const QStringList &families) {
    m_state->disallowedOsFamilies = families;
}
void OrgServerStandIn::setAllowedOffline(bool allowed) {
    m_state->allowedOffline = allowed;
}
void OrgServerStandIn::setAllowedToExport(bool allowed) {
    m_state->allowedToExport = allowed;
}
void OrgServerStandIn::setUrlList(const QList<OrgWebsite> &sites) {
    m_state->urlList = sites;
}
void OrgServerStandIn::setSharedVaultIdStart(int firstId) {
    m_state->sharedVaultIdStart = firstId;
    // Takes effect at once only while there are no shared vaults, so that ids in use are not
    // handed out again. Otherwise the new start applies after the next reset.
    if (m_state->sharedVaults.empty()) {
        m_state->nextSharedVaultId = firstId;
    }
}
void OrgServerStandIn::setClock(std::function<QDateTime()> now) {
    // The function is called for each reading of the time and must therefore not be empty.
    m_state->clock = std::move(now);
}
void OrgServerStandIn::setSessionIdleLifetime(std::chrono::milliseconds lifetime) {
    m_state->sessionIdleLifetime = lifetime;
}
void OrgServerStandIn::setChallengeLifetime(std::chrono::milliseconds lifetime) {
    m_state->challengeLifetime = lifetime;
}
void OrgServerStandIn::setCodeLifetime(std::chrono::milliseconds lifetime) {
    m_state->codeLifetime = lifetime;
}
void OrgServerStandIn::setResetTokenLifetime(std::chrono::milliseconds lifetime) {
    m_state->resetTokenLifetime = lifetime;
}
void OrgServerStandIn::setLoginBlocking(int failuresBeforeBlock,
                                        std::chrono::milliseconds blockDuration) {
    m_state->failuresBeforeBlock = failuresBeforeBlock;
    m_state->blockDuration = blockDuration;
}
void OrgServerStandIn::setStrictSessionAfterReauth(bool strict) {
    m_state->strictSessionAfterReauth = strict;
}

void OrgServerStandIn::addUser(const QString &email,
                               const std::optional<QString> &legacyPublicKey) {
    // A second call for the same address changes nothing, not even the legacy key.
    if (m_state->findUser(email)) {
        return;
    }
    User user;
    user.id = m_state->nextUserId++;
    user.email = email;
    user.legacyPublicKey = legacyPublicKey;
    m_state->users.push_back(user);
    // An address that was given up by a rename can be taken by a new user; from then on it must no
    // longer forward to the old one.
    m_state->renamed.erase(email);
}

// Moves a user to a new address with devices, backups and resets, and leaves a forwarding entry
// behind. Sessions deliberately keep the old address: checkLogin() needs it to tell the client
// where the account has gone. Fails if the old address is unknown or the new one is taken.
bool OrgServerStandIn::renameUser(const QString &oldEmail, const QString &newEmail) {
    State &s = *m_state;
    User *user = s.findUser(oldEmail);
    if (!user || s.findUser(newEmail)) {
        return false;
    }
    user->email = newEmail;
    for (DeviceEntry &device : s.devices) {
        if (device.record.email == oldEmail) {
            device.record.email = newEmail;
        }
    }
    // Keeps forwarding to a single step. After a is renamed to b and b to c, both a and b lead to
    // c, and a client with the oldest address needs one redirect.
    for (auto &[old, current] : s.renamed) {
        if (current == oldEmail) {
            current = newEmail;
        }
    }
    s.renamed[oldEmail] = newEmail;
    // Works for both maps, which have the same key type. Inserting into a std::map leaves the
    // iterator usable, and erase() returns the next position, so the loop can change the map as it
    // goes.
    auto move = [&](auto &map) {
        for (auto it = map.begin(); it != map.end();) {
            if (it->first.first == oldEmail) {
                map[{newEmail, it->first.second}] = it->second;
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    move(s.backups);
    move(s.resets);
    return true;
}

void OrgServerStandIn::setUserAllowedOffline(const QString &email, std::optional<bool> allowed) {
    if (User *user = m_state->findUser(email)) {
        // Passing no value removes the user's own setting, and the server-wide one counts again.
        user->allowedOffline = allowed;
    }
}
void OrgServerStandIn::setUserAllowedToExport(const QString &email, std::optional<bool> allowed) {
    if (User *user = m_state->findUser(email)) {
        user->allowedToExport = allowed;
    }
}
void OrgServerStandIn::setUserNeedsPasswordBackup(const QString &email,
                                                  std::optional<bool> needed) {
    if (User *user = m_state->findUser(email)) {
        // Passing no value returns the decision to the stored backups.
        user->needsPasswordBackup = needed;
    }
}
void OrgServerStandIn::setUserNeedsMigration(const QString &email, bool needed) {
    if (User *user = m_state->findUser(email)) {
        user->needsMigration = needed;
    }
}
void OrgServerStandIn::setUserV5Data(const QString &email, std::optional<OrgServerV5Data> data) {
    if (User *user = m_state->findUser(email)) {
        user->v5 = std::move(data);
    }
}

bool OrgServerStandIn::approveDevice(const QString &email, const QString &deviceId) {
    DeviceEntry *device = m_state->findDevice(email, deviceId);
    // Works only on a pending device. One whose mailed code is still open cannot be approved past
    // that step.
    if (!device || device->record.status != OrgDeviceStatus::Pending) {
        return false;
    }
    device->record.status = OrgDeviceStatus::Authorized;
    return true;
}

bool OrgServerStandIn::approveReset(const QString &email, const QString &deviceId) {
    auto request = m_state->resets.find({email, deviceId});
    // A second approval returns false and mails nothing, so the user does not get the token twice.
    if (request == m_state->resets.end() || request->second.released) {
        return false;
    }
    request->second.released = true;
    m_state->mail(OrgServerMail::Kind::PasswordResetToken, email, deviceId, request->second.token);
    return true;
}

// Leaves the sessions valid, unlike the revocation by a request. The next get-vault-data then
// passes the session check and can tell the client the reason, "revoked" or "revoked_by_admin".
bool OrgServerStandIn::revokeDevice(const QString &email, const QString &deviceId, bool byAdmin) {
    DeviceEntry *device = m_state->findDevice(email, deviceId);
    if (!device) {
        return false;
    }
    device->record.status = byAdmin ? OrgDeviceStatus::RevokedByAdmin : OrgDeviceStatus::Revoked;
    device->challenges.clear();
    return true;
}

void OrgServerStandIn::invalidateSessions(const QString &email, const QString &deviceId) {
    m_state->dropSessions(email, deviceId);
}

void OrgServerStandIn::expireChallenges() {
    // Affects the challenges open at this moment. Those issued afterwards run by the clock as
    // usual.
    for (DeviceEntry &device : m_state->devices) {
        for (Challenge &challenge : device.challenges) {
            challenge.expired = true;
        }
    }
}

void OrgServerStandIn::script(const QString &operation, const OrgServerFault &fault, int count,
                              const RequestMatch &match) {
    // Queues `count` separate entries, each used for one request; zero queues none. Repeated calls
    // for an operation add to the end of its queue.
    for (int i = 0; i < count; ++i) {
        m_state->scripts[operation].push_back({fault, match});
    }
}

void OrgServerStandIn::reset() {
    // Both halves must be emptied together, because legacy accounts and current users refer to
    // each other by address.
    m_state->clearData();
    m_state->legacy.reset();
}

OrgServerLegacy &OrgServerStandIn::legacy() {
    return m_state->legacy;
}

const QList<OrgServerLogEntry> &OrgServerStandIn::requestLog() const {
    // Refers to the live list, which grows with each request and is emptied by clearRequestLog().
    // Take a copy to compare before and after.
    return m_state->log;
}
void OrgServerStandIn::clearRequestLog() {
    m_state->log.clear();
}

QList<OrgServerLogEntry> OrgServerStandIn::requestsFor(const QString &operation) const {
    QList<OrgServerLogEntry> found;
    for (const OrgServerLogEntry &entry : m_state->log) {
        if (entry.operation == operation) {
            found.append(entry);
        }
    }
    return found;
}

QStringList OrgServerStandIn::protocolViolations() const {
    // Current faults come first and legacy ones after them, so the order is not that of the
    // requests.
    return m_state->violations + m_state->legacy.violations();
}
const QList<OrgServerMail> &OrgServerStandIn::outbox() const {
    return m_state->outbox;
}

std::optional<QString> OrgServerStandIn::lastMailedCode(const QString &email,
                                                        const QString &deviceId,
                                                        OrgServerMail::Kind kind) const {
    // Searches from the newest message back, so after a repeated request it returns the code that
    // is valid now and not the one it replaced.
    for (auto it = m_state->outbox.crbegin(); it != m_state->outbox.crend(); ++it) {
        if (it->kind == kind && it->to == email && it->deviceId == deviceId) {
            return it->code;
        }
    }
    return std::nullopt;
}

std::optional<int> OrgServerStandIn::userId(const QString &email) const {
    if (const User *user = m_state->findUser(email)) {
        return user->id;
    }
    return std::nullopt;
}

std::optional<QString> OrgServerStandIn::sharingPublicKey(const QString &email) const {
    const User *user = m_state->findUser(email);
    // Reports only the current key. A user who has just a legacy one gives no result.
    if (!user || user->sharingPublicKey.isEmpty()) {
        return std::nullopt;
    }
    return user->sharingPublicKey;
}

std::optional<OrgServerVault> OrgServerStandIn::vault(const QString &email) const {
    if (const User *user = m_state->findUser(email)) {
        return user->vault;
    }
    return std::nullopt;
}

std::optional<OrgServerDevice> OrgServerStandIn::device(const QString &email,
                                                        const QString &deviceId) const {
    if (const DeviceEntry *device = m_state->findDevice(email, deviceId)) {
        return device->record;
    }
    return std::nullopt;
}

std::optional<QString> OrgServerStandIn::passwordBackup(const QString &email,
                                                        const QString &deviceId) const {
    auto found = m_state->backups.find({email, deviceId});
    if (found == m_state->backups.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<OrgServerSharedVault> OrgServerStandIn::sharedVault(int id) const {
    for (const OrgServerSharedVault &vault : m_state->sharedVaults) {
        if (vault.id == id) {
            return vault;
        }
    }
    return std::nullopt;
}

int OrgServerStandIn::validSessionCount(const QString &email, const QString &deviceId) const {
    const QDateTime now = m_state->now();
    int count = 0;
    for (const auto &[token, session] : m_state->sessions) {
        // Uses the same idle limit as checkLogin(), so a session is counted here exactly when its
        // next request would not be refused for age. Counting does not renew it.
        if (session.valid && session.email == email && session.deviceId == deviceId &&
            session.lastUsedAt.msecsTo(now) <= m_state->sessionIdleLifetime.count()) {
            ++count;
        }
    }
    return count;
}

} // namespace trelvane::testing
