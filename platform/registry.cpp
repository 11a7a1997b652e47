// TRegistry: keys and values kept in one text file per root.
//
// The file is small and read afresh for every operation, so a registry object never works from a stale copy.
// A change takes an exclusive flock on a lock file next to it (the data file itself is replaced by each change,
// so it cannot carry the lock), re-reads the file, applies the change and renames a complete new file over it.
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/module.h"
#include "platform/stringlist.h"
#include "platform/text.h"

namespace plat {

namespace detail {

struct RegValue {
    std::string Name;
    std::uint32_t Type = 0; // raw type: 1 string, 2 expandable string, 3 binary, 4 32-bit integer, others kept
    std::string Data;       // string bytes, or the binary bytes (integers little-endian)
};

struct RegKey {
    std::string Name;
    std::vector<std::unique_ptr<RegKey>> Keys; // in the collation's order
    std::vector<RegValue> Values;              // in creation order

    // Index of the sub-key, or of where it would go.
    std::size_t lowerBound(std::string_view name) const {
        auto it =
            std::lower_bound(Keys.begin(), Keys.end(), name, [](const std::unique_ptr<RegKey>& k, std::string_view n) {
                return CompareText(k->Name, n) < 0;
            });
        return static_cast<std::size_t>(it - Keys.begin());
    }
    RegKey* find(std::string_view name) const {
        std::size_t i = lowerBound(name);
        return i < Keys.size() && SameText(Keys[i]->Name, name) ? Keys[i].get() : nullptr;
    }
    RegKey* findOrAdd(std::string_view name) {
        std::size_t i = lowerBound(name);
        if (i < Keys.size() && SameText(Keys[i]->Name, name)) return Keys[i].get();
        auto key = std::make_unique<RegKey>();
        key->Name = std::string(name);
        return Keys.insert(Keys.begin() + static_cast<std::ptrdiff_t>(i), std::move(key))->get();
    }
    RegValue* findValue(std::string_view name) {
        for (auto& v : Values)
            if (SameText(v.Name, name)) return &v;
        return nullptr;
    }
};

struct RegTree {
    RegKey Root;

    RegKey* find(const std::vector<std::string>& path) {
        RegKey* key = &Root;
        for (const auto& name : path) {
            key = key->find(name);
            if (!key) return nullptr;
        }
        return key;
    }
    RegKey* findOrAdd(const std::vector<std::string>& path) {
        RegKey* key = &Root;
        for (const auto& name : path) key = key->findOrAdd(name);
        return key;
    }
};

} // namespace detail

namespace {

using detail::RegKey;
using detail::RegTree;
using detail::RegValue;

constexpr std::uint32_t kRegString = 1;
constexpr std::uint32_t kRegExpandString = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegInteger = 4;

// ---------------------------------------------------------------------------------------------------------
// Store directory

std::mutex& StoreMutex() {
    static std::mutex m;
    return m;
}

std::string& StoreOverride() {
    static std::string dir;
    return dir;
}

std::string DefaultStoreDirectory() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || !*pw.pw_dir)
        return {};
    std::string home = pw.pw_dir;
    if (home.back() != '/') home += '/';
    return home + ".config/varenta/registry";
}

// mkdir -p with owner-only new folders: the store holds per-user settings.
bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::size_t pos = 0;
    while ((pos = dir.find('/', pos + 1)) != std::string::npos) {
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// ---------------------------------------------------------------------------------------------------------
// Root names

std::string RootName(HKEY root) {
    switch (static_cast<std::uint32_t>(root)) {
    case 0x80000000u:
        return "HKEY_CLASSES_ROOT";
    case 0x80000001u:
        return "HKEY_CURRENT_USER";
    case 0x80000002u:
        return "HKEY_LOCAL_MACHINE";
    default: {
        static const char hex[] = "0123456789ABCDEF";
        std::string name = "HKEY_";
        for (int shift = 28; shift >= 0; shift -= 4) name += hex[(static_cast<std::uint32_t>(root) >> shift) & 0xF];
        return name;
    }
    }
}

// ---------------------------------------------------------------------------------------------------------
// File text: "[ROOT\Key]" sections, "Name"="text", @= for the default value, dword:, hex:, hex(n):

const char kHexDigits[] = "0123456789abcdef";

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Quoted with \\ and \" escaped; CR, LF and NUL as \r, \n, \0 so that every value stays on its line.
void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote. False when it is not closed.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out) {
    out.clear();
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\' && pos + 1 < s.size()) {
            char e = s[++pos];
            out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == '0' ? '\0' : e;
        } else {
            out += c;
        }
    }
    return false;
}

bool ParseHexBytes(std::string_view s, std::string& out) {
    out.clear();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
    };
    skipBlanks();
    while (i < s.size()) {
        if (i + 1 >= s.size()) return false;
        int hi = HexDigit(static_cast<unsigned char>(s[i]));
        int lo = HexDigit(static_cast<unsigned char>(s[i + 1]));
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        skipBlanks();
        if (i < s.size()) {
            if (s[i] != ',') return false;
            ++i;
            skipBlanks();
        }
    }
    return true;
}

// The data part after "=": false for anything this store does not understand (the line is then skipped).
bool ParseData(std::string_view s, std::uint32_t& type, std::string& data) {
    if (!s.empty() && s[0] == '"') {
        std::size_t pos = 0;
        if (!ParseQuoted(s, pos, data)) return false;
        type = kRegString;
        return true;
    }
    if (s.substr(0, 6) == "dword:") {
        std::string_view digits = s.substr(6);
        while (!digits.empty() && static_cast<unsigned char>(digits.back()) <= ' ') digits.remove_suffix(1);
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t v = 0;
        for (char c : digits) {
            int d = HexDigit(static_cast<unsigned char>(c));
            if (d < 0) return false;
            v = v << 4 | static_cast<std::uint32_t>(d);
        }
        data.assign(4, '\0');
        for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        type = kRegInteger;
        return true;
    }
    if (s.substr(0, 4) == "hex:") {
        type = kRegBinary;
        return ParseHexBytes(s.substr(4), data);
    }
    if (s.substr(0, 4) == "hex(") {
        std::size_t close = s.find("):", 4);
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        std::uint32_t t = 0;
        for (char c : s.substr(4, close - 4)) {
            int d = HexDigit(static_cast<unsigned char>(c));
            if (d < 0) return false;
            t = t << 4 | static_cast<std::uint32_t>(d);
        }
        type = t;
        return ParseHexBytes(s.substr(close + 2), data);
    }
    return false;
}

// Splits a key path at backslashes; empty parts are skipped.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Physical lines trimmed of blanks; hex data continued with a final backslash is joined into one line.
std::vector<std::string> LogicalLines(std::string_view text) {
    std::vector<std::string> lines;
    bool continued = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);

        bool startsEntry = !line.empty() && (line[0] == '[' || line[0] == '"' || line[0] == '@' || line[0] == ';');
        if (continued && !startsEntry) {
            lines.back() += line;
        } else {
            lines.emplace_back(line);
        }
        std::string& last = lines.back();
        continued = !last.empty() && last.back() == '\\' && last.find("=hex") != std::string::npos;
        if (continued) last.pop_back();
    }
    return lines;
}

void ParseFile(std::string_view text, std::string_view rootName, RegTree& tree) {
    RegKey* section = nullptr;
    for (const std::string& logical : LogicalLines(text)) {
        std::string_view l = logical;
        if (l.empty() || l[0] == ';') continue;
        if (l[0] == '[') {
            // Sections of another root and deletions ("[-...]") are skipped with their values.
            section = nullptr;
            if (l.back() == ']' && l.size() > 2 && l[1] != '-') {
                auto parts = SplitPath(l.substr(1, l.size() - 2));
                if (!parts.empty() && SameText(parts[0], rootName)) {
                    section = &tree.Root;
                    for (std::size_t i = 1; i < parts.size(); ++i) section = section->findOrAdd(parts[i]);
                }
            }
            continue;
        }
        if (!section) continue;
        std::string name;
        std::size_t p = 0;
        bool ok = true;
        if (l[0] == '@') {
            p = 1;
        } else if (l[0] == '"') {
            ok = ParseQuoted(l, p, name);
        } else {
            ok = false;
        }
        while (ok && p < l.size() && static_cast<unsigned char>(l[p]) <= ' ') ++p;
        if (!ok || p >= l.size() || l[p] != '=') continue;
        ++p;
        while (p < l.size() && static_cast<unsigned char>(l[p]) <= ' ') ++p;
        std::uint32_t type = 0;
        std::string data;
        if (!ParseData(l.substr(p), type, data)) continue;
        if (RegValue* v = section->findValue(name)) {
            v->Type = type;
            v->Data = std::move(data);
        } else {
            section->Values.push_back(RegValue{std::move(name), type, std::move(data)});
        }
    }
}

void AppendHexBytes(std::string& out, std::string_view data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) out += ',';
        auto b = static_cast<unsigned char>(data[i]);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
}

void AppendValue(std::string& out, const RegValue& v) {
    if (v.Name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, v.Name);
    }
    out += '=';
    if (v.Type == kRegString) {
        AppendQuoted(out, v.Data);
    } else if (v.Type == kRegInteger && v.Data.size() == 4) {
        std::uint32_t x = 0;
        for (int i = 3; i >= 0; --i) x = x << 8 | static_cast<unsigned char>(v.Data[static_cast<std::size_t>(i)]);
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) out += kHexDigits[(x >> shift) & 0xF];
    } else if (v.Type == kRegBinary) {
        out += "hex:";
        AppendHexBytes(out, v.Data);
    } else {
        out += "hex(";
        std::string t;
        std::uint32_t type = v.Type;
        do {
            t.insert(t.begin(), kHexDigits[type & 0xF]);
            type >>= 4;
        } while (type);
        out += t;
        out += "):";
        AppendHexBytes(out, v.Data);
    }
    out += sLineBreak;
}

void AppendKey(std::string& out, const RegKey& key, const std::string& path, bool isRoot) {
    // Every key gets its section, so keys without values survive the round trip.
    if (!isRoot || !key.Values.empty()) {
        out += '[';
        out += path;
        out += ']';
        out += sLineBreak;
        for (const auto& v : key.Values) AppendValue(out, v);
        out += sLineBreak;
    }
    for (const auto& sub : key.Keys) AppendKey(out, *sub, path + '\\' + sub->Name, false);
}

std::string FileText(const RegTree& tree, const std::string& rootName) {
    std::string out = "; Varenta registry store";
    out += sLineBreak;
    out += sLineBreak;
    AppendKey(out, tree.Root, rootName, true);
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Files

// Whole file; ENOENT gives an empty text and true, other failures false.
bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char buf[16384];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Complete new file under a temporary name, then renamed over the old one: readers see either file whole.
bool ReplaceFile(const std::string& path, std::string_view data) {
    std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

class StoreLock {
public:
    explicit StoreLock(const std::string& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) close(fd_); // closing the only descriptor drops the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

[[noreturn]] void RaiseGetFailed(std::string_view name) {
    throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
}
[[noreturn]] void RaiseInvalidType(std::string_view name) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}
[[noreturn]] void RaiseSetFailed(std::string_view name) {
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}

TRegDataType DataTypeOf(std::uint32_t type) {
    switch (type) {
    case kRegString:
        return rdString;
    case kRegExpandString:
        return rdExpandString;
    case kRegInteger:
        return rdInteger;
    case kRegBinary:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

} // namespace

namespace detail {
void FreeRegistryState() {}
} // namespace detail

// ---------------------------------------------------------------------------------------------------------
// Store directory

void SetRegistryStoreDirectory(std::string Dir) {
    while (Dir.size() > 1 && Dir.back() == '/') Dir.pop_back();
    std::lock_guard<std::mutex> lock(StoreMutex());
    StoreOverride() = std::move(Dir);
}

std::string RegistryStoreDirectory() {
    {
        std::lock_guard<std::mutex> lock(StoreMutex());
        if (!StoreOverride().empty()) return StoreOverride();
    }
    return DefaultStoreDirectory();
}

// ---------------------------------------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value) {
    CloseKey();
    rootKey_ = Value;
}

std::string TRegistry::filePath() const {
    std::string dir = RegistryStoreDirectory();
    if (dir.empty()) return {};
    return dir + "/" + RootName(rootKey_) + ".reg";
}

std::unique_ptr<RegTree> TRegistry::load() const {
    auto tree = std::make_unique<RegTree>();
    std::string path = filePath();
    std::string text;
    if (!path.empty() && ReadWholeFile(path, text)) ParseFile(text, RootName(rootKey_), *tree);
    return tree;
}

bool TRegistry::modify(const std::function<bool(RegTree&)>& Change) {
    std::string path = filePath();
    if (path.empty() || !MakeDirectories(RegistryStoreDirectory())) return false;
    StoreLock lock(path + ".lock");
    if (!lock.Held()) return false;
    std::string text;
    // An unreadable file must not be replaced by one holding only this change.
    if (!ReadWholeFile(path, text)) return false;
    RegTree tree;
    ParseFile(text, RootName(rootKey_), tree);
    if (!Change(tree)) return true;
    return ReplaceFile(path, FileText(tree, RootName(rootKey_)));
}

bool TRegistry::resolve(std::string_view Key, std::vector<std::string>& Path) const {
    Path.clear();
    if (!Key.empty() && Key[0] == '\\') {
        Key.remove_prefix(1);
    } else {
        Path = current_;
    }
    for (std::string_view part : SplitPath(Key)) {
        // A control byte would break the file's line structure.
        for (char c : part)
            if (static_cast<unsigned char>(c) < ' ') return false;
        Path.emplace_back(part);
    }
    return true;
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate) {
    std::vector<std::string> path;
    if (!resolve(Key, path)) return false;
    auto tree = load();
    RegKey* key = tree->find(path);
    if (!key) {
        if (!CanCreate) return false;
        if (!modify([&](RegTree& t) {
                if (t.find(path)) return false;
                t.findOrAdd(path);
                return true;
            }))
            return false;
        tree = load();
        if (!tree->find(path)) return false; // removed again at once by someone else
    }
    // The names as stored, so that CurrentPath shows their case.
    current_.clear();
    currentPath_.clear();
    RegKey* k = &tree->Root;
    for (const auto& name : path) {
        k = k->find(name);
        current_.push_back(k->Name);
        if (!currentPath_.empty()) currentPath_ += '\\';
        currentPath_ += k->Name;
    }
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view Key) {
    if (!OpenKey(Key, false)) return false;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    current_.clear();
    currentPath_.clear();
    readOnly_ = false;
}

bool TRegistry::KeyExists(std::string_view Key) {
    std::vector<std::string> path;
    return resolve(Key, path) && load()->find(path) != nullptr;
}

bool TRegistry::DeleteKey(std::string_view Key) {
    std::vector<std::string> path;
    if (!resolve(Key, path) || path.empty()) return false;
    bool existed = false;
    modify([&](RegTree& t) {
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        RegKey* parent = t.find(parentPath);
        if (!parent) return false;
        std::size_t i = parent->lowerBound(path.back());
        if (i >= parent->Keys.size() || !SameText(parent->Keys[i]->Name, path.back())) return false;
        parent->Keys.erase(parent->Keys.begin() + static_cast<std::ptrdiff_t>(i));
        existed = true;
        return true;
    });
    return existed;
}

void TRegistry::GetKeyNames(TStringList& Strings) {
    auto tree = load();
    Strings.BeginUpdate();
    try {
        Strings.Clear();
        if (RegKey* key = tree->find(current_))
            for (const auto& sub : key->Keys) Strings.Add(sub->Name);
    } catch (...) {
        Strings.EndUpdate();
        throw;
    }
    Strings.EndUpdate();
}

void TRegistry::GetValueNames(TStringList& Strings) {
    auto tree = load();
    Strings.BeginUpdate();
    try {
        Strings.Clear();
        if (RegKey* key = tree->find(current_))
            for (const auto& v : key->Values) Strings.Add(v.Name);
    } catch (...) {
        Strings.EndUpdate();
        throw;
    }
    Strings.EndUpdate();
}

bool TRegistry::HasSubKeys() {
    auto tree = load();
    RegKey* key = tree->find(current_);
    return key && !key->Keys.empty();
}

bool TRegistry::readValue(std::string_view Name, std::uint32_t& Type, std::string& Data) const {
    auto tree = load();
    RegKey* key = tree->find(current_);
    RegValue* v = key ? key->findValue(Name) : nullptr;
    if (!v) return false;
    Type = v->Type;
    Data = std::move(v->Data);
    return true;
}

bool TRegistry::ValueExists(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    return readValue(Name, type, data);
}

TRegDataType TRegistry::GetDataType(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    return readValue(Name, type, data) ? DataTypeOf(type) : rdUnknown;
}

Integer TRegistry::GetDataSize(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    return readValue(Name, type, data) ? static_cast<Integer>(data.size()) : -1;
}

bool TRegistry::DeleteValue(std::string_view Name) {
    if (readOnly_) return false;
    bool existed = false;
    modify([&](RegTree& t) {
        RegKey* key = t.find(current_);
        if (!key) return false;
        auto it = std::find_if(key->Values.begin(), key->Values.end(),
                               [&](const RegValue& v) { return SameText(v.Name, Name); });
        if (it == key->Values.end()) return false;
        key->Values.erase(it);
        existed = true;
        return true;
    });
    return existed;
}

std::string TRegistry::ReadString(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(Name, type, data)) return {};
    if (type != kRegString && type != kRegExpandString) RaiseInvalidType(Name);
    return data;
}

Integer TRegistry::ReadInteger(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(Name, type, data)) RaiseGetFailed(Name);
    if (type != kRegInteger || data.size() != 4) RaiseInvalidType(Name);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    return static_cast<Integer>(v);
}

bool TRegistry::ReadBool(std::string_view Name) {
    return ReadInteger(Name) != 0;
}

std::string TRegistry::readBinary8(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(Name, type, data)) RaiseGetFailed(Name);
    if (type != kRegBinary || data.size() != 8) RaiseInvalidType(Name);
    return data;
}

double TRegistry::ReadFloat(std::string_view Name) {
    std::string data = readBinary8(Name);
    double v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    return v;
}

TDateTime TRegistry::ReadDateTime(std::string_view Name) {
    return ReadFloat(Name);
}

Currency TRegistry::ReadCurrency(std::string_view Name) {
    std::string data = readBinary8(Name);
    Int64 raw = 0;
    std::memcpy(&raw, data.data(), sizeof raw);
    return Currency::FromRaw(raw);
}

Integer TRegistry::ReadBinaryData(std::string_view Name, void* Buffer, Integer BufSize) {
    std::uint32_t type = 0;
    std::string data;
    if (!readValue(Name, type, data)) RaiseGetFailed(Name);
    if (type == kRegString || type == kRegExpandString || type == kRegInteger) RaiseInvalidType(Name);
    if (BufSize < 0 || data.size() > static_cast<std::size_t>(BufSize) || (!data.empty() && !Buffer))
        RaiseGetFailed(Name);
    if (!data.empty()) std::memcpy(Buffer, data.data(), data.size());
    return static_cast<Integer>(data.size());
}

void TRegistry::writeValue(std::string_view Name, std::uint32_t Type, std::string Data) {
    if (readOnly_) RaiseSetFailed(Name);
    bool keyFound = false;
    bool ok = modify([&](RegTree& t) {
        RegKey* key = t.find(current_);
        // A key deleted since it was opened is not brought back by a late write.
        if (!key) return false;
        keyFound = true;
        if (RegValue* v = key->findValue(Name)) {
            if (v->Type == Type && v->Data == Data) return false;
            v->Type = Type;
            v->Data = std::move(Data);
        } else {
            key->Values.push_back(RegValue{std::string(Name), Type, std::move(Data)});
        }
        return true;
    });
    if (!ok || !keyFound) RaiseSetFailed(Name);
}

void TRegistry::WriteString(std::string_view Name, std::string_view Value) {
    writeValue(Name, kRegString, std::string(Value));
}

void TRegistry::WriteExpandString(std::string_view Name, std::string_view Value) {
    writeValue(Name, kRegExpandString, std::string(Value));
}

void TRegistry::WriteInteger(std::string_view Name, Integer Value) {
    std::string data(4, '\0');
    auto v = static_cast<std::uint32_t>(Value);
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    writeValue(Name, kRegInteger, std::move(data));
}

void TRegistry::WriteBool(std::string_view Name, bool Value) {
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteFloat(std::string_view Name, double Value) {
    WriteBinaryData(Name, &Value, sizeof Value);
}

void TRegistry::WriteDateTime(std::string_view Name, TDateTime Value) {
    WriteFloat(Name, Value);
}

void TRegistry::WriteCurrency(std::string_view Name, Currency Value) {
    WriteBinaryData(Name, &Value.Raw, sizeof Value.Raw);
}

void TRegistry::WriteBinaryData(std::string_view Name, const void* Buffer, Integer BufSize) {
    if (BufSize < 0 || (BufSize > 0 && !Buffer)) RaiseSetFailed(Name);
    std::string data;
    if (BufSize > 0) data.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(BufSize));
    writeValue(Name, kRegBinary, std::move(data));
}

} // namespace plat
