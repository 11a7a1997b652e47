// Schema object base: kind codes, context lookups, descriptions and dependency entries.
#include "engine/DbObj.h"

#include <memory>

#include "engine/DBStructure.h"
#include "engine/FldData.h"
#include "engine/Objs.h"
#include "engine/SQLExec.h"
#include "engine/SqlText.h"
#include "engine/Statement.h"
#include "engine/TblData.h"
#include "engine/Varenta.h"
#include "engine/ViwData.h"

namespace varenta {

namespace {

// The table of a field object, for DROP texts and descriptions; empty when the object is not a table field.
std::string TableOfField(const TDbObj& Obj) {
    // A field object answers its own TblName; a dependency entry answers through the field object
    // it stands for, or else through the table in FieldTable; anything else gives an empty name.
    if (auto* fld = dynamic_cast<const TFldData*>(&Obj)) return fld->TblName;
    if (auto* entry = dynamic_cast<const TDependObj*>(&Obj)) {
        if (auto* fld = dynamic_cast<const TFldData*>(entry->DependObj)) return fld->TblName;
        if (entry->FieldTable) return entry->FieldTable->ObjName;
    }
    return {};
}

// The procedure of a parameter object; empty otherwise.
std::string ProcedureOfParameter(const TDbObj& Obj) {
    // Only a field object carries PrcName: unlike TableOfField, a dependency entry gives an empty
    // name here.
    if (auto* fld = dynamic_cast<const TFldData*>(&Obj)) return fld->PrcName;
    return {};
}

// The field of that name in a table's or a view's field list; nil when there is none.
TDbObj* FieldOf(TDbObj* Owner, const std::string& FieldName) {
    // An owner that is neither a table nor a view, or a name it does not list, gives nullptr, and
    // ResolveField then leaves the dependency on the owner.
    if (auto* tbl = dynamic_cast<TTblData*>(Owner)) return tbl->FindField(FieldName);
    if (auto* viw = dynamic_cast<TViwData*>(Owner)) return viw->FindColumn(FieldName);
    return nullptr;
}

// The entry of User's UseOf that stands for Used through FieldName; nil when none does.
const TDependObj* FindUseOf(const TDbObj& User, const TDbObj* Used, const std::string& FieldName) {
    // A linear scan of User's UseOf list; it finds the first entry that matches.
    for (plat::Integer i = 0; i < User.UseOf.Count(); ++i) {
        // Entries are keyed by the used object's name: comparing keys first spares a visit to every entry.
        if (User.UseOf.Strings(i) != Used->ObjName) continue;
        auto* entry = dynamic_cast<const TDependObj*>(User.UseOf.Objects(i));
        // A match needs the very same object (pointer) and the same field name, so a same-named
        // object of another object list is a different dependency.
        if (entry && entry->DependObj == Used && entry->FieldName == FieldName) return entry;
    }
    return nullptr;
}

// Redirects a dependency through a field of a table or view to the field object itself.
void ResolveField(TDbObj*& Used, std::string& FieldName) {
    // Only a table or view with a non-empty field name is redirected. For example, Used = table T
    // and FieldName "A": if T lists a field A, Used becomes that field object and FieldName
    // becomes empty; if not, the dependency stays on T with "A".
    if (FieldName.empty() || (Used->ObjType != otTable && Used->ObjType != otView)) return;
    if (TDbObj* fld = FieldOf(Used, FieldName)) {
        Used = fld;
        FieldName.clear();
    }
}

// Records one dependency as two entries: one in User's UseOf that stands for Used, and one in
// Used's UseIn that stands for User. Both carry the same FieldName and belong to EntryObjs, or to
// User's object list when EntryObjs is nullptr.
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
    // Both entries are built before either is added: if the second allocation throws, the first is
    // freed by its unique_ptr and neither list has changed.
    auto useOf = makeEntry(Used);
    auto useIn = makeEntry(User);
    // The lists are unsorted and own their entries once added.
    User->UseOf.AddObject(Used->ObjName, useOf.get());
    // Released only after AddObject returns, so an entry whose addition throws is still freed by
    // its unique_ptr.
    useOf.release();
    Used->UseIn.AddObject(User->ObjName, useIn.get());
    useIn.release();
}

} // namespace

// Icon indexes by object kind: a field shares index 0 with a domain, and any kind not listed (a
// constraint among them) gives -1.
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

// ConstraintKind is read only for a constraint, where the raw kinds 0 to 3 map to primary key,
// unique, foreign key and check; any other value gives dboUnknown.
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
        default:
            return dboUnknown;
        }
    default:
        return dboUnknown;
    }
}

// ---------------------------------------------------------------------------------------------------------
// TDbObj

TDbObj::TDbObj(TCustomObjs* AObjs) : Objs(AObjs) {}

TDbObj::~TDbObj() = default;

// Sets the kind and its icon together, so the two stay consistent.
void TDbObj::SetObjKind(plat::Integer Code) {
    ObjType = Code;
    ImageIndex = ImageIndexOfObjType(Code);
}

bool TDbObj::ObjCreated() const {
    return FObjCreated;
}

// For a view, the flag is also copied to the same-named view of the other side.
void TDbObj::SetObjCreated(bool Value) {
    FObjCreated = Value;
    if (ObjType == otView) MirrorViewFlag(true, Value);
}

// For a view, the dropped flag is mirrored in the same way as the created flag.
void TDbObj::SetObjDropped(bool Value) {
    FObjDropped = Value;
    if (ObjType == otView) MirrorViewFlag(false, Value);
}

// Looks up a view of the same name in the master list and in the target list. One of the two is
// usually this object's own list, where the lookup finds the object itself and is skipped.
void TDbObj::MirrorViewFlag(bool Created, bool Value) {
    // A view dropped or created on one side counts for both: the view phases look at whichever side they hold.
    if (!Objs) return;
    // The flag field is written directly rather than through SetObjCreated or SetObjDropped, so
    // mirroring never calls itself back.
    for (TCustomObjs* side :
         {static_cast<TCustomObjs*>(Objs->MasterObjs()), static_cast<TCustomObjs*>(Objs->TargetObjs())}) {
        if (!side) continue;
        plat::Integer i = -1;
        if (!side->Viw.Find(ObjName, i)) continue;
        auto* view = dynamic_cast<TDbObj*>(side->Viw.Objects(i));
        if (!view || view == this) continue;
        (Created ? view->FObjCreated : view->FObjDropped) = Value;
    }
}

// Falls back from the object name to the system name, then to the definition text.
std::string TDbObj::Caption() const {
    if (!ObjName.empty()) return ObjName;
    if (!SysName.empty()) return SysName;
    return GetDefinition();
}

std::string TDbObj::GetDefinition() const {
    return {};
}

// The create and drop steps belong to the comparison run; the base does nothing yet.
void TDbObj::CreateDependDef() {}
void TDbObj::CreateDependencies() {}
void TDbObj::AfterCreate() {}
void TDbObj::DropDependDef() {}
void TDbObj::DropDependants() {}
void TDbObj::AfterDrop() {}

// The base create text is the definition, which is empty unless a subclass overrides
// GetDefinition.
std::string TDbObj::GetCreateSQL() const {
    return GetDefinition();
}

// Any kind not listed, such as a view or a trigger, gives an empty string. A field takes its table
// from TableOfField.
std::string TDbObj::GetDropSQL() const {
    // Entries made by the live reader carry the server's dependency codes; both sets are accepted.
    switch (ObjType) {
    case otTable:
    case sdRelation:
        return "DROP TABLE " + FormatName(ObjName);
    case otIndex:
    case sdIndex:
        return "DROP INDEX " + FormatName(ObjName);
    case otDomain:
        return "DROP DOMAIN " + FormatName(ObjName);
    case otProcedure:
    case sdProcedure:
        return "DROP PROCEDURE " + FormatName(ObjName);
    case otException:
    case sdException:
        return "DROP EXCEPTION " + FormatName(ObjName);
    case otFunction:
        return "DROP EXTERNAL FUNCTION " + FormatName(ObjName);
    case otField:
    case sdField:
        return "ALTER TABLE " + FormatName(TableOfField(*this)) + " DROP " + FormatName(ObjName);
    default:
        return {};
    }
}

std::string TDbObj::GetAlterSQL() const {
    return "/* Alter <...> */";
}

// The text read from the source is preferred; the definition is built only when there is none.
std::string TDbObj::GetSourceDefinition() const {
    return SourceDefinition.empty() ? GetDefinition() : SourceDefinition;
}

TCustomVarenta* TDbObj::Varenta() const {
    return Objs ? Objs->Varenta() : nullptr;
}

TCustomSQLExec* TDbObj::SQLExec() const {
    TCustomVarenta* tool = Varenta();
    return tool ? tool->SQLExec() : nullptr;
}

TDatabaseType TDbObj::DatabaseType() const {
    TCustomVarenta* tool = Varenta();
    return tool ? tool->DatabaseType : dbAbstract;
}

// DatabaseType() is dbInterBase only when Varenta() is non-null, so the call on the next line
// always has a tool.
TUpdateDescriptionType TDbObj::UpdateDescriptionMode() const {
    if (DatabaseType() != dbInterBase) return udDescribe;
    return Varenta()->IBServerOptions().UpdateDescriptionMode;
}

// Without a tool, this gives an empty set.
TCmpObjSetType TDbObj::CompareObjects() const {
    TCustomVarenta* tool = Varenta();
    return tool ? tool->CompareObjects : TCmpObjSetType{};
}

bool TDbObj::Fb3Forms() const {
    TCustomVarenta* tool = Varenta();
    return tool && tool->Fb3Forms();
}

EDBObject TDbObj::DBObjectType() const {
    return DBObjectOfObjType(ObjType);
}

// Without a tool, the name is returned unquoted.
std::string TDbObj::FormatName(const std::string& Name) const {
    TCustomVarenta* tool = Varenta();
    return tool ? tool->QuoteName(Name) : Name;
}

// For example, "it''s" becomes "it's" and "a'''b" becomes "a'b", while a single quote stays as it
// is.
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

// Picks one of three forms: COMMENT ON for Firebird 3 forms, a plain comment in system-table mode,
// and otherwise a DESCRIBE statement followed by the quoted text on the next line.
std::string TDbObj::DescriptionText() const {
    if (Description.empty()) return {};
    const std::string literal = QuoteStr(Description);
    const std::string table = ObjType == otField ? TableOfField(*this) : std::string();
    const std::string procedure = ObjType == otField ? ProcedureOfParameter(*this) : std::string();

    if (Fb3Forms()) {
        // Firebird 3 has no DESCRIBE and refuses system-table writes: COMMENT ON in both modes.
        auto quote = [this](const std::string& n) { return FormatName(n); };
        if (ObjType != otField) return CommentOnSQL(DBObjectOfObjType(ObjType), ObjName, {}, Description, quote);
        // A field with both a table and a procedure is described as a table field; a field with
        // neither gives no text.
        if (!table.empty()) return CommentOnSQL(dboField, table, ObjName, Description, quote);
        if (!procedure.empty()) return CommentOnSQL(dboParam, procedure, ObjName, Description, quote);
        return {};
    }

    // In system-table mode, the description comes out only as comment text, with no DESCRIBE
    // statement.
    if (UpdateDescriptionMode() == udSysTables) return CommentText(Description);

    const char* word = nullptr;
    switch (ObjType) {
    case otDomain:
        word = "DOMAIN";
        break;
    case otTable:
        word = "TABLE";
        break;
    case otProcedure:
        word = "PROCEDURE";
        break;
    case otTrigger:
        word = "TRIGGER";
        break;
    case otException:
        word = "EXCEPTION";
        break;
    case otIndex:
        word = "INDEX";
        break;
    case otFunction:
        word = "FUNCTION";
        break;
    case otView:
        word = "VIEW";
        break;
    case otField:
        if (!table.empty())
            return "DESCRIBE FIELD " + FormatName(ObjName) + " TABLE " + FormatName(table) + "\r\n" + literal;
        if (!procedure.empty())
            return "DESCRIBE PARAMETER " + FormatName(ObjName) + " PROCEDURE " + FormatName(procedure) + "\r\n" +
                   literal;
        return {};
    default:
        return {};
    }
    // For example, table ORDERS with description x gives "DESCRIBE TABLE", the quoted name, CR LF
    // and the quoted x. Generators, roles and grants have no word here and give an empty string.
    return std::string("DESCRIBE ") + word + " " + FormatName(ObjName) + "\r\n" + literal;
}

// InterBase gets a block comment of the CommentSafe text; SQL Anywhere gets "% " before the raw
// text; any other database gets a marked placeholder line.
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

// True when a pending entry stands for another object that still uses this one and has not been
// dropped; entries that point back at this object are ignored.
bool TDbObj::UseInActive() const {
    for (plat::Integer i = 0; i < UseIn.Count(); ++i) {
        auto* entry = dynamic_cast<const TDependObj*>(UseIn.Objects(i));
        if (entry && entry->Pending && entry->DependObj && entry->DependObj != this && !entry->DependObj->ObjDropped())
            return true;
    }
    return false;
}

// True when a pending entry stands for another object this one uses that has not been created yet,
// which is the mirror of UseInActive.
bool TDbObj::UseOfActive() const {
    for (plat::Integer i = 0; i < UseOf.Count(); ++i) {
        auto* entry = dynamic_cast<const TDependObj*>(UseOf.Objects(i));
        if (entry && entry->Pending && entry->DependObj && entry->DependObj != this && !entry->DependObj->ObjCreated())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// TDependObj

TDependObj::TDependObj(TCustomObjs* AObjs) : TDbObj(AObjs) {
    // Kind code of a dependency entry.
    ObjType = otDependEntry;
}

std::string TDependObj::Caption() const {
    // For example, a marked entry for table T through field A reads "(+/-) T (field: A)".
    std::string text = Marked ? "(+/-) " + ObjName : ObjName;
    if (!FieldName.empty()) text += " (field: " + FieldName + ")";
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Dependencies

void AddDependency(TDbObj* User, TDbObj* Used, const std::string& FieldName, TCustomObjs* EntryObjs) {
    // A missing object on either side records nothing.
    if (!User || !Used) return;
    std::string field = FieldName;
    // Redirects to the field object first; a repeated call adds a second pair of entries.
    ResolveField(Used, field);
    MakeDependency(User, Used, field, EntryObjs);
}

void AddDependencyOnce(TDbObj* User, TDbObj* Used, const std::string& FieldName, TCustomObjs* EntryObjs) {
    if (!User || !Used) return;
    // Compared after the redirection, so a field named through its table is not recorded twice.
    std::string field = FieldName;
    ResolveField(Used, field);
    // An existing entry for the same object and field, after redirection, makes this call do
    // nothing.
    if (FindUseOf(*User, Used, field)) return;
    MakeDependency(User, Used, field, EntryObjs);
}

} // namespace varenta
