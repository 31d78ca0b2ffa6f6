/*
 * Holds the member operations for raw JSON and TOTP descriptors, and the text forms of the plain
 * types. The record macros reach them by overload, passing one member at a time and, when reading,
 * its JSON name. A reader assigns its target last, so a value that is refused leaves the target as
 * it was.
 */
#include "model/record_fields.h"

namespace trelvane::fields {

void read(const Json &o, std::string_view n, JsonObjectList &out) {
    const Json &array = json::requireArray(o, n);
    JsonObjectList list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        // A single wrong element refuses the whole list: for [{}, 3] the 3 raises the error, and
        // the {} already taken goes with the local list.
        if (!element.is_object()) {
            throw JsonReadError(std::string(n), "expected a list of objects");
        }
        list.append(element);
    }
    out = std::move(list);
}

void read(const Json &o, std::string_view n, OptionalTotp &out) {
    const Json *value = json::find(o, n);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return;
    }
    if (!value->is_object()) {
        throw JsonReadError(std::string(n), "expected a TOTP descriptor object");
    }
    try {
        out = TotpDescriptorConverter::fromJson(*value);
    } catch (const JsonReadError &e) {
        // The outer name is put in front of the inner one, so a fault in member "digits" of a
        // descriptor held under "totp" is reported as "totp.digits".
        throw JsonReadError(std::string(n) + "." + e.member(), e.message());
    }
}

void read(const Json &o, std::string_view n, Json &out) {
    out = json::requireObjectMember(o, n);
}

Json toJsonValue(const JsonObjectList &v) {
    Json out = Json::array();
    auto &array = out.get_ref<Json::array_t &>();
    array.reserve(static_cast<std::size_t>(v.size()));
    for (const Json &element : v) {
        array.push_back(element);
    }
    return out;
}

Json toJsonValue(const OptionalTotp &v) {
    // Null stands for no descriptor, which read() above turns back into an empty optional.
    return v ? TotpDescriptorConverter::toJson(*v) : Json(nullptr);
}

bool equal(const JsonObjectList &a, const JsonObjectList &b) {
    // Checked first so that b[i] below stays in range; order counts, as elements are compared
    // pairwise.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!json::deepEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

std::size_t hashOf(const JsonObjectList &v) {
    std::size_t seed = 0x4a;
    for (const Json &element : v) {
        // deepHash goes with the deepEqual used by equal(); change one only together with the
        // other.
        seed = combine(seed, json::deepHash(element));
    }
    return seed;
}

QString textOf(const QString &v) {
    return v;
}
QString textOf(std::int64_t v) {
    return QString::number(v);
}
QString textOf(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString textOf(const DateTime &v) {
    return v.toString();
}
QString textOf(const QStringList &v) {
    // The texts "a" and "b" give [a, b]; they are not quoted, so a comma inside a text looks like
    // a separator.
    return u'[' + v.join(QLatin1String(", ")) + u']';
}
// Partner data may hold anything: only its size is shown.
QString textOf(const JsonObjectList &v) {
    return QStringLiteral("[%1 objects]").arg(v.size());
}
QString textOf(const TotpUrlDescriptor &v) {
    return v.toString();
}
QString textOf(const Json &v) {
    // Only the member count is shown, which keeps the content out of logs: {"a": 1, "b": 2} gives
    // {2 members}.
    return QStringLiteral("{%1 members}").arg(v.size());
}

} // namespace trelvane::fields
