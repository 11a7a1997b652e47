// Large and degenerate inputs reach the end of the reader with bounded records; their growth is measured in
// bench/parsers_ib.cpp.
#include <gtest/gtest.h>

#include "engine/model/FldData.h"
#include "engine/model/TblData.h"
#include "tests/parsers/ParseRig.h"

using namespace varenta;

namespace {

TEST(Probes, NestedParenthesesInComputedBy) {
    // At depths of 1000 and 100000, the computed source keeps every parenthesis plus A, giving
    // 2n+1 characters, for example 2001 for n=1000.
    for (std::size_t n : {1000u, 100000u}) {
        vtest::ParseRig rig;
        ASSERT_TRUE(rig.Run("CREATE TABLE T (A INTEGER, B COMPUTED BY " + std::string(n, '(') + "A" +
                            std::string(n, ')') + ");"));
        EXPECT_EQ(rig.Objs().FindTableField("T", "B")->ComputedSource.size(), 2 * n + 1);
    }
}

TEST(Probes, UnterminatedCommentAndLiteral) {
    // A tail of 1 << 20 letters makes each unterminated construct run to the end of a large input.
    const std::string tail(1 << 20, 'a');
    vtest::ParseRig comment;
    // A complete statement before the open comment still counts, so G is kept and the run
    // succeeds.
    EXPECT_TRUE(comment.Run("CREATE GENERATOR G; /*" + tail));
    EXPECT_NE(comment.Objs().FindGenerator("G"), nullptr);
    vtest::ParseRig literal;
    EXPECT_FALSE(literal.Run("CREATE EXCEPTION E '" + tail));
    // Only the text after the first space is compared, so whatever precedes it in the message is
    // not pinned.
    EXPECT_EQ(literal.FirstError().substr(literal.FirstError().find(' ') + 1), "Missing: <Term>.");
    vtest::ParseRig body;
    EXPECT_FALSE(body.Run("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN" + tail));
    EXPECT_EQ(body.Check(), std::vector<std::string>{});
}

TEST(Probes, GarbageTokensAreCappedInStorage) {
    vtest::ParseRig rig;
    std::string text;
    // Each "(" yields an error, 50000 in all. ErrorCount counts every one, but Errors keeps at
    // most MaxStoredErrors.
    for (int i = 0; i < 50000; ++i) text += "( ";
    EXPECT_FALSE(rig.Run(text));
    EXPECT_EQ(rig.Parser().Errors.size(), TCustomParser::MaxStoredErrors);
    EXPECT_EQ(rig.Parser().ErrorCount, 50000);
}

TEST(Probes, ANulInsideAString) {
    vtest::ParseRig rig;
    // The explicit length 46 covers the whole text past the NUL. The GENERATOR after it shows the
    // literal ends at its closing quote.
    EXPECT_TRUE(rig.Run(std::string("CREATE EXCEPTION E 'a\0b';\nCREATE GENERATOR G;\n", 46)));
    EXPECT_NE(rig.Objs().FindGenerator("G"), nullptr);
}

TEST(Probes, SetTermAtTheEndOfTheInput) {
    // SET TERM with no terminator, with one but nothing after it, or with only spaces: each fails
    // with no Check findings.
    for (const char* text : {"SET TERM", "SET TERM ^", "SET TERM   "}) {
        vtest::ParseRig rig;
        EXPECT_FALSE(rig.Run(text)) << text;
        EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    }
}

} // namespace
