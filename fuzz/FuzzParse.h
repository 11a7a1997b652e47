// What the parser fuzz targets share: a quiet host, a tool linked to a structure, and the invariant checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/IbExParser.h"
#include "platform/hostui.h"
#include "platform/stringlist.h"
#include "tests/support/census.h"

namespace fuzzparse {

// Stops the run at a broken invariant, naming it.
inline void Require(bool Condition, const char* What) {
    if (Condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", What);
    std::abort();
}

inline void Require(const std::vector<std::string>& Broken) {
    for (const std::string& line : Broken) std::fprintf(stderr, "invariant broken: %s\n", line.c_str());
    Require(Broken.empty(), "CheckStructure");
}

// After a parse the body parser's select-context stack is empty, whatever the input.
inline void RequireNoContexts(const varenta::TCustomParser* Parser) {
    if (auto* bodies = dynamic_cast<const varenta::TIbExParser*>(Parser))
        Require(bodies->Contexts.empty(), "the select-context stack is empty");
}

// Message boxes go nowhere: errors are what the fuzzer feeds.
inline void QuietHost() {
    plat::THostHooks hooks;
    hooks.MessageBox = [](const std::string&) {};
    plat::SetHostHooks(hooks);
}

// Byte 0 of a parser target: bit 0 links a comparison tool, bits 1 to 4 its server version.
struct Setup {
    bool LinkTool = false;
    varenta::TIBSQLServerVersionType Version = varenta::st_FireBird_15;
    explicit Setup(unsigned char Byte)
        : LinkTool(Byte & 1), Version(static_cast<varenta::TIBSQLServerVersionType>(((Byte >> 1) & 0x0F) % 10)) {}
};

// A parser target's run: byte 0 is the Setup, the rest a script. A fresh structure is filled by a TParser,
// checked, parsed a second time for the same census, cleared and freed.
template <class TParser> int ParseTwice(const std::uint8_t* Data, std::size_t Size) {
    using namespace varenta;
    if (Size < 1) return 0;
    const Setup setup(Data[0]);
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
            TParser parser(objs);
            parser.ScriptFile = "fuzz.sql";
            parser.ParseScript(lines, objs);
            Require(vtest::CheckStructure(*objs, &parser));
            RequireNoContexts(&parser);
            Require(parser.ReportCount <= 1, "one report at most");
            Require(!setup.LinkTool || reports == parser.ReportCount, "reports reach the tool");
            const std::string census = vtest::Census(*objs, &parser);
            if (pass == 0)
                first = census;
            else
                Require(census == first, "a second parse gives the same census");
        }
        objs->Clear();
        tool.SetDBStructureMaster(nullptr);
    }
    return 0;
}

} // namespace fuzzparse
