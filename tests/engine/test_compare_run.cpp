// The comparison run: its slots, log texts and gates, the script header, name matching, the preparation of
// tables, the guarded view slot and the state it leaves when a handler throws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"
#include "tests/support/Expect.h"
#include "tests/support/MessageBoxCapture.h"

namespace varenta {
namespace {

using plat::TObject;

// The 37 slot texts in run order.
const std::vector<std::string>& AllSlotTexts() {
    // The vector is built on the first call and shared by every test after that. Tests compare the
    // rig's log against it, so its order must stay the order in which a full run logs its slots.
    static const std::vector<std::string> texts = {
        "Drop constraints...",
        "Create domains...",
        "Create external functions...",
        "Empty dropped triggers...",
        "Drop procedures...",
        "Drop triggers...",
        "Drop indices...",
        "Drop views...",
        "Alter external functions...",
        "Drop tables...",
        "Drop exceptions...",
        "Drop external functions...",
        "Alter domains...",
        "Alter tables...",
        "Add table fields...",
        "Create tables...",
        "Create procedures...",
        "Drop domains...",
        "Create views...",
        "Alter views...",
        "Create indices...",
        "Alter indices...",
        "Create generators...",
        "Create exceptions...",
        "Alter exceptions...",
        "Create constraints...",
        "Alter procedures...",
        "Create triggers...",
        "Restore views...",
        "Alter triggers...",
        "Drop generators...",
        "Restore procedures...",
        "Update field position...",
        "Drop grants...",
        "Create roles...",
        "Drop roles...",
        "Create grants...",
    };
    return texts;
}

// A tool with a master and a target structure, recording its log and error texts. The target looks like the
// Firebird 3 database that a live read of /d/t.fdb gives.
struct CompareRig : vtest::ComparisonRig {
    // Each line the tool reports through OnLogNextLine, in the order reported. Tests compare it
    // with WithCompareLine(...), so it must hold only one run's lines, which is why several tests
    // clear it between runs.
    std::vector<std::string> log;
    // Messages that reach OnErrorMessage. Among the failures these tests cause, only a failure in
    // view creation lands here. Every other failure is raised out of CompareDatabases.
    std::vector<std::string> errors;

    // Both handlers append to this rig's own vectors. Both structures get the same character sets,
    // server version and ODS 12.0, so by default the charset step finds no difference and the
    // header equals Fb3Header(). Tests then change one side to provoke a case.
    CompareRig() {
        tool.OnLogNextLine =
            TLogNextLineEvent::Function([this](TObject*, const std::string& Line) { log.push_back(Line); });
        tool.OnErrorMessage =
            TErrorMessageEvent::Function([this](TObject*, const std::string& Msg) { errors.push_back(Msg); });
        for (TObjs* objs : {&M(), &T()}) {
            objs->DbCharSet = "UTF8";
            objs->TextCharSet = "UTF8";
            objs->ServerVersion = "LI-V3.0.11 Firebird 3.0";
            objs->ODSMajorVersion = 12;
            objs->ODSMinorVersion = 0;
        }
    }
    ~CompareRig() {
        // The vectors go before the base unlinks the structures.
        tool.OnLogNextLine = {};
        // Both handlers capture this, so both are emptied, not only the log handler.
        tool.OnErrorMessage = {};
    }

    // Every statement as its type and trimmed text.
    std::vector<std::pair<EStatType, std::string>> Statements() {
        // Only trailing CR and LF are stripped, and spaces stay, so texts compare exactly apart
        // from their line ends. After this trimming, the closing comment of a finished run
        // compares as the empty string that WithFinalComment expects.
        std::vector<std::pair<EStatType, std::string>> out;
        for (plat::Integer i = 0; i < List().StatementsCount(); ++i) {
            TStatement* st = List().Statements(i);
            std::string text = st->Text();
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
            out.emplace_back(st->Typ, text);
        }
        return out;
    }

    // Static, so a test can build a table in either collection, M() or T(), without going through
    // a rig object.
    static TTblData* AddTable(TObjs& Objs, const std::string& Name, const std::vector<std::string>& Fields) {
        return vtest::build::IntegerTable(Objs, Name, Fields);
    }
};

// The copy is taken by value and "Compare objects..." goes in front, because each run logs that
// line before any slot. For example, WithCompareLine({}) is {"Compare objects..."}, the whole log
// of a run with no kinds.
std::vector<std::string> WithCompareLine(std::vector<std::string> Slots) {
    Slots.insert(Slots.begin(), "Compare objects...");
    return Slots;
}

using StatementTexts = std::vector<std::pair<EStatType, std::string>>;

// The statements the rig's default target yields, in order: the version comment, SET NAMES, the
// dialect, CONNECT and SET AUTODDL ON. HeaderVariants and other tests pick entries by index 0 to
// 4, so reordering these entries breaks them.
const StatementTexts& Fb3Header() {
    static const StatementTexts header = {
        {stComment, "/* Server Version: LI-V3.0.11 Firebird 3.0.  ODS Version: 12.0. */"},
        {StCharSet, "SET NAMES UTF8"},
        {stSet, "SET SQL DIALECT 3"},
        {stConnect, "CONNECT '/d/t.fdb' USER 'SYSDBA'"},
        {stSet, "SET AUTODDL ON"},
    };
    return header;
}

// A run that finishes writes one empty comment last. A run that fails writes none, which is what
// the failure test checks against a bare Fb3Header().
StatementTexts WithFinalComment(StatementTexts List) {
    List.emplace_back(stComment, "");
    return List;
}

// ---------------------------------------------------------------------------------------------------------
// Starting a run

TEST(CompareRun, WithoutBothStructuresNothingIsWrittenOrLogged) {
    // 0 links neither structure, 1 links only the master and 2 links only the target. In each case
    // the run must log nothing and make no list.
    for (int linked : {0, 1, 2}) {
        SCOPED_TRACE(linked);
        TDBStructure structure(nullptr);
        TVarenta tool(nullptr);
        std::vector<std::string> log;
        tool.OnLogNextLine = TLogNextLineEvent::Function([&](TObject*, const std::string& L) { log.push_back(L); });
        if (linked == 1) tool.SetDBStructureMaster(&structure);
        if (linked == 2) tool.SetDBStructureTarget(&structure);
        tool.CompareDatabases();
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(tool.SQLExec(), nullptr) << "no list is made for a run that does not happen";

        // An assigned list keeps what it holds.
        TSQLExec list(nullptr);
        // A statement and a warning are put in first so the second call can show that a run which
        // does not start clears neither of them.
        list.Add("SELECT 1 FROM RDB$DATABASE", stStatement);
        tool.SetSQLExec(&list);
        tool.WrnScript().Add("kept");
        tool.CompareDatabases();
        EXPECT_EQ(list.StatementsCount(), 1);
        EXPECT_EQ(tool.WrnScript().Count(), 1);
        EXPECT_TRUE(log.empty());
        // The list and the structure are declared after or outside the tool's use and die before
        // it. Unlinking here means the tool holds no pointer to them at its own destruction.
        tool.SetSQLExec(nullptr);
        tool.SetDBStructureMaster(nullptr);
        tool.SetDBStructureTarget(nullptr);
    }
}

TEST(CompareRun, FirstRunMakesTheToolsOwnListLaterRunsReuseIt) {
    CompareRig rig;
    // Before the first run the tool has no list. CompareDatabases creates one, owned by the tool
    // and pointing back at it through Varenta().
    ASSERT_EQ(rig.tool.SQLExec(), nullptr);
    rig.tool.CompareDatabases();
    TCustomSQLExec* own = rig.tool.SQLExec();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(dynamic_cast<TSQLExec*>(own), nullptr);
    EXPECT_EQ(own->Varenta(), &rig.tool);
    EXPECT_EQ(own->Owner(), &rig.tool);
    const StatementTexts first = rig.Statements();

    // The second run keeps the same list object. Its statements equal the first run's, so the list
    // is cleared at the start of a run and not appended to.
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.tool.SQLExec(), own);
    EXPECT_EQ(rig.Statements(), first) << "each run starts from an empty list";
}

TEST(CompareRun, AnAssignedListIsUsedAndCleared) {
    CompareRig rig;
    TSQLExec list(nullptr);
    // The leftover statement must vanish. With no kinds compared, only the header and the closing
    // comment remain, and the run also leaves IsUpdateScript false on an assigned list.
    list.Add("LEFT OVER", stStatement);
    rig.tool.SetSQLExec(&list);
    rig.tool.CompareObjects = {};
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.tool.SQLExec(), &list);
    EXPECT_EQ(rig.Statements(), WithFinalComment(Fb3Header()));
    EXPECT_FALSE(list.IsUpdateScript);
    // The local list is destroyed before the rig, so it is detached first.
    rig.tool.SetSQLExec(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Slots, log texts and gates

TEST(CompareRun, AllKindsLogEverySlotInOrder) {
    CompareRig rig;
    rig.tool.CompareDatabases();
    // With the rig's default kinds, each of the 37 slots logs its text exactly once and in
    // AllSlotTexts order, and no error is reported.
    EXPECT_EQ(rig.log, WithCompareLine(AllSlotTexts()));
    EXPECT_TRUE(rig.errors.empty());
}

TEST(CompareRun, EachSlotRunsOnlyWhenItsKindIsCompared) {
    struct Case {
        const char* name;
        TCmpObjSetType kinds;
        std::vector<std::string> slots;
    };
    // A slot logs only when one of its kinds is in the set. coDescription alone enables no slot.
    // The four key kinds share the two constraint slots, which still log once when all four are
    // set. Combined kinds keep run order, so the generator slots come before the role slots.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"descriptions only", {coDescription}, {}},
        {"tables",
         {coTable},
         {"Drop tables...", "Alter tables...", "Add table fields...", "Create tables...", "Update field position..."}},
        {"views", {coView}, {"Drop views...", "Create views...", "Alter views...", "Restore views..."}},
        {"procedures",
         {coProcedure},
         {"Drop procedures...", "Create procedures...", "Alter procedures...", "Restore procedures..."}},
        {"triggers",
         {coTrigger},
         {"Empty dropped triggers...", "Drop triggers...", "Create triggers...", "Alter triggers..."}},
        {"domains", {coDomain}, {"Create domains...", "Alter domains...", "Drop domains..."}},
        {"functions",
         {coFunction},
         {"Create external functions...", "Alter external functions...", "Drop external functions..."}},
        {"indices", {coIndex}, {"Drop indices...", "Create indices...", "Alter indices..."}},
        {"exceptions", {coException}, {"Drop exceptions...", "Create exceptions...", "Alter exceptions..."}},
        {"generators", {coGenerator}, {"Create generators...", "Drop generators..."}},
        {"roles", {coRole}, {"Create roles...", "Drop roles..."}},
        {"grants", {coGrant}, {"Drop grants...", "Create grants..."}},
        {"primary keys", {coPrimaryKey}, {"Drop constraints...", "Create constraints..."}},
        {"foreign keys", {coForeignKey}, {"Drop constraints...", "Create constraints..."}},
        {"unique", {coUnique}, {"Drop constraints...", "Create constraints..."}},
        {"checks", {coCheck}, {"Drop constraints...", "Create constraints..."}},
        {"every key kind once",
         {coPrimaryKey, coForeignKey, coUnique, coCheck},
         {"Drop constraints...", "Create constraints..."}},
        {"generators and roles",
         {coGenerator, coRole},
         {"Create generators...", "Drop generators...", "Create roles...", "Drop roles..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh rig so no log lines carry over between cases.
        CompareRig rig;
        rig.tool.CompareObjects = c.kinds;
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.log, WithCompareLine(c.slots));
    }
}

// An empty kind set still writes the header and the closing comment, and logs only "Compare
// objects...".
TEST(CompareRun, NoKindsLeaveTheHeaderTheCharsetChangeAndTheFinalComment) {
    CompareRig rig;
    rig.tool.CompareObjects = {};
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.log, WithCompareLine({}));
    EXPECT_EQ(rig.Statements(), WithFinalComment(Fb3Header()));

    // Different database sets, compared: the change follows the header.
    rig.M().DbCharSet = "WIN1252";
    // Here the option is on and the server version is Firebird 3. The master's WIN1252 then
    // differs from the target's UTF8, and the change names the master's set.
    rig.tool.IBServerOptions().DbCharsetCompare = true;
    rig.tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
    rig.tool.CompareDatabases();
    StatementTexts expected = Fb3Header();
    expected.emplace_back(stStatement, "ALTER DATABASE SET DEFAULT CHARACTER SET WIN1252");
    EXPECT_EQ(rig.Statements(), WithFinalComment(expected));

    // Not compared: nothing.
    rig.tool.IBServerOptions().DbCharsetCompare = false;
    // With the option off, the same difference in sets writes nothing.
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Statements(), WithFinalComment(Fb3Header()));
}

TEST(CompareRun, OtherDatabaseTypesGetNoHeaderAndNoSetStatement) {
    // For these types the script gets neither the Firebird header nor the ALTER DATABASE
    // statement. Every slot still logs, so the slots themselves are not gated on the database
    // type.
    for (TDatabaseType type : {dbSQLAnywhere, dbMySQL, dbAbstract}) {
        SCOPED_TRACE(static_cast<int>(type));
        CompareRig rig;
        rig.tool.DatabaseType = type;
        rig.tool.IBServerOptions().DbCharsetCompare = true;
        rig.M().DbCharSet = "WIN1252";
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Statements(), WithFinalComment({}));
        EXPECT_EQ(rig.log, WithCompareLine(AllSlotTexts()));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Script header

TEST(CompareRun, HeaderComesFromTheTarget) {
    CompareRig rig;
    // The master's values must not leak into the header.
    rig.M().ServerVersion = "WI-V2.5.9 Firebird 2.5";
    rig.M().SqlDialect = 1;
    rig.M().DbCharSet = "WIN1252";
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Statements(), WithFinalComment(Fb3Header()));
    EXPECT_EQ(rig.List().DbCharSet, "UTF8");
    EXPECT_EQ(rig.tool.IBServerOptions().SQLDialect, 3);
    // The header statements carry no object, table or operation.
    for (plat::Integer i = 1; i < 5; ++i) {
        TStatement* st = rig.List().Statements(i);
        EXPECT_EQ(st->ObjType, dboUnknown);
        EXPECT_EQ(st->Operation, odbUnknown);
        EXPECT_EQ(st->TblName, "");
    }
    EXPECT_EQ(rig.List().Statements(0)->Operation, odbComment);
}

// SET NAMES says how the texts the script carries are written, and those are the master's; the database default
// sets are another thing. A script read as UTF-8 into a WIN1251 database under "SET NAMES WIN1251" would be
// stored garbled.
TEST(CompareRun, SetNamesIsTheSetOfTheMastersTexts) {
    CompareRig rig;
    // Only database default sets and the target's text set change here. The master's texts are
    // still UTF8, so SET NAMES stays UTF8.
    rig.M().DbCharSet = "WIN1251";
    rig.T().DbCharSet = "WIN1251";
    rig.T().TextCharSet = "WIN1251";
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Statements(), WithFinalComment(Fb3Header()));
    // The runner connects in the same set.
    EXPECT_EQ(rig.List().DbCharSet, "UTF8");

    // Now the master's texts are WIN1251. Only entry 1 of the header changes, and the list
    // connects with WIN1251 as well.
    rig.M().TextCharSet = "WIN1251";
    rig.T().TextCharSet = "UTF8";
    rig.tool.CompareDatabases();
    StatementTexts expected = Fb3Header();
    expected[1] = {StCharSet, "SET NAMES WIN1251"};
    EXPECT_EQ(rig.Statements(), WithFinalComment(expected));
    EXPECT_EQ(rig.List().DbCharSet, "WIN1251");
}

TEST(CompareRun, HeaderVariants) {
    // Each case changes a fresh rig. It then compares the whole script of a run with no kinds,
    // which is just the header and the closing comment.
    struct Case {
        const char* name;
        void (*change)(CompareRig&);
        StatementTexts header;
    };
    // Effects checked here: GenerateCOMMIT drops SET AUTODDL ON. Dialect 1 drops the dialect line
    // and dialect 2 writes it. An empty server version drops the comment, and an empty master text
    // set drops SET NAMES. A role is appended to CONNECT. An empty database name turns CONNECT
    // into a comment.
    const std::vector<Case> cases = {
        {"GenerateCOMMIT: no SET AUTODDL ON",
         [](CompareRig& r) { r.tool.GenerateCOMMIT = true; },
         {Fb3Header()[0], Fb3Header()[1], Fb3Header()[2], Fb3Header()[3]}},
        {"dialect 1: no SET SQL DIALECT",
         [](CompareRig& r) { r.T().SqlDialect = 1; },
         {Fb3Header()[0], Fb3Header()[1], Fb3Header()[3], Fb3Header()[4]}},
        {"dialect 2",
         [](CompareRig& r) { r.T().SqlDialect = 2; },
         {Fb3Header()[0], Fb3Header()[1], {stSet, "SET SQL DIALECT 2"}, Fb3Header()[3], Fb3Header()[4]}},
        {"no server version: no comment",
         [](CompareRig& r) { r.T().ServerVersion.clear(); },
         {Fb3Header()[1], Fb3Header()[2], Fb3Header()[3], Fb3Header()[4]}},
        {"master texts of an unknown set: no SET NAMES",
         [](CompareRig& r) { r.M().TextCharSet.clear(); },
         {Fb3Header()[0], Fb3Header()[2], Fb3Header()[3], Fb3Header()[4]}},
        {"other ODS and credentials",
         [](CompareRig& r) {
             r.T().ServerVersion = "WI-V2.5.9 Firebird 2.5";
             r.T().ODSMajorVersion = 11;
             r.T().ODSMinorVersion = 2;
             // A password is set, yet the expected CONNECT names only the user and the role, so
             // the password is not written into the script.
             r.T().Password = "pw";
             r.T().RoleName = "R";
         },
         {{stComment, "/* Server Version: WI-V2.5.9 Firebird 2.5.  ODS Version: 11.2. */"},
          Fb3Header()[1],
          Fb3Header()[2],
          {stConnect, "CONNECT '/d/t.fdb' USER 'SYSDBA' ROLE 'R'"},
          Fb3Header()[4]}},
        {"no database name: the CONNECT is a comment",
         [](CompareRig& r) { r.T().DatabaseName.clear(); },
         {Fb3Header()[0],
          Fb3Header()[1],
          Fb3Header()[2],
          {stConnect, "/* CONNECT '' USER 'SYSDBA' */"},
          Fb3Header()[4]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareRig rig;
        rig.tool.CompareObjects = {};
        c.change(rig);
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Statements(), WithFinalComment(c.header));
    }
}

TEST(CompareRun, TargetWithoutDialectQuotesNothingAndPrintsTimesAsDate) {
    CompareRig rig;
    // Field types are set before the run so that TypeText can be read afterwards under each
    // dialect. The settings come from the last run's target and stay in effect after it.
    TTblData* tbl = CompareRig::AddTable(rig.M(), "T", {"A", "B"});
    tbl->Field(0)->FieldType = ftcTime;
    tbl->Field(1)->FieldType = ftcTimeStamp;

    rig.tool.CompareDatabases();
    // Under dialect 3 a name with a space and lower case is quoted, and TIME and TIMESTAMP print
    // as themselves.
    EXPECT_EQ(rig.tool.QuoteName("lower case"), "\"lower case\"");
    EXPECT_EQ(tbl->Field(0)->TypeText(), "TIME");
    EXPECT_EQ(tbl->Field(1)->TypeText(), "TIMESTAMP");

    // Dialect 0 sets the server options' dialect to 0. Names are then left unquoted, and both time
    // types print as DATE.
    rig.T().SqlDialect = 0;
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.tool.IBServerOptions().SQLDialect, 0);
    EXPECT_EQ(rig.tool.QuoteName("lower case"), "lower case");
    EXPECT_EQ(tbl->Field(0)->TypeText(), "DATE");
    EXPECT_EQ(tbl->Field(1)->TypeText(), "DATE");
    // No dialect, no SET SQL DIALECT.
    EXPECT_EQ(rig.Statements()[2], Fb3Header()[3]);
}

// ---------------------------------------------------------------------------------------------------------
// Matching and preparation

TEST(CompareRun, MatchAllObjectsPairsEveryKindIgnoringCase) {
    TObjs a;
    TObjs b;
    // There are twelve kinds of list per side. Each kind gets one name present on both sides,
    // differing only in case, plus one name present on one side only.
    std::vector<plat::TStringList*> listsA = {&a.Dmn, &a.Tbl, &a.Prc, &a.Trg, &a.Gnr, &a.Exc,
                                              &a.Udf, &a.Viw, &a.Idx, &a.Rol, &a.Gnt, &a.Ctr};
    std::vector<plat::TStringList*> listsB = {&b.Dmn, &b.Tbl, &b.Prc, &b.Trg, &b.Gnr, &b.Exc,
                                              &b.Udf, &b.Viw, &b.Idx, &b.Rol, &b.Gnt, &b.Ctr};
    auto add = [](TObjs& objs, plat::TStringList& list, const std::string& name) {
        auto obj = std::make_unique<TDbObj>(&objs);
        obj->ObjName = name;
        list.AddObject(name, obj.get());
        // The unique_ptr guards the object until it is in the list. After that it is released, and
        // the test never deletes it.
        return obj.release();
    };
    std::vector<TDbObj*> pairedA, pairedB, lonely;
    for (std::size_t k = 0; k < listsA.size(); ++k) {
        pairedA.push_back(add(a, *listsA[k], "Same" + std::to_string(k)));
        pairedB.push_back(add(b, *listsB[k], "SAME" + std::to_string(k)));
        lonely.push_back(add(a, *listsA[k], "ONLY_A" + std::to_string(k)));
        lonely.push_back(add(b, *listsB[k], "ONLY_B" + std::to_string(k)));
    }
    // A partner of an earlier run that is gone now must not stay behind.
    TDbObj stale(&b);
    for (TDbObj* obj : lonely) obj->RefObj = &stale;

    // Matching is run in both directions so that each side's objects get their partner. Objects
    // without a partner get nullptr, even though RefObj was set before the call.
    TVarenta::MatchAllObjects(a, b);
    TVarenta::MatchAllObjects(b, a);
    for (std::size_t k = 0; k < listsA.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pairedA[k]->RefObj, pairedB[k]);
        EXPECT_EQ(pairedB[k]->RefObj, pairedA[k]);
    }
    for (TDbObj* obj : lonely) EXPECT_EQ(obj->RefObj, nullptr) << obj->ObjName;
}

TEST(CompareRun, MatchObjectsSkipsEntriesWithoutObjects) {
    // The source list holds an entry with a null object. The other list is sorted before its
    // entries are added. The null entry must be passed over, and "y" must still find "Y" in spite
    // of the case.
    plat::TStringList source;
    plat::TStringList other;
    other.SetSorted(true);
    TObjs objs;
    TDbObj a(&objs);
    TDbObj b(&objs);
    source.AddObject("X", nullptr);
    source.AddObject("y", &a);
    other.AddObject("Y", &b);
    other.AddObject("X", &b);
    TVarenta::MatchObjects(source, other);
    EXPECT_EQ(a.RefObj, &b);
}

TEST(CompareRun, PreparationOfTablesRunsWhateverTheKinds) {
    CompareRig rig;
    // Differ only in letter case: the same table.
    TTblData* m = CompareRig::AddTable(rig.M(), "ORDERS", {"ID", "NOTE", "EXTRA"});
    TTblData* t = CompareRig::AddTable(rig.T(), "Orders", {"id", "NOTE"});
    // After preparation, each paired field's RefPosition holds its partner's position. Master ID
    // gets 5 from the target, the target's id gets 0, and EXTRA, which has no partner, gets -1.
    t->Field(0)->Position = 5;
    // NOTE's nullability alone makes the field, and with it the table, not Same, while the pairing
    // still holds.
    m->Field(1)->Nullable = false; // NOTE differs
    TTblData* masterOnly = CompareRig::AddTable(rig.M(), "NEW_T", {"A"});
    TTblData* targetOnly = CompareRig::AddTable(rig.T(), "OLD_T", {"A"});

    // Only views are compared, yet the tables are still paired and prepared.
    rig.tool.CompareObjects = {coView};
    rig.tool.CompareDatabases();

    EXPECT_EQ(m->RefObj, t);
    EXPECT_EQ(t->RefObj, m);
    EXPECT_TRUE(m->InOther);
    EXPECT_TRUE(m->ObjCreated());
    EXPECT_FALSE(m->Same);
    EXPECT_EQ(masterOnly->RefObj, nullptr);
    EXPECT_FALSE(masterOnly->InOther);
    EXPECT_EQ(targetOnly->RefObj, nullptr);

    TFldData* id = m->Field(0);
    TFldData* note = m->Field(1);
    TFldData* extra = m->Field(2);
    EXPECT_TRUE(id->InOther);
    EXPECT_TRUE(id->Same);
    EXPECT_TRUE(id->ObjCreated());
    EXPECT_TRUE(t->Field(0)->ObjCreated());
    EXPECT_EQ(id->RefPosition, 5);
    EXPECT_EQ(t->Field(0)->RefPosition, 0);
    EXPECT_TRUE(note->InOther);
    EXPECT_FALSE(note->Same);
    EXPECT_FALSE(extra->InOther);
    EXPECT_EQ(extra->RefPosition, -1);
}

// The header is written once the objects are paired and prepared, after "Compare objects..." is logged.
TEST(CompareRun, TheHeaderFollowsMatchingAndPreparation) {
    CompareRig rig;
    TTblData* m = CompareRig::AddTable(rig.M(), "T", {"ID"});
    TTblData* t = CompareRig::AddTable(rig.T(), "T", {"ID"});
    // The first run only creates the list, so the handler below can be attached to it. Pairing and
    // InOther are then reset so the second run must set them again.
    rig.tool.CompareDatabases(); // makes the list
    m->RefObj = nullptr;
    t->RefObj = nullptr;
    m->InOther = false;
    rig.log.clear();
    struct Seen {
        std::string text;
        bool paired = false;
        bool prepared = false;
        std::size_t logged = 0;
    };
    std::vector<Seen> seen;
    rig.List().OnStatementAdd = TStatementAddEvent::Function([&](TStatement* st, bool&) {
        // Each added statement records whether the pair is matched, whether the master is marked
        // InOther, and how many log lines exist at that moment.
        seen.push_back({st->Text(), m->RefObj == t && t->RefObj == m, m->InOther, rig.log.size()});
    });
    rig.tool.CompareDatabases();
    rig.List().OnStatementAdd = {};
    ASSERT_FALSE(seen.empty());
    // The first statement, the version comment, must already see the pairing and preparation done,
    // with exactly one log line written.
    EXPECT_TRUE(seen[0].text.starts_with("/* Server Version:")) << seen[0].text;
    EXPECT_TRUE(seen[0].paired);
    EXPECT_TRUE(seen[0].prepared);
    EXPECT_EQ(seen[0].logged, 1u) << "after \"Compare objects...\", before the first slot";
}

TEST(CompareRun, TableSameness) {
    struct Case {
        const char* name;
        void (*change)(TTblData& M, TTblData& T);
        bool same;
    };
    // Each case changes a one-field table and expects the master table's Same. A default written
    // in double quotes equals one in single quotes. A field only in the target leaves the table
    // Same, while a field only in the master does not.
    const std::vector<Case> cases = {
        {"equal", [](TTblData&, TTblData&) {}, true},
        {"description", [](TTblData& M, TTblData&) { M.Description = "x"; }, false},
        {"field type", [](TTblData& M, TTblData&) { M.Field(0)->FieldType = ftcBigInt; }, false},
        {"field size", [](TTblData& M, TTblData&) { M.Field(0)->FieldSize = 8; }, false},
        {"nullability", [](TTblData& M, TTblData&) { M.Field(0)->Nullable = false; }, false},
        {"default", [](TTblData& M, TTblData&) { M.Field(0)->DefaultValue = "0"; }, false},
        {"default spelled in double quotes",
         [](TTblData& M, TTblData& T) {
             M.Field(0)->DefaultValue = "\"a\"";
             T.Field(0)->DefaultValue = "'a'";
         },
         true},
        {"computed expression",
         [](TTblData& M, TTblData& T) {
             M.Field(0)->ComputedSource = "(A + 1)";
             T.Field(0)->ComputedSource = "(A + 2)";
         },
         false},
        {"field missing in the target", [](TTblData& M, TTblData&) { M.AddField("NEW"); }, false},
        {"extra target field only", [](TTblData&, TTblData& T) { T.AddField("OLD"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareRig rig;
        TTblData* m = CompareRig::AddTable(rig.M(), "T", {"A"});
        TTblData* t = CompareRig::AddTable(rig.T(), "T", {"A"});
        c.change(*m, *t);
        // No kinds are compared, yet sameness is still worked out during preparation.
        rig.tool.CompareObjects = {};
        rig.tool.CompareDatabases();
        EXPECT_TRUE(m->InOther);
        EXPECT_EQ(m->Same, c.same);
    }
}

TEST(CompareRun, TemporaryTablesDifferByKindInSqlAnywhereAndFirebird) {
    // The master's table alone is global temporary. That makes the tables differ for SQL Anywhere
    // and InterBase, but not for MySQL.
    for (TDatabaseType type : {dbSQLAnywhere, dbInterBase, dbMySQL}) {
        CompareRig rig;
        rig.tool.DatabaseType = type;
        TTblData* m = CompareRig::AddTable(rig.M(), "T", {"A"});
        CompareRig::AddTable(rig.T(), "T", {"A"});
        m->GlobalTemporary = true;
        rig.tool.CompareDatabases();
        EXPECT_EQ(m->Same, type == dbMySQL) << static_cast<int>(type);
    }
}

TEST(CompareRun, ATableTheTargetLostIsNoLongerInOther) {
    CompareRig rig;
    TTblData* m = CompareRig::AddTable(rig.M(), "T", {"A"});
    CompareRig::AddTable(rig.T(), "T", {"A"});
    rig.tool.CompareDatabases();
    ASSERT_TRUE(m->InOther);

    // The target read again, now without the table: nothing may point into the freed objects.
    rig.T().Clear();
    rig.tool.CompareDatabases();
    EXPECT_EQ(m->RefObj, nullptr);
    EXPECT_FALSE(m->InOther);
    EXPECT_FALSE(m->Same);
    EXPECT_FALSE(m->Field(0)->InOther);
}

TEST(CompareRun, FieldsTypedByDomainsCompareByDomainName) {
    // Domain positions differ between the two collections; only the names count.
    auto domain = [](TObjs& objs, const std::string& name) {
        auto d = std::make_unique<TDmnData>(&objs);
        d->ObjName = name;
        d->FieldData->FieldType = ftcInteger;
        objs.Dmn.AddObject(name, d.get());
        d.release();
    };
    struct Case {
        const char* name;
        std::vector<std::string> masterDomains, targetDomains;
        std::string masterDomain, targetDomain;
        bool same;
    };
    // The master's list puts "A_D" first, so "D" sits at index 1 there and at index 0 in the
    // target. The indices differ and only the names match. In the last case the target field keeps
    // its non-domain type.
    const std::vector<Case> cases = {
        {"same domain at other positions", {"A_D", "D"}, {"D"}, "D", "D", true},
        {"other domain", {"D", "E"}, {"D", "E"}, "D", "E", false},
        {"domain on one side only", {"D"}, {"D"}, "D", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompareRig rig;
        for (const std::string& d : c.masterDomains) domain(rig.M(), d);
        for (const std::string& d : c.targetDomains) domain(rig.T(), d);
        TTblData* m = CompareRig::AddTable(rig.M(), "T", {"F"});
        TTblData* t = CompareRig::AddTable(rig.T(), "T", {"F"});
        // An empty name leaves the field as AddTable made it. Otherwise the field is typed by the
        // domain, and its index is looked up in that side's own domain list.
        auto setDomain = [](TFldData& f, TObjs& objs, const std::string& name) {
            if (name.empty()) return;
            f.FieldType = ftcDomain;
            f.DomainName = name;
            f.DomainIndex = objs.Dmn.IndexOf(name);
        };
        setDomain(*m->Field(0), rig.M(), c.masterDomain);
        setDomain(*t->Field(0), rig.T(), c.targetDomain);
        rig.tool.CompareObjects = {};
        rig.tool.CompareDatabases();
        EXPECT_EQ(m->Field(0)->Same, c.same);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Failures

// A master-only view: "Create views..." writes it.
TViwData* MasterOnlyView(CompareRig& rig) {
    // The view goes only into the master's view list, so it has no partner and "Create views..."
    // writes it. The returned pointer lets a caller reach the view while the list holds it.
    auto v = std::make_unique<TViwData>(&rig.M());
    v->ObjName = "V";
    v->SelectText = "SELECT 1 FROM RDB$DATABASE";
    TViwData* view = v.get();
    rig.M().Viw.AddObject("V", v.release());
    return view;
}

TEST(CompareRun, AFailureInViewCreationIsReportedAndTheRunGoesOn) {
    CompareRig rig;
    MasterOnlyView(rig);
    rig.tool.CompareObjects = {coView};
    // The first run creates the list so the throwing handler can be attached to it.
    rig.tool.CompareDatabases(); // makes the list
    // The first CREATE VIEW fails; "Restore views..." tries the view again, outside the guard.
    int calls = 0;
    rig.List().OnStatementAdd = TStatementAddEvent::Function([&](TStatement* st, bool&) {
        // The handler throws only on the first view statement. calls reaching 2 shows that one
        // more view statement was added after the failure, by "Restore views...".
        if (st->ObjType == dboView && ++calls == 1) throw plat::Exception("view V failed");
    });
    rig.log.clear();
    rig.tool.CompareDatabases();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rig.errors, std::vector<std::string>{"view V failed"});
    // All four view slots log, so the failure ends only the step in which it happened.
    EXPECT_EQ(rig.log, WithCompareLine({"Drop views...", "Create views...", "Alter views...", "Restore views..."}))
        << "the run goes on with \"Alter views...\"";
    StatementTexts expected = Fb3Header();
    expected.emplace_back(stComment, "/* Create Views... */");
    expected.emplace_back(stComment, "/* Create view: V (ViwData.CreateDependDef) */");
    const StatementTexts written = rig.Statements();
    ASSERT_GE(written.size(), expected.size());
    // Only the leading statements are compared, because the statements after the failure are not
    // fixed here.
    EXPECT_EQ(StatementTexts(written.begin(), written.begin() + expected.size()), expected)
        << "what the step wrote before failing stays";

    // Without an error handler the message box shows it.
    vtest::MessageBoxCapture box;
    // With the handler removed and calls reset, the same failure happens again and must show in
    // the message box.
    rig.tool.OnErrorMessage = {};
    calls = 0;
    rig.tool.CompareDatabases();
    EXPECT_EQ(box.shown, std::vector<std::string>{"view V failed"});
}

TEST(CompareRun, AStatementRefusedByAThrowingHandlerInViewCreationLeavesTheListWhole) {
    CompareRig rig;
    MasterOnlyView(rig);
    rig.tool.CompareObjects = {coView};
    rig.tool.CompareDatabases(); // makes the list
    int refused = 0;
    // Only the first view statement is refused. Afterwards, every slot in the list must hold a
    // statement, and the refused CREATE VIEW must not be there.
    rig.List().OnStatementAdd = TStatementAddEvent::Function([&](TStatement* st, bool&) {
        if (st->ObjType == dboView && refused++ == 0) throw plat::Exception("refused by the host");
    });
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.errors, std::vector<std::string>{"refused by the host"});
    for (plat::Integer i = 0; i < rig.List().StatementsCount(); ++i) EXPECT_NE(rig.List().Statements(i), nullptr);
    // The refused CREATE VIEW is not in the list; "Restore views..." writes the view once.
    int creates = 0;
    // Exactly one CREATE VIEW must be present, the one that "Restore views..." wrote after the
    // refusal.
    for (const auto& [type, text] : rig.Statements()) creates += text.starts_with("CREATE VIEW") ? 1 : 0;
    EXPECT_EQ(creates, 1);
}

TEST(CompareRun, AFailureInAnyOtherStepEndsTheRunAndKeepsWhatWasWritten) {
    CompareRig rig;
    rig.tool.CompareDatabases(); // makes the list
    rig.log.clear();
    int added = 0;
    rig.List().OnStatementAdd = TStatementAddEvent::Function([&](TStatement* st, bool&) {
        // The refusal is at SET AUTODDL, the fifth header statement. The four statements before it
        // pass the handler and stay, and no slot runs after it.
        if (st->Text().starts_with("SET AUTODDL")) throw plat::Exception("host said no");
        ++added;
    });
    // MessageOf runs the call and returns the message of the plat::Exception it throws. The
    // exception therefore leaves CompareDatabases instead of going to OnErrorMessage.
    EXPECT_EQ(vtest::MessageOf<plat::Exception>([&] { rig.tool.CompareDatabases(); }), "host said no");
    EXPECT_EQ(added, 4);
    EXPECT_EQ(rig.Statements(), StatementTexts(Fb3Header().begin(), Fb3Header().begin() + 4));
    EXPECT_EQ(rig.log, WithCompareLine({})) << "no slot ran";
    EXPECT_TRUE(rig.errors.empty()) << "only view creation reports instead of raising";

    // A handler that throws inside a slot (here the log of "Drop tables...") ends the run there too.
    rig.List().OnStatementAdd = {};
    rig.log.clear();
    // The log handler throws on "Drop tables...". The run stops with that line last, the full
    // header written and no closing comment.
    rig.tool.OnLogNextLine = TLogNextLineEvent::Function([&](TObject*, const std::string& Line) {
        rig.log.push_back(Line);
        if (Line == "Drop tables...") throw plat::Exception("stop");
    });
    EXPECT_EQ(vtest::MessageOf<plat::Exception>([&] { rig.tool.CompareDatabases(); }), "stop");
    EXPECT_EQ(rig.log.back(), "Drop tables...");
    EXPECT_EQ(rig.Statements(), Fb3Header()) << "no final comment after a failed run";

    // The next run starts clean.
    rig.tool.OnLogNextLine = {};
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Statements(), WithFinalComment(Fb3Header()));
}

TEST(CompareRun, WarningsAreClearedWithTheStatementsTheyPointAt) {
    CompareRig rig;
    rig.tool.CompareDatabases();
    TStatement* st = rig.List().Statements(1);
    // The warning points at a statement of the list. The next run clears the list, and with it
    // this warning.
    rig.tool.WrnScript().AddObject("DataType conversion: FLOAT > DOUBLE PRECISION /T(F)/", st);
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.tool.WrnScript().Count(), 0);

    // The list goes away between runs: the texts stay, their statements are gone with it.
    {
        // The list lives only inside this block. When it is destroyed, the warning keeps its text
        // but loses its statement.
        TSQLExec list(nullptr);
        rig.tool.SetSQLExec(&list);
        rig.tool.CompareDatabases();
        rig.tool.WrnScript().AddObject("w", list.Statements(1));
    }
    ASSERT_EQ(rig.tool.WrnScript().Count(), 1);
    EXPECT_EQ(rig.tool.WrnScript()[0], "w");
    EXPECT_EQ(rig.tool.WrnScript().Objects(0), nullptr);

    // Replacing the list does the same.
    rig.tool.CompareDatabases();
    rig.tool.WrnScript().AddObject("w", rig.List().Statements(1));
    // Assigning another list also empties the warning's object. The list is detached before the
    // local other goes out of scope.
    TSQLExec other(nullptr);
    rig.tool.SetSQLExec(&other);
    EXPECT_EQ(rig.tool.WrnScript().Objects(0), nullptr);
    rig.tool.SetSQLExec(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Body normalisation

// A type change's warning says whether the script writes it or leaves it as a comment; warnings of other kinds
// (a domain's default or nullability) say nothing more, and a second run does not add to the first run's texts.
TEST(CompareRun, TypeChangeWarningsSayWhetherTheChangeIsWritten) {
    // The master's A is BIGINT where the target's is INTEGER, and its S is VARCHAR(10) where the
    // target's is VARCHAR(20). Domain D gets a default and domain E NOT NULL on the master only.
    vtest::ComparisonRig rig({coTable, coDomain}, st_FireBird_3x);
    TTblData* m = vtest::build::Table(rig.M(), "T");
    vtest::build::Column(m, "A", vtest::build::kBigInt, 8);
    vtest::build::Win1252(m, "S", vtest::build::kVarChar, 10);
    TTblData* t = vtest::build::Table(rig.T(), "T");
    vtest::build::Integer(t, "A");
    vtest::build::Win1252(t, "S", vtest::build::kVarChar, 20);
    vtest::build::Default(vtest::build::Domain(rig.M(), "D", vtest::build::kInteger, 4)->FieldData.get(), "5");
    vtest::build::Domain(rig.T(), "D", vtest::build::kInteger, 4);
    vtest::build::Domain(rig.M(), "E", vtest::build::kInteger, 4)->FieldData->Nullable = false;
    vtest::build::Domain(rig.T(), "E", vtest::build::kInteger, 4);

    // Each pair is a warning text and its statement. Widening INTEGER to BIGINT is written.
    // Shortening VARCHAR(20) to VARCHAR(10) stays a comment. The domain warnings carry no suffix.
    const vtest::Warnings expected = {
        {"Domain D: set default", "ALTER DOMAIN D SET DEFAULT 5"},
        {"Domain E: Nullable difference", "ALTER DOMAIN E SET NOT NULL"},
        {"DataType conversion: INTEGER -> BIGINT /T(A)/ (written)", "ALTER TABLE T ALTER COLUMN A TYPE BIGINT"},
        {"DataType conversion: VARCHAR(20) -> VARCHAR(10) /T(S)/ (left as a comment)",
         "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN S TYPE VARCHAR(10) */"},
    };
    // The same rig runs twice, and the warnings must be equal both times, so a second run does not
    // add to the first run's texts.
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Warned(), expected);
    }
}

TEST(CompareRun, NormalizeBody) {
    // Spaces and tabs are removed just before a CRLF, and blank CRLF lines then collapse to one.
    // For example, "x \r\n \r\n y" becomes "x\r\n y". Bare LF, a lone CR and trailing spaces at
    // the end are left alone.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a  \r\n\r\n\r\nb", "a\r\nb"},
        {"", ""},
        {"a b", "a b"},
        {"a \t\r\nb", "a\r\nb"},
        {"x \r\n \r\n y", "x\r\n y"},
        {"end  ", "end  "},
        {"\r\n\r\n", "\r\n"},
        {"a\n\nb", "a\n\nb"},
        {"a \r\r\nb", "a \r\r\nb"},
        {"a\r\r\n\r\nb", "a\r\r\nb"},
        {"begin\r\n  x = 1;  \r\n\r\nend", "begin\r\n  x = 1;\r\nend"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(TVarenta::NormalizeBody(in), out) << in;
}

} // namespace
} // namespace varenta
