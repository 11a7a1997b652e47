// TRegistry: the per-user key/value store, one file per root in registry-export syntax.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// Key paths are backslash-separated and relative to the open key unless they start with "\". Key and value names
// are compared without regard to ASCII case and keep the case they were created with; "" is the default value.
// Every change re-reads the root's file under an exclusive lock and replaces it atomically, so writers in other
// threads and processes lose nothing; reads see the file as the last writer left it.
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
    // The root's file as it is now; a missing or unreadable file is an empty root.
    std::unique_ptr<detail::RegTree> load() const;
    std::string filePath() const;
    // The absolute key path that Key names; false for a malformed one.
    bool resolve(std::string_view Key, std::vector<std::string>& Path) const;
    // Runs Change on the file read afresh under the store lock and saves the tree when Change answers true;
    // false when the store could not be read or written.
    bool modify(const std::function<bool(detail::RegTree&)>& Change);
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
