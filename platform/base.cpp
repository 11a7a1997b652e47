// Base of the platform layer.
#include "platform/base.h"

#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/module.h"

namespace plat {

namespace {

// Strips namespaces and template arguments: "varenta::TFoo<int>" -> "TFoo".
std::string StripQualifiers(std::string name) {
    // depth counts open angle brackets, and everything inside them is dropped, "::" included; each
    // "::" outside empties out, so only the last part stays: "a::B<c::D>::E" gives "E".
    int depth = 0;
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<') {
            ++depth;
            continue;
        }
        if (c == '>') {
            --depth;
            continue;
        }
        if (depth > 0) continue;
        if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            out.clear();
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

std::string ClassNameOf(const std::type_info& info) {
    int status = 0;
    // __cxa_demangle allocates with malloc, so std::free releases it; on failure status is nonzero
    // and the raw mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status),
                                                     std::free);
    return StripQualifiers(status == 0 && demangled ? demangled.get() : info.name());
}

std::string TObject::ClassName() const {
    // typeid of *this is the dynamic type, so a derived object reports its own class.
    return ClassNameOf(typeid(*this));
}
std::string Exception::ClassName() const {
    return ClassNameOf(typeid(*this));
}

void Abort() {
    throw EAbort();
}

std::string ExceptionMessage(const std::exception& e) {
    if (auto* pe = dynamic_cast<const Exception*>(&e)) return pe->Message;
    return e.what();
}

void RaiseLastOSError(int code, std::string detail) {
    // errno is read first, before any other call here could change it.
    if (code == -1) code = errno;
    if (detail.empty()) {
        char buf[256];
        // GNU strerror_r returns the text, which may or may not be buf.
        detail = strerror_r(code, buf, sizeof buf);
    }
    // The text is "System Error.  Code: N." with CR LF, then the detail; ErrorCode keeps the
    // number.
    throw EOSError("System Error.  Code: " + std::to_string(code) + ".\r\n" + detail, code);
}

// Any exception that is not a std::exception reaches the handler wrapped as Exception "Unknown
// exception".
void RunHandled(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(Exception("Unknown exception"));
    }
}

void CallHandled(const std::function<void()>& fn) noexcept {
    try {
        RunHandled(fn);
    } catch (...) {
        // The handler itself failed; nothing more can be done inside a destructor.
    }
}

namespace detail {
const void* NewMethodIdentity() {
    // Small odd values are never the address of a real object, so they cannot meet a caller's identity.
    static std::atomic<std::uintptr_t> next{0};
    // fetch_add gives concurrent callers distinct values: the first identities are 1, 17 and 33.
    return reinterpret_cast<const void*>((next.fetch_add(1) << 4) | 1);
}
} // namespace detail

// ---------------------------------------------------------------------------------------------------------
// GUID

namespace {
std::mt19937_64& GuidEngine() {
    // Each thread seeds its own engine once from random_device, so calls need no lock.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

const char kHex[] = "0123456789ABCDEF";

// The most significant nibble is written first: v 0x1A with 4 digits appends "001A".
void AppendHex(std::string& out, std::uint64_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (i * 4)) & 0xF];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
} // namespace

// The GUID is random in version 4 form: D1 and D2 take the low 48 bits of a, D3 takes bits 48 to
// 59 with its top nibble forced to 4 (0xABCD becomes 0x4BCD), and D4[0] gets its top two bits set
// to 10.
TGUID CreateGUID() {
    TGUID g;
    std::uint64_t a = GuidEngine()(), b = GuidEngine()();
    g.D1 = static_cast<std::uint32_t>(a);
    g.D2 = static_cast<std::uint16_t>(a >> 32);
    g.D3 = static_cast<std::uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<std::uint8_t>(b >> (i * 8));
    g.D4[0] = static_cast<std::uint8_t>((g.D4[0] & 0x3F) | 0x80);
    return g;
}

// The result is always 38 characters, and D4's first two bytes come before the last dash, the
// other six after it.
std::string GUIDToString(const TGUID& g) {
    std::string s = "{";
    AppendHex(s, g.D1, 8);
    s += '-';
    AppendHex(s, g.D2, 4);
    s += '-';
    AppendHex(s, g.D3, 4);
    s += '-';
    AppendHex(s, g.D4[0], 2);
    AppendHex(s, g.D4[1], 2);
    s += '-';
    for (int i = 2; i < 8; ++i) AppendHex(s, g.D4[i], 2);
    s += '}';
    return s;
}

// The text is 38 characters with dashes at indexes 9, 14, 19 and 24, and hex pairs start at 1 and
// step evenly onto each dash; 16 bytes are read in text order, so D1 is big-endian from its 8
// digits.
TGUID StringToGUID(std::string_view s) {
    auto fail = [&]() -> TGUID { throw EConvertError("'" + std::string(s) + "' is not a valid GUID value"); };
    if (s.size() != 38 || s.front() != '{' || s.back() != '}') return fail();
    static constexpr int dashes[] = {9, 14, 19, 24};
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 1; i < 37;) {
        if (std::find(std::begin(dashes), std::end(dashes), static_cast<int>(i)) != std::end(dashes)) {
            if (s[i] != '-') return fail();
            ++i;
            continue;
        }
        int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
        if (hi < 0 || lo < 0 || n >= 16) return fail();
        bytes[n++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    if (n != 16) return fail();
    TGUID g;
    g.D1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
    g.D2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
    g.D3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.D4[i] = bytes[8 + i];
    return g;
}

// ---------------------------------------------------------------------------------------------------------
// Rounding, Currency, BCD

Int64 Round(Extended x) {
    // 2^63 itself is rejected and -2^63 is kept; nearbyint gives 2.5 to 2 and 3.5 to 4.
    if (std::isnan(x) || x >= 9223372036854775808.0L || x < -9223372036854775808.0L)
        throw EConvertError("Invalid floating point operation");
    Extended r = std::nearbyint(x); // default rounding mode: halves to even
    return static_cast<Int64>(r);
}

Int64 Trunc(Extended x) {
    if (std::isnan(x) || x >= 9223372036854775808.0L || x < -9223372036854775808.0L)
        throw EConvertError("Invalid floating point operation");
    // The cast truncates toward zero: -2.7 gives -2.
    return static_cast<Int64>(x);
}

Extended Frac(Extended x) {
    // The sign stays: Frac(-2.75) is -0.75.
    return x - std::trunc(x);
}
Extended Int(Extended x) {
    return std::trunc(x);
}

Currency Currency::FromDouble(double v) {
    // Raw counts ten-thousandths: 1.5 becomes 15000, and NaN or an out-of-range product raises.
    long double scaled = static_cast<long double>(v) * 10000.0L;
    if (std::isnan(scaled) || scaled >= 9223372036854775807.0L || scaled <= -9223372036854775808.0L)
        throw EConvertError("Invalid floating point operation");
    return FromRaw(static_cast<Int64>(std::nearbyint(scaled)));
}

bool CurrToBCD(Currency c, TBcd& bcd, int precision, int decimals) {
    if (precision < 1 || precision > 64 || decimals < 0 || decimals > 4 || decimals > precision) return false;
    bool negative = c.Raw < 0;
    // The magnitude is negated in unsigned arithmetic, so the minimum Int64 raw value does not
    // overflow.
    UInt64 mag = negative ? UInt64{0} - static_cast<UInt64>(c.Raw) : static_cast<UInt64>(c.Raw);
    for (int i = decimals; i < 4; ++i) mag /= 10; // drop places beyond the requested ones
    // Digits, least significant first.
    std::vector<int> digits;
    while (mag) {
        digits.push_back(static_cast<int>(mag % 10));
        mag /= 10;
    }
    while (static_cast<int>(digits.size()) < decimals + 1) digits.push_back(0);
    // Example: Raw 123456 at 2 decimals truncates to 1234, digits 4 3 2 1; Fraction[0] 0x12,
    // Fraction[1] 0x34, places 2.
    if (static_cast<int>(digits.size()) > precision) return false;
    TBcd out;
    out.Precision = static_cast<Byte>(digits.size());
    out.SignSpecialPlaces = static_cast<Byte>((negative ? 0x80 : 0) | (decimals & 0x3F));
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Digits are stored most significant first; an even index fills the high nibble.
        int d = digits[digits.size() - 1 - i];
        Byte& cell = out.Fraction[i / 2];
        cell = static_cast<Byte>(i % 2 == 0 ? (cell & 0x0F) | (d << 4) : (cell & 0xF0) | d);
    }
    bcd = out;
    return true;
}

Currency BCDToCurr(const TBcd& bcd) {
    int places = bcd.SignSpecialPlaces & 0x3F;
    int precision = bcd.Precision;
    if (precision > 64 || places > precision) throw EConvertError("Invalid BCD value");
    UInt64 mag = 0;
    const UInt64 limit = static_cast<UInt64>(std::numeric_limits<Int64>::max());
    for (int i = 0; i < precision; ++i) {
        Byte cell = bcd.Fraction[i / 2];
        int d = i % 2 == 0 ? cell >> 4 : cell & 0x0F;
        if (d > 9) throw EConvertError("Invalid BCD value");
        int placeAfter = precision - i - 1;    // digits that follow this one
        // Digits past four decimals are cut, not rounded: Precision 6, places 5, digits 123456
        // give 12345, that is 1.2345.
        if (placeAfter < places - 4) continue; // below 1/10000: dropped
        if (mag > (limit - d) / 10) throw EConvertError("BCD overflow");
        mag = mag * 10 + static_cast<UInt64>(d);
    }
    // Fewer than four places scale up: 1234 at 2 places becomes 123400, that is 12.34.
    for (int i = places; i < 4; ++i) {
        if (mag > limit / 10) throw EConvertError("BCD overflow");
        mag *= 10;
    }
    Int64 raw = static_cast<Int64>(mag);
    return Currency::FromRaw(bcd.SignSpecialPlaces & 0x80 ? -raw : raw);
}

// ---------------------------------------------------------------------------------------------------------
// Unit registry

namespace {
// initialized records whether this entry's init has run and its fini is still due.
struct UnitEntry {
    int rank;
    std::string name;
    std::function<void()> init, fini;
    bool initialized = false;
};
struct UnitRegistry {
    std::recursive_mutex lock;
    std::vector<UnitEntry> units;
    bool initialized = false;
};
// Never destroyed in a program: units may finalize during exit.
detail::TModuleObject<UnitRegistry> g_units;
// FinalizeUnits goes through Find instead and does nothing when that yields null.
UnitRegistry& Units() {
    return g_units.Get();
}
} // namespace

namespace detail {
void FreeUnitRegistry() {
    g_units.Free();
}
} // namespace detail

void RegisterUnit(int rank, std::string name, std::function<void()> init, std::function<void()> fini) {
    auto& r = Units();
    std::lock_guard guard(r.lock);
    UnitEntry e{rank, std::move(name), std::move(init), std::move(fini)};
    // upper_bound puts the entry after every unit of equal rank, so units of one rank keep their
    // order of registration.
    auto pos =
        std::upper_bound(r.units.begin(), r.units.end(), rank, [](int k, const UnitEntry& u) { return k < u.rank; });
    pos = r.units.insert(pos, std::move(e));
    // Once InitializeUnits has run, a late unit's init runs at once, still under the lock.
    if (r.initialized) {
        pos->initialized = true;
        if (pos->init) pos->init();
    }
}

void InitializeUnits() {
    auto& r = Units();
    std::lock_guard guard(r.lock);
    if (r.initialized) return;
    r.initialized = true;
    // An index loop under a recursive mutex lets an init register more units; those start at once
    // and are then skipped by their flag.
    for (std::size_t i = 0; i < r.units.size(); ++i) {
        if (r.units[i].initialized) continue;
        r.units[i].initialized = true;
        if (r.units[i].init) r.units[i].init();
    }
}

void FinalizeUnits() {
    UnitRegistry* found = g_units.Find();
    if (!found) return;
    auto& r = *found;
    std::lock_guard guard(r.lock);
    if (!r.initialized) return;
    // The flag is cleared first, so a second call does nothing and InitializeUnits can run again.
    r.initialized = false;
    // Units stop in reverse order; CallHandled keeps one failing fini from stopping the rest.
    for (std::size_t i = r.units.size(); i-- > 0;) {
        if (!r.units[i].initialized) continue;
        r.units[i].initialized = false;
        if (r.units[i].fini) CallHandled(r.units[i].fini);
    }
}

} // namespace plat
