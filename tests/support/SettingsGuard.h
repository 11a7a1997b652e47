// vtest::SettingsGuard: the process-wide format settings put back at the end of a scope.
#pragma once

#include "platform/convert.h"

namespace vtest {

// Keeps the process-wide settings as they were, whatever a test does to them.
class SettingsGuard {
public:
    SettingsGuard() : saved_(plat::FormatSettings()) {}
    ~SettingsGuard() { plat::FormatSettings() = saved_; }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    plat::TFormatSettings saved_;
};

} // namespace vtest
