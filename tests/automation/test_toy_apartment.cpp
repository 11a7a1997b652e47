// The toy server under the apartment rule and the host hooks: calls from another thread, the pump and login
// hooks reached from the toy's members, a host that releases the toy inside its pump hook, error info that
// outlives the unloaded toy, and objects that outlive the apartment.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kt/Events.h"
#include "kt/OleVariant.h"
#include "platform/text.h"
#include "test_toy_events_kit.h"

using namespace toytest;

namespace {

template <class F> auto OnOtherThread(F&& Call) {
    decltype(Call()) result{};
    std::thread([&] { result = Call(); }).join();
    return result;
}

std::string Utf8(const char16_t* Text) {
    return plat::UTF8Encode(std::u16string_view(Text ? Text : u""));
}

HRESULT InvokeMethod(IDispatch* Object, DISPID Id) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return Object->Invoke(Id, IID_NULL, 0x409, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

// Sets the hooks for one test and removes them after it.
class THooks {
public:
    explicit THooks(const ktHostHooks& Hooks) { ktSetHostHooks(&Hooks); }
    ~THooks() { ktSetHostHooks(nullptr); }
    THooks(const THooks&) = delete;
    THooks& operator=(const THooks&) = delete;
};

// Every state the call list could touch is set up first (Count 5, a name, an advised sink, a
// memory stream and a property bag holding Count 9), so that any call from another thread that was
// wrongly carried out would leave a trace that the checks at the end can see.
TEST(ToyApartment, AnotherThreadIsRefusedAndChangesNothing) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    ASSERT_EQ(toy->put_Count(5), S_OK);
    ASSERT_EQ(SetName(toy.Get(), UserTexts[0]), S_OK);
    // The connection point is fetched on the apartment thread because later its own methods are
    // called from another thread, where the lookup itself would be refused.
    const auto point = [&] {
        kt::ComPtr<IConnectionPoint> p;
        toy.As<IConnectionPointContainer>(IID_IConnectionPointContainer)
            ->FindConnectionPoint(toy::IID_IToyEvents, p.Receive());
        return p;
    }();
    ASSERT_TRUE(point);
    kt::TEventSink sink(toy::IID_IToyEvents);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    const auto container = toy.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
    const auto stream = toy.As<IPersistStreamInit>(IID_IPersistStreamInit);
    const auto bag = toy.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
    const auto safety = toy.As<IObjectSafety>(IID_IObjectSafety);
    kt::ComPtr<IStream> memory;
    ASSERT_EQ(ktCreateMemoryStream(memory.Receive()), S_OK);
    kt::ComPtr<IPropertyBag> values;
    ASSERT_EQ(ktCreateMemoryPropertyBag(values.Receive()), S_OK);
    kt::OleVariant nine = kt::OleVariant::I4(9);
    ASSERT_EQ(values->Write(u"Count", &nine.Get()), S_OK);

    // The out-parameters start at the sentinel 77, so the checks below can tell that a refused
    // call wrote zeroes into them rather than leaving them untouched.
    std::int32_t count = 77;
    BSTR name = nullptr;
    kt::OleVariant result;
    IConnectionPoint* found = point.Get();
    DWORD otherCookie = 77, supported = 77, enabled = 77;
    kt::TEventSink other(toy::IID_IToyEvents);
    // Each entry pairs a label, printed when its expectation fails, with a call that reaches a
    // different member. The lambdas capture by reference, so they read the locals as they are when
    // the loop runs, not as they were when the table was built.
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"GetClassID",
         [&] {
             CLSID c{};
             return stream->GetClassID(&c);
         }},
        {"IsDirty", [&] { return stream->IsDirty(); }},
        {"GetSizeMax",
         [&] {
             ULARGE_INTEGER n = 0;
             return stream->GetSizeMax(&n);
         }},
        {"GetConnectionInterface",
         [&] {
             IID i{};
             return point->GetConnectionInterface(&i);
         }},
        {"GetConnectionPointContainer",
         [&] {
             kt::ComPtr<IConnectionPointContainer> c;
             return point->GetConnectionPointContainer(c.Receive());
         }},
        {"point QueryInterface",
         [&] {
             kt::ComPtr<IUnknown> u;
             return point->QueryInterface(IID_IUnknown, u.ReceiveVoid());
         }},
        {"get_Count", [&] { return toy->get_Count(&count); }},
        {"put_Count", [&] { return toy->put_Count(9); }},
        {"put_Name", [&] { return toy->put_Name(name); }},
        {"Reset", [&] { return toy->Reset(); }},
        {"Fire", [&] { return toy->Fire(); }},
        {"Invoke",
         [&] {
             DISPPARAMS none{nullptr, nullptr, 0, 0};
             return toy->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result.Get(), nullptr, nullptr);
         }},
        {"FindConnectionPoint", [&] { return container->FindConnectionPoint(toy::IID_IToyEvents, &found); }},
        {"Advise", [&] { return point->Advise(&other, &otherCookie); }},
        {"Unadvise", [&] { return point->Unadvise(cookie); }},
        {"IPersistStreamInit::Save", [&] { return stream->Save(memory.Get(), TRUE); }},
        {"IPersistStreamInit::Load", [&] { return stream->Load(memory.Get()); }},
        {"IPersistStreamInit::InitNew", [&] { return stream->InitNew(); }},
        {"IPersistPropertyBag::Load", [&] { return bag->Load(values.Get(), nullptr); }},
        {"IPersistPropertyBag::Save", [&] { return bag->Save(values.Get(), TRUE, TRUE); }},
        {"GetInterfaceSafetyOptions",
         [&] { return safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled); }},
        {"SetInterfaceSafetyOptions", [&] { return safety->SetInterfaceSafetyOptions(IID_IDispatch, 3, 3); }},
    };
    // The BSTR for put_Name is made after the table is built, which works because that lambda
    // captures name by reference. It is freed after the loop because the refused call does not
    // take it.
    name = kt::ToBstr("other");
    // Every call must fail with RPC_E_WRONG_THREAD. OnOtherThread joins before returning, so the
    // calls run one at a time.
    for (const auto& [what, call] : calls) EXPECT_EQ(OnOtherThread(call), RPC_E_WRONG_THREAD) << what;
    ktSysFreeString(name);
    // The counts are atomic and work on any thread.
    const ULONG before = (toy->AddRef(), toy->Release());
    // With before = 2, the AddRef on the other thread returns 3, and the matching Release returns
    // 2 again.
    EXPECT_EQ(OnOtherThread([&] { return toy->AddRef(); }), before + 1);
    EXPECT_EQ(OnOtherThread([&] { return toy->Release(); }), before);

    // Nothing changed and nothing was handed out.
    EXPECT_EQ(Count(toy.Get()), 5);
    EXPECT_EQ(Name(toy.Get()), UserTexts[0]);
    EXPECT_EQ(Version(toy.Get()), "1.0+");
    EXPECT_EQ(result.Type(), VT_EMPTY);
    // found held the connection point before the loop, so a null here shows that the refused
    // FindConnectionPoint cleared its out-parameter.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(otherCookie, 0u);
    // A refused call hands out zeroes too.
    EXPECT_EQ(count, 0);
    // The second sink holds no references, so the refused Advise kept no pointer to it.
    EXPECT_EQ(other.RefCount(), 0u);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
    // Asked again on the right thread, the options still read 0, so the
    // SetInterfaceSafetyOptions(…, 3, 3) from the other thread did not take effect.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 0u);
    STATSTG stat{};
    EXPECT_EQ(memory->Stat(&stat, 0), S_OK);
    // An empty stream shows that the refused Save wrote nothing into it.
    EXPECT_EQ(stat.cbSize, 0u);
    BSTR names = nullptr;
    EXPECT_EQ(ktPropertyBagNames(values.Get(), &names), S_OK);
    // The bag still names only Count, so the refused property bag Save added nothing.
    EXPECT_EQ(Take(names), "Count\r\n");
    // The first cookie is still valid because the other thread's Unadvise was refused. Calling
    // Unadvise here also disconnects the sink before it goes out of scope.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

// A host whose pump hook calls back into the toy, and may release it there.
struct TPumpHost {
    // Results gathers the HRESULTs of the hook's get and put, Counts gathers the value it read,
    // and Alive gathers ToyCanUnloadNow as seen right after the hook's Release.
    toy::IToy* Toy = nullptr;
    bool ReleaseInHook = false;
    std::vector<HRESULT> Results;
    std::vector<std::int32_t> Counts;
    std::vector<HRESULT> Alive;

    // Context must point to a TPumpHost. The hook reads Count and stores Count + 1, so each pump
    // raises Count by one. With ReleaseInHook set, it then drops the host's reference and nulls
    // Toy so that later pumps cannot use it.
    static void Pump(void* Context) {
        auto* host = static_cast<TPumpHost*>(Context);
        // The value -1 shows through if get_Count fails to write its out-parameter.
        std::int32_t count = -1;
        host->Results.push_back(host->Toy->get_Count(&count));
        host->Counts.push_back(count);
        host->Results.push_back(host->Toy->put_Count(count + 1));
        if (host->ReleaseInHook) {
            host->Toy->Release();
            host->Toy = nullptr;
            host->Alive.push_back(ToyCanUnloadNow());
        }
    }
};

// These are two routes to the same Pump: the interface's own function and IDispatch::Invoke with
// DISPID 11.
const std::pair<const char*, std::function<HRESULT(toy::IToy*)>> PumpWays[] = {
    {"function table", [](toy::IToy* t) { return t->Pump(); }},
    {"Invoke", [](toy::IToy* t) { return InvokeMethod(t, 11); }},
};

TEST(ToyHooks, PumpReachesTheHostsHookWhichMayCallTheToy) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    // No hook: the pump does nothing.
    EXPECT_EQ(toy->Pump(), S_OK);

    TPumpHost host;
    host.Toy = toy.Get();
    ktHostHooks hooks{};
    hooks.Context = &host;
    hooks.ProcessMessages = &TPumpHost::Pump;
    // The hooks stay installed until set is destroyed at the end of the test, and that covers both
    // ways.
    const THooks set(hooks);
    ASSERT_EQ(toy->put_Count(5), S_OK);
    for (const auto& [way, pump] : PumpWays) {
        SCOPED_TRACE(way);
        host.Results.clear();
        host.Counts.clear();
        // For example, the first way reads 5 and stores 6, and the second way reads 6 and stores
        // 7. Each way must see the value the previous one left.
        const std::int32_t before = Count(toy.Get());
        EXPECT_EQ(pump(toy.Get()), S_OK);
        EXPECT_EQ(host.Results, (std::vector<HRESULT>{S_OK, S_OK}));
        EXPECT_EQ(host.Counts, std::vector<std::int32_t>{before});
        EXPECT_EQ(Count(toy.Get()), before + 1);
    }
}

TEST(ToyHooks, AHostThatReleasesTheToyInItsPumpHookEndsItAfterTheCall) {
    // Each way gets a fresh apartment and a fresh toy, because the hook releases the toy and nulls
    // host.Toy.
    for (const auto& [way, pump] : PumpWays) {
        SCOPED_TRACE(way);
        TApartment apartment;
        TPumpHost host;
        // Detach leaves the host holding the only reference that the test owns. The hook's Release
        // therefore drops it while Pump is still running.
        host.Toy = CreateToy().Detach();
        ASSERT_NE(host.Toy, nullptr);
        host.ReleaseInHook = true;
        ktHostHooks hooks{};
        hooks.Context = &host;
        hooks.ProcessMessages = &TPumpHost::Pump;
        const THooks set(hooks);
        // The pointer is copied because the hook nulls host.Toy in the middle of the call.
        toy::IToy* const toy = host.Toy;
        EXPECT_EQ(pump(toy), S_OK);
        EXPECT_EQ(host.Results, (std::vector<HRESULT>{S_OK, S_OK}));
        // Alive through the hook, gone after the call.
        EXPECT_EQ(host.Alive, std::vector<HRESULT>{S_FALSE});
        EXPECT_EQ(ToyCanUnloadNow(), S_OK);
    }
}

// A host's login prompt: what it was asked and what it answers.
struct TLoginHost {
    const char* Answer = nullptr; // null: cancelled
    std::vector<std::string> Asked;

    // Context must point to a TLoginHost. The hook records the prompt. A null Answer returns 0 and
    // leaves the strings as they were. Otherwise it frees the User and Password it was handed and
    // stores new BSTRs in their place, then returns 1.
    static int Login(void* Context, const char16_t* Database, BSTR* User, BSTR* Password, BSTR* Role) {
        auto* host = static_cast<TLoginHost*>(Context);
        // The expectation in the test shows that the toy passes its Name as the user and an empty
        // Role.
        host->Asked.push_back(Utf8(Database) + " as " + kt::FromBstr(*User) + " role " + kt::FromBstr(*Role));
        if (!host->Answer) return 0;
        ktSysFreeString(*User);
        *User = kt::ToBstr(host->Answer);
        ktSysFreeString(*Password);
        *Password = kt::ToBstr("masterkey");
        return 1;
    }
};

TEST(ToyHooks, AskLoginReachesTheLoginHookAndTakesTheUserItAnswers) {
    TApartment apartment;
    struct TCase {
        const char* Name;
        bool Hook;
        const char* Database;
        const char* Answer;
        VARIANT_BOOL Result;
    };
    // The database names include a quote, multi-byte bytes and single-byte bytes. Each case gives
    // the expected VARIANT_BOOL and the name the toy must hold afterwards.
    const TCase cases[] = {
        {"answered", true, "db", "SYSDBA", VARIANT_TRUE},
        {"answered in user texts", true, "/data/O'Brien/\xD0\xB1\xD0\xB0\xD0\xB7\xD0\xB0.fdb", UserTexts[1].c_str(),
         VARIANT_TRUE},
        {"WIN1251 database name", true, "\xE1\xE0\xE7\xE0.fdb", UserTexts[2].c_str(), VARIANT_TRUE},
        {"cancelled", true, "db", nullptr, VARIANT_FALSE},
        {"no login hook", false, "db", nullptr, VARIANT_FALSE},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto toy = CreateToy();
        ASSERT_TRUE(toy);
        ASSERT_EQ(SetName(toy.Get(), UserTexts[0]), S_OK);
        TLoginHost host;
        host.Answer = c.Answer;
        ktHostHooks hooks{};
        hooks.Context = &host;
        // Without a login hook, a pump hook alone changes nothing: the prompt answers cancelled.
        hooks.ProcessMessages = [](void*) {};
        if (c.Hook) hooks.Login = &TLoginHost::Login;
        const THooks set(hooks);

        BSTR database = kt::ToBstr(c.Database);
        // The sentinel 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the check can see whether
        // AskLogin wrote ok.
        VARIANT_BOOL ok = 7;
        EXPECT_EQ(toy->AskLogin(database, &ok), S_OK);
        ktSysFreeString(database);
        EXPECT_EQ(ok, c.Result);
        if (c.Hook) {
            // The database text must come back byte for byte after ToBstr and Utf8, and that
            // includes the single-byte case.
            EXPECT_EQ(host.Asked, std::vector<std::string>{std::string(c.Database) + " as " + UserTexts[0] + " role "});
        }
        // An answered prompt makes the answer the toy's Name. A cancelled or hookless prompt
        // leaves the first user text in place.
        EXPECT_EQ(Name(toy.Get()), c.Answer ? c.Answer : UserTexts[0]);
    }
}

TEST(ToyApartment, ErrorInfoOfTheToyOutlivesItsModule) {
    TApartment apartment;
    // The message mixes all three user texts, so the description must survive text conversion
    // whole.
    const std::string message = "boom: " + UserTexts[0] + UserTexts[1] + UserTexts[2];
    {
        const auto toy = CreateToy();
        ASSERT_TRUE(toy);
        BSTR text = kt::ToBstr(message);
        EXPECT_EQ(toy->Fail(text), E_UNEXPECTED);
        ktSysFreeString(text);
    }
    // Once the only toy has been released, freeing unused libraries unloads its module. The ASSERT
    // confirms this before the error info is read.
    ktCoFreeUnusedLibraries();
    ASSERT_FALSE(ToyLoaded());

    IErrorInfo* info = nullptr;
    // The error info is read only after the unload, so its description, source and GUID must not
    // depend on the unloaded module.
    ASSERT_EQ(ktGetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    BSTR description = nullptr, source = nullptr;
    GUID guid{};
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_EQ(info->GetGUID(&guid), S_OK);
    EXPECT_EQ(Take(description), message);
    EXPECT_EQ(Take(source), "TToy");
    EXPECT_EQ(guid, toy::IID_IToy);
    // A Release that returns 0 shows the caller was given the only reference. The next check shows
    // the thread's error info was cleared by the fetch.
    EXPECT_EQ(info->Release(), 0u);
    EXPECT_EQ(TakeErrorInfo().Got, S_FALSE);
    // The next creation loads it again.
    EXPECT_TRUE(CreateToy());
}

TEST(ToyApartment, ObjectsOutliveTheApartmentOnTheirThread) {
    ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
    auto toy = CreateToy();
    ASSERT_TRUE(toy);
    kt::TEventSink sink(toy::IID_IToyEvents);
    int events = 0;
    // The handler for DISPID 2 adds both I4 arguments, so events totals the arguments of every
    // such event raised by Fire and by Invoke of DISPID 10.
    sink.On(2, [&](const DISPPARAMS& p) { events += kt::ArgI4(p, 0) + kt::ArgI4(p, 1); });
    ASSERT_EQ(sink.Connect(toy.Get()), S_OK);
    // The apartment is closed while toy and sink are still alive.
    ktComUninitialize();

    // The last uninitialise closes only servers that can unload.
    EXPECT_TRUE(ToyLoaded());
    EXPECT_EQ(toy->put_Count(11), S_OK);
    EXPECT_EQ(Count(toy.Get()), 11);
    EXPECT_EQ(toy->Fire(), S_OK);
    EXPECT_EQ(InvokeMethod(toy.Get(), 10), S_OK);
    EXPECT_EQ(events, 6);
    // The thread rule still holds after the uninitialise: a call from another thread is refused.
    EXPECT_EQ(OnOtherThread([&] { return toy->put_Count(12); }), RPC_E_WRONG_THREAD);
    EXPECT_EQ(sink.Disconnect(), S_OK);
    // This drops the last reference.
    toy = {};
    // Nothing unloads it behind the host's back.
    EXPECT_TRUE(ToyLoaded());
    // The toy can unload now, yet it stays loaded until a library-freeing call is made.
    EXPECT_EQ(ToyCanUnloadNow(), S_OK);

    // Freeing unused libraries is done inside a new apartment, and that unloads the toy.
    ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(ToyLoaded());
    ktComUninitialize();
}

} // namespace
