// The varenta command-line tool.
#include <exception>
#include <string>
#include <vector>

#include "host/Host.h"
#include "platform/base.h"

int main(int argc, char** argv) {
    // args leaves out argv[0], the program's own path.
    std::vector<std::string> args(argv + 1, argv + argc);
    // Units are set up before any command runs.
    plat::InitializeUnits();
    int rc = varenta::RunCommandLine(args);
    plat::FinalizeUnits();
    return rc;
}
