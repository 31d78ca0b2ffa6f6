// A second device pairing with a personal vault by a one-time code, end to end over the
// personal-sync stand-in.

#include "api/local_persistors/local_storage.h"
#include "api/local_persistors/settings_persistors.h"
#include "features/perso_vault/no_password_master_password.h"
#include "tests/core/api/trelvane_api/stand_in_device.h"
#include "tests/core/perso_vault_pairing/pairing_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace trelvane::pairing_test {
using perso_vault_test::account;
using perso_vault_test::folder;
using trelvane::testing::HttpFault;

namespace {

// The kind of transfer asked for when a code is redeemed, shared by the tests so that deposit and
// fetch agree.
constexpr auto kPairing = PhysicalDataTransferType::devicePairing;

PersoVaultPublicDescription pairedDescription(std::int64_t index) {
    return PersoVaultPublicDescription({.index = index, .name = QStringLiteral("Paired")});
}

class Pairing : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sync.start()); }
    void TearDown() override { EXPECT_EQ(sync.protocolViolations(), QStringList()); }

    // The source: a vault registered with events the server accepted, and one it has not yet.
    std::unique_ptr<PersoVaultOrchestrator> sourceVault(SyncedDevice &device,
                                                        const QString &masterPassword) {
        RawPersoVaultContent content = registeredVault(
            *device.api, {backupKeyEvent(), deviceAdded(1), account("1_0", "Bank")});
        // Set after the registration, so the folder exists on this device alone: the server's log
        // ends with the "Bank" account.
        content.eventQueue = {folder("1_1", "Unsent")};
        return device.loadedVault(std::move(content), masterPassword);
    }

    // Redeems the code, which uses it up. The code's second half is applied inside this call, so a
    // wrong one fails here; the text returned is still encrypted under the source's master
    // password and needs one of the decryptPairingData methods.
    QString fetch(SyncedDevice &device, const QString &code) {
        return await(PhysicalTransferMethods::checkPhysicalDataTransferCode(*device.context, code,
                                                                            kPairing));
    }
    // Asks for the state without using up the code, so it can be called before a fetch.
    PhysicalDataTransferStatus status(SyncedDevice &device, const QString &code) {
        return await(PhysicalTransferMethods::getPhysicalDataTransferStatus(*device.context, code));
    }

    trelvane::testing::PersonalSyncStandIn sync;
};

// Follows one pairing from end to end: code, fetch, decryption, creation of the vault, then a
// search for secrets in what was sent and logged. The two rounds differ in the password alone.
TEST_F(Pairing, ANewDevicePairsOnceFromTheCodeWithOrWithoutPassword) {
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional<QString>("s0urce pa55word")}) {
        SCOPED_TRACE(password ? "with password" : "without password");
        SyncedDevice a(sync.baseUrl());
        SyncedDevice b(sync.baseUrl());
        // A source without password is really encrypted under the built-in one, which is why the
        // new device can open its payload without asking.
        auto source = sourceVault(a, password.value_or(noPasswordMasterPassword()));
        const PhysicalDataTransferDTO dto = await(source->generateDevicePairingCode());
        const QString code = dto.physicalTransferCodes();
        // The code has three parts joined by dashes: the transfer id, the half sent to the server
        // and the half kept from it.
        const QString secondHalf = PhysicalTransferCode::parse(code).extraPart();
        EXPECT_EQ(status(a, code), PhysicalDataTransferStatus::pending);

        // The new device tries the built-in password first, then asks for the source's.
        const QString encrypted = fetch(b, code);
        // Filled by exactly one of the two branches below. The attempts share the text fetched
        // once, so a wrong password costs no new code.
        std::optional<DevicePairingDataToTransfer> data;
        if (password) {
            // This failure is the signal that the source has a password of its own and that the
            // person must be asked for it.
            EXPECT_THROW((void)await(PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(
                             encrypted)),
                         DecryptionException);
            EXPECT_THROW((void)await(PersoVaultOrchestrator::decryptPairingDataWithPassword(
                             encrypted, "wrong")),
                         DecryptionException);
            data =
                await(PersoVaultOrchestrator::decryptPairingDataWithPassword(encrypted, *password));
        } else {
            data = await(PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(encrypted));
        }
        const RawPersoVaultContent &sourceContent = *source->rawContent();
        // The source's unsent event is not handed over.
        EXPECT_EQ(data->eventList, sourceContent.eventList);
        // Without a password the optional is passed on empty, and the vault then takes the
        // built-in one, as checked below.
        auto paired = await(PersoVaultOrchestrator::createPersoVaultFromPairingData(
            *b.context, pairedDescription(1), *data, password));
        // The source learns from this state that the other device is done.
        EXPECT_EQ(status(a, code), PhysicalDataTransferStatus::complete);

        const RawPersoVaultContent &content = *paired->rawContent();
        // The snapshot knows device 1, so the new device takes 2.
        EXPECT_EQ(content.metadata.currentDeviceIndex(), 2);
        EXPECT_EQ(content.metadata.syncID(), sourceContent.metadata.syncID());
        // Id, auth code and key are taken over unchanged: the two devices must address the same
        // log on the server and be able to read each other's events.
        EXPECT_EQ(content.metadata.syncAuthCode(), sourceContent.metadata.syncAuthCode());
        EXPECT_EQ(content.metadata.syncKey(), sourceContent.metadata.syncKey());
        EXPECT_EQ(content.metadata.lastElementIndex(), -1);
        EXPECT_EQ(*paired->_masterPassword(), password.value_or(noPasswordMasterPassword()));
        // The flag follows the optional, not the master password, which is set in both rounds.
        EXPECT_EQ(
            await(HasPasswordPersistor::hasPassword(*LocalStorage::of(*b.context).settings, 1)),
            password.has_value());
        ASSERT_NE(paired->value().unlocked(), nullptr);
        EXPECT_EQ(paired->value().unlocked()->internetAccounts().size(), 1);
        EXPECT_TRUE(await(paired->_readDataFile()).has_value());
        // Counts the addition of device 2 over the whole vault, because the event may be in the
        // list or still in the queue. Zero would mean that the device never announced itself, two
        // that sending it had left a duplicate behind.
        int added = 0;
        for (const TrelvaneEvent &event : paired->_allVaultEvents()) {
            EXPECT_NE(event, folder("1_1", "Unsent"));
            if (const auto *device = event.as<DeviceAdditionEvent>()) {
                added += device->deviceIndex() == 2 ? 1 : 0;
            }
        }
        EXPECT_EQ(added, 1);

        // A code serves once.
        EXPECT_EQ(outcomeOf([&] { (void)fetch(b, code); }), "OtherAPIException(already_consumed)");

        // The code's second half and the master password reach neither the server, nor a log
        // line, nor a report; the first half is what the server files the transfer under.
        const auto deposits = sync.requestLog("/api2/sendEncryptedDataForOneTimeSync");
        // Stops the test if the log is empty, since last() needs an element. The last deposit is
        // the one of this round.
        ASSERT_FALSE(deposits.isEmpty());
        EXPECT_EQ(QString::fromStdString(deposits.last().json()["syncCode"].get<std::string>()),
                  PhysicalTransferCode::parse(code).syncCode());
        for (const QString &body : api_test::loggedBodies(sync)) {
            EXPECT_FALSE(body.contains(secondHalf)) << body.toStdString();
            // In the round without password there is nothing to search for, and the empty optional
            // must not be dereferenced.
            if (password) {
                EXPECT_FALSE(body.contains(*password)) << body.toStdString();
            }
        }
        for (SyncedDevice *device : {&a, &b}) {
            const QString logs = device->logsAndReports();
            EXPECT_FALSE(logs.contains(secondHalf));
            // The && keeps *password from being read when the optional is empty.
            EXPECT_FALSE(password && logs.contains(*password));
        }
    }
}

// The index must be one above the highest device known from either side, because two devices
// sharing an index would be taken for one.
TEST_F(Pairing, TheNewDeviceIndexFollowsEveryDeviceOfTheSnapshotAndOfTheServer) {
    // The server member is a step run between the registration of the vault and the pairing; it
    // may change the log or the network, but not the snapshot already taken.
    struct Case {
        const char *name;
        std::function<void(SyncedDevice &, const RawPersoVaultContent &)> server;
        std::int64_t expected;
    };
    // The snapshot has devices 1 and 3, which gives 4. With device 5 added on the server the
    // highest is 5, which gives 6. When the server cannot be asked, the snapshot alone decides and
    // gives 4 again.
    const std::vector<Case> cases = {
        {"the server holds the snapshot", [](SyncedDevice &, const RawPersoVaultContent &) {}, 4},
        {"a device joined after the snapshot",
         [](SyncedDevice &device, const RawPersoVaultContent &content) {
             (void)await(device.api->updatePersoVaultEvents(
                 *content.metadata.syncID(), content.metadata.syncAuthCode(), 1,
                 encryptedQueue({deviceAdded(5)}, content.metadata.syncKey()), {}));
         },
         6},
        {"the server cannot be reached",
         [this](SyncedDevice &, const RawPersoVaultContent &) {
             // The request is lost before the server handles it, as with no network. The pairing
             // must still succeed from the data it was handed.
             sync.injectFault("/api2/get-all-perso-vault-events", HttpFault::dropBeforeHandling());
         },
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncedDevice a(sync.baseUrl());
        SyncedDevice b(sync.baseUrl());
        // Index 2 is left free on purpose: a count of devices plus one would give 3, which is
        // taken, and the first free number would give 2.
        const RawPersoVaultContent snapshot =
            registeredVault(*a.api, {backupKeyEvent(), deviceAdded(1), deviceAdded(3)});
        // Runs after the registration, as it needs the id and key of the vault, and before the
        // pairing, which must meet the changed server.
        c.server(a, snapshot);
        auto paired = await(PersoVaultOrchestrator::createPersoVaultFromPairingData(
            *b.context, pairedDescription(1),
            DevicePairingDataToTransfer{.syncID = *snapshot.metadata.syncID(),
                                        .syncAuthCode = snapshot.metadata.syncAuthCode(),
                                        .syncKey = snapshot.metadata.syncKey(),
                                        .eventList = snapshot.eventList},
            std::nullopt));
        EXPECT_EQ(paired->rawContent()->metadata.currentDeviceIndex(), c.expected);
        // Events keep the index they have on the server. Were they numbered anew, later downloads
        // would be matched with the wrong entries.
        for (const auto &[index, event] : snapshot.eventList) {
            EXPECT_EQ(paired->rawContent()->eventList.at(index), event);
        }
        // A fault left over would reach into a case added after this one.
        sync.clearFaults();
    }
}

// Three ways in which a code comes to nothing: the deposit fails, the source cancels, or the time
// runs out.
TEST_F(Pairing, FailedDepositsAndCancelledOrExpiredCodesGiveNoVault) {
    SyncedDevice a(sync.baseUrl());
    SyncedDevice b(sync.baseUrl());
    auto source = sourceVault(a, noPasswordMasterPassword());

    // A deposit that fails is raised and changes nothing in the vault.
    const std::string before = source->rawContent()->toJsonString();
    sync.injectFault("/api2/sendEncryptedDataForOneTimeSync", HttpFault::serverError());
    EXPECT_ANY_THROW((void)await(source->generateDevicePairingCode()));
    // Comparing the whole JSON also covers the unsent folder, which must still be in the queue
    // after the failure.
    EXPECT_EQ(source->rawContent()->toJsonString(), before);

    // The injected error was spent on the first deposit, so this one goes through without clearing
    // the faults.
    const QString cancelled = await(source->generateDevicePairingCode()).physicalTransferCodes();
    await(PhysicalTransferMethods::cancelPhysicalDataTransfer(*a.context, cancelled));
    // A cancelled transfer is reported as expired; the source sees no separate state for it.
    EXPECT_EQ(status(a, cancelled), PhysicalDataTransferStatus::expired);
    EXPECT_EQ(outcomeOf([&] { (void)fetch(b, cancelled); }), "OtherAPIException(expired)");

    const PhysicalDataTransferDTO late = await(source->generateDevicePairingCode());
    EXPECT_TRUE(late.expirationDate().isAfter(DateTime::now()));
    sync.model().advanceClock(std::chrono::hours(1));
    EXPECT_EQ(status(a, late.physicalTransferCodes()), PhysicalDataTransferStatus::expired);
    EXPECT_EQ(outcomeOf([&] { (void)fetch(b, late.physicalTransferCodes()); }),
              "OtherAPIException(expired)");
}

// The first letter-bearing difference decides: a changed id is unknown, a changed first half is
// refused, a changed second half does not open.
std::string expectedForChangedParts(bool id, bool first, bool second) {
    // The order is the order of the checks: the server looks up the id, then compares the first
    // half, and the payload is decrypted with the second half last. With both halves changed the
    // answer is therefore the refusal of the first.
    if (id) {
        return "OtherAPIException(bad_physical_transfer_id)";
    }
    if (first) {
        return "OtherAPIException(bad_physical_transfer_code)";
    }
    return second ? "DecryptionException" : "ok";
}

// Digits have no case and come back unchanged: "aB3" becomes "Ab3" and "123" stays "123". A part
// without letters is thus still correct after the swap.
QString swapCase(const QString &text) {
    QString out;
    for (const QChar c : text) {
        out.append(c.isUpper() ? c.toLower() : c.toUpper());
    }
    return out;
}

// Nothing is trimmed or corrected in a typed code. The text is cut at the dashes, and a blank
// stays part of the piece it touches, which decides the error.
TEST_F(Pairing, CodesTypedWithBlanksOrInTheWrongCaseGiveTheirErrorNeverACrash) {
    // Both the typed text and the expected outcome are functions of the three parts, because the
    // code is known only once the source has made it.
    struct Case {
        const char *name;
        std::function<QString(const QString &, const QString &, const QString &)> typed;
        std::function<std::string(const QString &, const QString &, const QString &)> expected;
        // False for texts with fewer than three parts: they fail while being cut up, before a
        // request is made.
        bool reachesServer = true;
    };
    // Wraps an outcome that does not depend on the code. The text is captured by value because the
    // returned function outlives this call.
    const auto fixed = [](std::string outcome) {
        return [outcome](const QString &, const QString &, const QString &) { return outcome; };
    };
    const std::vector<Case> cases = {
        {"as shown", [](auto &i, auto &a, auto &b) { return i + "-" + a + "-" + b; }, fixed("ok")},
        {"a fourth part is ignored",
         [](auto &i, auto &a, auto &b) { return i + "-" + a + "-" + b + "-more"; }, fixed("ok")},
        {"a leading blank", [](auto &i, auto &a, auto &b) { return " " + i + "-" + a + "-" + b; },
         fixed("OtherAPIException(bad_physical_transfer_id)")},
        {"blanks around the dashes",
         [](auto &i, auto &a, auto &b) { return i + " - " + a + " - " + b; },
         fixed("OtherAPIException(bad_physical_transfer_id)")},
        {"a blank in the first half",
         [](auto &i, auto &a, auto &b) { return i + "-" + a.left(4) + " " + a.mid(4) + "-" + b; },
         fixed("OtherAPIException(bad_physical_transfer_code)")},
        {"a trailing blank", [](auto &i, auto &a, auto &b) { return i + "-" + a + "-" + b + " "; },
         fixed("DecryptionException")},
        {"the id in the other case",
         [](auto &i, auto &a, auto &b) { return swapCase(i) + "-" + a + "-" + b; },
         [](auto &i, auto &, auto &) {
             // If the id happens to have no letters, the swap changes nothing and the code must
             // work, so the expectation is worked out from the actual id.
             return expectedForChangedParts(swapCase(i) != i, false, false);
         }},
        {"the first half in the other case",
         [](auto &i, auto &a, auto &b) { return i + "-" + swapCase(a) + "-" + b; },
         [](auto &, auto &a, auto &) {
             // The id is untouched, so the server finds the transfer and then refuses its first
             // half.
             return expectedForChangedParts(false, swapCase(a) != a, false);
         }},
        {"the second half in the other case",
         [](auto &i, auto &a, auto &b) { return i + "-" + a + "-" + swapCase(b); },
         [](auto &, auto &, auto &b) {
             // The server accepts the id and first half and hands out the payload; the failure
             // comes from decrypting it on the device.
             return expectedForChangedParts(false, false, swapCase(b) != b);
         }},
        {"all in lower case",
         [](auto &i, auto &a, auto &b) { return (i + "-" + a + "-" + b).toLower(); },
         [](auto &i, auto &a, auto &b) {
             // For the parts "12", "aB" and "CD" the id stays the same and both halves change, so
             // the first half decides and the outcome is bad_physical_transfer_code.
             return expectedForChangedParts(i.toLower() != i, a.toLower() != a, b.toLower() != b);
         }},
        {"blanks instead of dashes",
         [](auto &i, auto &a, auto &b) { return i + " " + a + " " + b; }, fixed("out_of_range"),
         false},
        {"the second half missing", [](auto &i, auto &a, auto &) { return i + "-" + a; },
         fixed("out_of_range"), false},
        {"nothing typed", [](auto &, auto &, auto &) { return QString(); }, fixed("out_of_range"),
         false},
    };
    SyncedDevice a(sync.baseUrl());
    SyncedDevice b(sync.baseUrl());
    auto source = sourceVault(a, noPasswordMasterPassword());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new code for each case, since a case that succeeds uses up its code.
        const PhysicalTransferCode shown = PhysicalTransferCode::parse(
            await(source->generateDevicePairingCode()).physicalTransferCodes());
        const QString &id = shown.transferId();
        const QString &first = shown.syncCode();
        const QString &second = shown.extraPart();
        // Taken after the code has been made, so the deposit is not counted and a difference can
        // come only from the fetch.
        const auto before = sync.requestLog().size();
        // The text is built and fetched inside outcomeOf, which turns an exception into a string
        // that can be compared, or gives "ok".
        EXPECT_EQ(outcomeOf([&] { (void)fetch(b, c.typed(id, first, second)); }),
                  c.expected(id, first, second));
        EXPECT_EQ(sync.requestLog().size() > before, c.reachesServer);
        // The second half must stay on the devices even when the code was mistyped.
        for (const QString &body : api_test::loggedBodies(sync)) {
            EXPECT_FALSE(body.contains(second));
        }
    }
}

// The payloads here decrypt correctly, so what is tested is the reading of the JSON and the rule
// that the vault must be registered.
TEST_F(Pairing, PayloadsThatAreNotARegisteredVaultAreRefused) {
    SyncedDevice a(sync.baseUrl());
    // Encrypts like a source would, but with the smallest derivation cost, to keep the many cases
    // quick.
    const auto sealed = [](const QString &json) {
        return await(TrelvaneCryptographyV2::encryptWithPassword(
            json, "pw", false, PasswordDerivationLimits::minimumForTests));
    };
    // A fragment without outer braces, appended by the cases that need valid metadata.
    const QString metadata =
        R"("metadata":{"currentDeviceIndex":1,"syncID":"s","syncAuthCode":"c","syncKey":"k","lastElementIndex":0})";
    struct Case {
        const char *name;
        QString json;
        std::function<void(const QString &)> check;
    };
    // The queue in this payload is a string instead of a list; that it opens shows that the member
    // is passed over. The single event has index 3, so the indices need not start at 0.
    const auto opens = [](const QString &text) {
        const auto data = await(PersoVaultOrchestrator::decryptPairingDataWithPassword(text, "pw"));
        EXPECT_EQ(data.syncID, "s");
        EXPECT_EQ(data.eventList.size(), 1);
    };
    // The argument serves only to name the type through decltype, and the object is never thrown.
    // This lets the table below state the expected exception beside its payload.
    const auto raises = [](auto exception) {
        return [](const QString &text) {
            EXPECT_THROW(
                (void)await(PersoVaultOrchestrator::decryptPairingDataWithPassword(text, "pw")),
                decltype(exception));
        };
    };
    // Malformed text raises JsonReadError. The last case is well formed, but its syncID is null,
    // which is a matter of state and raises StateError.
    const std::vector<Case> cases = {
        {"a vault; its queue is not read",
         "{\"eventList\":{\"3\":{\"passwordBackupKey\":\"k\",\"T\":\"generatePasswordBackupKey\"}},"
         "\"eventQueue\":\"not read\"," +
             metadata + "}",
         opens},
        {"an event-list member that is not an index",
         "{\"eventList\":{\"x\":{\"T\":\"removeDevice\",\"index\":1}}," + metadata + "}",
         raises(JsonReadError({}, ""))},
        {"an event that is not an object", "{\"eventList\":{\"1\":3}," + metadata + "}",
         raises(JsonReadError({}, ""))},
        {"no metadata", "{\"eventList\":{}}", raises(JsonReadError({}, ""))},
        {"a vault never registered",
         R"({"eventList":{},"metadata":{"currentDeviceIndex":1,"syncID":null,"syncAuthCode":"c","syncKey":"k","lastElementIndex":0}})",
         raises(StateError(""))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(sealed(c.json));
    }

    // A vault never registered cannot file a transfer; nothing is sent.
    RawPersoVaultContent unregistered = Device::registeredContent();
    // The empty OptionalText sets the id to absent; the rest of the metadata stays that of a
    // registered vault, so the missing id is the sole reason for the refusal.
    unregistered.metadata = unregistered.metadata.copyWith({.syncID = OptionalText()});
    auto vault = a.loadedVault(std::move(unregistered));
    const auto before = sync.requestLog().size();
    // The payload is plain text because the refusal comes before it is looked at.
    EXPECT_THROW((void)await(vault->_generatePhysicalDataTransferDTO("payload", kPairing)),
                 StateError);
    // The count is compared rather than tested for zero, so requests made earlier do not matter.
    EXPECT_EQ(sync.requestLog().size(), before);
}

} // namespace

} // namespace trelvane::pairing_test
