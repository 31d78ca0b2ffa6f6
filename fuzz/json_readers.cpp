// The strict JSON readers: the linear-time parser and its member-by-member form, the deep
// comparison and hash, and the records read from stored files and exchanged texts. The first byte
// picks the record (see kReaders); the rest is the JSON text. A NUL byte in the text starts a
// second document, compared with the first.

#include "fuzz/fuzz_support.h"

#include "api/perso_sync_records.h"
#include "api/pro_records.h"
#include "cryptography/base64_key_pair.h"
#include "features/app_update/app_version_informations_dto.h"
#include "features/connector/connector_records.h"
#include "features/emergency_message/emergency_message_dto.h"
#include "features/physical_data_transfer/physical_data_transfer.h"
#include "features/suggestion_uri_list/website_config.h"
#include "features/trusted_contacts/data_backup.h"
#include "features/trusted_contacts/trusted_contact_data.h"
#include "features/trusted_contacts/trusted_contact_message.h"
#include "model/event_list_serializer.h"
#include "model/password_history_entry.h"
#include "model/raw_vault_list.h"
#include "model/totp_url_descriptor.h"
#include "model/trelvane_event.h"
#include "model/vault_content/element_records.h"
#include "model/vault_description.h"
#include "model/vault_stats.h"
#include "utils/strict_json.h"

#include <algorithm>
#include <string>

using namespace trelvane;

namespace {

// Reads the value as R; a record that can be written must read back to the same written form.
template <class R> void readRecord(const Json &value) {
    // A FormatError thrown here passes through to the entry point, which takes it as a refusal.
    // Other exception types are not caught there and end the run, so a record whose reader raises
    // something else needs a wrapper like readKeyPair.
    const R record = R::fromJson(value);
    if constexpr (requires { record.toJson(); }) {
        const Json written = record.toJson();
        // The written form is compared with its own second reading, not with the input, so a
        // member that the record does not keep breaks nothing. Comparing dumped texts also spares
        // R an equality operator.
        fuzz::check(R::fromJson(written).toJson().dump() == written.dump(),
                    "a record reads back what it writes");
    }
    if constexpr (requires { record.toString(); }) {
        (void)record.toString();
    }
}

void readEvent(const Json &value) {
    // The tolerant read and its checks come first because the strict read further down may throw
    // FormatError, which leaves the function. In this order they run for strictly invalid values
    // too.
    const TrelvaneEvent safe = TrelvaneEvent::fromJsonSafe(value);
    const TrelvaneEvent copy = safe;
    fuzz::check(copy == safe && copy.hash() == safe.hash(), "an event equals its copy");
    (void)safe.toString();
    (void)EncryptedEvent::payloadOf(safe);
    const TrelvaneEvent strict = TrelvaneEvent::fromJson(value);
    fuzz::check(TrelvaneEvent::fromJson(strict.toJson()) == strict, "an event reads back");
}

void readTotp(const Json &value) {
    const TotpUrlDescriptor descriptor = TotpDescriptorConverter::fromJson(value);
    fuzz::check(TotpDescriptorConverter::fromJson(TotpDescriptorConverter::toJson(descriptor)) ==
                    descriptor,
                "a TOTP descriptor reads back");
    (void)descriptor.toString();
}

// A stored key pair's reader raises the library's type_error for members that are not texts.
void readKeyPair(const Json &value) {
    // Only type_error is absorbed; a FormatError still travels on to the entry point.
    try {
        readRecord<Base64KeyPair>(value);
    } catch (const Json::type_error &) {
    }
}

using Reader = void (*)(const Json &);
// The first byte, counted from 'A' and taken modulo the 38 entries, is the index: 'A' picks
// readEvent, 'a' (97 - 65 = 32) picks V5MigrateTrustedContactRelationshipResult, and 'g' (38)
// wraps round to readEvent. Inserting, removing or moving an entry therefore changes which reader
// an already stored input reaches, and even an addition at the end moves the bytes that wrap.
const Reader kReaders[] = {
    readEvent,
    readTotp,
    readRecord<EncryptedEvent>,
    readRecord<RawVaultList>,
    readRecord<PersoVaultPublicDescription>,
    readRecord<RedEvoraPublicDescription>,
    readRecord<RedEvoraDeviceMetadata>,
    readRecord<RedEvoraConfig>,
    readRecord<VaultStats>,
    readRecord<PasswordHistoryEntry>,
    readRecord<InternetAccountDTO>,
    readRecord<ConnectorAccountDTO>,
    readRecord<SecureCodeDTO>,
    readRecord<FolderDTO>,
    readRecord<IbanDTO>,
    readRecord<CreditCardDTO>,
    readRecord<TrustedContactData>,
    readRecord<TrustedContactMessage>,
    readRecord<DataBackupToEncrypt>,
    readRecord<DataBackupToRestore>,
    readRecord<SharedFieldStructure>,
    readRecord<ButtonConfig>,
    readRecord<ImportedAccountData>,
    readRecord<PhysicalDataTransferServerMetadata>,
    readRecord<EmergencyMessageDto>,
    readRecord<EmergencyMessageResponseDto>,
    readRecord<AppVersionInformationsDto>,
    readRecord<WebsiteConfig>,
    readKeyPair,
    readRecord<PersoVaultEventsResponse>,
    readRecord<DeviceSyncStatusResponse>,
    readRecord<TrustedContactInvitationResponse>,
    readRecord<V5MigrateTrustedContactRelationshipResult>,
    readRecord<ProConfigResponse>,
    readRecord<ProDataResponse>,
    readRecord<ProSharedVaultRecipientWithEmail>,
    readRecord<ProSharedVaultRecipientWithPublicKey>,
    readRecord<ProAuthorizedDevice>,
};

// The value, or nothing when the text is not JSON; both parsers must agree on which.
std::optional<Json> parsed(std::string_view text) {
    std::optional<Json> value;
    bool tooDeep = false;
    try {
        value = json::parse(text);
    } catch (const Json::parse_error &) {
    } catch (const Json::out_of_range &) {
    } catch (const JsonDepthError &) {
        // Kept apart from malformed text, because the agreement check below cannot hold for a text
        // refused only for its depth. The value stays empty, so the caller still sees nothing.
        tooDeep = true;
    }
    bool streamed = true;
    bool truncated = false;
    std::size_t members = 0;
    Json rebuilt = Json::object();
    try {
        // JsonDepthError has no handler around this call, so the member reader must mark a member
        // that is too deep as truncated rather than throw; an escaping depth error would end the
        // run.
        const bool object = json::forEachMember(
            text, json::kMaxDepth, [&](std::string &&name, json::BoundedValue &&member) {
                ++members;
                truncated = truncated || member.truncated;
                // A repeated name overwrites the earlier member: {"a":1,"a":2} counts two members
                // but leaves only a = 2. The comparison further down thus also requires
                // json::parse to keep the last duplicate.
                rebuilt[name] = std::move(member.value);
            });
        fuzz::check(object || members == 0, "nothing is handed from a value that is no object");
    } catch (const Json::parse_error &) {
        streamed = false;
    } catch (const Json::out_of_range &) {
        streamed = false;
    }
    // The member-by-member reader counts depth from the members, so it accepts one level more.
    if (!tooDeep) {
        fuzz::check(streamed == value.has_value(), "both readers refuse the same texts");
    }
    // For a value that is no object, such as [1], rebuilt is still the empty object and there is
    // nothing to compare. A single truncated member also rules the comparison out, since the flag
    // stays set once raised.
    if (value && value->is_object() && !truncated) {
        fuzz::check(rebuilt == *value, "members handed one by one make the object");
    }
    return value;
}

// Deep comparison: reflexive, blind to member order, symmetric, and consistent with the hash.
void compare(const Json &a, const Json &b) {
    const bool equal = json::deepEqual(a, b);
    fuzz::check(equal == json::deepEqual(b, a), "deep comparison is symmetric");
    // The hash is checked in one direction only: different values may share a hash.
    if (equal) {
        fuzz::check(json::deepHash(a) == json::deepHash(b), "equal values hash alike");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto [choice, rest] = fuzz::select(fuzz::bytesOf(data, size), std::size(kReaders));
    // Without a NUL, find gives npos and the substr below takes the whole text. Only the first NUL
    // splits the input; a later one stays inside the second document.
    const std::size_t nul = rest.find('\0');
    const std::optional<Json> value = parsed(rest.substr(0, nul));
    if (!value) {
        return 0;
    }
    // No handler surrounds this call: a text that json::parse accepted but the library refuses
    // would throw out of the harness and end the run, just as a differing value would.
    fuzz::check(*value == Json::parse(rest.substr(0, nul)), "the library reads the same value");
    fuzz::check(json::parse(value->dump()) == *value, "a value reads back from its text");
    const Json copy = *value;
    fuzz::check(json::deepEqual(*value, copy), "a value equals its copy");
    compare(*value, copy);
    if (value->is_object()) {
        Json reordered = Json::object();
        // Pointers are enough because value is not modified while they are in use. {"a":1,"b":2}
        // is inserted again as b, then a.
        std::vector<const Json::object_t::value_type *> members;
        for (const auto &member : value->get_ref<const Json::object_t &>()) {
            members.push_back(&member);
        }
        std::reverse(members.begin(), members.end());
        for (const auto *member : members) {
            reordered[member->first] = member->second;
        }
        fuzz::check(json::deepEqual(*value, reordered), "member order does not count");
        compare(*value, reordered);
    }
    if (nul != std::string_view::npos) {
        // The second document is only compared, never handed to a record reader. If it is
        // malformed the comparison is skipped and the first document still goes on to its reader.
        if (const std::optional<Json> other = parsed(rest.substr(nul + 1))) {
            compare(*value, *other);
        }
    }
    try {
        // The index is in range because select reduces it modulo the table's size.
        kReaders[choice](*value);
    } catch (const FormatError &) {
    }
    return 0;
}
