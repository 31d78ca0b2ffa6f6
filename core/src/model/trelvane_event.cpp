/*
 * Expands the kind table once per operation to give every kind class its reader, writer, equality,
 * hash, text form and secret collection, then builds the TrelvaneEvent union on top. The union
 * reaches the kind classes through std::visit or through arrays indexed by EventKind, so
 * enumerator, variant index, name and reader must all follow the table's order. Reading goes from
 * "T" to a name lookup, then to that kind's reader, and ends in a newly allocated variant. That
 * variant is const and held by a shared pointer that is never null, which is why the methods
 * dereference it without a check.
 */
#include "model/trelvane_event.h"

#include "utils/secret_wipe.h"

#include <unordered_map>

namespace trelvane {
namespace {

// Expands a field entry to nothing, for passes that need only the kinds. The header undefines its
// own macro of this name at its end, so it is defined again here.
#define TRELVANE_EK_NOFIELD(Type, name, secret)

// Indexed by EventKind: the enum and this array expand the same table, so position i names
// enumerator i.
constexpr std::array<std::string_view, eventKindCount> kKindNames = {
#define TRELVANE_EK_NAME(kind, Class, marks, fields) std::string_view(#kind),
    TRELVANE_EVENT_KINDS(TRELVANE_EK_NAME, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_NAME
};

// "T", when present, must be a text or null.
void checkKindMember(const Json &object) {
    // An absent or null "T" passes, so a kind's own reader can be called on an object without one.
    // A text passes whatever it says: it is not compared with the kind being read.
    const Json *kind = json::find(object, "T");
    if (kind != nullptr && !kind->is_null() && !kind->is_string()) {
        throw JsonReadError("T", "expected a text");
    }
}

} // namespace

// The result views a string literal, so it stays valid for the whole run. The index is not
// checked: `kind` must be a declared enumerator.
QLatin1String eventKindName(EventKind kind) {
    const std::string_view name = kKindNames[static_cast<std::size_t>(kind)];
    return QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
}

std::optional<EventKind> eventKindFromName(std::string_view name) {
    // Built on the first call and never deleted, so lookups still work while other statics are
    // being destroyed at exit. The keys are views of the literals in kKindNames and own no text.
    static const auto *const byName = [] {
        auto *map = new std::unordered_map<std::string_view, EventKind>();
        for (std::size_t i = 0; i < kKindNames.size(); ++i) {
            map->emplace(kKindNames[i], static_cast<EventKind>(i));
        }
        return map;
    }();
    const auto it = byName->find(name);
    if (it == byName->end()) {
        return std::nullopt;
    }
    return it->second;
}

// --- per-kind operations, generated from the table -----------------------------------------
#define TRELVANE_EK_READ(Type, name, secret) fields::read(object, #name, f.name);
// Inside the class, `fields::` still reaches the helpers although there is a fields() accessor,
// because name lookup before `::` ignores functions.
#define TRELVANE_EK_WRITE(Type, name, secret) fields::write(out, #name, Fields::name);
// Starts with && because the steps are chained after `return true`; a kind without fields
// therefore compares equal to any other event of its kind.
#define TRELVANE_EK_EQUAL(Type, name, secret) &&fields::equal(a.name(), b.name())
// Updates a local that must be called `seed`. It starts at the kind's number plus one, so kinds
// with the same field values start from different seeds.
#define TRELVANE_EK_HASH(Type, name, secret)                                                       \
    seed = fields::combine(seed, fields::hashOf(Fields::name));
// `secret` is a macro parameter, so `fields::secret` becomes fields::Shown or fields::Secret as
// the table entry says.
#define TRELVANE_EK_TEXT(Type, name, secret)                                                       \
    fields::appendText(out, first, #name, Fields::name, fields::secret);

// Each operation is one pass over the table, which expands every kind's field list with that
// operation's per-field step.
#define TRELVANE_EK_DEFINE_FROM_JSON(kind, Class, marks, fieldSteps)                               \
    Class Class::fromJson(const Json &object) {                                                    \
        json::requireObject(object, #kind);                                                        \
        [[maybe_unused]] Fields f;                                                                 \
        fieldSteps checkKindMember(object);                                                        \
        return Class(std::move(f));                                                                \
    }
// Fields are read before "T" is checked, so when both are bad the field's error is the one raised.
// The object is built only after every read has succeeded, so a throw leaves no half-filled event.
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_FROM_JSON, TRELVANE_EK_READ)

#define TRELVANE_EK_DEFINE_TO_JSON(kind, Class, marks, fieldSteps)                                 \
    Json Class::toJson() const {                                                                   \
        Json out = Json::object();                                                                 \
        out.get_ref<Json::object_t &>().reserve(10);                                               \
        fieldSteps fields::put(out, "T", Json(#kind));                                             \
        return out;                                                                                \
    }
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_TO_JSON, TRELVANE_EK_WRITE)

#define TRELVANE_EK_DEFINE_EQUAL(kind, Class, marks, fieldSteps)                                   \
    bool operator==([[maybe_unused]] const Class &a, [[maybe_unused]] const Class &b) {            \
        return true fieldSteps;                                                                    \
    }
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_EQUAL, TRELVANE_EK_EQUAL)

#define TRELVANE_EK_DEFINE_HASH(kind, Class, marks, fieldSteps)                                    \
    std::size_t Class::hash() const {                                                              \
        std::size_t seed = static_cast<std::size_t>(EventKind::kind) + 1;                          \
        fieldSteps return seed;                                                                    \
    }
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_HASH, TRELVANE_EK_HASH)

#define TRELVANE_EK_DEFINE_TEXT(kind, Class, marks, fieldSteps)                                    \
    QString Class::toString() const {                                                              \
        QString out = QStringLiteral("TrelvaneEvent." #kind "(");                                  \
        [[maybe_unused]] bool first = true;                                                        \
        fieldSteps out += u')';                                                                    \
        return out;                                                                                \
    }
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_TEXT, TRELVANE_EK_TEXT)

namespace {
// These overloads let one macro step serve fields of every type. For a QString or OptionalText the
// exact non-template overload wins; other types fall to the template below. Appending a QString
// shares its buffer, so the list refers to the same characters as the event.
void collectSecret(QList<QString> &into, const QString &value, bool secret) {
    if (secret) {
        into.append(value);
    }
}
// An optional without a value adds nothing, while one that holds an empty text is still appended.
void collectSecret(QList<QString> &into, const OptionalText &value, bool secret) {
    if (secret && value) {
        into.append(*value);
    }
}
template <class T> void collectSecret(QList<QString> &, const T &, bool secret) {
    // Every secret field is a text: a secret of another type would be left behind at a lock.
    Q_ASSERT(!secret);
}
} // namespace

// Runs for every field, Shown ones included; the mark is passed as an argument and the overload
// decides whether to append.
#define TRELVANE_EK_SECRET(Type, name, secret) collectSecret(into, event.name(), fields::secret);
#define TRELVANE_EK_DEFINE_COLLECT(kind, Class, marks, fieldSteps)                                 \
    [[maybe_unused]] void collectSecrets([[maybe_unused]] const Class &event,                      \
                                         [[maybe_unused]] QList<QString> &into) {                  \
        fieldSteps                                                                                 \
    }
// Gives one collectSecrets overload per kind class. A newly marked field is picked up from the
// table with no change here.
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_COLLECT, TRELVANE_EK_SECRET)
#undef TRELVANE_EK_DEFINE_COLLECT
#undef TRELVANE_EK_SECRET

// --- the union -----------------------------------------------------------------------------
static_assert(std::variant_size_v<TrelvaneEvent::Variant> == eventKindCount);

namespace {

// The event of a default-made or moved-from TrelvaneEvent, shared by all of them.
const std::shared_ptr<const TrelvaneEvent::Variant> &emptyEvent() {
    // Created on first use. Sharing one instance means that default-making or moving from an event
    // costs a reference count and no new variant.
    static const std::shared_ptr<const TrelvaneEvent::Variant> empty =
        std::make_shared<const TrelvaneEvent::Variant>(SharedVaultUniqueElementSet());
    return empty;
}

} // namespace

// Takes the shared empty event instead of a null pointer, which keeps the rule that m_value always
// points to a variant.
TrelvaneEvent::TrelvaneEvent() : m_value(emptyEvent()) {}
#define TRELVANE_EK_DEFINE_CONVERSION(kind, Class, marks, fieldSteps)                              \
    TrelvaneEvent::TrelvaneEvent(const Class &event)                                               \
        : m_value(std::make_shared<const Variant>(std::in_place_type<Class>, event)) {}            \
    TrelvaneEvent::TrelvaneEvent(Class &&event)                                                    \
        : m_value(std::make_shared<const Variant>(std::in_place_type<Class>, std::move(event))) {} \
    TrelvaneEvent TrelvaneEvent::kind(Class::Fields f) {                                           \
        return TrelvaneEvent(Class(std::move(f)));                                                 \
    }
// Each conversion makes one allocation holding the whole variant. std::in_place_type names the
// alternative outright, and a factory moves its fields into the class and then into that variant.
TRELVANE_EVENT_KINDS(TRELVANE_EK_DEFINE_CONVERSION, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_DEFINE_CONVERSION
TrelvaneEvent::TrelvaneEvent(const TrelvaneEvent &other) = default;
// What is moved from stays an event (the empty one), as a moved-from variant did.
TrelvaneEvent::TrelvaneEvent(TrelvaneEvent &&other) noexcept
    : m_value(std::exchange(other.m_value, emptyEvent())) {}
// Copies the pointer only, so both events then share one variant. That is sound because the
// variant is const.
TrelvaneEvent &TrelvaneEvent::operator=(const TrelvaneEvent &other) = default;
// Swaps, so the source ends up with this event's former value and not the empty event, unlike the
// move constructor. The former value lives on until the source is destroyed or assigned again.
// Moving an event onto itself changes nothing.
TrelvaneEvent &TrelvaneEvent::operator=(TrelvaneEvent &&other) noexcept {
    m_value.swap(other.m_value);
    return *this;
}
TrelvaneEvent::~TrelvaneEvent() = default;

// Gives the address of the kind object inside the variant. Callers cast it back from void, so they
// must first match kind() to exactly that class, as as() and when() do. It is valid while some
// TrelvaneEvent shares the variant.
const void *TrelvaneEvent::alternative() const {
    return std::visit([](const auto &event) -> const void * { return &event; }, *m_value);
}

namespace {

using Reader = TrelvaneEvent (*)(const Json &);
// Indexed by EventKind like kKindNames. The lambdas capture nothing, so they convert to plain
// function pointers and the array can be constexpr.
constexpr std::array<Reader, eventKindCount> kReaders = {
#define TRELVANE_EK_READER(kind, Class, marks, fieldSteps)                                         \
    [](const Json &object) { return TrelvaneEvent(Class::fromJson(object)); },
    TRELVANE_EVENT_KINDS(TRELVANE_EK_READER, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_READER
};

// Used only for the error message: an absent "T" and a null one both give null, a text is given
// without quotes, and anything else as JSON. A "T" of 7 ends up as `Invalid union type "7"!`.
std::string describeKind(const Json *kind) {
    if (kind == nullptr || kind->is_null()) {
        return "null";
    }
    if (kind->is_string()) {
        return kind->get_ref<const std::string &>();
    }
    return kind->dump();
}

} // namespace

TrelvaneEvent TrelvaneEvent::fromJson(const Json &object) {
    json::requireObject(object, "TrelvaneEvent");
    const Json *kind = json::find(object, "T");
    if (kind != nullptr && kind->is_string()) {
        // A text that names no kind drops out of both ifs to the same throw as a missing or
        // non-text "T". Errors from the chosen kind's reader pass through unchanged.
        if (const auto k = eventKindFromName(kind->get_ref<const std::string &>())) {
            return kReaders[static_cast<std::size_t>(*k)](object);
        }
    }
    throw JsonReadError("T", "Invalid union type \"" + describeKind(kind) + "\"!");
}

TrelvaneEvent TrelvaneEvent::fromJsonSafe(const Json &object) {
    try {
        return fromJson(object);
    } catch (const std::exception &) {
        // The whole object is copied into the event, so toJsonSafe() can later give back content
        // that this program could not read.
        return UnknownEvent({.content = object});
    }
}

TrelvaneEvent TrelvaneEvent::fromJsonSafe(Json &&object) {
    try {
        // `object` is an lvalue here and is read through a const reference, so a refused object is
        // still intact when the handler moves it into the UnknownEvent. The wipe must come after
        // the read, since it destroys the texts being read.
        TrelvaneEvent event = fromJson(object);
        // The object is decrypted content handed over: once read, its texts are wiped.
        secret::wipeTexts(object);
        return event;
    } catch (const std::exception &) {
        return UnknownEvent({.content = std::move(object)});
    }
}

Json TrelvaneEvent::toJson() const {
    return std::visit([](const auto &event) { return event.toJson(); }, *m_value);
}

Json TrelvaneEvent::toJsonSafe() const {
    // UnknownEvent's own toJson() would nest the object in a "content" member beside a new "T".
    // Returning the content itself lets an unread event go through reading and writing without
    // gaining a layer each time.
    if (const auto *unknown = as<UnknownEvent>()) {
        return unknown->content();
    }
    return toJson();
}

bool operator==(const TrelvaneEvent &a, const TrelvaneEvent &b) {
    // Copies share a pointer, so they compare equal without looking at any field. Otherwise the
    // variants are compared, first by kind and then by that kind's fields.
    return a.m_value == b.m_value || *a.m_value == *b.m_value;
}

std::size_t TrelvaneEvent::hash() const {
    return std::visit([](const auto &event) { return event.hash(); }, *m_value);
}

QString TrelvaneEvent::toString() const {
    return std::visit([](const auto &event) { return event.toString(); }, *m_value);
}

void TrelvaneEvent::collectSecretTexts(QList<QString> &into) const {
    std::visit([&into](const auto &event) { collectSecrets(event, into); }, *m_value);
}

std::optional<EditionEvent> EditionEvent::of(const TrelvaneEvent &event) {
    return std::visit(
        [](const auto &e) -> std::optional<EditionEvent> {
            // The test has to be `if constexpr`: the view's constructor accepts only marked kinds,
            // so for other kinds the first branch would not compile. The return type is spelled
            // out because std::visit needs the same one for every kind.
            if constexpr (IsEditionEvent<std::decay_t<decltype(e)>>) {
                return EditionEvent(e);
            } else {
                return std::nullopt;
            }
        },
        event.variant());
}

std::optional<InternetAccountHistoryEvent>
InternetAccountHistoryEvent::of(const TrelvaneEvent &event) {
    return std::visit(
        [](const auto &e) -> std::optional<InternetAccountHistoryEvent> {
            // `e` must stay a reference. The view keeps the addresses of its fields, and a
            // by-value parameter would leave them dangling once the lambda returns.
            if constexpr (IsInternetAccountHistoryEvent<std::decay_t<decltype(e)>>) {
                return InternetAccountHistoryEvent(e);
            } else {
                return std::nullopt;
            }
        },
        event.variant());
}

// The view points into the shared variant, so it also stays valid through any copy of the event
// that outlives the original.
std::optional<CreationEvent> CreationEvent::of(const TrelvaneEvent &event) {
    return std::visit(
        [](const auto &e) -> std::optional<CreationEvent> {
            if constexpr (IsCreationEvent<std::decay_t<decltype(e)>>) {
                return CreationEvent(e);
            } else {
                return std::nullopt;
            }
        },
        event.variant());
}

} // namespace trelvane
