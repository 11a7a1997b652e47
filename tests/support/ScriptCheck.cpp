// Written scripts read back as isql-fb reads them.
#include "tests/support/ScriptCheck.h"

#include <algorithm>

#include "engine/script/SqlText.h"
#include "engine/script/Statement.h"
#include "platform/text.h"

namespace vtest {

namespace {

using varenta::TIsqlReader;

// The script's own lines: the terminator switches around bodies and the commits it writes.
bool ScriptsOwn(const std::string& Statement) {
    return Statement == "SET TERM ^" || Statement == "SET TERM ;" || Statement == "COMMIT WORK";
}

std::string Shown(const std::string& Text) {
    std::string out;
    for (char c : Text.substr(0, 200)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// The statements Text gives, read from where a statement may start under Term, without their leading comments.
std::vector<std::string> StatementsOf(const std::string& Text, const std::string& Term,
                                      std::string* TermAfter = nullptr, bool* Open = nullptr) {
    TIsqlReader reader(Term);
    reader.Read(Text);
    if (TermAfter) *TermAfter = reader.Term();
    if (Open) *Open = reader.Open();
    std::vector<std::string> out;
    for (const std::string& s : reader.Statements()) out.push_back(WithoutLeadingComments(s));
    return out;
}

void CompareLists(const std::vector<std::string>& Expected, const std::vector<std::string>& Actual,
                  std::vector<std::string>& Out) {
    const std::size_t n = std::max(Expected.size(), Actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string e = i < Expected.size() ? Expected[i] : "<none>";
        const std::string a = i < Actual.size() ? Actual[i] : "<none>";
        if (e == a) continue;
        Out.push_back("statement " + std::to_string(i + 1) + ": written from [" + Shown(e) + "], read as [" + Shown(a) +
                      "]");
        return; // the first difference; the rest follows from it
    }
}

} // namespace

std::string WithoutLeadingComments(const std::string& Text) {
    std::size_t i = 0;
    for (;;) {
        while (i < Text.size() && static_cast<unsigned char>(Text[i]) <= 32) ++i;
        if (Text.compare(i, 2, "/*") == 0) {
            const std::size_t end = Text.find("*/", i + 2);
            if (end == std::string::npos) return {};
            i = end + 2;
        } else if (Text.compare(i, 2, "--") == 0) {
            const std::size_t end = Text.find('\n', i);
            if (end == std::string::npos) return {};
            i = end + 1;
        } else {
            return Text.substr(i);
        }
    }
}

std::vector<std::string> UpdateScriptMismatches(const varenta::TCustomSQLExec& List, const std::string& Script) {
    using namespace varenta;
    std::vector<std::string> out;
    std::vector<std::string> expected;
    for (plat::Integer i = 0; i < List.StatementsCount(); ++i) {
        const TStatement* st = List.Statements(i);
        if (st->Disabled || st->Typ == stComment || st->Typ == st_Commit) continue;
        const std::string text = plat::Trim(st->Text());
        // What isql runs of the text alone, under the terminator the script writes it with: a statement of
        // comments alone (a CONNECT without a database) runs nothing, a terminator the text ends with runs
        // nothing more.
        const std::string term = st->Typ == stProcedure || st->Typ == stTrigger ? "^" : ";";
        const std::vector<std::string> own = StatementsOf(text + "\n" + term, term);
        if (own.size() > 1)
            out.push_back("statement " + std::to_string(i) + " is " + std::to_string(own.size()) +
                          " statements as isql reads it, and was written: [" + Shown(text) + "]");
        expected.insert(expected.end(), own.begin(), own.end());
    }
    bool open = false;
    std::vector<std::string> actual;
    for (const std::string& s : StatementsOf(Script, ";", nullptr, &open))
        if (!ScriptsOwn(s)) actual.push_back(s);
    if (open) out.push_back("the script ends inside a literal, a comment or a statement");
    CompareLists(expected, actual, out);
    return out;
}

std::vector<std::string> CreationScriptMismatches(const plat::TStringList& MetaData) {
    std::vector<std::string> out;
    std::vector<std::string> byEntry;
    std::string term = ";";
    for (plat::Integer i = 0; i < MetaData.Count(); ++i) {
        bool open = false;
        // The text of the list ends every entry with a line break.
        for (const std::string& s : StatementsOf(MetaData[i] + "\r\n", term, &term, &open)) byEntry.push_back(s);
        if (open) out.push_back("entry " + std::to_string(i) + " leaves something open: [" + Shown(MetaData[i]) + "]");
    }
    bool open = false;
    const std::vector<std::string> whole = StatementsOf(MetaData.Text(), ";", nullptr, &open);
    if (open) out.push_back("the script ends inside a literal, a comment or a statement");
    CompareLists(byEntry, whole, out);
    return out;
}

} // namespace vtest
