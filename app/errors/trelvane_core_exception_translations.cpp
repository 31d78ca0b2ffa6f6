/*
 * Turns a failure of any kind into a translated message. A table holds one row per exception
 * class: a type test, a source text and a function that extracts the values to insert. Translating
 * a core exception walks the table, takes the first row whose test succeeds, translates its text
 * and only then fills in the values. A failure held in an exception pointer is first normalised by
 * `handleException`, which wraps whatever is not a core exception in an UnhandledException, so
 * that foreign errors go through the same table.
 */
#include "app/errors/trelvane_core_exception_translations.h"

#include "exceptions/trelvane_core_exception.h"
#include "features/csv/import_limits.h"

#include <QCoreApplication>
#include <QLocale>

#include <string>

namespace trelvane::app {

namespace {

// Must stay equal to the literal repeated in the QT_TRANSLATE_NOOP calls. lupdate files the texts
// under that literal while the lookup at run time uses this constant; if they differ, the lookup
// finds nothing and the source text is shown untranslated.
constexpr const char *kMessagesContext = "TrelvaneCoreExceptionTranslations";

using Matcher = bool (*)(const TrelvaneCoreException &);
// The value a message inserts for "%1" (and "%2"), or nothing.
using Values = QStringList (*)(const TrelvaneCoreException &);

// A row is consistent only if its three parts agree: `values` may cast to the class that `matches`
// tested, and must return as many values as the source text has placeholders.
struct MessageEntry {
    Matcher matches;
    // Source text of the translation; null for the few messages shown as the exception carries
    // them, whatever the language.
    const char *source;
    // Must not be null, since it is called for each matching row before the source text is looked
    // at. Rows without placeholders use `noValue`.
    Values values;
};

// Also true for classes derived from E. As the first matching row wins, a row for a base class has
// to stand below the rows of its derived classes, or those would never be reached.
template <typename E> bool isException(const TrelvaneCoreException &exception) {
    // The pointer form of dynamic_cast gives null on a mismatch, where the reference form would
    // throw.
    return dynamic_cast<const E *>(&exception) != nullptr;
}

// The cast is unchecked: calling it for an exception that is not an E is undefined behaviour. The
// rows use it only for the class their own `matches` has just confirmed, so change both together
// when a row is copied.
template <typename E> const E &asException(const TrelvaneCoreException &exception) {
    return static_cast<const E &>(exception);
}

// An empty list makes `withValues` return the translated text as it is.
QStringList noValue(const TrelvaneCoreException &) {
    return {};
}

// Fills "%1" with the exception's own text, which is not translated. It also serves a row with a
// null source, where that text is the whole message.
QStringList errorTextValue(const TrelvaneCoreException &exception) {
    return {exception.toString()};
}

// The bounds themselves, in the interface's number format.
QStringList importLimitValues(const TrelvaneCoreException &) {
    // A default-constructed QLocale follows the application's default locale, so the digit
    // grouping changes with it. It is built on each call and thus picks up a later change of that
    // default.
    const QLocale locale;
    // The order matches "%1 entries and %2 MB" in the source text. Two divisions by 1024 turn
    // bytes into megabytes: a bound of 10485760 bytes gives 10240, then 10.
    return {locale.toString(kMaxImportEntries), locale.toString(kMaxImportFileBytes / 1024 / 1024)};
}

// Shared by the two rows that name a file. It tests the class again because the number of values
// differs: two for a file that could not be read, one for a file that does not exist.
QStringList fileNameValue(const TrelvaneCoreException &exception) {
    if (const auto *read = dynamic_cast<const ReadFileException *>(&exception)) {
        // The name goes to "%1" and the reason to "%2", as in "Cannot read file %1: %2".
        return {read->filename(), read->toString()};
    }
    // Whatever is not a ReadFileException is taken for a FileDoesNotExistException without a
    // check, so this function cannot serve a row for a third class unless a test for it is added
    // above.
    return {asException<FileDoesNotExistException>(exception).filename()};
}

// One entry per exception class; lupdate reads the texts from the QT_TRANSLATE_NOOP calls.
const MessageEntry kMessages[] = {
    // Network and servers
    {isException<OtherAPIException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Network error: %1"), errorTextValue},
    {isException<DeprecatedAppException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Your app is not up to date."),
     noValue},
    {isException<TimeOutAPIException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "The server request timed out."),
     noValue},
    // The address, the status and the server's answer, as the exception carries them.
    {isException<ServerBigProblemException>, nullptr,
     [](const TrelvaneCoreException &e) {
         // With a null source this single value becomes the complete message, with no translation
         // and no placeholder handling.
         return QStringList{asException<ServerBigProblemException>(e).text()};
     }},
    {isException<ServerInternalErrorException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "The server encountered an internal error."),
     noValue},

    // Backups entrusted to trusted contacts
    {isException<PasswordBackupFailedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "The password backup failed."),
     noValue},
    {isException<NoMasterPasswordBackupForThisContact>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "No master password backup for this contact."),
     noValue},
    {isException<CannotDecryptBackupData>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot decrypt backup data. Please contact our support."),
     noValue},
    {isException<NoDataBackupForThisContact>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "No data backup for this contact."),
     noValue},

    // Biometry
    {isException<BiometricOtherException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Biometric authentication failed: %1"),
     errorTextValue},
    {isException<BiometricDisabledByPolicyException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Biometric authentication is disabled by system policy."),
     noValue},
    {isException<BiometricNotEnrolledException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Biometric authentication failed because the user is no longer enrolled."),
     noValue},
    {isException<BiometricMissingDeviceException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Biometric authentication failed because the device is missing."),
     noValue},
    {isException<BiometricDeviseBusyException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Biometric authentication failed because it is being used on another app."),
     noValue},
    {isException<BiometricSecurityUpdateRequiredException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Biometric authentication is disabled because a security update is "
                       "required on your system."),
     noValue},
    {isException<BiometricLockoutException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Biometric authentication failed and has been temporarily disabled by "
                       "the system."),
     noValue},
    {isException<BiometricFailedAuthException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Biometric authentication failed."),
     noValue},
    {isException<BiometricCancelledByUserException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Biometric authentication cancelled."),
     noValue},
    {isException<BiometricOkButCorruptException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Successfully decrypted data but it is corrupted."),
     noValue},
    {isException<BiometricFailedDecryptionException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Failed to decrypt data using biometry."),
     noValue},
    {isException<BiometryNotUsedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Biometry not configured."), noValue},
    {isException<UpsertBiometricItemException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot upsert keychain item with biometrics."),
     noValue},
    {isException<GetBiometricSecureItemException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot get keychain item with biometrics."),
     noValue},
    {isException<BiometrySetupException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot setup biometry if master password is not set."),
     noValue},

    // Partner (connector) accounts
    {isException<ConnectorAccountConnectionRefusedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Connection refused by partner: error %1."),
     [](const TrelvaneCoreException &e) {
         // The status is written with QString::number, which ignores the locale, so a code such as
         // 1403 never gets a thousands separator.
         return QStringList{
             QString::number(asException<ConnectorAccountConnectionRefusedException>(e).status())};
     }},
    {isException<CannotDeleteConnectorAccountException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot delete the partner account (status: %1)."),
     [](const TrelvaneCoreException &e) {
         // The engine carries the status as "DeletionStatus.denied"; the user reads its name.
         return QStringList{asException<CannotDeleteConnectorAccountException>(e).status().section(
             QLatin1Char('.'), -1)};
     }},
    {isException<ConnectorForbiddenException>, nullptr, errorTextValue},

    // Cryptography and unexpected errors
    {isException<BadCryptoFormatException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "The format of the encrypted data was not the expected one. Please update "
                       "your application."),
     noValue},
    {isException<UnhandledException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "An unexcepted error occured: %1"),
     errorTextValue},

    // Import and export
    {isException<NotKeepassFileException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "This is not a standard KeePass XML export file."),
     noValue},
    {isException<CSVEmptyException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "CSV file is empty."), noValue},
    {isException<CSVWrongFormatException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Wrong CSV format: %1"),
     errorTextValue},
    {isException<ImportTooLargeException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "This file is too large to be imported: a password export holds at most "
                       "%1 entries and %2 MB."),
     importLimitValues},

    // Files
    {isException<ReadFileException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Cannot read file %1: %2"),
     fileNameValue},
    {isException<FileDoesNotExistException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "File %1 does not exist."),
     fileNameValue},
    {isException<ReadFilesDirectoryException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot read the data storage folder (type 3). Please contact our "
                       "support."),
     noValue},
    // Also for LocalCopyBehindException: the value is the system's reason.
    {isException<LocalWriteException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Could not save on this device: %1"),
     [](const TrelvaneCoreException &e) {
         // `reason()` is read through the base class, so the same cast holds for a derived
         // exception that reached this row.
         return QStringList{asException<LocalWriteException>(e).reason()};
     }},

    // Key storage
    {isException<DeleteKeyChainItemException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Cannot delete keychain item"),
     noValue},
    {isException<ReadKeyChainItemException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Cannot get keychain item."), noValue},

    // Professional vaults
    {isException<LastManagerException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "You are the last manager of this shared vault."),
     noValue},
    {isException<PasswordResetRequestExpiredTokenException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Code expired."), noValue},
    {isException<PasswordResetRequestBadTokenException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Wrong code."), noValue},
    {isException<PasswordResetRequestNotFoundException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "The password reset request was not found on the server."),
     noValue},
    {isException<PasswordResetRequestNotYetAuthorizedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Your admin needs to authorize your password reset request."),
     noValue},
    {isException<OutdatedDataException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "The data is obsolete."), noValue},
    {isException<AlreadyRegisteredEmailException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "This email address is already registered."),
     noValue},
    {isException<AuthBlockedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Too many failed attempts. Please try again in %1s."),
     [](const TrelvaneCoreException &e) {
         // The "s" after the placeholder belongs to the text: 30 seconds reads "Please try again
         // in 30s."
         return QStringList{QString::number(asException<AuthBlockedException>(e).seconds())};
     }},
    {isException<ChallengeExpiredException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Session expired. Please log in again."),
     noValue},
    {isException<BadDeviceChallengeResponse>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Your private key has been corrupted."),
     noValue},
    {isException<ExpiredCodeException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Your code has expired."), noValue},
    {isException<WrongValidationCodeException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Wrong validation code."), noValue},
    {isException<PendingAdminAuthorizationException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Waiting for an administrator authorization."),
     noValue},
    {isException<PendingAuthorizationException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Pending authorization."), noValue},
    {isException<NewEmailAddressException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Your email address has changed."),
     noValue},
    {isException<RevokedByAdminException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Your device was deactivated by an administrator."),
     noValue},
    {isException<V5CompatModeUnimplementedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "This action is not available in compatibility mode. Please update your "
                       "app on all your devices and migrate your data."),
     noValue},
    {isException<MigrationFailedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "The migration failed."), noValue},
    {isException<NeedsMigrationException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Your data needs to be migrated. Please open your vault from the app to "
                       "migrate it."),
     noValue},
    {isException<V4DataException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Your data is still in the format of the version 4 of the app. This is "
                       "not supported. Please contact our support."),
     noValue},
    {isException<ProDeviceRevokedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Your device was revoked."), noValue},
    {isException<UnauthorizedOSException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "You are not authorized to use your PRO vault on this platform."),
     noValue},
    {isException<UnauthorizedEmailAddressException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Unauthorized email address."),
     noValue},
    {isException<ProServerNotFoundException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Trelvane PRO route not found."),
     noValue},
    {isException<UnregisterRedEvoraException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "This URL is not registered with Trelvane and is therefore not "
                       "authorized."),
     noValue},

    // Sharing
    {isException<SelfInvitationException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "You cannot be a trusted contact for yourself."),
     noValue},
    {isException<ContactMessageDecryptionException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Some objects sent by %1 could not be decrypted"),
     [](const TrelvaneCoreException &e) {
         // The name is data from the exception and is inserted after the translation, so it takes
         // no part in the lookup.
         return QStringList{asException<ContactMessageDecryptionException>(e).name()};
     }},
    {isException<SharedVaultMissingException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "The shared vault was not found on server."),
     noValue},
    {isException<SharedVaultAccessRevokedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Your access to this shared vault has been revoked."),
     noValue},
    {isException<PendingInvitationException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Contact invitation is still pending."),
     noValue},
    {isException<RevokedContactException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "The contact has been revoked."),
     noValue},
    {isException<ForbiddenOperationWhenOffline>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "This operation is forbidden when offline to avoid inconsistencies."),
     noValue},
    {isException<UnableToDecryptProSharedVaultException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Unable to decrypt shared vault %1."),
     [](const TrelvaneCoreException &e) {
         return QStringList{asException<UnableToDecryptProSharedVaultException>(e).name()};
     }},

    // Vaults and synchronisation
    {isException<PersoDeviceRevokedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Your device was revoked."), noValue},
    {isException<DecryptionException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Cannot decrypt data."), noValue},
    {isException<VaultLockedException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "This vault is locked."), noValue},
    {isException<EmptyVaultDataException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "No data for this vault."), noValue},
    {isException<CorruptedVaultDataException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Your data cannot be decrypted, it might be corrupted. Please contact our "
                       "support."),
     noValue},
    {isException<WrongMasterPasswordException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Wrong master password."), noValue},
    {isException<IncompleteServerUpdateException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Incomplete synchronisation."),
     noValue},
    {isException<CannotRegisterVaultException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Cannot register vault: %1"),
     errorTextValue},
    {isException<MoveSharedVaultInsideSharedVaultException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "Cannot move a shared folder to another shared folder"),
     noValue},
    {isException<VaultNameAlreadyInUseException>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations", "Name \"%1\" is already used."),
     [](const TrelvaneCoreException &e) {
         // The quotation marks around the name come from the source text, so the bare name is
         // passed: for Work the message reads: Name "Work" is already used.
         return QStringList{asException<VaultNameAlreadyInUseException>(e).name()};
     }},
    {isException<PasswordChangeAbortedForBackupError>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "The password was not set because your data backup could not be updated "
                       "(maybe an internet connection error)."),
     noValue},
    {isException<CannotShareAFolderAlreadyContainingASharedFolder>,
     QT_TRANSLATE_NOOP("TrelvaneCoreExceptionTranslations",
                       "A folder containing a shared folder cannot be shared."),
     noValue},
};

// Inserts the values in one pass, so that a value holding "%2" is never read as a placeholder.
QString withValues(const QString &text, const QStringList &values) {
    // The number of values decides which form of `arg` is used, not the placeholders in the text.
    // One value given to a text with two placeholders would leave "%2" visible.
    switch (values.size()) {
    case 0:
        // Returned without calling `arg`, which would print a warning for a text that has no
        // placeholder.
        return text;
    case 1:
        return text.arg(values[0]);
    default:
        // The two-argument form replaces both markers at once. With the values "a%2.csv" and
        // "denied", the result is "Cannot read file a%2.csv: denied"; two chained calls would also
        // replace the marker inside the name and give "adenied.csv". A third value would be
        // ignored, so a text with "%3" needs a new case.
        return text.arg(values[0], values[1]);
    }
}

// Extracts a readable text from a failure that is not a core exception. An exception pointer does
// not reveal its content, so the failure is thrown again and the handlers sort it by type.
QString textOfForeignFailure(const std::exception_ptr &failure) {
    // Rethrowing a null pointer is undefined behaviour, so this test has to come before the try
    // block.
    if (!failure) {
        return QStringLiteral("null");
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        // `what()` points into the exception object; the conversion copies the text into a QString
        // that outlives the handler.
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (const char *text) {
        // Catches a thrown string literal, which decays from an array to a pointer. The bytes are
        // read as UTF-8, as for `what()`.
        return QString::fromUtf8(text);
    } catch (const std::string &text) {
        return QString::fromStdString(text);
    } catch (...) {
        // Any other type, such as a thrown int, carries no text that could be read here. Catching
        // it also keeps it from leaving this function.
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Returns nothing when no row matches, which lets a caller tell an unlisted exception from a
// message that is merely empty.
std::optional<QString>
TrelvaneCoreExceptionTranslations::t(const TrelvaneCoreException &exception) {
    // A linear search in table order that stops at the first match, so the position of a row
    // matters as soon as two listed classes are related by inheritance.
    for (const MessageEntry &entry : kMessages) {
        if (!entry.matches(exception)) {
            continue;
        }
        // Computed before the source is tested because both kinds of row need it: as the message
        // itself, or as the values to insert.
        const QStringList values = entry.values(exception);
        if (!entry.source) {
            // `value(0)` gives an empty string for an empty list, where indexing with [0] would be
            // out of bounds.
            return values.value(0);
        }
        // Translation comes first because the lookup key is the source text with its placeholders
        // intact. It also lets a translation put "%1" and "%2" in another order. Without a
        // translation Qt returns the source text, which is then filled in the same way.
        return withValues(QCoreApplication::translate(kMessagesContext, entry.source), values);
    }
    return std::nullopt;
}

// Accepts any failure, a null pointer included. A std::runtime_error, for instance, is wrapped by
// `handleException`, thrown again as an UnhandledException, and ends at the row for that class
// with its text as "%1".
QString TrelvaneCoreExceptionTranslations::t(const std::exception_ptr &failure) {
    try {
        // `handleException` does not pass a null pointer on but wraps it, which is what makes this
        // rethrow valid for an empty `failure`.
        std::rethrow_exception(handleException(failure));
    } catch (const TrelvaneCoreException &exception) {
        // This overload has no way to report a missing row: a core exception that is not in the
        // table gives an empty string, so callers that must notice the case need the other
        // overload.
        return t(exception).value_or(QString());
    } catch (...) {
        // Covers an exception of another kind raised in the try block, for example while the
        // failure is being wrapped; the answer is then an empty string.
        return {};
    }
}

// After this call the pointer is not null and holds a TrelvaneCoreException or a class derived
// from it. Applying it twice changes nothing, because a core exception is returned as it came.
std::exception_ptr handleException(const std::exception_ptr &failure) {
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TrelvaneCoreException &) {
            // The original pointer is returned, not a new one made from the caught reference.
            // Copying through the base type would slice the object, and the type tests of the
            // table would no longer recognise its class.
            return failure;
        } catch (...) {
        }
    }
    // Reached for a null pointer, described as "null", and for foreign exceptions, which left the
    // empty handler above. `textOfForeignFailure` throws the failure a second time to read its
    // text. Only that text survives in the wrapper; the original type is lost.
    return std::make_exception_ptr(UnhandledException(textOfForeignFailure(failure)));
}

} // namespace trelvane::app
