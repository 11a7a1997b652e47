// Variant: the one dynamic value type (scalars, strings, opaque interface pointers, variant arrays).
#pragma once

#include "platform/base.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct TFormatSettings;
using TDateTime = double;

using TVarType = Word;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C; // array element type only
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;

enum TVariantRelationship : std::uint8_t { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

// One dimension of a variant array; HighBound = LowBound - 1 gives an empty dimension.
struct TVarArrayBound {
    Integer LowBound = 0;
    Integer HighBound = -1;
};

namespace detail {
struct VarArray;
}

class Variant {
public:
    Variant() noexcept {}
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    Variant(bool v) noexcept : type_(varBoolean), i_(v ? 1 : 0) {}
    Variant(ShortInt v) noexcept : type_(varShortInt), i_(v) {}
    Variant(Byte v) noexcept : type_(varByte), i_(v) {}
    Variant(SmallInt v) noexcept : type_(varSmallint), i_(v) {}
    Variant(Word v) noexcept : type_(varWord), i_(v) {}
    Variant(Integer v) noexcept : type_(varInteger), i_(v) {}
    Variant(LongWord v) noexcept : type_(varLongWord), i_(v) {}
    Variant(Int64 v) noexcept : type_(varInt64), i_(v) {}
    Variant(long long v) noexcept : type_(varInt64), i_(static_cast<Int64>(v)) {}
    Variant(float v) noexcept : type_(varSingle), f_(v) {}
    Variant(double v) noexcept : type_(varDouble), d_(v) {}
    Variant(long double v) noexcept : type_(varDouble), d_(static_cast<double>(v)) {}
    Variant(Currency v) noexcept : type_(varCurrency), i_(v.Raw) {}
    Variant(const char* v);            // varString
    Variant(std::string_view v);       // varString
    Variant(const std::string& v);     // varString
    Variant(std::string&& v) noexcept; // varString
    Variant(const char16_t* v);        // varOleStr
    Variant(std::u16string_view v);    // varOleStr
    Variant(const WideString& v);      // varOleStr
    Variant(WideString&& v) noexcept;  // varOleStr
    Variant(const void*) = delete;     // would silently become a Boolean
    Variant(std::nullptr_t) = delete;

    static Variant Null() noexcept;
    static Variant FromDate(TDateTime v) noexcept;
    static Variant FromDispatch(void* p) noexcept;
    static Variant FromUnknown(void* p) noexcept;

    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsArray() const { return (type_ & varArray) != 0; }
    TVarType VarType() const { return type_; }
    std::string VarTypeName() const;

    // Conversions; failures raise EVariantTypeCastError. Texts are read with the current FormatSettings(); a
    // text becomes a date-time as StrToDateTime reads it, else as a number.
    Integer AsInteger() const;
    Int64 AsInt64() const;
    double AsDouble() const;
    Extended AsExtended() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;
    WideString AsWideString() const;
    void* AsPointer() const; // varDispatch and varUnknown only

    // Arrays. Indices are given first dimension first; errors raise EVariantNotArrayError or
    // EVariantBadIndexError.
    Variant GetElement(std::span<const Integer> indices) const;
    Variant GetElement(std::initializer_list<Integer> indices) const;
    // Typed arrays convert the value first; a failed put leaves the array unchanged.
    void PutElement(std::span<const Integer> indices, const Variant& value);
    void PutElement(std::initializer_list<Integer> indices, const Variant& value);
    // Raw elements with the first index varying fastest. For varVariant, varString and varOleStr arrays the
    // elements are Variant objects.
    void* ArrayData();
    const void* ArrayData() const;
    std::size_t ElementSize() const;
    std::size_t ArrayElementCount() const;

    void Clear() noexcept;
    void swap(Variant& other) noexcept;

private:
    friend Integer VarArrayDimCount(const Variant& v);
    friend struct VariantAccess;

    // Moves other's value into this cleared variant and leaves other Empty.
    void TakeFrom(Variant& other) noexcept;
    // Neither a string nor an array: copying is copying the value bits.
    bool IsPlain() const;
    void CopyScalar(const Variant& other) noexcept;

    TVarType type_ = varEmpty;
    union {
        Int64 i_ = 0; // integer kinds, Boolean (0/1), Currency raw
        double d_;    // varDouble, varDate
        float f_;
        void* p_; // varDispatch, varUnknown
        std::string s_;
        WideString w_;
        detail::VarArray* a_;
    };
};

inline void swap(Variant& a, Variant& b) noexcept {
    a.swap(b);
}

inline Variant Null() noexcept {
    return Variant::Null();
}
inline Variant Unassigned() noexcept {
    return Variant();
}
inline Variant VarFromDateTime(TDateTime v) noexcept {
    return Variant::FromDate(v);
}

inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
inline TVarType VarType(const Variant& v) {
    return v.VarType();
}
// "Integer", "String", "Array Integer", ...
std::string VarTypeName(TVarType type);

// Converts to a plain type code (varVariant gives a copy); EVariantTypeCastError when it cannot.
Variant VarAsType(const Variant& v, TVarType type);
Variant VarAsType(const Variant& v, TVarType type, const TFormatSettings& settings);

// Null and Empty give ""; numbers, dates and Booleans their texts.
std::string VarToStr(const Variant& v);
std::string VarToStr(const Variant& v, const TFormatSettings& settings);

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool operator==(const Variant& a, const Variant& b);
bool operator!=(const Variant& a, const Variant& b);
bool operator<(const Variant& a, const Variant& b);
bool operator<=(const Variant& a, const Variant& b);
bool operator>(const Variant& a, const Variant& b);
bool operator>=(const Variant& a, const Variant& b);

// Arithmetic: Null in gives Null out; + joins strings; date +- number is a date; / gives a double.
// Any other mix raises EVariantInvalidOpError.
Variant operator+(const Variant& a, const Variant& b);
Variant operator-(const Variant& a, const Variant& b);
Variant operator*(const Variant& a, const Variant& b);
Variant operator/(const Variant& a, const Variant& b);
Variant operator%(const Variant& a, const Variant& b); // integer remainder ("mod")
Variant operator-(const Variant& a);
inline Variant VarMod(const Variant& a, const Variant& b) {
    return a % b;
}
inline Variant& operator+=(Variant& a, const Variant& b) {
    return a = a + b;
}
inline Variant& operator-=(Variant& a, const Variant& b) {
    return a = a - b;
}
inline Variant& operator*=(Variant& a, const Variant& b) {
    return a = a * b;
}
inline Variant& operator/=(Variant& a, const Variant& b) {
    return a = a / b;
}

// Arrays: 1 to 64 dimensions, element type varVariant or a plain type; EVariantArrayCreateError otherwise.
Variant VarArrayCreate(std::span<const TVarArrayBound> bounds, TVarType elemType);
Variant VarArrayCreate(std::initializer_list<TVarArrayBound> bounds, TVarType elemType);
// A one-dimensional varVariant array indexed from 0.
Variant VarArrayOf(std::span<const Variant> values);
Variant VarArrayOf(std::initializer_list<Variant> values);
Integer VarArrayDimCount(const Variant& v);               // 0 for a non-array
Integer VarArrayLowBound(const Variant& v, Integer dim);  // dim from 1
Integer VarArrayHighBound(const Variant& v, Integer dim); // dim from 1

} // namespace plat
