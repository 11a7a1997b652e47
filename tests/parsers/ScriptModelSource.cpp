/*
 * Reads a script file into a structure with a TIBScriptExtract and turns the outcome into one
 * error text. That text is the parser's first error with its file, line and position; failing
 * that, the first reported message when the read failed; otherwise it is empty. The structure is
 * unlinked afterwards, and a dialect of 0 left by the script becomes the source's own.
 */
#include "tests/parsers/ScriptModelSource.h"

#include <filesystem>

#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "parsers/CustomParser.h"
#include "parsers/ScriptExtract.h"

namespace vtest {

std::string ScriptModelSource::Read(varenta::TDBStructure& structure) const {
    varenta::TIBScriptExtract reader(nullptr);
    std::string reported;
    reader.OnErrorMessage = varenta::TErrorMessageEvent::Function([&reported](plat::TObject*, const std::string& text) {
        // Only the first message is kept; later ones are ignored.
        if (reported.empty()) reported = text;
    });
    reader.ScriptFileName = path_;
    reader.SetDBStructure(&structure);
    const bool read = reader.ExtractDatabase();
    const std::string file = std::filesystem::path(path_).filename().string();
    std::string error;
    if (const varenta::TCustomParser* parser = reader.Parser(); parser && !parser->Errors.empty()) {
        const varenta::TErrData& first = *parser->Errors.front();
        error = file + ":" + std::to_string(first.Line) + ":" + std::to_string(first.Position) + " " + first.Text;
    } else if (!read) {
        error = file + ": " + (reported.empty() ? "not read" : reported);
    }
    reader.SetDBStructure(nullptr);
    varenta::TCustomObjs& objs = *structure.Obj();
    if (objs.SqlDialect == 0) objs.SqlDialect = dialect_;
    return error;
}

} // namespace vtest
