// The column-wise string table.
#include "dataaccess/core/util/StringCollection.h"

#include <algorithm>
#include <cstring>

#include "dataaccess/core/util/ListIndex.h"

using namespace plat;

namespace varenta {

TStringCollection::TStringCollection(Integer AColumnCount)
    : FColumns(static_cast<std::size_t>(std::max<Integer>(AColumnCount, 0))) {}

Integer TStringCollection::AddRow() {
    if (FCount == FCapacity) {
        FCapacity = FCapacity == 0 ? 128 : FCapacity + FCapacity / 2;
        for (auto& column : FColumns) column.resize(static_cast<std::size_t>(FCapacity));
    }
    for (auto& column : FColumns) column[static_cast<std::size_t>(FCount)].clear();
    return ++FCount;
}

void TStringCollection::DeleteRow(Integer Row) {
    CheckListIndex(Row, FCount);
    for (auto& column : FColumns) {
        auto first = column.begin() + Row;
        std::move(first + 1, column.begin() + FCount, first);
        column[static_cast<std::size_t>(FCount - 1)] = std::string();
    }
    --FCount;
}

std::string& TStringCollection::slot(Integer Column, Integer Row) {
    CheckListIndex(Column, ColumnCount());
    CheckListIndex(Row, FCount);
    return FColumns[static_cast<std::size_t>(Column)][static_cast<std::size_t>(Row)];
}

const std::string& TStringCollection::GetString(Integer Column, Integer Row) const {
    return const_cast<TStringCollection*>(this)->slot(Column, Row);
}

void TStringCollection::SetString(Integer Column, Integer Row, std::string Value) {
    slot(Column, Row) = std::move(Value);
}

void TStringCollection::SetStringBuf(Integer Column, Integer Row, const char* Buffer, Integer Length) {
    std::string& s = slot(Column, Row);
    if (!Buffer) {
        s.clear();
        return;
    }
    std::size_t n = Length < 0 ? std::strlen(Buffer) : static_cast<std::size_t>(Length);
    s.assign(Buffer, n);
}

void TStringCollection::Clear() {
    for (auto& column : FColumns) std::vector<std::string>().swap(column);
    FCount = 0;
    FCapacity = 0;
}

} // namespace varenta
