// kt::TComServer, the one server of a module, its class factories, and the module's exports.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ktcom/typeinfo.h"

// The module's type library, generated from its description.
extern "C" const ktTypeLibDesc ktTypeLibrary;

namespace kt {

class TComObject;
class TComObjectFactory;

class TComServer {
public:
    // The module's server: one per module, made on first use, ended by the module's finalisation only.
    static TComServer& Instance();
    ~TComServer();

    // The module's type library, built once from its tables (borrowed); null when it cannot be built.
    ITypeLib* TypeLib();
    // The type information of a type of the library (borrowed); null when there is none.
    ITypeInfo* TypeInfoOf(REFGUID Guid);

    void ObjectCreated() { ++objects_; }
    void ObjectDestroyed() { --objects_; }
    // An unlock without a lock counts nothing, so that the next lock holds.
    void Lock(bool On);
    ULONG ObjectCount() const { return objects_.load(); }
    // S_OK when no object lives, no lock is held and no one else holds the type library (its type information
    // points into the module's tables).
    HRESULT CanUnloadNow() const;

    // Factories live as long as the module; their references do not count.
    void AddFactory(std::unique_ptr<TComObjectFactory> Factory);
    void ClearFactories();
    TComObjectFactory* FindFactory(REFCLSID Clsid) const;
    const std::vector<std::unique_ptr<TComObjectFactory>>& Factories() const { return factories_; }

    // The module's exports.
    HRESULT GetClassObject(REFCLSID Clsid, REFIID Iid, void** Object);
    HRESULT RegisterServer();
    HRESULT UnregisterServer();

    // Made by Instance only (public for the module's holder).
    TComServer() = default;

private:
    std::atomic<LONG> objects_{0};
    std::atomic<ULONG> locks_{0};
    ITypeLib* typeLib_ = nullptr;
    std::vector<std::unique_ptr<TComObjectFactory>> factories_;
};

// Makes the objects of one coclass. Its references do not count: it lives as long as the module.
class TComObjectFactory : public IClassFactory {
public:
    using TCreator = std::function<TComObject*()>;

    // Coclass: the coclass's name in the type library (its default interface and event source come from
    // there); the ProgID is "<library>.<coclass>".
    TComObjectFactory(REFCLSID Clsid, std::string Coclass, TCreator Creator);
    virtual ~TComObjectFactory() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL fLock) override;

    // Writes (true) or removes (false) the class's keys.
    virtual HRESULT UpdateRegistry(bool Register);

    const CLSID& Clsid() const { return clsid_; }
    const std::string& Coclass() const { return coclass_; }
    std::string ProgId() const;
    std::string ThreadingModel() const { return "Apartment"; }

protected:
    // Writes the CLSID and ProgID keys every class has; false when a write failed.
    bool WriteClassKeys(const std::string& ModulePath);

private:
    CLSID clsid_;
    std::string coclass_;
    TCreator creator_;
};

// Registers a factory of the module (a static object of the server's code): the framework's unit (rank 90) makes
// the factories when the units start and drops them when they stop.
class TFactoryRegistration {
public:
    using TMaker = std::function<std::unique_ptr<TComObjectFactory>()>;
    explicit TFactoryRegistration(TMaker Make);
};

} // namespace kt

// Defines the module's four exports and its unload step (the units finalised, the module's copy of the
// platform freed).
#define KT_SERVER_EXPORTS()                                                                                            \
    extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,            \
                                                                                void** out) {                          \
        return ::kt::detail::ServerGetClassObject(clsid, iid, out);                                                    \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                                      \
        return ::kt::detail::ServerCanUnloadNow();                                                                     \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                                    \
        return ::kt::detail::ServerRegister(true);                                                                     \
    }                                                                                                                  \
    extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                                  \
        return ::kt::detail::ServerRegister(false);                                                                    \
    }                                                                                                                  \
    __attribute__((destructor)) static void ktServerUnload() {                                                         \
        ::kt::detail::ServerUnload();                                                                                  \
    }

namespace kt::detail {

HRESULT ServerGetClassObject(REFCLSID Clsid, REFIID Iid, void** Out);
HRESULT ServerCanUnloadNow();
HRESULT ServerRegister(bool Register);
void ServerUnload();

} // namespace kt::detail
