/*
 * Checks the user-facing wording of the engine's exceptions in English and in French. One table
 * pairs a factory for each exception with the text it should give; the tests install a language,
 * raise each entry and compare what the translation lookup returns. The language belongs to the
 * whole process, so it must be chosen before a message is read and put back to English afterwards,
 * which the fixture does. Separate tests cover inserted values, the countdown of a blocked login,
 * and the wrapping of foreign exceptions into engine ones.
 */
#include "interface_language.h"

#include "app/errors/trelvane_core_exception_translations.h"
#include "exceptions/trelvane_core_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace trelvane;
using namespace trelvane::app;

namespace {

// The no-break space that French typography puts before a colon. It looks like an ordinary blank
// in an editor, so the expected texts add it by name; a plain blank in its place would fail the
// comparison.
const QString kNbsp = QString(QChar(0x00a0));

// One row of the table. It is an aggregate filled by position, so a row with only a factory and an
// English text leaves the French text empty and the flag false.
struct MessageCase {
    // Builds the exception when called, not when the table is made, so each call gives a fresh
    // exception object.
    std::function<std::exception_ptr()> raise;
    QString english;
    // Empty: any French text other than the English one.
    QString french = {};
    // True for texts that come from outside and are shown untranslated. Such a row must also fill
    // in the French text: with it left empty, the French test would ask for a message that both
    // differs from the English one and equals it.
    bool sameInBothLanguages = false;
};

// Binds an exception class to its constructor arguments. E is named by the caller and Args are
// deduced, so 403 is kept as an int and a QString as a QString.
template <typename E, typename... Args> std::function<std::exception_ptr()> raise(Args... args) {
    // The capture is by value because the factories outlive the local strings of allMessages(); a
    // reference to one of those would dangle by the time a test calls the factory.
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// Decodes explicitly as UTF-8, so the accented French texts do not depend on the 8-bit encoding of
// the platform.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Every class the engine raises, with the English message byte for byte (kept misspellings and
// missing full stops included).
std::vector<MessageCase> allMessages() {
    // A neutral value for the classes that take an error code or a reason. It has to turn up
    // unchanged at the place where the message inserts it.
    const QString error = QStringLiteral("some_code");
    // A server answer holding markup. It is expected back whole in both languages, tags included,
    // so the message must neither strip nor escape it.
    const QString bigProblem =
        QStringLiteral("https://sync.example returned 502 - <!DOCTYPE html><b>x</b>");
    // Some rows check a derived value. Paths lose their folders whether they use backslashes or
    // slashes, so C:\Users\me\vault.data is shown as vault.data, and DeletionStatus.denied is
    // shown as denied. The blocked login ends 3600.5 seconds after the table is built: the seconds
    // are cut to whole ones, so 3600 is shown as long as the message is read within the spare half
    // second. New rows go with a new count in the English test.
    return {
        {raise<OtherAPIException>(error), "Network error: some_code",
         "Erreur réseau" + kNbsp + ": some_code"},
        {raise<DeprecatedAppException>(), "Your app is not up to date."},
        {raise<TimeOutAPIException>(), "The server request timed out."},
        {raise<ServerBigProblemException>(bigProblem), bigProblem, bigProblem, true},
        {raise<ServerInternalErrorException>(), "The server encountered an internal error."},
        {raise<PasswordBackupFailedException>(), "The password backup failed."},
        {raise<NoMasterPasswordBackupForThisContact>(),
         "No master password backup for this contact."},
        {raise<CannotDecryptBackupData>(),
         "Cannot decrypt backup data. Please contact our support."},
        {raise<NoDataBackupForThisContact>(), "No data backup for this contact."},
        {raise<BiometricOtherException>(error), "Biometric authentication failed: some_code"},
        {raise<BiometricDisabledByPolicyException>(),
         "Biometric authentication is disabled by system policy."},
        {raise<BiometricNotEnrolledException>(),
         "Biometric authentication failed because the user is no longer enrolled."},
        {raise<BiometricMissingDeviceException>(),
         "Biometric authentication failed because the device is missing."},
        {raise<BiometricDeviseBusyException>(),
         "Biometric authentication failed because it is being used on another app."},
        {raise<BiometricSecurityUpdateRequiredException>(),
         "Biometric authentication is disabled because a security update is required on your "
         "system."},
        {raise<BiometricLockoutException>(),
         "Biometric authentication failed and has been temporarily disabled by the system."},
        {raise<BiometricFailedAuthException>(), "Biometric authentication failed."},
        {raise<BiometricCancelledByUserException>(), "Biometric authentication cancelled."},
        {raise<BiometricOkButCorruptException>(),
         "Successfully decrypted data but it is corrupted."},
        {raise<BiometricFailedDecryptionException>(), "Failed to decrypt data using biometry."},
        {raise<BiometryNotUsedException>(), "Biometry not configured."},
        {raise<UpsertBiometricItemException>(), "Cannot upsert keychain item with biometrics."},
        {raise<GetBiometricSecureItemException>(), "Cannot get keychain item with biometrics."},
        {raise<BiometrySetupException>(), "Cannot setup biometry if master password is not set."},
        {raise<ConnectorAccountConnectionRefusedException>(403),
         "Connection refused by partner: error 403."},
        {raise<CannotDeleteConnectorAccountException>(QStringLiteral("DeletionStatus.denied")),
         "Cannot delete the partner account (status: denied)."},
        {raise<ConnectorForbiddenException>(QStringLiteral("Forbidden by <i>partner</i>")),
         "Forbidden by <i>partner</i>", "Forbidden by <i>partner</i>", true},
        {raise<BadCryptoFormatException>(),
         "The format of the encrypted data was not the expected one. Please update your "
         "application."},
        {raise<UnhandledException>(QStringLiteral("boom")), "An unexcepted error occured: boom",
         "Une erreur inattendue est survenue" + kNbsp + ": boom"},
        {raise<NotKeepassFileException>(), "This is not a standard KeePass XML export file."},
        {raise<CSVEmptyException>(), "CSV file is empty."},
        {raise<CSVWrongFormatException>(error), "Wrong CSV format: some_code"},
        {raise<ReadFileException>(QStringLiteral("C:\\Users\\me\\vault.data"), error),
         "Cannot read file vault.data: some_code"},
        {raise<FileDoesNotExistException>(QStringLiteral("/home/me/.local/v6-vault1.data")),
         "File v6-vault1.data does not exist."},
        {raise<ReadFilesDirectoryException>(),
         "Cannot read the data storage folder (type 3). Please contact our support."},
        {raise<DeleteKeyChainItemException>(), "Cannot delete keychain item"},
        {raise<ReadKeyChainItemException>(), "Cannot get keychain item."},
        {raise<LastManagerException>(), "You are the last manager of this shared vault."},
        {raise<PasswordResetRequestExpiredTokenException>(), "Code expired."},
        {raise<PasswordResetRequestBadTokenException>(), "Wrong code."},
        {raise<PasswordResetRequestNotFoundException>(),
         "The password reset request was not found on the server."},
        {raise<PasswordResetRequestNotYetAuthorizedException>(),
         "Your admin needs to authorize your password reset request."},
        {raise<OutdatedDataException>(), "The data is obsolete."},
        {raise<AlreadyRegisteredEmailException>(), "This email address is already registered."},
        {raise<AuthBlockedException>(QDateTime::currentDateTime().addMSecs(3600500)),
         "Too many failed attempts. Please try again in 3600s."},
        {raise<ChallengeExpiredException>(), "Session expired. Please log in again."},
        {raise<BadDeviceChallengeResponse>(), "Your private key has been corrupted."},
        {raise<ExpiredCodeException>(), "Your code has expired."},
        {raise<WrongValidationCodeException>(), "Wrong validation code."},
        {raise<PendingAdminAuthorizationException>(),
         "Waiting for an administrator authorization."},
        {raise<PendingAuthorizationException>(), "Pending authorization."},
        {raise<NewEmailAddressException>(QStringLiteral("new@example.org")),
         "Your email address has changed."},
        {raise<RevokedByAdminException>(), "Your device was deactivated by an administrator."},
        {raise<V5CompatModeUnimplementedException>(),
         "This action is not available in compatibility mode. Please update your app on all "
         "your devices and migrate your data."},
        {raise<MigrationFailedException>(), "The migration failed."},
        {raise<NeedsMigrationException>(),
         "Your data needs to be migrated. Please open your vault from the app to migrate it."},
        {raise<V4DataException>(),
         "Your data is still in the format of the version 4 of the app. This is not supported. "
         "Please contact our support."},
        {raise<ProDeviceRevokedException>(), "Your device was revoked."},
        {raise<UnauthorizedOSException>(),
         "You are not authorized to use your PRO vault on this platform."},
        {raise<UnauthorizedEmailAddressException>(), "Unauthorized email address.",
         text("Adresse email non autorisée.")},
        {raise<ProServerNotFoundException>(), "Trelvane PRO route not found."},
        {raise<UnregisterRedEvoraException>(),
         "This URL is not registered with Trelvane and is therefore not authorized."},
        {raise<SelfInvitationException>(), "You cannot be a trusted contact for yourself."},
        {raise<ContactMessageDecryptionException>(QStringLiteral("Alice")),
         "Some objects sent by Alice could not be decrypted"},
        {raise<SharedVaultMissingException>(), "The shared vault was not found on server."},
        {raise<SharedVaultAccessRevokedException>(),
         "Your access to this shared vault has been revoked."},
        {raise<PendingInvitationException>(), "Contact invitation is still pending."},
        {raise<RevokedContactException>(), "The contact has been revoked."},
        {raise<ForbiddenOperationWhenOffline>(),
         "This operation is forbidden when offline to avoid inconsistencies."},
        {raise<UnableToDecryptProSharedVaultException>(QStringLiteral("Finance")),
         "Unable to decrypt shared vault Finance."},
        {raise<PersoDeviceRevokedException>(), "Your device was revoked."},
        {raise<DecryptionException>(), "Cannot decrypt data."},
        {raise<VaultLockedException>(), "This vault is locked."},
        {raise<EmptyVaultDataException>(), "No data for this vault."},
        {raise<CorruptedVaultDataException>(),
         "Your data cannot be decrypted, it might be corrupted. Please contact our support."},
        {raise<WrongMasterPasswordException>(), "Wrong master password."},
        {raise<IncompleteServerUpdateException>(), "Incomplete synchronisation."},
        {raise<CannotRegisterVaultException>(error), "Cannot register vault: some_code"},
        {raise<MoveSharedVaultInsideSharedVaultException>(),
         "Cannot move a shared folder to another shared folder"},
        {raise<VaultNameAlreadyInUseException>(QStringLiteral("Perso")),
         "Name \"Perso\" is already used."},
        {raise<PasswordChangeAbortedForBackupError>(),
         "The password was not set because your data backup could not be updated (maybe an "
         "internet connection error)."},
        {raise<CannotShareAFolderAlreadyContainingASharedFolder>(),
         "A folder containing a shared folder cannot be shared."},
    };
}

// Turns a stored exception into its text. The pointer must not be null, since
// std::rethrow_exception requires a real exception, and an exception outside the engine's
// hierarchy is not caught here and leaves the function.
QString messageOf(const std::exception_ptr &failure) {
    try {
        // Rethrowing is the standard way to reach the object behind an exception_ptr. Catching it
        // by reference keeps its derived class, which a catch by value would slice off.
        std::rethrow_exception(failure);
    } catch (const TrelvaneCoreException &e) {
        // The lookup gives an optional. The marker makes a class without a translation show up as
        // a readable mismatch in the English test, where value() would throw instead.
        return TrelvaneCoreExceptionTranslations::t(e).value_or(QStringLiteral("<no entry>"));
    }
}

class ErrorMessagesTest : public ::testing::Test {
  protected:
    // Runs after each test of the fixture, also when an ASSERT ended it early, so French cannot
    // leak into a later test of the same process.
    void TearDown() override { test_support::useEnglish(); }
};

// Compares every row exactly, so a change to a single character of an English message, even a full
// stop, has to be made in the table too.
TEST_F(ErrorMessagesTest, EveryEngineErrorHasItsEnglishMessage) {
    test_support::useEnglish();
    const auto cases = allMessages();
    // Pins the size of the table, so a row lost or added by accident is noticed. As an ASSERT it
    // ends the test before any message is compared; the loop below uses EXPECT and goes on to
    // report every mismatch.
    ASSERT_EQ(cases.size(), 82u);
    for (const MessageCase &c : cases) {
        EXPECT_EQ(messageOf(c.raise()), c.english);
    }
}

// Requires exact French only where the row gives it. For the other rows it is enough that the text
// is not empty and not the English one, which catches a message left untranslated.
TEST_F(ErrorMessagesTest, EveryEngineErrorHasItsFrenchMessage) {
    test_support::useFrench();
    for (const MessageCase &c : allMessages()) {
        const QString french = messageOf(c.raise());
        if (!c.french.isEmpty()) {
            EXPECT_EQ(french, c.french);
        } else {
            EXPECT_FALSE(french.isEmpty());
            // The English text is printed to identify the row, because the failure message alone
            // would not say which exception was raised.
            EXPECT_NE(french, c.english) << c.english.toStdString();
        }
        // The exact comparison above has already run for these rows; this one ties the French
        // result to the English column, so the two cannot drift apart in the table.
        if (c.sameInBothLanguages) {
            EXPECT_EQ(french, c.english);
        }
    }
}

// Checks exact French sentences around inserted values, which the looser test above does not pin
// down. The name "%2 %1" shows whether a second substitution runs over text already inserted: it
// would then be altered instead of appearing literally.
TEST_F(ErrorMessagesTest, InsertedValuesKeepTheirPlaceInFrench) {
    test_support::useFrench();
    EXPECT_EQ(messageOf(std::make_exception_ptr(
                  ContactMessageDecryptionException(QStringLiteral("Alice")))),
              text("Certains éléments envoyés par Alice n'ont pas pu être déchiffrés."));
    // Two values at once: the path is cut to a.csv and goes before the colon, the reason goes
    // after it. Swapped placeholders in the translation would show here.
    EXPECT_EQ(messageOf(std::make_exception_ptr(
                  ReadFileException(QStringLiteral("/tmp/a.csv"), QStringLiteral("denied")))),
              text("Impossible de lire le fichier a.csv") + kNbsp + ": denied");
    // A value that looks like a placeholder is shown as it is.
    EXPECT_EQ(
        messageOf(std::make_exception_ptr(VaultNameAlreadyInUseException(QStringLiteral("%2 %1")))),
        text("Le nom \"%2 %1\" est déjà utilisé."));
}

// Uses values off the whole second, or pushed off it by the passing of time, to tell truncation
// from other ways of rounding.
TEST_F(ErrorMessagesTest, AuthBlockedCountsWholeSecondsTowardZeroAndIsNotClamped) {
    test_support::useEnglish();
    const QDateTime now = QDateTime::currentDateTime();
    // A little under 90.6 seconds remain when the message is read. Truncation gives 90, rounding
    // to the nearest would give 91, and the spare 600 ms absorb the time the test takes to get
    // here.
    EXPECT_EQ(messageOf(std::make_exception_ptr(AuthBlockedException(now.addMSecs(90600)))),
              "Too many failed attempts. Please try again in 90s.");
    // The end is already past, by slightly more than 30 seconds when the message is read.
    // Truncating toward zero gives -30, where rounding down would give -31 and clamping would give
    // 0.
    EXPECT_EQ(messageOf(std::make_exception_ptr(AuthBlockedException(now.addSecs(-30)))),
              "Too many failed attempts. Please try again in -30s.");
}

// Covers the entry point that turns whatever was thrown into an engine error, so that the
// translation lookup has a message for it.
TEST_F(ErrorMessagesTest, HandleExceptionKeepsEngineErrorsAndWrapsEverythingElse) {
    test_support::useEnglish();
    const auto wrong = std::make_exception_ptr(WrongMasterPasswordException());
    // Pointers compare equal only when they refer to the same exception object, so an engine error
    // has to come back as it was, not copied or wrapped.
    EXPECT_EQ(handleException(wrong), wrong);

    // One row per kind of foreign failure: a standard exception gives its what() text, a thrown
    // QString gives itself, a type with no known text gives "unknown error", and a null pointer
    // gives "null".
    struct Case {
        std::exception_ptr failure;
        const char *message;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("boom")), "An unexcepted error occured: boom"},
        {std::make_exception_ptr(QStringLiteral("boom")), "An unexcepted error occured: boom"},
        {std::make_exception_ptr(42), "An unexcepted error occured: unknown error"},
        {nullptr, "An unexcepted error occured: null"},
    };
    for (const Case &c : cases) {
        // The result must be non-null even for the null row, since the next line rethrows it.
        const std::exception_ptr handled = handleException(c.failure);
        EXPECT_THROW(std::rethrow_exception(handled), UnhandledException);
        // Here the lookup takes the exception_ptr itself, whereas messageOf() hands it the caught
        // exception.
        EXPECT_EQ(TrelvaneCoreExceptionTranslations::t(handled), c.message);
    }
    EXPECT_EQ(TrelvaneCoreExceptionTranslations::t(wrong), "Wrong master password.");
}

} // namespace
