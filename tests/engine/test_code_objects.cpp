// Views, stored procedures and triggers in a comparison: their texts, and what the view, procedure and trigger
// phases write, in which phase and in which order.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/GntData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "platform/text.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace varenta {
namespace {

using Texts = std::vector<std::string>;

// One statement of the list as the tests look at it.
struct Written {
    std::string text; // without the terminator
    EDbOperation op;
    std::string obj;
    std::string phase; // the log text of the slot that wrote it
};

// A Firebird 3 comparison that records, for each statement, the slot that wrote it.
struct CodeRig : vtest::ComparisonRig {
    // Run gives each statement to the latest entry whose count is at or below the statement's
    // index, so one entry covers every statement written until the next log line.
    std::vector<std::pair<plat::Integer, std::string>> starts; // statement count when a slot began
    std::vector<std::string> errors;

    explicit CodeRig(TDatabaseType type = dbInterBase) : ComparisonRig(type) {
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        // A log line that comes before any SQLExec exists is recorded at count 0, so it covers the
        // first statements.
        tool.OnLogNextLine = TLogNextLineEvent::Function([this](plat::TObject*, const std::string& line) {
            starts.emplace_back(tool.SQLExec() ? tool.SQLExec()->StatementsCount() : 0, line);
        });
        tool.OnErrorMessage =
            TErrorMessageEvent::Function([this](plat::TObject*, const std::string& m) { errors.push_back(m); });
    }
    // Both handlers capture this and write into starts and errors. Those vectors are destroyed
    // before the base part that holds tool, so the handlers are cleared first and no late event
    // reaches freed vectors.
    ~CodeRig() {
        tool.OnLogNextLine = {};
        tool.OnErrorMessage = {};
    }

    // Runs the whole comparison and expects no error message. It then copies each statement of the
    // list, with its operation, object and the phase whose log line came last before it.
    std::vector<Written> Run() {
        starts.clear();
        tool.CompareDatabases();
        EXPECT_EQ(errors, Texts{});
        std::vector<Written> out;
        for (plat::Integer i = 0; i < List().StatementsCount(); ++i) {
            TStatement* st = List().Statements(i);
            std::string text = st->Text();
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ';')) text.pop_back();
            std::string phase;
            // With starts {(0, "Create procedures..."), (3, "Alter procedures...")}, statement 2
            // gets "Create procedures..." and statement 3 gets "Alter procedures...". A statement
            // that no log line precedes keeps an empty phase.
            for (const auto& [count, line] : starts)
                if (count <= i) phase = line;
            out.push_back({text, st->Operation, st->ObjName, phase});
        }
        return out;
    }
};

// Adds an object to a collection list, which owns it from then on.
template <class T> T* Put(plat::TStringList& list, std::unique_ptr<T> obj) {
    // The pointer is taken before release and released only after AddObject returns. If AddObject
    // throws, the unique_ptr still owns the object and frees it.
    T* raw = obj.get();
    list.AddObject(raw->ObjName, raw);
    obj.release();
    return raw;
}

// Columns without a position: they all stand at 0.
TTblData* Table(TObjs& objs, const std::string& name, const std::vector<std::string>& fields) {
    // Each column is an INTEGER of size 4 and carries no position, matching the comment above.
    TTblData* t = vtest::build::Table(objs, name);
    for (const std::string& f : fields) {
        TFldData* fld = t->AddField(f);
        fld->FieldType = ftcInteger;
        fld->FieldSize = 4;
    }
    return t;
}

// The view gets no column list, so its definition has no parenthesised names. Its dependencies
// come only from uses, one per given object.
TViwData* View(TObjs& objs, const std::string& name, const std::string& select, std::vector<TDbObj*> uses = {}) {
    TViwData* view = vtest::build::View(objs, name, select, {});
    for (TDbObj* used : uses) AddDependencyOnce(view, used);
    return view;
}

// Parameters with the type code alone.
TPrcData* Proc(TObjs& objs, const std::string& name, const std::string& body, const Texts& in = {},
               const Texts& out = {}) {
    // The builder's body is overwritten right away with the text as given.
    TPrcData* p = vtest::build::Procedure(objs, name, body);
    // The comparison's own texts, as given: these tests pin how a body is written, leading break and all.
    p->Body = body;
    // Every input and output parameter is an INTEGER and carries nothing else.
    for (const std::string& a : in) p->AddInParam(a)->FieldType = ftcInteger;
    for (const std::string& a : out) p->AddOutParam(a)->FieldType = ftcInteger;
    return p;
}

// Reorders the builder's arguments so the body comes before type, position and activity. The
// defaults give an active BEFORE INSERT trigger at position 0, as CodeTexts.Triggers shows.
TTrgData* Trigger(TObjs& objs, const std::string& name, const std::string& relation, const std::string& body,
                  plat::Integer type = 1, plat::Integer position = 0, bool active = true) {
    return vtest::build::Trigger(objs, name, relation, type, position, body, active);
}

// Every grant built here is a SELECT with ObjectType 0. The key becomes ObjName, the name the Gnt
// list files the grant under, and it is also what the tests write as the grant's text.
TGntData* Grant(TObjs& objs, const std::string& key, const std::string& object, const std::string& grantee,
                plat::Integer granteeType) {
    auto g = std::make_unique<TGntData>(&objs);
    g->ObjName = key;
    g->ObjectName = object;
    g->ObjectType = 0;
    g->Grantee = grantee;
    g->GranteeType = granteeType;
    g->Privileges = gpSelect;
    return Put(objs.Gnt, std::move(g));
}

// Index of the first statement whose text starts with Prefix; -1 when none does.
int Find(const std::vector<Written>& w, const std::string& prefix, int from = 0) {
    // Scanning starts at from, so a caller can look for a later match after an earlier one.
    for (int i = from; i < static_cast<int>(w.size()); ++i)
        if (w[i].text.starts_with(prefix)) return i;
    return -1;
}

int Count(const std::vector<Written>& w, const std::string& prefix) {
    int n = 0;
    for (const Written& s : w) n += s.text.starts_with(prefix) ? 1 : 0;
    return n;
}

// The last statement about an object that is not a comment.
const Written* Last(const std::vector<Written>& w, const std::string& obj) {
    const Written* last = nullptr;
    for (const Written& s : w)
        if (s.obj == obj && s.op != odbComment && s.op != odbDescription) last = &s;
    return last;
}

// The statements of the run past the header, comments left out.
Texts Body(const std::vector<Written>& w) {
    Texts out;
    bool past = false;
    for (const Written& s : w) {
        if (s.text.starts_with("SET AUTODDL")) {
            past = true;
            continue;
        }
        // Empty texts are dropped along with comments, so only real statements are compared.
        if (past && s.op != odbComment && !s.text.empty()) out.push_back(s.text);
    }
    return out;
}

// Both bodies break lines with CR LF, as bodies read from the server are expected to. PrcBody also
// starts with a line break, which definitions keep after " AS\r\n".
const std::string TrgBody = "AS\r\nBEGIN\r\n  NEW.A = 1;\r\nEND";
const std::string PrcBody = "\r\nBEGIN\r\n  SUSPEND;\r\nEND";

// ---------------------------------------------------------------------------------------------------------
// Texts

TEST(CodeTexts, ViewsWithAndWithoutColumnList) {
    vtest::ComparisonRig rig;
    TViwData* plain = View(rig.M(), "V", "SELECT A FROM T");
    // Without a column list the view name is followed directly by "\r\n AS \r\n" and then the
    // select text as given.
    EXPECT_EQ(plain->GetDefinition(), "CREATE VIEW V\r\n AS \r\nSELECT A FROM T");
    TViwData* listed = View(rig.M(), "W", "SELECT A, B FROM T");
    listed->AddColumn("A");
    listed->AddColumn("B");
    // With columns, each name sits on its own line after "(\r\n", separated by ",\r\n", and the
    // list closes before the AS.
    EXPECT_EQ(listed->GetDefinition(), "CREATE VIEW W(\r\nA,\r\nB)\r\n AS \r\nSELECT A, B FROM T");
    EXPECT_EQ(listed->GetDropSQL(), "DROP VIEW W");
}

TEST(CodeTexts, Procedures) {
    vtest::ComparisonRig rig;
    TPrcData* p = Proc(rig.M(), "P", " BEGIN SUSPEND; END", {"A"}, {"B"});
    EXPECT_EQ(p->GetDefinition(), "CREATE PROCEDURE P(A INTEGER)\r\n RETURNS(B INTEGER)\r\n AS\r\n BEGIN SUSPEND; END");
    // On this server type, creating a procedure writes its definition unchanged.
    EXPECT_EQ(p->GetCreateSQL(), p->GetDefinition());
    EXPECT_EQ(p->GetAlterSQL(), "ALTER PROCEDURE P(A INTEGER)\r\n RETURNS(B INTEGER)\r\n AS\r\n BEGIN SUSPEND; END");
    EXPECT_EQ(p->CreateText(), "CREATE PROCEDURE P(A INTEGER)\r\n RETURNS(B INTEGER)\r\n AS\r\n BEGIN EXIT; END");
    EXPECT_EQ(p->EmptyAlterText(), "ALTER PROCEDURE P(A INTEGER)\r\n RETURNS(B INTEGER)\r\n AS\r\n BEGIN EXIT; END");
    EXPECT_EQ(p->GetDropSQL(), "DROP PROCEDURE P");
    TPrcData* bare = Proc(rig.M(), "Q", " BEGIN END");
    // With no parameters the name is followed directly by " AS\r\n".
    EXPECT_EQ(bare->GetDefinition(), "CREATE PROCEDURE Q AS\r\n BEGIN END");
    TPrcData* two = Proc(rig.M(), "R", " BEGIN END", {"A", "B"});
    // Parameters after the first each start on a new line.
    EXPECT_EQ(two->GetDefinition(), "CREATE PROCEDURE R(A INTEGER,\r\nB INTEGER)\r\n AS\r\n BEGIN END");
}

TEST(CodeTexts, SqlAnywhereProceduresAndFunctions) {
    vtest::ComparisonRig rig(dbSQLAnywhere);
    TPrcData* f = Proc(rig.M(), "F", "BEGIN RETURN 1 END", {"A"}, {"R"});
    f->IsFunction = true;
    // A SQL Anywhere function marks its inputs "In" and its RETURNS gives only the type, so the
    // output's name R never appears.
    EXPECT_EQ(f->GetDefinition(), "CREATE FUNCTION F(In A INTEGER)\r\nRETURNS INTEGER\r\nBEGIN RETURN 1 END");
    TPrcData* p = Proc(rig.M(), "P", "BEGIN END", {"A", "B"}, {"X"});
    // InParam(1) is B, the second input, which becomes "InOut" in the text.
    p->InParam(1)->ParamMode = pmInOut;
    EXPECT_EQ(p->GetDefinition(),
              "CREATE PROCEDURE P(In A INTEGER,\r\nInOut B INTEGER)\r\n Result(X INTEGER)\r\n\r\nBEGIN END");
}

TEST(CodeTexts, TriggerTypes) {
    const std::map<plat::Integer, std::string> types = {{1, "BEFORE INSERT"},
                                                        {2, "AFTER INSERT"},
                                                        {3, "BEFORE UPDATE"},
                                                        {4, "AFTER UPDATE"},
                                                        {5, "BEFORE DELETE"},
                                                        {6, "AFTER DELETE"},
                                                        {17, "BEFORE INSERT OR UPDATE"},
                                                        {18, "AFTER INSERT OR UPDATE"},
                                                        {114, "AFTER INSERT OR UPDATE OR DELETE"}};
    // The stream message carries the code, so a failing entry names which one.
    for (const auto& [type, text] : types) EXPECT_EQ(TTrgData::TypeText(type), text) << type;
    // Codes no reader gives still make a text and nothing worse.
    EXPECT_EQ(TTrgData::TypeText(-1), "BEFORE ");
    EXPECT_FALSE(TTrgData::TypeText(0x7fffffff).empty());
}

TEST(CodeTexts, Triggers) {
    vtest::ComparisonRig rig;
    TTrgData* tr = Trigger(rig.M(), "TR", "T", " AS BEGIN END");
    EXPECT_EQ(tr->GetDefinition(), "CREATE TRIGGER TR FOR T\r\nACTIVE BEFORE INSERT POSITION 0 \r\n AS BEGIN END");
    // The empty-bodied text keeps the full header and swaps the body for one that declares and
    // sets a variable.
    EXPECT_EQ(tr->EmptyBodyDefinition(),
              "CREATE TRIGGER TR FOR T\r\nACTIVE BEFORE INSERT POSITION 0 \r\n AS Declare variable I integer;\r\n"
              "BEGIN I = 0; END");
    EXPECT_EQ(tr->Body, " AS BEGIN END") << "the empty-bodied text leaves the body alone";
    // ALTER TRIGGER with the body alone leaves the header (activity, type, position) as the server
    // has it.
    EXPECT_EQ(tr->GetAlterSQL(), "ALTER TRIGGER TR\r\n AS BEGIN END");
    EXPECT_EQ(tr->GetDropSQL(), "DROP TRIGGER TR");
    tr->Active = false;
    tr->TriggerType = 114;
    tr->Position = 5;
    // AlterHeaderSQL writes the header from the current fields, so INACTIVE, type 114 and position
    // 5 all show up.
    EXPECT_EQ(tr->AlterHeaderSQL(),
              "ALTER TRIGGER TR\r\nINACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 5 \r\n AS BEGIN END");
    EXPECT_EQ(tr->GetSourceDefinition(), tr->GetDefinition());
    tr->Body = " AS BEGIN EXIT; END";
    // GetDefinition follows the changed body, while GetSourceDefinition still gives the text built
    // from the body first read.
    EXPECT_NE(tr->GetSourceDefinition(), tr->GetDefinition()) << "the source keeps the body first read";

    vtest::ComparisonRig sa(dbSQLAnywhere);
    TTrgData* s = Trigger(sa.M(), "TR", "T", "BEGIN END");
    // SQL Anywhere triggers use Timing and an Events bit set instead of a type code, which gives
    // "AFTER INSERT, DELETE", and ORDER in place of POSITION.
    s->Timing = ttAfter;
    s->Events = teInsert | teDelete;
    s->Position = 2;
    EXPECT_EQ(s->GetDefinition(), "CREATE TRIGGER \r\nTR AFTER INSERT, DELETE ORDER 2 ON\r\nT\r\nBEGIN END");
}

TEST(CodeTexts, BodiesLoseLineEndBlanksAndEmptyLinesUnlessLinesAreKept) {
    struct Case {
        std::string body;
        std::string kept;
        std::string trimmed;
    };
    // In the first case, trimming removes trailing blanks and tabs on each line and drops the
    // empty and blank-only lines. "END " keeps its blank because no CR LF follows it.
    const std::vector<Case> cases = {
        {"\r\nBEGIN  \r\n\r\n  \r\n  EXIT;\t\r\nEND ", "\r\nBEGIN  \r\n\r\n  \r\n  EXIT;\t\r\nEND ",
         "\r\nBEGIN\r\n  EXIT;\r\nEND "},
        // Lines broken by LF alone are left as they are: only CR LF ends a line here.
        {"\nBEGIN  \n\n  EXIT;\nEND", "\nBEGIN  \n\n  EXIT;\nEND", "\nBEGIN  \n\n  EXIT;\nEND"},
    };
    for (const Case& c : cases) {
        for (bool keep : {true, false}) {
            vtest::ComparisonRig rig;
            // Each pass uses a fresh rig, so KeepLines is set before the objects and their texts
            // are built.
            rig.tool.KeepLines = keep;
            TPrcData* p = Proc(rig.M(), "P", c.body);
            TTrgData* tr = Trigger(rig.M(), "TR", "T", c.body);
            const std::string& expected = keep ? c.kept : c.trimmed;
            EXPECT_EQ(p->GetDefinition(), "CREATE PROCEDURE P AS\r\n" + expected);
            EXPECT_EQ(tr->GetDefinition(),
                      "CREATE TRIGGER TR FOR T\r\nACTIVE BEFORE INSERT POSITION 0 \r\n" + expected);
            // ALTER TRIGGER trims the body's ends too.
            EXPECT_EQ(tr->GetAlterSQL(),
                      "ALTER TRIGGER TR\r\n" + (keep ? c.body : TVarenta::NormalizeBody(plat::Trim(c.body))));
        }
    }
}

TEST(CodeTexts, OtherDatabaseTypesHaveNoProcedureOrTriggerText) {
    // On MySQL the procedure and trigger texts are empty. The comparison below, with a target-only
    // procedure and trigger, must still write no empty statement other than a comment.
    vtest::ComparisonRig rig(dbMySQL);
    TPrcData* p = Proc(rig.M(), "P", " BEGIN END");
    TTrgData* tr = Trigger(rig.M(), "TR", "T", " AS BEGIN END");
    EXPECT_EQ(p->GetDefinition(), "");
    EXPECT_EQ(p->GetAlterSQL(), "");
    EXPECT_EQ(tr->GetDefinition(), "");
    EXPECT_EQ(tr->GetAlterSQL(), "");
    Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    Proc(rig.T(), "OLD", " BEGIN END");
    Trigger(rig.T(), "OLDTR", "T", " AS BEGIN END");
    rig.tool.CompareDatabases();
    for (plat::Integer i = 0; i < rig.List().StatementsCount(); ++i) {
        TStatement* st = rig.List().Statements(i);
        if (st->Typ != stComment) {
            EXPECT_NE(st->Text(), "") << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Views

TEST(ViewPhases, EqualViewsWriteNothing) {
    // Identical tables and views on both sides leave nothing past the header, and the list is not
    // marked as an update script.
    CodeRig rig;
    Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    View(rig.M(), "V", "SELECT A FROM T", {rig.M().FindTable("T")});
    View(rig.T(), "V", "SELECT A FROM T", {rig.T().FindTable("T")});
    const auto w = rig.Run();
    EXPECT_EQ(Body(w), Texts{});
    EXPECT_FALSE(rig.List().IsUpdateScript);
}

TEST(ViewPhases, AChangedViewIsDroppedAfterItsUsersAndCreatedAgain) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A", "B"});
    TViwData* mv = View(rig.M(), "V", "SELECT A, B FROM T", {rig.M().FindTable("T")});
    TViwData* tv = View(rig.T(), "V", "SELECT A FROM T", {rig.T().FindTable("T")});
    View(rig.M(), "W", "SELECT * FROM V", {mv});
    View(rig.T(), "W", "SELECT * FROM V", {tv});
    // V changes and W uses it on both sides, so W has to go before V is dropped.
    const auto w = rig.Run();
    std::vector<std::string> texts;
    for (const Written& s : w)
        if (s.phase == "Alter views...") texts.push_back(s.text);
    // Only the first statements of the "Alter views..." phase are pinned. These are its comments,
    // the drops of W then V, and the comments before the new CREATE.
    ASSERT_GE(texts.size(), 6u);
    EXPECT_EQ(Texts(texts.begin(), texts.begin() + 6),
              (Texts{"/* Alter View (Drop, Create)... */", "/* Drop altered view: V */", "DROP VIEW W", "DROP VIEW V",
                     "/* Create altered view: V */", "/* Create view: V (ViwData.CreateDependDef) */"}));
    EXPECT_EQ(texts[6], "CREATE VIEW V\r\n AS \r\nSELECT A, B FROM T");
    // W comes back once everything it uses exists again.
    const int createW = Find(w, "CREATE VIEW W");
    ASSERT_GE(createW, 0);
    // W is created again only in the later "Restore views..." phase. In total just V and W are
    // created once each.
    EXPECT_EQ(w[createW].phase, "Restore views...");
    EXPECT_EQ(Count(w, "CREATE VIEW"), 2);
}

// Replays the CREATE VIEW and DROP VIEW statements over the views the target starts with: no view is dropped
// while a view that uses it exists, none is created twice, and the master's views are there at the end.
void ExpectSoundViewOrder(const std::vector<Written>& w, std::set<std::string> existing,
                          const std::map<std::string, std::string>& uses, const std::set<std::string>& final) {
    for (const Written& s : w) {
        if (s.text.starts_with("CREATE VIEW ")) {
            // insert returns false for a name already present, which means a view was created
            // twice or created while still existing.
            EXPECT_TRUE(existing.insert(s.obj).second) << "created twice: " << s.obj;
            if (auto it = uses.find(s.obj); it != uses.end()) {
                // The view a new view uses must exist at the moment of its CREATE.
                EXPECT_TRUE(existing.count(it->second)) << s.obj;
            }
        } else if (s.text.starts_with("DROP VIEW ")) {
            // erase returns 0 when the view is not there, which flags a drop of a missing view.
            EXPECT_TRUE(existing.erase(s.obj)) << "not there: " << s.obj;
            for (const auto& [user, used] : uses)
                EXPECT_FALSE(used == s.obj && existing.count(user)) << user << " still uses " << s.obj;
        }
    }
    EXPECT_EQ(existing, final);
}

TEST(ViewPhases, ANewViewOverAChainWhoseFirstViewChangesGoesWithTheChain) {
    CodeRig rig;
    TViwData* m1 = View(rig.M(), "V1", "SELECT 1 AS A FROM RDB$DATABASE");
    TViwData* m2 = View(rig.M(), "V2", "SELECT A FROM V1", {m1});
    View(rig.M(), "ANEW", "SELECT A FROM V2", {m2}); // sorts first: created before the chain is handled
    TViwData* t1 = View(rig.T(), "V1", "SELECT 2 AS A FROM RDB$DATABASE");
    View(rig.T(), "V2", "SELECT A FROM V1", {t1});
    const auto w = rig.Run();
    // The target starts with V1 and V2 and must end with V1, V2 and ANEW. V2 has to be dropped
    // before V1 and come back after it.
    ExpectSoundViewOrder(w, {"V1", "V2"}, {{"V2", "V1"}, {"ANEW", "V2"}}, {"V1", "V2", "ANEW"});
}

TEST(ViewPhases, ATargetOnlyViewGoesAfterItsTrigger) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    View(rig.T(), "V", "SELECT A FROM T", {rig.T().FindTable("T")});
    // A trigger on a view that only the target has must be emptied in "Empty dropped triggers...",
    // dropped, and only then may the view be dropped. Exactly one DROP TRIGGER is written.
    Trigger(rig.T(), "TR", "V", TrgBody);
    const auto w = rig.Run();
    const int emptied = Find(w, "ALTER TRIGGER TR");
    const int trigger = Find(w, "DROP TRIGGER TR");
    const int view = Find(w, "DROP VIEW V");
    ASSERT_GE(emptied, 0);
    EXPECT_EQ(w[emptied].phase, "Empty dropped triggers...");
    EXPECT_LT(emptied, trigger);
    EXPECT_LT(trigger, view);
    EXPECT_EQ(Count(w, "DROP TRIGGER"), 1);
}

TEST(ViewPhases, GrantsOnAndToAViewCreatedAgainAreMarkedForTheGrantPhase) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    View(rig.M(), "V", "SELECT A FROM T WHERE A > 0", {rig.M().FindTable("T")});
    View(rig.T(), "V", "SELECT A FROM T", {rig.T().FindTable("T")});
    TGntData* on = Grant(rig.M(), "GRANT SELECT ON V TO U", "V", "U", gtUser);
    TGntData* to = Grant(rig.M(), "GRANT SELECT ON T TO VIEW V", "T", "V", gtView);
    TGntData* user = Grant(rig.M(), "GRANT SELECT ON T TO V", "T", "V", gtUser);
    TGntData* other = Grant(rig.M(), "GRANT SELECT ON T TO VIEW W", "T", "W", gtView);
    // Only tables and views are compared, so the grants are examined only for whether the view
    // phases mark them dropped.
    rig.tool.CompareObjects = {coTable, coView};
    rig.Run();
    // A grant on V and a grant to the view V are both lost with DROP VIEW. A grant to a user
    // called V and one to another view W are not.
    EXPECT_TRUE(on->ObjDropped());
    EXPECT_TRUE(to->ObjDropped()) << "DROP VIEW deletes the privileges granted to the view";
    EXPECT_FALSE(user->ObjDropped()) << "a user of the same name keeps its privileges";
    EXPECT_FALSE(other->ObjDropped());
}

TEST(ViewPhases, AViewOverAProcedureWaitsForTheProcedureAndAProcedureUsingAViewForTheView) {
    CodeRig rig;
    Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    // SRC and USR exist only in the master. V selects from SRC and USR selects from V, so the
    // chain is SRC, then V, then USR.
    TPrcData* src = Proc(rig.M(), "SRC", PrcBody, {}, {"X"});
    TViwData* v = View(rig.M(), "V", "SELECT X FROM SRC", {src});
    TPrcData* user = Proc(rig.M(), "USR", "\r\nBEGIN\r\n  FOR SELECT X FROM V INTO :X DO SUSPEND;\r\nEND", {}, {"X"});
    AddDependencyOnce(user, v);
    const auto w = rig.Run();
    const int srcEmpty = Find(w, "CREATE PROCEDURE SRC");
    const int view = Find(w, "CREATE VIEW V");
    const int usrAlter = Find(w, "ALTER PROCEDURE USR");
    ASSERT_GE(srcEmpty, 0);
    EXPECT_EQ(w[srcEmpty].op, odbEmptyCreate);
    EXPECT_LT(srcEmpty, view);
    EXPECT_LT(view, usrAlter);
    // The server refuses a view over a procedure without SUSPEND: the real body goes first.
    const int srcBody = Find(w, "ALTER PROCEDURE SRC");
    EXPECT_GT(srcBody, srcEmpty);
    EXPECT_LT(srcBody, view);
    // SRC's last statement is its full ALTER, with RETURNS(X INTEGER) and no input list.
    EXPECT_EQ(Last(w, "SRC")->text, "ALTER PROCEDURE SRC RETURNS(X INTEGER)\r\n AS\r\n" + PrcBody);
}

// ---------------------------------------------------------------------------------------------------------
// Procedures

TEST(ProcedurePhases, AMasterOnlyProcedureIsCreatedEmptyThenGetsItsBody) {
    CodeRig rig;
    Proc(rig.M(), "P", PrcBody, {"A"}, {"B"});
    const auto w = rig.Run();
    const int create = Find(w, "CREATE PROCEDURE P");
    ASSERT_GE(create, 0);
    // Firebird 3 refuses a view or procedure that selects from a procedure without SUSPEND.
    EXPECT_EQ(w[create].text, "CREATE PROCEDURE P(A INTEGER)\r\n RETURNS(B INTEGER)\r\n AS\r\n BEGIN SUSPEND; END");
    EXPECT_EQ(w[create].op, odbEmptyCreate);
    EXPECT_EQ(w[create].phase, "Create procedures...");
    EXPECT_EQ(w[create - 1].text, "/* Create Procedure... */");
    const int alter = Find(w, "ALTER PROCEDURE P");
    ASSERT_GT(alter, create);
    // The real body follows as an odbAlter in "Alter procedures...", and nothing about P is
    // written after it.
    EXPECT_EQ(w[alter].op, odbAlter);
    EXPECT_EQ(w[alter].phase, "Alter procedures...");
    EXPECT_EQ(w[alter].text, "ALTER PROCEDURE P(A INTEGER)\r\n RETURNS(B INTEGER)\r\n AS\r\n" + PrcBody);
    EXPECT_EQ(Last(w, "P")->text, w[alter].text);
}

// "Alter procedures..." and "Restore procedures..." run the same steps: a body written by the first stands, new
// or changed alike, unless a phase in between emptied it.
TEST(ProcedurePhases, EachBodyIsWrittenOnceARun) {
    CodeRig rig;
    Proc(rig.M(), "ADDED", PrcBody, {"A"});
    Proc(rig.M(), "CHANGED", PrcBody, {"A"});
    Proc(rig.T(), "CHANGED", "\r\nBEGIN\r\n  EXIT;\r\nEND", {"A"});
    const auto w = rig.Run();
    for (const char* name : {"ADDED", "CHANGED"}) {
        SCOPED_TRACE(name);
        const std::string alter = "ALTER PROCEDURE " + std::string(name) + "(A INTEGER)\r\n AS\r\n" + PrcBody;
        // The master's ALTER text is counted for a new and for a changed procedure alike: once,
        // and only in "Alter procedures...".
        EXPECT_EQ(Count(w, alter), 1);
        EXPECT_EQ(w[Find(w, alter)].phase, "Alter procedures...");
    }
}

TEST(ProcedurePhases, EmptyingAnEmptyBodyWritesNothing) {
    CodeRig rig;
    TPrcData* p = Proc(rig.T(), "P", TPrcData::EmptyBody());
    rig.tool.EnsureSQLExec();
    p->AssignEmptyBody(true);
    EXPECT_EQ(rig.List().StatementsCount(), 0);
    TTrgData* tr = Trigger(rig.T(), "TR", "T", TTrgData::EmptyBody());
    tr->AssignEmptyBody();
    EXPECT_EQ(rig.List().StatementsCount(), 0);
}

TEST(ProcedurePhases, ATargetOnlyProcedureThatUsesOthersIsEmptiedThenDropped) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    // P uses T and exists only in the target, so it is emptied with " BEGIN EXIT; END" (it has no
    // outputs) before being dropped. LONE uses nothing and is simply dropped.
    TPrcData* p = Proc(rig.T(), "P", "\r\nBEGIN\r\n  DELETE FROM T;\r\nEND");
    AddDependencyOnce(p, rig.T().FindTable("T"));
    Proc(rig.T(), "LONE", PrcBody);
    const auto w = rig.Run();
    const int emptied = Find(w, "ALTER PROCEDURE P");
    const int dropped = Find(w, "DROP PROCEDURE P");
    ASSERT_GE(emptied, 0);
    EXPECT_EQ(w[emptied].text, "ALTER PROCEDURE P AS\r\n BEGIN EXIT; END");
    EXPECT_EQ(w[emptied].op, odbEmpty);
    EXPECT_LT(emptied, dropped);
    EXPECT_EQ(w[dropped].phase, "Drop procedures...");
    EXPECT_EQ(Count(w, "ALTER PROCEDURE LONE"), 0) << "a procedure that uses nothing is dropped as it is";
    EXPECT_EQ(Count(w, "DROP PROCEDURE LONE"), 1);
}

TEST(ProcedurePhases, ACallerIsEmptiedBeforeItsCalleeTakesNewParameters) {
    CodeRig rig;
    // The callee gains parameter B, which would break the caller's old one-argument call. So the
    // caller is emptied first, and each ends with the master's ALTER.
    const std::string callerBody = "\r\nBEGIN\r\n  EXECUTE PROCEDURE CALLEE 1;\r\nEND";
    TPrcData* mCallee = Proc(rig.M(), "CALLEE", PrcBody, {"A", "B"});
    TPrcData* tCallee = Proc(rig.T(), "CALLEE", PrcBody, {"A"});
    TPrcData* mCaller = Proc(rig.M(), "CALLER", "\r\nBEGIN\r\n  EXECUTE PROCEDURE CALLEE 1, 2;\r\nEND");
    TPrcData* tCaller = Proc(rig.T(), "CALLER", callerBody);
    AddDependencyOnce(mCaller, mCallee);
    AddDependencyOnce(tCaller, tCallee);
    const auto w = rig.Run();
    const int callerEmpty = Find(w, "ALTER PROCEDURE CALLER AS\r\n BEGIN EXIT; END");
    const int callee = Find(w, "ALTER PROCEDURE CALLEE");
    ASSERT_GE(callerEmpty, 0);
    ASSERT_GE(callee, 0);
    EXPECT_LT(callerEmpty, callee);
    EXPECT_EQ(Last(w, "CALLER")->text, mCaller->GetAlterSQL());
    EXPECT_EQ(Last(w, "CALLEE")->text, mCallee->GetAlterSQL());
}

TEST(ProcedurePhases, SelfCallingAndMutuallyCallingProceduresEnd) {
    // Cycles are a procedure calling itself and two calling each other. Side 0 must write one
    // CREATE each, side 2 one DROP each, and side 1 neither, while the run still ends.
    for (int side : {0, 1, 2}) { // master only, both with other bodies, target only
        SCOPED_TRACE(side);
        CodeRig rig;
        auto make = [](TObjs& objs, const std::string& extra) {
            TPrcData* self = Proc(objs, "SELF", "\r\nBEGIN\r\n  EXECUTE PROCEDURE SELF 1;" + extra + "\r\nEND", {"N"});
            TPrcData* a = Proc(objs, "PA", "\r\nBEGIN\r\n  EXECUTE PROCEDURE PB;" + extra + "\r\nEND");
            TPrcData* b = Proc(objs, "PB", "\r\nBEGIN\r\n  EXECUTE PROCEDURE PA;" + extra + "\r\nEND");
            AddDependencyOnce(self, self);
            AddDependencyOnce(a, b);
            AddDependencyOnce(b, a);
        };
        if (side != 2) make(rig.M(), "");
        if (side != 0) make(rig.T(), " EXIT;");
        const auto w = rig.Run();
        for (const std::string name : {"SELF", "PA", "PB"}) {
            EXPECT_EQ(Count(w, "CREATE PROCEDURE " + name), side == 0 ? 1 : 0) << name;
            EXPECT_EQ(Count(w, "DROP PROCEDURE " + name), side == 2 ? 1 : 0) << name;
            if (side != 2) {
                TPrcData* m = rig.M().FindProcedure(name);
                // On sides 0 and 1, each procedure's last statement is the master's ALTER, so its
                // real body stands at the end.
                EXPECT_EQ(Last(w, name)->text, m->GetAlterSQL()) << name;
            }
        }
    }
}

TEST(ProcedurePhases, DescriptionsAreQuotedForSqlAnywhere) {
    CodeRig rig(dbSQLAnywhere);
    TPrcData* m = Proc(rig.M(), "P", "BEGIN END");
    // The description is given with its quote already doubled, and the COMMENT statement carries
    // it as given.
    m->SetDescription("it''s new");
    Proc(rig.T(), "P", "BEGIN END");
    TTrgData* tr = Trigger(rig.M(), "TR", "T", "BEGIN END");
    tr->SetDescription("don''t");
    Table(rig.M(), "T", {"A"});
    Table(rig.T(), "T", {"A"});
    const auto w = rig.Run();
    EXPECT_EQ(Count(w, "COMMENT ON PROCEDURE P IS 'it''s new'"), 1) << "only the first call of the phase writes it";
    EXPECT_EQ(Count(w, "COMMENT ON TRIGGER TR IS 'don''t'"), 1);
}

TEST(ProcedurePhases, DescriptionsWithQuotesAndLineBreaksOnFirebird3) {
    CodeRig rig;
    TPrcData* m = Proc(rig.M(), "P", PrcBody, {"A"});
    // On Firebird 3 a single quote in a description is doubled and the line break stays inside the
    // literal: "a 'b'" becomes 'a ''b'''.
    m->SetDescription("it's\r\nnew");
    m->InParam(0)->SetDescription("a 'b'");
    const auto w = rig.Run();
    EXPECT_EQ(Count(w, "COMMENT ON PROCEDURE P IS 'it''s\r\nnew'"), 1);
    EXPECT_EQ(Count(w, "COMMENT ON PARAMETER P.A IS 'a ''b'''"), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Triggers

// Firebird 3 refuses a view or procedure that selects from a procedure without SUSPEND ("Procedure P is not
// selectable"): there a procedure with output parameters stands in with SUSPEND, wherever a stand-in is written.
TEST(ProcedurePhases, TheStandInBodyIsSelectableOnFirebird3) {
    struct Case {
        TIBSQLServerVersionType version;
        bool outputs;
        std::string stub;
    };
    const std::vector<Case> cases = {
        {st_FireBird_3x, true, " BEGIN SUSPEND; END"},
        {st_FireBird_3x, false, " BEGIN EXIT; END"},
        {st_FireBird_2x, true, " BEGIN EXIT; END"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.version)) + (c.outputs ? " with outputs" : " without"));
        const Texts outputs = c.outputs ? Texts{"B"} : Texts{};
        CodeRig rig;
        rig.tool.IBServerOptions().SetSQLServerVersion(c.version);
        Proc(rig.M(), "NEWP", PrcBody, {"A"}, outputs);
        // A target procedure that must give way to a dropped table.
        for (TObjs* side : {&rig.M(), &rig.T()}) Proc(*side, "P", PrcBody, {"A"}, outputs);
        Table(rig.T(), "GONE", {"A"});
        AddDependencyOnce(rig.T().FindProcedure("P"), rig.T().FindTable("GONE"));
        const auto w = rig.Run();
        const int created = Find(w, "CREATE PROCEDURE NEWP");
        ASSERT_GE(created, 0);
        EXPECT_TRUE(w[created].text.ends_with(" AS\r\n" + c.stub)) << w[created].text;
        const int emptied = Find(w, "ALTER PROCEDURE P");
        ASSERT_GE(emptied, 0);
        EXPECT_TRUE(w[emptied].text.ends_with(" AS\r\n" + c.stub)) << w[emptied].text;
        EXPECT_EQ(w[emptied].op, odbEmpty);
        EXPECT_LT(emptied, Find(w, "DROP TABLE GONE"));
        EXPECT_EQ(Last(w, "P")->text, rig.M().FindProcedure("P")->GetAlterSQL()) << "the body comes back";

        // The stand-in is not written twice.
        TPrcData* standing = rig.T().FindProcedure("P");
        EXPECT_TRUE(standing->HasStubBody());
        const plat::Integer before = rig.List().StatementsCount();
        standing->AssignEmptyBody(true);
        EXPECT_EQ(rig.List().StatementsCount(), before);
    }
}

// Each description of a procedure and its parameters is written once per run, though the procedure steps run
// twice ("Alter procedures..." and "Restore procedures..."), and a new parameter list writes every parameter's.
TEST(ProcedurePhases, DescriptionsAreWrittenOnce) {
    CodeRig rig;
    // P's master version adds input C, so the parameter list is new and every master parameter's
    // description is written. B's description, present only in the target, is set to NULL.
    TPrcData* m = Proc(rig.M(), "P", PrcBody, {"A", "C"}, {"B"});
    TPrcData* t = Proc(rig.T(), "P", PrcBody, {"A"}, {"B"});
    m->SetDescription("new");
    t->SetDescription("old");
    m->InParam(0)->SetDescription("a");
    m->InParam(1)->SetDescription("c");
    t->OutParam(0)->SetDescription("b");
    TPrcData* q = Proc(rig.M(), "Q", PrcBody, {"A"});
    Proc(rig.T(), "Q", PrcBody, {"A"});
    q->InParam(0)->SetDescription("qa");
    const auto w = rig.Run();
    EXPECT_EQ(Count(w, "COMMENT ON PROCEDURE P IS 'new'"), 1);
    EXPECT_EQ(Count(w, "COMMENT ON PARAMETER P.A IS 'a'"), 1);
    EXPECT_EQ(Count(w, "COMMENT ON PARAMETER P.C IS 'c'"), 1);
    EXPECT_EQ(Count(w, "COMMENT ON PARAMETER P.B IS NULL"), 1) << "a description the master lacks is removed";
    EXPECT_EQ(Count(w, "COMMENT ON PARAMETER Q.A IS 'qa'"), 1) << "an unchanged procedure gets its description";
    // One comment for P, three for its parameters and one for Q.A makes five. The parameter
    // comment comes after the ALTER that creates parameter C.
    EXPECT_EQ(Count(w, "COMMENT ON"), 5);
    EXPECT_GT(Find(w, "COMMENT ON PARAMETER P.A"), Find(w, "ALTER PROCEDURE P(A INTEGER,\r\nC INTEGER)"));
}

// The description is no part of a trigger's definition: a trigger whose description alone changed gets it, and
// a trigger that is only altered keeps its own.
TEST(TriggerPhases, ADescriptionIsWrittenWhenItChangedOrTheTriggerWasMadeAgain) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        Table(*side, "T", {"A"});
        Table(*side, "U", {"A"});
    }
    // DESCRIBED changes only its description and gets one COMMENT. UNDESCRIBED loses its
    // description (IS NULL). ALTERED changes only its body, so only the ALTER is written. MOVED
    // changes its table, so it is dropped, created and described again.
    Trigger(rig.M(), "DESCRIBED", "T", TrgBody)->SetDescription("it's new");
    Trigger(rig.T(), "DESCRIBED", "T", TrgBody)->SetDescription("old");
    Trigger(rig.M(), "UNDESCRIBED", "T", TrgBody);
    Trigger(rig.T(), "UNDESCRIBED", "T", TrgBody)->SetDescription("old");
    Trigger(rig.M(), "ALTERED", "T", "AS\r\nBEGIN\r\n  NEW.A = 2;\r\nEND")->SetDescription("same");
    Trigger(rig.T(), "ALTERED", "T", TrgBody)->SetDescription("same");
    Trigger(rig.M(), "MOVED", "U", TrgBody)->SetDescription("kept");
    Trigger(rig.T(), "MOVED", "T", TrgBody)->SetDescription("kept");
    const auto w = rig.Run();
    EXPECT_EQ(Body(w), (Texts{"ALTER TRIGGER ALTERED\r\nAS\r\nBEGIN\r\n  NEW.A = 2;\r\nEND",
                              "COMMENT ON TRIGGER DESCRIBED IS 'it''s new'", "DROP TRIGGER MOVED",
                              "CREATE TRIGGER MOVED FOR U\r\nACTIVE BEFORE INSERT POSITION 0 \r\n" + TrgBody,
                              "COMMENT ON TRIGGER MOVED IS 'kept'", "COMMENT ON TRIGGER UNDESCRIBED IS NULL"}));
    // A run that writes statements marks the list as an update script, unlike
    // EqualViewsWriteNothing.
    EXPECT_TRUE(rig.tool.SQLExec()->IsUpdateScript);
}

TEST(TriggerPhases, ATargetOnlyTriggerIsEmptiedThenDropped) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    Trigger(rig.T(), "TR", "T", TrgBody);
    const auto w = rig.Run();
    const int comment = Find(w, "/* Empty trigger body before drop... */");
    ASSERT_GE(comment, 0);
    EXPECT_EQ(w[comment].phase, "Empty dropped triggers...");
    // The emptying ALTER follows its comment directly, keeps no header and is marked odbEmptyDrop.
    EXPECT_EQ(w[comment + 1].text, "ALTER TRIGGER TR\r\n AS Declare variable I integer;\r\nBEGIN I = 0; END");
    EXPECT_EQ(w[comment + 1].op, odbEmptyDrop);
    const int drop = Find(w, "DROP TRIGGER TR");
    ASSERT_GT(drop, comment);
    EXPECT_EQ(w[drop].phase, "Drop triggers...");
}

TEST(TriggerPhases, AnActivityChangeAloneIsOneStatement) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    Trigger(rig.M(), "TR", "T", TrgBody, 1, 0, false);
    Trigger(rig.T(), "TR", "T", TrgBody, 1, 0, true);
    const auto w = rig.Run();
    // When only activity differs, a single headerless statement is written, with no body.
    EXPECT_EQ(Body(w), Texts{"ALTER TRIGGER TR INACTIVE"});
}

TEST(TriggerPhases, ATypeOrPositionChangeIsOneAlterWithTheBody) {
    struct Case {
        plat::Integer type, position;
        bool active;
        std::string header;
    };
    // Each case changes the type, the position or the activity as well, and each gives a single
    // ALTER carrying the full header and then the body.
    const std::vector<Case> cases = {
        {17, 0, true, "ACTIVE BEFORE INSERT OR UPDATE POSITION 0 "},
        {1, 3, true, "ACTIVE BEFORE INSERT POSITION 3 "},
        {18, 0, false, "INACTIVE AFTER INSERT OR UPDATE POSITION 0 "},
    };
    for (const Case& c : cases) {
        CodeRig rig;
        for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
        Trigger(rig.M(), "TR", "T", TrgBody, c.type, c.position, c.active);
        Trigger(rig.T(), "TR", "T", TrgBody, 1, 0, true);
        const auto w = rig.Run();
        EXPECT_EQ(Body(w), Texts{"ALTER TRIGGER TR\r\n" + c.header + "\r\n" + TrgBody}) << c.header;
        EXPECT_EQ(Last(w, "TR")->op, odbAlter);
    }
}

TEST(TriggerPhases, ATriggerMovedToAnotherTableIsDroppedAndCreatedAndLosesItsGrants) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        Table(*side, "T", {"A"});
        Table(*side, "U", {"A"});
    }
    Trigger(rig.M(), "TR", "U", TrgBody);
    Trigger(rig.T(), "TR", "T", TrgBody);
    TGntData* g = Grant(rig.M(), "GRANT SELECT ON T TO TRIGGER TR", "T", "TR", gtTrigger);
    const auto w = rig.Run();
    // Moving a trigger to U means dropping and creating it, which loses the grant it held. The
    // grant is marked and written again after the CREATE.
    EXPECT_EQ(Body(w),
              (Texts{"DROP TRIGGER TR", "CREATE TRIGGER TR FOR U\r\nACTIVE BEFORE INSERT POSITION 0 \r\n" + TrgBody,
                     "GRANT SELECT ON T TO TRIGGER TR"}));
    EXPECT_TRUE(g->ObjDropped());
}

TEST(TriggerPhases, ATriggerOnAViewCreatedAgainGetsItsBodyBack) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    View(rig.M(), "V", "SELECT A FROM T WHERE A > 0", {rig.M().FindTable("T")});
    View(rig.T(), "V", "SELECT A FROM T", {rig.T().FindTable("T")});
    // The body does not use the view: no dependency ties the two.
    const std::string body = "AS\r\nBEGIN\r\n  INSERT INTO T (A) VALUES (NEW.A);\r\nEND";
    Trigger(rig.M(), "TR", "V", body);
    Trigger(rig.T(), "TR", "V", body);
    const auto w = rig.Run();
    // The trigger goes before the view is dropped and comes back as an empty CREATE after it. Its
    // body is restored by an ALTER in "Alter triggers...".
    const int drop = Find(w, "DROP TRIGGER TR");
    const int view = Find(w, "DROP VIEW V");
    const int empty = Find(w, "CREATE TRIGGER TR");
    ASSERT_GE(drop, 0);
    EXPECT_LT(drop, view);
    ASSERT_GT(empty, view);
    EXPECT_EQ(w[empty].op, odbEmptyCreate);
    EXPECT_EQ(Last(w, "TR")->text, "ALTER TRIGGER TR\r\n" + body);
    EXPECT_EQ(Last(w, "TR")->phase, "Alter triggers...");
}

TEST(TriggerPhases, ADatabaseTriggerIsLeftOutWithAWarning) {
    CodeRig rig;
    // Type 8192 with an empty relation name: no CREATE is written and no text ends in "FOR \r\n",
    // and a single warning names the trigger.
    Trigger(rig.M(), "ONCONNECT", "", "AS\r\nBEGIN\r\nEND", 8192);
    const auto w = rig.Run();
    for (const Written& s : w) EXPECT_EQ(s.text.find("FOR \r\n"), std::string::npos) << s.text;
    EXPECT_EQ(Count(w, "CREATE TRIGGER"), 0);
    ASSERT_EQ(rig.tool.WrnScript().Count(), 1);
    EXPECT_EQ(rig.tool.WrnScript().Strings(0), "Trigger without table not written: ONCONNECT");
}

TEST(TriggerPhases, AChangedBodyIsAlteredAndANewTriggerCreatedOnce) {
    CodeRig rig;
    for (TObjs* side : {&rig.M(), &rig.T()}) Table(*side, "T", {"A"});
    Trigger(rig.M(), "TR", "T", "AS\r\nBEGIN\r\n  NEW.A = 2;\r\nEND");
    Trigger(rig.T(), "TR", "T", TrgBody);
    TTrgData* added = Trigger(rig.M(), "NEWTR", "T", TrgBody, 2);
    added->SetDescription("new");
    const auto w = rig.Run();
    // The new trigger, type 2 (AFTER INSERT), is created and described before the changed
    // trigger's ALTER.
    EXPECT_EQ(Body(w),
              (Texts{"CREATE TRIGGER NEWTR FOR T\r\nACTIVE AFTER INSERT POSITION 0 \r\n" + TrgBody,
                     "COMMENT ON TRIGGER NEWTR IS 'new'", "ALTER TRIGGER TR\r\nAS\r\nBEGIN\r\n  NEW.A = 2;\r\nEND"}));
}

// ---------------------------------------------------------------------------------------------------------
// The generic steps on these kinds

TEST(CodeSteps, ATriggerCreatesItsViewFirstAndAViewItsProcedure) {
    CodeRig rig;
    rig.tool.EnsureSQLExec();
    TPrcData* p = Proc(rig.M(), "P", PrcBody, {}, {"X"});
    TViwData* v = View(rig.M(), "V", "SELECT X FROM P", {p});
    TTrgData* tr = Trigger(rig.M(), "TR", "V", TrgBody);
    AddDependencyOnce(tr, v);
    tr->CreateDependDef();
    Texts texts;
    for (plat::Integer i = 0; i < rig.List().StatementsCount(); ++i)
        if (rig.List().Statements(i)->Typ != stComment) texts.push_back(rig.List().Statements(i)->Text());
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_TRUE(texts[0].starts_with("CREATE PROCEDURE P RETURNS(X INTEGER)\r\n AS\r\n BEGIN SUSPEND; END"));
    EXPECT_TRUE(texts[1].starts_with("ALTER PROCEDURE P")) << "the view needs a selectable procedure";
    EXPECT_TRUE(texts[2].starts_with("CREATE VIEW V"));
    // The view writes its triggers with their empty body; the trigger's own step then finds it created.
    EXPECT_TRUE(texts[3].starts_with("CREATE TRIGGER TR FOR V\r\nACTIVE BEFORE INSERT POSITION 0 \r\n AS Declare"));
    // The trigger ends up created but marked for a later restore of its body.
    EXPECT_TRUE(tr->NeedRestore);
    EXPECT_TRUE(tr->ObjCreated());
}

TEST(CodeSteps, DroppingAProcedureDropsTheViewsOverIt) {
    CodeRig rig;
    rig.tool.EnsureSQLExec();
    TPrcData* p = Proc(rig.T(), "P", PrcBody, {}, {"X"});
    TViwData* v = View(rig.T(), "V", "SELECT X FROM P", {p});
    View(rig.T(), "W", "SELECT X FROM V", {v});
    p->DropDependDef();
    Texts texts;
    for (plat::Integer i = 0; i < rig.List().StatementsCount(); ++i) {
        std::string text = rig.List().Statements(i)->Text();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ';')) text.pop_back();
        texts.push_back(text);
    }
    EXPECT_EQ(texts, (Texts{"DROP VIEW W", "DROP VIEW V", "DROP PROCEDURE P"}));
    EXPECT_TRUE(p->HasStubBody());
}

// ---------------------------------------------------------------------------------------------------------
// Long chains

// Views V1 .. Vn, each selecting from the previous; the names sort out of chain order (V10 before V2).
void Chain(TObjs& objs, int n, const std::string& first) {
    // V1 depends on nothing. Each later view depends only on the one before it.
    TViwData* previous = View(objs, "V1", first);
    for (int i = 2; i <= n; ++i)
        previous = View(objs, "V" + std::to_string(i), "SELECT A FROM V" + std::to_string(i - 1), {previous});
}

TEST(ViewPhases, AChainOfTwoThousandViewsNeedsNoDeepCalls) {
    const int n = 2000;
    // Shape 0 creates and drops all n views, shape 1 only creates, and shape 2 only drops.
    for (int shape : {0, 1, 2}) { // first view changed, master only, target only
        SCOPED_TRACE(shape);
        CodeRig rig;
        if (shape != 2) Chain(rig.M(), n, "SELECT 1 AS A FROM RDB$DATABASE");
        if (shape != 1) Chain(rig.T(), n, "SELECT 2 AS A FROM RDB$DATABASE");
        const auto w = rig.Run();
        EXPECT_EQ(Count(w, "CREATE VIEW"), shape == 2 ? 0 : n);
        EXPECT_EQ(Count(w, "DROP VIEW"), shape == 1 ? 0 : n);
        // Each view after the one it uses, and dropped before it.
        std::map<std::string, int> created, dropped;
        // Positions are recorded by object name, so each view's CREATE and DROP index can be
        // compared with its predecessor's.
        for (int i = 0; i < static_cast<int>(w.size()); ++i) {
            if (w[i].text.starts_with("CREATE VIEW")) created[w[i].obj] = i;
            if (w[i].text.starts_with("DROP VIEW")) dropped[w[i].obj] = i;
        }
        for (int i = 2; i <= n; ++i) {
            const std::string v = "V" + std::to_string(i), u = "V" + std::to_string(i - 1);
            if (shape != 2) {
                // Every view must be created after the view it selects from.
                EXPECT_LT(created[u], created[v]) << v;
            }
            if (shape != 1) {
                // Every view must be dropped before the view it selects from.
                EXPECT_GT(dropped[u], dropped[v]) << v;
            }
        }
    }
}

} // namespace
} // namespace varenta
