// The kinds filter of a comparison run: what a change of a selected kind drops or empties comes back as the master
// has it, with its grants and descriptions, whatever its kind; what the master no longer holds stays dropped; and
// nothing else of the kinds that are not selected is written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DbObj.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace varenta {
namespace {

using vtest::Texts;
namespace build = vtest::build;

// A Firebird 3 comparison of some kinds that keeps its log.
struct FilterRig : vtest::ComparisonRig {
    // Every line the tool reports through OnLogNextLine, in order; the tests read it to see which
    // phase slots ran.
    Texts log;

    // The handler captures this, so each reported line is appended to this rig's own log.
    explicit FilterRig(TCmpObjSetType Kinds) : ComparisonRig(Kinds, st_FireBird_3x) {
        tool.OnLogNextLine =
            TLogNextLineEvent::Function([this](plat::TObject*, const std::string& Line) { log.push_back(Line); });
    }
    // Clears the handler so the tool keeps no callback capturing a rig that is gone.
    ~FilterRig() { tool.OnLogNextLine = {}; }

    // The statements past the header, without comments, empty lines and the fresh attachments the drops take.
    Texts Run() {
        // Runs the whole comparison; Script() then holds the statements it wrote.
        tool.CompareDatabases();
        Texts out;
        // Drops empty lines, comments, COMMIT and CONNECT statements, and strips one trailing
        // semicolon. Example: "DROP VIEW V;" is kept as "DROP VIEW V", and "COMMIT WORK;" is left
        // out.
        for (const std::string& text : Script())
            if (!text.empty() && !text.starts_with("/*") && !text.starts_with("COMMIT") &&
                !text.starts_with("CONNECT "))
                out.push_back(text.ends_with(";") ? text.substr(0, text.size() - 1) : text);
        return out;
    }
};

// The same objects on both sides, so that a test states only what differs.
void Both(FilterRig& Rig, const std::function<void(TObjs&)>& Make) {
    // The master is built first, then the target, with the same steps on each.
    Make(Rig.M());
    Make(Rig.T());
}

TTblData* Table(TObjs& Objs, const std::string& Name, const Texts& Fields) {
    // Every column of the table is an integer column, so a test needs only the column names.
    return build::IntegerTable(Objs, Name, Fields);
}

// A view of the given columns over Table, recorded as using the table and each of the columns.
TViwData* ViewOver(TObjs& Objs, const std::string& Name, const std::string& Table, const Texts& Columns,
                   const std::string& Where = {}) {
    std::string select = "SELECT ";
    // For Columns {"ID", "TYPE"} over T this builds "SELECT ID, TYPE FROM T", with Where appended
    // as given, leading space included.
    for (std::size_t i = 0; i < Columns.size(); ++i) select += (i ? ", " : "") + Columns[i];
    select += " FROM " + Table + Where;
    TViwData* view = build::View(Objs, Name, select, {});
    for (const std::string& c : Columns) view->AddColumn(c);
    // The table must already exist in this collection, so build it before any view over it.
    TTblData* table = Objs.FindTable(Table);
    AddDependencyOnce(view, table);
    // Besides the dependency on the table as a whole, one dependency per column; this is how a
    // column drop reaches the view.
    for (const std::string& c : Columns) AddDependencyOnce(view, table, c);
    return view;
}

// A procedure returning N from Select, recorded as using each of Uses (a relation, or a relation and a column).
TPrcData* Proc(TObjs& Objs, const std::string& Name, const std::string& Select,
               const std::vector<std::pair<std::string, std::string>>& Uses) {
    // N is a returned parameter, as the RETURNS(N INTEGER) of the expected ALTER texts shows; the
    // select fills it and SUSPEND returns the row.
    TPrcData* p = build::Procedure(Objs, Name, build::Block(Select + " INTO :N;\r\n  SUSPEND;"));
    build::IntegerParam(p, "N", true);
    for (const auto& [relation, column] : Uses) {
        // A name is looked up as a table first, then as a view; an empty column means the relation
        // as a whole is used.
        TDbObj* used = Objs.FindTable(relation);
        if (!used) used = Objs.FindView(relation);
        AddDependencyOnce(p, used, column);
    }
    return p;
}

// A BEFORE INSERT trigger on Relation, recorded as using each of Uses.
TTrgData* Trig(TObjs& Objs, const std::string& Name, const std::string& Relation, const std::string& Statement,
               const std::vector<std::pair<std::string, std::string>>& Uses) {
    // Type 1 at position 0 is written as ACTIVE BEFORE INSERT POSITION 0 in the expected CREATE
    // text below.
    TTrgData* t = build::Trigger(Objs, Name, Relation, 1, 0, "AS" + build::Block(Statement));
    for (const auto& [relation, column] : Uses) {
        TDbObj* used = Objs.FindTable(relation);
        if (!used) used = Objs.FindView(relation);
        AddDependencyOnce(t, used, column);
    }
    return t;
}

std::string EmptyTrigger(const std::string& Name) {
    return "ALTER TRIGGER " + Name + "\r\n" + TTrgData::EmptyBody();
}

// The empty form of P: same signature, body only SUSPEND, so P stops reading the relation while
// the change runs.
const std::string EmptyP = "ALTER PROCEDURE P RETURNS(N INTEGER)\r\n AS\r\n BEGIN SUSPEND; END";

std::string ProcBody(const std::string& Select) {
    // Matches the text Proc builds: CR LF breaks and a two-space indent before each statement.
    return "ALTER PROCEDURE P RETURNS(N INTEGER)\r\n AS\r\nBEGIN\r\n  " + Select + " INTO :N;\r\n  SUSPEND;\r\nEND";
}

std::string TrigBody(const std::string& Name, const std::string& Statement) {
    // As the statement's lines give it: every break CR LF.
    return "ALTER TRIGGER " + Name + "\r\nAS\r\nBEGIN\r\n  " + Statement + "\r\nEND";
}

// After TYPE is dropped, T's remaining columns are given positions 1 and 2 again.
const Texts PositionsOfT = {"ALTER TABLE T ALTER COLUMN ID POSITION 1", "ALTER TABLE T ALTER COLUMN A POSITION 2"};

Texts Join(std::initializer_list<Texts> Parts) {
    Texts out;
    // Parts are appended in the order given, so the expected scripts read as their statements run.
    for (const Texts& part : Parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// T (ID, A) in the master, T (ID, A, TYPE) in the target: the column drop of --kinds table.
void DroppedColumnType(FilterRig& Rig) {
    // The master lacks TYPE, so a table run drops it from the target.
    Table(Rig.M(), "T", {"ID", "A"});
    Table(Rig.T(), "T", {"ID", "A", "TYPE"});
}

// ---------------------------------------------------------------------------------------------------------
// What a selected change drops comes back

struct RestoreCase {
    const char* name;
    TCmpObjSetType kinds;
    // A plain function pointer: only captureless lambdas convert to it, so each case builds
    // everything from the rig it is handed.
    void (*make)(FilterRig&);
    Texts script;
};

TEST(KindsFilter, WhatASelectedChangeDropsComesBackAsTheMasterHasIt) {
    const std::vector<RestoreCase> cases = {
        {"a view over a dropped column, with its grant and description",
         {coTable},
         [](FilterRig& r) {
             DroppedColumnType(r);
             // The description is the same on both sides, yet the expected script comments the
             // rebuilt view again, doubling the quote: it's V becomes 'it''s V'.
             ViewOver(r.M(), "V", "T", {"ID"})->SetDescription("it's V");
             ViewOver(r.T(), "V", "T", {"ID", "TYPE"})->SetDescription("it's V");
             // The grant is the same on both sides, yet it is written after the view is created
             // again.
             Both(r, [](TObjs& o) { build::Grant(o, gpSelect, "V", "U"); });
         },
         Join({{"DROP VIEW V", "ALTER TABLE T DROP \"TYPE\"", "CREATE VIEW V(\r\nID)\r\n AS \r\nSELECT ID FROM T",
                "COMMENT ON VIEW V IS 'it''s V'"},
               PositionsOfT,
               {"GRANT SELECT ON V TO U"}})},
        {"the master dropped the view too",
         {coTable},
         [](FilterRig& r) {
             DroppedColumnType(r);
             ViewOver(r.T(), "V", "T", {"ID", "TYPE"});
             // The master has no V, so the view and its grant go and nothing is written back for
             // them.
             build::Grant(r.T(), gpSelect, "V", "U");
         },
         Join({{"DROP VIEW V", "ALTER TABLE T DROP \"TYPE\""}, PositionsOfT})},
        {"a procedure reading a dropped column",
         {coTable},
         [](FilterRig& r) {
             DroppedColumnType(r);
             Proc(r.M(), "P", "SELECT A FROM T", {{"T", "A"}});
             // Only the target's P reads TYPE: P is emptied before the drop and gets the master's
             // body afterwards.
             Proc(r.T(), "P", "SELECT TYPE FROM T", {{"T", "TYPE"}});
         },
         Join({{EmptyP, "ALTER TABLE T DROP \"TYPE\"", ProcBody("SELECT A FROM T")}, PositionsOfT})},
        {"a trigger reading a dropped column",
         {coTable},
         [](FilterRig& r) {
             DroppedColumnType(r);
             Trig(r.M(), "TR", "T", "NEW.A = 1;", {{"T", "A"}});
             // As for the procedure: the trigger is emptied, the column dropped, then the master's
             // body restored.
             Trig(r.T(), "TR", "T", "NEW.TYPE = 1;", {{"T", "TYPE"}});
         },
         Join({{EmptyTrigger("TR"), "ALTER TABLE T DROP \"TYPE\"", TrigBody("TR", "NEW.A = 1;")}, PositionsOfT})},
        {"a trigger of a view over a dropped column, with its description and the grant to it",
         {coTable},
         [](FilterRig& r) {
             DroppedColumnType(r);
             Both(r, [](TObjs& o) { Table(o, "LOG", {"N"}); });
             ViewOver(r.M(), "V", "T", {"ID"});
             ViewOver(r.T(), "V", "T", {"ID", "TYPE"});
             Both(r, [](TObjs& o) {
                 Trig(o, "V_BI", "V", "INSERT INTO LOG VALUES (NEW.ID);", {{"LOG", ""}})->SetDescription("logs V");
                 build::Grant(o, gpInsert, "LOG", "V_BI", gtTrigger);
             });
         },
         Join({{"DROP TRIGGER V_BI", "DROP VIEW V", "ALTER TABLE T DROP \"TYPE\"",
                "CREATE VIEW V(\r\nID)\r\n AS \r\nSELECT ID FROM T",
                "CREATE TRIGGER V_BI FOR V\r\nACTIVE BEFORE INSERT POSITION 0 \r\n" + TTrgData::EmptyBody(),
                "COMMENT ON TRIGGER V_BI IS 'logs V'", TrigBody("V_BI", "INSERT INTO LOG VALUES (NEW.ID);")},
               PositionsOfT,
               {"GRANT INSERT ON LOG TO TRIGGER V_BI"}})},
        {"keys and an index on a column whose type changes",
         {coTable},
         [](FilterRig& r) {
             for (TObjs* o : {&r.M(), &r.T()}) {
                 const bool master = o == &r.M();
                 TTblData* p = build::Table(*o, "P");
                 // Only the master has BIGINT columns, so the run changes both types; the foreign
                 // key goes before the primary key, and the descending index on P.ID is dropped
                 // and rebuilt with its description.
                 build::NotNull(master ? build::Column(p, "ID", build::kBigInt, 8) : build::Integer(p, "ID"));
                 TTblData* c = build::Table(*o, "C");
                 build::NotNull(build::Integer(c, "ID"));
                 master ? build::Column(c, "P_ID", build::kBigInt, 8) : build::Integer(c, "P_ID");
                 build::Key(*o, ckPrimaryKey, "P", "PK_P", {"ID"});
                 build::ForeignKey(*o, "C", "FK_C_P", {"P_ID"}, "P", {"ID"});
                 TIdxData* idx = build::Index(*o, "IX_P", "P", {"ID"}, false, true);
                 idx->SetDescription("by ID");
                 AddDependencyOnce(idx, p, "ID");
             }
         },
         {"ALTER TABLE C DROP CONSTRAINT FK_C_P", "ALTER TABLE C ALTER COLUMN P_ID TYPE BIGINT", "DROP INDEX IX_P",
          "ALTER TABLE P DROP CONSTRAINT PK_P", "ALTER TABLE P ALTER COLUMN ID TYPE BIGINT",
          "CREATE DESC INDEX IX_P ON P(ID)", "COMMENT ON INDEX IX_P IS 'by ID'",
          "ALTER TABLE P ADD CONSTRAINT PK_P PRIMARY KEY (ID)",
          "ALTER TABLE C ADD CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P(ID)"}},
        {"keys on the columns of a domain whose type changes",
         {coDomain},
         [](FilterRig& r) {
             for (TObjs* o : {&r.M(), &r.T()}) {
                 const bool master = o == &r.M();
                 // The columns take their type from the domain, so the expected script alters only
                 // the domain, with the keys dropped around it and no ALTER TABLE of a column.
                 build::Domain(*o, "D_ID", master ? build::kBigInt : build::kInteger, master ? 8 : 4);
                 build::DomainColumn(*o, build::Table(*o, "P"), "ID", "D_ID");
                 build::DomainColumn(*o, build::Table(*o, "C"), "P_ID", "D_ID");
                 build::Key(*o, ckPrimaryKey, "P", "PK_P", {"ID"});
                 build::ForeignKey(*o, "C", "FK_C_P", {"P_ID"}, "P", {"ID"});
             }
         },
         {"ALTER TABLE C DROP CONSTRAINT FK_C_P", "ALTER TABLE P DROP CONSTRAINT PK_P", "ALTER DOMAIN D_ID TYPE BIGINT",
          "ALTER TABLE P ADD CONSTRAINT PK_P PRIMARY KEY (ID)",
          "ALTER TABLE C ADD CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P(ID)"}},
        {"a changed view: the procedure and trigger reading it, a computed column over it, its grant",
         {coView},
         [](FilterRig& r) {
             Both(r, [](TObjs& o) {
                 Table(o, "T", {"ID", "A"});
                 TTblData* u = Table(o, "U", {"X", "C", "Y"});
                 // C is computed from a count over V, so changing V drops C first and adds it back
                 // after V is rebuilt, with its description and new positions for U's columns.
                 u->FindField("C")->ComputedSource = "((SELECT COUNT(*) FROM V))";
                 u->FindField("C")->SetDescription("how many");
             });
             // The views differ only in their WHERE, A > 0 against A > 1; the master's text is the
             // one written back.
             ViewOver(r.M(), "V", "T", {"ID"}, " WHERE A > 0")->SetDescription("V's rows");
             ViewOver(r.T(), "V", "T", {"ID"}, " WHERE A > 1")->SetDescription("V's rows");
             Both(r, [](TObjs& o) {
                 AddDependencyOnce(o.FindTableField("U", "C"), o.FindView("V"));
                 Proc(o, "P", "SELECT COUNT(*) FROM V", {{"V", ""}});
                 Trig(o, "TR", "T", "SELECT COUNT(*) FROM V INTO NEW.A;", {{"V", ""}});
                 build::Grant(o, gpSelect, "V", "U");
             });
         },
         {EmptyP, EmptyTrigger("TR"), "ALTER TABLE U DROP C", "DROP VIEW V",
          "CREATE VIEW V(\r\nID)\r\n AS \r\nSELECT ID FROM T WHERE A > 0", "COMMENT ON VIEW V IS 'V''s rows'",
          ProcBody("SELECT COUNT(*) FROM V"), TrigBody("TR", "SELECT COUNT(*) FROM V INTO NEW.A;"),
          "ALTER TABLE U ADD C COMPUTED BY ((SELECT COUNT(*) FROM V))", "COMMENT ON COLUMN U.C IS 'how many'",
          "ALTER TABLE U ALTER COLUMN X POSITION 1", "ALTER TABLE U ALTER COLUMN C POSITION 2",
          "ALTER TABLE U ALTER COLUMN Y POSITION 3", "GRANT SELECT ON V TO U"}},
        {"a dropped procedure: the trigger calling it and a view over it",
         {coProcedure},
         [](FilterRig& r) {
             Both(r, [](TObjs& o) {
                 Table(o, "T", {"ID", "A"});
                 build::IntegerParam(build::Procedure(o, "Q", build::Block("N = 2;\r\n  SUSPEND;")), "N", true);
             });
             // Only the target has P; in the master W reads Q instead, and TR reads no procedure.
             build::IntegerParam(build::Procedure(r.T(), "P", build::Block("N = 1;\r\n  SUSPEND;")), "N", true);
             TViwData* w = build::View(r.M(), "W", "SELECT N FROM Q", {"N"});
             AddDependencyOnce(w, r.M().FindProcedure("Q"));
             w = build::View(r.T(), "W", "SELECT N FROM P", {"N"});
             AddDependencyOnce(w, r.T().FindProcedure("P"));
             Trig(r.M(), "TR", "T", "NEW.A = 2;", {});
             // The target's trigger calls P: it is emptied before P is dropped and then gets the
             // master's body, which does not call P.
             AddDependencyOnce(Trig(r.T(), "TR", "T", "SELECT N FROM P INTO NEW.A;", {}), r.T().FindProcedure("P"));
             Both(r, [](TObjs& o) { build::Grant(o, gpSelect, "W", "U"); });
         },
         {"DROP VIEW W", EmptyTrigger("TR"), "DROP PROCEDURE P", "CREATE VIEW W(\r\nN)\r\n AS \r\nSELECT N FROM Q",
          TrigBody("TR", "NEW.A = 2;"), "GRANT SELECT ON W TO U"}},
        {"a changed primary key: the foreign key on it",
         {coPrimaryKey},
         [](FilterRig& r) {
             Both(r, [](TObjs& o) {
                 Table(o, "P", {"ID"});
                 Table(o, "C", {"P_ID"});
                 build::ForeignKey(o, "C", "FK_C_P", {"P_ID"}, "P", {"ID"});
             });
             // The key's name differs, PK_P2 against PK_P, so the foreign key that needs it is
             // dropped first and added back afterwards.
             build::Key(r.M(), ckPrimaryKey, "P", "PK_P2", {"ID"});
             build::Key(r.T(), ckPrimaryKey, "P", "PK_P", {"ID"});
         },
         {"ALTER TABLE C DROP CONSTRAINT FK_C_P", "ALTER TABLE P DROP CONSTRAINT PK_P",
          "ALTER TABLE P ADD CONSTRAINT PK_P2 PRIMARY KEY (ID)",
          "ALTER TABLE C ADD CONSTRAINT FK_C_P FOREIGN KEY (P_ID) REFERENCES P(ID)"}},
    };
    // Each case runs twice on fresh rigs: once with only its kind selected, and once with every
    // kind selected, which must write the same script.
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRig rig(c.kinds);
        c.make(rig);
        EXPECT_EQ(rig.Run(), c.script);
        // The two sides differ only in the selected kind: every kind selected writes the very same script.
        FilterRig all(TCmpObjSetType::All());
        c.make(all);
        EXPECT_EQ(all.Run(), c.script) << "every kind selected";
    }
}

// ---------------------------------------------------------------------------------------------------------
// What the run did not touch

// Differences of every kind but tables, on a table X that the column drop of T does not reach.
void UnrelatedDifferences(FilterRig& Rig) {
    // One difference of nearly every other kind on X: views new, changed and gone, a changed
    // procedure and trigger, a new index and key, differing grants, a new generator and exception,
    // and a new description. None of them uses T.
    Both(Rig, [](TObjs& o) { Table(o, "X", {"ID", "A"}); });
    ViewOver(Rig.M(), "W_NEW", "X", {"ID"});
    ViewOver(Rig.M(), "W_CHG", "X", {"ID", "A"});
    ViewOver(Rig.T(), "W_CHG", "X", {"ID"});
    ViewOver(Rig.T(), "W_OLD", "X", {"ID"});
    Proc(Rig.M(), "P", "SELECT A FROM X", {{"X", "A"}});
    Proc(Rig.T(), "P", "SELECT ID FROM X", {{"X", "ID"}});
    Trig(Rig.M(), "TR", "X", "NEW.A = 2;", {{"X", "A"}});
    Trig(Rig.T(), "TR", "X", "NEW.A = 1;", {{"X", "A"}});
    build::Index(Rig.M(), "IX_NEW", "X", {"A"});
    build::Key(Rig.M(), ckPrimaryKey, "X", "PK_X", {"ID"});
    build::Grant(Rig.M(), gpInsert, "X", "U");
    build::Grant(Rig.T(), gpUpdate, "X", "U");
    build::Generator(Rig.M(), "G_NEW");
    build::Exception(Rig.M(), "E_NEW", "it's new");
    Rig.M().FindTable("X")->SetDescription("X's rows");
}

// The log lines of the phase slots a table run reports, in order.
const Texts TableSlots = {"Compare objects...",  "Drop tables...",   "Alter tables...",
                          "Add table fields...", "Create tables...", "Update field position..."};

TEST(KindsFilter, DifferencesOfKindsNotSelectedThatTheRunDidNotTouchStayOut) {
    FilterRig rig({coTable});
    DroppedColumnType(rig);
    UnrelatedDifferences(rig);
    // None of the unrelated differences reaches the script: only T's column drop and positions are
    // written.
    EXPECT_EQ(rig.Run(), Join({{"ALTER TABLE T DROP \"TYPE\""}, PositionsOfT}));
    // The log equals the six table slots exactly, so no slot of another kind reported anything.
    EXPECT_EQ(rig.log, TableSlots) << "no slot of another kind runs";
}

// A slot of a kind that is not selected runs, and is logged, only while it has something to write back.
TEST(KindsFilter, ASlotOfAnotherKindRunsOnlyToWriteBack) {
    // The first restore case without its description; its grant is again the same on both sides.
    auto viewOverType = [](FilterRig& r) {
        DroppedColumnType(r);
        ViewOver(r.M(), "V", "T", {"ID"});
        ViewOver(r.T(), "V", "T", {"ID", "TYPE"});
        Both(r, [](TObjs& o) { build::Grant(o, gpSelect, "V", "U"); });
    };
    FilterRig rig({coTable});
    viewOverType(rig);
    UnrelatedDifferences(rig);
    const Texts script = rig.Run();
    EXPECT_EQ(script,
              Join({{"DROP VIEW V", "ALTER TABLE T DROP \"TYPE\"", "CREATE VIEW V(\r\nID)\r\n AS \r\nSELECT ID FROM T"},
                    PositionsOfT,
                    {"GRANT SELECT ON V TO U"}}));
    // The view and grant slots join the log only to write back V and its grant. W_NEW, W_CHG and
    // W_OLD are still left out, and the view's drop is written though no drop-views line is
    // logged.
    EXPECT_EQ(rig.log, (Texts{"Compare objects...", "Drop tables...", "Alter tables...", "Add table fields...",
                              "Create tables...", "Create views...", "Update field position...", "Create grants..."}));

    // Every kind selected, where nothing else differs: the same objects come back through their own phases.
    FilterRig all(TCmpObjSetType::All());
    viewOverType(all);
    EXPECT_EQ(all.Run(), script);
}

} // namespace
} // namespace varenta
