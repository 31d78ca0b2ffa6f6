// What a server event removes from (or adds to) the queue of local events before it is stored,
// what is reported missing, and when an upload's answer is accepted.
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/perso_vault_synchro_log.h"
#include "sync_test_support.h"

#include <gtest/gtest.h>

using namespace trelvane;
using perso_vault_test::at;
using E = TrelvaneEvent;

namespace {

// The minute becomes the edition's date, the value the conflict rule compares: an edition dated 0
// is older than the server's at 3, one dated 5 is newer.
E login(const QString &id, const QString &value, int minute) {
    return E::editInternetAccountLogin({.elId = id, .login = value, .date = at(minute)});
}

// Lists are compared as texts, in order, so a failing case prints the events in readable form.
QStringList texts(const QList<E> &events) {
    return perso_sync_test::texts(events);
}

// The queue after a synchronisation merged `fetched`, in order, into it.
QList<E> merged(QList<E> queue, const QList<E> &fetched, synchro_log::DuplicateRules rules,
                const DateTime &now) {
    // Drawn at the first call and kept for the later ones, so the first call has to come after the
    // test has awaited TrelvaneCryptographyV2::init(). The merge below gets the same key, without
    // which it could not open the responses.
    static const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    QList<ServerEventResponse> responses;
    for (qsizetype i = 0; i < fetched.size(); ++i) {
        // The event's position in `fetched` serves as its server index, so the merge receives
        // consecutive indexes from 0 in the order given.
        const QString text = QString::fromStdString(EncryptedEvent::payloadOf(fetched[i]));
        responses.append(
            ServerEventResponse(i, TrelvaneCryptographyV2::encryptWithSecretKey(text, key)));
    }
    // An empty log makes each fetched event new to the device. `queue` is a copy the merge edits
    // in place, so the caller's list stays as it was and the prepared upload can be ignored.
    EventLog log;
    synchro_log::RefusedIndexes refused;
    (void)synchro_log::mergeThenPrepareUpload(log, queue, PersoVaultEventsResponse(responses, {}),
                                              key, rules, now, refused, {});
    return queue;
}

// Each row is checked twice, first by calling the rule functions directly and then through a whole
// merge of encrypted responses. The personal rows are then merged once more as a single fetch.
TEST(SynchroRulesTest, AServerEventCleansTheQueueAsItsKindSays) {
    trelvane::testing::await(TrelvaneCryptographyV2::init());
    // A fixed time, because the name and note editions made for a matching connector account are
    // dated `now` and the expected lists have to contain that same date.
    const DateTime now = at(30);
    const E addition =
        E::addDevice({.deviceIndex = 2, .name = "Laptop", .appVersion = "7.0", .date = at(1)});
    // Same device index and date as `addition`, with another name and version: the personal rules
    // still take it for the same addition, the equal-only rules do not.
    const E renamedAddition =
        E::addDevice({.deviceIndex = 2, .name = "Other name", .appVersion = "7.1", .date = at(1)});
    // Matches `addition` in everything but the date, which is enough to keep it in the queue.
    const E laterAddition =
        E::addDevice({.deviceIndex = 2, .name = "Laptop", .appVersion = "7.0", .date = at(2)});
    const E serverConnector = perso_vault_test::connector("1_4", "Server name");
    // Its id and name differ from the server's connector account, yet the personal rules treat the
    // two as one account: the local creation goes and its name and note come back as editions of
    // the server's id 1_4.
    const E localConnector = E::createConnectorAccount({.elId = "2_9",
                                                        .name = "Local name",
                                                        .url = "https://partner.example",
                                                        .login = "user",
                                                        .pwd = "secret",
                                                        .note = std::nullopt,
                                                        .parentID = "0_0",
                                                        .date = at(3),
                                                        .accountData = {}});
    // Differs from `localConnector` in id and login alone and stays queued, so a different login
    // makes it a different account.
    const E otherConnector = E::createConnectorAccount({.elId = "2_10",
                                                        .name = "Local name",
                                                        .url = "https://partner.example",
                                                        .login = "someone else",
                                                        .pwd = "secret",
                                                        .note = std::nullopt,
                                                        .parentID = "0_0",
                                                        .date = at(3),
                                                        .accountData = {}});
    const E codeName = E::editSecureCodeName({.elId = "1_1", .name = "old", .date = at(1)});
    const E holder = E::editIbanHolderName({.elId = "1_1", .holderName = "h", .date = at(1)});
    const E folderA = perso_vault_test::folder("1_1", "A");
    // Older than the server edition it is tested against (1 against 10), but about another account
    // and another field, so its age must not matter.
    const E noteOf2 = E::editInternetAccountNote({.elId = "2", .note = "n", .date = at(1)});

    // `queue` is the local queue before the server event arrives and `expected` what is left of
    // it, in order. `personal` selects the personal duplicate rules; false means that equal events
    // alone are dropped.
    const struct {
        const char *name;
        E server;
        QList<E> queue;
        bool personal;
        QList<E> expected;
    } cases[] = {
        {"a change queued twice goes with both copies", folderA, {folderA, folderA}, true, {}},
        {"older login editions of the same account go, newer ones stay",
         login("1", "server", 3),
         {login("1", "a", 0), login("1", "b", 5)},
         true,
         {login("1", "b", 5)}},
        {"an edition dated exactly as the server's stays",
         login("1", "server", 3),
         {login("1", "a", 3)},
         true,
         {login("1", "a", 3)}},
        {"only the older edition of that account goes, the others keep their order",
         login("1", "server", 10),
         {noteOf2, login("1", "a", 9), login("1", "c", 11)},
         true,
         {noteOf2, login("1", "c", 11)}},
        {"a code's name edition leaves an IBAN holder edition of the same id alone",
         E::editSecureCodeName({.elId = "1_1", .name = "new", .date = at(2)}),
         {codeName, holder},
         true,
         {holder}},
        {"another element or another field removes nothing",
         login("1", "server", 10),
         {login("2", "a", 0),
          E::editInternetAccountName({.elId = "1", .name = "n", .date = at(0)})},
         true,
         {login("2", "a", 0),
          E::editInternetAccountName({.elId = "1", .name = "n", .date = at(0)})}},
        {"a password edition has no conflict rule",
         E::editInternetAccountPassword({.elId = "1", .pwd = "server", .date = at(10)}),
         {E::editInternetAccountPassword({.elId = "1", .pwd = "local", .date = at(0)})},
         true,
         {E::editInternetAccountPassword({.elId = "1", .pwd = "local", .date = at(0)})}},
        {"the same device's addition under another name goes",
         addition,
         {renamedAddition, laterAddition},
         true,
         {laterAddition}},
        {"the same connector account carries the local name and note over",
         serverConnector,
         {localConnector, otherConnector},
         true,
         {otherConnector,
          E::editConnectorAccountName({.elId = "1_4", .name = "Local name", .date = now}),
          E::editConnectorAccountNote({.elId = "1_4", .note = std::nullopt, .date = now})}},
        {"a shared vault drops only equal events",
         addition,
         {renamedAddition, addition},
         false,
         {renamedAddition}},
        {"a shared vault keeps a look-alike connector account",
         serverConnector,
         {localConnector},
         false,
         {localConnector}},
    };
    using synchro_log::DuplicateRules;
    // Every server event of the table in one fetch, against all their queues at once.
    QList<E> fetched;
    QList<E> together;
    QList<E> oneByOne;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rules edit the list in place, so they work on a copy and the row's own queue stays
        // intact for the merge check and for `together`.
        QList<E> queue = c.queue;
        if (c.personal) {
            synchro_log::dropPersonalDuplicates(queue, c.server, now);
        } else {
            synchro_log::dropEqualEvents(queue, c.server);
        }
        // Conflicts are resolved under both rule sets, after the duplicates are gone, as a
        // separate step that looks at editions of the same field of the same element.
        synchro_log::resolveEditionConflicts(queue, c.server);
        EXPECT_EQ(texts(queue), texts(c.expected));
        // A synchronisation's merge gives the same queue.
        const DuplicateRules rules =
            c.personal ? DuplicateRules::personal : DuplicateRules::equalOnly;
        EXPECT_EQ(texts(merged(c.queue, {c.server}, rules, now)), texts(c.expected));
        if (c.personal) {
            // One merge takes a single DuplicateRules value, so the equal-only rows cannot join
            // the combined fetch.
            fetched.append(c.server);
            together.append(c.queue);
        }
    }
    // The expected lists cannot simply be joined, since one row's server event also acts on
    // another row's queue. The login edition of account 1 dated 5 survives the server's edition at
    // 3 in its own row, but here it falls to the one at 10.
    oneByOne = together;
    // Builds the reference by applying the two rules for one server event after another, in the
    // order in which the merge receives them.
    for (const E &server : fetched) {
        synchro_log::dropPersonalDuplicates(oneByOne, server, now);
        synchro_log::resolveEditionConflicts(oneByOne, server);
    }
    EXPECT_EQ(texts(merged(together, fetched, DuplicateRules::personal, now)), texts(oneByOne));
}

// Indexes count from 0, so a log that holds index 2 alone lacks 0 and 1, and one holding 0, 3, 6
// and 8 lacks 1, 2, 4, 5 and 7. Nothing above the highest held index is reported.
TEST(SynchroRulesTest, MissingIndexesAreTheGapsBelowTheHighest) {
    const E event = perso_vault_test::folder("1_1", "A");
    const struct {
        std::vector<std::int64_t> held;
        std::int64_t last;
        QList<std::int64_t> missing;
    } cases[] = {
        {{}, -1, {}},
        {{0, 1, 2}, 2, {}},
        {{0, 3, 6, 8}, 8, {1, 2, 4, 5, 7}},
        {{2}, 2, {0, 1}},
    };
    for (const auto &c : cases) {
        EventLog log;
        for (const std::int64_t index : c.held) {
            // The same event goes under each index because the two functions are tested on the
            // log's keys alone.
            log.emplace(index, event);
        }
        // An empty log gives -1, the value a new vault's metadata starts with, so that the first
        // index still to come is 0.
        EXPECT_EQ(synchro_log::lastIndex(log), c.last);
        EXPECT_EQ(synchro_log::missingIndexes(log), c.missing);
    }
}

TEST(SynchroRulesTest, AnAnswerMustNameExactlyTheTemporaryIdsSent) {
    trelvane::testing::await(TrelvaneCryptographyV2::init());
    const QByteArray key = TrelvaneCryptographyV2::generateSecretKeyForEncryption();
    const QList<E> queue = {perso_vault_test::folder("1_1", "A"),
                            perso_vault_test::folder("1_2", "B")};
    // With an empty log and an empty fetch the merge has nothing to remove, so both queued events
    // go into the upload.
    EventLog emptyLog;
    QList<E> sentQueue = queue;
    synchro_log::RefusedIndexes refused;
    const synchro_log::Upload upload = synchro_log::mergeThenPrepareUpload(
        emptyLog, sentQueue, PersoVaultEventsResponse({}, {}), key,
        synchro_log::DuplicateRules::equalOnly, DateTime::now(), refused, {});
    ASSERT_EQ(upload.items.size(), 2);
    // Temporary ids are positions in the upload counted from 0, which is why the answers below use
    // the keys 0 and 1.
    EXPECT_EQ(upload.items[1].tempId(), 1);
    const struct {
        const char *name;
        // Maps a temporary id to the index the server gave that event.
        std::map<std::int64_t, std::int64_t> answer;
        bool accepted;
    } cases[] = {
        {"both ids", {{0, 7}, {1, 9}}, true},
        {"one missing", {{0, 7}}, false},
        {"an id never sent", {{0, 7}, {5, 9}}, false},
        {"one too many", {{0, 7}, {1, 8}, {2, 9}}, false},
        {"empty", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EventLog log{{3, perso_vault_test::folder("1_0", "held")}};
        QList<E> current = queue;
        // Stands for an event queued while the upload was under way. The answer does not cover it,
        // so it has to outlive the removal of the two that were sent.
        current.append(perso_vault_test::folder("1_3", "queued meanwhile"));
        const QList<E> before = current;
        if (c.accepted) {
            synchro_log::applyAnswer(log, current, upload, c.answer);
            EXPECT_EQ(texts(current), texts({before.last()}));
            // The sent events move from the queue into the log under the server's indexes, 0
            // becoming 7 and 1 becoming 9.
            EXPECT_EQ(log.at(7), queue[0]);
            EXPECT_EQ(log.at(9), queue[1]);
        } else {
            // The answer is accepted whole or not at all. In the row "one missing" the pair 0 to 7
            // is valid by itself, yet it must not reach the log or shorten the queue, or part of
            // the upload would count as done.
            EXPECT_THROW(synchro_log::applyAnswer(log, current, upload, c.answer),
                         IncompleteServerUpdateException);
            EXPECT_EQ(current, before);
            EXPECT_EQ(log.size(), 1u);
        }
    }
    // With nothing queued only an empty answer is accepted.
    const synchro_log::Upload nothing{};
    EventLog log;
    QList<E> none;
    EXPECT_NO_THROW(synchro_log::applyAnswer(log, none, nothing, {}));
    EXPECT_THROW(synchro_log::applyAnswer(log, none, nothing, {{0, 1}}),
                 IncompleteServerUpdateException);
}

} // namespace
