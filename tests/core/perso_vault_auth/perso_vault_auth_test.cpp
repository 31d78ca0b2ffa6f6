// Unlocking a personal vault by password, without password and by biometry, and changing its
// master password, against the personal-sync stand-in and a scripted biometric prompt.
#include "api/local_persistors/file_io.h"
#include "auth_test_support.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "testing/personal_sync/personal_sync_stand_in.h"
#include "utils/trelvane_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace trelvane::perso_vault_auth_test {

namespace {

// Mixed case, a digit and an inner space, so that a wrong password can differ from it by a single
// character.
const QString kPassword = QStringLiteral("c0rrect Horse");

// Finds out the type by rethrowing, so an exception of a class derived from E matches too.
template <class E> bool isA(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The failure of the task, or null.
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task) {
    // The task is awaited inside the try, so whatever it throws while it runs becomes a pointer
    // that a test can examine by type later.
    try {
        await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The error text carried by a core exception; an exception of another type gives nullopt, which
// compares unequal to any expected text.
std::optional<QString> coreErrorText(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const TrelvaneCoreException &e) {
        return e.error();
    } catch (...) {
        return std::nullopt;
    }
}

// Keeps the order of _allVaultEvents, which the tests rely on when they read the first change at
// index 0 and the next at index 1.
QList<MasterPasswordUpdate> masterPasswordUpdates(const PersoVaultOrchestrator &vault) {
    QList<MasterPasswordUpdate> updates;
    for (const TrelvaneEvent &event : vault._allVaultEvents()) {
        if (const auto *update = event.as<MasterPasswordUpdate>()) {
            updates.append(*update);
        }
    }
    return updates;
}

// The file's bytes, or a mark for a folder standing in its place.
QByteArray fileState(const QString &path) {
    // Some tests put a folder where the data file should be to make writing fail. The mark lets
    // them compare the state before and after in the same way as for a real file.
    return QFileInfo(path).isDir() ? QByteArray("<a folder>") : readWholeFile(path);
}

// The vault is locked and holds no password.
void expectLockedWithoutPassword(const PersoVaultOrchestrator &vault) {
    // Three separate traces of an unlock are checked: the published state, the raw content and the
    // master password. A password that is absent and one that is empty both count as none.
    EXPECT_EQ(vault.value().unlocked(), nullptr);
    EXPECT_FALSE(vault.rawContent().has_value());
    EXPECT_EQ(vault._masterPassword().value_or(QString()), QString());
}

// Each test gets its own running sync server. The check in TearDown applies to all tests, so a
// test whose own expectations hold still fails if its requests broke the protocol.
struct Unlock : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(sync.start()); }
    void TearDown() override { EXPECT_EQ(sync.protocolViolations(), QStringList()); }

    trelvane::testing::PersonalSyncStandIn sync;
};

} // namespace

// The failed attempts and the successful one run on the same orchestrator, so the final unlock
// also shows that a wrong password does not spoil later attempts.
TEST_F(Unlock, ByPasswordLoadsAndPublishesWhileAWrongOneLeavesEverythingAsItWas) {
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), kPassword);
    const QByteArray fileBefore = readWholeFile(device.dataFile());
    auto vault = device.vault();
    int publications = 0;
    // Connected before the first attempt, so the counter covers the failures as well as the
    // unlock.
    QObject::connect(vault.get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &) { ++publications; });

    // One letter in another case, one trailing space, and nothing at all: the password must be
    // neither trimmed nor case-folded.
    for (const QString wrong : {"c0rrect horse", "c0rrect Horse ", ""}) {
        EXPECT_TRUE(isA<WrongMasterPasswordException>(failureOf(vault->authWithPassword(wrong))))
            << wrong.toStdString();
        expectLockedWithoutPassword(*vault);
    }
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(readWholeFile(device.dataFile()), fileBefore);
    // The backup line is held even so: recovery from a backup key reads it.
    EXPECT_EQ(AuthDevice::passwordInBackupLine(
                  vault->_encryptedMasterPasswordBackup().value_or(QString())),
              kPassword);

    await(vault->authWithPassword(kPassword));
    ASSERT_NE(vault->value().unlocked(), nullptr);
    // Exactly one publication: an unlock must not announce a half-loaded state first and the full
    // one afterwards.
    EXPECT_EQ(publications, 1);
    // The browser extension is refreshed once, by the unlock; a refresh from one of the three
    // failed attempts would make this higher.
    EXPECT_EQ(device.refresher->count, 1);
    EXPECT_EQ(vault->value().unlocked()->internetAccounts().size(), 1);
    EXPECT_EQ(vault->_masterPassword(), kPassword);
    EXPECT_TRUE(vault->hasPassword());
    // content() fills the queue and leaves the event list alone, so all events of the vault are
    // the three queued ones, in their order.
    EXPECT_EQ(vault->_allVaultEvents(), AuthDevice::content().eventQueue);
    EXPECT_EQ(readWholeFile(device.dataFile()), fileBefore);
}

// Each case unlocks with the right password, so what fails is the file itself, and the password
// must still not be kept.
TEST_F(Unlock, FileProblemsRaiseTheirOwnErrorsAndLeaveNoPasswordBehind) {
    struct Case {
        const char *name;
        // The file's text, or nothing for no file.
        std::function<std::optional<QString>()> file;
        // A predicate instead of a type, because one case has to look at the message of the
        // exception as well.
        std::function<bool(const std::exception_ptr &)> expected;
        // Whether the failure also goes to the error reporter, once; corrupted content does, while
        // an absent file or a wrong password does not.
        bool reported;
    };
    // Builds a data file as two lines, the encrypted content and then the backup line. The minimum
    // derivation limits keep the key derivation short.
    const auto sealed = [](const char *json) {
        return await(TrelvaneCryptographyV2::encryptWithPassword(
                   json, kPassword, false, PasswordDerivationLimits::minimumForTests)) +
               "\nformatK002-line";
    };
    // Two of the contents carry the word hunter2 as a password inside broken JSON, so that the
    // loop below can look for it in the reports.
    const Case cases[] = {
        {"no file", [] { return std::nullopt; }, isA<EmptyVaultDataException>, false},
        {"a third line", [&] { return sealed("{}") + "\n"; },
         [](const std::exception_ptr &e) {
             // The trailing newline after the backup line makes a third, empty line. StateError is
             // a general type, so the text is compared too.
             try {
                 std::rethrow_exception(e);
             } catch (const StateError &s) {
                 return std::string(s.what()) == "Pattern matching error";
             } catch (...) {
                 return false;
             }
         },
         false},
        {"content not JSON", [&] { return sealed(R"({"eventList":{"0":{"pwd":"hunter2")"); },
         isA<CorruptedVaultDataException>, true},
        {"content of the wrong shape",
         [&] { return sealed(R"({"eventList":[{"pwd":"hunter2"}]})"); },
         isA<CorruptedVaultDataException>, true},
        // Content that is not UTF-8 does not open, as a wrong password does not.
        {"content not UTF-8",
         [] {
             // The byte c3 announces a two-byte UTF-8 character, but 28 is a plain parenthesis and
             // not a continuation byte, so the sequence is invalid.
             const char json[] = "{\"eventList\":{},\"x\":\"\xc3\x28\"}";
             // The array's size counts the terminating zero, which must not become part of the
             // sealed content.
             auto utf8 = std::make_shared<secret::Text>(json, sizeof json - 1);
             // Encrypted from raw bytes, because a QString could not carry the invalid sequence
             // through unchanged.
             return QString::fromLatin1(await(TrelvaneCryptographyV2::encryptUtf8WithPassword(
                        utf8, kPassword, PasswordDerivationLimits::minimumForTests))) +
                    "\nformatK002-line";
         },
         isA<WrongMasterPasswordException>, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case: the report count starts at zero and no file remains from the
        // case before.
        AuthDevice device(sync.baseUrl());
        if (const std::optional<QString> text = c.file()) {
            // dataFile only names the path. On a new device its folder may not exist yet, and the
            // file is written here directly and not by the vault.
            QDir().mkpath(QFileInfo(device.dataFile()).path());
            writeWholeFile(device.dataFile(), text->toUtf8());
        }
        auto vault = device.vault();
        const std::exception_ptr failure = failureOf(vault->authWithPassword(kPassword));
        EXPECT_TRUE(c.expected(failure));
        expectLockedWithoutPassword(*vault);
        // The reports are printed on a mismatch, as the bare count would not tell which error was
        // reported.
        EXPECT_EQ(device.reporter->count(), c.reported ? 1 : 0)
            << device.reporter->reports.join('\n').toStdString();
        // A parse error that quotes its input would put a stored password into a report.
        for (const QString &report : device.reporter->reports) {
            EXPECT_FALSE(report.contains("hunter2")) << "no content in reports";
        }
    }
}

TEST_F(Unlock, AFileSealedFromItsTextOpensToWhatItsTextHolds) {
    // The file as any earlier writer sealed it, from the content's text: escapes and characters
    // beyond ASCII read as the text says.
    const QString names[] = {
        QString::fromUtf8("Caf\u00e9 \U0001F434 \"q\" \\ \t"),
        QString::fromUtf8("\u00e9t\u00e9"),
    };
    const QString texts[] = {
        QString::fromUtf8(R"({"eventQueue":[{"elId":"1_7","name":"Café 🐴 \"q\" \\ \t",)"
                          R"("parentID":"0_0","T":"createFolder"}]})"),
        QString::fromUtf8(R"({"eventQueue":[{"elId":"1_7","name":"\u00e9t\u00E9",)"
                          R"("parentID":"0_0","T":"createFolder"}]})"),
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        AuthDevice device(sync.baseUrl());
        const QString file =
            await(TrelvaneCryptographyV2::encryptWithPassword(
                texts[i], kPassword, false, PasswordDerivationLimits::minimumForTests)) +
            "\nformatK002-line";
        // The file is written past the vault, so its folder has to be made first.
        QDir().mkpath(QFileInfo(device.dataFile()).path());
        writeWholeFile(device.dataFile(), file.toUtf8());
        auto vault = device.vault();
        await(vault->authWithPassword(kPassword));
        const QList<TrelvaneEvent> events = vault->_allVaultEvents();
        // These two checks stop the test on failure, since the next lines index the list and
        // dereference the event, and as() gives null for an event of another kind.
        ASSERT_EQ(events.size(), 1);
        ASSERT_NE(events[0].as<FolderCreationEvent>(), nullptr);
        EXPECT_EQ(events[0].as<FolderCreationEvent>()->name(), names[i]);
        // The second line of the file is taken over as it stands; opening the vault does not
        // depend on its being decryptable.
        EXPECT_EQ(vault->_encryptedMasterPasswordBackup(), "formatK002-line");
    }
}

// A proof runs the same check as an unlock but must leave no trace of it: no content, no password,
// no publication and no extension refresh.
TEST_F(Unlock, ProvingThePasswordLoadsNothingAndKeepsNoPassword) {
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), kPassword);
    // Stores the right password behind the prompt, so that the biometric proof below can succeed.
    await(BiometryPersistor::setupBiometry(*device.context, 1, kPassword));
    auto vault = device.vault();
    int publications = 0;
    QObject::connect(vault.get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &) { ++publications; });

    // The second argument asks for the proof alone; returning without an exception is the whole
    // result.
    await(vault->authWithPassword(kPassword, true));
    expectLockedWithoutPassword(*vault);
    // Here the third argument asks for the proof alone. No answer is queued, so the prompt passes
    // and the host releases the stored password.
    await(vault->authenticateWithBiometry("Unlock", "Cancel", true, false));
    expectLockedWithoutPassword(*vault);
    // One prompt, from the biometric proof; proving by typed password shows none.
    EXPECT_EQ(device.promptsShown(), 1);
    EXPECT_TRUE(
        isA<WrongMasterPasswordException>(failureOf(vault->authWithPassword("wrong", true))));
    EXPECT_EQ(publications, 0);
    EXPECT_EQ(device.refresher->count, 0);

    // An unlocked vault proven again stays as it is.
    await(vault->authWithPassword(kPassword));
    // The count below stays at 1 and the password stays held: proving must neither lock an open
    // vault nor publish it anew.
    await(vault->authWithPassword(kPassword, true));
    EXPECT_NE(vault->value().unlocked(), nullptr);
    EXPECT_EQ(vault->_masterPassword(), kPassword);
    EXPECT_EQ(publications, 1);
}

// Three stages: the setting says there is a password, the setting wrongly says there is none, and
// finally the file really is sealed without one.
TEST_F(Unlock, WithoutPasswordOpensOnlyAVaultThatHasNone) {
    AuthDevice device(sync.baseUrl());
    auto vault = device.vault();
    // The setting alone refuses, before any file is read (there is none).
    await(
        HasPasswordPersistor::setHasPassword(*LocalStorage::of(*device.context).settings, 1, true));
    EXPECT_TRUE(isA<WrongMasterPasswordException>(failureOf(vault->authWithoutPassword())));

    // A setting that lies still does not open a file under a real password.
    device.writeVault(AuthDevice::content(), kPassword);
    // Set after the vault is written, so that the setting is false whatever the writing stored.
    await(HasPasswordPersistor::setHasPassword(*LocalStorage::of(*device.context).settings, 1,
                                               false));
    // The setting now lets the attempt through to the file, where the no-password master password
    // fails to open content sealed under kPassword.
    EXPECT_TRUE(isA<WrongMasterPasswordException>(failureOf(vault->authWithoutPassword())));
    expectLockedWithoutPassword(*vault);

    // A vault without password is still encrypted, under a fixed master password that
    // authWithoutPassword supplies.
    device.writeVault(AuthDevice::content(), noPasswordMasterPassword());
    EXPECT_FALSE(device.hasPasswordSetting());
    await(vault->authWithoutPassword());
    ASSERT_NE(vault->value().unlocked(), nullptr);
    EXPECT_FALSE(vault->hasPassword());
}

// Besides the exception, each row fixes whether the refusal ends biometric unlock on this device
// or leaves it for another try.
TEST_F(Unlock, EveryBiometricRefusalRaisesItsOwnError) {
    struct Case {
        const char *answer;
        std::function<bool(const std::exception_ptr &)> expected;
        // True for the refusals where biometry is no longer enrolled or is forbidden by policy; a
        // cancel, a lockout or a busy device leaves the setup in place.
        bool removesBiometricUnlock;
    };
    const Case cases[] = {
        {R"({"status":"user_cancelled"})", isA<BiometricCancelledByUserException>, false},
        {R"({"status":"auth_failed"})", isA<BiometricFailedAuthException>, false},
        {R"({"status":"lockout"})", isA<BiometricLockoutException>, false},
        {R"({"status":"security_update_required"})", isA<BiometricSecurityUpdateRequiredException>,
         false},
        {R"({"status":"device_busy"})", isA<BiometricDeviseBusyException>, false},
        {R"({"status":"device_not_present"})", isA<BiometricMissingDeviceException>, false},
        {R"({"status":"not_enrolled"})", isA<BiometricNotEnrolledException>, true},
        {R"({"status":"disabled_by_policy"})", isA<BiometricDisabledByPolicyException>, true},
        {R"({"status":"error","error":"native failure 0x8009"})",
         [](const std::exception_ptr &e) {
             // For an unspecific error the host's own text must arrive unchanged, as it is all
             // that tells what happened.
             return isA<BiometricOtherException>(e) &&
                    coreErrorText(e) == QString("native failure 0x8009");
         },
         false},
    };
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), kPassword);
    auto vault = device.vault();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Repeated for each case, since some refusals remove the setup and the device is shared by
        // the whole loop.
        await(BiometryPersistor::setupBiometry(*device.context, 1, kPassword));
        // prompt() takes this answer and returns it without asking the real host, because its
        // status is not "ok".
        device.prompts.enqueue(ChannelValue::parse(c.answer));
        EXPECT_TRUE(c.expected(
            failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, false))));
        expectLockedWithoutPassword(*vault);
        EXPECT_EQ(device.usesBiometry(), !c.removesBiometricUnlock);
        if (c.removesBiometricUnlock) {
            // The queue is empty now, so a prompt shown by mistake would succeed. The second
            // attempt must therefore fail before the prompt, and the count must not move.
            const int shown = device.promptsShown();
            EXPECT_TRUE(isA<BiometryNotUsedException>(
                failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, false))));
            EXPECT_EQ(device.promptsShown(), shown) << "no prompt without biometric unlock";
            // Asks the real host directly for the item behind the prompt. An answer without
            // itemValue means that the password itself is gone, not merely the setting that points
            // to it.
            EXPECT_EQ(await(device.linuxHost->handleMethodCall(MethodCall{
                                "getKeychainItem",
                                ChannelValue::parse(R"({"itemKey":"vault1.PASSWORD"})")}))
                          .contains("itemValue"),
                      false)
                << "the protected item is deleted";
        }
    }
}

TEST_F(Unlock, TypingThePasswordInsteadOrUnusedBiometryShowsNoPrompt) {
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), kPassword);
    auto vault = device.vault();
    // Nothing has been set up yet, so the attempt ends before the host is asked.
    EXPECT_TRUE(isA<BiometryNotUsedException>(
        failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, false))));
    await(BiometryPersistor::setupBiometry(*device.context, 1, kPassword));
    // The fourth argument means that the user chose to type the password. It is raised as a
    // cancel, so callers handle it like a cancelled prompt.
    EXPECT_TRUE(isA<BiometricCancelledByUserException>(
        failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, true))));
    EXPECT_EQ(device.promptsShown(), 0);
    expectLockedWithoutPassword(*vault);
}

// The keychain holds an older password than the file. The failed biometric unlock marks the vault,
// and the next unlock by password uses the mark to store the current one.
TEST_F(Unlock, ByBiometryAfterAStaleKeychainIsRepairedByTheNextPasswordUnlock) {
    AuthDevice device(sync.baseUrl());
    // No file: the biometric path says wrong password, not empty vault.
    await(BiometryPersistor::setupBiometry(*device.context, 1, "an older password"));
    auto vault = device.vault();
    EXPECT_TRUE(isA<WrongMasterPasswordException>(
        failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, false))));

    device.writeVault(AuthDevice::content(), kPassword);
    // With a file present, a released password that does not open it means a stale keychain, which
    // has its own error and sets the flag checked below.
    EXPECT_TRUE(isA<BiometricFailedDecryptionException>(
        failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, false))));
    expectLockedWithoutPassword(*vault);
    EXPECT_TRUE(vault->shouldSetupBiometryAgain());

    // The typed password is now known to be right, so it replaces the old one in the keychain and
    // the flag is cleared.
    await(vault->authWithPassword(kPassword));
    EXPECT_FALSE(vault->shouldSetupBiometryAgain());
    vault->lock();
    await(vault->authenticateWithBiometry("Unlock", "Cancel", false, false));
    ASSERT_NE(vault->value().unlocked(), nullptr);
    EXPECT_EQ(vault->_masterPassword(), kPassword);
    EXPECT_EQ(vault->value().unlocked()->internetAccounts().size(), 1);
    // One prompt without a file, one with the stale password and one after the repair; the
    // password unlock adds none.
    EXPECT_EQ(device.promptsShown(), 3);
}

// Follows one vault from no password to a password and back. After each change the file, the
// setting, the backup line, the events and the keychain must agree.
TEST_F(Unlock, SettingAndRemovingThePasswordReencryptsTheFileAndTellsTheOtherDevices) {
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), noPasswordMasterPassword());
    auto vault = device.vault();
    await(vault->authWithoutPassword());
    EXPECT_FALSE(vault->hasPassword());
    // Biometry is set up before the change, so the keychain first holds the no-password master
    // password and has to be renewed.
    await(vault->setupAuthenticationWithBiometrics());
    // Contains a character beyond ASCII, so the password has to survive its conversion to bytes
    // for the encryption, the backup line and the event.
    const QString newPassword = QStringLiteral("Nëw pass phrase");

    await(vault->registerPassword(newPassword));
    // A failed change may show in the indicator alone, so returning from the await does not prove
    // success. Rethrowing names the error in the test output.
    ASSERT_NO_THROW(rethrowIndicatorFailure(device.indicator()));
    EXPECT_TRUE(vault->hasPassword());
    EXPECT_TRUE(vault->checkPassword(newPassword));
    EXPECT_TRUE(device.hasPasswordSetting());
    // Read from disk again: decrypting it with the new password proves that the file was
    // re-encrypted and not just the state in memory changed.
    const auto file = await(vault->_readDataFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(
        await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, newPassword))
            .authenticationSuccess());
    EXPECT_EQ(file->encryptedMasterPasswordBackup, vault->_encryptedMasterPasswordBackup());
    // The backup line is sealed with the backup key and not with the password, so it has to be
    // rewritten with each change or recovery would yield the old password.
    EXPECT_EQ(AuthDevice::passwordInBackupLine(file->encryptedMasterPasswordBackup), newPassword);
    QList<MasterPasswordUpdate> updates = masterPasswordUpdates(*vault);
    // One change makes one event, marked with the index of this device, from which the other
    // devices learn the new password.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].deviceIndex(), 1);
    EXPECT_EQ(updates[0].masterPwd(), newPassword);

    // The keychain followed the change.
    vault->lock();
    // Works only if the change also renewed the protected item; with the old one this would raise
    // the failed-decryption error.
    await(vault->authenticateWithBiometry("Unlock", "Cancel", false, false));
    EXPECT_EQ(vault->_masterPassword(), newPassword);

    await(vault->removePassword());
    ASSERT_NO_THROW(rethrowIndicatorFailure(device.indicator()));
    EXPECT_FALSE(vault->hasPassword());
    EXPECT_FALSE(device.hasPasswordSetting());
    updates = masterPasswordUpdates(*vault);
    // Removal is itself a password change: a second event follows the first and carries the
    // no-password master password.
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[1].masterPwd(), noPasswordMasterPassword());
    EXPECT_EQ(AuthDevice::passwordInBackupLine(
                  vault->_encryptedMasterPasswordBackup().value_or(QString())),
              noPasswordMasterPassword());
    // The biometric unlock goes away on its own time.
    for (int i = 0; i < 100 && device.usesBiometry(); ++i) {
        // removePassword does not wait for this clean-up, so the event loop has to run for it. The
        // loop allows 100 turns of 10 ms, about one second, and ends as soon as the setup is gone.
        trelvane::testing::processEventsFor(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(device.usesBiometry());

    vault->lock();
    await(vault->authWithoutPassword());
    EXPECT_NE(vault->value().unlocked(), nullptr);
    // Read after the vault was locked and opened again, so both events come from the file, and the
    // unlock has added none.
    EXPECT_EQ(masterPasswordUpdates(*vault).size(), 2);
}

// A change touches the password, the events, the backup line, the setting and the file. Failing at
// any point before the write must leave all of them at their old values.
TEST_F(Unlock, APasswordChangeThatFailsBeforeTheWriteLeavesTheVaultAsItWas) {
    struct Case {
        const char *name;
        bool removing;
        // Makes the change fail; returns whether the backup was the cause.
        std::function<bool(AuthDevice &, PersoVaultOrchestrator &)> sabotage;
    };
    const Case cases[] = {
        {"a contact's data backup cannot be renewed", false,
         [](AuthDevice &, PersoVaultOrchestrator &vault) {
             // A contact who holds a backup of this vault needs it renewed with the new password.
             // With no server that step fails, and the change has to stop before it writes.
             vault._setTrustedContacts(
                 {TrustedContactCache{.contactRelationshipID = "rel-1",
                                      .name = "Ann",
                                      .secretKey = QByteArray(32, 'c').toBase64(),
                                      .serverVaultID = "sync-ann",
                                      .hasMyDataBackup = true}});
             return true;
         }},
        {"the file cannot be written", false,
         [](AuthDevice &device, PersoVaultOrchestrator &) {
             // With a folder at its path the data file can be neither opened nor replaced, so the
             // write fails on the real file system.
             QFile::remove(device.dataFile());
             QDir().mkpath(device.dataFile());
             return false;
         }},
        {"the file cannot be written (removal)", true,
         [](AuthDevice &device, PersoVaultOrchestrator &) {
             QFile::remove(device.dataFile());
             QDir().mkpath(device.dataFile());
             return false;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No server answers: the backups cannot be renewed.
        AuthDevice device(QUrl("http://127.0.0.1:1"));
        // The starting password is the opposite of the change: removing begins with a real one,
        // setting begins with none.
        const QString before = c.removing ? kPassword : noPasswordMasterPassword();
        device.writeVault(AuthDevice::content(), before);
        auto vault = device.vault();
        // Opens both kinds of vault, since having no password just means a known master password.
        await(vault->authWithPassword(before));
        const bool byBackup = c.sabotage(device, *vault);
        // Taken after the sabotage, so in the write cases this is the folder mark and the
        // comparison shows that the folder was left alone.
        const QByteArray fileBefore = fileState(device.dataFile());
        const QList<TrelvaneEvent> eventsBefore = vault->_allVaultEvents();
        const auto backupLineBefore = vault->_encryptedMasterPasswordBackup();

        // A file that cannot be written is the caller's error too, not only the indicator's.
        bool notWritten = false;
        try {
            if (c.removing) {
                await(vault->removePassword());
            } else {
                await(vault->registerPassword("a new password"));
            }
        } catch (const LocalWriteException &) {
            notWritten = true;
        }
        // A failed backup renewal shows in the indicator alone, whereas a failed write is thrown
        // to the caller as well.
        EXPECT_EQ(notWritten, !byBackup);
        const SyncState &state = device.indicator();
        ASSERT_EQ(state.kind(), SyncState::Kind::failure);
        EXPECT_EQ(isA<PasswordChangeAbortedForBackupError>(state.error()), byBackup);
        EXPECT_EQ(vault->_masterPassword(), before);
        EXPECT_EQ(vault->_allVaultEvents(), eventsBefore);
        EXPECT_EQ(vault->_encryptedMasterPasswordBackup(), backupLineBefore);
        // The setting still tells the state before the change: true where a password was to be
        // removed, false where one was to be set.
        EXPECT_EQ(device.hasPasswordSetting(), c.removing);
        EXPECT_EQ(fileState(device.dataFile()), fileBefore);
        EXPECT_NE(vault->value().unlocked(), nullptr);
    }
}

TEST_F(Unlock, APasswordChangeInterruptedByALockWritesNothing) {
    // The change encrypts at the application's limits, so the lock surely comes while it runs;
    // the file it starts from is written quickly.
    AuthDevice device(sync.baseUrl(), false);
    // Sealed by hand at the minimum limits, because writeVault on this device would use the slower
    // limits of the application.
    const QString sealed = await(TrelvaneCryptographyV2::encryptWithPassword(
        QString::fromStdString(AuthDevice::content().toJsonString()), kPassword, false,
        PasswordDerivationLimits::minimumForTests));
    await(
        LocalStorage::of(*device.context)
            .persoVaults->write(
                1, PersoDataFileContent{sealed, AuthDevice::backupLineFor(kPassword)}.toString()));
    // The setting is stored apart from the file, so a file written by hand needs it set by hand as
    // well.
    await(
        HasPasswordPersistor::setHasPassword(*LocalStorage::of(*device.context).settings, 1, true));
    const QByteArray fileBefore = readWholeFile(device.dataFile());
    auto vault = device.vault();
    await(vault->authWithPassword(kPassword));

    // The change is under way (its encryption runs on a worker) when the vault is locked.
    auto changing = vault->registerPassword("a new password");
    // The lock comes between the start of the change and its completion, which is why the task is
    // kept in a variable and not awaited at once.
    vault->lock();
    // The interruption is not thrown here; it shows as the indicator's error.
    await(std::move(changing));
    EXPECT_TRUE(isA<VaultLockedException>(device.indicator().error()));
    expectLockedWithoutPassword(*vault);
    EXPECT_EQ(readWholeFile(device.dataFile()), fileBefore);
    EXPECT_TRUE(device.hasPasswordSetting());

    // The old password still opens the file, and no update event was saved for a change that did
    // not happen.
    await(vault->authWithPassword(kPassword));
    EXPECT_TRUE(masterPasswordUpdates(*vault).isEmpty());
}

// A lock made while an unlock is under way wins, wherever it waits: the vault shows locked until
// the unlock ends, and what the unlock read so far must not unlock it after the lock.
TEST_F(Unlock, ALockWinsOverAnUnlockUnderWay) {
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), kPassword);
    // A second vault without password, as the no-password path cannot open the first.
    device.writeVault(AuthDevice::content(), noPasswordMasterPassword(), 2);
    await(BiometryPersistor::setupBiometry(*device.context, 1, kPassword));
    auto vault = device.vault();
    auto withoutPassword = device.vault(2);
    // Where the lock comes: while the prompt is shown, or while the vault's file is read.
    std::function<void()> atPrompt;
    std::function<void()> atFileRead;
    // Replaces the handler that the device installed, adding the hook in front and then answering
    // through the same scripted prompt.
    device.host.fake->respondAsync(
        "getBiometricSecureItem", [&](ChannelValue arguments) -> QCoro::Task<ChannelValue> {
            if (atPrompt) {
                // The hook is emptied before it runs, so it fires once. An empty hook later proves
                // that the lock came, and the retry runs undisturbed.
                std::exchange(atPrompt, nullptr)();
            }
            ChannelValue answer = co_await device.prompt(std::move(arguments));
            co_return answer;
        });
    CoreContext *context = device.context.get();
    // Kept so that the original storage can be put back at the end.
    const auto files = LocalStorage::of(*context).persoVaults;
    // The storage asks this function for the path of a file before it opens it, so a lock made
    // here falls inside the unlock's file read.
    LocalStorage::of(*context).persoVaults = std::make_shared<PersoVaultPersistor>(
        [context, &atFileRead](QString name) -> QCoro::Task<QString> {
            if (atFileRead) {
                std::exchange(atFileRead, nullptr)();
            }
            QString path = co_await TrelvaneFiles::getV6File(*context, std::move(name));
            co_return path;
        });
    const auto byBiometry = [&] {
        return vault->authenticateWithBiometry("Unlock", "Cancel", false, false);
    };
    struct Case {
        const char *name;
        PersoVaultOrchestrator *vault;
        std::function<QCoro::Task<void>()> unlock;
        // Points at one of the two hooks, which decides the moment of the lock; the loop arms it
        // just before the unlock starts.
        std::function<void()> *lockAt;
    };
    // Biometry appears twice because it waits twice: for the prompt, and then for the file with
    // the released password already in hand.
    const Case cases[] = {
        {"by password", vault.get(), [&] { return vault->authWithPassword(kPassword); },
         &atFileRead},
        {"by biometry, during the prompt", vault.get(), byBiometry, &atPrompt},
        {"by biometry, after the prompt", vault.get(), byBiometry, &atFileRead},
        {"without password", withoutPassword.get(),
         [&] { return withoutPassword->authWithoutPassword(); }, &atFileRead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PersoVaultOrchestrator *target = c.vault;
        *c.lockAt = [target] { target->lock(); };
        const std::exception_ptr failure = failureOf(c.unlock());
        EXPECT_FALSE(*c.lockAt) << "the lock came";
        // Null is ruled out first, as an unlock that succeeded leaves no exception to rethrow.
        EXPECT_TRUE(failure && isA<VaultLockedException>(failure));
        expectLockedWithoutPassword(*c.vault);
        // Nothing is left half done: the next unlock opens the vault.
        await(c.unlock());
        EXPECT_NE(c.vault->value().unlocked(), nullptr);
        // Three cases share the first vault, and each has to start from a locked one.
        c.vault->lock();
    }
    // The replacement refers to the local hook, which is destroyed before the device, so it must
    // not stay in the device's storage.
    LocalStorage::of(*context).persoVaults = files;
}

// A right password is not enough while the keychain is known to be stale: if the item cannot be
// renewed, the vault stays locked and the unlock raises the setup error.
TEST_F(Unlock, AStaleKeychainThatCannotBeRenewedFailsTheUnlock) {
    AuthDevice device(sync.baseUrl());
    device.writeVault(AuthDevice::content(), kPassword);
    await(BiometryPersistor::setupBiometry(*device.context, 1, "an older password"));
    auto vault = device.vault();
    // Needed to mark the keychain as stale; without this failure the password unlock would not
    // know of it.
    EXPECT_TRUE(isA<BiometricFailedDecryptionException>(
        failureOf(vault->authenticateWithBiometry("Unlock", "Cancel", false, false))));

    // The protected item cannot be written: a folder stands in its place.
    const QString item = device.root.path() + "/Trelvane/KEYCHAIN_PROTECTED_vault1.PASSWORD.txt";
    // Asserted, because if the item were not at this path the folder below would block nothing.
    ASSERT_TRUE(QFile::remove(item));
    ASSERT_TRUE(QDir().mkpath(item));
    EXPECT_TRUE(isA<BiometrySetupException>(failureOf(vault->authWithPassword(kPassword))));
    expectLockedWithoutPassword(*vault);
    // The mark outlives the failed renewal, so the next password unlock tries it again.
    EXPECT_TRUE(vault->shouldSetupBiometryAgain());

    ASSERT_TRUE(QDir(item).removeRecursively());
    await(vault->authWithPassword(kPassword));
    EXPECT_FALSE(vault->shouldSetupBiometryAgain());
}

// The queue is looked at before the log, since queued events are newer than those already logged.
TEST_F(Unlock, TheNewestPasswordBackupKeyIsTheLastQueuedOneElseTheHighestLogged) {
    const auto key = [](const char *k) {
        return TrelvaneEvent::generatePasswordBackupKey({.passwordBackupKey = k});
    };
    struct Case {
        const char *name;
        EventLog log;
        QList<TrelvaneEvent> queue;
        QString expected; // empty: none
    };
    // In the second case the log is listed as 3, 12, 7: the key at 12 must win although 7 comes
    // last, so the number decides and not the order of insertion.
    const Case cases[] = {
        {"two in the queue",
         {{0, key("logged")}},
         {key("first"), perso_vault_test::folder("1_0", "F"), key("second")},
         "second"},
        {"none in the queue",
         {{3, key("three")}, {12, key("twelve")}, {7, key("seven")}},
         {perso_vault_test::folder("1_0", "F")},
         "twelve"},
        {"none at all", {{0, perso_vault_test::folder("1_0", "F")}}, {}, ""},
    };
    AuthDevice device(sync.baseUrl());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawPersoVaultContent content = AuthDevice::content();
        // Both the list and the queue are replaced, because content() brings a backup key event of
        // its own that would otherwise be found.
        content.eventList = c.log;
        content.eventQueue = c.queue;
        auto vault = device.vault();
        // Loads the content straight into memory; the lookup needs no file.
        vault->_loadContent(std::move(content), kPassword, QString());
        if (c.expected.isEmpty()) {
            try {
                (void)vault->_getLastPasswordBackupKey();
                // Reached only when the lookup returned a key instead of throwing.
                ADD_FAILURE() << "a key was found";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "Password backup key should have been set.");
            }
        } else {
            EXPECT_EQ(vault->_getLastPasswordBackupKey(), c.expected);
        }
    }
}

TEST_F(Unlock, CheckPasswordComparesTheWholeTextExactly) {
    AuthDevice device(sync.baseUrl());
    auto vault = device.vault();
    // With no password held, even an empty text must not count as equal to it.
    EXPECT_FALSE(vault->checkPassword("")) << "a locked vault proves nothing";
    vault->_loadContent(AuthDevice::content(), "Pa55 wörd", QString());
    // The wrong texts differ by case, a space at either end, a lost last letter, or o for ö, so a
    // comparison that trims, folds case, drops accents or stops at the shorter text fails here.
    const std::pair<const char *, bool> cases[] = {
        {"Pa55 wörd", true}, {"pa55 wörd", false}, {"Pa55 wörd ", false}, {" Pa55 wörd", false},
        {"Pa55 wör", false}, {"Pa55 word", false}, {"", false},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(vault->checkPassword(QString::fromUtf8(text)), expected) << text;
    }
}

} // namespace trelvane::perso_vault_auth_test
