// The reader's fixtures against a real Firebird: each is DDL the server runs, and the trigger type codes the
// reader computes are the server's own.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "engine/model/TrgData.h"
#include "tests/parsers/ParseRig.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;

namespace {

// The fixtures without deliberate errors, DESCRIBE, CONNECT or CREATE DATABASE.
const char* const RealDdl[] = {"header",     "domains",    "tables",         "alter_table",  "indices",
                               "generators", "exceptions", "procedures",     "triggers",     "views",
                               "grants",     "functions",  "set_statements", "set_term_bang"};

// Each name in RealDdl becomes its own test instance. The fixture is read from the fixtures folder
// as `<name>.sql` and run against the server.
class FixtureOnServer : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureOnServer, RunsWithoutFailure) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string name = GetParam();
    auto& box = vtest::FirebirdSandbox::Get();
    // Each fixture gets a database file named after the fixture, so the DDL of one fixture does
    // not share a database with the DDL of another.
    const std::string db = box.CreateDatabase(name + ".fdb");
    const std::string ddl = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/" + name + ".sql");
    const vtest::ProcessResult r = box.RunIsql(db, ddl);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // The exit code is not the only check. Any "Statement failed" text on stderr also fails the
    // instance, and stderr is printed with the failure.
    EXPECT_EQ(r.err.find("Statement failed"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(RealDdl, FixtureOnServer, ::testing::ValuesIn(RealDdl));

// The server is the reference here. It runs triggers.sql and reports RDB$TRIGGER_TYPE for each
// user trigger, and the reader must compute the same code for the same name.
TEST(TriggerTypes, EqualTheServersCodes) {
    VTEST_REQUIRE_FIREBIRD();
    auto& box = vtest::FirebirdSandbox::Get();
    const std::string ddl = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/triggers.sql");
    const std::string db = box.CreateDatabase("trigger_types.fdb");
    ASSERT_EQ(box.RunIsql(db, ddl).exitCode, 0);
    // HEADING OFF leaves only data rows of the form NAME=code. RDB$SYSTEM_FLAG = 0 keeps the
    // server's own triggers out of the map.
    const vtest::ProcessResult r =
        box.RunIsql(db, "SET HEADING OFF;\nSELECT TRIM(RDB$TRIGGER_NAME) || '=' || RDB$TRIGGER_TYPE FROM RDB$TRIGGERS "
                        "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, int> server;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        // Blank lines and any other line without '=' are skipped, not parsed.
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        server[line.substr(0, eq)] = std::stoi(value);
    }
    // The fixture defines seven triggers, so exactly seven rows must come back.
    ASSERT_EQ(server.size(), 7u) << r.out;

    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run(ddl, "triggers.sql"));
    // Every trigger the server knows must exist in the reader's model under the same name and
    // carry the same code.
    for (const auto& [name, type] : server) {
        TTrgData* trigger = rig.Objs().FindTrigger(name);
        ASSERT_NE(trigger, nullptr) << name;
        EXPECT_EQ(trigger->TriggerType, type) << name;
    }
    // Each of the seven codes must appear among the server's rows, and the map has exactly seven
    // entries. So the codes are pairwise distinct, and the fixture cannot drift to repeating one
    // event combination.
    for (int code : {1, 2, 3, 6, 13, 17, 114}) {
        bool seen = false;
        for (const auto& entry : server) seen = seen || entry.second == code;
        EXPECT_TRUE(seen) << code;
    }
}

} // namespace
