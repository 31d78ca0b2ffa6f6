// Reading and writing a whole event log, as every vault file read and write does: 100,000 mixed
// events parsed from text into events, then written back to text. Items are events. Every reader
// of a whole log or vault content must stay linear: the library's own parse of the same text as
// one ordered object takes seconds (it searches each object's members for every new name).
#include "api/perso_json.h"
#include "model/event_list_serializer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace trelvane;

namespace {

// Times the conversion of a 100,000-event log between text and events: reading, writing, both
// together, and reading from inside a whole vault content. The log is generated from the event
// number alone, turned into text once and shared by all the benchmarks, so they work on the same
// data. Preparation stays outside the timed loops, while destroying each iteration's results is
// inside them. The item rates count events, so the rows can be compared with each other.
constexpr int kEvents = 100'000;

// Depends on i alone, so every run produces the same log. The last digit of i picks one of ten
// kinds, giving 10,000 events of each.
TrelvaneEvent sampleEvent(int i) {
    // 5000 is a multiple of 10, so an id always meets the same kind: 7, 5007 and 10007 all give a
    // URL edit of 1_7. The edits therefore never target an account created in this log, which
    // suits reading and writing it but not replaying it.
    const QString id = QStringLiteral("1_%1").arg(i % 5000);
    const DateTime date = DateTime::fromMicrosecondsSinceEpoch(
        1'700'000'000'000'000LL + static_cast<std::int64_t>(i) * 1'234'567, i % 3 == 0);
    switch (i % 10) {
    case 0:
        return TrelvaneEvent::createInternetAccount(
            {.elId = id,
             .name = QStringLiteral("Account %1").arg(i),
             .urls = {QStringLiteral("https://site%1.example/login").arg(i)},
             .login = QStringLiteral("user%1@mail.example").arg(i),
             .pwd = QStringLiteral("p4ss-%1-wörd").arg(i),
             .note = i % 20 == 0 ? OptionalText(QStringLiteral("a note")) : std::nullopt,
             .totp = i % 30 == 0 ? OptionalTotp(TotpUrlDescriptor::fromSecret("JBFHX9CSUMMI2IFV"))
                                 : std::nullopt,
             .parentID = QStringLiteral("0_0"),
             .date = date});
    case 1:
        return TrelvaneEvent::editInternetAccountPassword(
            {.elId = id, .pwd = QStringLiteral("n3w-%1").arg(i), .date = date});
    case 2:
        return TrelvaneEvent::editFolder(
            {.elId = id, .name = QStringLiteral("Folder %1").arg(i), .date = date});
    case 3:
        return TrelvaneEvent::createSecureCode({.elId = id,
                                                .name = QStringLiteral("Door"),
                                                .code = QStringLiteral("%1").arg(i % 10000),
                                                .parentID = QStringLiteral("0_0"),
                                                .note = std::nullopt});
    case 4:
        return TrelvaneEvent::moveInternetAccount(
            {.elId = id, .parentID = QStringLiteral("1_7"), .date = date});
    case 5:
        return TrelvaneEvent::createCreditCard({.elId = id,
                                                .cardTitle = QStringLiteral("Visa"),
                                                .cardNumber = QStringLiteral("4111111111111111"),
                                                .nameOnCard = QStringLiteral("A. Person"),
                                                .expiryDate = date,
                                                .postalCode = QStringLiteral("75001"),
                                                .cvv = QStringLiteral("123")});
    case 6:
        return TrelvaneEvent::editInternetAccountUrls(
            {.elId = id,
             .urls = {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")},
             .date = date});
    case 7:
        // The account data is a nested JSON object, so this kind also exercises values that are
        // not simple strings.
        return TrelvaneEvent::createConnectorAccount(
            {.elId = id,
             .name = QStringLiteral("Partner"),
             .url = QStringLiteral("https://partner.example"),
             .login = QStringLiteral("p"),
             .pwd = QStringLiteral("x"),
             .note = std::nullopt,
             .parentID = QStringLiteral("0_0"),
             .date = date,
             .accountData = {Json::parse(R"({"k":"v","n":1})")}});
    case 8:
        // Names no element, unlike the kinds above; the device index is i itself and so never
        // repeats.
        return TrelvaneEvent::addDevice({.deviceIndex = i,
                                         .name = QStringLiteral("Laptop"),
                                         .appVersion = QStringLiteral("6.0.0"),
                                         .date = date});
    default:
        // An event of a later version, kept as read.
        return TrelvaneEvent::fromJsonSafe(
            Json::parse(R"({"elId":"1_1","future":[1,2],"T":"someLaterKind"})"));
    }
}

// Built on the first call and kept for the rest of the run. The benchmarks call it before their
// loops, so generation is never timed, even for the one that triggers it.
const std::string &logText() {
    static const std::string text = [] {
        EventLog log;
        for (int i = 0; i < kEvents; ++i) {
            // Keys run from 1 to 100,000, one above the event number.
            log.emplace(i + 1, sampleEvent(i));
        }
        return EventListSerializer::toText(log);
    }();
    return text;
}

void BM_EventLogRead(benchmark::State &state) {
    const std::string &text = logText();
    for (auto _ : state) {
        EventLog log = EventListSerializer::fromText(text, {});
        benchmark::DoNotOptimize(log);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    // The size of a std::string is its byte count, so this is the length of the encoded text and
    // not a number of characters.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EventLogRead)->Unit(benchmark::kMillisecond);

// A vault content holding the log, decoded whole as a received or decrypted text is (the common
// parse entry), then the log read from it.
void BM_VaultContentRead(benchmark::State &state) {
    // The log text is inserted unquoted as the value of eventList, so it must be a complete JSON
    // value for the whole to parse.
    const QString content = QString::fromStdString(R"({"eventList":)" + logText() +
                                                   R"(,"eventQueue":[],"metadata":{}})");
    for (auto _ : state) {
        Json decoded = decodeJsonObject(content);
        // The list is moved out of the decoded content, which is not read again, so the events'
        // JSON is not duplicated. The move consumes it, which is why each iteration decodes the
        // content anew.
        EventLog log = EventListSerializer::fromJson(std::move(decoded["eventList"]), {});
        benchmark::DoNotOptimize(log);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_VaultContentRead)->Unit(benchmark::kMillisecond);

void BM_EventLogWrite(benchmark::State &state) {
    // Parsed once before the loop, so only the writing is timed.
    const EventLog log = EventListSerializer::fromText(logText(), {});
    for (auto _ : state) {
        std::string text = EventListSerializer::toText(log);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventLogWrite)->Unit(benchmark::kMillisecond);

// Each iteration writes the log it has just parsed, so nothing carries over from one to the next.
// The time should come near the sum of the separate read and write rows.
void BM_EventLogReadWrite(benchmark::State &state) {
    const std::string &text = logText();
    for (auto _ : state) {
        const EventLog log = EventListSerializer::fromText(text, {});
        std::string out = EventListSerializer::toText(log);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventLogReadWrite)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main: this program needs no setup of its own before the benchmarks run.
BENCHMARK_MAIN();
