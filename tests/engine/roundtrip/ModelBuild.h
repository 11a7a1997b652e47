// Small helpers for round-trip builders: they fill a model the way a live read of Firebird 3 fills it, so a
// builder states only what its DDL says.
#pragma once

#include <memory>
#include <string>

#include "engine/DmnData.h"
#include "engine/FldData.h"
#include "engine/Objs.h"
#include "engine/TblData.h"
#include "engine/UdfData.h"

namespace vtest::build {

// Server field-type numbers (RDB$FIELD_TYPE).
inline constexpr int kSmallInt = 7;
inline constexpr int kInteger = 8;
inline constexpr int kFloat = 10;
inline constexpr int kDate = 12;
inline constexpr int kTime = 13;
inline constexpr int kChar = 14;
inline constexpr int kBigInt = 16;
inline constexpr int kBoolean = 23;
inline constexpr int kDouble = 27;
inline constexpr int kTimeStamp = 35;
inline constexpr int kVarChar = 37;
inline constexpr int kBlob = 261;

// A table as the reader adds it: its name and, when there is one, its description.
inline varenta::TTblData* Table(varenta::TObjs& model, const std::string& name, const std::string& description = {}) {
    auto table = std::make_unique<varenta::TTblData>(&model);
    table->ObjName = name;
    if (!description.empty()) table->SetDescription(description);
    varenta::TTblData* raw = table.get();
    model.Tbl.AddObject(name, table.release());
    return raw;
}

// A column appended in read order: positions, server type and the type code the reader derives from it,
// storage size, and for character types the length and the character set (its default collation dropped).
inline varenta::TFldData* Column(varenta::TTblData* table, const std::string& name, int serverType, int size,
                                 int charLength = 0, const std::string& charset = {}, int charsetId = 0) {
    varenta::TFldData* field = table->AddField(name);
    field->Position = table->FieldCount() - 1;
    field->ServerPosition = field->Position;
    field->ServerType = serverType;
    field->FieldType = varenta::TypeFromServerType(serverType, 3);
    field->FieldSize = size;
    field->Length = charLength;
    if (!charset.empty()) field->SetCharsetCollate(charsetId, charset, 0, charset);
    return field;
}

inline varenta::TFldData* Integer(varenta::TTblData* table, const std::string& name) {
    return Column(table, name, kInteger, 4);
}

// VARCHAR(n) in UTF8, four bytes a character.
inline varenta::TFldData* VarCharUtf8(varenta::TTblData* table, const std::string& name, int length) {
    return Column(table, name, kVarChar, length * 4, length, "UTF8", 4);
}

// CHAR(n) in UTF8.
inline varenta::TFldData* CharUtf8(varenta::TTblData* table, const std::string& name, int length) {
    return Column(table, name, kChar, length * 4, length, "UTF8", 4);
}

// NUMERIC(p,s) in dialect 3: stored as SMALLINT, INTEGER or BIGINT by precision, sub type 1, negative scale; the
// reader turns it back into NUMERIC with a positive scale.
inline varenta::TFldData* Numeric(varenta::TTblData* table, const std::string& name, int precision, int scale) {
    const int serverType = precision <= 4 ? kSmallInt : precision <= 9 ? kInteger : kBigInt;
    varenta::TFldData* field = Column(table, name, serverType,
                                      serverType == kSmallInt  ? 2
                                      : serverType == kInteger ? 4
                                                               : 8);
    field->FieldType = varenta::ftcNumeric;
    field->SubType = 1;
    field->Precision = precision;
    field->Scale = scale;
    return field;
}

// BLOB SUB_TYPE TEXT in UTF8 with the default segment size.
inline varenta::TFldData* TextBlobUtf8(varenta::TTblData* table, const std::string& name) {
    varenta::TFldData* field = Column(table, name, kBlob, 8);
    field->SubType = 1;
    field->SegmentSize = 80;
    field->SetCharsetCollate(4, "UTF8", 0, "UTF8");
    return field;
}

// NOT NULL, a default as the reader strips it (the literal without the word DEFAULT), a description.
inline varenta::TFldData* NotNull(varenta::TFldData* field) {
    field->Nullable = false;
    return field;
}
inline varenta::TFldData* Default(varenta::TFldData* field, const std::string& value) {
    field->DefaultValue = value;
    return field;
}
inline varenta::TFldData* Described(varenta::TFldData* field, const std::string& description) {
    field->SetDescription(description);
    return field;
}

// A domain as the reader adds it, its type descriptor filled like a column's (server type, type code, storage size,
// character length and set). The attributes follow with the field helpers on FieldData: NotNull, Default, Check.
inline varenta::TDmnData* Domain(varenta::TObjs& model, const std::string& name, int serverType, int size,
                                 int charLength = 0, const std::string& charset = {}, int charsetId = 0) {
    auto domain = std::make_unique<varenta::TDmnData>(&model);
    domain->ObjName = name;
    varenta::TFldData* type = domain->FieldData.get();
    type->ServerType = serverType;
    type->FieldType = varenta::TypeFromServerType(serverType, 3);
    type->FieldSize = size;
    type->Length = charLength;
    if (!charset.empty()) type->SetCharsetCollate(charsetId, charset, 0, charset);
    varenta::TDmnData* raw = domain.get();
    model.Dmn.AddObject(name, domain.release());
    return raw;
}

// A VARCHAR(n) domain in UTF8.
inline varenta::TDmnData* VarCharDomainUtf8(varenta::TObjs& model, const std::string& name, int length) {
    return Domain(model, name, kVarChar, length * 4, length, "UTF8", 4);
}

// The check of a domain as the reader strips it: the text after the word CHECK, e.g. "(VALUE > 0)".
inline varenta::TFldData* Check(varenta::TFldData* field, const std::string& check) {
    field->Check = check;
    return field;
}

// A column typed by a domain (added after every domain of the model): type code '#', the domain's name and
// position, its type read through the domain, and the domain's default when the column has none of its own.
inline varenta::TFldData* DomainColumn(varenta::TObjs& model, varenta::TTblData* table, const std::string& name,
                                       const std::string& domainName, const std::string& ownDefault = {}) {
    const varenta::TDmnData* domain = model.FindDomain(domainName);
    const varenta::TFldData& type = *domain->FieldData;
    varenta::TFldData* field = Column(table, name, type.ServerType, type.FieldSize, type.Length);
    field->CharSet = type.CharSet;
    field->CharSetId = type.CharSetId;
    field->FieldType = varenta::ftcDomain;
    field->DomainName = domain->ObjName;
    field->DomainIndex = model.Dmn.IndexOf(domain->ObjName);
    field->DefaultValue = ownDefault.empty() ? type.DefaultValue : ownDefault;
    return field;
}

// An external function as the reader adds it; arguments and result follow with Argument and Returns.
inline varenta::TUdfData* Function(varenta::TObjs& model, const std::string& name, const std::string& entryPoint,
                                   const std::string& module) {
    auto udf = std::make_unique<varenta::TUdfData>(&model);
    udf->ObjName = name;
    udf->EntryPoint = entryPoint;
    udf->ModuleName = module;
    varenta::TUdfData* raw = udf.get();
    model.Udf.AddObject(name, udf.release());
    return raw;
}

// Fills an argument or result descriptor from a server type and size (no character types here).
inline varenta::TFldData* FunctionType(varenta::TFldData* field, int serverType, int size) {
    field->ServerType = serverType;
    field->FieldType = varenta::TypeFromServerType(serverType, 3);
    field->FieldSize = size;
    return field;
}

// An argument passed by reference (the reader gives arguments no name).
inline varenta::TFldData* Argument(varenta::TUdfData* udf, int serverType, int size) {
    return FunctionType(udf->AddArgument({}), serverType, size);
}

// The result, returned by value.
inline varenta::TFldData* ReturnsByValue(varenta::TUdfData* udf, int serverType, int size) {
    varenta::TFldData* result = FunctionType(udf->Result.get(), serverType, size);
    result->ByValue = true;
    return result;
}

} // namespace vtest::build
