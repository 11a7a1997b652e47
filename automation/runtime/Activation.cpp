// Activation: class objects from the built-in classes, the registry's InprocServer32 or a named file; servers are
// loaded once and closed only by ktCoFreeUnusedLibraries (or the last ktComUninitialize) when they allow it.
#include <atomic>
#include <string>
#include <vector>

#include "Registry.h"
#include "Runtime.h"
#include "platform/system.h"

namespace kt::rt {

namespace {

using TGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using TEntryPoint = HRESULT (*)();

// A loaded server: one handle (one reference) for every path that named it.
struct TServer {
    // The library handle from plat::LoadLibrary; the runtime holds one loader reference to it,
    // however many paths name it.
    void* Handle = nullptr;
    // Each path string that has resolved to this handle, matched by exact string equality, so a
    // second spelling of the same file is cached once it has been loaded through.
    std::vector<std::string> Paths;
};
// Used only on the apartment thread.
std::vector<TServer>& Servers() {
    static auto* servers = new std::vector<TServer>; // the runtime is never unloaded
    return *servers;
}

// When true, ktCoGetClassObject asks the built-in classes before the registry;
// ktSetBuiltinClassesEnabled switches it at any time.
std::atomic<bool> g_builtins{true};

// Resolves Path in three steps: a cached path returns its handle with no new loader reference;
// otherwise the file is loaded, and a handle already in the list (the same file under another
// name) drops the extra reference and records the name; only an unseen handle adds an entry.
// Handle stays null on failure.
HRESULT Load(const std::string& Path, void*& Handle) {
    Handle = nullptr;
    auto& servers = Servers();
    for (const auto& s : servers)
        for (const auto& p : s.Paths)
            if (p == Path) {
                Handle = s.Handle;
                return S_OK;
            }
    void* h = plat::LoadLibrary(Path);
    if (!h) return Fail(CO_E_DLLNOTFOUND, plat::LastLoaderError());
    for (auto& s : servers)
        if (s.Handle == h) {
            // Another name of a loaded file: it keeps one reference.
            plat::FreeLibrary(h);
            s.Paths.push_back(Path);
            Handle = h;
            return S_OK;
        }
    servers.push_back(TServer{h, {Path}});
    Handle = h;
    return S_OK;
}

// A file that is no server at all is not kept loaded.
void DropIfNoServer(void* Handle) {
    // A file exporting DllCanUnloadNow is kept even when it lacks the asked-for export; one
    // without it is freed and forgotten, so its path loads afresh next time.
    if (plat::GetProcAddress(Handle, "DllCanUnloadNow")) return;
    auto& servers = Servers();
    for (auto it = servers.begin(); it != servers.end(); ++it)
        if (it->Handle == Handle) {
            plat::FreeLibrary(Handle);
            servers.erase(it);
            return;
        }
}

// The handle stays cached after the call, and DllGetClassObject's result, success or failure, is
// returned unchanged.
HRESULT ClassObjectFromFile(const std::string& Path, REFCLSID Clsid, REFIID Iid, void** Object) {
    void* handle = nullptr;
    if (HRESULT hr = Load(Path, handle); FAILED(hr)) return hr;
    auto get = reinterpret_cast<TGetClassObject>(plat::GetProcAddress(handle, "DllGetClassObject"));
    if (!get) {
        DropIfNoServer(handle);
        return Fail(CO_E_ERRORINDLL, "'" + Path + "' has no DllGetClassObject");
    }
    return get(Clsid, Iid, Object);
}

// Loads the file, runs its export Name and commits the registry writes it made; Unregistering also
// removes roots the unregistration left empty.
HRESULT CallEntryPoint(const char* Path, const char* Name, bool Unregistering) {
    if (!Path || !*Path) return Fail(E_INVALIDARG, "No server file named");
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    void* handle = nullptr;
    if (HRESULT hr = Load(Path, handle); FAILED(hr)) return hr;
    auto entry = reinterpret_cast<TEntryPoint>(plat::GetProcAddress(handle, Name));
    if (!entry) {
        DropIfNoServer(handle);
        return Fail(CO_E_ERRORINDLL, "'" + std::string(Path) + "' has no " + Name);
    }
    // The entry point's writes reach the file as one change, or not at all.
    TRegBatch batch;
    // A failure returns before Commit, so none of the entry point's writes are committed.
    const HRESULT hr = entry();
    if (FAILED(hr)) return hr;
    if (Unregistering) {
        // Registration made the roots it wrote under; one left empty goes too, so the key set is as it was.
        for (const char* root : {"CLSID", "Interface", "TypeLib"}) {
            HRESULT read = S_OK;
            std::string data;
            const TKeyPath key{root};
            // A root is deleted only when it exists, has no subkeys and no default value, and
            // every read succeeded; a failed read leaves it in place.
            if (!RegKeyExists(key, read) || !RegSubKeys(key, read).empty() || RegReadString(key, "", data, read) ||
                FAILED(read))
                continue;
            if (HRESULT removed = RegDeleteTree(key); FAILED(removed)) return removed;
        }
    }
    // A failed commit overrides the entry point's result; otherwise its own code, which may be a
    // success other than S_OK, is returned.
    if (HRESULT committed = batch.Commit(); FAILED(committed)) return committed;
    return hr;
}

} // namespace

void FreeUnusedServers() {
    auto& servers = Servers();
    // i advances only when the entry stays, because erase moves the next entry into position i; a
    // server answering S_FALSE, or lacking DllCanUnloadNow, stays.
    for (std::size_t i = 0; i < servers.size();) {
        auto canUnload = reinterpret_cast<TEntryPoint>(plat::GetProcAddress(servers[i].Handle, "DllCanUnloadNow"));
        if (canUnload && canUnload() == S_OK) {
            plat::FreeLibrary(servers[i].Handle);
            servers.erase(servers.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

} // namespace kt::rt

using namespace kt::rt;

KTCOM_API HRESULT ktCoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    if (g_builtins.load()) {
        const HRESULT hr = GetBuiltinClassObject(rclsid, riid, ppv);
        // Any other built-in result, success or failure, is final; only CLASS_E_CLASSNOTAVAILABLE
        // goes on to the registry.
        if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    }
    const std::string clsid = GuidText(rclsid);
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return Fail(REGDB_E_CLASSNOTREG, "Class " + clsid + " is served only in process");
    std::string path;
    HRESULT hr = S_OK;
    // A missing key or an empty default value counts as not registered, but a failed registry read
    // returns its own code.
    if (!RegReadString({"CLSID", clsid, "InprocServer32"}, "", path, hr) || path.empty()) {
        if (FAILED(hr)) return hr;
        return Fail(REGDB_E_CLASSNOTREG, "Class " + clsid + " is not registered");
    }
    return ClassObjectFromFile(path, rclsid, riid, ppv);
}

KTCOM_API HRESULT ktCoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                     void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = ktCoGetClassObject(rclsid, dwClsContext, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    // ppv receives CreateInstance's result; the factory reference is released either way.
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

KTCOM_API HRESULT ktGetClassObjectFromFile(const char* path, REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!path || !*path) return Fail(E_INVALIDARG, "No server file named");
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    return ClassObjectFromFile(path, rclsid, riid, ppv);
}

KTCOM_API HRESULT ktCLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid) {
    if (!pclsid) return E_POINTER;
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    const std::string progId = OleText(lpszProgID);
    TKeyPath path;
    std::string text;
    HRESULT hr = S_OK;
    // The comma expression appends "CLSID" only after SplitKey succeeds, so the read is of the
    // ProgID key's CLSID subkey default value.
    if (!SplitKey(progId, path) || (path.push_back("CLSID"), !RegReadString(path, "", text, hr))) {
        if (FAILED(hr)) return hr;
        return Fail(CO_E_CLASSSTRING, "'" + progId + "' is not a registered ProgID");
    }
    GUID clsid{};
    if (!ParseGuid(text, clsid))
        return Fail(CO_E_CLASSSTRING, "The ProgID '" + progId + "' names no valid CLSID: '" + text + "'");
    *pclsid = clsid;
    return S_OK;
}

KTCOM_API void ktCoFreeUnusedLibraries() {
    // Off the apartment thread this does nothing, since the server list is used only there.
    if (!OnApartmentThread()) return;
    FreeUnusedServers();
}

KTCOM_API HRESULT ktRegisterServerFile(const char* path) {
    return CallEntryPoint(path, "DllRegisterServer", false);
}

KTCOM_API HRESULT ktUnregisterServerFile(const char* path) {
    return CallEntryPoint(path, "DllUnregisterServer", true);
}

KTCOM_API void ktSetBuiltinClassesEnabled(BOOL enabled) {
    // Any nonzero BOOL enables the built-in classes.
    g_builtins.store(enabled != 0);
}
