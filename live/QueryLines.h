// Query texts written one line per part, as the reader's definitions give them.
#pragma once

#include <initializer_list>
#include <string>

namespace varenta::sql {

// The parts joined by line feeds.
inline std::string Lines(std::initializer_list<std::string> Parts) {
    std::string text;
    for (const std::string& line : Parts) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

} // namespace varenta::sql
