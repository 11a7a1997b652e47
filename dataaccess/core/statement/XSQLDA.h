// TDACXSQLDA and TDACXSQLVAR: a statement's parameter and column descriptors over the client's XSQLDA, with typed
// access to each entry and the name lists by which entries are found.
#pragma once

#include <ibase.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataaccess/core/statement/Array.h"
#include "platform/base.h"
#include "platform/convert.h"
#include "platform/variant.h"

namespace varenta {

class TDACDatabase;
class TDACXSQLDA;

// Firebird 3 codes the descriptor carries besides the classic ones.
inline constexpr short SQLTypeBoolean = 590;     // the two-byte form
inline constexpr short SQLTypeFBBoolean = 32764; // one byte
inline constexpr short SQLTypeNull = 32766;      // a "? IS NULL" parameter, no data

// What a descriptor needs of the statement that owns it; the statement implements it.
class TDACXSQLDAOwner {
public:
    virtual ~TDACXSQLDAOwner() = default;
    virtual TDACDatabase* OwnerDatabase() const = 0;
    virtual bool TrimCharFields() const = 0;
    // A row descriptor reads as null until the statement fetched a record (or ran a procedure).
    virtual bool RowAvailable() const = 0;
    virtual TDACXSQLDA* OwnerParams() = 0;
    virtual TDACXSQLDA* OwnerSQLParams() = 0;
    virtual bool ParamsChangedFlag() const = 0;
    virtual void SetParamsChangedFlag() = 0;
    // Re-expands the statement text when a macro value changed.
    virtual void ExpandIfParamsChanged() = 0;
    virtual std::string ReadBlobBody(const ISC_QUAD& Id, short SubType) = 0;
    virtual ISC_QUAD WriteBlobBody(const std::string& Body, short SubType) = 0;
    virtual std::string OwnerPath() const = 0;
};

class TDACXSQLVAR : public plat::TObject {
public:
    TDACXSQLVAR(TDACXSQLDA* AParent, TDACXSQLDAOwner* AQuery);

    plat::Integer Index() const { return FIndex; }
    const std::string& Name() const { return FName; }
    XSQLVAR* SqlVar() const { return FXSQLVAR; }
    TDACXSQLDA* Parent() const { return FParent; }
    TDACXSQLDAOwner* Query() const { return FQuery; }

    bool Modified = false;
    bool IsMacro = false;
    bool MacroQuoted = false;
    plat::Variant OldValue;
    std::string MacroDefault;
    plat::Integer DescribedSQLType = 0;
    bool InWhere = false;
    bool AloneInWhere = false;
    bool Changed = false;
    plat::Integer StartPos = 0;
    plat::Integer EndPos = 0;
    // Made at prepare for an ARRAY column or parameter.
    std::unique_ptr<TpDACArray> ArrayAccessor;

    // Getters; a null entry reads as 0, "", False or a zero id.
    std::string AsString() const;
    plat::Integer AsInteger() const;
    plat::Int64 AsInt64() const;
    double AsDouble() const;
    double AsFloat() const { return AsDouble(); }
    plat::Extended AsExtended() const;
    plat::Currency AsCurrency() const;
    plat::Int64 AsComp() const;
    plat::TBcd AsBcd() const;
    plat::TDateTime AsDateTime() const;
    ISC_QUAD AsQuad() const;
    bool AsBoolean() const;
    plat::WideString AsWideString() const;
    plat::Variant AsVariant() const;
    bool IsNull() const;
    bool IsNullable() const;
    plat::Integer SQLType() const { return FXSQLVAR->sqltype & ~1; }
    plat::Integer SQLScale() const { return FXSQLVAR->sqlscale; }
    plat::Integer SQLSubtype() const { return FXSQLVAR->sqlsubtype; }
    plat::Integer Size() const { return FXSQLVAR->sqllen; }
    std::string SqlName() const;
    std::string RelName() const;
    std::string AliasName() const;
    // Bytes of the array column's slice; client error 59 for an entry without an array accessor.
    plat::Integer ArraySize() const;
    // This entry's accessor, else (for a user parameter) that of the described parameter of the same name.
    TpDACArray* ArrayAccessorFor() const;

    // Setters; each applies to every parameter of the same name.
    void SetAsString(const std::string& Value);
    void SetAsInteger(plat::Integer Value);
    void SetAsShort(plat::SmallInt Value);
    void SetAsBoolean(bool Value);
    void SetAsInt64(plat::Int64 Value);
    void SetAsDouble(double Value);
    void SetAsFloat(double Value) { SetAsDouble(Value); }
    void SetAsExtended(plat::Extended Value);
    void SetAsCurrency(plat::Currency Value);
    void SetAsBcd(const plat::TBcd& Value);
    void SetAsTimeStamp(const plat::TTimeStamp& Value);
    void SetAsDateTime(plat::TDateTime Value);
    void SetAsDate(plat::TDateTime Value);
    void SetAsTime(plat::TDateTime Value);
    void SetAsQuad(const ISC_QUAD& Value);
    void SetAsGuid(const plat::TGUID& Value);
    void SetAsWideString(const plat::WideString& Value);
    void SetAsVariant(const plat::Variant& Value);
    void SetIsNull(bool Value);
    void SetIsNullable(bool Value);
    void SetSQLScale(plat::Integer Value);
    void Clear() { SetIsNull(true); }
    void Assign(const TDACXSQLVAR& Source);

private:
    friend class TDACXSQLDA;
    friend class TDACQuery;
    enum class TChange : std::uint8_t { Null, Nullable, Scale, Value, Record };
    struct TChangeData {
        bool Flag = false;
        plat::Integer Number = 0;
        short Type = 0;
        const void* Bytes = nullptr;
        plat::Integer Length = 0;
        const XSQLVAR* Record = nullptr;
    };

    void SetValue(TChange Kind, const TChangeData& Data);
    void Apply(TChange Kind, const TChangeData& Data);
    void ApplyNull(bool Value);
    void ApplyNullable(bool Value);
    void ApplyValue(short Type, const void* Bytes, plat::Integer Length);
    void ApplyRecord(const XSQLVAR& Source);
    void SetTyped(short Type, const void* Bytes, plat::Integer Length);
    void ReallocData(plat::Integer Length);
    plat::Integer Dialect() const;
    // The type a parameter is described with: the same-named SQLParams entry's for Params.
    plat::Integer SettingType() const;
    std::string TextBytes() const;
    void RequireNumeric() const;
    [[noreturn]] void ConversionError() const;
    // A variant array: a new slice for an array entry, its raw bytes as a new blob for a blob entry.
    void SetAsVariantArray(const plat::Variant& Value);
    // This entry, or for a user parameter the described parameter of the same name.
    const TDACXSQLVAR& DescribedEntry() const;
    // "relation.column" as described.
    std::string ArrayFieldName() const;

    TDACXSQLDA* FParent;
    TDACXSQLDAOwner* FQuery;
    XSQLVAR* FXSQLVAR = nullptr;
    plat::Integer FIndex = 0;
    std::string FName;
};

class TDACXSQLDA : public plat::TObject {
public:
    TDACXSQLDA(TDACXSQLDAOwner* AQuery, bool AIsParams);
    ~TDACXSQLDA() override;
    TDACXSQLDA(const TDACXSQLDA&) = delete;
    TDACXSQLDA& operator=(const TDACXSQLDA&) = delete;

    plat::Integer Count() const { return FCount; }
    void SetCount(plat::Integer Value);
    plat::Integer Allocated() const { return FAllocated; }
    bool IsParams() const { return FIsParams; }
    TDACXSQLDAOwner* Query() const { return FQuery; }
    XSQLDA* AsXSQLDA() const { return FBuffer; }

    // Entry Index; outside 0..Count-1 raises client error 23.
    TDACXSQLVAR& Vars(plat::Integer Index) const;
    TDACXSQLVAR* ByName(const std::string& Name);
    TDACXSQLVAR* VarByName(const std::string& Name) { return ByName(Name); }

    void Initialize();
    void AddName(const std::string& Name, plat::Integer Index, bool KeepCase = false);
    void ClearValues();
    void ResetModified();
    void AssignValues(TDACXSQLDA& Source);
    // Gives every ARRAY entry the accessor of its relation and column (after a describe).
    void CreateArrayAccessors(IIBClientLibrary& Library, isc_db_handle* DBHandle, isc_tr_handle* TRHandle);

    // Registered names with their entries, in name order (several lines per name in a parameter descriptor).
    const std::multimap<std::string, plat::Integer>& Names() const { return FNames; }
    const std::multimap<std::string, plat::Integer>& DuplicateNames() const { return FDuplicateNames; }

private:
    friend class TDACXSQLVAR;
    friend class TDACQuery;
    std::string NormalizeForLookup(const std::string& Name) const;

    TDACXSQLDAOwner* FQuery;
    bool FIsParams;
    plat::Integer FCount = 0;
    plat::Integer FAllocated = 0;
    XSQLDA* FBuffer = nullptr;
    std::vector<std::unique_ptr<TDACXSQLVAR>> FVars;
    std::multimap<std::string, plat::Integer> FNames;
    std::multimap<std::string, plat::Integer> FDuplicateNames;
    std::unordered_map<std::string, plat::Integer> FNameCache;
};

} // namespace varenta
