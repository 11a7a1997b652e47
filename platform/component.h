// Persistent objects with property tables, components with owners and free notification, handler lists.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/base.h"
#include "platform/variant.h"

namespace plat {

class TFiler;
class TReader;
class TWriter;
class TPersistent;
class TComponent;

// ---------------------------------------------------------------------------------------------------------
// Property tables

// Value names of an enumeration or of a set's element type: Names[i] is ordinal i.
struct TEnumInfo {
    std::string TypeName;
    std::vector<std::string> Names;

    Integer Count() const { return static_cast<Integer>(Names.size()); }
    // "" outside 0..Count-1.
    std::string_view Name(Integer Ordinal) const;
    // Case-insensitive; -1 when absent.
    Integer Ordinal(std::string_view Name) const;
};

enum class TPropKind : std::uint8_t { Integer, Int64, Boolean, Enum, Set, String, Float, Object, Component };

// One published property. Values travel as Variants: Integer varInteger, Int64 varInt64, Boolean varBoolean,
// Enum the ordinal and Set the bits as varInteger, String varString, Float varDouble. Object and Component
// properties are reached through Object; a Component link is set through SetObject.
struct TPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::Integer;
    const TEnumInfo* Enum = nullptr;
    std::function<Variant(const TPersistent&)> Get;
    std::function<void(TPersistent&, const Variant&)> Set;
    std::function<TPersistent*(TPersistent&)> Object;
    std::function<void(TPersistent&, TPersistent*)> SetObject;
    std::optional<Int64> Default;
    std::function<bool(const TPersistent&)> Stored; // empty: always stored

    bool IsStored(const TPersistent& Instance) const { return !Stored || Stored(Instance); }
};

namespace detail {
template <class C, class G> decltype(auto) PropRead(const G& get, const C& obj) {
    return std::invoke(get, obj);
}
template <class C, class S, class V> void PropWrite(const S& set, C& obj, V&& value) {
    if constexpr (std::is_member_object_pointer_v<S>)
        obj.*set = std::forward<V>(value);
    else
        std::invoke(set, obj, std::forward<V>(value));
}
template <class C, class G> using PropValue = std::remove_cvref_t<std::invoke_result_t<const G&, const C&>>;
} // namespace detail

// The published properties of a class, base class first, in declaration order. A class builds its table once:
//
//   const TPropList& PublishedProperties() const override {
//       static const TPropList props = TPropList::Inherit(TBase::PublishedProperties())
//           .Int<TFoo>("Level", &TFoo::Level, &TFoo::SetLevel, 0)
//           .Enum<TFoo>("Mode", ModeInfo(), &TFoo::FMode, &TFoo::FMode);
//       return props;
//   }
//
// Getters are member functions, data members or callables taking const C&; setters are member functions, data
// members or callables taking (C&, value).
class TPropList {
public:
    TPropList() = default;
    static TPropList Inherit(const TPropList& Base) { return Base; }

    TPropList& Add(TPropInfo Info);

    template <class C, class G, class S>
    TPropList& Int(std::string Name, G Getter, S Setter, std::optional<plat::Int64> Default = std::nullopt) {
        return Add(Make<C>(
            std::move(Name), TPropKind::Integer, nullptr, Default,
            [Getter](const C& o) { return Variant(static_cast<Integer>(detail::PropRead(Getter, o))); },
            [Setter](C& o, const Variant& v) { detail::PropWrite(Setter, o, v.AsInteger()); }));
    }
    template <class C, class G, class S>
    TPropList& BigInt(std::string Name, G Getter, S Setter, std::optional<plat::Int64> Default = std::nullopt) {
        return Add(Make<C>(
            std::move(Name), TPropKind::Int64, nullptr, Default,
            [Getter](const C& o) { return Variant(static_cast<plat::Int64>(detail::PropRead(Getter, o))); },
            [Setter](C& o, const Variant& v) { detail::PropWrite(Setter, o, v.AsInt64()); }));
    }
    template <class C, class G, class S>
    TPropList& Bool(std::string Name, G Getter, S Setter, std::optional<bool> Default = std::nullopt) {
        std::optional<plat::Int64> def;
        if (Default) def = *Default ? 1 : 0;
        return Add(Make<C>(
            std::move(Name), TPropKind::Boolean, nullptr, def,
            [Getter](const C& o) { return Variant(static_cast<bool>(detail::PropRead(Getter, o))); },
            [Setter](C& o, const Variant& v) { detail::PropWrite(Setter, o, v.AsBoolean()); }));
    }
    // E is an enumeration; Default is its ordinal.
    template <class C, class G, class S>
    TPropList& Enum(std::string Name, const TEnumInfo& Info, G Getter, S Setter,
                    std::optional<plat::Int64> Default = std::nullopt) {
        using E = detail::PropValue<C, G>;
        return Add(Make<C>(
            std::move(Name), TPropKind::Enum, &Info, Default,
            [Getter](const C& o) { return Variant(static_cast<Integer>(detail::PropRead(Getter, o))); },
            [Setter](C& o, const Variant& v) { detail::PropWrite(Setter, o, static_cast<E>(v.AsInteger())); }));
    }
    // The value is a TSet; Info names its elements; Default is the bits.
    template <class C, class G, class S>
    TPropList& Set(std::string Name, const TEnumInfo& Info, G Getter, S Setter,
                   std::optional<plat::Int64> Default = std::nullopt) {
        using T = detail::PropValue<C, G>;
        return Add(Make<C>(
            std::move(Name), TPropKind::Set, &Info, Default,
            [Getter](const C& o) { return Variant(static_cast<Integer>(detail::PropRead(Getter, o).ToBits())); },
            [Setter](C& o, const Variant& v) {
                detail::PropWrite(Setter, o, T::FromBits(static_cast<std::uint32_t>(v.AsInteger())));
            }));
    }
    template <class C, class G, class S> TPropList& Str(std::string Name, G Getter, S Setter) {
        return Add(Make<C>(
            std::move(Name), TPropKind::String, nullptr, std::nullopt,
            [Getter](const C& o) { return Variant(std::string(detail::PropRead(Getter, o))); },
            [Setter](C& o, const Variant& v) { detail::PropWrite(Setter, o, v.AsString()); }));
    }
    template <class C, class G, class S> TPropList& Float(std::string Name, G Getter, S Setter) {
        return Add(Make<C>(
            std::move(Name), TPropKind::Float, nullptr, std::nullopt,
            [Getter](const C& o) { return Variant(static_cast<double>(detail::PropRead(Getter, o))); },
            [Setter](C& o, const Variant& v) {
                using V = detail::PropValue<C, G>;
                detail::PropWrite(Setter, o, static_cast<V>(v.AsDouble()));
            }));
    }
    // A nested persistent object owned by the instance (saved under "Name.").
    template <class C, class G> TPropList& Object(std::string Name, G Getter) {
        TPropInfo info;
        info.Name = std::move(Name);
        info.Kind = TPropKind::Object;
        info.Object = [Getter](TPersistent& o) -> TPersistent* {
            return toPersistent(detail::PropRead(Getter, static_cast<const C&>(o)));
        };
        return Add(std::move(info));
    }
    // A link to a component that someone else owns; S takes the target type's pointer (or TComponent*).
    template <class C, class G, class S> TPropList& Component(std::string Name, G Getter, S Setter) {
        using Ptr = detail::PropValue<C, G>;
        TPropInfo info;
        info.Name = std::move(Name);
        info.Kind = TPropKind::Component;
        info.Object = [Getter](TPersistent& o) -> TPersistent* {
            return toPersistent(detail::PropRead(Getter, static_cast<const C&>(o)));
        };
        info.SetObject = [Setter](TPersistent& o, TPersistent* target) {
            auto* typed = dynamic_cast<Ptr>(target);
            if (target && !typed) throw EInvalidCast();
            detail::PropWrite(Setter, static_cast<C&>(o), typed);
        };
        return Add(std::move(info));
    }
    // Marks the last added property as stored only when Fn says so.
    template <class C, class F> TPropList& StoredWhen(F Fn) {
        if (!props_.empty())
            props_.back().Stored = [Fn](const TPersistent& o) { return std::invoke(Fn, static_cast<const C&>(o)); };
        return *this;
    }

    Integer Count() const { return static_cast<Integer>(props_.size()); }
    const TPropInfo& operator[](Integer Index) const { return props_[static_cast<std::size_t>(Index)]; }
    std::vector<TPropInfo>::const_iterator begin() const { return props_.begin(); }
    std::vector<TPropInfo>::const_iterator end() const { return props_.end(); }
    // Case-insensitive; nullptr when absent.
    const TPropInfo* Find(std::string_view Name) const;

private:
    template <class T> static TPersistent* toPersistent(T* p) { return p; }
    template <class T> static TPersistent* toPersistent(const T* p) { return const_cast<T*>(p); }

    template <class C, class GetFn, class SetFn>
    static TPropInfo Make(std::string Name, TPropKind Kind, const TEnumInfo* Info, std::optional<plat::Int64> Default,
                          GetFn get, SetFn set) {
        static_assert(std::is_base_of_v<TPersistent, C>, "properties belong to TPersistent descendants");
        TPropInfo info;
        info.Name = std::move(Name);
        info.Kind = Kind;
        info.Enum = Info;
        info.Default = Default;
        info.Get = [get](const TPersistent& o) { return get(static_cast<const C&>(o)); };
        info.Set = [set](TPersistent& o, const Variant& v) { set(static_cast<C&>(o), v); };
        return info;
    }

    std::vector<TPropInfo> props_;
};

// ---------------------------------------------------------------------------------------------------------
// TPersistent

class TPersistent : public TObject {
public:
    // Default: Source->AssignTo(this); a null source raises "Cannot assign a nil to a <class>".
    virtual void Assign(const TPersistent* Source);
    // Base class first, declaration order; TPersistent has none.
    virtual const TPropList& PublishedProperties() const;
    // Extra stream properties; none by default.
    virtual void DefineProperties(TFiler& Filer);

protected:
    // Default: EConvertError "Cannot assign a <this class> to a <Dest class>"; Dest is left unchanged.
    virtual void AssignTo(TPersistent* Dest) const;
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// ---------------------------------------------------------------------------------------------------------
// TComponent

enum class TComponentStateItem : std::uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using enum TComponentStateItem;
using TComponentState = TSet<TComponentStateItem, 5>;

enum class TOperation : std::uint8_t { opInsert, opRemove };
using enum TOperation;

// A component may have an owner, which frees it (children last to first). Links between components are raw
// pointers kept valid by free notification: A.FreeNotification(B) tells each when the other goes, once. Register
// every link, also one to a sibling: while an owner frees its children, only registered partners hear of each
// (telling every sibling would make that quadratic); otherwise a sibling's removal reaches the others through
// the owner. Every derived destructor starts with Destroying(); a notification about a component being
// destroyed may only compare its pointer.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // A name a sibling uses (case-insensitive) raises EComponentError "A component named %s already exists";
    // "" is always allowed.
    virtual void SetName(const std::string& NewName);

    Integer ComponentCount() const { return static_cast<Integer>(components_.size()); }
    // Index outside 0..ComponentCount-1 raises EListError "List index out of bounds (%d)".
    TComponent* Components(Integer Index) const;
    // Position in the owner's list, -1 without owner.
    Integer ComponentIndex() const;
    // Owned component by name, case-insensitive; nullptr for "" or when absent.
    TComponent* FindComponent(std::string_view AName) const;
    // Takes AComponent from its former owner; a clashing name raises EComponentError and changes nothing.
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    TComponentState ComponentState() const { return state_; }
    // Sets csDestroying here and on every owned component.
    void Destroying();
    void SetDesigning(bool Value, bool SetChildren = true);
    // Runs after a stream was read into the component; clears csLoading.
    virtual void Loaded();

protected:
    // opInsert after a component joined this owner; opRemove when one leaves it or a partner goes. The default
    // drops a removed component from the partner list and passes the call to every owned component.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // For the stream reader and writer: csLoading, csReading, csWriting.
    void SetComponentState(TComponentState State) { state_ = State; }
    void IncludeState(TComponentStateItem Item) { state_.Include(Item); }
    void ExcludeState(TComponentStateItem Item) { state_.Exclude(Item); }

private:
    friend class TReader;
    friend class TWriter;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    void insert(TComponent* AComponent);
    void remove(TComponent* AComponent);
    void removePartner(TComponent* AComponent);
    void validateRename(const TComponent* AComponent, std::string_view NewName) const;

    TComponent* owner_ = nullptr;
    std::string name_;
    TComponentState state_;
    std::vector<TComponent*> components_;
    std::unordered_map<std::string, TComponent*, NameHash, NameEqual> names_; // named owned components
    std::vector<TComponent*> partners_;                                       // free-notification links
    bool freeingChildren_ = false;
    bool unlinked_ = false; // being destroyed: no longer in any partner's list
};

// ---------------------------------------------------------------------------------------------------------
// Handler lists

// The part of a handler list that watches component targets through free notification.
class THandlerListBase {
public:
    THandlerListBase(const THandlerListBase&) = delete;
    THandlerListBase& operator=(const THandlerListBase&) = delete;

protected:
    THandlerListBase();
    ~THandlerListBase();

    // Target is a handler's Data(); only components are watched.
    void Watch(TObject* Target);
    void Unwatch(TObject* Target);
    // A watched component is being destroyed: drop every entry bound to it (compare the pointer only).
    virtual void TargetFreed(const TObject* Target) = 0;

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
};

// Events with several listeners. Entries are unique by TMethod equality; an entry whose target is a component
// goes away when that component is destroyed.
template <class Sig> class THandlerList : private THandlerListBase {
public:
    using Handler = TMethod<Sig>;

    THandlerList() = default;
    ~THandlerList() = default;

    // False for an unassigned handler or one already listed.
    bool Add(const Handler& H) {
        if (!H || IndexOf(H) >= 0) return false;
        items_.push_back(H);
        try {
            Watch(H.Data());
        } catch (...) {
            items_.pop_back();
            throw;
        }
        return true;
    }
    bool Remove(const Handler& H) {
        Integer i = IndexOf(H);
        if (i < 0) return false;
        TObject* target = H.Data();
        items_.erase(items_.begin() + i);
        if (target && !Targets(target)) Unwatch(target);
        return true;
    }
    void Clear() {
        std::vector<Handler> old;
        old.swap(items_);
        for (const Handler& h : old)
            if (h.Data()) Unwatch(h.Data());
    }
    Integer IndexOf(const Handler& H) const {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == H) return static_cast<Integer>(i);
        return -1;
    }
    Integer Count() const { return static_cast<Integer>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    const Handler& Items(Integer Index) const { return items_.at(static_cast<std::size_t>(Index)); }

    // Fires every handler in order. Handlers may add and remove entries, or free targets, while this runs: each
    // handler listed when the call began runs if it is still listed when its turn comes.
    template <class... Args> void operator()(Args&&... args) const {
        std::vector<Handler> snapshot = items_;
        for (const Handler& h : snapshot)
            if (IndexOf(h) >= 0) h(args...);
    }

private:
    bool Targets(const TObject* Target) const {
        for (const Handler& h : items_)
            if (h.Data() == Target) return true;
        return false;
    }
    void TargetFreed(const TObject* Target) override {
        std::erase_if(items_, [Target](const Handler& h) { return h.Data() == Target; });
    }

    std::vector<Handler> items_;
};

} // namespace plat
