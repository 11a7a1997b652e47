// Finding a script's character set at its head, and places in its text.
#include "parsers/ScriptCharSet.h"

#include "platform/charset.h"
#include "platform/text.h"

namespace varenta {

namespace {

// A scanner over the head's statements: words, literals and comments passed whole, so that a word inside a
// literal or comment is never taken for a statement.
class THeadScanner {
public:
    explicit THeadScanner(std::string_view Text) : FText(Text) {}

    // Blanks and comments up to the next word or mark.
    void SkipBlank() {
        while (FAt < FText.size()) {
            if (plat::IsBlank(FText[FAt])) {
                ++FAt;
            } else if (FText.compare(FAt, 2, "/*") == 0) {
                const std::size_t end = FText.find("*/", FAt + 2);
                FAt = end == std::string_view::npos ? FText.size() : end + 2;
            } else if (FText.compare(FAt, 2, "--") == 0) {
                const std::size_t end = FText.find('\n', FAt);
                FAt = end == std::string_view::npos ? FText.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // The next word (letters, digits, _, $ and -, as set names have them), upper case; empty at anything else.
    std::string Word() {
        SkipBlank();
        FWordAt = FAt;
        std::string word;
        while (FAt < FText.size()) {
            const char c = FText[FAt];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
                  (c == '-' && !word.empty())))
                break;
            word += plat::UpCase(c);
            ++FAt;
        }
        return word;
    }

    // Past the next ";" outside literals and comments; false at the end of the text.
    bool SkipStatement() {
        while (FAt < FText.size()) {
            SkipBlank();
            if (FAt >= FText.size()) break;
            const char c = FText[FAt++];
            if (c == ';') return true;
            if (c == '\'' || c == '"') {
                const std::size_t end = FText.find(c, FAt);
                FAt = end == std::string_view::npos ? FText.size() : end + 1;
            }
        }
        return false;
    }

    std::size_t WordAt() const { return FWordAt; }

private:
    std::string_view FText;
    std::size_t FAt = 0;
    std::size_t FWordAt = 0;
};

} // namespace

TScriptCharSet HeadCharSet(std::string_view Text) {
    THeadScanner scan(Text);
    for (;;) {
        const std::string word = scan.Word();
        if (word == "SET") {
            const std::string what = scan.Word();
            // Statements after SET TERM end in another terminator: the head ends there.
            if (what == "TERM") return {};
            if (what == "NAMES") {
                const std::string name = scan.Word();
                if (!name.empty()) return {name, PlaceOf(Text, scan.WordAt())};
            }
        } else if (word == "CREATE") {
            const std::string what = scan.Word();
            if (what != "DATABASE" && what != "SCHEMA") return {};
        } else if (word != "CONNECT" && word != "COMMIT") {
            return {};
        }
        if (!scan.SkipStatement()) return {};
    }
}

TTextPlace PlaceOf(std::string_view Text, std::size_t Offset) {
    TTextPlace place;
    std::size_t lineStart = 0;
    const std::size_t end = std::min(Offset, Text.size());
    for (std::size_t i = Text.find('\n'); i < end; i = Text.find('\n', i + 1)) {
        ++place.Line;
        lineStart = i + 1;
    }
    place.Position = static_cast<plat::Integer>(end - lineStart + 1);
    return place;
}

std::string InCharSet(const plat::TCharSet* Set, const std::string& Text) {
    std::string bytes;
    if (!Set || !Set->Encode(Text, bytes)) return Text;
    return bytes;
}

} // namespace varenta
