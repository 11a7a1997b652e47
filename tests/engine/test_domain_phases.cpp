// The domain and external-function phases: the CREATE DOMAIN and DECLARE texts, domains created, altered in the
// system-table forms of the older servers, by ALTER DOMAIN from InterBase 6 and in the Firebird 3 forms, dropped
// with the views that use them; functions declared, declared again with their users out of the way, and dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/FieldOfType.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace varenta {
namespace {

using Texts = std::vector<std::string>;
using Warnings = std::vector<std::pair<std::string, std::string>>;

// Sets the field's type from its text, then the byte size: a character type takes the Length that
// AssignFieldType set, and every other type gets 4, so "INTEGER" gives FieldSize 4.
void SetType(TFldData& F, const std::string& Type) {
    vtest::AssignFieldType(F, Type);
    F.FieldSize = IsCharTypeCode(F.FieldType) ? F.Length : 4;
}

// A view whose texts stand in for the view kind's own: these tests look at what the domain steps do with it.
class TStandInView : public TViwData {
public:
    using TViwData::TViwData;
    // A fixed text with the view's name, so the phase tests can find the view's re-creation by
    // prefix, for example "CREATE VIEW V AS SELECT 1 FROM RDB$DATABASE".
    std::string GetDefinition() const override { return "CREATE VIEW " + ObjName + " AS SELECT 1 FROM RDB$DATABASE"; }
    // The drop text the phase tests search for as "DROP VIEW V" to place the view's drop against
    // the domain or function statements.
    std::string GetDropSQL() const override { return "DROP VIEW " + ObjName; }
};

// A procedure whose texts stand in for the procedure kind's own.
class TStandInProcedure : public TPrcData {
public:
    using TPrcData::TPrcData;
    // Body is appended right after "AS", so a body that starts with "\r\n" gives "CREATE PROCEDURE
    // P AS\r\nBEGIN ...".
    std::string GetDefinition() const override { return "CREATE PROCEDURE " + ObjName + " AS" + Body; }
    // This text is what brings the real body back after a dependent function is declared again;
    // the tests compare the procedure's last ALTER to "ALTER PROCEDURE P AS" + body.
    std::string GetAlterSQL() const override { return "ALTER PROCEDURE " + ObjName + " AS" + Body; }
};

// A comparison rig that selects domains, functions, tables, views, procedures and descriptions,
// plus builders that add objects to one side's lists.
struct DomainRig : vtest::ComparisonRig {
    // Without an argument the rig compares as Firebird 1.5; the tests pass InterBase 5 or Firebird
    // 3 to reach the other statement forms.
    explicit DomainRig(TIBSQLServerVersionType Version = st_FireBird_15)
        : ComparisonRig({coDomain, coFunction, coTable, coView, coProcedure, coDescription}, Version) {}

    // Builds a domain of the given type text and hands it to Objs.Dmn; release() gives up the
    // unique_ptr's hold, and the test keeps only the returned raw pointer.
    static TDmnData* AddDomain(TObjs& Objs, const std::string& Name, const std::string& Type) {
        auto dmn = std::make_unique<TDmnData>(&Objs);
        dmn->ObjName = Name;
        SetType(*dmn->FieldData, Type);
        TDmnData* raw = dmn.get();
        Objs.Dmn.AddObject(Name, dmn.release());
        return raw;
    }
    // A pair of equal domains, one per side.
    std::pair<TDmnData*, TDmnData*> Pair(const std::string& Type) {
        // Both sides get a domain "D" of the same type, so only what the test changes afterwards
        // differs; a braced list is evaluated left to right, so the master's is added first.
        return {AddDomain(M(), "D", Type), AddDomain(T(), "D", Type)};
    }
    // V defaults to the view with fixed texts and must be constructible from a TObjs pointer, as
    // the list takes it through AddObject.
    template <class V = TStandInView> static V* AddView(TObjs& Objs, const std::string& Name) {
        auto view = std::make_unique<V>(&Objs);
        view->ObjName = Name;
        V* raw = view.get();
        Objs.Viw.AddObject(Name, view.release());
        return raw;
    }
    // Builds the table through the round-trip model builder, so tables here have the same shape as
    // in the other engine tests.
    static TTblData* AddTable(TObjs& Objs, const std::string& Name) { return vtest::build::Table(Objs, Name); }
    // A column typed by a domain, with the table's dependency on the domain as a live read records it.
    static TFldData* DomainColumn(TObjs& Objs, TTblData* Table, const std::string& Field, const std::string& Domain) {
        // The domain must already be in Objs: DomainIndex comes from Objs.Dmn.IndexOf and the
        // dependency from FindDomain, both looked up by name.
        TFldData* f = Table->AddField(Field);
        f->FieldType = ftcDomain;
        f->DomainName = Domain;
        f->DomainIndex = Objs.Dmn.IndexOf(Domain);
        // Records the table's dependency on the domain under the field's name, the link the domain
        // phases follow to a domain's columns.
        AddDependencyOnce(Table, Objs.FindDomain(Domain), Field);
        return f;
    }
    // Adds a procedure with fixed CREATE and ALTER texts around Body, owned by Objs.Prc like the
    // other builders' objects.
    static TStandInProcedure* AddProcedure(TObjs& Objs, const std::string& Name, const std::string& Body) {
        auto prc = std::make_unique<TStandInProcedure>(&Objs);
        prc->ObjName = Name;
        prc->Body = Body;
        TStandInProcedure* raw = prc.get();
        Objs.Prc.AddObject(Name, prc.release());
        return raw;
    }
    // Every function built here takes one INTEGER argument A and returns INTEGER by value from
    // module "m", so two functions of one name differ only in their entry point.
    static TUdfData* AddFunction(TObjs& Objs, const std::string& Name, const std::string& Entry) {
        auto udf = std::make_unique<TUdfData>(&Objs);
        udf->ObjName = Name;
        SetType(*udf->AddArgument("A"), "INTEGER");
        SetType(*udf->Result, "INTEGER");
        udf->Result->ByValue = true;
        udf->EntryPoint = Entry;
        udf->ModuleName = "m";
        TUdfData* raw = udf.get();
        Objs.Udf.AddObject(Name, udf.release());
        return raw;
    }

    // Runs the whole comparison and returns the texts of the statements it produced, in script
    // order.
    Texts Run() {
        tool.CompareDatabases();
        return Script();
    }
    // The description statements in order: their object name and description.
    std::vector<std::pair<std::string, std::string>> Descriptions() {
        // Keeps only stDescription statements, in the order the list holds them, so a test can
        // check which description comes first.
        std::vector<std::pair<std::string, std::string>> out;
        // Walks the list by index up to StatementsCount, reading each statement's type and
        // description fields.
        for (plat::Integer i = 0; i < List().StatementsCount(); ++i) {
            const TStatement* st = List().Statements(i);
            if (st->Typ == stDescription) out.emplace_back(st->DescObjName, st->Description);
        }
        return out;
    }
};

// An exact match against whole statement texts, unlike IndexOf, which matches a prefix.
bool Contains(const Texts& Script, const std::string& Text) {
    return std::find(Script.begin(), Script.end(), Text) != Script.end();
}

// Index of the first statement that starts with Prefix; -1 when none does.
long IndexOf(const Texts& Script, const std::string& Prefix) {
    // rfind(Prefix, 0) == 0 tests whether a text starts with Prefix; because a miss gives -1, less
    // than any index, an EXPECT_LT would pass on a missing statement, so the tests first ASSERT_GE
    // the index they rely on.
    for (std::size_t i = 0; i < Script.size(); ++i)
        if (Script[i].rfind(Prefix, 0) == 0) return static_cast<long>(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------------------
// Texts

TEST(DomainText, CreateDomainCarriesTheTypeAndItsAttributes) {
    // Default Firebird 1.5 rig; the domain is only asked for its text and never compared.
    DomainRig rig;
    // A master domain "D" of VARCHAR(10), which the test then gives a default, NOT NULL and a
    // check.
    TDmnData* d = DomainRig::AddDomain(rig.M(), "D", "VARCHAR(10)");
    // The default is written as given, quotes included, after DEFAULT.
    d->FieldData->DefaultValue = "'a'";
    // Nullable false adds NOT NULL between the default and the check.
    d->FieldData->Nullable = false;
    // The check text keeps its leading space, so "CHECK" + " (VALUE > '')" reads "CHECK (VALUE >
    // '')".
    d->FieldData->Check = " (VALUE > '')";
    // Order in the text: type, DEFAULT, NOT NULL, CHECK.
    EXPECT_EQ(d->GetDefinition(), "CREATE DOMAIN D AS VARCHAR(10) DEFAULT 'a' NOT NULL CHECK (VALUE > '')");

    // A name that needs quotes in dialect 3, and a type the readers never give (pinned: it comments the rest out).
    TDmnData* odd = DomainRig::AddDomain(rig.M(), "d x", "INTEGER");
    // Overwrites the INTEGER that AddDomain set, so the type part of the text comes from ftcField
    // alone.
    odd->FieldData->FieldType = ftcField;
    // "d x" has a space and lower-case letters, so the name is quoted.
    EXPECT_EQ(odd->GetDefinition(), "CREATE DOMAIN \"d x\" AS -- field");
}

// Default Firebird 1.5 rig; only the declaration texts are checked.
TEST(FunctionText, DeclarationListsTheArgumentTypesOnOneLine) {
    DomainRig rig;
    // F starts with argument A of INTEGER from AddFunction; B adds a second.
    TUdfData* f = DomainRig::AddFunction(rig.M(), "F", "e");
    // The argument types come out in the order they were added, comma-joined on one line:
    // "INTEGER,CSTRING(20)".
    SetType(*f->AddArgument("B"), "CSTRING(20)");
    // Four parts joined by "\r\n": the name, the argument types, RETURNS with the passing
    // mechanism, then entry point and module.
    EXPECT_EQ(f->GetDefinition(),
              "DECLARE EXTERNAL FUNCTION F\r\nINTEGER,CSTRING(20)\r\nRETURNS INTEGER BY VALUE\r\nENTRY_POINT 'e' "
              "MODULE_NAME 'm'");

    // G starts like F, then loses its argument and changes how its result is passed.
    TUdfData* g = DomainRig::AddFunction(rig.M(), "G", "ge");
    // With no arguments the type line is empty, so the name is followed by "\r\n\r\n".
    g->Arguments.Clear();
    // BY VALUE is turned off so that BY DESCRIPTOR is the only mechanism written.
    g->Result->ByValue = false;
    // ByDescriptor writes "BY DESCRIPTOR" after the result type.
    g->Result->ByDescriptor = true;
    // FreeIt adds FREE_IT at the end of the RETURNS line.
    g->FreeIt = true;
    EXPECT_EQ(g->GetDefinition(),
              "DECLARE EXTERNAL FUNCTION G\r\n\r\nRETURNS INTEGER BY DESCRIPTOR FREE_IT\r\nENTRY_POINT 'ge' "
              "MODULE_NAME 'm'");

    // The engine writes what it is given, FREE_IT after BY VALUE too, and a result returned through an argument.
    g->Result->ParamNo = 1;
    // With ParamNo 1 the RETURNS line becomes "RETURNS PARAMETER 1" in place of type and
    // mechanism, and FREE_IT is still written.
    EXPECT_EQ(g->GetDefinition(),
              "DECLARE EXTERNAL FUNCTION G\r\n\r\nRETURNS PARAMETER 1 FREE_IT\r\nENTRY_POINT 'ge' MODULE_NAME 'm'");

    // Entry point and module are literals: an apostrophe in them is doubled, or it would end the literal.
    g->EntryPoint = "e';--";
    // "m'" is written as 'm''': the apostrophe doubled inside the quotes.
    g->ModuleName = "m'";
    // "e';--" is written as 'e'';--', so the text after the doubled apostrophe stays inside the
    // literal.
    EXPECT_EQ(g->GetDefinition(), "DECLARE EXTERNAL FUNCTION G\r\n\r\nRETURNS PARAMETER 1 FREE_IT\r\nENTRY_POINT "
                                  "'e'';--' MODULE_NAME 'm'''");
}

// ---------------------------------------------------------------------------------------------------------
// Creating and dropping domains

TEST(DomainPhases, MasterOnlyDomainsAreCreatedAfterOneCommentTypeDescriptionFirst) {
    // A and B are master-only and D is on both sides; only the master-only ones are created.
    DomainRig rig;
    // A carries a description of its own and one on its field data; both are written.
    TDmnData* a = DomainRig::AddDomain(rig.M(), "A", "INTEGER");
    // The domain's own description, expected second.
    a->SetDescription("own");
    // The field data's description, expected first under A's name.
    a->FieldData->SetDescription("type");
    DomainRig::AddDomain(rig.M(), "B", "BIGINT");
    // Equal on both sides, so no CREATE is expected for D.
    rig.Pair("SMALLINT");
    // Texts after the whole comparison of domains, functions, tables, views and procedures.
    const Texts script = rig.Run();
    // Guards the indexing of script[0] and script[1] below.
    ASSERT_GE(script.size(), 3u);
    // The creation header opens the script, before any other phase.
    EXPECT_EQ(script[0], "/* Create Domain... */");
    // CREATE DOMAIN A AS INTEGER follows right after the header.
    EXPECT_EQ(script[1], "CREATE DOMAIN A AS INTEGER");
    // One header covers both created domains.
    EXPECT_EQ(std::count(script.begin(), script.end(), "/* Create Domain... */"), 1);
    // B is written as a CREATE of its own.
    EXPECT_TRUE(Contains(script, "CREATE DOMAIN B AS BIGINT"));
    // D is equal on both sides, so it is never created.
    EXPECT_FALSE(Contains(script, "CREATE DOMAIN D AS SMALLINT"));
    using D = std::vector<std::pair<std::string, std::string>>;
    // Both descriptions go under "A": first the field data's "type", then the domain's "own".
    EXPECT_EQ(rig.Descriptions(), (D{{"A", "type"}, {"A", "own"}}));
    // A's CREATE comes before B's.
    EXPECT_LT(IndexOf(script, "CREATE DOMAIN A"), IndexOf(script, "CREATE DOMAIN B"));
}

// A target-only domain that the target's view V uses, while V exists on both sides.
TEST(DomainPhases, TargetOnlyDomainUsedByAMasterViewGoesBetweenTheViewsDropAndCreate) {
    // Default Firebird 1.5 rig.
    DomainRig rig;
    // D exists only on the target, so it is dropped.
    TDmnData* d = DomainRig::AddDomain(rig.T(), "D", "INTEGER");
    DomainRig::AddView(rig.M(), "V");
    // The target's V is the one tied to D.
    TStandInView* tv = DomainRig::AddView(rig.T(), "V");
    // The view's dependency on the domain is what makes the domain's drop take the view along.
    AddDependencyOnce(tv, d);
    // The order of the view's drop, the domain's drop and the view's re-creation is checked below.
    const Texts script = rig.Run();
    // Index of the view's drop.
    const long drop = IndexOf(script, "DROP VIEW V");
    // Index of the domain's drop.
    const long dropDomain = IndexOf(script, "DROP DOMAIN D");
    // Index of the view's re-creation.
    const long create = IndexOf(script, "CREATE VIEW V");
    // Without this check a missing drop would be -1, and the checks below could pass on -1 and -2.
    ASSERT_GE(drop, 0);
    // The Drop Domain header sits right before the view's drop, so the view is dropped inside the
    // domain phase.
    EXPECT_EQ(IndexOf(script, "/* Drop Domain... */"), drop - 1);
    // The view is dropped before the domain it uses.
    EXPECT_LT(drop, dropDomain);
    // The view is created again only after the domain is gone.
    EXPECT_LT(dropDomain, create);
    // The master's V is expected to report false from Recreate() once the run is over.
    EXPECT_FALSE(rig.M().FindView("V")->Recreate());
}

// ---------------------------------------------------------------------------------------------------------
// Altering domains

TEST(DomainPhases, CheckChangeGoesThroughATemporaryDomainAndWritesNoTypeStatement) {
    // Default Firebird 1.5 rig, where a check is changed through the system tables.
    DomainRig rig;
    // The master's domain is spelled "d" and the target's "D"; they are compared as one domain and
    // no CREATE is written.
    TDmnData* m = DomainRig::AddDomain(rig.M(), "d", "VARCHAR(10)");
    // The target's domain "D", whose name the statements use.
    TDmnData* t = DomainRig::AddDomain(rig.T(), "D", "VARCHAR(10)");
    // Only the check differs.
    m->FieldData->Check = " (VALUE > '')";
    // Copies the validation source and its BLR from IBC$TEMP's Rdb$Fields row into D's, so the
    // temporary domain must exist when this runs and is dropped after.
    const std::string update = "Update RDB$Fields set Rdb$Validation_Source =\r\n"
                               "(Select Rdb$Validation_Source from Rdb$Fields where Rdb$Field_Name='IBC$TEMP'),\r\n"
                               "Rdb$Validation_BLR =\r\n"
                               "(Select Rdb$Validation_BLR from Rdb$Fields where Rdb$Field_Name='IBC$TEMP')\r\n"
                               "where RDB$FIELD_NAME='D'";
    // Header, temporary domain with the master's check, copy, drop of the temporary domain, then
    // an empty text.
    EXPECT_EQ(rig.Run(),
              (Texts{"/* Alter Domain: D - Check(...) */", "CREATE DOMAIN IBC$TEMP AS VARCHAR(10) CHECK (VALUE > '')",
                     update, "DROP DOMAIN IBC$TEMP", ""}));
    // The warning carries the Rdb$Fields update, the statement that changes the domain.
    EXPECT_EQ(rig.Warned(), (Warnings{{"Domain D: check expression alter", update}}));
    // The master domain now bears the target's spelling.
    EXPECT_EQ(m->ObjName, t->ObjName);
}

// On Firebird 1.5 a default is changed with ALTER DOMAIN; each pass sets it on one side only.
TEST(DomainPhases, DefaultChangeFromInterBase6IsAnAlterDomainAndLeavesUsersAlone) {
    // false puts the default on the master (SET DEFAULT); true puts it on the target (DROP
    // DEFAULT).
    for (const bool dropped : {false, true}) {
        // Names the pass in failure messages.
        SCOPED_TRACE(dropped ? "dropped" : "set");
        // A new rig each pass, so the passes share no objects.
        DomainRig rig;
        // Two equal VARCHAR(10) domains named D.
        auto [m, t] = rig.Pair("VARCHAR(10)");
        (dropped ? t : m)->FieldData->DefaultValue = "\"x\"";
        // A view on a column of the domain: a default change is no reason to drop it.
        TTblData* mt = DomainRig::AddTable(rig.M(), "T");
        // Table T on each side with a column F typed by D.
        TTblData* tt = DomainRig::AddTable(rig.T(), "T");
        // Adds the master's column F of domain D and its dependency on D.
        DomainRig::DomainColumn(rig.M(), mt, "F", "D");
        // Same for the target, so the table holds the target's dependency on D.
        DomainRig::DomainColumn(rig.T(), tt, "F", "D");
        // The target's view V depends on the domain itself.
        TStandInView* tv = DomainRig::AddView(rig.T(), "V");
        // V on the master too, so the view is no target-only drop.
        DomainRig::AddView(rig.M(), "V");
        // This dependency is why a drop of V could be expected; the test checks that a default
        // change does not take it.
        AddDependencyOnce(tv, t);
        // The double-quoted default "x" is written as 'x': the statement uses single quotes.
        const std::string alter = dropped ? "ALTER DOMAIN D DROP DEFAULT" : "ALTER DOMAIN D SET DEFAULT 'x'";
        // One ALTER DOMAIN and an empty text, with nothing for the table or view.
        EXPECT_EQ(rig.Run(), (Texts{alter, ""}));
        // The warning names the change and carries the statement.
        EXPECT_EQ(rig.Warned(), (Warnings{{dropped ? "Domain D: drop default" : "Domain D: set default", alter}}));
        // The view the domain uses is never dropped.
        EXPECT_FALSE(tv->ObjDropped());
    }
}

// InterBase 5 writes type, length and default changes into Rdb$Fields; some type changes get no
// statement at all.
TEST(DomainPhases, OlderServersChangeDefaultsLengthsAndDateTypesInRdbFields) {
    // One domain change and the script it should give.
    struct Case {
        // Names the case in failure messages.
        const char* Name;
        // Set on both sides before the comparison.
        plat::Integer Dialect;
        // Type texts of the master's and target's D.
        std::string Master, Target;
        // Expected texts; empty means nothing is written.
        Texts Script;
    };
    // Date to timestamp is written only in dialect 3; integer to bigint has no form; a longer
    // varchar sets both lengths; a shorter one is only a comment.
    const std::vector<Case> cases = {
        {"date to timestamp, dialect 3",
         3,
         "TIMESTAMP",
         "DATE",
         {"UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=35\r\n  WHERE RDB$FIELD_NAME='D'", ""}},
        {"date to timestamp, dialect 1", 1, "TIMESTAMP", "DATE", {}},
        {"integer to bigint: no form", 3, "BIGINT", "INTEGER", {}},
        {"longer varchar",
         3,
         "VARCHAR(20)",
         "VARCHAR(10)",
         {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=20, RDB$CHARACTER_LENGTH=20\r\n  WHERE RDB$FIELD_NAME='D'", ""}},
        {"shorter varchar is only shown",
         3,
         "VARCHAR(5)",
         "VARCHAR(10)",
         {"/* String-length truncation not supported:\r\nALTER DOMAIN D TYPE VARCHAR(5) */", ""}},
    };
    // Each case uses a new InterBase 5 rig.
    for (const Case& c : cases) {
        // Names the case in failure messages.
        SCOPED_TRACE(c.Name);
        // InterBase 5, which has no ALTER DOMAIN TYPE form.
        DomainRig rig(st_InterBase_5x);
        // Both sides use one dialect, so the outcome depends on the case's dialect alone.
        rig.M().SqlDialect = c.Dialect;
        // Target's dialect, the same as the master's.
        rig.T().SqlDialect = c.Dialect;
        // Master's domain D of the case's type.
        DomainRig::AddDomain(rig.M(), "D", c.Master);
        // Target's domain D of the case's type.
        DomainRig::AddDomain(rig.T(), "D", c.Target);
        // VARCHAR(10) to VARCHAR(20) sets RDB$FIELD_LENGTH and RDB$CHARACTER_LENGTH to 20.
        EXPECT_EQ(rig.Run(), c.Script);
    }

    // The default part: the default goes through a temporary domain as the check did on Firebird
    // 1.5.
    DomainRig rig(st_InterBase_5x);
    // Two equal INTEGER domains named D.
    auto [m, t] = rig.Pair("INTEGER");
    // The master alone gets DEFAULT 0.
    m->FieldData->DefaultValue = "0";
    // The default's script.
    const Texts script = rig.Run();
    // Four texts: the temporary domain, the Rdb$Fields update, its drop, and one more; guards the
    // indexing below.
    ASSERT_EQ(script.size(), 4u);
    // The temporary domain carries the master's default.
    EXPECT_EQ(script[0], "CREATE DOMAIN IBC$TEMP AS INTEGER DEFAULT 0");
    // Only the start of the copy is matched.
    EXPECT_EQ(script[1].rfind("Update RDB$Fields set Rdb$Default_Source =", 0), 0u);
    // The temporary domain is dropped after the copy.
    EXPECT_EQ(script[2], "DROP DOMAIN IBC$TEMP");
    // The first warning names the default change.
    EXPECT_EQ(rig.Warned().at(0).first, "Domain D: Default-value alter");
}

// A blob domain differing only in segment size gets no ALTER DOMAIN TYPE, on Firebird 1.5 and on
// Firebird 3.
TEST(DomainPhases, BlobDomainsNeverGetATypeStatement) {
    // One rig per server version.
    for (const TIBSQLServerVersionType version : {st_FireBird_15, st_FireBird_3x}) {
        // Rig for this server version.
        DomainRig rig(version);
        // Two equal BLOB SUB_TYPE 1 domains.
        auto [m, t] = rig.Pair("BLOB SUB_TYPE 1");
        // Segment size 80 on the master only.
        m->FieldData->SegmentSize = 80;
        // rfind(..., 0) != 0 means the text does not start with the ALTER DOMAIN TYPE prefix.
        for (const std::string& text : rig.Run()) EXPECT_NE(text.rfind("ALTER DOMAIN D TYPE", 0), 0u) << text;
    }
}

// Under the Firebird 3 forms every check writes DDL or, where the server cannot do it safely, a comment.
TEST(DomainPhases, Fb3FormsOfEachCheck) {
    // One change to the pair of INTEGER domains, with its script and warnings.
    struct Case {
        // Names the case in failure messages.
        const char* Name;
        // Changes the master's (M) and target's (T) domains after they are built as equal
        // INTEGERs.
        std::function<void(TDmnData& M, TDmnData& T)> Setup;
        // Expected texts, ending with an empty text.
        Texts Script;
        // Expected pairs of warning and statement, in order.
        Warnings Warned;
        // False unless a case sets it; only the character-set case does, as charsets are compared
        // only with FldCharsetCompare on.
        bool CharsetCompare = false;
    };
    // Checks, default, nullability, types, character sets, collation, blobs and a description
    // alone.
    const std::vector<Case> cases = {
        {"check replaced",
         [](TDmnData& M, TDmnData& T) {
             // Check texts keep the leading space the readers give them.
             M.FieldData->Check = " (VALUE > 1)";
             // A changed check is a DROP CONSTRAINT then an ADD; the warning carries the ADD.
             T.FieldData->Check = " (VALUE > 0)";
         },
         {"/* Alter Domain: D - Check(...) */", "ALTER DOMAIN D DROP CONSTRAINT",
          "ALTER DOMAIN D ADD CONSTRAINT CHECK (VALUE > 1)", ""},
         {{"Domain D: check expression alter", "ALTER DOMAIN D ADD CONSTRAINT CHECK (VALUE > 1)"}}},
        {"check added",
         [](TDmnData& M, TDmnData&) { M.FieldData->Check = " (VALUE > 1)"; },
         {"/* Alter Domain: D - Check(...) */", "ALTER DOMAIN D ADD CONSTRAINT CHECK (VALUE > 1)", ""},
         {{"Domain D: check expression alter", "ALTER DOMAIN D ADD CONSTRAINT CHECK (VALUE > 1)"}}},
        {"check dropped",
         [](TDmnData&, TDmnData& T) { T.FieldData->Check = " (VALUE > 1)"; },
         {"/* Alter Domain: D - Check(...) */", "ALTER DOMAIN D DROP CONSTRAINT", ""},
         {{"Domain D: check expression alter", "ALTER DOMAIN D DROP CONSTRAINT"}}},
        {"default",
         [](TDmnData& M, TDmnData&) { M.FieldData->DefaultValue = "5"; },
         {"ALTER DOMAIN D SET DEFAULT 5", ""},
         {{"Domain D: set default", "ALTER DOMAIN D SET DEFAULT 5"}}},
        {"not null",
         [](TDmnData& M, TDmnData&) { M.FieldData->Nullable = false; },
         {"ALTER DOMAIN D SET NOT NULL", ""},
         {{"Domain D: Nullable difference", "ALTER DOMAIN D SET NOT NULL"}}},
        {"nullable",
         [](TDmnData&, TDmnData& T) { T.FieldData->Nullable = false; },
         {"ALTER DOMAIN D DROP NOT NULL", ""},
         {{"Domain D: Nullable difference", "ALTER DOMAIN D DROP NOT NULL"}}},
        {"wider type",
         [](TDmnData& M, TDmnData&) { SetType(*M.FieldData, "BIGINT"); },
         {"ALTER DOMAIN D TYPE BIGINT", ""},
         {{"Domain D: DataType conversion INTEGER -> BIGINT (written)", "ALTER DOMAIN D TYPE BIGINT"}}},
        {"refused type",
         [](TDmnData& M, TDmnData& T) {
             // VARCHAR to INTEGER cannot be converted, so the ALTER is written inside a comment.
             SetType(*M.FieldData, "INTEGER");
             // Target's VARCHAR(10).
             SetType(*T.FieldData, "VARCHAR(10)");
         },
         {"/* VARCHAR(10) -> INTEGER conversion not supported:\r\nALTER DOMAIN D TYPE INTEGER */", ""},
         {{"Domain D: DataType conversion VARCHAR(10) -> INTEGER (left as a comment)",
           "/* VARCHAR(10) -> INTEGER conversion not supported:\r\nALTER DOMAIN D TYPE INTEGER */"}}},
        {"longer varchar, once",
         [](TDmnData& M, TDmnData& T) {
             // Only the length grows, 10 to 20, so the ALTER is written, once.
             SetType(*M.FieldData, "VARCHAR(20)");
             // Target's VARCHAR(10).
             SetType(*T.FieldData, "VARCHAR(10)");
         },
         {"ALTER DOMAIN D TYPE VARCHAR(20)", ""},
         {{"Domain D: DataType conversion VARCHAR(10) -> VARCHAR(20) (written)", "ALTER DOMAIN D TYPE VARCHAR(20)"}}},
        {"longer varchar keeps its character set",
         [](TDmnData& M, TDmnData& T) {
             // Same growth as the case before, now with a character set.
             SetType(*M.FieldData, "VARCHAR(20)");
             // Target's VARCHAR(10).
             SetType(*T.FieldData, "VARCHAR(10)");
             // One character set on both sides, so only the length differs and the ALTER repeats
             // the set.
             M.FieldData->CharSet = T.FieldData->CharSet = "WIN1252";
         },
         {"ALTER DOMAIN D TYPE VARCHAR(20) CHARACTER SET WIN1252", ""},
         {{"Domain D: DataType conversion VARCHAR(10) -> VARCHAR(20) (written)",
           "ALTER DOMAIN D TYPE VARCHAR(20) CHARACTER SET WIN1252"}}},
        {"a collation would be lost",
         [](TDmnData& M, TDmnData& T) {
             // Same growth and character set, now with a collation.
             SetType(*M.FieldData, "VARCHAR(20)");
             // Target's VARCHAR(10).
             SetType(*T.FieldData, "VARCHAR(10)");
             // Character set shared by both sides.
             M.FieldData->CharSet = T.FieldData->CharSet = "WIN1252";
             // Equal collations, yet the ALTER text has no COLLATE clause, so it is left as a
             // comment.
             M.FieldData->Collation = T.FieldData->Collation = "PXW_INTL";
         },
         {"/* VARCHAR(10) -> VARCHAR(20) conversion not supported:\r\n"
          "ALTER DOMAIN D TYPE VARCHAR(20) CHARACTER SET WIN1252 */",
          ""},
         {{"Domain D: DataType conversion VARCHAR(10) -> VARCHAR(20) (left as a comment)",
           "/* VARCHAR(10) -> VARCHAR(20) conversion not supported:\r\n"
           "ALTER DOMAIN D TYPE VARCHAR(20) CHARACTER SET WIN1252 */"}}},
        {"character set",
         [](TDmnData& M, TDmnData& T) {
             // Equal type and length on both sides; only the character set differs.
             SetType(*M.FieldData, "VARCHAR(10)");
             // Target's VARCHAR(10).
             SetType(*T.FieldData, "VARCHAR(10)");
             // Master's character set.
             M.FieldData->CharSet = "WIN1252";
             // The target's UTF8 against the master's WIN1252 is seen only with FldCharsetCompare
             // on, hence true below.
             T.FieldData->CharSet = "UTF8";
         },
         {"/* Charset conversion not supported:\r\nALTER DOMAIN D TYPE VARCHAR(10) CHARACTER SET WIN1252 */", ""},
         {{"Domain D: CharSet difference (left as a comment)",
           "/* Charset conversion not supported:\r\nALTER DOMAIN D TYPE VARCHAR(10) CHARACTER SET WIN1252 */"}},
         true},
        {"blob",
         [](TDmnData& M, TDmnData& T) {
             // Subtype 1 against 0 plus a segment size on the master only: two differences.
             SetType(*M.FieldData, "BLOB SUB_TYPE 1");
             // Target's subtype 0.
             SetType(*T.FieldData, "BLOB SUB_TYPE 0");
             // Each difference gives its own warning, both carrying the same comment.
             M.FieldData->SegmentSize = 80;
         },
         {"/* BLOB-datatype conversion not supported:\r\nALTER DOMAIN D TYPE BLOB SUB_TYPE 1 SEGMENT SIZE 80 */", ""},
         {{"Domain D: Blob SUB_TYPE difference (left as a comment)",
           "/* BLOB-datatype conversion not supported:\r\nALTER DOMAIN D TYPE BLOB SUB_TYPE 1 SEGMENT SIZE 80 */"},
          {"Domain D: Blob SEGMENT SIZE difference (left as a comment)",
           "/* BLOB-datatype conversion not supported:\r\nALTER DOMAIN D TYPE BLOB SUB_TYPE 1 SEGMENT SIZE 80 */"}}},
        {"description only",
         [](TDmnData& M, TDmnData&) { M.SetDescription("it's"); },
         {"COMMENT ON DOMAIN D IS 'it''s'", ""},
         {}},
    };
    // Each case uses a new Firebird 3 rig.
    for (const Case& c : cases) {
        // Names the case in failure messages.
        SCOPED_TRACE(c.Name);
        // Firebird 3, where the ALTER DOMAIN forms are written.
        DomainRig rig(st_FireBird_3x);
        // The option is set before the run, which is when it is read.
        rig.tool.IBServerOptions().FldCharsetCompare = c.CharsetCompare;
        // Both domains start as INTEGER; Setup then changes them.
        auto [m, t] = rig.Pair("INTEGER");
        // Applies the case's change to the master and target.
        c.Setup(*m, *t);
        // The case's full script.
        EXPECT_EQ(rig.Run(), c.Script);
        // The case's warnings, in order.
        EXPECT_EQ(rig.Warned(), c.Warned);
    }
}

// A type change of a domain drops the keys on its columns first; a default change drops nothing.
TEST(DomainPhases, Fb3TypeChangeDropsTheKeysOnTheDomainsColumnsOnly) {
    // Every pass has the same table, key and view; only the kind of domain change differs.
    for (const bool typeChange : {true, false}) {
        // Names the pass in failure messages.
        SCOPED_TRACE(typeChange ? "type" : "default");
        // Firebird 3 rig.
        DomainRig rig(st_FireBird_3x);
        // Two equal INTEGER domains named D.
        auto [m, t] = rig.Pair("INTEGER");
        // The type pass changes the master's type; the other pass sets a default.
        if (typeChange)
            SetType(*m->FieldData, "BIGINT");
        else
            m->FieldData->DefaultValue = "1";
        // Table T on both sides with ID typed by D.
        TTblData* mt = DomainRig::AddTable(rig.M(), "T");
        // Target's table T.
        TTblData* tt = DomainRig::AddTable(rig.T(), "T");
        // Master's column ID of domain D.
        DomainRig::DomainColumn(rig.M(), mt, "ID", "D");
        // Target's column ID of domain D.
        DomainRig::DomainColumn(rig.T(), tt, "ID", "D");
        // A primary key on the target only, over ID, owned by the target's constraint list.
        auto pk = std::make_unique<TCtrData>(&rig.T());
        // Marks the constraint as a primary key.
        pk->Kind = ckPrimaryKey;
        // Object name and constraint name are both PK_T.
        pk->ObjName = pk->ConstraintName = "PK_T";
        // The key belongs to table T.
        pk->TableName = "T";
        // The key covers ID, the domain's column.
        pk->KeyFields.Add("ID");
        // Kept to check after the run whether the key was dropped.
        TCtrData* key = pk.get();
        // Handed to the target's constraint list.
        rig.T().Ctr.AddObject("PK_T", pk.release());
        // A view of the table: dropped with a type change, kept for a default change.
        TStandInView* tv = DomainRig::AddView(rig.T(), "V");
        // The master has V too, so V is compared rather than dropped as target-only.
        DomainRig::AddView(rig.M(), "V");
        // The view depends on the table's column ID, not on the domain.
        AddDependencyOnce(tv, tt, "ID");
        // The pass's script.
        const Texts script = rig.Run();
        // The key is dropped only for the type change.
        EXPECT_EQ(key->ObjDropped(), typeChange);
        // Index of the view's drop, or -1 if it never happens.
        const long dropView = IndexOf(script, "DROP VIEW V");
        // With a type change the view must be dropped before the ALTER and created after it.
        if (typeChange) {
            // The view goes before the type change and comes back after it.
            ASSERT_GE(dropView, 0);
            // The drop comes before the type change.
            EXPECT_LT(dropView, IndexOf(script, "ALTER DOMAIN D TYPE BIGINT"));
            // The view is created again after the type change.
            EXPECT_GT(IndexOf(script, "CREATE VIEW V AS SELECT 1 FROM RDB$DATABASE"),
                      IndexOf(script, "ALTER DOMAIN D TYPE BIGINT"));
        } else {
            // A default change drops no view.
            EXPECT_EQ(dropView, -1);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// External functions

TEST(FunctionPhases, DeclaredDroppedAndEqualDeclarationsWriteOnlyADescription) {
    // Default Firebird 1.5 rig: a new function, a dropped one and an equal pair whose description
    // changed.
    DomainRig rig;
    // NEWF is master-only and carries a description.
    TUdfData* n = DomainRig::AddFunction(rig.M(), "NEWF", "e");
    n->SetDescription("new");
    // OLDF is target-only, so it is dropped.
    DomainRig::AddFunction(rig.T(), "OLDF", "e");
    // SAME is declared alike on both sides.
    TUdfData* m = DomainRig::AddFunction(rig.M(), "SAME", "e");
    // Target's SAME, equal to the master's.
    DomainRig::AddFunction(rig.T(), "SAME", "e");
    // Only the master's SAME has a description, so only a description is written for it.
    m->SetDescription("changed");
    // The script for all three functions.
    const Texts script = rig.Run();
    // The declaration header opens the script.
    EXPECT_EQ(script[0], "/* Declare UDF */");
    // NEWF's declaration follows its header.
    EXPECT_EQ(script[1], n->GetDefinition());
    // The drop header sits right before OLDF's drop.
    EXPECT_EQ(IndexOf(script, "/* Drop UDF */") + 1, IndexOf(script, "DROP EXTERNAL FUNCTION OLDF"));
    // Equal declarations are never dropped.
    EXPECT_EQ(IndexOf(script, "DROP EXTERNAL FUNCTION SAME"), -1);
    // Nor altered.
    EXPECT_EQ(IndexOf(script, "/* Alter UDF"), -1);
    using D = std::vector<std::pair<std::string, std::string>>;
    // NEWF's description comes before SAME's.
    EXPECT_EQ(rig.Descriptions(), (D{{"NEWF", "new"}, {"SAME", "changed"}}));
}

// Firebird 3 rig; F differs only in its entry point, so it is dropped and declared again.
TEST(FunctionPhases, AChangedDeclarationEmptiesItsProcedureAndKeepsItsDescription) {
    // Firebird 3 rig.
    DomainRig rig(st_FireBird_3x);
    // Master's F with the new entry point.
    TUdfData* m = DomainRig::AddFunction(rig.M(), "F", "new_entry");
    // Target's F with the old one.
    TUdfData* t = DomainRig::AddFunction(rig.T(), "F", "old_entry");
    // Both sides carry "kept", yet it is written again right after the new declaration.
    m->SetDescription("kept");
    // Target's description, equal to the master's.
    t->SetDescription("kept");
    // Starts with "\r\n", so the restored text reads "AS\r\nBEGIN" and does not match the one-line
    // emptied form.
    const std::string body = "\r\nBEGIN\r\n  EXIT;\r\nEND";
    // P on both sides with the same body.
    DomainRig::AddProcedure(rig.M(), "P", body);
    // The target's P is the one tied to F.
    TStandInProcedure* proc = DomainRig::AddProcedure(rig.T(), "P", body);
    // Because P depends on F, P is emptied before F is dropped and refilled after it is declared.
    AddDependencyOnce(proc, t);
    // The script for the changed function.
    const Texts script = rig.Run();
    // Header of the drop and declare.
    const long comment = IndexOf(script, "/* Alter UDF(Drop/Declare) */");
    // Comment before the emptied procedure.
    const long empty = IndexOf(script, "/* Empty dependent procedure body before Function Alter (Drop/Create) */");
    // The emptied body is one line with spaces, so this prefix finds it and not the restored
    // "AS\r\nBEGIN" text.
    const long alter = IndexOf(script, "ALTER PROCEDURE P AS BEGIN EXIT; END");
    // F's drop.
    const long drop = IndexOf(script, "DROP EXTERNAL FUNCTION F");
    // F's new declaration.
    const long declare = IndexOf(script, "DECLARE EXTERNAL FUNCTION F");
    // The description written again.
    const long described = IndexOf(script, "COMMENT ON EXTERNAL FUNCTION F IS 'kept'");
    // Guards the order checks against a missing header.
    ASSERT_GE(comment, 0);
    // The header comes before the emptying comment.
    EXPECT_LT(comment, empty);
    // The comment comes before the emptied procedure.
    EXPECT_LT(empty, alter);
    // The procedure is emptied before the drop.
    EXPECT_LT(alter, drop);
    // Declaration follows the drop at once.
    EXPECT_EQ(drop + 1, declare);
    // The description follows the declaration at once.
    EXPECT_EQ(declare + 1, described);
    // The new declaration is the master's text.
    EXPECT_EQ(script[declare], m->GetDefinition());
    // The procedure's last statement carries its real body again.
    long last = -1;
    // Scans the whole script and keeps the last index.
    for (long i = 0; i < static_cast<long>(script.size()); ++i)
        if (script[i].rfind("ALTER PROCEDURE P ", 0) == 0) last = i;
    // The restore comes after the description.
    EXPECT_GT(last, described);
    // The last ALTER PROCEDURE carries the real body again.
    EXPECT_EQ(script[last], "ALTER PROCEDURE P AS" + body);
}

// A computed field that calls a re-declared function is dropped for the new declaration and added again right
// after it; a view that uses the function is dropped and marked to be written again.
TEST(FunctionPhases, AChangedDeclarationTakesItsComputedFieldAndViewAlong) {
    // Firebird 3 rig.
    DomainRig rig(st_FireBird_3x);
    // Master's F with the new entry point.
    DomainRig::AddFunction(rig.M(), "F", "new_entry");
    // Target's F with the old entry point, so F is dropped and declared again.
    TUdfData* t = DomainRig::AddFunction(rig.T(), "F", "old_entry");
    // Builds the same table and view on both sides.
    for (TObjs* side : {&rig.M(), &rig.T()}) {
        // Table T on this side.
        TTblData* table = DomainRig::AddTable(*side, "T");
        // Column ID of INTEGER.
        TFldData* id = table->AddField("ID");
        // The type ID is given.
        SetType(*id, "INTEGER");
        // Column C, computed from F.
        TFldData* c = table->AddField("C");
        // Computed source text, as the ADD statement is expected to carry it.
        c->ComputedSource = "(F(ID))";
        // Position 1 is what later appears as "POSITION 2" in the ALTER COLUMN text.
        c->Position = 1;
        // Only the target's C records a dependency on F.
        if (side == &rig.T()) AddDependency(c, t);
        // View V on this side.
        DomainRig::AddView(*side, "V");
    }
    // The target's V depends on F, so V is dropped before F.
    AddDependencyOnce(rig.T().FindView("V"), t);
    // The script for the changed function and its users.
    const Texts script = rig.Run();
    // The computed field's drop.
    const long dropField = IndexOf(script, "ALTER TABLE T DROP C");
    // F's drop.
    const long drop = IndexOf(script, "DROP EXTERNAL FUNCTION F");
    // F's new declaration.
    const long declare = IndexOf(script, "DECLARE EXTERNAL FUNCTION F");
    // The computed field added again.
    const long add = IndexOf(script, "ALTER TABLE T ADD C COMPUTED BY (F(ID))");
    // Guards the order checks against a missing drop of C.
    ASSERT_GE(dropField, 0);
    // C goes before F.
    EXPECT_LT(dropField, drop);
    // Declaration follows the drop at once.
    EXPECT_EQ(drop + 1, declare);
    // The field is added again right after the declaration.
    EXPECT_EQ(declare + 1, add);
    // Added once, and put back in its place.
    EXPECT_EQ(std::count(script.begin(), script.end(), "ALTER TABLE T ADD C COMPUTED BY (F(ID))"), 1);
    // The position statement comes after the ADD, which puts the field at the end.
    EXPECT_GT(IndexOf(script, "ALTER TABLE T ALTER COLUMN C POSITION 2"), add);
    // The view that uses F goes before F.
    EXPECT_LT(IndexOf(script, "DROP VIEW V"), drop);
}

// A function the master lacks goes after its computed field; the master's field is no business of the drop.
TEST(FunctionPhases, ATargetOnlyFunctionGoesAfterItsComputedField) {
    // Firebird 3 rig.
    DomainRig rig(st_FireBird_3x);
    // F exists on the target only, so it is dropped.
    TUdfData* t = DomainRig::AddFunction(rig.T(), "F", "e");
    // Target table T.
    TTblData* table = DomainRig::AddTable(rig.T(), "T");
    // Target column C, computed by F.
    TFldData* c = table->AddField("C");
    // Computed text that calls F.
    c->ComputedSource = "(F(1))";
    // The target's C depends on F, so C goes before F's drop.
    AddDependency(c, t);
    // The master's T has C computed by (2), with no dependency on any function.
    DomainRig::AddTable(rig.M(), "T")->AddField("C")->ComputedSource = "(2)";
    // The script for the target-only function.
    const Texts script = rig.Run();
    // C is dropped before F.
    EXPECT_LT(IndexOf(script, "ALTER TABLE T DROP C"), IndexOf(script, "DROP EXTERNAL FUNCTION F"));
    // The master's C is added once.
    EXPECT_EQ(std::count(script.begin(), script.end(), "ALTER TABLE T ADD C COMPUTED BY (2)"), 1);
}

} // namespace
} // namespace varenta
