// The test support for real databases: embedded Firebird through isql-fb in a per-process sandbox, temporary
// folders and the child-process runner under it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vtest::FirebirdSandbox;

// Columns of an isql "SET LIST ON" result of one row: NAME value per line.
std::map<std::string, std::string> ListRow(const std::string& out) {
    // Splits the output into lines; pos moves one past each newline, so a last line without '\n'
    // is still read and the loop then ends because pos passes out.size().
    std::map<std::string, std::string> row;
    std::size_t pos = 0;
    while (pos < out.size()) {
        std::size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos);
        // Trailing '\r' and spaces are cut first. So a line that still has a space also has a
        // non-space after it, and find_first_not_of below never returns npos. A column whose value
        // is blank reduces to its bare name and is skipped.
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // The name is everything before the first space and the value starts at the first
        // non-space after it. For "FIRST_ORDER    1" this gives key "FIRST_ORDER" and value "1". A
        // column that comes again in a later result set overwrites the earlier one.
        const std::size_t gap = line.find(' ');
        if (line.empty() || gap == std::string::npos) continue;
        row[line.substr(0, gap)] = line.substr(line.find_first_not_of(' ', gap));
    }
    return row;
}

// Every test of this fixture reaches the sandbox through FirebirdSandbox::Get, and the requirement
// macro runs before each test body.
class FirebirdSandboxTest : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }
    FirebirdSandbox& sandbox() { return FirebirdSandbox::Get(); }
};

// Every kind of object a schema script carries, with the PSQL bodies under SET TERM.
const char* const kSchemaDdl = R"(SET SQL DIALECT 3;
CREATE DOMAIN D_NAME AS VARCHAR(40) CHARACTER SET UTF8 NOT NULL;
CREATE GENERATOR G_ORDER;
CREATE TABLE CUSTOMER (
    ID INTEGER NOT NULL,
    NAME D_NAME,
    CONSTRAINT PK_CUSTOMER PRIMARY KEY (ID)
);
CREATE TABLE ORDERS (
    ID INTEGER NOT NULL,
    CUSTOMER_ID INTEGER NOT NULL,
    AMOUNT NUMERIC(12, 2) DEFAULT 0,
    CONSTRAINT PK_ORDERS PRIMARY KEY (ID),
    CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMER (ID)
);
CREATE VIEW CUSTOMER_TOTAL (NAME, TOTAL) AS
    SELECT C.NAME, SUM(O.AMOUNT) FROM CUSTOMER C JOIN ORDERS O ON O.CUSTOMER_ID = C.ID GROUP BY C.NAME;
SET TERM ^ ;
CREATE PROCEDURE ADD_ORDER (CUSTOMER_ID INTEGER, AMOUNT NUMERIC(12, 2))
RETURNS (ID INTEGER)
AS
BEGIN
    ID = GEN_ID(G_ORDER, 1);
    INSERT INTO ORDERS (ID, CUSTOMER_ID, AMOUNT) VALUES (:ID, :CUSTOMER_ID, :AMOUNT);
    SUSPEND;
END^
CREATE TRIGGER CUSTOMER_BI FOR CUSTOMER ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    NEW.NAME = UPPER(NEW.NAME);
END^
SET TERM ; ^
COMMIT;
)";

// The schema script is checked twice: by the exit code, and by "Statement failed" in either
// stream. A failed statement is reported as text, so both checks are needed.
TEST_F(FirebirdSandboxTest, SchemaScriptRunsAndItsObjectsWork) {
    const std::string db = sandbox().CreateDatabase("schema.fdb");
    const vtest::ProcessResult ddl = sandbox().RunIsql(db, kSchemaDdl);
    EXPECT_EQ(ddl.exitCode, 0) << ddl.err;
    // Both streams are joined, so the text is caught whichever one isql writes it to.
    EXPECT_EQ((ddl.out + ddl.err).find("Statement failed"), std::string::npos) << ddl.out << ddl.err;

    // The trigger upper-cases the name, the procedure numbers the orders, the view sums them.
    const vtest::ProcessResult use = sandbox().RunIsql(db, R"(SET LIST ON;
INSERT INTO CUSTOMER (ID, NAME) VALUES (1, 'ann');
SELECT ID AS FIRST_ORDER FROM ADD_ORDER(1, 10.25);
SELECT ID AS SECOND_ORDER FROM ADD_ORDER(1, 2.25);
SELECT NAME, TOTAL FROM CUSTOMER_TOTAL;
)");
    // Every SELECT in the script runs under SET LIST ON, so ListRow collects the columns of all
    // four result sets into one map.
    ASSERT_EQ(use.exitCode, 0) << use.err;
    auto row = ListRow(use.out);
    // G_ORDER starts at zero and GEN_ID adds 1 on each call, so the two calls to ADD_ORDER give 1
    // and then 2.
    EXPECT_EQ(row["FIRST_ORDER"], "1");
    EXPECT_EQ(row["SECOND_ORDER"], "2");
    // The BEFORE INSERT trigger stored 'ann' as 'ANN', and the view groups by that stored name.
    EXPECT_EQ(row["NAME"], "ANN");
    // 10.25 + 2.25 = 12.50. NUMERIC(12, 2) keeps both decimals in the text that isql prints.
    EXPECT_EQ(row["TOTAL"], "12.50");
}

TEST_F(FirebirdSandboxTest, CreateDatabaseAppliesDialectCharsetPageSizeAndDdl) {
    const char* const query = "SET LIST ON;\n"
                              "SELECT MON$ODS_MAJOR, MON$SQL_DIALECT, MON$PAGE_SIZE FROM MON$DATABASE;\n"
                              "SELECT TRIM(RDB$CHARACTER_SET_NAME) AS CHARSET FROM RDB$DATABASE;\n";

    // A database created with no options is expected to have dialect 3, UTF8 and 8192-byte pages,
    // on ODS major version 12.
    const std::string plain = sandbox().CreateDatabase("defaults.fdb");
    const vtest::ProcessResult r = sandbox().RunIsql(plain, query);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto row = ListRow(r.out);
    EXPECT_EQ(row["MON$ODS_MAJOR"], "12");
    EXPECT_EQ(row["MON$SQL_DIALECT"], "3");
    EXPECT_EQ(row["MON$PAGE_SIZE"], "8192");
    EXPECT_EQ(row["CHARSET"], "UTF8");

    struct Case {
        const char* name;
        int dialect;
        const char* charset;
        int pageSize;
    };
    // Each case changes dialect, character set and page size away from the defaults checked above,
    // so a value that is ignored shows up as a mismatch.
    const Case cases[] = {
        {"dialect1.fdb", 1, "WIN1252", 4096},
        {"none16k.fdb", 3, "NONE", 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db =
            sandbox().CreateDatabase(c.name, c.dialect, c.charset, c.pageSize, "CREATE TABLE MARK (A INTEGER);");
        // The extra COUNT over MARK proves that the DDL passed to CreateDatabase was applied: the
        // table exists and is still empty.
        const vtest::ProcessResult q =
            sandbox().RunIsql(db, std::string(query) + "SELECT COUNT(*) AS MARKS FROM MARK;");
        ASSERT_EQ(q.exitCode, 0) << q.err;
        // row is replaced, not merged, so values from the previous case cannot satisfy this case's
        // checks.
        row = ListRow(q.out);
        EXPECT_EQ(row["MON$SQL_DIALECT"], std::to_string(c.dialect));
        EXPECT_EQ(row["MON$PAGE_SIZE"], std::to_string(c.pageSize));
        EXPECT_EQ(row["CHARSET"], c.charset);
        EXPECT_EQ(row["MARKS"], "0");
    }
}

TEST_F(FirebirdSandboxTest, EngineLocksLiveInTheSandbox) {
    sandbox().CreateDatabase("locks.fdb");
    // The engine's fb_init lock file is expected inside the sandbox's own lock folder once a
    // database has been created.
    EXPECT_TRUE(fs::exists(sandbox().LockDir() + "/fb_init"));
    // These are asserted non-null first, because comparing a null char pointer with a std::string
    // below would build a string from null.
    ASSERT_NE(std::getenv("FIREBIRD_LOCK"), nullptr);
    ASSERT_NE(std::getenv("FIREBIRD_TMP"), nullptr);
    EXPECT_EQ(std::getenv("FIREBIRD_LOCK"), sandbox().LockDir());
    EXPECT_EQ(std::getenv("FIREBIRD_TMP"), sandbox().TmpDir());
}

TEST_F(FirebirdSandboxTest, FailingStatementEndsTheScriptWithExitCodeOne) {
    const std::string db = sandbox().CreateDatabase("failing.fdb");
    const vtest::ProcessResult r =
        sandbox().RunIsql(db, "SELECT * FROM NO_SUCH_TABLE;\nCREATE TABLE AFTER_FAILURE (A INTEGER);\n");
    // Exit code 1 marks a statement failure, as opposed to an isql that could not start or was
    // killed.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Statement failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NO_SUCH_TABLE"), std::string::npos) << r.err;

    // -bail: nothing after the failure ran.
    const vtest::ProcessResult check = sandbox().RunIsql(
        db, "SET LIST ON;\nSELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'AFTER_FAILURE';\n");
    // The second run looks AFTER_FAILURE up in RDB$RELATIONS. A count of 0 shows that isql stopped
    // at the first error.
    ASSERT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(ListRow(check.out)["N"], "0");
}

TEST_F(FirebirdSandboxTest, CreateDatabaseFailureCarriesIsqlOutput) {
    try {
        sandbox().CreateDatabase("badddl.fdb", 3, "UTF8", 8192, "CREATE VIEW V AS SELECT * FROM NO_SUCH_TABLE;");
        // This line runs only if CreateDatabase did not throw. The catch then expects the isql
        // error text inside the exception message.
        FAIL() << "bad DDL did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Statement failed"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
    }
    sandbox().CreateDatabase("twice.fdb");
    // A name that is already taken in the sandbox is refused with an exception rather than reused.
    EXPECT_THROW(sandbox().CreateDatabase("twice.fdb"), std::runtime_error);
}

TEST_F(FirebirdSandboxTest, HungIsqlIsKilledAndReported) {
    const std::string db = sandbox().CreateDatabase("hung.fdb");
    vtest::IsqlOptions options;
    // Only this run gets the one-second limit; the follow-up run below uses the default options.
    options.timeout = std::chrono::seconds(1);
    // Billions of rows: runs far longer than the limit.
    const vtest::ProcessResult r = sandbox().RunIsql(
        db, "SELECT COUNT(*) FROM RDB$TYPES A, RDB$TYPES B, RDB$TYPES C, RDB$TYPES D, RDB$TYPES E;\n", options);
    EXPECT_TRUE(r.timedOut);
    EXPECT_NE(r.exitCode, 0);
    // The report names both the program and the limit, in the form "killed isql-fb after 1 s".
    EXPECT_NE(r.err.find("killed isql-fb after 1 s"), std::string::npos) << r.err;

    // The killed process's locks do not block the next one.
    const vtest::ProcessResult next = sandbox().RunIsql(db, "SELECT 1 FROM RDB$DATABASE;\n");
    EXPECT_EQ(next.exitCode, 0) << next.err;
}

// Copies of one empty database are databases of their own, and a name that is taken is refused.
TEST_F(FirebirdSandboxTest, EmptyDatabasesAreIndependentCopies) {
    vtest::TempDir dir("varenta-copies-");
    // Both copies are asked for the same dialect, character set and page size, so they come from
    // one empty database of that kind.
    const std::string a = sandbox().CopyEmptyDatabase(dir.path() + "/a.fdb", 1, "WIN1251", 4096);
    const std::string b = sandbox().CopyEmptyDatabase(dir.path() + "/b.fdb", 1, "WIN1251", 4096);
    ASSERT_EQ(sandbox().RunIsql(a, "CREATE TABLE ONLY_A (X INTEGER);\nCOMMIT;\n").exitCode, 0);
    const char* const query = "SET LIST ON;\n"
                              "SELECT MON$SQL_DIALECT, MON$PAGE_SIZE FROM MON$DATABASE;\n"
                              "SELECT TRIM(RDB$CHARACTER_SET_NAME) AS CHARSET FROM RDB$DATABASE;\n"
                              "SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ONLY_A';\n";
    const vtest::ProcessResult r = sandbox().RunIsql(b, query);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto row = ListRow(r.out);
    EXPECT_EQ(row["MON$SQL_DIALECT"], "1");
    EXPECT_EQ(row["MON$PAGE_SIZE"], "4096");
    EXPECT_EQ(row["CHARSET"], "WIN1251");
    // ONLY_A was created in a only. A count of 0 in b shows the copies share no file.
    EXPECT_EQ(row["N"], "0");
    // Copying onto a path that already holds a database throws instead of overwriting it.
    EXPECT_THROW(sandbox().CopyEmptyDatabase(a, 1, "WIN1251", 4096), std::runtime_error);
}

// One isql-fb for steps on two databases: each query's output is its own, work is committed.
TEST_F(FirebirdSandboxTest, BatchRunsStepsOnSeveralDatabasesAndKeepsEachOutput) {
    vtest::TempDir dir("varenta-batch-");
    // The space in the file name checks that the path reaches isql intact.
    const std::string a = sandbox().CopyEmptyDatabase(dir.path() + "/two words.fdb");
    const std::string b = sandbox().CopyEmptyDatabase(dir.path() + "/b.fdb");
    vtest::IsqlBatch batch(dir.path());
    batch.Execute(a, "CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\nINSERT INTO T VALUES (2);\n");
    batch.Execute(b,
                  "SET TERM ^;\nCREATE PROCEDURE P RETURNS (Y INTEGER) AS BEGIN Y = 7; SUSPEND; END^\nSET TERM ;^\n");
    // Query returns an index, and Output later gives back the text of that one query.
    const std::size_t onA = batch.Query(a, "SET LIST ON;\nSELECT COUNT(*) AS N FROM T;\n");
    const std::size_t onB = batch.Query(b, "SET LIST ON;\nSELECT Y FROM P;\n");
    batch.Run();
    EXPECT_EQ(ListRow(batch.Output(onA))["N"], "2");
    EXPECT_EQ(ListRow(batch.Output(onB))["Y"], "7");
    // No Y in a's output shows that b's query output is kept apart from a's.
    EXPECT_EQ(ListRow(batch.Output(onA)).count("Y"), 0u);
    // Committed: a later process sees the rows.
    vtest::IsqlBatch later(dir.path());
    const std::size_t sum = later.Query(a, "SET LIST ON;\nSELECT SUM(X) AS S FROM T;\n");
    later.Run();
    EXPECT_EQ(ListRow(later.Output(sum))["S"], "3");
}

// A step that ends inside SET TERM, as an update script ending with a procedure does, leaves the steps after it
// their ";" (in both spellings of SET TERM).
TEST_F(FirebirdSandboxTest, BatchSetsTheTerminatorBackAfterAStepThatLeftItChanged) {
    vtest::TempDir dir("varenta-batch-");
    const std::string db = sandbox().CopyEmptyDatabase(dir.path() + "/db.fdb");
    vtest::IsqlBatch batch(dir.path());
    batch.Execute(db, "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (Y INTEGER) AS BEGIN Y = 7; SUSPEND; END^\n");
    // The first step left the terminator at '^'. This step switches it with the no-space spelling
    // "SET TERM !;", which only parses if ';' was restored between steps.
    batch.Execute(db, "SET TERM !;\nCREATE PROCEDURE Q RETURNS (Y INTEGER) AS BEGIN Y = 8; SUSPEND; END!\n");
    // P returns 7 and Q returns 8, so S is 15 only if both procedures were created.
    const std::size_t rows = batch.Query(db, "SET LIST ON;\nSELECT (SELECT Y FROM P) + (SELECT Y FROM Q) AS S FROM "
                                             "RDB$DATABASE;\n");
    batch.Run();
    EXPECT_EQ(ListRow(batch.Output(rows))["S"], "15");
}

// The first failing statement ends the batch; the error names the step's file and nothing after it runs.
TEST_F(FirebirdSandboxTest, BatchStopsAtTheFirstFailureAndNamesTheStep) {
    vtest::TempDir dir("varenta-batch-");
    const std::string db = sandbox().CopyEmptyDatabase(dir.path() + "/db.fdb");
    vtest::IsqlBatch batch(dir.path());
    batch.Execute(db, "CREATE TABLE BEFORE_FAILURE (X INTEGER);\n");
    batch.Execute(db, "SELECT * FROM NO_SUCH_TABLE;\n");
    // The test expects the error to name the second step "-step-1.sql", so the step files count
    // from zero.
    batch.Execute(db, "CREATE TABLE AFTER_FAILURE (X INTEGER);\n");
    try {
        batch.Run();
        FAIL() << "the batch did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("NO_SUCH_TABLE"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr("-step-1.sql"));
    }
    const vtest::ProcessResult r = sandbox().RunIsql(db, "SET LIST ON;\nSELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE "
                                                         "RDB$RELATION_NAME IN ('BEFORE_FAILURE', 'AFTER_FAILURE');\n");
    // Exactly 1 means BEFORE_FAILURE was kept and the step after the failing one never ran.
    EXPECT_EQ(ListRow(r.out)["N"], "1") << r.out << r.err;
}

// A forked child builds a sandbox of its own and sends its root path back through a pipe, or
// "error: ..." if that failed.
TEST_F(FirebirdSandboxTest, ChildProcessSandboxIsRemovedWhenItExits) {
    const std::string parentRoot = sandbox().Root();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Child side: it closes the read end and reports whatever happened, so the parent never waits
    // on silence.
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            FirebirdSandbox& own = FirebirdSandbox::Get();
            own.CreateDatabase("child.fdb");
            report = own.Root();
        } catch (const std::exception& e) {
            report = std::string("error: ") + e.what();
        }
        const bool sent = ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::close(fds[1]);
        std::exit(sent ? 0 : 1); // exit, not _exit: the removal runs at normal process end
    }
    ::close(fds[1]);
    std::string childRoot;
    char buffer[4096];
    // Reads until end-of-file or an error, appending each chunk, because the path may arrive in
    // several pieces.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) childRoot.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child exits with 0 only if the whole report was written, so a short write fails here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << childRoot;

    // rfind with position 0 tests only whether the string starts with "error:".
    ASSERT_EQ(childRoot.rfind("error:", 0), std::string::npos) << childRoot;
    ASSERT_FALSE(childRoot.empty());
    EXPECT_NE(childRoot, parentRoot);
    // The child's sandbox must be gone once it has exited, while the parent's lock folder must
    // survive that.
    EXPECT_FALSE(fs::exists(childRoot)) << childRoot;
    EXPECT_TRUE(fs::exists(parentRoot + "/lock")) << "the child removed its parent's sandbox";
}

TEST(TempDir, RemovedWithItsContentsUnlessKept) {
    struct Case {
        const char* keep; // VARENTA_KEEP_TEST_DIRS, nullptr = unset
        bool kept;
    };
    // Unset and "0" both mean removal; only "1" keeps the folder.
    const Case cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    const char* before = std::getenv("VARENTA_KEEP_TEST_DIRS");
    // The old value is copied into a string, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = before != nullptr ? before : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep != nullptr ? c.keep : "unset");
        if (c.keep != nullptr) {
            ::setenv("VARENTA_KEEP_TEST_DIRS", c.keep, 1);
        } else {
            ::unsetenv("VARENTA_KEEP_TEST_DIRS");
        }
        std::string path;
        {
            vtest::TempDir dir;
            path = dir.path();
            ASSERT_TRUE(fs::is_directory(path));
            fs::create_directory(path + "/sub");
            std::ofstream(path + "/sub/file") << "x";
        }
        EXPECT_EQ(fs::exists(path), c.kept) << path;
        // Removes a folder that was kept so cases do not pile up; for a folder already removed it
        // does nothing.
        fs::remove_all(path);
    }
    // Puts the variable back as it was before the test, including leaving it unset.
    if (before != nullptr) {
        ::setenv("VARENTA_KEEP_TEST_DIRS", saved.c_str(), 1);
    } else {
        ::unsetenv("VARENTA_KEEP_TEST_DIRS");
    }
}

TEST(RunProcess, PassesLargeInputAndOutputThrough) {
    // More than a pipe holds in either direction: a runner that writes all input before reading would hang.
    std::string input;
    // Adds numbered lines until the input reaches at least 1 MiB (1 << 20 bytes).
    for (int i = 0; input.size() < (1u << 20); ++i) input += "line " + std::to_string(i) + "\n";
    const vtest::ProcessResult r = vtest::RunProcess({"cat"}, input, std::chrono::seconds(60));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(r.timedOut);
    // EXPECT_TRUE on == is used so that a mismatch prints only the two sizes, not a megabyte of
    // text.
    EXPECT_TRUE(r.out == input) << "got " << r.out.size() << " of " << input.size() << " bytes";
}

TEST(RunProcess, ReportsExitStatusMissingProgramAndTimeout) {
    const vtest::ProcessResult failed =
        vtest::RunProcess({"sh", "-c", "echo oops >&2; exit 3"}, "", std::chrono::seconds(60));
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.err, "oops\n");

    const vtest::ProcessResult missing = vtest::RunProcess({"no-such-program-here"}, "", std::chrono::seconds(60));
    // 127 is the status reported for a program that could not be run, and the program's name
    // appears in err.
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_NE(missing.err.find("no-such-program-here"), std::string::npos) << missing.err;

    const vtest::ProcessResult hung = vtest::RunProcess({"sleep", "60"}, "", std::chrono::milliseconds(200));
    EXPECT_TRUE(hung.timedOut);
    // A killed child reports 128 plus the signal number, following the shell convention, and the
    // message gives the limit in milliseconds.
    EXPECT_EQ(hung.exitCode, 128 + SIGKILL);
    EXPECT_NE(hung.err.find("killed sleep after 200 ms"), std::string::npos) << hung.err;
}

} // namespace
