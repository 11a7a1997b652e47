// The core's unit: finalisation closes the databases left connected and clears the login hook.
#include <gtest/gtest.h>

#include "dataaccess/core/Database.h"
#include "dataaccess/core/LoginDialog.h"
#include "tests/support/FirebirdSandbox.h"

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
