// IktObjectInstance: how the library finds the engine object behind an interface a host hands back to it (a
// structure to link, a statement to run). Not in the type library: hosts never call it.
#pragma once

#include "kt/ComObject.h"
#include "kt/OleError.h"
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

// The IktObjectInstance face of a library object (a control or a wrapper): IUnknown reaches the object core, and
// GetObjectInstance runs in the object's safecall frame and answers Instance().
class TObjectInstanceImpl : public IktObjectInstance {
public:
    virtual kt::TComObject& ComObject() = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return ComObject().QueryInterface(riid, ppv); }
    ULONG AddRef() override { return ComObject().AddRef(); }
    ULONG Release() override { return ComObject().Release(); }
    HRESULT GetObjectInstance(plat::TObject** Instance) override;

    // This face for IID_IktObjectInstance; else null (for the object's GetInterface).
    void* FindObjectInstance(REFIID riid) {
        return riid == IID_IktObjectInstance ? static_cast<IktObjectInstance*>(this) : nullptr;
    }

protected:
    // The engine object behind the object; throws when there is none any more.
    virtual plat::TObject* Instance() = 0;
};

// The engine object behind Unknown; null for null. Throws E_NOINTERFACE "Cannot query the IktObjectInstance
// interface" for an object of another library, and RPC_E_DISCONNECTED "The object no longer exists" for a wrapper
// whose engine object is gone.
plat::TObject* GetObjectInstance(IUnknown* Unknown);

// The same, checked to be a T: E_INVALIDARG "Invalid class typecast" when it is not. Null for null.
template <class T> T* GetObjectInstanceAs(IUnknown* Unknown) {
    plat::TObject* object = GetObjectInstance(Unknown);
    if (!object) return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed) throw kt::EOleError(E_INVALIDARG, "Invalid class typecast");
    return typed;
}

} // namespace vx
