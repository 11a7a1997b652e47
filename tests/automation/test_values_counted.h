// A counting object for the value tests: it answers IUnknown and, when made dispatchable, IDispatch, and lets a
// test see every AddRef and Release the runtime makes. It never deletes itself: the test owns it.
#pragma once

#include <atomic>

#include "ktcom/ktcom.h"

namespace vtest {

class TCounted final : public IDispatch {
public:
    explicit TCounted(bool Dispatchable = true) : dispatchable_(Dispatchable) {}

    ULONG Count() const { return count_; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || (dispatchable_ && riid == IID_IDispatch)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override { return --count_; }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo) *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

private:
    std::atomic<ULONG> count_{1};
    bool dispatchable_;
};

} // namespace vtest
