// The fuzz harness fuzz/json_readers.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_json_readers
#include "fuzz/json_readers.cpp"
#undef LLVMFuzzerTestOneInput
