// Registration of a type library: its TypeLib key and an Interface key for each of its interfaces and
// dispinterfaces, written as one change.
#include <string>

#include "Registry.h"
#include "Runtime.h"
#include "ktcom/typeinfo.h"
#include "platform/system.h"

namespace {

using namespace kt::rt;

// Major 1 and Minor 0 give "1.0". This text is the key name under the library's GUID and the
// Version value of each interface. Unregistering builds the same text from its arguments to find
// them again.
std::string VersionText(unsigned Major, unsigned Minor) {
    return std::to_string(Major) + "." + std::to_string(Minor);
}

// If the folder ends in '/', the slash is dropped, unless the folder is "/" alone, which stays as
// it is.
std::string FolderOf(const std::string& Path) {
    std::string dir = plat::ExtractFilePath(Path);
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

struct TInterfaceKey {
    std::string Iid;
    std::string Name;
};

// The library's interfaces and dispinterfaces.
HRESULT InterfacesOf(ITypeLib* Lib, std::vector<TInterfaceKey>& Keys) {
    const UINT count = Lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ITypeInfo* info = nullptr;
        // A failing GetTypeInfo returns at once. Keys already collected stay in Keys, but the
        // caller gives up anyway.
        if (HRESULT hr = Lib->GetTypeInfo(i, &info); FAILED(hr)) return hr;
        TYPEATTR* attr = nullptr;
        HRESULT hr = info->GetTypeAttr(&attr);
        if (SUCCEEDED(hr)) {
            // Coclasses, enumerations and other kinds get no Interface key.
            if (attr->Kind == TKIND_INTERFACE || attr->Kind == TKIND_DISPATCH)
                Keys.push_back({GuidText(attr->Guid), attr->Name ? attr->Name : ""});
            info->ReleaseTypeAttr(attr);
        }
        // The type info is released before a failed GetTypeAttr is reported, so the error path
        // holds no reference.
        info->Release();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

} // namespace

KTCOM_API HRESULT ktRegisterTypeLib(ITypeLib* ptlib, const char* path, const char* helpDir) {
    if (!ptlib || !path) return E_POINTER;
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    // Everything needed from the attributes is copied into strings before ReleaseTLibAttr, so
    // nothing reads the record after it is released.
    if (HRESULT hr = ptlib->GetLibAttr(&attr); FAILED(hr)) return hr;
    const std::string libid = GuidText(attr->LibId);
    const std::string name = attr->Name ? attr->Name : "";
    const std::string version = VersionText(attr->Major, attr->Minor);
    ptlib->ReleaseTLibAttr(attr);
    std::vector<TInterfaceKey> interfaces;
    // The interfaces are gathered before the batch opens, so a failure while reading type infos
    // writes nothing.
    if (HRESULT hr = InterfacesOf(ptlib, interfaces); FAILED(hr)) return hr;

    // Every RegSetString below is collected and applied by the single Commit. An early return
    // destroys the batch uncommitted, which drops them.
    TRegBatch batch;
    const TKeyPath lib{"TypeLib", libid, version};
    // This appends parts to the version key. For example, below({"0", "linux64"}) gives
    // TypeLib\{libid}\1.0\0\linux64.
    auto below = [&](std::initializer_list<const char*> Parts) {
        TKeyPath p = lib;
        for (const char* part : Parts) p.emplace_back(part);
        return p;
    };
    const std::string folder = helpDir ? std::string(helpDir) : FolderOf(path);
    // The chain is guarded by SUCCEEDED, so the first failure stops every later write and hr
    // carries it to the return before Commit.
    HRESULT hr = RegSetString(lib, "", name);
    if (SUCCEEDED(hr)) hr = RegSetString(below({"0", "linux64"}), "", path);
    if (SUCCEEDED(hr)) hr = RegSetString(below({"FLAGS"}), "", "0");
    if (SUCCEEDED(hr)) hr = RegSetString(below({"HELPDIR"}), "", folder);
    // Each interface gets three writes: its name, the owning library's GUID and its version. These
    // are what ktUnRegisterTypeLib matches on.
    for (const auto& itf : interfaces) {
        if (SUCCEEDED(hr)) hr = RegSetString({"Interface", itf.Iid}, "", itf.Name);
        if (SUCCEEDED(hr)) hr = RegSetString({"Interface", itf.Iid, "TypeLib"}, "", libid);
        if (SUCCEEDED(hr)) hr = RegSetString({"Interface", itf.Iid, "TypeLib"}, "Version", version);
    }
    if (FAILED(hr)) return hr;
    return batch.Commit();
}

KTCOM_API HRESULT ktUnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor) {
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    const std::string libid = GuidText(libID);
    const std::string version = VersionText(wVerMajor, wVerMinor);

    TRegBatch batch;
    HRESULT hr = S_OK;
    // The library's interfaces are the ones whose TypeLib key names this library and version.
    for (const auto& iid : RegSubKeys({"Interface"}, hr)) {
        // An interface that lacks the TypeLib key or its Version value is skipped. Only a read
        // error, reported in read, aborts the whole call.
        std::string owner, ownerVersion;
        HRESULT read = S_OK;
        if (!RegReadString({"Interface", iid, "TypeLib"}, "", owner, read) ||
            !RegReadString({"Interface", iid, "TypeLib"}, "Version", ownerVersion, read)) {
            if (FAILED(read)) return read;
            continue;
        }
        GUID ownerId{};
        // The GUIDs are compared as values after parsing, so a difference in case does not matter.
        // The version is compared as exact text.
        if (ParseGuid(owner, ownerId) && ownerId == libID && ownerVersion == version) {
            // The loop walks the vector that RegSubKeys returned, so a deletion queued here does
            // not change what it iterates.
            if (hr = RegDeleteTree({"Interface", iid}); FAILED(hr)) return hr;
        }
    }
    if (FAILED(hr)) return hr;
    if (hr = RegDeleteTree({"TypeLib", libid, version}); FAILED(hr)) return hr;
    // RegSubKeys sees the pending deletion of this version, so the GUID key goes only when no
    // other version remains. A failed enumeration returns an empty list, and the SUCCEEDED check
    // keeps that failure from causing a delete.
    if (RegSubKeys({"TypeLib", libid}, hr).empty() && SUCCEEDED(hr)) hr = RegDeleteTree({"TypeLib", libid});
    if (FAILED(hr)) return hr;
    return batch.Commit();
}
