// Component stream: save and load round trips, the exact byte format, loading state, links and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/hostui.h"
#include "platform/streaming.h"

using namespace plat;

namespace {

// Streamed by name, using the names in ModeInfo, which are listed in ordinal order, so mdCareful
// has ordinal 2.
enum class TMode : std::uint8_t { mdFast, mdSafe, mdCareful };
// Four elements, which matches the 4 in TSet<TFlag, 4>; a set is streamed as the list of its
// elements' names.
enum class TFlag : std::uint8_t { flRead, flWrite, flShare, flTrace };
using TFlags = TSet<TFlag, 4>;

// The function-local static makes every call return the same object, and the Enum property entry
// uses its names when writing and when reading.
const TEnumInfo& ModeInfo() {
    static const TEnumInfo info{"TMode", {"mdFast", "mdSafe", "mdCareful"}};
    return info;
}
// Element names in ordinal order for the Flags set property.
const TEnumInfo& FlagInfo() {
    static const TEnumInfo info{"TFlag", {"flRead", "flWrite", "flShare", "flTrace"}};
    return info;
}

// A nested persistent object: its properties are streamed under dotted names such as
// "Options.Level".
class TOptions : public TPersistent {
public:
    // Starts at 1, the same as the default given in the property list, so a fresh object never
    // writes Level.
    Integer Level = 1;
    std::string Label;

    // Built once, on first use, from the inherited list plus two entries; the 1 passed to Int is
    // Level's default.
    const TPropList& PublishedProperties() const override {
        static const TPropList props = TPropList::Inherit(TPersistent::PublishedProperties())
                                           .Int<TOptions>("Level", &TOptions::Level, &TOptions::Level, 1)
                                           .Str<TOptions>("Label", &TOptions::Label, &TOptions::Label);
        return props;
    }
};

// Every kind of stream property, plus a record of the component state seen while properties are assigned.
class TTestComponent : public TComponent {
public:
    using TComponent::TComponent;
    // Drops the registration made in SetLink, so the linked component is not left holding this
    // component after it is destroyed.
    ~TTestComponent() override {
        Destroying();
        if (Link) Link->RemoveFreeNotification(this);
    }

    Integer Count = 0;
    Int64 Big = 0;
    bool Active = false;
    TMode Mode = TMode::mdFast;
    TFlags Flags;
    std::string Caption;
    double Ratio = 0;
    TOptions Options;
    TStringList Lines;
    bool Legacy = false; // stream-only, through DefineProperties
    // Not owned; SetLink registers for free notification and Notification resets it to null when
    // the linked component goes.
    TComponent* Link = nullptr;

    // When set, Loaded throws after the base Loaded has run.
    bool ThrowInLoaded = false;
    int LoadedCalls = 0;
    TComponentState StateInLoaded;
    // Stays -1 until Loaded runs, then holds the Count that Loaded saw.
    Integer CountInLoaded = -1;
    // One entry for each streamed assignment that records the state, through SetCount or the
    // Legacy reader.
    std::vector<TComponentState> StatesWhileAssigning;

    // Used as the setter for "Count", so each assignment from a stream records the component state
    // at that moment.
    void SetCount(Integer Value) {
        StatesWhileAssigning.push_back(ComponentState());
        Count = Value;
    }
    // Moves the free-notification registration from the old link to the new one, so only the
    // current link can reset Link.
    void SetLink(TComponent* Value) {
        if (Link) Link->RemoveFreeNotification(this);
        Link = Value;
        if (Link) Link->FreeNotification(this);
    }

    // The exact-byte tests show that saving follows this order. A value equal to its default is
    // left out; Caption and Ratio have no default argument, yet a fresh component writes neither,
    // so an empty string and a zero float are left out as well.
    const TPropList& PublishedProperties() const override {
        using C = TTestComponent;
        static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                           .Int<C>("Count", &C::Count, &C::SetCount, 0)
                                           .BigInt<C>("Big", &C::Big, &C::Big, 0)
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

    // The defined property is written after the published ones; the last argument is whether to
    // write it, so Legacy == false leaves it out. The reader records the state just as SetCount
    // does.
    void DefineProperties(TFiler& Filer) override {
        TComponent::DefineProperties(Filer);
        Filer.DefineProperty(
            "Legacy",
            [this](TReader& r) {
                StatesWhileAssigning.push_back(ComponentState());
                Legacy = r.ReadBoolean();
            },
            [this](TWriter& w) { w.WriteBoolean(Legacy); }, Legacy);
    }

    // Records what it saw before calling the base Loaded, and throws only after the base has run,
    // so the tests can check the state that is left behind.
    void Loaded() override {
        ++LoadedCalls;
        StateInLoaded = ComponentState();
        CountInLoaded = Count;
        TComponent::Loaded();
        if (ThrowInLoaded) throw EConvertError("loaded failed");
    }

protected:
    // Resets Link when the linked component reports its removal, so Link never points at a freed
    // component.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == Link) Link = nullptr;
    }
};

// Writes the whole component into a memory stream and returns every byte in it.
std::string Save(TComponent& c) {
    TMemoryStream s;
    WriteComponentToStream(&c, s);
    return std::string(s.Bytes());
}

// The stream is rewound after writing; without SetPosition(0) the read would start at the end of
// the data.
void Load(TComponent& c, std::string_view bytes) {
    TMemoryStream s;
    s.WriteBuffer(bytes);
    s.SetPosition(0);
    ReadComponentFromStream(&c, s);
}

// The EReadError text of loading bytes into c, or "no error".
std::string LoadError(TComponent& c, std::string_view bytes) {
    try {
        Load(c, bytes);
    } catch (const EReadError& e) {
        return e.Message;
    }
    return "no error";
}

// A short string: length byte and bytes.
std::string S(std::string_view s) {
    return std::string(1, static_cast<char>(s.size())) + std::string(s);
}

// Signature and names of a stream for a TTestComponent named "T"; properties follow.
std::string Header() {
    return "TPF0" + S("TTestComponent") + S("T");
}
// Property list end, then the empty child list.
const std::string kEnd("\0\0", 2);

// Each value is cut down to one char, so callers keep to 0 to 255.
std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string s;
    for (unsigned b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Sets every property away from its default so that all of them get written. -70000 needs a
// four-byte integer. The caption holds a zero byte and 0xFF plus 300 'x', 304 bytes, which needs a
// long string. Lines holds an empty string and a 256-byte one.
void Fill(TTestComponent& c) {
    c.Count = -70000;
    c.Big = Int64{1} << 40;
    c.Active = true;
    c.Mode = TMode::mdCareful;
    c.Flags = {TFlag::flRead, TFlag::flShare};
    c.Caption = std::string("a\0b\xFF", 4) + std::string(300, 'x');
    c.Ratio = 0.1;
    c.Options.Level = 7;
    c.Options.Label = "nested";
    c.Lines.Add("first");
    c.Lines.Add("");
    c.Lines.Add(std::string(256, 'L'));
    c.Legacy = true;
}

void ExpectSameValues(const TTestComponent& a, const TTestComponent& b) {
    EXPECT_EQ(a.Count, b.Count);
    EXPECT_EQ(a.Big, b.Big);
    EXPECT_EQ(a.Active, b.Active);
    EXPECT_EQ(a.Mode, b.Mode);
    EXPECT_TRUE(a.Flags == b.Flags);
    EXPECT_EQ(a.Caption, b.Caption);
    // Ratio is compared exactly, so the float format must round-trip 0.1 without loss.
    EXPECT_EQ(a.Ratio, b.Ratio);
    EXPECT_EQ(a.Options.Level, b.Options.Level);
    EXPECT_EQ(a.Options.Label, b.Options.Label);
    EXPECT_EQ(a.Lines.Text(), b.Lines.Text());
    EXPECT_EQ(a.Lines.Count(), b.Lines.Count());
    EXPECT_EQ(a.Legacy, b.Legacy);
}

bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// ---------------------------------------------------------------------------------------------------------
// Round trips and the format

TEST(ComponentStream, SaveAndLoadIntoFreshInstanceGivesEqualValues) {
    TTestComponent source(nullptr);
    source.SetName("Source");
    Fill(source);
    std::string bytes = Save(source);

    TTestComponent target(nullptr);
    target.SetName("Target");
    Load(target, bytes);
    ExpectSameValues(source, target);
    // Loading a root leaves its existing name as it was.
    EXPECT_EQ(target.Name(), "Target"); // the stored name does not rename an existing root
    // Saving the loaded copy gives the same properties byte for byte.
    const std::size_t sourceHeader = 4 + 15 + 7;
    // The source header is 4 signature bytes, 15 for S("TTestComponent") (1 + 14) and 7 for
    // S("Source") (1 + 6), 26 in all; everything after it, properties and end, must come back
    // identical from the loaded copy.
    EXPECT_EQ(Save(target), "TPF0" + S("TTestComponent") + S("Target") + bytes.substr(sourceHeader));
}

TEST(ComponentStream, SmallComponentHasExactBytes) {
    TTestComponent c(nullptr);
    c.SetName("C1");
    c.Count = 5;
    // Tag 2 is a one-byte integer, here 5; kEnd closes the property list and then the empty child
    // list.
    EXPECT_EQ(Save(c), "TPF0" + S("TTestComponent") + S("C1") + S("Count") + Bytes({2, 5}) + kEnd);
}

TEST(ComponentStream, DefaultsAndEmptyValuesAreAbsent) {
    TTestComponent fresh(nullptr);
    fresh.SetName("T");
    // A fresh component writes only its header and the end.
    EXPECT_EQ(Save(fresh), Header() + kEnd);

    // Values equal to their defaults, explicitly set, are absent too.
    fresh.Options.Level = 1;
    fresh.Mode = TMode::mdFast;
    fresh.Legacy = false;
    fresh.Caption.clear();
    EXPECT_EQ(Save(fresh), Header() + kEnd);
}

TEST(ComponentStream, NestedAndDefinedPropertiesUseDottedNames) {
    TTestComponent c(nullptr);
    c.SetName("T");
    c.Options.Level = 3;
    c.Lines.Add("x");
    c.Legacy = true;
    std::string bytes = Save(c);
    // Tag 2 with 3 for Options.Level; Lines.Strings is a list: tag 1, a short string (tag 6) for
    // "x", then 0 to end the list; Legacy is the bare tag 9, which carries no payload.
    EXPECT_EQ(bytes, Header() + S("Options.Level") + Bytes({2, 3}) + S("Lines.Strings") + Bytes({1, 6}) + S("x") +
                         Bytes({0}) + S("Legacy") + Bytes({9}) + kEnd);
}

TEST(ComponentStream, EnumsAreIdentifiersAndSetsAreIdentifierLists) {
    TTestComponent c(nullptr);
    c.SetName("T");
    c.Mode = TMode::mdCareful;
    c.Flags = {TFlag::flRead, TFlag::flShare};
    // Tag 7 is an identifier, followed by the enum name; tag 11 is a set, its element names in
    // ordinal order, ended by a 0 byte.
    EXPECT_EQ(Save(c), Header() + S("Mode") + Bytes({7}) + S("mdCareful") + S("Flags") + Bytes({11}) + S("flRead") +
                           S("flShare") + Bytes({0}) + kEnd);

    c.Mode = TMode::mdFast;
    // Every element set must round-trip too.
    c.Flags = TFlags::All();
    TTestComponent back(nullptr);
    Load(back, Save(c));
    EXPECT_TRUE(back.Flags == TFlags::All());
}

TEST(ComponentStream, IntegersUseTheSmallestTag) {
    struct Case {
        Int64 value;
        std::string encoded;
    };
    // Values are little-endian two's complement under the smallest tag that holds them: 2 for one
    // byte, 3 for two, 4 for four, 19 for eight. 128 does not fit a signed byte, so it takes tag 3
    // with 0x80, 0; 2147483648 goes past 32 bits, so it takes tag 19.
    const Case cases[] = {
        {1, Bytes({2, 1})},
        {-128, Bytes({2, 0x80})},
        {127, Bytes({2, 0x7F})},
        {128, Bytes({3, 0x80, 0})},
        {-32768, Bytes({3, 0, 0x80})},
        {32768, Bytes({4, 0, 0x80, 0, 0})},
        {-2147483648LL, Bytes({4, 0, 0, 0, 0x80})},
        {2147483648LL, Bytes({19, 0, 0, 0, 0x80, 0, 0, 0, 0})},
        {std::numeric_limits<Int64>::min(), Bytes({19, 0, 0, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        TTestComponent c(nullptr);
        c.SetName("T");
        c.Big = k.value;
        std::string bytes = Save(c);
        EXPECT_EQ(bytes, Header() + S("Big") + k.encoded + kEnd);
        TTestComponent back(nullptr);
        // Starts at 99, a value none of the cases uses, so the check proves the load wrote the
        // value.
        back.Big = 99;
        Load(back, bytes);
        EXPECT_EQ(back.Big, k.value);
    }
}

TEST(ComponentStream, FloatsAreTenByteExtended) {
    struct Case {
        double value;
        std::string encoded; // empty: round trip only
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Tag 5 is followed by ten little-endian bytes: an 8-byte mantissa with an explicit leading
    // bit, then sign and a 15-bit exponent biased by 16383. For 1.5 the mantissa is 0xC0 followed
    // by zeros and the exponent is 0x3FFF; for -2.0 it is 0x80 with 0x4000 and the sign bit,
    // giving 00 C0.
    const Case cases[] = {
        {1.5, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
        {-2.0, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0})},
        {inf, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
        {-inf, Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF})},
        {0.1, ""},
        {std::numeric_limits<double>::max(), ""},
        {std::numeric_limits<double>::denorm_min(), ""},
        {-1e-310, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        TTestComponent c(nullptr);
        c.SetName("T");
        c.Ratio = k.value;
        std::string bytes = Save(c);
        if (!k.encoded.empty()) {
            EXPECT_EQ(bytes, Header() + S("Ratio") + k.encoded + kEnd);
        }
        TTestComponent back(nullptr);
        Load(back, bytes);
        EXPECT_EQ(back.Ratio, k.value);
    }

    // Compared with isnan because NaN never equals itself; the component is left without a name.
    TTestComponent nan(nullptr);
    nan.Ratio = std::numeric_limits<double>::quiet_NaN();
    TTestComponent back(nullptr);
    Load(back, Save(nan));
    EXPECT_TRUE(std::isnan(back.Ratio));
}

TEST(ComponentStream, ExtendedBeyondDoubleRangeLoadsAsInfinity) {
    // 2^2000 fits an extended but not a double.
    TTestComponent c(nullptr);
    // Exponent bytes 0xCF 0x47 make 0x47CF = 16383 + 2000; the value overflows to +infinity
    // instead of raising an error.
    Load(c, Header() + S("Ratio") + Bytes({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xCF, 0x47}) + kEnd);
    EXPECT_EQ(c.Ratio, std::numeric_limits<double>::infinity());
}

TEST(ComponentStream, StringsUpTo255BytesAreShortLongerOnesLong) {
    struct Case {
        std::size_t length;
        std::string tagAndLength;
    };
    // Tag 6 has a one-byte length, so up to 255 bytes. Tag 12 has a four-byte little-endian
    // length: 256 is 00 01 00 00, and 70000 = 0x11170 is 70 11 01 00.
    const Case cases[] = {
        {1, Bytes({6, 1})},
        {255, Bytes({6, 255})},
        {256, Bytes({12, 0, 1, 0, 0})},
        {70000, Bytes({12, 0x70, 0x11, 1, 0})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        TTestComponent c(nullptr);
        c.SetName("T");
        c.Caption = std::string(k.length, '\xE9');
        std::string bytes = Save(c);
        EXPECT_EQ(bytes, Header() + S("Caption") + k.tagAndLength + c.Caption + kEnd);
        TTestComponent back(nullptr);
        Load(back, bytes);
        EXPECT_EQ(back.Caption, c.Caption);
    }
}

TEST(ComponentStream, OrdinalWithoutDefaultIsAlwaysWrittenAndStoredFalseNever) {
    // Plain has no default, so it is written even when it is 0. StoredWhen ties Hidden to
    // KeepHidden, so Hidden's 5 is left out while KeepHidden is false, even though 5 is not its
    // default of 0.
    struct TRules : TComponent {
        using TComponent::TComponent;
        Integer Plain = 0;
        Integer Hidden = 5;
        bool KeepHidden = false;
        const TPropList& PublishedProperties() const override {
            static const TPropList props = TPropList::Inherit(TComponent::PublishedProperties())
                                               .Int<TRules>("Plain", &TRules::Plain, &TRules::Plain)
                                               .Int<TRules>("Hidden", &TRules::Hidden, &TRules::Hidden, 0)
                                               .StoredWhen<TRules>(&TRules::KeepHidden);
            return props;
        }
    } c(nullptr);
    // The component has no name, so the name is written as S(""), a single zero byte.
    std::string head = "TPF0" + S(c.ClassName()) + S("");
    EXPECT_EQ(Save(c), head + S("Plain") + Bytes({2, 0}) + kEnd);
    c.KeepHidden = true;
    EXPECT_EQ(Save(c), head + S("Plain") + Bytes({2, 0}) + S("Hidden") + Bytes({2, 5}) + kEnd);
}

// ---------------------------------------------------------------------------------------------------------
// Loading state

TEST(ComponentStream, LoadingFlagsAreSetWhileAssigningAndLoadedRunsOnceAfterTheLast) {
    TTestComponent source(nullptr);
    Fill(source);
    TTestComponent target(nullptr);
    Load(target, Save(source));

    ASSERT_EQ(target.StatesWhileAssigning.size(), 2u); // Count, then Legacy (defined, written last)
    // Both recorded assignments ran with csLoading and csReading set.
    for (const TComponentState& s : target.StatesWhileAssigning) {
        EXPECT_TRUE(s.Contains(csLoading));
        EXPECT_TRUE(s.Contains(csReading));
    }
    EXPECT_EQ(target.LoadedCalls, 1);
    // Loaded runs after the last assignment, so it sees Fill's -70000.
    EXPECT_EQ(target.CountInLoaded, source.Count);
    // csLoading is still set during Loaded, and the state is empty once loading ends.
    EXPECT_TRUE(target.StateInLoaded.Contains(csLoading));
    EXPECT_TRUE(target.ComponentState().Empty());
}

TEST(ComponentStream, WritingSetsCsWritingOnlyWhileWriting) {
    // Writing calls DefineProperties, so this override captures the state the writer runs under.
    struct TProbe : TTestComponent {
        using TTestComponent::TTestComponent;
        TComponentState Seen;
        void DefineProperties(TFiler& Filer) override {
            Seen = ComponentState();
            TTestComponent::DefineProperties(Filer);
        }
    } c(nullptr);
    Save(c);
    EXPECT_TRUE(c.Seen.Contains(csWriting));
    EXPECT_TRUE(c.ComponentState().Empty());
}

// EConvertError is not an EReadError, so it comes straight out of Load; the loading flags are
// still cleared.
TEST(ComponentStream, ErrorInLoadedPropagatesAndClearsTheFlags) {
    TTestComponent source(nullptr);
    source.Count = 4;
    TTestComponent target(nullptr);
    target.ThrowInLoaded = true;
    EXPECT_THROW(Load(target, Save(source)), EConvertError);
    EXPECT_EQ(target.LoadedCalls, 1);
    EXPECT_TRUE(target.ComponentState().Empty());
}

// When the read has already failed, the exception from Loaded goes to the host's HandleException,
// and the read error is what the caller gets.
TEST(ComponentStream, ErrorInLoadedAfterAFailedReadGoesToHandleException) {
    std::vector<std::string> handled;
    THostHooks saved = GetHostHooks();
    THostHooks hooks;
    hooks.HandleException = [&](const std::exception& e) { handled.push_back(ExceptionMessage(e)); };
    SetHostHooks(hooks);

    TTestComponent target(nullptr);
    target.ThrowInLoaded = true;
    EXPECT_EQ(LoadError(target, Header() + S("Bogus") + Bytes({2, 1}) + kEnd), "Property Bogus does not exist");
    // The saved hooks are put back before the checks, so later tests run with the host's own
    // handler.
    SetHostHooks(saved);
    EXPECT_EQ(handled, std::vector<std::string>{"loaded failed"});
    EXPECT_EQ(target.LoadedCalls, 1);
    EXPECT_TRUE(target.ComponentState().Empty());
}

// ---------------------------------------------------------------------------------------------------------
// Component links

TEST(ComponentStream, LinkIsWrittenOnlyToANamedComponentOwnedByTheRoot) {
    TTestComponent other(nullptr);
    other.SetName("Other");
    TTestComponent root(nullptr);
    root.SetName("T");

    // other has no owner and so is another root; the link is left out.
    root.SetLink(&other); // another root: never written
    EXPECT_EQ(Save(root), Header() + kEnd);

    // A child of root without a name is left out too.
    auto* unnamed = new TComponent(&root);
    root.SetLink(unnamed);
    EXPECT_EQ(Save(root), Header() + kEnd);

    auto* child = new TComponent(&root);
    child->SetName("Child");
    root.SetLink(child);
    std::string bytes = Save(root);
    // Tag 7 is followed by the child's name.
    EXPECT_EQ(bytes, Header() + S("Link") + Bytes({7}) + S("Child") + kEnd);

    // A fresh root that owns a child of that name (any case) links to it; one that does not keeps its link.
    TTestComponent fresh(nullptr);
    auto* freshChild = new TComponent(&fresh);
    freshChild->SetName("CHILD");
    // The child is found by name without regard to case.
    Load(fresh, bytes);
    EXPECT_EQ(fresh.Link, freshChild);

    TTestComponent lonely(nullptr);
    lonely.SetLink(&other);
    // When no child matches, the load leaves Link as it was.
    Load(lonely, bytes);
    EXPECT_EQ(lonely.Link, &other);
}

// ---------------------------------------------------------------------------------------------------------
// Reading

TEST(ComponentStream, NamesAndIdentifiersMatchWithoutRegardToCase) {
    TTestComponent c(nullptr);
    // Property names, enum names and set element names are all matched without regard to case.
    Load(c, Header() + S("count") + Bytes({2, 9}) + S("OPTIONS.level") + Bytes({2, 4}) + S("lines.STRINGS") +
                Bytes({1, 6}) + S("a") + Bytes({0}) + S("LEGACY") + Bytes({9}) + S("mode") + Bytes({7}) + S("MDSAFE") +
                S("flags") + Bytes({11}) + S("FLWRITE") + Bytes({0}) + kEnd);
    EXPECT_EQ(c.Count, 9);
    EXPECT_EQ(c.Options.Level, 4);
    EXPECT_EQ(c.Lines.Text(), "a\r\n");
    EXPECT_TRUE(c.Legacy);
    EXPECT_EQ(c.Mode, TMode::mdSafe);
    EXPECT_TRUE(c.Flags == TFlags{TFlag::flWrite});
}

TEST(ComponentStream, ReaderAcceptsWiderTagsThanTheWriterUses) {
    TTestComponent c(nullptr);
    // An int64 tag for a 32-bit property, an integer for a float and an ordinal for an enum.
    Load(c, Header() + S("Count") + Bytes({19, 3, 0, 0, 0, 0, 0, 0, 0}) + S("Ratio") + Bytes({2, 0xFE}) + S("Mode") +
                Bytes({2, 2}) + kEnd);
    EXPECT_EQ(c.Count, 3);
    EXPECT_EQ(c.Ratio, -2.0);
    EXPECT_EQ(c.Mode, TMode::mdCareful);
}

TEST(ComponentStream, BinaryPropertyRoundTrips) {
    // Data is written only when not empty. The reader takes s.Size() bytes, so the stream it is
    // given holds just the payload.
    struct TBlobHolder : TComponent {
        using TComponent::TComponent;
        std::string Data;
        void DefineProperties(TFiler& Filer) override {
            Filer.DefineBinaryProperty(
                "Data", [this](TStream& s) { Data = s.ReadBytes(s.Size()); },
                [this](TStream& s) { s.WriteBuffer(Data); }, !Data.empty());
        }
    };
    TBlobHolder a(nullptr);
    a.Data = std::string("\0\x01\xFF", 3);
    std::string bytes = Save(a);
    // Tag 10 is binary, followed by a four-byte length of 3 and then the bytes.
    EXPECT_TRUE(Contains(bytes, S("Data") + Bytes({10, 3, 0, 0, 0, 0, 1, 0xFF})));
    TBlobHolder b(nullptr);
    Load(b, bytes);
    EXPECT_EQ(b.Data, a.Data);
}

TEST(ComponentStream, SkipValuePassesOverEveryKindOfValue) {
    // One list holding a value of every tag: integers of 1, 2, 4 and 8 bytes, an extended, a
    // string, an identifier, the payload-free tags 8, 9 and 13, a binary, a set, a long string and
    // an empty inner list; the final 0 closes the outer list.
    std::string values = Bytes({1, 2, 5, 3, 1, 2, 4, 1, 2, 3, 4, 19}) + std::string(8, '\x7F') + Bytes({5}) +
                         std::string(10, '\0') + Bytes({6}) + S("s") + Bytes({7}) + S("id") + Bytes({8, 9, 13}) +
                         Bytes({10, 2, 0, 0, 0, 0xAA, 0xBB}) + Bytes({11}) + S("a") + S("b") + Bytes({0}) +
                         Bytes({12, 1, 0, 0, 0, 'z'}) + Bytes({1, 0}) +
                         Bytes({0}); // an empty inner list, the outer list's end
    TMemoryStream s;
    s.WriteBuffer(values + Bytes({6}) + S("after"));
    s.SetPosition(0);
    TReader r(s);
    EXPECT_EQ(r.NextValue(), TValueType::vaList);
    // NextValue only looks at the tag, so a second call sees the same one.
    EXPECT_EQ(r.NextValue(), TValueType::vaList); // not consumed
    r.SkipValue();
    EXPECT_EQ(r.ReadString(), "after");
}

TEST(ComponentStream, SkipValueOfDamagedValuesEndsInAReadError) {
    // Each case runs out of data or nesting: a long string that claims 16 bytes and has 3, a
    // binary that claims 5 and has 1, a short string that claims 9 and has 2, an int32 with 2
    // bytes, a set whose one-byte name is missing.
    const std::string cases[] = {
        std::string(1000000, '\x01'), // deeply nested lists: no stack overflow
        Bytes({12, 0x10, 0, 0, 0}) + "abc",
        Bytes({10, 5, 0, 0, 0}) + "x",
        Bytes({6, 9}) + "ab",
        Bytes({4, 1, 2}),
        Bytes({11, 1}),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        TMemoryStream s;
        s.WriteBuffer(bytes);
        s.SetPosition(0);
        TReader r(s);
        EXPECT_THROW(r.SkipValue(), EReadError);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Bad input

TEST(ComponentStreamBadInput, EveryTruncationIsAReadErrorAndLoadedStillRuns) {
    TTestComponent source(nullptr);
    source.SetName("T");
    Fill(source);
    std::string bytes = Save(source);
    // Every proper prefix, from empty up to one byte short, must fail as a read error.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        TTestComponent target(nullptr);
        // ASSERT stops at the first prefix that gives a different message, so a single failure
        // does not flood the output.
        ASSERT_EQ(LoadError(target, bytes.substr(0, n)), "Stream read error");
        EXPECT_EQ(target.LoadedCalls, n >= 4 ? 1 : 0); // once the signature was read
        EXPECT_TRUE(target.ComponentState().Empty());
    }
}

TEST(ComponentStreamBadInput, WrongSignatureLeavesTheComponentAlone) {
    // A wrong fourth signature byte, input shorter than the signature, and zeros all give a format
    // error, not a read error.
    for (std::string bytes : {"TPF1" + S("TTestComponent") + S("T") + S("Count") + Bytes({2, 1}) + kEnd,
                              std::string("XY"), std::string("\0\0\0\0\0\0", 6)}) {
        TTestComponent target(nullptr);
        target.Count = 42;
        EXPECT_EQ(LoadError(target, bytes), "Invalid stream format");
        // Nothing is assigned and Loaded never runs.
        EXPECT_EQ(target.Count, 42);
        EXPECT_EQ(target.LoadedCalls, 0);
        EXPECT_TRUE(target.ComponentState().Empty());
    }
}

TEST(ComponentStreamBadInput, DamagedContentGivesTheDocumentedMessage) {
    struct Case {
        const char* what;
        std::string body; // after the header
        std::string message;
    };
    // Lookup failures name the whole dotted path. A value of the wrong type, one that does not fit
    // (2^32 for a 32-bit Count), an unknown name or tag, or a child component is a format error.
    // Data that runs out is a read error. A length of 0xFFFFFFFF counts as negative and is a
    // format error, while 0x7FFFFFFF runs past the end.
    const Case cases[] = {
        {"unknown property", S("Bogus") + Bytes({2, 1}) + kEnd, "Property Bogus does not exist"},
        {"unknown nested property", S("Options.Bogus") + Bytes({2, 1}) + kEnd, "Property Options.Bogus does not exist"},
        {"path through a non-object", S("Caption.Length") + Bytes({2, 1}) + kEnd,
         "Property Caption.Length does not exist"},
        {"path through nothing", S("Nothing.Level") + Bytes({2, 1}) + kEnd, "Property Nothing.Level does not exist"},
        {"empty path part", S(".Count") + Bytes({2, 1}) + kEnd, "Property .Count does not exist"},
        {"trailing dot", S("Options.") + Bytes({2, 1}) + kEnd, "Property Options. does not exist"},
        {"string for an integer", S("Count") + Bytes({6}) + S("1") + kEnd, "Invalid stream format"},
        {"integer for a Boolean", S("Active") + Bytes({2, 1}) + kEnd, "Invalid stream format"},
        {"64-bit value for a 32-bit property", S("Count") + Bytes({19, 0, 0, 0, 0, 1, 0, 0, 0}) + kEnd,
         "Invalid stream format"},
        {"unknown enum name", S("Mode") + Bytes({7}) + S("mdNone") + kEnd, "Invalid stream format"},
        {"enum ordinal out of range", S("Mode") + Bytes({2, 3}) + kEnd, "Invalid stream format"},
        {"unknown set element", S("Flags") + Bytes({11}) + S("flNone") + Bytes({0}) + kEnd, "Invalid stream format"},
        {"unknown tag", S("Big") + Bytes({0x55, 0}) + kEnd, "Invalid stream format"},
        {"value for a nested object", S("Options") + Bytes({2, 1}) + kEnd, "Invalid stream format"},
        {"child component", Bytes({0}) + S("TTestComponent") + S("Kid") + kEnd, "Invalid stream format"},
        {"negative long string length", S("Caption") + Bytes({12, 0xFF, 0xFF, 0xFF, 0xFF}) + kEnd,
         "Invalid stream format"},
        {"long string beyond the end", S("Caption") + Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F}) + "abc" + kEnd,
         "Stream read error"},
        {"short string beyond the end", S("Caption") + Bytes({6, 200}) + "abc", "Stream read error"},
        {"set without its end", S("Flags") + Bytes({11}) + S("flRead"), "Stream read error"},
        {"no child list", S("Count") + Bytes({2, 1, 0}), "Stream read error"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TTestComponent target(nullptr);
        EXPECT_EQ(LoadError(target, Header() + k.body), k.message);
        // The header was valid, so Loaded runs once even though the body failed.
        EXPECT_EQ(target.LoadedCalls, 1);
        EXPECT_TRUE(target.ComponentState().Empty());
    }
}

TEST(ComponentStreamBadInput, HalfReadComponentKeepsWhatWasReadAndGetsLoaded) {
    TTestComponent target(nullptr);
    target.Caption = "before";
    // Reading stops at the first bad property: Count before it is assigned, Caption after it is
    // never reached.
    EXPECT_EQ(LoadError(target, Header() + S("Count") + Bytes({2, 7}) + S("Bogus") + Bytes({2, 1}) + S("Caption") +
                                    Bytes({6}) + S("after") + kEnd),
              "Property Bogus does not exist");
    EXPECT_EQ(target.Count, 7);
    EXPECT_EQ(target.Caption, "before");
    EXPECT_EQ(target.LoadedCalls, 1);
    // Loaded still runs and sees the 7 that was read before the failure.
    EXPECT_EQ(target.CountInLoaded, 7);
    EXPECT_TRUE(target.ComponentState().Empty());
}

TEST(ComponentStreamBadInput, DamagedValueDoesNotChangeTheProperty) {
    TTestComponent target(nullptr);
    target.Flags = {TFlag::flTrace};
    // The whole set is read before it is assigned, so the unknown element leaves Flags as it was.
    EXPECT_EQ(LoadError(target, Header() + S("Flags") + Bytes({11}) + S("flRead") + S("flNone") + Bytes({0}) + kEnd),
              "Invalid stream format");
    EXPECT_TRUE(target.Flags == TFlags{TFlag::flTrace});
}

} // namespace
