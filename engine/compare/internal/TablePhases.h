// The key drops the table phases share with the domain phases: a type change of a column, or of the domain that
// types it, needs the keys on the column out of the way first.
#pragma once

#include <string>

namespace varenta {

class TVarenta;

// Drops, through their own drop steps, the target's keys that make the server refuse a type change of
// Table.Field: first the foreign keys on the column or referencing it, then the primary and unique keys on it.
// Names are compared ignoring case; constraints already dropped are left alone.
void DropKeysOnColumn(TVarenta& Tool, const std::string& Table, const std::string& Field);

} // namespace varenta
