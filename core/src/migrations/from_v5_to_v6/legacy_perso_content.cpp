/*
 * Reads the decoded JSON of version-5 personal content into typed records, and turns e-mail, phone
 * and postal address values back into JSON. PersoDataV5Json::fromMap drives the work, one member
 * after another, and the lists go through readEntries to the fromMap of their entry type. Damage
 * is handled in two ways. Entry readers work inside tolerant and give an empty optional for an
 * entry they cannot read, while the synchronisation materials, the queue and the plain members of
 * the content throw and so end the whole read. The report sink is handed down the entry path
 * together with a position text that says where the trouble was.
 */
#include "migrations/from_v5_to_v6/legacy_perso_content.h"

#include "migrations/from_v5_to_v6/legacy_content_reading.h"
#include "model/event_list_serializer.h"

#include <type_traits>

namespace trelvane {

// Callers hand over the sink that reports to the error reporter.
static_assert(std::is_same_v<LegacyReadReport, ReadProblemSink>);

using legacy_content::entryValue;
using legacy_content::forcedId;
using legacy_content::tolerant;
using legacy_content::within;

namespace legacy_content {

// Gives the place of an entry as used in reports: "accounts" and 2 become "accounts[2]". The
// length is passed explicitly because a string_view need not end in a null character.
QString position(std::string_view list, std::size_t index) {
    return QString::fromUtf8(list.data(), static_cast<qsizetype>(list.size())) + u'[' +
           QString::number(index) + u']';
}

// Only a JsonReadError contributes its own text; for another exception the report carries a fixed
// phrase, so that exception's message does not reach the sink. Without a sink the failure passes
// silently.
void reportFailure(const LegacyReadReport &report, const QString &where,
                   const std::exception &error) {
    if (!report) {
        return;
    }
    const auto *readError = dynamic_cast<const JsonReadError *>(&error);
    const QString reason = readError != nullptr ? QString::fromUtf8(readError->what())
                                                : QStringLiteral("unreadable JSON value");
    report(QStringLiteral("Unreadable legacy entry ") + where + QStringLiteral(": ") + reason);
}

} // namespace legacy_content

// The strict form, for ids that must exist: null throws, text is returned as it is, and everything
// else becomes its compact JSON, so 12 gives "12" and true gives "true". The error has an empty
// member name because only the value is known here.
QString forceTidToString(const Json &value) {
    if (value.is_null()) {
        throw JsonReadError({}, "required member absent or null");
    }
    if (value.is_string()) {
        return json::toQString(value.get_ref<const std::string &>());
    }
    // Integers come out as their digits; replacing bad UTF-8 keeps a stray text from raising.
    return json::toQString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The lenient form, for optional members: text and integers are accepted, so 12 gives "12", while
// null, 1.5, true, arrays and objects give none instead of an error.
std::optional<QString> forceTidToStringOrNull(const Json &value) {
    if (value.is_string()) {
        return json::toQString(value.get_ref<const std::string &>());
    }
    if (value.is_number_integer()) {
        return json::toQString(value.dump());
    }
    return std::nullopt;
}

// --- value records ------------------------------------------------------------------------------

NDocumentValue NDocumentValue::fromMap(const Json &map) {
    return {json::optionalText(map, "title")};
}

// A category id of an unusable type just becomes none through forceTidToStringOrNull, whereas a
// wrong type in one of the three text members costs the whole value.
std::optional<NSingleCodeValue>
NSingleCodeValue::fromMap(const Json &map, const LegacyReadReport &report, const QString &where) {
    return tolerant(report, where, [&map] {
        const Json *categoryId = json::find(map, "categoryId");
        return NSingleCodeValue{
            categoryId != nullptr ? forceTidToStringOrNull(*categoryId) : std::nullopt,
            json::optionalText(map, "displayedName"),
            json::optionalText(map, "code"),
            json::optionalText(map, "note"),
        };
    });
}

std::optional<NAccountValue> NAccountValue::fromMap(const Json &map, const LegacyReadReport &report,
                                                    const QString &where) {
    return tolerant(report, where, [&map] {
        NAccountValue value;
        // An account that does not say whether it is a partner account counts as an ordinary one.
        value.isPartnerAccount = json::optionalBool(map, "isPartnerAccount").value_or(false);
        value.displayedName = json::optionalText(map, "displayedName");
        value.url = json::optionalText(map, "url");
        value.login = json::optionalText(map, "login");
        value.password = json::optionalText(map, "password");
        value.note = json::optionalText(map, "note");
        value.categoryId = json::optionalText(map, "categoryId");
        // Elements are taken over as raw JSON with no check of their shape;
        // migrateConnectorAccountData sorts out the malformed ones later.
        value.data = legacy_content::readList<Json>(
            map, "data", [](const Json &element, const QString &) { return element; });
        return value;
    });
}

// The initialisers are matched to the fields by position, not by name. As they all have the same
// type, reordering the fields in the struct would swap values without a compile error; the same
// holds for the other records built this way.
BankCardValue BankCardValue::fromMap(const Json &map) {
    return {
        json::optionalText(map, "cardTitle"),    json::optionalText(map, "number"),
        json::optionalText(map, "nameOnCard"),   json::optionalText(map, "expiryDate"),
        json::optionalText(map, "securityCode"), json::optionalText(map, "postalCode"),
    };
}

IbanValue IbanValue::fromMap(const Json &map) {
    return {
        json::optionalText(map, "title"),
        json::optionalText(map, "IBAN"),
        json::optionalText(map, "BIC"),
        json::optionalText(map, "holderName"),
    };
}

// The application version may be stored as text or as an integer: 42 is read as "42", and a value
// of another type as none.
DeviceValue DeviceValue::fromMap(const Json &map) {
    const Json *appVersion = json::find(map, "appVersion");
    return {
        json::optionalText(map, "name"),
        appVersion != nullptr ? forceTidToStringOrNull(*appVersion) : std::nullopt,
        json::optionalText(map, "revocationDate"),
    };
}

NEmailValue NEmailValue::fromMap(const Json &map) {
    return {json::optionalText(map, "address")};
}

// Through valueJson this object becomes the "value" of a migrated partner account detail, as do
// those of the phone number and the postal address, so the member names here end up in the
// migrated data.
Json NEmailValue::toJson() const {
    Json out = Json::object();
    fields::write(out, "address", address);
    return out;
}

NPhoneNumberValue NPhoneNumberValue::fromMap(const Json &map) {
    return {json::optionalText(map, "number")};
}

Json NPhoneNumberValue::toJson() const {
    Json out = Json::object();
    fields::write(out, "number", number);
    return out;
}

NPostalAddressValue NPostalAddressValue::fromMap(const Json &map) {
    return {
        json::optionalText(map, "streetAddress"), json::optionalText(map, "postalCode"),
        json::optionalText(map, "city"),          json::optionalText(map, "country"),
        json::optionalText(map, "otherInfo"),
    };
}

Json NPostalAddressValue::toJson() const {
    Json out = Json::object();
    fields::write(out, "streetAddress", streetAddress);
    fields::write(out, "postalCode", postalCode);
    fields::write(out, "city", city);
    fields::write(out, "country", country);
    fields::write(out, "otherInfo", otherInfo);
    return out;
}

TrustedContactSyncMaterial TrustedContactSyncMaterial::fromMap(const Json &map) {
    return {
        json::optionalText(map, "syncId"),
        json::optionalText(map, "syncCode"),
        json::optionalText(map, "syncSecretKey"),
    };
}

NTrustedContactValue NTrustedContactValue::fromMap(const Json &map) {
    NTrustedContactValue value;
    value.name = json::optionalText(map, "name");
    const Json *syncMaterials = json::find(map, "syncMaterials");
    // Materials that are absent or not an object leave the field empty and the contact readable;
    // an object with a member of the wrong type makes the contact itself fail.
    if (syncMaterials != nullptr && syncMaterials->is_object()) {
        value.syncMaterials = within("syncMaterials", [syncMaterials] {
            return TrustedContactSyncMaterial::fromMap(*syncMaterials);
        });
    }
    // Not kept, but a role of another type marks a damaged entry.
    (void)json::optionalText(map, "myRole");
    return value;
}

// --- entry records ------------------------------------------------------------------------------

namespace {

// Identity entries and trusted contacts must carry a text id; a numeric one is not converted but
// makes the entry unreadable.
QString textId(const Json &map) {
    return json::requireText(map, "id");
}

// Devices are the exception among the entries: their id stays an integer.
std::int64_t deviceIndex(const Json &map) {
    return json::requireInt(map, "id");
}

// An entry whose id `readId` reads and whose value is a `Value` when "value" is an object.
template <class Entry, class Value, class ReadId>
std::optional<Entry> objectEntry(const Json &map, const LegacyReadReport &report,
                                 const QString &where, ReadId readId) {
    // Id and value are read in the same tolerant call, so a damaged value loses the whole entry,
    // id included. NAccount and NSingleCode read the two apart for a different outcome. The id
    // comes first, so it is the one named when both are bad.
    return tolerant(report, where, [&map, readId] {
        auto id = readId(map);
        return Entry{std::move(id), entryValue<Value>(map)};
    });
}

} // namespace

std::optional<NDocument> NDocument::fromMap(const Json &map, const LegacyReadReport &report,
                                            const QString &where) {
    return objectEntry<NDocument, NDocumentValue>(map, report, where, forcedId);
}

std::optional<NCategorie> NCategorie::fromMap(const Json &map, const LegacyReadReport &report,
                                              const QString &where) {
    // The value is required text here, so a category without a name is unreadable rather than kept
    // with an empty value.
    return tolerant(report, where, [&map] {
        QString id = forcedId(map);
        return NCategorie{std::move(id), json::requireText(map, "value")};
    });
}

std::optional<NSingleCode> NSingleCode::fromMap(const Json &map, const LegacyReadReport &report,
                                                const QString &where) {
    // The first step settles the id and that "value" is an object; failing either loses the entry.
    // The pointer refers into `map`, which outlives its use below, and saves a copy of the object.
    const auto entry = tolerant(report, where, [&map] {
        QString id = forcedId(map);
        return std::pair<QString, const Json *>(std::move(id),
                                                &json::requireObjectMember(map, "value"));
    });
    if (!entry) {
        return std::nullopt;
    }
    // The value is read in a tolerant call of its own, under a position such as
    // "singleCodes[3].value". If that fails, the entry survives with its id and no value.
    return NSingleCode{entry->first, NSingleCodeValue::fromMap(*entry->second, report,
                                                               where + QStringLiteral(".value"))};
}

std::optional<NAccount> NAccount::fromMap(const Json &map, const LegacyReadReport &report,
                                          const QString &where) {
    // Only an unreadable id loses the account. A "value" that is missing or not an object leaves
    // an account without a value, and so does an object that cannot be read, which is then
    // reported under the position with ".value" added.
    const auto id = tolerant(report, where, [&map] { return forcedId(map); });
    if (!id) {
        return std::nullopt;
    }
    std::optional<NAccountValue> value;
    if (const Json *object = json::find(map, "value"); object != nullptr && object->is_object()) {
        value = NAccountValue::fromMap(*object, report, where + QStringLiteral(".value"));
    }
    return NAccount{*id, std::move(value)};
}

std::optional<NBankCard> NBankCard::fromMap(const Json &map, const LegacyReadReport &report,
                                            const QString &where) {
    return objectEntry<NBankCard, BankCardValue>(map, report, where, forcedId);
}

std::optional<NIban> NIban::fromMap(const Json &map, const LegacyReadReport &report,
                                    const QString &where) {
    return objectEntry<NIban, IbanValue>(map, report, where, forcedId);
}

std::optional<NDevice> NDevice::fromMap(const Json &map, const LegacyReadReport &report,
                                        const QString &where) {
    return objectEntry<NDevice, DeviceValue>(map, report, where, deviceIndex);
}

template <class Kind>
std::optional<LegacyTextEntry<Kind>> LegacyTextEntry<Kind>::fromMap(const Json &map,
                                                                    const LegacyReadReport &report,
                                                                    const QString &where) {
    // The id is required but the value is not: an entry without "value" is kept, and resolve later
    // passes over it.
    return tolerant(report, where, [&map] {
        QString id = json::requireText(map, "id");
        return LegacyTextEntry{std::move(id), json::optionalText(map, "value")};
    });
}
// The body of fromMap is defined in this source file, so other files can link only against the
// kinds instantiated here. A new kind needs its own line.
template struct LegacyTextEntry<FirstnameKind>;
template struct LegacyTextEntry<LastnameKind>;
template struct LegacyTextEntry<DateOfBirthKind>;

std::optional<NEmail> NEmail::fromMap(const Json &map, const LegacyReadReport &report,
                                      const QString &where) {
    return objectEntry<NEmail, NEmailValue>(map, report, where, textId);
}

std::optional<NPhoneNumber> NPhoneNumber::fromMap(const Json &map, const LegacyReadReport &report,
                                                  const QString &where) {
    return objectEntry<NPhoneNumber, NPhoneNumberValue>(map, report, where, textId);
}

std::optional<NPostalAddress>
NPostalAddress::fromMap(const Json &map, const LegacyReadReport &report, const QString &where) {
    return objectEntry<NPostalAddress, NPostalAddressValue>(map, report, where, textId);
}

std::optional<NTrustedContact>
NTrustedContact::fromMap(const Json &map, const LegacyReadReport &report, const QString &where) {
    return objectEntry<NTrustedContact, NTrustedContactValue>(map, report, where, textId);
}

// The backup keeps its value as raw JSON, and this accessor and the next look their member up at
// each call instead of storing it.
std::optional<QString> NBackup::type() const {
    return legacy_content::textMember(value, "type");
}

std::optional<QString> NBackup::contactId() const {
    return legacy_content::textMember(value, "contactId");
}

std::optional<NBackup> NBackup::fromMap(const Json &map, const LegacyReadReport &report,
                                        const QString &where) {
    // The id is demanded as a check and then discarded: a backup without a text id, or whose
    // "value" is not an object, is unreadable.
    return tolerant(report, where, [&map] {
        (void)json::requireText(map, "id");
        return NBackup{json::requireObjectMember(map, "value")};
    });
}

// --- registration and queue ---------------------------------------------------------------------

NSyncMaterials NSyncMaterials::fromMap(const Json &map, const LegacyReadReport &report) {
    // Strict, unlike the entries: both device numbers are required integers, and a failure is
    // reported and then thrown on. The new error carries the full path, so a missing "nextId"
    // leaves as "syncMaterials.nextId"; the report is made from the original error, since its
    // position already says "syncMaterials".
    try {
        return {
            json::optionalText(map, "syncId"),        json::optionalText(map, "syncCode"),
            json::optionalText(map, "syncSecretKey"), json::requireInt(map, "thisDeviceId"),
            json::requireInt(map, "nextId"),
        };
    } catch (const JsonReadError &error) {
        legacy_content::reportFailure(report, QStringLiteral("syncMaterials"), error);
        throw JsonReadError("syncMaterials." + error.member(), error.message());
    }
}

// "v" may be JSON of any type and is kept unread. An absent member becomes JSON null, so it cannot
// be told apart from an explicit null afterwards.
AddEvent AddEvent::fromMap(const Json &map) {
    const Json *v = json::find(map, "v");
    return {json::optionalText(map, "l"), json::optionalText(map, "i"), v ? *v : Json()};
}

// As for AddEvent, but "t" is a required integer, so an event without it throws.
EditEvent EditEvent::fromMap(const Json &map) {
    const Json *v = json::find(map, "v");
    return {json::optionalText(map, "l"), json::optionalText(map, "i"), v ? *v : Json(),
            json::requireInt(map, "t")};
}

AccEvent AccEvent::fromMap(const Json &map) {
    AccEvent event{json::optionalText(map, "k"), json::optionalText(map, "i"), std::nullopt};
    // Absent and null both mean no value; anything else must be an object, so a text or a number
    // in "v" throws.
    if (const Json *v = json::find(map, "v"); v != nullptr && !v->is_null()) {
        if (!v->is_object()) {
            throw JsonReadError("v", "expected an object");
        }
        event.v = *v;
    }
    return event;
}

namespace {

template <class Event>
std::optional<QList<Event>> readQueueList(const Json &map, std::string_view member) {
    return legacy_content::readList<Event>(
        map, member, [](const Json &element, const QString &where) {
            // No tolerant call surrounds the event, so a single bad one fails the whole queue and
            // with it the whole content. The position, such as "edit[4]", goes to within to place
            // the error.
            return within(where.toStdString(), [&element] { return Event::fromMap(element); });
        });
}

} // namespace

ToSyncQueue ToSyncQueue::fromMap(const Json &map) {
    ToSyncQueue queue;
    queue.add = readQueueList<AddEvent>(map, "add");
    queue.edit = readQueueList<EditEvent>(map, "edit");
    queue.acc = readQueueList<AccEvent>(map, "acc");
    return queue;
}

// --- whole content ------------------------------------------------------------------------------

void ConnnectorAccountData::readIdentityLists(const Json &map, const LegacyReadReport &report) {
    using legacy_content::readEntries;
    // These are the six lists in which partner account details are looked up. The order of the
    // calls is also the order in which their unreadable entries are reported.
    firstnames = readEntries<NFirstname>(map, "firstnames", report);
    lastnames = readEntries<NLastname>(map, "lastnames", report);
    emails = readEntries<NEmail>(map, "emails", report);
    phoneNumbers = readEntries<NPhoneNumber>(map, "phoneNumbers", report);
    dateOfBirths = readEntries<NDateOfBirth>(map, "dateOfBirths", report);
    postalAddresses = readEntries<NPostalAddress>(map, "postalAddresses", report);
}

PersoDataV5Json PersoDataV5Json::fromMap(const Json &map, const LegacyReadReport &report) {
    using legacy_content::readEntries;
    // Content that is not a JSON object is refused before anything is read or reported.
    json::requireObject(map);
    // This order is the order of the reports.
    PersoDataV5Json content;
    content.documents = readEntries<NDocument>(map, "documents", report);
    content.categories = readEntries<NCategorie>(map, "categories", report);
    content.singleCodes = readEntries<NSingleCode>(map, "singleCodes", report);
    content.accounts = readEntries<NAccount>(map, "accounts", report);
    // Read outside any tolerant call: a key that is present but not text ends the whole read,
    // while an absent one is simply none.
    content.bigStuffAesKey = json::optionalText(map, "bigStuffAesKey");
    // The type decides between ignoring and failing: null or a text counts as no materials, but an
    // object lacking "thisDeviceId" throws out of this method, and the lists read so far are lost.
    if (const Json *sync = json::find(map, "syncMaterials"); sync != nullptr && sync->is_object()) {
        content.syncMaterials = NSyncMaterials::fromMap(*sync, report);
    }
    content.bankCards = readEntries<NBankCard>(map, "bankCards", report);
    content.ibans = readEntries<NIban>(map, "ibans", report);
    content.devices = readEntries<NDevice>(map, "devices", report);
    content.readIdentityLists(map, report);
    // The same rule as for the materials: a queue that is not an object is ignored, and one that
    // is an object must be readable to the last event.
    if (const Json *queue = json::find(map, "toSyncQueue");
        queue != nullptr && queue->is_object()) {
        content.toSyncQueue =
            within("toSyncQueue", [queue] { return ToSyncQueue::fromMap(*queue); });
    }
    content.trustedContacts = readEntries<NTrustedContact>(map, "trustedContacts", report);
    content.backups = readEntries<NBackup>(map, "backups", report);
    return content;
}

} // namespace trelvane
