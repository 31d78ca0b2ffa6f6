// The fuzz harness fuzz/event_log.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_event_log
#include "fuzz/event_log.cpp"
#undef LLVMFuzzerTestOneInput
