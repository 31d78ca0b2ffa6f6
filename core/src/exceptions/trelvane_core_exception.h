#pragma once
// The one hierarchy of errors the engine raises itself: one subclass per cause, so callers and
// the interface tell causes apart by type alone.

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>

namespace trelvane {

class TrelvaneCoreException : public std::exception {
  public:
    ~TrelvaneCoreException() override = default;

    // What the raiser attached (underlying failure, trace, text), or nothing.
    const std::optional<QString> &error() const { return m_error; }
    // The text form of `error`; "null" when nothing was attached.
    QString toString() const { return m_error.value_or(QStringLiteral("null")); }
    const char *what() const noexcept override { return m_what.constData(); }
    // The class name, for logs and reports (never carries secrets).
    virtual const char *typeName() const = 0;

  protected:
    explicit TrelvaneCoreException(std::optional<QString> error)
        : m_error(std::move(error)), m_what(toString().toUtf8()) {}

  private:
    std::optional<QString> m_error;
    QByteArray m_what;
};

#define TRELVANE_SIMPLE_EXCEPTION(Name)                                                            \
    class Name : public TrelvaneCoreException {                                                    \
      public:                                                                                      \
        explicit Name(std::optional<QString> error = std::nullopt)                                 \
            : TrelvaneCoreException(std::move(error)) {}                                           \
        const char *typeName() const override { return #Name; }                                    \
    };

#define TRELVANE_TEXT_EXCEPTION(Name, member)                                                      \
    class Name : public TrelvaneCoreException {                                                    \
      public:                                                                                      \
        explicit Name(QString member, std::optional<QString> error = std::nullopt)                 \
            : TrelvaneCoreException(std::move(error)), m_##member(std::move(member)) {}            \
        const QString &member() const { return m_##member; }                                       \
        const char *typeName() const override { return #Name; }                                    \
                                                                                                   \
      private:                                                                                     \
        QString m_##member;                                                                        \
    };

// Import and export
TRELVANE_SIMPLE_EXCEPTION(NotKeepassFileException)
TRELVANE_SIMPLE_EXCEPTION(CSVEmptyException)
TRELVANE_SIMPLE_EXCEPTION(CSVWrongFormatException)

// Keychain
TRELVANE_SIMPLE_EXCEPTION(DeleteKeyChainItemException)
TRELVANE_SIMPLE_EXCEPTION(ReadKeyChainItemException)

// Connector
class ConnectorAccountConnectionRefusedException : public TrelvaneCoreException {
  public:
    explicit ConnectorAccountConnectionRefusedException(int status,
                                                        std::optional<QString> error = std::nullopt)
        : TrelvaneCoreException(std::move(error)), m_status(status) {}
    int status() const { return m_status; }
    const char *typeName() const override { return "ConnectorAccountConnectionRefusedException"; }

  private:
    int m_status;
};
// The partner's deletion status, by name.
TRELVANE_TEXT_EXCEPTION(CannotDeleteConnectorAccountException, status)
TRELVANE_SIMPLE_EXCEPTION(ConnectorForbiddenException)

// Biometry
TRELVANE_SIMPLE_EXCEPTION(BiometrySetupException)
TRELVANE_SIMPLE_EXCEPTION(BiometricOtherException)
TRELVANE_SIMPLE_EXCEPTION(BiometricDisabledByPolicyException)
TRELVANE_SIMPLE_EXCEPTION(BiometricNotEnrolledException)
TRELVANE_SIMPLE_EXCEPTION(BiometricMissingDeviceException)
TRELVANE_SIMPLE_EXCEPTION(BiometricDeviseBusyException)
TRELVANE_SIMPLE_EXCEPTION(BiometricSecurityUpdateRequiredException)
TRELVANE_SIMPLE_EXCEPTION(BiometricLockoutException)
TRELVANE_SIMPLE_EXCEPTION(BiometricFailedAuthException)
TRELVANE_SIMPLE_EXCEPTION(BiometricCancelledByUserException)
TRELVANE_SIMPLE_EXCEPTION(BiometricOkButCorruptException)
TRELVANE_SIMPLE_EXCEPTION(BiometricFailedDecryptionException)
TRELVANE_SIMPLE_EXCEPTION(BiometryNotUsedException)
TRELVANE_SIMPLE_EXCEPTION(UpsertBiometricItemException)
TRELVANE_SIMPLE_EXCEPTION(GetBiometricSecureItemException)

// Backup
TRELVANE_SIMPLE_EXCEPTION(PasswordBackupFailedException)
TRELVANE_SIMPLE_EXCEPTION(NoMasterPasswordBackupForThisContact)
TRELVANE_SIMPLE_EXCEPTION(CannotDecryptBackupData)
TRELVANE_SIMPLE_EXCEPTION(NoDataBackupForThisContact)

// API
TRELVANE_SIMPLE_EXCEPTION(OtherAPIException)
TRELVANE_SIMPLE_EXCEPTION(DeprecatedAppException)
TRELVANE_SIMPLE_EXCEPTION(TimeOutAPIException)
// Carries "<address> returned <status> - <body>", shown as the whole message.
TRELVANE_TEXT_EXCEPTION(ServerBigProblemException, text)
TRELVANE_SIMPLE_EXCEPTION(ServerInternalErrorException)

// Vaults
TRELVANE_TEXT_EXCEPTION(VaultNameAlreadyInUseException, name)
TRELVANE_SIMPLE_EXCEPTION(PasswordChangeAbortedForBackupError)
TRELVANE_SIMPLE_EXCEPTION(CannotShareAFolderAlreadyContainingASharedFolder)

// Vault and synchronisation
TRELVANE_SIMPLE_EXCEPTION(PersoDeviceRevokedException)
TRELVANE_SIMPLE_EXCEPTION(DecryptionException)
TRELVANE_SIMPLE_EXCEPTION(VaultLockedException)
TRELVANE_SIMPLE_EXCEPTION(EmptyVaultDataException)
TRELVANE_SIMPLE_EXCEPTION(CorruptedVaultDataException)
TRELVANE_SIMPLE_EXCEPTION(WrongMasterPasswordException)
TRELVANE_SIMPLE_EXCEPTION(IncompleteServerUpdateException)
TRELVANE_SIMPLE_EXCEPTION(CannotRegisterVaultException)
TRELVANE_SIMPLE_EXCEPTION(MoveSharedVaultInsideSharedVaultException)

// Sharing
TRELVANE_SIMPLE_EXCEPTION(SelfInvitationException)
TRELVANE_TEXT_EXCEPTION(ContactMessageDecryptionException, name)
TRELVANE_SIMPLE_EXCEPTION(SharedVaultMissingException)
TRELVANE_SIMPLE_EXCEPTION(SharedVaultAccessRevokedException)
TRELVANE_SIMPLE_EXCEPTION(PendingInvitationException)
TRELVANE_SIMPLE_EXCEPTION(RevokedContactException)
TRELVANE_SIMPLE_EXCEPTION(ForbiddenOperationWhenOffline)
TRELVANE_TEXT_EXCEPTION(UnableToDecryptProSharedVaultException, name)

// Professional vault
TRELVANE_SIMPLE_EXCEPTION(LastManagerException)
TRELVANE_SIMPLE_EXCEPTION(PasswordResetRequestExpiredTokenException)
TRELVANE_SIMPLE_EXCEPTION(PasswordResetRequestBadTokenException)
TRELVANE_SIMPLE_EXCEPTION(PasswordResetRequestNotFoundException)
TRELVANE_SIMPLE_EXCEPTION(PasswordResetRequestNotYetAuthorizedException)
TRELVANE_SIMPLE_EXCEPTION(OutdatedDataException)
TRELVANE_SIMPLE_EXCEPTION(AlreadyRegisteredEmailException)

class AuthBlockedException : public TrelvaneCoreException {
  public:
    explicit AuthBlockedException(QDateTime nextRetryDate,
                                  std::optional<QString> error = std::nullopt)
        : TrelvaneCoreException(std::move(error)), m_nextRetryDate(std::move(nextRetryDate)) {}
    const QDateTime &nextRetryDate() const { return m_nextRetryDate; }
    // Whole seconds until the retry date, truncated toward zero (negative once it has passed).
    qint64 seconds() const { return secondsFrom(QDateTime::currentDateTime()); }
    qint64 secondsFrom(const QDateTime &now) const { return now.msecsTo(m_nextRetryDate) / 1000; }
    const char *typeName() const override { return "AuthBlockedException"; }

  private:
    QDateTime m_nextRetryDate;
};

TRELVANE_SIMPLE_EXCEPTION(ChallengeExpiredException)
TRELVANE_SIMPLE_EXCEPTION(BadDeviceChallengeResponse)
TRELVANE_SIMPLE_EXCEPTION(ExpiredCodeException)
TRELVANE_SIMPLE_EXCEPTION(WrongValidationCodeException)
TRELVANE_SIMPLE_EXCEPTION(PendingAdminAuthorizationException)
TRELVANE_SIMPLE_EXCEPTION(PendingAuthorizationException)
TRELVANE_TEXT_EXCEPTION(NewEmailAddressException, newEmailAddress)
TRELVANE_SIMPLE_EXCEPTION(RevokedByAdminException)
TRELVANE_SIMPLE_EXCEPTION(V5CompatModeUnimplementedException)
TRELVANE_SIMPLE_EXCEPTION(MigrationFailedException)
TRELVANE_SIMPLE_EXCEPTION(NeedsMigrationException)
TRELVANE_SIMPLE_EXCEPTION(V4DataException)
TRELVANE_SIMPLE_EXCEPTION(ProDeviceRevokedException)
TRELVANE_SIMPLE_EXCEPTION(UnauthorizedOSException)
TRELVANE_SIMPLE_EXCEPTION(UnauthorizedEmailAddressException)
TRELVANE_SIMPLE_EXCEPTION(ProServerNotFoundException)
TRELVANE_SIMPLE_EXCEPTION(UnregisterRedEvoraException)

// Files
// The last segment of a file path, separators of either kind (legacy paths are Windows paths).
QString fileNameOfPath(const QString &path);

#define TRELVANE_FILE_EXCEPTION(Name)                                                              \
    class Name : public TrelvaneCoreException {                                                    \
      public:                                                                                      \
        explicit Name(QString file, std::optional<QString> error = std::nullopt)                   \
            : TrelvaneCoreException(std::move(error)), m_file(std::move(file)) {}                  \
        const QString &file() const { return m_file; }                                             \
        QString filename() const { return fileNameOfPath(m_file); }                                \
        const char *typeName() const override { return #Name; }                                    \
                                                                                                   \
      private:                                                                                     \
        QString m_file;                                                                            \
    };
TRELVANE_FILE_EXCEPTION(ReadFileException)
TRELVANE_FILE_EXCEPTION(FileDoesNotExistException)
TRELVANE_SIMPLE_EXCEPTION(ReadFilesDirectoryException)

// A file of this device could not be written or deleted (a full disk, no file descriptor left, a
// read-only data folder): what it was to keep is not saved here. `reason` is the system's reason;
// `error`, for logs and reports, names the file too ("cannot write <file>: <reason>"). It always
// reaches the caller of the operation, even through the synchronisation indicator.
class LocalWriteException : public TrelvaneCoreException {
  public:
    LocalWriteException(QString file, QString reason, std::optional<QString> error = std::nullopt)
        : TrelvaneCoreException(error
                                    ? std::move(error)
                                    : std::optional<QString>(
                                          QStringLiteral("cannot write %1: %2").arg(file, reason))),
          m_file(std::move(file)), m_reason(std::move(reason)) {}
    const QString &file() const { return m_file; }
    QString filename() const { return fileNameOfPath(m_file); }
    const QString &reason() const { return m_reason; }
    const char *typeName() const override { return "LocalWriteException"; }

  private:
    QString m_file;
    QString m_reason;
};

// A local write that failed after the operation's change was kept (written to this device's
// file before, or accepted by the organisation's server): only this device's copy is behind, and
// its next successful write brings it up to date. The synchronisation indicator shows it; the
// caller is not told, since doing the operation again would make its change twice.
class LocalCopyBehindException : public LocalWriteException {
  public:
    explicit LocalCopyBehindException(const LocalWriteException &failure)
        : LocalWriteException(failure.file(), failure.reason(), failure.error()) {}
    const char *typeName() const override { return "LocalCopyBehindException"; }
};

// Cryptography
TRELVANE_SIMPLE_EXCEPTION(BadCryptoFormatException)

// General
TRELVANE_SIMPLE_EXCEPTION(UnhandledException)

#undef TRELVANE_FILE_EXCEPTION
#undef TRELVANE_TEXT_EXCEPTION
#undef TRELVANE_SIMPLE_EXCEPTION

} // namespace trelvane
