// The registry file and its calls: keys below the classes root in a plat::TRegistryFile, read strictly and changed
// only through Apply. Nothing is cached here: every look-up asks the file object, which costs a stat while the file
// stays as it was, so another process's change is seen by the next look-up. While a batch is open, writes are
// collected and look-ups see them over the file.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>

#include "Registry.h"
#include "Runtime.h"
#include "platform/base.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"

namespace kt::rt {

namespace {

using plat::TRegChange;

constexpr const char* kRoot = "HKEY_CLASSES_ROOT";

// Used only on the apartment thread (every caller checks it first), so no lock.
struct TRegState {
    // This is null after OpenNoRegistry or CloseRegistry. Look-ups then find nothing, and writes
    // give NoFile.
    std::unique_ptr<plat::TRegistryFile> File;
    // Made before the first write (the default file's folder).
    std::string Folder;
    // While this is set, writes append to Pending instead of the file. Look-ups lay Pending over
    // the file in order, so a later change overrides an earlier one.
    bool Batching = false;
    std::vector<TRegChange> Pending;
};
TRegState& State() {
    static TRegState* state = new TRegState; // the runtime is never unloaded
    return *state;
}

// Zero means no failure is planned. A positive n makes the n-th counted write from now fail.
std::atomic<long> g_failAt{0};

// The write counter of ktFailRegistryWriteAt: true for the write that must fail.
bool WriteFailsNow() {
    // For example, with n = 3 the first two writes see 3→2 and 2→1 and return false, and the third
    // sees 1→0 and returns true. A failed or spurious compare_exchange_weak reloads n and retries.
    long n = g_failAt.load();
    while (n > 0)
        if (g_failAt.compare_exchange_weak(n, n - 1)) return n == 1;
    return false;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Only ASCII letters are folded; bytes at or above 0x80 must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}
// Parts are compared with case ignored, and equal paths count. For example, {"Interface", "{A}",
// "TypeLib"} starts with {"interface", "{a}"}.
bool StartsWith(const TKeyPath& Path, const TKeyPath& Prefix) {
    if (Prefix.size() > Path.size()) return false;
    for (std::size_t i = 0; i < Prefix.size(); ++i)
        if (!SameName(Path[i], Prefix[i])) return false;
    return true;
}

// {"A", "B"} gives "A\B"; the result is used only in error messages.
std::string KeyText(const TKeyPath& Path) {
    std::string s;
    for (const auto& p : Path) s += (s.empty() ? "" : "\\") + p;
    return s;
}

HRESULT ReadFailed(const plat::Exception& E) {
    return Fail(REGDB_E_READREGDB, E.Message);
}

HRESULT NoFile() {
    return Fail(REGDB_E_WRITEREGDB, "The runtime was initialised without a registry file");
}

// An empty Folder means there is nothing to create, so the result is true.
bool MakeFolder() {
    auto& st = State();
    return st.Folder.empty() || plat::ForceDirectories(st.Folder);
}

HRESULT Write(TRegChange Change) {
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    // The apartment check runs before the counter, so a refused call does not use up the planned
    // failure. A write with no file still counts.
    const bool fail = WriteFailsNow();
    auto& st = State();
    if (!st.File) return NoFile();
    const std::string key = KeyText(Change.Path);
    if (st.Batching) {
        // When the planned failure hits during a batch, the change is not queued and the batch
        // stays open.
        if (fail) return Fail(REGDB_E_WRITEREGDB, "Cannot write the registry key '" + key + "'");
        st.Pending.push_back(std::move(Change));
        return S_OK;
    }
    // The counted write fails where a real one would: at the file.
    if (fail) plat::TRegistryFile::FailWriteAt(1);
    bool ok = false;
    try {
        ok = MakeFolder() && st.File->Apply(Change);
    } catch (const plat::Exception& e) {
        if (fail) plat::TRegistryFile::FailWriteAt(0);
        return Fail(REGDB_E_WRITEREGDB, e.Message);
    }
    if (fail) plat::TRegistryFile::FailWriteAt(0);
    // A planned failure is reported even when Apply returned true.
    if (!ok || fail)
        return Fail(REGDB_E_WRITEREGDB,
                    "Cannot write the registry key '" + key + "' to the file '" + st.File->FileName() + "'");
    return S_OK;
}

} // namespace

// The new file is read before it replaces anything. If reading fails, the earlier file and batch
// state stay as they were, and unique_ptr frees the new object.
HRESULT OpenRegistry(const std::string& FileName, bool CreateFolder) {
    auto file = std::make_unique<plat::TRegistryFile>(FileName, kRoot, plat::rmStrict);
    try {
        file->Refresh();
    } catch (const plat::Exception& e) {
        return ReadFailed(e);
    }
    auto& st = State();
    st.File = std::move(file);
    st.Folder = CreateFolder ? plat::ExtractFilePath(FileName) : std::string();
    st.Batching = false;
    st.Pending.clear();
    return S_OK;
}

void OpenNoRegistry() {
    CloseRegistry();
}

void CloseRegistry() {
    auto& st = State();
    st.File.reset();
    st.Folder.clear();
    st.Batching = false;
    st.Pending.clear();
}

// For example, "CLSID\{…}\InprocServer32" gives 3 parts. A doubled, leading or trailing backslash,
// or any byte below a space, gives false and may leave Path partly filled. For example, "A\"
// leaves {"A"}.
bool SplitKey(std::string_view Key, TKeyPath& Path) {
    Path.clear();
    if (Key.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = Key.find('\\', start);
        // For the last part, end is npos, which asks substr for the rest of the string.
        std::string_view part = Key.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() ||
            std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }))
            return false;
        Path.emplace_back(part);
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::string GuidText(REFGUID Guid) {
    plat::TGUID g;
    g.D1 = Guid.Data1;
    g.D2 = Guid.Data2;
    g.D3 = Guid.Data3;
    std::copy(std::begin(Guid.Data4), std::end(Guid.Data4), g.D4.begin());
    return plat::GUIDToString(g);
}

// Guid is written only after StringToGUID succeeds, so it stays unchanged on false. Only
// EConvertError is turned into false.
bool ParseGuid(std::string_view Text, GUID& Guid) {
    try {
        const plat::TGUID g = plat::StringToGUID(Text);
        Guid.Data1 = g.D1;
        Guid.Data2 = g.D2;
        Guid.Data3 = g.D3;
        std::copy(g.D4.begin(), g.D4.end(), std::begin(Guid.Data4));
        return true;
    } catch (const plat::EConvertError&) {
        return false;
    }
}

// A pending key delete at Path or above it hides the key. Any pending create or set at Path or
// below it makes the key exist. For example, SetValue at A\B\C makes A\B exist, even after an
// earlier pending delete of A.
bool RegKeyExists(const TKeyPath& Path, HRESULT& Hr) {
    Hr = S_OK;
    auto& st = State();
    bool exists = false;
    try {
        // Having no file gives false, not an error.
        exists = st.File && st.File->KeyExists(Path);
    } catch (const plat::Exception& e) {
        Hr = ReadFailed(e);
        return false;
    }
    if (st.Batching)
        for (const auto& c : st.Pending) {
            if (c.Kind == TRegChange::ckDeleteKey) {
                if (StartsWith(Path, c.Path)) exists = false;
            } else if (c.Kind != TRegChange::ckDeleteValue && StartsWith(c.Path, Path)) {
                exists = true;
            }
        }
    return exists;
}

bool RegReadString(const TKeyPath& Path, std::string_view Name, std::string& Data, HRESULT& Hr) {
    Hr = S_OK;
    auto& st = State();
    bool found = false;
    std::uint32_t type = plat::RegTypeString;
    try {
        found = st.File && st.File->ReadValue(Path, Name, type, Data);
    } catch (const plat::Exception& e) {
        Hr = ReadFailed(e);
        return false;
    }
    if (st.Batching)
        for (const auto& c : st.Pending) {
            if (c.Kind == TRegChange::ckDeleteKey) {
                if (StartsWith(Path, c.Path)) found = false;
            } else if (c.Path.size() == Path.size() && StartsWith(c.Path, Path) && SameName(c.Name, Name)) {
                if (c.Kind == TRegChange::ckSetValue) {
                    found = true;
                    type = c.Type;
                    Data = c.Data;
                } else if (c.Kind == TRegChange::ckDeleteValue) {
                    found = false;
                }
            }
        }
    // A value of another type gives DISP_E_TYPEMISMATCH and false, with the error info set.
    if (found && type != plat::RegTypeString && type != plat::RegTypeExpandString) {
        Hr = Fail(DISP_E_TYPEMISMATCH,
                  "The registry value '" + std::string(Name) + "' of '" + KeyText(Path) + "' is not a string");
        return false;
    }
    return found;
}

std::vector<std::string> RegSubKeys(const TKeyPath& Path, HRESULT& Hr) {
    Hr = S_OK;
    auto& st = State();
    std::vector<std::string> names;
    try {
        if (st.File) st.File->KeyNames(Path, names);
    } catch (const plat::Exception& e) {
        Hr = ReadFailed(e);
        return {};
    }
    if (st.Batching)
        for (const auto& c : st.Pending) {
            // A change no deeper than Path adds no child. A key delete at Path or above it empties
            // the list.
            if (c.Kind == TRegChange::ckDeleteValue || c.Path.size() <= Path.size()) {
                if (c.Kind == TRegChange::ckDeleteKey && StartsWith(Path, c.Path)) names.clear();
                continue;
            }
            if (!StartsWith(c.Path, Path)) continue;
            // This is the part right below Path. For example, with Path {"TypeLib", X}, a SetValue
            // at {"TypeLib", X, "2.0", "0"} gives "2.0".
            const std::string& child = c.Path[Path.size()];
            auto it =
                std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, child); });
            if (c.Kind == TRegChange::ckDeleteKey) {
                // A delete removes the child only when it deletes that child itself. A delete
                // deeper down leaves the child listed.
                if (c.Path.size() == Path.size() + 1 && it != names.end()) names.erase(it);
            } else if (it == names.end()) {
                names.push_back(child);
            }
        }
    return names;
}

// All three go through Write, so each counts against ktFailRegistryWriteAt.
HRESULT RegCreateKey(TKeyPath Path) {
    return Write(TRegChange::CreateKey(std::move(Path)));
}

HRESULT RegSetString(TKeyPath Path, std::string Name, std::string Data) {
    return Write(TRegChange::SetValue(std::move(Path), std::move(Name), plat::RegTypeString, std::move(Data)));
}

HRESULT RegDeleteTree(TKeyPath Path) {
    return Write(TRegChange::DeleteKey(std::move(Path)));
}

// A nested batch records where its own changes start, so its destructor can drop only those. The
// outer batch owns the commit. An outermost batch clears anything left in Pending.
TRegBatch::TRegBatch() {
    auto& st = State();
    if (st.Batching) {
        joined_ = true;
        start_ = st.Pending.size();
    } else {
        st.Batching = true;
        st.Pending.clear();
    }
}

TRegBatch::~TRegBatch() {
    if (committed_) return;
    auto& st = State();
    // What was collected here and not committed is dropped, also from an outer batch.
    if (joined_) {
        if (st.Pending.size() > start_) st.Pending.resize(start_);
    } else {
        st.Batching = false;
        st.Pending.clear();
    }
}

// The failure counter is not consulted here; counted failures happen when changes are queued. A
// joined batch succeeds without writing and leaves its changes for the outer batch.
HRESULT TRegBatch::Commit() {
    committed_ = true;
    if (joined_) return S_OK;
    auto& st = State();
    st.Batching = false;
    // Pending is moved out and cleared before Apply, so batching is over even if Apply fails. The
    // changes are then lost and not retried.
    std::vector<TRegChange> changes = std::move(st.Pending);
    st.Pending.clear();
    // A batch that collected nothing succeeds even without a file.
    if (changes.empty()) return S_OK;
    if (!st.File) return NoFile();
    bool ok = false;
    try {
        ok = MakeFolder() && st.File->Apply(changes);
    } catch (const plat::Exception& e) {
        return Fail(REGDB_E_WRITEREGDB, e.Message);
    }
    if (!ok) return Fail(REGDB_E_WRITEREGDB, "Cannot write the registry file '" + st.File->FileName() + "'");
    return S_OK;
}

} // namespace kt::rt

using namespace kt::rt;

namespace {

// The key of a call, or the HRESULT that refuses it.
HRESULT KeyOf(LPCOLESTR Key, TKeyPath& Path) {
    // The apartment is checked before the key is parsed, so CO_E_NOTINITIALIZED or
    // RPC_E_WRONG_THREAD comes first. A null key becomes "" and gives E_INVALIDARG.
    if (HRESULT hr = CheckApartment(); FAILED(hr)) return hr;
    if (!SplitKey(OleText(Key), Path)) return Fail(E_INVALIDARG, "'" + OleText(Key) + "' is not a registry key name");
    return S_OK;
}

} // namespace

KTCOM_API HRESULT ktRegCreateKey(LPCOLESTR key) {
    TKeyPath path;
    if (HRESULT hr = KeyOf(key, path); FAILED(hr)) return hr;
    return RegCreateKey(std::move(path));
}

KTCOM_API HRESULT ktRegSetValue(LPCOLESTR key, LPCOLESTR name, LPCOLESTR data) {
    TKeyPath path;
    if (HRESULT hr = KeyOf(key, path); FAILED(hr)) return hr;
    return RegSetString(std::move(path), OleText(name), OleText(data));
}

// *data stays null on every failure. A missing key or value gives REGDB_E_KEYMISSING. A read error
// or a value that is not a string keeps its own HRESULT. A null name becomes "".
KTCOM_API HRESULT ktRegQueryValue(LPCOLESTR key, LPCOLESTR name, BSTR* data) {
    if (!data) return E_POINTER;
    *data = nullptr;
    TKeyPath path;
    if (HRESULT hr = KeyOf(key, path); FAILED(hr)) return hr;
    std::string text;
    HRESULT hr = S_OK;
    const std::string valueName = OleText(name);
    if (!RegReadString(path, valueName, text, hr)) {
        if (FAILED(hr)) return hr;
        return Fail(REGDB_E_KEYMISSING, "The registry has no value '" + valueName + "' in '" + OleText(key) + "'");
    }
    *data = AllocBstr(text);
    return S_OK;
}

KTCOM_API HRESULT ktRegKeyExists(LPCOLESTR key) {
    TKeyPath path;
    if (HRESULT hr = KeyOf(key, path); FAILED(hr)) return hr;
    HRESULT hr = S_OK;
    const bool exists = RegKeyExists(path, hr);
    if (FAILED(hr)) return hr;
    // Both answers pass SUCCEEDED, so callers must compare the result with S_OK.
    return exists ? S_OK : S_FALSE;
}

KTCOM_API HRESULT ktRegDeleteTree(LPCOLESTR key) {
    TKeyPath path;
    if (HRESULT hr = KeyOf(key, path); FAILED(hr)) return hr;
    return RegDeleteTree(std::move(path));
}

// n ≤ 0 turns the failure off, and n = 1 fails the next counted write.
KTCOM_API void ktFailRegistryWriteAt(LONG n) {
    g_failAt.store(n > 0 ? n : 0);
}
