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

// A program started with fork + exec that runs beside the test; its stdout is read line by line. The destructor
// kills it when it still runs.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads stdout until a line equal to `line`; false at the end of the output or after `timeout`.
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
    // Collects the rest of stdout and the exit status; kills the program after `timeout`. `out` holds
    // everything after the lines WaitForLine consumed.
    ProcessResult Wait(std::chrono::milliseconds timeout);
    void Kill(int signal);

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// Finds an executable on PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

} // namespace vtest
