/*
 * Manages a statement's owned parameter list: CreateParam appends and returns the new entry, name
 * lookups scan case-insensitively in creation order, and Assign replaces the whole list with deep
 * copies.
 */
#include "platform/db/params.h"

#include "platform/convert.h"
#include "platform/text.h"

namespace plat {

TParam& TParams::CreateParam(TFieldType DataType, const std::string& Name, TParamType ParamType) {
    auto p = std::make_unique<TParam>();
    p->Name = Name;
    p->DataType = DataType;
    p->ParamType = ParamType;
    items_.push_back(std::move(p));
    return *items_.back();
}

TParam* TParams::FindParam(std::string_view Name) const {
    for (const auto& p : items_)
        if (SameText(p->Name, Name)) return p.get();
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view Name) const {
    TParam* p = FindParam(Name);
    if (!p) DatabaseError(Format(dbmsg::ParameterNotFound, Name));
    return *p;
}

void TParams::Assign(const TParams& Source) {
    if (&Source == this) return;
    // The copies are built aside first, so a copy that throws leaves this list as it was.
    std::vector<std::unique_ptr<TParam>> copy;
    copy.reserve(Source.items_.size());
    for (const auto& p : Source.items_) copy.push_back(std::make_unique<TParam>(*p));
    items_ = std::move(copy);
}

} // namespace plat
