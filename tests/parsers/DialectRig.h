// A script reader of any dialect as a host links it: a comparison tool, a structure and the reader TExtract, with
// its events recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/parsers/ParseRig.h"

namespace vtest {

// Scans Text to the end in P's mode: each token as "<code>" or "<code>:<value>" (identifiers and keywords their
// Ident, literals and numbers their StrValue), joined by blanks.
inline std::string ScanTokens(varenta::TCustomParser& P, const std::string& Text) {
    P.Source = Text;
    P.ScanIndex = 1;
    P.Line = 1;
    P.Position = 0;
    std::string out;
    for (int guard = 0; guard <= static_cast<int>(Text.size()) + 1; ++guard) {
        P.NextToken();
        if (P.Token == varenta::tkEOF) break;
        if (!out.empty()) out += ' ';
        out += std::to_string(P.Token);
        if (P.Token == varenta::tkIdent || P.Token >= varenta::tkFirstKeyword) out += ":" + P.Ident;
        if (P.Token >= varenta::tkFloat && P.Token <= varenta::tkInteger) out += ":" + P.StrValue;
    }
    return out;
}

template <class TExtract> struct DialectRig {
    varenta::TDBStructure Structure{nullptr};
    varenta::TVarenta Tool{nullptr};
    TExtract Extract{nullptr};
    TempDir Dir{"varenta-dialect-"};

    std::vector<std::string> Errors;           // the tool's OnErrorMessage
    std::vector<std::string> Log;              // the extractor's OnLogNextLine
    std::vector<std::pair<int, int>> Progress; // the extractor's OnProgressUpdate

    DialectRig() {
        Extract.SetDBStructure(&Structure);
        Tool.SetDBStructureMaster(&Structure);
        Tool.OnErrorMessage = varenta::TErrorMessageEvent::Function(
            [this](plat::TObject*, const std::string& M) { Errors.push_back(M); });
        Extract.OnLogNextLine =
            varenta::TLogNextLineEvent::Function([this](plat::TObject*, const std::string& L) { Log.push_back(L); });
        Extract.OnProgressUpdate = varenta::TProgressUpdateEvent::Function(
            [this](plat::TObject*, plat::Integer V, plat::Integer M) { Progress.emplace_back(V, M); });
    }
    ~DialectRig() {
        Tool.SetDBStructureMaster(nullptr);
        Extract.SetDBStructure(nullptr);
    }
    DialectRig(const DialectRig&) = delete;
    DialectRig& operator=(const DialectRig&) = delete;

    varenta::TObjs& Objs() { return *dynamic_cast<varenta::TObjs*>(Structure.Obj()); }
    varenta::TCustomParser& Parser() { return *Extract.Parser(); }

    // Writes Text to a file of the rig's folder and runs ExtractDatabase over it.
    bool Run(const std::string& Text, const std::string& Name = "test.sql") {
        const std::string path = Dir.path() + "/" + Name;
        WriteFile(path, Text);
        Extract.ScriptFileName = path;
        return Extract.ExtractDatabase();
    }
    // Reads tests/parsers/fixtures/<Name>.
    bool RunFixture(const std::string& Name) { return Run(ReadFile(ParserTestsDir() + "/fixtures/" + Name), Name); }
    std::string Census() { return vtest::Census(Objs(), &Parser()); }
    // Reads fixtures/<Name>.sql: no error, a sound structure, and the census of golden/<Name>.census.
    void ExpectReadsAsGolden(const std::string& Name) {
        EXPECT_TRUE(RunFixture(Name + ".sql")) << FirstError();
        EXPECT_EQ(FirstError(), "no error");
        EXPECT_EQ(Check(), std::vector<std::string>{});
        EXPECT_EQ(CompareGolden(ParserTestsDir() + "/golden/" + Name + ".census", Census()), "");
    }
    std::vector<std::string> Check() { return vtest::CheckStructure(Objs(), &Parser()); }
    // The recorded errors, each as "<line>:<pos> <text>".
    std::vector<std::string> ErrorList() {
        std::vector<std::string> out;
        for (const auto& e : Parser().Errors)
            out.push_back(std::to_string(e->Line) + ":" + std::to_string(e->Position) + " " + e->Text);
        return out;
    }
    std::string FirstError() {
        const std::vector<std::string> all = ErrorList();
        return all.empty() ? "no error" : all.front();
    }
};

// The censuses of a fixture read with its line ends as written (LF), as CR LF and as CR; the reader joins the lines
// with CR LF, so all three should be equal.
template <class TExtract> std::vector<std::string> LineEndingCensuses(const std::string& Fixture) {
    const std::string text = ReadFile(ParserTestsDir() + "/fixtures/" + Fixture);
    std::string crlf, cr;
    for (char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    std::vector<std::string> census;
    for (const std::string& t : {text, crlf, cr}) {
        DialectRig<TExtract> rig;
        rig.Run(t);
        census.push_back(rig.Census());
    }
    return census;
}

} // namespace vtest
