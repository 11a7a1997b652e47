// What steps 0-9 of the live reader make of the Firebird 3 catalogue fixture: the values of each kind, the
// dependencies of views, and the Firebird 3 objects the reader must leave out.
#include <gtest/gtest.h>

#include <set>

#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "tests/live/LiveFixture.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Integer;

namespace {

// Each test inspects the objects of the shared Fb3CatalogueTest read through Objs(); Field adds a
// column lookup that fails by name.
class FixtureRead : public vtest::Fb3CatalogueTest {
protected:
    // Throws instead of returning null, so a missing column ends the test with its table and name
    // rather than dereferencing nothing.
    const TFldData& Field(const std::string& Table, const std::string& Name) const {
        const TFldData* f = Objs().FindTableField(Table, Name);
        if (!f) throw std::runtime_error("no field " + Table + "." + Name);
        return *f;
    }
};

// The UseOf entries of an object as "name" or "table.field", as a set: rows come in storage order.
std::set<std::string> Uses(const TDbObj& Obj) {
    // A set drops duplicate entries and makes the comparison independent of the storage order of
    // UseOf.
    std::set<std::string> uses;
    for (Integer i = 0; i < Obj.UseOf.Count(); ++i) {
        const auto* entry = dynamic_cast<const TDependObj*>(Obj.UseOf.Objects(i));
        // A dependency through a field stands for the field object itself.
        if (const auto* field = dynamic_cast<const TFldData*>(entry->DependObj))
            uses.insert(field->TblName + "." + field->ObjName);
        else
            uses.insert(entry->ObjName + (entry->FieldName.empty() ? "" : "." + entry->FieldName));
    }
    // For example, a dependency on the field object CITY of CUSTOMER yields "CUSTOMER.CITY", while
    // one on domain D_NAME with no field name yields "D_NAME".
    return uses;
}

TEST_F(FixtureRead, ExternalFunctions) {
    // Text() ends every name with CR LF, so three functions give three pairs, here in the order
    // F_ABS, F_LEFT, F_NUM.
    EXPECT_EQ(Objs().Udf.Text(), "F_ABS\r\nF_LEFT\r\nF_NUM\r\n");
    const TUdfData* left = Objs().FindFunction("F_LEFT");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->EntryPoint, "IB_UDF_left");
    EXPECT_EQ(left->ModuleName, "ib_udf");
    EXPECT_TRUE(left->FreeIt);
    EXPECT_EQ(left->Description, "left part");
    EXPECT_EQ(left->Result->FieldType, ftcCString);
    EXPECT_EQ(left->Result->Length, 254);
    EXPECT_EQ(left->Arguments.Count(), 2);

    const TUdfData* abs = Objs().FindFunction("F_ABS");
    ASSERT_NE(abs, nullptr);
    // F_ABS returns its result by value and is not freed, unlike F_LEFT.
    EXPECT_TRUE(abs->Result->ByValue);
    EXPECT_FALSE(abs->FreeIt);

    const TUdfData* num = Objs().FindFunction("F_NUM");
    ASSERT_NE(num, nullptr);
    // ParamNo 1 ties the result to the first of the two listed arguments rather than adding a
    // third entry.
    EXPECT_EQ(num->Result->ParamNo, 1);
    ASSERT_EQ(num->Arguments.Count(), 2);
    // The result is the first argument: both carry its type.
    EXPECT_EQ(num->Result->FieldType, ftcNumeric);
    EXPECT_EQ(num->Argument(0)->FieldType, ftcNumeric);
    EXPECT_EQ(num->Argument(0)->Precision, 15);
    EXPECT_EQ(num->Argument(0)->Scale, 2);
    const TFldData& text = *num->Argument(1);
    EXPECT_EQ(text.FieldType, ftcVarChar);
    // FieldSize is the byte size and Length the character count: 20 UTF8 characters at up to four
    // bytes each make 80.
    EXPECT_EQ(text.FieldSize, 80);
    EXPECT_EQ(text.Length, 20);
    EXPECT_EQ(text.CharSet, "UTF8");
    EXPECT_TRUE(text.ByDescriptor);
}

TEST_F(FixtureRead, Domains) {
    const TDmnData* code = Objs().FindDomain("D_CODE");
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->ObjCreated());
    EXPECT_EQ(code->FieldData->ObjName, "D_CODE");
    // The default and the check are kept as source text without their DEFAULT and CHECK keywords.
    EXPECT_EQ(std::string(code->FieldData->DefaultValue), "'ABC'");
    EXPECT_EQ(std::string(code->FieldData->Check), "(VALUE IN ('ABC','DEF'))");
    const TDmnData* name = Objs().FindDomain("D_NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->FieldData->Nullable);
    EXPECT_EQ(name->FieldData->CharSet, "WIN1252");
    EXPECT_EQ(std::string(name->FieldData->Collation), "PXW_INTL");
    EXPECT_EQ(name->FieldData->Length, 40);
    EXPECT_EQ(Objs().FindDomain("D_FLAG")->FieldData->FieldType, ftcBoolean);
    EXPECT_EQ(std::string(Objs().FindDomain("D_MEMO")->FieldData->SubTypeName), "TEXT");
    EXPECT_EQ(Objs().FindDomain("D_MEMO")->FieldData->SegmentSize, 80);
    // The description keeps its inner single quotes as stored, not doubled.
    EXPECT_EQ(std::string(Objs().FindDomain("D_MONEY")->Description), "money 'amount'");
    const TFldData& money = *Objs().FindDomain("D_MONEY")->FieldData;
    EXPECT_EQ(money.FieldType, ftcNumeric);
    EXPECT_EQ(money.Precision, 15);
    EXPECT_EQ(money.Scale, 2);
    // DECIMAL stays apart from NUMERIC: D_DEC does not read as ftcNumeric.
    EXPECT_EQ(Objs().FindDomain("D_DEC")->FieldData->FieldType, ftcDecimal);
}

TEST_F(FixtureRead, TableFields) {
    const TFldData& id = Field("CUSTOMER", "ID");
    // A column on a domain has the kind ftcDomain and names the domain; its own Check stays empty.
    EXPECT_EQ(id.FieldType, ftcDomain);
    EXPECT_EQ(id.DomainName, "D_ID");
    EXPECT_TRUE(std::string(id.Check).empty());
    // A default equal to the domain's is the domain's; another one is the column's own.
    EXPECT_TRUE(std::string(Field("CUSTOMER", "NAME2").DefaultValue).empty());
    EXPECT_EQ(std::string(Field("CUSTOMER", "NAME3").DefaultValue), "'y'");
    // A negative default is kept as its text, sign included.
    EXPECT_EQ(std::string(Field("CUSTOMER", "SI").DefaultValue), "-1");
    EXPECT_EQ(std::string(Field("CUSTOMER", "FULLNAME").ComputedSource), "(NAME || ' ' || CITY)");
    EXPECT_EQ(Field("CUSTOMER", "ACTIVE").FieldType, ftcBoolean);
    EXPECT_EQ(std::string(Field("CUSTOMER", "NAME").Description), "customer name");
    EXPECT_EQ(Field("CUSTOMER", "CODE").CharSet, "UTF8");
    EXPECT_EQ(std::string(Field("CUSTOMER", "CITY").Collation), "PXW_INTL");
    // A column declared with its own type and collation reports no domain name.
    EXPECT_TRUE(Field("CUSTOMER", "CITY").DomainName.empty());

    // Each row pairs a column with its expected kind, precision, scale and server type; DECN
    // differs from INTN only in its kind.
    struct Numeric {
        const char* name;
        plat::Byte type;
        Integer precision, scale, server;
    };
    for (const Numeric& n : {Numeric{"SMALLN", ftcNumeric, 4, 2, 7}, Numeric{"INTN", ftcNumeric, 9, 2, 8},
                             Numeric{"BIGN", ftcNumeric, 18, 4, 16}, Numeric{"DECN", ftcDecimal, 9, 2, 8}}) {
        const TFldData& f = Field("CUSTOMER", n.name);
        // The name after << tells which column failed, since the loop runs the same checks for
        // each.
        EXPECT_EQ(f.FieldType, n.type) << n.name;
        EXPECT_EQ(f.Precision, n.precision) << n.name;
        EXPECT_EQ(f.Scale, n.scale) << n.name;
        EXPECT_EQ(f.ServerType, n.server) << n.name;
    }

    const TTblData* customer = Objs().FindTable("CUSTOMER");
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(std::string(customer->Description), "customers");
    // Position and ServerPosition both count from 0 in column order, and every field carries its
    // table's name.
    for (Integer i = 0; i < customer->FieldCount(); ++i) {
        EXPECT_EQ(customer->Field(i)->Position, i);
        EXPECT_EQ(customer->Field(i)->ServerPosition, i);
        EXPECT_EQ(customer->Field(i)->TblName, "CUSTOMER");
    }

    // The identity column reads as a plain INTEGER NOT NULL; its identity is left out and named in
    // a warning below.
    const TFldData& identity = Field("IDENT", "ID");
    EXPECT_EQ(identity.FieldType, ftcInteger);
    EXPECT_FALSE(identity.Nullable);
    const TTblData* temporary = Objs().FindTable("GTT");
    ASSERT_NE(temporary, nullptr);
    // KindText spells out the whole temporary-table clause, while an ordinary table gives just
    // "TABLE".
    EXPECT_EQ(temporary->KindText(), "GLOBAL TEMPORARY TABLE ON COMMIT DELETE ROWS");
    EXPECT_EQ(Objs().FindTable("CUSTOMER")->KindText(), "TABLE");
}

TEST_F(FixtureRead, NamesAreKeptAsStoredAndTrimmed) {
    // The lookup uses the stored name with its case and blank, not an upper-cased form.
    const TTblData* mixed = Objs().FindTable("Mixed Case");
    ASSERT_NE(mixed, nullptr);
    EXPECT_EQ(mixed->ObjName, "Mixed Case");
    ASSERT_EQ(mixed->FieldCount(), 2);
    EXPECT_EQ(mixed->Field(0)->ObjName, "Col One");
    // A reserved word used as a column name is kept as it is.
    EXPECT_EQ(mixed->Field(1)->ObjName, "SELECT");
}

TEST_F(FixtureRead, ViewsAndWhatTheyUse) {
    const TViwData* v2 = Objs().FindView("V_CUST2");
    ASSERT_NE(v2, nullptr);
    // The select text keeps its layout and its LF line breaks as stored.
    EXPECT_EQ(v2->SelectText, "SELECT C.ID, C.NAME, SUM(O.AMOUNT)\n  FROM CUSTOMER C JOIN ORDERS O ON O.CUST_ID = "
                              "C.ID\n  GROUP BY C.ID, C.NAME");
    ASSERT_EQ(v2->ColumnCount(), 3);
    // The column takes the view's declared name CID, not the source column ID, and its TblName is
    // the view.
    EXPECT_EQ(v2->Column(0)->ObjName, "CID");
    EXPECT_EQ(v2->Column(0)->TblName, "V_CUST2");

    const TViwData* v = Objs().FindView("V_CUST");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->Description), "customer view");
    // A column on a table column's domain names it; one on a generated source names none.
    ASSERT_EQ(v->ColumnCount(), 3);
    EXPECT_EQ(v->Column(1)->DomainName, "D_NAME");
    EXPECT_EQ(v->Column(2)->DomainName, "");
    // CITY's source is shared by the table column and the view column: the table's row decides.
    const std::set<std::string> uses = Uses(*v);
    EXPECT_TRUE(uses.count("CUSTOMER.CITY")) << ::testing::PrintToString(uses);
    EXPECT_TRUE(uses.count("D_NAME")) << ::testing::PrintToString(uses);
    // ID's column shares the table column's domain.
    EXPECT_TRUE(uses.count("D_ID")) << ::testing::PrintToString(uses);
    // The view's own column is not listed as a use of the view.
    EXPECT_FALSE(uses.count("V_CUST.CITY")) << ::testing::PrintToString(uses);
}

TEST_F(FixtureRead, ProceduresTriggersIndicesExceptions) {
    const TPrcData* get = Objs().FindProcedure("P_GET");
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(std::string(get->Description), "get one");
    // Body starts at the declarations, so the header is not part of it; 27 is the length of
    // "DECLARE VARIABLE X INTEGER;".
    EXPECT_EQ(get->Body.substr(0, 27), "DECLARE VARIABLE X INTEGER;");
    EXPECT_NE(get->Body.find("INTEGER;\nBEGIN\n"), std::string::npos);
    ASSERT_EQ(get->InParams.Count(), 2);
    ASSERT_EQ(get->OutParams.Count(), 3);
    EXPECT_EQ(get->InParam(0)->ObjName, "AID");
    EXPECT_EQ(std::string(get->InParam(0)->Description), "the id");
    EXPECT_EQ(get->InParam(0)->PrcName, "P_GET");
    // A parameter without a default gives an empty DefaultValue; the second one's default keeps
    // its quotes.
    EXPECT_EQ(get->InParam(0)->DefaultValue, "");
    EXPECT_EQ(get->InParam(1)->DefaultValue, "'z'");
    EXPECT_EQ(get->OutParam(1)->FieldType, ftcNumeric);
    EXPECT_EQ(get->OutParam(2)->FieldType, ftcBlob);

    const TTrgData* biu = Objs().FindTrigger("TR_ORD_BIU");
    ASSERT_NE(biu, nullptr);
    // For TR_ORD_BIU only the raw TriggerType is set; Timing and Events stay 0, unlike the
    // single-event triggers below.
    EXPECT_EQ(biu->TriggerType, 17);
    EXPECT_EQ(biu->Timing, 0);
    EXPECT_EQ(biu->Events, 0);
    EXPECT_FALSE(Objs().FindTrigger("TR_ORD_BD")->Active);
    EXPECT_EQ(Objs().FindTrigger("TR_ORD_BD")->Timing, ttBefore);
    EXPECT_EQ(Objs().FindTrigger("TR_ORD_BD")->Events, teDelete);
    const TTrgData* au = Objs().FindTrigger("TR_CUST_AU");
    EXPECT_EQ(au->Position, 5);
    EXPECT_EQ(au->RelationName, "CUSTOMER");
    EXPECT_EQ(au->Timing, ttAfter);
    EXPECT_EQ(au->Events, teUpdate);
    // A trigger's body and source body are the same text, starting with AS and then BEGIN.
    EXPECT_EQ(au->Body, au->SourceBody);
    EXPECT_EQ(au->Body.substr(0, 8), "AS\nBEGIN");

    const TIdxData* upper = Objs().FindIndex("IX_CUST_UPPER");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->ComputedBy, "(UPPER(NAME))");
    // An expression index has no segments; its expression is kept in ComputedBy.
    EXPECT_EQ(upper->Segments.Count(), 0);
    const TIdxData* city = Objs().FindIndex("IX_CUST_CITY");
    EXPECT_TRUE(city->Descending);
    // Segments are listed in index order, each followed by CR LF.
    EXPECT_EQ(city->Segments.Text(), "CITY\r\nNAME\r\n");
    EXPECT_TRUE(Objs().FindIndex("IX_CUST_CODE")->Unique);
    EXPECT_FALSE(Objs().FindIndex("IX_INACTIVE")->Active);
    EXPECT_EQ(std::string(Objs().FindIndex("IX_CUST_NAME")->Description), "by name");
    // Indices of constraints are the constraints'.
    EXPECT_EQ(Objs().FindIndex("PK_CODES_DESC"), nullptr);
    EXPECT_EQ(Objs().FindIndex("IX_CODES_K2"), nullptr);

    const TExcData* accent = Objs().FindException("E_ACCENT");
    ASSERT_NE(accent, nullptr);
    // size() counts bytes, so a re-encoding of the stored text on the way in fails this check.
    EXPECT_EQ(accent->Message.size(), 23u);
    EXPECT_EQ(accent->Message, "M\xC3\xBCll & \xC3\x84rger 'quoted'");
    EXPECT_EQ(std::string(Objs().FindException("E_NOTFOUND")->Description), "not found");
}

TEST_F(FixtureRead, DescriptionsOfGeneratorsAndTheDatabase) {
    EXPECT_EQ(Objs().DbDescription, "test database");
    EXPECT_EQ(std::string(Objs().FindGenerator("G_MAIN")->Description), "main generator");
    // A generator without a description gives an empty string.
    EXPECT_EQ(std::string(Objs().FindGenerator("G_OTHER")->Description), "");
}

TEST_F(FixtureRead, Firebird3ObjectsAreLeftOut) {
    EXPECT_EQ(Objs().FindFunction("FN_TWICE"), nullptr);
    EXPECT_EQ(Objs().FindFunction("PF"), nullptr);
    // RDB$1 is not listed: Gnr holds only the two user generators.
    EXPECT_EQ(Objs().FindGenerator("RDB$1"), nullptr);
    EXPECT_EQ(Objs().Gnr.Text(), "G_MAIN\r\nG_OTHER\r\n");
    EXPECT_EQ(Objs().FindProcedure("PP"), nullptr);
    EXPECT_EQ(Objs().Prc.Text(), "P_CALLER\r\nP_EMPTY\r\nP_GET\r\n");
    // The triggers named CHECK_n, the connect trigger and the DDL trigger must all be absent.
    for (const char* trigger : {"CHECK_10", "CHECK_11", "TR_ON_CONNECT", "TR_DDL"})
        EXPECT_EQ(Objs().FindTrigger(trigger), nullptr) << trigger;
    // The count of 4 catches any left-out trigger that came back under another name.
    EXPECT_EQ(Objs().Trg.Count(), 4);
    // No table name may start with RDB$.
    for (Integer i = 0; i < Objs().Tbl.Count(); ++i) EXPECT_NE(Objs().Tbl[i].substr(0, 4), "RDB$");
}

// Each object and attribute of the fixture that the model does not carry is named in one warning, in the order
// of the steps and then of the pass after them.
TEST_F(FixtureRead, WhatIsLeftOutIsNamedOnceEach) {
    const std::vector<std::string> expected = {
        "Stored function not read: FN_TWICE",
        "DDL trigger not read: TR_DDL",
        "Database trigger not read: TR_ON_CONNECT (ON CONNECT)",
        "Package not read: PK_TEST",
        "Identity not read: IDENT.ID (GENERATED BY DEFAULT AS IDENTITY; the column is read without it)",
        "Grant not read: GRANT USAGE ON EXCEPTION E_NOTFOUND TO USER USER1",
        "Grant not read: GRANT USAGE ON SEQUENCE G_MAIN TO USER USER1",
        "Grant not read: GRANT EXECUTE ON FUNCTION FN_TWICE TO USER USER1",
    };
    // read is the fixture's shared live read; the list is compared whole, so both order and count
    // matter.
    EXPECT_EQ(read->warnings, expected);
}

// Without a comparison tool there is no warning list: the warnings become log lines, and without the tool's
// kinds the grants are neither read nor named.
TEST(FixtureReadWithoutTool, WarningsAreLogLines) {
    VTEST_REQUIRE_FIREBIRD();
    // A LiveRead made here has no comparison tool linked, unlike the fixture's read.
    vtest::LiveRead read;
    read.database = vtest::LiveDatabase(vtest::Fb3CatalogueDb());
    // The message falls back to an empty string when no error was recorded.
    ASSERT_TRUE(read.Run()) << (read.errors.empty() ? "" : read.errors.front());
    EXPECT_TRUE(read.warnings.empty());
    // Each warning appears in the log with a "Warning: " prefix.
    EXPECT_TRUE(read.Logged("Warning: Package not read: PK_TEST"));
    EXPECT_TRUE(read.Logged("Warning: Stored function not read: FN_TWICE"));
    // Every log line is checked, so no grant is named anywhere.
    for (const std::string& line : read.log) EXPECT_EQ(line.find("Grant not read"), std::string::npos) << line;
}

} // namespace

namespace {

// A reader that takes the database for an older on-disk structure.
class OldStructureExtract : public TIBDBExtract {
public:
    // Major is the structure version the reader will be told in place of the one it reads.
    OldStructureExtract(Integer Major) : TIBDBExtract(nullptr), FMajor(Major) {}
    // Calls the base first and then overwrites the major it read, so every later step uses the
    // query forms of that older structure.
    void ReadDatabaseInfo() override {
        TIBDBExtract::ReadDatabaseInfo();
        Objs().ODSMajorVersion = FMajor;
    }

private:
    Integer FMajor;
};

TEST(OldStructures, EveryQueryOfTheOlderFormsRunsOnTheFixture) {
    VTEST_REQUIRE_FIREBIRD();
    // With major 9 the reader runs its older queries on the Firebird 3 fixture; the checks below
    // show what those queries cannot give.
    auto read = vtest::ReadLive(vtest::Fb3CatalogueDb(), {}, false, std::make_unique<OldStructureExtract>(9));
    ASSERT_TRUE(read->result) << read->errors.front();
    EXPECT_TRUE(read->errors.empty());
    const TObjs& objs = read->Objs();
    // Without precisions NUMERIC comes from a negative scale of sub type 0 alone; Firebird 3 marks its
    // NUMERIC columns with sub type 1, so they stay integral with their scale.
    const TFldData* smalln = objs.FindTableField("CUSTOMER", "SMALLN");
    EXPECT_EQ(smalln->FieldType, ftcSmallInt);
    EXPECT_EQ(smalln->Precision, 4);
    EXPECT_EQ(smalln->Scale, 2);
    const TFldData* num = objs.FindFunction("F_NUM")->Argument(0);
    // F_NUM's first argument reads as ftcBigInt with scale 2 and no precision, instead of
    // NUMERIC(15,2).
    EXPECT_EQ(num->FieldType, ftcBigInt);
    EXPECT_EQ(num->Precision, 0);
    EXPECT_EQ(num->Scale, 2);
    // The domain loses its precision the same way.
    EXPECT_EQ(objs.FindDomain("D_MONEY")->FieldData->Precision, 0);
    // Parameter defaults came with structure 11.
    EXPECT_EQ(objs.FindProcedure("P_GET")->InParam(1)->DefaultValue, "");
    // The older queries find as many tables as the normal read.
    EXPECT_EQ(objs.Tbl.Count(), vtest::Fb3CatalogueRead().Objs().Tbl.Count());
}

TEST(OldStructures, NoRolesBeforeStructureNineButTheStepCounts) {
    VTEST_REQUIRE_FIREBIRD();
    auto read = vtest::ReadLive(vtest::Fb3CatalogueDb(), {}, false, std::make_unique<OldStructureExtract>(8));
    ASSERT_TRUE(read->result) << read->errors.front();
    // Roles are among the compared kinds, so the role step is still scheduled.
    ASSERT_TRUE(read->tool->CompareObjects.Contains(coRole));
    EXPECT_EQ(read->Objs().Rol.Count(), 0);
    // No roles are read, and the step does not log its line.
    EXPECT_FALSE(read->Logged("Extract roles..."));
    // Progress still reports every step: 18 updates in all, the fifteenth being step 14 of 16.
    EXPECT_EQ(read->progress.size(), 18u);
    EXPECT_EQ(read->progress[14], std::make_pair(14, 16));
}

} // namespace
