// The table of character-set cases: scripts written in several sets, with and without SET NAMES and DEFAULT
// CHARACTER SET, and the UTF8, WIN1251 and NONE databases isql-fb builds from them. For each case the script
// against its database and the database against the one its creation script
// makes compare without a statement or a warning; and the creation script of the database, run by isql-fb, rebuilds the
// database with the same fingerprint (exception messages compared as bytes).
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/charset.h"
#include "tests/host/HostRun.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/TempDir.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

using vtest::ProcessResult;

// Cyrillic names, words Firebird 3 does not reserve as names (TYPE, KEY), and texts with apostrophes and quotes
// in a domain's default and check, a column default, a table check, a view, an exception and descriptions.
const char* const CyrillicBody =
    "CREATE DOMAIN D_TEXT AS VARCHAR(30) DEFAULT 'Привет, ''мир''' CHECK (VALUE <> 'Нет');\n"
    "CREATE TABLE \"Клиент\" (\"Код\" INTEGER NOT NULL, \"Имя\" D_TEXT, TYPE VARCHAR(12) DEFAULT 'Тип \"А\"',\n"
    "  KEY INTEGER, CONSTRAINT \"ПК_Клиент\" PRIMARY KEY (\"Код\"));\n"
    "ALTER TABLE \"Клиент\" ADD CONSTRAINT \"Проверка\" CHECK (\"Имя\" <> 'Плохо');\n"
    "CREATE VIEW \"Вид\" (\"Код\", \"Имя\") AS SELECT \"Код\", \"Имя\" FROM \"Клиент\" WHERE TYPE <> 'Тест';\n"
    "CREATE EXCEPTION \"Ошибка\" 'Ошибка: значение ''плохое''';\n"
    "COMMENT ON TABLE \"Клиент\" IS 'Описание ''клиента''';\n"
    "COMMENT ON COLUMN \"Клиент\".\"Имя\" IS 'Имя';\n"
    "COMMENT ON EXCEPTION \"Ошибка\" IS 'Сообщение';\n";

// The same in Western European letters, for the sets that have no Cyrillic.
const char* const LatinBody =
    "CREATE DOMAIN D_TEXT AS VARCHAR(30) DEFAULT 'Grüße, ''Welt''' CHECK (VALUE <> 'Nö');\n"
    "CREATE TABLE \"Kundé\" (\"Numéro\" INTEGER NOT NULL, \"Größe\" D_TEXT,\n"
    "  TYPE VARCHAR(12) DEFAULT 'Café \"A\"', KEY INTEGER,\n"
    "  CONSTRAINT \"PK_Kundé\" PRIMARY KEY (\"Numéro\"));\n"
    "ALTER TABLE \"Kundé\" ADD CONSTRAINT \"Prüfung\" CHECK (\"Größe\" <> 'Übel');\n"
    "CREATE VIEW \"Ansicht\" (\"Numéro\") AS SELECT \"Numéro\" FROM \"Kundé\" WHERE TYPE <> 'Thé';\n"
    "CREATE EXCEPTION \"Fehler\" 'Müll & Ärger ''quoted''';\n"
    "COMMENT ON TABLE \"Kundé\" IS 'Beschreibung ''à la carte''';\n"
    "COMMENT ON EXCEPTION \"Fehler\" IS 'Größe';\n";

// A connection without SET NAMES (NONE) stores names as their bytes, which must then be UTF-8, and source texts
// and descriptions in no set, which a UTF8 connection reads as '?': such a script keeps its texts ASCII, and the
// names its sources use too.
const char* const AsciiTextsBody =
    "CREATE DOMAIN D_TEXT AS VARCHAR(30) DEFAULT 'Hello, ''world''' CHECK (VALUE <> 'No');\n"
    "CREATE TABLE \"Клиент\" (\"Код\" INTEGER NOT NULL, NAME D_TEXT, TYPE VARCHAR(12) DEFAULT 'Type \"A\"',\n"
    "  KEY INTEGER, CONSTRAINT \"ПК_Клиент\" PRIMARY KEY (\"Код\"));\n"
    "ALTER TABLE \"Клиент\" ADD CONSTRAINT \"Проверка\" CHECK (NAME <> 'Bad');\n"
    "CREATE TABLE T (A INTEGER);\n"
    "CREATE VIEW \"Вид\" (A) AS SELECT A FROM T WHERE A > 0;\n"
    "COMMENT ON TABLE \"Клиент\" IS 'Customers';\n";

// A message in WIN1251 bytes ("Ошибка 'x'"), as a WIN1251 connection stores it and isql-fb -x writes it back.
const std::string Win1251Message = "CREATE EXCEPTION \"Ошибка\" '\xCE\xF8\xE8\xE1\xEA\xE0 ''x''';\n";

struct CharsetCase {
    const char* name;
    const char* names;   // SET NAMES, none when empty
    const char* dbSet;   // DEFAULT CHARACTER SET, none (a NONE database) when empty
    const char* fileSet; // the set the body's text is written in
    const char* body;    // UTF-8, written in fileSet
    std::string raw;     // bytes after the body, as they are
    bool bom = false;
};

const CharsetCase Cases[] = {
    {"utf8_text_utf8_db", "UTF8", "UTF8", "UTF8", CyrillicBody, ""},
    {"win1251_text_win1251_db", "WIN1251", "WIN1251", "WIN1251", CyrillicBody, ""},
    {"utf8_text_win1251_db", "UTF8", "WIN1251", "UTF8", CyrillicBody, ""},
    {"win1251_text_utf8_db", "WIN1251", "UTF8", "WIN1251", CyrillicBody, ""},
    {"koi8r_text_win1251_db", "KOI8R", "WIN1251", "KOI8R", CyrillicBody, ""},
    {"win1252_text_iso8859_1_db", "WIN1252", "ISO8859_1", "WIN1252", LatinBody, ""},
    {"utf8_text_none_db", "UTF8", "", "UTF8", CyrillicBody, ""},
    {"win1251_text_none_db", "WIN1251", "", "WIN1251", CyrillicBody, ""},
    {"no_names_win1251_db", "", "WIN1251", "UTF8", AsciiTextsBody, Win1251Message},
    {"no_names_none_db", "", "", "UTF8", AsciiTextsBody, Win1251Message},
    {"byte_order_mark_utf8", "UTF8", "WIN1251", "UTF8", CyrillicBody, "", true},
};

// The extract isql-fb -x writes of this case's database, read as a script: no SET NAMES, UTF-8 names, and the
// message in the bytes it is stored in.
const char* const ExtractedCase = "no_names_win1251_db";

struct CaseResult {
    std::string script;
    std::string db;
    std::string rebuilt;
    ProcessResult scriptVsDb, creation, dbVsRebuilt;
    std::string creationRun;
    std::size_t dbPrint = 0, rebuiltPrint = 0;
};

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
    for (std::size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
        Text.replace(at, From.size(), To);
    return Text;
}

std::string ScriptOf(const CharsetCase& Case, const std::string& Db) {
    // isql-fb takes the statement on the line of a byte-order mark for nothing: it must not be the SET NAMES.
    std::string text = Case.bom ? "\xEF\xBB\xBF" : "";
    text += "SET SQL DIALECT 3;\n";
    if (*Case.names) text += "SET NAMES " + std::string(Case.names) + ";\n";
    text += "CREATE DATABASE '" + Db + "' USER 'SYSDBA' PAGE_SIZE 8192";
    if (*Case.dbSet) text += " DEFAULT CHARACTER SET " + std::string(Case.dbSet);
    text += ";\n";
    std::string body;
    EXPECT_TRUE(plat::TCharSet::Find(Case.fileSet)->Encode(Case.body, body)) << Case.name;
    return text + body + Case.raw + "COMMIT;\n";
}

// isql-fb running the scripts one after another, each from its own file as a user runs it: the connection set
// goes back to NONE before each, as in an isql-fb of its own. A file that starts with a byte-order mark gets an
// isql-fb of its own: isql-fb skips the mark only in the file of its -i. No -bail: it stops a run after such a
// file; the output names every failure.
std::string RunScripts(const std::vector<std::string>& Paths, const std::string& Folder) {
    std::string all, failures;
    auto run = [&](const std::string& Script) {
        ProcessResult done = vtest::RunProcess({"isql-fb", "-q", "-i", Script}, "", vtest::IsqlOptions().timeout);
        // Each file's end rolls back what it left open (nothing, under isql-fb's AUTODDL) and says so.
        const std::string err = Replaced(done.err, "Rolling back work.\n", "");
        if (done.exitCode != 0 || !err.empty()) failures += done.out + err;
    };
    for (const std::string& path : Paths) {
        if (vtest::ReadTextFile(path).rfind("\xEF\xBB\xBF", 0) == 0)
            run(path);
        else
            all += "SET NAMES NONE;\nINPUT '" + path + "';\n";
    }
    const std::string file = Folder + "/all-" + std::to_string(Paths.size()) + ".sql";
    vtest::WriteTextFile(file, all);
    run(file);
    return failures;
}

void PrintTo(const CharsetCase& Case, std::ostream* Out) {
    *Out << Case.name;
}

// Every database, script and comparison is made once for the program, by the first test; isql-fb runs four
// times in all (build, extract, rebuild, fingerprints).
class CharsetTableBase : public ::testing::Test {
protected:
    static void Prepare() {
        Shared = std::make_unique<vtest::TempDir>("varenta-charset-table-");
        const std::string folder = Shared->path();
        vtest::FirebirdSandbox::Get();
        std::vector<std::string> scripts;
        for (const CharsetCase& c : Cases) {
            CaseResult& r = Results[c.name];
            r.db = folder + "/" + c.name + ".fdb";
            r.rebuilt = folder + "/" + c.name + ".rebuilt.fdb";
            r.script = folder + "/" + c.name + ".sql";
            vtest::WriteTextFile(r.script, ScriptOf(c, r.db));
            scripts.push_back(r.script);
        }
        BuildError = RunScripts(scripts, folder);
        if (!BuildError.empty()) return;

        // What isql-fb -x writes of a database, as its own case.
        CaseResult& extracted = Results["isql_extract"];
        extracted.db = Results[ExtractedCase].db;
        extracted.rebuilt = folder + "/isql_extract.rebuilt.fdb";
        extracted.script = folder + "/isql_extract.sql";
        ProcessResult extract = vtest::RunProcess({"isql-fb", "-x", extracted.db}, "", vtest::IsqlOptions().timeout);
        if (extract.exitCode != 0) BuildError = extract.out + extract.err;
        vtest::WriteTextFile(extracted.script, extract.out);

        std::vector<std::string> creations;
        for (auto& [name, r] : Results) {
            r.scriptVsDb = vtest::RunVarenta({"compare", r.script, r.db});
            r.creation = vtest::RunVarenta({"create-script", name == "isql_extract" ? r.script : r.db});
            const std::string creation = folder + "/" + name + ".create.sql";
            vtest::WriteTextFile(creation, Replaced(r.creation.out, "'" + r.db + "'", "'" + r.rebuilt + "'"));
            creations.push_back(creation);
        }
        RebuildError = RunScripts(creations, folder);
        vtest::IsqlBatch prints(folder);
        for (auto& [name, r] : Results) {
            r.dbVsRebuilt = vtest::RunVarenta({"compare", r.db, r.rebuilt});
            r.dbPrint = prints.QueryFile(r.db, vtest::RoundTripFile("fingerprint.sql"));
            r.rebuiltPrint = prints.QueryFile(r.rebuilt, vtest::RoundTripFile("fingerprint.sql"));
        }
        if (RebuildError.empty()) {
            prints.Run();
            for (auto& [name, r] : Results) {
                Prints[r.dbPrint] = vtest::NormaliseFingerprint(prints.Output(r.dbPrint));
                Prints[r.rebuiltPrint] = vtest::NormaliseFingerprint(prints.Output(r.rebuiltPrint));
            }
        }
    }

    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        if (!Shared) Prepare();
        ASSERT_EQ(BuildError, "");
    }

    // A comparison of two equal sources: exit 0, no statement, no warning.
    static void ExpectEqual(const char* What, const ProcessResult& Run) {
        SCOPED_TRACE(What);
        EXPECT_EQ(Run.exitCode, 0) << Run.err;
        EXPECT_EQ(vtest::DdlLines(Run.out), std::vector<std::string>()) << Run.out;
        EXPECT_EQ(vtest::Warnings(Run.err), std::vector<std::string>()) << Run.err;
    }

    static void ExpectCase(const std::string& Name) {
        const CaseResult& r = Results.at(Name);
        SCOPED_TRACE(Name + ": " + r.script);
        ExpectEqual("script against database", r.scriptVsDb);
        ASSERT_EQ(r.creation.exitCode, 0) << r.creation.err;
        EXPECT_EQ(vtest::Warnings(r.creation.err), std::vector<std::string>()) << r.creation.err;
        ASSERT_EQ(RebuildError, "");
        const auto differences = vtest::DiffFingerprints(vtest::SplitFingerprint(Prints.at(r.dbPrint)),
                                                         vtest::SplitFingerprint(Prints.at(r.rebuiltPrint)));
        EXPECT_TRUE(differences.empty()) << vtest::DescribeDifferences(differences) << "\n--- creation script\n"
                                         << r.creation.out;
        ExpectEqual("database against its rebuilt copy", r.dbVsRebuilt);
    }

    static inline std::unique_ptr<vtest::TempDir> Shared;
    static inline std::map<std::string, CaseResult> Results;
    static inline std::map<std::size_t, std::string> Prints;
    static inline std::string BuildError, RebuildError;
};

class CharsetTable : public CharsetTableBase, public ::testing::WithParamInterface<CharsetCase> {};

TEST_P(CharsetTable, ComparesEqualAndRebuildsEqual) {
    ExpectCase(GetParam().name);
}

TEST_F(CharsetTableBase, IsqlExtractReadsBack) {
    ExpectCase("isql_extract");
}

// --run against a WIN1251 target from the WIN1251 database: the runner's UTF8 connection sends the statements as
// written, the messages in hex give the target the master's bytes (an altered one and a new one), and a second
// comparison finds nothing to do.
TEST_F(CharsetTableBase, RunGivesTheTargetTheMastersBytes) {
    const CaseResult& master = Results.at("win1251_text_win1251_db");
    const std::string target = Shared->path() + "/run-target.fdb";
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    sandbox.CopyEmptyDatabase(target, 3, "WIN1251");
    const ProcessResult old = sandbox.RunIsql(target, "CREATE EXCEPTION \"Ошибка\" 'старое';\n");
    ASSERT_EQ(old.exitCode, 0) << old.out << old.err;

    const ProcessResult run = vtest::RunVarenta({"compare", master.db, target, "--run"});
    ASSERT_EQ(run.exitCode, 0) << run.err << "\n--- script\n" << run.out;
    EXPECT_NE(run.out.find("ALTER EXCEPTION \"Ошибка\" x'"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("< Script executed succesfully! >"), std::string::npos) << run.err;
    ExpectEqual("master against the target after the run", vtest::RunVarenta({"compare", master.db, target}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CharsetTable, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CharsetCase>& info) { return info.param.name; });

} // namespace
