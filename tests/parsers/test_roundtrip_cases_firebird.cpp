// Every round-trip case with both models read from its master.sql and target.sql by the script reader, as varenta
// reads ib: sources: the dependency entries are the parser's own (no RecordDependencies), so a view, procedure,
// trigger or computed column that uses what the update changes or drops is known only through what the parser
// read of its body. The update, applied by isql-fb, must give the target the master's schema and keep its rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/roundtrip/Cases.h"
#include "tests/parsers/ScriptModelSource.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/roundtrip/Fingerprint.h"
#include "tests/support/roundtrip/RoundTrip.h"

namespace vtest {
namespace {

// Cases whose DDL the script reader cannot read in full, for CREATE TABLE forms its grammar leaves out: the reason and
// the first error of reading their scripts. Their update is not run, but the first error is checked, so that a grammar
// that learns the form takes the case off the list.
struct ListedCase {
    const char* name;
    const char* reason;
    const char* firstError;
};
const ListedCase kListed[] = {
    {"domain_key_widened", "ON DELETE inside CREATE TABLE", "master.sql:4:93 Missing: \")\"."},
    {"key_columns_widened", "ON DELETE inside CREATE TABLE", "master.sql:8:60 Missing: \")\"."},
    {"keys_added", "ON UPDATE and ON DELETE inside CREATE TABLE", "master.sql:5:61 Missing: \")\"."},
    {"keys_changed", "ON UPDATE and ON DELETE inside CREATE TABLE", "master.sql:6:60 Missing: \")\"."},
};

const ListedCase* Listed(const std::string& name) {
    for (const ListedCase& l : kListed)
        if (name == l.name) return &l;
    return nullptr;
}

// Both models read as varenta reads its two ib: sources.
struct CaseSources {
    explicit CaseSources(const RoundTripCase& c)
        : dir(c.ddlDir.empty() ? RoundTripCaseDir(c.name) : c.ddlDir), master(dir + "/master.sql"),
          target(dir + "/target.sql") {}
    std::string dir;
    ScriptModelSource master;
    ScriptModelSource target;
};

class ScriptReaderRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptReaderRoundTrip, UpdateGivesTheMastersSchemaAndKeepsTheRows) {
    VTEST_REQUIRE_FIREBIRD();
    const RoundTripCase& c = CaseNamed(GetParam());
    const CaseSources sources(c);
    if (const ListedCase* listed = Listed(c.name)) {
        // Reading needs no database: a comparison of the two sources alone gives the read errors.
        const ComparisonOutcome read = CompareModels(
            c, {nullptr, "", c.masterCharset, nullptr, &sources.master, DependencyEntries::FromSource},
            {nullptr, "", c.targetCharset, nullptr, &sources.target, DependencyEntries::FromSource}, {false, false});
        std::string first;
        for (const std::string& m : read.messages)
            if (first.empty() && m.rfind("read ", 0) == 0) first = m.substr(m.find(": ") + 2);
        EXPECT_EQ(first, listed->firstError) << "listed for " << listed->reason;
        GTEST_SKIP() << listed->reason << ": " << first;
    }
    // The host tool chain skips the cases the reader cannot read; they must be listed here with their first error.
    EXPECT_EQ(c.scriptSourceGap, "") << "list the case with its first error";
    RoundTrip rt(c);
    rt.UseSources(&sources.master, &sources.target, DependencyEntries::FromSource);
    rt.RunVariant({false, false});
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptReaderRoundTrip, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace vtest
