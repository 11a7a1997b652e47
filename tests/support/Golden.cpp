// vtest::CompareGolden.
#include "tests/support/Golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vtest {

// Reads the whole golden file in binary mode, so line endings count in the comparison.
std::string CompareGolden(const std::string& GoldenPath, const std::string& Text) {
    const char* update = std::getenv("VARENTA_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the golden file, and the comparison then reports no
    // difference.
    if (update && std::string(update) == "1") {
        std::ofstream(GoldenPath, std::ios::binary) << Text;
        return {};
    }
    std::ifstream in(GoldenPath, std::ios::binary);
    if (!in) return "golden missing: " + GoldenPath + " (VARENTA_UPDATE_GOLDEN=1 writes it)";
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string golden = buf.str();
    if (golden == Text) return {};
    // A line diff: the first lines that differ, with their numbers.
    std::istringstream a(golden), b(Text);
    std::string la, lb, report = "text differs from " + GoldenPath + ":\n";
    int line = 0, shown = 0;
    for (;;) {
        const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) break;
        ++line;
        if (ga && gb && la == lb) continue;
        if (ga) report += "-" + std::to_string(line) + ": " + la + "\n";
        if (gb) report += "+" + std::to_string(line) + ": " + lb + "\n";
        // At most 20 differing line numbers are reported.
        if (++shown >= 20) break;
    }
    return report;
}

} // namespace vtest
