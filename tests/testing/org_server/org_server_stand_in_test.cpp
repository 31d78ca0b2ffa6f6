// The organisation server stand-in's logic, driven without sockets.
#include "testing/org_server/org_server_stand_in.h"

#include "org_test_device.h"

#include <gtest/gtest.h>

using namespace trelvane::testing;
using namespace std::chrono_literals;

namespace {

const QString kBob = QStringLiteral("bob@example.org");

// A clock the test moves by hand.
struct FakeClock {
    // A fixed start in UTC keeps expected dates exact: the blocking test compares a retry date
    // worked out from 09:00.
    QDateTime now{QDate(2025, 1, 6), QTime(9, 0), Qt::UTC};
    void advance(std::chrono::milliseconds by) { now = now.addMSecs(by.count()); }
};

// The body without a challenge answer. Sent with post it only fetches a challenge; sent with
// postSigned it has the code judged.
OrgJson checkDeviceBody(const OrgTestDevice &device, const QString &code) {
    return OrgJson{{"userEmail", s(device.email())},
                   {"deviceId", s(device.deviceId())},
                   {"deviceValidationCode", s(code)}};
}

// Names the device and nothing else. The same body serves the unsigned request that fetches a
// challenge and the signed one that starts the reset.
OrgJson resetBody(const OrgTestDevice &device) {
    return OrgJson{{"userEmail", s(device.email())}, {"deviceId", s(device.deviceId())}};
}

// The token is passed through as given, so tests can also send a wrong one such as "1" and see
// which check refuses it first.
OrgJson backupBody(const OrgTestDevice &device, const QString &token) {
    return OrgJson{{"userEmail", s(device.email())},
                   {"deviceId", s(device.deviceId())},
                   {"resetToken", s(token)}};
}

// One backup entry, sealed to the device's own sharing key. Tests that compare the stored text
// later keep the returned object instead of calling this again, so they compare exactly what was
// uploaded.
OrgJson backupsFor(const OrgTestDevice &device) {
    return OrgJson{
        {"backups",
         OrgJson::array({OrgJson{{"encryptedPassword", s(sealedKey(device.sharingPublicKey()))},
                                 {"deviceId", s(device.deviceId())}}})}};
}

// An organisation that grants access at once, with Ann and Bob enrolled and their data up.
struct AnnAndBob {
    // Must stay declared before the devices: members are built in order and destroyed in reverse,
    // so the server exists for as long as the devices that were given it.
    OrgServerStandIn server;
    OrgTestDevice ann{server, kAnn, QStringLiteral("a")};
    OrgTestDevice bob{server, kBob, QStringLiteral("b")};

    // The policy comes first because the default one answers an access request with MAIL_SENT and
    // refuses challenges until the code is checked. The users must be known before their devices
    // ask, or the request is refused as email_address_not_allowed.
    AnnAndBob() {
        server.setAccessPolicy(OrgAccessPolicy::Authorized);
        server.addUser(kAnn);
        server.addUser(kBob);
        ann.enrolWithData();
        bob.enrolWithData();
    }
};

// Lists the keys in iteration order, so comparing with a QStringList checks the order of the
// members as well as that none is missing or extra.
QStringList keysOf(const OrgJson &object) {
    QStringList keys;
    for (const auto &item : object.items()) {
        keys << QString::fromStdString(item.key());
    }
    return keys;
}

} // namespace

// Walks one device through the default policy: request, mailed code, first upload, then a login
// against the proof held in the uploaded text. Each step relies on the state the step before left
// in the server, so the order matters.
TEST(OrgServerStandInTest, EnrolsByMailedCodeThenLogsInWithTheStoredProof) {
    OrgServerStandIn server;
    server.addUser(kAnn);
    OrgTestDevice ann(server, kAnn, QStringLiteral("device-1"));

    // This address was never given to addUser, so it is turned away at the very first request.
    OrgTestDevice stranger(server, QStringLiteral("eve@example.org"), QStringLiteral("d"));
    EXPECT_EQ(stranger.post("request-device-access", stranger.accessRequest()).error(),
              "email_address_not_allowed");

    OrgReply access = ann.post("request-device-access", ann.accessRequest());
    ASSERT_EQ(access.status, 200);
    EXPECT_EQ(access.text("authorizationStatus"), "MAIL_SENT");
    const auto code =
        server.lastMailedCode(kAnn, ann.deviceId(), OrgServerMail::Kind::DeviceValidationCode);
    ASSERT_TRUE(code.has_value());
    // The code has been mailed but not checked, so the device is known yet gets no challenge for a
    // login.
    EXPECT_EQ(ann.challenges().error(), "other_authorization_status");

    // The code check is answered by a challenge first; the signed repetition decides.
    OrgReply first = ann.post("check-device", checkDeviceBody(ann, *code));
    EXPECT_EQ(first.status, 403);
    EXPECT_EQ(keysOf(first.body), QStringList{"deviceChallenge"});
    // A wrong code does not end the attempt: the mailed code still works in the next request.
    EXPECT_EQ(ann.postSigned("check-device", checkDeviceBody(ann, "000000x")).error(), "bad_code");
    OrgReply checked = ann.postSigned("check-device", checkDeviceBody(ann, *code));
    EXPECT_EQ(checked.status, 200);
    EXPECT_EQ(checked.body, OrgJson::object());

    // The device is authorised but the user has no vault. The answer is an error, yet it also
    // carries the challenge that add-new-data has to sign, hence the check that the member is
    // there.
    OrgReply empty = ann.challenges();
    EXPECT_EQ(empty.error(), "empty_data");
    ASSERT_TRUE(empty.body.contains("deviceChallenge"));

    // Kept in a variable because the server must return it unchanged and because its fields are
    // compared with the login challenge further down.
    const QString content = passwordText(ann.password, QStringLiteral("{\"v\":1}"));
    OrgReply added =
        ann.post("add-new-data",
                 OrgJson{{"newEncryptedData", s(content)},
                         {"sharingPublicKey", s(ann.sharingPublicKey())},
                         {"deviceChallengeResponse", s(ann.sign(empty.text("deviceChallenge")))},
                         {"deviceId", s(ann.deviceId())},
                         {"userEmail", s(kAnn)}});
    ASSERT_EQ(added.status, 200);
    EXPECT_EQ(keysOf(added.body),
              (QStringList{"lastUpdatedAt", "deviceSession", "allowedOffline"}));
    // The first upload opens a session by itself. Storing it is needed because loggedIn builds its
    // bodies from this member.
    ann.session = added.text("deviceSession");

    OrgReply data = ann.post("get-vault-data", ann.loggedIn());
    ASSERT_EQ(data.status, 200);
    EXPECT_EQ(keysOf(data.body),
              (QStringList{"encryptedData", "lastUpdatedAt", "sharedVaults", "allowedToExport",
                           "allowedOffline", "needsPasswordBackup"}));
    EXPECT_EQ(data.text("encryptedData"), content);
    // Reading the vault leaves its token alone: it is still the one the upload handed out, which
    // the next update would have to present.
    EXPECT_EQ(data.text("lastUpdatedAt"), added.text("lastUpdatedAt"));
    // Stays true until a backup has been uploaded; the next two requests show it turning false.
    EXPECT_TRUE(data.body["needsPasswordBackup"].get<bool>());

    EXPECT_EQ(ann.post("backup-password", ann.loggedIn(backupsFor(ann))).status, 200);
    EXPECT_FALSE(
        ann.post("get-vault-data", ann.loggedIn()).body["needsPasswordBackup"].get<bool>());

    // The login challenge is the stored text's own: salt, challenge and limits.
    const QStringList fields = content.split('-');
    OrgReply c = ann.challenges();
    ASSERT_EQ(c.status, 200);
    EXPECT_EQ(
        keysOf(c.body),
        (QStringList{"deviceChallenge", "passwordChallenge", "passwordDerivationSalt", "dataFormat",
                     "derivationAlgorithm", "cpuCost", "memoryCost", "hasPasswordBackup"}));
    EXPECT_EQ(c.text("passwordChallenge"), fields[5]);
    EXPECT_EQ(c.text("passwordDerivationSalt"), fields[4]);
    EXPECT_EQ(c.text("dataFormat"), "formatP003");
    EXPECT_EQ(c.text("derivationAlgorithm"), "argon2id13");
    // The answer carries the costs as numbers while the text holds them as digits, so the field is
    // converted before comparing.
    EXPECT_EQ(c.body["cpuCost"].get<qint64>(), fields[2].toLongLong());
    EXPECT_EQ(c.body["memoryCost"].get<qint64>(), fields[3].toLongLong());
    EXPECT_TRUE(c.body["hasPasswordBackup"].get<bool>());

    // A single failed login blocks nobody here; the right password is accepted straight after.
    EXPECT_EQ(ann.login(QStringLiteral("wrong password")).error(), "bad_password");
    // Copied first, since a successful login replaces ann.session and the old value would be lost.
    const QString firstSession = ann.session;
    OrgReply login = ann.login();
    ASSERT_EQ(login.status, 200);
    EXPECT_NE(ann.session, firstSession);
    EXPECT_EQ(ann.post("get-vault-data", ann.loggedIn()).status, 200);

    // On failure the recorded violations are printed one per line, which tells which request the
    // server objected to.
    EXPECT_TRUE(server.protocolViolations().isEmpty())
        << server.protocolViolations().join("\n").toStdString();
}

// Covers both ways an administrator can be involved, approval instead of a code and approval after
// one, and then the counting of failed logins. One hand-moved clock drives code expiry and
// blocking.
TEST(OrgServerStandInTest, AdministratorApprovalAndLoginBlocking) {
    FakeClock clock;
    OrgServerStandIn server;
    // The lambda reads the clock through a reference, so each advance is seen by the server's next
    // request. The clock is declared before the server and therefore outlives it.
    server.setClock([&] { return clock.now; });
    server.setAccessPolicy(OrgAccessPolicy::Pending);
    // The second failed login starts a block of ten minutes; the dates checked at the end follow
    // from these two values.
    server.setLoginBlocking(2, 10min);
    server.addUser(kAnn);
    OrgTestDevice ann(server, kAnn, QStringLiteral("device-1"));

    EXPECT_EQ(ann.post("request-device-access", ann.accessRequest()).text("authorizationStatus"),
              "PENDING");
    EXPECT_EQ(ann.challenges().error(), "pending_admin_authorization");
    EXPECT_TRUE(server.approveDevice(kAnn, ann.deviceId()));
    // Approval alone is enough under this policy. What is left is the missing vault, not a missing
    // right.
    EXPECT_EQ(ann.challenges().error(), "empty_data");

    // A code, then still the administrator.
    server.setAccessPolicy(OrgAccessPolicy::MailSent);
    server.setAdminApprovalAfterCode(true);
    OrgTestDevice second(server, kAnn, QStringLiteral("device-2"));
    second.post("request-device-access", second.accessRequest());
    const auto code =
        server.lastMailedCode(kAnn, second.deviceId(), OrgServerMail::Kind::DeviceValidationCode);
    ASSERT_TRUE(code);
    // No code lifetime is set in this test, so the server's default applies, and two hours is past
    // it. The clock now stands at 11:00.
    clock.advance(2h);
    EXPECT_EQ(second.postSigned("check-device", checkDeviceBody(second, *code)).error(),
              "expired_code");
    // Asking again for the same device replaces the expired code, so the code has to be read from
    // the mail a second time.
    second.post("request-device-access", second.accessRequest()); // resend: a new code
    const auto resent =
        server.lastMailedCode(kAnn, second.deviceId(), OrgServerMail::Kind::DeviceValidationCode);
    EXPECT_EQ(second.postSigned("check-device", checkDeviceBody(second, *resent)).status, 200);
    // The code was accepted, but setAdminApprovalAfterCode keeps the device waiting until
    // approveDevice is called for it.
    EXPECT_EQ(second.challenges().error(), "pending_admin_authorization");
    server.approveDevice(kAnn, second.deviceId());

    // Failed logins block the user until the retry date.
    ASSERT_EQ(ann.enrolWithData(QStringLiteral("{}"), false).status, 200);
    EXPECT_EQ(ann.login(QStringLiteral("nope")).error(), "bad_password");
    // The failure that reaches the limit of two is itself answered "blocked", not "bad_password".
    OrgReply blocked = ann.login(QStringLiteral("nope"));
    EXPECT_EQ(blocked.error(), "blocked");
    // 09:00 plus the two hours advanced above is 11:00, and the ten-minute block makes it 11:10.
    EXPECT_EQ(blocked.text("nextRetryDate"), "2025-01-06T11:10:00.000Z");
    // During the block even the right password is refused, so the answer gives no hint whether the
    // password was correct.
    EXPECT_EQ(ann.login().error(), "blocked");
    // Moves the clock to 11:11, one minute past the retry date, after which the right password
    // works again.
    clock.advance(11min);
    EXPECT_EQ(ann.login().status, 200);
}

// Follows a session through idle expiry, invalidation and logout, and checks what the server does
// when a client repeats a body that still holds the session from before its new login.
TEST(OrgServerStandInTest, RefusesExpiredSessionsAndAcceptsOneRepetitionAfterReauthentication) {
    FakeClock clock;
    OrgServerStandIn server;
    server.setClock([&] { return clock.now; });
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.setSessionIdleLifetime(30min);
    server.addUser(kAnn);
    OrgTestDevice ann(server, kAnn, QStringLiteral("device-1"));
    ASSERT_EQ(ann.enrolWithData().status, 200);

    clock.advance(20min);
    EXPECT_EQ(ann.post("url-list", ann.loggedIn()).status, 200); // use keeps it alive
    // Idle time counts from the last use at 09:20, so at 09:51 the session has been unused for 31
    // minutes, over the limit of 30.
    clock.advance(31min);
    OrgReply expired = ann.post("url-list", ann.loggedIn());
    EXPECT_EQ(expired.status, 401);
    // An expired session gives no error member at all; the status 401 is the client's only sign
    // that it has to log in again.
    EXPECT_TRUE(expired.body.is_null());

    // The client re-authenticates and repeats the body it built before, old session inside.
    const QString refused = ann.session;
    ASSERT_EQ(ann.login().status, 200);
    EXPECT_EQ(ann.post("url-list", ann.loggedIn({}, refused)).status, 200);
    EXPECT_EQ(ann.post("url-list", ann.loggedIn({}, refused)).status, 401); // only once
    // Refusing the second repetition does not harm the new session, which keeps working.
    EXPECT_EQ(ann.post("url-list", ann.loggedIn()).status, 200);

    // An administrator's invalidation, and the strict server that wants the new session.
    server.setStrictSessionAfterReauth(true);
    server.invalidateSessions(kAnn, ann.deviceId());
    const QString invalidated = ann.session;
    EXPECT_EQ(ann.post("get-vault-data", ann.loggedIn()).status, 401);
    ASSERT_EQ(ann.login().status, 200);
    EXPECT_EQ(ann.post("get-vault-data", ann.loggedIn({}, invalidated)).status, 401);
    EXPECT_EQ(ann.post("get-vault-data", ann.loggedIn()).status, 200);

    // A session belongs to its device; logout ends it.
    OrgTestDevice other(server, kAnn, QStringLiteral("device-2"));
    // A session that is valid for "device-1" is sent under the id "device-2", and the mismatch
    // alone must be enough for a 401.
    other.session = ann.session;
    EXPECT_EQ(other.post("get-vault-data", other.loggedIn()).status, 401);
    EXPECT_EQ(ann.post("disconnect", OrgJson{{"deviceSession", s(ann.session)}}).status, 200);
    EXPECT_EQ(ann.post("get-vault-data", ann.loggedIn()).status, 401);
    // Logging out without a session also succeeds, so a client that never logged in, or has
    // already lost its session, can make the same call.
    EXPECT_EQ(ann.post("disconnect", OrgJson{{"deviceSession", nullptr}}).status, 200);
}

// Keeps the password proof correct throughout, so that each refusal can only come from the answer
// to the device challenge: wrong key, changed message, unknown challenge, bad encoding, reuse or
// age.
TEST(OrgServerStandInTest, VerifiesDeviceChallengesWithTheRegisteredKey) {
    FakeClock clock;
    OrgServerStandIn server;
    server.setClock([&] { return clock.now; });
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.addUser(kAnn);
    OrgTestDevice ann(server, kAnn, QStringLiteral("device-1"));
    ASSERT_EQ(ann.enrolWithData().status, 200);
    // It has Ann's address and device id but never enrols, so the key registered with the server
    // remains that of the real device.
    OrgTestDevice impostor(server, kAnn, QStringLiteral("device-1")); // same ids, other key

    // Asks for fresh challenge data only to compute a valid password proof. The device answer
    // comes from the caller, who may have signed an older, altered or foreign challenge.
    auto authenticate = [&](const QString &signedChallenge) {
        const OrgReply c = ann.challenges();
        const QString proof = challengeResponse(
            ann.password, c.text("passwordChallenge"), c.text("passwordDerivationSalt"),
            c.body["cpuCost"].get<qint64>(), c.body["memoryCost"].get<qint64>());
        return ann.post("authenticate", OrgJson{{"deviceId", s(ann.deviceId())},
                                                {"userEmail", s(kAnn)},
                                                {"passwordChallengeResponse", s(proof)},
                                                {"deviceChallengeResponse", s(signedChallenge)}});
    };

    const QString challenge = ann.challenges().text("deviceChallenge");
    const QString signedByDevice = ann.sign(challenge);
    // The 64 and 32 bytes make 96, and Base64 turns each 3 bytes into 4 characters: 96 / 3 * 4 =
    // 128, with no padding.
    EXPECT_EQ(signedByDevice.size(), 128); // 64-byte signature followed by the 32-byte challenge
    QByteArray tampered = unb64(signedByDevice);
    // Bytes 0 to 63 are the signature and 64 to 95 the challenge, so index 70 changes one bit of
    // the signed message while the signature and the length stay as they were.
    tampered[70] = static_cast<char>(tampered[70] ^ 1);
    // Signed properly by the registered device, this still has to fail, because the server must
    // recognise the challenge as one it handed out.
    const QString unknownChallenge = b64(randomBytes(32));

    struct Case {
        const char *what;
        QString response;
        const char *error;
    };
    // Every row expects the same error: the answer does not reveal which part of the verification
    // failed.
    const Case cases[] = {
        {"signed by another key", impostor.sign(challenge), "bad_device_challenge_response"},
        {"message altered", b64(tampered), "bad_device_challenge_response"},
        {"challenge never issued", ann.sign(unknownChallenge), "bad_device_challenge_response"},
        {"not Base64", QStringLiteral("not-base64!"), "bad_device_challenge_response"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(authenticate(c.response).error(), c.error) << c.what;
    }
    // A valid answer is accepted once; the same answer again is refused.
    OrgReply c1 = ann.challenges();
    const QString proof = challengeResponse(
        ann.password, c1.text("passwordChallenge"), c1.text("passwordDerivationSalt"),
        c1.body["cpuCost"].get<qint64>(), c1.body["memoryCost"].get<qint64>());
    const OrgJson body{{"deviceId", s(ann.deviceId())},
                       {"userEmail", s(kAnn)},
                       {"passwordChallengeResponse", s(proof)},
                       {"deviceChallengeResponse", s(ann.sign(c1.text("deviceChallenge")))}};
    EXPECT_EQ(ann.post("authenticate", body).status, 200);
    EXPECT_EQ(ann.post("authenticate", body).error(), "bad_device_challenge_response");

    // Aged challenges answer "expired": by the control hook and by the clock.
    const QString pending = ann.challenges().text("deviceChallenge");
    server.expireChallenges();
    EXPECT_EQ(authenticate(ann.sign(pending)).error(), "expired");
    // With a lifetime of one minute, moving the clock two minutes makes the challenge too old. The
    // server still recognises it, hence "expired" and not the error for a bad response.
    server.setChallengeLifetime(1min);
    const QString old = ann.challenges().text("deviceChallenge");
    clock.advance(2min);
    EXPECT_EQ(authenticate(ann.sign(old)).error(), "expired");
}

// Two devices of one user start from the same lastUpdatedAt token. The server accepts an update
// only when it names the current token, which keeps one device from overwriting what the other
// saved; shared vaults follow the same rule.
TEST(OrgServerStandInTest, AnswersOutdatedForAStaleToken) {
    OrgServerStandIn server;
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.addUser(kAnn);
    server.addUser(kBob);
    OrgTestDevice laptop(server, kAnn, QStringLiteral("laptop"));
    OrgTestDevice desktop(server, kAnn, QStringLiteral("desktop"));
    const QString base = laptop.enrolWithData().text("lastUpdatedAt");
    // The second device uploads nothing: the user already has a vault, so it asks for access and
    // logs in against the text the laptop stored.
    desktop.post("request-device-access", desktop.accessRequest());
    ASSERT_EQ(desktop.login().status, 200);

    // The token is the version the device believes to be current, passed in separately so that a
    // stale one can be sent on purpose.
    auto update = [](OrgTestDevice &device, const QString &token, const QString &content) {
        return device.post(
            "update-vault-data",
            device.loggedIn(OrgJson{{"newEncryptedData", s(passwordText(device.password, content))},
                                    {"lastUpdatedAt", s(token)},
                                    {"vaultStats", vaultStats(1)}}));
    };
    // The first writer wins. Its answer brings a new token, and from then on the old one held by
    // the laptop is stale.
    OrgReply fromDesktop = update(desktop, base, QStringLiteral("desktop"));
    ASSERT_EQ(fromDesktop.status, 200);
    const QString newer = fromDesktop.text("lastUpdatedAt");
    EXPECT_NE(newer, base);

    OrgReply stale = update(laptop, base, QStringLiteral("laptop"));
    EXPECT_EQ(stale.status, 409);
    // The refusal does not tell the new token; the laptop has to fetch the vault to learn it.
    EXPECT_EQ(stale.body, (OrgJson{{"error", "outdated"}}));
    // Still the desktop's token, so the refused update changed nothing. With it the laptop can
    // repeat its update successfully.
    EXPECT_EQ(laptop.post("get-vault-data", laptop.loggedIn()).text("lastUpdatedAt"), newer);
    EXPECT_EQ(update(laptop, newer, QStringLiteral("laptop")).status, 200);
    EXPECT_EQ(server.vault(kAnn)->vaultStats, vaultStats(1));

    // A text the server could not log in with again is refused outright.
    OrgReply noChallenge = laptop.post(
        "update-vault-data",
        laptop.loggedIn(OrgJson{{"newEncryptedData", "formatP003-argon2id13-2-67108864-AAAA---x-y"},
                                {"lastUpdatedAt", s(server.vault(kAnn)->lastUpdatedAt)},
                                {"vaultStats", vaultStats(1)}}));
    EXPECT_EQ(noChallenge.error(), "bad_data");

    // Shared vaults carry their own tokens.
    OrgTestDevice bob(server, kBob, QStringLiteral("bob-1"));
    bob.enrolWithData();
    // The creator is the first recipient and uploads the vault key sealed to its own sharing key,
    // so that it can open the vault again later.
    OrgReply created = laptop.post(
        "create-shared-vault", laptop.loggedIn(OrgJson{{"encryptedData", s(secretKeyText("{}"))},
                                                       {"sharedVaultName", "Team"},
                                                       {"encryptedSharedVaultKey",
                                                        s(sealedKey(laptop.sharingPublicKey()))}}));
    ASSERT_EQ(created.status, 200);
    const int id = created.body["sharedVaultId"].get<int>();
    // The summary of the vault's content. The address has no path or query; a summary with more
    // than that is refused, as the test of recipients and rights shows.
    const OrgJson details{
        {"accounts", OrgJson::array({OrgJson{{"id", "1"},
                                             {"urls", OrgJson::array({"https://example.org"})},
                                             {"name", "Example"},
                                             {"login", "ann"}}})},
        {"codes", OrgJson::array()}};
    // Captures the vault id and takes the device and token as parameters, so the same update can
    // be tried with a stale token and by a user without access.
    auto updateShared = [&](OrgTestDevice &device, const QString &token, const OrgJson &summary) {
        return device.post("update-shared-vault-data",
                           device.loggedIn(OrgJson{{"sharedVaultId", id},
                                                   {"newEncryptedData", s(secretKeyText("{1}"))},
                                                   {"lastUpdatedAt", s(token)},
                                                   {"vaultStats", vaultStats(1)},
                                                   {"contentDetails", summary}}));
    };
    const QString sharedToken = created.text("lastUpdatedAt");
    OrgReply sharedUpdate = updateShared(laptop, sharedToken, details);
    ASSERT_EQ(sharedUpdate.status, 200);
    EXPECT_EQ(updateShared(laptop, sharedToken, details).error(), "outdated");
    // Bob sends the current token, so what stops him is that he is no recipient of the vault.
    EXPECT_EQ(updateShared(bob, sharedUpdate.text("lastUpdatedAt"), details).error(),
              "shared_vault_access_revoked");
    EXPECT_EQ(server.sharedVault(id)->contentDetails, details);
}

// Takes one reset through its states: no backup, no request, waiting for the administrator, token
// mailed, token expired, token used. At each state get-password-backup is asked too early or
// wrongly, and the error names what is missing.
TEST(OrgServerStandInTest, ResetsAPasswordThroughTheMailedCode) {
    FakeClock clock;
    OrgServerStandIn server;
    server.setClock([&] { return clock.now; });
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.setResetPolicy(OrgResetPolicy::AdminCheckFirst);
    server.setResetTokenLifetime(1h);
    server.addUser(kAnn);
    OrgTestDevice ann(server, kAnn, QStringLiteral("device-1"));
    ASSERT_EQ(ann.enrolWithData().status, 200);

    // Without a stored backup there is nothing to hand back later, so the request is refused even
    // though the device challenge was answered.
    EXPECT_EQ(ann.postSigned("request-password-reset", resetBody(ann)).error(),
              "no_password_backup");
    // Uploaded and kept, because the reset must return exactly this sealed text.
    const OrgJson backups = backupsFor(ann);
    ASSERT_EQ(ann.post("backup-password", ann.loggedIn(backups)).status, 200);
    const QString sealed =
        QString::fromStdString(backups["backups"][0]["encryptedPassword"].get<std::string>());

    EXPECT_EQ(ann.postSigned("get-password-backup", backupBody(ann, "1")).error(), "no_request");
    // The unsigned request only yields a challenge. The signed one below opens the reset, which
    // then waits for the administrator.
    OrgReply first = ann.post("request-password-reset", resetBody(ann));
    EXPECT_EQ(keysOf(first.body), QStringList{"deviceChallenge"});
    EXPECT_EQ(ann.postSigned("request-password-reset", resetBody(ann)).text("resetStatus"),
              "pending_admin_check");
    // The missing approval is reported before the token is looked at; "1" was never issued, yet
    // the error is not "bad_token".
    EXPECT_EQ(ann.postSigned("get-password-backup", backupBody(ann, "1")).error(),
              "not_admin_authorized");
    // Approving the reset is what mails the token, so it can only be read after this call.
    ASSERT_TRUE(server.approveReset(kAnn, ann.deviceId()));
    const auto token =
        server.lastMailedCode(kAnn, ann.deviceId(), OrgServerMail::Kind::PasswordResetToken);
    ASSERT_TRUE(token);
    // A wrong token does not close the request: the right one, tried next, is refused for its age
    // and not as "no_request".
    EXPECT_EQ(ann.postSigned("get-password-backup", backupBody(ann, *token + "9")).error(),
              "bad_token");
    // One minute over the token lifetime of one hour set at the start.
    clock.advance(61min);
    EXPECT_EQ(ann.postSigned("get-password-backup", backupBody(ann, *token)).error(), "expired");

    // With this policy a new request skips the administrator and mails a fresh token at once,
    // replacing the one that expired.
    server.setResetPolicy(OrgResetPolicy::MailDirectly);
    EXPECT_EQ(ann.postSigned("request-password-reset", resetBody(ann)).text("resetStatus"),
              "mail_sent");
    const auto mailed =
        server.lastMailedCode(kAnn, ann.deviceId(), OrgServerMail::Kind::PasswordResetToken);
    OrgReply recovered = ann.postSigned("get-password-backup", backupBody(ann, *mailed));
    ASSERT_EQ(recovered.status, 200);
    EXPECT_EQ(recovered.text("encryptedPasswordBackup"), sealed);
    // A successful fetch uses up the request, so the same token cannot bring the backup a second
    // time.
    EXPECT_EQ(ann.postSigned("get-password-backup", backupBody(ann, *mailed)).error(),
              "no_request");

    // The recovered password logs in; after the new text only the new password does.
    ASSERT_EQ(ann.login().status, 200);
    const QString newPassword = QStringLiteral("a brand new passphrase");
    ASSERT_EQ(
        ann.post("update-vault-data",
                 ann.loggedIn(OrgJson{{"newEncryptedData", s(passwordText(newPassword, "{}"))},
                                      {"lastUpdatedAt", s(server.vault(kAnn)->lastUpdatedAt)},
                                      {"vaultStats", vaultStats(0)}}))
            .status,
        200);
    // Here ann.password still holds the old password, which login uses when given none. The server
    // now checks against the new text, so only the explicit new password is accepted.
    EXPECT_EQ(ann.login().error(), "bad_password");
    EXPECT_EQ(ann.login(newPassword).status, 200);
}

// Follows one shared vault from creation to deletion while Ann hands the manager right to Bob. The
// calls build on each other: who may rename, remove or update depends on the rights granted just
// before.
TEST(OrgServerStandInTest, KeepsSharedVaultRecipientsAndRights) {
    OrgServerStandIn server;
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    // A start other than the usual one lets the test tell that the id really comes from this
    // setting.
    server.setSharedVaultIdStart(12);
    // The order fixes the user ids: Ann is added first and gets 1, Bob second and gets 2, as the
    // recipient list further down expects.
    for (const char *email : {"ann@example.org", "bob@example.org", "bea@example.org",
                              "carl@example.org", "ben@example.org"}) {
        server.addUser(QString::fromLatin1(email));
    }
    OrgTestDevice ann(server, kAnn, QStringLiteral("a"));
    OrgTestDevice bob(server, kBob, QStringLiteral("b"));
    OrgTestDevice bea(server, QStringLiteral("bea@example.org"), QStringLiteral("c"));
    ann.enrolWithData();
    bob.enrolWithData();
    bea.enrolWithData(); // "ben" never enrolled: no key, not offered

    // The search ignores case, so "B" finds bob and bea. The null searchSession asks the server to
    // start one, and sending it back keeps the same id while the search is narrowed to "bo".
    OrgReply found =
        ann.post("get-matching-email-addresses-for-sharing",
                 ann.loggedIn(OrgJson{{"emailAddressSearch", "B"}, {"searchSession", nullptr}}));
    EXPECT_EQ(found.body["emails"], OrgJson::array({"bob@example.org", "bea@example.org"}));
    const QString search = found.text("searchSession");
    OrgReply again =
        ann.post("get-matching-email-addresses-for-sharing",
                 ann.loggedIn(OrgJson{{"emailAddressSearch", "bo"}, {"searchSession", s(search)}}));
    EXPECT_EQ(again.body["emails"], OrgJson::array({"bob@example.org"}));
    EXPECT_EQ(again.text("searchSession"), search);

    OrgReply created = ann.post(
        "create-shared-vault",
        ann.loggedIn(OrgJson{{"encryptedData", s(secretKeyText("{}"))},
                             {"sharedVaultName", "Team"},
                             {"encryptedSharedVaultKey", s(sealedKey(ann.sharingPublicKey()))}}));
    const int id = created.body["sharedVaultId"].get<int>();
    EXPECT_EQ(id, 12);

    OrgReply key =
        ann.post("get-recipient-public-key", ann.loggedIn(OrgJson{{"emailAddress", s(kBob)}}));
    EXPECT_EQ(key.body,
              (OrgJson{{"id", *server.userId(kBob)}, {"publicKey", s(bob.sharingPublicKey())}}));
    // Ben is a known user but has no sharing key, so nobody could seal a vault key for him. The
    // answer is a bare 403 without an error member.
    OrgReply nobody = ann.post("get-recipient-public-key",
                               ann.loggedIn(OrgJson{{"emailAddress", "ben@example.org"}}));
    EXPECT_EQ(nobody.status, 403);
    EXPECT_TRUE(nobody.body.is_null());

    // Sealed once and reused, since Bob's vault listing must return this very text.
    const QString bobKey = sealedKey(bob.sharingPublicKey());
    auto add = [&](int recipient, const QString &sealed) {
        return ann.post("add-recipient-to-shared-vault",
                        ann.loggedIn(OrgJson{{"sharedVaultId", id},
                                             {"recipientId", recipient},
                                             {"encryptedSharedVaultKey", s(sealed)},
                                             {"isManager", false}}));
    };
    // A key the server rejects must leave no trace: had Bob been added here, the next call would
    // answer "already_recipient".
    EXPECT_EQ(add(*server.userId(kBob), "c2hvcnQ=").error(), "bad_data");
    EXPECT_EQ(add(*server.userId(kBob), bobKey).status, 200);

    OrgReply bobsView = bob.post("get-vault-data", bob.loggedIn());
    ASSERT_EQ(bobsView.body["sharedVaults"].size(), 1u);
    const OrgJson &listed = bobsView.body["sharedVaults"][0];
    EXPECT_EQ(keysOf(listed), (QStringList{"id", "name", "isManager", "encryptedData",
                                           "encryptedKey", "lastUpdatedAt"}));
    EXPECT_EQ(listed["encryptedKey"], s(bobKey));
    EXPECT_FALSE(listed["isManager"].get<bool>());
    // Fetching a single shared vault returns the same object as the listing in get-vault-data, so
    // a client can treat both alike.
    EXPECT_EQ(bob.post("get-shared-vault-data", bob.loggedIn(OrgJson{{"sharedVaultId", id}}))
                  .body["sharedVault"],
              listed);
    EXPECT_EQ(
        bea.post("get-shared-vault-data", bea.loggedIn(OrgJson{{"sharedVaultId", id}})).error(),
        "shared_vault_access_revoked");

    // Separates the device that acts from the user whose right changes, so a manager can be shown
    // changing another's right and also its own.
    auto rights = [&](OrgTestDevice &by, const QString &who, bool manager) {
        return by.post("update-recipient-rights-on-shared-vault",
                       by.loggedIn(OrgJson{{"sharedVaultId", id},
                                           {"recipientId", *server.userId(who)},
                                           {"willBeManager", manager}}));
    };
    EXPECT_EQ(bob.post("rename-shared-vault",
                       bob.loggedIn(OrgJson{{"sharedVaultId", id}, {"newName", "Mine"}}))
                  .status,
              403);
    // Ann is the only manager and may not give up the right. Once Bob has been promoted, the same
    // request succeeds, so a handover has to go in that order.
    OrgReply lastManager = rights(ann, kAnn, false);
    EXPECT_EQ(lastManager.status, 409);
    EXPECT_EQ(lastManager.error(), "last_manager_error");
    EXPECT_EQ(rights(ann, kBob, true).status, 200);
    EXPECT_EQ(rights(ann, kAnn, false).status, 200);

    // Read before the rename to show that a new name does not touch the token. An update prepared
    // by another device stays valid, and this token is used again below.
    const QString token = server.sharedVault(id)->lastUpdatedAt;
    EXPECT_EQ(bob.post("rename-shared-vault",
                       bob.loggedIn(OrgJson{{"sharedVaultId", id}, {"newName", "Renamed"}}))
                  .status,
              200);
    EXPECT_EQ(server.sharedVault(id)->name, "Renamed");
    EXPECT_EQ(server.sharedVault(id)->lastUpdatedAt, token);
    // Ann is no longer a manager but still a recipient, which is enough to see the list.
    OrgReply recipients =
        ann.post("get-recipients-for-shared-vault", ann.loggedIn(OrgJson{{"sharedVaultId", id}}));
    EXPECT_EQ(recipients.body["recipients"],
              OrgJson::array({OrgJson{{"id", 1}, {"email", s(kAnn)}, {"isManager", false}},
                              OrgJson{{"id", 2}, {"email", s(kBob)}, {"isManager", true}}}));

    // A summary that carries a path is a leak: refused and recorded as a client fault.
    const OrgJson leaky{
        {"accounts",
         OrgJson::array({OrgJson{{"id", "1"},
                                 {"urls", OrgJson::array({"https://example.org/login?u=ann"})},
                                 {"name", "Example"},
                                 {"login", "ann"}}})},
        {"codes", OrgJson::array()}};
    // Bob is a manager and his token is current, so the summary is the only thing left to refuse.
    // Its address carries "/login?u=ann" after the host.
    OrgReply refused = bob.post("update-shared-vault-data",
                                bob.loggedIn(OrgJson{{"sharedVaultId", id},
                                                     {"newEncryptedData", s(secretKeyText("x"))},
                                                     {"lastUpdatedAt", s(token)},
                                                     {"vaultStats", vaultStats(1)},
                                                     {"contentDetails", leaky}}));
    EXPECT_EQ(refused.status, 400);
    ASSERT_EQ(server.protocolViolations().size(), 1);
    EXPECT_TRUE(server.protocolViolations()[0].contains("not reduced"));

    // Leaving needs no right; removing someone else does.
    EXPECT_EQ(ann.post("remove-recipient-from-shared-vault",
                       ann.loggedIn(
                           OrgJson{{"sharedVaultId", id}, {"recipientId", *server.userId(kBob)}}))
                  .status,
              403);
    EXPECT_EQ(ann.post("remove-recipient-from-shared-vault",
                       ann.loggedIn(
                           OrgJson{{"sharedVaultId", id}, {"recipientId", *server.userId(kAnn)}}))
                  .status,
              200);
    EXPECT_TRUE(ann.post("get-vault-data", ann.loggedIn()).body["sharedVaults"].empty());
    // Bob deletes the vault as its manager and last recipient, after which the server holds no
    // record under that id.
    EXPECT_EQ(bob.post("delete-shared-vault", bob.loggedIn(OrgJson{{"sharedVaultId", id}})).status,
              200);
    EXPECT_FALSE(server.sharedVault(id));
}

// Groups checks around the handling of a request: path prefixes, the order of members, the several
// kinds of revocation, and scripted answers that take precedence over the normal ones.
TEST(OrgServerStandInTest, RevocationRoutingFramesAndScriptedFaults) {
    OrgServerStandIn server;
    server.setAccessPolicy(OrgAccessPolicy::Authorized);
    server.addPathPrefix(QStringLiteral("/org-b"));
    server.setBankConfig(QStringLiteral("Acme"), QStringLiteral("https://moved.example/org-b"));
    server.addUser(kAnn);
    OrgTestDevice ann(server, kAnn, QStringLiteral("laptop"));
    OrgTestDevice phone(server, kAnn, QStringLiteral("phone"));
    ASSERT_EQ(ann.enrolWithData().status, 200);
    phone.post("request-device-access", phone.accessRequest());
    ASSERT_EQ(phone.login().status, 200);

    OrgReply config = ann.post("bank-config", OrgJson::object(), QStringLiteral("/org-b"));
    EXPECT_EQ(config.body,
              (OrgJson{{"bankName", "Acme"}, {"newUrl", "https://moved.example/org-b"}}));
    EXPECT_EQ(server.requestLog().back().prefix, "/org-b");
    EXPECT_EQ(server.requestLog().back().contentTypeHeader, "application/json; Charset=UTF-8");
    // An unregistered prefix and an unknown operation are both plain 404s. Neither is recorded as
    // a violation, which is why the count further down is exactly 1.
    EXPECT_EQ(ann.post("bank-config", OrgJson::object(), QStringLiteral("/org-c")).status, 404);
    EXPECT_EQ(ann.post("no-such-operation", ann.loggedIn()).status, 404);
    server.setBankConfig(QStringLiteral("Acme"), std::nullopt, 301);
    EXPECT_EQ(ann.post("bank-config", OrgJson::object()).status, 301);

    // The login members must come first, in order.
    OrgJson swapped{{"deviceId", s(ann.deviceId())},
                    {"userEmail", s(kAnn)},
                    {"deviceSession", s(ann.session)},
                    {"appVersion", "6.0.0"}};
    EXPECT_EQ(ann.post("get-vault-data", swapped).status, 400);
    EXPECT_EQ(server.protocolViolations().size(), 1);

    // The device list, a rename, and a revocation within the login.
    OrgReply devices = ann.post("get-authorized-devices", ann.loggedIn());
    ASSERT_EQ(devices.body["devices"].size(), 2u);
    EXPECT_EQ(keysOf(devices.body["devices"][1]),
              (QStringList{"deviceName", "deviceId", "createdAt", "deviceType", "osFamily",
                           "osNameAndVersion", "installType", "appVersion"}));
    // Devices are addressed by id, not by name, so "phone" still works for the revocation after
    // the rename to "Pocket".
    EXPECT_EQ(ann.post("rename-device",
                       ann.loggedIn(OrgJson{{"deviceToRename", "phone"}, {"newName", "Pocket"}}))
                  .status,
              200);
    EXPECT_EQ(server.device(kAnn, "phone")->deviceName, "Pocket");
    EXPECT_EQ(ann.post("revoke-device", ann.loggedIn(OrgJson{{"deviceToDelete", "phone"}})).status,
              200);
    // Revoking ends the other device's open session at once, and its next request for a challenge
    // says why it was shut out.
    EXPECT_EQ(phone.post("get-vault-data", phone.loggedIn()).status, 401);
    EXPECT_EQ(phone.challenges().error(), "revoked");

    // An administrator's revocation: the vault answer says so, everything else is 401.
    server.revokeDevice(kAnn, ann.deviceId(), true);
    EXPECT_EQ(ann.post("get-vault-data", ann.loggedIn()).error(), "revoked_by_admin");
    EXPECT_EQ(ann.post("url-list", ann.loggedIn()).status, 401);
    EXPECT_EQ(ann.challenges().error(), "revoked_by_admin");

    // A device revokes itself without a login; afterwards it is unknown (401).
    OrgTestDevice tablet(server, kAnn, QStringLiteral("tablet"));
    // Access is requested but no login follows. The signed device challenge stands in for a
    // session when the tablet names itself as the device to delete.
    tablet.post("request-device-access", tablet.accessRequest());
    const OrgJson selfRevoke{
        {"userEmail", s(kAnn)}, {"deviceId", "tablet"}, {"deviceToDelete", "tablet"}};
    EXPECT_EQ(tablet.postSigned("revoke-device", selfRevoke).status, 200);
    // Even the unsigned first step gets 401 now, where a known device would be given a challenge.
    EXPECT_EQ(tablet.post("revoke-device", selfRevoke).status, 401);

    // Scripted answers are used up in order, before normal handling.
    server.script("url-list", OrgServerFault::error(400, "anything"));
    server.script("url-list", OrgServerFault::raw(200, "<!DOCTYPE html><html></html>"));
    // The earlier devices have all been revoked, so a new one is needed. Its own requests leave
    // the scripts queued, because those wait for "url-list".
    OrgTestDevice desk(server, kAnn, QStringLiteral("desk"));
    desk.post("request-device-access", desk.accessRequest());
    ASSERT_EQ(desk.login().status, 200);
    EXPECT_EQ(desk.post("url-list", desk.loggedIn()).status, 400);
    // Built by hand and passed to handle directly, which exposes the content type. The same
    // request is sent twice: the first gets the HTML script, the second the normal answer, as the
    // queue is then empty.
    OrgServerRequest request{
        "POST", "/api2/url-list", QByteArray::fromStdString(desk.loggedIn().dump()), {}};
    OrgServerAnswer html = server.handle(request);
    EXPECT_EQ(html.contentType, "text/html; charset=utf-8");
    EXPECT_TRUE(html.body.startsWith("<!DOCTYPE html>"));
    EXPECT_EQ(server.handle(request).status, 200);
    const auto logged = server.requestsFor("url-list");
    // The four are Ann's 401 after her revocation, then the desk's scripted 400, the scripted HTML
    // and the normal 200. Scripted and refused requests are logged like the others.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_TRUE(logged[1].scripted);
    EXPECT_TRUE(logged[2].scripted);
    EXPECT_FALSE(logged[3].scripted);
}

TEST(OrgServerStandInTest, AcceptsADeviceChallengeOnlyFromTheOperationThatIssuedIt) {
    AnnAndBob org;
    OrgServerStandIn &server = org.server;
    OrgTestDevice &ann = org.ann;
    // The backup has to be there first, or the signed reset request would end in
    // "no_password_backup".
    ASSERT_EQ(ann.post("backup-password", ann.loggedIn(backupsFor(ann))).status, 200);

    // A challenge handed out by the reset request logs nobody in and fetches no backup...
    const QString resetChallenge =
        ann.post("request-password-reset", resetBody(ann)).text("deviceChallenge");
    // The password proof is just random bytes. Since the error still names the device challenge,
    // that check comes before the password check.
    const OrgJson login{{"deviceId", s(ann.deviceId())},
                        {"userEmail", s(kAnn)},
                        {"passwordChallengeResponse", s(b64(randomBytes(32)))},
                        {"deviceChallengeResponse", s(ann.sign(resetChallenge))}};
    EXPECT_EQ(ann.post("authenticate", login).error(), "bad_device_challenge_response");
    OrgJson backup = backupBody(ann, "1");
    backup["deviceChallengeResponse"] = s(ann.sign(resetChallenge));
    EXPECT_EQ(ann.post("get-password-backup", backup).error(), "bad_device_challenge_response");
    // ...and still serves the reset it was issued for.
    OrgJson reset = resetBody(ann);
    // The same signed answer that was refused twice is accepted here, so using it with the wrong
    // operation does not consume it.
    reset["deviceChallengeResponse"] = s(ann.sign(resetChallenge));
    EXPECT_EQ(ann.post("request-password-reset", reset).text("resetStatus"), "mail_sent");

    // A login challenge answers the login and the first upload only.
    reset["deviceChallengeResponse"] = s(ann.sign(ann.challenges().text("deviceChallenge")));
    EXPECT_EQ(ann.post("request-password-reset", reset).error(), "bad_device_challenge_response");
    // One entry per misuse, in the order they happened; the accepted reset in between adds none.
    EXPECT_EQ(server.protocolViolations(),
              (QStringList{
                  "authenticate: answers a device challenge of \"request-password-reset\"",
                  "get-password-backup: answers a device challenge of \"request-password-reset\"",
                  "request-password-reset: answers a device challenge of "
                  "\"get-authentication-challenges\""}));
}

// Checks that a shared vault never keeps recipients without a manager among them, from adding the
// second recipient to the departure of the last one.
TEST(OrgServerStandInTest, KeepsAManagerOnEverySharedVault) {
    AnnAndBob org;
    OrgServerStandIn &server = org.server;
    OrgTestDevice &ann = org.ann;
    OrgTestDevice &bob = org.bob;
    // Creating the vault makes Ann its first recipient and its manager, so Bob will be found at
    // index 1 of the recipients.
    const int id = ann.post("create-shared-vault",
                            ann.loggedIn(OrgJson{
                                {"encryptedData", s(secretKeyText("{}"))},
                                {"sharedVaultName", "Team"},
                                {"encryptedSharedVaultKey", s(sealedKey(ann.sharingPublicKey()))}}))
                       .body["sharedVaultId"]
                       .get<int>();
    const int bobId = *server.userId(kBob);
    const int annId = *server.userId(kAnn);
    // Seals a key for Bob on each call, so a repeated add carries its own key and could overwrite
    // the stored one if the server allowed it.
    auto add = [&](bool isManager) {
        return ann.post(
            "add-recipient-to-shared-vault",
            ann.loggedIn(OrgJson{{"sharedVaultId", id},
                                 {"recipientId", bobId},
                                 {"encryptedSharedVaultKey", s(sealedKey(bob.sharingPublicKey()))},
                                 {"isManager", isManager}}));
    };
    auto leave = [&](OrgTestDevice &device, int userId) {
        return device.post(
            "remove-recipient-from-shared-vault",
            device.loggedIn(OrgJson{{"sharedVaultId", id}, {"recipientId", userId}}));
    };
    // Looks the vault up again on each call, so the count reflects the request just made.
    const auto recipientCount = [&] { return server.sharedVault(id)->recipients.size(); };

    // A recipient is added without the manager right, and only once.
    EXPECT_EQ(add(true).status, 400);
    EXPECT_EQ(recipientCount(), 1u);
    EXPECT_EQ(server.protocolViolations(),
              QStringList{"add-recipient-to-shared-vault: a new recipient added as a manager"});
    EXPECT_EQ(add(false).status, 200);
    const QString bobsKey = server.sharedVault(id)->recipients[1].encryptedKey;
    EXPECT_EQ(add(false).error(), "already_recipient");
    // The refused second add leaves the key from the first in place, so Bob can still open the
    // vault.
    EXPECT_EQ(server.sharedVault(id)->recipients[1].encryptedKey, bobsKey);

    // The last manager may not leave others without one; once alone, it may.
    OrgReply refused = leave(ann, annId);
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.error(), "last_manager_error");
    EXPECT_EQ(recipientCount(), 2u);
    EXPECT_EQ(leave(bob, bobId).status, 200);
    EXPECT_EQ(leave(ann, annId).status, 200);
    // The vault itself is still there with an empty recipient list; leaving does not delete it.
    EXPECT_EQ(recipientCount(), 0u);
}

TEST(OrgServerStandInTest, BacksUpPasswordsOnlyForTheUsersOwnDevices) {
    AnnAndBob org;
    OrgServerStandIn &server = org.server;
    OrgTestDevice &ann = org.ann;
    OrgTestDevice phone(server, kAnn, QStringLiteral("phone"));
    // Registers the phone and then revokes it, so the server knows the device but no longer lets
    // it in.
    phone.post("request-device-access", phone.accessRequest());
    server.revokeDevice(kAnn, phone.deviceId(), true);

    // Builds one entry per id and sends them in a single upload. All are sealed to Ann's key,
    // since only the device ids matter to these checks.
    const auto backupFor = [&](const QStringList &deviceIds) {
        OrgJson list = OrgJson::array();
        for (const QString &deviceId : deviceIds) {
            list.push_back(OrgJson{{"encryptedPassword", s(sealedKey(ann.sharingPublicKey()))},
                                   {"deviceId", s(deviceId)}});
        }
        return ann.post("backup-password", ann.loggedIn(OrgJson{{"backups", list}}));
    };
    // Another user's device, or one never enrolled, refuses the whole upload.
    EXPECT_EQ(backupFor({"a", "b"}).status, 400);
    EXPECT_EQ(backupFor({"a", "ghost"}).status, 400);
    // Device "a" was valid in both uploads and still has no backup, so entries are not stored one
    // by one before a bad one is found.
    EXPECT_FALSE(server.passwordBackup(kAnn, "a"));
    EXPECT_EQ(server.protocolViolations(),
              (QStringList{
                  "backup-password: a backup for device \"b\", not enrolled for this user",
                  "backup-password: a backup for device \"ghost\", not enrolled for this user"}));
    // A device of the user's that was revoked still has its key in the vault content.
    EXPECT_EQ(backupFor({"a", "phone"}).status, 200);
    EXPECT_TRUE(server.passwordBackup(kAnn, "phone"));
}

// The permission to repeat belongs to each refused operation, not to the login: several may be
// open at once, in any order, and each is good for one request.
TEST(OrgServerStandInTest, EveryRequestRefusedBeforeAReauthenticationRepeatsOnce) {
    AnnAndBob org;
    OrgServerStandIn &server = org.server;
    OrgTestDevice &ann = org.ann;
    // Must come before the body is built below, so that the body carries a session the server
    // already refuses.
    server.invalidateSessions(kAnn, ann.deviceId());
    const OrgJson built = ann.loggedIn(); // every request below was built with this session

    // Two operations refused together; each re-authenticates, then the repeats arrive in the
    // other order.
    EXPECT_EQ(ann.post("url-list", built).status, 401);
    EXPECT_EQ(ann.post("get-vault-data", built).status, 401);
    ASSERT_EQ(ann.login().status, 200);
    // The second login must not withdraw the permissions from the first: both operations are
    // repeated only after it and still succeed.
    ASSERT_EQ(ann.login().status, 200);
    EXPECT_EQ(ann.post("get-vault-data", built).status, 200);
    EXPECT_EQ(ann.post("url-list", built).status, 200);
    EXPECT_EQ(ann.post("url-list", built).status, 401); // once each

    // A request built before the refusal that first arrives after the new login is refused,
    // then repeats like the others.
    EXPECT_EQ(ann.post("get-authorized-devices", built).status, 401);
    ASSERT_EQ(ann.login().status, 200);
    EXPECT_EQ(ann.post("get-authorized-devices", built).status, 200);
}

// Both scripts wait for the same operation at the same time, and the match decides who receives
// which. The 1 lets each answer a single request.
TEST(OrgServerStandInTest, ScriptedAnswersCanTargetOneUser) {
    AnnAndBob org;
    OrgServerStandIn &server = org.server;
    OrgTestDevice &ann = org.ann;
    OrgTestDevice &bob = org.bob;
    server.script("url-list", OrgServerFault::error(403, "for_bob"), 1, RequestMatch().user(kBob));
    server.script("url-list", OrgServerFault::error(403, "for_ann_laptop"), 1,
                  RequestMatch().user(kAnn).device(QStringLiteral("a")));
    // Bob's script was queued first but does not match Ann, so it is passed over and stays for
    // him. Ann's next request is handled normally for the same reason.
    EXPECT_EQ(ann.post("url-list", ann.loggedIn()).error(), "for_ann_laptop");
    EXPECT_EQ(ann.post("url-list", ann.loggedIn()).status, 200);
    EXPECT_EQ(bob.post("url-list", bob.loggedIn()).error(), "for_bob");
    EXPECT_EQ(bob.post("url-list", bob.loggedIn()).status, 200);
}
