// TCallBackList: a component holding a list of method pointers that forgets the methods of freed components;
// TNotifyEventList, its form for notify events.
#pragma once

#include "platform/component.h"

namespace varenta {

// Entries are unique by method equality; an entry whose target is a component goes away when that component is
// freed (free notification through the handler list).
template <class Sig> class TCallBackList : public plat::TComponent {
public:
    using Method = plat::TMethod<Sig>;

    explicit TCallBackList(plat::TComponent* AOwner = nullptr) : plat::TComponent(AOwner) {}
    ~TCallBackList() override { Destroying(); }

    // Appends unless an equal entry is listed; an unassigned method is not added.
    void Add(const Method& M) { FItems.Add(M); }
    // Removes the equal entry.
    void Remove(const Method& M) { FItems.Remove(M); }
    // Entry Index, or an unassigned method outside the range.
    Method Item(plat::Integer Index) const {
        if (Index < 0 || Index >= FItems.Count()) return Method();
        return FItems.Items(Index);
    }
    plat::Integer Count() const { return FItems.Count(); }
    // Calls every entry in order; handlers may add and remove entries meanwhile.
    template <class... Args> void Call(Args&&... args) const { FItems(std::forward<Args>(args)...); }

private:
    plat::THandlerList<Sig> FItems;
};

class TNotifyEventList : public TCallBackList<void(plat::TObject* Sender)> {
public:
    using TCallBackList::TCallBackList;
    // Entry Index, or an unassigned event outside the range.
    plat::TNotifyEvent GetEvent(plat::Integer Index) const { return Item(Index); }
};

// Calls every entry from the last to the first with Sender.
inline void CallBackwards(const TNotifyEventList& List, plat::TObject* Sender) {
    for (plat::Integer i = List.Count(); i-- > 0;)
        if (plat::TNotifyEvent e = List.GetEvent(i)) e(Sender);
}

} // namespace varenta
