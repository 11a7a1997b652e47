// varenta compare ... --run on targets where the server refuses what replaces a dropped object: the target keeps
// the old object whole; and runs whose scripts hold several CONNECTs while another process attaches to the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/host/ExecuteIn.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

// T keyed by ID with two rows of one X; C's foreign key FK_C on T's key, its OID holding a value T lacks; a view.
const std::vector<std::string> TargetDdl = {
    "CREATE TABLE T (ID INTEGER NOT NULL, X INTEGER NOT NULL, CONSTRAINT PK_T PRIMARY KEY (ID))",
    "CREATE TABLE C (CID INTEGER NOT NULL, TID INTEGER, OID INTEGER, CONSTRAINT PK_C PRIMARY KEY (CID),"
    " CONSTRAINT FK_C FOREIGN KEY (TID) REFERENCES T (ID))",
    "CREATE VIEW V AS SELECT ID FROM T",
    "INSERT INTO T VALUES (1, 5)",
    "INSERT INTO T VALUES (2, 5)",
    "INSERT INTO C VALUES (1, 1, 99)",
};

// The target's keys and its view's columns, from the catalogue.
std::string Catalogue(const std::string& Db) {
    const ProcessResult r = vtest::FirebirdSandbox::Get().RunIsql(
        Db, "SET LIST ON;\n"
            "SELECT TRIM(C.RDB$CONSTRAINT_NAME) || ' ' || TRIM(C.RDB$CONSTRAINT_TYPE) || ' ' ||"
            " TRIM(C.RDB$RELATION_NAME) || ' ' || (SELECT LIST(TRIM(S.RDB$FIELD_NAME)) FROM RDB$INDEX_SEGMENTS S"
            " WHERE S.RDB$INDEX_NAME = C.RDB$INDEX_NAME) AS K FROM RDB$RELATION_CONSTRAINTS C"
            " WHERE C.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY') ORDER BY 1;\n"
            "SELECT TRIM(RDB$FIELD_NAME) AS VF FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'V'"
            " ORDER BY RDB$FIELD_POSITION;\n");
    return r.out + r.err;
}

bool HasRole(const std::string& Db, const std::string& Role) {
    return vtest::ExecuteIn(Db, {"COMMENT ON ROLE " + Role + " IS 'seen'"}).empty();
}

class Replacements : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }

    // A new database of this test made by Ddl.
    std::string Make(const std::string& Name, const std::vector<std::string>& Ddl) {
        const std::string path = Dir.path() + "/" + Name;
        vtest::FirebirdSandbox::Get().CopyEmptyDatabase(path, 3, "UTF8");
        EXPECT_EQ(vtest::ExecuteIn(path, Ddl), "") << Name;
        return path;
    }

    vtest::TempDir Dir{"varenta-replace-"};
};

// The server refuses the new definition (at its statement or at the commit): afterwards the target's catalogue and
// its whole schema are as before, the run exits 1, and the log names what was kept. Without --break-on-error what
// follows the replacement (the role R_LATE) still runs.
TEST_F(Replacements, ARefusedReplacementLeavesTheOldObjects) {
    struct Case {
        const char* name;
        std::vector<std::string> master;
        std::vector<std::string> options;
        std::string kept; // as the log names it
        bool lateRoleMade;
    };
    const std::string tableC = "CREATE TABLE C (CID INTEGER NOT NULL, TID INTEGER, OID INTEGER,"
                               " CONSTRAINT PK_C PRIMARY KEY (CID), ";
    const Case cases[] = {
        {"a new primary key over duplicate rows, and the foreign key dropped for it (made again by another name)",
         {"CREATE TABLE T (ID INTEGER NOT NULL, X INTEGER NOT NULL, CONSTRAINT PK_T2 PRIMARY KEY (X))",
          tableC + "CONSTRAINT FK_C2 FOREIGN KEY (TID) REFERENCES T (X))", "CREATE VIEW V AS SELECT ID FROM T",
          "CREATE ROLE R_LATE"},
         {},
         "FK_C, PK_T",
         true},
        {"the same with --break-on-error",
         {"CREATE TABLE T (ID INTEGER NOT NULL, X INTEGER NOT NULL, CONSTRAINT PK_T2 PRIMARY KEY (X))",
          tableC + "CONSTRAINT FK_C2 FOREIGN KEY (TID) REFERENCES T (X))", "CREATE VIEW V AS SELECT ID FROM T",
          "CREATE ROLE R_LATE"},
         {"--break-on-error"},
         "FK_C, PK_T",
         false},
        {"a view whose new text names a column the target lacks, under --kinds view",
         {"CREATE TABLE T (ID INTEGER NOT NULL, X INTEGER NOT NULL, Y INTEGER, CONSTRAINT PK_T PRIMARY KEY (ID))",
          tableC + "CONSTRAINT FK_C FOREIGN KEY (TID) REFERENCES T (ID))", "CREATE VIEW V AS SELECT ID, Y FROM T"},
         {"--kinds", "view"},
         "V",
         false},
        {"a foreign key refused for orphan rows",
         {"CREATE TABLE T (ID INTEGER NOT NULL, X INTEGER NOT NULL, CONSTRAINT PK_T PRIMARY KEY (ID))",
          tableC + "CONSTRAINT FK_C FOREIGN KEY (OID) REFERENCES T (ID))", "CREATE VIEW V AS SELECT ID FROM T",
          "CREATE ROLE R_LATE"},
         {},
         "FK_C",
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        const std::string master = Make("m" + std::to_string(n) + ".fdb", c.master);
        const std::string target = Make("t" + std::to_string(n) + ".fdb", TargetDdl);
        const std::string catalogue = Catalogue(target);
        const std::string fingerprint = vtest::Fingerprint(target);
        ASSERT_NE(catalogue.find("FK_C FOREIGN KEY C TID"), std::string::npos) << catalogue;

        std::vector<std::string> args = {"compare", "db:" + master, "db:" + target, "--run"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult run = vtest::RunVarenta(args);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find("kept as they were: " + c.kept + " >"), std::string::npos) << c.name << "\n" << run.err;
        EXPECT_EQ(Catalogue(target), catalogue) << c.name << "\n" << run.out << run.err;
        auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(fingerprint),
                                                   vtest::SplitFingerprint(vtest::Fingerprint(target)));
        // What follows the replacement runs on its own.
        std::erase_if(differences, [](const vtest::FingerprintDifference& d) { return d.identity == "ROLE R_LATE"; });
        EXPECT_TRUE(differences.empty()) << c.name << "\n" << vtest::DescribeDifferences(differences);
        EXPECT_EQ(HasRole(target, "R_LATE"), c.lateRoleMade) << c.name << "\n" << run.err;
    }
}

// A process that attaches to the target again and again (pausing after each attach it got) while it is updated by runs
// whose scripts hold several CONNECTs: the embedded engine lets one process at a time have the file, so a run may find
// it taken, but only before it changed anything. Every run completes (the target has the master's schema) or stops at
// its first connect with the target as it was; none stops halfway.
TEST_F(Replacements, ANeighbourAttachingInALoopNeverLeavesARunHalfway) {
    const std::string master =
        Make("m.fdb", {"CREATE TABLE T (ID INTEGER NOT NULL, X INTEGER NOT NULL, CONSTRAINT PK_T2 PRIMARY KEY (X))",
                       "CREATE TABLE C (CID INTEGER NOT NULL, TID INTEGER, OID INTEGER, CONSTRAINT PK_C PRIMARY KEY"
                       " (CID), CONSTRAINT FK_C FOREIGN KEY (TID) REFERENCES T (X))",
                       "CREATE VIEW V AS SELECT ID, X FROM T", "CREATE INDEX IX_C ON C (OID)"});
    std::vector<std::string> ddl(TargetDdl.begin(), TargetDdl.begin() + 3);
    ddl.push_back("CREATE INDEX IX_C ON C (OID, TID)");
    ddl.push_back("INSERT INTO T VALUES (5, 5)");
    ddl.push_back("INSERT INTO T VALUES (6, 6)");
    ddl.push_back("INSERT INTO C VALUES (1, 5, 99)");
    const std::string original = Make("t0.fdb", ddl);
    const std::string before = vtest::Fingerprint(original);
    const std::string wanted = vtest::Fingerprint(master);

    const ProcessResult script = vtest::RunVarenta({"compare", "db:" + master, "db:" + original});
    ASSERT_EQ(script.exitCode, 0) << script.err;
    std::size_t connects = 0;
    for (std::size_t at = script.out.find("CONNECT '"); at != std::string::npos;
         at = script.out.find("CONNECT '", at + 1))
        ++connects;
    ASSERT_GE(connects, 3u) << script.out;

    int completed = 0;
    int refused = 0;
    const std::string attempts = Dir.path() + "/attempts.log";
    for (int i = 0; i < 5; ++i) {
        const std::string target = Dir.path() + "/t" + std::to_string(i + 1) + ".fdb";
        ASSERT_EQ(std::system(("cp '" + original + "' '" + target + "'").c_str()), 0);
        // Longer pauses give the run more room to start; found taken, the neighbour knocks again at once.
        const std::string pause = std::to_string(100 * (i + 1));
        const pid_t neighbour = ::fork();
        ASSERT_GE(neighbour, 0);
        if (neighbour == 0) {
            ::execl(ATTACH_LOOP, ATTACH_LOOP, target.c_str(), attempts.c_str(), pause.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(20000 * (i + 1)));
        const ProcessResult run = vtest::RunVarenta({"compare", "db:" + master, "db:" + target, "--run"});
        ::kill(neighbour, SIGTERM);
        ::waitpid(neighbour, nullptr, 0);

        const std::string after = vtest::Fingerprint(target);
        if (run.exitCode == 0) {
            ++completed;
            auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(wanted), vtest::SplitFingerprint(after));
            std::erase_if(differences, [](const vtest::FingerprintDifference& d) { return d.identity == "DB"; });
            EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n" << run.err;
        } else {
            ++refused;
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_EQ(after, before) << "stopped halfway:\n" << run.err;
            EXPECT_EQ(run.err.find("< Exec SQL >"), std::string::npos) << run.err;
        }
    }
    // How the two met, for the record: the neighbour's attaches that got the file and those that found it taken.
    const std::string tries = vtest::ReadTextFile(attempts);
    RecordProperty("completed", completed);
    RecordProperty("refused", refused);
    RecordProperty("neighbour_in", static_cast<int>(std::count(tries.begin(), tries.end(), 'i')));
    RecordProperty("neighbour_out", static_cast<int>(std::count(tries.begin(), tries.end(), 'o')));
}

} // namespace
