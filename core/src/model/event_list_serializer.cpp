#include "model/event_list_serializer.h"

#include "errors/error_reporter.h"
#include "errors/error_text.h"

#include <limits>
#include <stdexcept>

namespace trelvane {

std::optional<std::int64_t> parseEventIndex(std::string_view name) {
    std::size_t i = 0;
    const bool negative = !name.empty() && name[0] == '-';
    if (negative) {
        ++i;
    }
    const std::size_t digits = name.size() - i;
    if (digits == 0 || digits > 19 || (name[i] == '0' && (digits > 1 || negative))) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (value > limit) {
        return std::nullopt;
    }
    return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

Json EventListSerializer::toJson(const EventLog &log) {
    Json out = Json::object();
    auto &members = out.get_ref<Json::object_t &>();
    members.reserve(log.size());
    for (const auto &[index, event] : log) {
        members.Container::emplace_back(std::to_string(index), event.toJsonSafe());
    }
    return out;
}

std::string EventListSerializer::toText(const EventLog &log) {
    secret::Text out;
    appendText(out, log);
    return std::string(out.data(), out.size());
}

void EventListSerializer::appendText(secret::Text &out, const EventLog &log) {
    out.reserve(out.size() + log.size() * 160 + 2);
    out.push_back('{');
    bool first = true;
    for (const auto &[index, event] : log) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        appendEntry(out, index, event);
    }
    out.push_back('}');
}

void EventListSerializer::appendEntry(secret::Text &out, std::int64_t index,
                                      const TrelvaneEvent &event) {
    out.push_back('"');
    out += std::to_string(index);
    out += "\":";
    Json value = event.toJsonSafe();
    secret::appendJson(out, value);
    secret::wipeTexts(value);
}

namespace {

const QString kNotAnObject =
    QStringLiteral("Event parsing failed: the event log is not a JSON object");

QString parsingFailed(const std::string &name) {
    return QStringLiteral("Event parsing failed for ") + json::toQString(name);
}

// Names the event by its kind only: "T" when it names one, nothing else of its content.
QString tooDeep(const std::string &name, const Json &event) {
    const Json *kind = event.is_object() ? json::find(event, "T") : nullptr;
    std::optional<EventKind> known;
    if (kind != nullptr && kind->is_string()) {
        known = eventKindFromName(kind->get_ref<const std::string &>());
    }
    return parsingFailed(name) + QStringLiteral(": ") +
           (known ? QString(eventKindName(*known)) : QStringLiteral("unknown kind")) +
           QStringLiteral(" nested deeper than %1 levels").arg(kMaxEventDepth);
}

// One entry of the log: skipped and reported unless its name is an index, its value an object
// and its nesting within the limit.
template <class Value>
void readEntry(EventLog &log, const std::string &name, Value &&value, bool tooDeepValue,
               const ReadProblemSink &report) {
    // A value handed over is decrypted content: what is not kept is wiped.
    const auto dropValue = [&value] {
        if constexpr (!std::is_const_v<std::remove_reference_t<Value>> &&
                      std::is_rvalue_reference_v<Value &&>) {
            secret::wipeTexts(value);
        }
    };
    const std::optional<std::int64_t> index = parseEventIndex(name);
    if (!index || !value.is_object()) {
        if (report) {
            report(parsingFailed(name));
        }
        dropValue();
        return;
    }
    if (tooDeepValue) {
        if (report) {
            report(tooDeep(name, value));
        }
        dropValue();
        return;
    }
    log.insert_or_assign(*index, TrelvaneEvent::fromJsonSafe(std::forward<Value>(value)));
}

template <class Object> EventLog readLog(Object &&object, const ReadProblemSink &report) {
    EventLog log;
    if (!object.is_object()) {
        if (report) {
            report(kNotAnObject);
        }
        return log;
    }
    auto &members =
        object.template get_ref<std::conditional_t<std::is_const_v<std::remove_reference_t<Object>>,
                                                   const Json::object_t &, Json::object_t &>>();
    for (auto &member : members) {
        const bool deep = json::nestsDeeperThan(member.second, kMaxEventDepth);
        if constexpr (std::is_const_v<std::remove_reference_t<Object>>) {
            readEntry(log, member.first, member.second, deep, report);
        } else {
            readEntry(log, member.first, std::move(member.second), deep, report);
        }
    }
    return log;
}

QCoro::Task<void> reportInBackground(std::shared_ptr<ErrorReporter> reporter, QString trace,
                                     QString message) {
    try {
        co_await reporter->reportException(
            std::move(trace), std::make_exception_ptr(std::runtime_error(message.toStdString())));
    } catch (...) {
        // Reporting must never become a failure of its own.
    }
}

} // namespace

ReadProblemSink reportReadProblemsTo(std::shared_ptr<ErrorReporter> reporter,
                                     std::source_location where) {
    if (!reporter) {
        return {};
    }
    return [reporter = std::move(reporter), trace = traceHere(where)](const QString &message) {
        // Not awaited: the task completes on its own and keeps the reporter alive until then.
        auto pending = reportInBackground(reporter, trace, message);
        Q_UNUSED(pending);
    };
}

EventLog EventListSerializer::fromJson(const Json &object, const ReadProblemSink &report) {
    return readLog(object, report);
}

EventLog EventListSerializer::fromJson(Json &&object, const ReadProblemSink &report) {
    return readLog(std::move(object), report);
}

EventLog EventListSerializer::fromText(std::string_view text, const ReadProblemSink &report) {
    EventLog log;
    const bool isObject =
        json::forEachMember(text, kMaxEventDepth, [&](std::string &&name, json::BoundedValue &&v) {
            readEntry(log, name, std::move(v.value), v.truncated, report);
        });
    if (!isObject && report) {
        report(kNotAnObject);
    }
    return log;
}

std::optional<TrelvaneEvent> EventListSerializer::eventFromText(std::int64_t index,
                                                                std::string_view text,
                                                                const ReadProblemSink &report) {
    json::BoundedValue read = json::parseBounded(text, kMaxEventDepth);
    json::requireObject(read.value, "event");
    if (read.truncated) {
        if (report) {
            report(tooDeep(std::to_string(index), read.value));
        }
        return std::nullopt;
    }
    return TrelvaneEvent::fromJsonSafe(std::move(read.value));
}

TRELVANE_RECORD_DEFINITION(EncryptedEvent, TRELVANE_ENCRYPTED_EVENT_FIELDS)

std::string EncryptedEvent::payloadOf(const TrelvaneEvent &event) {
    return event.toJsonSafe().dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace trelvane
