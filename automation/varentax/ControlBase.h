// The three classes every control of the library is made of: the design-time window that shows the control's
// toolbox picture, the automation side that persists its engine and declares itself safe, and the factory that
// registers the component categories.
#pragma once

#include <memory>
#include <string>

#include "kt/ActiveXControl.h"
#include "kt/Controls.h"
#include "platform/component.h"

namespace vx {

// The control's window: nothing but its toolbox picture, at the picture's size.
class TktCustomControl : public kt::TCustomControl {
public:
    explicit TktCustomControl(plat::TComponent* AOwner = nullptr);
    ~TktCustomControl() override;

    // The number of the control's toolbox picture; 0 shows none.
    virtual int BitmapID() const { return 0; }
    // Loads the picture: BitmapID is virtual, so a constructor would reach the base's 0.
    void AfterConstruction() override;
    // Keeps the position; the size stays the picture's (a control cannot be resized in a designer).
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Paint() override;

    kt::TImageList& Images() { return *images_; }

private:
    std::unique_ptr<kt::TImageList> images_;
};

// The automation side of a control: its engine component, saved to and loaded from the container's stream.
class TktActiveXControl : public kt::TActiveXControl {
public:
    using kt::TActiveXControl::TActiveXControl;

    // The engine the concrete control made in Initialize; null before.
    virtual plat::TComponent* GetEngine() = 0;

    // Safe for untrusted callers and data, whatever the host enabled.
    HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) override;

protected:
    plat::TComponent* PersistedComponent() override { return GetEngine(); }
    // The engine's published properties, read into the existing engine; links are never in the stream.
    void LoadFromStream(plat::TStream& Stream) override;
    // The engine as a root component without ancestor, no children.
    void SaveToStream(plat::TStream& Stream) override;
};

// Registers a control with the two component categories that say it is safe for scripting and initialising.
class TktActiveXControlFactory : public kt::TActiveXControlFactory {
public:
    using kt::TActiveXControlFactory::TActiveXControlFactory;
    HRESULT UpdateRegistry(bool Register) override;

private:
    // False when the categories manager cannot be made: the categories are then skipped.
    bool UpdateCategories(bool Register);
};

} // namespace vx
