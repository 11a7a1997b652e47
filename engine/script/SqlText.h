// The engine's SQL text routines: the reserved-word table, identifier and literal quoting, the terminator.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Types.h"
#include "platform/base.h"

namespace varenta {

// The line break of every written statement and comment, whatever the platform.
inline const std::string CRLF = plat::sLineBreak;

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

// A name made of A to Z first, then A to Z, 0 to 9, "_" and "$": the server reads it unquoted as written.
// An empty name is plain.
bool IsPlainName(std::string_view Name);
// A name must be quoted to be taken as written: it is not a plain name, or it is a reserved word (with the
// Firebird 3 words when Fb3Forms). False for an empty name.
bool NeedQuote(std::string_view Name, bool Fb3Forms);
// In dialect 3, a name that needs it between double quotes with inner double quotes doubled; else unchanged.
std::string QuoteName(std::string_view Name, TIBSQLDialectType Dialect, bool Fb3Forms);
// Text between single quotes, inner single quotes doubled.
std::string QuoteStr(std::string_view Text);

// Text made safe inside a /* */ comment: a "*/" in it would end the comment early and turn the rest into
// statements, so it is written "* /".
std::string CommentSafe(std::string_view Text);

// Text kept from a source (a check condition) that ends inside a "--" comment gets a line break, which ends the
// comment: whatever is written after the text would be commented out otherwise. Other text stays as it is.
std::string EndLineComment(std::string_view Text);

// Script text as isql-fb reads it. A statement ends at the terminator in force, outside string literals, quoted
// names, "/* */" comments and "--" comments (which run to the next LF; a CR alone does not end them); a NUL
// byte ends what isql reads of its line; "SET TERM x" makes x the terminator. A statement of blanks and
// comments alone is none.
class TIsqlReader {
public:
    explicit TIsqlReader(std::string Term = ";");

    // Reads Text on from where the last call stopped.
    void Read(std::string_view Text);
    // The statements completed so far, each up to its terminator, trimmed, comments kept.
    const std::vector<std::string>& Statements() const { return FStatements; }
    const std::string& Term() const { return FTerm; }
    // Inside a literal, a quoted name or a comment, or past the last terminator with more than blanks and
    // comments: what follows would not start a statement of its own.
    bool Open() const;

private:
    enum class TState : std::uint8_t { Code, Literal, QuotedName, BlockComment, LineComment, RestOfLine };
    void EndStatement();

    std::string FTerm;
    std::vector<std::string> FStatements;
    std::string FPending;      // the statement being read, comments kept
    bool FPendingCode = false; // it holds more than blanks and comments
    TState FState = TState::Code;
    TState FAfterLine = TState::Code; // where a NUL's cut-off line goes on
};

// The piece of script Text, written where Term is in force and a statement may start, holds at most one
// statement (none when Comment) and ends with nothing open; and it carries no NUL byte, which would make isql
// read the rest of the line, and perhaps of the script, otherwise than it stands. A text that fails was built
// from a name, description or definition that would become SQL of its own: it must not be written.
bool IsWholeStatement(std::string_view Text, std::string_view Term, bool Comment = false);
// ";" CR LF; for dbSQLAnywhere CR LF "go" CR LF.
std::string TermString(TDatabaseType DatabaseType);

} // namespace varenta
