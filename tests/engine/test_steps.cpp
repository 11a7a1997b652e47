// The create and drop steps of the schema objects: each object once per run, prerequisites before it, dependants
// before its drop; the field, table and constraint forms of those steps; handlers that throw in the middle.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"
#include "tests/support/Expect.h"

using namespace varenta;

namespace {

using Texts = std::vector<std::string>;

const std::string Connect = "CONNECT '/d/t.fdb' USER 'SYSDBA'";

// The comment above a drop that deletes data, as a target that cannot count (these rigs have no counter) gets it.
std::string TableNote(const std::string& Table) {
    // Builds the InterBase form of the note; under SQL Anywhere the same words come as one line
    // starting with "% " and no comment markers, as AnIndexOnADroppedFieldGoesFirst expects.
    return "/* Drop of table " + Table + " deletes its rows (not counted: the target is a script) */";
}
// Same form as TableNote, naming the column as Table.Field. For example, ("T", "F") gives the note
// that precedes "ALTER TABLE T DROP F".
std::string ColumnNote(const std::string& Table, const std::string& Field) {
    return "/* Drop of column " + Table + "." + Field +
           " deletes its values that are not null (not counted: the target is a script) */";
}

// A tool with a master and a target structure and its statement list, as the phases of a run see them.
struct Rig : vtest::ComparisonRig {
    // Calls EnsureSQLExec at construction, before any test reaches List(). The type defaults to
    // InterBase, whose expected texts carry the Connect line.
    explicit Rig(TDatabaseType type = dbInterBase) : ComparisonRig(type) { tool.EnsureSQLExec(); }

    // Dereferences the i-th statement without a range check, so tests that read a position first
    // check the count or the whole list of texts.
    TStatement& At(plat::Integer i) { return *List().Statements(i); }

    // Every statement's text without its final line break.
    Texts Statements() {
        // Only trailing CR and LF are stripped. "CREATE TABLE T(A INTEGER,\r\nC ...)" keeps its
        // inner break, and a statement made only of line breaks comes out as "", the empty entries
        // in the expected lists.
        Texts out;
        for (plat::Integer i = 0; i < List().StatementsCount(); ++i) {
            std::string text = List().Statements(i)->Text();
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
            out.push_back(text);
        }
        return out;
    }
};

// Adds an object to a collection list, which owns it from then on.
template <class T> T* Put(plat::TStringList& list, std::unique_ptr<T> obj, const std::string& key = {}) {
    // The raw pointer is taken first and ownership is released only after AddObject returns, so
    // the object is still deleted if AddObject throws.
    T* raw = obj.get();
    // With no key given, the object's own name is the list key. Key() passes the constraint's ADD
    // text instead, so an unnamed constraint still gets a non-empty key.
    list.AddObject(key.empty() ? raw->ObjName : key, raw);
    obj.release();
    return raw;
}

// Fields are added in the order given, so Field(0) is the first name in integerFields.
TTblData* Table(TObjs& objs, const std::string& name, const std::vector<std::string>& integerFields) {
    TTblData* t = vtest::build::Table(objs, name);
    for (const std::string& f : integerFields) t->AddField(f)->FieldType = ftcInteger;
    return t;
}

// Builds a one-segment index that objs.Idx owns under its name and that points back at the table
// by name.
TIdxData* Index(TObjs& objs, const std::string& name, TTblData& table, const std::string& field) {
    auto i = std::make_unique<TIdxData>(&objs);
    i->ObjName = name;
    i->TableName = table.ObjName;
    i->AddSegment(field);
    TIdxData* idx = Put(objs.Idx, std::move(i));
    // As the readers record index segments: on the field object.
    AddDependencyOnce(idx, &table, field);
    return idx;
}

// ObjName and ConstraintName both get name. The list key is the separate key argument, and the
// tests give a master and a target foreign key the same key text.
TCtrData* Key(TObjs& objs, plat::Byte kind, const std::string& name, const std::string& table, const std::string& key) {
    auto c = std::make_unique<TCtrData>(&objs);
    c->Kind = kind;
    c->ObjName = name;
    c->ConstraintName = name;
    c->TableName = table;
    return Put(objs.Ctr, std::move(c), key);
}

// Searches user.UseOf linearly for the entry whose DependObj is used. It returns nullptr when
// there is none, and the tests dereference the result, so the dependency must have been added.
TDependObj* UseOfEntry(const TDbObj& user, const TDbObj& used) {
    for (plat::Integer i = 0; i < user.UseOf.Count(); ++i)
        if (auto* e = user.UseOf.ObjectAs<TDependObj>(i); e && e->DependObj == &used) return e;
    return nullptr;
}

// Kinds whose texts come later, with fixed texts so that their steps show.
class TTestDomain : public TDmnData {
public:
    using TDmnData::TDmnData;
    std::string GetDefinition() const override { return "CREATE DOMAIN " + ObjName + " AS INTEGER"; }
};

// These overrides produce "CREATE PROCEDURE " + name + " AS" + Body, so the bodies in the tests
// begin with a space or a line break. Expected texts such as "ALTER PROCEDURE P AS BEGIN EXIT;
// END" follow this pattern with the body the run puts in place.
class TTestProcedure : public TPrcData {
public:
    using TPrcData::TPrcData;
    std::string GetCreateSQL() const override { return "CREATE PROCEDURE " + ObjName + " AS" + Body; }
    std::string GetAlterSQL() const override { return "ALTER PROCEDURE " + ObjName + " AS" + Body; }
};

class TTestTrigger : public TTrgData {
public:
    using TTrgData::TTrgData;
    // No separator is added after the name, so a trigger Body carries its own leading " AS ...".
    // The emptied trigger is expected as "ALTER TRIGGER TR" followed directly by EmptyBody().
    std::string GetAlterSQL() const override { return "ALTER TRIGGER " + ObjName + Body; }
};

// ---------------------------------------------------------------------------------------------------------
// Idempotence

TEST(Steps, CreatingTwiceWritesOnce) {
    // T exists only in the master, so it is created whole. U exists in both, so only its new field
    // B is added.
    Rig rig;
    TTblData* t = Table(rig.M(), "T", {"A"});
    t->SetDescription("the table");
    TTblData* u = Table(rig.M(), "U", {"A"});
    // U is in the target too: its field B is what is missing there.
    Table(rig.T(), "U", {"A"});
    TFldData* b = u->AddField("B");
    b->FieldType = ftcVarChar;
    b->Length = 10;
    b->SetDescription("the field");

    // The second round must add nothing: after the first round, the created flags of T, its fields
    // and B stop every step from writing again.
    for (int round = 0; round < 2; ++round) {
        t->CreateDependDef();
        b->CreateDependDef();
    }
    ASSERT_EQ(rig.List().StatementsCount(), 4) << "the table's description comes with the table phase";
    const Texts all = rig.Statements();
    // The empty entry follows the CREATE TABLE. The fourth statement carries B's description and
    // is checked by its fields, not by text.
    EXPECT_EQ(Texts(all.begin(), all.begin() + 3),
              (Texts{"CREATE TABLE T(A INTEGER)", "", "ALTER TABLE U ADD B VARCHAR(10)"}));
    EXPECT_EQ(rig.At(3).DescObjName, "U");
    EXPECT_EQ(rig.At(3).DescFldName, "B");
    EXPECT_EQ(rig.At(3).Description, "the field");
    EXPECT_EQ(rig.At(0).ObjType, dboTable);
    EXPECT_EQ(rig.At(0).Operation, odbCreate);
    EXPECT_EQ(rig.At(2).ObjType, dboField);
    EXPECT_EQ(rig.At(2).ObjName, "B");
    EXPECT_EQ(rig.At(2).TblName, "U") << "a field's statement names its table";
    EXPECT_TRUE(t->ObjCreated() && t->Field(0)->ObjCreated()) << "the CREATE TABLE text holds the field";
    EXPECT_TRUE(b->ObjCreated());
    EXPECT_FALSE(b->NeedCreate);
}

// The master holds both T and G, so the target's objects are kept. Matching ignores case: target
// "t" pairs with master "T".
TEST(Steps, DroppingWhatTheMasterKeepsWritesNothing) {
    Rig rig;
    Table(rig.M(), "T", {"A"});
    TTblData* t = Table(rig.T(), "t", {"A"}); // letter case does not matter
    auto g = std::make_unique<TGnrData>(&rig.M());
    g->ObjName = "G";
    Put(rig.M().Gnr, std::move(g));
    auto tg = std::make_unique<TGnrData>(&rig.T());
    tg->ObjName = "G";
    TGnrData* targetGenerator = Put(rig.T().Gnr, std::move(tg));
    TIdxData* idx = Index(rig.T(), "I", *t, "A");

    // Neither drop may reach the table's index or write a note.
    t->DropDependDef();
    targetGenerator->DropDependDef();
    EXPECT_TRUE(rig.Statements().empty());
    EXPECT_FALSE(t->ObjDropped());
    EXPECT_FALSE(idx->ObjDropped()) << "nothing of the table is touched";
}

TEST(Steps, DroppingTwiceWritesOnce) {
    Rig rig;
    TTblData* t = Table(rig.T(), "T", {"A"});
    Index(rig.T(), "I", *t, "A");
    // A second call on a dropped table adds no statement and no second warning.
    t->DropDependDef();
    t->DropDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{Connect, "DROP INDEX I", TableNote("T"), "DROP TABLE T"}));
    EXPECT_EQ(rig.At(3).ObjType, dboTable);
    EXPECT_EQ(rig.At(3).Operation, odbDrop);
    EXPECT_EQ(rig.tool.WrnScript().Count(), 1) << "one warning for the one drop";
    EXPECT_TRUE(t->ObjDropped());
    EXPECT_FALSE(t->ObjCreated());
    EXPECT_TRUE(t->Field(0)->ObjDropped()) << "the fields go with their table";
}

// ---------------------------------------------------------------------------------------------------------
// Dependants before a drop

TEST(Steps, AnIndexOnADroppedFieldGoesFirst) {
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    TTblData* t = Table(rig.T(), "T", {"A", "F"});
    TIdxData* idx = Index(rig.T(), "I", *t, "F");
    Index(rig.T(), "J", *t, "A");

    TFldData* f = t->FindField("F");
    f->DropDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{Connect, "DROP INDEX I", ColumnNote("T", "F"), "ALTER TABLE T DROP F"}));
    EXPECT_EQ(rig.At(1).ObjType, dboIndex);
    EXPECT_EQ(rig.At(3).ObjType, dboField);
    EXPECT_EQ(rig.At(3).TblName, "T");
    EXPECT_TRUE(idx->ObjDropped());
    // The master table of the same name is what gets marked, not the target's table.
    EXPECT_TRUE(m->NeedPositionUpdate) << "the master's field order is written again";

    // Under SQL Anywhere the index goes without a CONNECT.
    Rig other(dbSQLAnywhere);
    // The same drop with the target type set to SQL Anywhere.
    TTblData* t2 = Table(other.T(), "T", {"F"});
    Index(other.T(), "I", *t2, "F");
    t2->Field(0)->DropDependDef();
    // The note becomes a "% " line rather than a comment.
    EXPECT_EQ(other.Statements(), (Texts{"DROP INDEX I",
                                         "% Drop of column T.F deletes its values that are not null (not "
                                         "counted: the target is a script)",
                                         "ALTER TABLE T DROP F"}));
}

TEST(Steps, DroppingATableFindsItsIndicesInEveryNewModel) {
    // Models built one after the other may reuse the same memory; each drop must see its own indices.
    for (const char* name : {"T1", "T2", "T3"}) {
        // A fresh rig each round, so each model is built and dropped in turn.
        Rig rig;
        TTblData* other = Table(rig.T(), "OTHER", {"A"});
        TTblData* t = Table(rig.T(), name, {"A"});
        // The unrelated table's index is added first. The drop must choose indices by their table,
        // so only I_ plus the dropped table's name appears.
        Index(rig.T(), "I_OTHER", *other, "A");
        Index(rig.T(), std::string("I_") + name, *t, "A");
        t->DropDependDef();
        EXPECT_EQ(rig.Statements(), (Texts{Connect, std::string("DROP INDEX I_") + name, TableNote(name),
                                           std::string("DROP TABLE ") + name}))
            << name;
    }
}

// Neither table is in the master. T_ONE has no index, so its drop writes no Connect line.
TEST(Steps, AnIndexAddedBetweenTwoTableDropsIsSeen) {
    Rig rig;
    TTblData* first = Table(rig.T(), "T_ONE", {"A"});
    TTblData* second = Table(rig.T(), "T_TWO", {"A"});
    Index(rig.T(), "I1", *second, "A");
    first->DropDependDef();
    // I2 is added after the first drop. The second drop must still find it, and each index drop
    // here gets its own Connect line.
    Index(rig.T(), "I2", *second, "A");
    second->DropDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{TableNote("T_ONE"), "DROP TABLE T_ONE", Connect, "DROP INDEX I1", Connect,
                                       "DROP INDEX I2", TableNote("T_TWO"), "DROP TABLE T_TWO"}));
}

// The same computed field C exists on both sides with different expressions.
TEST(Steps, ComputedFieldWithAChangedExpressionIsDroppedAndAddedAgain) {
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    TTblData* t = Table(rig.T(), "T", {"A"});
    TFldData* c = m->AddField("C");
    c->ComputedSource = "(A + 2)";
    TFldData* tc = t->AddField("C");
    tc->ComputedSource = "(A + 1)";
    // Both fields are marked created, as if already matched, so only the changed expression can
    // cause the drop and add.
    c->SetObjCreated(true); // paired by the preparation
    tc->SetObjCreated(true);

    // The target's field goes, and with it the master's field counts as missing.
    tc->DropDependDef();
    EXPECT_FALSE(c->ObjCreated());
    EXPECT_TRUE(c->ObjDropped());
    // The add uses the master's expression. Neither the drop of the computed field nor the add
    // carries a data note.
    c->CreateDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{"ALTER TABLE T DROP C", "ALTER TABLE T ADD C COMPUTED BY (A + 2)"}));
    EXPECT_TRUE(m->NeedPositionUpdate);
}

// C reads A and B. Dropping A must first drop C, with a comment naming both fields.
TEST(Steps, AComputedFieldThatUsesADroppedFieldGoesFirstAndOnce) {
    Rig rig;
    Table(rig.M(), "T", {"K"});
    TTblData* t = Table(rig.T(), "T", {"K", "A", "B"});
    TFldData* c = t->AddField("C");
    c->ComputedSource = "(A + B)";
    AddDependencyOnce(c, t, "A");
    AddDependencyOnce(c, t, "B");

    t->FindField("A")->DropDependDef();
    // C is already gone, so dropping B writes only B's note and drop: C is not dropped twice.
    t->FindField("B")->DropDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{"/* Drop T(C) for drop T(A) */", "ALTER TABLE T DROP C", ColumnNote("T", "A"),
                                       "ALTER TABLE T DROP A", ColumnNote("T", "B"), "ALTER TABLE T DROP B"}));
}

// V depends on the whole table, not on field F. W has no dependency.
TEST(Steps, ViewsUsingTheTableOfADroppedFieldAreDropped) {
    Rig rig;
    TTblData* t = Table(rig.T(), "T", {"A", "F"});
    auto v = std::make_unique<TViwData>(&rig.T());
    v->ObjName = "V";
    TViwData* view = Put(rig.T().Viw, std::move(v));
    AddDependencyOnce(view, t);
    auto w = std::make_unique<TViwData>(&rig.T());
    w->ObjName = "W";
    TViwData* unrelated = Put(rig.T().Viw, std::move(w));

    // Dropping F drops V and clears V's pending use entry on T. W stays, and the field's own drop
    // is still written last.
    t->FindField("F")->DropDependDef();
    EXPECT_TRUE(view->ObjDropped());
    EXPECT_FALSE(UseOfEntry(*view, *t)->Pending);
    EXPECT_FALSE(unrelated->ObjDropped());
    EXPECT_EQ(rig.Statements().back(), "ALTER TABLE T DROP F");
}

// P and TR both use field F. They are emptied with ALTER statements, not dropped, and this happens
// before the column goes.
TEST(Steps, ProceduresAndTriggersThatUseADroppedFieldAreEmptied) {
    Rig rig;
    TTblData* t = Table(rig.T(), "T", {"A", "F"});
    auto p = std::make_unique<TTestProcedure>(&rig.T());
    p->ObjName = "P";
    p->Body = " BEGIN SUSPEND; END";
    TPrcData* proc = Put(rig.T().Prc, std::move(p));
    auto mp = std::make_unique<TTestProcedure>(&rig.M());
    mp->ObjName = "P";
    TPrcData* masterProc = Put(rig.M().Prc, std::move(mp));
    auto tr = std::make_unique<TTestTrigger>(&rig.T());
    tr->ObjName = "TR";
    tr->RelationName = "T";
    tr->Body = " AS BEGIN NEW.F = 1; END";
    TTrgData* trigger = Put(rig.T().Trg, std::move(tr));
    TFldData* f = t->FindField("F");
    // The dependencies point at the field F of table T, as for index segments.
    AddDependencyOnce(proc, t, "F");
    AddDependencyOnce(trigger, t, "F");

    f->DropDependDef();
    EXPECT_EQ(
        rig.Statements(),
        (Texts{"/* Empty P for drop T(F) */", "/* AssignEmptyBody proc */", "ALTER PROCEDURE P AS BEGIN EXIT; END",
               "ALTER TRIGGER TR" + TTrgData::EmptyBody(), ColumnNote("T", "F"), "ALTER TABLE T DROP F"}));
    // The procedure's ALTER comes after two comment lines, so it is the third statement; the
    // trigger's ALTER comes right after it.
    EXPECT_EQ(rig.At(2).Typ, stProcedure);
    EXPECT_EQ(rig.At(2).Operation, odbEmpty);
    EXPECT_EQ(rig.At(3).Typ, stTrigger);
    EXPECT_EQ(rig.At(3).Operation, odbEmpty);
    // Only the master's P is marked; the target's P keeps its emptied body.
    EXPECT_TRUE(masterProc->NeedRestore) << "the master's procedure gets its body back later";
    EXPECT_FALSE(UseOfEntry(*proc, *f)->Pending);
    EXPECT_EQ(trigger->Body, TTrgData::EmptyBody());
}

// U's computed field C reads table T. T is not in the master, so T is dropped, and C must go
// first.
TEST(Steps, AComputedFieldOfAnotherTableGoesBeforeTheTableItUses) {
    Rig rig;
    Table(rig.M(), "U", {"A"});
    TTblData* t = Table(rig.T(), "T", {"X"});
    TTblData* u = Table(rig.T(), "U", {"A"});
    TFldData* c = u->AddField("C");
    c->ComputedSource = "((SELECT COUNT(*) FROM T))";
    AddDependencyOnce(c, t);

    t->DropDependDef();
    // The computed field's drop carries no note; the table's drop does.
    EXPECT_EQ(rig.Statements(), (Texts{"ALTER TABLE U DROP C", TableNote("T"), "DROP TABLE T"}));
    EXPECT_TRUE(rig.M().FindTable("U")->NeedPositionUpdate);
}

// F is dropped from the target, and N is new in the master.
TEST(Steps, EntriesWithoutTheirObjectAreLeftAlone) {
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    TTblData* t = Table(rig.T(), "T", {"A", "F"});
    TFldData* f = t->FindField("F");
    TFldData* n = m->AddField("N");
    n->FieldType = ftcInteger;
    // As a reader could leave them: a name, no object.
    for (TDbObj* obj : {static_cast<TDbObj*>(f), static_cast<TDbObj*>(n)}) {
        // Each field gets a dangling entry in both directions. The entry keeps a name and type but
        // no DependObj, and its list owns it once released.
        for (TDependList* list : {&obj->UseIn, &obj->UseOf}) {
            auto e = std::make_unique<TDependObj>(obj->Objs);
            e->ObjName = "GONE";
            e->ObjType = otView;
            list->AddObject("GONE", e.get());
            e.release();
        }
    }
    f->DropDependDef();
    n->CreateDependDef();
    // The dangling entries add nothing: only the field's own steps are written.
    EXPECT_EQ(rig.Statements(), (Texts{ColumnNote("T", "F"), "ALTER TABLE T DROP F", "ALTER TABLE T ADD N INTEGER"}));
}

// ---------------------------------------------------------------------------------------------------------
// Prerequisites before a create

TEST(Steps, ANewTableLeavesDeferredComputedFieldsForLater) {
    // With DeferComputed set, the CREATE TABLE omits the computed field C, and C stays not
    // created.
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    TFldData* c = m->AddField("C");
    c->ComputedSource = "(A + 1)";
    m->DeferComputed = true;
    m->CreateDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{"CREATE TABLE T(A INTEGER)", ""}));
    EXPECT_TRUE(m->Field(0)->ObjCreated());
    EXPECT_FALSE(c->ObjCreated());

    // Once no longer deferred, the table, created now, adds what it left out.
    m->DeferComputed = false;
    // T is already created, so this call only adds the field it left out, with an ALTER.
    m->CreateDependDef();
    EXPECT_EQ(rig.Statements().back(), "ALTER TABLE T ADD C COMPUTED BY (A + 1)");

    // Without deferral, the computed field goes into the CREATE text, joined to A by ",\r\n".
    Rig whole;
    TTblData* w = Table(whole.M(), "T", {"A"});
    w->AddField("C")->ComputedSource = "(A + 1)";
    w->CreateDependDef();
    EXPECT_EQ(whole.Statements(), (Texts{"CREATE TABLE T(A INTEGER,\r\nC COMPUTED BY (A + 1))", ""}));
    EXPECT_TRUE(w->Field(1)->ObjCreated()) << "in the CREATE text";
}

// P has a description, two input parameters and one output parameter. Only A and R have
// descriptions of their own.
TEST(Steps, CreatingAProcedureWritesItsDescriptionsAndATriggerRemembersItsBody) {
    Rig rig;
    auto p = std::make_unique<TTestProcedure>(&rig.M());
    p->ObjName = "P";
    p->Body = " BEGIN END";
    p->SetDescription("proc");
    p->AddInParam("A")->SetDescription("in a");
    p->AddInParam("B");
    p->AddOutParam("R")->SetDescription("out r");
    TPrcData* proc = Put(rig.M().Prc, std::move(p));
    proc->CreateDependDef();
    // One create and three descriptions. B has none, so it gets no statement.
    ASSERT_EQ(rig.List().StatementsCount(), 4);
    EXPECT_EQ(rig.At(0).Typ, stProcedure);
    EXPECT_EQ(rig.At(0).Operation, odbCreate);
    // An empty field name marks the procedure's own description. Entry i-1 belongs to statement i,
    // so statement 1 is P, 2 is A and 3 is R.
    const std::vector<std::pair<std::string, std::string>> described = {{"", "proc"}, {"A", "in a"}, {"R", "out r"}};
    for (plat::Integer i = 1; i < 4; ++i) {
        EXPECT_EQ(rig.At(i).DescObjName, "P");
        EXPECT_EQ(rig.At(i).DescFldName, described[i - 1].first);
        EXPECT_EQ(rig.At(i).Description, described[i - 1].second);
    }

    auto tr = std::make_unique<TTestTrigger>(&rig.M());
    tr->ObjName = "TR";
    tr->Body = " AS BEGIN END";
    TTrgData* trigger = Put(rig.M().Trg, std::move(tr));
    // The dependency makes P a user of TR, so after the create the entry in TR's UseIn must no
    // longer be pending.
    AddDependencyOnce(proc, trigger); // any user of the trigger
    trigger->CreateDependDef();
    // The trigger records the body it was created with.
    EXPECT_EQ(trigger->CreatedBody, " AS BEGIN END");
    EXPECT_FALSE(trigger->UseIn.ObjectAs<TDependObj>(0)->Pending);
    EXPECT_TRUE(trigger->ObjCreated());
}

// T is in both models. U and domain D are only in the master, and D is flagged to be created.
TEST(Steps, WhatAFieldUsesIsCreatedFirst) {
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    TTblData* u = Table(rig.M(), "U", {"X"});
    auto d = std::make_unique<TTestDomain>(&rig.M());
    d->ObjName = "D";
    d->NeedCreate = true;
    TDmnData* domain = Put(rig.M().Dmn, std::move(d));

    TFldData* byDomain = m->AddField("B");
    byDomain->FieldType = ftcDomain;
    byDomain->DomainName = "D";
    TFldData* computed = m->AddField("C");
    computed->ComputedSource = "((SELECT COUNT(*) FROM U))";
    AddDependencyOnce(computed, u);
    // A use of the field's own table is not a prerequisite, so it creates nothing.
    AddDependencyOnce(computed, m, "A"); // its own table: no prerequisite

    // Adding B first writes the domain it uses. Adding C first creates table U with its trailing
    // empty entry.
    byDomain->CreateDependDef();
    computed->CreateDependDef();
    EXPECT_EQ(rig.Statements(),
              (Texts{"CREATE DOMAIN D AS INTEGER", "ALTER TABLE T ADD B D", "CREATE TABLE U(X INTEGER)", "",
                     "ALTER TABLE T ADD C COMPUTED BY ((SELECT COUNT(*) FROM U))"}));
    EXPECT_TRUE(domain->ObjCreated());
    EXPECT_FALSE(UseOfEntry(*computed, *u)->Pending);
}

// P is only in the master, and computed field C selects from it.
TEST(Steps, AProcedureNeededEarlyIsCreatedEmpty) {
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    auto p = std::make_unique<TTestProcedure>(&rig.M());
    p->ObjName = "P";
    p->Body = " BEGIN SUSPEND; END";
    TPrcData* proc = Put(rig.M().Prc, std::move(p));
    TFldData* c = m->AddField("C");
    c->ComputedSource = "((SELECT X FROM P))";
    AddDependencyOnce(c, proc);

    // The field create makes P first with an EXIT body and operation odbEmptyCreate. This keeps
    // the create from depending on whatever P's real body uses.
    c->CreateDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{"CREATE PROCEDURE P AS\r\n BEGIN EXIT; END",
                                       "ALTER TABLE T ADD C COMPUTED BY ((SELECT X FROM P))"}));
    EXPECT_EQ(rig.At(0).Operation, odbEmptyCreate);
    EXPECT_EQ(rig.At(0).Typ, stProcedure);
    EXPECT_EQ(proc->Body, " BEGIN SUSPEND; END") << "the real body stays for the restore";
    EXPECT_TRUE(proc->NeedRestore);
    EXPECT_TRUE(proc->ObjCreated());
}

// T exists in both. C1 reads only its own table; C2 reads U, which exists only in the master.
TEST(Steps, ComputedFieldsOfAnExistingTableWaitForWhatTheyUse) {
    Rig rig;
    TTblData* m = Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    TTblData* u = Table(rig.M(), "U", {"X"});
    TFldData* ready = m->AddField("C1");
    ready->ComputedSource = "(A + 1)";
    TFldData* waiting = m->AddField("C2");
    waiting->ComputedSource = "((SELECT COUNT(*) FROM U))";
    AddDependencyOnce(waiting, u);

    m->DeferComputed = true;
    // While deferred, the create writes nothing for the already existing T.
    m->CreateDependDef();
    EXPECT_TRUE(rig.Statements().empty()) << "deferred";
    m->DeferComputed = false;
    // After deferral ends, only C1 is added. C2 stays not created, and this table step does not
    // create U for it, unlike a field create.
    m->CreateDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{"ALTER TABLE T ADD C1 COMPUTED BY (A + 1)"}));
    EXPECT_FALSE(waiting->ObjCreated());
}

// ---------------------------------------------------------------------------------------------------------
// Constraints

TEST(Steps, ConstraintDropTexts) {
    // what labels the failure message, name is ConstraintName, generated is GeneratedName and text
    // is the expected drop text.
    struct Case {
        const char* what;
        const char* name;
        const char* generated;
        const char* table;
        const char* text;
    };
    // An own name wins over the server-made one. The table "order" and the name "fk t" both come
    // out in double quotes, and a key with neither name gives an empty text.
    const Case cases[] = {
        {"own name", "PK_T", "", "T", "ALTER TABLE T DROP CONSTRAINT PK_T"},
        {"server-made name", "", "INTEG_12", "T", "ALTER TABLE T DROP CONSTRAINT INTEG_12"},
        {"own name wins", "FK_T", "INTEG_12", "T", "ALTER TABLE T DROP CONSTRAINT FK_T"},
        {"names quoted for the dialect", "fk t", "", "order", "ALTER TABLE \"order\" DROP CONSTRAINT \"fk t\""},
        {"no name at all", "", "", "T", ""},
    };
    Rig rig;
    for (const Case& c : cases) {
        // A key on the stack that belongs to no list: only GetDropSQL is checked.
        TCtrData key(&rig.T());
        key.ConstraintName = c.name;
        key.GeneratedName = c.generated;
        key.TableName = c.table;
        EXPECT_EQ(key.GetDropSQL(), c.text) << c.what;
    }
}

// FK_C on C depends on PK_P on P. The master keeps FK_C but has no PK_P.
TEST(Steps, APrimaryKeyGoesAfterTheForeignKeysOnIt) {
    Rig rig;
    TCtrData* pk = Key(rig.T(), ckPrimaryKey, "PK_P", "P", "ALTER TABLE P ADD CONSTRAINT PK_P PRIMARY KEY (ID)");
    const std::string fkKey = "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (P_ID) REFERENCES P(ID)";
    TCtrData* fk = Key(rig.T(), ckForeignKey, "FK_C", "C", fkKey);
    TCtrData* masterFk = Key(rig.M(), ckForeignKey, "FK_C", "C", fkKey);
    AddDependencyOnce(fk, pk);

    // The second call writes nothing. One Connect line covers both drops, and the foreign key goes
    // before the key it references.
    pk->DropDependDef();
    pk->DropDependDef();
    EXPECT_EQ(rig.Statements(),
              (Texts{Connect, "ALTER TABLE C DROP CONSTRAINT FK_C", "ALTER TABLE P DROP CONSTRAINT PK_P"}));
    EXPECT_EQ(rig.At(1).ObjType, dboFKey);
    EXPECT_EQ(rig.At(2).ObjType, dboPKey);
    EXPECT_EQ(rig.At(2).Operation, odbDrop);
    EXPECT_TRUE(fk->ObjDropped() && pk->ObjDropped());
    EXPECT_TRUE(masterFk->ObjDropped()) << "the constraint phase writes the foreign key again";
}

// SQL Anywhere target, unnamed unique key: only the server-made name is known.
TEST(Steps, UnnamedConstraintDropsCarryTheirServerName) {
    Rig rig(dbSQLAnywhere);
    TCtrData* uq = Key(rig.T(), ckUnique, "", "T", "ALTER TABLE T ADD UNIQUE (A)");
    uq->GeneratedName = "INTEG_7";
    uq->DropDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{"ALTER TABLE T DROP CONSTRAINT INTEG_7"})) << "no CONNECT outside InterBase";
    // The statement is named after GeneratedName, since ObjName is empty.
    EXPECT_EQ(rig.At(0).ObjName, "INTEG_7");
    EXPECT_EQ(rig.At(0).ObjType, dboUnique);
}

// UQ_F depends on field F, so dropping F drops the key first through its own drop, with the
// Connect line.
TEST(Steps, AKeyOnADroppedFieldGoesThroughItsOwnDrop) {
    Rig rig;
    TTblData* t = Table(rig.T(), "T", {"ID", "F"});
    TCtrData* uq = Key(rig.T(), ckUnique, "UQ_F", "T", "ALTER TABLE T ADD CONSTRAINT UQ_F UNIQUE (F)");
    AddDependencyOnce(uq, t, "F");
    t->FindField("F")->DropDependDef();
    EXPECT_EQ(rig.Statements(),
              (Texts{Connect, "ALTER TABLE T DROP CONSTRAINT UQ_F", ColumnNote("T", "F"), "ALTER TABLE T DROP F"}));
    EXPECT_TRUE(uq->ObjDropped());
}

// ---------------------------------------------------------------------------------------------------------
// Handlers that throw

TEST(Steps, AHandlerThatThrowsKeepsWhatWasWrittenAndTheNextRunGoesOn) {
    // The handler throws only for statements of field type. The index drop is written before the
    // field's note and drop.
    Rig rig;
    TTblData* t = Table(rig.T(), "T", {"A", "F"});
    TIdxData* idx = Index(rig.T(), "I", *t, "F");
    TFldData* f = t->FindField("F");
    // The handler gets each statement as it is added, along with an accept flag that it can clear.
    rig.List().OnStatementAdd = TStatementAddEvent::Function([](TStatement* st, bool&) {
        if (st->ObjType == dboField) throw plat::Exception("host said no");
    });

    EXPECT_EQ(vtest::MessageOf<plat::Exception>([&] { f->DropDependDef(); }), "host said no");
    // Neither the note nor the field drop stays, and no warning is counted for the refused drop.
    EXPECT_EQ(rig.Statements(), (Texts{Connect, "DROP INDEX I"})) << "the note of the refused drop goes with it";
    EXPECT_EQ(rig.tool.WrnScript().Count(), 0);
    EXPECT_TRUE(idx->ObjDropped());
    EXPECT_FALSE(f->ObjDropped()) << "the field is not gone";

    // Once the host agrees, only what is left is written: the index is not dropped twice.
    rig.List().OnStatementAdd = {};
    // The retry skips the index, which is already marked dropped, and writes only the note and the
    // field drop.
    f->DropDependDef();
    EXPECT_EQ(rig.Statements(), (Texts{Connect, "DROP INDEX I", ColumnNote("T", "F"), "ALTER TABLE T DROP F"}));
    EXPECT_EQ(rig.tool.WrnScript().Count(), 1);
    EXPECT_TRUE(f->ObjDropped());

    // The same for a create: the table is not marked created when its statement was refused by an exception.
    TTblData* m = Table(rig.M(), "N", {"A"});
    rig.List().OnStatementAdd = TStatementAddEvent::Function([](TStatement* st, bool&) {
        if (st->ObjType == dboTable) throw plat::Exception("not now");
    });
    EXPECT_EQ(vtest::MessageOf<plat::Exception>([&] { m->CreateDependDef(); }), "not now");
    EXPECT_FALSE(m->ObjCreated());
    rig.List().OnStatementAdd = {};
    m->CreateDependDef();
    // Six statements: the four from the drops, then CREATE TABLE N and its trailing empty entry.
    EXPECT_EQ(rig.Statements().size(), 6u);
    EXPECT_EQ(rig.Statements()[4], "CREATE TABLE N(A INTEGER)");
}

TEST(Steps, ARefusedStatementStillCountsTheObjectAsHandled) {
    // A host that declines a statement (without throwing) has decided; the run does not ask again.
    Rig rig;
    // T is only in the target, and the handler declines every statement without throwing.
    TTblData* t = Table(rig.T(), "T", {"A"});
    rig.List().OnStatementAdd = TStatementAddEvent::Function([](TStatement*, bool& accept) { accept = false; });
    t->DropDependDef();
    // Declining counts as handled: T is marked dropped, and neither its note nor its drop is kept.
    EXPECT_TRUE(t->ObjDropped());
    EXPECT_TRUE(rig.Statements().empty());
}

} // namespace
