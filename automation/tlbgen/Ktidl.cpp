// The description reader: one pass over the text builds the declarations (any syntax fault stops it at its line),
// a second resolves names, bases and types and checks each interface chain.
#include "automation/tlbgen/Ktidl.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

namespace kt::idl {

// The base message is built from File and Text before the members take them over, because the base
// class is initialised before any member; moving them first would leave an empty file name and
// text in what().
EKtidlError::EKtidlError(std::string File, int AtLine, std::string Text)
    : std::runtime_error(File + ":" + std::to_string(AtLine) + ": " + Text), FileName(std::move(File)), Line(AtLine),
      Message(std::move(Text)) {}

namespace {

// Words the generated C++ could not use as names, or uses itself.
const std::set<std::string_view>& ReservedNames() {
    // Built once on first use. The views point at string literals, so they stay valid. Lookup is
    // exact and case-sensitive, so "Library" or "bstr" is not refused here.
    static const std::set<std::string_view> names = {
        // C++20 keywords and alternative tokens
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
        "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
        "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch",
        "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
        "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq", "final", "override",
        "import", "module",
        // the description's own words
        "library", "interface", "dispinterface", "coclass", "source", "lcid", "out", "inout", "ro", "rw", "I4", "BSTR",
        "VARIANT_BOOL", "VARIANT",
        // names of the binary contract and the framework that generated code uses unqualified
        "std", "HRESULT", "GUID", "IID", "CLSID", "REFIID", "REFGUID", "IUnknown", "IDispatch", "ITypeInfo", "UINT",
        "ULONG", "LCID", "DISPID", "WORD", "DISPPARAMS", "EXCEPINFO", "LPOLESTR", "VARIANT_TRUE", "VARIANT_FALSE",
        "E_NOTIMPL", "E_POINTER", "S_OK", "TRUE", "FALSE", "NULL", "INVOKE_FUNC", "INVOKE_PROPERTYGET",
        "INVOKE_PROPERTYPUT"};
    return names;
}

// Plain ASCII tests with no locale, so the same bytes always classify the same way.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}
// Returns -1 for anything that is not a hex digit. Number compares the result against its base, so
// the same function also serves decimal digits.
int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII-only folding, used to compare member and parameter names without regard to case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Text from the input as a message shows it: printable ASCII as is, other bytes as \xNN, cut short.
std::string Shown(std::string_view s) {
    // The 40-byte limit counts input bytes, not output characters. An escaped byte takes four
    // characters, and "..." is added only when input was dropped.
    std::string out;
    const std::size_t limit = 40;
    for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            // Eight bytes hold the four characters of "\xNN" and the terminator.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (s.size() > limit) out += "...";
    return out;
}

const char* DeclWord(TDeclKind Kind) {
    switch (Kind) {
    case TDeclKind::Enum:
        return "enum";
    case TDeclKind::Interface:
        return "interface";
    case TDeclKind::DispInterface:
        return "dispinterface";
    case TDeclKind::CoClass:
        return "coclass";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

// Used at top level and also inside an interface body, where such a word at the start of a line
// means the body's '}' is missing.
bool IsDeclarationWord(std::string_view w) {
    return w == "library" || w == "enum" || w == "interface" || w == "dispinterface" || w == "coclass";
}

// The most interfaces one chain may hold, IDispatch not counted.
constexpr int kMaxChain = 32;

// A hand-written scanner over one text. pos_ and line_ move together: only NewLine changes line_.
// Read parses every declaration into lib_, then Resolve fills in the indices and checks names. Any
// fault throws, so nothing partial is returned.
class TReader {
public:
    TReader(std::string_view Text, const std::string& FileName) : text_(Text), file_(FileName) {}

    // Blank lines and comment lines are skipped. The first declaration must be the library, and
    // there may be only one. Every other declaration goes to its own reader, which consumes up to
    // and including its line end.
    TLibrary Read() {
        bool haveLibrary = false;
        for (;;) {
            SkipBlanks();
            if (AtEnd()) break;
            if (Cur() == '\n') {
                NewLine();
                continue;
            }
            const int line = line_;
            // A line starting with a digit, '{' or other non-letter is reported with the token
            // actually found.
            if (!IsLetter(Cur())) Expected("a declaration");
            const std::string word = Word("a declaration");
            if (!IsDeclarationWord(word))
                Fail(line, "expected a declaration (library, enum, interface, dispinterface or coclass), found '" +
                               Shown(word) + "'");
            // "library" is tested before the haveLibrary check, so a second library gets its own
            // message rather than the "must start with" one.
            if (word == "library") {
                if (haveLibrary) Fail(line, "a second library declaration");
                Library();
                haveLibrary = true;
                continue;
            }
            if (!haveLibrary) Fail(line, "the description must start with 'library NAME {GUID} MAJOR.MINOR lcid N'");
            if (word == "enum") {
                Enum(line);
            } else if (word == "interface") {
                Interface(line, TDeclKind::Interface);
            } else if (word == "dispinterface") {
                Interface(line, TDeclKind::DispInterface);
            } else {
                CoClass(line);
            }
        }
        // Empty text, or text with only comments and blank lines, fails on the last line counted.
        if (!haveLibrary) Fail(line_, "no library declaration");
        Resolve();
        // lib_ is moved out, so the reader is spent after one Read.
        return std::move(lib_);
    }

private:
    // ----- faults

    [[noreturn]] void Fail(int Line, const std::string& Message) const { throw EKtidlError(file_, Line, Message); }

    // Describes the next token for a message: a whole run of word characters, or else a single
    // character. For example, "12ab" is shown as '12ab'.
    std::string Found() {
        SkipBlanks();
        if (AtEnd()) return "end of file";
        if (Cur() == '\n') return "end of line";
        std::size_t end = pos_;
        if (IsWordChar(text_[end])) {
            while (end < text_.size() && IsWordChar(text_[end])) ++end;
        } else {
            ++end;
        }
        return "'" + Shown(text_.substr(pos_, end - pos_)) + "'";
    }

    // Found only skips blanks, which never cross a line break, so line_ is still the line of the
    // fault when Fail reads it.
    [[noreturn]] void Expected(const std::string& What) {
        const std::string found = Found();
        Fail(line_, "expected " + What + ", found " + found);
    }

    // ----- characters

    bool AtEnd() const { return pos_ >= text_.size(); }
    // No bounds check; every caller tests AtEnd first.
    char Cur() const { return text_[pos_]; }
    // Called only when Cur() is '\n'.
    void NewLine() {
        ++pos_;
        ++line_;
    }

    // Blanks and a comment, never the line break.
    void SkipBlanks() {
        // A '#' comment runs to the end of the line but leaves the '\n' in place, so EndLine and
        // the line count still see it.
        while (!AtEnd()) {
            const char c = Cur();
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                while (!AtEnd() && Cur() != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // Used inside enum bodies, where values may be spread over several lines.
    void SkipBlanksAndLines() {
        for (;;) {
            SkipBlanks();
            if (AtEnd() || Cur() != '\n') return;
            NewLine();
        }
    }

    // The rest of the line must be empty.
    void EndLine() {
        // The end of the text counts as a line end, so the last line needs no trailing newline.
        SkipBlanks();
        if (AtEnd()) return;
        if (Cur() != '\n') Expected("end of line");
        NewLine();
    }

    bool Accept(char c) {
        SkipBlanks();
        if (AtEnd() || Cur() != c) return false;
        ++pos_;
        return true;
    }

    void Expect(char c) {
        if (!Accept(c)) Expected(std::string("'") + c + "'");
    }

    bool AcceptArrow() {
        SkipBlanks();
        // At the end of the text substr gives fewer than two characters and the test simply fails.
        if (text_.substr(pos_, 2) != "->") return false;
        pos_ += 2;
        return true;
    }

    // ----- words and numbers

    std::string PeekWord() {
        // A word must start with a letter. Otherwise the result is empty and nothing is consumed,
        // which is how callers test for a word without taking it.
        SkipBlanks();
        std::size_t end = pos_;
        if (end < text_.size() && IsLetter(text_[end]))
            while (end < text_.size() && IsWordChar(text_[end])) ++end;
        return std::string(text_.substr(pos_, end - pos_));
    }

    // Used as-is for references (base interfaces, coclass targets, type words such as I4 or
    // IDispatch), which must not be refused as reserved. Declared names go through Name.
    std::string Word(const std::string& What) {
        std::string word = PeekWord();
        if (word.empty()) Expected(What);
        pos_ += word.size();
        return word;
    }

    // Compares the whole word, so "rwx" does not match "rw" and "lcidx" does not match "lcid".
    bool AcceptWord(std::string_view Keyword) {
        if (PeekWord() != Keyword) return false;
        pos_ += Keyword.size();
        return true;
    }

    // A name the generated code declares.
    std::string Name(const std::string& What) {
        const int line = line_;
        std::string name = Word(What);
        // Declared names must pass IsFreeName, so a reserved word or a "kt" prefix is refused
        // where it is written.
        if (!IsFreeName(name)) Fail(line, "'" + name + "' is a reserved name");
        return name;
    }

    // The characters of a number and what sticks to it ("12ab" is one malformed number, not 12 and a name).
    std::string_view NumberText(bool AllowMinus, bool AllowDot) {
        // Takes every word character after the start, and dots when AllowDot is set (versions such
        // as "1.0"). The whole run is then accepted or rejected as one number.
        SkipBlanks();
        std::size_t end = pos_;
        if (AllowMinus && end < text_.size() && text_[end] == '-') ++end;
        while (end < text_.size() && (IsWordChar(text_[end]) || (AllowDot && text_[end] == '.'))) ++end;
        std::string_view t = text_.substr(pos_, end - pos_);
        pos_ = end;
        return t;
    }

    // A decimal or (Hex) 0x number within [Min, Max]; nullopt-free: a fault stops the read.
    std::int64_t Number(const std::string& What, bool Hex, std::int64_t Min, std::int64_t Max) {
        SkipBlanks();
        const int line = line_;
        // A number must start with a digit, or with '-' when Min allows negatives. Anything else
        // is reported as the token found.
        if (AtEnd() || !(IsDigit(Cur()) || (Min < 0 && Cur() == '-'))) Expected(What);
        std::string_view t = NumberText(Min < 0, false);
        const bool negative = !t.empty() && t[0] == '-';
        std::string_view digits = negative ? t.substr(1) : t;
        int base = 10;
        // "0x" needs at least one digit after it. A bare "0x" stays base 10 and fails at the 'x',
        // and hex in a decimal-only field such as a DISPID fails the same way.
        if (Hex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits = digits.substr(2);
        }
        if (digits.empty()) Fail(line, "malformed " + What + " '" + Shown(t) + "'");
        std::uint64_t value = 0;
        for (char c : digits) {
            const int d = HexValue(c);
            // In base 10 the letters a–f give 10–15, which are not below the base, so "1f" is
            // malformed rather than read as a number.
            if (d < 0 || d >= base) Fail(line, "malformed " + What + " '" + Shown(t) + "'");
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
            // The value is capped just above 2^32 after each digit, so the 64-bit sum cannot wrap.
            // 0x100000000 (exactly 2^32) passes this test and is then refused by the Max
            // 0xFFFFFFFF range check below.
            if (value > (std::uint64_t{1} << 32)) Fail(line, What + " '" + Shown(t) + "' is out of range");
        }
        // Negation cannot overflow because value is at most 2^32. For example, "-2147483648"
        // becomes INT32_MIN and is accepted for enum values.
        const std::int64_t result = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        if (result < Min || result > Max) Fail(line, What + " '" + Shown(t) + "' is out of range");
        return result;
    }

    GUID Guid() {
        SkipBlanks();
        const int line = line_;
        if (AtEnd() || Cur() != '{') Expected("a GUID");
        std::size_t end = pos_ + 1;
        while (end < text_.size() && text_[end] != '}' && text_[end] != '\n') ++end;
        const bool closed = end < text_.size() && text_[end] == '}';
        const std::string_view whole = text_.substr(pos_, closed ? end + 1 - pos_ : end - pos_);
        const std::string_view body = text_.substr(pos_ + 1, end - pos_ - 1);
        const auto malformed = [&] { Fail(line, "malformed GUID '" + Shown(whole) + "'"); };
        // 36 characters is the 8-4-4-4-12 form: 32 hex digits and four hyphens, with no braces
        // counted.
        if (!closed || body.size() != 36) malformed();
        std::uint8_t bytes[16];
        int n = 0;
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                if (body[i] != '-') malformed();
                continue;
            }
            const int hi = HexValue(body[i]);
            // Every group has an even length, so each pair of digits lies within one group. The
            // bounds test only guards the last index.
            const int lo = i + 1 < body.size() ? HexValue(body[i + 1]) : -1;
            if (hi < 0 || lo < 0) malformed();
            bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
            // Skips the second digit of the pair just read. After the loop n is 16.
            ++i;
        }
        // Moves past the closing '}'.
        pos_ = end + 1;
        GUID g{};
        // The fields are read in text order. For example, "{12345678-9ABC-DEF0-0102-030405060708}"
        // gives Data1 0x12345678, Data2 0x9ABC, Data3 0xDEF0, and Data4 the bytes 01 02 03 04 05
        // 06 07 08.
        g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
                  bytes[3];
        g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
        g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
        for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
        return g;
    }

    // ----- declarations

    void Library() {
        lib_.Name = Name("a library name");
        lib_.LibId = Guid();
        SkipBlanks();
        const int line = line_;
        if (AtEnd() || !IsDigit(Cur())) Expected("a version MAJOR.MINOR");
        // The dotted run is taken whole. For "1.2.3" the split is at the first dot, and the minor
        // part "2.3" fails the digit test.
        const std::string_view version = NumberText(false, true);
        const std::size_t dot = version.find('.');
        const auto part = [&](std::string_view p) {
            // The five-digit limit keeps stoi within int before the 65535 test. For example,
            // "1.65536" gives minor -1 and is reported as malformed.
            if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), IsDigit)) return -1;
            const int v = std::stoi(std::string(p));
            return v > 65535 ? -1 : v;
        };
        const int major = dot == std::string_view::npos ? -1 : part(version.substr(0, dot));
        const int minor = dot == std::string_view::npos ? -1 : part(version.substr(dot + 1));
        if (major < 0 || minor < 0) Fail(line, "malformed version '" + Shown(version) + "' (MAJOR.MINOR)");
        lib_.Major = static_cast<std::uint16_t>(major);
        lib_.Minor = static_cast<std::uint16_t>(minor);
        if (!AcceptWord("lcid")) Expected("'lcid'");
        // The locale id may be decimal or 0x hex and must fit 32 bits.
        lib_.Lcid = static_cast<LCID>(Number("locale id", true, 0, 0xFFFFFFFF));
        EndLine();
    }

    // Values are "Name = N" pairs separated by commas and may span lines. After a comma another
    // value is required, so a trailing comma before '}' is reported as a missing value name.
    void Enum(int Line) {
        TDecl decl;
        decl.Kind = TDeclKind::Enum;
        decl.Line = Line;
        decl.Name = Name("an enumeration name");
        Expect('{');
        for (;;) {
            SkipBlanksAndLines();
            // A missing '}' is reported on the enum's own line, not at the end of the file.
            if (AtEnd()) Fail(Line, "enum " + decl.Name + " has no closing '}'");
            if (decl.Values.empty() && Cur() == '}') Fail(line_, "enum " + decl.Name + " has no values");
            TEnumValue value;
            value.Name = Name("an enumeration value name");
            Expect('=');
            // The cast cannot truncate: Number has already limited the value to the int32 range.
            value.Value = static_cast<std::int32_t>(Number("enumeration value", true, INT32_MIN, INT32_MAX));
            decl.Values.push_back(std::move(value));
            SkipBlanksAndLines();
            if (AtEnd()) Fail(Line, "enum " + decl.Name + " has no closing '}'");
            if (Accept('}')) break;
            Expect(',');
        }
        // Nothing else may follow the closing '}' on its line.
        EndLine();
        lib_.Types.push_back(std::move(decl));
    }

    void Interface(int Line, TDeclKind Kind) {
        TDecl decl;
        decl.Kind = Kind;
        decl.Line = Line;
        decl.Name = Name(Kind == TDeclKind::Interface ? "an interface name" : "a dispinterface name");
        decl.Guid = Guid();
        // Only dual interfaces take a base. A ':' after a dispinterface's GUID is left unread, and
        // Expect('{') then reports it.
        if (Kind == TDeclKind::Interface && Accept(':')) {
            decl.BaseName = Word("a base interface");
            // An explicit IDispatch base is stored the same as no base, so it ends the chain.
            if (decl.BaseName == "IDispatch") decl.BaseName.clear();
        }
        Expect('{');
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail(Line, std::string(DeclWord(Kind)) + " " + decl.Name + " has no closing '}'");
            if (Cur() == '\n') {
                NewLine();
                continue;
            }
            if (Cur() == '}') {
                ++pos_;
                EndLine();
                break;
            }
            const std::string word = PeekWord();
            // A member line starts with a digit, so a letter word here can only be a forgotten
            // '}'. The message gives both lines.
            if (IsDeclarationWord(word))
                Fail(line_, "missing '}' of " + std::string(DeclWord(Kind)) + " " + decl.Name + " (line " +
                                std::to_string(Line) + ") before '" + word + "'");
            decl.Members.push_back(Member(decl));
            SkipBlanks();
            // The closing '}' may share the line of a member. The loop's next turn then consumes
            // it.
            if (!AtEnd() && Cur() == '}') continue;
            EndLine();
        }
        lib_.Types.push_back(std::move(decl));
    }

    // A single line: coclass NAME {GUID} default INTERFACE [source DISPINTERFACE]. The names are
    // checked in Resolve.
    void CoClass(int Line) {
        TDecl decl;
        decl.Kind = TDeclKind::CoClass;
        decl.Line = Line;
        decl.Name = Name("a coclass name");
        decl.Guid = Guid();
        if (!AcceptWord("default")) Expected("'default'");
        decl.DefaultName = Word("the default interface");
        if (AcceptWord("source")) decl.SourceName = Word("the event dispinterface");
        EndLine();
        lib_.Types.push_back(std::move(decl));
    }

    // ----- members

    // A type as written: a word and an optional '*'.
    struct TWritten {
        std::string Word;
        bool Star = false;
    };

    TWritten Written(const std::string& What) {
        TWritten t;
        t.Word = Word(What);
        t.Star = Accept('*');
        return t;
    }

    static bool IsBuiltin(std::string_view w) {
        return w == "I4" || w == "BSTR" || w == "VARIANT_BOOL" || w == "VARIANT";
    }

    // A value type: a built-in word, an enumeration or "I*".
    TTypeRef ValueType(const TWritten& t, int Line) {
        // A built-in word followed by '*' is refused here, so BSTR* and VARIANT_BOOL* exist only
        // through Param's out and inout branches. Any other word becomes an Enum, or with '*' an
        // Interface. Whether such a declaration really exists is checked by ResolveType.
        TTypeRef ref;
        if (IsBuiltin(t.Word)) {
            if (t.Star) Fail(Line, "'" + t.Word + "*' is only an out or inout parameter's type");
            ref.Kind = t.Word == "I4"             ? TTypeKind::I4
                       : t.Word == "BSTR"         ? TTypeKind::Bstr
                       : t.Word == "VARIANT_BOOL" ? TTypeKind::Bool
                                                  : TTypeKind::Variant;
            return ref;
        }
        ref.Kind = t.Star ? TTypeKind::Interface : TTypeKind::Enum;
        ref.Name = t.Word;
        return ref;
    }

    // Two shapes: "ID Name(params) [-> T]" for a method, or "ID Name : T ro|rw" for a property. A
    // property always has a result, its type.
    TMember Member(const TDecl& Owner) {
        TMember m;
        m.Line = line_;
        SkipBlanks();
        if (AtEnd() || !IsDigit(Cur())) Expected("a member (DISPID Name...)");
        // A DISPID is decimal only and never negative.
        m.Id = static_cast<DISPID>(Number("DISPID", false, 0, INT32_MAX));
        m.Name = Name("a member name");
        if (Accept('(')) {
            if (!Accept(')')) {
                for (;;) {
                    m.Params.push_back(Param(m.Line));
                    if (Accept(')')) break;
                    Expect(',');
                }
            }
            if (AcceptArrow()) {
                m.HasResult = true;
                m.Result = ValueType(Written("the return type"), m.Line);
            }
        } else if (Accept(':')) {
            m.Property = true;
            m.HasResult = true;
            m.Result = ValueType(Written("the property's type"), m.Line);
            if (AcceptWord("rw")) {
                m.Writable = true;
            } else if (!AcceptWord("ro")) {
                Expected("'ro' or 'rw'");
            }
        } else {
            Expected("'(' or ':'");
        }
        // A dispinterface may hold only methods that return nothing.
        if (Owner.Kind == TDeclKind::DispInterface) {
            if (m.Property) Fail(m.Line, "dispinterface " + Owner.Name + " declares methods only");
            if (m.HasResult) Fail(m.Line, "a method of dispinterface " + Owner.Name + " returns nothing");
        }
        return m;
    }

    // The direction is optional and defaults to In. Out and InOut set only the kind and leave the
    // name empty, so ResolveType skips them.
    TParam Param(int Line) {
        TParam p;
        if (AcceptWord("out")) {
            p.Direction = TDirection::Out;
        } else if (AcceptWord("inout")) {
            p.Direction = TDirection::InOut;
        }
        const TWritten t = Written("a parameter type");
        if (p.Direction == TDirection::Out) {
            if (t.Word != "BSTR" || !t.Star) Fail(Line, "an out parameter is written 'out BSTR* Name'");
            p.Type.Kind = TTypeKind::Bstr;
        } else if (p.Direction == TDirection::InOut) {
            if (t.Word != "VARIANT_BOOL" || !t.Star)
                Fail(Line, "an inout parameter is written 'inout VARIANT_BOOL* Name'");
            p.Type.Kind = TTypeKind::Bool;
        } else {
            p.Type = ValueType(t, Line);
        }
        p.Name = Name("a parameter name");
        return p;
    }

    // ----- the second pass

    int Find(const std::string& Name) const {
        const auto it = index_.find(Name);
        return it == index_.end() ? -1 : it->second;
    }

    // Built-in kinds need nothing. For named kinds the messages tell the cases apart: a pointer to
    // a non-interface, an interface written without '*', or a coclass used as a type. On success
    // Ref.Type holds the index.
    void ResolveType(TTypeRef& Ref, int Line) {
        if (Ref.Kind != TTypeKind::Enum && Ref.Kind != TTypeKind::Interface) return;
        const int i = Find(Ref.Name);
        const bool pointer = Ref.Kind == TTypeKind::Interface;
        if (i < 0) Fail(Line, "unknown type '" + Ref.Name + (pointer ? "*'" : "'"));
        const TDeclKind kind = lib_.Types[static_cast<std::size_t>(i)].Kind;
        const bool isInterface = kind == TDeclKind::Interface || kind == TDeclKind::DispInterface;
        if (pointer && !isInterface) Fail(Line, "'" + Ref.Name + "' is not an interface");
        if (!pointer && kind != TDeclKind::Enum) {
            if (isInterface) Fail(Line, "interface type '" + Ref.Name + "' is written '" + Ref.Name + "*'");
            Fail(Line, "'" + Ref.Name + "' is a coclass, not a type");
        }
        Ref.Type = i;
    }

    void Resolve() {
        // Names at namespace scope in the generated headers, and GUIDs: each once.
        std::map<std::string, int>& scope = scope_;
        // The first claim of a name keeps its line, so a duplicate reports both lines.
        const auto claim = [&](const std::string& Name, int Line) {
            const auto [it, fresh] = scope.emplace(Name, Line);
            if (!fresh)
                Fail(Line, "name '" + Name + "' is used twice (also on line " + std::to_string(it->second) + ")");
        };
        // emplace keeps the first declaration of a name. A second one is refused by the claim of
        // d.Name below.
        for (std::size_t i = 0; i < lib_.Types.size(); ++i) index_.emplace(lib_.Types[i].Name, static_cast<int>(i));
        // Claimed before any declaration, so a declaration named LIBID_<library> clashes with it.
        claim("LIBID_" + lib_.Name, 1);
        std::map<std::string, int> guids;
        for (const TDecl& d : lib_.Types) {
            // Each declaration also claims the names derived from it. For interface Foo these are
            // Foo, IID_Foo and FooImpl, so a later enum named FooImpl fails. Enum values share
            // this scope with type names.
            claim(d.Name, d.Line);
            if (d.Kind == TDeclKind::Interface || d.Kind == TDeclKind::DispInterface) claim("IID_" + d.Name, d.Line);
            if (d.Kind == TDeclKind::Interface) claim(d.Name + "Impl", d.Line);
            if (d.Kind == TDeclKind::CoClass) claim("CLSID_" + d.Name, d.Line);
            for (const TEnumValue& v : d.Values) claim(v.Name, d.Line);
            if (d.Kind == TDeclKind::Enum) continue;
            if (d.Guid == lib_.LibId) Fail(d.Line, "the GUID of " + d.Name + " is the library's");
            // The text key holds all 32 hex digits, so two GUIDs match only when every field
            // matches. Sixteen characters plus the terminator fit in key.
            char key[40];
            std::snprintf(key, sizeof key, "%08X%04X%04X", d.Guid.Data1, d.Guid.Data2, d.Guid.Data3);
            std::string k = key;
            for (std::uint8_t b : d.Guid.Data4) {
                std::snprintf(key, sizeof key, "%02X", b);
                k += key;
            }
            const auto [it, fresh] = guids.emplace(k, d.Line);
            if (!fresh) Fail(d.Line, "the GUID of " + d.Name + " is also used on line " + std::to_string(it->second));
        }

        // Every declaration starts at depth 1. An interface on IDispatch stays 1, and B : A with A
        // on IDispatch gets 2.
        std::vector<int> depth(lib_.Types.size(), 1);
        for (std::size_t self = 0; self < lib_.Types.size(); ++self) {
            TDecl& d = lib_.Types[self];
            if (d.Kind == TDeclKind::Interface && !d.BaseName.empty()) {
                const int b = Find(d.BaseName);
                if (b < 0) Fail(d.Line, "unknown base interface '" + d.BaseName + "'");
                if (static_cast<std::size_t>(b) == self) Fail(d.Line, "interface " + d.Name + " derives from itself");
                const TDecl& base = lib_.Types[static_cast<std::size_t>(b)];
                // A base must come earlier in the text. This rules out cycles and means depth[b]
                // and the base's own checks are complete when they are read here.
                if (static_cast<std::size_t>(b) > self)
                    Fail(d.Line, "base interface '" + d.BaseName + "' is declared later (line " +
                                     std::to_string(base.Line) + ")");
                if (base.Kind != TDeclKind::Interface) Fail(d.Line, "base '" + d.BaseName + "' is not an interface");
                d.Base = b;
                // Each server base implements its whole chain: the generated code grows with the square of its
                // depth, and no real library comes near the limit.
                depth[self] = depth[static_cast<std::size_t>(b)] + 1;
                if (depth[self] > kMaxChain)
                    Fail(d.Line,
                         "the chain of " + d.Name + " is deeper than " + std::to_string(kMaxChain) + " interfaces");
            }
            if (d.Kind == TDeclKind::CoClass) {
                const int def = Find(d.DefaultName);
                // The default must be a dual interface, not a dispinterface. The source must be a
                // dispinterface.
                if (def < 0 || lib_.Types[static_cast<std::size_t>(def)].Kind != TDeclKind::Interface)
                    Fail(d.Line, "the default of coclass " + d.Name + " must be an interface: '" + d.DefaultName + "'");
                d.Default = def;
                if (!d.SourceName.empty()) {
                    const int src = Find(d.SourceName);
                    if (src < 0 || lib_.Types[static_cast<std::size_t>(src)].Kind != TDeclKind::DispInterface)
                        Fail(d.Line,
                             "the source of coclass " + d.Name + " must be a dispinterface: '" + d.SourceName + "'");
                    d.Source = src;
                }
            }
            // Runs after d.Base is set. Every base is earlier and already has its Base, so
            // CheckMembers can walk the whole chain.
            if (d.Kind == TDeclKind::Interface || d.Kind == TDeclKind::DispInterface) CheckMembers(d);
        }
    }

    // The members of one interface against the rest of its chain: DISPIDs and names (case folded, as
    // GetIDsOfNames finds them) once, and the C++ functions the headers declare for them free.
    void CheckMembers(TDecl& Decl) {
        struct TUse {
            std::string Interface, Member;
        };
        std::map<DISPID, TUse> ids;
        std::map<std::string, TUse> names;
        std::map<std::string, std::string> functions;
        // The IUnknown and IDispatch functions and the server base's functions are taken from the
        // start, so a member named Invoke or AddRef is refused.
        for (const char* f :
             {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount", "GetTypeInfo", "GetIDsOfNames", "Invoke"})
            functions.emplace(f, "IDispatch");
        functions.emplace("ComObject", "the server base");
        functions.emplace("FindInterface", "the server base");
        // The generated functions see the namespace's names too (a slot body names IID_<I> and the types).
        const auto taken = [&](const std::string& Name) -> std::string {
            if (auto it = functions.find(Name); it != functions.end()) return it->second;
            if (auto it = scope_.find(Name); it != scope_.end())
                return "the library's " + Name + " (line " + std::to_string(it->second) + ")";
            return {};
        };

        // Inserting at the front gives root-first order. For C : B : A the chain is A, B, C.
        std::vector<const TDecl*> chain;
        for (const TDecl* c = &Decl; c; c = c->Base < 0 ? nullptr : &lib_.Types[static_cast<std::size_t>(c->Base)])
            chain.insert(chain.begin(), c);
        // Only dual interfaces declare C++ functions. A dispinterface still has its DISPIDs and
        // names checked.
        const bool dual = Decl.Kind == TDeclKind::Interface;
        for (const TDecl* c : chain) {
            const bool own = c == &Decl;
            for (const TMember& m : c->Members) {
                const TUse use{c->Name, m.Name};
                // Only the declaration's own members can fault here. Base members were checked in
                // their own turn and only fill the maps now, so a base's names take priority in
                // messages.
                if (own) {
                    if (auto it = ids.find(m.Id); it != ids.end())
                        Fail(m.Line, "DISPID " + std::to_string(m.Id) + " used twice in the chain of " + Decl.Name +
                                         ": " + it->second.Interface + "." + it->second.Member + " and " + c->Name +
                                         "." + m.Name);
                    if (auto it = names.find(Lower(m.Name)); it != names.end())
                        Fail(m.Line, "member name '" + m.Name + "' used twice in the chain of " + Decl.Name + ": " +
                                         it->second.Interface + "." + it->second.Member + " and " + c->Name + "." +
                                         m.Name);
                }
                ids.emplace(m.Id, use);
                names.emplace(Lower(m.Name), use);
                if (!dual) continue;
                std::vector<std::string> fs;
                if (m.Property) {
                    // For example, a property Count marked rw needs get_Count, GetCount, put_Count
                    // and SetCount, and a method Run needs Run and DoRun. A method named GetCount
                    // in the same chain then clashes with the property.
                    fs = {"get_" + m.Name, "Get" + m.Name};
                    if (m.Writable) fs.insert(fs.end(), {"put_" + m.Name, "Set" + m.Name});
                } else {
                    fs = {m.Name, "Do" + m.Name};
                }
                for (const std::string& f : fs) {
                    const std::string owner = taken(f);
                    if (!owner.empty() && own)
                        Fail(m.Line, "member " + m.Name + " of " + Decl.Name + " needs the function name " + f +
                                         ", taken by " + owner);
                    functions.emplace(f, c->Name + "." + m.Name);
                }
            }
        }

        // Parameters are checked only for own members, against the functions of the whole chain as
        // collected above. For example, a parameter named Run under a method Run is refused, and
        // so is one named like an enum value. Base members' types were resolved when their own
        // declaration came through.
        for (TMember& m : Decl.Members) {
            std::set<std::string> params;
            for (TParam& p : m.Params) {
                if (!params.insert(Lower(p.Name)).second)
                    Fail(m.Line, "parameter name '" + p.Name + "' used twice in " + m.Name);
                if (const std::string owner = taken(p.Name); !owner.empty())
                    Fail(m.Line, "parameter name '" + p.Name + "' of " + m.Name + " is taken by " + owner);
                ResolveType(p.Type, m.Line);
            }
            if (m.HasResult) ResolveType(m.Result, m.Line);
        }
    }

    // A view and a reference only: the caller's text and file name must outlive the reader.
    std::string_view text_;
    const std::string& file_;
    std::size_t pos_ = 0;
    // Lines count from 1.
    int line_ = 1;
    TLibrary lib_;
    // Names at namespace scope in the generated headers, with the line that declares each.
    std::map<std::string, int> scope_;
    // Declarations by name (the first of a name; a second is refused).
    std::map<std::string, int> index_;
};

} // namespace

// The prefix and "__" tests are case-sensitive and apply anywhere in the name. For example,
// "kt_Foo" and "a__b" are refused, while "Ktx" is free.
bool IsFreeName(std::string_view Name) {
    if (Name.empty() || !IsLetter(Name[0])) return false;
    if (!std::all_of(Name.begin(), Name.end(), IsWordChar)) return false;
    if (Name.find("__") != std::string_view::npos) return false;
    if (Name.substr(0, 2) == "kt") return false;
    return ReservedNames().count(Name) == 0;
}

TLibrary ReadKtidl(std::string_view Text, const std::string& FileName) {
    // The temporary reader lives until the end of the full expression, so it outlives Read.
    return TReader(Text, FileName).Read();
}

} // namespace kt::idl
