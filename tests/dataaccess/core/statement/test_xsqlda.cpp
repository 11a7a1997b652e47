// TDACXSQLDA and TDACXSQLVAR: hand-built descriptors for naming, errors and the bytes the setters store, and a
// real database for values that go to the server and come back through every getter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/XSQLDA.h"
#include "dataaccess/core/util/Numbers.h"
#include "platform/text.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Extended;
using plat::Integer;

namespace {

// The statement side as a descriptor sees it, with a blob store in memory.
struct FakeQuery : TDACXSQLDAOwner {
    // Returned by OwnerDatabase, the descriptor's only source of the SQL dialect; left null, the
    // descriptor works without a database.
    TDACDatabase* Db = nullptr;
    // Returned by TrimCharFields on each call, so a test can flip it between two reads of the same
    // column and see CHAR padding kept or cut.
    bool Trim = false;
    bool Row = true;
    bool ParamsChanged = false;
    // P and SP are what OwnerParams and OwnerSQLParams hand out; a test that converts text by the
    // described parameter type wires both.
    TDACXSQLDA* P = nullptr;
    TDACXSQLDA* SP = nullptr;
    // A blob id's low word is its index here: WriteBlobBody appends and ReadBlobBody looks up with
    // at(), so an id never written throws std::out_of_range.
    std::vector<std::string> Blobs;

    TDACDatabase* OwnerDatabase() const override { return Db; }
    bool TrimCharFields() const override { return Trim; }
    bool RowAvailable() const override { return Row; }
    TDACXSQLDA* OwnerParams() override { return P; }
    TDACXSQLDA* OwnerSQLParams() override { return SP; }
    bool ParamsChangedFlag() const override { return ParamsChanged; }
    void SetParamsChangedFlag() override { ParamsChanged = true; }
    // Only clears the flag that SetParamsChangedFlag raised; nothing is re-described.
    void ExpandIfParamsChanged() override { ParamsChanged = false; }
    std::string ReadBlobBody(const ISC_QUAD& Id, short) override { return Blobs.at(Id.gds_quad_low); }
    ISC_QUAD WriteBlobBody(const std::string& Body, short) override {
        Blobs.push_back(Body);
        // The id is the index of the body just stored: the first blob gets {0, 0}, the second {0,
        // 1}.
        return ISC_QUAD{0, static_cast<ISC_ULONG>(Blobs.size() - 1)};
    }
    std::string OwnerPath() const override { return "Form1.Query1"; }
};

// Describes entry I of Da as the server would: type, length, alias.
void Describe(TDACXSQLDA& Da, Integer I, short Type, short Len, const std::string& Alias = {}, short Scale = 0) {
    // Writes straight into the raw XSQLVAR before Initialize reads it. The alias is copied without
    // a terminator, since aliasname_length carries its size. Type codes follow the client
    // library's rule that an odd sqltype marks a nullable column, so callers pass SQL_LONG + 1 for
    // a nullable LONG.
    XSQLVAR& v = *Da.Vars(I).SqlVar();
    v.sqltype = Type;
    v.sqllen = Len;
    v.sqlscale = Scale;
    std::memcpy(v.aliasname, Alias.data(), Alias.size());
    v.aliasname_length = static_cast<short>(Alias.size());
}

// A repeated alias gets a numeric suffix (ID, ID1), and empty aliases are numbered in turn among
// the unnamed ones (F_1, F_2), not by their position. A 32-character alias that repeats has its
// last character replaced so the name stays 32 long.
TEST(XSQLDANames, UnnamedDuplicateAndLongAliasesGetUniqueNames) {
    std::string long32(32, 'N');
    TDACXSQLDA da(nullptr, false);
    da.SetCount(6);
    Describe(da, 0, SQL_LONG, 4, "ID");
    Describe(da, 1, SQL_LONG, 4, "ID");
    Describe(da, 2, SQL_LONG, 4, "");
    Describe(da, 3, SQL_LONG, 4, "");
    Describe(da, 4, SQL_LONG, 4, long32);
    Describe(da, 5, SQL_LONG, 4, long32);
    // Names are built here, from the aliases written by Describe, so Describe must come first.
    da.Initialize();
    const char* expected[] = {"ID", "ID1", "F_1", "F_2"};
    for (Integer i = 0; i < 4; ++i) {
        EXPECT_EQ(da.Vars(i).Name(), expected[i]);
        EXPECT_EQ(da.Vars(i).AliasName(), expected[i]);
    }
    EXPECT_EQ(da.Vars(5).Name(), std::string(31, 'N') + "1");
    EXPECT_EQ(da.ByName("ID1"), &da.Vars(1));
    // A name not in the descriptor gives nullptr rather than an error.
    EXPECT_EQ(da.ByName("nothing"), nullptr);
}

// The dialect is read through the owner's database at lookup time. In dialect 1, ByName trims the
// key and upper-cases it, so " id " finds ID. In dialect 3 the key must match exactly, and "id"
// finds nothing.
TEST(XSQLDANames, Dialect1LookupTrimsAndUpperCases) {
    auto db = vtest::MakeDatabase("unused.fdb");
    db->SetSQLDialect(1);
    FakeQuery q;
    q.Db = db.get();
    TDACXSQLDA da(&q, false);
    da.SetCount(1);
    Describe(da, 0, SQL_LONG, 4, "ID");
    da.Initialize();
    EXPECT_EQ(da.ByName(" id "), &da.Vars(0));
    db->SetSQLDialect(3);
    TDACXSQLDA da3(&q, false);
    da3.SetCount(1);
    Describe(da3, 0, SQL_LONG, 4, "ID");
    da3.Initialize();
    EXPECT_EQ(da3.ByName("id"), nullptr);
}

TEST(XSQLDAErrors, IndexAndUnknownTypeAndConversion) {
    TDACXSQLDA da(nullptr, false);
    da.SetCount(2);
    // Valid indexes run from 0 to Count - 1. Both 2 and -1 fail with client code 23, whose message
    // is the one checked next.
    EXPECT_EQ(vtest::ClientCodeOf([&] { da.Vars(2); }), 23);
    EXPECT_EQ(vtest::ErrorOf([&] { da.Vars(-1); }), "XSQLDA index out of range.");
    // Entry 0 is a valid nullable LONG, so the failure comes from entry 1. Its message shows the
    // type with the nullable bit cleared: 12345 becomes 12344.
    Describe(da, 0, SQL_LONG + 1, 4, "A");
    Describe(da, 1, 12345, 4, "B");
    EXPECT_EQ(vtest::ErrorOf([&] { da.Initialize(); }), "Unknown SQL Data type (12344).");

    // True is the flag RawStatement gives its parameter side, the side on which these tests call
    // setters.
    TDACXSQLDA ok(nullptr, true);
    ok.SetCount(1);
    Describe(ok, 0, SQL_LONG + 1, 4, "A");
    ok.Initialize();
    TDACXSQLVAR& a = ok.Vars(0);
    a.SetAsInteger(7);
    // A LONG has no date reading, and a LONG read as a blob id (AsQuad) fails with code 33.
    EXPECT_EQ(vtest::ErrorOf([&] { a.AsDateTime(); }), "Invalid data conversion.");
    EXPECT_EQ(vtest::ClientCodeOf([&] { a.AsQuad(); }), 33);
    // NaN and infinity are refused by both floating setters with code 33.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(vtest::ClientCodeOf([&] { a.SetAsDouble(bad); }), 33);
        EXPECT_EQ(vtest::ClientCodeOf([&] { a.SetAsExtended(bad); }), 33);
        // a refused value leaves the previous one
        EXPECT_EQ(a.AsInteger(), 7);
        EXPECT_FALSE(a.IsNull());
    }
}

TEST(XSQLDATypes, Firebird3BooleanAndNullAreKnown) {
    TDACXSQLDA da(nullptr, true);
    da.SetCount(2);
    // The nullable bit is added here, but SQLType reports the type without it.
    Describe(da, 0, SQLTypeFBBoolean + 1, 1, "B");
    Describe(da, 1, SQLTypeNull + 1, 0, "N");
    da.Initialize();
    TDACXSQLVAR& b = da.Vars(0);
    b.SetAsBoolean(true);
    EXPECT_EQ(b.SQLType(), SQLTypeFBBoolean);
    EXPECT_EQ(b.Size(), 1);
    EXPECT_TRUE(b.AsBoolean());
    // A boolean reads as the text "True", not "1".
    EXPECT_EQ(b.AsString(), "True");
    b.SetAsBoolean(false);
    EXPECT_EQ(b.AsVariant().AsBoolean(), false);
    TDACXSQLVAR& n = da.Vars(1);
    n.SetIsNull(true);
    EXPECT_TRUE(n.IsNull());
    // Any setter clears the null flag, even on an entry described as the NULL type.
    n.SetAsInteger(3);
    EXPECT_FALSE(n.IsNull());
}

// One described parameter P of a statement on a (never connected) database whose dialect a test may change.
struct OneParameter {
    // The members are built in declaration order, so db and q exist before da takes &q. The body
    // only links q to db and describes the single entry, named P.
    OneParameter(short Type, short Len, short Scale = 0) {
        q.Db = db.get();
        da.SetCount(1);
        Describe(da, 0, Type, Len, "P", Scale);
        da.Initialize();
    }
    std::unique_ptr<TDACDatabase> db = vtest::MakeDatabase("unused.fdb");
    FakeQuery q;
    TDACXSQLDA da{&q, true};
};

TEST(XSQLDASetters, StoredBytesByDialect) {
    OneParameter one(SQL_TIMESTAMP + 1, 8);
    auto& db = one.db;
    TDACXSQLVAR& p = one.da.Vars(0);

    // Raw 123456 is 12.3456 in units of 1/10000. In dialect 3 the parameter becomes an INT64 with
    // scale -4 holding those raw units, and its integer reading is 12.
    p.SetAsCurrency(plat::Currency::FromRaw(123456));
    EXPECT_EQ(p.SQLType(), SQL_INT64);
    EXPECT_EQ(p.SQLScale(), -4);
    EXPECT_EQ(p.AsInt64(), 12);
    EXPECT_EQ(p.AsCurrency().Raw, 123456);
    ISC_INT64 raw = 0;
    std::memcpy(&raw, p.SqlVar()->sqldata, 8);
    EXPECT_EQ(raw, 123456);

    plat::TDateTime noon = plat::EncodeDate(2000, 1, 1) + 0.5;
    // The timestamp stores the date as a modified Julian day, 51544 for 2000-01-01, and the time
    // in 1/10000 s: 12 h × 3600 × 10000 = 432000000.
    p.SetAsDateTime(noon);
    ISC_TIMESTAMP ts{};
    std::memcpy(&ts, p.SqlVar()->sqldata, 8);
    EXPECT_EQ(p.SQLType(), SQL_TIMESTAMP);
    EXPECT_EQ(ts.timestamp_date, 51544);
    EXPECT_EQ(ts.timestamp_time, 432000000u);
    EXPECT_DOUBLE_EQ(p.AsDateTime(), noon);

    // A date with no fractional day is sent as a DATE in dialect 3, not as a TIMESTAMP.
    p.SetAsDateTime(plat::EncodeDate(2000, 1, 1));
    EXPECT_EQ(p.SQLType(), SQL_TYPE_DATE);
    // a value with no date part goes as a time of day
    for (auto set : {+[](TDACXSQLVAR& v) {
                         v.SetAsTimeStamp(plat::TTimeStamp{43200000, 0});
                     },
                     +[](TDACXSQLVAR& v) { v.SetAsTime(plat::EncodeDate(2000, 1, 1) + 0.5); }}) {
        set(p);
        EXPECT_EQ(p.SQLType(), SQL_TYPE_TIME);
        ISC_TIME t = 0;
        std::memcpy(&t, p.SqlVar()->sqldata, 4);
        EXPECT_EQ(t, 432000000u);
    }
    // The dialect is read again on every set. In dialect 1 a date-only value becomes a TIMESTAMP
    // and a currency becomes a DOUBLE.
    db->SetSQLDialect(1);
    p.SetAsDateTime(plat::EncodeDate(2000, 1, 1));
    EXPECT_EQ(p.SQLType(), SQL_TIMESTAMP);
    p.SetAsCurrency(plat::Currency::FromRaw(123456));
    EXPECT_EQ(p.SQLType(), SQL_DOUBLE);
}

// Bcd(5, -1234567) is -12.34567: V holds the digits and Places says how many of them are decimals.
// A failed conversion is reported by EXPECT_TRUE, yet b is still returned.
plat::TBcd Bcd(Integer Places, plat::Int64 V) {
    plat::TBcd b;
    EXPECT_TRUE(Int64ToBCD(Places, b, V));
    return b;
}

TEST(XSQLDASetters, BcdByDialect) {
    OneParameter one(SQL_INT64 + 1, 8, -4);
    auto& db = one.db;
    TDACXSQLVAR& p = one.da.Vars(0);

    // The described scale of -4 is overridden: the BCD's five places become scale -5, and no digit
    // is rounded away.
    p.SetAsBcd(Bcd(5, -1234567)); // -12.34567: the digits and scale go as they are
    EXPECT_EQ(p.SQLType(), SQL_INT64);
    EXPECT_EQ(p.SQLScale(), -5);
    EXPECT_EQ(p.AsInt64(), -12);
    EXPECT_EQ(BCDToTextDot(p.AsBcd()), "-12.34567");

    plat::TBcd bad = Bcd(2, 5);
    bad.Fraction[0] = 0xA0; // not a decimal digit
    // The bad BCD is refused with code 33, and both the stored value and the scale stay at
    // -12.34567.
    EXPECT_EQ(vtest::ClientCodeOf([&] { p.SetAsBcd(bad); }), 33);
    EXPECT_EQ(p.AsInt64(), -12);
    EXPECT_EQ(p.SQLScale(), -5);

    // other types go through the currency: four places at most
    p.SetAsDouble(0.125);
    // 0.125 needs only three of the four places a currency holds, so it survives. 1e300 is beyond
    // the currency range, so AsBcd fails with code 33 on the read, not on the set.
    EXPECT_EQ(BCDToTextDot(p.AsBcd()), "0.125");
    p.SetAsDouble(1e300);
    EXPECT_EQ(vtest::ClientCodeOf([&] { p.AsBcd(); }), 33);
    p.SetIsNull(true);
    // A null parameter reads as a zero BCD rather than throwing.
    EXPECT_EQ(BCDToTextDot(p.AsBcd()), "0");

    db->SetSQLDialect(1);
    // In dialect 1 a BCD goes as a DOUBLE. Reading it back gives four places, kept in the low six
    // bits of SignSpecialPlaces.
    p.SetAsBcd(Bcd(4, 123456));
    EXPECT_EQ(p.SQLType(), SQL_DOUBLE);
    EXPECT_DOUBLE_EQ(p.AsDouble(), 12.3456);
    EXPECT_EQ(p.AsBcd().SignSpecialPlaces & 0x3F, 4);
    EXPECT_EQ(BCDToTextDot(p.AsBcd()), "12.3456");
}

TEST(XSQLDASetters, DuplicateNamesFollowEachOther) {
    TDACXSQLDA da(nullptr, true);
    da.SetCount(3);
    for (Integer i = 0; i < 3; ++i) Describe(da, i, SQL_LONG + 1, 4);
    // Index 2 shares P with index 0, so the two are tied: a set or a null flag on either reaches
    // the other, while Q at index 1 keeps no data at all.
    da.AddName("P", 0);
    da.AddName("Q", 1);
    da.AddName("P", 2);
    // DuplicateNames keeps one entry per index that shares a name, which makes two for P.
    EXPECT_EQ(da.DuplicateNames().count("P"), 2u);
    da.Vars(2).SetAsInteger(5);
    EXPECT_EQ(da.Vars(0).AsInteger(), 5);
    EXPECT_TRUE(da.Vars(1).SqlVar()->sqldata == nullptr);
    da.Vars(0).SetIsNull(true);
    EXPECT_TRUE(da.Vars(2).IsNull());
}

TEST(XSQLDASetters, TextToNumericParameterAndLongTextAsBlob) {
    FakeQuery q;
    TDACXSQLDA sqlParams(&q, true), params(&q, true);
    q.P = &params;
    q.SP = &sqlParams;
    // sqlParams carries the server's description and params the values a caller sets, paired by
    // name. params is never described itself, so its setters look up the matching entry (N is a
    // LONG with scale -2, T a VARYING(20)) through the owner.
    sqlParams.SetCount(2);
    Describe(sqlParams, 0, SQL_LONG + 1, 4, {}, -2);
    Describe(sqlParams, 1, SQL_VARYING + 1, 20);
    sqlParams.Initialize();
    sqlParams.AddName("N", 0);
    sqlParams.AddName("T", 1);
    params.SetCount(2);
    params.AddName("N", 0);
    params.AddName("T", 1);
    // Going through the described numeric type, the comma is read as a decimal point, and the text
    // comes back as 12.5.
    params.Vars(0).SetAsString("12,5");
    EXPECT_EQ(params.Vars(0).AsString(), "12.5");
    std::string big(32768, 'x');
    // Text of 32768 bytes or more turns the parameter into a BLOB written through WriteBlobBody.
    // 32767 bytes stays SQL_TEXT.
    params.Vars(1).SetAsString(big);
    EXPECT_EQ(params.Vars(1).SQLType(), SQL_BLOB);
    EXPECT_EQ(q.Blobs.at(params.Vars(1).AsQuad().gds_quad_low), big);
    params.Vars(1).SetAsString(std::string(32767, 'y'));
    EXPECT_EQ(params.Vars(1).SQLType(), SQL_TEXT);
}

// --- against the server -------------------------------------------------------------------------------------

const char* kTypesDdl = "CREATE TABLE \"TYPE\" (\"KEY\" INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER,\n"
                        "  N92 NUMERIC(9,2), N184 NUMERIC(18,4), BI BIGINT, D DOUBLE PRECISION, F FLOAT, DT DATE,\n"
                        "  TM TIME, TS TIMESTAMP, C5 CHAR(5), V20 VARCHAR(20), BL BLOB SUB_TYPE TEXT, B BOOLEAN);";

// Created once per process by the function-local static. All server tests share this dialect-3
// UTF8 database, and each test keeps itself apart by rolling back.
const std::string& TypesDb() {
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("xsqlda.fdb", 3, "UTF8", 8192, kTypesDdl);
    return path;
}

// One statement run by hand: prepare, describe both sides into descriptors, execute and fetch.
class RawStatement {
public:
    // Allocates the statement handle first, then prepares and describes both sides. In and Out
    // take &Q, so Q must outlive the statement.
    RawStatement(TDACDatabase& Db, TDACTransaction& Tr, FakeQuery& Q, const std::string& Sql)
        : FDb(Db), FTr(Tr), In(&Q, true), Out(&Q, false) {
        auto& lib = Db.ClientLibrary();
        Db.CallCheck(lib.isc_dsql_alloc_statement2(StatusVector(), &Db.Handle(), &FHandle));
        try {
            Describe(Tr, Sql);
        } catch (...) {
            // no destructor runs for a half-made statement: free the handle here
            lib.isc_dsql_free_statement(StatusVector(), &FHandle, DSQL_drop);
            throw;
        }
    }
    // Dropping the statement frees the handle on the server. Errors from the call are not checked
    // here.
    ~RawStatement() { FDb.ClientLibrary().isc_dsql_free_statement(StatusVector(), &FHandle, DSQL_drop); }
    void Execute() {
        // A statement with no parameters is executed with a null input descriptor rather than an
        // empty one.
        FDb.CallCheck(FDb.ClientLibrary().isc_dsql_execute(StatusVector(), &FTr.Handle(), &FHandle,
                                                           static_cast<unsigned short>(FDb.SQLDialect()),
                                                           In.Count() ? In.AsXSQLDA() : nullptr));
    }
    bool Fetch() {
        ISC_STATUS s = FDb.ClientLibrary().isc_dsql_fetch(StatusVector(), &FHandle, 1, Out.AsXSQLDA());
        // 100 is the end-of-cursor status of isc_dsql_fetch. Any other non-zero status goes to
        // CallCheck.
        if (s == 100) return false;
        FDb.CallCheck(s);
        return true;
    }

private:
    // Both sides use the same two-step probe. A one-entry descriptor is described first, the
    // server reports the real count in sqld, and if more entries are needed the descriptor is
    // resized and described again. For a three-column select, prepare leaves sqld = 3, SetCount(3)
    // follows, and describe fills all three.
    void Describe(TDACTransaction& Tr, const std::string& Sql) {
        TDACDatabase& Db = FDb;
        auto& lib = Db.ClientLibrary();
        Out.SetCount(1);
        Db.CallCheck(lib.isc_dsql_prepare(StatusVector(), &Tr.Handle(), &FHandle, 0, Sql.c_str(),
                                          static_cast<unsigned short>(Db.SQLDialect()), Out.AsXSQLDA()));
        if (Out.AsXSQLDA()->sqld > 1) {
            Out.SetCount(Out.AsXSQLDA()->sqld);
            Db.CallCheck(lib.isc_dsql_describe(StatusVector(), &FHandle, 1, Out.AsXSQLDA()));
        }
        // Trims Out to the true count: 0 for an insert, so Initialize then sees no columns.
        Out.SetCount(Out.AsXSQLDA()->sqld);
        Out.Initialize();
        In.SetCount(1);
        Db.CallCheck(lib.isc_dsql_describe_bind(StatusVector(), &FHandle, 1, In.AsXSQLDA()));
        Integer n = In.AsXSQLDA()->sqld;
        In.SetCount(n);
        // With no parameters, the second describe is skipped and In keeps a count of 0, which
        // Execute checks.
        if (n) Db.CallCheck(lib.isc_dsql_describe_bind(StatusVector(), &FHandle, 1, In.AsXSQLDA()));
        In.Initialize();
    }

    TDACDatabase& FDb;
    TDACTransaction& FTr;
    isc_stmt_handle FHandle = 0;

public:
    // Public so tests can set parameters and read columns directly.
    TDACXSQLDA In, Out;
};

class XSQLDAServer : public ::testing::Test {
protected:
    // Each test opens its own connection and transaction on the shared database. TearDown rolls
    // back, so keys such as 1, 2, 10 and 20 can be inserted again by the next run.
    void SetUp() override {
        Db = vtest::MakeDatabase(TypesDb());
        Db->Open();
        Tr = vtest::StartedTransaction(*Db);
        Q.Db = Db.get();
    }
    void TearDown() override {
        Tr->Rollback();
        Db->Close();
    }
    std::unique_ptr<TDACDatabase> Db;
    std::unique_ptr<TDACTransaction> Tr;
    FakeQuery Q;
};

TEST_F(XSQLDAServer, ValuesGoAndComeBackThroughEveryGetter) {
    {
        // The insert's Out count is 0. Its ins goes out of scope at the closing brace, which drops
        // the statement before the select is prepared.
        RawStatement ins(*Db, *Tr, Q,
                         "insert into \"TYPE\" (\"KEY\", S, I, N92, N184, BI, D, F, DT, TM, TS, C5, V20, B)"
                         " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ASSERT_EQ(ins.In.Count(), 14);
        ins.In.Vars(0).SetAsInteger(1);
        ins.In.Vars(1).SetAsShort(-7);
        ins.In.Vars(2).SetAsInteger(123456789);
        // NUMERIC(9,2) is described as a scaled LONG, so the comma text is read as 12.50.
        ins.In.Vars(3).SetAsString("12,5");
        ins.In.Vars(4).SetAsCurrency(plat::Currency::FromRaw(123456));
        ins.In.Vars(5).SetAsInt64(9000000000000000001LL);
        ins.In.Vars(6).SetAsDouble(0.1);
        ins.In.Vars(7).SetAsDouble(1.5);
        ins.In.Vars(8).SetAsDate(plat::EncodeDate(2000, 1, 1));
        ins.In.Vars(9).SetAsTime(plat::EncodeTime(12, 0, 0, 0));
        ins.In.Vars(10).SetAsDateTime(plat::EncodeDate(2000, 1, 1) + 0.5);
        ins.In.Vars(11).SetAsString("ab");
        ins.In.Vars(12).SetAsString("it's \"q\" café");
        ins.In.Vars(13).SetAsBoolean(true);
        ins.Execute();
        // the second row: everything null
        ins.In.Vars(0).SetAsInteger(2);
        // Starts at 1 so the key stays set. Every other parameter keeps its type but is sent as
        // null.
        for (Integer i = 1; i < 14; ++i) ins.In.Vars(i).SetIsNull(true);
        ins.Execute();
    }
    RawStatement sel(*Db, *Tr, Q,
                     "select S, I, N92, N184, BI, D, F, DT, TM, TS, C5, V20, B from \"TYPE\" order by \"KEY\"");
    sel.Execute();
    ASSERT_TRUE(sel.Fetch());
    auto& o = sel.Out;
    EXPECT_EQ(o.ByName("S")->AsInteger(), -7);
    EXPECT_EQ(o.ByName("S")->AsString(), "-7");
    EXPECT_EQ(o.ByName("I")->AsInt64(), 123456789);
    EXPECT_EQ(o.ByName("N92")->AsString(), "12.5"); // a scaled LONG reads through its double
    EXPECT_DOUBLE_EQ(o.ByName("N92")->AsDouble(), 12.5);
    EXPECT_EQ(o.ByName("N184")->AsCurrency().Raw, 123456);
    EXPECT_EQ(o.ByName("N184")->AsString(), "12.3456");
    EXPECT_EQ(BCDToTextDot(o.ByName("N184")->AsBcd()), "12.3456");
    EXPECT_EQ(BCDToTextDot(o.ByName("N92")->AsBcd()), "12.5");
    EXPECT_EQ(o.ByName("BI")->AsInt64(), 9000000000000000001LL);
    EXPECT_EQ(o.ByName("BI")->AsVariant().AsInt64(), 9000000000000000001LL);
    EXPECT_DOUBLE_EQ(o.ByName("D")->AsDouble(), 0.1);
    EXPECT_EQ(o.ByName("F")->AsInteger(), 2); // 1.5 rounds half to even
    EXPECT_DOUBLE_EQ(o.ByName("DT")->AsDateTime(), plat::EncodeDate(2000, 1, 1));
    // A TIME column reads as a fraction of a day only: noon is 0.5, with no date.
    EXPECT_DOUBLE_EQ(o.ByName("TM")->AsDateTime(), 0.5);
    EXPECT_DOUBLE_EQ(o.ByName("TS")->AsDateTime(), plat::EncodeDate(2000, 1, 1) + 0.5);
    EXPECT_EQ(o.ByName("C5")->AsString(), "ab   ");
    // The owner's flag is read on each AsString call, so the same fetched buffer gives padded or
    // trimmed text.
    Q.Trim = true;
    EXPECT_EQ(o.ByName("C5")->AsString(), "ab");
    Q.Trim = false;
    EXPECT_EQ(o.ByName("V20")->AsString(), "it's \"q\" café");
    EXPECT_EQ(o.ByName("V20")->AsWideString(), u"it's \"q\" caf\u00e9");
    EXPECT_TRUE(o.ByName("B")->AsBoolean());
    EXPECT_EQ(o.ByName("B")->AsString(), "True");
    EXPECT_EQ(vtest::ClientCodeOf([&] { o.ByName("I")->AsDateTime(); }), 33);

    // Every numeric getter on every column: "!" is client error 33, "~" the platform's conversion error.
    auto text = [](auto Get) -> std::string {
        try {
            return Get();
        } catch (const EDACError& e) {
            return e.SQLCode == 33 ? "!" : "?";
        } catch (const plat::EConvertError&) {
            return "~";
        }
    };
    struct Row {
        const char* Column;
        const char* Integer;
        const char* Int64;
        const char* Double;
        const char* Currency; // raw, in units of 1/10000
        const char* Comp;
        const char* Boolean;
    };
    // BI overflows a 32-bit integer ("!") and the currency range ("~", the platform's error). D
    // and F truncate toward zero for the integer getters, while their currency raw is the value ×
    // 10000, e.g. 0.1 → 1000. Text that is not a number fails in the platform conversion, and DT
    // has no numeric reading at all.
    const Row rows[] = {
        {"S", "-7", "-7", "-7", "-70000", "-7", "0"},
        {"I", "123456789", "123456789", "123456789", "1234567890000", "123456789", "0"},
        {"N92", "12", "12", "12.5", "125000", "12", "0"},
        {"N184", "12", "12", "12.3456", "123456", "12", "0"},
        {"BI", "!", "9000000000000000001", "9e+18", "~", "9000000000000000001", "0"},
        {"D", "0", "0", "0.1", "1000", "0", "!"},
        {"F", "2", "2", "1.5", "15000", "2", "!"},
        {"DT", "!", "!", "!", "!", "!", "!"},
        {"C5", "~", "~", "~", "~", "~", "!"},
        {"B", "1", "1", "1", "10000", "1", "1"},
    };
    // %.15g prints 0.1 as "0.1" and shows the BIGINT value, once turned into a double, as "9e+18".
    auto num = [](double V) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", V);
        return std::string(buf);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Column);
        const TDACXSQLVAR& v = *o.ByName(r.Column);
        EXPECT_EQ(text([&] { return std::to_string(v.AsInteger()); }), r.Integer);
        EXPECT_EQ(text([&] { return std::to_string(v.AsInt64()); }), r.Int64);
        EXPECT_EQ(text([&] { return num(v.AsDouble()); }), r.Double);
        EXPECT_EQ(text([&] { return std::to_string(v.AsCurrency().Raw); }), r.Currency);
        EXPECT_EQ(text([&] { return std::to_string(v.AsComp()); }), r.Comp);
        EXPECT_EQ(text([&] { return std::to_string(v.AsBoolean()); }), r.Boolean);
    }

    // The second row has every column null: text reads empty, the variant is null, and numbers
    // read 0. Boolean is not checked on date and time columns, and neither reading is checked on
    // text.
    ASSERT_TRUE(sel.Fetch());
    for (Integer i = 0; i < o.Count(); ++i) {
        TDACXSQLVAR& v = o.Vars(i);
        SCOPED_TRACE(v.Name());
        EXPECT_TRUE(v.IsNull());
        EXPECT_EQ(v.AsString(), "");
        EXPECT_TRUE(v.AsVariant().IsNull());
        if (v.SQLType() != SQL_TEXT && v.SQLType() != SQL_VARYING) {
            EXPECT_EQ(v.AsDouble(), 0.0);
            if (v.SQLType() != SQL_TYPE_DATE && v.SQLType() != SQL_TYPE_TIME && v.SQLType() != SQL_TIMESTAMP) {
                EXPECT_FALSE(v.AsBoolean());
            }
        }
    }
    // Only two rows were inserted, so a third fetch reports the end of the cursor.
    EXPECT_FALSE(sel.Fetch());
}

TEST_F(XSQLDAServer, BooleanAndIsNullParametersBothWays) {
    vtest::ExecSql(*Db, *Tr, "insert into \"TYPE\" (\"KEY\", B) values (10, false)");
    vtest::ExecSql(*Db, *Tr, "insert into \"TYPE\" (\"KEY\", B) values (11, null)");
    struct Case {
        // Only "f" and "n" are used below. A key of 0 means no row is expected.
        const char* Set; // "t", "f", "n"
        Integer Key;     // the row found, or 0
    };
    // B = null is unknown in SQL, so the row with a null B is never found, and nothing is
    // returned.
    const Case cases[] = {{"f", 10}, {"n", 0}};
    for (const Case& c : cases) {
        RawStatement sel(*Db, *Tr, Q, "select \"KEY\" from \"TYPE\" where B = ?");
        // DescribedSQLType keeps the server's type even after a setter changes SQLType.
        ASSERT_EQ(sel.In.Vars(0).DescribedSQLType, SQLTypeFBBoolean);
        if (c.Set[0] == 'n')
            sel.In.Vars(0).SetIsNull(true);
        else
            sel.In.Vars(0).SetAsBoolean(c.Set[0] == 't');
        sel.Execute();
        if (c.Key) {
            ASSERT_TRUE(sel.Fetch());
            EXPECT_EQ(sel.Out.Vars(0).AsInteger(), c.Key);
        } else {
            EXPECT_FALSE(sel.Fetch());
        }
    }
    for (bool null : {true, false}) {
        // The server describes a bare "? is null" parameter as the NULL type. Setting it to "x"
        // makes it non-null, so the count drops from 1 to 0.
        RawStatement sel(*Db, *Tr, Q, "select count(*) from rdb$database where ? is null");
        ASSERT_EQ(sel.In.Vars(0).DescribedSQLType, SQLTypeNull);
        if (null)
            sel.In.Vars(0).SetIsNull(true);
        else
            sel.In.Vars(0).SetAsString("x");
        sel.Execute();
        ASSERT_TRUE(sel.Fetch());
        EXPECT_EQ(sel.Out.Vars(0).AsInteger(), null ? 1 : 0);
    }
}

TEST_F(XSQLDAServer, BcdWithMorePlacesThanTheColumnIsRoundedByTheServer) {
    {
        RawStatement ins(*Db, *Tr, Q, "insert into \"TYPE\" (\"KEY\", N184) values (20, ?)");
        // -1.23455 has five places, one more than the NUMERIC(18,4) column. It is sent unrounded
        // at scale -5, so the server's own cast of the same literal is the expected value.
        ins.In.Vars(0).SetAsBcd(Bcd(5, -123455));
        ins.Execute();
    }
    RawStatement sel(*Db, *Tr, Q,
                     "select N184, cast(-1.23455 as numeric(18,4)) as \"EXPECTED\" from \"TYPE\" where \"KEY\" = 20");
    sel.Execute();
    ASSERT_TRUE(sel.Fetch());
    EXPECT_EQ(BCDToTextDot(sel.Out.Vars(0).AsBcd()), BCDToTextDot(sel.Out.Vars(1).AsBcd()));
    EXPECT_EQ(sel.Out.Vars(0).AsBcd().SignSpecialPlaces & 0x3F, 4);
}

// In dialect 3 an extended goes as an INT64 with 18 significant digits: the scale turns positive beyond 1e18,
// and a value below 1e-18 becomes 0.
TEST_F(XSQLDAServer, ExtendedKeepsEighteenDigits) {
    struct Case {
        Extended Value;
        plat::Int64 Raw;
        Integer Scale;
        double Stored;
    };
    const Case cases[] = {
        {1e20L, 100000000000000000LL, 3, 1e20}, {1e-30L, 0, -17, 0.0}, {-2.5L, -250000000000000000LL, -17, -2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.Value));
        RawStatement sel(*Db, *Tr, Q, "select cast(? as double precision) from rdb$database");
        TDACXSQLVAR& p = sel.In.Vars(0);
        p.SetAsExtended(c.Value);
        EXPECT_EQ(p.SQLType(), SQL_INT64);
        EXPECT_EQ(p.SQLScale(), c.Scale);
        ISC_INT64 raw = 0;
        std::memcpy(&raw, p.SqlVar()->sqldata, 8);
        EXPECT_EQ(raw, c.Raw);
        sel.Execute();
        ASSERT_TRUE(sel.Fetch());
        EXPECT_DOUBLE_EQ(sel.Out.Vars(0).AsDouble(), c.Stored);
    }
}

// Dialect 1 knows no TIME, BIGINT or DATE without time (BOOLEAN it has); NUMERIC beyond 9 digits is a DOUBLE there. The
// text columns are WIN1251 and the connection has no character set, so their bytes pass unchanged.
const char* kDialect1Ddl = "CREATE TABLE TYPE (KEY INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER,\n"
                           "  N92 NUMERIC(9,2), N152 NUMERIC(15,2), D DOUBLE PRECISION, F FLOAT, DT DATE,\n"
                           "  C5 CHAR(5), V20 VARCHAR(20), BL BLOB SUB_TYPE TEXT, B BOOLEAN);";

TEST_F(XSQLDAServer, Dialect1TypesGoAndComeBack) {
    // A separate dialect-1 database with WIN1251 text, created once per process. It is not the
    // fixture's database, so this test opens, rolls back and closes it itself.
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("xsqlda-d1.fdb", 1, "WIN1251", 8192, kDialect1Ddl);
    auto db = vtest::MakeDatabase(path, "D1");
    db->SetSQLDialect(1);
    db->Open();
    auto tr = vtest::StartedTransaction(*db);
    FakeQuery q;
    q.Db = db.get();
    const std::string cyrillic = "\xcf\xf0\xe8\xe2\xe5\xf2 'o'"; // "Privet" in WIN1251
    {
        RawStatement ins(*db, *tr, q,
                         "insert into TYPE (KEY, S, I, N92, N152, D, F, DT, C5, V20, B)"
                         " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto& in = ins.In;
        in.Vars(0).SetAsInteger(1);
        in.Vars(1).SetAsShort(-7);
        // 1e9 in dialect 1 goes as a DOUBLE, which the server converts into the INTEGER column.
        in.Vars(2).SetAsExtended(1e9);
        in.Vars(3).SetAsString("12,5");
        in.Vars(4).SetAsCurrency(plat::Currency::FromRaw(123456));
        EXPECT_EQ(in.Vars(4).SQLType(), SQL_DOUBLE);
        in.Vars(5).SetAsExtended(0.25);
        EXPECT_EQ(in.Vars(5).SQLType(), SQL_DOUBLE);
        in.Vars(6).SetAsDouble(1.5);
        in.Vars(7).SetAsDateTime(plat::EncodeDate(2000, 1, 1));
        EXPECT_EQ(in.Vars(7).SQLType(), SQL_TIMESTAMP);
        in.Vars(8).SetAsString("ab");
        in.Vars(9).SetAsString(cyrillic);
        in.Vars(10).SetAsBoolean(true);
        ins.Execute();
    }
    RawStatement sel(*db, *tr, q, "select S, I, N92, N152, D, F, DT, C5, V20, octet_length(V20), B from TYPE");
    auto& o = sel.Out;
    struct Described {
        const char* Name;
        Integer Type;
        Integer Scale;
    };
    // Checked before Execute: prepare alone fills in the types. NUMERIC(15,2) is a DOUBLE with
    // scale -2 here.
    const Described described[] = {{"S", SQL_SHORT, 0},      {"I", SQL_LONG, 0},   {"N92", SQL_LONG, -2},
                                   {"N152", SQL_DOUBLE, -2}, {"D", SQL_DOUBLE, 0}, {"F", SQL_FLOAT, 0},
                                   {"DT", SQL_TIMESTAMP, 0}, {"C5", SQL_TEXT, 0},  {"V20", SQL_VARYING, 0}};
    for (const Described& d : described) {
        SCOPED_TRACE(d.Name);
        ASSERT_NE(o.ByName(d.Name), nullptr);
        EXPECT_EQ(o.ByName(d.Name)->SQLType(), d.Type);
        EXPECT_EQ(o.ByName(d.Name)->SQLScale(), d.Scale);
    }
    sel.Execute();
    ASSERT_TRUE(sel.Fetch());
    EXPECT_EQ(o.ByName("S")->AsInteger(), -7);
    EXPECT_EQ(o.ByName("I")->AsInt64(), 1000000000);
    EXPECT_DOUBLE_EQ(o.ByName("N92")->AsDouble(), 12.5);
    EXPECT_EQ(o.ByName("N92")->AsCurrency().Raw, 125000);
    // a double with a scale: the server keeps what it was given, and the scale does not apply to it
    EXPECT_DOUBLE_EQ(o.ByName("N152")->AsDouble(), 12.3456);
    EXPECT_EQ(o.ByName("N152")->AsCurrency().Raw, 123456);
    EXPECT_DOUBLE_EQ(o.ByName("D")->AsExtended(), 0.25);
    EXPECT_EQ(o.ByName("F")->AsString(), "1.5");
    EXPECT_DOUBLE_EQ(o.ByName("DT")->AsDateTime(), plat::EncodeDate(2000, 1, 1));
    EXPECT_EQ(o.ByName("C5")->AsString(), "ab   ");
    EXPECT_EQ(o.ByName("V20")->AsString(), cyrillic);
    // WIN1251 bytes are no UTF-8: as a wide string they survive the way there and back
    plat::WideString wide = o.ByName("V20")->AsWideString();
    EXPECT_EQ(plat::UTF8Encode(wide), cyrillic);
    // The scratch descriptor is never described. It shows that a wide string set and read back as
    // text gives the original bytes.
    TDACXSQLDA scratch(&q, true);
    scratch.SetCount(1);
    scratch.Vars(0).SetAsWideString(wide);
    EXPECT_EQ(scratch.Vars(0).AsString(), cyrillic);
    // Entry 9 is octet_length(V20). Its byte count equals the string's size, which shows the
    // server stored the bytes unconverted.
    EXPECT_EQ(o.Vars(9).AsInteger(), static_cast<Integer>(cyrillic.size()));
    EXPECT_EQ(vtest::ClientCodeOf([&] { o.ByName("S")->AsDateTime(); }), 33);
    EXPECT_EQ(o.ByName("B")->SQLType(), SQLTypeFBBoolean);
    EXPECT_TRUE(o.ByName("B")->AsBoolean());
    // the types dialect 1 does not have
    for (const char* type : {"time", "bigint"}) {
        EXPECT_EQ(vtest::ClientCodeOf([&] {
                      RawStatement refused(*db, *tr, q,
                                           std::string("select cast(? as ") + type + ") from rdb$database");
                  }),
                  -104)
            << type;
    }
    // This database belongs to the test, not the fixture, so it is rolled back and closed here.
    tr->Rollback();
    db->Close();
}

} // namespace
