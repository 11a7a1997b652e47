// The body parser: recursive descent over procedure, trigger and view bodies and computed expressions, with
// name resolution against the SELECT contexts and the dependencies each name makes.
#include "parsers/IbExParser.h"

#include <algorithm>

#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Byte;
using plat::Integer;

namespace {

// Lists of columns this short are searched; longer ones are indexed by name.
constexpr Integer ColumnIndexFrom = 16;

// Maps a relation to the list whose strings are its column names and whose objects are the column
// objects, as ColumnOf reads it: a table's Fields, a view's Columns, a procedure's OutParams. Any
// other kind, or nil, gives nil, and then no column is ever found for it.
const plat::TStringList* ColumnList(const TDbObj* Relation) {
    if (auto* table = dynamic_cast<const TTblData*>(Relation)) return &table->Fields;
    if (auto* view = dynamic_cast<const TViwData*>(Relation)) return &view->Columns;
    if (auto* procedure = dynamic_cast<const TPrcData*>(Relation)) return &procedure->OutParams;
    return nullptr;
}

// True for the keyword codes of the date and time parts. It is also true for an identifier spelled
// exactly as one of the listed upper-case words, which also covers WEEK and MILLISECOND. EXTRACT
// and the word-argument functions use it to step over the part word.
bool IsExtractPart(Byte Token, const std::string& Ident) {
    switch (Token) {
    case ibk::Year:
    case ibk::Month:
    case ibk::Day:
    case ibk::Hour:
    case ibk::Minute:
    case ibk::Second:
    case ibk::WeekDay:
    case ibk::YearDay:
        return true;
    case tkIdent:
        // A part the target server does not reserve scans as an identifier.
        return Ident == "YEAR" || Ident == "MONTH" || Ident == "DAY" || Ident == "HOUR" || Ident == "MINUTE" ||
               Ident == "SECOND" || Ident == "WEEKDAY" || Ident == "YEARDAY" || Ident == "WEEK" ||
               Ident == "MILLISECOND";
    default:
        return false;
    }
}

// AND and OR are listed with the comparison operators because ParseCondition reads all of them
// alike, as one flat chain of predicates. Only the names in an expression matter here, not its
// precedence or value.
bool IsComparison(Byte Token) {
    switch (Token) {
    case ibk::And:
    case ibk::Or:
    case tkEqual:
    case tkLess:
    case tkGreater:
    case tkLessEqual:
    case tkGreaterEqual:
    case tkNotEqual:
    case tkDoubleEqual:
        return true;
    default:
        return false;
    }
}

} // namespace

// One level of nesting for as long as it lives; false once the limit is reached, and from then on for the rest of
// the body.
class TBodyLevel {
public:
    // FDepth grows even when the parse is already aborted, so that the destructor's decrement
    // always balances it. When the depth first reaches MaxDepth, LimitError records a script
    // error, and FAborted makes every later level and routine give up. FOk stays false in both
    // cases, so the caller returns without reading.
    explicit TBodyLevel(TIbExParser& Parser) : FParser(Parser) {
        ++FParser.FDepth;
        if (FParser.FAborted) return;
        if (FParser.FDepth >= TIbExParser::MaxDepth) {
            FParser.LimitError("Body or expression nesting too deep (limit 256).");
            FParser.FAborted = true;
            // A computed expression ends at its own ")", which ParseBody finds; a body at its terminator.
            if (!dynamic_cast<TFldData*>(FParser.FBodyObj))
                while (FParser.Token != tkTerm && FParser.Token != tkEOF) FParser.SafeNextToken();
            return;
        }
        FOk = true;
    }
    // Runs on every exit, including the early returns of the routines that open a level, so FDepth
    // always tracks the levels that are alive.
    ~TBodyLevel() { --FParser.FDepth; }
    TBodyLevel(const TBodyLevel&) = delete;
    TBodyLevel& operator=(const TBodyLevel&) = delete;
    explicit operator bool() const { return FOk; }

private:
    TIbExParser& FParser;
    bool FOk = false;
};

// A context on the stack for as long as it lives.
class TContextScope {
public:
    // Pushes the context on construction and pops the last one on destruction, so scopes must nest
    // strictly. The operators name the back of the stack, which is this scope's own context only
    // while no inner scope is alive.
    TContextScope(TIbExParser& Parser, bool Complete) : FParser(Parser) { FParser.PushContext(Complete); }
    ~TContextScope() { FParser.Contexts.pop_back(); }
    TContextScope(const TContextScope&) = delete;
    TContextScope& operator=(const TContextScope&) = delete;
    TSelectContext& operator*() const { return *FParser.Contexts.back(); }
    TSelectContext* operator->() const { return FParser.Contexts.back().get(); }

private:
    TIbExParser& FParser;
};

// Var holds the field that type clauses are parsed into. DECLARE and CAST replace it with a fresh
// one each time, so an earlier type never leaks into the next.
TIbExParser::TIbExParser(TObjs* AObjs) : TIbParser(AObjs), Var(std::make_unique<TFldData>(AObjs)) {}

TIbExParser::~TIbExParser() = default;

// Reports only when the count of finished lines (Line - 1) grows. Passages read twice through
// RestoreState, such as each select list and FROM clause, therefore do not report the same line
// again.
void TIbExParser::DoProgress() {
    const Integer value = Line > 0 ? Line - 1 : 0;
    if (value <= FLastProgress) return;
    FLastProgress = value;
    TIbParser::DoProgress();
}

void TIbExParser::ParseScript(const plat::TStringList& Lines, TObjs* AObjs) {
    FLastProgress = -1;
    TIbParser::ParseScript(Lines, AObjs);
}

void TIbExParser::ParseText() {
    // The column index is keyed by relation pointer, so it is emptied for each text and an index
    // built for another text is not consulted.
    FColumnIndex.clear();
    TIbParser::ParseText();
}

void TIbExParser::PushContext(bool Complete) {
    Contexts.push_back(std::make_unique<TSelectContext>());
    Contexts.back()->Complete = Complete;
}

void TIbExParser::AddToContext(const std::string& Name, const std::string& Alias) {
    // A WITH query's name is not a collection object, so it enters the context with a nil relation
    // instead of a lookup.
    AddToContext(Name, Alias, IsQueryName(Name) ? nullptr : FindRelation(Name));
}

void TIbExParser::AddToContext(const std::string& Name, const std::string& Alias, TDbObj* Relation) {
    TSelectContext& context = *Contexts.back();
    // A complete context takes no new entries. The second reading of a FROM clause would otherwise
    // add every relation twice. Tables, Aliases and Relations stay parallel by index, which
    // QualifiedRelation relies on.
    if (context.Complete) return;
    context.Tables.Add(Name);
    context.Aliases.Add(Alias);
    context.Relations.push_back(Relation);
}

bool TIbExParser::IsQueryName(const std::string& Name) const {
    // A case-insensitive linear search of the WITH names in scope.
    for (const std::string& name : FQueryNames)
        if (plat::SameText(name, Name)) return true;
    return false;
}

std::string TIbExParser::ParseBody(TDbObj* Obj) {
    // Every per-body field is reset here, so nothing of an earlier body, such as its variables,
    // domains, WITH names, depth or abort state, reaches this one.
    Variables.Clear();
    FDomainsDone.clear();
    FQueryNames.clear();
    FDepth = 0;
    FListNesting = 0;
    FAborted = false;
    FBodyFailed = false;
    FBodyObj = Obj;
    FBodyView = dynamic_cast<TViwData*>(Obj);
    auto* field = dynamic_cast<TFldData*>(Obj);
    const bool code = dynamic_cast<TTrgData*>(Obj) || dynamic_cast<TPrcData*>(Obj);
    const bool view = dynamic_cast<TViwData*>(Obj) != nullptr;
    // Marks where the returned text begins, which depends on the kind of object. For example, a
    // procedure whose current token is its AS skips that AS, and its text starts where the next
    // token's scan began.
    Integer start = TokenStart;
    if (field) {
        // The parenthesised expression, which is the current token.
        start = FTokenBegin;
    } else if (dynamic_cast<TTrgData*>(Obj) && Token == ibk::As) {
        // A trigger's text begins with its AS, whether a POSITION clause comes before it or not.
        start = FTokenBegin;
        SafeNextToken();
    } else if ((code || view) && Token != ibk::As) {
        // AS is missing (the header recorded it): the body starts here.
        start = FTokenBegin;
    } else {
        SafeNextToken();
        start = TokenStart;
    }
    // Errors of another kind of object stay errors of the script.
    struct TInBody {
        bool& Flag;
        ~TInBody() { Flag = false; }
    } inBody{FInBody};
    // Only procedures, triggers, views and computed fields are read as bodies. For any other
    // object, the "not implemented" message goes to the script's errors.
    FInBody = code || view || field;
    // The state at the body's first token. A computed expression restarts from it after an abort,
    // and WarnUnreadBody rescans from it for names.
    const TScanState first = SaveState();
    try {
        if (code) {
            ParseDeclarations(Obj);
            ParseBlock(Obj);
        } else if (view) {
            if (Token != ibk::With) CheckToken(ibk::Select);
            if (Token == ibk::Select || Token == ibk::With) ParseQuery(Obj);
            // WITH here can only be a check option: ParseSelectTail restores the state when WITH
            // is not followed by LOCK, so the token is still WITH.
            if (Token == ibk::With && !FAborted) {
                // The raw reader took a view's check option with its text; so does this one.
                SafeNextToken();
                Need(ibk::Check);
                Need(ibk::Option);
            }
        } else if (field) {
            ParseComputedExpression(field, first);
        } else if (Obj) {
            Error("Body parsing for: (" + Obj->ClassName() + ") not implemented.");
        } else {
            Error("Expression / body parsing not implemented.");
        }
    } catch (const plat::Exception& e) {
        // A number beyond 64 bits, or a size beyond 32: recorded, and the body ends at its terminator.
        Error(e.Message);
        if (!field) FAborted = true;
    }
    // After an abort, no second error is recorded for the unread rest. The rest is still skipped
    // to the terminator, so the next statement starts clean.
    if (!field && (code || view) && Token != tkTerm && Token != tkEOF) {
        // Whatever the grammar did not take still belongs to the body, up to its terminator.
        if (!FAborted) CheckToken(tkTerm);
        while (Token != tkTerm && Token != tkEOF) SafeNextToken();
    }
    // A computed expression's text includes its ")": ScanIndex is one past it. A body ends where
    // the terminator's scan began, and Trim drops the white space before it.
    const Integer stop = field && Token == tkRParen ? ScanIndex : TokenStart;
    // With text that was read, the body is kept and the problem becomes a warning. With none,
    // FInBody is cleared first, so that Error records the first body error as a script error.
    if (FBodyFailed) {
        if (stop <= start) {
            // No body at all is a statement cut short, not a form the reader does not know.
            FInBody = false;
            Error(FBodyError);
        } else {
            WarnUnreadBody(Obj, first, field ? stop : TokenStart);
        }
    }
    FAborted = false;
    FBodyFailed = false;
    FInReturning = false;
    FBodyObj = nullptr;
    FBodyView = nullptr;
    // Example: start 10 and stop 25 copy 15 characters from 0-based offset 9, which are the
    // 1-based characters 10 to 24.
    if (stop <= start) return {};
    return IsqlLineBreaks(
        plat::Trim(Source.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(stop - start))));
}

// A computed column's expression, at its "(": read against its table; passed over when too deep or not understood.
void TIbExParser::ParseComputedExpression(TFldData* Field, const TScanState& First) {
    {
        // The context opens incomplete so that AddToContext accepts the table. It is then marked
        // complete, so column names resolve against the table and nothing else is added. The scope
        // closes before any restore below.
        TContextScope context(*this, false);
        AddToContext(Field->TblName, {});
        context->Complete = true;
        Need(tkLParen);
        ParseCondition(Field);
        CheckToken(tkRParen);
    }
    // The rescan starts at the "(": depth becomes 1 there, and the loop stops on the ")" that
    // brings it back to 0. ParseBody then takes ScanIndex as the text's end.
    if (FAborted) {
        // Too deep, or not understood: the expression is passed over up to the ")" that closes it.
        RestoreState(First);
        for (int depth = 0; Token != tkTerm && Token != tkEOF; SafeNextToken()) {
            if (Token == tkLParen) ++depth;
            if (Token == tkRParen && --depth <= 0) break;
        }
    }
}

// A body the grammar did not take: its dependencies are the names it holds, from First up to Stop, and one
// warning names it with its first error.
void TIbExParser::WarnUnreadBody(TDbObj* Obj, const TScanState& First, Integer Stop) {
    auto* field = dynamic_cast<TFldData*>(Obj);
    const bool view = dynamic_cast<TViwData*>(Obj) != nullptr;
    // DependOnNames rescans from First, so the state at the body's end is saved and put back. The
    // caller goes on exactly where the grammar stopped.
    const TScanState end = SaveState();
    DependOnNames(Obj, First, Stop);
    RestoreState(end);
    std::string what = Obj->ObjName;
    if (field)
        what = "computed column " + (field->TblName.empty() ? what : field->TblName + "." + what);
    else if (view)
        what = "view " + what;
    else
        what = (dynamic_cast<TTrgData*>(Obj) ? "trigger " : "procedure ") + what;
    // Names the first body error kept by Error, with the line and position where it occurred.
    AddWarning((ScriptFile.empty() ? std::string("the script") : ScriptFile) + " line " +
               plat::IntToStr(FBodyErrorLine) + ", position " + plat::IntToStr(FBodyErrorPosition) + ": the body of " +
               what + " holds a form the reader does not know (" + FBodyError +
               "); it is kept as written, with the objects it names as its dependencies");
}

void TIbExParser::Error(const std::string& Text) {
    // A body error is neither reported nor counted as a script error. Outside a body, or for a
    // nesting-limit error, the base parser records it.
    if (!FInBody || FLimit) {
        TIbParser::Error(Text);
        return;
    }
    // The scanner's word for a character set introducer, which NextToken reads as a name.
    if (Text == "Invalid char in source text: \"_\".") return;
    // Only the first error's text and position are kept. They make the warning, or the script
    // error when no text was read.
    if (!FBodyFailed) {
        FBodyFailed = true;
        FBodyError = Text;
        FBodyErrorLine = Line;
        FBodyErrorPosition = Position;
    }
    // What follows is read by name only.
    FAborted = true;
}

void TIbExParser::LimitError(const std::string& Text) {
    // FLimit sends this one message to the base Error even inside a body. A nesting overflow is
    // always a script error, never a body warning.
    FLimit = true;
    Error(Text);
    FLimit = false;
}

void TIbExParser::NextToken() {
    const bool stopped = FStopped;
    TIbParser::NextToken();
    if (!FInBody) return;
    // Recovery runs only when this very scan stopped the input, not when the input had already
    // stopped before it.
    if (FStopped && !stopped) [[unlikely]]
        ReadPastOtherChar();
    else if (Token == tkIdent && Ident.size() == 1 && Ident[0] == 'Q' && PeekChar() == '\'') [[unlikely]]
        ReadQString();
}

void TIbExParser::ReadPastOtherChar() {
    // The scanner ended the input at a character that is no token, and read one more: inside a body that is one
    // unknown token, and the scan goes on right after it.
    const Integer bad = FTokenBegin;
    FStopped = false;
    // ScanIndex beyond bad + 1 means one more character was consumed. The scan is rewound to just
    // after the bad character, and the line and position are undone for the extra character.
    if (ScanIndex > bad + 1) {
        ScanIndex = bad + 1;
        if (Source[static_cast<std::size_t>(bad)] == '\r') {
            // The line the extra character began is not begun yet: the position is counted again from the line's
            // start (its CR LF counts, as NextChar counts it).
            --Line;
            const std::size_t cr = Source.rfind('\r', static_cast<std::size_t>(bad - 1));
            // Example: with the previous CR at 0-based offset 4 and the bad character at 1-based
            // index 9, Position becomes 9 - 4 = 5. With no CR before it, Position is bad itself.
            Position = cr == std::string::npos ? bad : bad - static_cast<Integer>(cr);
        } else {
            --Position;
        }
    }
    CurChar = Source[static_cast<std::size_t>(bad - 1)];
    Token = tkOtherChar;
    // ParseNameFactor later sees a name starting with "_" and expects the literal after it.
    if (CurChar == '_') {
        // A character set introducer, _UTF8 'text', is a name.
        Ident = ScanIdent();
        Token = tkIdent;
        for (char& c : Ident) c = plat::UpCase(c);
    }
    // The token is shown by its display name, as the base scanner does for its own tokens.
    TokenText = TokenName(Token);
}

void TIbExParser::ReadQString() {
    // Q'<x>…<x>' with brackets paired: any apostrophe inside belongs to the text.
    NextChar();
    const char open = NextChar();
    // An opening bracket pairs with its closing one, and any other character closes itself.
    const char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
    std::string text;
    while (!AtEnd()) {
        const char c = NextChar();
        // Example: Q'{it's}' gives StrValue "it's". Its inner apostrophe follows "t", not "}", so
        // it stays in the text. Without a closing pair, the text runs to the end of Source.
        if (c == close && PeekChar() == '\'') {
            NextChar();
            break;
        }
        text += c;
    }
    Token = tkString;
    QuoteChar = '\'';
    StrValue = text;
    TokenText = TokenName(Token);
}

// Rescans the raw tokens from From up to Stop and collects each name with the qualifier before its
// dot. A name right after ":" is a variable and is not collected.
void TIbExParser::DependOnNames(TDbObj* Obj, const TScanState& From, Integer Stop) {
    struct TName {
        std::string Qualifier;
        std::string Name;
    };
    std::vector<TName> names;
    RestoreState(From);
    // A name after ":" is a variable; a name after "name." is qualified by that name.
    std::string last, qualifier;
    bool variable = false;
    // Example: "T.C" collects {"", T} and then {T, C}, because a name is stored before its dot is
    // seen. ":V" collects nothing.
    for (; Token != tkEOF && Token != tkTerm && TokenStart < Stop; SafeNextToken()) {
        if (Token == tkDot && !last.empty()) {
            qualifier = last;
            last.clear();
            continue;
        }
        // A keyword counts as a name only when IsNameWord accepts it. Its text is upper-cased,
        // while an identifier's Ident is taken as it stands.
        if (Token == tkIdent || (Token >= tkFirstKeyword && IsNameWord(Ident))) {
            const std::string name = Token == tkIdent ? Ident : plat::UpperCase(Ident);
            if (!variable) names.push_back({qualifier, name});
            last = variable ? std::string() : name;
            qualifier.clear();
            variable = false;
            continue;
        }
        // NEW and OLD only qualify what follows. They are never collected themselves.
        if (Token == ibk::New || Token == ibk::Old) {
            last = Token == ibk::New ? "NEW" : "OLD";
            qualifier.clear();
            variable = false;
            continue;
        }
        variable = Token == tkColon;
        last.clear();
        qualifier.clear();
    }
    // Without a collection there is nothing to resolve the names against.
    if (!Objs) return;
    // The objects named, and the relations among them, whose columns the names may be.
    std::vector<TDbObj*> relations;
    for (const TName& n : names) {
        // Qualified names and RDB$ system names are skipped. Each other name is looked up as a
        // relation, and as a generator, exception, index and function.
        if (!n.Qualifier.empty() || plat::UpperCase(n.Name.substr(0, 4)) == "RDB$") continue;
        // Each relation named becomes a candidate holder of the column names found in the body.
        if (TDbObj* relation = FindRelation(n.Name)) {
            AddDepend(Obj, relation, {});
            if (std::find(relations.begin(), relations.end(), relation) == relations.end())
                relations.push_back(relation);
        }
        AddDepend(Obj, Objs->FindGenerator(n.Name), {});
        AddDepend(Obj, Objs->FindException(n.Name), {});
        AddDepend(Obj, Objs->FindIndex(n.Name), {});
        AddDepend(Obj, Objs->FindFunction(n.Name), {});
    }
    TDbObj* own = nullptr;
    // A trigger's columns under NEW and OLD belong to its relation. A computed field's unqualified
    // columns may belong to its own table, so that table is also added as a candidate.
    if (auto* trigger = dynamic_cast<TTrgData*>(Obj)) own = FindRelation(trigger->RelationName);
    if (auto* field = dynamic_cast<TFldData*>(Obj)) {
        own = Objs->FindTable(field->TblName);
        if (own && std::find(relations.begin(), relations.end(), own) == relations.end()) relations.push_back(own);
    }
    for (const TName& n : names) {
        if ((n.Qualifier == "NEW" || n.Qualifier == "OLD") && own) {
            DependOnColumn(Obj, own, n.Name);
            continue;
        }
        // A qualifier that is a relation's own name finds that relation. An alias finds nothing,
        // and the name is then tried against every candidate.
        TDbObj* named = n.Qualifier.empty() ? nullptr : FindRelation(n.Qualifier);
        if (named) {
            if (ColumnOf(named, n.Name)) DependOnColumn(Obj, named, n.Name);
            continue;
        }
        // A column without a qualifier, or with an alias: every relation named that has it.
        for (TDbObj* relation : relations)
            if (ColumnOf(relation, n.Name)) DependOnColumn(Obj, relation, n.Name);
    }
}

void TIbExParser::CheckToken(Byte Kind) {
    // Past a nesting limit every routine returns without reading: what is missing then is no news.
    if (!FAborted) TIbParser::CheckToken(Kind);
}

void TIbExParser::Need(Byte Kind) {
    CheckToken(Kind);
    // Steps past the token only when it matched, and never past the end.
    if (Token == Kind && Token != tkEOF) SafeNextToken();
}

void TIbExParser::SkipStatement() {
    while (!AtStop() && Token != tkSemicolon) SafeNextToken();
    if (Token == tkSemicolon) SafeNextToken();
}

// Stops, without consuming it, on the ")" that closes the subquery's enclosing parenthesis.
// Example: in "(a) )" the first ")" drops depth from 1 to 0, and the second one returns, leaving
// Token there for the caller's Need.
void TIbExParser::SkipSubquery() {
    int depth = 0;
    while (Token != tkTerm && Token != tkEOF) {
        if (Token == tkLParen) ++depth;
        if (Token == tkRParen && depth-- == 0) return;
        SafeNextToken();
    }
}

bool TIbExParser::ReadName(std::string& Name) {
    // A single-quoted literal is a value, not a name. Only a double-quoted string may name
    // something.
    if (Token == tkString && QuoteChar != '"') return false;
    if (!IsNameToken()) return false;
    Name = ReadQuotedName();
    SafeNextToken();
    return true;
}

std::string TIbExParser::ReadAlias() {
    std::string alias;
    // In FOR SELECT … AS CURSOR c, the AS belongs to the cursor clause, which ParseInto reads. So
    // it is not taken as an alias.
    if (Token == ibk::As && !NextWordIs("CURSOR")) {
        SafeNextToken();
        if (!ReadName(alias)) CheckToken(tkIdent);
    } else if (Token == tkIdent && !AtClauseWord()) {
        alias = Ident;
        SafeNextToken();
    }
    return alias;
}

bool TIbExParser::NextWordIs(std::string_view Word) const {
    // Reads ahead in the raw Source from the next unread character and skips white space and
    // control characters. Word must be given in upper case, because each source character is
    // upper-cased before the comparison.
    auto at = static_cast<std::size_t>(ScanIndex - 1);
    while (at < Source.size() && static_cast<unsigned char>(Source[at]) <= ' ') ++at;
    if (Source.size() - std::min(at, Source.size()) < Word.size()) return false;
    for (std::size_t i = 0; i < Word.size(); ++i)
        if (plat::UpCase(Source[at + i]) != Word[i]) return false;
    const std::size_t after = at + Word.size();
    if (after >= Source.size()) return true;
    const char c = Source[after];
    // The match is a whole word: "AS CURSOR c" matches CURSOR, but "AS CURSORX" does not.
    return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
}

// ---------------------------------------------------------------------------------------------------------
// Procedural statements

void TIbExParser::ParseDeclarations(TDbObj* Obj) {
    // Reads DECLARE [VARIABLE] name one declaration at a time, and stops at the first statement
    // that does not begin with DECLARE. The declared names go to Variables.
    while (Token == ibk::Declare && !FAborted) {
        SafeNextToken();
        if (Token == ibk::Variable) SafeNextToken();
        std::string name;
        if (ReadName(name))
            Variables.Add(name);
        else
            CheckToken(tkIdent);
        // The cursor form takes its query in parentheses. Its dependencies come from ParseQuery
        // like any other SELECT.
        if (AtIdent("SCROLL") || Token == ibk::No || Token == ibk::Cursor) {
            // DECLARE c [SCROLL | NO SCROLL] CURSOR FOR (query)
            if (Token == ibk::No) SafeNextToken();
            if (AtIdent("SCROLL")) SafeNextToken();
            Need(ibk::Cursor);
            Need(ibk::For);
            Need(tkLParen);
            ParseQuery(Obj);
            Need(tkRParen);
            Need(tkSemicolon);
            continue;
        }
        // Any other declaration is a variable, and its type is read into a fresh field. An "="
        // starts a default value, whose names are read as a condition.
        Var = std::make_unique<TFldData>(Objs);
        if (ParseTypeOf(Obj))
            ParseAttributes(*Var);
        else
            ParseFieldType(*Var);
        if (Token == tkEqual) {
            SafeNextToken();
            ParseCondition(Obj);
        }
        Need(tkSemicolon);
    }
}

bool TIbExParser::ParseTypeOf(TDbObj* Obj) {
    // Lookahead: TYPE without OF is put back, so the caller reads TYPE as a domain's name.
    if (!IsWord(ibk::Type, "TYPE")) return false;
    // TYPE alone may be a domain's name.
    const TScanState at = SaveState();
    SafeNextToken();
    if (Token != ibk::Of) {
        RestoreState(at);
        return false;
    }
    SafeNextToken();
    std::string name;
    // TYPE OF COLUMN rel.col makes a column dependency. TYPE OF domain only reads the name here.
    if (AtIdent("COLUMN")) {
        SafeNextToken();
        std::string column;
        if (ReadName(name) && Token == tkDot) {
            SafeNextToken();
            if (ReadName(column)) DependOnColumn(Obj, FindRelation(name), column);
        }
        if (column.empty()) CheckToken(tkIdent);
    } else if (!ReadName(name)) {
        CheckToken(tkIdent);
    }
    // True once OF was seen, even when the name after it was missing: the type clause was consumed
    // either way.
    return true;
}

void TIbExParser::ParseBlock(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    CheckToken(ibk::Begin);
    // A missing BEGIN is recorded, and the block's statements are still read.
    if (Token == ibk::Begin) SafeNextToken();
    // A block stops at the terminator too: without END it must not take the statements after it.
    while (!AtStop() && Token != ibk::End) {
        const Integer before = ScanIndex;
        ParseStatement(Obj);
        // When a statement read nothing at all, one token is skipped. Without this step the loop
        // would repeat forever on a token that no statement takes.
        if (ScanIndex == before && !AtStop() && Token != ibk::End) SafeNextToken();
    }
    // After an abort, END is not demanded, since the reading stopped before it.
    if (!FAborted) Need(ibk::End);
}

void TIbExParser::ParseStatement(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    switch (Token) {
    case ibk::Begin:
        ParseBlock(Obj);
        return;
    case ibk::PostEvent:
        // POST_EVENT is skipped whole, so the names in its argument make no dependency.
        SkipStatement();
        return;
    case ibk::Suspend:
    case ibk::Exit:
        SafeNextToken();
        Need(tkSemicolon);
        return;
    case ibk::Break:
    case ibk::Leave: {
        SafeNextToken();
        // LEAVE label
        std::string label;
        if (Token != tkSemicolon) ReadName(label);
        Need(tkSemicolon);
        return;
    }
    case ibk::If:
        ParseIf(Obj);
        return;
    case ibk::While:
        ParseWhile(Obj);
        return;
    case ibk::When:
        ParseWhen(Obj);
        return;
    case ibk::Select:
    case ibk::With:
        ParseQuery(Obj);
        ParseInto(Obj);
        Need(tkSemicolon);
        return;
    case ibk::For:
        ParseFor(Obj);
        return;
    case ibk::Execute:
        ParseExecute(Obj, false);
        return;
    case ibk::Exception:
        ParseException(Obj);
        return;
    case ibk::Insert:
        ParseInsert(Obj);
        return;
    case ibk::Update:
        ParseUpdate(Obj);
        return;
    case ibk::Delete:
        ParseDelete(Obj);
        return;
    case ibk::Merge:
        ParseMerge(Obj);
        return;
    // IN AUTONOMOUS TRANSACTION DO is followed by a single statement, read recursively.
    case ibk::In:
        // IN AUTONOMOUS TRANSACTION DO statement
        SafeNextToken();
        if (!AtIdent("AUTONOMOUS")) {
            Error("Missing: AUTONOMOUS TRANSACTION.");
            return;
        }
        SafeNextToken();
        if (AtIdent("TRANSACTION"))
            SafeNextToken();
        else
            Error("Missing: AUTONOMOUS TRANSACTION.");
        Need(ibk::Do);
        ParseStatement(Obj);
        return;
    default:
        break;
    }
    // Any token without a case of its own is read as a statement that begins with a name: an
    // assignment, a call, a label, or a word the keyword table does not hold.
    ParseNameStatement(Obj);
}

void TIbExParser::ParseNameStatement(TDbObj* Obj) {
    std::string name;
    // For NEW./OLD., or a token that is no name, ParseAssignment handles the target and records
    // what is missing.
    if (Token == ibk::New || Token == ibk::Old || !ReadName(name)) {
        ParseAssignment(Obj);
        Need(tkSemicolon);
        return;
    }
    switch (Token) {
    case tkLParen:
        // A function called for its effect, as RDB$SET_CONTEXT is.
        ParseCall(Obj, name);
        break;
    case tkColon:
        // A label, and the loop it names.
        SafeNextToken();
        ParseStatement(Obj);
        return;
    case tkEqual:
    case tkDot:
        ParseAssigned(Obj, name);
        break;
    default: {
        // Words a server version takes as names, and words the table does not hold.
        std::string cursor;
        // These words are compared exactly as written. The words after them name cursors or
        // labels, not columns.
        if (name == "LEAVE" || name == "BREAK" || name == "CONTINUE") {
            if (Token != tkSemicolon) ReadName(cursor);
        } else if (name == "OPEN" || name == "CLOSE") {
            if (!ReadName(cursor)) CheckToken(tkIdent);
        } else if (name == "FETCH") {
            ParseFetch(Obj);
        } else {
            ParseAssigned(Obj, name);
        }
        break;
    }
    }
    Need(tkSemicolon);
}

void TIbExParser::ParseFetch(TDbObj* Obj) {
    // FETCH [NEXT | PRIOR | FIRST | LAST | ABSOLUTE n | RELATIVE n FROM] cursor [INTO …]. The
    // direction word needs FROM after it.
    if (AtIdent("NEXT") || AtIdent("PRIOR") || IsWord(ibk::First, "FIRST") || IsWord(ibk::Last, "LAST")) {
        SafeNextToken();
        Need(ibk::From);
    } else if (AtIdent("ABSOLUTE") || AtIdent("RELATIVE")) {
        SafeNextToken();
        ParseSimpleExpr(Obj);
        Need(ibk::From);
    }
    std::string cursor;
    if (!ReadName(cursor)) CheckToken(tkIdent);
    if (Token == ibk::Into) ParseInto(Obj);
}

void TIbExParser::ParseAssignment(TDbObj* Obj) {
    std::string name;
    if (Token == ibk::New || Token == ibk::Old) {
        // The word is kept because ParseContextVariable advances past it. NEW or OLD without a dot
        // is then resolved as a column name.
        const std::string word = Ident;
        if (!ParseContextVariable(Obj) && !Contexts.empty()) ResolveColumn(Obj, {}, word);
    } else if (!ReadName(name)) {
        CheckToken(tkIdent);
        SkipStatement();
        return;
    } else {
        ParseAssigned(Obj, name);
        return;
    }
    Need(tkEqual);
    ParseCondition(Obj);
}

void TIbExParser::ParseAssigned(TDbObj* Obj, const std::string& Name) {
    if (Token == tkDot) {
        SafeNextToken();
        std::string column;
        if (ReadName(column))
            ResolveColumn(Obj, Name, column);
        else
            CheckToken(tkIdent);
    } else if (!Contexts.empty()) {
        // An unqualified target resolves as a column of the statement being read, such as UPDATE
        // SET.
        ResolveColumn(Obj, {}, Name);
    }
    Need(tkEqual);
    ParseCondition(Obj);
}

// False only when no dot follows, and by then the word has already been consumed. Each other
// outcome, including errors, returns true.
bool TIbExParser::ParseContextVariable(TDbObj* Obj) {
    SafeNextToken();
    if (Token != tkDot) return false;
    SafeNextToken();
    std::string name;
    if (!ReadName(name)) {
        CheckToken(tkIdent);
        return true;
    }
    // In RETURNING, NEW.c and OLD.c resolve against the statement's target context, in a procedure
    // as well as in a trigger.
    if (FInReturning) {
        // OLD.c and NEW.c of RETURNING are the statement's target, in any body.
        ResolveColumn(Obj, {}, name);
        return true;
    }
    auto* trigger = dynamic_cast<TTrgData*>(Obj);
    if (!trigger) {
        Error("NEW./OLD. context variable is not into trigger body.");
        return true;
    }
    // A trigger's relation is looked up as a table first, then as a view. When neither is found,
    // the column makes no dependency.
    TDbObj* relation = Objs ? static_cast<TDbObj*>(Objs->FindTable(trigger->RelationName)) : nullptr;
    if (!relation && Objs) relation = Objs->FindView(trigger->RelationName);
    if (relation) DependOnColumn(Obj, relation, name);
    return true;
}

void TIbExParser::ParseIf(TDbObj* Obj) {
    SafeNextToken();
    Need(tkLParen);
    ParseCondition(Obj);
    Need(tkRParen);
    Need(ibk::Then);
    ParseStatement(Obj);
    // After an abort, ELSE is not read.
    if (Token == ibk::Else && !FAborted) {
        SafeNextToken();
        ParseStatement(Obj);
    }
}

void TIbExParser::ParseWhile(TDbObj* Obj) {
    SafeNextToken();
    Need(tkLParen);
    ParseCondition(Obj);
    Need(tkRParen);
    Need(ibk::Do);
    ParseStatement(Obj);
}

void TIbExParser::ParseWhen(TDbObj* Obj) {
    SafeNextToken();
    // WHEN ANY, or a comma list of SQLCODE n, GDSCODE name and EXCEPTION name. SQLCODE takes a
    // sign, and GDSCODE takes a symbolic word.
    if (Token == ibk::Any) {
        SafeNextToken();
    } else {
        for (;;) {
            if (Token == ibk::SqlCode || Token == ibk::GdsCode) {
                SafeNextToken();
                if (Token == tkMinus || Token == tkPlus) SafeNextToken();
                if (Token == tkInteger || IsWordToken())
                    SafeNextToken();
                else
                    CheckToken(tkInteger);
            } else if (Token == ibk::Exception) {
                SafeNextToken();
                std::string name;
                if (ReadName(name))
                    LinkDepend(Obj, name, {dkException});
                else
                    CheckToken(tkIdent);
            } else {
                // Any other token ends the list with the error of a missing EXCEPTION.
                CheckToken(ibk::Exception);
                break;
            }
            if (Token != tkComma) break;
            SafeNextToken();
        }
    }
    Need(ibk::Do);
    ParseStatement(Obj);
}

void TIbExParser::ParseInto(TDbObj* Obj, bool Required) {
    // INTO is demanded only when Required is set; otherwise it is read only when present. The
    // targets are read as factors, so ":v", columns and NEW.c are all taken.
    if (Required || Token == ibk::Into) {
        Need(ibk::Into);
        for (;;) {
            ParseFactor(Obj);
            if (Token != tkComma || FAborted) break;
            SafeNextToken();
        }
    }
    // AS CURSOR name after the query names the loop's cursor.
    if (Token == ibk::As) {
        SafeNextToken();
        Need(ibk::Cursor);
        std::string cursor;
        if (!ReadName(cursor)) CheckToken(tkIdent);
    }
}

void TIbExParser::ParseFor(TDbObj* Obj) {
    SafeNextToken();
    // FOR EXECUTE can only be EXECUTE STATEMENT, so ParseExecute is told it is inside FOR.
    if (Token == ibk::Execute) {
        ParseExecute(Obj, true);
        return;
    }
    if (Token != ibk::With) CheckToken(ibk::Select);
    // A FOR that is neither a query nor EXECUTE is skipped to its ";" after the error.
    if (Token != ibk::Select && Token != ibk::With) {
        SkipStatement();
        return;
    }
    ParseQuery(Obj);
    // A cursor's rows may be read through its name instead of INTO.
    ParseInto(Obj, false);
    Need(ibk::Do);
    ParseStatement(Obj);
}

void TIbExParser::ParseExecute(TDbObj* Obj, bool InFor) {
    SafeNextToken();
    // EXECUTE PROCEDURE takes its inputs with or without parentheses, and RETURNING_VALUES with or
    // without them too.
    if (Token == ibk::Procedure && !InFor) {
        SafeNextToken();
        std::string name;
        if (ReadName(name))
            LinkDepend(Obj, name, {dkProcedure});
        else
            CheckToken(tkIdent);
        if (Token == tkLParen)
            ParseArguments(Obj);
        else if (!AtStop() && Token != ibk::ReturningValues && Token != tkSemicolon)
            ParseConditionList(Obj);
        if (Token == ibk::ReturningValues) {
            SafeNextToken();
            const bool parenthesised = Token == tkLParen;
            if (parenthesised) SafeNextToken();
            for (;;) {
                ParseFactor(Obj);
                if (Token != tkComma || FAborted) break;
                SafeNextToken();
            }
            if (parenthesised) Need(tkRParen);
        }
        Need(tkSemicolon);
        return;
    }
    if (IsWord(ibk::Statement, "STATEMENT")) {
        // The statement text is an expression; what it names is not known before it runs.
        SafeNextToken();
        ParseCondition(Obj);
        if (Token == tkLParen) ParseStatementParameters(Obj);
        ParseStatementOptions(Obj);
        // In FOR EXECUTE STATEMENT, INTO is required and a DO statement follows.
        if (InFor) {
            ParseInto(Obj);
            Need(ibk::Do);
            ParseStatement(Obj);
            return;
        }
        if (Token == ibk::Into) ParseInto(Obj);
        Need(tkSemicolon);
        return;
    }
    Error("Must be: PROCEDURE / STATEMENT.");
    SkipStatement();
}

void TIbExParser::ParseStatementParameters(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    Need(tkLParen);
    for (;;) {
        if (AtIdent("EXCESS")) SafeNextToken();
        // The scanner reads ":=" as a colon and an equal sign. An identifier not followed by a
        // colon is put back and read as part of the value.
        if (Token == tkIdent) {
            // name := value
            const TScanState at = SaveState();
            SafeNextToken();
            if (Token == tkColon) {
                SafeNextToken();
                Need(tkEqual);
            } else {
                RestoreState(at);
            }
        }
        ParseCondition(Obj);
        if (Token != tkComma || FAborted) break;
        SafeNextToken();
    }
    Need(tkRParen);
}

void TIbExParser::ParseStatementOptions(TDbObj* Obj) {
    // Reads the options in any order, and returns at the first token that begins none of them.
    while (!FAborted) {
        if (Token == ibk::With) {
            SafeNextToken();
            if (AtIdent("CALLER")) {
                SafeNextToken();
                Need(ibk::Privileges);
                continue;
            }
            const bool kind = AtIdent("AUTONOMOUS") || AtIdent("COMMON");
            if (kind) SafeNextToken();
            if (kind && AtIdent("TRANSACTION"))
                SafeNextToken();
            else
                Error("Missing: AUTONOMOUS / COMMON TRANSACTION.");
        } else if (Token == ibk::On) {
            SafeNextToken();
            Need(ibk::External);
            if (AtIdent("DATA")) SafeNextToken();
            if (AtIdent("SOURCE")) SafeNextToken();
            ParseSimpleExpr(Obj);
        } else if (Token == ibk::As) {
            SafeNextToken();
            Need(ibk::User);
            ParseSimpleExpr(Obj);
        } else if (Token == ibk::Password || Token == ibk::Role) {
            SafeNextToken();
            ParseSimpleExpr(Obj);
        } else {
            return;
        }
    }
}

void TIbExParser::ParseException(TDbObj* Obj) {
    SafeNextToken();
    std::string name;
    if (ReadName(name)) LinkDepend(Obj, name, {dkException});
    // USING (args) gives the exception's parameters. Any other text before ";" is a custom message
    // expression.
    if (Token == ibk::Using) {
        // The exception's parameters.
        SafeNextToken();
        ParseArguments(Obj);
    } else if (!AtStop() && Token != tkSemicolon) {
        ParseCondition(Obj);
    }
    Need(tkSemicolon);
}

// With Open, the context stays incomplete, so that MERGE can still add its USING relation.
// Otherwise it is complete at once, and the column names that follow resolve against the target.
bool TIbExParser::ParseTarget(TDbObj* Obj, bool Open) {
    std::string name;
    if (!ReadName(name)) {
        CheckToken(tkIdent);
        SkipStatement();
        return false;
    }
    AddToContext(name, ReadAlias());
    Contexts.back()->Complete = !Open;
    if (Objs) {
        TDbObj* target = Objs->FindTable(name);
        // The target is looked up as a table, then as a view.
        AddDepend(Obj, target ? target : Objs->FindView(name), {});
    }
    return true;
}

void TIbExParser::ParseWhere(TDbObj* Obj) {
    if (Token != ibk::Where) return;
    SafeNextToken();
    // WHERE CURRENT OF names a cursor, which makes no dependency.
    if (Token != ibk::Current) {
        ParseCondition(Obj);
        return;
    }
    SafeNextToken();
    Need(ibk::Of);
    std::string cursor;
    if (!ReadName(cursor)) CheckToken(tkIdent);
}

// The column names resolve against the top context, which is complete here. In MERGE, the target
// is its first relation, and ResolveColumn takes the first relation that holds the name.
void TIbExParser::ParseColumnNames(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    Need(tkLParen);
    for (;;) {
        std::string column;
        if (ReadName(column))
            ResolveColumn(Obj, {}, column);
        else
            CheckToken(tkIdent);
        if (Token != tkComma) break;
        SafeNextToken();
    }
    Need(tkRParen);
}

void TIbExParser::ParseInsert(TDbObj* Obj) {
    SafeNextToken();
    ParseInsertInto(Obj);
}

void TIbExParser::ParseInsertInto(TDbObj* Obj) {
    Need(ibk::Into);
    TContextScope context(*this, false);
    if (!ParseTarget(Obj)) return;
    const bool columns = Token == tkLParen;
    if (columns) ParseColumnNames(Obj);
    // Without a column list the row fills every column.
    if (!columns && (Token == ibk::Values || Token == ibk::Select || Token == ibk::With))
        AddAllColumns(Obj, context->Relations.front());
    if (Token == ibk::Values) {
        SafeNextToken();
        ParseArguments(Obj);
    } else if (Token == ibk::Select || Token == ibk::With) {
        ParseQuery(Obj);
    } else if (Token == ibk::Default) {
        SafeNextToken();
        Need(ibk::Values);
    } else {
        CheckToken(ibk::Values);
    }
    // Only UPDATE OR INSERT reaches MATCHING through here.
    if (AtIdent("MATCHING")) {
        // UPDATE OR INSERT's key columns.
        SafeNextToken();
        ParseColumnNames(Obj);
    }
    ParseReturning(Obj);
    Need(tkSemicolon);
}

void TIbExParser::ParseUpdate(TDbObj* Obj) {
    SafeNextToken();
    // UPDATE OR INSERT INTO continues as an insert.
    if (Token == ibk::Or) {
        SafeNextToken();
        Need(ibk::Insert);
        ParseInsertInto(Obj);
        return;
    }
    TContextScope context(*this, false);
    if (!ParseTarget(Obj)) return;
    Need(ibk::Set);
    for (;;) {
        ParseAssignment(Obj);
        if (Token != tkComma || FAborted) break;
        SafeNextToken();
    }
    ParseWhere(Obj);
    ParseChangeTail(Obj);
    Need(tkSemicolon);
}

void TIbExParser::ParseDelete(TDbObj* Obj) {
    SafeNextToken();
    Need(ibk::From);
    TContextScope context(*this, false);
    if (!ParseTarget(Obj)) return;
    ParseWhere(Obj);
    ParseChangeTail(Obj);
    Need(tkSemicolon);
}

void TIbExParser::ParseChangeTail(TDbObj* Obj) {
    if (Token == ibk::Plan && !FAborted) {
        SafeNextToken();
        ParsePlan(Obj);
    }
    ParseOrderAndRows(Obj);
    ParseReturning(Obj);
}

void TIbExParser::ParseOrderAndRows(TDbObj* Obj) {
    if (Token == ibk::Order && !FAborted) {
        SafeNextToken();
        Need(ibk::By);
        // The ORDER BY items share the select-list reader, which takes ASC, DESC and NULLS FIRST /
        // LAST.
        ParseSelectList(Obj);
    }
    // ROWS n [TO m], taken as a keyword or as an identifier.
    if (!IsWord(ibk::Rows, "ROWS") || FAborted) return;
    SafeNextToken();
    ParseSimpleExpr(Obj);
    if (Token == ibk::To) {
        SafeNextToken();
        ParseSimpleExpr(Obj);
    }
}

void TIbExParser::ParseReturning(TDbObj* Obj) {
    if (!AtIdent("RETURNING") || FAborted) return;
    SafeNextToken();
    // The flag makes NEW. and OLD. in the returned list resolve against the target.
    FInReturning = true;
    ParseSelectList(Obj);
    FInReturning = false;
    if (Token == ibk::Into) ParseInto(Obj);
}

void TIbExParser::ParseMerge(TDbObj* Obj) {
    SafeNextToken();
    Need(ibk::Into);
    TContextScope context(*this, false);
    if (!ParseTarget(Obj, true)) return;
    Need(ibk::Using);
    ParseReference(Obj);
    // Both relations are known now: the condition and the actions resolve against them, the target first.
    context->Complete = true;
    Need(ibk::On);
    ParseCondition(Obj);
    while (Token == ibk::When && !FAborted) {
        SafeNextToken();
        if (Token == ibk::Not) SafeNextToken();
        if (AtIdent("MATCHED"))
            SafeNextToken();
        else
            Error("Missing: MATCHED.");
        if (Token == ibk::And) {
            SafeNextToken();
            ParseCondition(Obj);
        }
        Need(ibk::Then);
        if (Token == ibk::Update) {
            SafeNextToken();
            Need(ibk::Set);
            for (;;) {
                ParseAssignment(Obj);
                if (Token != tkComma || FAborted) break;
                SafeNextToken();
            }
        } else if (Token == ibk::Delete) {
            SafeNextToken();
        } else if (Token == ibk::Insert) {
            SafeNextToken();
            if (Token == tkLParen) {
                // The target's columns: it is the first relation of the context.
                ParseColumnNames(Obj);
            } else if (Token == ibk::Values) {
                // Without a column list the row fills every column of the target.
                AddAllColumns(Obj, context->Relations.front());
            }
            if (Token == ibk::Default) {
                SafeNextToken();
                Need(ibk::Values);
            } else {
                // INSERT without DEFAULT VALUES demands VALUES (…).
                Need(ibk::Values);
                ParseArguments(Obj);
            }
        } else {
            CheckToken(ibk::Update);
        }
    }
    ParseReturning(Obj);
    Need(tkSemicolon);
}

// ---------------------------------------------------------------------------------------------------------
// SELECT

void TIbExParser::ParseQuery(TDbObj* Obj) {
    // The WITH names read here are in scope only inside this query. Trimming back to the outer
    // count drops them. The min guards against a list that has become shorter.
    const std::size_t outer = FQueryNames.size();
    if (Token == ibk::With) ParseWith(Obj);
    CheckToken(ibk::Select);
    if (Token == ibk::Select) {
        SafeNextToken();
        ParseSelect(Obj);
    }
    FQueryNames.resize(std::min(outer, FQueryNames.size()));
}

void TIbExParser::ParseWith(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    SafeNextToken();
    // RECURSIVE is taken as an identifier.
    if (AtIdent("RECURSIVE")) SafeNextToken();
    for (;;) {
        std::string name;
        if (!ReadName(name)) {
            CheckToken(tkIdent);
            return;
        }
        // Known before its own query, which may read it.
        FQueryNames.push_back(name);
        if (Token == tkLParen) {
            SafeNextToken();
            // Reads the names of the column list, separated by commas. The loop ends at the name
            // that has no comma after it.
            for (std::string column; ReadName(column) && Token == tkComma;) SafeNextToken();
            Need(tkRParen);
        }
        Need(ibk::As);
        Need(tkLParen);
        CheckToken(ibk::Select);
        if (Token == ibk::Select) {
            SafeNextToken();
            ParseSelect(Obj);
        }
        Need(tkRParen);
        if (Token != tkComma || FAborted) return;
        SafeNextToken();
    }
}

void TIbExParser::ParseSelect(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    // FListNesting counts enclosing select lists and FROM clauses. Example: at 3 levels, the
    // innermost list is read 2 × 2 × 2 = 8 times.
    if (FListNesting > MaxListNesting) {
        // Each enclosing select list and FROM clause is read twice: deeper, the cost would double per level.
        LimitError("Subquery nesting too deep in select list or FROM clause (limit 8).");
        SkipSubquery();
        return;
    }
    // ALL or DISTINCT, and FIRST n SKIP m, in either order.
    if (Token == ibk::All || Token == ibk::Distinct) SafeNextToken();
    if (Token == ibk::First) {
        SafeNextToken();
        ParseFactor(Obj);
    }
    if (Token == ibk::Skip) {
        SafeNextToken();
        ParseFactor(Obj);
    }
    if (Token == ibk::All || Token == ibk::Distinct) SafeNextToken();
    // The scope opens after FIRST and SKIP, so their values resolve against the enclosing
    // contexts, not this query.
    TContextScope context(*this, false);
    auto listAndFrom = [&] {
        ++FListNesting;
        ParseSelectList(Obj);
        CheckToken(ibk::From);
        if (Token == ibk::From) {
            SafeNextToken();
            ParseFrom(Obj);
        }
        --FListNesting;
    };
    // The first pass, with the context open, links the FROM relations and collects them. The
    // second pass, with it complete, resolves the select list's names.
    const TScanState start = SaveState();
    listAndFrom();
    // The second pass is skipped after an error or abort, so a broken list is not read twice.
    if (!ErrorFound && !FAborted) {
        // Column names of the select list resolve against the relations that FROM names after it.
        context->Complete = true;
        RestoreState(start);
        listAndFrom();
    }
    // After an abort, the rest of the query is not read.
    if (FAborted) return;
    if (Token == ibk::Where) {
        SafeNextToken();
        ParseCondition(Obj);
    }
    if (Token == ibk::Group) {
        SafeNextToken();
        Need(ibk::By);
        ParseSelectList(Obj);
    }
    if (Token == ibk::Having) {
        SafeNextToken();
        ParseCondition(Obj);
    }
    if (Token == ibk::Plan) {
        SafeNextToken();
        ParsePlan(Obj);
    }
    // Each SELECT after UNION is read by a recursive call, with its own context.
    if (Token == ibk::Union) {
        SafeNextToken();
        if (Token == ibk::All || Token == ibk::Distinct) SafeNextToken();
        CheckToken(ibk::Select);
        if (Token == ibk::Select) {
            SafeNextToken();
            ParseSelect(Obj);
        }
    }
    ParseOrderAndRows(Obj);
    ParseSelectTail(Obj);
}

// What may follow a SELECT's ORDER BY and ROWS: OFFSET, FETCH, FOR UPDATE [OF …], WITH LOCK.
void TIbExParser::ParseSelectTail(TDbObj* Obj) {
    if (AtIdent("OFFSET") && !FAborted) {
        SafeNextToken();
        ParseSimpleExpr(Obj);
        // OFFSET n [ROW | ROWS].
        if (IsWord(ibk::Rows, "ROWS") || AtIdent("ROW")) SafeNextToken();
    }
    if (AtIdent("FETCH") && !FAborted) {
        // FETCH FIRST | NEXT [n] ROW | ROWS ONLY
        SafeNextToken();
        if (IsWord(ibk::First, "FIRST") || AtIdent("NEXT")) SafeNextToken();
        // The row count is optional: FETCH FIRST ROW ONLY has none.
        if (!IsWord(ibk::Rows, "ROWS") && !AtIdent("ROW")) ParseSimpleExpr(Obj);
        if (IsWord(ibk::Rows, "ROWS") || AtIdent("ROW")) SafeNextToken();
        if (AtIdent("ONLY"))
            SafeNextToken();
        else
            Error("Missing: ONLY.");
    }
    if (Token == ibk::For && !FAborted) {
        SafeNextToken();
        Need(ibk::Update);
        if (Token == ibk::Of) {
            SafeNextToken();
            for (;;) {
                std::string column;
                if (!ReadName(column)) CheckToken(tkIdent);
                if (Token != tkComma) break;
                SafeNextToken();
            }
        }
    }
    if (Token == ibk::With && !FAborted) {
        // WITH LOCK; a view's WITH CHECK OPTION is its caller's.
        const TScanState with = SaveState();
        SafeNextToken();
        if (Token == ibk::Lock)
            SafeNextToken();
        else
            RestoreState(with);
    }
}

void TIbExParser::ParseSelectList(TDbObj* Obj) {
    for (;;) {
        // Each item is a condition, so a comparison, a subquery or a CASE is allowed there.
        ParseCondition(Obj);
        if (FAborted) return;
        if (Token == ibk::As) {
            SafeNextToken();
            std::string alias;
            if (!ReadName(alias)) CheckToken(tkIdent);
        } else if (Token == tkIdent && !AtIdent("NULLS") && !AtClauseWord()) {
            SafeNextToken();
        }
        if (Token == ibk::Asc || Token == ibk::Desc) SafeNextToken();
        if (IsWord(ibk::Nulls, "NULLS")) {
            SafeNextToken();
            if (IsWord(ibk::First, "FIRST") || IsWord(ibk::Last, "LAST"))
                SafeNextToken();
            else
                Error("Must be: NULLS FIRST / NULLS LAST (order by clause).");
        }
        if (Token != tkComma) return;
        SafeNextToken();
    }
}

// Comma-separated references, each with its chain of joins.
void TIbExParser::ParseFrom(TDbObj* Obj) {
    for (;;) {
        ParseJoinedReference(Obj);
        if (Token != tkComma || FAborted) return;
        SafeNextToken();
    }
}

void TIbExParser::ParseJoinedReference(TDbObj* Obj) {
    ParseReference(Obj);
    for (;;) {
        if (FAborted) return;
        bool natural = false, cross = false;
        if (Token == ibk::Natural) {
            natural = true;
            SafeNextToken();
        } else if (AtIdent("CROSS")) {
            cross = true;
            SafeNextToken();
        }
        // LEFT, RIGHT and FULL are matched here only after a reference. Elsewhere they are LEFT()
        // and RIGHT().
        if (Token == ibk::Inner || Token == ibk::Left || Token == ibk::Right || Token == ibk::Full) {
            SafeNextToken();
            if (Token == ibk::Outer) SafeNextToken();
        }
        // NATURAL and CROSS demand JOIN. Otherwise a missing JOIN just ends the chain.
        if (natural || cross) CheckToken(ibk::Join);
        if (Token != ibk::Join) return;
        SafeNextToken();
        ParseReference(Obj);
        // A NATURAL join has no condition. USING names its columns. A CROSS join takes neither.
        // Any other join takes ON.
        if (natural) {
            DependOnJoinColumns(Obj, {});
        } else if (!cross && Token == ibk::Using) {
            SafeNextToken();
            Need(tkLParen);
            for (std::string column; ReadName(column);) {
                DependOnJoinColumns(Obj, column);
                if (Token != tkComma) break;
                SafeNextToken();
            }
            Need(tkRParen);
        } else if (!cross) {
            Need(ibk::On);
            ParseCondition(Obj);
        }
    }
}

void TIbExParser::DependOnJoinColumns(TDbObj* Obj, const std::string& Column) {
    const TSelectContext& context = *Contexts.back();
    // The relations are known only in the second pass. In the first, nothing is added.
    if (!context.Complete) return;
    const std::vector<TDbObj*>& relations = context.Relations;
    auto shared = [&](const std::string& Name) {
        int holders = 0;
        // Nil relations, such as derived tables and WITH queries, hold no columns and are skipped.
        for (TDbObj* relation : relations) holders += relation && ColumnOf(relation, Name);
        return holders;
    };
    auto depend = [&](const std::string& Name) {
        for (TDbObj* relation : relations)
            if (relation && ColumnOf(relation, Name)) DependOnColumn(Obj, relation, Name);
    };
    if (!Column.empty()) {
        depend(Column);
        return;
    }
    // Which relations a NATURAL JOIN joins is not kept: every column that two of the context's share.
    for (TDbObj* relation : relations) {
        const plat::TStringList* columns = ColumnList(relation);
        for (Integer i = 0; columns && i < columns->Count(); ++i)
            if (shared(columns->Strings(i)) > 1) depend(columns->Strings(i));
    }
}

void TIbExParser::ParseReference(TDbObj* Obj) {
    if (Token == tkLParen) {
        TBodyLevel level(*this);
        if (!level) return;
        SafeNextToken();
        // A derived table enters the context under its alias with a nil relation. Its dependencies
        // come from its own query.
        if (Token == ibk::Select || Token == ibk::With) {
            // A derived table: its relations are its query's own, its columns the query's.
            ParseQuery(Obj);
            Need(tkRParen);
            const std::string alias = ReadAlias();
            if (Token == tkLParen) {
                SafeNextToken();
                for (std::string column; ReadName(column) && Token == tkComma;) SafeNextToken();
                Need(tkRParen);
            }
            AddToContext(alias, alias, nullptr);
            return;
        }
        // A parenthesised join: its references enter the current context.
        ParseJoinedReference(Obj);
        Need(tkRParen);
        return;
    }
    std::string name;
    if (!ReadName(name)) {
        CheckToken(tkIdent);
        return;
    }
    // The second reading of a FROM clause finds the links and the relations of the first already made.
    const bool first = !Contexts.back()->Complete && !IsQueryName(name);
    if (first) LinkDepend(Obj, name, {dkTable, dkView, dkProcedure});
    // A selectable procedure's input arguments.
    if (Token == tkLParen) ParseArguments(Obj);
    AddToContext(name, ReadAlias(), first ? FindRelation(name) : nullptr);
}

void TIbExParser::ParsePlan(TDbObj* Obj) {
    ParsePlanItem(Obj);
}

void TIbExParser::ParsePlanItem(TDbObj* Obj) {
    // A parenthesised list of plan items, read recursively with one nesting level each.
    auto items = [&] {
        TBodyLevel level(*this);
        if (!level) return;
        Need(tkLParen);
        for (;;) {
            ParsePlanItem(Obj);
            if (Token != tkComma || FAborted) break;
            SafeNextToken();
        }
        Need(tkRParen);
    };
    auto indices = [&] {
        Need(tkLParen);
        for (;;) {
            std::string index;
            if (ReadName(index))
                LinkDepend(Obj, index, {dkIndex});
            else
                CheckToken(tkIdent);
            if (Token != tkComma) break;
            SafeNextToken();
        }
        Need(tkRParen);
    };
    // JOIN, SORT and MERGE each take a parenthesised list.
    if (Token == ibk::Join || Token == ibk::Sort || Token == ibk::Merge) {
        SafeNextToken();
        items();
        return;
    }
    if (Token == tkLParen) {
        items();
        return;
    }
    std::string relation;
    if (ReadName(relation)) {
        // A relation, or a view's relation named through the view and its alias.
        while (Token == tkIdent) SafeNextToken();
        if (Token == ibk::Natural) {
            SafeNextToken();
            return;
        }
        if (Token == ibk::Order) {
            SafeNextToken();
            std::string index;
            if (ReadName(index))
                LinkDepend(Obj, index, {dkIndex});
            else
                CheckToken(tkIdent);
            // ORDER idx alone ends the item. With INDEX after it, the index list is read too.
            if (Token != ibk::Index) return;
        }
        if (Token == ibk::Index) {
            SafeNextToken();
            indices();
            return;
        }
    }
    // Reached by any other token, and by a relation with none of NATURAL, ORDER or INDEX after it.
    Error("Invalid symbol in PLAN-expression: " + TokenName(Token));
    // Skips the bad token, unless it closes or separates the plan.
    if (!AtStop() && Token != tkRParen && Token != tkComma) SafeNextToken();
}

// ---------------------------------------------------------------------------------------------------------
// Expressions

void TIbExParser::ParseCondition(TDbObj* Obj) {
    ParsePredicate(Obj);
    // Example: "a = 1 AND b < c" reads four predicates, linked by three tokens that IsComparison
    // accepts.
    while (IsComparison(Token) && !FAborted) {
        SafeNextToken();
        ParsePredicate(Obj);
    }
}

void TIbExParser::ParseInList(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    Need(tkLParen);
    // IN, EXISTS, ANY and ALL accept a subquery or a list of values.
    if (Token == ibk::Select || Token == ibk::With)
        ParseQuery(Obj);
    else
        ParseConditionList(Obj);
    Need(tkRParen);
}

void TIbExParser::ParsePredicate(TDbObj* Obj) {
    switch (Token) {
    case ibk::Not: {
        TBodyLevel level(*this);
        if (!level) return;
        SafeNextToken();
        ParsePredicate(Obj);
        return;
    }
    // INSERTING, UPDATING and DELETING are truth values inside triggers and name nothing.
    case ibk::Inserting:
    case ibk::Updating:
    case ibk::Deleting:
        SafeNextToken();
        return;
    case ibk::Exists:
    case ibk::Any:
    case ibk::All:
    case ibk::In:
        SafeNextToken();
        ParseInList(Obj);
        return;
    default:
        break;
    }
    ParseSimpleExpr(Obj);
    if (FAborted) return;
    // After NOT, only IN, LIKE, BETWEEN, STARTING, CONTAINING or SIMILAR may follow. IS NOT is
    // read inside the IS case.
    if (Token == ibk::Not) {
        SafeNextToken();
        if (Token != ibk::In && Token != ibk::Like && Token != ibk::Between && Token != ibk::Starting &&
            Token != ibk::Containing && !AtIdent("SIMILAR")) {
            Error("Must be: IS/IN/EXISTS/LIKE/BETWEEN/STARTING/CONTAINING.");
            return;
        }
    }
    switch (Token) {
    case ibk::Is:
        SafeNextToken();
        if (Token == ibk::Not) SafeNextToken();
        if (Token == ibk::Distinct) {
            // IS [NOT] DISTINCT FROM value
            SafeNextToken();
            Need(ibk::From);
            ParseSimpleExpr(Obj);
        } else if (IsWord(ibk::True, "TRUE") || IsWord(ibk::False, "FALSE") || IsWord(ibk::Unknown, "UNKNOWN")) {
            SafeNextToken();
        } else {
            Need(ibk::Null);
        }
        return;
    case ibk::In:
        SafeNextToken();
        ParseInList(Obj);
        return;
    case ibk::Like:
        SafeNextToken();
        ParseSimpleExpr(Obj);
        if (Token == ibk::Escape) {
            SafeNextToken();
            ParseSimpleExpr(Obj);
        }
        return;
    case ibk::Between:
        SafeNextToken();
        ParseSimpleExpr(Obj);
        Need(ibk::And);
        ParseSimpleExpr(Obj);
        return;
    case ibk::Starting:
        SafeNextToken();
        if (Token == ibk::With) SafeNextToken();
        ParseSimpleExpr(Obj);
        return;
    case ibk::Containing:
        SafeNextToken();
        ParseSimpleExpr(Obj);
        return;
    default:
        if (AtIdent("SIMILAR")) {
            // SIMILAR TO pattern [ESCAPE character]
            SafeNextToken();
            Need(ibk::To);
            ParseSimpleExpr(Obj);
            if (Token == ibk::Escape) {
                SafeNextToken();
                ParseSimpleExpr(Obj);
            }
        }
        return;
    }
}

void TIbExParser::ParseSimpleExpr(TDbObj* Obj) {
    // One leading sign, then terms joined by +, - and ||.
    if (Token == tkMinus || Token == tkPlus) SafeNextToken();
    ParseTerm(Obj);
    while ((Token == tkPlus || Token == tkMinus || Token == tkConcat) && !FAborted) {
        SafeNextToken();
        ParseTerm(Obj);
    }
}

void TIbExParser::ParseTerm(TDbObj* Obj) {
    ParseFactor(Obj);
    while ((Token == tkStar || Token == tkSlash) && !FAborted) {
        SafeNextToken();
        ParseFactor(Obj);
    }
}

void TIbExParser::ParseConditionList(TDbObj* Obj) {
    for (;;) {
        ParseCondition(Obj);
        if (Token != tkComma || FAborted) return;
        SafeNextToken();
    }
}

void TIbExParser::ParseArguments(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    Need(tkLParen);
    // An empty "()" is allowed, as a call without arguments.
    if (Token != tkRParen) ParseConditionList(Obj);
    Need(tkRParen);
}

void TIbExParser::ParseNameFactor(TDbObj* Obj) {
    // The current token is the name. ReadQuotedName gives it as the scanner read it.
    const std::string name = ReadQuotedName();
    SafeNextToken();
    if (name == "NEXT" && Token == ibk::Value) {
        // NEXT VALUE FOR g, the later servers' GEN_ID(g, 1), as the scripts of Firebird 2 and 3 write it.
        SafeNextToken();
        Need(ibk::For);
        std::string generator;
        if (ReadName(generator))
            LinkDepend(Obj, generator, {dkGenerator});
        else
            CheckToken(tkIdent);
        return;
    }
    if (Token == tkDot) {
        SafeNextToken();
        // name.* makes the qualified relation and all its columns dependencies. A name not found
        // in the contexts gives nil, and then nothing.
        if (Token == tkStar) {
            SafeNextToken();
            AddAllColumns(Obj, QualifiedRelation(name, nullptr));
        } else if (Token == ibk::DbKey) {
            SafeNextToken();
        } else {
            std::string column;
            if (ReadName(column)) {
                ResolveColumn(Obj, name, column);
                ParseSubscripts(Obj);
            } else {
                CheckToken(tkIdent);
            }
        }
    } else if (Token == tkLParen) {
        ParseCall(Obj, name);
    } else if (Token == tkString && name == "X") {
        // A hexadecimal literal X'…'.
        SafeNextToken();
    } else if (name[0] == '_') {
        // A literal with its character set, _UTF8 '…', or _UTF8 X'…' as isql stores it.
        if (AtIdent("X")) SafeNextToken();
        Need(tkString);
    } else {
        // An unqualified name is a column of the nearest relation that has it. When none does,
        // such as for a variable, it makes no dependency.
        ResolveColumn(Obj, {}, name);
        ParseSubscripts(Obj);
    }
}

void TIbExParser::ParseSubscripts(TDbObj* Obj) {
    // Array subscripts, which are expressions.
    if (Token != tkLBracket) return;
    TBodyLevel level(*this);
    if (!level) return;
    SafeNextToken();
    ParseConditionList(Obj);
    Need(tkRBracket);
}

void TIbExParser::ParseCall(TDbObj* Obj, const std::string& Name) {
    // An external function of the collection makes a dependency, and a computed field's table depends on it
    // through the field.
    if (TUdfData* function = Objs ? Objs->FindFunction(Name) : nullptr) {
        AddDepend(Obj, function, {});
        if (auto* field = dynamic_cast<TFldData*>(Obj); field && !field->TblName.empty())
            AddDepend(Objs->FindTable(field->TblName), function, field->ObjName);
    }
    // These functions' arguments hold words such as FROM, FOR and LEADING, which
    // ParseWordArguments passes over.
    if (Name == "TRIM" || Name == "LIST" || Name == "DATEADD" || Name == "DATEDIFF" || Name == "OVERLAY")
        ParseWordArguments(Obj);
    else
        ParseArguments(Obj);
    // An OVER clause may follow any call.
    ParseWindow(Obj);
}

void TIbExParser::ParseWordArguments(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return;
    Need(tkLParen);
    // Example: TRIM(LEADING 'x' FROM name) skips LEADING, reads 'x', skips FROM and reads name.
    while (!AtStop() && Token != tkRParen) {
        if (Token == tkComma || Token == ibk::From || Token == ibk::For || Token == ibk::To || Token == ibk::In ||
            Token == ibk::Distinct || Token == ibk::All || IsExtractPart(Token, Ident) || AtIdent("BOTH") ||
            AtIdent("LEADING") || AtIdent("TRAILING") || AtIdent("PLACING")) {
            SafeNextToken();
            continue;
        }
        const Integer before = ScanIndex;
        ParseSimpleExpr(Obj);
        // An expression that read nothing ends the loop, instead of spinning on the same token.
        if (ScanIndex == before) break;
    }
    Need(tkRParen);
}

void TIbExParser::ParseWindow(TDbObj* Obj) {
    // OVER is taken as an identifier. Only PARTITION BY and ORDER BY are read inside its
    // parentheses.
    if (!AtIdent("OVER") || FAborted) return;
    TBodyLevel level(*this);
    if (!level) return;
    SafeNextToken();
    Need(tkLParen);
    if (AtIdent("PARTITION")) {
        SafeNextToken();
        Need(ibk::By);
        ParseConditionList(Obj);
    }
    if (Token == ibk::Order) {
        SafeNextToken();
        Need(ibk::By);
        ParseSelectList(Obj);
    }
    Need(tkRParen);
}

namespace {

// The factors that are one token: literals, context values and the truth values.
bool IsPlainValue(plat::Byte Token) {
    // These tokens need no more than one step and name no object.
    switch (Token) {
    case tkString:
    case tkInteger:
    case tkFloat:
    case ibk::Null:
    case ibk::User:
    case ibk::CurrentUser:
    case ibk::CurrentRole:
    case ibk::CurrentDate:
    case ibk::CurrentConnection:
    case ibk::RowCount:
    case ibk::RowsAffected:
    case ibk::GdsCode:
    case ibk::SqlCode:
    case ibk::ConnectionId:
    case ibk::TransactionId:
    case ibk::True:
    case ibk::False:
    case ibk::Unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

void TIbExParser::ParseFactor(TDbObj* Obj) {
    if (FAborted) return;
    while (Token == tkMinus || Token == tkPlus) SafeNextToken();
    bool whole = true;
    if (!ParseCallFactor(Obj, whole)) whole = ParseValueFactor(Obj);
    // COLLATE is read only after a complete factor.
    if (!whole) return;
    if (Token == ibk::Collate) {
        SafeNextToken();
        std::string collation;
        if (!ReadName(collation)) CheckToken(tkIdent);
    }
}

// Returns whether the token was one of its words. Whole is false when a sub-parse stopped at the
// nesting limit, or when LEFT or RIGHT had no "(" after it.
bool TIbExParser::ParseCallFactor(TDbObj* Obj, bool& Whole) {
    switch (Token) {
    case ibk::Position:
        SafeNextToken();
        ParseWordArguments(Obj);
        return true;
    case ibk::Left:
    case ibk::Right:
        // LEFT(text, n) and RIGHT(text, n); the words of joins otherwise.
        SafeNextToken();
        if (Token != tkLParen) {
            Error("Invalid factor in expression.");
            Whole = false;
            return true;
        }
        ParseArguments(Obj);
        return true;
    case ibk::CurrentTime:
    case ibk::CurrentTimeStamp:
        SafeNextToken();
        // The precision Firebird 3 allows.
        if (Token == tkLParen) ParseArguments(Obj);
        return true;
    case ibk::Upper:
    case ibk::Coalesce:
    case ibk::NullIf:
    case ibk::Iif:
    case ibk::CharLength:
        SafeNextToken();
        ParseArguments(Obj);
        return true;
    case ibk::Cast:
        Whole = ParseCastFactor(Obj);
        return true;
    case ibk::GenId:
        Whole = ParseGenIdFactor(Obj);
        return true;
    case ibk::Case:
        Whole = ParseCaseFactor(Obj);
        return true;
    case ibk::Avg:
    case ibk::Count:
    case ibk::Max:
    case ibk::Min:
    case ibk::Sum:
        Whole = ParseAggregateFactor(Obj);
        return true;
    case ibk::Extract:
        Whole = ParseExtractFactor(Obj);
        return true;
    case ibk::Substring:
        Whole = ParseSubstringFactor(Obj);
        return true;
    default:
        return false;
    }
}

// Returns false only when no factor was found. The caller then reads no COLLATE.
bool TIbExParser::ParseValueFactor(TDbObj* Obj) {
    switch (Token) {
    case ibk::Date:
    case ibk::Time:
    case ibk::TimeStamp:
        // DATE '…', TIME '…', TIMESTAMP '…'
        SafeNextToken();
        Need(tkString);
        return true;
    // A number such as .5 scans as a dot followed by an integer.
    case tkDot:
        // .5
        SafeNextToken();
        Need(tkInteger);
        return true;
    case tkColon:
        SafeNextToken();
        // ":name" is a variable or parameter and makes no dependency.
        if (IsWordToken() || Token == tkString)
            SafeNextToken();
        else
            CheckToken(tkIdent);
        return true;
    case ibk::New:
    case ibk::Old: {
        const std::string word = Ident;
        if (!ParseContextVariable(Obj)) ResolveColumn(Obj, {}, word);
        return true;
    }
    case tkLParen:
        return ParseParenFactor(Obj);
    case ibk::Select:
        SafeNextToken();
        ParseSelect(Obj);
        return true;
    case tkStar:
        SafeNextToken();
        // "*" adds every relation of a complete top context with all its columns. In the first
        // pass, while the context is open, it adds nothing.
        if (!Contexts.empty() && Contexts.back()->Complete)
            for (TDbObj* relation : Contexts.back()->Relations) AddAllColumns(Obj, relation);
        return true;
    default:
        if (IsPlainValue(Token)) {
            SafeNextToken();
            return true;
        }
        if (IsNameToken()) {
            ParseNameFactor(Obj);
            return true;
        }
        Error("Invalid factor in expression.");
        // Passed over, unless it closes or ends something around the expression.
        if (!AtStop() && Token != tkRParen && Token != tkSemicolon && Token != tkComma) SafeNextToken();
        return false;
    }
}

// A parenthesised condition or query, at its "(".
bool TIbExParser::ParseParenFactor(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return false;
    // A subquery gets its own contexts through ParseQuery. A nested condition sees the current
    // ones.
    SafeNextToken();
    if (Token == ibk::Select || Token == ibk::With) {
        ParseQuery(Obj);
    } else {
        ParseCondition(Obj);
    }
    Need(tkRParen);
    return true;
}

// CAST(value AS type), from the word CAST on.
bool TIbExParser::ParseCastFactor(TDbObj* Obj) {
    SafeNextToken();
    TBodyLevel level(*this);
    if (!level) return false;
    Need(tkLParen);
    ParseCondition(Obj);
    Need(ibk::As);
    // A fresh field receives the target type, which may be TYPE OF, a built-in type, or a domain
    // name.
    Var = std::make_unique<TFldData>(Objs);
    if (!ParseTypeOf(Obj) && !ParseTypeWord(*Var, true)) {
        std::string domain;
        if (Token != tkString && IsNameToken()) {
            // The domain's name is taken from the current token, which is then passed.
            ParseDomainRef(*Var, ReadQuotedName(), nullptr);
            SafeNextToken();
        } else {
            CheckToken(tkIdent);
        }
    }
    Need(tkRParen);
    return true;
}

// GEN_ID(generator, step), from the word GEN_ID on.
bool TIbExParser::ParseGenIdFactor(TDbObj* Obj) {
    SafeNextToken();
    TBodyLevel level(*this);
    if (!level) return false;
    Need(tkLParen);
    std::string generator;
    if (ReadName(generator))
        LinkDepend(Obj, generator, {dkGenerator});
    else
        CheckToken(tkIdent);
    Need(tkComma);
    ParseCondition(Obj);
    Need(tkRParen);
    return true;
}

// CASE [value] WHEN … THEN … [ELSE …] END, at the word CASE.
bool TIbExParser::ParseCaseFactor(TDbObj* Obj) {
    TBodyLevel level(*this);
    if (!level) return false;
    SafeNextToken();
    // A simple CASE has a value before its first WHEN. A searched CASE has none.
    if (Token != ibk::When) ParseCondition(Obj);
    while (Token == ibk::When && !FAborted) {
        SafeNextToken();
        ParseCondition(Obj);
        Need(ibk::Then);
        ParseCondition(Obj);
    }
    if (Token == ibk::Else) {
        SafeNextToken();
        ParseCondition(Obj);
    }
    // After an abort, END is not demanded.
    if (!FAborted) Need(ibk::End);
    return true;
}

// AVG, COUNT, MAX, MIN, SUM with their window, from the word on.
bool TIbExParser::ParseAggregateFactor(TDbObj* Obj) {
    SafeNextToken();
    TBodyLevel level(*this);
    if (!level) return false;
    Need(tkLParen);
    // DISTINCT or ALL inside the parentheses.
    if (Token == ibk::Distinct || Token == ibk::All) SafeNextToken();
    // COUNT(*) counts rows and names no column.
    if (Token == tkStar)
        SafeNextToken();
    else
        ParseCondition(Obj);
    Need(tkRParen);
    ParseWindow(Obj);
    return true;
}

// EXTRACT(part FROM value), from the word EXTRACT on.
bool TIbExParser::ParseExtractFactor(TDbObj* Obj) {
    SafeNextToken();
    TBodyLevel level(*this);
    if (!level) return false;
    Need(tkLParen);
    // The part may be a keyword or an identifier. After a bad one, a token is skipped, unless it
    // is FROM or ")".
    if (IsExtractPart(Token, Ident)) {
        SafeNextToken();
    } else {
        Error("Invalid <part> in EXTRACT(part FROM value) function.");
        if (!AtStop() && Token != ibk::From && Token != tkRParen) SafeNextToken();
    }
    Need(ibk::From);
    ParseCondition(Obj);
    Need(tkRParen);
    return true;
}

// SUBSTRING(value FROM start [FOR length]), from the word SUBSTRING on.
bool TIbExParser::ParseSubstringFactor(TDbObj* Obj) {
    SafeNextToken();
    TBodyLevel level(*this);
    if (!level) return false;
    Need(tkLParen);
    ParseCondition(Obj);
    Need(ibk::From);
    ParseCondition(Obj);
    if (Token == ibk::For) {
        SafeNextToken();
        ParseCondition(Obj);
    }
    Need(tkRParen);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Names

std::string TIbExParser::AliasTable(const std::string& Qualifier) const {
    std::string name;
    // The table name behind an alias or table name. Empty when no context knows the qualifier.
    QualifiedRelation(Qualifier, &name);
    return name;
}

TDbObj* TIbExParser::QualifiedRelation(const std::string& Qualifier, std::string* Name) const {
    // Searches the innermost context first. In each context, aliases are tried before table names,
    // case ignored. Example: inside a subquery "FROM A", the qualifier A matches that table before
    // an outer alias A.
    for (auto c = Contexts.rbegin(); c != Contexts.rend(); ++c) {
        const TSelectContext& context = **c;
        Integer i = -1;
        for (Integer k = 0; k < context.Aliases.Count() && i < 0; ++k)
            if (!context.Aliases.Strings(k).empty() && plat::SameText(context.Aliases.Strings(k), Qualifier)) i = k;
        for (Integer k = 0; k < context.Tables.Count() && i < 0; ++k)
            if (plat::SameText(context.Tables.Strings(k), Qualifier)) i = k;
        if (i < 0) continue;
        if (Name) *Name = context.Tables.Strings(i);
        // May be nil, for a derived table or a WITH query.
        return context.Relations[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

TDbObj* TIbExParser::FindRelation(const std::string& Name) const {
    // Tried as a table, then a view, then a procedure.
    if (!Objs || Name.empty()) return nullptr;
    if (TDbObj* table = Objs->FindTable(Name)) return table;
    if (TDbObj* view = Objs->FindView(Name)) return view;
    return Objs->FindProcedure(Name);
}

TDbObj* TIbExParser::ColumnOf(TDbObj* Relation, const std::string& Name) {
    const plat::TStringList* list = ColumnList(Relation);
    if (!list) return nullptr;
    // Example: 16 columns or fewer are searched with IndexOf. A 17th column makes the lookup use
    // the name index instead.
    if (list->Count() <= ColumnIndexFrom) {
        const Integer i = list->IndexOf(Name);
        return i < 0 ? nullptr : dynamic_cast<TDbObj*>(list->Objects(i));
    }
    TColumnIndex& index = FColumnIndex[Relation];
    // The index is rebuilt whenever the list's count has changed since it was built.
    if (index.Count != list->Count()) {
        // Columns are added while a script is read (ALTER TABLE … ADD): the index follows the list.
        index.ByName.clear();
        // For duplicate names, emplace keeps the first, as IndexOf would.
        for (Integer i = 0; i < list->Count(); ++i) index.ByName.emplace(list->Strings(i), i);
        index.Count = list->Count();
    }
    const auto hit = index.ByName.find(std::string_view(Name));
    if (hit == index.ByName.end()) return nullptr;
    return dynamic_cast<TDbObj*>(list->Objects(hit->second));
}

void TIbExParser::DependOnColumn(TDbObj* Obj, TDbObj* Relation, const std::string& Name) {
    if (!Obj || !Relation) return;
    TDbObj* column = ColumnOf(Relation, Name);
    // For tables and views, the dependency is on the column object itself. For a procedure's
    // output, or a column not found, it is on the relation, recorded with the column's name.
    if (column && (Relation->ObjType == otTable || Relation->ObjType == otView))
        AddDependencyOnce(Obj, column, {}, Objs);
    else
        AddDependencyOnce(Obj, Relation, column ? column->ObjName : Name, Objs);
    // The body's own view was cast once in ParseBody, so the cast is repeated only for other
    // objects.
    auto* view = Obj == FBodyObj ? FBodyView : dynamic_cast<TViwData*>(Obj);
    if (!view) return;
    auto* table = dynamic_cast<TTblData*>(Relation);
    // FDomainsDone records each view and table pair, so a table's field domains are added to a
    // view only once, however many of its columns the view reads.
    if (!table || !FDomainsDone.emplace(view, table).second) return;
    // A view that reads a table column depends on the domains of all the table's fields.
    for (Integer i = 0; i < table->FieldCount(); ++i)
        if (TFldData* field = table->Field(i)) AddDependencyOnce(view, field->Domain(), {}, Objs);
}

void TIbExParser::ResolveColumn(TDbObj* Obj, const std::string& Qualifier, const std::string& Column) {
    if (Contexts.empty() || Column.empty()) return;
    const TSelectContext& top = *Contexts.back();
    // Nothing resolves while the top context is open or empty. This covers the first pass of a
    // select list.
    if (!top.Complete || top.Tables.Count() == 0) return;
    if (!Qualifier.empty()) {
        DependOnColumn(Obj, QualifiedRelation(Qualifier, nullptr), Column);
        return;
    }
    // The innermost context comes first, and the first relation that holds the column takes the
    // dependency. Any later relation that also holds it gets none.
    for (auto c = Contexts.rbegin(); c != Contexts.rend(); ++c)
        for (TDbObj* relation : (*c)->Relations)
            if (relation && ColumnOf(relation, Column)) {
                DependOnColumn(Obj, relation, Column);
                return;
            }
}

void TIbExParser::AddAllColumns(TDbObj* Obj, TDbObj* Relation) {
    if (!Obj || !Relation) return;
    // The relation itself is always a dependency, a procedure included. Its columns are added one
    // by one only for tables and views.
    AddDepend(Obj, Relation, {});
    if (Relation->ObjType != otTable && Relation->ObjType != otView) return;
    const plat::TStringList* list = ColumnList(Relation);
    for (Integer i = 0; list && i < list->Count(); ++i) DependOnColumn(Obj, Relation, list->Strings(i));
}

} // namespace varenta
