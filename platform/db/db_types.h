// The dataset framework's enumerations, buffers, bookmarks, events, field classes, error texts and DatabaseError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base.h"
#include "platform/component.h"

namespace plat {

// Only declared here; the header uses both through pointers in its event and factory types.
class TDataSet;
class TField;

enum class TDataSetState : std::uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue
};
using enum TDataSetState;

enum class TGetMode : std::uint8_t { gmCurrent, gmNext, gmPrior };
using enum TGetMode;
enum class TGetResult : std::uint8_t { grOK, grBOF, grEOF, grError };
using enum TGetResult;

// The numbers are written out, so inserting an enumerator elsewhere in this list cannot shift
// them.
enum class TBookmarkFlag : std::uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };
using enum TBookmarkFlag;

enum class TResyncModeItem : std::uint8_t { rmExact, rmCenter };
using enum TResyncModeItem;
using TResyncMode = TSet<TResyncModeItem, 2>;

enum class TDataEvent : std::uint8_t {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode
};
using enum TDataEvent;

enum class TFieldKind : std::uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using enum TFieldKind;

// FieldTypeName indexes its 25-name table by this value, so the order here must match that table;
// a type added after ftGuid would be named "Unknown".
enum class TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftWideString,
    ftLargeint,
    ftGuid
};
using enum TFieldType;

enum class TLocateOption : std::uint8_t { loCaseInsensitive, loPartialKey };
using enum TLocateOption;
using TLocateOptions = TSet<TLocateOption, 2>;
// In filter parsing, foCaseInsensitive applies to =, <> and LIKE between a string field and a
// string literal; foNoPartialCompare keeps a trailing "*" in such a literal under = or <> as plain
// text instead of a prefix mark.
enum class TFilterOption : std::uint8_t { foCaseInsensitive, foNoPartialCompare };
using enum TFilterOption;
using TFilterOptions = TSet<TFilterOption, 2>;

enum class TDataAction : std::uint8_t { daFail = 0, daAbort = 1, daRetry = 2 };
using enum TDataAction;

enum class TUpdateKind : std::uint8_t { ukModify, ukInsert, ukDelete };
using enum TUpdateKind;
using TUpdateKinds = TSet<TUpdateKind, 3>;
enum class TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };
using enum TUpdateStatus;
enum class TUpdateAction : std::uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
using enum TUpdateAction;

enum class TBlobStreamMode : std::uint8_t { bmRead, bmWrite, bmReadWrite };
using enum TBlobStreamMode;
enum class TAutoRefreshFlag : std::uint8_t { arNone, arAutoInc, arDefault };
using enum TAutoRefreshFlag;
enum class TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
using enum TParamType;

// Blob, Memo, Graphic, FmtMemo, ParadoxOle, DBaseOle, TypedBinary: values only through blob streams.
bool IsBlobType(TFieldType t);

// The type's name without "ft" ("DateTime", "WideString").
std::string_view FieldTypeName(TFieldType t);

using TRecordBuffer = Byte*;
// BookmarkSize bytes; empty means no bookmark.
using TBookmark = std::string;

using TDataSetNotifyEvent = TMethod<void(TDataSet*)>;
using TDataSetErrorEvent = TMethod<void(TDataSet*, EDatabaseError& E, TDataAction& Action)>;
using TFieldNotifyEvent = TMethod<void(TField*)>;

// A field class held as a value: its name and a factory that constructs a new field, passing Owner
// to the constructor.
struct TFieldClass {
    const char* Name;
    TField* (*Create)(TComponent* Owner);
};

// Each T gets one entry, built on the first call through function-local statics; name is static as
// well, so the pointer in Name stays valid after the call returns.
template <class T> const TFieldClass* FieldClassOf() {
    static const std::string name = ClassNameOf(typeid(T));
    // The lambda captures nothing, which lets it convert to Create's plain function pointer; new
    // T(Owner) must yield something convertible to TField*, so T has to derive from TField and
    // accept a TComponent* owner.
    static const TFieldClass cls{name.c_str(), [](TComponent* Owner) -> TField* { return new T(Owner); }};
    return &cls;
}

// The text from the 1-based pos up to the next ";" (or the end), trimmed; pos moves past the ";".
std::string ExtractFieldName(std::string_view names, Integer& pos);

// The framework's messages.
namespace dbmsg {
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* NotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* RecordChanged = "Record not found or changed by another user";
inline constexpr const char* InvalidBookmark = "Invalid bookmark";
// The %s in this message and the next four is the field name.
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* UnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* DuplicateFieldName = "Duplicate field name '%s'";
// Placeholders in order: field name, expected type, actual type.
inline constexpr const char* FieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
// Field name, then the type it was read as.
inline constexpr const char* FieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* InvalidFieldSize = "Invalid field size";
// Value first, then field name, then the lower and upper bounds.
inline constexpr const char* FieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
// Value first, then field name, the reverse of the single-name messages above.
inline constexpr const char* InvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* ParameterNotFound = "Parameter '%s' not found";
} // namespace dbmsg

// Raises EDatabaseError; a component with a name prefixes "Name: ".
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);

} // namespace plat
