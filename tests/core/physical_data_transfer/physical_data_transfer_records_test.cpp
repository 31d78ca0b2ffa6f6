/*
 * Checks the conversions behind a physical data transfer: types and statuses to and from their
 * wire texts, a transfer code to and from its parts, and the server's JSON to an id and a date.
 * The tests call these directly, without a server, and share no state.
 */
#include "cryptography/crypto_errors.h"
#include "features/physical_data_transfer/physical_data_transfer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace trelvane;

namespace {

TEST(PhysicalDataTransferRecords, WireNamesAndStatusTexts) {
    EXPECT_EQ(syncTypeText(PhysicalDataTransferType::dataRecovery), "DATA_RECOVERY");
    EXPECT_EQ(syncTypeText(PhysicalDataTransferType::passwordRecovery), "PASSWORD_RECOVERY");
    EXPECT_EQ(syncTypeText(PhysicalDataTransferType::devicePairing), "NEW_DEVICE");
    EXPECT_EQ(physicalDataTransferStatusFromText("PENDING"), PhysicalDataTransferStatus::pending);
    EXPECT_EQ(physicalDataTransferStatusFromText("COMPLETE"), PhysicalDataTransferStatus::complete);
    EXPECT_EQ(physicalDataTransferStatusFromText("EXPIRED"), PhysicalDataTransferStatus::expired);
    // Matching is case-sensitive. The exception is caught by hand so that its message can be
    // compared too.
    try {
        (void)physicalDataTransferStatusFromText("pending");
        ADD_FAILURE();
    } catch (const UnimplementedFormatError &e) {
        EXPECT_STREQ(e.what(), "Unknown TransferStatus pending");
    }
}

TEST(PhysicalDataTransferRecords, CodesSplitAtEveryDash) {
    const auto dto = PhysicalDataTransferDTO::fromParts("abc", "SYNCCODE", "EXTRAPRT",
                                                        *DateTime::utc(2030, 1, 2, 3, 4, 5));
    EXPECT_EQ(dto.physicalTransferCodes(), "abc-SYNCCODE-EXTRAPRT");
    const auto code = PhysicalTransferCode::parse(dto.physicalTransferCodes());
    EXPECT_EQ(code.transferId(), "abc");
    EXPECT_EQ(code.syncCode(), "SYNCCODE");
    EXPECT_EQ(code.extraPart(), "EXTRAPRT");
    // The password joins the second and third parts without the dash; the transfer id is not in
    // it.
    EXPECT_EQ(code.password(), "SYNCCODEEXTRAPRT");
    // Parts after the third are ignored, so "a-b-c-d" gives "b" + "c".
    EXPECT_EQ(PhysicalTransferCode::parse("a-b-c-d").password(), "bc");
    // A code with fewer than three parts throws instead of yielding empty ones.
    EXPECT_THROW((void)PhysicalTransferCode::parse("a-b"), std::out_of_range);
    EXPECT_THROW((void)PhysicalTransferCode::parse(""), std::out_of_range);
}

TEST(PhysicalDataTransferRecords, ServerMetadataNeedsAnIdAndADate) {
    const auto metadata = PhysicalDataTransferServerMetadata::fromJson(
        Json::parse(R"({"syncId":"id1","expirationDate":"2030-01-02T03:04:05.000Z"})"));
    EXPECT_EQ(metadata.syncId(), "id1");
    EXPECT_EQ(metadata.expirationDate(), *DateTime::utc(2030, 1, 2, 3, 4, 5));
    // A missing date, an unreadable date and a numeric id end in the same exception type, so a
    // caller has one error to handle.
    for (const char *bad : {R"({"syncId":"id1"})", R"({"syncId":"id1","expirationDate":"soon"})",
                            R"({"syncId":1,"expirationDate":"2030-01-02T03:04:05.000Z"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)PhysicalDataTransferServerMetadata::fromJson(Json::parse(bad)),
                     JsonReadError);
    }
}

} // namespace
