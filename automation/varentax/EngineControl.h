// TEngineControl: what the seven controls share: the automation core over one engine component, owned from
// Initialize to the destructor, answering the server base of the control's default interface.
#pragma once

#include "ControlBase.h"
#include "kt/framework.h"

namespace vx {

// Impl: the generated server base of the control's default interface; TEngine: the engine component's class.
template <class Impl, class TEngine> class TEngineControl : public TktActiveXControl, public Impl {
public:
    // Events: the IID of the control's event set; null when it has none.
    TEngineControl(REFCLSID Clsid, REFIID DefaultIid, const IID* Events)
        : TktActiveXControl(Clsid, DefaultIid, Events) {}
    ~TEngineControl() override { delete engine_; }

    kt::TComObject& ComObject() override { return *this; }
    using TktActiveXControl::AddRef;
    using TktActiveXControl::QueryInterface;
    using TktActiveXControl::Release;

    plat::TComponent* GetEngine() override { return engine_; }
    TEngine* Engine() const { return engine_; }

protected:
    // The inherited step (the window), then the engine, with no owner: the control frees it.
    void Initialize() override {
        TktActiveXControl::Initialize();
        engine_ = new TEngine(nullptr);
    }
    // Frees the engine now (the destructor then finds none): for a control whose engine points at something else
    // it owns.
    void FreeEngine() {
        delete engine_;
        engine_ = nullptr;
    }
    void* GetInterface(REFIID Iid) override {
        if (void* p = Impl::FindInterface(Iid)) return p;
        return TktActiveXControl::GetInterface(Iid);
    }

private:
    TEngine* engine_ = nullptr;
};

} // namespace vx
