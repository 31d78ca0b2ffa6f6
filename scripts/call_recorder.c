// Records, for scripts/order-code, the program's functions in the order they are first called.
// Linked into every program of a build made with TRELVANE_RECORD_CALLS (whose code calls
// __cyg_profile_func_enter at every function's entry); idle unless TRELVANE_CALL_ORDER names a
// file. SIGUSR1 writes there the offset in the program's file of each function called so far, one
// per line in hexadecimal, first called first.
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

static uintptr_t programBase;
static uintptr_t codeBegin;
static uintptr_t codeEnd;
// One bit per byte of the program's code: whether the function starting there was called.
static unsigned char *called;
static uint32_t *order;
static size_t capacity;
static size_t count;
static const char *outputPath;

static int findProgram(struct dl_phdr_info *info, size_t size, void *data) {
    (void)size;
    (void)data;
    // The first object listed is the program itself.
    programBase = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) *header = &info->dlpi_phdr[i];
        if (header->p_type == PT_LOAD && (header->p_flags & PF_X)) {
            codeBegin = programBase + header->p_vaddr;
            codeEnd = codeBegin + header->p_memsz;
        }
    }
    return 1;
}

// Runs as a signal handler: write() only, the digits made by hand.
static void writeOrder(int signal) {
    (void)signal;
    const int file = open(outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        return;
    }
    const size_t known = __atomic_load_n(&count, __ATOMIC_ACQUIRE);
    for (size_t i = 0; i < known && i < capacity; ++i) {
        uint32_t offset = __atomic_load_n(&order[i], __ATOMIC_RELAXED);
        if (offset == 0) {
            continue; // taken by a call still being recorded
        }
        char line[16];
        int at = sizeof line;
        line[--at] = '\n';
        do {
            line[--at] = "0123456789abcdef"[offset & 15];
            offset >>= 4;
        } while (offset != 0);
        if (write(file, line + at, sizeof line - (size_t)at) < 0) {
            break;
        }
    }
    close(file);
}

__attribute__((constructor)) static void startRecording(void) {
    outputPath = getenv("TRELVANE_CALL_ORDER");
    if (outputPath == NULL) {
        return;
    }
    dl_iterate_phdr(findProgram, NULL);
    const size_t span = codeEnd - codeBegin;
    capacity = span / 16 + 1;
    order = calloc(capacity, sizeof *order);
    called = calloc(span / 8 + 1, 1);
    signal(SIGUSR1, writeOrder);
}

void __cyg_profile_func_enter(void *function, void *caller) {
    (void)caller;
    const uintptr_t at = (uintptr_t)function;
    if (called == NULL || at < codeBegin || at >= codeEnd) {
        return;
    }
    const size_t bit = at - codeBegin;
    const unsigned char mask = (unsigned char)(1u << (bit & 7));
    if (__atomic_fetch_or(&called[bit >> 3], mask, __ATOMIC_RELAXED) & mask) {
        return;
    }
    const size_t slot = __atomic_fetch_add(&count, 1, __ATOMIC_ACQ_REL);
    if (slot < capacity) {
        __atomic_store_n(&order[slot], (uint32_t)(at - programBase), __ATOMIC_RELAXED);
    }
}

void __cyg_profile_func_exit(void *function, void *caller) {
    (void)function;
    (void)caller;
}
