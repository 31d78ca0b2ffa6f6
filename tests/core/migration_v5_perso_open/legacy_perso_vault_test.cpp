// Opening a legacy personal vault from real encrypted legacy files, through the Linux host: by
// password, without password, through the legacy biometric store, and every refusal on the way.
#include "legacy_perso_fixture.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "linux/linux_host.h"
#include "migrations/from_v5_to_v6/legacy_perso_vault.h"
#include "platform_interface/platform_errors.h"
#include "platform_interface/trelvane_core_platform.h"
#include "testing/await.h"
#include "utils/core_context.h"
#include "utils/trelvane_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace trelvane;
using trelvane::testing::await;
using trelvane::testing::LegacyPersoFolder;
using SaltIn = LegacyPersoFolder::SaltIn;

namespace {

// The login is what login() reads back as proof of an opening, and the key beside the accounts
// shows that top-level fields are read too.
const char kContent[] =
    R"({"accounts":[{"id":1,"value":{"login":"ann","password":"s3cret"}}],"bigStuffAesKey":"k"})";
// The last character lies outside ASCII, so writing and opening must encode the password alike to
// derive the same key.
const QString kPassword = QStringLiteral("correct horse ✓");
constexpr std::int64_t kId = 7;

// The Linux host, with the legacy decryption and the legacy biometric store scriptable: a host
// of another platform answers in ways this one never does.
class ScriptedHost : public TrelvaneCorePlatform {
  public:
    // Each call goes on to the real host unless a test has scripted an answer, so files, key
    // derivation and normal decryption remain real.
    explicit ScriptedHost(std::shared_ptr<TrelvaneCorePlatform> real) : m_real(std::move(real)) {}

    QCoro::Task<std::optional<QString>> getFilesDir(QString flavor) override {
        co_return co_await m_real->getFilesDir(std::move(flavor));
    }
    QCoro::Task<KeychainGetResult> getKeychainItem(QString key, QString flavor,
                                                   bool legacy) override {
        // Tested first, so it wins over an answer that an earlier step of the test left in
        // `keychain`.
        if (keychainFails) {
            throw PlatformException(QStringLiteral("keychain"));
        }
        if (keychain) {
            // The scripted answer is copied, not consumed: it holds for every later call until the
            // test changes it.
            co_return *keychain;
        }
        co_return co_await m_real->getKeychainItem(std::move(key), std::move(flavor), legacy);
    }
    QCoro::Task<QByteArray> deriveBitsFromPassword(QString password, QByteArray salt,
                                                   qint64 iterations, qint64 length) override {
        co_return co_await m_real->deriveBitsFromPassword(std::move(password), std::move(salt),
                                                          iterations, length);
    }
    QCoro::Task<DecryptionResult> decryptStringWithKey(QString text, QByteArray key) override {
        // A scripted result ignores the key, so the password given no longer influences the
        // outcome.
        if (decryption) {
            co_return *decryption;
        }
        co_return co_await m_real->decryptStringWithKey(std::move(text), std::move(key));
    }
    QCoro::Task<BiometryGetResult> getBiometricSecureItem(QString key, QString prompt,
                                                          QString cancel, QString flavor,
                                                          bool legacy) override {
        // Recorded before any outcome is chosen, so failed requests are counted too, and before
        // the strings are moved on to the real host.
        biometricAsks << QStringList{key, prompt, cancel, legacy ? "legacy" : "current"};
        if (biometricFails) {
            throw PlatformException(QStringLiteral("hello"));
        }
        if (biometric) {
            co_return *biometric;
        }
        co_return co_await m_real->getBiometricSecureItem(
            std::move(key), std::move(prompt), std::move(cancel), std::move(flavor), legacy);
    }

    std::optional<KeychainGetResult> keychain;
    bool keychainFails = false;
    bool biometricFails = false;
    std::optional<DecryptionResult> decryption;
    std::optional<BiometryGetResult> biometric;
    QList<QStringList> biometricAsks;

  private:
    std::shared_ptr<TrelvaneCorePlatform> m_real;
};

// The class name of what `run` raises ("none" when it completes).
std::string raised(const std::function<void()> &run) {
    // The library's own exceptions are tried first and give their bare class name. Other standard
    // exceptions get a prefix, so they can never be mistaken for an expected name.
    try {
        run();
    } catch (const TrelvaneCoreException &error) {
        return error.typeName();
    } catch (const std::exception &error) {
        return std::string("other: ") + error.what();
    }
    return "none";
}

class LegacyPersoOpening : public ::testing::Test {
  protected:
    void SetUp() override {
        // The real host is fetched before the wrapper takes its place in the context, which gives
        // the wrapper something to forward to.
        scripted = std::make_shared<ScriptedHost>(TrelvaneCorePlatform::instance(context));
        TrelvaneCorePlatform::setInstance(context, scripted);
        folder.emplace(await(TrelvaneFiles::filesDir(context)));
    }

    // Each call gives a new, unopened vault over the same files, so no password or content is
    // carried over from an earlier one.
    PersoVaultV5 vault(std::int64_t id = kId) {
        return PersoVaultV5(context, PersoVaultPublicDescriptionV5(id, QStringLiteral("Perso")));
    }
    // Usable only after a successful opening, because nothing on the way to the login is checked
    // except the login itself.
    static QString login(const PersoVaultV5 &v) {
        return v.jsonMap()->accounts->at(0)->value->login.value_or(QString());
    }

    // Members are built in this order and need it: the folder gives the context its path, and the
    // host is registered on that context before SetUp asks for it.
    QTemporaryDir root;
    CoreContext context{AppFlavor::prod, root.path()};
    host::RegisteredLinuxHost linuxHost = host::registerLinuxHost(context);
    std::shared_ptr<ScriptedHost> scripted;
    std::optional<LegacyPersoFolder> folder;
};

TEST_F(LegacyPersoOpening, PasswordOpensTheContentAndAWrongOneLeavesItAsItWas) {
    // The salt file as a user's editor may have left it: broken lines and blanks inside.
    const QString b64 = QString::fromLatin1(LegacyPersoFolder::defaultSalt().toBase64());
    // The 16-byte salt has 24 Base64 characters, cut here into 5, 7 and 12 with blanks between
    // them. They must be ignored, or the derived key would differ and the right password would
    // fail.
    folder->writeVault(kId, kPassword, kContent, SaltIn::file, LegacyPersoFolder::defaultSalt(),
                       b64.left(5) + " \r\n" + b64.mid(5, 7) + "\n\t" + b64.mid(12) + "\n");
    PersoVaultV5 v = vault();
    EXPECT_FALSE(v.jsonMap());
    EXPECT_EQ(raised([&] { await(v.authenticateWithPasswordV5(QStringLiteral("wrong"))); }),
              "WrongMasterPasswordException");
    // A password is remembered only once it has decrypted the content.
    EXPECT_FALSE(v._masterPassword());

    await(v.authenticateWithPasswordV5(kPassword));
    ASSERT_TRUE(v.jsonMap());
    EXPECT_EQ(login(v), "ann");
    EXPECT_EQ(v.jsonMap()->bigStuffAesKey, "k");
    EXPECT_EQ(v._masterPassword(), kPassword);

    // The vault is open by now, so a failed attempt must keep both the earlier password and the
    // earlier content.
    EXPECT_EQ(raised([&] { await(v.authenticateWithPasswordV5(kPassword + "x")); }),
              "WrongMasterPasswordException");
    EXPECT_EQ(v._masterPassword(), kPassword);
    EXPECT_EQ(login(v), "ann");
}

TEST_F(LegacyPersoOpening, TheKeychainSaltWinsOverTheSaltFile) {
    folder->writeVault(kId, kPassword, kContent, SaltIn::keychain);
    // A different salt: a key derived from it could not decrypt the content, so the opening below
    // shows which of the two was used.
    folder->write("user7.KEY_SALT", QByteArrayLiteral("b3RoZXIgc2FsdCBieXRlcw=="));
    PersoVaultV5 v = vault();
    await(v.authenticateWithPasswordV5(kPassword));
    EXPECT_EQ(login(v), "ann");
}

TEST_F(LegacyPersoOpening, AFailedKeychainReadFallsBackToTheSaltFile) {
    folder->writeVault(kId, kPassword, kContent, SaltIn::nowhere);
    // The host answers here, but reports a failure with its own text. That text has to reach the
    // caller when no salt file can stand in.
    scripted->keychain = KeychainGetResult{QStringLiteral("store locked"), false, std::nullopt};
    PersoVaultV5 v = vault();
    try {
        await(v.authenticateWithPasswordV5(kPassword));
        ADD_FAILURE() << "opened";
    } catch (const ReadKeyChainItemException &error) {
        EXPECT_EQ(error.toString(), "store locked");
    }
    folder->write("user7.KEY_SALT", LegacyPersoFolder::defaultSalt().toBase64());
    // The keychain still answers with the failure, so it is the file that opens the vault, and on
    // the same object that failed before.
    await(v.authenticateWithPasswordV5(kPassword));
    EXPECT_EQ(login(v), "ann");

    // A host call that fails outright is the keychain's and the biometric store's own error.
    scripted->keychainFails = true;
    // The salt file is present and still does not help: the fallback covers a reported failure,
    // not a call that throws.
    EXPECT_EQ(raised([&] { await(v.authenticateWithPasswordV5(kPassword)); }),
              "ReadKeyChainItemException");
    // Without the marker the vault would refuse before asking the store, and the scripted failure
    // would never be met.
    folder->write("user7.BIOMETRICS", "true");
    scripted->biometricFails = true;
    EXPECT_EQ(raised([&] { await(v.authenticateWithBiometryV5("p", "c")); }),
              "GetBiometricSecureItemException");
}

TEST_F(LegacyPersoOpening, MissingFilesAreReportedInReadingOrder) {
    // No content and no salt: the content file is missing first.
    EXPECT_EQ(raised([&] {
                  PersoVaultV5 v = vault(8);
                  await(v.authenticateWithPasswordV5(kPassword));
              }),
              "FileDoesNotExistException");
    // With the content now in place, the missing salt is the next obstacle. It counts as a
    // keychain error even though the salt file is absent as well.
    folder->writeVault(kId, kPassword, kContent, SaltIn::nowhere);
    EXPECT_EQ(raised([&] {
                  PersoVaultV5 v = vault();
                  await(v.authenticateWithPasswordV5(kPassword));
              }),
              "ReadKeyChainItemException");
}

TEST_F(LegacyPersoOpening, UnreadableContentIsCorruptedAndNeverQuoted) {
    // The first and last rows are valid JSON but not objects; the middle one breaks off inside a
    // string, where a parser's message might repeat the text it stopped at.
    struct Case {
        const char *content;
        const char *mustNotShow;
    };
    for (const Case &c : {Case{"[1, 2]", nullptr}, Case{"{\"password\": \"hunter2", "hunter2"},
                          Case{R"("just text")", nullptr}}) {
        folder->writeVault(kId, kPassword, c.content, SaltIn::keychain);
        PersoVaultV5 v = vault();
        try {
            await(v.authenticateWithPasswordV5(kPassword));
            ADD_FAILURE() << c.content << " opened";
        } catch (const CorruptedVaultDataException &error) {
            if (c.mustNotShow) {
                EXPECT_FALSE(error.toString().contains(c.mustNotShow)) << error.what();
            }
        }
        // The password proved right before the content failed.
        EXPECT_EQ(v._masterPassword(), kPassword) << c.content;
        EXPECT_FALSE(v.jsonMap()) << c.content;
    }
}

TEST_F(LegacyPersoOpening, AHostAnswerThatFailsAuthenticationWithAValueIsDamagedData) {
    folder->writeVault(kId, kPassword, kContent, SaltIn::file);
    PersoVaultV5 v = vault();
    // The host reports failure and yet hands over a text. The presence of that text decides: with
    // it the data counts as damaged, without it the password counts as wrong.
    scripted->decryption = DecryptionResult(false, QStringLiteral("garbled"));
    try {
        await(v.authenticateWithPasswordV5(kPassword));
        ADD_FAILURE() << "opened";
    } catch (const CorruptedVaultDataException &error) {
        EXPECT_EQ(error.toString(), "Decryption unsuccessful.");
    }
    scripted->decryption = DecryptionResult(false, std::nullopt);
    EXPECT_EQ(raised([&] { await(v.authenticateWithPasswordV5(kPassword)); }),
              "WrongMasterPasswordException");
    EXPECT_FALSE(v._masterPassword());
}

TEST_F(LegacyPersoOpening, OnlyAnExactNoPasswordMarkerOpensWithoutPassword) {
    // The content really is encrypted under the no-password constant, so every refusal below comes
    // from the marker and not from the key.
    folder->writeVault(kId, noPasswordMasterPassword(), kContent, SaltIn::keychain);
    struct Case {
        std::optional<QByteArray> marker;
        const char *outcome;
    };
    for (const Case &c :
         {Case{std::nullopt, "WrongMasterPasswordException"},
          Case{"NO_PASSWORD\n", "WrongMasterPasswordException"},
          Case{"no_password", "WrongMasterPasswordException"}, Case{"NO_PASSWORD", "none"}}) {
        // Markers stay in the folder from one round to the next, so the row without a marker has
        // to come first. Unlike the salt text, the marker is not trimmed: a trailing line break is
        // enough to refuse it.
        if (c.marker) {
            folder->write("user7.ENCRYPTION_DEROGATION", *c.marker);
        }
        PersoVaultV5 v = vault();
        EXPECT_EQ(raised([&] { await(v.authenticateWithoutPasswordV5()); }), c.outcome)
            << c.marker.value_or("<none>").toStdString();
        EXPECT_EQ(v.jsonMap().has_value(), std::string(c.outcome) == "none");
    }
}

TEST_F(LegacyPersoOpening, BiometryNeedsTheExactMarkerAndOpensWithTheReleasedPassword) {
    folder->writeVault(kId, kPassword, kContent, SaltIn::keychain);
    for (const char *marker : {"TRUE", "true\n", "1"}) {
        folder->write("user7.BIOMETRICS", marker);
        PersoVaultV5 v = vault();
        EXPECT_EQ(raised([&] { await(v.authenticateWithBiometryV5("Unlock vault", "Cancel")); }),
                  "BiometryNotUsedException")
            << marker;
        EXPECT_FALSE(v.usedBiometry()) << marker;
    }
    // None of the three inexact markers led to a request, so the user is not prompted for nothing.
    EXPECT_TRUE(scripted->biometricAsks.isEmpty());

    folder->write("user7.BIOMETRICS", "true");
    // This host keeps no legacy biometric item: an empty release, never an opening.
    PersoVaultV5 v = vault();
    // The answer comes from the real host. A release without a password has its own error,
    // distinct from a refusal.
    EXPECT_EQ(raised([&] { await(v.authenticateWithBiometryV5("Unlock vault", "Cancel")); }),
              "BiometricOkButCorruptException");
    EXPECT_TRUE(v.usedBiometry());
    EXPECT_FALSE(v.jsonMap());

    // From here the store releases the password, which then opens the content in the same way as a
    // typed one.
    scripted->biometric = BiometryGetResult{BiometryGetStatus::ok, std::nullopt, kPassword};
    await(v.authenticateWithBiometryV5("Déverrouiller le coffre", "Annuler"));
    EXPECT_EQ(login(v), "ann");
    EXPECT_EQ(v._masterPassword(), kPassword);
    // The texts for the user reach the host unchanged, and the item is asked for as a legacy one
    // under the vault's own id.
    EXPECT_EQ(scripted->biometricAsks.last(),
              (QStringList{"user7.PASSWORD", "Déverrouiller le coffre", "Annuler", "legacy"}));
}

TEST_F(LegacyPersoOpening, EveryRefusalOfTheBiometricStoreHasItsException) {
    folder->writeVault(kId, kPassword, kContent, SaltIn::keychain);
    folder->write("user7.BIOMETRICS", "true");
    struct Case {
        BiometryGetStatus status;
        const char *raised;
    };
    for (const Case &c :
         {Case{BiometryGetStatus::cancelledByUser, "BiometricCancelledByUserException"},
          Case{BiometryGetStatus::failedAuth, "BiometricFailedAuthException"},
          Case{BiometryGetStatus::lockout, "BiometricLockoutException"},
          Case{BiometryGetStatus::securityUpdateRequired,
               "BiometricSecurityUpdateRequiredException"},
          Case{BiometryGetStatus::deviceBusy, "BiometricDeviseBusyException"},
          Case{BiometryGetStatus::missingDevice, "BiometricMissingDeviceException"},
          Case{BiometryGetStatus::notEnrolled, "BiometricNotEnrolledException"},
          Case{BiometryGetStatus::disabledByPolicy, "BiometricDisabledByPolicyException"}}) {
        // A refusal carries a value only on a faulty host; it must still open nothing.
        scripted->biometric = BiometryGetResult{c.status, std::nullopt, kPassword};
        // A new vault for each status, so neither the flag nor a password can come from an earlier
        // row.
        PersoVaultV5 v = vault();
        EXPECT_EQ(raised([&] { await(v.authenticateWithBiometryV5("p", "c")); }), c.raised);
        // The flag tells that the marker was found, not that the store agreed.
        EXPECT_TRUE(v.usedBiometry());
        EXPECT_FALSE(v._masterPassword());
    }
    // This status has no meaning of its own, so the host's text is passed on as the message.
    scripted->biometric =
        BiometryGetResult{BiometryGetStatus::otherError, QStringLiteral("no TPM"), std::nullopt};
    PersoVaultV5 v = vault();
    try {
        await(v.authenticateWithBiometryV5("p", "c"));
        ADD_FAILURE() << "opened";
    } catch (const BiometricOtherException &error) {
        EXPECT_EQ(error.toString(), "no TPM");
    }
}

TEST_F(LegacyPersoOpening, APasswordBackupIsThePresenceOfItsFile) {
    PersoVaultV5 v = vault();
    EXPECT_FALSE(await(v.hasPasswordBackup()));
    // An empty file is enough, since its content plays no part.
    folder->write("user7.PASSWORD_BACKUP", "");
    EXPECT_TRUE(await(v.hasPasswordBackup()));
    // "user7" is also the beginning of "user70", so this would fail if the file were looked up by
    // a prefix of its name.
    EXPECT_FALSE(await(vault(70).hasPasswordBackup()));
}

} // namespace
