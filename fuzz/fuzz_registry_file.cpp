// Fuzz target for the settings store's file reader: any bytes, read strict and lenient, end in a tree or (strict)
// ERegistryFileError, never in a crash, hang or leak. A file strict reading accepts gives the same tree both ways,
// and the tree written in the store's form reads back, strict, as itself.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry.h"

using namespace plat;

namespace {

// The bytes as a file in memory, by a path the store can open.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view data) : fd_(memfd_create("registry", MFD_CLOEXEC)) {
        if (fd_ < 0) return;
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = write(fd_, data.data() + done, data.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() {
        if (fd_ >= 0) close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    bool Ok() const { return fd_ >= 0; }

private:
    int fd_;
};

const char kRoot[] = "HKEY_CURRENT_USER";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFile file(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!file.Ok()) return 0;
    TRegistryFile lenient(file.Path(), kRoot, rmLenient);
    const std::string tree = lenient.CanonicalText();

    TRegistryFile strict(file.Path(), kRoot, rmStrict);
    try {
        if (strict.CanonicalText() != tree) std::abort();
    } catch (const ERegistryFileError& e) {
        if (e.Line < 1 || e.FileName != file.Path()) std::abort();
    }

    MemoryFile rewritten(tree);
    if (!rewritten.Ok()) return 0;
    TRegistryFile again(rewritten.Path(), kRoot, rmStrict);
    if (again.CanonicalText() != tree) std::abort();
    return 0;
}
