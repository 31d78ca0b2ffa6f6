/*
 * Hands out memory from large blocks aligned to 2 MiB, by moving a pointer forward through the
 * current block. A request that does not fit maps a new block, which is trimmed to alignment and
 * advised for huge pages. Releasing a piece only lowers a shared count; when that reaches zero,
 * all blocks are unmapped together. One mutex guards the whole state.
 */
#include "utils/huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace trelvane {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr std::size_t kBlock = std::size_t(8) << 20;
constexpr std::size_t kAlign = alignof(std::max_align_t);

} // namespace

void adviseHugePages(void *data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end rounds down, so neighbouring memory is never advised. For 5
    // MiB starting at 3 MiB, the advised range is 4 to 8 MiB; a range holding no whole huge page
    // gives last <= first and is skipped.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)size;
#endif
}

namespace {

struct Block {
    char *begin;
    std::size_t size;
};

// One arena for the process: its pieces are few and large (a parser's pages), so one lock costs
// nothing beside them.
struct ArenaState {
    std::mutex lock;
    std::vector<Block> blocks;
    char *next = nullptr;
    char *end = nullptr;
    // Pieces handed out and not yet released, over all blocks.
    std::size_t live = 0;
};

ArenaState &arenaState() {
    static ArenaState state;
    return state;
}

// A block of at least `size` bytes starting on a huge-page boundary, or none.
std::optional<Block> mapBlock(std::size_t size) {
#if defined(__linux__)
    // mmap promises only ordinary page alignment, so one extra huge page is mapped and the surplus
    // cut off. For 8 MiB mapped at address 1 MiB, 10 MiB are taken, the block starts at 2 MiB, and
    // 1 MiB is unmapped at each end.
    size = (size + kHugePage - 1) & ~(kHugePage - 1);
    void *mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return std::nullopt;
    }
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > at) {
        ::munmap(mapped, aligned - at);
    }
    if (const std::uintptr_t tail = at + size + kHugePage - (aligned + size); tail > 0) {
        ::munmap(reinterpret_cast<void *>(aligned + size), tail);
    }
    adviseHugePages(reinterpret_cast<void *>(aligned), size);
    return Block{reinterpret_cast<char *>(aligned), size};
#else
    (void)size;
    return std::nullopt;
#endif
}

} // namespace

void *allocateInHugePageArena(std::size_t size) {
    // Rounding each size up keeps the next piece aligned for any standard type: with an alignment
    // of 16, 20 bytes take 32.
    size = (size + kAlign - 1) & ~(kAlign - 1);
    ArenaState &state = arenaState();
    const std::lock_guard hold(state.lock);
    // What is left of the current block is abandoned here until the whole arena empties.
    if (state.next == nullptr || static_cast<std::size_t>(state.end - state.next) < size) {
        const std::optional<Block> block = mapBlock(std::max(size, kBlock));
        if (!block) {
            return nullptr;
        }
        state.blocks.push_back(*block);
        state.next = block->begin;
        state.end = block->begin + block->size;
    }
    void *piece = state.next;
    state.next += size;
    ++state.live;
    return piece;
}

bool releaseToHugePageArena(void *piece) {
    ArenaState &state = arenaState();
    const std::lock_guard hold(state.lock);
    const auto *p = static_cast<const char *>(piece);
    bool ours = false;
    // Older blocks are searched too, since their pieces may still be in use.
    for (const Block &block : state.blocks) {
        if (p >= block.begin && p < block.begin + block.size) {
            ours = true;
            break;
        }
    }
    if (!ours) {
        return false;
    }
    // Each piece must be released exactly once, because the count alone decides when the blocks,
    // and every pointer into them, go away.
    if (--state.live == 0) {
#if defined(__linux__)
        for (const Block &block : state.blocks) {
            ::munmap(block.begin, block.size);
        }
#endif
        state.blocks.clear();
        state.next = nullptr;
        state.end = nullptr;
    }
    return true;
}

} // namespace trelvane
