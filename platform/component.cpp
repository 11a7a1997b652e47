// Persistent objects, property tables, components with free notification, handler-list watching.
#include "platform/component.h"

#include <algorithm>

#include "platform/text.h"

namespace plat {

namespace {

[[noreturn]] void ListIndexError(Integer index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Removes p from v, searching from the back: links and children usually go in reverse order of arrival.
bool EraseFromBack(std::vector<TComponent*>& v, const TComponent* p) {
    for (std::size_t i = v.size(); i-- > 0;) {
        if (v[i] == p) {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Room for one more entry, so that a push_back after it cannot fail; grows geometrically.
void GrowForOne(std::vector<TComponent*>& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(8, v.capacity() * 2));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Property tables

std::string_view TEnumInfo::Name(Integer Ordinal) const {
    if (Ordinal < 0 || Ordinal >= Count()) return {};
    return Names[static_cast<std::size_t>(Ordinal)];
}

Integer TEnumInfo::Ordinal(std::string_view AName) const {
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], AName)) return static_cast<Integer>(i);
    return -1;
}

TPropList& TPropList::Add(TPropInfo Info) {
    props_.push_back(std::move(Info));
    return *this;
}

const TPropInfo* TPropList::Find(std::string_view Name) const {
    for (const TPropInfo& p : props_)
        if (SameText(p.Name, Name)) return &p;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(const TPersistent* Source) {
    if (!Source) AssignError(nullptr);
    Source->AssignTo(this);
}

const TPropList& TPersistent::PublishedProperties() const {
    static const TPropList none;
    return none;
}

void TPersistent::DefineProperties(TFiler&) {}

void TPersistent::AssignTo(TPersistent* Dest) const {
    Dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* Source) const {
    std::string from = Source ? Source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

// ---------------------------------------------------------------------------------------------------------
// TComponent

std::size_t TComponent::NameHash::operator()(std::string_view s) const noexcept {
    // FNV-1a over the folded bytes, so names equal under the collation hash alike.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s) {
        h ^= static_cast<unsigned char>(LowCase(c));
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool TComponent::NameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return SameText(a, b);
}

TComponent::TComponent(TComponent* AOwner) {
    // The owner hears of a plain TComponent here: the derived constructors have not run yet.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Partners first, last to first; each partner forgets us before it hears, so a partner that frees other
    // partners from its handler cannot make us call a freed one. Receivers need not search their lists.
    unlinked_ = true;
    while (!partners_.empty()) {
        TComponent* partner = partners_.back();
        partners_.pop_back();
        EraseFromBack(partner->partners_, this);
        // A sibling hears through the owner below, unless the owner is freeing its children (then nobody
        // propagates: telling every sibling of every child would make an owner's destruction quadratic).
        bool viaOwner = owner_ && partner->owner_ == owner_ && !owner_->freeingChildren_;
        if (!viaOwner) partner->Notification(this, opRemove);
    }
    // Children last to first, each leaving from the end, so this is linear in their number.
    freeingChildren_ = true;
    while (!components_.empty()) {
        TComponent* child = components_.back();
        delete child;
        // A child that left some other way must not keep this loop going.
        if (!components_.empty() && components_.back() == child) components_.pop_back();
    }
    if (owner_) {
        if (owner_->freeingChildren_)
            owner_->remove(this);
        else
            owner_->RemoveComponent(this);
    }
}

void TComponent::SetName(const std::string& NewName) {
    if (NewName == name_) return;
    if (owner_) {
        owner_->validateRename(this, NewName);
        if (!name_.empty()) owner_->names_.erase(name_);
        if (!NewName.empty()) owner_->names_.emplace(NewName, this);
    }
    name_ = NewName;
}

TComponent* TComponent::Components(Integer Index) const {
    if (Index < 0 || Index >= ComponentCount()) ListIndexError(Index);
    return components_[static_cast<std::size_t>(Index)];
}

Integer TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    const auto& v = owner_->components_;
    for (std::size_t i = v.size(); i-- > 0;)
        if (v[i] == this) return static_cast<Integer>(i);
    return -1;
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
    if (AName.empty()) return nullptr;
    auto it = names_.find(AName);
    return it == names_.end() ? nullptr : it->second;
}

void TComponent::validateRename(const TComponent* AComponent, std::string_view NewName) const {
    if (NewName.empty()) return;
    TComponent* other = FindComponent(NewName);
    if (other && other != AComponent)
        throw EComponentError("A component named " + std::string(NewName) + " already exists");
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->owner_ == this) return;
    validateRename(nullptr, AComponent->name_);
    GrowForOne(components_);
    if (AComponent->owner_) AComponent->owner_->RemoveComponent(AComponent);
    insert(AComponent);
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->owner_ != this) return;
    Notification(AComponent, opRemove);
    remove(AComponent);
}

void TComponent::insert(TComponent* AComponent) {
    components_.push_back(AComponent);
    if (!AComponent->name_.empty()) names_.emplace(AComponent->name_, AComponent);
    AComponent->owner_ = this;
}

void TComponent::remove(TComponent* AComponent) {
    EraseFromBack(components_, AComponent);
    if (!AComponent->name_.empty()) {
        auto it = names_.find(AComponent->name_);
        if (it != names_.end() && it->second == AComponent) names_.erase(it);
    }
    AComponent->owner_ = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (std::find(partners_.rbegin(), partners_.rend(), AComponent) != partners_.rend()) return;
    GrowForOne(partners_);
    AComponent->partners_.push_back(this);
    partners_.push_back(AComponent);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    removePartner(AComponent);
    AComponent->removePartner(this);
}

void TComponent::removePartner(TComponent* AComponent) {
    EraseFromBack(partners_, AComponent);
}

void TComponent::Destroying() {
    if (state_.Contains(csDestroying)) return;
    state_.Include(csDestroying);
    for (TComponent* child : components_) child->Destroying();
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
    if (Value)
        state_.Include(csDesigning);
    else
        state_.Exclude(csDesigning);
    if (SetChildren)
        for (TComponent* child : components_) child->SetDesigning(Value, true);
}

void TComponent::Loaded() {
    state_.Exclude(csLoading);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent && !AComponent->unlinked_ && EraseFromBack(partners_, AComponent))
        EraseFromBack(AComponent->partners_, this);
    // By index: a receiver may free owned components, which shrinks the list under us.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        TComponent* child = components_[i];
        if (child != AComponent) child->Notification(AComponent, Operation);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Handler lists

class THandlerListBase::Watcher : public TComponent {
public:
    explicit Watcher(THandlerListBase* List) : TComponent(nullptr), list_(List) {}
    ~Watcher() override { Destroying(); }

    THandlerListBase* list_ = nullptr;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && list_) list_->TargetFreed(AComponent);
    }
};

THandlerListBase::THandlerListBase() : watcher_(std::make_unique<Watcher>(this)) {}

THandlerListBase::~THandlerListBase() {
    watcher_->list_ = nullptr;
}

void THandlerListBase::Watch(TObject* Target) {
    if (auto* c = dynamic_cast<TComponent*>(Target)) watcher_->FreeNotification(c);
}

void THandlerListBase::Unwatch(TObject* Target) {
    if (auto* c = dynamic_cast<TComponent*>(Target)) watcher_->RemoveFreeNotification(c);
}

} // namespace plat
