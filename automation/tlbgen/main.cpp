// kt-tlbgen: a library description in, its tables, host header, server bases and dump out. All four are written
// under temporary names and renamed only when every one is written, so a failed run leaves the folder as it was.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "automation/tlbgen/Generate.h"
#include "automation/tlbgen/Ktidl.h"
#include "automation/tlbgen/Tables.h"

namespace {

namespace fs = std::filesystem;

// Printed to stdout for --help and to stderr after any usage problem.
const char kUsage[] =
    "usage: kt-tlbgen [--namespace NS] --out-dir DIR DESCRIPTION.ktidl\n"
    "writes DIR/<lib>_tables.cpp, DIR/<lib>.h, DIR/<lib>_server.h and DIR/<lib>.dump, where <lib> is\n"
    "the description's library name; NS (default <lib>) is the C++ namespace of the declarations\n";

// Usage errors exit with 2, while read, generate and write failures exit with 1.
int Usage(const std::string& Problem) {
    std::fprintf(stderr, "kt-tlbgen: %s\n%s", Problem.c_str(), kUsage);
    return 2;
}

// The stream state after close also reflects open, write and flush failures, so any of these gives
// false.
bool WriteFile(const fs::path& Path, const std::string& Text) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    std::string description, ns, outDir;
    // Options may come in any order around the description. The first non-option argument is the
    // description, and a second one is an error.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The next argument is taken as the value even when it begins with "-".
        if (arg == "--namespace" || arg == "--out-dir") {
            if (i + 1 >= argc) return Usage(arg + " needs a value");
            (arg == "--namespace" ? ns : outDir) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (description.empty()) {
            description = arg;
        } else {
            return Usage("one description only");
        }
    }
    if (description.empty()) return Usage("no description given");
    if (outDir.empty()) return Usage("no --out-dir given");

    // Read in binary mode, so the reader gets the file's bytes unchanged.
    std::ifstream in(description, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read: %s\n", description.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    try {
        // A malformed description throws EKtidlError, which is caught below before anything on
        // disk has changed.
        const kt::idl::TLibrary library = kt::idl::ReadKtidl(text, description);
        if (ns.empty()) ns = library.Name;
        if (!kt::idl::IsNamespaceName(ns)) return Usage("'" + ns + "' cannot be a namespace name");
        // All four texts are built in memory from these records before the folder is touched, so a
        // generation failure also leaves it alone.
        const kt::idl::TTables tables(library);
        const kt::idl::TGenerateOptions options{ns, fs::path(description).filename().string()};
        const std::string lib = library.Name;
        const std::vector<std::pair<std::string, std::string>> outputs = {
            {lib + "_tables.cpp", kt::idl::WriteTables(tables.Desc(), options)},
            {lib + ".h", kt::idl::WriteHostHeader(tables.Desc(), options)},
            {lib + "_server.h", kt::idl::WriteServerHeader(tables.Desc(), options)},
            {lib + ".dump", kt::idl::DumpTypeLib(tables.Desc())},
        };

        std::error_code ec;
        fs::create_directories(outDir, ec);
        if (ec) {
            std::fprintf(stderr, "%s: cannot make the folder: %s\n", outDir.c_str(), ec.message().c_str());
            return 1;
        }
        std::vector<fs::path> temps;
        // Removal errors go into ec and are ignored; a failed run still reports its first error.
        const auto discard = [&] {
            for (const fs::path& t : temps) fs::remove(t, ec);
        };
        for (const auto& [name, content] : outputs) {
            // A dot-prefixed name with the process id, so two runs writing to one folder do not
            // collide over temporary files.
            const fs::path temp = fs::path(outDir) / ("." + name + "." + std::to_string(getpid()) + ".tmp");
            temps.push_back(temp);
            if (!WriteFile(temp, content)) {
                std::fprintf(stderr, "%s: cannot write\n", temp.c_str());
                discard();
                return 1;
            }
        }
        // Renaming starts only once all four temporaries are written.
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            fs::rename(temps[i], fs::path(outDir) / outputs[i].first, ec);
            if (ec) {
                std::fprintf(stderr, "%s: cannot write: %s\n", (fs::path(outDir) / outputs[i].first).c_str(),
                             ec.message().c_str());
                discard();
                return 1;
            }
        }
    } catch (const kt::idl::EKtidlError& e) {
        // The reader's message is printed as it stands, without the tool's prefix.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kt-tlbgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
