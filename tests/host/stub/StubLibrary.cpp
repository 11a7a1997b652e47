// A library that stands where the tool looks for its control library but serves none of the classes: built with
// STUB_CLASS_OBJECT its DllGetClassObject refuses every class (CLASS_E_CLASSNOTAVAILABLE), built without it the
// entry point is missing.
#include "ktcom/ktcom.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef STUB_CLASS_OBJECT
STUB_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID, void** Out) {
    if (Out) *Out = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
#endif

STUB_EXPORT HRESULT DllCanUnloadNow() {
    return S_OK;
}

STUB_EXPORT int VxSetStopProcessing(int) {
    return 0;
}

STUB_EXPORT int VxSetDefaultScriptDialect(int) {
    return 0;
}
