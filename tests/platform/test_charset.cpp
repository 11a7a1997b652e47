// Character sets of script texts: names and aliases, decoding into UTF-8, the bytes a set leaves undefined, and
// encoding back.
#include <gtest/gtest.h>

#include <string>

#include "platform/charset.h"

namespace {

using plat::TCharSet;

// Looks the set up and decodes Bytes, adding a failure that names the refused offset when the set
// is missing or Decode fails; whatever sits in out is returned anyway, so the caller's comparison
// fails as well.
std::string Decoded(const char* Set, const std::string& Bytes) {
    const TCharSet* set = TCharSet::Find(Set);
    EXPECT_NE(set, nullptr) << Set;
    std::string out;
    std::size_t bad = 0;
    if (!set || !set->Decode(Bytes, out, bad)) ADD_FAILURE() << Set << " refused byte " << bad;
    return out;
}

// Spellings that differ in case, underscores or hyphens, and aliases, all reach one set, which
// reports its canonical name.
TEST(CharSet, NamesAndAliasesFindOneSet) {
    struct Case {
        const char* name;
        const char* found;
    };
    for (const Case& c :
         {Case{"WIN1251", "WIN1251"}, Case{"win_1251", "WIN1251"}, Case{"Latin1", "ISO8859_1"},
          Case{"ANSI", "ISO8859_1"}, Case{"UTF-8", "UTF8"}, Case{"utf8", "UTF8"}, Case{"SQL_TEXT", "UNICODE_FSS"},
          Case{"BINARY", "OCTETS"}, Case{"NONE", "NONE"}, Case{"KOI8R", "KOI8R"}, Case{"ISO-8859-5", "ISO8859_5"},
          Case{"DOS_866", "DOS866"}, Case{"USASCII", "ASCII"}}) {
        const TCharSet* set = TCharSet::Find(c.name);
        ASSERT_NE(set, nullptr) << c.name;
        // Name() gives the canonical spelling, never the one searched for.
        EXPECT_EQ(set->Name(), c.found) << c.name;
    }
    // Multi-byte sets other than UTF-8 are not read here, and a name is not a prefix.
    for (const char* name : {"SJIS_0208", "BIG_5", "GB_2312", "KLINGON", "WIN125", "WIN12511", ""})
        EXPECT_EQ(TCharSet::Find(name), nullptr) << name;
}

TEST(CharSet, DecodesIntoUtf8) {
    struct Case {
        const char* set;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"WIN1251", "\xCE\xF8\xE8\xE1\xEA\xE0 'x'", "Ошибка 'x'"},
        {"WIN1251", "\xA8\xB8\xB9", "Ёё№"},
        {"WIN1252", "caf\xE9 \x80 \x9F", "café € Ÿ"},
        {"ISO8859_1", "\xE9\x80\xFF", "é\xC2\x80ÿ"},
        {"KOI8R", "\xEF\xDB\xC9\xC2\xCB\xC1", "Ошибка"},
        {"ISO8859_5", "\xBE\xE8\xD8\xD1\xDA\xD0", "Ошибка"},
        {"DOS866", "\x8E\xE8\xA8\xA1\xAA\xA0", "Ошибка"},
        {"UTF8", "Ошибка \xF0\x9F\x98\x80", "Ошибка \xF0\x9F\x98\x80"},
        {"ASCII", "plain", "plain"},
        // NUL and control bytes are characters of every set.
        {"WIN1251", std::string("a\0\x01\x7F", 4), std::string("a\0\x01\x7F", 4)},
    };
    // Each case goes through Decoded, so a refused byte shows as a failure with its offset, not
    // only as a wrong string.
    for (const Case& c : cases) EXPECT_EQ(Decoded(c.set, c.bytes), c.utf8) << c.set;
}

// NONE and OCTETS leave bytes as they are both ways, even bytes above 127 that no table maps, and
// they say so through KeepsBytes.
TEST(CharSet, KeepingSetsPassBytesThrough) {
    const std::string bytes = "\xCE\xF8\xFF\x80 'x'";
    for (const char* name : {"NONE", "OCTETS"}) {
        const TCharSet* set = TCharSet::Find(name);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->KeepsBytes());
        EXPECT_EQ(Decoded(name, bytes), bytes);
        std::string out;
        EXPECT_TRUE(set->Encode(bytes, out));
        EXPECT_EQ(out, bytes);
    }
    // UTF8 does not keep bytes: it checks them, so the refusals below apply to it.
    EXPECT_FALSE(TCharSet::Find("UTF8")->KeepsBytes());
}

// The first byte that is no character of the set stops the decode at its offset.
TEST(CharSet, UndefinedBytesAreRefusedAtTheirOffset) {
    // badAt is the offset of the first byte of the sequence Decode refuses; for UTF-8 the two
    // Cyrillic letters take two bytes each, so the broken lead byte after them is at 4.
    struct Case {
        const char* set;
        std::string bytes;
        std::size_t badAt;
    };
    const Case cases[] = {
        {"WIN1251", "ab\x98", 2},        {"WIN1252", "\xE9\x81", 1}, {"WIN1252", "x\x8D", 1}, {"ASCII", "ab\x80", 2},
        {"ISO8859_6", "\xC7\xA1", 1},    {"UTF8", "Ош\xC3\x28", 4},  {"UTF8", "\xC0\x80", 0}, // overlong
        {"UTF8", "a\xED\xA0\x80", 1},                                                         // an encoded surrogate
        {"UTF8", "ab\xD0", 2},                                                                // cut off at the end
        {"UTF8", "\xF4\x90\x80\x80", 0},                                                      // above U+10FFFF
        {"UTF8", "\xCE\xF8\xE8\xE1", 0},                                                      // WIN1251 bytes
        {"UNICODE_FSS", "\x80", 0},
    };
    for (const Case& c : cases) {
        const TCharSet* set = TCharSet::Find(c.set);
        ASSERT_NE(set, nullptr) << c.set;
        std::string out;
        // Starting from 99 rather than 0 keeps a Decode that never writes the offset from passing
        // the cases that expect 0.
        std::size_t bad = 99;
        EXPECT_FALSE(set->Decode(c.bytes, out, bad)) << c.set;
        EXPECT_EQ(bad, c.badAt) << c.set << " " << c.bytes;
    }
}

// Encoding gives back the bytes each character was decoded from, in every single-byte set.
TEST(CharSet, EncodeIsTheInverseOfDecode) {
    for (const char* name :
         {"WIN1250", "WIN1251",   "WIN1252",   "WIN1253",   "WIN1254",   "WIN1255",   "WIN1256",    "WIN1257",
          "WIN1258", "ISO8859_1", "ISO8859_2", "ISO8859_5", "ISO8859_7", "ISO8859_8", "ISO8859_13", "KOI8R",
          "KOI8U",   "DOS437",    "DOS850",    "DOS866",    "CYRL",      "TIS620"}) {
        const TCharSet* set = TCharSet::Find(name);
        ASSERT_NE(set, nullptr) << name;
        int defined = 0;
        // Byte 0 is left out here; the NUL case in the decoding test shows it as a character of
        // WIN1251.
        for (int b = 1; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            std::string utf8, back;
            std::size_t bad = 0;
            // Only defined bytes must come back; undefined ones are the subject of the refusal
            // test.
            if (!set->Decode(byte, utf8, bad)) continue;
            ++defined;
            EXPECT_TRUE(set->Encode(utf8, back)) << name << " " << b;
            EXPECT_EQ(back, byte) << name << " " << b;
        }
        // More than 200 of the 255 bytes must decode, so a table that refuses nearly everything
        // cannot pass the round trip by skipping.
        EXPECT_GT(defined, 200) << name;
    }
    std::string out;
    // A character the set has no byte for makes Encode fail rather than write a substitute.
    EXPECT_FALSE(TCharSet::Find("WIN1251")->Encode("é", out));
    EXPECT_FALSE(TCharSet::Find("ISO8859_1")->Encode("Ж", out));
    // 0xFF alone is never valid UTF-8, so Encode refuses input that is not UTF-8.
    EXPECT_FALSE(TCharSet::Find("WIN1251")->Encode("\xFF", out));
}

} // namespace
