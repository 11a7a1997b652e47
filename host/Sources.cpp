// The sources the tool reads.
#include "host/Sources.h"

#include <filesystem>
#include <string_view>

#include "platform/text.h"

namespace varenta {

namespace {

// A Tail longer than Text is never a match, which also keeps the substr start from falling before
// the text.
bool EndsWithText(std::string_view Text, std::string_view Tail) {
    return Text.size() >= Tail.size() && plat::SameText(Text.substr(Text.size() - Tail.size()), Tail);
}

} // namespace

THostSource ClassifySource(const std::string& Argument) {
    struct Prefix {
        std::string_view Text;
        TSourceKind Kind;
    };
    // Prefixes are matched case-sensitively and before the extension test: "sa:a.sql" gives
    // skSqlAnywhereScript with Path "a.sql", while "SA:a.sql" falls through to the extension test.
    for (const Prefix& prefix : {Prefix{"ib:", skIbScript}, Prefix{"sa:", skSqlAnywhereScript},
                                 Prefix{"mysql:", skMySqlScript}, Prefix{"db:", skDatabase}})
        if (Argument.starts_with(prefix.Text)) return {prefix.Kind, Argument.substr(prefix.Text.size())};
    if (EndsWithText(Argument, ".sql") || EndsWithText(Argument, ".ddl")) return {skIbScript, Argument};
    return {skDatabase, Argument};
}

std::string DatabaseConnectionName(const std::string& Path) {
    // An empty path, or any path with a colon, is handed on exactly as written.
    if (Path.empty() || Path.find(':') != std::string::npos) return Path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(Path, error);
    // If absolute fails, the path as given is kept; otherwise "a/../b.fdb" becomes the absolute
    // path of b.fdb.
    return error ? Path : absolute.lexically_normal().string();
}

} // namespace varenta
