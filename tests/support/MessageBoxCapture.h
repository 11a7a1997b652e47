// vtest::MessageBoxCapture: the message boxes shown while the object lives, kept instead of shown.
#pragma once

#include <string>
#include <vector>

#include "platform/hostui.h"

namespace vtest {

// Replaces the message-box hook for its lifetime and puts the hooks back as they were when it goes.
class MessageBoxCapture {
public:
    MessageBoxCapture() : saved_(plat::GetHostHooks()) {
        plat::THostHooks hooks = saved_;
        hooks.MessageBox = [this](const std::string& Text) { shown.push_back(Text); };
        plat::SetHostHooks(hooks);
    }
    ~MessageBoxCapture() { plat::SetHostHooks(saved_); }
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    std::vector<std::string> shown; // the texts, in the order shown

private:
    plat::THostHooks saved_;
};

} // namespace vtest
