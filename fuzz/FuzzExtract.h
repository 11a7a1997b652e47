// The script-reader fuzz targets' one check: the input is written to a file and extracted twice into one structure
// by the reader TExtract; both runs give the same census and a sound structure with no select context left, and no
// exception leaves ExtractDatabase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzParse.h"
#include "tests/support/census.h"

namespace fuzzparse {

template <class TExtract> void ExtractTwice(const char* Name, const std::uint8_t* Data, std::size_t Size) {
    const char* dir = std::getenv("TMPDIR");
    const std::string path =
        std::string(dir && *dir ? dir : "/tmp") + "/varenta-fuzz-" + Name + "-" + std::to_string(getpid()) + ".sql";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    varenta::TDBStructure structure(nullptr);
    varenta::TVarenta tool(nullptr);
    tool.OnErrorMessage = varenta::TErrorMessageEvent::Function([](plat::TObject*, const std::string&) {});
    TExtract extract(nullptr);
    extract.SetDBStructure(&structure);
    tool.SetDBStructureMaster(&structure);
    extract.ScriptFileName = path;
    auto* objs = dynamic_cast<varenta::TObjs*>(structure.Obj());
    std::string census[2];
    bool ok[2];
    for (int run = 0; run < 2; ++run) {
        ok[run] = extract.ExtractDatabase();
        Require(vtest::CheckStructure(*objs, extract.Parser()));
        RequireNoContexts(extract.Parser());
        census[run] = vtest::Census(*objs, extract.Parser());
    }
    Require(ok[0] == ok[1], "both runs succeed or fail alike");
    Require(census[0] == census[1], "both runs give the same census");
    tool.SetDBStructureMaster(nullptr);
    extract.SetDBStructure(nullptr);
    std::remove(path.c_str());
}

} // namespace fuzzparse
