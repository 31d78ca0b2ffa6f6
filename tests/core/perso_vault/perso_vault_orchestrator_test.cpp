/*
 * Drives a PersoVaultOrchestrator on a test Device through its life: content is loaded or unlocked
 * from the file, folded into a published state, changed in place through content(), written by
 * _persist and dropped by lock. Checks of the file go back through _readDataFile and a decryption,
 * so what is compared is the plain JSON text and not the ciphertext. A coroutine starts when it is
 * called and await runs it to its end, which lets a test start an operation, lock or change the
 * vault while the operation is suspended, and only then wait for it. The tests on overlapping and
 * locking depend on that order.
 */
#include "api/local_persistors/file_io.h"
#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "exceptions/trelvane_core_exception.h"
#include "features/perso_vault/no_password_master_password.h"
#include "perso_vault_test_support.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <functional>
#include <vector>

namespace trelvane::perso_vault_test {
using trelvane::testing::await;

namespace {

// The timer lives in the coroutine's frame, so it outlasts the suspension, and it must be started
// before the co_await because an idle timer never fires. While it runs the event loop turns, which
// lets other coroutines of the same thread step in; the tests use it as the gap in which things
// may interleave.
QCoro::Task<void> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Asks the device's own settings rather than the vault, so the answer is what was stored and not
// what the vault has in memory. The index is the vault's number, the one its file name carries: 3
// goes with vault3.DATA.txt.
bool hasPasswordSetting(Device &device, int index) {
    return await(
        HasPasswordPersistor::hasPassword(*LocalStorage::of(*device.context).settings, index));
}

// The vault file, decrypted, is what writing the whole content gives, byte for byte.
void expectFileHoldsTheContent(PersoVaultOrchestrator &vault) {
    // Fits only a vault opened with "pa55word", the password used for the decryption. A failing
    // ASSERT leaves this helper and not the calling test; it keeps the lines after it from reading
    // an absent file or value.
    const auto file = await(vault._readDataFile());
    ASSERT_TRUE(file);
    const auto opened =
        await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, "pa55word"));
    ASSERT_TRUE(opened.authenticationSuccess());
    // The content is read at this moment, so a change made between the write and this call counts
    // as a difference.
    EXPECT_EQ(opened.value()->toStdString(), vault.content().toJsonString());
}

} // namespace

// Covers the way from no content to a published state: what a vault answers before it has content,
// the order in which it reads its events, and what each fold notifies.
TEST(PersoVaultOrchestratorTest, PublishesLockedUntilFoldedAndOnEveryFold) {
    Device device;
    auto vault = device.vault();
    // Without content the vault has a value, the locked one, but no raw content, and a fold throws
    // instead of giving an empty state that could be taken for an empty vault.
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_FALSE(vault->rawContent());
    EXPECT_THROW(vault->initWithEvents(), VaultLockedException);

    RawPersoVaultContent content = Device::registeredContent();
    // The indices go in as 0, 3, 1 and leave 2 free, so the order of insertion differs from the
    // order of the log and the walk has to pass over a gap.
    content.eventList.emplace(0, folder("1_0", "a"));
    content.eventList.emplace(3, folder("1_3", "b"));
    content.eventList.emplace(1, folder("1_1", "c"));
    content.eventQueue = {folder("1_4", "d"), folder("1_5", "e")};
    vault->_loadContent(std::move(content), "pw", "line2");
    QStringList names;
    for (const auto &event : vault->_allVaultEvents()) {
        names << event.as<FolderCreationEvent>()->name();
    }
    // The log comes first by index (0 a, 1 c, 3 b), then the queue in its own order (d, e). By
    // insertion it would have been a, b, c.
    EXPECT_EQ(names, (QStringList{"a", "c", "b", "d", "e"}));

    // The connection is made after the content was loaded, so the count holds just what the two
    // folds below publish.
    int publications = 0;
    QObject::connect(vault.get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &value) {
                         EXPECT_FALSE(value.isLocked());
                         ++publications;
                     });
    const auto first = vault->initWithEvents();
    vault->_rebuildFullState(); // the same state again still notifies
    EXPECT_EQ(publications, 2);
    // Two publications go with one call of the refresher: its count does not follow the number of
    // notifications.
    EXPECT_EQ(device.refresher->count, 1);
    // The second fold makes a new state object instead of handing out the former one. `first` is
    // still held, so two living objects are compared and not an address used again.
    EXPECT_NE(vault->value().unlocked(), first.get());
    EXPECT_EQ(vault->value().unlocked()->folders().size(), 5);
}

// Each thing a lock must clear is filled first; otherwise finding it empty afterwards would prove
// nothing.
TEST(PersoVaultOrchestratorTest, LockClearsEverythingAndPublishesOnce) {
    Device device;
    RawPersoVaultContent content = Device::registeredContent();
    // Two accounts share one password, so the fold counts "same" twice. The count is checked
    // before the lock, which shows that the map emptied later had something in it.
    content.eventQueue = {account("1_0", "A", "0_0", {}, "same"),
                          account("1_1", "B", "0_0", {}, "same")};
    auto vault = device.loadedVault(std::move(content));
    vault->setShouldSetupBiometryAgain(true);
    vault->_setTrustedContacts({TrustedContactCache{.contactRelationshipID = "r",
                                                    .name = "Ann",
                                                    .secretKey = "k",
                                                    .serverVaultID = std::nullopt}});
    vault->initWithEvents();
    EXPECT_EQ(vault->passwordOccurrenceCounts().value("same"), 2);

    // Connected after the fold, so that the single publication counted is the lock's own, and the
    // slot checks that it carries the locked value.
    int publications = 0;
    QObject::connect(vault.get(), &PersoVaultOrchestrator::valueChanged,
                     [&](const PersoVaultState &value) {
                         EXPECT_TRUE(value.isLocked());
                         ++publications;
                     });
    vault->lock();
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(device.refresher->count, 1);
    EXPECT_TRUE(vault->value().isLocked());
    EXPECT_FALSE(vault->rawContent());
    EXPECT_EQ(vault->_masterPassword(), QString());
    // A vault without password still has a master password, a fixed value of its own. The cleared
    // password must differ from it, or a locked vault could pass for an open one without password.
    EXPECT_NE(vault->_masterPassword(), noPasswordMasterPassword());
    EXPECT_FALSE(vault->shouldSetupBiometryAgain());
    // The contacts are still there to dereference after a lock, as an empty list and not as an
    // absent one.
    EXPECT_TRUE(vault->_trustedContacts()->isEmpty());
    EXPECT_EQ(vault->_encryptedMasterPasswordBackup(), QString());
    EXPECT_TRUE(vault->passwordOccurrenceCounts().isEmpty());
    EXPECT_TRUE(vault->sharedVaultOrchestrators().isEmpty());
}

// Checks the file from outside, by its name, rights and raw text, then from inside, by parsing and
// decrypting it.
TEST(PersoVaultOrchestratorTest, PersistWritesTwoPrivateLinesAndTheHasPasswordSetting) {
    Device device;
    RawPersoVaultContent content = Device::registeredContent();
    content.eventQueue = {folder("1_0", "Mail")};
    // The content is passed as a copy and kept here, so the decrypted text can be compared with
    // what was loaded instead of with the vault's own idea of it.
    auto vault = device.loadedVault(content, "pa55word", 3);
    await(vault->_persist());

    const QString path = device.file("vault3.DATA.txt");
    const auto permissions = QFile::permissions(path);
    // testFlags asks for both owner rights together, while the plain & below fails if a single one
    // of the four group and other rights is set.
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther));
    const QString raw = QString::fromUtf8(readWholeFile(path));
    // The test context asked for the library's minimum derivation limits.
    EXPECT_TRUE(raw.startsWith("formatP003-argon2id13-1-8192-"));
    // Splits the raw text into its two parts: the encrypted content comes first, as the prefix
    // checked above shows, and the backup of the master password second.
    const auto file = PersoDataFileContent::fromString(raw);
    EXPECT_EQ(file.encryptedMasterPasswordBackup, "formatK002-backup");
    const auto opened =
        await(TrelvaneCryptographyV2::decryptWithPassword(file.encryptedContent, "pa55word"));
    ASSERT_TRUE(opened.authenticationSuccess());
    EXPECT_EQ(opened.value()->toStdString(), content.toJsonString());
    // The setting is stored under the vault's index by the same _persist that writes the file.
    EXPECT_TRUE(hasPasswordSetting(device, 3));
    // The vault's own reader must find in the file the same encrypted part as the parse done by
    // hand above.
    EXPECT_EQ(await(vault->_readDataFile())->encryptedContent, file.encryptedContent);
}

// The steps build on one another: positions in the queue and indices in the log come from earlier
// steps, so moving or removing one changes what the later ones do.
TEST(PersoVaultOrchestratorTest, EachWriteHoldsItsWholeContentAfterEveryKindOfChange) {
    // A write copies the text of the events the previous one held in the same place: after each
    // change the file must hold the content's own text byte for byte, and read back as it.
    Device device;
    auto vault = device.loadedVault();
    // Makes events from raw JSON, which lets a step choose the order of the members, the form of
    // the numbers, or a kind that has no constructor.
    const auto unknown = [](const char *text) {
        return TrelvaneEvent::fromJsonSafe(Json::parse(text));
    };
    const auto edit = [](const QString &id, const QString &name) {
        return TrelvaneEvent::editInternetAccountName({.elId = id, .name = name, .date = at(1)});
    };
    // `change` labels the failures of a step; `apply` edits the vault's content in place.
    struct Step {
        const char *change;
        std::function<void(RawPersoVaultContent &)> apply;
    };
    const std::vector<Step> steps = {
        {"first write", [](RawPersoVaultContent &) {}},
        {"creations queued",
         [](RawPersoVaultContent &c) {
             c.eventQueue.append({folder("1_0", "Mail"), account("1_1", "Bank", "1_0"),
                                  code("1_2", "Door"), connector("1_3", "Shop")});
         }},
        {"nothing changed", [](RawPersoVaultContent &) {}},
        {"an edit queued", [&](RawPersoVaultContent &c) { c.eventQueue.append(edit("1_1", "B")); }},
        {"the head of the queue accepted",
         [](RawPersoVaultContent &c) {
             // Each takeFirst shortens the queue, so the folder 1_0 goes to index 0 and the
             // account 1_1 to index 5. Indices 1 to 4 stay free, and the next step uses 3. The
             // queue keeps the code, the connector and the edit.
             c.eventList.emplace(0, c.eventQueue.takeFirst());
             c.eventList.emplace(5, c.eventQueue.takeFirst());
         }},
        {"received below the last index",
         [](RawPersoVaultContent &c) { c.eventList.emplace(3, code("2_0", "Gate")); }},
        {"replaced at its index",
         [](RawPersoVaultContent &c) { c.eventList.insert_or_assign(3, code("2_0", "Garage")); }},
        {"the middle of the queue gone, a deletion queued",
         [](RawPersoVaultContent &c) {
             // The queue holds the code 1_2, the connector 1_3 and the edit of 1_1; taking out
             // position 1 removes the connector and shifts the edit forward. A writer going by
             // position alone would keep the text of the wrong event.
             c.eventQueue.removeAt(1);
             c.eventQueue.append(TrelvaneEvent::deleteInternetAccount({.elId = "1_1"}));
         }},
        {"an event of a later kind",
         [&](RawPersoVaultContent &c) {
             c.eventList.emplace(7, unknown(R"({"T":"laterKind","a":1,"b":[2]})"));
         }},
        // Equal to the one before (members in any order, 1 and 1.0), written otherwise.
        {"the same event of a later kind, written otherwise",
         [&](RawPersoVaultContent &c) {
             // A writer that took equal events for unchanged ones would leave "a":1 in the file
             // where the content now says "a":1.0, and the byte comparison would fail.
             c.eventList.insert_or_assign(7, unknown(R"({"b":[2.0],"a":1.0,"T":"laterKind"})"));
         }},
        {"connector data edited",
         [&](RawPersoVaultContent &c) {
             c.eventQueue.append(unknown(R"({"elId":"1_3","accountData":[{"k":1,"v":"x"}],)"
                                         R"("date":"2024-03-05T14:01:09.120458",)"
                                         R"("T":"editConnectorAccountData"})"));
         }},
        {"the same connector data, written otherwise",
         [&](RawPersoVaultContent &c) {
             // The same trap inside a kind that is known: the free-form accountData changes its
             // member order and writes 1 as 1.0, while the event stays in the last place of the
             // queue and still compares equal.
             c.eventQueue.last() =
                 unknown(R"({"elId":"1_3","accountData":[{"v":"x","k":1.0}],)"
                         R"("date":"2024-03-05T14:01:09.120458","T":"editConnectorAccountData"})");
         }},
        {"metadata changed",
         [](RawPersoVaultContent &c) {
             // Neither list changes here, so the events' text can be kept while the metadata
             // around it is written anew.
             c.metadata = c.metadata.copyWith({.lastElementIndex = 9});
         }},
        // Many events to write anew are written in parts side by side, the kept ones copied.
        {"an import's creations queued",
         [](RawPersoVaultContent &c) {
             // Four events are queued at this point, so the kept text is tiny beside the 5,000 new
             // ones that follow it.
             for (int i = 0; i < 5'000; ++i) {
                 c.eventQueue.append(account(QStringLiteral("3_%1").arg(i), "Site", "1_0"));
             }
         }},
        {"part of them accepted, more queued",
         [](RawPersoVaultContent &c) {
             // The first four taken are the older events and the other 996 come from the import.
             // They get indices 100 to 1099, after a gap behind index 7, so their text moves from
             // the queue's part to the log's. With 4,500 more the queue ends at 5,004 - 1,000 +
             // 4,500 = 8,504 events.
             for (int i = 0; i < 1'000; ++i) {
                 c.eventList.emplace(100 + i, c.eventQueue.takeFirst());
             }
             for (int i = 0; i < 4'500; ++i) {
                 c.eventQueue.append(account(QStringLiteral("4_%1").arg(i), "Other", "1_0"));
             }
         }},
        {"everything gone",
         [](RawPersoVaultContent &c) {
             // Goes from thousands of events to none, which shows that no leftover of the previous
             // text stays in the file.
             c.eventList.clear();
             c.eventQueue.clear();
         }},
    };
    // One vault goes through all the steps, so each write starts from the text the previous one
    // left. A new vault for each step would try only writes made from nothing.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(vault->content());
        await(vault->_persist());
        const auto file = await(vault->_readDataFile());
        ASSERT_TRUE(file);
        const auto opened =
            await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent, "pa55word"));
        ASSERT_TRUE(opened.authenticationSuccess());
        const std::string text = opened.value()->toStdString();
        // The two checks differ: the first compares the bytes, which tells equal events written
        // otherwise apart; the second shows that the text parses back into an equal content.
        EXPECT_EQ(text, vault->content().toJsonString());
        EXPECT_EQ(RawPersoVaultContent::fromJsonString(text, {}), vault->content());
    }
}

TEST(PersoVaultOrchestratorTest, AWholeTextIsHeldInRoomOfItsSizeWhateverItsFirstEvents) {
    // The text kept for the next write is measured from its first events; a vault's folders,
    // short, come before its accounts.
    RawPersoVaultContent content = Device::registeredContent();
    // The 600 folders have one-letter names and lead the log, while the 6,000 accounts after them
    // are longer. An estimate taken from the first events alone is far below the real size.
    for (int i = 0; i < 600; ++i) {
        content.eventList.emplace(i, folder(QStringLiteral("1_%1").arg(i), "F"));
    }
    for (int i = 0; i < 6'000; ++i) {
        content.eventList.emplace(
            600 + i, account(QStringLiteral("2_%1").arg(i), "An account of a longer name", "1_0"));
    }
    // And when the events grow longer as they go, so that room measured early runs short.
    RawPersoVaultContent lengthening = content;
    // The accounts keep their indices and ids and only the names change: i / 20 letters, from none
    // at the start to 299 at the end. Here the events met early stay shorter than those to come,
    // through the whole list.
    for (int i = 0; i < 6'000; ++i) {
        lengthening.eventList.insert_or_assign(
            600 + i, account(QStringLiteral("2_%1").arg(i), QString(i / 20, u'n'), "1_0"));
    }
    for (const RawPersoVaultContent *written : {&content, &lengthening}) {
        // Built from the content alone with no earlier text to copy from, so the room is reckoned
        // from the events themselves.
        const auto made = SerialisedPersoVaultContent::of(*written);
        const secret::Text &text = made->text();
        EXPECT_EQ(std::string_view(text), written->toJsonString());
        // At most a quarter more than needed: a text of 1,000,000 bytes may hold room for
        // 1,250,000. A buffer that grows by doubling could end with nearly twice its size.
        EXPECT_LE(text.capacity(), text.size() * 5 / 4);
    }
}

TEST(PersoVaultOrchestratorTest, WritesAfterFailedOrOverlappedWritesHoldTheWholeContent) {
    // A write records only what changed since the one before: a failed write records nothing,
    // and a change made while a write runs is not taken as written. After each successful write
    // the file holds what writing the whole content gives, byte for byte.
    Device device;
    auto vault = device.loadedVault();
    // A first write gives the later ones something to build on, and leaves no unwritten change
    // before the first step.
    await(vault->_persist());
    const auto edit = [](const QString &id, const QString &name) {
        return TrelvaneEvent::editInternetAccountName({.elId = id, .name = name, .date = at(1)});
    };
    // `again`: the change takes back one whose write failed; the file holds it already.
    enum class Write { succeeds, fails, overlapped, again };
    // `write` says how the step's write goes and so which checks the loop makes. The changes of a
    // failed step stay in the content and must reach the file with the next write that succeeds.
    struct Step {
        const char *change;
        Write write;
        std::function<void(RawPersoVaultContent &)> apply;
    };
    const std::vector<Step> steps = {
        {"a creation queued", Write::succeeds,
         [](RawPersoVaultContent &c) { c.eventQueue.append(account("1_1", "Bank")); }},
        {"an edit queued", Write::fails,
         [&](RawPersoVaultContent &c) { c.eventQueue.append(edit("1_1", "B")); }},
        {"a deletion queued after the failed write", Write::succeeds,
         [](RawPersoVaultContent &c) {
             // The file holds the creation only, since the write of the edit failed. This write
             // has to bring the edit and the deletion together.
             c.eventQueue.append(TrelvaneEvent::deleteInternetAccount({.elId = "1_1"}));
         }},
        {"the last queued event replaced", Write::fails,
         [](RawPersoVaultContent &c) {
             c.eventQueue.last() = TrelvaneEvent::deleteInternetAccount({.elId = "1_2"});
         }},
        {"the replacement taken back", Write::again,
         [](RawPersoVaultContent &c) {
             // The last event is again equal to the one the file holds, so nothing is left to
             // write although the write before failed. This is why the loop expects no unwritten
             // changes for `again`.
             c.eventQueue.last() = TrelvaneEvent::deleteInternetAccount({.elId = "1_1"});
         }},
        {"the queue accepted", Write::fails,
         [](RawPersoVaultContent &c) {
             // The creation, the edit and the deletion move to indices 0, 1 and 2, which empties
             // the queue. The indices matter below, where 1 is replaced and 0 erased.
             for (std::int64_t index = 0; !c.eventQueue.isEmpty(); ++index) {
                 c.eventList.emplace(index, c.eventQueue.takeFirst());
             }
         }},
        {"received from another device after the failed write", Write::succeeds,
         [](RawPersoVaultContent &c) { c.eventList.emplace(7, folder("2_0", "Mail")); }},
        {"replaced at its index", Write::overlapped,
         [](RawPersoVaultContent &c) { c.eventList.insert_or_assign(1, code("2_1", "Gate")); }},
        {"gone from the log", Write::fails, [](RawPersoVaultContent &c) { c.eventList.erase(0); }},
        {"metadata changed after the failed write", Write::succeeds,
         [](RawPersoVaultContent &c) {
             // This write carries two changes: the metadata, and the loss of index 0 whose own
             // write failed.
             c.metadata = c.metadata.copyWith({.lastElementIndex = 9});
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.change);
        step.apply(vault->content());
        // Asked before any write of the step, so the answer comes from comparing the content with
        // what was last written, not from the outcome of a write.
        EXPECT_EQ(vault->_holdsUnwrittenChanges(), step.write != Write::again);
        if (step.write == Write::fails) {
            // The failure lasts as long as this object, and the `continue` below ends it, so the
            // next step finds the disk writable again.
            const ScopedWriteFailure full(device.root.path());
            EXPECT_THROW(await(vault->_persist()), LocalWriteException);
            // A failed write must not mark the changes as written, or the next one would leave
            // them out.
            EXPECT_TRUE(vault->_holdsUnwrittenChanges());
            continue;
        }
        if (step.write == Write::overlapped) {
            // The content is taken before the encryption waits; this event comes after.
            auto writing = vault->_persist();
            // This folder is not part of the write already started. It stays in the queue for the
            // later steps too.
            vault->content().eventQueue.append(folder("1_9", "Late"));
            await(std::move(writing));
            // The write succeeded, yet the late event is still unwritten. Clearing the mark for
            // the content as it is now, instead of as it was taken, would lose the event until the
            // next change.
            EXPECT_TRUE(vault->_holdsUnwrittenChanges());
        }
        // For an overlapped step this is the second write, the one that brings the late event; for
        // the others it is the first.
        await(vault->_persist());
        EXPECT_FALSE(vault->_holdsUnwrittenChanges());
        expectFileHoldsTheContent(*vault);
    }
}

TEST(PersoVaultOrchestratorTest, WritesAfterAnUnlockChangeTheTextOfWhatTheFileHolds) {
    // The text of what the file holds is made after an unlock, off the interface thread; a write
    // at once waits for it, a lock meanwhile drops it, and the file always ends as writing the
    // whole content gives it.
    Device device;
    RawPersoVaultContent content = Device::registeredContent();
    for (int i = 0; i < 40; ++i) {
        content.eventList.emplace(i, account(QStringLiteral("1_%1").arg(i), "Site"));
    }
    content.eventQueue = {folder("1_50", "Queued")};
    auto vault = device.loadedVault(std::move(content));
    // The file has to exist before the loop, since each pass locks the vault and opens it again
    // from that file.
    await(vault->_persist());
    const std::vector<std::pair<const char *, std::function<void(RawPersoVaultContent &)>>>
        changes = {
            {"a queued creation",
             [](RawPersoVaultContent &c) { c.eventQueue.append(account("1_60", "New")); }},
            {"an entry replaced",
             [](RawPersoVaultContent &c) { c.eventList.insert_or_assign(3, code("1_3", "Gate")); }},
            {"the queue accepted",
             [](RawPersoVaultContent &c) {
                 // The queue goes into the log from index 100 on, well above the 40 accounts at 0
                 // to 39.
                 for (std::int64_t index = 100; !c.eventQueue.isEmpty(); ++index) {
                     c.eventList.emplace(index, c.eventQueue.takeFirst());
                 }
             }},
        };
    // The three moments at which a change can meet the text being made: after it is ready,
    // possibly before, and after a lock has cut short the making of an earlier one.
    enum class Write { afterTheText, atOnce, afterALockDuringTheText };
    for (const Write write : {Write::afterTheText, Write::atOnce, Write::afterALockDuringTheText}) {
        for (const auto &[change, apply] : changes) {
            SCOPED_TRACE(change);
            // Each pass opens what the pass before wrote, so the nine combinations also check one
            // another's files.
            vault->lock();
            if (write == Write::afterALockDuringTheText) {
                await(vault->authWithPassword("pa55word"));
                vault->lock(); // the text being made belongs to that unlock
            }
            // Whatever the first unlock left running belongs to a session that has ended; this
            // unlock must get a text of its own.
            await(vault->authWithPassword("pa55word"));
            if (write != Write::atOnce) {
                await(vault->_awaitWrittenText());
            }
            // Holds in the three cases, also where the text is not awaited: a vault just opened is
            // equal to its file.
            EXPECT_FALSE(vault->_holdsUnwrittenChanges());
            apply(vault->content());
            await(vault->_persist());
            EXPECT_FALSE(vault->_holdsUnwrittenChanges());
            expectFileHoldsTheContent(*vault);
        }
    }
}

TEST(PersoVaultOrchestratorTest, AVaultWithoutPasswordIsAlsoProtectedForTheUser) {
    Device device;
    auto vault = device.loadedVault(Device::registeredContent(), noPasswordMasterPassword());
    // Set to true beforehand, so that finding it false later shows that _persist wrote it and not
    // that it was unset.
    await(
        HasPasswordPersistor::setHasPassword(*LocalStorage::of(*device.context).settings, 1, true));
    await(vault->_persist());

    const QByteArray raw = readWholeFile(device.file("vault1.DATA.txt"));
    // With a password the raw file begins with "formatP003"; here neither marker may be readable,
    // so both lines went through a further protection.
    EXPECT_FALSE(raw.contains("formatP003"));
    EXPECT_FALSE(raw.contains("formatK002"));
    EXPECT_FALSE(hasPasswordSetting(device, 1));
    const auto file = await(vault->_readDataFile());
    ASSERT_TRUE(file);
    // The reader takes that protection off again, which gives back the backup as it was loaded and
    // a content that opens with the no-password value.
    EXPECT_EQ(file->encryptedMasterPasswordBackup, "formatK002-backup");
    EXPECT_TRUE(await(TrelvaneCryptographyV2::decryptWithPassword(file->encryptedContent,
                                                                  noPasswordMasterPassword()))
                    .authenticationSuccess());
}

TEST(PersoVaultOrchestratorTest, ReadingAFileWithATrailingLineBreakFails) {
    Device device;
    auto vault = device.vault(2);
    // A file that does not exist is no error: the read gives an absent value. Only a file that is
    // there and malformed throws.
    EXPECT_EQ(await(vault->_readDataFile()), std::nullopt);
    // Two well-formed lines, but the last break opens a third, empty one, and exactly two lines
    // are accepted.
    writeWholeFile(device.file("vault2.DATA.txt"), "formatP003-x\nformatK002-y\n");
    // A try block instead of EXPECT_THROW, so that the message can be checked as well as the type.
    try {
        await(vault->_readDataFile());
        ADD_FAILURE() << "read";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "Pattern matching error");
    }
}

TEST(PersoVaultOrchestratorTest, NothingIsWrittenForALockedVault) {
    // A derivation at the application's limits: the lock surely comes while it runs.
    Device device(false);
    // The three vaults of this test share index 1 and so one file name; the checks at the end
    // speak for all of them.
    auto vault = device.loadedVault();
    vault->lock();
    EXPECT_THROW(await(vault->_persist()), VaultLockedException);

    // Locked while its content is being encrypted: the write is abandoned.
    auto relocked = device.loadedVault();
    // The write has started and is suspended when the lock comes. Awaiting it before the lock
    // would let it finish.
    auto persisting = relocked->_persist();
    relocked->lock();
    EXPECT_THROW(await(std::move(persisting)), VaultLockedException);
    // Locked and unlocked again meanwhile: the content taken belongs to the former unlock.
    auto reopened = device.loadedVault();
    auto stale = reopened->_persist();
    reopened->lock();
    // The vault is open when the write resumes, so asking whether it is locked would not stop the
    // write. It has to notice that the session is no longer the one its content came from.
    reopened->_loadContent(Device::registeredContent(), "other", "line2");
    EXPECT_THROW(await(std::move(stale)), VaultLockedException);
    EXPECT_FALSE(QFile::exists(device.file("vault1.DATA.txt")));
    EXPECT_FALSE(hasPasswordSetting(device, 1));
}

TEST(PersoVaultOrchestratorTest, OperationsOnOneVaultNeverInterleave) {
    Device device;
    auto vault = device.loadedVault();
    QStringList steps;
    // What an item creation does: draw an id, wait (a synchronisation), queue its event.
    auto create = [&](QString name) -> QCoro::Task<void> {
        // The lock is held as long as `operation` lives, that is to the end of the coroutine,
        // through the pause. The id must be drawn after it is acquired.
        const auto operation = co_await vault->acquireOperationLock();
        const QString id = vault->_nextElementID();
        steps << name + " draws " + id;
        co_await pause(20);
        // The session is checked after the wait and right before the event is queued, because the
        // vault may have been locked meanwhile.
        operation.session().check()._queueEvent(folder(id, name));
        steps << name + " queues " + id;
    };
    auto both = [&]() -> QCoro::Task<void> {
        // Both are started before either is awaited: A runs to its pause with the lock in hand,
        // and B stops at the lock. Awaiting A before starting B would leave nothing to interleave.
        auto first = create("A");
        auto second = create("B");
        co_await std::move(first);
        co_await std::move(second);
    };
    await(both());
    // Without the lock B would draw 1_1 during A's pause, giving A draws, B draws, A queues, B
    // queues.
    EXPECT_EQ(steps, (QStringList{"A draws 1_0", "A queues 1_0", "B draws 1_1", "B queues 1_1"}));
    ASSERT_EQ(vault->content().eventQueue.size(), 2);
    EXPECT_EQ(vault->content().eventQueue[1].as<FolderCreationEvent>()->name(), "B");
    EXPECT_EQ(vault->content().metadata.lastElementIndex(), 1);
}

TEST(PersoVaultOrchestratorTest, ElementIdsJoinTheDeviceAndTheNextCounter) {
    // The id is the device, an underscore and the last counter plus one: 12 and 41 give "12_42".
    // Negative numbers keep their sign, so 7 and -5 give "7_-4", and the long counter needs 64
    // bits.
    const struct {
        std::int64_t device;
        std::int64_t last;
        const char *id;
    } cases[] = {
        {1, -1, "1_0"},   {12, 41, "12_42"}, {3, 9'007'199'254'740'991, "3_9007199254740992"},
        {-1, -1, "-1_0"}, {7, -5, "7_-4"},
    };
    for (const auto &c : cases) {
        Device device;
        RawPersoVaultContent content = Device::registeredContent();
        content.metadata = PersoVaultMetadata({.currentDeviceIndex = c.device,
                                               .syncID = std::nullopt,
                                               .syncAuthCode = QString(),
                                               .syncKey = QString(),
                                               .lastElementIndex = c.last});
        auto vault = device.loadedVault(std::move(content));
        EXPECT_EQ(vault->_nextElementID(), c.id);
        // Drawing an id also moves the counter kept in the content, so the next draw cannot give
        // the same one.
        EXPECT_EQ(vault->content().metadata.lastElementIndex(), c.last + 1);
    }
}

TEST(PersoVaultOrchestratorTest, AnOperationResumedAfterLockFailsWithoutWriting) {
    Device device;
    auto vault = device.loadedVault();
    bool queued = false;
    auto create = [&]() -> QCoro::Task<void> {
        const auto operation = co_await vault->acquireOperationLock();
        const QString id = vault->_nextElementID();
        co_await pause(20);
        // The check throws here, so `queued` stays false and the write after it is never reached.
        operation.session().check()._queueEvent(folder(id, "x"));
        queued = true;
        co_await vault->_persist();
    };
    // Does nothing but wait for the lock, which makes it the operation still in line when the
    // vault is locked.
    auto waiting = [&]() -> QCoro::Task<void> {
        const auto operation = co_await vault->acquireOperationLock();
    };
    auto run = [&]() -> QCoro::Task<void> {
        auto first = create();
        auto second = waiting();
        // Locked and loaded again before either coroutine resumes, so both wake to an open vault
        // that is not the one they started with.
        vault->lock();
        vault->_loadContent(Device::registeredContent(), "pw", "line2");
        int refused = 0;
        // Each operation has its own try block; with a single one the first exception would leave
        // the second operation unchecked.
        try {
            co_await std::move(first);
        } catch (const VaultLockedException &) {
            ++refused;
        }
        // The waiter was queued before the lock: it fails too, and the lock is free again.
        try {
            co_await std::move(second);
        } catch (const VaultLockedException &) {
            ++refused;
        }
        EXPECT_EQ(refused, 2);
        // Succeeds only if the failed operations let go of the lock; one still holding it would
        // keep this waiting.
        const auto again = co_await vault->acquireOperationLock();
    };
    await(run());
    EXPECT_FALSE(queued);
    EXPECT_TRUE(vault->content().eventQueue.isEmpty());
    EXPECT_FALSE(QFile::exists(device.file("vault1.DATA.txt")));
}

TEST(PersoVaultOrchestratorTest, AnOperationOutlivingItsControllerFailsCleanly) {
    Device device;
    auto vault = device.loadedVault();
    auto create = [](PersoVaultOrchestrator *target) -> QCoro::Task<void> {
        // The pointer is copied into the coroutine's frame and the lambda captures nothing, so
        // after the wait the coroutine has only `operation` to go by and does not touch `target`
        // again.
        const auto operation = co_await target->acquireOperationLock();
        co_await pause(20);
        operation.session().check()._queueEvent(folder("1_0", "x"));
    };
    auto running = create(vault.get());
    // Destroys the vault during the pause. Both the check and the release of the lock then run
    // without it, so what they use must not belong to it.
    vault.reset();
    EXPECT_THROW(await(std::move(running)), VaultLockedException);
}

TEST(PersoVaultOrchestratorTest, RefusedEventsAreReportedOnceWithoutContentAndTheVaultOpens) {
    Device device;
    RawPersoVaultContent content = Device::registeredContent();
    // Adding a recipient belongs in a shared vault's events; in the personal log the fold refuses
    // it and goes on.
    content.eventList.emplace(7, TrelvaneEvent::sharedVaultAddRecipient(
                                     {.idx = 1, .serverId = "s", .name = "Secret Name"}));
    content.eventQueue = {folder("1_0", "Kept")};
    auto vault = device.loadedVault(std::move(content));
    vault->initWithEvents();
    // The second fold meets the same refused event, but the report is not repeated.
    vault->initWithEvents();
    EXPECT_EQ(vault->value().unlocked()->folders().size(), 1);
    ASSERT_EQ(device.reporter->count(), 1);
    // The report gives the kind and the index, enough to find the event, and leaves out the name
    // it carries.
    EXPECT_TRUE(
        device.reporter->reports[0].contains("\"sharedVaultAddRecipient\" at index 7 of the log"));
    EXPECT_FALSE(device.reporter->reports[0].contains("Secret Name"));
}

TEST(PersoVaultOrchestratorTest, NewEventDatesSurviveTheirTextForm) {
    // A date finer than its text form would come back different, and an event read from the file
    // would no longer equal the one that was queued.
    const DateTime now = DateTime::now();
    EXPECT_EQ(DateTime::parse(now.toIsoString()), now);
}

} // namespace trelvane::perso_vault_test
