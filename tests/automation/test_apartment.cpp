// The apartment: who owns it, counted initialisation, the registry file it reads at once, and what needs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

#include "tests/automation/testserver/Kit.h"
#include "tests/automation/testserver/TestServer.h"
#include "tests/support/TempDir.h"

using namespace kttest;

namespace {

// Runs Call on a fresh thread and joins it before returning, so the captured hr is never read
// while the thread writes it.
HRESULT OnOtherThread(const std::function<HRESULT()>& Call) {
    HRESULT hr = E_FAIL;
    std::thread([&] { hr = Call(); }).join();
    return hr;
}

TEST(Apartment, EverythingThatUsesTheRegistryOrActivatesNeedsInitialisationFirst) {
    // Preset non-null so the expectation after the loop shows the refusing calls clear the
    // out-parameter.
    void* object = reinterpret_cast<void*>(1);
    BSTR data = nullptr;
    CLSID clsid{};
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"ktCoCreateInstance",
         [&] { return ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object); }},
        {"ktCoGetClassObject",
         [&] { return ktCoGetClassObject(CLSID_Counter, CLSCTX_INPROC_SERVER, IID_IClassFactory, &object); }},
        {"ktGetClassObjectFromFile",
         [&] { return ktGetClassObjectFromFile(KT_TEST_SERVER, CLSID_Counter, IID_IClassFactory, &object); }},
        {"ktCLSIDFromProgID", [&] { return ktCLSIDFromProgID(CounterProgId, &clsid); }},
        {"ktRegisterServerFile", [&] { return ktRegisterServerFile(KT_TEST_SERVER); }},
        {"ktRegQueryValue", [&] { return ktRegQueryValue(u"CLSID", nullptr, &data); }},
        {"ktRegKeyExists", [&] { return ktRegKeyExists(u"CLSID"); }},
        {"ktRegSetValue", [&] { return ktRegSetValue(u"A", u"", u"x"); }},
        {"the categories manager",
         [&] {
             return ktCoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                       &object);
         }},
    };
    // Every listed call, whether registry read, write or activation, must fail with the same code
    // and the same whole description before any initialisation.
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), CO_E_NOTINITIALIZED) << name;
        EXPECT_EQ(ErrorDescription(), "ktComInitialize has not been called") << name;
    }
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(data, nullptr);
}

TEST(Apartment, TheFirstThreadOwnsItAndFurtherCallsAreCounted) {
    vtest::TempDir dir;
    const std::string first = dir.path() + "/first.reg", second = dir.path() + "/second.reg";
    // The first call owns the apartment; the two later ones on this thread only count, so three
    // uninitialises are needed and the second file name is ignored.
    ASSERT_EQ(ktComInitialize(U16(first).c_str()), S_OK);
    EXPECT_EQ(ktComInitialize(U16(second).c_str()), S_FALSE);
    EXPECT_EQ(ktComInitializeNoRegistry(), S_FALSE);
    // Another thread can neither join nor use it.
    EXPECT_EQ(OnOtherThread([&] { return ktComInitialize(U16(first).c_str()); }), RPC_E_CHANGED_MODE);
    EXPECT_EQ(OnOtherThread([] { return ktComInitializeNoRegistry(); }), RPC_E_CHANGED_MODE);
    EXPECT_EQ(OnOtherThread([] { return ktRegSetValue(u"Other", nullptr, u"thread"); }), RPC_E_WRONG_THREAD);
    // The first call's registry stays.
    EXPECT_EQ(ktRegSetValue(u"Which", nullptr, u"first"), S_OK);
    // The key landed in the first file, and the second was never created.
    EXPECT_NE(FileBytes(first).find("first"), std::string::npos);
    EXPECT_EQ(FileBytes(second), "<missing>");
    // A stray uninitialise on another thread changes nothing.
    std::thread([] { ktComUninitialize(); }).join();
    // Counts go 3, 2, 1: the key still resolves until the third uninitialise on the owning thread.
    ktComUninitialize();
    ktComUninitialize();
    EXPECT_EQ(ktRegKeyExists(u"Which"), S_OK);
    ktComUninitialize();
    EXPECT_EQ(ktRegKeyExists(u"Which"), CO_E_NOTINITIALIZED);
    // Balanced: any thread may own it now.
    EXPECT_EQ(OnOtherThread([&] {
                  const HRESULT hr = ktComInitialize(U16(second).c_str());
                  const HRESULT exists = ktRegKeyExists(u"Which");
                  ktComUninitialize();
                  return hr == S_OK && exists == S_FALSE ? S_OK : E_FAIL;
              }),
              S_OK);
}

TEST(Apartment, AnEmptyFileNameIsRefusedAndInitialisesNothing) {
    // The refused call must not make this thread the owner, which the other thread's success below
    // shows.
    EXPECT_EQ(ktComInitialize(u""), E_INVALIDARG);
    EXPECT_EQ(ErrorDescription(), "The registry file name is empty");
    EXPECT_EQ(ktRegKeyExists(u"CLSID"), CO_E_NOTINITIALIZED);
    // Still free for a thread that names a file.
    vtest::TempDir dir;
    EXPECT_EQ(OnOtherThread([&] {
                  const HRESULT hr = ktComInitialize(U16(dir.path() + "/r.reg").c_str());
                  ktComUninitialize();
                  return hr;
              }),
              S_OK);
}

TEST(Apartment, NoFileNameMeansTheDefaultClassesRootFile) {
    // Only read here: the default file is the user's own.
    ASSERT_EQ(ktComInitialize(nullptr), S_OK);
    // A key nobody writes must read as absent (S_FALSE), not as an error.
    EXPECT_EQ(ktRegKeyExists(u"A key no one \"writes\" \u00e9"), S_FALSE);
    ktComUninitialize();
}

// A file strict reading refuses: the error names the file, the line and its text, and nothing is initialised
// or written.
TEST(Apartment, AnUnparsableRegistryFileIsRefusedAndLeftAsItWas) {
    vtest::TempDir dir;
    // Quotes, a space and a combining accent in the path must appear intact in the error
    // description.
    const std::string folder = dir.path() + "/Re\u0301gistre 'O\"K'";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    struct Case {
        const char* contents;
        const char* line;
        int lineNumber;
    } const cases[] = {
        {"; Varenta registry store\r\n\r\n[HKEY_CLASSES_ROOT\\Good]\r\n@=\"ok\"\r\n"
         "this line is 'not' r\xc3\xa9gistry syntax\r\n",
         "this line is 'not' r\xc3\xa9gistry syntax", 5},
        {"; Varenta registry store\n\n[HKEY_CLASSES_ROOT\\Key]\n\"Name\"=\"unterminated\n", "\"Name\"=\"unterminated",
         4},
    };
    for (const auto& c : cases) {
        // The same path is overwritten for each case, in binary mode so the CRLF bytes reach the
        // file unchanged.
        const std::string file = folder + "/classes.reg";
        { std::ofstream(file, std::ios::binary) << c.contents; }
        EXPECT_EQ(ktComInitialize(U16(file).c_str()), REGDB_E_READREGDB) << c.line;
        const std::string why = ErrorDescription();
        EXPECT_NE(why.find(file), std::string::npos) << why;
        EXPECT_NE(why.find("line " + std::to_string(c.lineNumber)), std::string::npos) << why;
        EXPECT_NE(why.find(c.line), std::string::npos) << why;
        // A refusal must leave the file byte for byte, and the apartment uninitialised.
        EXPECT_EQ(FileBytes(file), c.contents);
        EXPECT_EQ(ktRegKeyExists(u"Good"), CO_E_NOTINITIALIZED);
    }
}

} // namespace
