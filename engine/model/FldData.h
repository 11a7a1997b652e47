// TFldData, one typed column (table field, view column, parameter, argument, domain type), and the field-type
// codes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/DbObj.h"
#include "platform/base.h"
#include "platform/sparsestring.h"
#include "platform/stringlist.h"

namespace varenta {

// Dialect-neutral field-type codes: an index into the table of type names.
inline constexpr plat::Byte ftcField = 0; // no type known: prints as an SQL comment
inline constexpr plat::Byte ftcInteger = 1;
inline constexpr plat::Byte ftcBigInt = 2;
inline constexpr plat::Byte ftcFloat = 3;
inline constexpr plat::Byte ftcDoublePrecision = 4;
inline constexpr plat::Byte ftcTinyInt = 5;
inline constexpr plat::Byte ftcReal = 6;
inline constexpr plat::Byte ftcDouble = 7;
inline constexpr plat::Byte ftcVarChar = 8;
inline constexpr plat::Byte ftcChar = 9;
inline constexpr plat::Byte ftcLongVarChar = 10;
inline constexpr plat::Byte ftcDate = 11;
inline constexpr plat::Byte ftcTime = 12;
inline constexpr plat::Byte ftcTimeStamp = 13;
inline constexpr plat::Byte ftcBlob = 14;
inline constexpr plat::Byte ftcBinary = 15;
inline constexpr plat::Byte ftcLongBinary = 16;
inline constexpr plat::Byte ftcNumeric = 17;
inline constexpr plat::Byte ftcDecimal = 18;
inline constexpr plat::Byte ftcText = 19;
inline constexpr plat::Byte ftcSmallInt = 20;
inline constexpr plat::Byte ftcQuad = 21;
inline constexpr plat::Byte ftcCString = 22;
inline constexpr plat::Byte ftcNationalChar = 23;
inline constexpr plat::Byte ftcMediumInt = 24;
inline constexpr plat::Byte ftcYear = 25;
inline constexpr plat::Byte ftcDateTime = 26;
inline constexpr plat::Byte ftcTinyBlob = 27;
inline constexpr plat::Byte ftcMediumBlob = 28;
inline constexpr plat::Byte ftcLongBlob = 29;
inline constexpr plat::Byte ftcTinyText = 30;
inline constexpr plat::Byte ftcMediumText = 31;
inline constexpr plat::Byte ftcLongText = 32;
inline constexpr plat::Byte ftcEnum = 33;
inline constexpr plat::Byte ftcBoolean = 34;
// The type is given by a domain: the field's type text is the domain's name.
inline constexpr plat::Byte ftcDomain = 35;
// Number of type names (codes 0 to 34).
inline constexpr plat::Integer FieldTypeNameCount = 35;

// The type name of a code ("INTEGER", "DOUBLE PRECISION", ...); "#" for ftcDomain, empty for unknown codes.
std::string_view FieldTypeName(plat::Byte Code);
// VARCHAR, CHAR and CSTRING: the types that carry a character length.
bool IsCharTypeCode(plat::Byte Code);
// The type code of a server field-type number (RDB$FIELD_TYPE); 0 for numbers without a type. Number 35 is
// TIMESTAMP in dialect 3 and DATE in the older dialects, which stored a date with its time.
plat::Byte TypeFromServerType(plat::Integer Code, TIBSQLDialectType Dialect);

// One dimension of an array: its lower and upper bound.
using TArrayBound = std::pair<plat::Integer, plat::Integer>;
// The dimensions as DDL writes them after the element type, as the server's own extract does: "[5, 0:2]" (a
// lower bound of 1 left out); empty for no dimension.
std::string ArrayDimensionsText(const std::vector<TArrayBound>& Bounds);

// SQL Anywhere parameter modes (ParamMode).
inline constexpr plat::Byte pmNone = 0;
inline constexpr plat::Byte pmIn = 1;
inline constexpr plat::Byte pmOut = 2;
inline constexpr plat::Byte pmInOut = 3;

class TDmnData;

class TFldData : public TDbObj {
public:
    explicit TFldData(TCustomObjs* AObjs);
    ~TFldData() override;

    // Texts first, then numbers, then flags: in this order the members take no padding.
    // The DEFAULT expression as read; a literal keeps its quotes. Most fields have none.
    plat::TSparseString DefaultValue;
    std::string DomainName;
    // The table (or view) the field belongs to.
    std::string TblName;
    std::string CharSet;
    // The procedure a parameter belongs to.
    plat::TSparseString PrcName;
    // COMPUTED BY expression; empty for a stored field.
    plat::TSparseString ComputedSource;
    // Written unchanged after the word CHECK.
    plat::TSparseString Check;
    // A field typed by a domain holds here a COLLATE of its own, which overrides the domain's.
    plat::TSparseString Collation;
    // Wins over SubType when set.
    plat::TSparseString SubTypeName;
    // The values of a MySQL ENUM.
    plat::TSparseStringList<> EnumValues;
    // An array's dimensions as ArrayDimensionsText writes them; empty for a scalar.
    plat::TSparseString Dimensions;
    // A parameter declared TYPE OF COLUMN takes the type of this relation's column.
    plat::TSparseString TypeOfRelation;
    plat::TSparseString TypeOfField;
    // Storage size in bytes (the server's field length).
    plat::Integer FieldSize = 0;
    // Declared length of a character type.
    plat::Integer Length = 0;
    // The server's own type number as the live reader read it; 0 from the script readers.
    plat::Integer ServerType = 0;
    // NUMERIC/DECIMAL precision; for the MySQL form the size in parentheses of every type.
    plat::Integer Precision = 0;
    plat::Integer Scale = 0;
    // Position in the table as the readers set it; the field order the comparison uses.
    plat::Integer Position = 0;
    // Position of the same-named field of the other structure; -1 when unpaired.
    plat::Integer RefPosition = -1;
    // The stored position as the live reader read it.
    plat::Integer ServerPosition = 0;
    // Index of the field's domain in its collection's domain list; -1 when none.
    plat::Integer DomainIndex = -1;
    plat::Integer CharSetId = 0;
    plat::Integer CollationId = 0;
    plat::Integer SubType = 0;
    plat::Integer SegmentSize = 0;
    // The result of an external function returned through an argument: that argument's number.
    plat::Integer ParamNo = 0;
    // An index segment's order: 1 ASC, 2 DESC, 0 neither.
    plat::Integer SortOrder = 0;
    plat::Byte FieldType = ftcField;
    plat::Byte ParamMode = pmNone;
    bool Nullable = true;
    bool DefaultUser = false;
    // MySQL attributes.
    bool Unsigned = false;
    bool Zerofill = false;
    bool Binary = false;
    bool AutoIncrement = false;
    // The other structure's table has the field, and it is equal there.
    bool InOther = false;
    bool Same = false;
    // The script declared the computed field's type ("C BIGINT COMPUTED BY (…)"): written back with it.
    bool ComputedTyped = false;
    // Argument passing of external functions.
    bool ByValue = false;
    bool ByDescriptor = false;
    // Declared NULL: a NULL reaches the function as a null pointer instead of a zero value.
    bool PassNull = false;
    // A parameter declared TYPE OF its domain: it takes the domain's type, not its NOT NULL, CHECK or default.
    bool TypeOf = false;

    bool IsComputed() const { return !ComputedSource.empty(); }
    bool IsArray() const { return !Dimensions.empty(); }
    // The field refers to a domain: DomainIndex is set and, within a collection, inside its domain list.
    bool HasDomain() const;
    // The field's domain, found by DomainName in the field's own collection; nil without a domain, or when the
    // name finds none. The index is only a position in a sorted list, so it never picks the domain.
    TDmnData* Domain() const;

    // Copies another field description: name, type, sizes, dimensions, attributes, domain (TYPE OF included),
    // character set, description and argument passing. Not copied: RefPosition, ServerPosition, the MySQL attributes,
    // TblName, PrcName, EnumValues and ObjType. The default is taken as its DefaultText.
    void Assign(const TFldData& Source);
    // The type code for a server field-type number, in the comparison tool's SQL dialect (3 without a tool).
    plat::Byte TypeFromServerType(plat::Integer Code) const;
    // Stores the character set and collation of a character type or a text BLOB (a set number 0 is "NONE");
    // a collation that is "NONE" or names the set is dropped. A computed field keeps the set its expression gave
    // it, so that it can be written where the connection would give another one.
    void SetCharsetCollate(plat::Integer ACharSetId, const std::string& ACharSetName, plat::Integer ACollationId,
                           const std::string& ACollationName);

    // CHAR, VARCHAR, CSTRING and text BLOBs: the types that hold characters of a set.
    bool IsTextType() const;
    // The character set the field's text has on the server: its own, else its database's default (NONE when the
    // collection names none); a field typed by a domain has its domain's. Empty for a type without characters.
    std::string EffectiveCharSet() const;
    // The collation the field's text is ordered by: its own COLLATE, else its domain's, else its set's default,
    // which bears the set's name. Empty for a type without characters and for a computed field.
    std::string EffectiveCollation() const;
    // A computed field whose result is text of a set the script's connection would not give it: written with its
    // type and set, since an untyped expression takes the connection's set from its literals. Not one of a
    // collation other than its set's default: a typed computed column cannot keep that collation, and the column
    // in its expression that gives it gives the set as well.
    bool WritesComputedType() const;

    // The collation the field declares beyond what its type gives: for its own type, a collation other than the
    // set's default (which bears the set's name); for a field typed by a domain, one other than the domain's. A
    // case-insensitive column of a binary domain is this. Empty for a computed field.
    std::string OwnCollation() const;

    // DefaultValue; a double-quoted text becomes a string literal.
    std::string DefaultText() const;
    // The type as written in a script: the domain's name (after TYPE OF), TYPE OF COLUMN, COMPUTED BY, or the
    // type with its sizes and dimensions.
    std::string TypeText() const;
    // The type with its clauses, in the MySQL form for dbMySQL and the InterBase form otherwise.
    std::string FieldDefinition() const;

    std::string Caption() const override;
    std::string GetDefinition() const override;
    void DropDependants() override;
    void AfterDrop() override;
    void CreateDependencies() override;
    void AddCreateDescriptions(TCustomSQLExec& Exec) override;
    // The description of a column or a parameter; empty for a field of neither (a domain's type).
    std::string DescriptionText() const override;
    std::optional<TDataAtStake> DataAtStake(const TObjs& Target, TDataCounter* Counter) const override;
    // TblName and PrcName.
    std::string OwnTable() const override { return TblName; }
    std::string OwnProcedure() const override { return PrcName; }
    std::string GetCreateSQL() const override;
    std::string GetDropSQL() const override;

private:
    // Without a master collection, or when the master's table of the same name has this column.
    bool MasterKeepsColumn() const;
    std::string InterBaseDefinition() const;
    std::string MySQLDefinition() const;
};

} // namespace varenta
