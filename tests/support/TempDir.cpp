/*
 * Makes a unique folder with mkdtemp under $TMPDIR, or /tmp when that is unset or empty, and
 * removes it recursively in the destructor, only in the process that created it.
 */
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace vtest {

bool KeepTestDirs() {
    const char* keep = std::getenv("VARENTA_KEEP_TEST_DIRS");
    return keep != nullptr && std::string_view(keep) == "1";
}

TempDir::TempDir(std::string_view prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
    pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = buffer.data();
    owner_ = ::getpid();
}

TempDir::~TempDir() {
    if (::getpid() != owner_) return;
    if (KeepTestDirs()) {
        std::fprintf(stderr, "kept test folder %s\n", path_.c_str());
        return;
    }
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace vtest
