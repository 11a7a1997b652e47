// The toy server's registration into a registry file: the keys it writes (a golden listing), creation by CLSID
// and by ProgID, unregistration restoring the key set, and a failing write leaving the file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "kt/ComPtr.h"
#include "platform/system.h"
#include "tests/automation/testserver/Kit.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"
#include "toy.h"

using namespace kttest;

namespace {

std::u16string ClsidKey(REFCLSID Clsid, const std::u16string& Sub = {}) {
    BSTR text = nullptr;
    ktStringFromGUID(Clsid, &text);
    std::u16string key = u"CLSID\\" + std::u16string(text, ktSysStringLen(text)) + Sub;
    ktSysFreeString(text);
    return key;
}

class ToyRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() + "/Toy's \"r\xC3\xA9gistre\" \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        file = folder + "/classes.reg";
        server = folder + "/libkttoy 'copy'.so";
        std::filesystem::copy_file(KT_TOY, server);
        ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    }
    void TearDown() override {
        ktFailRegistryWriteAt(0);
        ktComUninitialize();
        EXPECT_FALSE(IsLoaded(server));
    }

    vtest::TempDir dir;
    std::string folder, file, server;
};

TEST_F(ToyRegistry, RegisteringWritesTheToysKeysAndUnregisteringRestoresTheKeySet) {
    ASSERT_EQ(ktRegSetValue(u"Existing 'key' \u00e9", u"Value \"q\"", u"kept"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, u"Another class"), S_OK);
    const std::string before = Listing(file);

    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    const std::string registered = Listing(file);
    // The file escapes quotes; the tokens stand for the copy's path and its folder.
    const std::string listed = Replace(Replace(registered, Replace(server, "\"", "\\\""), "<server>"),
                                       Replace(folder, "\"", "\\\""), "<folder>");
    EXPECT_EQ(vtest::CompareGolden(KT_GOLDEN_DIR "/toy.keys", listed), "");

    // A control's keys: the toolbox picture names the file, MiscStatus says invisible at run time; the toy's
    // factory is the framework's, which writes no categories.
    EXPECT_EQ(Query(ClsidKey(toy::CLSID_Toy, u"\\InprocServer32")), server);
    EXPECT_EQ(Query(ClsidKey(toy::CLSID_Toy, u"\\ToolboxBitmap32")), server + ", 1");
    EXPECT_EQ(Query(ClsidKey(toy::CLSID_Toy, u"\\MiscStatus")), "0");
    EXPECT_EQ(Query(ClsidKey(toy::CLSID_Toy, u"\\MiscStatus\\1")), "1024");
    EXPECT_EQ(ktRegKeyExists(ClsidKey(toy::CLSID_Toy, u"\\Control").c_str()), S_OK);
    EXPECT_EQ(ktRegKeyExists(ClsidKey(toy::CLSID_Toy, u"\\Implemented Categories").c_str()), S_FALSE);
    EXPECT_EQ(ktRegKeyExists(ClsidKey(toy::CLSID_ToyItem, u"\\Control").c_str()), S_FALSE);

    // Twice is the same registry; unregistering, also twice, gives back the keys there were.
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), registered);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
}

// Registration made the roots it wrote under: unregistering from an empty registry leaves no key at all.
TEST_F(ToyRegistry, UnregisteringFromAnEmptyRegistryLeavesNoKey) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    for (const char16_t* root : {u"CLSID", u"Interface", u"TypeLib", u"toy.Toy"})
        EXPECT_EQ(ktRegKeyExists(root), S_FALSE) << plat::UTF8Encode(root);
    // A root that holds a value of its own is no container registration made: it stays.
    ASSERT_EQ(ktRegSetValue(u"TypeLib", nullptr, u"kept"), S_OK);
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Query(u"TypeLib"), "kept");
    EXPECT_EQ(ktRegKeyExists(u"Interface"), S_FALSE);
}

TEST_F(ToyRegistry, ToysAreCreatedByClsidAndByProgId) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    kt::ComPtr<toy::IToy> byClsid;
    ASSERT_EQ(ktCoCreateInstance(toy::CLSID_Toy, nullptr, CLSCTX_INPROC_SERVER, toy::IID_IToy, byClsid.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(byClsid->put_Count(41), S_OK);

    CLSID clsid{};
    ASSERT_EQ(ktCLSIDFromProgID(u"toy.Toy", &clsid), S_OK);
    EXPECT_TRUE(clsid == toy::CLSID_Toy);
    kt::ComPtr<toy::IToy> byProgId;
    ASSERT_EQ(ktCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, toy::IID_IToy, byProgId.ReceiveVoid()), S_OK);
    ASSERT_EQ(byProgId->put_Count(7), S_OK);
    std::int32_t count = 0;
    EXPECT_EQ(byClsid->get_Count(&count), S_OK);
    EXPECT_EQ(count, 41);
    EXPECT_EQ(byProgId->get_Count(&count), S_OK);
    EXPECT_EQ(count, 7);

    ASSERT_EQ(ktCLSIDFromProgID(u"TOY.toyitem", &clsid), S_OK);
    EXPECT_TRUE(clsid == toy::CLSID_ToyItem);
    kt::ComPtr<toy::IToyItem> item;
    ASSERT_EQ(ktCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, toy::IID_IToyItem, item.ReceiveVoid()), S_OK);
    EXPECT_EQ(item->put_Tag(3), S_OK);

    // A class the toy does not serve, asked of its own entry point.
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(ktGetClassObjectFromFile(server.c_str(), toy::IID_IToy, IID_IClassFactory, &factory),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);

    // Unregistered, the class is gone from the registry; the objects made live on.
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(ktCoCreateInstance(toy::CLSID_Toy, nullptr, CLSCTX_INPROC_SERVER, toy::IID_IToy, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ktCLSIDFromProgID(u"toy.Toy", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(byProgId->get_Count(&count), S_OK);
    EXPECT_EQ(count, 7);
}

// Whichever write fails, the toy gives up and the file stays byte for byte as it was.
TEST_F(ToyRegistry, AFailingWriteLeavesTheFileAsItWas) {
    ASSERT_EQ(ktRegSetValue(u"Existing", nullptr, u"x"), S_OK);
    const std::string empty = FileBytes(file);
    LONG n = 1;
    for (; n < 200; ++n) {
        ktFailRegistryWriteAt(n);
        const HRESULT hr = ktRegisterServerFile(server.c_str());
        ktFailRegistryWriteAt(0);
        if (hr == S_OK) break;
        EXPECT_TRUE(hr == SELFREG_E_TYPELIB || hr == SELFREG_E_CLASS) << n << ": " << std::hex << hr;
        EXPECT_EQ(FileBytes(file), empty) << n;
    }
    // Every write of the registration was failed once before it went through.
    EXPECT_GT(n, 30);
    const std::string registered = FileBytes(file);
    EXPECT_NE(registered, empty);
    ktFailRegistryWriteAt(1);
    EXPECT_NE(ktUnregisterServerFile(server.c_str()), S_OK);
    ktFailRegistryWriteAt(0);
    EXPECT_EQ(FileBytes(file), registered);
}

} // namespace
