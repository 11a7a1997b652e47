// Whole files as byte strings, for test fixtures, scripts and outputs.
#pragma once

#include <string>

namespace vtest {

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string ReadTextFile(const std::string& path);
// Writes text to path as it stands, replacing the file; throws std::runtime_error when that fails.
void WriteTextFile(const std::string& path, const std::string& text);

} // namespace vtest
