// vtest::RunProcess: runs a program with a text on stdin and collects its output, with a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vtest {

struct ProcessResult {
    int exitCode = -1;     // the program's exit status; 128 + signal when killed; 127 when it could not start
    std::string out;       // everything written to stdout
    std::string err;       // everything written to stderr, plus a line of ours when we killed or could not start it
    bool timedOut = false; // killed because it ran past the time limit
};

// Runs args[0] (looked up on PATH) with the rest as arguments, writes `input` to its stdin and closes it.
// A program still running after `timeout` is killed with SIGKILL and reported in err and timedOut.
ProcessResult RunProcess(const std::vector<std::string>& args, const std::string& input,
                         std::chrono::milliseconds timeout);

// Finds an executable on PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

} // namespace vtest
