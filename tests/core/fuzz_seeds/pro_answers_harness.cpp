// The fuzz harness fuzz/pro_answers.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_pro_answers
#include "fuzz/pro_answers.cpp"
#undef LLVMFuzzerTestOneInput
