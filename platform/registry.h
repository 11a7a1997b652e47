// TRegistry: the per-user key/value store, one file per root in registry-export syntax.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"
#include "platform/convert.h"

namespace plat {

class TStringList;

enum class HKEY : std::uint32_t {};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};

enum class TRegDataType : std::uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };
using enum TRegDataType;

// Folder of the store files; "" goes back to the default, <home>/.config/varenta/registry.
void SetRegistryStoreDirectory(std::string Dir);
std::string RegistryStoreDirectory();

namespace detail {
struct RegTree;
}

// Raw value types of the file: "text", hex(2): expandable text, hex: binary, dword: a 32-bit integer; others are
// kept as hex(n): with their bytes.
inline constexpr std::uint32_t RegTypeString = 1;
inline constexpr std::uint32_t RegTypeExpandString = 2;
inline constexpr std::uint32_t RegTypeBinary = 3;
inline constexpr std::uint32_t RegTypeInteger = 4;

// Lenient reading skips lines it cannot read; strict reading stops at the first with ERegistryFileError.
enum class TRegReadMode : std::uint8_t { rmLenient, rmStrict };
using enum TRegReadMode;

// A file strict reading refused: the file, the 1-based number and the text of the first line it could not read
// (Line 0 when the file itself could not be read).
class ERegistryFileError : public ERegistryException {
public:
    ERegistryFileError(std::string FileName, Integer Line, std::string LineText, std::string Why);
    std::string FileName;
    Integer Line = 0;
    std::string LineText;
};

// One change of a registry file. Paths are the key names from the root down.
struct TRegChange {
    enum class TKind : std::uint8_t { ckCreateKey, ckDeleteKey, ckSetValue, ckDeleteValue };
    using enum TKind;

    static TRegChange CreateKey(std::vector<std::string> Path);
    // With its sub-keys; never the root.
    static TRegChange DeleteKey(std::vector<std::string> Path);
    // MakeKeys: missing keys of the path are made; else a missing key refuses the change.
    static TRegChange SetValue(std::vector<std::string> Path, std::string Name, std::uint32_t Type, std::string Data,
                               bool MakeKeys = true);
    static TRegChange DeleteValue(std::vector<std::string> Path, std::string Name);

    TKind Kind = ckCreateKey;
    std::vector<std::string> Path;
    std::string Name;
    std::uint32_t Type = 0;
    std::string Data;
    bool MakeKeys = true;
    // Set by Apply: the key is there (create, set) or the key or value was there (deletes).
    bool Done = false;
};

// The settings store's file: one root's keys and values in registry-export syntax, at any path. The parsed file
// is kept and used again while the file stays as it was (its identity and the store's change counter in the lock
// file next to it), so a look-up costs a stat. Changes take an exclusive flock on "<file>.lock", apply to the file
// as it is then, and append their sections in the file's own syntax ("[-Key]" deletes a key, "Name"=- a value);
// once the appended part outgrows the rest, or when the file holds lines the store would skip, the file is
// rewritten whole under a temporary name and renamed over the old one. Readers that must read the file again take the
// lock shared, so they see each change whole or not at all. Thread-safe.
class TRegistryFile {
public:
    // RootName is the first part of every section path ("HKEY_CLASSES_ROOT").
    TRegistryFile(std::string FileName, std::string RootName, TRegReadMode Mode = rmLenient);
    ~TRegistryFile();
    TRegistryFile(const TRegistryFile&) = delete;
    TRegistryFile& operator=(const TRegistryFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    const std::string& RootName() const { return rootName_; }
    TRegReadMode Mode() const { return mode_; }

    // Brings the kept tree up to date. A missing file is an empty root. A file that cannot be read is an empty
    // root and false in lenient reading; strict reading raises ERegistryFileError for it and for a line it
    // cannot read. Every look-up and change does this first.
    bool Refresh();

    bool KeyExists(const std::vector<std::string>& Path);
    // The key's names as the file spells them; false when it is missing.
    bool StoredPath(const std::vector<std::string>& Path, std::vector<std::string>& Stored);
    bool HasSubKeys(const std::vector<std::string>& Path);
    // Sub-keys in the collation's order, values in the file's order; false (and empty) when the key is missing.
    bool KeyNames(const std::vector<std::string>& Path, std::vector<std::string>& Names);
    bool ValueNames(const std::vector<std::string>& Path, std::vector<std::string>& Names);
    // False when the key or the value is missing.
    bool ReadValue(const std::vector<std::string>& Path, std::string_view Name, std::uint32_t& Type, std::string& Data);

    // Applies the changes in order under one lock, to the file as it is then, with one write (none when nothing
    // changed). False when the file could not be locked, read or written: then the file is as it was and the
    // changes' Done flags mean nothing.
    bool Apply(std::vector<TRegChange>& Changes);
    bool Apply(TRegChange& Change);
    // Rewrites the file whole, in the form a rewrite gives every tree.
    bool Compact();
    // The tree as a rewrite would write it.
    std::string CanonicalText();

    // For tests: the N-th file write from now, in this process, fails once (1 = the next); 0 = none.
    static void FailWriteAt(Integer N);
    // For tests: exclusive locks taken and file writes made through this object.
    Integer LockCount() const;
    Integer WriteCount() const;

private:
    struct TIdentity {
        bool Exists = false;
        std::uint64_t Dev = 0, Ino = 0, Size = 0, MtimeNs = 0, Generation = 0;
        bool operator==(const TIdentity&) const = default;
    };
    struct TLockHeader;

    bool openLock(bool Create);
    TIdentity currentIdentity();
    // With mutex_ held; Locked: the exclusive lock is held already.
    bool refresh(bool Locked);
    // Applies the changes (nullptr: none, the file is rewritten whole) under the exclusive lock, with one write.
    bool commit(std::vector<TRegChange>* Changes);
    bool write(const std::string& Appended, bool Rewrite);
    bool names(const std::vector<std::string>& Path, bool SubKeys, std::vector<std::string>& Names);
    void forget();

    const std::string fileName_;
    const std::string rootName_;
    const TRegReadMode mode_;
    mutable std::mutex mutex_;
    std::unique_ptr<detail::RegTree> tree_;
    TIdentity identity_;
    bool readable_ = true;
    // The file is in the store's form: a change may be appended to it.
    bool appendable_ = false;
    // The strict reading's refusal of the kept file, raised again while the file stays as it is.
    std::unique_ptr<ERegistryFileError> error_;
    int lockFd_ = -1;
    int lockPid_ = 0;
    bool lockWritable_ = false;
    Integer locks_ = 0;
    Integer writes_ = 0;
};

// Key paths are backslash-separated and relative to the open key unless they start with "\". Key and value names
// are compared without regard to ASCII case and keep the case they were created with; "" is the default value.
// Each root is the TRegistryFile "<store>/<root>.reg", read leniently: writers in other threads and processes
// lose nothing, and reads see the file as the last writer left it.
class TRegistry : public TObject {
public:
    TRegistry();
    ~TRegistry() override;

    HKEY RootKey() const { return rootKey_; }
    // Closes the open key.
    void SetRootKey(HKEY Value);
    // Path of the open key below the root, without a leading backslash; "" for none.
    const std::string& CurrentPath() const { return currentPath_; }

    // False when the key is missing and CanCreate is false, or when it cannot be created.
    bool OpenKey(std::string_view Key, bool CanCreate);
    // Opens an existing key; writes through it raise ERegistryException.
    bool OpenKeyReadOnly(std::string_view Key);
    void CloseKey();
    bool KeyExists(std::string_view Key);
    // Removes the key with all its sub-keys; false when it did not exist.
    bool DeleteKey(std::string_view Key);
    // Names of the open key's sub-keys (in the collation's order) / values (in creation order); the list is
    // cleared first.
    void GetKeyNames(TStringList& Strings);
    void GetValueNames(TStringList& Strings);
    bool HasSubKeys();

    bool ValueExists(std::string_view Name);
    // rdUnknown for a missing value.
    TRegDataType GetDataType(std::string_view Name);
    // Bytes of the value's data; -1 for a missing value.
    Integer GetDataSize(std::string_view Name);
    bool DeleteValue(std::string_view Name);

    // Reads raise ERegistryException "Failed to get data for '%s'" for a missing value (ReadString gives "")
    // and "Invalid data type for '%s'" for a value of another type.
    std::string ReadString(std::string_view Name);
    Integer ReadInteger(std::string_view Name);
    bool ReadBool(std::string_view Name);
    double ReadFloat(std::string_view Name);
    TDateTime ReadDateTime(std::string_view Name);
    Currency ReadCurrency(std::string_view Name);
    // Copies the binary value into Buffer and answers its size; a value larger than BufSize raises "Failed to get
    // data for '%s'".
    Integer ReadBinaryData(std::string_view Name, void* Buffer, Integer BufSize);

    // Writes raise ERegistryException "Failed to set data for '%s'" on a read-only key, a key deleted meanwhile or
    // a store that cannot be written.
    void WriteString(std::string_view Name, std::string_view Value);
    void WriteExpandString(std::string_view Name, std::string_view Value);
    void WriteInteger(std::string_view Name, Integer Value);
    // As an integer 0 or 1.
    void WriteBool(std::string_view Name, bool Value);
    // Floats, dates and currency as 8 binary bytes.
    void WriteFloat(std::string_view Name, double Value);
    void WriteDateTime(std::string_view Name, TDateTime Value);
    void WriteCurrency(std::string_view Name, Currency Value);
    void WriteBinaryData(std::string_view Name, const void* Buffer, Integer BufSize);

private:
    // The root's file, shared by every registry object of the process.
    std::shared_ptr<TRegistryFile> file() const;
    // The absolute key path that Key names; false for a malformed one.
    bool resolve(std::string_view Key, std::vector<std::string>& Path) const;
    // Applies the change under the store lock; false when the store could not be read or written.
    bool modify(TRegChange& Change);
    // The value's raw type and bytes; false when it (or the open key) is missing.
    bool readValue(std::string_view Name, std::uint32_t& Type, std::string& Data) const;
    void writeValue(std::string_view Name, std::uint32_t Type, std::string Data);
    std::string readBinary8(std::string_view Name);

    HKEY rootKey_ = HKEY_CURRENT_USER;
    // The open key: its names as stored, from the root down.
    std::vector<std::string> current_;
    std::string currentPath_;
    bool readOnly_ = false;
};

} // namespace plat
