// Command lines the tool refuses: exit 2, nothing on stdout, the error line and the usage on stderr.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/CommandLine.h"
#include "tests/host/HostRun.h"

namespace vtest {

// A command line the tool refuses, and the error line it prints before the usage.
struct RefusedLine {
    std::vector<std::string> Args;
    std::string Error;
};

inline void ExpectRefused(const std::vector<RefusedLine>& Lines) {
    for (const RefusedLine& line : Lines) {
        SCOPED_TRACE(line.Error);
        const ProcessResult r = RunVarenta(line.Args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, line.Error + "\n" + varenta::UsageText());
    }
}

} // namespace vtest
