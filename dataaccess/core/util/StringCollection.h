// TStringCollection: a table of strings kept column by column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"

namespace varenta {

// Index errors (row or column) raise EListError "List index out of bounds (%d)".
class TStringCollection : public plat::TObject {
public:
    explicit TStringCollection(plat::Integer AColumnCount);

    plat::Integer ColumnCount() const { return static_cast<plat::Integer>(FColumns.size()); }
    plat::Integer Count() const { return FCount; }
    plat::Integer Capacity() const { return FCapacity; }

    // Appends a row of empty strings; the first growth makes room for 128 rows, later ones for half as many
    // again. Answers the new count.
    plat::Integer AddRow();
    // Later rows move up in every column.
    void DeleteRow(plat::Integer Row);
    const std::string& GetString(plat::Integer Column, plat::Integer Row) const;
    void SetString(plat::Integer Column, plat::Integer Row, std::string Value);
    // Length bytes from Buffer; a negative Length reads up to the zero byte.
    void SetStringBuf(plat::Integer Column, plat::Integer Row, const char* Buffer, plat::Integer Length);
    // Frees every string; count and capacity 0.
    void Clear();

private:
    std::string& slot(plat::Integer Column, plat::Integer Row);

    std::vector<std::vector<std::string>> FColumns; // each sized to the capacity
    plat::Integer FCount = 0;
    plat::Integer FCapacity = 0;
};

} // namespace varenta
