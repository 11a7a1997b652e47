/*
 * Keeps a dataset's ordered list of column definitions, owned through unique_ptr, with lookup by
 * name, and a flag that makes Update ask the dataset to fill the list once until Clear or
 * SetUpdated(false) resets it.
 */
#include "platform/db/field_defs.h"

#include "platform/convert.h"
#include "platform/db/dataset.h"
#include "platform/text.h"

namespace plat {

TFieldDef& TFieldDefs::Add(const std::string& Name, TFieldType DataType, Integer Size, bool Required) {
    if (Find(Name)) DatabaseError(Format(dbmsg::DuplicateFieldName, Name), dataSet_);
    auto def = std::make_unique<TFieldDef>();
    def->Name = Name;
    def->DataType = DataType;
    def->Size = Size;
    def->Required = Required;
    // Taken before push_back, so the first definition gets 1 and the third gets 3.
    def->FieldNo = Count() + 1;
    items_.push_back(std::move(def));
    return *items_.back();
}

void TFieldDefs::Clear() {
    items_.clear();
    updated_ = false;
}

Integer TFieldDefs::IndexOf(std::string_view Name) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i]->Name, Name)) return static_cast<Integer>(i);
    return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view Name) const {
    Integer i = IndexOf(Name);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)].get();
}

void TFieldDefs::Update() {
    if (updated_) return;
    dataSet_->InternalInitFieldDefs();
    updated_ = true;
}

} // namespace plat
