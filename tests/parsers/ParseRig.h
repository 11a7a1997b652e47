// A script reader as a host links it: a comparison tool, a structure and a TIBScriptExtract, with every event
// recorded.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/script/SQLExec.h"
#include "parsers/IbExParser.h"
#include "parsers/IbParser.h"
#include "parsers/ScriptExtract.h"
#include "platform/hostui.h"
#include "platform/text.h"
#include "tests/support/TempDir.h"
#include "tests/support/census.h"

namespace vtest {

// The name a reader gives a token it has no name for, "<???>". Written in two pieces: whole, its "??>" is a
// trigraph, which both compilers warn of although C++20 no longer reads it.
inline constexpr const char* UnknownTokenName = "<??"
                                                "?>";

inline std::string ParserTestsDir() {
    return VARENTA_PARSER_TESTS_DIR;
}

inline std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

// Message boxes shown while it lives.
struct MessageBoxes {
    std::vector<std::string> Texts;
    plat::THostHooks Saved = plat::GetHostHooks();
    MessageBoxes() {
        plat::THostHooks hooks = Saved;
        hooks.MessageBox = [this](const std::string& Text) { Texts.push_back(Text); };
        plat::SetHostHooks(hooks);
    }
    ~MessageBoxes() { plat::SetHostHooks(Saved); }
};

// Which parser a rig's reader makes: the statement reader alone, which keeps bodies as raw text, or the body
// parser the script reader uses.
enum class Reader { Statements, Bodies };

// A script reader that makes the parser it is told to.
class RigExtract : public varenta::TIBScriptExtract {
public:
    explicit RigExtract(Reader AKind) : varenta::TIBScriptExtract(nullptr), Kind(AKind) {}
    Reader Kind;

protected:
    std::unique_ptr<varenta::TCustomParser> CreateParser(varenta::TObjs* AObjs) const override {
        if (Kind == Reader::Statements) return std::make_unique<varenta::TIbParser>(AObjs);
        return std::make_unique<varenta::TIbExParser>(AObjs);
    }
};

struct ParseRig {
    varenta::TDBStructure Structure{nullptr};
    varenta::TVarenta Tool{nullptr};
    RigExtract Extract;
    TempDir Dir{"varenta-parse-"};

    std::vector<std::string> Errors;           // the tool's OnErrorMessage
    std::vector<plat::TObject*> ErrorSenders;  // and its Senders
    std::vector<std::string> Log;              // the extractor's OnLogNextLine
    std::vector<std::string> ToolLog;          // the tool's OnLogNextLine
    std::vector<std::pair<int, int>> Progress; // the extractor's OnProgressUpdate

    explicit ParseRig(bool LinkTool = true, varenta::TIBSQLServerVersionType Version = varenta::st_FireBird_15,
                      Reader Kind = Reader::Statements)
        : Extract(Kind) {
        Extract.SetDBStructure(&Structure);
        if (LinkTool) Tool.SetDBStructureMaster(&Structure);
        Tool.IBServerOptions().SetSQLServerVersion(Version);
        Tool.OnErrorMessage = varenta::TErrorMessageEvent::Function([this](plat::TObject* S, const std::string& M) {
            Errors.push_back(M);
            ErrorSenders.push_back(S);
        });
        Tool.OnLogNextLine = varenta::TLogNextLineEvent::Function(
            [this](plat::TObject*, const std::string& L) { ToolLog.push_back(L); });
        Extract.OnLogNextLine =
            varenta::TLogNextLineEvent::Function([this](plat::TObject*, const std::string& L) { Log.push_back(L); });
        Extract.OnProgressUpdate = varenta::TProgressUpdateEvent::Function(
            [this](plat::TObject*, plat::Integer V, plat::Integer M) { Progress.emplace_back(V, M); });
    }
    ~ParseRig() {
        Tool.SetDBStructureMaster(nullptr);
        Extract.SetDBStructure(nullptr);
    }
    ParseRig(const ParseRig&) = delete;
    ParseRig& operator=(const ParseRig&) = delete;

    varenta::TObjs& Objs() { return *dynamic_cast<varenta::TObjs*>(Structure.Obj()); }
    varenta::TIbParser& Parser() { return *dynamic_cast<varenta::TIbParser*>(Extract.Parser()); }
    // The body parser; nil when the rig reads statements only.
    varenta::TIbExParser* BodyParser() { return dynamic_cast<varenta::TIbExParser*>(Extract.Parser()); }

    // Writes Text to a file of the rig's folder and runs ExtractDatabase over it.
    bool Run(const std::string& Text, const std::string& Name = "test.sql") {
        const std::string path = Dir.path() + "/" + Name;
        WriteFile(path, Text);
        Extract.ScriptFileName = path;
        return Extract.ExtractDatabase();
    }
    std::string Census() { return vtest::Census(Objs(), &Parser()); }
    std::vector<std::string> Check() { return vtest::CheckStructure(Objs(), &Parser()); }
    // The first recorded error as "<line>:<pos> <text>", or "no error".
    std::string FirstError() {
        if (Parser().Errors.empty()) return "no error";
        const varenta::TErrData& e = *Parser().Errors.front();
        return std::to_string(e.Line) + ":" + std::to_string(e.Position) + " " + e.Text;
    }
    // The creation script of what was read, as create-script writes it.
    std::string CreationScript() {
        Objs().ExtractMetadata();
        return Objs().MetaData.Text();
    }
    // The warnings of the reads so far, the rig's folder left out of the script's path.
    std::vector<std::string> Warnings() {
        std::vector<std::string> lines;
        for (plat::Integer i = 0; i < Tool.WrnScript().Count(); ++i) {
            std::string line = Tool.WrnScript()[i];
            if (line.rfind(Dir.path() + "/", 0) == 0) line.erase(0, Dir.path().size() + 1);
            lines.push_back(line);
        }
        return lines;
    }
};

// What an object uses, in list order: "X.F" for a field object of X, "SP with R" for a named field of another
// kind, else the name; "<none>" without an object.
inline std::string UsesText(const varenta::TDbObj* Obj) {
    if (!Obj) return "<none>";
    std::string text;
    for (plat::Integer i = 0; i < Obj->UseOf.Count(); ++i) {
        const auto* entry = dynamic_cast<const varenta::TDependObj*>(Obj->UseOf.Objects(i));
        const varenta::TDbObj* used = entry ? entry->DependObj : nullptr;
        std::string item;
        if (auto* field = dynamic_cast<const varenta::TFldData*>(used); field && !field->TblName.empty()) {
            item = field->TblName + "." + field->ObjName;
        } else {
            item = used ? used->ObjName : entry ? entry->ObjName : std::string();
            if (entry && !entry->FieldName.empty()) item += " with " + entry->FieldName;
        }
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// Where the census of the body parser departs from the statement parser's other than by body texts and by
// dependency entries it adds: the first such line ("- " the statement parser's, "+ " the body parser's); empty
// when none.
inline std::vector<std::string> BodyParserAdditions(const std::string& Statements, const std::string& Bodies) {
    auto lines = [](const std::string& Census) {
        std::vector<std::string> result;
        std::size_t at = 0;
        while (at < Census.size()) {
            std::size_t end = Census.find('\n', at);
            if (end == std::string::npos) end = Census.size();
            const std::string line = Census.substr(at, end - at);
            at = end + 1;
            const std::string trimmed = plat::Trim(line);
            // One parser copies body texts raw, the other cuts them from the source.
            if (trimmed.rfind("Body=", 0) == 0 || trimmed.rfind("SelectText=", 0) == 0 ||
                trimmed.rfind("ComputedSource=", 0) == 0)
                continue;
            result.push_back(line);
        }
        return result;
    };
    auto isUseOf = [](const std::string& Line) { return plat::Trim(Line).rfind("UseOf ", 0) == 0; };
    const std::vector<std::string> a = lines(Statements), b = lines(Bodies);
    std::size_t i = 0, j = 0;
    while (i < b.size() || j < a.size()) {
        if (i < b.size() && j < a.size() && b[i] == a[j]) {
            ++i;
            ++j;
        } else if (i < b.size() && isUseOf(b[i])) {
            ++i;
        } else {
            return {j < a.size() ? "- " + a[j] : "+ " + b[i]};
        }
    }
    return {};
}

// Two scripts read as the host reads them, both structures linked to one comparison tool before either is read
// (the reader takes the server version from it), then compared master to target.
struct ScriptPair {
    varenta::TDBStructure Master{nullptr};
    varenta::TDBStructure Target{nullptr};
    varenta::TVarenta Tool{nullptr};
    varenta::TIBScriptExtract MasterReader{nullptr};
    varenta::TIBScriptExtract TargetReader{nullptr};
    TempDir Dir{"varenta-pair-"};
    std::vector<std::string> Errors;

    explicit ScriptPair(varenta::TIBSQLServerVersionType Version = varenta::st_FireBird_3x) {
        Tool.IBServerOptions().SetSQLServerVersion(Version);
        Tool.OnErrorMessage = varenta::TErrorMessageEvent::Function(
            [this](plat::TObject*, const std::string& M) { Errors.push_back(M); });
        MasterReader.SetDBStructure(&Master);
        TargetReader.SetDBStructure(&Target);
        Tool.SetDBStructureMaster(&Master);
        Tool.SetDBStructureTarget(&Target);
    }
    ~ScriptPair() {
        Tool.SetDBStructureMaster(nullptr);
        Tool.SetDBStructureTarget(nullptr);
        MasterReader.SetDBStructure(nullptr);
        TargetReader.SetDBStructure(nullptr);
    }
    ScriptPair(const ScriptPair&) = delete;
    ScriptPair& operator=(const ScriptPair&) = delete;

    // Reads both texts; false when either recorded an error.
    bool Read(const std::string& MasterText, const std::string& TargetText) {
        WriteFile(Dir.path() + "/master.sql", MasterText);
        WriteFile(Dir.path() + "/target.sql", TargetText);
        MasterReader.ScriptFileName = Dir.path() + "/master.sql";
        TargetReader.ScriptFileName = Dir.path() + "/target.sql";
        const bool master = MasterReader.ExtractDatabase();
        return TargetReader.ExtractDatabase() && master;
    }
    // Compares the two and returns the update script; Changes tells whether it changes the target.
    std::string Compare(bool& Changes) {
        Tool.CompareDatabases();
        plat::TStringList lines;
        Tool.SQLExec()->GetScript(lines, true);
        Changes = Tool.SQLExec()->IsUpdateScript;
        return lines.Text();
    }
};

} // namespace vtest
