// kt::ComPtr<I>: one counted reference to an interface, released with the holder.
#pragma once

#include <utility>

#include "ktcom/ktcom.h"

namespace kt {

template <class I> class ComPtr {
public:
    ComPtr() = default;
    // Takes a reference of its own.
    ComPtr(I* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr() {
        if (p_) p_->Release();
    }

    // Adopts a reference the caller already holds (an out parameter's).
    static ComPtr Adopt(I* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Hands the reference over (to an out parameter); the holder is empty afterwards.
    I* Detach() { return std::exchange(p_, nullptr); }
    // The address of an empty holder, for a call that stores a new reference.
    I** Receive() {
        *this = ComPtr();
        return &p_;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Another interface of the same object; empty when it does not answer.
    template <class J> ComPtr<J> As(REFIID iid) const {
        ComPtr<J> r;
        if (p_) p_->QueryInterface(iid, r.ReceiveVoid());
        return r;
    }

private:
    I* p_ = nullptr;
};

} // namespace kt
