// Schema object base: kind codes, context lookups, descriptions and dependency entries.
#include "engine/model/DbObj.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/ToolSettings.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/module.h"
#include "platform/objectpool.h"
#include "platform/text.h"

namespace varenta {

namespace {

// The field of that name in a table's or a view's field list; nil when there is none.
TDbObj* FieldOf(TDbObj* Owner, const std::string& FieldName) {
    if (auto* tbl = dynamic_cast<TTblData*>(Owner)) return tbl->FindField(FieldName);
    if (auto* viw = dynamic_cast<TViwData*>(Owner)) return viw->FindColumn(FieldName);
    return nullptr;
}

// The entry of User's UseOf that stands for Used through FieldName, by a scan; nil when none does.
const TDependObj* ScanUseOf(const TDbObj& User, const TDbObj* Used, const std::string& FieldName) {
    for (plat::Integer i = 0; i < User.UseOf.Count(); ++i) {
        // Entries are keyed by the used object's name: comparing keys first spares a visit to every entry.
        if (User.UseOf.Strings(i) != Used->ObjName) continue;
        auto* entry = dynamic_cast<const TDependObj*>(User.UseOf.Objects(i));
        if (entry && entry->DependObj == Used && entry->FieldName == FieldName) return entry;
    }
    return nullptr;
}

} // namespace

// The first entry of each (used object, field) in a UseOf list, by place. Entries are only ever appended, so
// the index takes in the new tail when the list has grown, and starts again when it shrank.
struct TUseOfIndex {
    struct Hash {
        std::size_t operator()(const std::pair<const TDbObj*, std::string>& Key) const {
            return std::hash<const void*>()(Key.first) * 31 + std::hash<std::string>()(Key.second);
        }
    };
    std::unordered_map<std::pair<const TDbObj*, std::string>, plat::Integer, Hash> First;
    plat::Integer Covered = 0;

    void Update(const plat::TStringList& List) {
        if (Covered > List.Count()) {
            First.clear();
            Covered = 0;
        }
        for (; Covered < List.Count(); ++Covered)
            if (auto* entry = dynamic_cast<const TDependObj*>(List.Objects(Covered)))
                First.emplace(std::make_pair(entry->DependObj, entry->FieldName), Covered);
    }
};

namespace {

// A list this short is scanned: an index would cost more than it saves.
constexpr plat::Integer UseOfIndexFrom = 16;

// The entry of User's UseOf that stands for Used through FieldName; nil when none does.
const TDependObj* FindUseOf(const TDbObj& User, const TDbObj* Used, const std::string& FieldName) {
    if (User.UseOf.Count() <= UseOfIndexFrom) return ScanUseOf(User, Used, FieldName);
    if (!User.UseOfIndex) User.UseOfIndex = std::make_unique<TUseOfIndex>();
    TUseOfIndex& index = *User.UseOfIndex;
    index.Update(User.UseOf);
    const auto hit = index.First.find(std::make_pair(Used, FieldName));
    if (hit == index.First.end()) return nullptr;
    auto* entry = dynamic_cast<const TDependObj*>(User.UseOf.Objects(hit->second));
    if (entry && entry->DependObj == Used && entry->FieldName == FieldName &&
        User.UseOf.Strings(hit->second) == Used->ObjName)
        return entry;
    // An entry changed in place, or a used object renamed since: the scan decides, and the index starts again.
    index.First.clear();
    index.Covered = 0;
    return ScanUseOf(User, Used, FieldName);
}

// Redirects a dependency through a field of a table or view to the field object itself.
void ResolveField(TDbObj*& Used, std::string& FieldName) {
    if (FieldName.empty() || (Used->ObjType != otTable && Used->ObjType != otView)) return;
    if (TDbObj* fld = FieldOf(Used, FieldName)) {
        Used = fld;
        FieldName.clear();
    }
}

void MakeDependency(TDbObj* User, TDbObj* Used, const std::string& FieldName, TCustomObjs* EntryObjs) {
    TCustomObjs* owner = EntryObjs ? EntryObjs : User->Objs;
    auto makeEntry = [&](TDbObj* StandsFor) {
        auto entry = std::make_unique<TDependObj>(owner);
        entry->ObjType = StandsFor->ObjType;
        entry->ObjName = StandsFor->ObjName;
        entry->DependObj = StandsFor;
        entry->FieldName = FieldName;
        return entry;
    };
    auto useOf = makeEntry(Used);
    auto useIn = makeEntry(User);
    // The lists are unsorted and own their entries once added.
    User->UseOf.AddObject(Used->ObjName, useOf.get());
    useOf.release();
    Used->UseIn.AddObject(User->ObjName, useIn.get());
    useIn.release();
}

// A table or a view: the relations that own fields.
bool IsRelation(const TDbObj& Obj) {
    return Obj.ObjType == otTable || Obj.ObjType == otView;
}

// The entry stands for the relation of that name: through its object, or, for entries the live reader makes
// for computed columns, through its own relation code and name.
bool NamesRelation(const TDependObj& Entry, const std::string& Name) {
    if (Entry.DependObj && IsRelation(*Entry.DependObj) && plat::SameText(Entry.DependObj->ObjName, Name)) return true;
    const plat::Integer code = Entry.ObjType;
    return (code == otTable || code == otView || code == sdRelation || code == sdView) &&
           plat::SameText(Entry.ObjName, Name);
}

// The table a statement about Obj names: a field's, or a constraint's (a new primary key stands in for the old one
// of its table, whatever their names).
std::string StatementTable(const TDbObj& Obj) {
    if (auto* ctr = dynamic_cast<const TCtrData*>(&Obj)) return ctr->TableName;
    return Obj.OwnTable();
}

// A foreign key's statement names the table it references: dropped for a new key of that table, it is made again
// with it.
void NoteReferencedTable(TStatement* Statement, const TDbObj& Obj) {
    auto* ctr = dynamic_cast<const TCtrData*>(&Obj);
    if (Statement && ctr && ctr->Kind == ckForeignKey) Statement->RefTable = ctr->RefTableName;
}

// The object name a statement about Obj carries: a constraint the server named has only its system name.
std::string StatementObjName(const TDbObj& Obj) {
    if (!Obj.ObjName.empty()) return Obj.ObjName;
    if (!Obj.SysName.empty()) return Obj.SysName;
    if (dynamic_cast<const TCtrData*>(&Obj)) return Obj.Caption();
    return {};
}

// The words a kind code takes in a drop and in a DESCRIBE: one table for the schema objects and for the entries
// the live reader makes with the server's dependency codes.
struct TKindWords {
    plat::Integer Code;
    const char* Drop;     // DROP <Drop> name; nil when the kind's drop is its own class's
    const char* Describe; // DESCRIBE <Describe> name; nil when there is no such form
    bool Column = false;  // dropped from its table: ALTER TABLE t DROP name
};
constexpr TKindWords KindWords[] = {
    {otDomain, "DOMAIN", "DOMAIN"},
    {otTable, "TABLE", "TABLE"},
    {sdRelation, "TABLE", nullptr},
    {otField, "COLUMN", nullptr, true},
    {sdField, "COLUMN", nullptr, true},
    {otView, nullptr, "VIEW"},
    {otIndex, "INDEX", "INDEX"},
    {sdIndex, "INDEX", nullptr},
    {otProcedure, "PROCEDURE", "PROCEDURE"},
    {sdProcedure, "PROCEDURE", nullptr},
    {otTrigger, nullptr, "TRIGGER"},
    {otException, "EXCEPTION", "EXCEPTION"},
    {sdException, "EXCEPTION", nullptr},
    {otFunction, "EXTERNAL FUNCTION", "FUNCTION"},
};

const TKindWords* KindWordsOf(plat::Integer Code) {
    for (const TKindWords& words : KindWords)
        if (words.Code == Code) return &words;
    return nullptr;
}

// Counts every construction and destruction of a schema object, in any thread: a list of the same address and
// length holds the same objects as long as the count has not moved.
std::atomic<std::uint64_t> ObjectGeneration{0};

} // namespace

std::uint64_t SchemaObjectGeneration() {
    return ObjectGeneration.load(std::memory_order_relaxed);
}

plat::Integer ImageIndexOfObjType(plat::Integer ObjType) {
    switch (ObjType) {
    case otDomain:
        return 0;
    case otTable:
        return 1;
    case otField:
        return 0;
    case otView:
        return 2;
    case otIndex:
        return 8;
    case otProcedure:
        return 4;
    case otTrigger:
        return 5;
    case otGenerator:
        return 3;
    case otException:
        return 7;
    case otFunction:
        return 6;
    case otRole:
        return 9;
    case otGrant:
        return 15;
    default:
        return -1;
    }
}

EDBObject DBObjectOfObjType(plat::Integer ObjType, plat::Integer ConstraintKind) {
    switch (ObjType) {
    case otDomain:
        return dboDomain;
    case otTable:
        return dboTable;
    case otField:
        return dboField;
    case otView:
        return dboView;
    case otIndex:
        return dboIndex;
    case otProcedure:
        return dboProcedure;
    case otTrigger:
        return dboTrigger;
    case otGenerator:
        return dboGenerator;
    case otException:
        return dboException;
    case otFunction:
        return dboFunction;
    case otRole:
        return dboRole;
    case otGrant:
        return dboGrant;
    case otConstraint:
        switch (ConstraintKind) {
        case 0:
            return dboPKey;
        case 1:
            return dboUnique;
        case 2:
            return dboFKey;
        case 3:
            return dboCheck;
        case 4:
            return dboIndex;
        default:
            return dboUnknown;
        }
    default:
        return dboUnknown;
    }
}

// ---------------------------------------------------------------------------------------------------------
// TDbObj

TDbObj::TDbObj(TCustomObjs* AObjs) : Objs(AObjs) {
    ObjectGeneration.fetch_add(1, std::memory_order_relaxed);
}

TDbObj::~TDbObj() {
    ObjectGeneration.fetch_add(1, std::memory_order_relaxed);
}

void TDbObj::SetObjKind(plat::Integer Code) {
    ObjType = Code;
    ImageIndex = ImageIndexOfObjType(Code);
}

bool TDbObj::ObjCreated() const {
    return FObjCreated;
}

void TDbObj::SetObjCreated(bool Value) {
    FObjCreated = Value;
}

void TDbObj::SetObjDropped(bool Value) {
    FObjDropped = Value;
}

std::string TDbObj::Caption() const {
    if (!ObjName.empty()) return ObjName;
    if (!SysName.empty()) return SysName;
    return GetDefinition();
}

std::string TDbObj::GetDefinition() const {
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// Create and drop steps. The created and dropped flags make every step idempotent: the phases may reach one
// object several times, from its own phase and as a dependency of another object.

void TDbObj::AddCreateStatement(TCustomSQLExec& Exec, const std::string& Text) {
    NoteReferencedTable(
        Exec.Add(Text, stStatement, StatementObjName(*this), DBObjectType(), odbCreate, StatementTable(*this)), *this);
}

void TDbObj::AddCreateDescriptions(TCustomSQLExec&) {}

void TDbObj::CreateDependDef() {
    CreateDependencies();
    if (!ObjCreated()) {
        TCustomSQLExec* exec = SQLExec();
        // A kind without a CREATE text of its own has nothing to write; an empty statement would be noise.
        const std::string text = exec ? GetCreateSQL() : std::string();
        if (!text.empty()) AddCreateStatement(*exec, text);
        NoteCreated();
        // A master object whose target namesake the run dropped stands in for it: the drop took the descriptions,
        // which come back whatever the kinds.
        if (exec && (ObjDropped() || CompareObjects().Contains(coDescription))) AddCreateDescriptions(*exec);
        SetObjCreated(true);
        NeedCreate = false;
    }
    AfterCreate();
}

void TDbObj::CreateDependencies() {
    for (TDependObj* entry : Entries(UseOf)) {
        TDependObj& e = *entry;
        TDbObj* used = e.DependObj;
        if (!e.Pending || !used) continue;
        auto stillNeeded = [&] { return e.Pending && (!used->ObjCreated() || used->ObjDropped()); };

        if (used->ObjType == otTable && e.FieldName.empty()) {
            if (used != this) used->CreateDependDef();
            e.Pending = false;
        }
        if (stillNeeded() && RemakesUsedViews() && used->ObjType == otView) used->CreateDependDef();
        if (stillNeeded() && used->ObjType == otField && OwnsColumn(*used)) e.Pending = false;
        if (stillNeeded() && used->ObjType == otProcedure && !used->ObjCreated()) {
            auto* procedure = dynamic_cast<TPrcData*>(used);
            TObjs* target = Objs ? Objs->TargetObjs() : nullptr;
            if (procedure && !(target && target->FindProcedure(procedure->ObjName))) {
                // A procedure needed before its own phase is created with an empty body; its real body follows
                // once everything it uses exists.
                TCustomSQLExec* exec = SQLExec();
                const std::string text = exec ? procedure->CreateText() : std::string();
                if (!text.empty()) exec->Add(text, stProcedure, procedure->ObjName, dboProcedure, odbEmptyCreate);
                procedure->NeedRestore = true;
                procedure->SetObjCreated(true);
                e.Pending = false;
            }
        }
        if (stillNeeded() && used->ObjType == otView) {
            if (used != this && !used->ObjCreated()) used->CreateDependDef();
            e.Pending = false;
        }
    }
}

void TDbObj::AfterCreate() {}

// Columns a type change adds and drops again on its own (a temporary column of an older server) are no objects of
// the target and never come here: they hold nothing of the table's.
std::string DroppedDataText(const TDbObj& Obj) {
    TToolSettings* tool = Obj.Varenta();
    TObjs* target = Obj.Objs ? Obj.Objs->TargetObjs() : nullptr;
    if (!tool || !target || Obj.Objs != target) return {};
    TDataCounter* counter = tool->DataCounter;
    const std::optional<TDataAtStake> stake = Obj.DataAtStake(*target, counter);
    if (!stake) return {};
    const std::optional<plat::Int64>& count = stake->Count;
    if (count && *count == 0) return {};
    std::string text = "Drop of " + stake->What + " deletes its ";
    if (count)
        text += std::to_string(*count) + " " + stake->Unit + (*count == 1 ? "" : "s");
    else
        text += stake->Unit + "s";
    if (stake->NotNullOnly) text += count && *count == 1 ? " that is not null" : " that are not null";
    if (!count) text += counter ? " (not counted: the count failed)" : " (not counted: the target is a script)";
    return text;
}

TStatement* AddDropWithLossNote(const TDbObj& Obj, TCustomSQLExec& Exec, const std::function<TStatement*()>& Drop) {
    const std::string loss = DroppedDataText(Obj);
    TStatement* note = loss.empty() ? nullptr : Exec.AddComment(Obj.CommentText(loss));
    // The note stands or goes with its statement: a drop the host refused deletes nothing.
    auto forgetNote = [&] {
        if (const plat::Integer at = note ? Exec.IndexOf(note) : -1; at >= 0) Exec.Delete(at);
    };
    TStatement* drop = nullptr;
    try {
        drop = Drop();
    } catch (...) {
        forgetNote();
        throw;
    }
    if (!drop)
        forgetNote();
    else if (!loss.empty())
        if (TToolSettings* tool = Obj.Varenta()) tool->WrnScript().AddObject(loss, note);
    return drop;
}

void TDbObj::DropDependDef() {
    if (ObjDropped()) {
        SetObjCreated(false);
        return;
    }
    if (KeptByMaster()) return;

    DropDependants();
    if (!ObjDropped()) {
        if (TCustomSQLExec* exec = SQLExec()) {
            // As with the CREATE text: no text, no statement.
            const std::string text = GetDropSQL();
            if (!text.empty()) {
                TStatement* drop = AddDropWithLossNote(*this, *exec, [&] {
                    return exec->Add(text, stStatement, StatementObjName(*this), DBObjectType(), odbDrop,
                                     StatementTable(*this));
                });
                NoteReferencedTable(drop, *this);
            }
        }
        MarkPartsDropped();
    }

    SetObjDropped(true);
    NeedDrop = false;
    SetObjCreated(false);
    AfterDrop();
}

bool TDbObj::OwnRelationEntry(const TDependObj& Entry) const {
    // A relation's own entries: the relation itself, or an entry named after it.
    if (IsRelationKind()) return Entry.DependObj == this || NamesRelation(Entry, ObjName);
    const std::string table = OwnTable();
    return !table.empty() && NamesRelation(Entry, table);
}

void TDbObj::DropDependants() {
    for (TDependObj* entry : Entries(UseIn)) {
        TDependObj& e = *entry;
        TDbObj* user = e.DependObj;
        if (!e.Pending || !user) continue;
        if (OwnRelationEntry(e) || user->ObjDropped()) {
            e.Pending = false;
            continue;
        }

        if (auto* procedure = dynamic_cast<TPrcData*>(user)) {
            // A table goes only when the master lacks it: parameters declared TYPE OF COLUMN of it go first.
            if (TypesParametersOf(*procedure))
                procedure->TakeMasterParams();
            else if (!procedure->HasStubBody())
                procedure->AssignEmptyBody(true);
            e.Pending = false;
        }
        // A computed field of another table that uses this relation would keep the server from dropping it.
        if (e.Pending && IsRelationKind()) {
            auto* fld = dynamic_cast<TFldData*>(user);
            if (fld && fld->IsComputed()) {
                fld->DropDependDef();
                e.Pending = false;
            }
        }
        // A view column cannot go alone: its view is dropped in its place.
        TDbObj* view = user->ObjType == otView ? user : nullptr;
        if (user->ObjType == otField && e.FieldOwner && e.FieldOwner->ObjType == otView) view = e.FieldOwner;
        if (e.Pending && view) {
            view->DropDependDef();
            view->SetObjDropped(true);
            e.Pending = false;
        }
        if (e.Pending && TakesColumnOwners() && user->ObjType == otField && e.FieldOwner) {
            e.FieldOwner->DropDependDef();
            e.Pending = false;
        }
        if (e.Pending) {
            if (auto* trigger = dynamic_cast<TTrgData*>(user)) {
                if (trigger->Body != TTrgData::EmptyBody()) {
                    // The trigger stays, emptied, so that this object can go; the trigger phase restores it, also
                    // when triggers are not compared. Not AssignEmptyBody: this ALTER is a step of this object's
                    // drop (odbEmpty), while that one is the trigger's own change (odbAlter).
                    trigger->Body = TTrgData::EmptyBody();
                    if (TCustomSQLExec* exec = SQLExec())
                        exec->Add(trigger->GetAlterSQL(), stTrigger, trigger->ObjName, dboTrigger, odbEmpty);
                    if (TObjs* master = Objs ? Objs->MasterObjs() : nullptr)
                        if (TTrgData* own = master->FindTrigger(trigger->ObjName)) own->NeedRestore = true;
                }
                e.Pending = false;
            }
        }
    }
}

void TDbObj::AfterDrop() {}

std::string TDbObj::GetCreateSQL() const {
    return GetDefinition();
}

std::string TDbObj::GetDropSQL() const {
    const TKindWords* words = KindWordsOf(ObjType);
    if (!words || !words->Drop) return {};
    if (words->Column) return "ALTER TABLE " + FormatName(OwnTable()) + " DROP " + FormatName(ObjName);
    return std::string("DROP ") + words->Drop + " " + FormatName(ObjName);
}

std::string TDbObj::GetAlterSQL() const {
    return "/* Alter <...> */";
}

std::string TDbObj::GetSourceDefinition() const {
    return SourceDefinition.empty() ? GetDefinition() : SourceDefinition;
}

std::string TDbObj::GetDefinitionDialect1() const {
    TToolSettings* tool = Varenta();
    if (!tool) return GetDefinition();
    struct DialectBack {
        TIBServerOptions& Options;
        TIBSQLDialectType Dialect;
        ~DialectBack() { Options.SQLDialect = Dialect; }
    } back{tool->IBServerOptions(), tool->IBServerOptions().SQLDialect};
    back.Options.SQLDialect = 1;
    const TKeyText key(tool);
    return GetDefinition();
}

TToolSettings* TDbObj::Varenta() const {
    return Objs ? Objs->Varenta() : nullptr;
}

TCustomSQLExec* TDbObj::SQLExec() const {
    TToolSettings* tool = Varenta();
    return tool ? tool->SQLExec() : nullptr;
}

TDatabaseType TDbObj::DatabaseType() const {
    TToolSettings* tool = Varenta();
    return tool ? tool->DatabaseType : dbAbstract;
}

TUpdateDescriptionType TDbObj::UpdateDescriptionMode() const {
    if (DatabaseType() != dbInterBase) return udDescribe;
    return Varenta()->IBServerOptions().UpdateDescriptionMode;
}

TCmpObjSetType TDbObj::CompareObjects() const {
    TToolSettings* tool = Varenta();
    return tool ? tool->CompareObjects : TCmpObjSetType{};
}

bool TDbObj::Fb3Forms() const {
    TToolSettings* tool = Varenta();
    return tool && tool->Fb3Forms();
}

EDBObject TDbObj::DBObjectType() const {
    return DBObjectOfObjType(ObjType);
}

std::string TDbObj::FormatName(const std::string& Name) const {
    TToolSettings* tool = Varenta();
    return tool ? tool->QuoteName(Name) : Name;
}

std::string TDbObj::ScriptBody(const std::string& Body) const {
    TToolSettings* tool = Varenta();
    return tool && !tool->KeepLines ? TToolSettings::NormalizeBody(Body) : Body;
}

void TDbObj::SetDescription(const std::string& Text) {
    // Each run of single quotes becomes one quote, in one pass.
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        if (c == '\'' && !out.empty() && out.back() == '\'') continue;
        out += c;
    }
    Description = std::move(out);
}

std::string TDbObj::DescriptionText() const {
    if (Description.empty()) return {};
    const std::string literal = QuoteStr(Description);

    if (Fb3Forms()) {
        // Firebird 3 has no DESCRIBE and refuses system-table writes: COMMENT ON in both modes.
        return CommentOnSQL(DBObjectOfObjType(ObjType), ObjName, {}, Description,
                            [this](const std::string& n) { return FormatName(n); });
    }

    if (UpdateDescriptionMode() == udSysTables) return CommentText(Description);

    const TKindWords* words = KindWordsOf(ObjType);
    if (!words || !words->Describe) {
        // Generators and roles have no DESCRIBE form; Firebird 2 describes them with COMMENT ON.
        if (Varenta() && Varenta()->CommentOnForms())
            return CommentOnSQL(DBObjectOfObjType(ObjType), ObjName, {}, Description,
                                [this](const std::string& n) { return FormatName(n); });
        return {};
    }
    const char* word = words->Describe;
    return std::string("DESCRIBE ") + word + " " + FormatName(ObjName) + "\r\n" + literal;
}

std::string TDbObj::CommentText(const std::string& Text) const {
    switch (DatabaseType()) {
    case dbInterBase:
        return "/* " + CommentSafe(Text) + " */";
    case dbSQLAnywhere:
        return "% " + Text;
    default:
        return "??? comment: " + Text;
    }
}

bool TDbObj::UseInActive() const {
    for (const TDependObj* entry : Entries(UseIn)) {
        if (entry && entry->Pending && entry->DependObj && entry->DependObj != this && !entry->DependObj->ObjDropped())
            return true;
    }
    return false;
}

bool TDbObj::UseOfActive() const {
    for (const TDependObj* entry : Entries(UseOf)) {
        if (entry && entry->Pending && entry->DependObj && entry->DependObj != this && !entry->DependObj->ObjCreated())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// TDependObj

TDependObj::TDependObj(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otDependEntry;
}

std::string TDependObj::OwnTable() const {
    if (DependObj) {
        if (std::string table = DependObj->OwnTable(); !table.empty()) return table;
    }
    return FieldTable ? FieldTable->ObjName : std::string();
}

namespace {

struct TEntryPool : plat::TObjectPool {
    TEntryPool() : plat::TObjectPool(sizeof(TDependObj)) {}
};
// Never destroyed in a program: entries freed by other objects' destructors at exit still find it. A module
// frees it, and every entry with it, at unload.
plat::detail::TModuleObject<TEntryPool> g_entryPool;
const plat::detail::TModuleFinalizer EntryPoolFinalizer{50, [] { g_entryPool.Free(); }};

} // namespace

void* TDependObj::operator new(std::size_t Size) {
    return Size == sizeof(TDependObj) ? g_entryPool.Get().Allocate() : ::operator new(Size);
}

void TDependObj::operator delete(void* P, std::size_t Size) noexcept {
    if (Size != sizeof(TDependObj)) {
        ::operator delete(P);
    } else if (plat::TObjectPool* pool = g_entryPool.Find()) {
        pool->Free(P);
    }
    // Without a pool the module is finalised and the entry's storage went with it.
}

std::string TDependObj::Caption() const {
    std::string text = Marked ? "(+/-) " + ObjName : ObjName;
    if (!FieldName.empty()) text += " (field: " + FieldName + ")";
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Dependencies

void AddDependency(TDbObj* User, TDbObj* Used, const std::string& FieldName, TCustomObjs* EntryObjs) {
    if (!User || !Used) return;
    std::string field = FieldName;
    ResolveField(Used, field);
    MakeDependency(User, Used, field, EntryObjs);
}

void AddDependencyOnce(TDbObj* User, TDbObj* Used, const std::string& FieldName, TCustomObjs* EntryObjs) {
    if (!User || !Used) return;
    // Compared after the redirection, so a field named through its table is not recorded twice.
    std::string field = FieldName;
    ResolveField(Used, field);
    if (FindUseOf(*User, Used, field)) return;
    MakeDependency(User, Used, field, EntryObjs);
}

} // namespace varenta
