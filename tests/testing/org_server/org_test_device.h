/*
 * Plays one device of one user against the server object, passing each request to it by direct
 * call. The free functions do the password side: one Argon2 run yields both the encryption key and
 * the key that answers password challenges. The class keeps the device's key pairs and the current
 * session. A login or enrolment fetches challenges, answers them and stores the returned session,
 * which loggedIn() then puts into later bodies, so one of the two has to succeed before
 * session-bound requests.
 */
#pragma once
// A minimal client of the organisation server for the stand-in's own tests: it builds the
// request bodies member by member, signs device challenges and computes password proofs with
// libsodium directly. Argon2 runs with the library's minimum limits so tests stay fast; the
// stand-in hands out whatever limits the stored text carries.

#include "testing/org_server/org_server_stand_in.h"

#include "cryptography/secure_bytes.h"
#include "tests/testing/sample_texts.h"

#include <sodium.h>

#include <stdexcept>

namespace trelvane::testing {

// The user every organisation test enrols.
inline const QString kAnn = QStringLiteral("ann@example.org");

// Status and parsed body of one answer. text() throws when the member is absent or not a string,
// so a test that reads a missing member fails there.
struct OrgReply {
    int status = 0;
    OrgJson body; // null when the answer had no body
    QString text(const char *member) const {
        return QString::fromStdString(body.at(member).get<std::string>());
    }
    // Checks for an object first, so a null body gives an empty string and not an exception.
    QString error() const {
        return body.is_object() && body.contains("error") ? text("error") : QString();
    }
};

// fromBase64 skips characters outside the alphabet, so malformed text yields wrong or fewer bytes,
// not an error.
inline QByteArray unb64(const QString &text) {
    return QByteArray::fromBase64(text.toLatin1());
}
inline std::string s(const QString &text) {
    return text.toStdString();
}

// The 64 bytes are two keys: bytes 0 to 31 encrypt the content, bytes 32 to 63 authenticate
// challenges. The salt goes in without its length, so it must hold crypto_pwhash_SALTBYTES bytes.
// `mem` is in bytes.
inline QByteArray deriveKeys(const QString &password, const QByteArray &salt, qint64 ops,
                             qint64 mem) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(64, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(out.data()), 64, pw.constData(),
                      static_cast<unsigned long long>(pw.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()),
                      static_cast<unsigned long long>(ops), static_cast<std::size_t>(mem),
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        // Reached when the limits are out of range or the memory cannot be had; going on would use
        // a key of no value.
        throw std::runtime_error("argon2 failed");
    }
    return out;
}

// Computes a crypto_auth tag over the decoded challenge bytes, not over their Base64 text. The key
// starts at offset 32 and is 32 bytes long, so it ends exactly at the end of the derived 64. Salt
// and limits must be those stored with the content, or the tag differs.
inline QString challengeResponse(const QString &password, const QString &challenge,
                                 const QString &salt, qint64 ops, qint64 mem) {
    const QByteArray keys = deriveKeys(password, unb64(salt), ops, mem);
    const QByteArray message = unb64(challenge);
    QByteArray tag(crypto_auth_BYTES, '\0');
    crypto_auth(reinterpret_cast<unsigned char *>(tag.data()),
                reinterpret_cast<const unsigned char *>(message.constData()),
                static_cast<unsigned long long>(message.size()),
                reinterpret_cast<const unsigned char *>(keys.constData() + 32));
    return b64(tag);
}

// A "formatP003" text with password challenge, as the engine writes vault content.
inline QString passwordText(const QString &password, const QString &plain) {
    const qint64 ops = crypto_pwhash_OPSLIMIT_MIN;
    const qint64 mem = crypto_pwhash_MEMLIMIT_MIN;
    const QByteArray salt = randomBytes(crypto_pwhash_SALTBYTES);
    const QByteArray keys = deriveKeys(password, salt, ops, mem);
    const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
    // Takes the first half of the derived bytes; challengeResponse() uses the other half, so the
    // proof never exposes the encryption key.
    const QByteArray cipher = secretBox(plain, nonce, keys.left(crypto_secretbox_KEYBYTES));
    const QString challenge = b64(randomBytes(16));
    // Derives the keys a second time from the same salt and limits, so a later login with this
    // password reproduces this response.
    const QString response = challengeResponse(password, challenge, b64(salt), ops, mem);
    // The nine fields have no names, just positions, so their order is part of the format.
    // Standard Base64 has no '-', which keeps the separator unambiguous.
    return QStringList{QStringLiteral("formatP003"),
                       QStringLiteral("argon2id13"),
                       QString::number(ops),
                       QString::number(mem),
                       b64(salt),
                       challenge,
                       response,
                       b64(nonce),
                       b64(cipher)}
        .join(QLatin1Char('-'));
}

// A sealed box of a 44-character key text for `publicKey` (Base64).
inline QString sealedKey(const QString &publicKey) {
    // 32 random bytes become 44 Base64 characters, and it is those characters that get sealed, not
    // the raw bytes.
    const QByteArray message = b64(randomBytes(32)).toLatin1();
    const QByteArray key = unb64(publicKey);
    // Sealing adds 48 bytes for an ephemeral public key and a tag: 44 + 48 = 92. No sender key is
    // needed, and each call gives a different box.
    QByteArray box(message.size() + static_cast<qsizetype>(crypto_box_SEALBYTES), '\0');
    crypto_box_seal(reinterpret_cast<unsigned char *>(box.data()),
                    reinterpret_cast<const unsigned char *>(message.constData()),
                    static_cast<unsigned long long>(message.size()),
                    reinterpret_cast<const unsigned char *>(key.constData()));
    return b64(box);
}

// Counts every account as strong and green so the groups add up: 3 accounts give 3 strong, 3 green
// and 0 elsewhere.
inline OrgJson vaultStats(int accounts) {
    return OrgJson{{"nbAccounts", accounts},        {"nbCodes", 0},
                   {"nbAccountsStrong", accounts},  {"nbAccountsMedium", 0},
                   {"nbAccountsWeak", 0},           {"nbAccountsWithDuplicatedPassword", 0},
                   {"nbAccountsWithNoPassword", 0}, {"nbAccountsRed", 0},
                   {"nbAccountsOrange", 0},         {"nbAccountsGreen", accounts}};
}

// Each instance generates its own key pairs, so two devices built with the same id still sign
// differently.
class OrgTestDevice {
  public:
    OrgTestDevice(OrgServerStandIn &server, QString email, QString deviceId)
        : m_server(server), m_email(std::move(email)), m_deviceId(std::move(deviceId)) {
        ensureSodiumInitialized();
        // libsodium writes fixed lengths through bare pointers, so each buffer needs its full size
        // before the call.
        m_signPublic.resize(crypto_sign_PUBLICKEYBYTES);
        m_signSecret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_signPublic.data()),
                            reinterpret_cast<unsigned char *>(m_signSecret.data()));
        m_boxPublic.resize(crypto_box_PUBLICKEYBYTES);
        m_boxSecret.resize(crypto_box_SECRETKEYBYTES);
        crypto_box_keypair(reinterpret_cast<unsigned char *>(m_boxPublic.data()),
                           reinterpret_cast<unsigned char *>(m_boxSecret.data()));
    }

    const QString &email() const { return m_email; }
    const QString &deviceId() const { return m_deviceId; }
    QString signingPublicKey() const { return b64(m_signPublic); }
    QString sharingPublicKey() const { return b64(m_boxPublic); }
    // Empty until a login or enrolment returns one; a refused attempt leaves the earlier value in
    // place.
    QString session;
    // Used both to encrypt in enrolWithData() and to prove in login(); changing it between the two
    // makes the proof fail.
    QString password = QStringLiteral("correct horse battery staple");

    // The prefix goes before the API root: "/x" with "authenticate" gives "/x/api2/authenticate".
    OrgReply post(const QString &operation, const OrgJson &body, const QString &prefix = {}) {
        OrgServerRequest request;
        request.path = prefix + QStringLiteral("/api2/") + operation;
        request.body = QByteArray::fromStdString(body.dump());
        request.headers = {{"Content-Type", "application/json; Charset=UTF-8"},
                           {"Accept", "application/json"}};
        const OrgServerAnswer answer = m_server.handle(request);
        OrgReply reply{answer.status, OrgJson()};
        // Parsing empty text would throw, so an empty answer keeps the null body.
        if (!answer.body.isEmpty()) {
            reply.body = OrgJson::parse(answer.body.toStdString());
        }
        return reply;
    }

    // The four login members, then `members` in order.
    OrgJson loggedIn(const OrgJson &members = OrgJson::object(),
                     std::optional<QString> sessionOverride = std::nullopt) const {
        // An override that holds an empty string is sent as such; just nullopt falls back to the
        // stored session.
        OrgJson body{{"userEmail", s(m_email)},
                     {"deviceId", s(m_deviceId)},
                     {"deviceSession", s(sessionOverride.value_or(session))},
                     {"appVersion", "6.0.0"}};
        if (members.is_object()) {
            for (const auto &item : members.items()) {
                // A member named like a login member replaces it, which lets a test send, say,
                // another appVersion.
                body[item.key()] = item.value();
            }
        }
        return body;
    }

    // Returns the attached form, the 64-byte signature followed by the challenge itself: 32
    // challenge bytes give 96. The length output is null because the size is known beforehand.
    QString sign(const QString &challenge) const {
        const QByteArray message = unb64(challenge);
        QByteArray signedMessage(message.size() + static_cast<qsizetype>(crypto_sign_BYTES), '\0');
        crypto_sign(reinterpret_cast<unsigned char *>(signedMessage.data()), nullptr,
                    reinterpret_cast<const unsigned char *>(message.constData()),
                    static_cast<unsigned long long>(message.size()),
                    reinterpret_cast<const unsigned char *>(m_signSecret.constData()));
        return b64(signedMessage);
    }

    // Hands over the public half of the key that sign() uses; the sharing key follows in
    // enrolWithData().
    OrgJson accessRequest() const {
        return OrgJson{{"userEmail", s(m_email)},
                       {"deviceId", s(m_deviceId)},
                       {"deviceName", "Test laptop"},
                       {"deviceType", "laptop"},
                       {"osFamily", "windows"},
                       {"osNameAndVersion", "Debian 12"},
                       {"installType", "msi"},
                       {"appVersion", "6.0.0"},
                       {"devicePublicKey", s(signingPublicKey())}};
    }

    OrgReply challenges(bool isMigration = false) {
        return post(QStringLiteral("get-authentication-challenges"),
                    OrgJson{{"userEmail", s(m_email)},
                            {"deviceId", s(m_deviceId)},
                            {"isMigration", isMigration}});
    }

    // Full login: challenges, then the signed device challenge and the password proof.
    OrgReply login(const std::optional<QString> &passwordOverride = std::nullopt) {
        const OrgReply c = challenges();
        // A refusal is returned as it is, since the reads below would throw on its missing
        // members.
        if (c.status != 200) {
            return c;
        }
        // Salt and costs come from the server's answer, not from constants here. An overriding
        // password gives a well-formed but wrong proof.
        const QString proof =
            challengeResponse(passwordOverride.value_or(password), c.text("passwordChallenge"),
                              c.text("passwordDerivationSalt"), c.body.at("cpuCost").get<qint64>(),
                              c.body.at("memoryCost").get<qint64>());
        const OrgReply reply =
            post(QStringLiteral("authenticate"),
                 OrgJson{{"deviceId", s(m_deviceId)},
                         {"userEmail", s(m_email)},
                         {"passwordChallengeResponse", s(proof)},
                         {"deviceChallengeResponse", s(sign(c.text("deviceChallenge")))}});
        if (reply.status == 200 && reply.body.contains("deviceSession")) {
            session = reply.text("deviceSession");
        }
        return reply;
    }

    // Enrolment on a server that grants access at once, through the first upload.
    OrgReply enrolWithData(const QString &content = QStringLiteral("{}"),
                           bool requestAccess = true) {
        // The answer to the access request is dropped; pass false when the request was already
        // made.
        if (requestAccess) {
            post(QStringLiteral("request-device-access"), accessRequest());
        }
        const OrgReply c = challenges();
        // Sends no password proof: the uploaded text itself brings the salt, challenge and
        // response. If the challenges were refused, text() throws here.
        const OrgReply reply =
            post(QStringLiteral("add-new-data"),
                 OrgJson{{"newEncryptedData", s(passwordText(password, content))},
                         {"sharingPublicKey", s(sharingPublicKey())},
                         {"deviceChallengeResponse", s(sign(c.text("deviceChallenge")))},
                         {"deviceId", s(m_deviceId)},
                         {"userEmail", s(m_email)}});
        if (reply.body.is_object() && reply.body.contains("deviceSession")) {
            session = reply.text("deviceSession");
        }
        return reply;
    }

    // A plain request answered by a device challenge, then sent again with the signed one.
    OrgReply postSigned(const QString &operation, OrgJson body) {
        const OrgReply first = post(operation, body);
        // Without a challenge the first answer is final, be it success or error, and goes back
        // unchanged.
        if (!first.body.is_object() || !first.body.contains("deviceChallenge")) {
            return first;
        }
        // `body` is a by-value copy, so adding the signature leaves the caller's object alone. The
        // second answer is returned whatever it says.
        body["deviceChallengeResponse"] = s(sign(first.text("deviceChallenge")));
        return post(operation, body);
    }

  private:
    // Not owned; the server must outlive the device.
    OrgServerStandIn &m_server;
    QString m_email;
    QString m_deviceId;
    QByteArray m_signPublic;
    QByteArray m_signSecret;
    QByteArray m_boxPublic;
    QByteArray m_boxSecret;
};

} // namespace trelvane::testing
