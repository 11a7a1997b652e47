// Engine text through BSTRs: every byte string survives kt::ToBstr and kt::FromBstr; a lone surrogate a host
// wrote comes back as U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kt/OleText.h"
#include "kt/OleVariant.h"

namespace {

std::string RoundTrip(const std::string& Text) {
    BSTR b = kt::ToBstr(Text);
    std::string back = kt::FromBstr(b);
    ktSysFreeString(b);
    return back;
}

TEST(FrameworkText, EveryByteStringSurvivesTheRoundTrip) {
    const std::string texts[] = {
        "caf\xE9",                          // WIN1251/Latin-1 byte: no UTF-8
        "\xC3\xA9",                         // UTF-8
        std::string("a\0b", 3),             // an embedded NUL
        "it's \"quoted\"",                  // quotes and apostrophes
        "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", // Cyrillic in UTF-8
        "",
    };
    for (const std::string& t : texts) EXPECT_EQ(RoundTrip(t), t);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(RoundTrip(one), one) << b;
    }
    // The NUL counts in the BSTR's length.
    BSTR b = kt::ToBstr(std::string("a\0b", 3));
    EXPECT_EQ(ktSysStringLen(b), 3u);
    ktSysFreeString(b);
    // "" is an empty BSTR, not null; a null BSTR reads as "".
    BSTR empty = kt::ToBstr("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ktSysStringLen(empty), 0u);
    ktSysFreeString(empty);
    EXPECT_EQ(kt::FromBstr(nullptr), "");
}

TEST(FrameworkText, AnAssignedStringEqualsAFreshOne) {
    // ASCII runs of every length around the eight-byte steps, a non-ASCII byte before, in and after them.
    std::vector<std::string> texts = {"", "Generator: G1", "caf\xE9", std::string("a\0b", 3), "\xC3\xA9"};
    for (std::size_t n : {7u, 8u, 9u, 16u, 17u, 300u}) {
        const std::string ascii(n, 'x');
        texts.push_back(ascii);
        for (std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
            std::string mixed = ascii;
            mixed[at] = '\xE9';
            texts.push_back(mixed);
            mixed.replace(at, 1, "\xD0\x9A");
            texts.push_back(mixed);
        }
    }
    BSTR reused = nullptr;
    for (const std::string& t : texts) {
        ASSERT_TRUE(kt::AssignBstr(reused, t));
        BSTR fresh = kt::ToBstr(t);
        EXPECT_EQ(std::u16string(reused, ktSysStringLen(reused)), std::u16string(fresh, ktSysStringLen(fresh))) << t;
        EXPECT_EQ(reused[ktSysStringLen(reused)], u'\0');
        EXPECT_EQ(kt::FromBstr(reused), t);
        ktSysFreeString(fresh);
    }
    ktSysFreeString(reused);
}

TEST(FrameworkText, ALoneSurrogateFromAHostBecomesTheReplacementCharacter) {
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    BSTR b = ktSysAllocStringLen(lone, 3);
    EXPECT_EQ(kt::FromBstr(b), "x\xEF\xBF\xBDy");
    ktSysFreeString(b);
}

TEST(FrameworkText, OleVariantOwnsItsText) {
    kt::OleVariant v = kt::OleVariant::Text(std::string("a\0b", 3));
    ASSERT_EQ(v.Type(), VT_BSTR);
    kt::OleVariant copy = v;
    EXPECT_NE(copy.Get().bstrVal, v.Get().bstrVal);
    EXPECT_EQ(kt::FromBstr(copy.Get().bstrVal), std::string("a\0b", 3));
    VARIANT out = copy.Detach();
    EXPECT_EQ(copy.Type(), VT_EMPTY);
    EXPECT_EQ(kt::FromBstr(out.bstrVal), std::string("a\0b", 3));
    ktVariantClear(&out);
}

} // namespace
