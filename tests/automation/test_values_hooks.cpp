// Host hooks of the runtime: a message box, the message pump and the login prompt reach the host's hooks, and
// without them nothing waits for a user.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ktcom/ktcom.h"

namespace {

std::u16string Text(BSTR s) {
    return s ? std::u16string(s, ktSysStringLen(s)) : std::u16string();
}

// What the hooks saw.
struct THost {
    std::vector<std::u16string> Boxes;
    int Pumps = 0;
    std::u16string Database;
    std::u16string UserSeen, RoleSeen;
    int Answer = 1;
};

ktHostHooks HooksOf(THost& host) {
    ktHostHooks hooks{};
    hooks.Context = &host;
    hooks.MessageBox = [](void* ctx, const char16_t* text) { static_cast<THost*>(ctx)->Boxes.push_back(text); };
    hooks.ProcessMessages = [](void* ctx) { ++static_cast<THost*>(ctx)->Pumps; };
    hooks.Login = [](void* ctx, const char16_t* database, BSTR* user, BSTR* password, BSTR* role) {
        auto* host = static_cast<THost*>(ctx);
        host->Database = database;
        host->UserSeen = Text(*user);
        host->RoleSeen = Text(*role);
        // Replace the user, freeing the old string; set the password.
        ktSysFreeString(*user);
        *user = ktSysAllocString(u"\u0410\u0434\u043C\u0438\u043D");
        *password = ktSysAllocString(u"pa'ss\"word");
        return host->Answer;
    };
    return hooks;
}

class HostHooks : public testing::Test {
protected:
    void TearDown() override { ktSetHostHooks(nullptr); }
};

TEST_F(HostHooks, WithoutHooksNothingWaits) {
    testing::internal::CaptureStderr();
    ktShowMessageBox(u"Can't open \"employee.fdb\": \u0444\u0430\u0439\u043B");
    ktProcessMessages();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't open \"employee.fdb\": \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\n");

    BSTR user = ktSysAllocString(u"SYSDBA"), password = nullptr, role = nullptr;
    EXPECT_EQ(ktShowLoginDialog(u"db", &user, &password, &role), 0);
    EXPECT_EQ(Text(user), u"SYSDBA");
    EXPECT_EQ(password, nullptr);
    ktSysFreeString(user);
}

TEST_F(HostHooks, EachReachesItsHook) {
    THost host;
    const ktHostHooks hooks = HooksOf(host);
    ktSetHostHooks(&hooks);

    testing::internal::CaptureStderr();
    ktShowMessageBox(u"It's \"done\"");
    ktShowMessageBox(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(host.Boxes, (std::vector<std::u16string>{u"It's \"done\"", u""}));

    ktProcessMessages();
    ktProcessMessages();
    EXPECT_EQ(host.Pumps, 2);

    BSTR user = ktSysAllocString(u"SYSDBA"), password = nullptr, role = ktSysAllocString(u"RDB$ADMIN");
    EXPECT_EQ(ktShowLoginDialog(u"/data/O'Neil.fdb", &user, &password, &role), 1);
    EXPECT_EQ(host.Database, u"/data/O'Neil.fdb");
    EXPECT_EQ(host.UserSeen, u"SYSDBA");
    EXPECT_EQ(host.RoleSeen, u"RDB$ADMIN");
    EXPECT_EQ(Text(user), u"\u0410\u0434\u043C\u0438\u043D");
    EXPECT_EQ(Text(password), u"pa'ss\"word");
    ktSysFreeString(user);
    ktSysFreeString(password);

    // A hook's non-zero answer is OK whatever its value; zero is cancelled.
    host.Answer = 7;
    user = password = nullptr;
    EXPECT_EQ(ktShowLoginDialog(nullptr, &user, &password, &role), 1);
    EXPECT_EQ(host.Database, u"");
    ktSysFreeString(user);
    ktSysFreeString(password);
    host.Answer = 0;
    user = password = nullptr;
    EXPECT_EQ(ktShowLoginDialog(u"db", &user, &password, &role), 0);
    ktSysFreeString(user);
    ktSysFreeString(password);
    ktSysFreeString(role);
    // Nowhere to put the answers: cancelled without asking.
    const int pumpsBefore = host.Pumps;
    host.Database.clear();
    EXPECT_EQ(ktShowLoginDialog(u"db", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host.Database, u"");
    EXPECT_EQ(host.Pumps, pumpsBefore);
}

TEST_F(HostHooks, TheStructureIsCopiedAndNullRemovesIt) {
    THost host;
    ktHostHooks hooks = HooksOf(host);
    ktSetHostHooks(&hooks);
    hooks.MessageBox = nullptr; // the runtime kept its own copy
    hooks.Context = nullptr;
    ktShowMessageBox(u"kept");
    EXPECT_EQ(host.Boxes.size(), 1u);

    ktSetHostHooks(nullptr);
    testing::internal::CaptureStderr();
    ktShowMessageBox(u"after");
    ktProcessMessages();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
    EXPECT_EQ(host.Boxes.size(), 1u);
    EXPECT_EQ(host.Pumps, 0);

    // Only the hooks given are used: a pump hook alone leaves message boxes on stderr.
    ktHostHooks pumpOnly{};
    pumpOnly.Context = &host;
    pumpOnly.ProcessMessages = hooks.ProcessMessages;
    ktSetHostHooks(&pumpOnly);
    testing::internal::CaptureStderr();
    ktShowMessageBox(u"stderr");
    ktProcessMessages();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "stderr\n");
    EXPECT_EQ(host.Pumps, 1);
}

// A pump hook may call back into the runtime, setting the hooks again included, without dead-locking.
TEST_F(HostHooks, AHookMayCallBackIn) {
    static THost host;
    host = THost{};
    ktHostHooks hooks{};
    hooks.Context = &host;
    hooks.MessageBox = [](void* ctx, const char16_t* text) { static_cast<THost*>(ctx)->Boxes.push_back(text); };
    hooks.ProcessMessages = [](void* ctx) {
        auto* h = static_cast<THost*>(ctx);
        if (++h->Pumps == 1) {
            ktShowMessageBox(u"from the pump");
            ktProcessMessages();
            ktSetHostHooks(nullptr);
        }
    };
    ktSetHostHooks(&hooks);
    ktProcessMessages();
    EXPECT_EQ(host.Pumps, 2);
    EXPECT_EQ(host.Boxes, std::vector<std::u16string>{u"from the pump"});
    ktProcessMessages();
    EXPECT_EQ(host.Pumps, 2);
}

// Hooks are process-wide: one thread may set them while another calls them.
TEST_F(HostHooks, SetWhileAnotherThreadCalls) {
    static std::atomic<int> calls{0};
    ktHostHooks hooks{};
    hooks.ProcessMessages = [](void*) { ++calls; };
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        while (!stop) ktProcessMessages();
    });
    for (int i = 0; i < 2000; ++i) ktSetHostHooks(i % 2 ? nullptr : &hooks);
    stop = true;
    caller.join();
    ktSetHostHooks(&hooks);
    const int before = calls;
    ktProcessMessages();
    EXPECT_EQ(calls, before + 1);
}

} // namespace
