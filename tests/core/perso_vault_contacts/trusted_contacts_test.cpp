#include "contacts_test_support.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/utils/state_error.h"

#include <QDir>
#include <QRegularExpression>

namespace trelvane::contacts_test {
using trelvane::testing::PersonalSyncStandIn;

namespace {

class TrustedContactsTest : public StandInTest {
  protected:
    // Without a path this gives the bodies of all logged requests, which lets a test look for a
    // secret in everything that was sent.
    QStringList bodies(const QString &path = {}) const {
        QStringList out;
        for (const auto &request : path.isEmpty() ? sync.requestLog() : sync.requestLog(path)) {
            out.append(QString::fromUtf8(request.body));
        }
        return out;
    }

    // Puts a message into `receiver`'s inbox of the relationship as the contact would send it.
    void deliver(const QString &relationshipId, const QString &receiverSyncId,
                 const QString &text) {
        // Changes the server's state directly, without a request. The log stays as it was, and a
        // test can place text that no real client would send. The relationship must exist, while a
        // missing inbox is created.
        sync.model().mutate([&](trelvane::testing::PersonalSyncState &state) {
            state.relationships.at(relationshipId).inboxes[receiverSyncId].push_back({text, false});
        });
    }

    std::size_t inboxSize(const QString &relationshipId, const QString &receiverSyncId) const {
        // The cast is there because the method is const and the model is reached through a
        // non-const object. Only a snapshot is taken, so nothing changes.
        const auto state = const_cast<PersonalSyncStandIn &>(sync).model().snapshot();
        const auto &inboxes = state.relationships.at(relationshipId).inboxes;
        const auto inbox = inboxes.find(receiverSyncId);
        // An inbox that was never written to counts as empty.
        return inbox == inboxes.end() ? 0 : inbox->second.size();
    }
};

// Builds an expected list entry. The defaults describe a contact that is not confirmed and holds
// no backup.
TrustedContactCache contact(const QString &id, const QString &name, const QString &key,
                            std::optional<QString> serverVaultID = std::nullopt,
                            bool hasMyDataBackup = false, bool hasMyMasterPasswordBackup = false) {
    TrustedContactCache c;
    c.contactRelationshipID = id;
    c.name = name;
    c.secretKey = key;
    c.serverVaultID = std::move(serverVaultID);
    c.hasMyDataBackup = hasMyDataBackup;
    c.hasMyMasterPasswordBackup = hasMyMasterPasswordBackup;
    return c;
}

// Keys travel as base64 text and are decoded to bytes here, since the cipher takes the raw key.
QString encrypted(const Json &message, const QString &key) {
    return TrelvaneCryptographyV2::encryptWithSecretKey(QString::fromStdString(message.dump()),
                                                        QByteArray::fromBase64(key.toLatin1()));
}

} // namespace

TEST_F(TrustedContactsTest, AnInvitationIsAcceptedAndConfirmedOnTheInvitersNextPull) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());

    const PhysicalDataTransferDTO code =
        await(x.vault->generateTrustedContactInvitation("Xavier", "Yvonne", false));
    const QStringList parts = code.physicalTransferCodes().split('-');
    // Has to stop the test on failure, because the parts are indexed right below.
    ASSERT_EQ(parts.size(), 3);
    // Eight characters, each a digit or a letter other than the capital Y.
    const QRegularExpression half("^[a-zA-XZ0-9]{8}$");
    EXPECT_TRUE(half.match(parts[1]).hasMatch()) << parts[1].toStdString();
    EXPECT_TRUE(half.match(parts[2]).hasMatch()) << parts[2].toStdString();
    const auto added = eventsOf<TrustedContactAdditionEvent>(x.events());
    ASSERT_EQ(added.size(), 1);
    const QString relationshipId = added[0].contactRelationshipID();
    const QString key = added[0].secretKey();
    // Each side keeps its own name for the other: the second argument names the invitee in the
    // inviter's vault, the first is what the invitee will be shown.
    EXPECT_EQ(added[0].name(), "Yvonne");
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);

    // Before the acceptance the inviter's pull stays silent and fetches nothing.
    x.vault->_refreshTrustedContactList();
    const auto early = pull(x, relationshipId);
    EXPECT_FALSE(early.changed);
    EXPECT_FALSE(early.error);
    // The pull ends before it asks for messages, because nobody has accepted and there is no
    // contact vault yet.
    EXPECT_TRUE(sync.requestLog("/api2/get-contact-messages").isEmpty());

    // Opening: wrong second half, too few parts, the inviter itself.
    EXPECT_THROW(await(y.vault->retrieveContactDataFromPairingCode(parts[0] + "-" + parts[1] + "-" +
                                                                   "AAAAAAAA")),
                 DecryptionException);
    // With only two parts the lookup of the third fails, so the error is out_of_range and not a
    // failed decryption.
    EXPECT_THROW(await(y.vault->retrieveContactDataFromPairingCode(parts[0] + "-" + parts[1])),
                 std::out_of_range);
    EXPECT_THROW(await(x.vault->retrieveContactDataFromPairingCode(code.physicalTransferCodes())),
                 SelfInvitationException);

    // The code still opens after three failed attempts, so none of them used it up.
    const TrustedContactData data =
        await(y.vault->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
    EXPECT_EQ(data.name(), "Xavier");
    EXPECT_EQ(data.contactRelationshipID(), relationshipId);
    EXPECT_EQ(data.secretKey(), key);
    // The invitee may record another name than the one offered. The call returns the name that was
    // kept.
    EXPECT_EQ(await(y.vault->acceptTrustedContactRelationship(data, "Xav")), "Xav");
    // The invitee gets both events at once, because the inviter's vault id can already be asked
    // for when it accepts.
    EXPECT_EQ(y.events(),
              (QList<TrelvaneEvent>{
                  TrelvaneEvent::addTrustedContact(
                      {.contactRelationshipID = relationshipId, .name = "Xav", .secretKey = key}),
                  TrelvaneEvent::confirmTrustedContact(
                      {.contactRelationshipID = relationshipId, .serverId = x.syncId})}));

    // The inviter learns the invitee's vault at its next pull, and writes it down.
    const auto pulled = pull(x, relationshipId);
    EXPECT_TRUE(pulled.changed);
    EXPECT_FALSE(pulled.error) << errorText(pulled.error).toStdString();
    EXPECT_EQ(x.events().last(),
              TrelvaneEvent::confirmTrustedContact(
                  {.contactRelationshipID = relationshipId, .serverId = y.syncId}));
    // No synchronisation was started, so it is the pull itself that writes the file.
    EXPECT_TRUE(QFile::exists(x.file("vault1.DATA.txt")));
    x.vault->_refreshTrustedContactList();
    ASSERT_NE(x.contact(relationshipId), nullptr);
    EXPECT_EQ(x.contact(relationshipId)->serverVaultID, y.syncId);

    // A re-invitation reuses the relationship and queues nothing.
    const auto before = x.events();
    // The last argument asks for a new code for a contact that is already recorded, found by its
    // name. The relationship and its key stay, only the code changes.
    const PhysicalDataTransferDTO again =
        await(x.vault->generateTrustedContactInvitation("Xavier", "Yvonne", true));
    EXPECT_NE(again.physicalTransferCodes(), code.physicalTransferCodes());
    EXPECT_EQ(x.events(), before);
    EXPECT_EQ(sync.requestLog("/api2/create-trusted-contact-relationship").size(), 1);
    EXPECT_EQ(sync.requestLog("/api2/generate-contact-invitation")
                  .last()
                  .json()
                  .at("contactRelationshipId"),
              relationshipId.toStdString());
    // With no contact of that name there is no relationship to reuse, and the call throws instead
    // of creating one.
    EXPECT_THROW(await(x.vault->generateTrustedContactInvitation("Xavier", "Nobody", true)),
                 StateError);

    // Neither the second halves nor the key ever reached the server or a report.
    const QString everything = bodies().join('\n');
    // The first half of the code is left out on purpose of this list: only the second halves and
    // the key are required to stay on the devices.
    for (const QString &secret :
         {parts[2], QStringList(again.physicalTransferCodes().split('-'))[2], key}) {
        EXPECT_FALSE(everything.contains(secret));
        EXPECT_FALSE(x.reporter->reports.join('\n').contains(secret));
        EXPECT_FALSE(y.reporter->reports.join('\n').contains(secret));
    }
}

TEST_F(TrustedContactsTest, AcceptingOfflineStillRecordsTheContact) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    const PhysicalDataTransferDTO code =
        await(x.vault->generateTrustedContactInvitation("Xavier", "Yvonne", false));
    const TrustedContactData data =
        await(y.vault->retrieveContactDataFromPairingCode(code.physicalTransferCodes()));
    // The request is dropped once, before the server handles it. The next question for the vault
    // id gets through again.
    sync.injectFault("/api2/get-contact-vault-id", HttpFault::dropBeforeHandling());
    EXPECT_EQ(await(y.vault->acceptTrustedContactRelationship(data, "Xav")), "Xav");
    // Only the addition is there. The confirmation needs the inviter's vault id, which could not
    // be fetched.
    EXPECT_EQ(y.events(), (QList<TrelvaneEvent>{TrelvaneEvent::addTrustedContact(
                              {.contactRelationshipID = data.contactRelationshipID(),
                               .name = "Xav",
                               .secretKey = data.secretKey()})}));
    // The confirmation comes with the invitee's own next pull.
    y.vault->_refreshTrustedContactList();
    // The contact has no vault id yet, so this pull asks for it again and queues the confirmation
    // that was left out.
    const auto pulled = pull(y, data.contactRelationshipID());
    EXPECT_TRUE(pulled.changed);
    EXPECT_EQ(y.events().last(),
              TrelvaneEvent::confirmTrustedContact(
                  {.contactRelationshipID = data.contactRelationshipID(), .serverId = x.syncId}));
}

// Runs four rounds on one inbox, each building on the state the last one left, so the order of the
// rounds matters.
TEST_F(TrustedContactsTest, PulledMessagesAreAppliedOnceWhateverFailsMidway) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    const Relationship link = befriend(x, "Xavier", y, "Yvonne");
    // A well-formed key of the right length that is not the relationship's, so that the message
    // fails in the decryption and not on its format.
    const QString wrongKey =
        QString::fromLatin1(TrelvaneCryptographyV2::generateSecretKeyForEncryption().toBase64());
    const QString sharedKey = "c2hhcmVkLXZhdWx0LWtleS1vZi0zMi1ieXRlcyE=";

    // In arrival order: readable, of an unknown kind, not in the secret-key format, under another
    // key, readable, readable.
    deliver(link.id, y.syncId, encrypted({{"T", "dataBackup"}}, link.secretKey));
    deliver(link.id, y.syncId, encrypted({{"T", "postcard"}}, link.secretKey));
    deliver(link.id, y.syncId, "formatZ999-AAAA-BBBB");
    deliver(link.id, y.syncId, encrypted({{"T", "dropDataBackup"}}, wrongKey));
    deliver(
        link.id, y.syncId,
        encrypted({{"passwordBackupKey", "cGJr"}, {"T", "masterPasswordBackup"}}, link.secretKey));
    deliver(link.id, y.syncId,
            encrypted({{"serverSharedVaultID", "sv-7"},
                       {"sharedVaultSecret", sharedKey.toStdString()},
                       {"T", "sharedVault"}},
                      link.secretKey));
    // Six messages give three events, from the first, fifth and sixth. The three in between add
    // nothing and do not stop those after them.
    const QList<TrelvaneEvent> expected{
        TrelvaneEvent::contactDataBackup({.contactRelationshipID = link.id}),
        TrelvaneEvent::contactPasswordBackup(
            {.contactRelationshipID = link.id, .passwordBackupKey = "cGJr"}),
        TrelvaneEvent::createSharedVault(
            {.elId = "1_0", .serverId = "sv-7", .secretKey = sharedKey}),
    };
    // The vault already holds the addition and the confirmation of the contact. Comparing from
    // this position leaves them out.
    const qsizetype known = y.events().size();

    // The server's deletion fails: the events are written, the messages stay on the server.
    sync.injectFault("/api2/clean-up-contact-messages", HttpFault::errorCode("busy"));
    const auto first = pull(y, link.id);
    // A pull can report a change and an error together, so a caller must look at both.
    EXPECT_TRUE(first.changed);
    ASSERT_TRUE(first.error);
    // The third message fails on its format and the fourth on its key. The fourth comes later, so
    // its error is the one kept, and the failed deletion does not replace it.
    try {
        std::rethrow_exception(first.error);
    } catch (const ContactMessageDecryptionException &e) {
        EXPECT_EQ(e.name(), "Xavier"); // the last failure wins
    } catch (...) {
        ADD_FAILURE() << errorText(first.error).toStdString();
    }
    EXPECT_EQ(y.events().mid(known), expected);
    // The unreadable messages stay too, since the deletion covers the inbox as a whole.
    EXPECT_EQ(inboxSize(link.id, y.syncId), 6u);

    // Fetched again, they are recognised and deleted, never applied twice.
    const auto second = pull(y, link.id);
    // The messages that no key opened are fetched again as well, yet no error comes back. They are
    // therefore recognised before any attempt to open them.
    EXPECT_FALSE(second.error) << errorText(second.error).toStdString();
    EXPECT_EQ(y.events().mid(known), expected);
    EXPECT_EQ(inboxSize(link.id, y.syncId), 0u);

    // An empty inbox changes nothing but is still cleaned.
    const int cleanUps =
        static_cast<int>(sync.requestLog("/api2/clean-up-contact-messages").size());
    const auto third = pull(y, link.id);
    EXPECT_FALSE(third.changed);
    EXPECT_FALSE(third.error);
    // Compared with the count taken just before, because the earlier rounds have already sent such
    // requests.
    EXPECT_EQ(sync.requestLog("/api2/clean-up-contact-messages").size(), cleanUps + 1);

    // An invitation into a shared vault the vault already holds is not joined a second time.
    deliver(link.id, y.syncId,
            encrypted({{"serverSharedVaultID", "sv-7"},
                       {"sharedVaultSecret", sharedKey.toStdString()},
                       {"T", "sharedVault"}},
                      link.secretKey));
    // A message that was dealt with counts as a change even when it queues no event, as here,
    // where the server id sv-7 is already held.
    EXPECT_TRUE(pull(y, link.id).changed);
    EXPECT_EQ(y.events().mid(known), expected);

    // A message in a format no key opens is reported to the caller, the others still applied.
    deliver(link.id, y.syncId, "formatZ999-AAAA-BBBB");
    deliver(link.id, y.syncId, encrypted({{"T", "dropMasterPasswordBackup"}}, link.secretKey));
    // The unreadable text is the same as in the first round and is reported again, so having met
    // it once does not silence it after the earlier message was deleted.
    const auto fourth = pull(y, link.id);
    EXPECT_EQ(errorText(fourth.error), "BadCryptoFormatException");
    EXPECT_EQ(y.events().last(),
              TrelvaneEvent::cancelContactPasswordBackup({.contactRelationshipID = link.id}));
    // The unreadable message is deleted with the other one. If it stayed, it would be fetched at
    // each later pull.
    EXPECT_EQ(inboxSize(link.id, y.syncId), 0u);
}

// Checks the step before the deletion: messages may leave the server only once the events they
// gave are in the file.
TEST_F(TrustedContactsTest, AFailedWriteLeavesTheMessagesForTheNextPull) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    const Relationship link = befriend(x, "Xavier", y, "Yvonne");
    deliver(link.id, y.syncId, encrypted({{"T", "dataBackup"}}, link.secretKey));
    const auto before = y.events();

    // A folder where the vault file goes makes the write fail.
    const QString file = y.file("vault1.DATA.txt");
    // The file has to go first, because a folder cannot be made where a file of that name exists.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    // A failed write is thrown out of the pull, unlike message errors, which come back in the
    // result.
    EXPECT_ANY_THROW(pull(y, link.id));
    // The event is taken back from memory as well, so that the vault does not show something the
    // file lacks.
    EXPECT_EQ(y.events(), before);
    EXPECT_EQ(inboxSize(link.id, y.syncId), 1u);

    ASSERT_TRUE(QDir(file).removeRecursively());
    // The same controller applies the message now, so the failed attempt did not leave it marked
    // as handled.
    EXPECT_TRUE(pull(y, link.id).changed);
    // Exactly one event, although the message was fetched twice.
    EXPECT_EQ(y.events().mid(before.size()), (QList<TrelvaneEvent>{TrelvaneEvent::contactDataBackup(
                                                 {.contactRelationshipID = link.id})}));
}

TEST_F(TrustedContactsTest, ARevocationIsSeenByTheOtherSideAtItsNextPull) {
    User x(sync.baseUrl());
    User y(sync.baseUrl());
    const Relationship link = befriend(x, "Xavier", y, "Yvonne");

    await(x.vault->editTrustedContact(link.id, "Yvonne B."));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success);
    EXPECT_EQ(x.events().last(), TrelvaneEvent::editTrustedContactName(
                                     {.contactRelationshipID = link.id, .name = "Yvonne B."}));

    // A refused revocation queues nothing and is recorded in the indicator.
    sync.injectFault("/api2/revoke-contact-relationship", HttpFault::errorCode("busy"));
    // Copied after the rename, so the comparison below sees only what the refused revocation would
    // have added.
    const auto before = x.events();
    await(x.vault->revokeTrustedContact(link.id));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::failure);
    EXPECT_EQ(x.events(), before);

    // The fault applied to a single request, so the same call now succeeds and the contact is
    // dropped only after the server agreed.
    await(x.vault->revokeTrustedContact(link.id));
    EXPECT_EQ(x.indicator().kind(), SyncState::Kind::success);
    EXPECT_EQ(x.events().last(),
              TrelvaneEvent::dropTrustedContact({.contactRelationshipID = link.id}));
    x.vault->_refreshTrustedContactList();
    EXPECT_TRUE(x.vault->_trustedContacts()->isEmpty());

    const auto pulled = pull(y, link.id);
    // The revocation comes back as a change and as an error: the contact was dropped, and the
    // caller can tell the user why.
    EXPECT_TRUE(pulled.changed);
    EXPECT_EQ(errorText(pulled.error), "RevokedContactException");
    EXPECT_EQ(y.events().last(),
              TrelvaneEvent::dropTrustedContact({.contactRelationshipID = link.id}));
    // The whole exchange sends one request to clean up the relationship, even though both sides
    // drop the contact.
    EXPECT_EQ(sync.requestLog("/api2/clean-up-contact-relationship").size(), 1);
}

// Needs no server: each case loads a vault with given events and rebuilds the list from them,
// first the log and then the queue of events not yet uploaded.
TEST(TrustedContactListTest, TheListFollowsTheEventsAndReportsEventsWithoutContact) {
    using E = TrelvaneEvent;
    const QString key = "c2VjcmV0LWtleS1vZi1jMQ==";
    // Contacts are expected in the order of their additions, and reports counts the events that
    // name a contact the list does not hold at that point.
    struct Case {
        const char *name;
        QList<TrelvaneEvent> log;
        QList<TrelvaneEvent> queue;
        QList<TrustedContactCache> expected;
        int reports;
    };
    // In the first case the last event comes after the drop and finds no contact, which makes one
    // report. In the second, c1's data backup is set in the log and cancelled in the queue, c2
    // keeps its password flag, and what c2 entrusts to this vault changes neither flag; the
    // unknown c9 makes the one report. In the third, both additions stay as separate entries and
    // the rename reaches only the first.
    const QList<Case> cases{
        {"dropped, then touched",
         {E::addTrustedContact({.contactRelationshipID = "c1", .name = "Ann", .secretKey = key}),
          E::myDataBackup({.contactRelationshipID = "c1"})},
         {E::dropTrustedContact({.contactRelationshipID = "c1"}),
          E::myDataBackup({.contactRelationshipID = "c1"})},
         {},
         1},
        {"renamed, confirmed, flags",
         {E::addTrustedContact({.contactRelationshipID = "c1", .name = "Ann", .secretKey = key}),
          E::addTrustedContact({.contactRelationshipID = "c2", .name = "Bob", .secretKey = "k2"}),
          E::confirmTrustedContact({.contactRelationshipID = "c1", .serverId = "vault-ann"}),
          E::myDataBackup({.contactRelationshipID = "c1"}),
          E::myPasswordBackup({.contactRelationshipID = "c2"})},
         {E::editTrustedContactName({.contactRelationshipID = "c2", .name = "Robert"}),
          E::cancelMyDataBackup({.contactRelationshipID = "c1"}),
          E::contactDataBackup({.contactRelationshipID = "c2"}),
          E::contactPasswordBackup({.contactRelationshipID = "c9", .passwordBackupKey = "pbk"})},
         {contact("c1", "Ann", key, "vault-ann", false, false),
          contact("c2", "Robert", "k2", std::nullopt, false, true)},
         1},
        {"a second addition of one id",
         {E::addTrustedContact({.contactRelationshipID = "c1", .name = "Ann", .secretKey = key}),
          E::addTrustedContact({.contactRelationshipID = "c1", .name = "Ann 2", .secretKey = key}),
          E::editTrustedContactName({.contactRelationshipID = "c1", .name = "Anna"})},
         {},
         {contact("c1", "Anna", key), contact("c1", "Ann 2", key)},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case, so that the reports are counted from zero.
        Device device;
        RawPersoVaultContent content = Device::registeredContent();
        for (qsizetype i = 0; i < c.log.size(); ++i) {
            // The log is keyed by position, counted from 0, while the queue is a plain list.
            content.eventList.emplace(i, c.log[i]);
        }
        content.eventQueue = c.queue;
        auto vault = device.loadedVault(std::move(content));
        vault->_refreshTrustedContactList();
        QCoreApplication::processEvents(); // reports are sent without waiting
        EXPECT_EQ(*vault->_trustedContacts(), c.expected);
        EXPECT_EQ(device.reporter->count(), c.reports)
            << device.reporter->reports.join('\n').toStdString();
        for (const QString &report : device.reporter->reports) {
            EXPECT_TRUE(report.startsWith("Contact event parsing failed for "))
                << report.toStdString();
            // A report may name the failed event but must not carry its secrets. The second case
            // tests this for real, since the event it reports holds a password backup key.
            EXPECT_FALSE(report.contains(key));
            EXPECT_FALSE(report.contains("pbk"));
        }
    }
}

} // namespace trelvane::contacts_test
