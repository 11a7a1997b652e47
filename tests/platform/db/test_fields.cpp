// Field classes and their native forms, calculated and lookup fields, field names and their errors, parameters.
#include "platform/db/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/convert.h"
#include "platform/db/dataset.h"
#include "platform/db/params.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using vtest::AddField;
using vtest::TMemDataSet;

// Runs fn and returns the what() text of any std::exception it throws, or the literal "no error"
// when it returns normally, so a test can compare one string for both outcomes; exceptions not
// derived from std::exception pass through.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// ---- Native forms and field classes ----

// One row over a column of every kind, in edit state.
class FieldTypes : public ::testing::Test {
protected:
    // The twelve columns are added before the one row is appended and the dataset opened, and Edit
    // comes last, so every test starts on a single row already in edit state and can write to any
    // field directly.
    void SetUp() override {
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("D", ftDate);
        ds.AddColumn("T", ftTime);
        ds.AddColumn("DT", ftDateTime);
        ds.AddColumn("BC", ftBCD, 4);
        ds.AddColumn("W", ftWideString, 20);
        ds.AddColumn("B", ftBoolean);
        ds.AddColumn("S", ftSmallint);
        ds.AddColumn("F", ftFloat);
        ds.AddColumn("M", ftMemo);
        ds.AddColumn("G", ftGuid);
        ds.AddColumn("TYPE", ftString, 30);
        ds.AppendRows(1);
        ds.Open();
        ds.Edit();
    }
    // Looks a field up by name on the fixture's dataset; a name that is not there raises instead
    // of returning null.
    TField* F(const char* name) { return ds.FieldByName(name); }

    TMemDataSet ds;
};

// Each column kind gets its own field class, and the native sizes include one byte past the
// declared size: 38 plus one for the GUID and 20 plus one for the wide string.
TEST_F(FieldTypes, DefaultFieldClasses) {
    EXPECT_NE(dynamic_cast<TDateField*>(F("D")), nullptr);
    EXPECT_NE(dynamic_cast<TTimeField*>(F("T")), nullptr);
    EXPECT_NE(dynamic_cast<TBCDField*>(F("BC")), nullptr);
    EXPECT_NE(dynamic_cast<TWideStringField*>(F("W")), nullptr);
    EXPECT_NE(dynamic_cast<TMemoField*>(F("M")), nullptr);
    EXPECT_NE(dynamic_cast<TGuidField*>(F("G")), nullptr);
    EXPECT_EQ(F("M")->DataType(), ftMemo);
    EXPECT_EQ(F("G")->DataSize(), 39);
    EXPECT_EQ(F("W")->DataSize(), 21);
}

// Dates and times are stored natively as integers and read back as TDateTime values.
TEST_F(FieldTypes, NativeDateAndTime) {
    F("D")->SetAsDateTime(EncodeDate(1858, 11, 17));
    Integer day = 0;
    ASSERT_TRUE(F("D")->GetData(&day));
    // The two expected values differ by 693594 (678576 + 15018), so the native day count and the
    // TDateTime day count are offset by that many days.
    EXPECT_EQ(day, 678576);
    EXPECT_EQ(F("D")->AsDateTime(), -15018.0);

    F("T")->SetAsDateTime(EncodeTime(12, 0, 0, 0));
    Integer ms = 0;
    ASSERT_TRUE(F("T")->GetData(&ms));
    // Noon is stored as 12 × 3,600,000 = 43,200,000 milliseconds and reads back as half a day.
    EXPECT_EQ(ms, 43200000);
    EXPECT_EQ(F("T")->AsDateTime(), 0.5);
}

TEST_F(FieldTypes, DateTimesOfWholeMillisecondsRoundTrip) {
    // The fixed seed makes the same 1000 values come up on every run, so a failing value can be
    // reproduced.
    std::mt19937_64 rng(26);
    // From 1 Jan 0001 to 31 Dec 9999, as milliseconds.
    const Comp lo = TimeStampToMSecs({0, 1});
    const Comp hi = TimeStampToMSecs({MSecsPerDay - 1, 3652059});
    std::uniform_int_distribution<Comp> pick(lo, hi);
    // Each pick is a whole millisecond count, turned into a TDateTime, written through the DT
    // field and read back; the ASSERT stops at the first value that does not compare exactly equal
    // and prints it as text.
    for (int i = 0; i < 1000; ++i) {
        TDateTime dt = TimeStampToDateTime(MSecsToTimeStamp(pick(rng)));
        F("DT")->SetAsDateTime(dt);
        ASSERT_EQ(F("DT")->AsDateTime(), dt) << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt);
    }
}

// Currency keeps four decimal places in its raw integer, so raw 123400 is 12.34; the native record
// form is a TBcd that converts back to the same raw value.
TEST_F(FieldTypes, BcdGoesThroughTBcd) {
    F("BC")->SetAsCurrency(Currency::FromRaw(123400));
    TBcd native;
    ASSERT_TRUE(F("BC")->GetData(&native));
    EXPECT_EQ(BCDToCurr(native).Raw, 123400);
    EXPECT_EQ(F("BC")->AsCurrency().Raw, 123400);
    EXPECT_EQ(F("BC")->Value().VarType(), varCurrency);
    EXPECT_EQ(F("BC")->AsString(), "12.34");
}

TEST_F(FieldTypes, WideStringsAreUtf8InTheRecord) {
    F("W")->SetValue(WideString(u"ü€"));
    // The buffer is prefilled with 0x7f so that any byte GetData does not write stays visible; the
    // expected result is 5 text bytes plus 16 zero bytes, 21 in all, matching DataSize.
    std::string native(static_cast<std::size_t>(F("W")->DataSize()), '\x7f');
    ASSERT_TRUE(F("W")->GetData(native.data()));
    EXPECT_EQ(native, std::string("\xC3\xBC\xE2\x82\xAC") + std::string(16, '\0'));
    EXPECT_EQ(F("W")->Value().VarType(), varOleStr);
    EXPECT_EQ(F("W")->Value().AsWideString(), u"ü€");
    EXPECT_EQ(F("W")->AsString(), "\xC3\xBC\xE2\x82\xAC");

    // A text longer than the record place is cut before a whole character, never inside one.
    F("W")->SetAsString(std::string(19, 'a') + "\xE2\x82\xAC");
    // Nineteen bytes plus a three-byte sequence make 22, more than the 20-byte place, so the whole
    // sequence is dropped and only the 19 single bytes remain.
    EXPECT_EQ(F("W")->AsString(), std::string(19, 'a'));
}

TEST_F(FieldTypes, TextInputAndRanges) {
    struct Case {
        const char* field;
        std::function<void(TField*)> write;
        const char* error; // "" none
        const char* text;  // AsString afterwards
    };
    // An empty error string means the write must succeed. Boolean text is matched without regard
    // to case and is shown as "False" or "True", Smallint is held to -32768..32767, an empty
    // string leaves a float field null, and a day past the month's end is rejected.
    const Case cases[] = {
        {"B", [](TField* f) { f->SetAsString("false"); }, "", "False"},
        {"B", [](TField* f) { f->SetAsString("TRUE"); }, "", "True"},
        {"B", [](TField* f) { f->SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'B'", ""},
        {"S", [](TField* f) { f->SetAsInteger(70000); },
         "70000 is not a valid value for field 'S'. The allowed range is -32768 to 32767", ""},
        {"S", [](TField* f) { f->SetAsString("-32768"); }, "", "-32768"},
        {"S", [](TField* f) { f->SetAsString("12x"); }, "'12x' is not a valid integer value", ""},
        {"F", [](TField* f) { f->SetAsString("2.5"); }, "", "2.5"},
        {"F", [](TField* f) { f->SetAsString(""); }, "", ""},
        {"D", [](TField* f) { f->SetAsString("01.02.2003"); }, "", "01.02.2003"},
        {"D", [](TField* f) { f->SetAsString("31.02.2003"); }, "'31.02.2003' is not a valid date", ""},
        {"TYPE", [](TField* f) { f->SetAsString("O'Brien \"q\" \xcf\xf0\xe8"); }, "", "O'Brien \"q\" \xcf\xf0\xe8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.error);
        TField* f = F(c.field);
        // Clearing first makes each case start from null, so a failed write can be told apart from
        // an earlier successful one.
        f->Clear();
        std::string err = ErrorOf([&] { c.write(f); });
        EXPECT_EQ(err, *c.error ? c.error : "no error");
        EXPECT_EQ(f->AsString(), c.text);
        // A failing write leaves the field as it was, which after the Clear above is null.
        if (*c.error) {
            EXPECT_TRUE(f->IsNull());
        }
    }
}

// A GUID field's size is fixed at 38, so SetSize(20) raises and the size stays 38. DisplayFormat
// drives DisplayText, and it also drives Text until an EditFormat is set, after which Text uses
// the EditFormat.
TEST_F(FieldTypes, SizesAndFormats) {
    EXPECT_EQ(ErrorOf([&] { F("G")->SetSize(20); }), "Invalid field size");
    EXPECT_EQ(F("G")->Size(), 38);
    auto* f = dynamic_cast<TFloatField*>(F("F"));
    f->SetDisplayFormat("#,##0.00");
    f->SetAsFloat(1234.5);
    EXPECT_EQ(f->DisplayText(), "1,234.50");
    EXPECT_EQ(f->Text(), "1,234.50");
    f->SetEditFormat("0.0");
    EXPECT_EQ(f->Text(), "1234.5");
    EXPECT_EQ(ErrorOf([&] { F("B")->AsDateTime(); }), "Cannot access field 'B' as type DateTime");

    TGUID g = CreateGUID();
    dynamic_cast<TGuidField*>(F("G"))->SetAsGuid(g);
    EXPECT_EQ(dynamic_cast<TGuidField*>(F("G"))->AsGuid(), g);
}

// The braces end each blob stream's life before the next step. The read stream sees the unposted
// edit buffer, and Post puts the text into row 1. A write stream during a second edit marks the
// dataset modified, and Cancel brings back the posted text.
TEST_F(FieldTypes, MemoThroughBlobStreams) {
    std::string text = "line one\r\nline 'two' \xd0\x96";
    F("M")->SetAsString(text);
    {
        std::unique_ptr<TStream> s = ds.CreateBlobStream(F("M"), bmRead);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->ReadBytes(s->Size()), text);
    }
    ds.Post();
    EXPECT_EQ(ds.RowValue(1, "M").AsString(), text);
    EXPECT_EQ(F("M")->AsString(), text);
    EXPECT_EQ(F("M")->Text(), text);
    ds.Edit();
    {
        std::unique_ptr<TStream> s = ds.CreateBlobStream(F("M"), bmWrite);
        s->WriteBuffer(std::string_view("new"));
    }
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_EQ(F("M")->AsString(), text);
}

// A field bound to a closed dataset and a field with no dataset at all both read as null or empty
// without raising. The loose field has no owner, so the unique_ptr deletes it.
TEST(Fields, ReadsOnAClosedDataSetAreNull) {
    TMemDataSet ds;
    ds.AddColumn("ID", ftInteger);
    TField* id = AddField<TIntegerField>(ds, "ID");
    TField* loose = new TStringField(nullptr);
    std::unique_ptr<TField> owner(loose);
    for (TField* f : {id, loose}) {
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(f->Value().IsNull());
        EXPECT_EQ(f->AsString(), "");
        EXPECT_EQ(f->DisplayText(), "");
        EXPECT_TRUE(f->OldValue().IsNull());
    }
}

// ---- Calculated and lookup fields ----

struct CalcFixture {
    // Ten rows are appended, and the two data fields and two calculated fields are created before
    // the dataset is opened. The handler counts its runs in calcs and sets C to "#" followed by
    // the ID and C2 to twice the ID.
    CalcFixture() {
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("KEY", ftInteger);
        ds.AppendRows(10);
        id = AddField<TIntegerField>(ds, "ID");
        key = AddField<TIntegerField>(ds, "KEY");
        c = AddField<TStringField>(ds, "C", fkCalculated);
        c->SetSize(10);
        c2 = AddField<TIntegerField>(ds, "C2", fkCalculated);
        ds.OnCalcFields = TDataSetNotifyEvent::Function([this](TDataSet*) {
            ++calcs;
            c->SetAsString("#" + id->AsString());
            c2->SetAsInteger(id->AsInteger() * 2);
        });
        // A link with 5 buffers makes the dataset keep a ring of five records, which decides how
        // many records are calculated when it opens or scrolls.
        link.SetBufferCount(5);
        src.SetDataSet(&ds);
        link.SetDataSource(&src);
    }
    TMemDataSet ds;
    TDataSource src{nullptr};
    vtest::TRecordingLink link;
    TField *id, *key, *c, *c2;
    Integer calcs = 0;
};

// Calculated fields are numbered -1, -2 in the order they were added. Each takes its DataSize plus
// one byte in the calculated area, so C2 starts right after C and the area's size is the sum of
// both.
TEST(CalculatedFields, NumberingAndOffsets) {
    CalcFixture f;
    f.ds.Open();
    EXPECT_EQ(f.c->FieldNo(), -1);
    EXPECT_EQ(f.c2->FieldNo(), -2);
    EXPECT_EQ(f.c->Offset(), 0);
    EXPECT_EQ(f.c2->Offset(), f.c->DataSize() + 1);
    EXPECT_EQ(f.ds.CalcFieldsSize(), f.c->DataSize() + 1 + f.c2->DataSize() + 1);
    EXPECT_EQ(f.c->AsString(), "#1");
    f.ds.Next();
    EXPECT_EQ(f.c2->AsInteger(), 4);
}

TEST(CalculatedFields, WhenTheyRun) {
    struct Case {
        const char* name;
        bool autoCalc;
        std::function<void(CalcFixture&)> action;
        Integer calcs;
    };
    // Opening fills the five buffers, so there are 5 runs. MoveBy(4) from the first row stays
    // inside the ring, so there are none. MoveBy(6) brings two new rows in, so there are 2. With
    // AutoCalcFields on, Edit runs it once and each of the two writes once more, 3 in all; with it
    // off, only Edit does.
    const Case cases[] = {
        {"Open", true, [](CalcFixture& f) { f.ds.Open(); }, 5},
        {"MoveBy inside the ring", true, [](CalcFixture& f) { f.ds.Open(), f.calcs = 0, f.ds.MoveBy(4); }, 0},
        {"MoveBy past the ring", true, [](CalcFixture& f) { f.ds.Open(), f.calcs = 0, f.ds.MoveBy(6); }, 2},
        {"Edit and two writes", true,
         [](CalcFixture& f) {
             // calcs is reset after Open, so only the runs caused by Edit and the writes are
             // counted.
             f.ds.Open(), f.calcs = 0, f.ds.Edit();
             f.key->SetAsInteger(1), f.key->SetAsInteger(2);
         },
         3},
        {"Edit and two writes without AutoCalcFields", false,
         [](CalcFixture& f) {
             f.ds.Open(), f.calcs = 0, f.ds.Edit();
             f.key->SetAsInteger(1), f.key->SetAsInteger(2);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case keeps counts and state apart; AutoCalcFields is set before
        // the action, because Open already uses it.
        CalcFixture f;
        f.ds.SetAutoCalcFields(c.autoCalc);
        c.action(f);
        EXPECT_EQ(f.calcs, c.calcs);
    }
}

// Even in edit state, a calculated field refuses writes outside OnCalcFields; once the dataset has
// a name, that name prefixes the message, and the calculated value stays "#1".
TEST(CalculatedFields, WritableOnlyWhileCalculating) {
    CalcFixture f;
    f.ds.Open();
    f.ds.Edit();
    EXPECT_EQ(ErrorOf([&] { f.c->SetAsString("x"); }), "Field 'C' cannot be modified");
    f.ds.SetName("DS1");
    EXPECT_EQ(ErrorOf([&] { f.c2->SetAsInteger(1); }), "DS1: Field 'C2' cannot be modified");
    EXPECT_EQ(f.c->AsString(), "#1");
}

// REF 3 finds KEY 3 and yields its NAME, REF 4 has no match and yields null, and once the lookup
// dataset is closed even the matching row yields null.
TEST(LookupFields, Values) {
    TMemDataSet names;
    names.AddColumn("KEY", ftInteger);
    names.AddColumn("NAME", ftString, 20);
    names.AppendRow({Variant(3), Variant("three's")});
    names.AppendRow({Variant(5), Variant("five")});
    names.Open();

    TMemDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("REF", ftInteger);
    ds.AppendRow({Variant(1), Variant(3)});
    ds.AppendRow({Variant(2), Variant(4)});
    AddField<TIntegerField>(ds, "ID");
    AddField<TIntegerField>(ds, "REF");
    auto* look = AddField<TStringField>(ds, "NAME", fkLookup);
    look->SetLookupDataSet(&names);
    look->SetKeyFields("REF");
    look->SetLookupKeyFields("KEY");
    look->SetLookupResultField("NAME");
    ds.Open();
    EXPECT_EQ(look->Value().AsString(), "three's");
    ds.Next();
    EXPECT_TRUE(look->Value().IsNull());
    names.Close();
    ds.First();
    EXPECT_TRUE(look->Value().IsNull());
}

// Destroying the lookup dataset clears the field's pointer to it, so later rows read null instead
// of reaching a destroyed dataset.
TEST(LookupFields, DestroyingTheLookupDataSetFirst) {
    auto names = std::make_unique<TMemDataSet>();
    names->AddColumn("KEY", ftInteger);
    names->AppendRows(2);
    names->Open();
    TMemDataSet ds;
    ds.AddColumn("KEY", ftInteger);
    ds.AppendRows(2);
    AddField<TIntegerField>(ds, "KEY");
    auto* look = AddField<TIntegerField>(ds, "L", fkLookup);
    look->SetLookupDataSet(names.get());
    look->SetKeyFields("KEY");
    look->SetLookupKeyFields("KEY");
    look->SetLookupResultField("KEY");
    ds.Open();
    EXPECT_EQ(look->AsInteger(), 1);
    names.reset();
    EXPECT_EQ(look->LookupDataSet(), nullptr);
    ds.Next();
    EXPECT_TRUE(look->IsNull());
}

// ---- Names and errors ----

TEST(FieldNames, LookupsAndErrors) {
    // Field names match without regard to case, quotes included, and a dataset name, once set,
    // prefixes the not-found message.
    TMemDataSet ds;
    ds.AddColumn("A", ftInteger);
    ds.AddColumn("B", ftString, 10);
    ds.AddColumn("KEY", ftString, 10);
    ds.AddColumn("O'Brien \"q\"", ftInteger);
    ds.AppendRow({Variant(1), Variant("b"), Variant("k"), Variant(7)});
    ds.Open();
    EXPECT_EQ(ds.FieldByName("key")->AsString(), "k");
    EXPECT_EQ(ds.FieldByName("o'brien \"Q\"")->AsInteger(), 7);
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("X"); }), "Field 'X' not found");
    ds.SetName("DS1");
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("X"); }), "DS1: Field 'X' not found");

    // Several names separated by ';' give a zero-based variant array in the order named, while a
    // single name gives a plain value.
    Variant both = ds.FieldValues("A;B");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(VarArrayLowBound(both, 1), 0);
    EXPECT_EQ(VarArrayHighBound(both, 1), 1);
    EXPECT_EQ(both.GetElement({0}).AsInteger(), 1);
    EXPECT_EQ(both.GetElement({1}).AsString(), "b");
    EXPECT_EQ(ds.FieldValues("KEY").AsString(), "k");

    std::vector<TField*> list;
    // An unknown name anywhere in the list raises; blanks after ';' are skipped, and the list
    // follows the order of the text.
    EXPECT_EQ(ErrorOf([&] { ds.GetFieldList(list, "A;X"); }), "DS1: Field 'X' not found");
    list.clear();
    ds.GetFieldList(list, "B; A");
    EXPECT_EQ(list, (std::vector<TField*>{ds.FieldByName("B"), ds.FieldByName("A")}));

    ds.Edit();
    ds.SetFieldValues("A;B", VarArrayOf({Variant(5), Variant("x")}));
    EXPECT_EQ(ds.FieldByName("A")->AsInteger(), 5);
    EXPECT_EQ(ds.FieldByName("B")->AsString(), "x");
}

TEST(FieldNames, ExtractFieldName) {
    std::string names = "A; B;;C";
    std::vector<std::string> got;
    // pos is 1-based and ExtractFieldName moves it past the separator itself, which is why the
    // loop has no increment. On "A; B;;C" it yields "A", then "B" with its blank skipped, then ""
    // for the empty place between ";;", then "C".
    for (Integer pos = 1; pos <= static_cast<Integer>(names.size());) got.push_back(ExtractFieldName(names, pos));
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "", "C"}));
}

TEST(FieldNames, RequiredFieldsNameTheLabel) {
    TMemDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 10, true);
    ds.Open();
    ds.FieldByName("NAME")->SetDisplayLabel("Full name");
    ds.Insert();
    ds.FieldByName("ID")->SetAsInteger(1);
    // The message uses the display label instead of the field name, and a failed Post leaves the
    // dataset in insert state so the value can still be filled in.
    EXPECT_EQ(ErrorOf([&] { ds.Post(); }), "Field 'Full name' must have a value");
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("NAME")->SetAsString("n");
    ds.Post();
    EXPECT_EQ(ds.Rows().size(), 1u);
}

// A dataset that wants a field's type to equal its definition's.
class TStrictDataSet : public TMemDataSet {
public:
    // Closing here runs while the object is still a TStrictDataSet, because once the base
    // destructor runs, virtual calls no longer reach this class's overrides.
    ~TStrictDataSet() override {
        Destroying();
        CloseOnDestroy();
    }

protected:
    // The base check runs first; after it, a field whose type differs from its definition's
    // raises, even where the base accepts the pair. The field's type is reported as "expecting"
    // and the definition's as "actual".
    void CheckFieldCompatibility(TField* Field, const TFieldDef& Def) override {
        TMemDataSet::CheckFieldCompatibility(Field, Def);
        if (Field->DataType() != Def.DataType)
            DatabaseError(Format(dbmsg::FieldTypeMismatch, Field->DisplayName(), FieldTypeName(Field->DataType()),
                                 FieldTypeName(Def.DataType)));
    }
};

// The plain dataset binds a Date field to a DateTime column but not to a String column, while the
// strict one refuses both; a field with no column raises not found, and a failed Open leaves the
// dataset inactive.
TEST(FieldNames, TypeChecksWhenBinding) {
    TMemDataSet loose;
    loose.AddColumn("D", ftDateTime);
    AddField<TDateField>(loose, "D");
    loose.Open();
    EXPECT_TRUE(loose.Active());

    TStrictDataSet strict;
    strict.AddColumn("D", ftDateTime);
    AddField<TDateField>(strict, "D");
    EXPECT_EQ(ErrorOf([&] { strict.Open(); }), "Type mismatch for field 'D', expecting: Date actual: DateTime");
    EXPECT_FALSE(strict.Active());

    TMemDataSet wrong;
    wrong.AddColumn("D", ftString);
    AddField<TDateField>(wrong, "D");
    EXPECT_EQ(ErrorOf([&] { wrong.Open(); }), "Type mismatch for field 'D', expecting: Date actual: String");

    TMemDataSet missing;
    missing.AddColumn("D", ftDate);
    AddField<TDateField>(missing, "E");
    EXPECT_EQ(ErrorOf([&] { missing.Open(); }), "Field 'E' not found");
}

// "a" clashes with "A" both as a field definition and as a field, and the refused field is not
// added, so the count stays 1 and the unique_ptr still owns it.
TEST(FieldNames, Duplicates) {
    TMemDataSet ds;
    ds.AddColumn("A", ftInteger);
    EXPECT_EQ(ErrorOf([&] { ds.FieldDefs().Update(), ds.FieldDefs().Add("a", ftInteger); }),
              "Duplicate field name 'a'");
    AddField<TIntegerField>(ds, "A");
    auto* second = new TIntegerField(nullptr);
    std::unique_ptr<TField> owner(second);
    second->SetFieldName("a");
    EXPECT_EQ(ErrorOf([&] { second->SetDataSet(&ds); }), "Duplicate field name 'a'");
    EXPECT_EQ(ds.FieldCount(), 1);
}

// ---- Parameters ----

TEST(Params, FindByNameIgnoringCase) {
    // FindParam matches without regard to case and returns null on a miss, whereas ParamByName
    // raises. Assign copies the values, and a parameter that was never given a value stays null.
    TParams params;
    params.CreateParam(ftInteger, "Key", ptInput).Value = Variant(3);
    params.CreateParam(ftString, "TYPE", ptInput);
    EXPECT_EQ(params.FindParam("KEY"), &params.Items(0));
    EXPECT_EQ(params.FindParam("type"), &params.Items(1));
    EXPECT_EQ(params.FindParam("x"), nullptr);
    EXPECT_EQ(ErrorOf([&] { params.ParamByName("x"); }), "Parameter 'x' not found");
    TParams copy;
    copy.Assign(params);
    EXPECT_EQ(copy.ParamByName("key").Value.AsInteger(), 3);
    EXPECT_TRUE(copy.ParamByName("type").IsNull());
}

} // namespace
