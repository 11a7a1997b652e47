// The toy server's objects through the runtime as a host makes them: identity among their interfaces, one count,
// the module's lifetime (DllCanUnloadNow, unloading and loading again, also after Pump), the safecall frame's
// codes and error info, out results of failed calls, and the factory (Initialize, aggregation, creators that
// throw).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "ktcom/typeinfo.h"
#include "platform/system.h"
#include "tests/automation/dispatchtoy/TestCom.h"
#include "tests/automation/testserver/Kit.h"
#include "tests/support/TempDir.h"
#include "toy.h"
#include "toyfault.h"

using namespace std::string_literals;
using dtoy::test::TakeErrorInfo;
using dtoy::test::TBstr;
using kttest::CanUnloadNow;
using kttest::IsLoaded;
using kttest::U16;

namespace {

const std::string kToy = KT_TOY;
const std::string kFault = KT_TOY_FAULT;

// The server's own answer; S_OK when it is not loaded at all.
HRESULT CanUnloadNowOrGone(const std::string& Path) {
    return IsLoaded(Path) ? CanUnloadNow(Path) : S_OK;
}

template <class I> kt::ComPtr<I> Create(REFCLSID Clsid, REFIID Iid) {
    kt::ComPtr<I> p;
    EXPECT_EQ(ktCoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, Iid, p.ReceiveVoid()), S_OK);
    return p;
}

kt::ComPtr<toy::IToy> NewToy() {
    return Create<toy::IToy>(toy::CLSID_Toy, toy::IID_IToy);
}

IUnknown* Identity(IUnknown* Object) {
    IUnknown* unknown = nullptr;
    if (FAILED(Object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)))) return nullptr;
    unknown->Release();
    return unknown;
}

std::string Hex(HRESULT Hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(Hr));
    return buf;
}

// One apartment and one registry for the program; both servers registered once.
class ToyObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new vtest::TempDir();
        ASSERT_EQ(ktComInitialize(U16(dir->path() + "/classes.reg").c_str()), S_OK);
        ASSERT_EQ(ktRegisterServerFile(kToy.c_str()), S_OK);
        ASSERT_EQ(ktRegisterServerFile(kFault.c_str()), S_OK);
    }
    static void TearDownTestSuite() {
        ktComUninitialize();
        EXPECT_FALSE(IsLoaded(kToy));
        EXPECT_FALSE(IsLoaded(kFault));
        delete dir;
    }
    void TearDown() override {
        // Every test releases what it made.
        EXPECT_EQ(CanUnloadNowOrGone(kToy), S_OK);
        EXPECT_EQ(CanUnloadNowOrGone(kFault), S_OK);
        ktSetErrorInfo(0, nullptr);
        ktSetHostHooks(nullptr);
    }

    static vtest::TempDir* dir;
};
vtest::TempDir* ToyObjects::dir = nullptr;

// ---------------------------------------------------------------------------------------------------------------
// Identity

struct TIid {
    const char* Name;
    const IID* Iid;
};
const TIid kToyAnswers[] = {
    {"IUnknown", &IID_IUnknown},
    {"IDispatch", &IID_IDispatch},
    {"IToy", &toy::IID_IToy},
    {"IToyBase", &toy::IID_IToyBase},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer},
    {"IPersist", &IID_IPersist},
    {"IPersistStreamInit", &IID_IPersistStreamInit},
    {"IPersistPropertyBag", &IID_IPersistPropertyBag},
    {"IObjectSafety", &IID_IObjectSafety},
    {"ISupportErrorInfo", &IID_ISupportErrorInfo},
};
// What a windowed container would ask, and interfaces of other objects.
const TIid kToyRefuses[] = {
    {"IOleObject", &IID_IOleObject},
    {"IToyItem", &toy::IID_IToyItem},
    {"IToyEvents", &toy::IID_IToyEvents},
    {"IClassFactory", &IID_IClassFactory},
    {"IConnectionPoint", &IID_IConnectionPoint},
    {"IStream", &IID_IStream},
    {"IFaulty", &toyfault::IID_IFaulty},
};

TEST_F(ToyObjects, EveryInterfaceOfAToyReachesOneIdentityAndOneCount) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    IUnknown* const identity = Identity(toy.Get());
    ASSERT_NE(identity, nullptr);

    std::vector<kt::ComPtr<IUnknown>> held;
    for (const TIid& x : kToyAnswers) {
        kt::ComPtr<IUnknown> p;
        ASSERT_EQ(toy->QueryInterface(*x.Iid, p.ReceiveVoid()), S_OK) << x.Name;
        EXPECT_EQ(Identity(p.Get()), identity) << x.Name;
        held.push_back(p);
    }
    // The dual interface, its base and IDispatch are one pointer.
    EXPECT_EQ(held[1].Get(), static_cast<IUnknown*>(toy.Get()));
    EXPECT_EQ(held[2].Get(), static_cast<IUnknown*>(toy.Get()));
    EXPECT_EQ(held[3].Get(), static_cast<IUnknown*>(toy.Get()));
    EXPECT_EQ(held[0].Get(), static_cast<IUnknown*>(toy.Get()));

    // Reflexive, symmetric and transitive: from every interface every other (and itself) is reached, and each
    // answer is the pointer the toy gives for that IID.
    const std::size_t n = std::size(kToyAnswers);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            kt::ComPtr<IUnknown> p;
            ASSERT_EQ(held[i]->QueryInterface(*kToyAnswers[j].Iid, p.ReceiveVoid()), S_OK)
                << kToyAnswers[i].Name << " -> " << kToyAnswers[j].Name;
            EXPECT_EQ(p.Get(), held[j].Get()) << kToyAnswers[i].Name << " -> " << kToyAnswers[j].Name;
            for (std::size_t k = 0; k < n; ++k) {
                kt::ComPtr<IUnknown> q;
                EXPECT_EQ(p->QueryInterface(*kToyAnswers[k].Iid, q.ReceiveVoid()), S_OK);
                EXPECT_EQ(q.Get(), held[k].Get());
            }
        }
    }

    // One count behind all of them: the test holds the toy and its n references.
    for (const auto& p : held) {
        EXPECT_EQ(p->AddRef(), n + 2);
        EXPECT_EQ(p->Release(), n + 1);
    }

    // Refused interfaces answer the same from every interface, with a null out pointer; a null out pointer is
    // E_POINTER.
    for (const auto& p : held) {
        for (const TIid& r : kToyRefuses) {
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(p->QueryInterface(*r.Iid, &out), E_NOINTERFACE) << r.Name;
            EXPECT_EQ(out, nullptr) << r.Name;
        }
        EXPECT_EQ(p->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        EXPECT_EQ(p->QueryInterface(IID_IOleObject, nullptr), E_POINTER);
    }
    held.clear();
    EXPECT_EQ(toy->AddRef(), 2u);
    EXPECT_EQ(toy->Release(), 1u);
}

TEST_F(ToyObjects, AToyItemAnswersItsInterfaceAndNoControlInterfaces) {
    kt::ComPtr<toy::IToyItem> item = Create<toy::IToyItem>(toy::CLSID_ToyItem, toy::IID_IToyItem);
    ASSERT_TRUE(item);
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_ISupportErrorInfo}) {
        kt::ComPtr<IUnknown> p;
        EXPECT_EQ(item->QueryInterface(*iid, p.ReceiveVoid()), S_OK);
        EXPECT_EQ(Identity(p.Get()), static_cast<IUnknown*>(item.Get()));
    }
    for (const IID* iid : {&IID_IConnectionPointContainer, &IID_IPersistStreamInit, &IID_IPersistPropertyBag,
                           &IID_IObjectSafety, &toy::IID_IToy, &IID_IOleObject}) {
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(item->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The module's lifetime

TEST_F(ToyObjects, TheToyUnloadsWhenNothingHoldsItAndLoadsAgain) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    kt::ComPtr<toy::IToyItem> item = Create<toy::IToyItem>(toy::CLSID_ToyItem, toy::IID_IToyItem);
    ASSERT_EQ(toy->put_Link(item.Get()), S_OK);
    EXPECT_EQ(CanUnloadNow(kToy), S_FALSE);

    // The toy keeps its linked item, and each keeps the module.
    item = {};
    EXPECT_EQ(CanUnloadNow(kToy), S_FALSE);
    ktCoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(kToy));
    std::int32_t count = 0;
    EXPECT_EQ(toy->get_Count(&count), S_OK);

    // A lock held through the factory keeps the module without any object.
    kt::ComPtr<IClassFactory> factory;
    ASSERT_EQ(ktCoGetClassObject(toy::CLSID_Toy, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    toy = {};
    EXPECT_EQ(CanUnloadNow(kToy), S_FALSE);
    ktCoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(kToy));
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadNow(kToy), S_OK);
    // Unlocking more than was locked counts nothing: the next lock holds again.
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(CanUnloadNow(kToy), S_FALSE);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    // The factory answers only its own interfaces.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ktGetClassObjectFromFile(kToy.c_str(), toy::CLSID_Toy, IID_IClassFactory, nullptr), E_POINTER);
    factory = {};
    EXPECT_EQ(CanUnloadNow(kToy), S_OK);

    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(kToy));
    // The next creation loads it again, fresh.
    toy = NewToy();
    ASSERT_TRUE(toy);
    EXPECT_TRUE(IsLoaded(kToy));
    TBstr version;
    EXPECT_EQ(toy->get_Version(version.Put()), S_OK);
    EXPECT_EQ(version.Text(), "1.0");
    toy = {};
    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(kToy));
}

// The pump runs the module's own timers and the host's hook: neither may keep the module loaded.
TEST_F(ToyObjects, PumpLeavesNothingThatKeepsTheToyLoaded) {
    static int pumped = 0;
    ktHostHooks hooks{};
    hooks.ProcessMessages = [](void*) { ++pumped; };
    for (const bool withHook : {false, true}) {
        SCOPED_TRACE(withHook ? "with a pump hook" : "without hooks");
        ktSetHostHooks(withHook ? &hooks : nullptr);
        pumped = 0;
        kt::ComPtr<toy::IToy> toy = NewToy();
        ASSERT_TRUE(toy);
        EXPECT_EQ(toy->Pump(), S_OK);
        EXPECT_EQ(toy->Pump(), S_OK);
        EXPECT_EQ(pumped, withHook ? 2 : 0);
        ktCoFreeUnusedLibraries();
        EXPECT_TRUE(IsLoaded(kToy));
        toy = {};
        ktCoFreeUnusedLibraries();
        EXPECT_FALSE(IsLoaded(kToy));
    }
}

// Type information handed out by a toy points into the module's tables: it keeps the module as an object does.
TEST_F(ToyObjects, HandedOutTypeInformationKeepsTheToyLoaded) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    kt::ComPtr<ITypeInfo> info;
    ASSERT_EQ(toy->GetTypeInfo(0, 0x409, info.Receive()), S_OK);
    toy = {};
    EXPECT_EQ(CanUnloadNow(kToy), S_FALSE);
    ktCoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(kToy));
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_STREQ(attr->Name, "IToy");
    info->ReleaseTypeAttr(attr);
    info = {};
    EXPECT_EQ(CanUnloadNow(kToy), S_OK);
    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(kToy));
}

// A toy belongs to the thread that made it: on another one every slot but AddRef and Release refuses and changes
// nothing.
TEST_F(ToyObjects, AnotherThreadGetsWrongThreadFromEverySlotButTheCount) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    ASSERT_EQ(toy->put_Count(5), S_OK);
    std::vector<std::pair<std::string, HRESULT>> answers;
    std::thread other([&] {
        auto note = [&](const char* What, HRESULT Hr) { answers.emplace_back(What, Hr); };
        void* out = reinterpret_cast<void*>(1);
        note("QueryInterface", toy->QueryInterface(IID_IPersistStreamInit, &out));
        note("QueryInterface's out is null", out == nullptr ? RPC_E_WRONG_THREAD : S_OK);
        UINT n = 0;
        note("GetTypeInfoCount", toy->GetTypeInfoCount(&n));
        ITypeInfo* info = nullptr;
        note("GetTypeInfo", toy->GetTypeInfo(0, 0x409, &info));
        std::u16string name = u"Count";
        LPOLESTR names[] = {name.data()};
        DISPID id = 0;
        note("GetIDsOfNames", toy->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id));
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        ktVariantInit(&result);
        note("Invoke", toy->Invoke(1, IID_NULL, 0x409, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
        note("put_Count", toy->put_Count(9));
        std::int32_t count = 0;
        note("get_Count", toy->get_Count(&count));
        const ULONG up = toy->AddRef();
        note("AddRef and Release", toy->Release() + 1 == up ? RPC_E_WRONG_THREAD : S_OK);
    });
    other.join();
    for (const auto& [what, hr] : answers) EXPECT_EQ(hr, RPC_E_WRONG_THREAD) << what;
    std::int32_t count = 0;
    EXPECT_EQ(toy->get_Count(&count), S_OK);
    EXPECT_EQ(count, 5);
    kt::ComPtr<ISupportErrorInfo> support = toy.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    ASSERT_TRUE(support);
    HRESULT supported = S_OK;
    std::thread([&] { supported = support->InterfaceSupportsErrorInfo(toy::IID_IToy); }).join();
    EXPECT_EQ(supported, RPC_E_WRONG_THREAD);
}

// The apartment ends while a toy lives (in a child: the program's apartment is the fixture's): the toy keeps
// working on its thread and its server stays loaded.
TEST(ToyObjectsApartment, ObjectsOutliveTheApartmentAndKeepTheirServer) {
    const int rc = kttest::InChild([] {
        if (ktComInitializeNoRegistry() != S_OK) return 1;
        IClassFactory* factory = nullptr;
        if (ktGetClassObjectFromFile(kToy.c_str(), toy::CLSID_Toy, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)) != S_OK)
            return 2;
        toy::IToy* toy = nullptr;
        if (factory->CreateInstance(nullptr, toy::IID_IToy, reinterpret_cast<void**>(&toy)) != S_OK) return 3;
        factory->Release();
        ktComUninitialize();
        if (!IsLoaded(kToy)) return 4;
        std::int32_t count = 0;
        if (toy->put_Count(12) != S_OK || toy->get_Count(&count) != S_OK || count != 12) return 5;
        BSTR version = nullptr;
        if (toy->get_Version(&version) != S_OK || kt::FromBstr(version) != "1.0") return 6;
        ktSysFreeString(version);
        if (toy->Release() != 0) return 7;
        return IsLoaded(kToy) ? 0 : 8;
    });
    EXPECT_EQ(rc, 0);
}

// Error info made by the toy outlives the toy: the runtime made it.
TEST_F(ToyObjects, ErrorInfoOfAnUnloadedToyStillServes) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    TBstr message("left behind");
    EXPECT_EQ(toy->Fail(message.Get()), E_UNEXPECTED);
    toy = {};
    ktCoFreeUnusedLibraries();
    ASSERT_FALSE(IsLoaded(kToy));
    const auto info = TakeErrorInfo();
    EXPECT_TRUE(info.Present);
    EXPECT_EQ(info.Description, "left behind");
    EXPECT_EQ(info.Source, "TToy");
}

// ---------------------------------------------------------------------------------------------------------------
// The safecall frame

TEST_F(ToyObjects, FailuresGiveTheirCodesAndErrorInfoOnce) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    const std::string messages[] = {"boom", "d'Artagnan \"\xD1\x91\xD0\xB6\" \xE2\x82\xAC",
                                    "\xCF\xF0\xE8\xE2\xE5\xF2 WIN1251", ""};
    for (const std::string& m : messages) {
        SCOPED_TRACE(m);
        TBstr message(m);
        EXPECT_EQ(toy->Fail(message.Get()), E_UNEXPECTED);
        const auto info = TakeErrorInfo();
        EXPECT_TRUE(info.Present);
        EXPECT_EQ(info.Description, m);
        EXPECT_EQ(info.Source, "TToy");
        EXPECT_TRUE(info.Guid == toy::IID_IToy);
        IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(ktGetErrorInfo(0, &again), S_FALSE);
        EXPECT_EQ(again, nullptr);
    }

    // A chosen code comes through; a thrown "success" is no success.
    struct {
        std::int32_t Code;
        HRESULT Hr;
    } const codes[] = {{static_cast<std::int32_t>(0x80070057), E_INVALIDARG},
                       {static_cast<std::int32_t>(0x80040154), REGDB_E_CLASSNOTREG},
                       {0, E_UNEXPECTED},
                       {1, E_UNEXPECTED}};
    for (const auto& c : codes) {
        EXPECT_EQ(toy->FailCode(c.Code), c.Hr) << Hex(c.Code);
        const auto info = TakeErrorInfo();
        EXPECT_EQ(info.Description, "Failed with a chosen code");
        EXPECT_TRUE(info.Guid == toy::IID_IToy);
    }

    // Success leaves a pending error info alone.
    TBstr boom("boom");
    EXPECT_EQ(toy->Fail(boom.Get()), E_UNEXPECTED);
    EXPECT_EQ(toy->put_Count(3), S_OK);
    EXPECT_EQ(TakeErrorInfo().Description, "boom");

    // A value the member refuses, through the function table.
    EXPECT_EQ(toy->put_Mode(static_cast<toy::EToyMode>(7)), E_INVALIDARG);
    EXPECT_EQ(TakeErrorInfo().Description, "Mode out of range");

    kt::ComPtr<ISupportErrorInfo> support = toy.As<ISupportErrorInfo>(IID_ISupportErrorInfo);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(toy::IID_IToy), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(toy::IID_IToyBase), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IOleObject), S_FALSE);
}

TEST_F(ToyObjects, NullOutPointersAreRefusedAndFailedCallsHandOutNothing) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    TBstr ab("a,b");
    EXPECT_EQ(toy->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(toy->get_Version(nullptr), E_POINTER);
    EXPECT_EQ(toy->get_Link(nullptr), E_POINTER);
    EXPECT_EQ(toy->Concat(ab.Get(), ab.Get(), nullptr), E_POINTER);
    EXPECT_EQ(toy->AskLogin(ab.Get(), nullptr), E_POINTER);
    EXPECT_EQ(TakeErrorInfo().Description, "Invalid pointer");
    // The first out target is zeroed before the second one is refused; nothing was made for it.
    BSTR head = reinterpret_cast<BSTR>(std::uintptr_t{8});
    EXPECT_EQ(toy->Split(ab.Get(), &head, nullptr), E_POINTER);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(toy->Split(ab.Get(), nullptr, nullptr), E_POINTER);
    // Every target is zeroed before a null one refuses the call, whatever their order.
    BSTR tail = reinterpret_cast<BSTR>(std::uintptr_t{8});
    EXPECT_EQ(toy->Split(ab.Get(), nullptr, &tail), E_POINTER);
    EXPECT_EQ(tail, nullptr);

    // Members that store their result and then fail: the result is freed (leak checks see it) and the caller's
    // target is null or empty.
    kt::ComPtr<toyfault::IFaulty> faulty = Create<toyfault::IFaulty>(toyfault::CLSID_Faulty, toyfault::IID_IFaulty);
    ASSERT_TRUE(faulty);
    BSTR text = reinterpret_cast<BSTR>(std::uintptr_t{8});
    EXPECT_EQ(faulty->Text(&text), E_UNEXPECTED);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(TakeErrorInfo().Description, "Text failed after storing");
    toyfault::IFaulty* item = reinterpret_cast<toyfault::IFaulty*>(std::uintptr_t{8});
    EXPECT_EQ(faulty->Item(&item), E_FAIL);
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(TakeErrorInfo().Description, "Item failed after storing");
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = 5;
    EXPECT_EQ(faulty->Value(&value), E_UNEXPECTED);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(TakeErrorInfo().Description, "Value failed after storing");
    // The item made inside Item went with the failure: only this one lives.
    faulty = {};
    EXPECT_EQ(CanUnloadNow(kFault), S_OK);
}

// ---------------------------------------------------------------------------------------------------------------
// The factory

TEST_F(ToyObjects, TheFactoryInitializesOnceAndRefusesWhatItCannotMake) {
    // Initialize ran once, after the constructor ("" without it, "1.01.0" twice).
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    TBstr version;
    EXPECT_EQ(toy->get_Version(version.Put()), S_OK);
    EXPECT_EQ(version.Text(), "1.0");
    toy = {};

    kt::ComPtr<IClassFactory> factory;
    ASSERT_EQ(ktCoGetClassObject(toy::CLSID_Toy, CLSCTX_INPROC_SERVER, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    kt::ComPtr<toy::IToyItem> outer = Create<toy::IToyItem>(toy::CLSID_ToyItem, toy::IID_IToyItem);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, toy::IID_IToy, nullptr), E_POINTER);
    // A refused interface destroys the new toy.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IOleObject, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    outer = {};
    EXPECT_EQ(CanUnloadNow(kToy), S_OK);
    factory = {};
}

TEST_F(ToyObjects, ACreatorThatThrowsLeavesNoObjectAndItsMessage) {
    struct {
        const CLSID* Clsid;
        std::string Message;
        std::string Source;
    } const cases[] = {
        {&toyfault::CLSID_FailsInConstructor, "The constructor refused: 'quoted' \"twice\"", "FailsInConstructor"},
        {&toyfault::CLSID_FailsInInitialize, "Initialize refused", "FailsInInitialize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(ktCoCreateInstance(*c.Clsid, nullptr, CLSCTX_INPROC_SERVER, toyfault::IID_IFaulty, &out),
                  E_UNEXPECTED);
        EXPECT_EQ(out, nullptr);
        const auto info = TakeErrorInfo();
        EXPECT_EQ(info.Description, c.Message);
        EXPECT_EQ(info.Source, c.Source);
        // No object is left counted: the module may go at once.
        EXPECT_EQ(CanUnloadNow(kFault), S_OK);
        ktCoFreeUnusedLibraries();
        EXPECT_FALSE(IsLoaded(kFault));
    }
}

TEST_F(ToyObjects, AServersMessageBoxReachesTheHostsHookOrOneLineOnStderr) {
    kt::ComPtr<toyfault::IFaulty> faulty = Create<toyfault::IFaulty>(toyfault::CLSID_Faulty, toyfault::IID_IFaulty);
    ASSERT_TRUE(faulty);
    const std::string text = "it's \"boxed\" \xD0\x9A";
    BSTR said = kt::ToBstr(text);

    ktSetHostHooks(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(faulty->Say(said), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text + "\n");

    struct TSeen {
        std::string Text;
        int Calls = 0;
    } seen;
    ktHostHooks hooks{};
    hooks.Context = &seen;
    hooks.MessageBox = [](void* Context, const char16_t* Text) {
        auto* s = static_cast<TSeen*>(Context);
        s->Text = kt::FromOle(Text);
        ++s->Calls;
    };
    ktSetHostHooks(&hooks);
    testing::internal::CaptureStderr();
    EXPECT_EQ(faulty->Say(said), S_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen.Calls, 1);
    EXPECT_EQ(seen.Text, text);
    ktSetHostHooks(nullptr);
    ktSysFreeString(said);
}

// The toy's count as AddRef then Release see it.
ULONG Refs(IUnknown* Object) {
    Object->AddRef();
    return Object->Release();
}

TEST_F(ToyObjects, VariantsOfTheToyConvertAndCountAsTheyShould) {
    kt::ComPtr<toy::IToy> toy = NewToy();
    ASSERT_TRUE(toy);
    const ULONG start = Refs(toy.Get());

    VARIANT unknown;
    ktVariantInit(&unknown);
    unknown.vt = VT_UNKNOWN;
    unknown.punkVal = toy.Get();
    toy->AddRef();
    VARIANT dispatch;
    ktVariantInit(&dispatch);
    ASSERT_EQ(ktVariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(dispatch.vt, VT_DISPATCH);
    // One object: the dispatch pointer is the toy's default interface.
    EXPECT_EQ(static_cast<void*>(dispatch.pdispVal), static_cast<void*>(toy.Get()));
    EXPECT_EQ(Refs(toy.Get()), start + 2);

    VARIANT copy;
    ktVariantInit(&copy);
    ASSERT_EQ(ktVariantCopy(&copy, &dispatch), S_OK);
    EXPECT_EQ(Refs(toy.Get()), start + 3);
    ktVariantClear(&copy);
    ktVariantClear(&dispatch);
    ktVariantClear(&unknown);
    EXPECT_EQ(Refs(toy.Get()), start);

    // A text next to the toy: copied, not shared, and freed with its VARIANT.
    VARIANT text;
    ktVariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = kt::ToBstr("it's");
    ASSERT_EQ(ktVariantCopy(&copy, &text), S_OK);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    ktVariantClear(&copy);
    ktVariantClear(&text);
    EXPECT_EQ(Refs(toy.Get()), start);
}

TEST_F(ToyObjects, AnObjectThatCallsItselfWhileItIsMadeSurvivesTheCall) {
    kt::ComPtr<toyfault::IFaulty> object;
    ASSERT_EQ(ktCoCreateInstance(toyfault::CLSID_CallsInInitialize, nullptr, CLSCTX_INPROC_SERVER,
                                 toyfault::IID_IFaulty, object.ReceiveVoid()),
              S_OK);
    ASSERT_TRUE(object);
    TakeErrorInfo();
    // Alive and counted once: the host's reference.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(CanUnloadNow(kFault), S_FALSE);
    object = {};
    EXPECT_EQ(CanUnloadNow(kFault), S_OK);
}

} // namespace
