// Fuzz target for the scanner: byte 0 picks the dialect (base, InterBase in dialect 1, InterBase in dialect 3,
// SQL Anywhere, MySQL), byte 1 the target server, the rest is text. NextToken runs to the end; after every token
// the scanner's invariants hold, and a text of n characters gives at most n + 1 tokens.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzParse.h"
#include "parsers/CustomParser.h"
#include "parsers/IbParser.h"
#include "parsers/MySQLParser.h"
#include "parsers/SAWParser.h"

using namespace varenta;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzparse::QuietHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 2) return 0;
    static TDBStructure structure(nullptr);
    static TVarenta tool(nullptr);
    static bool linked = false;
    if (!linked) {
        tool.SetDBStructureMaster(&structure);
        tool.OnErrorMessage = TErrorMessageEvent::Function([](plat::TObject*, const std::string&) {});
        linked = true;
    }
    auto* objs = dynamic_cast<TObjs*>(structure.Obj());
    const int dialect = Data[0] % 5;
    tool.IBServerOptions().SetSQLServerVersion(static_cast<TIBSQLServerVersionType>(Data[1] % 10));
    objs->SqlDialect = dialect == 2 ? 3 : 1;

    std::unique_ptr<TCustomParser> parser;
    if (dialect == 0)
        parser = std::make_unique<TCustomParser>(objs);
    else if (dialect == 3)
        parser = std::make_unique<TSAWParser>(objs);
    else if (dialect == 4)
        parser = std::make_unique<TMySQLParser>(objs);
    else
        parser = std::make_unique<TIbParser>(objs);
    parser->Source.assign(reinterpret_cast<const char*>(Data + 2), Size - 2);
    const auto length = static_cast<plat::Integer>(parser->Source.size());
    parser->ScanIndex = 1;
    parser->Line = 1;
    parser->Position = 0;
    plat::Integer tokens = 0;
    for (;;) {
        try {
            parser->NextToken();
        } catch (const plat::EConvertError&) {
            // A number that fits no integer; its characters are read.
        }
        fuzzparse::Require(parser->TokenStart <= parser->ScanIndex, "TokenStart <= ScanIndex");
        fuzzparse::Require(parser->ScanIndex >= 1 && parser->ScanIndex <= length + 1, "ScanIndex within the text");
        fuzzparse::Require(parser->Line >= 1, "Line >= 1");
        fuzzparse::Require(dialect != 0 || parser->Token <= tkDoubleEqual, "a base token code");
        ++tokens;
        fuzzparse::Require(tokens <= length + 1, "at most n + 1 tokens");
        if (parser->Token == tkEOF) break;
    }
    fuzzparse::Require(parser->ErrorFound == (parser->ErrorCount > 0), "ErrorFound matches the errors");
    return 0;
}
