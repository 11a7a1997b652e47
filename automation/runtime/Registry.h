// The registry file, the apartment's checks and the loaded servers, as the runtime's units share them; not part of
// its interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ktcom/ktcom.h"

namespace kt::rt {

// CO_E_NOTINITIALIZED before ktComInitialize, RPC_E_WRONG_THREAD on another thread than the apartment's, else S_OK.
HRESULT CheckApartment();

// Opens the registry file (read at once, strictly) or none at all; Close forgets it.
HRESULT OpenRegistry(const std::string& FileName, bool CreateFolder);
void OpenNoRegistry();
void CloseRegistry();

using TKeyPath = std::vector<std::string>;

// "A\B\C" → {"A", "B", "C"}; false for an empty name or an empty part.
bool SplitKey(std::string_view Key, TKeyPath& Path);
// "{XXXXXXXX-…}", upper case.
std::string GuidText(REFGUID Guid);
// Braces required, either case; false (Guid unchanged) for anything else.
bool ParseGuid(std::string_view Text, GUID& Guid);

// Look-ups over the file and the open batch's pending changes. ReadString: false when the key or value is missing;
// a file that became unreadable raises nothing but gives REGDB_E_READREGDB in Hr (with error info).
bool RegKeyExists(const TKeyPath& Path, HRESULT& Hr);
bool RegReadString(const TKeyPath& Path, std::string_view Name, std::string& Data, HRESULT& Hr);
// The key's sub-key names; empty when it is missing.
std::vector<std::string> RegSubKeys(const TKeyPath& Path, HRESULT& Hr);

// Counted writes (ktFailRegistryWriteAt): into the open batch, else straight to the file.
HRESULT RegCreateKey(TKeyPath Path);
HRESULT RegSetString(TKeyPath Path, std::string Name, std::string Data);
HRESULT RegDeleteTree(TKeyPath Path);

// Collects the writes made while it lives into one Apply; joins a batch that is open already, which then commits
// them. Without Commit nothing is written.
class TRegBatch {
public:
    TRegBatch();
    ~TRegBatch();
    TRegBatch(const TRegBatch&) = delete;
    TRegBatch& operator=(const TRegBatch&) = delete;
    HRESULT Commit();

private:
    bool joined_ = false;
    bool committed_ = false;
    std::size_t start_ = 0;
};

// Closes every loaded server whose DllCanUnloadNow answers S_OK.
void FreeUnusedServers();

// The class object of a class built into the runtime; CLASS_E_CLASSNOTAVAILABLE for any other class.
HRESULT GetBuiltinClassObject(REFCLSID Clsid, REFIID Iid, void** Object);

} // namespace kt::rt
