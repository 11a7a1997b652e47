// The varenta tool: runs one command line and answers its exit code.
#pragma once

#include <string>
#include <vector>

namespace varenta {

// Exit codes: the script was written; an error was reported (no script); the command line was wrong (usage
// on standard error); the control library could not be loaded or set up; SIGINT (ExitInterrupted, no script).
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitHostFailure = 3;

// Runs the command line Args (without the program name): the script on standard output or in the --out file,
// everything else on standard error. LibraryPath names the control library; empty, libvarentax.so beside the
// running program.
int RunCommandLine(const std::vector<std::string>& Args, const std::string& LibraryPath = {});

} // namespace varenta
