// The toy's generated host header and tables compiled into a program with no framework and no server: every slot
// the header declares by name sits at the slot number the tables give it, the header's GUIDs and enumeration are
// the tables', and each member's thunk lands in its own function with the arguments in declared order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "ktcom/typeinfo.h"
#include "tests/automation/SlotOf.h"
#include "toy.h"

// The generated tables supply this descriptor; every test reads the library's types, members and
// GUIDs through it.
extern "C" const ktTypeLibDesc ktTypeLibrary;

namespace {

using kttest::SlotOf;

// Builds the name a host calls, which is also the name TRecorder records: a property-get member
// named Count gives "get_Count", a property-put gives "put_Count", and a method keeps its plain
// name.
std::string SlotName(const ktMemberDesc& m) {
    if (m.Kind == INVOKE_PROPERTYGET) return std::string("get_") + m.Name;
    if (m.Kind == INVOKE_PROPERTYPUT) return std::string("put_") + m.Name;
    return m.Name;
}

// Linear search by exact name over the library's types; it answers nullptr when no type matches,
// so callers assert before using the result.
const ktTypeDesc* FindType(const char* name) {
    for (std::int32_t i = 0; i < ktTypeLibrary.TypeCount; ++i)
        if (std::string(ktTypeLibrary.Types[i].Name) == name) return &ktTypeLibrary.Types[i];
    return nullptr;
}

// Every slot of the header's interfaces, by the name a host calls.
const std::map<std::string, int>& HeaderSlots() {
    using namespace toy;
    static const std::map<std::string, int> slots = {
        {"IToyBase.get_Version", SlotOf(&IToyBase::get_Version)},
        {"IToyBase.Reset", SlotOf(&IToyBase::Reset)},
        {"IToy.get_Count", SlotOf(&IToy::get_Count)},
        {"IToy.put_Count", SlotOf(&IToy::put_Count)},
        {"IToy.get_Name", SlotOf(&IToy::get_Name)},
        {"IToy.put_Name", SlotOf(&IToy::put_Name)},
        {"IToy.get_Flag", SlotOf(&IToy::get_Flag)},
        {"IToy.put_Flag", SlotOf(&IToy::put_Flag)},
        {"IToy.get_Mode", SlotOf(&IToy::get_Mode)},
        {"IToy.put_Mode", SlotOf(&IToy::put_Mode)},
        {"IToy.get_Link", SlotOf(&IToy::get_Link)},
        {"IToy.put_Link", SlotOf(&IToy::put_Link)},
        {"IToy.Concat", SlotOf(&IToy::Concat)},
        {"IToy.Split", SlotOf(&IToy::Split)},
        {"IToy.Fail", SlotOf(&IToy::Fail)},
        {"IToy.FailCode", SlotOf(&IToy::FailCode)},
        {"IToy.Fire", SlotOf(&IToy::Fire)},
        {"IToy.Pump", SlotOf(&IToy::Pump)},
        {"IToy.AskLogin", SlotOf(&IToy::AskLogin)},
        {"IToyItem.get_Tag", SlotOf(&IToyItem::get_Tag)},
        {"IToyItem.put_Tag", SlotOf(&IToyItem::put_Tag)},
    };
    return slots;
}

TEST(HostHeader, EachSlotCalledByNameHasTheTablesSlotNumber) {
    // The measure itself, on the slots every interface starts with.
    EXPECT_EQ(SlotOf(&IUnknown::QueryInterface), 0);
    EXPECT_EQ(SlotOf(&IDispatch::Invoke), 6);
    // IToy's Invoke still sits at 6, so IDispatch's seven slots come first along IToy's
    // inheritance chain.
    EXPECT_EQ(SlotOf(&toy::IToy::Invoke), 6);

    std::size_t members = 0;
    for (std::int32_t i = 0; i < ktTypeLibrary.TypeCount; ++i) {
        const ktTypeDesc& t = ktTypeLibrary.Types[i];
        if (t.Kind != TKIND_INTERFACE) continue;
        // An interface with no base in the tables starts right after IDispatch's slots 0 to 6; a
        // derived one continues after its base. If IToyBase starts at 7 with the two members
        // listed above, IToy starts at 9.
        EXPECT_EQ(t.FirstSlot, t.Base ? t.Base->FirstSlot + t.Base->MemberCount : 7) << t.Name;
        for (std::int32_t m = 0; m < t.MemberCount; ++m, ++members) {
            const std::string name = std::string(t.Name) + "." + SlotName(t.Members[m]);
            const auto it = HeaderSlots().find(name);
            ASSERT_NE(it, HeaderSlots().end()) << name << " is in the tables, not in this test's list";
            EXPECT_EQ(it->second, t.Members[m].Slot) << name;
        }
    }
    // The map's keys are unique, so a list entry that no table member matched would leave this
    // count short.
    EXPECT_EQ(members, HeaderSlots().size());
}

TEST(HostHeader, GuidsAndEnumerationAreTheTables) {
    // The tables must be in the format this header's reader expects before their fields are
    // compared.
    EXPECT_EQ(ktTypeLibrary.Format, KT_TYPELIB_FORMAT);
    EXPECT_EQ(std::string(ktTypeLibrary.Name), "toy");
    EXPECT_TRUE(ktTypeLibrary.LibId == toy::LIBID_toy);
    const std::map<std::string, GUID> guids = {
        {"IToyBase", toy::IID_IToyBase},     {"IToy", toy::IID_IToy}, {"IToyItem", toy::IID_IToyItem},
        {"IToyEvents", toy::IID_IToyEvents}, {"Toy", toy::CLSID_Toy}, {"ToyItem", toy::CLSID_ToyItem},
    };
    for (const auto& [name, guid] : guids) {
        const ktTypeDesc* t = FindType(name.c_str());
        ASSERT_NE(t, nullptr) << name;
        EXPECT_TRUE(t->Guid == guid) << name;
    }
    // The coclass points at the very descriptors FindType returns, so these compare addresses;
    // ToyItem declares no event source.
    EXPECT_EQ(FindType("Toy")->Default, FindType("IToy"));
    EXPECT_EQ(FindType("Toy")->Source, FindType("IToyEvents"));
    EXPECT_EQ(FindType("ToyItem")->Source, nullptr);

    // The enumeration's values are compared as int32 below, so the C++ enum must have that
    // underlying type.
    static_assert(std::is_same_v<std::underlying_type_t<toy::EToyMode>, std::int32_t>);
    static_assert(std::is_base_of_v<IDispatch, toy::IToyEvents> && std::is_base_of_v<toy::IToyBase, toy::IToy>);
    const ktTypeDesc* mode = FindType("EToyMode");
    ASSERT_NE(mode, nullptr);
    // Order matters: the table's values are compared index by index against declaration order.
    const std::vector<std::pair<std::string, std::int32_t>> values = {
        {"tmIdle", toy::tmIdle}, {"tmRun", toy::tmRun}, {"tmStop", toy::tmStop}};
    ASSERT_EQ(mode->ValueCount, static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(mode->Values[i].Name, values[i].first);
        EXPECT_EQ(mode->Values[i].Value, values[i].second);
    }

    // A dispinterface is called through Invoke only.
    const ktTypeDesc* events = FindType("IToyEvents");
    // Events are reached only through Invoke, so the table gives them no thunk and slot -1.
    ASSERT_EQ(events->MemberCount, 3);
    for (std::int32_t m = 0; m < events->MemberCount; ++m) {
        EXPECT_EQ(events->Members[m].Thunk, nullptr);
        EXPECT_EQ(events->Members[m].Slot, -1);
    }
}

// What a call through the function table brought: the function's name and its arguments, each as a number (a
// pointer's address, an integer's value, a VARIANT's lVal).
struct TCall {
    // Matched against SlotName of the member whose thunk was called.
    std::string Function;
    // One entry per argument in call order, with the result pointer last.
    std::vector<std::intptr_t> Args;
};

// Turns a pointer into an integer, so addresses and plain values fit in one vector.
std::intptr_t P(const void* p) {
    return reinterpret_cast<std::intptr_t>(p);
}

// toy::IToy and toy::IToyItem written by hand: every slot records its call and answers a success code of its own.
class TRecorder : public toy::IToy, public toy::IToyItem {
public:
    std::vector<TCall> Calls;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    // The object lives on the stack, so reference counts are fixed constants.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // Pointer arguments are recorded by address and value arguments by value, matching how the
    // test builds its expected list.
    HRESULT get_Version(BSTR* v) override { return Record("get_Version", {P(v)}); }
    HRESULT Reset() override { return Record("Reset", {}); }
    HRESULT get_Count(std::int32_t* v) override { return Record("get_Count", {P(v)}); }
    HRESULT put_Count(std::int32_t v) override { return Record("put_Count", {v}); }
    HRESULT get_Name(BSTR* v) override { return Record("get_Name", {P(v)}); }
    HRESULT put_Name(BSTR v) override { return Record("put_Name", {P(v)}); }
    HRESULT get_Flag(VARIANT_BOOL* v) override { return Record("get_Flag", {P(v)}); }
    HRESULT put_Flag(VARIANT_BOOL v) override { return Record("put_Flag", {v}); }
    HRESULT get_Mode(toy::EToyMode* v) override { return Record("get_Mode", {P(v)}); }
    HRESULT put_Mode(toy::EToyMode v) override { return Record("put_Mode", {v}); }
    HRESULT get_Link(toy::IToyItem** v) override { return Record("get_Link", {P(v)}); }
    HRESULT put_Link(toy::IToyItem* v) override { return Record("put_Link", {P(v)}); }
    HRESULT Concat(BSTR a, BSTR b, BSTR* r) override { return Record("Concat", {P(a), P(b), P(r)}); }
    HRESULT Split(BSTR s, BSTR* h, BSTR* t) override { return Record("Split", {P(s), P(h), P(t)}); }
    HRESULT Fail(BSTR m) override { return Record("Fail", {P(m)}); }
    HRESULT FailCode(std::int32_t c) override { return Record("FailCode", {c}); }
    HRESULT Fire() override { return Record("Fire", {}); }
    HRESULT Pump() override { return Record("Pump", {}); }
    HRESULT AskLogin(BSTR d, VARIANT_BOOL* r) override { return Record("AskLogin", {P(d), P(r)}); }
    HRESULT get_Tag(std::int32_t* v) override { return Record("get_Tag", {P(v)}); }
    HRESULT put_Tag(std::int32_t v) override { return Record("put_Tag", {v}); }

private:
    HRESULT Record(const char* function, std::vector<std::intptr_t> args) {
        Calls.push_back({function, std::move(args)});
        return static_cast<HRESULT>(0x100 + Calls.size());
    }
};

TEST(HostHeader, EachThunkLandsInItsMemberWithTheArgumentsInOrder) {
    // One object implements both interfaces; its IToy and IToyItem bases sit at different
    // addresses within it.
    TRecorder object;
    // Distinct things to pass: strings and interfaces are compared by address, values by value.
    char16_t strings[8] = {};
    char items[8] = {};
    VARIANT variants[8] = {};
    VARIANT targets[8] = {};

    std::size_t thunks = 0;
    for (const char* name : {"IToyBase", "IToy", "IToyItem"}) {
        const ktTypeDesc* t = FindType(name);
        ASSERT_NE(t, nullptr) << name;
        // The pointer each thunk gets is the declaring interface's; here that is one object per interface chain.
        void* itf = std::string(name) == "IToyItem" ? static_cast<void*>(static_cast<toy::IToyItem*>(&object))
                                                    : static_cast<void*>(static_cast<toy::IToy*>(&object));
        for (std::int32_t m = 0; m < t->MemberCount; ++m) {
            const ktMemberDesc& md = t->Members[m];
            SCOPED_TRACE(std::string(name) + "." + SlotName(md));
            ASSERT_NE(md.Thunk, nullptr);
            std::vector<const ktParamDesc*> params;
            // The result descriptor, if any, comes after the declared parameters, as the retval
            // pointer does in the C++ signature: Concat(a, b, r).
            for (std::int32_t p = 0; p < md.ParamCount; ++p) params.push_back(&md.Params[p]);
            if (md.Result) params.push_back(md.Result);
            ASSERT_LE(params.size(), 8u);
            ktArg args[8];
            std::vector<std::intptr_t> expected;
            for (std::size_t k = 0; k < params.size(); ++k) {
                const ktParamDesc& p = *params[k];
                // Any parameter that is not purely in receives a VARIANT target. The thunk must
                // hand that pointer on unchanged, so its address is expected.
                if (p.Direction != ktIn) {
                    args[k].Out = &targets[k];
                    expected.push_back(P(&targets[k]));
                } else if (p.Type == VT_I4) {
                    // Values depend on position: in a call with two int32 arguments they would be
                    // 1000 and 1001, so swapping them would fail the comparison.
                    args[k].I4 = static_cast<std::int32_t>(1000 + k);
                    expected.push_back(static_cast<std::intptr_t>(1000 + k));
                } else if (p.Type == VT_BOOL) {
                    // Gives -1 at position 0 and -2 at position 1, so each position is distinct
                    // and position 0 carries VARIANT_TRUE.
                    args[k].Bool = static_cast<VARIANT_BOOL>(-1 - static_cast<int>(k));
                    expected.push_back(-1 - static_cast<std::intptr_t>(k));
                } else if (p.Type == VT_BSTR) {
                    args[k].Bstr = &strings[k];
                    expected.push_back(P(&strings[k]));
                } else if (p.Type == VT_VARIANT) {
                    // The expected entry is the VARIANT's lVal, 5000 plus k, not its address.
                    variants[k].vt = VT_I4;
                    variants[k].lVal = static_cast<std::int32_t>(5000 + k);
                    args[k].Var = &variants[k];
                    expected.push_back(static_cast<std::intptr_t>(5000 + k));
                } else {
                    // Every remaining type is passed as an interface pointer and compared by
                    // address.
                    args[k].Itf = &items[k];
                    expected.push_back(P(&items[k]));
                }
            }
            const std::size_t before = object.Calls.size();
            // The thunk receives the declaring interface's pointer and the filled argument array.
            const HRESULT hr = md.Thunk(itf, args);
            ASSERT_EQ(object.Calls.size(), before + 1);
            EXPECT_EQ(hr, static_cast<HRESULT>(0x100 + object.Calls.size()));
            EXPECT_EQ(object.Calls.back().Function, SlotName(md));
            EXPECT_EQ(object.Calls.back().Args, expected);
            ++thunks;
        }
    }
    // Every slot the header names was reached through exactly one thunk.
    EXPECT_EQ(thunks, HeaderSlots().size());
}

} // namespace
