// The fuzz harness fuzz/uri.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_uri
#include "fuzz/uri.cpp"
#undef LLVMFuzzerTestOneInput
