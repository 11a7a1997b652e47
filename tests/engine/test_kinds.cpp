// The thirteen schema-object kinds: codes, defaults, owned sub-lists and the view recreate flag.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/script/Statement.h"

namespace varenta {
namespace {

// A field that counts its destructions, to see that the lists that hold it free it exactly once.
int gFreedFields = 0;
// Inherits every TFldData constructor, so it is built like any field and a list holding it as a
// TFldData* treats it as a plain field; only its destructor differs.
class TCountedFld : public TFldData {
public:
    using TFldData::TFldData;
    // Because this is marked override, the compiler proves the base destructor is virtual, so a
    // list deleting the field through its base pointer still reaches this count.
    ~TCountedFld() override { ++gFreedFields; }
};

// Allocates on the heap and hands back a bare pointer. The caller must pass it to an owning list
// at once; a field never added is never freed and never counted.
TFldData* counted(TCustomObjs* Objs, const std::string& Name) {
    auto* fld = new TCountedFld(Objs);
    fld->ObjName = Name;
    return fld;
}

// One row per kind: the label for failure traces, a factory taking the collection, and the kind
// code, picture index and statement object a new object must report.
struct KindCase {
    const char* Kind;
    std::function<std::unique_ptr<TDbObj>(TCustomObjs*)> Make;
    plat::Integer ObjType;
    plat::Integer ImageIndex;
    EDBObject DbObject;
};

// Adapts a constructor to the signature KindCase::Make expects; T must be constructible from a
// TCustomObjs*.
template <class T> std::unique_ptr<TDbObj> make(TCustomObjs* Objs) {
    return std::make_unique<T>(Objs);
}

// The kind codes run 100 to 111 in table order, then constraints jump to 150 with picture -1;
// fields and domains share picture 0.
TEST(Kinds, CodesPicturesAndStatementObjectsOfEveryKind) {
    const KindCase cases[] = {
        {"domain", make<TDmnData>, 100, 0, dboDomain},
        {"table", make<TTblData>, 101, 1, dboTable},
        {"field", make<TFldData>, 102, 0, dboField},
        {"view", make<TViwData>, 103, 2, dboView},
        {"index", make<TIdxData>, 104, 8, dboIndex},
        {"procedure", make<TPrcData>, 105, 4, dboProcedure},
        {"trigger", make<TTrgData>, 106, 5, dboTrigger},
        {"generator", make<TGnrData>, 107, 3, dboGenerator},
        {"exception", make<TExcData>, 108, 7, dboException},
        {"function", make<TUdfData>, 109, 6, dboFunction},
        {"role", make<TRolData>, 110, 9, dboRole},
        {"grant", make<TGntData>, 111, 15, dboGrant},
        // A new constraint is a foreign key until its reader says otherwise.
        {"constraint", make<TCtrData>, 150, -1, dboFKey},
    };
    // One collection serves every case, so each object's Objs back pointer can be checked against
    // this address; each object is freed by its unique_ptr at the end of its iteration.
    TObjs objs;
    for (const auto& c : cases) {
        // Tags any failure below with the kind being checked, since all thirteen kinds go through
        // the same expectations.
        SCOPED_TRACE(c.Kind);
        auto obj = c.Make(&objs);
        EXPECT_EQ(obj->ObjType, c.ObjType);
        EXPECT_EQ(obj->ImageIndex, c.ImageIndex);
        EXPECT_EQ(obj->DBObjectType(), c.DbObject);
        EXPECT_EQ(obj->Objs, &objs);
        // Nothing of a run's bookkeeping is set on a new object.
        EXPECT_FALSE(obj->ObjCreated());
        EXPECT_FALSE(obj->ObjDropped());
        EXPECT_FALSE(obj->NeedCreate);
        EXPECT_FALSE(obj->NeedDrop);
        EXPECT_EQ(obj->RefObj, nullptr);
        EXPECT_EQ(obj->UseIn.Count(), 0);
        EXPECT_EQ(obj->UseOf.Count(), 0);
    }
}

TEST(Kinds, ConstraintStatementObjectFollowsItsKind) {
    const struct {
        plat::Byte Kind;
        EDBObject Expected;
    } cases[] = {{ckPrimaryKey, dboPKey}, {ckUnique, dboUnique}, {ckForeignKey, dboFKey}, {ckCheck, dboCheck}};
    for (const auto& c : cases) {
        // A fresh constraint per case, built with no collection at all, which the constructor
        // accepts.
        TCtrData ctr(nullptr);
        ctr.Kind = c.Kind;
        EXPECT_EQ(ctr.DBObjectType(), c.Expected) << int(c.Kind);
        // The kind changes the statement object only, never the kind code.
        EXPECT_EQ(ctr.ObjType, otConstraint);
    }
}

// Caption tries ConstraintName first, then GeneratedName, then the definition, and never ObjName.
// Trace: only the generated name set gives INTEG_12; adding PK_T gives PK_T; clearing both gives
// the definition text, not READ_AS.
TEST(Kinds, ConstraintCaptionPrefersItsOwnNameThenTheGeneratedOne) {
    TCtrData ctr(nullptr);
    ctr.ObjName = "READ_AS";
    ctr.GeneratedName = "INTEG_12";
    EXPECT_EQ(ctr.Caption(), "INTEG_12");
    ctr.ConstraintName = "PK_T";
    EXPECT_EQ(ctr.Caption(), "PK_T");
    ctr.ConstraintName.clear();
    ctr.GeneratedName.clear();
    EXPECT_EQ(ctr.Caption(), ctr.GetDefinition());
}

TEST(Kinds, FieldDefaultsMarkAnUntypedNullableUnpairedColumn) {
    TFldData f(nullptr);
    EXPECT_EQ(f.FieldType, ftcField);
    EXPECT_TRUE(f.Nullable);
    EXPECT_FALSE(f.DefaultUser);
    // -1 means "none" for both; 0 would name the first domain and the first position.
    EXPECT_EQ(f.RefPosition, -1);
    EXPECT_EQ(f.DomainIndex, -1);
    EXPECT_FALSE(f.HasDomain());
    EXPECT_FALSE(f.IsComputed());
    // The braces build a list of copies, so each numeric attribute of a new field is checked to
    // start at zero.
    for (plat::Integer v : {f.FieldSize, f.Length, f.ServerType, f.Precision, f.Scale, f.Position, f.ServerPosition,
                            f.CharSetId, f.CollationId, f.SubType, f.SegmentSize, f.ParamNo, f.SortOrder})
        EXPECT_EQ(v, 0);
    for (bool b : {f.Unsigned, f.Zerofill, f.Binary, f.AutoIncrement, f.InOther, f.Same, f.ByValue, f.ByDescriptor})
        EXPECT_FALSE(b);
    EXPECT_EQ(f.ParamMode, pmNone);
    // Some of these members are std::string and some are a text type read through str(); either
    // way each is copied into the list and must be empty.
    for (const std::string& s : {f.DefaultValue.str(), f.DomainName, f.TblName, f.PrcName.str(), f.CharSet,
                                 f.ComputedSource.str(), f.Check.str(), f.Collation.str(), f.SubTypeName.str()})
        EXPECT_TRUE(s.empty());
    EXPECT_EQ(f.EnumValues.Count(), 0);
    f.EnumValues.Add("'b'");
    f.EnumValues.Add("'a'");
    // ENUM values keep their declared order.
    EXPECT_EQ(f.EnumValues.Text(), "'b'\r\n'a'\r\n");
}

TEST(Kinds, FieldsAndDomainsAreCaptionedByTheirNameAlone) {
    // Not by the internal name, nor by the definition, as other objects fall back to.
    TFldData f(nullptr);
    TDmnData d(nullptr);
    for (TDbObj* obj : {static_cast<TDbObj*>(&f), static_cast<TDbObj*>(&d)}) {
        // A system name alone leaves the caption empty; it does not stand in for the missing name.
        obj->SysName = "RDB$1";
        EXPECT_EQ(obj->Caption(), "");
        obj->ObjName = "N";
        EXPECT_EQ(obj->Caption(), "N");
    }
}

TEST(Kinds, FieldTypeNamesByCode) {
    const struct {
        plat::Byte Code;
        const char* Name;
    } cases[] = {
        {ftcField, "-- field"},
        {ftcInteger, "INTEGER"},
        {ftcDoublePrecision, "DOUBLE PRECISION"},
        {ftcDouble, "DOUBLE"},
        {ftcVarChar, "VARCHAR"},
        {ftcChar, "CHAR"},
        {ftcLongVarChar, "LONG VARCHAR"},
        {ftcTimeStamp, "TIMESTAMP"},
        {ftcBlob, "BLOB"},
        {ftcLongBinary, "LONG BINARY"},
        {ftcNumeric, "NUMERIC"},
        {ftcDecimal, "DECIMAL"},
        {ftcSmallInt, "SMALLINT"},
        {ftcQuad, "QUAD"},
        {ftcCString, "CSTRING"},
        {ftcNationalChar, "NATIONAL CHAR"},
        {ftcLongText, "LONGTEXT"},
        {ftcEnum, "ENUM"},
        {ftcBoolean, "BOOLEAN"},
        {ftcDomain, "#"},
    };
    // The field placeholder is named "-- field" and the domain code "#", not a type keyword.
    for (const auto& c : cases) EXPECT_EQ(FieldTypeName(c.Code), c.Name) << int(c.Code);
    // Pinning these two codes makes 36 the first code past the named range, so the probe below
    // lands just after ftcDomain.
    EXPECT_EQ(ftcDomain, 35);
    EXPECT_EQ(ftcBoolean, 34);
    // Codes past the table have no name rather than a neighbour's.
    EXPECT_EQ(FieldTypeName(36), "");
    EXPECT_EQ(FieldTypeName(255), "");
}

TEST(Kinds, OnlyVarcharCharAndCstringCarryACharacterLength) {
    // Walks all 256 byte values, so any other code wrongly taking a length fails here.
    for (int code = 0; code < 256; ++code) {
        const bool expected = code == ftcVarChar || code == ftcChar || code == ftcCString;
        // Exactly three codes answer true; NATIONAL CHAR, LONG VARCHAR and CSTRING's neighbours do
        // not.
        EXPECT_EQ(IsCharTypeCode(static_cast<plat::Byte>(code)), expected) << code;
    }
}

TEST(Kinds, DefaultsOfTheOtherKinds) {
    TTblData tbl(nullptr);
    EXPECT_EQ(tbl.FieldCount(), 0);
    // Sorted() is false for every sub-list checked here, so entries keep the order they were added
    // in rather than name order.
    EXPECT_FALSE(tbl.Fields.Sorted());
    EXPECT_FALSE(tbl.InOther || tbl.Same || tbl.GlobalTemporary || tbl.DeferComputed || tbl.NeedPositionUpdate);
    EXPECT_EQ(tbl.OnCommit, ocNone);

    TTrgData trg(nullptr);
    EXPECT_TRUE(trg.Active);
    EXPECT_FALSE(trg.NeedRestore);
    EXPECT_EQ(trg.Position, 0);
    EXPECT_EQ(trg.TriggerType, 0);

    TIdxData idx(nullptr);
    EXPECT_TRUE(idx.Active);
    EXPECT_FALSE(idx.Unique || idx.Descending);
    EXPECT_FALSE(idx.Segments.Sorted());

    TCtrData ctr(nullptr);
    // Matches the statement object dboFKey that the first test finds on a new constraint.
    EXPECT_EQ(ctr.Kind, ckForeignKey);
    EXPECT_EQ(ctr.OnUpdate, faNone);
    EXPECT_EQ(ctr.OnDelete, faNone);
    EXPECT_FALSE(ctr.KeyFields.Sorted());
    EXPECT_FALSE(ctr.RefFields.Sorted());

    TGntData gnt(nullptr);
    // A new grant starts with -1 here, not 0, while its privileges and grant option start at 0.
    EXPECT_EQ(gnt.ObjectType, -1);
    EXPECT_EQ(gnt.Privileges, 0);
    EXPECT_EQ(gnt.GrantOption, 0);

    TPrcData prc(nullptr);
    EXPECT_FALSE(prc.IsFunction || prc.NeedRestore);
    EXPECT_FALSE(prc.InParams.Sorted());

    TViwData viw(nullptr);
    // A new view has the recreate flag off, so a comparison run starts with nothing marked for
    // rebuild.
    EXPECT_FALSE(viw.Recreate());
    EXPECT_FALSE(viw.Columns.Sorted());

    TUdfData udf(nullptr);
    EXPECT_FALSE(udf.FreeIt);
    EXPECT_EQ(udf.Arguments.Count(), 0);
}

TEST(Kinds, GeneratorValueHoldsTheWholeSixtyFourBitRange) {
    TGnrData gnr(nullptr);
    EXPECT_EQ(gnr.Value, 0);
    // Both ends of the signed 64-bit range are stored and read back unchanged, so Value is no
    // narrower than int64_t.
    gnr.Value = INT64_MIN;
    EXPECT_EQ(gnr.Value, INT64_MIN);
    gnr.Value = INT64_MAX;
    EXPECT_EQ(gnr.Value, INT64_MAX);
}

TEST(Kinds, DomainAndFunctionOwnATypeDescriptorOfTheirCollection) {
    TObjs objs;
    TDmnData dmn(&objs);
    // Both descriptors exist as soon as their owner is built; the ASSERTs stop the test before a
    // null would be dereferenced.
    ASSERT_NE(dmn.FieldData, nullptr);
    EXPECT_EQ(dmn.FieldData->Objs, &objs);
    // The domain's type is held as a field object of the same collection.
    EXPECT_EQ(dmn.FieldData->ObjType, otField);
    // An unnamed descriptor: its definition is the type and attributes alone.
    EXPECT_EQ(dmn.FieldData->ObjName, "");

    TUdfData udf(&objs);
    ASSERT_NE(udf.Result, nullptr);
    EXPECT_EQ(udf.Result->Objs, &objs);
    // Domain and function each get their own descriptor; none is shared between owners.
    EXPECT_NE(static_cast<TDbObj*>(udf.Result.get()), static_cast<TDbObj*>(dmn.FieldData.get()));
}

TEST(Kinds, EmptyBodiesAreTheExactStandInTexts) {
    // Compared char for char: the leading space and, in the trigger text, the CR LF break are part
    // of the contract.
    EXPECT_EQ(TPrcData::EmptyBody(), " BEGIN EXIT; END");
    EXPECT_EQ(TTrgData::EmptyBody(), " AS Declare variable I integer;\r\nBEGIN I = 0; END");
}

// ---------------------------------------------------------------------------------------------------------
// Owned sub-lists

class KindsOwnership : public ::testing::Test {
protected:
    // The counter is one global shared by every test, so each test in this fixture restarts it at
    // zero before adding counted fields.
    void SetUp() override { gFreedFields = 0; }
    // Declared in the fixture, so it outlives every object the test body builds against it.
    TObjs objs;
};

TEST_F(KindsOwnership, EverySubListFreesItsFieldsWithItsOwner) {
    {
        auto tbl = std::make_unique<TTblData>(&objs);
        tbl->Fields.AddObject("A", counted(&objs, "A"));
        tbl->Fields.AddObject("B", counted(&objs, "B"));

        auto viw = std::make_unique<TViwData>(&objs);
        viw->Columns.AddObject("C", counted(&objs, "C"));

        auto prc = std::make_unique<TPrcData>(&objs);
        prc->InParams.AddObject("I", counted(&objs, "I"));
        prc->OutParams.AddObject("O", counted(&objs, "O"));

        auto idx = std::make_unique<TIdxData>(&objs);
        // An entry with a name but a null object: the owner must skip it when freeing, and it adds
        // nothing to the count.
        idx->Segments.Add("PLAIN"); // a segment without a descriptor
        idx->Segments.AddObject("S", counted(&objs, "S"));

        auto ctr = std::make_unique<TCtrData>(&objs);
        ctr->KeyFields.AddObject("K", counted(&objs, "K"));
        ctr->RefFields.AddObject("R", counted(&objs, "R"));

        auto udf = std::make_unique<TUdfData>(&objs);
        udf->Arguments.AddObject("X", counted(&objs, "X"));
        // Inside the scope every owner is alive, so no field has been freed yet.
        EXPECT_EQ(gFreedFields, 0);
    }
    // Leaving the scope frees each owner, and each owner its sub-lists: 2 table fields + 1 column
    // + 2 parameters + 1 segment + 2 key fields + 1 argument = 9.
    EXPECT_EQ(gFreedFields, 9);
}

TEST_F(KindsOwnership, ClearParamsFreesBothListsAndTheProcedureTakesNewOnes) {
    TPrcData prc(&objs);
    prc.InParams.AddObject("A", counted(&objs, "A"));
    prc.InParams.AddObject("B", counted(&objs, "B"));
    prc.OutParams.AddObject("C", counted(&objs, "C"));
    prc.ClearParams();
    // Two in-parameters and one out-parameter, so 3 fields freed by the one call.
    EXPECT_EQ(gFreedFields, 3);
    EXPECT_EQ(prc.InParams.Count(), 0);
    EXPECT_EQ(prc.OutParams.Count(), 0);
    // The lists are empty now, so the second call frees nothing and the count stays at 3.
    prc.ClearParams(); // twice is harmless
    EXPECT_EQ(gFreedFields, 3);
    prc.InParams.AddObject("N", counted(&objs, "N"));
    // The cleared list indexes from zero again, so the new parameter is InParam(0).
    EXPECT_EQ(prc.InParam(0)->ObjName, "N");
}

TEST_F(KindsOwnership, ObjectsInACollectionFreeTheirFieldsWhenTheCollectionGoes) {
    {
        TObjs coll;
        auto* tbl = new TTblData(&coll);
        tbl->ObjName = "T";
        tbl->Fields.AddObject("A", counted(&coll, "A"));
        // The collection's table list takes ownership of the table under the table's name.
        coll.Tbl.AddObject(tbl->ObjName, tbl);
        auto* dmn = new TDmnData(&coll);
        dmn->ObjName = "D";
        coll.Dmn.AddObject(dmn->ObjName, dmn);
        // Clear frees the table and, through it, its one counted field; the domain holds no
        // counted field, so the count is 1.
        coll.Clear();
        EXPECT_EQ(gFreedFields, 1);
        EXPECT_EQ(coll.Tbl.Count(), 0);

        // After Clear the collection takes new objects; this table is freed with the collection
        // itself at the end of the scope, bringing the count to 2.
        auto* again = new TTblData(&coll);
        again->ObjName = "T";
        again->Fields.AddObject("B", counted(&coll, "B"));
        coll.Tbl.AddObject(again->ObjName, again);
    }
    EXPECT_EQ(gFreedFields, 2);
}

// ---------------------------------------------------------------------------------------------------------
// Builders of sub-objects

TEST(KindsBuilders, TableFieldsKeepTableOrderAndKnowTheirTable) {
    // The table is named before any field is added, so each field is checked to carry ORDERS as
    // its table name.
    TObjs objs;
    TTblData tbl(&objs);
    tbl.ObjName = "ORDERS";
    TFldData* z = tbl.AddField("Z_LAST");
    TFldData* a = tbl.AddField("A_FIRST");
    ASSERT_EQ(tbl.FieldCount(), 2);
    // Declared order, not name order: the CREATE text and the positions follow it.
    EXPECT_EQ(tbl.Field(0), z);
    EXPECT_EQ(tbl.Field(1), a);
    EXPECT_EQ(tbl.Fields.Strings(0), "Z_LAST");
    for (TFldData* f : {z, a}) {
        EXPECT_EQ(f->TblName, "ORDERS");
        EXPECT_EQ(f->Objs, &objs);
    }
    // Lookup ignores case, so a_first finds A_FIRST; an empty name or an unknown one gives null
    // rather than an entry.
    EXPECT_EQ(tbl.FindField("a_first"), a);
    EXPECT_EQ(tbl.FindField("MISSING"), nullptr);
    EXPECT_EQ(tbl.FindField(""), nullptr);
}

TEST(KindsBuilders, ASecondFieldOfTheSameNameIsKeptButNotFound) {
    TTblData tbl(nullptr);
    tbl.ObjName = "T";
    TFldData* first = tbl.AddField("F");
    // AddField does not reject a name already present: f matches F ignoring case, yet a second
    // field is still made.
    TFldData* second = tbl.AddField("f");
    EXPECT_EQ(tbl.FieldCount(), 2);
    EXPECT_NE(first, second);
    // Lookup returns the earlier of the two same-named fields.
    EXPECT_EQ(tbl.FindField("F"), first);
}

TEST(KindsBuilders, ViewColumnsProcedureParametersAndFunctionArguments) {
    TObjs objs;
    TViwData viw(&objs);
    viw.ObjName = "V";
    TFldData* col = viw.AddColumn("C1");
    viw.AddColumn("C0");
    // A view column records the view's name in TblName, as a table field records its table's.
    EXPECT_EQ(col->TblName, "V");
    EXPECT_EQ(viw.ColumnCount(), 2);
    // Index 1 is C0, the second added, so columns keep declared order too.
    EXPECT_EQ(viw.Column(1)->ObjName, "C0");
    EXPECT_EQ(viw.FindColumn("c1"), col);
    EXPECT_EQ(viw.FindColumn("C2"), nullptr);

    TPrcData prc(&objs);
    prc.ObjName = "P";
    TFldData* in = prc.AddInParam("A");
    TFldData* out = prc.AddOutParam("B");
    EXPECT_EQ(in->PrcName, "P");
    EXPECT_EQ(out->PrcName, "P");
    // A parameter is no table field: its description names the procedure, and it has no DROP text.
    EXPECT_EQ(in->TblName, "");
    EXPECT_EQ(prc.InParam(0), in);
    EXPECT_EQ(prc.OutParam(0), out);

    TUdfData udf(&objs);
    // An argument may be unnamed; the returned pointer lets its type and passing style be set
    // afterwards.
    TFldData* arg = udf.AddArgument("");
    arg->FieldType = ftcInteger;
    arg->ByDescriptor = true;
    EXPECT_EQ(udf.Argument(0), arg);
    EXPECT_EQ(arg->Objs, &objs);
}

TEST(KindsBuilders, IndexSegmentsCarryADescriptorOnlyForAnExplicitOrder) {
    TIdxData idx(nullptr);
    idx.TableName = "T";
    // With no order given, only the name is stored; with soDesc or soAsc, a descriptor field is
    // built carrying the order, the segment name and the index's table name.
    idx.AddSegment("A");
    idx.AddSegment("B", soDesc);
    idx.AddSegment("C", soAsc);
    ASSERT_EQ(idx.Segments.Count(), 3);
    // The default-order segment has no descriptor object at all.
    EXPECT_EQ(idx.Segments.Objects(0), nullptr);
    auto* b = idx.Segments.ObjectAs<TFldData>(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SortOrder, soDesc);
    EXPECT_EQ(b->ObjName, "B");
    EXPECT_EQ(b->TblName, "T");
    // Even an explicit ascending order gets a descriptor, so asking for soAsc is not the same as
    // giving no order.
    EXPECT_EQ(idx.Segments.ObjectAs<TFldData>(2)->SortOrder, soAsc);
    // The names of all three segments appear in the text, whatever their descriptors.
    EXPECT_EQ(idx.Segments.Text(), "A\r\nB\r\nC\r\n");
}

// ---------------------------------------------------------------------------------------------------------
// The view recreate flag

TEST(KindsViews, RecreateIsSetOnBothSides) {
    // Each view names the other as its partner, the two-way link between the two sides of a
    // comparison.
    TViwData master(nullptr), target(nullptr);
    master.RefObj = &target;
    target.RefObj = &master;

    // Setting the flag on one view sets it on its partner too.
    master.SetRecreate(true);
    EXPECT_TRUE(master.Recreate());
    EXPECT_TRUE(target.Recreate());

    // Clearing works from either side: clearing the target clears the master as well.
    target.SetRecreate(false);
    EXPECT_FALSE(target.Recreate());
    EXPECT_FALSE(master.Recreate());
}

TEST(KindsViews, RecreateWithoutAViewPartnerChangesOnlyTheView) {
    TViwData alone(nullptr);
    alone.SetRecreate(true);
    EXPECT_TRUE(alone.Recreate());

    // A partner that is not a view (a reader's mistake) is left alone.
    TTblData tbl(nullptr);
    TViwData viw(nullptr);
    // The partner is a table; SetRecreate still sets the flag on the view itself.
    viw.RefObj = &tbl;
    viw.SetRecreate(true);
    EXPECT_TRUE(viw.Recreate());

    // A one-way link: the partner follows, its own (empty) link is not walked.
    TViwData a(nullptr), b(nullptr), c(nullptr);
    a.RefObj = &b;
    b.RefObj = &c;
    // Only one hop is followed: b takes the flag from a, but b's own link to c is not walked, so c
    // stays unset.
    a.SetRecreate(true);
    EXPECT_TRUE(b.Recreate());
    EXPECT_FALSE(c.Recreate());
}

} // namespace
} // namespace varenta
