// Firebird's employee sample end to end through the built varenta: its database as the shipped script makes it
// (character set NONE, arrays, computed columns, procedures, triggers, grants, rows), rebuilt from its creation
// script, brought back from a changed copy by --run with the copy's rows kept, and compared with its own isql-fb -x
// extract. Each ends with the same schema and a compare that writes no statement and no warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/EmployeeSample.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

// Rows of the tables the changes below touch or that hold most rows, and sums of values in them.
const char* const RowCounts = R"(SET LIST ON;
SELECT (SELECT COUNT(*) FROM EMPLOYEE) AS EMPLOYEES, (SELECT SUM(SALARY) FROM EMPLOYEE) AS SALARIES,
       (SELECT COUNT(*) FROM SALES) AS SALES, (SELECT SUM(TOTAL_VALUE) FROM SALES) AS SALES_VALUE,
       (SELECT COUNT(*) FROM JOB) AS JOBS, (SELECT COUNT(*) FROM PROJECT) AS PROJECTS,
       (SELECT COUNT(*) FROM SALARY_HISTORY) AS HISTORY, (SELECT COUNT(*) FROM CUSTOMER) AS CUSTOMERS
  FROM RDB$DATABASE;
)";

// What a developer does to a copy: PHONE_EXT, which the view PHONE_LIST reads, dropped, and a new column read by
// the view instead; a procedure's body, a trigger's body, a domain's check and an exception's message changed; an
// index dropped; a procedure that calls another dropped with its grant.
const char* const CopyChanges = R"(DROP VIEW PHONE_LIST;
ALTER TABLE EMPLOYEE DROP PHONE_EXT;
ALTER TABLE EMPLOYEE ADD NICK_NAME VARCHAR(20);
CREATE VIEW PHONE_LIST AS SELECT emp_no, first_name, last_name, nick_name, location, phone_no
  FROM employee, department WHERE employee.dept_no = department.dept_no;
GRANT SELECT ON PHONE_LIST TO PUBLIC;
DROP INDEX NAMEX;
ALTER DOMAIN BUDGET DROP CONSTRAINT;
ALTER DOMAIN BUDGET ADD CHECK (VALUE > 0);
ALTER EXCEPTION CUSTOMER_CHECK 'It''s overdue: can''t ship.';
DROP PROCEDURE ALL_LANGS;
SET TERM ^ ;
ALTER PROCEDURE GET_EMP_PROJ (EMP_NO SMALLINT) RETURNS (PROJ_ID CHAR(5)) AS
BEGIN
  FOR SELECT proj_id FROM employee_project WHERE emp_no = :emp_no ORDER BY proj_id INTO :proj_id DO SUSPEND;
END^
ALTER TRIGGER SET_EMP_NO AS BEGIN new.emp_no = gen_id(emp_no_gen, 1); END^
SET TERM ; ^
)";

class HostEmployee : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!vtest::FirebirdMissingReason().empty()) return;
        const std::string script = vtest::EmployeeSampleScript();
        if (script.empty()) return;
        Shared = std::make_unique<vtest::TempDir>("varenta-employee-");
        Employee = Shared->path() + "/EMPLOYEE.fdb";
        MadeError = vtest::BuildEmployeeDatabase(script, Employee);
        if (!MadeError.empty()) return;
        vtest::IsqlBatch batch(Shared->path());
        const std::size_t fingerprint = batch.QueryFile(Employee, vtest::RoundTripFile("fingerprint.sql"));
        const std::size_t rows = batch.Query(Employee, RowCounts);
        batch.Run();
        Fingerprint = vtest::NormaliseFingerprint(batch.Output(fingerprint));
        Rows = batch.Output(rows);
    }
    static void TearDownTestSuite() { Shared.reset(); }

    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        if (!Shared) GTEST_SKIP() << vtest::EmployeeSampleMissing();
        ASSERT_EQ(MadeError, "");
    }

    static void ExpectNothingWritten(const ProcessResult& Run, const std::string& What) {
        EXPECT_EQ(Run.exitCode, 0) << What << "\n" << Run.err;
        EXPECT_EQ(vtest::DdlLines(Run.out), std::vector<std::string>{}) << What << "\n" << Run.out;
        EXPECT_EQ(vtest::Warnings(Run.err), std::vector<std::string>{}) << What;
    }

    static void ExpectEmployeeSchema(const std::string& RawFingerprint, const std::string& What) {
        const auto differences = vtest::DiffFingerprints(
            vtest::SplitFingerprint(Fingerprint), vtest::SplitFingerprint(vtest::NormaliseFingerprint(RawFingerprint)));
        EXPECT_TRUE(differences.empty()) << What << "\n" << vtest::DescribeDifferences(differences);
    }

    static inline std::unique_ptr<vtest::TempDir> Shared;
    static inline std::string Employee, MadeError, Fingerprint, Rows;
};

// create-script of the live database, run by isql-fb, makes a database of the same schema, and the two compare
// equal both ways.
TEST_F(HostEmployee, CreationScriptRebuildsTheDatabase) {
    const ProcessResult create = vtest::RunVarenta({"create-script", "db:" + Employee});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_EQ(vtest::Warnings(create.err), std::vector<std::string>{});
    const std::string rebuilt = Shared->path() + "/REBUILT.fdb";
    std::string script = create.out;
    const std::size_t at = script.find("'" + Employee + "'");
    ASSERT_NE(at, std::string::npos) << script;
    script.replace(at, Employee.size() + 2, "'" + rebuilt + "'");
    const std::string file = Shared->path() + "/rebuild.sql";
    vtest::WriteTextFile(file, script);
    const ProcessResult run =
        vtest::RunProcess({"isql-fb", "-q", "-bail", "-i", file}, "", vtest::IsqlOptions().timeout);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- script\n" << script;

    ExpectNothingWritten(vtest::RunVarenta({"compare", "db:" + Employee, "db:" + rebuilt}), "database to rebuilt");
    ExpectNothingWritten(vtest::RunVarenta({"compare", "db:" + rebuilt, "db:" + Employee}), "rebuilt to database");
    vtest::IsqlBatch batch(Shared->path());
    const std::size_t fingerprint = batch.QueryFile(rebuilt, vtest::RoundTripFile("fingerprint.sql"));
    batch.Run();
    ExpectEmployeeSchema(batch.Output(fingerprint), "rebuilt");
}

// A changed copy gets the database's schema back from compare --run, keeps its rows, and a second compare writes
// nothing.
TEST_F(HostEmployee, ChangedCopyComesBackByRunAndKeepsItsRows) {
    const std::string copy = Shared->path() + "/COPY.fdb";
    std::filesystem::copy_file(Employee, copy);
    vtest::IsqlBatch change(Shared->path());
    change.Execute(copy, CopyChanges);
    const std::size_t changed = change.QueryFile(copy, vtest::RoundTripFile("fingerprint.sql"));
    change.Run();
    // The copy differs indeed: otherwise the run below would prove nothing.
    EXPECT_FALSE(vtest::DiffFingerprints(vtest::SplitFingerprint(Fingerprint),
                                         vtest::SplitFingerprint(vtest::NormaliseFingerprint(change.Output(changed))))
                     .empty());

    const ProcessResult run = vtest::RunVarenta({"compare", "db:" + Employee, "db:" + copy, "--run"});
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.err.find("< Script executed succesfully! >"), std::string::npos) << run.err << run.out;
    // A domain's check changes: the log names it.
    EXPECT_EQ(vtest::Warnings(run.err), std::vector<std::string>{"Domain BUDGET: check expression alter"});
    ExpectNothingWritten(vtest::RunVarenta({"compare", "db:" + Employee, "db:" + copy}), "second compare");

    vtest::IsqlBatch read(Shared->path());
    const std::size_t fingerprint = read.QueryFile(copy, vtest::RoundTripFile("fingerprint.sql"));
    const std::size_t rows = read.Query(copy, RowCounts);
    read.Run();
    ExpectEmployeeSchema(read.Output(fingerprint), "copy after the run\n--- the run's script\n" + run.out);
    EXPECT_EQ(read.Output(rows), Rows);
}

// The database's own isql-fb -x extract and the database compare equal both ways.
TEST_F(HostEmployee, ExtractComparesEqualWithTheDatabase) {
    const ProcessResult x =
        vtest::RunProcess({"isql-fb", "-x", "-user", "SYSDBA", Employee}, "", vtest::IsqlOptions().timeout);
    ASSERT_EQ(x.exitCode, 0) << x.err;
    const std::string extract = Shared->path() + "/employee_extract.sql";
    vtest::WriteTextFile(extract, x.out);
    ExpectNothingWritten(vtest::RunVarenta({"compare", extract, "db:" + Employee}), "extract to database");
    ExpectNothingWritten(vtest::RunVarenta({"compare", "db:" + Employee, extract}), "database to extract");
}

} // namespace
