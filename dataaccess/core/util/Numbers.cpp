// Scaled integers, BCD records, display formats, time stamps, component paths and small routines.
#include "dataaccess/core/util/Numbers.h"

#include <array>
#include <cmath>
#include <limits>

#include "dataaccess/core/util/Strings.h"
#include "platform/component.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/variant.h"

using namespace plat;

namespace varenta {

namespace {

// Holds 10^0 to 10^18, built at compile time. 10^18 is the largest power of ten an Int64 holds, so
// every step of the loop stays exact.
constexpr std::array<Int64, 19> PowersOfTen = [] {
    std::array<Int64, 19> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();

// Largest magnitude whose truncation and a step of one unit stay inside Int64.
constexpr Extended ScaledLimit = 9.2e18L;

// Decimal digits of a magnitude (the unsigned form covers INT64_MIN).
std::string Digits(UInt64 magnitude) {
    return std::to_string(magnitude);
}

UInt64 Magnitude(Int64 v) {
    // The negation is done in UInt64 and wraps modulo 2^64, so INT64_MIN gives 2^63, which a
    // signed negation could not hold.
    return v < 0 ? UInt64{0} - static_cast<UInt64>(v) : static_cast<UInt64>(v);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Powers of ten and rounding

Extended PowerOfTen(Integer N) {
    if (N >= 0 && N <= 18) return static_cast<Extended>(PowersOfTen[static_cast<std::size_t>(N)]);
    // The reciprocal is rounded in Extended, so 10^-N is not exact here; 1/10 has no finite binary
    // form.
    if (N < 0 && N >= -18) return 1.0L / static_cast<Extended>(PowersOfTen[static_cast<std::size_t>(-N)]);
    return std::pow(10.0L, static_cast<Extended>(N));
}

Integer IntDigits(Extended X) {
    if (!std::isfinite(X)) return 0;
    Extended a = std::fabs(X);
    Integer extra = 0;
    // Magnitudes of 10^19 or more are divided down first, with the dropped digits counted in
    // extra, so the search below only sees values under 10^19.
    while (a >= static_cast<Extended>(PowersOfTen[18]) * 10) {
        a /= 10;
        ++extra;
    }
    // Smallest k with a < 10^k; an integer part of 0 still has one digit.
    int low = 1, high = 19;
    // Trace for a = 123.4: mid 10, 5 and 3 fail because a < 10^3, and mid 2 passes because a >=
    // 100, so low ends at 3, the digit count.
    while (low < high) {
        int mid = (low + high) / 2;
        if (mid <= 18 && a >= static_cast<Extended>(PowersOfTen[static_cast<std::size_t>(mid)]))
            low = mid + 1;
        else
            high = mid;
    }
    return low + extra;
}

Extended RoundToDecimals(Integer N, Extended X) {
    // NaN, infinities and values at ScaledLimit or beyond come back as they are, so no such value
    // reaches Round.
    if (!std::isfinite(X) || std::fabs(X) >= ScaledLimit) return X;
    Extended p = PowerOfTen(N);
    // Only the fraction is scaled, so a large integer part cannot push the product out of range.
    // For example, 12345.678 with N = 2 gives 67.8, which rounds to 68, so the result is 12345 +
    // 0.68.
    Extended scaled = Frac(X) * p;
    // A large N can still make the scaled fraction too big; X is then returned unrounded.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= ScaledLimit) return X;
    return Int(X) + static_cast<Extended>(Round(scaled)) / p;
}

// ---------------------------------------------------------------------------------------------------------
// Scaled integers and BCD

std::string Int64ToText(Int64 V) {
    return IntToStr(V);
}

std::string ScaledInt64ToText(Integer Places, char Separator, Int64 V) {
    if (V == 0) return "0";
    std::string digits = Digits(Magnitude(V));
    const std::size_t places = Places > 0 ? static_cast<std::size_t>(Places) : 0;
    // The digits are padded to at least Places + 1, so the whole part is never empty. For example,
    // V = 5 with Places 2 gives "005", whole "0" and fraction "05".
    if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // The sign comes from V, because Magnitude dropped it from the digits.
    std::string out = V < 0 ? "-" + whole : whole;
    if (!fraction.empty()) out += Separator + fraction;
    return out;
}

std::string ScaledInt64ToTextDot(Integer Places, Int64 V) {
    return ScaledInt64ToText(Places, FormatSettings().DecimalSeparator, V);
}

bool BCDToInt64(const TBcd& Bcd, Int64& Value, Integer& Places) {
    // The low seven bits hold the places count and the top bit holds the sign.
    const Integer places = Bcd.SignSpecialPlaces & 0x7F;
    if (places >= 64 || Bcd.Precision > 64) return false;
    const bool negative = (Bcd.SignSpecialPlaces & 0x80) != 0;
    // The magnitude limit is 2^63 for a negative value, so INT64_MIN still fits, and 2^63 - 1 for
    // a positive one.
    const UInt64 limit = negative ? UInt64{1} << 63 : static_cast<UInt64>(std::numeric_limits<Int64>::max());
    UInt64 mag = 0;
    for (int i = 0; i < Bcd.Precision; ++i) {
        // Digits are packed two to a byte, high nibble first, so digit i lies in byte i / 2.
        Byte cell = Bcd.Fraction[static_cast<std::size_t>(i / 2)];
        UInt64 d = i % 2 == 0 ? cell >> 4 : cell & 0x0F;
        // Comparing mag with (limit - d) / 10 before multiplying keeps mag * 10 + d within the
        // limit without any UInt64 overflow.
        if (d > 9 || mag > (limit - d) / 10) return false;
        mag = mag * 10 + d;
    }
    // The negation again goes through UInt64, so a mag of 2^63 becomes INT64_MIN.
    Value = negative ? static_cast<Int64>(UInt64{0} - mag) : static_cast<Int64>(mag);
    Places = places;
    return true;
}

bool Int64ToBCD(Integer Places, TBcd& Bcd, Int64 V) {
    if (Places < 0 || Places >= 64) return false;
    std::string digits = Digits(Magnitude(V));
    // As in ScaledInt64ToText, at least Places + 1 digits are kept, so 5 at 2 places is stored as
    // the digits 005.
    if (digits.size() < static_cast<std::size_t>(Places) + 1)
        digits.insert(0, static_cast<std::size_t>(Places) + 1 - digits.size(), '0');
    TBcd out;
    // Precision is the number of digits written. That number is at most 64, because an Int64 has
    // at most 19 digits and Places + 1 is at most 64.
    out.Precision = static_cast<Byte>(digits.size());
    out.SignSpecialPlaces = static_cast<Byte>((V < 0 ? 0x80 : 0) | Places);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        Byte d = static_cast<Byte>(digits[i] - '0');
        Byte& cell = out.Fraction[i / 2];
        // An even index starts its byte afresh, with the digit in the high nibble; an odd index
        // ORs its digit into the low nibble.
        cell = static_cast<Byte>(i % 2 == 0 ? (d << 4) : (cell | d));
    }
    // Bcd is assigned only after the whole record has been built in out.
    Bcd = out;
    return true;
}

Extended BCDToExtended(const TBcd& Bcd) {
    Int64 v = 0;
    Integer places = 0;
    if (!BCDToInt64(Bcd, v, places)) return 0;
    // For example, 12345 at 2 places gives 12345 * 10^-2 = 123.45, carrying the rounding of the
    // inexact reciprocal.
    return static_cast<Extended>(v) * PowerOfTen(-places);
}

Integer CompareBCD(const TBcd& A, const TBcd& B) {
    // Both sides go through Extended, so two BCDs that BCDToInt64 refuses both read as 0 and
    // compare equal.
    Extended a = BCDToExtended(A);
    Extended b = BCDToExtended(B);
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::string BCDToText(const TBcd& Bcd) {
    Int64 v = 0;
    Integer places = 0;
    return BCDToInt64(Bcd, v, places) ? ScaledInt64ToTextDot(places, v) : std::string();
}

std::string BCDToTextDot(const TBcd& Bcd) {
    Int64 v = 0;
    Integer places = 0;
    return BCDToInt64(Bcd, v, places) ? ScaledInt64ToText(places, '.', v) : std::string();
}

Int64 StrToScaledInt(std::string_view Text) {
    Extended x = 0;
    // Range checked before rounding: no out-of-range float may reach an integer conversion.
    if (!TryStrToFloat(Text, x) || !std::isfinite(x) || x < -9223372036854775808.0L || x >= 9223372036854775808.0L)
        throw EConvertError("Invalid comp value");
    try {
        return Round(x);
    } catch (const EConvertError&) {
        throw EConvertError("Invalid comp value"); // the half just below 2^63 rounds up to it
    }
}

bool IsSqlLiteralWord(std::string_view Word) {
    return StrInList(
        Word, {"CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_DATE", "NULL", "NOW", "TODAY", "TOMORROW", "YESTERDAY"});
}

// ---------------------------------------------------------------------------------------------------------
// Time stamps

TDateTime TimeStampToDateTimeEx(const TTimeStamp& Ts) {
    if (Ts.Date != 0) return TimeStampToDateTime(Ts);
    // Day 1 of the date-time scale, taken away again: the time of day alone.
    TTimeStamp dayOne{Ts.Time, DateDelta + 1};
    // For example, a Time of 21600000 ms (6 hours) converts to 1.25 on day 1, and subtracting 1
    // leaves 0.25.
    return TimeStampToDateTime(dayOne) - 1;
}

TDateTime DaysToDateTime(Integer Days) {
    // Days lands in the date part with a time of 0, so Days = 0 takes the time-only path and gives
    // 0.
    return TimeStampToDateTimeEx(TTimeStamp{0, Days});
}

// ---------------------------------------------------------------------------------------------------------
// Components

std::string ComponentPath(const TComponent* Component) {
    std::string path;
    // The walk goes from the component outward, so each name found is put in front. For example,
    // Form1 owning Query1 gives "Form1.Query1".
    for (const TComponent* c = Component; c; c = c->Owner()) {
        // Unnamed components are skipped and leave no empty segment between the dots.
        if (c->Name().empty()) continue;
        path = path.empty() ? c->Name() : c->Name() + "." + path;
    }
    return path;
}

bool HasLoadingOwner(const TComponent* Component) {
    // The first loading component on the chain answers true; a nullptr component gives false.
    for (const TComponent* c = Component; c; c = c->Owner())
        if (c->ComponentState().Contains(csLoading)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Small routines

Integer SignOf(Extended X) {
    return X > 0 ? 1 : (X < 0 ? -1 : 0);
}

std::string RandomDigits(Integer N) {
    // Decimal texts of non-negative random integers are appended until N characters are reached,
    // and resize cuts off the surplus. For N < 1 the loop does not run.
    std::string out;
    while (static_cast<Integer>(out.size()) < N) out += std::to_string(Random(std::numeric_limits<Integer>::max()));
    if (N < 1) return {};
    out.resize(static_cast<std::size_t>(N));
    return out;
}

bool TestBit(Byte B, Integer N) {
    // Bits count from 1, so N = 1 tests the lowest bit; B = 0x04 is true only for N = 3.
    return N >= 1 && N <= 8 && ((B >> (N - 1)) & 1) != 0;
}

Byte FlipBit(Byte B, Integer N) {
    if (N < 1 || N > 8) return B;
    // The XOR toggles just that bit; for example, FlipBit(0x05, 1) gives 0x04.
    return static_cast<Byte>(B ^ (1u << (N - 1)));
}

// ---------------------------------------------------------------------------------------------------------
// ScaledToText

namespace {

bool IsDigitPlaceholder(char c) {
    return c == '0' || c == '#';
}

// Rounds the digit text D to its first M digits, halves to even, exactly. Carry reports a result of M + 1
// digits (all nines rounded up); the text returned has M digits either way.
std::string RoundDigits(const std::string& D, std::size_t M, bool& Carry) {
    std::string head = D.substr(0, M);
    std::string rest = D.substr(M);
    bool up = false;
    if (!rest.empty()) {
        // Rest is compared as text with 5 followed by zeros of the same length. Equal lengths make
        // byte order numeric order, so "50" ties, "51" is above and "49" is below.
        std::string half = "5" + std::string(rest.size() - 1, '0');
        int cmp = rest.compare(half);
        bool odd = !head.empty() && (head.back() - '0') % 2 == 1;
        // A tie rounds up only after an odd kept digit, so "25" to one digit gives "2" and "35"
        // gives "4". An empty head has no odd digit, so a tie at M = 0 stays down.
        up = cmp > 0 || (cmp == 0 && odd);
    }
    Carry = false;
    if (up) {
        std::size_t i = head.size();
        while (i > 0 && head[i - 1] == '9') head[--i] = '0';
        if (i == 0)
            Carry = true;
        else
            ++head[i - 1];
    }
    return head;
}

} // namespace

std::string ScaledToText(std::string_view Format, Integer Scale, Extended Value) {
    return ScaledToText(Format, Scale, Value, FormatSettings());
}

std::string ScaledToText(std::string_view Format, Integer Scale, Extended Value, const TFormatSettings& Settings) {
    // Zero never reaches the section handling below, so a zero section of the format is only ever
    // used by FormatFloat.
    if (Value == 0 || !std::isfinite(Value) || std::fabs(Value) >= ScaledLimit)
        return FormatFloat(Format, Value, Settings);
    const bool negative = Value < 0;
    // Carries from the fraction add step to whole, which moves it one unit further from zero on
    // the side of Value's sign.
    const Int64 step = negative ? -1 : 1;

    std::string_view section = Format;
    bool negativeSectionUsed = false;
    std::size_t semicolon = Format.find(';');
    if (semicolon != std::string_view::npos) {
        section = Format.substr(0, semicolon);
        if (negative) {
            std::string_view rest = Format.substr(semicolon + 1);
            std::string_view neg = rest.substr(0, rest.find(';'));
            // A blank negative section falls back to the first section; any third section is not
            // read here.
            if (!TrimLeft(neg).empty()) {
                section = neg;
                // The chosen negative section supplies its own signs or brackets, so finish strips
                // the minus that formatting the negative whole part puts first.
                negativeSectionUsed = true;
            }
        }
    }
    if (section.find('E') != std::string_view::npos) return FormatFloat(Format, Value, Settings);

    // Scale is clamped to 0..18, the range where PowerOfTen is exact.
    const Integer scale = Scale < 0 ? 0 : (Scale > 18 ? 18 : Scale);
    Int64 whole = Trunc(Value);
    Extended fraction = std::fabs(Value - static_cast<Extended>(whole));
    Int64 f = 0;
    // A fraction within 10^-(scale+1) of one counts as a whole unit. For example, with scale 2,
    // 2.9995 gives whole 3 and f 0.
    if (PowerOfTen(-(scale + 1)) > 1 - fraction)
        whole += step; // a fraction this close to one unit is that unit
    else
        f = Round(fraction * PowerOfTen(scale));

    auto finish = [&](std::string text) {
        if (negativeSectionUsed && !text.empty() && text[0] == '-') text.erase(0, 1);
        return text;
    };

    std::size_t dot = section.find('.');
    // Without a decimal point, only whole, including a near-one carry, is formatted, and f is not
    // shown.
    if (dot == std::string_view::npos) return finish(FormatFloat(section, static_cast<Extended>(whole), Settings));

    const std::string_view intFormat = section.substr(0, dot);
    const std::string_view fracFormat = section.substr(dot + 1);
    // The fraction format is split into a literal prefix, a run from the first to the last 0 or #
    // placeholder, and a literal suffix. For example, "##%" gives pattern "##" and suffix "%".
    std::size_t firstDigit = 0;
    while (firstDigit < fracFormat.size() && !IsDigitPlaceholder(fracFormat[firstDigit])) ++firstDigit;
    std::size_t endDigits = fracFormat.size();
    while (endDigits > firstDigit && !IsDigitPlaceholder(fracFormat[endDigits - 1])) --endDigits;
    const std::string_view prefix = fracFormat.substr(0, firstDigit);
    const std::string_view suffix = fracFormat.substr(endDigits);
    const std::string_view pattern = fracFormat.substr(firstDigit, endDigits - firstDigit);
    // m counts every character of the run, including any non-placeholder characters between its
    // first and last placeholder.
    const std::size_t m = pattern.size();

    // d is f written with exactly scale digits, so f = 5 at scale 3 becomes "005".
    std::string d = std::to_string(f);
    if (d.size() < static_cast<std::size_t>(scale)) d.insert(0, static_cast<std::size_t>(scale) - d.size(), '0');
    // Rounding can reach 10^scale: 0.996 at scale 2 gives f = 100. That unit moves into whole and
    // the digits become zeros.
    if (f >= static_cast<Int64>(PowerOfTen(scale))) {
        whole += step;
        d = std::string(static_cast<std::size_t>(scale), '0');
    }
    // When the pattern has room for every digit, the digits are kept and zeros are padded up to
    // its last 0. For example, "00#" with d "5" becomes "50".
    if (m >= d.size()) {
        std::size_t lastZero = pattern.rfind('0');
        if (lastZero != std::string_view::npos && d.size() < lastZero + 1) d.append(lastZero + 1 - d.size(), '0');
    } else {
        // The digits are rounded to m on the decimal text itself. For example, 1.996 at scale 3
        // with "##" gives "00" and a carry, so it shows as 2.
        bool carry = false;
        d = RoundDigits(d, m, carry);
        if (carry) whole += step;
    }
    // Trailing zeros are dropped only while they sit under a #; a 0 placeholder stops the
    // trimming. For example, "0#" with d "50" leaves "5".
    if (!d.empty() && pattern[d.size() - 1] == '#') {
        while (!d.empty() && d.back() == '0' && pattern[d.size() - 1] == '#') d.pop_back();
    }

    // An empty integer format (".00") shows no integer digit for zero, as the float formatting does; given to
    // it as it is, it would mean the general format.
    std::string text = FormatFloat(intFormat.empty() ? "#" : intFormat, static_cast<Extended>(whole), Settings);
    // When all digits were trimmed away, no decimal separator is written.
    if (d.empty()) return finish(text);
    text += Settings.DecimalSeparator;
    text.append(prefix).append(d).append(suffix);
    // When whole is 0, the sign was lost in formatting, so the minus is put back. For example,
    // -0.25 with "0.00" gives "-0.25".
    if (negative && whole == 0) text.insert(0, "-");
    return finish(text);
}

// ---------------------------------------------------------------------------------------------------------
// Variant arrays

void VariantBytesToStream(const Variant& V, TStream& Stream) {
    if (!V.IsArray() || VarArrayDimCount(V) < 1) return;
    const TVarType element = V.VarType() & varTypeMask;
    // Elements held as Variant objects have no raw form to write.
    if (element == varVariant || element == varString || element == varOleStr) return;
    // The bounds are widened to Int64 before subtracting, so the count cannot overflow an Integer.
    const Int64 count = static_cast<Int64>(VarArrayHighBound(V, 1)) - VarArrayLowBound(V, 1) + 1;
    if (count < 1) return;
    const Int64 bytes = count * static_cast<Int64>(V.ElementSize());
    // SetSize makes the stream exactly the array's length, dropping any older bytes beyond it.
    Stream.SetSize(bytes);
    Stream.SetPosition(0);
    Stream.WriteBuffer(V.ArrayData(), bytes);
}

} // namespace varenta
