/*
 * Converts a GUID field between its 16 stored raw bytes and text, and clears the field for empty
 * text or the all-zero GUID.
 */
#include "dataaccess/datasets/GuidField.h"

#include "platform/db/dataset.h"

using namespace plat;

namespace varenta {

std::string TDACGuidField::GetAsString() const {
    TGUID g;
    // When GetData yields nothing, the text is empty rather than the text of a zero GUID.
    if (!GetData(&g)) return {};
    return GUIDToString(g);
}

void TDACGuidField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    TGUID g = StringToGUID(Value);
    SetData(&g);
}

void TDACGuidField::SetAsGuid(const TGUID& Value) {
    if (Value == GUID_NULL)
        Clear();
    else
        SetData(&Value);
}

void TDACGuidField::CheckTypeSize(Integer Value) const {
    if (Value != 16 && Value != 38) DatabaseError(dbmsg::InvalidFieldSize);
}

} // namespace varenta
