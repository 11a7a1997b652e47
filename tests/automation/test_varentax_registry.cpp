// libvarentax.so as a host meets it: registered into a registry file (the keys, a golden listing), created by
// ProgID, unregistered back to the key set there was, with and without the categories manager, from a folder
// with a long path, after a write that fails; and unloaded clean once its controls are gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "kt/ComPtr.h"
#include "platform/system.h"
#include "tests/automation/testserver/Kit.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"
#include "varentax.h"

using namespace kttest;

namespace {

// The seven classes the library registers, in this order. CreateEach and the bitmap check walk
// them in the same order, so the n-th class (counting from 1) is expected to carry toolbox bitmap
// index n.
const CLSID kClasses[] = {varentax::CLSID_Varenta,          varentax::CLSID_DBStructure,
                          varentax::CLSID_IBDBExtract,      varentax::CLSID_IBScriptExtract,
                          varentax::CLSID_SAWScriptExtract, varentax::CLSID_MySQLScriptExtract,
                          varentax::CLSID_IBSQLExec};

// Builds a key path of the form Root\{guid}Sub from the GUID's string form. For example, Root
// u"CLSID" with Sub u"\\InprocServer32" gives CLSID\{...}\InprocServer32. The BSTR is copied by
// its measured length and freed once copied.
std::u16string GuidKey(const char16_t* Root, REFGUID Guid, const std::u16string& Sub = {}) {
    BSTR text = nullptr;
    ktStringFromGUID(Guid, &text);
    std::u16string key = std::u16string(Root) + u"\\" + std::u16string(text, ktSysStringLen(text)) + Sub;
    ktSysFreeString(text);
    return key;
}

// Counts hits of Part in Text, overlapping ones included, because each search restarts one
// character past the last hit. For example, "aaa" holds "aa" twice.
std::size_t Count(const std::string& Text, const std::string& Part) {
    std::size_t n = 0;
    for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
}

class VarentaxRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name mixes an apostrophe, double quotes, spaces and bytes above 0x7F, so
        // every registered path must keep that text intact and escaped in the listing. The library
        // is copied into the folder, so the copy's path is what gets registered.
        folder = dir.path() + "/Varenta's \"controls\" \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";
        std::filesystem::create_directories(folder);
        file = folder + "/classes.reg";
        server = folder + "/libvarentax.so";
        std::filesystem::copy_file(KT_VARENTAX, server);
        // From here on the registry lives in this file, and no test may write keys unless
        // initialization succeeded.
        ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    }
    void TearDown() override {
        // Undoes switches a test may have left on: the injected write failure goes back to zero
        // and the built-in classes are enabled again. Unused libraries are freed before
        // uninitializing, so the final check can require that no test left the copied library
        // loaded.
        ktFailRegistryWriteAt(0);
        ktSetBuiltinClassesEnabled(TRUE);
        ktCoFreeUnusedLibraries();
        ktComUninitialize();
        EXPECT_FALSE(IsLoaded(server));
    }
    // Creates each of the seven through the registry and releases it.
    void CreateEach() {
        // Each control is released at the end of its loop turn, when its ComPtr leaves scope, so
        // no instance still holds the library after the loop.
        for (const CLSID& clsid : kClasses) {
            kt::ComPtr<IUnknown> control;
            EXPECT_EQ(ktCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.ReceiveVoid()),
                      S_OK);
        }
    }

    vtest::TempDir dir;
    std::string folder, file, server;
};

TEST_F(VarentaxRegistry, RegisteringWritesEveryKeyAndUnregisteringRestoresTheKeySet) {
    // A key with quotes in both its name and its value is written before registering. It must come
    // through registration and unregistration unchanged.
    ASSERT_EQ(ktRegSetValue(u"Existing 'key'", u"Value \"q\"", u"kept"), S_OK);
    const std::string before = Listing(file);

    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    const std::string registered = Listing(file);
    // Replaces the server path first, then the folder, each in the listing's escaped form (every "
    // written as \"). The server path goes first because it starts with the folder. The golden
    // file then holds placeholders instead of this run's temporary path.
    const std::string listed = Replace(Replace(registered, Replace(server, "\"", "\\\""), "<server>"),
                                       Replace(folder, "\"", "\\\""), "<folder>");
    EXPECT_EQ(vtest::CompareGolden(KT_GOLDEN_DIR "/varentax.keys", listed), "");
    EXPECT_EQ(Count(listed, "[HKEY_CLASSES_ROOT\\Interface\\{"), 32u * 2u) << "each interface and its TypeLib key";
    // bitmap counts from 1 in kClasses order, so CLSID_Varenta expects ", 1" and CLSID_IBSQLExec
    // expects ", 7".
    int bitmap = 0;
    for (const CLSID& clsid : kClasses) {
        ++bitmap;
        SCOPED_TRACE(bitmap);
        EXPECT_EQ(Query(GuidKey(u"CLSID", clsid, u"\\InprocServer32")), server);
        EXPECT_EQ(Query(GuidKey(u"CLSID", clsid, u"\\InprocServer32"), u"ThreadingModel"), "Apartment");
        EXPECT_EQ(Query(GuidKey(u"CLSID", clsid, u"\\ToolboxBitmap32")), server + ", " + std::to_string(bitmap));
        EXPECT_EQ(Query(GuidKey(u"CLSID", clsid, u"\\MiscStatus\\1")), "1024");
        EXPECT_EQ(Query(GuidKey(u"CLSID", clsid, u"\\Version")), "2.2");
        for (const char16_t* category : {u"\\Implemented Categories\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}",
                                         u"\\Implemented Categories\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}"})
            EXPECT_EQ(ktRegKeyExists(GuidKey(u"CLSID", clsid, category).c_str()), S_OK);
    }
    // The ProgID key's default value and its CLSID subkey. Resolving the ProgID below must give
    // CLSID_IBSQLExec.
    EXPECT_EQ(Query(u"varentax.IBSQLExec"), "IBSQLExec");
    EXPECT_EQ(Query(u"varentax.IBSQLExec\\CLSID"), "{36D77FC4-BB3B-4BC1-B5AB-0121D924E781}");
    EXPECT_EQ(Query(GuidKey(u"TypeLib", varentax::LIBID_varentax, u"\\2.2")), "varentax");

    CLSID clsid{};
    // ProgID to CLSID to a live control, as a host does it. The control is dropped before
    // registering again, so only the registry state is compared afterwards.
    ASSERT_EQ(ktCLSIDFromProgID(u"varentax.IBSQLExec", &clsid), S_OK);
    EXPECT_TRUE(clsid == varentax::CLSID_IBSQLExec);
    kt::ComPtr<varentax::IIBSQLExecControl> exec;
    EXPECT_EQ(
        ktCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, varentax::IID_IIBSQLExecControl, exec.ReceiveVoid()),
        S_OK);
    exec = {};

    // A second registration must give the same listing byte for byte. Both unregistrations must
    // succeed and give back the listing from before registering, so unregistering removes exactly
    // what registering added and tolerates keys that are already gone.
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), registered) << "registering twice is the same registry";
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
}

TEST_F(VarentaxRegistry, WithoutTheCategoriesManagerEverythingButTheCategories) {
    const std::string before = Listing(file);
    // With the built-in classes off, registration still succeeds but writes no category key. It
    // still writes one InprocServer32 key for each of the seven classes.
    ktSetBuiltinClassesEnabled(FALSE);
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    const std::string registered = Listing(file);
    EXPECT_EQ(Count(registered, "Implemented Categories"), 0u);
    EXPECT_EQ(Count(registered, "\\InprocServer32]"), 7u);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
}

TEST_F(VarentaxRegistry, ALongFolderIsRegisteredWholeAndServesAfterAChdir) {
    std::string deep = dir.path();
    while (deep.size() <= 300) deep += "/a folder name of some length, with 'quotes'";
    std::filesystem::create_directories(deep);
    const std::string copy = deep + "/libvarentax.so";
    std::filesystem::copy_file(KT_VARENTAX, copy);
    const std::string cwd = std::filesystem::current_path();
    // Registers by a relative path from inside the deep folder. The stored InprocServer32 value
    // must be the whole absolute path, and creation must still work once the current directory is
    // "/".
    ASSERT_EQ(chdir(deep.c_str()), 0);
    const HRESULT registered = ktRegisterServerFile("./libvarentax.so");
    // The result is saved and the directory left before asserting, so a failed registration never
    // leaves the process inside the temporary folder.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(registered, S_OK);
    EXPECT_EQ(Query(GuidKey(u"CLSID", varentax::CLSID_Varenta, u"\\InprocServer32")), copy);
    EXPECT_GT(copy.size(), 300u);
    CLSID clsid{};
    ASSERT_EQ(ktCLSIDFromProgID(u"varentax.Varenta", &clsid), S_OK);
    kt::ComPtr<varentax::IVarentaControl> tool;
    EXPECT_EQ(
        ktCoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, varentax::IID_IVarentaControl, tool.ReceiveVoid()),
        S_OK);
    tool = {};
    // The original directory is restored and the library freed. This check is made here because
    // TearDown only checks the fixture's own server copy.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(copy));
}

TEST_F(VarentaxRegistry, AMovedFileIsRegisteredAnewAndARemovedOneIsNotFound) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    // Moved while no host holds it: the loader would otherwise hand back the loaded file under its old name.
    ktCoFreeUnusedLibraries();
    const std::string moved = folder + "/moved/libvarentax.so";
    std::filesystem::create_directories(folder + "/moved");
    std::filesystem::rename(server, moved);
    // Registering from the new place rewrites the class paths. DBStructure is second in kClasses,
    // so its bitmap entry names the moved file with index 2.
    ASSERT_EQ(ktRegisterServerFile(moved.c_str()), S_OK);
    EXPECT_EQ(Query(GuidKey(u"CLSID", varentax::CLSID_DBStructure, u"\\InprocServer32")), moved);
    EXPECT_EQ(Query(GuidKey(u"CLSID", varentax::CLSID_DBStructure, u"\\ToolboxBitmap32")), moved + ", 2");
    ktCoFreeUnusedLibraries();
    std::filesystem::remove(moved);
    // object starts non-null, so the check below proves that the failing create writes null into
    // the out pointer.
    void* object = reinterpret_cast<void*>(1);
    // With the file removed, the registered path leads nowhere. Creation fails with
    // CO_E_DLLNOTFOUND, and the error description names the library file.
    EXPECT_EQ(ktCoCreateInstance(varentax::CLSID_DBStructure, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_DLLNOTFOUND);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(ErrorDescription().find("libvarentax.so"), std::string::npos) << ErrorDescription();
}

TEST_F(VarentaxRegistry, AFailingWriteLeavesNoKeyOfTheLibrary) {
    ASSERT_EQ(ktRegSetValue(u"Existing", nullptr, u"x"), S_OK);
    // The file's bytes with one earlier key in it are the baseline that every failed attempt must
    // leave untouched.
    const std::string empty = FileBytes(file);
    // Through the runtime: one batch, the file untouched whichever write fails.
    LONG n = 1;
    // Fails write n for n = 1, 2, ... until registration succeeds. Each failure must return one of
    // the two self-registration errors and leave the file byte-identical. At n == 1 the error must
    // be SELFREG_E_TYPELIB.
    for (; n < 1000; ++n) {
        ktFailRegistryWriteAt(n);
        const HRESULT hr = ktRegisterServerFile(server.c_str());
        // Reset straight after the call, so reading the file and any later registration run
        // without injected failures.
        ktFailRegistryWriteAt(0);
        if (hr == S_OK) break;
        EXPECT_TRUE(hr == SELFREG_E_TYPELIB || hr == SELFREG_E_CLASS) << n << ": " << std::hex << hr;
        if (n == 1) {
            EXPECT_EQ(hr, SELFREG_E_TYPELIB);
        }
        ASSERT_EQ(FileBytes(file), empty) << n;
    }
    // If registration makes W writes, failing any write n <= W fails, and n = W + 1 succeeds. So n
    // > 190 means registration made at least 190 writes, each of them failed once.
    EXPECT_GT(n, 190) << "every write of the registration failed once before it went through";
    // Removes the registration that finally went through, so the direct calls below start from the
    // baseline keys.
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);

    // The entry point called directly: each write goes to the file; what was written is taken back.
    void* module = plat::LoadLibrary(server);
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(plat::GetProcAddress(module, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    struct Row {
        LONG At;
        HRESULT Expected;
    };
    // Failure points: the first and the 50th write, which are expected to fail as type-library
    // errors, and the writes 50 before the last and at the last (n - 1), which are expected to
    // fail as class errors. The rows follow the total write count found by the loop.
    for (const Row& r : {Row{1, SELFREG_E_TYPELIB}, Row{50, SELFREG_E_TYPELIB}, Row{n - 50, SELFREG_E_CLASS},
                         Row{n - 1, SELFREG_E_CLASS}}) {
        SCOPED_TRACE(r.At);
        ktFailRegistryWriteAt(r.At);
        EXPECT_EQ(reg(), r.Expected);
        ktFailRegistryWriteAt(0);
        // Empty roots may stay; no key names the library, its classes or its interfaces.
        const std::string after = Listing(file);
        // No '{' left means no CLSID, interface or type library key survived. No "varentax" left
        // means no ProgID or path to the library survived. The key written before must still be
        // there.
        EXPECT_EQ(after.find('{'), std::string::npos) << after;
        EXPECT_EQ(after.find("varentax"), std::string::npos) << after;
        EXPECT_NE(after.find("[HKEY_CLASSES_ROOT\\Existing]"), std::string::npos);
    }
    plat::FreeLibrary(module);
}

TEST_F(VarentaxRegistry, UnloadsCleanOnceItsControlsAreGoneThreeTimesOver) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    // Freed once after registering, so the first cycle starts with the library not loaded.
    ktCoFreeUnusedLibraries();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        CreateEach();
        EXPECT_TRUE(IsLoaded(server));
        ktCoFreeUnusedLibraries();
        EXPECT_FALSE(IsLoaded(server));
        // A second check through the platform loader, not only through the runtime's IsLoaded.
        EXPECT_EQ(plat::LoadLibraryNoLoad(server), nullptr);
    }
}

} // namespace
