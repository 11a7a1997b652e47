// A registry file of many classes for the registration benchmarks, in a folder in memory (/dev/shm) or in
// VARENTA_BENCH_REGISTRY_DIR.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// A fresh folder FOLDER under the benchmark's registry place, with HKEY_CLASSES_ROOT.reg holding Keys registered
// classes (CLSID\{...}\InprocServer32, as servers write them, as a rewrite writes the file); Keys 0 leaves no
// file (an empty registry). Returns the file's path.
inline std::string MakeRegistryFile(const std::string& Folder, int Keys) {
    const char* base = std::getenv("VARENTA_BENCH_REGISTRY_DIR");
    const std::string dir = std::string(base && *base ? base : "/dev/shm") + "/" + Folder;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/HKEY_CLASSES_ROOT.reg";
    if (Keys == 0) return path;
    std::string text = "; Varenta registry store\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n";
    for (int i = 0; i < Keys; ++i) {
        char guid[64];
        std::snprintf(guid, sizeof guid, "{%08X-1234-5678-9ABC-%012X}", static_cast<unsigned>(i),
                      static_cast<unsigned>(i) * 7u);
        const std::string key = std::string("[HKEY_CLASSES_ROOT\\CLSID\\") + guid;
        text += key + "]\r\n@=\"Coclass " + std::to_string(i) + "\"\r\n\r\n";
        text += key + "\\InprocServer32]\r\n@=\"/usr/local/lib/varenta/servers/libserver-" + std::to_string(i) +
                ".so\"\r\n\"ThreadingModel\"=\"Apartment\"\r\n\r\n";
    }
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

} // namespace bench
