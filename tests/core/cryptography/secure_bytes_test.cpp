/*
 * Takes one 16-byte buffer through its life: a move empties the source, reading works under
 * read-only protection, and wiping, done once writable again, zeroes the bytes but keeps the
 * length.
 */
#include "cryptography/secure_bytes.h"

#include <gtest/gtest.h>

using namespace trelvane;

TEST(SecureBytesTest, HoldsMovesAndWipes) {
    auto key = SecureBytes::fromByteArray(QByteArray("0123456789abcdef"));
    ASSERT_EQ(key.size(), 16u);
    EXPECT_EQ(key.toByteArray(), QByteArray("0123456789abcdef"));

    SecureBytes moved = std::move(key);
    EXPECT_TRUE(key.empty());
    EXPECT_EQ(moved.data()[0], '0');

    moved.protectReadOnly();
    EXPECT_EQ(moved.data()[15], 'f');
    moved.protectReadWrite();
    moved.wipe();
    EXPECT_EQ(moved.toByteArray(), QByteArray(16, '\0'));
    EXPECT_TRUE(SecureBytes().toByteArray().isEmpty());
}
