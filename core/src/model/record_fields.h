/*
 * Turns one field list into a whole value type. TRELVANE_RECORD_DECLARATION expands the list into
 * a class that holds the members in `m_f`, and TRELVANE_RECORD_DEFINITION, placed once in a .cpp,
 * expands it again for each operation. These expansions call read, write, equal, hashOf and
 * appendText in `fields`, where the member's C++ type picks the overload. A new member type
 * therefore needs its own read, toJsonValue, hashOf and textOf, and an equal unless its == will
 * do. The declaration ends under `private:`, so a class that adds public members has to write
 * `public:` first.
 */
#pragma once
// The machinery shared by records and events whose members are declared once, in a field list
// macro F(Type, name, Shown|Secret): reading each member strictly, writing it, comparing, hashing
// and showing it. A field list drives every operation, so member order cannot drift between them.

#include "model/totp_url_descriptor.h"
#include "utils/date_time.h"
#include "utils/hash_combine.h"
#include "utils/strict_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace trelvane {

using OptionalText = std::optional<QString>;
using OptionalTotp = std::optional<TotpUrlDescriptor>;
// JSON objects held as read and never interpreted; shared on copy.
using JsonObjectList = QList<Json>;

namespace fields {

// The two words allowed as third argument in a field list. They affect the text form alone: a
// Secret member is still read, written, compared and hashed with its real value.
inline constexpr bool Shown = false;
inline constexpr bool Secret = true;

inline std::size_t combine(std::size_t seed, std::size_t value) {
    return hashCombine(seed, value);
}

// Appends a member to a fresh object; the writers never repeat a name, so no lookup is needed.
inline void put(Json &object, std::string_view name, Json value) {
    // Appending to the vector beneath the ordered object keeps members in the order they are
    // written. `object` must already be a JSON object, since get_ref throws on any other type, and
    // a name put twice would stand there twice.
    object.get_ref<Json::object_t &>().Container::emplace_back(std::string(name), std::move(value));
}

// --- reading -------------------------------------------------------------------------------
inline void read(const Json &o, std::string_view n, QString &out) {
    out = json::requireText(o, n);
}
inline void read(const Json &o, std::string_view n, OptionalText &out) {
    out = json::optionalText(o, n);
}
inline void read(const Json &o, std::string_view n, std::int64_t &out) {
    out = json::requireInt(o, n);
}
// The one boolean member ("isSharedVault") reads absent or null as false.
inline void read(const Json &o, std::string_view n, bool &out) {
    // Since the member is a plain bool, the difference between absent and false is lost: a record
    // read without it writes it back as false.
    out = json::optionalBool(o, n).value_or(false);
}
inline void read(const Json &o, std::string_view n, DateTime &out) {
    out = json::requireDateTime(o, n);
}
inline void read(const Json &o, std::string_view n, QStringList &out) {
    out = json::requireTextList(o, n);
}
void read(const Json &o, std::string_view n, JsonObjectList &out);
// Absent and null both read as empty; any other value that is not an object raises JsonReadError.
void read(const Json &o, std::string_view n, OptionalTotp &out);
// A JSON object member, held as read.
void read(const Json &o, std::string_view n, Json &out);

// --- writing -------------------------------------------------------------------------------
inline Json toJsonValue(const QString &v) {
    return json::text(v);
}
inline Json toJsonValue(const OptionalText &v) {
    return json::optionalText(v);
}
inline Json toJsonValue(std::int64_t v) {
    return Json(v);
}
inline Json toJsonValue(bool v) {
    return Json(v);
}
inline Json toJsonValue(const DateTime &v) {
    return json::dateTime(v);
}
inline Json toJsonValue(const QStringList &v) {
    return json::textList(v);
}
Json toJsonValue(const JsonObjectList &v);
Json toJsonValue(const OptionalTotp &v);
inline Json toJsonValue(const Json &v) {
    return v;
}

// --- equality and hash ---------------------------------------------------------------------
template <class T> bool equal(const T &a, const T &b) {
    return a == b;
}
// Not a template, so it wins over the one above for a list of JSON objects, whose elements have to
// be compared with json::deepEqual instead of their own ==.
bool equal(const JsonObjectList &a, const JsonObjectList &b);
// Records nested in records: an object member read and written by the record itself.
template <class R>
concept NestedRecord = requires(const R &r, const Json &j) {
    { r.toJson() } -> std::same_as<Json>;
    { R::fromJson(j) } -> std::same_as<R>;
};
// Any class made with TRELVANE_RECORD_DECLARATION meets the concept, so records can nest in
// records without further code. An error raised inside R::fromJson passes through unchanged,
// without the outer member's name in front.
template <NestedRecord R> void read(const Json &o, std::string_view n, R &out) {
    out = R::fromJson(json::requireObjectMember(o, n));
}
template <NestedRecord R> Json toJsonValue(const R &v) {
    return v.toJson();
}
// The nested record writes its own text, so its Secret members stay masked by its own field list
// even when the outer member is Shown.
template <NestedRecord R> QString textOf(const R &v) {
    return v.toString();
}
template <NestedRecord R> std::size_t hashOf(const R &v) {
    return v.hash();
}

// A nested record without value equality, held and compared by identity.
template <NestedRecord R>
void read(const Json &o, std::string_view n, std::shared_ptr<const R> &out) {
    // Each read makes a new object. Reading the same JSON twice therefore gives two members that
    // compare unequal, because the general equal() compares the pointers and not the records.
    out = std::make_shared<const R>(R::fromJson(json::requireObjectMember(o, n)));
}
template <NestedRecord R> Json toJsonValue(const std::shared_ptr<const R> &v) {
    return v ? v->toJson() : Json(nullptr);
}
template <NestedRecord R> QString textOf(const std::shared_ptr<const R> &v) {
    return v ? v->toString() : QStringLiteral("null");
}
template <NestedRecord R> std::size_t hashOf(const std::shared_ptr<const R> &v) {
    // Hashes the address, to agree with the comparison by pointer. The value means nothing outside
    // the running process and must not be stored.
    return std::hash<const R *>{}(v.get());
}

// A list of nested records: an array whose every element is the record's object.
template <NestedRecord R> void read(const Json &o, std::string_view n, QList<R> &out) {
    const Json &array = json::requireArray(o, n);
    QList<R> list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (const Json &element : array) {
        if (!element.is_object()) {
            // Tested here so that the error carries the name of the list member being read.
            throw JsonReadError(std::string(n), "expected a list of objects");
        }
        list.append(R::fromJson(element));
    }
    // The target is replaced only after every element has been read, so an exception part way
    // leaves its former content in place.
    out = std::move(list);
}
template <NestedRecord R> Json toJsonValue(const QList<R> &v) {
    // Starts as an array because a default Json is null: an empty list has to be written as [].
    Json out = Json::array();
    for (const R &item : v) {
        out.push_back(item.toJson());
    }
    return out;
}
template <NestedRecord R> QString textOf(const QList<R> &v) {
    QStringList parts;
    for (const R &item : v) {
        parts.append(item.toString());
    }
    return u'[' + parts.join(QLatin1String(", ")) + u']';
}
template <NestedRecord R> std::size_t hashOf(const QList<R> &v) {
    // Lists of nested records, of texts and of JSON objects start from different seeds (0x52,
    // 0x4c, 0x4a), so empty lists of different kinds do not hash alike. Elements are then mixed
    // in, in list order.
    std::size_t seed = 0x52;
    for (const R &item : v) {
        seed = combine(seed, item.hash());
    }
    return seed;
}

// Keeps raw JSON away from the general template; the matching hashOf below uses json::deepHash,
// and the two have to agree on what counts as equal.
inline bool equal(const Json &a, const Json &b) {
    return json::deepEqual(a, b);
}

inline std::size_t hashOf(const QString &v) {
    return qHash(v);
}
inline std::size_t hashOf(std::int64_t v) {
    return std::hash<std::int64_t>{}(v);
}
inline std::size_t hashOf(bool v) {
    return v ? 1 : 2;
}
inline std::size_t hashOf(const DateTime &v) {
    return v.hash();
}
inline std::size_t hashOf(const TotpUrlDescriptor &v) {
    return v.hash();
}
inline std::size_t hashOf(const QStringList &v) {
    std::size_t seed = 0x4c;
    for (const QString &s : v) {
        seed = combine(seed, qHash(s));
    }
    return seed;
}
std::size_t hashOf(const JsonObjectList &v);
inline std::size_t hashOf(const Json &v) {
    return json::deepHash(v);
}
// Has to follow the overloads for the held types: the inner call finds only those declared above
// it, as argument-dependent lookup for a QString or a TotpUrlDescriptor does not search `fields`.
// An empty optional gives 0x3c, while a held value is mixed with 0x5f, which sets an absent text
// apart from an empty one.
template <class T> std::size_t hashOf(const std::optional<T> &v) {
    return v ? combine(0x5f, hashOf(*v)) : 0x3c;
}

// After every toJsonValue overload, so that all of them take part.
template <class T> void write(Json &object, std::string_view name, const T &value) {
    put(object, name, toJsonValue(value));
}

// --- text form (for logs) ------------------------------------------------------------------
QString textOf(const QString &v);
QString textOf(std::int64_t v);
QString textOf(bool v);
QString textOf(const DateTime &v);
QString textOf(const QStringList &v);
QString textOf(const JsonObjectList &v);
QString textOf(const TotpUrlDescriptor &v);
QString textOf(const Json &v);
// Placed after the plain overloads for the same reason as the optional hashOf: the inner textOf
// call sees only what is declared before it.
template <class T> QString textOf(const std::optional<T> &v) {
    return v ? textOf(*v) : QStringLiteral("null");
}

// ", name: value" (no comma before the first); a secret shows as "***" (null stays "null").
template <class T>
void appendText(QString &out, bool &first, const char *name, const T &value, bool secret) {
    if (!first) {
        out += QLatin1String(", ");
    }
    // Cleared before the null case below returns, so that the next member still gets its comma.
    first = false;
    out += QLatin1String(name);
    out += QLatin1String(": ");
    // Only optionals have has_value(), so for other types this block is left out at compile time.
    // A null shared_ptr is thus not caught here, and a Secret one would show as "***".
    if constexpr (requires { value.has_value(); }) {
        if (!value.has_value()) {
            out += QLatin1String("null");
            return;
        }
    }
    // textOf runs only for a Shown member, so the text of a secret is never built. The overload
    // must exist for Secret types as well, because both branches are compiled.
    out += secret ? QStringLiteral("***") : textOf(value);
}

} // namespace fields
} // namespace trelvane

// Per-field expansions used by the generators below.
#define TRELVANE_F_MEMBER(Type, name, secret) Type name{};
// Returns a reference into the record, valid as long as the record lives and is not assigned to.
// In a field list, `Type` must not contain a comma outside parentheses, as std::map<A, B> does, or
// the macro sees one argument too many; name such a type with an alias first.
#define TRELVANE_F_GETTER(Type, name, secret)                                                      \
    const Type &name() const {                                                                     \
        return m_f.name;                                                                           \
    }
// Relies on locals called `object` and `f` in the expanding function. The JSON name is the
// member's C++ name turned into text, so renaming a member changes the stored format. Members are
// read in list order, and the first bad one ends the reading.
#define TRELVANE_F_READ(Type, name, secret) ::trelvane::fields::read(object, #name, f.name);
// Relies on a local `out` that is already a JSON object. Nothing is skipped: a member without a
// value is handed to its toJsonValue like the others.
#define TRELVANE_F_WRITE(Type, name, secret) ::trelvane::fields::write(out, #name, m_f.name);
// Begins with && because the expansions are chained after `true`: two members x and y give true &&
// equal(a.x, b.x) && equal(a.y, b.y), and an empty list is still a valid expression.
#define TRELVANE_F_EQUAL(Type, name, secret) &&::trelvane::fields::equal(a.name, b.name)
// Mixes into a local `seed`, which the definition starts from the class name, so records of
// different classes with the same values start from different seeds.
#define TRELVANE_F_HASH(Type, name, secret)                                                        \
    seed = ::trelvane::fields::combine(seed, ::trelvane::fields::hashOf(m_f.name));
// The last `secret` is the macro parameter, so the list's word takes its place and the argument
// becomes fields::Shown or fields::Secret. With the text a record's toString() adds around it, a
// password entry reads PasswordHistoryEntry(elementID: e1, password: ***, date: and so on.
#define TRELVANE_F_TEXT(Type, name, secret)                                                        \
    ::trelvane::fields::appendText(out, first, #name, m_f.name, ::trelvane::fields::secret);

// The declaration of a value type whose members are the field list FIELDS: a nested aggregate
// `Fields` (built with designated initialisers), read-only accessors, strict `fromJson`,
// complete `toJson`, value equality, hash and text form.
#define TRELVANE_RECORD_DECLARATION(Class, FIELDS)                                                 \
  public:                                                                                          \
    struct Fields {                                                                                \
        FIELDS(TRELVANE_F_MEMBER)                                                                  \
        friend bool operator==(const Fields &a, const Fields &b) {                                 \
            return true FIELDS(TRELVANE_F_EQUAL);                                                  \
        }                                                                                          \
    };                                                                                             \
    Class() = default;                                                                             \
    explicit Class(Fields fields) : m_f(std::move(fields)) {}                                      \
    FIELDS(TRELVANE_F_GETTER)                                                                      \
    const Fields &fields() const {                                                                 \
        return m_f;                                                                                \
    }                                                                                              \
    Json toJson() const;                                                                           \
    [[nodiscard]] static Class fromJson(const Json &object);                                       \
    friend bool operator==(const Class &a, const Class &b) {                                       \
        return a.m_f == b.m_f;                                                                     \
    }                                                                                              \
    std::size_t hash() const;                                                                      \
    QString toString() const;                                                                      \
                                                                                                   \
  private:                                                                                         \
    Fields m_f;

// Definitions of the operations declared above; `Name` is the record's name in its text form.
#define TRELVANE_RECORD_DEFINITION(Class, FIELDS)                                                  \
    Json Class::toJson() const {                                                                   \
        Json out = Json::object();                                                                 \
        FIELDS(TRELVANE_F_WRITE)                                                                   \
        return out;                                                                                \
    }                                                                                              \
    Class Class::fromJson(const Json &object) {                                                    \
        ::trelvane::json::requireObject(object, #Class);                                           \
        Fields f;                                                                                  \
        FIELDS(TRELVANE_F_READ)                                                                    \
        return Class(std::move(f));                                                                \
    }                                                                                              \
    std::size_t Class::hash() const {                                                              \
        std::size_t seed = std::hash<std::string_view>{}(#Class);                                  \
        FIELDS(TRELVANE_F_HASH)                                                                    \
        return seed;                                                                               \
    }                                                                                              \
    QString Class::toString() const {                                                              \
        QString out = QStringLiteral(#Class "(");                                                  \
        bool first = true;                                                                         \
        FIELDS(TRELVANE_F_TEXT)                                                                    \
        out += u')';                                                                               \
        return out;                                                                                \
    }
