// TRegistryFile, the settings store's file, and TRegistry, keys and values kept in one such file per root.
//
// A change takes an exclusive flock on a lock file next to the data file (a rewrite replaces the data file, so it
// cannot carry the lock). The lock file also holds the store's change counter, which every change raises, and
// the size the data file had when it was last rewritten whole, so that any process can tell what was appended.
#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/module.h"
#include "platform/stringlist.h"
#include "platform/text.h"

namespace plat {

namespace detail {

// One value of a key. An empty Name is the key's default value, written as @ in the file.
// ParseFile and ApplyChange keep at most one value per name (as SameText compares names) by
// updating a value in place.
struct RegValue {
    std::string Name;
    std::uint32_t Type = 0; // raw type: 1 string, 2 expandable string, 3 binary, 4 32-bit integer, others kept
    std::string Data;       // string bytes, or the binary bytes (integers little-endian)
};

// A node of the tree. Sub-keys are held through unique_ptr, so a RegKey* stays valid while
// siblings are inserted or erased around it. An erase destroys the whole subtree.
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
    // A name is found only if the key at its lower bound is SameText-equal to it. So names that
    // SameText treats as equal must compare as 0 under CompareText.
    RegKey* find(std::string_view name) const {
        std::size_t i = lowerBound(name);
        return i < Keys.size() && SameText(Keys[i]->Name, name) ? Keys[i].get() : nullptr;
    }
    // Example with Keys [A, B]: "C" compares after the last key, so it is appended at index 2
    // without a search. "A" compares before it, so lowerBound gives 0 and the existing key is
    // returned. "AB" gives index 1 and is inserted before B.
    RegKey* findOrAdd(std::string_view name) {
        // Files list keys in order, so the key a section names is mostly the last one, or goes after it.
        std::size_t i = Keys.size();
        int last = Keys.empty() ? -1 : CompareText(Keys.back()->Name, name);
        if (last == 0) return Keys.back().get();
        if (last > 0) {
            // Here the last key sorts after name, so lowerBound is at most Keys.size() - 1 and
            // Keys[i] is in range.
            i = lowerBound(name);
            if (SameText(Keys[i]->Name, name)) return Keys[i].get();
        }
        auto key = std::make_unique<RegKey>();
        key->Name = std::string(name);
        return Keys.insert(Keys.begin() + static_cast<std::ptrdiff_t>(i), std::move(key))->get();
    }
    // Linear scan returning the first value whose name is SameText-equal. Values keep creation
    // order, which is also the order they are written in.
    RegValue* findValue(std::string_view name) {
        for (auto& v : Values)
            if (SameText(v.Name, name)) return &v;
        return nullptr;
    }
};

// The root key has no name of its own. Paths given to find and findOrAdd leave out the root's
// name, which belongs to the file.
struct RegTree {
    RegKey Root;

    // An empty path answers Root. The result is nullptr at the first part that does not exist.
    RegKey* find(const std::vector<std::string>& path) {
        RegKey* key = &Root;
        for (const auto& name : path) {
            key = key->find(name);
            if (!key) return nullptr;
        }
        return key;
    }
    // Creates every missing part, each in its sorted place. The result is never nullptr.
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

// Raw type numbers the store knows. Any other number read from a hex(n): line is kept and written
// back the same way.
constexpr std::uint32_t kRegString = 1;
constexpr std::uint32_t kRegExpandString = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegInteger = 4;

// ---------------------------------------------------------------------------------------------------------
// Store directory and the files of the process

struct StoreState {
    // m guards dir and files. files holds one TRegistryFile per data file path, shared by every
    // TRegistry of the process, so they share one cached tree and one lock descriptor.
    std::mutex m;
    std::string dir;
    std::map<std::string, std::shared_ptr<TRegistryFile>> files;
};
// Never destroyed in a program: settings may be read while the process exits.
detail::TModuleObject<StoreState> g_store;

// The home folder comes from the password entry of the real uid, not from the environment. An
// empty answer (lookup failed, or the entry did not fit the buffer) means no store, and
// TRegistry::file then answers nullptr.
std::string DefaultStoreDirectory() {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || !*pw.pw_dir)
        return {};
    std::string home = pw.pw_dir;
    // pw_dir was checked non-empty above, so back() is valid.
    if (home.back() != '/') home += '/';
    return home + ".config/varenta/registry";
}

// mkdir -p with owner-only new folders: the store holds per-user settings.
bool MakeDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    struct stat st {};
    // An existing path counts only if it is a directory.
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::size_t pos = 0;
    // The search starts at index 1, so a leading '/' gives no empty prefix. For "/a/b/c" it makes
    // "/a", then "/a/b", then "/a/b/c" below. Prefixes that exist fail with EEXIST and are passed
    // over.
    while ((pos = dir.find('/', pos + 1)) != std::string::npos) {
        std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// ---------------------------------------------------------------------------------------------------------
// Root names

std::string RootName(HKEY root) {
    // The three known handles get their names. Any other value becomes "HKEY_" plus 8 upper-case
    // hex digits, so 0x12 gives "HKEY_00000012". The result names the section root and the data
    // file.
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
        // Shifts 28 down to 0 give 8 digits, most significant first.
        for (int shift = 28; shift >= 0; shift -= 4) name += hex[(static_cast<std::uint32_t>(root) >> shift) & 0xF];
        return name;
    }
    }
}

// ---------------------------------------------------------------------------------------------------------
// File text: "[ROOT\Key]" sections, "Name"="text", @= for the default value, dword:, hex:, hex(n):

const char kHexDigits[] = "0123456789abcdef";

// Accepts both cases, and answers -1 for any byte that is not a hex digit.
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
    ++pos;
    while (pos < s.size()) {
        // Runs without escapes are copied whole.
        std::size_t run = pos;
        while (run < s.size() && s[run] != '"' && s[run] != '\\') ++run;
        out.append(s.data() + pos, run - pos);
        pos = run;
        if (pos >= s.size()) break;
        if (s[pos] == '"') {
            ++pos;
            return true;
        }
        if (pos + 1 < s.size()) {
            char e = s[++pos];
            out += e == 'r' ? '\r' : e == 'n' ? '\n' : e == '0' ? '\0' : e;
        } else {
            // A backslash as the last byte is kept as it is. pos then passes the end, the loop
            // stops and the result is false, as for an unclosed quote.
            out += '\\';
        }
        ++pos;
    }
    return false;
}

// Reads comma-separated pairs of hex digits, with blanks around them. "0a, ff" gives two bytes, an
// empty input gives no bytes and true, and a trailing comma is accepted. A lone digit, as in
// "a,b", fails.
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
        // More than 8 digits would overflow the 32-bit value, so the line is refused.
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
        // close == 4 means hex(): no digits. close > 12 means more than 8 digits, which would not
        // fit the 32-bit type.
        if (close == std::string_view::npos || close == 4 || close > 12) return false;
        std::uint32_t t = 0;
        for (char c : s.substr(4, close - 4)) {
            int d = HexDigit(static_cast<unsigned char>(c));
            if (d < 0) return false;
            t = t << 4 | static_cast<std::uint32_t>(d);
        }
        // Any number is taken, including 1 or 4. The data then stays raw bytes, whatever the type.
        type = t;
        return ParseHexBytes(s.substr(close + 2), data);
    }
    return false;
}

// Calls Part for each non-empty part of a backslash-separated path; stops when Part answers false.
template <class F> bool ForEachPathPart(std::string_view path, F&& Part) {
    std::size_t start = 0;
    // Using <= lets a path that ends without a backslash pass its last part. After a final
    // backslash, start reaches size, finds nothing and ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start && !Part(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

// Every byte up to space counts as blank, control bytes included.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// First bytes of a section, a named value, a default value or a comment. A physical line that
// starts like this is never joined into a hex continuation.
bool StartsEntry(std::string_view line) {
    return !line.empty() && (line[0] == '[' || line[0] == '"' || line[0] == '@' || line[0] == ';');
}

// Only hex data continues over lines. A string value cannot end in a bare backslash, because its
// line ends with the closing quote.
bool ContinuesHex(std::string_view line) {
    return !line.empty() && line.back() == '\\' && line.find("=hex") != std::string_view::npos;
}

// Logical lines, trimmed of blanks, with the number of their first physical line; hex data continued with a final
// backslash is joined into one line. Lines are views into the text, or into a buffer for joined lines.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    // False once a line ended with a lone CR or LF.
    bool OnlyCrLf = true;

    // number is the first physical line of a joined line. The line stays a view into joined_ only
    // until the next call.
    bool Next(std::string_view& line, Integer& number) {
        if (pos_ >= text_.size()) return false;
        line = physical();
        number = lineNo_;
        if (!ContinuesHex(line)) return true;
        // The trailing backslash is dropped. Example: "\"b\"=hex:01,\\" followed by "  02" gives
        // "\"b\"=hex:01,02".
        joined_.assign(line.substr(0, line.size() - 1));
        for (;;) {
            std::size_t savedPos = pos_;
            Integer savedNo = lineNo_;
            if (pos_ >= text_.size()) break;
            std::string_view next = physical();
            if (StartsEntry(next)) {
                // The next entry is left unread: position and line count go back, so the next call
                // returns it.
                pos_ = savedPos;
                lineNo_ = savedNo;
                break;
            }
            joined_ += next;
            // joined_ always holds "=hex" from its first line, so this only tests for a further
            // trailing backslash.
            if (!ContinuesHex(joined_)) break;
            joined_.pop_back();
        }
        line = joined_;
        return true;
    }

private:
    // A line ends at CR or LF, and CR LF counts as one break. The last line may have no break at
    // all, which leaves OnlyCrLf as it is. refresh checks the final byte separately.
    std::string_view physical() {
        // A plain loop: find_first_of calls memchr for every byte.
        std::size_t end = pos_;
        while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n') ++end;
        std::string_view line = text_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size()) {
            bool crlf = text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
            if (!crlf) OnlyCrLf = false;
            pos_ += crlf ? 2 : 1;
        }
        ++lineNo_;
        return Trim(line);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    Integer lineNo_ = 0;
    std::string joined_;
};

struct ParseFailure {
    Integer Line = 0;
    std::string Text;
    std::string Why;
};

// Reads the file's text into the tree. Lenient: lines it cannot read are skipped, with the values of sections it
// cannot use. Strict: false at the first such line, which Failure describes. Clean: nothing was skipped and every
// line ended with CR LF, so that a change may be appended to the text as it is.
bool ParseFile(std::string_view text, std::string_view rootName, RegTree& tree, bool strict, ParseFailure& Failure,
               bool& Clean) {
    // Where value lines go. It is reset by every section header, so after a malformed, foreign or
    // deletion section the following values are skipped.
    RegKey* section = nullptr;
    LineReader lines(text);
    std::string_view l;
    Integer number = 0;
    bool skipped = false;
    // Every skip clears Clean, also in lenient mode. In lenient mode the lambda answers true, and
    // the caller goes on with the next line.
    auto fail = [&](const char* why) {
        skipped = true;
        if (!strict) return true;
        Failure = ParseFailure{number, std::string(l), why};
        return false;
    };
    while (lines.Next(l, number)) {
        if (l.empty() || l[0] == ';') continue;
        if (l[0] == '[') {
            section = nullptr;
            // "[]" is refused: a section needs at least one byte between the brackets.
            if (l.back() != ']' || l.size() < 3) {
                if (!fail("malformed section")) return false;
                continue;
            }
            const bool deletion = l[1] == '-';
            // Example: "[-ROOT\\A]" gives the path "ROOT\\A". The "[-" and "]" are cut off.
            std::string_view path = l.substr(deletion ? 2 : 1, l.size() - (deletion ? 3 : 2));
            // The section's key, made as needed; for a deletion the key found (nullptr when missing) and its parent.
            RegKey* key = &tree.Root;
            RegKey* parent = nullptr;
            std::size_t parts = 0;
            bool otherRoot = false;
            // The first part must be this file's root name. Answering false ends the walk. A
            // deletion walks with find only and never creates keys. Once a part is missing, key
            // stays nullptr.
            ForEachPathPart(path, [&](std::string_view part) {
                if (parts++ == 0) {
                    otherRoot = !SameText(part, rootName);
                    return !otherRoot;
                }
                if (deletion) {
                    parent = key;
                    key = key ? key->find(part) : nullptr;
                } else {
                    key = key->findOrAdd(part);
                }
                return true;
            });
            // parts == 0 happens for a section of backslashes only. "[-ROOT]" would delete the
            // root, which is refused.
            if (parts == 0 || otherRoot || (deletion && parts == 1)) {
                if (!fail(parts == 0  ? "malformed section"
                          : otherRoot ? "section of another root"
                                      : "deletion of the root"))
                    return false;
                continue;
            }
            if (!deletion) {
                section = key;
            } else if (parent && key) {
                // Sibling names are unique under the collation, so the lower bound of the key's
                // own name is its index. The erase drops the whole subtree.
                std::size_t i = parent->lowerBound(key->Name);
                parent->Keys.erase(parent->Keys.begin() + static_cast<std::ptrdiff_t>(i));
            }
            continue;
        }
        if (!section) {
            if (!fail(l[0] == '"' || l[0] == '@' ? "value outside a section" : "unreadable line")) return false;
            continue;
        }
        std::string name;
        std::size_t p = 0;
        bool ok = true;
        // @ is the default value, whose name stays empty.
        if (l[0] == '@') {
            p = 1;
        } else if (l[0] == '"') {
            ok = ParseQuoted(l, p, name);
        } else {
            ok = false;
        }
        while (ok && p < l.size() && IsBlank(l[p])) ++p;
        if (!ok || p >= l.size() || l[p] != '=') {
            if (!fail(l[0] == '"' && !ok ? "unclosed quote" : "unreadable line")) return false;
            continue;
        }
        ++p;
        while (p < l.size() && IsBlank(l[p])) ++p;
        std::string_view rest = l.substr(p);
        // "=-" deletes a value and does nothing when it is missing. This is the form an appended
        // value deletion takes.
        if (rest == "-") {
            auto it = std::find_if(section->Values.begin(), section->Values.end(),
                                   [&](const RegValue& v) { return SameText(v.Name, name); });
            if (it != section->Values.end()) section->Values.erase(it);
            continue;
        }
        std::uint32_t type = 0;
        std::string data;
        if (!ParseData(rest, type, data)) {
            if (!fail("unreadable value data")) return false;
            continue;
        }
        // A name that appears again overrides the earlier line in place. Changes appended to the
        // end of the file therefore win over older text, and the value keeps its first position.
        if (RegValue* v = section->findValue(name)) {
            v->Type = type;
            v->Data = std::move(data);
        } else {
            section->Values.push_back(RegValue{std::move(name), type, std::move(data)});
        }
    }
    // Clean lets refresh mark the file appendable. Any skipped line forces the next write to
    // rewrite the whole file in canonical form.
    Clean = !skipped && lines.OnlyCrLf;
    return true;
}

// Lower-case pairs joined by commas, all on one line. Bytes 0x0a 0xff give "0a,ff". The writer
// never uses backslash continuations.
void AppendHexBytes(std::string& out, std::string_view data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i) out += ',';
        auto b = static_cast<unsigned char>(data[i]);
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0xF];
    }
}

void AppendValueName(std::string& out, std::string_view name) {
    if (name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, name);
    }
}

// Strings are quoted. Integers of exactly 4 bytes become dword: with 8 digits, so 2a 00 00 00
// gives dword:0000002a. Binary becomes hex:. Everything else, expandable strings and integers of
// another size included, becomes hex(n): with its raw bytes, so it reads back unchanged.
void AppendValue(std::string& out, const RegValue& v) {
    AppendValueName(out, v.Name);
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
        // The do-while writes at least one digit, so type 0 gives "hex(0):", which ParseData
        // accepts. Type 0x1f gives "hex(1f):".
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
    // Depth first, with sub-keys in their sorted order, so equal trees always give the same text.
    for (const auto& sub : key.Keys) AppendKey(out, *sub, path + '\\' + sub->Name, false);
}

// The canonical whole-file form, which a rewrite and CanonicalText produce.
std::string FileText(const RegTree& tree, const std::string& rootName) {
    std::string out = "; Varenta registry store";
    out += sLineBreak;
    out += sLineBreak;
    AppendKey(out, tree.Root, rootName, true);
    return out;
}

// "[ROOT\Key\Sub]" or "[-ROOT\Key\Sub]" and a line break: the section an appended change starts.
void AppendSection(std::string& out, const std::string& rootName, const std::vector<std::string>& path, bool deletion) {
    out += deletion ? "[-" : "[";
    out += rootName;
    for (const auto& name : path) {
        out += '\\';
        out += name;
    }
    out += ']';
    out += sLineBreak;
}

// ---------------------------------------------------------------------------------------------------------
// Files

bool WriteAll(int fd, std::string_view data) {
    // A partial write continues from where it stopped, and EINTR retries.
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
    // The temporary name is fixed. Only writers that hold commit's exclusive lock use it, so two
    // of them never write it at once.
    std::string tmp = path + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // fsync before rename, so the renamed file holds its data. The close result counts as well. On
    // failure the temporary file is removed and the old file is left as it was.
    bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

// Appends data to the file, which must still be the one of Ino and Size; on any failure the file is cut back to
// Size, so that no half change stays in it.
bool AppendToFile(const std::string& path, std::uint64_t ino, std::uint64_t size, std::string_view data) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // A file replaced or changed since refresh read it fails this check. Then nothing is written
    // and the result is false. commit then forgets its tree.
    bool ok = fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == ino &&
              static_cast<std::uint64_t>(st.st_size) == size && lseek(fd, 0, SEEK_END) >= 0;
    if (ok) {
        ok = WriteAll(fd, data) && fsync(fd) == 0;
        if (!ok && ftruncate(fd, static_cast<off_t>(size)) != 0) {
            // Nothing more can be done; the lenient reading skips what a half line leaves.
        }
    }
    ok = close(fd) == 0 && ok;
    return ok;
}

// Blocks until the lock is held; false when flock fails.
bool LockFile(int fd, int how) {
    // how is LOCK_SH or LOCK_EX. Only EINTR is retried.
    while (flock(fd, how) != 0)
        if (errno != EINTR) return false;
    return true;
}

class FileLock {
public:
    // fd -1 gives an object that holds nothing and unlocks nothing. refresh uses it when the
    // caller already holds the lock, or when no lock file is open.
    FileLock(int fd, int how) : fd_(fd), held_(fd >= 0 && LockFile(fd, how)) {}
    ~FileLock() {
        if (held_) flock(fd_, LOCK_UN);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_;
    bool held_;
};

// Counts down the writes until the one that must fail. 0 means none fails. It is shared by every
// TRegistryFile of the process.
std::atomic<Integer> g_failWriteAt{0};

// True when the test setter wants this write to fail.
bool WriteFailsNow() {
    // Example after FailWriteAt(2): the first write swaps 2 to 1 and answers false. The second
    // swaps 1 to 0 and answers true. Later writes see 0 and answer false.
    Integer n = g_failWriteAt.load();
    while (n > 0) {
        if (g_failWriteAt.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

[[noreturn]] void RaiseGetFailed(std::string_view name) {
    throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
}
[[noreturn]] void RaiseInvalidType(std::string_view name) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}
[[noreturn]] void RaiseSetFailed(std::string_view name) {
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}

// hex(n) types other than the four known ones answer rdUnknown.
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

// Applies one change to the tree; true when the tree changed, and then its section is in Appended.
bool ApplyChange(RegTree& tree, TRegChange& c, const std::string& rootName, std::string& Appended) {
    c.Done = false;
    switch (c.Kind) {
    case TRegChange::ckCreateKey:
    case TRegChange::ckSetValue: {
        RegKey* key = tree.find(c.Path);
        bool created = false;
        if (!key) {
            // A set without MakeKeys on a missing key is not done. writeValue then raises.
            if (c.Kind == TRegChange::ckSetValue && !c.MakeKeys) return false;
            key = tree.findOrAdd(c.Path);
            created = true;
        }
        c.Done = true;
        bool changed = created;
        RegValue* v = nullptr;
        if (c.Kind == TRegChange::ckSetValue) {
            v = key->findValue(c.Name);
            if (!v) {
                key->Values.push_back(RegValue{c.Name, c.Type, c.Data});
                v = &key->Values.back();
                changed = true;
            } else if (v->Type != c.Type || v->Data != c.Data) {
                v->Type = c.Type;
                v->Data = c.Data;
                changed = true;
            }
        }
        // An unchanged set appends nothing. A batch of only such changes makes commit return true
        // without writing.
        if (!changed) return false;
        std::vector<std::string> stored;
        // Every part exists now, so k is never null. The section names the keys as stored, keeping
        // the case of existing keys.
        RegKey* k = &tree.Root;
        for (const auto& name : c.Path) {
            k = k->find(name);
            stored.push_back(k->Name);
        }
        AppendSection(Appended, rootName, stored, false);
        // CreateKey appends only its section, which findOrAdd brings back when the file is read. A
        // set appends the value's whole line.
        if (v) AppendValue(Appended, *v);
        Appended += sLineBreak;
        return true;
    }
    case TRegChange::ckDeleteKey: {
        // An empty path is the root, which cannot be deleted.
        if (c.Path.empty()) return false;
        std::vector<std::string> parentPath(c.Path.begin(), c.Path.end() - 1);
        RegKey* parent = tree.find(parentPath);
        if (!parent) return false;
        std::size_t i = parent->lowerBound(c.Path.back());
        // A missing key leaves Done false, so TRegistry::DeleteKey answers false.
        if (i >= parent->Keys.size() || !SameText(parent->Keys[i]->Name, c.Path.back())) return false;
        c.Done = true;
        // The section is appended before the erase, while the key still exists.
        AppendSection(Appended, rootName, c.Path, true);
        Appended += sLineBreak;
        parent->Keys.erase(parent->Keys.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    case TRegChange::ckDeleteValue: {
        RegKey* key = tree.find(c.Path);
        if (!key) return false;
        auto it = std::find_if(key->Values.begin(), key->Values.end(),
                               [&](const RegValue& v) { return SameText(v.Name, c.Name); });
        if (it == key->Values.end()) return false;
        c.Done = true;
        AppendSection(Appended, rootName, c.Path, false);
        // The stored name of the value is written, with its case, so "=-" removes it on reading.
        AppendValueName(Appended, it->Name);
        Appended += "=-";
        Appended += sLineBreak;
        Appended += sLineBreak;
        key->Values.erase(it);
        return true;
    }
    }
    // Reached only by a Kind outside the enum.
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TRegistryFile

ERegistryFileError::ERegistryFileError(std::string FileName_, Integer Line_, std::string LineText_, std::string Why)
    : ERegistryException(Line_ > 0 ? "Cannot read registry file '" + FileName_ + "', line " + std::to_string(Line_) +
                                         " (" + Why + "): " + LineText_
                                   : "Cannot read registry file '" + FileName_ + "': " + Why),
      FileName(std::move(FileName_)), Line(Line_), LineText(std::move(LineText_)) {}

TRegChange TRegChange::CreateKey(std::vector<std::string> Path) {
    TRegChange c;
    c.Kind = ckCreateKey;
    c.Path = std::move(Path);
    return c;
}

TRegChange TRegChange::DeleteKey(std::vector<std::string> Path) {
    TRegChange c;
    c.Kind = ckDeleteKey;
    c.Path = std::move(Path);
    return c;
}

// With MakeKeys false, a missing key makes the change not done instead of creating the key.
TRegChange TRegChange::SetValue(std::vector<std::string> Path, std::string Name, std::uint32_t Type, std::string Data,
                                bool MakeKeys) {
    TRegChange c;
    c.Kind = ckSetValue;
    c.Path = std::move(Path);
    c.Name = std::move(Name);
    c.Type = Type;
    c.Data = std::move(Data);
    c.MakeKeys = MakeKeys;
    return c;
}

TRegChange TRegChange::DeleteValue(std::vector<std::string> Path, std::string Name) {
    TRegChange c;
    c.Kind = ckDeleteValue;
    c.Path = std::move(Path);
    c.Name = std::move(Name);
    return c;
}

// The lock file's words: the change counter, and the data file (inode and size) as the last rewrite left it.
struct TRegistryFile::TLockHeader {
    std::uint64_t Generation = 0;
    std::uint64_t BaseIno = 0;
    std::uint64_t BaseSize = 0;
};

TRegistryFile::TRegistryFile(std::string FileName, std::string RootName, TRegReadMode Mode)
    : fileName_(std::move(FileName)), rootName_(std::move(RootName)), mode_(Mode) {}

TRegistryFile::~TRegistryFile() {
    // Only the process that opened the descriptor closes it. A copy a forked child inherited is
    // left alone.
    if (lockFd_ >= 0 && lockPid_ == getpid()) close(lockFd_);
}

void TRegistryFile::FailWriteAt(Integer N) {
    // N of 0 or less turns injected failures off.
    g_failWriteAt.store(N > 0 ? N : 0);
}

// Exclusive locks taken by commit so far. WriteCount counts write attempts, injected failures
// included.
Integer TRegistryFile::LockCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return locks_;
}

Integer TRegistryFile::WriteCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

// Create asks for a writable lock file and makes it if missing. Without Create, a read-only
// descriptor is enough for shared locks. A read-only descriptor is replaced when Create is asked.
// A lock path that is not a regular file answers false.
bool TRegistryFile::openLock(bool Create) {
    // A forked child shares the parent's open lock file, and with it the lock: it needs its own.
    if (lockFd_ >= 0 && lockPid_ != getpid()) lockFd_ = -1;
    if (lockFd_ >= 0 && (lockWritable_ || !Create)) return true;
    std::string path = fileName_ + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (Create ? O_CREAT : 0), 0600);
    bool writable = fd >= 0;
    // Readers of a store they may not change still share the lock.
    if (fd < 0 && !Create) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = fd;
    lockPid_ = getpid();
    lockWritable_ = writable;
    return true;
}

// Device, inode, size and modification time tell whether another program changed the data file.
// Generation catches every commit of the store, even when the file's stat looks the same. A
// missing file answers Exists false with zero fields.
TRegistryFile::TIdentity TRegistryFile::currentIdentity() {
    TIdentity id;
    struct stat st {};
    if (stat(fileName_.c_str(), &st) == 0) {
        id.Exists = true;
        id.Dev = static_cast<std::uint64_t>(st.st_dev);
        id.Ino = static_cast<std::uint64_t>(st.st_ino);
        id.Size = static_cast<std::uint64_t>(st.st_size);
        id.MtimeNs = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
        // Not a file: never equal to a real identity.
        if (!S_ISREG(st.st_mode)) id.MtimeNs = ~std::uint64_t{0};
    } else if (errno != ENOENT) {
        id.Exists = true;
        id.MtimeNs = ~std::uint64_t{0};
    }
    // No lock file yet means generation 0, as in a store that was never written.
    if (openLock(false)) {
        TLockHeader h;
        if (pread(lockFd_, &h, sizeof h, 0) == static_cast<ssize_t>(sizeof h)) id.Generation = h.Generation;
    }
    return id;
}

bool TRegistryFile::refresh(bool Locked) {
    TIdentity now = currentIdentity();
    // Unchanged since the last read: a strict error is thrown again, and a lenient failure answers
    // false again, without reading.
    if (tree_ && now == identity_) {
        if (error_) throw *error_;
        return readable_;
    }
    // Read again, with the lock shared (unless it is held already), so that a change is seen whole or not at all.
    FileLock shared(Locked ? -1 : lockFd_, LOCK_SH);
    // The file may have changed between the first look and taking the lock. The identity taken
    // under the lock is the one the tree matches.
    if (shared.Held()) now = currentIdentity();
    forget();
    // A missing file (ENOENT) leaves why empty and text empty, so the store reads as an empty
    // tree.
    tree_ = std::make_unique<RegTree>();
    identity_ = now;
    std::string why;
    std::string text;
    int fd = open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) why = std::strerror(errno);
    } else {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = "not a regular file";
        } else {
            // The size only sizes the buffer. The loop reads to end of file even if the file grew.
            text.reserve(static_cast<std::size_t>(st.st_size));
            char buf[65536];
            for (;;) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) {
                    text.append(buf, static_cast<std::size_t>(n));
                } else if (n == 0) {
                    break;
                } else if (errno != EINTR) {
                    why = std::strerror(errno);
                    break;
                }
            }
        }
        close(fd);
    }
    // In lenient mode a failed read keeps an empty tree, answers false and stores the identity, so
    // later calls answer false until the file changes. commit refuses to write over such a file.
    if (!why.empty()) {
        readable_ = false;
        if (mode_ == rmStrict) {
            error_ = std::make_unique<ERegistryFileError>(fileName_, 0, std::string(), why);
            throw *error_;
        }
        return false;
    }
    ParseFailure failure;
    bool clean = false;
    if (!ParseFile(text, rootName_, *tree_, mode_ == rmStrict, failure, clean)) {
        // Nothing of a refused file is used.
        tree_ = std::make_unique<RegTree>();
        error_ = std::make_unique<ERegistryFileError>(fileName_, failure.Line, failure.Text, failure.Why);
        throw *error_;
    }
    // An appended change must start on its own line, so the text has to end with a line break. An
    // empty text passes, but a missing file still forces a rewrite in write.
    appendable_ = clean && (text.empty() || text.back() == '\n');
    return true;
}

void TRegistryFile::forget() {
    // With tree_ null, the next refresh reads the file again whatever its identity.
    tree_.reset();
    identity_ = TIdentity();
    error_.reset();
    readable_ = true;
    appendable_ = false;
}

// Needs commit's exclusive lock, a writable lock descriptor and tree_ already holding the changes.
// Appended is what the changes add, used only when the file is appended to.
bool TRegistryFile::write(const std::string& Appended, bool Rewrite) {
    TLockHeader h;
    if (pread(lockFd_, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) h = TLockHeader();
    // Appending needs a file in the store's form (one with lines the store skips or other line breaks is put into
    // that form first) and an appended part no larger than the rest. The rest is what the last rewrite left, or
    // the whole file when another program wrote it.
    if (h.BaseIno != identity_.Ino || h.BaseSize > identity_.Size) {
        h.BaseIno = identity_.Ino;
        h.BaseSize = identity_.Size;
    }
    // Example with a base of 1000 bytes and a file of 1600: appending 300 gives 600 + 300 = 900,
    // so it is appended. Appending 500 gives 1100, so the file is rewritten. A file thus stays
    // within twice its last rewrite.
    if (!identity_.Exists || !appendable_ || identity_.Size - h.BaseSize + Appended.size() > h.BaseSize) Rewrite = true;
    ++writes_;
    // An injected failure comes before the file is touched. commit then forgets the tree, which
    // holds changes the file lacks.
    if (WriteFailsNow()) return false;
    if (Rewrite) {
        if (!ReplaceFile(fileName_, FileText(*tree_, rootName_))) return false;
    } else if (!AppendToFile(fileName_, identity_.Ino, identity_.Size, Appended)) {
        return false;
    }
    struct stat st {};
    // A rewrite has a new inode and size, which the header must record.
    if (stat(fileName_.c_str(), &st) != 0) return false;
    // Every successful write raises the counter, so other processes see the change in
    // currentIdentity.
    ++h.Generation;
    if (Rewrite) {
        h.BaseIno = static_cast<std::uint64_t>(st.st_ino);
        h.BaseSize = static_cast<std::uint64_t>(st.st_size);
    }
    if (pwrite(lockFd_, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
        // The change is in the file; only the kept tree can no longer be trusted.
        forget();
        return true;
    }
    // Taken while still under commit's lock, so the next refresh keeps this tree, which already
    // holds the changes. Both write forms end in a line break, so the file stays appendable.
    identity_ = currentIdentity();
    appendable_ = true;
    return true;
}

// False after a lenient read that failed. Strict failures throw ERegistryFileError.
bool TRegistryFile::Refresh() {
    std::lock_guard<std::mutex> lock(mutex_);
    return refresh(false);
}

bool TRegistryFile::KeyExists(const std::vector<std::string>& Path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The refresh result is not used. An unreadable lenient file answers from its empty tree.
    refresh(false);
    return tree_->find(Path) != nullptr;
}

// Stored gets the names as the file has them, case included. An empty Path answers true with an
// empty Stored, the root.
bool TRegistryFile::StoredPath(const std::vector<std::string>& Path, std::vector<std::string>& Stored) {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh(false);
    Stored.clear();
    RegKey* key = &tree_->Root;
    for (const auto& name : Path) {
        key = key->find(name);
        if (!key) {
            Stored.clear();
            return false;
        }
        Stored.push_back(key->Name);
    }
    return true;
}

bool TRegistryFile::HasSubKeys(const std::vector<std::string>& Path) {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh(false);
    RegKey* key = tree_->find(Path);
    return key && !key->Keys.empty();
}

// Sub-key names come in collation order, value names in creation order. Names is empty and the
// result false when the key is missing.
bool TRegistryFile::names(const std::vector<std::string>& Path, bool SubKeys, std::vector<std::string>& Names) {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh(false);
    Names.clear();
    RegKey* key = tree_->find(Path);
    if (!key) return false;
    if (SubKeys) {
        Names.reserve(key->Keys.size());
        for (const auto& sub : key->Keys) Names.push_back(sub->Name);
    } else {
        Names.reserve(key->Values.size());
        for (const auto& v : key->Values) Names.push_back(v.Name);
    }
    return true;
}

bool TRegistryFile::KeyNames(const std::vector<std::string>& Path, std::vector<std::string>& Names) {
    return names(Path, true, Names);
}

bool TRegistryFile::ValueNames(const std::vector<std::string>& Path, std::vector<std::string>& Names) {
    return names(Path, false, Names);
}

bool TRegistryFile::ReadValue(const std::vector<std::string>& Path, std::string_view Name, std::uint32_t& Type,
                              std::string& Data) {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh(false);
    RegKey* key = tree_->find(Path);
    RegValue* v = key ? key->findValue(Name) : nullptr;
    if (!v) return false;
    Type = v->Type;
    Data = v->Data;
    return true;
}

// Only key names are checked. A backslash would split a section path, a control byte would break a
// line, and ForEachPathPart would drop an empty name on reading. Value names are quoted and
// escaped, so they need no check.
bool TRegistryFile::Apply(std::vector<TRegChange>& Changes) {
    // A name the file's syntax cannot carry refuses the batch before anything changes.
    for (const auto& c : Changes)
        for (const auto& name : c.Path)
            if (name.empty() || std::any_of(name.begin(), name.end(),
                                            [](char ch) { return ch == '\\' || static_cast<unsigned char>(ch) < ' '; }))
                return false;
    return commit(&Changes);
}

// The change is moved in and back out, so the caller sees Done.
bool TRegistryFile::Apply(TRegChange& Change) {
    std::vector<TRegChange> one;
    one.push_back(std::move(Change));
    bool ok = Apply(one);
    Change = std::move(one.front());
    return ok;
}

// No changes: commit always writes, and it rewrites the file in canonical form. It still fails
// when the file cannot be read.
bool TRegistryFile::Compact() {
    return commit(nullptr);
}

// Order: process mutex, lock file, exclusive flock, reading the file again under the lock,
// changes, write. The reading makes changes of other processes part of the written tree.
bool TRegistryFile::commit(std::vector<TRegChange>* Changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!openLock(true)) return false;
    FileLock exclusive(lockFd_, LOCK_EX);
    if (!exclusive.Held()) return false;
    ++locks_;
    // The file as it is now; a file that cannot be read is never replaced by one holding only these changes.
    if (!refresh(true)) return false;
    std::string appended;
    bool changed = !Changes;
    if (Changes) {
        try {
            // ApplyChange comes before || so every change of the batch is applied, even once
            // changed is true.
            for (auto& c : *Changes) changed = ApplyChange(*tree_, c, rootName_, appended) || changed;
        } catch (...) {
            // An exception can leave the tree half changed. Forgetting it makes the next read use
            // the file.
            forget();
            throw;
        }
    }
    if (!changed) return true;
    if (write(appended, !Changes)) return true;
    // The tree holds changes the file lacks, so it is dropped.
    forget();
    return false;
}

// The text Compact would write for the file as it is now.
std::string TRegistryFile::CanonicalText() {
    std::lock_guard<std::mutex> lock(mutex_);
    refresh(false);
    return FileText(*tree_, rootName_);
}

// ---------------------------------------------------------------------------------------------------------
// Store directory

namespace detail {
void FreeRegistryState() {
    // Called by FinalizeModule. It drops the directory setting and every file of the process.
    g_store.Free();
}
} // namespace detail

void SetRegistryStoreDirectory(std::string Dir) {
    while (Dir.size() > 1 && Dir.back() == '/') Dir.pop_back();
    auto& st = g_store.Get();
    // Declared before the lock, so the old files are destroyed after the lock is released.
    std::map<std::string, std::shared_ptr<TRegistryFile>> dropped;
    std::lock_guard<std::mutex> lock(st.m);
    st.dir = std::move(Dir);
    // Files of the old folder are no longer asked for.
    dropped.swap(st.files);
}

std::string RegistryStoreDirectory() {
    auto& st = g_store.Get();
    {
        std::lock_guard<std::mutex> lock(st.m);
        // The default is computed on each call, outside the lock.
        if (!st.dir.empty()) return st.dir;
    }
    return DefaultStoreDirectory();
}

// ---------------------------------------------------------------------------------------------------------
// TRegistry

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value) {
    // The current path belongs to the old root's file, so the key is closed.
    CloseKey();
    rootKey_ = Value;
}

std::shared_ptr<TRegistryFile> TRegistry::file() const {
    // Example with the folder "/tmp/s" and root 0x80000001: the file is
    // "/tmp/s/HKEY_CURRENT_USER.reg". Every file is read leniently. nullptr means no store folder.
    std::string dir = RegistryStoreDirectory();
    if (dir.empty()) return nullptr;
    std::string root = RootName(rootKey_);
    std::string path = dir + "/" + root + ".reg";
    auto& st = g_store.Get();
    std::lock_guard<std::mutex> lock(st.m);
    auto& f = st.files[path];
    if (!f) f = std::make_shared<TRegistryFile>(path, root, rmLenient);
    return f;
}

bool TRegistry::modify(TRegChange& Change) {
    auto f = file();
    // The folder is made only for changes. Reads of a missing store see an empty tree.
    if (!f || !MakeDirectories(RegistryStoreDirectory())) return false;
    return f->Apply(Change);
}

// A leading backslash starts at the root; otherwise the path is relative to the current key. With
// current [A], "B\\C" gives [A, B, C] and "\\B" gives [B]. A control byte refuses the whole key.
bool TRegistry::resolve(std::string_view Key, std::vector<std::string>& Path) const {
    Path.clear();
    if (!Key.empty() && Key[0] == '\\') {
        Key.remove_prefix(1);
    } else {
        Path = current_;
    }
    return ForEachPathPart(Key, [&](std::string_view part) {
        // A control byte would break the file's line structure.
        for (char c : part)
            if (static_cast<unsigned char>(c) < ' ') return false;
        Path.emplace_back(part);
        return true;
    });
}

bool TRegistry::OpenKey(std::string_view Key, bool CanCreate) {
    std::vector<std::string> path;
    if (!resolve(Key, path)) return false;
    auto f = file();
    if (!f) return false;
    std::vector<std::string> stored;
    // Also the path of a key that already exists, so that case differences resolve to the stored
    // names.
    if (!f->StoredPath(path, stored)) {
        if (!CanCreate) return false;
        TRegChange create = TRegChange::CreateKey(path);
        if (!modify(create)) return false;
        // Removed again at once by someone else: not opened.
        if (!f->StoredPath(path, stored)) return false;
    }
    // The names as stored, so that CurrentPath shows their case.
    current_ = std::move(stored);
    currentPath_.clear();
    for (const auto& name : current_) {
        if (!currentPath_.empty()) currentPath_ += '\\';
        currentPath_ += name;
    }
    // OpenKey always opens for writing; OpenKeyReadOnly sets this after it.
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view Key) {
    // readOnly_ makes DeleteValue and the Write methods refuse.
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
    if (!resolve(Key, path)) return false;
    auto f = file();
    return f && f->KeyExists(path);
}

bool TRegistry::DeleteKey(std::string_view Key) {
    std::vector<std::string> path;
    // An empty path, the root, is refused. A missing key leaves Done false, so the answer is
    // false.
    if (!resolve(Key, path) || path.empty()) return false;
    TRegChange c = TRegChange::DeleteKey(std::move(path));
    return modify(c) && c.Done;
}

namespace {
// EndUpdate runs also when Add throws, so the list is not left updating.
void FillList(TStringList& Strings, const std::vector<std::string>& Names) {
    Strings.BeginUpdate();
    try {
        Strings.Clear();
        for (const auto& name : Names) Strings.Add(name);
    } catch (...) {
        Strings.EndUpdate();
        throw;
    }
    Strings.EndUpdate();
}
} // namespace

void TRegistry::GetKeyNames(TStringList& Strings) {
    std::vector<std::string> names;
    // A missing key or store gives no names, so the list is cleared.
    if (auto f = file()) f->KeyNames(current_, names);
    FillList(Strings, names);
}

void TRegistry::GetValueNames(TStringList& Strings) {
    std::vector<std::string> names;
    if (auto f = file()) f->ValueNames(current_, names);
    FillList(Strings, names);
}

bool TRegistry::HasSubKeys() {
    auto f = file();
    return f && f->HasSubKeys(current_);
}

// An empty Name reads the default value. The answer is false when there is no store or no such key
// or value.
bool TRegistry::readValue(std::string_view Name, std::uint32_t& Type, std::string& Data) const {
    auto f = file();
    return f && f->ReadValue(current_, Name, Type, Data);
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
    // -1 when the value is missing.
    return readValue(Name, type, data) ? static_cast<Integer>(data.size()) : -1;
}

bool TRegistry::DeleteValue(std::string_view Name) {
    if (readOnly_) return false;
    TRegChange c = TRegChange::DeleteValue(current_, std::string(Name));
    return modify(c) && c.Done;
}

std::string TRegistry::ReadString(std::string_view Name) {
    std::uint32_t type = 0;
    std::string data;
    // A missing value gives an empty string and raises nothing, unlike the integer and binary
    // readers. Expandable strings come back unexpanded.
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
    // The 4 bytes are little-endian. WriteInteger of -1 stores ff ff ff ff, which gives 0xFFFFFFFF
    // here before the cast to Integer.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    return static_cast<Integer>(v);
}

bool TRegistry::ReadBool(std::string_view Name) {
    return ReadInteger(Name) != 0;
}

// The 8-byte binary form that floats, date-times and currencies share, copied in the machine's
// byte order.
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
    // Binary and any unknown hex(n) type are accepted. The buffer must hold the whole value. An
    // empty value needs no buffer.
    if (type == kRegString || type == kRegExpandString || type == kRegInteger) RaiseInvalidType(Name);
    if (BufSize < 0 || data.size() > static_cast<std::size_t>(BufSize) || (!data.empty() && !Buffer))
        RaiseGetFailed(Name);
    if (!data.empty()) std::memcpy(Buffer, data.data(), data.size());
    return static_cast<Integer>(data.size());
}

void TRegistry::writeValue(std::string_view Name, std::uint32_t Type, std::string Data) {
    if (readOnly_) RaiseSetFailed(Name);
    // A key deleted since it was opened is not brought back by a late write.
    TRegChange c = TRegChange::SetValue(current_, std::string(Name), Type, std::move(Data), false);
    // modify fails when there is no store folder, the file cannot be read, a key name is refused
    // or the write fails. Done is false when the key is missing.
    if (!modify(c) || !c.Done) RaiseSetFailed(Name);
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
    // 42 gives bytes 2a 00 00 00, written as dword:0000002a.
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    writeValue(Name, kRegInteger, std::move(data));
}

void TRegistry::WriteBool(std::string_view Name, bool Value) {
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteFloat(std::string_view Name, double Value) {
    // Stored as 8 binary bytes, which ReadFloat reads back through readBinary8.
    WriteBinaryData(Name, &Value, sizeof Value);
}

void TRegistry::WriteDateTime(std::string_view Name, TDateTime Value) {
    WriteFloat(Name, Value);
}

void TRegistry::WriteCurrency(std::string_view Name, Currency Value) {
    // The raw 64-bit value, which ReadCurrency turns back with FromRaw.
    WriteBinaryData(Name, &Value.Raw, sizeof Value.Raw);
}

void TRegistry::WriteBinaryData(std::string_view Name, const void* Buffer, Integer BufSize) {
    // BufSize 0 writes an empty binary value ("hex:" with no bytes), and Buffer may then be null.
    if (BufSize < 0 || (BufSize > 0 && !Buffer)) RaiseSetFailed(Name);
    std::string data;
    if (BufSize > 0) data.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(BufSize));
    writeValue(Name, kRegBinary, std::move(data));
}

} // namespace plat
