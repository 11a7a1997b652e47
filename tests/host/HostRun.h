// Running the built varenta tool from the host tests, and the files those runs read.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TextFile.h"

namespace vtest {

// The built tool with Args, nothing on stdin, killed after a minute.
ProcessResult RunVarenta(const std::vector<std::string>& Args);

// A file of the source tree, by its path from the root ("examples/master.sql").
std::string SourcePath(const std::string& RelativePath);

// The DDL and comment lines of a script without its comments, one per entry, trimmed; empty lines dropped.
std::vector<std::string> StatementLines(const std::string& Script);

// The script's statements that change a database: every line outside comments that is not one of the
// header's SET statements, a COMMIT, the CONNECT or an empty statement.
std::vector<std::string> DdlLines(const std::string& Script);

// Bytes as upper-case hex, as the fingerprint prints an exception message.
std::string Hex(const std::string& Bytes);

// The lines of a text, without their LF.
std::vector<std::string> TextLines(const std::string& Text);

// Text as the tool's error lines show it: every line after "error: ", each ending in LF.
std::string ErrorLines(const std::string& Text);

// The warnings of a run's stderr: its "warning: " lines, without that prefix.
std::vector<std::string> Warnings(const std::string& Err);

// The argv of execv for Args, which must outlive it: pointers into the strings, then nil.
std::vector<char*> Argv(std::vector<std::string>& Args);

// Reads Fd until Stop says the text is complete, the end of the stream, or 60 s.
std::string ReadUntil(int Fd, const std::function<bool(const std::string&)>& Stop);

// Reads the FIFO Fifo that the child Writer opens for writing, until it closes it, Writer ends (also without ever
// opening it: a blocking open would wait for good), or 60 s.
std::string ReadFifo(const std::string& Fifo, pid_t Writer);

// Starts Args[0] with Args as a child whose stderr is a pipe: its pid, and the pipe's read end in ErrFd (the
// caller closes it); -1 when the pipe or the fork failed.
pid_t StartWithStderrPipe(std::vector<std::string> Args, int& ErrFd);

// Starts Args[0] with Args as a child on a new terminal of its own (its controlling terminal, and its standard
// streams): its pid, and the terminal's other end in TerminalFd (the caller closes it); -1 when that failed.
pid_t StartOnTerminal(std::vector<std::string> Args, int& TerminalFd);

// The exit status of the child Pid once it ends; 128 + the signal when one killed it.
int WaitExit(pid_t Pid);

} // namespace vtest
