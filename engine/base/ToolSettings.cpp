// The comparison tool's settings as the kinds and the statement list read them.
#include "engine/base/ToolSettings.h"

#include <utility>

namespace varenta {

using namespace plat;

namespace {
// Any byte up to space counts as blank except CR and LF, so tabs and control bytes are trimmed
// while line breaks stay; the cast keeps bytes above 127, which are negative as char, from falling
// into that range.
bool IsBlankBeforeLineEnd(char C) {
    const auto b = static_cast<unsigned char>(C);
    return b <= 32 && C != '\r' && C != '\n';
}
} // namespace

TToolSettings::TToolSettings(TComponent* AOwner)
    : TComponent(AOwner), FWrnScript(std::make_unique<TStringList>()),
      FServerOptions(std::make_unique<TIBServerOptions>()) {}

TToolSettings::~TToolSettings() = default;

// True only for an InterBase-type target whose server version orders at or above st_FireBird_3x in
// the version enum.
bool TToolSettings::Fb3Forms() const {
    return DatabaseType == dbInterBase && IBServerOptions().SQLServerVersion() >= st_FireBird_3x;
}

// Firebird 2 is matched by equality and Firebird 3 onward by ordering; any other version below
// st_FireBird_3x gives false.
bool TToolSettings::CommentOnForms() const {
    const TIBSQLServerVersionType version = IBServerOptions().SQLServerVersion();
    return DatabaseType == dbInterBase && (version == st_FireBird_2x || version >= st_FireBird_3x);
}

// The current dialect number is written into the text: dialect 1 and the name "my col" give "...
// SQL dialect 1 does not have: my col".
std::string TToolSettings::RefusedNameMessage(const std::string& Name) const {
    return "Name needs quotes, which SQL dialect " + std::to_string(IBServerOptions().SQLDialect) +
           " does not have: " + Name;
}

std::string TToolSettings::BareReservedNameMessage(const std::string& Name) const {
    return "Word reserved by Firebird 3 written as a name without quotes (SQL dialect " +
           std::to_string(IBServerOptions().SQLDialect) + "), the server will refuse the statement: " + Name;
}

// Fired only when a handler is set; without one, the progress is dropped silently, and the same
// holds for log lines.
void TToolSettings::DoProgressUpdate(Integer Value, Integer MaxValue) {
    if (OnProgressUpdate) OnProgressUpdate(this, Value, MaxValue);
}

void TToolSettings::DoLogNextLine(const std::string& Text) {
    if (OnLogNextLine) OnLogNextLine(this, Text);
}

// Unlike the other events, an error is never dropped: with no handler it goes to ShowMsg.
void TToolSettings::DoErrorMessage(const std::string& Text) {
    if (OnErrorMessage)
        OnErrorMessage(this, Text);
    else
        ShowMsg(Text);
}

// Two passes: the first drops blanks before each CR LF, the second folds runs of CR LF pairs into
// one, so "a \r\n\r\nb" becomes "a\r\nb".
std::string TToolSettings::NormalizeBody(const std::string& Text) {
    // Blanks at line ends: a run of blanks is dropped when a CR LF follows it.
    std::string trimmed;
    trimmed.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size();) {
        if (!IsBlankBeforeLineEnd(Text[i])) {
            trimmed += Text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < Text.size() && IsBlankBeforeLineEnd(Text[end])) ++end;
        // Only a full CR LF pair counts as a line end: blanks at the very end of the text, or
        // before a lone CR or LF, are kept.
        const bool atLineEnd = end + 1 < Text.size() && Text[end] == '\r' && Text[end + 1] == '\n';
        if (!atLineEnd) trimmed.append(Text, i, end - i);
        i = end;
    }
    // Empty lines: a run of CR LF pairs becomes one.
    std::string result;
    result.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size();) {
        if (trimmed[i] == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') {
            // The test looks at the output, not the input, so any number of consecutive pairs
            // folds into one, while a lone CR or LF is copied like any other character.
            if (!result.ends_with("\r\n")) result += "\r\n";
            i += 2;
            continue;
        }
        result += trimmed[i++];
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// TScriptNames, TKeyText

TScriptNames::TScriptNames(TToolSettings* Tool) : FTool(Tool) {
    // Without a tool, neither the constructor nor the destructor touches anything.
    if (!FTool) return;
    // The post-increment lets the test see the depth before this scope, so only the outermost
    // scope clears the lists and nested scopes add to what it collects.
    if (FTool->FScriptNames++ == 0) {
        FTool->FRefusedNames.clear();
        FTool->FBareReservedNames.clear();
    }
}

TScriptNames::~TScriptNames() {
    // Pairs with the constructor's increment; the lists are left intact, so the caller can still
    // read them after the scope ends.
    if (FTool) --FTool->FScriptNames;
}

TKeyText::TKeyText(TToolSettings* Tool) : FTool(Tool) {
    // Saves the earlier flag while setting it, so nested key scopes unwind in reverse order.
    if (FTool) FWas = std::exchange(FTool->FKeyText, true);
}

TKeyText::~TKeyText() {
    // Restores the saved value instead of clearing it, so an outer TKeyText stays in force.
    if (FTool) FTool->FKeyText = FWas;
}

} // namespace varenta
