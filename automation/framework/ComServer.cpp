/*
 * Runs the in-process server: a module-lifetime singleton that keeps the factories, the type
 * library, and the counts of live objects and locks, reached through the exported entry points.
 * Factories are not built during static initialization; each TFactoryRegistration only adds a
 * maker. The framework unit, registered on the first export call, builds all the factories when
 * the units start and clears them when they end. Registration writes the type library first and
 * then each factory's keys, and removes everything on a failure.
 */
#include "kt/ComServer.h"

#include "RegistryKeys.h"
#include "kt/ComObject.h"
#include "kt/OleText.h"
#include "kt/SafeCall.h"
#include "platform/hostui.h"
#include "platform/module.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kt {

namespace {

// Returns the directory part of a '/'-separated path: "/a/b/lib.so" gives "/a/b", and a name with
// no slash gives an empty string.
std::string FolderOf(const std::string& Path) {
    const std::size_t slash = Path.rfind('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash);
}

// The makers and the server outlive the C++ runtime's exit handlers: a process that ends with the module still
// loaded runs those first and the module's destructor function (which ends the units, clearing the factories)
// after them. FinalizeModule frees both, after the units.
plat::detail::TModuleObject<std::vector<TFactoryRegistration::TMaker>> g_makers;
plat::detail::TModuleObject<TComServer> g_server;
// Runs from FinalizeModule, which ServerUnload calls; the server, and with it the type library,
// goes before the makers.
const plat::detail::TModuleFinalizer ServerFinalizer{10, [] {
                                                         g_server.Free();
                                                         g_makers.Free();
                                                     }};

std::vector<TFactoryRegistration::TMaker>& Makers() {
    return g_makers.Get();
}

// The module's copy of the platform sends message boxes, the message pump and the login prompt to the runtime's
// host hooks, which are the process's.
void ForwardHostHooks() {
    plat::THostHooks hooks;
    hooks.MessageBox = [](const std::string& Text) {
        const std::u16string text = plat::UTF8Decode(Text);
        ktShowMessageBox(text.c_str());
    };
    hooks.ProcessMessages = [] { ktProcessMessages(); };
    hooks.LoginDialog = [](const std::string& Database, std::string& User, std::string& Password, std::string& Role) {
        const std::u16string database = plat::UTF8Decode(Database);
        // The current values go in as BSTRs. The dialog gets their addresses and may replace them,
        // and the results are copied back only when it reports success.
        BSTR user = ToBstr(User), password = ToBstr(Password), role = ToBstr(Role);
        const bool ok = ktShowLoginDialog(database.c_str(), &user, &password, &role) != 0;
        if (ok) {
            User = FromBstr(user);
            Password = FromBstr(password);
            Role = FromBstr(role);
        }
        // Freed whatever the outcome: after the call these variables hold whichever strings are
        // current.
        ktSysFreeString(user);
        ktSysFreeString(password);
        ktSysFreeString(role);
        return ok;
    };
    plat::SetHostHooks(hooks);
}

// The framework's unit: registered on the first call of an export, before the units start.
void RegisterFrameworkUnit() {
    // A function-local static makes the registration happen only once, even when several exports
    // call it, and the language also orders concurrent first calls.
    static const bool registered = [] {
        // The start hook forwards the host hooks and builds one factory per maker in registration
        // order; the stop hook clears the factories and installs empty hooks.
        plat::RegisterUnit(
            90, "ktframework",
            [] {
                ForwardHostHooks();
                for (const auto& make : Makers()) TComServer::Instance().AddFactory(make());
            },
            [] {
                TComServer::Instance().ClearFactories();
                plat::SetHostHooks({});
            });
        return true;
    }();
    (void)registered;
}

} // namespace

// Only records the maker; the factory is made when the framework unit starts.
TFactoryRegistration::TFactoryRegistration(TMaker Make) {
    Makers().push_back(std::move(Make));
}

TComServer& TComServer::Instance() {
    return g_server.Get();
}

TComServer::~TComServer() {
    if (typeLib_) typeLib_->Release();
}

// Loaded from the built-in tables on first use; a failure leaves it null and is retried on the
// next call.
ITypeLib* TComServer::TypeLib() {
    if (!typeLib_ && FAILED(ktTypeLibFromTables(&ktTypeLibrary, &typeLib_))) typeLib_ = nullptr;
    return typeLib_;
}

ITypeInfo* TComServer::TypeInfoOf(REFGUID Guid) {
    ITypeLib* lib = TypeLib();
    ITypeInfo* info = nullptr;
    if (!lib || FAILED(lib->GetTypeInfoOfGuid(Guid, &info))) return nullptr;
    // The library keeps its type information as long as it lives, and the server keeps the library.
    info->Release();
    return info;
}

HRESULT TComServer::CanUnloadNow() const {
    // Any live object or outstanding server lock keeps the module loaded.
    if (objects_.load() != 0 || locks_.load() != 0) return S_FALSE;
    if (typeLib_) {
        // The server's own reference is one; type information shares the library's count.
        typeLib_->AddRef();
        if (typeLib_->Release() > 1) return S_FALSE;
    }
    return S_OK;
}

// Unlocking never goes below zero, because the loop stops once held is 0, so an extra unlock is
// ignored. On failure compare_exchange_weak reloads held: racing another unlock from 2, the retry
// starts from 1.
void TComServer::Lock(bool On) {
    if (On) {
        ++locks_;
        return;
    }
    ULONG held = locks_.load();
    while (held > 0 && !locks_.compare_exchange_weak(held, held - 1)) {
    }
}

void TComServer::ClearFactories() {
    factories_.clear();
}

void TComServer::AddFactory(std::unique_ptr<TComObjectFactory> Factory) {
    factories_.push_back(std::move(Factory));
}

TComObjectFactory* TComServer::FindFactory(REFCLSID Clsid) const {
    for (const auto& f : factories_)
        if (f->Clsid() == Clsid) return f.get();
    return nullptr;
}

// An unknown CLSID gives CLASS_E_CLASSNOTAVAILABLE; otherwise the factory's own QueryInterface
// decides the interface.
HRESULT TComServer::GetClassObject(REFCLSID Clsid, REFIID Iid, void** Object) {
    if (!Object) return E_POINTER;
    *Object = nullptr;
    TComObjectFactory* factory = FindFactory(Clsid);
    if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
    return factory->QueryInterface(Iid, Object);
}

// Registers the type library with the module path and the module's folder, then each factory's
// keys. Any failure calls UnregisterServer to remove what was written and reports which stage
// failed.
HRESULT TComServer::RegisterServer() {
    ITypeLib* lib = TypeLib();
    const std::string path = detail::ModulePath();
    if (!lib || FAILED(ktRegisterTypeLib(lib, path.c_str(), FolderOf(path).c_str()))) {
        UnregisterServer();
        return SELFREG_E_TYPELIB;
    }
    for (const auto& f : factories_) {
        if (FAILED(f->UpdateRegistry(true))) {
            UnregisterServer();
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

// Attempts every step even after a failure. A class failure takes precedence over a type library
// failure in the result.
HRESULT TComServer::UnregisterServer() {
    HRESULT result = S_OK;
    for (const auto& f : factories_)
        if (FAILED(f->UpdateRegistry(false))) result = SELFREG_E_CLASS;
    if (ITypeLib* lib = TypeLib()) {
        TLIBATTR* attr = nullptr;
        if (SUCCEEDED(lib->GetLibAttr(&attr)) && attr) {
            if (FAILED(ktUnRegisterTypeLib(attr->LibId, attr->Major, attr->Minor)) && SUCCEEDED(result))
                result = SELFREG_E_TYPELIB;
            lib->ReleaseTLibAttr(attr);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------------

TComObjectFactory::TComObjectFactory(REFCLSID Clsid, std::string Coclass, TCreator Creator)
    : clsid_(Clsid), coclass_(std::move(Coclass)), creator_(std::move(Creator)) {}

HRESULT TComObjectFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    TComObject* object = nullptr;
    // Held from its construction: a call Initialize makes holds and releases the object too, and must not end it.
    // A throw during construction or Initialize leaves nothing behind and the object count as it was.
    try {
        object = creator_();
        // A null from the creator is reported as out of memory.
        if (!object) return E_OUTOFMEMORY;
        object->AddRef();
        object->Initialize();
    } catch (const std::exception& e) {
        if (object) object->Release();
        return detail::SetError(IID_IClassFactory, coclass_, E_UNEXPECTED, e.what());
    } catch (...) {
        if (object) object->Release();
        return detail::SetError(IID_IClassFactory, coclass_, E_UNEXPECTED, "Unknown exception");
    }
    // A refused interface destroys the new object.
    const HRESULT hr = object->QueryInterface(riid, ppvObject);
    object->Release();
    return hr;
}

HRESULT TComObjectFactory::LockServer(BOOL fLock) {
    TComServer::Instance().Lock(fLock != 0);
    return S_OK;
}

// Joins the library name, a dot and the coclass name: library "Kit" and coclass "Gauge" give
// "Kit.Gauge", and a library with no name gives ".Gauge".
std::string TComObjectFactory::ProgId() const {
    const ktTypeLibDesc& lib = ktTypeLibrary;
    return std::string(lib.Name ? lib.Name : "") + "." + coclass_;
}

// Writes the CLSID key with InprocServer32 (path and threading model), ProgID, TypeLib and Version
// subkeys, then the ProgID key pointing back to the CLSID. The version is the library's major and
// minor, so 2 and 3 give "2.3". Stops at the first failed write and returns false.
bool TComObjectFactory::WriteClassKeys(const std::string& Path) {
    const ktTypeLibDesc& lib = ktTypeLibrary;
    const std::string clsid = detail::GuidText(clsid_);
    const std::string key = "CLSID\\" + clsid;
    const std::string version = std::to_string(lib.Major) + "." + std::to_string(lib.Minor);
    const std::string progId = ProgId();
    return SUCCEEDED(detail::SetRegValue(key, "", coclass_)) &&
           SUCCEEDED(detail::SetRegValue(key + "\\InprocServer32", "", Path)) &&
           SUCCEEDED(detail::SetRegValue(key + "\\InprocServer32", "ThreadingModel", ThreadingModel())) &&
           SUCCEEDED(detail::SetRegValue(key + "\\ProgID", "", progId)) &&
           SUCCEEDED(detail::SetRegValue(key + "\\TypeLib", "", detail::GuidText(lib.LibId))) &&
           SUCCEEDED(detail::SetRegValue(key + "\\Version", "", version)) &&
           SUCCEEDED(detail::SetRegValue(progId, "", coclass_)) &&
           SUCCEEDED(detail::SetRegValue(progId + "\\CLSID", "", clsid));
}

// Unregistering deletes both trees even if the first fails, and reports a failure of the CLSID
// tree before one of the ProgID tree.
HRESULT TComObjectFactory::UpdateRegistry(bool Register) {
    if (Register) return WriteClassKeys(detail::ModulePath()) ? S_OK : SELFREG_E_CLASS;
    const HRESULT a = detail::DeleteRegTree("CLSID\\" + detail::GuidText(clsid_));
    const HRESULT b = detail::DeleteRegTree(ProgId());
    return FAILED(a) ? a : b;
}

// ---------------------------------------------------------------------------------------------------------------

namespace detail {

// Each export first ensures that the framework unit is registered and the units have started, so
// the factories exist before the server is asked.
HRESULT ServerGetClassObject(REFCLSID Clsid, REFIID Iid, void** Out) {
    RegisterFrameworkUnit();
    plat::InitializeUnits();
    return TComServer::Instance().GetClassObject(Clsid, Iid, Out);
}

HRESULT ServerCanUnloadNow() {
    RegisterFrameworkUnit();
    plat::InitializeUnits();
    return TComServer::Instance().CanUnloadNow();
}

HRESULT ServerRegister(bool Register) {
    RegisterFrameworkUnit();
    plat::InitializeUnits();
    return Register ? TComServer::Instance().RegisterServer() : TComServer::Instance().UnregisterServer();
}

void ServerUnload() {
    plat::FinalizeModule();
}

} // namespace detail

} // namespace kt
