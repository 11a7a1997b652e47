// The column steps the table phases share with the domain phases: the type change of one column and the removal
// of the keys that would block it.
#pragma once

#include <string>

namespace varenta {

class TVarenta;
class TFldData;

// Writes the change of the target column TF of Table into the type of the master field F: nothing when the type
// texts are equal; a comment and a warning when the change cannot be written (BLOB columns, shorter character
// lengths, and on Firebird 3 every change the server refuses or that alters stored values); otherwise TF's
// dependants and, on Firebird 3, the keys on the column are dropped and "ALTER TABLE ... ALTER COLUMN ... TYPE"
// follows with its warning. Returns true when the ALTER statement was written.
bool AlterColumnType(TVarenta& Tool, const std::string& Table, TFldData& F, TFldData& TF);

// Drops, through their own drop steps, the target's keys that make the server refuse a type change of
// Table.Field: first the foreign keys on the column or referencing it, then the primary and unique keys on it.
// Names are compared ignoring case; constraints already dropped are left alone.
void DropKeysOnColumn(TVarenta& Tool, const std::string& Table, const std::string& Field);

} // namespace varenta
