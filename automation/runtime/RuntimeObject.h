// The IUnknown of the runtime's own objects (and of the hand-written objects of its tests); not part of its
// interface.
#pragma once

#include <atomic>

#include "ktcom/ktcom.h"

namespace kt::rt {

// One atomic count, born at 0 (the creator's AddRef makes it 1), the object deleted by the last Release.
// QueryInterface answers IUnknown and whatever Answers accepts, always with the one I* (single inheritance).
template <class I> class TRuntimeObject : public I {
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
    virtual ~TRuntimeObject() = default;
    virtual bool Answers(REFIID riid) const = 0;

private:
    std::atomic<ULONG> count_{0};
};

} // namespace kt::rt
