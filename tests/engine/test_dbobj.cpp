// The schema object base: kind codes, captions, descriptions, DROP texts, dependencies and context lookups.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"

using namespace varenta;

namespace {

// A comparison tool with a master and a target structure, as a comparison run sees them.
struct Linked {
    TVarenta tool{nullptr};
    TDBStructure master{nullptr};
    TDBStructure target{nullptr};

    // Links both structures to the tool so that an object held in M() or T() can reach the tool
    // through its collection and structure. The database type defaults to InterBase, which the
    // description and quoting tests rely on.
    explicit Linked(TDatabaseType type = dbInterBase) {
        tool.SetDBStructureMaster(&master);
        tool.SetDBStructureTarget(&target);
        tool.DatabaseType = type;
    }
    // Both helpers dereference the cast without checking it. They assume the structure's Obj() is
    // a TObjs, whose Viw and Tbl lists Put fills.
    TObjs& M() { return *dynamic_cast<TObjs*>(master.Obj()); }
    TObjs& T() { return *dynamic_cast<TObjs*>(target.Obj()); }
    // Switches the tool to Firebird 3. DescriptionText then gives COMMENT ON statements and
    // Fb3Forms turns true, but only while the database type stays InterBase.
    void Fb3() { tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x); }
};

// An object of a given kind whose definition is a fixed text.
class TTextObj : public TDbObj {
public:
    // The kind is set through SetObjKind, so the code passed here decides what DescriptionText and
    // GetDropSQL produce. def_ is what GetDefinition returns, and Caption, GetCreateSQL and
    // GetSourceDefinition fall back to it.
    TTextObj(TCustomObjs* objs, plat::Integer code, std::string name, std::string def = {})
        : TDbObj(objs), def_(std::move(def)) {
        SetObjKind(code);
        ObjName = std::move(name);
    }
    std::string GetDefinition() const override { return def_; }

private:
    std::string def_;
};

// Counts the writes that reach it through its own setters.
class TCountingView : public TViwData {
public:
    TCountingView(TCustomObjs* objs, std::string name) : TViwData(objs) { ObjName = std::move(name); }
    // Counts before delegating, so each call on this object counts once even though the base
    // setter also mirrors the flag to a paired view. A flag mirrored into this view from its
    // partner bypasses this override and leaves writes unchanged.
    void SetObjCreated(bool v) override {
        ++writes;
        TViwData::SetObjCreated(v);
    }
    void SetObjDropped(bool v) override {
        ++writes;
        TViwData::SetObjDropped(v);
    }
    // Number of calls made to either setter on this very object.
    int writes = 0;
};

// With a table name the field describes as a column. With only a procedure name it is a parameter.
// With neither, DescriptionText gives nothing.
std::unique_ptr<TFldData> MakeField(TCustomObjs* objs, const std::string& name, const std::string& table,
                                    const std::string& procedure = {}) {
    auto f = std::make_unique<TFldData>(objs);
    f->ObjName = name;
    f->TblName = table;
    f->PrcName = procedure;
    return f;
}

// Adds an object to a collection list, which owns it from then on.
template <class T> T* Put(plat::TStringList& list, std::unique_ptr<T> obj) {
    // The raw pointer is taken first and release comes last, so the unique_ptr still owns the
    // object while AddObject runs.
    T* raw = obj.get();
    const plat::Integer before = list.Count();
    list.AddObject(raw->ObjName, raw);
    // The count must grow by exactly one, so a list that declines the entry fails the test at this
    // point.
    EXPECT_EQ(list.Count(), before + 1);
    obj.release();
    return raw;
}

// Gives null when the i-th object is not a TDependObj. The tests read dependency entry fields
// through this helper.
const TDependObj* Entry(const plat::TStringList& list, plat::Integer i) {
    return dynamic_cast<const TDependObj*>(list.Objects(i));
}

} // namespace

// Each kind code maps to a picture index and a statement object. Entries and constraints have no
// picture (-1), and an unknown code such as 42 gives -1 and dboUnknown.
TEST(KindCodes, PictureAndStatementObjectPerCode) {
    struct Case {
        plat::Integer code;
        plat::Integer image;
        EDBObject dbo;
    };
    const Case cases[] = {
        {otDomain, 0, dboDomain},
        {otTable, 1, dboTable},
        {otField, 0, dboField},
        {otView, 2, dboView},
        {otIndex, 8, dboIndex},
        {otProcedure, 4, dboProcedure},
        {otTrigger, 5, dboTrigger},
        {otGenerator, 3, dboGenerator},
        {otException, 7, dboException},
        {otFunction, 6, dboFunction},
        {otRole, 9, dboRole},
        {otGrant, 15, dboGrant},
        {otDependEntry, -1, dboUnknown},
        {otConstraint, -1, dboUnknown},
        {42, -1, dboUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ImageIndexOfObjType(c.code), c.image);
        EXPECT_EQ(DBObjectOfObjType(c.code), c.dbo);
    }
    // For a constraint, a second argument picks the statement object: 0 to 3 give primary key,
    // unique, foreign key and check. Without it the answer is dboUnknown, as in the table above.
    EXPECT_EQ(DBObjectOfObjType(otConstraint, 0), dboPKey);
    EXPECT_EQ(DBObjectOfObjType(otConstraint, 1), dboUnique);
    EXPECT_EQ(DBObjectOfObjType(otConstraint, 2), dboFKey);
    EXPECT_EQ(DBObjectOfObjType(otConstraint, 3), dboCheck);

    // Defaults of freshly built objects: a plain object and a dependency entry have no picture, a
    // new entry starts pending, and a field takes picture 0.
    TDbObj plain(nullptr);
    EXPECT_EQ(plain.ObjType, 150);
    EXPECT_EQ(plain.ImageIndex, -1);
    TDependObj entry(nullptr);
    EXPECT_EQ(entry.ObjType, 112);
    EXPECT_EQ(entry.ImageIndex, -1);
    EXPECT_TRUE(entry.Pending);
    TFldData field(nullptr);
    EXPECT_EQ(field.ObjType, 102);
    EXPECT_EQ(field.ImageIndex, 0);
}

// Caption prefers ObjName, then SysName, then the definition text. Clearing each name in turn
// walks down that order.
TEST(Caption, FallsBackToSysNameThenDefinition) {
    TTextObj obj(nullptr, otConstraint, "PK_T", "PRIMARY KEY (ID)");
    obj.SysName = "INTEG_1";
    EXPECT_EQ(obj.Caption(), "PK_T");
    obj.ObjName.clear();
    EXPECT_EQ(obj.Caption(), "INTEG_1");
    obj.SysName.clear();
    EXPECT_EQ(obj.Caption(), "PRIMARY KEY (ID)");

    // A dependency entry's caption adds the field in parentheses when FieldName is set, and puts
    // (+/-) in front when Marked is set.
    TDependObj entry(nullptr);
    entry.ObjName = "T";
    EXPECT_EQ(entry.Caption(), "T");
    entry.FieldName = "F";
    EXPECT_EQ(entry.Caption(), "T (field: F)");
    entry.Marked = true;
    EXPECT_EQ(entry.Caption(), "(+/-) T (field: F)");
    entry.FieldName.clear();
    EXPECT_EQ(entry.Caption(), "(+/-) T");
}

// SetDescription collapses each run of two or more single quotes to one quote, so an odd run of
// three becomes one as well. For example, ''x''y''' becomes 'x'y'. A lone quote, double quotes,
// NUL, CR LF and UTF-8 bytes pass through unchanged.
TEST(SetDescription, EveryRunOfSingleQuotesBecomesOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"''''", "'"},
        {"a''''b", "a'b"},
        {"it''s", "it's"},
        {"'", "'"},
        {"''x''y'''", "'x'y'"},
        {"", ""},
        {"no quotes", "no quotes"},
        {"\"\"", "\"\""}, // double quotes are left alone
        {std::string("a\0''\xC3\x84\r\nb", 9), std::string("a\0'\xC3\x84\r\nb", 8)},
    };
    for (const auto& [in, out] : cases) {
        TDbObj obj(nullptr);
        obj.SetDescription(in);
        EXPECT_EQ(obj.Description, out) << "input: " << in;
    }
}

TEST(SetDescription, SamePassResultAsDeletingTheFirstQuoteOfTheFirstPairUntilNoneIsLeft) {
    // The restart-from-the-start rule, written out plainly, as the reference.
    auto reference = [](std::string text) {
        // Each pass deletes one quote of the first pair and then searches again from the start. A
        // run of four quotes therefore shrinks to three, then two, then one.
        for (auto at = text.find("''"); at != std::string::npos; at = text.find("''")) text.erase(at, 1);
        return text;
    };
    // The fixed seed makes the 2000 random inputs the same on every run. The quote appears twice
    // in the alphabet so that runs of quotes are common.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', '\'', '"', ' ', '\''};
    for (int n = 0; n < 2000; ++n) {
        // Lengths run from 0 to 23, so the empty string is among the inputs.
        std::string text(rng() % 24, ' ');
        for (char& c : text) c = alphabet[rng() % sizeof(alphabet)];
        TDbObj obj(nullptr);
        obj.SetDescription(text);
        ASSERT_EQ(obj.Description, reference(text)) << "input: " << text;
    }
}

TEST(CommentText, ByDatabaseType) {
    const std::pair<TDatabaseType, std::string> cases[] = {
        {dbInterBase, "/* x */"},       {dbSQLAnywhere, "% x"},       {dbMySQL, "??? comment: x"},
        {dbAbstract, "??? comment: x"}, {dbOracle, "??? comment: x"},
    };
    // The comment syntax follows the database type that the object reaches through its collection.
    // With no collection the type is dbAbstract, which gives the generic marker form.
    for (const auto& [type, text] : cases) {
        Linked l(type);
        TDbObj obj(&l.M());
        EXPECT_EQ(obj.CommentText("x"), text);
    }
    TDbObj loose(nullptr);
    EXPECT_EQ(loose.CommentText("x"), "??? comment: x");
}

TEST(DescriptionText, DescribeForms) {
    Linked l;
    // udDescribe forces DESCRIBE statements. The next test shows the default mode under InterBase,
    // which gives a comment instead.
    l.tool.IBServerOptions().UpdateDescriptionMode = udDescribe;
    auto field = MakeField(&l.M(), "F", "T");
    // SetDescription stores it's with a single quote, and DescriptionText doubles it again inside
    // the literal, giving 'it''s'.
    field->SetDescription("it''s");
    EXPECT_EQ(field->DescriptionText(), "DESCRIBE FIELD F TABLE T\r\n'it''s'");
    auto param = MakeField(&l.M(), "X", "", "P");
    param->Description = "p";
    EXPECT_EQ(param->DescriptionText(), "DESCRIBE PARAMETER X PROCEDURE P\r\n'p'");
    auto domainType = MakeField(&l.M(), "D", "");
    domainType->Description = "d";
    EXPECT_EQ(domainType->DescriptionText(), "");

    // Generators, roles, grants and constraints have no DESCRIBE form. Every kind gives nothing
    // once the description is empty.
    const std::pair<plat::Integer, std::string> kinds[] = {
        {otDomain, "DESCRIBE DOMAIN N\r\n'x'"},
        {otTable, "DESCRIBE TABLE N\r\n'x'"},
        {otProcedure, "DESCRIBE PROCEDURE N\r\n'x'"},
        {otTrigger, "DESCRIBE TRIGGER N\r\n'x'"},
        {otException, "DESCRIBE EXCEPTION N\r\n'x'"},
        {otIndex, "DESCRIBE INDEX N\r\n'x'"},
        {otFunction, "DESCRIBE FUNCTION N\r\n'x'"},
        {otView, "DESCRIBE VIEW N\r\n'x'"},
        {otGenerator, ""},
        {otRole, ""},
        {otGrant, ""},
        {otConstraint, ""},
    };
    for (const auto& [code, text] : kinds) {
        TTextObj obj(&l.M(), code, "N");
        obj.Description = "x";
        EXPECT_EQ(obj.DescriptionText(), text) << code;
        obj.Description.clear();
        EXPECT_EQ(obj.DescriptionText(), "") << code;
    }

    // Names go through the tool's quoting.
    TTextObj quoted(&l.M(), otTable, "my t");
    quoted.Description = "x";
    // Quoting applies to the name only; the description literal is unchanged.
    EXPECT_EQ(quoted.DescriptionText(), "DESCRIBE TABLE \"my t\"\r\n'x'");
}

TEST(DescriptionText, SysTablesModeIsACommentAndNoToolMeansDescribe) {
    Linked l;
    TTextObj table(&l.M(), otTable, "T");
    table.Description = "x";
    // Linked leaves the tool's mode at its default, which this test's name calls the system-tables
    // mode. In that mode the description comes out only as a block comment.
    EXPECT_EQ(table.DescriptionText(), "/* x */");

    // Other database types always describe.
    l.tool.DatabaseType = dbSQLAnywhere;
    // The mode matters only for InterBase; switching the type makes the same object describe.
    EXPECT_EQ(table.DescriptionText(), "DESCRIBE TABLE T\r\n'x'");

    TTextObj loose(nullptr, otTable, "T");
    loose.Description = "x";
    // With no tool, UpdateDescriptionMode reports udDescribe, so a loose object still describes,
    // with its name unquoted.
    EXPECT_EQ(loose.UpdateDescriptionMode(), udDescribe);
    EXPECT_EQ(loose.DescriptionText(), "DESCRIBE TABLE T\r\n'x'");
}

TEST(DescriptionText, CommentOnUnderFirebird3InBothModes) {
    Linked l;
    l.Fb3();
    const std::pair<plat::Integer, std::string> kinds[] = {
        {otDomain, "COMMENT ON DOMAIN N IS 'it''s'"},
        {otTable, "COMMENT ON TABLE N IS 'it''s'"},
        {otView, "COMMENT ON VIEW N IS 'it''s'"},
        {otProcedure, "COMMENT ON PROCEDURE N IS 'it''s'"},
        {otTrigger, "COMMENT ON TRIGGER N IS 'it''s'"},
        {otException, "COMMENT ON EXCEPTION N IS 'it''s'"},
        {otIndex, "COMMENT ON INDEX N IS 'it''s'"},
        {otFunction, "COMMENT ON EXTERNAL FUNCTION N IS 'it''s'"},
        {otGenerator, "COMMENT ON SEQUENCE N IS 'it''s'"},
        {otRole, "COMMENT ON ROLE N IS 'it''s'"},
        {otGrant, ""},
        {otConstraint, ""},
    };
    // Under Firebird 3 both modes give COMMENT ON, with the quote doubled in the literal.
    // Functions become EXTERNAL FUNCTION, generators become SEQUENCE, and grants and constraints
    // give nothing.
    for (auto mode : {udSysTables, udDescribe}) {
        l.tool.IBServerOptions().UpdateDescriptionMode = mode;
        for (const auto& [code, text] : kinds) {
            TTextObj obj(&l.M(), code, "N");
            obj.SetDescription("it''s");
            EXPECT_EQ(obj.DescriptionText(), text) << code;
        }
        // A column is named as table.field and a parameter as procedure.parameter.
        auto field = MakeField(&l.M(), "F", "T");
        field->Description = "x";
        EXPECT_EQ(field->DescriptionText(), "COMMENT ON COLUMN T.F IS 'x'");
        auto param = MakeField(&l.M(), "X", "", "P");
        param->Description = "x";
        EXPECT_EQ(param->DescriptionText(), "COMMENT ON PARAMETER P.X IS 'x'");
        // FormatName quotes each part on its own: both the lower-case row and the upper-case ROW
        // come out quoted.
        auto quotedField = MakeField(&l.M(), "row", "ROW");
        quotedField->Description = "x";
        EXPECT_EQ(quotedField->DescriptionText(), "COMMENT ON COLUMN \"ROW\".\"row\" IS 'x'");
    }
}

TEST(GetDropSQL, ByKindCode) {
    Linked l;
    // The ot and sd codes of a kind give the same DROP text. Views, triggers, generators,
    // constraints and dependency entries give an empty text here.
    const std::pair<plat::Integer, std::string> cases[] = {
        {otTable, "DROP TABLE \"my obj\""},
        {sdRelation, "DROP TABLE \"my obj\""},
        {otIndex, "DROP INDEX \"my obj\""},
        {sdIndex, "DROP INDEX \"my obj\""},
        {otDomain, "DROP DOMAIN \"my obj\""},
        {otProcedure, "DROP PROCEDURE \"my obj\""},
        {sdProcedure, "DROP PROCEDURE \"my obj\""},
        {otException, "DROP EXCEPTION \"my obj\""},
        {sdException, "DROP EXCEPTION \"my obj\""},
        {otFunction, "DROP EXTERNAL FUNCTION \"my obj\""},
        {otView, ""},
        {otTrigger, ""},
        {otGenerator, ""},
        {sdTrigger, ""},
        {otConstraint, ""},
        {otDependEntry, ""},
    };
    for (const auto& [code, text] : cases) {
        TTextObj obj(&l.M(), code, "my obj");
        EXPECT_EQ(obj.GetDropSQL(), text) << code;
    }

    // A field, by either code, drops from its table.
    auto field = MakeField(&l.M(), "F", "t");
    for (plat::Integer code : {otField, sdField}) {
        field->ObjType = code;
        // The call is qualified so the base text is checked whatever TFldData overrides. The table
        // name goes through quoting, but the field name is written as it stands.
        EXPECT_EQ(field->TDbObj::GetDropSQL(), "ALTER TABLE \"t\" DROP F") << code;
    }
    // An entry of the live reader standing for a field finds the table through the field.
    TDependObj entry(&l.M());
    entry.ObjType = sdField;
    entry.ObjName = "F";
    entry.DependObj = field.get();
    // The entry has no table name of its own; the table comes from the field that DependObj points
    // to.
    EXPECT_EQ(entry.GetDropSQL(), "ALTER TABLE \"t\" DROP F");

    // Without a tool the names stay as they are.
    TTextObj loose(nullptr, otTable, "my obj");
    EXPECT_EQ(loose.GetDropSQL(), "DROP TABLE my obj");
}

TEST(BaseTexts, CreateAlterAndSourceDefinition) {
    TTextObj obj(nullptr, otTable, "T", "CREATE TABLE T (A INTEGER)");
    // The base alter text is a placeholder comment. The source definition equals the definition
    // until SourceDefinition is set, and a plain object's definition is empty.
    EXPECT_EQ(obj.GetCreateSQL(), "CREATE TABLE T (A INTEGER)");
    EXPECT_EQ(obj.GetAlterSQL(), "/* Alter <...> */");
    EXPECT_EQ(obj.GetSourceDefinition(), "CREATE TABLE T (A INTEGER)");
    obj.SourceDefinition = "create table t (a int)";
    EXPECT_EQ(obj.GetSourceDefinition(), "create table t (a int)");
    TDbObj plain(nullptr);
    EXPECT_EQ(plain.GetDefinition(), "");
}

TEST(Dependencies, OnceMakesTwoEntriesOnce) {
    Linked l;
    TTextObj view(&l.M(), otView, "V");
    TTextObj table(&l.M(), otTable, "T");

    // The first call passes the target collection, so both new entries belong to it. The second
    // call finds the existing pair and adds nothing.
    AddDependencyOnce(&view, &table, "", &l.T());
    AddDependencyOnce(&view, &table, "");
    ASSERT_EQ(view.UseOf.Count(), 1);
    ASSERT_EQ(table.UseIn.Count(), 1);
    EXPECT_EQ(view.UseOf.Strings(0), "T");
    EXPECT_EQ(table.UseIn.Strings(0), "V");

    const TDependObj* useOf = Entry(view.UseOf, 0);
    const TDependObj* useIn = Entry(table.UseIn, 0);
    ASSERT_TRUE(useOf && useIn);
    EXPECT_EQ(useOf->DependObj, &table);
    EXPECT_EQ(useOf->ObjType, otTable);
    EXPECT_EQ(useOf->ObjName, "T");
    // New entries start pending, the state UseInActive and UseOfActive require.
    EXPECT_TRUE(useOf->Pending);
    EXPECT_EQ(useOf->Objs, &l.T()) << "entries belong to the reader's collection";
    EXPECT_EQ(useIn->DependObj, &view);
    EXPECT_EQ(useIn->ObjType, otView);
    EXPECT_EQ(useIn->Objs, &l.T());

    // Another field name is another dependency; the same one is not.
    AddDependencyOnce(&view, &table, "A");
    AddDependencyOnce(&view, &table, "A");
    ASSERT_EQ(view.UseOf.Count(), 2);
    EXPECT_EQ(Entry(view.UseOf, 1)->FieldName, "A");
    EXPECT_EQ(Entry(table.UseIn, 1)->FieldName, "A");
    EXPECT_EQ(Entry(view.UseOf, 1)->Objs, &l.M()) << "without a collection the user's own";

    // The plain form records every call.
    AddDependency(&view, &table);
    EXPECT_EQ(view.UseOf.Count(), 3);
    EXPECT_EQ(table.UseIn.Count(), 3);
}

// A long list is searched through an index that follows the list as entries are added by either routine.
TEST(Dependencies, ALongListKeepsOneEntryPerObjectAndField) {
    Linked l;
    TTextObj proc(&l.M(), otProcedure, "P");
    std::vector<std::unique_ptr<TTextObj>> used;
    // Each round adds a plain dependency and a field dependency per table, so 40 tables give 80
    // distinct entries. The second round must find every one of them and add nothing.
    for (int i = 0; i < 40; ++i) used.push_back(std::make_unique<TTextObj>(&l.M(), otTable, "T" + std::to_string(i)));
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 40; ++i) {
            AddDependencyOnce(&proc, used[static_cast<std::size_t>(i)].get(), "");
            // Odd i gets field A and even i gets B, so the last entry, for i equal to 39, carries
            // A.
            AddDependencyOnce(&proc, used[static_cast<std::size_t>(i)].get(), i % 2 ? "A" : "B");
        }
    ASSERT_EQ(proc.UseOf.Count(), 80);
    EXPECT_EQ(Entry(proc.UseOf, 0)->DependObj, used[0].get());
    EXPECT_EQ(Entry(proc.UseOf, 79)->FieldName, "A") << "list order stays";
    TTextObj late(&l.M(), otTable, "LATE");
    // LATE is added first through the plain form. The Once call with X must find that entry, and
    // the Y call adds the 82nd entry.
    AddDependency(&proc, &late, "X");
    AddDependencyOnce(&proc, &late, "X");
    AddDependencyOnce(&proc, &late, "Y");
    EXPECT_EQ(proc.UseOf.Count(), 82) << "an entry the plain form added is found as well";
    EXPECT_EQ(Entry(proc.UseOf, 81)->FieldName, "Y");
}

TEST(Dependencies, AFieldNamedThroughItsTableOrViewIsTheFieldObject) {
    Linked l;
    TTblData table(&l.M());
    table.ObjName = "T";
    TFldData* a = table.AddField("A");
    TViwData view(&l.M());
    view.ObjName = "V";
    TFldData* c = view.AddColumn("C");
    TTextObj proc(&l.M(), otProcedure, "P");

    // The field is found through the table regardless of case, so a, A and the field object itself
    // are one dependency. The entry points at the field with no FieldName, and the table's UseIn
    // stays empty.
    AddDependencyOnce(&proc, &table, "a");
    AddDependencyOnce(&proc, &table, "A");
    AddDependencyOnce(&proc, a, ""); // the same dependency, named directly
    ASSERT_EQ(proc.UseOf.Count(), 1);
    EXPECT_EQ(Entry(proc.UseOf, 0)->DependObj, a);
    EXPECT_EQ(Entry(proc.UseOf, 0)->FieldName, "");
    EXPECT_EQ(Entry(proc.UseOf, 0)->ObjType, otField);
    EXPECT_EQ(proc.UseOf.Strings(0), "A");
    EXPECT_EQ(a->UseIn.Count(), 1);
    EXPECT_EQ(table.UseIn.Count(), 0);

    // A view is searched through its columns the same way a table is searched through its fields.
    AddDependencyOnce(&proc, &view, "C");
    ASSERT_EQ(proc.UseOf.Count(), 2);
    EXPECT_EQ(Entry(proc.UseOf, 1)->DependObj, c);
    EXPECT_EQ(c->UseIn.Count(), 1);

    // A field the table lacks stays a dependency on the table through that name.
    AddDependencyOnce(&proc, &table, "NOPE");
    ASSERT_EQ(proc.UseOf.Count(), 3);
    EXPECT_EQ(Entry(proc.UseOf, 2)->DependObj, &table);
    EXPECT_EQ(Entry(proc.UseOf, 2)->FieldName, "NOPE");
    EXPECT_EQ(Entry(table.UseIn, 0)->FieldName, "NOPE");

    // Other kinds are not searched for fields.
    TTextObj domain(&l.M(), otDomain, "D");
    // The plain form is used here, and it does not search a domain for fields either.
    AddDependency(&proc, &domain, "A");
    EXPECT_EQ(Entry(proc.UseOf, 3)->DependObj, &domain);
    EXPECT_EQ(Entry(proc.UseOf, 3)->FieldName, "A");
}

TEST(Dependencies, NilObjectsDoNothing) {
    TTextObj obj(nullptr, otView, "V");
    // Each call has a null on one side or both, and none of them records anything.
    AddDependency(nullptr, &obj, "F");
    AddDependency(&obj, nullptr, "F");
    AddDependencyOnce(nullptr, &obj);
    AddDependencyOnce(&obj, nullptr);
    AddDependencyOnce(nullptr, nullptr);
    EXPECT_EQ(obj.UseOf.Count(), 0);
    EXPECT_EQ(obj.UseIn.Count(), 0);
}

TEST(Dependencies, ActiveEntries) {
    TTextObj self(nullptr, otTable, "T");
    TTextObj user(nullptr, otView, "V");
    TTextObj used(nullptr, otDomain, "D");
    EXPECT_FALSE(self.UseInActive());
    EXPECT_FALSE(self.UseOfActive());

    // An entry for the object itself never counts.
    AddDependency(&self, &self);
    EXPECT_FALSE(self.UseInActive());
    EXPECT_FALSE(self.UseOfActive());

    AddDependency(&user, &self);
    AddDependency(&self, &used);
    EXPECT_TRUE(self.UseInActive());
    EXPECT_TRUE(self.UseOfActive());

    // A dropped user turns UseInActive off, and a created used object turns UseOfActive off.
    user.SetObjDropped(true);
    used.SetObjCreated(true);
    EXPECT_FALSE(self.UseInActive());
    EXPECT_FALSE(self.UseOfActive());

    user.SetObjDropped(false);
    used.SetObjCreated(false);
    // With the flags reset, clearing Pending on every entry alone makes both answers false.
    for (plat::Integer i = 0; i < self.UseIn.Count(); ++i)
        dynamic_cast<TDependObj*>(self.UseIn.Objects(i))->Pending = false;
    for (plat::Integer i = 0; i < self.UseOf.Count(); ++i)
        dynamic_cast<TDependObj*>(self.UseOf.Objects(i))->Pending = false;
    EXPECT_FALSE(self.UseInActive());
    EXPECT_FALSE(self.UseOfActive());
}

TEST(ViewFlags, SetOnOneSideReachTheSameNamedViewOfTheOther) {
    Linked l;
    auto* mv = Put(l.M().Viw, std::make_unique<TCountingView>(&l.M(), "V"));
    auto* tv = Put(l.T().Viw, std::make_unique<TCountingView>(&l.T(), "v"));
    auto* other = Put(l.T().Viw, std::make_unique<TCountingView>(&l.T(), "W"));

    // Setting a flag on the master view reaches the target view of the same name regardless of
    // case (V to v), and no other view.
    mv->SetObjCreated(true);
    EXPECT_TRUE(tv->ObjCreated());
    EXPECT_FALSE(tv->ObjDropped());
    EXPECT_FALSE(other->ObjCreated());

    tv->SetObjDropped(true);
    EXPECT_TRUE(mv->ObjDropped());
    tv->SetObjCreated(false);
    EXPECT_FALSE(mv->ObjCreated());
    // The partner's flag is set directly: its own setter does not run again.
    EXPECT_EQ(mv->writes, 1);
    EXPECT_EQ(tv->writes, 2);

    // Other kinds keep their flags to themselves.
    auto* mt = Put(l.M().Tbl, std::make_unique<TTextObj>(&l.M(), otTable, "V"));
    mt->SetObjCreated(true);
    mt->SetObjDropped(true);
    auto* tt = Put(l.T().Tbl, std::make_unique<TTextObj>(&l.T(), otTable, "X"));
    EXPECT_FALSE(tt->ObjCreated());

    // A view of an unpaired collection has no partner to reach.
    TObjs alone;
    // A bare TObjs has no structure and so no partner collection; the flag is still set locally.
    TCountingView v(&alone, "V");
    v.SetObjCreated(true);
    EXPECT_TRUE(v.ObjCreated());
}

TEST(ContextLookups, MissingLinksGiveNeutralAnswers) {
    // With no collection every lookup gives a neutral answer: no tool or executor, dbAbstract,
    // udDescribe, an empty comparison set, no Firebird 3 forms and unquoted names. The flags still
    // work locally.
    TDbObj loose(nullptr);
    EXPECT_EQ(loose.Varenta(), nullptr);
    EXPECT_EQ(loose.SQLExec(), nullptr);
    EXPECT_EQ(loose.DatabaseType(), dbAbstract);
    EXPECT_EQ(loose.UpdateDescriptionMode(), udDescribe);
    EXPECT_TRUE(loose.CompareObjects().Empty());
    EXPECT_FALSE(loose.Fb3Forms());
    EXPECT_EQ(loose.FormatName("my t"), "my t");
    loose.SetObjCreated(true);
    EXPECT_TRUE(loose.ObjCreated());

    // A collection without a structure, and a structure without a tool.
    TObjs objs;
    TDbObj inObjs(&objs);
    EXPECT_EQ(inObjs.Varenta(), nullptr);
    EXPECT_EQ(inObjs.DatabaseType(), dbAbstract);
    // A structure built with a null tool gives its collection a structure to reach, but no tool
    // behind it.
    TDBStructure structure(nullptr);
    TDbObj inStructure(structure.Obj());
    EXPECT_EQ(inStructure.Varenta(), nullptr);
    EXPECT_EQ(inStructure.SQLExec(), nullptr);
    EXPECT_FALSE(inStructure.Fb3Forms());
    EXPECT_EQ(inStructure.FormatName("USER"), "USER");
}

TEST(ContextLookups, ThroughTheStructureToTheTool) {
    Linked l;
    TSQLExec exec(nullptr);
    // exec is destroyed before l, so the link to it is cleared again at the end of the test.
    l.tool.SetSQLExec(&exec);
    l.tool.CompareObjects = TCmpObjSetType{coTable, coDescription};
    l.tool.IBServerOptions().UpdateDescriptionMode = udDescribe;
    TDbObj obj(&l.T());
    EXPECT_EQ(obj.Varenta(), &l.tool);
    EXPECT_EQ(obj.SQLExec(), &exec);
    EXPECT_EQ(obj.DatabaseType(), dbInterBase);
    EXPECT_EQ(obj.UpdateDescriptionMode(), udDescribe);
    EXPECT_EQ(obj.CompareObjects(), (TCmpObjSetType{coTable, coDescription}));
    // Under InterBase, FormatName quotes USER and ROW whether or not Firebird 3 is set.
    EXPECT_EQ(obj.FormatName("USER"), "\"USER\"");
    EXPECT_FALSE(obj.Fb3Forms());
    l.Fb3();
    EXPECT_TRUE(obj.Fb3Forms());
    EXPECT_EQ(obj.FormatName("ROW"), "\"ROW\"");
    // The server version alone is not enough; Fb3Forms also needs the InterBase database type.
    l.tool.DatabaseType = dbSQLAnywhere;
    EXPECT_FALSE(obj.Fb3Forms());
    l.tool.SetSQLExec(nullptr);
}
