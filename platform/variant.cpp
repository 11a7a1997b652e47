// Variant values, conversions, comparison, arithmetic and variant arrays.
#include "platform/variant.h"

#include "platform/convert.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace plat {

namespace detail {
// Elements with the first index varying fastest. Scalar element types live as raw bytes in the layout the
// automation layer hands on; varVariant and string elements are Variant objects.
struct VarArray {
    // One entry per dimension, in the order indices are given; the first dimension's index varies
    // fastest in the element storage.
    std::vector<TVarArrayBound> Bounds;
    TVarType ElemType = varVariant;
    // Step between elements in Raw: ScalarSize(ElemType) for scalar types, sizeof(Variant) for
    // variant and text types.
    std::size_t ElemSize = 0;
    // Product of all dimension lengths; 0 when any dimension is empty.
    std::size_t Count = 0;
    // Count * ElemSize zero-filled bytes, used only when HoldsVariants() is false; Items is used
    // only when it is true.
    std::vector<unsigned char> Raw;
    std::vector<Variant> Items;

    // Text elements own their strings, so they are kept as Variant objects rather than raw bytes.
    bool HoldsVariants() const { return ElemType == varVariant || ElemType == varString || ElemType == varOleStr; }
};
} // namespace detail

using detail::VarArray;

namespace {

const char* const kInvalidOp = "Invalid variant operation";
const char* const kBadIndex = "Variant or safe array index out of bounds";
const char* const kNotArray = "Variant is not an array";
const char* const kArrayCreate = "Error creating variant or safe array";

// VarArrayCreate rejects more dimensions than this.
constexpr int kMaxDims = 64;

// Boolean and Currency are not integer kinds here; callers deal with them in cases of their own.
bool IsIntKind(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}
bool IsFloatKind(TVarType t) {
    return t == varSingle || t == varDouble;
}
bool IsText(TVarType t) {
    return t == varString || t == varOleStr;
}
// Integer kinds whose sums stay Integer when they fit.
bool IsSmallInt(TVarType t) {
    // LongWord is left out because its values reach 4294967295, beyond Integer's range.
    return IsIntKind(t) && t != varInt64 && t != varLongWord;
}

// Bytes per element of a typed array; 0 for types an array cannot hold.
std::size_t ScalarSize(TVarType t) {
    // Pointer-sized for varDispatch and varUnknown; an answer of 0 makes VarArrayCreate raise.
    switch (t) {
    case varShortInt:
    case varByte:
        return 1;
    case varSmallint:
    case varWord:
    case varBoolean: // -1/0 in 16 bits
        return 2;
    case varInteger:
    case varLongWord:
    case varSingle:
        return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
        return 8;
    case varDispatch:
    case varUnknown:
        return sizeof(void*);
    default:
        return 0;
    }
}

// The message names both types through VarTypeName, e.g. "Could not convert variant of type
// (String) into type (Integer)".
[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeName(from) + ") into type (" +
                                VarTypeName(to) + ")");
}
[[noreturn]] void InvalidOp() {
    throw EVariantInvalidOpError(kInvalidOp);
}

// Rejects NaN, infinities and values outside [-2^63, 2^63) before rounding, so Round never has to
// produce what an Int64 cannot hold; such input raises a cast error naming from and to.
Int64 RoundChecked(Extended x, TVarType from, TVarType to) {
    if (!std::isfinite(x) || x >= 9223372036854775808.0L || x < -9223372036854775808.0L) CastError(from, to);
    return Round(x);
}

// Currency raw value / 10000 with halves to even, exact.
Int64 CurrencyToInt(Int64 raw) {
    // Truncating division leaves a remainder with the sign of raw; its magnitude decides the
    // rounding and ties go to the even quotient: 25000 (2.5) gives 2, 35000 (3.5) gives 4, and
    // -35000 gives -4.
    Int64 q = raw / 10000;
    Int64 r = raw % 10000;
    Int64 ar = r < 0 ? -r : r;
    if (ar > 5000 || (ar == 5000 && (q & 1) != 0)) q += raw < 0 ? -1 : 1;
    return q;
}

// Exact decimal text to currency: [blanks][sign]digits[sep digits][blanks]; places beyond four round halves
// to even. Other forms (exponents) go through the floating path.
bool TryTextToCurrency(std::string_view s, Int64& raw, const TFormatSettings& fs) {
    // Blanks are trimmed from both ends under the same IsBlank rule as Trim, so " 1.5 " is
    // accepted.
    std::size_t i = 0, n = s.size();
    while (i < n && IsBlank(s[i])) ++i;
    while (n > i && IsBlank(s[n - 1])) --n;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // 128 bits, so a magnitude beyond Int64 can still be held and then rejected instead of
    // wrapping.
    unsigned __int128 mag = 0;
    int places = -1; // -1 until the separator
    int digits = 0;
    // The fifth decimal digit, which decides the rounding; sticky records whether any later digit
    // is non-zero.
    int roundDigit = -1;
    bool sticky = false;
    for (; i < n; ++i) {
        char c = s[i];
        // Only the first separator counts as one; a second falls through to the digit test and
        // rejects the text.
        if (c == fs.DecimalSeparator && places < 0) {
            places = 0;
            continue;
        }
        if (c < '0' || c > '9') return false;
        ++digits;
        if (places >= 4) {
            if (roundDigit < 0)
                roundDigit = c - '0';
            else if (c != '0')
                sticky = true;
            continue;
        }
        mag = mag * 10 + static_cast<unsigned>(c - '0');
        // Stopping at 2^64 keeps the up to four later multiplications by 10 well inside 128 bits.
        if (mag > (static_cast<unsigned __int128>(1) << 64)) return false;
        if (places >= 0) ++places;
    }
    // Text with no digits, such as "", "-" or ".", is rejected.
    if (digits == 0) return false;
    // Scales to four places: "2.5" ends with mag 25 and places 1, so three multiplications give
    // 25000.
    for (int p = places < 0 ? 0 : places; p < 4; ++p) mag *= 10;
    // Example: "1.23456" stops with mag 12345 and roundDigit 6, giving 12346; "0.00005" has
    // roundDigit 5, no sticky digit and even mag 0, so it stays 0, while "0.00015" rounds mag 1 up
    // to 2.
    if (roundDigit > 5 || (roundDigit == 5 && (sticky || (mag & 1) != 0))) ++mag;
    // A negative value may reach 2^63, so the smallest Int64 is reachable; a positive one stops at
    // 2^63 - 1.
    const unsigned __int128 limit =
        negative ? static_cast<unsigned __int128>(1) << 63 : (static_cast<unsigned __int128>(1) << 63) - 1;
    if (mag > limit) return false;
    // Negating the unsigned value turns 2^63 into the smallest Int64 without signed overflow.
    raw = negative ? static_cast<Int64>(0 - static_cast<UInt64>(mag)) : static_cast<Int64>(mag);
    return true;
}

// Shortest text that reads back as the same float, so 0.1f shows as "0.1".
double SingleAsShortestDouble(float f) {
    // to_chars gives the shortest text that reads back as the same float; reading that text as a
    // double turns 0.1f into 0.1 rather than 0.100000001490116. Non-finite values are passed
    // through as they are.
    if (!std::isfinite(f)) return f;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    std::from_chars(buf, res.ptr, d);
    return d;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Private access: conversions and arrays work on the representation.

struct VariantAccess {
    // Each accessor reads its union member as it stands, without checking type_; callers check the
    // type first.
    static TVarType Type(const Variant& v) { return v.type_; }
    static Int64 I(const Variant& v) { return v.i_; }
    static double D(const Variant& v) { return v.d_; }
    static float F(const Variant& v) { return v.f_; }
    static void* P(const Variant& v) { return v.p_; }
    static const std::string& S(const Variant& v) { return v.s_; }
    static const WideString& W(const Variant& v) { return v.w_; }
    static VarArray& A(const Variant& v) { return *v.a_; }

    // Used for every integer kind and, through MakeCurrency, for Currency, whose raw value is the
    // amount times 10000.
    static Variant MakeInt(TVarType t, Int64 x) {
        Variant v;
        v.type_ = t;
        v.i_ = x;
        return v;
    }
    static Variant MakeCurrency(Int64 raw) { return MakeInt(varCurrency, raw); }
    // The returned variant owns a and deletes it in Clear; type_ combines the varArray flag with
    // the element type.
    static Variant MakeArray(VarArray* a) {
        Variant v;
        v.type_ = static_cast<TVarType>(varArray | a->ElemType);
        v.a_ = a;
        return v;
    }

    static VarArray& ArrayOf(const Variant& v) {
        if (!v.IsArray()) throw EVariantNotArrayError(kNotArray);
        return *v.a_;
    }

    // ---- conversions

    static Int64 ToInt64(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // Boolean True becomes -1, floats and dates are rounded under RoundChecked, Currency
        // rounds halves to even, and text goes through TextToInt64. Other types, Null among them,
        // raise a cast error naming to.
        switch (v.type_) {
        case varEmpty:
            return 0;
        case varBoolean:
            return v.i_ ? -1 : 0;
        case varSingle:
            return RoundChecked(v.f_, v.type_, to);
        case varDouble:
        case varDate:
            return RoundChecked(v.d_, v.type_, to);
        case varCurrency:
            return CurrencyToInt(v.i_);
        case varString:
            return TextToInt64(v.s_, varString, to, fs);
        case varOleStr:
            return TextToInt64(UTF8Encode(v.w_), varOleStr, to, fs);
        default:
            if (IsIntKind(v.type_)) return v.i_;
            CastError(v.type_, to);
        }
    }
    static Int64 TextToInt64(std::string_view s, TVarType from, TVarType to, const TFormatSettings& fs) {
        Int64 x = 0;
        // The integer parse comes first so integer text keeps all its digits; text that fails it,
        // such as "2.5", is read as a float and rounded under the same range check.
        if (TryStrToInt64(s, x)) return x;
        Extended e = 0;
        if (TryStrToFloat(s, e, fs)) return RoundChecked(e, from, to);
        CastError(from, to);
    }
    static Int64 ToRanged(const Variant& v, TVarType to, Int64 lo, Int64 hi, const TFormatSettings& fs) {
        // Converts first and checks afterwards, so values never wrap: Integer 300 asked for as a
        // Byte raises a cast error instead of giving 44.
        Int64 x = ToInt64(v, to, fs);
        if (x < lo || x > hi) CastError(v.type_, to);
        return x;
    }

    static Extended ToExtended(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // The same kinds as ToInt64, without rounding; Currency is divided by 10000, so raw 25000
        // gives 2.5.
        switch (v.type_) {
        case varEmpty:
            return 0;
        case varBoolean:
            return v.i_ ? -1 : 0;
        case varSingle:
            return v.f_;
        case varDouble:
        case varDate:
            return v.d_;
        case varCurrency:
            return static_cast<Extended>(v.i_) / 10000.0L;
        case varString:
            return TextToExtended(v.s_, varString, to, fs);
        case varOleStr:
            return TextToExtended(UTF8Encode(v.w_), varOleStr, to, fs);
        default:
            if (IsIntKind(v.type_)) return static_cast<Extended>(v.i_);
            CastError(v.type_, to);
        }
    }
    static Extended TextToExtended(std::string_view s, TVarType from, TVarType to, const TFormatSettings& fs) {
        Extended e = 0;
        // Float parsing comes first; only text it rejects gets the integer parse.
        if (TryStrToFloat(s, e, fs)) return e;
        Int64 x = 0;
        if (TryStrToInt64(s, x)) return static_cast<Extended>(x); // "$FF"
        CastError(from, to);
    }

    static Int64 ToCurrencyRaw(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // The largest whole amount a Currency can hold: Int64 max / 10000 = 922337203685477, so an
        // integer within it times 10000 cannot overflow.
        constexpr Int64 kMaxUnits = std::numeric_limits<Int64>::max() / 10000;
        switch (v.type_) {
        case varEmpty:
            return 0;
        case varCurrency:
            return v.i_;
        case varBoolean:
            return v.i_ ? -10000 : 0;
        case varString:
        case varOleStr: {
            std::string text = v.type_ == varString ? v.s_ : UTF8Encode(v.w_);
            Int64 raw = 0;
            // The exact decimal path keeps "0.1" at raw 1000 with no binary rounding; only text it
            // rejects, such as exponent forms, goes through TextToExtended and FloatToCurrencyRaw.
            if (TryTextToCurrency(text, raw, fs)) return raw;
            return FloatToCurrencyRaw(TextToExtended(text, v.type_, to, fs), v.type_, to);
        }
        case varSingle:
            return FloatToCurrencyRaw(v.f_, v.type_, to);
        case varDouble:
        case varDate:
            return FloatToCurrencyRaw(v.d_, v.type_, to);
        default:
            if (IsIntKind(v.type_)) {
                if (v.i_ > kMaxUnits || v.i_ < -kMaxUnits) CastError(v.type_, to);
                return v.i_ * 10000;
            }
            CastError(v.type_, to);
        }
    }
    static Int64 FloatToCurrencyRaw(Extended x, TVarType from, TVarType to) {
        // Scales by 10000 and rounds with nearbyint, which follows the current rounding mode;
        // non-finite or out-of-range products raise a cast error instead.
        Extended scaled = x * 10000.0L;
        if (!std::isfinite(scaled) || scaled >= 9223372036854775807.0L || scaled <= -9223372036854775808.0L)
            CastError(from, to);
        return static_cast<Int64>(std::nearbyint(scaled));
    }

    static bool ToBoolean(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // Any non-zero number is True; text is "True" or "False" in any letter case, otherwise it
        // must read as a number, or TextToExtended raises.
        switch (v.type_) {
        case varEmpty:
            return false;
        case varBoolean:
        case varCurrency:
            return v.i_ != 0;
        case varSingle:
            return v.f_ != 0;
        case varDouble:
        case varDate:
            return v.d_ != 0;
        case varString:
        case varOleStr: {
            std::string text = v.type_ == varString ? v.s_ : UTF8Encode(v.w_);
            if (SameText(text, "True")) return true;
            if (SameText(text, "False")) return false;
            return TextToExtended(text, v.type_, to, fs) != 0;
        }
        default:
            if (IsIntKind(v.type_)) return v.i_ != 0;
            CastError(v.type_, to);
        }
    }

    static TDateTime ToDate(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // Text is read as a date-time first and, failing that, as a number of days; other types go
        // through ToExtended, and values beyond double's range, infinities included, raise.
        if (IsText(v.type_)) {
            std::string text = v.type_ == varString ? v.s_ : UTF8Encode(v.w_);
            TDateTime d = 0;
            if (TryStrToDateTime(text, d, fs)) return d;
            return static_cast<double>(TextToExtended(text, v.type_, to, fs));
        }
        Extended e = ToExtended(v, to, fs);
        if (std::fabs(e) > std::numeric_limits<double>::max()) CastError(v.type_, to);
        return static_cast<double>(e);
    }

    static std::string ToText(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // Single is widened through SingleAsShortestDouble so FloatToStr sees 0.1 rather than
        // 0.100000001490116; integer kinds are written in decimal.
        switch (v.type_) {
        case varEmpty:
            return {};
        case varBoolean:
            return v.i_ ? "True" : "False";
        case varSingle:
            return FloatToStr(SingleAsShortestDouble(v.f_), fs);
        case varDouble:
            return FloatToStr(v.d_, fs);
        case varDate:
            return DateTimeToStr(v.d_, fs);
        case varCurrency:
            return CurrToStr(Currency::FromRaw(v.i_), fs);
        case varString:
            return v.s_;
        case varOleStr:
            return UTF8Encode(v.w_);
        default:
            if (IsIntKind(v.type_)) return IntToStr(v.i_);
            CastError(v.type_, to);
        }
    }

    static Variant AsType(const Variant& v, TVarType to, const TFormatSettings& fs) {
        // The same type, or varVariant as target, returns an unconverted copy.
        if (v.type_ == to || to == varVariant) return v;
        // Arrays and interface pointers convert only to Empty.
        if (v.IsArray() || v.type_ == varDispatch || v.type_ == varUnknown) {
            if (to == varEmpty) return Variant();
            CastError(v.type_, to);
        }
        // Null converts to Empty and, through the same-type test above, to Null; any other target
        // raises.
        if (v.type_ == varNull && to != varEmpty) CastError(v.type_, to);
        switch (to) {
        case varEmpty:
            return Variant();
        case varNull:
            return Variant::Null();
        case varShortInt:
            // Each integer target converts through Int64 and then checks its range, so text "300"
            // asked for as varShortInt raises.
            return MakeInt(to, ToRanged(v, to, INT8_MIN, INT8_MAX, fs));
        case varByte:
            return MakeInt(to, ToRanged(v, to, 0, UINT8_MAX, fs));
        case varSmallint:
            return MakeInt(to, ToRanged(v, to, INT16_MIN, INT16_MAX, fs));
        case varWord:
            return MakeInt(to, ToRanged(v, to, 0, UINT16_MAX, fs));
        case varInteger:
            return MakeInt(to, ToRanged(v, to, INT32_MIN, INT32_MAX, fs));
        case varLongWord:
            return MakeInt(to, ToRanged(v, to, 0, UINT32_MAX, fs));
        case varInt64:
            return MakeInt(to, ToInt64(v, to, fs));
        case varSingle: {
            Extended e = ToExtended(v, to, fs);
            // Finite values beyond float's range raise; infinities and NaN pass through unchanged.
            if (std::isfinite(e) && std::fabs(e) > std::numeric_limits<float>::max()) CastError(v.type_, to);
            return Variant(static_cast<float>(e));
        }
        case varDouble: {
            Extended e = ToExtended(v, to, fs);
            if (std::isfinite(e) && std::fabs(e) > std::numeric_limits<double>::max()) CastError(v.type_, to);
            return Variant(static_cast<double>(e));
        }
        case varCurrency:
            return MakeCurrency(ToCurrencyRaw(v, to, fs));
        case varDate:
            return Variant::FromDate(ToDate(v, to, fs));
        case varBoolean:
            return Variant(ToBoolean(v, to, fs));
        case varString:
            return Variant(ToText(v, to, fs));
        case varOleStr:
            // OleStr is built from the UTF-8 text form, so bytes that are not valid UTF-8 come
            // back as escaped units.
            return Variant(UTF8Decode(ToText(v, to, fs)));
        case varDispatch:
        case varUnknown:
            // Only Empty converts to an interface pointer, giving a nil one.
            if (v.type_ == varEmpty) {
                Variant r;
                r.type_ = to;
                r.p_ = nullptr;
                return r;
            }
            CastError(v.type_, to);
        default:
            CastError(v.type_, to);
        }
    }

    // ---- arrays

    static std::size_t Linear(const VarArray& a, std::span<const Integer> indices) {
        // Bounds-checks every index and builds the offset with the first index fastest. Bounds
        // [1..3][0..1] with indices (2, 1) give (2 - 1) * 1 + (1 - 0) * 3 = 4; a wrong number of
        // indices raises as well.
        if (indices.size() != a.Bounds.size()) throw EVariantBadIndexError(kBadIndex);
        std::size_t linear = 0, stride = 1;
        for (std::size_t d = 0; d < indices.size(); ++d) {
            const TVarArrayBound& b = a.Bounds[d];
            if (indices[d] < b.LowBound || indices[d] > b.HighBound) throw EVariantBadIndexError(kBadIndex);
            linear += static_cast<std::size_t>(static_cast<Int64>(indices[d]) - b.LowBound) * stride;
            stride *= static_cast<std::size_t>(static_cast<Int64>(b.HighBound) - b.LowBound + 1);
        }
        return linear;
    }

    static Variant Read(const VarArray& a, std::size_t i) {
        // Variant and text elements come back as copies; scalar elements are decoded from their
        // bytes into a new variant of the element type.
        if (a.HoldsVariants()) return a.Items[i];
        const unsigned char* p = a.Raw.data() + i * a.ElemSize;
        // The null pointer argument only selects T; memcpy reads the bytes whatever their
        // alignment.
        auto load = [p]<class T>(T*) {
            T x;
            std::memcpy(&x, p, sizeof x);
            return x;
        };
        switch (a.ElemType) {
        case varShortInt:
            return MakeInt(varShortInt, load(static_cast<std::int8_t*>(nullptr)));
        case varByte:
            return MakeInt(varByte, load(static_cast<std::uint8_t*>(nullptr)));
        case varSmallint:
            return MakeInt(varSmallint, load(static_cast<std::int16_t*>(nullptr)));
        case varWord:
            return MakeInt(varWord, load(static_cast<std::uint16_t*>(nullptr)));
        case varBoolean:
            // Any non-zero 16-bit value reads as True.
            return Variant(load(static_cast<std::int16_t*>(nullptr)) != 0);
        case varInteger:
            return MakeInt(varInteger, load(static_cast<std::int32_t*>(nullptr)));
        case varLongWord:
            return MakeInt(varLongWord, load(static_cast<std::uint32_t*>(nullptr)));
        case varInt64:
            return MakeInt(varInt64, load(static_cast<std::int64_t*>(nullptr)));
        case varCurrency:
            return MakeCurrency(load(static_cast<std::int64_t*>(nullptr)));
        case varSingle:
            return Variant(load(static_cast<float*>(nullptr)));
        case varDouble:
            return Variant(load(static_cast<double*>(nullptr)));
        case varDate:
            return Variant::FromDate(load(static_cast<double*>(nullptr)));
        case varDispatch:
            return Variant::FromDispatch(load(static_cast<void**>(nullptr)));
        default: // varUnknown
            return Variant::FromUnknown(load(static_cast<void**>(nullptr)));
        }
    }

    // value already has the element type.
    static void Write(VarArray& a, std::size_t i, const Variant& value) {
        // The caller has already converted value to ElemType; Write only narrows the live member
        // to the element width.
        unsigned char* p = a.Raw.data() + i * a.ElemSize;
        auto store = [p]<class T>(T x) { std::memcpy(p, &x, sizeof x); };
        switch (a.ElemType) {
        case varShortInt:
            return store(static_cast<std::int8_t>(value.i_));
        case varByte:
            return store(static_cast<std::uint8_t>(value.i_));
        case varSmallint:
            return store(static_cast<std::int16_t>(value.i_));
        case varWord:
            return store(static_cast<std::uint16_t>(value.i_));
        case varBoolean:
            // Booleans are stored as -1 or 0 in 16 bits; Read turns any non-zero back into True.
            return store(static_cast<std::int16_t>(value.i_ ? -1 : 0));
        case varInteger:
            return store(static_cast<std::int32_t>(value.i_));
        case varLongWord:
            return store(static_cast<std::uint32_t>(value.i_));
        case varInt64:
        case varCurrency:
            return store(static_cast<std::int64_t>(value.i_));
        case varSingle:
            return store(value.f_);
        case varDouble:
        case varDate:
            return store(value.d_);
        default: // varDispatch, varUnknown
            return store(value.p_);
        }
    }

    static void Put(VarArray& a, std::size_t i, const Variant& value, const TFormatSettings& fs) {
        // A varVariant array stores the value as given; text and scalar arrays convert it to the
        // element type first, and since AsType runs before anything is written, a failed
        // conversion leaves the element unchanged.
        if (a.ElemType == varVariant) {
            a.Items[i] = value; // copy-and-swap: a failed copy leaves the element as it was
        } else if (a.HoldsVariants()) {
            a.Items[i] = AsType(value, a.ElemType, fs);
        } else if (value.type_ == a.ElemType) {
            Write(a, i, value);
        } else {
            Write(a, i, AsType(value, a.ElemType, fs));
        }
    }
};

// ---------------------------------------------------------------------------------------------------------
// Life cycle

Variant::Variant(const Variant& other) : type_(other.type_) {
    // Only strings, wide strings and arrays own storage; an array is copied whole through
    // VarArray's copy, so a copy never shares its array with the source.
    if (type_ == varString)
        new (&s_) std::string(other.s_);
    else if (type_ == varOleStr)
        new (&w_) WideString(other.w_);
    else if (type_ & varArray)
        a_ = new VarArray(*other.a_);
    else
        CopyScalar(other);
}

// other is left Empty afterwards.
Variant::Variant(Variant&& other) noexcept {
    TakeFrom(other);
}

// True when the variant owns no storage, so its members can be overwritten directly.
bool Variant::IsPlain() const {
    return type_ != varString && type_ != varOleStr && (type_ & varArray) == 0;
}

// Copies just the union member that other's type uses; the default branch covers the integer
// kinds, Boolean, Currency, Empty and Null.
void Variant::CopyScalar(const Variant& other) noexcept {
    type_ = other.type_;
    switch (type_) {
    case varSingle:
        f_ = other.f_;
        break;
    case varDouble:
    case varDate:
        d_ = other.d_;
        break;
    case varDispatch:
    case varUnknown:
        p_ = other.p_;
        break;
    default:
        i_ = other.i_;
    }
}

// Writes into this variant without releasing what it holds, so it must hold nothing owned: callers
// Clear it first or use a fresh or moved-from variant. Strings are moved and other is then
// cleared.
void Variant::TakeFrom(Variant& other) noexcept {
    type_ = other.type_;
    if (type_ == varString) {
        new (&s_) std::string(std::move(other.s_));
    } else if (type_ == varOleStr) {
        new (&w_) WideString(std::move(other.w_));
    } else if (type_ & varArray) {
        a_ = other.a_;
        other.type_ = varEmpty; // the array moved; other must not free it
        other.i_ = 0;
        return;
    } else {
        CopyScalar(other);
    }
    other.Clear();
}

Variant& Variant::operator=(const Variant& other) {
    // When neither side owns storage there is nothing to free or deep-copy.
    if (IsPlain() && other.IsPlain()) {
        CopyScalar(other);
        return *this;
    }
    // Copy first: other may live inside this variant's own array.
    Variant tmp(other);
    Clear();
    TakeFrom(tmp);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this == &other) return *this;
    Variant tmp(std::move(other));
    Clear();
    TakeFrom(tmp);
    return *this;
}

Variant::~Variant() {
    Clear();
}

// Destroys whichever member type_ marks as live, then resets to Empty with i_ 0, so a second
// Clear, or the destructor after it, does nothing.
void Variant::Clear() noexcept {
    if (type_ == varString)
        s_.~basic_string();
    else if (type_ == varOleStr)
        w_.~basic_string();
    else if (type_ & varArray)
        delete a_;
    type_ = varEmpty;
    i_ = 0;
}

// tmp takes other and leaves it Empty, as TakeFrom needs, before other takes this; this, now moved
// from, then takes tmp.
void Variant::swap(Variant& other) noexcept {
    if (this == &other) return;
    Variant tmp(std::move(other));
    other.TakeFrom(*this);
    TakeFrom(tmp);
}

// A null pointer gives an empty string variant rather than being read.
Variant::Variant(const char* v) : Variant(std::string_view(v ? v : "")) {}
Variant::Variant(std::string_view v) : type_(varString), s_(v) {}
Variant::Variant(const std::string& v) : type_(varString), s_(v) {}
Variant::Variant(std::string&& v) noexcept : type_(varString), s_(std::move(v)) {}
Variant::Variant(const char16_t* v) : Variant(v ? std::u16string_view(v) : std::u16string_view()) {}
Variant::Variant(std::u16string_view v) : type_(varOleStr), w_(v) {}
Variant::Variant(const WideString& v) : type_(varOleStr), w_(v) {}
Variant::Variant(WideString&& v) noexcept : type_(varOleStr), w_(std::move(v)) {}

Variant Variant::Null() noexcept {
    Variant v;
    v.type_ = varNull;
    return v;
}

Variant Variant::FromDate(TDateTime d) noexcept {
    Variant v;
    v.type_ = varDate;
    v.d_ = d;
    return v;
}

Variant Variant::FromDispatch(void* p) noexcept {
    Variant v;
    v.type_ = varDispatch;
    v.p_ = p;
    return v;
}

Variant Variant::FromUnknown(void* p) noexcept {
    Variant v;
    v.type_ = varUnknown;
    v.p_ = p;
    return v;
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

std::string VarTypeName(TVarType type) {
    struct Name {
        TVarType type;
        const char* name;
    };
    // Searched in order; types not listed fall through to the hexadecimal form below.
    static constexpr Name kNames[] = {
        {varEmpty, "Empty"},       {varNull, "Null"},         {varSmallint, "Smallint"}, {varInteger, "Integer"},
        {varSingle, "Single"},     {varDouble, "Double"},     {varCurrency, "Currency"}, {varDate, "Date"},
        {varOleStr, "OleStr"},     {varDispatch, "Dispatch"}, {varBoolean, "Boolean"},   {varVariant, "Variant"},
        {varUnknown, "Unknown"},   {varShortInt, "ShortInt"}, {varByte, "Byte"},         {varWord, "Word"},
        {varLongWord, "LongWord"}, {varInt64, "Int64"},       {varString, "String"},
    };
    // The array flag becomes a prefix on the element type's name, e.g. "Array Integer".
    if (type & varArray) return "Array " + VarTypeName(static_cast<TVarType>(type & ~varArray));
    for (const Name& n : kNames)
        if (n.type == type) return n.name;
    // Unlisted types show as "$" followed by four hex digits.
    return "$" + IntToHex(type, 4);
}

std::string Variant::VarTypeName() const {
    return plat::VarTypeName(type_);
}

Integer Variant::AsInteger() const {
    // Converts through Int64 and raises unless the value lies in Integer's range; Null reaches the
    // cast error inside ToInt64.
    return static_cast<Integer>(VariantAccess::ToRanged(*this, varInteger, INT32_MIN, INT32_MAX, FormatSettings()));
}
Int64 Variant::AsInt64() const {
    if (type_ == varNull) CastError(type_, varInt64);
    return VariantAccess::ToInt64(*this, varInt64, FormatSettings());
}
double Variant::AsDouble() const {
    if (type_ == varNull) CastError(type_, varDouble);
    Extended e = VariantAccess::ToExtended(*this, varDouble, FormatSettings());
    // Finite values beyond double's range raise; infinities and NaN are passed on.
    if (std::isfinite(e) && std::fabs(e) > std::numeric_limits<double>::max()) CastError(type_, varDouble);
    return static_cast<double>(e);
}
Extended Variant::AsExtended() const {
    if (type_ == varNull) CastError(type_, varDouble);
    return VariantAccess::ToExtended(*this, varDouble, FormatSettings());
}
Currency Variant::AsCurrency() const {
    if (type_ == varNull) CastError(type_, varCurrency);
    return Currency::FromRaw(VariantAccess::ToCurrencyRaw(*this, varCurrency, FormatSettings()));
}
bool Variant::AsBoolean() const {
    if (type_ == varNull) CastError(type_, varBoolean);
    return VariantAccess::ToBoolean(*this, varBoolean, FormatSettings());
}
TDateTime Variant::AsDateTime() const {
    if (type_ == varNull) CastError(type_, varDate);
    return VariantAccess::ToDate(*this, varDate, FormatSettings());
}
std::string Variant::AsString() const {
    if (type_ == varNull) CastError(type_, varString);
    return VariantAccess::ToText(*this, varString, FormatSettings());
}
WideString Variant::AsWideString() const {
    // A wide string is returned as stored; going through UTF-8 would turn lone surrogates outside
    // U+DC80..U+DCFF into U+FFFD.
    if (type_ == varOleStr) return w_;
    if (type_ == varNull) CastError(type_, varOleStr);
    return UTF8Decode(VariantAccess::ToText(*this, varOleStr, FormatSettings()));
}
void* Variant::AsPointer() const {
    if (type_ == varDispatch || type_ == varUnknown) return p_;
    // Empty answers nil; other non-pointer types raise a cast error naming varUnknown.
    if (type_ == varEmpty) return nullptr;
    CastError(type_, varUnknown);
}

Variant VarAsType(const Variant& v, TVarType type) {
    return VariantAccess::AsType(v, type, FormatSettings());
}
Variant VarAsType(const Variant& v, TVarType type, const TFormatSettings& settings) {
    return VariantAccess::AsType(v, type, settings);
}

std::string VarToStr(const Variant& v) {
    return VarToStr(v, FormatSettings());
}
std::string VarToStr(const Variant& v, const TFormatSettings& settings) {
    // Unlike AsString, Null gives "" instead of raising.
    if (v.IsNull() || v.IsEmpty()) return {};
    return VariantAccess::ToText(v, varString, settings);
}

// ---------------------------------------------------------------------------------------------------------
// Comparison

namespace {

template <class T> TVariantRelationship Relate(const T& a, const T& b) {
    if (a < b) return vrLessThan;
    if (b < a) return vrGreaterThan;
    if (a == b) return vrEqual;
    return vrNotEqual; // NaN
}

// Swaps less and greater for a comparison made with its operands exchanged; equal and not-equal
// stay.
TVariantRelationship Reverse(TVariantRelationship r) {
    return r == vrLessThan ? vrGreaterThan : r == vrGreaterThan ? vrLessThan : r;
}

// Both numeric kinds.
TVariantRelationship CompareNumbers(const Variant& a, const Variant& b) {
    using VA = VariantAccess;
    TVarType ta = a.VarType(), tb = b.VarType();
    // Booleans take part as -1 and 0.
    auto intish = [](TVarType t) { return IsIntKind(t) || t == varBoolean; };
    auto asInt = [](const Variant& v) { return v.VarType() == varBoolean ? (VA::I(v) ? -1 : 0) : VA::I(v); };
    if (intish(ta) && intish(tb)) return Relate(asInt(a), asInt(b));
    // Integers mixed with Currency compare raw values in 128 bits, integers scaled by 10000, so
    // nothing is lost: Integer 3 against Currency 2.5 is 30000 against 25000, greater.
    if ((intish(ta) || ta == varCurrency) && (intish(tb) || tb == varCurrency)) {
        auto scaled = [&](const Variant& v) {
            return v.VarType() == varCurrency ? static_cast<__int128>(VA::I(v))
                                              : static_cast<__int128>(asInt(v)) * 10000;
        };
        return Relate(scaled(a), scaled(b));
    }
    const TFormatSettings& fs = DefaultFormatSettings(); // numbers only: no text is read
    // Anything with a float or a date compares as Extended.
    return Relate(VA::ToExtended(a, varDouble, fs), VA::ToExtended(b, varDouble, fs));
}

// a is text, b numeric: the text is read as b's kind of number.
TVariantRelationship CompareTextWithNumber(const Variant& a, const Variant& b) {
    const TFormatSettings& fs = FormatSettings();
    TVarType tb = b.VarType();
    // For these kinds the text is converted to b's type, so "True" equals Boolean True and date
    // text is parsed as a date.
    if (tb == varBoolean || tb == varCurrency || tb == varDate)
        return CompareNumbers(VariantAccess::AsType(a, tb, fs), b);
    std::string text = a.VarType() == varString ? VariantAccess::S(a) : UTF8Encode(VariantAccess::W(a));
    Int64 x = 0;
    // Integer text compares exactly as Int64; other text is read as a float, and text that is no
    // number raises a cast error.
    if (TryStrToInt64(text, x)) return CompareNumbers(Variant(x), b);
    return CompareNumbers(Variant(static_cast<double>(VariantAccess::TextToExtended(text, a.VarType(), varDouble, fs))),
                          b);
}

TVariantRelationship CompareArrays(const Variant& a, const Variant& b) {
    const VarArray& x = VariantAccess::A(a);
    const VarArray& y = VariantAccess::A(b);
    // Arrays are equal only with the same dimension bounds and equal elements in storage order;
    // they are never less or greater, only vrEqual or vrNotEqual.
    if (x.Bounds.size() != y.Bounds.size()) return vrNotEqual;
    for (std::size_t d = 0; d < x.Bounds.size(); ++d)
        if (x.Bounds[d].LowBound != y.Bounds[d].LowBound || x.Bounds[d].HighBound != y.Bounds[d].HighBound)
            return vrNotEqual;
    for (std::size_t i = 0; i < x.Count; ++i)
        if (VarCompareValue(VariantAccess::Read(x, i), VariantAccess::Read(y, i)) != vrEqual) return vrNotEqual;
    return vrEqual;
}

} // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    TVarType ta = a.VarType(), tb = b.VarType();
    // The rules apply in this order; an array only ever matches another array.
    if (a.IsArray() || b.IsArray()) return a.IsArray() && b.IsArray() ? CompareArrays(a, b) : vrNotEqual;
    // Null equals only Null and sorts before every other non-array value, Empty included.
    if (ta == varNull || tb == varNull) return ta == tb ? vrEqual : ta == varNull ? vrLessThan : vrGreaterThan;
    // Interface pointers are equal only to the same type holding the same pointer.
    if (ta == varDispatch || ta == varUnknown || tb == varDispatch || tb == varUnknown)
        return ta == tb && VariantAccess::P(a) == VariantAccess::P(b) ? vrEqual : vrNotEqual;
    if (ta == varEmpty && tb == varEmpty) return vrEqual;
    // Empty stands for "" against text and for 0 against anything else.
    if (ta == varEmpty) return VarCompareValue(IsText(tb) ? Variant(std::string()) : Variant(0), b);
    if (tb == varEmpty) return VarCompareValue(a, IsText(ta) ? Variant(std::string()) : Variant(0));
    if (ta == varString && tb == varString) {
        // Two byte strings compare case-sensitively by unsigned bytes.
        int c = CompareStr(VariantAccess::S(a), VariantAccess::S(b));
        return c < 0 ? vrLessThan : c > 0 ? vrGreaterThan : vrEqual;
    }
    if (IsText(ta) && IsText(tb)) {
        // Mixed text compares as UTF-16 code units.
        WideString wa = ta == varOleStr ? VariantAccess::W(a) : UTF8Decode(VariantAccess::S(a));
        WideString wb = tb == varOleStr ? VariantAccess::W(b) : UTF8Decode(VariantAccess::S(b));
        return Relate(wa, wb); // code units
    }
    if (IsText(ta)) return CompareTextWithNumber(a, b);
    if (IsText(tb)) return Reverse(CompareTextWithNumber(b, a));
    return CompareNumbers(a, b);
}

bool operator==(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == vrEqual;
}
bool operator!=(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) != vrEqual;
}
bool operator<(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == vrLessThan;
}
bool operator<=(const Variant& a, const Variant& b) {
    // vrNotEqual, NaN included, makes all four ordering operators false.
    TVariantRelationship r = VarCompareValue(a, b);
    return r == vrLessThan || r == vrEqual;
}
bool operator>(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == vrGreaterThan;
}
bool operator>=(const Variant& a, const Variant& b) {
    TVariantRelationship r = VarCompareValue(a, b);
    return r == vrGreaterThan || r == vrEqual;
}

// ---------------------------------------------------------------------------------------------------------
// Arithmetic

namespace {

enum class Op : std::uint8_t { Add, Sub, Mul, Div, Mod };

// Integer when small is set and the value fits, otherwise Int64: 2147483647 + 1 on two Integers
// gives Int64 2147483648.
Variant IntResult(Int64 x, bool small) {
    if (small && x >= INT32_MIN && x <= INT32_MAX) return Variant(static_cast<Integer>(x));
    return Variant(x);
}

// The rules run in order: arrays and pointers raise, Null propagates, text concatenates, Empty
// turns into 0, then dates, division, modulus, floats, Currency and finally integers.
Variant Calculate(const Variant& a0, const Variant& b0, Op op) {
    using VA = VariantAccess;
    TVarType ta = a0.VarType(), tb = b0.VarType();
    auto unusable = [](const Variant& v) {
        return v.IsArray() || v.VarType() == varDispatch || v.VarType() == varUnknown;
    };
    if (unusable(a0) || unusable(b0)) InvalidOp();
    if (ta == varNull || tb == varNull) return Variant::Null();

    if (IsText(ta) || IsText(tb)) {
        bool textOrEmpty = (IsText(ta) || ta == varEmpty) && (IsText(tb) || tb == varEmpty);
        // Only Add works on text, and only when both sides are text or Empty: "ab" + Empty gives
        // "ab", while "1" + 1 raises.
        if (op != Op::Add || !textOrEmpty) InvalidOp();
        // One OleStr side makes the result OleStr.
        if (ta == varOleStr || tb == varOleStr) return Variant(a0.AsWideString() + b0.AsWideString());
        return Variant(a0.AsString() + b0.AsString());
    }

    // Empty acts as 0 from here on.
    const Variant zero(0);
    const Variant& a = ta == varEmpty ? zero : a0;
    const Variant& b = tb == varEmpty ? zero : b0;
    ta = a.VarType();
    tb = b.VarType();
    const TFormatSettings& fs = DefaultFormatSettings(); // no text is read below

    // Date + number and number + date give a date, date - number a date and date - date a Double
    // count of days; every other use of a date raises.
    if (ta == varDate || tb == varDate) {
        double x = VA::ToDate(a, varDate, fs), y = VA::ToDate(b, varDate, fs);
        if (op == Op::Add && (ta != varDate || tb != varDate)) return Variant::FromDate(x + y);
        if (op == Op::Sub && ta == varDate) return tb == varDate ? Variant(x - y) : Variant::FromDate(x - y);
        InvalidOp();
    }

    // Division always gives a Double from Extended operands, even for two integers: 7 / 2 is 3.5.
    if (op == Op::Div)
        return Variant(static_cast<double>(VA::ToExtended(a, varDouble, fs) / VA::ToExtended(b, varDouble, fs)));

    if (op == Op::Mod) {
        // Both sides become Int64 under the ToInt64 rules; a zero divisor raises. The remainder
        // takes the dividend's sign, so 7 % -3 is 1.
        Int64 x = VA::ToInt64(a, varInt64, fs), y = VA::ToInt64(b, varInt64, fs);
        if (y == 0) InvalidOp();
        Int64 r = y == -1 ? 0 : x % y; // INT64_MIN % -1 overflows
        auto wide = [](TVarType t) { return t == varInt64 || t == varLongWord; };
        // Int64 when an operand is Int64 or LongWord; otherwise IntResult picks Integer when the
        // remainder fits.
        return IntResult(r, !wide(ta) && !wide(tb));
    }

    auto floating = [&]() {
        // Works in Extended and narrows to Double; it is also where Currency and integer results
        // go when they overflow Int64.
        Extended x = VA::ToExtended(a, varDouble, fs), y = VA::ToExtended(b, varDouble, fs);
        Extended r = op == Op::Add ? x + y : op == Op::Sub ? x - y : x * y;
        return Variant(static_cast<double>(r));
    };
    // A Single or Double operand makes the result Double, even beside Currency.
    if (IsFloatKind(ta) || IsFloatKind(tb)) return floating();

    if (ta == varCurrency || tb == varCurrency) {
        __int128 r = 0;
        // A product of two raw values has eight decimal places, so it is divided by 10000 with
        // halves to even: 1.5 * 2.5 is 15000 * 25000 = 375000000, giving raw 37500, that is 3.75.
        if (op == Op::Mul && ta == varCurrency && tb == varCurrency) {
            __int128 p = static_cast<__int128>(VA::I(a)) * VA::I(b);
            __int128 q = p / 10000, rem = p % 10000;
            __int128 arem = rem < 0 ? -rem : rem;
            if (arem > 5000 || (arem == 5000 && (q & 1) != 0)) q += p < 0 ? -1 : 1;
            r = q;
        } else if (op == Op::Mul) {
            const Variant& c = ta == varCurrency ? a : b;
            const Variant& n = ta == varCurrency ? b : a;
            // Currency times an integer multiplies the raw value directly, with no rescaling.
            r = static_cast<__int128>(VA::I(c)) * VA::ToInt64(n, varInt64, fs);
        } else {
            auto scaled = [&](const Variant& v) {
                return v.VarType() == varCurrency ? static_cast<__int128>(VA::I(v))
                                                  : static_cast<__int128>(VA::ToInt64(v, varInt64, fs)) * 10000;
            };
            // Addition and subtraction scale integer operands by 10000: Currency 1.5 + Integer 2
            // gives 15000 + 20000 = 35000, that is 3.5.
            r = op == Op::Add ? scaled(a) + scaled(b) : scaled(a) - scaled(b);
        }
        // 128-bit results outside Int64 become a Double instead of Currency.
        if (r < std::numeric_limits<Int64>::min() || r > std::numeric_limits<Int64>::max()) return floating();
        return VA::MakeCurrency(static_cast<Int64>(r));
    }

    // Integer kinds and Booleans (-1/0).
    Int64 x = VA::ToInt64(a, varInt64, fs), y = VA::ToInt64(b, varInt64, fs), r = 0;
    // The builtins report overflow instead of wrapping, and such results go to floating.
    bool overflow = op == Op::Add   ? __builtin_add_overflow(x, y, &r)
                    : op == Op::Sub ? __builtin_sub_overflow(x, y, &r)
                                    : __builtin_mul_overflow(x, y, &r);
    if (overflow) return floating();
    // Booleans count as small, so True + True gives Integer -2.
    return IntResult(r, (IsSmallInt(ta) || ta == varBoolean) && (IsSmallInt(tb) || tb == varBoolean));
}

} // namespace

Variant operator+(const Variant& a, const Variant& b) {
    return Calculate(a, b, Op::Add);
}
Variant operator-(const Variant& a, const Variant& b) {
    return Calculate(a, b, Op::Sub);
}
Variant operator*(const Variant& a, const Variant& b) {
    return Calculate(a, b, Op::Mul);
}
Variant operator/(const Variant& a, const Variant& b) {
    return Calculate(a, b, Op::Div);
}
Variant operator%(const Variant& a, const Variant& b) {
    return Calculate(a, b, Op::Mod);
}

// Negation keeps the type where it can: Null stays Null, Empty gives 0, and the most negative
// Int64 or Currency, which has no positive counterpart, becomes a Double.
Variant operator-(const Variant& a) {
    using VA = VariantAccess;
    TVarType t = a.VarType();
    switch (t) {
    case varNull:
        return Variant::Null();
    case varEmpty:
        return Variant(0);
    case varSingle:
        return Variant(-VA::F(a));
    case varDouble:
        return Variant(-VA::D(a));
    case varDate:
        return Variant::FromDate(-VA::D(a));
    case varCurrency:
        if (VA::I(a) == std::numeric_limits<Int64>::min()) return Variant(-static_cast<double>(VA::I(a)) / 10000.0);
        return VA::MakeCurrency(-VA::I(a));
    case varBoolean:
        // True (-1) negates to Integer 1, False to 0.
        return Variant(VA::I(a) ? 1 : 0);
    default:
        // Text and other non-numeric types raise.
        if (!IsIntKind(t)) InvalidOp();
        if (VA::I(a) == std::numeric_limits<Int64>::min()) return Variant(-static_cast<double>(VA::I(a)));
        // -(Integer -2147483648) does not fit Integer and becomes Int64.
        return IntResult(-VA::I(a), IsSmallInt(t));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Arrays

Variant VarArrayCreate(std::span<const TVarArrayBound> bounds, TVarType elemType) {
    // Takes 1 to 64 dimensions and an element type that is varVariant, text or one ScalarSize
    // knows; anything else raises EVariantArrayCreateError.
    if (bounds.empty() || bounds.size() > kMaxDims) throw EVariantArrayCreateError(kArrayCreate);
    bool variants = elemType == varVariant || elemType == varString || elemType == varOleStr;
    std::size_t elemSize = variants ? sizeof(Variant) : ScalarSize(elemType);
    if (elemSize == 0) throw EVariantArrayCreateError(kArrayCreate);
    Int64 count = 1;
    for (const TVarArrayBound& b : bounds) {
        // A dimension with HighBound = LowBound - 1 has length 0 and is allowed; a negative length
        // raises, and the running product may not pass INT32_MAX: [0..9] by [1..3] gives 30
        // elements.
        Int64 n = static_cast<Int64>(b.HighBound) - b.LowBound + 1;
        if (n < 0 || n > INT32_MAX) throw EVariantArrayCreateError(kArrayCreate);
        count *= n;
        if (count > INT32_MAX) throw EVariantArrayCreateError(kArrayCreate);
    }
    // Allocation failure, or a size the vectors reject, is also reported as
    // EVariantArrayCreateError; the unique_ptr frees a half-built array when anything throws.
    try {
        auto a = std::make_unique<VarArray>();
        a->Bounds.assign(bounds.begin(), bounds.end());
        a->ElemType = elemType;
        a->ElemSize = elemSize;
        a->Count = static_cast<std::size_t>(count);
        if (variants) {
            a->Items.resize(a->Count);
            if (elemType != varVariant) {
                // Text elements start as empty strings of the element type, not as Empty.
                const Variant blank = elemType == varString ? Variant(std::string()) : Variant(WideString());
                for (Variant& item : a->Items) item = blank;
            }
        } else {
            a->Raw.resize(a->Count * elemSize); // zero: 0, False, nil
        }
        return VariantAccess::MakeArray(a.release());
    } catch (const std::bad_alloc&) {
        throw EVariantArrayCreateError(kArrayCreate);
    } catch (const std::length_error&) {
        throw EVariantArrayCreateError(kArrayCreate);
    }
}

Variant VarArrayCreate(std::initializer_list<TVarArrayBound> bounds, TVarType elemType) {
    return VarArrayCreate(std::span<const TVarArrayBound>(bounds.begin(), bounds.size()), elemType);
}

Variant VarArrayOf(std::span<const Variant> values) {
    if (values.size() > static_cast<std::size_t>(INT32_MAX)) throw EVariantArrayCreateError(kArrayCreate);
    // The size is widened before subtracting, so an empty span gives HighBound -1 and a
    // zero-length array instead of a wrapped value.
    TVarArrayBound b{0, static_cast<Integer>(static_cast<Int64>(values.size()) - 1)};
    Variant v = VarArrayCreate(std::span<const TVarArrayBound>(&b, 1), varVariant);
    VarArray& a = VariantAccess::A(v);
    // Values are copied unconverted into the varVariant array, indexed from 0.
    std::copy(values.begin(), values.end(), a.Items.begin());
    return v;
}

Variant VarArrayOf(std::initializer_list<Variant> values) {
    return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

Integer VarArrayDimCount(const Variant& v) {
    // A non-array answers 0 instead of raising.
    return v.IsArray() ? static_cast<Integer>(v.a_->Bounds.size()) : 0;
}

Integer VarArrayLowBound(const Variant& v, Integer dim) {
    const VarArray& a = VariantAccess::ArrayOf(v);
    // dim is 1-based; values outside 1..dimension count raise.
    if (dim < 1 || dim > static_cast<Integer>(a.Bounds.size())) throw EVariantBadIndexError(kBadIndex);
    return a.Bounds[static_cast<std::size_t>(dim - 1)].LowBound;
}

Integer VarArrayHighBound(const Variant& v, Integer dim) {
    const VarArray& a = VariantAccess::ArrayOf(v);
    if (dim < 1 || dim > static_cast<Integer>(a.Bounds.size())) throw EVariantBadIndexError(kBadIndex);
    return a.Bounds[static_cast<std::size_t>(dim - 1)].HighBound;
}

Variant Variant::GetElement(std::span<const Integer> indices) const {
    const VarArray& a = VariantAccess::ArrayOf(*this);
    // Returns a copy of the element; changing it does not change the array.
    return VariantAccess::Read(a, VariantAccess::Linear(a, indices));
}

Variant Variant::GetElement(std::initializer_list<Integer> indices) const {
    return GetElement(std::span<const Integer>(indices.begin(), indices.size()));
}

void Variant::PutElement(std::span<const Integer> indices, const Variant& value) {
    VarArray& a = VariantAccess::ArrayOf(*this);
    std::size_t i = VariantAccess::Linear(a, indices);
    // Put converts value to the element type using FormatSettings().
    VariantAccess::Put(a, i, value, FormatSettings());
}

void Variant::PutElement(std::initializer_list<Integer> indices, const Variant& value) {
    PutElement(std::span<const Integer>(indices.begin(), indices.size()), value);
}

void* Variant::ArrayData() {
    VarArray& a = VariantAccess::ArrayOf(*this);
    // For varVariant and text arrays the data is an array of Variant objects; otherwise packed
    // element bytes, ElementSize apart.
    return a.HoldsVariants() ? static_cast<void*>(a.Items.data()) : static_cast<void*>(a.Raw.data());
}

const void* Variant::ArrayData() const {
    // Reuses the non-const overload, which only looks up and returns a pointer.
    return const_cast<Variant*>(this)->ArrayData();
}

std::size_t Variant::ElementSize() const {
    // sizeof(Variant) for varVariant and text arrays.
    return VariantAccess::ArrayOf(*this).ElemSize;
}

std::size_t Variant::ArrayElementCount() const {
    return VariantAccess::ArrayOf(*this).Count;
}

} // namespace plat
