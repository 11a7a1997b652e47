/*
 * Field classes that adapt a dataset record buffer to typed reads and writes. Each field finds its
 * host by casting its dataset to IDACFieldHost, which supplies column facts such as key status,
 * Unicode connection, scale, SQL type, data size and array data; with no host, several methods
 * fall back to base-class behaviour. The BCD field picks one of three storages on every call: base
 * BCD for non-data fields, a scaled 64-bit integer when the column SQL type is SQLTypeInt64, and
 * otherwise a double. All its getters and setters branch on that choice, and the helpers in the
 * anonymous namespace do the exact decimal arithmetic for the scaled form. The array field keeps a
 * buffer that Snapshot fills and Restore writes back.
 */
#include "dataaccess/datasets/DataSetFields.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "platform/db/dataset.h"

using namespace plat;

namespace varenta {

// The key-field hex dump copies raw bytes straight into a 32-bit word, and the boolean field reads
// into a zero-filled Int64, so both depend on this byte order.
static_assert(std::endian::native == std::endian::little, "field values are read and written little-endian");

namespace {

// Every range or format failure in this file raises the client error with this code.
constexpr Integer DataCodeInvalidConversion = 33;

// 10^N for N in 0..18; false beyond.
bool IntPowerOfTen(Integer N, Int64& Value) {
    if (N < 0 || N > 18) return false;
    Value = 1;
    for (Integer i = 0; i < N; ++i) Value *= 10;
    return true;
}

// Returns Value * 10^Places and raises error 33 if Places is outside 0..18 or the product
// overflows. For example, ScaleUp(123, 2) gives 12300.
Int64 ScaleUp(Int64 Value, Integer Places) {
    Int64 p = 0, r = 0;
    if (!IntPowerOfTen(Places, p) || __builtin_mul_overflow(Value, p, &r)) DACClientError(DataCodeInvalidConversion);
    return r;
}

// Value / Divisor rounded halves to even (Divisor > 0).
Int64 DivRoundEven(Int64 Value, Int64 Divisor) {
    // C++ division truncates toward zero, so any correction moves q one step away from zero in
    // Value's sign. For example, 25/10 gives 2 (half, even), 35/10 gives 4, and -35/10 gives -4.
    Int64 q = Value / Divisor;
    Int64 rem = Value % Divisor;
    Int64 twice = rem < 0 ? -rem : rem;
    // 2 * |rem| compared with Divisor without overflow.
    bool above = twice > Divisor - twice;
    bool half = twice == Divisor - twice;
    if (above || (half && (q % 2 != 0))) q += Value < 0 ? -1 : 1;
    return q;
}

// Value / 10^Places exactly, with exactly Places decimals.
std::string ScaledText(Int64 Value, Integer Places, char Separator) {
    // The magnitude is negated as unsigned, so the most negative Int64 is still represented.
    auto magnitude = Value < 0 ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
    std::string digits = std::to_string(magnitude);
    auto places = static_cast<std::size_t>(Places > 0 ? Places : 0);
    // Leading zeros make room for at least one integer digit. Value 5 at 3 places becomes "0005",
    // giving "0.005"; a negative Places counts as 0.
    if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
    std::string out = Value < 0 ? "-" : "";
    out += digits.substr(0, digits.size() - places);
    if (places > 0) out += Separator + digits.substr(digits.size() - places);
    return out;
}

// A plain decimal text ("-12.345", "+7", ".5") at Places decimals, rounded halves to even or cut; false when the
// text has another form. Out of the 64-bit range raises client error 33.
bool ParseScaled(const std::string& Text, Integer Places, char Separator, bool RoundIt, Int64& Value) {
    // Trace with "-12.355", 2 places and rounding: whole is "12" and fraction is "355", so rest is
    // "5" and digits are "1235". Rest equals the half "5" and 1235 is odd, so m becomes 1236 and
    // Value is -1236.
    std::size_t i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
    std::string whole, fraction;
    while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') whole += Text[i++];
    if (i < Text.size() && Text[i] == Separator) {
        ++i;
        while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9') fraction += Text[i++];
    }
    // Rejects trailing characters, a lone sign and a bare separator.
    if (i != Text.size() || (whole.empty() && fraction.empty())) return false;
    auto places = static_cast<std::size_t>(Places);
    std::string rest = fraction.size() > places ? fraction.substr(places) : std::string();
    fraction.resize(places, '0');
    std::string digits = whole + fraction;
    std::uint64_t m = 0;
    for (char c : digits) {
        if (__builtin_mul_overflow(m, 10u, &m) || __builtin_add_overflow(m, static_cast<unsigned>(c - '0'), &m))
            DACClientError(DataCodeInvalidConversion);
    }
    if (RoundIt && !rest.empty()) {
        // At equal length, comparing the dropped digits as text with "500…" is the same as
        // comparing them as numbers.
        std::string half = "5" + std::string(rest.size() - 1, '0');
        int cmp = rest.compare(half);
        if (cmp > 0 || (cmp == 0 && m % 2 == 1))
            if (__builtin_add_overflow(m, 1u, &m)) DACClientError(DataCodeInvalidConversion);
    }
    // A negative result may reach 2^63, which is the magnitude of the most negative Int64.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (m > limit) DACClientError(DataCodeInvalidConversion);
    // The unsigned negation wraps, so the cast yields the intended negative value.
    Value = negative ? static_cast<Int64>(0 - m) : static_cast<Int64>(m);
    return true;
}

// Whole UTF-8 characters of S within N bytes.
std::size_t CutAtCharacter(const std::string& S, std::size_t N) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a character start. A
    // two-byte character split at N = 1 moves N back to 0.
    if (N >= S.size()) return S.size();
    while (N > 0 && (static_cast<unsigned char>(S[N]) & 0xC0) == 0x80) --N;
    return N;
}

} // namespace

// Yields null both for a null field and for a dataset that does not implement IDACFieldHost.
IDACFieldHost* FieldHost(const TField* Field) {
    return Field ? dynamic_cast<IDACFieldHost*>(Field->DataSet()) : nullptr;
}

// ---- TDACStringField ----

std::string TDACStringField::GetAsString() const {
    IDACFieldHost* host = FieldHost(this);
    // Only key fields of a host get the hex form; all other fields use the base text.
    if (!host || !host->IsDBKeyField(this)) return TStringField::GetAsString();
    std::string raw(static_cast<std::size_t>(DataSize()), '\0');
    // When GetData reports no value, the result is an empty string.
    if (!GetData(raw.data())) return {};
    std::string text;
    // Only whole 4-byte words within Size() are shown; each becomes eight zero-padded hex digits
    // of the little-endian word. A Size of 10 yields two words and 16 characters.
    for (std::size_t i = 0; i + 4 <= static_cast<std::size_t>(Size()); i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, raw.data() + i, 4);
        text += Format("%-8.8x", word);
    }
    return text;
}

// Copies at most Size() bytes. On a Unicode connection it shortens further to a character
// boundary, then writes a zero-filled buffer one byte longer than Size().
void TDACStringField::SetAsString(const std::string& Value) {
    IDACFieldHost* host = FieldHost(this);
    auto size = static_cast<std::size_t>(Size());
    std::size_t n = Value.size() > size ? size : Value.size();
    if (host && host->IsUnicodeConnect()) n = CutAtCharacter(Value, n);
    std::string buf(size + 1, '\0');
    std::memcpy(buf.data(), Value.data(), n);
    // Records the copied byte count, not the full buffer length.
    valueLength_ = static_cast<Integer>(n);
    SetData(buf.data());
}

// ---- TDACIntegerField ----

void TDACIntegerField::GetText(std::string& Text, bool DisplayText) const {
    TIntegerField::GetText(Text, DisplayText);
    if (!isTimeField_ || Text.empty()) return;
    // The stored value is taken as seconds, and leftover seconds are dropped. For example, 5400
    // gives 90 minutes, shown as "01:30" with a ':' separator; negative hours or minutes are not
    // zero-padded.
    Integer minutes = GetAsInteger() / 60;
    Integer h = minutes / 60, m = minutes % 60;
    Text = (h < 10 && h >= 0 ? "0" : "") + IntToStr(h) + FormatSettings().TimeSeparator +
           (m < 10 && m >= 0 ? "0" : "") + IntToStr(m);
}

void TDACIntegerField::SetText(const std::string& Value) {
    if (!isTimeField_ || Value.empty()) {
        TIntegerField::SetText(Value);
        return;
    }
    const char sep = FormatSettings().TimeSeparator;
    Int64 parts[4] = {0, 0, 0, 0};
    std::size_t start = 0;
    // Splits on the time separator into at most four parts; after the last part, start passes the
    // end and the loop stops. Empty parts stay 0.
    for (int i = 0; i < 4 && start <= Value.size(); ++i) {
        std::size_t end = Value.find(sep, start);
        if (end == std::string::npos) end = Value.size();
        std::string part = Value.substr(start, end - start);
        if (!part.empty()) parts[i] = StrToInt(part);
        start = end + 1;
    }
    // The parts are weighted as hours, minutes and seconds, with a fourth part multiplied by 10.
    // For example, "1:30" gives 5400.
    SetAsLargeInt(parts[0] * 3600 + parts[1] * 60 + parts[2] + parts[3] * 10);
}

bool TDACIntegerField::IsValidChar(char C) const {
    if ((C >= '0' && C <= '9') || C == '+' || C == '-') return true;
    // The time separator is accepted only for time fields.
    return isTimeField_ && C == FormatSettings().TimeSeparator;
}

// ---- TDACFloatField ----

void TDACFloatField::SetAsFloat(double Value) {
    if (roundByScale_) {
        // -15 is the default; a data field with a host takes the column scale. The value is then
        // rounded to -scale decimals, so scale 0 leaves it unrounded.
        Integer scale = -15;
        if (FieldKind() == fkData)
            if (IDACFieldHost* host = FieldHost(this)) scale = host->ColumnScale(this);
        if (scale > 0) scale = -15; // no column
        if (scale != 0) Value = static_cast<double>(RoundToDecimals(-scale, Value));
    }
    TFloatField::SetAsFloat(Value);
}

void TDACFloatField::GetText(std::string& Text, bool DisplayText) const {
    TFloatField::GetText(Text, DisplayText);
    TrimInPlace(Text);
}

// ---- TDACBCDField ----

TDACBCDField::TStorage TDACBCDField::storage() const {
    // Decided on every call rather than cached, so it follows the host's current column type.
    if (FieldKind() != fkData) return TStorage::Bcd;
    IDACFieldHost* host = FieldHost(this);
    return host && host->ColumnSQLType(this) == SQLTypeInt64 ? TStorage::Scaled : TStorage::Double;
}

Integer TDACBCDField::GetDataSize() const {
    // Both the scaled integer and the double occupy 8 bytes.
    return storage() == TStorage::Bcd ? TBCDField::GetDataSize() : 8;
}

bool TDACBCDField::GetScaled(Int64& Value) const {
    Value = 0;
    return GetData(&Value);
}

void TDACBCDField::SetScaled(Int64 Value) {
    SetData(&Value);
}

// Gives the value as an integer at Size() decimals. For double storage it scales and rounds, so
// 1.5 at Size 2 gives 150; the 9.2e18 bound stays below the Int64 maximum.
bool TDACBCDField::readScaled(Int64& Value) const {
    if (storage() == TStorage::Scaled) return GetScaled(Value);
    double d = 0;
    if (!GetData(&d)) return false;
    Extended scaled = static_cast<Extended>(d) * PowerOfTen(Size());
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18L) DACClientError(DataCodeInvalidConversion);
    Value = Round(scaled);
    return true;
}

void TDACBCDField::storeDouble(double Value) {
    if (roundByScale_) Value = static_cast<double>(RoundToDecimals(Size(), Value));
    SetData(&Value);
}

Variant TDACBCDField::GetAsVariant() const {
    if (storage() == TStorage::Bcd) return TBCDField::GetAsVariant();
    Int64 v = 0;
    if (!readScaled(v)) return Variant::Null();
    // With Size 0 the scaled integer is the whole number itself.
    if (Size() == 0) return Variant(v);
    Int64 p = 0, raw = 0;
    // When the value fits, it is returned as Currency with four implied decimals. For example,
    // Size 2 and v = 150 give raw 15000. A Size above 4 or an overflow falls back to double.
    if (IntPowerOfTen(4 - Size(), p) && !__builtin_mul_overflow(v, p, &raw)) return Variant(Currency::FromRaw(raw));
    return Variant(static_cast<double>(static_cast<Extended>(v) / PowerOfTen(Size())));
}

std::string TDACBCDField::GetAsString() const {
    if (storage() == TStorage::Bcd) return TBCDField::GetAsString();
    Int64 v = 0;
    return readScaled(v) ? ScaledText(v, Size(), FormatSettings().DecimalSeparator) : std::string();
}

void TDACBCDField::GetText(std::string& Text, bool DisplayText) const {
    if (storage() == TStorage::Bcd) {
        TBCDField::GetText(Text, DisplayText);
        return;
    }
    Int64 v = 0;
    if (!readScaled(v)) {
        Text.clear();
        return;
    }
    // With no display or edit format, the exact scaled text is used.
    const std::string& fmt = FormatFor(DisplayText);
    if (fmt.empty())
        Text = ScaledText(v, Size(), FormatSettings().DecimalSeparator);
    else
        Text = ScaledToText(fmt, Size(), static_cast<Extended>(v) / PowerOfTen(Size()));
}

Currency TDACBCDField::GetAsCurrency() const {
    if (storage() == TStorage::Bcd) return TBCDField::GetAsCurrency();
    Int64 v = 0;
    if (!readScaled(v)) return Currency();
    // A Size of 4 or less multiplies up to four decimals and raises error 33 on overflow.
    if (Size() <= 4) return Currency::FromRaw(ScaleUp(v, 4 - Size()));
    Int64 p = 0;
    if (!IntPowerOfTen(Size() - 4, p)) return Currency();
    // Larger scales divide with half-to-even rounding. At Size 6, v = 1234565 becomes raw 12346.
    return Currency::FromRaw(DivRoundEven(v, p));
}

double TDACBCDField::GetAsFloat() const {
    if (storage() == TStorage::Bcd) return TBCDField::GetAsFloat();
    // Double storage returns the stored double directly instead of going through readScaled.
    if (storage() == TStorage::Double) {
        double d = 0;
        return GetData(&d) ? d : 0;
    }
    Int64 v = 0;
    if (!readScaled(v)) return 0;
    return static_cast<double>(static_cast<Extended>(v) / PowerOfTen(Size()));
}

Int64 TDACBCDField::GetAsLargeInt() const {
    if (storage() == TStorage::Bcd) return Round(TBCDField::GetAsFloat());
    Int64 v = 0, p = 0;
    if (!readScaled(v)) return 0;
    if (!IntPowerOfTen(Size(), p)) return 0;
    // Rounds to a whole number with halves to even, so at Size 2, 250 gives 2 and 350 gives 4.
    return DivRoundEven(v, p);
}

Integer TDACBCDField::GetAsInteger() const {
    if (storage() == TStorage::Bcd) return TBCDField::GetAsInteger();
    return Variant(GetAsLargeInt()).AsInteger();
}

TBcd TDACBCDField::GetAsBCD() const {
    if (storage() == TStorage::Bcd) return TBCDField::GetAsBCD();
    TBcd bcd;
    Int64 v = 0;
    // A null value leaves the default TBcd.
    if (readScaled(v)) Int64ToBCD(Size(), bcd, v);
    return bcd;
}

void TDACBCDField::SetValue(const Variant& Value) {
    if (Value.IsNull() || Value.IsEmpty()) {
        Clear();
        return;
    }
    if (storage() == TStorage::Bcd) {
        TBCDField::SetValue(Value);
        return;
    }
    switch (Value.VarType()) {
    // In scaled storage an Int64 is stored as the already-scaled integer. The smaller integer
    // types below go through SetAsLargeInt, which multiplies by 10^Size().
    case varInt64:
        if (storage() == TStorage::Scaled)
            SetScaled(Value.AsInt64());
        else
            SetAsLargeInt(Value.AsInt64());
        break;
    case varString:
    case varOleStr:
        SetAsString(Value.AsString());
        break;
    case varCurrency:
        SetAsCurrency(Value.AsCurrency());
        break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
        SetAsLargeInt(Value.AsInt64());
        break;
    // Any other variant type is converted to double.
    default:
        SetAsFloat(Value.AsDouble());
        break;
    }
}

void TDACBCDField::SetAsString(const std::string& Value) {
    if (storage() == TStorage::Bcd) {
        TBCDField::SetAsString(Value);
        return;
    }
    std::string s = Trim(Value);
    if (s.empty()) {
        Clear();
        return;
    }
    Int64 v = 0;
    // Scaled storage first tries an exact decimal parse. Text of another form, and any text for
    // double storage, goes through StrToFloat instead.
    if (storage() == TStorage::Scaled && ParseScaled(s, Size(), FormatSettings().DecimalSeparator, roundByScale_, v))
        SetScaled(v);
    else
        SetAsFloat(static_cast<double>(StrToFloat(s)));
}

void TDACBCDField::SetAsFloat(double Value) {
    switch (storage()) {
    case TStorage::Bcd:
        TBCDField::SetAsFloat(Value);
        return;
    case TStorage::Double:
        storeDouble(Value);
        return;
    case TStorage::Scaled:
        break;
    }
    // Rounds to Size() decimals when roundByScale_ is set before scaling, then raises error 33 if
    // the scaled value is not finite or leaves the Int64 range.
    Extended x = roundByScale_ ? RoundToDecimals(Size(), Value) : static_cast<Extended>(Value);
    Extended scaled = x * PowerOfTen(Size());
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18L) DACClientError(DataCodeInvalidConversion);
    SetScaled(Round(scaled));
}

void TDACBCDField::SetAsCurrency(Currency Value) {
    switch (storage()) {
    case TStorage::Bcd:
        TBCDField::SetAsCurrency(Value);
        return;
    case TStorage::Double:
        storeDouble(Value.ToDouble());
        return;
    case TStorage::Scaled:
        break;
    }
    // Currency carries four implied decimals, so Size 6 multiplies the raw value by 100.
    if (Size() >= 4) {
        SetScaled(ScaleUp(Value.Raw, Size() - 4));
        return;
    }
    Int64 p = 0;
    IntPowerOfTen(4 - Size(), p);
    // A smaller Size divides and then either rounds halves to even or truncates toward zero. At
    // Size 2, raw 12345 gives 123 either way.
    SetScaled(roundByScale_ ? DivRoundEven(Value.Raw, p) : Value.Raw / p);
}

void TDACBCDField::SetAsLargeInt(Int64 Value) {
    switch (storage()) {
    case TStorage::Bcd:
        TBCDField::SetAsFloat(static_cast<double>(Value));
        return;
    case TStorage::Double:
        storeDouble(static_cast<double>(Value));
        return;
    case TStorage::Scaled:
        // A whole number is multiplied by 10^Size() and raises error 33 on overflow.
        SetScaled(ScaleUp(Value, Size()));
        return;
    }
}

void TDACBCDField::SetAsBCD(const TBcd& Value) {
    if (storage() == TStorage::Bcd) {
        TBCDField::SetAsBCD(Value);
        return;
    }
    Int64 v = 0;
    Integer places = 0;
    // The BCD value is converted to an integer with its own decimal count, and error 33 is raised
    // if that fails.
    if (!BCDToInt64(Value, v, places)) DACClientError(DataCodeInvalidConversion);
    if (storage() == TStorage::Double) {
        storeDouble(static_cast<double>(static_cast<Extended>(v) / PowerOfTen(places)));
        return;
    }
    // With places 4, v = 12345 and Size 2, the division by 100 gives 123.
    if (places <= Size()) {
        SetScaled(ScaleUp(v, Size() - places));
        return;
    }
    Int64 p = 0;
    if (!IntPowerOfTen(places - Size(), p)) DACClientError(DataCodeInvalidConversion);
    SetScaled(roundByScale_ ? DivRoundEven(v, p) : v / p);
}

// ---- TDACBooleanField ----

Integer TDACBooleanField::GetDataSize() const {
    IDACFieldHost* host = FieldHost(this);
    Integer size = host ? host->ColumnDataSize(this) : 0;
    // A column size outside 1..8, or no host, gives 2 bytes.
    return size > 0 && size <= 8 ? size : 2;
}

bool TDACBooleanField::read(bool& Value) const {
    Int64 v = 0; // zero-filled: a narrower column fills its low bytes
    if (!GetData(&v)) return false;
    Value = v != 0;
    return true;
}

bool TDACBooleanField::GetAsBoolean() const {
    bool v = false;
    return read(v) && v;
}

Variant TDACBooleanField::GetAsVariant() const {
    bool v = false;
    return read(v) ? Variant(v) : Variant::Null();
}

std::string TDACBooleanField::GetAsString() const {
    bool v = false;
    if (!read(v)) return {};
    return v ? stringTrue_ : stringFalse_;
}

void TDACBooleanField::SetAsBoolean(bool Value) {
    // On little-endian hardware the first bytes of v hold the 1 or 0.
    Int64 v = Value ? 1 : 0;
    SetData(&v);
}

void TDACBooleanField::SetAsString(const std::string& Value) {
    // Accepts "1", "0" and the field's true and false strings without regard to case; any other
    // text goes to the base class.
    if (Value == "1" || SameText(Value, stringTrue_))
        SetAsBoolean(true);
    else if (Value == "0" || SameText(Value, stringFalse_))
        SetAsBoolean(false);
    else
        TBooleanField::SetAsString(Value);
}

// ---- TDACBlobField, TDACMemoField ----

Variant TDACBlobField::GetAsVariant() const {
    // A null field yields a null variant rather than the base conversion.
    return IsNull() ? Variant::Null() : TBlobField::GetAsVariant();
}

Variant TDACMemoField::GetAsVariant() const {
    return IsNull() ? Variant::Null() : TMemoField::GetAsVariant();
}

// ---- TDACArrayField ----

TDACArrayField::TDACArrayField(TComponent* AOwner) : TBytesField(AOwner) {
    SetSize(8);
}

void TDACArrayField::GetText(std::string& Text, bool) const {
    // A null value is shown as "(ARRAY)" and a set value as "(Array)".
    Text = IsNull() ? "(ARRAY)" : "(Array)";
}

Variant TDACArrayField::GetArrayValues() const {
    IDACFieldHost* host = FieldHost(this);
    if (!host || IsNull()) return Variant::Null();
    // The host takes a non-const field, so constness is cast away.
    return host->GetArrayValues(const_cast<TDACArrayField*>(this));
}

void TDACArrayField::Snapshot() {
    IDACFieldHost* host = FieldHost(this);
    Integer size = host ? host->ArrayDataSize(this) : 0;
    // Never smaller than the record data it holds.
    buffer_.assign(static_cast<std::size_t>(size > DataSize() ? size : DataSize()), 0);
    // A null value is remembered and the buffer is zero-filled.
    snapshotNull_ = !GetData(buffer_.data());
    if (snapshotNull_) buffer_.assign(buffer_.size(), 0);
}

void TDACArrayField::Restore() {
    // Restore clears the field if the snapshot was null or the buffer is smaller than the current
    // DataSize, as it is when Snapshot was never called.
    if (snapshotNull_ || buffer_.size() < static_cast<std::size_t>(DataSize()))
        Clear();
    else
        SetData(buffer_.data());
}

} // namespace varenta
