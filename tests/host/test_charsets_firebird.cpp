// Character sets and collations through the built varenta and isql-fb: a script's texts are written in the set of
// its SET NAMES, its columns in theirs, and the database has the default of its CREATE DATABASE. The scripts the
// tool writes must give the server the same texts, sets and collations as the scripts they were made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

// The header of a script whose texts are in TextSet, for a WIN1251 database at Db.
std::string Header(const std::string& TextSet, const std::string& Db) {
    return "SET NAMES " + TextSet + ";\nSET SQL DIALECT 3;\nCREATE DATABASE '" + Db +
           "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n";
}

// UTF-8 text: a column of each kind of set, collations of their own on columns and on columns typed by domains,
// and Cyrillic text (with apostrophes) in an exception, a check, a default and a domain's check.
const std::string MasterBody = "CREATE DOMAIN D_TEXT AS VARCHAR(20) CHARACTER SET UTF8;\n"
                               "CREATE DOMAIN D_CI AS VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI;\n"
                               "CREATE DOMAIN D_WORD AS VARCHAR(20) DEFAULT 'слово' CHECK (VALUE <> 'плохо''е');\n"
                               "CREATE EXCEPTION E_CYR 'Ошибка: значение ''плохое''';\n"
                               "CREATE TABLE T (ID INTEGER NOT NULL,\n"
                               "  NAME VARCHAR(20) DEFAULT 'Имя',\n"
                               "  CYR_CI VARCHAR(20) COLLATE PXW_CYRL,\n"
                               "  LATIN VARCHAR(10) CHARACTER SET WIN1252,\n"
                               "  CODE CHAR(4) CHARACTER SET OCTETS,\n"
                               "  RAW VARCHAR(10) CHARACTER SET NONE,\n"
                               "  CI VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI,\n"
                               "  UNI_BIN VARCHAR(20) CHARACTER SET UTF8,\n"
                               "  TEXT_CI D_TEXT COLLATE UNICODE_CI,\n"
                               "  CI_BIN D_CI COLLATE UNICODE,\n"
                               "  CI_DOM D_CI,\n"
                               "  WORD D_WORD,\n"
                               "  MEMO BLOB SUB_TYPE TEXT CHARACTER SET WIN1251,\n"
                               "  BYTES BLOB SUB_TYPE TEXT CHARACTER SET OCTETS);\n"
                               "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);\n"
                               "ALTER TABLE T ADD CONSTRAINT CHK_NAME CHECK (NAME <> 'Привет');\n";

// isql-fb running a script that makes or connects to its own database, so that its SET NAMES counts.
ProcessResult RunScript(const std::string& Path) {
    return vtest::RunProcess({"isql-fb", "-q", "-bail", "-i", Path}, "", vtest::IsqlOptions().timeout);
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
    const std::size_t at = Text.find(From);
    if (at != std::string::npos) Text.replace(at, From.size(), To);
    return Text;
}

class HostCharsets : public ::testing::Test {
protected:
    static void TearDownTestSuite() {
        delete Shared;
        Shared = nullptr;
    }

    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        // The master's database, made once: a copy of an empty WIN1251 database and the master's statements.
        if (!Shared) {
            Shared = new vtest::TempDir("varenta-charsets-");
            MasterDb = Shared->path() + "/m.fdb";
            vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
            sandbox.CopyEmptyDatabase(MasterDb, 3, "WIN1251");
            ProcessResult made = sandbox.RunIsql(MasterDb, MasterBody);
            if (made.exitCode != 0) MadeError = made.out + made.err;
        }
        ASSERT_EQ(MadeError, "");
        // The master script names the database its statements were run into.
        vtest::WriteTextFile(MasterScript, Header("UTF8", MasterDb) + MasterBody);
    }

    // Db's fingerprint, which must be the master's.
    std::string ExpectSameSchema(const std::string& Db, const std::string& Script) {
        if (MasterFingerprint.empty()) MasterFingerprint = vtest::Fingerprint(MasterDb);
        std::string fingerprint = vtest::Fingerprint(Db);
        const auto differences =
            vtest::DiffFingerprints(vtest::SplitFingerprint(MasterFingerprint), vtest::SplitFingerprint(fingerprint));
        EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- script\n" << Script;
        return fingerprint;
    }

    static inline vtest::TempDir* Shared = nullptr;
    static inline std::string MasterDb;
    static inline std::string MadeError;
    static inline std::string MasterFingerprint;
    vtest::TempDir Dir{"varenta-charsets-"};
    const std::string MasterScript = Dir.path() + "/master.sql";
};

// The creation script of a UTF-8 script for a WIN1251 database: SET NAMES of its texts, the default in CREATE
// DATABASE, every column's set and own collation. Under SET NAMES WIN1251 the server would store the UTF-8
// bytes of every text as Cyrillic letters of another word; without the sets the columns would turn WIN1251.
TEST_F(HostCharsets, CreationScriptKeepsSetsCollationsAndTexts) {
    const std::string c = Dir.path() + "/c.fdb";
    ProcessResult create = vtest::RunVarenta({"create-script", MasterScript});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    EXPECT_EQ(create.out.rfind("SET NAMES UTF8;\r\n", 0), 0u) << create.out;
    EXPECT_NE(create.out.find("DEFAULT CHARACTER SET WIN1251;"), std::string::npos) << create.out;
    EXPECT_EQ(create.err.find("warning: "), std::string::npos) << create.err;
    const std::string script = Dir.path() + "/create.sql";
    vtest::WriteTextFile(script, Replaced(create.out, "'" + MasterDb + "'", "'" + c + "'"));
    ProcessResult run = RunScript(script);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- script\n" << create.out;
    // The texts arrived as Cyrillic: the fingerprint is read in UTF8, and shows a message as its bytes in hex.
    const std::string fingerprint = ExpectSameSchema(c, create.out);
    for (const std::string& text : {vtest::Hex("Ошибка: значение 'плохое'"), std::string("'Привет'"),
                                    std::string("'Имя'"), std::string("'плохо''е'"), std::string("'слово'")})
        EXPECT_NE(fingerprint.find(text), std::string::npos) << text << "\n" << fingerprint;
}

// An update script carries the master's texts: its SET NAMES is the master's, not the target's, whose script
// is in WIN1251. The texts the update writes reach the server intact, the columns it adds get their sets and
// collations, and the target's rows stay.
TEST_F(HostCharsets, UpdateScriptWritesTheMastersTextsInTheirSet) {
    const std::string targetScript = Dir.path() + "/target.sql";
    const std::string t = Dir.path() + "/t.fdb";

    // WIN1251 bytes: "Старое" and "Привет".
    const std::string targetBody = "CREATE EXCEPTION E_CYR '\xD1\xF2\xE0\xF0\xEE\xE5';\n"
                                   "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20) DEFAULT '\xCF\xF0\xE8\xE2"
                                   "\xE5\xF2', LATIN VARCHAR(10) CHARACTER SET WIN1252);\n"
                                   "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);\n";
    vtest::WriteTextFile(targetScript, Header("WIN1251", t) + targetBody);
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    sandbox.CopyEmptyDatabase(t, 3, "WIN1251");
    vtest::IsqlOptions win1251;
    win1251.charset = "WIN1251";
    ProcessResult built = sandbox.RunIsql(t, targetBody, win1251);
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    ProcessResult rows = sandbox.RunIsql(t, "INSERT INTO T (ID, NAME, LATIN) VALUES (1, 'Мир', 'café');\nCOMMIT;\n");
    ASSERT_EQ(rows.exitCode, 0) << rows.out << rows.err;

    const std::string update = Dir.path() + "/update.sql";
    ProcessResult compare = vtest::RunVarenta({"compare", MasterScript, targetScript, "--out", update});
    ASSERT_EQ(compare.exitCode, 0) << compare.err;
    const std::string script = vtest::ReadTextFile(update);
    EXPECT_EQ(script.rfind("SET NAMES UTF8;\r\n", 0), 0u) << script;
    ProcessResult apply = RunScript(update);
    ASSERT_EQ(apply.exitCode, 0) << apply.out << apply.err << "\n--- update.sql\n" << script;
    ExpectSameSchema(t, script);

    ProcessResult kept = sandbox.RunIsql(t, "SET LIST ON;\nSELECT NAME, LATIN FROM T WHERE ID = 1;\n");
    EXPECT_NE(kept.out.find("Мир"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("café"), std::string::npos) << kept.out;
}

// A script and the database built from it hold the same texts: compared either way, and the database against the
// one its creation script builds, nothing is written and nothing is warned about. A column without a set has its
// database's default, NONE and no set are one, a domain's column has its domain's set and collation, and a
// collation named like its set is that set's default. A computed column of a NONE database keeps its set.
TEST_F(HostCharsets, SameSetsAndCollationsCompareEqual) {
    struct Case {
        const char* name;
        std::string script; // empty: examples/master.sql into a NONE database
    };
    const std::string db = Dir.path() + "/x.fdb";
    const std::vector<Case> cases = {
        {"examples/master.sql", ""},
        {"no DEFAULT CHARACTER SET",
         "SET SQL DIALECT 3;\nCREATE DATABASE '" + db +
             "' USER 'SYSDBA';\n"
             "CREATE DOMAIN D_NAME AS VARCHAR(30);\n"
             "CREATE DOMAIN D_RAW AS CHAR(2) CHARACTER SET NONE;\n"
             "CREATE TABLE TYPE (ID INTEGER NOT NULL, NAME D_NAME, CODE D_RAW, NOTE VARCHAR(40),\n"
             "  RAW VARCHAR(10) CHARACTER SET NONE, KEY CHAR(3), LABEL COMPUTED BY (NOTE || 'x'),\n"
             "  TAG VARCHAR(42) CHARACTER SET NONE COMPUTED BY (NOTE || '''s'));\n"},
        {"WIN1251 with PXW_CYRL",
         "SET SQL DIALECT 3;\nCREATE DATABASE '" + db +
             "' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1251;\n"
             "CREATE DOMAIN D_CYR AS VARCHAR(20) COLLATE PXW_CYRL;\n"
             "CREATE DOMAIN D_W AS VARCHAR(20) CHARACTER SET WIN1251;\n"
             "CREATE TABLE KEY (ID INTEGER NOT NULL, A D_CYR, B D_CYR COLLATE PXW_CYRL, C VARCHAR(20) COLLATE "
             "PXW_CYRL,\n"
             "  E D_CYR COLLATE WIN1251, F D_W COLLATE PXW_CYRL, G VARCHAR(20) CHARACTER SET WIN1251 COLLATE WIN1251,\n"
             "  U VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI, L COMPUTED BY (C || 'x'));\n"},
    };
    auto expectNothing = [](const ProcessResult& Run, const std::string& What) {
        EXPECT_EQ(Run.exitCode, 0) << What << "\n" << Run.err;
        EXPECT_EQ(vtest::DdlLines(Run.out), std::vector<std::string>{}) << What << "\n" << Run.out;
        EXPECT_EQ(vtest::Warnings(Run.err), std::vector<std::string>{}) << What;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(db);
        std::string script = Dir.path() + "/source.sql";
        if (c.script.empty()) {
            script = vtest::SourcePath("examples/master.sql");
            vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
            sandbox.CopyEmptyDatabase(db, 3, "NONE");
            ProcessResult made = sandbox.RunIsql(db, vtest::ReadTextFile(script));
            ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        } else {
            vtest::WriteTextFile(script, c.script);
            ProcessResult made = RunScript(script);
            ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
        }
        expectNothing(vtest::RunVarenta({"compare", script, "db:" + db}), "script against database");
        expectNothing(vtest::RunVarenta({"compare", "db:" + db, script}), "database against script");

        // The database rebuilt from its creation script.
        const std::string copy = Dir.path() + "/copy.fdb";
        std::filesystem::remove(copy);
        ProcessResult create = vtest::RunVarenta({"create-script", "db:" + db});
        ASSERT_EQ(create.exitCode, 0) << create.err;
        const std::string rebuild = Dir.path() + "/rebuild.sql";
        vtest::WriteTextFile(rebuild, Replaced(create.out, "'" + db + "'", "'" + copy + "'"));
        ProcessResult rebuilt = RunScript(rebuild);
        ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.out << rebuilt.err << "\n--- script\n" << create.out;
        const auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(vtest::Fingerprint(db)),
                                                         vtest::SplitFingerprint(vtest::Fingerprint(copy)));
        EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- script\n" << create.out;
        expectNothing(vtest::RunVarenta({"compare", "db:" + db, "db:" + copy}), "database against its rebuild");
    }
}

} // namespace
