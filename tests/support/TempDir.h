// vtest::TempDir: a private temporary folder that disappears with the object.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace vtest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the object goes, unless
// VARENTA_KEEP_TEST_DIRS=1 asks to keep it for a post-mortem (its path is then printed to stderr).
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "varenta-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    pid_t owner_ = 0; // a forked child that inherits the object must not remove its parent's folder
};

// True when VARENTA_KEEP_TEST_DIRS=1.
bool KeepTestDirs();

} // namespace vtest
