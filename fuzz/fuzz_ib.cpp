// Fuzz target for TIbExParser, which parses bodies: byte 0 links a comparison tool (bit 0) and picks its server
// (bits 1 to 4), the rest is a script; FuzzParse.h's ParseTwice runs it.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzParse.h"
#include "parsers/IbExParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzparse::QuietHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    return fuzzparse::ParseTwice<varenta::TIbExParser>(Data, Size);
}
