#pragma once
// The stored form of a vault's items, as the vault contents hold them inside their encrypted
// JSON. Each record is an immutable value: strict `fromJson`, complete `toJson` (members in
// declaration order, null included), value equality, hash and a text form for logs that never
// shows a secret.

#include "model/record_fields.h"

namespace trelvane {

#define TRELVANE_INTERNET_ACCOUNT_DTO_FIELDS(F)                                                    \
    F(QString, id, fields::Shown)                                                                  \
    F(QString, parentID, fields::Shown)                                                            \
    F(QString, name, fields::Shown)                                                                \
    F(QStringList, urls, fields::Shown)                                                            \
    F(QString, login, fields::Shown)                                                               \
    F(QString, password, fields::Secret)                                                           \
    F(OptionalText, note, fields::Shown)                                                           \
    F(OptionalTotp, totpV2, fields::Shown)

class InternetAccountDTO {
    TRELVANE_RECORD_DECLARATION(InternetAccountDTO, TRELVANE_INTERNET_ACCOUNT_DTO_FIELDS)
};

// An account created by a partner connector; "accountData" is the partner's own data, kept as
// read.
#define TRELVANE_CONNECTOR_ACCOUNT_DTO_FIELDS(F)                                                   \
    F(QString, id, fields::Shown)                                                                  \
    F(QString, parentID, fields::Shown)                                                            \
    F(QString, name, fields::Shown)                                                                \
    F(QString, url, fields::Shown)                                                                 \
    F(QString, login, fields::Shown)                                                               \
    F(QString, password, fields::Secret)                                                           \
    F(OptionalText, note, fields::Shown)                                                           \
    F(JsonObjectList, accountData, fields::Shown)

class ConnectorAccountDTO {
    TRELVANE_RECORD_DECLARATION(ConnectorAccountDTO, TRELVANE_CONNECTOR_ACCOUNT_DTO_FIELDS)
};

#define TRELVANE_SECURE_CODE_DTO_FIELDS(F)                                                         \
    F(QString, id, fields::Shown)                                                                  \
    F(QString, parentID, fields::Shown)                                                            \
    F(QString, name, fields::Shown)                                                                \
    F(QString, code, fields::Secret)                                                               \
    F(OptionalText, note, fields::Shown)

class SecureCodeDTO {
    TRELVANE_RECORD_DECLARATION(SecureCodeDTO, TRELVANE_SECURE_CODE_DTO_FIELDS)
};

// "isSharedVault" absent or null reads as false; it is always written.
#define TRELVANE_FOLDER_DTO_FIELDS(F)                                                              \
    F(QString, id, fields::Shown)                                                                  \
    F(QString, name, fields::Shown)                                                                \
    F(QString, parentID, fields::Shown)                                                            \
    F(bool, isSharedVault, fields::Shown)

class FolderDTO {
    TRELVANE_RECORD_DECLARATION(FolderDTO, TRELVANE_FOLDER_DTO_FIELDS)
};

// Bank accounts and cards are not placed in the folder tree: no parent id.
#define TRELVANE_IBAN_DTO_FIELDS(F)                                                                \
    F(QString, id, fields::Shown)                                                                  \
    F(QString, ibanTitle, fields::Shown)                                                           \
    F(QString, ibanNumber, fields::Shown)                                                          \
    F(QString, bic, fields::Shown)                                                                 \
    F(QString, holderName, fields::Shown)

class IbanDTO {
    TRELVANE_RECORD_DECLARATION(IbanDTO, TRELVANE_IBAN_DTO_FIELDS)
};

#define TRELVANE_CREDIT_CARD_DTO_FIELDS(F)                                                         \
    F(QString, id, fields::Shown)                                                                  \
    F(QString, cardTitle, fields::Shown)                                                           \
    F(QString, cardNumber, fields::Secret)                                                         \
    F(QString, nameOnCard, fields::Shown)                                                          \
    F(DateTime, expiryDate, fields::Shown)                                                         \
    F(QString, postalCode, fields::Shown)                                                          \
    F(OptionalText, cvv, fields::Secret)

class CreditCardDTO {
    TRELVANE_RECORD_DECLARATION(CreditCardDTO, TRELVANE_CREDIT_CARD_DTO_FIELDS)
};

// The personal vault's view of one trusted contact, built while folding its events; no JSON
// form.
struct TrustedContactDTO {
    QString id;
    QString name;
    OptionalText serverVaultID;
    bool invitationPending = true;
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    friend bool operator==(const TrustedContactDTO &, const TrustedContactDTO &) = default;
    std::size_t hash() const;
    QString toString() const;
};

} // namespace trelvane

#define TRELVANE_DECLARE_STD_HASH(Type)                                                            \
    template <> struct std::hash<Type> {                                                           \
        std::size_t operator()(const Type &value) const noexcept { return value.hash(); }          \
    };
TRELVANE_DECLARE_STD_HASH(trelvane::TotpUrlDescriptor)
TRELVANE_DECLARE_STD_HASH(trelvane::InternetAccountDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::ConnectorAccountDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::SecureCodeDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::FolderDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::IbanDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::CreditCardDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::TrustedContactDTO)
