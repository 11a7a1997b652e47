// Events: kt::FireEvent (a control calls its sink) and kt::TEventSink (a host's sink for one event set).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kt/ComPtr.h"
#include "ktcom/ktcom.h"

namespace kt {

// A BSTR kept between events for their texts: an event fired per line then allocates nothing. Owned by the
// firing object; one event uses it at a time.
class TTextBuffer {
public:
    TTextBuffer() = default;
    ~TTextBuffer() { ktSysFreeString(text_); }
    TTextBuffer(const TTextBuffer&) = delete;
    TTextBuffer& operator=(const TTextBuffer&) = delete;

private:
    friend class TEventArg;
    BSTR text_ = nullptr;
    bool inUse_ = false;
};

// A text argument written into Buffer; while the buffer is in use (a sink causing the same event again inside
// its handler) the text gets a string of its own.
struct TBufferedText {
    TTextBuffer& Buffer;
    std::string_view Text;
};

// One argument of an event, made for the call and freed after it.
class TEventArg {
public:
    // Inline, as the rest of a number's path: a progress event fires per line read.
    TEventArg(std::int32_t Value) : value_{} {
        value_.vt = VT_I4;
        value_.lVal = Value;
    }
    TEventArg(std::string_view Utf8);
    TEventArg(const char* Utf8) : TEventArg(std::string_view(Utf8)) {}
    TEventArg(const std::string& Utf8) : TEventArg(std::string_view(Utf8)) {}
    TEventArg(TBufferedText Value);
    // An interface, passed as VT_DISPATCH when it answers IDispatch, else VT_UNKNOWN (null: VT_DISPATCH null).
    TEventArg(IUnknown* Value);
    // A Boolean the sink may change: passed by reference, read back after the call.
    TEventArg(bool* Value);
    TEventArg(const TEventArg&) = delete;
    TEventArg& operator=(const TEventArg&) = delete;
    ~TEventArg() {
        if (buffer_ || (value_.vt != VT_I4 && value_.vt != VT_EMPTY)) Free();
    }

    // The VARIANT of the call (by reference for a Boolean).
    VARIANT Argument() { return target_ ? ByReference() : value_; }
    // Stores what the sink left in a by-reference Boolean.
    void ReadBack() {
        if (target_) *target_ = flag_ != VARIANT_FALSE;
    }

private:
    VARIANT value_;
    VARIANT_BOOL flag_ = VARIANT_FALSE;
    bool* target_ = nullptr;
    // The buffer value_ borrows, released (not freed) after the call.
    TTextBuffer* buffer_ = nullptr;

    void Free();
    VARIANT ByReference();
};

namespace detail {
// The call itself: Sink's member Id with the arguments, a by-reference Boolean read back; no references taken.
HRESULT InvokeSink(IDispatch* Sink, DISPID Id, TEventArg* const* Args, UINT Count);
HRESULT FireEvent(IUnknown* Source, IDispatch* Sink, DISPID Id, TEventArg* const* Args, UINT Count);

// Makes the arguments for one call and passes them to Call(Args, Count).
template <class F, class... A> HRESULT WithEventArgs(F&& Call, A&&... Args) {
    if constexpr (sizeof...(A) == 0) {
        return Call(nullptr, 0u);
    } else {
        TEventArg args[] = {TEventArg(std::forward<A>(Args))...};
        TEventArg* list[sizeof...(A)];
        for (std::size_t i = 0; i < sizeof...(A); ++i) list[i] = &args[i];
        return Call(list, static_cast<UINT>(sizeof...(A)));
    }
}
} // namespace detail

// Calls Sink's member Id with the arguments in declared order (no named arguments), holding references to the
// source and the sink for the call; the result is ignored, a by-reference Boolean is read back. A null sink
// does nothing.
template <class... A> HRESULT FireEvent(IUnknown* Source, IDispatch* Sink, DISPID Id, A&&... Args) {
    if (!Sink) return S_OK;
    return detail::WithEventArgs(
        [&](TEventArg* const* List, UINT Count) { return detail::FireEvent(Source, Sink, Id, List, Count); },
        std::forward<A>(Args)...);
}

// As FireEvent, taking no references: for a caller that keeps the source and the sink alive across the call
// itself (two reference counts less per event, which counts when an event fires per line read). Inline, the
// arguments straight into the call's array.
template <class... A> HRESULT FireEventHeld(IDispatch* Sink, DISPID Id, A&&... Args) {
    if (!Sink) return S_OK;
    if constexpr (sizeof...(A) == 0) {
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        return Sink->Invoke(Id, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    } else {
        constexpr std::size_t count = sizeof...(A);
        TEventArg args[] = {TEventArg(std::forward<A>(Args))...};
        // The call's order: the last argument first.
        VARIANT values[count];
        for (std::size_t i = 0; i < count; ++i) values[count - 1 - i] = args[i].Argument();
        DISPPARAMS params{values, nullptr, static_cast<UINT>(count), 0};
        const HRESULT hr = Sink->Invoke(Id, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        for (TEventArg& arg : args) arg.ReadBack();
        return hr;
    }
}

// Argument I of an event in declared order (VT_BYREF values dereferenced); a missing or unconvertible argument
// gives 0, "" or null.
std::int32_t ArgI4(const DISPPARAMS& Params, UINT I);
std::string ArgBstr(const DISPPARAMS& Params, UINT I);
// Borrowed.
IUnknown* ArgUnknown(const DISPPARAMS& Params, UINT I);
// Writes a by-reference Boolean argument; false when argument I is not one.
bool SetArgBool(const DISPPARAMS& Params, UINT I, bool Value);

// A host's sink for one event set: answers IUnknown, IDispatch and the event IID; each DISPID runs its function,
// unknown ones answer S_OK. The host owns it (its count never deletes it); it must outlive its connection.
class TEventSink : public IDispatch {
public:
    using THandler = std::function<void(const DISPPARAMS&)>;

    explicit TEventSink(REFIID Events);
    virtual ~TEventSink();
    TEventSink(const TEventSink&) = delete;
    TEventSink& operator=(const TEventSink&) = delete;

    void On(DISPID Id, THandler Handler);
    // Advises the control's connection point for the event IID; Disconnect unadvises it.
    HRESULT Connect(IUnknown* Control);
    HRESULT Disconnect();
    ULONG RefCount() const { return count_.load(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override { return --count_; }
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

private:
    std::atomic<ULONG> count_{0};
    IID events_;
    // Each handler stays where it is while it runs: one replaced inside a call is retired until the calls end.
    // A few per sink: a list searched in order beats a tree.
    std::vector<std::pair<DISPID, std::unique_ptr<THandler>>> handlers_;
    std::vector<std::unique_ptr<THandler>> retired_;
    int calls_ = 0;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

} // namespace kt
