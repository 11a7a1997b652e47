// Connection points and events of the toy server: finding the point, advising and unadvising one sink, the events
// of Fire as a host's kt::TEventSink gets them, and hosts that release the toy, advise or unadvise inside an event.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SelfEndingSink.h"
#include "kt/Events.h"
#include "test_toy_events_kit.h"

using namespace toytest;

namespace {

// Looks up the toy's connection point for IToyEvents. A failed lookup records a test failure and
// returns an empty pointer, so callers still ASSERT_TRUE on the result.
kt::ComPtr<IConnectionPoint> PointOf(IUnknown* Toy) {
    kt::ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(Toy->QueryInterface(IID_IConnectionPointContainer, container.ReceiveVoid()), S_OK);
    kt::ComPtr<IConnectionPoint> point;
    if (container) {
        EXPECT_EQ(container->FindConnectionPoint(toy::IID_IToyEvents, point.Receive()), S_OK);
    }
    return point;
}

// Returns the object's IUnknown after releasing the reference QueryInterface added. The pointer is
// only for comparing identities and stays valid only while the caller holds the object.
IUnknown* Identity(IUnknown* Object) {
    IUnknown* unknown = nullptr;
    if (FAILED(Object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return nullptr;
    unknown->Release();
    return unknown;
}

// Makes a ToyItem through the class factory read from the toy server's file and sets its Tag. Any
// failed step leaves the returned pointer empty.
kt::ComPtr<toy::IToyItem> CreateItem(std::int32_t Tag) {
    kt::ComPtr<IClassFactory> factory;
    EXPECT_EQ(ktGetClassObjectFromFile(KT_TOY, toy::CLSID_ToyItem, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    kt::ComPtr<toy::IToyItem> item;
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, toy::IID_IToyItem, item.ReceiveVoid()), S_OK);
    }
    if (item) {
        EXPECT_EQ(item->put_Tag(Tag), S_OK);
    }
    return item;
}

// AddRef followed by Release leaves the count unchanged and returns the count as Release reports
// it.
ULONG CountOf(IUnknown* Object) {
    Object->AddRef();
    return Object->Release();
}

// A sink recording which events arrived, in order.
struct TRecordingSink : kt::TEventSink {
    // Records DISPIDs 1 to 3, which are OnText, OnPair and OnAsk in the Fire test below, so Calls
    // shows which events came and in what order.
    TRecordingSink() : kt::TEventSink(toy::IID_IToyEvents) {
        for (DISPID id : {1, 2, 3}) On(id, [this, id](const DISPPARAMS&) { Calls.push_back(id); });
    }
    std::vector<DISPID> Calls;
};

TEST(ToyConnectionPoint, OnlyTheEventSetHasAPoint) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto container = toy.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    ASSERT_TRUE(container);

    kt::ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(toy::IID_IToyEvents, point.Receive()), S_OK);
    ASSERT_TRUE(point);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, toy::IID_IToyEvents);
    kt::ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(back.Receive()), S_OK);
    ASSERT_TRUE(back);
    EXPECT_EQ(Identity(back.Get()), Identity(toy.Get()));
    kt::ComPtr<IConnectionPoint> again;
    EXPECT_EQ(container->FindConnectionPoint(toy::IID_IToyEvents, again.Receive()), S_OK);
    EXPECT_EQ(again.Get(), point.Get());

    for (const IID* other : {&toy::IID_IToy, &toy::IID_IToyItem, &IID_IDispatch, &IID_IUnknown, &IID_NULL}) {
        // The out pointer starts non-null so the test can see a refused lookup clear it.
        IConnectionPoint* p = point.Get();
        EXPECT_EQ(container->FindConnectionPoint(*other, &p), CONNECT_E_NOCONNECTION);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(container->FindConnectionPoint(toy::IID_IToyEvents, nullptr), E_POINTER);
    EXPECT_EQ(point->GetConnectionInterface(nullptr), E_POINTER);
    EXPECT_EQ(point->GetConnectionPointContainer(nullptr), E_POINTER);
}

TEST(ToyConnectionPoint, HoldsOneSinkFromAdviseToUnadvise) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto point = PointOf(toy.Get());
    ASSERT_TRUE(point);
    kt::TEventSink sink(toy::IID_IToyEvents), other(toy::IID_IToyEvents);
    // Baseline is the sink's own count, so later checks see exactly the references the point takes
    // and gives back.
    const ULONG start = sink.RefCount();

    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    EXPECT_GT(sink.RefCount(), start);
    // The toy's Version shows one EventSinkChanged, with a sink.
    EXPECT_EQ(Version(toy.Get()), "1.0+");

    // Preset to 77 to show that a refused Advise still zeroes the cookie.
    DWORD second = 77;
    EXPECT_EQ(point->Advise(&other, &second), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(second, 0u);
    // The refused sink must hold no reference from the point.
    EXPECT_EQ(other.RefCount(), 0u);

    // Zero, the next cookie and the bitwise complement are each refused, and the live connection
    // and its Version mark stay as they were.
    for (DWORD wrong : {DWORD{0}, cookie + 1, ~cookie})
        EXPECT_EQ(point->Unadvise(wrong), CONNECT_E_NOCONNECTION) << wrong;
    EXPECT_EQ(Version(toy.Get()), "1.0+");
    EXPECT_GT(sink.RefCount(), start);

    ASSERT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(sink.RefCount(), start);
    // Unadvise appends "-", so one connect and disconnect reads "1.0+-".
    EXPECT_EQ(Version(toy.Get()), "1.0+-");
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);

    // Free again; a stale cookie does not end the next connection.
    DWORD next = 0;
    ASSERT_EQ(point->Advise(&other, &next), S_OK);
    EXPECT_NE(next, 0u);
    EXPECT_EQ(point->Unadvise(cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(next), S_OK);
    EXPECT_EQ(other.RefCount(), 0u);
    // Version traces each connection in turn: "+-" for the first sink, then "+-" for the second.
    EXPECT_EQ(Version(toy.Get()), "1.0+-+-");
}

TEST(ToyConnectionPoint, RefusesWhatCannotBeASink) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto point = PointOf(toy.Get());
    ASSERT_TRUE(point);
    // Answers IDispatch, but not the toy's event set.
    kt::TEventSink stranger(toy::IID_IToy);
    // Preset so the test sees the cookie cleared on each refusal.
    DWORD cookie = 77;
    EXPECT_EQ(point->Advise(&stranger, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(stranger.RefCount(), 0u);
    cookie = 77;
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    kt::TEventSink sink(toy::IID_IToyEvents);
    EXPECT_EQ(point->Advise(&sink, nullptr), E_POINTER);
    EXPECT_EQ(sink.RefCount(), 0u);
    // Nothing was connected, so nothing was told.
    EXPECT_EQ(Version(toy.Get()), "1.0");
}

TEST(ToyConnectionPoint, TheToyReleasesItsSinkWhenItGoes) {
    TApartment apartment;
    // The sink is declared outside the inner scope so it outlives the toy and the test can watch
    // its count after the toy goes.
    kt::TEventSink sink(toy::IID_IToyEvents);
    {
        const auto toy = CreateToy();
        ASSERT_TRUE(toy);
        DWORD cookie = 0;
        ASSERT_EQ(PointOf(toy.Get())->Advise(&sink, &cookie), S_OK);
        EXPECT_EQ(sink.RefCount(), 1u);
    }
    EXPECT_EQ(sink.RefCount(), 0u);
    // S_OK here means no Toy or ToyItem lives, so the toy released everything it held.
    EXPECT_EQ(ToyCanUnloadNow(), S_OK);
}

TEST(ToyEventSink, ConnectsDisconnectsAndUnadvisesWhenItGoes) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    {
        kt::TEventSink sink(toy::IID_IToyEvents);
        // Disconnect with no connection answers S_FALSE, not an error.
        EXPECT_EQ(sink.Disconnect(), S_FALSE);
        ASSERT_EQ(sink.Connect(toy.Get()), S_OK);
        EXPECT_EQ(Version(toy.Get()), "1.0+");
        // Connecting again leaves the old connection first.
        ASSERT_EQ(sink.Connect(toy.Get()), S_OK);
        EXPECT_EQ(Version(toy.Get()), "1.0+-+");
        EXPECT_EQ(sink.Disconnect(), S_OK);
        EXPECT_EQ(sink.RefCount(), 0u);
        EXPECT_EQ(sink.Disconnect(), S_FALSE);
        ASSERT_EQ(sink.Connect(toy.Get()), S_OK);
    }
    // Trace: connect "+", reconnect "-+", Disconnect "-", connect "+", and the sink's destructor
    // "-", giving "1.0+-+-+-".
    EXPECT_EQ(Version(toy.Get()), "1.0+-+-+-");

    kt::TEventSink wrongSet(toy::IID_IToy);
    // The toy has a container but no point for IToy, so the answer is CONNECT_E_NOCONNECTION. The
    // item has no container at all, so it answers E_NOINTERFACE.
    EXPECT_EQ(wrongSet.Connect(toy.Get()), CONNECT_E_NOCONNECTION);
    const auto item = CreateItem(1);
    ASSERT_TRUE(item);
    EXPECT_EQ(wrongSet.Connect(item.Get()), E_NOINTERFACE);
    EXPECT_EQ(wrongSet.Connect(nullptr), E_POINTER);
    EXPECT_EQ(wrongSet.RefCount(), 0u);
}

TEST(ToyEvents, FireReachesTheSinkAndTheToyReadsTheAnswerBack) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto item = CreateItem(7);
    ASSERT_TRUE(item);
    ASSERT_EQ(toy->put_Link(item.Get()), S_OK);

    // What the sink answers to OnAsk (none: it leaves Accept alone) and the Flag the toy stores from it.
    struct TCase {
        const char* Answer;
        bool FlagBefore, FlagAfter;
    };
    // FlagBefore is always the opposite of FlagAfter, so each case proves that Fire wrote Flag.
    // "none" gives true because the toy passes Accept as VARIANT_TRUE and the sink leaves it.
    for (const TCase& c : {TCase{"none", false, true}, TCase{"0", true, false}, TCase{"-1", false, true}}) {
        SCOPED_TRACE(c.Answer);
        std::vector<std::string> calls;
        kt::TEventSink sink(toy::IID_IToyEvents);
        sink.On(1, [&](const DISPPARAMS& p) {
            EXPECT_EQ(p.cArgs, 1u);
            EXPECT_EQ(p.cNamedArgs, 0u);
            EXPECT_EQ(p.rgdispidNamedArgs, nullptr);
            EXPECT_EQ(p.rgvarg[0].vt, VT_BSTR);
            calls.push_back("OnText " + kt::ArgBstr(p, 0));
        });
        sink.On(2, [&](const DISPPARAMS& p) {
            ASSERT_EQ(p.cArgs, 2u);
            EXPECT_EQ(p.cNamedArgs, 0u);
            // Arguments last to first: rgvarg[0] is B.
            EXPECT_EQ(p.rgvarg[0].vt, VT_I4);
            EXPECT_EQ(p.rgvarg[0].lVal, 2);
            EXPECT_EQ(p.rgvarg[1].vt, VT_I4);
            EXPECT_EQ(p.rgvarg[1].lVal, 1);
            // The kt::Arg helpers count in declaration order, while rgvarg runs last to first.
            // ArgI4(p, 0) is therefore rgvarg[1] (value 1), which gives "OnPair 1 2".
            calls.push_back("OnPair " + std::to_string(kt::ArgI4(p, 0)) + " " + std::to_string(kt::ArgI4(p, 1)));
        });
        sink.On(3, [&](const DISPPARAMS& p) {
            ASSERT_EQ(p.cArgs, 2u);
            EXPECT_EQ(p.rgvarg[0].vt, VT_BYREF | VT_BOOL);
            EXPECT_EQ(*p.rgvarg[0].pboolVal, VARIANT_TRUE);
            // Argument 0 in declaration order is the linked item, while rgvarg[0] is the
            // by-reference Accept. SetArgBool(p, 1, ...) below writes Accept.
            const auto got = kt::ComPtr<IUnknown>(kt::ArgUnknown(p, 0)).As<toy::IToyItem>(toy::IID_IToyItem);
            std::int32_t tag = 0;
            if (got) {
                EXPECT_EQ(got->get_Tag(&tag), S_OK);
            }
            calls.push_back("OnAsk " + std::to_string(tag));
            if (std::string(c.Answer) != "none") {
                EXPECT_TRUE(kt::SetArgBool(p, 1, std::string(c.Answer) == "-1"));
            }
        });
        ASSERT_EQ(toy->put_Flag(c.FlagBefore ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        ASSERT_EQ(sink.Connect(toy.Get()), S_OK);
        // Taken after connecting, so the comparison after Fire isolates the references the OnAsk
        // event took on the item.
        const ULONG itemCount = CountOf(item.Get());

        ASSERT_EQ(toy->Fire(), S_OK);
        EXPECT_EQ(calls, (std::vector<std::string>{"OnText text from the toy", "OnPair 1 2", "OnAsk 7"}));
        EXPECT_EQ(Flag(toy.Get()), c.FlagAfter);
        // The event's reference to the item went with the call.
        EXPECT_EQ(CountOf(item.Get()), itemCount);
        // Each case disconnects, so the next case's sink can connect under the point's one-sink
        // limit.
        EXPECT_EQ(sink.Disconnect(), S_OK);
    }

    // No sink: Fire does nothing and Accept stays as the toy set it.
    ASSERT_EQ(toy->put_Flag(VARIANT_FALSE), S_OK);
    EXPECT_EQ(toy->Fire(), S_OK);
    EXPECT_TRUE(Flag(toy.Get()));
}

// Fire through the function table and through Invoke.
const std::pair<const char*, std::function<HRESULT(toy::IToy*)>> FireWays[] = {
    {"function table", [](toy::IToy* t) { return t->Fire(); }},
    {"Invoke",
     [](toy::IToy* t) {
         // No arguments and no result. DISPID 10 is the Invoke path this table uses for Fire, with
         // locale 0x409.
         DISPPARAMS none{nullptr, nullptr, 0, 0};
         return t->Invoke(10, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
     }},
};

TEST(ToyEvents, AHostThatReleasesTheToyInsideAHandlerEndsItAfterTheCall) {
    for (const auto& [way, fire] : FireWays) {
        SCOPED_TRACE(way);
        TApartment apartment;
        TRecordingSink sink;
        // Detached so that raw is the host's only reference, which the first handler releases
        // during Fire.
        toy::IToy* raw = CreateToy().Detach();
        ASSERT_NE(raw, nullptr);
        DWORD cookie = 0;
        ASSERT_EQ(PointOf(raw)->Advise(&sink, &cookie), S_OK);
        // The host's reference is the only one left.
        ASSERT_EQ(CountOf(raw), 1u);
        std::vector<HRESULT> alive;
        sink.On(1, [&](const DISPPARAMS&) {
            raw->Release();
            raw = nullptr;
            alive.push_back(ToyCanUnloadNow());
        });
        sink.On(2, [&](const DISPPARAMS&) { alive.push_back(ToyCanUnloadNow()); });
        sink.On(3, [&](const DISPPARAMS& p) {
            // Writes Accept, argument 1 in declaration order.
            kt::SetArgBool(p, 1, false);
            alive.push_back(ToyCanUnloadNow());
        });
        // Copied because the first handler nulls raw while fire still needs the pointer.
        toy::IToy* const toy = raw;
        EXPECT_EQ(fire(toy), S_OK);
        // Every event came while the toy lived; it went after the call, and its sink with it.
        EXPECT_EQ(alive, (std::vector<HRESULT>{S_FALSE, S_FALSE, S_FALSE}));
        EXPECT_EQ(ToyCanUnloadNow(), S_OK);
        // The toy's end released its advised sink as well.
        EXPECT_EQ(sink.RefCount(), 0u);
    }
}

TEST(ToyEvents, AdviseAndUnadviseInsideAnEvent) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    TRecordingSink first, second, third;
    HRESULT whileConnected = S_OK, disconnected = E_FAIL, connected = E_FAIL;
    first.On(1, [&](const DISPPARAMS&) {
        first.Calls.push_back(1);
        // Still connected here, so the one-sink limit refuses the third sink.
        whileConnected = third.Connect(toy.Get());
        disconnected = first.Disconnect();
        connected = second.Connect(toy.Get());
    });
    ASSERT_EQ(first.Connect(toy.Get()), S_OK);
    EXPECT_EQ(toy->Fire(), S_OK);
    EXPECT_EQ(whileConnected, CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(disconnected, S_OK);
    EXPECT_EQ(connected, S_OK);
    // The events after the switch go to the new sink.
    EXPECT_EQ(first.Calls, std::vector<DISPID>{1});
    EXPECT_EQ(second.Calls, (std::vector<DISPID>{2, 3}));
    EXPECT_TRUE(third.Calls.empty());
    EXPECT_EQ(first.RefCount(), 0u);
    EXPECT_EQ(third.RefCount(), 0u);
    // Trace: first connects "+", first disconnects "-", second connects "+". The refused third
    // adds nothing.
    EXPECT_EQ(Version(toy.Get()), "1.0+-+");
    EXPECT_EQ(second.Disconnect(), S_OK);
}

TEST(ToyEvents, ASinkThatUnadvisesItselfLivesUntilItsEventReturns) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto point = PointOf(toy.Get());
    ASSERT_TRUE(point);
    std::vector<DISPID> log;
    bool gone = false;
    // Allocated with new and held by no local reference, so the connection's reference from Advise
    // is what keeps it alive.
    auto* sink = new vtest::TSelfEndingSink(toy::IID_IToyEvents, point.Get(), log, gone);
    // The connection holds the sink's only reference.
    ASSERT_EQ(point->Advise(sink, &sink->Cookie), S_OK);
    // Only event 1 is expected in the log and the sink is expected gone afterwards. Version's "-"
    // records its own Unadvise during the event.
    EXPECT_EQ(toy->Fire(), S_OK);
    EXPECT_EQ(log, std::vector<DISPID>{1});
    EXPECT_TRUE(gone);
    EXPECT_EQ(Version(toy.Get()), "1.0+-");
}

} // namespace
