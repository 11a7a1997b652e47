// Where the tool's script goes: the standard output, or a file replaced only by a whole new script.
#pragma once

#include <functional>
#include <string>

namespace varenta {

// Writes Text to the standard output, or, with an OutFile, to a new file beside it that is renamed over
// OutFile once it is complete: a failed or cancelled write leaves OutFile as it was. Cancelled is asked last
// before the rename. False with the reason in Error on failure; false with an empty Error when cancelled.
bool WriteScriptText(const std::string& Text, const std::string& OutFile, const std::function<bool()>& Cancelled,
                     std::string& Error);

} // namespace varenta
