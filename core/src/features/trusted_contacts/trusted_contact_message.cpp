/*
 * Maps the five message kinds to and from JSON objects told apart by "T", and encrypts that JSON
 * for the contact. The variant's index is the link between the parts: it selects the name in
 * kKindNames when writing, and the position of the matching name selects the type when reading.
 * Hashing starts from the same index.
 */
#include "features/trusted_contacts/trusted_contact_message.h"

#include "cryptography/trelvane_cryptography_v2.h"
#include "utils/hash_combine.h"

#include <QHash>

#include <array>
#include <string_view>

namespace trelvane {

namespace {

// The order must match the alternatives of TrustedContactMessage::Kind and the cases in fromJson.
// Index 2, for instance, is DropDataBackupMessage here, in the variant and in the switch; moving
// one alone would send messages under the wrong name.
constexpr std::array<std::string_view, 5> kKindNames = {"sharedVault", "dataBackup",
                                                        "dropDataBackup", "masterPasswordBackup",
                                                        "dropMasterPasswordBackup"};

} // namespace

QString TrustedContactMessage::kindName() const {
    // The length is passed explicitly because a string_view does not promise a terminating null.
    return QString::fromLatin1(kKindNames[m_kind.index()].data(),
                               static_cast<qsizetype>(kKindNames[m_kind.index()].size()));
}

TrustedContactMessage TrustedContactMessage::fromJson(const Json &object) {
    json::requireObject(object);
    const Json *t = json::find(object, "T");
    // Starts one past the last valid index, so a "T" that is missing, not a text or unknown leaves
    // 5 and reaches the default case.
    std::size_t index = kKindNames.size();
    if (t != nullptr && t->is_string()) {
        const auto &text = t->get_ref<const std::string &>();
        for (std::size_t i = 0; i < kKindNames.size(); ++i) {
            if (text == kKindNames[i]) {
                index = i;
                break;
            }
        }
    }
    switch (index) {
    case 0:
        return SharedVaultMessage{json::requireText(object, "serverSharedVaultID"),
                                  json::requireText(object, "sharedVaultSecret")};
    case 1:
        return DataBackupMessage{};
    case 2:
        return DropDataBackupMessage{};
    case 3:
        return MasterPasswordBackupMessage{json::requireText(object, "passwordBackupKey")};
    case 4:
        return DropMasterPasswordBackupMessage{};
    default:
        break;
    }
    // Builds the value quoted in the error: a missing or null "T" shows as null, the text "foo" as
    // foo without JSON quotes, and the number 7 as its JSON form, 7.
    std::string shown;
    if (t == nullptr || t->is_null()) {
        shown = "null";
    } else if (t->is_string()) {
        shown = t->get<std::string>();
    } else {
        shown = t->dump();
    }
    throw JsonUnionTypeError("T", "Invalid union type \"" + shown + "\"!", "TrustedContactMessage");
}

Json TrustedContactMessage::toJson() const {
    Json object = Json::object();
    // The three kinds without fields match neither branch and give an object holding only "T".
    if (const auto *m = as<SharedVaultMessage>()) {
        object["serverSharedVaultID"] = json::text(m->serverSharedVaultID);
        object["sharedVaultSecret"] = json::text(m->sharedVaultSecret);
    } else if (const auto *m = as<MasterPasswordBackupMessage>()) {
        object["passwordBackupKey"] = json::text(m->passwordBackupKey);
    }
    object["T"] = std::string(kKindNames[m_kind.index()]);
    return object;
}

QString TrustedContactMessage::encrypt(const QByteArray &contactSecretKey) const {
    return TrelvaneCryptographyV2::encryptWithSecretKey(json::toQString(toJson().dump()),
                                                        contactSecretKey);
}

QString TrustedContactMessage::toString() const {
    QString fields;
    // Only the shared vault's id is shown. A master-password backup prints empty parentheses,
    // because its one field is a key.
    if (const auto *m = as<SharedVaultMessage>()) {
        fields = QStringLiteral("serverSharedVaultID: ") + m->serverSharedVaultID;
    }
    return QStringLiteral("TrustedContactMessage.") + kindName() + QLatin1Char('(') + fields +
           QLatin1Char(')');
}

std::size_t TrustedContactMessage::hash() const {
    // Mixing in the index first separates kinds that have no fields to hash. Every field that
    // equality compares is added below, so equal messages get equal hashes; a new field needs
    // adding here too if it is to affect the hash.
    std::size_t seed = hashCombine(0x54434d, m_kind.index());
    if (const auto *m = as<SharedVaultMessage>()) {
        seed = hashCombine(seed, qHash(m->serverSharedVaultID));
        seed = hashCombine(seed, qHash(m->sharedVaultSecret));
    } else if (const auto *m = as<MasterPasswordBackupMessage>()) {
        seed = hashCombine(seed, qHash(m->passwordBackupKey));
    }
    return seed;
}

} // namespace trelvane
