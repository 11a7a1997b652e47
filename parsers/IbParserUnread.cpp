// What the InterBase/Firebird script reader passes over: statements and clauses of Firebird 3 scripts (as
// isql-fb -x writes them) for objects and attributes the model does not carry. Each is read past with one warning
// per object, worded as the live reader words it, so that the read goes on and the loss is named.
#include "parsers/IbParser.h"

#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "platform/text.h"

namespace varenta {

using plat::Byte;
using plat::Integer;

void TIbParser::WarnOnce(const std::string& Text) {
    // isql-fb -x declares routines twice (a header, later the body): one warning for both.
    if (FWarned.insert(Text).second) AddWarning(Text);
}

bool TIbParser::IsWord(const char* Word) const {
    return IsWordToken() && plat::SameText(Ident, Word);
}

std::string TIbParser::SkipStatement(Integer Start) {
    while (Token != tkTerm && Token != tkEOF) SafeNextToken();
    const Integer end = Token == tkTerm ? FTokenBegin : static_cast<Integer>(Source.size()) + 1;
    std::string text;
    bool blank = false;
    for (Integer i = Start; i < end && i <= static_cast<Integer>(Source.size()); ++i) {
        const auto c = static_cast<unsigned char>(Source[static_cast<std::size_t>(i - 1)]);
        if (c <= ' ') {
            blank = !text.empty();
            continue;
        }
        if (blank) text += ' ';
        blank = false;
        text += static_cast<char>(c);
    }
    if (Token == tkTerm) SafeNextToken();
    return text;
}

bool TIbParser::PassOverUnread() {
    if (Token != ibk::Create && Token != ibk::Alter && Token != ibk::Declare && Token != ibk::Grant) return false;
    const Integer start = FTokenBegin;
    const TScanState state = SaveState();
    if (Token == ibk::Grant) {
        if (!UnreadGrant()) {
            RestoreState(state);
            return false;
        }
        WarnOnce("Grant not read: " + SkipStatement(start));
        return true;
    }
    const Byte verb = Token;
    NextToken();
    if (verb == ibk::Create && Token == ibk::Or) {
        NextToken();
        if (Token != ibk::Alter) {
            RestoreState(state);
            return false;
        }
        NextToken();
    }
    if (verb == ibk::Create && IsWord("GLOBAL")) NextToken();
    // Which kind of object, and what a warning calls it; empty for the kinds the reader reads.
    std::string kind;
    bool function = false;
    if (verb == ibk::Declare) {
        if (IsWord("FILTER")) kind = "Blob filter";
    } else if (verb == ibk::Alter && IsWord("CHARACTER")) {
        NextToken();
        if (IsWord("SET")) kind = "Default collation";
    } else if (IsWord("COLLATION")) {
        kind = "Collation";
    } else if (IsWord("MAPPING")) {
        kind = "Mapping";
    } else if (IsWord("PACKAGE")) {
        kind = "Package";
        NextToken();
        if (!IsWord("BODY")) {
            const std::string name = ReadQuotedName();
            SkipStatement(start);
            WarnOnce("Package not read: " + name);
            return true;
        }
    } else if (Token == ibk::Function) {
        kind = "Stored function";
        function = true;
    }
    if (kind.empty()) {
        RestoreState(state);
        return false;
    }
    NextToken();
    std::string name = ReadQuotedName();
    if (kind == "Default collation") {
        // ALTER CHARACTER SET cs SET DEFAULT COLLATION c
        name = "CHARACTER SET " + name;
        NextToken();
        while (Token != tkTerm && Token != tkEOF && !IsWord("COLLATION")) NextToken();
        if (IsWord("COLLATION")) {
            NextToken();
            name += " (" + ReadQuotedName() + ")";
        }
    }
    // A function of an external engine names it after ENGINE.
    std::string engine;
    while (function && Token != tkTerm && Token != tkEOF) {
        if (IsWord("ENGINE")) {
            NextToken();
            engine = ReadQuotedName();
            break;
        }
        if (Token == ibk::As) break;
        NextToken();
    }
    SkipStatement(start);
    WarnOnce((engine.empty() ? kind : engine + " function") + " not read: " + name);
    return true;
}

bool TIbParser::UnreadGrant() {
    NextToken();
    // Privileges on kinds of objects (CREATE TABLE, ALTER ANY VIEW ...) and USAGE are not read.
    if (IsWord("USAGE") || Token == ibk::Create || Token == ibk::Alter || IsWord("DROP")) return true;
    while (Token != ibk::On && Token != ibk::To && Token != tkTerm && Token != tkEOF) NextToken();
    if (Token == ibk::On) {
        NextToken();
        // Grants on objects the model does not carry.
        for (const char* word :
             {"SEQUENCE", "GENERATOR", "EXCEPTION", "FUNCTION", "PACKAGE", "DOMAIN", "CHARACTER", "COLLATION"})
            if (IsWord(word)) return true;
        while (Token != ibk::To && Token != tkTerm && Token != tkEOF) NextToken();
    }
    if (Token != ibk::To) return false;
    NextToken();
    // Grants to functions and packages: the model would grant to a user of that name.
    return Token == ibk::Function || IsWord("PACKAGE");
}

bool TIbParser::PassOverTableLessTrigger(const std::string& Name) {
    const TScanState state = SaveState();
    if (Token == ibk::Active || Token == ibk::Inactive) NextToken();
    std::string text;
    if (Token == ibk::On) {
        NextToken();
        std::string event = Ident;
        if (IsWord("TRANSACTION")) {
            NextToken();
            event += " " + Ident;
        }
        text = "Database trigger not read: " + Name + " (ON " + plat::UpperCase(event) + ")";
    } else if (Token == ibk::Before || Token == ibk::After) {
        NextToken();
        // BEFORE INSERT ON T is a table trigger in the SQL standard's form, left to the trigger reader.
        if (IsWord("ANY") || Token == ibk::Create || Token == ibk::Alter || IsWord("DROP"))
            text = "DDL trigger not read: " + Name;
    }
    if (text.empty()) {
        RestoreState(state);
        return false;
    }
    SkipStatement(FTokenBegin);
    WarnOnce(text);
    return true;
}

bool TIbParser::PassOverExternalRoutine(const char* Kind, const std::string& Name) {
    const TScanState state = SaveState();
    // The header up to AS, or up to EXTERNAL NAME … ENGINE e for a routine of an external engine.
    while (Token != ibk::As && Token != ibk::External && Token != tkTerm && Token != tkEOF) NextToken();
    if (Token != ibk::External) {
        RestoreState(state);
        return false;
    }
    std::string engine = "External";
    while (Token != tkTerm && Token != tkEOF) {
        if (IsWord("ENGINE")) {
            NextToken();
            engine = ReadQuotedName();
            break;
        }
        NextToken();
    }
    SkipStatement(FTokenBegin);
    WarnOnce(engine + " " + Kind + " not read: " + Name);
    return true;
}

bool TIbParser::ParseIdentity(TFldData& Field) {
    // GENERATED BY DEFAULT AS IDENTITY [(START WITH n)]; GENERATED ALWAYS AS (…) is a computed column, not this.
    const TScanState state = SaveState();
    NextToken();
    if (Token != ibk::By) {
        RestoreState(state);
        return false;
    }
    NextNeedToken(ibk::Default);
    NextNeedToken(ibk::As);
    NextToken();
    if (!IsWord("IDENTITY")) Error("Missing: IDENTITY");
    NextToken();
    if (Token == tkLParen) {
        while (Token != tkRParen && Token != tkTerm && Token != tkEOF) NextToken();
        NeedToken(tkRParen);
    }
    WarnOnce("Identity not read: " + Field.TblName + "." + Field.ObjName +
             " (GENERATED BY DEFAULT AS IDENTITY; the column is read without it)");
    return true;
}

} // namespace varenta
