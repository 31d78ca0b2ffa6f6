/*
 * Answers version-5 requests from the accounts, sessions and challenges held in one State. route
 * turns a request path into an operation name starting with "v5/", handle strips that start again,
 * and dispatch checks the member layout, the session where one is needed and the account before it
 * calls the operation's handler. A login takes two requests: the first issues a challenge, and the
 * second brings it back signed and gets a session token for the operations that need one.
 * Malformed requests are recorded as violations, while ordinary refusals only shape the answer.
 */
#include "testing/org_server/org_server_legacy.h"

#include "linux/legacy_cipher.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sodium.h>

#include <algorithm>
#include <vector>

namespace trelvane::testing {

namespace {

using Json = OrgJson;
using Reply = OrgServerLegacy::Reply;
using T = OrgMemberType;

// Throws when the value is not a string, so callers read only members whose type the layout check
// or is_string has already confirmed.
QString text(const Json &value) {
    return QString::fromStdString(value.get<std::string>());
}
std::string str(const QString &value) {
    return value.toStdString();
}
// Gives the Base64 of `size` random bytes: 32 bytes make 44 characters, 12 bytes make 16.
QString randomBase64(std::size_t size) {
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    randombytes_buf(bytes.data(), size);
    return QString::fromLatin1(bytes.toBase64());
}

Reply ok(Json body = Json::object()) {
    return {200, std::move(body)};
}
Reply fail(const char *code, int status = 403) {
    return {status, Json{{"error", code}}};
}
// An answer without any body, unlike ok(), whose default body is an empty JSON object.
Reply bare(int status) {
    return {status, std::nullopt};
}

// route puts this in front of the path and handle cuts off the same number of characters, so both
// must use this one constant.
const QString kOperationPrefix = QStringLiteral("v5/");

// A fixed member of "authenticate", but an optional one for the operations marked
// answersChallenges, where dispatch adds it only if the body has it.
const OrgMemberSpec kResponse{"deviceChallengeResponse", T::Text};
// Every legacy request ends with these, in this order.
const std::vector<OrgMemberSpec> kIdentity = {{"appVersion", T::Text},
                                              {"userEmail", T::Text},
                                              {"deviceId", T::Text},
                                              {"deviceSession", T::TextOrNull}};

// Owns one OpenSSL key and frees it on every way out of the scope; freeing null is allowed. It
// must not be copied, since both copies would free the same key.
struct EvpKey {
    EVP_PKEY *key = nullptr;
    ~EvpKey() { EVP_PKEY_free(key); }
};

// A random value the device has to sign. `issuer` names the operation that will accept the
// signature, so a challenge given out for a password reset cannot be used to log in. Both login
// challenge operations use "authenticate".
struct Challenge {
    QString value; // Base64
    QString issuer;
    // For a login challenge: the password challenge handed out with it, or none when the proof is
    // that of the account's current-format data.
    std::optional<QString> passwordChallenge;
};

// What a session token stands for. dispatch accepts a token only together with the email and
// device it was issued to, and a session made invalid stays in the map but no longer counts.
struct Session {
    QString email;
    QString deviceId;
    bool valid = true;
};

} // namespace

// Makes a fresh RSA key pair of `bits` bits and gives both halves as Base64 of DER: the public key
// as SubjectPublicKeyInfo, the form verifyLegacySignature reads, and the private key as PKCS#8.
LegacyRsaKeyPair LegacyRsaKeyPair::generate(int bits) {
    EvpKey pair{EVP_RSA_gen(static_cast<unsigned>(bits))};
    auto der = [&](auto writer) {
        // The i2d functions are called twice: with null they only return the length, and the
        // second call writes into a buffer of exactly that size.
        const int length = writer(pair.key, nullptr);
        QByteArray bytes(length, '\0');
        // The writer moves this pointer past the bytes it wrote, so it is a separate variable and
        // `bytes` still starts at the beginning.
        auto *out = reinterpret_cast<unsigned char *>(bytes.data());
        writer(pair.key, &out);
        return QString::fromLatin1(bytes.toBase64());
    };
    LegacyRsaKeyPair out;
    out.publicKey = der([](EVP_PKEY *key, unsigned char **out) { return i2d_PUBKEY(key, out); });
    out.privateKey = der([](EVP_PKEY *key, unsigned char **out) {
        // The conversion allocates a new structure at each call, so it is freed here in the
        // measuring call as well as in the writing one.
        PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(key);
        const int length = i2d_PKCS8_PRIV_KEY_INFO(info, out);
        PKCS8_PRIV_KEY_INFO_free(info);
        return length;
    });
    return out;
}

// Checks an RSA-PSS signature with SHA-256. The signed message is the decoded challenge bytes, not
// their Base64 text. Bad Base64, an unreadable key and a wrong signature all give false, so
// callers cannot tell these cases apart.
bool verifyLegacySignature(const QString &signatureBase64, const QString &challengeBase64,
                           const QString &publicKeyBase64) {
    const auto signature = host::LegacyCipher::fromBase64(signatureBase64);
    const auto challenge = host::LegacyCipher::fromBase64(challengeBase64);
    const auto publicKey = host::LegacyCipher::fromBase64(publicKeyBase64);
    if (!signature || !challenge || !publicKey) {
        return false;
    }
    // d2i_PUBKEY advances the pointer it is given, so it gets a local copy rather than the array's
    // own.
    const auto *derStart = reinterpret_cast<const unsigned char *>(publicKey->constData());
    EvpKey key{d2i_PUBKEY(nullptr, &derStart, publicKey->size())};
    if (key.key == nullptr) {
        return false;
    }
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    EVP_PKEY_CTX *context = nullptr; // owned by `md`
    // The order matters: the context exists only after the init call, and the PSS padding must be
    // chosen before a salt length can be set. The salt must be exactly 32 bytes and MGF1 must use
    // SHA-256, so a signature made with other parameters fails. The chain stops at the first step
    // that fails, and the context is freed afterwards in either case.
    const bool valid =
        md != nullptr && EVP_DigestVerifyInit(md, &context, EVP_sha256(), nullptr, key.key) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_PSS_PADDING) > 0 &&
        EVP_PKEY_CTX_set_rsa_pss_saltlen(context, 32) > 0 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) > 0 &&
        EVP_DigestVerify(md, reinterpret_cast<const unsigned char *>(signature->constData()),
                         static_cast<std::size_t>(signature->size()),
                         reinterpret_cast<const unsigned char *>(challenge->constData()),
                         static_cast<std::size_t>(challenge->size())) == 1;
    EVP_MD_CTX_free(md);
    return valid;
}

// Holds everything the server remembers, together with the operation handlers. A handler is called
// through dispatch, so it can rely on a body with the right top-level members and on an existing
// account, but it checks array entries and the device status itself.
struct OrgServerLegacy::State {
    using Handler = Reply (State::*)(OrgLegacyAccount &, const Json &);
    // Describes one operation. `members` lists only what is special to it, because dispatch
    // appends the identity members itself.
    struct Operation {
        std::vector<OrgMemberSpec> members;
        bool needsSession = true;
        bool answersChallenges = false; // "deviceChallengeResponse" may follow the members
        Handler handler;
    };

    std::vector<OrgLegacyAccount> accounts;
    // Keyed by session token. Logging in again adds an entry and leaves the device's earlier
    // sessions valid.
    std::map<QString, Session> sessions;
    OrgServerLegacy::CurrentSessionCheck currentSessionCheck;
    OrgServerLegacy::CurrentLoginCheck currentLoginCheck;
    OrgServerLegacy::KeyMigrationListener keyMigrationListener;
    // Outstanding challenges by email and device id. Asking again adds another challenge, and the
    // earlier ones stay usable until they are signed or reset() clears them.
    std::map<std::pair<QString, QString>, std::vector<Challenge>> challenges;
    QStringList violations;
    std::map<QString, Operation> operations;
    qint64 tokenCounter = 0;

    State() {
        // Each row gives the members, whether a session is needed, whether a signed challenge may
        // follow, and the handler. "authenticate" has its last flag false because it lists the
        // signed challenge as a required member. A new operation needs only a row and a handler
        // here, since serves, paths and route all read this map.
        operations = {
            {"get-v5-or-v6-authentication-challenges", {{}, false, false, &State::challenges56}},
            {"get-authentication-challenges", {{}, false, false, &State::legacyChallenges}},
            {"authenticate",
             {{{"passwordChallengeResponse", T::Text}, kResponse},
              false,
              false,
              &State::authenticate}},
            {"get-data", {{}, true, false, &State::getData}},
            {"get-data-v6", {{}, true, false, &State::getDataV6}},
            {"update-data-v6",
             {{{"newEncryptedData", T::Text}, {"lastUpdatedAt", T::Text}},
              true,
              false,
              &State::updateDataV6}},
            {"backup-password", {{{"backups", T::Array}}, true, false, &State::backupPassword}},
            {"migrate-device-authentication-key",
             {{{"newDeviceAuthenticationKey", T::Text}}, true, false, &State::migrateDeviceKey}},
            {"migrate-sharing-public-key",
             {{{"newSharingPublicKey", T::Text}}, true, false, &State::migrateSharingKey}},
            {"mark-all-migrated-shared-items",
             {{{"itemIds", T::Array}}, true, false, &State::markMigrated}},
            {"get-shared-vault-keys-to-migrate", {{}, true, false, &State::sharedVaultKeys}},
            {"migrate-shared-vault-keys",
             {{{"newSharedVaultKeys", T::Array}}, true, false, &State::migrateSharedVaultKeys}},
            {"get-contacts-for-shared-folder",
             {{{"folderId", T::Integer}, {"returningPublicKeys", T::Boolean}},
              true,
              false,
              &State::folderContacts}},
            {"get-contacts-public-keys",
             {{{"itemId", T::Integer}}, true, false, &State::itemContacts}},
            {"request-password-reset", {{}, false, true, &State::requestPasswordReset}},
            {"get-password-backup",
             {{{"resetToken", T::Text}}, false, true, &State::getPasswordBackup}},
        };
    }

    // Both email and device id must match, so one user with two devices has two accounts. The
    // pointer leads into the vector and is valid only until an account is added or the vector is
    // cleared.
    OrgLegacyAccount *find(const QString &email, const QString &deviceId) {
        auto it = std::find_if(accounts.begin(), accounts.end(), [&](const OrgLegacyAccount &a) {
            return a.email == email && a.deviceId == deviceId;
        });
        return it == accounts.end() ? nullptr : &*it;
    }

    // For requests a correct client would not send: the fault is kept for violations() and the
    // client gets 400 "bad_request". Refusals made with fail() alone are not recorded.
    Reply violation(const QString &operation, const QString &fault) {
        violations << operation + QStringLiteral(": ") + fault;
        return fail("bad_request", 400);
    }

    // Counts up before use, so the first token is "v5-token-1" and the results are predictable.
    QString nextToken() { return QStringLiteral("v5-token-%1").arg(++tokenCounter); }

    // Creates an empty list the first time a device is looked up.
    std::vector<Challenge> &challengesOf(const OrgLegacyAccount &account) {
        return challenges[{account.email, account.deviceId}];
    }
    // Stores the challenge before handing it out, so that a later signature can be matched to it.
    // `passwordChallenge` is left out when the password proof comes from the current-format data.
    QString issueChallenge(const OrgLegacyAccount &account, const QString &issuer,
                           std::optional<QString> passwordChallenge = std::nullopt) {
        const QString value = randomBase64(32);
        challengesOf(account).push_back(Challenge{value, issuer, std::move(passwordChallenge)});
        return value;
    }
    // The outstanding challenge of `issuer` that `signature` signs, taken (single use).
    std::optional<Challenge> takeSignedChallenge(const OrgLegacyAccount &account,
                                                 const QString &issuer, const Json &signature) {
        if (!signature.is_string()) {
            return std::nullopt;
        }
        std::vector<Challenge> &outstanding = challengesOf(account);
        const auto it =
            std::find_if(outstanding.begin(), outstanding.end(), [&](const Challenge &c) {
                // The issuer is compared first, so the costly signature check runs only for
                // challenges of the right operation. The request does not say which challenge it
                // answers; the signature itself picks it out.
                return c.issuer == issuer &&
                       verifyLegacySignature(text(signature), c.value, account.devicePublicKey);
            });
        if (it == outstanding.end()) {
            return std::nullopt;
        }
        // Copied before the erase, which destroys the element `it` points to.
        Challenge taken = *it;
        outstanding.erase(it);
        return taken;
    }

    // The refusal of a device that may not use the login, if it may not.
    static std::optional<Reply> statusRefusal(const OrgLegacyAccount &account) {
        switch (account.status) {
        case OrgLegacyDeviceStatus::Authorized:
            return std::nullopt;
        case OrgLegacyDeviceStatus::OtherAuthorizationStatus:
            return fail("other_authorization_status");
        case OrgLegacyDeviceStatus::Revoked:
            return fail("revoked");
        case OrgLegacyDeviceStatus::RevokedByAdmin:
            return fail("revoked_by_admin");
        }
        // A status that none of the cases names is not refused.
        return std::nullopt;
    }

    // Runs the checks shared by the operations in a fixed order: body, layout, session, account. A
    // request with several faults is therefore answered for the first of them; a bad session gives
    // 401 even if the account does not exist.
    Reply dispatch(const QString &path, const Json &body) {
        if (!body.is_object()) {
            return violation(path, QStringLiteral("the body is not a JSON object"));
        }
        // at() throws for an unknown path, so handle asks serves() first.
        const Operation &operation = operations.at(path);
        std::vector<OrgMemberSpec> layout = operation.members;
        // The optional member sits between the operation's own members and the identity. For
        // "get-password-backup" the full order is resetToken, deviceChallengeResponse, appVersion,
        // userEmail, deviceId, deviceSession.
        if (operation.answersChallenges && body.contains("deviceChallengeResponse")) {
            layout.push_back(kResponse);
        }
        layout.insert(layout.end(), kIdentity.begin(), kIdentity.end());
        // This has to come before the reads below, which throw if a member has the wrong type.
        if (auto fault = checkMemberLayout(body, layout, std::nullopt)) {
            return violation(path, *fault);
        }
        const QString email = text(body["userEmail"]);
        const QString deviceId = text(body["deviceId"]);
        if (operation.needsSession) {
            const Json &token = body["deviceSession"];
            // A null token is never looked up and counts as not found.
            const auto session = token.is_string() ? sessions.find(text(token)) : sessions.end();
            const bool legacySession = session != sessions.end() && session->second.valid &&
                                       session->second.email == email &&
                                       session->second.deviceId == deviceId;
            // Asked only when the token is not a valid legacy session, so a device logged in to
            // the current server can use these operations too. The check may be unset, and calling
            // an empty function would throw.
            const bool currentSession = !legacySession && token.is_string() &&
                                        currentSessionCheck &&
                                        currentSessionCheck(text(token), email, deviceId);
            if (!legacySession && !currentSession) {
                return bare(401);
            }
        }
        OrgLegacyAccount *account = find(email, deviceId);
        // An unknown email and device pair gets the same answer as a revoked device.
        if (account == nullptr) {
            return fail("revoked");
        }
        return (this->*operation.handler)(*account, body);
    }

    // --- login -------------------------------------------------------------------------------

    Reply challenges56(OrgLegacyAccount &account, const Json &) {
        // Refuses before issuing anything, so a refused device leaves no challenge behind.
        if (auto refusal = statusRefusal(account)) {
            return *refusal;
        }
        // The stored data decides the kind of login. With current-format data the password
        // challenge, salt and cost values are read out of that text, and the issued challenge
        // carries no password challenge of its own. Without it the answer is that of the older
        // operation, which has no "dataFormat" member.
        if (account.encryptedDataV6) {
            const auto fields = parsePasswordTextWithChallenge(*account.encryptedDataV6);
            if (!fields) {
                return fail("bad_data");
            }
            return ok(Json{
                {"deviceChallenge", str(issueChallenge(account, QStringLiteral("authenticate")))},
                {"passwordChallenge", str(fields->passwordChallenge)},
                {"passwordDerivationSalt", str(fields->salt)},
                {"derivationAlgorithm", str(fields->algorithm)},
                {"cpuCost", fields->cpuCost},
                {"memoryCost", fields->memoryCost},
                {"hasPasswordBackup", account.encryptedPasswordBackup.has_value()},
                {"dataFormat", "formatP003"}});
        }
        return legacyChallenges(account, Json());
    }

    Reply legacyChallenges(OrgLegacyAccount &account, const Json &) {
        if (auto refusal = statusRefusal(account)) {
            return *refusal;
        }
        if (account.encryptedData.isEmpty()) {
            return bare(404); // no data for this device
        }
        // The same value goes to the client and into the stored challenge, because authenticate
        // needs it to work out the expected proof.
        const QString passwordChallenge = randomBase64(32);
        return ok(
            Json{{"deviceChallenge",
                  str(issueChallenge(account, QStringLiteral("authenticate"), passwordChallenge))},
                 {"passwordChallenge", str(passwordChallenge)},
                 {"passwordDerivationSalt", str(account.passwordDerivationSalt)}});
    }

    // Finishes a login. The signature shows which challenge is being answered, and that challenge
    // decides how the password proof is checked. The challenge is used up even when the proof
    // turns out wrong, so another try needs a new one.
    Reply authenticate(OrgLegacyAccount &account, const Json &body) {
        if (auto refusal = statusRefusal(account)) {
            return *refusal;
        }
        const auto challenge = takeSignedChallenge(account, QStringLiteral("authenticate"),
                                                   body["deviceChallengeResponse"]);
        // A signature that fits no outstanding legacy challenge is not refused yet: it may come
        // from a device enrolled in the current generation.
        if (!challenge) {
            return currentLogin(account, body);
        }
        QString expected;
        // An older-format login: the proof is computed from the account's password, the password
        // challenge issued earlier and the salt. The challenge came from randomBase64, so it
        // decodes; a salt that does not decode is taken as empty.
        if (challenge->passwordChallenge) {
            expected = host::LegacyCipher::passwordChallengeResponse(
                account.password, *host::LegacyCipher::fromBase64(*challenge->passwordChallenge),
                host::LegacyCipher::fromBase64(account.passwordDerivationSalt)
                    .value_or(QByteArray()));
        } else if (account.encryptedDataV6) {
            expected = parsePasswordTextWithChallenge(*account.encryptedDataV6)->challengeResponse;
        }
        // `expected` stays empty when the challenge belongs to current-format data that the
        // account no longer has. The test for empty keeps an empty proof from matching it.
        if (expected.isEmpty() || !proofsEqual(expected, text(body["passwordChallengeResponse"]))) {
            return fail("failed_challenges");
        }
        const QString token = randomBase64(32);
        sessions[token] = Session{account.email, account.deviceId};
        return ok(Json{{"deviceSession", str(token)}});
    }

    // The login of a device enrolled in the current generation, judged by the current server.
    Reply currentLogin(OrgLegacyAccount &account, const Json &body) {
        // Without a check to ask, the login fails just as it does with a wrong proof.
        if (!currentLoginCheck) {
            return fail("failed_challenges");
        }
        switch (currentLoginCheck(account.email, account.deviceId,
                                  text(body["deviceChallengeResponse"]),
                                  text(body["passwordChallengeResponse"]))) {
        case OrgServerLegacy::CurrentLogin::Accepted:
            break;
        case OrgServerLegacy::CurrentLogin::Expired:
            return fail("expired");
        case OrgServerLegacy::CurrentLogin::Refused:
            return fail("failed_challenges");
        }
        // The token goes into the same map as legacy sessions, so later requests with it pass
        // dispatch without asking the current session check.
        const QString token = randomBase64(32);
        sessions[token] = Session{account.email, account.deviceId};
        return ok(Json{{"deviceSession", str(token)}});
    }

    // Called after the new key is stored, so the listener sees the account with the key already in
    // it. The listener is optional.
    void keysMigrated(const OrgLegacyAccount &account) const {
        if (keyMigrationListener) {
            keyMigrationListener(account);
        }
    }

    // --- data --------------------------------------------------------------------------------

    // The data requests tell a device still waiting for its authorisation by a member of its own.
    static std::optional<Reply> dataRefusal(const OrgLegacyAccount &account) {
        // Tested before statusRefusal, which would report the same status as an "error" member
        // instead of "authorizationStatus".
        if (account.status == OrgLegacyDeviceStatus::OtherAuthorizationStatus) {
            return Reply{403, Json{{"authorizationStatus", "PENDING"}}};
        }
        return statusRefusal(account);
    }

    Reply getData(OrgLegacyAccount &account, const Json &) {
        if (auto refusal = dataRefusal(account)) {
            return *refusal;
        }
        return ok(Json{{"encryptedData", str(account.encryptedData)},
                       {"lastUpdateDate", str(account.lastUpdateDate)},
                       {"sharedItems", account.sharedItems}});
    }

    Reply getDataV6(OrgLegacyAccount &account, const Json &) {
        if (auto refusal = dataRefusal(account)) {
            return *refusal;
        }
        // An account that has only older-format data is refused here, while getData still serves
        // it.
        if (!account.encryptedDataV6) {
            return fail("empty_data");
        }
        return ok(Json{{"encryptedData", str(*account.encryptedDataV6)},
                       {"lastUpdatedAt", str(account.lastUpdatedAtV6)},
                       {"sharedVaults", Json::array()},
                       {"allowedToExport", true},
                       {"allowedOffline", true},
                       {"needsPasswordBackup", !account.encryptedPasswordBackup}});
    }

    // Replaces the data only if the client names the version it started from. If the stored mark
    // is "v5-token-1", an upload naming it succeeds and gets "v5-token-2"; repeating that upload
    // gives 409 "outdated". A text with the wrong shape is refused before the versions are
    // compared, and a refusal leaves the data as it was.
    Reply updateDataV6(OrgLegacyAccount &account, const Json &body) {
        if (!account.encryptedDataV6) {
            return fail("empty_data");
        }
        if (!parsePasswordTextWithChallenge(text(body["newEncryptedData"]))) {
            return fail("bad_data");
        }
        if (text(body["lastUpdatedAt"]) != account.lastUpdatedAtV6) {
            return fail("outdated", 409);
        }
        account.encryptedDataV6 = text(body["newEncryptedData"]);
        account.lastUpdatedAtV6 = nextToken();
        return ok(Json{{"lastUpdatedAt", str(account.lastUpdatedAtV6)}});
    }

    // --- keys --------------------------------------------------------------------------------

    Reply backupPassword(OrgLegacyAccount &account, const Json &body) {
        static const std::vector<OrgMemberSpec> entry = {{"encryptedPassword", T::Text},
                                                         {"deviceId", T::Text}};
        // All entries are checked before anything is stored, so one bad entry leaves the earlier
        // backups in place. A good request replaces the whole list, and an empty array clears it.
        for (const Json &backup : body["backups"]) {
            if (auto fault = checkMemberLayout(backup, entry, std::nullopt)) {
                return violation(QStringLiteral("backup-password"),
                                 QStringLiteral("backup: ") + *fault);
            }
        }
        account.passwordBackups = body["backups"];
        return ok();
    }

    // The text must be strict Base64 and decode to exactly `size` bytes. A 32-byte key is 44
    // characters long.
    static bool isBase64Key(const Json &value, std::size_t size) {
        const auto key = decodeStrictBase64(text(value));
        return key && key->size() == static_cast<qsizetype>(size);
    }

    Reply migrateDeviceKey(OrgLegacyAccount &account, const Json &body) {
        if (!isBase64Key(body["newDeviceAuthenticationKey"], crypto_sign_PUBLICKEYBYTES)) {
            return fail("bad_key", 400);
        }
        // Kept beside devicePublicKey, which is not replaced here: legacy challenges are still
        // verified with the old key.
        account.newDeviceAuthenticationKey = text(body["newDeviceAuthenticationKey"]);
        keysMigrated(account);
        return ok();
    }

    Reply migrateSharingKey(OrgLegacyAccount &account, const Json &body) {
        if (!isBase64Key(body["newSharingPublicKey"], crypto_box_PUBLICKEYBYTES)) {
            return fail("bad_key", 400);
        }
        account.newSharingPublicKey = text(body["newSharingPublicKey"]);
        keysMigrated(account);
        return ok();
    }

    Reply sharedVaultKeys(OrgLegacyAccount &account, const Json &) {
        return ok(Json{{"sharedVaultKeys", account.sharedVaultKeysToMigrate}});
    }

    Reply migrateSharedVaultKeys(OrgLegacyAccount &account, const Json &body) {
        static const std::vector<OrgMemberSpec> entry = {{"id", T::Integer},
                                                         {"encryptedAesKey", T::Text}};
        // As with the password backups, the entries are all checked first and then replace the
        // earlier list as a whole.
        for (const Json &key : body["newSharedVaultKeys"]) {
            if (auto fault = checkMemberLayout(key, entry, std::nullopt)) {
                return violation(QStringLiteral("migrate-shared-vault-keys"),
                                 QStringLiteral("key: ") + *fault);
            }
        }
        account.migratedSharedVaultKeys = body["newSharedVaultKeys"];
        return ok();
    }

    // --- shared items ------------------------------------------------------------------------

    Reply markMigrated(OrgLegacyAccount &account, const Json &body) {
        // A separate pass over the ids, so that a wrong one is reported before any item has been
        // marked.
        for (const Json &id : body["itemIds"]) {
            if (!id.is_number_integer()) {
                return violation(QStringLiteral("mark-all-migrated-shared-items"),
                                 QStringLiteral("an item id is not an integer"));
            }
        }
        for (const Json &id : body["itemIds"]) {
            // Each id is noted even if no shared item has it, and an id sent twice is noted twice.
            account.migratedItemIds.append(id.get<std::int64_t>());
            for (Json &item : account.sharedItems) {
                // An item without an "id" yields null here, which equals no integer, so it is
                // passed over. The mark set below shows up in the "sharedItems" of getData.
                if (item.value("id", Json()) == id) {
                    item["isMigrated"] = true;
                }
            }
        }
        return ok();
    }

    Reply folderContacts(OrgLegacyAccount &account, const Json &body) {
        // The member has to be present and true; false has the right type but is still recorded as
        // a violation.
        if (!body["returningPublicKeys"].get<bool>()) {
            return violation(QStringLiteral("get-contacts-for-shared-folder"),
                             QStringLiteral("asks for contacts without their public keys"));
        }
        // An unknown folder gives an empty contact list, not an error.
        const auto found = account.folderContacts.find(body["folderId"].get<std::int64_t>());
        return ok(Json{
            {"contacts", found == account.folderContacts.end() ? Json::array() : found->second}});
    }

    Reply itemContacts(OrgLegacyAccount &account, const Json &body) {
        const auto found = account.itemContacts.find(body["itemId"].get<std::int64_t>());
        return ok(Json{{"contactsPublicKeys",
                        found == account.itemContacts.end() ? Json::array() : found->second}});
    }

    // --- password reset ----------------------------------------------------------------------

    // The device proves itself first: a challenge, then the request again with it signed.
    std::optional<Reply> deviceProof(OrgLegacyAccount &account, const QString &operation,
                                     const Json &body) {
        // Without a signature the answer is a new challenge, tied to this operation by its name.
        // No result means the proof held and the caller may go on. The signed challenge is used
        // up, so each proved request takes two calls.
        if (!body.contains("deviceChallengeResponse")) {
            return ok(Json{{"deviceChallenge", str(issueChallenge(account, operation))}});
        }
        if (!takeSignedChallenge(account, operation, body["deviceChallengeResponse"])) {
            return fail("bad_device_challenge_response");
        }
        return std::nullopt;
    }

    Reply requestPasswordReset(OrgLegacyAccount &account, const Json &body) {
        if (auto refusal = statusRefusal(account)) {
            return *refusal;
        }
        if (auto proof = deviceProof(account, QStringLiteral("request-password-reset"), body)) {
            return *proof;
        }
        // Comes after the proof, so only a device that has proved itself learns whether a backup
        // exists.
        if (!account.encryptedPasswordBackup) {
            return fail("no_password_backup");
        }
        // A new request replaces the earlier token, which then stops working. The token is not
        // part of the answer; it stays in the account.
        account.resetToken = randomBase64(12);
        return ok(Json{
            {"resetStatus", account.resetNeedsAdminCheck ? "pending_admin_check" : "mail_sent"}});
    }

    Reply getPasswordBackup(OrgLegacyAccount &account, const Json &body) {
        if (auto refusal = statusRefusal(account)) {
            return *refusal;
        }
        if (auto proof = deviceProof(account, QStringLiteral("get-password-backup"), body)) {
            return *proof;
        }
        // Both are needed: a reset that was asked for and not yet used, and a backup to hand over.
        if (!account.resetToken || !account.encryptedPasswordBackup) {
            return fail("no_request");
        }
        // While an administrator still has to agree, even the right token is refused, and it stays
        // usable for later.
        if (account.resetNeedsAdminCheck) {
            return fail("not_admin_authorized");
        }
        if (!proofsEqual(*account.resetToken, text(body["resetToken"]))) {
            return fail("bad_token");
        }
        // The token works once. It is cleared only on success, so a wrong token does not end the
        // request.
        account.resetToken.reset();
        return ok(Json{{"encryptedPasswordBackup", str(*account.encryptedPasswordBackup)}});
    }
};

OrgServerLegacy::OrgServerLegacy() : m_state(std::make_unique<State>()) {}
// Defined here because deleting the State needs its full definition.
OrgServerLegacy::~OrgServerLegacy() = default;

bool OrgServerLegacy::serves(const QString &path) const {
    return m_state->operations.contains(path);
}

// The map is sorted by key, so the paths come out in alphabetical order, without prefix or leading
// slash.
QStringList OrgServerLegacy::paths() const {
    QStringList out;
    for (const auto &[path, operation] : m_state->operations) {
        out << path;
    }
    return out;
}

// Tries the prefixes in order and takes the first under which the rest of the path is a known
// operation. With the prefix "/org", "/org/get-data" gives "v5/get-data"; an empty prefix matches
// "/get-data". When nothing fits, `prefix` and `operation` are left unchanged.
bool OrgServerLegacy::route(const QStringList &prefixes, const QString &requestPath,
                            QString &prefix, QString &operation) const {
    for (const QString &candidate : prefixes) {
        const QString start = candidate + u'/';
        if (requestPath.startsWith(start) && serves(requestPath.mid(start.size()))) {
            prefix = candidate;
            operation = kOperationPrefix + requestPath.mid(start.size());
            return true;
        }
    }
    return false;
}

OrgServerLegacy::Reply OrgServerLegacy::handle(const QString &operation, const OrgJson &body) {
    const QString path = operation.mid(kOperationPrefix.size());
    if (!serves(path)) {
        return bare(404);
    }
    // A null body stands for text that could not be read as JSON. dispatch reports other values
    // that are not objects with a message of their own.
    if (body.is_null()) {
        return m_state->violation(path, QStringLiteral("the body is not JSON"));
    }
    return m_state->dispatch(path, body);
}

// Replaces the account as a whole if the device is known. Its sessions and challenges are kept
// apart from the account, so they stay. Adding a new account may move the others in memory, which
// makes pointers from account() invalid.
void OrgServerLegacy::setAccount(const OrgLegacyAccount &account) {
    if (OrgLegacyAccount *existing = m_state->find(account.email, account.deviceId)) {
        *existing = account;
        return;
    }
    m_state->accounts.push_back(account);
}

// Gives the stored account itself, so changes made through the pointer affect the next request. It
// is null for an unknown device.
OrgLegacyAccount *OrgServerLegacy::account(const QString &email, const QString &deviceId) {
    return m_state->find(email, deviceId);
}

void OrgServerLegacy::setCurrentSessionCheck(CurrentSessionCheck check) {
    m_state->currentSessionCheck = std::move(check);
}

void OrgServerLegacy::setCurrentLoginCheck(CurrentLoginCheck check) {
    m_state->currentLoginCheck = std::move(check);
}

void OrgServerLegacy::setKeyMigrationListener(KeyMigrationListener listener) {
    m_state->keyMigrationListener = std::move(listener);
}

// The entries are kept and only marked. Their tokens then get 401, unless the current session
// check accepts them.
void OrgServerLegacy::invalidateSessions(const QString &email, const QString &deviceId) {
    for (auto &[token, session] : m_state->sessions) {
        if (session.email == email && session.deviceId == deviceId) {
            session.valid = false;
        }
    }
}

std::optional<std::pair<QString, QString>>
OrgServerLegacy::sessionOwner(const QString &session) const {
    // An unknown session and an invalidated one give the same empty result.
    const auto found = m_state->sessions.find(session);
    if (found == m_state->sessions.end() || !found->second.valid) {
        return std::nullopt;
    }
    return std::pair{found->second.email, found->second.deviceId};
}

QStringList OrgServerLegacy::violations() const {
    return m_state->violations;
}

// Clears the data but keeps the operations, both current-server checks and the key migration
// listener. The token counter starts again, so "v5-token-1" can be handed out a second time.
void OrgServerLegacy::reset() {
    m_state->accounts.clear();
    m_state->sessions.clear();
    m_state->challenges.clear();
    m_state->violations.clear();
    m_state->tokenCounter = 0;
}

} // namespace trelvane::testing
