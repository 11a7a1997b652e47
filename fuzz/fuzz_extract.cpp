// Fuzz target for TIBScriptExtract: the input is written to a file and extracted twice into one structure; both
// runs give the same census and a sound structure, and no exception leaves ExtractDatabase.
#include "fuzz/FuzzExtract.h"
#include "parsers/ScriptExtract.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzparse::QuietHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    fuzzparse::ExtractTwice<varenta::TIBScriptExtract>("extract", Data, Size);
    return 0;
}
