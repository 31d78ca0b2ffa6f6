/*
 * Describes each stored record once, as a macro listing its fields, and expands that list in the
 * class here and again in element_records.cpp. An entry gives the type, the name and whether the
 * value is Shown or Secret. A new record needs four things: its list, its class, a definition line
 * in element_records.cpp and a std::hash line at the end of this header. TrustedContactDTO is the
 * exception, a plain struct with public members that is filled in step by step.
 */
#pragma once
// The stored form of a vault's items, as the vault contents hold them inside their encrypted
// JSON. Each record is an immutable value: strict `fromJson`, complete `toJson` (members in
// declaration order, null included), value equality, hash and a text form for logs that never
// shows a secret.

#include "model/record_fields.h"

namespace trelvane {

// Takes the macro F to apply to each entry, so one list can produce different code in each place.
// Since toJson writes members in this order, moving an entry changes the JSON that is written.
#define TRELVANE_INTERNET_ACCOUNT_DTO_FIELDS(F)                                                    \
    F(QString, id, Shown)                                                                          \
    F(QString, parentID, Shown)                                                                    \
    F(QString, name, Shown)                                                                        \
    F(QStringList, urls, Shown)                                                                    \
    F(QString, login, Shown)                                                                       \
    F(QString, password, Secret)                                                                   \
    F(OptionalText, note, Shown)                                                                   \
    F(OptionalTotp, totpV2, Shown)

// The isDuplicate overload in duplicate_id_repair.cpp names the compared fields by hand. A field
// added to the list is not compared there until it is added too, and two accounts sharing an id
// and differing only in that field would be merged into the first.
class InternetAccountDTO {
    TRELVANE_RECORD_DECLARATION(InternetAccountDTO, TRELVANE_INTERNET_ACCOUNT_DTO_FIELDS)
};

// An account created by a partner connector; "accountData" is the partner's own data, kept as
// read.
#define TRELVANE_CONNECTOR_ACCOUNT_DTO_FIELDS(F)                                                   \
    F(QString, id, Shown)                                                                          \
    F(QString, parentID, Shown)                                                                    \
    F(QString, name, Shown)                                                                        \
    F(QString, url, Shown)                                                                         \
    F(QString, login, Shown)                                                                       \
    F(QString, password, Secret)                                                                   \
    F(OptionalText, note, Shown)                                                                   \
    F(JsonObjectList, accountData, Shown)

// Unlike InternetAccountDTO it holds a single url and no TOTP, so the two types are not
// interchangeable even though most of their fields match.
class ConnectorAccountDTO {
    TRELVANE_RECORD_DECLARATION(ConnectorAccountDTO, TRELVANE_CONNECTOR_ACCOUNT_DTO_FIELDS)
};

// The code itself carries the Secret mark, as the password does in the account lists.
#define TRELVANE_SECURE_CODE_DTO_FIELDS(F)                                                         \
    F(QString, id, Shown)                                                                          \
    F(QString, parentID, Shown)                                                                    \
    F(QString, name, Shown)                                                                        \
    F(QString, code, Secret)                                                                       \
    F(OptionalText, note, Shown)

// As with accounts, isDuplicate lists name, code and note by hand, so a new field has to be
// considered there as well.
class SecureCodeDTO {
    TRELVANE_RECORD_DECLARATION(SecureCodeDTO, TRELVANE_SECURE_CODE_DTO_FIELDS)
};

// "isSharedVault" absent or null reads as false; it is always written.
#define TRELVANE_FOLDER_DTO_FIELDS(F)                                                              \
    F(QString, id, Shown)                                                                          \
    F(QString, name, Shown)                                                                        \
    F(QString, parentID, Shown)                                                                    \
    F(bool, isSharedVault, Shown)

// All its fields are Shown, so its text form masks nothing.
class FolderDTO {
    TRELVANE_RECORD_DECLARATION(FolderDTO, TRELVANE_FOLDER_DTO_FIELDS)
};

// Bank accounts and cards are not placed in the folder tree: no parent id.
#define TRELVANE_IBAN_DTO_FIELDS(F)                                                                \
    F(QString, id, Shown)                                                                          \
    F(QString, ibanTitle, Shown)                                                                   \
    F(QString, ibanNumber, Shown)                                                                  \
    F(QString, bic, Shown)                                                                         \
    F(QString, holderName, Shown)

// Its title and number have names of their own, ibanTitle and ibanNumber, so code written against
// name() on the other records does not fit it.
class IbanDTO {
    TRELVANE_RECORD_DECLARATION(IbanDTO, TRELVANE_IBAN_DTO_FIELDS)
};

// Number and cvv are both marked Secret. The cvv is optional, and a card without one differs from
// a card whose cvv is an empty text.
#define TRELVANE_CREDIT_CARD_DTO_FIELDS(F)                                                         \
    F(QString, id, Shown)                                                                          \
    F(QString, cardTitle, Shown)                                                                   \
    F(QString, cardNumber, Secret)                                                                 \
    F(QString, nameOnCard, Shown)                                                                  \
    F(DateTime, expiryDate, Shown)                                                                 \
    F(QString, postalCode, Shown)                                                                  \
    F(OptionalText, cvv, Secret)

class CreditCardDTO {
    TRELVANE_RECORD_DECLARATION(CreditCardDTO, TRELVANE_CREDIT_CARD_DTO_FIELDS)
};

// The personal vault's view of one trusted contact, built while folding its events; no JSON
// form.
struct TrustedContactDTO {
    // The members are public and can be changed one at a time, unlike the immutable records above.
    QString id;
    QString name;
    // Has no value until one is set, and having none is not equal to holding an empty text.
    OptionalText serverVaultID;
    // The only flag that starts true: a contact given just an id and a name counts as still
    // invited, with no backup on either side.
    bool invitationPending = true;
    bool hasMyDataBackup = false;
    bool iHaveHisDataBackup = false;
    bool hasMyMasterPasswordBackup = false;
    bool iHaveHisMasterPasswordBackup = false;

    // The defaulted comparison takes in every member, new ones included, while hash() and
    // toString() follow the hand-written list in element_records.cpp. A member added here must be
    // added there too, or two unequal contacts could print the same text.
    friend bool operator==(const TrustedContactDTO &, const TrustedContactDTO &) = default;
    std::size_t hash() const;
    QString toString() const;
};

} // namespace trelvane

// Used after namespace trelvane is closed, because std::hash can be specialised only in std or in
// a namespace enclosing it. That is why the types are passed with their full names. A
// specialisation must also be seen before the first use of std::hash for its type, so it belongs
// in this header.
#define TRELVANE_DECLARE_STD_HASH(Type)                                                            \
    template <> struct std::hash<Type> {                                                           \
        std::size_t operator()(const Type &value) const noexcept { return value.hash(); }          \
    };
// This type is not defined here but comes in through record_fields.h. Like the others, it only has
// to offer a const hash() member.
TRELVANE_DECLARE_STD_HASH(trelvane::TotpUrlDescriptor)
TRELVANE_DECLARE_STD_HASH(trelvane::InternetAccountDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::ConnectorAccountDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::SecureCodeDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::FolderDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::IbanDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::CreditCardDTO)
TRELVANE_DECLARE_STD_HASH(trelvane::TrustedContactDTO)
