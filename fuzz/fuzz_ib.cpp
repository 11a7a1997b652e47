// Fuzz target for TIbExParser, which parses bodies: byte 0 links a comparison tool (bit 0) and picks its server (bits 1
// to 4), the rest is a script. A fresh structure is filled, checked, parsed a second time for the same census,
// cleared and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzParse.h"
#include "parsers/IbExParser.h"
#include "platform/stringlist.h"
#include "tests/support/census.h"

using namespace varenta;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzparse::QuietHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return 0;
    const fuzzparse::Setup setup(Data[0]);
    plat::TStringList lines;
    lines.SetText(std::string_view(reinterpret_cast<const char*>(Data + 1), Size - 1));

    std::string first;
    for (int pass = 0; pass < 2; ++pass) {
        TDBStructure structure(nullptr);
        TVarenta tool(nullptr);
        int reports = 0;
        tool.OnErrorMessage = TErrorMessageEvent::Function([&](plat::TObject*, const std::string&) { ++reports; });
        tool.IBServerOptions().SetSQLServerVersion(setup.Version);
        if (setup.LinkTool) tool.SetDBStructureMaster(&structure);
        auto* objs = dynamic_cast<TObjs*>(structure.Obj());
        {
            TIbExParser parser(objs);
            parser.ScriptFile = "fuzz.sql";
            parser.ParseScript(lines, objs);
            fuzzparse::Require(vtest::CheckStructure(*objs, &parser));
            fuzzparse::RequireNoContexts(&parser);
            fuzzparse::Require(parser.ReportCount <= 1, "one report at most");
            fuzzparse::Require(!setup.LinkTool || reports == parser.ReportCount, "reports reach the tool");
            const std::string census = vtest::Census(*objs, &parser);
            if (pass == 0)
                first = census;
            else
                fuzzparse::Require(census == first, "a second parse gives the same census");
        }
        objs->Clear();
        tool.SetDBStructureMaster(nullptr);
    }
    return 0;
}
