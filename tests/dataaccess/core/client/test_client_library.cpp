// The run-time binding of the client library: one instance per file name, version detection, the failure
// paths (with stand-in libraries) and the entries that are never bound.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "dataaccess/core/client/ClientLibrary.h"
#include "platform/system.h"

using namespace varenta;

namespace {

const std::string kClient = "libfbclient.so.2";

// Runs fn and returns the message of any std::exception it throws, or the text "(no error)" when
// it returns normally; exceptions not derived from std::exception pass through to the test.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return plat::ExceptionMessage(e);
    }
    return "(no error)";
}

// isc_vax_integer reads the two bytes low byte first, so 0x01, 0x02 gives 0x0201; getting that
// value shows the entry is still bound and its file still loaded.
ISC_LONG VaxOf(IIBClientLibrary& lib) {
    char bytes[] = {0x01, 0x02};
    return lib.isc_vax_integer(bytes, 2);
}

} // namespace

// Instances are keyed by the exact name string: the same name returns the same pointer, while the
// full path of the same file is a different key and gets its own instance.
TEST(ClientLibrary, OneInstancePerNameAndOneLoadedFile) {
    IIBClientLibraryPtr a = ClientLibraryFor(kClient);
    IIBClientLibraryPtr b = ClientLibraryFor(kClient);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetClientMajorVersion(), 6);
    EXPECT_EQ(a->GetClientMinorVersion(), 3);
    EXPECT_EQ(a->GetLibraryName(), kClient);

    // The handle is only for finding where the already loaded file lives; resolving an exported
    // entry through it yields the file's full path, and the handle is freed at once to give back
    // the reference it took.
    void* handle = plat::LoadLibraryNoLoad(kClient);
    ASSERT_NE(handle, nullptr);
    std::string fullPath = plat::ModuleFileName(plat::GetProcAddress(handle, "isc_vax_integer"));
    plat::FreeLibrary(handle);
    ASSERT_FALSE(fullPath.empty());
    IIBClientLibraryPtr byPath = ClientLibraryFor(fullPath);
    EXPECT_NE(byPath, a);
    EXPECT_EQ(VaxOf(*byPath), 0x0201);

    // Two objects on one file: the file stays loaded while either holds it.
    auto first = std::make_unique<TIBClientLibrary>(kClient);
    auto second = std::make_unique<TIBClientLibrary>(fullPath);
    first.reset();
    EXPECT_EQ(VaxOf(*second), 0x0201);
    second->UnloadLibrary();
    second->UnloadLibrary(); // a second unload does nothing
    // The cached instance still works after the two direct objects have unloaded, so each unload
    // drops only that object's own hold on the file.
    EXPECT_EQ(VaxOf(*a), 0x0201);
}

// Each stub library exports a different set of entries, and the reported version is derived from
// which ones are present; only the version-5 stub lacks isc_service_attach.
TEST(ClientLibrary, VersionFollowsTheEntriesTheLibraryHas) {
    struct Case {
        const char* path;
        int major;
        int minor;
        bool services;
    };
    for (const Case& c :
         {Case{DAC_STUB_V5, 5, 0, false}, Case{DAC_STUB_V6, 6, 0, true}, Case{DAC_STUB_V7, 7, 2, true}}) {
        SCOPED_TRACE(c.path);
        IIBClientLibraryPtr lib = ClientLibraryFor(c.path);
        EXPECT_EQ(lib->GetClientMajorVersion(), c.major);
        EXPECT_EQ(lib->GetClientMinorVersion(), c.minor);
        // A missing entry raises on call with a message naming both the entry and the path it was
        // looked up in.
        std::string error = ErrorOf([&] { lib->isc_service_attach(nullptr, 0, nullptr, nullptr, 0, nullptr); });
        if (c.services)
            EXPECT_EQ(error, "(no error)");
        else
            EXPECT_EQ(error, std::string("Can't find procedure isc_service_attach in ") + c.path);
    }
}

TEST(ClientLibrary, AFailedLoadKeepsNothingAndIsTriedAgain) {
    plat::Integer before = ClientLibraryCount();
    // The second pass shows that the first failure was not remembered: the load is attempted again
    // and fails the same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ClientLibraryFor(DAC_STUB_NOFETCH);
            ADD_FAILURE() << "a library without isc_dsql_fetch was accepted";
        } catch (const plat::EOSError& e) {
            EXPECT_NE(e.Message.find("isc_dsql_fetch"), std::string::npos) << e.Message;
        }
        // A library rejected for a missing entry must be unloaded again, not left mapped in the
        // process.
        EXPECT_EQ(plat::LoadLibraryNoLoad(DAC_STUB_NOFETCH), nullptr) << "the file stayed loaded";

        // The expected text keeps its trailing blank.
        EXPECT_EQ(ErrorOf([] { ClientLibraryFor("nosuch.so"); }), "Can't load library nosuch.so ");
        EXPECT_EQ(ClientLibraryCount(), before);
    }
}

// These entries stay unbound even in the real client library, so each call raises the usual
// missing-procedure message; the check at the end shows that raising leaves the instance intact.
TEST(ClientLibrary, TheTenUnboundEntriesRaise) {
    IIBClientLibraryPtr lib = ClientLibraryFor(kClient);
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"isc_array_lookup_desc",
         [&] { lib->isc_array_lookup_desc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"isc_array_set_desc",
         [&] { lib->isc_array_set_desc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"isc_blob_lookup_desc",
         [&] { lib->isc_blob_lookup_desc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"isc_blob_set_desc", [&] { lib->isc_blob_set_desc(nullptr, nullptr, nullptr, 0, 0, 0, nullptr); }},
        {"isc_cancel_blob", [&] { lib->isc_cancel_blob(nullptr, nullptr); }},
        {"isc_add_user", [&] { lib->isc_add_user(nullptr, nullptr); }},
        {"isc_delete_user", [&] { lib->isc_delete_user(nullptr, nullptr); }},
        {"isc_modify_user", [&] { lib->isc_modify_user(nullptr, nullptr); }},
        {"isc_prepare_transaction", [&] { lib->isc_prepare_transaction(nullptr, nullptr); }},
        {"isc_prepare_transaction2", [&] { lib->isc_prepare_transaction2(nullptr, nullptr, 0, nullptr); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.call), std::string("Can't find procedure ") + c.name + " in " + kClient);
    // The instance stays usable.
    EXPECT_EQ(VaxOf(*lib), 0x0201);
}

TEST(ClientLibrary, ThreadsAskingAtOnceGetOneInstance) {
    // A spelling of the path no other test uses, so the first request loads it.
    std::string path = DAC_STUB_V6;
    // For example "/stubs/libv6.so" becomes "/stubs/./libv6.so": the same file under a new key.
    path.insert(path.rfind('/'), "/.");
    std::vector<IIBClientLibraryPtr> got(8);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            // Each thread waits until all eight have started, so the eight requests overlap and
            // the first load races with the others.
            ++ready;
            while (ready < 8) std::this_thread::yield();
            got[i] = ClientLibraryFor(path);
        });
    for (std::thread& t : threads) t.join();
    // Every thread must receive the one pointer that was created, never a second instance built in
    // parallel.
    for (const IIBClientLibraryPtr& lib : got) EXPECT_EQ(lib, got[0]);
}
