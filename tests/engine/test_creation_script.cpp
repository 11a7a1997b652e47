// The creation script of one structure: its header entries, the sections in their order with their separators and
// descriptions, terminators on every statement, procedures and views in an order the server can run, and the
// tool's description mode left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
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
#include "engine/model/ViwData.h"
#include "tests/engine/ComparisonRig.h"

namespace varenta {
namespace {

using Texts = std::vector<std::string>;

// Stand-ins for the texts of the kinds whose own texts are not the subject here.
class TTextView : public TViwData {
public:
    using TViwData::TViwData;
    // Gives each view a fixed, predictable text so that entries can be found by exact match. The
    // script adds the terminator, so view VZ appears as "CREATE VIEW VZ AS SELECT 1 FROM
    // RDB$DATABASE;".
    std::string GetDefinition() const override { return "CREATE VIEW " + ObjName + " AS " + SelectText; }
};

// The body set by AddProcedure begins with "\r\n", so " AS" joined straight to it yields "CREATE
// PROCEDURE P AS\r\nBEGIN SUSPEND; END". In the InterBase form the script then adds "\r\n^".
class TTextProcedure : public TPrcData {
public:
    using TPrcData::TPrcData;
    std::string GetDefinition() const override { return "CREATE PROCEDURE " + ObjName + " AS" + Body; }
    // The tests look for the real body in this ALTER form. The CREATE form is expected only with
    // the emptied body " BEGIN EXIT; END".
    std::string GetAlterSQL() const override { return "ALTER PROCEDURE " + ObjName + " AS" + Body; }
};

class TTextTrigger : public TTrgData {
public:
    using TTrgData::TTrgData;
    // An empty RelationName yields "CREATE TRIGGER X FOR " plus the body. The trigger test expects
    // such a trigger to be left out and warned about instead.
    std::string GetDefinition() const override { return "CREATE TRIGGER " + ObjName + " FOR " + RelationName + Body; }
};

class TTextRole : public TRolData {
public:
    using TRolData::TRolData;
    // No terminator of its own. The roles test expects the script to give "CREATE ROLE R1;".
    std::string GetCreateSQL() const override { return "CREATE ROLE " + ObjName; }
};

class TTextGrant : public TGntData {
public:
    using TGntData::TGntData;
    // ObjName is what is granted and the grantee is always U, so the entry for R1 is "GRANT R1 TO
    // U;".
    std::string GetCreateSQL() const override { return "GRANT " + ObjName + " TO U"; }
};

class TThrowingException : public TExcData {
public:
    using TExcData::TExcData;
    // Throws on every request for its text, so a test can check which settings the extraction
    // restores when a definition fails part way.
    std::string GetDefinition() const override { throw std::runtime_error("no text"); }
};

// The unique_ptr guards the new object until AddObject is reached. The pointer is then handed to
// List under Name, which is both the list key and ObjName, and kept as a raw pointer so the caller
// can go on setting fields.
template <class K> K* AddTo(plat::TStringList& List, TObjs& Objs, const std::string& Name) {
    auto obj = std::make_unique<K>(&Objs);
    obj->ObjName = Name;
    K* raw = obj.get();
    List.AddObject(Name, obj.release());
    return raw;
}

TDmnData* AddDomain(TObjs& Objs, const std::string& Name) {
    TDmnData* d = AddTo<TDmnData>(Objs.Dmn, Objs, Name);
    // An integer domain, so its create entry is exactly "CREATE DOMAIN D AS INTEGER;".
    d->FieldData->FieldType = ftcInteger;
    return d;
}

TTextView* AddView(TObjs& Objs, const std::string& Name, const std::vector<std::string>& Uses = {}) {
    TTextView* v = AddTo<TTextView>(Objs.Viw, Objs, Name);
    v->SelectText = "SELECT 1 FROM RDB$DATABASE";
    for (const std::string& used : Uses) {
        // Each used name is looked up among views first, then among procedures, so whatever it
        // names must be added before this view. The cast gives both branches of the conditional
        // one type.
        TViwData* u = Objs.FindView(used);
        AddDependencyOnce(v, u ? static_cast<TDbObj*>(u) : Objs.FindProcedure(used));
    }
    return v;
}

TTextProcedure* AddProcedure(TObjs& Objs, const std::string& Name) {
    TTextProcedure* p = AddTo<TTextProcedure>(Objs.Prc, Objs, Name);
    // The leading "\r\n" puts the body on its own line after "AS".
    p->Body = "\r\nBEGIN SUSPEND; END";
    return p;
}

// A structure with its comparison tool, as a host reaches the creation script.
struct ScriptRig : vtest::ComparisonRig {
    // Defaults to InterBase at Firebird 1.5. Name and user are cleared so that each test sets
    // exactly the header fields it checks.
    explicit ScriptRig(TDatabaseType Type = dbInterBase, TIBSQLServerVersionType Version = st_FireBird_15)
        : ComparisonRig(Type) {
        tool.IBServerOptions().SetSQLServerVersion(Version);
        M().DatabaseName.clear();
        M().UserName.clear();
    }
    Texts Script() {
        // Extracts again on every call, so a test may change the header fields and call Script()
        // again, as HeaderEntries does three times. The entries are copied out of MetaData.
        M().ExtractMetadata();
        Texts out;
        for (plat::Integer i = 0; i < M().MetaData.Count(); ++i) out.push_back(M().MetaData.Strings(i));
        return out;
    }
};

long IndexOf(const Texts& Script, const std::string& Entry) {
    // Position of the first entry equal to Entry as a whole, including its line breaks and
    // terminator, or -1 when there is none.
    const auto it = std::find(Script.begin(), Script.end(), Entry);
    return it == Script.end() ? -1 : static_cast<long>(it - Script.begin());
}

TEST(CreationScript, AnEmptyStructureGivesItsSeparatorsOnly) {
    TObjs objs;
    // Dialect 0 and no database name, without a comparison tool.
    objs.SqlDialect = 0;
    objs.DatabaseName.clear();
    objs.ExtractMetadata();
    // Ten entries, every one empty: only the section separators remain when there is nothing to
    // write.
    EXPECT_EQ(objs.MetaData.Count(), 10);
    for (plat::Integer i = 0; i < objs.MetaData.Count(); ++i) EXPECT_EQ(objs.MetaData.Strings(i), "") << i;
}

TEST(CreationScript, HeaderEntries) {
    ScriptRig rig;
    rig.M().DatabaseName = "/d/x.fdb";
    rig.M().PageSize = 4096;
    // With only name and page size set, entry 2 is the CREATE DATABASE, with the page size on its
    // own line and ";" after it.
    EXPECT_EQ(rig.Script().at(2), "CREATE DATABASE '/d/x.fdb'\r\nPAGE_SIZE 4096;");

    rig.M().UserName = "SYSDBA";
    rig.M().Password = "pw";
    rig.M().DbCharSet = "UTF8";
    rig.M().ODSMajorVersion = 12;
    rig.M().ServerVersion = "LI-V3.0.11";
    Texts script = rig.Script();
    // No SET NAMES when the texts' set is unknown: they reach the server as bytes, as from the script read.
    EXPECT_EQ(script.at(0), "");
    // Entry 1 holds the dialect, and entry 2 gains the USER line and the default set. The password
    // set above appears in none of the expected entries.
    EXPECT_EQ(script.at(1), "SET SQL DIALECT 3;\r\n");
    EXPECT_EQ(script.at(2),
              "CREATE DATABASE '/d/x.fdb'\r\n USER 'SYSDBA'\r\nPAGE_SIZE 4096  DEFAULT CHARACTER SET UTF8;");
    // The ODS major version 12 is written as "12.0".
    EXPECT_EQ(script.at(3), "/* Server Version: LI-V3.0.11.  ODS Version: 12.0. */");

    // The texts are literals and a comment: none of them may end early.
    rig.M().DatabaseName = "/d/o'k.fdb";
    rig.M().UserName = "O'Neil";
    // Each single quote inside a literal is doubled, as in '/d/o''k.fdb' and 'O''Neil'.
    rig.M().Password = "p';--";
    rig.M().ServerVersion = "V*/ DROP";
    const Texts hostile = rig.Script();
    EXPECT_EQ(hostile.at(2), "CREATE DATABASE '/d/o''k.fdb'\r\n USER 'O''Neil'\r\nPAGE_SIZE 4096  "
                             "DEFAULT CHARACTER SET UTF8;");
    EXPECT_EQ(hostile.at(3), "/* Server Version: V* / DROP.  ODS Version: 12.0. */");

    // The texts' set and the database's default are two things: UTF-8 texts for a WIN1251 database.
    rig.M().TextCharSet = "UTF8";
    rig.M().DbCharSet = "WIN1251";
    script = rig.Script();
    // Once TextCharSet is set, entry 0 carries SET NAMES for it, while the CREATE DATABASE keeps
    // the database's own default set.
    EXPECT_EQ(script.at(0), "SET NAMES UTF8;\r\n");
    EXPECT_EQ(script.at(2), "CREATE DATABASE '/d/o''k.fdb'\r\n USER 'O''Neil'\r\nPAGE_SIZE 4096  "
                            "DEFAULT CHARACTER SET WIN1251;");
}

TEST(CreationScript, SectionsWithDescriptionsInTheDescribeFormAndTheModeBackAfterwards) {
    ScriptRig rig;
    // udSysTables is the mode the tool must have again after the extraction, checked at the end of
    // this test.
    rig.tool.IBServerOptions().UpdateDescriptionMode = udSysTables;
    TDmnData* d = AddDomain(rig.M(), "D");
    d->SetDescription("dom");
    TTblData* t = AddTo<TTblData>(rig.M().Tbl, rig.M(), "T");
    t->SetDescription("tab");
    for (const char* name : {"A", "B", "C"}) {
        TFldData* f = t->AddField(name);
        f->FieldType = ftcInteger;
    }
    t->Field(0)->SetDescription("first");
    // Field B has no description and gets no DESCRIBE entry. The apostrophe here must come out
    // doubled as 'third''s'.
    t->Field(2)->SetDescription("third's");
    TTextProcedure* plain = AddProcedure(rig.M(), "PLAIN");
    // The parameter is described but its procedure is not. The expectations below show that no
    // DESCRIBE entry is written for it.
    plain->AddInParam("X")->SetDescription("lost without the procedure's own");
    TTextProcedure* described = AddProcedure(rig.M(), "DESCRIBED");
    described->SetDescription("proc");
    described->AddOutParam("Y")->SetDescription("out");

    const Texts script = rig.Script();
    const long domain = IndexOf(script, "CREATE DOMAIN D AS INTEGER;");
    ASSERT_GE(domain, 0);
    EXPECT_EQ(script[domain + 1], "");
    // The domain's DESCRIBE sits between two empty entries right after its CREATE and ends with
    // ";", outside any SET TERM.
    EXPECT_EQ(script[domain + 2], "DESCRIBE DOMAIN D\r\n'dom';");
    EXPECT_EQ(script[domain + 3], "");
    const long table = IndexOf(script, "CREATE TABLE T(A INTEGER,\r\nB INTEGER,\r\nC INTEGER);");
    ASSERT_GE(table, 0);
    // After the table come its own DESCRIBE, then those of A and C in field order, then one empty
    // entry.
    EXPECT_EQ(Texts(script.begin() + table + 1, script.begin() + table + 5),
              (Texts{"DESCRIBE TABLE T\r\n'tab';", "DESCRIBE FIELD A TABLE T\r\n'first';",
                     "DESCRIBE FIELD C TABLE T\r\n'third''s';", ""}));
    // A procedure without a description of its own: neither its parameters' nor an empty entry.
    const long p = IndexOf(script, "ALTER PROCEDURE PLAIN AS\r\nBEGIN SUSPEND; END\r\n^");
    ASSERT_GE(p, 1);
    // The entry before PLAIN's body is the empty one that closes the described procedure's
    // descriptions.
    EXPECT_EQ(script[p - 1], "") << "after the described procedure";
    // PLAIN is followed directly by the terminator switch back to ";", with no description entries
    // between.
    EXPECT_EQ(script[p + 1], "SET TERM ; ^\r\n");
    EXPECT_EQ(udSysTables, rig.tool.IBServerOptions().UpdateDescriptionMode);
    // Both the tool's description mode and the structure's terminator are as they were before the
    // extraction.
    EXPECT_EQ(rig.M().TermString, ";");
}

TEST(CreationScript, ProcedureDescriptionsFollowTheirProcedure) {
    ScriptRig rig;
    TTextProcedure* p = AddProcedure(rig.M(), "P");
    p->SetDescription("proc");
    p->AddInParam("X")->SetDescription("in");
    p->AddOutParam("Y")->SetDescription("out");
    p->AddOutParam("Z");
    const Texts script = rig.Script();
    const long alter = IndexOf(script, "ALTER PROCEDURE P AS\r\nBEGIN SUSPEND; END\r\n^");
    ASSERT_GE(alter, 0);
    // Inside SET TERM each DESCRIBE ends with "\r\n^" instead of ";". Z has no description and is
    // skipped, and an empty entry comes before the terminator switch.
    EXPECT_EQ(Texts(script.begin() + alter + 1, script.begin() + alter + 6),
              (Texts{"DESCRIBE PROCEDURE P\r\n'proc'\r\n^", "DESCRIBE PARAMETER X PROCEDURE P\r\n'in'\r\n^",
                     "DESCRIBE PARAMETER Y PROCEDURE P\r\n'out'\r\n^", "", "SET TERM ; ^\r\n"}));
}

TEST(CreationScript, Fb3FormsDescribeByCommentOn) {
    // At Firebird 3 the DESCRIBE forms give way to COMMENT ON ... IS, ending with ";".
    ScriptRig rig(dbInterBase, st_FireBird_3x);
    AddDomain(rig.M(), "D")->SetDescription("dom");
    TTblData* t = AddTo<TTblData>(rig.M().Tbl, rig.M(), "T");
    t->AddField("A")->FieldType = ftcInteger;
    t->Field(0)->SetDescription("it's");
    AddView(rig.M(), "V")->SetDescription("view");
    const Texts script = rig.Script();
    EXPECT_GE(IndexOf(script, "COMMENT ON DOMAIN D IS 'dom';"), 0);
    // A column is named as TABLE.COLUMN, and the quote is doubled inside the literal.
    EXPECT_GE(IndexOf(script, "COMMENT ON COLUMN T.A IS 'it''s';"), 0);
    EXPECT_GE(IndexOf(script, "COMMENT ON VIEW V IS 'view';"), 0);
}

// Generators, roles and the database have no DESCRIBE form: servers with COMMENT ON (Firebird 2 and 3) describe
// them by it, older ones not at all.
TEST(CreationScript, GeneratorsRolesAndTheDatabaseAreDescribedWhereTheServerHasCommentOn) {
    const std::string db = "COMMENT ON DATABASE IS 'База ''x''';";
    const std::string gen = "COMMENT ON SEQUENCE G IS 'it''s';";
    const std::string role = "COMMENT ON ROLE \"my role\" IS 'Роль';";
    // Only st_FireBird_15 lacks COMMENT ON here, so commentOn is true for the other two versions.
    for (TIBSQLServerVersionType version : {st_FireBird_3x, st_FireBird_2x, st_FireBird_15}) {
        ScriptRig rig(dbInterBase, version);
        rig.M().DbDescription = "База 'x'";
        AddTo<TGnrData>(rig.M().Gnr, rig.M(), "G")->Description = "it's";
        // The role name holds a space and is written quoted. R has no description and serves as a
        // marker right after it.
        AddTo<TRolData>(rig.M().Rol, rig.M(), "my role")->Description = "Роль";
        AddTo<TRolData>(rig.M().Rol, rig.M(), "R");
        const Texts script = rig.Script();
        const long g = IndexOf(script, "CREATE GENERATOR G;");
        const long r = IndexOf(script, "CREATE ROLE \"my role\";");
        ASSERT_GE(g, 0);
        ASSERT_GE(r, 0);
        const bool commentOn = version != st_FireBird_15;
        // The database's in the header, before every object.
        const long d = IndexOf(script, db);
        // The database comment, when written, comes before the generator. At 1.5 it must be
        // absent.
        EXPECT_EQ(d >= 0 && d < g, commentOn) << d;
        // At 1.5 the entry after the generator is the empty separator, not a comment.
        EXPECT_EQ(script.at(g + 1), commentOn ? gen : "") << static_cast<int>(version);
        EXPECT_EQ(script.at(r + 1), commentOn ? role : "CREATE ROLE R;") << static_cast<int>(version);
        // The comment entry, when present, pushes R one place further.
        EXPECT_EQ(script.at(commentOn ? r + 2 : r + 1), "CREATE ROLE R;");
    }
}

TEST(CreationScript, RolesAndGrantsEndWithTheTerminator) {
    ScriptRig rig;
    AddTo<TTextRole>(rig.M().Rol, rig.M(), "R1");
    AddTo<TTextRole>(rig.M().Rol, rig.M(), "R2");
    AddTo<TTextGrant>(rig.M().Gnt, rig.M(), "R1");
    const Texts script = rig.Script();
    const long r1 = IndexOf(script, "CREATE ROLE R1;");
    ASSERT_GE(r1, 0);
    // The two roles, a separator, the grant and a closing separator are the last five entries of
    // the script, each statement ending with ";".
    EXPECT_EQ(Texts(script.begin() + r1, script.end()),
              (Texts{"CREATE ROLE R1;", "CREATE ROLE R2;", "", "GRANT R1 TO U;", ""}));
}

// Views after the views and procedures they use; procedures created empty before the views, their bodies after.
TEST(CreationScript, InterBaseOrderLetsEveryStatementFindWhatItUses) {
    ScriptRig rig;
    // Neither procedure has output parameters. A_CALLER is checked below for the empty and the
    // real body.
    AddProcedure(rig.M(), "A_CALLER");
    AddProcedure(rig.M(), "B_CALLEE");
    AddView(rig.M(), "VZ");
    AddView(rig.M(), "VB", {"VZ"});
    // VA uses a view and a procedure, VB uses VZ, and VC uses nothing. The views are added in an
    // order that already satisfies these uses.
    AddView(rig.M(), "VA", {"VB", "B_CALLEE"});
    AddView(rig.M(), "VC");
    const Texts script = rig.Script();

    // Each procedure is first created with the body " BEGIN EXIT; END", so views that use it can
    // be created before its real body exists.
    const long emptyA = IndexOf(script, "CREATE PROCEDURE A_CALLER AS\r\n BEGIN EXIT; END\r\n^");
    const long emptyB = IndexOf(script, "CREATE PROCEDURE B_CALLEE AS\r\n BEGIN EXIT; END\r\n^");
    ASSERT_GE(emptyA, 1);
    // The emptied procedures stand together inside one SET TERM ^ ; ... SET TERM ; ^ block.
    EXPECT_EQ(script[emptyA - 1], "SET TERM ^ ;\r\n");
    EXPECT_EQ(emptyB, emptyA + 1);
    EXPECT_EQ(script[emptyB + 1], "SET TERM ; ^\r\n");
    std::vector<long> views;
    for (const char* v : {"VZ", "VB", "VA", "VC"})
        views.push_back(IndexOf(script, std::string("CREATE VIEW ") + v + " AS SELECT 1 FROM RDB$DATABASE;"));
    EXPECT_GT(views[0], emptyB);
    // The views appear in the order they were added, VZ, VB, VA, VC, all after the emptied
    // procedures.
    EXPECT_TRUE(std::is_sorted(views.begin(), views.end()));
    // The entry after the first view is a bare line break.
    EXPECT_EQ(script[views[0] + 1], "\r\n");
    const long alterA = IndexOf(script, "ALTER PROCEDURE A_CALLER AS\r\nBEGIN SUSPEND; END\r\n^");
    EXPECT_GT(alterA, views.back());
    // A_CALLER's real body comes only as an ALTER after every view. No CREATE with the real body
    // is written.
    EXPECT_EQ(IndexOf(script, "CREATE PROCEDURE A_CALLER AS\r\nBEGIN SUSPEND; END\r\n^"), -1);
}

// The server makes every index active: an inactive one is switched off right after its CREATE.
TEST(CreationScript, AnInactiveIndexIsSwitchedOffAfterItsCreate) {
    ScriptRig rig;
    for (const char* name : {"I_OFF", "I_ON"}) {
        TIdxData* i = AddTo<TIdxData>(rig.M().Idx, rig.M(), name);
        i->TableName = "T";
        i->AddSegment("A");
        // Only I_ON is active.
        i->Active = std::string(name) == "I_ON";
    }
    const Texts script = rig.Script();
    const long off = IndexOf(script, "CREATE INDEX I_OFF ON T(A);");
    ASSERT_GE(off, 0);
    // The switch-off follows its CREATE directly, and the active index gets none.
    EXPECT_EQ(script[off + 1], "ALTER INDEX I_OFF INACTIVE;");
    EXPECT_EQ(IndexOf(script, "ALTER INDEX I_ON INACTIVE;"), -1);
}

// A view over a selectable procedure needs the procedure's real body (with SUSPEND) before it; the body is written
// once, and a procedure without output parameters waits for the procedures section.
TEST(CreationScript, AViewOverASelectableProcedureGetsTheProceduresBodyFirst) {
    ScriptRig rig;
    TTextProcedure* selectable = AddProcedure(rig.M(), "P_ROWS");
    // The output parameter makes P_ROWS selectable. P_PLAIN has none.
    selectable->AddOutParam("X")->FieldType = ftcInteger;
    AddProcedure(rig.M(), "P_PLAIN");
    AddView(rig.M(), "V1", {"P_ROWS", "P_PLAIN"});
    AddView(rig.M(), "V2", {"P_ROWS"});
    const Texts script = rig.Script();
    const std::string alterRows = "ALTER PROCEDURE P_ROWS AS\r\nBEGIN SUSPEND; END\r\n^";
    const long body = IndexOf(script, alterRows);
    const long v1 = IndexOf(script, "CREATE VIEW V1 AS SELECT 1 FROM RDB$DATABASE;");
    ASSERT_GE(body, 0);
    EXPECT_LT(body, v1);
    // P_ROWS's real body is written once, before V1, and is not repeated in the procedures
    // section.
    EXPECT_EQ(std::count(script.begin(), script.end(), alterRows), 1);
    // P_PLAIN, having no output parameters, keeps its real body for the procedures section after
    // both views.
    EXPECT_GT(IndexOf(script, "ALTER PROCEDURE P_PLAIN AS\r\nBEGIN SUSPEND; END\r\n^"),
              IndexOf(script, "CREATE VIEW V2 AS SELECT 1 FROM RDB$DATABASE;"));
}

TEST(CreationScript, OtherDatabaseTypesKeepTheViewOrderAndWriteProceduresOnce) {
    // SQL Anywhere instead of InterBase.
    ScriptRig rig(dbSQLAnywhere);
    AddProcedure(rig.M(), "P");
    AddView(rig.M(), "VB");
    AddView(rig.M(), "VA", {"VB"});
    const Texts script = rig.Script();
    EXPECT_LT(IndexOf(script, "CREATE VIEW VB AS SELECT 1 FROM RDB$DATABASE;"),
              IndexOf(script, "CREATE VIEW VA AS SELECT 1 FROM RDB$DATABASE;"));
    // No SET TERM entry is written for this database type.
    EXPECT_EQ(IndexOf(script, "SET TERM ^ ;\r\n"), -1);
    // A body ends at a "go" line, as in the update script: its own ";" cannot end it.
    EXPECT_GE(IndexOf(script, "CREATE PROCEDURE P AS\r\nBEGIN SUSPEND; END\r\ngo\r\n"), 0);
    // Only one entry mentions the procedure: no emptied create and no later ALTER.
    EXPECT_EQ(std::count_if(script.begin(), script.end(),
                            [](const std::string& e) { return e.find("PROCEDURE P") != std::string::npos; }),
              1);
}

TEST(CreationScript, ViewsUsingEachOtherAreEachWrittenOnce) {
    ScriptRig rig;
    TTextView* a = AddView(rig.M(), "VA");
    AddView(rig.M(), "VB", {"VA"});
    // VA and VB now use each other, and VA also uses itself. Each must still be written exactly
    // once.
    AddDependencyOnce(a, rig.M().FindView("VB"));
    AddDependencyOnce(a, a);
    const Texts script = rig.Script();
    for (const char* v : {"VA", "VB"})
        EXPECT_EQ(std::count(script.begin(), script.end(),
                             std::string("CREATE VIEW ") + v + " AS SELECT 1 FROM RDB$DATABASE;"),
                  1);
}

TEST(CreationScript, ATriggerWithoutTableIsLeftOutWithAWarning) {
    ScriptRig rig;
    TTextTrigger* kept = AddTo<TTextTrigger>(rig.M().Trg, rig.M(), "ON_T");
    kept->RelationName = "T";
    kept->Body = "\r\nAS BEGIN END";
    // No RelationName is set for ON_CONNECT.
    AddTo<TTextTrigger>(rig.M().Trg, rig.M(), "ON_CONNECT")->Body = "\r\nAS BEGIN END";
    const Texts script = rig.Script();
    EXPECT_GE(IndexOf(script, "CREATE TRIGGER ON_T FOR T\r\nAS BEGIN END\r\n^"), 0);
    // The name ON_CONNECT appears in no entry at all.
    for (const std::string& entry : script) EXPECT_EQ(entry.find("ON_CONNECT"), std::string::npos) << entry;
    ASSERT_EQ(rig.tool.WrnScript().Count(), 1);
    // Exactly one warning, naming the trigger that was left out.
    EXPECT_EQ(rig.tool.WrnScript().Strings(0), "Trigger without table not written: ON_CONNECT");
}

TEST(CreationScript, TheDescriptionModeIsBackWhenADefinitionThrows) {
    ScriptRig rig;
    rig.tool.IBServerOptions().UpdateDescriptionMode = udSysTables;
    AddTo<TThrowingException>(rig.M().Exc, rig.M(), "E");
    // A procedure is present too, so the terminator check below also covers the procedure
    // section's state after the throw.
    AddProcedure(rig.M(), "P");
    // The throw from the exception's definition leaves ExtractMetadata.
    EXPECT_THROW(rig.M().ExtractMetadata(), std::runtime_error);
    EXPECT_EQ(rig.tool.IBServerOptions().UpdateDescriptionMode, udSysTables);
    // The description mode and the terminator are restored even though the extraction ended by an
    // exception.
    EXPECT_EQ(rig.M().TermString, ";");
}

TEST(CreationScript, AStructureWithoutAComparisonToolGivesItsScript) {
    // No comparison tool. The reference dynamic_cast throws std::bad_cast if the structure's
    // object is not a TObjs.
    TDBStructure structure(nullptr);
    auto& objs = dynamic_cast<TObjs&>(*structure.Obj());
    objs.DatabaseName.clear();
    AddDomain(objs, "D")->SetDescription("dom");
    TTblData* t = AddTo<TTblData>(objs.Tbl, objs, "T");
    t->AddField("A")->FieldType = ftcInteger;
    objs.ExtractMetadata();
    // Searched in the joined text, since only the presence of each statement is checked here, not
    // its entry boundaries.
    const std::string text = objs.MetaData.Text();
    EXPECT_NE(text.find("CREATE DOMAIN D AS INTEGER;"), std::string::npos) << text;
    // Without a tool the description still comes out in the DESCRIBE form.
    EXPECT_NE(text.find("DESCRIBE DOMAIN D\r\n'dom';"), std::string::npos) << text;
    EXPECT_NE(text.find("CREATE TABLE T(A INTEGER);"), std::string::npos) << text;
}

} // namespace
} // namespace varenta
