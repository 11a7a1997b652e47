// The table phases of the comparison run: dropped fields and tables, field alteration in the system-table forms of
// the older servers and the DDL forms of Firebird 3, added fields with their per-field catch, created tables, and
// the field order; every warning points at what it explains.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SQLExec.h"
#include "engine/script/Statement.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/FieldOfType.h"
#include "tests/engine/roundtrip/ModelBuild.h"
#include "tests/support/MessageBoxCapture.h"

namespace varenta {
namespace {

using plat::TObject;
using vtest::Texts;
using vtest::Warnings;

// The WHERE tail that every RDB$FIELDS statement in these cases ends with: it picks the type row
// behind column F of table T through RDB$RELATION_FIELDS. Expected texts append it with "+ W", so
// any case that uses it must keep the table named T and the field named F. The CRLF breaks and the
// two-space indents must match the tool's output exactly.
const std::string W = "\r\n  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
                      "  WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T')";

// Gives a field the type that DDL text names ("VARCHAR(20)", "NUMERIC(9,2)", "BLOB SUB_TYPE 1").
void SetType(TFldData& F, const std::string& Type) {
    // The DDL text is parsed into a field with no owner, and only its type members are copied
    // over. The field's name, nullability, default, character set, collation and dimensions stay
    // as they were, so a case can set the type first and then change those.
    const auto parsed = vtest::FieldOfType(nullptr, Type);
    F.FieldType = parsed->FieldType;
    F.Length = parsed->Length;
    F.Precision = parsed->Precision;
    F.Scale = parsed->Scale;
    F.SubType = parsed->SubType;
    // FieldSize is worked out from the members just assigned, so it has to come after them. If it
    // came earlier, the field would keep the storage size of its old type.
    F.FieldSize = vtest::StorageSize(F);
}

// The comparison rig comparing tables only, with makers for tables and domains; its script and warnings are the
// rig's.
struct TableRig : vtest::ComparisonRig {
    // Without arguments the rig compares as Firebird 1.5 on an InterBase-type database. Only
    // coTable is in the compared kinds, so descriptions and other object kinds stay out unless a
    // case widens CompareObjects.
    explicit TableRig(TIBSQLServerVersionType Version = st_FireBird_15, TDatabaseType Type = dbInterBase)
        : ComparisonRig({coTable}, Version, Type) {}

    // Every field is built as INTEGER, in the order Fields lists them; the expected "ADD B
    // INTEGER" texts depend on that. The returned table stays with the collection, and callers
    // change its fields through Field(i), where i is that list order.
    static TTblData* AddTable(TObjs& Objs, const std::string& Name, const Texts& Fields) {
        return vtest::build::IntegerTable(Objs, Name, Fields);
    }

    // A domain of that type in a collection; fields refer to it by DomainName and DomainIndex.
    static TDmnData* AddDomain(TObjs& Objs, const std::string& Name, const std::string& Type,
                               const std::string& Default = {}) {
        // The unique_ptr owns the domain until the collection takes it. If anything before
        // AddObject throws, the domain is freed rather than leaked.
        auto dmn = std::make_unique<TDmnData>(&Objs);
        dmn->ObjName = Name;
        // The type goes into the domain's FieldData. An empty Default leaves the domain without a
        // default, which the default cases rely on when they compare domain and column defaults.
        SetType(*dmn->FieldData, Type);
        dmn->FieldData->DefaultValue = Default;
        Objs.Dmn.AddObject(Name, dmn.get());
        // The domain is released only after AddObject has registered it, so from here on the
        // collection holds it. The returned pointer lets callers change the domain's FieldData,
        // for example its set or collation.
        return dmn.release();
    }
    // The field is typed ftcDomain and names the domain. DomainIndex is the domain's place in that
    // same collection when this is called, so AddDomain must come first on that side. The
    // comparison matches domains by DomainName; DomainsAreComparedByNameNotByPosition relies on
    // that.
    static void UseDomain(TObjs& Objs, TFldData& F, const std::string& Domain) {
        F.FieldType = ftcDomain;
        F.DomainName = Domain;
        F.DomainIndex = Objs.Dmn.IndexOf(Domain);
    }

    // Every warning's statement belongs to the list.
    void ExpectWarningsPointIntoList() {
        // Each warning line may carry the statement it explains as its object. Lines without one
        // give a null cast and are skipped, so a warning whose statement the handler refused
        // passes this check.
        for (plat::Integer i = 0; i < tool.WrnScript().Count(); ++i) {
            auto* st = dynamic_cast<TStatement*>(tool.WrnScript().Objects(i));
            if (st) {
                // IndexOf gives a negative value when the statement is no longer in the script
                // list. Streaming the warning text names which warning points at a statement
                // outside the list.
                EXPECT_GE(List().IndexOf(st), 0) << tool.WrnScript().Strings(i);
            }
        }
    }
};

// One field F of table T on both sides, set up by the case; the other column A keeps both tables apart from
// nothing but F.
struct FieldCase {
    // Shows in SCOPED_TRACE, so a failure names the case among the many run by one test.
    const char* Name;
    TIBSQLServerVersionType Version;
    // Receives the rig, then the master's field F and the target's field TF, both at index 1 of
    // their tables. It may also add domains or set options on the rig before the comparison runs.
    std::function<void(TableRig&, TFldData& F, TFldData& TF)> Setup;
    // The whole expected script, one entry per statement, with "" where the tool writes an empty
    // line.
    Texts Script;
    // Pairs of warning text and the text of the statement that warning points at.
    Warnings Warned;
    // Set on both sides before Setup runs. The dialect 1 case uses it to show that DOUBLE
    // PRECISION to TIMESTAMP then writes nothing.
    plat::Integer Dialect = 3;
    TDatabaseType Type = dbInterBase;
    // Cases that also compare descriptions widen this to {coTable, coDescription}.
    TCmpObjSetType Kinds = {coTable};
};

// Runs one field case: both sides get a table T(A, F) of INTEGER fields, the case changes F, and
// the comparison's script, its warnings, and where every warning points are all checked.
void RunFieldCase(const FieldCase& Case) {
    SCOPED_TRACE(Case.Name);
    TableRig rig(Case.Version, Case.Type);
    // Kinds and dialects are set on a fresh rig before any table exists, so Setup sees them and
    // can still override them.
    rig.tool.CompareObjects = Case.Kinds;
    rig.M().SqlDialect = Case.Dialect;
    rig.T().SqlDialect = Case.Dialect;
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"A", "F"});
    TTblData* T = TableRig::AddTable(rig.T(), "T", {"A", "F"});
    // Setup runs after both tables exist, so it can change the field objects that the tables hold.
    // The comparison has not run yet, so whatever Setup adds, such as domains or options, takes
    // part in it.
    Case.Setup(rig, *M->Field(1), *T->Field(1));
    // A single call produces both the script and the warnings that the next checks read.
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), Case.Script);
    EXPECT_EQ(rig.Warned(), Case.Warned);
    rig.ExpectWarningsPointIntoList();
}

// The first argument is the type the master wants and the second is what the target has now. For
// example, Types("DOUBLE PRECISION", "FLOAT") asks for FLOAT to become DOUBLE PRECISION. Both
// strings are captured by value, so the returned setup outlives its arguments.
auto Types(const std::string& Master, const std::string& Target) {
    return [Master, Target](TableRig&, TFldData& F, TFldData& TF) {
        SetType(F, Master);
        SetType(TF, Target);
    };
}

// ---------------------------------------------------------------------------------------------------------
// Older servers: the system-table forms

TEST(TablePhases, FieldAlterationInTheFormsOfOlderServers) {
    // Shared by the FLOAT cases and the TIMESTAMP-to-DOUBLE case, which write the same RDB$FIELDS
    // update for different source types. The InterBase 5 and Firebird 2 TIMESTAMP forms show that
    // the source type changes only the comment above it.
    const std::string floatToDouble = "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=8, RDB$FIELD_TYPE=27" + W;
    // In these warnings, the system-table forms mark a conversion with ">" and the ALTER COLUMN
    // forms with "->". "(written)" means the statement went into the script, and "(left as a
    // comment)" means only a comment did.
    const std::vector<FieldCase> cases = {
        {"FLOAT to DOUBLE PRECISION before 6.x goes through RDB$FIELDS",
         st_InterBase_5x,
         Types("DOUBLE PRECISION", "FLOAT"),
         {"/* Alter Field (Float -> Double Precision)... */", floatToDouble},
         {{"DataType conversion: FLOAT > DOUBLE PRECISION /T(F)/ (written)", floatToDouble}}},
        {"FLOAT to DOUBLE PRECISION from 6.x is an ALTER COLUMN",
         st_FireBird_15,
         Types("DOUBLE PRECISION", "FLOAT"),
         {"ALTER TABLE T ALTER COLUMN F TYPE DOUBLE PRECISION"},
         {{"DataType conversion: FLOAT -> DOUBLE PRECISION /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE DOUBLE PRECISION"}}},
        {"TIMESTAMP to DOUBLE PRECISION goes through RDB$FIELDS on 6.x and later too",
         st_FireBird_2x,
         Types("DOUBLE PRECISION", "TIMESTAMP"),
         {"/* Alter Field (Date/Time/TimeStamp -> Double Precision)... */", floatToDouble},
         {{"DataType conversion: Date/Time/TimeStamp > DOUBLE PRECISION /T(F)/ (written)", floatToDouble}}},
        {"TIMESTAMP to FLOAT before 6.x",
         st_InterBase_4x,
         Types("FLOAT", "TIMESTAMP"),
         {"/* Alter Field (Date/Time/TimeStamp -> Float)... */",
          "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + W},
         {{"DataType conversion: Date/Time/TimeStamp > FLOAT /T(F)/ (written)",
           "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=10" + W}}},
        {"DOUBLE PRECISION to TIMESTAMP in dialect 3",
         st_FireBird_2x,
         Types("TIMESTAMP", "DOUBLE PRECISION"),
         {"UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=35" + W},
         {{"DataType conversion: DATE/TIME/TIMESTAMP /T(F)/ (written)",
           "UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=35" + W}}},
        {"DOUBLE PRECISION to TIMESTAMP in dialect 1 writes nothing",
         st_FireBird_2x,
         Types("TIMESTAMP", "DOUBLE PRECISION"),
         {},
         {},
         1},
        {"SMALLINT to INTEGER before 6.x has no comment",
         st_InterBase_5x,
         Types("INTEGER", "SMALLINT"),
         {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + W},
         {{"DataType conversion: SMALLINT > INTEGER /T(F)/ (written)",
           "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + W}}},
        {"SMALLINT to INTEGER before 6.x also for SQL Anywhere",
         st_InterBase_5x,
         Types("INTEGER", "SMALLINT"),
         {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + W},
         {{"DataType conversion: SMALLINT > INTEGER /T(F)/ (written)",
           "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=4, RDB$FIELD_TYPE=8" + W}},
         3,
         dbSQLAnywhere},
        {"INTEGER to VARCHAR before 6.x",
         st_InterBase_5x,
         Types("VARCHAR(12)", "INTEGER"),
         {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=12,RDB$CHARACTER_LENGTH=12,\r\n RDB$FIELD_TYPE=37" + W},
         {{"DataType conversion: ...to VARCHAR(...) /T(F)/ (written)",
           "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=12,RDB$CHARACTER_LENGTH=12,\r\n RDB$FIELD_TYPE=37" + W}}},
        {"CHAR(10) to a shorter VARCHAR from 6.x: only the truncation comment",
         st_FireBird_15,
         Types("VARCHAR(5)", "CHAR(10)"),
         {"/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(5) */"},
         {{"DataType conversion: CHAR(10) -> VARCHAR(5) /T(F)/ (left as a comment)",
           "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(5) */"}}},
        {"a BLOB's type is never altered",
         st_FireBird_15,
         Types("VARCHAR(10)", "BLOB SUB_TYPE 1"),
         {"/* BLOB-datatype conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"},
         {{"DataType conversion: BLOB SUB_TYPE 1 -> VARCHAR(10) /T(F)/ (left as a comment)",
           "/* BLOB-datatype conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"}}},
        {"a BLOB's sub-type",
         st_FireBird_2x,
         Types("BLOB SUB_TYPE 1", "BLOB SUB_TYPE 0"),
         {"UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1" + W},
         {{"DataType conversion: Blob SUB_TYPE /T(F)/ (written)", "UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1" + W}}},
        {"a BLOB's segment size alone ends without the empty line",
         st_FireBird_2x,
         [](TableRig&, TFldData& F, TFldData& TF) {
             // Both sides are the same BLOB type, so the segment size is the only difference. The
             // expected script then has no trailing empty line, unlike the length and nullability
             // forms.
             SetType(F, "BLOB SUB_TYPE 1");
             SetType(TF, "BLOB SUB_TYPE 1");
             // 100 is the value the expected RDB$SEGMENT_LENGTH update writes.
             F.SegmentSize = 100;
             TF.SegmentSize = 80;
         },
         {"UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = 100" + W},
         {{"DataType conversion: Blob SEGMENT_SIZE /T(F)/ (written)",
           "UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = 100" + W}}},
        {"a longer VARCHAR on any version",
         st_FireBird_2x,
         Types("VARCHAR(40)", "VARCHAR(20)"),
         {"/* Alter Field (Length): from 20 to 40... */",
          "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=40\r\n"
          "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
          "  WHERE RDB$RELATION_NAME='T' AND  RDB$FIELD_NAME='F')",
          ""},
         {{"DataType conversion: field LENGTH change /T(F)/ from 20 to 40 (written)",
           "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=40\r\n"
           "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
           "  WHERE RDB$RELATION_NAME='T' AND  RDB$FIELD_NAME='F')"}}},
        // Writing a shorter length into RDB$FIELDS would leave longer stored values cut or unreadable.
        {"a shorter VARCHAR is never written into RDB$FIELDS",
         st_InterBase_5x,
         Types("VARCHAR(10)", "VARCHAR(20)"),
         {"/* Alter Field (Length): from 20 to 10... */",
          "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"},
         {{"DataType conversion: VARCHAR(20) -> VARCHAR(10) /T(F)/ (left as a comment)",
           "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"}}},
        {"a shorter CHAR through the conversion table before 6.x is not written either",
         st_InterBase_5x,
         Types("CHAR(5)", "VARCHAR(10)"),
         {"/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE CHAR(5) */"},
         {{"DataType conversion: VARCHAR(10) -> CHAR(5) /T(F)/ (left as a comment)",
           "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE CHAR(5) */"}}},
        {"domain replaced before 6.x",
         st_InterBase_5x,
         [](TableRig& Rig, TFldData& F, TFldData& TF) {
             // Both collections hold D1 and D2, so each domain exists on the target side too. The
             // only difference left is which domain field F names.
             for (TObjs* objs : {&Rig.M(), &Rig.T()}) {
                 TableRig::AddDomain(*objs, "D1", "INTEGER");
                 TableRig::AddDomain(*objs, "D2", "INTEGER");
             }
             // The master's field names D2 and the target's names D1, so the expected update
             // points RDB$FIELD_SOURCE at 'D2'.
             TableRig::UseDomain(Rig.M(), F, "D2");
             TableRig::UseDomain(Rig.T(), TF, "D1");
         },
         {"UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='D2' WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"},
         {{"DataType conversion: replace DOMAIN /T (F)/ (written)",
           "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='D2' WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
        {"a field that becomes nullable",
         st_FireBird_2x,
         [](TableRig&, TFldData&, TFldData& TF) { TF.Nullable = false; },
         {"/* Alter Field (Null / Not Null)... */",
          "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'", ""},
         {{"DataType conversion: Nullable difference /T(F)/ (written)",
           "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
        {"a field that becomes NOT NULL",
         st_InterBase_5x,
         [](TableRig&, TFldData& F, TFldData&) { F.Nullable = false; },
         {"/* Alter Field (Null / Not Null)... */",
          "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'", ""},
         {{"DataType conversion: Nullable difference /T(F)/ (written)",
           "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
        {"nullability on SQL Anywhere: the comment only",
         st_FireBird_2x,
         [](TableRig&, TFldData& F, TFldData&) { F.Nullable = false; },
         {"% Alter Field (Null / Not Null)..."},
         {},
         3,
         dbSQLAnywhere},
        {"a changed default on a domain-typed field: no RDB$FIELDS reset",
         st_FireBird_2x,
         [](TableRig& Rig, TFldData& F, TFldData& TF) {
             // Both domains have default 0, so the domains themselves are equal and only the
             // columns' own defaults differ.
             TableRig::AddDomain(Rig.M(), "D", "INTEGER", "0");
             TableRig::AddDomain(Rig.T(), "D", "INTEGER", "0");
             TableRig::UseDomain(Rig.M(), F, "D");
             TableRig::UseDomain(Rig.T(), TF, "D");
             // The master column's default is 5 and the target's is 7. The script makes the
             // temporary IBCXXX domain with default 5, copies its default into the
             // RDB$RELATION_FIELDS row, and drops it. There is no RDB$FIELDS reset, because a
             // domain-typed column's type row is the domain's.
             F.DefaultValue = "5";
             TF.DefaultValue = "7";
         },
         {"CREATE DOMAIN IBCXXX INTEGER DEFAULT 5",
          "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n"
          "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\n"
          "RDB$DEFAULT_VALUE=\r\n"
          "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\n"
          "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'",
          "DROP DOMAIN IBCXXX"},
         {{"DataType conversion: DEFAULT difference /T(F)/ (written)",
           "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n"
           "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\n"
           "RDB$DEFAULT_VALUE=\r\n"
           "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\n"
           "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
        {"a changed default on a plain field resets the type row's default",
         st_FireBird_2x,
         [](TableRig&, TFldData& F, TFldData&) { F.DefaultValue = "'x'"; },
         {"CREATE DOMAIN IBCXXX INTEGER DEFAULT 'x'",
          "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n"
          "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\n"
          "RDB$DEFAULT_VALUE=\r\n"
          "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\n"
          "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'",
          "DROP DOMAIN IBCXXX",
          "UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,\r\n"
          "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =\r\n"
          "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
          "WHERE RDB$FIELD_NAME = 'F' AND RDB$RELATION_NAME = 'T')"},
         {{"DataType conversion: DEFAULT difference /T(F)/ (written)",
           "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n"
           "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\n"
           "RDB$DEFAULT_VALUE=\r\n"
           "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\n"
           "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
        {"a description alone ends without the empty line",
         st_FireBird_2x,
         [](TableRig&, TFldData& F, TFldData&) { F.Description = "money"; },
         {"Update Rdb$Relation_Fields set Rdb$Description =\r\n'money'\r\n"
          "where Rdb$Relation_Name='T' and Rdb$Field_Name='F'"},
         {},
         3,
         dbInterBase,
         {coTable, coDescription}},
        {"plain type to domain before Firebird 3",
         st_FireBird_2x,
         [](TableRig& Rig, TFldData& F, TFldData&) {
             // Only the master has domain D, and only the master's field uses it. The target's F
             // stays plain INTEGER, so the update points RDB$FIELD_SOURCE at 'D'.
             TableRig::AddDomain(Rig.M(), "D", "INTEGER");
             TableRig::UseDomain(Rig.M(), F, "D");
         },
         {"Update rdb$Relation_Fields set Rdb$Field_Source = 'D'\r\n"
          "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"},
         {{"SimpleType > Domain conversion (written)", "Update rdb$Relation_Fields set Rdb$Field_Source = 'D'\r\n"
                                                       "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
        {"domain to plain type before 6.x",
         st_InterBase_5x,
         [](TableRig& Rig, TFldData&, TFldData& TF) {
             // Here only the target's field uses D. The expected script adds a scratch column
             // IBCTEMP of the master's type, points F's field source at IBCTEMP's, and drops
             // IBCTEMP again.
             TableRig::AddDomain(Rig.T(), "D", "INTEGER");
             TableRig::UseDomain(Rig.T(), TF, "D");
         },
         {"Alter Table T ADD IBCTEMP INTEGER",
          "Update Rdb$Relation_Fields Set Rdb$Field_Source=\r\n"
          "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R\r\n"
          "where R.Rdb$Relation_Name = 'T' and R.Rdb$Field_Name='IBCTEMP')\r\n"
          "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'",
          "Alter Table T DROP IBCTEMP"},
         {{"Domain > SimpleType conversion (written)",
           "Update Rdb$Relation_Fields Set Rdb$Field_Source=\r\n"
           "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R\r\n"
           "where R.Rdb$Relation_Name = 'T' and R.Rdb$Field_Name='IBCTEMP')\r\n"
           "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}}},
    };
    // Every case builds its own rig, so no state passes from one case to the next.
    for (const FieldCase& c : cases) RunFieldCase(c);
}

// ---------------------------------------------------------------------------------------------------------
// Firebird 3: the DDL forms, each beside the older texts that Firebird 2 keeps

struct Fb3Case {
    // Shows in RunFieldCase's trace for the Firebird 3 run and is streamed after the Firebird 2
    // check.
    const char* Name;
    // Runs twice, once on each server version's rig, so it must not depend on state from an
    // earlier call.
    std::function<void(TableRig&, TFldData& F, TFldData& TF)> Setup;
    // The expected script on Firebird 3, with its warnings in the next member.
    Texts Fb3Script;
    Warnings Fb3Warned;
    // The expected script on Firebird 2. That run checks only the script; its warnings are not
    // compared.
    Texts Fb2Script;
    TCmpObjSetType Kinds = {coTable};
};

TEST(TablePhases, Fb3FormsAndTheOlderTextsFirebird2Keeps) {
    // The Firebird 2 script of the character-set case: RDB$FIELDS takes the character-set id of
    // WIN1252, the master's set, looked up by name in Rdb$Character_Sets.
    const std::string charsetUpdate = "UPDATE RDB$FIELDS SET RDB$Character_Set_ID =\r\n"
                                      "(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets C\r\n"
                                      "where C.Rdb$Character_Set_Name='WIN1252')" +
                                      W;
    // In the BLOB case, the sub-type and segment-size differences both point their warnings at
    // this one comment, which carries both the new sub-type and the new segment size.
    const std::string blobComment = "/* BLOB-datatype conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE "
                                    "BLOB SUB_TYPE 1 SEGMENT SIZE 100 */";
    // The default copy through the temporary IBCXXX domain. It is shared by the Firebird 2 texts
    // of the three default cases.
    const std::string ibcxxxUpdate = "UPDATE RDB$RELATION_FIELDS SET RDB$DEFAULT_SOURCE=\r\n"
                                     "(SELECT RDB$DEFAULT_SOURCE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX'),\r\n"
                                     "RDB$DEFAULT_VALUE=\r\n"
                                     "(SELECT RDB$DEFAULT_VALUE FROM RDB$FIELDS where RDB$FIELD_NAME='IBCXXX')\r\n"
                                     "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'";
    // Follows the IBCXXX trio only when the column is plain-typed: it clears the default on the
    // column's own type row in RDB$FIELDS.
    const std::string resetDefault = "UPDATE RDB$FIELDS SET RDB$DEFAULT_VALUE = NULL,\r\n"
                                     "RDB$DEFAULT_SOURCE = '' WHERE RDB$FIELD_NAME =\r\n"
                                     "(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
                                     "WHERE RDB$FIELD_NAME = 'F' AND RDB$RELATION_NAME = 'T')";
    // Gives each side a domain D of type INTEGER, with the master's default on the master's domain
    // and the target's on the target's. The fields still have to be put on D through UseDomain.
    auto withDomains = [](TableRig& Rig, const std::string& Master, const std::string& Target) {
        TableRig::AddDomain(Rig.M(), "D", "INTEGER", Master);
        TableRig::AddDomain(Rig.T(), "D", "INTEGER", Target);
    };

    const std::vector<Fb3Case> cases = {
        {"a longer length",
         Types("VARCHAR(40)", "VARCHAR(20)"),
         {"/* Alter Field (Length): from 20 to 40... */", "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(40)", ""},
         {{"DataType conversion: VARCHAR(20) -> VARCHAR(40) /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(40)"}},
         {"/* Alter Field (Length): from 20 to 40... */",
          "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=40\r\n"
          "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
          "  WHERE RDB$RELATION_NAME='T' AND  RDB$FIELD_NAME='F')",
          ""}},
        {"a shorter length",
         Types("VARCHAR(10)", "VARCHAR(20)"),
         {"/* Alter Field (Length): from 20 to 10... */",
          "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"},
         {{"DataType conversion: VARCHAR(20) -> VARCHAR(10) /T(F)/ (left as a comment)",
           "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"}},
         {"/* Alter Field (Length): from 20 to 10... */",
          "/* String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(10) */"}},
        {"a character set",
         [](TableRig& Rig, TFldData& F, TFldData& TF) {
             // Every character-set case turns this option on before the comparison runs.
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             SetType(F, "VARCHAR(20)");
             SetType(TF, "VARCHAR(20)");
             F.CharSet = "WIN1252";
             // Both fields are VARCHAR(20), so the set is the only difference. Firebird 3 leaves
             // the change as a comment, while Firebird 2 writes the RDB$FIELDS update.
             TF.CharSet = "UTF8";
         },
         {"/* Charset conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(20) CHARACTER SET WIN1252 "
          "*/"},
         {{"DataType conversion: Charset difference /T(F)/ (left as a comment)",
           "/* Charset conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(20) CHARACTER SET "
           "WIN1252 */"}},
         {charsetUpdate}},
        {"a longer length in another character set: the set stays and is shown",
         [](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             SetType(F, "VARCHAR(40)");
             SetType(TF, "VARCHAR(20)");
             F.CharSet = "WIN1252";
             // With a longer length and a different set, Firebird 3 writes the length ALTER and
             // then a comment that names the set WIN1252 with the new length 40.
             TF.CharSet = "UTF8";
         },
         {"/* Alter Field (Length): from 20 to 40... */", "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(40)",
          "/* Charset conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(40) CHARACTER SET WIN1252 "
          "*/",
          ""},
         {{"DataType conversion: VARCHAR(20) -> VARCHAR(40) /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(40)"},
          {"DataType conversion: Charset difference /T(F)/ (left as a comment)",
           "/* Charset conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(40) CHARACTER SET "
           "WIN1252 */"}},
         {"/* Alter Field (Length): from 20 to 40... */",
          "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=40, RDB$CHARACTER_LENGTH=40\r\n"
          "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
          "  WHERE RDB$RELATION_NAME='T' AND  RDB$FIELD_NAME='F')",
          ""}},
        {"a BLOB's sub-type and segment size: one comment",
         [](TableRig&, TFldData& F, TFldData& TF) {
             // A sub-type difference and a segment-size difference on the same field make Firebird
             // 3 write one comment and two warnings. Firebird 2 writes two separate updates with
             // no empty line.
             SetType(F, "BLOB SUB_TYPE 1");
             SetType(TF, "BLOB SUB_TYPE 0");
             F.SegmentSize = 100;
             TF.SegmentSize = 80;
         },
         {blobComment},
         {{"DataType conversion: Blob SUB_TYPE /T(F)/ (left as a comment)", blobComment},
          {"DataType conversion: Blob SEGMENT_SIZE /T(F)/ (left as a comment)", blobComment}},
         {"UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1" + W, "UPDATE RDB$FIELDS SET RDB$SEGMENT_LENGTH = 100" + W}},
        {"NOT NULL",
         [](TableRig&, TFldData& F, TFldData&) { F.Nullable = false; },
         {"/* Alter Field (Null / Not Null)... */", "ALTER TABLE T ALTER COLUMN F SET NOT NULL", ""},
         {{"DataType conversion: Nullable difference /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F SET NOT NULL"}},
         {"/* Alter Field (Null / Not Null)... */",
          "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'", ""}},
        {"nullable",
         [](TableRig&, TFldData&, TFldData& TF) { TF.Nullable = false; },
         {"/* Alter Field (Null / Not Null)... */", "ALTER TABLE T ALTER COLUMN F DROP NOT NULL", ""},
         {{"DataType conversion: Nullable difference /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F DROP NOT NULL"}},
         {"/* Alter Field (Null / Not Null)... */",
          "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'",
          ""}},
        {"a default of the column's own",
         [](TableRig&, TFldData& F, TFldData& TF) {
             // Both fields are plain INTEGER with their own defaults, 5 on the master and 7 on the
             // target. Firebird 3 writes SET DEFAULT 5; Firebird 2 goes through IBCXXX and then
             // resets the type row.
             F.DefaultValue = "5";
             TF.DefaultValue = "7";
         },
         {"ALTER TABLE T ALTER COLUMN F SET DEFAULT 5"},
         {{"DataType conversion: DEFAULT difference /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F SET DEFAULT 5"}},
         {"CREATE DOMAIN IBCXXX INTEGER DEFAULT 5", ibcxxxUpdate, "DROP DOMAIN IBCXXX", resetDefault}},
        {"the column's own default dropped: the domain's applies",
         [withDomains](TableRig& Rig, TFldData& F, TFldData& TF) {
             // Both domains have default 0, the target column overrides it with 7, and the master
             // column has none. Firebird 3 drops the column default so the domain's applies again.
             withDomains(Rig, "0", "0");
             TableRig::UseDomain(Rig.M(), F, "D");
             TableRig::UseDomain(Rig.T(), TF, "D");
             TF.DefaultValue = "7";
         },
         {"ALTER TABLE T ALTER COLUMN F DROP DEFAULT"},
         {{"DataType conversion: DEFAULT difference /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F DROP DEFAULT"}},
         // The temporary domain carries the master field's default, here none.
         {"CREATE DOMAIN IBCXXX INTEGER", ibcxxxUpdate, "DROP DOMAIN IBCXXX"}},
        {"a default that belongs to the domain: nothing",
         [withDomains](TableRig& Rig, TFldData& F, TFldData& TF) {
             // The domains differ, with 5 on the master and 3 on the target, and each column's
             // default equals its own domain's. Firebird 3 then writes nothing, while Firebird 2
             // still writes the IBCXXX statements with 5.
             withDomains(Rig, "5", "3");
             TableRig::UseDomain(Rig.M(), F, "D");
             TableRig::UseDomain(Rig.T(), TF, "D");
             F.DefaultValue = "5";
             TF.DefaultValue = "3";
         },
         {},
         {},
         {"CREATE DOMAIN IBCXXX INTEGER DEFAULT 5", ibcxxxUpdate, "DROP DOMAIN IBCXXX"}},
        {"plain type to domain",
         [withDomains](TableRig& Rig, TFldData& F, TFldData&) {
             // Both domains have no default, so the only difference is the master field's move
             // from plain INTEGER to D.
             withDomains(Rig, {}, {});
             TableRig::UseDomain(Rig.M(), F, "D");
         },
         {"ALTER TABLE T ALTER COLUMN F TYPE D"},
         {{"DataType conversion: INTEGER -> D /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F TYPE D"}},
         {"Update rdb$Relation_Fields set Rdb$Field_Source = 'D'\r\n"
          "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'"}},
        {"domain to plain type",
         [withDomains](TableRig& Rig, TFldData&, TFldData& TF) {
             // Firebird 2 first writes the same ALTER COLUMN TYPE and then the IBCTEMP steps that
             // point the field source at a plain type.
             withDomains(Rig, {}, {});
             TableRig::UseDomain(Rig.T(), TF, "D");
         },
         {"ALTER TABLE T ALTER COLUMN F TYPE INTEGER"},
         {{"DataType conversion: D -> INTEGER /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F TYPE INTEGER"}},
         {"ALTER TABLE T ALTER COLUMN F TYPE INTEGER", "Alter Table T ADD IBCTEMP INTEGER",
          "Update Rdb$Relation_Fields Set Rdb$Field_Source=\r\n"
          "(Select R.Rdb$Field_Source from Rdb$Relation_Fields R\r\n"
          "where R.Rdb$Relation_Name = 'T' and R.Rdb$Field_Name='IBCTEMP')\r\n"
          "WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'",
          "Alter Table T DROP IBCTEMP"}},
        {"INTEGER to BIGINT",
         Types("BIGINT", "INTEGER"),
         {"ALTER TABLE T ALTER COLUMN F TYPE BIGINT"},
         {{"DataType conversion: INTEGER -> BIGINT /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F TYPE BIGINT"}},
         {"ALTER TABLE T ALTER COLUMN F TYPE BIGINT"}},
        {"INTEGER to SMALLINT is refused",
         Types("SMALLINT", "INTEGER"),
         {"/* INTEGER -> SMALLINT conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE SMALLINT */"},
         {{"DataType conversion: INTEGER -> SMALLINT /T(F)/ (left as a comment)",
           "/* INTEGER -> SMALLINT conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE SMALLINT */"}},
         {"ALTER TABLE T ALTER COLUMN F TYPE SMALLINT"}},
        {"DOUBLE PRECISION to TIMESTAMP is refused",
         Types("TIMESTAMP", "DOUBLE PRECISION"),
         {"/* DOUBLE PRECISION -> TIMESTAMP conversion not supported:\r\n"
          "ALTER TABLE T ALTER COLUMN F TYPE TIMESTAMP */"},
         {{"DataType conversion: DOUBLE PRECISION -> TIMESTAMP /T(F)/ (left as a comment)",
           "/* DOUBLE PRECISION -> TIMESTAMP conversion not supported:\r\n"
           "ALTER TABLE T ALTER COLUMN F TYPE TIMESTAMP */"}},
         {"UPDATE RDB$FIELDS SET RDB$FIELD_TYPE=35" + W}},
        {"NUMERIC of a larger precision: the type code stays, the change is written",
         Types("NUMERIC(18,2)", "NUMERIC(9,2)"),
         {"ALTER TABLE T ALTER COLUMN F TYPE NUMERIC(18,2)"},
         {{"DataType conversion: NUMERIC(9,2) -> NUMERIC(18,2) /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE NUMERIC(18,2)"}},
         {}},
        {"NUMERIC with fewer decimals changes values",
         Types("NUMERIC(9,1)", "NUMERIC(9,2)"),
         {"/* NUMERIC(9,2) -> NUMERIC(9,1) conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE NUMERIC(9,1) "
          "*/"},
         {{"DataType conversion: NUMERIC(9,2) -> NUMERIC(9,1) /T(F)/ (left as a comment)",
           "/* NUMERIC(9,2) -> NUMERIC(9,1) conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE "
           "NUMERIC(9,1) "
           "*/"}},
         {}},
        {"TIMESTAMP to DATE loses the time",
         Types("DATE", "TIMESTAMP"),
         {"/* TIMESTAMP -> DATE conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE DATE */"},
         {{"DataType conversion: TIMESTAMP -> DATE /T(F)/ (left as a comment)",
           "/* TIMESTAMP -> DATE conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE DATE */"}},
         {"ALTER TABLE T ALTER COLUMN F TYPE DATE"}},
        {"a field that becomes nullable and changes type in one run",
         [](TableRig&, TFldData& F, TFldData& TF) {
             // The target is INTEGER NOT NULL and the master is BIGINT and nullable. The type
             // ALTER comes before the nullability block on both versions.
             SetType(F, "BIGINT");
             TF.Nullable = false;
         },
         {"ALTER TABLE T ALTER COLUMN F TYPE BIGINT", "/* Alter Field (Null / Not Null)... */",
          "ALTER TABLE T ALTER COLUMN F DROP NOT NULL", ""},
         {{"DataType conversion: INTEGER -> BIGINT /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F TYPE BIGINT"},
          {"DataType conversion: Nullable difference /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F DROP NOT NULL"}},
         {"ALTER TABLE T ALTER COLUMN F TYPE BIGINT", "/* Alter Field (Null / Not Null)... */",
          "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$FIELD_NAME='F' AND RDB$RELATION_NAME='T'",
          ""}},
        {"other array dimensions: only shown, on every server",
         [](TableRig&, TFldData& F, TFldData& TF) {
             // Both sides have the same element type but different bounds, so only the dimensions
             // differ. Every version leaves the change as a comment.
             F.Dimensions = "[0:5]";
             TF.Dimensions = "[0:4]";
         },
         {"/* INTEGER[0:4] -> INTEGER[0:5] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE INTEGER[0:5] "
          "*/"},
         {{"DataType conversion: INTEGER[0:4] -> INTEGER[0:5] /T(F)/ (left as a comment)",
           "/* INTEGER[0:4] -> INTEGER[0:5] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE "
           "INTEGER[0:5] */"}},
         {"/* INTEGER[0:4] -> INTEGER[0:5] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE INTEGER[0:5] "
          "*/"}},
        {"a scalar made an array",
         [](TableRig&, TFldData& F, TFldData&) { F.Dimensions = "[2]"; },
         {"/* INTEGER -> INTEGER[2] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE INTEGER[2] */"},
         {{"DataType conversion: INTEGER -> INTEGER[2] /T(F)/ (left as a comment)",
           "/* INTEGER -> INTEGER[2] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE INTEGER[2] */"}},
         {"/* INTEGER -> INTEGER[2] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE INTEGER[2] */"}},
        {"a longer element of an array",
         [](TableRig&, TFldData& F, TFldData& TF) {
             SetType(F, "VARCHAR(10)");
             SetType(TF, "VARCHAR(5)");
             // Both fields are arrays of two, so only the element length differs. A longer
             // VARCHAR, which is written for a scalar, is only a comment here.
             F.Dimensions = TF.Dimensions = "[2]";
         },
         {"/* VARCHAR(5)[2] -> VARCHAR(10)[2] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE "
          "VARCHAR(10)[2] */"},
         {{"DataType conversion: VARCHAR(5)[2] -> VARCHAR(10)[2] /T(F)/ (left as a comment)",
           "/* VARCHAR(5)[2] -> VARCHAR(10)[2] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE "
           "VARCHAR(10)[2] */"}},
         {"/* VARCHAR(5)[2] -> VARCHAR(10)[2] conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE "
          "VARCHAR(10)[2] */"}},
        {"a description",
         [](TableRig&, TFldData& F, TFldData&) { F.Description = "it's"; },
         {"COMMENT ON COLUMN T.F IS 'it''s'"},
         {},
         {"Update Rdb$Relation_Fields set Rdb$Description =\r\n'it''s'\r\n"
          "where Rdb$Relation_Name='T' and Rdb$Field_Name='F'"},
         {coTable, coDescription}},
    };
    // Each case runs twice: on Firebird 3 through RunFieldCase, with dialect 3 on an InterBase
    // database, and on Firebird 2 in the lines below, where only the script and the warning
    // targets are checked.
    for (const Fb3Case& c : cases) {
        // Built positionally in FieldCase's member order: name, version, setup, script, warnings,
        // dialect, type, kinds.
        RunFieldCase({c.Name, st_FireBird_3x, c.Setup, c.Fb3Script, c.Fb3Warned, 3, dbInterBase, c.Kinds});
        // The older servers keep their texts; only the scripts are compared, the warnings are the older ones'.
        SCOPED_TRACE("Firebird 2");
        // The Firebird 2 run leaves the dialect as the rig makes it, unlike RunFieldCase, which
        // sets 3 on both sides.
        TableRig rig(st_FireBird_2x);
        rig.tool.CompareObjects = c.Kinds;
        TTblData* M = TableRig::AddTable(rig.M(), "T", {"A", "F"});
        TTblData* T = TableRig::AddTable(rig.T(), "T", {"A", "F"});
        // The same setup function runs again on new field objects, so the setups avoid state that
        // would carry over from the Firebird 3 run.
        c.Setup(rig, *M->Field(1), *T->Field(1));
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), c.Fb2Script) << c.Name;
        // Even with the warnings not compared, every warning statement must still be one of the
        // list's.
        rig.ExpectWarningsPointIntoList();
    }
}

// A change Firebird 3 does not perform drops nothing; one it performs drops the column's dependants first, as the
// ALTER COLUMN of Firebird 1.5 does.
TEST(TablePhases, ATypeChangeDropsTheFieldsDependantsOnlyWhenWritten) {
    struct Case {
        const char* Name;
        TIBSQLServerVersionType Version;
        const char* Master;
        const char* Target;
        Texts Script;
    };
    // With only tables compared, a DROP INDEX can come only from the field change. The refused
    // case shows that no CONNECT and no DROP INDEX are written without the ALTER.
    const std::vector<Case> cases = {
        {"written",
         st_FireBird_3x,
         "BIGINT",
         "INTEGER",
         {"CONNECT '/d/t.fdb' USER 'SYSDBA'", "DROP INDEX I", "ALTER TABLE T ALTER COLUMN F TYPE BIGINT"}},
        {"refused",
         st_FireBird_3x,
         "SMALLINT",
         "INTEGER",
         {"/* INTEGER -> SMALLINT conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE SMALLINT */"}},
        {"FLOAT to DOUBLE PRECISION on Firebird 1.5",
         st_FireBird_15,
         "DOUBLE PRECISION",
         "FLOAT",
         {"CONNECT '/d/t.fdb' USER 'SYSDBA'", "DROP INDEX I", "ALTER TABLE T ALTER COLUMN F TYPE DOUBLE PRECISION"}},
    };
    // Each case makes a fresh rig, so the index built below belongs to that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TableRig rig(c.Version);
        // Both tables have the single field F, at index 0, instead of RunFieldCase's A and F.
        TTblData* M = TableRig::AddTable(rig.M(), "T", {"F"});
        TTblData* T = TableRig::AddTable(rig.T(), "T", {"F"});
        SetType(*M->Field(0), c.Master);
        SetType(*T->Field(0), c.Target);
        auto index = std::make_unique<TIdxData>(&rig.T());
        index->ObjName = "I";
        index->TableName = "T";
        index->AddSegment("F");
        // Records the index as a user of column F of table T. The dependants that a written ALTER
        // drops first are found through this record.
        AddDependency(index.get(), T, "F");
        rig.T().Idx.AddObject("I", index.get());
        // Released only after AddObject, so the index is freed if the registration throws, and the
        // collection holds it afterwards.
        index.release();
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), c.Script);
    }
}

// A key column refuses a type change on Firebird 3: the foreign key that references it goes first, then the
// primary key, then the ALTER; a key on another column stays. The foreign key is found whether or not the reader
// recorded it as a user of the primary key, and whether it names the referenced column or not. Firebird 2 takes
// the change with its keys in place.
TEST(TablePhases, Fb3DropsTheKeysOnAnAlteredColumn) {
    struct Case {
        const char* Name;
        TIBSQLServerVersionType Version;
        bool RecordedUse;
        bool NamesRefField;
        Texts Script;
    };
    // The foreign key on U goes first, then a CONNECT, then the primary key on T, and then the
    // ALTER. All three Firebird 3 cases expect this exact order.
    const Texts fb3 = {"ALTER TABLE U DROP CONSTRAINT FK_U", "CONNECT '/d/t.fdb' USER 'SYSDBA'",
                       "ALTER TABLE T DROP CONSTRAINT PK_T", "ALTER TABLE T ALTER COLUMN F TYPE BIGINT"};
    const std::vector<Case> cases = {
        {"recorded use", st_FireBird_3x, true, false, fb3},
        {"no recorded use, referenced field named", st_FireBird_3x, false, true, fb3},
        {"no recorded use, primary key referenced", st_FireBird_3x, false, false, fb3},
        {"Firebird 2", st_FireBird_2x, true, false, {"ALTER TABLE T ALTER COLUMN F TYPE BIGINT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TableRig rig(c.Version);
        // Only the master's T changes, with F becoming BIGINT. All keys are added on the target
        // side alone.
        TTblData* M = TableRig::AddTable(rig.M(), "T", {"F", "K"});
        TableRig::AddTable(rig.T(), "T", {"F", "K"});
        TableRig::AddTable(rig.M(), "U", {"G"});
        TableRig::AddTable(rig.T(), "U", {"G"});
        SetType(*M->Field(0), "BIGINT");
        // Makes a constraint in the target collection, with ObjName and ConstraintName the same.
        // The collection takes it, and the returned pointer stays usable for setting reference
        // data.
        auto key = [&](const char* Name, plat::Byte Kind, const char* Table, const char* Field) {
            auto ctr = std::make_unique<TCtrData>(&rig.T());
            ctr->Kind = Kind;
            // The chained assignment gives both name members the same string.
            ctr->ObjName = ctr->ConstraintName = Name;
            ctr->TableName = Table;
            ctr->KeyFields.Add(Field);
            TCtrData* raw = ctr.get();
            rig.T().Ctr.AddObject(Name, ctr.release());
            return raw;
        };
        TCtrData* pk = key("PK_T", ckPrimaryKey, "T", "F");
        TCtrData* fk = key("FK_U", ckForeignKey, "U", "G");
        // The foreign key on U.G references table T. Whether it names T.F is decided by the case.
        fk->RefTableName = "T";
        // Without RefFields, the key references T without naming a column, and the tool must still
        // find it as a user of the primary key.
        if (c.NamesRefField) fk->RefFields.Add("F");
        // Records the foreign key as a user of the primary key. Two cases leave this out to show
        // that the foreign key is found through its RefTableName alone.
        if (c.RecordedUse) AddDependency(fk, pk);
        // Keys on other columns stay.
        key("UQ_T", ckUnique, "T", "K");
        key("UQ_U", ckUnique, "U", "G");

        // Both tables exist on both sides, so the script holds only what the type change of T.F
        // needs.
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), c.Script);
    }
}

// Sets and collations compare as the server applies them: no difference where both sides' text is the same,
// whichever way each side states it; a real difference is still shown.
TEST(TablePhases, Fb3ComparesTheSetAndCollationTheServerApplies) {
    // Every field becomes VARCHAR(20) with the given set and collation. An empty string stands for
    // a side that names no set or no collation.
    auto text = [](TFldData& F, const char* Set, const char* Collation = "") {
        SetType(F, "VARCHAR(20)");
        F.CharSet = Set;
        F.Collation = Collation;
    };
    // Puts field F on domain D_CYR, of type VARCHAR(20) with set WIN1251 and collation PXW_CYRL,
    // in the given collection. The field names no set or collation of its own.
    auto cyrillicDomain = [](TObjs& Objs, TFldData& F) {
        TFldData& type = *TableRig::AddDomain(Objs, "D_CYR", "VARCHAR(20)")->FieldData;
        type.CharSet = "WIN1251";
        type.Collation = "PXW_CYRL";
        TableRig::UseDomain(Objs, F, "D_CYR");
    };
    // The comment that the collation cases expect, used once for a plain target whose default
    // WIN1251 collation differs from the master's PXW_CYRL.
    const std::string cyrillicComment =
        "/* Collation change not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(20) COLLATE PXW_CYRL */";
    const std::vector<FieldCase> cases = {
        {"no set against NONE",
         st_FireBird_3x,
         [text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             // An empty set on the master against NONE on the target makes no difference at all.
             text(F, "");
             text(TF, "NONE");
         },
         {},
         {}},
        {"no set against the set the master's database gives it",
         st_FireBird_3x,
         [text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             // The master's database set is WIN1251, so a master field with no set compares equal
             // to a target field that names WIN1251.
             Rig.M().DbCharSet = "WIN1251";
             text(F, "");
             text(TF, "WIN1251");
         },
         {},
         {}},
        {"a set's default collation named or not",
         st_FireBird_3x,
         [text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             // Naming WIN1251 as the collation of a WIN1251 field counts the same as naming no
             // collation.
             text(F, "WIN1251", "WIN1251");
             text(TF, "WIN1251");
         },
         {},
         {}},
        {"a PXW_CYRL column of a domain against the domain's own",
         st_FireBird_3x,
         [cyrillicDomain](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             cyrillicDomain(Rig.M(), F);
             cyrillicDomain(Rig.T(), TF);
             // The master's column repeats the domain's own collation, so nothing differs from the
             // target's column, which names none.
             F.Collation = "PXW_CYRL";
         },
         {},
         {}},
        {"the same, the other way round",
         st_FireBird_3x,
         [cyrillicDomain](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             cyrillicDomain(Rig.M(), F);
             cyrillicDomain(Rig.T(), TF);
             TF.Collation = "PXW_CYRL";
         },
         {},
         {}},
        {"a column of a domain without its own collation against a plain one with the same: only the type",
         st_FireBird_3x,
         [cyrillicDomain, text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             cyrillicDomain(Rig.M(), F);
             // The target states the domain's set and collation on a plain column. Only the
             // master's domain typing remains to write, and no collation comment follows.
             text(TF, "WIN1251", "PXW_CYRL");
         },
         {"ALTER TABLE T ALTER COLUMN F TYPE D_CYR"},
         {{"DataType conversion: VARCHAR(20) -> D_CYR /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F TYPE D_CYR"}}},
        {"another collation is shown",
         st_FireBird_3x,
         [text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             text(F, "WIN1251", "PXW_CYRL");
             // The master names PXW_CYRL and the target has WIN1251's default, so the comment
             // follows with an empty line after it.
             text(TF, "WIN1251");
         },
         {cyrillicComment, ""},
         {{"DataType conversion: Collation difference /T(F)/ (left as a comment)", cyrillicComment}}},
        {"a collation the ALTER to a domain drops is shown",
         st_FireBird_3x,
         [text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             // D_W has the set but no collation. The master's field adds PXW_CYRL on top of it,
             // which the ALTER to D_W would not carry, so the comment follows the ALTER.
             TFldData& type = *TableRig::AddDomain(Rig.M(), "D_W", "VARCHAR(20)")->FieldData;
             type.CharSet = "WIN1251";
             TableRig::UseDomain(Rig.M(), F, "D_W");
             F.Collation = "PXW_CYRL";
             text(TF, "WIN1251", "PXW_CYRL");
         },
         {"ALTER TABLE T ALTER COLUMN F TYPE D_W",
          "/* Collation change not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE D_W COLLATE PXW_CYRL */", ""},
         {{"DataType conversion: VARCHAR(20) -> D_W /T(F)/ (written)", "ALTER TABLE T ALTER COLUMN F TYPE D_W"},
          {"DataType conversion: Collation difference /T(F)/ (left as a comment)",
           "/* Collation change not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE D_W COLLATE PXW_CYRL */"}}},
        {"another set is shown once, without a collation difference",
         st_FireBird_3x,
         [text](TableRig& Rig, TFldData& F, TFldData& TF) {
             Rig.tool.IBServerOptions().FldCharsetCompare = true;
             text(F, "WIN1251", "PXW_CYRL");
             // The master's PXW_CYRL belongs to its set WIN1251, so against UTF8 only the set
             // difference is shown, once.
             text(TF, "UTF8");
         },
         {"/* Charset conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(20) CHARACTER SET WIN1251 "
          "*/"},
         {{"DataType conversion: Charset difference /T(F)/ (left as a comment)",
           "/* Charset conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(20) CHARACTER SET "
           "WIN1251 */"}}},
    };
    // The cases run in list order, each on a fresh rig.
    for (const FieldCase& c : cases) RunFieldCase(c);
}

// A column that had no characters gets the master's set and collation through a domain made for the change; its
// name is one neither structure holds, and the domain goes again right after. A set the plain ALTER gives anyway
// needs no domain.
TEST(TablePhases, Fb3TurnsAColumnIntoTextThroughADomainOfTheMastersSet) {
    // The master's F becomes VARCHAR(12) with the given set and collation, while the target's F
    // stays INTEGER, so the change turns a number column into text.
    auto toText = [](const char* Set, const char* Collation) {
        return [Set, Collation](TableRig& Rig, TFldData& F, TFldData&) {
            Rig.tool.IBServerOptions().FldCharsetCompare = true;
            // Both databases use UTF8. The first case thus asks for the database's own set, and
            // the expected script still goes through a domain.
            Rig.M().DbCharSet = Rig.T().DbCharSet = "UTF8";
            SetType(F, "VARCHAR(12)");
            F.CharSet = Set;
            F.Collation = Collation;
            // A user's domain of the first name the tool would take.
            TableRig::AddDomain(Rig.T(), "VARENTA$TEXT_TYPE", "INTEGER");
        };
    };
    // The expected script creates the domain, moves F onto it, moves F to a plain VARCHAR(12), and
    // drops the domain. VARENTA$TEXT_TYPE is taken by the user's domain, so the tool takes
    // VARENTA$TEXT_TYPE1. The single warning points at the ALTER to the domain.
    const std::vector<FieldCase> cases = {
        {"the database's set",
         st_FireBird_3x,
         toText("UTF8", ""),
         {"CREATE DOMAIN VARENTA$TEXT_TYPE1 AS VARCHAR(12) CHARACTER SET UTF8",
          "ALTER TABLE T ALTER COLUMN F TYPE VARENTA$TEXT_TYPE1", "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(12)",
          "DROP DOMAIN VARENTA$TEXT_TYPE1"},
         {{"DataType conversion: INTEGER -> VARCHAR(12) /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE VARENTA$TEXT_TYPE1"}}},
        {"another set and a collation",
         st_FireBird_3x,
         toText("WIN1251", "PXW_CYRL"),
         {"CREATE DOMAIN VARENTA$TEXT_TYPE1 AS VARCHAR(12) CHARACTER SET WIN1251 COLLATE PXW_CYRL",
          "ALTER TABLE T ALTER COLUMN F TYPE VARENTA$TEXT_TYPE1", "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(12)",
          "DROP DOMAIN VARENTA$TEXT_TYPE1"},
         {{"DataType conversion: INTEGER -> VARCHAR(12) /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE VARENTA$TEXT_TYPE1"}}},
        {"NONE: the plain ALTER gives it",
         st_FireBird_3x,
         toText("NONE", ""),
         {"ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(12)"},
         {{"DataType conversion: INTEGER -> VARCHAR(12) /T(F)/ (written)",
           "ALTER TABLE T ALTER COLUMN F TYPE VARCHAR(12)"}}},
        {"a refused change makes no domain",
         st_FireBird_3x,
         [toText](TableRig& Rig, TFldData& F, TFldData& TF) {
             // Runs the same setup first, then shortens the master's type. INTEGER to VARCHAR(5)
             // is refused, so only its comment is written and no domain statement appears.
             toText("UTF8", "")(Rig, F, TF);
             SetType(F, "VARCHAR(5)");
         },
         {"/* INTEGER -> VARCHAR(5) conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(5) */"},
         {{"DataType conversion: INTEGER -> VARCHAR(5) /T(F)/ (left as a comment)",
           "/* INTEGER -> VARCHAR(5) conversion not supported:\r\nALTER TABLE T ALTER COLUMN F TYPE VARCHAR(5) */"}}},
    };
    // Each case makes its own rig, so the user's domain VARENTA$TEXT_TYPE exists afresh in each
    // target.
    for (const FieldCase& c : cases) RunFieldCase(c);
}

// ---------------------------------------------------------------------------------------------------------
// Dropping, adding and creating

// The field order each server's form writes: after an extra target field is dropped, and when the master's order
// differs. Positions are the master's table order, whatever Position says; names inside the system-table literals
// stand as stored, so a name that needs quoting still matches.
TEST(TablePhases, TheFieldOrderIsWrittenInEachServersForm) {
    // The master has A and B, and the target has an extra X in front, with B before A. X is
    // dropped, and then the positions follow the master's A, B.
    const auto extraField = [](TableRig& rig) {
        TableRig::AddTable(rig.M(), "T", {"A", "B"});
        // Another order too: the table is still written once.
        TableRig::AddTable(rig.T(), "T", {"X", "B", "A"});
    };
    // Table "my t" and field "b" are names that the Firebird 3 DDL form quotes. The RDB$ literals
    // of InterBase 5 still write them as stored, as 'my t' and 'b'.
    const auto otherOrder = [](TableRig& rig) {
        TTblData* M = TableRig::AddTable(rig.M(), "my t", {"b", "A"});
        TableRig::AddTable(rig.T(), "my t", {"A", "b"});
        // The master's positions say nothing of its order.
        M->Field(0)->Position = 7;
        M->Field(1)->Position = 3;
    };
    struct Case {
        const char* Name;
        TIBSQLServerVersionType Version;
        std::function<void(TableRig&)> Setup;
        Texts Script;
    };
    // The rig's target counts nothing, as a script target.
    const std::string XNote =
        "/* Drop of column T.X deletes its values that are not null (not counted: the target is a script) */";
    // Firebird 1.5 and Firebird 3 use ALTER COLUMN POSITION, and InterBase 5 uses
    // RDB$RELATION_FIELDS updates. The position statements come after the drop's empty line.
    const std::vector<Case> cases = {
        {"extra target field, FB15",
         st_FireBird_15,
         extraField,
         {"/* Drop Fields on Table... */", XNote, "ALTER TABLE T DROP X", "", "ALTER TABLE T ALTER COLUMN A POSITION 1",
          "ALTER TABLE T ALTER COLUMN B POSITION 2"}},
        {"extra target field, IB5",
         st_InterBase_5x,
         extraField,
         {"/* Drop Fields on Table... */", XNote, "ALTER TABLE T DROP X", "",
          "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION=1\r\n WHERE RDB$RELATION_NAME='T' AND RDB$FIELD_NAME='A'",
          "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION=2\r\n WHERE RDB$RELATION_NAME='T' AND "
          "RDB$FIELD_NAME='B'"}},
        {"master's order, names as stored, IB5",
         st_InterBase_5x,
         otherOrder,
         {"UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION=1\r\n WHERE RDB$RELATION_NAME='my t' AND "
          "RDB$FIELD_NAME='b'",
          "UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION=2\r\n WHERE RDB$RELATION_NAME='my t' AND "
          "RDB$FIELD_NAME='A'"}},
        {"master's order, names as stored, FB3",
         st_FireBird_3x,
         otherOrder,
         {"ALTER TABLE \"my t\" ALTER COLUMN \"b\" POSITION 1", "ALTER TABLE \"my t\" ALTER COLUMN A POSITION 2"}},
    };
    // Each setup builds its own tables on a fresh rig. The cases differ only in version and
    // layout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TableRig rig(c.Version);
        c.Setup(rig);
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), c.Script);
    }
}

// Firebird 3 with descriptions compared: T lacks B on the target, and N exists only in the master.
TEST(TablePhases, AMissingFieldIsAddedAndAMissingTableCreatedWithDescriptions) {
    TableRig rig(st_FireBird_3x);
    rig.tool.CompareObjects = {coTable, coDescription};
    // Only the master's T is needed for its A, B layout, so its pointer goes unused.
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"A", "B"});
    TableRig::AddTable(rig.T(), "T", {"A"});
    TTblData* N = TableRig::AddTable(rig.M(), "N", {"X", "Y"});
    N->Description = "new";
    // Only Y carries a description, so only one COMMENT ON COLUMN is written for N.
    N->Field(1)->Description = "why";
    (void)M;
    rig.tool.CompareDatabases();
    // The ADD comes first, then the created table with its comments, and last T's positions, which
    // are rewritten because B was added at the end.
    EXPECT_EQ(rig.Script(),
              (Texts{"ALTER TABLE T ADD B INTEGER", "/* Create Table... */", "CREATE TABLE N(X INTEGER,\r\nY INTEGER)",
                     "", "COMMENT ON TABLE N IS 'new'", "COMMENT ON COLUMN N.Y IS 'why'", "",
                     "ALTER TABLE T ALTER COLUMN A POSITION 1", "ALTER TABLE T ALTER COLUMN B POSITION 2"}));
}

TEST(TablePhases, ATableTheMasterLacksIsDroppedAfterAConnect) {
    TableRig rig(st_FireBird_3x);
    TableRig::AddTable(rig.M(), "T", {"A"});
    TableRig::AddTable(rig.T(), "T", {"A"});
    // STALE exists only in the target, so it is dropped. The drop's note says "not counted"
    // because the rig's target is a script.
    TableRig::AddTable(rig.T(), "STALE", {"A"});
    rig.tool.CompareDatabases();
    // The CONNECT comes before the drop section.
    EXPECT_EQ(rig.Script(), (Texts{"CONNECT '/d/t.fdb' USER 'SYSDBA'", "/* Drop Tables... */",
                                   "/* Drop of table STALE deletes its rows (not counted: the target is a script) */",
                                   "DROP TABLE STALE", ""}));
}

// What a target's counter says of each dropped table and column: a count in the comment above the drop and in its
// warning, nothing for a count of 0, "not counted" for a count that failed; the counter is asked once per object
// and let go once, at the end of the comparison. A computed column is not asked.
TEST(TablePhases, DropsOfDataCarryTheTargetsCounts) {
    // A counter that records every question and answers from Counts. Counts[] inserts std::nullopt
    // for a name that is not listed, so an unlisted table or column reads as a failed count.
    struct TCounter : TDataCounter {
        std::map<std::string, std::optional<plat::Int64>> Counts; // "T" or "T.F"
        // Every call is recorded in the order asked, so a repeated question would show as a
        // duplicate entry.
        std::vector<std::string> Asked;
        int DoneCalls = 0;
        // Asked for tables that exist only in the target and are dropped: FULL, EMPTY and UNKNOWN.
        std::optional<plat::Int64> RowCount(const std::string& Table) override {
            Asked.push_back(Table);
            return Counts[Table];
        }
        // Asked for target columns that the master lacks, under the key "T.F".
        std::optional<plat::Int64> ValueCount(const std::string& Table, const std::string& Field) override {
            Asked.push_back(Table + "." + Field);
            return Counts[Table + "." + Field];
        }
        // Counted, so the test can check that the comparison lets the counter go exactly once.
        void Done() override { ++DoneCalls; }
    };
    TableRig rig(st_FireBird_3x);
    TableRig::AddTable(rig.M(), "T", {"A"});
    // A is on both sides. ONE, NONE and LOST exist only in the target, so each is dropped and
    // asked about.
    TTblData* t = TableRig::AddTable(rig.T(), "T", {"A", "ONE", "NONE", "LOST"});
    // C is also dropped, but as a computed column it is never asked about. The sorted Asked list
    // has no "T.C".
    t->AddField("C")->ComputedSource = "(A + 1)";
    for (const char* name : {"FULL", "EMPTY", "UNKNOWN"}) TableRig::AddTable(rig.T(), name, {"A"});
    TCounter counter;
    // 1 gives the singular "1 value", 0 gives no note at all (EMPTY and T.NONE are missing from
    // the notes), and nullopt gives "not counted: the count failed". 3 shows the plural "3 rows".
    counter.Counts = {{"T.ONE", 1}, {"T.NONE", 0}, {"T.LOST", std::nullopt},
                      {"FULL", 3},  {"EMPTY", 0},  {"UNKNOWN", std::nullopt}};
    rig.tool.DataCounter = &counter;
    rig.tool.CompareDatabases();
    // The counter is a local declared after the rig, so it is destroyed before the rig. Clearing
    // the pointer keeps the tool from holding a destroyed counter.
    rig.tool.DataCounter = nullptr;

    // In the order the warnings come: column drops before table drops. EMPTY and T.NONE, with
    // counts of 0, have no note.
    const Texts notes = {
        "Drop of column T.ONE deletes its 1 value that is not null",
        "Drop of column T.LOST deletes its values that are not null (not counted: the count failed)",
        "Drop of table FULL deletes its 3 rows",
        "Drop of table UNKNOWN deletes its rows (not counted: the count failed)",
    };
    Texts warnings;
    // Only the warning texts are collected here. Their statements are checked through the script
    // below.
    for (plat::Integer i = 0; i < rig.tool.WrnScript().Count(); ++i) warnings.push_back(rig.tool.WrnScript()[i]);
    EXPECT_EQ(warnings, notes);
    const Texts script = rig.Script();
    for (const std::string& note : notes) {
        const auto at = std::find(script.begin(), script.end(), "/* " + note + " */");
        ASSERT_NE(at, script.end()) << note;
        ASSERT_NE(at + 1, script.end());
        // The statement right after each note must be the drop it explains: a column drop on T or
        // a DROP TABLE.
        EXPECT_TRUE((at + 1)->starts_with("ALTER TABLE T DROP ") || (at + 1)->starts_with("DROP TABLE ")) << *(at + 1);
    }
    // Sorted, because the test does not fix the order of the questions. A name asked twice would
    // still show as an extra entry.
    std::sort(counter.Asked.begin(), counter.Asked.end());
    EXPECT_EQ(counter.Asked, (Texts{"EMPTY", "FULL", "T.LOST", "T.NONE", "T.ONE", "UNKNOWN"}));
    // Done is called once for the whole comparison, not once per question.
    EXPECT_EQ(counter.DoneCalls, 1);
}

// Computed fields are added after the stored ones, whatever their place in the table: their expressions may use
// the fields added with them.
TEST(TablePhases, ComputedFieldsAreAddedAfterTheStoredOnes) {
    TableRig rig(st_FireBird_3x);
    // C sits between A and B in the master and depends on B, which the target also lacks.
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"A", "C", "B"});
    TableRig::AddTable(rig.T(), "T", {"A"});
    M->Field(1)->ComputedSource = "(A + B)";
    rig.tool.CompareDatabases();
    // B is added before C even though C comes first in the table. The positions then restore the
    // master's order, A, C, B.
    EXPECT_EQ(rig.Script(), (Texts{"ALTER TABLE T ADD B INTEGER", "ALTER TABLE T ADD C COMPUTED BY (A + B)",
                                   "ALTER TABLE T ALTER COLUMN A POSITION 1", "ALTER TABLE T ALTER COLUMN C POSITION 2",
                                   "ALTER TABLE T ALTER COLUMN B POSITION 3"}));
    // The comparison must leave the master table's DeferComputed flag false once it ends.
    EXPECT_FALSE(M->DeferComputed);
}

// A computed expression that changed: the target's column goes, the master's is added at the end, so the order
// is written again.
TEST(TablePhases, AChangedComputedExpressionDropsAndAddsTheField) {
    TableRig rig(st_FireBird_3x);
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"A", "F"});
    TTblData* T = TableRig::AddTable(rig.T(), "T", {"A", "F"});
    // Both sides have the computed F, with different expressions. The target's column is dropped
    // and the master's added, with no type conversion.
    M->Field(1)->ComputedSource = "(A * 2)";
    T->Field(1)->ComputedSource = "(A * 3)";
    rig.tool.CompareDatabases();
    // F comes back as the last column, so positions are written for A and F after the block's
    // empty line.
    EXPECT_EQ(
        rig.Script(),
        (Texts{"/* Alter Field (Computed)... */", "ALTER TABLE T DROP F", "ALTER TABLE T ADD F COMPUTED BY (A * 2)", "",
               "ALTER TABLE T ALTER COLUMN A POSITION 1", "ALTER TABLE T ALTER COLUMN F POSITION 2"}));
}

// A field the host refuses costs only that field: the message box names it, the others are added, and the
// table's order is written only for fields that went in.
TEST(TablePhases, AFieldWhoseAddFailsIsReportedAndTheNextOneAdded) {
    struct Case {
        const char* Name;
        Texts MasterFields;
        Texts Script;
    };
    // In the first case B is refused and C is still added, and the positions are written for A, B
    // and C. In the second, B is the only missing field, and its refusal leaves the script empty,
    // with no positions.
    const std::vector<Case> cases = {
        {"the next field is added",
         {"A", "B", "C"},
         {"ALTER TABLE T ADD C INTEGER", "ALTER TABLE T ALTER COLUMN A POSITION 1",
          "ALTER TABLE T ALTER COLUMN B POSITION 2", "ALTER TABLE T ALTER COLUMN C POSITION 3"}},
        {"the table is not marked for the failed field", {"A", "B"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Created before the rig, so it catches the message box that the failed field raises
        // during the comparison.
        vtest::MessageBoxCapture box;
        TableRig rig(st_FireBird_3x);
        TableRig::AddTable(rig.M(), "T", c.MasterFields);
        TableRig::AddTable(rig.T(), "T", {"A"});
        // Throws for any statement whose text holds "ADD B", which stands for the host refusing
        // it. The tool reports "Create field: T/B: " followed by the exception's message.
        rig.tool.EnsureSQLExec()->OnStatementAdd = TStatementAddEvent::Function([](TStatement* St, bool&) {
            if (St->Text().find("ADD B") != std::string::npos) throw std::runtime_error("refused by the host");
        });
        rig.tool.CompareDatabases();
        EXPECT_EQ(rig.Script(), c.Script);
        // Exactly one message, naming table T and field B. No other field is reported in either
        // case.
        EXPECT_EQ(box.shown, (Texts{"Create field: T/B: refused by the host"}));
    }
}

// ---------------------------------------------------------------------------------------------------------
// SQL Anywhere

TEST(TablePhases, SqlAnywhereCommentsQuoteTheirText) {
    TableRig rig(st_FireBird_15, dbSQLAnywhere);
    rig.tool.CompareObjects = {coTable, coDescription};
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"A"});
    TTblData* T = TableRig::AddTable(rig.T(), "T", {"A"});
    // Only the master's T is temporary, so T is dropped and made again as a global temporary
    // table.
    M->GlobalTemporary = true;
    M->Field(0)->Description = "it's";
    // The descriptions are equal, but the recreated table still gets its column comment, with the
    // apostrophe doubled.
    T->Field(0)->Description = "it's";
    TTblData* N = TableRig::AddTable(rig.M(), "N", {"X"});
    // The apostrophe in "don't" is doubled in the table's COMMENT ON as well.
    N->Description = "don't";
    rig.tool.CompareDatabases();
    // Made again as a temporary table, T loses its rows: said above the drop.
    EXPECT_EQ(rig.Script(),
              (Texts{"% Drop of table T deletes its rows (not counted: the target is a script)", "DROP TABLE T",
                     "CREATE GLOBAL TEMPORARY TABLE T(A INTEGER NULL)", "COMMENT ON COLUMN T.A IS 'it''s'",
                     "% Create Table...", "CREATE TABLE N(X INTEGER NULL)", "", "COMMENT ON TABLE N IS 'don''t'", ""}));
}

// ---------------------------------------------------------------------------------------------------------
// Views, domains and odd input

TEST(TablePhases, ViewsUsingAChangedTableAreMarkedForRecreation) {
    struct Case {
        const char* Name;
        TIBSQLServerVersionType Version;
        std::function<void(TFldData& F, TFldData& TF)> Change;
        bool Recreate;
    };
    // Length growth on Firebird 2 and SMALLINT to INTEGER on InterBase 5 mark the view. FLOAT to
    // DOUBLE PRECISION on InterBase 5 and a set change on Firebird 3 do not.
    const std::vector<Case> cases = {
        {"a longer length", st_FireBird_2x, [](TFldData& F, TFldData&) { SetType(F, "VARCHAR(40)"); }, true},
        {"SMALLINT to INTEGER before 6.x", st_InterBase_5x,
         [](TFldData& F, TFldData& TF) {
             SetType(F, "INTEGER");
             SetType(TF, "SMALLINT");
         },
         true},
        {"FLOAT to DOUBLE PRECISION before 6.x keeps the views", st_InterBase_5x,
         [](TFldData& F, TFldData& TF) {
             SetType(F, "DOUBLE PRECISION");
             SetType(TF, "FLOAT");
         },
         false},
        {"a character set on Firebird 3 changes nothing", st_FireBird_3x,
         [](TFldData& F, TFldData&) { F.CharSet = "WIN1252"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TableRig rig(c.Version);
        // Turned on for every case, so that the Firebird 3 set case has the set compared.
        rig.tool.IBServerOptions().FldCharsetCompare = true;
        TTblData* M = TableRig::AddTable(rig.M(), "T", {"F"});
        TTblData* T = TableRig::AddTable(rig.T(), "T", {"F"});
        // Both sides start as VARCHAR(20). Change then changes them, so each case's difference
        // comes only from Change.
        SetType(*M->Field(0), "VARCHAR(20)");
        SetType(*T->Field(0), "VARCHAR(20)");
        c.Change(*M->Field(0), *T->Field(0));
        // The view exists only in the target, and only tables are compared. Recreate can therefore
        // be set only because of the field change.
        auto view = std::make_unique<TViwData>(&rig.T());
        view->ObjName = "V";
        // The reader records a view's use of a column on the column itself.
        AddDependency(view.get(), T, "F");
        // Kept before the release, so the test can read the view's Recreate flag once the
        // collection holds the view.
        TViwData* v = view.get();
        rig.T().Viw.AddObject("V", view.release());
        rig.tool.CompareDatabases();
        EXPECT_EQ(v->Recreate(), c.Recreate);
    }
}

// A domain's position in its collection's sorted list says nothing in the other collection: fields are
// compared by the domain that each one's name finds. An index out of range counts as no domain.
TEST(TablePhases, DomainsAreComparedByNameNotByPosition) {
    TableRig rig(st_FireBird_3x);
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"F", "G"});
    TTblData* T = TableRig::AddTable(rig.T(), "T", {"F", "G"});
    // B_DOM sorts before D and exists only in the master, so D has a different index on each side.
    // The ASSERT below checks that.
    TableRig::AddDomain(rig.M(), "B_DOM", "INTEGER");
    TableRig::AddDomain(rig.M(), "D", "INTEGER");
    TableRig::AddDomain(rig.T(), "D", "INTEGER");
    TableRig::UseDomain(rig.M(), *M->Field(0), "D");
    TableRig::UseDomain(rig.T(), *T->Field(0), "D");
    ASSERT_NE(M->Field(0)->DomainIndex, T->Field(0)->DomainIndex);
    // G's type is left INTEGER; only its domain members point at index 99 and the name NOWHERE,
    // which neither collection holds. The empty script shows that they count as no domain.
    M->Field(1)->DomainIndex = 99;
    M->Field(1)->DomainName = "NOWHERE";
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Script(), Texts{});
}

// Tables and fields that differ only in letter case pair up; the statements address the target's names.
TEST(TablePhases, NamesDifferingInCaseOnlyPairUp) {
    TableRig rig(st_FireBird_3x);
    // Both sides use dialect 1, where unquoted names fold to upper case.
    rig.M().SqlDialect = rig.T().SqlDialect = 1;
    TTblData* M = TableRig::AddTable(rig.M(), "orders", {"amount"});
    TableRig::AddTable(rig.T(), "ORDERS", {"AMOUNT"});
    SetType(*M->Field(0), "BIGINT");
    rig.tool.CompareDatabases();
    // The statement uses the target's stored names, ORDERS and AMOUNT, not the master's lower-case
    // ones.
    EXPECT_EQ(rig.Script(), (Texts{"ALTER TABLE ORDERS ALTER COLUMN AMOUNT TYPE BIGINT"}));
}

// The catch for one field leaves the list whole: nothing freed twice, and warnings point only at statements
// of the list.
TEST(TablePhases, AHandlerThatRefusesStatementsLeavesWarningsWithoutThem) {
    TableRig rig(st_FireBird_2x);
    TTblData* M = TableRig::AddTable(rig.M(), "T", {"F"});
    TableRig::AddTable(rig.T(), "T", {"F"});
    // The master's F is NOT NULL and the target's is nullable, so Firebird 2 writes an
    // RDB$NULL_FLAG update.
    M->Field(0)->Nullable = false;
    // Clearing Accept turns the statement down without throwing. That happens to the RDB$NULL_FLAG
    // update, the statement the nullability warning would point at.
    rig.tool.EnsureSQLExec()->OnStatementAdd = TStatementAddEvent::Function([](TStatement* St, bool& Accept) {
        if (St->Text().find("RDB$NULL_FLAG") != std::string::npos) Accept = false;
    });
    rig.tool.CompareDatabases();
    EXPECT_EQ(rig.Warned(), (Warnings{{"DataType conversion: Nullable difference /T(F)/", "<none>"}}));
    // A statement that was turned down must not appear as the object of any warning.
    rig.ExpectWarningsPointIntoList();
}

} // namespace
} // namespace varenta
