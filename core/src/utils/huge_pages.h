#pragma once
// Memory written once in tens of megabytes (a file read whole, a parser's tree): on a machine
// where each first touch of a 4 KiB page costs microseconds, backing it with 2 MiB pages turns
// thousands of faults into a few dozen.

#include <cstddef>

namespace trelvane {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages when
// they are first touched. Only advice: nothing changes where the system does not take it.
void adviseHugePages(void *data, std::size_t size);

// One arena of blocks advised for huge pages, for a burst of allocations that all end together
// (a parsed document): its pieces are handed out in order and its blocks given back to the system
// once every piece is released. Null when no block could be mapped.
void *allocateInHugePageArena(std::size_t size);
// False when `piece` is not the arena's (nothing was done).
bool releaseToHugePageArena(void *piece);

} // namespace trelvane
