#pragma once
// The decrypted content of a version-5 personal vault, read into read-only records for its
// migration. Reading is lenient element by element: a damaged entry becomes an empty slot and is
// reported, so that one bad entry never keeps the rest of the vault from being migrated; only a
// few structural faults fail the whole read (JsonReadError).
//
// The content holds the user's passwords, codes and card numbers: reports and errors name the
// list, the position and the member at fault ("accounts[3]", member "value.login"), never a value.

#include "model/record_fields.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace trelvane {

// Receives the text of each problem met while reading a legacy content; the same type as the
// ReadProblemSink that reportReadProblemsTo() makes for the error reporter. May be empty.
using LegacyReadReport = std::function<void(const QString &message)>;

// A list of a legacy content: absent when its JSON member is absent or not an array; an element
// that could not be read is an empty slot, so positions stay those of the file.
template <class T> using LegacySlots = QList<std::optional<T>>;
template <class T> using LegacyList = std::optional<LegacySlots<T>>;

// An entry id as legacy versions wrote it: a text unchanged, any other present value as its text
// form (an integer as its decimal digits). Absent (pass a null value) or null raises JsonReadError.
[[nodiscard]] QString forceTidToString(const Json &value);
// A text unchanged, an integer as its decimal digits, anything else none.
[[nodiscard]] std::optional<QString> forceTidToStringOrNull(const Json &value);

// --- value records (a member of the wrong JSON type raises JsonReadError) ---------------------

struct NDocumentValue {
    OptionalText title{};
    static NDocumentValue fromMap(const Json &map);
    bool operator==(const NDocumentValue &) const = default;
};

struct NSingleCodeValue {
    OptionalText categoryId{};
    OptionalText displayedName{};
    OptionalText code{};
    OptionalText note{};
    // Tolerant: a failure is reported as a problem of `where` and gives none. Also reads the
    // values of the queue of unsent changes.
    static std::optional<NSingleCodeValue> fromMap(const Json &map, const LegacyReadReport &report,
                                                   const QString &where);
    bool operator==(const NSingleCodeValue &) const = default;
};

struct NAccountValue {
    // A partner (connector) account.
    bool isPartnerAccount = false;
    OptionalText displayedName{};
    OptionalText url{};
    OptionalText login{};
    OptionalText password{};
    OptionalText note{};
    OptionalText categoryId{};
    // The partner account's details (references into the identity lists); none when "data" is
    // not an array.
    std::optional<JsonObjectList> data{};
    // Tolerant as NSingleCodeValue::fromMap.
    static std::optional<NAccountValue> fromMap(const Json &map, const LegacyReadReport &report,
                                                const QString &where);
    bool operator==(const NAccountValue &) const = default;
};

struct BankCardValue {
    OptionalText cardTitle{};
    OptionalText number{};
    OptionalText nameOnCard{};
    // "MM / yy".
    OptionalText expiryDate{};
    OptionalText securityCode{};
    OptionalText postalCode{};
    static BankCardValue fromMap(const Json &map);
    bool operator==(const BankCardValue &) const = default;
};

struct IbanValue {
    OptionalText title{};
    OptionalText IBAN{};
    OptionalText BIC{};
    OptionalText holderName{};
    static IbanValue fromMap(const Json &map);
    bool operator==(const IbanValue &) const = default;
};

struct DeviceValue {
    OptionalText name{};
    OptionalText appVersion{};
    // Present and non-empty when the device was revoked.
    OptionalText revocationDate{};
    static DeviceValue fromMap(const Json &map);
    bool operator==(const DeviceValue &) const = default;
};

struct NEmailValue {
    OptionalText address{};
    static NEmailValue fromMap(const Json &map);
    // {"address"}, as partner-account data holds it.
    Json toJson() const;
    bool operator==(const NEmailValue &) const = default;
};

struct NPhoneNumberValue {
    OptionalText number{};
    static NPhoneNumberValue fromMap(const Json &map);
    // {"number"}.
    Json toJson() const;
    bool operator==(const NPhoneNumberValue &) const = default;
};

struct NPostalAddressValue {
    OptionalText streetAddress{};
    OptionalText postalCode{};
    OptionalText city{};
    OptionalText country{};
    OptionalText otherInfo{};
    static NPostalAddressValue fromMap(const Json &map);
    // The five members in this order.
    Json toJson() const;
    bool operator==(const NPostalAddressValue &) const = default;
};

// The legacy registration of a trust relationship at the personal-sync server.
struct TrustedContactSyncMaterial {
    OptionalText syncId{};
    OptionalText syncCode{};
    OptionalText syncSecretKey{};
    static TrustedContactSyncMaterial fromMap(const Json &map);
    bool operator==(const TrustedContactSyncMaterial &) const = default;
};

struct NTrustedContactValue {
    OptionalText name{};
    std::optional<TrustedContactSyncMaterial> syncMaterials{};
    static NTrustedContactValue fromMap(const Json &map);
    bool operator==(const NTrustedContactValue &) const = default;
};

// --- entry records: {"id", "value"}; fromMap gives none for a failed element, reported ---------

struct NDocument {
    QString id{};
    std::optional<NDocumentValue> value{};
    static std::optional<NDocument> fromMap(const Json &map, const LegacyReadReport &report,
                                            const QString &where);
    bool operator==(const NDocument &) const = default;
};

// A folder; the value is its name.
struct NCategorie {
    QString id{};
    QString value{};
    static std::optional<NCategorie> fromMap(const Json &map, const LegacyReadReport &report,
                                             const QString &where);
    bool operator==(const NCategorie &) const = default;
};

struct NSingleCode {
    QString id{};
    // None when the value object itself could not be read.
    std::optional<NSingleCodeValue> value{};
    static std::optional<NSingleCode> fromMap(const Json &map, const LegacyReadReport &report,
                                              const QString &where);
    bool operator==(const NSingleCode &) const = default;
};

struct NAccount {
    QString id{};
    std::optional<NAccountValue> value{};
    static std::optional<NAccount> fromMap(const Json &map, const LegacyReadReport &report,
                                           const QString &where);
    bool operator==(const NAccount &) const = default;
};

struct NBankCard {
    QString id{};
    std::optional<BankCardValue> value{};
    static std::optional<NBankCard> fromMap(const Json &map, const LegacyReadReport &report,
                                            const QString &where);
    bool operator==(const NBankCard &) const = default;
};

struct NIban {
    QString id{};
    std::optional<IbanValue> value{};
    static std::optional<NIban> fromMap(const Json &map, const LegacyReadReport &report,
                                        const QString &where);
    bool operator==(const NIban &) const = default;
};

struct NDevice {
    // The device index.
    std::int64_t id = 0;
    std::optional<DeviceValue> value{};
    static std::optional<NDevice> fromMap(const Json &map, const LegacyReadReport &report,
                                          const QString &where);
    bool operator==(const NDevice &) const = default;
};

// The identity entries whose value is a plain text.
template <class Kind> struct LegacyTextEntry {
    QString id{};
    OptionalText value{};
    static std::optional<LegacyTextEntry> fromMap(const Json &map, const LegacyReadReport &report,
                                                  const QString &where);
    bool operator==(const LegacyTextEntry &) const = default;
};
using NFirstname = LegacyTextEntry<struct FirstnameKind>;
using NLastname = LegacyTextEntry<struct LastnameKind>;
using NDateOfBirth = LegacyTextEntry<struct DateOfBirthKind>;

struct NEmail {
    QString id{};
    std::optional<NEmailValue> value{};
    static std::optional<NEmail> fromMap(const Json &map, const LegacyReadReport &report,
                                         const QString &where);
    bool operator==(const NEmail &) const = default;
};

struct NPhoneNumber {
    QString id{};
    std::optional<NPhoneNumberValue> value{};
    static std::optional<NPhoneNumber> fromMap(const Json &map, const LegacyReadReport &report,
                                               const QString &where);
    bool operator==(const NPhoneNumber &) const = default;
};

struct NPostalAddress {
    QString id{};
    std::optional<NPostalAddressValue> value{};
    static std::optional<NPostalAddress> fromMap(const Json &map, const LegacyReadReport &report,
                                                 const QString &where);
    bool operator==(const NPostalAddress &) const = default;
};

struct NTrustedContact {
    QString id{};
    std::optional<NTrustedContactValue> value{};
    static std::optional<NTrustedContact> fromMap(const Json &map, const LegacyReadReport &report,
                                                  const QString &where);
    bool operator==(const NTrustedContact &) const = default;
};

// A backup given to or received from a trusted contact; its object is kept as read.
struct NBackup {
    Json value{};
    // "MY_PASSWORD", "MY_DATA", "CONTACT_PASSWORD" or "CONTACT_DATA"; none unless a text.
    std::optional<QString> type() const;
    // The id of an NTrustedContact; none unless a text.
    std::optional<QString> contactId() const;
    static std::optional<NBackup> fromMap(const Json &map, const LegacyReadReport &report,
                                          const QString &where);
    bool operator==(const NBackup &) const = default;
};

// --- registration and queue of unsent changes (no tolerance: a fault fails the read) ----------

struct NSyncMaterials {
    // None for a vault that never synchronised.
    OptionalText syncId{};
    OptionalText syncCode{};
    OptionalText syncSecretKey{};
    std::int64_t thisDeviceId = 0;
    std::int64_t nextId = 0;
    // Reports a failure, then raises it again.
    static NSyncMaterials fromMap(const Json &map, const LegacyReadReport &report);
    bool operator==(const NSyncMaterials &) const = default;
};

// A queued creation: list name ("accounts", "singleCodes", …), element id and value.
struct AddEvent {
    OptionalText l{};
    OptionalText i{};
    // Any JSON value; null when absent.
    Json v{};
    static AddEvent fromMap(const Json &map);
    bool operator==(const AddEvent &) const = default;
};

// A queued edition: the changed members in v, at t (milliseconds since the epoch, UTC).
struct EditEvent {
    OptionalText l{};
    OptionalText i{};
    Json v{};
    std::int64_t t = 0;
    static EditEvent fromMap(const Json &map);
    bool operator==(const EditEvent &) const = default;
};

// A queued change of an account's member k ("login", "password", …).
struct AccEvent {
    OptionalText k{};
    OptionalText i{};
    // An object, or none.
    std::optional<Json> v{};
    static AccEvent fromMap(const Json &map);
    bool operator==(const AccEvent &) const = default;
};

struct ToSyncQueue {
    std::optional<QList<AddEvent>> add{};
    std::optional<QList<EditEvent>> edit{};
    std::optional<QList<AccEvent>> acc{};
    static ToSyncQueue fromMap(const Json &map);
    bool operator==(const ToSyncQueue &) const = default;
};

// --- whole contents -----------------------------------------------------------------------------

// The identity lists that partner accounts refer to; the base of both legacy contents.
struct ConnnectorAccountData {
    LegacyList<NFirstname> firstnames{};
    LegacyList<NLastname> lastnames{};
    LegacyList<NEmail> emails{};
    LegacyList<NPhoneNumber> phoneNumbers{};
    LegacyList<NDateOfBirth> dateOfBirths{};
    LegacyList<NPostalAddress> postalAddresses{};
    bool operator==(const ConnnectorAccountData &) const = default;

  protected:
    // Reads the six lists in the order above.
    void readIdentityLists(const Json &map, const LegacyReadReport &report);
};

struct PersoDataV5Json : ConnnectorAccountData {
    LegacyList<NBankCard> bankCards{};
    LegacyList<NIban> ibans{};
    LegacyList<NDocument> documents{};
    LegacyList<NCategorie> categories{};
    LegacyList<NSingleCode> singleCodes{};
    LegacyList<NAccount> accounts{};
    // Base64 key of the encrypted document files.
    OptionalText bigStuffAesKey{};
    std::optional<NSyncMaterials> syncMaterials{};
    LegacyList<NDevice> devices{};
    std::optional<ToSyncQueue> toSyncQueue{};
    LegacyList<NTrustedContact> trustedContacts{};
    LegacyList<NBackup> backups{};

    // Reads the decoded content object; each failed element is reported once, in reading order.
    // Raises JsonReadError (naming the member and position) when the content cannot be read.
    static PersoDataV5Json fromMap(const Json &map, const LegacyReadReport &report);
    bool operator==(const PersoDataV5Json &) const = default;
};

} // namespace trelvane
