/*
 * Generates the member functions of the six stored record types from the field lists in the
 * header, and builds hash and text form for TrustedContactDTO from a list of its own. That local
 * list repeats the struct's members by hand, so the two must be changed together.
 */
#include "model/vault_content/element_records.h"

namespace trelvane {

TRELVANE_RECORD_DEFINITION(InternetAccountDTO, TRELVANE_INTERNET_ACCOUNT_DTO_FIELDS)
TRELVANE_RECORD_DEFINITION(ConnectorAccountDTO, TRELVANE_CONNECTOR_ACCOUNT_DTO_FIELDS)
TRELVANE_RECORD_DEFINITION(SecureCodeDTO, TRELVANE_SECURE_CODE_DTO_FIELDS)
TRELVANE_RECORD_DEFINITION(FolderDTO, TRELVANE_FOLDER_DTO_FIELDS)
TRELVANE_RECORD_DEFINITION(IbanDTO, TRELVANE_IBAN_DTO_FIELDS)
TRELVANE_RECORD_DEFINITION(CreditCardDTO, TRELVANE_CREDIT_CARD_DTO_FIELDS)

#define TRELVANE_TRUSTED_CONTACT_FIELDS(F)                                                         \
    F(QString, id, Shown)                                                                          \
    F(QString, name, Shown)                                                                        \
    F(OptionalText, serverVaultID, Shown)                                                          \
    F(bool, invitationPending, Shown)                                                              \
    F(bool, hasMyDataBackup, Shown)                                                                \
    F(bool, iHaveHisDataBackup, Shown)                                                             \
    F(bool, hasMyMasterPasswordBackup, Shown)                                                      \
    F(bool, iHaveHisMasterPasswordBackup, Shown)

std::size_t TrustedContactDTO::hash() const {
// A member missing from the list would only weaken the hash: contacts that compare equal would
// still hash alike.
#define TRELVANE_TC_HASH(Type, name, secret) seed = fields::combine(seed, fields::hashOf(name));
    std::size_t seed = 0x7463;
    TRELVANE_TRUSTED_CONTACT_FIELDS(TRELVANE_TC_HASH)
#undef TRELVANE_TC_HASH
    return seed;
}

QString TrustedContactDTO::toString() const {
// Each entry's mark becomes fields::Shown here, as no member of a contact is marked Secret.
#define TRELVANE_TC_TEXT(Type, name, secret)                                                       \
    fields::appendText(out, first, #name, name, fields::secret);
    QString out = QStringLiteral("TrustedContactDTO(");
    // Passed to every step in turn, so it must be declared ahead of the list's expansion.
    bool first = true;
    TRELVANE_TRUSTED_CONTACT_FIELDS(TRELVANE_TC_TEXT)
#undef TRELVANE_TC_TEXT
    out += u')';
    return out;
}

} // namespace trelvane
