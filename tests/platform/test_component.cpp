// Persistent objects, property tables, components (owners, names, free notification, destruction order),
// events and handler lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "tests/support/Expect.h"

using namespace plat;
using vtest::MessageOf;

namespace {

// ---------------------------------------------------------------------------------------------------------
// Persistent classes with property tables

enum class TLevelMode : std::uint8_t { lmLow, lmMid, lmHigh };
using TLevelModes = TSet<TLevelMode, 3>;

// The table is a function-local static, so every call returns the same object; the property test
// compares the Mode entry's Enum pointer with this address, and names are listed in ordinal order
// 0, 1, 2.
const TEnumInfo& LevelModeInfo() {
    static const TEnumInfo info{"TLevelMode", {"lmLow", "lmMid", "lmHigh"}};
    return info;
}

class TOptions : public TPersistent {
public:
    // 3 matches the default given to the Level property, so a fresh object holds its default.
    Integer Level = 3;
    bool Verbose = false;
    TLevelMode Mode = TLevelMode::lmMid;
    TLevelModes Modes;
    std::string Title;
    double Ratio = 0;
    Int64 Big = 0;

    // The Int property is wired to this getter and setter, not to the field, to show accessor
    // methods work as well as member pointers.
    Integer GetLevel() const { return Level; }
    void SetLevel(Integer v) { Level = v; }

    const TPropList& PublishedProperties() const override {
        // Built once per program; Inherit starts from the base table, so base entries come first,
        // and StoredWhen applies to Title, the entry just added. Mode's default 1 is the ordinal
        // of lmMid.
        static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                           .Int<TOptions>("Level", &TOptions::GetLevel, &TOptions::SetLevel, 3)
                                           .Bool<TOptions>("Verbose", &TOptions::Verbose, &TOptions::Verbose, false)
                                           .Enum<TOptions>("Mode", LevelModeInfo(), &TOptions::Mode, &TOptions::Mode, 1)
                                           .Set<TOptions>("Modes", LevelModeInfo(), &TOptions::Modes, &TOptions::Modes)
                                           .Str<TOptions>("Title", &TOptions::Title, &TOptions::Title)
                                           .StoredWhen<TOptions>([](const TOptions& o) { return o.Title != "-"; })
                                           .Float<TOptions>("Ratio", &TOptions::Ratio, &TOptions::Ratio)
                                           .BigInt<TOptions>("Big", &TOptions::Big, &TOptions::Big);
        return props;
    }

protected:
    void AssignTo(TPersistent* Dest) const override;
};

// Adds one Object property whose getter returns the address of the nested TOptions, not a copy.
class TMoreOptions : public TOptions {
public:
    TOptions Nested;
    const TPropList& PublishedProperties() const override {
        static const TPropList props =
            TPropList::Inherit(TOptions::PublishedProperties())
                .Object<TMoreOptions>("Nested", [](const TMoreOptions& o) { return &o.Nested; });
        return props;
    }
};

// Unrelated to TOptions, but TOptions knows how to copy itself into it.
class TSummary : public TPersistent {
public:
    // The sentinel shows that a refused Assign left the target as it was.
    std::string Text = "unset";
};

// Defines no AssignTo, so assignment between it and TOptions raises in both directions.
class TUnrelated : public TPersistent {};

// Reached when a target that does not know TOptions asks the source to copy itself; only TSummary
// is handled here, e.g. Title "t" and Level 7 give "t:7".
void TOptions::AssignTo(TPersistent* Dest) const {
    if (auto* summary = dynamic_cast<TSummary*>(Dest)) {
        summary->Text = Title + ":" + std::to_string(Level);
        return;
    }
    // Any other target goes to the base, which raises EConvertError naming both classes.
    TPersistent::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------------------------------
// Components that record what they hear

namespace app {
// A component that keeps a raw link and a log of notifications; the log outlives it.
class TLinked : public TComponent {
public:
    // The log is not owned and may be null; the name is set only when given, so nameless
    // components are allowed.
    TLinked(TComponent* AOwner, std::vector<std::string>* Log, std::string Name = {}) : TComponent(AOwner), log_(Log) {
        if (!Name.empty()) SetName(Name);
    }
    ~TLinked() override {
        // Marks the component destroying before logging, so the log line can show that the state
        // was set first.
        Destroying();
        if (log_) log_->push_back("free " + Name() + (ComponentState().Contains(csDestroying) ? "" : " (not marked)"));
        // Touching the partner here is what free notification must keep safe.
        if (Partner && log_) log_->push_back(Name() + " still sees " + Partner->Name());
        // Runs last in the body, while the component is marked destroying but still whole; tests
        // use it to inspect siblings or to free the partner.
        if (OnFree) OnFree(this);
    }

    // The old partner's free notification is dropped before linking the new one, so its later
    // removal no longer reaches this component.
    void SetPartner(TComponent* C) {
        if (Partner) RemoveFreeNotification(Partner);
        Partner = C;
        if (C) FreeNotification(C);
    }

    // A raw pointer that stays valid only because Notification clears it when the partner is
    // removed.
    TComponent* Partner = nullptr;
    std::function<void(TLinked*)> OnFree;
    std::function<void(TComponent*, TOperation)> OnNotify;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        // The base runs first, so for an owner the removal reaches its other children before this
        // log line, giving "A remove partner" before "Owner remove other".
        TComponent::Notification(AComponent, Operation);
        if (log_) {
            // Only the pointer may be used for a component on its way out; names of live ones help reading.
            std::string who = Operation == opInsert ? AComponent->ClassName() : describe(AComponent);
            log_->push_back(Name() + (Operation == opInsert ? " insert " : " remove ") + who);
        }
        if (Operation == opRemove && AComponent == Partner) Partner = nullptr;
        if (OnNotify) OnNotify(AComponent, Operation);
    }

private:
    // Pointer comparison only; the partner check comes first because Partner may already be null.
    std::string describe(TComponent* C) const { return C == Partner && Partner ? "partner" : "other"; }
    std::vector<std::string>* log_ = nullptr;
};
} // namespace app
using app::TLinked;

bool Contains(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& s : log)
        if (s == line) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Events

class TListener : public TComponent {
public:
    explicit TListener(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    // Marks itself destroying first, as TLinked does.
    ~TListener() override { Destroying(); }
    int Hits = 0;
    void Hear(TObject*) { ++Hits; }
    void Other(TObject*) { ++Hits; }
    // Sets Accept through the reference, so a caller sees the refusal.
    void Refuse(TObject*, bool& Accept) {
        ++Hits;
        Accept = false;
    }
};

// A TObject, not a TComponent, so nothing tells a handler list when it goes; it lives on the stack
// for the whole test.
class TPlainListener : public TObject {
public:
    int Hits = 0;
    void Hear(TObject*) { ++Hits; }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------

TEST(Persistent, AssignBetweenUnrelatedClassesRaisesAndLeavesTheTarget) {
    TOptions options;
    options.Title = "t";
    options.Level = 7;
    TUnrelated unrelated;
    EXPECT_EQ(MessageOf<EConvertError>([&] { unrelated.Assign(&options); }),
              "Cannot assign a TOptions to a TUnrelated");
    EXPECT_EQ(MessageOf<EConvertError>([&] { options.Assign(&unrelated); }),
              "Cannot assign a TUnrelated to a TOptions");
    EXPECT_EQ(MessageOf<EConvertError>([&] { options.Assign(nullptr); }), "Cannot assign a nil to a TOptions");
    // The refused assignments left options untouched.
    EXPECT_EQ(options.Level, 7);

    TSummary summary;
    EXPECT_EQ(MessageOf<EConvertError>([&] { summary.Assign(&unrelated); }),
              "Cannot assign a TUnrelated to a TSummary");
    EXPECT_EQ(summary.Text, "unset");
    summary.Assign(&options); // through TOptions::AssignTo
    // Title "t" and Level 7 joined by a colon.
    EXPECT_EQ(summary.Text, "t:7");
}

TEST(Persistent, PropertyTablesListBaseFirstAndConvertThroughVariants) {
    TMoreOptions o;
    const TPropList& props = o.PublishedProperties();
    std::vector<std::string> names;
    for (const TPropInfo& p : props) names.push_back(p.Name);
    // Base-class entries come first, then Nested from TMoreOptions.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Level", "Verbose", "Mode", "Modes", "Title", "Ratio", "Big", "Nested"}));
    EXPECT_EQ(TPersistent().PublishedProperties().Count(), 0);
    // Lookup ignores case and returns the table's own entry.
    EXPECT_EQ(props.Find("level"), &props[0]);
    EXPECT_EQ(props.Find("Nope"), nullptr);

    props.Find("Level")->Set(o, Variant(11));
    props.Find("Verbose")->Set(o, Variant(true));
    props.Find("Mode")->Set(o, Variant(2));
    // The set travels as a bit mask: 5 is bits 0 and 2, which are lmLow and lmHigh, leaving lmMid
    // out.
    props.Find("Modes")->Set(o, Variant(5));
    props.Find("Title")->Set(o, Variant("hello"));
    props.Find("Ratio")->Set(o, Variant(0.25));
    props.Find("Big")->Set(o, Variant(Int64{1} << 40));
    EXPECT_EQ(o.Level, 11);
    EXPECT_TRUE(o.Verbose);
    EXPECT_EQ(o.Mode, TLevelMode::lmHigh);
    EXPECT_TRUE(o.Modes.Contains(TLevelMode::lmLow) && o.Modes.Contains(TLevelMode::lmHigh));
    EXPECT_FALSE(o.Modes.Contains(TLevelMode::lmMid));
    EXPECT_EQ(o.Title, "hello");
    EXPECT_EQ(o.Ratio, 0.25);
    EXPECT_EQ(o.Big, Int64{1} << 40);

    struct Expect {
        const char* name;
        TPropKind kind;
        TVarType type;
        std::string text;
    };
    // Enums and sets read back as varInteger, booleans print as "True", and Big reads 2 to the
    // 40th, 1099511627776.
    const std::vector<Expect> expected = {
        {"Level", TPropKind::Integer, varInteger, "11"},      {"Verbose", TPropKind::Boolean, varBoolean, "True"},
        {"Mode", TPropKind::Enum, varInteger, "2"},           {"Modes", TPropKind::Set, varInteger, "5"},
        {"Title", TPropKind::String, varString, "hello"},     {"Ratio", TPropKind::Float, varDouble, "0.25"},
        {"Big", TPropKind::Int64, varInt64, "1099511627776"},
    };
    for (const Expect& e : expected) {
        const TPropInfo* p = props.Find(e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->Kind, e.kind) << e.name;
        Variant v = p->Get(o);
        EXPECT_EQ(v.VarType(), e.type) << e.name;
        EXPECT_EQ(VarToStr(v), e.text) << e.name;
    }

    EXPECT_EQ(props.Find("Level")->Default, 3);
    // The false default of Verbose is held as 0.
    EXPECT_EQ(props.Find("Verbose")->Default, 0);
    EXPECT_FALSE(props.Find("Title")->Default.has_value());
    EXPECT_TRUE(props.Find("Title")->IsStored(o));
    o.Title = "-";
    // The StoredWhen test on Title turns false once Title is "-".
    EXPECT_FALSE(props.Find("Title")->IsStored(o));
    EXPECT_EQ(props.Find("Mode")->Enum, &LevelModeInfo());
    EXPECT_EQ(props.Find("Nested")->Kind, TPropKind::Object);
    EXPECT_EQ(props.Find("Nested")->Object(o), &o.Nested);
}

TEST(Persistent, EnumInfoNamesOrdinals) {
    const TEnumInfo& info = LevelModeInfo();
    EXPECT_EQ(info.Name(2), "lmHigh");
    // Ordinals outside 0 to 2, on either side, give an empty name.
    EXPECT_EQ(info.Name(3), "");
    EXPECT_EQ(info.Name(-1), "");
    // Ordinal lookup ignores case; an unknown name gives -1.
    EXPECT_EQ(info.Ordinal("LMMID"), 1);
    EXPECT_EQ(info.Ordinal("lmNone"), -1);
}

TEST(Component, ComponentLinkPropertiesCheckTheTargetClass) {
    struct THolder : TComponent {
        using TComponent::TComponent;
        TListener* Target = nullptr;
        const TPropList& PublishedProperties() const override {
            static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                               .Component<THolder>("Target", &THolder::Target, &THolder::Target);
            return props;
        }
    };
    THolder holder(nullptr);
    TListener listener;
    TComponent plain(nullptr);
    const TPropInfo& p = holder.PublishedProperties()[0];
    EXPECT_EQ(p.Kind, TPropKind::Component);
    p.SetObject(holder, &listener);
    EXPECT_EQ(holder.Target, &listener);
    EXPECT_EQ(p.Object(holder), &listener);
    // A plain TComponent is not a TListener, so the setter raises EInvalidCast and keeps the old
    // target.
    EXPECT_THROW(p.SetObject(holder, &plain), EInvalidCast);
    EXPECT_EQ(holder.Target, &listener);
    // Null is accepted and clears the link.
    p.SetObject(holder, nullptr);
    EXPECT_EQ(holder.Target, nullptr);
}

TEST(Component, ClassNameHasNoNamespace) {
    std::vector<std::string> log;
    TLinked c(nullptr, &log);
    // The class lives in namespace app, but ClassName drops it.
    EXPECT_EQ(c.ClassName(), "TLinked");
    EXPECT_EQ(TComponent(nullptr).ClassName(), "TComponent");
}

TEST(Component, NamesAreUniqueAmongSiblingsWithoutRegardToCase) {
    TComponent owner(nullptr);
    auto* q1 = new TComponent(&owner);
    auto* q2 = new TComponent(&owner);
    q1->SetName("Query1");
    EXPECT_EQ(MessageOf<EComponentError>([&] { q2->SetName("Query1"); }), "A component named Query1 already exists");
    EXPECT_EQ(MessageOf<EComponentError>([&] { q2->SetName("QUERY1"); }), "A component named QUERY1 already exists");
    // The refused SetName left q2 nameless.
    EXPECT_EQ(q2->Name(), "");
    EXPECT_EQ(owner.FindComponent("query1"), q1);
    // An empty name never matches, although q2 is nameless at this point.
    EXPECT_EQ(owner.FindComponent(""), nullptr);

    // A component may take its own name in another case without clashing with itself.
    q1->SetName("QUERY1"); // its own name in another case
    EXPECT_EQ(q1->Name(), "QUERY1");
    q2->SetName("Query2");
    // Clearing the name frees it, so q3 can take "Query1" next.
    q1->SetName("");
    EXPECT_EQ(owner.FindComponent("query1"), nullptr);
    auto* q3 = new TComponent(&owner);
    EXPECT_NO_THROW(q3->SetName("Query1"));
    EXPECT_EQ(owner.FindComponent("Query2"), q2);

    TComponent unowned1(nullptr), unowned2(nullptr);
    unowned1.SetName("Same");
    // The uniqueness check only looks at siblings under one owner.
    EXPECT_NO_THROW(unowned2.SetName("Same")); // no owner, no siblings

    // With three children, index 3 is past the end.
    EXPECT_EQ(MessageOf<EListError>([&] { owner.Components(3); }), "List index out of bounds (3)");
    // Children are indexed in order of creation.
    EXPECT_EQ(owner.Components(2), q3);
    EXPECT_EQ(q3->ComponentIndex(), 2);
}

TEST(Component, InsertComponentMovesBetweenOwnersAndRefusesAClashingName) {
    TComponent a(nullptr), b(nullptr);
    auto* child = new TComponent(&a);
    child->SetName("Query1");
    auto* other = new TComponent(&b);
    other->SetName("query1");

    // The clash is found before the move, so child stays with a and both counts are unchanged.
    EXPECT_THROW(b.InsertComponent(child), EComponentError);
    EXPECT_EQ(child->Owner(), &a);
    EXPECT_EQ(a.ComponentCount(), 1);
    EXPECT_EQ(b.ComponentCount(), 1);

    other->SetName("Other");
    // With the clash renamed away, the move takes child out of a's list.
    b.InsertComponent(child);
    EXPECT_EQ(child->Owner(), &b);
    EXPECT_EQ(a.ComponentCount(), 0);
    EXPECT_EQ(a.FindComponent("Query1"), nullptr);
    EXPECT_EQ(b.FindComponent("Query1"), child);

    // After RemoveComponent nothing owns child, so the test must free it.
    b.RemoveComponent(child);
    EXPECT_EQ(child->Owner(), nullptr);
    EXPECT_EQ(b.FindComponent("Query1"), nullptr);
    delete child;
}

TEST(Component, OwnerAndSiblingsHearOfInsertionAndRemoval) {
    std::vector<std::string> log;
    TLinked owner(nullptr, &log, "Owner");
    auto* a = new TLinked(&owner, &log, "A");
    // The owner and A hear of B while B is still a plain TComponent.
    log.clear();
    // A and the owner hear of B while B's base constructor runs, which is why ClassName reports
    // TComponent; A hears before the owner.
    auto* b = new TLinked(&owner, &log, "B");
    EXPECT_EQ(log, (std::vector<std::string>{"A insert TComponent", "Owner insert TComponent"}));

    log.clear();
    // No free notification here: the link is cleared only because the owner passes B's removal on
    // to A.
    a->Partner = b; // a raw link between siblings, kept valid through the owner
    delete b;
    // The owner passes the removal on to its other children before its own override goes on.
    EXPECT_EQ(log, (std::vector<std::string>{"free B", "A remove partner", "Owner remove other"}));
    EXPECT_EQ(a->Partner, nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.FindComponent("B"), nullptr);
}

TEST(Component, FreeNotificationClearsALinkAndCanBeRemoved) {
    std::vector<std::string> log;
    TLinked holder(nullptr, &log, "Holder");
    auto* target = new TLinked(nullptr, &log, "Target");
    holder.SetPartner(target);
    holder.FreeNotification(target); // twice is harmless
    delete target;
    EXPECT_EQ(holder.Partner, nullptr);
    // The second FreeNotification added nothing: Holder hears once.
    EXPECT_EQ(log, (std::vector<std::string>{"free Target", "Holder remove partner"}));

    // Notification goes both ways.
    log.clear();
    auto* watcher = new TLinked(nullptr, &log, "Watcher");
    auto* watched = new TLinked(nullptr, &log, "Watched");
    watched->SetPartner(watcher);
    // watched registered with watcher, yet watcher's freeing still reaches watched.
    delete watcher;
    EXPECT_EQ(watched->Partner, nullptr);
    EXPECT_TRUE(Contains(log, "Watched remove partner"));

    log.clear();
    auto* silent = new TLinked(nullptr, &log, "Silent");
    watched->SetPartner(silent);
    watched->RemoveFreeNotification(silent);
    // With no notification to come, the link has to be cleared by hand.
    watched->Partner = nullptr;
    delete silent;
    EXPECT_EQ(log, std::vector<std::string>{"free Silent"});
    delete watched;
}

TEST(Component, LinkedSiblingsHearOnceOfARemoval) {
    std::vector<std::string> log;
    TComponent owner(nullptr);
    auto* a = new TLinked(&owner, &log, "A");
    auto* b = new TLinked(&owner, &log, "B");
    a->SetPartner(b);
    log.clear();
    delete b;
    // A is linked both through the owner and through free notification, yet it hears only one
    // removal.
    EXPECT_EQ(log, (std::vector<std::string>{"free B", "A remove partner"}));
}

TEST(Component, OwnerFreesChildrenLastToFirstWithAllMarkedDestroying) {
    std::vector<std::string> log;
    bool allMarked = true;
    auto* owner = new TComponent(nullptr);
    for (const char* name : {"C1", "C2", "C3"}) {
        auto* c = new TLinked(owner, &log, name);
        // At each child's freeing, checks that the owner and every child still listed are marked
        // destroying.
        c->OnFree = [&allMarked](TLinked* self) {
            TComponent* o = self->Owner();
            for (Integer i = 0; i < o->ComponentCount(); ++i)
                allMarked = allMarked && o->Components(i)->ComponentState().Contains(csDestroying);
            allMarked = allMarked && o->ComponentState().Contains(csDestroying);
        };
    }
    // Owned by C1, the first child.
    auto* grandchild = new TLinked(owner->Components(0), &log, "G1");
    (void)grandchild;
    log.clear();
    delete owner;
    EXPECT_TRUE(allMarked);
    // Children go last to first; G1 is logged after C1 because C1's destructor body logs before
    // its base destructor frees what C1 owns.
    EXPECT_EQ(log, (std::vector<std::string>{"free C3", "free C2", "free C1", "free G1"}));
}

TEST(Component, DeletedChildLeavesItsOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    b->SetName("B");
    auto* c = new TComponent(&owner);
    delete b;
    ASSERT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(0), a);
    EXPECT_EQ(owner.Components(1), c);
    EXPECT_EQ(owner.FindComponent("B"), nullptr);
    // Deleting b shifted c down from index 2 to 1.
    EXPECT_EQ(c->ComponentIndex(), 1);
}

// Destroying an owner must not leave a child using a sibling that is already gone, in either link direction,
// and the notifications only compare pointers (ASan reports any use of a freed one).
TEST(Component, ComponentDestroyedWhilePartnerIsBeingDestroyed) {
    for (bool laterLinksEarlier : {false, true}) {
        std::vector<std::string> log;
        auto* owner = new TComponent(nullptr);
        auto* first = new TLinked(owner, &log, "First");
        auto* second = new TLinked(owner, &log, "Second");
        if (laterLinksEarlier)
            second->SetPartner(first);
        else
            first->SetPartner(second);
        log.clear();
        delete owner;
        // Second goes first and still reaches First, which is alive; First then hears of Second
        // only through the owner, hence "other".
        if (laterLinksEarlier)
            EXPECT_EQ(log, (std::vector<std::string>{"free Second", "Second still sees First", "First remove other",
                                                     "free First"}));
        else
            EXPECT_EQ(log, (std::vector<std::string>{"free Second", "First remove partner", "free First"}));
    }

    // A destructor that frees its partner: the partner's notification reaches a component that is marked
    // destroying but still whole, and the partner list it walks later no longer holds the freed one.
    std::vector<std::string> log;
    auto* a = new TLinked(nullptr, &log, "A");
    auto* b = new TLinked(nullptr, &log, "B");
    a->SetPartner(b);
    b->SetPartner(a);
    a->OnFree = [](TLinked* self) { delete self->Partner; };
    delete a;
    // Deleting a logs, then OnFree deletes B, which still reaches A, marked destroying; B's
    // removal then clears A's partner, and A's walk of its list afterwards finds B gone.
    EXPECT_EQ(log,
              (std::vector<std::string>{"free A", "A still sees B", "free B", "B still sees A", "A remove partner"}));

    // A partner that, on hearing of one removal, frees another partner of the same dying component.
    log.clear();
    auto* hub = new TLinked(nullptr, &log, "Hub");
    auto* p1 = new TLinked(nullptr, &log, "P1");
    auto* p2 = new TLinked(nullptr, &log, "P2");
    p1->SetPartner(hub);
    p2->SetPartner(hub);
    // P2 hears first and frees P1 while the hub is still walking its partners, so the walk must
    // skip P1.
    p2->OnNotify = [p1](TComponent*, TOperation op) {
        if (op == opRemove) delete p1;
    };
    delete hub;
    EXPECT_EQ(p2->Partner, nullptr);
    EXPECT_TRUE(Contains(log, "free P1"));
    // P1 was freed before its turn came, so it never logged a removal.
    EXPECT_FALSE(Contains(log, "P1 remove partner")); // P1 was freed before its turn came
    delete p2;
}

TEST(Component, ManyChildrenLinkedToOneHubLeaveNoStaleLink) {
    std::vector<std::string> log;
    TLinked hub(nullptr, nullptr, "Hub");
    int heard = 0;
    // Counts only removals; bool true adds 1.
    hub.OnNotify = [&heard](TComponent*, TOperation op) { heard += op == opRemove; };
    auto* owner = new TComponent(nullptr);
    for (int i = 0; i < 1000; ++i) {
        auto* c = new TLinked(owner, nullptr);
        c->SetPartner(&hub);
    }
    // Each of the 1000 children tells the hub once as the owner frees it.
    delete owner;
    EXPECT_EQ(heard, 1000);
    // The hub's list is empty: destroying it now notifies nobody (a stale entry would be a use after free).
}

TEST(Component, LoadedClearsLoadingAndDesigningReachesChildren) {
    struct TLoader : TComponent {
        using TComponent::TComponent;
        // IncludeState is reached only through a subclass.
        void StartLoading() { IncludeState(csLoading); }
    };
    TLoader root(nullptr);
    auto* child = new TComponent(&root);
    root.StartLoading();
    EXPECT_TRUE(root.ComponentState().Contains(csLoading));
    // Loaded clears csLoading.
    root.Loaded();
    EXPECT_FALSE(root.ComponentState().Contains(csLoading));

    EXPECT_FALSE(root.ComponentState().Contains(csDesigning));
    // Setting the flag reaches children too.
    root.SetDesigning(true);
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
    // The second argument false limits the change to root, so child stays designing.
    root.SetDesigning(false, false);
    EXPECT_FALSE(root.ComponentState().Contains(csDesigning));
    EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
}

// ---------------------------------------------------------------------------------------------------------

TEST(Events, MethodsOnComponentsAndReferenceParameters) {
    TListener a, b;
    using TAcceptEvent = TMethod<void(TObject*, bool&)>;
    TAcceptEvent unassigned;
    // A default-built event is unassigned and tests false.
    EXPECT_FALSE(unassigned);
    TAcceptEvent refuse(&a, &TListener::Refuse);
    EXPECT_TRUE(refuse);
    EXPECT_EQ(refuse.Data(), &a);
    // Events compare equal by object and method together; another object gives a different event.
    EXPECT_EQ(refuse, TAcceptEvent(&a, &TListener::Refuse));
    EXPECT_NE(refuse, TAcceptEvent(&b, &TListener::Refuse));
    bool accept = true;
    if (refuse) refuse(nullptr, accept);
    EXPECT_FALSE(accept);
}

TEST(HandlerList, AddsOnceRemovesAndFiresInOrder) {
    TListener a, b;
    TPlainListener plain;
    THandlerList<void(TObject*)> list;
    EXPECT_TRUE(list.Add(TNotifyEvent(&a, &TListener::Hear)));
    // An equal entry is refused, so Add returns false.
    EXPECT_FALSE(list.Add(TNotifyEvent(&a, &TListener::Hear)));
    EXPECT_TRUE(list.Add(TNotifyEvent(&a, &TListener::Other)));
    EXPECT_TRUE(list.Add(TNotifyEvent(&b, &TListener::Hear)));
    EXPECT_TRUE(list.Add(TNotifyEvent(&plain, &TPlainListener::Hear)));
    // An unassigned event is never added.
    EXPECT_FALSE(list.Add(TNotifyEvent()));
    auto fn = TNotifyEvent::Function([&b](TObject*) { b.Hits += 10; });
    EXPECT_TRUE(list.Add(fn));
    // A copy of the same function entry counts as a duplicate.
    EXPECT_FALSE(list.Add(fn));
    // Five entries: a's Hear and Other, b's Hear, plain's Hear and fn.
    EXPECT_EQ(list.Count(), 5);

    list(nullptr);
    // a has two entries, and b gets 1 from Hear plus 10 from fn, making 11.
    EXPECT_EQ(a.Hits, 2);
    EXPECT_EQ(b.Hits, 11);
    EXPECT_EQ(plain.Hits, 1);

    EXPECT_TRUE(list.Remove(TNotifyEvent(&a, &TListener::Hear)));
    EXPECT_FALSE(list.Remove(TNotifyEvent(&a, &TListener::Hear)));
    // With a's Hear gone, a's Other moved to index 0.
    EXPECT_EQ(list.IndexOf(TNotifyEvent(&a, &TListener::Other)), 0);
    list.Clear();
    EXPECT_TRUE(list.Empty());
}

TEST(HandlerList, DropsTheEntriesOfAFreedComponent) {
    THandlerList<void(TObject*, bool&)> list;
    auto* gone = new TListener();
    TListener stays;
    list.Add({gone, &TListener::Refuse});
    list.Add({&stays, &TListener::Refuse});
    list.Add({gone, &TListener::Refuse}); // duplicate
    // The duplicate was refused, leaving 2.
    EXPECT_EQ(list.Count(), 2);
    // Freeing a component drops its entries from the list.
    delete gone;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).Data(), &stays);
    bool accept = true;
    list(nullptr, accept);
    EXPECT_FALSE(accept);
    // Only the remaining entry ran, and it refused.
    EXPECT_EQ(stays.Hits, 1);

    // An owned component freed with its owner goes too.
    auto* owner = new TComponent(nullptr);
    auto* child = new TListener(owner);
    list.Add({child, &TListener::Refuse});
    EXPECT_EQ(list.Count(), 2);
    delete owner;
    // The child freed with its owner was dropped as well.
    EXPECT_EQ(list.Count(), 1);

    // A removed entry no longer watches its component; a list that dies first leaves no link behind.
    auto* removed = new TListener();
    list.Add({removed, &TListener::Refuse});
    list.Remove({removed, &TListener::Refuse});
    // The removed entry no longer watches it, so this changes nothing.
    delete removed;
    EXPECT_EQ(list.Count(), 1);
    auto* outlives = new TListener();
    {
        THandlerList<void(TObject*)> shortLived;
        shortLived.Add({outlives, &TListener::Hear});
    }
    // The list died first, so freeing outlives must not reach it.
    delete outlives;
}

TEST(HandlerList, HandlersMayRemoveEntriesAndFreeTargetsWhileFiring) {
    THandlerList<void(TObject*)> list;
    auto* victim = new TListener();
    TListener first;
    int selfRemovals = 0;
    TNotifyEvent killer = TNotifyEvent::Function([&](TObject*) {
        ++selfRemovals;
        // The victim's entry, later in the list, has to be skipped once its target is freed.
        delete victim; // its entry, later in the list, must not run
        victim = nullptr;
    });
    list.Add({&first, &TListener::Hear});
    list.Add(killer);
    list.Add({victim, &TListener::Hear});
    list(nullptr);
    EXPECT_EQ(first.Hits, 1);
    EXPECT_EQ(selfRemovals, 1);
    // The victim's entry was dropped, leaving first and the killer.
    EXPECT_EQ(list.Count(), 2);
    list.Remove(killer);
    // Without the killer only first runs, so victim, now null, is never deleted again.
    list(nullptr);
    EXPECT_EQ(first.Hits, 2);
}
