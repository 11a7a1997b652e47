// IDispatch by tables: names to DISPIDs over an interface's chain, and Invoke through each member's thunk, so a
// call by DISPID runs exactly the body the function table runs.
#include <cstring>
#include <memory>

#include "Runtime.h"
#include "TypeTables.h"

namespace {

// Releases the type's records handed out by GetTypeAttr.
class TTypeAttr {
public:
    explicit TTypeAttr(ITypeInfo* Info) : info_(Info) {
        if (FAILED(info_->GetTypeAttr(&attr_))) attr_ = nullptr;
    }
    ~TTypeAttr() {
        if (attr_) info_->ReleaseTypeAttr(attr_);
    }
    TTypeAttr(const TTypeAttr&) = delete;
    TTypeAttr& operator=(const TTypeAttr&) = delete;
    const ktTypeDesc* Type() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

// One argument of a call while it is prepared, made and finished.
struct TSlot {
    // What the call owns: a converted in value, a queried interface, or the value of an out, in-out or retval
    // parameter (its vt set, so that clearing it frees whatever it holds).
    VARIANT Temp;
    // A by-reference argument's value, borrowed.
    VARIANT View;
    // The caller's by-reference argument an out or in-out value goes back to.
    VARIANT* Target;
};

bool IsInterface(VARTYPE vt) {
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

// The value a by-reference argument points at, borrowed into View; a by-value argument as it is. Null when the
// reference is null or of a type outside the subset.
const VARIANT* Dereference(const VARIANT& Arg, VARIANT& View) {
    if (!(Arg.vt & VT_BYREF)) return &Arg;
    if (!Arg.byref) return nullptr;
    const VARTYPE vt = Arg.vt & VT_TYPEMASK;
    if (vt == VT_VARIANT) return (Arg.pvarVal->vt & VT_BYREF) ? nullptr : Arg.pvarVal;
    ktVariantInit(&View);
    View.vt = vt;
    switch (vt) {
    case VT_I2:
        View.iVal = *Arg.piVal;
        break;
    case VT_I4:
        View.lVal = *Arg.plVal;
        break;
    case VT_I8:
        View.llVal = *Arg.pllVal;
        break;
    case VT_R8:
        View.dblVal = *Arg.pdblVal;
        break;
    case VT_BOOL:
        View.boolVal = *Arg.pboolVal;
        break;
    case VT_ERROR:
        View.scode = *Arg.pscode;
        break;
    case VT_BSTR:
        View.bstrVal = *Arg.pbstrVal;
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        View.punkVal = *Arg.ppunkVal;
        break;
    default:
        return nullptr;
    }
    return &View;
}

// A failed conversion as Invoke reports it: out of range stays an overflow, a type outside the subset a bad type,
// the rest a mismatch.
HRESULT ConversionFailure(HRESULT hr) {
    return hr == DISP_E_OVERFLOW || hr == DISP_E_BADVARTYPE ? hr : DISP_E_TYPEMISMATCH;
}

// An in argument as its parameter's type into Arg: a value already of that type is used as it is (borrowed), a
// converted string or a queried interface is kept in Slot.Temp until the call ends.
HRESULT Convert(const VARIANT& From, const ktParamDesc& Param, TSlot& Slot, ktArg& Arg) {
    VARIANT& temp = Slot.Temp;
    switch (Param.Type) {
    case VT_I4:
        if (From.vt == VT_I4) {
            Arg.I4 = From.lVal;
            return S_OK;
        }
        break;
    case VT_BOOL:
        if (From.vt == VT_BOOL) {
            Arg.Bool = From.boolVal;
            return S_OK;
        }
        break;
    case VT_BSTR:
        // In strings are borrowed for the call.
        if (From.vt == VT_BSTR) {
            Arg.Bstr = From.bstrVal;
            return S_OK;
        }
        break;
    case VT_VARIANT:
        Arg.Var = &From;
        return S_OK;
    case VT_DISPATCH: {
        if (From.vt == VT_EMPTY || From.vt == VT_NULL || (IsInterface(From.vt) && !From.punkVal)) {
            Arg.Itf = nullptr;
            return S_OK;
        }
        if (!IsInterface(From.vt)) return DISP_E_TYPEMISMATCH;
        void* itf = nullptr;
        if (FAILED(From.punkVal->QueryInterface(Param.Ref ? Param.Ref->Guid : IID_IDispatch, &itf)) || !itf)
            return DISP_E_TYPEMISMATCH;
        temp.vt = VT_UNKNOWN;
        temp.punkVal = static_cast<IUnknown*>(itf);
        Arg.Itf = itf;
        return S_OK;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
    const HRESULT hr = ktVariantChangeType(&temp, &From, 0, Param.Type);
    if (FAILED(hr)) return ConversionFailure(hr);
    switch (Param.Type) {
    case VT_I4:
        Arg.I4 = temp.lVal;
        break;
    case VT_BOOL:
        Arg.Bool = temp.boolVal;
        break;
    default:
        Arg.Bstr = temp.bstrVal;
        break;
    }
    return S_OK;
}

// The storage an out, in-out or retval value of the declared type is written to: a whole VARIANT, or the value
// field of Temp with its vt set (an interface as VT_DISPATCH: dual interfaces derive from IDispatch).
void* OutStorage(VARTYPE Type, VARIANT& Temp) {
    if (Type == VT_VARIANT) return &Temp;
    Temp.vt = Type;
    return &Temp.llVal;
}

// Out and in-out arguments come by reference, to a value of the declared type or to a VARIANT.
HRESULT PrepareOut(const VARIANT& Arg, const ktParamDesc& Param, TSlot& Slot, ktArg& Out) {
    const VARTYPE vt = Arg.vt & VT_TYPEMASK;
    if (!(Arg.vt & VT_BYREF) || !Arg.byref || (vt != Param.Type && vt != VT_VARIANT)) return DISP_E_TYPEMISMATCH;
    if (Param.Type != VT_I4 && Param.Type != VT_BOOL && Param.Type != VT_BSTR && Param.Type != VT_VARIANT &&
        Param.Type != VT_DISPATCH)
        return DISP_E_BADVARTYPE;
    Slot.Target = const_cast<VARIANT*>(&Arg);
    Out.Out = OutStorage(Param.Type, Slot.Temp);
    if (Param.Direction != ktInOut) return S_OK;
    // The callee may replace an in-out value and free the old one: it gets a copy of its own.
    const VARIANT* current = Dereference(Arg, Slot.View);
    if (!current) return DISP_E_TYPEMISMATCH;
    if (Param.Type == VT_VARIANT) {
        const HRESULT hr = ktVariantCopy(&Slot.Temp, current);
        return FAILED(hr) ? ConversionFailure(hr) : S_OK;
    }
    if (Param.Type == VT_DISPATCH) {
        // Queried for the declared interface, as an in argument is; kept as that pointer.
        ktArg in{};
        const HRESULT hr = Convert(*current, Param, Slot, in);
        Slot.Temp.vt = VT_DISPATCH;
        return hr;
    }
    VARIANT value;
    ktVariantInit(&value);
    const HRESULT hr = ktVariantChangeType(&value, current, 0, Param.Type);
    if (FAILED(hr)) return ConversionFailure(hr);
    Slot.Temp = value;
    return S_OK;
}

// After a successful call: the target's old value goes and the new one takes its place.
void StoreOut(TSlot& Slot) {
    VARIANT& target = *Slot.Target;
    VARIANT& value = Slot.Temp;
    if ((target.vt & VT_TYPEMASK) == VT_VARIANT) {
        ktVariantClear(target.pvarVal);
        *target.pvarVal = value;
    } else {
        switch (value.vt) {
        case VT_I4:
            *target.plVal = value.lVal;
            break;
        case VT_BOOL:
            *target.pboolVal = value.boolVal;
            break;
        case VT_BSTR:
            ktSysFreeString(*target.pbstrVal);
            *target.pbstrVal = value.bstrVal;
            break;
        case VT_DISPATCH:
            if (*target.ppdispVal) (*target.ppdispVal)->Release();
            *target.ppdispVal = value.pdispVal;
            break;
        default:
            ktVariantClear(&value);
            break;
        }
    }
    ktVariantInit(&value);
}

// The member a DISPID and the flags name: a put for DISPATCH_PROPERTYPUT(REF), else a method for DISPATCH_METHOD
// or a get for DISPATCH_PROPERTYGET.
const ktMemberDesc* FindMember(const ktTypeDesc* const* Chain, int Depth, DISPID Id, WORD Flags, bool& Known) {
    const bool put = (Flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    Known = false;
    for (int t = 0; t < Depth; ++t) {
        const ktTypeDesc* type = Chain[t];
        for (std::int32_t i = 0; type->Members && i < type->MemberCount; ++i) {
            const ktMemberDesc& m = type->Members[i];
            if (m.Id != Id) continue;
            Known = true;
            if (put ? m.Kind == INVOKE_PROPERTYPUT
                    : (m.Kind == INVOKE_FUNC && (Flags & DISPATCH_METHOD)) ||
                          (m.Kind == INVOKE_PROPERTYGET && (Flags & DISPATCH_PROPERTYGET)))
                return &m;
        }
    }
    return nullptr;
}

// The member's failure as Invoke reports it: into excepinfo with this thread's error info, when one is given.
HRESULT MemberFailed(HRESULT hr, EXCEPINFO* ExcepInfo) {
    if (!ExcepInfo) return hr;
    std::memset(ExcepInfo, 0, sizeof(*ExcepInfo));
    ExcepInfo->scode = hr;
    IErrorInfo* info = nullptr;
    if (ktGetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&ExcepInfo->bstrSource);
        info->GetDescription(&ExcepInfo->bstrDescription);
        info->Release();
    }
    return DISP_E_EXCEPTION;
}

// Members have a few parameters: their slots live on the stack unless there are more.
constexpr std::int32_t InlineSlots = 8;

} // namespace

KTCOM_API HRESULT ktDispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
    if (!rgdispid || (cNames > 0 && !rgszNames)) return E_POINTER;
    if (!ptinfo || cNames == 0) return E_INVALIDARG;
    for (UINT i = 0; i < cNames; ++i) rgdispid[i] = DISPID_UNKNOWN;
    TTypeAttr attr(ptinfo);
    if (!attr.Type()) return E_INVALIDARG;
    const ktTypeDesc* chain[kt::rt::MaxChainDepth];
    const int depth = kt::rt::TypeChain(attr.Type(), chain);

    // A property's get and put share the name: a parameter name is looked for in each member of that name.
    UINT found = 0;
    for (int t = 0; t < depth; ++t) {
        const ktTypeDesc* type = chain[t];
        for (std::int32_t i = 0; type->Members && i < type->MemberCount; ++i) {
            const ktMemberDesc& m = type->Members[i];
            if (!kt::rt::SameName(rgszNames[0], m.Name)) continue;
            if (rgdispid[0] == DISPID_UNKNOWN) ++found;
            rgdispid[0] = m.Id;
            for (UINT n = 1; n < cNames; ++n) {
                if (rgdispid[n] != DISPID_UNKNOWN) continue;
                for (std::int32_t p = 0; m.Params && p < m.ParamCount; ++p)
                    if (kt::rt::SameName(rgszNames[n], m.Params[p].Name)) {
                        rgdispid[n] = p;
                        ++found;
                        break;
                    }
            }
        }
    }
    return found == cNames ? S_OK : DISP_E_UNKNOWNNAME;
}

KTCOM_API HRESULT ktDispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                               VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
    if (!pparams) return E_POINTER;
    if ((pparams->cArgs > 0 && !pparams->rgvarg) || (pparams->cNamedArgs > 0 && !pparams->rgdispidNamedArgs))
        return E_INVALIDARG;
    if (!_this || !ptinfo) return E_INVALIDARG;
    TTypeAttr attr(ptinfo);
    if (!attr.Type()) return E_INVALIDARG;
    const ktTypeDesc* chain[kt::rt::MaxChainDepth];
    const int depth = kt::rt::TypeChain(attr.Type(), chain);
    bool known = false;
    const ktMemberDesc* member = FindMember(chain, depth, dispidMember, wFlags, known);
    // A dispinterface's members have no thunk: they are called on a sink, never through its tables.
    if (!member || !member->Thunk) return DISP_E_MEMBERNOTFOUND;

    // Arguments are positional: the only named one allowed is a put's value.
    if (pparams->cNamedArgs > 0 && !(member->Kind == INVOKE_PROPERTYPUT && pparams->cNamedArgs == 1 &&
                                     pparams->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
        return DISP_E_NONAMEDARGS;
    const std::int32_t count = member->ParamCount;
    if (static_cast<std::int64_t>(pparams->cArgs) != count) return DISP_E_BADPARAMCOUNT;

    // One slot per parameter and one for the retval.
    const std::int32_t slotCount = count + 1;
    TSlot inlineSlots[InlineSlots];
    ktArg inlineArgs[InlineSlots];
    std::unique_ptr<TSlot[]> moreSlots;
    std::unique_ptr<ktArg[]> moreArgs;
    TSlot* slots = inlineSlots;
    ktArg* args = inlineArgs;
    if (slotCount > InlineSlots) {
        moreSlots.reset(new TSlot[static_cast<std::size_t>(slotCount)]);
        moreArgs.reset(new ktArg[static_cast<std::size_t>(slotCount)]);
        slots = moreSlots.get();
        args = moreArgs.get();
    }
    for (std::int32_t i = 0; i < slotCount; ++i) {
        ktVariantInit(&slots[i].Temp);
        slots[i].Target = nullptr;
        args[i].Out = nullptr;
    }
    auto finish = [&](HRESULT hr) {
        for (std::int32_t i = 0; i < slotCount; ++i) ktVariantClear(&slots[i].Temp);
        return hr;
    };

    // The first declared parameter is the last in rgvarg.
    for (std::int32_t i = 0; i < count; ++i) {
        const UINT position = static_cast<UINT>(count - 1 - i);
        const VARIANT& given = pparams->rgvarg[position];
        const ktParamDesc& param = member->Params[i];
        HRESULT hr = S_OK;
        if (param.Direction == ktOut || param.Direction == ktInOut) {
            hr = PrepareOut(given, param, slots[i], args[i]);
        } else {
            const VARIANT* value = Dereference(given, slots[i].View);
            hr = value ? Convert(*value, param, slots[i], args[i]) : DISP_E_TYPEMISMATCH;
        }
        if (FAILED(hr)) {
            if (puArgErr) *puArgErr = position;
            return finish(hr);
        }
    }
    TSlot& result = slots[count];
    if (member->Result) args[count].Out = OutStorage(member->Result->Type, result.Temp);

    if (pvarResult) ktVariantInit(pvarResult);
    // Only what this member says when it fails may reach excepinfo.
    if (pexcepinfo) ktSetErrorInfo(0, nullptr);
    // The call holds the object: a host's last Release inside it ends the object afterwards.
    auto* object = static_cast<IUnknown*>(_this);
    object->AddRef();
    const HRESULT hr = member->Thunk(_this, args);
    object->Release();
    if (FAILED(hr)) return finish(MemberFailed(hr, pexcepinfo));

    for (std::int32_t i = 0; i < count; ++i)
        if (slots[i].Target) StoreOut(slots[i]);
    if (member->Result && pvarResult) {
        *pvarResult = result.Temp;
        ktVariantInit(&result.Temp);
    }
    return finish(hr);
}
