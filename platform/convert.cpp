// Format settings, Format, number texts, FormatFloat and date-time.
#include "platform/convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

#include "platform/text.h"

namespace plat {

// ---------------------------------------------------------------------------------------------------------
// Settings

const TFormatSettings& DefaultFormatSettings() {
    // Built once on the first call and then returned by reference on every call, so callers see
    // one unchanging set of defaults.
    static const TFormatSettings defaults;
    return defaults;
}

// One shared, writable instance: each overload below that takes no settings argument reads this
// object at the moment of the call, so a change here affects every later call of those overloads.
TFormatSettings& FormatSettings() {
    static TFormatSettings current;
    return current;
}

// ---------------------------------------------------------------------------------------------------------
// Decimal digits of floating values

namespace {

// value = 0.d1d2d3... x 10^exponent; digits has no leading or trailing zeros; empty digits = zero.
struct DecimalValue {
    bool negative = false;
    // Example: 123.45 is digits "12345" with exponent 3, and 0.05 is digits "5" with exponent -1,
    // because 0.5 x 10^-1 = 0.05.
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }
    // The digit standing for 10^power.
    char DigitAt(int power) const {
        // Maps a power of ten to an index in digits. For 123.45 (exponent 3), power 2 gives index
        // 0 ('1') and power -1 gives index 3 ('4'); a power outside the stored digits yields '0',
        // so callers can ask for padding places freely.
        int index = exponent - 1 - power;
        return index >= 0 && index < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(index)] : '0';
    }
    // Digits left of the decimal point (0 for |value| < 1).
    int IntegerDigits() const { return IsZero() ? 0 : std::max(exponent, 0); }
    // Digits right of the decimal point that are not trailing zeros.
    int FractionDigits() const { return IsZero() ? 0 : std::max(static_cast<int>(digits.size()) - exponent, 0); }
};

// After all digits go, the exponent is reset as well, so every zero ends up in the one form: empty
// digits and exponent 0.
void StripTrailingZeros(DecimalValue& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.exponent = 0;
}

// Finite x rounded to `precision` (1..18) significant digits, correctly rounded from the binary value.
DecimalValue ToDecimal(Extended x, int precision) {
    // A default DecimalValue is zero with negative false, so -0.0 also leaves here as an unsigned
    // zero.
    DecimalValue d;
    if (x == 0) return d;
    d.negative = std::signbit(x);
    char buf[64];
    Extended magnitude = std::fabs(x);
    // The double path is taken only when the round trip back to Extended gives the same value, so
    // both paths print the same binary number; scientific format with precision-1 decimals yields
    // exactly `precision` significant digits.
    double asDouble = static_cast<double>(magnitude);
    // Most values are doubles, whose conversion is several times faster than the long double one.
    auto res = static_cast<Extended>(asDouble) == magnitude
                   ? std::to_chars(buf, buf + sizeof buf, asDouble, std::chars_format::scientific, precision - 1)
                   : std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, precision - 1);
    // Example with precision 5: 123.45 prints as "1.2345e+02", giving digits "12345" and exp10 2.
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf)); // "d.ddde+XX"
    std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits += text[i];
    int exp10 = 0;
    std::string_view expText = text.substr(e + 1);
    // std::from_chars does not accept a leading '+', so it is removed before the exponent is read.
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exp10);
    // The text means d.ddd x 10^exp10, which equals 0.dddd x 10^(exp10 + 1) in this type's
    // convention.
    d.exponent = exp10 + 1;
    // The requested precision can leave zeros, as in "1.50000e+00", which become digits "15".
    StripTrailingZeros(d);
    return d;
}

// Keeps `keep` significant digits, halves away from zero; keep <= 0 may round up to one unit of the next place.
void RoundDigits(DecimalValue& d, int keep) {
    // Nothing is dropped when keep is at least the stored digit count. A negative keep means the
    // value is below half a unit of the target place, so it becomes zero.
    if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    // Only the first dropped digit decides, and the sign is held apart, so ties go away from zero:
    // 2.5 and -2.5 kept to one digit become 3 and -3. With keep 0, 0.06 (digits "6", exponent -1)
    // rounds up to digits "1", exponent 0, which is 0.1.
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
        if (d.digits.empty()) {
            d.digits = "1";
            d.exponent += 1;
        } else {
            ++d.digits.back();
        }
    }
    // Truncation can leave zeros at the end (for example "105" kept to 2 gives "10"); they are
    // removed to keep the no-trailing-zero rule.
    StripTrailingZeros(d);
}

void RoundDecimals(DecimalValue& d, int decimals) {
    // The digit count to keep is the integer digits plus the wanted decimals. For 123.456
    // (exponent 3) with 2 decimals, 5 digits stay and the result is 123.46.
    if (!d.IsZero()) RoundDigits(d, d.exponent + decimals);
}

// "NAN", "INF", "-INF"; empty for finite values.
std::string SpecialText(Extended x) {
    // Non-finite values are handled here and never reach ToDecimal, whose parsing needs the 'e'
    // that to_chars writes only for finite values.
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    return {};
}

// A separator of '\0' means no grouping. With ',' and 1234567 (7 integer digits), separators
// follow powers 6 and 3, giving "1,234,567".
void AppendIntegerPart(std::string& out, const DecimalValue& d, char thousandSeparator) {
    int n = d.IntegerDigits();
    // A value below 1 still shows one '0' before any decimal point.
    if (n == 0) {
        out += '0';
        return;
    }
    for (int p = n - 1; p >= 0; --p) {
        out += d.DigitAt(p);
        if (thousandSeparator && p > 0 && p % 3 == 0) out += thousandSeparator;
    }
}

// Fixed notation with exactly `decimals` decimals; a value that rounds to zero loses its sign.
std::string FixedText(Extended x, int decimals, const TFormatSettings& fs, bool thousands) {
    std::string special = SpecialText(x);
    if (!special.empty()) return special;
    // The value is cut to 15 significant digits before the decimals are applied, so places beyond
    // those digits print as '0' through DigitAt.
    DecimalValue d = ToDecimal(x, 15);
    RoundDecimals(d, decimals);
    std::string out;
    // The sign is checked after rounding, so -0.001 with 2 decimals prints "0.00" without a minus.
    if (d.negative && !d.IsZero()) out += '-';
    AppendIntegerPart(out, d, thousands ? fs.ThousandSeparator : '\0');
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        for (int k = 1; k <= decimals; ++k) out += d.DigitAt(-k);
    }
    return out;
}

// Example: exp10 -5 with minDigits 3 gives "-005"; with alwaysSign, 7 gives "+007"; minDigits 0
// pads nothing.
void AppendExponent(std::string& out, int exp10, bool alwaysSign, int minDigits) {
    if (exp10 < 0)
        out += '-';
    else if (alwaysSign)
        out += '+';
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, exp10 < 0 ? -exp10 : exp10);
    int len = static_cast<int>(res.ptr - buf);
    for (int i = len; i < minDigits; ++i) out += '0';
    out.append(buf, res.ptr);
}

// General notation: `precision` significant digits, fixed when the exponent allows, else d.dddE[-]x.
std::string GeneralText(Extended x, int precision, const TFormatSettings& fs) {
    std::string special = SpecialText(x);
    if (!special.empty()) return special;
    DecimalValue d = ToDecimal(x, precision);
    // Zero, including negative zero, prints as a plain "0" with no separator.
    if (d.IsZero()) return "0";
    std::string out;
    if (d.negative) out += '-';
    // Fixed form is used when the exponent is in [-4, precision]. 0.00001234 has exponent -4 and
    // prints fixed; 0.000001234 has exponent -5 and prints "1.234E-6"; with precision 15, 1e15 has
    // exponent 16 and prints "1E15".
    if (d.exponent >= -4 && d.exponent <= precision) {
        AppendIntegerPart(out, d, '\0');
        int decimals = d.FractionDigits();
        if (decimals > 0) {
            out += fs.DecimalSeparator;
            for (int k = 1; k <= decimals; ++k) out += d.DigitAt(-k);
        }
    } else {
        // Scientific form shows only the stored significant digits (trailing zeros are already
        // stripped), with no plus sign and no exponent padding, for example "1.5E-7".
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += fs.DecimalSeparator;
            out.append(d.digits, 1);
        }
        out += 'E';
        AppendExponent(out, d.exponent - 1, false, 0);
    }
    return out;
}

// d.ddd...E+ddd with `precision` digits in all.
std::string ScientificText(Extended x, int precision, const TFormatSettings& fs) {
    std::string special = SpecialText(x);
    if (!special.empty()) return special;
    DecimalValue d = ToDecimal(x, precision);
    std::string out;
    if (d.negative && !d.IsZero()) out += '-';
    // Digits past those stored are padded with '0' up to precision. Example: 1234.56 with
    // precision 4 gives "1.235E+003"; zero gives "0.000E+000".
    out += d.IsZero() ? '0' : d.digits[0];
    if (precision > 1) {
        out += fs.DecimalSeparator;
        for (int k = 1; k < precision; ++k)
            out += k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)] : '0';
    }
    out += 'E';
    AppendExponent(out, d.IsZero() ? 0 : d.exponent - 1, true, 3);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Format

namespace detail {

namespace {

constexpr int kMaxWidth = 1 << 20; // keeps a malformed width from asking for gigabytes

// The message quotes the whole format text, not just the part that failed.
[[noreturn]] void FormatError(std::string_view fmt) {
    throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// Only the low a.size bytes of bits are kept, so bits above the argument's own width do not reach
// %u or %x. The 8-byte case returns early because a 64-bit shift would be undefined behaviour.
UInt64 UnsignedBits(const FormatArg& a) {
    if (a.size >= 8) return a.bits;
    return a.bits & ((UInt64{1} << (a.size * 8)) - 1);
}

// std::to_chars writes hex digits in lowercase, so they are raised to uppercase here. Zeros are
// added in front up to minDigits, and a longer number is never shortened.
void AppendUnsigned(std::string& out, UInt64 v, int base, int minDigits) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, base);
    if (base == 16)
        for (char* p = buf; p != res.ptr; ++p) *p = UpCase(*p);
    for (int i = static_cast<int>(res.ptr - buf); i < minDigits; ++i) out += '0';
    out.append(buf, res.ptr);
}

} // namespace

std::string FormatArgs(const TFormatSettings& fs, std::string_view fmt, const FormatArg* args, std::size_t count) {
    std::string out;
    // This is only a capacity guess: the format text plus about 16 characters for each argument.
    out.reserve(fmt.size() + 16 * count);
    // Index of the argument the next directive takes; an "index:" prefix moves it, and later
    // directives go on from there.
    std::size_t next = 0;
    auto fetch = [&]() -> const FormatArg& {
        // A directive with no argument left, or an index past the end, raises the format error.
        if (next >= count) FormatError(fmt);
        return args[next++];
    };
    // Digits, or "*" for an integer argument; -1 when neither is there.
    auto readNumber = [&](std::size_t& i) -> int {
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            const FormatArg& a = fetch();
            if (a.kind != FormatArg::Kind::Integer) FormatError(fmt);
            // A negative signed width becomes 0. An unsigned value is capped before the cast, so a
            // huge value cannot turn into a negative Int64.
            Int64 v = a.isSigned ? static_cast<Int64>(a.bits) : static_cast<Int64>(std::min<UInt64>(a.bits, kMaxWidth));
            return static_cast<int>(std::clamp<Int64>(v, 0, kMaxWidth));
        }
        if (i >= fmt.size() || fmt[i] < '0' || fmt[i] > '9') return -1;
        int v = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
            // Accumulation saturates at kMaxWidth, so a long run of digits cannot overflow int.
            v = std::min(v * 10 + (fmt[i] - '0'), kMaxWidth);
            ++i;
        }
        return v;
    };

    std::size_t i = 0;
    while (i < fmt.size()) {
        std::size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        i = pct + 1;
        // "%%" gives a single literal '%' and takes no argument.
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index:] selects the argument; the ones after it follow on.
        std::size_t digitsEnd = i;
        while (digitsEnd < fmt.size() && fmt[digitsEnd] >= '0' && fmt[digitsEnd] <= '9') ++digitsEnd;
        // Digits count as an index only when a ':' directly follows them. "%1:s" takes argument 1,
        // while in "%5d" the 5 is a width.
        if (digitsEnd > i && digitsEnd < fmt.size() && fmt[digitsEnd] == ':') {
            // readNumber consumes the digits and the ++ skips the ':'. An index past the argument
            // count fails only when fetch is called.
            next = static_cast<std::size_t>(readNumber(i));
            ++i;
        }
        bool left = false;
        if (i < fmt.size() && fmt[i] == '-') {
            left = true;
            ++i;
        }
        // A missing width is -1, so the padding test below never passes.
        int width = readNumber(i);
        int prec = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // A '.' with no digits after it counts as precision 0, so "%.s" prints nothing of the
            // string.
            prec = std::max(readNumber(i), 0);
        }
        // A format that ends right after '%' or after its flags has no type letter and is an
        // error.
        if (i >= fmt.size()) FormatError(fmt);
        char type = LowCase(fmt[i++]);

        std::string item;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            const FormatArg& a = fetch();
            if (a.kind != FormatArg::Kind::Integer) FormatError(fmt);
            // For integers, the precision is a minimum digit count: "%.4d" with 7 gives "0007",
            // and with -7 gives "-0007", since the sign goes in front of the zero padding.
            int digits = prec < 0 ? 0 : prec;
            if (type == 'd' && a.isSigned && static_cast<Int64>(a.bits) < 0) {
                item += '-';
                // The magnitude is negated in unsigned arithmetic, so the lowest Int64 prints
                // 9223372036854775808 without signed overflow.
                AppendUnsigned(item, UInt64{0} - a.bits, 10, digits);
            } else if (type == 'd') {
                // %d with an unsigned argument prints all 64 bits of bits, unmasked.
                AppendUnsigned(item, a.bits, 10, digits);
            } else {
                // %u and %x first mask the value to the argument's byte size.
                AppendUnsigned(item, UnsignedBits(a), type == 'x' ? 16 : 10, digits);
            }
            break;
        }
        case 's': {
            const FormatArg& a = fetch();
            if (a.kind == FormatArg::Kind::Text)
                item.assign(a.text);
            else if (a.kind == FormatArg::Kind::WideText)
                item = UTF8Encode(a.wide);
            else if (a.kind == FormatArg::Kind::Char)
                item.assign(1, a.ch);
            else
                FormatError(fmt);
            // The precision cuts the string to that many bytes of the (UTF-8) result.
            if (prec >= 0 && item.size() > static_cast<std::size_t>(prec)) item.resize(static_cast<std::size_t>(prec));
            break;
        }
        case 'f':
        case 'n':
        case 'e':
        case 'g': {
            const FormatArg& a = fetch();
            if (a.kind != FormatArg::Kind::Float) FormatError(fmt);
            // Defaults: %f and %n use 2 decimals, capped at 1000. %e and %g use 15 digits, clamped
            // to 1..18, the range ToDecimal accepts.
            if (type == 'f' || type == 'n')
                item = FixedText(a.real, prec < 0 ? 2 : std::min(prec, 1000), fs, type == 'n');
            else if (type == 'e')
                item = ScientificText(a.real, prec < 0 ? 15 : std::clamp(prec, 1, 18), fs);
            else
                item = GeneralText(a.real, prec < 0 ? 15 : std::clamp(prec, 1, 18), fs);
            break;
        }
        case 'p': {
            const FormatArg& a = fetch();
            if (a.kind != FormatArg::Kind::Pointer) FormatError(fmt);
            // Pointers print as uppercase hex, padded with zeros to two digits per byte of a
            // pointer.
            AppendUnsigned(item, reinterpret_cast<std::uintptr_t>(a.pointer), 16, 2 * sizeof(void*));
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width only pads with spaces, on the left by default or on the right after '-'; a longer
        // item is never cut.
        if (width > static_cast<int>(item.size())) {
            std::size_t pad = static_cast<std::size_t>(width) - item.size();
            if (left)
                item.append(pad, ' ');
            else
                item.insert(0, pad, ' ');
        }
        out += item;
    }
    return out;
}

std::string UIntToHex(UInt64 value, Integer digits) {
    std::string out;
    // The 64 cap on digits only limits leading zeros, since a 64-bit value needs at most 16 hex
    // digits.
    AppendUnsigned(out, value, 16, std::clamp(digits, 0, 64));
    return out;
}

} // namespace detail

// ---------------------------------------------------------------------------------------------------------
// Integers

std::string IntToStr(Int64 value) {
    // 24 bytes hold the longest Int64 text: a sign plus 19 digits.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

namespace {

// Sign, then decimal digits or $/0x hex. Decimal values must fit; hex may use the full unsigned width.
bool ParseInteger(std::string_view s, int bits, Int64& out) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // An empty text, a lone sign or a bare "$" or "0x" is rejected.
    if (i >= s.size()) return false;
    const UInt64 unsignedMax = bits == 64 ? ~UInt64{0} : (UInt64{1} << bits) - 1;
    // For 32 bits, decimal allows 2147483647, or 2147483648 after '-'. Hex allows the full
    // unsigned pattern up to FFFFFFFF.
    const UInt64 limit = hex ? unsignedMax : (UInt64{1} << (bits - 1)) - (negative ? 0 : 1);
    const UInt64 base = hex ? 16 : 10;
    UInt64 mag = 0;
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        UInt64 digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // This tests mag * base + digit > limit without computing it, so the check itself cannot
        // wrap.
        if (mag > (limit - digit) / base) return false;
        mag = mag * base + digit;
    }
    // A hex pattern with the top bit of the width set is widened as negative: "$FFFFFFFF" at 32
    // bits gives all ones, which is -1.
    if (hex && bits < 64 && (mag >> (bits - 1)) != 0) mag |= ~unsignedMax; // sign-extend the full-width pattern
    // Negation is done in unsigned arithmetic before the cast to Int64.
    out = static_cast<Int64>(negative ? UInt64{0} - mag : mag);
    return true;
}

[[noreturn]] void InvalidInteger(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
}

} // namespace

bool TryStrToInt(std::string_view s, Integer& value) {
    Int64 v = 0;
    if (!ParseInteger(s, 32, v)) return false;
    // The range checks and the sign widening above keep v inside Integer, so this narrowing cannot
    // change the value.
    value = static_cast<Integer>(v);
    return true;
}

bool TryStrToInt64(std::string_view s, Int64& value) {
    Int64 v = 0;
    if (!ParseInteger(s, 64, v)) return false;
    value = v;
    return true;
}

Integer StrToInt(std::string_view s) {
    Integer v = 0;
    if (!TryStrToInt(s, v)) InvalidInteger(s);
    return v;
}

Int64 StrToInt64(std::string_view s) {
    Int64 v = 0;
    if (!TryStrToInt64(s, v)) InvalidInteger(s);
    return v;
}

Integer StrToIntDef(std::string_view s, Integer def) {
    // TryStrToInt writes its output only on success, so def comes back unchanged when the text is
    // not an integer.
    TryStrToInt(s, def);
    return def;
}

Int64 StrToInt64Def(std::string_view s, Int64 def) {
    TryStrToInt64(s, def);
    return def;
}

// ---------------------------------------------------------------------------------------------------------
// Floating values

std::string FloatToStr(Extended value) {
    return FloatToStr(value, FormatSettings());
}
std::string FloatToStr(Extended value, const TFormatSettings& settings) {
    // General notation with 15 significant digits, for example "0.1", "1E20" or "-1.5E-7".
    return GeneralText(value, 15, settings);
}

namespace {

// One section of a FormatFloat pattern, cut into what the output is made of.
struct FloatPattern {
    enum class Kind : std::uint8_t { Literal, IntDigit, Point, DecDigit, Exponent };
    struct Token {
        Kind kind = Kind::Literal;
        std::string_view text{}; // Literal
        int index = 0;           // IntDigit/DecDigit: position among its kind, from the left
        // Used only by Exponent tokens: the letter as written, the sign character ('+' always
        // prints a sign, '-' prints only a minus), and the minimum exponent digit count.
        char e = 'E', sign = '+';
        int expDigits = 0;
    };
    std::vector<Token> tokens;
    // Example "#,##0.0#": four integer and two decimal placeholders, thousands grouping on, minInt
    // 1 (from the first integer '0' to the point) and minDec 1 (up to the last decimal '0').
    int intDigits = 0, decDigits = 0;
    int minInt = 0, minDec = 0;
    bool thousands = false, scientific = false;
};

FloatPattern ParsePattern(std::string_view section) {
    FloatPattern p;
    int firstIntZero = -1, lastDecZero = -1;
    bool point = false;
    for (std::size_t i = 0; i < section.size();) {
        char c = section[i];
        // Quoted text is copied as it is. An unterminated quote runs to the end of the section;
        // the loop then stops because i passes the size.
        if (c == '\'' || c == '"') {
            std::size_t end = section.find(c, i + 1);
            if (end == std::string_view::npos) end = section.size();
            p.tokens.push_back({FloatPattern::Kind::Literal, section.substr(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        // Once an exponent has been read, '0', '#', '.' and ',' no longer act as placeholders.
        if (!p.scientific && (c == '0' || c == '#')) {
            if (!point) {
                if (c == '0' && firstIntZero < 0) firstIntZero = p.intDigits;
                p.tokens.push_back({FloatPattern::Kind::IntDigit, {}, p.intDigits++});
            } else {
                if (c == '0') lastDecZero = p.decDigits;
                p.tokens.push_back({FloatPattern::Kind::DecDigit, {}, p.decDigits++});
            }
        } else if (!p.scientific && c == '.' && !point) {
            point = true;
            p.tokens.push_back({FloatPattern::Kind::Point});
        } else if (!p.scientific && c == ',') {
            p.thousands = true;
        } else if (!p.scientific && (c == 'E' || c == 'e') && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            p.scientific = true;
            FloatPattern::Token t{FloatPattern::Kind::Exponent};
            t.e = c;
            t.sign = section[i + 1];
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++t.expDigits;
                ++i;
            }
            // The '0's after the sign set the minimum exponent digits; more than 4 count as 4.
            t.expDigits = std::min(t.expDigits, 4);
            p.tokens.push_back(t);
            continue;
        } else {
            p.tokens.push_back({FloatPattern::Kind::Literal, section.substr(i, 1)});
        }
        ++i;
    }
    // With no '0' among the integer placeholders, no integer digit is forced, so "#.##" shows 0.5
    // as ".5".
    p.minInt = firstIntZero < 0 ? 0 : p.intDigits - firstIntZero;
    p.minDec = lastDecZero + 1;
    return p;
}

// Splits at ';' outside quotes; at most three sections.
std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
            if (sections.size() == 2) break;
        }
    }
    sections.push_back(format.substr(start));
    return sections;
}

// d is taken by value because the scientific branch rounds its own copy.
std::string RenderPattern(const FloatPattern& p, DecimalValue d, bool minus, const TFormatSettings& fs) {
    std::string out;
    // A section with no placeholders prints only its literal text, with no minus sign.
    if (p.intDigits == 0 && p.decDigits == 0) { // no placeholders: the value is not shown
        for (const auto& t : p.tokens)
            if (t.kind == FloatPattern::Kind::Literal) out.append(t.text);
        return out;
    }
    if (minus) out += '-';
    if (p.scientific) {
        int mantInt = p.intDigits;
        // The digits are rounded to the number of mantissa placeholders, and the exponent places
        // mantInt digits before the point. "0.00E+00" with 1234.5 keeps 3 digits and prints
        // "1.23E+03"; "00.0E+0" prints "12.3E+2".
        RoundDigits(d, std::max(mantInt + p.decDigits, 1));
        int exp10 = d.IsZero() ? 0 : d.exponent - mantInt;
        // A decimal is shown for each stored digit past the integer placeholders, and at least
        // minDec of them.
        int shownDec = std::max(std::max(static_cast<int>(d.digits.size()) - mantInt, 0), p.minDec);
        // Mantissa digit k (from the left) is digits[k].
        auto mantissaDigit = [&](int k) {
            return k >= 0 && k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)] : '0';
        };
        for (const auto& t : p.tokens) {
            switch (t.kind) {
            case FloatPattern::Kind::Literal:
                out.append(t.text);
                break;
            case FloatPattern::Kind::IntDigit:
                out += mantissaDigit(t.index);
                break;
            case FloatPattern::Kind::Point:
                // The separator is printed only when at least one decimal digit follows it.
                if (shownDec > 0) out += fs.DecimalSeparator;
                break;
            case FloatPattern::Kind::DecDigit:
                if (t.index < shownDec) out += mantissaDigit(mantInt + t.index);
                break;
            case FloatPattern::Kind::Exponent:
                out += t.e;
                AppendExponent(out, exp10, t.sign == '+', t.expDigits);
                break;
            }
        }
        return out;
    }
    // Fixed: digits placeholders are filled from the decimal point outwards; the first integer placeholder also
    // takes every integer digit that has no placeholder of its own.
    int shownInt = std::max(d.IntegerDigits(), p.minInt);
    int shownDec = std::max(d.FractionDigits(), p.minDec);
    char sep = p.thousands ? fs.ThousandSeparator : '\0';
    // A thousand separator follows each digit whose power is a positive multiple of 3.
    auto emitPower = [&](int power) {
        out += d.DigitAt(power);
        if (sep && power > 0 && power % 3 == 0) out += sep;
    };
    bool integerDone = false;
    auto emitAllInteger = [&]() {
        for (int q = shownInt - 1; q >= 0; --q) emitPower(q);
        integerDone = true;
    };
    for (const auto& t : p.tokens) {
        switch (t.kind) {
        case FloatPattern::Kind::Literal:
            out.append(t.text);
            break;
        case FloatPattern::Kind::IntDigit: {
            // The placeholder next to the point stands for power 0. Placeholders above shownInt
            // print nothing, so "###0" shows 5 as "5".
            int power = p.intDigits - 1 - t.index;
            if (t.index == 0) {
                // The leftmost placeholder first prints the digits that have no placeholder of
                // their own. "#0" with 12345 prints "123" here, then "4" and "5".
                for (int q = shownInt - 1; q > power; --q) emitPower(q);
            }
            if (power < shownInt) emitPower(power);
            break;
        }
        case FloatPattern::Kind::Point:
            // When the pattern has no integer placeholders, the integer digits still print before
            // the point: ".0" shows 12.34 as "12.3".
            if (p.intDigits == 0 && !integerDone) emitAllInteger();
            if (shownDec > 0) out += fs.DecimalSeparator;
            break;
        case FloatPattern::Kind::DecDigit:
            // Decimal placeholders past shownDec print nothing, so a '#' drops trailing zeros:
            // "0.##" shows 1.5 as "1.5".
            if (t.index < shownDec) out += d.DigitAt(-1 - t.index);
            break;
        case FloatPattern::Kind::Exponent:
            break;
        }
    }
    return out;
}

} // namespace

std::string FormatFloat(std::string_view format, Extended value) {
    return FormatFloat(format, value, FormatSettings());
}

std::string FormatFloat(std::string_view format, Extended value, const TFormatSettings& settings) {
    std::string special = SpecialText(value);
    if (!special.empty()) return special;
    // An empty format falls back to general notation with the given settings.
    if (format.empty()) return FloatToStr(value, settings);
    std::vector<std::string_view> sections = SplitSections(format);
    // A missing or empty section falls back to the first section.
    auto sectionOr0 = [&](std::size_t k) -> std::string_view {
        return k < sections.size() && !sections[k].empty() ? sections[k] : sections[0];
    };
    DecimalValue d = ToDecimal(value, 15);
    if (!d.IsZero()) {
        // When a non-empty negative section exists, no minus is added, because that section writes
        // its own marks: "0;(0)" shows -5 as "(5)".
        bool ownNegative = d.negative && sections.size() > 1 && !sections[1].empty();
        FloatPattern p = ParsePattern(d.negative ? sectionOr0(1) : sections[0]);
        DecimalValue rounded = d;
        // The value is rounded to the chosen section first, so a value the pattern would show as
        // zero goes to the zero section instead.
        if (p.scientific)
            RoundDigits(rounded, std::max(p.intDigits + p.decDigits, 1));
        else
            RoundDecimals(rounded, p.decDigits);
        if (!rounded.IsZero()) return RenderPattern(p, rounded, d.negative && !ownNegative, settings);
    }
    // Zero, or a value that the section's decimals round to zero.
    return RenderPattern(ParsePattern(sectionOr0(2)), DecimalValue{}, false, settings);
}

namespace {

// Blanks around, sign, digits with one decimal separator, optional exponent; the text is rebuilt with '.' for
// from_chars so the settings never reach the C library. T is the type the text is rounded to once.
template <class T> bool ParseFloat(std::string_view s, const TFormatSettings& fs, T& out) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    // Blanks are trimmed on both ends before parsing; anything else outside the number makes it
    // fail.
    std::string_view t = s.substr(b, e - b);
    std::string norm;
    norm.reserve(t.size() + 2);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (negative) norm += '-';
    int mantissaDigits = 0, leadingIntDigits = 0, zerosAfterPoint = 0;
    bool seenNonZero = false, point = false;
    // The mantissa takes digits and at most one settings decimal separator, written as '.' in
    // norm. A second separator stops the loop and then fails the end-of-text check.
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            ++mantissaDigits;
            if (c != '0') seenNonZero = true;
            // These counts give the decimal exponent of the first significant digit: "123.4" has 3
            // leading integer digits (exponent 2), and "0.00012" has 3 zeros after the point
            // (exponent -4).
            if (!point && seenNonZero) ++leadingIntDigits;
            if (point && !seenNonZero) ++zerosAfterPoint;
            norm += c;
        } else if (c == fs.DecimalSeparator && !point) {
            point = true;
            norm += '.';
        } else {
            break;
        }
    }
    // A text with no mantissa digits, such as "", "-" or ".", is rejected.
    if (mantissaDigits == 0) return false;
    long exp10 = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        norm += 'e';
        ++i;
        bool expNegative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) expNegative = t[i++] == '-';
        // An 'e' with no exponent digits, as in "1e" or "1e+", is rejected.
        if (i >= t.size()) return false;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            // The exponent saturates at 1000000, which keeps long from overflowing and is still
            // far outside every floating range.
            exp10 = std::min(exp10 * 10 + (t[i] - '0'), 1000000L);
        }
        if (expNegative) exp10 = -exp10;
        norm += std::to_string(exp10);
    }
    if (i != t.size()) return false;
    // A mantissa of only zeros gives a signed zero without calling from_chars, whatever its
    // exponent, for example "-0e999999".
    if (!seenNonZero) {
        out = negative ? -T{0} : T{0};
        return true;
    }
    T v = 0;
    auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    // std::from_chars reports result_out_of_range for overflow and for underflow alike. The
    // computed magnitude tells them apart: "1e5000" fails, while "1e-5000" becomes zero.
    if (res.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the first significant digit tells overflow from underflow.
        long magnitude = (leadingIntDigits > 0 ? leadingIntDigits - 1 : -(zerosAfterPoint + 1)) + exp10;
        if (magnitude > 0) return false;
        v = negative ? -T{0} : T{0};
    } else if (res.ec != std::errc() || res.ptr != norm.data() + norm.size() || std::isinf(v)) {
        return false;
    }
    out = v;
    return true;
}

[[noreturn]] void InvalidFloat(std::string_view s) {
    throw EConvertError("'" + std::string(s) + "' is not a valid floating point value");
}

} // namespace

bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& settings) {
    // The text is converted straight to the caller's type, so it is rounded only once.
    return ParseFloat(s, settings, value);
}
bool TryStrToFloat(std::string_view s, Extended& value) {
    return TryStrToFloat(s, value, FormatSettings());
}

bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings) {
    // The double overload converts straight to double and does not pass through Extended.
    return ParseFloat(s, settings, value);
}
bool TryStrToFloat(std::string_view s, double& value) {
    return TryStrToFloat(s, value, FormatSettings());
}

Extended StrToFloat(std::string_view s, const TFormatSettings& settings) {
    Extended v = 0;
    if (!ParseFloat(s, settings, v)) InvalidFloat(s);
    return v;
}
Extended StrToFloat(std::string_view s) {
    return StrToFloat(s, FormatSettings());
}

std::string CurrToStr(Currency value) {
    return CurrToStr(value, FormatSettings());
}

std::string CurrToStr(Currency value, const TFormatSettings& settings) {
    // Raw holds the amount times 10000. Raw -12345 prints "-1.2345", Raw 15000 prints "1.5", and
    // Raw 30000 prints "3" with no separator.
    bool negative = value.Raw < 0;
    // The unsigned negation also handles the lowest Raw value without signed overflow.
    UInt64 mag = negative ? UInt64{0} - static_cast<UInt64>(value.Raw) : static_cast<UInt64>(value.Raw);
    std::string out = negative ? "-" : "";
    detail::AppendUnsigned(out, mag / 10000, 10, 1);
    std::string frac;
    detail::AppendUnsigned(frac, mag % 10000, 10, 4);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) {
        out += settings.DecimalSeparator;
        out += frac;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Date-time

namespace {

// Rows are indexed by IsLeapYear, whose bool result becomes 0 or 1.
constexpr Word kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

[[noreturn]] void InvalidTimeStamp(Int64 date, Int64 time) {
    throw EConvertError("'" + IntToStr(date) + "." + IntToStr(time) + "' is not a valid timestamp");
}

struct DateParts {
    Word year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0, dayOfWeek = 0;
};

// Day number 1 is 1 January of year 1 in the Gregorian calendar extended backwards. A day number
// of 0 or below yields zero for year, month and day.
void DecodeDayNumber(Integer dayNumber, Word& year, Word& month, Word& day) {
    if (dayNumber <= 0) {
        year = month = day = 0;
        return;
    }
    // These are the day counts of 1, 4, 100 and 400 years. The 400-year cycle is split into
    // centuries, then 4-year groups, then single years.
    constexpr int D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    int t = dayNumber - 1;
    int y = 1 + (t / D400) * 400;
    t %= D400;
    int k = t / D100, rest = t % D100;
    // Example: day number 146097 gives t 146096 and k 4, which becomes century 3 with 36524 days
    // left. That reaches year 400 with rest 365, which is 31 December.
    if (k == 4) { // the last day of a 400-year cycle
        k = 3;
        rest += D100;
    }
    y += k * 100;
    y += (rest / D4) * 4;
    rest %= D4;
    k = rest / D1;
    rest %= D1;
    if (k == 4) { // the last day of a leap year
        k = 3;
        rest += D1;
    }
    y += k;
    const Word* table = kMonthDays[IsLeapYear(static_cast<Word>(y))];
    int m = 0;
    while (m < 11 && rest >= table[m]) rest -= table[m++];
    year = static_cast<Word>(y);
    month = static_cast<Word>(m + 1);
    day = static_cast<Word>(rest + 1);
}

DateParts Decode(TDateTime value) {
    DateParts p;
    // Dates are taken from the millisecond timestamp, so the date and time parts come from one
    // rounding.
    TTimeStamp ts = DateTimeToTimeStamp(value);
    DecodeDayNumber(ts.Date, p.year, p.month, p.day);
    p.hour = static_cast<Word>(ts.Time / 3600000);
    p.min = static_cast<Word>(ts.Time / 60000 % 60);
    p.sec = static_cast<Word>(ts.Time / 1000 % 60);
    p.msec = static_cast<Word>(ts.Time % 1000);
    // The double modulo keeps the result in 1..7 for negative day numbers too. Day number 1 gives
    // 2, and every multiple of 7 gives 1.
    p.dayOfWeek = static_cast<Word>(((ts.Date % 7) + 7) % 7 + 1);
    return p;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // A negative TDateTime counts its day by the integer part while the fraction is still time of
    // day, so the time is added away from zero: date -1 with time 0.25 gives -1.25.
    return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

} // namespace

bool IsLeapYear(Word year) {
    // Example: 1900 is not a leap year, 2000 is.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

Word DaysInAMonth(Word year, Word month) {
    // An invalid month gives 0, so TryEncodeDate's day check then fails.
    if (month < 1 || month > 12) return 0;
    return kMonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value) {
    // The year range 1..9999 also keeps the day arithmetic below well within int.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
    int dayOfYear = day;
    for (int m = 0; m < month - 1; ++m) dayOfYear += kMonthDays[IsLeapYear(year)][m];
    int y = year - 1;
    // The count of days from year 1 up to and including this date, shifted by DateDelta to the
    // TDateTime origin.
    value = static_cast<TDateTime>(y * 365 + y / 4 - y / 100 + y / 400 + dayOfYear - DateDelta);
    return true;
}

bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value) {
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
    // At most about 86.4 million milliseconds, which fits in int, and is then scaled to a fraction
    // of a day.
    value = static_cast<TDateTime>(hour * 3600000 + min * 60000 + sec * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(Word year, Word month, Word day) {
    TDateTime v = 0;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec) {
    TDateTime v = 0;
    if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
    return v;
}

void DecodeDate(TDateTime value, Word& year, Word& month, Word& day) {
    DateParts p = Decode(value);
    year = p.year;
    month = p.month;
    day = p.day;
}

void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec) {
    DateParts p = Decode(value);
    hour = p.hour;
    min = p.min;
    sec = p.sec;
    msec = p.msec;
}

void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec, Word& msec) {
    DateParts p = Decode(value);
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    min = p.min;
    sec = p.sec;
    msec = p.msec;
}

Word DayOfWeek(TDateTime value) {
    return Decode(value).dayOfWeek;
}

TDateTime Now() {
    timespec ts{};
    // The wall clock is turned into local calendar fields; nanoseconds are truncated to
    // milliseconds below.
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // EncodeDate throws if the local year falls outside 1..9999.
    TDateTime date = EncodeDate(static_cast<Word>(tm.tm_year + 1900), static_cast<Word>(tm.tm_mon + 1),
                                static_cast<Word>(tm.tm_mday));
    // A leap second shows as :60; the day has no room for it.
    TDateTime time = EncodeTime(static_cast<Word>(tm.tm_hour), static_cast<Word>(tm.tm_min),
                                static_cast<Word>(std::min(tm.tm_sec, 59)), static_cast<Word>(ts.tv_nsec / 1000000));
    return date + time;
}

TDateTime Date() {
    // The floor drops the time of day, giving midnight of today.
    return std::floor(Now());
}

TDateTime Time() {
    TDateTime now = Now();
    return now - std::floor(now);
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // In double the product is within 0.06 ms over years 1..9999, so rounding to the millisecond is exact; the
    // long double rounding of Round costs several times more and datasets convert every date field this way.
    double scaled = std::nearbyint(value * MSecsPerDay);
    // The bound sits just under the Int64 maximum so the cast below is defined. It is written as a
    // negated comparison so that NaN fails it too.
    if (!(std::fabs(scaled) < 9.2e18)) throw EConvertError("Invalid floating point operation");
    Int64 ms = static_cast<Int64>(scaled);
    TTimeStamp ts;
    // Truncating division: the integer part is the day, also for negative values.
    ts.Date = static_cast<Integer>(DateDelta + ms / MSecsPerDay);
    ts.Time = static_cast<Integer>((ms < 0 ? -ms : ms) % MSecsPerDay);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& value) {
    // The date must be positive and the time must lie within one day; anything else throws.
    if (value.Date <= 0 || value.Time < 0 || value.Time >= MSecsPerDay) InvalidTimeStamp(value.Date, value.Time);
    return ComposeDateTime(static_cast<TDateTime>(value.Date - DateDelta),
                           static_cast<TDateTime>(value.Time) / MSecsPerDay);
}

Comp TimeStampToMSecs(const TTimeStamp& value) {
    // Widened to Comp before multiplying, so large day numbers cannot overflow Integer.
    return static_cast<Comp>(value.Date) * MSecsPerDay + value.Time;
}

TTimeStamp MSecsToTimeStamp(Comp msecs) {
    Int64 date = msecs / MSecsPerDay, time = msecs % MSecsPerDay;
    // Negative totals and day counts above Integer's range throw.
    if (msecs < 0 || date > std::numeric_limits<Integer>::max()) InvalidTimeStamp(date, time);
    TTimeStamp ts;
    ts.Date = static_cast<Integer>(date);
    ts.Time = static_cast<Integer>(time);
    return ts;
}

// ---------------------------------------------------------------------------------------------------------
// Date-time texts

namespace {

void AppendNumber(std::string& out, int value, int minDigits) {
    // Negative values print as 0.
    detail::AppendUnsigned(out, static_cast<UInt64>(value < 0 ? 0 : value), 10, minDigits);
}

bool StartsWithText(std::string_view s, std::size_t at, std::string_view prefix) {
    // The match ignores case; callers pass positions no greater than the string size, so the
    // unsigned subtraction cannot wrap.
    return s.size() - at >= prefix.size() && SameText(s.substr(at, prefix.size()), prefix);
}

// Nested formats (c, ddddd, t ...) expand at most this deep, so a format that names itself still ends.
constexpr int kMaxFormatDepth = 2;

// Walks the format one run of equal characters at a time. The named formats in the settings are
// expanded recursively, with the decoded parts shared across all levels.
void AppendDateTime(std::string& out, std::string_view fmt, TDateTime value, const DateParts& p,
                    const TFormatSettings& fs, int depth) {
    // Past the depth limit, an expansion adds nothing.
    if (depth > kMaxFormatDepth) return;
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < fmt.size()) {
        char starter = fmt[i];
        char token = UpCase(starter);
        if (token >= 'A' && token <= 'Z') {
            // An 'm' coming after an hour letter means minutes: in "hh:mm" it is read as 'n'. Only
            // letters update lastToken, so the ':' in between does not break the link.
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        // A run needs the exact same character, case included, so "Mm" is two runs of one.
        std::size_t run = 1;
        while (i + run < fmt.size() && fmt[i + run] == starter) ++run;
        int count = static_cast<int>(run);
        switch (token) {
        case 'Y':
            // "y" and "yy" print the last two digits padded to two; three or more letters print
            // four digits.
            if (count <= 2)
                AppendNumber(out, p.year % 100, 2);
            else
                AppendNumber(out, p.year, 4);
            i += run;
            break;
        case 'M':
            // "m" is unpadded and "mm" is padded to two. "mmm" gives the short name and longer
            // runs the long name. Names are skipped when the month is 0, as for an undecodable
            // date.
            if (count <= 2)
                AppendNumber(out, p.month, count);
            else if (p.month >= 1)
                out += count == 3 ? fs.ShortMonthNames[p.month - 1] : fs.LongMonthNames[p.month - 1];
            i += run;
            break;
        case 'N':
            // Runs longer than the field's width pad only to that width: two for minutes and
            // seconds, three for milliseconds.
            AppendNumber(out, p.min, std::min(count, 2));
            i += run;
            break;
        case 'S':
            AppendNumber(out, p.sec, std::min(count, 2));
            i += run;
            break;
        case 'Z':
            AppendNumber(out, p.msec, std::min(count, 3));
            i += run;
            break;
        case 'D':
            // d and dd give the day; ddd and dddd the short and long weekday names; ddddd the
            // short date format; six or more letters the long date format.
            if (count <= 2)
                AppendNumber(out, p.day, count);
            else if (count == 3)
                out += fs.ShortDayNames[p.dayOfWeek - 1];
            else if (count == 4)
                out += fs.LongDayNames[p.dayOfWeek - 1];
            else
                AppendDateTime(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, value, p, fs, depth + 1);
            i += run;
            break;
        case 'H': {
            // The run is consumed first, and the search for an am/pm marker starts after it.
            // Quoted text is skipped, and the search stops at the next hour letter.
            i += run;
            // A 12-hour clock when an am/pm marker comes before the next hour.
            bool twelve = false;
            char quote = 0;
            for (std::size_t k = i; k < fmt.size(); ++k) {
                char c = fmt[k];
                if (quote) {
                    if (c == quote) quote = 0;
                    continue;
                }
                if (c == '\'' || c == '"') {
                    quote = c;
                } else if (c == 'a' || c == 'A') {
                    // An 'a' that starts none of the three markers stops the search, and the hour
                    // stays on the 24-hour clock.
                    twelve = StartsWithText(fmt, k, "am/pm") || StartsWithText(fmt, k, "a/p") ||
                             StartsWithText(fmt, k, "ampm");
                    break;
                } else if (c == 'h' || c == 'H') {
                    break;
                }
            }
            int h = p.hour;
            // On the 12-hour clock 0 becomes 12 and 13..23 become 1..11: "h:nn am/pm" shows 13:05
            // as "1:05 pm".
            if (twelve) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            AppendNumber(out, h, std::min(count, 2));
            break;
        }
        case 'T':
            // "t" expands the short time format; two or more letters expand the long time format.
            AppendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, p, fs, depth + 1);
            i += run;
            break;
        case 'C':
            AppendDateTime(out, fs.ShortDateFormat, value, p, fs, depth + 1);
            // The time part is added only when the time is not exactly midnight.
            if (p.hour || p.min || p.sec || p.msec) {
                out += ' ';
                AppendDateTime(out, fs.LongTimeFormat, value, p, fs, depth + 1);
            }
            i += run;
            break;
        case 'A':
            if (StartsWithText(fmt, i, "am/pm")) {
                // The marker text is copied from the format itself, so its case is kept: "AM/PM"
                // at 14:00 gives "PM".
                out.append(fmt.substr(p.hour >= 12 ? i + 3 : i, 2));
                i += 5;
            } else if (StartsWithText(fmt, i, "a/p")) {
                out += fmt[p.hour >= 12 ? i + 2 : i];
                i += 3;
            } else if (StartsWithText(fmt, i, "ampm")) {
                // Only "ampm" uses the settings strings; the other two markers reuse letters from
                // the format.
                out += p.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                // Any other 'a' is copied as it is.
                out += starter;
                ++i;
            }
            break;
        case '/':
            // '/' and ':' print the settings separators, not themselves.
            out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            break;
        case '\'':
        case '"': {
            // Quoted text is copied without its quotes; an unterminated quote runs to the end.
            std::size_t end = fmt.find(starter, i + 1);
            if (end == std::string_view::npos) end = fmt.size();
            out.append(fmt.substr(i + 1, end - i - 1));
            i = end + 1;
            break;
        }
        default:
            // Any other character, including letters with no meaning here, is copied one at a
            // time.
            out += starter;
            ++i;
            break;
        }
    }
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime value) {
    return FormatDateTime(format, value, FormatSettings());
}

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings) {
    std::string out;
    // The value is decoded once, and those parts serve every nested format.
    AppendDateTime(out, format, value, Decode(value), settings, 0);
    return out;
}

std::string DateToStr(TDateTime value) {
    return DateToStr(value, FormatSettings());
}
std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}
std::string TimeToStr(TDateTime value) {
    return TimeToStr(value, FormatSettings());
}
std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}
std::string DateTimeToStr(TDateTime value) {
    return DateTimeToStr(value, FormatSettings());
}
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    // "c" prints the short date, and the long time when the time is not midnight.
    return FormatDateTime("c", value, settings);
}

namespace {

enum class DateOrder : std::uint8_t { DMY, MDY, YMD };

// The first of D, M or Y outside quotes decides the order: "yyyy-mm-dd" gives YMD, "m/d/yy" gives
// MDY. DMY is used when none of them appears.
DateOrder OrderOf(std::string_view shortDateFormat) {
    char quote = 0;
    for (char c : shortDateFormat) {
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') quote = c;
        switch (UpCase(c)) {
        case 'D':
            return DateOrder::DMY;
        case 'M':
            return DateOrder::MDY;
        case 'Y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

// Moves one cursor through the text. Number, Char and Text skip blanks before trying to match, so
// a failed attempt can still move past blanks. The settings are held by reference, so the scanner
// must not outlive them.
class DateScanner {
public:
    DateScanner(std::string_view s, const TFormatSettings& fs) : s_(s), fs_(fs) {}

    bool AtEnd() const { return pos_ >= s_.size(); }
    std::size_t Position() const { return pos_; }

    void SkipBlanks() {
        while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    }

    // Up to four digits after optional blanks.
    bool Number(int& value, int& length) {
        SkipBlanks();
        value = 0;
        length = 0;
        // The value < 1000 test stops after four digits, so "12345" reads as 1234 and the fifth
        // digit is left for the next step.
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9' && value < 1000) {
            value = value * 10 + (s_[pos_] - '0');
            ++length;
            ++pos_;
        }
        return length > 0;
    }

    bool Char(char c) {
        std::size_t start = pos_;
        SkipBlanks();
        // A blank separator counts as matched when at least one blank was just skipped.
        if (IsBlank(c)) return pos_ > start; // a blank separator is the blanks just skipped
        if (pos_ < s_.size() && UpCase(s_[pos_]) == UpCase(c)) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool Text(std::string_view text) {
        SkipBlanks();
        // An empty text never matches, so empty AM or PM strings in the settings are ignored.
        if (text.empty() || !StartsWithText(s_, pos_, text)) return false;
        pos_ += text.size();
        return true;
    }

    bool ScanDate(TDateTime& value) {
        int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
        // A date needs at least two numbers with a date separator between them.
        if (!(Number(n1, l1) && Char(fs_.DateSeparator) && Number(n2, l2))) return false;
        DateOrder order = OrderOf(fs_.ShortDateFormat);
        int y = 0, m = 0, d = 0;
        if (Char(fs_.DateSeparator)) {
            if (!Number(n3, l3)) return false;
            int yearLength = 0;
            switch (order) {
            case DateOrder::DMY:
                y = n3, yearLength = l3, m = n2, d = n1;
                break;
            case DateOrder::MDY:
                y = n3, yearLength = l3, m = n1, d = n2;
                break;
            case DateOrder::YMD:
                y = n1, yearLength = l1, m = n2, d = n3;
                break;
            }
            // Years of one or two digits are placed using the century window: the year gets the
            // century of (current year - window), and moves up one century when it still falls
            // before that base. A window of 0 always uses the current year's century.
            if (yearLength <= 2) {
                int window = fs_.TwoDigitYearCenturyWindow;
                int centuryBase = CurrentYear() - window;
                y += centuryBase / 100 * 100;
                if (window > 0 && y < centuryBase) y += 100;
            }
            // A trailing separator is consumed when present.
            Char(fs_.DateSeparator); // a trailing separator is allowed
        } else {
            // Two numbers mean day and month in the current year. A YMD order is read here as
            // month first, like MDY.
            y = CurrentYear();
            if (order == DateOrder::DMY)
                d = n1, m = n2;
            else
                m = n1, d = n2;
        }
        SkipBlanks();
        // The coarse range check comes before the casts to Word so large values cannot wrap.
        // TryEncodeDate then checks the real month length.
        if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
        return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), value);
    }

    bool ScanTime(TDateTime& value) {
        int baseHour = -1;
        // An AM or PM marker may come before the hour. The settings strings are tried first, then
        // the literal "AM" or "PM", both ignoring case.
        if (Text(fs_.TimeAMString) || Text("AM"))
            baseHour = 0;
        else if (Text(fs_.TimePMString) || Text("PM"))
            baseHour = 12;
        int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
        if (!Number(hour, len)) return false;
        if (Char(fs_.TimeSeparator)) {
            if (!Number(min, len)) return false;
            if (Char(fs_.TimeSeparator)) {
                if (!Number(sec, len)) return false;
                // Milliseconds follow the decimal separator, and only after seconds are present.
                if (Char(fs_.DecimalSeparator) && !Number(msec, len)) return false;
            }
        }
        if (baseHour < 0) {
            if (Text(fs_.TimeAMString) || Text("AM"))
                baseHour = 0;
            else if (Text(fs_.TimePMString) || Text("PM"))
                baseHour = 12;
        }
        if (baseHour >= 0) {
            // With a marker the hour must be 1..12: "12:30 AM" becomes 0:30, "12 PM" becomes 12,
            // and "1 PM" becomes 13.
            if (hour == 0 || hour > 12) return false;
            if (hour == 12) hour = 0;
            hour += baseHour;
        }
        // Trailing blanks are consumed so the callers' end-of-text check passes.
        SkipBlanks();
        if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
        return TryEncodeTime(static_cast<Word>(hour), static_cast<Word>(min), static_cast<Word>(sec),
                             static_cast<Word>(msec), value);
    }

private:
    // Reads the clock on every call.
    static int CurrentYear() {
        Word y = 0, m = 0, d = 0;
        DecodeDate(Now(), y, m, d);
        return y;
    }

    std::string_view s_;
    const TFormatSettings& fs_;
    std::size_t pos_ = 0;
};

[[noreturn]] void InvalidDateText(std::string_view s, const char* what) {
    throw EConvertError("'" + std::string(s) + "' is not a valid " + what);
}

} // namespace

bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    DateScanner scan(s, settings);
    TDateTime v = 0;
    // The whole text must be consumed; trailing characters make the parse fail.
    if (!scan.ScanDate(v) || !scan.AtEnd()) return false;
    value = v;
    return true;
}

bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    DateScanner scan(s, settings);
    TDateTime v = 0;
    if (!scan.ScanTime(v) || !scan.AtEnd()) return false;
    value = v;
    return true;
}

bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& settings) {
    DateScanner scan(s, settings);
    TDateTime date = 0, time = 0;
    // A date may stand alone or be followed by a time. If that fails, the whole text is tried
    // again from its start as a time only, so "12:30" fails as a date and then parses as a time.
    if (scan.ScanDate(date) && (scan.AtEnd() || (scan.ScanTime(time) && scan.AtEnd()))) {
        // The time is added away from zero, the same way as for a negative date.
        value = ComposeDateTime(date, time);
        return true;
    }
    return TryStrToTime(s, value, settings);
}

bool TryStrToDate(std::string_view s, TDateTime& value) {
    return TryStrToDate(s, value, FormatSettings());
}
bool TryStrToTime(std::string_view s, TDateTime& value) {
    return TryStrToTime(s, value, FormatSettings());
}
bool TryStrToDateTime(std::string_view s, TDateTime& value) {
    return TryStrToDateTime(s, value, FormatSettings());
}

TDateTime StrToDate(std::string_view s, const TFormatSettings& settings) {
    TDateTime v = 0;
    if (!TryStrToDate(s, v, settings)) InvalidDateText(s, "date");
    return v;
}
TDateTime StrToTime(std::string_view s, const TFormatSettings& settings) {
    TDateTime v = 0;
    if (!TryStrToTime(s, v, settings)) InvalidDateText(s, "time");
    return v;
}
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& settings) {
    TDateTime v = 0;
    if (!TryStrToDateTime(s, v, settings)) InvalidDateText(s, "date and time");
    return v;
}
TDateTime StrToDate(std::string_view s) {
    return StrToDate(s, FormatSettings());
}
TDateTime StrToTime(std::string_view s) {
    return StrToTime(s, FormatSettings());
}
TDateTime StrToDateTime(std::string_view s) {
    return StrToDateTime(s, FormatSettings());
}

// Copies Base and sets the short date format. The first character of the format that is not a
// letter becomes the date separator: "dd.mm.yyyy" gives '.'. A format made only of letters keeps
// Base's separator.
TFormatSettings DateFormatSettings(std::string_view ShortDateFormat, const TFormatSettings& Base) {
    TFormatSettings settings = Base;
    settings.ShortDateFormat = std::string(ShortDateFormat);
    for (char c : ShortDateFormat) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            settings.DateSeparator = c;
            break;
        }
    }
    return settings;
}

} // namespace plat
