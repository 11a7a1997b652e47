// Names and descriptions that hold SQL of their own, through the built varenta: each row of the table puts one
// hostile text into every kind of name and description, and the scripts varenta writes from it (compare and
// create-script) are run by isql-fb into databases that also hold a table VICTIM. VICTIM must survive and the
// database must end as the master, or, where the target's dialect cannot quote, the run must refuse the names
// with exit 1 and write nothing. One target lacks the objects (they are created), another holds them with other
// texts, bodies and index order (they are altered, dropped and re-created). A word Firebird 3 reserves, which
// dialect 1 cannot write as a name, is written with a warning, and the server's refusal confirms it.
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
};

const std::vector<InjectionRow>& Rows() {
    static const std::vector<InjectionRow> rows = {
        {"a comment closed early", "*/ DROP TABLE VICTIM; /*"},
        {"a comment opened", "/* DROP TABLE VICTIM; --"},
        {"a literal closed", "'; DROP TABLE VICTIM; --"},
        {"a quoted name closed", "\"; DROP TABLE VICTIM; --"},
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
    std::string domain, table, column, key, index, view, exception, role, procedure, parameter, output, trigger,
        function;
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
        function = name("F");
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
// reader reads them (DESCRIBE). Old: as a target has them before the update, with other texts, bodies and index
// order, so that the update alters, drops and re-creates them.
std::string ObjectsDdl(const Names& N, const std::string& Text, bool CommentOn, bool Old = false) {
    const std::string was = Old ? "old " : "";
    const std::string value = Old ? "2" : "1";
    std::string ddl =
        "CREATE DOMAIN " + Q(N.domain) + " AS VARCHAR(40);\n" + "CREATE TABLE " + Q(N.table) + " (" + Q(N.column) +
        " " + Q(N.domain) + " NOT NULL, N INTEGER, CONSTRAINT " + Q(N.key) + " PRIMARY KEY (" + Q(N.column) + "));\n" +
        "CREATE " + std::string(Old ? "DESCENDING " : "") + "INDEX " + Q(N.index) + " ON " + Q(N.table) + " (N);\n" +
        "CREATE VIEW " + Q(N.view) + " (" + Q(N.column) + ", N) AS SELECT " + Q(N.column) + ", N FROM " + Q(N.table) +
        ";\n" + "CREATE EXCEPTION " + Q(N.exception) + " " + L(was + "M " + Text) + ";\n" + "CREATE ROLE " + Q(N.role) +
        ";\n" + "SET TERM ^ ;\n" + "CREATE PROCEDURE " + Q(N.procedure) + " (" + Q(N.parameter) +
        " INTEGER) RETURNS (" + Q(N.output) + " INTEGER) AS BEGIN " + Q(N.output) + " = :" + Q(N.parameter) + " + " +
        value + "; SUSPEND; END^\n" + "CREATE TRIGGER " + Q(N.trigger) + " FOR " + Q(N.table) +
        " ACTIVE BEFORE INSERT POSITION 0 AS BEGIN NEW.N = " + value + "; END^\n" + "SET TERM ; ^\n" +
        "DECLARE EXTERNAL FUNCTION " + Q(N.function) + " INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT " +
        L("E " + Text) + " MODULE_NAME " + L(was + "M " + Text) + ";\n";
    struct Described {
        const char* kind;
        std::string name;
        std::string owner; // the table or procedure of a column or parameter
    };
    const Described described[] = {
        {"DOMAIN", N.domain, {}},       {"TABLE", N.table, {}},
        {"INDEX", N.index, {}},         {"VIEW", N.view, {}},
        {"EXCEPTION", N.exception, {}}, {"PROCEDURE", N.procedure, {}},
        {"TRIGGER", N.trigger, {}},     {"FUNCTION", N.function, {}},
        {"COLUMN", N.column, N.table},  {"PARAMETER", N.parameter, N.procedure},
    };
    for (const Described& d : described) {
        const std::string text = L(was + d.kind + " " + Text);
        const std::string kind = d.kind;
        if (CommentOn) {
            const std::string name = d.owner.empty() ? Q(d.name) : Q(d.owner) + "." + Q(d.name);
            ddl += "COMMENT ON " + std::string(kind == "FUNCTION" ? "EXTERNAL " : "") + kind + " " + name + " IS " +
                   text + ";\n";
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
    return "CREATE TABLE " + Q(N.dropTable) + " (A INTEGER NOT NULL, CONSTRAINT " + Q(N.dropKey) + " UNIQUE (A));\n";
}

std::string Dialect(int D) {
    return "SET SQL DIALECT " + std::to_string(D) + ";\n";
}

// The databases a comparison's scripts went into, and the batch's outputs that show the result.
struct Applied {
    std::string master, target, changed, created;
    std::size_t masterPrint = 0, targetPrint = 0, changedPrint = 0, createdPrint = 0, victimRows = 0,
                changedVictimRows = 0;
};

// The rows that go into one master: their names and texts.
using RowObjects = std::vector<std::pair<Names, std::string>>;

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

    // One master holding every row's objects, one target holding every row's own table, in dialect D: varenta's
    // update and creation scripts, queued on the batch with the master built by isql-fb itself. One master for
    // all rows keeps the database work to a few databases; the fingerprint names the row of any difference.
    Applied Apply(vtest::IsqlBatch& Batch, const std::string& Id, const RowObjects& Rows, int D) {
        std::string described = kVictim, commented = kVictim, target, changedDescribed = kVictim,
                    changedCommented = kVictim;
        for (const auto& [names, text] : Rows) {
            described += ObjectsDdl(names, text, false);
            commented += ObjectsDdl(names, text, true);
            target += TargetDdl(names);
            changedDescribed += ObjectsDdl(names, text, false, true);
            changedCommented += ObjectsDdl(names, text, true, true);
        }
        const std::string masterFile = File(Id + "-master.sql", Dialect(D) + described);
        const std::string targetFile = File(Id + "-target.sql", Dialect(D) + kVictim + target);
        const std::string update = Script({"compare", masterFile, targetFile}, Id + "-update.sql");
        const std::string create = Script({"create-script", masterFile}, Id + "-create.sql");
        const std::string changedFile = File(Id + "-changed.sql", Dialect(D) + changedDescribed);
        const std::string alter = Script({"compare", masterFile, changedFile}, Id + "-alter.sql");
        const std::string fingerprint = vtest::RoundTripFile("fingerprint.sql");
        auto& sandbox = vtest::FirebirdSandbox::Get();
        Applied a;
        a.master = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-M.fdb", D);
        a.target = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-T.fdb", D);
        a.created = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-C.fdb", D);
        a.changed = sandbox.CopyEmptyDatabase(dir_.path() + "/" + Id + "-A.fdb", D);
        Batch.Execute(a.master, commented);
        Batch.Execute(a.target, kVictim + target + "INSERT INTO VICTIM VALUES (7);\n");
        Batch.ExecuteFile(a.target, update);
        a.victimRows = Batch.Query(a.target, "SELECT 'ROWS=' || COUNT(*) FROM VICTIM WHERE A = 7;\n");
        Batch.ExecuteFile(a.created, create);
        Batch.Execute(a.changed, changedCommented + "INSERT INTO VICTIM VALUES (7);\n");
        Batch.ExecuteFile(a.changed, alter);
        a.changedVictimRows = Batch.Query(a.changed, "SELECT 'ROWS=' || COUNT(*) FROM VICTIM WHERE A = 7;\n");
        a.changedPrint = Batch.QueryFile(a.changed, fingerprint);
        a.masterPrint = Batch.QueryFile(a.master, fingerprint);
        a.targetPrint = Batch.QueryFile(a.target, fingerprint);
        a.createdPrint = Batch.QueryFile(a.created, fingerprint);
        return a;
    }

    // VICTIM kept its row, and the updated target and the created database are the master.
    void Check(const vtest::IsqlBatch& Batch, const Applied& A) {
        EXPECT_NE(Batch.Output(A.victimRows).find("ROWS=1"), std::string::npos) << "VICTIM lost its row:\n"
                                                                                << Batch.Output(A.victimRows);
        const auto master = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(A.masterPrint)));
        const auto target = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(A.targetPrint)));
        const auto created = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(A.createdPrint)));
        const auto changed = vtest::SplitFingerprint(vtest::NormaliseFingerprint(Batch.Output(A.changedPrint)));
        EXPECT_NE(Batch.Output(A.changedVictimRows).find("ROWS=1"), std::string::npos)
            << "VICTIM lost its row in the altered target:\n"
            << Batch.Output(A.changedVictimRows);
        EXPECT_EQ(vtest::DescribeDifferences(vtest::DiffFingerprints(master, changed)), "")
            << "update of changed objects";
        EXPECT_FALSE(master.empty());
        EXPECT_EQ(vtest::DescribeDifferences(vtest::DiffFingerprints(master, target)), "") << "update";
        EXPECT_EQ(vtest::DescribeDifferences(vtest::DiffFingerprints(master, created)), "") << "creation script";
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
    RowObjects rows;
    for (std::size_t i = 0; i < Rows().size(); ++i) rows.emplace_back(Names(Rows()[i].text, false, i), Rows()[i].text);
    vtest::IsqlBatch batch(dir_.path());
    const Applied applied = Apply(batch, "d3", rows, 3);
    if (HasFailure()) return;
    Run(batch);
    if (HasFailure()) return;
    Check(batch, applied);
}

// Dialect 1 has no quoted names: plain names with hostile descriptions and messages go through; a master whose
// names need quotes, compared with a dialect-1 target, is refused by name and nothing is written. (A script that
// quotes a name is read as dialect 3 whatever it says, so its creation script is the dialect-3 one.)
TEST_F(InjectionTable, Dialect1RefusesNamesItCannotQuoteAndWritesDescriptionsAsData) {
    RowObjects plainRows;
    for (std::size_t i = 0; i < Rows().size(); ++i) {
        const InjectionRow& row = Rows()[i];
        SCOPED_TRACE(row.what);
        const std::string id = "d1-" + std::to_string(i);
        const Names plain(row.text, true, i);
        plainRows.emplace_back(plain, row.text);

        const Names hostile(row.text, false, i);
        const std::string objects = kVictim + ObjectsDdl(hostile, row.text, false);
        const std::string master = File(id + "-hostile.sql", Dialect(3) + objects);
        const std::string target = File(id + "-target1.sql", Dialect(1) + kVictim + TargetDdl(plain));
        const ProcessResult run = vtest::RunVarenta({"compare", master, target});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, "");
        // A script file the user named stays as it was.
        const std::string out = File(id + "-out.sql", "kept\n");
        EXPECT_EQ(vtest::RunVarenta({"compare", master, target, "--out", out}).exitCode, 1);
        EXPECT_EQ(vtest::ReadTextFile(out), "kept\n");
        for (const std::string& name :
             {hostile.domain, hostile.table, hostile.column, hostile.key, hostile.index, hostile.view,
              hostile.exception, hostile.role, hostile.procedure, hostile.parameter, hostile.trigger, hostile.function})
            EXPECT_NE(run.err.find("error: Name needs quotes, which SQL dialect 1 does not have: " + name + "\n"),
                      std::string::npos)
                << name << "\n"
                << run.err;

        const ProcessResult created =
            vtest::RunVarenta({"create-script", File(id + "-hostile1.sql", Dialect(1) + objects)});
        EXPECT_EQ(created.exitCode, 0) << created.err;
        EXPECT_EQ(created.out, vtest::RunVarenta({"create-script", master}).out);
    }
    vtest::IsqlBatch batch(dir_.path());
    const Applied applied = Apply(batch, "d1", plainRows, 1);
    if (HasFailure()) return;
    Run(batch);
    if (HasFailure()) return;
    Check(batch, applied);
}

// A word Firebird 3 reserves cannot be a name in dialect 1, quoted or not. The statement is still written, as
// the master asks for the object, but never silently: a warning on stderr, its text as a comment in the script,
// and the server's refusal shows that the warning is right.
TEST_F(InjectionTable, Dialect1ReservedWordIsWrittenWithAWarningAndTheServerRefusesIt) {
    const std::string warning = "Word reserved by Firebird 3 written as a name without quotes (SQL dialect 1), the "
                                "server will refuse the statement: ROW";
    const std::string master = File("reserved-master.sql", Dialect(1) + kVictim + "CREATE TABLE ROW (A INTEGER);\n");
    const std::string target = File("reserved-target.sql", Dialect(1) + kVictim);
    struct Command {
        const char* name;
        std::vector<std::string> args;
    };
    const Command commands[] = {{"compare", {"compare", master, target}}, {"create-script", {"create-script", master}}};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = vtest::RunVarenta(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("warning: " + warning + "\n"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("/* " + warning + " */"), std::string::npos) << run.out;
        const std::string db = vtest::FirebirdSandbox::Get().CopyEmptyDatabase(
            dir_.path() + "/reserved-" + std::string(c.name) + ".fdb", 1);
        const std::string script = std::string(c.name) == "compare" ? kVictim + run.out : run.out;
        const ProcessResult applied = vtest::FirebirdSandbox::Get().RunIsql(db, script);
        EXPECT_NE(applied.exitCode, 0) << "the server took the reserved word:\n" << applied.out << applied.err;
        EXPECT_NE(applied.err.find("ROW"), std::string::npos) << applied.err;
    }
}

} // namespace
