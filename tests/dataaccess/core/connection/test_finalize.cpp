// The core's unit: finalisation closes the databases left connected, clears the login hook, and stops the
// blob-cache validation threads before the client libraries and the swap lock go.
#include <gtest/gtest.h>

#include <filesystem>

#include "dataaccess/core/blob/BlobCacheValidation.h"
#include "dataaccess/core/blob/BlobSwapFile.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/LoginDialog.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

using namespace varenta;

TEST(CoreUnit, FinalisationClosesWhatIsStillConnected) {
    VTEST_REQUIRE_FIREBIRD();
    EXPECT_EQ(GetDBLoginDialogHook(), &ShowLoginDialog);
    std::string path = vtest::FirebirdSandbox::Get().CreateDatabase("left-open.fdb");
    auto db = std::make_unique<TDACDatabase>(nullptr);
    db->SetDBName(path);
    db->DBParams().Add("user_name=SYSDBA");
    int afterDisconnect = 0;
    db->AfterDisconnect = plat::TNotifyEvent::Function([&](plat::TObject*) { ++afterDisconnect; });
    db->Open();

    // What a program's exit does: the units end while the connection is open.
    plat::FinalizeUnits();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(afterDisconnect, 1);
    EXPECT_EQ(GetDBLoginDialogHook(), nullptr);
    EXPECT_EQ(ClientLibraryCount(), 0);

    plat::InitializeUnits();
    EXPECT_EQ(GetDBLoginDialogHook(), &ShowLoginDialog);
    // The database still holds its library and works again.
    db->Open();
    EXPECT_TRUE(db->Connected());
}

TEST(CoreUnit, FinalisationStopsValidationThreadsFirst) {
    VTEST_REQUIRE_FIREBIRD();
    std::string path = vtest::FirebirdSandbox::Get().CreateDatabase("validated.fdb");
    // Files with made-up ids: the thread connects and asks the server about each.
    vtest::TempDir swap("varenta-unload-");
    for (int folder = 0; folder < 20; ++folder) {
        std::string dir = swap.path() + "/T/B" + std::to_string(folder);
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 50; ++i) {
            ISC_QUAD id{folder + 1, static_cast<ISC_ULONG>(i + 1)};
            ASSERT_TRUE(WriteBlobSwapFile(dir + "/" + std::to_string(i) + ".blb",
                                          TBlobSwapHeader{id, 1, 1, "T", "B", "k"}, "x", 1));
        }
    }
    auto db = std::make_unique<TDACDatabase>(nullptr);
    db->SetDBName(path);
    db->DBParams().Add("user_name=SYSDBA");
    db->BlobSwapSupport().Active = true;
    db->BlobSwapSupport().SwapDir = swap.path();
    db->Open();

    plat::FinalizeUnits();
    EXPECT_EQ(RunningBlobCacheValidations(), 0) << "awaited before anything was freed";
    EXPECT_EQ(BlobSwapLock(), nullptr);
    EXPECT_EQ(ClientLibraryCount(), 0);
    db->Open();
    EXPECT_EQ(RunningBlobCacheValidations(), 0) << "none starts once the core is unloaded";
    db->Close();

    plat::InitializeUnits();
    EXPECT_NE(BlobSwapLock(), nullptr);
    db->Open();
    WaitForBlobCacheValidations();
    EXPECT_TRUE(std::filesystem::is_empty(swap.path() + "/T/B0")) << "validation runs again";
}
