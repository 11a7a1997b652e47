// vtest::CompareGolden: a text against a checked-in golden file.
#pragma once

#include <string>

namespace vtest {

// Compares Text with the file at GoldenPath and returns a diff-like report (the first lines that differ, with
// their numbers), empty when equal. With VARENTA_UPDATE_GOLDEN=1 it rewrites the golden instead.
std::string CompareGolden(const std::string& GoldenPath, const std::string& Text);

} // namespace vtest
