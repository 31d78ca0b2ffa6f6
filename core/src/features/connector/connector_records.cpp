/*
 * Converts the connector's records between JSON and C++ values, and gives each a readable text
 * form. Two tables tie enumerators to names and serve both directions, so reading and writing
 * cannot drift apart. The fromJson functions check that they were given an object, then read its
 * members one by one and build nested records through the nested type's own fromJson, so an error
 * in one field rejects the whole record. Optional members are written as null rather than left
 * out.
 */
#include "features/connector/connector_records.h"

#include <array>

namespace trelvane {

namespace {

// The names are the wire text, matched with case. A new RequestableField needs a row here and a
// larger array size: without the row, fieldName returns a null string and fieldFromString raises.
constexpr std::array<std::pair<RequestableField, const char *>, 9> kFields{{
    {RequestableField::firstname, "firstname"},
    {RequestableField::lastname, "lastname"},
    {RequestableField::dateOfBirth, "dateOfBirth"},
    {RequestableField::title, "title"},
    {RequestableField::email, "email"},
    {RequestableField::postalAddress, "postalAddress"},
    {RequestableField::phoneNumber, "phoneNumber"},
    {RequestableField::iban, "iban"},
    {RequestableField::newsletterConsent, "newsletterConsent"},
}};

// Names are stored in lower case for toString, while deletionStatusFromString upper-cases them
// before comparing.
constexpr std::array<std::pair<DeletionStatus, const char *>, 4> kStatuses{{
    {DeletionStatus::pending, "pending"},
    {DeletionStatus::denied, "denied"},
    {DeletionStatus::canceled, "canceled"},
    {DeletionStatus::done, "done"},
}};

// Keeps three states apart: "true", "false" and "null" for a value that was not given.
QString optionalBoolText(const std::optional<bool> &value) {
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false"))
                 : QStringLiteral("null");
}

// T must have a toString() member. Two items give "[first, second]", and an empty list gives "[]".
template <typename T> QString listText(const QList<T> &items) {
    QStringList texts;
    for (const T &item : items) {
        texts.append(item.toString());
    }
    return u'[' + texts.join(QStringLiteral(", ")) + u']';
}

// A type without a row in kFields raises, so one unknown field makes a whole ButtonConfig or
// ImportedAccountData unreadable.
RequestableField readField(const Json &object) {
    return fieldFromString(json::requireText(object, "type"));
}

} // namespace

QString fieldName(RequestableField field) {
    for (const auto &[value, name] : kFields) {
        if (value == field) {
            return QString::fromLatin1(name);
        }
    }
    // Reached only for a value without a row in kFields; the null string is returned instead of an
    // exception.
    return {};
}

// For display only: iban gives "RequestableField.iban", which fieldFromString would not accept
// back. JSON uses fieldName.
QString toString(RequestableField field) {
    return QStringLiteral("RequestableField.") + fieldName(field);
}

// The match is exact, so "iban" is found while "IBAN" raises UnmanagedValueError.
RequestableField fieldFromString(const QString &text) {
    for (const auto &[value, name] : kFields) {
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    throw UnmanagedValueError(text);
}

QString toString(DeletionStatus status) {
    for (const auto &[value, name] : kStatuses) {
        if (value == status) {
            return QStringLiteral("DeletionStatus.") + QLatin1String(name);
        }
    }
    return {};
}

DeletionStatus deletionStatusFromString(const QString &text) {
    for (const auto &[value, name] : kStatuses) {
        // "DONE" matches the row "done", whereas "done" itself matches nothing and raises. The
        // text from toString(DeletionStatus) cannot be read back here either.
        if (text == QString::fromLatin1(name).toUpper()) {
            return value;
        }
    }
    throw UnmanagedValueError(text);
}

Json SharedFieldStructure::toJson() const {
    Json out = Json::object();
    out["type"] = json::text(fieldName(type));
    out["key"] = json::text(key);
    // Copied as it is, whatever kind of JSON it holds; neither this nor fromJson checks it against
    // the field type.
    out["value"] = value;
    return out;
}

SharedFieldStructure SharedFieldStructure::fromJson(const Json &object) {
    json::requireObject(object, "SharedFieldStructure");
    SharedFieldStructure out;
    out.type = readField(object);
    out.key = json::requireText(object, "key");
    const Json *value = json::find(object, "value");
    // A missing value becomes JSON null, so it can no longer be told from an explicit null, and
    // toJson writes it as null.
    out.value = value != nullptr ? *value : Json(nullptr);
    return out;
}

QString SharedFieldStructure::toString() const {
    // The namespace must be spelled out: inside the class, the member toString hides the free
    // functions of that name. The value is shown in full as JSON text, so a string keeps its
    // quotes and personal data goes wherever this text goes.
    return QStringLiteral("SharedFieldStructure(type: ") + trelvane::toString(type) +
           QStringLiteral(", key: ") + key + QStringLiteral(", value: ") +
           QString::fromStdString(value.dump()) + u')';
}

Json ButtonFieldDeclaration::toJson() const {
    Json out = Json::object();
    out["type"] = json::text(fieldName(type));
    out["key"] = json::text(key);
    // An unset flag is written as null, so the key is present in all three cases.
    out["mandatory"] = mandatory ? Json(*mandatory) : Json(nullptr);
    return out;
}

ButtonFieldDeclaration ButtonFieldDeclaration::fromJson(const Json &object) {
    json::requireObject(object, "ButtonFieldDeclaration");
    ButtonFieldDeclaration out;
    out.type = readField(object);
    out.key = json::requireText(object, "key");
    // Stays unset when not given, which keeps "not stated" distinct from false for the code that
    // uses it.
    out.mandatory = json::optionalBool(object, "mandatory");
    return out;
}

QString ButtonFieldDeclaration::toString() const {
    return QStringLiteral("ButtonFieldDeclaration(type: ") + trelvane::toString(type) +
           QStringLiteral(", key: ") + key + QStringLiteral(", mandatory: ") +
           optionalBoolText(mandatory) + u')';
}

// Both optional flags follow the same rule as mandatory: null when unset, never a default of
// false.
Json ButtonConfig::toJson() const {
    Json list = Json::array();
    for (const ButtonFieldDeclaration &field : fields) {
        list.push_back(field.toJson());
    }
    Json out = Json::object();
    out["fields"] = std::move(list);
    out["generalConfigVersion"] = json::text(generalConfigVersion);
    out["forceFormDisplay"] = forceFormDisplay ? Json(*forceFormDisplay) : Json(nullptr);
    out["disableAccountCreation"] =
        disableAccountCreation ? Json(*disableAccountCreation) : Json(nullptr);
    return out;
}

ButtonConfig ButtonConfig::fromJson(const Json &object) {
    json::requireObject(object, "ButtonConfig");
    ButtonConfig out;
    // Fields keep the order of the JSON list, and an empty list is accepted.
    for (const Json &field : json::requireObjectList(object, "fields")) {
        out.fields.append(ButtonFieldDeclaration::fromJson(field));
    }
    out.generalConfigVersion = json::requireText(object, "generalConfigVersion");
    out.forceFormDisplay = json::optionalBool(object, "forceFormDisplay");
    out.disableAccountCreation = json::optionalBool(object, "disableAccountCreation");
    return out;
}

QString ButtonConfig::toString() const {
    return QStringLiteral("ButtonConfig(fields: ") + listText(fields) +
           QStringLiteral(", generalConfigVersion: ") + generalConfigVersion +
           QStringLiteral(", forceFormDisplay: ") + optionalBoolText(forceFormDisplay) +
           QStringLiteral(", disableAccountCreation: ") + optionalBoolText(disableAccountCreation) +
           u')';
}

Json ImportedAccountData::toJson() const {
    Json list = Json::array();
    for (const SharedFieldStructure &field : userData) {
        list.push_back(field.toJson());
    }
    Json out = Json::object();
    out["userId"] = json::text(userId);
    // Written as an array even when empty, so a record read from a null userData is written back
    // with [].
    out["userData"] = std::move(list);
    return out;
}

ImportedAccountData ImportedAccountData::fromJson(const Json &object) {
    json::requireObject(object, "ImportedAccountData");
    ImportedAccountData out;
    out.userId = json::requireText(object, "userId");
    const Json *userData = json::find(object, "userData");
    // Missing and null both mean no data and leave the list empty. Anything else goes to
    // requireObjectList, which thus only meets a value that is present.
    if (userData != nullptr && !userData->is_null()) {
        for (const Json &field : json::requireObjectList(object, "userData")) {
            out.userData.append(SharedFieldStructure::fromJson(field));
        }
    }
    return out;
}

// Includes the user id and, through listText, every field with its value, so the text is as
// sensitive as the record.
QString ImportedAccountData::toString() const {
    return QStringLiteral("ImportedAccountData(userId: ") + userId +
           QStringLiteral(", userData: ") + listText(userData) + u')';
}

} // namespace trelvane
