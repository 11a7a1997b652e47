// Events: kt::FireEvent (a control calls its sink) and kt::TEventSink (a host's sink for one event set).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kt/ComPtr.h"
#include "ktcom/ktcom.h"

namespace kt {

// One argument of an event, made for the call and freed after it.
class TEventArg {
public:
    TEventArg(std::int32_t Value);
    TEventArg(std::string_view Utf8);
    TEventArg(const char* Utf8) : TEventArg(std::string_view(Utf8)) {}
    TEventArg(const std::string& Utf8) : TEventArg(std::string_view(Utf8)) {}
    // An interface, passed as VT_DISPATCH when it answers IDispatch, else VT_UNKNOWN (null: VT_DISPATCH null).
    TEventArg(IUnknown* Value);
    // A Boolean the sink may change: passed by reference, read back after the call.
    TEventArg(bool* Value);
    TEventArg(const TEventArg&) = delete;
    TEventArg& operator=(const TEventArg&) = delete;
    ~TEventArg();

    // The VARIANT of the call (by reference for a Boolean).
    VARIANT Argument();
    // Stores what the sink left in a by-reference Boolean.
    void ReadBack();

private:
    VARIANT value_;
    VARIANT_BOOL flag_ = VARIANT_FALSE;
    bool* target_ = nullptr;
};

namespace detail {
HRESULT FireEvent(IUnknown* Source, IDispatch* Sink, DISPID Id, TEventArg* const* Args, UINT Count);
}

// Calls Sink's member Id with the arguments in declared order (no named arguments), holding references to the
// source and the sink for the call; the result is ignored, a by-reference Boolean is read back. A null sink
// does nothing.
template <class... A> HRESULT FireEvent(IUnknown* Source, IDispatch* Sink, DISPID Id, A&&... Args) {
    if constexpr (sizeof...(A) == 0) {
        return detail::FireEvent(Source, Sink, Id, nullptr, 0);
    } else {
        TEventArg args[] = {TEventArg(std::forward<A>(Args))...};
        TEventArg* list[sizeof...(A)];
        for (std::size_t i = 0; i < sizeof...(A); ++i) list[i] = &args[i];
        return detail::FireEvent(Source, Sink, Id, list, static_cast<UINT>(sizeof...(A)));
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
    std::map<DISPID, THandler> handlers_;
    ComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
};

} // namespace kt
