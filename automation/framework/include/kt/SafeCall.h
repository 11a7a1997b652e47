// The safecall frame every server slot runs in, and the guards of its out parameters.
#pragma once

#include <exception>
#include <string_view>
#include <type_traits>

#include "kt/OleError.h"
#include "ktcom/ktcom.h"

namespace kt {

class TComObject;

namespace detail {

// Sets this thread's error info for a failed call of Object's interface Iid; answers Code.
HRESULT CallFailed(TComObject& Object, REFIID Iid, HRESULT Code, std::string_view Message);
// The same with the source named.
HRESULT SetError(REFIID Iid, std::string_view Source, HRESULT Code, std::string_view Message);
bool OnObjectThread(const TComObject& Object);

// A reference to the object for the length of a call: a host may release its last one inside the call (in an
// event handler or its pump hook); the object then goes when the call ends.
class TCallHold {
public:
    explicit TCallHold(TComObject& Object);
    ~TCallHold();
    TCallHold(const TCallHold&) = delete;
    TCallHold& operator=(const TCallHold&) = delete;

private:
    TComObject& object_;
};

inline void FreeOut(BSTR& Value) {
    ktSysFreeString(Value);
}
inline void FreeOut(VARIANT& Value) {
    ktVariantClear(&Value);
}
template <class I, std::enable_if_t<std::is_base_of_v<IUnknown, I>, int> = 0> void FreeOut(I*& Value) {
    if (Value) Value->Release();
}
template <class T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, int> = 0> void FreeOut(T&) {}

inline void ZeroOut(VARIANT& Value) {
    ktVariantInit(&Value);
}
template <class T> void ZeroOut(T& Value) {
    Value = T{};
}

} // namespace detail

// The guard of one out or retval pointer: the target is zeroed at once; Check() (and the first use) fails the call
// with E_POINTER when the pointer is null, so a call zeroes every target before it refuses any; unless Done() is
// called (the body completed), whatever was stored is freed and zeroed again, so a failed call never leaks and
// never hands out half a result.
template <class T> class Out {
public:
    explicit Out(T* Target) : target_(Target) {
        if (target_) detail::ZeroOut(*target_);
    }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    ~Out() {
        if (target_ && !done_) {
            detail::FreeOut(*target_);
            detail::ZeroOut(*target_);
        }
    }

    void Check() const {
        if (!target_) throw EOleError(E_POINTER, "Invalid pointer");
    }
    T& operator*() {
        Check();
        return *target_;
    }
    void Done() { done_ = true; }

private:
    T* target_;
    bool done_ = false;
};

// Runs Body for Object's interface Iid: on another thread RPC_E_WRONG_THREAD and nothing done; an EOleError
// gives its code (E_UNEXPECTED when that code is no failure), any other exception E_UNEXPECTED; a failure sets
// the thread's error info (the interface, the object's class name, the message).
template <class F> HRESULT SafeCall(TComObject& Object, REFIID Iid, F&& Body) {
    if (!detail::OnObjectThread(Object)) return RPC_E_WRONG_THREAD;
    const detail::TCallHold hold(Object); // the object lives until the call ends
    try {
        Body();
        return S_OK;
    } catch (const EOleError& e) {
        // A body that threw did not complete, whatever code it chose.
        return detail::CallFailed(Object, Iid, FAILED(e.ErrorCode) ? e.ErrorCode : E_UNEXPECTED, e.Message);
    } catch (const std::exception& e) {
        return detail::CallFailed(Object, Iid, E_UNEXPECTED, e.what());
    } catch (...) {
        return detail::CallFailed(Object, Iid, E_UNEXPECTED, "Unknown exception");
    }
}

} // namespace kt
