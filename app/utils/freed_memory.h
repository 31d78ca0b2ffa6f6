#pragma once
// Gives the memory freed by bursts of short-lived allocations (rating thousands of passwords,
// building the trees of a large vault) back to the system, where the allocator would otherwise
// keep it for the process.

namespace trelvane::app {

// A little later, once: the work that asked is followed by more of the same (the screens build
// what they keep after a new state), and one release covers all of it.
void releaseFreedMemorySoon();

} // namespace trelvane::app
