// TIBDataCounter on real databases: the rows of a table and the values of a column that are not null, names with
// quotes, a dialect-1 database, a count that fails, and the connection given back as it was found.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dataaccess/core/connection/Database.h"
#include "live/IBDataCounter.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

using namespace varenta;

namespace {

class DataCounterFirebird : public ::testing::Test {
protected:
    void SetUp() override { VTEST_REQUIRE_FIREBIRD(); }

    // A database of Dialect made by Ddl, and a connection to it as the reader of a target has one (not open).
    std::string Make(const std::string& Name, int Dialect, const std::string& Ddl) {
        const std::string path = Dir.path() + "/" + Name;
        vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
        sandbox.CopyEmptyDatabase(path, Dialect, "UTF8");
        const vtest::ProcessResult made = sandbox.RunIsql(path, Ddl);
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
        Db.SetDBName(path);
        Db.DBParams().Add("user_name=SYSDBA");
        Db.DBParams().Add("lc_ctype=UTF8");
        Db.SetSQLDialect(3);
        return path;
    }

    vtest::TempDir Dir{"varenta-counter-"};
    TDACDatabase Db{nullptr};
};

TEST_F(DataCounterFirebird, CountsRowsAndValuesAndGivesTheConnectionBack) {
    Make("q.fdb", 3,
         "CREATE TABLE \"It's \"\"q\"\"\" (ID INTEGER, \"Mixed\" VARCHAR(5), \"TYPE\" INTEGER);\n"
         "INSERT INTO \"It's \"\"q\"\"\" VALUES (1, 'a', NULL);\n"
         "INSERT INTO \"It's \"\"q\"\"\" VALUES (2, NULL, NULL);\n"
         "INSERT INTO \"It's \"\"q\"\"\" VALUES (3, 'c', NULL);\n");
    const std::string table = "It's \"q\"";
    {
        TIBDataCounter counter(&Db);
        EXPECT_EQ(counter.RowCount(table), std::optional<plat::Int64>(3));
        EXPECT_EQ(counter.ValueCount(table, "Mixed"), std::optional<plat::Int64>(2));
        EXPECT_EQ(counter.ValueCount(table, "TYPE"), std::optional<plat::Int64>(0));
        // A count the server refuses is no count, and the next one still works.
        EXPECT_EQ(counter.RowCount("MISSING"), std::nullopt);
        EXPECT_EQ(counter.ValueCount(table, "ID"), std::optional<plat::Int64>(3));
        EXPECT_TRUE(Db.Connected());
        counter.Done();
        EXPECT_FALSE(Db.Connected()) << "the counter closes what it opened";
    }
    // A connection open before the counts stays open after them.
    Db.Open();
    {
        TIBDataCounter counter(&Db);
        EXPECT_EQ(counter.RowCount(table), std::optional<plat::Int64>(3));
        counter.Done();
        EXPECT_TRUE(Db.Connected());
    }
    Db.Close();
}

// In dialect 1 a name in double quotes is a string: only plain names are counted.
TEST_F(DataCounterFirebird, ADialect1DatabaseCountsPlainNames) {
    Make("d1.fdb", 1, "CREATE TABLE T1 (A INTEGER);\nINSERT INTO T1 VALUES (NULL);\nINSERT INTO T1 VALUES (4);\n");
    TIBDataCounter counter(&Db);
    EXPECT_EQ(counter.RowCount("T1"), std::optional<plat::Int64>(2));
    EXPECT_EQ(counter.ValueCount("T1", "A"), std::optional<plat::Int64>(1));
    EXPECT_EQ(counter.ValueCount("T1", "a b"), std::nullopt);

    struct Case {
        const char* name;
        int dialect;
        const char* written;
    };
    for (const Case& c : {Case{"T_1$", 1, "T_1$"}, Case{"t", 1, ""}, Case{"A B", 1, ""}, Case{"1A", 1, ""},
                          Case{"It's \"q\"", 3, "\"It's \"\"q\"\"\""}, Case{"T", 3, "\"T\""}})
        EXPECT_EQ(TIBDataCounter::QueryName(c.name, c.dialect), c.written) << c.name;
}

} // namespace
