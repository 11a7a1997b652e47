// Server errors as a host shows them.
#include "live/ServerError.h"

#include <algorithm>

#include "dataaccess/core/client/Errors.h"
#include "platform/base.h"
#include "platform/text.h"

namespace varenta {

// The status lines are used only when the exception is a data-access server error that carries at
// least one; any other exception, or one with none, falls back to its trimmed message.
std::string ServerErrorText(const std::exception& E, const std::string& Database) {
    const auto* server = dynamic_cast<const EDACInterBaseError*>(&E);
    if (!server || server->StatusLines.empty()) {
        // A client error's text, with its line breaks as LF.
        std::string text = plat::Trim(plat::ExceptionMessage(E));
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A CR directly followed by LF is dropped and a lone CR becomes LF, so "a\r\nb\rc"
            // comes out as "a\nb\nc".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            lines += text[i] == '\r' ? '\n' : text[i];
        }
        return lines;
    }
    std::string text;
    // The first line stands alone and each later one follows a line feed and "-", so lines A and B
    // give "A\n-B".
    for (const std::string& line : server->StatusLines) text += (text.empty() ? "" : "\n-") + line;
    const auto& codes = server->StatusCodes;
    // The extra line is added when isc_already_opened appears anywhere among the status codes, not
    // only first.
    if (std::find(codes.begin(), codes.end(), isc_already_opened) != codes.end())
        text += "\n-" + (Database.empty() ? std::string("The database") : Database) +
                " is held by another process: the embedded engine opens a database file for one process at a time";
    return text;
}

} // namespace varenta
