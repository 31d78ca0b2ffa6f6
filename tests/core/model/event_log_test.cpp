/*
 * Exercises reading and writing the event log, and the helpers that work on its events. A log can
 * be read through a parsed Json value or straight from text, and the tests hold both paths to the
 * same entries, the same reports and the same refusals. An entry that cannot be used goes to a
 * problem sink and is left out, while malformed text throws. Small helpers build deeply nested
 * events, collect the reports and flatten logs for comparison. The last tests cover index names,
 * the encrypted envelope, device numbering and the repair of duplicate item ids.
 */
#include "errors/error_reporter.h"
#include "errors/error_text.h"
#include "model/event_list_serializer.h"
#include "model/vault_content/duplicate_id_repair.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace trelvane;

namespace {

TEST(EventLog, WritesIndexesInAscendingNumericOrder) {
    EventLog log;
    // The entries go in out of order and include 10 and -3, because sorting the names as text
    // would put 10 before 2.
    log[2] = TrelvaneEvent::deleteFolder({.elId = "2"});
    log[10] = TrelvaneEvent::deleteFolder({.elId = "10"});
    log[1] = TrelvaneEvent::deleteFolder({.elId = "1"});
    log[-3] = TrelvaneEvent::deleteFolder({.elId = "-3"});
    const Json json = EventListSerializer::toJson(log);
    std::vector<std::string> names;
    for (auto it = json.begin(); it != json.end(); ++it) {
        names.push_back(it.key());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"-3", "1", "2", "10"}));
    EXPECT_EQ(EventListSerializer::fromJson(json, {}), log);
    // An empty log is written as an empty object, and reading that back gives an empty log. The {}
    // passed for the sink means that problems are not reported.
    EXPECT_EQ(EventListSerializer::toJson({}).dump(), "{}");
    EXPECT_TRUE(EventListSerializer::fromJson(Json::object(), {}).empty());
}

TEST(EventLog, ReportsBadEntriesByNameOnlyAndSkipsThem) {
    // The parse keeps one entry named 2, with the later value. Names such as 01, " 4", +5 and -0
    // are refused although a lenient number reader would take them, so an index has one spelling
    // and two names cannot land on the same entry.
    const Json stored = Json::parse(R"({
        "2": {"elId":"a","T":"deleteFolder"},
        "abc": {"elId":"secret-value","T":"deleteFolder"},
        "3": "secret-value",
        "1": {"T":"fromTheFuture","x":[1,{"b":2,"a":1}]},
        "01": {"elId":"b","T":"deleteFolder"},
        " 4": {"elId":"b","T":"deleteFolder"},
        "+5": {"elId":"b","T":"deleteFolder"},
        "-0": {"elId":"b","T":"deleteFolder"},
        "99999999999999999999": {"elId":"b","T":"deleteFolder"},
        "7": null,
        "2": {"elId":"replaced","T":"deleteFolder"}
    })");
    QStringList reports;
    const EventLog log =
        EventListSerializer::fromJson(stored, [&](const QString &m) { reports.append(m); });
    // The reports follow the order of the text and quote only the entry's name, so secret-value
    // never shows up in them. A string or null in place of an event counts as a bad entry.
    EXPECT_EQ(reports, (QStringList{"Event parsing failed for abc", "Event parsing failed for 3",
                                    "Event parsing failed for 01", "Event parsing failed for  4",
                                    "Event parsing failed for +5", "Event parsing failed for -0",
                                    "Event parsing failed for 99999999999999999999",
                                    "Event parsing failed for 7"}));
    // An event of an unknown kind is not a bad entry: it is kept as an UnknownEvent at index 1 and
    // produces no report.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.at(2), TrelvaneEvent::deleteFolder({.elId = "replaced"}));
    ASSERT_TRUE(log.at(1).is<UnknownEvent>());
    // The unreadable event is written back as it came.
    EXPECT_EQ(
        EventListSerializer::toJson(log).dump(),
        R"({"1":{"T":"fromTheFuture","x":[1,{"b":2,"a":1}]},"2":{"elId":"replaced","T":"deleteFolder"}})");
    // Moving the parsed text in gives the same log.
    Json copy = stored;
    EXPECT_EQ(EventListSerializer::fromJson(std::move(copy), {}), log);
    // Reading straight from the text: the same log and the same reports, except that a repeated
    // name is seen twice there (the later entry still wins).
    QStringList textReports;
    // The dumped text already has the repeated name merged, so the reports can match exactly here.
    // The check on a text that really holds "2" twice comes further down.
    EXPECT_EQ(EventListSerializer::fromText(stored.dump(),
                                            [&](const QString &m) { textReports.append(m); }),
              log);
    EXPECT_EQ(textReports, reports);
    EXPECT_EQ(
        EventListSerializer::fromText(
            R"({"2":{"elId":"a","T":"deleteFolder"},"2":{"elId":"b","T":"deleteFolder"}})", {})
            .at(2),
        TrelvaneEvent::deleteFolder({.elId = "b"}));
    // Well-formed text whose root is not an object gives an empty log and one report, whereas text
    // that breaks off raises a parse error.
    QStringList notObject;
    EXPECT_TRUE(EventListSerializer::fromText("[1,2]", [&](const QString &m) {
                    notObject.append(m);
                }).empty());
    EXPECT_EQ(notObject.size(), 1);
    EXPECT_THROW((void)EventListSerializer::fromText(R"({"1":{)", {}), Json::parse_error);
    EXPECT_EQ(EventListSerializer::toText(log), EventListSerializer::toJson(log).dump());
}

// The sink keeps a reference to the list, so the list must outlive it.
ReadProblemSink collectInto(QStringList &reports) {
    return [&reports](const QString &message) { reports.append(message); };
}

std::vector<std::int64_t> indexesOf(const EventLog &log) {
    std::vector<std::int64_t> out;
    for (const auto &entry : log) {
        out.push_back(entry.first);
    }
    return out;
}

// Depth counts the brackets only: arrays(2) gives [[1]].
std::string arrays(std::size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

// A connector account whose data nests `levels` arrays inside the event's own three levels
// (event, "accountData", its object).
std::string connectorEvent(const std::string &inner) {
    // The inner text is pasted in as raw JSON. The kind stands last, after the deep part, so a
    // reader that gives up on the nesting must still go on to T to name the kind in its report.
    // The password contains the word secret so that a leak into a report can be found.
    return R"({"elId":"1_1","name":"n","url":"u","login":"l","pwd":"secret-pwd","note":null,)"
           R"("parentID":"0_0","date":"2024-01-31T00:00:00.000","accountData":[{"k":)" +
           inner + R"(}],"T":"createConnectorAccount"})";
}

TEST(EventLog, EventsNestedTooDeepAreReportedAndLeftOutAlone) {
    const std::string bomb = arrays(60'000);
    // Three entries carry the deep value, under a known kind, an unfamiliar kind and unknownEvent.
    // The plain entries 1 and 5 around them show that reading picks up again after each one.
    const std::string text = R"({"1":{"elId":"a","T":"deleteFolder"},"2":)" + connectorEvent(bomb) +
                             R"(,"3":{"T":"laterKind","content":)" + bomb +
                             R"(},"4":{"content":{"x":)" + bomb + R"(},"T":"unknownEvent"},)" +
                             R"("5":{"elId":"b","T":"deleteFolder"}})";
    // A kind the reader does not know is called just that, so the name laterKind from the data
    // stays out of the report.
    const QStringList expected = {
        "Event parsing failed for 2: createConnectorAccount nested deeper than 240 levels",
        "Event parsing failed for 3: unknown kind nested deeper than 240 levels",
        "Event parsing failed for 4: unknownEvent nested deeper than 240 levels"};
    QStringList reports;
    const EventLog log = EventListSerializer::fromText(text, collectInto(reports));
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(indexesOf(log), (std::vector<std::int64_t>{1, 5}));
    // What is left is written and compared as usual.
    EXPECT_EQ(EventListSerializer::toText(log),
              R"({"1":{"elId":"a","T":"deleteFolder"},"5":{"elId":"b","T":"deleteFolder"}})");
    EXPECT_EQ(log, EventListSerializer::fromText(EventListSerializer::toText(log), {}));

    // At the limit: an event of 240 levels is kept, one of 241 is not, from the text as from a
    // log already parsed (a vault content holds its log two levels down).
    const std::string limit = connectorEvent(arrays(kMaxEventDepth - 3));
    const std::string over = connectorEvent(arrays(kMaxEventDepth - 2));
    const std::string atLimit = R"({"7":)" + limit + R"(,"8":)" + over + "}";
    reports.clear();
    EXPECT_EQ(indexesOf(EventListSerializer::fromText(atLimit, collectInto(reports))),
              std::vector<std::int64_t>{7});
    // Here the event at the limit sits at 242 levels counted from the root, because of the outer
    // object and the log object. It must still be kept, so depth has to be counted from the event
    // itself.
    const Json content = json::parse(R"({"eventList":)" + atLimit + "}");
    EXPECT_EQ(indexesOf(EventListSerializer::fromJson(content["eventList"], collectInto(reports))),
              std::vector<std::int64_t>{7});
    // Covers the overload that consumes its argument, which has to apply the same limit as the one
    // that reads a const value.
    Json moved = content["eventList"];
    EXPECT_EQ(EventListSerializer::fromJson(std::move(moved), collectInto(reports)).size(), 1u);
    // The list was cleared before these readings, so it holds one report for entry 8 from each of
    // the three: the text, the parsed value and the moved value.
    EXPECT_EQ(reports, QStringList(3, "Event parsing failed for 8: createConnectorAccount nested "
                                      "deeper than 240 levels"));
    EXPECT_EQ(EventListSerializer::fromText(atLimit, {}).at(7).toJsonSafe().dump(),
              json::parse(limit).dump());
}

TEST(EventLog, AnEventReceivedAloneIsLeftOutWhenNestedTooDeep) {
    QStringList reports;
    // The text of a lone event does not hold its index, so the caller supplies one for use in a
    // report.
    EXPECT_EQ(EventListSerializer::eventFromText(12, R"({"elId":"a","T":"deleteFolder"})",
                                                 collectInto(reports)),
              TrelvaneEvent::deleteFolder({.elId = "a"}));
    EXPECT_FALSE(
        EventListSerializer::eventFromText(12, connectorEvent(arrays(60'000)), collectInto(reports))
            .has_value());
    // Without a sink the result is the same empty optional, and the caller learns of the problem
    // only from that.
    EXPECT_FALSE(
        EventListSerializer::eventFromText(-3, connectorEvent(arrays(kMaxEventDepth - 2)), {})
            .has_value());
    EXPECT_TRUE(EventListSerializer::eventFromText(3, connectorEvent(arrays(kMaxEventDepth - 3)),
                                                   collectInto(reports))
                    ->is<ConnectorAccountCreationEvent>());
    // Only the reading at index 12 shows up: the one at -3 had no sink, and the last event was
    // exactly at the limit.
    EXPECT_EQ(reports, QStringList{"Event parsing failed for 12: createConnectorAccount nested "
                                   "deeper than 240 levels"});
    // A decrypted text that is not an event object still fails the synchronisation.
    EXPECT_THROW((void)EventListSerializer::eventFromText(1, arrays(60'000), {}), JsonReadError);
    // Broken text gives a parse error, unlike well-formed text that is not an object, which gives
    // a JsonReadError. A whole log behaves differently in the second case, since it only reports
    // such a root.
    EXPECT_THROW((void)EventListSerializer::eventFromText(1, R"({"T":)", {}), Json::parse_error);
}

// What each reader of the log builds: every entry's kind and written form, and the reports.
std::vector<std::string> entriesOf(const EventLog &log) {
    std::vector<std::string> out;
    for (const auto &[index, event] : log) {
        // The question mark is needed because the written form alone does not show whether the
        // event was recognised.
        out.push_back(std::to_string(index) + "=" + (event.is<UnknownEvent>() ? "?" : "") +
                      event.toJsonSafe().dump());
    }
    return out;
}

// Reading a log text, or one event's text, builds what reading the library's parse of the same
// text builds, and refuses what the library refuses, at the same place.
TEST(EventLog, ReadingTheTextAgreesWithTheLibraryOnTrickyEvents) {
    const std::string events[] = {
        R"({"elId":"1_2","name":"Mail","urls":["https://a.example","b"],"login":"me",)"
        R"("pwd":"s3cret","note":null,"totp":null,"parentID":"0_0",)"
        R"("date":"2024-01-31T10:20:30.000","T":"createInternetAccount"})",
        R"({"T":"createInternetAccount","date":"2024-01-31T10:20:30.000","parentID":"0_0",)"
        R"("pwd":"p","login":"","urls":[],"name":"n","elId":"1_3","note":"a note"})",
        R"( { "elId" : "1_4" ,	"name":"\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000x",)"
        "\n\"T\"\r:\"createFolder\" , \"parentID\":\"\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC\" } ",
        R"({"elId":"1_5","urls":[ "a\u002cb" , "\ud83d\ude00" ],"date":"\u0032024-01-31T00:00:00.000",)"
        R"("T":"editInternetAccountUrls"})",
        R"({"elId":"a","elId":"b","T":"deleteFolder"})",
        R"({"elId":"a","T":"deleteFolder","x":1.5,"y":{"z":[1]},"w":-0,"v":123456789012345678901})",
        R"({"elId":"a","T":"delete\u0046older"})",
        R"({"index":-7,"T":"removeDevice"})",
        R"({"index":1234567890123456789,"T":"removeDevice"})",
        R"({"index":18446744073709551615,"T":"removeDevice"})",
        R"({"index":1.0,"T":"removeDevice"})",
        R"({"index":"1","T":"removeDevice"})",
        R"({"index":null,"T":"removeDevice"})",
        R"({"elId":5,"T":"deleteFolder"})",
        R"({"elId":null,"T":"deleteFolder"})",
        R"({"T":"deleteFolder"})",
        R"({"elId":"a"})",
        R"({"elId":"a","T":null})",
        R"({"elId":"a","T":5})",
        R"({"elId":"a","T":"fromTheFuture"})",
        R"({"content":{"b":2,"a":1},"T":"unknownEvent"})",
        R"({"T":"sharedVaultSetUniqueElement"})",
        R"({})",
        R"({"elId":"1","urls":[1],"date":"2024-01-31T00:00:00.000","T":"editInternetAccountUrls"})",
        R"({"elId":"1","urls":null,"date":"2024-01-31T00:00:00.000","T":"editInternetAccountUrls"})",
        R"({"elId":"1","urls":["a"],"date":"yesterday","T":"editInternetAccountUrls"})",
        R"({"elId":"1","note":7,"date":"2024-01-31T00:00:00.000","T":"editSecureCodeNote"})",
        R"({"elId":"1","totp":{},"date":"2024-01-31T00:00:00.000","T":"editInternetAccountTotp"})",
        R"({"elId":"1","date":"2024-01-31T00:00:00.000","T":"editInternetAccountTotp"})",
        R"({"elId":"a","T":"deleteFolder","a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,)"
        R"("i":9,"j":10,"k":11,"l":12,"m":13,"n":14,"o":15})",
        R"({"elId":"a","T":"deleteFolder","flag":true,"other":false,"none":null})",
    };
    std::string all = "{";
    for (std::size_t i = 0; i < std::size(events); ++i) {
        SCOPED_TRACE(events[i]);
        // Gathers the same events into one log under the names 0, 1, 2 and so on, so that each is
        // read alone here and again as a log entry below.
        all += (i > 0 ? "," : "") + ("\"" + std::to_string(i) + "\":") + events[i];
        const TrelvaneEvent expected = TrelvaneEvent::fromJsonSafe(Json::parse(events[i]));
        const std::optional<TrelvaneEvent> read =
            EventListSerializer::eventFromText(1, events[i], {});
        // None of these events is nested too deep, so even those with missing or ill-typed members
        // must give an event and not an empty optional. The lines below dereference it, hence the
        // ASSERT.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->is<UnknownEvent>(), expected.is<UnknownEvent>());
        EXPECT_EQ(read->toJsonSafe().dump(), expected.toJsonSafe().dump());
        EXPECT_TRUE(*read == expected);
    }
    all += "}";
    const std::string logs[] = {
        all,
        R"({"-3":{"elId":"a","T":"deleteFolder"},"2":{"elId":"x","T":"deleteFolder"},)"
        R"("abc":{"elId":"s","T":"deleteFolder"},"01":{"elId":"s","T":"deleteFolder"},)"
        R"("3":"s","4":[1,{"a":2}],"5":null,"2":{"elId":"y","T":"deleteFolder"},"6":12})",
        R"({"\u0031":{"elId":"a","T":"deleteFolder"},"2":{"elId":"b","T":"deleteFolder"}})",
        R"(  { }  )",
        "{}",
        "[1]",
        "null",
    };
    for (const std::string &text : logs) {
        SCOPED_TRACE(text);
        QStringList expectedReports;
        const EventLog expected =
            EventListSerializer::fromJson(Json::parse(text), collectInto(expectedReports));
        QStringList reports;
        const EventLog read = EventListSerializer::fromText(text, collectInto(reports));
        EXPECT_EQ(entriesOf(read), entriesOf(expected));
        EXPECT_TRUE(read == expected);
        EXPECT_EQ(reports, expectedReports);
    }

    // Each text breaks one rule of JSON, such as a lone surrogate, a byte that is not UTF-8, a raw
    // tab inside a string, a trailing comma, a leading zero or a wrong closing bracket.
    const std::string refused[] = {
        R"({"1":{"elId":"a","T":"deleteFolder","x":"\ud800"}})",
        "{\"1\":{\"elId\":\"\xFF\",\"T\":\"deleteFolder\"}}",
        "{\"1\":{\"elId\":\"tab\there\",\"T\":\"deleteFolder\"}}",
        R"({"1":{"elId":"a\x","T":"deleteFolder"}})",
        R"({"1":{"elId":"a","T":"deleteFolder"},})",
        R"({"1":{"elId":"a","T":"deleteFolder"})",
        R"({"1":{"elId":"a","T":"deleteFolder"}} x)",
        R"({"1":{"elId":"a" "T":"deleteFolder"}})",
        R"({"1":{"index":01,"T":"removeDevice"}})",
        R"({"1":{"index":1e999,"T":"removeDevice"}})",
        R"({"1":{"index":-,"T":"removeDevice"}})",
        R"({"1":{"urls":["a",],"T":"editInternetAccountUrls"}})",
        R"({"1":{"elId":"a","T":"deleteFolder"},"2":tru})",
        R"({"1":})",
        R"({"1":{"elId":"a","T":"deleteFolder"},"2":{"elId":"b","T":"deleteFolder"}]})",
    };
    for (const std::string &text : refused) {
        SCOPED_TRACE(text);
        // Stays empty for 1e999, where the library raises out_of_range and gives no position. In
        // that case only the type of the reader's exception is checked.
        std::optional<std::size_t> place;
        try {
            const Json read = Json::parse(text);
            ADD_FAILURE() << "the library reads " << read.dump();
        } catch (const Json::parse_error &e) {
            place = e.byte;
        } catch (const Json::out_of_range &) {
            // A number out of range: the readers of decrypted text raise a parse error instead.
        }
        QStringList reports;
        try {
            (void)EventListSerializer::fromText(text, collectInto(reports));
            ADD_FAILURE() << "read";
        } catch (const Json::parse_error &e) {
            if (place) {
                EXPECT_EQ(e.byte, *place);
            }
        }
        // Malformed text is signalled by the exception alone and must not reach the sink as well.
        EXPECT_TRUE(reports.isEmpty());
        // Cuts off the five characters {"1": at the front and one character at the end, which
        // leaves the entry's value. For {"1":} this is an empty text, and for the log that lacks
        // its last brace it is an event without its own brace, so these must fail too.
        const std::string event = text.substr(5, text.size() - 6);
        EXPECT_ANY_THROW((void)EventListSerializer::eventFromText(1, event, {}));
    }
}

// A large vault holds every item's values once: the items of a folder share its id, and a list of
// addresses holds room for its addresses only.
TEST(EventLog, ItemsOfOneFolderShareItsIdAndListsHoldNoSpareRoom) {
    const std::string text =
        R"({"2":{"elId":"1_3","name":"A","parentID":"1_1","T":"createFolder"},)"
        R"("3":{"elId":"1_4","urls":["b\u0063"],"date":"2024-01-31T00:00:00.000",)"
        R"("T":"editInternetAccountUrls"},)"
        R"("4":{"elId":"1_5","name":"B","parentID":"1_\u0031","T":"createFolder"}})";
    const EventLog log = EventListSerializer::fromText(text, {});
    ASSERT_EQ(log.size(), 3U);
    const auto *first = log.at(2).as<FolderCreationEvent>();
    const auto *escaped = log.at(4).as<FolderCreationEvent>();
    ASSERT_TRUE(first && escaped);
    EXPECT_EQ(escaped->parentID(), first->parentID());
    const auto *urls = log.at(3).as<InternetAccountUrlsEditionEvent>();
    ASSERT_TRUE(urls);
    EXPECT_EQ(urls->urls(), QStringList({"bc"}));
    // A list that had grown with spare room would hold the same single address but show a larger
    // capacity.
    EXPECT_EQ(urls->urls().capacity(), 1);

    const std::string twoItems =
        R"({"1":{"elId":"1_3","name":"A","parentID":"1_1","T":"createFolder"},)"
        R"("2":{"elId":"1_4","name":"B","parentID":"1_1","T":"createFolder"}})";
    const EventLog shared = EventListSerializer::fromText(twoItems, {});
    // Equality would hold for two separate copies as well, so this asks whether both strings use
    // the same buffer.
    EXPECT_TRUE(shared.at(1).as<FolderCreationEvent>()->parentID().isSharedWith(
        shared.at(2).as<FolderCreationEvent>()->parentID()));
}

// Keeps reports in memory so that a test can see what reached the reporter, and can be told to
// fail.
class RecordingReporter : public ErrorReporter {
  public:
    QStringList reports;
    QStringList traces;
    bool fail = false;

    // This is a coroutine, so the exception thrown for fail is held in the returned task and does
    // not leave the call itself. QCoro starts a Task at once and nothing here suspends, so the
    // lists are filled by the time the call returns and the test needs no event loop.
    QCoro::Task<QString> reportException(QString stackTrace, std::exception_ptr error) override {
        if (fail) {
            throw std::runtime_error("no data folder");
        }
        traces.append(stackTrace);
        reports.append(errorText(error));
        co_return QStringLiteral("id");
    }
    QCoro::Task<void> addLog(QString) override { co_return; }
};

TEST(EventLog, ReadProblemsReachTheErrorReporterByIndexAndKindOnly) {
    auto reporter = std::make_shared<RecordingReporter>();
    // All three entries are unusable: a bad name, a string in place of an event, and an event
    // nested too deep. The last two contain the word secret, which the loop below looks for.
    const std::string text = R"({"abc":{"elId":"a","T":"deleteFolder"},"2":"secret",)"
                             R"("3":)" +
                             connectorEvent(arrays(60'000)) + "}";
    const EventLog log = EventListSerializer::fromText(text, reportReadProblemsTo(reporter));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(reporter->reports,
              (QStringList{"Event parsing failed for abc", "Event parsing failed for 2",
                           "Event parsing failed for 3: createConnectorAccount nested deeper "
                           "than 240 levels"}));
    // The stack traces are searched along with the messages, since both are handed to the
    // reporter.
    for (const QString &trace : reporter->traces + reporter->reports) {
        EXPECT_FALSE(trace.contains(QStringLiteral("secret"))) << trace.toStdString();
    }
    for (const QString &trace : reporter->traces) {
        // The place that asked for the sink.
        EXPECT_TRUE(trace.contains(QStringLiteral("event_log_test.cpp"))) << trace.toStdString();
    }
    // A report that fails stays out of the reading; without a reporter there is no sink.
    reporter->fail = true;
    // Entry "a" triggers a report that fails, yet reading goes on and keeps entry 1 as an event of
    // unknown kind, which gives a size of 1.
    EXPECT_EQ(
        EventListSerializer::fromText(R"({"a":{},"1":{"T":"x"}})", reportReadProblemsTo(reporter))
            .size(),
        1u);
    // The result is an empty sink, the same as the {} passed elsewhere, so a caller without a
    // reporter needs no separate path.
    EXPECT_FALSE(reportReadProblemsTo(nullptr));
}

TEST(EventLog, IndexNames) {
    EXPECT_EQ(parseEventIndex("0"), 0);
    EXPECT_EQ(parseEventIndex("-12"), -12);
    // The full signed 64-bit range is accepted, including the lowest value, whose magnitude is one
    // more than the highest. The list below holds 9223372036854775808, the first value past the
    // top.
    EXPECT_EQ(parseEventIndex("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseEventIndex("-9223372036854775808"), INT64_MIN);
    // Only plain ASCII digits with an optional minus sign count, so a fraction, an exponent and a
    // digit from another script are refused.
    for (const char *bad : {"", "-", "9223372036854775808", "1.0", "1e2", "١"}) {
        EXPECT_FALSE(parseEventIndex(bad).has_value()) << bad;
    }
}

TEST(EventLog, EncryptedEventEnvelope) {
    const EncryptedEvent envelope({.eventIndex = 12, .encryptedData = "formatK002-a-b"});
    EXPECT_EQ(envelope.toJson().dump(), R"({"eventIndex":12,"encryptedData":"formatK002-a-b"})");
    EXPECT_EQ(EncryptedEvent::fromJson(envelope.toJson()), envelope);
    // The payload of an unknown event keeps b before a and writes é as it is, not as an escape.
    // Only the space after the comma is lost.
    const Json unknown = Json::parse(R"({"b":1, "a":"é","T":"x"})");
    EXPECT_EQ(EncryptedEvent::payloadOf(TrelvaneEvent::fromJsonSafe(unknown)),
              R"({"b":1,"a":"é","T":"x"})");
}

TEST(EventLog, NextDeviceIndex) {
    const DateTime when = *DateTime::utc(2024, 1, 1);
    const auto added = [&](std::int64_t index) {
        return TrelvaneEvent::addDevice(
            {.deviceIndex = index, .name = "d", .appVersion = "6", .date = when});
    };
    // The result is the highest index ever added plus one, here 5 + 1 = 6. Removing device 5 does
    // not free its number, and the 9 in the password event is ignored because that event adds no
    // device.
    EXPECT_EQ(nextDeviceIndex(std::vector<TrelvaneEvent>{
                  added(1), added(5), added(2), TrelvaneEvent::removeDevice({.index = 5}),
                  TrelvaneEvent::updateMasterPassword(
                      {.deviceIndex = 9, .masterPwd = "x", .date = when})}),
              6);
    // Numbering starts at 1 when no device was ever added.
    EXPECT_EQ(nextDeviceIndex(std::vector<TrelvaneEvent>{TrelvaneEvent::deleteFolder({})}), 1);
    EventLog log;
    // The event sits at log index 1 but adds device 3, and the result is 4, so the log's own index
    // plays no part.
    log[1] = added(3);
    EXPECT_EQ(nextDeviceIndex(log), 4);
}

InternetAccountDTO account(const char *id, const char *password, QStringList urls) {
    return InternetAccountDTO({.id = id,
                               .parentID = "0_0",
                               .name = "n",
                               .urls = std::move(urls),
                               .login = "l",
                               .password = password,
                               .note = std::nullopt,
                               .totpV2 = std::nullopt});
}

TEST(DuplicateIdRepair, KeepsDifferentItemsUnderFreshIds) {
    int counter = 0;
    // The counter starts at zero and moves on with each call, giving 1_100, 1_101 and so on. It
    // also shows how many ids were drawn.
    const auto nextId = [&] { return QStringLiteral("1_%1").arg(100 + counter++); };

    const auto a = account("1_1", "p", {"x", "y", "x"});
    auto sameButMoved = a.fields();
    // The addresses are the same in another order, and the parent and TOTP key differ. None of
    // this makes it a different item, so the second record is dropped, the first stays as it was
    // and no id is drawn.
    sameButMoved.urls = {"x", "x", "y"};
    sameButMoved.parentID = "1_9";
    sameButMoved.totpV2 = TotpUrlDescriptor::fromSecret("S");
    EXPECT_EQ(fixSameIdInInternetAccountList({a, InternetAccountDTO(sameButMoved)}, nextId),
              QList<InternetAccountDTO>{a});
    EXPECT_EQ(counter, 0);

    // Multiset: same texts but not as many times is a different item.
    const auto fewerX = account("1_1", "p", {"x", "y", "y"});
    const auto b = account("1_1", "other", {"x", "y", "x"});
    // The first item keeps its id and later ones that differ from it get fresh ids in list order.
    // The two b records equal each other but are not merged: they become 1_100 and 1_101.
    const auto repaired = fixSameIdInInternetAccountList({a, b, b, fewerX}, nextId);
    ASSERT_EQ(repaired.size(), 4);
    EXPECT_EQ(repaired[0], a);
    EXPECT_EQ(repaired[1].id(), "1_100");
    EXPECT_EQ(repaired[2].id(), "1_101");
    EXPECT_EQ(repaired[3].id(), "1_102");
    auto expected = b.fields();
    expected.id = "1_101";
    // Apart from its id, the repaired record must still equal b in every field.
    EXPECT_EQ(repaired[2], InternetAccountDTO(expected));

    const SecureCodeDTO code(
        {.id = "2", .parentID = "0_0", .name = "n", .code = "1", .note = std::nullopt});
    auto moved = code.fields();
    moved.parentID = "elsewhere";
    auto changed = code.fields();
    // An empty note differs from a missing one, so this record is kept under the new id 9. The
    // moved one differs only in its parent and is dropped, which leaves two.
    changed.note = "";
    const auto codes = fixSameIdInSecureCodeList(
        {code, SecureCodeDTO(moved), SecureCodeDTO(changed)}, [] { return QStringLiteral("9"); });
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes[1].id(), "9");
    EXPECT_EQ(codes[1].note(), QString(""));
}

} // namespace
