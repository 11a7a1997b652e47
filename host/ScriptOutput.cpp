// Where the tool's script goes.
#include "host/ScriptOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace varenta {

namespace {

bool WriteAll(int Fd, std::string_view Text) {
    while (!Text.empty()) {
        ssize_t n = ::write(Fd, Text.data(), Text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        Text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string SystemError(const std::string& What, const std::string& Path) {
    return What + " " + Path + ": " + std::strerror(errno);
}

// The mode the replaced file had, else what a plain new file gets.
mode_t ModeFor(const std::string& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteFile(const std::string& Text, const std::string& OutFile, const std::function<bool()>& Cancelled,
               std::string& Error) {
    // Beside the target, so that the rename stays on one file system and replaces the target in one step.
    std::string temp = OutFile + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Error = SystemError("cannot create a file beside", OutFile);
        return false;
    }
    bool written = WriteAll(fd, Text) && ::fchmod(fd, ModeFor(OutFile)) == 0 && ::fsync(fd) == 0;
    if (!written) Error = SystemError("cannot write", OutFile);
    if (::close(fd) != 0 && written) {
        Error = SystemError("cannot write", OutFile);
        written = false;
    }
    if (written && Cancelled && Cancelled()) written = false;
    if (written && ::rename(temp.c_str(), OutFile.c_str()) != 0) {
        Error = SystemError("cannot replace", OutFile);
        written = false;
    }
    if (!written) ::unlink(temp.c_str());
    return written;
}

} // namespace

bool WriteScriptText(const std::string& Text, const std::string& OutFile, const std::function<bool()>& Cancelled,
                     std::string& Error) {
    Error.clear();
    if (!OutFile.empty()) return WriteFile(Text, OutFile, Cancelled, Error);
    if (Cancelled && Cancelled()) return false;
    if (WriteAll(STDOUT_FILENO, Text)) return true;
    Error = std::string("cannot write the standard output: ") + std::strerror(errno);
    return false;
}

} // namespace varenta
