// The control library as the host loads it.
#include "host/Library.h"

#include <cstdio>
#include <filesystem>

#include "kt/OleText.h"
#include "platform/system.h"
#include "platform/text.h"

namespace varenta {

namespace {

// Returns the runtime's text form of the GUID, or an empty string when the conversion fails; the
// BSTR is freed once its text is taken.
std::string GuidText(REFGUID Guid) {
    BSTR text = nullptr;
    if (ktStringFromGUID(Guid, &text) != S_OK) return {};
    std::string result = kt::FromBstr(text);
    ktSysFreeString(text);
    return result;
}

} // namespace

std::string WithCode(const std::string& Text, HRESULT Hr) {
    char code[16];
    // The cast to an unsigned 32-bit value makes a failure code print as eight hex digits with no
    // sign. The buffer fits "0x", the eight digits and the terminating NUL.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<std::uint32_t>(Hr));
    return Text + " (" + code + ")";
}

void CheckSetup(HRESULT Hr, const std::string& Call) {
    if (SUCCEEDED(Hr)) return;
    // The runtime's error text is preferred; Call names the failing step only when the runtime
    // left no text.
    std::string text = kt::TakeErrorInfoText();
    throw EHostSetupError(WithCode(text.empty() ? Call + " failed" : text, Hr));
}

std::string DefaultLibraryPath() {
    std::error_code error;
    // canonical resolves the link to the running program's real path. If that fails, the name the
    // platform reports is used instead, and the library is looked for in its directory.
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", error);
    return ((error ? std::filesystem::path(plat::ApplicationExeName()) : program).parent_path() / "libvarentax.so")
        .string();
}

TControlLibrary::TControlLibrary(std::string Path, std::string Registry)
    : FPath(std::move(Path)), FRegistry(std::move(Registry)) {
    // An empty Registry starts the runtime without a registry. A given one is passed as a UTF-16
    // file name.
    if (FRegistry.empty()) {
        CheckSetup(ktComInitializeNoRegistry(), "ktComInitializeNoRegistry");
    } else {
        const std::u16string file = plat::UTF8Decode(FRegistry);
        CheckSetup(ktComInitialize(file.c_str()), "ktComInitialize");
    }
    // Set only after the runtime started, so the destructor closes only a runtime that this object
    // opened.
    FInitialized = true;
}

TControlLibrary::~TControlLibrary() {
    // The stop switch is cleared before the runtime closes, so a late SIGINT cannot call into a
    // library that may be unloaded.
    if (!FInitialized) return;
    // The switch goes with the library.
    SetStopSetter(nullptr);
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}

std::string TControlLibrary::ClassFile(REFCLSID Clsid) const {
    // Without a registry every class comes from FPath. With one, the InprocServer32 default value
    // of the class's CLSID key names the file, and an unreadable value gives an empty name.
    if (FRegistry.empty()) return FPath;
    const std::u16string key = plat::UTF8Decode("CLSID\\" + GuidText(Clsid) + "\\InprocServer32");
    BSTR data = nullptr;
    if (ktRegQueryValue(key.c_str(), u"", &data) != S_OK) return {};
    std::string file = kt::FromBstr(data);
    ktSysFreeString(data);
    return file;
}

void TControlLibrary::CreateInto(REFCLSID Clsid, const char* Coclass, REFIID Iid, void** Out) {
    kt::ComPtr<IClassFactory> factory;
    // Without a registry the factory is taken straight from FPath; otherwise the runtime finds it
    // through the registry.
    const HRESULT hr = FRegistry.empty()
                           ? ktGetClassObjectFromFile(FPath.c_str(), Clsid, IID_IClassFactory, factory.ReceiveVoid())
                           : ktCoGetClassObject(Clsid, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr)) {
        std::string text = kt::TakeErrorInfoText();
        // A class missing from the registry is reported by coclass name and GUID. A library that
        // will not load is reported by the file the registry names, with the runtime's text
        // appended.
        if (hr == REGDB_E_CLASSNOTREG)
            text = "class not registered: " + std::string(Coclass) + " " + GuidText(Clsid);
        else if (hr == CO_E_DLLNOTFOUND)
            text = "cannot load library " + ClassFile(Clsid) + ": " + text;
        else if (text.empty())
            text = "DllGetClassObject failed for " + std::string(Coclass);
        throw EHostSetupError(WithCode(text, hr));
    }
    CheckSetup(factory->CreateInstance(nullptr, Iid, Out), std::string("creating ") + Coclass);
    // Exports are looked up only after the first control is created successfully. If the lookup
    // throws, FStop stays null, so the next creation tries again.
    if (!FStop) FindExports(ClassFile(Clsid));
}

void TControlLibrary::FindExports(const std::string& File) {
    // The lookup needs the library already loaded by the creation above; a null handle means it is
    // not.
    void* handle = plat::LoadLibraryNoLoad(File);
    if (!handle) throw EHostSetupError(WithCode("the library " + File + " is not loaded", E_UNEXPECTED));
    FStop = reinterpret_cast<TStopSetter>(plat::GetProcAddress(handle, "VxSetStopProcessing"));
    FDialect = reinterpret_cast<int (*)(int)>(plat::GetProcAddress(handle, "VxSetDefaultScriptDialect"));
    // The runtime keeps the library loaded while a control lives.
    plat::FreeLibrary(handle);
    // The stop setter is installed only when both exports were found.
    if (!FStop || !FDialect)
        throw EHostSetupError(
            WithCode(File + " exports no VxSetStopProcessing or VxSetDefaultScriptDialect", CO_E_ERRORINDLL));
    SetStopSetter(FStop);
}

void TControlLibrary::SetDefaultScriptDialect(int Dialect) const {
    // Does nothing until a control has been created and the exports found.
    if (FDialect) FDialect(Dialect);
}

} // namespace varenta
