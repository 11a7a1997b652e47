// Helpers of the registry, activation and toy server tests: UTF-16 texts, error info, the registry file as text,
// whether a module is loaded and may unload, and a forked child for what needs an apartment of its own.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ktcom/ktcom.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kttest {

inline std::u16string U16(const std::string& Utf8) {
    return plat::UTF8Decode(Utf8);
}

inline std::string Utf8(BSTR Text) {
    return plat::UTF8Encode(std::u16string_view(Text ? Text : u"", ktSysStringLen(Text)));
}

// The pending error info's description ("" when there is none); it is taken.
inline std::string ErrorDescription() {
    IErrorInfo* info = nullptr;
    if (ktGetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::string s = Utf8(text);
    ktSysFreeString(text);
    return s;
}

// A value through ktRegQueryValue; "<hr>" as text when it fails.
inline std::string Query(const std::u16string& Key, const char16_t* Name = nullptr) {
    BSTR data = nullptr;
    const HRESULT hr = ktRegQueryValue(Key.c_str(), Name, &data);
    if (hr != S_OK) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "<%08X>", static_cast<unsigned>(hr));
        return buf;
    }
    std::string s = Utf8(data);
    ktSysFreeString(data);
    return s;
}

inline std::string FileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file as the store would write it, read strictly by a reader of its own.
inline std::string Listing(const std::string& Path) {
    plat::TRegistryFile file(Path, "HKEY_CLASSES_ROOT", plat::rmStrict);
    return file.CanonicalText();
}

inline std::string Replace(std::string Text, const std::string& From, const std::string& To) {
    for (std::size_t at = 0; (at = Text.find(From, at)) != std::string::npos; at += To.size())
        Text.replace(at, From.size(), To);
    return Text;
}

// Whether the runtime (or anyone) keeps the module at Path loaded.
inline bool IsLoaded(const std::string& Path) {
    void* h = plat::LoadLibraryNoLoad(Path);
    if (h) plat::FreeLibrary(h);
    return h != nullptr;
}

// The loaded server's own DllCanUnloadNow, asked without the runtime; E_FAIL when it is not loaded.
inline HRESULT CanUnloadNow(const std::string& Path) {
    void* h = plat::LoadLibraryNoLoad(Path);
    if (!h) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(plat::GetProcAddress(h, "DllCanUnloadNow"));
    const HRESULT hr = fn ? fn() : E_FAIL;
    plat::FreeLibrary(h);
    return hr;
}

// Runs Body in a forked child; its result is the child's exit code (0: every step went as expected, else the
// number of the first that did not).
inline int InChild(const std::function<int()>& Body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = Body();
        } catch (...) {
        }
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace kttest
