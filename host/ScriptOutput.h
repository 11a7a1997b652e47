// Where the tool's script goes: the standard output, or a file replaced only by a whole new script.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varenta {

// Writes Text to the standard output, or to OutFile: a regular file (or a new one) gets a new file beside it
// that is renamed over it once complete, so a failed or cancelled write leaves it as it was; a device or FIFO is
// written through; a symbolic link is followed, and its file gets the script. A read-only file, a directory or
// any other kind of file is refused. Cancelled is asked last before the rename (before opening a device or
// FIFO). False with the reason in Error on failure; false with an empty Error when cancelled.
bool WriteScriptText(const std::string& Text, const std::string& OutFile, const std::function<bool()>& Cancelled,
                     std::string& Error);

// The first of Sources (file paths) that OutFile names, through links and other names of the same file; empty
// when none.
std::string SourceNamedByOutFile(const std::string& OutFile, const std::vector<std::string>& Sources);

} // namespace varenta
