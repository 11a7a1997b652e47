// vtest::TTestObject<I>: the count and QueryInterface of the hand-written objects the automation tests build
// (servers, type information): one atomic count born at 0, the object deleted by the last Release; IUnknown and
// whatever Answers accepts give the one I* (single inheritance).
#pragma once

#include <atomic>

#include "ktcom/ktcom.h"

namespace vtest {

template <class I> class TTestObject : public I {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || Answers(riid)) {
            *ppv = static_cast<I*>(this);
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

protected:
    virtual ~TTestObject() = default;
    virtual bool Answers(REFIID riid) const = 0;

private:
    std::atomic<ULONG> count_{0};
};

} // namespace vtest
