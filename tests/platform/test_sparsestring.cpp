// Sparse strings: one word while empty, a std::string to every reader, deep copies.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "platform/sparsestring.h"

using plat::TSparseString;

TEST(SparseString, EmptyIsOneWordAndReadsAsAnEmptyString) {
    // The empty sparse string takes one pointer, the same size as the empty sparse list.
    static_assert(sizeof(TSparseString) == sizeof(void*));
    TSparseString s;
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.size(), 0u);
    // Even with nothing held, it binds to a const std::string reference that reads as "".
    const std::string& text = s;
    EXPECT_EQ(text, "");
    s = "x";
    // Assigning an empty std::string brings it back to the empty state rather than keeping an
    // empty buffer.
    s = std::string();
    EXPECT_TRUE(s.empty()) << "an empty text holds nothing";
}

TEST(SparseString, ReadsAndComparesAsItsText) {
    TSparseString a;
    // The bytes are kept as given, the non-UTF-8 ones at the end included.
    a = "O'Brien \"quoted\" \xD0\x90\xC0";
    const std::string copy = a;
    EXPECT_EQ(copy, "O'Brien \"quoted\" \xD0\x90\xC0");
    EXPECT_EQ(a.size(), copy.size());
    EXPECT_TRUE(a == copy);
    EXPECT_FALSE(a != std::string_view(copy));
    // Concatenation works with the sparse string on either side of a literal or a std::string and
    // gives the same text as the copy.
    EXPECT_EQ("<" + a + ">", "<" + copy + ">");
    EXPECT_EQ(std::string("[") + a, "[" + copy);
    EXPECT_EQ(a + std::string("]"), copy + "]");
    std::ostringstream out;
    out << a;
    EXPECT_EQ(out.str(), copy);
    // Also converts to std::string_view.
    std::string_view view = a;
    EXPECT_EQ(view, copy);
}

TEST(SparseString, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
    TSparseString a;
    a = "CHECK (VALUE > 0)";
    // The copy is deep: changing b afterwards leaves a's text as it was.
    TSparseString b = a;
    b = "CHECK (VALUE < 0)";
    EXPECT_EQ(a, std::string_view("CHECK (VALUE > 0)"));
    EXPECT_EQ(b, std::string_view("CHECK (VALUE < 0)"));
    a = b;
    EXPECT_EQ(a, b);
    const TSparseString& same = a;
    // Self-assignment through a const reference keeps the text.
    a = same;
    EXPECT_EQ(a, std::string_view("CHECK (VALUE < 0)"));
    TSparseString c = std::move(b);
    EXPECT_EQ(c, std::string_view("CHECK (VALUE < 0)"));
    // A move leaves the source empty, not holding a copy.
    EXPECT_TRUE(b.empty()) << "a moved-from sparse string is empty";
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_NE(a, c);
}
