/*
 * Produces and opens the layered backup of a vault's secret. encryptForContact serialises the
 * record once, encrypts that text under each master password, and wraps the list of results with
 * the contact's key. recover starts from the list with the outer layer already gone, looks for an
 * entry the typed password opens, and parses it back into a DataBackupToEncrypt.
 */
#include "features/trusted_contacts/data_backup.h"

#include "api/perso_json.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

DataBackupToEncrypt DataBackupToEncrypt::fromJson(const Json &object) {
    json::requireObject(object);
    // Read into a local first because the evaluation order of constructor arguments is
    // unspecified; this way a record lacking both members always reports "syncKey".
    QString syncKey = json::requireText(object, "syncKey");
    return DataBackupToEncrypt(std::move(syncKey), json::requireText(object, "authCode"));
}

Json DataBackupToEncrypt::toJson() const {
    Json object = Json::object();
    object["syncKey"] = json::text(m_syncKey);
    object["authCode"] = json::text(m_authCode);
    return object;
}

QCoro::Task<QString> DataBackupToEncrypt::encryptForContact(QStringList masterPasswords,
                                                            QByteArray contactSecretKey,
                                                            PasswordDerivationLimits limits) const {
    // The members are read only here, before the first co_await; each entry then encrypts this
    // same text.
    const QString inner = json::toQString(toJson().dump());
    Json entries = Json::array();
    // The list is the coroutine's own copy, so each password can be moved out of it. An empty list
    // still yields a result, an encrypted "[]", in which recover would find nothing to open.
    for (QString &password : masterPasswords) {
        const QString entry = co_await TrelvaneCryptographyV2::encryptWithPassword(
            inner, std::move(password), false, limits);
        entries.push_back(json::text(entry));
    }
    co_return TrelvaneCryptographyV2::encryptWithSecretKey(json::toQString(entries.dump()),
                                                           contactSecretKey);
}

QString DataBackupToEncrypt::toString() const {
    return QStringLiteral("DataBackupToEncrypt()");
}

DataBackupToRestore DataBackupToRestore::fromJson(const Json &object) {
    json::requireObject(object);
    QString contactSyncID = json::requireText(object, "contactSyncID");
    return DataBackupToRestore(std::move(contactSyncID),
                               json::requireText(object, "encryptedDataBackup"));
}

Json DataBackupToRestore::toJson() const {
    Json object = Json::object();
    object["contactSyncID"] = json::text(m_contactSyncID);
    object["encryptedDataBackup"] = json::text(m_encryptedDataBackup);
    return object;
}

QCoro::Task<DataBackupToEncrypt> DataBackupToRestore::recover(QString masterPassword) const {
    const Json entries = decodeJson(m_encryptedDataBackup);
    if (!entries.is_array()) {
        throw JsonReadError("encryptedDataBackup", "expected a list of texts");
    }
    // Every entry is checked before the first derivation, so one that is not a text raises even if
    // a later entry would have opened.
    QStringList texts;
    for (const Json &entry : entries) {
        texts.append(json::textValue(entry, "encryptedDataBackup"));
    }
    // The last entry that opens is the one used, so the search runs from the end and stops at
    // the first that opens: each derivation costs up to a second, and the entries before it
    // would only have been overruled.
    for (auto text = texts.rbegin(); text != texts.rend(); ++text) {
        // The entry is moved because it is tried once, while the password is passed as an lvalue
        // because later rounds need it. With entries A, B and C and a password that opens A and B,
        // C fails, B is returned and A is never tried.
        const DecryptionResult result =
            co_await TrelvaneCryptographyV2::decryptWithPassword(std::move(*text), masterPassword);
        if (result.authenticationSuccess() && result.value()) {
            // An entry that opens but does not hold a valid record raises the reading error here;
            // the search does not go on to earlier entries.
            co_return DataBackupToEncrypt::fromJson(decodeJson(*result.value()));
        }
    }
    throw CannotDecryptBackupData();
}

// Shows only the sync id and leaves the encrypted backup out.
QString DataBackupToRestore::toString() const {
    return QStringLiteral("DataBackupToRestore(contactSyncID: ") + m_contactSyncID +
           QLatin1Char(')');
}

} // namespace trelvane
