// Host hooks: a server's message box, message pump and login prompt reach the host through these. Without a hook
// nothing waits for a user: a message box goes to stderr, the pump does nothing, a login prompt is cancelled.
#include <cstdio>
#include <mutex>
#include <string>

#include "Runtime.h"

namespace {

std::mutex HooksLock;
ktHostHooks Hooks{};

// A copy taken under the lock; the hook runs outside it, so it may set the hooks again or call back in.
ktHostHooks CurrentHooks() {
    std::lock_guard<std::mutex> lock(HooksLock);
    return Hooks;
}

} // namespace

KTCOM_API void ktSetHostHooks(const ktHostHooks* hooks) {
    std::lock_guard<std::mutex> lock(HooksLock);
    Hooks = hooks ? *hooks : ktHostHooks{};
}

KTCOM_API void ktShowMessageBox(LPCOLESTR text) {
    const ktHostHooks hooks = CurrentHooks();
    if (hooks.MessageBox) {
        hooks.MessageBox(hooks.Context, text ? text : u"");
        return;
    }
    const std::string line = kt::rt::OleText(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

KTCOM_API void ktProcessMessages() {
    const ktHostHooks hooks = CurrentHooks();
    if (hooks.ProcessMessages) hooks.ProcessMessages(hooks.Context);
}

KTCOM_API int ktShowLoginDialog(LPCOLESTR database, BSTR* user, BSTR* password, BSTR* role) {
    const ktHostHooks hooks = CurrentHooks();
    // Nowhere to put the answers is as good as cancelled.
    if (!hooks.Login || !user || !password || !role) return 0;
    return hooks.Login(hooks.Context, database ? database : u"", user, password, role) != 0 ? 1 : 0;
}
