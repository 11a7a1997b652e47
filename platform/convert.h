// Format settings, Format, number texts, FormatFloat, date-time values and their texts.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/base.h"

namespace plat {

// ---------------------------------------------------------------------------------------------------------
// Settings

// Fixed defaults, never the OS locale. Code that needs another format passes a modified copy to the overloads
// that take settings; it never changes the process-wide set for a call.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "d mmmm yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    // Index 0 = January; day names index 0 = Sunday.
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                               "July",    "August",   "September", "October", "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    // Two-digit years fall within this many years before the current year and the rest of that century.
    Word TwoDigitYearCenturyWindow = 50;
};

// The process-wide current set (hosts and tests may change it).
TFormatSettings& FormatSettings();
// The fixed defaults.
const TFormatSettings& DefaultFormatSettings();

// ---------------------------------------------------------------------------------------------------------
// Format

namespace detail {
struct FormatArg {
    enum class Kind : std::uint8_t { Integer, Float, Text, WideText, Char, Pointer, Other };
    Kind kind = Kind::Other;
    bool isSigned = false;
    Byte size = 0;     // bytes of the integer type, for %u and %x of negative values
    UInt64 bits = 0;   // integer value (two's complement)
    Extended real = 0; // Float
    std::string_view text;
    std::u16string_view wide;
    const void* pointer = nullptr;
    char ch = 0;
};

template <class T> FormatArg MakeFormatArg(const T& v) {
    using U = std::remove_cv_t<T>;
    FormatArg a;
    if constexpr (std::is_same_v<U, bool>) {
        a.kind = FormatArg::Kind::Other; // no specifier takes a Boolean
    } else if constexpr (std::is_same_v<U, char>) {
        a.kind = FormatArg::Kind::Char;
        a.ch = v;
    } else if constexpr (std::is_same_v<U, char16_t> || std::is_same_v<U, char32_t> || std::is_same_v<U, wchar_t> ||
                         std::is_same_v<U, char8_t>) {
        a.kind = FormatArg::Kind::Other;
    } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
        using I = typename std::conditional_t<std::is_enum_v<U>, std::underlying_type<U>, std::type_identity<U>>::type;
        a.kind = FormatArg::Kind::Integer;
        a.isSigned = std::is_signed_v<I>;
        a.size = static_cast<Byte>(sizeof(I));
        a.bits = static_cast<UInt64>(static_cast<I>(v));
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = FormatArg::Kind::Float;
        a.real = static_cast<Extended>(v);
    } else if constexpr (std::is_same_v<U, Currency>) {
        a.kind = FormatArg::Kind::Float;
        a.real = static_cast<Extended>(v.Raw) / 10000.0L;
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        a.kind = FormatArg::Kind::Text; // std::string, std::string_view, const char*, char arrays
        if constexpr (std::is_pointer_v<U>) {
            a.text = v ? std::string_view(v) : std::string_view();
        } else {
            a.text = std::string_view(v);
        }
    } else if constexpr (std::is_convertible_v<const U&, std::u16string_view>) {
        a.kind = FormatArg::Kind::WideText; // WideString, std::u16string_view, const char16_t*
        if constexpr (std::is_pointer_v<U>) {
            a.wide = v ? std::u16string_view(v) : std::u16string_view();
        } else {
            a.wide = std::u16string_view(v);
        }
    } else if constexpr (std::is_pointer_v<std::decay_t<U>> || std::is_null_pointer_v<U>) {
        a.kind = FormatArg::Kind::Pointer;
        a.pointer = static_cast<const void*>(v);
    } else {
        static_assert(sizeof(T) == 0, "Format takes integers, floating values, Currency, texts and pointers");
    }
    return a;
}

std::string FormatArgs(const TFormatSettings& settings, std::string_view fmt, const FormatArg* args, std::size_t count);
} // namespace detail

// Specifiers %[index:][-][width][.prec]type; width and precision may be "*" (taken from an integer argument).
//   d u      any integer; precision = minimum digits (zero-padded after the sign)
//   x X      any integer, upper-case hex; a negative value shows its two's complement at the argument's width
//   s        std::string, std::string_view, const char*, char, WideString (as UTF-8); precision = maximum bytes
//   f e g n  floating values and Currency: fixed (default 2 decimals), scientific (default 15 digits,
//            exponent >= 3 digits), general (default 15 significant digits), fixed with thousand separators
//   p        pointers, 16 upper-case hex digits
//   %%       "%"
// Width pads with blanks, on the right with "-". A wrong argument type, a missing argument or an unknown
// specifier -> EConvertError "Format '%s' invalid or incompatible with argument"; extra arguments are ignored.
template <class... Args>
std::string Format(const TFormatSettings& settings, std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return detail::FormatArgs(settings, fmt, nullptr, 0);
    } else {
        const detail::FormatArg list[] = {detail::MakeFormatArg(args)...};
        return detail::FormatArgs(settings, fmt, list, sizeof...(Args));
    }
}
template <class... Args> std::string Format(std::string_view fmt, const Args&... args) {
    return Format(FormatSettings(), fmt, args...);
}

// ---------------------------------------------------------------------------------------------------------
// Integers

std::string IntToStr(Int64 value);
// Upper-case hex, at least `digits` digits; a negative value shows its two's complement at the width of its type
// (IntToHex(-1, 2) = "FFFFFFFF" for an Integer).
namespace detail {
std::string UIntToHex(UInt64 value, Integer digits);
}
template <std::integral T> std::string IntToHex(T value, Integer digits = 0) {
    using UT = std::make_unsigned_t<T>;
    return detail::UIntToHex(static_cast<UInt64>(static_cast<UT>(value)), digits);
}

// Optional leading blanks, an optional sign, then decimal digits or "$"/"0x" and hex digits, and nothing after
// (trailing blanks neither). Hex may give the full unsigned width ("$FFFFFFFF" = -1 for StrToInt).
// Errors: EConvertError "'%s' is not a valid integer value"; the Try forms leave `value` alone.
Integer StrToInt(std::string_view s);
Int64 StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, Integer& value);
bool TryStrToInt64(std::string_view s, Int64& value);
Integer StrToIntDef(std::string_view s, Integer def);
Int64 StrToInt64Def(std::string_view s, Int64 def);

// ---------------------------------------------------------------------------------------------------------
// Floating values

// General format, 15 significant digits, no trailing zeros; fixed when 1e-5 <= |x| < 1e15, else scientific
// without "+" or leading exponent zeros ("1E20", "1.5E-7"). NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToStr(Extended value);
std::string FloatToStr(Extended value, const TFormatSettings& settings);

// Sections "positive;negative;zero" of 0 # . , E+ E- e+ e- and quoted literals. The value is rounded to 15
// significant digits, then to the section's decimals, halves away from zero. An empty or absent negative section
// uses the positive one with a leading minus; a value that rounds to zero is formatted as zero.
std::string FormatFloat(std::string_view format, Extended value);
std::string FormatFloat(std::string_view format, Extended value, const TFormatSettings& settings);

// Blanks around, an optional sign, digits with at most one decimal separator, an optional exponent; no thousand
// separators. Overflow is refused. Errors: EConvertError "'%s' is not a valid floating point value".
Extended StrToFloat(std::string_view s);
Extended StrToFloat(std::string_view s, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view s, Extended& value);
bool TryStrToFloat(std::string_view s, Extended& value, const TFormatSettings& settings);
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& settings);

// The shortest text with up to 4 decimals ("12.5", "-0.0001", "0").
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const TFormatSettings& settings);

// ---------------------------------------------------------------------------------------------------------
// Date-time

// Days since 30 Dec 1899 with the time of day as the fraction; for negative values the integer part is the day
// and the fraction's absolute value the time. A server day number (days since 17 Nov 1858) minus 15018 is the
// TDateTime.
using TDateTime = double;

struct TTimeStamp {
    Integer Time = 0; // milliseconds since midnight
    Integer Date = 0; // days since 1 Jan 0001, plus 1
};

inline constexpr Integer DateDelta = 693594; // TTimeStamp.Date of TDateTime 0
inline constexpr Integer HoursPerDay = 24;
inline constexpr Integer MinsPerDay = 24 * 60;
inline constexpr Integer SecsPerDay = 24 * 60 * 60;
inline constexpr Integer MSecsPerDay = 24 * 60 * 60 * 1000;

bool IsLeapYear(Word year);
// 28..31; 0 for a month outside 1..12.
Word DaysInAMonth(Word year, Word month);

// Year 1..9999; invalid -> EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(Word year, Word month, Word day);
// Hour 0..23, minute and second 0..59, ms 0..999; invalid -> EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(Word hour, Word min, Word sec, Word msec);
bool TryEncodeDate(Word year, Word month, Word day, TDateTime& value);
bool TryEncodeTime(Word hour, Word min, Word sec, Word msec, TDateTime& value);
// Rounded to the millisecond first, so 23:59:59.9996 is the next day. Dates before 1 Jan 0001 decode as 0.
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime value, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime value, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec, Word& msec);
// 1 = Sunday .. 7 = Saturday.
Word DayOfWeek(TDateTime value);
// Local time.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Rounded to the millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Date <= 0 or Time outside 0..86399999 -> EConvertError "'%d.%d' is not a valid timestamp" (Date, Time).
TDateTime TimeStampToDateTime(const TTimeStamp& value);
Comp TimeStampToMSecs(const TTimeStamp& value);
// Msecs outside the range of a TTimeStamp -> EConvertError "'%d.%d' is not a valid timestamp".
TTimeStamp MSecsToTimeStamp(Comp msecs);

// c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted
// literals; letters in either case; m right after h or hh means minutes; h is a 12-hour clock when an am/pm
// marker follows. c = ShortDateFormat, then a blank and LongTimeFormat unless the time is exactly midnight.
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings);
// ShortDateFormat, LongTimeFormat, "c".
std::string DateToStr(TDateTime value);
std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string TimeToStr(TDateTime value);
std::string TimeToStr(TDateTime value, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// A date is two or three numbers separated by DateSeparator in the order of ShortDateFormat (DMY, MDY or YMD);
// two numbers mean the current year, one- and two-digit years use the century window. A time is h[:n[:s[.zzz]]]
// with TimeSeparator and DecimalSeparator, and an optional AM/PM before or after. Blanks around are allowed. To
// read a text in another format, pass a settings copy whose ShortDateFormat and DateSeparator both come from it.
// Errors: EConvertError "'%s' is not a valid date" / "'%s' is not a valid time" / "'%s' is not a valid date and
// time"; the Try forms leave `value` alone.
TDateTime StrToDate(std::string_view s);
TDateTime StrToDate(std::string_view s, const TFormatSettings& settings);
TDateTime StrToTime(std::string_view s);
TDateTime StrToTime(std::string_view s, const TFormatSettings& settings);
TDateTime StrToDateTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const TFormatSettings& settings);
bool TryStrToDate(std::string_view s, TDateTime& value);
bool TryStrToDate(std::string_view s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(std::string_view s, TDateTime& value);
bool TryStrToTime(std::string_view s, TDateTime& value, const TFormatSettings& settings);
bool TryStrToDateTime(std::string_view s, TDateTime& value);
bool TryStrToDateTime(std::string_view s, TDateTime& value, const TFormatSettings& settings);

// A copy of Base that reads and writes dates in ShortDateFormat: the format is taken whole and its separator is
// the first character that is not a letter (the separator of Base when there is none).
TFormatSettings DateFormatSettings(std::string_view ShortDateFormat, const TFormatSettings& Base = FormatSettings());

} // namespace plat
