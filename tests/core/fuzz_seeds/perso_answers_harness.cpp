// The fuzz harness fuzz/perso_answers.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_perso_answers
#include "fuzz/perso_answers.cpp"
#undef LLVMFuzzerTestOneInput
