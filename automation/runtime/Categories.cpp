// The component-categories manager, a class built into the runtime (found without the registry): it records the
// categories a class implements as keys under CLSID\{clsid}\Implemented Categories.
#include <new>

#include "Registry.h"
#include "Runtime.h"
#include "RuntimeObject.h"

namespace {

using namespace kt::rt;

// Each instance comes from TCategoriesFactory::CreateInstance. Answers names ICatRegister as the
// interface this class adds, and both implemented-category methods go through Change, with Add
// choosing between creating and deleting keys.
class TCategoriesManager final : public TRuntimeObject<ICatRegister> {
public:
    // Only implemented categories are kept: category descriptions and required categories are
    // refused with E_NOTIMPL.
    HRESULT RegisterCategories(ULONG, CATEGORYINFO*) override { return E_NOTIMPL; }
    HRESULT UnRegisterCategories(ULONG, CATID*) override { return E_NOTIMPL; }
    HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) override {
        return Change(rclsid, cCategories, rgcatid, true);
    }
    // Leaves the (perhaps empty) Implemented Categories key.
    HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) override {
        return Change(rclsid, cCategories, rgcatid, false);
    }
    HRESULT RegisterClassReqCategories(REFCLSID, ULONG, CATID*) override { return E_NOTIMPL; }
    HRESULT UnRegisterClassReqCategories(REFCLSID, ULONG, CATID*) override { return E_NOTIMPL; }

private:
    // The pointer is checked before the apartment, so a null list with a nonzero count fails with
    // E_POINTER even off the apartment thread. Each CATID becomes the key
    // CLSID\{clsid}\Implemented Categories\{catid}. The first failing key returns at once, without
    // calling Commit. A count of zero commits an empty batch.
    static HRESULT Change(REFCLSID Clsid, ULONG Count, const CATID* Catids, bool Add) {
        if (Count > 0 && !Catids) return E_POINTER;
        if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
        TRegBatch batch;
        for (ULONG i = 0; i < Count; ++i) {
            TKeyPath key{"CLSID", GuidText(Clsid), "Implemented Categories", GuidText(Catids[i])};
            if (HRESULT hr = Add ? RegCreateKey(std::move(key)) : RegDeleteTree(std::move(key)); FAILED(hr)) return hr;
        }
        return batch.Commit();
    }

    bool Answers(REFIID riid) const override { return riid == IID_ICatRegister; }
};

// One for the process; its references do not count.
class TCategoriesFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static that is never deleted, so no count is kept: AddRef always answers 2
    // and Release always answers 1.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter) return CLASS_E_NOAGGREGATION;
        auto* manager = new (std::nothrow) TCategoriesManager;
        if (!manager) return E_OUTOFMEMORY;
        // The temporary reference keeps the manager alive across QueryInterface. The balancing
        // Release then leaves only the reference that QueryInterface took, if it succeeded.
        manager->AddRef();
        const HRESULT hr = manager->QueryInterface(riid, ppvObject);
        manager->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

namespace kt::rt {

// The factory is made on first use and then shared for the life of the process. Any other class id
// gives CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetBuiltinClassObject(REFCLSID Clsid, REFIID Iid, void** Object) {
    static TCategoriesFactory categories;
    if (Clsid == CLSID_StdComponentCategoriesMgr) return categories.QueryInterface(Iid, Object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace kt::rt
