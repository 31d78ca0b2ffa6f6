/*
 * Merges requests made within the delay into one heap trim, done with glibc only; the timer needs
 * the calling thread's event loop.
 */
#include "app/utils/freed_memory.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace trelvane::app {

namespace {

constexpr int kDelayMs = 1500;
bool g_pending = false;

} // namespace

void releaseFreedMemorySoon() {
    if (g_pending) {
        return;
    }
    g_pending = true;
    QTimer::singleShot(kDelayMs, [] {
        g_pending = false;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    });
}

} // namespace trelvane::app
