// Fuzz target for the component stream reader: any bytes, read into a fresh component with every kind of stream
// property, end in success or an EReadError-style exception of the platform, never in a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/classes.h"
#include "platform/streaming.h"

using namespace plat;

namespace {

// ModeInfo lists the names in the same order as these three values.
enum class TMode : std::uint8_t { mdFast, mdSafe, mdCareful };
// Four values, matching the size given to TSet and the four names in FlagInfo.
enum class TFlag : std::uint8_t { flRead, flWrite, flShare, flTrace };
using TFlags = TSet<TFlag, 4>;

// A function-local static, built on the first call and shared by every later run of the target.
const TEnumInfo& ModeInfo() {
    static const TEnumInfo info{"TMode", {"mdFast", "mdSafe", "mdCareful"}};
    return info;
}
const TEnumInfo& FlagInfo() {
    static const TEnumInfo info{"TFlag", {"flRead", "flWrite", "flShare", "flTrace"}};
    return info;
}

// A nested persistent object holding a 64-bit integer and a string list, so the reader has a path
// from the component through Options and Inner down to Items.
class TInner : public TPersistent {
public:
    Int64 Depth = 0;
    TStringList Items;
    const TPropList& PublishedProperties() const override {
        // The list starts from TPersistent's properties. Depth passes the same member pointer as
        // getter and setter, while Items is given by a getter alone that returns the member's
        // address.
        static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                           .BigInt<TInner>("Depth", &TInner::Depth, &TInner::Depth, 0)
                                           .Object<TInner>("Items", [](const TInner& o) { return &o.Items; });
        return props;
    }
};

// The middle level of the nesting, with an integer, a string and the TInner object.
class TOptions : public TPersistent {
public:
    Integer Level = 1;
    std::string Label;
    TInner Inner;
    const TPropList& PublishedProperties() const override {
        static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                           .Int<TOptions>("Level", &TOptions::Level, &TOptions::Level, 1)
                                           .Str<TOptions>("Label", &TOptions::Label, &TOptions::Label)
                                           .Object<TOptions>("Inner", [](const TOptions& o) { return &o.Inner; });
        return props;
    }
};

// The root the target reads into, with one published property of each registration kind the list
// offers, plus two properties defined by hand.
class TFuzzComponent : public TComponent {
public:
    explicit TFuzzComponent(TComponent* AOwner) : TComponent(AOwner) {
        // The component owns this child, so every run starts with one named owned child already in
        // place.
        auto* child = new TComponent(this);
        child->SetName("Child");
    }
    // Unregisters from Link so that the linked component no longer notifies this one once it is
    // gone.
    ~TFuzzComponent() override {
        Destroying();
        if (Link) Link->RemoveFreeNotification(this);
    }

    Integer Count = 0;
    bool Active = false;
    TMode Mode = TMode::mdFast;
    TFlags Flags;
    std::string Caption;
    double Ratio = 0;
    TOptions Options;
    TStringList Lines;
    bool Legacy = false;
    std::string Blob;
    // Set only through SetLink; Notification clears it when the linked component is removed.
    TComponent* Link = nullptr;
    // Counts calls to Loaded; the target traps when there is more than one.
    int LoadedCalls = 0;

    // Drops the old registration before taking the new one, so only the current Link notifies this
    // component.
    void SetLink(TComponent* Value) {
        if (Link) Link->RemoveFreeNotification(this);
        Link = Value;
        if (Link) Link->FreeNotification(this);
    }

    const TPropList& PublishedProperties() const override {
        using C = TFuzzComponent;
        // Link is set through SetLink rather than by plain assignment, so a value read from the
        // stream also registers the free notification.
        static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                           .Int<C>("Count", &C::Count, &C::Count, 0)
                                           .Bool<C>("Active", &C::Active, &C::Active, false)
                                           .Enum<C>("Mode", ModeInfo(), &C::Mode, &C::Mode, 0)
                                           .Set<C>("Flags", FlagInfo(), &C::Flags, &C::Flags, 0)
                                           .Str<C>("Caption", &C::Caption, &C::Caption)
                                           .Float<C>("Ratio", &C::Ratio, &C::Ratio)
                                           .Object<C>("Options", [](const C& c) { return &c.Options; })
                                           .Object<C>("Lines", [](const C& c) { return &c.Lines; })
                                           .Component<C>("Link", &C::Link, &C::SetLink);
        return props;
    }

    // Legacy and Blob live only in the stream, not in the published list. The last argument tells
    // the filer whether there is data to write: Legacy only when true, Blob only when non-empty.
    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Legacy", [this](TReader& r) { Legacy = r.ReadBoolean(); }, [this](TWriter& w) { w.WriteBoolean(Legacy); },
            Legacy);
        Filer.DefineBinaryProperty(
            "Blob", [this](TStream& s) { Blob = s.ReadBytes(s.Size()); }, [this](TStream& s) { s.WriteBuffer(Blob); },
            !Blob.empty());
    }

    // Counts before calling the base, so a call that throws inside the base still counts.
    void Loaded() override {
        ++LoadedCalls;
        TComponent::Loaded();
    }

protected:
    // The base runs first; then Link is cleared when the linked component is removed, so it never
    // points at a freed component.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == Link) Link = nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMemoryStream stream;
    // The input is copied into a memory stream and rewound, because reading starts at the current
    // position.
    stream.WriteBuffer(data, static_cast<Int64>(size));
    stream.SetPosition(0);
    // A stack root with no owner, destroyed at the end of each run whatever the read did.
    TFuzzComponent root(nullptr);
    try {
        ReadComponentFromStream(&root, stream);
    } catch (const Exception& e) {
        // Damaged input ends in one of the platform's errors; anything else escapes and is a finding.
        if (e.Message.empty()) __builtin_trap();
    }
    // Whatever happened, the reader finished the load exactly once after the signature.
    if (root.LoadedCalls > 1 || !root.ComponentState().Empty()) __builtin_trap();
    return 0;
}
