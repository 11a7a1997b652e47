// The comparison tool's links, options, events and quoting.
#include "engine/compare/Varenta.h"

#include <algorithm>
#include <utility>

#include "engine/model/DBStructure.h"
#include "engine/model/Extract.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"

namespace varenta {

using namespace plat;

namespace {
const TEnumInfo& DatabaseTypeInfo() {
    // A function-local static is built once on first use, so the property list below can take it
    // while building its own static.
    static const TEnumInfo info{"TDatabaseType",
                                {"dbAbstract", "dbInterBase", "dbSQLAnywhere", "dbMySQL", "dbOracle", "dbMSSQL"}};
    return info;
}
const TEnumInfo& CmpObjTypeInfo() {
    // Same for the compared object kinds; the CompareObjects default is the whole set of these.
    static const TEnumInfo info{"TCmpObjType",
                                {"coDomain", "coFunction", "coGenerator", "coException", "coTable", "coView",
                                 "coProcedure", "coTrigger", "coIndex", "coRole", "coGrant", "coPrimaryKey",
                                 "coForeignKey", "coUnique", "coCheck", "coDescription"}};
    return info;
}
} // namespace

TCustomVarenta::TCustomVarenta(TComponent* AOwner) : TToolSettings(AOwner) {}

TCustomVarenta::~TCustomVarenta() {
    Destroying();
    // The owned list is taken out of FOwnSQLExec before deletion, so a notification arriving while
    // it is deleted no longer matches it.
    if (TSQLExec* own = std::exchange(FOwnSQLExec, nullptr)) delete own;
    // Partners keep working after we are gone: their fallbacks then reach the message box.
    if (FMaster && FMaster->Varenta() == this) FMaster->SetVarenta(nullptr);
    if (FTarget && FTarget->Varenta() == this) FTarget->SetVarenta(nullptr);
    if (FSQLExec && FSQLExec->Varenta() == this) FSQLExec->SetVarenta(nullptr);
}

void TCustomVarenta::SetDBStructureMaster(TCustomDBStructure* Value) {
    setStructure(FMaster, Value, crMasterRole);
}

void TCustomVarenta::SetDBStructureTarget(TCustomDBStructure* Value) {
    setStructure(FTarget, Value, crTargetRole);
}

void TCustomVarenta::setStructure(TCustomDBStructure*& Link, TCustomDBStructure* Value, ECompareRoleType Role) {
    TCustomDBStructure* old = Link;
    // Passing the linked structure again skips release; the link is nulled first so
    // releaseStructure sees the old one as kept only when it still fills the other role.
    if (old && old != Value) {
        Link = nullptr;
        releaseStructure(old);
    }
    Link = Value;
    if (Value) {
        FreeNotification(Value);
        if (TCustomExtract* reader = Value->Extract()) {
            reader->ShowFullLog = FShowFullLog;
            // DatabaseType follows the reader of the structure assigned last.
            DatabaseType = reader->DatabaseType;
        }
        Value->SetVarenta(this);
        if (Value->Obj()) Value->Obj()->CompareRole = Role;
    }
    pairStructures();
}

void TCustomVarenta::releaseStructure(TCustomDBStructure* Old) {
    // Unpair both sides, so that neither the old structure nor its former partner points at the other.
    if (TCustomDBStructure* partner = Old->LinkedDB()) {
        // The partner is cleared only when it still points back, so a partner already paired
        // elsewhere keeps its link.
        if (partner->LinkedDB() == Old) partner->SetLinkedDB(nullptr);
        if (partner->Obj() && partner->Obj()->LinkedObjs == Old->Obj()) partner->Obj()->LinkedObjs = nullptr;
    }
    Old->SetLinkedDB(nullptr);
    if (Old->Obj()) Old->Obj()->LinkedObjs = nullptr;
    // The same structure may still serve in the other role.
    if (Old == FMaster || Old == FTarget) return;
    // A structure whose Varenta is another tool is left pointing at that tool.
    if (Old->Varenta() == this) Old->SetVarenta(nullptr);
    unwatch(Old);
}

void TCustomVarenta::pairStructures() {
    // Does nothing until both sides are set; if one structure fills both roles it links to itself
    // and its Obj ends with crTargetRole, the later write.
    if (!FMaster || !FTarget) return;
    FMaster->SetLinkedDB(FTarget);
    FTarget->SetLinkedDB(FMaster);
    TCustomObjs* master = FMaster->Obj();
    TCustomObjs* target = FTarget->Obj();
    if (master) master->CompareRole = crMasterRole;
    if (target) target->CompareRole = crTargetRole;
    if (master) master->LinkedObjs = target;
    if (target) target->LinkedObjs = master;
}

void TCustomVarenta::unwatch(TComponent* Old) {
    // Any component still in one of our links keeps its notification; only a fully released one
    // loses it.
    if (!Old || Old == FMaster || Old == FTarget || Old == FSQLExec || Old == FOwnSQLExec) return;
    // One notification serves both directions of a pair: keep it while the partner still points at us.
    if (auto* s = dynamic_cast<TCustomDBStructure*>(Old); s && s->Varenta() == this) return;
    if (auto* l = dynamic_cast<TCustomSQLExec*>(Old); l && l->Varenta() == this) return;
    RemoveFreeNotification(Old);
}

TCustomObjs* TCustomVarenta::MObj() const {
    return FMaster ? FMaster->Obj() : nullptr;
}

TCustomObjs* TCustomVarenta::TObj() const {
    return FTarget ? FTarget->Obj() : nullptr;
}

TCustomSQLExec* TCustomVarenta::SQLExec() const {
    // An assigned external list takes precedence over the owned one.
    if (FSQLExec) return FSQLExec;
    return FOwnSQLExec;
}

void TCustomVarenta::SetSQLExec(TCustomSQLExec* Value) {
    // The tool's own list handed back: it simply stays the one in use.
    if (Value && Value == FOwnSQLExec) Value = nullptr;
    // The list in use is captured first, so warning statements are forgotten only when the
    // effective list changes, not on reassigning the same one.
    TCustomSQLExec* before = SQLExec();
    TCustomSQLExec* old = FSQLExec;
    if (old && old != Value) {
        FSQLExec = nullptr;
        if (old->Varenta() == this) old->SetVarenta(nullptr);
        unwatch(old);
    }
    FSQLExec = Value;
    if (Value) {
        FreeNotification(Value);
        // An external list replaces the owned one, which is deleted here.
        if (TSQLExec* own = std::exchange(FOwnSQLExec, nullptr)) delete own;
        Value->SetVarenta(this);
    }
    if (SQLExec() != before) forgetWarningStatements();
}

TCustomSQLExec* TCustomVarenta::EnsureSQLExec() {
    // Creates a list only when none is in use; as our component it is freed with us or when
    // replaced in SetSQLExec.
    if (!SQLExec()) {
        FOwnSQLExec = new TSQLExec(this); // owned as our component; freed by us or with us
        FOwnSQLExec->SetVarenta(this);
    }
    return SQLExec();
}

void TCustomVarenta::SetShowFullLog(bool Value) {
    // Newly assigned structures get this value in setStructure, so it holds for extracts linked
    // later too.
    FShowFullLog = Value;
    if (FMaster && FMaster->Extract()) FMaster->Extract()->ShowFullLog = Value;
    if (FTarget && FTarget->Extract()) FTarget->Extract()->ShowFullLog = Value;
}

const TPropList& TCustomVarenta::PublishedProperties() const {
    using V = TCustomVarenta;
    // Built once and shared by every instance; each entry reads and writes through the given
    // member or setter, and IBServerOptions is published as a nested object via the const
    // accessor.
    static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                       .Enum<V>("DatabaseType", DatabaseTypeInfo(), &V::DatabaseType, &V::DatabaseType,
                                                static_cast<Int64>(dbAbstract))
                                       .Set<V>("CompareObjects", CmpObjTypeInfo(), &V::CompareObjects,
                                               &V::CompareObjects, static_cast<Int64>(TCmpObjSetType::All().ToBits()))
                                       .Bool<V>("ShowFullLog", &V::ShowFullLog, &V::SetShowFullLog, true)
                                       .Bool<V>("KeepLines", &V::KeepLines, &V::KeepLines, true)
                                       .Bool<V>("GenerateCOMMIT", &V::GenerateCOMMIT, &V::GenerateCOMMIT, false)
                                       .Object<V>("IBServerOptions", [](const V& v) { return &v.IBServerOptions(); });
    return props;
}

bool TCustomVarenta::NeedQuote(std::string_view Name) const {
    return varenta::NeedQuote(Name, Fb3Forms());
}

std::string TCustomVarenta::QuoteName(const std::string& Name) const {
    const TIBSQLDialectType dialect = IBServerOptions().SQLDialect;
    // Names are kept only outside dialect 3 on InterBase; everywhere else quoting just follows the
    // configured dialect.
    if (KeepsNames() && dialect != 3 && DatabaseType == dbInterBase) {
        // Sorted, not in the order met: a statement quotes its names within one + chain, whose operands each
        // compiler evaluates in an order of its own.
        auto keep = [&Name](std::vector<std::string>& List) {
            // lower_bound finds the sorted insertion point, so quoting the same name twice records
            // it once.
            const auto at = std::lower_bound(List.begin(), List.end(), Name);
            if (at == List.end() || *at != Name) List.insert(at, Name);
        };
        // Written bare, such a name would be read as other SQL, or as another name: the script is refused, and
        // the name never stands unquoted in it meanwhile.
        if (!IsPlainName(Name)) {
            keep(FRefusedNames);
            // A name that is not plain is quoted as in dialect 3 whatever dialect is set.
            return varenta::QuoteName(Name, 3, Fb3Forms());
        }
        // A plain reserved word is only recorded here; it still goes through the normal quoting
        // below.
        if (Fb3Forms() && IsFb3ReservedWord(Name)) keep(FBareReservedNames);
    }
    return varenta::QuoteName(Name, dialect, Fb3Forms());
}

std::string TCustomVarenta::QuoteStr(std::string_view Text) const {
    return varenta::QuoteStr(Text);
}

std::string TCustomVarenta::TermString() const {
    return varenta::TermString(DatabaseType);
}

void TCustomVarenta::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // Only removal notifications matter; one component may match several links, as when the same
    // structure serves as master and target, and each match is cleared.
    if (Operation != opRemove || !AComponent) return;
    if (AComponent == FMaster) FMaster = nullptr;
    if (AComponent == FTarget) FTarget = nullptr;
    // Warning statements are forgotten before the link is cleared, while the removed list is still
    // known as ours.
    if (AComponent == FSQLExec || AComponent == FOwnSQLExec) forgetWarningStatements();
    if (AComponent == FSQLExec) FSQLExec = nullptr;
    if (AComponent == FOwnSQLExec) FOwnSQLExec = nullptr;
}

void TCustomVarenta::forgetWarningStatements() {
    // Each line keeps its text; only the object attached to it is cleared.
    for (Integer i = 0; i < FWrnScript->Count(); ++i) FWrnScript->SetObject(i, nullptr);
}

} // namespace varenta
