// Real Firebird DDL that the reader was not shaped around: the shipped employee.sql, and the isql-fb -x extract
// of the database built from it. Each pins its first error and its census (goldens reviewed by hand).
#include <gtest/gtest.h>

#include <chrono>

#include "tests/parsers/ParseRig.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"

namespace {

const char* const EmployeeSqlGz = "/usr/share/doc/firebird3.0-examples/examples/employee.sql.gz";

std::string EmployeeSql() {
    const vtest::ProcessResult r = vtest::RunProcess({"gunzip", "-c", EmployeeSqlGz}, "", std::chrono::seconds(30));
    return r.exitCode == 0 ? r.out : std::string();
}

// The extract of the database built from employee.sql, its database path replaced by <db>.
std::string EmployeeExtract() {
    auto& box = vtest::FirebirdSandbox::Get();
    std::string script = EmployeeSql();
    // The sandbox makes the database; the script's own CREATE DATABASE would make another.
    const std::size_t create = script.find("create database 'employee.fdb';");
    if (create == std::string::npos) return {};
    script.replace(create, 31, "");
    const std::string db = box.CreateDatabase("employee.fdb");
    const vtest::ProcessResult build = box.RunIsql(db, script);
    if (build.exitCode != 0) return "build failed: " + build.err;
    const vtest::ProcessResult x =
        vtest::RunProcess({"isql-fb", "-x", "-user", "SYSDBA", db}, "", std::chrono::seconds(60));
    if (x.exitCode != 0) return "extract failed: " + x.err;
    std::string text = x.out;
    for (std::size_t at; (at = text.find(db)) != std::string::npos;) text.replace(at, db.size(), "<db>");
    return text;
}

TEST(RealDdl, EmployeeSqlAsShipped) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string text = EmployeeSql();
    if (text.empty()) GTEST_SKIP() << EmployeeSqlGz << " is missing (package firebird3.0-examples)";
    vtest::ParseRig rig;
    EXPECT_FALSE(rig.Run(text, "employee.sql"));
    EXPECT_EQ(rig.FirstError(), "145:39 Invalid char in source text: \"[\".");
    ASSERT_FALSE(rig.Errors.empty());
    EXPECT_NE(rig.Errors[0].find(" Line:145 Pos:39\r\n"), std::string::npos);
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/employee_sql.census", rig.Census()), "");
}

TEST(RealDdl, ExtractOfTheEmployeeDatabase) {
    VTEST_REQUIRE_FIREBIRD();
    if (EmployeeSql().empty()) GTEST_SKIP() << EmployeeSqlGz << " is missing (package firebird3.0-examples)";
    const vtest::ProcessResult version = vtest::RunProcess({"isql-fb", "-z"}, "", std::chrono::seconds(30));
    ASSERT_NE((version.out + version.err).find("LI-V3.0.11.33637"), std::string::npos)
        << "the golden was made with isql-fb LI-V3.0.11.33637, this is: " << version.out << version.err;
    const std::string text = EmployeeExtract();
    ASSERT_EQ(text.rfind("build failed", 0), std::string::npos) << text;
    ASSERT_EQ(text.rfind("extract failed", 0), std::string::npos) << text;
    vtest::ParseRig rig;
    EXPECT_FALSE(rig.Run(text, "employee_extract.sql"));
    EXPECT_EQ(rig.FirstError().substr(0, 3), "74:");
    EXPECT_EQ(rig.Check(), std::vector<std::string>{});
    EXPECT_EQ(vtest::CompareGolden(vtest::ParserTestsDir() + "/golden/employee_extract.census", rig.Census()), "");
}

} // namespace
