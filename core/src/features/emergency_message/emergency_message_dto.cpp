/*
 * Reads the emergency notice and the response around it from JSON, and gives both a text form and
 * a hash; the notice can also be written back to JSON. One macro list of fields drives the
 * notice's reading, writing, printing and hashing, so these four stay in step when a field is
 * added there. The response reads its nested notice through the notice's own fromJson, then adds
 * the check frequency.
 */
#include "features/emergency_message/emergency_message_dto.h"

#include "api/perso_text_forms.h"
#include "utils/hash_combine.h"

#include <QHash>

#include <functional>

namespace trelvane {

namespace {

// Absence must stay apart from false, since the two compare unequal: none gives 0, true gives 1
// and false gives 2.
std::size_t hashOf(const std::optional<bool> &value) {
    return value ? (*value ? 1 : 2) : 0;
}
// 0.0 and -0.0 compare equal, so both are hashed as 0.0; equal responses must have equal hashes.
std::size_t hashOf(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

// The twelve members in their order, once for every operation.
#define TRELVANE_EMERGENCY_MESSAGE_FIELDS(F)                                                       \
    F(publishDate, Text)                                                                           \
    F(maxDate, Text)                                                                               \
    F(minVersion, Text)                                                                            \
    F(maxVersion, Text)                                                                            \
    F(hideAndroid, Bool)                                                                           \
    F(hideWindows, Bool)                                                                           \
    F(hideIOS, Bool)                                                                               \
    F(hideMacOS, Bool)                                                                             \
    F(hideLinux, Bool)                                                                             \
    F(link, Text)                                                                                  \
    F(fr, Text)                                                                                    \
    F(en, Text)

// This overload and the next are picked by the member's type, which is why the write macro has no
// use for the kind column.
Json writeValue(const std::optional<QString> &value) {
    return json::optionalText(value);
}
Json writeValue(const std::optional<bool> &value) {
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

EmergencyMessageDto EmergencyMessageDto::fromJson(const Json &object) {
    json::requireObject(object);
    EmergencyMessageDto message;
// F(hideIOS, Bool) becomes message.hideIOS = json::optionalBool(object, "hideIOS"). The member's
// name is therefore also the JSON key, and renaming a member changes the format read and written.
#define TRELVANE_READ(name, kind) message.name = json::optional##kind(object, #name);
    TRELVANE_EMERGENCY_MESSAGE_FIELDS(TRELVANE_READ)
#undef TRELVANE_READ
    return message;
}

Json EmergencyMessageDto::toJson() const {
    Json object = Json::object();
#define TRELVANE_WRITE(name, kind) object[#name] = writeValue(name);
    TRELVANE_EMERGENCY_MESSAGE_FIELDS(TRELVANE_WRITE)
#undef TRELVANE_WRITE
    return object;
}

QString EmergencyMessageDto::toString() const {
    QStringList parts;
#define TRELVANE_SHOW(name, kind)                                                                  \
    parts.append(QStringLiteral(#name ": ") + textform::optional(name));
    TRELVANE_EMERGENCY_MESSAGE_FIELDS(TRELVANE_SHOW)
#undef TRELVANE_SHOW
    return QStringLiteral("EmergencyMessageDto(") + parts.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

std::size_t EmergencyMessageDto::hash() const {
    // The hash starts from the type's name, so a notice and a response do not begin from the same
    // text.
    std::size_t seed = qHash(QStringLiteral("EmergencyMessageDto"));
#define TRELVANE_HASH(name, kind) seed = hashCombine(seed, hashOf(name));
    TRELVANE_EMERGENCY_MESSAGE_FIELDS(TRELVANE_HASH)
#undef TRELVANE_HASH
    return seed;
}

EmergencyMessageResponseDto EmergencyMessageResponseDto::fromJson(const Json &object) {
    json::requireObject(object);
    std::optional<EmergencyMessageDto> message;
    // An absent member and an explicit null both leave the notice empty; a value of another kind
    // goes on to the object check.
    if (const Json *value = json::find(object, "emergencyMessage");
        value != nullptr && !value->is_null()) {
        // Checked here with the member's name as well, since fromJson repeats the check without
        // knowing which member it was given.
        json::requireObject(*value, "emergencyMessage");
        message = EmergencyMessageDto::fromJson(*value);
    }
    // The JSON key ends in "FrequencyMinutes", unlike the field's "FrequencyInMinutes". The
    // integer is stored as a double, which is exact up to 2^53.
    const auto frequency = json::requireInt(object, "emergencyMessageCheckFrequencyMinutes");
    return EmergencyMessageResponseDto(std::move(message), static_cast<double>(frequency));
}

QString EmergencyMessageResponseDto::toString() const {
    return QStringLiteral("EmergencyMessageResponseDto(emergencyMessageDto: ") +
           (m_emergencyMessageDto ? m_emergencyMessageDto->toString() : QStringLiteral("null")) +
           QStringLiteral(", emergencyMessageCheckFrequencyInMinutes: ") +
           textform::real(m_emergencyMessageCheckFrequencyInMinutes) + QLatin1Char(')');
}

std::size_t EmergencyMessageResponseDto::hash() const {
    std::size_t seed = qHash(QStringLiteral("EmergencyMessageResponseDto"));
    // An absent notice contributes 0. A present one is combined with 1 first, so its hash is not
    // passed on raw, where a value of 0 would look like absence.
    seed = hashCombine(seed,
                       m_emergencyMessageDto ? hashCombine(1, m_emergencyMessageDto->hash()) : 0);
    return hashCombine(seed, hashOf(m_emergencyMessageCheckFrequencyInMinutes));
}

} // namespace trelvane
