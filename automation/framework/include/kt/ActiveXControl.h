// kt::TActiveXControl: a control's object core: connection point for its event set, persistence through a stream
// and a property bag, and safety options. kt::TActiveXControlFactory registers it as a control.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kt/ComObject.h"
#include "kt/ComServer.h"
#include "kt/Controls.h"
#include "platform/component.h"
#include "platform/streams.h"

namespace kt {

// The property-bag names of a default interface: every read-write property whose type is not an interface, in
// interface order (bases first), with their DISPIDs.
struct TBagProperty {
    std::string Name;
    DISPID Id;
};
std::vector<TBagProperty> BagPropertyList(ITypeInfo* Info);

class TActiveXControl : public TComObject,
                        public IConnectionPointContainer,
                        public IPersistStreamInit,
                        public IPersistPropertyBag,
                        public IObjectSafety {
public:
    // Events: the IID of the coclass's event source; null when it has none.
    TActiveXControl(REFCLSID Clsid, REFIID DefaultIid, const IID* Events);
    ~TActiveXControl() override;

    // IUnknown, once for every interface of the object.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return TComObject::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return TComObject::AddRef(); }
    ULONG Release() override { return TComObject::Release(); }

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    // IPersist, IPersistStreamInit
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* pStm) override;
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* pCbSize) override;
    HRESULT InitNew() override;

    // IPersistPropertyBag
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override;
    HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) override;

    // IObjectSafety
    HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) override;
    HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) override;

    // Creates the design-time window when the control's factory has a window creator.
    void Initialize() override;
    // The design-time window, owned by the control; null when its factory makes none.
    TCustomControl* Window() const { return window_.get(); }

    // The advised sink (borrowed), null when none.
    IDispatch* EventSink() const { return sink_; }
    // Fires event Id to the advised sink, if any.
    template <class... A> HRESULT RaiseEvent(DISPID Id, A&&... Args);
    // As RaiseEvent, taking no references: the caller keeps the control and the advised sink alive across it.
    template <class... A> HRESULT RaiseEventHeld(DISPID Id, A&&... Args);

protected:
    void* GetInterface(REFIID Iid) override;
    // Called on Advise (the sink) and Unadvise (null).
    virtual void EventSinkChanged(IUnknown* /*Sink*/) {}
    // The component a stream save writes and a load reads into; null saves nothing.
    virtual plat::TComponent* PersistedComponent() { return nullptr; }
    virtual void SaveToStream(plat::TStream& Stream);
    virtual void LoadFromStream(plat::TStream& Stream);

private:
    class TConnectionPoint;
    friend class TConnectionPoint;

    CLSID clsid_;
    bool hasEvents_;
    IID events_;
    TConnectionPoint* point_ = nullptr;
    IDispatch* sink_ = nullptr;
    DWORD cookie_ = 0;
    DWORD nextCookie_ = 1;
    DWORD safety_ = 0;
    std::unique_ptr<TCustomControl> window_;
};

// A control's factory: the class keys of every class, and Control, ToolboxBitmap32 and MiscStatus. With a window
// creator, each control it makes gets its design-time window in Initialize.
class TActiveXControlFactory : public TComObjectFactory {
public:
    using TWindowCreator = std::function<std::unique_ptr<TCustomControl>()>;

    TActiveXControlFactory(REFCLSID Clsid, std::string Coclass, TCreator Creator, int BitmapId,
                           DWORD MiscStatus = 0x400);
    TActiveXControlFactory(REFCLSID Clsid, std::string Coclass, TCreator Creator, TWindowCreator WindowCreator,
                           int BitmapId, DWORD MiscStatus = 0x400);
    HRESULT UpdateRegistry(bool Register) override;
    int BitmapId() const { return bitmapId_; }
    DWORD MiscStatus() const { return miscStatus_; }
    // Empty when the controls have no window.
    const TWindowCreator& WindowCreator() const { return windowCreator_; }

private:
    TWindowCreator windowCreator_;
    int bitmapId_;
    DWORD miscStatus_;
};

} // namespace kt

#include "kt/Events.h"

template <class... A> HRESULT kt::TActiveXControl::RaiseEvent(DISPID Id, A&&... Args) {
    return FireEvent(static_cast<IConnectionPointContainer*>(this), sink_, Id, std::forward<A>(Args)...);
}

template <class... A> HRESULT kt::TActiveXControl::RaiseEventHeld(DISPID Id, A&&... Args) {
    return FireEventHeld(sink_, Id, std::forward<A>(Args)...);
}
