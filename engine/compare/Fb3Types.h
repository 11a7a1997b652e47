// Which column type changes a Firebird 3 server performs with ALTER COLUMN TYPE and ALTER DOMAIN TYPE.
#pragma once

#include <cstdint>

#include "engine/model/FldData.h"

namespace varenta {

// What becomes of a type change on Firebird 3.
enum class TFb3TypeChange : std::uint8_t {
    // The server performs it and every stored value reads back as before.
    Write,
    // The server refuses the statement.
    Refused,
    // The server performs it, but a stored value can read back changed or not at all ("numeric value is out of
    // range"): the server converts rows only when they are read.
    ChangesValues,
};

// The type descriptor that stands for Field's type: for a field with a domain the FieldData of the domain that
// DomainName finds in the field's own collection (TFldData::Domain), otherwise Field itself, also when the name
// finds none.
const TFldData& ResolvedFieldType(const TFldData& Field);

// Classifies the change of a column (or domain) from the type of From to the type of To, both resolved through
// their domains, as Firebird 3 in dialect 3 treats it.
TFb3TypeChange Fb3ClassifyTypeChange(const TFldData& From, const TFldData& To);

} // namespace varenta
