// The InterBase/Firebird DDL reader: the word tables, the statement dispatcher and the statements of no family of
// their own (CONNECT, SET, generators, exceptions, DESCRIBE and COMMENT ON, data statements). The families are in
// IbParserTables.cpp, IbParserKeys.cpp, IbParserCode.cpp and IbParserGrants.cpp.
#include "parsers/IbParser.h"
#include "parsers/IbParserParts.h"

#include "parsers/ScriptCharSet.h"
#include "platform/charset.h"

#include <algorithm>
#include <string_view>

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DBStructure.h"
#include "engine/model/DmnData.h"
#include "engine/model/ExcData.h"
#include "engine/model/FldData.h"
#include "engine/model/GnrData.h"
#include "engine/model/GntData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/RolData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/UdfData.h"
#include "engine/model/ViwData.h"
#include "engine/script/SqlText.h"
#include "parsers/Definitions.h"
#include "parsers/ScriptCharSet.h"
#include "platform/charset.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using ibparts::Upper;

using plat::Byte;
using plat::Integer;

namespace {

// Words that some target servers do not reserve, grouped by the server that reserves them first.
// The words InterBase 6 reserves. TIES, ROWS and PERCENT, the words of the later ROWS clause, are left out:
// InterBase 6 and Firebird 1 take them as names (Fb15Words and Fb2Words hold them for the servers that reserve
// them).
const char* const Ib6Words[] = {"TIME",
                                "TIMESTAMP",
                                "DAY",
                                "MONTH",
                                "YEAR",
                                "HOUR",
                                "MINUTE",
                                "SECOND",
                                "WEEKDAY",
                                "YEARDAY",
                                "CURRENT_TIME",
                                "CURRENT_DATE",
                                "CURRENT_TIMESTAMP",
                                "TYPE"};
// The words Firebird 1 adds.
const char* const Fb1Words[] = {"SUBSTRING",    "DESCRIPTOR", "FIRST",    "SKIP",      "BREAK",  "CURRENT_USER",
                                "CURRENT_ROLE", "IIF",        "RECREATE", "SAVEPOINT", "RELEASE"};
// The words Firebird 1.5 adds.
const char* const Fb15Words[] = {"BIGINT",
                                 "BOOLEAN",
                                 "CHARACTER_LENGTH",
                                 "CHAR_LENGTH",
                                 "NULLIF",
                                 "NULLS",
                                 "LAST",
                                 "COALESCE",
                                 "TRUE",
                                 "FALSE",
                                 "GLOBAL",
                                 "TEMPORARY",
                                 "TIES",
                                 "ROWS",
                                 "PRESERVE",
                                 "PERCENT",
                                 "USING",
                                 "CASE",
                                 "ROW_COUNT",
                                 "INSERTING",
                                 "UPDATING",
                                 "DELETING",
                                 "CURRENT_CONNECTION",
                                 "CURRENT_TRANSACTION",
                                 "LEAVE",
                                 "LOCK",
                                 "STATEMENT"};
// The words Firebird 2 adds; Firebird 1.5 takes those that Fb15Words lacks as names.
const char* const Fb2Words[] = {"UNKNOWN", "BOOLEAN", "TRUE",     "FALSE",   "GLOBAL",    "TEMPORARY",
                                "TIES",    "ROWS",    "PRESERVE", "PERCENT", "SAVEPOINT", "RELEASE"};
// The later words Yaffil reserves; it takes the other words of these lists as names.
const char* const YaffilWords[] = {
    "TIME",  "TIMESTAMP", "BIGINT",   "NULLS",    "FIRST",        "SKIP",         "CASE",
    "BREAK", "INSERTING", "UPDATING", "DELETING", "CURRENT_TIME", "CURRENT_DATE", "CURRENT_TIMESTAMP",
    "LEAVE"};

template <std::size_t N> std::bitset<256> CodesOf(const char* const (&Words)[N]) {
    std::bitset<256> codes;
    for (const char* word : Words) {
        const Integer code = IbReservedWordCode(word);
        if (code > 0 && code < 256) codes.set(static_cast<std::size_t>(code));
    }
    return codes;
}

// The words of the table that Firebird 3 takes unquoted as table and column names, sorted. Decided by the server:
// 3.0.11 created a table of each name and a column of each name for exactly these (the reader's Firebird test
// asks it again); the other words of the table it refuses.
// clang-format off
constexpr std::string_view Fb3NameWords[] = {
    "ACTION", "ACTIVE", "AFTER", "ASC", "ASCENDING", "AUTODDL", "BEFORE", "BREAK", "CASCADE", "COALESCE", "COMPUTED",
    "CONNECTION_ID", "CONTAINING", "CSTRING", "DATABASE", "DESC", "DESCENDING", "DESCRIBE", "DESCRIPTOR", "DIALECT",
    "DO", "DOMAIN", "ENTRY_POINT", "EXCEPTION", "EXIT", "FIELD", "FILE", "FIRST", "FREE_IT", "GENERATOR", "GEN_ID",
    "IF", "IIF", "INACTIVE", "KEY", "LAST", "LEAVE", "LOCK", "MODULE_NAME", "NAMES", "NEW", "NULLIF", "NULLS", "OFF",
    "OLD", "OPTION", "PAGE_SIZE", "PASSWORD", "PERCENT", "PRESERVE", "PRIVILEGES", "PUBLIC", "ROLE", "ROWS_AFFECTED",
    "SEGMENT", "SIZE", "SKIP", "SORT", "STARTING", "STATEMENT", "SUBSTRING", "SUB_TYPE", "SUSPEND", "TEMPORARY",
    "TERM", "TIES", "TRANSACTION_ID", "TYPE", "WEEKDAY", "WORK", "YEARDAY"};
// clang-format on
static_assert(std::size(Fb3NameWords) == 71);

// The kinds that DESCRIBE and COMMENT ON name alike, and the list each is kept in.
constexpr std::pair<Byte, plat::TStringList TObjs::*> DescribedKinds[] = {
    {ibk::Domain, &TObjs::Dmn},    {ibk::Table, &TObjs::Tbl},   {ibk::View, &TObjs::Viw},
    {ibk::Procedure, &TObjs::Prc}, {ibk::Trigger, &TObjs::Trg}, {ibk::Exception, &TObjs::Exc},
    {ibk::Function, &TObjs::Udf},  {ibk::Index, &TObjs::Idx},
};

} // namespace

TIbParser::TIbParser(TObjs* AObjs) : TCustomParser(AObjs) {
    Mode = dbInterBase;
    for (const TIbReservedWord& entry : IbReservedWordTable()) {
        ResWords.AddWord(entry.Word, static_cast<Byte>(entry.Code));
        std::string& name = FTokenNames[static_cast<std::size_t>(entry.Code) & 0xFF];
        if (name.empty()) name = entry.Word;
    }
    const auto ib6 = CodesOf(Ib6Words), fb1 = CodesOf(Fb1Words), fb15 = CodesOf(Fb15Words), fb2 = CodesOf(Fb2Words),
               yaffil = CodesOf(YaffilWords);
    const auto all = ib6 | fb1 | fb15 | fb2 | yaffil;
    auto at = [&](TIBSQLServerVersionType v) -> std::bitset<256>& { return FDemoted[static_cast<std::size_t>(v)]; };
    at(st_InterBase_4x) = all;
    at(st_InterBase_5x) = all;
    at(st_InterBase_6x) = (fb1 | fb15 | fb2 | yaffil) & ~ib6;
    at(st_FireBird_1x) = (fb15 | fb2 | yaffil) & ~(ib6 | fb1);
    at(st_Yaffil_1x) = (ib6 | fb1 | fb15 | fb2) & ~yaffil;
    at(st_FireBird_15) = fb2 & ~fb15;
    // InterBase 7 and later and Firebird 2 and later reserve every word.
    // The brackets of array dimensions are no words of the table.
    FTokenNames[tkLBracket] = "\"[\"";
    FTokenNames[tkRBracket] = "\"]\"";
}

TIbParser::~TIbParser() = default;

std::string TIbParser::TokenName(Byte Kind) const {
    const std::string& name = FTokenNames[Kind];
    return name.empty() ? UnknownTokenName : name;
}

const std::string* TIbParser::KeptTokenName(Byte Kind) const {
    const std::string& name = FTokenNames[Kind];
    return name.empty() ? nullptr : &name;
}

TIBSQLServerVersionType TIbParser::ServerVersion() const {
    TToolSettings* tool = Tool();
    return tool ? tool->IBServerOptions().SQLServerVersion() : st_FireBird_15;
}

bool TIbParser::IsNameWord(const std::string& Word) const {
    if (ServerVersion() < st_FireBird_3x) return false;
    return std::binary_search(std::begin(Fb3NameWords), std::end(Fb3NameWords), std::string_view(Upper(Word)));
}

bool TIbParser::IsNameToken() const {
    return Token == tkIdent || Token == tkString || (Token >= tkFirstKeyword && IsNameWord(Ident));
}

std::string TIbParser::ReadQuotedName() {
    if (Token >= tkFirstKeyword && IsNameWord(Ident)) {
        Token = tkIdent;
        Ident = Upper(Ident);
        return Ident;
    }
    return TCustomParser::ReadQuotedName();
}

bool TIbParser::IsIdent(const char* Word) const {
    return Token == tkIdent && Ident == Word;
}

Byte TIbParser::KeywordCode() {
    const Byte code = ResWords.Code(Ident);
    if (code == tkIdent) return tkIdent;
    const auto version = static_cast<std::size_t>(ServerVersion());
    if (version < FDemoted.size() && FDemoted[version].test(code)) return tkIdent;
    return code;
}

bool TIbParser::SkipComment() {
    const char next = PeekChar();
    if (CurChar == '/' && next == '*') {
        const Integer opened = Line;
        NextChar();
        bool closed = false;
        while (!AtEnd() && !closed) {
            if (NextChar() == '*' && PeekChar() == '/') {
                NextChar();
                closed = true;
            }
        }
        // A comment left open takes the rest of the script with it: a master read so would drop everything.
        if (!closed)
            AddWarning((ScriptFile.empty() ? std::string("the script") : ScriptFile) +
                       " ends inside the comment opened on line " + plat::IntToStr(opened) +
                       "; nothing after it was read");
        return true;
    }
    if (CurChar == '-' && next == '-') {
        // Up to a CR followed by LF; the LF is consumed.
        while (!AtEnd()) {
            if (NextChar() == '\r' && PeekChar() == '\n') {
                NextChar();
                break;
            }
        }
        return true;
    }
    return false;
}

void TIbParser::ParseScript(const plat::TStringList& Lines, TObjs* AObjs) {
    // The collection first: progress goes through its structure, and after a relink the old one may be gone.
    Objs = AObjs;
    ErrorFound = false;
    // The lines are copied only when a header line is changed.
    plat::TStringList copy;
    const plat::TStringList* lines = &Lines;
    LineCount = Lines.Count();
    Line = 1;
    DoProgress();
    // A creation script's commented database header becomes a statement: on the first line, or on the line after
    // SET SQL DIALECT. Blank lines before either are passed over: the extract of Firebird 3 starts with one and
    // leaves one between them.
    auto uncomment = [&](Integer Index) {
        std::string text = plat::Trim(lines->Strings(Index));
        if (text.rfind("/* CREATE DATABASE", 0) != 0 || text.size() < 4 || text.compare(text.size() - 2, 2, "*/") != 0)
            return false;
        text = plat::Trim(text.substr(2, text.size() - 4));
        if (text.empty() || text.back() != ';') text += ';';
        if (lines != &copy) {
            copy.Assign(&Lines);
            lines = &copy;
        }
        copy.SetStrings(Index, text);
        return true;
    };
    auto filled = [&](Integer Index) {
        while (Index < lines->Count() && plat::Trim(lines->Strings(Index)).empty()) ++Index;
        return Index;
    };
    if (lines->Count() > 1) {
        const Integer first = filled(0);
        if (first < lines->Count() && !uncomment(first) &&
            plat::Trim(lines->Strings(first)).rfind("SET SQL DIALECT ", 0) == 0) {
            const Integer second = filled(first + 1);
            if (second < lines->Count()) uncomment(second);
        }
    }
    Source = lines->Text();
    AutoDDL = true;
    Term.clear();
    DoLogNextLine("Parse Script...");
    if (DecodeSource()) ParseText();
}

bool TIbParser::DecodeSource() {
    FTextSet = nullptr;
    const TScriptCharSet head = HeadCharSet(Source);
    FHeadSet = head.Name;
    if (head.Name.empty()) return true;
    const plat::TCharSet* set = plat::TCharSet::Find(head.Name);
    auto fail = [&](const TTextPlace& Place, const std::string& Text) {
        Line = Place.Line;
        Position = Place.Position;
        Error(Text);
        FStopped = true;
        return false;
    };
    if (!set) return fail(head.Place, "Character set not supported: " + head.Name + " (SET NAMES)");
    if (set->KeepsBytes()) return true;
    std::string text;
    std::size_t bad = 0;
    if (!set->Decode(Source, text, bad)) {
        const auto byte = static_cast<unsigned char>(Source[bad]);
        const char hex[] = {'0', 'x', "0123456789ABCDEF"[byte >> 4], "0123456789ABCDEF"[byte & 15], 0};
        return fail(PlaceOf(Source, bad), "Invalid byte " + std::string(hex) + " for character set " + set->Name());
    }
    Source = std::move(text);
    FTextSet = set;
    // The texts are UTF-8 now, as a live read gives them: the scripts written from them say so.
    if (Objs) Objs->TextCharSet = "UTF8";
    return true;
}

void TIbParser::ParseText() {
    StartText();
    Term = ";";
    FPrimaryKeys.clear();
    FGrants.clear();
    FWarned.clear();
    if (Objs) {
        // A parse into a collection that holds objects already finds them as the statements would.
        for (Integer i = 0; i < Objs->Ctr.Count(); ++i)
            if (auto* c = Objs->Ctr.ObjectAs<TCtrData>(i); c && c->Kind == ckPrimaryKey)
                FPrimaryKeys.emplace(Upper(c->TableName), c);
        for (Integer i = 0; i < Objs->Gnt.Count(); ++i)
            if (auto* g = Objs->Gnt.ObjectAs<TGntData>(i))
                FGrants.emplace(std::make_pair(Upper(g->ObjectName), Upper(g->Grantee)), g);
    }
    SafeNextToken();
    while (Token != tkEOF && !StopProcessing) {
        try {
            ParseStatement();
        } catch (const plat::Exception& e) {
            // A bad number (beyond 32 bits, or an exponent without a point): recorded, and the parse goes on.
            Error(e.Message);
            SafeNextToken();
        }
    }
}

void TIbParser::ParseStatement() {
    if (PassOverUnread()) return;
    switch (Token) {
    case ibk::Connect:
        ParseConnect();
        return;
    case ibk::Create:
        NextToken();
        ParseCreate();
        return;
    case ibk::Alter:
        NextToken();
        ParseAlter();
        return;
    case ibk::Declare:
        NextNeedToken(ibk::External);
        NextNeedToken(ibk::Function);
        ParseExternalFunction();
        return;
    case ibk::Grant:
        ParseGrant();
        return;
    case ibk::Set:
        ParseSet();
        return;
    case ibk::Commit:
        NextToken();
        if (Token == ibk::Work) NextToken();
        NeedToken(tkTerm);
        return;
    case ibk::Insert:
    case ibk::Update:
    case ibk::Delete:
    case ibk::Merge:
    case ibk::Execute:
        SkipDataStatement();
        return;
    case ibk::Describe:
        ParseDescribe();
        return;
    default:
        if (IsIdent("COMMENT")) {
            ParseComment();
            return;
        }
        Error("Missing: DDL-statement...");
        SafeNextToken();
        return;
    }
}

void TIbParser::ParseCreate() {
    if (Token == ibk::Or) {
        // CREATE OR ALTER, as the extract declares procedures (a stub body, the body later by ALTER PROCEDURE)
        // and as scripts meant to run twice write: read as CREATE.
        NextNeedToken(ibk::Alter);
        NextToken();
        if (Token != ibk::Procedure && Token != ibk::Trigger && Token != ibk::View && Token != ibk::Exception)
            return; // the next pass reports the word
    }
    if (IsWord(kw::Global, "GLOBAL")) {
        NextToken();
        if (!IsWord(kw::Temporary, "TEMPORARY")) Error("Missing: TEMPORARY");
        NextNeedToken(ibk::Table);
        ParseCreateTable(true);
        return;
    }
    switch (Token) {
    case ibk::Database:
        ParseConnect();
        return;
    case ibk::Domain:
        ParseDomain();
        return;
    case ibk::Table:
        ParseCreateTable();
        return;
    case ibk::Unique:
    case ibk::Asc:
    case ibk::Desc:
    case ibk::Index:
        ParseCreateIndex();
        return;
    case ibk::Generator:
        ParseGenerator();
        return;
    case ibk::Exception:
        ParseException();
        return;
    case ibk::Procedure:
        ParseProcedure(ibk::Create);
        return;
    case ibk::Trigger:
        ParseTrigger(ibk::Create);
        return;
    case ibk::View:
        ParseView();
        return;
    case ibk::Role:
        ParseRole();
        return;
    default:
        return; // the next pass reports the word
    }
}

void TIbParser::ParseAlter() {
    switch (Token) {
    case ibk::Table:
        ParseAlterTable();
        return;
    case ibk::Index:
        ParseAlterIndex();
        return;
    case ibk::Procedure:
        ParseProcedure(ibk::Alter);
        return;
    case ibk::Trigger:
        ParseTrigger(ibk::Alter);
        return;
    case ibk::Domain:
        ParseAlterDomain();
        return;
    default:
        return;
    }
}

void TIbParser::ParseConnect() {
    NextToken();
    CheckToken(tkString);
    if (Token == tkString && Objs) Objs->DatabaseName = Undoubled(StrValue, QuoteChar);
    DoLogNextLine("Database connect: " + (Token == tkString ? StrValue : std::string()));
    NextToken();
    auto literal = [&](std::string TObjs::*Field) {
        NextToken();
        if (Token == tkString) {
            if (Objs) Objs->*Field = Undoubled(StrValue, QuoteChar);
            NextToken();
        }
    };
    while (Token != tkTerm && Token != tkEOF) {
        switch (Token) {
        case ibk::User:
            literal(&TObjs::UserName);
            break;
        case ibk::Password:
            literal(&TObjs::Password);
            break;
        case ibk::Role:
            literal(&TObjs::RoleName);
            break;
        case ibk::PageSize:
            NextToken();
            if (Token == tkEqual) NextToken();
            if (Token == tkInteger) {
                if (Objs) Objs->PageSize = Int32Value();
                NextToken();
            }
            break;
        case ibk::Default:
            NextToken();
            if (Token == ibk::Char) NextToken();
            if (Token == ibk::Set) NextToken();
            if (IsWordToken()) {
                if (Objs) Objs->DbCharSet = Upper(Ident);
                NextToken();
            }
            break;
        default:
            NextToken();
            break;
        }
    }
    if (Token == tkTerm) NextToken();
}

void TIbParser::ParseGenerator() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto* generator = AddNamed<TGnrData>(&TObjs::Gnr, name);
    NextToken();
    // START WITH n INCREMENT m, as the extract declares a generator: n is the value SET GENERATOR would give; the
    // step is not kept.
    if (IsIdent("START")) {
        NextNeedToken(ibk::With);
        NextToken();
        plat::Int64 value = 0;
        if (ReadSignedInteger(value) && generator) generator->Value = value;
    }
    plat::Int64 step = 1;
    if (IsIdent("INCREMENT")) {
        NextToken();
        if (Token == ibk::By) NextToken();
        ReadSignedInteger(step);
    }
    // A live read names them too: a sequence made from the model starts at 0 and steps by 1.
    const plat::Int64 start = generator ? generator->Value : 0;
    if (start != 0 || step != 1)
        WarnOnce("Sequence options not read: " + name + (start != 0 ? " START WITH " + plat::IntToStr(start) : "") +
                 (step != 1 ? " INCREMENT BY " + plat::IntToStr(step) : ""));
    DoLogNextLine("Generator: " + name);
    NeedToken(tkTerm);
}

bool TIbParser::ReadSignedInteger(plat::Int64& Value) {
    bool negative = false;
    if (Token == tkMinus || Token == tkPlus) {
        negative = Token == tkMinus;
        NextToken();
    }
    CheckToken(tkInteger);
    const bool found = Token == tkInteger;
    if (found) Value = negative ? -Int64Value : Int64Value;
    NextToken();
    return found;
}

void TIbParser::ParseException() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto exception = std::make_unique<TExcData>(Objs);
    exception->ObjName = name;
    exception->Line = Line;
    NextToken();
    exception->Message = ParseMessage();
    if (Objs) Objs->AddObj(Objs->Exc, name, exception.release());
    NextToken();
    DoLogNextLine("Exception: " + name);
    NeedToken(tkTerm);
}

std::string TIbParser::ParseMessage() {
    // x'…', as the tool writes a message whose bytes are not UTF-8: the bytes themselves.
    if (Token == tkIdent && Ident == "X") {
        NextToken();
        CheckToken(tkString);
        if (Token != tkString) return {};
        std::string bytes;
        const std::string& digits = StrValue;
        auto value = [](char C) {
            const char c = plat::UpCase(C);
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
            const int high = value(digits[i]), low = value(digits[i + 1]);
            if (high < 0 || low < 0) break;
            bytes += static_cast<char>(high * 16 + low);
        }
        if (bytes.size() * 2 != digits.size()) Error("Invalid hexadecimal string: x'" + digits + "'");
        return bytes;
    }
    CheckToken(tkString);
    if (Token != tkString) return {};
    // The server keeps a message in no character set: a connection of the script's set stores its bytes.
    return InCharSet(FTextSet, Undoubled(StrValue, QuoteChar));
}

void TIbParser::ParseSet() {
    NextToken();
    switch (Token) {
    case ibk::Generator: {
        NextToken();
        const std::string name = ReadQuotedName();
        NextNeedToken(ibk::To);
        NextToken();
        DoLogNextLine("Generator: " + name);
        plat::Int64 value = 0;
        if (ReadSignedInteger(value) && Objs)
            if (TGnrData* generator = Objs->FindGenerator(name)) generator->Value = value;
        NeedToken(tkTerm);
        return;
    }
    case ibk::Names:
        NextToken();
        if (IsWordToken()) ParseSetNames(Upper(Ident));
        NextNeedToken(tkTerm);
        NextToken();
        return;
    case ibk::AutoDDL:
        NextToken();
        if (Token == ibk::On)
            AutoDDL = true;
        else if (Token == ibk::Off)
            AutoDDL = false;
        else
            Error("Missing: ON/OFF in \"SET AUTODDL...\"");
        NextNeedToken(tkTerm);
        NextToken();
        return;
    case ibk::Term:
        ParseSetTerm();
        return;
    default:
        break;
    }
    if (Token == tkIdent && Ident == "SQL") {
        NextToken();
        if (Token == ibk::Dialect) {
            NextToken();
            if (Token == tkInteger && Objs) Objs->SqlDialect = Int32Value();
            NextNeedToken(tkTerm);
            NextToken();
            return;
        }
    }
    SkipToTerm();
}

void TIbParser::ParseSetNames(const std::string& Name) {
    // The text was read in the head's set before the parse: a later SET NAMES cannot change how it was read.
    const plat::TCharSet* head = plat::TCharSet::Find(FHeadSet.empty() ? std::string("NONE") : FHeadSet);
    if (plat::TCharSet::Find(Name) != head) {
        Error("SET NAMES " + Name + " after the script's text was read as " + (FHeadSet.empty() ? "NONE" : FHeadSet) +
              ": one script has one character set, named by the SET NAMES at its head");
        return;
    }
    // The set the script's texts are written in; the database's default comes from CREATE DATABASE.
    if (Objs && !FTextSet) Objs->TextCharSet = Name;
}

void TIbParser::ParseSetTerm() {
    while (!AtEnd() && (PeekChar() == ' ' || PeekChar() == '\t' || PeekChar() == '\r' || PeekChar() == '\n'))
        NextChar();
    std::string text;
    while (!AtEnd()) {
        const char c = PeekChar();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || (!Term.empty() && c == Term[0])) break;
        text += NextChar();
    }
    // An empty terminator would match at every character.
    if (text.empty()) Error("Missing: " + TokenName(tkTerm) + ".");
    NextNeedToken(tkTerm);
    if (!text.empty()) {
        Term = text;
        if (Objs) Objs->TermString = text;
    }
    NextToken();
}

void TIbParser::ParseDescribe() {
    NextToken();
    TDbObj* target = nullptr;
    const Byte kind = Token;
    auto name = [&] {
        NextToken();
        std::string text = ReadQuotedName();
        NextToken();
        return text;
    };
    for (const auto& entry : DescribedKinds) {
        if (entry.first != kind) continue;
        FinishDescribe(DescribedObject(kind, name()));
        return;
    }
    switch (kind) {
    case ibk::Field: {
        const std::string field = name();
        CheckToken(ibk::Table);
        const std::string table = name();
        target = Objs ? Objs->FindTableField(table, field) : nullptr;
        break;
    }
    case ibk::Parameter: {
        const std::string param = name();
        CheckToken(ibk::Procedure);
        target = ProcedureParameter(Objs ? Objs->FindProcedure(name()) : nullptr, param);
        break;
    }
    default:
        Error("Description for unknown object: " + TokenName(kind));
        SkipToTerm();
        return;
    }
    FinishDescribe(target);
}

void TIbParser::FinishDescribe(TDbObj* Target, std::string* Text) {
    CheckToken(tkString);
    if (Token == tkString) {
        // The literal's text: a run of quotes in it keeps half its length, as the server stores it.
        if (Target) Target->Description = Undoubled(StrValue, QuoteChar);
        if (Text) *Text = Undoubled(StrValue, QuoteChar);
        NextToken();
    }
    NeedToken(tkTerm);
}

TDbObj* TIbParser::NamedObject(plat::TStringList TObjs::*List, const std::string& Name) const {
    Integer i = -1;
    return Objs && (Objs->*List).Find(Name, i) ? dynamic_cast<TDbObj*>((Objs->*List).Objects(i)) : nullptr;
}

TDbObj* TIbParser::DescribedObject(Byte Kind, const std::string& Name) const {
    if (!Objs) return nullptr;
    for (const auto& [word, list] : DescribedKinds) {
        Integer i = -1;
        if (word == Kind && (Objs->*list).Find(Name, i)) return dynamic_cast<TDbObj*>((Objs->*list).Objects(i));
    }
    return nullptr;
}

TDbObj* TIbParser::ProcedureParameter(TPrcData* Procedure, const std::string& Name) {
    if (!Procedure) return nullptr;
    if (Integer i = Procedure->InParams.IndexOf(Name); i >= 0) return Procedure->InParam(i);
    if (Integer i = Procedure->OutParams.IndexOf(Name); i >= 0) return Procedure->OutParam(i);
    return nullptr;
}

void TIbParser::ParseComment() {
    NextNeedToken(ibk::On);
    NextToken();
    TDbObj* target = nullptr;
    // The database's description, which is no object's.
    std::string* database = nullptr;
    // A description of a kind the model holds none of.
    std::string unread;
    if (!ParseCommentTarget(target, database, unread)) return;
    NeedToken(ibk::Is);
    if (Token == ibk::Null) {
        // IS NULL, like IS '', takes the description away.
        if (target) target->Description.clear();
        if (database) database->clear();
        NextToken();
        NeedToken(tkTerm);
        return;
    }
    if (!unread.empty() && Token == tkString && !StrValue.empty()) WarnOnce("Description not read: " + unread);
    FinishDescribe(target, database);
}

bool TIbParser::ParseCommentTarget(TDbObj*& Target, std::string*& Database, std::string& Unread) {
    auto name = [&] {
        std::string text = ReadQuotedName();
        NextToken();
        return text;
    };
    // Owner.Name, as COLUMN and PARAMETER name theirs.
    auto member = [&](std::string& Owner) {
        Owner = name();
        NeedToken(tkDot);
        return name();
    };
    std::string owner;
    switch (Token) {
    case ibk::Database:
        NextToken();
        Database = Objs ? &Objs->DbDescription : nullptr;
        break;
    case ibk::Domain:
    case ibk::Table:
    case ibk::View:
    case ibk::Trigger:
    case ibk::Exception:
    case ibk::Index: {
        const Byte kind = Token;
        NextToken();
        Target = DescribedObject(kind, name());
        break;
    }
    case ibk::Procedure:
        NextToken();
        if (Token != ibk::Parameter) {
            Target = DescribedObject(ibk::Procedure, name());
            break;
        }
        [[fallthrough]];
    case ibk::Parameter: {
        NextToken();
        const std::string parameter = member(owner);
        Target = ProcedureParameter(Objs ? Objs->FindProcedure(owner) : nullptr, parameter);
        break;
    }
    case ibk::External:
        NextNeedToken(ibk::Function);
        [[fallthrough]];
    case ibk::Function:
        NextToken();
        Target = DescribedObject(ibk::Function, name());
        break;
    case ibk::Char:
        // CHARACTER SET: a kind whose descriptions the model does not hold, as below.
        NextNeedToken(ibk::Set);
        NextToken();
        Unread = "CHARACTER SET " + name();
        break;
    case ibk::Generator:
        NextToken();
        Target = NamedObject(&TObjs::Gnr, name());
        break;
    case ibk::Role:
        NextToken();
        Target = NamedObject(&TObjs::Rol, name());
        break;
    default:
        if (IsIdent("COLUMN")) {
            NextToken();
            const std::string column = member(owner);
            Target = Objs ? Objs->FindTableField(owner, column) : nullptr;
            if (TViwData* view = !Target && Objs ? Objs->FindView(owner) : nullptr) Target = view->FindColumn(column);
        } else if (IsIdent("SEQUENCE")) {
            NextToken();
            Target = NamedObject(&TObjs::Gnr, name());
        } else if (IsIdent("COLLATION") || IsIdent("FILTER") || IsIdent("PACKAGE")) {
            // A collation, filter or package is not read at all, and named so: its description goes with it.
            NextToken();
            name();
        } else {
            Error("Description for unknown object: " + (Token == tkIdent ? Ident : TokenName(Token)));
            SkipToTerm();
            return false;
        }
        break;
    }
    return true;
}

void TIbParser::SkipDataStatement() {
    if (Token == ibk::Execute) {
        NextToken();
        if (!IsIdent("BLOCK")) {
            Error("Missing: DDL-statement...");
            return;
        }
    }
    SkipToTerm();
}

} // namespace varenta
