// The tool's settings file.
#include "host/Settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "host/CommandLine.h"
#include "host/ScriptOutput.h"
#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"

namespace varenta {

namespace {

// Load strips this from the very start of the file and sets FByteOrderMark; Text writes it back
// first, so a saved file keeps the mark it was read with.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// This one section is applied and captured through the ServerOptions table and the
// IIBServerOptions interface, not through a property bag.
constexpr const char* ServerOptionsSection = "IBServerOptions";
// Past this a settings file is no settings file; the limit keeps a wrong path from filling the memory.
constexpr std::size_t MaxFileSize = 16 * 1024 * 1024;

// Strips spaces and tabs only, never CR or LF; an all-blank view gives an empty one. Example: "  a
// b\t" gives "a b".
std::string_view Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// ASCII-only lowering: bytes outside A..Z, including those of multibyte characters, compare as
// they are.
char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names of sections and properties ignore ASCII case, as the controls' bags do.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

// Accepts an optional leading minus and then only digits: no plus sign, no spaces. Value is left
// untouched on false. Example: "2147483648" fits the int64 but fails the INT32_MAX check, while
// "-2147483648" passes.
bool IsDecimal(std::string_view s, std::int32_t& Value) {
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    // Ten digits at most: 9999999999 still fits the int64 accumulator, so the loop below cannot
    // overflow before the range check.
    if (s.empty() || s.size() > 10) return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

// Unlike Trimmed, counts CR and LF as blank, because it is given raw lines that still carry their
// line end.
bool IsBlank(std::string_view Raw) {
    return Raw.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool HoldsLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// A value as the file gives it: true and false as Booleans, decimal integers as integers, anything else as the
// text it is. The control converts to the property's type and refuses what does not fit.
kt::OleVariant TypedValue(const std::string& Value) {
    // Trimmed only for the tests, and case matters: " 12 " gives I4 12, "True" and "12a" stay
    // text.
    const std::string_view t = Trimmed(Value);
    std::int32_t number = 0;
    if (t == "true") return kt::OleVariant::Bool(true);
    if (t == "false") return kt::OleVariant::Bool(false);
    if (IsDecimal(t, number)) return kt::OleVariant::I4(number);
    // The untrimmed Value, so leading and trailing spaces reach the control as part of the text.
    return kt::OleVariant::Text(Value);
}

// A saved value as the file writes it; false for a type a settings file cannot hold.
bool ValueText(const VARIANT& Value, std::string& Text) {
    // Only Booleans, 16- and 32-bit integers and texts have a written form; any other type, such
    // as VT_R8, gives false and the caller warns and skips it.
    switch (Value.vt) {
    case VT_BOOL:
        // Any nonzero VARIANT_BOOL is written as true.
        Text = Value.boolVal ? "true" : "false";
        return true;
    case VT_I2:
        Text = std::to_string(Value.iVal);
        return true;
    case VT_I4:
        Text = std::to_string(Value.lVal);
        return true;
    case VT_BSTR:
        Text = kt::FromBstr(Value.bstrVal);
        return true;
    default:
        return false;
    }
}

// The cast to unsigned makes a failure code show its top bit as hex, e.g. "0x80004005" for E_FAIL,
// rather than a minus sign.
std::string HexCode(HRESULT Code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(Code));
    return text;
}

// What a refusal says: the member's own text, else a text for the code the conversion gave.
std::string RefusalText(HRESULT Code, const std::string& Description) {
    std::string text = Description;
    // An empty Description falls back to a text chosen by the code. Example: DISP_E_OVERFLOW with
    // no text gives "out of the property's range (0x...)" with the code's hex.
    if (text.empty()) {
        if (Code == DISP_E_TYPEMISMATCH)
            text = "not a value of the property's type";
        else if (Code == DISP_E_OVERFLOW)
            text = "out of the property's range";
        else
            text = "refused";
    }
    return text + " (" + HexCode(Code) + ")";
}

// Cleared before a call whose failure is read back, so that an older error's text is not taken for its.
void ClearErrorInfo() {
    ktSetErrorInfo(0, nullptr);
}

// Example: section Tool, name Depth, value "x" gives "settings: [Tool] Depth=x refused: " followed
// by the reason.
std::string RefusedWarning(const std::string& Section, const std::string& Name, const std::string& Value,
                           const std::string& Reason) {
    return "settings: [" + Section + "] " + Name + "=" + Value + " refused: " + Reason;
}

std::string UnknownWarning(const std::string& Section, const std::string& Name) {
    return "settings: unknown entry [" + Section + "] " + Name;
}

// What a control's bag holds now: its names in order, with the values.
struct TSavedBag {
    std::vector<std::pair<std::string, kt::OleVariant>> Values;

    // Linear, case-blind, first match; null when the control saved no such name, which ApplyTo
    // reports as an unknown entry.
    const kt::OleVariant* Find(const std::string& Name) const {
        for (const auto& [name, value] : Values)
            if (SameName(name, Name)) return &value;
        return nullptr;
    }
};

// Saves Control into a memory bag; false with Error set when it cannot.
bool SaveBag(IPersistPropertyBag* Persist, TSavedBag& Saved, std::string& Error) {
    // Cleared once for all three steps, so the text taken on failure belongs to whichever step
    // failed.
    ClearErrorInfo();
    kt::ComPtr<IPropertyBag> bag;
    HRESULT hr = ktCreateMemoryPropertyBag(bag.Receive());
    // Each step runs only when the one before succeeded, so hr ends as the first failure. Save is
    // asked for all properties (third argument TRUE) and leaves the dirty flag alone (second
    // FALSE).
    if (SUCCEEDED(hr)) hr = Persist->Save(bag.Get(), FALSE, TRUE);
    BSTR names = nullptr;
    if (SUCCEEDED(hr)) hr = ktPropertyBagNames(bag.Get(), &names);
    if (FAILED(hr)) {
        Error = kt::TakeErrorInfoText();
        if (Error.empty()) Error = "cannot save the control's settings";
        Error += " (" + HexCode(hr) + ")";
        return false;
    }
    // The name list is converted before it is freed; names is only read after every step has
    // succeeded.
    const std::string list = kt::FromBstr(names);
    ktSysFreeString(names);
    std::size_t start = 0;
    // Splits on CR LF and skips empty items. Example: "A\r\nB\r\n" gives A, then B; start then
    // passes the end and the loop stops.
    while (start < list.size()) {
        std::size_t end = list.find("\r\n", start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 2;
        if (name.empty()) continue;
        kt::OleVariant value;
        BSTR key = kt::ToBstr(name);
        // A listed name that cannot be read back is dropped without a warning, so ApplyTo later
        // reports it as unknown.
        hr = bag->Read(key, &value.Get(), nullptr);
        ktSysFreeString(key);
        if (SUCCEEDED(hr)) Saved.Values.emplace_back(name, std::move(value));
    }
    return true;
}

// A null Control, or one without the interface, gives an empty pointer, which every caller checks.
kt::ComPtr<IPersistPropertyBag> PersistOf(IUnknown* Control) {
    kt::ComPtr<IPersistPropertyBag> persist;
    if (Control) Control->QueryInterface(IID_IPersistPropertyBag, persist.ReceiveVoid());
    return persist;
}

// The error log a control reports refused values to: each becomes a warning naming the line it came from.
class TSettingsErrorLog final : public IErrorLog {
public:
    // Keeps references, not copies: the section, the values and Warn must outlive the object,
    // which ApplyTo ensures by keeping all of them on its stack across the Load call.
    TSettingsErrorLog(const std::string& Section, const std::vector<std::pair<std::string, std::string>>& Values,
                      const std::function<void(const std::string&)>& Warn)
        : section_(Section), values_(Values), warn_(Warn) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IErrorLog) return E_NOINTERFACE;
        *ppv = static_cast<IErrorLog*>(this);
        return S_OK;
    }
    // Lives on the caller's stack for the one Load it is lent to.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    // Reports one refused property as a warning; the value shown is looked up among the values the
    // bag was given, and stays empty if the control names a property it was not given.
    HRESULT AddError(LPCOLESTR pszPropName, EXCEPINFO* pExcepInfo) override {
        const std::string name = kt::FromOle(pszPropName);
        std::string value;
        for (const auto& [n, v] : values_)
            if (SameName(n, name)) value = v; // the last one is what the bag held
        // Without an EXCEPINFO the code is E_FAIL and the description empty, so RefusalText falls
        // back to "refused".
        const HRESULT code = pExcepInfo ? pExcepInfo->scode : E_FAIL;
        const std::string description = pExcepInfo ? kt::FromBstr(pExcepInfo->bstrDescription) : "";
        if (warn_) warn_(RefusedWarning(section_, name, value, RefusalText(code, description)));
        return S_OK;
    }

private:
    const std::string& section_;
    const std::vector<std::pair<std::string, std::string>>& values_;
    const std::function<void(const std::string&)>& warn_;
};

// The six server options, read and written through their interface.
struct TServerOption {
    const char* Name;
    VARTYPE Type;
    HRESULT (*Put)(varentax::IIBServerOptions*, const VARIANT&);
    HRESULT (*Get)(varentax::IIBServerOptions*, kt::OleVariant&);
};

// Table order is the order in which CaptureServerOptions adds names to a new section.
const TServerOption ServerOptions[] = {
    {"SQLServerVersion", VT_I4,
     [](varentax::IIBServerOptions* o, const VARIANT& v) {
         // The raw integer is cast to the enumeration without a range check here; whether it is
         // accepted is up to put_SQLServerVersion.
         return o->put_SQLServerVersion(static_cast<varentax::EIBSQLServerVersionType>(v.lVal));
     },
     [](varentax::IIBServerOptions* o, kt::OleVariant& out) {
         // Initialised so that out holds a defined value even when the get fails;
         // CaptureServerOptions discards it in that case.
         varentax::EIBSQLServerVersionType v{};
         const HRESULT hr = o->get_SQLServerVersion(&v);
         out = kt::OleVariant::I4(static_cast<std::int32_t>(v));
         return hr;
     }},
    {"SqlDialect", VT_I4, [](varentax::IIBServerOptions* o, const VARIANT& v) { return o->put_SqlDialect(v.lVal); },
     [](varentax::IIBServerOptions* o, kt::OleVariant& out) {
         std::int32_t v = 0;
         const HRESULT hr = o->get_SqlDialect(&v);
         out = kt::OleVariant::I4(static_cast<std::int32_t>(v));
         return hr;
     }},
    {"DbCharsetCompare", VT_BOOL,
     [](varentax::IIBServerOptions* o, const VARIANT& v) { return o->put_DbCharsetCompare(v.boolVal); },
     [](varentax::IIBServerOptions* o, kt::OleVariant& out) {
         VARIANT_BOOL v = VARIANT_FALSE;
         const HRESULT hr = o->get_DbCharsetCompare(&v);
         out = kt::OleVariant::Bool(v != VARIANT_FALSE);
         return hr;
     }},
    {"FldCharsetCompare", VT_BOOL,
     [](varentax::IIBServerOptions* o, const VARIANT& v) { return o->put_FldCharsetCompare(v.boolVal); },
     [](varentax::IIBServerOptions* o, kt::OleVariant& out) {
         VARIANT_BOOL v = VARIANT_FALSE;
         const HRESULT hr = o->get_FldCharsetCompare(&v);
         out = kt::OleVariant::Bool(v != VARIANT_FALSE);
         return hr;
     }},
    {"UpdateDescriptionMode", VT_I4,
     [](varentax::IIBServerOptions* o, const VARIANT& v) {
         return o->put_UpdateDescriptionMode(static_cast<varentax::EUpdateDescriptionType>(v.lVal));
     },
     [](varentax::IIBServerOptions* o, kt::OleVariant& out) {
         varentax::EUpdateDescriptionType v{};
         const HRESULT hr = o->get_UpdateDescriptionMode(&v);
         out = kt::OleVariant::I4(static_cast<std::int32_t>(v));
         return hr;
     }},
    {"ModifySystemTables", VT_BOOL,
     [](varentax::IIBServerOptions* o, const VARIANT& v) { return o->put_ModifySystemTables(v.boolVal); },
     [](varentax::IIBServerOptions* o, kt::OleVariant& out) {
         VARIANT_BOOL v = VARIANT_FALSE;
         const HRESULT hr = o->get_ModifySystemTables(&v);
         out = kt::OleVariant::Bool(v != VARIANT_FALSE);
         return hr;
     }},
};

// True with the whole file in Text; false only when the file does not exist; every other failure
// throws EHostUsageError, and each path closes fd.
bool ReadWholeFile(const std::string& Path, std::string& Text) {
    // Without waiting: a FIFO would block the open until someone writes to it.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A missing file is not an error: Load then returns default settings, as if the file were
        // empty.
        if (errno == ENOENT) return false;
        throw EHostUsageError(Path + ": cannot read the settings file: " + std::strerror(errno));
    }
    struct stat st {};
    // Refuses directories, FIFOs and devices after opening, so only a regular file is ever read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EHostUsageError(Path + ": cannot read the settings file: not a regular file");
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than taken as failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it.
            const int error = errno;
            ::close(fd);
            throw EHostUsageError(Path + ": cannot read the settings file: " + std::strerror(error));
        }
        if (n == 0) break;
        Text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each append, so at most MaxFileSize plus one buffer's worth is held before
        // the throw.
        if (Text.size() > MaxFileSize) {
            ::close(fd);
            throw EHostUsageError(Path + ": the settings file is too large");
        }
    }
    ::close(fd);
    return true;
}

} // namespace

// Keeps every line's raw text beside its parsed name and value, so Text can write the file back
// byte for byte. The first element of FSections holds the lines before any header; the test for
// size() == 1 below and the loops starting at index 1 rely on that.
THostSettings THostSettings::Load(const std::string& Path) {
    THostSettings settings;
    std::string text;
    if (!ReadWholeFile(Path, text)) return settings;
    std::string_view rest = text;
    if (rest.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        settings.FByteOrderMark = true;
        rest.remove_prefix(ByteOrderMark.size());
    }
    bool lineEndSeen = false;
    // number counts lines from 1 for the error messages.
    for (std::size_t number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        // raw keeps its LF (and any CR); only the file's last line may lack one.
        const std::string_view raw = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(raw.size());
        std::string_view line = raw;
        // LF first, then one CR, so both "a\n" and "a\r\n" give "a".
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // New lines follow the file's own line ends.
        if (!lineEndSeen && raw.back() == '\n') {
            lineEndSeen = true;
            settings.FLineEnd = line.size() + 2 == raw.size() ? "\r\n" : "\n";
        }
        const std::string_view trimmed = Trimmed(line);
        // An empty Name marks a blank or comment line; ValuesOf skips such lines and ReplaceValues
        // keeps them.
        TLine entry{std::string(raw), {}, {}};
        // Only '#' as the first non-blank byte starts a comment; a line starting with ';' must
        // still hold '=' or it throws.
        if (trimmed.empty() || trimmed.front() == '#') {
            settings.FSections.back().Lines.push_back(std::move(entry));
            continue;
        }
        if (trimmed.front() == '[') {
            // The header must end in ']' with nothing after it; "[]", "[ ]" and "[a] x" all throw.
            const std::string_view name = trimmed.back() == ']' && trimmed.size() > 1
                                              ? Trimmed(trimmed.substr(1, trimmed.size() - 2))
                                              : std::string_view{};
            if (name.empty()) throw EHostUsageError(Path + ":" + std::to_string(number) + ": malformed settings line");
            // The raw header is kept for rewriting. A section name seen twice makes two sections,
            // which ValuesOf reads as one.
            settings.FSections.push_back(TSection{std::string(name), std::string(raw), {}});
            continue;
        }
        // Split at the first '=', so a value may hold more. Example: "Filter=a=b" gives name
        // Filter and value "a=b".
        const std::size_t equals = line.find('=');
        // A value before any section header would belong to no control.
        if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)).empty() ||
            settings.FSections.size() == 1)
            throw EHostUsageError(Path + ":" + std::to_string(number) + ": malformed settings line");
        entry.Name = Trimmed(line.substr(0, equals));
        // The value stays untrimmed; TypedValue trims only for its type tests, and text properties
        // get it as written.
        entry.Value = line.substr(equals + 1);
        settings.FSections.back().Lines.push_back(std::move(entry));
    }
    return settings;
}

// Index 0 is skipped, as it holds no values. All sections of that name are joined in file order,
// and duplicate names are kept.
std::vector<std::pair<std::string, std::string>> THostSettings::ValuesOf(const std::string& Section) const {
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 1; i < FSections.size(); ++i) {
        if (!SameName(FSections[i].Name, Section)) continue;
        for (const TLine& line : FSections[i].Lines)
            if (!line.Name.empty()) values.emplace_back(line.Name, line.Value);
    }
    return values;
}

// Every match is assigned, so the last occurrence wins, as in TSettingsErrorLog::AddError.
bool THostSettings::Find(const std::string& Section, const std::string& Name, std::string& Value) const {
    bool found = false;
    for (const auto& [name, value] : ValuesOf(Section))
        if (SameName(name, Name)) {
            Value = value;
            found = true;
        }
    return found;
}

// Distinct names, case-blind, in file order, each with the spelling it first had.
std::vector<std::string> THostSettings::Sections() const {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < FSections.size(); ++i) {
        bool known = false;
        for (const std::string& name : names) known = known || SameName(name, FSections[i].Name);
        if (!known) names.push_back(FSections[i].Name);
    }
    return names;
}

// Saves the control first to learn which names it knows and which are texts. It then writes the
// known values into a fresh bag and loads that bag with an error log, so unknown names and
// refusals become warnings, not failures.
void THostSettings::ApplyTo(const std::string& Section, IUnknown* Control,
                            const std::function<void(const std::string&)>& Warn) const {
    const auto values = ValuesOf(Section);
    // With no values for the section the control is left untouched and nothing is reported.
    if (values.empty()) return;
    auto warn = [&](const std::string& Text) {
        if (Warn) Warn(Text);
    };
    kt::ComPtr<IPersistPropertyBag> persist = PersistOf(Control);
    if (!persist) {
        warn("settings: [" + Section + "] not loaded: the control keeps no settings");
        return;
    }
    // The names the control knows, and which of them are texts, from what it saves now.
    TSavedBag saved;
    std::string error;
    if (!SaveBag(persist.Get(), saved, error)) {
        warn("settings: [" + Section + "] not loaded: " + error);
        return;
    }
    kt::ComPtr<IPropertyBag> bag;
    if (FAILED(ktCreateMemoryPropertyBag(bag.Receive()))) {
        warn("settings: [" + Section + "] not loaded: out of memory");
        return;
    }
    std::vector<std::pair<std::string, std::string>> loaded;
    for (const auto& [name, value] : values) {
        const kt::OleVariant* current = saved.Find(name);
        if (!current) {
            warn(UnknownWarning(Section, name));
            continue;
        }
        // A text property takes the bytes as they are, so a file named "true" or "12" stays a name.
        kt::OleVariant v = current->Type() == VT_BSTR ? kt::OleVariant::Text(value) : TypedValue(value);
        BSTR key = kt::ToBstr(name);
        const HRESULT hr = bag->Write(key, &v.Get());
        ktSysFreeString(key);
        // A value the bag will not take is left out of loaded, so the error log never names it.
        if (FAILED(hr))
            warn(RefusedWarning(Section, name, value, RefusalText(hr, "")));
        else
            loaded.emplace_back(name, value);
    }
    // Nothing loadable means Load is never called, so the control is not touched.
    if (loaded.empty()) return;
    TSettingsErrorLog log(Section, loaded, Warn);
    ClearErrorInfo();
    // The bag holds only the file's known values, not the control's saved ones.
    const HRESULT hr = persist->Load(bag.Get(), &log);
    if (FAILED(hr)) {
        std::string text = kt::TakeErrorInfoText();
        if (text.empty()) text = "the control refused its settings";
        warn("settings: [" + Section + "] not loaded: " + text + " (" + HexCode(hr) + ")");
    }
}

// Each value is typed as the file gives it, then converted to the option's VARTYPE, and only then
// passed to Put; a failure at either step is one warning, and the remaining options still go on.
void THostSettings::ApplyServerOptions(varentax::IIBServerOptions* Options,
                                       const std::function<void(const std::string&)>& Warn) const {
    if (!Options) return;
    for (const auto& [name, value] : ValuesOf(ServerOptionsSection)) {
        const TServerOption* option = nullptr;
        for (const TServerOption& o : ServerOptions)
            if (SameName(o.Name, name)) option = &o;
        if (!option) {
            if (Warn) Warn(UnknownWarning(ServerOptionsSection, name));
            continue;
        }
        kt::OleVariant converted;
        const kt::OleVariant given = TypedValue(value);
        HRESULT hr = ktVariantChangeType(&converted.Get(), &given.Get(), 0, option->Type);
        std::string description;
        if (SUCCEEDED(hr)) {
            ClearErrorInfo();
            hr = option->Put(Options, converted.Get());
            // The description is read only after a failed Put; a failed conversion leaves it
            // empty, so RefusalText names the conversion's code.
            if (FAILED(hr)) description = kt::TakeErrorInfoText();
        }
        if (FAILED(hr) && Warn)
            Warn(RefusedWarning(ServerOptionsSection, option->Name, value, RefusalText(hr, description)));
    }
}

// Saves the control's bag, turns each value into text and marks the non-text ones as typed;
// ReplaceValues then merges them into the section. error keeps its first text only when the
// control has no IPersistPropertyBag; a failing SaveBag overwrites it.
void THostSettings::Capture(const std::string& Section, IUnknown* Control,
                            const std::function<void(const std::string&)>& Warn) {
    kt::ComPtr<IPersistPropertyBag> persist = PersistOf(Control);
    TSavedBag saved;
    std::string error = "the control keeps no settings";
    if (!persist || !SaveBag(persist.Get(), saved, error)) {
        if (Warn) Warn("settings: [" + Section + "] not saved: " + error);
        return;
    }
    std::vector<TCaptured> captured;
    for (const auto& [name, value] : saved.Values) {
        std::string text;
        if (!ValueText(value.Get(), text)) {
            if (Warn) Warn("settings: [" + Section + "] " + name + " not saved: a settings file cannot hold its type");
            continue;
        }
        // Typed is true for all but texts, so ReplaceValues may compare the old value trimmed.
        captured.push_back({name, std::move(text), value.Type() != VT_BSTR});
    }
    ReplaceValues(Section, captured, Warn);
}

// Reads all six options in table order and records each as typed; an option whose read fails is
// warned about and left out, so ReplaceValues drops its line.
void THostSettings::CaptureServerOptions(varentax::IIBServerOptions* Options,
                                         const std::function<void(const std::string&)>& Warn) {
    if (!Options) return;
    std::vector<TCaptured> captured;
    for (const TServerOption& option : ServerOptions) {
        kt::OleVariant value;
        std::string text;
        ClearErrorInfo();
        const HRESULT hr = option.Get(Options, value);
        if (FAILED(hr) || !ValueText(value.Get(), text)) {
            if (Warn)
                Warn("settings: [" + std::string(ServerOptionsSection) + "] " + option.Name +
                     " not saved: " + RefusalText(hr, kt::TakeErrorInfoText()));
            continue;
        }
        captured.push_back({option.Name, std::move(text), true});
    }
    ReplaceValues(ServerOptionsSection, captured, Warn);
}

// The section's values become Captured: a line whose value is unchanged stays as written, a changed one is
// rewritten in place, a name given twice keeps its first line, names the control did not save go, comments stay,
// new names follow the section's last line. A value holding a line break would split into lines that read back
// as something else, so its old line (if any) stays.
void THostSettings::ReplaceValues(const std::string& Section, const std::vector<TCaptured>& Captured,
                                  const std::function<void(const std::string&)>& Warn) {
    // kept marks values holding a line break, whose old lines stay as they are and which get no
    // new line; written marks names whose first line has already been handled.
    std::vector<bool> kept(Captured.size(), false), written(Captured.size(), false);
    for (std::size_t i = 0; i < Captured.size(); ++i)
        if (HoldsLineBreak(Captured[i].Value)) {
            kept[i] = true;
            if (Warn)
                Warn("settings: [" + Section + "] " + Captured[i].Name + " not saved: its value holds a line break");
        }
    // Index into Captured by case-blind name, or -1.
    auto find = [&](const std::string& Name) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < Captured.size(); ++i)
            if (SameName(Captured[i].Name, Name)) return static_cast<std::ptrdiff_t>(i);
        return -1;
    };
    // New names go into the first section of that name, not into later duplicates.
    TSection* first = nullptr;
    for (std::size_t s = 1; s < FSections.size(); ++s) {
        if (!SameName(FSections[s].Name, Section)) continue;
        if (!first) first = &FSections[s];
        std::vector<TLine> lines;
        for (TLine& line : FSections[s].Lines) {
            if (line.Name.empty()) {
                lines.push_back(std::move(line));
                continue;
            }
            const std::ptrdiff_t i = find(line.Name);
            // A name the control did not save is dropped with its line.
            if (i < 0) continue;
            if (kept[i]) {
                lines.push_back(std::move(line));
                continue;
            }
            // Second and later lines for one name are dropped.
            if (written[i]) continue;
            written[i] = true;
            const TCaptured& c = Captured[i];
            // Example: old " 12" and typed "12" count as the same, so the line stays as written;
            // for a text value " a" against "a" the line is rewritten.
            const bool same = line.Value == c.Value || (c.Typed && Trimmed(line.Value) == c.Value);
            // A rewritten line uses the captured spelling of the name and the file's line end.
            if (!same) line = TLine{c.Name + "=" + c.Value + FLineEnd, c.Name, c.Value};
            lines.push_back(std::move(line));
        }
        FSections[s].Lines = std::move(lines);
    }
    if (!first) {
        // A new section, parted from what comes before it by a blank line.
        const bool empty = FSections.size() == 1 && FSections[0].Lines.empty();
        FSections.push_back(TSection{Section, (empty ? "" : FLineEnd) + "[" + Section + "]" + FLineEnd, {}});
        first = &FSections.back();
    }
    // After the last line that is not blank, so that a blank line before the next section stays there.
    std::size_t at = first->Lines.size();
    while (at > 0 && IsBlank(first->Lines[at - 1].Text)) --at;
    std::vector<TLine> added;
    for (std::size_t i = 0; i < Captured.size(); ++i) {
        if (kept[i] || written[i]) continue;
        const TCaptured& c = Captured[i];
        added.push_back(TLine{c.Name + "=" + c.Value + FLineEnd, c.Name, c.Value});
    }
    first->Lines.insert(first->Lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

// Writes back each header and line as stored, skipping the empty header of the first section. open
// ensures that a last line read without a line end is ended before anything appended after it.
std::string THostSettings::Text() const {
    std::string text = FByteOrderMark ? std::string(ByteOrderMark) : std::string();
    bool open = false; // the last line written lacks its line end (the file's last line may)
    auto append = [&](const std::string& Raw) {
        if (Raw.empty()) return;
        if (open) text += FLineEnd;
        text += Raw;
        // Raw is not empty here, so back() is valid.
        open = Raw.back() != '\n';
    };
    for (const TSection& section : FSections) {
        append(section.Header);
        for (const TLine& line : section.Lines) append(line.Text);
    }
    return text;
}

bool THostSettings::Save(const std::string& Path, std::string& Error) const {
    Error.clear();
    // An empty path is refused with Error set, before any writing.
    if (Path.empty()) {
        Error = "cannot write the settings: no file named";
        return false;
    }
    return WriteScriptText(Text(), Path, nullptr, Error);
}

} // namespace varenta
