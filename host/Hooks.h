// The process's host hooks (message boxes and login prompts of the control library), kept by the host in one place:
// the runtime holds one set of hooks and gives no way to read it back.
#pragma once

#include <functional>
#include <string>

namespace varenta {

struct THostHookHandlers {
    // A message box's text.
    std::function<void(const std::string& Text)> MessageBox;
    // A login prompt for Database (as the prompt shows it): may change User, sets Password; false cancels.
    std::function<bool(const std::string& Database, std::string& User, std::string& Password)> Login;
};

// The handlers set now.
THostHookHandlers HostHookHandlers();
// Makes Handlers the process's hooks (empty handlers: the runtime's defaults).
void SetHostHookHandlers(THostHookHandlers Handlers);

} // namespace varenta
