// Fuzz target for TIBScriptExtract: the input is written to a file and extracted twice into one structure; both
// runs give the same census and a sound structure, and no exception leaves ExtractDatabase.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzParse.h"
#include "parsers/ScriptExtract.h"
#include "tests/support/census.h"

using namespace varenta;

namespace {

// The file goes under TMPDIR, or /tmp when that is unset or empty, and the process id keeps
// parallel fuzz processes apart; pid 4242 gives /tmp/varenta-fuzz-extract-4242.sql.
std::string ScriptPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/varenta-fuzz-extract-" + std::to_string(getpid()) + ".sql";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzparse::QuietHost();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    // Worked out once per process; each input truncates and rewrites the same file.
    static const std::string path = ScriptPath();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // ExtractDatabase opens the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    TDBStructure structure(nullptr);
    TVarenta tool(nullptr);
    tool.OnErrorMessage = TErrorMessageEvent::Function([](plat::TObject*, const std::string&) {});
    TIBScriptExtract extract(nullptr);
    extract.SetDBStructure(&structure);
    tool.SetDBStructureMaster(&structure);
    extract.ScriptFileName = path;
    auto* objs = dynamic_cast<TObjs*>(structure.Obj());
    std::string census[2];
    bool ok[2];
    // Both runs share one extract and one structure, so the second starts from what the first
    // left; equal censuses require re-extraction to replace objects, not add to them.
    for (int run = 0; run < 2; ++run) {
        ok[run] = extract.ExtractDatabase();
        fuzzparse::Require(vtest::CheckStructure(*objs, extract.Parser()));
        fuzzparse::RequireNoContexts(extract.Parser());
        census[run] = vtest::Census(*objs, extract.Parser());
    }
    fuzzparse::Require(ok[0] == ok[1], "both runs succeed or fail alike");
    fuzzparse::Require(census[0] == census[1], "both runs give the same census");
    // Unlinked before the stack objects are destroyed in reverse order.
    tool.SetDBStructureMaster(nullptr);
    extract.SetDBStructure(nullptr);
    std::remove(path.c_str());
    return 0;
}
