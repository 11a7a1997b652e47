// TWordTable: a dialect's keywords with their token codes, and the display names of the shared token kinds.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "parsers/CustomParser.h"
#include "platform/base.h"

namespace varenta {

struct TWordEntry {
    const char* Text;
    plat::Byte Code;
};

class TWordTable {
public:
    // Rows from tkFirstKeyword up are words; the others only name their codes. The first row of a code names it.
    TWordTable(const TWordEntry* Entries, std::size_t Count);
    template <std::size_t N> explicit TWordTable(const TWordEntry (&Entries)[N]) : TWordTable(Entries, N) {}

    // The code of Word, case ignored; tkIdent for a word the table lacks.
    plat::Byte Code(const std::string& Word) const;
    // The display name of Code; "<???>" when no row has it.
    std::string Name(plat::Byte Code) const;

private:
    std::unordered_map<std::string, plat::Byte, TFoldedWordHash, TFoldedWordEqual> FCodes;
    std::array<const char*, 256> FNames{};
};

} // namespace varenta
