// One-time transfers deposited by one device and fetched by another over loopback HTTP.

#include "exceptions/trelvane_core_exception.h"
#include "features/physical_data_transfer/physical_transfer_methods.h"
#include "testing/await.h"
#include "tests/core/api/trelvane_api/stand_in_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace trelvane::api_test {
using trelvane::testing::await;
using trelvane::testing::PersonalSyncStandIn;

namespace {

// Two devices share one server and nothing else: `sender` deposits and `receiver` fetches, so
// whatever the receiver gets has passed through the server or the transfer code.
class PhysicalTransferStandIn : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { await(TrelvaneCryptographyV2::init()); }
    void SetUp() override {
        // The devices need the address of a running server. A failed assertion leaves SetUp here,
        // before they are built.
        ASSERT_TRUE(sync.start());
        sender = std::make_unique<StandInDevice>(sync.baseUrl());
        receiver = std::make_unique<StandInDevice>(sync.baseUrl());
        // Registers the vault under the auth code "auth"; the deposits below pass the same pair of
        // id and code.
        vault = await(sender->api->getVaultSyncID("auth"));
    }

    PhysicalDataTransferDTO deposit(const QString &payload, PhysicalDataTransferType type) {
        return await(PhysicalTransferMethods::makePhysicalDataTransfer(*sender->context, payload,
                                                                       type, vault, "auth", 1));
    }
    // Uses the receiver's context, so the transfer code is the one thing handed over directly.
    QString fetch(const QString &code, PhysicalDataTransferType type) {
        return await(
            PhysicalTransferMethods::checkPhysicalDataTransferCode(*receiver->context, code, type));
    }
    // The outcome of a fetch: the exception's cause, or "ok".
    std::string fetchOutcome(const QString &code, PhysicalDataTransferType type) {
        // OtherAPIException is caught first because its cause is what the tests compare; other
        // core exceptions are reduced to their type name. Anything else, such as the
        // std::out_of_range of a malformed code, passes through.
        try {
            (void)fetch(code, type);
            return "ok";
        } catch (const OtherAPIException &e) {
            return "OtherAPIException(" + e.error().value_or("").toStdString() + ")";
        } catch (const TrelvaneCoreException &e) {
            return e.typeName();
        }
    }

    // Declared before the devices and therefore destroyed after them. GoogleTest builds a new
    // fixture for each test, so the request log and the deposits start empty and can be counted
    // exactly.
    PersonalSyncStandIn sync;
    std::unique_ptr<StandInDevice> sender;
    std::unique_ptr<StandInDevice> receiver;
    QString vault;
};

// Follows one transfer from pending to complete, then checks in the request log what the server
// was given.
TEST_F(PhysicalTransferStandIn, FetchedOnceWithTheFullCode) {
    const auto dto = deposit("the paired vault", PhysicalDataTransferType::devicePairing);
    const auto code = PhysicalTransferCode::parse(dto.physicalTransferCodes());
    const QString extra = code.extraPart();
    // Two halves of eight characters, drawn independently for each transfer.
    EXPECT_EQ(code.syncCode().size(), 8);
    EXPECT_EQ(extra.size(), 8);
    // This second deposit is never fetched. It provides other random halves to compare with and is
    // the reason why two deposits are counted at the end.
    const auto other = PhysicalTransferCode::parse(
        deposit("another", PhysicalDataTransferType::devicePairing).physicalTransferCodes());
    EXPECT_NE(other.syncCode(), code.syncCode());
    EXPECT_NE(other.extraPart(), extra);
    EXPECT_TRUE(dto.expirationDate().isAfter(DateTime::now()));
    EXPECT_EQ(await(PhysicalTransferMethods::getPhysicalDataTransferStatus(
                  *sender->context, dto.physicalTransferCodes())),
              PhysicalDataTransferStatus::pending);

    EXPECT_EQ(fetch(dto.physicalTransferCodes(), PhysicalDataTransferType::devicePairing),
              "the paired vault");
    // The receiver's fetch completes the transfer, and the sender learns of it by asking for the
    // status with the same code.
    EXPECT_EQ(await(PhysicalTransferMethods::getPhysicalDataTransferStatus(
                  *sender->context, dto.physicalTransferCodes())),
              PhysicalDataTransferStatus::complete);
    EXPECT_EQ(fetchOutcome(dto.physicalTransferCodes(), PhysicalDataTransferType::devicePairing),
              "OtherAPIException(already_consumed)");

    // Only the id and the sync code were sent; the extra part never was.
    for (const QString &body : loggedBodies(sync)) {
        EXPECT_FALSE(body.contains(extra)) << body.toStdString();
        // The payload leaves the sender encrypted, so its plain text must not turn up in a request
        // either.
        EXPECT_FALSE(body.contains("the paired vault"));
    }
    const auto deposits = sync.requestLog("/api2/sendEncryptedDataForOneTimeSync");
    ASSERT_EQ(deposits.size(), 2);
    // The first deposit is the one behind `code`. Its sync code does appear in the request, since
    // the server compares it when the data is fetched.
    EXPECT_EQ(QString::fromStdString(deposits[0].json()["syncCode"].get<std::string>()),
              code.syncCode());
}

// Runs through the failures in an order that matters: the refused attempts come first because they
// leave the transfer usable, and the wrong extra part comes last because it uses the transfer up.
TEST_F(PhysicalTransferStandIn, RefusalsOfTheServerAndAWrongSecondHalf) {
    const auto dto = deposit("backup", PhysicalDataTransferType::dataRecovery);
    const auto code = PhysicalTransferCode::parse(dto.physicalTransferCodes());
    const QString id = code.transferId();
    EXPECT_EQ(fetchOutcome("nosuchid-" + code.syncCode() + "-" + code.extraPart(),
                           PhysicalDataTransferType::dataRecovery),
              "OtherAPIException(bad_physical_transfer_id)");
    EXPECT_EQ(
        fetchOutcome(id + "-WRONGONE-" + code.extraPart(), PhysicalDataTransferType::dataRecovery),
        "OtherAPIException(bad_physical_transfer_code)");
    // Right id and sync code, wrong extra part: the server hands the data over, it does not open.
    EXPECT_EQ(fetchOutcome(id + "-" + code.syncCode() + "-WRONGONE",
                           PhysicalDataTransferType::dataRecovery),
              "DecryptionException");
    // The failed decryption took place on the receiver, after the server had given the data out,
    // so even the right code now comes too late.
    EXPECT_EQ(fetchOutcome(dto.physicalTransferCodes(), PhysicalDataTransferType::dataRecovery),
              "OtherAPIException(already_consumed)");

    // A code of two parts fails before any request.
    const auto before = sync.requestLog().size();
    // The code is split before anything is sent, and the unchanged request count shows that the
    // server was not contacted.
    EXPECT_THROW(fetch(id + "-" + code.syncCode(), PhysicalDataTransferType::dataRecovery),
                 std::out_of_range);
    EXPECT_EQ(sync.requestLog().size(), before);

    // Cancelled, then expired.
    const auto cancelled = deposit("pairing", PhysicalDataTransferType::devicePairing);
    await(PhysicalTransferMethods::cancelPhysicalDataTransfer(*sender->context,
                                                              cancelled.physicalTransferCodes()));
    // A cancelled transfer has no status of its own and is reported as expired, to the sender as
    // well as to a device that tries to fetch it.
    EXPECT_EQ(await(PhysicalTransferMethods::getPhysicalDataTransferStatus(
                  *sender->context, cancelled.physicalTransferCodes())),
              PhysicalDataTransferStatus::expired);
    EXPECT_EQ(
        fetchOutcome(cancelled.physicalTransferCodes(), PhysicalDataTransferType::devicePairing),
        "OtherAPIException(expired)");
    const auto late = deposit("keys", PhysicalDataTransferType::passwordRecovery);
    // Moves the server's clock instead of waiting; one hour is enough to take the transfer past
    // its expiration date.
    sync.model().advanceClock(std::chrono::hours(1));
    EXPECT_EQ(
        fetchOutcome(late.physicalTransferCodes(), PhysicalDataTransferType::passwordRecovery),
        "OtherAPIException(expired)");
    // Three deposits have been made so far, for data recovery, pairing and password recovery, so
    // index 2 is the last.
    const auto types = sync.requestLog("/api2/sendEncryptedDataForOneTimeSync");
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[2].json()["syncType"], "PASSWORD_RECOVERY");
    // The status method takes no transfer type; the request names NEW_DEVICE.
    for (const auto &request : sync.requestLog("/api/getOneTimeSyncStatus")) {
        EXPECT_EQ(request.json()["syncType"], "NEW_DEVICE");
    }

    // A deposit the server refuses (an unknown vault) is "status: ".
    try {
        (void)await(PhysicalTransferMethods::makePhysicalDataTransfer(
            *sender->context, "x", PhysicalDataTransferType::devicePairing, "unknown-vault", "auth",
            1));
        ADD_FAILURE();
    } catch (const OtherAPIException &e) {
        // The error text is built from the status and the server's cause. No cause follows here,
        // so it ends right after the colon and the space.
        EXPECT_TRUE(e.error()->endsWith(": "));
        EXPECT_FALSE(e.error()->startsWith("201"));
    }
}

} // namespace

} // namespace trelvane::api_test
