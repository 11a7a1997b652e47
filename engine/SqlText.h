// The engine's SQL text routines: the reserved-word table, identifier and literal quoting, the terminator.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/Types.h"
#include "platform/base.h"

namespace varenta {

// One entry of the InterBase/Firebird word table: a word (or a token kind's display name) and its token code.
struct TIbReservedWord {
    const char* Word;
    plat::Integer Code;
};

// Token code of "<Ident>": not a reserved word.
inline constexpr plat::Integer IbIdentCode = 1;

// The 229 entries in table order; the script parser takes its token codes from it.
std::span<const TIbReservedWord> IbReservedWordTable();
// Code of the first entry equal to Word, case ignored; IbIdentCode when none is.
plat::Integer IbReservedWordCode(std::string_view Word);
// Firebird 3 reserves these words beyond the table.
std::span<const char* const> Fb3ReservedWordTable();
bool IsFb3ReservedWord(std::string_view Word);

// A name must be quoted to be taken as written: it is not a plain upper-case identifier starting with A to Z,
// or it is a reserved word (with the Firebird 3 words when Fb3Forms). False for an empty name.
bool NeedQuote(std::string_view Name, bool Fb3Forms);
// In dialect 3, a name that needs it between double quotes with inner double quotes doubled; else unchanged.
std::string QuoteName(std::string_view Name, TIBSQLDialectType Dialect, bool Fb3Forms);
// Text between single quotes, inner single quotes doubled.
std::string QuoteStr(std::string_view Text);

// Text made safe inside a /* */ comment: a "*/" in it would end the comment early and turn the rest into
// statements, so it is written "* /".
std::string CommentSafe(std::string_view Text);
// ";" CR LF; for dbSQLAnywhere CR LF "go" CR LF.
std::string TermString(TDatabaseType DatabaseType);

} // namespace varenta
