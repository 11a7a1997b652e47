// varentax.h as a host compiles it, with no framework and no server code linked: the slots hosts call by name
// sit where the tables put them, and a call through a raw slot reaches the member the named call reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ktcom/ktcom.h"
#include "tests/automation/SlotOf.h"
#include "varentax.h"

namespace {

using kttest::SlotOf;

// The description of the error the last failed call left, "" when none.
std::string LastError() {
    IErrorInfo* info = nullptr;
    if (ktGetErrorInfo(0, &info) != S_OK || !info) return "";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::string s;
    for (UINT i = 0; text && i < ktSysStringLen(text); ++i) s += static_cast<char>(text[i]);
    ktSysFreeString(text);
    return s;
}

TEST(VarentaxHeader, NamedSlotsSitWhereTheTablesPutThem) {
    EXPECT_EQ(SlotOf(&varentax::IktReadonlyStrings::get_Count), 8);
    EXPECT_EQ(SlotOf(&varentax::ICustomVarenta::put_SQLExec), 10);
    EXPECT_EQ(SlotOf(&varentax::IVarentaControl::CompareDatabases), 27);
    EXPECT_EQ(varentax::st_FireBird_3x, 9);
    EXPECT_EQ(varentax::coDescription, 32768);
}

TEST(VarentaxHeader, RawSlotReachesTheNamedMember) {
    ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
    {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(ktGetClassObjectFromFile(KT_VARENTAX, varentax::CLSID_Varenta, IID_IClassFactory,
                                           reinterpret_cast<void**>(&factory)),
                  S_OK);
        varentax::IVarentaControl* control = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, varentax::IID_IVarentaControl, reinterpret_cast<void**>(&control)),
                  S_OK);
        factory->Release();

        const HRESULT named = control->CompareDatabases();
        const std::string namedError = LastError();
        using TSlot = HRESULT (*)(varentax::IVarentaControl*);
        TSlot raw = (*reinterpret_cast<TSlot**>(control))[27];
        const HRESULT byRaw = raw(control);
        EXPECT_EQ(byRaw, named);
        EXPECT_EQ(LastError(), namedError);
        control->Release();
    }
    ktCoFreeUnusedLibraries();
    ktComUninitialize();
}

} // namespace
