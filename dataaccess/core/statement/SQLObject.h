// ISQLObject: parameters and columns of a statement or a dataset, by name or index, for code that fills one
// from the other without knowing which it has; and AssignSQLObjectParams, which does that filling.
#pragma once

#include <string>
#include <vector>

#include "platform/base.h"
#include "platform/variant.h"

namespace varenta {

class ISQLObject {
public:
    static constexpr plat::TGUID IID{0xD5087461, 0xCED0, 0x4B7D, {0x94, 0xDD, 0xC1, 0xD2, 0x90, 0x22, 0xBF, 0x83}};

    virtual ~ISQLObject() = default;
    virtual plat::Integer ParamCount() = 0;
    virtual std::string ParamName(plat::Integer Index) = 0;
    virtual plat::Integer FieldsCount() = 0;
    virtual bool FieldExist(const std::string& Name, plat::Integer& Index) = 0;
    // Index is left alone when there is no such parameter.
    virtual bool ParamExist(const std::string& Name, plat::Integer& Index) = 0;
    // Old asks for the value before an edit, where the object keeps one.
    virtual plat::Variant FieldValue(const std::string& Name, bool Old) = 0;
    virtual plat::Variant FieldValueByIndex(plat::Integer Index, bool Old) = 0;
    virtual plat::Variant ParamValue(const std::string& Name) = 0;
    virtual plat::Variant ParamValueByIndex(plat::Integer Index) = 0;
    virtual void SetParamValue(plat::Integer Index, const plat::Variant& Value) = 0;
};

// Every parameter of Target takes the value of the same-named column (else parameter) of each source in turn,
// so a later source wins. "NEW_" is dropped from a name; "OLD_" is dropped and asks for old values. A name no
// source has keeps its value.
void AssignSQLObjectParams(ISQLObject& Target, const std::vector<ISQLObject*>& Sources);

} // namespace varenta
