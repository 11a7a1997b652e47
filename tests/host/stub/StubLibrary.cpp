// A library that stands where the tool looks for its control library. Built with STUB_REFUSES its
// DllGetClassObject refuses IBSQLExec's class (CLASS_E_CLASSNOTAVAILABLE) and hands every other request to the
// real library STUB_REAL, so the tool has made its other controls when the refusal comes; built without it the
// entry point is missing.
#include <dlfcn.h>

#include "ktcom/ktcom.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using TGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using TCanUnloadNow = HRESULT (*)();

void* RealHandle = nullptr;

void* Real() {
#ifdef STUB_REAL
    if (!RealHandle) RealHandle = ::dlopen(STUB_REAL, RTLD_NOW | RTLD_LOCAL);
#endif
    return RealHandle;
}

// The real library goes when the runtime unloads this one, as it would go had the runtime loaded it.
__attribute__((destructor)) void CloseReal() {
    if (RealHandle) ::dlclose(RealHandle);
}

} // namespace

#ifdef STUB_REFUSES
STUB_EXPORT HRESULT DllGetClassObject(REFCLSID Clsid, REFIID Iid, void** Out) {
    if (Out) *Out = nullptr;
    // IBSQLExec
    static const CLSID refused{0x36D77FC4, 0xBB3B, 0x4BC1, {0xB5, 0xAB, 0x01, 0x21, 0xD9, 0x24, 0xE7, 0x81}};
    auto get = Real() ? reinterpret_cast<TGetClassObject>(::dlsym(Real(), "DllGetClassObject")) : nullptr;
    if (Clsid == refused || !get) return CLASS_E_CLASSNOTAVAILABLE;
    return get(Clsid, Iid, Out);
}
#endif

STUB_EXPORT HRESULT DllCanUnloadNow() {
    auto can = Real() ? reinterpret_cast<TCanUnloadNow>(::dlsym(Real(), "DllCanUnloadNow")) : nullptr;
    return can ? can() : S_OK;
}

STUB_EXPORT int VxSetStopProcessing(int) {
    return 0;
}

STUB_EXPORT int VxSetDefaultScriptDialect(int) {
    return 0;
}
