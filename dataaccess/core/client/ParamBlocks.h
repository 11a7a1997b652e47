// The database and transaction parameter blocks built from name=value lines, and DACReallocMem.
#pragma once

#include <cstddef>
#include <string>

#include "platform/stringlist.h"

namespace varenta {

// Both builders trim every line in place as they go. An unknown or unsupported item raises its client error at
// the first such line (8, 9 for a DPB; 10, 11 for a TPB); the lines before it stay trimmed and Block is left as
// it was. A string value longer than 255 bytes raises EDACClientError (SQLCode -1); a non-numeric integer value
// EConvertError.
void GenerateDPB(plat::TStrings& Lines, std::string& Block);
void GenerateTPB(plat::TStrings& Lines, std::string& Block);

// Item code of a name (without prefix, lower case), 0 when unknown; and the name of a code, "" outside.
plat::Integer DPBCode(std::string_view Name);
plat::Integer TPBCode(std::string_view Name);
const std::string& DPBName(plat::Integer Code);
const std::string& TPBName(plat::Integer Code);

// Allocates Buffer when null, else resizes it to NewSize; bytes from OldSize on are zeroed when it grows. The
// buffer is released with std::free.
void DACReallocMem(void*& Buffer, std::size_t OldSize, std::size_t NewSize);

} // namespace varenta
