/*
 * Converts TOTP parameters between a descriptor, the TOTP module's TotpParameters and JSON.
 * Whatever the source, the values end up in an immutable Fields block that copies share. Digits
 * and period are held there as 64-bit integers and narrowed in toParameters, which currentCode
 * goes through; a value too large for an int is therefore refused when a code is wanted, not when
 * a record is read.
 */
#include "model/totp_url_descriptor.h"

#include <climits>

#include "model/record_fields.h"

#include <QUrlQuery>

namespace trelvane {

TotpUrlDescriptor::TotpUrlDescriptor() {
    // One block serves every default-built descriptor, so the accessors always have something to
    // dereference and such descriptors compare equal by pointer.
    static const std::shared_ptr<const Fields> none = std::make_shared<const Fields>();
    m_f = none;
}

TotpUrlDescriptor TotpUrlDescriptor::fromSecret(QString secret) {
    // These stay null instead of being set to 6 and 30: equality is by value, so digits null and
    // digits 6 differ, though both mean the same code length.
    return TotpUrlDescriptor({.secret = std::move(secret),
                              .algorithm = std::nullopt,
                              .digits = std::nullopt,
                              .period = std::nullopt});
}

TotpUrlDescriptor TotpUrlDescriptor::fromValidatedUri(const Uri &uri) {
    return fromParameters(TotpExtension::totpParametersFromValidatedUri(uri));
}

TotpUrlDescriptor TotpUrlDescriptor::fromParameters(const TotpParameters &parameters) {
    Fields f;
    f.secret = parameters.secret;
    f.algorithm = parameters.algorithm;
    f.digits = parameters.digits;
    f.period = parameters.period;
    return TotpUrlDescriptor(std::move(f));
}

TotpParameters TotpUrlDescriptor::toParameters() const {
    // Values beyond an int cannot make a code; they are refused like a period of 0.
    const auto narrow = [](const std::optional<std::int64_t> &value) -> std::optional<int> {
        if (!value) {
            return std::nullopt;
        }
        // Without this test the cast would wrap: 4294967326 (2^32 + 30) would become a period of
        // 30 and give a plausible code.
        if (*value < INT_MIN || *value > INT_MAX) {
            throw InvalidTotpKeyError("invalid TOTP key: value out of range");
        }
        return static_cast<int>(*value);
    };
    return TotpParameters{m_f->secret, m_f->algorithm, narrow(m_f->digits), narrow(m_f->period)};
}

QString TotpUrlDescriptor::currentCode() const {
    return TotpExtension::generateTotp(toParameters());
}

// Hashes the values, not the pointer, as equal descriptors may hold separate blocks.
std::size_t TotpUrlDescriptor::hash() const {
    std::size_t seed = fields::hashOf(m_f->secret);
    seed = fields::combine(seed, fields::hashOf(m_f->algorithm));
    seed = fields::combine(seed, fields::hashOf(m_f->digits));
    return fields::combine(seed, fields::hashOf(m_f->period));
}

QString TotpUrlDescriptor::toString() const {
    QString out = QStringLiteral("TotpUrlDescriptor(");
    bool first = true;
    fields::appendText(out, first, "secret", m_f->secret, true);
    fields::appendText(out, first, "algorithm", m_f->algorithm, false);
    fields::appendText(out, first, "digits", m_f->digits, false);
    fields::appendText(out, first, "period", m_f->period, false);
    out += u')';
    return out;
}

Json TotpDescriptorConverter::toJson(const TotpUrlDescriptor &descriptor) {
    Json out = Json::object();
    fields::put(out, "s", json::text(descriptor.secret()));
    // An absent value leaves its key out instead of writing null: fromSecret("ABC") gives
    // {"s":"ABC"}, which fromJson reads back as an equal descriptor.
    if (descriptor.algorithm()) {
        fields::put(out, "a", json::text(*descriptor.algorithm()));
    }
    if (descriptor.digits()) {
        fields::put(out, "d", Json(*descriptor.digits()));
    }
    if (descriptor.period()) {
        fields::put(out, "p", Json(*descriptor.period()));
    }
    return out;
}

TotpUrlDescriptor TotpDescriptorConverter::fromJson(const Json &object) {
    json::requireObject(object, "totp");
    return TotpUrlDescriptor({.secret = json::requireText(object, "s"),
                              .algorithm = json::optionalText(object, "a"),
                              .digits = json::optionalInt(object, "d"),
                              .period = json::optionalInt(object, "p")});
}

} // namespace trelvane
