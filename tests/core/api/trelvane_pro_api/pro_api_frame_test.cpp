// The request frames: addresses, login members, breadcrumbs, the re-authentication after a 401,
// the device-challenge exchange and its bounds, the held master password and the logout.
#include "pro_api_test_support.h"

namespace trelvane::pro_test {
namespace {

// Keys come out in the object's own iteration order. The comparisons with non-alphabetical lists
// such as kLogin rely on Json keeping insertion order.
QStringList keysOf(const Json &object) {
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.append(QString::fromStdString(it.key()));
    }
    return keys;
}

// Keeps the lines announcing a request and drops other log output, so that counts and comparisons
// are not disturbed by unrelated messages.
QStringList breadcrumbsOf(const QStringList &logs) {
    QStringList out;
    for (const QString &line : logs) {
        if (line.startsWith(QLatin1String("Pro POST request: "))) {
            out.append(line);
        }
    }
    return out;
}

// The members that open the body of a logged-in operation. The order counts, because the tests
// compare lists, and the operation's own members are appended after these.
const QStringList kLogin = {"userEmail", "deviceId", "deviceSession", "appVersion"};

// The request address loses the surrounding spaces and the final slash, while the breadcrumb joins
// the stored text and the path unchanged. That is why the expected line has three spaces after the
// colon and a double slash before api2.
TEST_F(ProApiTest, CleansTheAddressButLogsItAsStored) {
    m_api = makeApi(QStringLiteral("  https://org.example.com/"));
    m_server.script({ok(Json{{"urlList", Json::array()}})});
    await(m_api->getUrlList());
    ASSERT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(m_server.requests()[0].address.toString(),
              QStringLiteral("https://org.example.com/api2/url-list"));
    EXPECT_EQ(
        breadcrumbsOf(m_reporter->logs),
        QStringList{QStringLiteral("Pro POST request:   https://org.example.com//api2/url-list "
                                   "for user ann@example.org")});
}

TEST_F(ProApiTest, AnAddressThatDoesNotParseSendsNothing) {
    // The space is inside the host, where trimming the ends does not remove it, so the address
    // fails before the transport is reached.
    m_api = makeApi(QStringLiteral("https://exa mple.com"));
    EXPECT_THROW(await(m_api->getUrlList()), ServerAddressError);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// Whoever gives the address (the user, a link, the machine policy, a move), logins and vault
// contents never travel in clear over the network: https, or plain http to this machine only.
TEST_F(ProApiTest, OrganisationAddressesAreHttpsOrLoopbackHttp) {
    // The second address is on a private network, which still does not count as this machine. The
    // last one merely begins with localhost: the whole host name has to match, not a prefix.
    for (const char *refused : {"http://org.example.com", " http://10.0.0.1:8080/org/",
                                "ftp://org.example.com", "http://localhost.evil.example"}) {
        SCOPED_TRACE(refused);
        ScriptedServer server;
        // The two static calls take an address directly and get a server of their own, so the
        // empty request list proves that neither of them sent anything.
        EXPECT_THROW(await(TrelvaneProApi::getProConfig(m_context, QString::fromLatin1(refused),
                                                        server.transport())),
                     ServerAddressError);
        EXPECT_THROW(await(TrelvaneProApi::resolveProConfig(m_context, QString::fromLatin1(refused),
                                                            server.transport())),
                     ServerAddressError);
        EXPECT_TRUE(server.requests().isEmpty());
        m_api = makeApi(QString::fromLatin1(refused));
        // One call made before login and one logged-in call, to show that both kinds of request go
        // through the address check.
        EXPECT_THROW(await(m_api->getAuthenticationChallenges(false)), ServerAddressError);
        EXPECT_THROW(await(m_api->getUrlList()), ServerAddressError);
        EXPECT_TRUE(m_server.requests().isEmpty());
    }
    for (const char *accepted : {"http://127.0.0.1:8080", "http://localhost:8080/org/",
                                 "http://[::1]:8080", "https://org.example.com/org"}) {
        SCOPED_TRACE(accepted);
        m_api = makeApi(QString::fromLatin1(accepted));
        m_server.script({ok(Json{{"urlList", Json::array()}})});
        EXPECT_TRUE(await(m_api->getUrlList()).isEmpty());
    }
    // Setting the address does not throw; the refusal comes with the next request. An instance
    // that worked with a good address is therefore still covered after a move.
    m_api->setNewServerUrl(QStringLiteral("http://org.example.com"));
    EXPECT_THROW(await(m_api->getUrlList()), ServerAddressError);
    // One request for each of the four accepted addresses. The refused move added none.
    EXPECT_EQ(m_server.requests().size(), 4);
}

// Body members of every operation, in order: the logged-in ones after the login members.
TEST_F(ProApiTest, SendsEachOperationsMembersInOrder) {
    // One row per operation: the path it must post to, a call with placeholder arguments, and the
    // body members in the expected order. The values are left to other tests.
    struct Case {
        const char *path;
        std::function<QCoro::Task<void>(TrelvaneProApi &)> call;
        QStringList members;
    };
    const VaultStats stats;
    const Case cases[] = {
        {"get-authentication-challenges",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             // This operation runs before login, so its body has no deviceSession or appVersion,
             // just the identity and the migration flag.
             co_await a.getAuthenticationChallenges(true);
         },
         {"userEmail", "deviceId", "isMigration"}},
        {"authenticate",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.authenticate("s", "p"); },
         {"deviceId", "userEmail", "passwordChallengeResponse", "deviceChallengeResponse"}},
        {"disconnect",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.disconnect(); },
         {"deviceSession"}},
        {"get-vault-data",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getVaultData(); }, kLogin},
        {"update-vault-data",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             co_await a.updateVaultData("t", "d", VaultStats());
         },
         kLogin + QStringList{"newEncryptedData", "lastUpdatedAt", "vaultStats"}},
        {"add-new-data",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.addRedEvoraData("s", "d", "k"); },
         {"newEncryptedData", "sharingPublicKey", "deviceChallengeResponse", "deviceId",
          "userEmail"}},
        {"get-v5-vault-data",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getV5VaultDataObject(); }, kLogin},
        {"create-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             co_await a.createProSharedVault("d", "k", "n");
         },
         kLogin + QStringList{"encryptedData", "sharedVaultName", "encryptedSharedVaultKey"}},
        {"update-shared-vault-data",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             co_await a.updateSharedVaultData({}, "t", "d", 12, VaultStats());
         },
         kLogin + QStringList{"sharedVaultId", "newEncryptedData", "lastUpdatedAt", "vaultStats",
                              "contentDetails"}},
        {"get-shared-vault-data",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getSharedVaultData(12); },
         kLogin + QStringList{"sharedVaultId"}},
        {"rename-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.renameSharedVaultData("n", 12); },
         kLogin + QStringList{"sharedVaultId", "newName"}},
        {"delete-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.deleteSharedVaultData(12); },
         kLogin + QStringList{"sharedVaultId"}},
        {"get-recipients-for-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             co_await a.getRecipientsForSharedVaults(12);
         },
         kLogin + QStringList{"sharedVaultId"}},
        {"add-recipient-to-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             // The call passes no manager flag, yet isManager is still expected in the body.
             co_await a.addRecipientToSharedVault("k", 7, 12);
         },
         kLogin +
             QStringList{"sharedVaultId", "recipientId", "encryptedSharedVaultKey", "isManager"}},
        {"get-recipient-public-key",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getRecipientPublicKey("b@x"); },
         kLogin + QStringList{"emailAddress"}},
        {"get-matching-email-addresses-for-sharing",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             // searchSession is expected even on a first search, when no token has been received;
             // its value is then null.
             co_await a.getMatchingEmailAddressesForSharing("b");
         },
         kLogin + QStringList{"emailAddressSearch", "searchSession"}},
        {"remove-recipient-from-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             co_await a.removeRecipientFromSharedVault(7, 12);
         },
         kLogin + QStringList{"sharedVaultId", "recipientId"}},
        {"update-recipient-rights-on-shared-vault",
         [](TrelvaneProApi &a) -> QCoro::Task<void> {
             co_await a.updateRecipientRightsOnSharedVault(7, 12, true);
         },
         kLogin + QStringList{"sharedVaultId", "recipientId", "willBeManager"}},
        {"backup-password",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.backupPassword({}); },
         kLogin + QStringList{"backups"}},
        {"request-password-reset",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.requestPasswordReset(); },
         {"userEmail", "deviceId"}},
        {"get-password-backup",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getPasswordBackup("r"); },
         {"userEmail", "deviceId", "resetToken"}},
        {"url-list", [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getUrlList(); },
         kLogin},
        {"get-authorized-devices",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.getAuthorizedDevices(); }, kLogin},
        {"rename-device",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.renameDevice("d", "n"); },
         kLogin + QStringList{"deviceToRename", "newName"}},
        {"update-device-metadata",
         [](TrelvaneProApi &a) -> QCoro::
                                   Task<void> {
                                       // No challenge response is given, but the
                                       // deviceChallengeResponse member must still be present in
                                       // the body.
                                       co_await a._updateDeviceMetadata(std::nullopt, "n", "t",
                                                                        InstallType::msi, "os");
                                   },
         {"userEmail", "deviceId", "deviceName", "deviceType", "osFamily", "osNameAndVersion",
          "installType", "appVersion", "deviceChallengeResponse"}},
        {"request-device-access",
         [](TrelvaneProApi &a) -> QCoro::
                                   Task<void> {
                                       co_await a.requestDeviceAccess("n", "pk", "t",
                                                                      InstallType::store, "os");
                                   },
         {"userEmail", "deviceId", "deviceName", "deviceType", "osFamily", "osNameAndVersion",
          "installType", "appVersion", "devicePublicKey"}},
        {"check-device",
         [](TrelvaneProApi &a) -> QCoro::Task<void> { co_await a.checkDevice("123"); },
         {"userEmail", "deviceId", "deviceValidationCode"}},
        {"revoke-device",
         [](TrelvaneProApi &a)
             -> QCoro::Task<void> { co_await a.revokeAnyDeviceWhithFullAuthentication("d2"); },
         kLogin + QStringList{"deviceToDelete"}},
        {"revoke-device",
         [](TrelvaneProApi &a)
             -> QCoro::Task<void> { co_await a.selfRevokeDeviceWhithoutFullAuthentication("d1"); },
         {"userEmail", "deviceId", "deviceToDelete"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedServer server;
        // A 200 with an empty body is enough to let the request out. Operations that need content
        // in the answer then fail, which the catch below absorbs.
        server.answerPath(c.path, [](const Json &) { return Answer{200, QString()}; });
        // A new instance for each row keeps sessions and tokens from one operation out of the next
        // body. No login takes place, so deviceSession is checked here as a member without a real
        // session behind it.
        TrelvaneProApi api(
            m_context, description(QStringLiteral("https://org.example.com")),
            [this](std::int64_t index) { return readKeys(index); }, server.transport());
        try {
            await(c.call(api));
        } catch (...) {
            // Only the request matters here.
        }
        // Must stop the test when nothing was sent, because the next lines index the first
        // request.
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests()[0].path(), QString::fromLatin1(c.path));
        // Compares ordered lists, so a missing, extra or moved member fails alike.
        EXPECT_EQ(keysOf(server.requests()[0].body), c.members);
    }
}

TEST_F(ProApiTest, LoginMembersCarryTheDescriptionSessionAndVersion) {
    // Answers are served in the order of the script: the first gives authenticate its session, the
    // second lets the url-list call succeed.
    m_server.script({ok(Json{{"deviceSession", "s1"}}), ok(Json{{"urlList", Json::array()}})});
    await(m_api->authenticate(QStringLiteral("signed"), QStringLiteral("proof")));
    await(m_api->getUrlList());
    const Json &body = m_server.requests()[1].body;
    // deviceSession holds s1, taken from the authenticate answer; the other values come from the
    // vault description and the app context rather than from that answer. The whole object is
    // compared, so an additional member would fail.
    EXPECT_EQ(body, (Json{{"userEmail", "ann@example.org"},
                          {"deviceId", "device-1"},
                          {"deviceSession", "s1"},
                          {"appVersion", "6.1.0"}}));
}

TEST_F(ProApiTest, A401CostsOneReauthenticationAndOneRepetition) {
    // The password has to be held before the 401 arrives, since the re-authentication computes its
    // proof from it without asking anyone.
    m_api->setMasterPassword(QStringLiteral("correct horse"));
    m_server.script({ok(Json{{"deviceSession", "s1"}})});
    await(m_api->authenticate(QStringLiteral("signed"), QStringLiteral("proof")));
    // The four answers in turn: url-list is refused, the challenges are fetched, authenticate
    // returns the new session s2, and the repeated url-list succeeds. The caller sees a normal
    // result.
    m_server.script({Answer{401, {}}, ok(fullChallengeAnswer()), ok(Json{{"deviceSession", "s2"}}),
                     ok(Json{{"urlList", Json::array()}})});
    await(m_api->getUrlList());

    EXPECT_EQ(m_server.paths(),
              (QStringList{"authenticate", "url-list", "get-authentication-challenges",
                           "authenticate", "url-list"}));
    // Five requests leave a single breadcrumb, so the repetition is not logged as a second
    // request.
    EXPECT_EQ(breadcrumbsOf(m_reporter->logs).size(), 1);
    EXPECT_EQ(m_api->deviceSession(), QStringLiteral("s2"));
    // The repeated body is built again with the new session: request 1 carried s1 and request 4
    // carries s2. Resending the first body unchanged would present the refused session again.
    EXPECT_EQ(m_server.requests()[1].body["deviceSession"], "s1");
    EXPECT_EQ(m_server.requests()[4].body["deviceSession"], "s2");
    EXPECT_EQ(m_server.requests()[2].body["isMigration"], false);

    // The proof is the password challenge response, the device challenge is signed with the
    // vault's key (read for this vault's index).
    const Json &auth = m_server.requests()[3].body;
    // The expected proof is computed here from the same challenge answer and password, then
    // compared with what was sent. A change in how the client passes salt, costs or algorithm
    // shows up as a different proof.
    const Json challenge = fullChallengeAnswer();
    PasswordChallengeParameters parameters;
    parameters.password = QStringLiteral("correct horse");
    parameters.passwordChallenge = QString::fromStdString(challenge["passwordChallenge"]);
    parameters.passwordDerivationSalt = QString::fromStdString(challenge["passwordDerivationSalt"]);
    parameters.cpuCost = challenge["cpuCost"].get<qint64>();
    parameters.memoryCost = challenge["memoryCost"].get<qint64>();
    parameters.derivationAlgorithm = QStringLiteral("argon2id13");
    const QString expected =
        await(TrelvaneCryptographyV2::computePasswordChallengeResponse(parameters));
    EXPECT_EQ(QString::fromStdString(auth["passwordChallengeResponse"]), expected);
    // The signature is verified with the public key against the challenge that was served, which
    // ties it to this challenge and this key pair.
    EXPECT_TRUE(verifiesChallenge(QString::fromStdString(auth["deviceChallengeResponse"]),
                                  QString::fromStdString(challenge["deviceChallenge"]),
                                  m_keys.publicKey()));
    // The key pair was read once, for vault index 3. The first authenticate call was given its
    // responses ready-made and needed no key.
    EXPECT_EQ(m_keyReads, QList<std::int64_t>{3});
    // The password must not appear in any log line, including those written during the
    // re-authentication.
    for (const QString &line : m_reporter->logs) {
        EXPECT_FALSE(line.contains(QLatin1String("correct horse")));
    }
}

TEST_F(ProApiTest, ASecond401GoesToTheOperation) {
    m_api->setMasterPassword(QStringLiteral("pw"));
    // The re-authentication itself succeeds with s2, but the repeated operation gets a 401 as
    // well. That answer goes to the operation's own error handling, which reports it as
    // OtherAPIException with an empty message.
    m_server.script({Answer{401, {}}, ok(fullChallengeAnswer()), ok(Json{{"deviceSession", "s2"}}),
                     Answer{401, {}}});
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  co_await m_api->deleteSharedVaultData(12);
                  co_return QString();
              }),
              QStringLiteral("OtherAPIException: "));
    // Operation, challenges, authenticate, repetition. A fifth request would mean that the second
    // 401 had started another re-authentication.
    EXPECT_EQ(m_server.requests().size(), 4);
}

TEST_F(ProApiTest, ReauthenticationFailuresStopBeforeAuthenticate) {
    // Each row makes the re-authentication fail at a different point between receiving the
    // challenges and calling authenticate. An expected text ending in an asterisk is matched as a
    // prefix, for errors whose full message is not pinned.
    struct Case {
        const char *name;
        std::optional<QString> password;
        bool hasKeys;
        Json challenges;
        QString expected;
    };
    Json weak = fullChallengeAnswer();
    // Each weak variant changes one cost and leaves the other as served, so a check that looked at
    // just one of them would let a row through. One pass is below libsodium's interactive limit of
    // 2 for Argon2id.
    weak["cpuCost"] = 1;
    Json weakMemory = fullChallengeAnswer();
    // 8192 bytes is 8 KiB, far below the 64 MiB interactive limit of Argon2id.
    weakMemory["memoryCost"] = 8192;
    Json weakArgon2i = fullChallengeAnswer();
    weakArgon2i["derivationAlgorithm"] = "argon2i13";
    // The interactive limit for Argon2i is 4 passes, so this asks for 3. Three would satisfy the
    // Argon2id limit of 2, so the row fails if one floor is applied to both algorithms.
    weakArgon2i["cpuCost"] = crypto_pwhash_argon2i_opslimit_interactive() - 1;
    Json hostile = fullChallengeAnswer();
    // This is 2^32 - 1, which passes any minimum; an upper bound has to refuse it.
    hostile["cpuCost"] = 4294967295;
    const Case cases[] = {
        {"device challenge", QStringLiteral("pw"), true,
         Json{{"error", "empty_data"}, {"deviceChallenge", "Yw=="}},
         "ProClientError: Should not reauthenticate with a DeviceChallenge"},
        {"no master password", std::nullopt, true, fullChallengeAnswer(),
         "ProClientError: No master password to answer the challenge"},
        {"no device key", QStringLiteral("pw"), false, fullChallengeAnswer(),
         "ProClientError: No device authentication key pair for vault 3"},
        {"weak operations", QStringLiteral("pw"), true, weak, "WeakPasswordDerivationError*"},
        {"weak memory", QStringLiteral("pw"), true, weakMemory, "WeakPasswordDerivationError*"},
        {"weak Argon2i", QStringLiteral("pw"), true, weakArgon2i, "WeakPasswordDerivationError*"},
        // Refused before deriving: this many passes would hold a derivation slot for hours.
        {"hostile operations", QStringLiteral("pw"), true, hostile,
         "error: operations limit out of bounds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the call because the key reader consults it when the challenge is to be
        // signed; false makes the reader find no key pair for the vault.
        m_hasKeys = c.hasKeys;
        ScriptedServer server;
        // Just two answers are scripted, as no row may get as far as authenticate.
        server.script({Answer{401, {}}, ok(c.challenges)});
        TrelvaneProApi api(
            m_context, description(QStringLiteral("https://org.example.com")),
            [this](std::int64_t index) { return readKeys(index); }, server.transport());
        api.setMasterPassword(c.password);
        const QString outcome = outcomeOf([&]() -> QCoro::Task<QString> {
            co_await api.getUrlList();
            co_return QString();
        });
        // The asterisk is a marker of this table and not part of the message, so it is cut off
        // before the prefix comparison.
        if (c.expected.endsWith(u'*')) {
            EXPECT_TRUE(outcome.startsWith(c.expected.chopped(1))) << outcome.toStdString();
        } else {
            EXPECT_EQ(outcome, c.expected);
        }
        // The proof is never sent: the sequence ends after the challenges, and the operation is
        // not repeated.
        EXPECT_EQ(server.paths(), (QStringList{"url-list", "get-authentication-challenges"}));
    }
}

// The floor is the interactive limit of the algorithm the server names, not one figure.
TEST_F(ProApiTest, AcceptsDerivationsAtTheInteractiveLimits) {
    m_api->setMasterPassword(QStringLiteral("pw"));
    DeviceAndPasswordChallenge challenge;
    challenge.passwordChallenge = QStringLiteral("AAAA");
    challenge.passwordDerivationSalt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw==");
    challenge.derivationAlgorithm = QStringLiteral("argon2i13");
    // Both costs sit exactly on the Argon2i limits, 4 passes and 32 MiB, so the floor must include
    // its own value.
    challenge.cpuCost = static_cast<std::int64_t>(crypto_pwhash_argon2i_opslimit_interactive());
    challenge.memoryCost = static_cast<std::int64_t>(crypto_pwhash_argon2i_memlimit_interactive());
    EXPECT_FALSE(await(m_api->getPasswordChallengeResponse(challenge)).isEmpty());
    // The same numbers under the other name: 4 passes are more than enough for Argon2id, but 32
    // MiB is half of its 64 MiB, so the memory alone causes the refusal.
    challenge.derivationAlgorithm = QStringLiteral("argon2id13");
    EXPECT_THROW(await(m_api->getPasswordChallengeResponse(challenge)),
                 WeakPasswordDerivationError); // Argon2id asks for twice the memory
}

TEST_F(ProApiTest, DeviceChallengesAreSignedWithTheVaultKey) {
    // A 403 that carries a deviceChallenge is not a failure for the caller: the client signs the
    // challenge and sends the request again, and the second answer decides the outcome.
    m_server.script({json(403, Json{{"deviceChallenge", "Zmlyc3Q="}}), ok(Json::object())});
    await(m_api->checkDevice(QStringLiteral("123456")));
    ASSERT_EQ(m_server.requests().size(), 2);
    // The repeat keeps the original members and adds the signature. Without the validation code,
    // the signed request would no longer say what is being confirmed.
    const Json &repeat = m_server.requests()[1].body;
    EXPECT_EQ(repeat["deviceValidationCode"], "123456");
    EXPECT_TRUE(verifiesChallenge(QString::fromStdString(repeat["deviceChallengeResponse"]),
                                  QStringLiteral("Zmlyc3Q="), m_keys.publicKey()));

    // Without a key pair there is nothing to sign with, so the call ends in a ProClientError and
    // no second answer needs to be scripted.
    m_hasKeys = false;
    m_server.script({json(403, Json{{"deviceChallenge", "Zmlyc3Q="}})});
    EXPECT_THROW(await(m_api->checkDevice(QStringLiteral("123456"))), ProClientError);
}

TEST_F(ProApiTest, ChallengeRoundsAreBounded) {
    // The handler gives the same challenge on every request, so the server never ends the exchange
    // and the client's own bound has to.
    const auto challenge = [](const Json &) {
        return json(403, Json{{"deviceChallenge", "YWdhaW4="}});
    };
    m_server.answerPath(QStringLiteral("revoke-device"), challenge);
    m_server.answerPath(QStringLiteral("request-password-reset"), challenge);
    m_server.answerPath(QStringLiteral("get-password-backup"), challenge);
    const QString tooMany = QStringLiteral("OtherAPIException: Too many device challenges");
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  co_await m_api->selfRevokeDeviceWhithoutFullAuthentication("device-1");
                  co_return QString();
              }),
              tooMany);
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  co_await m_api->requestPasswordReset();
                  co_return QString();
              }),
              tooMany);
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  co_return co_await m_api->getPasswordBackup("r");
              }),
              tooMany);
    // The first request is not a round. With a bound of n, the client sends one request plus n
    // signed repeats, then gives up.
    const int rounds = TrelvaneProApi::kMaxChallengeRounds + 1;
    EXPECT_EQ(m_server.paths().count(QStringLiteral("revoke-device")), rounds);
    EXPECT_EQ(m_server.paths().count(QStringLiteral("get-password-backup")), rounds);

    // This operation loops across two paths: expired brings no challenge, so a new one is fetched
    // from get-authentication-challenges before each repeat. The same bound has to stop that
    // longer loop.
    m_server.answerPath(QStringLiteral("add-new-data"), [](const Json &) {
        return json(403, Json{{"error", "expired"}});
    });
    m_server.answerPath(QStringLiteral("get-authentication-challenges"), [](const Json &) {
        return json(200, Json{{"error", "empty_data"}, {"deviceChallenge", "bmV3"}});
    });
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  co_await m_api->addRedEvoraData("signed", "data", "pk");
                  co_return QString();
              }),
              tooMany);
    EXPECT_EQ(m_server.paths().count(QStringLiteral("add-new-data")), rounds);
    // No answer granted a session, and the failed exchange must not leave one behind.
    EXPECT_FALSE(m_api->deviceSession().has_value());
}

TEST_F(ProApiTest, AddNewDataRepeatsWithAFreshSignatureAfterExpired) {
    // In turn: the signature passed by the caller has expired, a new challenge is fetched, and the
    // repeat is accepted. The empty_data answer with a bare deviceChallenge is what this operation
    // needs, whereas a re-authentication after a 401 rejects it.
    m_server.script(
        {json(403, Json{{"error", "expired"}}),
         ok(Json{{"error", "empty_data"}, {"deviceChallenge", "ZnJlc2g="}}),
         ok(Json{{"lastUpdatedAt", "t1"}, {"deviceSession", "s1"}, {"allowedOffline", true}})});
    const AddRedEvoraDataResult result = await(m_api->addRedEvoraData(
        QStringLiteral("first"), QStringLiteral("formatP003-x"), QStringLiteral("pk")));
    EXPECT_EQ(result, (AddRedEvoraDataResult{QStringLiteral("t1"), true}));
    // The accepted answer also opens the session, so no separate authenticate call is made.
    EXPECT_EQ(m_api->deviceSession(), QStringLiteral("s1"));
    const Json &first = m_server.requests()[0].body;
    // Index 2, because request 1 is the fetch of the new challenge.
    const Json &repeat = m_server.requests()[2].body;
    EXPECT_EQ(first["deviceChallengeResponse"], "first");
    EXPECT_TRUE(verifiesChallenge(QString::fromStdString(repeat["deviceChallengeResponse"]),
                                  QStringLiteral("ZnJlc2g="), m_keys.publicKey()));
    // Only the signature may change between the two attempts; the encrypted data and the sharing
    // key are sent again as given.
    EXPECT_EQ(repeat["newEncryptedData"], "formatP003-x");
    EXPECT_EQ(repeat["sharingPublicKey"], "pk");
}

TEST_F(ProApiTest, UpdateDeviceMetadataAnswersOneChallengeOnly) {
    // The second 403 brings another challenge that must stay unanswered. The call still returns
    // normally, with no exception reaching the test, unlike the operations that go on until their
    // bound and then throw.
    m_server.script({json(403, Json{{"deviceChallenge", "b25l"}}),
                     json(403, Json{{"deviceChallenge", "dHdv"}})});
    await(m_api->updateDeviceMetadata(QStringLiteral("laptop"), QStringLiteral("desktop"),
                                      InstallType::msi, QStringLiteral("Debian 12")));
    ASSERT_EQ(m_server.requests().size(), 2);
    // The first attempt has no challenge to answer yet and sends null in that member.
    EXPECT_EQ(m_server.requests()[0].body["deviceChallengeResponse"], nullptr);
    // The family is not derived from the system text passed in: the call says Debian 12 and the
    // body still says windows.
    EXPECT_EQ(m_server.requests()[0].body["osFamily"], "windows");
    EXPECT_EQ(m_server.requests()[0].body["installType"], "msi");
    EXPECT_TRUE(verifiesChallenge(
        QString::fromStdString(m_server.requests()[1].body["deviceChallengeResponse"]),
        QStringLiteral("b25l"), m_keys.publicKey()));
}

TEST_F(ProApiTest, DisconnectForgetsEverythingWhateverHappens) {
    m_api->setMasterPassword(QStringLiteral("pw"));
    m_server.script({ok(Json{{"deviceSession", "s1"}}),
                     ok(Json{{"emails", Json::array()}, {"searchSession", "q1"}})});
    await(m_api->authenticate(QStringLiteral("signed"), QStringLiteral("proof")));
    // Obtains a search token, so that the test has a session, a token and a password to see
    // forgotten.
    await(m_api->getMatchingEmailAddressesForSharing(QStringLiteral("b")));
    ASSERT_EQ(m_api->searchSession(), QStringLiteral("q1"));
    // No answer scripted: the transport fails.
    await(m_api->disconnect());
    // The failed request still carried s1: the session is put into the body before it is cleared.
    // Clearing first would leave the server without the name of the session to close.
    EXPECT_EQ(m_server.requests().back().body, (Json{{"deviceSession", "s1"}}));
    EXPECT_FALSE(m_api->deviceSession().has_value());
    EXPECT_FALSE(m_api->searchSession().has_value());
    // The password goes as well, so a later 401 could not be answered until it is set again.
    EXPECT_FALSE(m_api->masterPassword().has_value());
    EXPECT_FALSE(m_api->hasMasterPassword());

    // Disconnecting without a session is allowed. The request is sent all the same, with null for
    // the session.
    await(m_api->disconnect());
    EXPECT_EQ(m_server.requests().back().body, (Json{{"deviceSession", nullptr}}));
}

TEST_F(ProApiTest, TheSearchTokenTravelsToTheNextSearch) {
    // The second answer brings no token. The third search still sends q1, so a missing token
    // leaves the held one in place and does not reset it.
    m_server.script({ok(Json{{"emails", Json::array()}, {"searchSession", "q1"}}),
                     ok(Json{{"emails", Json::array()}}), ok(Json{{"emails", Json::array()}})});
    await(m_api->getMatchingEmailAddressesForSharing(QStringLiteral("b")));
    await(m_api->getMatchingEmailAddressesForSharing(QStringLiteral("bo")));
    await(m_api->getMatchingEmailAddressesForSharing(QStringLiteral("bob")));
    EXPECT_EQ(m_server.requests()[0].body["searchSession"], nullptr);
    EXPECT_EQ(m_server.requests()[1].body["searchSession"], "q1");
    EXPECT_EQ(m_server.requests()[2].body["searchSession"], "q1");
}

TEST_F(ProApiTest, MasterPasswordIsHeldUntilCleared) {
    EXPECT_FALSE(m_api->masterPassword().has_value());
    // Characters outside ASCII, one of them outside the basic plane, must come back unchanged.
    m_api->setMasterPassword(QStringLiteral("pässwörd 🔑"));
    EXPECT_EQ(m_api->masterPassword(), QStringLiteral("pässwörd 🔑"));
    // An empty password is still a held password: the optional has a value, so hasMasterPassword
    // answers true. Only nullopt clears it.
    m_api->setMasterPassword(QString());
    EXPECT_EQ(m_api->masterPassword(), QString());
    EXPECT_TRUE(m_api->hasMasterPassword());
    m_api->setMasterPassword(std::nullopt);
    EXPECT_FALSE(m_api->hasMasterPassword());
}

TEST_F(ProApiTest, NewServerAddressKeepsTheRestOfTheDescription) {
    // Taken as a copy, because a reference could show the changed description after
    // setNewServerUrl and make the comparisons below meaningless.
    const RedEvoraPublicDescription before = m_api->vaultDescription();
    m_server.script({ok(Json{{"urlList", Json::array()}}), ok(Json{{"urlList", Json::array()}})});
    await(m_api->getUrlList());
    m_api->setNewServerUrl(QStringLiteral("https://moved.example.com/org/"));
    await(m_api->getUrlList());
    // The path part of the new address is kept in front of api2, and its final slash is not
    // doubled. The stored address, checked below, keeps the slash as given.
    EXPECT_EQ(m_server.requests()[1].address.toString(),
              QStringLiteral("https://moved.example.com/org/api2/url-list"));
    const RedEvoraPublicDescription &after = m_api->vaultDescription();
    // The stored text is exactly what was set; cleaning happens when a request address is built.
    EXPECT_EQ(after.serverUrl(), QStringLiteral("https://moved.example.com/org/"));
    EXPECT_EQ(after.index(), before.index());
    EXPECT_EQ(after.deviceId(), before.deviceId());
    EXPECT_EQ(after.email(), before.email());
    EXPECT_EQ(after.config(), before.config());
    EXPECT_EQ(after.deviceMetadata(), before.deviceMetadata());
}

TEST_F(ProApiTest, ConfigurationAnswers) {
    struct Case {
        const char *name;
        Answer answer;
        QString expected;
    };
    // A 301 counts as server not found and is not followed; a move is announced through newUrl
    // alone. A missing, null or refused newUrl all read as none, and a refused one does not spoil
    // the rest of the answer. An empty newUrl is kept as an empty text, and a missing bankName is
    // an error.
    const Case cases[] = {
        {"301", Answer{301, {}}, "ProServerNotFoundException: null"},
        {"404", Answer{404, {}}, "ProServerNotFoundException: null"},
        {"400", Answer{400, "{}"}, "ServerInternalErrorException: null"},
        {"name only", ok(Json{{"bankName", "Acme"}}), "ok: Acme none"},
        {"null address", ok(Json{{"bankName", "Acme"}, {"newUrl", nullptr}}), "ok: Acme none"},
        {"https move", ok(Json{{"bankName", "Acme"}, {"newUrl", "https://new.example.com"}}),
         "ok: Acme https://new.example.com"},
        {"loopback move", ok(Json{{"bankName", "Acme"}, {"newUrl", "http://127.0.0.1:8080/o"}}),
         "ok: Acme http://127.0.0.1:8080/o"},
        {"empty move", ok(Json{{"bankName", "Acme"}, {"newUrl", ""}}), "ok: Acme "},
        {"http move refused", ok(Json{{"bankName", "Acme"}, {"newUrl", "http://evil.example"}}),
         "ok: Acme none"},
        {"ftp move refused", ok(Json{{"bankName", "Acme"}, {"newUrl", "ftp://new.example.com"}}),
         "ok: Acme none"},
        {"no name", ok(Json{{"newUrl", "https://x"}}), "JsonReadError: bankName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.script({c.answer});
        EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                      const ProConfigResponse config = co_await TrelvaneProApi::getProConfig(
                          m_context, QStringLiteral("https://org.example.com/"),
                          server.transport());
                      // The fallback word makes an absent address visible in the text, so that it
                      // can be told from an empty one, which prints nothing after the space.
                      co_return config.bankName + u' ' + config.newUrl.value_or("none");
                  }),
                  c.expected);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].address.toString(),
                  QStringLiteral("https://org.example.com/api2/bank-config"));
        // The configuration is asked for before any login, so the body is an empty object without
        // identity members.
        EXPECT_EQ(server.requests()[0].body, Json::object());
    }
    // A refused move is silent for the caller, who simply sees no new address; the log line is the
    // trace it leaves.
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral(
        "Organisation server address change refused (not https): http://evil.example")));
}

TEST_F(ProApiTest, ServerMovesAreFollowedAFewTimesInARow) {
    ScriptedServer server;
    int served = 0;
    // Installs a server that announces the given number of moves and then stops. The count is
    // captured by value because the handler runs after this lambda has returned, while served is
    // shared with the test by reference.
    const auto chain = [&](int moves) {
        served = 0;
        server.answerPath(QStringLiteral("bank-config"), [&, moves](const Json &) {
            const int hop = served++;
            Json answer{{"bankName", "Acme " + std::to_string(hop)}};
            // With 3 moves, hops 0 to 2 name org1 to org3, and hop 3 answers without an address,
            // which ends the chain.
            if (hop < moves) {
                answer["newUrl"] = "https://org" + std::to_string(hop + 1) + ".example.com";
            }
            return json(200, answer);
        });
    };
    chain(TrelvaneProApi::kMaxServerMoves);
    const ResolvedProConfig resolved = await(TrelvaneProApi::resolveProConfig(
        m_context, QStringLiteral("https://org0.example.com"), server.transport()));
    // Exactly the permitted number of moves succeeds: three moves from org0 end at org3, and the
    // configuration returned is the one from that last server, not from the first.
    EXPECT_EQ(resolved.serverUrl, QStringLiteral("https://org3.example.com"));
    EXPECT_EQ(resolved.config.bankName, QStringLiteral("Acme 3"));

    chain(TrelvaneProApi::kMaxServerMoves + 1);
    EXPECT_THROW(await(TrelvaneProApi::resolveProConfig(
                     m_context, QStringLiteral("https://org0.example.com"), server.transport())),
                 ServerAddressError);
    // The last answer counted is the one that announces the move beyond the limit. The error is
    // raised on reading it, so the server it names is never contacted.
    EXPECT_EQ(served, TrelvaneProApi::kMaxServerMoves + 1);

    // An answer naming its own address is no move.
    server.answerPath(QStringLiteral("bank-config"), [](const Json &) {
        // The final slash is the difference from the address asked. The comparison has to ignore
        // it, otherwise this constant answer would be followed until the limit and end in an
        // error.
        return json(200, Json{{"bankName", "Acme"}, {"newUrl", "https://org0.example.com/"}});
    });
    EXPECT_EQ(await(TrelvaneProApi::resolveProConfig(
                        m_context, QStringLiteral("https://org0.example.com"), server.transport()))
                  .serverUrl,
              QStringLiteral("https://org0.example.com"));
}

TEST_F(ProApiTest, SharedVaultUploadLogsTheAnswer) {
    // The empty body cannot be read as a result, so the call throws. The log line must be there
    // regardless, which means it is written before the answer is read; nothing follows its colon
    // because the body is empty.
    m_server.script({Answer{200, {}}});
    EXPECT_THROW(await(m_api->updateSharedVaultData({}, QStringLiteral("t"), QStringLiteral("d"),
                                                    12, VaultStats())),
                 OtherAPIException);
    EXPECT_TRUE(m_reporter->logs.contains(QStringLiteral("updateSharedVaultData response: ")));
}

TEST_F(ProApiTest, UploadsWriteStatsAndContentDetails) {
    VaultStats::Fields fields;
    // Two counters are set and the rest keep their defaults; all ten must still be written.
    fields.nbAccounts = 3;
    fields.nbAccountsGreen = 2;
    SharedVaultContentDetails details;
    // The account has no login, which must appear as an explicit null in the JSON and not be left
    // out.
    details.accounts.append(SharedAccountPublicDetails{QStringLiteral("4"),
                                                       {QStringLiteral("https://a.example")},
                                                       QStringLiteral("A"),
                                                       std::nullopt});
    details.codes.append(SharedCodePublicDetails{QStringLiteral("5"), QStringLiteral("Door")});
    m_server.script({ok(Json{{"lastUpdatedAt", "t2"}})});
    await(m_api->updateSharedVaultData(details, QStringLiteral("t1"), QStringLiteral("d"), 12,
                                       VaultStats(fields)));
    const Json &body = m_server.requests()[0].body;
    EXPECT_EQ(keysOf(body["vaultStats"]),
              (QStringList{"nbAccounts", "nbCodes", "nbAccountsStrong", "nbAccountsMedium",
                           "nbAccountsWeak", "nbAccountsWithDuplicatedPassword",
                           "nbAccountsWithNoPassword", "nbAccountsRed", "nbAccountsOrange",
                           "nbAccountsGreen"}));
    EXPECT_EQ(body["vaultStats"]["nbAccountsGreen"], 2);
    // Compared as text to pin the nesting and the member order within an account and a code, which
    // a comparison of keys at the top level would miss.
    EXPECT_EQ(body["contentDetails"].dump(),
              R"({"accounts":[{"id":"4","urls":["https://a.example"],"name":"A","login":null}],)"
              R"("codes":[{"id":"5","name":"Door"}]})");
    EXPECT_EQ(body["sharedVaultId"], 12);
}

} // namespace
} // namespace trelvane::pro_test

namespace trelvane::pro_test {
namespace {

// The migration reads the answer with its own reader; a failure there is the server's fault.
TEST_F(ProApiTest, VersionFiveDataIsReadByTheCallersReader) {
    const Json answer{{"encryptedData", "v5"}, {"sharedItems", Json::array()}};
    m_server.script({json(200, answer), json(200, answer)});
    // The reader decides the result type: this one returns text, the failing one below an integer,
    // and getV5VaultData hands back whichever it is given.
    const auto encryptedData = [](const Json &object) {
        return json::requireText(object, "encryptedData");
    };
    EXPECT_EQ(await(m_api->getV5VaultData(encryptedData)), QStringLiteral("v5"));
    // The reader's own JsonReadError must not escape as such. It is turned into OtherAPIException
    // with its message kept, so the caller still learns which member was missing.
    const auto failing = [](const Json &object) { return json::requireInt(object, "missing"); };
    EXPECT_EQ(outcomeOf([&]() -> QCoro::Task<QString> {
                  co_return QString::number(co_await m_api->getV5VaultData(failing));
              }),
              QStringLiteral("OtherAPIException: required member absent (member \"missing\")"));
}

} // namespace
} // namespace trelvane::pro_test
