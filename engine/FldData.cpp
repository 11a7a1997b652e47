// Typed columns: defaults, the field-type name table.
#include "engine/FldData.h"

#include <array>

namespace varenta {

// Looks the name up by code, so each name's position in the table is its code: code 0 gives "--
// field", and any code at or past Names.size() gives an empty view instead of reading past the
// array.
std::string_view FieldTypeName(plat::Byte Code) {
    // The array holds FieldTypeNameCount + 1 entries so that index 0 and every code up to
    // FieldTypeNameCount have a place; adding a name means keeping that count and this order in
    // step.
    static constexpr std::array<std::string_view, FieldTypeNameCount + 1> Names = {
        "-- field",  "INTEGER",    "BIGINT",   "FLOAT",    "DOUBLE PRECISION", "TINYINT",
        "REAL",      "DOUBLE",     "VARCHAR",  "CHAR",     "LONG VARCHAR",     "DATE",
        "TIME",      "TIMESTAMP",  "BLOB",     "BINARY",   "LONG BINARY",      "NUMERIC",
        "DECIMAL",   "TEXT",       "SMALLINT", "QUAD",     "CSTRING",          "NATIONAL CHAR",
        "MEDIUMINT", "YEAR",       "DATETIME", "TINYBLOB", "MEDIUMBLOB",       "LONGBLOB",
        "TINYTEXT",  "MEDIUMTEXT", "LONGTEXT", "ENUM",     "BOOLEAN",          "#",
    };
    return Code < Names.size() ? Names[Code] : std::string_view{};
}

// True for exactly ftcVarChar, ftcChar and ftcCString; every other code gives false, including
// those whose names also hold text.
bool IsCharTypeCode(plat::Byte Code) {
    return Code == ftcVarChar || Code == ftcChar || Code == ftcCString;
}

// A field starts bare; tables, views, procedures and indices fill in its name and owner after
// construction.
TFldData::TFldData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otField;
    ImageIndex = 0;
}

TFldData::~TFldData() = default;

std::string TFldData::Caption() const {
    return ObjName;
}
std::string TFldData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TFldData::DropDependants() {
    TDbObj::DropDependants();
}
void TFldData::AfterDrop() {
    TDbObj::AfterDrop();
}
void TFldData::CreateDependencies() {
    TDbObj::CreateDependencies();
}
std::string TFldData::GetCreateSQL() const {
    return TDbObj::GetCreateSQL();
}
std::string TFldData::GetDropSQL() const {
    return TDbObj::GetDropSQL();
}

} // namespace varenta
