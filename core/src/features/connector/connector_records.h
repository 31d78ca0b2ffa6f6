#pragma once
// What a partner's connector server exchanges with the password manager: the identity fields a
// partner may ask for, the configuration of a partner button, an account a partner hands over,
// and a partner's answer to a deletion.

#include "utils/strict_json.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace trelvane {

// A field kind or status text this version does not know: "Value <text> not managed".
class UnmanagedValueError : public std::runtime_error {
  public:
    explicit UnmanagedValueError(const QString &text)
        : std::runtime_error(
              (QStringLiteral("Value ") + text + QStringLiteral(" not managed")).toStdString()) {}
};

enum class RequestableField {
    firstname,
    lastname,
    dateOfBirth,
    title,
    email,
    postalAddress,
    phoneNumber,
    iban,
    newsletterConsent,
};

// The value's name, as written in JSON ("dateOfBirth").
QString fieldName(RequestableField field);
// "RequestableField.dateOfBirth".
QString toString(RequestableField field);
// The value whose name equals `text` exactly; raises UnmanagedValueError otherwise.
[[nodiscard]] RequestableField fieldFromString(const QString &text);

enum class DeletionStatus { pending, denied, canceled, done };

// "DeletionStatus.done".
QString toString(DeletionStatus status);
// The value whose name in upper case equals `text` exactly ("DONE"); raises UnmanagedValueError
// otherwise.
[[nodiscard]] DeletionStatus deletionStatusFromString(const QString &text);

// One identity field shared with a partner.
struct SharedFieldStructure {
    RequestableField type = RequestableField::firstname;
    QString key;
    Json value; // any JSON value
    bool operator==(const SharedFieldStructure &) const = default;

    [[nodiscard]] Json toJson() const; // {"type", "key", "value"}
    [[nodiscard]] static SharedFieldStructure fromJson(const Json &object);
    QString toString() const;
};

// A field a partner button asks for.
struct ButtonFieldDeclaration {
    RequestableField type = RequestableField::firstname;
    QString key;
    // The account-creation form refuses to go on while a field with `mandatory` true is empty.
    std::optional<bool> mandatory;
    bool operator==(const ButtonFieldDeclaration &) const = default;

    [[nodiscard]] Json toJson() const; // {"type", "key", "mandatory"}
    [[nodiscard]] static ButtonFieldDeclaration fromJson(const Json &object);
    QString toString() const;
};

// The configuration of one partner button. The last three values are kept, not acted upon.
struct ButtonConfig {
    QList<ButtonFieldDeclaration> fields;
    QString generalConfigVersion;
    std::optional<bool> forceFormDisplay;
    std::optional<bool> disableAccountCreation;
    bool operator==(const ButtonConfig &) const = default;

    [[nodiscard]] Json toJson() const;
    [[nodiscard]] static ButtonConfig fromJson(const Json &object);
    QString toString() const;
};

// An account a partner hands over: its user id and the shared fields it holds.
struct ImportedAccountData {
    QString userId;
    QList<SharedFieldStructure> userData;
    bool operator==(const ImportedAccountData &) const = default;

    [[nodiscard]] Json toJson() const;
    // "userData" absent or null gives no fields.
    [[nodiscard]] static ImportedAccountData fromJson(const Json &object);
    QString toString() const;
};

// The answer of "connect": the token and the web address the browser opens.
struct ConnectorConnection {
    QString connectionToken;
    QString redirectionUri;
    bool operator==(const ConnectorConnection &) const = default;
};

} // namespace trelvane
