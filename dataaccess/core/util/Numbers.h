// Scaled integers and their conversions (powers of ten, BCD records, texts, display formats), the SQL words that
// stand for constant values, time stamps, component paths and a few small routines.
#pragma once

#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/convert.h"

namespace plat {
class TComponent;
class TField;
class TStream;
class Variant;
} // namespace plat

namespace varenta {

// 10^N: exact from the table for 0..18, the reciprocal for negative N; beyond the table it is computed.
plat::Extended PowerOfTen(plat::Integer N);
// Digits of the integer part of |X| (1 for 0.5); 0 for NaN and infinities.
plat::Integer IntDigits(plat::Extended X);
// Integer part of X plus its fraction rounded to N decimals (halves to even). NaN and infinities unchanged.
plat::Extended RoundToDecimals(plat::Integer N, plat::Extended X);

// Exact decimal text of any Int64.
std::string Int64ToText(plat::Int64 V);
// V / 10^Places with Separator, trailing fraction zeros dropped: (2, ".", 12345) "123.45", (2, ".", 5) "0.05",
// (2, ".", 100) "1". Places below 0 count as 0.
std::string ScaledInt64ToText(plat::Integer Places, char Separator, plat::Int64 V);
// The same with the current decimal separator.
std::string ScaledInt64ToTextDot(plat::Integer Places, plat::Int64 V);

// The BCD's value as an integer scaled by its places; false when the places byte is 64 or more, a digit is not
// decimal or the value does not fit an Int64.
bool BCDToInt64(const plat::TBcd& Bcd, plat::Int64& Value, plat::Integer& Places);
// V / 10^Places as a BCD (Places 0..63); false for places outside that range.
bool Int64ToBCD(plat::Integer Places, plat::TBcd& Bcd, plat::Int64 V);
// 0 for a BCD that BCDToInt64 refuses.
plat::Extended BCDToExtended(const plat::TBcd& Bcd);
plat::Integer CompareBCD(const plat::TBcd& A, const plat::TBcd& B);
// With the current decimal separator / with "."; "" for a BCD that BCDToInt64 refuses.
std::string BCDToText(const plat::TBcd& Bcd);
std::string BCDToTextDot(const plat::TBcd& Bcd);

// Text to Int64, rounded halves to even. EConvertError "Invalid comp value" for a text that is not a number or
// lies outside the Int64 range.
plat::Int64 StrToScaledInt(std::string_view Text);

// CURRENT_TIME, CURRENT_TIMESTAMP, CURRENT_DATE, NULL, NOW, TODAY, TOMORROW, YESTERDAY, exactly so.
bool IsSqlLiteralWord(std::string_view Word);

// A time stamp with date part 0 gives the bare time of day.
plat::TDateTime TimeStampToDateTimeEx(const plat::TTimeStamp& Ts);
plat::TDateTime DaysToDateTime(plat::Integer Days);

// The non-empty names of the component and its owners, outermost first, joined by "."; "" for nullptr.
std::string ComponentPath(const plat::TComponent* Component);
// The component or one of its owners is being read from a component stream.
bool HasLoadingOwner(const plat::TComponent* Component);

inline plat::Integer MinInt(plat::Integer A, plat::Integer B) {
    return A < B ? A : B;
}
// 1, 0 or -1 (0 for NaN).
plat::Integer SignOf(plat::Extended X);
// Exactly N decimal digits from random non-negative integers; "" for N < 1.
std::string RandomDigits(plat::Integer N);
// Bit N of B, counted from 1; outside 1..8 no bit is tested (false) or flipped.
bool TestBit(plat::Byte B, plat::Integer N);
plat::Byte FlipBit(plat::Byte B, plat::Integer N);

// Value in a float display format ("0.00", "#,##0.##;(#,##0.##)") with its decimals taken from an exact integer
// computation at Scale places, so that binary rounding never shows. Formats holding "E", the value 0, NaN,
// infinities and values beyond the Int64 range go to FormatFloat unchanged.
std::string ScaledToText(std::string_view Format, plat::Integer Scale, plat::Extended Value);
std::string ScaledToText(std::string_view Format, plat::Integer Scale, plat::Extended Value,
                         const plat::TFormatSettings& Settings);

// The field's old value (read in the dataset's old-value state) as the text of its BCD: with "." when Dot is
// set, else with the decimal separator of the settings; Null when there is no old value, "" for a BCD that
// BCDToInt64 refuses. Defined apart, so that a program without datasets links no dataset framework.
plat::Variant OldBCDValueText(plat::TField& Field, bool Dot);
plat::Variant OldBCDValueText(plat::TField& Field, bool Dot, const plat::TFormatSettings& Settings);

// A typed variant array with at least one element: the stream becomes element size x element count of the
// first dimension bytes, the array's raw bytes from position 0. Anything else leaves the stream as it was.
void VariantBytesToStream(const plat::Variant& V, plat::TStream& Stream);

} // namespace varenta
