// The library description (.ktidl) as read: enumerations, dual interfaces, dispinterfaces and coclasses, checked
// and resolved, ready to become type-library records (Tables.h).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ktcom/ktcom.h"

namespace kt::idl {

// A description that cannot be read; what() is "FILE:LINE: message".
class EKtidlError : public std::runtime_error {
public:
    EKtidlError(std::string FileName, int Line, std::string Message);

    std::string FileName;
    int Line;
    std::string Message;
};

enum class TTypeKind { I4, Bstr, Bool, Variant, Enum, Interface };

struct TTypeRef {
    TTypeKind Kind = TTypeKind::I4;
    // The enumeration or interface named (Enum, Interface): an index into TLibrary::Types once resolved.
    std::string Name;
    int Type = -1;
};

enum class TDirection { In, Out, InOut };

struct TParam {
    TDirection Direction = TDirection::In;
    TTypeRef Type;
    std::string Name;
};

struct TMember {
    int Line = 0;
    DISPID Id = 0;
    std::string Name;
    bool Property = false;
    // A property: whether it has a put.
    bool Writable = false;
    std::vector<TParam> Params;
    // A method's "-> T"; a property's type.
    bool HasResult = false;
    TTypeRef Result;
};

struct TEnumValue {
    std::string Name;
    std::int32_t Value = 0;
};

enum class TDeclKind { Enum, Interface, DispInterface, CoClass };

struct TDecl {
    TDeclKind Kind = TDeclKind::Enum;
    int Line = 0;
    std::string Name;
    // Enumerations have none (GUID_NULL).
    GUID Guid = GUID_NULL;
    // An interface's base as written (empty: IDispatch) and, once resolved, its index in TLibrary::Types.
    std::string BaseName;
    int Base = -1;
    std::vector<TMember> Members;
    std::vector<TEnumValue> Values;
    // A coclass's default interface and event source (-1: none), with the names as written.
    std::string DefaultName, SourceName;
    int Default = -1;
    int Source = -1;
};

struct TLibrary {
    std::string Name;
    GUID LibId = GUID_NULL;
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
    LCID Lcid = 0;
    std::vector<TDecl> Types;
};

// Reads a whole description; FileName only goes into error messages. Throws EKtidlError at the first fault.
TLibrary ReadKtidl(std::string_view Text, const std::string& FileName);

// Whether Name can be a name in a description: an identifier that starts with a letter, is neither a C++ keyword
// nor a name the generated code uses itself, and does not start with "kt" (the runtime's and framework's prefix).
bool IsFreeName(std::string_view Name);

} // namespace kt::idl
