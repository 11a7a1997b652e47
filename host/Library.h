// The control library as the host loads it: the automation runtime, the classes of libvarentax.so (the file beside
// the executable, or as a registry file names it) and the library's two exports.
#pragma once

#include <cstdint>
#include <string>

#include "host/Interrupt.h"
#include "kt/ComPtr.h"
#include "ktcom/ktcom.h"
#include "platform/base.h"

namespace varenta {

// A failure of the host's own set-up (loading, creating, querying, advising, a setter): exit 3.
class EHostSetupError : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// Text and the code as "Text (0x8XXXXXXX)".
std::string WithCode(const std::string& Text, HRESULT Hr);
// Raises EHostSetupError when Hr failed: its error text, or Call + " failed" without one, and the code.
void CheckSetup(HRESULT Hr, const std::string& Call);

// libvarentax.so beside the real path of the running program.
std::string DefaultLibraryPath();

class TControlLibrary {
public:
    // Without Registry the runtime has none and the classes come from the file Path; with it, from the file the
    // registry names for each class. Raises EHostSetupError.
    TControlLibrary(std::string Path, std::string Registry);
    // Unloads what can go and closes the runtime.
    ~TControlLibrary();
    TControlLibrary(const TControlLibrary&) = delete;
    TControlLibrary& operator=(const TControlLibrary&) = delete;

    // A new control of the class (Coclass names it in errors) answering Iid. Raises EHostSetupError.
    template <class I> kt::ComPtr<I> Create(REFCLSID Clsid, const char* Coclass, REFIID Iid) {
        kt::ComPtr<I> control;
        CreateInto(Clsid, Coclass, Iid, control.ReceiveVoid());
        return control;
    }

    // The exports of the library the controls came from, found once the first control is made.
    TStopSetter StopProcessing() const { return FStop; }
    void SetDefaultScriptDialect(int Dialect) const;

private:
    void CreateInto(REFCLSID Clsid, const char* Coclass, REFIID Iid, void** Out);
    std::string ClassFile(REFCLSID Clsid) const;
    void FindExports(const std::string& File);

    std::string FPath;
    std::string FRegistry;
    bool FInitialized = false;
    TStopSetter FStop = nullptr;
    int (*FDialect)(int) = nullptr;
};

} // namespace varenta
