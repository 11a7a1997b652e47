// The walks over the model's name lists that every room uses: the objects of one kind in list order, a test of
// them, a copy of them, one by name, and the entries of a dependency list.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "engine/model/DbObj.h"
#include "platform/stringlist.h"

namespace varenta {

// The objects of a list that are Ts, in list order, for a range-for. The count is read again on each step, so a
// body may add to the list it walks; null objects and objects of other kinds are passed over.
template <class T> class TEach {
public:
    class iterator {
    public:
        iterator(const plat::TStringList& List, plat::Integer Index) : list_(&List), index_(Index) { Settle(); }
        T* operator*() const { return current_; }
        iterator& operator++() {
            ++index_;
            Settle();
            return *this;
        }
        bool operator==(std::default_sentinel_t) const { return index_ >= list_->Count(); }

    private:
        void Settle() {
            current_ = nullptr;
            for (; index_ < list_->Count(); ++index_)
                if ((current_ = list_->ObjectAs<T>(index_))) return;
        }
        const plat::TStringList* list_;
        plat::Integer index_;
        T* current_ = nullptr;
    };

    explicit TEach(const plat::TStringList& List) : list_(List) {}
    iterator begin() const { return iterator(list_, 0); }
    std::default_sentinel_t end() const { return {}; }

private:
    const plat::TStringList& list_;
};

template <class T> TEach<T> Each(const plat::TStringList& List) {
    return TEach<T>(List);
}

// The entries of a dependency list (UseIn or UseOf), in list order.
inline TEach<TDependObj> Entries(const plat::TStringList& DependList) {
    return TEach<TDependObj>(DependList);
}

// Some entry of a dependency list passes Test.
template <class Fn> bool AnyEntry(const plat::TStringList& DependList, Fn&& Test) {
    for (TDependObj* e : Entries(DependList))
        if (Test(*e)) return true;
    return false;
}

// Some T of a list passes Test.
template <class T, class Fn> bool AnyOf(const plat::TStringList& List, Fn&& Test) {
    for (T* obj : Each<T>(List))
        if (Test(*obj)) return true;
    return false;
}

// The objects of a list that are Ts, as a copy: for steps that may reorder or remove entries of the list.
template <class T> std::vector<T*> CopyOf(const plat::TStringList& List) {
    std::vector<T*> out;
    out.reserve(static_cast<std::size_t>(List.Count()));
    for (T* obj : Each<T>(List)) out.push_back(obj);
    return out;
}

// The T a sorted list holds under Name; nil when the name is absent or its object is of another kind.
template <class T> T* FindIn(const plat::TStringList& List, const std::string& Name) {
    plat::Integer i = -1;
    if (!List.Find(Name, i)) return nullptr;
    return dynamic_cast<T*>(List.Objects(i));
}

} // namespace varenta
