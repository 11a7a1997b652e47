// kt::TComObject: the core of every server object: one count, identity, the thread it belongs to, error-info
// support and IDispatch for its default interface.
#pragma once

#include <atomic>
#include <thread>

#include "ktcom/ktcom.h"
#include "platform/base.h"

namespace kt {

class TComObject : public plat::TObject, public ISupportErrorInfo {
public:
    // DefaultIid: the dual interface IDispatch and IUnknown stand for.
    explicit TComObject(REFIID DefaultIid);
    ~TComObject() override;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    // Called by the factory right after construction (a constructor cannot reach a derived class's virtuals).
    virtual void Initialize() {}

    // IUnknown: one count (AddRef and Release work on any thread); IUnknown always gives the default interface's
    // pointer. Every other slot answers RPC_E_WRONG_THREAD on another thread than the object's.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // ISupportErrorInfo: S_OK for every interface the object answers.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IDispatch of the default interface, through its type information.
    HRESULT GetTypeInfoCount(UINT* pctinfo);
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId);
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

    const IID& DefaultIid() const { return defaultIid_; }
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_; }
    ULONG RefCount() const { return count_.load(); }

protected:
    // The pointer that answers Iid, not yet AddRef'd; null when the object does not answer it. A derived class
    // answers its own interfaces, then asks its base.
    virtual void* GetInterface(REFIID Iid);
    // GetInterface as QueryInterface asks it: IUnknown and IDispatch are the default interface.
    void* AnsweredInterface(REFIID Iid) {
        return GetInterface(Iid == IID_IUnknown || Iid == IID_IDispatch ? defaultIid_ : Iid);
    }
    // The type information of the default interface (borrowed; the module's type library keeps it).
    ITypeInfo* DefaultTypeInfo();

private:
    std::atomic<ULONG> count_{0};
    IID defaultIid_;
    std::thread::id thread_;
    ITypeInfo* typeInfo_ = nullptr;
};

// An object whose default interface is one generated server base Impl: the core answers Impl's interfaces, then
// its own.
template <class Impl> class TAutoObject : public TComObject, public Impl {
public:
    explicit TAutoObject(REFIID DefaultIid) : TComObject(DefaultIid) {}

    TComObject& ComObject() override { return *this; }
    using TComObject::AddRef;
    using TComObject::QueryInterface;
    using TComObject::Release;

protected:
    void* GetInterface(REFIID Iid) override {
        if (void* p = Impl::FindInterface(Iid)) return p;
        return TComObject::GetInterface(Iid);
    }
};

} // namespace kt
