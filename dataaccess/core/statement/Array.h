// TpDACArray: one array column's descriptor, and its elements moved between server slices and variant arrays;
// the variant-array walks and item access the conversions run on.
#pragma once

#include <ibase.h>

#include <span>
#include <string>

#include "dataaccess/core/client/ClientLibrary.h"
#include "platform/db/db_types.h"
#include "platform/variant.h"

namespace varenta {

// One element visited by a walk: Item is the array's element, Out the value to store back (BufferToVarArray
// only); clearing Continue ends the walk.
using TVarArrayItemProc = void (*)(const plat::Variant& Item, std::span<const plat::Integer> Indices,
                                   plat::Variant& Out, bool& Continue);

// The deepest array a walk visits: a column has at most 16 dimensions.
inline constexpr plat::Integer MaxWalkDimensions = 17;

// A variant array with these bounds; any failure raises "Unable to create variant array.".
plat::Variant CreateVarArrayFromBounds(std::span<const plat::TVarArrayBound> Bounds, plat::TVarType ElementType);
// Every index combination, the last dimension fastest; the result is the last Continue (false without Proc).
bool BufferToVarArray(plat::Variant& Values, TVarArrayItemProc Proc);
bool VarArrayToBuffer(const plat::Variant& Values, TVarArrayItemProc Proc);
// Raise "Variant is not an array." or "Variant array index out of bounds.".
plat::Variant VarArrayGetItem(const plat::Variant& Values, std::span<const plat::Integer> Indices);
// A byte string put into an array of variants is stored as a wide string.
void VarArrayPutItem(plat::Variant& Values, std::span<const plat::Integer> Indices, const plat::Variant& Value);
// Elements 0 .. LastIndex (counted from each low bound) of two one-dimensional arrays are pairwise equal.
bool VarArraysEqual(const plat::Variant& A, const plat::Variant& B, plat::Integer LastIndex);

class TpDACArray : public plat::TObject {
public:
    // Looks the column's descriptor up; the handles must outlive the object.
    TpDACArray(IIBClientLibrary& ClientLibrary, isc_db_handle* DBHandle, isc_tr_handle* TRHandle,
               const std::string& RelationName, const std::string& FieldName);

    plat::Integer Scale() const { return -FDesc.array_desc_scale; }
    plat::Integer DimensionCount() const { return FDesc.array_desc_dimensions; }
    // Dimension Index from 0; outside the column's dimensions raises client error 60.
    void Bounds(plat::Integer Index, plat::Integer& Lower, plat::Integer& Upper) const;
    // Bytes of the whole slice.
    plat::Integer ArraySize() const;
    plat::Integer ElementCount() const;

    // A zero id (a NULL array) reads as all Null.
    plat::Variant GetArrayValues(const ISC_QUAD& ArrayID);
    // Writes Values as a new slice; a value that is no array writes nothing and gives a zero id.
    ISC_QUAD SetArrayValues(const plat::Variant& Values);

    plat::TFieldType FieldType() const { return FFieldType; }
    const std::string& RelationName() const { return FRelationName; }
    const std::string& FieldName() const { return FFieldName; }
    const ISC_ARRAY_DESC& Desc() const { return FDesc; }

private:
    bool Varying() const { return FDesc.array_desc_dtype == blr_varying; }
    plat::Integer SlotSize() const;
    std::string QualifiedName() const { return FRelationName + "." + FFieldName; }

    IIBClientLibrary* FClientLibrary;
    isc_db_handle* FDBHandle;
    isc_tr_handle* FTRHandle;
    plat::TFieldType FFieldType = plat::TFieldType::ftUnknown;
    std::string FRelationName;
    std::string FFieldName;
    ISC_ARRAY_DESC FDesc{};
};

} // namespace varenta
