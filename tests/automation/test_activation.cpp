// Activation and server registration with the hand-written test server: the keys it writes, creation by CLSID and
// ProgID, what is refused, one batch per entry point, another process's registration, no registry at all,
// unloading, and the built-in component-categories manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/system.h"
#include "tests/automation/testserver/Kit.h"
#include "tests/automation/testserver/TestServer.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

using namespace kttest;

namespace {

// Returns the counter's next value, or -1 when Next fails; counters start at 1, so -1 never passes
// for a real value.
LONG NextOf(ICounter* Counter) {
    LONG v = -1;
    return Counter->Next(&v) == S_OK ? v : -1;
}

class Activation : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name holds a combining accent, quotes and a space, so the registry file path
        // and every path built from it carry characters that need escaping.
        folder = dir.path() + "/Re\u0301gistre 'O\"K'";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        file = folder + "/classes.reg";
        // A copy of its own, at a path users might have: each test loads and unloads it alone.
        server = folder + "/libkt \"test\" \xd1\x81\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80.so";
        std::filesystem::copy_file(KT_TEST_SERVER, server);
        // Every test starts with the apartment initialised on a registry file that does not exist
        // yet; TearDown's single uninitialise balances it.
        ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    }
    void TearDown() override {
        // Failure injection and the built-in classes switch are reset before uninitialising, so a
        // test that stopped early leaves neither to the next; after that the server copy must have
        // been unloaded.
        ktFailRegistryWriteAt(0);
        ktSetBuiltinClassesEnabled(TRUE);
        ktComUninitialize();
        EXPECT_FALSE(IsLoaded(server));
    }

    // Uses EXPECT rather than ASSERT because it returns a value; on failure the caller gets the
    // out-parameter as CoCreateInstance left it, starting from null, and checks it itself.
    ICounter* Create(REFCLSID Clsid = CLSID_Counter) {
        void* object = nullptr;
        const HRESULT hr = ktCoCreateInstance(Clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object);
        EXPECT_EQ(hr, S_OK);
        return static_cast<ICounter*>(object);
    }

    vtest::TempDir dir;
    std::string folder, file, server;
};

TEST_F(Activation, RegisteringWritesTheClassKeysAndUnregisteringRestoresTheKeySet) {
    // Keys of others, kept as they are (the shared CLSID key with them).
    ASSERT_EQ(ktRegSetValue(u"Existing 'key' \u00e9", u"Value \"q\"", u"kept"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"CLSID\\{00000000-1111-2222-3333-444444444444}", nullptr, u"Another class"), S_OK);
    // Taken after two foreign keys are written, so unregistering must restore exactly this
    // listing, including the other class's key under the shared CLSID key.
    const std::string before = Listing(file);
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    const std::string registered = Listing(file);
    // The listing writes quotes in the server path escaped as \", so the escaped path is swapped
    // for <server> before comparing with the golden key set.
    EXPECT_EQ(vtest::CompareGolden(KT_GOLDEN_DIR "/testserver.keys",
                                   Replace(registered, Replace(server, "\"", "\\\""), "<server>")),
              "");
    EXPECT_EQ(Query(std::u16string(u"CLSID\\") + CounterClsidText + u"\\InprocServer32"), server);
    // Twice is the same registry.
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    // Registering an already registered server leaves the listing unchanged rather than adding
    // duplicates.
    EXPECT_EQ(Listing(file), registered);
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
    // A second unregister finds nothing of its own and still succeeds without touching other keys.
    ASSERT_EQ(ktUnregisterServerFile(server.c_str()), S_OK);
    EXPECT_EQ(Listing(file), before);
}

TEST_F(Activation, ClassesAreCreatedByClsidAndByProgId) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    ICounter* a = Create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(NextOf(a), 1);
    EXPECT_EQ(NextOf(a), 2);

    CLSID clsid{};
    ASSERT_EQ(ktCLSIDFromProgID(CounterProgId, &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_Counter);
    // A ProgID written in other letter case resolves to the same CLSID.
    ASSERT_EQ(ktCLSIDFromProgID(u"KTTEST.counter", &clsid), S_OK);
    ICounter* b = Create(clsid);
    ASSERT_NE(b, nullptr);
    // Each object keeps its own count: b starts at 1 while a goes on from 2 to 3.
    EXPECT_EQ(NextOf(b), 1);
    EXPECT_EQ(NextOf(a), 3);
    a->Release();
    b->Release();

    // The factory's own answers come through.
    void* object = reinterpret_cast<void*>(1);
    // object starts as a non-null dummy so the check below proves a refused creation writes null
    // to the out-parameter.
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Any non-null outer unknown asks for aggregation, which this factory refuses with
    // CLASS_E_NOAGGREGATION.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    // A null out-parameter is refused with E_POINTER.
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(Activation, UnknownProgIdsAndMalformedClsidsAreClassStringErrors) {
    // Three ProgIDs with odd CLSID values: Broken's last group has eleven hex digits instead of
    // twelve, NoBraces lacks the braces, Lower differs from the Counter's CLSID only in letter
    // case.
    ASSERT_EQ(ktRegSetValue(u"kttest.Broken\\CLSID", nullptr, u"{6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5}"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"kttest.NoBraces\\CLSID", nullptr, u"6F1C2A10-3B4D-4E5F-8A9B-0C1D2E3F4A5B"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"kttest.Lower\\CLSID", nullptr, u"{6f1c2a10-3b4d-4e5f-8a9b-0c1d2e3f4a5b}"), S_OK);
    // Also refused: a ProgID with no key, an empty or null name, and a key path rather than a
    // name.
    const char16_t* const refused[] = {u"kttest.Missing", u"kttest.Broken",        u"kttest.NoBraces", u"",
                                       nullptr,           u"kttest.Counter\\CLSID"};
    for (const char16_t* progId : refused) {
        CLSID clsid = CLSID_Unserved;
        EXPECT_EQ(ktCLSIDFromProgID(progId, &clsid), CO_E_CLASSSTRING) << (progId ? plat::UTF8Encode(progId) : "");
        // On refusal the output CLSID keeps its prior value.
        EXPECT_TRUE(clsid == CLSID_Unserved);
    }
    CLSID clsid{};
    // Lower-case hex digits still parse to CLSID_Counter.
    EXPECT_EQ(ktCLSIDFromProgID(u"kttest.Lower", &clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_Counter);
}

TEST_F(Activation, ClassesNoOneServesAreRefused) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    // A CLSID key that names the server for a class it does not serve, and one without InprocServer32.
    const std::u16string unserved = u"CLSID\\{6F1C2A11-3B4D-4E5F-8A9B-0C1D2E3F4A5B}";
    // This key points the real server file at a CLSID it does not serve, so the registry look-up
    // succeeds and the server's own answer decides.
    ASSERT_EQ(ktRegSetValue((unserved + u"\\InprocServer32").c_str(), nullptr, U16(server).c_str()), S_OK);
    const CLSID bare{0x6F1C2A19, 0x3B4D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x5B}};
    // bare has a CLSID key but no InprocServer32 subkey; nowhere has no key at all.
    ASSERT_EQ(ktRegSetValue(u"CLSID\\{6F1C2A19-3B4D-4E5F-8A9B-0C1D2E3F4A5B}", nullptr, u"no server"), S_OK);
    const CLSID nowhere{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        CLSID clsid;
        DWORD context;
        HRESULT expected;
    } const cases[] = {
        {"not registered", nowhere, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"no InprocServer32", bare, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"not in process", CLSID_Counter, 4, REGDB_E_CLASSNOTREG},
        {"not served by its file", CLSID_Unserved, CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
    };
    // Each case is tried through both entry points, and the out-parameter starts non-null each
    // time so every refusal must clear it.
    for (const auto& c : cases) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(ktCoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        object = reinterpret_cast<void*>(1);
        EXPECT_EQ(ktCoGetClassObject(c.clsid, c.context, IID_IClassFactory, &object), c.expected) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
    }
    void* factory = reinterpret_cast<void*>(1);
    // Asking the file directly skips the registry and gets the server's own refusal.
    EXPECT_EQ(ktGetClassObjectFromFile(server.c_str(), CLSID_Unserved, IID_IClassFactory, &factory),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
}

TEST_F(Activation, FilesThatCannotServeAreRefusedWithTheReason) {
    // Never created: the name only has to carry quotes and non-ASCII text into the error
    // description.
    const std::string missing = folder + "/gone 'lib' \xc3\xa9.so";
    const std::u16string key = std::u16string(u"CLSID\\") + CounterClsidText + u"\\InprocServer32";
    void* object = nullptr;

    // The Counter's InprocServer32 now names the missing file, so creation fails on loading it and
    // the error description must quote the path.
    ASSERT_EQ(ktRegSetValue(key.c_str(), nullptr, U16(missing).c_str()), S_OK);
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CO_E_DLLNOTFOUND);
    EXPECT_NE(ErrorDescription().find(missing), std::string::npos);
    EXPECT_EQ(ktRegisterServerFile(missing.c_str()), CO_E_DLLNOTFOUND);
    EXPECT_NE(ErrorDescription().find(missing), std::string::npos);

    // KT_NOT_A_SERVER exists, so the failure is CO_E_ERRORINDLL rather than CO_E_DLLNOTFOUND, and
    // the description names DllGetClassObject.
    ASSERT_EQ(ktRegSetValue(key.c_str(), nullptr, U16(KT_NOT_A_SERVER).c_str()), S_OK);
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_ERRORINDLL);
    EXPECT_NE(ErrorDescription().find("DllGetClassObject"), std::string::npos);
    EXPECT_EQ(ktGetClassObjectFromFile(KT_NOT_A_SERVER, CLSID_Counter, IID_IClassFactory, &object), CO_E_ERRORINDLL);
    EXPECT_EQ(ktRegisterServerFile(KT_NOT_A_SERVER), CO_E_ERRORINDLL);
    // object was null before these calls; the check shows none of them set it.
    EXPECT_EQ(object, nullptr);
    // What is no server is not kept loaded.
    EXPECT_FALSE(IsLoaded(KT_NOT_A_SERVER));
    // A null or empty file name is an argument error, not a load failure.
    EXPECT_EQ(ktGetClassObjectFromFile(nullptr, CLSID_Counter, IID_IClassFactory, &object), E_INVALIDARG);
    EXPECT_EQ(ktRegisterServerFile(""), E_INVALIDARG);
}

// The entry point's writes are one change: when one fails the server gives up and the file is as it was.
TEST_F(Activation, AFailingWriteInsideAnEntryPointLeavesTheFileByteForByte) {
    // A key is written first so the file exists and the byte comparison is against real content;
    // the variable named empty holds that one-key file.
    ASSERT_EQ(ktRegSetValue(u"Existing", nullptr, u"x"), S_OK);
    const std::string empty = FileBytes(file);
    // Failing the first through sixth write in turn: every run must fail as SELFREG_E_CLASS and
    // roll back to identical bytes.
    for (LONG n = 1; n <= 6; ++n) {
        ktFailRegistryWriteAt(n);
        EXPECT_EQ(ktRegisterServerFile(server.c_str()), SELFREG_E_CLASS) << n;
        EXPECT_EQ(FileBytes(file), empty) << n;
    }
    // With injection at 0 the same registration succeeds.
    ktFailRegistryWriteAt(0);
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    const std::string registered = FileBytes(file);
    // A failure in the middle of unregistering likewise keeps every registered key, so creation
    // below still works.
    ktFailRegistryWriteAt(2);
    EXPECT_EQ(ktUnregisterServerFile(server.c_str()), SELFREG_E_CLASS);
    EXPECT_EQ(FileBytes(file), registered);
    ICounter* counter = Create();
    ASSERT_NE(counter, nullptr);
    counter->Release();
}

// Another process registers the server while this one runs: the next look-up here finds it.
TEST(ActivationAcrossProcesses, ARegistrationByAnotherProcessIsSeenByTheNextLookUp) {
    vtest::TempDir dir;
    const std::string file = dir.path() + "/shared 'classes'.reg";
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Flushing before fork keeps stdio output buffered in the parent from being written a second
    // time by the child.
    std::fflush(nullptr);
    const pid_t child = fork();
    // The child blocks on the pipe so the parent's first look-up happens before registration; exit
    // codes 1 to 3 say which step failed, and _exit skips atexit handlers and static destructors
    // inherited from the parent.
    if (child == 0) {
        char c = 0;
        int rc = read(go[0], &c, 1) == 1 ? 0 : 1;
        if (!rc && ktComInitialize(U16(file).c_str()) != S_OK) rc = 2;
        if (!rc && ktRegisterServerFile(KT_TEST_SERVER) != S_OK) rc = 3;
        ktComUninitialize();
        _exit(rc);
    }
    ASSERT_GT(child, 0);
    // The parent initialises on the same file only after forking, so each process has its own
    // apartment.
    ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    void* object = nullptr;
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
              REGDB_E_CLASSNOTREG);
    // Only now may the child register; waiting for its exit status 0 guarantees the registration
    // is in the file before the next look-up.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The same apartment, never reinitialised, must see the other process's write.
    ASSERT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object), S_OK);
    EXPECT_EQ(NextOf(static_cast<ICounter*>(object)), 1);
    static_cast<ICounter*>(object)->Release();
    close(go[0]);
    close(go[1]);
    ktComUninitialize();
}

// Without a registry a host still creates from a file it names; nothing is read or written anywhere.
TEST(ActivationWithoutRegistry, AFileStillServesAndTheFolderStaysEmpty) {
    vtest::TempDir dir;
    // The default classes-root file is compared before and after to show nothing was written to
    // it.
    const std::string defaultFile = plat::RegistryStoreDirectory() + "/HKEY_CLASSES_ROOT.reg";
    const std::string defaultBefore = FileBytes(defaultFile);
    const std::string cwd = std::filesystem::current_path();
    // Working from the temporary folder makes any stray relative write land there, where the
    // emptiness check at the end would catch it.
    std::filesystem::current_path(dir.path());
    ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        ktGetClassObjectFromFile(KT_TEST_SERVER, CLSID_Counter, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_ICounter, &object), S_OK);
    factory->Release();
    EXPECT_EQ(NextOf(static_cast<ICounter*>(object)), 1);
    static_cast<ICounter*>(object)->Release();
    // Without a registry, CLSID activation, self-registration and ProgID look-up all fail, each
    // with its own code.
    EXPECT_EQ(ktCoCreateInstance(CLSID_Counter, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(ktRegisterServerFile(KT_TEST_SERVER), SELFREG_E_CLASS);
    CLSID clsid{};
    EXPECT_EQ(ktCLSIDFromProgID(CounterProgId, &clsid), CO_E_CLASSSTRING);

    ktComUninitialize();
    // The working directory is restored only after uninitialising, so a write made at shutdown
    // would also be caught.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(FileBytes(defaultFile), defaultBefore);
}

TEST_F(Activation, AServerIsClosedOnlyWhenItAllowsItAndLoadedAgainWhenNeeded) {
    ASSERT_EQ(ktRegisterServerFile(server.c_str()), S_OK);
    ICounter* counter = Create();
    ASSERT_NE(counter, nullptr);
    // While an object lives the server refuses unloading and ktCoFreeUnusedLibraries keeps it.
    EXPECT_EQ(CanUnloadNow(server), S_FALSE);
    ktCoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(server));
    EXPECT_EQ(NextOf(counter), 1);

    // A lock holds it as an object does.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(
        ktCoGetClassObject(CLSID_Counter, CLSCTX_INPROC_SERVER, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    // The lock is taken before the last object goes, so the server never has zero holders in
    // between.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    counter->Release();
    EXPECT_EQ(CanUnloadNow(server), S_FALSE);
    ktCoFreeUnusedLibraries();
    ASSERT_TRUE(IsLoaded(server));
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();

    // With no object and no lock the server agrees, and freeing unused libraries unloads it.
    EXPECT_EQ(CanUnloadNow(server), S_OK);
    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(server));

    // The next creation loads it again.
    counter = Create();
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(IsLoaded(server));
    EXPECT_EQ(NextOf(counter), 1);

    // The last uninitialise keeps a server whose object lives, and the object keeps working.
    ktComUninitialize();
    EXPECT_TRUE(IsLoaded(server));
    EXPECT_EQ(NextOf(counter), 2);
    counter->Release();
    // Reinitialising lets ktCoFreeUnusedLibraries run and unload the now idle server.
    ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    ktCoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(server));

    // And closes one that can go.
    counter = Create();
    ASSERT_NE(counter, nullptr);
    counter->Release();
    // Here no object lives, so uninitialising alone unloads the server.
    ktComUninitialize();
    EXPECT_FALSE(IsLoaded(server));
    // The apartment is opened again so TearDown's uninitialise still has one to close.
    ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
}

// ---------------------------------------------------------------------------------------------------------------
// The component-categories manager, built into the runtime.

TEST_F(Activation, TheCategoriesManagerWorksOnAnEmptyRegistry) {
    // The registry file has not been written yet; the manager must create every key it needs.
    ASSERT_EQ(FileBytes(file), "<missing>");
    ICatRegister* cats = nullptr;
    ASSERT_EQ(ktCoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                 reinterpret_cast<void**>(&cats)),
              S_OK);
    CATID both[] = {CATID_SafeForScripting, CATID_SafeForInitializing};
    // Both CATIDs are registered as implemented categories of the Counter class, whose own keys
    // were never registered.
    ASSERT_EQ(cats->RegisterClassImplCategories(CLSID_Counter, 2, both), S_OK);
    const std::u16string implemented = std::u16string(u"CLSID\\") + CounterClsidText + u"\\Implemented Categories";
    const std::u16string scripting = implemented + u"\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}";
    const std::u16string initialising = implemented + u"\\{7DD95802-9882-11CF-9FA9-00AA006C42C4}";
    EXPECT_EQ(ktRegKeyExists(scripting.c_str()), S_OK);
    EXPECT_EQ(ktRegKeyExists(initialising.c_str()), S_OK);
    {
        // Each strict reader is scoped to one check and reads the file as it stands on disk, here
        // confirming exactly two category keys.
        plat::TRegistryFile reader(file, "HKEY_CLASSES_ROOT", plat::rmStrict);
        std::vector<std::string> names;
        ASSERT_TRUE(reader.KeyNames({"CLSID", plat::UTF8Encode(CounterClsidText), "Implemented Categories"}, names));
        EXPECT_EQ(names.size(), 2u);
    }
    // Unregistering removes the category keys but keeps their Implemented Categories parent, now
    // without subkeys.
    ASSERT_EQ(cats->UnRegisterClassImplCategories(CLSID_Counter, 2, both), S_OK);
    EXPECT_EQ(ktRegKeyExists(scripting.c_str()), S_FALSE);
    EXPECT_EQ(ktRegKeyExists(initialising.c_str()), S_FALSE);
    EXPECT_EQ(ktRegKeyExists(implemented.c_str()), S_OK);
    {
        plat::TRegistryFile reader(file, "HKEY_CLASSES_ROOT", plat::rmStrict);
        EXPECT_FALSE(reader.HasSubKeys({"CLSID", plat::UTF8Encode(CounterClsidText), "Implemented Categories"}));
    }
    // A non-zero count with a null array is E_POINTER; the category-definition and
    // required-category methods are not implemented.
    EXPECT_EQ(cats->RegisterClassImplCategories(CLSID_Counter, 1, nullptr), E_POINTER);
    EXPECT_EQ(cats->RegisterCategories(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(cats->UnRegisterCategories(0, nullptr), E_NOTIMPL);
    EXPECT_EQ(cats->RegisterClassReqCategories(CLSID_Counter, 2, both), E_NOTIMPL);
    EXPECT_EQ(cats->UnRegisterClassReqCategories(CLSID_Counter, 2, both), E_NOTIMPL);
    cats->Release();

    // With built-in classes disabled the manager is unknown and the preset out-parameter is
    // cleared; re-enabling brings it back.
    ktSetBuiltinClassesEnabled(FALSE);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(
        ktCoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    ktSetBuiltinClassesEnabled(TRUE);
    ASSERT_EQ(
        ktCoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister, &object),
        S_OK);
    static_cast<ICatRegister*>(object)->Release();
}

} // namespace
