// Type-library objects over generated tables: an ITypeLib per library and an ITypeInfo per type, answering from
// the records themselves (TLIBATTR, TYPEATTR, FUNCDESC and VARDESC are the records). A library loaded from a file
// keeps the file loaded until its last reference goes.
#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Runtime.h"
#include "TypeTables.h"
#include "platform/system.h"

namespace {

class TTypeLib;

// One type of a library. It lives as long as its library and shares its reference count, so a type info handed
// out keeps the whole library (and its file) alive.
class TTypeInfo final : public ITypeInfo {
public:
    TTypeInfo(TTypeLib& Lib, UINT Index, const ktTypeDesc& Type);

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override {
        if (!ppTypeAttr) return E_POINTER;
        *ppTypeAttr = const_cast<ktTypeDesc*>(&type_);
        return S_OK;
    }
    HRESULT GetTypeComp(void** ppTComp) override { return NotImplemented(ppTComp); }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override {
        if (!ppFuncDesc) return E_POINTER;
        *ppFuncDesc = nullptr;
        if (index >= members_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ppFuncDesc = const_cast<ktMemberDesc*>(members_[index]);
        return S_OK;
    }
    HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) override {
        if (!ppVarDesc) return E_POINTER;
        *ppVarDesc = nullptr;
        if (type_.Kind != TKIND_ENUM || !type_.Values || index >= static_cast<UINT>(type_.ValueCount))
            return TYPE_E_ELEMENTNOTFOUND;
        *ppVarDesc = const_cast<ktEnumValue*>(&type_.Values[index]);
        return S_OK;
    }
    HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
    HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override {
        return ktDispGetIDsOfNames(this, rgszNames, cNames, pMemId);
    }
    HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        return ktDispInvoke(pvInstance, this, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                             BSTR* pBstrHelpFile) override;
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) override {
        if (pBstrDllName) *pBstrDllName = nullptr;
        if (pBstrName) *pBstrName = nullptr;
        if (pwOrdinal) *pwOrdinal = 0;
        return E_NOTIMPL;
    }
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) override { return NotImplemented(ppv); }
    HRESULT CreateInstance(IUnknown*, REFIID, void** ppvObj) override { return NotImplemented(ppvObj); }
    HRESULT GetMops(MEMBERID, BSTR* pBstrMops) override {
        if (pBstrMops) *pBstrMops = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
    // The records belong to the tables: nothing to free.
    void ReleaseTypeAttr(TYPEATTR*) override {}
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

private:
    static HRESULT NotImplemented(void** Out) {
        if (Out) *Out = nullptr;
        return E_NOTIMPL;
    }
    // The member that memid names: a method or get before a put of the same DISPID.
    const ktMemberDesc* FindMember(MEMBERID memid) const;
    // The type an implemented type index refers to (an interface's base; a coclass's default or source).
    const ktTypeDesc* ImplType(UINT index) const;

    TTypeLib& lib_;
    UINT index_;
    const ktTypeDesc& type_;
    // The chain's members, inherited first: what GetFuncDesc counts over.
    std::vector<const ktMemberDesc*> members_;
};

class TTypeLib final : public ITypeLib {
public:
    // Module: the loaded file the tables live in (freed with the last reference), or null for tables the caller
    // keeps.
    TTypeLib(const ktTypeLibDesc& Desc, void* Module) : desc_(Desc), module_(Module) {
        infos_.reserve(static_cast<std::size_t>(Desc.TypeCount));
        for (std::int32_t i = 0; i < Desc.TypeCount; ++i)
            infos_.push_back(std::make_unique<TTypeInfo>(*this, static_cast<UINT>(i), Desc.Types[i]));
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeLib) {
            *ppv = static_cast<ITypeLib*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        const ULONG left = --count_;
        if (left == 0) {
            // The records may live in the file: nothing may read them once it is freed.
            void* module = module_;
            delete this;
            if (module) plat::FreeLibrary(module);
        }
        return left;
    }

    UINT GetTypeInfoCount() override { return static_cast<UINT>(infos_.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *ppTInfo = infos_[index].get();
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override {
        if (!pTKind) return E_POINTER;
        if (index >= infos_.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = desc_.Types[index].Kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override {
        if (!ppTinfo) return E_POINTER;
        *ppTinfo = nullptr;
        // Enumerations carry no GUID: the null GUID names nothing.
        if (guid == GUID_NULL) return TYPE_E_ELEMENTNOTFOUND;
        for (std::size_t i = 0; i < infos_.size(); ++i)
            if (desc_.Types[i].Guid == guid) return GetTypeInfo(static_cast<UINT>(i), ppTinfo);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override {
        if (!ppTLibAttr) return E_POINTER;
        *ppTLibAttr = const_cast<ktTypeLibDesc*>(&desc_);
        return S_OK;
    }
    HRESULT GetTypeComp(void** ppTComp) override {
        if (ppTComp) *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                             BSTR* pBstrHelpFile) override {
        const char* name = nullptr;
        if (index == -1)
            name = desc_.Name;
        else if (index >= 0 && static_cast<std::size_t>(index) < infos_.size())
            name = desc_.Types[index].Name;
        else
            return TYPE_E_ELEMENTNOTFOUND;
        return Documentation(name, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
    }
    HRESULT IsName(LPOLESTR, ULONG, BOOL* pfName) override {
        if (pfName) *pfName = FALSE;
        return E_NOTIMPL;
    }
    HRESULT FindName(LPOLESTR, ULONG, ITypeInfo** ppTInfo, MEMBERID*, std::uint16_t* pcFound) override {
        if (ppTInfo) *ppTInfo = nullptr;
        if (pcFound) *pcFound = 0;
        return E_NOTIMPL;
    }
    void ReleaseTLibAttr(TLIBATTR*) override {}

    // A name and empty documentation; each out pointer may be null (not wanted).
    static HRESULT Documentation(const char* Name, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                 BSTR* pBstrHelpFile) {
        if (pBstrName) *pBstrName = kt::rt::AllocBstr(Name ? Name : "");
        if (pBstrDocString) *pBstrDocString = nullptr;
        if (pdwHelpContext) *pdwHelpContext = 0;
        if (pBstrHelpFile) *pBstrHelpFile = nullptr;
        return S_OK;
    }

    // HREFTYPE: the referenced type's index in this library.
    bool RefOf(const ktTypeDesc* Type, HREFTYPE& Ref) const {
        if (!Type) return false;
        for (std::size_t i = 0; i < infos_.size(); ++i)
            if (&desc_.Types[i] == Type || (Type->Guid != GUID_NULL && desc_.Types[i].Guid == Type->Guid)) {
                Ref = static_cast<HREFTYPE>(i);
                return true;
            }
        return false;
    }
    TTypeInfo* Info(HREFTYPE Ref) const { return Ref < infos_.size() ? infos_[Ref].get() : nullptr; }

private:
    ~TTypeLib() = default;

    std::atomic<ULONG> count_{0};
    const ktTypeLibDesc& desc_;
    void* module_;
    std::vector<std::unique_ptr<TTypeInfo>> infos_;
};

TTypeInfo::TTypeInfo(TTypeLib& Lib, UINT Index, const ktTypeDesc& Type) : lib_(Lib), index_(Index), type_(Type) {
    if (type_.Kind != TKIND_INTERFACE && type_.Kind != TKIND_DISPATCH) return;
    const ktTypeDesc* chain[kt::rt::MaxChainDepth];
    const int n = kt::rt::TypeChain(&type_, chain);
    for (int i = 0; i < n; ++i)
        for (std::int32_t m = 0; chain[i]->Members && m < chain[i]->MemberCount; ++m)
            members_.push_back(&chain[i]->Members[m]);
}

HRESULT TTypeInfo::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
        *ppv = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG TTypeInfo::AddRef() {
    return lib_.AddRef();
}

ULONG TTypeInfo::Release() {
    return lib_.Release();
}

const ktMemberDesc* TTypeInfo::FindMember(MEMBERID memid) const {
    const ktMemberDesc* put = nullptr;
    for (const ktMemberDesc* m : members_) {
        if (m->Id != memid) continue;
        if (m->Kind != INVOKE_PROPERTYPUT) return m;
        if (!put) put = m;
    }
    return put;
}

// A read-write property has a get and a put under one DISPID: the get's names are given (the property's name
// alone), as for a read-only one; a method gives its name and its parameters' names, the retval not counted.
HRESULT TTypeInfo::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
    if (!rgBstrNames || !pcNames) return E_POINTER;
    *pcNames = 0;
    const ktMemberDesc* member = FindMember(memid);
    if (!member) return TYPE_E_ELEMENTNOTFOUND;
    UINT n = 0;
    if (n < cMaxNames) rgBstrNames[n++] = kt::rt::AllocBstr(member->Name ? member->Name : "");
    for (std::int32_t i = 0; i < member->ParamCount && n < cMaxNames; ++i)
        rgBstrNames[n++] = kt::rt::AllocBstr(member->Params[i].Name ? member->Params[i].Name : "");
    *pcNames = n;
    return S_OK;
}

const ktTypeDesc* TTypeInfo::ImplType(UINT index) const {
    switch (type_.Kind) {
    case TKIND_INTERFACE:
    case TKIND_DISPATCH:
        return index == 0 ? type_.Base : nullptr;
    case TKIND_COCLASS:
        return index == 0 ? type_.Default : index == 1 ? type_.Source : nullptr;
    default:
        return nullptr;
    }
}

HRESULT TTypeInfo::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
    if (!pRefType) return E_POINTER;
    *pRefType = 0;
    return lib_.RefOf(ImplType(index), *pRefType) ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TTypeInfo::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
    if (!pImplTypeFlags) return E_POINTER;
    *pImplTypeFlags = 0;
    if (!ImplType(index)) return TYPE_E_ELEMENTNOTFOUND;
    if (type_.Kind == TKIND_COCLASS) *pImplTypeFlags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : IMPLTYPEFLAG_FSOURCE;
    return S_OK;
}

HRESULT TTypeInfo::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = lib_.Info(hRefType);
    if (!*ppTInfo) return TYPE_E_ELEMENTNOTFOUND;
    (*ppTInfo)->AddRef();
    return S_OK;
}

// MEMBERID_NIL (-1) names the type itself; each out pointer may be null (not wanted).
HRESULT TTypeInfo::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                    BSTR* pBstrHelpFile) {
    const char* name = type_.Name;
    if (memid != -1) {
        const ktMemberDesc* member = FindMember(memid);
        if (!member) return TYPE_E_ELEMENTNOTFOUND;
        name = member->Name;
    }
    return TTypeLib::Documentation(name, pBstrName, pBstrDocString, pdwHelpContext, pBstrHelpFile);
}

HRESULT TTypeInfo::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
    if (!ppTLib) return E_POINTER;
    *ppTLib = &lib_;
    lib_.AddRef();
    if (pIndex) *pIndex = index_;
    return S_OK;
}

HRESULT CantLoad(std::string_view Reason) {
    return kt::rt::Fail(TYPE_E_CANTLOADLIBRARY, Reason, IID_ITypeLib);
}

// Tables a library object can stand on: the record version it reads, and types where it says it has some.
HRESULT CheckTables(const ktTypeLibDesc& Tables) {
    if (Tables.Format != KT_TYPELIB_FORMAT)
        return CantLoad("type library format " + std::to_string(Tables.Format) + ", expected " +
                        std::to_string(KT_TYPELIB_FORMAT));
    if (Tables.TypeCount < 0 || (Tables.TypeCount > 0 && !Tables.Types))
        return CantLoad("type library " + std::string(Tables.Name ? Tables.Name : "") + " has no types");
    return S_OK;
}

HRESULT MakeTypeLib(const ktTypeLibDesc& Tables, void* Module, ITypeLib** Out) {
    auto* lib = new (std::nothrow) TTypeLib(Tables, Module);
    if (!lib) return E_OUTOFMEMORY;
    lib->AddRef();
    *Out = lib;
    return S_OK;
}

} // namespace

KTCOM_API HRESULT ktLoadTypeLib(const char* path, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    if (!path) return E_INVALIDARG;
    void* module = plat::LoadLibrary(path);
    if (!module) return CantLoad(plat::LastLoaderError());
    const auto* tables = static_cast<const ktTypeLibDesc*>(plat::GetProcAddress(module, "ktTypeLibrary"));
    HRESULT hr = tables ? CheckTables(*tables) : CantLoad("no type library in " + std::string(path));
    if (SUCCEEDED(hr)) hr = MakeTypeLib(*tables, module, pptlib);
    if (FAILED(hr)) plat::FreeLibrary(module);
    return hr;
}

KTCOM_API HRESULT ktTypeLibFromTables(const ktTypeLibDesc* tables, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    if (!tables) return E_INVALIDARG;
    const HRESULT hr = CheckTables(*tables);
    return FAILED(hr) ? hr : MakeTypeLib(*tables, nullptr, pptlib);
}
