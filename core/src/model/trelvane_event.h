#pragma once
// Vault events: one immutable value per change of a vault, a closed union of the kinds of
// event_kinds.h. Every kind's class, factory, JSON reader and writer, equality, hash and text form
// is generated from that one table.

#include "model/event_kinds.h"
#include "model/record_fields.h"

#include <QLatin1String>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace trelvane {

// The kinds, in declaration order.
enum class EventKind : std::uint8_t {
#define TRELVANE_EK_ENUM(kind, Class, marks, fieldSteps) kind,
#define TRELVANE_EK_NOFIELD(Type, name, secret)
    TRELVANE_EVENT_KINDS(TRELVANE_EK_ENUM, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_ENUM
};

#define TRELVANE_EK_COUNT(kind, Class, marks, fieldSteps) +1
inline constexpr std::size_t eventKindCount =
    0 TRELVANE_EVENT_KINDS(TRELVANE_EK_COUNT, TRELVANE_EK_NOFIELD);
#undef TRELVANE_EK_COUNT

// The kind's name, also its JSON "T" value.
QLatin1String eventKindName(EventKind kind);
// The kind named exactly `name`, if any.
std::optional<EventKind> eventKindFromName(std::string_view name);

// Each kind: its fields as the aggregate `Fields` (built with designated initialisers), kept in a
// private base so that the class only exposes read access. Creation, edition and password-history
// kinds say so through `marks`.
#define TRELVANE_EK_FIELDS_STRUCT(kind, Class, marks, fieldSteps)                                  \
    struct Class##Fields {                                                                         \
        fieldSteps                                                                                 \
    };
TRELVANE_EVENT_KINDS(TRELVANE_EK_FIELDS_STRUCT, TRELVANE_F_MEMBER)
#undef TRELVANE_EK_FIELDS_STRUCT

#define TRELVANE_EK_GETTER(Type, name, secret)                                                     \
    const Type &name() const {                                                                     \
        return Fields::name;                                                                       \
    }
#define TRELVANE_EK_CLASS(kind, Class, marks, fieldSteps)                                          \
    class Class : private Class##Fields {                                                          \
      public:                                                                                      \
        using Fields = Class##Fields;                                                              \
        static constexpr EventKind eventKind = EventKind::kind;                                    \
        static constexpr unsigned eventMarks = TRELVANE_EVENT_MARK_##marks;                        \
        Class() = default;                                                                         \
        explicit Class(Fields f) : Fields(std::move(f)) {}                                         \
        fieldSteps const Fields &fields() const { return *this; }                                  \
        /* The kind's own reader: the fields, then "T" as text or null. Raises JsonReadError. */   \
        [[nodiscard]] static Class fromJson(const Json &object);                                   \
        Json toJson() const;                                                                       \
        friend bool operator==(const Class &a, const Class &b);                                    \
        std::size_t hash() const;                                                                  \
        QString toString() const;                                                                  \
    };
TRELVANE_EVENT_KINDS(TRELVANE_EK_CLASS, TRELVANE_EK_GETTER)
#undef TRELVANE_EK_CLASS
#undef TRELVANE_EK_GETTER

template <class E>
concept IsEditionEvent = (E::eventMarks & TRELVANE_EVENT_MARK_E) != 0;
template <class E>
concept IsInternetAccountHistoryEvent = (E::eventMarks & TRELVANE_EVENT_MARK_H) != 0;
template <class E>
concept IsCreationEvent = (E::eventMarks & TRELVANE_EVENT_MARK_C) != 0;

namespace detail {
// The variant of the first N-1 types of a tuple (the table's lists end with a separator).
template <class Tuple, class Seq> struct VariantOfPrefix;
template <class Tuple, std::size_t... I> struct VariantOfPrefix<Tuple, std::index_sequence<I...>> {
    using type = std::variant<std::tuple_element_t<I, Tuple>...>;
};
template <class Tuple>
using VariantWithoutLast =
    typename VariantOfPrefix<Tuple, std::make_index_sequence<std::tuple_size_v<Tuple> - 1>>::type;

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;
} // namespace detail

class TrelvaneEvent {
  public:
#define TRELVANE_EK_ALTERNATIVE(kind, Class, marks, fieldSteps) Class,
    using Variant = detail::VariantWithoutLast<std::tuple<TRELVANE_EVENT_KINDS(
        TRELVANE_EK_ALTERNATIVE, TRELVANE_EK_NOFIELD) std::monostate>>;
#undef TRELVANE_EK_ALTERNATIVE

    // An empty "sharedVaultSetUniqueElement" event, so that events fit in containers.
    TrelvaneEvent();
    // Every operation on the variant lives in trelvane_event.cpp: instantiated over all the kinds
    // in each file that uses events, it cost most of their compile time.
#define TRELVANE_EK_CONVERSION(kind, Class, marks, fieldSteps)                                     \
    TrelvaneEvent(const Class &event);                                                             \
    TrelvaneEvent(Class &&event);
    TRELVANE_EVENT_KINDS(TRELVANE_EK_CONVERSION, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_CONVERSION
    TrelvaneEvent(const TrelvaneEvent &other);
    TrelvaneEvent(TrelvaneEvent &&other) noexcept;
    TrelvaneEvent &operator=(const TrelvaneEvent &other);
    TrelvaneEvent &operator=(TrelvaneEvent &&other) noexcept;
    ~TrelvaneEvent();

    // One factory per kind, named after the kind; values are stored as given.
#define TRELVANE_EK_FACTORY(kind, Class, marks, fieldSteps)                                        \
    static TrelvaneEvent kind(Class::Fields f);
    TRELVANE_EVENT_KINDS(TRELVANE_EK_FACTORY, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_FACTORY

    EventKind kind() const {
        return static_cast<EventKind>(m_value->index());
    }
    QLatin1String kindName() const {
        return eventKindName(kind());
    }
    template <class E> bool is() const {
        return kind() == E::eventKind;
    }
    template <class E> const E *as() const {
        return kind() == E::eventKind ? static_cast<const E *>(alternative()) : nullptr;
    }
    const Variant &variant() const {
        return *m_value;
    }

    // Exhaustive dispatch: one handler per kind class, each receiving the event of its kind
    // (fields read through its accessors); returns the chosen handler's result, which every
    // handler gives with the same type.
    template <class... Handlers> decltype(auto) when(Handlers &&...handlers) const {
        detail::Overloaded visitor{std::forward<Handlers>(handlers)...};
        using Result = decltype(visitor(std::declval<const SecureCodeCreationEvent &>()));
        switch (kind()) {
#define TRELVANE_EK_CASE(kind, Class, marks, fieldSteps)                                           \
    case EventKind::kind:                                                                          \
        return static_cast<Result>(visitor(*static_cast<const Class *>(alternative())));
            TRELVANE_EVENT_KINDS(TRELVANE_EK_CASE, TRELVANE_EK_NOFIELD)
#undef TRELVANE_EK_CASE
        }
        __builtin_unreachable();
    }

    // Strict union reader: selects the kind by "T" and runs its reader. Raises JsonReadError,
    // for an unknown "T" with the message `Invalid union type "<T>"!`.
    [[nodiscard]] static TrelvaneEvent fromJson(const Json &object);
    // Never fails: an object that the strict reader refuses becomes an UnknownEvent holding it.
    static TrelvaneEvent fromJsonSafe(const Json &object);
    static TrelvaneEvent fromJsonSafe(Json &&object);
    // The event object: fields in declaration order, then "T".
    Json toJson() const;
    // What is stored and sent: an UnknownEvent's object as it was read, else toJson().
    Json toJsonSafe() const;

    // Same kind and equal fields (the TOTP descriptor by value, JSON objects by content).
    friend bool operator==(const TrelvaneEvent &a, const TrelvaneEvent &b);
    std::size_t hash() const;
    // "TrelvaneEvent.<kind>(<field>: <value>, …)", secrets shown as ***.
    QString toString() const;
    // The texts of the event's secret fields (shared, not copied), appended to `into`: what a
    // vault wipes when it is locked.
    void collectSecretTexts(QList<QString> &into) const;

  private:
    // The held event, of the class kind() names.
    const void *alternative() const;

    // Never changed once made, so copies share it: the log as last written, queues and change
    // lists hold the same events as the vault, each for the cost of a count.
    std::shared_ptr<const Variant> m_value;
};

// Read-only views of the kinds that implement an interface; valid while the event lives.
class EditionEvent {
  public:
    // Nothing unless the event is of a kind marked E.
    static std::optional<EditionEvent> of(const TrelvaneEvent &event);
    template <IsEditionEvent E>
    explicit EditionEvent(const E &event) : m_elId(&event.elId()), m_date(&event.date()) {}
    const QString &elId() const { return *m_elId; }
    const DateTime &date() const { return *m_date; }

  private:
    const QString *m_elId;
    const DateTime *m_date;
};

class InternetAccountHistoryEvent {
  public:
    static std::optional<InternetAccountHistoryEvent> of(const TrelvaneEvent &event);
    template <IsInternetAccountHistoryEvent E>
    explicit InternetAccountHistoryEvent(const E &event)
        : m_elId(&event.elId()), m_pwd(&event.pwd()), m_date(&event.date()) {}
    const QString &elId() const { return *m_elId; }
    const QString &pwd() const { return *m_pwd; }
    const DateTime &date() const { return *m_date; }

  private:
    const QString *m_elId;
    const QString *m_pwd;
    const DateTime *m_date;
};

// The creations of an element (codes, accounts, connector accounts, folders, IBANs, cards).
class CreationEvent {
  public:
    static std::optional<CreationEvent> of(const TrelvaneEvent &event);
    template <IsCreationEvent E> explicit CreationEvent(const E &event) : m_elId(&event.elId()) {}
    // The created element's id.
    const QString &elId() const { return *m_elId; }

  private:
    const QString *m_elId;
};

#undef TRELVANE_EK_NOFIELD

} // namespace trelvane

template <> struct std::hash<trelvane::TrelvaneEvent> {
    std::size_t operator()(const trelvane::TrelvaneEvent &event) const noexcept {
        return event.hash();
    }
};
