// The process's host hooks.
#include "host/Hooks.h"

#include <exception>

#include "kt/OleText.h"
#include "ktcom/ktcom.h"

namespace varenta {

namespace {

// One set of handlers for the whole process, made on first use and read by both callbacks and by
// HostHookHandlers.
THostHookHandlers& Current() {
    static THostHookHandlers handlers;
    return handlers;
}

void OnMessageBox(void*, const char16_t* Text) {
    // Copied so that a handler which replaces the hooks while it runs does not destroy the
    // function being called.
    const THostHookHandlers handlers = Current();
    if (handlers.MessageBox) handlers.MessageBox(kt::FromOle(Text));
}

int OnLogin(void*, const char16_t* Database, BSTR* User, BSTR* Password, BSTR*) {
    const THostHookHandlers handlers = Current();
    if (!handlers.Login) return 0;
    // User starts as the library's value so the prompt can show or change it; Password starts
    // empty.
    std::string user = kt::FromBstr(*User);
    std::string password;
    // An exception must not cross into the library: the handler says what went wrong itself.
    bool answered = false;
    try {
        answered = handlers.Login(kt::FromOle(Database), user, password);
    } catch (const std::exception&) {
        answered = false;
    }
    // On cancel or exception, 0 leaves User and Password as the library passed them.
    if (!answered) return 0;
    ktSysFreeString(*User);
    *User = kt::ToBstr(user);
    ktSysFreeString(*Password);
    *Password = kt::ToBstr(password);
    return 1;
}

} // namespace

THostHookHandlers HostHookHandlers() {
    return Current();
}

void SetHostHookHandlers(THostHookHandlers Handlers) {
    Current() = std::move(Handlers);
    // Zeroed, so a hook without a handler stays null; with neither set, nullptr gives both back to
    // the runtime's defaults.
    ktHostHooks hooks{};
    if (Current().MessageBox) hooks.MessageBox = OnMessageBox;
    if (Current().Login) hooks.Login = OnLogin;
    ktSetHostHooks(hooks.MessageBox || hooks.Login ? &hooks : nullptr);
}

} // namespace varenta
