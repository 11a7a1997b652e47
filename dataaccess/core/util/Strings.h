// The data-access layer's string routines: trimming, words, search and replace, the pattern matchers, the
// text <-> date helpers, identifier quoting over the SQL reserved-word list and the generated-parameter prefixes.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/convert.h"

namespace plat {
class TStringList;
}

namespace varenta {

// Positions count from 1 and 0 means "absent"; a blank is a byte <= 32 unless a routine says otherwise. Case is
// ASCII only, as everywhere in the system.

// ---------------------------------------------------------------------------------------------------------
// Identifier quoting

// The 303 reserved words, sorted by the one collation.
std::span<const std::string> DACReservedWords();
// Case-insensitive lookup in the reserved-word list.
bool IsDACReservedWord(std::string_view Word);

// A name needs double quotes in dialect 3: it begins with '"', holds a character outside A-Z, 0-9, #, $, %, _
// (a-z too with AllowLower), begins with a digit, or is a reserved word. False for "".
bool NeedsQuotes(std::string_view Name, bool AllowLower);
inline bool NeedsQuotesStrict(std::string_view Name) {
    return NeedsQuotes(Name, false);
}
inline bool NeedsQuotesLower(std::string_view Name) {
    return NeedsQuotes(Name, true);
}
// Dialect 1: trimmed and upper-cased. Else upper-cased when no quotes are needed; a name that needs them comes
// back unchanged when empty or already beginning with '"', else in double quotes (inner ones doubled).
std::string IdentifierForDialect(plat::Integer Dialect, std::string_view Name, bool AllowLower = false);
// Dialect 1: trimmed and upper-cased. Else in double quotes (inner ones doubled) when NeedsQuotesStrict says so
// (a name that begins with '"' is wrapped again), else unchanged.
std::string QuoteIdentifierIfNeeded(plat::Integer Dialect, std::string_view Name);

// Names of generated parameters: at least five characters, "_" fourth, OLD / NEW / MAS first in either case.
bool IsOldParamName(std::string_view Name);
bool IsNewParamName(std::string_view Name);
bool IsMasParamName(std::string_view Name);

// ---------------------------------------------------------------------------------------------------------
// Trimming, substrings, words

std::string TrimBlanks(std::string_view S);
void TrimInPlace(std::string& S);
void TrimRightInPlace(std::string& S);
// First and last positions of non-blank characters; false (both 0) when there are none.
bool TrimBounds(std::string_view S, plat::Integer& First, plat::Integer& Last);
bool IsAllBlank(std::string_view S);
// Length of a zero-terminated string (0 for nullptr); the second without trailing blanks.
plat::Integer ZStrLen(const char* S);
plat::Integer ZStrTrimmedLen(const char* S);
// Count characters from Position, clipped to the text; "" when Position is past the end or Count <= 0.
std::string SubStr(std::string_view S, plat::Integer Position, plat::Integer Count);
void SubStrInto(std::string& Target, std::string_view S, plat::Integer Position, plat::Integer Count);
// Text after the first "=", "" without one.
std::string ValueAfterEqual(std::string_view S);
// Splits at the first "="; without one the whole text is the name and the value is "".
void SplitNameValue(std::string_view S, std::string& Name, std::string& Value);
// The inner text when S, ignoring blanks, tabs, LF and CR at either end, is enclosed in one pair of '"' or '\''.
std::string DequoteStr(std::string_view S);
plat::Integer CharPos(char C, std::string_view S);
plat::Integer CharPosFrom(char C, std::string_view S, plat::Integer Start);
// Smallest position at which any of Chars occurs; 0 when none does.
plat::Integer FirstPosOfChars(std::string_view Chars, std::string_view S);
plat::Integer PosNoCase(std::string_view Sub, std::string_view S);
// Sub at or after Start and ending at or before Limit (Limit <= 0: the whole text).
plat::Integer PosFrom(std::string_view Sub, std::string_view S, plat::Integer Start, plat::Integer Limit = 0);
// First occurrence whose preceding character (if any) is in LeftSet and whose following character is in
// RightSet or the end; IgnoreCase compares upper-cased.
plat::Integer PosWholeWord(std::string_view Sub, std::string_view S, std::string_view LeftSet,
                           std::string_view RightSet, bool IgnoreCase);

// ---------------------------------------------------------------------------------------------------------
// Replacing and case

// Occurrences never overlap and inserted text is never searched again; an empty Old changes nothing.
std::string ReplaceAll(std::string_view S, std::string_view Old, std::string_view New);
// The same, ignoring case; the unmatched stretches keep their case.
std::string ReplaceAllCase(std::string_view S, std::string_view Old, std::string_view New);
std::string RepeatChar(char C, plat::Integer N);
std::string AsciiUpper(std::string_view S);
void LowerInPlace(std::string& S);
// Upper-cases From..To (1-based, inclusive); To 0 or past the end means to the end.
void UpperRangeInPlace(std::string& S, plat::Integer From, plat::Integer To);
// Exact: plain equality. Else equal lengths and every pair equal or differing in ASCII case only.
bool AsciiSameText(std::string_view A, std::string_view B, bool Exact);
bool SameStrOptCase(std::string_view A, std::string_view B, bool IgnoreCase);
bool StrInList(std::string_view S, std::initializer_list<std::string_view> List);
inline const std::string& ChooseStr(bool Flag, const std::string& A, const std::string& B) {
    return Flag ? A : B;
}
// Words are maximal runs of characters outside Delimiters. N counts from 1; "" when there are fewer words,
// except that word 1 of a text without words is the whole text.
std::string NthWord(plat::Integer N, std::string_view S, std::string_view Delimiters);
plat::Integer CountWords(std::string_view S, std::string_view Delimiters);

// ---------------------------------------------------------------------------------------------------------
// String lists

bool AllLinesBlank(const plat::TStringList& List);
void RemoveBlankLines(plat::TStringList& List);
// Index of the first line WildcardMatch matches against Mask (both upper-cased with IgnoreCase); -1 when none.
plat::Integer FirstMatchingLine(const plat::TStringList& List, std::string_view Mask, bool IgnoreCase);
// Result gets every line of A, with its object, that B does not hold.
void StringListDifference(const plat::TStringList& A, const plat::TStringList& B, plat::TStringList& Result);

// ---------------------------------------------------------------------------------------------------------
// Pattern matching, both in O(length x pattern length) time

// SQL LIKE without escape: '%' any run (also none), '_' exactly one character, other bytes exactly.
bool LikeMatch(std::string_view Text, std::string_view Pattern);
// Either side may hold '*' (any run) and '?' (one character); runs of '*' and a '?' right after a '*' count as
// one '*'. Other characters compare exactly.
bool WildcardMatch(std::string_view A, std::string_view B);

// ---------------------------------------------------------------------------------------------------------
// Dates (read through settings copies; the global settings never change)

plat::TDateTime TextToDateWithFormat(std::string_view Text, std::string_view Format);
// Rewrites a date-time (Kind 0), date (1) or time (2) literal in the current format; see the README.
std::string ToCurrentDateFormat(std::string_view Text, plat::Integer Kind);

} // namespace varenta
