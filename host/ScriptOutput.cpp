// Where the tool's script goes.
#include "host/ScriptOutput.h"

#include <cerrno>
#include <climits>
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

// The path a chain of symbolic links ends at, existing or not, so that the script replaces the file a link
// names and the link stays. Past the system's limit of links the path stands as it is, and the write fails there.
std::string FollowLinks(std::string Path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(Path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return Path;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(Path.c_str(), target, sizeof target - 1);
        if (n <= 0) return Path;
        std::string next(target, static_cast<std::size_t>(n));
        if (next.front() != '/') {
            const std::size_t slash = Path.rfind('/');
            if (slash != std::string::npos) next = Path.substr(0, slash + 1) + next;
        }
        Path = next;
    }
    return Path;
}

// A new regular file beside Path, renamed over it once complete: a failed or cancelled write leaves Path as it
// was. Error names Shown, the name the user gave.
bool ReplaceFile(const std::string& Text, const std::string& Path, const std::string& Shown,
                 const std::function<bool()>& Cancelled, std::string& Error) {
    // Beside the target, so that the rename stays on one file system and replaces the target in one step.
    std::string temp = Path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        Error = SystemError("cannot create a file beside", Shown);
        return false;
    }
    bool written = WriteAll(fd, Text) && ::fchmod(fd, ModeFor(Path)) == 0 && ::fsync(fd) == 0;
    if (!written) Error = SystemError("cannot write", Shown);
    if (::close(fd) != 0 && written) {
        Error = SystemError("cannot write", Shown);
        written = false;
    }
    if (written && Cancelled && Cancelled()) written = false;
    if (written && ::rename(temp.c_str(), Path.c_str()) != 0) {
        Error = SystemError("cannot replace", Shown);
        written = false;
    }
    if (!written) ::unlink(temp.c_str());
    return written;
}

// A device or FIFO takes the script as a stream: a rename would put a file in the place of the node.
bool WriteThrough(const std::string& Text, const std::string& Path, const std::string& Shown,
                  const std::function<bool()>& Cancelled, std::string& Error) {
    if (Cancelled && Cancelled()) return false;
    const int fd = ::open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Error = SystemError("cannot write", Shown);
        return false;
    }
    bool written = WriteAll(fd, Text);
    if (!written) Error = SystemError("cannot write", Shown);
    if (::close(fd) != 0 && written) {
        Error = SystemError("cannot write", Shown);
        written = false;
    }
    return written;
}

bool WriteFile(const std::string& Text, const std::string& OutFile, const std::function<bool()>& Cancelled,
               std::string& Error) {
    const std::string path = FollowLinks(OutFile);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return ReplaceFile(Text, path, OutFile, Cancelled, Error);
        Error = SystemError("cannot write", OutFile);
        return false;
    }
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode))
        return WriteThrough(Text, path, OutFile, Cancelled, Error);
    if (!S_ISREG(st.st_mode)) {
        Error = "cannot write " + OutFile + ": neither a regular file nor a device or FIFO";
        return false;
    }
    // A rename would replace a file its owner made read-only, and root passes every access check.
    if (::access(path.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Error = "cannot write " + OutFile + ": the file is read-only";
        return false;
    }
    return ReplaceFile(Text, path, OutFile, Cancelled, Error);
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

std::string SourceNamedByOutFile(const std::string& OutFile, const std::vector<std::string>& Sources) {
    struct stat out {};
    if (OutFile.empty() || ::stat(OutFile.c_str(), &out) != 0) return {};
    for (const std::string& source : Sources) {
        struct stat in {};
        if (::stat(source.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return source;
    }
    return {};
}

} // namespace varenta
