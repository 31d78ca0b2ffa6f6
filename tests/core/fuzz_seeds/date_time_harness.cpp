// The fuzz harness fuzz/date_time.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_date_time
#include "fuzz/date_time.cpp"
#undef LLVMFuzzerTestOneInput
