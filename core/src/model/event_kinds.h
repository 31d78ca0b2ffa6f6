/*
 * Produces no code by itself: whoever expands the table passes two macros, K to receive a row and
 * F to receive each field, and so can generate several matching pieces of code from the same rows.
 * The fields of a row follow one another without commas, so F has to supply any separator, and K
 * must accept an empty field list, as sharedVaultSetUniqueElement has none. The whole table is one
 * logical line joined by backslashes, which is why its headings use block comments: a line comment
 * would swallow every row after it. The field types must be known where the table is expanded.
 */
#pragma once
// The one table of vault event kinds. Each row: the kind name (also the JSON "T" value and the
// factory name), the class, the marks (E: EditionEvent, H: InternetAccountHistoryEvent,
// C: CreationEvent, or NONE; several joined with _) and the fields in declaration order, which
// is also their JSON member order: F(type, name, Shown|Secret). Secret fields never appear in
// text forms. Rows are in declaration order; the last one holds unreadable event objects.
//
// "editSecureCodeName" is an edition event like the other single-field edits of an element:
// the conflict resolution of the synchronisation treats it so.

#define TRELVANE_EVENT_KINDS(K, F)                                                                 \
    /* Secure codes */                                                                             \
    K(createSecureCode, SecureCodeCreationEvent, C,                                                \
      F(QString, elId, Shown) F(QString, name, Shown) F(QString, code, Secret)                     \
          F(QString, parentID, Shown) F(OptionalText, note, Shown))                                \
    K(deleteSecureCode, SecureCodeDeletionEvent, NONE, F(QString, elId, Shown))                    \
    K(editSecureCodeName, SecureCodeNameEditionEvent, E,                                           \
      F(QString, elId, Shown) F(QString, name, Shown) F(DateTime, date, Shown))                    \
    K(editSecureCodeCode, SecureCodeCodeEditionEvent, E,                                           \
      F(QString, elId, Shown) F(QString, code, Secret) F(DateTime, date, Shown))                   \
    K(editSecureCodeNote, SecureCodeNoteEditionEvent, E,                                           \
      F(QString, elId, Shown) F(OptionalText, note, Shown) F(DateTime, date, Shown))               \
    K(moveSecureCode, SecureCodeMoveEvent, E,                                                      \
      F(QString, elId, Shown) F(QString, parentID, Shown) F(DateTime, date, Shown))                \
    /* Internet accounts */                                                                        \
    K(createInternetAccount, InternetAccountCreationEvent, H_C,                                    \
      F(QString, elId, Shown) F(QString, name, Shown) F(QStringList, urls, Shown)                  \
          F(QString, login, Shown) F(QString, pwd, Secret) F(OptionalText, note, Shown)            \
              F(OptionalTotp, totp, Shown) F(QString, parentID, Shown) F(DateTime, date, Shown))   \
    K(deleteInternetAccount, InternetAccountDeletionEvent, NONE, F(QString, elId, Shown))          \
    K(editInternetAccountName, InternetAccountNameEditionEvent, E,                                 \
      F(QString, elId, Shown) F(QString, name, Shown) F(DateTime, date, Shown))                    \
    K(editInternetAccountLogin, InternetAccountLoginEditionEvent, E,                               \
      F(QString, elId, Shown) F(QString, login, Shown) F(DateTime, date, Shown))                   \
    K(editInternetAccountPassword, InternetAccountPasswordEditionEvent, H,                         \
      F(QString, elId, Shown) F(QString, pwd, Secret) F(DateTime, date, Shown))                    \
    K(editInternetAccountUrls, InternetAccountUrlsEditionEvent, E,                                 \
      F(QString, elId, Shown) F(QStringList, urls, Shown) F(DateTime, date, Shown))                \
    K(editInternetAccountNote, InternetAccountNoteEditionEvent, E,                                 \
      F(QString, elId, Shown) F(OptionalText, note, Shown) F(DateTime, date, Shown))               \
    K(editInternetAccountTotp, InternetAccountTotpEditionEvent, E,                                 \
      F(QString, elId, Shown) F(OptionalTotp, totp, Shown) F(DateTime, date, Shown))               \
    K(moveInternetAccount, InternetAccountMoveEvent, E,                                            \
      F(QString, elId, Shown) F(QString, parentID, Shown) F(DateTime, date, Shown))                \
    /* Connector accounts */                                                                       \
    K(createConnectorAccount, ConnectorAccountCreationEvent, C,                                    \
      F(QString, elId, Shown) F(QString, name, Shown) F(QString, url, Shown)                       \
          F(QString, login, Shown) F(QString, pwd, Secret) F(OptionalText, note, Shown)            \
              F(QString, parentID, Shown) F(DateTime, date, Shown)                                 \
                  F(JsonObjectList, accountData, Shown))                                           \
    K(deleteConnectorAccount, ConnectorAccountDeletionEvent, NONE, F(QString, elId, Shown))        \
    K(editConnectorAccountName, ConnectorAccountNameEditionEvent, E,                               \
      F(QString, elId, Shown) F(QString, name, Shown) F(DateTime, date, Shown))                    \
    K(editConnectorAccountNote, ConnectorAccountNoteEditionEvent, E,                               \
      F(QString, elId, Shown) F(OptionalText, note, Shown) F(DateTime, date, Shown))               \
    K(editConnectorAccountData, ConnectorAccountDataEditionEvent, NONE,                            \
      F(QString, elId, Shown) F(JsonObjectList, accountData, Shown) F(DateTime, date, Shown))      \
    K(moveConnectorAccount, ConnectorAccountMoveEvent, E,                                          \
      F(QString, elId, Shown) F(QString, parentID, Shown) F(DateTime, date, Shown))                \
    /* Folders */                                                                                  \
    K(createFolder, FolderCreationEvent, C,                                                        \
      F(QString, elId, Shown) F(QString, name, Shown) F(QString, parentID, Shown))                 \
    K(deleteFolder, FolderDeletionEvent, NONE, F(QString, elId, Shown))                            \
    K(editFolder, FolderEditionEvent, E,                                                           \
      F(QString, elId, Shown) F(QString, name, Shown) F(DateTime, date, Shown))                    \
    K(moveFolder, FolderMoveEvent, E,                                                              \
      F(QString, elId, Shown) F(QString, parentID, Shown) F(DateTime, date, Shown))                \
    /* IBANs */                                                                                    \
    K(createIban, IbanCreationEvent, C,                                                            \
      F(QString, elId, Shown) F(QString, ibanTitle, Shown) F(QString, ibanNumber, Shown)           \
          F(QString, bic, Shown) F(QString, holderName, Shown))                                    \
    K(deleteIban, IbanDeletionEvent, NONE, F(QString, elId, Shown))                                \
    K(editIbanTitle, IbanTitleEditionEvent, E,                                                     \
      F(QString, elId, Shown) F(QString, ibanTitle, Shown) F(DateTime, date, Shown))               \
    K(editIbanNumber, IbanNumberEditionEvent, E,                                                   \
      F(QString, elId, Shown) F(QString, ibanNumber, Shown) F(DateTime, date, Shown))              \
    K(editIbanBic, IbanBicEditionEvent, E,                                                         \
      F(QString, elId, Shown) F(QString, bic, Shown) F(DateTime, date, Shown))                     \
    K(editIbanHolderName, IbanHolderNameEditionEvent, E,                                           \
      F(QString, elId, Shown) F(QString, holderName, Shown) F(DateTime, date, Shown))              \
    /* Credit cards */                                                                             \
    K(createCreditCard, CreditCardCreationEvent, C,                                                \
      F(QString, elId, Shown) F(QString, cardTitle, Shown) F(QString, cardNumber, Secret)          \
          F(QString, nameOnCard, Shown) F(DateTime, expiryDate, Shown)                             \
              F(QString, postalCode, Shown) F(OptionalText, cvv, Secret))                          \
    K(deleteCreditCard, CreditCardDeletionEvent, NONE, F(QString, elId, Shown))                    \
    K(editCreditCardTitle, CreditCardTitleEditionEvent, E,                                         \
      F(QString, elId, Shown) F(QString, cardTitle, Shown) F(DateTime, date, Shown))               \
    K(editCreditCardNumber, CreditCardNumberEditionEvent, E,                                       \
      F(QString, elId, Shown) F(QString, cardNumber, Secret) F(DateTime, date, Shown))             \
    K(editCreditCardNameOnCard, CreditCardNameOnCardEditionEvent, E,                               \
      F(QString, elId, Shown) F(QString, nameOnCard, Shown) F(DateTime, date, Shown))              \
    K(editCreditCardExpiryDate, CreditCardExpiryDateEditionEvent, E,                               \
      F(QString, elId, Shown) F(DateTime, expiryDate, Shown) F(DateTime, date, Shown))             \
    K(editCreditCardCvv, CreditCardCvvEditionEvent, E,                                             \
      F(QString, elId, Shown) F(DateTime, date, Shown) F(OptionalText, cvv, Secret))               \
    K(editCreditCardPostalCode, CreditCardPostalCodeEditionEvent, E,                               \
      F(QString, elId, Shown) F(QString, postalCode, Shown) F(DateTime, date, Shown))              \
    /* Devices and vault keys */                                                                   \
    K(generatePasswordBackupKey, PasswordBackupKeyGenerationEvent, NONE,                           \
      F(QString, passwordBackupKey, Secret))                                                       \
    K(addDevice, DeviceAdditionEvent, NONE,                                                        \
      F(std::int64_t, deviceIndex, Shown) F(QString, name, Shown) F(QString, appVersion, Shown)    \
          F(DateTime, date, Shown))                                                                \
    K(updateMasterPassword, MasterPasswordUpdate, NONE,                                            \
      F(std::int64_t, deviceIndex, Shown) F(QString, masterPwd, Secret) F(DateTime, date, Shown))  \
    K(removeDevice, DeviceRemovalEvent, NONE, F(std::int64_t, index, Shown))                       \
    /* Trusted contacts and backups */                                                             \
    K(addTrustedContact, TrustedContactAdditionEvent, NONE,                                        \
      F(QString, contactRelationshipID, Shown) F(QString, name, Shown)                             \
          F(QString, secretKey, Secret))                                                           \
    K(editTrustedContactName, TrustedContactNameEditionEvent, NONE,                                \
      F(QString, contactRelationshipID, Shown) F(QString, name, Shown))                            \
    K(confirmTrustedContact, TrustedContactConfirmationEvent, NONE,                                \
      F(QString, contactRelationshipID, Shown) F(QString, serverId, Shown))                        \
    K(dropTrustedContact, TrustedContactDropEvent, NONE, F(QString, contactRelationshipID, Shown)) \
    K(myDataBackup, MyDataBackup, NONE, F(QString, contactRelationshipID, Shown))                  \
    K(cancelMyDataBackup, MyDataBackupCancellation, NONE,                                          \
      F(QString, contactRelationshipID, Shown))                                                    \
    K(contactDataBackup, ContactDataBackup, NONE, F(QString, contactRelationshipID, Shown))        \
    K(cancelContactDataBackup, ContactDataBackupCancellation, NONE,                                \
      F(QString, contactRelationshipID, Shown))                                                    \
    K(myPasswordBackup, MyPasswordBackup, NONE, F(QString, contactRelationshipID, Shown))          \
    K(cancelMyPasswordBackup, MyPasswordBackupCancellation, NONE,                                  \
      F(QString, contactRelationshipID, Shown))                                                    \
    K(contactPasswordBackup, ContactPasswordBackup, NONE,                                          \
      F(QString, contactRelationshipID, Shown) F(QString, passwordBackupKey, Secret))              \
    K(cancelContactPasswordBackup, ContactPasswordBackupCancellation, NONE,                        \
      F(QString, contactRelationshipID, Shown))                                                    \
    /* Shared vaults */                                                                            \
    K(createSharedVault, SharedVaultCreationEvent, NONE,                                           \
      F(QString, elId, Shown) F(QString, serverId, Shown) F(QString, secretKey, Secret))           \
    K(sharedVaultSetUniqueElement, SharedVaultUniqueElementSet, NONE, )                            \
    K(sharedVaultEditName, SharedVaultNameEditionEvent, NONE, F(QString, name, Shown))             \
    K(sharedVaultAddRecipient, SharedVaultRecipientAdditionEvent, NONE,                            \
      F(std::int64_t, idx, Shown) F(QString, serverId, Shown) F(QString, name, Shown))             \
    K(sharedVaultRemoveRecipient, SharedVaultRecipientRemovalEvent, NONE,                          \
      F(std::int64_t, idx, Shown))                                                                 \
    K(dropSharedVault, SharedVaultDropEvent, NONE, F(QString, elId, Shown))                        \
    K(giveSharedVaultOwnership, GiveSharedVaultOwnershipEvent, NONE, F(std::int64_t, idx, Shown))  \
    K(removeSharedVaultOwnership, RemoveSharedVaultOwnershipEvent, NONE,                           \
      F(std::int64_t, idx, Shown))                                                                 \
    K(moveSharedVaultIntoFolder, SharedVaultMoveToFolder, NONE,                                    \
      F(QString, sharedVaultId, Shown) F(QString, elId, Shown))                                    \
    /* Unreadable events: the object as read */                                                    \
    K(unknownEvent, UnknownEvent, NONE, F(Json, content, Shown))

// Marks as bits.
#define TRELVANE_EVENT_MARK_NONE 0u
// Every row with this mark has elId as its first field and a DateTime named date, though not at a
// fixed position: editCreditCardCvv puts date before cvv, and editCreditCardExpiryDate has
// expiryDate as a second DateTime. Moves carry the mark as well as edits. A name starting with
// "edit" does not imply it: editConnectorAccountData, editTrustedContactName and
// sharedVaultEditName have NONE, and editInternetAccountPassword has H instead. Read the mark from
// the row, not from the kind's name.
#define TRELVANE_EVENT_MARK_E 1u
// Two rows carry this bit: createInternetAccount, through H_C, and editInternetAccountPassword.
// Both have elId, pwd and date, so code that handles the mark can count on these three fields. The
// password edit does not have the E bit, so a test for E alone passes it by while it finds the
// name, login, URL, note and TOTP edits of the same account.
#define TRELVANE_EVENT_MARK_H 2u
// Carried by the rows that create a secure code, internet account, connector account, folder, IBAN
// or credit card, all with elId as first field. The other fields vary: IBANs and credit cards have
// no parentID, and only the two account kinds have a date. createSharedVault has NONE despite its
// name. Each single mark is a separate power of two, so a further one would need 8u to stay apart
// from the existing bits and their sums.
#define TRELVANE_EVENT_MARK_C 4u
// The union of H (2) and C (4), used by createInternetAccount. Test marks with a bitwise and, not
// with equality: 6 & 2 and 6 & 4 are both non-zero and 6 & 1 is zero, whereas 6 == 4 would miss
// this creation. A row names its marks as one word, so each combination in the table needs a
// define of its own, with the letters in the same order as in the row: C_H would not match this
// one.
#define TRELVANE_EVENT_MARK_H_C 6u
