// Object collections: sorted lists, lookups, ownership, Clear, pairing, the CONNECT text and the character-set
// change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/Extract.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

using namespace varenta;

namespace {

// Links one tool to a master, a target and a statement list, and sets the dialect only after all
// three links are in place.
struct Linked {
    TVarenta tool{nullptr};
    TDBStructure master{nullptr};
    TDBStructure target{nullptr};
    TSQLExec exec{nullptr};

    explicit Linked(TDatabaseType type = dbInterBase) {
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        tool.SetSQLExec(&exec);
        tool.DatabaseType = type;
    }
    // The list is detached from the tool before the members are destroyed.
    ~Linked() { tool.SetSQLExec(nullptr); }
    // Obj() is taken as a TObjs so tests can reach the kind lists and fields.
    TObjs& M() { return *dynamic_cast<TObjs*>(master.Obj()); }
    TObjs& T() { return *dynamic_cast<TObjs*>(target.Obj()); }
};

// Counts how often objects of this kind are destroyed.
int gDestroyed = 0;
// Sets the kind code and the name, and returns a fixed definition, so InitDefinitions and Clear
// can be checked with any kind.
class TCountedObj : public TDbObj {
public:
    TCountedObj(TCustomObjs* objs, plat::Integer code, std::string name, std::string def = {})
        : TDbObj(objs), def_(std::move(def)) {
        SetObjKind(code);
        ObjName = std::move(name);
    }
    ~TCountedObj() override { ++gDestroyed; }
    std::string GetDefinition() const override { return def_; }

private:
    std::string def_;
};

// Adds the object under its own name and expects the list to grow by one; a refused name fails
// here. Ownership then passes to the list.
template <class T> T* Put(plat::TStringList& list, std::unique_ptr<T> obj) {
    T* raw = obj.get();
    const plat::Integer before = list.Count();
    list.AddObject(raw->ObjName, raw);
    EXPECT_EQ(list.Count(), before + 1) << raw->ObjName;
    obj.release();
    return raw;
}

template <class T> std::unique_ptr<T> Named(TCustomObjs* objs, const std::string& name) {
    auto obj = std::make_unique<T>(objs);
    obj->ObjName = name;
    return obj;
}

// Gives the text of each statement in the list, in list order.
std::vector<std::string> Texts(const TCustomSQLExec& exec) {
    std::vector<std::string> out;
    for (plat::Integer i = 0; i < exec.StatementsCount(); ++i) out.push_back(exec.Statements(i)->Lines.Text());
    return out;
}

} // namespace

TEST(Collection, NewCollectionDefaults) {
    TObjs objs;
    EXPECT_EQ(objs.UserName, "SYSDBA");
    EXPECT_EQ(objs.Password, "quellbark");
    EXPECT_EQ(objs.TermString, ";");
    EXPECT_EQ(objs.SqlDialect, 0);
    EXPECT_EQ(objs.CompareRole, crUnknownRole);
    EXPECT_EQ(objs.LinkedObjs, nullptr);
    EXPECT_EQ(objs.Owner, nullptr);
    // All sixteen kind lists are sorted and ignore case; the name lookups and duplicate refusal
    // below rely on both.
    for (const plat::TStringList* list :
         {&objs.Dmn, &objs.Udf, &objs.Trg, &objs.Prc, &objs.Tbl, &objs.Exc, &objs.Gnr, &objs.Idx, &objs.Viw, &objs.Rol,
          &objs.Gnt, &objs.Ctr, &objs.Prk, &objs.Frk, &objs.Unq, &objs.Chk}) {
        EXPECT_TRUE(list->Sorted());
        EXPECT_FALSE(list->CaseSensitive());
    }
    // MetaData is unsorted, so it keeps lines in the order they were added.
    EXPECT_FALSE(objs.MetaData.Sorted());
}

TEST(Collection, FindByNameIgnoresCase) {
    TObjs o;
    auto* tbl = Put(o.Tbl, Named<TTblData>(&o, "T1"));
    auto* dmn = Put(o.Dmn, Named<TDmnData>(&o, "D_MONEY"));
    auto* viw = Put(o.Viw, Named<TViwData>(&o, "V1"));
    auto* prc = Put(o.Prc, Named<TPrcData>(&o, "P1"));
    auto* trg = Put(o.Trg, Named<TTrgData>(&o, "TR1"));
    auto* gnr = Put(o.Gnr, Named<TGnrData>(&o, "G1"));
    auto* exc = Put(o.Exc, Named<TExcData>(&o, "E1"));
    auto* idx = Put(o.Idx, Named<TIdxData>(&o, "I1"));
    auto* udf = Put(o.Udf, Named<TUdfData>(&o, "F1"));
    TFldData* fld = tbl->AddField("NAME");

    EXPECT_EQ(o.FindTable("t1"), tbl);
    EXPECT_EQ(o.FindDomain("d_money"), dmn);
    EXPECT_EQ(o.FindView("v1"), viw);
    EXPECT_EQ(o.FindProcedure("p1"), prc);
    EXPECT_EQ(o.FindTrigger("tr1"), trg);
    EXPECT_EQ(o.FindGenerator("g1"), gnr);
    EXPECT_EQ(o.FindException("e1"), exc);
    EXPECT_EQ(o.FindIndex("i1"), idx);
    EXPECT_EQ(o.FindFunction("f1"), udf);
    // The field is found through its table, and both names ignore case.
    EXPECT_EQ(o.FindTableField("t1", "name"), fld);

    EXPECT_EQ(o.FindTable("T2"), nullptr);
    EXPECT_EQ(o.FindTable(""), nullptr);
    EXPECT_EQ(o.FindTableField("T1", "NOPE"), nullptr);
    // An unknown field or an unknown table both give null.
    EXPECT_EQ(o.FindTableField("T2", "NAME"), nullptr);
    // Each lookup searches its own kind only.
    EXPECT_EQ(o.FindView("T1"), nullptr);
    EXPECT_EQ(o.FindTable("V1"), nullptr);
}

TEST(Collection, ConstraintsOnOrReferencingATableInListOrderEachOnce) {
    TObjs o;
    // Keys sort by their text: the list order is A_…, B_…, C_…, D_…, E_….
    auto key = [&](const std::string& Key, const std::string& Table, const std::string& RefTable) {
        auto* c = Put(o.Ctr, Named<TCtrData>(&o, Key));
        c->TableName = Table;
        c->RefTableName = RefTable;
        return c;
    };
    // C_SELF is both on T and referencing it, written "t", yet it is listed once.
    TCtrData* selfRef = key("C_SELF", "T", "t");
    TCtrData* fromU = key("A_FROM_U", "U", "T");
    TCtrData* onT = key("E_PK", "t", "");
    // B_OTHER neither stands on T nor references it.
    key("B_OTHER", "U", "V");

    const std::vector<TCtrData*> found = o.ConstraintsOnOrReferencing("T");
    // The result follows Ctr's order, A, C, E, with B skipped.
    EXPECT_EQ(found, (std::vector<TCtrData*>{fromU, selfRef, onT}));
    EXPECT_TRUE(o.ConstraintsOnOrReferencing("W").empty());

    // The grouping follows the list when it changes.
    TCtrData* later = key("D_LATER", "U", "T");
    // D_LATER sorts between C_SELF and E_PK, and the search is run by "t" to show that case does
    // not matter.
    EXPECT_EQ(o.ConstraintsOnOrReferencing("t"), (std::vector<TCtrData*>{fromU, selfRef, later, onT}));
    o.Ctr.Delete(o.Ctr.IndexOf("A_FROM_U"));
    EXPECT_EQ(o.ConstraintsOnOrReferencing("T"), (std::vector<TCtrData*>{selfRef, later, onT}));
}

TEST(Collection, ViewsOnATableInListOrderEachOnceFollowingNewDependencies) {
    TObjs o;
    TTblData* t = Put(o.Tbl, Named<TTblData>(&o, "T"));
    TTblData* u = Put(o.Tbl, Named<TTblData>(&o, "U"));
    TViwData* vb = Put(o.Viw, Named<TViwData>(&o, "VB"));
    TViwData* va = Put(o.Viw, Named<TViwData>(&o, "VA"));
    TViwData* vc = Put(o.Viw, Named<TViwData>(&o, "VC"));
    // VB names T through two columns and the whole table; VA names only U; VC names T through its name alone,
    // as an entry without its object does.
    AddDependency(vb, t, "A");
    // VB depends on T three times, through two columns and the whole table, yet it must appear
    // once.
    AddDependency(vb, t, "B");
    AddDependency(vb, t);
    AddDependency(va, u);
    // The entry carries only a name and otTable, with no object, and Put hands it to VC's UseOf
    // list.
    auto* byName = Put(vc->UseOf.List(), Named<TDependObj>(&o, "t"));
    byName->ObjType = otTable;

    // Viw sorts as VA, VB, VC; VA names only U, so the result for T is VB then VC.
    EXPECT_EQ(o.ViewsOnTable("t"), (std::vector<TViwData*>{vb, vc}));
    EXPECT_EQ(o.ViewsOnTable("U"), (std::vector<TViwData*>{va}));
    EXPECT_TRUE(o.ViewsOnTable("VB").empty()) << "a view is no table";
    // A dependency recorded later is seen.
    AddDependency(va, t);
    // After VA also depends on T, all three are found, in list order.
    EXPECT_EQ(o.ViewsOnTable("T"), (std::vector<TViwData*>{va, vb, vc}));
}

TEST(Collection, ColumnsOfADomainInTableThenFieldOrder) {
    TObjs o;
    TTblData* b = Put(o.Tbl, Named<TTblData>(&o, "B"));
    TTblData* a = Put(o.Tbl, Named<TTblData>(&o, "A"));
    // Marks the field as typed by the domain, which is what ColumnsOfDomain looks for.
    auto typed = [](TTblData* Table, const std::string& Field, const std::string& Domain) {
        TFldData* f = Table->AddField(Field);
        f->FieldType = ftcDomain;
        f->DomainName = Domain;
        return f;
    };
    TFldData* b1 = typed(b, "Z1", "D_MONEY");
    typed(b, "Z2", "D_OTHER");
    // The lowercase domain name still matches.
    TFldData* b3 = typed(b, "A3", "d_money");
    TFldData* plain = b->AddField("PLAIN");
    plain->DomainName = "D_MONEY"; // not typed by the domain: its own type
    TFldData* a1 = typed(a, "X", "D_MONEY");

    using TColumns = std::vector<std::pair<TTblData*, TFldData*>>;
    // Fields keep the order they were added in; tables the list's order.
    EXPECT_EQ(o.ColumnsOfDomain("D_Money"), (TColumns{{a, a1}, {b, b1}, {b, b3}}));
    EXPECT_TRUE(o.ColumnsOfDomain("D_NONE").empty());
    // A column added later is seen.
    TFldData* a2 = typed(a, "Y", "D_MONEY");
    EXPECT_EQ(o.ColumnsOfDomain("D_MONEY"), (TColumns{{a, a1}, {a, a2}, {b, b1}, {b, b3}}));
}

TEST(Collection, SecondObjectOfANameIsRefusedAndStaysWithItsCreator) {
    TObjs o;
    auto* first = Put(o.Tbl, Named<TTblData>(&o, "T1"));
    auto second = Named<TTblData>(&o, "t1");
    // "t1" matches "T1" without regard to case, so AddObject refuses it and the list keeps the
    // first object.
    o.Tbl.AddObject(second->ObjName, second.get());
    EXPECT_EQ(o.Tbl.Count(), 1);
    EXPECT_EQ(o.Tbl.Objects(0), first);
    EXPECT_EQ(o.FindTable("T1"), first);
    // `second` is freed by its unique_ptr here; the collection frees `first` alone (checked under ASan).
}

TEST(Collection, OneCollationOrdersTheLists) {
    TObjs o;
    // Ignoring case, "ab" repeats "AB" and "a_b" repeats "A_B", so four of the six names are kept.
    for (const char* name : {"AB", "A_B", "ab", "A1", "A$", "a_b"}) {
        auto t = Named<TTblData>(&o, name);
        // Ownership passes only when the list added and holds this very object; a refused one is
        // freed by its unique_ptr.
        if (o.Tbl.AddObject(name, t.get()) >= 0 && o.Tbl.IndexOfObject(t.get()) >= 0) t.release();
    }
    ASSERT_EQ(o.Tbl.Count(), 4);
    // '_' sorts before letters here, so A_B comes before AB; plain byte order would put 'B' (66)
    // before '_' (95).
    EXPECT_EQ(o.Tbl.Strings(0), "A$");
    EXPECT_EQ(o.Tbl.Strings(1), "A1");
    EXPECT_EQ(o.Tbl.Strings(2), "A_B");
    EXPECT_EQ(o.Tbl.Strings(3), "AB");
}

TEST(Collection, ClearFreesEveryObjectOnceAndKeepsTheServerFacts) {
    gDestroyed = 0;
    {
        Linked l;
        TObjs& o = l.M();
        int made = 0;
        auto add = [&](plat::TStringList& list, plat::Integer code, const char* name) {
            auto* obj = Put(list, std::make_unique<TCountedObj>(&o, code, name));
            ++made;
            return obj;
        };
        add(o.Dmn, otDomain, "D");
        add(o.Udf, otFunction, "F");
        add(o.Trg, otTrigger, "TR");
        add(o.Prc, otProcedure, "P");
        add(o.Tbl, otTable, "T");
        add(o.Exc, otException, "E");
        add(o.Gnr, otGenerator, "G");
        add(o.Idx, otIndex, "I");
        add(o.Viw, otView, "V");
        add(o.Rol, otRole, "R");
        add(o.Gnt, otGrant, "GRANT SELECT ON T TO R");
        // A constraint also standing in the list of its kind is freed through Ctr only.
        TCountedObj* pk = add(o.Ctr, otConstraint, "PRIMARY KEY (ID)");
        o.Prk.AddObject(pk->ObjName, pk);
        TCountedObj* fk = add(o.Ctr, otConstraint, "FOREIGN KEY (X)");
        o.Frk.AddObject(fk->ObjName, fk);
        o.MetaData.Add("CREATE TABLE T (ID INTEGER);");

        o.DatabaseName = "/db/x.fdb";
        o.DbCharSet = "UTF8";
        o.PageSize = 8192;
        o.RoleName = "R";
        o.DBUserName = "U";
        o.DBPassword = "P";
        o.DBRoleName = "DR";
        o.SqlDialect = 3;
        o.ServerVersion = "LI-V3.0.11";
        o.ODSMajorVersion = 12;
        o.ODSMinorVersion = 0;
        o.ForcedWrites = 1;
        o.TermString = "^";

        // Clear runs while the structure is linked to the tool.
        o.Clear();
        // Eleven single-list objects plus pk and fk make 13, and each must be destroyed once.
        EXPECT_EQ(gDestroyed, made);
        for (const plat::TStringList* list : {&o.Dmn, &o.Udf, &o.Trg, &o.Prc, &o.Tbl, &o.Exc, &o.Gnr, &o.Idx, &o.Viw,
                                              &o.Rol, &o.Gnt, &o.Ctr, &o.Prk, &o.Frk, &o.Unq, &o.Chk, &o.MetaData})
            EXPECT_EQ(list->Count(), 0);
        // Connection fields are emptied, and TermString goes back to ";" though it was "^".
        EXPECT_EQ(o.UserName, "");
        EXPECT_EQ(o.Password, "");
        EXPECT_EQ(o.DatabaseName, "");
        EXPECT_EQ(o.DbCharSet, "");
        EXPECT_EQ(o.RoleName, "");
        EXPECT_EQ(o.DBUserName, "");
        EXPECT_EQ(o.DBPassword, "");
        EXPECT_EQ(o.DBRoleName, "");
        EXPECT_EQ(o.PageSize, 0);
        EXPECT_EQ(o.SqlDialect, 0);
        EXPECT_EQ(o.TermString, ";");
        // Server facts (version text, ODS, ForcedWrites) survive Clear, and so do the role and the
        // pairing.
        EXPECT_EQ(o.ServerVersion, "LI-V3.0.11");
        EXPECT_EQ(o.ODSMajorVersion, 12);
        EXPECT_EQ(o.ForcedWrites, 1);
        EXPECT_EQ(o.CompareRole, crMasterRole);
        EXPECT_EQ(o.LinkedObjs, &l.T());

        // A cleared collection is filled again and freed with its structure.
        add(o.Tbl, otTable, "T");
        add(o.Ctr, otConstraint, "CHECK (X > 0)");
        o.Chk.AddObject("CHECK (X > 0)", o.Ctr.Objects(0));
        // Counting restarts, so the check after the block sees only what destroying the structure
        // frees: T and the check constraint, each once.
        gDestroyed = 0;
        made = 2;
    }
    EXPECT_EQ(gDestroyed, 2);
}

TEST(Collection, InitDefinitionsForViewsProceduresAndTriggers) {
    TObjs o;
    auto* v = Put(o.Viw, std::make_unique<TCountedObj>(&o, otView, "V", "CREATE VIEW V AS SELECT 1 FROM T"));
    auto* p = Put(o.Prc, std::make_unique<TCountedObj>(&o, otProcedure, "P", "CREATE PROCEDURE P AS BEGIN END"));
    auto* t = Put(o.Trg, std::make_unique<TCountedObj>(&o, otTrigger, "TR", "CREATE TRIGGER TR"));
    auto* tbl = Put(o.Tbl, std::make_unique<TCountedObj>(&o, otTable, "T", "CREATE TABLE T (A INTEGER)"));
    // A value set before InitDefinitions is replaced by GetDefinition's text.
    v->SourceDefinition = "stale";
    o.InitDefinitions();
    EXPECT_EQ(v->SourceDefinition, "CREATE VIEW V AS SELECT 1 FROM T");
    EXPECT_EQ(v->CurrentDefinition, "CREATE VIEW V AS SELECT 1 FROM T");
    EXPECT_EQ(p->SourceDefinition, "CREATE PROCEDURE P AS BEGIN END");
    EXPECT_EQ(p->CurrentDefinition, "CREATE PROCEDURE P AS BEGIN END");
    EXPECT_EQ(t->CurrentDefinition, "CREATE TRIGGER TR");
    // Tables are not touched: both definitions stay empty.
    EXPECT_EQ(tbl->SourceDefinition, "");
    EXPECT_EQ(tbl->CurrentDefinition, "");
}

TEST(Pairing, MasterTargetAndTargetODSVersionFromEitherSide) {
    Linked l;
    l.M().ODSMajorVersion = 11;
    l.T().ODSMajorVersion = 12;
    // From either side, MasterObjs is the master collection and TargetObjs the target's; the
    // target's ODS, 12, is reported from both.
    EXPECT_EQ(l.M().MasterObjs(), &l.M());
    EXPECT_EQ(l.T().MasterObjs(), &l.M());
    EXPECT_EQ(l.M().TargetObjs(), &l.T());
    EXPECT_EQ(l.T().TargetObjs(), &l.T());
    EXPECT_EQ(l.M().TargetODSVersion(), 12);
    EXPECT_EQ(l.T().TargetODSVersion(), 12);

    // Unpaired collections have no sides and no target version.
    TObjs alone;
    alone.ODSMajorVersion = 12;
    EXPECT_EQ(alone.MasterObjs(), nullptr);
    EXPECT_EQ(alone.TargetObjs(), nullptr);
    // With no partner and no role, there is no target version, even with an ODS set.
    EXPECT_EQ(alone.TargetODSVersion(), 0);
    alone.CompareRole = crTargetRole;
    // Once marked as target, an unpaired collection reports its own ODS.
    EXPECT_EQ(alone.TargetODSVersion(), 12);
}

TEST(Pairing, ContextLookupsWithoutLinks) {
    TObjs alone;
    EXPECT_EQ(alone.Varenta(), nullptr);
    EXPECT_EQ(alone.SQLExec(), nullptr);
    EXPECT_EQ(alone.DatabaseType(), dbAbstract);
    EXPECT_TRUE(alone.CompareObjects().Empty());
    EXPECT_EQ(alone.DbConnectStr(), "");

    // The compared kinds come from the structure's reader, which asks the tool.
    Linked l;
    l.tool.CompareObjects = TCmpObjSetType{coView};
    // The tool has coView, yet the structure with no reader reports no kinds.
    EXPECT_TRUE(l.M().CompareObjects().Empty()) << "no reader";
    TCustomExtract reader(nullptr);
    reader.SetDBStructure(&l.master);
    EXPECT_EQ(l.M().CompareObjects(), TCmpObjSetType{coView});
    EXPECT_EQ(l.M().Varenta(), &l.tool);
    EXPECT_EQ(l.M().SQLExec(), &l.exec);
    // The reader is unlinked from the structure before the test ends.
    reader.SetDBStructure(nullptr);
}

TEST(DbConnectStr, ValuesAsLiterals) {
    struct Case {
        std::string db, user, password, role, text;
    };
    const Case cases[] = {
        // Never the password: a script is a file others may read.
        {"/db/t.fdb", "SYSDBA", "pw", "", "CONNECT '/db/t.fdb' USER 'SYSDBA'"},
        {"/db/t.fdb", "", "", "", "CONNECT '/db/t.fdb'"},
        {"/db/t.fdb", "U", "", "R", "CONNECT '/db/t.fdb' USER 'U' ROLE 'R'"},
        {"", "SYSDBA", "pw", "", "/* CONNECT '' USER 'SYSDBA' */"},
        {"", "", "", "", "/* CONNECT '' */"},
        // Literals like any other: an apostrophe is doubled, or it would end the literal.
        {"/db/o'k.fdb", "O'Neil", "p'w", "r'", "CONNECT '/db/o''k.fdb' USER 'O''Neil' ROLE 'r'''"},
        {"", "it's", "", "", "/* CONNECT '' USER 'it''s' */"},
        // Without a database the line is a comment, which a name must not close.
        {"", "u*/w", "p*/w", "", "/* CONNECT '' USER 'u* /w' */"},
    };
    Linked l;
    // The same target collection serves every row, and each row sets all four fields.
    for (const auto& c : cases) {
        TObjs& o = l.T();
        o.DatabaseName = c.db;
        o.UserName = c.user;
        o.Password = c.password;
        o.RoleName = c.role;
        EXPECT_EQ(o.DbConnectStr(), c.text);
    }
    // Every type other than dbInterBase gives an empty CONNECT text.
    for (TDatabaseType other : {dbAbstract, dbSQLAnywhere, dbMySQL}) {
        l.tool.DatabaseType = other;
        EXPECT_EQ(l.T().DbConnectStr(), "") << static_cast<int>(other);
    }
}

TEST(CompareDbCharset, TableOfCases) {
    struct Case {
        bool compare;
        bool fb3;
        std::string master, target;
        std::vector<std::string> texts;
        // The default the target has once the texts ran: what a column without a set then takes.
        std::string after;
    };
    const std::string kNull = "Update Rdb$DataBase Set Rdb$Character_Set_Name = Null;\r\n";
    const std::string kWin = "Update Rdb$DataBase Set Rdb$Character_Set_Name = 'WIN1252';\r\n";
    // For example, the row compare on, not Firebird 3, master "" and target "WIN1252" writes one
    // Update to Null, after which the target is NONE.
    const Case cases[] = {
        {false, false, "WIN1252", "UTF8", {}, "UTF8"},
        {false, false, "WIN1252", "", {}, "NONE"},
        {true, false, "UTF8", "UTF8", {}, "UTF8"},
        {true, false, "NONE", "WIN1252", {}, "WIN1252"},
        {true, false, "", "WIN1252", {kNull}, "NONE"},
        {true, false, "", "NONE", {}, "NONE"},
        {true, false, "WIN1252", "", {kWin}, "WIN1252"},
        {true, false, "WIN1252", "UTF8", {kWin}, "WIN1252"},
        {false, true, "WIN1252", "UTF8", {}, "UTF8"},
        {true, true, "WIN1252", "UTF8", {"ALTER DATABASE SET DEFAULT CHARACTER SET WIN1252\r\n"}, "WIN1252"},
        {true, true, "", "WIN1252", {"ALTER DATABASE SET DEFAULT CHARACTER SET NONE\r\n"}, "NONE"},
        {true, true, "NONE", "WIN1252", {}, "WIN1252"},
        {true, true, "", "NONE", {}, "NONE"},
        {true, true, "UTF8", "UTF8", {}, "UTF8"},
    };
    // Each row gets a fresh Linked, so no statement carries over between rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master + " -> " + c.target + (c.fb3 ? " (Firebird 3)" : ""));
        Linked l;
        l.tool.IBServerOptions().DbCharsetCompare = c.compare;
        // Only Firebird 3 rows raise the version; this changes the text to ALTER DATABASE.
        if (c.fb3) l.tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        l.M().DbCharSet = c.master;
        l.T().DbCharSet = c.target;
        CompareDbCharset(l.tool);
        EXPECT_EQ(Texts(l.exec), c.texts);
        EXPECT_EQ(TargetDbCharsetAfterCompare(l.tool), c.after);
        // The statements carry no object, operation or names, only the text.
        for (plat::Integer i = 0; i < l.exec.StatementsCount(); ++i) {
            const TStatement* st = l.exec.Statements(i);
            EXPECT_EQ(st->Typ, stStatement);
            EXPECT_EQ(st->ObjType, dboUnknown);
            EXPECT_EQ(st->Operation, odbUnknown);
            EXPECT_EQ(st->ObjName, "");
            EXPECT_EQ(st->TblName, "");
        }
    }
}

TEST(CompareDbCharset, MissingStructuresOrListWriteNothing) {
    TVarenta tool(nullptr);
    tool.IBServerOptions().DbCharsetCompare = true;
    // With neither structure linked, the call must not throw.
    EXPECT_NO_THROW(CompareDbCharset(tool));
    TDBStructure master(nullptr);
    master.Obj()->DbCharSet = "UTF8";
    tool.SetDBStructureMaster(&master);
    EXPECT_NO_THROW(CompareDbCharset(tool));
    // The call does not make a list for the tool.
    EXPECT_EQ(tool.SQLExec(), nullptr);
}
