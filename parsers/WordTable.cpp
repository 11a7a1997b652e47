// The word tables of the dialect parsers.
#include "parsers/WordTable.h"

#include "parsers/CustomParser.h"
#include "platform/text.h"

namespace varenta {

TWordTable::TWordTable(const TWordEntry* Entries, std::size_t Count) {
    for (std::size_t i = 0; i < Count; ++i) {
        const TWordEntry& e = Entries[i];
        // Only keyword rows go into the lookup, and emplace ignores a later row with the same
        // text.
        if (e.Code >= tkFirstKeyword) FCodes.emplace(e.Text, e.Code);
        // The first row of a code names it, so a later synonym maps to the code without renaming
        // it.
        if (!FNames[e.Code]) FNames[e.Code] = e.Text;
    }
}

plat::Byte TWordTable::Code(const std::string& Word) const {
    auto it = FCodes.find(std::string_view(Word));
    return it == FCodes.end() ? tkIdent : it->second;
}

std::string TWordTable::Name(plat::Byte Code) const {
    return FNames[Code] ? FNames[Code] : UnknownTokenName;
}

} // namespace varenta
