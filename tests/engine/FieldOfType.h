// Test helper: a field description made from a column type as DDL writes it ("NUMERIC(9,2)", "BLOB SUB_TYPE 1").
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model/FldData.h"

namespace vtest {

// The type name is looked up in the engine's own table of type names; arguments in parentheses become Length
// for the character types and Precision and Scale for NUMERIC and DECIMAL. Throws for a name the table lacks.
inline std::unique_ptr<varenta::TFldData> FieldOfType(varenta::TCustomObjs* Objs, const std::string& Text) {
    auto field = std::make_unique<varenta::TFldData>(Objs);
    std::string name = Text;
    std::vector<int> args;
    if (const auto open = Text.find('('); open != std::string::npos) {
        name = Text.substr(0, open);
        std::size_t at = open + 1;
        while (at < Text.size() && Text[at] != ')') {
            std::size_t used = 0;
            args.push_back(std::stoi(Text.substr(at), &used));
            at += used;
            if (at < Text.size() && Text[at] == ',') ++at;
        }
    }
    const std::string blobSubType = "BLOB SUB_TYPE ";
    if (name.rfind(blobSubType, 0) == 0) {
        field->SubType = std::stoi(name.substr(blobSubType.size()));
        name = "BLOB";
    }
    for (int code = 1; code < varenta::FieldTypeNameCount; ++code) {
        if (varenta::FieldTypeName(static_cast<plat::Byte>(code)) == name) {
            field->FieldType = static_cast<plat::Byte>(code);
            break;
        }
    }
    if (field->FieldType == varenta::ftcField) throw std::invalid_argument("no such type: " + Text);
    if (varenta::IsCharTypeCode(field->FieldType) && !args.empty()) field->Length = args[0];
    if (field->FieldType == varenta::ftcNumeric || field->FieldType == varenta::ftcDecimal) {
        if (!args.empty()) field->Precision = args[0];
        if (args.size() > 1) field->Scale = args[1];
    }
    return field;
}

// Gives Field the type that Text names (type code, length, precision, scale, blob sub-type); nothing else changes.
inline void AssignFieldType(varenta::TFldData& Field, const std::string& Text) {
    const auto parsed = FieldOfType(nullptr, Text);
    Field.FieldType = parsed->FieldType;
    Field.Length = parsed->Length;
    Field.Precision = parsed->Precision;
    Field.Scale = parsed->Scale;
    Field.SubType = parsed->SubType;
}

// Storage size of a type as the server keeps it (RDB$FIELD_LENGTH); the comparison compares it and the length
// updates write it.
inline plat::Integer StorageSize(const varenta::TFldData& F) {
    switch (F.FieldType) {
    case varenta::ftcSmallInt:
        return 2;
    case varenta::ftcInteger:
    case varenta::ftcFloat:
    case varenta::ftcDate:
    case varenta::ftcTime:
        return 4;
    case varenta::ftcVarChar:
    case varenta::ftcChar:
        return F.Length;
    case varenta::ftcNumeric:
    case varenta::ftcDecimal:
        return F.Precision <= 4 ? 2 : F.Precision <= 9 ? 4 : 8;
    case varenta::ftcBoolean:
        return 1;
    default:
        return 8;
    }
}

} // namespace vtest
