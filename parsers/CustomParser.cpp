// The scanner and parser base: characters, tokens, error records and dependency links.
#include "parsers/CustomParser.h"

#include <climits>
#include <cstdint>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DbObj.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/Extract.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Byte;
using plat::Integer;

namespace {

// Saturates at INT_MAX instead of wrapping, so line, position and error counters stay non-negative
// on huge input.
void Increment(Integer& Value) {
    if (Value < INT_MAX) ++Value;
}

// Only ASCII letters, digits, '$' and '_' continue a word; ScanIdent stops at the first other
// character.
bool IsIdentChar(char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '$' || C == '_';
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TResWordList

std::size_t TFoldedWordHash::operator()(std::string_view Word) const {
    // FNV-1a over the upper-cased characters, so words that differ only in letter case hash alike,
    // as TFoldedWordEqual requires.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : Word) h = (h ^ static_cast<unsigned char>(plat::UpCase(c))) * 1099511628211ull;
    return static_cast<std::size_t>(h);
}

bool TFoldedWordEqual::operator()(std::string_view A, std::string_view B) const {
    // Different lengths never match; otherwise each character is compared after upper-casing.
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (plat::UpCase(A[i]) != plat::UpCase(B[i])) return false;
    return true;
}

// Sorted so that Find in AddWord can detect a word that is already listed.
TResWordList::TResWordList() : plat::TStringList(true) {
    SetSorted(true);
}

void TResWordList::AddWord(const std::string& Word, Byte Code) {
    Integer i = -1;
    // A sorted list refuses a second entry of a word without freeing its object: none is made then.
    if (Find(Word, i)) return;
    // The list keeps the code for lookup by index (WordCode) and FCodes for lookup by text (Code);
    // both get the same code because a repeated word returns before either is filled.
    AddObject(Word, new TSymbolObject(Code));
    FCodes.emplace(Word, Code);
}

// Any word not added reads as tkIdent, so every non-reserved word scans as an identifier.
Byte TResWordList::Code(std::string_view Word) const {
    const auto hit = FCodes.find(Word);
    return hit == FCodes.end() ? tkIdent : hit->second;
}

Byte TResWordList::WordCode(Integer Index) const {
    // An entry whose object is missing or is not a TSymbolObject also counts as tkIdent.
    auto* symbol = dynamic_cast<TSymbolObject*>(Objects(Index));
    return symbol ? symbol->Code : tkIdent;
}

// ---------------------------------------------------------------------------------------------------------
// TCustomParser

TCustomParser::TCustomParser(TObjs* AObjs) : Objs(AObjs) {}

TCustomParser::~TCustomParser() = default;

// Reached through the owner of Objs; null when either is missing, and the event helpers below then
// do nothing.
TCustomExtract* TCustomParser::Extract() const {
    return Objs && Objs->Owner ? Objs->Owner->Extract() : nullptr;
}

TToolSettings* TCustomParser::Tool() const {
    return Objs && Objs->Owner ? Objs->Owner->Varenta() : nullptr;
}

void TCustomParser::DoProgress() {
    // The lines read so far: 0 at the start, then one call per line.
    TCustomExtract* extract = Extract();
    if (extract && extract->OnProgressUpdate) extract->OnProgressUpdate(extract, Line > 0 ? Line - 1 : 0, LineCount);
}

void TCustomParser::DoLogNextLine(const std::string& Text) {
    TCustomExtract* extract = Extract();
    if (extract && extract->OnLogNextLine) extract->OnLogNextLine(extract, Text);
}

// Only the generic kinds have names here; every other kind gets UnknownTokenName.
std::string TCustomParser::TokenName(Byte Kind) const {
    switch (Kind) {
    case tkEOF:
        return "<EOF>";
    case tkIdent:
        return "<Ident>";
    case tkFloat:
        return "<Float Value>";
    case tkString:
        return "<String Value>";
    case tkInteger:
        return "<Integer Value>";
    default:
        return UnknownTokenName;
    }
}

// The base keeps no fixed names, so NextToken always falls back to TokenName.
const std::string* TCustomParser::KeptTokenName(Byte) const {
    return nullptr;
}

void TCustomParser::CheckToken(Byte Kind) {
    // Only records the mismatch through Error; the current token is not consumed here.
    if (Token != Kind) Error("Missing: " + TokenName(Kind) + ".");
}

void TCustomParser::NeedToken(Byte Kind) {
    CheckToken(Kind);
    // A terminator that was not asked for stays: it ends this statement, and the next one is read whole.
    if (Token == tkTerm && Kind != tkTerm) return;
    NextToken();
}

void TCustomParser::NextNeedToken(Byte Kind) {
    // Advances first and checks the new token, the reverse order of NeedToken.
    NextToken();
    CheckToken(Kind);
}

// The base recognises no comment form, so each comment-opening case in ScanSymbol ends as a plain
// token or InvalidChar.
bool TCustomParser::SkipComment() {
    return false;
}

std::string TCustomParser::ReadQuotedName() {
    // An unquoted identifier is already upper-cased by ScanWordToken outside MySQL mode.
    if (Token == tkIdent) return Ident;
    if (Token == tkString) {
        // A double-quoted name switches the structure to dialect 3 and is undoubled: "A""B"
        // becomes A"B.
        if (QuoteChar == '"') {
            Token = tkIdent;
            if (Objs) Objs->SqlDialect = 3;
            Ident = Undoubled(StrValue, '"');
        } else {
            // A single-quoted name is reported, but its text is still used so parsing can go on.
            Error("Must be: double quote in obj/field name");
            Ident = StrValue;
        }
        return Ident;
    }
    Error("Must be: <Ident>");
    return {};
}

// Reads "(p)" or "(p,s)" after the type word: "(15,2)" sets Precision 15 and Scale 2, while "(10)"
// sets Precision 10 and leaves Scale as it was.
void TCustomParser::ParseSizeScale(TFldData& Field) {
    NextToken();
    if (Token != tkLParen) {
        // The type's own text prints Precision: without a size the server's default of 9 digits.
        Field.Precision = 9;
        Field.Scale = 0;
        return;
    }
    NextNeedToken(tkInteger);
    if (Token == tkInteger) Field.Precision = Int32Value();
    NextToken();
    if (Token == tkComma) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) Field.Scale = Int32Value();
        NextToken();
    }
    NeedToken(tkRParen);
}

char TCustomParser::NextChar() {
    // Cleared first so that at the end of the text CurChar reads 0.
    CurChar = 0;
    if (AtEnd()) return 0;
    // ScanIndex is 1-based: the next character to read sits at Source[ScanIndex - 1].
    char c = Source[static_cast<std::size_t>(ScanIndex - 1)];
    // Only CR counts a new line; the LF that follows it is then read as ordinary whitespace.
    if (c == '\r') {
        Position = 0;
        Increment(Line);
        DoProgress();
    }
    Increment(ScanIndex);
    Increment(Position);
    // Tabs become spaces, so NextToken's whitespace test needs no tab case.
    if (c == '\t') c = ' ';
    CurChar = c;
    return c;
}

char TCustomParser::PeekChar() const {
    return AtEnd() ? '\0' : Source[static_cast<std::size_t>(ScanIndex - 1)];
}

// Called with the first digit already in CurChar; each pass appends CurChar and reads on while the
// next character fits. "1.5E+3;" collects "1.5E+3": after 'E' a point or second 'E' is refused and
// one sign is allowed, which clears the sign flag.
Integer TCustomParser::ScanNumber() {
    // Only the upper-case E is an exponent; a second point or exponent ends the number.
    bool point = true, exponent = true, sign = false;
    StrValue.clear();
    auto allowed = [&](char c) {
        return (c >= '0' && c <= '9') || (c == '.' && point) || (c == 'E' && exponent) ||
               ((c == '+' || c == '-') && sign);
    };
    while (!AtEnd() && allowed(PeekChar())) {
        StrValue += CurChar;
        const char next = PeekChar();
        if (next == '.') point = false;
        if (next == 'E') {
            sign = true;
            point = false;
            exponent = false;
        } else if (next == '+' || next == '-') {
            sign = false;
        }
        NextChar();
    }
    StrValue += CurChar;
    if (StrValue.empty()) {
        Error("Missing: Integer(Float) value...");
        return 0;
    }
    if (StrValue.find('.') == std::string::npos) {
        Token = tkInteger;
        // Beyond 64 bits, or an exponent without a point: the conversion error naming the number, recorded by the
        // statement loop; never a wrapped value.
        Int64Value = plat::StrToInt64(StrValue);
        // Int64Value keeps the full number; a value outside 32 bits returns 0, so IntValue is 0
        // and Int32Value must re-read it.
        return Int64Value >= INT32_MIN && Int64Value <= INT32_MAX ? static_cast<Integer>(Int64Value) : 0;
    }
    Token = tkFloat;
    FloatValue = plat::StrToFloat(StrValue, plat::DefaultFormatSettings());
    return 0;
}

// Only CR LF pairs shrink to LF: "a\r\nb" becomes "a\nb", while a lone CR is kept.
std::string TCustomParser::IsqlLineBreaks(std::string Text) {
    // Source ends every line with CR LF whatever the file had; isql-fb sends the file's lines with LF.
    std::size_t out = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') continue;
        Text[out++] = Text[i];
    }
    Text.resize(out);
    return Text;
}

std::string TCustomParser::ScanString() {
    // The opening quote is CurChar; the result excludes both quotes, and input that ends before a
    // closing quote returns what was read.
    const char quote = CurChar;
    std::string result;
    while (!AtEnd()) {
        const char c = NextChar();
        if (c == quote) {
            if (!AtEnd() && PeekChar() == quote) {
                // A doubled quote stays doubled; readers that need the stored text undouble it.
                result += quote;
                result += quote;
                NextChar();
                continue;
            }
            break;
        }
        result += c;
        // In MySQL mode the character after a backslash is taken as it stands, so \' does not end
        // the literal.
        if (Mode == dbMySQL && c == '\\' && !AtEnd()) result += NextChar();
    }
    return result;
}

bool TCustomParser::AtTerm() const {
    // Checks the character just read: ScanIndex - 2 is the 0-based index of CurChar after
    // NextChar.
    if (Term.empty() || ScanIndex < 2) return false;
    const auto at = static_cast<std::size_t>(ScanIndex - 2);
    // Asked once per character: the first byte settles nearly every call.
    if (at >= Source.size() || Source[at] != Term[0]) return false;
    // The whole terminator must match, e.g. all of a two-character "^^".
    return Source.compare(at, Term.size(), Term) == 0;
}

// Stops the scan: FStopped ends NextToken's loop at once, so every later token is tkEOF and
// ParseText finishes.
void TCustomParser::InvalidChar(char C) {
    std::string text = "Invalid char in source text: \"";
    text += C;
    text += "\".";
    Error(text);
    NextChar();
    FStopped = true;
    Token = tkEOF;
}

void TCustomParser::NextToken() {
    // Starts as tkEOF, so text that is only whitespace, or a stopped scan, yields tkEOF.
    Token = tkEOF;
    TokenStart = ScanIndex;
    FTokenBegin = ScanIndex;
    while (!FStopped && !AtEnd()) {
        const char c = NextChar();
        // FTokenBegin is the 1-based index of the character just read, the first character of the
        // token being scanned.
        FTokenBegin = ScanIndex - 1;
        if (AtTerm()) {
            Token = tkTerm;
            // The first terminator character was already read; the rest are consumed here.
            for (std::size_t i = 1; i < Term.size(); ++i) NextChar();
            break;
        }
        if (c == '\r' || c == '\n' || c == ' ') continue;
        if (c == '\'' || c == '"') {
            ScanQuotedToken(c);
            break;
        }
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            ScanWordToken();
            break;
        }
        if (c >= '0' && c <= '9') {
            Token = tkInteger;
            IntValue = 0;
            Int64Value = 0;
            // Both values are zeroed first, so a number outside 32 bits leaves IntValue at 0.
            IntValue = ScanNumber();
            break;
        }
        if (ScanSymbol(c)) break;
    }
    // A derived parser may keep a fixed name for a token kind; otherwise the kind's generic name
    // is used.
    if (const std::string* kept = KeptTokenName(Token))
        TokenText.assign(*kept);
    else
        TokenText = TokenName(Token);
}

void TCustomParser::ScanQuotedToken(char C) {
    Token = tkString;
    QuoteChar = C;
    StrValue = ScanString();
    if (Mode == dbInterBase) StrValue = IsqlLineBreaks(std::move(StrValue));
    // In dialect 3 a non-empty double-quoted string is an identifier; an empty "" stays a string.
    if (Mode == dbInterBase && C == '"' && Objs && Objs->SqlDialect == 3 && !StrValue.empty()) {
        Token = tkIdent;
        Ident = Undoubled(StrValue, '"');
    }
}

void TCustomParser::ScanWordToken() {
    Ident = ScanIdent();
    // KeywordCode classifies the word; only plain identifiers are upper-cased, and MySQL keeps
    // their case.
    Token = KeywordCode();
    if (Token == tkIdent && Mode != dbMySQL)
        for (char& ch : Ident) ch = plat::UpCase(ch);
}

// Returns false only when a comment was skipped, so NextToken keeps scanning for a real token.
bool TCustomParser::ScanSymbol(char C) {
    const char next = PeekChar();
    bool done = true;
    switch (C) {
    case '(':
        Token = tkLParen;
        break;
    case ')':
        Token = tkRParen;
        break;
    case '*':
        Token = tkStar;
        break;
    case '+':
        Token = tkPlus;
        break;
    case ',':
        Token = tkComma;
        break;
    case '.':
        Token = tkDot;
        break;
    case ':':
        Token = tkColon;
        break;
    case ';':
        Token = tkSemicolon;
        break;
    case '<':
        // A two-character operator also consumes its second character: "<>" gives tkNotEqual, "<="
        // gives tkLessEqual.
        Token = next == '=' ? tkLessEqual : next == '>' ? tkNotEqual : tkLess;
        if (Token != tkLess) NextChar();
        break;
    case '>':
        Token = next == '=' ? tkGreaterEqual : tkGreater;
        if (Token != tkGreater) NextChar();
        break;
    case '=':
        Token = next == '=' ? tkDoubleEqual : tkEqual;
        if (Token != tkEqual) NextChar();
        break;
    case '!':
    case '|':
        // "!=" gives tkNotEqual and "||" gives tkConcat; either one alone is invalid.
        if (next == (C == '!' ? '=' : '|')) {
            Token = C == '!' ? tkNotEqual : tkConcat;
            NextChar();
        } else {
            // A lone one would end the input silently, a cut-off structure reported as a success.
            InvalidChar(C);
        }
        break;
    case '-':
        // "--" is a comment only when SkipComment accepts it, and otherwise invalid.
        if (next != '-')
            Token = tkMinus;
        else if (SkipComment())
            done = false;
        else
            InvalidChar(C);
        break;
    case '/':
        if (next == '*' && SkipComment())
            done = false;
        else
            Token = tkSlash;
        break;
    case '[':
    case ']':
        // Brackets are tokens only in InterBase mode; elsewhere they are a comment opener or
        // invalid.
        if (Mode == dbInterBase)
            Token = C == '[' ? tkLBracket : tkRBracket;
        else if (SkipComment())
            done = false;
        else
            InvalidChar(C);
        break;
    case '#':
        // '#' opens a comment only in MySQL mode.
        if (Mode == dbMySQL && SkipComment())
            done = false;
        else
            InvalidChar(C);
        break;
    default:
        if (SkipComment())
            done = false;
        else
            InvalidChar(C);
        break;
    }
    return done;
}

std::string TCustomParser::ScanIdent() {
    // The rest of the word in one step: its characters are no line breaks or tabs, so the scan moves by its length.
    const auto from = static_cast<std::size_t>(ScanIndex - 1);
    std::size_t end = from;
    while (end < Source.size() && IsIdentChar(Source[end])) ++end;
    std::string result;
    result.reserve(end - from + 1);
    result += CurChar;
    if (end == from) return result;
    const auto length = static_cast<Integer>(end - from);
    result.append(Source, from, end - from);
    ScanIndex += length;
    // Position saturates at INT_MAX, as Increment does.
    Position = Position > INT_MAX - length ? INT_MAX : Position + length;
    // CurChar is left on the word's last character, as a character-by-character read would leave
    // it.
    CurChar = Source[end - 1];
    return result;
}

// Skips whitespace, then returns one character if it is not '(', else the balanced group with its
// outer parentheses: "  (a,(b)) x" gives "(a,(b))".
std::string TCustomParser::ScanParenthesized() {
    while (!AtEnd()) {
        const char c = PeekChar();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        NextChar();
    }
    if (AtEnd()) return {};
    std::string result(1, NextChar());
    if (result[0] != '(') return result;
    return ScanBalanced(std::move(result), 1);
}

std::string TCustomParser::ScanBalanced(std::string Text, Integer Depth) {
    while (Depth > 0 && !AtEnd()) {
        const char c = NextChar();
        if (c == '\'' || c == '"') {
            // A parenthesis inside a literal does not count.
            Text += c;
            Text += ScanString();
            // ScanString drops the closing quote; it is added back when the literal ended on its
            // quote.
            if (CurChar == c) Text += c;
            continue;
        }
        Text += c;
        if (c == '(') ++Depth;
        if (c == ')') --Depth;
    }
    return Text;
}

void TCustomParser::ParseScript(const plat::TStringList& Lines, TObjs* AObjs) {
    Objs = AObjs;
    // The joined text is scanned; the line count is kept for progress reports.
    Source = Lines.Text();
    LineCount = Lines.Count();
    Line = 1;
    // Reports 0 lines read before any scanning.
    DoProgress();
    ParseText();
}

void TCustomParser::StartText() {
    // Resets the scan position and ErrorFound, so the first error in this text is reported; the
    // stored errors and counts stay until ClearErrors.
    ScanIndex = 1;
    Line = 1;
    Position = 0;
    ErrorFound = false;
    FStopped = false;
}

void TCustomParser::ParseText() {
    StartText();
    // The base reads tokens up to tkEOF without building anything.
    SafeNextToken();
    while (Token != tkEOF) SafeNextToken();
}

// Retries after a plat::Exception from a number conversion, recording it as an error and scanning
// on.
void TCustomParser::SafeNextToken() {
    for (;;) {
        try {
            NextToken();
            return;
        } catch (const plat::Exception& e) {
            // The number's characters are consumed, so the next scan moves on.
            TokenText = TokenName(Token);
            Error(e.Message);
        }
    }
}

void TCustomParser::Error(const std::string& Text) {
    // Only the first error since StartText or ClearErrors is reported with its position; every
    // error is counted, and at most MaxStoredErrors are kept with line and position.
    if (!ErrorFound) {
        ErrorFound = true;
        ReportError(Text + ErrorPosText());
    }
    Increment(ErrorCount);
    if (Errors.size() < MaxStoredErrors) Errors.push_back(std::make_unique<TErrData>(Text, Line, Position));
}

std::string TCustomParser::ErrorPosText() const {
    // The position text is wrapped in CR LF line breaks.
    return "\r\nScript: " + ScriptFile + " Line:" + plat::IntToStr(Line) + " Pos:" + plat::IntToStr(Position) + "\r\n";
}

Byte TCustomParser::KeywordCode() {
    return tkIdent;
}

std::string TCustomParser::TermString() const {
    return ";";
}

std::string TCustomParser::CommentText(const std::string& Text) const {
    // SQL Anywhere mode gets a "% " line comment; every other mode gets a block comment.
    if (Mode == dbSQLAnywhere) return "% " + Text;
    return "/* " + Text + " */";
}

void TCustomParser::ReportError(const std::string& Text) {
    Increment(ReportCount);
    TToolSettings* tool = Tool();
    // Without an error handler the message is shown through ShowMsg.
    if (tool && tool->OnErrorMessage)
        tool->OnErrorMessage(this, Text);
    else
        ShowMsg("Error: " + Text);
}

void TCustomParser::AddWarning(const std::string& Text) {
    // Without tool settings the warning is dropped.
    if (TToolSettings* tool = Tool()) tool->WrnScript().Add(Text);
}

void TCustomParser::AddDepend(TDbObj* Obj, TDbObj* OnObj, const std::string& FieldName) {
    if (!Obj || !OnObj) return;
    AddDependencyOnce(Obj, OnObj, FieldName, Objs);
    auto* view = dynamic_cast<TViwData*>(Obj);
    auto* table = dynamic_cast<TTblData*>(OnObj);
    if (!view || !table || FieldName.empty()) return;
    // A view that reads a table column depends on the domains of all the table's fields.
    for (Integer i = 0; i < table->FieldCount(); ++i)
        if (TFldData* field = table->Field(i)) AddDependencyOnce(view, field->Domain(), {}, Objs);
}

void TCustomParser::LinkDepend(TDbObj* Obj, const std::string& Name, std::initializer_list<int> Kinds) {
    // Names beginning with RDB$, in any letter case, are never linked.
    if (plat::UpperCase(Name.substr(0, 4)) == "RDB$") return;
    if (!Obj) {
        Error("\"Dependent\" db-object not assigned. (TCustomParser.LinkDepend(...))");
        return;
    }
    if (!Objs) return;
    auto has = [&](int kind) {
        for (int k : Kinds)
            if (k == kind) return true;
        return false;
    };
    TDbObj* found = nullptr;
    // Kinds are tried in a fixed order (table, view, procedure, trigger, generator, index,
    // exception), whatever order Kinds lists them in, and the first match wins.
    if (!found && has(dkTable)) found = Objs->FindTable(Name);
    if (!found && has(dkView)) found = Objs->FindView(Name);
    if (!found && has(dkProcedure)) found = static_cast<TDbObj*>(Objs->FindProcedure(Name));
    if (!found && has(dkTrigger)) found = static_cast<TDbObj*>(Objs->FindTrigger(Name));
    if (!found && has(dkGenerator)) found = static_cast<TDbObj*>(Objs->FindGenerator(Name));
    if (!found && has(dkIndex)) found = Objs->FindIndex(Name);
    if (!found && has(dkException)) found = static_cast<TDbObj*>(Objs->FindException(Name));
    if (found) AddDepend(Obj, found, {});
}

void TCustomParser::ClearErrors() {
    Errors.clear();
    ErrorFound = false;
    ErrorCount = 0;
    ReportCount = 0;
}

TScanState TCustomParser::SaveState() const {
    // Copies only the TScanState part of the parser; RestoreState assigns back just that part, and
    // fields outside it stay as they are.
    return *this;
}

void TCustomParser::RestoreState(const TScanState& State) {
    static_cast<TScanState&>(*this) = State;
}

void TCustomParser::SkipToTerm() {
    while (Token != tkTerm && Token != tkEOF) SafeNextToken();
    if (Token == tkTerm) SafeNextToken();
}

Integer TCustomParser::Int32Value() const {
    // Outside 32 bits the value is re-read from StrValue, leaving the range to StrToInt.
    if (Int64Value < INT32_MIN || Int64Value > INT32_MAX) return plat::StrToInt(StrValue);
    return static_cast<Integer>(Int64Value);
}

// Collapses each doubled quote to one: 'it''s' with quote ' gives it's, and a single quote is
// kept.
std::string TCustomParser::Undoubled(const std::string& Text, char Quote) {
    std::string result;
    result.reserve(Text.size());
    for (std::size_t i = 0; i < Text.size(); ++i) {
        result += Text[i];
        if (Text[i] == Quote && i + 1 < Text.size() && Text[i + 1] == Quote) ++i;
    }
    return result;
}

// Literals show their scanned text, words their identifier, and other tokens their kind's name.
std::string TCustomParser::TokenValueText() const {
    switch (Token) {
    case tkString:
    case tkFloat:
    case tkInteger:
        return StrValue;
    case tkEOF:
        return TokenText;
    default:
        return IsWordToken() ? Ident : TokenText;
    }
}

} // namespace varenta
