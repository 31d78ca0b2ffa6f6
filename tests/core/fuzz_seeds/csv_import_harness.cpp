// The fuzz harness fuzz/csv_import.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_csv_import
#include "fuzz/csv_import.cpp"
#undef LLVMFuzzerTestOneInput
