// Standard error to /dev/null while it lives: a benchmark's log lines would drown its figures.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace vbench {

class TQuietStderr {
public:
    TQuietStderr() : saved_(::dup(STDERR_FILENO)), null_(::open("/dev/null", O_WRONLY)) {
        ::dup2(null_, STDERR_FILENO);
    }
    ~TQuietStderr() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(null_);
    }
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;

private:
    int saved_;
    int null_;
};

} // namespace vbench
