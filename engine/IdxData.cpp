// Indices: the data model and its segment list.
#include "engine/IdxData.h"

#include <memory>

namespace varenta {

TIdxData::TIdxData(TCustomObjs* AObjs) : TDbObj(AObjs) {
    ObjType = otIndex;
    ImageIndex = 8;
}

TIdxData::~TIdxData() = default;

// A segment without a sort order is stored as a bare name; only an ordered segment gets an
// attached field that carries the index's TableName and that order.
void TIdxData::AddSegment(const std::string& FieldName, plat::Integer SortOrder) {
    if (SortOrder == soNone) {
        Segments.Add(FieldName);
        return;
    }
    // The unique_ptr holds the new field until AddObject has stored the pointer, so a throw from
    // AddObject frees it; release then leaves it with the list.
    auto fld = std::make_unique<TFldData>(Objs);
    fld->ObjName = FieldName;
    fld->TblName = TableName;
    fld->SortOrder = SortOrder;
    Segments.AddObject(FieldName, fld.get());
    fld.release();
}

std::string TIdxData::GetDefinition() const {
    return TDbObj::GetDefinition();
}
void TIdxData::DropDependants() {
    TDbObj::DropDependants();
}

} // namespace varenta
