// A plain in-process server for the runtime's activation tests: one counter class, its factory, the four entry
// points and a small type library. DllCanUnloadNow counts objects and locks.
#include <atomic>
#include <string>

#include "automation/runtime/RuntimeObject.h"
#include "ktcom/typeinfo.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tests/automation/testserver/TestServer.h"

// Marks an entry point with C linkage and default visibility, so it is exported under its plain
// name.
#define TS_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kttest;

namespace {

// Number of live TCounter objects; with g_locks below, DllCanUnloadNow answers S_OK only when both
// are zero.
std::atomic<long> g_objects{0};
// Net count of LockServer calls: lock adds one, unlock takes one.
std::atomic<long> g_locks{0};

// Each counter adds itself to g_objects on construction and removes itself on destruction, so the
// module stays busy while any counter lives.
class TCounter final : public kt::rt::TRuntimeObject<ICounter> {
public:
    TCounter() { ++g_objects; }
    ~TCounter() override { --g_objects; }

    bool Answers(REFIID riid) const override { return riid == IID_ICounter; }
    // Pre-increments before storing, so the first call on a new object gives 1, the second 2.
    HRESULT Next(LONG* value) override {
        if (!value) return E_POINTER;
        *value = ++next_;
        return S_OK;
    }

private:
    LONG next_ = 0;
};

// Lives as long as the module; its references do not count (LockServer does).
class TFactory final : public IClassFactory {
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
    // Fixed counts: the factory is the static g_factory, so references to it never free it or hold
    // the module.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Holds its own reference across QueryInterface, so after Release only what QueryInterface
    // gave the caller remains; an unsupported riid leaves no reference.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* counter = new TCounter;
        counter->AddRef();
        const HRESULT hr = counter->QueryInterface(riid, ppv);
        counter->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            ++g_locks;
        else
            --g_locks;
        return S_OK;
    }
} g_factory;

// For example, ClsidKey(u"InprocServer32") gives
// CLSID\{6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5B}\InprocServer32.
std::u16string ClsidKey(const char16_t* Below = nullptr) {
    std::u16string key = u"CLSID\\";
    key += CounterClsidText;
    if (Below) key += std::u16string(u"\\") + Below;
    return key;
}

// Runs as the shared object unloads.
__attribute__((destructor)) void Unload() {
    plat::FinalizeModule();
}

} // namespace

TS_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only the counter class is served; CLSID_Unserved and any other class get
    // CLASS_E_CLASSNOTAVAILABLE.
    if (!(rclsid == CLSID_Counter)) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

TS_EXPORT HRESULT DllCanUnloadNow() {
    return g_objects.load() == 0 && g_locks.load() == 0 ? S_OK : S_FALSE;
}

TS_EXPORT HRESULT DllRegisterServer() {
    // The path of the file holding this function, which is the server itself.
    const std::u16string path =
        plat::UTF8Decode(plat::ModuleFileName(reinterpret_cast<const void*>(&DllRegisterServer)));
    const std::u16string progIdKey = std::u16string(CounterProgId) + u"\\CLSID";
    const HRESULT results[] = {
        ktRegSetValue(ClsidKey().c_str(), u"", CounterName),
        ktRegSetValue(ClsidKey(u"InprocServer32").c_str(), u"", path.c_str()),
        ktRegSetValue(ClsidKey(u"InprocServer32").c_str(), u"ThreadingModel", u"Apartment"),
        ktRegSetValue(ClsidKey(u"ProgID").c_str(), nullptr, CounterProgId),
        ktRegSetValue(CounterProgId, nullptr, CounterName),
        ktRegSetValue(progIdKey.c_str(), nullptr, CounterClsidText),
    };
    // All six writes run before any result is checked; a single failure turns the whole call into
    // SELFREG_E_CLASS.
    for (HRESULT hr : results)
        if (FAILED(hr)) return SELFREG_E_CLASS;
    // What this call wrote is not in the file yet, but must be visible to it.
    BSTR clsid = nullptr;
    // Reads back one written key and the ProgID's CLSID; a mismatch gives E_UNEXPECTED.
    const bool seen = ktRegKeyExists(ClsidKey(u"InprocServer32").c_str()) == S_OK &&
                      ktRegQueryValue(progIdKey.c_str(), nullptr, &clsid) == S_OK && clsid &&
                      std::u16string(clsid) == CounterClsidText;
    ktSysFreeString(clsid);
    return seen ? S_OK : E_UNEXPECTED;
}

// Both trees are deleted before either result is checked.
TS_EXPORT HRESULT DllUnregisterServer() {
    const HRESULT a = ktRegDeleteTree(ClsidKey().c_str());
    const HRESULT b = ktRegDeleteTree(CounterProgId);
    return FAILED(a) || FAILED(b) ? SELFREG_E_CLASS : S_OK;
}

extern "C" {
// Declared with C linkage so the descriptor's symbol keeps its plain name.
__attribute__((visibility("default"))) extern const ktTypeLibDesc ktTypeLibrary;
}
const ktTypeLibDesc ktTypeLibrary{KT_TYPELIB_FORMAT, LIBID_KtTest, "kttest", 1, 0, 0x409, 0, nullptr};
