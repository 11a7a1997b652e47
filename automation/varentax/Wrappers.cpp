/*
 * Wraps engine data as automation objects a host can hold: string list snapshots, object
 * collections, schema objects, script statements and the comparison tool's server options. Every
 * wrapper answers IktObjectInstance through TWrapper. Wrappers over engine objects they do not own
 * keep a liveness token and reach the object only through Live(), so a call after the object is
 * freed fails with RPC_E_DISCONNECTED. Enumeration setters go through InRange, and clearing a
 * collection, extracting metadata and setting a statement's text are refused while the library is
 * busy. The Wrap functions at the end return null for null and a new wrapper otherwise; a schema
 * object wrapper holds a counted reference to the collection wrapper it was reached from.
 */
#include "Wrappers.h"

#include <cstdint>
#include <string>
#include <utility>

#include "Busy.h"
#include "ObjectInstance.h"
#include "engine/base/Liveness.h"
#include "engine/model/DbObj.h"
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
#include "engine/script/Statement.h"
#include "kt/framework.h"
#include "varentax_server.h"

namespace vx {

namespace {

// An automation object of the library over the server base Impl of its interface.
template <class Impl> class TWrapper : public kt::TAutoObject<Impl>, public TObjectInstanceImpl {
public:
    explicit TWrapper(REFIID Iid) : kt::TAutoObject<Impl>(Iid) {}

    // TObjectInstanceImpl forwards its IUnknown calls through this core. The using declarations
    // below make the core's versions the ones this class exposes, so both faces share one
    // reference count.
    kt::TComObject& ComObject() override { return *this; }
    using kt::TComObject::AddRef;
    using kt::TComObject::QueryInterface;
    using kt::TComObject::Release;

protected:
    // IktObjectInstance is matched first, then the automation object's own interfaces.
    void* GetInterface(REFIID Iid) override {
        if (void* p = FindObjectInstance(Iid)) return p;
        return kt::TAutoObject<Impl>::GetInterface(Iid);
    }
};

// A wrapper over an engine object it does not own: every member reaches the object through Live(), which fails
// once the object is gone (the token the object clears tells).
template <class Impl, class T> class TEngineWrapper : public TWrapper<Impl> {
public:
    // The token is taken here, while Object is known to be alive; object_ is reached only after
    // Live checks that token.
    TEngineWrapper(REFIID Iid, T& Object) : TWrapper<Impl>(Iid), object_(&Object), life_(Object.Liveness.Token()) {}

protected:
    // Every getter and setter starts here, so a freed engine object becomes an RPC_E_DISCONNECTED
    // error for the host instead of an access through a stale pointer.
    T& Live() const {
        if (!life_.Alive()) throw kt::EOleError(RPC_E_DISCONNECTED, "The object no longer exists");
        return *object_;
    }
    // IktObjectInstance on a wrapper whose object is gone therefore fails the same way as any
    // other member.
    plat::TObject* Instance() override { return &Live(); }

private:
    T* object_;
    varenta::TLifeRef life_;
};

// An enumeration value as the engine stores it; E_INVALIDARG naming the property when it is outside First..Last.
template <class E> E InRange(std::int32_t Value, std::int32_t First, std::int32_t Last, const char* Property) {
    // Example: Value 5 with First 0, Last 3 and Property "SqlDialect" throws E_INVALIDARG with the
    // text "SqlDialect out of range (5)". Value 3 returns the enumerator of ordinal 3.
    if (Value < First || Value > Last)
        throw kt::EOleError(E_INVALIDARG, std::string(Property) + " out of range (" + std::to_string(Value) + ")");
    return static_cast<E>(Value);
}

// The getters cast this number into the type library's enumeration, so both sides rely on equal
// ordinals.
template <class E> std::int32_t Ordinal(E Value) {
    return static_cast<std::int32_t>(Value);
}

// ---- snapshots

class TktReadonlyStrings final : public TWrapper<varentax::IktReadonlyStringsImpl> {
public:
    // The snapshot owns its own list, so later changes to Source, or freeing it, leave the
    // snapshot as it was; unlike the engine wrappers it needs no liveness token.
    explicit TktReadonlyStrings(const plat::TStringList& Source) : TWrapper(varentax::IID_IktReadonlyStrings) {
        // Strings only: the source's objects may go at its next change.
        list_.BeginUpdate();
        for (plat::Integer i = 0; i < Source.Count(); ++i) list_.Add(Source.Strings(i));
        list_.EndUpdate();
    }

protected:
    // The snapshot's own list serves as its engine object and lives exactly as long as the
    // wrapper.
    plat::TObject* Instance() override { return &list_; }

    // One level of VT_BYREF|VT_VARIANT is unwrapped first. A Null index gives an empty variant;
    // any other index is converted to VT_I4, and a failed conversion throws with that conversion's
    // HRESULT.
    kt::OleVariant DoItem(const VARIANT& Index) override {
        const VARIANT* index = &Index;
        if (index->vt == (VT_BYREF | VT_VARIANT) && index->pvarVal) index = index->pvarVal;
        if (index->vt == VT_NULL) return {};
        VARIANT position;
        ktVariantInit(&position);
        const HRESULT hr = ktVariantChangeType(&position, index, 0, VT_I4);
        if (FAILED(hr)) throw kt::EOleError(hr, "Index is no number");
        return kt::OleVariant::Text(list_.Strings(position.lVal));
    }
    std::int32_t GetCount() override { return list_.Count(); }
    // The code drops the last two characters. Example: a one-line list "ab" whose text is four
    // characters long comes back as "ab"; a text shorter than two characters is returned
    // unchanged.
    std::string GetText() override {
        std::string text = list_.Text();
        // The joined lines without the break after the last one.
        if (text.size() >= 2) text.resize(text.size() - 2);
        return text;
    }
    void DoSaveToFile(std::string FileName) override { list_.SaveToFile(FileName); }
    std::int32_t DoIndexOf(std::string S) override { return list_.IndexOf(S); }

private:
    plat::TStringList list_;
};

// ---- collections

template <class Impl> class TCustomObjsX : public TEngineWrapper<Impl, varenta::TCustomObjs> {
public:
    // The members every collection wrapper shares: connection and server settings read straight
    // from the collection, and each kind's name list handed out as a fresh snapshot.
    TCustomObjsX(REFIID Iid, varenta::TCustomObjs& Objs) : TEngineWrapper<Impl, varenta::TCustomObjs>(Iid, Objs) {}

protected:
    using TEngineWrapper<Impl, varenta::TCustomObjs>::Live;

    std::string GetDatabaseName() override { return Live().DatabaseName; }
    std::string GetDbCharSet() override { return Live().DbCharSet; }
    std::int32_t GetPageSize() override { return Live().PageSize; }
    std::string GetUserName() override { return Live().UserName; }
    std::string GetPassword() override { return Live().Password; }
    std::string GetRoleName() override { return Live().RoleName; }
    std::string GetDBUserName() override { return Live().DBUserName; }
    std::string GetDBPassword() override { return Live().DBPassword; }
    std::string GetDBRoleName() override { return Live().DBRoleName; }
    std::int32_t GetSqlDialect() override { return Live().SqlDialect; }
    std::string GetServerVersion() override { return Live().ServerVersion; }
    std::int32_t GetODSMajorVersion() override { return Live().ODSMajorVersion; }
    std::int32_t GetODSMinorVersion() override { return Live().ODSMinorVersion; }
    std::int32_t GetForcedWrites() override { return Live().ForcedWrites; }
    varentax::ECompareRoleType GetCompareRole() override {
        return static_cast<varentax::ECompareRoleType>(Ordinal(Live().CompareRole));
    }
    // Each call builds a new snapshot, so a host that keeps one sees the list as it was at the
    // call, not after a later read.
    kt::ComPtr<varentax::IktReadonlyStrings> GetDmn() override { return MakeReadonlyStrings(Live().Dmn); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetUdf() override { return MakeReadonlyStrings(Live().Udf); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetTrg() override { return MakeReadonlyStrings(Live().Trg); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetPrc() override { return MakeReadonlyStrings(Live().Prc); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetTbl() override { return MakeReadonlyStrings(Live().Tbl); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetExc() override { return MakeReadonlyStrings(Live().Exc); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetGnr() override { return MakeReadonlyStrings(Live().Gnr); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetIdx() override { return MakeReadonlyStrings(Live().Idx); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetViw() override { return MakeReadonlyStrings(Live().Viw); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetRol() override { return MakeReadonlyStrings(Live().Rol); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetGnt() override { return MakeReadonlyStrings(Live().Gnt); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetCtr() override { return MakeReadonlyStrings(Live().Ctr); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetPrk() override { return MakeReadonlyStrings(Live().Prk); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetFrk() override { return MakeReadonlyStrings(Live().Frk); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetUnq() override { return MakeReadonlyStrings(Live().Unq); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetChk() override { return MakeReadonlyStrings(Live().Chk); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetMetaData() override { return MakeReadonlyStrings(Live().MetaData); }
    std::string GetTermString() override { return Live().TermString; }
    varentax::EDatabaseType GetDatabaseType() override {
        return static_cast<varentax::EDatabaseType>(Ordinal(Live().DatabaseType()));
    }
    // Live is called before RefuseWhenBusy, so a collection that is gone reports
    // RPC_E_DISCONNECTED even while the library is busy.
    void DoClear() override {
        varenta::TCustomObjs& objs = Live();
        // A reader or a comparison in progress may be filling or walking these objects.
        RefuseWhenBusy();
        objs.Clear();
    }
    std::string DoDbConnectStr() override { return Live().DbConnectStr(); }
    // Same order as DoClear: the disconnect check comes before the busy check.
    void DoExtractMetadata() override {
        varenta::TCustomObjs& objs = Live();
        // It switches the tool's dialect, description mode and the terminator for its run: a read or a comparison
        // in progress would go on with them.
        RefuseWhenBusy();
        objs.ExtractMetadata();
    }
};

// The collection wrapper handed to hosts; it adds a lookup by name for each kind, each one going
// through Found.
class TObjsX final : public TCustomObjsX<varentax::IObjsImpl> {
public:
    explicit TObjsX(varenta::TCustomObjs& Objs) : TCustomObjsX(varentax::IID_IObjs, Objs) {}

protected:
    kt::ComPtr<varentax::IDbObj> DoDomains(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindDomain(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoTables(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindTable(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoViews(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindView(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoProcedures(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindProcedure(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoTriggers(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindTrigger(Name); });
    }
    // The field is looked up by its table's name and its own name together.
    kt::ComPtr<varentax::IDbObj> DoTableFields(std::string Table, std::string Field) override {
        return Found([&](const varenta::TObjs& o) { return o.FindTableField(Table, Field); });
    }
    kt::ComPtr<varentax::IDbObj> DoGenerators(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindGenerator(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoIndices(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindIndex(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoExceptions(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindException(Name); });
    }
    kt::ComPtr<varentax::IDbObj> DoFunctions(std::string Name) override {
        return Found([&](const varenta::TObjs& o) { return o.FindFunction(Name); });
    }

private:
    // What Find gives, in a new wrapper reached from this one; null when nothing is found (also in a collection
    // that is no TObjs: it has no kind lookups).
    template <class F> kt::ComPtr<varentax::IDbObj> Found(F&& Find) {
        auto* objs = dynamic_cast<varenta::TObjs*>(&Live());
        if (!objs) return {};
        varenta::TDbObj* found = Find(*objs);
        // The new wrapper keeps this collection wrapper, counted, as its From, so GetObjs on the
        // result returns this very object.
        return WrapDbObj(found, kt::ComPtr<varentax::ICustomObjs>(static_cast<varentax::IObjs*>(this)));
    }
};

// ---- schema objects

// The list of a collection that holds objects of Obj's kind; null for kinds held elsewhere (fields, parameters).
const plat::TStringList* KindList(const varenta::TCustomObjs& Objs, const varenta::TDbObj& Obj) {
    // Prk, Frk, Unq, Chk and MetaData are never returned here, so a constraint resolves only
    // through Ctr.
    switch (Obj.ObjType) {
    case varenta::otDomain:
        return &Objs.Dmn;
    case varenta::otTable:
        return &Objs.Tbl;
    case varenta::otView:
        return &Objs.Viw;
    case varenta::otIndex:
        return &Objs.Idx;
    case varenta::otProcedure:
        return &Objs.Prc;
    case varenta::otTrigger:
        return &Objs.Trg;
    case varenta::otGenerator:
        return &Objs.Gnr;
    case varenta::otException:
        return &Objs.Exc;
    case varenta::otFunction:
        return &Objs.Udf;
    case varenta::otRole:
        return &Objs.Rol;
    case varenta::otGrant:
        return &Objs.Gnt;
    case varenta::otConstraint:
        return &Objs.Ctr;
    default:
        return nullptr;
    }
}

// The key Obj is kept under in its collection's list of its kind; empty when no list holds it.
std::string KeyOf(const varenta::TDbObj& Obj) {
    // An object with no collection, or of a kind KindList does not map, has no key.
    const plat::TStringList* own = Obj.Objs ? KindList(*Obj.Objs, Obj) : nullptr;
    if (!own) return {};
    // The lookup by name is kept only when that entry holds this very object; otherwise the list
    // is searched by pointer. This finds an object stored under a key other than its ObjName, and
    // also skips a same-named entry holding another object.
    plat::Integer at = own->IndexOf(Obj.ObjName);
    if (at < 0 || own->Objects(at) != &Obj) at = own->IndexOfObject(&Obj);
    return at >= 0 ? own->Strings(at) : std::string();
}

// Obj's counterpart while the other collection still holds it under Obj's key (as the comparison paired them);
// null otherwise. The engine leaves RefObj pointing at an object of the other side after that side was read
// again, so the pointer is only compared with what the other list holds now, never followed before.
varenta::TDbObj* LiveCounterpart(const varenta::TDbObj& Obj) {
    varenta::TDbObj* ref = Obj.RefObj;
    if (!ref || !Obj.Objs || !Obj.Objs->LinkedObjs) return nullptr;
    const plat::TStringList* other = KindList(*Obj.Objs->LinkedObjs, Obj);
    const std::string key = KeyOf(Obj);
    if (!other || key.empty()) return nullptr;
    // Example: the other list holds the key at position 7, but the object there is not RefObj. The
    // earlier counterpart was replaced, so null is returned without RefObj being touched.
    const plat::Integer at = other->IndexOf(key);
    return at >= 0 && other->Objects(at) == ref ? ref : nullptr;
}

// The schema object wrapper; besides the object, it keeps the collection wrapper it came from,
// which GetObjs returns and the counterpart's wrapper shares.
class TDbObjX final : public TEngineWrapper<varentax::IDbObjImpl, varenta::TDbObj> {
public:
    TDbObjX(varenta::TDbObj& Obj, kt::ComPtr<varentax::ICustomObjs> From)
        : TEngineWrapper(varentax::IID_IDbObj, Obj), from_(std::move(From)) {}

protected:
    bool GetNeedCreate() override { return Live().NeedCreate; }
    bool GetNeedDrop() override { return Live().NeedDrop; }
    std::string GetSysName() override { return Live().SysName.str(); }
    std::int32_t GetObjType() override { return Live().ObjType; }
    std::string GetObjName() override { return Live().ObjName; }
    // The counterpart keeps the collection wrapper this one was reached from.
    kt::ComPtr<varentax::IDbObj> GetRefObj() override { return WrapDbObj(LiveCounterpart(Live()), from_); }
    std::int32_t GetImageIndex() override { return Live().ImageIndex; }
    std::int32_t GetLine() override { return Live().Line; }
    std::string GetSourceDefinition() override { return Live().SourceDefinition.str(); }
    kt::ComPtr<varentax::ICustomObjs> GetObjs() override {
        // Live is called only for its check: a gone object fails here instead of handing back the
        // collection wrapper.
        Live();
        return from_;
    }
    // Snapshots of the usage lists the object points to; each call copies them anew.
    kt::ComPtr<varentax::IktReadonlyStrings> GetUseIn() override { return MakeReadonlyStrings(*Live().UseIn); }
    kt::ComPtr<varentax::IktReadonlyStrings> GetUseOf() override { return MakeReadonlyStrings(*Live().UseOf); }
    bool GetObjCreated() override { return Live().ObjCreated(); }
    bool GetObjDropped() override { return Live().ObjDropped(); }
    std::string GetDescription() override { return Live().Description.str(); }
    std::string GetCaption() override { return Live().Caption(); }
    std::string GetCurrentDefinition() override { return Live().CurrentDefinition.str(); }
    varentax::EUpdateDescriptionType GetUpdateDescriptionMode() override {
        return static_cast<varentax::EUpdateDescriptionType>(Ordinal(Live().UpdateDescriptionMode()));
    }
    bool DoUseInActive() override { return Live().UseInActive(); }
    bool DoUseOfActive() override { return Live().UseOfActive(); }

private:
    // Counted: the host may release its own reference to the collection wrapper first.
    kt::ComPtr<varentax::ICustomObjs> from_;
};

// ---- statements

class TStatementX final : public TEngineWrapper<varentax::IStatementImpl, varenta::TStatement> {
public:
    // A read-write view of one engine statement. Only SetText is refused while busy; the other
    // setters write fields directly.
    explicit TStatementX(varenta::TStatement& Statement) : TEngineWrapper(varentax::IID_IStatement, Statement) {}

protected:
    std::string GetText() override { return Live().Text(); }
    void SetText(std::string Value) override {
        // Same order as DoClear: a gone statement reports disconnection before the busy check.
        varenta::TStatement& statement = Live();
        // The runner may be executing this very text.
        RefuseWhenBusy();
        statement.SetText(Value);
    }
    varentax::EStatType GetTyp() override { return static_cast<varentax::EStatType>(Ordinal(Live().Typ)); }
    void SetTyp(varentax::EStatType Value) override {
        // Live is taken before the range check, so a gone statement reports disconnection rather
        // than a range error. On a range error the field keeps its value.
        varenta::TStatement& statement = Live();
        statement.Typ = InRange<varenta::EStatType>(Value, varentax::stConnect, varentax::stDescription, "Typ");
    }
    std::int32_t GetLine() override { return Live().Line; }
    // Line and Len take any integer, with no range check.
    void SetLine(std::int32_t Value) override { Live().Line = Value; }
    std::int32_t GetLen() override { return Live().Len; }
    void SetLen(std::int32_t Value) override { Live().Len = Value; }
    bool GetDisabled() override { return Live().Disabled; }
    void SetDisabled(bool Value) override { Live().Disabled = Value; }
    varentax::EDBObject GetObjType() override { return static_cast<varentax::EDBObject>(Ordinal(Live().ObjType)); }
    void SetObjType(varentax::EDBObject Value) override {
        varenta::TStatement& statement = Live();
        // Accepts dboUnknown through dboGrant by ordinal; anything else throws E_INVALIDARG naming
        // ObjType.
        statement.ObjType = InRange<varenta::EDBObject>(Value, varentax::dboUnknown, varentax::dboGrant, "ObjType");
    }
    varentax::EDbOperation GetOperation() override {
        return static_cast<varentax::EDbOperation>(Ordinal(Live().Operation));
    }
    void SetOperation(varentax::EDbOperation Value) override {
        varenta::TStatement& statement = Live();
        // Accepts odbUnknown through odbDescription; the engine enumeration receives the same
        // ordinal.
        statement.Operation =
            InRange<varenta::EDbOperation>(Value, varentax::odbUnknown, varentax::odbDescription, "Operation");
    }
    std::string GetObjName() override { return Live().ObjName; }
    void SetObjName(std::string Value) override { Live().ObjName = std::move(Value); }
    std::string GetTblName() override { return Live().TblName; }
    void SetTblName(std::string Value) override { Live().TblName = std::move(Value); }
    std::string GetDescription() override { return Live().Description.str(); }
    void SetDescription(std::string Value) override { Live().Description = std::move(Value); }
    bool GetSelect() override { return Live().Select; }
    void SetSelect(bool Value) override { Live().Select = Value; }
    // ErrMsg has no setter here: hosts only read it.
    std::string GetErrMsg() override { return Live().ErrMsg.str(); }
    std::string GetTerm() override { return Live().Term; }
    void SetTerm(std::string Value) override { Live().Term = std::move(Value); }
    std::string GetCaption() override { return Live().Caption(); }
};

// ---- the comparison tool's server options

class TIBServerOptionsX final : public TEngineWrapper<varentax::IIBServerOptionsImpl, varenta::TIBServerOptions> {
public:
    // Wraps the comparison tool's options without owning them, like the other engine wrappers.
    explicit TIBServerOptionsX(varenta::TIBServerOptions& Options)
        : TEngineWrapper(varentax::IID_IIBServerOptions, Options) {}

protected:
    varentax::EIBSQLServerVersionType GetSQLServerVersion() override {
        return static_cast<varentax::EIBSQLServerVersionType>(Ordinal(Live().SQLServerVersion()));
    }
    void SetSQLServerVersion(varentax::EIBSQLServerVersionType Value) override {
        varenta::TIBServerOptions& options = Live();
        // The version goes through the engine's setter rather than a field write, unlike the
        // dialect below; the accepted range runs from st_InterBase_4x to st_FireBird_3x.
        options.SetSQLServerVersion(InRange<varenta::TIBSQLServerVersionType>(
            Value, varentax::st_InterBase_4x, varentax::st_FireBird_3x, "SQLServerVersion"));
    }
    std::int32_t GetSqlDialect() override { return Live().SQLDialect; }
    // 0 is the dialect of sources that quote no name (SQL Anywhere and MySQL scripts).
    void SetSqlDialect(std::int32_t Value) override {
        varenta::TIBServerOptions& options = Live();
        // Example: 0 through 3 are accepted; 4 throws "SqlDialect out of range (4)" and the
        // dialect keeps its value.
        options.SQLDialect = InRange<varenta::TIBSQLDialectType>(Value, 0, 3, "SqlDialect");
    }
    bool GetDbCharsetCompare() override { return Live().DbCharsetCompare; }
    void SetDbCharsetCompare(bool Value) override { Live().DbCharsetCompare = Value; }
    bool GetFldCharsetCompare() override { return Live().FldCharsetCompare; }
    void SetFldCharsetCompare(bool Value) override { Live().FldCharsetCompare = Value; }
    varentax::EUpdateDescriptionType GetUpdateDescriptionMode() override {
        return static_cast<varentax::EUpdateDescriptionType>(Ordinal(Live().UpdateDescriptionMode));
    }
    void SetUpdateDescriptionMode(varentax::EUpdateDescriptionType Value) override {
        varenta::TIBServerOptions& options = Live();
        // Accepts udSysTables through udDescribe; the field is written only after the check
        // passes.
        options.UpdateDescriptionMode = InRange<varenta::TUpdateDescriptionType>(
            Value, varentax::udSysTables, varentax::udDescribe, "UpdateDescriptionMode");
    }
    bool GetModifySystemTables() override { return Live().ModifySystemTables; }
    void SetModifySystemTables(bool Value) override { Live().ModifySystemTables = Value; }
};

} // namespace

// Builds a new snapshot on every call and never returns null.
kt::ComPtr<varentax::IktReadonlyStrings> MakeReadonlyStrings(const plat::TStringList& Source) {
    auto* strings = new TktReadonlyStrings(Source);
    return kt::ComPtr<varentax::IktReadonlyStrings>(strings);
}

// Null for null. Otherwise each call makes a new wrapper, so two calls on one collection give two
// distinct automation objects over it.
kt::ComPtr<varentax::IObjs> WrapObjs(varenta::TCustomObjs* Objs) {
    if (!Objs) return {};
    return kt::ComPtr<varentax::IObjs>(new TObjsX(*Objs));
}

// Null Obj gives null, so callers can pass the result of Find or LiveCounterpart unchecked; From
// moves into the new wrapper.
kt::ComPtr<varentax::IDbObj> WrapDbObj(varenta::TDbObj* Obj, kt::ComPtr<varentax::ICustomObjs> From) {
    if (!Obj) return {};
    return kt::ComPtr<varentax::IDbObj>(new TDbObjX(*Obj, std::move(From)));
}

kt::ComPtr<varentax::IStatement> WrapStatement(varenta::TStatement* Statement) {
    if (!Statement) return {};
    return kt::ComPtr<varentax::IStatement>(new TStatementX(*Statement));
}

kt::ComPtr<varentax::IIBServerOptions> WrapOptions(varenta::TIBServerOptions* Options) {
    if (!Options) return {};
    return kt::ComPtr<varentax::IIBServerOptions>(new TIBServerOptionsX(*Options));
}

// Only the low 16 bits cross the interface. Example: a set whose bits are 0x10003 gives 3.
std::int32_t CmpObjSetToInt(const varenta::TCmpObjSetType& Set) {
    return static_cast<std::int32_t>(Set.ToBits() & 0xFFFF);
}

// Bits above the low 16 are dropped before the set is built. Example: -1 becomes the bits 0xFFFF.
varenta::TCmpObjSetType IntToCmpObjSet(std::int32_t Bits) {
    return varenta::TCmpObjSetType::FromBits(static_cast<std::uint32_t>(Bits) & 0xFFFFu);
}

} // namespace vx
