// The quoting rules against a real Firebird 3 server: every word it reserves beyond the engine's table, and the
// characters a name may start with.
#include <gtest/gtest.h>

#include <string>

#include "engine/compare/Varenta.h"
#include "engine/script/SqlText.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;

namespace {

// Runs Script without -bail, so that every statement is tried and every refusal reported.
vtest::ProcessResult RunEach(const std::string& db, const std::string& script) {
    return vtest::RunProcess({"isql-fb", "-q", "-user", "SYSDBA", "-ch", "UTF8", db}, script,
                             std::chrono::milliseconds(120'000));
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

} // namespace

TEST(FirebirdWords, EachFirebird3WordIsRefusedUnquotedAndAcceptedAsQuoteNameWritesIt) {
    VTEST_REQUIRE_FIREBIRD();
    auto& sandbox = vtest::FirebirdSandbox::Get();
    const std::string db = sandbox.CreateDatabase("words.fdb");

    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;
    tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);

    std::string refused;
    std::string accepted;
    int n = 0;
    for (const char* word : Fb3ReservedWordTable()) {
        ++n;
        refused += "CREATE TABLE U" + std::to_string(n) + " (" + word + " INTEGER);\n";
        accepted += "CREATE TABLE Q" + std::to_string(n) + " (" + tool.QuoteName(word) + " INTEGER);\n";
    }
    // Every statement of the first script fails on its own line, and nothing of it is created.
    const auto r1 = RunEach(db, refused + "COMMIT;\n");
    EXPECT_EQ(Count(r1.err, "Token unknown"), n) << r1.err;

    const auto r2 = sandbox.RunIsql(db, accepted + "COMMIT;\n");
    ASSERT_EQ(r2.exitCode, 0) << r2.out << r2.err;
    const auto r3 = sandbox.RunIsql(db, "SET LIST ON;\n"
                                        "SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING "
                                        "WITH 'Q' AND RDB$SYSTEM_FLAG = 0;\n");
    EXPECT_NE(r3.out.find("N                               " + std::to_string(n)), std::string::npos) << r3.out;
}

TEST(FirebirdWords, NamesStartingWithUnderscoreOrDollarAndInnerQuotes) {
    VTEST_REQUIRE_FIREBIRD();
    auto& sandbox = vtest::FirebirdSandbox::Get();
    const std::string db = sandbox.CreateDatabase("names.fdb");
    TVarenta tool(nullptr);
    tool.DatabaseType = dbInterBase;

    // The server refuses these unquoted...
    const auto r1 = RunEach(db, "CREATE TABLE _ABC (A INTEGER);\nCREATE TABLE $ABC (A INTEGER);\n");
    EXPECT_EQ(Count(r1.err, "Token unknown"), 2) << r1.err;

    // ...and takes them, and a name with a double quote inside, as QuoteName writes them.
    const std::string script = "CREATE TABLE " + tool.QuoteName("_ABC") + " (" + tool.QuoteName("A\"B") + " INTEGER, " +
                               tool.QuoteName("my col") + " INTEGER);\n" + "CREATE TABLE " + tool.QuoteName("$ABC") +
                               " (" + tool.QuoteName("USER") + " INTEGER);\n" + "INSERT INTO " +
                               tool.QuoteName("_ABC") + " (" + tool.QuoteName("A\"B") + ") VALUES (1);\nCOMMIT;\n";
    const auto r2 = sandbox.RunIsql(db, script);
    ASSERT_EQ(r2.exitCode, 0) << script << r2.out << r2.err;
    const auto r3 = sandbox.RunIsql(db, "SET LIST ON;\nSELECT \"A\"\"B\" AS V FROM \"_ABC\";\n");
    EXPECT_NE(r3.out.find("V                               1"), std::string::npos) << r3.out;
}
