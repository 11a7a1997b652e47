// Array columns: the variant-array walks and item access, descriptor sizes and bounds, slices of every element
// type through a row and back (the server's own element reads as the reference), the statement's array
// parameters and columns, and the bad input of both directions.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Array.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/convert.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Integer;
using plat::Variant;

namespace {

// --- walks and items --------------------------------------------------------------------------------------

std::vector<std::vector<Integer>> Visited;

// Records each index tuple visited and stores the visit number as the element's new value, so the
// third element visited reads 3.
void Record(const Variant&, std::span<const Integer> Indices, Variant& Out, bool&) {
    Visited.emplace_back(Indices.begin(), Indices.end());
    Out = static_cast<Integer>(Visited.size());
}

// Sets every visited element to 7 and clears the continue flag on the third visit, ending the walk
// there.
void StopAtThird(const Variant&, std::span<const Integer>, Variant& Out, bool& Continue) {
    Visited.push_back({});
    Out = 7;
    if (Visited.size() == 3) Continue = false;
}

TEST(VariantArrayWalk, VisitsLastDimensionFastestAndStoresTheOutput) {
    Visited.clear();
    Variant a = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{1, 2}, {-1, 1}}, plat::varVariant);
    // For bounds [1..2] by [-1..1] the six visits run with the last index changing fastest; {1,1}
    // is the third visit, so it holds 3, and {2,-1} the fourth, so it holds 4.
    EXPECT_TRUE(BufferToVarArray(a, &Record));
    std::vector<std::vector<Integer>> expected{{1, -1}, {1, 0}, {1, 1}, {2, -1}, {2, 0}, {2, 1}};
    EXPECT_EQ(Visited, expected);
    EXPECT_EQ(a.GetElement({1, 1}).AsInteger(), 3);
    EXPECT_EQ(a.GetElement({2, -1}).AsInteger(), 4);
}

TEST(VariantArrayWalk, ClearedFlagStopsAndAbsentRoutineWalksNothing) {
    Visited.clear();
    Variant a = plat::VarArrayOf({1, 2, 3, 4, 5});
    // A stopped walk returns false; the array's low bound is 0, so elements 0 to 2 become 7 and
    // element 3 keeps its 4.
    EXPECT_FALSE(BufferToVarArray(a, &StopAtThird));
    EXPECT_EQ(Visited.size(), 3u);
    EXPECT_EQ(a.GetElement({2}).AsInteger(), 7);
    EXPECT_EQ(a.GetElement({3}).AsInteger(), 4);

    Visited.clear();
    // The reverse walk also stops after three visits.
    EXPECT_FALSE(VarArrayToBuffer(a, &StopAtThird));
    EXPECT_EQ(Visited.size(), 3u);
    EXPECT_EQ(a.GetElement({0}).AsInteger(), 7) << "VarArrayToBuffer stores nothing back";

    // With no routine, or with a scalar instead of an array, both walks return false, and the
    // scalar case visits nothing.
    EXPECT_FALSE(BufferToVarArray(a, nullptr));
    EXPECT_FALSE(VarArrayToBuffer(a, nullptr));
    Visited.clear();
    EXPECT_FALSE(VarArrayToBuffer(Variant(5), &Record));
    EXPECT_TRUE(Visited.empty());
}

TEST(VariantArrayItems, BadAccessRaisesTheGeneralTexts) {
    Variant a = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{0, 1}, {0, 1}}, plat::varVariant);
    Variant scalar = 5;
    std::vector<Integer> one{0}, two{0, 1}, outside{0, 2}, three{0, 0, 0};
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"get from scalar", [&] { VarArrayGetItem(scalar, one); }, "Variant is not an array."},
        {"put into scalar", [&] { VarArrayPutItem(scalar, one, 1); }, "Variant is not an array."},
        {"too few indices", [&] { VarArrayGetItem(a, one); }, "Variant array index out of bounds."},
        {"too many indices", [&] { VarArrayPutItem(a, three, 1); }, "Variant array index out of bounds."},
        {"index beyond bound", [&] { VarArrayGetItem(a, outside); }, "Variant array index out of bounds."},
        {"put beyond bound", [&] { VarArrayPutItem(a, outside, 1); }, "Variant array index out of bounds."},
        {"no dimensions", [&] { CreateVarArrayFromBounds({}, plat::varVariant); }, "Unable to create variant array."},
    };
    // Each case must throw, with exactly the listed text, an exception that is not the
    // variant-error subclass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const plat::Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(dynamic_cast<const plat::EVariantError*>(&e), nullptr) << "the general exception class";
        }
    }
    // Two indices inside both bounds still work after all the failing calls.
    VarArrayPutItem(a, two, 9);
    EXPECT_EQ(VarArrayGetItem(a, two).AsInteger(), 9);
}

TEST(VariantArrayItems, ByteStringsBecomeWideInArraysOfVariantsOnly) {
    const std::string bytes = "it's \xcf\xf0\xe8 \xff"; // WIN1251 and a lone byte: not UTF-8
    std::vector<Integer> at{0};
    Variant mixed = plat::VarArrayOf({Variant()});
    // In an array of variants a byte string is stored in its wide form, and its bytes still come
    // back unchanged.
    VarArrayPutItem(mixed, at, bytes);
    Variant item = VarArrayGetItem(mixed, at);
    EXPECT_EQ(item.VarType(), plat::varOleStr);
    EXPECT_EQ(item.AsString(), bytes) << "the bytes survive the wide form";

    Variant ints = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{0, 0}}, plat::varInteger);
    // An array of integers converts the text "42" to an integer element instead of storing a
    // string.
    VarArrayPutItem(ints, at, "42");
    EXPECT_EQ(VarArrayGetItem(ints, at).VarType(), plat::varInteger);
    EXPECT_EQ(VarArrayGetItem(ints, at).AsInteger(), 42);
}

TEST(VariantArrayItems, ArraysEqualUpToTheLastIndex) {
    Variant a = plat::VarArrayOf({1, "a", Variant::Null()});
    Variant b = plat::VarArrayOf({1, "b", Variant::Null()});
    // The third argument is the last index compared: a and b differ only at index 1, so comparing
    // through index 0 is true and through index 1 is false.
    EXPECT_TRUE(VarArraysEqual(a, a, 2));
    EXPECT_FALSE(VarArraysEqual(a, b, 2));
    EXPECT_TRUE(VarArraysEqual(a, b, 0));
    EXPECT_FALSE(VarArraysEqual(a, b, 1));
}

// --- a real database --------------------------------------------------------------------------------------

// TYPE and KEY are not reserved; users name columns so.
const char* const kDdl = "create table TA (ID integer not null primary key, IA integer[1:10], SA smallint[1:3],\n"
                         "  FA float[1:3], DA double precision[1:3], NA numeric(18,2)[1:3], N0 numeric(18,0)[1:3],\n"
                         "  N9 numeric(9,2)[1:2], DTA date[1:3], TMA time[1:2], TSA timestamp[1:3],\n"
                         "  CA char(5)[1:3], TYPE varchar(5)[0:2], MA integer[1:2,1:3], NB integer[-2:2],\n"
                         "  U8 varchar(5)[0:2] character set UTF8, BL blob,\n"
                         "  M16 smallint[0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1,0:1]);\n"
                         "create table \"O'Arr\" (KEY integer not null primary key, \"Q\"\"Col\" integer[1:2]);\n";

const std::string& ArrayDb() {
    // Created once per process on first use and shared by every ArrayServer test.
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase("arrays.fdb", 3, "NONE", 8192, kDdl);
    return path;
}

// Builds a one-dimensional array of variants starting at Low; three values with Low 0 get bounds 0
// to 2.
Variant List(std::initializer_list<Variant> Values, Integer Low = 1) {
    Variant a = CreateVarArrayFromBounds(
        std::vector<plat::TVarArrayBound>{{Low, Low + static_cast<Integer>(Values.size()) - 1}}, plat::varVariant);
    Integer i = Low;
    for (const Variant& v : Values) {
        std::vector<Integer> at{i++};
        VarArrayPutItem(a, at, v);
    }
    return a;
}

class ArrayServer : public ::testing::Test {
protected:
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        Db = vtest::MakeDatabase(ArrayDb());
        Db->Open();
        // Each test works in its own connection and open transaction; TearDown rolls back whatever
        // a test left uncommitted.
        Tr = vtest::StartedTransaction(*Db);
        Query = std::make_unique<TDACQuery>(nullptr);
        Query->SetDatabase(Db.get());
        Query->SetTransaction(Tr.get());
    }
    void TearDown() override {
        Query.reset();
        if (Tr && Tr->Active()) Tr->Rollback();
        if (Db) Db->Close();
    }
    // Builds an accessor from the server's descriptor for Relation.Field on the fixture's
    // connection and transaction.
    std::unique_ptr<TpDACArray> Accessor(const std::string& Relation, const std::string& Field) {
        return std::make_unique<TpDACArray>(Db->ClientLibrary(), &Db->Handle(), &Tr->Handle(), Relation, Field);
    }
    // Stores Values into Column of a new row Id through SetArrayValues, commits and starts again.
    void StoreRow(Integer Id, const std::string& Column, const Variant& Values) {
        // The slice is written first and only its id goes into the row.
        ISC_QUAD id = Accessor("TA", Column)->SetArrayValues(Values);
        Query->SetSQLText("insert into TA (ID, " + Column + ") values (:ID, :V)");
        Query->Prepare(); // an id set before the describe would be sent as a blob id
        Query->ParamByName("ID").SetAsInteger(Id);
        Query->ParamByName("V").SetAsQuad(id);
        Query->ExecQuery();
        // Committing and restarting makes the row visible to the reads that follow.
        Tr->Commit();
        Tr->StartTransaction();
    }
    // The column's elements as read back by GetArrayValues on the id the row holds.
    Variant ReadRow(Integer Id, const std::string& Column) {
        Query->SetSQLText("select " + Column + " from TA where ID = " + std::to_string(Id));
        Query->ExecQuery();
        ISC_QUAD id = Query->Fields(0).AsQuad();
        // The statement's own accessor for the column turns the id back into a variant array.
        Variant values = Query->Fields(0).ArrayAccessor->GetArrayValues(id);
        Query->Close();
        return values;
    }
    // One value the server computes from the stored row.
    Variant ServerValue(const std::string& Sql) {
        Query->SetSQLText(Sql);
        Query->ExecQuery();
        Variant v = Query->Fields(0).AsVariant();
        Query->Close();
        return v;
    }
    void ClearRows() {
        // Rows are cleared and committed first because the tests reuse small row ids.
        vtest::ExecSql(*Db, *Tr, "delete from TA");
        Tr->Commit();
        Tr->StartTransaction();
    }

    std::unique_ptr<TDACDatabase> Db;
    std::unique_ptr<TDACTransaction> Tr;
    std::unique_ptr<TDACQuery> Query;
};

TEST_F(ArrayServer, SizesAndBoundsFromTheDescriptor) {
    struct Case {
        const char* column;
        Integer size, dims;
    } cases[] = {{"IA", 40, 1}, {"TYPE", 23, 1}, {"MA", 24, 2}, {"NB", 20, 1}, {"M16", 131072, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto a = Accessor("TA", c.column);
        EXPECT_EQ(a->ArraySize(), c.size);
        EXPECT_EQ(a->DimensionCount(), c.dims);
    }
    auto nb = Accessor("TA", "NB");
    Integer lo = 0, hi = 0;
    // Dimensions are numbered from 0, so index 0 gives NB's bounds of -2 to 2 and index 1 on the
    // one-dimensional IA fails.
    nb->Bounds(0, lo, hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(Accessor("TA", "NA")->Scale(), 2);
    // A scaled numeric of precision 9 reports as an integer type, while precision 18 reports as
    // BCD.
    EXPECT_EQ(Accessor("TA", "N9")->FieldType(), plat::TFieldType::ftInteger) << "NUMERIC(9,2) holds integers";
    EXPECT_EQ(Accessor("TA", "NA")->FieldType(), plat::TFieldType::ftBCD);

    auto ia = Accessor("TA", "IA");
    EXPECT_EQ(vtest::ErrorOf([&] { ia->Bounds(1, lo, hi); }), "Dimension 1 don't exist in \"TA.IA\" ");
    EXPECT_EQ(vtest::ClientCodeOf([&] { ia->Bounds(-1, lo, hi); }), 60);
    EXPECT_EQ(vtest::ErrorOf([&] { Accessor("TA", "ID"); }), "Column types \"TA.ID\" is not array field");
    EXPECT_EQ(vtest::ClientCodeOf([&] { Accessor("TA", "NOSUCH"); }), -205) << "the server refuses an unknown column";

    // The statement gives each array column its accessor; other columns have none.
    Query->SetSQLText("select ID, IA, TYPE, MA from TA");
    Query->Prepare();
    EXPECT_EQ(Query->Fields(1).ArraySize(), 40);
    EXPECT_EQ(Query->Fields(2).ArraySize(), 23);
    EXPECT_EQ(Query->Fields(3).ArraySize(), 24);
    // A non-array column of a prepared statement raises the same text as the accessor lookup
    // above.
    EXPECT_EQ(vtest::ErrorOf([&] { Query->Fields(0).ArraySize(); }), "Column types \"TA.ID\" is not array field");
    EXPECT_EQ(vtest::ClientCodeOf([&] { Query->Fields(0).ArraySize(); }), 59);
}

TEST_F(ArrayServer, Utf8VaryingElementsAreTwentyBytes) {
    ClearRows();
    EXPECT_EQ(Accessor("TA", "U8")->ArraySize(), 68);

    // Four Cyrillic letters and an apostrophe fill the element and come back whole.
    const std::string text = "\xd0\x9f\xd1\x80\xd0\xb8'\xd0\xb2";
    // The null third element comes back as an empty string, not as null.
    StoreRow(1, "U8", List({text, "a\"b", Variant::Null()}, 0));
    EXPECT_EQ(ServerValue("select U8[0] from TA where ID = 1").AsString(), text) << "what the server sees";
    EXPECT_EQ(ServerValue("select char_length(U8[0]) from TA where ID = 1").AsInteger(), 5);
    Variant back = ReadRow(1, "U8");
    EXPECT_EQ(back.GetElement({0}).AsString(), text);
    EXPECT_EQ(back.GetElement({1}).AsString(), "a\"b");
    EXPECT_EQ(back.GetElement({2}).AsString(), "");
}

TEST_F(ArrayServer, ElementTypesRoundTripThroughARow) {
    ClearRows();
    // TSA is the tenth case below and is read back by the server as row 10.
    const double before1899 = -18000.0 - plat::EncodeTime(6, 30, 15, 0); // 1850, at 06:30:15
    struct Case {
        const char* column;
        Variant written;
        Variant expected;
    } cases[] = {
        {"SA", List({Integer{-32768}, Integer{32767}, Variant::Null()}),
         List({plat::SmallInt(-32768), plat::SmallInt(32767), plat::SmallInt(0)})},
        {"IA", List({1, -2, Variant::Null(), 2147483647, 5, 6, 7, 8, 9, 10}),
         List({1, -2, 0, 2147483647, 5, 6, 7, 8, 9, 10})},
        {"FA", List({1.5, -0.25, Variant::Null()}), List({1.5, -0.25, 0.0})},
        {"DA", List({1e300, -1.0 / 3, Variant::Null()}), List({1e300, -1.0 / 3, 0.0})},
        {"NA", List({123.45, -0.01, Variant::Null()}), List({123.45, -0.01, 0.0})},
        {"N0", List({2.5, 3.5, -2.5}), List({2.0, 4.0, -2.0})},
        {"N9", List({12345, -1, Variant::Null()}, 1), List({12345, -1})},
        {"DTA",
         List({Variant::FromDate(plat::EncodeDate(2024, 2, 29)), Variant::Null(),
               Variant::FromDate(plat::EncodeDate(1, 1, 1))}),
         List({Variant::FromDate(plat::EncodeDate(2024, 2, 29)), Variant::FromDate(plat::EncodeDate(1858, 11, 17)),
               Variant::FromDate(plat::EncodeDate(1, 1, 1))})},
        // Times are stored in whole seconds.
        {"TMA", List({Variant::FromDate(plat::EncodeTime(12, 34, 56, 789)), Variant::FromDate(0.0)}),
         List({Variant::FromDate(plat::EncodeTime(12, 34, 56, 0)), Variant::FromDate(0.0)})},
        {"TSA",
         List({Variant::FromDate(before1899),
               Variant::FromDate(plat::EncodeDate(2001, 9, 9) + plat::EncodeTime(1, 46, 40, 0)),
               Variant::FromDate(0.5)}),
         List({Variant::FromDate(before1899),
               Variant::FromDate(plat::EncodeDate(2001, 9, 9) + plat::EncodeTime(1, 46, 40, 0)),
               Variant::FromDate(0.5)})},
        {"CA", List({"ab", "hello", Variant::Null()}), List({"ab", "hello", ""})},
        {"TYPE", List({"abc", "hello", Variant::Null()}, 0), List({"abc", "hello", ""}, 0)},
        {"NB", List({-2, -1, 0, 1, 2}, -2), List({-2, -1, 0, 1, 2}, -2)},
    };
    // Each case gets the next row id, so NA is row 5, N0 row 6, N9 row 7, DTA row 8, TMA row 9,
    // TSA row 10 and TYPE row 12; the server checks after the loop rely on this order.
    Integer id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        StoreRow(++id, c.column, c.written);
        Variant back = ReadRow(id, c.column);
        // Only the expected array's bounds are walked, so a written element beyond the column's
        // bounds, like N9's third, is not checked.
        Integer low = plat::VarArrayLowBound(c.expected, 1);
        ASSERT_EQ(plat::VarArrayLowBound(back, 1), low);
        for (Integer i = low; i <= plat::VarArrayHighBound(c.expected, 1); ++i) {
            Variant want = c.expected.GetElement({i});
            Variant got = back.GetElement({i});
            // Dates are compared within 1e-9 rather than exactly; every other element must match
            // exactly.
            if (want.VarType() == plat::varDate)
                EXPECT_NEAR(got.AsDateTime(), want.AsDateTime(), 1e-9) << "element " << i;
            else
                EXPECT_TRUE(got == want) << "element " << i << ": " << plat::VarToStr(got);
            // Texts come back in the wide string form, whatever form they were written in.
            if (want.VarType() == plat::varString) {
                EXPECT_EQ(got.VarType(), plat::varOleStr);
            }
        }
    }
    // The server reads the same values from the stored slices.
    EXPECT_EQ(ServerValue("select NA[1] * 100 from TA where ID = 5").AsInt64(), 12345);
    // N0 stored 2.5 as 2 and 3.5 as 4, so halves round to the even integer, and -2.5 becomes -2.
    EXPECT_EQ(ServerValue("select N0[1] from TA where ID = 6").AsInt64(), 2);
    EXPECT_EQ(ServerValue("select N0[2] from TA where ID = 6").AsInt64(), 4);
    // The 12345 written to N9 is kept as the raw scaled integer, so the server reads it as 123.45.
    EXPECT_DOUBLE_EQ(ServerValue("select N9[1] from TA where ID = 7").AsDouble(), 123.45)
        << "an integer element of a scaled column is the stored integer";
    // The null date element was stored as day zero, which the server shows as 1858-11-17.
    EXPECT_EQ(ServerValue("select cast(DTA[2] as varchar(10)) from TA where ID = 8").AsString(), "1858-11-17");
    EXPECT_EQ(ServerValue("select cast(TMA[1] as varchar(13)) from TA where ID = 9").AsString(), "12:34:56.0000");
    EXPECT_EQ(ServerValue("select cast(TSA[1] as varchar(24)) from TA where ID = 10").AsString(),
              "1850-09-18 06:30:15.0000");
    // No line feed is stored after a text, and a full element keeps its last character.
    EXPECT_EQ(ServerValue("select TYPE[0] || '|' || TYPE[1] from TA where ID = 12").AsString(), "abc|hello");
    EXPECT_EQ(ServerValue("select char_length(TYPE[0]) from TA where ID = 12").AsInteger(), 3);
}

TEST_F(ArrayServer, SixteenDimensionsAndTwoByThreeWalkInSlotOrder) {
    ClearRows();
    Variant m = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{1, 2}, {1, 3}}, plat::varVariant);
    for (Integer r = 1; r <= 2; ++r)
        for (Integer c = 1; c <= 3; ++c) m.PutElement({r, c}, r * 10 + c);
    StoreRow(1, "MA", m);
    EXPECT_EQ(ServerValue("select MA[2,1] from TA where ID = 1").AsInteger(), 21);
    Variant back = ReadRow(1, "MA");
    EXPECT_EQ(back.GetElement({1, 3}).AsInteger(), 13);
    EXPECT_EQ(back.GetElement({2, 2}).AsInteger(), 22);

    // Every one of the 65536 elements holds its own slot number, the bits of its indices.
    std::vector<plat::TVarArrayBound> bounds(16, {0, 1});
    Variant deep = CreateVarArrayFromBounds(bounds, plat::varVariant);
    std::vector<Integer> at(16, 0);
    for (Integer slot = 0; slot < 65536; ++slot) {
        // Index d takes bit 15 - d of the slot, so index 0 is the most significant bit and the
        // last index the least.
        for (Integer d = 0; d < 16; ++d) at[d] = (slot >> (15 - d)) & 1;
        // The cast to SmallInt wraps slots of 32768 and above to negative values, matching what a
        // smallint element holds.
        deep.PutElement(at, static_cast<Integer>(static_cast<plat::SmallInt>(slot)));
    }
    StoreRow(2, "M16", deep);
    // Slot 32769 has bits 15 and 0 set, so its indices are 1 first and last; it was stored as
    // 32769 - 65536 = -32767.
    EXPECT_EQ(ServerValue("select M16[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1] from TA where ID = 2").AsInteger(),
              32769 - 65536);
    // Slot 3 sets only the two lowest bits, the last two indices.
    EXPECT_EQ(ServerValue("select M16[0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1] from TA where ID = 2").AsInteger(), 3);
    Variant deepBack = ReadRow(2, "M16");
    EXPECT_EQ(plat::VarArrayDimCount(deepBack), 16);
    Integer wrong = 0;
    for (Integer slot = 0; slot < 65536; ++slot) {
        for (Integer d = 0; d < 16; ++d) at[d] = (slot >> (15 - d)) & 1;
        if (deepBack.GetElement(at).AsInteger() != static_cast<plat::SmallInt>(slot)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ArrayServer, NullArrayReadsAllNullAndUnassignedElementsStayZero) {
    ClearRows();
    vtest::ExecSql(*Db, *Tr, "insert into TA (ID) values (1)");
    Variant none = ReadRow(1, "IA");
    // A row whose array column was never set still reads back with the column's bounds, and every
    // element is null.
    EXPECT_EQ(plat::VarArrayHighBound(none, 1), 10);
    for (Integer i = 1; i <= 10; ++i) EXPECT_TRUE(none.GetElement({i}).IsNull()) << i;

    // The empty second element is written as 0 and reads back as 0, both through the accessor and
    // on the server.
    Variant sparse = List({5, Variant(), 7, 8, 9, 10, 11, 12, 13, 14});
    StoreRow(2, "IA", sparse);
    Variant back = ReadRow(2, "IA");
    EXPECT_EQ(back.GetElement({2}).AsInteger(), 0);
    EXPECT_EQ(back.GetElement({3}).AsInteger(), 7);
    EXPECT_EQ(ServerValue("select IA[2] from TA where ID = 2").AsInteger(), 0);
}

TEST_F(ArrayServer, BadInputIsRefusedOrCutInsideItsSlot) {
    ClearRows();
    auto ia = Accessor("TA", "IA");
    Variant twoDims = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{1, 2}, {1, 2}}, plat::varVariant);
    // A two-dimensional array is refused for a one-dimensional column and names the first
    // dimension that does not exist.
    EXPECT_EQ(vtest::ErrorOf([&] { ia->SetArrayValues(twoDims); }), "Dimension 2 don't exist in \"TA.IA\" ");
    // A scalar writes nothing and returns an all-zero id.
    ISC_QUAD none = ia->SetArrayValues(Variant(5));
    EXPECT_EQ(none.gds_quad_high, 0);
    EXPECT_EQ(none.gds_quad_low, 0u);

    // More elements than the column holds: the extra ones are not written anywhere.
    Variant many = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{1, 40}}, plat::varVariant);
    for (Integer i = 1; i <= 40; ++i) many.PutElement({i}, i);
    StoreRow(1, "IA", many);
    // Only the first ten of the forty elements fit, and element 10 holds 10.
    EXPECT_EQ(ReadRow(1, "IA").GetElement({10}).AsInteger(), 10);

    // Texts longer than their element are cut to its byte length.
    StoreRow(2, "TYPE", List({"toolongtext", "it's\"", "\xcf\xf0\xe8\xe2\xe5\xf2!"}, 0));
    Variant text = ReadRow(2, "TYPE");
    EXPECT_EQ(text.GetElement({0}).AsString(), "toolo");
    EXPECT_EQ(text.GetElement({1}).AsString(), "it's\"");
    EXPECT_EQ(text.GetElement({2}).AsString(), "\xcf\xf0\xe8\xe2\xe5") << "WIN1251 bytes come back as bytes";
    EXPECT_EQ(ServerValue("select TYPE[0] from TA where ID = 2").AsString(), "toolo");
    StoreRow(3, "CA", List({"abcdefgh", "", "x"}));
    // The 5-byte char element cuts "abcdefgh" to "abcde".
    EXPECT_EQ(ReadRow(3, "CA").GetElement({1}).AsString(), "abcde");
}

TEST_F(ArrayServer, StoredDatesAndTimesOutsideTheCalendarStayUnassigned) {
    ClearRows();
    // Slices written raw: the server keeps whatever day and time numbers it is given.
    auto putRaw = [&](const std::string& Column, const void* Bytes, ISC_LONG Length) {
        auto a = Accessor("TA", Column);
        ISC_QUAD id{};
        ISC_LONG len = Length;
        Db->CallCheck(Db->ClientLibrary().isc_array_put_slice(StatusVector(), &Db->Handle(), &Tr->Handle(), &id,
                                                              &a->Desc(), const_cast<void*>(Bytes), &len));
        return id;
    };
    const ISC_DATE days[3] = {-700000, 3000000, 51544}; // before year 1, after 9999, 1 Jan 2000
    const ISC_TIME times[2] = {900000000, 1};           // 25 hours, then 0.1 ms
    ISC_QUAD dateId = putRaw("DTA", days, sizeof days);
    ISC_QUAD timeId = putRaw("TMA", times, sizeof times);
    Query->SetSQLText("insert into TA (ID, DTA, TMA) values (1, :D, :T)");
    Query->Prepare();
    Query->ParamByName("D").SetAsQuad(dateId);
    Query->ParamByName("T").SetAsQuad(timeId);
    Query->ExecQuery();
    Variant dates = ReadRow(1, "DTA");
    // Day numbers outside the calendar read back as empty elements instead of raising, while the
    // in-range day is converted.
    EXPECT_TRUE(dates.GetElement({1}).IsEmpty());
    EXPECT_TRUE(dates.GetElement({2}).IsEmpty());
    EXPECT_DOUBLE_EQ(dates.GetElement({3}).AsDateTime(), 36526.0);
    Variant times2 = ReadRow(1, "TMA");
    // The 25-hour time also reads back empty; the one-unit time reads back as exactly 0.0.
    EXPECT_TRUE(times2.GetElement({1}).IsEmpty());
    EXPECT_DOUBLE_EQ(times2.GetElement({2}).AsDateTime(), 0.0);
}

TEST_F(ArrayServer, StatementParametersTakeVariantArrays) {
    ClearRows();
    Query->SetSQLText("insert into TA (ID, IA) values (:ID, :IA)");
    Query->Prepare();
    // After the prepare, the array parameter has its own accessor with the column's 40-byte size.
    EXPECT_EQ(Query->ParamByName("IA").ArraySize(), 40);
    Query->ParamByName("ID").SetAsInteger(1);
    Query->ParamByName("IA").SetAsVariant(List({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    Query->ExecQuery();
    // A variant array given to a non-array parameter raises the same text as the accessor lookup,
    // naming only the parameter.
    EXPECT_EQ(vtest::ErrorOf([&] { Query->ParamByName("ID").SetAsVariant(List({1})); }),
              "Column types \"ID\" is not array field");

    Query->SetSQLText("update TA set IA = :IA where ID = :ID");
    Query->Prepare();
    Query->ParamByName("ID").SetAsInteger(1);
    Query->ParamByName("IA").SetAsVariant(List({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    Query->ExecQuery();
    Tr->Commit();
    Tr->StartTransaction();
    // After the update IA[1] is 10 and IA[10] is 1, so the sum is 10 + 1 × 100 = 110.
    EXPECT_EQ(ServerValue("select IA[1] + IA[10] * 100 from TA where ID = 1").AsInteger(), 10 + 100);
    Variant back = ReadRow(1, "IA");
    EXPECT_EQ(back.GetElement({2}).AsInteger(), 9);

    // A blob parameter takes a byte array's raw bytes as its body.
    Query->SetSQLText("update TA set BL = :BL where ID = 1");
    Query->Prepare();
    Variant bytes = CreateVarArrayFromBounds(std::vector<plat::TVarArrayBound>{{0, 3}}, plat::varByte);
    const plat::Byte raw[] = {'A', '\'', 0, 0xFF};
    for (Integer i = 0; i < 4; ++i) bytes.PutElement({i}, raw[i]);
    Query->ParamByName("BL").SetAsVariant(bytes);
    Query->ExecQuery();
    // The body keeps all four bytes, the zero and 0xFF included.
    EXPECT_EQ(ServerValue("select BL from TA where ID = 1").AsString(), std::string("A'\0\xff", 4));

    // Names with quotes and apostrophes reach the descriptor lookup as the server describes them.
    Query->SetSQLText("insert into \"O'Arr\" (KEY, \"Q\"\"Col\") values (1, :V)");
    Query->Prepare();
    Query->ParamByName("V").SetAsVariant(List({-7, 8}));
    Query->ExecQuery();
    EXPECT_EQ(ServerValue("select \"Q\"\"Col\"[1] from \"O'Arr\"").AsInteger(), -7);
}

TEST_F(ArrayServer, TwoThreadsConvertWithTheirOwnContext) {
    ClearRows();
    // ClearRows committed the delete; this ends the fixture's transaction before the threads
    // start, and it is restarted at the end so TearDown finds it active.
    Tr->Commit();
    auto run = [](Integer Seed, std::string& Failure) {
        try {
            // Each thread has its own connection, transaction and accessors, and row ids Seed ×
            // 1000 + round, 1000 to 1029 and 2000 to 2029, so the two threads never write the same
            // row.
            auto db = vtest::MakeDatabase(ArrayDb(), "T" + std::to_string(Seed));
            db->Open();
            auto tr = vtest::StartedTransaction(*db);
            TpDACArray ia(db->ClientLibrary(), &db->Handle(), &tr->Handle(), "TA", "IA");
            TpDACArray ty(db->ClientLibrary(), &db->Handle(), &tr->Handle(), "TA", "TYPE");
            // The loop ends early at the first recorded failure.
            for (Integer round = 0; round < 30 && Failure.empty(); ++round) {
                Variant ints = List({Seed, round, 3, 4, 5, 6, 7, 8, 9, Seed * 1000 + round});
                Variant texts = List({std::to_string(Seed), "x", std::to_string(round)}, 0);
                ISC_QUAD a = ia.SetArrayValues(ints);
                ISC_QUAD b = ty.SetArrayValues(texts);
                vtest::ExecSql(*db, *tr, "insert into TA (ID) values (" + std::to_string(Seed * 1000 + round) + ")");
                // A slice is readable once a row holds its id.
                TDACQuery q(nullptr);
                q.SetDatabase(db.get());
                q.SetTransaction(tr.get());
                q.SetSQLText("update TA set IA = :A, TYPE = :B where ID = :ID");
                q.Prepare();
                q.ParamByName("A").SetAsQuad(a);
                q.ParamByName("B").SetAsQuad(b);
                q.ParamByName("ID").SetAsInteger(Seed * 1000 + round);
                q.ExecQuery();
                q.SetSQLText("select IA, TYPE from TA where ID = " + std::to_string(Seed * 1000 + round));
                q.ExecQuery();
                Variant ib = q.Fields(0).ArrayAccessor->GetArrayValues(q.Fields(0).AsQuad());
                Variant tb = q.Fields(1).ArrayAccessor->GetArrayValues(q.Fields(1).AsQuad());
                q.Close();
                if (!VarArraysEqual(ib, ints, 9) || tb.GetElement({0}).AsString() != std::to_string(Seed) ||
                    tb.GetElement({2}).AsString() != std::to_string(round))
                    Failure = "thread " + std::to_string(Seed) + " round " + std::to_string(round);
            }
            tr->Rollback();
            db->Close();
        } catch (const std::exception& e) {
            // Any exception, the database's own included, is turned into the failure text, so the
            // thread ends normally and the test reports the text.
            Failure = plat::ExceptionMessage(e);
        }
    };
    std::string f1, f2;
    std::thread t1(run, 1, std::ref(f1)), t2(run, 2, std::ref(f2));
    t1.join();
    t2.join();
    // Each thread writes only its own string, and both are read only after both joins.
    EXPECT_EQ(f1, "");
    EXPECT_EQ(f2, "");
    Tr->StartTransaction();
}

} // namespace
