// The sources the tool reads.
#include "host/Sources.h"

#include <string_view>

#include "parsers/ScriptExtract.h"
#include "platform/text.h"

namespace varenta {

namespace {

bool EndsWithText(std::string_view Text, std::string_view Tail) {
    return Text.size() >= Tail.size() && plat::SameText(Text.substr(Text.size() - Tail.size()), Tail);
}

} // namespace

THostSource ClassifySource(const std::string& Argument) {
    struct Prefix {
        std::string_view Text;
        TSourceKind Kind;
    };
    for (const Prefix& prefix : {Prefix{"ib:", skIbScript}, Prefix{"sa:", skSqlAnywhereScript},
                                 Prefix{"mysql:", skMySqlScript}, Prefix{"db:", skDatabase}})
        if (Argument.starts_with(prefix.Text)) return {prefix.Kind, Argument.substr(prefix.Text.size())};
    if (EndsWithText(Argument, ".sql") || EndsWithText(Argument, ".ddl")) return {skIbScript, Argument};
    return {skOther, Argument};
}

std::unique_ptr<TCustomExtract> MakeReader(const THostSource& Source) {
    std::unique_ptr<TCustomExtract> reader;
    switch (Source.Kind) {
    case skIbScript:
        reader = std::make_unique<TIBScriptExtract>(nullptr);
        break;
    case skSqlAnywhereScript:
        reader = std::make_unique<TSAWScriptExtract>(nullptr);
        break;
    case skMySqlScript:
        reader = std::make_unique<TMySQLScriptExtract>(nullptr);
        break;
    case skDatabase:
    case skOther:
        break;
    }
    if (reader) reader->ScriptFileName = Source.Path;
    return reader;
}

} // namespace varenta
