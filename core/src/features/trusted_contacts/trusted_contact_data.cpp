/*
 * Carries an invitation's contact record through JSON and password encryption. encrypt dumps
 * toJson and encrypts the text, with the caller choosing the derivation limits. decrypt runs the
 * other way, taking no limits, and hands the opened text to fromJson, so a record from outside
 * passes the same member checks as any other JSON.
 */
#include "features/trusted_contacts/trusted_contact_data.h"

#include "api/perso_json.h"
#include "cryptography/trelvane_cryptography_v2.h"
#include "exceptions/trelvane_core_exception.h"

namespace trelvane {

TrustedContactData TrustedContactData::fromJson(const Json &object) {
    json::requireObject(object);
    // The required members are read into locals one by one, which fixes the order of the checks: a
    // record lacking several reports "secretKey" first, then "name", then "contactRelationshipID".
    QString secretKey = json::requireText(object, "secretKey");
    QString name = json::requireText(object, "name");
    QString relationship = json::requireText(object, "contactRelationshipID");
    return TrustedContactData(std::move(secretKey), std::move(name), std::move(relationship),
                              json::optionalText(object, "serverVaultID"));
}

Json TrustedContactData::toJson() const {
    Json object = Json::object();
    object["secretKey"] = json::text(m_secretKey);
    object["name"] = json::text(m_name);
    object["contactRelationshipID"] = json::text(m_contactRelationshipID);
    object["serverVaultId"] = json::optionalText(m_serverVaultID);
    return object;
}

QCoro::Task<QString> TrustedContactData::encrypt(QString invitationPassword,
                                                 PasswordDerivationLimits limits) const {
    QString text = json::toQString(toJson().dump());
    co_return co_await TrelvaneCryptographyV2::encryptWithPassword(
        std::move(text), std::move(invitationPassword), false, limits);
}

QCoro::Task<TrustedContactData> TrustedContactData::decrypt(QString encryptedContactData,
                                                            QString invitationPassword) {
    const DecryptionResult result = co_await TrelvaneCryptographyV2::decryptWithPassword(
        std::move(encryptedContactData), std::move(invitationPassword));
    // Both conditions matter, since the value is dereferenced below: a failed authentication and a
    // result without a value end in the same DecryptionException.
    if (!result.authenticationSuccess() || !result.value()) {
        throw DecryptionException();
    }
    co_return fromJson(decodeJson(*result.value()));
}

QString TrustedContactData::toString() const {
    // An absent vault id is printed as the word null, so the text keeps the same shape with or
    // without it.
    return QStringLiteral("TrustedContactData(name: ") + m_name +
           QStringLiteral(", contactRelationshipID: ") + m_contactRelationshipID +
           QStringLiteral(", serverVaultID: ") + m_serverVaultID.value_or(QStringLiteral("null")) +
           QLatin1Char(')');
}

} // namespace trelvane
