// The comparison run: header, name matching, preparation and the 37 phases in their fixed order.
#include <algorithm>
#include <exception>
#include <iterator>
#include <optional>
#include <string>

#include "engine/compare/Varenta.h"
#include "engine/compare/internal/Phases.h"
#include "engine/model/DbObj.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "platform/text.h"

namespace varenta {

using namespace plat;

namespace {

using TPhaseProc = void (*)(TVarenta&);
using TRestoreDue = bool (*)(TVarenta&);

// One slot of the run. The order makes dependants emptied or dropped before what they use changes, and
// created or restored after it.
struct TPhaseSlot {
    const char* LogText;
    TCmpObjSetType Gate; // the slot runs when any of these kinds is compared
    TPhaseProc Proc;
    // A change of a compared kind may drop or empty objects of a kind that is not compared: the slot then runs
    // all the same while this says it has such objects to write back, and its phase writes only those.
    TRestoreDue Restores = nullptr;
};

constexpr TCmpObjSetType AnyKey{coPrimaryKey, coForeignKey, coUnique, coCheck};

// The slot of "Create views...", the only one whose failure does not end the run.
constexpr std::size_t GuardedViewSlot = 18;

constexpr TPhaseSlot PhaseSlots[] = {
    {"Drop constraints...", AnyKey, DropConstraints},
    {"Create domains...", {coDomain}, CreateDomains},
    {"Create external functions...", {coFunction}, CreateFunctions},
    {"Empty dropped triggers...", {coTrigger}, EmptyDroppedTriggers},
    {"Drop procedures...", {coProcedure}, DropProcedures},
    {"Drop triggers...", {coTrigger}, DropTriggers},
    {"Drop indices...", {coIndex}, DropIndices},
    {"Drop views...", {coView}, DropViews},
    {"Alter external functions...", {coFunction}, AlterFunctions},
    {"Drop tables...", {coTable}, DropTables},
    {"Drop exceptions...", {coException}, DropExceptions},
    {"Drop external functions...", {coFunction}, DropFunctions},
    {"Alter domains...", {coDomain}, AlterDomains},
    {"Alter tables...", {coTable}, AlterTables},
    {"Add table fields...", {coTable}, AddTableFields, FieldsToRestore},
    {"Create tables...", {coTable}, CreateTables},
    {"Create procedures...", {coProcedure}, CreateProcedures},
    {"Drop domains...", {coDomain}, DropDomains},
    {"Create views...", {coView}, CreateViews, ViewsToRestore},
    {"Alter views...", {coView}, AlterViews},
    {"Create indices...", {coIndex}, CreateIndices, IndicesToRestore},
    {"Alter indices...", {coIndex}, AlterIndices},
    {"Create generators...", {coGenerator}, CreateGenerators},
    {"Create exceptions...", {coException}, CreateExceptions},
    {"Alter exceptions...", {coException}, AlterExceptions},
    {"Create constraints...", AnyKey, CreateConstraints, ConstraintsToRestore},
    {"Alter procedures...", {coProcedure}, AlterProcedures, ProceduresToRestore},
    {"Create triggers...", {coTrigger}, CreateTriggers},
    // Views and procedures that earlier slots had to drop or empty come back once everything they use exists.
    {"Restore views...", {coView}, CreateViews, ViewsToRestore},
    {"Alter triggers...", {coTrigger}, AlterTriggers, TriggersToRestore},
    {"Drop generators...", {coGenerator}, DropGenerators},
    {"Restore procedures...", {coProcedure}, RestoreProcedures, ProceduresToRestore},
    {"Update field position...", {coTable}, UpdateFieldPositions, PositionsToRestore},
    {"Drop grants...", {coGrant}, DropGrants},
    {"Create roles...", {coRole}, CreateRoles},
    {"Drop roles...", {coRole}, DropRoles},
    {"Create grants...", {coGrant}, CreateGrants, GrantsToRestore},
};
static_assert(std::size(PhaseSlots) == 37);
static_assert(PhaseSlots[GuardedViewSlot].Proc == CreateViews);

// The master's description of the database, when descriptions are compared and the target's differs.
void CompareDbDescription(TCustomVarenta& Tool) {
    const TCustomObjs* master = Tool.MObj();
    const TCustomObjs* target = Tool.TObj();
    TCustomSQLExec* exec = Tool.SQLExec();
    if (!master || !target || !exec || !Tool.CompareObjects.Contains(coDescription)) return;
    if (master->DbDescription != target->DbDescription)
        exec->AddDescription(master->DbDescription, dboDatabase, {}, {});
}

// A warning of a column's or a domain's type, length, set, collation or kind, which the script either changes or
// only shows; not one of a default, a check or a nullability of a domain.
bool IsTypeChange(const std::string& Warning) {
    if (Warning.starts_with("DataType conversion:") || Warning.starts_with("Table kind conversion:") ||
        Warning.starts_with("SimpleType > Domain conversion"))
        return true;
    if (!Warning.starts_with("Domain ")) return false;
    const std::size_t colon = Warning.rfind(": ");
    const std::string what = colon == std::string::npos ? Warning : Warning.substr(colon + 2);
    for (const char* kind :
         {" -> ", "conversion", "length alter", "CharSet difference", "Collation difference", "Blob "})
        if (what.find(kind) != std::string::npos) return true;
    return false;
}

// A type change is either in the script or only shown there: its warning says which, once the statements' kinds
// are final.
void MarkTypeChanges(TStringList& Warnings) {
    for (Integer i = 0; i < Warnings.Count(); ++i) {
        const TStatement* explained = Warnings.ObjectAs<TStatement>(i);
        if (!explained || !IsTypeChange(Warnings[i])) continue;
        Warnings.SetStrings(i, Warnings[i] + (explained->Typ == stComment ? " (left as a comment)" : " (written)"));
    }
}

} // namespace

void TVarenta::CompareDatabases() {
    TCustomObjs* master = MObj();
    TCustomObjs* target = TObj();
    if (!master || !target) return;

    // The counts of dropped data are taken during the run only: the counter lets go of the target at its end.
    struct TCounterDone {
        TDataCounter* Counter;
        ~TCounterDone() {
            if (Counter) Counter->Done();
        }
    } counterDone{DataCounter};

    TCustomSQLExec* exec = EnsureSQLExec();
    // The warnings point at statements of the list: they go with them.
    WrnScript().Clear();
    exec->Clear();
    const TScriptNames names(this);
    // The script is written in the target's dialect (0 when the target never set one: nothing is quoted).
    IBServerOptions().SQLDialect = static_cast<TIBSQLDialectType>(std::clamp(target->SqlDialect, 0, 255));
    DoLogNextLine("Compare objects...");

    MatchAllObjects(*master, *target);
    MatchAllObjects(*target, *master);
    master->InitDefinitions();
    target->InitDefinitions();

    PrepareFunctions(*this);
    PrepareDomains(*this);
    PrepareTables(*this);
    PrepareViews(*this);

    if (DatabaseType == dbInterBase) {
        WriteScriptHeader();
        CompareDbCharset(*this);
        CompareDbDescription(*this);
    }

    for (std::size_t slot = 0; slot < std::size(PhaseSlots); ++slot) {
        const TPhaseSlot& phase = PhaseSlots[slot];
        const bool compared = !(CompareObjects * phase.Gate).Empty();
        if (!compared && !(phase.Restores && phase.Restores(*this))) continue;
        DoLogNextLine(phase.LogText);
        if (slot != GuardedViewSlot) {
            phase.Proc(*this);
            continue;
        }
        // A view the server cannot take must not cost the rest of the script: the run reports it and goes on.
        try {
            phase.Proc(*this);
        } catch (const std::exception& e) {
            DoErrorMessage(ExceptionMessage(e));
        }
    }
    MarkTypeChanges(WrnScript());

    // The statement list may have been replaced by a handler during the run: add to the one in use.
    TCustomSQLExec* list = SQLExec();
    if (!list) return;
    for (const std::string& name : BareReservedNames()) {
        const std::string warning = BareReservedNameMessage(name);
        WrnScript().AddObject(warning, list->AddComment("/* " + CommentSafe(warning) + " */"));
    }
    list->AddComment("");
    if (RefusedNames().empty()) return;
    // A script with a name it cannot hold is no script: nothing of it is written or run.
    WrnScript().Clear();
    list->Clear();
    for (const std::string& name : RefusedNames()) DoErrorMessage(RefusedNameMessage(name));
}

void TVarenta::WriteScriptHeader() {
    TCustomObjs* target = TObj();
    TCustomSQLExec* exec = SQLExec();
    if (!target || !exec) return;

    if (!target->ServerVersion.empty())
        exec->AddComment("/* Server Version: " + CommentSafe(target->ServerVersion) +
                         ".  ODS Version: " + std::to_string(target->ODSMajorVersion) + "." +
                         std::to_string(target->ODSMinorVersion) + ". */");
    // The statements carry the master's texts (new objects, sources, descriptions): the connection reads them in
    // the set they are written in. The target's default set says nothing about them.
    const TCustomObjs* master = MObj();
    const std::string names = master ? master->TextCharSet : std::string();
    if (!names.empty()) exec->Add("SET NAMES " + names, StCharSet);
    if (target->SqlDialect == 2 || target->SqlDialect == 3)
        exec->Add("SET SQL DIALECT " + std::to_string(target->SqlDialect), stSet);
    const std::string connect = target->DbConnectStr();
    exec->AddConnect(connect);
    exec->DbCharSet = names;
    // The header's one point where a runner may take its connection data from the CONNECT it writes (a runner of
    // another kind may keep them). The runners here read each CONNECT again when they run it, so the values are
    // not used.
    std::string database, user, password, role;
    exec->ParseConnect(connect, database, user, password, role);
    if (!GenerateCOMMIT) exec->Add("SET AUTODDL ON", stSet);
}

namespace {

// The default set the script gives the target; none when it leaves the target's. An empty master set stands
// for NONE; a master of NONE leaves the target as it is.
std::optional<std::string> DbCharsetChange(const TCustomVarenta& Tool) {
    const TCustomObjs* master = Tool.MObj();
    const TCustomObjs* target = Tool.TObj();
    if (!Tool.IBServerOptions().DbCharsetCompare || !master || !target) return std::nullopt;
    const std::string& mset = master->DbCharSet;
    const std::string& tset = target->DbCharSet;
    if (mset == tset) return std::nullopt;
    if (mset.empty()) return tset != "NONE" ? std::optional<std::string>("NONE") : std::nullopt;
    if (mset != "NONE") return mset;
    return std::nullopt;
}

} // namespace

void CompareDbCharset(TCustomVarenta& Tool) {
    TCustomSQLExec* exec = Tool.SQLExec();
    const std::optional<std::string> set = DbCharsetChange(Tool);
    if (!exec || !set) return;
    std::string text;
    if (Tool.Fb3Forms())
        // Firebird 3 refuses writes to RDB$DATABASE; its DDL form changes the default for objects made later.
        text = "ALTER DATABASE SET DEFAULT CHARACTER SET " + *set;
    else
        text = "Update Rdb$DataBase Set Rdb$Character_Set_Name = " + (*set == "NONE" ? "Null" : QuoteStr(*set)) + ";";
    exec->Add(text, stStatement, {}, dboUnknown, odbUnknown, {}, {});
}

std::string TargetDbCharsetAfterCompare(const TCustomVarenta& Tool) {
    const TCustomObjs* target = Tool.TObj();
    if (!target) return {};
    const std::string set = DbCharsetChange(Tool).value_or(target->DbCharSet);
    return set.empty() ? std::string("NONE") : set;
}

std::string TCustomVarenta::TargetDbCharset() const {
    return TargetDbCharsetAfterCompare(*this);
}

void TVarenta::MatchObjects(const TStringList& Source, const TStringList& Other) {
    for (Integer i = 0; i < Source.Count(); ++i) {
        auto* obj = Source.ObjectAs<TDbObj>(i);
        if (!obj) continue;
        const Integer j = Other.IndexOf(Source.Strings(i));
        obj->RefObj = j >= 0 ? Other.ObjectAs<TDbObj>(j) : nullptr;
    }
}

void TVarenta::MatchAllObjects(TCustomObjs& A, TCustomObjs& B) {
    MatchObjects(A.Dmn, B.Dmn);
    MatchObjects(A.Tbl, B.Tbl);
    MatchObjects(A.Prc, B.Prc);
    MatchObjects(A.Trg, B.Trg);
    MatchObjects(A.Gnr, B.Gnr);
    MatchObjects(A.Exc, B.Exc);
    MatchObjects(A.Udf, B.Udf);
    MatchObjects(A.Viw, B.Viw);
    MatchObjects(A.Idx, B.Idx);
    MatchObjects(A.Rol, B.Rol);
    MatchObjects(A.Gnt, B.Gnt);
    MatchObjects(A.Ctr, B.Ctr);
}

} // namespace varenta
