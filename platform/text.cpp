// Byte-string routines.
#include "platform/text.h"

#include <algorithm>

namespace plat {

namespace {

// Index of the first byte that is not blank under IsBlank; s.size() when s is empty or all blank.
std::size_t FirstNonBlank(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return i;
}

// One past the last non-blank byte, so s.substr(0, result) drops the trailing blanks; 0 when s is
// empty or all blank.
std::size_t EndOfNonBlank(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return n;
}

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Compares byte by byte after folding each side, reading folded bytes as unsigned so bytes >= 0x80
// sort after all ASCII. When one string is a prefix of the other, the shorter comes first: "ab"
// against "abc" gives -1.
template <class Fold> int CompareFolded(std::string_view a, std::string_view b, Fold fold) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = static_cast<unsigned char>(fold(a[i]));
        int cb = static_cast<unsigned char>(fold(b[i]));
        if (ca != cb) return Sign(ca - cb);
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

// The all-blank case returns here because EndOfNonBlank gives 0 there, which lies before b, so the
// length would wrap. For "  ab " b is 2 and the end is 4, giving "ab".
std::string Trim(std::string_view s) {
    std::size_t b = FirstNonBlank(s);
    if (b == s.size()) return {};
    return std::string(s.substr(b, EndOfNonBlank(s) - b));
}

std::string TrimLeft(std::string_view s) {
    return std::string(s.substr(FirstNonBlank(s)));
}

std::string TrimRight(std::string_view s) {
    return std::string(s.substr(0, EndOfNonBlank(s)));
}

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpCase(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowCase(c);
    return r;
}

std::string AnsiUpperCase(std::string_view s) {
    return UpperCase(s);
}
std::string AnsiLowerCase(std::string_view s) {
    return LowerCase(s);
}

int CompareStr(std::string_view a, std::string_view b) {
    return CompareFolded(a, b, [](char c) { return c; });
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
    return CompareStr(a, b);
}

int CompareText(std::string_view a, std::string_view b) {
    // Folding to lower rather than upper case is what puts '_' (0x5F) before every letter: "AB"
    // folds to "ab", and 'b' is 0x62.
    return CompareFolded(a, b, LowCase);
}

int AnsiCompareText(std::string_view a, std::string_view b) {
    return CompareText(a, b);
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    return SameText(a, b);
}

Integer Pos(std::string_view sub, std::string_view s) {
    return PosEx(sub, s, 1);
}

Integer PosEx(std::string_view sub, std::string_view s, Integer from) {
    // Turns the 1-based from into a 0-based search start and the 0-based hit back into 1-based:
    // PosEx("b", "abcb", 3) searches from offset 2, finds offset 3 and answers 4.
    if (sub.empty() || from < 1 || static_cast<std::size_t>(from) > s.size()) return 0;
    std::size_t p = s.find(sub, static_cast<std::size_t>(from) - 1);
    return p == std::string_view::npos ? 0 : static_cast<Integer>(p + 1);
}

std::string Copy(std::string_view s, Integer index, Integer count) {
    if (index < 1) index = 1;
    // index is clamped to 1 before the range test, and substr clips count at the end:
    // Copy("hello", 4, 10) gives "lo", Copy("hello", 0, 2) gives "he".
    if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
    return std::string(s.substr(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count)));
}

void Delete(std::string& s, Integer index, Integer count) {
    if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
    s.erase(static_cast<std::size_t>(index) - 1, static_cast<std::size_t>(count));
}

void Insert(std::string_view sub, std::string& s, Integer index) {
    std::size_t at = index < 1 ? 0 : std::min(static_cast<std::size_t>(index) - 1, s.size());
    s.insert(at, sub);
}

std::string StringOfChar(char c, Integer n) {
    return n <= 0 ? std::string() : std::string(static_cast<std::size_t>(n), c);
}

std::string AdjustLineBreaks(std::string_view s) {
    std::string r;
    // The extra sixteenth leaves room for the CR added when a lone LF becomes CR LF.
    r.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\r' && c != '\n') {
            r += c;
            continue;
        }
        // A CR LF or LF CR pair is one break.
        char other = c == '\r' ? '\n' : '\r';
        // Only two different break bytes merge: "\n\r\n" is an LF CR pair and then a lone LF,
        // giving two CR LFs; "\r\r" also gives two.
        if (i + 1 < s.size() && s[i + 1] == other) ++i;
        r += "\r\n";
    }
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// UTF-8 <-> UTF-16

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

// The lead byte fixes the length; each case checks that the bytes are present and are
// continuations. Leads run only from 0xC2 to 0xF4, and second-byte tests reject the overlong,
// surrogate and over-U+10FFFF forms the lead cannot exclude. Example: C3 A9 gives (0x03 << 6) |
// 0x29 = U+00E9, length 2.
std::size_t UTF8DecodeChar(std::string_view s, std::size_t i, char32_t& cp) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = at(i);
    std::size_t left = s.size() - i;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !IsContinuation(at(i + 1))) return 0;
        cp = static_cast<char32_t>((b0 & 0x1F) << 6 | (at(i + 1) & 0x3F));
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2))) return 0;
        unsigned char b1 = at(i + 1);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 >= 0xA0) return 0; // encoded surrogate
        cp = static_cast<char32_t>((b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (at(i + 2) & 0x3F));
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2)) || !IsContinuation(at(i + 3)))
            return 0;
        unsigned char b1 = at(i + 1);
        if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && b1 >= 0x90) return 0; // above U+10FFFF
        cp =
            static_cast<char32_t>((b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (at(i + 2) & 0x3F) << 6 | (at(i + 3) & 0x3F));
        return 4;
    }
    return 0; // C0, C1 (always overlong), F5..FF, or a stray continuation byte
}

// cp is used as given; the caller keeps it at or below U+10FFFF. Example: U+20AC gives E2 82 AC,
// from 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C.
void UTF8AppendChar(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsUTF8(std::string_view s, std::size_t* badAt) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Runs of ASCII, nearly all of a script, are passed a byte at a time without decoding.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = UTF8DecodeChar(s, i, cp);
        if (n == 0) {
            if (badAt) *badAt = i;
            return false;
        }
        i += n;
    }
    return true;
}

WideString UTF8Decode(std::string_view s) {
    WideString r;
    // Each input byte yields at most one UTF-16 unit (a four-byte sequence yields two), so
    // s.size() units always suffice.
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t n = UTF8DecodeChar(s, i, cp);
        if (n == 0) {
            // Escape one byte and resynchronise at the next: the following bytes get their own chance.
            r += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(s[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // giving D800 + 0x3D = U+D83D and DC00 + 0x200 = U+DE00.
            r += static_cast<char16_t>(0xD800 + (cp >> 10));
            r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            r += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return r;
}

std::string UTF8Encode(std::u16string_view s) {
    std::string r;
    // ASCII (most of a script) narrowed in one pass; the rest from the first other unit on.
    std::size_t i = 0;
    while (i < s.size() && s[i] < 0x80) ++i;
    r.resize(i);
    for (std::size_t k = 0; k < i; ++k) r[k] = static_cast<char>(s[k]);
    if (i == s.size()) return r;
    r.reserve(s.size() + s.size() / 2);
    for (; i < s.size(); ++i) {
        char32_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            UTF8AppendChar(r, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            r += static_cast<char>(u - 0xDC00); // an escaped byte
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            UTF8AppendChar(r, 0xFFFD);
        } else {
            UTF8AppendChar(r, u);
        }
    }
    return r;
}

} // namespace plat
