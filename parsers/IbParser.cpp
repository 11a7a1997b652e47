// The InterBase/Firebird DDL reader: the statement dispatcher and one routine per statement form.
#include "parsers/IbParser.h"

#include "engine/CtrData.h"
#include "engine/DBStructure.h"
#include "engine/DmnData.h"
#include "engine/ExcData.h"
#include "engine/FldData.h"
#include "engine/GnrData.h"
#include "engine/GntData.h"
#include "engine/IdxData.h"
#include "engine/Objs.h"
#include "engine/PrcData.h"
#include "engine/RolData.h"
#include "engine/SqlText.h"
#include "engine/TblData.h"
#include "engine/TrgData.h"
#include "engine/UdfData.h"
#include "engine/Varenta.h"
#include "engine/ViwData.h"
#include "parsers/Definitions.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Byte;
using plat::Integer;
using plat::UpperCase;

namespace {

// Words that some target servers do not reserve.
// The words InterBase 6 reserves. TIES, ROWS and PERCENT, the words of the later ROWS clause, are left out:
// InterBase 6 and Firebird 1 take them as names (sets C and D hold them for the servers that reserve them).
const char* const SetA[] = {"TIME",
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
const char* const SetB[] = {"SUBSTRING",    "DESCRIPTOR", "FIRST",    "SKIP",      "BREAK",  "CURRENT_USER",
                            "CURRENT_ROLE", "IIF",        "RECREATE", "SAVEPOINT", "RELEASE"};
const char* const SetC[] = {"BIGINT",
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
const char* const SetD[] = {"UNKNOWN", "BOOLEAN", "TRUE",     "FALSE",   "GLOBAL",    "TEMPORARY",
                            "TIES",    "ROWS",    "PRESERVE", "PERCENT", "SAVEPOINT", "RELEASE"};
const char* const SetE[] = {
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

bool IsName(Byte Token) {
    return Token == tkIdent || Token == tkString;
}

std::string Upper(const std::string& S) {
    return UpperCase(S);
}

// A literal's text with each doubled quote made one: the text the server stores.
std::string Undoubled(const std::string& Text, char Quote = '\'') {
    std::string result;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        result += Text[i];
        if (Text[i] == Quote && i + 1 < Text.size() && Text[i + 1] == Quote) ++i;
    }
    return result;
}

} // namespace

TIbParser::TIbParser(TObjs* AObjs) : TCustomParser(AObjs) {
    Mode = dbInterBase;
    for (const TIbReservedWord& entry : IbReservedWordTable()) {
        ResWords.AddWord(entry.Word, static_cast<Byte>(entry.Code));
        std::string& name = FTokenNames[static_cast<std::size_t>(entry.Code) & 0xFF];
        if (name.empty()) name = entry.Word;
    }
    const auto a = CodesOf(SetA), b = CodesOf(SetB), c = CodesOf(SetC), d = CodesOf(SetD), e = CodesOf(SetE);
    const auto all = a | b | c | d | e;
    auto at = [&](TIBSQLServerVersionType v) -> std::bitset<256>& { return FDemoted[static_cast<std::size_t>(v)]; };
    at(st_InterBase_4x) = all;
    at(st_InterBase_5x) = all;
    at(st_InterBase_6x) = (b | c | d | e) & ~a;
    at(st_FireBird_1x) = (c | d | e) & ~(a | b);
    at(st_Yaffil_1x) = (a | b | c | d) & ~e;
    at(st_FireBird_15) = d & ~c;
    // InterBase 7 and later and Firebird 2 and later reserve every word.
}

TIbParser::~TIbParser() = default;

std::string TIbParser::TokenName(Byte Kind) const {
    const std::string& name = FTokenNames[Kind];
    return name.empty() ? "<??"
                          "?>"
                        : name;
}

TIBSQLServerVersionType TIbParser::ServerVersion() const {
    TCustomVarenta* tool = Tool();
    return tool ? tool->IBServerOptions().SQLServerVersion() : st_FireBird_15;
}

Byte TIbParser::KeywordCode() {
    Integer i = -1;
    if (!ResWords.Find(Ident, i)) return tkIdent;
    const Byte code = ResWords.WordCode(i);
    const auto version = static_cast<std::size_t>(ServerVersion());
    if (version < FDemoted.size() && FDemoted[version].test(code)) return tkIdent;
    return code;
}

bool TIbParser::SkipComment() {
    const char next = PeekChar();
    if (CurChar == '/' && next == '*') {
        NextChar();
        while (!AtEnd()) {
            if (NextChar() == '*' && PeekChar() == '/') {
                NextChar();
                break;
            }
        }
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
    plat::TStringList lines;
    lines.Assign(&Lines);
    LineCount = lines.Count();
    Line = 1;
    DoProgress();
    // A creation script's commented database header becomes a statement.
    auto uncomment = [&](Integer Index) {
        std::string text = plat::Trim(lines.Strings(Index));
        if (text.rfind("/* CREATE DATABASE", 0) != 0 || text.size() < 4 || text.compare(text.size() - 2, 2, "*/") != 0)
            return false;
        text = plat::Trim(text.substr(2, text.size() - 4));
        if (text.empty() || text.back() != ';') text += ';';
        lines.SetStrings(Index, text);
        return true;
    };
    if (lines.Count() > 1) {
        if (!uncomment(0) && plat::Trim(lines.Strings(0)).rfind("SET SQL DIALECT 1;", 0) == 0) uncomment(1);
    }
    Source = lines.Text();
    AutoDDL = true;
    Term.clear();
    DoLogNextLine("Parse Script...");
    ParseText();
}

void TIbParser::ParseText() {
    StartText();
    Term = ";";
    FPrimaryKeys.clear();
    FGrants.clear();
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
    switch (Token) {
    case ibk::Connect:
        ParseConnect();
        return;
    case ibk::Create:
        NextToken();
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
        SkipToTerm();
        return;
    case ibk::Describe:
        ParseDescribe();
        return;
    default:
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
                if (Objs) Objs->PageSize = IntValue;
                NextToken();
            }
            break;
        case ibk::Default:
            NextToken();
            if (Token == ibk::Char) NextToken();
            if (Token == ibk::Set) NextToken();
            if (Token == tkIdent || Token >= 30) {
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
    AddNamed<TGnrData>(&TObjs::Gnr, name);
    NextToken();
    DoLogNextLine("Generator: " + name);
    NeedToken(tkTerm);
}

void TIbParser::ParseException() {
    NextToken();
    const std::string name = ReadQuotedName();
    auto exception = std::make_unique<TExcData>(Objs);
    exception->ObjName = name;
    exception->Line = Line;
    NextToken();
    CheckToken(tkString);
    if (Token == tkString) exception->Message = Undoubled(StrValue);
    if (Objs) Objs->AddObj(Objs->Exc, name, exception.release());
    NextToken();
    DoLogNextLine("Exception: " + name);
    NeedToken(tkTerm);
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
        bool negative = false;
        if (Token == tkMinus || Token == tkPlus) {
            negative = Token == tkMinus;
            NextToken();
        }
        DoLogNextLine("Generator: " + name);
        CheckToken(tkInteger);
        if (Token == tkInteger && Objs)
            if (TGnrData* generator = Objs->FindGenerator(name))
                generator->Value = negative ? -static_cast<plat::Int64>(IntValue) : IntValue;
        NextNeedToken(tkTerm);
        NextToken();
        return;
    }
    case ibk::Names:
        NextToken();
        if ((Token == tkIdent || Token >= 30) && Objs) Objs->DbCharSet = Upper(Ident);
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
            if (Token == tkInteger && Objs) Objs->SqlDialect = IntValue;
            NextNeedToken(tkTerm);
            NextToken();
            return;
        }
    }
    SkipToTerm();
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
    // The kinds described by name alone, and the list each is kept in.
    static constexpr std::pair<Byte, plat::TStringList TObjs::*> NamedKinds[] = {
        {ibk::Domain, &TObjs::Dmn},       {ibk::Table, &TObjs::Tbl},         {ibk::View, &TObjs::Viw},
        {ibk::Procedure, &TObjs::Prc},    {ibk::Trigger, &TObjs::Trg},       {ibk::Exception, &TObjs::Exc},
        {ibk::Function, &TObjs::Udf},     {ibk::Index, &TObjs::Idx},
    };
    for (const auto& [word, list] : NamedKinds) {
        if (word != kind) continue;
        const std::string objName = name();
        Integer i = -1;
        if (Objs && (Objs->*list).Find(objName, i)) target = dynamic_cast<TDbObj*>((Objs->*list).Objects(i));
        FinishDescribe(target);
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
        if (TPrcData* procedure = Objs ? Objs->FindProcedure(name()) : nullptr) {
            Integer i = procedure->InParams.IndexOf(param);
            if (i >= 0) {
                target = procedure->InParam(i);
            } else if ((i = procedure->OutParams.IndexOf(param)) >= 0) {
                target = procedure->OutParam(i);
            }
        }
        break;
    }
    default:
        Error("Description for unknown object: " + TokenName(kind));
        SkipToTerm();
        return;
    }
    FinishDescribe(target);
}

void TIbParser::FinishDescribe(TDbObj* Target) {
    CheckToken(tkString);
    if (Token == tkString) {
        if (Target) Target->SetDescription(StrValue);
        NextToken();
    }
    NeedToken(tkTerm);
}

bool TIbParser::ParseTypeWord(TFldData& Field, bool AcceptCString) {
    auto charType = [&](Byte Code) {
        Field.FieldType = Code;
        NextNeedToken(tkLParen);
        NextNeedToken(tkInteger);
        if (Token == tkInteger) {
            Field.Length = IntValue;
            Field.FieldSize = IntValue;
        }
        NextNeedToken(tkRParen);
        NextToken();
        if (Token == ibk::Char) {
            NextNeedToken(ibk::Set);
            NextToken();
            Field.CharSet = Upper(Ident);
            NextToken();
        } else if (Objs) {
            Field.CharSet = Objs->DbCharSet;
        }
    };
    auto simple = [&](Byte Code) {
        Field.FieldType = Code;
        NextToken();
    };
    switch (Token) {
    case ibk::Integer:
        simple(ftcInteger);
        return true;
    case ibk::Float:
        simple(ftcFloat);
        return true;
    case ibk::Double:
        Field.FieldType = ftcDoublePrecision;
        NextToken();
        NeedToken(ibk::Precision);
        return true;
    case ibk::SmallInt:
        simple(ftcSmallInt);
        return true;
    case ibk::Char:
        charType(ftcChar);
        return true;
    case ibk::VarChar:
        charType(ftcVarChar);
        return true;
    case ibk::CString:
        if (!AcceptCString) return false;
        charType(ftcCString);
        return true;
    case ibk::Date:
        simple(ftcDate);
        return true;
    case ibk::Time:
        simple(ftcTime);
        return true;
    case ibk::TimeStamp:
        simple(ftcTimeStamp);
        return true;
    case ibk::Decimal:
    case ibk::Numeric:
        Field.FieldType = Token == ibk::Decimal ? ftcDecimal : ftcNumeric;
        ParseSizeScale(Field);
        return true;
    case ibk::BigInt:
        simple(ftcBigInt);
        return true;
    case ibk::Boolean:
        simple(ftcBoolean);
        return true;
    case ibk::Blob:
        break;
    default:
        return false;
    }
    Field.FieldType = ftcBlob;
    NextToken();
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
            if (Token == tkInteger) Field.SubType = negative ? -IntValue : IntValue;
        }
        if (Field.SubType == 1) Field.SubTypeName = "TEXT";
        if (Field.SubType == 2) Field.SubTypeName = "BLR";
        NextToken();
    };
    if (Token == tkLParen) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) Field.SegmentSize = IntValue;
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
            if (Token == tkInteger) Field.SegmentSize = IntValue;
            NextToken();
        }
    }
    if (Field.SubType == 1) {
        if (Token == ibk::Char) {
            NextNeedToken(ibk::Set);
            NextToken();
            Field.CharSet = Upper(Ident);
            NextToken();
        } else if (Objs) {
            Field.CharSet = Objs->DbCharSet;
        }
    }
    return true;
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
    if (!ParseTypeWord(Field, true) && Token == tkIdent) {
        ParseDomainRef(Field, Ident, nullptr);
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
            result = (sign == "-" ? "-" : "") + (Token == tkInteger ? plat::IntToStr(IntValue) : StrValue);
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
        result = plat::IntToStr(IntValue);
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
    NextToken();
    return result;
}

void TIbParser::ParseAttributes(TFldData& Field) {
    for (;;) {
        switch (Token) {
        case ibk::Default: {
            NextToken();
            Field.DefaultValue = ParseDefault();
            // The domain's own default, written again on the field, is no default of the field.
            if (TDmnData* domain = Field.FieldType == ftcDomain ? Field.Domain() : nullptr) {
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
            Field.Check = ScanParenthesized();
            NextToken();
            break;
        case ibk::Collate:
            NextToken();
            Field.Collation = Upper(Ident);
            NextToken();
            break;
        case ibk::Primary: {
            NextNeedToken(ibk::Key);
            auto* key = new TCtrData(Objs);
            key->Kind = ckPrimaryKey;
            key->TableName = Field.TblName;
            key->Line = Line;
            key->KeyFields.AddObject(Field.ObjName, nullptr);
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
    while (IsName(Token)) {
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

std::unique_ptr<TFldData> TIbParser::ParseColumn(TTblData* Table) {
    auto field = std::make_unique<TFldData>(Objs);
    field->ObjName = ReadQuotedName();
    field->Line = Line;
    if (Table) field->TblName = Table->ObjName;
    NextToken();
    if (Token == ibk::Computed) {
        NextToken();
        if (Token == ibk::By) NextToken();
        field->ComputedSource = ParseBody(field.get());
        NextToken();
    } else if (Token != ibk::CString && !ParseTypeWord(*field, false) && IsName(Token)) {
        ParseDomainRef(*field, Token == tkIdent ? Ident : StrValue, Table);
        NextToken();
    }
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
    TCustomVarenta* tool = Tool();
    text += "INDEX " + (tool ? tool->QuoteName(name) : name);
    NextToken();
    return text;
}

void TIbParser::ParseCreateTable() {
    NextToken();
    const std::string name = ReadQuotedName();
    DoLogNextLine("Table: " + name);
    auto* table = AddNamed<TTblData>(&TObjs::Tbl, name);
    NextToken();
    if (Token == ibk::External) {
        NextToken();
        if (Token == ibk::File) NextToken();
        if (Token == tkString && table) table->ExternalFile = Undoubled(StrValue, QuoteChar);
        NextToken();
    }
    NeedToken(tkLParen);
    for (;;) {
        if (IsName(Token)) {
            std::unique_ptr<TFldData> field = ParseColumn(table);
            if (table) {
                field->Position = table->FieldCount();
                const std::string fieldName = field->ObjName;
                table->Fields.AddObject(fieldName, field.release());
            }
        } else if (Token == ibk::Primary || Token == ibk::Unique || Token == ibk::Constraint) {
            auto key = std::make_unique<TCtrData>(Objs);
            key->TableName = name;
            key->Line = Line;
            std::string logHead;
            if (Token == ibk::Constraint) {
                NextToken();
                SetConstraintName(*key, ReadQuotedName());
                NextToken();
                logHead = "Constraint: ";
            }
            if (Token == ibk::Primary || Token == ibk::Unique) {
                key->Kind = Token == ibk::Primary ? ckPrimaryKey : ckUnique;
                if (logHead.empty()) logHead = Token == ibk::Primary ? "Primary Key: " : "Unique: ";
                if (Token == ibk::Primary) NextNeedToken(ibk::Key);
                NextToken();
                ParseNameList(key->KeyFields, key.get(), table);
                key->IndexClause = ParseUsingIndex();
            } else if (Token == ibk::Foreign) {
                key->Kind = ckForeignKey;
                NextNeedToken(ibk::Key);
                NextToken();
                ParseNameList(key->KeyFields, key.get(), table);
                NeedToken(ibk::References);
                key->RefTableName = ReadQuotedName();
                TTblData* refTable = Objs ? Objs->FindTable(key->RefTableName) : nullptr;
                NextToken();
                if (Token == tkLParen) ParseNameList(key->RefFields, key.get(), refTable);
                key->IndexClause = ParseUsingIndex();
                AddDepend(key.get(), refTable, {});
            } else {
                // No constraint of a known kind: none is made, so no half-read key reaches the comparison.
                Error("Missing: PRIMARY... or UNIQUE...");
                key.reset();
            }
            if (key) {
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
    NeedToken(tkTerm);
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
        index->ComputedBy = " " + ParenText();
        NextToken();
    } else {
        ParseNameList(index->Segments, index, table);
    }
    DoLogNextLine("Index: " + DefinitionText(*index, false));
    NeedToken(tkTerm);
}

void TIbParser::ParseForeignKey(TCtrData& Constraint) {
    Constraint.Kind = ckForeignKey;
    TTblData* table = Objs ? Objs->FindTable(Constraint.TableName) : nullptr;
    NextNeedToken(ibk::Key);
    NextToken();
    ParseNameList(Constraint.KeyFields, &Constraint, table);
    NeedToken(ibk::References);
    Constraint.RefTableName = ReadQuotedName();
    TTblData* refTable = Objs ? Objs->FindTable(Constraint.RefTableName) : nullptr;
    NextToken();
    if (Token == tkLParen) ParseNameList(Constraint.RefFields, &Constraint, refTable);
    AddDepend(&Constraint, refTable, {});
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
        if (Token != ibk::Add) {
            Error("Unknown symbol");
            NextToken();
            continue;
        }
        NextToken();
        if (IsName(Token)) {
            std::unique_ptr<TFldData> field = ParseColumn(table);
            if (table) {
                // Appended after the others: its place is the end of the table.
                field->Position = table->FieldCount();
                const std::string fieldName = field->ObjName;
                table->Fields.AddObject(fieldName, field.release());
            } else {
                Error("Column defined for Unknown table: " + name);
            }
        } else {
            auto key = std::make_unique<TCtrData>(Objs);
            key->TableName = name;
            key->Line = Line;
            bool named = false;
            if (Token == ibk::Constraint) {
                NextToken();
                SetConstraintName(*key, ReadQuotedName());
                named = true;
                NextToken();
            }
            std::string logHead;
            bool duplicate = false;
            switch (Token) {
            case ibk::Primary:
            case ibk::Unique: {
                const bool primary = Token == ibk::Primary;
                key->Kind = primary ? ckPrimaryKey : ckUnique;
                if (primary) NextNeedToken(ibk::Key);
                NextToken();
                ParseNameList(key->KeyFields, key.get(), table);
                key->IndexClause = ParseUsingIndex();
                logHead = primary ? "Primary key: " : "Unique: ";
                if (!primary) break;
                if (TCtrData* existing = PrimaryKeyOf(name)) {
                    duplicate = true;
                    if (named) {
                        AddWarning("Duplicate Primary Key, Table: " + name);
                        AddWarning(DefinitionText(*existing, false));
                        AddWarning(DefinitionText(*key, false));
                    } else {
                        TCustomVarenta* tool = Tool();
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
                break;
            }
            case ibk::Foreign:
                ParseForeignKey(*key);
                logHead = named ? "Foreign key 3: " : "Foreign key 2: ";
                if (Integer i = -1; Objs && Objs->Ctr.Find(DefinitionText(*key, true), i)) {
                    AddWarning("Duplicate Foreign Key:");
                    AddWarning(DefinitionText(*key, false));
                    AddWarning("");
                }
                break;
            case ibk::Check:
                key->Kind = ckCheck;
                key->CheckText = " " + ScanParenthesized();
                NextToken();
                logHead = "Check: ";
                break;
            default:
                if (named) {
                    Error("Missing: PRIMARY... or UNIQUE...");
                } else {
                    Error("Unknown symbol");
                    if (Token != tkTerm && Token != tkEOF) NextToken();
                }
                // No constraint of a known kind: none is made, so no half-read key reaches the comparison.
                key.reset();
                break;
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

void TIbParser::ParseParams(TPrcData& Procedure) {
    auto list = [&](bool Input) {
        NeedToken(tkLParen);
        while (IsName(Token)) {
            std::unique_ptr<TFldData> param = ParseColumn(nullptr);
            param->PrcName = Procedure.ObjName;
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
    TTrgData* trigger = nullptr;
    if (Verb == ibk::Alter) {
        trigger = Objs ? Objs->FindTrigger(name) : nullptr;
        if (!trigger) {
            Error("ALTER'ed trigger not found");
            SkipToTerm();
            return;
        }
        // ALTER TRIGGER T INACTIVE, or POSITION n, changes only that; a body comes only after AS.
        if (Token == ibk::Active || Token == ibk::Inactive) {
            trigger->Active = Token == ibk::Active;
            NextToken();
        }
        if (Token == ibk::Position) {
            NextNeedToken(tkInteger);
            if (Token == tkInteger) trigger->Position = IntValue;
            NextToken();
        }
        if (Token == ibk::As) {
            DoLogNextLine("Trigger: " + name);
            trigger->Body = ParseBody(trigger);
        }
        NeedToken(tkTerm);
        return;
    }
    if (!Objs) {
        SkipToTerm();
        return;
    }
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
    if (Token == ibk::Active || Token == ibk::Inactive) {
        trigger->Active = Token == ibk::Active;
        NextToken();
    }
    Integer type = 0;
    if (Token == ibk::Before || Token == ibk::After) {
        trigger->Timing = Token == ibk::Before ? ttBefore : ttAfter;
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
            trigger->Events |= teInsert;
        } else if (Token == ibk::Update) {
            code = 2;
            trigger->Events |= teUpdate;
        } else if (Token == ibk::Delete) {
            code = 3;
            trigger->Events |= teDelete;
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
    trigger->TriggerType = type - 1;
    if (Token == ibk::Position) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) trigger->Position = IntValue;
        NextToken();
    }
    DoLogNextLine("Trigger: " + name);
    CheckToken(ibk::As);
    trigger->Body = ParseBody(trigger);
    NeedToken(tkTerm);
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
    if (privilege(Token) == 0) {
        grant->ObjectName = ReadQuotedName();
        grant->ObjectType = gtRole;
        NextToken();
    } else {
        while (Byte bits = privilege(Token)) {
            grant->Privileges |= bits;
            const bool all = Token == ibk::All;
            NextToken();
            if (all && Token == ibk::Privileges) NextToken();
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
    if (Token == ibk::Public) {
        grant->Grantee = "PUBLIC";
    } else {
        grant->Grantee = ReadQuotedName();
    }
    if (granteeType < 0) {
        Integer i = -1;
        granteeType = Token != ibk::Public && Objs && Objs->Rol.Find(grant->Grantee, i) ? gtRole : gtUser;
    }
    grant->GranteeType = granteeType;
    NextToken();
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
    if (TCustomVarenta* tool = Tool()) tool->DoLogNextLine("Grant: " + DefinitionText(*grant, false));
    AddGrant(std::move(grant));
}

void TIbParser::AddGrant(std::unique_ptr<TGntData> Grant) {
    if (!Objs) return;
    auto key = std::make_pair(Upper(Grant->ObjectName), Upper(Grant->Grantee));
    if (auto it = FGrants.find(key); it != FGrants.end()) {
        it->second->Privileges |= Grant->Privileges;
        return;
    }
    TGntData* grant = Grant.release();
    if (Objs->AddObj(Objs->Gnt, DefinitionText(*grant, true), grant)) FGrants.emplace(std::move(key), grant);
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
        if (Token == tkComma) NextToken();
    }
    NeedToken(ibk::Returns);
    if (Token == ibk::Parameter) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) function->Result->ParamNo = IntValue;
        NextToken();
    } else {
        ParseFieldType(*function->Result);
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
    if (dynamic_cast<TFldData*>(Obj)) return ParenText();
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
    return plat::Trim(text);
}

} // namespace varenta
