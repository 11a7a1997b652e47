// The data-access field classes and the GUID field over the in-memory dataset, which here also answers the
// column questions of IDACFieldHost and records every value that reaches SetFieldData.
#include "dataaccess/datasets/DataSetFields.h"
#include "dataaccess/datasets/GuidField.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "platform/convert.h"
#include "tests/support/Expect.h"
#include "tests/support/SettingsGuard.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using namespace varenta;
using vtest::AddField;
using vtest::MessageOf;
using vtest::SettingsGuard;

// One write that reached the record: the field, null or the DataSize bytes, and a string field's length.
struct TWrite {
    std::string Field;
    bool Null = false;
    // Empty for a null write, otherwise exactly DataSize bytes from the buffer, so any bytes past
    // a short value are compared too.
    std::string Bytes;
    // Stays -1 unless the written field is a TDACStringField, in which case it holds that field's
    // ValueLength as read just after the write.
    Integer Length = -1;
};

// The in-memory dataset as a field host. Columns are described per field name; the fields' widths are the
// host's concern, so any field may stand over any column.
class THostDataSet : public vtest::TMemDataSet, public IDACFieldHost {
public:
    // The fallback for any field whose name is not in Columns: SQLType 0, Scale 100, DataSize 0,
    // not a key. The float test passes this same Scale of 100 for its no-column case.
    struct TColumn {
        SmallInt SQLType = 0;
        Integer Scale = 100;
        Integer DataSize = 0;
        bool DBKey = false;
    };

    // Destroying and CloseOnDestroy run in this destructor's body, while Columns, Writes and the
    // IDACFieldHost overrides still exist. Once the body ends, this class's members are destroyed
    // before the base destructors run.
    ~THostDataSet() override {
        Destroying();
        CloseOnDestroy();
    }

    // Keyed by field name, not by column position. OneField always uses the name "F".
    std::map<std::string, TColumn> Columns;
    bool Unicode = false;
    // Both array answers ignore the field asked about, so every array field on this dataset sees
    // the same values and size.
    Variant ArrayValues;
    Integer ArraySize = 0;
    // Each SetFieldData call appends here in call order. OneField clears it after setup, so tests
    // count only their own writes.
    std::vector<TWrite> Writes;

    bool IsUnicodeConnect() const override { return Unicode; }
    SmallInt ColumnSQLType(const TField* F) const override { return column(F).SQLType; }
    Integer ColumnScale(const TField* F) const override { return column(F).Scale; }
    Integer ColumnDataSize(const TField* F) const override { return column(F).DataSize; }
    bool IsDBKeyField(const TField* F) const override { return column(F).DBKey; }
    Variant GetArrayValues(TField*) override { return ArrayValues; }
    Integer ArrayDataSize(const TField*) const override { return ArraySize; }

    // The write reaches the base dataset first and is recorded afterwards. A null Buffer becomes a
    // write with Null set and empty Bytes.
    void SetFieldData(TField* Field, const void* Buffer) override {
        TMemDataSet::SetFieldData(Field, Buffer);
        TWrite w{Field->FieldName(), Buffer == nullptr, {}, -1};
        if (Buffer) w.Bytes.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(Field->DataSize()));
        if (auto* s = dynamic_cast<TDACStringField*>(Field)) w.Length = s->ValueLength();
        Writes.push_back(w);
    }

protected:
    // Left empty so no pairing of field class and column type is refused. The tests rely on this
    // to put a TDACBooleanField over ftSmallint or a TDACGuidField over a 16-byte ftString.
    void CheckFieldCompatibility(TField*, const TFieldDef&) override {}

private:
    // Returns a copy, so changing Columns later does not affect answers already given.
    TColumn column(const TField* F) const {
        auto it = Columns.find(F->FieldName());
        return it == Columns.end() ? TColumn{} : it->second;
    }
};

// Copies the first Size bytes of Value's object representation, so expectations follow the
// machine's byte order. A Size below sizeof(T) keeps the low-address bytes, as the 1- and 2-byte
// boolean cases do with an Int64.
template <class T> std::string BytesOf(T Value, std::size_t Size = sizeof(T)) {
    std::string s(Size, '\0');
    std::memcpy(s.data(), &Value, Size);
    return s;
}

// One field of class T over one column holding Value, open in edit state on its only row.
template <class T> class OneField {
public:
    // The order matters. The column and its description must exist before the field is added, the
    // row before Open, and Edit before any setter can write. Clearing Writes last drops anything
    // written during setup.
    OneField(TFieldType ColumnType, Integer ColumnSize, const Variant& Value,
             THostDataSet::TColumn Column = THostDataSet::TColumn{}, Integer FieldSize = -1) {
        ds.AddColumn("F", ColumnType, ColumnSize);
        ds.Columns["F"] = Column;
        field = AddField<T>(ds, "F");
        // A negative FieldSize leaves the field's own default size.
        if (FieldSize >= 0) field->SetSize(FieldSize);
        ds.AppendRow({Value});
        ds.Open();
        ds.Edit();
        ds.Writes.clear();
    }
    THostDataSet ds;
    T* field = nullptr;
};

// The BCD tests pass the negated field size as Scale: field size 2 gives Int64Column(-2). DataSize
// 8 is the width of the stored Int64.
THostDataSet::TColumn Int64Column(Integer Scale) {
    return {SQLTypeInt64, Scale, 8, false};
}

// ---- Integer fields ----

TEST(DACIntegerField, TimeFieldShowsHoursAndMinutes) {
    struct Case {
        Integer Seconds;
        const char* Text;
    };
    // Text is whole hours and minutes, with seconds dropped: 3725 s is 1 h 2 min 5 s and shows
    // 01:02, and 59 s shows 00:00. Hours do not wrap at 24, so 360000 s shows 100:00. AsInteger
    // still returns the stored seconds.
    for (const Case& c : {Case{3725, "01:02"}, Case{36000, "10:00"}, Case{0, "00:00"}, Case{45296, "12:34"},
                          Case{59, "00:00"}, Case{360000, "100:00"}}) {
        OneField<TDACIntegerField> t(ftInteger, 0, Variant(c.Seconds));
        t.field->SetIsTimeField(true);
        EXPECT_EQ(t.field->Text(), c.Text) << c.Seconds;
        EXPECT_EQ(t.field->DisplayText(), c.Text) << c.Seconds;
        EXPECT_EQ(t.field->AsInteger(), c.Seconds);
    }
    // Without SetIsTimeField the same 3725 shows as a plain number.
    OneField<TDACIntegerField> plain(ftInteger, 0, Variant(Integer{3725}));
    EXPECT_EQ(plain.field->Text(), "3725");
    // A null value gives empty text even in time mode.
    OneField<TDACIntegerField> null(ftInteger, 0, Variant::Null());
    null.field->SetIsTimeField(true);
    EXPECT_EQ(null.field->Text(), "");
}

TEST(DACIntegerField, TimeFieldTakesHoursMinutesSeconds) {
    struct Case {
        const char* Text;
        Integer Stored;
    };
    // Parts count as hours, minutes and seconds: "1:2:3" is 3600 + 120 + 3 = 3723. A lone number
    // is hours, so "10" is 36000. An empty part counts as zero, so ":5" is 300 and "10:" is 36000.
    for (const Case& c : {Case{"10:30", 37800}, Case{"1:2:3", 3723}, Case{"10", 36000}, Case{":5", 300},
                          Case{"10:", 36000}, Case{"1:2:3:4", 3763}, Case{"0:0:59", 59}}) {
        OneField<TDACIntegerField> t(ftInteger, 0, Variant::Null());
        t.field->SetIsTimeField(true);
        t.field->SetText(c.Text);
        // Each SetText makes exactly one write, holding the seconds as an Integer.
        ASSERT_EQ(t.ds.Writes.size(), 1u) << c.Text;
        EXPECT_EQ(t.ds.Writes[0].Bytes, BytesOf(c.Stored)) << c.Text;
    }
    // Typed and shown back the same way.
    OneField<TDACIntegerField> t(ftInteger, 0, Variant::Null());
    t.field->SetIsTimeField(true);
    // The text comes back from Text exactly as typed because 37800 s has no seconds part.
    t.field->SetText("10:30");
    EXPECT_EQ(t.field->Text(), "10:30");
    // An empty text clears it; a part that is no number stores nothing.
    t.field->SetText("");
    EXPECT_TRUE(t.field->IsNull());
    // Cleared so the next checks see only writes from the failing calls.
    t.ds.Writes.clear();
    EXPECT_THROW(t.field->SetText("1:x"), EConvertError);
    EXPECT_TRUE(t.ds.Writes.empty());
    // Without IsTimeField the text is a plain number.
    t.field->SetIsTimeField(false);
    EXPECT_THROW(t.field->SetText("10:30"), EConvertError);
    EXPECT_TRUE(t.ds.Writes.empty());
}

TEST(DACIntegerField, TimeFieldFollowsTheTimeSeparator) {
    SettingsGuard guard;
    // With '.' as the time separator, "10.30" parses as 10 h 30 min = 37800 s. IsValidChar then
    // accepts '.' and refuses ':'.
    FormatSettings().TimeSeparator = '.';
    OneField<TDACIntegerField> t(ftInteger, 0, Variant::Null());
    t.field->SetIsTimeField(true);
    t.field->SetText("10.30");
    EXPECT_EQ(t.field->AsInteger(), 37800);
    EXPECT_EQ(t.field->Text(), "10.30");
    EXPECT_TRUE(t.field->IsValidChar('.'));
    EXPECT_FALSE(t.field->IsValidChar(':'));
}

TEST(DACIntegerField, ValidCharsAcceptTheTimeSeparatorOnlyForTimes) {
    // Built with no dataset: IsValidChar needs only the IsTimeField flag.
    TDACIntegerField f(nullptr);
    struct Case {
        char C;
        bool Plain, Time;
    };
    // Digits and signs are valid in both modes, ':' only in time mode, and letters and blanks in
    // neither.
    for (const Case& c : {Case{'5', true, true}, Case{'-', true, true}, Case{'+', true, true}, Case{':', false, true},
                          Case{'a', false, false}, Case{' ', false, false}}) {
        f.SetIsTimeField(false);
        EXPECT_EQ(f.IsValidChar(c.C), c.Plain) << c.C;
        f.SetIsTimeField(true);
        EXPECT_EQ(f.IsValidChar(c.C), c.Time) << c.C;
    }
}

TEST(DACIntegerField, BooleanIsAPositiveValue) {
    struct Case {
        Integer Value;
        bool Expected;
    };
    // -1 and 0 read false, 1 and 2 read true, for both the Integer and the SmallInt field.
    for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{2, true}}) {
        OneField<TDACIntegerField> i(ftInteger, 0, Variant(c.Value));
        EXPECT_EQ(i.field->AsBoolean(), c.Expected) << c.Value;
        OneField<TDACSmallIntField> s(ftSmallint, 0, Variant(c.Value));
        EXPECT_EQ(s.field->AsBoolean(), c.Expected) << c.Value;
    }
    OneField<TDACIntegerField> i(ftInteger, 0, Variant(Integer{7}));
    // true writes 1 and false writes 0. Each write has the field's own width: Integer-sized here
    // and SmallInt-sized for s.
    i.field->SetAsBoolean(true);
    i.field->SetAsBoolean(false);
    OneField<TDACSmallIntField> s(ftSmallint, 0, Variant(Integer{7}));
    s.field->SetAsBoolean(true);
    // Each OneField has its own dataset, so i and s each count only their own writes.
    ASSERT_EQ(i.ds.Writes.size(), 2u);
    EXPECT_EQ(i.ds.Writes[0].Bytes, BytesOf(Integer{1}));
    EXPECT_EQ(i.ds.Writes[1].Bytes, BytesOf(Integer{0}));
    ASSERT_EQ(s.ds.Writes.size(), 1u);
    EXPECT_EQ(s.ds.Writes[0].Bytes, BytesOf(SmallInt{1}));
}

// ---- Float fields ----

TEST(DACFloatField, RoundsToTheColumnScaleHalvesToEven) {
    struct Case {
        Integer Scale;
        bool RoundByScale;
        double Value, Stored;
    };
    // Scale -2 keeps two decimals with ties to even: 2.375 becomes 2.38, 2.125 becomes 2.12, and
    // -2.375 becomes -2.38. Scale -1 takes 0.25 to 0.2. These inputs are exact binary values, so
    // they are true ties. Without RoundByScale, or at scale 0, the value is stored unchanged.
    for (const Case& c : {Case{-2, true, 2.375, 2.38}, Case{-2, true, 2.125, 2.12}, Case{-2, true, -2.375, -2.38},
                          Case{-1, true, 0.25, 0.2}, Case{-2, false, 2.375, 2.375}, Case{0, true, 2.375, 2.375},
                          // No column: 15 decimals, never the integer part alone.
                          Case{100, true, 2.375, 2.375}}) {
        // Only the column's Scale changes between cases. The field reads it through ColumnScale.
        OneField<TDACFloatField> t(ftFloat, 0, Variant::Null(), {500, c.Scale, 2, false});
        t.field->SetRoundByScale(c.RoundByScale);
        t.field->SetAsFloat(c.Value);
        EXPECT_EQ(t.field->AsFloat(), c.Stored) << c.Scale << " " << c.Value;
    }
    // Text input takes the same road.
    OneField<TDACFloatField> t(ftFloat, 0, Variant::Null(), {500, -2, 2, false});
    // A string and a double variant are rounded just like SetAsFloat.
    t.field->SetAsString("2.375");
    EXPECT_EQ(t.field->AsFloat(), 2.38);
    t.field->SetValue(Variant(2.125));
    EXPECT_EQ(t.field->AsFloat(), 2.12);
}

TEST(DACFloatField, TextIsTrimmed) {
    OneField<TDACFloatField> t(ftFloat, 0, Variant(2.38), {500, -2, 2, false});
    // The blanks and tabs around each format do not appear in the output. Text uses the display
    // format until an edit format is set; from then on it uses the edit format.
    t.field->SetDisplayFormat("  0.00 ");
    EXPECT_EQ(t.field->DisplayText(), "2.38");
    EXPECT_EQ(t.field->Text(), "2.38");
    t.field->SetEditFormat("\t0.000\t");
    EXPECT_EQ(t.field->Text(), "2.380");
}

// ---- BCD fields ----

TEST(DACBCDField, ScaledIntegerReadsExactly) {
    struct Case {
        Integer Size;
        Int64 Raw;
        const char* Text;
        double Float;
        Int64 Rounded;
    };
    const Int64 max = std::numeric_limits<Int64>::max(), min = std::numeric_limits<Int64>::min();
    // Raw is the stored Int64 and Size the number of decimals: 1234 at size 2 reads 12.34, and -5
    // reads -0.05. AsLargeInt gives 12 for 12.50, so ties do not round up. Size 0 reaches both
    // Int64 limits in text, and size 18 puts all 19 digits of max after the first.
    for (const Case& c :
         {Case{2, 1234, "12.34", 12.34, 12}, Case{2, -5, "-0.05", -0.05, 0}, Case{2, 700, "7.00", 7.0, 7},
          Case{2, 1250, "12.50", 12.5, 12}, Case{0, 42, "42", 42, 42},
          Case{0, max, "9223372036854775807", 9223372036854775807.0, max},
          Case{0, min, "-9223372036854775808", -9223372036854775808.0, min},
          Case{18, max, "9.223372036854775807", 9.223372036854775807, 9}, Case{6, 1234567, "1.234567", 1.234567, 1}}) {
        // The field gets the column scale -Size and the field size Size. DataSize stays 8 whatever
        // the size, because the record holds the Int64.
        OneField<TDACBCDField> t(ftLargeint, 0, Variant(c.Raw), Int64Column(-c.Size), c.Size);
        EXPECT_EQ(t.field->AsString(), c.Text) << c.Raw;
        EXPECT_EQ(t.field->Text(), c.Text) << c.Raw;
        EXPECT_EQ(t.field->DisplayText(), c.Text) << c.Raw;
        EXPECT_DOUBLE_EQ(t.field->AsFloat(), c.Float) << c.Raw;
        EXPECT_EQ(t.field->AsLargeInt(), c.Rounded) << c.Raw;
        EXPECT_EQ(t.field->DataSize(), 8);
    }
    // 12.34 as a Currency is raw 123400, four decimal places. A field with decimals gives a
    // currency variant, and AsInteger gives 12.
    OneField<TDACBCDField> twelve(ftLargeint, 0, Variant(Int64{1234}), Int64Column(-2), 2);
    EXPECT_EQ(twelve.field->AsCurrency(), Currency::FromRaw(123400));
    EXPECT_EQ(twelve.field->AsVariant().VarType(), varCurrency);
    EXPECT_EQ(twelve.field->AsVariant().AsCurrency(), Currency::FromRaw(123400));
    EXPECT_EQ(twelve.field->AsInteger(), 12);
    // BIGINT: the variant keeps every digit.
    OneField<TDACBCDField> big(ftLargeint, 0, Variant(max), Int64Column(0), 0);
    EXPECT_EQ(big.field->AsVariant().VarType(), varInt64);
    EXPECT_EQ(big.field->AsVariant().AsInt64(), max);
    // A null value reads as empty text and a null variant.
    OneField<TDACBCDField> null(ftLargeint, 0, Variant::Null(), Int64Column(-2), 2);
    EXPECT_EQ(null.field->Text(), "");
    EXPECT_TRUE(null.field->AsVariant().IsNull());
}

TEST(DACBCDField, WritesStoreTheScaledInteger) {
    const Int64 max = std::numeric_limits<Int64>::max();
    struct Case {
        const char* What;
        Integer Size;
        std::function<void(TDACBCDField&)> Write;
        Int64 Stored;
    };
    // Each case starts from null and must make one write of the scaled Int64. Text rounds ties to
    // even on its exact digits: 12.345 gives 1234, 12.355 gives 1236, and 12.3451 gives 1235. An
    // Int64 variant is already raw (1234), while an Integer variant is a value (12 gives 1200).
    // Currency raw 123456 is 12.3456, which at size 6 is 12345600. -9007199254740993 is odd and
    // past 2^53, so no double holds it exactly.
    const std::vector<Case> cases = {
        {"float", 2, [](TDACBCDField& f) { f.SetAsFloat(12.34); }, 1234},
        {"float half even", 2, [](TDACBCDField& f) { f.SetAsFloat(2.125); }, 212},
        {"text", 2, [](TDACBCDField& f) { f.SetAsString("12.34"); }, 1234},
        {"text trimmed", 2, [](TDACBCDField& f) { f.SetAsString("  -0.05 "); }, -5},
        {"text half even", 2, [](TDACBCDField& f) { f.SetAsString("12.345"); }, 1234},
        {"text above half", 2, [](TDACBCDField& f) { f.SetAsString("12.3451"); }, 1235},
        {"text odd half", 2, [](TDACBCDField& f) { f.SetAsString("12.355"); }, 1236},
        {"text whole", 2, [](TDACBCDField& f) { f.SetAsString("7"); }, 700},
        {"text exponent", 2, [](TDACBCDField& f) { f.SetAsString("1.5E1"); }, 1500},
        {"currency", 2, [](TDACBCDField& f) { f.SetAsCurrency(Currency::FromRaw(123400)); }, 1234},
        {"currency wider", 6, [](TDACBCDField& f) { f.SetAsCurrency(Currency::FromRaw(123456)); }, 12345600},
        {"integer", 2, [](TDACBCDField& f) { f.SetAsInteger(-3); }, -300},
        {"Int64 variant is raw", 2, [](TDACBCDField& f) { f.SetValue(Variant(Int64{1234})); }, 1234},
        {"Integer variant is a value", 2, [](TDACBCDField& f) { f.SetValue(Variant(Integer{12})); }, 1200},
        {"double variant", 2, [](TDACBCDField& f) { f.SetValue(Variant(12.34)); }, 1234},
        {"text variant", 2, [](TDACBCDField& f) { f.SetValue(Variant("12.34")); }, 1234},
        {"BIGINT max text", 0, [](TDACBCDField& f) { f.SetAsString("9223372036854775807"); }, max},
        {"BIGINT min text", 0, [](TDACBCDField& f) { f.SetAsString("-9223372036854775808"); },
         std::numeric_limits<Int64>::min()},
        {"BIGINT max variant", 0, [](TDACBCDField& f) { f.SetValue(Variant(std::numeric_limits<Int64>::max())); }, max},
        {"BIGINT large", 0, [](TDACBCDField& f) { f.SetAsLargeInt(-9007199254740993); }, -9007199254740993},
    };
    for (const Case& c : cases) {
        OneField<TDACBCDField> t(ftLargeint, 0, Variant::Null(), Int64Column(-c.Size), c.Size);
        c.Write(*t.field);
        ASSERT_EQ(t.ds.Writes.size(), 1u) << c.What;
        EXPECT_EQ(t.ds.Writes[0].Bytes, BytesOf(c.Stored)) << c.What;
    }
    OneField<TDACBCDField> t(ftLargeint, 0, Variant(Int64{1234}), Int64Column(-2), 2);
    // Empty text is one write of null.
    t.field->SetAsString("");
    ASSERT_EQ(t.ds.Writes.size(), 1u);
    EXPECT_TRUE(t.ds.Writes[0].Null);
}

TEST(DACBCDField, OutOfRangeIsInvalidConversionAndStoresNothing) {
    struct Case {
        const char* What;
        Integer Size;
        std::function<void(TDACBCDField&)> Write;
    };
    // Each case needs more than an Int64 can hold. 1e18 at size 2 needs 1e20. Int64 max / 10 at
    // size 2 needs about a hundredfold of it. Currency raw 100000 is 10, and at size 18 that is
    // 1e19. "92233720368547758.08" at size 2 is max + 1.
    const std::vector<Case> cases = {
        {"1e18 at size 2", 2, [](TDACBCDField& f) { f.SetAsFloat(1e18); }},
        {"-1e18 at size 2", 2, [](TDACBCDField& f) { f.SetAsFloat(-1e18); }},
        {"infinity", 2, [](TDACBCDField& f) { f.SetAsFloat(std::numeric_limits<double>::infinity()); }},
        {"NaN", 2, [](TDACBCDField& f) { f.SetAsFloat(std::numeric_limits<double>::quiet_NaN()); }},
        {"text past max", 0, [](TDACBCDField& f) { f.SetAsString("9223372036854775808"); }},
        {"text past max scaled", 2, [](TDACBCDField& f) { f.SetAsString("92233720368547758.08"); }},
        {"large int", 2, [](TDACBCDField& f) { f.SetAsLargeInt(std::numeric_limits<Int64>::max() / 10); }},
        {"currency at size 18", 18, [](TDACBCDField& f) { f.SetAsCurrency(Currency::FromRaw(100000)); }},
    };
    for (const Case& c : cases) {
        // The field starts at raw 1, so a failed write can be seen to leave the old value.
        OneField<TDACBCDField> t(ftLargeint, 0, Variant(Int64{1}), Int64Column(-c.Size), c.Size);
        EXPECT_EQ(MessageOf<EDACClientError>([&] { c.Write(*t.field); }), "Invalid data conversion.") << c.What;
        EXPECT_TRUE(t.ds.Writes.empty()) << c.What;
        Int64 kept = 0;
        // GetScaled returns true and hands back the raw Int64 still in the record.
        EXPECT_TRUE(t.field->GetScaled(kept));
        EXPECT_EQ(kept, 1) << c.What;
    }
    // A value Currency cannot hold reads as the error too, not as a wrapped number.
    OneField<TDACBCDField> big(ftLargeint, 0, Variant(std::numeric_limits<Int64>::max()), Int64Column(0), 0);
    EXPECT_THROW((void)big.field->AsCurrency(), EDACClientError);
}

TEST(DACBCDField, TextFollowsTheDecimalSeparator) {
    SettingsGuard guard;
    OneField<TDACBCDField> t(ftLargeint, 0, Variant(Int64{1234}), Int64Column(-2), 2);
    EXPECT_EQ(t.field->Text(), "12.34");
    // The decimal and thousands separators are swapped, and the field follows them for Text,
    // AsString and parsing, so "56,78" stores 5678.
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    EXPECT_EQ(t.field->Text(), "12,34");
    EXPECT_EQ(t.field->AsString(), "12,34");
    t.field->SetAsString("56,78");
    ASSERT_EQ(t.ds.Writes.size(), 1u);
    EXPECT_EQ(t.ds.Writes[0].Bytes, BytesOf(Int64{5678}));
    t.field->SetDisplayFormat("#,##0.00");
    // "1234,5" is raw 123450 at size 2, and the format "#,##0.00" shows it grouped as "1.234,50".
    t.field->SetAsString("1234,5");
    EXPECT_EQ(t.field->DisplayText(), "1.234,50");
}

TEST(DACBCDField, DisplayFormatSeesTheExactValue) {
    // 2.675 has no exact double (2.67499...): formatting the double would show 2.67.
    OneField<TDACBCDField> t(ftLargeint, 0, Variant(Int64{2675}), Int64Column(-3), 3);
    // The format rounds the exact scaled value 2675 at three decimals to 2.68.
    t.field->SetDisplayFormat("0.00");
    EXPECT_EQ(t.field->DisplayText(), "2.68");
    // An edit format changes Text only, and DisplayText keeps the display format.
    t.field->SetEditFormat("0.0000");
    EXPECT_EQ(t.field->Text(), "2.6750");
    EXPECT_EQ(t.field->DisplayText(), "2.68");
    // Digits past the double's precision stay exact in the decimals.
    OneField<TDACBCDField> fine(ftLargeint, 0, Variant(Int64{1234567890123456}), Int64Column(-6), 6);
    fine.field->SetDisplayFormat("0.000000");
    EXPECT_EQ(fine.field->DisplayText(), "1234567890.123456");
}

TEST(DACBCDField, OtherColumnsHoldADouble) {
    // A NUMERIC(9,2) column (LONG, scale -2) reaches the field as the double the dataset reads.
    OneField<TDACBCDField> t(ftFloat, 0, Variant(12.34), {496, -2, 4, false}, 2);
    // DataSize is 8 again, but here it holds a double rather than a scaled integer.
    EXPECT_EQ(t.field->DataSize(), 8);
    EXPECT_EQ(t.field->AsString(), "12.34");
    EXPECT_DOUBLE_EQ(t.field->AsFloat(), 12.34);
    // A write still rounds to the column scale with ties to even, so the stored double is 2.12.
    t.field->SetAsFloat(2.125);
    ASSERT_EQ(t.ds.Writes.size(), 1u);
    EXPECT_EQ(t.ds.Writes[0].Bytes, BytesOf(2.12));
    // A calculated field keeps the platform's BCD storage.
    TDACBCDField calc(nullptr);
    // With fkCalculated and no dataset, DataSize is the size of a TBcd instead of 8.
    calc.SetFieldKind(fkCalculated);
    EXPECT_EQ(calc.DataSize(), static_cast<Integer>(sizeof(TBcd)));
}

// ---- Boolean fields ----

TEST(DACBooleanField, ReadsAnyNonZeroInItsColumnsWidth) {
    struct Case {
        Integer Stored;
        Integer Width;
        Variant Expected;
        const char* Text;
    };
    // Any non-zero value reads true, including -1 and 2. The width comes from the column's
    // DataSize and becomes the field's DataSize.
    for (const Case& c : {Case{2, 2, Variant(true), "True"}, Case{1, 2, Variant(true), "True"},
                          Case{0, 2, Variant(false), "False"}, Case{-1, 2, Variant(true), "True"},
                          // A 1-byte BOOLEAN reads its byte only: 256 has a zero low byte.
                          Case{256, 1, Variant(false), "False"}, Case{1, 1, Variant(true), "True"}}) {
        // The SQL type also differs between the 1-byte and 2-byte cases.
        OneField<TDACBooleanField> t(ftSmallint, 0, Variant(c.Stored),
                                     {c.Width == 1 ? SmallInt{32764} : SmallInt{500}, 0, c.Width, false});
        EXPECT_EQ(t.field->DataSize(), c.Width);
        EXPECT_EQ(t.field->AsBoolean(), c.Expected.AsBoolean()) << c.Stored;
        // The variant is a boolean whatever the stored integer was.
        EXPECT_EQ(t.field->AsVariant().VarType(), varBoolean);
        EXPECT_EQ(t.field->AsString(), c.Text) << c.Stored;
    }
    // A null value gives empty AsString and DisplayText and a null variant.
    OneField<TDACBooleanField> null(ftSmallint, 0, Variant::Null(), {500, 0, 2, false});
    EXPECT_EQ(null.field->AsString(), "");
    EXPECT_EQ(null.field->DisplayText(), "");
    EXPECT_TRUE(null.field->AsVariant().IsNull());
}

TEST(DACBooleanField, WritesOneOrZeroInItsColumnsWidth) {
    struct Case {
        const char* Text;
        Integer Width;
        Int64 Stored;
    };
    // StringTrue "Yes" and StringFalse "No" match without regard to case. "1", "0" and "True"
    // parse as well. Each write is 1 or 0 in Width bytes, and reading back shows the configured
    // texts.
    for (const Case& c : {Case{"yes", 2, 1}, Case{"YES", 2, 1}, Case{"1", 2, 1}, Case{"0", 2, 0}, Case{"no", 2, 0},
                          Case{"True", 2, 1}, // the platform's own texts still parse
                          Case{"yes", 1, 1}, Case{"0", 1, 0}}) {
        // The field starts at 5, so a write of 1 is distinct from the old value.
        OneField<TDACBooleanField> t(ftSmallint, 0, Variant(Integer{5}), {500, 0, c.Width, false});
        t.field->SetStringTrue("Yes");
        t.field->SetStringFalse("No");
        t.field->SetAsString(c.Text);
        ASSERT_EQ(t.ds.Writes.size(), 1u) << c.Text;
        EXPECT_EQ(t.ds.Writes[0].Bytes, BytesOf(c.Stored, static_cast<std::size_t>(c.Width))) << c.Text;
        EXPECT_EQ(t.field->AsString(), c.Stored ? "Yes" : "No");
    }
    OneField<TDACBooleanField> t(ftSmallint, 0, Variant(Integer{0}), {500, 0, 2, false});
    t.field->SetStringTrue("Yes");
    // Text that matches neither the configured texts nor the other accepted forms raises
    // EDatabaseError before anything reaches the record.
    EXPECT_THROW(t.field->SetAsString("maybe"), EDatabaseError);
    EXPECT_TRUE(t.ds.Writes.empty());
    // Empty text is one write of null.
    t.field->SetAsString("");
    ASSERT_EQ(t.ds.Writes.size(), 1u);
    EXPECT_TRUE(t.ds.Writes[0].Null);
}

// ---- Blob and memo fields ----

TEST(DACBlobFields, NullValueIsNull) {
    for (TFieldType type : {ftBlob, ftMemo}) {
        THostDataSet ds;
        ds.AddColumn("B", type);
        // Both classes are held as TField*, so one loop body covers blob and memo.
        TField* f = type == ftBlob ? static_cast<TField*>(AddField<TDACBlobField>(ds, "B"))
                                   : static_cast<TField*>(AddField<TDACMemoField>(ds, "B"));
        // Row one is null and row two holds quotes of both kinds, which must come back unchanged
        // after Next.
        ds.AppendRow({Variant::Null()});
        ds.AppendRow({Variant("it's \"here\"")});
        ds.Open();
        EXPECT_TRUE(f->AsVariant().IsNull());
        ds.Next();
        EXPECT_EQ(f->AsVariant().VarType(), varString);
        EXPECT_EQ(f->AsVariant().AsString(), "it's \"here\"");
    }
}

// ---- String fields ----

TEST(DACStringField, DatabaseKeyShowsEachWordInHex) {
    struct Case {
        std::string Bytes;
        const char* Text;
    };
    // With DBKey set on the column, the 8 bytes are shown as fixed-width upper-case hex. AsString,
    // Text and the variant give the same text.
    for (const Case& c : {Case{std::string("\x80\0\0\0\x01\0\0\0", 8), "0000008000000001"},
                          Case{std::string(8, '\xff'), "FFFFFFFFFFFFFFFF"},
                          Case{std::string("\x78\x56\x34\x12\0\0\0\0", 8), "1234567800000000"}}) {
        OneField<TDACStringField> key(ftString, 8, Variant(c.Bytes), {448, 0, 8, true}, 8);
        EXPECT_EQ(key.field->AsString(), c.Text);
        EXPECT_EQ(key.field->Text(), c.Text);
        EXPECT_EQ(key.field->AsVariant().AsString(), c.Text);
    }
    // The same bytes in an ordinary column are text up to the first zero.
    OneField<TDACStringField> plain(ftString, 8, Variant(std::string("\x80\0\0\0\x01\0\0\0", 8)), {448, 0, 8, false},
                                    8);
    EXPECT_EQ(plain.field->AsString(), "\x80");
    // A null key reads as empty text and a null variant.
    OneField<TDACStringField> null(ftString, 8, Variant::Null(), {448, 0, 8, true}, 8);
    EXPECT_EQ(null.field->AsString(), "");
    EXPECT_TRUE(null.field->AsVariant().IsNull());
}

TEST(DACStringField, WritesPassTheirByteLength) {
    struct Case {
        const char* What;
        bool Unicode;
        std::string Text;
        std::string Stored;
    };
    const std::string naive = "na\xC3\xAFve"; // "naïve" in UTF-8
    // The field holds 20 bytes and longer text is cut. On a byte connection the cut may fall
    // inside a UTF-8 sequence: 3 + 18 bytes keeps 3 + 17. On a Unicode connection a character that
    // would cross the limit is dropped whole: 19 + 2 bytes keeps 19. Length is always the byte
    // count stored.
    for (const Case& c :
         {Case{"quotes", false, "O'Brien \"X\"", "O'Brien \"X\""}, Case{"empty", false, "", ""},
          Case{"cut", false, "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
          Case{"UTF-8 kept", true, "caf\xC3\xA9", "caf\xC3\xA9"},
          Case{"WIN1251 kept", false, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2"},
          Case{"cut inside a character, bytes", false, naive.substr(0, 3) + std::string(18, 'x'),
               naive.substr(0, 3) + std::string(17, 'x')},
          Case{"cut before a character, Unicode", true, std::string(19, 'x') + "\xC3\xAF", std::string(19, 'x')}}) {
        OneField<TDACStringField> t(ftString, 20, Variant::Null(), {448, 0, 20, false}, 20);
        // Set after OneField's setup but before the write. The field asks IsUnicodeConnect when it
        // writes.
        t.ds.Unicode = c.Unicode;
        t.field->SetAsString(c.Text);
        ASSERT_EQ(t.ds.Writes.size(), 1u) << c.What;
        EXPECT_FALSE(t.ds.Writes[0].Null) << c.What;
        EXPECT_EQ(t.ds.Writes[0].Length, static_cast<Integer>(c.Stored.size())) << c.What;
        EXPECT_EQ(t.ds.Writes[0].Bytes.substr(0, c.Stored.size()), c.Stored) << c.What;
        EXPECT_EQ(t.field->AsString(), c.Stored) << c.What;
    }
}

// ---- Array fields ----

TEST(DACArrayField, TextValuesAndSnapshot) {
    const std::string id1("\x01\0\0\0\x02\0\0\0", 8), id2("\x07\0\0\0\x08\0\0\0", 8);
    OneField<TDACArrayField> t(ftBytes, 8, Variant(id1));
    // The host returns these three values and a size of 12 for any array field.
    t.ds.ArrayValues = VarArrayOf({Variant(Integer{1}), Variant(Integer{2}), Variant(Integer{3})});
    t.ds.ArraySize = 12;
    // A non-null value shows "(Array)", while a null one shows "(ARRAY)".
    EXPECT_EQ(t.field->Text(), "(Array)");
    Variant values = t.field->GetArrayValues();
    ASSERT_TRUE(values.IsArray());
    EXPECT_EQ(values.GetElement({2}).AsInteger(), 3);
    // Before the edit: the identifier kept; a failed post puts it back.
    t.field->Snapshot();
    EXPECT_EQ(t.field->Buffer().size(), 12u);
    t.field->SetValue(Variant(id2));
    t.field->Restore();
    ASSERT_EQ(t.ds.Writes.size(), 2u);
    EXPECT_EQ(t.ds.Writes[1].Bytes, id1);
    // Without an array object the buffer still holds the identifier.
    t.ds.ArraySize = 0;
    t.field->Snapshot();
    EXPECT_EQ(t.field->Buffer().size(), 8u);

    OneField<TDACArrayField> null(ftBytes, 8, Variant::Null());
    null.ds.ArrayValues = VarArrayOf({Variant(Integer{1})});
    EXPECT_EQ(null.field->Text(), "(ARRAY)");
    EXPECT_EQ(null.field->DisplayText(), "(ARRAY)");
    // A null field gives a null array even though the host has values.
    EXPECT_TRUE(null.field->GetArrayValues().IsNull());
    // A snapshot of a null field restores to null.
    null.field->Snapshot();
    null.field->SetValue(Variant(id2));
    null.field->Restore();
    EXPECT_TRUE(null.field->IsNull());
}

// ---- GUID field ----

TEST(DACGuidField, SizesSixteenAndThirtyEight) {
    struct Case {
        Integer Size;
        bool Accepted;
    };
    // Only 16 and 38 are accepted, and 38 is the length of the braced text form used below. Any
    // other size raises "Invalid field size" and leaves the size at 38. DataSize is 16 in every
    // case.
    for (const Case& c : {Case{16, true}, Case{38, true}, Case{20, false}, Case{0, false}, Case{39, false}}) {
        TDACGuidField f(nullptr);
        if (c.Accepted) {
            EXPECT_NO_THROW(f.SetSize(c.Size)) << c.Size;
            EXPECT_EQ(f.Size(), c.Size);
        } else {
            EXPECT_EQ(MessageOf<EDatabaseError>([&] { f.SetSize(c.Size); }), "Invalid field size") << c.Size;
            EXPECT_EQ(f.Size(), 38);
        }
        EXPECT_EQ(f.DataSize(), 16);
    }
}

TEST(DACGuidField, RecordHoldsTheSixteenBytes) {
    const std::string text = "{12345678-9ABC-DEF0-1122-334455667788}";
    const std::string raw("\x78\x56\x34\x12\xBC\x9A\xF0\xDE\x11\x22\x33\x44\x55\x66\x77\x88", 16);
    const std::string zeroText = "{00000000-0000-0000-0000-000000000000}";
    struct Case {
        const char* What;
        std::function<void(TDACGuidField&)> Write;
        bool Null;
        std::string Bytes;
    };
    // Text, GUID and variant inputs store the same 16 bytes. zeroText is stored as bytes, while
    // GUID_NULL through either SetAsGuid stores null. Empty text and a null variant store null
    // too.
    const std::vector<Case> cases = {
        {"text", [&](TDACGuidField& f) { f.SetAsString(text); }, false, raw},
        {"lower-case text", [&](TDACGuidField& f) { f.SetAsString(LowerCase(text)); }, false, raw},
        {"zero text", [&](TDACGuidField& f) { f.SetAsString(zeroText); }, false, std::string(16, '\0')},
        {"empty text", [](TDACGuidField& f) { f.SetAsString(""); }, true, ""},
        {"guid", [&](TDACGuidField& f) { f.SetAsGuid(StringToGUID(text)); }, false, raw},
        {"zero guid", [](TDACGuidField& f) { f.SetAsGuid(GUID_NULL); }, true, ""},
        {"zero guid through the platform's class",
         [](TDACGuidField& f) { static_cast<TGuidField&>(f).SetAsGuid(GUID_NULL); }, true, ""},
        {"variant", [&](TDACGuidField& f) { f.SetValue(Variant(text)); }, false, raw},
        {"null variant", [](TDACGuidField& f) { f.SetValue(Variant::Null()); }, true, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from raw, so a null or changed write is distinct from the old value.
        OneField<TDACGuidField> t(ftString, 16, Variant(raw), {452, 0, 16, false}, 16);
        c.Write(*t.field);
        ASSERT_EQ(t.ds.Writes.size(), 1u) << c.What;
        EXPECT_EQ(t.ds.Writes[0].Null, c.Null) << c.What;
        EXPECT_EQ(t.ds.Writes[0].Bytes, c.Bytes) << c.What;
    }
    OneField<TDACGuidField> t(ftString, 16, Variant(raw), {452, 0, 16, false}, 16);
    // Reading gives the braced upper-case text form, through AsString and the variant alike.
    EXPECT_EQ(t.field->AsString(), text);
    EXPECT_EQ(t.field->AsVariant().AsString(), text);
    EXPECT_EQ(t.field->AsGuid(), StringToGUID(text));
    // A null value reads as empty AsString and Text and a null variant.
    OneField<TDACGuidField> null(ftString, 16, Variant::Null(), {452, 0, 16, false}, 16);
    EXPECT_EQ(null.field->AsString(), "");
    EXPECT_EQ(null.field->Text(), "");
    EXPECT_TRUE(null.field->AsVariant().IsNull());
}

TEST(DACGuidField, MalformedTextStoresNothing) {
    // The record starts as one repeated byte, so an unchanged value can be checked by its text
    // after each failure.
    const std::string raw(16, '\x5A');
    // Refused: too short, not hex, no braces, a non-hex digit, one digit too many, and a leading
    // blank, so the text is not trimmed.
    for (const char* text :
         {"{1234}", "not a guid", "12345678-9ABC-DEF0-1122-334455667788", "{12345678-9ABC-DEF0-1122-33445566778G}",
          "{12345678-9ABC-DEF0-1122-3344556677889}", " {12345678-9ABC-DEF0-1122-334455667788}"}) {
        OneField<TDACGuidField> t(ftString, 16, Variant(raw), {452, 0, 16, false}, 16);
        EXPECT_THROW(t.field->SetAsString(text), EConvertError) << text;
        EXPECT_TRUE(t.ds.Writes.empty()) << text;
        EXPECT_EQ(t.field->AsString(), "{5A5A5A5A-5A5A-5A5A-5A5A-5A5A5A5A5A5A}") << text;
    }
}

} // namespace
