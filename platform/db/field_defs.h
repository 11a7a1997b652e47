// TFieldDefs and TFieldDef: the columns a dataset declares before its fields are made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/db_types.h"

namespace plat {

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    Integer Size = 0;
    Integer Precision = 0;
    bool Required = false;
    Integer FieldNo = 0;
    bool InternalCalcField = false;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* DataSet) : dataSet_(DataSet) {}

    // FieldNo is the position from 1; a second definition of a name raises "Duplicate field name '%s'".
    TFieldDef& Add(const std::string& Name, TFieldType DataType, Integer Size = 0, bool Required = false);
    void Clear();
    Integer Count() const { return static_cast<Integer>(items_.size()); }
    TFieldDef& Items(Integer Index) const { return *items_.at(static_cast<std::size_t>(Index)); }
    Integer IndexOf(std::string_view Name) const;
    TFieldDef* Find(std::string_view Name) const;
    void BeginUpdate() { ++updating_; }
    void EndUpdate() {
        if (updating_ > 0) --updating_;
    }
    bool Updated() const { return updated_; }
    void SetUpdated(bool Value) { updated_ = Value; }
    // Asks the dataset for its definitions when they are not up to date.
    void Update();

private:
    TDataSet* dataSet_;
    std::vector<std::unique_ptr<TFieldDef>> items_;
    Integer updating_ = 0;
    bool updated_ = false;
};

} // namespace plat
