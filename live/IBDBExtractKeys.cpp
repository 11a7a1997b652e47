// The live reader's steps 10-16: unique, primary, foreign and check constraints, roles, grants and the
// dependencies between the objects read.
#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "live/IBDBExtract.h"
#include "live/QueryLines.h"
#include "platform/convert.h"
#include "platform/text.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace varenta {

using plat::Integer;

namespace {

using sql::Lines;

// Rows come in constraint-name order. The left join adds each constraint's index type, which
// ConstraintIndexClause uses to choose between an ascending and a descending USING clause.
const char* const UniquesSQL =
    "Select C.Rdb$Constraint_Name, C.Rdb$Relation_Name, C.Rdb$Index_Name, I.Rdb$Index_Type from "
    "Rdb$Relation_Constraints C left Join rdb$indices I on I.Rdb$Index_Name = C.Rdb$Index_Name where "
    "C.Rdb$Constraint_Type='UNIQUE' order by C.Rdb$Constraint_Name";

// ExtractUniques prepares this once and runs it once per constraint, with :INDEX_NAME bound.
// Ordering by field position keeps KeyFields in the key's column order.
std::string UniqueSegmentsSQL() {
    return Lines(
        {"select * from Rdb$Index_Segments", "where Rdb$Index_Name=:INDEX_NAME", "Order By Rdb$Field_Position"});
}

// Selecting C.* gives ExtractPrimaryKeys the constraint, relation and index names by their
// catalogue column names. The joined index type goes to ConstraintIndexClause.
std::string PrimaryKeysSQL() {
    return Lines({"Select C.*, I.Rdb$Index_Type", "from Rdb$Relation_Constraints C",
                  "Left Join Rdb$Indices I on I.RDB$Index_Name = C.Rdb$Index_Name",
                  "where C.Rdb$Constraint_Type='PRIMARY KEY'", "Order by C.rdb$relation_name"});
}

// The parameter here is :INDEX, not :INDEX_NAME as in the other segment queries.
// ExtractPrimaryKeys binds it by that name.
std::string PrimaryKeySegmentsSQL() {
    return Lines({"Select * from Rdb$index_segments", "where rdb$index_name=:INDEX", "Order By rdb$field_position"});
}

// I1 is the foreign key's own index, and I2 is the index that I1's RDB$FOREIGN_KEY points to,
// which belongs to the referenced table. R supplies the update and delete rules. Because all of
// these are inner joins, a constraint that lacks any of those rows is not returned. The aliases
// are the column names ExtractForeignKeys reads.
const char* const ForeignKeysSQL =
    "Select C.rdb$constraint_name, C.rdb$constraint_type, C.rdb$relation_name FK_RELATION_NAME, C.rdb$index_name "
    "FK_INDEX_NAME, R.rdb$UPDATE_RULE, R.rdb$DELETE_RULE, I2.rdb$relation_name PK_RELATION_NAME, I2.RDB$Index_Name "
    "PK_INDEX_NAME, I1.RDB$Index_Type FK_INDEX_TYPE, I2.RDB$Index_Type PK_INDEX_TYPE from Rdb$Relation_Constraints "
    "C, rdb$ref_constraints R, rdb$indices I1, rdb$indices I2 where C.Rdb$Constraint_Type='FOREIGN KEY' and "
    "I1.Rdb$index_name = C.Rdb$index_name and I2.Rdb$index_name=I1.Rdb$foreign_key and "
    "R.rdb$constraint_name=C.rdb$constraint_name Order by C.rdb$relation_name, C.rdb$constraint_name ";

// This reads the segments of the foreign key's own index, which become KeyFields, in position
// order.
std::string ForeignKeySegmentsSQL() {
    return Lines(
        {"Select * from Rdb$index_segments", "where rdb$index_name = :INDEX_NAME", "Order By rdb$field_position"});
}

// Given the foreign key's index name, this follows I1.rdb$foreign_key to the referenced index and
// lists that index's fields by position. RefFields therefore lines up position by position with
// KeyFields from the query above.
std::string ReferencedFieldsSQL() {
    return Lines({"Select S.Rdb$field_name", "from rdb$indices I1, Rdb$indices I2, Rdb$index_segments S",
                  "where I1.rdb$Index_name = :INDEX_NAME", "and I2.rdb$Index_name=I1.rdb$foreign_key",
                  "and S.rdb$Index_name=I2.rdb$Index_name", "order by S.rdb$field_position"});
}

// Each check constraint is joined to its trigger, restricted to triggers of type 1. The trigger
// source is what CheckCondition turns into the check text.
const char* const ChecksSQL =
    "select C.Rdb$Constraint_Name, C.Rdb$Trigger_Name, T.Rdb$Trigger_Source, T.Rdb$Relation_Name from "
    "Rdb$Check_Constraints C, Rdb$Triggers T where T.Rdb$Trigger_Name=C.Rdb$Trigger_Name and T.Rdb$Trigger_Type=1 "
    "Order by C.Rdb$Constraint_Name ";

// Select * is used so that RDB$DESCRIPTION comes back when the structure has it. ExtractRoles
// probes for that column rather than naming it.
std::string RolesSQL() {
    return Lines({"Select * from RDB$Roles R", "Order By R.Rdb$Role_Name"});
}

// Only relations whose security class starts with 'SQL$' are listed. ExtractGrants still narrows
// them to those the grant-object query found and that the model holds.
const char* const GrantRelationsSQL = "SELECT Rdb$Relation_Name FROM RDB$RELATIONS WHERE   RDB$SECURITY_CLASS "
                                      "STARTING WITH 'SQL$' ORDER BY RDB$RELATION_NAME";

const char* const GrantProceduresSQL = "select Rdb$Procedure_Name from RDB$PROCEDURES Order BY RDB$PROCEDURE_NAME";

// Membership rows ('M') and rows for the relation's owner are excluded. The ordering by user,
// field and grant option is what lets ExtractObjectGrants merge adjacent rows into one grant: rows
// it compares for equality must arrive next to each other.
const char* const TablePrivilegesSQL =
    "SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME,        PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE, "
    "PRV.RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES PRV, RDB$RELATIONS REL WHERE   PRV.RDB$RELATION_NAME = "
    ":METAOBJECT AND   REL.RDB$RELATION_NAME = :METAOBJECT AND   PRV.RDB$PRIVILEGE <> 'M' AND   "
    "REL.RDB$OWNER_NAME <> PRV.RDB$USER ORDER BY  PRV.RDB$USER, PRV.RDB$FIELD_NAME, PRV.RDB$GRANT_OPTION";

// This reads execute privileges ('X') on procedures (object type 5), leaving out the procedure
// owner's own. Each row becomes one gpExecute grant.
const char* const ProcedurePrivilegesSQL =
    "SELECT PRV.RDB$USER, PRV.RDB$GRANT_OPTION, PRV.RDB$FIELD_NAME,        PRV.RDB$USER_TYPE, PRV.RDB$PRIVILEGE, "
    "PRV.RDB$RELATION_NAME, PRV.RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES PRV, RDB$PROCEDURES PRC where   "
    "PRV.RDB$OBJECT_TYPE = 5 AND   PRV.RDB$RELATION_NAME = :METAOBJECT AND   PRC.RDB$PROCEDURE_NAME = :METAOBJECT "
    "AND   PRV.RDB$PRIVILEGE = 'X' AND   PRC.RDB$OWNER_NAME <> PRV.RDB$USER ORDER BY PRV.RDB$USER, "
    "PRV.RDB$FIELD_NAME, PRV.RDB$GRANT_OPTION";

// This reads membership rows ('M') with object type 13 and user type 8 whose relation name is the
// object. ExtractObjectGrants runs it only after the table query yielded no grant for that object.
const char* const RoleGrantsSQL = "SELECT * FROM RDB$USER_PRIVILEGES WHERE   RDB$OBJECT_TYPE = 13 AND   "
                                  "RDB$USER_TYPE = 8  AND   RDB$RELATION_NAME = :METAOBJECT AND   RDB$PRIVILEGE = "
                                  "'M' ORDER BY RDB$USER";

// The names for which one of the three queries above finds a row: every other object needs no query of its own,
// and most have none (a table's owner holds privileges on it, but those are not grants).
const char* const GrantObjectsSQL =
    "SELECT PRV.RDB$RELATION_NAME FROM RDB$RELATIONS REL JOIN RDB$USER_PRIVILEGES PRV ON PRV.RDB$RELATION_NAME = "
    "REL.RDB$RELATION_NAME WHERE PRV.RDB$PRIVILEGE <> 'M' AND REL.RDB$OWNER_NAME <> PRV.RDB$USER UNION SELECT "
    "PRV.RDB$RELATION_NAME FROM RDB$PROCEDURES PRC JOIN RDB$USER_PRIVILEGES PRV ON PRV.RDB$RELATION_NAME = "
    "PRC.RDB$PROCEDURE_NAME WHERE PRV.RDB$OBJECT_TYPE = 5 AND PRV.RDB$PRIVILEGE = 'X' AND PRC.RDB$OWNER_NAME <> "
    "PRV.RDB$USER UNION SELECT RDB$RELATION_NAME FROM RDB$USER_PRIVILEGES WHERE RDB$OBJECT_TYPE = 13 AND "
    "RDB$USER_TYPE = 8 AND RDB$PRIVILEGE = 'M'";

// The two %d are filled by plat::Format with gtRole and gtUser, both in ExtractGrants and in
// KeyQueryTexts, so both use the same text. Ordering by role name, then user, fixes the order in
// which memberships are added.
const char* const MembershipsSQL =
    "SELECT RDB$USER, RDB$GRANT_OPTION, RDB$RELATION_NAME, RDB$USER_TYPE, RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES "
    "WHERE   RDB$OBJECT_TYPE = %d AND   RDB$USER_TYPE = %d AND   RDB$PRIVILEGE = 'M' ORDER BY  RDB$RELATION_NAME, "
    "RDB$USER";

// From ODS 10 on, the view name comes from a Min subquery, so each dependency row appears once. In
// the older form, the left join to rdb$view_relations repeats a dependency row once per matching
// view_relations row. Both forms left-join rdb$relation_fields to supply the RELATION_NAME and
// FIELD_NAME that the computed-field branch of ExtractDependencies reads.
std::string DependenciesSQL(Integer ODS) {
    if (ODS >= 10)
        return Lines({" select D.*,", " (Select Min(v.rdb$view_name)",
                      " from rdb$view_relations v where d.rdb$depended_on_type=0",
                      " and v.rdb$view_name=d.rdb$depended_on_name) RDB$VIEW_NAME,",
                      " f.rdb$relation_name relation_name,", " f.rdb$field_name field_name", " from rdb$dependencies d",
                      " left Join rdb$relation_fields f on d.rdb$dependent_type=3",
                      " and f.rdb$field_source=d.rdb$dependent_name"});
    // This is the form used for structures before ODS 10.
    return Lines({"  select D.*, V.RDB$VIEW_NAME, f.rdb$relation_name relation_name, f.rdb$field_name field_name",
                  "  from rdb$dependencies d", "  left join rdb$view_relations v on d.rdb$depended_on_type = 0",
                  "  and v.rdb$view_name=d.rdb$depended_on_name",
                  "  left Join rdb$relation_fields f on d.rdb$dependent_type=3",
                  "  and f.rdb$field_source=d.rdb$dependent_name"});
}

// Given a trigger name, this returns the foreign key constraint whose check-constraint row names
// that trigger. An empty result means the trigger belongs to no foreign key.
std::string TriggerConstraintSQL() {
    return Lines({"select RC.Rdb$Constraint_Name", " from rdb$check_constraints c,", "rdb$relation_constraints RC",
                  "where c.rdb$trigger_Name=:NAME", "and RC.rdb$constraint_name=C.rdb$constraint_name",
                  "and RC.rdb$constraint_type='FOREIGN KEY' "});
}

// The privilege bit of a letter of RDB$PRIVILEGE; 0 for letters the grants do not carry.
plat::Byte PrivilegeBit(char Letter) {
    // A letter outside this switch, such as 'M' or 'X', yields 0. OR-ing 0 into a grant's
    // Privileges leaves it unchanged.
    switch (Letter) {
    case 'D':
        return gpDelete;
    case 'I':
        return gpInsert;
    case 'S':
        return gpSelect;
    case 'U':
        return gpUpdate;
    case 'R':
        return gpReferences;
    default:
        return 0;
    }
}

// Only exact matches count. Any other text, including an empty one, maps to faNone. For example,
// "CASCADE" gives faCascade and "RESTRICT" gives faNone.
plat::Byte RuleAction(const std::string& Rule) {
    if (Rule == "CASCADE") return faCascade;
    if (Rule == "SET DEFAULT") return faSetDefault;
    if (Rule == "SET NULL") return faSetNull;
    return faNone;
}

// The list of a server dependency type; nil for types without one.
plat::TStringList* ListOfServerType(TObjs& Objs, Integer Type) {
    // Index expressions and indexes share Objs.Idx, and type 11 shares Objs.Gnr with sdGenerator.
    // A nullptr return makes ExtractDependencies log the type as unknown, and FindIn then finds
    // nothing.
    switch (Type) {
    case sdRelation:
        return &Objs.Tbl;
    case sdView:
        return &Objs.Viw;
    case sdTrigger:
        return &Objs.Trg;
    case sdProcedure:
        return &Objs.Prc;
    case sdIndexExpression:
    case sdIndex:
        return &Objs.Idx;
    case sdException:
        return &Objs.Exc;
    case 11:
    case sdGenerator:
        return &Objs.Gnr;
    case sdFunction:
        return &Objs.Udf;
    default:
        return nullptr;
    }
}

// A null list or a missing name gives nullptr, as does an object that is not a TDbObj. Callers can
// therefore pass the result of ListOfServerType unchecked.
TDbObj* FindIn(const plat::TStringList* List, const std::string& Name) {
    Integer i = -1;
    return List && List->Find(Name, i) ? dynamic_cast<TDbObj*>(List->Objects(i)) : nullptr;
}

// A UseOf or UseIn entry standing for Obj (whose name, type and field are given) under Key.
TDependObj* AddEntry(TDependList& List, const std::string& Key, TDbObj* Obj, Integer Type, const std::string& Name,
                     const std::string& FieldName, TCustomObjs* Owner) {
    // The entry is returned so that callers can set Marked, FieldTable or FieldOwner after adding
    // it. Key is the list key, which may differ from Name, as in the "relation > field" keys of
    // computed fields.
    auto* entry = new TDependObj(Owner);
    entry->ObjType = Type;
    entry->ObjName = Name;
    entry->FieldName = FieldName;
    entry->DependObj = Obj;
    List.AddObject(Key, entry);
    return entry;
}

// The field of a table or the column of a view; nil for other kinds.
TFldData* FieldOfRelation(TDbObj* Relation, const std::string& Name) {
    // dynamic_cast of a null pointer is null, so a null Relation falls through to nullptr as well.
    if (auto* table = dynamic_cast<TTblData*>(Relation)) return table->FindField(Name);
    if (auto* view = dynamic_cast<TViwData*>(Relation)) return view->FindColumn(Name);
    return nullptr;
}

// Every field is followed by '\x01', so ["A","B"] gives "A\x01B\x01". This keeps ["AB"] and
// ["A","B"] apart. An empty list gives an empty string.
std::string JoinedFields(const plat::TStringList& Fields) {
    std::string text;
    for (Integer i = 0; i < Fields.Count(); ++i) text += Fields[i] + '\x01';
    return text;
}

} // namespace

// Pending messages are processed and the stop flag is checked before advancing, so a stop request
// ends a row loop without fetching another row. The function returns false both on stop and at the
// end of the rows.
bool TIBDBExtract::NextQuietRow(TDACQuery& Q) {
    ProcessAppMessages();
    if (Stopped()) return false;
    Q.Next();
    return !Q.Eof();
}

// ObjName always keeps the catalogue name. A name starting with "INTEG_" moves to GeneratedName
// and leaves ConstraintName empty. For example, "INTEG_12" gives ConstraintName "" and
// GeneratedName "INTEG_12", while "PK_T" stays the ConstraintName.
void TIBDBExtract::ApplyConstraintName(TCtrData& Ctr, const std::string& Name) {
    Ctr.ConstraintName = Name;
    Ctr.ObjName = Name;
    if (Name.rfind("INTEG_", 0) == 0) {
        Ctr.GeneratedName = Name;
        Ctr.ConstraintName.clear();
    }
}

// The clause is empty when the index name starts with "RDB$", or when it equals the constraint's
// name and is ascending. For example, constraint PK_T with index PK_T and type 0 gives "". Index
// IX_T with type 1 gives "USING DESC INDEX " followed by IX_T as quoted by the tool, or the raw
// name if no tool is set.
std::string TIBDBExtract::ConstraintIndexClause(const std::string& IndexName, const std::string& ObjName,
                                                Integer IndexType) const {
    const bool descending = IndexType != 0;
    if (IndexName.rfind("RDB$", 0) == 0 || (IndexName == ObjName && !descending)) return {};
    TToolSettings* tool = Varenta();
    return std::string("USING ") + (descending ? "DESC " : "") + "INDEX " +
           (tool ? tool->QuoteName(IndexName) : IndexName);
}

// The key is the dialect-1 definition, computed while the unique_ptr still holds the constraint.
// Only after that is the pointer released into objs.Ctr. The optional "---" prefix only changes
// the log line.
void TIBDBExtract::AddConstraint(std::unique_ptr<TCtrData> Ctr, bool DashedLog) {
    TObjs& objs = Objs();
    const std::string key = Ctr->GetDefinitionDialect1();
    TCtrData* ctr = Ctr.release();
    objs.AddObj(objs.Ctr, key, ctr);
    if (ShowFullLog) LogLine((DashedLog ? "---" : "") + ctr->GetDefinition());
}

// The constraint rows run on a step query owned here. The segment query uses the shared Query(),
// prepared once before the loop and reopened per constraint. Unique constraints get no dependency
// entries at this point; LinkForeignKeys later ties foreign keys to them.
void TIBDBExtract::ExtractUniques() {
    LogLine("Extract unique constraints...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> main = StepQuery();
    TDACQuery& q = *main;
    TDACQuery& segments = *Query();
    segments.Close();
    segments.SetSQLText(UniqueSegmentsSQL());
    segments.Prepare();
    q.SetSQLText(UniquesSQL);
    q.ExecQuery();
    while (!q.Eof()) {
        // The catalogue's own keys are no user object.
        const std::string table = Str(q, "RDB$RELATION_NAME");
        // Constraints on relations not in objs.Tbl are skipped, but the loop still advances past
        // them.
        if (objs.FindTable(table)) {
            // Owned here until it is added: the segment query below may fail.
            auto ctr = std::make_unique<TCtrData>(&objs);
            ctr->Kind = ckUnique;
            ApplyConstraintName(*ctr, Str(q, "RDB$CONSTRAINT_NAME"));
            ctr->TableName = table;
            const std::string index = Str(q, "RDB$INDEX_NAME");
            // The index type comes from the left join, so a constraint row without a matching
            // index still reaches this call.
            ctr->IndexClause = ConstraintIndexClause(index, ctr->ObjName, Int(q, "RDB$INDEX_TYPE"));
            segments.ParamByName("INDEX_NAME").SetAsString(index);
            segments.ExecQuery();
            while (!segments.Eof()) {
                ctr->KeyFields.Add(Str(segments, "RDB$FIELD_NAME"));
                segments.Next();
            }
            // The segment query is closed before the next constraint rebinds its parameter and
            // executes it again.
            segments.Close();
            AddConstraint(std::move(ctr), false);
        }
        if (!NextQuietRow(q)) break;
    }
    q.Close();
    CloseMain();
}

// The roles are the reverse of ExtractUniques: segments run on a step query, while the constraint
// rows run on the shared Query() through OpenMain and are closed with CloseMain.
void TIBDBExtract::ExtractPrimaryKeys() {
    LogLine("Extract primary keys...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> segments = StepQuery();
    segments->SetSQLText(PrimaryKeySegmentsSQL());
    segments->Prepare();
    TDACQuery& q = *Query();
    OpenMain(PrimaryKeysSQL());
    while (!q.Eof()) {
        const std::string tableName = Str(q, "RDB$RELATION_NAME");
        if (TTblData* table = objs.FindTable(tableName)) {
            // Owned here until it is added, and linked to its table only once the queries are done: a failing
            // query must leave no entry of the table pointing at a key freed with it.
            auto ctr = std::make_unique<TCtrData>(&objs);
            ctr->Kind = ckPrimaryKey;
            ctr->TableName = tableName;
            // Named first: the table's entries for the key take the key's name.
            ApplyConstraintName(*ctr, Str(q, "RDB$CONSTRAINT_NAME"));
            const std::string index = Str(q, "RDB$INDEX_NAME");
            segments->ParamByName("INDEX").SetAsString(index);
            segments->ExecQuery();
            while (!segments->Eof()) {
                ctr->KeyFields.Add(Str(*segments, "RDB$FIELD_NAME"));
                segments->Next();
            }
            segments->Close();
            // The key gets one entry for the whole table, under an empty field, and one per key
            // field. This lets a change to the table or to any key column reach the key.
            AddDependencyOnce(ctr.get(), table, "");
            for (Integer i = 0; i < ctr->KeyFields.Count(); ++i) AddDependencyOnce(ctr.get(), table, ctr->KeyFields[i]);
            ctr->IndexClause = ConstraintIndexClause(index, ctr->ObjName, Int(q, "RDB$INDEX_TYPE"));
            AddConstraint(std::move(ctr), true);
        }
        if (!NextQuietRow(q)) break;
    }
    CloseMain();
}

// Three step queries are used: the constraint rows, the key's own fields and the referenced
// fields. The last two are prepared once and rerun per constraint. The shared Query() is not used
// here, so the loop ends with q.Close rather than CloseMain.
void TIBDBExtract::ExtractForeignKeys() {
    LogLine("Extract foreign keys...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> main = StepQuery();
    std::unique_ptr<TCIBQuery> keyFields = StepQuery();
    keyFields->SetSQLText(ForeignKeySegmentsSQL());
    keyFields->Prepare();
    std::unique_ptr<TCIBQuery> refFields = StepQuery();
    refFields->SetSQLText(ReferencedFieldsSQL());
    refFields->Prepare();
    TDACQuery& q = *main;
    q.SetSQLText(ForeignKeysSQL);
    q.ExecQuery();
    while (!q.Eof()) {
        const std::string tableName = Str(q, "FK_RELATION_NAME");
        TTblData* table = objs.FindTable(tableName);
        if (table) {
            // Owned and linked as a primary key is.
            auto ctr = std::make_unique<TCtrData>(&objs);
            ctr->Kind = ckForeignKey;
            ctr->TableName = tableName;
            ApplyConstraintName(*ctr, Str(q, "RDB$CONSTRAINT_NAME"));
            ctr->RefTableName = Str(q, "PK_RELATION_NAME");
            // This can be null when the referenced table was not read into the model.
            TTblData* refTable = objs.FindTable(ctr->RefTableName);
            const std::string index = Str(q, "FK_INDEX_NAME");
            ctr->IndexClause = ConstraintIndexClause(index, ctr->ObjName, Int(q, "FK_INDEX_TYPE"));
            // The same index name is bound to both queries. The key-field query reads that index's
            // segments, and the referenced-field query follows it to the referenced index.
            auto readFields = [&](TCIBQuery& Fields, plat::TStringList& Into) {
                Fields.ParamByName("INDEX_NAME").SetAsString(index);
                Fields.ExecQuery();
                while (!Fields.Eof()) {
                    Into.Add(Str(Fields, "RDB$FIELD_NAME"));
                    Fields.Next();
                }
                Fields.Close();
            };
            readFields(*keyFields, ctr->KeyFields);
            readFields(*refFields, ctr->RefFields);
            // The dependencies mirror the primary key's: the whole owning table, then the whole
            // referenced table, then each key field and each referenced field.
            AddDependencyOnce(ctr.get(), table, "");
            AddDependencyOnce(ctr.get(), refTable, "");
            for (Integer i = 0; i < ctr->KeyFields.Count(); ++i) AddDependencyOnce(ctr.get(), table, ctr->KeyFields[i]);
            for (Integer i = 0; i < ctr->RefFields.Count(); ++i)
                AddDependencyOnce(ctr.get(), refTable, ctr->RefFields[i]);
            // The update and delete rules come from rdb$ref_constraints through RuleAction, so any
            // rule other than CASCADE, SET DEFAULT or SET NULL is stored as faNone.
            ctr->OnUpdate = RuleAction(Str(q, "RDB$UPDATE_RULE"));
            ctr->OnDelete = RuleAction(Str(q, "RDB$DELETE_RULE"));
            AddConstraint(std::move(ctr), true);
        }
        if (!NextQuietRow(q)) break;
    }
    q.Close();
}

// Check constraints on tables in the model are read, each with its condition taken from the
// trigger source. They get no dependency entries here.
void TIBDBExtract::ExtractChecks() {
    LogLine("Extract check constraints...");
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(ChecksSQL);
    while (!q.Eof()) {
        const std::string table = Str(q, "RDB$RELATION_NAME");
        if (objs.FindTable(table)) {
            auto* ctr = new TCtrData(&objs);
            ctr->Kind = ckCheck;
            ctr->TableName = table;
            // RawStr is used for the trigger source, and the text is passed through CheckCondition
            // before being stored.
            ctr->CheckText = CheckCondition(RawStr(q, "RDB$TRIGGER_SOURCE"));
            ApplyConstraintName(*ctr, Str(q, "RDB$CONSTRAINT_NAME"));
            AddConstraint(std::unique_ptr<TCtrData>(ctr), false);
        }
        if (!NextQuietRow(q)) break;
    }
    CloseMain();
}

void TIBDBExtract::ExtractRoles() {
    LogLine("Extract roles...");
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(RolesSQL());
    // Roles have descriptions from structure 11 on.
    const bool described = HasColumn(q, "RDB$DESCRIPTION");
    while (!q.Eof()) {
        const std::string name = Str(q, "RDB$ROLE_NAME");
        // RDB$ADMIN is the server's own.
        if (name.rfind("RDB$", 0) != 0) {
            auto* role = new TRolData(&objs);
            role->ObjName = name;
            role->OwnerName = Str(q, "RDB$OWNER_NAME");
            if (described) role->Description = RawStr(q, "RDB$DESCRIPTION");
            // Roles are keyed by name in objs.Rol, and each keeps its owner name.
            objs.AddObj(objs.Rol, name, role);
            if (ShowFullLog) LogLine("--- " + name);
        }
        if (!NextQuietRow(q)) break;
    }
    CloseMain();
}

// Logging happens before the duplicate check, so a repeated grant is still logged. The key is the
// dialect-1 definition text.
void TIBDBExtract::AddGrant(std::unique_ptr<TGntData> Grant) {
    TObjs& objs = Objs();
    if (ShowFullLog) LogLine(Grant->GetDefinition());
    const std::string key = Grant->GetDefinitionDialect1();
    Integer i = -1;
    // A grant has no dependency entries: a second one of the same text goes at once.
    if (!objs.Gnt.Find(key, i)) objs.AddObj(objs.Gnt, key, Grant.release());
}

// The object name is passed in because the table-privilege query selects no relation name. The
// privilege bits are left for the caller to set.
std::unique_ptr<TGntData> TIBDBExtract::NewGrant(TDACQuery& Q, const std::string& Object) {
    auto grant = std::make_unique<TGntData>(&Objs());
    grant->Grantee = Str(Q, "RDB$USER");
    grant->GranteeType = Int(Q, "RDB$USER_TYPE");
    grant->ObjectName = Object;
    grant->GrantOption = Int(Q, "RDB$GRANT_OPTION");
    grant->ObjectType = Int(Q, "RDB$OBJECT_TYPE");
    return grant;
}

// At most three queries run on the shared Query(): table privileges, then procedure privileges,
// then role grants. The last two run only when the table query produced no grant. The caller must
// not hold that query open, since it is closed and reused here.
void TIBDBExtract::ExtractObjectGrants(const std::string& Object) {
    TDACQuery& q = *Query();
    q.Close();
    q.SetSQLText(TablePrivilegesSQL);
    q.ParamByName("METAOBJECT").SetAsString(Object);
    q.ExecQuery();
    bool made = false;
    // Column privileges, one grant per privilege, grantee and grant option with its columns, as a script reads
    // them; widening them to the table would grant more than the database does. Grants are owned here until they
    // are added: fetching the next row may fail.
    std::vector<std::unique_ptr<TGntData>> columnGrants;
    // Only the update and references bits of a column group become column grants. A group is
    // merged into an existing column grant with the same single bit, grantee, grantee type and
    // option. For example, rows (U1, A, 'U') and (U1, B, 'U') end as one UPDATE grant on columns A
    // and B.
    auto addColumns = [&](TGntData& Group, const std::string& Column) {
        for (const plat::Byte bit : {gpUpdate, gpReferences}) {
            if (!(Group.Privileges & bit)) continue;
            TGntData* same = nullptr;
            for (const std::unique_ptr<TGntData>& g : columnGrants)
                if (g->Privileges == bit && g->Grantee == Group.Grantee && g->GranteeType == Group.GranteeType &&
                    g->GrantOption == Group.GrantOption)
                    same = g.get();
            if (!same) same = columnGrants.emplace_back(Group.ColumnGrant(bit)).get();
            same->AddColumn(Column);
        }
    };
    std::unique_ptr<TGntData> group;
    std::string groupField;
    bool groupFieldNull = true;
    // A group with a null or empty field becomes a whole-object grant added at once. Any other
    // group is split into column grants, which are added after the loop.
    auto finish = [&] {
        if (!group) return;
        made = true;
        if (groupFieldNull || groupField.empty())
            AddGrant(std::move(group));
        else
            addColumns(*group, groupField);
        group.reset();
    };
    while (!q.Eof()) {
        // Named by the warnings after the steps.
        if (UnreadGrantee(Int(q, "RDB$USER_TYPE"))) {
            // Skipped rows advance without the stop check that NextQuietRow makes. If every row is
            // skipped, made stays false and the procedure and role queries still run.
            q.Next();
            continue;
        }
        const std::string grantee = Str(q, "RDB$USER");
        const bool fieldNull = IsNull(q, "RDB$FIELD_NAME");
        const std::string field = Str(q, "RDB$FIELD_NAME");
        const Integer option = Int(q, "RDB$GRANT_OPTION");
        // A new group starts whenever the grantee, the field's nullness, the field or the option
        // changes from the previous row. Because of the query's ordering, rows that belong
        // together are adjacent.
        if (group && (group->Grantee != grantee || groupFieldNull != fieldNull || groupField != field ||
                      group->GrantOption != option))
            finish();
        if (!group) {
            group = NewGrant(q, Object);
            groupField = field;
            groupFieldNull = fieldNull;
        }
        const std::string privilege = RawStr(q, "RDB$PRIVILEGE");
        // Only the first letter is used. An empty value adds no bit.
        if (!privilege.empty()) group->Privileges |= PrivilegeBit(privilege[0]);
        q.Next();
    }
    finish();
    // Column grants are added in creation order and deduplicated by AddGrant like the rest.
    for (std::unique_ptr<TGntData>& g : columnGrants) AddGrant(std::move(g));
    q.Close();
    if (made) return;

    q.SetSQLText(ProcedurePrivilegesSQL);
    q.ParamByName("METAOBJECT").SetAsString(Object);
    q.ExecQuery();
    while (!q.Eof()) {
        if (!UnreadGrantee(Int(q, "RDB$USER_TYPE"))) {
            // The procedure query filters RDB$RELATION_NAME on :METAOBJECT, so the object name
            // here equals Object.
            std::unique_ptr<TGntData> grant = NewGrant(q, Str(q, "RDB$RELATION_NAME"));
            grant->Privileges = gpExecute;
            AddGrant(std::move(grant));
        }
        if (!NextQuietRow(q)) break;
    }
    q.Close();

    q.SetSQLText(RoleGrantsSQL);
    q.ParamByName("METAOBJECT").SetAsString(Object);
    q.ExecQuery();
    while (!q.Eof()) {
        std::unique_ptr<TGntData> grant = NewGrant(q, Str(q, "RDB$RELATION_NAME"));
        // Firebird 3 stores WITH ADMIN OPTION as 2.
        if (grant->GrantOption != 0) grant->GrantOption = 1;
        AddGrant(std::move(grant));
        q.Next();
    }
    q.Close();
}

// Each name list is fully read and the query closed by names() before ExtractObjectGrants reuses
// the shared Query(). The granted set limits per-object queries to names that the union query
// found.
void TIBDBExtract::ExtractGrants() {
    LogLine("Extract grants...");
    TObjs& objs = Objs();
    auto names = [this](const char* SQL, const char* Column) {
        std::vector<std::string> list;
        OpenMain(SQL);
        while (!Query()->Eof()) {
            list.push_back(Str(*Query(), Column));
            Query()->Next();
        }
        CloseMain();
        return list;
    };
    const std::vector<std::string> grantedList = names(GrantObjectsSQL, "RDB$RELATION_NAME");
    const std::unordered_set<std::string> granted(grantedList.begin(), grantedList.end());
    // Every relation has a security class; only the user's tables and views are read.
    for (const std::string& relation : names(GrantRelationsSQL, "RDB$RELATION_NAME")) {
        if (Stopped()) break;
        // A relation is read only if it appears in the granted set and is a table or view in the
        // model.
        if (granted.count(relation) && (objs.FindTable(relation) || objs.FindView(relation)))
            ExtractObjectGrants(relation);
    }
    TDACQuery& q = *Query();
    // Role memberships granted to users are read in a single pass, with no per-object query.
    OpenMain(plat::Format(MembershipsSQL, gtRole, gtUser));
    while (!q.Eof()) {
        std::unique_ptr<TGntData> grant = NewGrant(q, Str(q, "RDB$RELATION_NAME"));
        // A nonzero option becomes 1, as for role grants in ExtractObjectGrants.
        if (grant->GrantOption != 0) grant->GrantOption = 1;
        const std::string key = grant->GetDefinitionDialect1();
        if (ShowFullLog) LogLine(grant->GetDefinition());
        Integer i = -1;
        // The first membership of a text stays; a second has no entries and goes at once.
        if (!objs.Gnt.Find(key, i)) objs.AddObj(objs.Gnt, key, grant.release());
        if (!NextQuietRow(q)) break;
    }
    CloseMain();
    for (const std::string& procedure : names(GrantProceduresSQL, "RDB$PROCEDURE_NAME")) {
        if (Stopped()) break;
        // A packaged or external procedure is not read, and neither are grants on it.
        if (granted.count(procedure) && objs.FindProcedure(procedure)) ExtractObjectGrants(procedure);
    }
    CloseMain();
}

// ---------------------------------------------------------------------------------------------------------
// Dependencies

void TIBDBExtract::ExtractDependencies() {
    // Each catalogue dependency row is turned into paired UseOf and UseIn entries between model
    // objects. Foreign-key triggers are mapped to their constraints, and computed fields get their
    // own entries. The in-memory linking steps then follow.
    LogLine("Extract Dependencies...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> triggerKey = StepQuery();
    triggerKey->SetSQLText(TriggerConstraintSQL());
    triggerKey->Prepare();
    // Constraints by ConstraintName and by GeneratedName, the first in list order winning.
    std::unordered_map<std::string, TCtrData*> byConstraintName;
    // Walking the list backwards lets earlier constraints overwrite later ones, so the first in
    // list order wins for a shared name.
    for (Integer i = objs.Ctr.Count() - 1; i >= 0; --i)
        if (auto* ctr = dynamic_cast<TCtrData*>(objs.Ctr.Objects(i))) {
            if (!ctr->ConstraintName.empty()) byConstraintName[ctr->ConstraintName] = ctr;
            if (!ctr->GeneratedName.empty()) byConstraintName[ctr->GeneratedName] = ctr;
        }
    TDACQuery& q = *Query();
    OpenMain(DependenciesSQL(ODSMajor()));
    while (!q.Eof()) {
        std::string dependent = Str(q, "RDB$DEPENDENT_NAME");
        Integer dependentType = Int(q, "RDB$DEPENDENT_TYPE");
        const std::string dependedOn = Str(q, "RDB$DEPENDED_ON_NAME");
        Integer dependedOnType = Int(q, "RDB$DEPENDED_ON_TYPE");
        const std::string field = Str(q, "RDB$FIELD_NAME");
        // A relation that has a view name from the query is treated as a view.
        if (dependedOnType == sdRelation && !IsNull(q, "RDB$VIEW_NAME")) dependedOnType = sdView;
        plat::TStringList* dependentList = ListOfServerType(objs, dependentType);
        // A global field used: a user domain that a parameter or a variable is typed by (a column's comes from
        // the domain pass). Its entries stand for the domain, not for a table field.
        const bool domainUsed = dependedOnType == sdField;
        if (domainUsed) dependedOnType = otDomain;
        plat::TStringList* dependedOnList = domainUsed ? &objs.Dmn : ListOfServerType(objs, dependedOnType);
        // Computed-field dependents have no list and are handled below, so they are not logged as
        // unknown.
        if (!dependentList && dependentType != sdComputedField)
            LogLine("1 ObjUnknown " + std::to_string(dependentType));
        if (!dependedOnList) LogLine("2 ObjUnknown " + std::to_string(dependedOnType));
        TDbObj* user = FindIn(dependentList, dependent);
        TDbObj* used = FindIn(dependedOnList, dependedOn);
        // A trigger the server made for a foreign key stands for its constraint.
        if (dependentType == sdTrigger && !user && dependedOnType == sdRelation) {
            triggerKey->ParamByName("NAME").SetAsString(dependent);
            triggerKey->ExecQuery();
            if (!triggerKey->Eof()) {
                const std::string name = Str(*triggerKey, "RDB$CONSTRAINT_NAME");
                const auto hit = byConstraintName.find(name);
                if (hit != byConstraintName.end()) {
                    dependent = name;
                    if (used) {
                        user = hit->second;
                        dependentType = 114;
                        if (TFldData* f = FieldOfRelation(dynamic_cast<TTblData*>(used), field)) {
                            used = f;
                            dependedOnType = sdField;
                        }
                    }
                }
            }
            triggerKey->Close();
        }
        // The user's UseOf is keyed by the depended-on name, and the used object's UseIn is keyed
        // by the dependent's name. The field entry is added only when used is a table or view. A
        // used object that is already a field yields no extra entry.
        if (user && used) {
            AddEntry(user->UseOf, dependedOn, used, dependedOnType, dependedOn, field, &objs);
            AddEntry(used->UseIn, dependent, user, dependentType, dependent, field, &objs);
            if (!field.empty())
                if (TFldData* f = FieldOfRelation(used, field))
                    AddEntry(f->UseIn, dependent, user, dependentType, dependent, field, &objs);
        }
        // Here the dependent is a global field backing a computed column. The relation and column
        // come from the query's relation_fields join, and all entries made here are marked.
        if (dependentType == sdComputedField && used) {
            const std::string relation = Str(q, "RELATION_NAME");
            const std::string computed = Str(q, "FIELD_NAME");
            if (TTblData* table = objs.FindTable(relation))
                if (TFldData* f = table->FindField(computed)) {
                    AddEntry(f->UseOf, dependedOn, used, dependedOnType, dependedOn, field, &objs)->Marked = true;
                    TDependList* into = &used->UseIn;
                    Integer type = sdRelation;
                    // The computed column's entry goes into the used table field's UseIn when that
                    // field exists, and otherwise into the used object's UseIn as a relation. Its
                    // key has the form "T > C".
                    if (TFldData* usedField = dynamic_cast<TTblData*>(used) ? FieldOfRelation(used, field) : nullptr) {
                        into = &usedField->UseIn;
                        type = sdField;
                    }
                    TDependObj* entry =
                        AddEntry(*into, relation + " > " + computed, f, type, relation, computed, &objs);
                    entry->FieldTable = table;
                    entry->Marked = true;
                }
            if (TViwData* view = objs.FindView(relation))
                if (TFldData* column = view->FindColumn(computed)) {
                    AddEntry(column->UseOf, dependedOn, used, dependedOnType, dependedOn, field, &objs)->Marked = true;
                    // For a view column, the view itself also records the use, and the used
                    // object's UseIn names the view as owner.
                    AddEntry(view->UseOf, dependedOn, used, dependedOnType, dependedOn, field, &objs)->Marked = true;
                    TDependObj* entry =
                        AddEntry(used->UseIn, relation + " > " + computed, column, sdView, relation, computed, &objs);
                    entry->FieldOwner = view;
                    entry->Marked = true;
                }
        }
        // Messages are processed and the stop flag is checked once per row, so a stop leaves the
        // remaining rows unread.
        ProcessAppMessages();
        if (Stopped()) break;
        q.Next();
    }
    CloseMain();
    // CommitRetaining ends the read's transaction work while keeping its context.
    Transaction()->CommitRetaining();
    // After a stop, the three link passes are skipped.
    if (Stopped()) return;
    // These passes only read the model lists. LinkDomains must follow the loop because it reads
    // the views' UseOf entries built above.
    LinkForeignKeys();
    LinkIndexFields();
    LogLine("Domain Dependencies...");
    LinkDomains();
}

// Each foreign key is linked to every primary or unique key whose table and ordered field list
// equal its referenced table and fields. Field order matters: a key on (A, B) does not match a
// reference to (B, A).
void TIBDBExtract::LinkForeignKeys() {
    TObjs& objs = Objs();
    // Keys by table and field list, in list order.
    std::unordered_map<std::string, std::vector<TCtrData*>> keys;
    keys.reserve(static_cast<std::size_t>(objs.Ctr.Count()));
    for (Integer i = 0; i < objs.Ctr.Count(); ++i)
        if (auto* key = dynamic_cast<TCtrData*>(objs.Ctr.Objects(i)))
            if (key->Kind == ckPrimaryKey || key->Kind == ckUnique)
                keys[key->TableName + '\x02' + JoinedFields(key->KeyFields)].push_back(key);
    for (Integer i = 0; i < objs.Ctr.Count(); ++i) {
        auto* fk = dynamic_cast<TCtrData*>(objs.Ctr.Objects(i));
        if (!fk || fk->Kind != ckForeignKey) continue;
        const auto hit = keys.find(fk->RefTableName + '\x02' + JoinedFields(fk->RefFields));
        if (hit == keys.end()) continue;
        for (TCtrData* key : hit->second) AddDependencyOnce(fk, key, "");
    }
}

// Each index segment that names a field of the index's table gets an entry in both directions.
// Indexes on tables not in the model, and segments that match no field, are skipped.
void TIBDBExtract::LinkIndexFields() {
    TObjs& objs = Objs();
    for (Integer i = 0; i < objs.Idx.Count(); ++i) {
        auto* index = dynamic_cast<TIdxData*>(objs.Idx.Objects(i));
        if (!index) continue;
        TTblData* table = objs.FindTable(index->TableName);
        if (!table) continue;
        for (Integer s = 0; s < index->Segments.Count(); ++s) {
            TFldData* field = table->FindField(index->Segments[s]);
            if (!field) continue;
            AddEntry(field->UseIn, index->ObjName, index, otIndex, index->ObjName, field->ObjName, &objs);
            AddEntry(index->UseOf, table->ObjName, field, otField, table->ObjName, field->ObjName, &objs);
        }
    }
}

// Each table field typed by a domain is linked to that domain, as is each view whose dependency
// entries use that field.
void TIBDBExtract::LinkDomains() {
    TObjs& objs = Objs();
    // The domain-typed fields of the tables, by domain name, in table and field order.
    std::unordered_map<std::string, std::vector<std::pair<TTblData*, TFldData*>>> fieldsOf;
    fieldsOf.reserve(static_cast<std::size_t>(objs.Dmn.Count()));
    for (Integer t = 0; t < objs.Tbl.Count(); ++t) {
        auto* table = dynamic_cast<TTblData*>(objs.Tbl.Objects(t));
        if (!table) continue;
        for (Integer f = 0; f < table->FieldCount(); ++f) {
            TFldData* field = table->Field(f);
            if (field->FieldType == ftcDomain) fieldsOf[field->DomainName].emplace_back(table, field);
        }
    }
    // The views that use a table field, in view order.
    std::unordered_map<const TFldData*, std::vector<TViwData*>> viewsOf;
    for (Integer v = 0; v < objs.Viw.Count(); ++v) {
        auto* view = dynamic_cast<TViwData*>(objs.Viw.Objects(v));
        if (!view) continue;
        for (Integer e = 0; e < view->UseOf.Count(); ++e) {
            auto* entry = dynamic_cast<TDependObj*>(view->UseOf.Objects(e));
            if (!entry) continue;
            const TFldData* field = dynamic_cast<const TFldData*>(entry->DependObj);
            // An entry may point at a field directly, or at a table with a field name. Both are
            // resolved to the table field.
            if (!field && !entry->FieldName.empty())
                if (auto* table = dynamic_cast<TTblData*>(entry->DependObj)) field = table->FindField(entry->FieldName);
            if (!field) continue;
            std::vector<TViwData*>& views = viewsOf[field];
            // A view's entries are walked together, so comparing with the last pushed view is
            // enough to list each view once per field.
            if (views.empty() || views.back() != view) views.push_back(view);
        }
    }
    for (Integer d = 0; d < objs.Dmn.Count(); ++d) {
        auto* domain = dynamic_cast<TDmnData*>(objs.Dmn.Objects(d));
        if (!domain) continue;
        const auto hit = fieldsOf.find(domain->ObjName);
        if (hit == fieldsOf.end()) continue;
        for (const auto& [table, field] : hit->second) {
            // The dependency is recorded on the table, with the field name, for each field that
            // uses the domain.
            AddDependency(table, domain, field->ObjName);
            const auto views = viewsOf.find(field);
            if (views == viewsOf.end()) continue;
            for (TViwData* view : views->second) AddDependency(view, domain, field->ObjName);
        }
    }
}

// The label and text are given for every query these steps run. The memberships text is formatted
// and the dependency text is chosen by ODSMajor exactly as the steps do, so the texts match what
// executes.
std::vector<TLiveQueryText> TIBDBExtract::KeyQueryTexts(Integer ODSMajor) {
    return {{"unique constraints", UniquesSQL},
            {"unique segments", UniqueSegmentsSQL()},
            {"primary keys", PrimaryKeysSQL()},
            {"primary key segments", PrimaryKeySegmentsSQL()},
            {"foreign keys", ForeignKeysSQL},
            {"foreign key segments", ForeignKeySegmentsSQL()},
            {"referenced fields", ReferencedFieldsSQL()},
            {"check constraints", ChecksSQL},
            {"roles", RolesSQL()},
            {"grant objects", GrantObjectsSQL},
            {"grant relations", GrantRelationsSQL},
            {"table privileges", TablePrivilegesSQL},
            {"procedure privileges", ProcedurePrivilegesSQL},
            {"role grants", RoleGrantsSQL},
            {"role memberships", plat::Format(MembershipsSQL, gtRole, gtUser)},
            {"grant procedures", GrantProceduresSQL},
            {"dependencies", DependenciesSQL(ODSMajor)},
            {"trigger constraint", TriggerConstraintSQL()}};
}

} // namespace varenta
