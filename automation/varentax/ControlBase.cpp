/*
 * Implements the parts every control is built from. The design-time window loads its toolbox
 * picture once construction has finished and keeps its size fixed to that picture. The automation
 * side streams its engine component to and from the container and reports itself safe for
 * untrusted callers and data. The factory registers the class before its component categories and,
 * when unregistering, removes the categories before the class. A failure of either step is
 * reported.
 */
#include "ControlBase.h"

#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "platform/streaming.h"
#include "platform/text.h"

namespace vx {

TktCustomControl::TktCustomControl(plat::TComponent* AOwner)
    : kt::TCustomControl(AOwner), images_(std::make_unique<kt::TImageList>()) {}

TktCustomControl::~TktCustomControl() = default;

void TktCustomControl::AfterConstruction() {
    kt::TCustomControl::AfterConstruction();
    // Loaded here rather than in the constructor because BitmapID is virtual. A non-positive
    // number leaves the image list empty, and Paint then draws nothing.
    const int id = BitmapID();
    if (id <= 0) return;
    kt::TBitmap picture;
    picture.LoadFromResource(id);
    images_->SetHeight(picture.Height());
    images_->SetWidth(picture.Width());
    images_->AddMasked(picture, picture.TransparentColor());
    // The image list was sized from the picture, so the control takes the picture's width and
    // height.
    kt::TCustomControl::SetBounds(Left(), Top(), images_->Width(), images_->Height());
}

void TktCustomControl::SetBounds(int ALeft, int ATop, int /*AWidth*/, int /*AHeight*/) {
    kt::TCustomControl::SetBounds(ALeft, ATop, images_->Width(), images_->Height());
}

void TktCustomControl::Paint() {
    // Only the first image is drawn, at the top-left corner.
    if (images_->Count() > 0) images_->Draw(Canvas(), 0, 0, 0, true);
}

HRESULT TktActiveXControl::GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                                     DWORD* pdwEnabledOptions) {
    const HRESULT hr = kt::TActiveXControl::GetInterfaceSafetyOptions(riid, pdwSupportedOptions, pdwEnabledOptions);
    // The outputs are widened only when the base call succeeded; a failing call's result is
    // returned untouched.
    if (SUCCEEDED(hr)) {
        *pdwSupportedOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
        *pdwEnabledOptions = *pdwSupportedOptions;
    }
    return hr;
}

void TktActiveXControl::LoadFromStream(plat::TStream& Stream) {
    // With no engine yet, nothing is read, and the stream is left as it is.
    if (plat::TComponent* engine = GetEngine()) plat::ReadComponentFromStream(engine, Stream);
}

void TktActiveXControl::SaveToStream(plat::TStream& Stream) {
    if (plat::TComponent* engine = GetEngine()) plat::WriteComponentToStream(engine, Stream);
}

HRESULT TktActiveXControlFactory::UpdateRegistry(bool Register) {
    // The class is written first, so its key exists when the categories are added under it.
    if (Register) {
        const HRESULT hr = kt::TActiveXControlFactory::UpdateRegistry(true);
        if (FAILED(hr)) return hr;
        return UpdateCategories(true) ? S_OK : SELFREG_E_CLASS;
    }
    // The categories are removed while the class key still exists. Their failure does not stop the
    // class from being unregistered, but it turns a success into SELFREG_E_CLASS.
    const bool categories = UpdateCategories(false);
    const HRESULT hr = kt::TActiveXControlFactory::UpdateRegistry(false);
    if (FAILED(hr)) return hr;
    return categories ? S_OK : SELFREG_E_CLASS;
}

bool TktActiveXControlFactory::UpdateCategories(bool Register) {
    // When the manager cannot be made, the categories are skipped and this counts as success
    // (true).
    kt::ComPtr<ICatRegister> manager;
    if (FAILED(ktCoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  manager.ReceiveVoid())) ||
        !manager)
        return true;
    CATID scripting = CATID_SafeForScripting;
    CATID initialising = CATID_SafeForInitializing;
    if (Register)
        return SUCCEEDED(manager->RegisterClassImplCategories(Clsid(), 1, &scripting)) &&
               SUCCEEDED(manager->RegisterClassImplCategories(Clsid(), 1, &initialising));
    bool ok = SUCCEEDED(manager->UnRegisterClassImplCategories(Clsid(), 1, &scripting));
    // "&& ok" comes after the call, so the second category is still removed when the first one
    // failed.
    ok = SUCCEEDED(manager->UnRegisterClassImplCategories(Clsid(), 1, &initialising)) && ok;
    // The manager leaves the emptied key behind.
    BSTR clsid = nullptr;
    if (FAILED(ktStringFromGUID(Clsid(), &clsid))) return false;
    // The key is CLSID\{the class GUID}\Implemented Categories. It is deleted with its subkeys,
    // and a failed deletion gives false.
    const std::u16string key = u"CLSID\\" + std::u16string(clsid, ktSysStringLen(clsid)) + u"\\Implemented Categories";
    ktSysFreeString(clsid);
    return SUCCEEDED(ktRegDeleteTree(key.c_str())) && ok;
}

} // namespace vx
