// Byte-string routines: trimming, ASCII case, the one collation, 1-based positions, line breaks, UTF-8 <-> UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "platform/base.h"

namespace plat {

// A blank is any byte <= 32; bytes >= 0x80 never are.
inline bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Case means A-Z/a-z only, in the Ansi variants too: bytes >= 0x80 are never changed (that would corrupt UTF-8).
inline char UpCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char LowCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);

// Comparisons answer -1, 0 or 1.
// Case-sensitive order: unsigned bytes.
int CompareStr(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);
// The collation: unsigned bytes after folding A-Z to a-z ("A$" < "A1" < "A_B" < "AB"; "users" = "USERS").
int CompareText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// 1-based positions. Pos and PosEx answer 0 when sub is absent or empty; PosEx searches from index `from`
// (outside 1..Length(s) -> 0).
Integer Pos(std::string_view sub, std::string_view s);
Integer PosEx(std::string_view sub, std::string_view s, Integer from = 1);
// At most count bytes from index; index < 1 counts as 1, ranges are clipped, count <= 0 gives "".
std::string Copy(std::string_view s, Integer index, Integer count);
// Removes up to count bytes from index; index outside 1..Length(s) or count <= 0 changes nothing.
void Delete(std::string& s, Integer index, Integer count);
// Inserts sub before index; index < 1 counts as 1, beyond the end appends.
void Insert(std::string_view sub, std::string& s, Integer index);
// n copies of c; n <= 0 gives "".
std::string StringOfChar(char c, Integer n);

// CR LF, LF CR, lone CR and lone LF each become one CR LF.
std::string AdjustLineBreaks(std::string_view s);

// UTF-8 <-> UTF-16 with surrogate-escape, so every byte string survives the round trip: each byte b of an
// invalid sequence (overlong forms, encoded surrogates, values above U+10FFFF, stray or missing continuation
// bytes) decodes to U+DC00 + b and encodes back to b. Any other lone surrogate encodes as U+FFFD.
WideString UTF8Decode(std::string_view s);
std::string UTF8Encode(std::u16string_view s);
// The length and code point of the well-formed UTF-8 sequence at s[i] (i < s.size()); 0 when none starts there.
std::size_t UTF8DecodeChar(std::string_view s, std::size_t i, char32_t& cp);
// Appends the UTF-8 form of a code point up to U+10FFFF.
void UTF8AppendChar(std::string& out, char32_t cp);
// Whether s is well-formed UTF-8 throughout; otherwise the offset of the first byte that starts no sequence.
bool IsUTF8(std::string_view s, std::size_t* badAt = nullptr);

} // namespace plat
