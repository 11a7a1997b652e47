/*
 * Implements both ends of IktObjectInstance. The server method runs Instance() inside the object's
 * safecall frame, so what Instance throws comes back as the failed HRESULT. The client lookup
 * queries an interface a host hands back, calls that method, and rethrows any failure as an
 * EOleError carrying the pending error text.
 */
#include "ObjectInstance.h"

#include <string>

#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "kt/SafeCall.h"

namespace vx {

HRESULT TObjectInstanceImpl::GetObjectInstance(plat::TObject** Result) {
    if (!Result) return E_POINTER;
    *Result = nullptr;
    plat::TObject* found = nullptr;
    const HRESULT hr = kt::SafeCall(ComObject(), IID_IktObjectInstance, [&] { found = Instance(); });
    if (SUCCEEDED(hr)) *Result = found;
    return hr;
}

namespace {

// The text of the error info a failed call left; Fallback when it left none.
std::string PendingErrorText(const char* Fallback) {
    std::string text = kt::TakeErrorInfoText();
    return text.empty() ? Fallback : text;
}

} // namespace

plat::TObject* GetObjectInstance(IUnknown* Unknown) {
    if (!Unknown) return nullptr;
    kt::ComPtr<IktObjectInstance> face;
    if (FAILED(Unknown->QueryInterface(IID_IktObjectInstance, face.ReceiveVoid())) || !face)
        throw kt::EOleError(E_NOINTERFACE, "Cannot query the IktObjectInstance interface");
    plat::TObject* object = nullptr;
    const HRESULT hr = face->GetObjectInstance(&object);
    if (FAILED(hr)) throw kt::EOleError(hr, PendingErrorText("The object no longer exists"));
    return object;
}

} // namespace vx
