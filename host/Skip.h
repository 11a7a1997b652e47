// --skip: the patterns of statement captions left out of the script.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace varenta {

class TSkipPatterns {
public:
    // Patterns: ECMAScript, any case. Raises EHostUsageError "invalid --skip pattern: P" for one that is none.
    explicit TSkipPatterns(const std::vector<std::string>& Patterns);
    ~TSkipPatterns();
    TSkipPatterns(const TSkipPatterns&) = delete;
    TSkipPatterns& operator=(const TSkipPatterns&) = delete;

    bool Empty() const;
    // Whether one of the patterns is found anywhere in Caption.
    bool Matches(const std::string& Caption) const;

private:
    struct TPatterns;
    std::unique_ptr<TPatterns> FPatterns;
};

} // namespace varenta
