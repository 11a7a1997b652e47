// TEngineControl: what the seven controls share: the automation core over one engine component, owned from
// Initialize to the destructor, answering the server base of the control's default interface and
// IktObjectInstance, and firing its event set.
#pragma once

#include <string>

#include "Busy.h"
#include "ControlBase.h"
#include "ObjectInstance.h"
#include "engine/base/Types.h"
#include "kt/framework.h"

namespace vx {

// Impl: the generated server base of the control's default interface; TEngine: the engine component's class.
template <class Impl, class TEngine>
class TEngineControl : public TktActiveXControl, public Impl, public TObjectInstanceImpl {
public:
    // Events: the IID of the control's event set; null when it has none.
    TEngineControl(REFCLSID Clsid, REFIID DefaultIid, const IID* Events)
        : TktActiveXControl(Clsid, DefaultIid, Events) {}
    ~TEngineControl() override { delete engine_; }

    kt::TComObject& ComObject() override { return *this; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return TktActiveXControl::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return TktActiveXControl::AddRef(); }
    ULONG Release() override { return TktActiveXControl::Release(); }

    // Loading or resetting the settings replaces the engine's values: refused while the library is busy.
    HRESULT InitNew() override {
        return LibraryBusy() ? Refused(IID_IPersistStreamInit) : TktActiveXControl::InitNew();
    }
    HRESULT Load(IStream* pStm) override {
        return LibraryBusy() ? Refused(IID_IPersistStreamInit) : TktActiveXControl::Load(pStm);
    }
    HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) override {
        return LibraryBusy() ? Refused(IID_IPersistPropertyBag) : TktActiveXControl::Load(pPropBag, pErrorLog);
    }

    plat::TComponent* GetEngine() override { return engine_; }
    TEngine* Engine() const { return engine_; }

protected:
    // The inherited step (the window), then the engine, with no owner: the control frees it.
    void Initialize() override {
        TktActiveXControl::Initialize();
        engine_ = new TEngine(nullptr);
        Bridge();
    }
    // Advise and Unadvise: the bridges follow the sink.
    void EventSinkChanged(IUnknown*) override {
        if (engine_) Bridge();
    }
    // Points the engine's handlers at the control's bridges, as the sink (EventSink) asks; none by default.
    virtual void Bridge() {}
    // Frees the engine now (the destructor then finds none): for a control whose engine points at something else
    // it owns.
    void FreeEngine() {
        delete engine_;
        engine_ = nullptr;
    }
    plat::TObject* Instance() override { return engine_; }
    void* GetInterface(REFIID Iid) override {
        if (void* p = FindObjectInstance(Iid)) return p;
        if (void* p = Impl::FindInterface(Iid)) return p;
        return TktActiveXControl::GetInterface(Iid);
    }

    // Fires event Id when a sink is advised; the control and the sink then stay alive until the library is idle,
    // whatever the sink releases.
    template <class... A> void Fire(DISPID Id, A&&... Args) {
        // A control whose count is 0 is being destroyed: nothing more reaches its host.
        IDispatch* sink = EventSink();
        if (!sink || RefCount() == 0) return;
        // What the sink answers, or throws, changes nothing: the engine goes on.
        try {
            // While busy the control and the sink are held until idle, once: an extraction fires per line, and
            // two reference counts per event are a tenth of its time.
            if (const unsigned period = BusyPeriod()) {
                if (period != heldPeriod_ || sink != heldSink_) {
                    HoldUntilIdle(static_cast<IktObjectInstance*>(this));
                    HoldUntilIdle(sink);
                    heldPeriod_ = period;
                    heldSink_ = sink;
                }
                RaiseEventHeld(Id, std::forward<A>(Args)...);
            } else {
                RaiseEvent(Id, std::forward<A>(Args)...);
            }
        } catch (...) {
        }
    }

    // The three events every engine has. Log lines and progress go to the sink or nowhere; an error text goes to
    // the sink, and without one the handler stays empty, so that the engine's own fallback (the comparison
    // tool's handler, else the message box) takes it.
    template <class E> void BridgeCommon(E& Engine, DISPID Error, DISPID Progress, DISPID Log, bool WithSink) {
        // Each handler is set once and changed only when the sink comes or goes: a host may advise or unadvise
        // inside an event, and the handler that runs must not be replaced under it needlessly.
        if (!Engine.OnLogNextLine)
            Engine.OnLogNextLine =
                varenta::TLogNextLineEvent::Function([this, Log](plat::TObject*, const std::string& Line) {
                    Fire(Log, kt::TBufferedText{logText_, Line});
                });
        if (!Engine.OnProgressUpdate)
            Engine.OnProgressUpdate = varenta::TProgressUpdateEvent::Function(
                [this, Progress](plat::TObject*, plat::Integer Value, plat::Integer Max) {
                    Fire(Progress, static_cast<std::int32_t>(Value), static_cast<std::int32_t>(Max));
                });
        if (WithSink == static_cast<bool>(Engine.OnErrorMessage)) return;
        if (WithSink)
            Engine.OnErrorMessage = varenta::TErrorMessageEvent::Function(
                [this, Error](plat::TObject*, const std::string& Text) { Fire(Error, Text); });
        else
            Engine.OnErrorMessage = {};
    }

private:
    HRESULT Refused(REFIID Iid) {
        return kt::detail::CallFailed(*this, Iid, E_FAIL, "Operation not allowed while the library is busy");
    }

    TEngine* engine_ = nullptr;
    // The log line of the event under way: one string for all of an extraction's lines.
    kt::TTextBuffer logText_;
    // The busy period in which Fire last held the control and which sink: compared only, never dereferenced.
    unsigned heldPeriod_ = 0;
    IDispatch* heldSink_ = nullptr;
};

} // namespace vx
