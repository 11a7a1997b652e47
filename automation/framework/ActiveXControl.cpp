/*
 * Implements the base for ActiveX-style controls and their factory. The control is a COM object
 * with one optional connection point for its event interface, plus stream and property-bag
 * persistence and object-safety options. The connection point is a nested object that shares the
 * control's reference count and holds at most one sink; the sink and its cookie live on the
 * control. Stream persistence writes the component that PersistedComponent returns. Property-bag
 * persistence walks the default interface's type information for readable, writable, non-object
 * properties and moves each one through Invoke. Most entry points first check that they run on the
 * object's own thread and otherwise return RPC_E_WRONG_THREAD.
 */
#include "kt/ActiveXControl.h"

#include <cstring>

#include "RegistryKeys.h"
#include "kt/ComPtr.h"
#include "kt/OleStreams.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"
#include "kt/SafeCall.h"
#include "platform/streaming.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kt {

namespace {

// Frees the three strings an Invoke may have put into the exception record and zeroes it, so a
// record filled by a failed put leaks nothing when it goes out of scope.
void ClearExcepInfo(EXCEPINFO& Info) {
    ktSysFreeString(Info.bstrSource);
    ktSysFreeString(Info.bstrDescription);
    ktSysFreeString(Info.bstrHelpFile);
    std::memset(&Info, 0, sizeof Info);
}

} // namespace

// Collects the properties a bag can hold: each put with exactly one argument that is not
// VT_DISPATCH and that has a get with the same DISPID. A null or unreadable type info gives an
// empty list. The descriptions are fetched by index and all released together with the type
// attribute before the list is returned.
std::vector<TBagProperty> BagPropertyList(ITypeInfo* Info) {
    std::vector<TBagProperty> list;
    TYPEATTR* attr = nullptr;
    if (!Info || FAILED(Info->GetTypeAttr(&attr)) || !attr) return list;
    // Members of the whole chain, bases first.
    std::vector<const FUNCDESC*> members;
    // No count from the attribute is used: the loop stops at the first index that fails or yields
    // null.
    for (UINT i = 0;; ++i) {
        FUNCDESC* f = nullptr;
        if (FAILED(Info->GetFuncDesc(i, &f)) || !f) break;
        members.push_back(f);
    }
    auto hasGet = [&](const FUNCDESC& Put) {
        for (const FUNCDESC* f : members)
            if (f->Kind == INVOKE_PROPERTYGET && f->Id == Put.Id) return true;
        return false;
    };
    for (const FUNCDESC* f : members) {
        if (f->Kind != INVOKE_PROPERTYPUT || f->ParamCount != 1 || !f->Params) continue;
        // Object-valued and write-only properties are skipped. For example, a put Caption taking
        // VT_BSTR with a get Caption at the same DISPID is listed, but a put Font taking
        // VT_DISPATCH is not.
        if (f->Params[0].Type == VT_DISPATCH || !hasGet(*f)) continue;
        // A null name is stored as empty; the entry holds its own string, so it stays valid after
        // the descriptions are released.
        list.push_back({f->Name ? f->Name : "", f->Id});
    }
    // Every fetched description is released here, including those that did not qualify.
    for (const FUNCDESC* f : members) Info->ReleaseFuncDesc(const_cast<FUNCDESC*>(f));
    Info->ReleaseTypeAttr(attr);
    return list;
}

// ---------------------------------------------------------------------------------------------------------------
// The one connection point: its count is the control's.

class TActiveXControl::TConnectionPoint final : public IConnectionPoint {
public:
    // Keeps a reference to the control, which owns this object and deletes it in its destructor.
    explicit TConnectionPoint(TActiveXControl& Control) : control_(Control) {}

    // Answers only IUnknown and IConnectionPoint, both with this object's own pointer; the
    // reference taken lands on the control.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (!control_.OnOwnThread()) return RPC_E_WRONG_THREAD;
        if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
            *ppv = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Both counts forward to the control, so a client holding only the point keeps the control
    // alive, and Release never deletes the point directly.
    ULONG AddRef() override { return control_.AddRef(); }
    ULONG Release() override { return control_.Release(); }

    HRESULT GetConnectionInterface(IID* pIID) override {
        if (!pIID) return E_POINTER;
        if (!control_.OnOwnThread()) return RPC_E_WRONG_THREAD;
        *pIID = control_.events_;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
        if (!ppCPC) return E_POINTER;
        *ppCPC = nullptr;
        if (!control_.OnOwnThread()) return RPC_E_WRONG_THREAD;
        *ppCPC = static_cast<IConnectionPointContainer*>(&control_);
        control_.AddRef();
        return S_OK;
    }
    // Accepts one sink at a time: a second Advise while one is held fails with
    // CONNECT_E_ADVISELIMIT. The sink is queried for the event interface itself, and that
    // reference is the one kept in sink_ until Unadvise or destruction.
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
        if (!pdwCookie) return E_POINTER;
        *pdwCookie = 0;
        if (!control_.OnOwnThread()) return RPC_E_WRONG_THREAD;
        if (!pUnkSink) return E_POINTER;
        if (control_.sink_) return CONNECT_E_ADVISELIMIT;
        void* sink = nullptr;
        if (FAILED(pUnkSink->QueryInterface(control_.events_, &sink)) || !sink) return CONNECT_E_CANNOTCONNECT;
        control_.sink_ = static_cast<IDispatch*>(sink);
        // Cookies come from a running counter, so a cookie from an earlier connection does not
        // match the current one in Unadvise.
        control_.cookie_ = control_.nextCookie_++;
        *pdwCookie = control_.cookie_;
        // EventSinkChanged receives the caller's IUnknown, after the fields are already set.
        control_.EventSinkChanged(pUnkSink);
        return S_OK;
    }
    HRESULT Unadvise(DWORD dwCookie) override {
        if (!control_.OnOwnThread()) return RPC_E_WRONG_THREAD;
        // A zero cookie never matches, and neither does one from an earlier connection.
        if (!control_.sink_ || dwCookie == 0 || dwCookie != control_.cookie_) return CONNECT_E_NOCONNECTION;
        IDispatch* sink = control_.sink_;
        // The fields are cleared before the release, so code run by the sink's release sees no
        // connection.
        control_.sink_ = nullptr;
        control_.cookie_ = 0;
        // The control may go with the sink's last reference to it: keep it for the notice.
        control_.AddRef();
        sink->Release();
        control_.EventSinkChanged(nullptr);
        control_.Release();
        return S_OK;
    }
    HRESULT EnumConnections(IEnumConnections** ppEnum) override {
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    TActiveXControl& control_;
};

// ---------------------------------------------------------------------------------------------------------------

TActiveXControl::TActiveXControl(REFCLSID Clsid, REFIID DefaultIid, const IID* Events)
    : TComObject(DefaultIid), clsid_(Clsid), hasEvents_(Events != nullptr), events_(Events ? *Events : IID_NULL) {
    // Only a control given an event interface gets a connection point; hasEvents_ also gates the
    // container interface and FindConnectionPoint.
    if (hasEvents_) point_ = new TConnectionPoint(*this);
}

// Drops the sink reference that is still held if no Unadvise came, then deletes the connection
// point, whose counts were the control's all along.
TActiveXControl::~TActiveXControl() {
    if (sink_) sink_->Release();
    delete point_;
}

// After the base initialization, builds the control's window through the window creator of the
// factory registered for this CLSID. A factory of another type, or one without a window creator,
// creates no window.
void TActiveXControl::Initialize() {
    TComObject::Initialize();
    // The factory that makes the control is the module's factory of its class.
    const auto* factory = dynamic_cast<const TActiveXControlFactory*>(TComServer::Instance().FindFactory(clsid_));
    if (!factory || !factory->WindowCreator()) return;
    window_ = factory->WindowCreator()();
    // AfterConstruction runs only when the creator returned a window.
    if (window_) window_->AfterConstruction();
}

// The container interface is answered only for controls with events, so QueryInterface tells a
// host whether events are offered. IPersist shares the IPersistStreamInit pointer, and anything
// else falls to the base.
void* TActiveXControl::GetInterface(REFIID Iid) {
    if (Iid == IID_IConnectionPointContainer)
        return hasEvents_ ? static_cast<IConnectionPointContainer*>(this) : nullptr;
    if (Iid == IID_IPersist || Iid == IID_IPersistStreamInit) return static_cast<IPersistStreamInit*>(this);
    if (Iid == IID_IPersistPropertyBag) return static_cast<IPersistPropertyBag*>(this);
    if (Iid == IID_IObjectSafety) return static_cast<IObjectSafety*>(this);
    return TComObject::GetInterface(Iid);
}

// Enumeration is not offered, so hosts must ask for the event interface by its IID.
HRESULT TActiveXControl::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT TActiveXControl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    // Only the exact event IID finds the point.
    if (!hasEvents_ || riid != events_) return CONNECT_E_NOCONNECTION;
    *ppCP = point_;
    // The reference taken goes to the control's count.
    point_->AddRef();
    return S_OK;
}

HRESULT TActiveXControl::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = IID_NULL;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    *pClassID = clsid_;
    return S_OK;
}

HRESULT TActiveXControl::IsDirty() {
    // Changes are not tracked: a host saves when it wants.
    return OnOwnThread() ? S_OK : RPC_E_WRONG_THREAD;
}

// Nothing is reset: a new control keeps the state its constructor gave it.
HRESULT TActiveXControl::InitNew() {
    return OnOwnThread() ? S_OK : RPC_E_WRONG_THREAD;
}

// With no persisted component nothing is written, so GetSizeMax then reports zero.
void TActiveXControl::SaveToStream(plat::TStream& Stream) {
    if (plat::TComponent* c = PersistedComponent()) plat::WriteComponentToStream(c, Stream);
}

void TActiveXControl::LoadFromStream(plat::TStream& Stream) {
    if (plat::TComponent* c = PersistedComponent()) plat::ReadComponentFromStream(c, Stream);
}

// A null stream is thrown as E_POINTER through SafeCall. The COM stream is wrapped in TOleStream
// so the platform reader can work on it.
HRESULT TActiveXControl::Load(IStream* pStm) {
    return SafeCall(*this, IID_IPersistStreamInit, [&] {
        if (!pStm) throw EOleError(E_POINTER, "Invalid pointer");
        TOleStream stream(pStm);
        LoadFromStream(stream);
    });
}

HRESULT TActiveXControl::Save(IStream* pStm, BOOL /*fClearDirty*/) {
    return SafeCall(*this, IID_IPersistStreamInit, [&] {
        if (!pStm) throw EOleError(E_POINTER, "Invalid pointer");
        TOleStream stream(pStm);
        SaveToStream(stream);
    });
}

// Measures by saving into a memory stream and reporting its size, so the figure matches the
// current state but costs a full save.
HRESULT TActiveXControl::GetSizeMax(ULARGE_INTEGER* pCbSize) {
    return SafeCall(*this, IID_IPersistStreamInit, [&] {
        Out<ULARGE_INTEGER> size(pCbSize);
        plat::TMemoryStream stream;
        SaveToStream(stream);
        *size = static_cast<ULARGE_INTEGER>(stream.Size());
        size.Done();
    });
}

// Reads each listed property from the bag and sets it through this object's own Invoke as a
// property put, so the same checks apply as for a script call. pErrorLog may be null, in which
// case failures are only skipped.
HRESULT TActiveXControl::Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) {
    return SafeCall(*this, IID_IPersistPropertyBag, [&] {
        if (!pPropBag) throw EOleError(E_POINTER, "Invalid pointer");
        for (const TBagProperty& p : BagPropertyList(DefaultTypeInfo())) {
            const std::u16string name = plat::UTF8Decode(p.Name);
            OleVariant value;
            // A name the bag lacks keeps its value.
            if (FAILED(pPropBag->Read(name.c_str(), &value.Get(), pErrorLog))) continue;
            // A property put needs its single argument named DISPID_PROPERTYPUT.
            DISPID named = DISPID_PROPERTYPUT;
            DISPPARAMS params{&value.Get(), &named, 1, 1};
            EXCEPINFO info{};
            UINT argErr = 0;
            const HRESULT hr = Invoke(p.Id, IID_NULL, 0x409, DISPATCH_PROPERTYPUT, &params, nullptr, &info, &argErr);
            if (FAILED(hr) && pErrorLog) {
                // A member that refused the value is skipped and reported; the others load.
                if (hr != DISP_E_EXCEPTION) info.scode = hr;
                pErrorLog->AddError(name.c_str(), &info);
            }
            // Runs for every property, failed or not, because the record is created anew in each
            // iteration.
            ClearExcepInfo(info);
        }
    });
}

// Unlike Load, the first property that cannot be read or written stops the save with an error
// naming it; properties before it are already in the bag.
HRESULT TActiveXControl::Save(IPropertyBag* pPropBag, BOOL /*fClearDirty*/, BOOL /*fSaveAllProperties*/) {
    return SafeCall(*this, IID_IPersistPropertyBag, [&] {
        if (!pPropBag) throw EOleError(E_POINTER, "Invalid pointer");
        for (const TBagProperty& p : BagPropertyList(DefaultTypeInfo())) {
            OleVariant value;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            const HRESULT got =
                Invoke(p.Id, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &value.Get(), nullptr, nullptr);
            if (FAILED(got)) throw EOleError(got, "Cannot read property " + p.Name);
            const std::u16string name = plat::UTF8Decode(p.Name);
            const HRESULT put = pPropBag->Write(name.c_str(), &value.Get());
            if (FAILED(put)) throw EOleError(put, "Cannot write property " + p.Name);
        }
    });
}

// Reports the two flags in supported as the supported options, and as enabled whatever
// SetInterfaceSafetyOptions last stored, for any interface this object answers. Both outputs are
// zeroed first, so a failure returns zeros.
HRESULT TActiveXControl::GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) {
    if (!pdwSupportedOptions || !pdwEnabledOptions) return E_POINTER;
    *pdwSupportedOptions = 0;
    *pdwEnabledOptions = 0;
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    if (!AnsweredInterface(riid)) return E_NOINTERFACE;
    *pdwSupportedOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    *pdwEnabledOptions = safety_;
    return S_OK;
}

// One set of options serves every interface. The mask may name only the two supported flags. Bits
// in the mask take their value from dwEnabledOptions and the rest keep theirs: starting from 0,
// mask both with enabled the caller flag gives the caller flag; a later mask and enabled of the
// data flag then adds it and keeps the caller flag.
HRESULT TActiveXControl::SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) {
    if (!OnOwnThread()) return RPC_E_WRONG_THREAD;
    if (!AnsweredInterface(riid)) return E_NOINTERFACE;
    constexpr DWORD supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    if ((dwOptionSetMask & ~supported) != 0) return E_FAIL;
    safety_ = (safety_ & ~dwOptionSetMask) | (dwEnabledOptions & dwOptionSetMask);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------------------------

TActiveXControlFactory::TActiveXControlFactory(REFCLSID Clsid, std::string Coclass, TCreator Creator, int BitmapId,
                                               DWORD MiscStatus)
    : TComObjectFactory(Clsid, std::move(Coclass), std::move(Creator)), bitmapId_(BitmapId), miscStatus_(MiscStatus) {}

// This form also stores the window creator that TActiveXControl::Initialize calls; the other form
// does not set one.
TActiveXControlFactory::TActiveXControlFactory(REFCLSID Clsid, std::string Coclass, TCreator Creator,
                                               TWindowCreator WindowCreator, int BitmapId, DWORD MiscStatus)
    : TComObjectFactory(Clsid, std::move(Coclass), std::move(Creator)), windowCreator_(std::move(WindowCreator)),
      bitmapId_(BitmapId), miscStatus_(MiscStatus) {}

// Unregistering is left to the base, which deletes the whole CLSID tree including these subkeys.
// Registering writes the base keys first, then the Control key, the toolbox bitmap as the module
// path, a comma and the resource id (bitmap 3 gives "path, 3"), and MiscStatus with its value
// under subkey 1. The first failure stops the chain and returns SELFREG_E_CLASS.
HRESULT TActiveXControlFactory::UpdateRegistry(bool Register) {
    if (!Register) return TComObjectFactory::UpdateRegistry(false);
    const HRESULT hr = TComObjectFactory::UpdateRegistry(true);
    if (FAILED(hr)) return hr;
    const std::string key = "CLSID\\" + detail::GuidText(Clsid());
    const std::string path = detail::ModulePath();
    const bool ok =
        SUCCEEDED(detail::CreateRegKey(key + "\\Control")) &&
        SUCCEEDED(detail::SetRegValue(key + "\\ToolboxBitmap32", "", path + ", " + std::to_string(bitmapId_))) &&
        SUCCEEDED(detail::SetRegValue(key + "\\MiscStatus", "", "0")) &&
        SUCCEEDED(detail::SetRegValue(key + "\\MiscStatus\\1", "", std::to_string(miscStatus_)));
    return ok ? S_OK : SELFREG_E_CLASS;
}

} // namespace kt
