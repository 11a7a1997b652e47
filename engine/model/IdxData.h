// TIdxData, one index of a table.
#pragma once

#include <string>

#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "platform/stringlist.h"

namespace varenta {

// Sort order of an index segment (TFldData::SortOrder).
inline constexpr plat::Integer soNone = 0;
inline constexpr plat::Integer soAsc = 1;
inline constexpr plat::Integer soDesc = 2;

class TIdxData : public TDbObj {
public:
    explicit TIdxData(TCustomObjs* AObjs);
    ~TIdxData() override;

    bool Unique = false;
    bool Descending = false;
    // The indexed table.
    std::string TableName;
    // The indexed field names in order; an entry may carry an owned TFldData giving the segment's sort order.
    plat::TStringList Segments{true};
    bool Active = true;
    // ALTER INDEX … ACTIVE or INACTIVE, as Active says.
    std::string ActivitySQL() const;
    // The expression of an expression index; empty for a segment index.
    std::string ComputedBy;
    // Number of segments as read from the server.
    plat::Integer SegmentCount = 0;

    // Appends a segment; a sort order other than soNone gives it a TFldData (owned by the index) that says so.
    void AddSegment(const std::string& FieldName, plat::Integer SortOrder = soNone);

    std::string GetDefinition() const override;
    void DropDependants() override;
};

} // namespace varenta
