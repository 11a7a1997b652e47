/*
 * Carries event calls between controls and their sinks. TEventArg packs a C++ value into a VARIANT
 * for firing: text, an interface, or a boolean exposed by reference. InvokeSink passes a list of
 * them to the sink's IDispatch in reverse order, as IDispatch expects. The Arg helpers read
 * arguments in declared order out of DISPPARAMS on the receiving side. TEventSink is an IDispatch
 * that connects to a control's connection point, routes each incoming DISPID to a handler
 * registered with On, and defers destroying handlers that are replaced during a call.
 */
#include "kt/Events.h"

#include "kt/OleText.h"

namespace kt {

TEventArg::TEventArg(std::string_view Utf8) {
    ktVariantInit(&value_);
    value_.vt = VT_BSTR;
    value_.bstrVal = ToBstr(Utf8);
}

// Reuses the caller's buffer when it is not in use and AssignBstr succeeds, marking it in use
// until Free; otherwise allocates a fresh BSTR, so two arguments never share one buffer.
TEventArg::TEventArg(TBufferedText Value) : value_{} {
    value_.vt = VT_BSTR;
    if (!Value.Buffer.inUse_ && AssignBstr(Value.Buffer.text_, Value.Text)) {
        value_.bstrVal = Value.Buffer.text_;
        buffer_ = &Value.Buffer;
        buffer_->inUse_ = true;
    } else {
        value_.bstrVal = ToBstr(Value.Text);
    }
}

// An interface is passed as IDispatch when it has one, otherwise as IUnknown with a reference of
// its own; null becomes a null VT_DISPATCH. In each case the variant owns at most one reference,
// which Free clears.
TEventArg::TEventArg(IUnknown* Value) {
    ktVariantInit(&value_);
    IDispatch* dispatch = nullptr;
    if (Value && SUCCEEDED(Value->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        value_.vt = VT_DISPATCH;
        value_.pdispVal = dispatch;
    } else if (Value) {
        Value->AddRef();
        value_.vt = VT_UNKNOWN;
        value_.punkVal = Value;
    } else {
        value_.vt = VT_DISPATCH;
        value_.pdispVal = nullptr;
    }
}

// Copies the flag into a VARIANT_BOOL and keeps the pointer; null and false both start as
// VARIANT_FALSE.
TEventArg::TEventArg(bool* Value) : flag_(Value && *Value ? VARIANT_TRUE : VARIANT_FALSE), target_(Value) {
    ktVariantInit(&value_);
}

// A borrowed buffer is only handed back, not cleared, because the variant's BSTR belongs to the
// buffer.
void TEventArg::Free() {
    if (buffer_)
        buffer_->inUse_ = false;
    else
        ktVariantClear(&value_);
}

// The reference points at flag_, so this argument must outlive the call that uses it.
VARIANT TEventArg::ByReference() {
    VARIANT ref;
    ktVariantInit(&ref);
    ref.vt = VT_BYREF | VT_BOOL;
    ref.pboolVal = &flag_;
    return ref;
}

namespace detail {

HRESULT InvokeSink(IDispatch* Sink, DISPID Id, TEventArg* const* Args, UINT Count) {
    if (!Sink) return S_OK;
    // Events carry a few arguments: no allocation for them.
    VARIANT few[8];
    std::vector<VARIANT> many;
    if (Count > 8) many.resize(Count);
    VARIANT* values = Count > 8 ? many.data() : few;
    // IDispatch takes arguments last-first: with three arguments Args[0] goes to values[2] and
    // Args[2] to values[0].
    for (UINT i = 0; i < Count; ++i) values[Count - 1 - i] = Args[i]->Argument();
    // There are no named arguments, and a zero count passes a null array.
    DISPPARAMS params{Count ? values : nullptr, nullptr, Count, 0};
    const HRESULT hr = Sink->Invoke(Id, IID_NULL, 0x409, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    // Each argument's ReadBack runs after the call, whatever the result.
    for (UINT i = 0; i < Count; ++i) Args[i]->ReadBack();
    return hr;
}

HRESULT FireEvent(IUnknown* Source, IDispatch* Sink, DISPID Id, TEventArg* const* Args, UINT Count) {
    if (!Sink) return S_OK;
    // The call holds both: a host may release the control or the sink inside its handler.
    ComPtr<IUnknown> source(Source);
    ComPtr<IDispatch> sink(Sink);
    return InvokeSink(sink.Get(), Id, Args, Count);
}

} // namespace detail

namespace {

// Argument I in declared order, dereferenced; null when there is none.
const VARIANT* ArgAt(const DISPPARAMS& Params, UINT I) {
    if (I >= Params.cArgs || !Params.rgvarg) return nullptr;
    // Arguments are stored last-first, so declared index 0 is the final element.
    const VARIANT* v = &Params.rgvarg[Params.cArgs - 1 - I];
    // Follows one level of VARIANT-by-reference.
    if (v->vt == (VT_BYREF | VT_VARIANT)) return v->pvarVal;
    return v;
}

} // namespace

// Coerces the argument to a 32-bit integer; a missing argument or a failed conversion also gives
// 0.
std::int32_t ArgI4(const DISPPARAMS& Params, UINT I) {
    const VARIANT* v = ArgAt(Params, I);
    if (!v) return 0;
    VARIANT out;
    ktVariantInit(&out);
    if (FAILED(ktVariantChangeType(&out, v, 0, VT_I4))) return 0;
    return out.lVal;
}

// Works like ArgI4 for text; the converted BSTR is freed after it is copied.
std::string ArgBstr(const DISPPARAMS& Params, UINT I) {
    const VARIANT* v = ArgAt(Params, I);
    if (!v) return {};
    VARIANT out;
    ktVariantInit(&out);
    if (FAILED(ktVariantChangeType(&out, v, 0, VT_BSTR))) return {};
    std::string text = FromBstr(out.bstrVal);
    ktVariantClear(&out);
    return text;
}

// Returns a borrowed pointer with no reference added; by-reference forms are followed one level,
// and other types give null.
IUnknown* ArgUnknown(const DISPPARAMS& Params, UINT I) {
    const VARIANT* v = ArgAt(Params, I);
    if (!v) return nullptr;
    switch (v->vt) {
    case VT_DISPATCH:
        return v->pdispVal;
    case VT_UNKNOWN:
        return v->punkVal;
    case VT_BYREF | VT_DISPATCH:
        return v->ppdispVal ? *v->ppdispVal : nullptr;
    case VT_BYREF | VT_UNKNOWN:
        return v->ppunkVal ? *v->ppunkVal : nullptr;
    default:
        return nullptr;
    }
}

// Only a by-reference VARIANT_BOOL can be set; the value is written through the caller's pointer,
// and any other argument returns false.
bool SetArgBool(const DISPPARAMS& Params, UINT I, bool Value) {
    const VARIANT* v = ArgAt(Params, I);
    if (!v || v->vt != (VT_BYREF | VT_BOOL) || !v->pboolVal) return false;
    *v->pboolVal = Value ? VARIANT_TRUE : VARIANT_FALSE;
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

TEventSink::TEventSink(REFIID Events) : events_(Events) {}

TEventSink::~TEventSink() {
    Disconnect();
}

// Replaces the handler of an existing DISPID in place, or appends a new entry. While a call is
// running, the old handler is moved to retired_ so the function being executed is not destroyed
// under it.
void TEventSink::On(DISPID Id, THandler Handler) {
    auto handler = std::make_unique<THandler>(std::move(Handler));
    for (auto& [id, slot] : handlers_) {
        if (id != Id) continue;
        if (calls_ > 0 && slot) retired_.push_back(std::move(slot));
        slot = std::move(handler);
        return;
    }
    handlers_.emplace_back(Id, std::move(handler));
}

// Drops any earlier connection first, then finds the control's point for the event IID and advises
// this object. The point and cookie are kept only after Advise succeeds.
HRESULT TEventSink::Connect(IUnknown* Control) {
    if (!Control) return E_POINTER;
    Disconnect();
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = Control->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IConnectionPoint> point;
    hr = container->FindConnectionPoint(events_, point.Receive());
    if (FAILED(hr)) return hr;
    DWORD cookie = 0;
    hr = point->Advise(static_cast<IDispatch*>(this), &cookie);
    if (FAILED(hr)) return hr;
    point_ = point;
    cookie_ = cookie;
    return S_OK;
}

// Clears point_ and cookie_ before Unadvise, so a Disconnect reached from inside it returns
// S_FALSE; S_FALSE also means nothing was connected.
HRESULT TEventSink::Disconnect() {
    if (!point_) return S_FALSE;
    ComPtr<IConnectionPoint> point = std::move(point_);
    point_ = ComPtr<IConnectionPoint>();
    const DWORD cookie = cookie_;
    cookie_ = 0;
    return point->Unadvise(cookie);
}

HRESULT TEventSink::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Answers the event IID as well, because a connection point asks the sink for it in Advise.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Reports no type information, since events are dispatched by DISPID only.
HRESULT TEventSink::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT TEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

// Looks up the first handler registered for the DISPID; an unknown DISPID or an empty handler
// returns S_OK. The result, exception and argument-error outputs are never filled.
HRESULT TEventSink::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD, DISPPARAMS* pDispParams, VARIANT*, EXCEPINFO*,
                           UINT*) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!pDispParams) return E_POINTER;
    THandler* found = nullptr;
    for (const auto& [id, slot] : handlers_) {
        if (id != dispIdMember) continue;
        found = slot.get();
        break;
    }
    if (!found || !*found) return S_OK;
    // The handler may replace itself or others (On retires them until the outermost call ends) or throw.
    struct TCall {
        TEventSink& sink;
        // calls_ counts nested calls, and the retired handlers are dropped only when the outermost
        // call ends.
        explicit TCall(TEventSink& Sink) : sink(Sink) { ++sink.calls_; }
        ~TCall() {
            if (--sink.calls_ == 0 && !sink.retired_.empty()) sink.retired_.clear();
        }
    } call(*this);
    (*found)(*pDispParams);
    return S_OK;
}

} // namespace kt
