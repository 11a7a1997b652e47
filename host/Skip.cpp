// --skip: the patterns of statement captions left out of the script.
#include "host/Skip.h"

// GCC 12 sees uninitialised members inside std::regex's own state machine in instrumented builds; the library's
// code, not this file's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>

#include "host/CommandLine.h"

namespace varenta {

struct TSkipPatterns::TPatterns {
    std::vector<std::regex> List;
};

TSkipPatterns::TSkipPatterns(const std::vector<std::string>& Patterns) : FPatterns(std::make_unique<TPatterns>()) {
    for (const std::string& pattern : Patterns) {
        try {
            FPatterns->List.emplace_back(pattern, std::regex::ECMAScript | std::regex::icase);
        } catch (const std::regex_error&) {
            throw EHostUsageError("invalid --skip pattern: " + pattern);
        }
    }
}

TSkipPatterns::~TSkipPatterns() = default;

bool TSkipPatterns::Empty() const {
    return FPatterns->List.empty();
}

bool TSkipPatterns::Matches(const std::string& Caption) const {
    for (const std::regex& pattern : FPatterns->List)
        if (std::regex_search(Caption, pattern)) return true;
    return false;
}

} // namespace varenta
