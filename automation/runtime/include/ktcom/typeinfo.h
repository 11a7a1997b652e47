// The records of a type library, as kt-tlbgen writes them into a server (the data symbol ktTypeLibrary) and as
// the runtime's type-library objects hand them out (TLIBATTR, TYPEATTR, FUNCDESC, VARDESC). Read-only; names
// are ASCII.
#pragma once

#include "ktcom/ktcom.h"

// The record version; ktLoadTypeLib refuses another.
inline constexpr std::uint32_t KT_TYPELIB_FORMAT = 1;

// How a parameter passes.
enum ktDirection : std::int32_t { ktIn = 0, ktOut = 1, ktInOut = 2, ktRetval = 3 };

struct ktParamDesc {
    const char* Name;
    // VT_I4 (also an enumeration), VT_BSTR, VT_BOOL, VT_VARIANT or VT_DISPATCH (an interface).
    VARTYPE Type;
    // The enumeration or interface type; null for the others.
    const ktTypeDesc* Ref;
    ktDirection Direction;
};

// One argument as a thunk passes it to a function-table slot: in values by value (a VARIANT by pointer, passed
// on by value), out, in-out and retval values by the address of their target.
union ktArg {
    std::int32_t I4;
    VARIANT_BOOL Bool;
    BSTR Bstr;
    const VARIANT* Var;
    void* Itf;
    void* Out;
};

// Calls one member's slot on itf (a pointer to the declaring interface or one derived from it) with args in
// declared order, the retval's target last.
using ktThunk = HRESULT (*)(void* itf, ktArg* args);

struct ktMemberDesc {
    DISPID Id;
    const char* Name;
    INVOKEKIND Kind;
    // The function-table slot (IUnknown and IDispatch take 0 to 6).
    std::int32_t Slot;
    // Declared parameters, the retval not counted.
    std::int32_t ParamCount;
    const ktParamDesc* Params;
    // The retval (Direction ktRetval); null when the member has none.
    const ktParamDesc* Result;
    // Null for a dispinterface's members: they are called only through Invoke.
    ktThunk Thunk;
};

struct ktEnumValue {
    const char* Name;
    std::int32_t Value;
};

struct ktTypeDesc {
    TYPEKIND Kind;
    GUID Guid;
    const char* Name;
    std::uint32_t Flags;
    // The base interface; null for IDispatch.
    const ktTypeDesc* Base;
    // The slot of the first own member.
    std::int32_t FirstSlot;
    std::int32_t MemberCount;
    const ktMemberDesc* Members;
    // An enumeration's values.
    std::int32_t ValueCount;
    const ktEnumValue* Values;
    // A coclass's default interface and event source (null when it has none).
    const ktTypeDesc* Default;
    const ktTypeDesc* Source;
};

struct ktTypeLibDesc {
    std::uint32_t Format;
    GUID LibId;
    const char* Name;
    WORD Major;
    WORD Minor;
    LCID Lcid;
    std::int32_t TypeCount;
    const ktTypeDesc* Types;
};
