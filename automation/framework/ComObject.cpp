/*
 * Provides the base of the server's automation objects: reference counting, interface lookup,
 * error-info support, and an IDispatch driven by the type information of the object's default
 * interface, fetched once from the server's type library. Each object records the thread that
 * built it, and most entry points refuse calls from other threads. The constructor and destructor
 * report each object to the server, which counts them for CanUnloadNow. The detail helpers hold an
 * object across a call and publish error information for a failed call.
 */
#include "kt/ComObject.h"

#include "kt/ComServer.h"
#include "kt/OleText.h"
#include "kt/SafeCall.h"
#include "platform/text.h"

namespace kt {

TComObject::TComObject(REFIID DefaultIid) : defaultIid_(DefaultIid), thread_(std::this_thread::get_id()) {
    TComServer::Instance().ObjectCreated();
}

TComObject::~TComObject() {
    TComServer::Instance().ObjectDestroyed();
}

// The base answers only ISupportErrorInfo; derived classes extend the lookup.
void* TComObject::GetInterface(REFIID Iid) {
    if (Iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}

HRESULT TComObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (!OnOwnThread()) {
        *ppv = nullptr;
        return RPC_E_WRONG_THREAD;
    }
    // Identity: IUnknown is always the default interface's pointer.
    void* p = AnsweredInterface(riid);
    *ppv = p;
    if (!p) return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG TComObject::AddRef() {
    return ++count_;
}

// Deletes at zero and returns the value read before deletion, so nothing touches the object
// afterwards.
ULONG TComObject::Release() {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
}

// Returns S_FALSE, not an error, for an interface the object does not answer.
HRESULT TComObject::InterfaceSupportsErrorInfo(REFIID riid) {
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    return AnsweredInterface(riid) ? S_OK : S_FALSE;
}

// Cached after the first success, while a null result is asked for again on the next call. No
// reference is added, because the server's library keeps the information alive.
ITypeInfo* TComObject::DefaultTypeInfo() {
    if (!typeInfo_) typeInfo_ = TComServer::Instance().TypeInfoOf(defaultIid_);
    return typeInfo_;
}

HRESULT TComObject::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    *pctinfo = 1;
    return S_OK;
}

HRESULT TComObject::GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    ITypeInfo* info = DefaultTypeInfo();
    if (!info) return TYPE_E_ELEMENTNOTFOUND;
    info->AddRef();
    *ppTInfo = info;
    return S_OK;
}

// Names resolve against the default interface's type information; riid must be IID_NULL.
HRESULT TComObject::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID /*lcid*/, DISPID* rgDispId) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    ITypeInfo* info = DefaultTypeInfo();
    if (!info) return TYPE_E_ELEMENTNOTFOUND;
    return ktDispGetIDsOfNames(info, rgszNames, cNames, rgDispId);
}

HRESULT TComObject::Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    ITypeInfo* info = DefaultTypeInfo();
    if (!info) return TYPE_E_ELEMENTNOTFOUND;
    // The call holds the object: a host may release its last reference inside the member.
    AddRef();
    // Dispatches onto the default interface's pointer, so members are reached through the layout
    // that the type information describes.
    const HRESULT hr = ktDispInvoke(GetInterface(defaultIid_), info, dispIdMember, wFlags, pDispParams, pVarResult,
                                    pExcepInfo, puArgErr);
    Release();
    return hr;
}

namespace detail {

bool OnObjectThread(const TComObject& Object) {
    return Object.OnOwnThread();
}

// Holds a reference for its whole lifetime, so the object survives a call that releases it from
// inside.
TCallHold::TCallHold(TComObject& Object) : object_(Object) {
    object_.AddRef();
}

TCallHold::~TCallHold() {
    object_.Release();
}

// Uses the object's class name as the error source and returns Code unchanged.
HRESULT CallFailed(TComObject& Object, REFIID Iid, HRESULT Code, std::string_view Message) {
    return SetError(Iid, Object.ClassName(), Code, Message);
}

HRESULT SetError(REFIID Iid, std::string_view Source, HRESULT Code, std::string_view Message) {
    const std::u16string source = plat::UTF8Decode(Source);
    const std::u16string description = plat::UTF8Decode(Message);
    IErrorInfo* info = nullptr;
    // If the error object cannot be created nothing is published, but Code is still returned.
    if (SUCCEEDED(ktCreateErrorInfo(Iid, source.c_str(), description.c_str(), &info))) {
        ktSetErrorInfo(0, info);
        info->Release();
    }
    return Code;
}

} // namespace detail

} // namespace kt
