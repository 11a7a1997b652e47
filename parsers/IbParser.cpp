// The InterBase/Firebird DDL reader: the statement dispatcher and one routine per statement form.
#include "parsers/IbParser.h"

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

using plat::Byte;
using plat::Integer;
using plat::UpperCase;

// Words of the table that only the table and parameter declarations test.
namespace kw {
inline constexpr Byte Global = 93, Temporary = 94, Rows = 127, Preserve = 128, Of = 178;
} // namespace kw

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

std::string Upper(const std::string& S) {
    return UpperCase(S);
}

// The type words and the field type each declares, with what follows the word: nothing, PRECISION, a length and a
// character set, a precision and scale, or a blob's segment size and sub-type.
struct TTypeWord {
    enum TForm { Plain, Precision, Text, Scaled, Blob };
    Byte Word;
    Byte Code;
    TForm Form;
};
constexpr TTypeWord TypeWords[] = {
    {ibk::Integer, ftcInteger, TTypeWord::Plain},
    {ibk::Float, ftcFloat, TTypeWord::Plain},
    {ibk::Double, ftcDoublePrecision, TTypeWord::Precision},
    {ibk::SmallInt, ftcSmallInt, TTypeWord::Plain},
    {ibk::Char, ftcChar, TTypeWord::Text},
    {ibk::VarChar, ftcVarChar, TTypeWord::Text},
    {ibk::CString, ftcCString, TTypeWord::Text},
    {ibk::Date, ftcDate, TTypeWord::Plain},
    {ibk::Time, ftcTime, TTypeWord::Plain},
    {ibk::TimeStamp, ftcTimeStamp, TTypeWord::Plain},
    {ibk::Decimal, ftcDecimal, TTypeWord::Scaled},
    {ibk::Numeric, ftcNumeric, TTypeWord::Scaled},
    {ibk::BigInt, ftcBigInt, TTypeWord::Plain},
    {ibk::Boolean, ftcBoolean, TTypeWord::Plain},
    {ibk::Blob, ftcBlob, TTypeWord::Blob},
};

// The segment length the server gives a blob declared without one.
constexpr Integer DefaultBlobSegmentSize = 80;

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
    return name.empty() ? "<??"
                          "?>"
                        : name;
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
    case ibk::Alter:
        NextToken();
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

template <class T> T* TIbParser::AddNamed(plat::TStringList TObjs::*List, const std::string& Name) {
    if (!Objs) return nullptr;
    auto* obj = new T(Objs);
    obj->ObjName = Name;
    obj->Line = Line;
    Objs->AddObj(Objs->*List, Name, obj);
    return obj;
}

void TIbParser::ParseDomain() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto* domain = AddNamed<TDmnData>(&TObjs::Dmn, name);
    NextToken();
    if (Token == ibk::As) NextToken();
    if (domain) {
        try {
            ParseFieldType(*domain->FieldData);
        } catch (const plat::Exception& e) {
            Error(e.Message);
            SafeNextToken();
        }
    }
    DoLogNextLine("Domain: " + name);
    NeedToken(tkTerm);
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

void TIbParser::ParseRole() {
    NextToken();
    const std::string name = ReadQuotedName();
    AddNamed<TRolData>(&TObjs::Rol, name);
    NextNeedToken(tkTerm);
    NextToken();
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
    TDbObj* target = nullptr;
    // The database's description, which is no object's.
    std::string* database = nullptr;
    std::string owner;
    // A description of a kind the model holds none of.
    std::string unread;
    switch (Token) {
    case ibk::Database:
        NextToken();
        database = Objs ? &Objs->DbDescription : nullptr;
        break;
    case ibk::Domain:
    case ibk::Table:
    case ibk::View:
    case ibk::Trigger:
    case ibk::Exception:
    case ibk::Index: {
        const Byte kind = Token;
        NextToken();
        target = DescribedObject(kind, name());
        break;
    }
    case ibk::Procedure:
        NextToken();
        if (Token != ibk::Parameter) {
            target = DescribedObject(ibk::Procedure, name());
            break;
        }
        [[fallthrough]];
    case ibk::Parameter: {
        NextToken();
        const std::string parameter = member(owner);
        target = ProcedureParameter(Objs ? Objs->FindProcedure(owner) : nullptr, parameter);
        break;
    }
    case ibk::External:
        NextNeedToken(ibk::Function);
        [[fallthrough]];
    case ibk::Function:
        NextToken();
        target = DescribedObject(ibk::Function, name());
        break;
    case ibk::Char:
        // CHARACTER SET: a kind whose descriptions the model does not hold, as below.
        NextNeedToken(ibk::Set);
        NextToken();
        unread = "CHARACTER SET " + name();
        break;
    case ibk::Generator:
        NextToken();
        target = NamedObject(&TObjs::Gnr, name());
        break;
    case ibk::Role:
        NextToken();
        target = NamedObject(&TObjs::Rol, name());
        break;
    default:
        if (IsIdent("COLUMN")) {
            NextToken();
            const std::string column = member(owner);
            target = Objs ? Objs->FindTableField(owner, column) : nullptr;
            if (TViwData* view = !target && Objs ? Objs->FindView(owner) : nullptr) target = view->FindColumn(column);
        } else if (IsIdent("SEQUENCE")) {
            NextToken();
            target = NamedObject(&TObjs::Gnr, name());
        } else if (IsIdent("COLLATION") || IsIdent("FILTER") || IsIdent("PACKAGE")) {
            // A collation, filter or package is not read at all, and named so: its description goes with it.
            NextToken();
            name();
        } else {
            Error("Description for unknown object: " + (Token == tkIdent ? Ident : TokenName(Token)));
            SkipToTerm();
            return;
        }
        break;
    }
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

bool TIbParser::ParseTypeWord(TFldData& Field, bool AcceptCString) {
    const auto* type = std::find_if(std::begin(TypeWords), std::end(TypeWords),
                                    [&](const TTypeWord& Entry) { return Entry.Word == Token; });
    if (type == std::end(TypeWords) || (Token == ibk::CString && !AcceptCString)) return false;
    Field.FieldType = type->Code;
    switch (type->Form) {
    case TTypeWord::Plain:
        NextToken();
        break;
    case TTypeWord::Precision:
        NextToken();
        NeedToken(ibk::Precision);
        break;
    case TTypeWord::Text:
        NextToken();
        // CHAR alone is CHAR(1).
        if (Token != tkLParen && type->Code == ftcChar) {
            Field.Length = Field.FieldSize = 1;
        } else {
            CheckToken(tkLParen);
            NextNeedToken(tkInteger);
            if (Token == tkInteger) {
                Field.Length = Int32Value();
                Field.FieldSize = Field.Length;
            }
            NextNeedToken(tkRParen);
            NextToken();
        }
        // An array's dimensions come before its CHARACTER SET.
        ParseDimensions(Field);
        ParseCharSet(Field);
        break;
    case TTypeWord::Scaled:
        ParseSizeScale(Field);
        break;
    case TTypeWord::Blob:
        NextToken();
        ParseBlobType(Field);
        break;
    }
    ParseDimensions(Field);
    return true;
}

void TIbParser::ParseDimensions(TFldData& Field) {
    if (Token != tkLBracket) return;
    // A bound is 32 bits; the extract prints a negative one unsigned ("4294967295" for -1).
    auto bound = [&](Integer& Value) {
        plat::Int64 read = 0;
        if (!ReadSignedInteger(read)) return false;
        if (read >= 0x80000000LL && read <= 0xFFFFFFFFLL) read -= 0x100000000LL;
        if (read < INT32_MIN || read > INT32_MAX) {
            Error("Array bound out of range: " + plat::IntToStr(read));
            return false;
        }
        Value = static_cast<Integer>(read);
        return true;
    };
    std::vector<TArrayBound> bounds;
    NextToken();
    // Each turn reads a dimension and its comma, or ends: the loop ends with the input.
    for (;;) {
        Integer first = 0;
        if (!bound(first)) break;
        TArrayBound dimension{1, first};
        if (Token == tkColon) {
            NextToken();
            Integer upper = 0;
            if (!bound(upper)) break;
            dimension = {first, upper};
        }
        bounds.push_back(dimension);
        if (Token != tkComma) break;
        NextToken();
    }
    NeedToken(tkRBracket);
    Field.Dimensions = ArrayDimensionsText(bounds);
}

std::string TIbParser::ScanCheckCondition() {
    std::string text;
    // A comment at the scanner, appended whole; false when none starts there.
    auto comment = [&] {
        const auto at = static_cast<std::size_t>(ScanIndex - 1);
        const char next = at + 1 < Source.size() ? Source[at + 1] : '\0';
        std::size_t stop = 0;
        if (Source[at] == '/' && next == '*') {
            const std::size_t end = Source.find("*/", at + 2);
            stop = end == std::string::npos ? Source.size() : end + 2;
        } else if (Source[at] == '-' && next == '-') {
            const std::size_t end = Source.find('\n', at + 2);
            stop = end == std::string::npos ? Source.size() : end;
        } else {
            return false;
        }
        while (!AtEnd() && static_cast<std::size_t>(ScanIndex - 1) < stop) text += NextChar();
        return true;
    };
    // Blanks and comments, appended; each turn takes at least one character.
    auto blanksAndComments = [&] {
        while (!AtEnd() && (static_cast<unsigned char>(PeekChar()) <= ' ' || comment()))
            if (static_cast<unsigned char>(PeekChar()) <= ' ') text += NextChar();
    };
    blanksAndComments();
    if (AtEnd() || PeekChar() != '(') return IsqlLineBreaks(plat::Trim(text));
    // The parenthesised condition, a parenthesis inside a literal or a comment not counted; each turn takes a
    // character, a literal or a comment, so the loop ends with the text.
    Integer depth = 0;
    while (!AtEnd()) {
        if (comment()) continue;
        const char c = NextChar();
        text += c;
        if (c == '\'' || c == '"') {
            text += ScanString();
            if (CurChar == c) text += c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        }
    }
    blanksAndComments();
    return IsqlLineBreaks(plat::Trim(text));
}

void TIbParser::ParseCharSet(TFldData& Field) {
    if (Token == ibk::Char) {
        NextNeedToken(ibk::Set);
        NextToken();
        Field.CharSet = Upper(Ident);
        NextToken();
    } else if (Objs) {
        Field.CharSet = Objs->DbCharSet;
    }
}

void TIbParser::ParseBlobType(TFldData& Field) {
    auto subType = [&] {
        bool negative = false;
        if (Token == tkMinus || Token == tkPlus) {
            negative = Token == tkMinus;
            NextToken();
        }
        if (Token == tkIdent && (Ident == "TEXT" || Ident == "BLR")) {
            Field.SubType = Ident == "TEXT" ? 1 : 2;
        } else {
            CheckToken(tkInteger);
            if (Token == tkInteger) Field.SubType = negative ? -Int32Value() : Int32Value();
        }
        if (Field.SubType == 1) Field.SubTypeName = "TEXT";
        if (Field.SubType == 2) Field.SubTypeName = "BLR";
        NextToken();
    };
    // Undeclared, the server stores a segment length of 80; the live reader reads that back.
    Field.SegmentSize = DefaultBlobSegmentSize;
    if (Token == tkLParen) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) Field.SegmentSize = Int32Value();
        NextToken();
        if (Token == tkComma) {
            NextToken();
            subType();
        }
        NeedToken(tkRParen);
    } else {
        if (Token == ibk::SubType) {
            NextToken();
            subType();
        }
        if (Token == ibk::Segment) {
            NextNeedToken(ibk::Size);
            NextNeedToken(tkInteger);
            if (Token == tkInteger) Field.SegmentSize = Int32Value();
            NextToken();
        }
    }
    if (Field.SubType == 1) ParseCharSet(Field);
}

void TIbParser::ParseDomainRef(TFldData& Field, const std::string& Name, TTblData* Table) {
    Field.FieldType = ftcDomain;
    Integer i = -1;
    if (Objs && Objs->Dmn.Find(Name, i)) {
        Field.DomainIndex = i;
        Field.DomainName = Objs->Dmn.Strings(i);
        if (Table) AddDepend(Table, Objs->Dmn.ObjectAs<TDmnData>(i), Field.ObjName);
    } else {
        Error("? DOMAIN field type. Domain not define...");
    }
}

void TIbParser::ParseFieldType(TFldData& Field) {
    if (!ParseTypeWord(Field, true) && Token != tkString && IsNameToken()) {
        ParseDomainRef(Field, ReadQuotedName(), nullptr);
        NextToken();
    }
    ParseAttributes(Field);
}

std::string TIbParser::ParseDefault() {
    std::string result;
    switch (Token) {
    case tkMinus:
    case tkPlus: {
        const std::string sign = Token == tkMinus ? "-" : "+";
        NextToken();
        if (Token == tkInteger || Token == tkFloat)
            result = (sign == "-" ? "-" : "") + (Token == tkInteger ? plat::IntToStr(Int64Value) : StrValue);
        else
            Error("DEFAUT " + sign + TokenValueText() + " error...");
        break;
    }
    case tkString:
        result = std::string(1, QuoteChar) + StrValue + QuoteChar;
        break;
    case tkFloat:
        result = StrValue;
        break;
    case tkInteger:
        result = plat::IntToStr(Int64Value);
        break;
    case tkIdent:
        result = Upper(Ident);
        break;
    case ibk::User:
    case ibk::Null:
    case 91:  // TRUE
    case 92:  // FALSE
    case 227: // CURRENT_USER
    case 228: // CURRENT_ROLE
    case 229: // CURRENT_TIME
    case 230: // CURRENT_DATE
    case 231: // CURRENT_TIMESTAMP
    case 232: // CURRENT_CONNECTION, CURRENT_TRANSACTION
        result = Ident;
        break;
    default:
        Error("DEFAUT " + TokenValueText() + " error...");
        break;
    }
    const bool precision = Token == ibk::CurrentTime || Token == ibk::CurrentTimeStamp;
    NextToken();
    if (precision && Token == tkLParen) {
        // CURRENT_TIMESTAMP(p), kept as written: the server stores the precision with the default.
        NextNeedToken(tkInteger);
        if (Token == tkInteger) result += "(" + plat::IntToStr(Int32Value()) + ")";
        NextNeedToken(tkRParen);
        NextToken();
    }
    return result;
}

void TIbParser::ParseAttributes(TFldData& Field) {
    for (;;) {
        switch (Token) {
        case ibk::Default: {
            NextToken();
            Field.DefaultValue = ParseDefault();
            // The domain's own default, written again on a column, is no default of the column. A parameter takes
            // none from its domain, so its own stays.
            if (TDmnData* domain = Field.FieldType == ftcDomain && Field.PrcName.empty() ? Field.Domain() : nullptr) {
                std::string own = domain->FieldData->DefaultValue;
                if (own.size() >= 2 && own.front() == '"' && own.back() == '"') own = own.substr(1, own.size() - 2);
                if (own == Field.DefaultValue) Field.DefaultValue.clear();
            }
            break;
        }
        case ibk::Not:
            NextNeedToken(ibk::Null);
            Field.Nullable = false;
            NextToken();
            break;
        case ibk::Check:
            if (!Field.TblName.empty() && Field.PrcName.empty()) {
                // The server keeps a column's CHECK as a check constraint of its table, which is how a live read
                // and isql-fb's extract give it.
                std::unique_ptr<TCtrData> key = NewConstraint(Field.TblName);
                ParseCheckClause(*key);
                AddDepend(key.get(), Objs ? Objs->FindTable(Field.TblName) : nullptr, {});
                AddConstraint(key.release());
                break;
            }
            Field.Check = ScanCheckCondition();
            NextToken();
            break;
        case ibk::Collate:
            NextToken();
            Field.Collation = Upper(Ident);
            // The set's default collation, or the domain's own, is what the field has without the clause; a live
            // read gives no collation for it either.
            if (Field.OwnCollation().empty()) Field.Collation.clear();
            NextToken();
            break;
        case ibk::Primary:
        case ibk::Unique: {
            const bool primary = Token == ibk::Primary;
            // Only a table's column has a UNIQUE of its own; elsewhere the word is left to the caller to report.
            if (!primary && Field.TblName.empty()) return;
            if (primary) NextNeedToken(ibk::Key);
            auto* key = new TCtrData(Objs);
            key->Kind = primary ? ckPrimaryKey : ckUnique;
            key->TableName = Field.TblName;
            key->Line = Line;
            key->KeyFields.AddObject(Field.ObjName, nullptr);
            // Firebird 3 makes the column of a primary key declared with it NOT NULL.
            if (primary && ServerVersion() >= st_FireBird_3x && !Field.TblName.empty()) Field.Nullable = false;
            TTblData* table = Objs ? Objs->FindTable(Field.TblName) : nullptr;
            AddDepend(key, table, {});
            AddConstraint(key);
            NextToken();
            break;
        }
        case ibk::By:
            NextToken();
            if (Token == ibk::Descriptor) Field.ByDescriptor = true;
            if (Token == ibk::Value) Field.ByValue = true;
            NextToken();
            break;
        default:
            if (IsIdent("GENERATED") && ParseIdentity(Field)) break;
            return;
        }
    }
}

bool TIbParser::AddConstraint(TCtrData* Constraint) {
    if (!Objs) {
        delete Constraint;
        return false;
    }
    const bool added = Objs->AddObj(Objs->Ctr, DefinitionText(*Constraint, true), Constraint);
    if (added && Constraint->Kind == ckPrimaryKey) FPrimaryKeys.emplace(Upper(Constraint->TableName), Constraint);
    return added;
}

TCtrData* TIbParser::PrimaryKeyOf(const std::string& TableName) const {
    auto it = FPrimaryKeys.find(Upper(TableName));
    return it == FPrimaryKeys.end() ? nullptr : it->second;
}

void TIbParser::SetConstraintName(TCtrData& Constraint, const std::string& Name) {
    Constraint.ObjName = Name;
    if (Upper(Name).rfind("INTEG_", 0) == 0)
        Constraint.GeneratedName = Name;
    else
        Constraint.ConstraintName = Name;
}

void TIbParser::ParseNameList(plat::TStringList& List, TDbObj* Obj, TDbObj* OnObj) {
    NeedToken(tkLParen);
    while (IsNameToken()) {
        const std::string name = ReadQuotedName();
        auto* field = new TFldData(Objs);
        field->ObjName = name;
        List.AddObject(name, field);
        if (Obj && OnObj) AddDepend(Obj, OnObj, name);
        NextToken();
        if (Token != tkComma) break;
        NextToken();
    }
    NeedToken(tkRParen);
}

bool TIbParser::NextIsOf() {
    const TScanState state = SaveState();
    NextToken();
    const bool of = IsWord(kw::Of, "OF");
    RestoreState(state);
    return of;
}

void TIbParser::ParseTypeOf(TFldData& Field, TPrcData& Procedure) {
    NextToken();
    NextToken();
    if (IsIdent("COLUMN")) {
        NextToken();
        const std::string table = ReadQuotedName();
        NextNeedToken(tkDot);
        NextToken();
        const std::string column = ReadQuotedName();
        NextToken();
        TTblData* found = Objs ? Objs->FindTable(table) : nullptr;
        Field.TypeOfRelation = found ? found->ObjName : table;
        TFldData* source = found ? found->FindField(column) : nullptr;
        if (Objs && !source) Error("Column not defined: " + table + "." + column + " (for TYPE OF COLUMN)");
        Field.TypeOfField = source ? source->ObjName : column;
        if (found) AddDepend(&Procedure, found, Field.TypeOfField);
        return;
    }
    if (!IsNameToken()) {
        Error("Missing: domain name after TYPE OF");
        return;
    }
    ParseDomainRef(Field, ReadQuotedName(), nullptr);
    Field.TypeOf = true;
    NextToken();
}

std::unique_ptr<TFldData> TIbParser::ParseColumn(TTblData* Table, TPrcData* Procedure) {
    auto field = std::make_unique<TFldData>(Objs);
    field->ObjName = ReadQuotedName();
    field->Line = Line;
    if (Table) field->TblName = Table->ObjName;
    if (Procedure) field->PrcName = Procedure->ObjName;
    NextToken();
    auto computed = [&] {
        NextToken();
        if (Token == ibk::By) NextToken();
        field->ComputedSource = ParseBody(field.get());
        NextToken();
    };
    if (Token == ibk::Computed) {
        computed();
    } else if (Token != ibk::CString && ParseTypeWord(*field, false)) {
        // A computed column with its type, as the extract declares every computed column.
        if (Token == ibk::Computed) {
            field->ComputedTyped = true;
            computed();
        }
    } else if (Procedure && IsWord(ibk::Type, "TYPE") && NextIsOf()) {
        ParseTypeOf(*field, *Procedure);
    } else if (Token != ibk::CString && IsNameToken()) {
        ParseDomainRef(*field, Token == tkString ? StrValue : ReadQuotedName(), Table);
        NextToken();
    }
    // A procedure keeps the domains of its parameters from being dropped.
    if (Procedure && field->FieldType == ftcDomain && Objs)
        AddDepend(Procedure, Objs->FindDomain(field->DomainName), {});
    ParseAttributes(*field);
    return field;
}

std::string TIbParser::ParseUsingIndex() {
    if (Token != ibk::Using) return {};
    std::string text = "USING ";
    NextToken();
    if (Token == ibk::Desc) {
        text += "DESC ";
        NextToken();
    } else if (Token == ibk::Asc) {
        NextToken();
    }
    NeedToken(ibk::Index);
    const std::string name = ReadQuotedName();
    TToolSettings* tool = Tool();
    text += "INDEX " + (tool ? tool->QuoteName(name) : name);
    NextToken();
    return text;
}

std::unique_ptr<TCtrData> TIbParser::NewConstraint(const std::string& TableName) {
    auto key = std::make_unique<TCtrData>(Objs);
    key->TableName = TableName;
    key->Line = Line;
    return key;
}

bool TIbParser::ParseConstraintClause(TCtrData& Key, TTblData* Table) {
    if (Token == ibk::Constraint) {
        NextToken();
        SetConstraintName(Key, ReadQuotedName());
        NextToken();
    }
    if (Token == ibk::Primary || Token == ibk::Unique) {
        const bool primary = Token == ibk::Primary;
        Key.Kind = primary ? ckPrimaryKey : ckUnique;
        if (primary) NextNeedToken(ibk::Key);
        NextToken();
        ParseNameList(Key.KeyFields, &Key, Table);
        Key.IndexClause = ParseUsingIndex();
        return true;
    }
    if (Token != ibk::Foreign) return false;
    Key.Kind = ckForeignKey;
    NextNeedToken(ibk::Key);
    NextToken();
    ParseNameList(Key.KeyFields, &Key, Table);
    NeedToken(ibk::References);
    Key.RefTableName = ReadQuotedName();
    TTblData* refTable = Objs ? Objs->FindTable(Key.RefTableName) : nullptr;
    NextToken();
    if (Token == tkLParen) ParseNameList(Key.RefFields, &Key, refTable);
    AddDepend(&Key, refTable, {});
    return true;
}

bool TIbParser::ParseTableColumn(TTblData* Table) {
    std::unique_ptr<TFldData> field = ParseColumn(Table);
    if (!Table) {
        // A computed expression may have recorded what it uses: the entries point at the field, which must live.
        if (Objs && field->UseOf.Count() > 0) Objs->Refused.AddObject(field->ObjName, field.release());
        return false;
    }
    // Appended after the others: its place is the end of the table.
    field->Position = Table->FieldCount();
    const std::string fieldName = field->ObjName;
    Table->Fields.AddObject(fieldName, field.release());
    return true;
}

void TIbParser::ParseCreateTable(bool Temporary) {
    NextToken();
    const std::string name = ReadQuotedName();
    DoLogNextLine("Table: " + name);
    auto* table = AddNamed<TTblData>(&TObjs::Tbl, name);
    // Without ON COMMIT a temporary table deletes its rows at commit.
    if (table && Temporary) {
        table->GlobalTemporary = true;
        table->OnCommit = ocDeleteRows;
    }
    NextToken();
    if (Token == ibk::External) {
        NextToken();
        if (Token == ibk::File) NextToken();
        if (Token == tkString && table) table->ExternalFile = Undoubled(StrValue, QuoteChar);
        NextToken();
    }
    NeedToken(tkLParen);
    for (;;) {
        if (IsNameToken()) {
            ParseTableColumn(table);
        } else if (Token == ibk::Primary || Token == ibk::Unique || Token == ibk::Constraint || Token == ibk::Check ||
                   Token == ibk::Foreign) {
            std::string logHead = Token == ibk::Constraint ? "Constraint: " : "";
            std::unique_ptr<TCtrData> key = NewConstraint(name);
            if (!ParseConstraintClause(*key, table)) {
                if (ParseCheckClause(*key)) {
                    if (logHead.empty()) logHead = "Check: ";
                } else {
                    // No constraint of a known kind: none is made, so no half-read key reaches the comparison.
                    Error("Missing: PRIMARY... or UNIQUE...");
                    key.reset();
                }
            } else if (key->Kind == ckForeignKey) {
                // The rules ON UPDATE / ON DELETE are read only by ALTER TABLE.
                key->IndexClause = ParseUsingIndex();
            } else if (key->Kind == ckPrimaryKey && table && ServerVersion() >= st_FireBird_3x) {
                // Firebird 3 makes the columns of a primary key declared inside CREATE TABLE NOT NULL.
                for (Integer k = 0; k < key->KeyFields.Count(); ++k)
                    if (TFldData* keyField = table->FindField(key->KeyFields[k])) keyField->Nullable = false;
            }
            if (key) {
                if (logHead.empty())
                    logHead = key->Kind == ckPrimaryKey   ? "Primary Key: "
                              : key->Kind == ckForeignKey ? "Foreign key 2: "
                                                          : "Unique: ";
                AddDepend(key.get(), table, {});
                TCtrData* added = key.release();
                AddConstraint(added);
                DoLogNextLine(logHead + DefinitionText(*added, false));
            }
        } else {
            break;
        }
        if (Token != tkComma) break;
        NextToken();
    }
    NeedToken(tkRParen);
    if (Temporary && Token == ibk::On) {
        NextNeedToken(ibk::Commit);
        NextToken();
        if (table && IsWord(kw::Preserve, "PRESERVE")) table->OnCommit = ocPreserveRows;
        if (!IsWord(kw::Preserve, "PRESERVE") && Token != ibk::Delete) Error("Missing: DELETE or PRESERVE");
        NextToken();
        if (!IsWord(kw::Rows, "ROWS")) Error("Missing: ROWS");
        NextToken();
    }
    NeedToken(tkTerm);
}

bool TIbParser::ParseCheckClause(TCtrData& Key) {
    if (Token != ibk::Check) return false;
    Key.Kind = ckCheck;
    Key.CheckText = ScanCheckCondition();
    NextToken();
    return true;
}

void TIbParser::ParseAlterIndex() {
    NextToken();
    const std::string name = ReadQuotedName();
    TIdxData* index = Objs ? Objs->FindIndex(name) : nullptr;
    if (!index) Error("Index not defined: " + name + " (for ALTER INDEX... declaration)");
    NextToken();
    if (Token == ibk::Active || Token == ibk::Inactive) {
        if (index) index->Active = Token == ibk::Active;
        NextToken();
    } else {
        Error("Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)");
    }
    if (index) DoLogNextLine("Alter index: " + DefinitionText(*index, false));
    NeedToken(tkTerm);
}

std::string TIbParser::ParenText() {
    if (Token != tkLParen) return ScanParenthesized();
    // The "(" is read already: the rest up to its partner.
    return ScanBalanced("(", 1);
}

void TIbParser::ParseCreateIndex() {
    bool unique = false, descending = false;
    while (Token == ibk::Unique || Token == ibk::Asc || Token == ibk::Desc) {
        if (Token == ibk::Unique) unique = true;
        if (Token == ibk::Desc) descending = true;
        NextToken();
    }
    if (Token != ibk::Index) {
        Error("Bad INDEX definition");
        SkipToTerm();
        return;
    }
    NextToken();
    const std::string name = ReadQuotedName();
    NextNeedToken(ibk::On);
    NextToken();
    const std::string tableName = ReadQuotedName();
    auto* index = AddNamed<TIdxData>(&TObjs::Idx, name);
    if (!index) {
        SkipToTerm();
        return;
    }
    index->Unique = unique;
    index->Descending = descending;
    index->TableName = tableName;
    TTblData* table = Objs->FindTable(tableName);
    AddDepend(index, table, {});
    NextToken();
    if (Token == ibk::Computed) {
        NextToken();
        if (Token == ibk::By) NextToken();
        index->ComputedBy = IsqlLineBreaks(ParenText());
        NextToken();
    } else {
        ParseNameList(index->Segments, index, table);
    }
    DoLogNextLine("Index: " + DefinitionText(*index, false));
    NeedToken(tkTerm);
}

void TIbParser::ParseForeignKeyRules(TCtrData& Constraint) {
    while (Token == ibk::On) {
        NextToken();
        plat::Byte* rule = nullptr;
        if (Token == ibk::Update)
            rule = &Constraint.OnUpdate;
        else if (Token == ibk::Delete)
            rule = &Constraint.OnDelete;
        else
            Error("Missing: UPDATE/DELETE");
        NextToken();
        plat::Byte action = faNone;
        if (Token == ibk::No) {
            NextNeedToken(ibk::Action);
        } else if (Token == ibk::Cascade) {
            action = faCascade;
        } else if (Token == ibk::Set) {
            NextToken();
            if (Token == ibk::Default)
                action = faSetDefault;
            else if (Token == ibk::Null)
                action = faSetNull;
            else
                Error("Missing: DEFAULT/NULL");
        }
        if (rule) *rule = action;
        NextToken();
    }
    Constraint.IndexClause = ParseUsingIndex();
    DoLogNextLine("Foreign key 1: " + DefinitionText(Constraint, false));
}

void TIbParser::ParseAlterTable() {
    NextToken();
    const std::string name = ReadQuotedName();
    TTblData* table = Objs ? Objs->FindTable(name) : nullptr;
    NextToken();
    while (Token != tkTerm && Token != tkEOF) {
        if (Token == ibk::Alter) {
            ParseAlterColumn(table);
            if (Token == tkComma) NextToken();
            continue;
        }
        if (Token != ibk::Add) {
            Error("Unknown symbol");
            NextToken();
            continue;
        }
        NextToken();
        if (IsNameToken()) {
            if (!ParseTableColumn(table)) Error("Column defined for Unknown table: " + name);
        } else {
            const bool named = Token == ibk::Constraint;
            std::unique_ptr<TCtrData> key = NewConstraint(name);
            std::string logHead;
            bool duplicate = false;
            if (!ParseConstraintClause(*key, table)) {
                if (ParseCheckClause(*key)) {
                    logHead = "Check: ";
                } else {
                    if (named) {
                        Error("Missing: PRIMARY... or UNIQUE...");
                    } else {
                        Error("Unknown symbol");
                        if (Token != tkTerm && Token != tkEOF) NextToken();
                    }
                    // No constraint of a known kind: none is made, so no half-read key reaches the comparison.
                    key.reset();
                }
            } else if (key->Kind == ckForeignKey) {
                ParseForeignKeyRules(*key);
                logHead = named ? "Foreign key 3: " : "Foreign key 2: ";
                if (Integer i = -1; Objs && Objs->Ctr.Find(DefinitionText(*key, true), i)) {
                    AddWarning("Duplicate Foreign Key:");
                    AddWarning(DefinitionText(*key, false));
                    AddWarning("");
                }
            } else if (key->Kind == ckUnique) {
                logHead = "Unique: ";
            } else {
                logHead = "Primary key: ";
                if (TCtrData* existing = PrimaryKeyOf(name)) {
                    duplicate = true;
                    if (named) {
                        AddWarning("Duplicate Primary Key, Table: " + name);
                        AddWarning(DefinitionText(*existing, false));
                        AddWarning(DefinitionText(*key, false));
                    } else {
                        TToolSettings* tool = Tool();
                        AddWarning("Duplicate Primary Key, Table: " + (tool ? tool->QuoteName(name) : name) +
                                   " (convert to Unique)");
                        AddWarning(DefinitionText(*existing, false));
                        AddWarning(DefinitionText(*key, false));
                        key->Kind = ckUnique;
                        AddWarning(DefinitionText(*key, false));
                    }
                    AddWarning("");
                } else if (!table) {
                    Error("Primary Key defined for Unknown table: " + name);
                }
            }
            if (!key) {
                if (Token == tkComma) NextToken();
                continue;
            }
            AddDepend(key.get(), table, {});
            TCtrData* made = key.release();
            if (duplicate) {
                // Not added; kept with the refused objects, since its dependencies name it.
                if (Objs)
                    Objs->Refused.AddObject(DefinitionText(*made, true), made);
                else
                    delete made;
            } else {
                AddConstraint(made);
            }
            if (!logHead.empty()) DoLogNextLine(logHead + DefinitionText(*made, false));
        }
        if (Token == tkComma) NextToken();
    }
    NeedToken(tkTerm);
}

void TIbParser::ParseAlterColumn(TTblData* Table) {
    NextToken();
    if (IsIdent("COLUMN")) NextToken();
    const std::string name = ReadQuotedName();
    NextToken();
    // Only the form the extract writes for a computed column; another ALTER is not read.
    if (Token != ibk::Type && !IsIdent("TYPE")) {
        Error("Unknown symbol");
        return;
    }
    NextToken();
    TFldData type(Objs);
    if (!ParseTypeWord(type, false) || Token != ibk::Computed) {
        Error("Unknown symbol");
        return;
    }
    NextToken();
    if (Token == ibk::By) NextToken();
    TFldData* field = Table ? Table->FindField(name) : nullptr;
    // What the expression uses is recorded on the column; without one the text is only read.
    const std::string source = field ? ParseBody(field) : TIbParser::ParseBody(&type);
    NextToken();
    if (!field) {
        Error("Column not defined: " + name + " (for ALTER TABLE... declaration)");
        return;
    }
    field->FieldType = type.FieldType;
    field->FieldSize = type.FieldSize;
    field->Length = type.Length;
    field->Precision = type.Precision;
    field->Scale = type.Scale;
    field->CharSet = type.CharSet;
    field->SubType = type.SubType;
    field->SubTypeName = type.SubTypeName;
    field->SegmentSize = type.SegmentSize;
    field->ComputedSource = source;
    field->ComputedTyped = true;
}

void TIbParser::ParseAlterDomain() {
    NextToken();
    const std::string name = ReadQuotedName();
    Integer i = -1;
    TDmnData* domain = Objs && Objs->Dmn.Find(name, i) ? Objs->Dmn.ObjectAs<TDmnData>(i) : nullptr;
    NextToken();
    if (!domain) {
        Error("Domain not defined: " + name + " (for ALTER DOMAIN... declaration)");
        SkipToTerm();
        return;
    }
    // The two forms the extract writes: every domain check comes as ADD CONSTRAINT CHECK, after the tables.
    TFldData& field = *domain->FieldData;
    if (Token == ibk::Add) {
        NextToken();
        if (Token == ibk::Constraint) NextToken();
        CheckToken(ibk::Check);
        if (Token == ibk::Check) {
            field.Check = ScanCheckCondition();
            NextToken();
        }
    } else if (Token == ibk::Set) {
        NextNeedToken(ibk::Default);
        NextToken();
        field.DefaultValue = ParseDefault();
    } else {
        Error("Unknown symbol");
        SkipToTerm();
        return;
    }
    DoLogNextLine("Domain: " + name);
    NeedToken(tkTerm);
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

std::unique_ptr<TFldData> TIbParser::ParseParameter(TPrcData& Procedure, bool Input) {
    std::unique_ptr<TFldData> param = ParseColumn(nullptr, &Procedure);
    // DEFAULT v is read with the attributes; = v comes last.
    if (Token == tkEqual) {
        NextToken();
        param->DefaultValue = ParseDefault();
    }
    if (!Input && !param->DefaultValue.empty())
        Error("Default of an output parameter: " + Procedure.ObjName + "." + param->ObjName);
    return param;
}

void TIbParser::ParseParams(TPrcData& Procedure) {
    auto list = [&](bool Input) {
        NeedToken(tkLParen);
        while (IsNameToken()) {
            std::unique_ptr<TFldData> param = ParseParameter(Procedure, Input);
            const std::string name = param->ObjName;
            (Input ? Procedure.InParams : Procedure.OutParams).AddObject(name, param.release());
            if (Token != tkComma) break;
            NextToken();
        }
        NeedToken(tkRParen);
    };
    if (Token == tkLParen) list(true);
    if (Token == ibk::Returns) {
        NextToken();
        list(false);
    }
    CheckToken(ibk::As);
}

void TIbParser::ParseProcedure(Byte Verb) {
    NextToken();
    const std::string name = ReadQuotedName();
    if (PassOverExternalRoutine("procedure", name)) return;
    TPrcData* procedure = nullptr;
    if (Verb == ibk::Create) {
        procedure = AddNamed<TPrcData>(&TObjs::Prc, name);
    } else {
        procedure = Objs ? Objs->FindProcedure(name) : nullptr;
        if (!procedure) Error("ALTER'ed procedure not CREATE");
    }
    NextToken();
    if (!procedure) {
        SkipToTerm();
        return;
    }
    procedure->Body.clear();
    DoLogNextLine("Procedure: " + name);
    procedure->ClearParams();
    ParseParams(*procedure);
    procedure->Body = ParseBody(procedure);
    NeedToken(tkTerm);
}

void TIbParser::ParseTrigger(Byte Verb) {
    NextToken();
    const std::string name = ReadQuotedName();
    NextToken();
    const bool alter = Verb == ibk::Alter;
    TTrgData* trigger = nullptr;
    if (alter) {
        trigger = Objs ? Objs->FindTrigger(name) : nullptr;
        if (!trigger) {
            Error("ALTER'ed trigger not found");
            SkipToTerm();
            return;
        }
    } else {
        if (!Objs) {
            SkipToTerm();
            return;
        }
        if (Token != ibk::For && PassOverTableLessTrigger(name)) return;
        if (PassOverExternalRoutine("trigger", name)) return;
        trigger = AddNamed<TTrgData>(&TObjs::Trg, name);
        if (Token == ibk::For) {
            NextToken();
            trigger->RelationName = ReadQuotedName();
            TDbObj* relation = Objs->FindTable(trigger->RelationName);
            if (!relation) relation = Objs->FindView(trigger->RelationName);
            AddDepend(trigger, relation, {});
            NextToken();
        } else {
            CheckToken(ibk::For);
        }
    }
    if (Token == ibk::Active || Token == ibk::Inactive) {
        trigger->Active = Token == ibk::Active;
        NextToken();
    }
    if (!alter) ParseTriggerEvents(*trigger);
    if (Token == ibk::Position) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) trigger->Position = Int32Value();
        NextToken();
    }
    // ALTER TRIGGER T INACTIVE, or POSITION n, changes only that; a body comes only after AS.
    if (alter && Token != ibk::As) {
        NeedToken(tkTerm);
        return;
    }
    DoLogNextLine("Trigger: " + name);
    CheckToken(ibk::As);
    trigger->Body = ParseBody(trigger);
    NeedToken(tkTerm);
}

void TIbParser::ParseTriggerEvents(TTrgData& Trigger) {
    Integer type = 0;
    if (Token == ibk::Before || Token == ibk::After) {
        Trigger.Timing = Token == ibk::Before ? ttBefore : ttAfter;
        type = Token == ibk::Before ? 0 : 1;
        NextToken();
    } else {
        Error("Missing: BEFORE / AFTER");
    }
    // The server takes at most three events; each adds its code at the next two bits.
    for (int event = 0;; ++event) {
        Integer code = 0;
        if (Token == ibk::Insert) {
            code = 1;
            Trigger.Events |= teInsert;
        } else if (Token == ibk::Update) {
            code = 2;
            Trigger.Events |= teUpdate;
        } else if (Token == ibk::Delete) {
            code = 3;
            Trigger.Events |= teDelete;
        }
        if (code == 0 || event >= 3) {
            Error("Missing: INSERT / UPDATE / DELETE");
            if (code != 0) NextToken();
            break;
        }
        type |= code << (1 + 2 * event);
        NextToken();
        if (Token != ibk::Or) break;
        NextToken();
    }
    Trigger.TriggerType = type - 1;
}

void TIbParser::ParseView() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto view = std::make_unique<TViwData>(Objs);
    view->ObjName = name;
    view->Line = Line;
    NextToken();
    if (Token == tkLParen) {
        ParseNameList(view->Columns, nullptr, nullptr);
        for (Integer i = 0; i < view->ColumnCount(); ++i) view->Column(i)->TblName = name;
    }
    DoLogNextLine("View: " + name);
    CheckToken(ibk::As);
    view->SelectText = ParseBody(view.get());
    if (Objs) Objs->AddObj(Objs->Viw, name, view.release());
    NeedToken(tkTerm);
}

void TIbParser::ParseGrant() {
    auto grant = std::make_unique<TGntData>(Objs);
    grant->Line = Line;
    NextToken();
    auto privilege = [](Byte Token) -> Byte {
        switch (Token) {
        case ibk::Delete:
            return gpDelete;
        case ibk::Execute:
            return gpExecute;
        case ibk::Insert:
            return gpInsert;
        case ibk::Select:
            return gpSelect;
        case ibk::Update:
            return gpUpdate;
        case ibk::References:
            return gpReferences;
        case ibk::All:
            return gpDelete | gpInsert | gpSelect | gpUpdate | gpReferences;
        default:
            return 0;
        }
    };
    // UPDATE (c1, c2) and REFERENCES (c) hold for those columns only: each becomes a grant of its own, so that
    // it is never written back as the privilege on the whole table.
    std::vector<std::pair<Byte, std::vector<std::string>>> columnPrivileges;
    if (privilege(Token) == 0) {
        grant->ObjectName = ReadQuotedName();
        grant->ObjectType = gtRole;
        NextToken();
    } else {
        while (Byte bits = privilege(Token)) {
            const Byte word = Token;
            NextToken();
            if (word == ibk::All && Token == ibk::Privileges) NextToken();
            if (Token == tkLParen && (word == ibk::Update || word == ibk::References)) {
                std::vector<std::string> columns;
                do {
                    NextToken();
                    const std::string column = ReadQuotedName();
                    if (!column.empty()) columns.push_back(column);
                    if (Token != tkTerm) NextToken();
                } while (Token == tkComma);
                NeedToken(tkRParen);
                if (!columns.empty()) columnPrivileges.emplace_back(bits, std::move(columns));
            } else {
                grant->Privileges |= bits;
            }
            if (Token != tkComma) break;
            NextToken();
        }
        NeedToken(ibk::On);
        switch (Token) {
        case ibk::Table:
            grant->ObjectType = 0;
            break;
        case ibk::View:
            grant->ObjectType = gtView;
            break;
        case ibk::Procedure:
            grant->ObjectType = gtProcedure;
            break;
        case ibk::Trigger:
            grant->ObjectType = gtTrigger;
            break;
        default:
            break;
        }
        const bool kindWord = grant->ObjectType != gtNotSet;
        if (kindWord) NextToken();
        grant->ObjectName = ReadQuotedName();
        if (!kindWord && Objs) {
            if (Objs->FindTable(grant->ObjectName))
                grant->ObjectType = 0;
            else if (Objs->FindView(grant->ObjectName))
                grant->ObjectType = gtView;
            else if (Upper(grant->ObjectName).rfind("RDB$", 0) == 0 && (grant->Privileges & gpSelect))
                grant->ObjectType = 0;
        }
        NextToken();
    }
    NeedToken(ibk::To);
    Integer granteeType = -1;
    switch (Token) {
    case ibk::View:
        granteeType = gtView;
        break;
    case ibk::Procedure:
        granteeType = gtProcedure;
        break;
    case ibk::Trigger:
        granteeType = gtTrigger;
        break;
    case ibk::User:
        granteeType = gtUser;
        break;
    default:
        break;
    }
    if (granteeType >= 0) NextToken();
    // TO ROLE r, as isql writes a role grantee; ROLE alone is a grantee of that name, where the server lets a
    // name be that word.
    bool roleWordAlone = false;
    if (granteeType < 0 && (Token == ibk::Role || (Token == tkIdent && Ident == "ROLE"))) {
        NextToken();
        if (IsNameToken())
            granteeType = gtRole;
        else
            roleWordAlone = true;
    }
    if (roleWordAlone)
        grant->Grantee = "ROLE";
    else if (Token == ibk::Public)
        grant->Grantee = "PUBLIC";
    else
        grant->Grantee = ReadQuotedName();
    if (granteeType < 0) {
        Integer i = -1;
        granteeType = grant->Grantee != "PUBLIC" && Objs && Objs->Rol.Find(grant->Grantee, i) ? gtRole : gtUser;
    }
    grant->GranteeType = granteeType;
    if (!roleWordAlone) NextToken();
    if (Token == ibk::With) {
        NextToken();
        if (Token == ibk::Grant || Token == ibk::Admin) {
            grant->GrantOption = 1;
            NextNeedToken(ibk::Option);
        } else {
            Error("Must be: with GRANT/ADMIN option");
        }
        NextToken();
    }
    NeedToken(tkTerm);

    std::vector<std::unique_ptr<TGntData>> grants;
    for (auto& [bits, columns] : columnPrivileges) {
        auto column = grant->ColumnGrant(bits);
        for (const std::string& name : columns) column->AddColumn(name);
        grants.push_back(std::move(column));
    }
    // A statement of column privileges alone makes no grant on the whole table.
    if (grant->Privileges != 0 || grant->ObjectType == gtRole || columnPrivileges.empty())
        grants.insert(grants.begin(), std::move(grant));
    for (std::unique_ptr<TGntData>& g : grants) {
        if (TToolSettings* tool = Tool()) tool->DoLogNextLine("Grant: " + DefinitionText(*g, false));
        AddGrant(std::move(g));
    }
}

void TIbParser::AddGrant(std::unique_ptr<TGntData> Grant) {
    if (!Objs) return;
    // The server keeps one row per privilege (and column) and grantee: a privilege given twice holds the stronger
    // grant option. Grants of one grant option read as one (on the whole table, or one privilege on columns),
    // keyed by the text of all they give, whatever the order the statements came in.
    const auto key = std::make_pair(Upper(Grant->ObjectName), Upper(Grant->Grantee));
    const bool onColumns = !Grant->Columns.empty();
    auto sameKind = [&](const TGntData& Other) {
        return Other.SameObjectAndGrantee(*Grant) && Other.Columns.empty() != onColumns &&
               (!onColumns || Other.Privileges == Grant->Privileges);
    };
    // Takes from Weaker what Stronger gives; true when nothing is left of it.
    auto weaken = [](TGntData& Weaker, const TGntData& Stronger) {
        if (Weaker.ObjectType == gtRole) return true;
        if (Weaker.Columns.empty()) {
            Weaker.Privileges &= static_cast<Byte>(~Stronger.Privileges);
            return Weaker.Privileges == 0;
        }
        std::erase_if(Weaker.Columns, [&](const std::string& Column) { return Stronger.HasColumn(Column); });
        return Weaker.Columns.empty();
    };
    auto unlist = [&](TGntData* Listed, const std::string& OldKey) {
        Integer i = -1;
        if (!Objs->Gnt.Find(OldKey, i) || Objs->Gnt.Objects(i) != Listed) i = Objs->Gnt.IndexOfObject(Listed);
        if (i >= 0) {
            Objs->Gnt.SetObject(i, nullptr);
            Objs->Gnt.Delete(i);
        }
        auto [first, last] = FGrants.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (it->second == Listed) {
                FGrants.erase(it);
                break;
            }
    };
    auto list = [&](TGntData* Listed) {
        if (Objs->AddObj(Objs->Gnt, DefinitionText(*Listed, true), Listed)) FGrants.emplace(key, Listed);
    };

    TGntData* sameOption = nullptr;
    std::vector<TGntData*> weaker;
    auto [first, last] = FGrants.equal_range(key);
    for (auto it = first; it != last; ++it) {
        TGntData* listed = it->second;
        if (!sameKind(*listed)) continue;
        if (listed->GrantOption == Grant->GrantOption)
            sameOption = listed;
        else if (listed->GrantOption < Grant->GrantOption)
            weaker.push_back(listed);
        else if (weaken(*Grant, *listed))
            return;
    }
    for (TGntData* listed : weaker) {
        const std::string oldKey = DefinitionText(*listed, true);
        const bool gone = weaken(*listed, *Grant);
        unlist(listed, oldKey);
        if (gone)
            delete listed;
        else
            list(listed);
    }
    if (!sameOption) {
        list(Grant.release());
        return;
    }
    const std::string oldKey = DefinitionText(*sameOption, true);
    sameOption->Privileges |= Grant->Privileges;
    for (const std::string& column : Grant->Columns) sameOption->AddColumn(column);
    unlist(sameOption, oldKey);
    list(sameOption);
}

void TIbParser::ParseExternalFunction() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto function = std::make_unique<TUdfData>(Objs);
    function->ObjName = name;
    function->Line = Line;
    NextToken();
    while (Token >= ibk::Integer && Token <= ibk::Boolean) {
        TFldData* argument = function->AddArgument("");
        ParseFieldType(*argument);
        // An external function's arguments have no segment length in the catalogue.
        argument->SegmentSize = 0;
        if (Token == ibk::Null) {
            argument->PassNull = true;
            NextToken();
        }
        if (Token == tkComma) NextToken();
    }
    NeedToken(ibk::Returns);
    if (Token == ibk::Parameter) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) function->Result->ParamNo = Int32Value();
        NextToken();
    } else {
        ParseFieldType(*function->Result);
        function->Result->SegmentSize = 0;
    }
    if (Token == ibk::FreeIt) {
        function->FreeIt = true;
        NextToken();
    }
    NeedToken(ibk::EntryPoint);
    CheckToken(tkString);
    if (Token == tkString) function->EntryPoint = Undoubled(StrValue, QuoteChar);
    NextNeedToken(ibk::ModuleName);
    NextNeedToken(tkString);
    if (Token == tkString) function->ModuleName = Undoubled(StrValue, QuoteChar);
    NextNeedToken(tkTerm);
    if (Objs) Objs->AddObj(Objs->Udf, name, function.release());
    DoLogNextLine("External function: " + name);
    NextToken();
}

std::string TIbParser::ParseBody(TDbObj* Obj) {
    // A computed-by expression is the parenthesised text; a body runs up to the terminator. A trigger's body
    // starts with its AS, the others' after it.
    if (dynamic_cast<TFldData*>(Obj)) return IsqlLineBreaks(ParenText());
    const Integer start = dynamic_cast<TTrgData*>(Obj) && Token == ibk::As ? FTokenBegin : ScanIndex;
    Integer end = -1;
    while (!AtEnd()) {
        const char c = NextChar();
        if (AtTerm()) {
            end = ScanIndex - 1;
            for (std::size_t i = 1; i < Term.size(); ++i) NextChar();
            break;
        }
        if ((c == '/' && PeekChar() == '*') || (c == '-' && PeekChar() == '-')) {
            SkipComment();
        } else if (c == '\'' || c == '"') {
            ScanString();
        }
    }
    Token = end < 0 ? tkEOF : tkTerm;
    TokenText = TokenName(Token);
    const Integer stop = end < 0 ? ScanIndex : end;
    std::string text = Source.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(stop - start));
    for (char& c : text)
        if (c == '\t') c = ' ';
    return IsqlLineBreaks(plat::Trim(text));
}

} // namespace varenta
