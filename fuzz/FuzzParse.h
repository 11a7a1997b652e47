// What the parser fuzz targets share: a quiet host, a tool linked to a structure, and the invariant checks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/IbExParser.h"
#include "platform/hostui.h"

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

} // namespace fuzzparse
