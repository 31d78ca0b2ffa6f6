#include "utils/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether the page holding `address` is mapped in this process.
bool mapped(const void *address) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void *start = reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
    unsigned char resident = 0;
    return ::mincore(start, page, &resident) == 0;
}

TEST(HugePageArena, PiecesAreAlignedApartAndGivenBackTogether) {
    const std::vector<std::size_t> sizes{1, 40, 32768, std::size_t(16) << 20, 24};
    std::vector<std::pair<char *, std::size_t>> pieces;
    for (const std::size_t size : sizes) {
        auto *piece = static_cast<char *>(trelvane::allocateInHugePageArena(size));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % alignof(std::max_align_t), 0u);
        std::memset(piece, 0x5a, size);
        for (const auto &[other, otherSize] : pieces) {
            EXPECT_TRUE(piece + size <= other || other + otherSize <= piece);
        }
        pieces.emplace_back(piece, size);
    }
    // Every piece still holds what was written into it.
    for (const auto &[piece, size] : pieces) {
        EXPECT_EQ(piece[0], 0x5a);
        EXPECT_EQ(piece[size - 1], 0x5a);
    }

    void *elsewhere = std::malloc(64);
    EXPECT_FALSE(trelvane::releaseToHugePageArena(elsewhere));
    std::free(elsewhere);

    // Held while any piece is: the blocks go back to the system with the last one.
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
        EXPECT_TRUE(trelvane::releaseToHugePageArena(pieces[k].first));
    }
    EXPECT_TRUE(mapped(pieces.front().first));
    EXPECT_TRUE(trelvane::releaseToHugePageArena(pieces.back().first));
    for (const auto &[piece, size] : pieces) {
        EXPECT_FALSE(mapped(piece));
    }
    EXPECT_FALSE(trelvane::releaseToHugePageArena(pieces.front().first));
}

} // namespace
