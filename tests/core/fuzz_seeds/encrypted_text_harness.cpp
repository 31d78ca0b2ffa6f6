// The fuzz harness fuzz/encrypted_text.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_encrypted_text
#include "fuzz/encrypted_text.cpp"
#undef LLVMFuzzerTestOneInput
