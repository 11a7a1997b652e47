// Firebird 3's rules for changing a column's type: which changes it accepts, and which accepted ones alter
// stored values.
#include "engine/compare/Fb3Types.h"

#include <cstdint>

#include "engine/model/DmnData.h"

namespace varenta {

using plat::Byte;
using plat::Int64;
using plat::Integer;

namespace {

// The integer an exact numeric is stored in; it bounds the values the column holds, whatever its precision says.
enum class TExactStorage : std::uint8_t { Small, Int, Big };

bool IsExact(Byte Code) {
    return Code == ftcSmallInt || Code == ftcInteger || Code == ftcBigInt || Code == ftcNumeric || Code == ftcDecimal;
}

// Precision as declared by NUMERIC or DECIMAL; 0 for the plain integers and when unknown.
Integer DeclaredPrecision(const TFldData& F) {
    return (F.FieldType == ftcNumeric || F.FieldType == ftcDecimal) && F.Precision > 0 ? F.Precision : 0;
}

TExactStorage StorageOf(const TFldData& F) {
    switch (F.FieldType) {
    case ftcSmallInt:
        return TExactStorage::Small;
    case ftcInteger:
        return TExactStorage::Int;
    case ftcBigInt:
        return TExactStorage::Big;
    default:
        break;
    }
    // The server keeps a NUMERIC of up to four digits in a SMALLINT, a DECIMAL never.
    if (const Integer p = DeclaredPrecision(F); p > 0) {
        if (p <= 4) return F.FieldType == ftcNumeric ? TExactStorage::Small : TExactStorage::Int;
        return p <= 9 ? TExactStorage::Int : TExactStorage::Big;
    }
    // Precision unknown: the stored size tells; a NUMERIC declared without precision is an INTEGER.
    if (F.FieldSize == 2) return TExactStorage::Small;
    if (F.FieldSize == 8) return TExactStorage::Big;
    return TExactStorage::Int;
}

Int64 LargestValue(TExactStorage Storage) {
    switch (Storage) {
    case TExactStorage::Small:
        return INT16_MAX;
    case TExactStorage::Int:
        return INT32_MAX;
    case TExactStorage::Big:
        break;
    }
    return INT64_MAX;
}

// Whether the largest value From's storage holds, shifted to To's scale, is more than To's storage holds: the
// server accepts such a change and fails later, when such a row is read.
bool MayOverflow(const TFldData& From, const TFldData& To) {
    const Int64 limit = LargestValue(StorageOf(To));
    Int64 value = LargestValue(StorageOf(From));
    if (value > limit) return true;
    // Ends after at most nineteen steps: the value grows tenfold each time.
    for (Integer s = From.Scale; s < To.Scale; ++s) {
        if (value > limit / 10) return true;
        value *= 10;
    }
    return false;
}

TFb3TypeChange ClassifyExact(const TFldData& From, const TFldData& To) {
    if (StorageOf(To) < StorageOf(From)) return TFb3TypeChange::Refused;
    // The server keeps the digits before the decimal point when it can tell how many there are.
    const Integer pFrom = DeclaredPrecision(From);
    const Integer pTo = DeclaredPrecision(To);
    if (pFrom > 0 && pTo > 0 && Int64{pTo} - To.Scale < Int64{pFrom} - From.Scale) return TFb3TypeChange::Refused;
    // Fewer decimals round the stored values.
    if (To.Scale < From.Scale) return TFb3TypeChange::ChangesValues;
    if (MayOverflow(From, To)) return TFb3TypeChange::ChangesValues;
    return TFb3TypeChange::Write;
}

// The shortest character column the server converts a value of F's type into (sign, digits, point, date
// punctuation); 0 when it converts none of that type to text.
Integer TextLengthNeeded(const TFldData& F) {
    if (IsExact(F.FieldType)) {
        Integer n = 0;
        switch (StorageOf(F)) {
        case TExactStorage::Small:
            n = 6;
            break;
        case TExactStorage::Int:
            n = 11;
            break;
        case TExactStorage::Big:
            n = 20;
            break;
        }
        return F.Scale > 0 ? n + 1 : n;
    }
    switch (F.FieldType) {
    case ftcFloat:
        return 15;
    case ftcDoublePrecision:
        return 24;
    case ftcDate:
        return 10;
    case ftcTime:
        return 13;
    case ftcTimeStamp:
        return 25;
    default:
        return 0;
    }
}

} // namespace

const TFldData& ResolvedFieldType(const TFldData& Field) {
    const TDmnData* dmn = Field.Domain();
    return dmn != nullptr ? *dmn->FieldData : Field;
}

TFb3TypeChange Fb3ClassifyTypeChange(const TFldData& From, const TFldData& To) {
    const TFldData& from = ResolvedFieldType(From);
    const TFldData& to = ResolvedFieldType(To);
    const Byte f = from.FieldType;
    const Byte t = to.FieldType;

    // "Changing datatype is not supported for BLOB or ARRAY columns", not even to the same blob type.
    if (f == ftcBlob || t == ftcBlob || from.IsArray() || to.IsArray()) return TFb3TypeChange::Refused;
    if (f == ftcBoolean || t == ftcBoolean) return f == t ? TFb3TypeChange::Write : TFb3TypeChange::Refused;

    if (IsCharTypeCode(t)) {
        // The server refuses to shorten a text column rather than cut its values.
        const Integer needed = IsCharTypeCode(f) ? from.Length : TextLengthNeeded(from);
        return needed > 0 && to.Length >= needed ? TFb3TypeChange::Write : TFb3TypeChange::Refused;
    }
    if (IsCharTypeCode(f)) return TFb3TypeChange::Refused;

    if (IsExact(f) && IsExact(t)) return ClassifyExact(from, to);
    // Only where the binary float holds every integer of the storage.
    if (IsExact(f) && t == ftcFloat)
        return StorageOf(from) == TExactStorage::Small ? TFb3TypeChange::Write : TFb3TypeChange::Refused;
    if (IsExact(f) && t == ftcDoublePrecision)
        return StorageOf(from) != TExactStorage::Big ? TFb3TypeChange::Write : TFb3TypeChange::Refused;

    if (f == t && (f == ftcFloat || f == ftcDoublePrecision || f == ftcDate || f == ftcTime || f == ftcTimeStamp))
        return TFb3TypeChange::Write;
    if ((f == ftcFloat && t == ftcDoublePrecision) || (f == ftcDate && t == ftcTimeStamp)) return TFb3TypeChange::Write;
    // Accepted, but the time of day or the date is dropped.
    if (f == ftcTimeStamp && (t == ftcDate || t == ftcTime)) return TFb3TypeChange::ChangesValues;
    return TFb3TypeChange::Refused;
}

} // namespace varenta
