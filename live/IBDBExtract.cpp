// The live reader's run and its steps 0-9: character set, external functions, domains, tables, views,
// generators, procedures, triggers, indices and exceptions.
#include "live/IBDBExtract.h"

#include "live/QueryLines.h"
#include "live/ServerError.h"

#include "dataaccess/core/util/Strings.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>

namespace varenta {

using plat::Integer;

TIBDBExtract::TIBDBExtract(plat::TComponent* AOwner) : TIBDBCustomExtract(AOwner) {
    // Progress counts steps from 0 to StepCount. FDBInfo is made here and owned by the reader, and
    // SetDatabase keeps it pointed at the same database.
    ProgressMax = StepCount;
    ProgressPos = 0;
    DatabaseType = dbInterBase;
    FDBInfo = new TCIBDatabase(this);
}

const plat::TPropList& TIBDBExtract::PublishedProperties() const {
    using E = TIBDBExtract;
    // ShowFullLog, false by default, is added to the inherited list. The static list is built on
    // the first call and shared by every instance.
    static const plat::TPropList props = plat::TPropList::Inherit(TIBDBCustomExtract::PublishedProperties())
                                             .Bool<E>("ShowFullLog", &E::ShowFullLog, &E::ShowFullLog, false);
    return props;
}

TIBDBExtract::~TIBDBExtract() {
    Destroying();
}

TCmpObjSetType TIBDBExtract::CompareObjects() const {
    // ExtractObjects reads every kind whatever this selection holds.
    return TCustomExtract::CompareObjects();
}

TObjs& TIBDBExtract::Objs() const {
    // The cast assumes Obj is a TObjs; ExtractDatabase checks that with dynamic_cast before any
    // step calls this.
    return *static_cast<TObjs*>(DBStructure()->Obj());
}

Integer TIBDBExtract::ODSMajor() const {
    // This is the value ReadDatabaseInfo stored, so it only means something after that call. Query
    // texts and numeric refinement choose columns by it.
    return Objs().ODSMajorVersion;
}

bool TIBDBExtract::Stopped() const {
    // StopProcessing is atomic, so a stop set from another thread is seen at the next row or step
    // check.
    return StopProcessing.load();
}

void TIBDBExtract::LogLine(const std::string& Text) {
    LogNextLine(Text);
}

void TIBDBExtract::AddOwned(plat::TStringList& List, std::unique_ptr<TDbObj> Obj) {
    // The key is copied into a local first: within a single call the argument order is
    // unspecified, and release could null Obj before its name is read.
    const std::string key = Obj->ObjName;
    Objs().AddObj(List, key, Obj.release());
}

bool TIBDBExtract::ExtractDatabase() {
    ProgressMax = StepCount;
    ProgressPos = 0;
    // The reset makes a second run start again at 0.
    ProgressUpdate(0, StepCount);
    TDACDatabase* db = Database();
    // With no database, no structure, or an Obj that is not a TObjs, the method returns false
    // without touching the connection.
    if (!db || !DBStructure() || !dynamic_cast<TObjs*>(DBStructure()->Obj())) return false;
    // This is remembered so that a connection opened here is closed again at the end, whether the
    // run succeeds or fails.
    FWasConnected = db->Connected();
    // A stop from an earlier run is forgotten; ExtractObjects sets the flag again if a stop comes.
    FStopped = false;
    try {
        ProcessAppMessages();
        if (!db->Connected()) db->Open();
        // Database information is read before any step, because ODSMajor and every ODS-dependent
        // query text come from it.
        ReadDatabaseInfo();
        ProcessAppMessages();
        // All steps read inside this one transaction. The exceptions step commits it and starts a
        // new one each time it switches the connection's character set.
        Transaction()->StartTransaction();
        ExtractObjects();
        Transaction()->Commit();
        // The texts were read in the connection's set: a script made from them says so in its SET NAMES.
        Objs().TextCharSet = ConnectionCharSet();
        ProgressPos = StepCount;
        ProgressUpdate(StepCount, StepCount);
    } catch (const std::exception& e) {
        // The message is taken before cleanup begins. The cleanup then closes and clears the
        // statement, rolls back the transaction, and closes the connection, in that order.
        const std::string message = ServerErrorText(e, db->DBName());
        // A later run must find no transaction left active, and a connection it did not find stays closed.
        plat::CallHandled([this] {
            if (Query()) {
                Query()->Close();
                Query()->SQL().Clear();
            }
        });
        plat::CallHandled([this] {
            if (Transaction() && Transaction()->Active()) Transaction()->Rollback();
        });
        plat::CallHandled([this] {
            if (!FWasConnected && Database() && Database()->Connected()) Database()->Close();
        });
        // The objects added before the failure stay in the collection; the false result tells the
        // caller the structure is incomplete.
        ErrorMessage(message);
        return false;
    }
    // On success too, a connection this run opened is closed again.
    if (!FWasConnected && db->Connected()) db->Close();
    // A partial structure must not pass for a whole one: a comparison would drop what was not read.
    return !FStopped;
}

Integer TIBDBExtract::ParamLine(const plat::TStrings& Params, const std::string& Name) {
    // This returns the index of the first line whose trimmed text before '=' equals Name, ignoring
    // case. Lines without '=' are passed over, and -1 means none. For example, " lc_ctype =UTF8"
    // matches "LC_CTYPE".
    for (Integer i = 0; i < Params.Count(); ++i) {
        const std::size_t eq = Params[i].find('=');
        if (eq != std::string::npos && plat::SameText(plat::Trim(Params[i].substr(0, eq)), Name)) return i;
    }
    return -1;
}

void TIBDBExtract::ReadDatabaseInfo() {
    TObjs& objs = Objs();
    TDACDatabase& db = *Database();
    TCIBDatabase& info = *DBInfo();
    objs.DatabaseName = db.DBName();
    const plat::TStrings& params = info.DBParams();
    auto value = [&params](const std::string& Name) {
        const Integer i = ParamLine(params, Name);
        // A missing parameter gives an empty string. The value is everything after the first '=',
        // untrimmed, so "USER_NAME= sys" keeps its leading space.
        return i < 0 ? std::string() : params[i].substr(params[i].find('=') + 1);
    };
    objs.UserName = value("USER_NAME");
    objs.Password = value("PASSWORD");
    objs.RoleName = value("SQL_ROLE_NAME");
    objs.PageSize = info.PageSize();
    objs.ODSMajorVersion = info.ODSMajorVersion();
    objs.ODSMinorVersion = info.ODSMinorVersion();
    objs.ServerVersion = info.Version();
    objs.SqlDialect = info.SQLDialect();
    objs.ForcedWrites = info.ForcedWrites();
    // The tool may be gone while the collection keeps its role.
    if (objs.CompareRole == crTargetRole)
        if (TToolSettings* tool = objs.Varenta())
            tool->IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(objs.SqlDialect & 0xFF);
}

void TIBDBExtract::ExtractObjects() {
    // The character set is read before the counted steps and has no progress tick of its own.
    ExtractCharSet();
    ProcessAppMessages();
    struct Step {
        void (TIBDBExtract::*Run)();
        bool Runs;
    };
    // Every kind is read, whatever the kinds the comparison selects: a selected change may drop an index, a key
    // or a view of a kind that is not selected, and the comparison writes it back from the master with its grants.
    const Step steps[StepCount] = {
        {&TIBDBExtract::ExtractFunctions, true},
        {&TIBDBExtract::ExtractDomains, true},
        {&TIBDBExtract::ExtractTables, true},
        {&TIBDBExtract::ExtractViews, true},
        {&TIBDBExtract::ExtractGenerators, true},
        {&TIBDBExtract::ExtractProcedures, true},
        {&TIBDBExtract::ExtractTriggers, true},
        {&TIBDBExtract::ExtractIndices, true},
        {&TIBDBExtract::ExtractExceptions, true},
        {&TIBDBExtract::ExtractUniques, true},
        {&TIBDBExtract::ExtractPrimaryKeys, true},
        {&TIBDBExtract::ExtractForeignKeys, true},
        {&TIBDBExtract::ExtractChecks, true},
        // Roles came with on-disk structure 9.
        {&TIBDBExtract::ExtractRoles, ODSMajor() >= 9},
        {&TIBDBExtract::ExtractGrants, true},
        {&TIBDBExtract::ExtractDependencies, true},
    };
    // The stop check comes before each step. Each step advances progress by one, including a step
    // whose Runs is false on an older structure, so a complete run ends with ProgressPos at
    // StepCount.
    for (const Step& step : steps) {
        if (Stopped()) break;
        if (step.Runs) (this->*step.Run)();
        ++ProgressPos;
        ProgressUpdate(ProgressPos, StepCount);
    }
    // Kinds left unread are warned of only after a run that was not stopped.
    if (!Stopped()) WarnUnread();
    // A stop inside the last step leaves it partial too.
    if (Stopped()) {
        // FStopped makes ExtractDatabase answer false for a stopped run.
        FStopped = true;
        LogLine("Extraction stopped");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Row access

void TIBDBExtract::OpenMain(const std::string& SQL) {
    // Closing first lets the main query take a new text while an earlier result is still open.
    // After ExecQuery the step loops read the current row at once and test Eof for an empty
    // result.
    Query()->Close();
    Query()->SetSQLText(SQL);
    Query()->ExecQuery();
}

void TIBDBExtract::CloseMain() {
    // Clearing the text as well as closing leaves no statement behind for the next OpenMain or for
    // the failure cleanup.
    Query()->Close();
    Query()->SQL().Clear();
}

std::unique_ptr<TCIBQuery> TIBDBExtract::StepQuery() const {
    // This is a second query on the same database and transaction, with no owner: the caller's
    // unique_ptr frees it when the step returns, a failing one included.
    auto q = std::make_unique<TCIBQuery>(nullptr);
    q->SetDatabase(Database());
    q->SetTransaction(Transaction());
    return q;
}

bool TIBDBExtract::NextRow(TDACQuery& Q, const std::string& LoggedName) {
    // The row just handled is logged when ShowFullLog is on, and messages are processed. The
    // result is false at a stop or past the last row, which the step loops take as their end.
    if (ShowFullLog) LogLine("---" + LoggedName);
    ProcessAppMessages();
    if (Stopped()) return false;
    Q.Next();
    return !Q.Eof();
}

bool TIBDBExtract::IsNull(TDACQuery& Q, const std::string& Column) {
    // This is asked only for columns known to be in the result; optional columns are probed
    // through HasColumn first.
    return Q.FieldByName(Column).IsNull();
}

bool TIBDBExtract::HasColumn(TDACQuery& Q, const std::string& Column) {
    // A negative index means the result has no such column. Columns that came with later
    // structures are tested this way before they are read.
    return Q.FieldIndex(Column) >= 0;
}

std::string TIBDBExtract::Engine(TDACQuery& Q, const std::string& None) {
    // When the column is missing or null, None is returned. For example, Engine(q, "") on an older
    // structure gives "", which the procedure and trigger steps read as not external.
    if (!HasColumn(Q, "RDB$ENGINE_NAME") || IsNull(Q, "RDB$ENGINE_NAME")) return None;
    return Str(Q, "RDB$ENGINE_NAME");
}

std::string TIBDBExtract::RawStr(TDACQuery& Q, const std::string& Column) {
    TDACXSQLVAR& v = Q.FieldByName(Column);
    // Null becomes an empty string, and the text is not trimmed, so descriptions and messages keep
    // their spaces as stored.
    return v.IsNull() ? std::string() : v.AsString();
}

std::string TIBDBExtract::Str(TDACQuery& Q, const std::string& Column) {
    // The text is trimmed, so a blank-padded name from the catalogue compares equal to the name it
    // stands for.
    return plat::Trim(RawStr(Q, Column));
}

Integer TIBDBExtract::Int(TDACQuery& Q, const std::string& Column, Integer Default) {
    TDACXSQLVAR& v = Q.FieldByName(Column);
    // Null gives Default instead of calling AsInteger on a null field.
    return v.IsNull() ? Default : v.AsInteger();
}

std::optional<Integer> TIBDBExtract::OptInt(TDACQuery& Q, const std::string& Column) {
    // Unlike Int, null is kept apart from 0, so a missing scale, subtype or precision can be
    // passed on as std::nullopt.
    TDACXSQLVAR& v = Q.FieldByName(Column);
    if (v.IsNull()) return std::nullopt;
    return v.AsInteger();
}

// ---------------------------------------------------------------------------------------------------------
// Helpers of the fields

namespace {

// Past the blanks and the /* */ and -- comments from At on: the server keeps those before a clause's word.
std::size_t PastBlanksAndComments(const std::string& Source, std::size_t At) {
    std::size_t i = At;
    const std::size_t n = Source.size();
    // Each turn passes a blank or a whole comment, so the loop ends with the text.
    while (i < n) {
        // Every byte at or below a space counts as a blank, tabs, line ends and control bytes
        // included.
        if (static_cast<unsigned char>(Source[i]) <= ' ') {
            ++i;
        } else if (Source.compare(i, 2, "/*") == 0) {
            const std::size_t end = Source.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (Source.compare(i, 2, "--") == 0) {
            const std::size_t end = Source.find('\n', i + 2);
            // A -- comment runs to its line end, and the newline is passed with it; without one,
            // it runs to the end of the text.
            i = end == std::string::npos ? n : end + 1;
        } else {
            break;
        }
    }
    return i;
}

// The word Word stands at At, as a whole word; case ignored.
bool WordAt(const std::string& Source, std::size_t At, const std::string& Word) {
    const std::size_t end = At + Word.size();
    // The word must fit in the text and must not run on into a name character. "CHECKED" is no
    // CHECK because 'E' follows, while "CHECK(" is one.
    return end <= Source.size() && plat::SameText(Source.substr(At, Word.size()), Word) &&
           (end == Source.size() ||
            !(std::isalnum(static_cast<unsigned char>(Source[end])) || Source[end] == '_' || Source[end] == '$'));
}

} // namespace

std::string TIBDBExtract::CheckCondition(const std::string& Source) {
    // For "  CHECK (VALUE > 0)", i is 2, the five letters are cut, and trimming gives "(VALUE >
    // 0)". A text not starting with CHECK, an empty one included, is only trimmed.
    const std::size_t i = PastBlanksAndComments(Source, 0);
    return plat::Trim(WordAt(Source, i, "CHECK") ? Source.substr(i + 5) : Source);
}

std::string TIBDBExtract::StripDefault(const std::string& Text) {
    // Either '=' or the word DEFAULT may lead, so "DEFAULT 'a'" and "= 'a'" both give "'a'". Any
    // other text is returned trimmed.
    std::size_t i = PastBlanksAndComments(Text, 0);
    if (i < Text.size() && Text[i] == '=')
        i += 1;
    else if (WordAt(Text, i, "DEFAULT"))
        i += 7;
    else
        return plat::Trim(Text);
    // The value alone, as a script's reader takes it: comments between the word and the value are no part of it.
    return plat::Trim(Text.substr(PastBlanksAndComments(Text, i)));
}

void TIBDBExtract::RefineNumericType(TFldData& Field, Integer ODSMajor, Integer ServerFieldType,
                                     std::optional<Integer> SubType, std::optional<Integer> Scale,
                                     std::optional<Integer> Precision) {
    // A missing subtype or scale counts as 0.
    const Integer sub = SubType.value_or(0);
    const Integer scale = Scale.value_or(0);
    // Before structure 10 no precision is kept; from 10 on, the stored precision is taken first.
    if (ODSMajor < 10) {
        Field.Precision = 0;
    } else {
        Field.Precision = Precision.value_or(0);
        const bool integral =
            Field.FieldType == ftcInteger || Field.FieldType == ftcBigInt || Field.FieldType == ftcSmallInt;
        // From structure 10 on, an integer type with a positive precision and subtype 1 or 2
        // becomes NUMERIC or DECIMAL with that precision. For example, subtype 2, precision 10 and
        // scale -2 give DECIMAL with precision 10 and scale 2.
        if (integral && Field.Precision > 0 && (sub == 1 || sub == 2)) {
            Field.FieldType = sub == 1 ? ftcNumeric : ftcDecimal;
            Field.Scale = -scale;
            return;
        }
    }
    // Otherwise only a negative scale makes the type exact. Server types 7, 8 and 27 then get
    // precision 4, 9 and 15, overwriting any precision set above, and other types keep theirs. For
    // example, type 8 with scale -2 and subtype 0 gives NUMERIC, precision 9, scale 2.
    if (scale < 0) {
        switch (ServerFieldType) {
        case 7:
            Field.Precision = 4;
            break;
        case 8:
            Field.Precision = 9;
            break;
        case 27:
            Field.Precision = 15;
            break;
        default:
            break;
        }
        Field.Scale = -scale;
        // With a nonzero subtype, the type chosen from the server type stays, and only the
        // precision and scale change.
        if (sub == 0) Field.FieldType = ftcNumeric;
    }
}

void TIBDBExtract::RefineNumericType(TFldData& Field, Integer ServerFieldType, std::optional<Integer> SubType,
                                     std::optional<Integer> Scale, std::optional<Integer> Precision) {
    // This takes the structure read from the database; the other form is given it as an argument.
    RefineNumericType(Field, ODSMajor(), ServerFieldType, SubType, Scale, Precision);
}

// ---------------------------------------------------------------------------------------------------------
// Query texts

namespace {

using sql::Lines;

const char* const CharSetSQL = "select RDB$CHARACTER_SET_NAME, RDB$DESCRIPTION from Rdb$DataBase";

// System functions are left out, and a null flag counts as a user object, as in the other
// catalogue queries here.
const char* const FunctionsSQL = "select * from rdb$Functions where (rdb$system_flag<>1 or rdb$system_flag is null) "
                                 "order by Rdb$Function_Name ";

std::string FunctionArgumentsSQL(Integer ODS) {
    // Before structure 10 the precision column is a null SmallInt under the same name, so one
    // reader serves every structure.
    return Lines({"Select A.Rdb$Field_Type, A.Rdb$Field_Length, A.Rdb$Field_Scale,",
                  "A.Rdb$Field_Sub_Type, A.Rdb$Character_Set_ID, A.Rdb$Mechanism,", "A.Rdb$Argument_Position,",
                  ODS >= 10 ? "A.Rdb$Field_Precision," : "Cast(Null as SmallInt) Rdb$Field_Precision,",
                  "(Select C.RDB$Character_Set_Name from Rdb$Character_Sets C",
                  "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Character_Set_Name,",
                  "(Select C.RDB$Bytes_Per_Character from Rdb$Character_Sets C",
                  "where C.Rdb$Character_Set_ID=A.Rdb$Character_Set_ID) RDB$Bytes_Per_Character",
                  "from Rdb$Function_Arguments A", "where A.Rdb$Function_Name=:FUNCTION_NAME",
                  "Order by A.Rdb$Argument_Position"});
}

// The character set and collation names come from correlated subqueries, so a domain without
// either still has its row. Generated type rows named RDB$... are left out along with the system
// ones.
const char* const DomainsSQL =
    "select F.*, (Select C.Rdb$Character_Set_Name from Rdb$Character_Sets C where "
    "C.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) RDB$CHARACTER_SET_NAME, (Select C1.Rdb$Collation_Name from "
    "Rdb$Collations C1 where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID and "
    "C1.Rdb$Collation_ID=F.Rdb$Collation_ID) RDB$COLLATION_NAME from RDB$fields F where (F.rdb$system_flag<>1 or "
    "F.rdb$system_flag is null) and (F.rdb$field_name not like 'RDB$%') order by F.rdb$field_name ";

// The relation's kind (4 and 5: the global temporary tables) came with structure 11.1; it is read from 12 on, the
// reader knowing only the major number.
std::string TablesSQL(Integer ODS) {
    return std::string("select RDB$Relation_Name, rdb$description, RDB$EXTERNAL_FILE, ") +
           (ODS >= 12 ? "RDB$RELATION_TYPE" : "Cast(Null as SmallInt) RDB$RELATION_TYPE") +
           " from rdb$relations where (rdb$system_flag <> 1 or Rdb$System_Flag is null) and Rdb$View_BLR is null "
           "order by rdb$relation_name ";
}

// The bounds of every array, in dimension order; few rows, read at once.
std::string DimensionsSQL() {
    // Rows are sorted by field and then by dimension, so each source's bounds arrive in order.
    return Lines({"select RDB$FIELD_NAME, RDB$LOWER_BOUND, RDB$UPPER_BOUND from RDB$FIELD_DIMENSIONS",
                  "order by RDB$FIELD_NAME, RDB$DIMENSION"});
}

std::string TableFieldsSQL(Integer ODS) {
    // R is the column and F its type row. The F_ aliases keep the type's length, default,
    // collation and validation apart from the column's own, and ExtractTables compares the two.
    return Lines({"Select R.Rdb$Field_Name, R.rdb$field_position,",
                  "R.Rdb$default_Value,R.Rdb$default_source,",
                  " R.Rdb$null_flag, R.Rdb$collation_ID,",
                  "F.Rdb$Character_Set_ID F_Character_Set_ID,",
                  "R.Rdb$DESCRIPTION,",
                  "F.Rdb$field_name F_Fld_Name,",
                  "F.Rdb$field_type,",
                  "F.Rdb$field_length F_Fld_length,",
                  "F.Rdb$character_length F_chr_length,",
                  "F.Rdb$field_sub_type F_Fld_sub_type,",
                  "F.Rdb$Segment_Length F_Segment_Length,",
                  "F.Rdb$VALIDATION_Source F_VALIDATION_SOURCE,",
                  "F.Rdb$default_Value F_DEFAULT_VALUE,",
                  "F.Rdb$default_Source F_DEFAULT_SOURCE,",
                  "F.Rdb$COMPUTED_Source,",
                  ODS >= 10 ? "F.RDB$FIELD_PRECISION," : "Cast(Null as SmallInt) RDB$FIELD_PRECISION,",
                  "F.Rdb$Field_Scale F_Field_Scale,",
                  "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
                  "where C1.Rdb$Collation_ID=R.Rdb$Collation_ID",
                  "and C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Collation_Name,",
                  "F.Rdb$Collation_ID F_Collation_ID,",
                  "(Select C3.Rdb$Collation_Name from Rdb$Collations C3",
                  "where C3.Rdb$Collation_ID=F.Rdb$Collation_ID",
                  "and C3.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) F_Collation_Name,",
                  "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
                  "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
                  "from rdb$Relation_Fields R, RDB$FIELDS F",
                  "where R.Rdb$Relation_Name = :RDB$RELATION_NAME and F.rdb$field_name=R.Rdb$field_source",
                  "order by R.rdb$field_position, R.rdb$field_name"});
}

// Views are the relations with a view BLR, and only those whose flags equal 1 are read.
const char* const ViewsSQL = "select R.Rdb$Relation_Name, R.Rdb$View_Source, R.Rdb$Description from Rdb$Relations R "
                             "where (R.Rdb$System_Flag <> 1 or R.Rdb$System_Flag is Null) and not R.Rdb$View_BLR is "
                             "null and R.Rdb$Flags = 1 Order by R.Rdb$Relation_Name ";

std::string ViewFieldsSQL() {
    return Lines({"Select R.Rdb$Field_Name, R.Rdb$Field_Position, R.Rdb$Field_Source", "from Rdb$Relation_Fields R",
                  "where R.Rdb$Relation_Name = :NAME", "order by R.Rdb$Field_Position, R.Rdb$Field_Name"});
}

std::string ViewSourceSQL() {
    // This lists every relation with a column of that generated source; ExtractViews takes the
    // first one that is a table.
    return Lines({"Select Rdb$Relation_Name, Rdb$Field_Name", "from Rdb$Relation_Fields",
                  "where Rdb$Field_Source = :FIELD_SOURCE"});
}

// System generators are left out here; a row that still carries a nonzero flag is skipped by the
// step.
const char* const GeneratorsSQL = "select * from rdb$generators where (Rdb$System_Flag <> 1 or Rdb$System_Flag is "
                                  "Null) order by rdb$generator_name ";

const char* const ProceduresSQL = "select * from rdb$procedures where (Rdb$System_Flag <> 1 or Rdb$System_Flag is "
                                  "Null) order by rdb$procedure_name ";

// Every procedure's parameters in one query: asked per procedure, the server scans the whole parameter table
// each time on Firebird 3 (its index leads with the package name), which grows with the square of the schema.
// A packaged procedure may share a standalone one's name: its parameters are left out. A parameter's domain,
// TYPE OF, TYPE OF COLUMN and NOT NULL of its own came with structure 11; read from structure 12. Its default
// came with structure 11.
std::string ProcedureParamsSQL(Integer ODS) {
    // Rows are sorted by procedure, then by parameter type and number, which is the order
    // ExtractProcedures relies on to fill each list.
    return Lines({"select P.RDB$PROCEDURE_NAME,",
                  "P.RDB$PARAMETER_NAME,",
                  "P.RDB$PARAMETER_TYPE,",
                  "P.RDB$PARAMETER_NUMBER,",
                  "P.RDB$DESCRIPTION,",
                  "P.RDB$FIELD_SOURCE,",
                  ODS >= 11 ? "P.RDB$DEFAULT_SOURCE," : "Cast(Null as VarChar(1)) RDB$DEFAULT_SOURCE,",
                  ODS >= 12 ? "P.RDB$NULL_FLAG, P.RDB$PARAMETER_MECHANISM, P.RDB$RELATION_NAME, P.RDB$FIELD_NAME,"
                            : "Cast(Null as SmallInt) RDB$NULL_FLAG, Cast(Null as SmallInt) RDB$PARAMETER_MECHANISM, "
                              "Cast(Null as Char(31)) RDB$RELATION_NAME, Cast(Null as Char(31)) RDB$FIELD_NAME,",
                  "F.RDB$FIELD_TYPE F_FLD_TYPE,",
                  "F.RDB$FIELD_LENGTH F_FLD_LENGTH,",
                  "F.RDB$CHARACTER_LENGTH F_CHR_LENGTH,",
                  "F.RDB$FIELD_SUB_TYPE F_FLD_SUB_TYPE,",
                  "F.RDB$SEGMENT_LENGTH F_SEGMENT_LENGTH,",
                  ODS >= 10 ? "F.RDB$FIELD_PRECISION F_FLD_PRECISION," : "Cast(Null as SmallInt) F_FLD_PRECISION,",
                  "F.RDB$FIELD_SCALE F_FLD_SCALE,",
                  "F.RDB$Character_Set_ID,",
                  "F.RDB$Collation_ID,",
                  "(Select C1.Rdb$Collation_Name from Rdb$Collations C1",
                  "where C1.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID",
                  "and C1.Rdb$Collation_ID=F.Rdb$Collation_ID) Rdb$Collation_Name,",
                  "(Select C2.Rdb$Character_Set_Name from Rdb$Character_Sets C2",
                  "where C2.Rdb$Character_Set_ID=F.Rdb$Character_Set_ID) Rdb$Character_Set_Name",
                  "from rdb$procedure_parameters P, rdb$fields F",
                  ODS >= 12 ? "where F.rdb$field_name=P.rdb$field_source and P.rdb$package_name is null"
                            : "where F.rdb$field_name=P.rdb$field_source",
                  "Order by P.rdb$procedure_name, P.rdb$parameter_type, P.rdb$parameter_number"});
}

// System triggers and triggers listed in RDB$CHECK_CONSTRAINTS are left out, and the rest are
// sorted by name.
const char* const TriggersSQL = "select * from rdb$triggers T where (T.rdb$system_flag <> 1 or T.rdb$system_flag is "
                                "Null) and NOT EXISTS (SELECT * FROM RDB$CHECK_CONSTRAINTS CHK WHERE "
                                "T.RDB$TRIGGER_NAME = CHK.RDB$TRIGGER_NAME) order by T.rdb$trigger_name ";

// Indices behind a relation constraint are left out, as are those named RDB$...; uniques and keys
// have steps of their own.
const char* const IndicesSQL = "Select * from RDB$Indices I where Not Exists (select RC.Rdb$Constraint_Name from "
                               "Rdb$Relation_Constraints RC where RC.Rdb$Index_Name=I.Rdb$Index_Name) and "
                               "I.rdb$index_name not like 'RDB$%' Order By I.rdb$index_name ";

std::string IndexSegmentsSQL() {
    // The query gives one row per segment in column order, bound by the index name.
    return Lines(
        {"select * from rdb$index_segments", "where rdb$index_name=:RDB$INDEX_NAME", "order by rdb$field_position"});
}

std::string ExceptionsSQL() {
    // Only a flag of 0 or null is read, so any nonzero flag, not just 1, is left out.
    return Lines({"select * from rdb$exceptions", "where (rdb$system_flag = 0 or rdb$system_flag is null)",
                  "order by rdb$exception_name"});
}

// A row of a Firebird 3 system object: neither 0 nor null in RDB$SYSTEM_FLAG.
bool SystemRow(TDACQuery& Q) {
    TDACXSQLVAR& flag = Q.FieldByName("RDB$SYSTEM_FLAG");
    // An absent RDB$SYSTEM_FLAG column is not allowed for; only the generator and trigger steps
    // call this.
    return !flag.IsNull() && flag.AsInteger() != 0;
}

std::string Unquoted(const std::string& Text) {
    std::string s = Text;
    // One pair of enclosing double quotes is dropped before trimming, so a quoted "0" compares
    // equal to 0, while a lone quote stays.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return plat::Trim(s);
}

} // namespace

std::vector<TLiveQueryText> TIBDBExtract::ObjectQueryTexts(Integer ODS) {
    // These are the named texts of the object queries for structure ODS, in step order.
    return {{"character set", CharSetSQL},
            {"functions", FunctionsSQL},
            {"function arguments", FunctionArgumentsSQL(ODS)},
            {"domains", DomainsSQL},
            {"dimensions", DimensionsSQL()},
            {"tables", TablesSQL(ODS)},
            {"table fields", TableFieldsSQL(ODS)},
            {"views", ViewsSQL},
            {"view fields", ViewFieldsSQL()},
            {"view field source", ViewSourceSQL()},
            {"generators", GeneratorsSQL},
            {"procedures", ProceduresSQL},
            {"procedure parameters", ProcedureParamsSQL(ODS)},
            {"triggers", TriggersSQL},
            {"indices", IndicesSQL},
            {"index segments", IndexSegmentsSQL()},
            {"exceptions", ExceptionsSQL()}};
}

std::vector<TLiveQueryText> TIBDBExtract::QueryTexts(Integer ODSMajor) {
    // The object texts come first, then the key texts, then the texts of the kinds that are not
    // read.
    std::vector<TLiveQueryText> texts = ObjectQueryTexts(ODSMajor);
    std::vector<TLiveQueryText> keys = KeyQueryTexts(ODSMajor);
    texts.insert(texts.end(), keys.begin(), keys.end());
    std::vector<TLiveQueryText> unread = UnreadQueryTexts(ODSMajor);
    texts.insert(texts.end(), unread.begin(), unread.end());
    return texts;
}

// ---------------------------------------------------------------------------------------------------------
// Steps 0-9

void TIBDBExtract::ExtractCharSet() {
    OpenMain(CharSetSQL);
    // The database has a single row. An empty result leaves the character set and description as
    // they were.
    if (!Query()->Eof()) {
        Objs().DbCharSet = Str(*Query(), "RDB$CHARACTER_SET_NAME");
        Objs().DbDescription = RawStr(*Query(), "RDB$DESCRIPTION");
    }
    CloseMain();
}

// The type of a function's result or argument from a row of the argument query.
void TIBDBExtract::ReadArgumentType(TDACQuery& Q, TFldData& Field) {
    const Integer type = Int(Q, "RDB$FIELD_TYPE");
    Field.ServerType = type;
    // The field type comes from the server type before the numeric refinement below adjusts it.
    Field.FieldType = Field.TypeFromServerType(type);
    Field.FieldSize = Int(Q, "RDB$FIELD_LENGTH");
    Field.Length = Field.FieldSize;
    if (Field.FieldType == ftcVarChar || Field.FieldType == ftcChar || Field.FieldType == ftcCString)
        Field.Length = Field.FieldSize / std::max<Integer>(1, Int(Q, "RDB$BYTES_PER_CHARACTER"));
    RefineNumericType(Field, type, OptInt(Q, "RDB$FIELD_SUB_TYPE"), OptInt(Q, "RDB$FIELD_SCALE"),
                      OptInt(Q, "RDB$FIELD_PRECISION"));
    Field.SubType = Int(Q, "RDB$FIELD_SUB_TYPE");
    // Arguments get no collation: id 0 and an empty name.
    Field.SetCharsetCollate(Int(Q, "RDB$CHARACTER_SET_ID"), Str(Q, "RDB$CHARACTER_SET_NAME"), 0, "");
}

void TIBDBExtract::ExtractFunctions() {
    LogLine("Extract functions...");
    TObjs& objs = Objs();
    // One argument query is made for the whole step and run again for each function with its name
    // bound.
    std::unique_ptr<TCIBQuery> args = StepQuery();
    args->SetSQLText(FunctionArgumentsSQL(ODSMajor()));
    TDACQuery& q = *Query();
    OpenMain(FunctionsSQL);
    while (!q.Eof()) {
        // Stored and packaged functions have no module; they are not external functions. A packaged one is
        // named by its package's warning.
        if (IsNull(q, "RDB$MODULE_NAME")) {
            // Structures without packages have no package column, and there a function with no
            // module is always warned of.
            if (!HasColumn(q, "RDB$PACKAGE_NAME") || IsNull(q, "RDB$PACKAGE_NAME"))
                Warning(Engine(q, "Stored") + " function not read: " + Str(q, "RDB$FUNCTION_NAME"));
            // Skipped rows move on with Next, not NextRow, so they are not logged, and a stop is
            // only seen at the next function that is read.
            q.Next();
            continue;
        }
        // Owned here until it is added: the argument query below may fail.
        auto owned = std::make_unique<TUdfData>(&objs);
        TUdfData* udf = owned.get();
        udf->ObjName = Str(q, "RDB$FUNCTION_NAME");
        udf->EntryPoint = Str(q, "RDB$ENTRYPOINT");
        udf->ModuleName = Str(q, "RDB$MODULE_NAME");
        // Descriptions are kept as stored: a run of quotes in the catalogue is the user's own text.
        udf->Description = RawStr(q, "RDB$DESCRIPTION");
        // This is the position of the return value; the argument row at this position types the
        // result.
        const Integer returns = Int(q, "RDB$RETURN_ARGUMENT");
        args->ParamByName("FUNCTION_NAME").SetAsString(udf->ObjName);
        args->ExecQuery();
        while (!args->Eof()) {
            const Integer position = Int(*args, "RDB$ARGUMENT_POSITION");
            const Integer mechanism = Int(*args, "RDB$MECHANISM");
            // The row at the return position types the result. Mechanism -1 sets FreeIt, 0 sets
            // ByValue and 2 sets ByDescriptor, and ParamNo is set only for a nonzero position.
            if (position == returns) {
                TFldData& result = *udf->Result;
                ReadArgumentType(*args, result);
                if (mechanism == -1) udf->FreeIt = true;
                if (mechanism == 0) result.ByValue = true;
                if (mechanism == 2) result.ByDescriptor = true;
                if (returns != 0) result.ParamNo = returns;
            }
            // With a return position of 0, that row is the result alone. With a nonzero one, for
            // example 2, the row at 2 is both the result and the second argument.
            if (position != 0) {
                TFldData* argument = udf->AddArgument("");
                ReadArgumentType(*args, *argument);
                if (mechanism == 2) argument->ByDescriptor = true;
                // Declared with NULL: passed by reference, a null as a null pointer.
                if (mechanism == 5) argument->PassNull = true;
            }
            args->Next();
        }
        // The query is closed before the next function binds its name.
        args->Close();
        // The function is added only after all its arguments are read, so a failing argument query
        // frees it through owned.
        AddOwned(objs.Udf, std::move(owned));
        if (!NextRow(q, udf->ObjName)) break;
    }
    CloseMain();
}

// The type, sizes, character set and collation of a domain, column or parameter.
void TIBDBExtract::ReadFieldType(TFldData& Field, Integer ServerType, std::optional<Integer> SubType,
                                 std::optional<Integer> Scale, std::optional<Integer> Precision) {
    Field.ServerType = ServerType;
    Field.FieldType = Field.TypeFromServerType(ServerType);
    // Below structure 10 the precision is passed as nullopt, so it counts as 0.
    RefineNumericType(Field, ServerType, SubType, Scale, ODSMajor() >= 10 ? Precision : std::nullopt);
    Field.SubType = SubType.value_or(0);
    // Named as the script reader names them: a parameter's type is compared as written.
    if (Field.FieldType == ftcBlob && Field.SubType == 1) Field.SubTypeName = "TEXT";
    if (Field.FieldType == ftcBlob && Field.SubType == 2) Field.SubTypeName = "BLR";
}

void TIBDBExtract::ReadDimensions() {
    // The map is rebuilt on each call. It runs on the main query before the domain query opens,
    // and the tables step reads the map afterwards.
    FDimensions.clear();
    std::unordered_map<std::string, std::vector<TArrayBound>> bounds;
    OpenMain(DimensionsSQL());
    TDACQuery& q = *Query();
    while (!q.Eof()) {
        // Because the rows come sorted by field and dimension, each source's list is in dimension
        // order.
        bounds[Str(q, "RDB$FIELD_NAME")].emplace_back(Int(q, "RDB$LOWER_BOUND"), Int(q, "RDB$UPPER_BOUND"));
        q.Next();
    }
    CloseMain();
    // Sources with no rows get no entry, and DimensionsOf turns a missing entry into an empty
    // string.
    for (const auto& [source, dimensions] : bounds) FDimensions[source] = ArrayDimensionsText(dimensions);
}

std::string TIBDBExtract::DimensionsOf(const std::string& FieldSource) const {
    const auto hit = FDimensions.find(FieldSource);
    // An empty result means the source is not an array.
    return hit == FDimensions.end() ? std::string() : hit->second;
}

void TIBDBExtract::ExtractDomains() {
    LogLine("Extract domains...");
    // Dimensions are read first; both the map and the domain query use the main query, one after
    // the other.
    ReadDimensions();
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(DomainsSQL);
    while (!q.Eof()) {
        auto* domain = new TDmnData(&objs);
        domain->SetObjCreated(true);
        TFldData& f = *domain->FieldData;
        domain->ObjName = Str(q, "RDB$FIELD_NAME");
        f.ObjName = domain->ObjName;
        ReadFieldType(f, Int(q, "RDB$FIELD_TYPE"), OptInt(q, "RDB$FIELD_SUB_TYPE"), OptInt(q, "RDB$FIELD_SCALE"),
                      OptInt(q, "RDB$FIELD_PRECISION"));
        // The default source is kept without its leading DEFAULT or '='.
        f.DefaultValue = StripDefault(RawStr(q, "RDB$DEFAULT_SOURCE"));
        f.FieldSize = Int(q, "RDB$FIELD_LENGTH");
        f.Length = Int(q, "RDB$CHARACTER_LENGTH");
        f.ComputedSource = Str(q, "RDB$COMPUTED_SOURCE");
        // The domain is nullable unless the null flag reads nonzero.
        f.Nullable = Int(q, "RDB$NULL_FLAG") == 0;
        if (f.SubType == 1) f.SubTypeName = "TEXT";
        if (f.SubType == 2) f.SubTypeName = "BLR";
        f.SegmentSize = Int(q, "RDB$SEGMENT_LENGTH");
        f.SetCharsetCollate(Int(q, "RDB$CHARACTER_SET_ID"), Str(q, "RDB$CHARACTER_SET_NAME"),
                            Int(q, "RDB$COLLATION_ID"), Str(q, "RDB$COLLATION_NAME"));
        domain->Description = RawStr(q, "RDB$DESCRIPTION");
        // The CHECK word is cut from the validation, and an empty validation gives an empty check.
        f.Check = CheckCondition(RawStr(q, "RDB$VALIDATION_SOURCE"));
        f.Dimensions = DimensionsOf(domain->ObjName);
        objs.AddObj(objs.Dmn, domain->ObjName, domain);
        if (!NextRow(q, domain->ObjName)) break;
    }
    CloseMain();
}

void TIBDBExtract::ExtractTables() {
    LogLine("Extract tables...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> fields = StepQuery();
    fields->SetSQLText(TableFieldsSQL(ODSMajor()));
    // The query is prepared once; each table binds its name into parameter 0 and runs it again.
    fields->Prepare();
    TDACQuery& q = *Query();
    TDACQuery& fq = *fields;
    OpenMain(TablesSQL(ODSMajor()));
    while (!q.Eof()) {
        auto* table = new TTblData(&objs);
        table->ObjName = Str(q, "RDB$RELATION_NAME");
        const std::string description = RawStr(q, "RDB$DESCRIPTION");
        // An empty description leaves the table's description as made.
        if (!description.empty()) table->Description = description;
        table->ExternalFile = RawStr(q, "RDB$EXTERNAL_FILE");
        // 4 and 5: the global temporary tables, their rows kept for the connection or for the transaction.
        const Integer kind = Int(q, "RDB$RELATION_TYPE");
        if (kind == 4 || kind == 5) {
            table->GlobalTemporary = true;
            table->OnCommit = kind == 4 ? ocPreserveRows : ocDeleteRows;
        }
        objs.AddObj(objs.Tbl, table->ObjName, table);
        // The name is bound untrimmed, exactly as the catalogue row holds it.
        fields->Params().Vars(0).SetAsString(RawStr(q, "RDB$RELATION_NAME"));
        fields->ExecQuery();
        // Position counts the columns 0, 1, 2 in query order; ServerPosition keeps the stored
        // position.
        Integer position = 0;
        while (!fq.Eof()) {
            TFldData& f = *table->AddField(Str(fq, "RDB$FIELD_NAME"));
            const std::string source = Str(fq, "F_FLD_NAME");
            f.DomainName = source;
            f.ServerPosition = Int(fq, "RDB$FIELD_POSITION");
            f.Position = position++;
            ReadFieldType(f, Int(fq, "RDB$FIELD_TYPE"), OptInt(fq, "F_FLD_SUB_TYPE"), OptInt(fq, "F_FIELD_SCALE"),
                          OptInt(fq, "RDB$FIELD_PRECISION"));
            f.Description = RawStr(fq, "RDB$DESCRIPTION");
            // A column with its own default value takes its own default source; otherwise it takes
            // the type row's. For example, a column of a domain with DEFAULT 0 and no default of
            // its own gets "0", which the domain comparison below then clears.
            f.DefaultValue = IsNull(fq, "RDB$DEFAULT_VALUE") ? StripDefault(RawStr(fq, "F_DEFAULT_SOURCE"))
                                                             : StripDefault(RawStr(fq, "RDB$DEFAULT_SOURCE"));
            f.Nullable = Int(fq, "RDB$NULL_FLAG") == 0;
            f.Check = CheckCondition(RawStr(fq, "F_VALIDATION_SOURCE"));
            f.Dimensions = DimensionsOf(source);
            f.ComputedSource = Str(fq, "RDB$COMPUTED_SOURCE");
            f.SegmentSize = Int(fq, "F_SEGMENT_LENGTH");
            f.FieldSize = Int(fq, "F_FLD_LENGTH");
            f.Length = Int(fq, "F_CHR_LENGTH");
            // A type name beginning RDB$, in any case, is a generated type row, not a user domain.
            const bool plainType = plat::UpperCase(source.substr(0, 4)) == "RDB$";
            const bool ownCollation = !IsNull(fq, "RDB$COLLATION_ID");
            // A plain column whose type was changed holds its collation in its type's row alone.
            const bool typeCollation = plainType && !ownCollation;
            f.SetCharsetCollate(Int(fq, "F_CHARACTER_SET_ID"), Str(fq, "RDB$CHARACTER_SET_NAME"),
                                Int(fq, typeCollation ? "F_COLLATION_ID" : "RDB$COLLATION_ID"),
                                Str(fq, typeCollation ? "F_COLLATION_NAME" : "RDB$COLLATION_NAME"));
            // A column of a domain that names its set's default collation against the domain's own: kept, or the
            // column would take the domain's.
            if (!plainType && ownCollation && f.Collation.empty() && f.IsTextType() &&
                Int(fq, "RDB$COLLATION_ID") != Int(fq, "F_COLLATION_ID")) {
                // Only the column's own collation is kept here, so the column does not take the
                // domain's collation.
                f.CollationId = Int(fq, "RDB$COLLATION_ID");
                f.Collation = Str(fq, "RDB$COLLATION_NAME");
            }
            if (!plainType) {
                // Typed by a user domain: the domain gives type, check and (when equal) the default.
                if (Integer at = -1; objs.Dmn.Find(source, at)) {
                    // The comparison knows a domain-typed field by its index in the domain list.
                    f.DomainIndex = at;
                    // The domain is taken by the index Find returned, the same one stored in
                    // DomainIndex.
                    const TDmnData* domain = objs.Dmn.ObjectAs<TDmnData>(at);
                    const std::string own = Unquoted(f.DefaultValue);
                    // A default equal to the domain's once quotes are dropped is cleared, so only
                    // a column's own different default remains.
                    if (!own.empty() && own == Unquoted(domain->FieldData->DefaultValue)) f.DefaultValue = "";
                } else {
                    // A missing domain is reported, but the column is still typed as a domain
                    // below.
                    ErrorMessage("Domain: " + source + " not found for: " + table->ObjName + "(" + f.ObjName + ").");
                }
                // The check and the array bounds belong to the domain, so they are cleared on a
                // domain-typed column.
                f.FieldType = ftcDomain;
                f.Check = "";
                f.Dimensions.clear();
            } else {
                // A column of a generated type keeps no domain name.
                f.DomainName.clear();
            }
            fq.Next();
        }
        // The field query is closed before the next table runs it again.
        fq.Close();
        if (!NextRow(q, table->ObjName)) break;
    }
    CloseMain();
}

void TIBDBExtract::ExtractViews() {
    LogLine("Extract views...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> fields = StepQuery();
    fields->SetSQLText(ViewFieldsSQL());
    // There are two side queries: one for a view's columns, and one for the relations sharing a
    // generated column source.
    std::unique_ptr<TCIBQuery> sources = StepQuery();
    sources->SetSQLText(ViewSourceSQL());
    TDACQuery& q = *Query();
    OpenMain(ViewsSQL);
    while (!q.Eof()) {
        auto owned = std::make_unique<TViwData>(&objs);
        TViwData* view = owned.get();
        view->ObjName = Str(q, "RDB$RELATION_NAME");
        view->Description = RawStr(q, "RDB$DESCRIPTION");
        view->SelectText = Str(q, "RDB$VIEW_SOURCE");
        // In the collection before its columns are asked for: a failing query must neither leak the view nor
        // leave the tables' dependency entries pointing at a view freed with it.
        AddOwned(objs.Viw, std::move(owned));
        // The view is logged here, because this loop ends with Next, not NextRow.
        if (ShowFullLog) LogLine("---" + view->ObjName);
        fields->ParamByName("NAME").SetAsString(view->ObjName);
        fields->ExecQuery();
        while (!fields->Eof()) {
            TFldData& column = *view->AddColumn(Str(*fields, "RDB$FIELD_NAME"));
            const std::string source = Str(*fields, "RDB$FIELD_SOURCE");
            // A source containing RDB$ anywhere, in upper case, is taken as generated.
            if (source.find("RDB$") != std::string::npos) {
                // Table and view columns share the generated source: only a table's row names the dependency.
                sources->ParamByName("FIELD_SOURCE").SetAsString(source);
                sources->ExecQuery();
                while (!sources->Eof()) {
                    // The first relation that is a table gives the dependency, and no further rows
                    // are read.
                    if (TTblData* table = objs.FindTable(Str(*sources, "RDB$RELATION_NAME"))) {
                        AddDependencyOnce(view, table, Str(*sources, "RDB$FIELD_NAME"));
                        break;
                    }
                    sources->Next();
                }
                sources->Close();
            } else {
                // As for table columns, only a user domain is kept as the column's domain.
                column.DomainName = source;
                // A domain that is not found adds no dependency, but the column keeps its domain
                // name.
                if (TDmnData* domain = objs.FindDomain(source)) AddDependencyOnce(view, domain, "");
            }
            fields->Next();
        }
        fields->Close();
        // The stop check comes after the view's columns, so the last view read is whole.
        ProcessAppMessages();
        if (Stopped()) break;
        q.Next();
    }
    CloseMain();
}

void TIBDBExtract::ExtractGenerators() {
    LogLine("Extract generators...");
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(GeneratorsSQL);
    // Generators have descriptions from structure 11 on.
    const bool described = HasColumn(q, "RDB$DESCRIPTION");
    while (!q.Eof()) {
        // Identity sequences belong to their columns.
        if (SystemRow(q)) {
            q.Next();
            continue;
        }
        auto* generator = new TGnrData(&objs);
        generator->ObjName = Str(q, "RDB$GENERATOR_NAME");
        if (described) generator->Description = RawStr(q, "RDB$DESCRIPTION");
        // The generator is added as soon as it is made; nothing in between asks the server.
        objs.AddObj(objs.Gnr, generator->ObjName, generator);
        if (!NextRow(q, generator->ObjName)) break;
    }
    CloseMain();
}

void TIBDBExtract::ExtractProcedures() {
    LogLine("Extract procedures...");
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(ProceduresSQL);
    // Without the package column nothing is skipped as packaged.
    const bool packages = HasColumn(q, "RDB$PACKAGE_NAME");
    while (!q.Eof()) {
        // A packaged procedure is part of its package's body.
        if (packages && !IsNull(q, "RDB$PACKAGE_NAME")) {
            q.Next();
            continue;
        }
        // An external one has no body to write.
        if (const std::string engine = Engine(q, ""); !engine.empty()) {
            Warning(engine + " procedure not read: " + Str(q, "RDB$PROCEDURE_NAME"));
            q.Next();
            continue;
        }
        auto* procedure = new TPrcData(&objs);
        procedure->ObjName = Str(q, "RDB$PROCEDURE_NAME");
        procedure->Description = RawStr(q, "RDB$DESCRIPTION");
        // The body is stored trimmed.
        procedure->Body = Str(q, "RDB$PROCEDURE_SOURCE");
        objs.AddObj(objs.Prc, procedure->ObjName, procedure);
        if (!NextRow(q, procedure->ObjName)) break;
    }
    CloseMain();
    // The parameters of the procedures read, in order within each.
    OpenMain(ProcedureParamsSQL(ODSMajor()));
    // Rows come grouped by procedure, so the procedure found last is reused until the name
    // changes. Rows of procedures not read, such as external ones, find none and are passed over.
    TPrcData* procedure = nullptr;
    while (!q.Eof()) {
        const std::string owner = Str(q, "RDB$PROCEDURE_NAME");
        if (!procedure || procedure->ObjName != owner) procedure = objs.FindProcedure(owner);
        if (procedure) {
            const std::string name = Str(q, "RDB$PARAMETER_NAME");
            // Parameter type 0 is an input and any other is an output; the row order gives each
            // list its order.
            TFldData& p =
                Int(q, "RDB$PARAMETER_TYPE") == 0 ? *procedure->AddInParam(name) : *procedure->AddOutParam(name);
            const std::string description = RawStr(q, "RDB$DESCRIPTION");
            if (!description.empty()) p.Description = description;
            ReadFieldType(p, Int(q, "F_FLD_TYPE"), OptInt(q, "F_FLD_SUB_TYPE"), OptInt(q, "F_FLD_SCALE"),
                          OptInt(q, "F_FLD_PRECISION"));
            p.FieldSize = Int(q, "F_FLD_LENGTH");
            p.Length = Int(q, "F_CHR_LENGTH");
            p.SegmentSize = Int(q, "F_SEGMENT_LENGTH");
            p.SetCharsetCollate(Int(q, "RDB$CHARACTER_SET_ID"), Str(q, "RDB$CHARACTER_SET_NAME"),
                                Int(q, "RDB$COLLATION_ID"), Str(q, "RDB$COLLATION_NAME"));
            p.Nullable = Int(q, "RDB$NULL_FLAG") == 0;
            // Before structure 11 the default source is null and gives an empty default.
            p.DefaultValue = StripDefault(RawStr(q, "RDB$DEFAULT_SOURCE"));
            ReadParameterSource(objs, q, p);
        }
        // This loop uses Next, not NextRow, so no stop is seen while parameters are read.
        q.Next();
    }
    CloseMain();
}

// What a parameter is declared by beyond its type: TYPE OF COLUMN, or a user domain (mechanism 1: TYPE OF). Its
// type stays as read, so that it stands for the resolved type too.
void TIBDBExtract::ReadParameterSource(TObjs& Objs, TDACQuery& Q, TFldData& Param) {
    // TYPE OF COLUMN wins: a relation name ends the lookup before any domain is tried.
    if (!IsNull(Q, "RDB$RELATION_NAME")) {
        Param.TypeOfRelation = Str(Q, "RDB$RELATION_NAME");
        Param.TypeOfField = Str(Q, "RDB$FIELD_NAME");
        return;
    }
    const std::string source = Str(Q, "RDB$FIELD_SOURCE");
    Integer at = -1;
    // A generated source such as RDB$..., or a name not among the domains read, leaves the
    // parameter with its type as read.
    if (source.rfind("RDB$", 0) == 0 || !Objs.Dmn.Find(source, at)) return;
    Param.FieldType = ftcDomain;
    Param.DomainName = source;
    Param.DomainIndex = at;
    // Mechanism 1 marks TYPE OF, and any other value leaves it plainly the domain.
    Param.TypeOf = Int(Q, "RDB$PARAMETER_MECHANISM") == 1;
}

void TIBDBExtract::ExtractTriggers() {
    LogLine("Extract triggers...");
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(TriggersSQL);
    while (!q.Eof()) {
        const std::string name = Str(q, "RDB$TRIGGER_NAME");
        // The triggers of a view's check option are the server's.
        if (SystemRow(q)) {
            q.Next();
            continue;
        }
        // Database and DDL triggers have no table; the model has no place for them. An external trigger has no
        // body to write.
        if (IsNull(q, "RDB$RELATION_NAME")) {
            Warning(TableLessTriggerWarning(q.FieldByName("RDB$TRIGGER_TYPE").AsInt64(), name));
            q.Next();
            continue;
        }
        // The engine is looked for only after the table-less triggers have been warned of.
        if (const std::string engine = Engine(q, ""); !engine.empty()) {
            Warning(engine + " trigger not read: " + name);
            q.Next();
            continue;
        }
        auto* trigger = new TTrgData(&objs);
        trigger->ObjName = name;
        trigger->RelationName = Str(q, "RDB$RELATION_NAME");
        trigger->Body = Str(q, "RDB$TRIGGER_SOURCE");
        trigger->SourceBody = trigger->Body;
        trigger->Position = Int(q, "RDB$TRIGGER_SEQUENCE");
        // The trigger is active when its inactive flag reads 0.
        trigger->Active = Int(q, "RDB$TRIGGER_INACTIVE") == 0;
        trigger->Description = RawStr(q, "RDB$DESCRIPTION");
        trigger->TriggerType = Int(q, "RDB$TRIGGER_TYPE");
        // Only types 1 to 6 are split here. Odd types run before and even types after, and each
        // pair is one event. For example, 4 gives (4-1)/2 = 1, so after update. Other types leave
        // Timing and Events as constructed.
        if (trigger->TriggerType >= 1 && trigger->TriggerType <= 6) {
            static constexpr plat::Byte events[] = {teInsert, teUpdate, teDelete};
            trigger->Timing = trigger->TriggerType % 2 == 1 ? ttBefore : ttAfter;
            trigger->Events = events[(trigger->TriggerType - 1) / 2];
        }
        objs.AddObj(objs.Trg, trigger->ObjName, trigger);
        if (!NextRow(q, trigger->ObjName)) break;
    }
    CloseMain();
}

void TIBDBExtract::ExtractIndices() {
    LogLine("Extract indices...");
    TObjs& objs = Objs();
    std::unique_ptr<TCIBQuery> segments = StepQuery();
    segments->SetSQLText(IndexSegmentsSQL());
    TDACQuery& q = *Query();
    OpenMain(IndicesSQL);
    while (!q.Eof()) {
        auto* index = new TIdxData(&objs);
        index->ObjName = Str(q, "RDB$INDEX_NAME");
        // Any nonzero unique flag marks the index unique.
        index->Unique = Int(q, "RDB$UNIQUE_FLAG") != 0;
        index->TableName = Str(q, "RDB$RELATION_NAME");
        index->Description = RawStr(q, "RDB$DESCRIPTION");
        index->Active = Int(q, "RDB$INDEX_INACTIVE") == 0;
        // Only index type 1 is descending.
        index->Descending = Int(q, "RDB$INDEX_TYPE") == 1;
        index->ComputedBy = Str(q, "RDB$EXPRESSION_SOURCE");
        index->SegmentCount = Int(q, "RDB$SEGMENT_COUNT");
        objs.AddObj(objs.Idx, index->ObjName, index);
        // The segment query runs only for a positive segment count.
        if (index->SegmentCount > 0) {
            segments->ParamByName("RDB$INDEX_NAME").SetAsString(index->ObjName);
            segments->ExecQuery();
            while (!segments->Eof()) {
                index->AddSegment(Str(*segments, "RDB$FIELD_NAME"));
                segments->Next();
            }
            segments->Close();
        }
        if (!NextRow(q, index->ObjName)) break;
    }
    CloseMain();
}

void TIBDBExtract::SetConnectionCharSet(const std::string& Value) {
    TDACDatabase& db = *Database();
    // An active transaction is committed before the connection closes, and a new one starts after
    // it reopens, so later steps still read inside a transaction.
    if (Transaction()->Active()) Transaction()->Commit();
    db.Close();
    plat::TStrings& params = db.DBParams();
    const std::string line = "lc_cType=" + Value;
    // An existing lc_ctype line, matched in any case, is replaced in place; otherwise a line is
    // added. For example, "lc_ctype=UTF8" becomes "lc_cType=NONE".
    if (const Integer i = ParamLine(params, "lc_ctype"); i >= 0)
        params.SetStrings(i, line);
    else
        params.Add(line);
    db.Open();
    Transaction()->StartTransaction();
}

std::string TIBDBExtract::ConnectionCharSet() const {
    const plat::TStrings& params = Database()->DBParams();
    const Integer i = ParamLine(params, "lc_ctype");
    // The value after '=' is trimmed and upper-cased, so "lc_ctype= utf8" gives "UTF8". With no
    // such line the result is an empty string.
    return i < 0 ? std::string() : plat::UpperCase(plat::Trim(params[i].substr(params[i].find('=') + 1)));
}

void TIBDBExtract::ExtractExceptions() {
    LogLine("Extract exceptions...");
    // Messages are stored without a character set: only a NONE connection gives their bytes unchanged.
    const std::string charset = ConnectionCharSet();
    // An empty set counts as not NONE, so a connection with no lc_ctype line is switched too.
    if (charset != "NONE") SetConnectionCharSet("NONE");
    TObjs& objs = Objs();
    TDACQuery& q = *Query();
    OpenMain(ExceptionsSQL());
    while (!q.Eof()) {
        auto* exception = new TExcData(&objs);
        exception->ObjName = Str(q, "RDB$EXCEPTION_NAME");
        // The message is kept untrimmed, with its bytes exactly as the NONE connection returns
        // them.
        exception->Message = RawStr(q, "RDB$MESSAGE");
        exception->Description = RawStr(q, "RDB$DESCRIPTION");
        objs.AddObj(objs.Exc, exception->ObjName, exception);
        if (!NextRow(q, exception->ObjName)) break;
    }
    CloseMain();
    // The earlier set is restored only when there was one. A connection that had none keeps the
    // NONE line, and ExtractDatabase then records NONE as the text set.
    if (!charset.empty()) SetConnectionCharSet(charset);
}

} // namespace varenta
