// IktObjectInstance: how the library finds the engine object behind an interface a host hands back to it (a
// structure to link, a statement to run). Not in the type library: hosts never call it.
#pragma once

#include "ktcom/ktcom.h"
#include "platform/base.h"

namespace vx {

// {874A2276-E5B7-40FE-B3BB-C92FD26D1724}
inline constexpr IID IID_IktObjectInstance{
    0x874A2276, 0xE5B7, 0x40FE, {0xB3, 0xBB, 0xC9, 0x2F, 0xD2, 0x6D, 0x17, 0x24}};

// Every control and wrapper of the library answers it.
struct IktObjectInstance : IUnknown {
    // The engine object behind the wrapper or control (not counted; the caller's reference keeps it).
    virtual HRESULT GetObjectInstance(plat::TObject** Instance) = 0;
};

// The engine object behind Unknown; null for null. Throws "Cannot query the IktObjectInstance interface" for an
// object of another library, and RPC_E_DISCONNECTED "The object no longer exists" for a wrapper whose engine
// object is gone.
plat::TObject* GetObjectInstance(IUnknown* Unknown);

// The same, checked to be a T: "Invalid class typecast" when it is not.
template <class T> T* GetObjectInstanceAs(IUnknown* Unknown);

} // namespace vx
