// A host's sink on the heap: deleted by its last Release (Gone then true), it unadvises itself in its first event,
// so that the connection's reference, its only one, goes inside the call. What it logs after that shows it was
// still alive for the rest of the call (ASan watches).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ktcom/ktcom.h"

namespace vtest {

class TSelfEndingSink final : public IDispatch {
public:
    // Point: borrowed, outlives the sink's first event.
    TSelfEndingSink(REFIID Events, IConnectionPoint* Point, std::vector<DISPID>& Log, bool& Gone)
        : events_(Events), point_(Point), log_(Log), gone_(Gone) {}

    // Set by the test's Advise.
    DWORD Cookie = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        if (Cookie != 0) {
            const DWORD cookie = Cookie;
            Cookie = 0;
            EXPECT_EQ(point_->Unadvise(cookie), S_OK);
        }
        // Still this sink's call: its members must be there.
        log_.push_back(id);
        return S_OK;
    }

private:
    ~TSelfEndingSink() { gone_ = true; }

    IID events_;
    ULONG count_ = 0;
    IConnectionPoint* point_;
    std::vector<DISPID>& log_;
    bool& gone_;
};

} // namespace vtest
