// Object collections: the sorted lists per kind, lookups, the pairing of two collections, the CONNECT text.
#include "engine/model/Objs.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>

#include "engine/base/ToolSettings.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/Extract.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/model/Walk.h"
#include "engine/script/SQLExec.h"
#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

namespace varenta {

namespace {

// Values gathered from the objects of one list and grouped by names, case ignored, in the order gathered.
// Gathered again when the list is another one, has another length, or a schema object was made or freed since:
// the names themselves do not change while an object sits in a collection.
template <class V> class TGroups {
public:
    // Gather(Add) calls Add(Name, Value) for every value, in list order.
    template <class Gather>
    const std::vector<V>& Lookup(const plat::TStringList& List, const std::string& Name, Gather&& Fill) {
        const std::uint64_t generation = SchemaObjectGeneration();
        if (&List != FList || List.Count() != FCount || generation != FGeneration) {
            FByName.clear();
            Fill([this](const std::string& Key, V Value) { FByName[plat::UpperCase(Key)].push_back(Value); });
            FList = &List;
            FCount = List.Count();
            FGeneration = generation;
        }
        static const std::vector<V> none;
        auto it = FByName.find(plat::UpperCase(Name));
        return it == FByName.end() ? none : it->second;
    }

private:
    const plat::TStringList* FList = nullptr;
    plat::Integer FCount = -1;
    std::uint64_t FGeneration = 0;
    std::unordered_map<std::string, std::vector<V>> FByName;
};

// The objects of one list grouped by a name each carries, in list order.
template <class T> class TNameIndex {
public:
    using TKey = const std::string& (*)(const T&);
    // An object with its place in the list.
    using TPlaced = std::pair<plat::Integer, T*>;

    std::vector<T*> Lookup(const plat::TStringList& List, TKey Key, const std::string& Name) {
        std::vector<T*> objects;
        for (const TPlaced& placed : Placed(List, Key, Name)) objects.push_back(placed.second);
        return objects;
    }

    const std::vector<TPlaced>& Placed(const plat::TStringList& List, TKey Key, const std::string& Name) {
        return FGroups.Lookup(List, Name, [&](auto&& Add) {
            for (plat::Integer i = 0; i < List.Count(); ++i)
                if (auto* obj = dynamic_cast<T*>(List.Objects(i))) Add(Key(*obj), TPlaced(i, obj));
        });
    }

private:
    TGroups<TPlaced> FGroups;
};

// The table a view's dependency entry names: through its object, or by its own name when it has none.
const std::string* NamedTable(const TDependObj& Entry) {
    if (Entry.DependObj) return Entry.DependObj->ObjType == otTable ? &Entry.DependObj->ObjName : nullptr;
    return &Entry.ObjName;
}

const std::string& TriggerRelation(const TTrgData& T) {
    return T.RelationName;
}
const std::string& IndexTable(const TIdxData& I) {
    return I.TableName;
}
const std::string& ConstraintTable(const TCtrData& C) {
    return C.TableName;
}
const std::string& ConstraintRefTable(const TCtrData& C) {
    return C.RefTableName;
}
const std::string& GrantObject(const TGntData& G) {
    return G.ObjectName;
}
const std::string& GrantGrantee(const TGntData& G) {
    return G.Grantee;
}

} // namespace

class TNameIndexes {
public:
    TNameIndex<TTrgData> Triggers;
    TNameIndex<TIdxData> Indices;
    TNameIndex<TGntData> GrantsOn;
    TNameIndex<TGntData> GrantsTo;
    TNameIndex<TCtrData> ConstraintsOn;
    TNameIndex<TCtrData> ConstraintsReferencing;
    TGroups<TViwData*> ViewsOnTable;
    TGroups<std::pair<TTblData*, TFldData*>> ColumnsOfDomain;
};

// ---------------------------------------------------------------------------------------------------------
// TCustomObjs

TCustomObjs::TCustomObjs() {
    for (plat::TStringList* list :
         {&Dmn, &Udf, &Trg, &Prc, &Tbl, &Exc, &Gnr, &Idx, &Viw, &Rol, &Gnt, &Ctr, &Prk, &Frk, &Unq, &Chk})
        list->SetSorted(true);
}

TCustomObjs::~TCustomObjs() {
    TCustomObjs::Clear();
}

void TCustomObjs::Clear() {
    // The lists by kind share the objects of Ctr: emptied first so that none holds a freed object.
    for (plat::TStringList* list : {&Prk, &Frk, &Unq, &Chk, &Dmn, &Udf, &Trg, &Prc, &Tbl, &Exc, &Gnr, &Idx, &Viw, &Rol,
                                    &Gnt, &Ctr, &MetaData, &Refused})
        list->Clear();
    SqlDialect = 0;
    PageSize = 0;
    DatabaseName.clear();
    DbCharSet.clear();
    TextCharSet.clear();
    DbDescription.clear();
    UserName.clear();
    Password.clear();
    RoleName.clear();
    DBUserName.clear();
    DBPassword.clear();
    DBRoleName.clear();
    TermString.assign(1, ';'); // not the literal form: g++ 12 warns falsely on it here
}

bool TCustomObjs::AddObj(plat::TStringList& List, const std::string& Key, plat::TObject* Obj) {
    const plat::Integer before = List.Count();
    List.AddObject(Key, Obj);
    if (List.Count() != before) return true;
    Refused.AddObject(Key, Obj);
    return false;
}

void TCustomObjs::InitDefinitions() {}

void TCustomObjs::ExtractMetadata() {}

TToolSettings* TCustomObjs::Varenta() const {
    return Owner ? Owner->Varenta() : nullptr;
}

TCustomSQLExec* TCustomObjs::SQLExec() const {
    TToolSettings* tool = Varenta();
    return tool ? tool->SQLExec() : nullptr;
}

TDatabaseType TCustomObjs::DatabaseType() const {
    TToolSettings* tool = Varenta();
    return tool ? tool->DatabaseType : dbAbstract;
}

TCmpObjSetType TCustomObjs::CompareObjects() const {
    TCustomExtract* reader = Owner ? Owner->Extract() : nullptr;
    return reader ? reader->CompareObjects() : TCmpObjSetType{};
}

namespace {
// Of Objs and its partner, the one the tool holds as master (or target).
TObjs* PairSide(const TCustomObjs& Objs, bool Master) {
    TToolSettings* tool = Objs.Varenta();
    if (!tool && Objs.LinkedObjs) tool = Objs.LinkedObjs->Varenta();
    if (!tool) return nullptr;
    TCustomObjs* wanted = Master ? tool->MObj() : tool->TObj();
    if (!wanted) return nullptr;
    if (wanted == &Objs || wanted == Objs.LinkedObjs) return dynamic_cast<TObjs*>(wanted);
    return nullptr;
}
} // namespace

TObjs* TCustomObjs::MasterObjs() const {
    return PairSide(*this, true);
}

TObjs* TCustomObjs::TargetObjs() const {
    return PairSide(*this, false);
}

plat::Integer TCustomObjs::TargetODSVersion() const {
    if (CompareRole == crTargetRole) return ODSMajorVersion;
    if (LinkedObjs && LinkedObjs->CompareRole == crTargetRole) return LinkedObjs->ODSMajorVersion;
    return 0;
}

std::string TCustomObjs::DbConnectStr() const {
    if (DatabaseType() != dbInterBase) return {};
    // Literals like any other: a quote in a value would otherwise end it and the rest would run as SQL. Whoever
    // reads the values back from the text (the script runner) undoubles them. No password: a script is a file
    // others may read; the runner has its own and isql-fb takes one from its options.
    std::string text = "CONNECT " + QuoteStr(DatabaseName);
    if (!UserName.empty()) text += " USER " + QuoteStr(UserName);
    if (!RoleName.empty()) text += " ROLE " + QuoteStr(RoleName);
    if (!DatabaseName.empty()) return text;
    std::string commented = "/* ";
    commented += CommentSafe(text);
    commented += " */";
    return commented;
}

// ---------------------------------------------------------------------------------------------------------
// TObjs

TObjs::TObjs() : FIndexes(std::make_unique<TNameIndexes>()) {
    // The collection owns its objects; the constraint lists by kind only share those of Ctr.
    for (plat::TStringList* list : {&Dmn, &Udf, &Trg, &Prc, &Tbl, &Exc, &Gnr, &Idx, &Viw, &Rol, &Gnt, &Ctr, &Refused})
        list->SetOwnsObjects(true);
}

TObjs::~TObjs() {
    TObjs::Clear();
}

void TObjs::Clear() {
    // The owning lists free their objects as they are emptied.
    TCustomObjs::Clear();
}

void TObjs::InitDefinitions() {
    for (plat::TStringList* list : {&Viw, &Prc, &Trg})
        for (plat::Integer i = 0; i < list->Count(); ++i)
            if (auto* obj = dynamic_cast<TDbObj*>(list->Objects(i))) {
                obj->SourceDefinition = obj->GetDefinition();
                obj->CurrentDefinition = obj->SourceDefinition;
            }
}

TDmnData* TObjs::FindDomain(const std::string& Name) const {
    return FindIn<TDmnData>(Dmn, Name);
}
TTblData* TObjs::FindTable(const std::string& Name) const {
    return FindIn<TTblData>(Tbl, Name);
}
TViwData* TObjs::FindView(const std::string& Name) const {
    return FindIn<TViwData>(Viw, Name);
}
TPrcData* TObjs::FindProcedure(const std::string& Name) const {
    return FindIn<TPrcData>(Prc, Name);
}
TTrgData* TObjs::FindTrigger(const std::string& Name) const {
    return FindIn<TTrgData>(Trg, Name);
}
TGnrData* TObjs::FindGenerator(const std::string& Name) const {
    return FindIn<TGnrData>(Gnr, Name);
}
TExcData* TObjs::FindException(const std::string& Name) const {
    return FindIn<TExcData>(Exc, Name);
}
TIdxData* TObjs::FindIndex(const std::string& Name) const {
    return FindIn<TIdxData>(Idx, Name);
}
TUdfData* TObjs::FindFunction(const std::string& Name) const {
    return FindIn<TUdfData>(Udf, Name);
}

TFldData* TObjs::FindTableField(const std::string& TableName, const std::string& FieldName) const {
    TTblData* tbl = FindTable(TableName);
    return tbl ? tbl->FindField(FieldName) : nullptr;
}

std::vector<TTrgData*> TObjs::TriggersOn(const std::string& Relation) const {
    return FIndexes->Triggers.Lookup(Trg, TriggerRelation, Relation);
}
std::vector<TIdxData*> TObjs::IndicesOn(const std::string& Relation) const {
    return FIndexes->Indices.Lookup(Idx, IndexTable, Relation);
}
std::vector<TCtrData*> TObjs::ConstraintsOnOrReferencing(const std::string& Table) const {
    const auto& on = FIndexes->ConstraintsOn.Placed(Ctr, ConstraintTable, Table);
    const auto& referencing = FIndexes->ConstraintsReferencing.Placed(Ctr, ConstraintRefTable, Table);
    std::vector<std::pair<plat::Integer, TCtrData*>> both;
    std::set_union(on.begin(), on.end(), referencing.begin(), referencing.end(), std::back_inserter(both));
    std::vector<TCtrData*> constraints;
    for (const auto& placed : both) constraints.push_back(placed.second);
    return constraints;
}
std::vector<TGntData*> TObjs::GrantsOn(const std::string& ObjectName) const {
    return FIndexes->GrantsOn.Lookup(Gnt, GrantObject, ObjectName);
}
std::vector<TGntData*> TObjs::GrantsTo(const std::string& Grantee) const {
    return FIndexes->GrantsTo.Lookup(Gnt, GrantGrantee, Grantee);
}
std::vector<TViwData*> TObjs::ViewsOnTable(const std::string& Table) const {
    return FIndexes->ViewsOnTable.Lookup(Viw, Table, [this](auto&& Add) {
        for (TViwData* view : Each<TViwData>(Viw)) {
            // Each view once per table, however many of its entries name it.
            std::vector<std::string> named;
            for (TDependObj* e : Entries(view->UseOf))
                if (const std::string* table = NamedTable(*e)) named.push_back(plat::UpperCase(*table));
            std::sort(named.begin(), named.end());
            named.erase(std::unique(named.begin(), named.end()), named.end());
            for (const std::string& table : named) Add(table, view);
        }
    });
}
std::vector<std::pair<TTblData*, TFldData*>> TObjs::ColumnsOfDomain(const std::string& Domain) const {
    // Tables hold their fields in their own lists: the stamp is the table list's, and a field made or freed
    // moves the object generation.
    return FIndexes->ColumnsOfDomain.Lookup(Tbl, Domain, [this](auto&& Add) {
        for (TTblData* table : Each<TTblData>(Tbl))
            for (plat::Integer f = 0; f < table->FieldCount(); ++f)
                if (TFldData* field = table->Field(f); field && field->FieldType == ftcDomain)
                    Add(field->DomainName, std::pair(table, field));
    });
}

} // namespace varenta
