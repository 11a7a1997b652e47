// The apartment: the first thread that initialises the runtime owns it until the calls are balanced; the registry
// file is named by the first call and read at once.
#include <atomic>
#include <mutex>
#include <thread>

#include "Registry.h"
#include "Runtime.h"
#include "platform/registry.h"

namespace kt::rt {

namespace {

struct TApartment {
    std::mutex Lock;
    // 0: not initialised.
    long Count = 0;
    std::atomic<bool> Initialised{false};
    std::atomic<std::thread::id> Owner{};
};
TApartment& Apartment() {
    static TApartment* apartment = new TApartment; // the runtime is never unloaded
    return *apartment;
}

HRESULT Initialize(const std::string* FileName, bool CreateFolder) {
    auto& a = Apartment();
    std::lock_guard<std::mutex> lock(a.Lock);
    const auto self = std::this_thread::get_id();
    if (a.Count > 0) {
        if (a.Owner.load() != self) return RPC_E_CHANGED_MODE;
        ++a.Count;
        return S_FALSE;
    }
    if (FileName) {
        if (HRESULT hr = OpenRegistry(*FileName, CreateFolder); FAILED(hr)) return hr;
    } else {
        OpenNoRegistry();
    }
    a.Count = 1;
    a.Owner.store(self);
    a.Initialised.store(true);
    return S_OK;
}

} // namespace

bool ApartmentInitialized() {
    return Apartment().Initialised.load();
}

bool OnApartmentThread() {
    auto& a = Apartment();
    return a.Initialised.load() && a.Owner.load() == std::this_thread::get_id();
}

HRESULT CheckApartment() {
    auto& a = Apartment();
    if (!a.Initialised.load()) return Fail(CO_E_NOTINITIALIZED, "ktComInitialize has not been called");
    if (a.Owner.load() != std::this_thread::get_id())
        return Fail(RPC_E_WRONG_THREAD, "The call was made on another thread than the apartment's");
    return S_OK;
}

} // namespace kt::rt

using namespace kt::rt;

KTCOM_API HRESULT ktComInitialize(LPCOLESTR registryFile) {
    // The platform reads "" as its default folder; here it can only be a mistake.
    if (registryFile && !*registryFile) return Fail(E_INVALIDARG, "The registry file name is empty");
    if (registryFile) {
        const std::string name = OleText(registryFile);
        return Initialize(&name, false);
    }
    const std::string dir = plat::RegistryStoreDirectory();
    if (dir.empty()) return Fail(REGDB_E_READREGDB, "The user has no home folder for the registry file");
    const std::string name = dir + "/HKEY_CLASSES_ROOT.reg";
    return Initialize(&name, true);
}

KTCOM_API HRESULT ktComInitializeNoRegistry() {
    return Initialize(nullptr, false);
}

KTCOM_API void ktComUninitialize() {
    auto& a = Apartment();
    std::lock_guard<std::mutex> lock(a.Lock);
    if (a.Count == 0 || a.Owner.load() != std::this_thread::get_id()) return;
    if (--a.Count > 0) return;
    FreeUnusedServers();
    CloseRegistry();
    a.Initialised.store(false);
    a.Owner.store(std::thread::id());
}
