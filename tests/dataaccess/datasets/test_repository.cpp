// The repository tables: presence asked once per database and kind, and the upgrade of both tables in their old
// form to the current columns, generator, domain and triggers.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "dataaccess/datasets/Repository.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/dataaccess/datasets/CacheFixture.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;

namespace {

// Each test that changes the database gets its own file, made from the one DDL text.
std::string MakeDb(const std::string& name) {
    return vtest::FirebirdSandbox::Get().CreateDatabase(name, 3, "UTF8", 8192, vtest::kCacheFixtureDdl);
}

int Count(TDACDatabase& db, const std::string& sql) {
    auto tr = vtest::StartedTransaction(db);
    int n = vtest::QueryInt(db, *tr, sql);
    tr->Commit();
    return n;
}

int ColumnCount(TDACDatabase& db, const std::string& table, const std::string& column) {
    return Count(db, "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '" + table +
                         "' and RDB$FIELD_NAME = '" + column + "'");
}

TEST(Repository, UpgradeOnAnInactiveTransactionAddsEverythingAndRunsAgainQuietly) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = vtest::MakeDatabase(MakeDb("upgrade.fdb"));
    db->Open();
    EXPECT_FALSE(DACBooleanDomainExists(db.get()));

    // Each routine on a transaction of its own that nobody started.
    auto upgrade = [&](void (*routine)(TDACTransaction*)) {
        TDACTransaction tr(nullptr);
        tr.SetDefaultDatabase(db.get());
        ASSERT_FALSE(tr.Active());
        EXPECT_NO_THROW(routine(&tr));
        if (tr.Active()) tr.Commit();
    };
    upgrade(UpgradeDataSetsInfoTable);
    upgrade(UpgradeFieldsInfoTable);

    EXPECT_TRUE(DACBooleanDomainExists(db.get()));
    struct Column {
        const char* Table;
        const char* Name;
    };
    const Column columns[] = {
        {"DAC$FIELDS_INFO", "DISPLAY_WIDTH"},       {"DAC$FIELDS_INFO", "DAC$VERSION"},
        {"DAC$DATASETS_INFO", "UPDATE_TABLE_NAME"}, {"DAC$DATASETS_INFO", "UPDATE_ONLY_MODIFIED_FIELDS"},
        {"DAC$DATASETS_INFO", "CONDITIONS"},        {"DAC$DATASETS_INFO", "DAC$VERSION"},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(std::string(c.Table) + "." + c.Name);
        EXPECT_EQ(ColumnCount(*db, c.Table, c.Name), 1);
    }
    EXPECT_EQ(Count(*db, "select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = 'DAC$FIELD_INFO_VERSION'"), 1);
    EXPECT_EQ(Count(*db, "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME in ('DAC$FIELDS_INFO_BI',"
                         " 'DAC$FIELDS_INFO_BU', 'DAC$DATASETS_INFO_BI', 'DAC$DATASETS_INFO_BU')"),
              4);
    // The server filled the domain's default into the row that was there.
    EXPECT_EQ(Count(*db, "select UPDATE_ONLY_MODIFIED_FIELDS from DAC$DATASETS_INFO where DS_ID = 1"), 1);

    auto tr = vtest::StartedTransaction(*db);
    vtest::ExecSql(*db, *tr, "insert into DAC$FIELDS_INFO (TABLE_NAME, FIELD_NAME) values ('T1', 'N')");
    vtest::ExecSql(*db, *tr, "insert into DAC$DATASETS_INFO (DS_ID) values (2)");
    vtest::ExecSql(*db, *tr, "update DAC$FIELDS_INFO set VISIBLE = 0 where FIELD_NAME = 'S'");
    int n = vtest::QueryInt(*db, *tr, "select DAC$VERSION from DAC$FIELDS_INFO where FIELD_NAME = 'N'");
    int d = vtest::QueryInt(*db, *tr, "select DAC$VERSION from DAC$DATASETS_INFO where DS_ID = 2");
    int s = vtest::QueryInt(*db, *tr, "select DAC$VERSION from DAC$FIELDS_INFO where FIELD_NAME = 'S'");
    EXPECT_GT(n, 0);
    EXPECT_GT(d, n);
    EXPECT_GT(s, d);
    tr->Commit();

    // Everything is there already: each statement fails and is skipped.
    upgrade(UpgradeDataSetsInfoTable);
    upgrade(UpgradeFieldsInfoTable);
    EXPECT_EQ(ColumnCount(*db, "DAC$DATASETS_INFO", "CONDITIONS"), 1);
}

TEST(Repository, PresenceIsAskedOncePerDatabaseAndKind) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string path = MakeDb("presence.fdb");
    auto db = vtest::MakeDatabase(path);
    db->Open();
    EXPECT_TRUE(FieldsInfoTableExists(db.get()));
    EXPECT_TRUE(DataSetsInfoTableExists(db.get()));
    EXPECT_FALSE(RepositoryTableExists(db.get(), rtErrorMessages));

    // Another user drops the table; the answer stays the one read.
    auto other = vtest::MakeDatabase(path, "Other");
    other->Open();
    {
        auto tr = vtest::StartedTransaction(*other);
        vtest::ExecSql(*other, *tr, "drop table DAC$FIELDS_INFO");
        tr->Commit();
    }
    EXPECT_TRUE(FieldsInfoTableExists(db.get()));

    // Forgotten, the server is asked again.
    ForgetRepositoryPresence(db.get());
    EXPECT_FALSE(FieldsInfoTableExists(db.get()));
    EXPECT_TRUE(DataSetsInfoTableExists(db.get()));

    // A database that goes takes its entry with it; the next one is asked afresh.
    db.reset();
    auto again = vtest::MakeDatabase(path, "Again");
    again->Open();
    EXPECT_FALSE(FieldsInfoTableExists(again.get()));
    EXPECT_TRUE(DataSetsInfoTableExists(again.get()));
}

TEST(Repository, AKindNotInUseRepositoriesAnswersFalseWithoutAStatement) {
    VTEST_REQUIRE_FIREBIRD();
    // Closed: any statement would raise.
    auto db = vtest::MakeDatabase(vtest::FirebirdSandbox::Get().Root() + "/never-made.fdb");
    db->SetUseRepositories(TDACUseRepositories{urErrorMessagesInfo});
    EXPECT_FALSE(FieldsInfoTableExists(db.get()));
    EXPECT_FALSE(DataSetsInfoTableExists(db.get()));
    EXPECT_FALSE(RepositoryTableExists(db.get(), 0));
    EXPECT_FALSE(RepositoryTableExists(db.get(), 4));
    // In the list, the closed database is asked and fails.
    EXPECT_NE(vtest::ErrorOf([&] { RepositoryTableExists(db.get(), rtErrorMessages); }), "(no error)");
}

TEST(Repository, ConcurrentFirstQuestionsAgree) {
    VTEST_REQUIRE_FIREBIRD();
    auto db = vtest::MakeDatabase(MakeDb("threads.fdb"));
    db->Open();
    bool a = false, b = false;
    std::thread t([&] { a = DataSetsInfoTableExists(db.get()); });
    b = DataSetsInfoTableExists(db.get());
    t.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}

} // namespace
