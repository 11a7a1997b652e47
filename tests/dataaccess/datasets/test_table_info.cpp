// The field-metadata cache over a real database: columns as the server describes them, repository attributes at
// fill and on demand, the primary key on first use, entries per database, the ".mcf" file, validation after a
// load, the lock and server errors.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/DataSetInfo.h"
#include "dataaccess/datasets/ErrorMessages.h"
#include "dataaccess/datasets/Repository.h"
#include "dataaccess/datasets/SchemaCache.h"
#include "dataaccess/datasets/TableInfo.h"
#include "platform/system.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/dataaccess/datasets/CacheBytes.h"
#include "tests/dataaccess/datasets/CacheFixture.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

using namespace varenta;
using vtest::Int32;
using vtest::Str;

namespace {

std::unique_ptr<TDACDatabase> OpenDatabase(const std::string& path, const std::string& name = "DB1") {
    auto db = vtest::MakeDatabase(path, name);
    db->DBParams().Add("lc_ctype=UTF8");
    db->Open();
    return db;
}

void Exec(TDACDatabase& db, const std::vector<std::string>& statements) {
    auto tr = vtest::StartedTransaction(db);
    for (const std::string& sql : statements) vtest::ExecSql(db, *tr, sql);
    tr->Commit();
}

int QueryInt(TDACDatabase& db, const std::string& sql) {
    auto tr = vtest::StartedTransaction(db);
    int n = vtest::QueryInt(db, *tr, sql);
    tr->Commit();
    return n;
}

// Runs SQL as another user would: a second attachment of its own.
void AsAnotherUser(const std::string& path, const std::vector<std::string>& statements) {
    auto other = OpenDatabase(path, "Other");
    Exec(*other, statements);
}

// Whether another thread can take the lock now (this thread's own hold would not tell: it is recursive).
bool LockIsFree(const TpDACTableInfoCollect& c) {
    bool taken = false;
    std::thread t([&] {
        taken = c.Synchronizer().TryEnter();
        if (taken) c.Synchronizer().Leave();
    });
    t.join();
    return taken;
}

std::vector<std::string> FieldNames(const TpDACTableInfo& t) {
    std::vector<std::string> names;
    for (plat::Integer i = 0; i < t.FieldCount(); ++i) names.push_back(t.FieldName(i));
    return names;
}

// One database made per program from the fixture's DDL, both repository tables upgraded and rows added; each
// test that changes a database works on a copy of the file (copying costs nothing, creating costs an engine run).
class TableInfo : public ::testing::Test {
protected:
    static std::string* Template;
    static TDACDatabase* Main; // a copy the tests only read

    static void MakeTemplate() {
        const std::string path =
            vtest::FirebirdSandbox::Get().CreateDatabase("template.fdb", 3, "UTF8", 8192, vtest::kCacheFixtureDdl);
        auto db = OpenDatabase(path);
        TDACTransaction tr(nullptr);
        tr.SetDefaultDatabase(db.get());
        UpgradeFieldsInfoTable(&tr);
        UpgradeDataSetsInfoTable(&tr);
        tr.Commit();
        Exec(*db, {
                      "update DAC$FIELDS_INFO set DISPLAY_LABEL = 'it''s \"short\"' where FIELD_NAME = 'S'",
                      "insert into DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, DISPLAY_WIDTH,"
                      " DISPLAY_FORMAT, EDIT_FORMAT, VISIBLE, TRIGGERED, HINT)"
                      " values ('T1', 'N', 'Число', 12, '#,##0', '0', 0, 1, '')",
                      "insert into DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, HINT)"
                      " values ('ALIAS', 'TOTAL', 'Итого', 'sum of it''s lines')",
                      "insert into DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, VISIBLE)"
                      " values ('ALIAS', 'CODE', 'Code', 1)",
                      "insert into DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, VISIBLE)"
                      " values ('it''s', 'T', 'Тип', 1)",
                      "insert into DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL)"
                      " values ('my table', 'my col', 'Моё поле')",
                  });
        Template = new std::string(path);
    }

    // A copy of the template under a name of its own: another DBName.
    static std::string Copy(const std::string& name) {
        const std::string path = vtest::FirebirdSandbox::Get().Root() + "/" + name;
        std::filesystem::copy_file(*Template, path);
        return path;
    }

    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        if (!Template) MakeTemplate();
        if (!Main) Main = OpenDatabase(Copy("main.fdb"), "Main").release();
    }

    static void TearDownTestSuite() {
        delete Main;
        Main = nullptr;
    }
};

std::string* TableInfo::Template = nullptr;
TDACDatabase* TableInfo::Main = nullptr;

TEST_F(TableInfo, ColumnsOfATableAsTheServerDescribesThem) {
    TpDACTableInfoCollect c;
    TpDACTableInfo* t1 = c.GetTableInfo(Main, "T1", false);
    EXPECT_EQ(t1->DBName, Main->DBName());
    EXPECT_EQ(t1->TableName, "T1");
    EXPECT_EQ(FieldNames(*t1), (std::vector<std::string>{"ID", "SUB", "S", "N", "FLAG", "G", "C", "M"}));
    EXPECT_EQ(t1->FormatNumber, QueryInt(*Main, "select RDB$FORMAT from RDB$RELATIONS where RDB$RELATION_NAME = 'T1'"));
    EXPECT_FALSE(t1->NotValidated);
    EXPECT_FALSE(t1->WithFieldRepositaryInfo);

    TpDACFieldInfo* s = t1->FieldInfo("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->DefaultValue, "");
    EXPECT_TRUE(s->DefaultValueEmptyString);
    EXPECT_EQ(s->CharSetID, QueryInt(*Main, "select f.RDB$CHARACTER_SET_ID from RDB$RELATION_FIELDS r join RDB$FIELDS f"
                                            " on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE"
                                            " where r.RDB$RELATION_NAME = 'T1' and r.RDB$FIELD_NAME = 'S'"));
    EXPECT_EQ(t1->FieldInfo("N")->DefaultValue, "0");
    EXPECT_FALSE(t1->FieldInfo("N")->DefaultValueEmptyString);
    EXPECT_TRUE(t1->FieldInfo("C")->IsComputed);
    EXPECT_FALSE(t1->FieldInfo("ID")->IsComputed);
    EXPECT_FALSE(t1->FieldInfo("M")->CanIncToWhereClause);
    EXPECT_TRUE(t1->FieldInfo("G")->CanIncToWhereClause);

    // The two marks are resolved on first use from the domain's name.
    TpDACFieldInfo* flag = t1->FieldInfo("FLAG");
    EXPECT_EQ(flag->DomainName, "D_BOOLEAN");
    EXPECT_EQ(flag->IsBooleanState, TpDACFieldInfo::stUnknown);
    EXPECT_TRUE(flag->IsBoolean());
    EXPECT_EQ(flag->IsBooleanState, TpDACFieldInfo::stYes);
    EXPECT_FALSE(flag->IsGuid());
    EXPECT_TRUE(t1->FieldInfo("G")->IsGuid());
    EXPECT_FALSE(t1->FieldInfo("ID")->IsBoolean());
    EXPECT_EQ(t1->FieldInfo("ID")->IsBooleanState, TpDACFieldInfo::stNo);

    // Lookups are exact; quotes and blanks around a name are not part of it.
    EXPECT_EQ(t1->FieldInfo("s"), nullptr);
    EXPECT_EQ(t1->FieldInfo(" \"S\" "), s);
    EXPECT_EQ(c.GetFieldInfo(Main, "\"T1\"", "N", false), t1->FieldInfo("N"));
    EXPECT_EQ(c.GetFieldInfo(Main, "T1", "NONE", false), nullptr);
    EXPECT_EQ(c.Count(), 1);

    // Names that need quotes, and defaults that hold them.
    TpDACTableInfo* its = c.GetTableInfo(Main, "\"it's\"", false);
    EXPECT_EQ(its->TableName, "it's");
    EXPECT_EQ(its->FieldInfo("T")->DefaultValue, "it's");
    EXPECT_FALSE(its->FieldInfo("T")->DefaultValueEmptyString);
    TpDACTableInfo* my = c.GetTableInfo(Main, " my table ", false);
    EXPECT_EQ(my, c.GetTableInfo(Main, "\"my table\"", false));
    EXPECT_EQ(FieldNames(*my), (std::vector<std::string>{"KEY", "TYPE", "my col"}));
    EXPECT_EQ(my->FieldInfo("TYPE")->DefaultValue, "a \"b\"");
    // isql sends a literal with an introducer as hex: the bytes come back as UTF-8 text.
    EXPECT_EQ(my->FieldInfo("\"my col\"")->DefaultValue, "Жx");
    EXPECT_EQ(my->FieldInfo("my col")->CharSetID, QueryInt(*Main, "select RDB$CHARACTER_SET_ID from RDB$CHARACTER_SETS"
                                                                  " where RDB$CHARACTER_SET_NAME = 'WIN1251'"));
    EXPECT_EQ(c.Count(), 3);
}

TEST_F(TableInfo, ViewsProceduresAndTheAliasTable) {
    TpDACTableInfoCollect c;
    TpDACTableInfo* v1 = c.GetTableInfo(Main, "V1", false);
    EXPECT_EQ(v1->FormatNumber,
              QueryInt(*Main, "select RDB$RELATION_ID from RDB$RELATIONS where RDB$RELATION_NAME = 'V1'"));
    EXPECT_EQ(FieldNames(*v1), (std::vector<std::string>{"ID", "S"}));

    // No relation columns: the output parameters, which are no computed columns and have no default.
    TpDACTableInfo* p1 = c.GetTableInfo(Main, "P1", false);
    EXPECT_EQ(p1->FormatNumber, 0);
    ASSERT_EQ(FieldNames(*p1), (std::vector<std::string>{"A", "B"}));
    for (plat::Integer i = 0; i < p1->FieldCount(); ++i) {
        SCOPED_TRACE(p1->FieldName(i));
        EXPECT_TRUE(p1->Field(i)->CanIncToWhereClause);
        EXPECT_FALSE(p1->Field(i)->IsComputed);
        EXPECT_EQ(p1->Field(i)->DefaultValue, "");
        EXPECT_FALSE(p1->Field(i)->DefaultValueEmptyString);
    }

    // "ALIAS" reads no system table: a database that is not even attached serves it.
    auto closed = vtest::MakeDatabase(vtest::FirebirdSandbox::Get().Root() + "/never-made.fdb");
    TpDACTableInfo* alias = c.GetTableInfo(closed.get(), "ALIAS", false);
    EXPECT_EQ(alias->FieldCount(), 0);
    EXPECT_EQ(alias->FormatNumber, 0);
    EXPECT_EQ(c.Count(), 3);
}

TEST_F(TableInfo, PrimaryKeyWaitsForItsFirstUse) {
    TpDACTableInfoCollect c;
    TpDACTableInfo* t1 = c.GetTableInfo(Main, "T1", false);
    EXPECT_EQ(t1->PrimaryKeyFieldsText, DeferredPrimaryKey);
    EXPECT_EQ(t1->PrimaryKeyFields(), "ID;SUB");
    EXPECT_EQ(t1->PrimaryKeyFieldsText, "ID;SUB");
    EXPECT_EQ(c.GetTableInfo(Main, "my table", false)->PrimaryKeyFields(), "KEY");
    EXPECT_EQ(c.GetTableInfo(Main, "V1", false)->PrimaryKeyFields(), "");
    // An entry that never met a database keeps the marker.
    TpDACTableInfo loose;
    EXPECT_EQ(loose.PrimaryKeyFields(), DeferredPrimaryKey);
}

TEST_F(TableInfo, EntriesBelongToTheirDatabase) {
    TpDACTableInfoCollect c;
    auto second = OpenDatabase(Copy("second.fdb"), "Second");
    TpDACTableInfo* mainT1 = c.GetTableInfo(Main, "T1", false);
    TpDACTableInfo* secondT1 = c.GetTableInfo(second.get(), "T1", false);
    EXPECT_NE(mainT1, secondT1);
    EXPECT_EQ(secondT1->DBName, second->DBName());
    EXPECT_EQ(c.GetTableInfo(Main, "T1", false), mainT1);
    EXPECT_EQ(c.GetTableInfo(second.get(), "T1", false), secondT1);
    // Dialect 3 "t1" is another name (no such relation: an entry without columns).
    TpDACTableInfo* lower = c.GetTableInfo(Main, "\"t1\"", false);
    EXPECT_NE(lower, mainT1);
    EXPECT_EQ(lower->FieldCount(), 0);
    EXPECT_EQ(c.Count(), 3);

    c.ClearTable("T1");
    EXPECT_EQ(c.Count(), 1);
    EXPECT_EQ(c.Key(0), "t1");

    // A database that goes takes its entries with it; the other's stay.
    c.GetTableInfo(Main, "V1", false);
    c.GetTableInfo(second.get(), "V1", false);
    c.GetTableInfo(second.get(), "P1", false);
    EXPECT_EQ(c.Count(), 4);
    second.reset();
    EXPECT_EQ(c.Count(), 2);
    for (plat::Integer i = 0; i < c.Count(); ++i) EXPECT_EQ(c.Item(i)->Database(), Main);

    c.ClearForDataBase(Main);
    EXPECT_EQ(c.Count(), 0);
    c.GetTableInfo(Main, "V1", false);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);

    // The process-wide cache is one component.
    EXPECT_EQ(&TableInfoCache(), &TableInfoCache());
}

TEST_F(TableInfo, RepositoryAttributesReachTheirFields) {
    TpDACTableInfoCollect c;
    TpDACTableInfo* t1 = c.GetTableInfo(Main, "T1", true);
    EXPECT_TRUE(t1->WithFieldRepositaryInfo);
    EXPECT_EQ(t1->FIVersion, QueryInt(*Main, "select max(DAC$VERSION) from DAC$FIELDS_INFO where TABLE_NAME = 'T1'"));
    EXPECT_GT(t1->FIVersion, 0);

    TpDACFieldInfo* s = t1->FieldInfo("S");
    EXPECT_TRUE(s->WithAdditionalInfo);
    EXPECT_EQ(s->DisplayLabel, "it's \"short\"");
    EXPECT_TRUE(s->Visible);
    EXPECT_EQ(s->OtherInfo.Text(), "HINT=a hint\r\n");
    TpDACFieldInfo* n = t1->FieldInfo("N");
    EXPECT_TRUE(n->WithAdditionalInfo);
    EXPECT_EQ(n->DisplayLabel, "Число");
    EXPECT_EQ(n->DisplayWidth, 12);
    EXPECT_EQ(n->DisplayFormat, "#,##0");
    EXPECT_EQ(n->EditFormat, "0");
    EXPECT_FALSE(n->Visible);
    EXPECT_TRUE(n->Triggered);
    EXPECT_EQ(n->OtherInfo.Count(), 0); // an empty HINT leaves no line
    EXPECT_FALSE(t1->FieldInfo("ID")->WithAdditionalInfo);
    EXPECT_EQ(t1->FieldInfo("ID")->DisplayLabel, "");

    // "ALIAS" is made of its rows, in FIELD_NAME order.
    TpDACTableInfo* alias = c.GetTableInfo(Main, "ALIAS", true);
    ASSERT_EQ(FieldNames(*alias), (std::vector<std::string>{"CODE", "TOTAL"}));
    EXPECT_EQ(alias->FieldInfo("TOTAL")->DisplayLabel, "Итого");
    EXPECT_EQ(alias->FieldInfo("TOTAL")->OtherInfo.Values("HINT"), "sum of it's lines");
    EXPECT_TRUE(alias->FieldInfo("CODE")->Visible);
    EXPECT_EQ(alias->FormatNumber, 0);

    // A name holding a quote is bound, not pasted into the statement.
    TpDACTableInfo* its = c.GetTableInfo(Main, "it's", true);
    EXPECT_EQ(its->FieldInfo("T")->DisplayLabel, "Тип");
    EXPECT_FALSE(its->FieldInfo("ID")->WithAdditionalInfo);
    EXPECT_EQ(c.GetTableInfo(Main, "my table", true)->FieldInfo("my col")->DisplayLabel, "Моё поле");

    // Without DAC$FIELDS_INFO in UseRepositories the attributes are asked for but none come.
    auto plain = OpenDatabase(Main->DBName(), "Plain");
    plain->SetUseRepositories(TDACUseRepositories{urDataSetInfo});
    TpDACTableInfoCollect other;
    TpDACTableInfo* bare = other.GetTableInfo(plain.get(), "T1", true);
    EXPECT_TRUE(bare->WithFieldRepositaryInfo);
    EXPECT_FALSE(bare->FieldInfo("S")->WithAdditionalInfo);
    EXPECT_EQ(bare->FIVersion, 0);
}

TEST_F(TableInfo, RepositoryAttributesOnDemand) {
    TpDACTableInfoCollect c;
    TpDACTableInfo* t1 = c.GetTableInfo(Main, "T1", false);
    EXPECT_FALSE(t1->FieldInfo("S")->WithAdditionalInfo);
    EXPECT_EQ(t1->FIVersion, 0);
    EXPECT_EQ(c.GetTableInfo(Main, "T1", true), t1);
    EXPECT_TRUE(t1->WithFieldRepositaryInfo);
    EXPECT_EQ(t1->FieldInfo("S")->DisplayLabel, "it's \"short\"");
    EXPECT_EQ(t1->FieldInfo("N")->DisplayWidth, 12);
    EXPECT_EQ(t1->FIVersion, QueryInt(*Main, "select max(DAC$VERSION) from DAC$FIELDS_INFO where TABLE_NAME = 'T1'"));
    EXPECT_EQ(FieldNames(*t1).size(), 8u);

    TpDACTableInfo* alias = c.GetTableInfo(Main, "ALIAS", false);
    EXPECT_EQ(alias->FieldCount(), 0);
    EXPECT_EQ(c.GetTableInfo(Main, "ALIAS", true), alias);
    EXPECT_EQ(FieldNames(*alias), (std::vector<std::string>{"CODE", "TOTAL"}));
    EXPECT_EQ(c.GetFieldInfo(Main, "it's", "T", true)->DisplayLabel, "Тип");
    EXPECT_EQ(c.Count(), 3);
}

// The cache of everything the fixture holds, the primary key of T1 read.
void FillAll(TpDACTableInfoCollect& c, TDACDatabase* db) {
    c.GetTableInfo(db, "T1", true)->PrimaryKeyFields();
    for (const char* name : {"V1", "P1", "my table"}) c.GetTableInfo(db, name, false);
    for (const char* name : {"it's", "ALIAS"}) c.GetTableInfo(db, name, true);
}

TEST_F(TableInfo, CacheFileRoundTripsWithBothHeads) {
    vtest::TempDir dir;
    const std::string f = dir.path() + "/cache.mcf";
    TpDACTableInfoCollect c;
    FillAll(c, Main);
    EXPECT_FALSE(c.SaveToFile(f));
    const std::string bytes = c.SaveToBytes();
    EXPECT_EQ(bytes.substr(0, 4 + 7 + 4 + 4), Int32(7) + "DAC$MCF" + Int32(5) + Int32(6));
    vtest::SaveSeed("table_info.mcf", bytes);

    TpDACTableInfoCollect loaded;
    loaded.GetTableInfo(Main, "V1", false); // cleared by the load
    EXPECT_TRUE(loaded.LoadFromFile(f));
    ASSERT_EQ(loaded.Count(), 6);
    EXPECT_EQ(loaded.SaveToBytes(), bytes);
    for (plat::Integer i = 0; i < loaded.Count(); ++i) {
        const TpDACTableInfo& t = *loaded.Item(i);
        SCOPED_TRACE(t.TableName);
        EXPECT_TRUE(t.NotValidated);
        EXPECT_EQ(t.StreamVersion, 5);
        EXPECT_EQ(t.Database(), nullptr);
        for (plat::Integer k = 0; k < t.FieldCount(); ++k) {
            EXPECT_EQ(t.Field(k)->IsBooleanState, TpDACFieldInfo::stUnknown);
            EXPECT_EQ(t.Field(k)->IsGuidState, TpDACFieldInfo::stUnknown);
        }
    }
    // Trusted (no validation): the entry serves as loaded, with what it held.
    TpDACTableInfo* t1 = loaded.GetTableInfo(Main, "T1", true);
    EXPECT_TRUE(t1->NotValidated);
    EXPECT_EQ(t1->PrimaryKeyFieldsText, "ID;SUB");
    EXPECT_TRUE(t1->FieldInfo("FLAG")->IsBoolean());
    EXPECT_EQ(t1->FieldInfo("S")->OtherInfo.Text(), "HINT=a hint\r\n");
    EXPECT_EQ(t1->FieldInfo("S")->DisplayLabel, "it's \"short\"");
    EXPECT_TRUE(loaded.GetFieldInfo(Main, "it's", "T", false)->WithAdditionalInfo);
    EXPECT_EQ(loaded.Count(), 6);

    // The older head: the seven signature bytes without their length.
    TpDACTableInfoCollect old;
    const std::string oldHead = "DAC$MCF" + bytes.substr(11);
    vtest::SaveSeed("table_info_old_head.mcf", oldHead);
    old.LoadFromBytes(oldHead);
    EXPECT_EQ(old.Count(), 6);
    EXPECT_EQ(old.SaveToBytes(), bytes);
}

TEST_F(TableInfo, AWrongFileGivesAnEmptyCache) {
    TpDACTableInfoCollect source;
    FillAll(source, Main);
    const std::string good = source.SaveToBytes();
    vtest::TempDir dir;
    const std::string f = dir.path() + "/cache.mcf";
    auto loadsEmpty = [&](const std::string& bytes) {
        TpDACTableInfoCollect c;
        c.GetTableInfo(Main, "V1", false);
        c.LoadFromBytes(bytes);
        return c.Count() == 0;
    };

    // A wrong signature or an older version: no error, an empty cache, and the file did exist.
    const std::string heads[] = {
        Str("DAC$MCX") + good.substr(11),
        "DAC$MCX" + good.substr(11),
        Str("DAC$MCF") + Int32(4) + good.substr(15),
    };
    for (const std::string& bytes : heads) {
        ASSERT_TRUE(WriteCacheFile(f, bytes));
        TpDACTableInfoCollect c;
        c.GetTableInfo(Main, "V1", false);
        EXPECT_TRUE(c.LoadFromFile(f));
        EXPECT_EQ(c.Count(), 0);
    }

    // Cut anywhere: nothing half-loaded.
    for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_TRUE(loadsEmpty(good.substr(0, cut))) << cut;

    // Lengths and counts the bytes left cannot hold. After the head: the table count at 15, the first key's
    // length at 19.
    auto patched = [&](std::size_t at, std::int32_t value) {
        std::string bytes = good;
        bytes.replace(at, 4, Int32(value));
        return bytes;
    };
    EXPECT_TRUE(loadsEmpty(patched(15, 0x7FFFFFFF)));
    EXPECT_TRUE(loadsEmpty(patched(15, -1)));
    EXPECT_TRUE(loadsEmpty(patched(19, -1)));
    EXPECT_TRUE(loadsEmpty(patched(19, 0x7FFFFFFF)));
    EXPECT_TRUE(loadsEmpty(patched(0, -7)));
    // The first table's column count, after its key, DBName, TableName, flag, two numbers and key text.
    const TpDACTableInfo& first = *source.Item(0);
    const std::size_t columns = 19 + 4 + source.Key(0).size() + 4 + first.DBName.size() + 4 + first.TableName.size() +
                                1 + 4 + 4 + 4 + first.PrimaryKeyFieldsText.size();
    EXPECT_EQ(good.substr(columns, 4), Int32(first.FieldCount()));
    EXPECT_TRUE(loadsEmpty(patched(columns, 0x7FFFFFFF)));
    EXPECT_TRUE(loadsEmpty(patched(columns, -2)));
    EXPECT_FALSE(loadsEmpty(good));

    // Saving an empty cache deletes the old file; loading a missing one answers false and leaves it empty.
    ASSERT_TRUE(WriteCacheFile(f, good));
    TpDACTableInfoCollect empty;
    EXPECT_TRUE(empty.SaveToFile(f));
    EXPECT_FALSE(plat::FileExists(f));
    EXPECT_FALSE(empty.SaveToFile(f));
    source.GetTableInfo(Main, "V1", false);
    EXPECT_FALSE(source.LoadFromFile(f));
    EXPECT_EQ(source.Count(), 0);
}

TEST_F(TableInfo, ValidationAfterLoadDropsStaleEntries) {
    const std::string path = Copy("stale.fdb");
    auto db = OpenDatabase(path);
    vtest::TempDir dir;
    const std::string f = dir.path() + "/cache.mcf";
    {
        TpDACTableInfoCollect c;
        c.GetTableInfo(db.get(), "T1", false);
        c.GetTableInfo(db.get(), "V1", false);
        c.GetTableInfo(db.get(), "it's", true);
        c.SaveToFile(f);
    }
    // Another user adds a column to T1 and changes a repository row of "it's".
    AsAnotherUser(path, {"alter table T1 add EXTRA integer",
                         "update DAC$FIELDS_INFO set DISPLAY_LABEL = 'Text' where TABLE_NAME = 'it''s'"});

    // Trusted: the file's entries serve as they are.
    TpDACTableInfoCollect trusting;
    trusting.SetValidateAfterLoad(false);
    ASSERT_TRUE(trusting.LoadFromFile(f));
    TpDACTableInfo* t1 = trusting.GetTableInfo(db.get(), "T1", false);
    EXPECT_EQ(t1->FieldInfo("EXTRA"), nullptr);
    EXPECT_TRUE(t1->NotValidated);
    EXPECT_EQ(trusting.GetFieldInfo(db.get(), "it's", "T", true)->DisplayLabel, "Тип");

    // Validated: the stale entries are read again, the unchanged one is kept.
    TpDACTableInfoCollect checking;
    checking.SetValidateAfterLoad(true);
    ASSERT_TRUE(checking.LoadFromFile(f));
    TpDACTableInfo* loadedV1 = nullptr;
    for (plat::Integer i = 0; i < checking.Count(); ++i)
        if (checking.Key(i) == "V1") loadedV1 = checking.Item(i);
    ASSERT_NE(loadedV1, nullptr);
    t1 = checking.GetTableInfo(db.get(), "T1", false);
    EXPECT_NE(t1->FieldInfo("EXTRA"), nullptr);
    EXPECT_EQ(t1->FieldCount(), 9);
    EXPECT_FALSE(t1->NotValidated);
    EXPECT_EQ(t1->FormatNumber, QueryInt(*db, "select RDB$FORMAT from RDB$RELATIONS where RDB$RELATION_NAME = 'T1'"));
    TpDACTableInfo* v1 = checking.GetTableInfo(db.get(), "V1", false);
    EXPECT_EQ(v1, loadedV1);
    EXPECT_FALSE(v1->NotValidated);
    EXPECT_EQ(checking.GetFieldInfo(db.get(), "it's", "T", true)->DisplayLabel, "Text");
    EXPECT_EQ(checking.Count(), 3);
}

// The connection's entry points over the process-wide caches: three files side by side (in a folder whose name
// holds a dot), validation switched for both caches that check, and an empty cache deleting its file.
TEST_F(TableInfo, SchemaCacheFilesSideBySide) {
    const std::string path = Copy("schema files.fdb");
    auto db = OpenDatabase(path);
    vtest::TempDir dir;
    std::filesystem::create_directory(dir.path() + "/v1.2");
    const std::string f = dir.path() + "/v1.2/cache";
    TpDACTableInfoCollect& tables = TableInfoCache();
    TpDataSetInfoCollect& dataSets = DataSetInfoCache();
    TpErrorMessagesCollect& messages = ErrorMessagesCache();
    tables.GetTableInfo(db.get(), "T1", false);
    auto info = std::make_unique<TpDataSetInfo>();
    info->DBName = db->DBName();
    info->SelectSQL.SetText("select * from T1");
    dataSets.Add(1, std::move(info));
    messages.Add("PK_T1", "insert", 1, "it's taken");

    SaveSchemaCacheFiles(f);
    for (const char* ext : {"", ".dt", ".err"}) EXPECT_TRUE(plat::FileExists(f + ext)) << ext;
    EXPECT_FALSE(plat::FileExists(dir.path() + "/v1.dt"));
    AsAnotherUser(path, {"alter table T1 add EXTRA integer"});

    tables.Clear();
    dataSets.Clear();
    messages.Clear();
    ASSERT_TRUE(LoadSchemaCacheFiles(f, true));
    EXPECT_TRUE(tables.ValidateAfterLoad());
    EXPECT_TRUE(dataSets.ValidateAfterLoad());
    ASSERT_NE(dataSets.Find(db->DBName(), 1), nullptr);
    EXPECT_TRUE(dataSets.Find(db->DBName(), 1)->NeedValidate);
    ASSERT_NE(messages.Find("PK_T1", "insert"), nullptr);
    EXPECT_EQ(tables.Count(), 1);
    EXPECT_NE(tables.GetTableInfo(db.get(), "T1", false)->FieldInfo("EXTRA"), nullptr);

    // Trusted: the file's entry serves as it stands.
    ASSERT_TRUE(LoadSchemaCacheFiles(f, false));
    EXPECT_FALSE(tables.ValidateAfterLoad());
    EXPECT_FALSE(dataSets.ValidateAfterLoad());
    EXPECT_EQ(tables.GetTableInfo(db.get(), "T1", false)->FieldInfo("EXTRA"), nullptr);

    // Empty caches delete the files; a missing field-metadata file loads nothing and answers false.
    tables.Clear();
    dataSets.Clear();
    messages.Clear();
    SaveSchemaCacheFiles(f);
    for (const char* ext : {"", ".dt", ".err"}) EXPECT_FALSE(plat::FileExists(f + ext)) << ext;
    EXPECT_FALSE(LoadSchemaCacheFiles(f, true));
    EXPECT_EQ(tables.Count(), 0);
    EXPECT_EQ(dataSets.Count(), 0);
}

TEST_F(TableInfo, OneLockForEachOperation) {
    TpDACTableInfoCollect c;
    // Re-entered on one thread: the lock is recursive.
    c.Synchronizer().Enter();
    TpDACFieldInfo* id = c.GetFieldInfo(Main, "V1", "ID", false);
    c.Synchronizer().Leave();
    ASSERT_NE(id, nullptr);
    c.Clear();

    // Two threads wait for the lock while this one holds it, then read the same table: one entry.
    std::atomic<int> started{0};
    TpDACTableInfo* seen[2] = {nullptr, nullptr};
    c.Synchronizer().Enter();
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            ++started;
            seen[i] = c.GetTableInfo(Main, "T1", false);
        });
    while (started < 2) std::this_thread::yield();
    c.Synchronizer().Leave();
    for (std::thread& t : threads) t.join();
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(c.Count(), 1);
    EXPECT_TRUE(LockIsFree(c));
}

TEST_F(TableInfo, AServerErrorLeavesNoEntryAndTheLockFree) {
    TpDACTableInfoCollect c;
    auto closed = vtest::MakeDatabase(vtest::FirebirdSandbox::Get().Root() + "/never-made.fdb");
    EXPECT_NE(vtest::ErrorOf([&] { c.GetTableInfo(closed.get(), "T1", false); }), "(no error)");
    EXPECT_NE(vtest::ErrorOf([&] { c.GetTableInfo(nullptr, "T1", false); }), "(no error)");
    EXPECT_EQ(c.Count(), 0);
    EXPECT_TRUE(LockIsFree(c));

    // The repository table goes after its presence was read (this attachment never read the table itself).
    const std::string path = Copy("dropped.fdb");
    auto db = OpenDatabase(path);
    ASSERT_TRUE(FieldsInfoTableExists(db.get()));
    TpDACTableInfo* t1 = c.GetTableInfo(db.get(), "T1", false);
    AsAnotherUser(path, {"drop table DAC$FIELDS_INFO"});
    const std::string error = vtest::ErrorOf([&] { c.GetTableInfo(db.get(), "V1", true); });
    EXPECT_NE(error.find("DAC$FIELDS_INFO"), std::string::npos) << error;
    EXPECT_EQ(c.Count(), 1);
    EXPECT_NE(vtest::ErrorOf([&] { c.GetTableInfo(db.get(), "T1", true); }), "(no error)");
    EXPECT_FALSE(t1->WithFieldRepositaryInfo);
    EXPECT_FALSE(t1->FieldInfo("S")->WithAdditionalInfo);
    EXPECT_TRUE(LockIsFree(c));
    // Nothing is left open: the next read works.
    EXPECT_EQ(c.GetTableInfo(db.get(), "P1", false)->FieldCount(), 2);
    EXPECT_EQ(c.Count(), 2);
}

} // namespace
