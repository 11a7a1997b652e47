// Small helpers for round-trip builders: they fill a model the way a live read of Firebird 3 fills it, so a
// builder states only what its DDL says.
#pragma once

#include <memory>
#include <string>

#include "engine/FldData.h"
#include "engine/Objs.h"
#include "engine/TblData.h"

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

// CHAR(n) or VARCHAR(n) in WIN1252, one byte a character.
inline varenta::TFldData* Win1252(varenta::TTblData* table, const std::string& name, int serverType, int length) {
    return Column(table, name, serverType, length, length, "WIN1252", 53);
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

} // namespace vtest::build
