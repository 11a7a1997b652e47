// TSparseStringList: a string list member that most objects leave empty. One word until the first change, where a
// TStringList is five; it reads as a const TStringList& wherever one is expected.
#pragma once

#include <memory>
#include <string>

#include "platform/stringlist.h"

namespace plat {

// Reading never makes the list: an empty member reads as an empty list. List() makes it, for the callers that
// change it through a TStringList&.
template <bool OwnsObjects = false> class TSparseStringList {
public:
    TSparseStringList() = default;
    TSparseStringList(const TSparseStringList&) = delete;
    TSparseStringList& operator=(const TSparseStringList&) = delete;

    const TStringList& operator*() const { return list_ ? *list_ : Empty(); }
    operator const TStringList&() const { return **this; }
    TStringList& List() {
        if (!list_) list_ = std::make_unique<TStringList>(OwnsObjects);
        return *list_;
    }

    Integer Count() const { return list_ ? list_->Count() : 0; }
    const std::string& Strings(Integer Index) const { return (**this).Strings(Index); }
    const std::string& operator[](Integer Index) const { return Strings(Index); }
    TObject* Objects(Integer Index) const { return (**this).Objects(Index); }
    template <class T> T* ObjectAs(Integer Index) const { return (**this).template ObjectAs<T>(Index); }
    Integer IndexOf(std::string_view S) const { return (**this).IndexOf(S); }
    Integer IndexOfObject(const TObject* AObject) const { return (**this).IndexOfObject(AObject); }
    std::string Text() const { return (**this).Text(); }

    Integer Add(std::string S) { return List().Add(std::move(S)); }
    Integer AddObject(std::string S, TObject* AObject) { return List().AddObject(std::move(S), AObject); }
    // Out of range on an empty member raises as on an empty list.
    void Delete(Integer Index) { List().Delete(Index); }
    // Frees the list, and with it its owned objects.
    void Clear() { list_.reset(); }

private:
    static const TStringList& Empty() {
        static const TStringList empty;
        return empty;
    }

    std::unique_ptr<TStringList> list_;
};

} // namespace plat
