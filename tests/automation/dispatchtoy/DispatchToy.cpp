// The dispatch toy's module: its tables (as the generator would write them, with thunks), and objects whose
// IDispatch is the runtime's table dispatcher over a type library built from those tables.
#include <atomic>
#include <string>

#include "automation/runtime/RuntimeObject.h"
#include "tests/automation/dispatchtoy/DispatchToy.h"

// DT_EXPORT gives the module's entry points default visibility, so a loader can find them by name
// in the shared object even when the build hides other symbols.
#define DT_EXPORT __attribute__((visibility("default")))

extern "C" {
DT_EXPORT extern const ktTypeLibDesc ktTypeLibrary;
// Each creator makes a new object, queries it for riid and returns that HRESULT; ppv is nulled
// first, so it is null on failure.
DT_EXPORT HRESULT DtCreateToy(REFIID riid, void** ppv);
DT_EXPORT HRESULT DtCreateToyItem(REFIID riid, void** ppv);
// Reports how many TDispatchObject instances are alive, counting both classes together, so a test
// can check that every reference it took was released.
DT_EXPORT std::int32_t DtObjectCount();
}

using namespace dtoy;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Thunks: each calls one slot of the declaring interface.

IToy* Toy(void* Itf) {
    // The dispatcher hands thunks the pointer Invoke passed as void*. Casting it straight back to
    // the declaring interface works because single inheritance puts IToyBase at the same address
    // as IToy.
    return static_cast<IToy*>(Itf);
}
IToyBase* Base(void* Itf) {
    return static_cast<IToyBase*>(Itf);
}
IToyItem* Item(void* Itf) {
    return static_cast<IToyItem*>(Itf);
}
// Out and retval arguments arrive as pointers to storage the caller provides; the method writes
// its result through them.
template <class T> T* OutOf(const ktArg& Arg) {
    return static_cast<T*>(Arg.Out);
}

HRESULT GetVersion(void* i, ktArg* a) {
    return Base(i)->get_Version(OutOf<BSTR>(a[0]));
}
HRESULT ResetThunk(void* i, ktArg*) {
    return Base(i)->Reset();
}
HRESULT GetCount(void* i, ktArg* a) {
    return Toy(i)->get_Count(OutOf<std::int32_t>(a[0]));
}
HRESULT PutCount(void* i, ktArg* a) {
    return Toy(i)->put_Count(a[0].I4);
}
HRESULT GetName(void* i, ktArg* a) {
    return Toy(i)->get_Name(OutOf<BSTR>(a[0]));
}
HRESULT PutName(void* i, ktArg* a) {
    return Toy(i)->put_Name(a[0].Bstr);
}
HRESULT GetFlag(void* i, ktArg* a) {
    return Toy(i)->get_Flag(OutOf<VARIANT_BOOL>(a[0]));
}
HRESULT PutFlag(void* i, ktArg* a) {
    return Toy(i)->put_Flag(a[0].Bool);
}
HRESULT GetMode(void* i, ktArg* a) {
    return Toy(i)->get_Mode(OutOf<std::int32_t>(a[0]));
}
HRESULT PutMode(void* i, ktArg* a) {
    return Toy(i)->put_Mode(a[0].I4);
}
HRESULT GetLink(void* i, ktArg* a) {
    return Toy(i)->get_Link(OutOf<IToyItem*>(a[0]));
}
HRESULT PutLink(void* i, ktArg* a) {
    return Toy(i)->put_Link(static_cast<IToyItem*>(a[0].Itf));
}
HRESULT ConcatThunk(void* i, ktArg* a) {
    // Arguments follow declared order, with the retval after the in parameters: A is a[0], B is
    // a[1], and the result goes to a[2].
    return Toy(i)->Concat(a[0].Bstr, a[1].Bstr, OutOf<BSTR>(a[2]));
}
HRESULT SplitThunk(void* i, ktArg* a) {
    // S is a[0]; Head and Tail, both out parameters, are a[1] and a[2].
    return Toy(i)->Split(a[0].Bstr, OutOf<BSTR>(a[1]), OutOf<BSTR>(a[2]));
}
HRESULT FailThunk(void* i, ktArg* a) {
    return Toy(i)->Fail(a[0].Bstr);
}
HRESULT FailCodeThunk(void* i, ktArg* a) {
    return Toy(i)->FailCode(a[0].I4);
}
HRESULT GetTag(void* i, ktArg* a) {
    return Item(i)->get_Tag(OutOf<std::int32_t>(a[0]));
}
HRESULT PutTag(void* i, ktArg* a) {
    return Item(i)->put_Tag(a[0].I4);
}

// ---------------------------------------------------------------------------------------------------------------
// Tables

enum : int { tMode, tBase, tToy, tItem, tEvents, tToyClass, tItemClass, TypeCount };
// Declared ahead so the parameter descriptors below can point into Types (for example at tMode and
// tItem) before the array is defined.
extern const ktTypeDesc Types[TypeCount];

constexpr std::uint32_t Dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

const ktParamDesc RetI4{"Value", VT_I4, nullptr, ktRetval};
const ktParamDesc RetBstr{"Value", VT_BSTR, nullptr, ktRetval};
const ktParamDesc RetBool{"Value", VT_BOOL, nullptr, ktRetval};
// Still VT_I4; the pointer to the EToyMode entry marks the value as that enumeration.
const ktParamDesc RetMode{"Value", VT_I4, &Types[tMode], ktRetval};
const ktParamDesc RetItem{"Value", VT_DISPATCH, &Types[tItem], ktRetval};
const ktParamDesc InI4[] = {{"Value", VT_I4, nullptr, ktIn}};
const ktParamDesc InBstr[] = {{"Value", VT_BSTR, nullptr, ktIn}};
const ktParamDesc InBool[] = {{"Value", VT_BOOL, nullptr, ktIn}};
const ktParamDesc InMode[] = {{"Value", VT_I4, &Types[tMode], ktIn}};
const ktParamDesc InItem[] = {{"Value", VT_DISPATCH, &Types[tItem], ktIn}};
const ktParamDesc ConcatParams[] = {{"A", VT_BSTR, nullptr, ktIn}, {"B", VT_BSTR, nullptr, ktIn}};
const ktParamDesc SplitParams[] = {
    {"S", VT_BSTR, nullptr, ktIn}, {"Head", VT_BSTR, nullptr, ktOut}, {"Tail", VT_BSTR, nullptr, ktOut}};
const ktParamDesc FailParams[] = {{"Message", VT_BSTR, nullptr, ktIn}};
const ktParamDesc FailCodeParams[] = {{"Code", VT_I4, nullptr, ktIn}};
const ktParamDesc OnTextParams[] = {{"Text", VT_BSTR, nullptr, ktIn}};
const ktParamDesc OnPairParams[] = {{"A", VT_I4, nullptr, ktIn}, {"B", VT_I4, nullptr, ktIn}};
// Accept is in-out, so a sink can change it through its reference.
const ktParamDesc OnAskParams[] = {{"Item", VT_DISPATCH, &Types[tItem], ktIn}, {"Accept", VT_BOOL, nullptr, ktInOut}};

const ktEnumValue ModeValues[] = {{"tmOff", tmOff}, {"tmOn", tmOn}, {"tmAuto", tmAuto}};

// The fourth field follows vtable order. Slot 7 is the first after IUnknown's three and
// IDispatch's four methods, so Version is 7 and Reset is 8.
const ktMemberDesc BaseMembers[] = {
    {30, "Version", INVOKE_PROPERTYGET, 7, 0, nullptr, &RetBstr, GetVersion},
    {31, "Reset", INVOKE_FUNC, 8, 0, nullptr, nullptr, ResetThunk},
};
// A property's get and put share a dispid and name and differ in invoke kind and slot. IToy's
// slots continue from its base at 9. Its dispids 1 to 9 stay clear of the base's 30 and 31.
const ktMemberDesc ToyMembers[] = {
    {1, "Count", INVOKE_PROPERTYGET, 9, 0, nullptr, &RetI4, GetCount},
    {1, "Count", INVOKE_PROPERTYPUT, 10, 1, InI4, nullptr, PutCount},
    {2, "Name", INVOKE_PROPERTYGET, 11, 0, nullptr, &RetBstr, GetName},
    {2, "Name", INVOKE_PROPERTYPUT, 12, 1, InBstr, nullptr, PutName},
    {3, "Flag", INVOKE_PROPERTYGET, 13, 0, nullptr, &RetBool, GetFlag},
    {3, "Flag", INVOKE_PROPERTYPUT, 14, 1, InBool, nullptr, PutFlag},
    {4, "Mode", INVOKE_PROPERTYGET, 15, 0, nullptr, &RetMode, GetMode},
    {4, "Mode", INVOKE_PROPERTYPUT, 16, 1, InMode, nullptr, PutMode},
    {5, "Link", INVOKE_PROPERTYGET, 17, 0, nullptr, &RetItem, GetLink},
    {5, "Link", INVOKE_PROPERTYPUT, 18, 1, InItem, nullptr, PutLink},
    {6, "Concat", INVOKE_FUNC, 19, 2, ConcatParams, &RetBstr, ConcatThunk},
    {7, "Split", INVOKE_FUNC, 20, 3, SplitParams, nullptr, SplitThunk},
    {8, "Fail", INVOKE_FUNC, 21, 1, FailParams, nullptr, FailThunk},
    {9, "FailCode", INVOKE_FUNC, 22, 1, FailCodeParams, nullptr, FailCodeThunk},
};
// IToyItem derives straight from IDispatch, so its slots start again at 7.
const ktMemberDesc ItemMembers[] = {
    {1, "Tag", INVOKE_PROPERTYGET, 7, 0, nullptr, &RetI4, GetTag},
    {1, "Tag", INVOKE_PROPERTYPUT, 8, 1, InI4, nullptr, PutTag},
};
// An event set has no function table of its own: a sink is called through Invoke.
const ktMemberDesc EventMembers[] = {
    {1, "OnText", INVOKE_FUNC, 0, 1, OnTextParams, nullptr, nullptr},
    {2, "OnPair", INVOKE_FUNC, 0, 2, OnPairParams, nullptr, nullptr},
    {3, "OnAsk", INVOKE_FUNC, 0, 2, OnAskParams, nullptr, nullptr},
};

// Gives the length of an array at compile time, so the counts in Types follow the arrays when
// members are added.
template <class T, std::size_t N> constexpr std::int32_t CountOf(const T (&)[N]) {
    return static_cast<std::int32_t>(N);
}

// Entries must stay in the order of the t* enum, because they point at each other by those
// indices. IToy's base is Types[tBase], and the Toy coclass names tToy and tEvents. The sixth
// field is the first slot: 7, 9, 7, and 0 for the dispinterface.
const ktTypeDesc Types[TypeCount] = {
    {TKIND_ENUM, GUID_NULL, "EToyMode", 0, nullptr, 0, 0, nullptr, CountOf(ModeValues), ModeValues, nullptr, nullptr},
    {TKIND_INTERFACE, IID_IToyBase, "IToyBase", Dual, nullptr, 7, CountOf(BaseMembers), BaseMembers, 0, nullptr,
     nullptr, nullptr},
    {TKIND_INTERFACE, IID_IToy, "IToy", Dual, &Types[tBase], 9, CountOf(ToyMembers), ToyMembers, 0, nullptr, nullptr,
     nullptr},
    {TKIND_INTERFACE, IID_IToyItem, "IToyItem", Dual, nullptr, 7, CountOf(ItemMembers), ItemMembers, 0, nullptr,
     nullptr, nullptr},
    {TKIND_DISPATCH, IID_IToyEvents, "IToyEvents", TYPEFLAG_FDISPATCHABLE, nullptr, 0, CountOf(EventMembers),
     EventMembers, 0, nullptr, nullptr, nullptr},
    {TKIND_COCLASS, CLSID_Toy, "Toy", 0, nullptr, 0, 0, nullptr, 0, nullptr, &Types[tToy], &Types[tEvents]},
    {TKIND_COCLASS, CLSID_ToyItem, "ToyItem", 0, nullptr, 0, 0, nullptr, 0, nullptr, &Types[tItem], nullptr},
};

// ---------------------------------------------------------------------------------------------------------------
// Objects

std::atomic<std::int32_t> Objects{0};

// The module's type library, built from its own tables (so it holds no file), released when the module goes.
class TTypeLibHolder {
public:
    // If lib_ is still null after this call, Info returns null, and GetTypeInfo turns that into
    // E_UNEXPECTED.
    TTypeLibHolder() { ktTypeLibFromTables(&ktTypeLibrary, &lib_); }
    ~TTypeLibHolder() {
        if (lib_) lib_->Release();
    }
    ITypeInfo* Info(REFIID riid) const {
        ITypeInfo* info = nullptr;
        // The reference GetTypeInfoOfGuid added is released at once, so the caller gets a pointer
        // it holds no reference on. GetTypeInfo adds one before handing it out.
        if (lib_ && SUCCEEDED(lib_->GetTypeInfoOfGuid(riid, &info))) info->Release();
        return info;
    }

private:
    ITypeLib* lib_ = nullptr;
};

ITypeInfo* TypeInfoOf(REFIID riid) {
    // A function-local static: the library is built once on first use, with thread-safe
    // initialization, and released during static destruction.
    static const TTypeLibHolder holder;
    return holder.Info(riid);
}

// Creates error info for IID_IToy with source "TToy" and sets it on the thread, then drops the
// local reference. It returns Code even if the info could not be created, so callers can return
// SetError(...) directly.
HRESULT SetError(HRESULT Code, LPCOLESTR Description) {
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(ktCreateErrorInfo(IID_IToy, u"TToy", Description, &info))) {
        ktSetErrorInfo(0, info);
        info->Release();
    }
    return Code;
}

BSTR Copy(std::u16string_view Text) {
    // The length is passed explicitly, so embedded zero characters are kept rather than ending the
    // string.
    return ktSysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()));
}

std::u16string_view View(BSTR Text) {
    // A null BSTR becomes a view over a literal empty buffer, so callers never get a null data
    // pointer.
    return {Text ? Text : u"", ktSysStringLen(Text)};
}

// IUnknown and IDispatch of an object whose default interface is I (single inheritance: every interface of the
// chain is the same pointer). IDispatch is the runtime's dispatcher over I's type information.
template <class I> class TDispatchObject : public kt::rt::TRuntimeObject<I> {
public:
    // One shared counter for every object of either class; DtObjectCount reads it.
    TDispatchObject() { ++Objects; }
    ~TDispatchObject() override { --Objects; }

    HRESULT GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    // ppTInfo is cleared before any check can fail, so callers see null on every error. Only index
    // 0 is valid.
    HRESULT GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
        if (!ppTInfo) return E_POINTER;
        *ppTInfo = nullptr;
        if (iTInfo != 0) return DISP_E_BADINDEX;
        *ppTInfo = Info();
        if (!*ppTInfo) return E_UNEXPECTED;
        (*ppTInfo)->AddRef();
        return S_OK;
    }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) override {
        // IDispatch requires IID_NULL here. Names are resolved against the default interface's
        // type information.
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return ktDispGetIDsOfNames(Info(), rgszNames, cNames, rgDispId);
    }
    // ktDispInvoke has no riid: the object checks it, as every IDispatch does.
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                   EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        // static_cast<I*>(this) is the pointer whose vtable the thunks call through.
        return ktDispInvoke(static_cast<I*>(this), Info(), dispIdMember, wFlags, pDispParams, pVarResult, pExcepInfo,
                            puArgErr);
    }

protected:
    // IDispatch, then the object's own interfaces.
    bool Answers(REFIID riid) const override { return riid == IID_IDispatch || AnswersOwn(riid); }
    // Each subclass names the interfaces it answers and the type information its dispatch uses.
    virtual bool AnswersOwn(REFIID riid) const = 0;
    virtual ITypeInfo* Info() const = 0;
};

class TToyItem final : public TDispatchObject<IToyItem> {
public:
    HRESULT get_Tag(std::int32_t* Value) override {
        if (!Value) return E_POINTER;
        *Value = tag_;
        return S_OK;
    }
    HRESULT put_Tag(std::int32_t Value) override {
        tag_ = Value;
        return S_OK;
    }

protected:
    bool AnswersOwn(REFIID riid) const override { return riid == IID_IToyItem; }
    ITypeInfo* Info() const override { return TypeInfoOf(IID_IToyItem); }

private:
    std::int32_t tag_ = 0;
};

class TToy final : public TDispatchObject<IToy> {
public:
    // Reset ends in put_Link(nullptr), so destruction releases the linked item.
    ~TToy() override { Reset(); }

    HRESULT get_Version(BSTR* Value) override {
        if (!Value) return E_POINTER;
        *Value = Copy(u"1.0");
        return S_OK;
    }
    HRESULT Reset() override {
        count_ = 0;
        name_.clear();
        flag_ = VARIANT_FALSE;
        mode_ = tmOff;
        // The result is put_Link's, which is always S_OK.
        return put_Link(nullptr);
    }
    HRESULT get_Count(std::int32_t* Value) override {
        if (!Value) return E_POINTER;
        *Value = count_;
        return S_OK;
    }
    HRESULT put_Count(std::int32_t Value) override {
        count_ = Value;
        return S_OK;
    }
    HRESULT get_Name(BSTR* Value) override {
        if (!Value) return E_POINTER;
        *Value = Copy(name_);
        return S_OK;
    }
    HRESULT put_Name(BSTR Value) override {
        // The text is copied into name_, so the caller keeps ownership of Value.
        name_ = View(Value);
        return S_OK;
    }
    HRESULT get_Flag(VARIANT_BOOL* Value) override {
        if (!Value) return E_POINTER;
        *Value = flag_;
        return S_OK;
    }
    HRESULT put_Flag(VARIANT_BOOL Value) override {
        // Any nonzero value is stored as VARIANT_TRUE: 5 becomes -1.
        flag_ = Value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_Mode(std::int32_t* Value) override {
        if (!Value) return E_POINTER;
        *Value = mode_;
        return S_OK;
    }
    // Unchecked, as the dispatcher passes enumeration values on.
    HRESULT put_Mode(std::int32_t Value) override {
        mode_ = Value;
        return S_OK;
    }
    HRESULT get_Link(IToyItem** Value) override {
        if (!Value) return E_POINTER;
        *Value = link_;
        // The caller receives its own reference, which it must release.
        if (link_) link_->AddRef();
        return S_OK;
    }
    HRESULT put_Link(IToyItem* Value) override {
        // AddRef comes before Release. Putting the item already linked would otherwise drop its
        // last reference before it is stored again.
        if (Value) Value->AddRef();
        if (link_) link_->Release();
        link_ = Value;
        return S_OK;
    }
    HRESULT Concat(BSTR A, BSTR B, BSTR* Result) override {
        if (!Result) return E_POINTER;
        // A null A or B counts as empty: "ab" and null give "ab".
        std::u16string text(View(A));
        text += View(B);
        *Result = Copy(text);
        return S_OK;
    }
    HRESULT Split(BSTR S, BSTR* Head, BSTR* Tail) override {
        if (!Head || !Tail) return E_POINTER;
        *Head = *Tail = nullptr;
        const std::u16string_view text = View(S);
        const std::size_t comma = text.find(u',');
        if (comma == std::u16string_view::npos) return SetError(E_INVALIDARG, u"no comma to split at");
        *Head = Copy(text.substr(0, comma));
        *Tail = Copy(text.substr(comma + 1));
        return S_OK;
    }
    // A null message is recorded as an empty description.
    HRESULT Fail(BSTR Message) override { return SetError(E_UNEXPECTED, Message ? Message : u""); }
    // Any code is passed through unchanged, including success codes: 0 returns S_OK.
    HRESULT FailCode(std::int32_t Code) override { return Code; }

protected:
    // IToyBase is answered too, since IToy derives from it and the same pointer serves both.
    bool AnswersOwn(REFIID riid) const override { return riid == IID_IToy || riid == IID_IToyBase; }
    ITypeInfo* Info() const override { return TypeInfoOf(IID_IToy); }

private:
    std::int32_t count_ = 0;
    std::u16string name_;
    VARIANT_BOOL flag_ = VARIANT_FALSE;
    std::int32_t mode_ = tmOff;
    IToyItem* link_ = nullptr;
};

template <class T> HRESULT Create(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    auto* object = new T;
    // The AddRef and Release around QueryInterface keep the object alive while it is queried.
    // Afterwards, the reference QueryInterface put in ppv, if any, is what holds it.
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

} // namespace

// The format is KT_TYPELIB_FORMAT, the one the runtime reads, and the descriptor covers all
// TypeCount entries of Types.
const ktTypeLibDesc ktTypeLibrary = {
    KT_TYPELIB_FORMAT, LIBID_DispatchToy, "DispatchToy", 1, 0, 0x409, TypeCount, Types};

HRESULT DtCreateToy(REFIID riid, void** ppv) {
    return Create<TToy>(riid, ppv);
}

HRESULT DtCreateToyItem(REFIID riid, void** ppv) {
    return Create<TToyItem>(riid, ppv);
}

std::int32_t DtObjectCount() {
    // Atomic read, so it can be called while objects are created or destroyed on other threads.
    return Objects.load();
}
