// Array columns: descriptor lookup, slices to and from variant arrays, and the variant-array walks.
#include "dataaccess/core/statement/Array.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/util/Numbers.h"
#include "platform/convert.h"
#include "platform/text.h"

using namespace plat;

namespace varenta {

namespace {

// What the element conversions need while a walk runs; each thread converts with its own.
struct TArrayContext {
    // The slice's bytes, laid out as one slot after another of SlotSize bytes each. Slots is how
    // many slots the buffer holds, and Element is the next slot to visit. A walk that reaches
    // Slots stops rather than reading past the buffer.
    char* Buffer = nullptr;
    Integer SlotSize = 0;
    Integer Slots = 0;
    Integer Element = 0;
    TFieldType FieldType = TFieldType::ftUnknown;
    Integer Scale = 0;
    bool Varying = false;
    ISC_ARRAY_DESC Desc{};
    // Set when the server returned zero bytes; every element visited then reads as Null.
    bool EmptySlice = false;
    IIBClientLibrary* Library = nullptr;
};
// The element conversions are plain function pointers with no user data, so they read their state
// from here. TContextScope sets this for one slice and puts the previous value back afterwards.
thread_local TArrayContext ArrayContext;

// The index vector of the walk running on this thread.
thread_local Integer WalkIndices[MaxWalkDimensions];

[[noreturn]] void NotAnArray() {
    throw Exception("Variant is not an array.");
}

[[noreturn]] void IndexOutOfBounds() {
    throw Exception("Variant array index out of bounds.");
}

// Only the number of indices is checked against the dimension count. An index beyond a bound is
// left to GetElement or PutElement, whose bad-index error the callers turn into the same
// out-of-bounds text.
void CheckIndices(const Variant& Values, std::span<const Integer> Indices) {
    if (!Values.IsArray()) NotAnArray();
    if (static_cast<Integer>(Indices.size()) != VarArrayDimCount(Values)) IndexOutOfBounds();
}

// Visits every index combination of Values, the last dimension fastest, until Visit answers false.
template <class Fn> bool Walk(const Variant& Values, Fn Visit) {
    // A dimension count outside 1..MaxWalkDimensions visits nothing and gives false. Any dimension
    // whose low bound exceeds its high bound means there are no elements, so the walk gives true
    // without visiting anything.
    Integer dims = VarArrayDimCount(Values);
    if (dims < 1 || dims > MaxWalkDimensions) return false;
    for (Integer d = 0; d < dims; ++d) {
        WalkIndices[d] = VarArrayLowBound(Values, d + 1);
        if (WalkIndices[d] > VarArrayHighBound(Values, d + 1)) return true;
    }
    std::span<const Integer> indices(WalkIndices, static_cast<std::size_t>(dims));
    // The indices advance like an odometer. With bounds [1..2][0..1] the visits are (1,0), (1,1),
    // (2,0), (2,1). After (1,1) the last index is at its high bound, so it resets to 0 and
    // dimension 0 steps to 2. After (2,1) every index resets, d drops below 0, and the walk
    // returns true.
    for (;;) {
        if (!Visit(indices)) return false;
        Integer d = dims - 1;
        while (d >= 0 && WalkIndices[d] == VarArrayHighBound(Values, d + 1)) {
            WalkIndices[d] = VarArrayLowBound(Values, d + 1);
            --d;
        }
        if (d < 0) return true;
        ++WalkIndices[d];
    }
}

bool ValidDate(const std::tm& T, TDateTime& Value) {
    // tm_year counts from 1900 and tm_mon from 0. A year outside 1..9999, a negative month or a
    // day below 1 is refused before TryEncodeDate is tried.
    if (T.tm_year + 1900 < 1 || T.tm_year + 1900 > 9999 || T.tm_mon < 0 || T.tm_mday < 1) return false;
    return TryEncodeDate(static_cast<Word>(T.tm_year + 1900), static_cast<Word>(T.tm_mon + 1),
                         static_cast<Word>(T.tm_mday), Value);
}

bool ValidTime(const std::tm& T, ISC_TIME Stored, TDateTime& Value) {
    // The milliseconds are the last four decimal digits of Stored divided by ten: for example
    // 45296789 gives 6789, then 678.
    if (T.tm_hour < 0 || T.tm_min < 0 || T.tm_sec < 0) return false;
    return TryEncodeTime(static_cast<Word>(T.tm_hour), static_cast<Word>(T.tm_min), static_cast<Word>(T.tm_sec),
                         static_cast<Word>((Stored % 10000) / 10), Value);
}

// Slot -> element; an element whose date or time does not encode stays unassigned.
void SliceToElement(const Variant&, std::span<const Integer>, Variant& Out, bool& Continue) {
    TArrayContext& c = ArrayContext;
    if (c.Element >= c.Slots) {
        Continue = false;
        return;
    }
    // The slot address is Element times SlotSize. For example, with SlotSize 12, element 3 starts
    // at byte 36. Element advances before the EmptySlice check, so the Slots limit still applies
    // to an empty slice.
    const char* slot = c.Buffer + static_cast<std::size_t>(c.Element) * static_cast<std::size_t>(c.SlotSize);
    ++c.Element;
    if (c.EmptySlice) {
        Out = Variant::Null();
        return;
    }
    IIBClientLibrary& lib = *c.Library;
    // memcpy reads the value whatever the alignment of the slot address.
    auto read = [slot](auto Value) {
        std::memcpy(&Value, slot, sizeof Value);
        return Value;
    };
    switch (c.FieldType) {
    case TFieldType::ftSmallint:
        Out = read(SmallInt{});
        break;
    case TFieldType::ftInteger:
        Out = read(Integer{});
        break;
    case TFieldType::ftFloat:
        // ftFloat covers blr_float, blr_d_float and blr_double. Only blr_float is read as a 4-byte
        // float; the others are read as doubles.
        Out = c.Desc.array_desc_dtype == blr_float ? static_cast<double>(read(float{})) : read(double{});
        break;
    case TFieldType::ftBCD:
        // The stored Int64 is divided by ten to the power Scale, where Scale is the descriptor's
        // negated scale. For example, 12345 with Scale 2 gives 123.45.
        Out = static_cast<double>(static_cast<Extended>(read(Int64{})) / PowerOfTen(c.Scale));
        break;
    case TFieldType::ftDate: {
        ISC_DATE d = read(ISC_DATE{});
        std::tm t{};
        lib.isc_decode_sql_date(&d, &t);
        TDateTime date = 0;
        // When the decoded date is refused, Out stays as the caller passed it, which
        // BufferToVarArray gives as an empty Variant.
        if (ValidDate(t, date)) Out = Variant::FromDate(date);
        break;
    }
    case TFieldType::ftTime: {
        ISC_TIME tm = read(ISC_TIME{});
        std::tm t{};
        lib.isc_decode_sql_time(&tm, &t);
        TDateTime time = 0;
        if (ValidTime(t, tm, time)) Out = Variant::FromDate(time);
        break;
    }
    case TFieldType::ftDateTime: {
        ISC_TIMESTAMP ts = read(ISC_TIMESTAMP{});
        std::tm t{};
        lib.isc_decode_timestamp(&ts, &t);
        TDateTime date = 0, time = 0;
        // Both the date part and the time part must encode; otherwise the element stays
        // unassigned.
        if (!ValidDate(t, date) || !ValidTime(t, ts.timestamp_time, time)) break;
        // Before 30 Dec 1899 the day is negative and the time of day counts away from zero.
        Out = Variant::FromDate(date < 0 ? date - time : date + time);
        break;
    }
    case TFieldType::ftString: {
        // The text runs up to the first zero byte within the SlotSize bytes, or covers the whole
        // slot when there is no zero byte.
        const char* end = static_cast<const char*>(std::memchr(slot, 0, static_cast<std::size_t>(c.SlotSize)));
        Out = std::string(slot, end ? end : slot + c.SlotSize);
        break;
    }
    // Types that FieldTypeOf maps to ftUnknown leave the element unassigned.
    default:
        break;
    }
}

// Element -> slot; an unassigned element leaves its slot as it is.
void ElementToSlice(const Variant& Item, std::span<const Integer>, Variant&, bool& Continue) {
    TArrayContext& c = ArrayContext;
    if (c.Element >= c.Slots) {
        Continue = false;
        return;
    }
    char* slot = c.Buffer + static_cast<std::size_t>(c.Element) * static_cast<std::size_t>(c.SlotSize);
    ++c.Element;
    // The slot keeps its zero bytes from the buffer's initialisation. The counter has already
    // advanced, so later elements still land in their own slots.
    if (Item.IsEmpty()) return;
    IIBClientLibrary& lib = *c.Library;
    // A Null element writes zero for the numeric types, day zero for the date and time types, and
    // an empty text for strings.
    bool null = Item.IsNull();
    auto write = [slot](auto Value) { std::memcpy(slot, &Value, sizeof Value); };
    switch (c.FieldType) {
    case TFieldType::ftSmallint:
        // The value goes through a varSmallint conversion before it is narrowed to SmallInt.
        write(static_cast<SmallInt>(null ? 0 : VarAsType(Item, varSmallint).AsInteger()));
        break;
    case TFieldType::ftInteger:
        write(null ? Integer{0} : Item.AsInteger());
        break;
    case TFieldType::ftFloat:
        if (c.Desc.array_desc_dtype == blr_float)
            write(static_cast<float>(null ? 0.0 : Item.AsDouble()));
        else
            write(null ? 0.0 : Item.AsDouble());
        break;
    case TFieldType::ftBCD:
        // The value is scaled and then rounded. For example, 123.456 with Scale 2 becomes 12345.6,
        // which rounds to 12346.
        write(null ? Int64{0} : Round(Item.AsExtended() * PowerOfTen(c.Scale)));
        break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        // Null is the server's day zero, 17 November 1858.
        TDateTime value = null ? -15018.0 : Item.AsDateTime();
        Word y, mo, d, h, mi, s, ms;
        DecodeDateTime(value, y, mo, d, h, mi, s, ms);
        // tm takes a year counted from 1900 and a 0-based month. Each of the three server encoders
        // reads only the fields its type needs.
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        // The field type picks the encoder. A timestamp goes through isc_encode_date into an
        // ISC_QUAD.
        if (c.FieldType == TFieldType::ftDate) {
            ISC_DATE out = 0;
            lib.isc_encode_sql_date(&t, &out);
            write(out);
        } else if (c.FieldType == TFieldType::ftTime) {
            ISC_TIME out = 0;
            lib.isc_encode_sql_time(&t, &out);
            write(out);
        } else {
            ISC_QUAD out{};
            lib.isc_encode_date(&t, &out);
            write(out);
        }
        break;
    }
    case TFieldType::ftString: {
        // The text is cut to the element's byte length, so that it and its terminator stay inside the slot.
        std::string text = null ? std::string() : Item.AsString();
        std::size_t room = static_cast<std::size_t>(c.Desc.array_desc_length);
        if (text.size() > room) text.resize(room);
        std::memcpy(slot, text.data(), text.size());
        // The terminator is written only when the text is shorter than the slot. For example,
        // "abcdefg" in a 5-byte slot is cut to "abcde" with no terminator, while "ab" gets a zero
        // at byte 2.
        if (text.size() < static_cast<std::size_t>(c.SlotSize)) slot[text.size()] = '\0';
        break;
    }
    default:
        break;
    }
}

// blr_int64 maps to ftBCD, so those elements are scaled by the column's scale. Any other dtype
// maps to ftUnknown, whose elements are skipped in both directions.
TFieldType FieldTypeOf(unsigned char DType) {
    switch (DType) {
    case blr_short:
        return TFieldType::ftSmallint;
    case blr_long:
        return TFieldType::ftInteger;
    case blr_float:
    case blr_d_float:
    case blr_double:
        return TFieldType::ftFloat;
    case blr_sql_date:
        return TFieldType::ftDate;
    case blr_sql_time:
        return TFieldType::ftTime;
    case blr_text:
    case blr_varying:
        return TFieldType::ftString;
    case blr_int64:
        return TFieldType::ftBCD;
    case blr_timestamp:
        return TFieldType::ftDateTime;
    default:
        return TFieldType::ftUnknown;
    }
}

} // namespace

// --- variant routines ---------------------------------------------------------------------------------------

Variant CreateVarArrayFromBounds(std::span<const TVarArrayBound> Bounds, TVarType ElementType) {
    // Any std::exception from VarArrayCreate is replaced by the fixed message, and the original
    // text is lost.
    try {
        return VarArrayCreate(Bounds, ElementType);
    } catch (const std::exception&) {
        throw Exception("Unable to create variant array.");
    }
}

// A bad-index error from GetElement becomes the out-of-bounds message; other errors pass through
// unchanged.
Variant VarArrayGetItem(const Variant& Values, std::span<const Integer> Indices) {
    CheckIndices(Values, Indices);
    try {
        return Values.GetElement(Indices);
    } catch (const EVariantBadIndexError&) {
        IndexOutOfBounds();
    }
}

void VarArrayPutItem(Variant& Values, std::span<const Integer> Indices, const Variant& Value) {
    CheckIndices(Values, Indices);
    // Only an array whose element type is varVariant turns a varString value into a wide string;
    // other arrays receive the value as given.
    bool ofVariants = (Values.VarType() & varTypeMask) == varVariant;
    try {
        if (ofVariants && Value.VarType() == varString)
            Values.PutElement(Indices, Variant(Value.AsWideString()));
        else
            Values.PutElement(Indices, Value);
    } catch (const EVariantBadIndexError&) {
        IndexOutOfBounds();
    }
}

// Each element's Out is stored back at the same indices. For a slice read, the array starts as
// empty variants and SliceToElement fills in Out. The result is Walk's: false when Proc cleared
// Continue or the dimension count is out of range.
bool BufferToVarArray(Variant& Values, TVarArrayItemProc Proc) {
    if (!Proc) return false;
    return Walk(Values, [&](std::span<const Integer> Indices) {
        bool go = true;
        Variant out;
        Proc(VarArrayGetItem(Values, Indices), Indices, out, go);
        VarArrayPutItem(Values, Indices, out);
        return go;
    });
}

// A value that is not an array gives false, and Out is thrown away after each visit.
bool VarArrayToBuffer(const Variant& Values, TVarArrayItemProc Proc) {
    if (!Proc || !Values.IsArray()) return false;
    return Walk(Values, [&](std::span<const Integer> Indices) {
        bool go = true;
        Variant out;
        Proc(VarArrayGetItem(Values, Indices), Indices, out, go);
        return go;
    });
}

// Elements are compared pairwise with ==. For example, lowA 1, lowB 0 and LastIndex 2 compare
// A[1..3] with B[0..2]. A negative LastIndex gives true with no comparisons. An index past a high
// bound raises through VarArrayGetItem.
bool VarArraysEqual(const Variant& A, const Variant& B, Integer LastIndex) {
    Integer lowA = VarArrayLowBound(A, 1), lowB = VarArrayLowBound(B, 1);
    for (Integer i = 0; i <= LastIndex; ++i) {
        Integer ia = lowA + i, ib = lowB + i;
        if (!(VarArrayGetItem(A, {&ia, 1}) == VarArrayGetItem(B, {&ib, 1}))) return false;
    }
    return true;
}

// --- TpDACArray ---------------------------------------------------------------------------------------------

TpDACArray::TpDACArray(IIBClientLibrary& ClientLibrary, isc_db_handle* DBHandle, isc_tr_handle* TRHandle,
                       const std::string& RelationName, const std::string& FieldName)
    : FClientLibrary(&ClientLibrary), FDBHandle(DBHandle), FTRHandle(TRHandle), FRelationName(RelationName),
      FFieldName(FieldName) {
    // Fills FDesc from the server for this relation and field, and passes the status to
    // CheckClientStatus.
    CheckClientStatus(FClientLibrary->isc_array_lookup_bounds(StatusVector(), FDBHandle, FTRHandle,
                                                              FRelationName.c_str(), FFieldName.c_str(), &FDesc),
                      true, *FClientLibrary, nullptr);
    // The server describes any column this way; one without dimensions is no array.
    if (FDesc.array_desc_dimensions < 1 || FDesc.array_desc_dimensions > 16) DACClientError(59, QualifiedName());
    // The field type is fixed once here from the descriptor's dtype and is used by both
    // conversions.
    FFieldType = FieldTypeOf(FDesc.array_desc_dtype);
}

void TpDACArray::Bounds(Integer Index, Integer& Lower, Integer& Upper) const {
    // Index counts from 0 and must be below DimensionCount.
    if (Index < 0 || Index >= DimensionCount()) DACClientError(60, Index, QualifiedName());
    Lower = FDesc.array_desc_bounds[Index].array_bound_lower;
    Upper = FDesc.array_desc_bounds[Index].array_bound_upper;
}

Integer TpDACArray::SlotSize() const {
    // A varying element carries 2 more bytes than its length. For example, a declared length of 10
    // gives a slot of 12.
    return FDesc.array_desc_length + (Varying() ? 2 : 0);
}

// The count is the product of each dimension's extent. For example, [1..3][0..4] gives 3 times 5,
// which is 15. A dimension whose upper bound is below its lower bound counts as 0, which makes the
// whole count 0.
Integer TpDACArray::ElementCount() const {
    Integer count = 1;
    for (Integer d = 0; d < DimensionCount() && d < 16; ++d)
        count *= std::max(0, FDesc.array_desc_bounds[d].array_bound_upper -
                                 FDesc.array_desc_bounds[d].array_bound_lower + 1);
    return count;
}

Integer TpDACArray::ArraySize() const {
    // Varying arrays add 2 more bytes to the total. For example, 15 slots of 12 bytes give 180 + 2
    // = 182.
    return SlotSize() * ElementCount() + (Varying() ? 2 : 0);
}

namespace {

// Sets this thread's context for one slice and puts the previous one back afterwards, so that a conversion
// started from inside another (an event handler) cannot disturb the outer one.
class TContextScope {
public:
    // The outer context is copied first and restored by the destructor, including when a
    // conversion raises.
    TContextScope(const TArrayContext& Context) : saved_(ArrayContext) { ArrayContext = Context; }
    ~TContextScope() { ArrayContext = saved_; }
    TContextScope(const TContextScope&) = delete;
    TContextScope& operator=(const TContextScope&) = delete;

private:
    TArrayContext saved_;
};

} // namespace

Variant TpDACArray::GetArrayValues(const ISC_QUAD& ArrayID) {
    // The result takes the column's declared bounds, so it always has the column's full shape,
    // whatever the slice holds.
    std::vector<TVarArrayBound> bounds(static_cast<std::size_t>(DimensionCount()));
    for (Integer d = 0; d < DimensionCount(); ++d) Bounds(d, bounds[d].LowBound, bounds[d].HighBound);
    Variant result = CreateVarArrayFromBounds(bounds, varVariant);
    // The buffer is zero-filled and has one byte more than ArraySize.
    std::vector<char> buffer(static_cast<std::size_t>(ArraySize()) + 1, '\0');
    // length is passed in and out: it holds the size offered on entry and the bytes returned
    // afterwards. Zero returned bytes sets EmptySlice.
    ISC_LONG length = ArraySize();
    ISC_QUAD id = ArrayID;
    CheckClientStatus(
        FClientLibrary->isc_array_get_slice(StatusVector(), FDBHandle, FTRHandle, &id, &FDesc, buffer.data(), &length),
        true, *FClientLibrary, nullptr);
    // The context is built after get_slice so that EmptySlice can reflect the returned length.
    TContextScope scope({buffer.data(), SlotSize(), ElementCount(), 0, FFieldType, Scale(), Varying(), FDesc,
                         length == 0, FClientLibrary});
    // The walk's result is not checked; elements not visited stay empty.
    BufferToVarArray(result, &SliceToElement);
    return result;
}

ISC_QUAD TpDACArray::SetArrayValues(const Variant& Values) {
    ISC_QUAD id{};
    // A non-array value gives a zero id and makes no server call.
    if (!Values.IsArray()) return id;
    // More dimensions than the column has raises error 60. Fewer dimensions are accepted: the walk
    // follows Values' own shape and fills slots in order from the first. For example, 4 values
    // into a 3x5 column fill slots 0..3 and leave the rest zero.
    if (VarArrayDimCount(Values) > DimensionCount()) DACClientError(60, VarArrayDimCount(Values), QualifiedName());
    std::vector<char> buffer(static_cast<std::size_t>(ArraySize()) + 1, '\0');
    {
        // The scope closes before put_slice, so this thread's context is restored before the
        // server call.
        TContextScope scope({buffer.data(), SlotSize(), ElementCount(), 0, FFieldType, Scale(), Varying(), FDesc, false,
                             FClientLibrary});
        VarArrayToBuffer(Values, &ElementToSlice);
    }
    ISC_LONG length = ArraySize();
    // The full ArraySize bytes are sent, including any slots that were never filled. The id starts
    // as zero, and put_slice sets it to the new slice's id.
    CheckClientStatus(
        FClientLibrary->isc_array_put_slice(StatusVector(), FDBHandle, FTRHandle, &id, &FDesc, buffer.data(), &length),
        true, *FClientLibrary, nullptr);
    return id;
}

} // namespace varenta
