// The fuzz harness fuzz/keepass_xml.cpp, built into this test program under its own name.
#define LLVMFuzzerTestOneInput fuzz_keepass_xml
#include "fuzz/keepass_xml.cpp"
#undef LLVMFuzzerTestOneInput
