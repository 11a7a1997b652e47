// Words of the reader's table as names under st_FireBird_3x, decided by a real Firebird 3: the server says which
// words it takes unquoted as table and column names, the reader must read exactly those as names, and every one
// of them, as a column added, dropped, altered, indexed and keyed, goes through the built tool's update and
// creation scripts and back onto the server.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>

#include "engine/model/CtrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/TblData.h"
#include "engine/script/SqlText.h"
#include "tests/host/HostRun.h"
#include "tests/parsers/ParseRig.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/roundtrip/Fingerprint.h"

using namespace varenta;

namespace {

// The words of the reader's table, in table order; the display names of token kinds are no words.
std::vector<std::string> ReaderWords() {
    std::vector<std::string> words;
    for (const TIbReservedWord& entry : IbReservedWordTable()) {
        const std::string word = entry.Word;
        if (word.front() != '<' && word.front() != '"') words.push_back(word);
    }
    return words;
}

// The words Firebird 3 takes unquoted both as a column name and as a table name. One isql-fb run, without -bail
// so that every statement is tried, in one transaction (a commit per refused statement costs a sync each); the
// tables that were made are then read back.
const std::set<std::string>& ServerNameWords() {
    static const std::set<std::string> words = [] {
        auto& box = vtest::FirebirdSandbox::Get();
        const std::string db = box.CopyEmptyDatabase(box.Root() + "/words.fdb");
        const std::vector<std::string> all = ReaderWords();
        std::string script = "SET AUTODDL OFF;\n";
        for (std::size_t i = 0; i < all.size(); ++i) {
            script += "CREATE TABLE C_" + std::to_string(i) + " (" + all[i] + " INTEGER);\n";
            script += "CREATE TABLE " + all[i] + " (A INTEGER);\n";
        }
        script += "COMMIT;\nSET HEADING OFF;\n"
                  "SELECT TRIM(RDB$RELATION_NAME) || ' ' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                  "WHERE RDB$SYSTEM_FLAG = 0;\n";
        const vtest::ProcessResult r =
            vtest::RunProcess({"isql-fb", "-q", "-user", "SYSDBA", "-ch", "UTF8", db}, script, std::chrono::minutes(2));
        std::set<std::string> columns, tables, both;
        std::istringstream in(r.out);
        for (std::string relation, field; in >> relation >> field;) {
            if (relation.rfind("C_", 0) == 0) columns.insert(field);
            if (field == "A") tables.insert(relation);
        }
        for (const std::string& word : columns)
            if (tables.count(word)) both.insert(word);
        return both;
    }();
    return words;
}

// Reads a table with a column named Word and a table named Word; the first error, or "no error".
std::string ReadWordAsName(const std::string& Word, TIBSQLServerVersionType Version, bool& Read) {
    vtest::ParseRig rig(true, Version);
    rig.Run("CREATE TABLE C (" + Word + " INTEGER);\nCREATE TABLE " + Word + " (A INTEGER);\n");
    TTblData* c = rig.Objs().FindTable("C");
    Read = rig.FirstError() == "no error" && c && c->FindField(Word) && rig.Objs().FindTable(Word);
    return rig.FirstError();
}

TEST(KeywordsOnFirebird3, TheWordsTheServerTakesAsNamesAreExactlyTheOnesTheReaderReadsAsNames) {
    VTEST_REQUIRE_FIREBIRD();
    const std::set<std::string>& server = ServerNameWords();
    std::string expected, actual;
    int rows = 0;
    for (const std::string& word : ReaderWords()) {
        ++rows;
        bool read = false;
        const std::string error = ReadWordAsName(word, st_FireBird_3x, read);
        expected += word + (server.count(word) ? " name\n" : " reserved\n");
        actual += word + (read ? " name\n" : " reserved\n");
        if (!server.count(word)) {
            // A word the server reserves keeps the error it gives where every word is reserved.
            bool readThere = false;
            EXPECT_EQ(error, ReadWordAsName(word, st_FireBird_2x, readThere)) << word;
            EXPECT_NE(error, "no error") << word;
        }
    }
    EXPECT_EQ(rows, 212);
    EXPECT_EQ(server.size(), 71u) << "Firebird 3.0.11 takes 71 of the words as names";
    EXPECT_EQ(actual, expected);
}

// The schema of the round trip: each word a column of the master and of the target in its role.
struct WordSchema {
    std::string master, target;
};

WordSchema MakeWordSchema(const std::vector<std::string>& Words) {
    auto columns = [&](const char* Type, const char* Extra) {
        std::string text;
        for (const std::string& w : Words) text += ",\n  " + w + " " + Type + Extra;
        return text;
    };
    WordSchema s;
    std::string indices, keys, foreign;
    for (std::size_t i = 0; i < Words.size(); ++i) {
        const std::string n = std::to_string(i);
        indices += "CREATE INDEX KW_IX_" + n + " ON KW_INDEXED (" + Words[i] + ");\n";
        keys += i == 0 ? ",\n  CONSTRAINT KW_PK PRIMARY KEY (" + Words[i] + ")"
                       : ",\n  CONSTRAINT KW_UQ_" + n + " UNIQUE (" + Words[i] + ")";
        foreign += "ALTER TABLE KW_REFS ADD CONSTRAINT KW_FK_" + n + " FOREIGN KEY (" + Words[i] +
                   ") REFERENCES KW_KEYED (" + Words[i] + ");\n";
    }
    const std::string plain = columns("INTEGER", "");
    const std::string notNull = columns("INTEGER", " NOT NULL");
    s.master = "CREATE TABLE KW_ADDED (ID INTEGER NOT NULL" + plain + ",\n  PRIMARY KEY (ID));\n" +
               "CREATE TABLE KW_DROPPED (ID INTEGER NOT NULL, PRIMARY KEY (ID));\n" +
               "CREATE TABLE KW_ALTERED (ID INTEGER NOT NULL" + columns("BIGINT", "") + ");\n" +
               "CREATE TABLE KW_INDEXED (ID INTEGER NOT NULL" + plain + ");\n" + indices +
               "CREATE TABLE KW_KEYED (ID INTEGER" + notNull + keys + ");\n" + "CREATE TABLE KW_REFS (ID INTEGER" +
               plain + ");\n" + foreign;
    s.target = "CREATE TABLE KW_ADDED (ID INTEGER NOT NULL, PRIMARY KEY (ID));\n"
               "CREATE TABLE KW_DROPPED (ID INTEGER NOT NULL" +
               plain + ",\n  PRIMARY KEY (ID));\n" + "CREATE TABLE KW_ALTERED (ID INTEGER NOT NULL" + plain + ");\n" +
               "CREATE TABLE KW_INDEXED (ID INTEGER NOT NULL" + plain + ");\n" + "CREATE TABLE KW_KEYED (ID INTEGER" +
               notNull + ");\n" + "CREATE TABLE KW_REFS (ID INTEGER" + plain + ");\n";
    return s;
}

// The field names of a table, in order.
std::vector<std::string> FieldNames(TTblData* Table) {
    std::vector<std::string> names;
    for (plat::Integer i = 0; Table && i < Table->FieldCount(); ++i) names.push_back(Table->Field(i)->ObjName);
    return names;
}

TEST(KeywordsOnFirebird3, EveryWordTheServerTakesRoundTripsAsAColumnThroughTheTool) {
    VTEST_REQUIRE_FIREBIRD();
    const std::vector<std::string> words(ServerNameWords().begin(), ServerNameWords().end());
    ASSERT_FALSE(words.empty());
    const WordSchema schema = MakeWordSchema(words);
    vtest::TempDir dir("varenta-keywords-");
    const std::string masterSql = dir.path() + "/master.sql", targetSql = dir.path() + "/target.sql";
    vtest::WriteFile(masterSql, schema.master);
    vtest::WriteFile(targetSql, schema.target);

    // The tables as read: each word a field, an index segment, a key field, a referenced field.
    vtest::ParseRig rig(true, st_FireBird_3x);
    ASSERT_TRUE(rig.Run(schema.master, "master.sql")) << rig.FirstError();
    std::vector<std::string> withId{"ID"};
    withId.insert(withId.end(), words.begin(), words.end());
    for (const char* table : {"KW_ADDED", "KW_ALTERED", "KW_INDEXED", "KW_KEYED", "KW_REFS"})
        EXPECT_EQ(FieldNames(rig.Objs().FindTable(table)), withId) << table;
    for (std::size_t i = 0; i < words.size(); ++i) {
        TIdxData* index = rig.Objs().FindIndex("KW_IX_" + std::to_string(i));
        ASSERT_NE(index, nullptr) << words[i];
        EXPECT_EQ(index->Segments.Text(), words[i] + "\r\n");
    }
    int keyed = 0, referencing = 0;
    for (plat::Integer i = 0; i < rig.Objs().Ctr.Count(); ++i) {
        auto* c = rig.Objs().Ctr.ObjectAs<TCtrData>(i);
        ASSERT_EQ(c->KeyFields.Count(), 1);
        EXPECT_TRUE(ServerNameWords().count(c->KeyFields[0]) || c->KeyFields[0] == "ID") << c->KeyFields[0];
        if (c->TableName == "KW_KEYED") ++keyed;
        if (c->Kind == ckForeignKey && c->RefFields.Count() == 1 && c->RefFields[0] == c->KeyFields[0]) ++referencing;
    }
    EXPECT_EQ(keyed, static_cast<int>(words.size()));
    EXPECT_EQ(referencing, static_cast<int>(words.size()));

    // The databases the scripts make, and the master's fingerprint.
    auto& box = vtest::FirebirdSandbox::Get();
    const std::string m = box.CopyEmptyDatabase(dir.path() + "/M.fdb");
    const std::string t = box.CopyEmptyDatabase(dir.path() + "/T.fdb");
    const std::string c = box.CopyEmptyDatabase(dir.path() + "/C.fdb");
    vtest::IsqlBatch build(dir.path());
    build.ExecuteFile(m, masterSql);
    build.ExecuteFile(t, targetSql);
    const std::size_t masterPrint = build.QueryFile(m, vtest::RoundTripFile("fingerprint.sql"));
    build.Run();
    const auto masterRecords = vtest::SplitFingerprint(vtest::NormaliseFingerprint(build.Output(masterPrint)));

    // The tool's update script and creation script, each applied as a user applies it.
    const vtest::ProcessResult update = vtest::RunVarenta({"compare", masterSql, targetSql});
    ASSERT_EQ(update.exitCode, 0) << update.err;
    const vtest::ProcessResult create = vtest::RunVarenta({"create-script", masterSql});
    ASSERT_EQ(create.exitCode, 0) << create.err;
    vtest::WriteFile(dir.path() + "/update.sql", update.out);
    vtest::WriteFile(dir.path() + "/create.sql", create.out);
    for (const auto& [db, script] : {std::pair{t, update.out}, std::pair{c, create.out}}) {
        const vtest::ProcessResult run = box.RunIsql(db, script);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err << "\n--- script\n" << script;
    }
    vtest::IsqlBatch read(dir.path());
    const std::size_t targetPrint = read.QueryFile(t, vtest::RoundTripFile("fingerprint.sql"));
    const std::size_t createdPrint = read.QueryFile(c, vtest::RoundTripFile("fingerprint.sql"));
    read.Run();
    const auto updated = vtest::DiffFingerprints(
        masterRecords, vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(targetPrint))));
    EXPECT_TRUE(updated.empty()) << vtest::DescribeDifferences(updated) << "\n--- update\n" << update.out;
    const auto created = vtest::DiffFingerprints(
        masterRecords, vtest::SplitFingerprint(vtest::NormaliseFingerprint(read.Output(createdPrint))));
    EXPECT_TRUE(created.empty()) << vtest::DescribeDifferences(created) << "\n--- creation script\n" << create.out;

    // The creation script reads back as the master: comparing the two gives no statement.
    const vtest::ProcessResult again = vtest::RunVarenta({"compare", masterSql, dir.path() + "/create.sql"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(vtest::DdlLines(again.out), std::vector<std::string>{}) << again.out;
}

} // namespace
