/*
 * Reads and writes registry values under a key path given as separate parts. Each public routine
 * gives up, or returns an empty result, when the path cannot be opened. Writes choose a method by
 * the Variant's type, and reads choose one by the stored data type; any other type is skipped. A
 * module-level TRegistry is created at unit initialisation and freed at finalisation, and it is
 * exposed through detail::SharedRegistry.
 */
#include "dataaccess/datasets/RegistryValues.h"

#include "platform/base.h"
#include "platform/module.h"
#include "platform/stringlist.h"

namespace varenta {

using namespace plat;

namespace {

plat::detail::TModuleObject<TRegistry> g_registry;
const plat::detail::TModuleFinalizer RegistryFinalizer{60, [] { g_registry.Free(); }};

// The shared object lives from initialisation to finalisation; the four routines below open their own.
[[maybe_unused]] const bool RegistryUnitRegistered =
    (RegisterUnit(
         60, "datasets-registry-values", [] { g_registry.Get(); }, [] { g_registry.Free(); }),
     true);

// The parts as one path opened in one step, so that a path that cannot be opened creates none of its keys.
std::string JoinPath(const std::vector<std::string>& KeyPath) {
    // A backslash goes only between parts: {"Software", "Data"} gives Software\Data, and an empty
    // list gives an empty path.
    std::string path;
    for (const std::string& part : KeyPath) {
        if (!path.empty()) path += '\\';
        path += part;
    }
    return path;
}

bool OpenPath(TRegistry& Reg, const std::vector<std::string>& KeyPath, bool CanCreate) {
    const std::string path = JoinPath(KeyPath);
    // With CanCreate the key is opened and created if missing; otherwise it is opened read-only,
    // so a missing key fails.
    return CanCreate ? Reg.OpenKey(path, true) : Reg.OpenKeyReadOnly(path);
}

void WriteValue(TRegistry& Reg, const std::string& Name, const Variant& Value) {
    // Smallint and Integer share WriteInteger, and Single and Double share WriteFloat. OLE strings
    // are written as plain strings. Any other variant type, empty and null included, writes
    // nothing.
    switch (Value.VarType()) {
    case varDate:
        Reg.WriteDateTime(Name, Value.AsDateTime());
        break;
    case varSmallint:
    case varInteger:
        Reg.WriteInteger(Name, Value.AsInteger());
        break;
    case varSingle:
    case varDouble:
        Reg.WriteFloat(Name, Value.AsDouble());
        break;
    case varCurrency:
        Reg.WriteCurrency(Name, Value.AsCurrency());
        break;
    case varBoolean:
        Reg.WriteBool(Name, Value.AsBoolean());
        break;
    case varString:
    case varOleStr:
        Reg.WriteString(Name, Value.AsString());
        break;
    default:
        break;
    }
}

} // namespace

void RegWriteValues(const std::vector<std::string>& KeyPath, const std::vector<std::string>& Names,
                    const std::vector<Variant>& Values) {
    TRegistry reg;
    if (!OpenPath(reg, KeyPath, true)) return;
    // Pairs are taken up to the shorter list, so three names with two values write two values and
    // ignore the third name.
    const std::size_t count = Names.size() < Values.size() ? Names.size() : Values.size();
    for (std::size_t i = 0; i < count; ++i) WriteValue(reg, Names[i], Values[i]);
}

Variant RegReadValues(const std::vector<std::string>& KeyPath, const std::vector<std::string>& Names) {
    TRegistry reg;
    if (!OpenPath(reg, KeyPath, false)) return Variant();
    // The array has one element per name, with bounds 0 to count minus 1.
    Variant result = VarArrayCreate({{0, static_cast<Integer>(Names.size()) - 1}}, varVariant);
    for (std::size_t i = 0; i < Names.size(); ++i) {
        const Integer index = static_cast<Integer>(i);
        // Only string and integer values are read, and expandable strings are read as text.
        // Elements for missing names or other data types keep their created value.
        switch (reg.GetDataType(Names[i])) {
        case rdString:
        case rdExpandString:
            result.PutElement({index}, Variant(reg.ReadString(Names[i])));
            break;
        case rdInteger:
            result.PutElement({index}, Variant(reg.ReadInteger(Names[i])));
            break;
        default:
            break;
        }
    }
    return result;
}

namespace {

// Sub-key names of the open key.
std::vector<std::string> SubKeyNames(TRegistry& Reg) {
    TStringList names;
    Reg.GetKeyNames(names);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(names.Count()));
    for (Integer i = 0; i < names.Count(); ++i) out.push_back(names.Strings(i));
    return out;
}

} // namespace

Variant RegSubKeyNames(const std::vector<std::string>& KeyPath) {
    TRegistry reg;
    if (!OpenPath(reg, KeyPath, false)) return Variant();
    const std::vector<std::string> names = SubKeyNames(reg);
    // A key without sub-keys gives an empty Variant, not a zero-length array, which is the same
    // result as for a key that cannot be opened.
    if (names.empty()) return Variant();
    Variant result = VarArrayCreate({{0, static_cast<Integer>(names.size()) - 1}}, varString);
    for (std::size_t i = 0; i < names.size(); ++i) result.PutElement({static_cast<Integer>(i)}, Variant(names[i]));
    return result;
}

std::string RegReadNamedValues(const std::vector<std::string>& KeyPath, const std::string& ValueName,
                               const std::string& Value) {
    TRegistry reg;
    if (!OpenPath(reg, KeyPath, false)) return {};
    // The base is absolute, with a leading backslash, because opening a sub-key below moves the
    // current key; a relative path would be resolved from the last sub-key opened.
    const std::string base = "\\" + reg.CurrentPath() + "\\";
    for (const std::string& name : SubKeyNames(reg)) {
        // Removed by another writer since the names were read: not a match.
        if (!reg.OpenKeyReadOnly(base + name)) continue;
        const TRegDataType type = reg.GetDataType(ValueName);
        // The first sub-key in enumeration order whose named value is a string equal to Value
        // wins, and the comparison is case-sensitive.
        if ((type == rdString || type == rdExpandString) && reg.ReadString(ValueName) == Value) return name;
    }
    return {};
}

namespace detail {

TRegistry* SharedRegistry() {
    return g_registry.Find();
}

} // namespace detail

} // namespace varenta
