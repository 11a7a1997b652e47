/*
 * Wraps a client-library XSQLDA descriptor area and its XSQLVAR entries. TDACXSQLDA owns one
 * malloc'd block of entries and one TDACXSQLVAR object per entry. Each TDACXSQLVAR reads the raw
 * typed bytes of its entry as numbers, dates, text, blobs or variants, and writes values back by
 * retyping and reallocating the entry's data. All writes pass through SetValue, which applies a
 * change to every parameter that shares the name and marks the entry Modified and Changed.
 * SetCount must size the area before Initialize allocates data and indicator buffers and registers
 * names; ByName then finds entries, and for the parameter area it falls back to the owner's
 * described parameters.
 */
#include "dataaccess/core/statement/XSQLDA.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/util/Numbers.h"
#include "dataaccess/core/util/Strings.h"
#include "platform/streams.h"
#include "platform/system.h"
#include "platform/text.h"

namespace varenta {

using plat::Extended;
using plat::Int64;
using plat::Integer;

namespace {

// Server day numbers count from 17 Nov 1858, date-times from 30 Dec 1899.
constexpr Integer DayNumberDelta = 15018;
// SetAsTimeStamp subtracts this from a TTimeStamp date to get the server's day number.
constexpr Integer TimeStampDateDelta = 678576;
// A day of seconds in ten-thousandths: 86400 × 10000. AsDateTime divides times by it, so 432000000
// reads as 0.5.
constexpr double TimeUnitsPerDay = 864000000.0;

// The longest name an XSQLVAR name field holds. FixedName clips lengths to it, and Initialize
// keeps suffixed aliases within it.
constexpr Integer NameLength = 32;

// memcpy reads a possibly unaligned sqldata buffer without alignment faults. The entry must hold
// at least sizeof(T) bytes.
template <class T> T ReadAs(const XSQLVAR* v) {
    T value{};
    std::memcpy(&value, v->sqldata, sizeof value);
    return value;
}

// For these targets SetAsString sends text, with its decimal separator turned into '.', for the
// server to convert.
bool IsNumericType(Integer Type) {
    return Type == SQL_INT64 || Type == SQL_LONG || Type == SQL_SHORT || Type == SQL_DOUBLE || Type == SQL_FLOAT ||
           Type == SQL_D_FLOAT;
}

// Bytes the data buffer needs for a described entry; -1 for an unknown type.
Integer BufferSize(const XSQLVAR& v) {
    // The low bit of sqltype only marks the entry as nullable, so it is masked off before the type
    // is chosen.
    switch (v.sqltype & ~1) {
    case SQL_VARYING:
        // VARYING data begins with a two-byte length, so VARCHAR(10) needs 12 bytes.
        return v.sqllen + 2;
    case SQL_TEXT:
        // A zero-length CHAR still gets one byte, so the later realloc is never asked for zero
        // bytes.
        return v.sqllen < 1 ? 1 : v.sqllen;
    case SQLTypeNull:
        return 1;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_TIMESTAMP:
    case SQL_BLOB:
    case SQL_D_FLOAT:
    case SQL_ARRAY:
    case SQL_QUAD:
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
    case SQL_INT64:
    case SQLTypeBoolean:
    case SQLTypeFBBoolean:
        return v.sqllen < 1 ? 1 : v.sqllen;
    default:
        // Initialize treats this -1 as an unknown type and raises a client error.
        return -1;
    }
}

// A multi-byte CHAR(n) arrives padded to n times the widest character; n characters are the value.
Integer MaxBytesPerChar(short CharSet) {
    // Only the low byte of sqlsubtype is compared; the higher bits are ignored.
    switch (CharSet & 0xFF) {
    case 3: // UNICODE_FSS
        return 3;
    case 4: // UTF8
        return 4;
    default:
        return 1;
    }
}

// Counts UTF-8 characters: each step takes one lead byte and then skips the continuation bytes
// (10xxxxxx). Example: for "aé" followed by padding with Chars 2, 'a' takes one byte and 'é' two,
// so the first 3 bytes are kept.
std::string KeepChars(const std::string& S, std::size_t Chars) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < S.size() && n < Chars; ++n) {
        ++i;
        while (i < S.size() && (static_cast<unsigned char>(S[i]) & 0xC0) == 0x80) ++i;
    }
    return S.substr(0, i);
}

// A negative length gives an empty name, and a longer one is cut to NameLength, so the fixed field
// is never read past its end.
std::string FixedName(const char* Text, short Length) {
    if (Length < 0) Length = 0;
    if (Length > NameLength) Length = NameLength;
    return std::string(Text, static_cast<std::size_t>(Length));
}

// Zero-fills the whole field first, so no old bytes follow a shorter new name; a name longer than
// the field is cut.
void SetAliasName(XSQLVAR& v, const std::string& Name) {
    std::memset(v.aliasname, 0, sizeof v.aliasname);
    std::size_t n = Name.size() < sizeof v.aliasname ? Name.size() : sizeof v.aliasname;
    std::memcpy(v.aliasname, Name.data(), n);
    v.aliasname_length = static_cast<short>(n);
}

} // namespace

// --- TDACXSQLVAR ---------------------------------------------------------------------------------------------

TDACXSQLVAR::TDACXSQLVAR(TDACXSQLDA* AParent, TDACXSQLDAOwner* AQuery) : FParent(AParent), FQuery(AQuery) {}

// With no query or no database, the entry is treated as dialect 3.
Integer TDACXSQLVAR::Dialect() const {
    TDACDatabase* db = FQuery ? FQuery->OwnerDatabase() : nullptr;
    return db ? db->SQLDialect() : 3;
}

// Every failed conversion in this file reports through this one client error.
void TDACXSQLVAR::ConversionError() const {
    DACClientError(33);
}

// Parameter entries answer no column name.
std::string TDACXSQLVAR::SqlName() const {
    if (FParent->IsParams()) return {};
    return FixedName(FXSQLVAR->sqlname, FXSQLVAR->sqlname_length);
}

std::string TDACXSQLVAR::RelName() const {
    return FixedName(FXSQLVAR->relname, FXSQLVAR->relname_length);
}

// For an entry of the owner's parameter area, answers the same-named entry of the described SQL
// parameters when one exists; otherwise answers this entry. Array names and accessors are taken
// from the result.
const TDACXSQLVAR& TDACXSQLVAR::DescribedEntry() const {
    if (!FQuery || FParent != FQuery->OwnerParams() || !FQuery->OwnerSQLParams()) return *this;
    TDACXSQLVAR* described = FQuery->OwnerSQLParams()->ByName(FName);
    return described ? *described : *this;
}

std::string TDACXSQLVAR::ArrayFieldName() const {
    const XSQLVAR& v = *DescribedEntry().FXSQLVAR;
    // The server names only the array parameters it describes; others are known by their own name.
    if (v.relname_length <= 0 && v.sqlname_length <= 0) return FName;
    // Example: relation EMP and column GRADES give "EMP.GRADES".
    return FixedName(v.relname, v.relname_length) + "." + FixedName(v.sqlname, v.sqlname_length);
}

TpDACArray* TDACXSQLVAR::ArrayAccessorFor() const {
    // The accessor built for this entry by CreateArrayAccessors comes first; otherwise the
    // described entry's accessor is used.
    return ArrayAccessor ? ArrayAccessor.get() : DescribedEntry().ArrayAccessor.get();
}

Integer TDACXSQLVAR::ArraySize() const {
    TpDACArray* accessor = ArrayAccessorFor();
    // An array with no accessor raises the client error, naming the field.
    if (!accessor) DACClientError(59, ArrayFieldName());
    return accessor->ArraySize();
}

void TDACXSQLVAR::SetAsVariantArray(const plat::Variant& Value) {
    // A blob target stores the variant's bytes as a blob body and keeps the quad id that the query
    // returns.
    if (SettingType() == SQL_BLOB && FQuery) {
        plat::TMemoryStream bytes;
        VariantBytesToStream(Value, bytes);
        const auto* data = reinterpret_cast<const char*>(bytes.Memory());
        SetAsQuad(
            FQuery->WriteBlobBody(std::string(data, static_cast<std::size_t>(bytes.Size())), FXSQLVAR->sqlsubtype));
        return;
    }
    TpDACArray* accessor = ArrayAccessorFor();
    if (!accessor) DACClientError(59, ArrayFieldName());
    // Otherwise the accessor writes the array values, and the array id it answers is stored as a
    // quad.
    SetAsQuad(accessor->SetArrayValues(Value));
}

std::string TDACXSQLVAR::AliasName() const {
    return FixedName(FXSQLVAR->aliasname, FXSQLVAR->aliasname_length);
}

bool TDACXSQLVAR::IsNullable() const {
    return (FXSQLVAR->sqltype & 1) != 0;
}

bool TDACXSQLVAR::IsNull() const {
    // A column reads as null while the query has no current row. Parameter entries never take this
    // branch.
    if (!FParent->IsParams() && FQuery && !FQuery->RowAvailable()) return true;
    // A type below 2 means no type is set, nullable bit or not, and such an entry always reads as
    // null.
    if (FXSQLVAR->sqltype < 2) return true;
    // Only a nullable entry that has an indicator can be null by indicator, and only the value -1
    // means null.
    return IsNullable() && FXSQLVAR->sqlind && *FXSQLVAR->sqlind == -1;
}

std::string TDACXSQLVAR::TextBytes() const {
    const XSQLVAR* v = FXSQLVAR;
    std::string s;
    if (SQLType() == SQL_VARYING) {
        unsigned short n = 0;
        std::memcpy(&n, v->sqldata, 2); // the client hands the length in host order
        // A length prefix larger than sqllen is cut down to sqllen, so the read stays inside the
        // buffer.
        if (n > v->sqllen) n = static_cast<unsigned short>(v->sqllen);
        s.assign(v->sqldata + 2, n);
    } else {
        s.assign(v->sqldata, static_cast<std::size_t>(v->sqllen < 0 ? 0 : v->sqllen));
        // Only a column the server described is padded to its byte width; a value set here is exact.
        Integer perChar = FParent->IsParams() ? 1 : MaxBytesPerChar(v->sqlsubtype);
        // Example: a UTF8 CHAR(3) column has sqllen 12; at four bytes per character three
        // characters are kept and the padding is dropped.
        if (perChar > 1) s = KeepChars(s, static_cast<std::size_t>(v->sqllen / perChar));
    }
    // The trim applies to VARYING as well as TEXT values.
    if (FQuery && FQuery->TrimCharFields()) s = plat::TrimRight(s);
    return s;
}

Extended TDACXSQLVAR::AsExtended() const {
    if (IsNull()) return 0;
    const XSQLVAR* v = FXSQLVAR;
    switch (SQLType()) {
    case SQL_LONG:
        // Integer types are scaled by 10^sqlscale: a SHORT 1234 with scale -2 reads 12.34.
        return ReadAs<ISC_LONG>(v) * PowerOfTen(v->sqlscale);
    case SQL_SHORT:
        return ReadAs<ISC_SHORT>(v) * PowerOfTen(v->sqlscale);
    case SQL_INT64:
        return static_cast<Extended>(ReadAs<ISC_INT64>(v)) * PowerOfTen(v->sqlscale);
    case SQL_TEXT:
    case SQL_VARYING:
        // Text is trimmed and then parsed as a float.
        return plat::StrToFloat(plat::Trim(TextBytes()));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ReadAs<double>(v);
    case SQL_FLOAT:
        return ReadAs<float>(v);
    default:
        ConversionError();
    }
}

double TDACXSQLVAR::AsDouble() const {
    if (IsNull()) return 0;
    switch (SQLType()) {
    case SQLTypeBoolean:
        // The SHORT-backed boolean counts as true only when it holds exactly 1.
        return ReadAs<ISC_SHORT>(FXSQLVAR) == 1 ? 1.0 : 0.0;
    case SQLTypeFBBoolean:
        return ReadAs<FB_BOOLEAN>(FXSQLVAR) ? 1.0 : 0.0;
    default:
        return static_cast<double>(AsExtended());
    }
}

Int64 TDACXSQLVAR::AsInt64() const {
    if (IsNull()) return 0;
    const XSQLVAR* v = FXSQLVAR;
    Int64 raw = 0;
    switch (SQLType()) {
    case SQL_LONG:
        raw = ReadAs<ISC_LONG>(v);
        break;
    case SQL_SHORT:
        raw = ReadAs<ISC_SHORT>(v);
        break;
    case SQL_INT64:
        raw = ReadAs<ISC_INT64>(v);
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        return plat::StrToInt64(plat::Trim(TextBytes()));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_FLOAT:
        // Floating values are rounded, not truncated. Booleans give 1 or 0.
        return plat::Round(AsDouble());
    case SQLTypeBoolean:
    case SQLTypeFBBoolean:
        return AsBoolean() ? 1 : 0;
    default:
        ConversionError();
    }
    // A negative scale divides, truncating toward zero: 1299 with scale -2 gives 12. A positive
    // scale multiplies by ten per step, and overflow raises the conversion error.
    for (Integer s = v->sqlscale; s < 0; ++s) raw /= 10;
    for (Integer s = v->sqlscale; s > 0; --s)
        if (__builtin_mul_overflow(raw, 10, &raw)) ConversionError();
    return raw;
}

Integer TDACXSQLVAR::AsInteger() const {
    if (IsNull()) return 0;
    // A value beyond 32 bits does not convert; it is never cut to its low bits.
    auto narrow = [this](Int64 V) {
        // Values outside the 32-bit range raise the conversion error.
        if (V < std::numeric_limits<Integer>::min() || V > std::numeric_limits<Integer>::max()) ConversionError();
        return static_cast<Integer>(V);
    };
    switch (SQLType()) {
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        // Unscaled integers go through AsInt64. Scaled ones are rounded from the scaled value, so
        // 1250 with scale -2 gives plat::Round(12.5).
        if (FXSQLVAR->sqlscale == 0) return narrow(AsInt64());
        return narrow(plat::Round(AsExtended()));
    case SQL_TEXT:
    case SQL_VARYING:
        // Text converts through StrToInt directly and is not passed through narrow.
        return plat::StrToInt(plat::Trim(TextBytes()));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
    case SQL_FLOAT:
        return narrow(plat::Round(AsDouble()));
    case SQLTypeBoolean:
        // Answers the raw SHORT, not reduced to 0 or 1 as AsDouble does.
        return ReadAs<ISC_SHORT>(FXSQLVAR);
    case SQLTypeFBBoolean:
        return ReadAs<FB_BOOLEAN>(FXSQLVAR) ? 1 : 0;
    default:
        ConversionError();
    }
}

plat::Currency TDACXSQLVAR::AsCurrency() const {
    if (IsNull()) return {};
    // Only a dialect 3 INT64 is read exactly; every other type goes through AsDouble.
    if (Dialect() >= 3 && SQLType() == SQL_INT64) {
        Int64 raw = ReadAs<ISC_INT64>(FXSQLVAR);
        Integer scale = FXSQLVAR->sqlscale;
        // Exact where the scale allows it: currencies hold four decimals.
        if (scale <= 0 && scale >= -4) {
            // Raises the raw value to four decimals. Example: raw 12345 with scale -2 is 123.45;
            // two multiplications give 1234500, the Currency raw value. Overflow raises
            // EConvertError.
            for (Integer s = 0; s < 4 + scale; ++s)
                if (__builtin_mul_overflow(raw, 10, &raw))
                    throw plat::EConvertError("Invalid floating point operation");
            return plat::Currency::FromRaw(raw);
        }
        // Scales outside 0..-4 pass through double and can lose digits.
        return plat::Currency::FromDouble(static_cast<double>(raw * PowerOfTen(scale)));
    }
    return plat::Currency::FromDouble(AsDouble());
}

Int64 TDACXSQLVAR::AsComp() const {
    if (IsNull()) return 0;
    // The FPU is set to extended precision before the floating conversions below.
    plat::SetFPUExtendedPrecision();
    if (SQLType() == SQL_INT64) return plat::Round(AsExtended());
    return plat::Round(AsDouble());
}

plat::TBcd TDACXSQLVAR::AsBcd() const {
    plat::TBcd bcd;
    bool ok = false;
    if (Dialect() >= 3 && SQLType() == SQL_INT64 && !IsNull()) {
        // A dialect 3 INT64 becomes a BCD with -sqlscale decimal places. Other values go through
        // currency with four places, so a null value gives the zero currency.
        ok = Int64ToBCD(-FXSQLVAR->sqlscale, bcd, ReadAs<ISC_INT64>(FXSQLVAR));
    } else {
        try {
            ok = plat::CurrToBCD(AsCurrency(), bcd, 32, 4);
        } catch (const plat::EConvertError&) {
            ok = false; // beyond the currency range
        }
    }
    // Both a failed direct conversion and a value beyond the currency range raise the conversion
    // error.
    if (!ok) ConversionError();
    return bcd;
}

plat::TDateTime TDACXSQLVAR::AsDateTime() const {
    if (IsNull()) return 0;
    const XSQLVAR* v = FXSQLVAR;
    switch (SQLType()) {
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts = ReadAs<ISC_TIMESTAMP>(v);
        // The day count is shifted by DayNumberDelta, and the time is added as a fraction of a
        // day. Example: date 15019 with time 216000000 gives 1 + 0.25 = 1.25.
        return static_cast<double>(ts.timestamp_date - DayNumberDelta) + ts.timestamp_time / TimeUnitsPerDay;
    }
    case SQL_TYPE_TIME:
        return ReadAs<ISC_TIME>(v) / TimeUnitsPerDay;
    case SQL_TYPE_DATE:
        return static_cast<double>(ReadAs<ISC_DATE>(v) - DayNumberDelta);
    case SQL_TEXT:
    case SQL_VARYING:
        // Text is trimmed and parsed as a date.
        return plat::StrToDate(plat::Trim(AsString()));
    default:
        ConversionError();
    }
}

ISC_QUAD TDACXSQLVAR::AsQuad() const {
    if (IsNull()) return {};
    // Only blob, array and quad entries hold an id; any other type raises the conversion error.
    switch (SQLType()) {
    case SQL_BLOB:
    case SQL_ARRAY:
    case SQL_QUAD:
        return ReadAs<ISC_QUAD>(FXSQLVAR);
    default:
        ConversionError();
    }
}

bool TDACXSQLVAR::AsBoolean() const {
    if (IsNull()) return false;
    switch (SQLType()) {
    // Integer types are true only when they hold exactly 1, so 2 reads false.
    case SQL_LONG:
        return ReadAs<ISC_LONG>(FXSQLVAR) == 1;
    case SQL_SHORT:
    case SQLTypeBoolean:
        return ReadAs<ISC_SHORT>(FXSQLVAR) == 1;
    case SQL_INT64:
        return ReadAs<ISC_INT64>(FXSQLVAR) == 1;
    case SQLTypeFBBoolean:
        return ReadAs<FB_BOOLEAN>(FXSQLVAR) != 0;
    default:
        ConversionError();
    }
}

std::string TDACXSQLVAR::AsString() const {
    if (IsNull()) return {};
    const XSQLVAR* v = FXSQLVAR;
    switch (SQLType()) {
    case SQL_LONG:
    case SQL_SHORT:
        // A scaled LONG or SHORT is formatted through double.
        if (v->sqlscale == 0) return plat::IntToStr(AsInteger());
        return plat::FloatToStr(AsDouble());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return plat::FloatToStr(AsDouble());
    case SQL_INT64:
        if (v->sqlscale == 0) return Int64ToText(ReadAs<ISC_INT64>(v));
        // A scaled INT64 is formatted from its raw digits with -sqlscale places and the locale's
        // decimal separator. Example: raw 12345 with scale -2 gives "123.45" when the separator is
        // '.'.
        return ScaledInt64ToText(-v->sqlscale, plat::FormatSettings().DecimalSeparator, ReadAs<ISC_INT64>(v));
    case SQL_TEXT:
    case SQL_VARYING:
        return TextBytes();
    case SQL_TYPE_DATE:
        return plat::DateToStr(AsDateTime());
    case SQL_TYPE_TIME:
        return plat::TimeToStr(AsDateTime());
    case SQL_TIMESTAMP:
        return plat::DateTimeToStr(AsDateTime());
    case SQLTypeBoolean:
    case SQLTypeFBBoolean:
        return AsBoolean() ? "True" : "False";
    case SQL_ARRAY:
        return "(ARRAY)";
    case SQL_BLOB:
        // Parameters and entries without a query show a placeholder. Columns fetch the blob body
        // through the query.
        if (FParent->IsParams() || !FQuery) return "(BLOB)";
        return FQuery->ReadBlobBody(AsQuad(), FXSQLVAR->sqlsubtype);
    default:
        ConversionError();
    }
}

plat::WideString TDACXSQLVAR::AsWideString() const {
    // A UNICODE_FSS text is UTF-8, and so is the platform's narrow code page: one decoding serves both, and
    // bytes that are no UTF-8 (WIN1251 on a NONE connection) survive as escapes.
    return plat::UTF8Decode(AsString());
}

plat::Variant TDACXSQLVAR::AsVariant() const {
    if (IsNull()) return plat::Variant::Null();
    const XSQLVAR* v = FXSQLVAR;
    switch (SQLType()) {
    case SQL_INT64:
        if (v->sqlscale == 0) return plat::Variant(static_cast<Int64>(ReadAs<ISC_INT64>(v)));
        // Scales -1 to -4 go through AsExtended and larger scales through AsDouble; both give a
        // double variant.
        if (v->sqlscale >= -4) return plat::Variant(static_cast<double>(AsExtended()));
        return plat::Variant(AsDouble());
    case SQL_LONG:
    case SQL_SHORT:
        if (v->sqlscale == 0) return plat::Variant(AsInteger());
        return plat::Variant(AsDouble());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return plat::Variant(AsDouble());
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP:
        return plat::Variant::FromDate(AsDateTime());
    case SQLTypeBoolean:
    case SQLTypeFBBoolean:
        return plat::Variant(AsBoolean());
    case SQL_BLOB:
        return plat::Variant(AsString());
    case SQL_ARRAY:
        return plat::Variant("(Array)");
    case SQL_TEXT:
    case SQL_VARYING:
        // A text entry with subtype 3, the UNICODE_FSS id in MaxBytesPerChar, becomes a
        // wide-string variant.
        if (v->sqlsubtype == 3) return plat::Variant(AsWideString());
        return plat::Variant(AsString());
    default:
        ConversionError();
    }
}

// --- writing ------------------------------------------------------------------------------------------------

void TDACXSQLVAR::ReallocData(Integer Length) {
    // Never asks for zero bytes. realloc keeps the old contents up to the smaller size, and on
    // failure the old block stays in place when bad_alloc is thrown.
    std::size_t n = Length < 1 ? 1 : static_cast<std::size_t>(Length);
    void* p = std::realloc(FXSQLVAR->sqldata, n);
    if (!p) throw std::bad_alloc();
    FXSQLVAR->sqldata = static_cast<ISC_SCHAR*>(p);
}

void TDACXSQLVAR::ApplyNullable(bool Value) {
    // Setting nullable raises the bit and creates an indicator at 0 (not null). Clearing it frees
    // the indicator.
    if (Value) {
        FXSQLVAR->sqltype = static_cast<short>(FXSQLVAR->sqltype | 1);
        if (!FXSQLVAR->sqlind) {
            FXSQLVAR->sqlind = static_cast<ISC_SHORT*>(std::malloc(sizeof(ISC_SHORT)));
            if (!FXSQLVAR->sqlind) throw std::bad_alloc();
            *FXSQLVAR->sqlind = 0;
        }
    } else {
        FXSQLVAR->sqltype = static_cast<short>(FXSQLVAR->sqltype & ~1);
        std::free(FXSQLVAR->sqlind);
        FXSQLVAR->sqlind = nullptr;
    }
}

void TDACXSQLVAR::ApplyNull(bool Value) {
    if (Value) {
        // An untyped entry becomes a zero-length TEXT, so it has a type to be sent with the null.
        if (FXSQLVAR->sqltype < 2) {
            FXSQLVAR->sqltype = SQL_TEXT;
            FXSQLVAR->sqllen = 0;
            std::free(FXSQLVAR->sqldata);
            FXSQLVAR->sqldata = nullptr;
        }
        // Makes sure an indicator exists before -1 is written to it.
        if (!IsNullable() || !FXSQLVAR->sqlind) ApplyNullable(true);
        *FXSQLVAR->sqlind = -1;
    } else if (IsNullable() && FXSQLVAR->sqlind) {
        *FXSQLVAR->sqlind = 0;
    }
    Modified = true;
}

void TDACXSQLVAR::ApplyValue(short Type, const void* Bytes, Integer Length) {
    // Storing a value ends a null state set through the indicator.
    if (IsNullable() && FXSQLVAR->sqlind && *FXSQLVAR->sqlind == -1) *FXSQLVAR->sqlind = 0;
    // The scale is reset here. That is why SetAsExtended, SetAsCurrency and SetAsBcd call
    // SetSQLScale after SetTyped; the reverse order would lose the scale.
    FXSQLVAR->sqlscale = 0;
    // The buffer is reallocated only when the length changes or there is no buffer yet.
    if (FXSQLVAR->sqllen != Length || !FXSQLVAR->sqldata) ReallocData(Length);
    FXSQLVAR->sqllen = static_cast<short>(Length);
    // The type is replaced and the entry's nullable bit is kept.
    FXSQLVAR->sqltype = static_cast<short>(Type | (FXSQLVAR->sqltype & 1));
    if (Length > 0) std::memcpy(FXSQLVAR->sqldata, Bytes, static_cast<std::size_t>(Length));
    Modified = true;
}

void TDACXSQLVAR::ApplyRecord(const XSQLVAR& Source) {
    ISC_SCHAR* data = FXSQLVAR->sqldata;
    ISC_SHORT* ind = FXSQLVAR->sqlind;
    *FXSQLVAR = Source;
    FXSQLVAR->sqldata = data;
    FXSQLVAR->sqlind = ind;
    bool nullable = (Source.sqltype & 1) != 0;
    ApplyNullable(nullable);
    if (nullable) *FXSQLVAR->sqlind = Source.sqlind ? *Source.sqlind : 0;
    // VARYING copies its two length bytes too: sqllen 10 copies 12 bytes.
    Integer n = FXSQLVAR->sqllen + ((Source.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    ReallocData(n);
    if (n > 0 && Source.sqldata) std::memcpy(FXSQLVAR->sqldata, Source.sqldata, static_cast<std::size_t>(n));
    Modified = true;
}

void TDACXSQLVAR::Apply(TChange Kind, const TChangeData& Data) {
    switch (Kind) {
    case TChange::Null:
        ApplyNull(Data.Flag);
        break;
    case TChange::Nullable:
        ApplyNullable(Data.Flag);
        break;
    case TChange::Scale:
        FXSQLVAR->sqlscale = static_cast<short>(Data.Number);
        break;
    case TChange::Value:
        ApplyValue(Data.Type, Data.Bytes, Data.Length);
        break;
    case TChange::Record:
        ApplyRecord(*Data.Record);
        break;
    }
    // Changed is set for every kind of change. Modified is set only by the null, value and record
    // changes.
    Changed = true;
}

void TDACXSQLVAR::SetValue(TChange Kind, const TChangeData& Data) {
    auto& dups = FParent->FDuplicateNames;
    auto range = dups.equal_range(FName);
    // AddName lists every holder of a repeated parameter name in FDuplicateNames, this entry
    // included, so the change reaches each of them exactly once.
    if (!dups.empty() && range.first != range.second) {
        for (auto it = range.first; it != range.second; ++it) FParent->Vars(it->second).Apply(Kind, Data);
    } else {
        Apply(Kind, Data);
    }
    // For a macro parameter, the new value's text is compared with OldValue. Null and Empty both
    // count as "", so changing null to "" raises no flag. Nothing is compared once the flag is
    // already set.
    if (IsMacro && FQuery && !FQuery->ParamsChangedFlag()) {
        auto text = [](const plat::Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString(); };
        if (text(AsVariant()) != text(OldValue)) FQuery->SetParamsChangedFlag();
    }
}

void TDACXSQLVAR::SetTyped(short Type, const void* Bytes, Integer Length) {
    TChangeData d;
    d.Type = Type;
    d.Bytes = Bytes;
    d.Length = Length;
    SetValue(TChange::Value, d);
}

void TDACXSQLVAR::SetIsNull(bool Value) {
    TChangeData d;
    d.Flag = Value;
    SetValue(TChange::Null, d);
}

void TDACXSQLVAR::SetIsNullable(bool Value) {
    TChangeData d;
    d.Flag = Value;
    SetValue(TChange::Nullable, d);
}

void TDACXSQLVAR::SetSQLScale(Integer Value) {
    TChangeData d;
    d.Number = Value;
    SetValue(TChange::Scale, d);
}

void TDACXSQLVAR::SetAsInteger(Integer Value) {
    ISC_LONG v = Value;
    SetTyped(SQL_LONG, &v, sizeof v);
}

void TDACXSQLVAR::SetAsShort(plat::SmallInt Value) {
    ISC_SHORT v = Value;
    SetTyped(SQL_SHORT, &v, sizeof v);
}

Integer TDACXSQLVAR::SettingType() const {
    // The type a value is written as. It comes from the same-named entry of the owner's described
    // SQL parameters, then from this entry's DescribedSQLType, then from its current type. A
    // DescribedSQLType of 0 means the entry has not been described.
    if (FQuery && FParent == FQuery->OwnerParams() && FQuery->OwnerSQLParams()) {
        TDACXSQLDA* described = FQuery->OwnerSQLParams();
        auto it = described->FNames.find(FName);
        if (it != described->FNames.end()) {
            TDACXSQLVAR& v = described->Vars(it->second);
            return v.DescribedSQLType ? v.DescribedSQLType : v.SQLType();
        }
    }
    return DescribedSQLType ? DescribedSQLType : SQLType();
}

void TDACXSQLVAR::SetAsBoolean(bool Value) {
    // The server refuses a SHORT for a Firebird 3 BOOLEAN target.
    if (SettingType() == SQLTypeFBBoolean) {
        FB_BOOLEAN b = Value ? FB_TRUE : FB_FALSE;
        SetTyped(SQLTypeFBBoolean, &b, sizeof b);
        return;
    }
    ISC_SHORT v = static_cast<ISC_SHORT>(static_cast<plat::Byte>(Value ? 1 : 0) & 0x7F);
    // Any other target gets a SHORT holding 1 or 0.
    SetTyped(SQL_SHORT, &v, sizeof v);
}

void TDACXSQLVAR::SetAsInt64(Int64 Value) {
    ISC_INT64 v = Value;
    SetTyped(SQL_INT64, &v, sizeof v);
}

void TDACXSQLVAR::SetAsDouble(double Value) {
    // NaN and infinities are refused rather than stored.
    if (!std::isfinite(Value)) ConversionError();
    SetTyped(SQL_DOUBLE, &Value, sizeof Value);
}

void TDACXSQLVAR::SetAsExtended(Extended Value) {
    if (!std::isfinite(Value)) ConversionError();
    // Below dialect 3 the value is stored as a DOUBLE.
    if (Dialect() < 3) {
        SetAsDouble(static_cast<double>(Value));
        return;
    }
    // Keeps as many decimals as fit in 18 digits. Example: if IntDigits answers 3, n is 15, the
    // value is scaled by 10^15, rounded, and stored with scale -15.
    Integer n = 18 - IntDigits(Value);
    ISC_INT64 v = plat::Round(Value * PowerOfTen(n));
    SetTyped(SQL_INT64, &v, sizeof v);
    SetSQLScale(-n);
}

void TDACXSQLVAR::SetAsCurrency(plat::Currency Value) {
    if (Dialect() < 3) {
        SetAsDouble(Value.ToDouble());
        return;
    }
    // The currency's raw value already carries four decimals, so it is stored unchanged with scale
    // -4: 12.34 has raw value 123400.
    ISC_INT64 v = Value.Raw;
    SetTyped(SQL_INT64, &v, sizeof v);
    SetSQLScale(-4);
}

void TDACXSQLVAR::SetAsBcd(const plat::TBcd& Value) {
    Int64 digits = 0;
    Integer places = 0;
    // The BCD is split into integer digits and decimal places. Dialect 3 stores them exactly as an
    // INT64 with scale -places.
    if (!BCDToInt64(Value, digits, places)) ConversionError();
    if (Dialect() < 3) {
        SetAsExtended(static_cast<Extended>(digits) * PowerOfTen(-places));
        return;
    }
    ISC_INT64 v = digits;
    SetTyped(SQL_INT64, &v, sizeof v);
    SetSQLScale(-places);
}

void TDACXSQLVAR::SetAsTimeStamp(const plat::TTimeStamp& Value) {
    // In dialect 3 a zero time gives a DATE and a zero date gives a TIME; otherwise, and always in
    // dialect 1, a TIMESTAMP. The time is multiplied by 10 into the units of TimeUnitsPerDay.
    if (Dialect() >= 3 && Value.Time == 0) {
        ISC_DATE d = Value.Date - TimeStampDateDelta;
        SetTyped(SQL_TYPE_DATE, &d, sizeof d);
    } else if (Dialect() >= 3 && Value.Date == 0) {
        ISC_TIME t = static_cast<ISC_TIME>(Value.Time) * 10;
        SetTyped(SQL_TYPE_TIME, &t, sizeof t);
    } else {
        ISC_TIMESTAMP ts{Value.Date - TimeStampDateDelta, static_cast<ISC_TIME>(Value.Time) * 10};
        SetTyped(SQL_TIMESTAMP, &ts, sizeof ts);
    }
}

void TDACXSQLVAR::SetAsDateTime(plat::TDateTime Value) {
    if (!std::isfinite(Value)) ConversionError();
    SetAsTimeStamp(plat::DateTimeToTimeStamp(Value));
}

void TDACXSQLVAR::SetAsDate(plat::TDateTime Value) {
    if (!std::isfinite(Value)) ConversionError();
    plat::TTimeStamp ts = plat::DateTimeToTimeStamp(Value);
    // Dropping the time makes SetAsTimeStamp choose DATE in dialect 3.
    if (Dialect() >= 3) ts.Time = 0;
    SetAsTimeStamp(ts);
}

void TDACXSQLVAR::SetAsTime(plat::TDateTime Value) {
    if (!std::isfinite(Value)) ConversionError();
    plat::TTimeStamp ts = plat::DateTimeToTimeStamp(Value);
    // Dropping the date makes SetAsTimeStamp choose TIME in dialect 3.
    if (Dialect() >= 3) ts.Date = 0;
    SetAsTimeStamp(ts);
}

void TDACXSQLVAR::SetAsQuad(const ISC_QUAD& Value) {
    // An array entry stays ARRAY; every other entry becomes BLOB.
    SetTyped(SQLType() == SQL_ARRAY ? SQL_ARRAY : SQL_BLOB, &Value, sizeof Value);
}

void TDACXSQLVAR::SetAsGuid(const plat::TGUID& Value) {
    // The GUID's raw bytes are stored as a TEXT of sizeof(TGUID) bytes.
    SetTyped(SQL_TEXT, &Value, sizeof Value);
}

void TDACXSQLVAR::SetAsString(const std::string& Value) {
    // Text of 32768 bytes or more always becomes a blob; shorter text becomes a blob only when the
    // setting type is BLOB.
    Integer target = Value.size() >= 32768 ? SQL_BLOB : SettingType();
    if (target == SQL_BLOB) {
        if (!FQuery) ConversionError();
        SetAsQuad(FQuery->WriteBlobBody(Value, FXSQLVAR->sqlsubtype));
        return;
    }
    std::string sqlName = FixedName(FXSQLVAR->sqlname, FXSQLVAR->sqlname_length);
    if (sqlName == "DB_KEY" || sqlName == "RDB$DB_KEY") {
        // The key's bytes as they are, in the entry's own type and length.
        std::string key = Value;
        // The key's bytes are padded with zero bytes or cut to the entry's sqllen.
        key.resize(static_cast<std::size_t>(FXSQLVAR->sqllen), '\0');
        SetTyped(static_cast<short>(SQLType()), key.data(), FXSQLVAR->sqllen);
        return;
    }
    if (IsNumericType(target)) {
        std::string text = Value;
        char sep = plat::FormatSettings().DecimalSeparator;
        for (char& c : text)
            if (c == ',' || (sep != ',' && sep != '.' && c == sep)) c = '.';
        SetTyped(SQL_TEXT, text.data(), static_cast<Integer>(text.size()));
        return;
    }
    SetTyped(SQL_TEXT, Value.data(), static_cast<Integer>(Value.size()));
}

void TDACXSQLVAR::SetAsWideString(const plat::WideString& Value) {
    TDACDatabase* db = FQuery ? FQuery->OwnerDatabase() : nullptr;
    // On a Unicode or NONE connection the UTF-8 bytes go as TEXT with subtype 3. More than 32767
    // bytes raises an error naming the query path and the parameter.
    if (db && db->IsUnicodeCharSetOrNone()) {
        std::string utf8 = plat::UTF8Encode(Value);
        if (utf8.size() > 32767)
            throw plat::Exception(
                plat::Format("%s. Value for WideString Parameter \"%s\" too long", FQuery->OwnerPath(), FName));
        SetTyped(SQL_TEXT, utf8.data(), static_cast<Integer>(utf8.size()));
        FXSQLVAR->sqlsubtype = 3;
        return;
    }
    // On other connections the UTF-8 text goes through SetAsString, so a long value becomes a
    // blob.
    SetAsString(plat::UTF8Encode(Value));
}

void TDACXSQLVAR::SetAsVariant(const plat::Variant& Value) {
    // Both Null and Empty variants set the entry to null.
    if (Value.IsNull() || Value.IsEmpty()) {
        SetIsNull(true);
        return;
    }
    if (Value.IsArray()) {
        SetAsVariantArray(Value);
        return;
    }
    Integer own = SettingType();
    bool dateTarget = own == SQL_TYPE_DATE || own == SQL_TYPE_TIME || own == SQL_TIMESTAMP;
    switch (Value.VarType() & plat::varTypeMask) {
    case plat::varSmallint:
    case plat::varInteger:
    case plat::varShortInt:
    case plat::varByte:
    case plat::varWord:
        SetAsInteger(Value.AsInteger());
        break;
    case plat::varLongWord:
    case plat::varInt64:
        SetAsInt64(Value.AsInt64());
        break;
    case plat::varSingle:
    case plat::varDouble:
        // A floating value meant for a date or time target is taken as a date-time.
        if (dateTarget)
            SetAsDateTime(Value.AsDouble());
        else
            SetAsDouble(Value.AsDouble());
        break;
    case plat::varCurrency:
        SetAsCurrency(Value.AsCurrency());
        break;
    case plat::varDate:
        // A date variant is written as a time, a date or a timestamp to match the target type.
        if (own == SQL_TYPE_TIME)
            SetAsTime(Value.AsDateTime());
        else if (own == SQL_TYPE_DATE)
            SetAsDate(Value.AsDateTime());
        else
            SetAsDateTime(Value.AsDateTime());
        break;
    case plat::varOleStr:
        SetAsWideString(Value.AsWideString());
        break;
    case plat::varBoolean:
        SetAsBoolean(Value.AsBoolean());
        break;
    default:
        SetAsString(Value.AsString());
        break;
    }
}

void TDACXSQLVAR::Assign(const TDACXSQLVAR& Source) {
    if (Source.IsNull()) {
        SetIsNull(true);
        return;
    }
    // Arrays are never copied; such a call changes nothing.
    if (Source.SQLType() == SQL_ARRAY || SQLType() == SQL_ARRAY) return;
    if (Source.SQLType() == SQL_BLOB || SQLType() == SQL_BLOB) {
        // When a blob is on either side, the body is the source's blob text or its raw text bytes.
        // It is written as a blob when the target's setting type is BLOB, else as TEXT.
        std::string body = Source.SQLType() == SQL_BLOB ? Source.AsString() : Source.TextBytes();
        if (SettingType() == SQL_BLOB && FQuery) {
            SetAsQuad(FQuery->WriteBlobBody(body, FXSQLVAR->sqlsubtype));
        } else {
            SetTyped(SQL_TEXT, body.data(), static_cast<Integer>(body.size()));
        }
        return;
    }
    TChangeData d;
    // Every other case copies the whole descriptor, with the source's type, scale and bytes.
    d.Record = Source.FXSQLVAR;
    SetValue(TChange::Record, d);
}

// --- TDACXSQLDA ---------------------------------------------------------------------------------------------

TDACXSQLDA::TDACXSQLDA(TDACXSQLDAOwner* AQuery, bool AIsParams) : FQuery(AQuery), FIsParams(AIsParams) {}

TDACXSQLDA::~TDACXSQLDA() {
    // Frees the buffers of all FAllocated entries, not only FCount of them, since a smaller
    // SetCount keeps the extra entries.
    for (Integer i = 0; i < FAllocated; ++i) {
        std::free(FBuffer->sqlvar[i].sqldata);
        std::free(FBuffer->sqlvar[i].sqlind);
    }
    std::free(FBuffer);
}

void TDACXSQLDA::SetCount(Integer Value) {
    // Names are dropped on every call, so names must be registered again, by Initialize or
    // AddName, after the count is set.
    FNames.clear();
    FDuplicateNames.clear();
    FNameCache.clear();
    // The block only grows. A smaller count keeps the buffers and only lowers sqln, sqld and
    // FCount.
    if (Value > FAllocated) {
        std::size_t oldSize = FAllocated ? XSQLDA_LENGTH(FAllocated) : 0;
        std::size_t newSize = XSQLDA_LENGTH(Value);
        void* p = std::realloc(FBuffer, newSize);
        if (!p) throw std::bad_alloc();
        // Only the newly added bytes are zeroed, so existing entries keep their pointers and
        // values.
        std::memset(static_cast<char*>(p) + oldSize, 0, newSize - oldSize);
        FBuffer = static_cast<XSQLDA*>(p);
        FBuffer->version = SQLDA_VERSION1;
        while (static_cast<Integer>(FVars.size()) < Value) FVars.push_back(std::make_unique<TDACXSQLVAR>(this, FQuery));
        // Every wrapper is pointed at its entry again, since realloc may have moved the block.
        for (Integer i = 0; i < Value; ++i) {
            FVars[i]->FXSQLVAR = &FBuffer->sqlvar[i];
            FVars[i]->FIndex = i;
        }
        FAllocated = Value;
    }
    // FBuffer stays null until the first growth, so a count of 0 never touches it.
    if (FAllocated > 0) {
        FBuffer->sqln = static_cast<short>(Value);
        FBuffer->sqld = static_cast<short>(Value);
    }
    FCount = Value;
}

TDACXSQLVAR& TDACXSQLDA::Vars(Integer Index) const {
    // The index is checked against FCount, not FAllocated.
    if (Index < 0 || Index >= FCount) DACClientError(23);
    return *FVars[Index];
}

void TDACXSQLDA::AddName(const std::string& Name, Integer Index, bool KeepCase) {
    TDACDatabase* db = FQuery ? FQuery->OwnerDatabase() : nullptr;
    std::string n;
    // Without a database a name is upper-cased unless KeepCase. Dialect 1 always upper-cases.
    // Other dialects keep column names as they are, and keep parameter names only with KeepCase.
    if (!db)
        n = KeepCase ? Name : plat::UpperCase(Name);
    else if (db->SQLDialect() != 1 && (!FIsParams || KeepCase))
        n = Name;
    else
        n = plat::UpperCase(Name);
    // When a parameter name repeats, the first holder and this one both go into FDuplicateNames,
    // the first only once. Example: :ID at 0 and 2 gives ID→0 and ID→2.
    if (FIsParams) {
        auto it = FNames.find(n);
        if (it != FNames.end()) {
            if (FDuplicateNames.find(n) == FDuplicateNames.end()) FDuplicateNames.emplace(n, it->second);
            FDuplicateNames.emplace(n, Index);
        }
    }
    FNames.emplace(n, Index);
    FVars[Index]->FName = n;
    FVars[Index]->FIndex = Index;
}

std::string TDACXSQLDA::NormalizeForLookup(const std::string& Name) const {
    TDACDatabase* db = FQuery ? FQuery->OwnerDatabase() : nullptr;
    // Dialect 1, or no database, gives the trimmed name in upper case.
    if (!db || db->SQLDialect() == 1) return plat::UpperCase(plat::Trim(Name));
    // Other dialects upper-case only when UpperOldNames is set and NeedsQuotesLower answers false;
    // otherwise the name is used as given.
    if (db->UpperOldNames() && !NeedsQuotesLower(Name)) return plat::UpperCase(Name);
    return Name;
}

TDACXSQLVAR* TDACXSQLDA::ByName(const std::string& Name) {
    auto cached = FNameCache.find(Name);
    // The cache is keyed by the name as the caller gave it. A cached index at or beyond the
    // current count is ignored.
    if (cached != FNameCache.end() && cached->second < FCount) return FVars[cached->second].get();
    TDACXSQLVAR* found = nullptr;
    auto it = FNames.find(NormalizeForLookup(Name));
    if (it != FNames.end()) {
        found = FVars[it->second].get();
    } else if (FQuery && this == FQuery->OwnerParams()) {
        // A parameter-area miss first expands pending macro changes, then searches the described
        // parameters.
        if (FQuery->ParamsChangedFlag()) FQuery->ExpandIfParamsChanged();
        TDACXSQLDA* described = FQuery->OwnerSQLParams();
        if (described && described != this) found = described->ByName(Name);
        // An entry found in the described area is returned before caching, so the cache only ever
        // holds indexes of this area.
        if (found) return found;
        // the expansion may have registered the name here
        it = FNames.find(NormalizeForLookup(Name));
        if (it != FNames.end()) found = FVars[it->second].get();
    }
    if (found) FNameCache[Name] = found->FIndex;
    return found;
}

void TDACXSQLDA::Initialize() {
    // Names are registered only when none exist, which is the case after SetCount.
    bool registerNames = FNames.empty();
    Integer unnamed = 0;
    for (Integer i = 0; i < FCount; ++i) {
        TDACXSQLVAR& var = *FVars[i];
        XSQLVAR& v = *var.FXSQLVAR;
        var.DescribedSQLType = v.sqltype & ~1;
        var.Changed = true;
        if (registerNames) {
            std::string alias = FixedName(v.aliasname, v.aliasname_length);
            std::string name;
            if (alias.empty()) {
                // Entries without an alias are named F_1, F_2 and so on, in order.
                name = "F_" + std::to_string(++unnamed);
            } else {
                name = alias;
                // A repeated alias gets a numeric suffix, with its base cut so the result fits
                // NameLength. The second TOTAL becomes TOTAL1, the third TOTAL2. The new name is
                // also written back into aliasname.
                for (Integer k = 1; FNames.count(name) != 0; ++k) {
                    std::string suffix = std::to_string(k);
                    std::string base = alias.substr(0, NameLength - suffix.size());
                    name = base + suffix;
                }
            }
            SetAliasName(v, name);
            AddName(name, i, false);
        }
        Integer size = BufferSize(v);
        if (size < 0 || (v.sqltype & ~1) == 0) {
            // An unknown or zero type raises the client error, except an untyped entry of the
            // owner's parameter area, which gets no data buffer here.
            if (!((v.sqltype & ~1) == 0 && FQuery && this == FQuery->OwnerParams())) DACClientError(30, v.sqltype & ~1);
        }
        if (size > 0) {
            void* p = std::realloc(v.sqldata, static_cast<std::size_t>(size));
            if (!p) throw std::bad_alloc();
            v.sqldata = static_cast<ISC_SCHAR*>(p);
        }
        // The indicator follows the nullable bit: it is created at 0 for nullable entries and
        // freed otherwise.
        if (v.sqltype & 1) {
            if (!v.sqlind) {
                v.sqlind = static_cast<ISC_SHORT*>(std::malloc(sizeof(ISC_SHORT)));
                if (!v.sqlind) throw std::bad_alloc();
                *v.sqlind = 0;
            }
        } else {
            std::free(v.sqlind);
            v.sqlind = nullptr;
        }
    }
}

void TDACXSQLDA::ClearValues() {
    for (Integer i = 0; i < FCount; ++i) {
        TDACXSQLVAR& v = *FVars[i];
        bool nullable = v.IsNullable();
        // Every entry is set to null. An entry that was not nullable gets its nullable bit cleared
        // again but keeps its indicator at -1.
        v.ApplyNull(true);
        if (!nullable) {
            // the indicator stays for the null state; the flag goes back to what it was
            v.FXSQLVAR->sqltype = static_cast<short>(v.FXSQLVAR->sqltype & ~1);
        }
    }
}

void TDACXSQLDA::ResetModified() {
    for (Integer i = 0; i < FCount; ++i) FVars[i]->Modified = false;
}

void TDACXSQLDA::AssignValues(TDACXSQLDA& Source) {
    for (Integer i = 0; i < Source.Count(); ++i) {
        TDACXSQLVAR& src = Source.Vars(i);
        // Entries are matched by name; a source entry with no match here is skipped.
        TDACXSQLVAR* dst = ByName(src.Name());
        if (!dst) continue;
        Integer st = src.SQLType();
        Integer dt = dst->SQLType();
        // The order of the tests matters: null first, then ids of the same kind, then date and
        // time targets through a variant, a blob on either side through Assign, text on either
        // side as a string, and everything else as a variant.
        if (src.IsNull()) {
            dst->SetIsNull(true);
        } else if ((st == SQL_BLOB && dt == SQL_BLOB) || (st == SQL_ARRAY && dt == SQL_ARRAY)) {
            dst->SetAsQuad(src.AsQuad());
        } else if (dt == SQL_TYPE_DATE) {
            dst->SetAsDate(src.AsVariant().AsDateTime());
        } else if (dt == SQL_TYPE_TIME) {
            dst->SetAsTime(src.AsVariant().AsDateTime());
        } else if (dt == SQL_TIMESTAMP) {
            dst->SetAsDateTime(src.AsVariant().AsDateTime());
        } else if (st == SQL_BLOB || dt == SQL_BLOB) {
            dst->Assign(src);
        } else if (st == SQL_TEXT || dt == SQL_TEXT) {
            dst->SetAsString(src.AsString());
        } else {
            dst->SetAsVariant(src.AsVariant());
        }
    }
}

void TDACXSQLDA::CreateArrayAccessors(IIBClientLibrary& Library, isc_db_handle* DBHandle, isc_tr_handle* TRHandle) {
    for (Integer i = 0; i < FCount; ++i) {
        TDACXSQLVAR& var = *FVars[i];
        const XSQLVAR& v = *var.FXSQLVAR;
        // Accessors are rebuilt on every call, and non-array entries are left with none. Each
        // accessor is built from the entry's relation and column names.
        var.ArrayAccessor.reset();
        if ((v.sqltype & ~1) != SQL_ARRAY) continue;
        var.ArrayAccessor =
            std::make_unique<TpDACArray>(Library, DBHandle, TRHandle, FixedName(v.relname, v.relname_length),
                                         FixedName(v.sqlname, v.sqlname_length));
    }
}

} // namespace varenta
