// The statement pool, generator values, one-value queries and the server time, on a real database.
#include <gtest/gtest.h>

#include <thread>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/CachedQueries.h"
#include "dataaccess/core/statement/Query.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Integer;

namespace {

const char* kDdl = "CREATE GENERATOR G;\n"
                   "CREATE GENERATOR \"my gen\";\n"
                   "CREATE TABLE \"KEY\" (ID INTEGER NOT NULL PRIMARY KEY, \"TYPE\" BLOB SUB_TYPE TEXT);\n"
                   "INSERT INTO \"KEY\" VALUES (1, 'it''s a text');\n";

// Function-local statics create each database file once per process, on the first call, and later
// calls reuse the path. Both files are created on that first call, whichever dialect is asked for.
// Any dialect other than 1 gets the dialect 3 file.
const std::string& PoolDb(Integer Dialect) {
    static const std::string d3 = vtest::FirebirdSandbox::Get().CreateDatabase("pool3.fdb", 3, "UTF8", 8192, kDdl);
    // The dialect 1 file holds only generator G, so an unquoted lower-case name can be checked
    // against it.
    static const std::string d1 =
        vtest::FirebirdSandbox::Get().CreateDatabase("pool1.fdb", 1, "NONE", 8192, "CREATE GENERATOR G;\n");
    return Dialect == 1 ? d1 : d3;
}

// The transaction has no owner. It is registered with the database and made its default before
// Open, so pooled statements and Gen_Id can reach it.
struct Connection {
    explicit Connection(Integer Dialect = 3) {
        Db = vtest::MakeDatabase(PoolDb(Dialect));
        // The dialect is set before Open, while the connection is still closed.
        Db->SetSQLDialect(Dialect);
        Tr = std::make_unique<TDACTransaction>(nullptr);
        Tr->AddDatabase(Db.get());
        Tr->SetDefaultDatabase(Db.get());
        Db->Open();
    }
    std::unique_ptr<TDACDatabase> Db;
    std::unique_ptr<TDACTransaction> Tr;
};

TEST(Pool, AcquireAndReleaseFollowTheText) {
    Connection c;
    // the server-time statement of the connect is idle there already
    Integer idle = CacheList().PoolOf(c.Db.get(), false)->FreeCount();
    TDACQuery* a = AcquirePooledQuery(c.Tr.get(), "select 1 from RDB$DATABASE");
    // While the first statement is busy, a text that differs only in surrounding blanks gets a
    // statement of its own.
    TDACQuery* b = AcquirePooledQuery(c.Tr.get(), "  select 1 from RDB$DATABASE ");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    ReleasePooledQuery(a);
    // The trailing line break does not count when texts are matched, so the idle statement is
    // handed back.
    EXPECT_EQ(AcquirePooledQuery(c.Tr.get(), "select 1 from RDB$DATABASE\r\n"), a);
    ReleasePooledQuery(a);
    ReleasePooledQuery(b); // refused: a is idle under that text already, so b is freed
    TCacheQueries* pool = CacheList().PoolOf(c.Db.get(), false);
    ASSERT_NE(pool, nullptr);
    // The pool gained exactly one idle statement: a is kept and b, which was refused, is freed.
    EXPECT_EQ(pool->FreeCount(), idle + 1);
    EXPECT_EQ(pool->BusyCount(), 0);

    // a statement freed elsewhere leaves the lists
    TDACQuery* d = AcquirePooledQuery(c.Tr.get(), "select 2 from RDB$DATABASE");
    // Deleting a busy statement directly takes it off the pool's busy list, so the count falls
    // back to zero.
    delete d;
    EXPECT_EQ(pool->BusyCount(), 0);

    TDACTransaction lone(nullptr);
    // A transaction with no database yields no statement.
    EXPECT_EQ(AcquirePooledQuery(&lone, "select 1 from RDB$DATABASE"), nullptr);

    // freeing the database frees its pool and its statements
    AcquirePooledQuery(c.Tr.get(), "select 3 from RDB$DATABASE");
    // The database is freed before its transaction, and that leaves no pool behind for the lookup.
    c.Db.reset();
    EXPECT_EQ(CacheList().PoolOf(nullptr, false), nullptr);
    c.Tr.reset();
}

// Each thread runs 10000 acquire-and-release cycles against its own database. Ending with exactly
// one more idle statement shows that every release returned the same statement to that database's
// own pool.
TEST(Pool, ThreadsWithTheirOwnDatabases) {
    auto work = [] {
        Connection c;
        Integer idle = CacheList().PoolOf(c.Db.get(), false)->FreeCount();
        for (int i = 0; i < 10000; ++i)
            ReleasePooledQuery(AcquirePooledQuery(c.Tr.get(), "select 1 from RDB$DATABASE"));
        EXPECT_EQ(CacheList().PoolOf(c.Db.get(), false)->FreeCount(), idle + 1);
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
}

TEST(DatabaseValues, GeneratorsQueryValueAndServerTime) {
    Connection c;
    // The generator is reset and committed through the internal transaction, so the counts below
    // start from 0.
    c.Db->InternalTransaction().StartTransaction();
    vtest::ExecSql(*c.Db, c.Db->InternalTransaction(), "SET GENERATOR G TO 0");
    c.Db->InternalTransaction().Commit();
    // Gen_Id returns the value after adding the step: 0+1=1, 1+1=2, 2+10=12.
    EXPECT_EQ(c.Db->Gen_Id("G", nullptr, 1), 1);
    EXPECT_EQ(c.Db->Gen_Id("G", nullptr, 1), 2);
    EXPECT_EQ(c.Db->Gen_Id("G", nullptr, 10), 12);
    // A step of 0 reads the current value without changing it. The quoted name with a blank is
    // passed as it stands.
    Integer start = static_cast<Integer>(c.Db->Gen_Id("my gen", nullptr, 0));
    EXPECT_EQ(c.Db->Gen_Id("my gen", c.Tr.get(), 1), start + 1);
    EXPECT_FALSE(c.Tr->Active());

    // The parameter list binds by position. The text blob comes back as a string, with the doubled
    // quote of the insert turned into one.
    EXPECT_EQ(c.Db->QueryValue("select \"TYPE\" from \"KEY\" where ID = :ID", 0, {plat::Variant(1)}).AsString(),
              "it's a text");
    // A null ID matches no row, but 1 = 1 holds, so the count is the table's single row.
    EXPECT_EQ(c.Db->QueryValue("select count(*) from \"KEY\" where ID = :ID or 1 = :ONE", 0,
                               {plat::Variant(), plat::Variant(1)})
                  .AsInteger(),
              1);
    EXPECT_FALSE(c.Db->InternalTransaction().Active());
    // In day units, 1.0/1440 is one minute, so the server and local clocks must agree to within a
    // minute.
    EXPECT_LT(std::abs(c.Db->ServerTimeDifference()), 1.0 / 1440);

    Connection d1(1);
    // In dialect 1 the lower-case "g" reaches generator G, which starts at 0 in the fresh file.
    EXPECT_EQ(d1.Db->Gen_Id("g", nullptr, 1), 1);

    auto off = vtest::MakeDatabase(PoolDb(3));
    // Time synchronization is switched off before Open, so no difference is measured and it stays
    // 0.
    off->SetSynchronizeTime(false);
    off->Open();
    EXPECT_EQ(off->ServerTimeDifference(), 0);
}

} // namespace
