// The migration's secrets are wiped where they lie: once wiped, no piece of a secret is left in
// this process's memory, freed blocks included.
#include "../../linux/process_memory_scan.h"
#include "migrations/from_v5_to_v6/legacy_secrets.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>

using trelvane::Json;
using trelvane::testing::ProcessMemoryScan;
namespace legacy_secrets = trelvane::legacy_secrets;

namespace {
constexpr std::size_t kSecretLength = 48;
struct Secret {
    ProcessMemoryScan scan;
    QString text;
    Secret() {
        std::array<char, kSecretLength> letters{};
        randombytes_buf(letters.data(), letters.size());
        std::vector<std::uint8_t> latin1, utf16;
        for (char &letter : letters) {
            letter = static_cast<char>('a' + static_cast<unsigned char>(letter) % 26);
            latin1.push_back(static_cast<std::uint8_t>(letter) ^ ProcessMemoryScan::kMask);
            utf16.push_back(static_cast<std::uint8_t>(letter) ^ ProcessMemoryScan::kMask);
            utf16.push_back(ProcessMemoryScan::kMask);
        }
        text = QString::fromLatin1(letters.data(), static_cast<qsizetype>(letters.size()));
        sodium_memzero(letters.data(), letters.size());
        scan.addMaskedNeedle(latin1);
        scan.addMaskedNeedle(utf16);
    }
};

// The secret held as bytes, a standard text, an own copy and a decoded value, each then wiped.
void holdEverywhereAndWipe(Secret &secret) {
    QByteArray utf8 = secret.text.toUtf8();
    std::string standard(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::optional<QString> maybe = legacy_secrets::ownCopy(secret.text);
    // Decoded content nests its texts; only the values are secret.
    // Moved in, not copied: a copy made here would be the test's own leftover.
    Json decoded;
    decoded["items"][0]["password"] =
        std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    legacy_secrets::wipe(secret.text);
    legacy_secrets::wipe(utf8);
    legacy_secrets::wipe(standard);
    legacy_secrets::wipe(maybe);
    legacy_secrets::wipeTexts(decoded);
    EXPECT_FALSE(maybe.has_value());
    EXPECT_TRUE(decoded.is_null());
}

} // namespace

class LegacySecrets : public ::testing::Test {
  protected:
    // The first secret a process makes and scans leaves pieces in one-time buffers of the
    // libraries below; one made and dropped first keeps them out of the tests' counts.
    static void SetUpTestSuite() {
        Secret warmUp;
        holdEverywhereAndWipe(warmUp);
        (void)warmUp.scan.hits();
    }
};

TEST_F(LegacySecrets, AWipedTextLeavesNoCopyBehind) {
    Secret secret;
    ASSERT_GT(secret.scan.hits(), 0) << "the scan sees the secret while it is held";

    // What the migration did before: filling a copy that shares the characters detaches it and
    // leaves the secret where it was.
    {
        QString copy = secret.text;
        copy.fill(QChar(u'\0'));
        EXPECT_GT(secret.scan.hits(), 0);
    }

    // A holder of its own and the original, both wiped: nothing is left.
    QString own = legacy_secrets::ownCopy(secret.text);
    EXPECT_FALSE(own.isSharedWith(secret.text));
    legacy_secrets::wipe(secret.text);
    legacy_secrets::wipe(own);
    EXPECT_TRUE(own.isEmpty());
    EXPECT_EQ(secret.scan.hits(), 0);
}

TEST_F(LegacySecrets, WipingASharedTextLeavesTheOtherHolderItsSecret) {
    Secret secret;
    QString other = secret.text;
    legacy_secrets::wipe(other);
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(secret.text.size(), static_cast<qsizetype>(kSecretLength));
    EXPECT_NE(secret.text.at(0), QChar(u'\0'));
    legacy_secrets::wipe(secret.text);
    EXPECT_EQ(secret.scan.hits(), 0);
}

TEST_F(LegacySecrets, BytesStandardTextsAndDecodedValuesAreWipedToo) {
    Secret secret;
    holdEverywhereAndWipe(secret);
    EXPECT_EQ(secret.scan.hits(), 0);
}
