/*
 * Reads and writes whole files in binary mode, so bytes and line ends pass unchanged.
 */
#include "tests/support/TextFile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vtest {

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the check catches a failure that only shows when the buffer is flushed.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + path);
}

} // namespace vtest
