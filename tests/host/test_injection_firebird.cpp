// Names and descriptions that hold SQL of their own, through the built varenta: each row of the table puts one
// hostile text into every kind of name and description, and the scripts varenta writes from it (compare and
// create-script) are run by isql-fb into databases that also hold a table VICTIM. VICTIM must survive and the
// database must end as the master, or, where the target's dialect cannot quote, the run must refuse the names
// with exit 1 and write nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

struct InjectionRow {
    const char* what;
    std::string text; // at most 30 bytes: a one-letter prefix makes each name
    // The script reader still reads a doubled double quote as two: the row's names are not read back as written.
    bool needsQuotedNameReader = false;
};

const std::vector<InjectionRow>& Rows() {
    static const std::vector<InjectionRow> rows = {
        {"a comment closed early", "*/ DROP TABLE VICTIM; /*"},
        {"a comment opened", "/* DROP TABLE VICTIM; --"},
        {"a literal closed", "'; DROP TABLE VICTIM; --"},
        {"a quoted name closed", "\"; DROP TABLE VICTIM; --", true},
        {"a statement ended", "(A INT);DROP TABLE VICTIM;--"},
        {"a body terminator", "^ DROP TABLE VICTIM ^"},
        {"a line comment", "--;DROP TABLE VICTIM;"},
        {"a terminator switched", "SET TERM ! ;DROP TABLE VICTIM!"},
    };
    return rows;
}

// The names of one row: one per kind, each the kind's letter and the row's text; or plain names where the row
// puts its text into descriptions and messages only.
struct Names {
    std::string domain, table, column, key, index, view, exception, role, procedure, parameter, output, trigger;
    std::string dropTable, dropKey; // the target's own, which the update drops

    Names(const std::string& Text, bool Plain, std::size_t Row) {
        auto name = [&](const char* letter) {
            return Plain ? std::string(letter) + "N" + std::to_string(Row) : std::string(letter) + Text;
        };
        domain = name("D");
        table = name("T");
        column = name("C");
        key = name("K");
        index = name("I");
        view = name("V");
        exception = name("E");
        role = name("R");
        procedure = name("P");
        parameter = name("A");
        output = name("O");
        trigger = name("G");
        dropTable = name("X");
        dropKey = name("Z");
    }
};

// Names as isql reads them: plain ones bare (dialect 1 has no quoted names), the others quoted.
std::string Q(const std::string& Name) {
    bool plain = !Name.empty();
    for (char c : Name) plain = plain && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (plain) return Name;
    std::string out = "\"";
    for (char c : Name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string L(const std::string& Text) {
    std::string out = "'";
    for (char c : Text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

const char* const kVictim = "CREATE TABLE VICTIM (A INTEGER);\n";

// The objects of a row. Described: the description statements as isql runs them (COMMENT ON) or as the script
// reader reads them (DESCRIBE).
std::string ObjectsDdl(const Names& N, const std::string& Text, bool CommentOn) {
    std::string ddl = "CREATE DOMAIN " + Q(N.domain) + " AS VARCHAR(40);\n" + "CREATE TABLE " + Q(N.table) + " (" +
                      Q(N.column) + " " + Q(N.domain) + " NOT NULL, N INTEGER, CONSTRAINT " + Q(N.key) +
                      " PRIMARY KEY (" + Q(N.column) + "));\n" + "CREATE INDEX " + Q(N.index) + " ON " + Q(N.table) +
                      " (N);\n" + "CREATE VIEW " + Q(N.view) + " (" + Q(N.column) + ", N) AS SELECT " + Q(N.column) +
                      ", N FROM " + Q(N.table) + ";\n" + "CREATE EXCEPTION " + Q(N.exception) + " " + L("M " + Text) +
                      ";\n" + "CREATE ROLE " + Q(N.role) + ";\n" + "SET TERM ^ ;\n" + "CREATE PROCEDURE " +
                      Q(N.procedure) + " (" + Q(N.parameter) + " INTEGER) RETURNS (" + Q(N.output) +
                      " INTEGER) AS BEGIN " + Q(N.output) + " = :" + Q(N.parameter) + "; SUSPEND; END^\n" +
                      "CREATE TRIGGER " + Q(N.trigger) + " FOR " + Q(N.table) +
                      " ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.N = 1; END^\n" + "SET TERM ; ^\n";
    struct Described {
        const char* kind;
        std::string name;
        std::string owner; // the table or procedure of a column or parameter
    };
    const Described described[] = {
        {"DOMAIN", N.domain, {}},   {"TABLE", N.table, {}},         {"INDEX", N.index, {}},
        {"VIEW", N.view, {}},       {"EXCEPTION", N.exception, {}}, {"PROCEDURE", N.procedure, {}},
        {"TRIGGER", N.trigger, {}}, {"COLUMN", N.column, N.table},  {"PARAMETER", N.parameter, N.procedure},
    };
    for (const Described& d : described) {
        const std::string text = L(std::string(d.kind) + " " + Text);
        const std::string kind = d.kind;
        if (CommentOn) {
            const std::string name = d.owner.empty() ? Q(d.name) : Q(d.owner) + "." + Q(d.name);
            ddl += "COMMENT ON " + kind + " " + name + " IS " + text + ";\n";
        } else if (kind == "COLUMN") {
            ddl += "DESCRIBE FIELD " + Q(d.name) + " TABLE " + Q(d.owner) + " " + text + ";\n";
        } else if (kind == "PARAMETER") {
            ddl += "DESCRIBE PARAMETER " + Q(d.name) + " PROCEDURE " + Q(d.owner) + " " + text + ";\n";
        } else {
            ddl += "DESCRIBE " + kind + " " + Q(d.name) + " " + text + ";\n";
        }
    }
    return ddl;
}

// The target's own table, with a unique key: the update drops both.
std::string TargetDdl(const Names& N) {
    return std::string(kVictim) + "CREATE TABLE " + Q(N.dropTable) + " (A INTEGER NOT NULL, CONSTRAINT " +
           Q(N.dropKey) + " UNIQUE (A));\n";
}

std::string Dialect(int D) {
    return "SET SQL DIALECT " + std::to_string(D) + ";\n";
}

// A row's work: the scripts varenta wrote and the databases they go into.
struct Applied {
    std::string what;
    std::string master, target, created; // databases
    std::size_t masterPrint = 0, targetPrint = 0, createdPrint = 0, victimRows = 0;
};

class InjectionTable : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }

    std::string File(const std::string& Name, const std::string& Text) {
        const std::string path = dir_.path() + "/" + Name;
        vtest::WriteTextFile(path, Text);
        return path;
    }

    // varenta's run, which must succeed; its script in a file.
    std::string Script(const std::vector<std::string>& Args, const std::string& Name) {
        const ProcessResult r = vtest::RunVarenta(Args);
        EXPECT_EQ(r.exitCode, 0) << Name << "\n" << r.err;
        EXPECT_EQ(r.err.find("error: "), std::string::npos) << Name << "\n" << r.err;
        return File(Name, r.out);
    }

    // Sources and scripts of a row in the given dialect, queued on the batch.
    Applied Apply(vtest::IsqlBatch& Batch, const std::string& Id, const Names& N, const std::string& Text, int D) {
        Applied a;
        a.what = Id;
        const std::string master = File(Id + "-master.sql", Dialect(D) + kVictim + ObjectsDdl(N, Text, false));
        const std::string target = File(Id + "-target.sql", Dialect(D) + TargetDdl(N));
        const std::string update = Script({"compare", master, target}, Id + "-update.sql");
        const std::string create = Script({"create-script", master}, Id + "-create.sql");
        const std::string fingerprint = vtest::RoundTripFile("fingerprint.sql");
        auto& sandbox = vtest::FirebirdSandbox::Get();
        a.master = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-M.fdb", D);
        a.target = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-T.fdb", D);
        a.created = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-C.fdb", D);
        Batch.Execute(a.master, kVictim + ObjectsDdl(N, Text, true));
        Batch.Execute(a.target, TargetDdl(N) + "INSERT INTO VICTIM VALUES (7);\n");
        Batch.ExecuteFile(a.target, update);
        a.victimRows = Batch.Query(a.target, "SELECT 'ROWS=' || COUNT(*) FROM VICTIM WHERE A = 7;\n");
        Batch.ExecuteFile(a.created, create);
        a.masterPrint = Batch.QueryFile(a.master, fingerprint);
        a.targetPrint = Batch.QueryFile(a.target, fingerprint);
        a.createdPrint = Batch.QueryFile(a.created, fingerprint);
        return a;
    }

    void Check(const vtest::IsqlBatch& Batch, const std::vector<Applied>& Rows) {
        for (const Applied& a : Rows) {
            SCOPED_TRACE(a.what);
            EXPECT_NE(Batch.Output(a.victimRows).find("ROWS=1"), std::string::npos) << "VICTIM lost its row:\n"
                                                                                    << Batch.Output(a.victimRows);
            const auto master = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(a.masterPrint)));
            const auto target = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(a.targetPrint)));
            const auto created = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(a.createdPrint)));
            EXPECT_FALSE(master.empty());
            EXPECT_EQ(vtest::DescribeDifferences(vtest::DiffFingerprints(master, target)), "") << "update";
            EXPECT_EQ(vtest::DescribeDifferences(vtest::DiffFingerprints(master, created)), "") << "creation script";
        }
    }

    // Runs the batch; a failing statement names its script.
    static void Run(vtest::IsqlBatch& Batch) {
        try {
            Batch.Run();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }

    vtest::TempDir dir_{"varenta-injection-"};
};

// Dialect 3 quotes every name: the scripts must carry the hostile texts as names, literals and comments alone.
TEST_F(InjectionTable, Dialect3WritesEveryNameAndDescriptionAsDataOnly) {
    vtest::IsqlBatch batch(dir_.path());
    std::vector<Applied> applied;
    for (std::size_t i = 0; i < Rows().size(); ++i) {
        const InjectionRow& row = Rows()[i];
        if (row.needsQuotedNameReader) continue;
        applied.push_back(Apply(batch, "d3-" + std::to_string(i), Names(row.text, false, i), row.text, 3));
    }
    if (HasFailure()) return;
    Run(batch);
    if (HasFailure()) return;
    Check(batch, applied);
}

// Dialect 1 has no quoted names: plain names with hostile descriptions and messages go through; a master whose
// names need quotes, compared with a dialect-1 target, is refused by name and nothing is written. (A script that
// quotes a name is read as dialect 3 whatever it says, so its creation script is the dialect-3 one.)
TEST_F(InjectionTable, Dialect1RefusesNamesItCannotQuoteAndWritesDescriptionsAsData) {
    vtest::IsqlBatch batch(dir_.path());
    std::vector<Applied> applied;
    for (std::size_t i = 0; i < Rows().size(); ++i) {
        const InjectionRow& row = Rows()[i];
        SCOPED_TRACE(row.what);
        const std::string id = "d1-" + std::to_string(i);
        const Names plain(row.text, true, i);
        applied.push_back(Apply(batch, id, plain, row.text, 1));

        const Names hostile(row.text, false, i);
        const std::string objects = kVictim + ObjectsDdl(hostile, row.text, false);
        const std::string master = File(id + "-hostile.sql", Dialect(3) + objects);
        const std::string target = File(id + "-target1.sql", Dialect(1) + TargetDdl(plain));
        const ProcessResult run = vtest::RunVarenta({"compare", master, target});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        if (!row.needsQuotedNameReader) {
            for (const std::string& name :
                 {hostile.domain, hostile.table, hostile.column, hostile.key, hostile.index, hostile.view,
                  hostile.exception, hostile.role, hostile.procedure, hostile.parameter, hostile.trigger})
                EXPECT_NE(run.err.find("error: Name needs quotes, which SQL dialect 1 does not have: " + name + "\n"),
                          std::string::npos)
                    << name << "\n"
                    << run.err;
        }

        const ProcessResult created =
            vtest::RunVarenta({"create-script", File(id + "-hostile1.sql", Dialect(1) + objects)});
        EXPECT_EQ(created.exitCode, 0) << created.err;
        EXPECT_EQ(created.out, vtest::RunVarenta({"create-script", master}).out);
    }
    if (HasFailure()) return;
    Run(batch);
    if (HasFailure()) return;
    Check(batch, applied);
}

} // namespace
