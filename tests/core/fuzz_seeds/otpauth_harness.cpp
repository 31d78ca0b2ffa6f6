// The fuzz harness fuzz/otpauth.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_otpauth
#include "fuzz/otpauth.cpp"
#undef LLVMFuzzerTestOneInput
