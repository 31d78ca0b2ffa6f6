/*
 * Answers the sync protocol from state held in memory. handle() finds the operation in a static
 * table, checks the frame of the body, authenticates the vault, updates the calling device and
 * then runs the method the table names. A method refuses by throwing SyncError, which handle()
 * turns into an error answer and, for a malformed request, a recorded violation. Personal and
 * shared vaults use the same three log routines, fetchEvents, uploadEvents and storeStatus, which
 * work together through one cursor per reader. handle() holds m_mutex for the whole operation, so
 * the methods it runs rely on that lock instead of taking it.
 */
#include "testing/personal_sync/sync_server_model.h"

#include "testing/encrypted_text_shapes.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace trelvane::testing {

namespace {

using json = nlohmann::ordered_json;

constexpr int kIdLength = 24;             // vault, shared-vault and relationship ids
constexpr int kShortIdLength = 8;         // invitation and transfer ids
constexpr int kCodeHalfLength = 8;        // the halves of transfer and invitation codes
constexpr qint64 kCreatorDeviceIndex = 1; // the device that creates a vault always has index 1

// A refusal: answered as {"error": code} with the status. A malformed request carries what was
// wrong with it, and is recorded.
struct SyncError {
    int status;
    QString code;
    // Empty for an ordinary refusal. handle() records a refusal as a violation only when this text
    // is not empty, so fail() leaves no record and badRequest() does.
    QString fault;
};

// Leaves the running operation at once; handle() catches the exception and builds the answer.
// Nothing is rolled back, so whatever was written before the throw stays written, and checks
// belong ahead of the writes they protect.
[[noreturn]] void fail(int status, const QString &code) {
    throw SyncError{status, code, {}};
}
// For requests a correct client would not send. The client sees the plain code "bad_request"; the
// text in `fault` goes only to the list of violations, where a test can read the reason.
[[noreturn]] void badRequest(const QString &fault) {
    throw SyncError{400, "bad_request", fault};
}

SyncServerModel::Answer answer(int status, const json &body) {
    return {status, QByteArray::fromStdString(body.dump())};
}
SyncServerModel::Answer okObject() {
    return answer(200, json::object());
}
// A body of zero bytes, unlike the "{}" of okObject(). Answer::json() reads this one as null and
// the other as an empty object.
SyncServerModel::Answer okEmpty() {
    return {200, {}};
}

// Throws a JSON exception when the value is not a text; handle() catches it and answers
// "bad_request". Members of kind Text have passed memberValid() before an operation runs.
QString qs(const json &value) {
    return QString::fromStdString(value.get<std::string>());
}
std::string ss(const QString &value) {
    return value.toStdString();
}

// Codes are compared in time independent of where they first differ.
bool sameSecret(const QString &a, const QString &b) {
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // The loop pads the shorter text with zeros, so a text and the same text with a trailing NUL
    // would show no differing byte. Starting at 1 for unequal lengths keeps such a pair unequal.
    unsigned difference = left.size() == right.size() ? 0U : 1U;
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const auto l = static_cast<unsigned char>(i < left.size() ? left[i] : 0);
        const auto r = static_cast<unsigned char>(i < right.size() ? right[i] : 0);
        difference |= static_cast<unsigned>(l ^ r);
    }
    return difference == 0;
}

// "6.1.10+3" → 6, 1, 10; the build number does not count. Non-numeric parts read as 0.
std::vector<qint64> versionParts(const QString &version) {
    std::vector<qint64> parts;
    for (const QString &part : version.section(u'+', 0, 0).split(u'.')) {
        qsizetype digits = 0;
        // Only the leading digits of a part count: "10beta" reads as 10, while "beta" leaves an
        // empty text, which toLongLong() turns into 0.
        while (digits < part.size() && part.at(digits).isDigit()) {
            ++digits;
        }
        parts.push_back(part.left(digits).toLongLong());
    }
    return parts;
}

// Compares number by number, so "6.1.10" is not below "6.1.9". The shorter list is padded with
// zeros first: without that, "6.0" would count as below "6.0.0", because a vector that is a prefix
// of another sorts before it.
bool versionBelow(const QString &version, const QString &minimum) {
    std::vector<qint64> left = versionParts(version);
    std::vector<qint64> right = versionParts(minimum);
    const size_t length = std::max(left.size(), right.size());
    left.resize(length, 0);
    right.resize(length, 0);
    return left < right;
}

// True when the value fits a qint64. The parser keeps non-negative numbers as unsigned, and one
// above the signed maximum, such as 9223372036854775808, would turn negative in get<qint64>(). A
// number written as 5.0 is a float and is refused.
bool isInteger(const json &value) {
    return value.is_number_integer() &&
           (!value.is_number_unsigned() ||
            value.get<quint64>() <= static_cast<quint64>(std::numeric_limits<qint64>::max()));
}

// An equal count together with every name being present leaves no room for an extra member, as
// long as `names` holds no duplicates. The order is not compared here, unlike in frameFault().
bool hasExactly(const json &object, std::initializer_list<const char *> names) {
    if (!object.is_object() || object.size() != names.size()) {
        return false;
    }
    return std::all_of(names.begin(), names.end(),
                       [&](const char *name) { return object.contains(name); });
}

QString quoted(const char *name) {
    return QStringLiteral("\"%1\"").arg(QLatin1String(name));
}

void requireSecretKeyText(const json &text, const QString &what) {
    if (!isSecretKeyText(qs(text))) {
        badRequest(what + QStringLiteral(" is not a \"formatK002\" text"));
    }
}

void requirePasswordTextWithoutChallenge(const json &text, const char *member) {
    if (!isPasswordTextWithoutChallenge(qs(text))) {
        badRequest(quoted(member) +
                   QStringLiteral(" is not a \"formatP003\" text written without challenge"));
    }
}

void requireCodeHalf(const json &text, const char *member) {
    if (qs(text).size() != kCodeHalfLength) {
        badRequest(quoted(member) + QStringLiteral(" is not %1 characters").arg(kCodeHalfLength));
    }
}

// The highest index a device may say it holds is the highest one stored.
void requireHeldIndex(qint64 index, const SyncEventLog &log, const char *member) {
    // An empty log gives -1, so a device can then only say that it holds nothing. With five stored
    // events the accepted range is -1 to 4.
    const auto highest = static_cast<qint64>(log.events.size()) - 1;
    if (index < -1) {
        badRequest(quoted(member) + QStringLiteral(" is %1, below -1").arg(index));
    }
    if (index > highest) {
        badRequest(
            quoted(member) +
            QStringLiteral(" is %1, above the highest stored index %2").arg(index).arg(highest));
    }
}

// Indexes the other active readers of a log reported missing, limited to stored events.
std::set<qint64> missingOfOthers(const SyncEventLog &log, const SyncReaderKey &reader,
                                 const std::function<bool(const SyncReaderKey &)> &active) {
    const auto size = static_cast<qint64>(log.events.size());
    std::set<qint64> missing;
    for (const auto &[key, other] : log.cursors) {
        // The caller's own gaps are not its to fill, and a reader that is no longer active must
        // not keep asking others for events it will never fetch.
        if (key == reader || !active(key)) {
            continue;
        }
        for (const qint64 index : other.missingEventIndices) {
            // Drops indexes with no stored event, which uploadEvents() would otherwise use as
            // positions in log.events.
            if (index < size) {
                missing.insert(index);
            }
        }
    }
    return missing;
}

QString readerText(const SyncReaderKey &reader) {
    return QStringLiteral("device %1 of vault %2").arg(reader.second).arg(reader.first);
}

json eventJson(const SyncStoredEvent &event) {
    json item;
    item["eventIndex"] = event.index;
    item["encryptedData"] = ss(event.encryptedData);
    item["createdAt"] = ss(SyncServerModel::dateText(event.createdAt));
    return item;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Requests and the table of operations

enum class MemberKind {
    Text,
    Integer,
    IndexList, // array of integers
    Queue,     // array of {"tempId", "encryptedData"}
    EventList, // array of {"eventIndex", "encryptedData"}
};

// One member a body has to carry: frameFault() compares its key by position and memberValid()
// tests its value against the kind.
struct Member {
    const char *name;
    MemberKind kind;
};

// One row of the table of operations. handle() finds it by generation and name together, and the
// two flags decide which checks run before the method does.
struct SyncServerModel::Operation {
    Generation generation;
    const char *name;
    std::vector<Member> members; // after "appVersion", in the order the client sends them
    bool authenticates;          // carries a vault's sync id and auth code
    // Off only for the two published documents, which a client below the minimum version can
    // therefore still read.
    bool checksAppVersion;
    Answer (SyncServerModel::*run)(const Request &);
};

// The parsed body together with what handle() learned about the caller. The accessors throw when a
// member is absent, so an operation may only ask for members its table row lists. The pointers
// lead into m_state and hold for this one request, while the lock is held.
class SyncServerModel::Request {
  public:
    json body;
    SyncVault *vault = nullptr;   // set when the operation authenticates
    // Also stays null when touchDevice() meets an index it may not register; the operation runs
    // all the same, so a method must not count on this pointer just because the body has a
    // "deviceIndex".
    SyncDevice *device = nullptr; // set when it also names a device

    [[nodiscard]] bool has(const char *name) const { return body.contains(name); }
    [[nodiscard]] const json &value(const char *name) const { return body.at(name); }
    [[nodiscard]] QString text(const char *name) const { return qs(body.at(name)); }
    [[nodiscard]] qint64 integer(const char *name) const { return body.at(name).get<qint64>(); }
    [[nodiscard]] QString appVersion() const { return text("appVersion"); }
    [[nodiscard]] qint64 deviceIndex() const { return integer("deviceIndex"); }
    // The key of the caller's cursor in a log. The vault id is part of it because a shared log has
    // readers from several vaults, and device 1 of one member is not device 1 of another. Needs an
    // authenticated vault and a "deviceIndex" member.
    [[nodiscard]] SyncReaderKey reader() const { return {vault->syncId, deviceIndex()}; }
};

const std::vector<SyncServerModel::Operation> &SyncServerModel::operations() {
    using G = Generation;
    using K = MemberKind;
    const Member vaultSyncId{"vaultSyncId", K::Text};
    const Member syncAuthCode{"syncAuthCode", K::Text};
    const Member vaultId{"vaultId", K::Text};
    const Member vaultAuthCode{"vaultAuthCode", K::Text};
    const Member deviceIndex{"deviceIndex", K::Integer};
    const Member sharedVaultId{"sharedVaultId", K::Text};
    const Member relationshipId{"contactRelationshipId", K::Text};
    const Member queue{"encryptedEventsQueue", K::Queue};
    const Member missingEvents{"encryptedMissingEvents", K::EventList};
    const Member syncId{"syncId", K::Text};
    const Member syncCode{"syncCode", K::Text};
    const Member syncType{"syncType", K::Text};
    // The four members that open most relationship operations.
    const std::vector<Member> relationshipFrame{relationshipId, vaultId, vaultAuthCode,
                                                deviceIndex};
    // Works on a copy, so relationshipFrame keeps its four members for the other rows.
    auto withFrame = [&](const Member &extra) {
        std::vector<Member> members = relationshipFrame;
        members.push_back(extra);
        return members;
    };

    // Built once, on the first call. Initialising a local static is thread-safe in C++, which
    // matters because handle() reads the table before it takes the lock. The order of members in a
    // row is the order a body must have. A row that authenticates needs "vaultSyncId" or
    // "vaultId", and "syncAuthCode" or "vaultAuthCode", since authenticatedVault() reads them.
    static const std::vector<Operation> table{
        // Personal vault log.
        {G::V2,
         "create-perso-vault",
         {syncAuthCode},
         false,
         true,
         &SyncServerModel::createPersoVault},
        {G::V2,
         "get-perso-vault-events",
         {vaultSyncId, syncAuthCode, deviceIndex, {"lastEventIndex", K::Integer}},
         true,
         true,
         &SyncServerModel::getPersoVaultEvents},
        {G::V2,
         "get-all-perso-vault-events",
         {vaultSyncId, syncAuthCode},
         true,
         true,
         &SyncServerModel::getAllPersoVaultEvents},
        {G::V2,
         "update-perso-vault-events",
         {vaultSyncId, syncAuthCode, deviceIndex, queue, missingEvents},
         true,
         true,
         &SyncServerModel::updatePersoVaultEvents},
        {G::V2,
         "update-device-sync-status",
         {vaultSyncId,
          syncAuthCode,
          deviceIndex,
          {"lastEventIndex", K::Integer},
          {"missingEventIds", K::IndexList}},
         true,
         true,
         &SyncServerModel::updateDeviceSyncStatus},
        {G::V2,
         "get-device-sync-statuses",
         {vaultSyncId, syncAuthCode, deviceIndex},
         true,
         true,
         &SyncServerModel::getDeviceSyncStatuses},
        {G::V2,
         "revoke-device",
         {vaultId, syncAuthCode, deviceIndex, {"deviceToRevokeIndex", K::Integer}},
         true,
         true,
         &SyncServerModel::revokeDevice},
        // Shared vaults.
        {G::V2,
         "create-shared-vault",
         {vaultId, vaultAuthCode, deviceIndex},
         true,
         true,
         &SyncServerModel::createSharedVault},
        {G::V2,
         "get-shared-vault-events",
         {vaultId, vaultAuthCode, deviceIndex, {"lastSharedEventIndex", K::Integer}, sharedVaultId},
         true,
         true,
         &SyncServerModel::getSharedVaultEvents},
        {G::V2,
         "update-shared-vault-events",
         {vaultId, vaultAuthCode, deviceIndex, sharedVaultId, queue, missingEvents},
         true,
         true,
         &SyncServerModel::updateSharedVaultEvents},
        {G::V2,
         "update-shared-vault-device-sync-status",
         {vaultId,
          vaultAuthCode,
          deviceIndex,
          sharedVaultId,
          {"lastEventIndex", K::Integer},
          {"missingEventIds", K::IndexList}},
         true,
         true,
         &SyncServerModel::updateSharedVaultDeviceSyncStatus},
        {G::V2,
         "acknowledge-shared-vault-revocation",
         {vaultId, vaultAuthCode, deviceIndex, sharedVaultId},
         true,
         true,
         &SyncServerModel::acknowledgeSharedVaultRevocation},
        {G::V2,
         "remove-recipient-from-shared-vault",
         {vaultId, vaultAuthCode, deviceIndex, sharedVaultId, {"recipientVaultId", K::Text}},
         true,
         true,
         &SyncServerModel::removeRecipientFromSharedVault},
        {G::V2,
         "invite-contact-to-shared-vault",
         {vaultId,
          vaultAuthCode,
          deviceIndex,
          sharedVaultId,
          relationshipId,
          {"allVaultEvents", K::EventList}},
         true,
         true,
         &SyncServerModel::inviteContactToSharedVault},
        // Trusted contacts.
        {G::V2,
         "create-trusted-contact-relationship",
         {vaultId, vaultAuthCode, deviceIndex},
         true,
         true,
         &SyncServerModel::createTrustedContactRelationship},
        {G::V2,
         "generate-contact-invitation",
         {vaultId,
          vaultAuthCode,
          deviceIndex,
          {"encryptedContactData", K::Text},
          {"invitationAuthCode", K::Text},
          relationshipId},
         true,
         true,
         &SyncServerModel::generateContactInvitation},
        {G::V2,
         "get-contact-invitation-data",
         {vaultId,
          vaultAuthCode,
          deviceIndex,
          {"invitationId", K::Text},
          {"invitationAuthCode", K::Text}},
         true,
         true,
         &SyncServerModel::getContactInvitationData},
        {G::V2, "get-contact-vault-id", relationshipFrame, true, true,
         &SyncServerModel::getContactVaultId},
        {G::V2, "revoke-contact-relationship", relationshipFrame, true, true,
         &SyncServerModel::revokeContactRelationship},
        {G::V2, "clean-up-contact-relationship", relationshipFrame, true, true,
         &SyncServerModel::cleanUpContactRelationship},
        {G::V2,
         "send-message-to-trusted-contact",
         {vaultId, vaultAuthCode, deviceIndex, relationshipId, {"encryptedMessage", K::Text}},
         true,
         true,
         &SyncServerModel::sendMessageToTrustedContact},
        {G::V2, "get-contact-messages", relationshipFrame, true, true,
         &SyncServerModel::getContactMessages},
        {G::V2, "clean-up-contact-messages", relationshipFrame, true, true,
         &SyncServerModel::cleanUpContactMessages},
        {G::V2, "entrust-contact-with-data-backups", withFrame({"encryptedDeviceBackups", K::Text}),
         true, true, &SyncServerModel::entrustContactWithDataBackups},
        {G::V2, "get-contact-data-backups", relationshipFrame, true, true,
         &SyncServerModel::getContactDataBackups},
        {G::V2, "stop-trusting-contact-with-data-backups", relationshipFrame, true, true,
         &SyncServerModel::stopTrustingContactWithDataBackups},
        // One-time transfers.
        {G::V2,
         "sendEncryptedDataForOneTimeSync",
         {{"encryptedData", K::Text}, syncCode, syncType, vaultSyncId, vaultAuthCode, deviceIndex},
         true,
         true,
         &SyncServerModel::sendEncryptedDataForOneTimeSync},
        {G::V1,
         "getEncryptedDataForOneTimeSync",
         {syncId, syncCode, syncType},
         false,
         true,
         &SyncServerModel::getEncryptedDataForOneTimeSync},
        {G::V1,
         "getOneTimeSyncStatus",
         {syncId, syncCode, syncType},
         false,
         true,
         &SyncServerModel::getOneTimeSyncStatus},
        {G::V1,
         "cancelOneTimeSync",
         {syncId, syncCode, syncType},
         false,
         true,
         &SyncServerModel::cancelOneTimeSync},
        // Legacy migration, checks and published documents.
        {G::V1,
         "migrate-perso-vault",
         {vaultSyncId, {"oldSyncAuthCode", K::Text}},
         false,
         true,
         &SyncServerModel::migratePersoVault},
        {G::V1,
         "migrate-trusted-contact-relationship",
         {vaultSyncId, {"oldContactSyncId", K::Text}, {"oldContactSyncCode", K::Text}},
         false,
         true,
         &SyncServerModel::migrateTrustedContactRelationship},
        {G::V2, "get-app-versions", {}, false, false, &SyncServerModel::getAppVersions},
        {G::V2, "get-emergency-message", {}, false, false, &SyncServerModel::getEmergencyMessage},
        {G::V1, "checkIsPro", {{"proUrl", K::Text}}, false, true, &SyncServerModel::checkIsPro},
        {G::V1,
         "checkPartner",
         {{"dataReceiverUrl", K::Text}, {"baseVersion", K::Text}},
         false,
         true,
         &SyncServerModel::checkPartner},
    };
    return table;
}

// Derived from the table with the same two prefixes handle() strips, so a new row shows up here
// without a second list to maintain.
QStringList SyncServerModel::operationPaths() {
    QStringList paths;
    for (const Operation &operation : operations()) {
        paths.append((operation.generation == Generation::V2 ? QStringLiteral("/api2/")
                                                             : QStringLiteral("/api/")) +
                     QString::fromLatin1(operation.name));
    }
    return paths;
}

namespace {

bool memberValid(const json &value, MemberKind kind) {
    switch (kind) {
    case MemberKind::Text:
        return value.is_string();
    case MemberKind::Integer:
        // Negative numbers pass at this point, because -1 is a valid "lastEventIndex" for a device
        // that holds nothing. The lower limits are set where the member is used: in
        // requireHeldIndex(), handle() and revokeDevice().
        return isInteger(value);
    case MemberKind::IndexList:
        // These indexes name stored events, so a negative one is refused here already. An empty
        // list is valid.
        return value.is_array() && std::all_of(value.begin(), value.end(), [](const json &item) {
                   return isInteger(item) && item.get<qint64>() >= 0;
               });
    case MemberKind::Queue:
        return value.is_array() && std::all_of(value.begin(), value.end(), [](const json &item) {
                   return hasExactly(item, {"tempId", "encryptedData"}) &&
                          isInteger(item.at("tempId")) && item.at("encryptedData").is_string();
               });
    case MemberKind::EventList:
        // A negative "eventIndex" still passes. uploadEvents() turns it down because no device
        // reported it missing, and inviteContactToSharedVault() because it is not above its
        // starting value of -1.
        return value.is_array() && std::all_of(value.begin(), value.end(), [](const json &item) {
                   return hasExactly(item, {"eventIndex", "encryptedData"}) &&
                          isInteger(item.at("eventIndex")) && item.at("encryptedData").is_string();
               });
    }
    return false;
}

QString memberNames(const json &body) {
    QStringList names;
    for (const auto &item : body.items()) {
        names << QString::fromStdString(item.key());
    }
    return names.join(u',');
}

// What is wrong with the members after "appVersion", if anything.
std::optional<QString> frameFault(const json &body, const std::vector<Member> &members) {
    QStringList expected{QStringLiteral("appVersion")};
    for (const Member &member : members) {
        expected << QString::fromLatin1(member.name);
    }
    // The extra one is "appVersion", which is not part of `members`. Equal counts also guarantee
    // that the loop below does not run past the end of the body.
    if (body.size() != members.size() + 1) {
        return QStringLiteral("members %1, expected %2")
            .arg(memberNames(body), expected.join(u','));
    }
    // Skips "appVersion"; handle() has already made sure that it is the first member and a text.
    auto item = std::next(body.begin());
    for (const Member &member : members) {
        // Comparing by position works because ordered_json keeps the members in the order they
        // were received; the default json type would sort them by name.
        if (item.key() != member.name) {
            return QStringLiteral("members %1, expected %2")
                .arg(memberNames(body), expected.join(u','));
        }
        if (!memberValid(item.value(), member.kind)) {
            return quoted(member.name) + QStringLiteral(" has the wrong shape");
        }
        ++item;
    }
    return std::nullopt;
}

// A device index becomes known to a vault on its first call to the vault's own log.
bool registersDevice(const QString &operation) {
    // "get-device-sync-statuses" names a device too but is left out: an index that only asks for
    // the list has not synchronised, and touchDevice() notes it instead of adding it when the
    // devices of the vault are known.
    return operation == QLatin1String("get-perso-vault-events") ||
           operation == QLatin1String("update-perso-vault-events") ||
           operation == QLatin1String("update-device-sync-status");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Frame

nlohmann::ordered_json SyncServerModel::Answer::json() const {
    // Does not throw on a bad body. An empty body and one that fails to parse both come back as
    // null, so a test that has to tell them apart must look at `body` itself.
    if (body.isEmpty()) {
        return nullptr;
    }
    auto parsed = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    return parsed.is_discarded() ? nlohmann::ordered_json() : parsed;
}

// Ids are drawn from the seeded generator, so the same seed and the same sequence of requests give
// the same ids again within one build. Time is the real clock until setClock() replaces it.
SyncServerModel::SyncServerModel(quint64 seed)
    : m_random(seed), m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    m_appVersionsAnswer = json::parse(R"({
        "minimumAllowedAppVersion": "6.0.0",
        "mostRecentVersionByPlatform": {"android": null, "iOS": null, "macOS": null,
                                        "windows": "6.0.0", "linux": "6.0.0"},
        "appVersionCheckIntervalInMinutes": 60})");
    m_emergencyMessageAnswer =
        json::parse(R"({"emergencyMessage": null, "emergencyMessageCheckFrequencyMinutes": 60})");
}

SyncServerModel::Answer SyncServerModel::handle(const QString &path, const QByteArray &body) {
    // The slash at the end of the prefix keeps the generations apart: "/api2/revoke-device" does
    // not start with "/api/". The first six characters are cut off, leaving "revoke-device" to
    // look up as V2.
    if (path.startsWith(QStringLiteral("/api2/"))) {
        return handle(Generation::V2, path.mid(6), body);
    }
    if (path.startsWith(QStringLiteral("/api/"))) {
        return handle(Generation::V1, path.mid(5), body);
    }
    return answer(404, json{{"error", "not_found"}});
}

SyncServerModel::Answer SyncServerModel::handle(Generation generation, const QString &name,
                                                const QByteArray &body) {
    const auto &table = operations();
    // The generation has to match as well: "checkIsPro" exists only as V1, so "/api2/checkIsPro"
    // answers 404. An unknown operation returns before the lock is taken and leaves no violation.
    const auto operation = std::find_if(table.begin(), table.end(), [&](const Operation &op) {
        return op.generation == generation && name == QLatin1String(op.name);
    });
    if (operation == table.end()) {
        return answer(404, json{{"error", "not_found"}});
    }

    // Held until the answer is built and the violations are stored. Requests from several devices
    // are therefore applied one after another, and no operation sees another's half-finished
    // change.
    std::lock_guard lock(m_mutex);
    m_notes.clear();
    Request request;
    // With exceptions switched off, a body that is not JSON becomes a discarded value. That is not
    // an object, so the next check refuses it like any other bad frame.
    request.body = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    Answer result;
    QString refusal;
    try {
        // The order of these conditions matters: the body must be known to be an object with at
        // least one member before begin() may be asked for its key and value.
        if (!request.body.is_object() || request.body.empty() ||
            request.body.begin().key() != "appVersion" ||
            !request.body.begin().value().is_string()) {
            badRequest(QStringLiteral("the body does not start with the text \"appVersion\""));
        }
        // Comes before the frame check on purpose of order: an old client whose members differ
        // from today's still gets "deprecated_app" rather than "bad_request". An empty minimum
        // turns the check off.
        if (operation->checksAppVersion && !m_minimumAppVersion.isEmpty() &&
            versionBelow(request.appVersion(), m_minimumAppVersion)) {
            fail(400, "deprecated_app");
        }
        // Exactly the members the client sends, in its order: a frame mistake shows at once.
        if (auto fault = frameFault(request.body, operation->members)) {
            badRequest(*fault);
        }
        // Must come before touchDevice(), which could otherwise register a device under a negative
        // index.
        if (request.has("deviceIndex") && request.deviceIndex() < 0) {
            badRequest(QStringLiteral("\"deviceIndex\" is negative"));
        }
        if (operation->authenticates) {
            request.vault = &authenticatedVault(request);
            // Runs only after the vault's code was accepted, so a caller with a wrong code cannot
            // add a device or refresh one. The update stays even when the operation itself then
            // refuses the request.
            request.device = touchDevice(*request.vault, request, registersDevice(name));
        }
        result = (this->*(operation->run))(request);
    } catch (const SyncError &error) {
        // The fault text is empty for errors thrown by fail(), which is how expected refusals such
        // as "expired" stay out of the violations.
        result = answer(error.status, json{{"error", ss(error.code)}});
        refusal = error.fault;
    } catch (const nlohmann::json::exception &error) {
        // A shape the checks above let through; still the client's mistake, never a crash.
        result = answer(400, json{{"error", "bad_request"}});
        refusal = QStringLiteral("a member of the wrong shape: ") + QString::fromUtf8(error.what());
    }
    const QString path =
        (generation == Generation::V2 ? QStringLiteral("/api2/") : QStringLiteral("/api/")) + name;
    // A body that did not parse is recorded as null instead of as the parser's discarded marker.
    const json received = request.body.is_discarded() ? json() : request.body;
    // The last field tells the two kinds apart: true for a request refused as malformed, false for
    // a note. Notes are stored here rather than when they arise, because only now are the status
    // and body of the answer known. One request can leave a refusal and several notes.
    if (!refusal.isEmpty()) {
        m_violations.append({path, received, refusal, result.status, result.body, true});
    }
    for (const QString &fault : std::as_const(m_notes)) {
        m_violations.append({path, received, fault, result.status, result.body, false});
    }
    return result;
}

// Converts to UTC first, so every date in an answer has the same form, with milliseconds and a
// closing Z, whatever time zone the clock function works in.
QString SyncServerModel::dateText(const QDateTime &value) {
    return value.toUTC().toString(Qt::ISODateWithMs);
}

void SyncServerModel::setClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

// Advances add up and are kept apart from the clock function: after two calls of one hour the
// model runs two hours ahead, and replacing the clock with setClock() does not undo that. This
// lets a test pass an expiry without waiting.
void SyncServerModel::advanceClock(std::chrono::milliseconds by) {
    std::lock_guard lock(m_mutex);
    m_clockAdvance += by;
}

QDateTime SyncServerModel::now() const {
    std::lock_guard lock(m_mutex);
    return nowLocked();
}

// For code that already holds m_mutex; now() is the entry point for callers from outside. The
// clock function is called with the lock held.
QDateTime SyncServerModel::nowLocked() const {
    return m_clock().toUTC().addMSecs(m_clockAdvance.count());
}

// An empty text switches the check off. The "minimumAllowedAppVersion" published by
// get-app-versions is a separate value and does not follow this one; a test that wants both to
// agree has to set both.
void SyncServerModel::setMinimumAppVersion(const QString &version) {
    std::lock_guard lock(m_mutex);
    m_minimumAppVersion = version;
}

// Affects invitations generated from now on. The expiry date is worked out when an invitation is
// created, so existing ones keep theirs; setTransferLifetime() behaves the same way for transfers.
void SyncServerModel::setInvitationLifetime(std::chrono::milliseconds lifetime) {
    std::lock_guard lock(m_mutex);
    m_invitationLifetime = lifetime;
}

void SyncServerModel::setTransferLifetime(std::chrono::milliseconds lifetime) {
    std::lock_guard lock(m_mutex);
    m_transferLifetime = lifetime;
}

// The document is served as given, with no check of its members, so a test can also publish one
// the client should not accept.
void SyncServerModel::setAppVersionsAnswer(nlohmann::ordered_json answer) {
    std::lock_guard lock(m_mutex);
    m_appVersionsAnswer = std::move(answer);
}

void SyncServerModel::setEmergencyMessageAnswer(nlohmann::ordered_json answer) {
    std::lock_guard lock(m_mutex);
    m_emergencyMessageAnswer = std::move(answer);
}

void SyncServerModel::allowProUrl(const QString &url) {
    std::lock_guard lock(m_mutex);
    m_proUrls.insert(url);
}

void SyncServerModel::allowPartnerUrl(const QString &url) {
    std::lock_guard lock(m_mutex);
    m_partnerUrls.insert(url);
}

// Leaving out the device indexes is not the same as giving an empty set. Without them the migrated
// vault has devicesKnown false and takes in any index that calls; with a set, even an empty one,
// an unlisted index must first use the vault's own log. Seeding the same id again replaces the
// earlier entry.
void SyncServerModel::seedLegacyVault(const QString &syncId, const QString &oldSyncAuthCode,
                                      std::optional<std::set<qint64>> deviceIndexes) {
    std::lock_guard lock(m_mutex);
    m_state.legacyVaults[syncId] = {oldSyncAuthCode, std::move(deviceIndexes)};
}

// The second field, the relationship id, starts empty and is filled when the first of the two
// sides migrates.
void SyncServerModel::seedLegacyContact(const QString &oldContactSyncId,
                                        const QString &oldContactSyncCode) {
    std::lock_guard lock(m_mutex);
    m_state.legacyContacts[oldContactSyncId] = {oldContactSyncCode, {}};
}

// Returns a copy made under the lock, so a test can examine it at leisure while requests go on;
// later changes do not show in it.
PersonalSyncState SyncServerModel::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

// Runs the callback with the lock held, so requests wait until it returns. What it writes is not
// validated: the rules the operations rely on, such as an event's index being its position in the
// log, are the caller's to keep.
void SyncServerModel::mutate(const std::function<void(PersonalSyncState &)> &change) {
    std::lock_guard lock(m_mutex);
    change(m_state);
}

QList<SyncViolation> SyncServerModel::violations() const {
    std::lock_guard lock(m_mutex);
    return m_violations;
}

QStringList SyncServerModel::protocolViolations() const {
    std::lock_guard lock(m_mutex);
    QStringList lines;
    for (const SyncViolation &violation : m_violations) {
        lines << violation.path + QStringLiteral(": ") + violation.fault;
    }
    return lines;
}

void SyncServerModel::clearViolations() {
    std::lock_guard lock(m_mutex);
    m_violations.clear();
}

// For something suspicious in a request that is not refused for it. The text waits in m_notes
// until handle() files it with the finished answer.
void SyncServerModel::note(const QString &fault) {
    m_notes << fault;
}

QString SyncServerModel::randomId(int length) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The size of the array includes the closing NUL, so the last usable position is the size
    // minus 2: 62 characters make an array of 63, and the draw runs from 0 to 61.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof(kAlphabet)) - 2);
    QString id;
    id.reserve(length);
    for (int i = 0; i < length; ++i) {
        id.append(QLatin1Char(kAlphabet[pick(m_random)]));
    }
    return id;
}

// Draws until an id is free. The caller must store the id under the same lock; otherwise a second
// draw could find it free as well.
QString SyncServerModel::uniqueId(int length, const std::function<bool(const QString &)> &taken) {
    QString id = randomId(length);
    while (taken(id)) {
        id = randomId(length);
    }
    return id;
}

// ---------------------------------------------------------------------------------------------
// Credentials and devices

SyncVault &SyncServerModel::authenticatedVault(const Request &request) {
    // The two names are chosen independently, because "revoke-device" pairs "vaultId" with
    // "syncAuthCode" while the other operations use matching pairs.
    const QString id = request.text(request.has("vaultSyncId") ? "vaultSyncId" : "vaultId");
    const QString code =
        request.text(request.has("syncAuthCode") ? "syncAuthCode" : "vaultAuthCode");
    const auto found = m_state.vaults.find(id);
    // An unknown vault and a wrong code give the same answer, so a caller cannot learn from it
    // which vault ids exist.
    if (found == m_state.vaults.end() || !sameSecret(found->second.authCode, code)) {
        fail(403, "bad_vault_auth");
    }
    return found->second;
}

SyncDevice *SyncServerModel::touchDevice(SyncVault &vault, const Request &request, bool registers) {
    if (!request.has("deviceIndex")) {
        return nullptr;
    }
    const qint64 index = request.deviceIndex();
    const QDateTime now = nowLocked();
    auto found = vault.devices.find(index);
    if (found == vault.devices.end()) {
        // A paired or restored device synchronises before anything else; a call from an index
        // that never did is a device with a wrong index.
        if (!registers && vault.devicesKnown) {
            // The request goes on after this: the caller gets its normal answer, no device is
            // added, and the wrong index shows up in the violations. A vault with devicesKnown
            // false takes the other way and adds the device on any call that names it.
            note(QStringLiteral("device %1 of vault %2 never synchronised")
                     .arg(index)
                     .arg(vault.syncId));
            return nullptr;
        }
        found = vault.devices.try_emplace(index).first;
        found->second.deviceIndex = index;
        found->second.createdAt = now;
    }
    SyncDevice &device = found->second;
    // Checked before the times are written, so a revoked device keeps the activity date it had.
    // This also stops an index that revokeDevice() recorded as revoked before it ever called.
    if (device.revoked) {
        fail(403, "device_revoked");
    }
    device.activeAt = now;
    device.appVersion = request.appVersion();
    return &device;
}

// False for an unknown vault or device as well as for a revoked one, so a cursor without a
// matching device record does not count as a reader.
bool SyncServerModel::isActiveDevice(const SyncReaderKey &reader) const {
    const auto vault = m_state.vaults.find(reader.first);
    if (vault == m_state.vaults.end()) {
        return false;
    }
    const auto device = vault->second.devices.find(reader.second);
    return device != vault->second.devices.end() && !device->second.revoked;
}

// ---------------------------------------------------------------------------------------------
// Event logs, shared by personal and shared vaults

json SyncServerModel::fetchEvents(SyncEventLog &log, const SyncReaderKey &reader,
                                  const Request &request, const char *lastIndexMember,
                                  const ActiveReader &active) {
    // Take a log with events 0 to 9 and a device that sends 6 and had reported event 2 missing. It
    // gets 7, 8 and 9 as new events and 2 as a returned one, in the order 2, 7, 8, 9.
    const qint64 lastEventIndex = request.integer(lastIndexMember);
    requireHeldIndex(lastEventIndex, log, lastIndexMember);
    // Creates the cursor on the first fetch. The reference stays valid below, since
    // missingOfOthers() only reads the log.
    SyncLogCursor &cursor = log.cursors[reader];
    // A device does not forget events it has stored, so going back is noted. It is still served
    // from the index it asked for.
    if (lastEventIndex < cursor.lastEventIndex) {
        note(readerText(reader) + QStringLiteral(" fetches after index %1 but reported holding "
                                                 "%2: two devices may share one index")
                                      .arg(lastEventIndex)
                                      .arg(cursor.lastEventIndex));
    }
    const auto size = static_cast<qint64>(log.events.size());
    // A set, so that new and returned events come out in ascending order without duplicates.
    std::set<qint64> indexes;
    for (qint64 i = lastEventIndex + 1; i < size; ++i) {
        indexes.insert(i);
    }
    // Events the device reported missing below what it holds: each is handed back once, and again
    // only after another device sent it anew. "Once" counts from the device's next status report,
    // which proves this answer arrived.
    cursor.pendingReturn.clear();
    for (const qint64 missing : cursor.missingEventIndices) {
        // An index above what the device holds is already among the new events and must not be
        // marked as a return. One already handed back is held off until another device sends it
        // again.
        if (missing < size && missing <= lastEventIndex &&
            !cursor.missingAlreadyReturned.contains(missing)) {
            indexes.insert(missing);
            cursor.pendingReturn.insert(missing);
        }
    }
    json events = json::array();
    for (const qint64 index : indexes) {
        events.push_back(eventJson(log.events[static_cast<size_t>(index)]));
    }
    // Remembered so that uploadEvents() accepts these events even if the other device stops
    // missing them between this fetch and the upload. Each fetch replaces the earlier offer.
    cursor.offeredForResend = missingOfOthers(log, reader, active);
    json result;
    result["events"] = std::move(events);
    result["otherDevicesMissingEventIds"] = cursor.offeredForResend;
    return result;
}

json SyncServerModel::uploadEvents(SyncEventLog &log, const SyncReaderKey &reader,
                                   const Request &request, const ActiveReader &active) {
    const json &queue = request.value("encryptedEventsQueue");
    // Everything up to the first write only checks, for the re-sent events as well as the queue.
    // Because a refusal rolls nothing back, this is what makes a refused upload leave the log
    // untouched.
    std::set<qint64> tempIds;
    for (const json &item : queue) {
        const auto tempId = item.at("tempId").get<qint64>();
        if (!tempIds.insert(tempId).second) {
            // Two queued events could not be told apart in the answer.
            badRequest(QStringLiteral("two queued events share the temporary id %1").arg(tempId));
        }
        requireSecretKeyText(item.at("encryptedData"),
                             QStringLiteral("the queued event of temporary id %1").arg(tempId));
    }
    // An event is sent again only because another device lacks it: anything else would overwrite
    // a stored event for nothing, or hide an engine that re-sends what nobody asked for.
    std::set<qint64> wanted = missingOfOthers(log, reader, active);
    // Adds what the last fetch offered to what is missing right now. Without the offer, a device
    // that answers it correctly would be refused when the other device's report arrived first.
    if (const auto cursor = log.cursors.find(reader); cursor != log.cursors.end()) {
        wanted.insert(cursor->second.offeredForResend.begin(),
                      cursor->second.offeredForResend.end());
    }
    const json &resent = request.value("encryptedMissingEvents");
    for (const json &item : resent) {
        const auto index = item.at("eventIndex").get<qint64>();
        requireSecretKeyText(item.at("encryptedData"),
                             QStringLiteral("the re-sent event %1").arg(index));
        // Also keeps the write below within the log: an index that is negative or not stored is
        // not among those other devices were found to miss.
        if (!wanted.contains(index)) {
            badRequest(
                QStringLiteral("event %1 sent again, but no other device reported it missing")
                    .arg(index));
        }
    }
    const QDateTime now = nowLocked();
    for (const json &item : resent) {
        const auto index = item.at("eventIndex").get<qint64>();
        // Replaces only the text. The event keeps its index and its creation date, so readers that
        // already hold it see no new event.
        log.events[static_cast<size_t>(index)].encryptedData = qs(item.at("encryptedData"));
        for (auto &[key, cursor] : log.cursors) {
            // Lets the new copy be handed to the others once more. The pending mark has to go too:
            // it stands for the old copy, and the reader's next status report would otherwise
            // count the new one as delivered. The sender's own cursor stays as it is.
            if (key != reader) {
                cursor.missingAlreadyReturned.erase(index);
                cursor.pendingReturn.erase(index);
            }
        }
    }
    json inserted = json::object();
    for (const json &item : queue) {
        // The next index is the size of the log, so an event's index equals its position, which
        // the lookups by index depend on. With five stored events, a queue with the temporary ids
        // 10 and 11 is answered as {"10": 5, "11": 6}.
        const auto index = static_cast<qint64>(log.events.size());
        log.events.push_back({index, qs(item.at("encryptedData")), now});
        inserted[std::to_string(item.at("tempId").get<qint64>())] = index;
    }
    json result;
    result["insertedEventIdsMap"] = std::move(inserted);
    return result;
}

// Checks the whole report, then replaces the cursor with it. This also closes the cycle of
// returned events: a device reports 2 missing, its next fetch returns 2 and marks it pending, and
// its next report confirms that. If that report still lists 2, later fetches leave it out until
// another device sends it again.
void SyncServerModel::storeStatus(SyncEventLog &log, const SyncReaderKey &reader,
                                  const Request &request) {
    const qint64 last = request.integer("lastEventIndex");
    requireHeldIndex(last, log, "lastEventIndex");
    // Every index from 0 up to the highest held one that the device lacks, ascending.
    qint64 previous = -1;
    for (const json &item : request.value("missingEventIds")) {
        const auto index = item.get<qint64>();
        // Strictly ascending also rules out duplicates: [2, 4] passes, [4, 2] and [2, 2] do not.
        if (index <= previous) {
            badRequest(QStringLiteral("\"missingEventIds\" is not strictly ascending"));
        }
        // The device holds the event at "lastEventIndex" itself, so only lower ones can be
        // missing. With 6 as the last, [5] is valid and [6] is not; with -1 or 0 the list has to
        // be empty.
        if (index >= last) {
            badRequest(QStringLiteral("missing index %1 is not below \"lastEventIndex\" %2")
                           .arg(index)
                           .arg(last));
        }
        previous = index;
    }
    SyncLogCursor &cursor = log.cursors[reader];
    // Only noted: the lower value is stored all the same, so the cursor follows the latest report.
    if (last < cursor.lastEventIndex) {
        note(readerText(reader) + QStringLiteral(" reports holding up to %1 after %2: two "
                                                 "devices may share one index")
                                      .arg(last)
                                      .arg(cursor.lastEventIndex));
    }
    cursor.lastEventIndex = last;
    // A report is the full list, not a change to the previous one, so an index left out of it
    // counts as held from now on.
    cursor.missingEventIndices.clear();
    for (const json &index : request.value("missingEventIds")) {
        cursor.missingEventIndices.insert(index.get<qint64>());
    }
    // The device completed a run: what its last fetch handed back did arrive.
    cursor.missingAlreadyReturned.insert(cursor.pendingReturn.begin(), cursor.pendingReturn.end());
    cursor.pendingReturn.clear();
    // An index the device no longer misses may be handed back again if it ever misses it anew.
    std::erase_if(cursor.missingAlreadyReturned,
                  [&](qint64 index) { return !cursor.missingEventIndices.contains(index); });
}

// ---------------------------------------------------------------------------------------------
// Personal vault log

SyncServerModel::Answer SyncServerModel::createPersoVault(const Request &request) {
    const QString authCode = request.text("syncAuthCode");
    if (authCode.isEmpty()) {
        badRequest(QStringLiteral("\"syncAuthCode\" is empty"));
    }
    // Ids of vaults not yet migrated count as taken too. migratePersoVault() looks among the
    // current vaults first, so a new vault with such an id would block the old one from migrating.
    const QString id = uniqueId(kIdLength, [&](const QString &candidate) {
        return m_state.vaults.contains(candidate) || m_state.legacyVaults.contains(candidate);
    });
    SyncVault &vault = m_state.vaults[id];
    vault.syncId = id;
    vault.authCode = authCode;
    // The creator is registered at once and can call any operation. Other devices are added when
    // they first use the vault's log.
    SyncDevice &creator = vault.devices[kCreatorDeviceIndex];
    creator.deviceIndex = kCreatorDeviceIndex;
    creator.createdAt = nowLocked();
    creator.activeAt = creator.createdAt;
    creator.appVersion = request.appVersion();
    return answer(200, json{{"vaultSyncId", ss(id)}});
}

SyncServerModel::Answer SyncServerModel::getPersoVaultEvents(const Request &request) {
    return answer(200,
                  fetchEvents(request.vault->log, request.reader(), request, "lastEventIndex",
                              [this](const SyncReaderKey &key) { return isActiveDevice(key); }));
}

// Touches no cursor: the request names no device, so nothing here counts as fetched, returned or
// offered for re-sending.
SyncServerModel::Answer SyncServerModel::getAllPersoVaultEvents(const Request &request) {
    json events = json::array();
    for (const SyncStoredEvent &event : request.vault->log.events) {
        events.push_back(eventJson(event));
    }
    return answer(200, json{{"allEvents", std::move(events)}});
}

SyncServerModel::Answer SyncServerModel::updatePersoVaultEvents(const Request &request) {
    return answer(200,
                  uploadEvents(request.vault->log, request.reader(), request,
                               [this](const SyncReaderKey &key) { return isActiveDevice(key); }));
}

SyncServerModel::Answer SyncServerModel::updateDeviceSyncStatus(const Request &request) {
    storeStatus(request.vault->log, request.reader(), request);
    return okEmpty();
}

SyncServerModel::Answer SyncServerModel::getDeviceSyncStatuses(const Request &request) {
    const SyncVault &vault = *request.vault;
    json devices = json::array();
    for (const auto &[index, device] : vault.devices) {
        if (device.revoked) {
            continue;
        }
        // A device that has neither fetched nor reported has no cursor yet; it is listed with the
        // default values instead of being left out, and no cursor is created for it.
        SyncLogCursor cursor;
        if (const auto found = vault.log.cursors.find({vault.syncId, index});
            found != vault.log.cursors.end()) {
            cursor = found->second;
        }
        json item;
        item["deviceIndex"] = index;
        item["appVersion"] = ss(device.appVersion);
        item["lastEventIndex"] = cursor.lastEventIndex;
        item["missingEventIndices"] = cursor.missingEventIndices;
        item["createdAt"] = ss(dateText(device.createdAt));
        item["activeAt"] = ss(dateText(device.activeAt));
        devices.push_back(std::move(item));
    }
    return answer(200, json{{"devices", std::move(devices)}});
}

// Any accepted device of the vault may revoke another, or itself; in that case this answer still
// arrives and its next call is refused. Revoking a device twice is not an error.
SyncServerModel::Answer SyncServerModel::revokeDevice(const Request &request) {
    const qint64 target = request.integer("deviceToRevokeIndex");
    if (target < 0) {
        badRequest(QStringLiteral("\"deviceToRevokeIndex\" is negative"));
    }
    SyncVault &vault = *request.vault;
    auto found = vault.devices.find(target);
    if (found == vault.devices.end()) {
        // The devices a user can revoke are those the vault lists; an index never seen is a wrong
        // one. A migrated vault whose devices the server never saw records it revoked instead,
        // so that it can never start using that index.
        if (vault.devicesKnown) {
            badRequest(QStringLiteral("device %1 was never seen on this vault").arg(target));
        }
        found = vault.devices.try_emplace(target).first;
        found->second.deviceIndex = target;
        found->second.createdAt = nowLocked();
        found->second.activeAt = found->second.createdAt;
    }
    // The record and the cursor stay. The flag alone makes touchDevice() refuse the device,
    // getDeviceSyncStatuses() leave it out and other devices stop being asked for its missing
    // events.
    found->second.revoked = true;
    return okObject();
}

// ---------------------------------------------------------------------------------------------
// Shared vaults

SyncServerModel::ActiveReader SyncServerModel::activeMemberDevice(const SyncSharedVault &shared) {
    // Membership is tested as well as the device, because the cursors of a removed vault stay in
    // the log until it acknowledges the removal. The function refers to `shared` without copying
    // it, so it must not be kept beyond the request.
    return [this, &shared](const SyncReaderKey &key) {
        return shared.members.contains(key.first) && isActiveDevice(key);
    };
}

// The order of the checks decides what the client learns. A deleted vault is reported missing to
// everyone, a removed member hears of the revocation until it acknowledges it, and any other vault
// gets the code the caller chose.
SyncSharedVault &SyncServerModel::accessibleSharedVault(const QString &id, const QString &vaultId,
                                                        const char *notMemberCode) {
    const auto found = m_state.sharedVaults.find(id);
    if (found == m_state.sharedVaults.end() || found->second.deleted) {
        fail(400, "shared_vault_missing_error");
    }
    SyncSharedVault &shared = found->second;
    if (shared.removed.contains(vaultId)) {
        fail(403, "shared_vault_access_revoked");
    }
    if (!shared.members.contains(vaultId)) {
        fail(403, QString::fromLatin1(notMemberCode));
    }
    return shared;
}

SyncServerModel::Answer SyncServerModel::createSharedVault(const Request &request) {
    const QString id = uniqueId(kIdLength, [&](const QString &candidate) {
        return m_state.sharedVaults.contains(candidate);
    });
    SyncSharedVault &shared = m_state.sharedVaults[id];
    shared.id = id;
    // The creating vault is the first member; others join through inviteContactToSharedVault().
    shared.members.insert(request.vault->syncId);
    return answer(200, json{{"sharedVaultId", ss(id)}});
}

SyncServerModel::Answer SyncServerModel::getSharedVaultEvents(const Request &request) {
    // A vault that was never a member gets a code of its own, not a revocation: an invitee may
    // ask before the grant reached the server, and must not drop the vault for good.
    SyncSharedVault &shared = accessibleSharedVault(
        request.text("sharedVaultId"), request.vault->syncId, "shared_vault_access_denied");
    return answer(200, fetchEvents(shared.log, request.reader(), request, "lastSharedEventIndex",
                                   activeMemberDevice(shared)));
}

SyncServerModel::Answer SyncServerModel::updateSharedVaultEvents(const Request &request) {
    SyncSharedVault &shared = accessibleSharedVault(
        request.text("sharedVaultId"), request.vault->syncId, "shared_vault_access_denied");
    return answer(200,
                  uploadEvents(shared.log, request.reader(), request, activeMemberDevice(shared)));
}

SyncServerModel::Answer SyncServerModel::updateSharedVaultDeviceSyncStatus(const Request &request) {
    SyncSharedVault &shared = accessibleSharedVault(
        request.text("sharedVaultId"), request.vault->syncId, "shared_vault_access_denied");
    storeStatus(shared.log, request.reader(), request);
    return okEmpty();
}

// Looks the shared vault up directly, since accessibleSharedVault() would refuse the very vault
// that has to make this call. An unknown shared vault or a repeated call succeeds and changes
// nothing. The cursors of all the vault's devices go, not just the caller's, so a later invitation
// starts afresh.
SyncServerModel::Answer SyncServerModel::acknowledgeSharedVaultRevocation(const Request &request) {
    const auto found = m_state.sharedVaults.find(request.text("sharedVaultId"));
    if (found != m_state.sharedVaults.end() &&
        found->second.removed.erase(request.vault->syncId) > 0) {
        std::erase_if(found->second.log.cursors, [&](const auto &entry) {
            return entry.first.first == request.vault->syncId;
        });
    }
    return okObject();
}

SyncServerModel::Answer SyncServerModel::removeRecipientFromSharedVault(const Request &request) {
    // Who owns a shared vault is written in its encrypted events; any member may remove one.
    SyncSharedVault &shared = accessibleSharedVault(
        request.text("sharedVaultId"), request.vault->syncId, "shared_vault_access_denied");
    const QString recipient = request.text("recipientVaultId");
    // Moving the vault to `removed` instead of only dropping it is what lets its next call answer
    // "shared_vault_access_revoked".
    if (shared.members.erase(recipient) > 0) {
        shared.removed.insert(recipient);
    } else if (!shared.removed.contains(recipient)) {
        // A vault removed before and not yet acknowledged is a repeat after a lost answer.
        note(QStringLiteral("vault %1 removed from shared vault %2, of which it is no member")
                 .arg(recipient, shared.id));
    }
    // Happens when the last member removes itself. The entry stays in the map, so its id is not
    // given out again, while accessibleSharedVault() treats it as missing.
    if (shared.members.empty()) {
        shared.deleted = true;
    }
    return okObject();
}

// The caller must be a member of the shared vault and a party to a bound, unrevoked relationship;
// the other party then becomes a member. The events sent along are only checked, never stored, as
// the new member reads the log with its own fetches.
SyncServerModel::Answer SyncServerModel::inviteContactToSharedVault(const Request &request) {
    SyncSharedVault &shared = accessibleSharedVault(
        request.text("sharedVaultId"), request.vault->syncId, "shared_vault_access_revoked");
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    // Not done through requireUsable(), because a revoked relationship has a code of its own in
    // this operation.
    if (relationship.isRevoked()) {
        fail(403, "contact_relationship_revoked");
    }
    if (!relationship.isBound()) {
        fail(400, "pending_invitation");
    }
    // The events are those the server holds already, in index order; it only checks that.
    qint64 previous = -1;
    for (const json &event : request.value("allVaultEvents")) {
        const auto index = event.at("eventIndex").get<qint64>();
        // Gaps are allowed. With three stored events, the indexes 0 and 2 pass; 0 and 0 are
        // refused for repeating, and 3 for not being stored.
        if (index <= previous) {
            badRequest(QStringLiteral("\"allVaultEvents\" is not in ascending index order "
                                      "without duplicates"));
        }
        if (index >= static_cast<qint64>(shared.log.events.size())) {
            badRequest(QStringLiteral("\"allVaultEvents\" names event %1, which is not stored")
                           .arg(index));
        }
        requireSecretKeyText(event.at("encryptedData"),
                             QStringLiteral("event %1 of \"allVaultEvents\"").arg(index));
        previous = index;
    }
    const QString invitee = otherParty(relationship, caller);
    // Needed for a vault that is invited back: accessibleSharedVault() looks at `removed` before
    // `members`, so a leftover entry would keep it locked out although it is a member again.
    shared.removed.erase(invitee);
    shared.members.insert(invitee);
    return okObject();
}

// ---------------------------------------------------------------------------------------------
// Trusted contacts

SyncRelationship &SyncServerModel::relationshipOfParty(const QString &id, const QString &vaultId) {
    const auto found = m_state.relationships.find(id);
    if (found == m_state.relationships.end()) {
        fail(403, "not_a_party");
    }
    SyncRelationship &relationship = found->second;
    const bool party =
        relationship.inviterVaultId == vaultId || relationship.inviteeVaultId == vaultId;
    // A party that has cleaned up the relationship is answered like a stranger, even while the
    // other side still keeps it.
    if (!party || relationship.forgottenBy.contains(vaultId)) {
        fail(403, "not_a_party");
    }
    return relationship;
}

// Takes for granted that `vaultId` is one of the two parties: whatever is not the inviter is
// treated as the invitee. Callers check that first.
QString SyncServerModel::otherParty(const SyncRelationship &relationship,
                                    const QString &vaultId) const {
    return relationship.inviterVaultId == vaultId ? relationship.inviteeVaultId
                                                  : relationship.inviterVaultId;
}

// Revocation is tested first, so a relationship revoked before anyone accepted it answers
// "revoked" and not "pending_invitation", which would leave the client waiting.
void SyncServerModel::requireUsable(const SyncRelationship &relationship) const {
    if (relationship.isRevoked()) {
        fail(403, "revoked");
    }
    if (!relationship.isBound()) {
        fail(400, "pending_invitation");
    }
}

// Starts with an inviter only. The second party joins by opening an invitation and then asking
// getContactVaultId().
SyncServerModel::Answer SyncServerModel::createTrustedContactRelationship(const Request &request) {
    const QString id = uniqueId(kIdLength, [&](const QString &candidate) {
        return m_state.relationships.contains(candidate);
    });
    SyncRelationship &relationship = m_state.relationships[id];
    relationship.id = id;
    relationship.inviterVaultId = request.vault->syncId;
    return answer(200, json{{"contactRelationshipId", ss(id)}});
}

SyncServerModel::Answer SyncServerModel::generateContactInvitation(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    // The invitee passes relationshipOfParty() but may not invite on the inviter's behalf.
    if (relationship.inviterVaultId != caller) {
        fail(403, "not_a_party");
    }
    if (relationship.isRevoked()) {
        fail(403, "revoked");
    }
    requirePasswordTextWithoutChallenge(request.value("encryptedContactData"),
                                        "encryptedContactData");
    requireCodeHalf(request.value("invitationAuthCode"), "invitationAuthCode");
    const QString id = uniqueId(kShortIdLength, [&](const QString &candidate) {
        return m_state.invitations.contains(candidate);
    });
    const QDateTime expiresAt = nowLocked().addMSecs(m_invitationLifetime.count());
    // Each call adds an invitation and leaves the earlier ones valid until they expire, so one
    // relationship can have several open at once. Which vault gets in is settled at binding.
    m_state.invitations[id] = {id, relationship.id, request.text("invitationAuthCode"),
                               request.text("encryptedContactData"), expiresAt};
    json result;
    result["invitationId"] = ss(id);
    result["expirationDate"] = ss(dateText(expiresAt));
    return answer(200, result);
}

SyncServerModel::Answer SyncServerModel::getContactInvitationData(const Request &request) {
    const auto found = m_state.invitations.find(request.text("invitationId"));
    if (found == m_state.invitations.end()) {
        fail(400, "bad_invitation_id");
    }
    const SyncInvitation &invitation = found->second;
    // The code is checked before the expiry and the state of the relationship, so only a caller
    // that knows the code learns anything about the invitation beyond its id.
    if (!sameSecret(invitation.authCode, request.text("invitationAuthCode"))) {
        fail(403, "bad_invitation_code");
    }
    if (nowLocked() >= invitation.expiresAt) {
        fail(400, "expired");
    }
    // at() relies on invitations not outliving their relationship; cleanUpContactRelationship()
    // erases both together.
    SyncRelationship &relationship = m_state.relationships.at(invitation.relationshipId);
    const QString caller = request.vault->syncId;
    if (relationship.isRevoked()) {
        fail(403, "revoked");
    }
    if (relationship.inviterVaultId == caller) {
        fail(400, "cannot_self_accept_invitation");
    }
    // The vault that is already bound may open the invitation again, for instance after a lost
    // answer; any other is turned away.
    if (relationship.isBound() && relationship.inviteeVaultId != caller) {
        fail(400, "invitation_already_used");
    }
    // Opening an invitation only makes the vault a candidate. Several vaults can be candidates at
    // once, and getContactVaultId() picks the first that asks.
    if (!relationship.isBound()) {
        relationship.candidateVaultIds.insert(caller);
    }
    return answer(200, json{{"encryptedContactData", ss(invitation.encryptedContactData)}});
}

SyncServerModel::Answer SyncServerModel::getContactVaultId(const Request &request) {
    const QString caller = request.vault->syncId;
    const auto found = m_state.relationships.find(request.text("contactRelationshipId"));
    // The binding step: the first vault that opened an invitation and asks binds itself.
    if (found != m_state.relationships.end() && !found->second.isBound() &&
        found->second.candidateVaultIds.contains(caller)) {
        SyncRelationship &relationship = found->second;
        if (relationship.isRevoked()) {
            fail(403, "revoked");
        }
        relationship.inviteeVaultId = caller;
        // Ends the race: if two vaults opened invitations and one has just been bound, the other
        // is no longer a candidate, and its own call ends in "not_a_party".
        relationship.candidateVaultIds.clear();
        return answer(200, json{{"contactVaultId", ss(relationship.inviterVaultId)}});
    }
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    requireUsable(relationship);
    return answer(200, json{{"contactVaultId", ss(otherParty(relationship, caller))}});
}

SyncServerModel::Answer SyncServerModel::revokeContactRelationship(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    // Keeps the first revoker when both sides revoke; the second call succeeds without changing
    // anything.
    if (!relationship.isRevoked()) {
        relationship.revokedBy = caller;
    }
    return okObject();
}

SyncServerModel::Answer SyncServerModel::cleanUpContactRelationship(const Request &request) {
    const QString caller = request.vault->syncId;
    const QString id = request.text("contactRelationshipId");
    const auto found = m_state.relationships.find(id);
    // Cleaning up twice (an answer lost on the way) is not an error.
    if (found == m_state.relationships.end() || found->second.forgottenBy.contains(caller)) {
        return okObject();
    }
    SyncRelationship &relationship = relationshipOfParty(id, caller);
    // A party that forgets the relationship has left it: the other side learns it on its next call.
    if (!relationship.isRevoked()) {
        relationship.revokedBy = caller;
    }
    relationship.forgottenBy.insert(caller);
    relationship.inboxes.erase(caller);
    const bool inviterGone = relationship.forgottenBy.contains(relationship.inviterVaultId);
    // A relationship that nobody accepted has no invitee to wait for, so the inviter's clean-up
    // alone removes it.
    const bool inviteeGone =
        !relationship.isBound() || relationship.forgottenBy.contains(relationship.inviteeVaultId);
    if (inviterGone && inviteeGone) {
        // Invitations go together with the relationship, since getContactInvitationData() looks it
        // up without checking. `id` is a copy of the request's text and so survives the erasure,
        // while `relationship` must not be used after it.
        std::erase_if(m_state.invitations,
                      [&](const auto &entry) { return entry.second.relationshipId == id; });
        m_state.relationships.erase(found);
    }
    return okObject();
}

SyncServerModel::Answer SyncServerModel::sendMessageToTrustedContact(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    requireUsable(relationship);
    requireSecretKeyText(request.value("encryptedMessage"), quoted("encryptedMessage"));
    // Inboxes are keyed by the receiving vault, so each side reads and clears its own without
    // touching the other's.
    relationship.inboxes[otherParty(relationship, caller)].push_back(
        {request.text("encryptedMessage"), false});
    return okObject();
}

SyncServerModel::Answer SyncServerModel::getContactMessages(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    requireUsable(relationship);
    json messages = json::array();
    // Messages stay in the inbox, marked as delivered, until cleanUpContactMessages() removes
    // them. A client that lost the answer gets them again, and one that fetches twice without
    // cleaning up sees them twice.
    for (SyncContactMessage &message : relationship.inboxes[caller]) {
        messages.push_back(ss(message.text));
        message.delivered = true;
    }
    return answer(200, json{{"messages", std::move(messages)}});
}

SyncServerModel::Answer SyncServerModel::cleanUpContactMessages(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    if (relationship.isRevoked()) {
        fail(403, "revoked");
    }
    // Only what was handed out: a message that arrived after the fetch waits for the next one.
    std::erase_if(relationship.inboxes[caller],
                  [](const SyncContactMessage &message) { return message.delivered; });
    return okObject();
}

SyncServerModel::Answer SyncServerModel::entrustContactWithDataBackups(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    requireUsable(relationship);
    requireSecretKeyText(request.value("encryptedDeviceBackups"), quoted("encryptedDeviceBackups"));
    // Stored under the vault that hands the backups over. There is one text per side, and a new
    // one replaces the last.
    relationship.backups[caller] = request.text("encryptedDeviceBackups");
    return okObject();
}

SyncServerModel::Answer SyncServerModel::getContactDataBackups(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    requireUsable(relationship);
    // Reads what the other side entrusted, not the caller's own backups. Null means that the other
    // side has stored nothing or has withdrawn it.
    const auto backup = relationship.backups.find(otherParty(relationship, caller));
    json result;
    result["backups"] =
        backup == relationship.backups.end() ? json(nullptr) : json(ss(backup->second));
    return answer(200, result);
}

// Withdraws only what the caller entrusted; the other side's backups stay. Succeeds when there was
// nothing to withdraw.
SyncServerModel::Answer
SyncServerModel::stopTrustingContactWithDataBackups(const Request &request) {
    const QString caller = request.vault->syncId;
    SyncRelationship &relationship =
        relationshipOfParty(request.text("contactRelationshipId"), caller);
    requireUsable(relationship);
    relationship.backups.erase(caller);
    return okObject();
}

// ---------------------------------------------------------------------------------------------
// One-time transfers

SyncServerModel::Answer SyncServerModel::sendEncryptedDataForOneTimeSync(const Request &request) {
    static const QStringList kTypes{"DATA_RECOVERY", "PASSWORD_RECOVERY", "NEW_DEVICE"};
    const QString type = request.text("syncType");
    // Refused before an id is drawn or anything is stored, like the two shape checks that follow.
    if (!kTypes.contains(type)) {
        badRequest(QStringLiteral("unknown \"syncType\" ") + type);
    }
    requireCodeHalf(request.value("syncCode"), "syncCode");
    requirePasswordTextWithoutChallenge(request.value("encryptedData"), "encryptedData");
    const QString id = uniqueId(kShortIdLength, [&](const QString &candidate) {
        return m_state.transfers.contains(candidate);
    });
    const QDateTime now = nowLocked();
    SyncTransfer &transfer = m_state.transfers[id];
    transfer.syncId = id;
    transfer.syncCode = request.text("syncCode");
    transfer.syncType = type;
    transfer.encryptedData = request.text("encryptedData");
    transfer.vaultSyncId = request.vault->syncId;
    transfer.deviceIndex = request.deviceIndex();
    transfer.createdAt = now;
    // Fixed at creation. No timer runs: the later calls compare this date with the clock, so a
    // transfer expires without any change to its stored state.
    transfer.expiresAt = now.addMSecs(m_transferLifetime.count());
    json result;
    result["syncId"] = ss(id);
    result["expirationDate"] = ss(dateText(transfer.expiresAt));
    return answer(201, result);
}

// Proves only that the caller knows the id and the code. State and expiry are left to the callers,
// because each of them treats a finished or expired transfer differently.
SyncTransfer &SyncServerModel::transferFor(const Request &request) {
    const auto found = m_state.transfers.find(request.text("syncId"));
    if (found == m_state.transfers.end()) {
        fail(400, "bad_sync_id");
    }
    if (!sameSecret(found->second.syncCode, request.text("syncCode"))) {
        fail(403, "bad_sync_code");
    }
    return found->second;
}

SyncServerModel::Answer SyncServerModel::getEncryptedDataForOneTimeSync(const Request &request) {
    const auto found = m_state.transfers.find(request.text("syncId"));
    // A transfer of another type is answered like an unknown id, before the code is looked at.
    if (found != m_state.transfers.end() && found->second.syncType != request.text("syncType")) {
        fail(400, "bad_sync_id");
    }
    SyncTransfer &transfer = transferFor(request);
    // Tested before the expiry, so a transfer that was read keeps answering "already_consumed"
    // after its date has passed.
    if (transfer.state == SyncTransfer::State::Consumed) {
        fail(400, "already_consumed");
    }
    if (transfer.state == SyncTransfer::State::Cancelled || nowLocked() >= transfer.expiresAt) {
        // Relies on a throw not undoing changes: the request is refused, but the data is gone from
        // then on.
        transfer.encryptedData.clear();
        fail(400, "expired");
    }
    // Takes the data out of the transfer and leaves it empty, so it can be read once. A second
    // request gets "already_consumed", even when the first answer was lost on the way.
    const QString data = std::exchange(transfer.encryptedData, QString());
    transfer.state = SyncTransfer::State::Consumed;
    return answer(200, json{{"data", ss(data)}});
}

SyncServerModel::Answer SyncServerModel::getOneTimeSyncStatus(const Request &request) {
    const SyncTransfer &transfer = transferFor(request);
    // A consumed transfer stays "COMPLETE" after its date. The expiry includes the exact moment of
    // expiresAt, as it does when the data is fetched. Asking changes nothing.
    const char *status = "PENDING";
    if (transfer.state == SyncTransfer::State::Consumed) {
        status = "COMPLETE";
    } else if (transfer.state == SyncTransfer::State::Cancelled ||
               nowLocked() >= transfer.expiresAt) {
        status = "EXPIRED";
    }
    return answer(200, json{{"syncStatus", status}});
}

SyncServerModel::Answer SyncServerModel::cancelOneTimeSync(const Request &request) {
    SyncTransfer &transfer = transferFor(request);
    // Cancelling after the data was read leaves the transfer consumed, so the sender still learns
    // that it arrived. Cancelling twice, or after the expiry, is not an error.
    if (transfer.state == SyncTransfer::State::Pending) {
        transfer.state = SyncTransfer::State::Cancelled;
        transfer.encryptedData.clear();
    }
    return okEmpty();
}

// ---------------------------------------------------------------------------------------------
// Legacy migration, checks and published documents

SyncServerModel::Answer SyncServerModel::migratePersoVault(const Request &request) {
    // The table does not authenticate this operation, as the vault is not among the current ones
    // yet; the id and the old code are checked here instead.
    const QString id = request.text("vaultSyncId");
    const QString code = request.text("oldSyncAuthCode");
    if (const auto current = m_state.vaults.find(id); current != m_state.vaults.end()) {
        // Migrated before, with an answer lost on the way.
        if (!sameSecret(current->second.authCode, code)) {
            fail(403, "bad_vault_auth");
        }
        return okEmpty();
    }
    const auto legacy = m_state.legacyVaults.find(id);
    if (legacy == m_state.legacyVaults.end() || !sameSecret(legacy->second.oldSyncAuthCode, code)) {
        fail(403, "bad_vault_auth");
    }
    SyncVault &vault = m_state.vaults[id];
    vault.syncId = id;
    vault.authCode = code;
    // False when the vault was seeded without device indexes. touchDevice() and revokeDevice()
    // then accept indexes they have never seen, since nothing shows which ones are real.
    vault.devicesKnown = legacy->second.deviceIndexes.has_value();
    for (const qint64 index : legacy->second.deviceIndexes.value_or(std::set<qint64>())) {
        SyncDevice &device = vault.devices[index];
        device.deviceIndex = index;
        device.createdAt = nowLocked();
        device.activeAt = device.createdAt;
    }
    // Comes last, because the code above still reads the entry. From now on a repeated migration
    // is answered from m_state.vaults.
    m_state.legacyVaults.erase(legacy);
    return okEmpty();
}

SyncServerModel::Answer SyncServerModel::migrateTrustedContactRelationship(const Request &request) {
    const QString caller = request.text("vaultSyncId");
    // Only the vault's existence is checked here; the right to the relationship comes from the
    // legacy id and code below. The vault has to be migrated, or created, before its contacts.
    if (!m_state.vaults.contains(caller)) {
        fail(403, "bad_vault_auth");
    }
    const auto legacy = m_state.legacyContacts.find(request.text("oldContactSyncId"));
    if (legacy == m_state.legacyContacts.end() ||
        !sameSecret(legacy->second.syncCode, request.text("oldContactSyncCode"))) {
        fail(400, "bad_legacy_contact");
    }
    SyncLegacyContact &contact = legacy->second;
    // The first side to migrate creates the relationship and becomes its inviter. The second
    // condition covers a relationship that both sides have cleaned up since: the stored id then
    // leads nowhere, and a new relationship is made.
    if (contact.relationshipId.isEmpty() ||
        !m_state.relationships.contains(contact.relationshipId)) {
        contact.relationshipId = uniqueId(kIdLength, [&](const QString &candidate) {
            return m_state.relationships.contains(candidate);
        });
        SyncRelationship &relationship = m_state.relationships[contact.relationshipId];
        relationship.id = contact.relationshipId;
        relationship.inviterVaultId = caller;
    }
    SyncRelationship &relationship = m_state.relationships.at(contact.relationshipId);
    // The second side is bound at once, without an invitation, because both know the legacy code.
    // The first side calling again matches the inviter and changes nothing.
    if (relationship.inviterVaultId != caller && !relationship.isBound()) {
        relationship.inviteeVaultId = caller;
    }
    // A third vault that knows the legacy code arrives after both places are taken and is turned
    // away.
    if (relationship.inviterVaultId != caller && relationship.inviteeVaultId != caller) {
        fail(400, "invitation_already_used");
    }
    json result;
    result["contactRelationShipId"] = ss(relationship.id);
    // The first side gets no "contactVaultId" while the other has not migrated; by repeating the
    // call later it learns the id.
    if (relationship.isBound()) {
        result["contactVaultId"] = ss(otherParty(relationship, caller));
    }
    return answer(200, result);
}

// Needs no vault and no device; the body holds only "appVersion", which is not compared with the
// minimum.
SyncServerModel::Answer SyncServerModel::getAppVersions(const Request &) {
    return answer(200, m_appVersionsAnswer);
}

SyncServerModel::Answer SyncServerModel::getEmergencyMessage(const Request &) {
    return answer(200, m_emergencyMessageAnswer);
}

// The address must equal an allowed one character for character. Success is status 204 without a
// body, unlike the operations that answer 200; checkPartner() works the same way with its own
// list.
SyncServerModel::Answer SyncServerModel::checkIsPro(const Request &request) {
    if (!m_proUrls.contains(request.text("proUrl"))) {
        fail(400, "unregistered_pro");
    }
    return {204, {}};
}

SyncServerModel::Answer SyncServerModel::checkPartner(const Request &request) {
    if (!m_partnerUrls.contains(request.text("dataReceiverUrl"))) {
        fail(400, "unregistered_partner");
    }
    return {204, {}};
}

} // namespace trelvane::testing
