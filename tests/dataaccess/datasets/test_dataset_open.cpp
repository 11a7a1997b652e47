// The cached dataset over a real database: its defaults, the field each column type gets, the stored forms of
// the record image, the refusals with their texts, opening and fetching with the fetch events, and the failures
// of bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/util/FieldDescrList.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/GuidField.h"
#include "platform/db/data_source.h"
#include "platform/hostui.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/dataaccess/datasets/DataSetFixture.h"

namespace varenta {
// What the tests read of the dataset's inside.
struct TDACDataSetTestAccess {
    // Each accessor reads a private member directly, so the struct must be a friend of
    // TDACCustomDataSet; the tests use them to see state no public member shows, such as whether
    // Prepare ran or a records cache exists.
    static bool Prepared(const TDACCustomDataSet& D) { return D.FPrepared; }
    static bool HasCache(const TDACCustomDataSet& D) { return D.FRecordsCache != nullptr; }
    static const TDACFieldDescrList& Columns(const TDACCustomDataSet& D) { return *D.FFieldDescrList; }
    static plat::Integer RecordBufferSize(const TDACCustomDataSet& D) { return D.FRecordBufferSize; }
    // The record image starts RecordImageOffset bytes into the active buffer; the offsets checked
    // in RecordImageHoldsTheStoredForms are counted from this point.
    static const plat::Byte* Image(const TDACCustomDataSet& D) {
        return D.ActiveBuffer() + TDACCustomDataSet::RecordImageOffset;
    }
};
} // namespace varenta

using namespace varenta;
using Access = varenta::TDACDataSetTestAccess;
using plat::Integer;
using vtest::ErrorOf;

namespace {

// One millisecond as a fraction of a day, since a day holds 86400000 milliseconds; it is the
// tolerance when date and time values are compared as doubles.
constexpr double kMilliSecond = 1.0 / 86400000.0;

// Reads a T from any byte address by copying, so an offset in the record image that is not aligned
// for T is still read without undefined behaviour.
template <class T> T At(const plat::Byte* P) {
    T v;
    std::memcpy(&v, P, sizeof v);
    return v;
}

// ---------------------------------------------------------------------------------------------------------
// Defaults

TEST(DataSetDefaults, NewDataSetHasTheDocumentedDefaults) {
    plat::TComponent form(nullptr);
    form.SetName("Form1");
    auto* ds = new TDACDataSet(&form);
    ds->SetName("DS1");
    // Each option set is compared whole, so an extra or a missing default fails as well as a
    // changed one.
    EXPECT_EQ(ds->Options(),
              (TpDACDsOptions{poTrimCharFields, poRefreshAfterPost, poStartTransaction, poAutoFormatFields}));
    EXPECT_EQ(ds->PrepareOptions(),
              (TpPrepareOptions{pfImportDefaultValues, psUseBooleanField, psGetOrderInfo, psSetEmptyStrToNull}));
    EXPECT_TRUE(ds->DetailConditions().Empty());
    EXPECT_EQ(ds->UpdateRecordTypes(), (TDACUpdateRecordTypes{cusUnmodified, cusModified, cusInserted}));
    EXPECT_EQ(ds->AllowedUpdateKinds(), (plat::TUpdateKinds{plat::ukModify, plat::ukInsert, plat::ukDelete}));
    EXPECT_FALSE(ds->CachedUpdates());
    EXPECT_FALSE(ds->UniDirectional());
    EXPECT_FALSE(ds->AutoCommit());
    EXPECT_EQ(ds->RefreshTransactionKind(), tkReadTransaction);
    EXPECT_EQ(ds->CacheModelOptions().CacheModelKind(), cmkStandard);
    // BufferChunks starts at 32, the same value SetBufferChunks stores for zero or a negative
    // count.
    EXPECT_EQ(ds->CacheModelOptions().BufferChunks(), 32);
    EXPECT_EQ(ds->SQLScreenCursor(), 0);
    EXPECT_EQ(ds->BookmarkSize(), 8);
    EXPECT_EQ(ds->Database(), nullptr);
    EXPECT_EQ(ds->Transaction(), nullptr);
    EXPECT_EQ(ds->UpdateTransaction(), nullptr);
    EXPECT_EQ(ds->DataSource(), nullptr);
    EXPECT_EQ(ds->SelectSQL().Count(), 0);
    EXPECT_FALSE(ds->Active());
    EXPECT_FALSE(Access::Prepared(*ds));
    // ASSERT rather than EXPECT, since the next two lines dereference the pointer.
    ASSERT_NE(ds->AutoUpdateOptions(), nullptr);
    EXPECT_EQ(ds->AutoUpdateOptions()->Owner(), ds);
    EXPECT_EQ(ds->AutoUpdateOptions()->WhenGetGenID(), wgNever);
    // The five statements carry the names the dataset gives them.
    EXPECT_EQ(ds->QSelect()->Name(), "SelectQuery");
    EXPECT_EQ(ds->QRefresh()->Name(), "RefreshQuery");
    // Until another statement is chosen, the current select is the select statement itself.
    EXPECT_EQ(ds->QCurrentSelect(), ds->QSelect());
    // poStartTransaction reaches the four statements that read or change rows.
    for (TDACQuery* q : {ds->QSelect(), ds->QUpdate(), ds->QInsert(), ds->QDelete()})
        EXPECT_TRUE(q->Options().Contains(TpDACQueryOption::qoStartTransaction)) << q->Name();
}

// ---------------------------------------------------------------------------------------------------------
// Type mapping over hand-built descriptors

// The mapping with the metadata cache's marks given by the test.
class MappingDataSet : public TDACDataSet {
public:
    using TDACDataSet::TDACDataSet;
    // Exposes the protected ColumnFieldDef, which returns false for a column type with no field
    // and otherwise writes the field type and size.
    bool Map(const XSQLVAR& Column, plat::TFieldType& Type, Integer& Size) {
        return ColumnFieldDef(Column, Type, Size);
    }
    // Returned by ColumnMarked in place of a lookup in the metadata cache; each case sets them
    // before mapping.
    bool GuidMark = false;
    bool BooleanMark = false;

protected:
    // The table and column names are ignored; the flag picks which of the two marks the mapping
    // asked for.
    bool ColumnMarked(const std::string&, const std::string&, bool Guid) override {
        return Guid ? GuidMark : BooleanMark;
    }
};

// Builds a described column from zeroed fields; the names are copied without a terminator, so the
// length fields alone give their extent. The defaults TBL and COL name a column that no persistent
// field matches.
XSQLVAR Column(short SqlType, short Length, short Scale = 0, short SubType = 0, const std::string& Table = "TBL",
               const std::string& Name = "COL") {
    XSQLVAR v{};
    v.sqltype = SqlType;
    v.sqllen = Length;
    v.sqlscale = Scale;
    v.sqlsubtype = SubType;
    std::memcpy(v.relname, Table.data(), Table.size());
    v.relname_length = static_cast<short>(Table.size());
    std::memcpy(v.sqlname, Name.data(), Name.size());
    v.sqlname_length = static_cast<short>(Name.size());
    std::memcpy(v.aliasname, Name.data(), Name.size());
    v.aliasname_length = static_cast<short>(Name.size());
    return v;
}

TEST(DataSetMapping, ColumnTypesGiveTheirFieldTypes) {
    struct Case {
        const char* What;
        XSQLVAR Var;
        TpPrepareOptions Options;
        bool Guid, Boolean;
        bool Defined;
        plat::TFieldType Type;
        Integer Size;
    };
    using namespace plat;
    // Each set holds one option, so a case shows that option alone; none also turns off
    // psUseBooleanField, which is on by default.
    const TpPrepareOptions none;
    const TpPrepareOptions guid{psUseGuidField};
    const TpPrepareOptions boolean{psUseBooleanField};
    const TpPrepareOptions bcd{psSQLINT64ToBCD};
    // Adding 1 to a type sets its low bit, the nullable flag of an XSQLVAR type, and those rows
    // expect the same field as the plain type. A BCD size is the scale: NUMERIC(18,4) at scale -4
    // gives ftBCD of size 4, while scale -5 gives ftFloat unless psSQLINT64ToBCD is set, then
    // ftBCD of size 5. ftGuid needs the option, the mark and exactly 16 bytes; without any of them
    // the column stays ftString.
    const Case cases[] = {
        {"UNICODE_FSS text", Column(SQL_VARYING + 1, 60, 0, 3), none, false, false, true, ftWideString, 60},
        {"UTF8 text", Column(SQL_VARYING, 60, 0, 4), none, false, false, true, ftString, 60},
        {"GUID option and mark", Column(SQL_TEXT, 16, 0, 1), guid, true, false, true, ftGuid, 16},
        {"GUID mark, no option", Column(SQL_TEXT, 16, 0, 1), none, true, false, true, ftString, 16},
        {"GUID option, no mark", Column(SQL_TEXT, 16, 0, 1), guid, false, false, true, ftString, 16},
        {"GUID option, 17 bytes", Column(SQL_TEXT, 17, 0, 1), guid, true, false, true, ftString, 17},
        {"Boolean option and mark", Column(SQL_SHORT + 1, 2), boolean, false, true, true, ftBoolean, 0},
        {"Boolean mark in DAC$FIELDS_INFO", Column(SQL_SHORT, 2, 0, 0, "DAC$FIELDS_INFO"), boolean, false, true, true,
         ftSmallint, 0},
        {"Boolean mark, no option", Column(SQL_SHORT, 2), none, false, true, true, ftSmallint, 0},
        {"INTEGER", Column(SQL_LONG, 4), boolean, false, false, true, ftInteger, 0},
        {"NUMERIC(9,2)", Column(SQL_LONG, 4, -2), none, false, false, true, ftFloat, 0},
        {"NUMERIC(4,2)", Column(SQL_SHORT, 2, -2), none, false, false, true, ftFloat, 0},
        {"BIGINT", Column(SQL_INT64, 8, 0), none, false, false, true, ftBCD, 0},
        {"NUMERIC(18,2)", Column(SQL_INT64 + 1, 8, -2), none, false, false, true, ftBCD, 2},
        {"NUMERIC(18,4)", Column(SQL_INT64, 8, -4), none, false, false, true, ftBCD, 4},
        {"NUMERIC(18,5)", Column(SQL_INT64, 8, -5), none, false, false, true, ftFloat, 0},
        {"NUMERIC(18,5) as BCD", Column(SQL_INT64, 8, -5), bcd, false, false, true, ftBCD, 5},
        {"text blob", Column(SQL_BLOB, 8, 0, 1), none, false, false, true, ftMemo, 8},
        {"binary blob", Column(SQL_BLOB, 8, 0, 0), none, false, false, true, ftBlob, 8},
        {"array", Column(SQL_ARRAY, 8), none, false, false, true, ftBytes, 8},
        {"590 boolean", Column(590, 1), none, false, false, true, ftBoolean, 0},
        {"Firebird 3 BOOLEAN", Column(SQL_BOOLEAN + 1, 1), none, false, false, true, ftBoolean, 0},
        {"TIMESTAMP", Column(SQL_TIMESTAMP, 8), none, false, false, true, ftDateTime, 0},
        {"DATE", Column(SQL_TYPE_DATE, 4), none, false, false, true, ftDate, 0},
        {"TIME", Column(SQL_TYPE_TIME, 4), none, false, false, true, ftTime, 0},
        {"DOUBLE", Column(SQL_DOUBLE, 8), none, false, false, true, ftFloat, 0},
        {"FLOAT", Column(SQL_FLOAT, 4), none, false, false, true, ftFloat, 0},
        {"D_FLOAT", Column(SQL_D_FLOAT, 8), none, false, false, false, ftUnknown, 0},
        {"QUAD", Column(SQL_QUAD, 8), none, false, false, false, ftUnknown, 0},
        {"unknown 9999", Column(9999, 8), none, false, false, false, ftUnknown, 0},
    };
    // One dataset serves every case; options and marks are set again for each, so no case depends
    // on the one before. The DAC$FIELDS_INFO row shows that option and mark together still leave a
    // column of that table as ftSmallint.
    MappingDataSet ds(nullptr);
    for (const Case& c : cases) {
        ds.SetPrepareOptions(c.Options);
        ds.GuidMark = c.Guid;
        ds.BooleanMark = c.Boolean;
        TFieldType type = ftUnknown;
        // Size starts at -1, so a mapping that leaves it unwritten cannot pass a case that expects
        // 0.
        Integer size = -1;
        // For an undefined column only the false result is checked; type and size are not
        // compared.
        EXPECT_EQ(ds.Map(c.Var, type, size), c.Defined) << c.What;
        if (!c.Defined) continue;
        // Types are compared by name so a failure prints a readable type.
        EXPECT_EQ(FieldTypeName(type), FieldTypeName(c.Type)) << c.What;
        EXPECT_EQ(size, c.Size) << c.What;
    }
}

TEST(DataSetMapping, PersistentFieldsDecideIntegerColumns) {
    using namespace plat;
    MappingDataSet ds(nullptr);
    // Clears every prepare option, psUseBooleanField included, so any Boolean type or size change
    // below comes from the persistent fields alone.
    ds.SetPrepareOptions({});
    // Persistent fields are matched to columns by field name, so these names line up with the
    // column names passed to Map.
    auto* flag = new TDACBooleanField(&ds);
    flag->SetFieldName("FLAG");
    flag->SetDataSet(&ds);
    auto* wide = new TDACIntegerField(&ds);
    wide->SetFieldName("WIDE");
    wide->SetDataSet(&ds);
    auto* text = new TDACStringField(&ds);
    text->SetFieldName("TEXT");
    text->SetSize(10);
    text->SetDataSet(&ds);
    TFieldType type = ftUnknown;
    Integer size = 0;
    // A Boolean field over a plain SMALLINT stays Boolean, without option or mark.
    ASSERT_TRUE(ds.Map(Column(SQL_SHORT, 2, 0, 0, "T", "FLAG"), type, size));
    EXPECT_EQ(FieldTypeName(type), "Boolean");
    // An integer field over a SMALLINT makes it an integer column.
    ASSERT_TRUE(ds.Map(Column(SQL_SHORT, 2, 0, 0, "T", "WIDE"), type, size));
    EXPECT_EQ(FieldTypeName(type), "Integer");
    // A persistent text field takes the column's byte length.
    ASSERT_TRUE(ds.Map(Column(SQL_VARYING, 40, 0, 4, "T", "TEXT"), type, size));
    // The field was made with size 10; mapping the 40-byte column sets it to 40.
    EXPECT_EQ(text->Size(), 40);
}

// ---------------------------------------------------------------------------------------------------------
// Over the program's database

class DataSetOpen : public vtest::DataSetTest {};

// The name, class name, data type and size one field must have, in the select's column order.
struct Expected {
    const char* Name;
    const char* Class;
    plat::TFieldType Type;
    Integer Size;
};

TEST_F(DataSetOpen, EveryColumnTypeGetsItsFieldAndReadsBack) {
    using namespace plat;
    TDACDatabase& db = Connect("UTF8");
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "select * from ALLTYPES order by ID");
    ds.Open();
    const Expected expected[] = {
        {"ID", "TDACIntegerField", ftInteger, 0},
        {"C_SMALLINT", "TDACSmallIntField", ftSmallint, 0},
        {"C_INTEGER", "TDACIntegerField", ftInteger, 0},
        {"C_BIGINT", "TDACBCDField", ftBCD, 0},
        {"C_NUM4_2", "TDACFloatField", ftFloat, 0},
        {"C_NUM9_2", "TDACFloatField", ftFloat, 0},
        {"C_NUM18_2", "TDACBCDField", ftBCD, 2},
        {"C_NUM18_6", "TDACFloatField", ftFloat, 0},
        {"C_FLOAT", "TDACFloatField", ftFloat, 0},
        {"C_DOUBLE", "TDACFloatField", ftFloat, 0},
        {"C_DATE", "TDACDateField", ftDate, 0},
        {"C_TIME", "TDACTimeField", ftTime, 0},
        {"C_TIMESTAMP", "TDACDateTimeField", ftDateTime, 0},
        {"C_CHAR", "TDACStringField", ftString, 40},
        {"C_VC8", "TDACStringField", ftString, 32},
        {"C_VC9", "TDACStringField", ftString, 36},
        {"C_VC100", "TDACStringField", ftString, 400},
        {"C_MEMO", "TDACMemoField", ftMemo, 8},
        {"C_BLOB", "TDACBlobField", ftBlob, 8},
        {"C_ARRAY", "TDACArrayField", ftBytes, 8},
        {"C_BOOLEAN", "TDACBooleanField", ftBoolean, 0},
        {"C_FSS", "TDACStringField", ftString, 80},
        {"C_DBOOL", "TDACBooleanField", ftBoolean, 0},
        {"C_GUID", "TDACStringField", ftString, 16},
        {"C_CHAR16", "TDACStringField", ftString, 64},
    };
    // ASSERT first, since the loop indexes expected by field position.
    ASSERT_EQ(ds.FieldCount(), static_cast<Integer>(std::size(expected)));
    for (Integer i = 0; i < ds.FieldCount(); ++i) {
        const Expected& e = expected[i];
        TField* f = ds.Fields()[i];
        EXPECT_EQ(f->FieldName(), e.Name);
        EXPECT_EQ(f->ClassName(), e.Class) << e.Name;
        EXPECT_EQ(FieldTypeName(f->DataType()), FieldTypeName(e.Type)) << e.Name;
        EXPECT_EQ(f->Size(), e.Size) << e.Name;
    }

    // Row 1 against the server's own reading of the same select, column by column.
    TDACTransaction& other = NewTransaction(db);
    // A separate transaction and a plain query read the same rows apart from the dataset, giving
    // the server's values to compare against.
    other.StartTransaction();
    TDACQuery q(nullptr);
    q.SetDatabase(&db);
    q.SetTransaction(&other);
    q.SetSQLText("select * from ALLTYPES order by ID");
    q.ExecQuery();
    // Both sides are walked in step over three rows; the ASSERTs stop at once if either runs out
    // early.
    for (Integer row = 1; row <= 3; ++row) {
        ASSERT_FALSE(q.Eof());
        ASSERT_FALSE(ds.Eof());
        for (Integer i = 0; i < ds.FieldCount(); ++i) {
            TField* f = ds.Fields()[i];
            TDACXSQLVAR& col = q.Fields(i);
            const std::string where = f->FieldName() + " in row " + std::to_string(row);
            // Null state must agree first; a null column skips the value checks.
            EXPECT_EQ(f->IsNull(), col.IsNull()) << where;
            if (col.IsNull()) continue;
            // Blob and array fields hold the 8-byte identifier of the server object, so the bytes
            // of that identifier are compared, not the content.
            if (f->IsBlob() || f->DataType() == ftBytes) {
                ISC_QUAD id{};
                ASSERT_TRUE(f->GetData(&id)) << where;
                EXPECT_EQ(std::memcmp(&id, col.SqlVar()->sqldata, sizeof id), 0) << where;
                continue;
            }
            switch (f->DataType()) {
            case ftBoolean:
                // The server side reads as an integer, so any non-zero value means true.
                EXPECT_EQ(f->AsBoolean(), col.AsInteger() != 0) << where;
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                // The record keeps milliseconds; the server's tenths of a millisecond are cut.
                EXPECT_NEAR(f->AsDateTime(), col.AsDateTime(), kMilliSecond) << where;
                EXPECT_NEAR(f->AsVariant().AsDouble(), col.AsDateTime(), kMilliSecond) << where;
                break;
            case ftString: {
                // A string field shows the text up to its first zero byte, without the trailing blanks.
                const std::string text = plat::TrimRight(std::string(col.AsString().c_str()));
                EXPECT_EQ(f->AsString(), text) << where;
                EXPECT_EQ(f->AsVariant().AsString(), text) << where;
                break;
            }
            // The text form is compared for every BCD field; the variant is compared as a double
            // only when it is varDouble, since a double cannot hold every digit of an Int64 or a
            // Currency.
            case ftBCD:
                EXPECT_EQ(f->AsString(), col.AsString()) << where;
                // An Int64 at scale 0, a Currency where it is exact, else a double.
                if (f->AsVariant().VarType() == plat::varDouble)
                    EXPECT_DOUBLE_EQ(f->AsVariant().AsDouble(), col.AsDouble()) << where;
                else
                    EXPECT_EQ(f->AsVariant().AsString(), col.AsString()) << where;
                break;
            case ftFloat:
                EXPECT_DOUBLE_EQ(f->AsFloat(), col.AsDouble()) << where;
                EXPECT_DOUBLE_EQ(f->AsVariant().AsDouble(), col.AsDouble()) << where;
                break;
            // Integer fields and any other type land here and are compared as text.
            default:
                EXPECT_EQ(f->AsString(), col.AsString()) << where;
                EXPECT_EQ(f->AsVariant().AsString(), col.AsString()) << where;
                break;
            }
        }
        // A blob field knows its column's sub-type.
        EXPECT_EQ(dynamic_cast<TDACBlobField&>(*ds.FieldByName("C_BLOB")).BlobSubType(), 0);
        // Row 2 is all nulls apart from ID, which is why the check starts at column 1; the memo
        // and blob variants are null too, not empty values.
        if (row == 2) {
            for (Integer i = 1; i < ds.FieldCount(); ++i)
                EXPECT_TRUE(ds.Fields()[i]->IsNull()) << ds.Fields()[i]->FieldName();
            EXPECT_TRUE(ds.FieldByName("C_MEMO")->AsVariant().IsNull());
            EXPECT_TRUE(ds.FieldByName("C_BLOB")->AsVariant().IsNull());
        }
        // Both sides advance together so the row numbers match on the next pass.
        q.Next();
        ds.Next();
    }
    // The reading query is closed and its transaction committed before the dataset moves back.
    q.Close();
    other.Commit();
    // Back to row 1, read from the cache.
    ds.First();
    // After First the value comes from the cached row 1; the largest Int64 shows every digit
    // survives the BCD field.
    EXPECT_EQ(ds.FieldByName("C_BIGINT")->AsString(), "9223372036854775807");
    // The three rows read by the loop are all in the cache.
    EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(DataSetOpen, RecordImageHoldsTheStoredForms) {
    TDACDatabase& db = Connect("WIN1252");
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds =
        NewDataSet(db, tr, "select C_DATE, C_TIME, C_TIMESTAMP, C_VC8, C_VC9, C_GUID from ALLTYPES where ID = 3");
    // psUseGuidField is added to the defaults so C_GUID, a 16-byte column, becomes a
    // TDACGuidField.
    ds.SetPrepareOptions(ds.PrepareOptions() + TpPrepareOptions{psUseGuidField});
    ds.Open();
    ASSERT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("C_GUID")->ClassName(), "TDACGuidField");
    const TDACFieldDescrList& cols = Access::Columns(ds);
    ASSERT_EQ(cols.Count(), 6);
    // Status byte, six null flags, then the inline values in column order, then the string slots.
    const Integer offsets[] = {7, 11, 15, 23, 47, 31};
    const Integer sizes[] = {4, 4, 8, 8, 9, 16};
    for (Integer i = 0; i < 6; ++i) {
        EXPECT_EQ(cols.GetDescr(i).Offset, offsets[i]) << i;
        EXPECT_EQ(cols.GetDescr(i).Size, sizes[i]) << i;
        // Only C_VC9, the fifth column, sits in a string slot, slot 0; the others have none,
        // marked -1.
        EXPECT_EQ(cols.GetDescr(i).InStringSlot, i == 4) << i;
        EXPECT_EQ(cols.GetDescr(i).StringSlot, i == 4 ? 0 : -1) << i;
    }
    EXPECT_EQ(cols.GetDescr(2).Kind, 1);
    // The image ends at 47+9 = 56, the end of the slot of C_VC9; the buffer is expected to be 5
    // bytes longer than that.
    EXPECT_EQ(Access::RecordBufferSize(ds), 5 + 56);
    const plat::Byte* image = Access::Image(ds);
    // Row 3 has just been fetched and not changed, so its status byte holds cusUnmodified.
    EXPECT_EQ(image[0], static_cast<plat::Byte>(cusUnmodified));
    // A zero null flag for each column: none of the six is null in row 3.
    for (Integer i = 0; i < 6; ++i) EXPECT_EQ(image[1 + i], 0) << i;
    // Date and time are stored as integers and the timestamp as a double, which here equals the
    // date value times 86400000.
    EXPECT_EQ(At<Integer>(image + 7), 678576);
    EXPECT_EQ(At<Integer>(image + 11), 43200000);
    EXPECT_DOUBLE_EQ(At<double>(image + 15), 678576.0 * 86400000.0);
    // The VARCHAR bytes sit at the value's offset as they are, quotes included.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 23), 8), "it's \"8\"");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 47), 9), "it's \"9\"!");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image + 31), 16), std::string(16, '\0'));
    // The field reads its text back out of the string slot.
    EXPECT_EQ(ds.FieldByName("C_VC9")->AsString(), "it's \"9\"!");

    // On a UTF8 connection a VARCHAR(8) takes 32 bytes and a string slot.
    TDACDatabase& utf8 = Connect("UTF8");
    TDACTransaction& tr2 = NewTransaction(utf8);
    TDACDataSet& wide = NewDataSet(utf8, tr2, "select C_VC8 from ALLTYPES where ID = 3", "DS2");
    wide.Open();
    // The same column on the UTF8 connection takes 32 bytes and a string slot, where on WIN1252
    // its 8 bytes were inline.
    EXPECT_EQ(Access::Columns(wide).GetDescr(0).Size, 32);
    EXPECT_TRUE(Access::Columns(wide).GetDescr(0).InStringSlot);
    EXPECT_EQ(wide.Fields()[0]->AsString(), "it's \"8\"");
}

TEST_F(DataSetOpen, ActiveIsStoredOnlyOverAConnectedDatabase) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select * from T");
    // Whether Active is stored is read through the published property, the path a writer of the
    // form takes.
    const plat::TPropInfo* active = ds.PublishedProperties().Find("Active");
    ASSERT_NE(active, nullptr);
    // Before Open the dataset is inactive, so Active is not stored.
    EXPECT_FALSE(active->IsStored(ds));
    ds.Open();
    EXPECT_TRUE(active->IsStored(ds));
    EXPECT_TRUE(ds.StoredActive());
    EXPECT_TRUE(ds.StoredDefaultFields()) << "open with the fields it made";
    ds.Close();
    EXPECT_FALSE(active->IsStored(ds));
    EXPECT_TRUE(ds.StoredDefaultFields()) << "closed without fields";
    // A persistent field attached to the closed dataset is what turns StoredDefaultFields false.
    auto* id = new TDACIntegerField(Form1.get());
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    EXPECT_FALSE(ds.StoredDefaultFields()) << "closed with a persistent field";
}

TEST_F(DataSetOpen, EmptyResultOpensAtBothEnds) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select * from T where ID < 0");
    ds.Open();
    EXPECT_TRUE(ds.Active());
    // With no rows Open leaves both Bof and Eof true and RecordCount at 0.
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 0);
    // The fields exist though there is no record, and a field read then is null.
    EXPECT_TRUE(ds.FieldByName("NAME")->IsNull());
}

TEST_F(DataSetOpen, Dialect1DatesAndNumerics) {
    // The second argument opens the connection in SQL dialect 1, where D maps to a DateTime field
    // and N to a Float field.
    TDACDatabase& db = Connect("UTF8", 1);
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select D, N from T order by ID");
    ds.Open();
    EXPECT_EQ(plat::FieldTypeName(ds.FieldByName("D")->DataType()), "DateTime");
    EXPECT_EQ(plat::FieldTypeName(ds.FieldByName("N")->DataType()), "Float");
    EXPECT_DOUBLE_EQ(ds.FieldByName("N")->AsFloat(), 1234.56);
    // The DateTime field keeps the full date and time down to the second.
    EXPECT_EQ(plat::FormatDateTime("yyyy-mm-dd hh:nn:ss", ds.FieldByName("D")->AsDateTime()), "2026-12-15 10:11:12");
}

TEST_F(DataSetOpen, ColumnOperationsAndRights) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "select ID, C_NUM18_2, C_ARRAY from ALLTYPES order by ID");
    ds.Open();
    // The array of row 1 through the field and the dataset; row 2's is null.
    plat::TField* array = ds.FieldByName("C_ARRAY");
    // GetArrayValues reads the array through the field: one dimension with bounds 1 to 3, each
    // element ten times its index.
    const plat::Variant values = dynamic_cast<TDACArrayField&>(*array).GetArrayValues();
    ASSERT_TRUE(plat::VarIsArray(values));
    EXPECT_EQ(plat::VarArrayLowBound(values, 1), 1);
    EXPECT_EQ(plat::VarArrayHighBound(values, 1), 3);
    for (Integer i = 1; i <= 3; ++i) EXPECT_EQ(values.GetElement({i}).AsInteger(), 10 * i);
    // A non-null array shows "(Array)"; after Next the null one shows "(ARRAY)", the case alone
    // telling them apart.
    EXPECT_EQ(array->DisplayText(), "(Array)");
    // ArrayDataSize gives the array's data length in bytes, 12 for this column.
    EXPECT_EQ(ds.ArrayDataSize(array), 12);
    ds.Next();
    EXPECT_TRUE(ds.GetArrayValues(array).IsNull());
    EXPECT_EQ(array->DisplayText(), "(ARRAY)");

    // The select column under a field; a field without one.
    XSQLVAR info{};
    // GetColumnInfo copies the XSQLVAR behind the field; the mask clears the nullable bit before
    // the type is compared.
    ds.GetColumnInfo(ds.FieldByName("C_NUM18_2"), info);
    EXPECT_EQ(info.sqltype & ~1, SQL_INT64);
    EXPECT_EQ(info.sqlscale, -2);
    EXPECT_EQ(ds.ColumnScale(ds.FieldByName("C_NUM18_2")), -2);
    EXPECT_EQ(ds.ColumnSQLType(ds.FieldByName("ID")), SQL_LONG);
    EXPECT_EQ(ds.ColumnDataSize(ds.FieldByName("ID")), 4);
    // A null field raises nothing: the info's type reads as all bits set and the scale as 100, the
    // values pinned here.
    ds.GetColumnInfo(nullptr, info);
    EXPECT_EQ(static_cast<std::uint16_t>(info.sqltype), 65535);
    EXPECT_EQ(ds.ColumnScale(nullptr), 100);
    // FieldOrigin joins table and column with a dot.
    EXPECT_EQ(ds.FieldOrigin(ds.FieldByName("ID")), "ALLTYPES.ID");

    // GetCurrentRecord copies the active record; FetchRows fetches no further than asked.
    std::vector<plat::Byte> copy(static_cast<std::size_t>(ds.GetRecordSize()));
    // The buffer was sized from GetRecordSize, so the whole active record fits.
    ASSERT_TRUE(ds.GetCurrentRecord(copy.data()));
    EXPECT_EQ(std::memcmp(copy.data(), ds.ActiveBuffer(), copy.size()), 0);
    // Two rows are cached after the Next above; FetchRows(5) stops at 3, the end of the result.
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.FetchRows(5);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2) << "fetching does not move";

    // Rights follow the modification texts.
    EXPECT_FALSE(ds.CanModify());
    // With no modification texts nothing can be modified; each right then follows its own text.
    ds.DeleteSQL().SetText("delete from ALLTYPES where ID = :OLD_ID");
    // A delete text alone gives CanDelete and CanModify but not CanEdit.
    EXPECT_TRUE(ds.CanDelete());
    EXPECT_FALSE(ds.CanEdit());
    EXPECT_TRUE(ds.CanModify());
    ds.UpdateSQL().SetText("update ALLTYPES set C_NUM18_2 = :C_NUM18_2 where ID = :OLD_ID");
    EXPECT_TRUE(ds.CanEdit());
    EXPECT_FALSE(ds.CanInsert());
    // A modification statement is prepared on demand; "No Action" and a prepared one are left alone.
    ds.SetUpdateTransaction(&tr);
    // Index 0 is the update statement; it is prepared on the update transaction set just above.
    ds.PrepareModifyQuery(0);
    EXPECT_TRUE(ds.QUpdate()->Prepared());
    EXPECT_EQ(ds.QUpdate()->Transaction(), &tr);
    // Index 1 is the insert statement; a text of "No Action" leaves it unprepared.
    ds.InsertSQL().SetText("No Action");
    ds.PrepareModifyQuery(1);
    EXPECT_FALSE(ds.QInsert()->Prepared());
}

// ---------------------------------------------------------------------------------------------------------
// Refusals

TEST_F(DataSetOpen, RefusalsWhileOpenChangeNothing) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "select * from T");
    TDACTransaction& tr2 = NewTransaction(db);
    TDACDatabase& db2 = Connect();
    ds.Open();
    // The dataset's name qualified by its owner ends each refusal text; the two spaces after
    // "Can't" in most texts are matched exactly.
    const std::string open = " because Form1.DS1 dataset open.";
    struct Case {
        std::string Text;
        std::function<void()> Change;
    };
    plat::TStringList other;
    other.SetText("select * from ALLTYPES");
    // Each case tries one change on the open dataset; the client code and the text are checked for
    // each, then the state once all have run.
    const Case cases[] = {
        {"Can't  change SelectSQL " + open, [&] { ds.SetSelectSQL(other); }},
        {"Can't  change database " + open, [&] { ds.SetDatabase(&db2); }},
        {"Can't  change transaction " + open, [&] { ds.SetTransaction(&tr2); }},
        {"Can't  change Unidirectional property " + open, [&] { ds.SetUniDirectional(true); }},
        {"Can't  change CachedUpdates mode " + open, [&] { ds.SetCachedUpdates(true); }},
        {"Can't change psUseBooleanField or psSQLINT64ToBCD\r\n" + open,
         [&] { ds.SetPrepareOptions(ds.PrepareOptions() - TpPrepareOptions{psUseBooleanField}); }},
        {"Can't change psUseBooleanField or psSQLINT64ToBCD\r\n" + open,
         [&] { ds.SetPrepareOptions(ds.PrepareOptions() + TpPrepareOptions{psSQLINT64ToBCD}); }},
    };
    for (const Case& c : cases) {
        // Every refusal carries client code 28.
        EXPECT_EQ(vtest::ClientCodeOf(c.Change), 28) << c.Text;
        EXPECT_EQ(ErrorOf(c.Change), c.Text);
    }
    // None of the refused changes took hold: select text, links, modes and both prepare options
    // are as before.
    EXPECT_TRUE(ds.Active());
    // The select text gains a line break, as the text of a string list does.
    EXPECT_EQ(ds.SelectSQL().Text(), "select * from T\r\n");
    EXPECT_EQ(ds.Database(), &db);
    EXPECT_EQ(ds.Transaction(), &tr);
    EXPECT_FALSE(ds.UniDirectional());
    EXPECT_FALSE(ds.CachedUpdates());
    EXPECT_TRUE(ds.PrepareOptions().Contains(psUseBooleanField));
    EXPECT_FALSE(ds.PrepareOptions().Contains(psSQLINT64ToBCD));
    // Options that need no closed dataset pass.
    ds.SetPrepareOptions(ds.PrepareOptions() + TpPrepareOptions{psAskRecordCount});
    // psAskRecordCount is not one of the two options that need a closed dataset, so it is taken
    // while open.
    EXPECT_TRUE(ds.PrepareOptions().Contains(psAskRecordCount));

    // BufferChunks refuses an open dataset with the platform's own message, checked by substring,
    // and stays at 32.
    EXPECT_NE(ErrorOf([&] {
                  ds.CacheModelOptions().SetBufferChunks(10);
              }).find("Cannot perform this operation on an open dataset"),
              std::string::npos);
    EXPECT_EQ(ds.CacheModelOptions().BufferChunks(), 32);
    // Only the first row has been fetched since Open.
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(DataSetOpen, RefusalsOfLinksAndTexts) {
    TDACDatabase& db = Connect();
    // No database, and no transaction that could give one.
    auto* lonely = new TDACDataSet(Form1.get());
    // With no database and no transaction, Prepare reports the missing database first.
    lonely->SetName("DS1");
    lonely->SelectSQL().SetText("select * from T");
    EXPECT_EQ(ErrorOf([&] { lonely->Prepare(); }), "Database not assigned for Form1.DS1.");
    // Open fails the same way, with client code 21.
    EXPECT_EQ(vtest::ClientCodeOf([&] { lonely->Open(); }), 21);
    // A database without a default transaction gives no transaction.
    lonely->SetDatabase(&db);
    // The database is now set, but it has no default transaction, so the transaction is what is
    // missing.
    EXPECT_EQ(ErrorOf([&] { lonely->Prepare(); }), "Transaction not assigned for Form1.DS1.");
    EXPECT_EQ(vtest::ClientCodeOf([&] { lonely->Prepare(); }), 22);
    EXPECT_FALSE(lonely->Active());

    // A blank select.
    TDACDataSet& blank = NewDataSet(db, NewTransaction(db), "  \r\n ", "DS2");
    // Blanks and a line break count as empty; the text has blanks where names would stand, matched
    // exactly.
    EXPECT_EQ(ErrorOf([&] { blank.Prepare(); }), "Can't Prepare  , because  query is empty");
    EXPECT_EQ(vtest::ClientCodeOf([&] { blank.Prepare(); }), 37);
    // The failed Prepare leaves the dataset unprepared.
    EXPECT_FALSE(Access::Prepared(blank));

    // A data source of the dataset itself.
    auto* source = new plat::TDataSource(Form1.get());
    source->SetDataSet(lonely);
    // The source is over lonely itself, so taking it would make lonely its own master; it is
    // refused with code 50 and no source is kept.
    EXPECT_EQ(ErrorOf([&] { lonely->SetDataSource(source); }), "Circular references not permitted.(Form1.DS1)");
    EXPECT_EQ(vtest::ClientCodeOf([&] { lonely->SetDataSource(source); }), 50);
    EXPECT_EQ(lonely->DataSource(), nullptr);
    // Another dataset's source is taken, and forgotten when it goes.
    auto* master = new plat::TDataSource(Form1.get());
    master->SetDataSet(&blank);
    // A source over another dataset is accepted and read back through both getters.
    lonely->SetDataSource(master);
    EXPECT_EQ(lonely->DataSource(), master);
    EXPECT_EQ(lonely->GetDataSource(), master);
    // Deleting the source clears the link.
    delete master;
    EXPECT_EQ(lonely->DataSource(), nullptr);

    // Uni-directional.
    lonely->CheckNotUniDirectional();
    // CheckNotUniDirectional passed just above; once the mode is on it raises code 53.
    lonely->SetUniDirectional(true);
    EXPECT_EQ(ErrorOf([&] { lonely->CheckNotUniDirectional(); }), "Data set is uni-directional.");
    EXPECT_EQ(vtest::ClientCodeOf([&] { lonely->CheckNotUniDirectional(); }), 53);

    // BufferChunks below 1 stores 32; the limited model needs an ORDER BY.
    lonely->CacheModelOptions().SetBufferChunks(7);
    EXPECT_EQ(lonely->CacheModelOptions().BufferChunks(), 7);
    // Zero and a negative count both store 32.
    lonely->CacheModelOptions().SetBufferChunks(0);
    EXPECT_EQ(lonely->CacheModelOptions().BufferChunks(), 32);
    lonely->CacheModelOptions().SetBufferChunks(-3);
    EXPECT_EQ(lonely->CacheModelOptions().BufferChunks(), 32);
    // The select text has no ORDER BY, so the limited model is refused with code 75 and the kind
    // stays standard.
    EXPECT_EQ(vtest::ClientCodeOf([&] { lonely->CacheModelOptions().SetCacheModelKind(cmkLimitedBufferSize); }), 75);
    EXPECT_EQ(lonely->CacheModelOptions().CacheModelKind(), cmkStandard);
}

// ---------------------------------------------------------------------------------------------------------
// Opening and fetching

// Records the fetch events and stops where asked.
class FetchRecorder : public plat::TObject {
public:
    // One entry per handler call in call order: "before N" with the rows fetched so far, or "after
    // N" with the record number.
    std::vector<std::string> Calls;
    Integer StopBeforeAt = -1; // FetchedCount at which BeforeFetchRecord stops
    Integer StopAfterAt = -1;  // RecordNumber at which AfterFetchRecord stops
    // The query passed to the latest BeforeFetchRecord call.
    TDACQuery* Seen = nullptr;
    // The screen cursor seen at the latest AfterFetchRecord call.
    plat::SmallInt CursorSeen = 0;

    // Clears calls, stops and Seen between blocks; Reader and CursorSeen keep their values.
    void Reset() {
        Calls.clear();
        StopBeforeAt = StopAfterAt = -1;
        Seen = nullptr;
    }
    void Before(TDACQuery* Query, Integer Count, bool& Stop) {
        Seen = Query;
        Calls.push_back("before " + std::to_string(Count));
        // Setting Stop asks the dataset to stop at this row.
        if (Count == StopBeforeAt) Stop = true;
    }
    // When set, After appends the ID read from this dataset at the moment of the call.
    plat::TDataSet* Reader = nullptr; // its ID is read in AfterFetchRecord

    void After(TDACQuery*, Integer Record, bool& Stop) {
        CursorSeen = plat::ScreenCursor();
        Calls.push_back("after " + std::to_string(Record));
        if (Reader) Calls.back() += " ID " + Reader->FieldByName("ID")->AsString();
        if (Record == StopAfterAt) Stop = true;
    }
};

TEST_F(DataSetOpen, ExecuteProcedureRunsAndLeavesTheDataSetClosed) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "execute procedure P_MARK(42)");
    // Open runs the execute procedure text and leaves the dataset inactive with no records cache.
    ds.Open();
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(Access::HasCache(ds));
    // Committing makes the procedure's row visible to the server query below.
    tr.Commit();
    EXPECT_EQ(vtest::ServerText(db, "select count(*) from MARKS where N = 42"), "1");
}

TEST_F(DataSetOpen, DateFieldOverTimestampIsATypeMismatch) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select C_TIMESTAMP from ALLTYPES");
    // A persistent date field over a timestamp column, which Open must refuse as a type mismatch.
    auto* f = new TDACDateField(Form1.get());
    f->SetFieldName("C_TIMESTAMP");
    f->SetDataSet(&ds);
    // Checked by substring, since the error text may carry more than the mismatch message.
    const std::string error = ErrorOf([&] { ds.Open(); });
    EXPECT_NE(error.find("Type mismatch for field 'C_TIMESTAMP', expecting: Date actual: DateTime"), std::string::npos)
        << error;
    // The refused Open leaves neither an active dataset nor a cache behind.
    EXPECT_FALSE(ds.Active());
    EXPECT_FALSE(Access::HasCache(ds));
}

TEST_F(DataSetOpen, FetchEventsAndStops) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    FetchRecorder rec;
    {
        // Before each row with the select statement and the rows fetched so far, then after it.
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T where ID <= 3 order by ID");
        ds.BeforeFetchRecord = TOnFetchRecord(&rec, &FetchRecorder::Before);
        ds.AfterFetchRecord = TOnFetchRecord(&rec, &FetchRecorder::After);
        ds.Open();
        // Reader is set only after Open, so the first after entry, from the row Open fetched, has
        // no ID.
        rec.Reader = &ds;
        ds.FetchAll();
        // Each before call got the select statement. In the list below, "after 1 ID 2" shows the
        // handler reading ID 2 while the active record is still ID 1, and the last "before 3" has
        // no after because that fetch found the end of the result.
        EXPECT_EQ(rec.Seen, ds.QSelect());
        // A handler reads the row just fetched, not the active record.
        EXPECT_EQ(rec.Calls, (std::vector<std::string>{"before 0", "after 0", "before 1", "after 1 ID 2", "before 2",
                                                       "after 2 ID 3", "before 3"}));
        rec.Reader = nullptr;
        // FetchAll leaves three rows cached, one per after call.
        EXPECT_EQ(ds.RecordCount(), 3);
        ds.Close();
    }
    {
        // A stop after the first row: open, one record counted, no error.
        rec.Reset();
        // Record 0 is the row Open fetches, so the stop comes inside Open.
        rec.StopAfterAt = 0;
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T order by ID", "DS2");
        ds.AfterFetchRecord = TOnFetchRecord(&rec, &FetchRecorder::After);
        ds.Open();
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 1);
    }
    {
        // A stop at the row Next fetches: the silent abort, the dataset open.
        rec.Reset();
        // Record 1 is fetched by the first Next, which raises EAbort; the stopped row is still
        // counted, giving 2.
        rec.StopAfterAt = 1;
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T order by ID", "DS3");
        ds.AfterFetchRecord = TOnFetchRecord(&rec, &FetchRecorder::After);
        ds.Open();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
        EXPECT_THROW(ds.Next(), plat::EAbort);
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 2);
        // With the stop removed, Next moves onto the row already cached, then fetches ID 3.
        rec.StopAfterAt = -1;
        ds.Next();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2) << "the stopped row stays in the cache";
        ds.Next();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
    }
    {
        // A stop before a row: the row is not fetched.
        rec.Reset();
        // Count 1 means one row fetched so far, so the stop comes before the second row; it is
        // never cached and the cursor stays on ID 1.
        rec.StopBeforeAt = 1;
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T order by ID", "DS4");
        ds.BeforeFetchRecord = TOnFetchRecord(&rec, &FetchRecorder::Before);
        ds.Open();
        EXPECT_THROW(ds.Next(), plat::EAbort);
        EXPECT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    }
}

// Before a row is fetched a handler that reads a field finds no value, in the uni-directional ring too, whose
// cache row for that record still holds an earlier record.
TEST_F(DataSetOpen, BeforeFetchHandlerReadsNoRowYet) {
    // Reads ID in each before call and records whether it was null.
    struct TReader : plat::TObject {
        plat::TDataSet* dataSet = nullptr;
        std::vector<std::string> seen;
        void Before(TDACQuery*, Integer Count, bool&) {
            plat::TField* id = dataSet->FieldByName("ID");
            seen.push_back(std::to_string(Count) + (id->IsNull() ? " null" : " ID " + id->AsString()));
        }
    };
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    // Runs once standard and once uni-directional.
    for (bool uni : {false, true}) {
        SCOPED_TRACE(uni ? "uni-directional" : "standard");
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T where ID <= 5 order by ID");
        ds.SetUniDirectional(uni);
        // A small BufferChunks makes the uni-directional ring reuse its rows within the five
        // records, the case the leading comment describes.
        ds.CacheModelOptions().SetBufferChunks(2);
        TReader reader;
        reader.dataSet = &ds;
        ds.BeforeFetchRecord = TOnFetchRecord(&reader, &TReader::Before);
        ds.Open();
        while (!ds.Eof()) ds.Next();
        // Six before calls, one for each of the five rows and a last that finds the end; each sees
        // ID as null.
        EXPECT_EQ(reader.seen, (std::vector<std::string>{"0 null", "1 null", "2 null", "3 null", "4 null", "5 null"}));
        // The dataset is deleted before the next pass makes another.
        delete &ds;
    }
}

TEST_F(DataSetOpen, FetchAllAndFreeHandlesOptions) {
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    TDACDataSet& ds = NewDataSet(db, tr, "select ID from T order by ID");
    // poFetchAll makes Open read every row; poFreeHandlesAfterClose makes Close unprepare the
    // select.
    ds.SetOptions(ds.Options() + TpDACDsOptions{poFetchAll, poFreeHandlesAfterClose});
    ds.Open();
    // All 10 rows are cached on Open, yet the cursor is on the first.
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(ds.QSelect()->Prepared());
    ds.Close();
    // Close has released both the select statement and the dataset's prepared state.
    EXPECT_FALSE(ds.QSelect()->Prepared());
    EXPECT_FALSE(Access::Prepared(ds));
    ds.Open();
    // A second Open prepares again and again fetches every row.
    EXPECT_EQ(ds.RecordCount(), 10);
}

// Records the screen cursor at the moment the event fires.
struct CursorProbe : plat::TObject {
    plat::SmallInt Seen = 0;
    void Look(plat::TObject*) { Seen = plat::ScreenCursor(); }
};

TEST_F(DataSetOpen, ScreenCursorWhileOpenRuns) {
    // The hooks are saved so they can be restored; the installed hook records each cursor the host
    // is asked to show.
    const plat::THostHooks saved = plat::GetHostHooks();
    std::vector<plat::SmallInt> shown;
    plat::THostHooks hooks = saved;
    hooks.CursorChanged = [&](plat::SmallInt c) { shown.push_back(c); };
    plat::SetHostHooks(hooks);
    // The cursor before Open, expected back after it.
    const plat::SmallInt before = plat::ScreenCursor();
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID from T order by ID");
    // The transaction starts while Open prepares the statement.
    CursorProbe probe;
    ds.AfterStartTransaction = plat::TNotifyEvent(&probe, &CursorProbe::Look);
    // Open shows this cursor while it runs.
    ds.SetSQLScreenCursor(-11);
    ds.Open();
    // The hook captures a local vector by reference, so the saved hooks go back before any check.
    plat::SetHostHooks(saved);
    EXPECT_EQ(probe.Seen, -11);
    // One change to -11 while Open runs and one back to the earlier cursor, with none in between.
    EXPECT_EQ(shown, (std::vector<plat::SmallInt>{-11, before}));
    EXPECT_EQ(plat::ScreenCursor(), before);
}

// ---------------------------------------------------------------------------------------------------------
// Bad input

TEST_F(DataSetOpen, PersistentTextFieldTakesTheColumnSizeAndAShrunkOneIsRefused) {
    TDACDatabase& db = Connect("UTF8");
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select ID, TYPE from T order by ID");
    auto* id = new TDACIntegerField(Form1.get());
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* type = new TDACStringField(Form1.get());
    type->SetFieldName("TYPE");
    // Made with size 10; Open enlarges it to the column's 40 bytes.
    type->SetSize(10);
    type->SetDataSet(&ds);
    ds.Open();
    EXPECT_EQ(type->Size(), 40);
    EXPECT_EQ(type->AsString(), "A");
    // Shrinking after Open makes the next read fail with client code 74 and the field's name in
    // the text.
    type->SetSize(10);
    EXPECT_EQ(vtest::ClientCodeOf([&] { (void)type->AsString(); }), 74);
    EXPECT_EQ(ErrorOf([&] { (void)type->AsString(); }), "Field Size too small. Field DS1.TYPE");
    // The refusal touches only TYPE; ID still reads.
    EXPECT_EQ(id->AsInteger(), 1);
}

// Persistent fields of the platform's own classes over columns whose natural field is another class of the same
// group: the value arrives in the field's own form, and never more bytes than the field holds.
TEST_F(DataSetOpen, PersistentFieldsOfAnotherClassReadTheirOwnForm) {
    TDACDatabase& db = Connect("UTF8");
    TDACDataSet& ds =
        NewDataSet(db, NewTransaction(db), "select C_NUM18_2, C_NUM18_6, C_ARRAY from ALLTYPES where ID = 1");
    // A float field over C_NUM18_2, a BCD field over C_NUM18_6 and a bytes field over the array
    // column, each of the platform's own classes.
    auto* asFloat = NewField<plat::TFloatField>(ds, "C_NUM18_2");
    auto* asBcd = NewField<plat::TBCDField>(ds, "C_NUM18_6");
    // Size 6 keeps all six decimal places.
    asBcd->SetSize(6);
    auto* asBytes = NewField<plat::TBytesField>(ds, "C_ARRAY");
    // Four bytes, half of the array's 8-byte identifier; the variant's high bound of 3 below gives
    // bytes 0 to 3.
    asBytes->SetSize(4);
    TpPrepareOptions options = ds.PrepareOptions();
    options.Include(psSQLINT64ToBCD); // scale -6 kept exact, not as a double
    ds.SetPrepareOptions(options);
    ds.Open();
    // The float field gets the scaled integer as a double.
    EXPECT_DOUBLE_EQ(asFloat->AsFloat(), 1234567890123456.78);
    // Exact to the sixth place (the field's own text goes through Currency, four places).
    EXPECT_EQ(BCDToTextDot(asBcd->AsBCD()), vtest::ServerText(db, "select C_NUM18_6 from ALLTYPES where ID = 1"));
    // The array's identifier is 8 bytes; the field keeps its first 4 (ASan sees any byte past them).
    EXPECT_EQ(plat::VarArrayHighBound(asBytes->AsVariant(), 1), 3);
}

TEST_F(DataSetOpen, FailedOpenLeavesNothingOpenAndAFixedTextOpens) {
    TDACDatabase& db = Connect();
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), "select * from NO_SUCH_TABLE");
    // The unknown table fails at the server, raising EDACInterBaseError out of Open.
    EXPECT_THROW(ds.Open(), EDACInterBaseError);
    EXPECT_FALSE(ds.Active());
    // Neither an open statement, a cache nor the prepared flag is left behind.
    EXPECT_FALSE(ds.QSelect()->Open());
    EXPECT_FALSE(Access::HasCache(ds));
    EXPECT_FALSE(Access::Prepared(ds));
    // Setting a working text is enough for the next Open to succeed.
    ds.SelectSQL().SetText("select * from T order by ID");
    ds.Open();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "Alpha");
}

// ---------------------------------------------------------------------------------------------------------
// Handlers that throw while rows are fetched

// A fetch handler that throws at one row: its error reaches the caller of Next; the dataset stays open, loses no
// row and shows none twice.
TEST_F(DataSetOpen, FetchHandlerThatThrowsLosesNoRow) {
    // Throws once when the number passed matches at, then clears at so later rows pass.
    struct TThrower : plat::TObject {
        bool before = false;
        Integer at = -1;
        void Fire(TDACQuery*, Integer Number, bool&) {
            if (Number == at) {
                at = -1;
                throw std::runtime_error("handler failed");
            }
        }
    };
    struct Case {
        const char* name;
        bool before;
    } cases[] = {{"AfterFetchRecord", false}, {"BeforeFetchRecord", true}};
    TDACDatabase& db = Connect();
    TDACTransaction& tr = NewTransaction(db);
    std::vector<std::string> all;
    // The server's own ID list, which the dataset must show in full after the failure.
    for (const auto& row : vtest::ServerRows(db, "select ID from T order by ID")) all.push_back(row[0]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TThrower thrower;
        // For AfterFetchRecord 2 is the zero-based number of the third row; for BeforeFetchRecord
        // two rows fetched so far means the third row is next.
        thrower.at = 2; // the third row; the before hook counts the rows fetched so far
        TDACDataSet& ds = NewDataSet(db, tr, "select ID from T order by ID", std::string("DS_") + c.name);
        (c.before ? ds.BeforeFetchRecord : ds.AfterFetchRecord) = TOnFetchRecord(&thrower, &TThrower::Fire);
        ds.Open();
        // Open fetched ID 1 and this Next fetches ID 2; the Next after it reaches the third row
        // and throws.
        ds.Next();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
        EXPECT_EQ(ErrorOf([&] { ds.Next(); }), "handler failed");
        EXPECT_TRUE(ds.Active());
        // The cursor stays on ID 2 after the failure.
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
        // This Next reaches the third row once, neither skipping nor repeating it.
        ds.Next();
        EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 3);
        // Walking the whole dataset gives every server ID once, in order.
        EXPECT_EQ(vtest::ColumnTexts(ds, "ID"), all);
        EXPECT_EQ(ds.RecordCount(), 10);
    }
}

// Platform BCD fields over columns the dataset keeps as integers with a scale or as floating point: each reads
// its column's value, not the bytes of another form.
TEST_F(DataSetOpen, PlatformBcdFieldsOverScaledAndFloatColumns) {
    TDACDatabase& db = Connect("UTF8");
    const std::string select = "select C_NUM4_2, C_NUM9_2, C_DOUBLE, C_FLOAT from ALLTYPES where ID = 1";
    TDACDataSet& ds = NewDataSet(db, NewTransaction(db), select);
    // Each case names a column, the BCD field's size in decimal places and the text it must read.
    struct Case {
        const char* column;
        Integer size;
        const char* expected;
    } cases[] = {
        {"C_NUM4_2", 2, "12.34"},
        {"C_NUM9_2", 2, "-1234567.89"},
        {"C_DOUBLE", 4, "3.1416"},
        {"C_FLOAT", 1, "1.5"},
    };
    std::vector<plat::TBCDField*> fields;
    for (const Case& c : cases) {
        // A persistent field of the platform's BCD class over the named column, made before Open.
        fields.push_back(NewField<plat::TBCDField>(ds, c.column));
        fields.back()->SetSize(c.size);
    }
    ds.Open();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(cases[i].column);
        // BCDToTextDot writes the value with a dot, the form the expected texts use.
        EXPECT_EQ(BCDToTextDot(fields[i]->AsBCD()), cases[i].expected);
    }
}

} // namespace
