// The SQL Anywhere DDL reader: tables, keys, indices, views, routines and triggers of a reload script; options,
// users and permissions are read past.
#include "parsers/SAWParser.h"

#include "engine/model/CtrData.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/model/TrgData.h"
#include "engine/model/ViwData.h"
#include "parsers/Definitions.h"
#include "parsers/WordTable.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using plat::Byte;
using plat::Integer;

namespace {

// The word table, then the display names of the shared token kinds.
const TWordEntry SAWWords[] = {
    {"GO", sak::Go},
    {"SET", sak::Set},
    {"OPTION", sak::Option},
    {"CONNECT", sak::Connect},
    {"GROUP", sak::Group},
    {"USER", sak::User},
    {"RESOURCE", sak::Resource},
    {"TO", sak::To},
    {"BY", sak::By},
    {"ON", sak::On},
    {"IS", sak::Is},
    {"IDENTIFIED", sak::Identified},
    {"COMMENT", sak::Comment},
    {"DBA", sak::Dba},
    {"ENCRYPTED", sak::Encrypted},
    {"COMMIT", sak::Commit},
    {"WORK", sak::Work},
    {"GRANT", sak::Grant},
    {"MEMBERSHIP", sak::Membership},
    {"STATISTICS", sak::Statistics},
    {"DATE_ORDER", sak::DateOrder},
    {"SCHEDULE", sak::Schedule},
    {"IN", sak::In},
    {"CREATE", sak::Create},
    {"TABLE", sak::Table},
    {"PRIMARY", sak::Primary},
    {"KEY", sak::Key},
    {"CHAR", sak::Char},
    {"CHARACTER", sak::Char},
    {"VARCHAR", sak::VarChar},
    {"DECIMAL", sak::Decimal},
    {"DOUBLE", sak::Double},
    {"FLOAT", sak::Float},
    {"INTEGER", sak::Integer},
    {"INT", sak::Integer},
    {"NUMERIC", sak::Numeric},
    {"REAL", sak::Real},
    {"SMALLINT", sak::SmallInt},
    {"TINYINT", sak::TinyInt},
    {"DATE", sak::Date},
    {"TIME", sak::Time},
    {"TIMESTAMP", sak::TimeStamp},
    {"BINARY", sak::Binary},
    {"NOT", sak::Not},
    {"NULL", sak::Null},
    {"DEFAULT", sak::Default},
    {"AUTOINCREMENT", sak::AutoIncrement},
    {"CHECK", sak::Check},
    {"CURRENT", sak::Current},
    {"COLUMN", sak::Column},
    {"USING", sak::Using},
    {"SELECT", sak::Select},
    {"UPDATE", sak::Update},
    {"INSERT", sak::Insert},
    {"DELETE", sak::Delete},
    {"REFERENCES", sak::References},
    {"ALTER", sak::Alter},
    {"UNIQUE", sak::Unique},
    {"ADD", sak::Add},
    {"INDEX", sak::Index},
    {"ASC", sak::Asc},
    {"DESC", sak::Desc},
    {"FOREIGN", sak::Foreign},
    {"FUNCTION", sak::Function},
    {"OUT", sak::Out},
    {"INOUT", sak::InOut},
    {"RETURNS", sak::Returns},
    {"PROCEDURE", sak::Procedure},
    {"EXECUTE", sak::Execute},
    {"LONG", sak::Long},
    {"VIEW", sak::View},
    {"AS", sak::As},
    {"RESULT", sak::Result},
    {"TRIGGER", sak::Trigger},
    {"BEFORE", sak::Before},
    {"AFTER", sak::After},
    {"ORDER", sak::Order},
    {"REMOTE", sak::Remote},
    {"TYPE", sak::Type},
    {"ADDRESS", sak::Address},
    {"GLOBAL", sak::Global},
    {"TEMPORARY", sak::Temporary},
    {"PRESERVE", sak::Preserve},
    {"ROWS", sak::Rows},
    {"WITH", sak::With},
    {"<String Value>", tkString},
    {"<Integer Value>", tkInteger},
    {"<Float Value>", tkFloat},
    {"<Ident>", tkIdent},
    {"(", tkLParen},
    {")", tkRParen},
    {",", tkComma},
    {"<EOF>", tkEOF},
};

// Built once, on the first call, from SAWWords and shared by TokenName and KeywordCode. Synonyms
// such as CHARACTER and INT carry the same code as CHAR and INTEGER, so the readers never see
// which spelling the script used.
const TWordTable& Words() {
    static const TWordTable table(SAWWords);
    return table;
}

// The batch separator that ParseRawBody searches for: a lowercase go alone on its line, framed by
// CR LF pairs. The search is an exact std::string::find, so any other spelling or line ending does
// not match.
const char* const GoLine = "\r\ngo\r\n";

} // namespace

TSAWParser::TSAWParser(TObjs* AObjs) : TCustomParser(AObjs) {
    Mode = dbSQLAnywhere;
}

TSAWParser::~TSAWParser() = default;

// Used for both keywords and the shared token kinds, so an expected tkIdent is shown as "<Ident>".
std::string TSAWParser::TokenName(Byte Kind) const {
    return Words().Name(Kind);
}

// Looks up the identifier's text just scanned in the same table.
Byte TSAWParser::KeywordCode() {
    return Words().Code(Ident);
}

// A comment runs from '%' through the next CR LF pair, which is consumed as well. A lone CR or LF
// does not end it, so a file with LF-only line ends loses everything up to the next CR LF or the
// end. The method returns true even when the end of the source stops it.
bool TSAWParser::SkipComment() {
    if (CurChar != '%') return false;
    while (!AtEnd()) {
        const char c = NextChar();
        if (c == '\r' && PeekChar() == '\n') {
            NextChar();
            break;
        }
    }
    return true;
}

// FProgressLine is a high-water mark: RewindToToken moves Line back, and re-reading those lines
// would report them again.
void TSAWParser::DoProgress() {
    // A body read from its first word again would count its lines twice.
    if (Line <= FProgressLine) return;
    FProgressLine = Line;
    TCustomParser::DoProgress();
}

// Resets the mark so that each script reports its progress from its own first line.
void TSAWParser::ParseScript(const plat::TStringList& Lines, TObjs* AObjs) {
    FProgressLine = 0;
    TCustomParser::ParseScript(Lines, AObjs);
}

// The GoLine separator without its trailing CR LF.
std::string TSAWParser::TermString() const {
    return "\r\ngo";
}

// These are exactly the words that ParseStatement dispatches on, so resyncing stops only where a
// statement can start again. The same words inside a clause also stop it.
bool TSAWParser::AtStatementWord() const {
    switch (Token) {
    case sak::Commit:
    case sak::Set:
    case sak::Connect:
    case sak::Comment:
    case sak::Grant:
    case sak::Create:
    case sak::Alter:
        return true;
    default:
        return false;
    }
}

// Per-script settings are cleared before anything is read. Without Objs there is nowhere to list
// objects, so nothing is parsed. A reader that returns early leaves its word current, and the next
// pass reports that word through ParseStatement's default branch.
void TSAWParser::ParseText() {
    StartText();
    Term = ";";
    Statistics = 0;
    DateOrder.clear();
    if (!Objs) return;
    SafeNextToken();
    while (Token != tkEOF) {
        try {
            ParseStatement();
        } catch (const plat::Exception& e) {
            // A number too wide to read: the statement is abandoned and reading resumes at the next one.
            Error(e.Message);
            ResyncAtStatement();
        }
    }
}

// The do-while always reads at least one token, so the word that failed is skipped even when it is
// itself a statement word. Without that, the same word would fail again forever.
void TSAWParser::ResyncAtStatement() {
    do SafeNextToken();
    while (Token != tkEOF && !AtStatementWord());
}

void TSAWParser::ParseStatement() {
    switch (Token) {
    case sak::Commit:
        // COMMIT WORK go; nothing is recorded.
        NextNeedToken(sak::Work);
        NextNeedToken(sak::Go);
        NextToken();
        break;
    case sak::Set:
        ParseSetOption();
        break;
    case sak::Connect:
        // CONNECT USING '<string>' go; the connection text is dropped.
        NextNeedToken(sak::Using);
        NextNeedToken(tkString);
        NextNeedToken(sak::Go);
        NextToken();
        break;
    case sak::Comment:
        ParseComment();
        break;
    case sak::Grant:
        ParseGrant();
        break;
    case sak::Create:
        ParseCreate();
        break;
    case sak::Alter:
        ParseAlter();
        break;
    default:
        // Reported once; the words up to the next statement are read past.
        Error("Missing: DDL-statement <Proc: ParseText>");
        ResyncAtStatement();
        break;
    }
}

// SET OPTION has three shapes. A quoted name takes the rest of the statement raw, up to the go
// line, and drops it. STATISTICS = n and DATE_ORDER = 'text' are kept. Any other option name
// returns with that word current.
void TSAWParser::ParseSetOption() {
    NextNeedToken(sak::Option);
    NextToken();
    if (Token == tkString) {
        ParseRawBody();
        NextNeedToken(sak::Go);
        NextToken();
    } else if (Token == sak::Statistics || Token == sak::DateOrder) {
        // Kept because Token moves on before the value is read.
        const bool statistics = Token == sak::Statistics;
        NextNeedToken(tkEqual);
        NextToken();
        // The value is stored only when its kind suits the option; otherwise it stays current and
        // is left for the go check.
        if (statistics && Token == tkInteger) {
            Statistics = IntValue;
            NextToken();
        } else if (!statistics && Token == tkString) {
            DateOrder = StrValue;
            NextToken();
        }
        CheckToken(sak::Go);
        NextToken();
    }
}

// Descriptions are stored only on objects already listed, so a COMMENT that comes before its
// CREATE is read past. User comments are read past in all cases.
void TSAWParser::ParseComment() {
    NextNeedToken(sak::On);
    NextToken();
    // The description as the text it stands for.
    auto text = [this] { return Undoubled(StrValue, QuoteChar); };
    switch (Token) {
    case sak::User:
        NextNeedToken(tkString);
        NextNeedToken(sak::Is);
        NextNeedToken(tkString);
        break;
    case sak::Table: {
        NextNeedToken(tkString);
        const std::string owner = StrValue;
        NextNeedToken(tkDot);
        NextNeedToken(tkString);
        const std::string table = StrValue;
        NextNeedToken(sak::Is);
        NextNeedToken(tkString);
        // Owner and table are both read as string literals and joined in the quoted owner.name
        // form that ReadOwnerName gives, which is the name tables are listed under. The Token
        // check keeps a missing description from being stored.
        if (TTblData* t = Objs ? Objs->FindTable(Quoted(owner) + "." + Quoted(table)) : nullptr)
            if (Token == tkString) t->SetDescription(text());
        break;
    }
    case sak::Column: {
        NextNeedToken(tkString);
        const std::string owner = StrValue;
        NextNeedToken(tkDot);
        NextNeedToken(tkString);
        const std::string table = StrValue;
        NextNeedToken(tkDot);
        NextNeedToken(tkString);
        const std::string column = StrValue;
        NextNeedToken(sak::Is);
        NextNeedToken(tkString);
        if (TFldData* f = Objs ? Objs->FindTableField(Quoted(owner) + "." + Quoted(table), Quoted(column)) : nullptr)
            if (Token == tkString) f->SetDescription(text());
        break;
    }
    case sak::Procedure:
    case sak::View:
    case sak::Trigger: {
        const Byte kind = Token;
        NextToken();
        // ReadOwnerName leaves the word after the name current, so IS is checked where it stands.
        // An omitted owner becomes "DBA" here too.
        const std::string name = ReadOwnerName();
        NeedToken(sak::Is);
        CheckToken(tkString);
        TDbObj* obj = nullptr;
        if (Objs && kind == sak::Procedure) obj = Objs->FindProcedure(name);
        if (Objs && kind == sak::View) obj = Objs->FindView(name);
        if (Objs && kind == sak::Trigger) obj = Objs->FindTrigger(name);
        if (obj && Token == tkString) obj->SetDescription(text());
        break;
    }
    // Other COMMENT ON targets return with their word current, and ParseStatement reports it on
    // the next pass.
    default:
        return;
    }
    // Moves off the description, then checks go and reads past it.
    NextToken();
    NeedToken(sak::Go);
}

// Grants are only read for syntax; nothing is recorded.
void TSAWParser::ParseGrant() {
    NextToken();
    switch (Token) {
    case sak::Membership:
        NextNeedToken(sak::In);
        NextNeedToken(sak::Group);
        NextNeedToken(tkString);
        NextNeedToken(sak::To);
        NextNeedToken(tkString);
        NextNeedToken(sak::Go);
        NextToken();
        return;
    case sak::Connect:
        NextNeedToken(sak::To);
        NextNeedToken(tkString);
        NextToken();
        // IDENTIFIED BY takes either ENCRYPTED with a string or a bare password token. Both paths
        // end with the token after the password current.
        if (Token == sak::Identified) {
            NextNeedToken(sak::By);
            NextToken();
            if (Token == sak::Encrypted) NextNeedToken(tkString);
            NextToken();
        }
        NeedToken(sak::Go);
        return;
    case sak::Group:
        NextNeedToken(sak::To);
        NextNeedToken(tkString);
        NextToken();
        NeedToken(sak::Go);
        return;
    case sak::Resource:
    case sak::Dba:
        // Authorities in a list: RESOURCE, DBA, SCHEDULE.
        while (Token == sak::Resource || Token == sak::Dba || Token == sak::Schedule || Token == tkComma) NextToken();
        CheckToken(sak::To);
        NextNeedToken(tkString);
        NextToken();
        NeedToken(sak::Go);
        return;
    case sak::Remote:
        NextNeedToken(sak::Dba);
        NextNeedToken(sak::To);
        NextNeedToken(tkString);
        NextNeedToken(sak::Go);
        NextToken();
        return;
    // Table privileges are read by the loop below.
    case sak::Select:
    case sak::Update:
    case sak::Insert:
    case sak::Delete:
    case sak::References:
    case sak::Alter:
    case sak::Execute:
        break;
    default:
        return;
    }
    // Each privilege may carry a column list, which is checked and dropped. A word after a comma
    // that is not a privilege ends the list, and ON must follow. Owner and table after ON must
    // both be string literals, joined by a dot.
    for (;;) {
        NextToken();
        if (Token == tkLParen) ParseNameList(nullptr);
        if (Token != tkComma) break;
        NextToken();
        if (Token != sak::Select && Token != sak::Update && Token != sak::Insert && Token != sak::Delete &&
            Token != sak::References && Token != sak::Alter && Token != sak::Execute)
            break;
    }
    NeedToken(sak::On);
    CheckToken(tkString);
    NextNeedToken(tkDot);
    NextNeedToken(tkString);
    NextNeedToken(sak::To);
    NextNeedToken(tkString);
    NextToken();
    if (Token == sak::With) {
        NextNeedToken(sak::Grant);
        NextNeedToken(sak::Option);
        NextToken();
    }
    CheckToken(sak::Go);
    NextToken();
}

// Table, index, routine and trigger readers leave go current, and the final NeedToken reads past
// it. The view and REMOTE branches handle go themselves and return.
void TSAWParser::ParseCreate() {
    NextToken();
    switch (Token) {
    case sak::Table:
        NextToken();
        ParseCreateTable(false);
        break;
    case sak::Global:
        NextNeedToken(sak::Temporary);
        NextNeedToken(sak::Table);
        NextToken();
        ParseCreateTable(true);
        break;
    case sak::Index:
        ParseCreateIndex();
        break;
    case sak::Function:
    case sak::Procedure: {
        const bool function = Token == sak::Function;
        NextToken();
        ParseRoutine(function);
        break;
    }
    case sak::Trigger:
        NextToken();
        ParseCreateTrigger();
        break;
    case sak::View: {
        NextToken();
        // The view is not listed until its body is read, so a failure before that frees it. The
        // body is taken from just after AS, without rewinding, so AS is not part of SelectText.
        auto view = std::make_unique<TViwData>(Objs);
        view->Line = Line;
        view->ObjName = ReadOwnerName();
        if (Token == tkLParen) ParseNameList(&view->Columns);
        CheckToken(sak::As);
        view->SelectText = ParseRawBody();
        const std::string name = view->ObjName;
        AddTo(Objs->Viw, name, view.release());
        NextNeedToken(sak::Go);
        NextToken();
        return;
    }
    // CREATE REMOTE TYPE ... ADDRESS ... go is read past.
    case sak::Remote:
        NextNeedToken(sak::Type);
        NextNeedToken(tkString);
        NextNeedToken(sak::Address);
        NextNeedToken(tkString);
        NextNeedToken(sak::Go);
        NextToken();
        return;
    // Unhandled CREATE kinds return with their word current, to be reported by ParseStatement.
    default:
        return;
    }
    NeedToken(sak::Go);
}

// Only ALTER TABLE name ADD UNIQUE (...) and ADD FOREIGN KEY are read. Unique column lists are
// checked but not kept. Any other ALTER returns with its word current.
void TSAWParser::ParseAlter() {
    NextToken();
    if (Token != sak::Table) return;
    NextToken();
    const std::string name = ReadOwnerName();
    NeedToken(sak::Add);
    if (Token == sak::Unique) {
        NextToken();
        ParseNameList(nullptr);
    } else if (Token == sak::Foreign) {
        NextToken();
        ParseForeignKey(name);
    }
    NeedToken(sak::Go);
}

// Gives quoted owner and name joined by a dot. A bare name is given the owner "DBA", so Orders and
// "DBA".Orders end up with the same text. A missing part is reported and taken as empty. The word
// after the name is left current.
std::string TSAWParser::ReadOwnerName() {
    std::string first;
    if (IsNameToken())
        first = NameText();
    else
        Error("Must be: <IDENT>");
    NextToken();
    if (Token != tkDot) return "\"DBA\"." + Quoted(first);
    NextToken();
    std::string name;
    if (IsNameToken())
        name = NameText();
    else
        Error("Must be: <IDENT>");
    NextToken();
    return Quoted(first) + "." + Quoted(name);
}

// Callers release their unique_ptr just before the call and pass the raw pointer to Objs->AddObj.
void TSAWParser::AddTo(plat::TStringList& List, const std::string& Name, TDbObj* Obj) {
    Objs->AddObj(List, Name, Obj);
}

// The table is listed before its columns are read. An exception inside the column list therefore
// leaves a partly read table listed. Columns and PRIMARY KEY clauses may mix in any order. The
// first other word ends the loop and must be ")". Commas are read past only where they stand.
void TSAWParser::ParseCreateTable(bool GlobalTemporary) {
    // Owned here until listed: reading the name may abandon the statement (a number too wide to read).
    auto owned = std::make_unique<TTblData>(Objs);
    owned->Line = Line;
    owned->ObjName = ReadOwnerName();
    owned->GlobalTemporary = GlobalTemporary;
    TTblData* table = owned.release();
    AddTo(Objs->Tbl, table->ObjName, table);
    NeedToken(tkLParen);
    while (IsNameToken() || Token == sak::Primary) {
        if (Token == sak::Primary) {
            ParsePrimaryKey(table->ObjName);
        } else {
            std::unique_ptr<TFldData> field = ParseColumn();
            field->TblName = table->ObjName;
            // The count before the column is added, so positions follow the order of the script.
            field->Position = table->FieldCount();
            const std::string fieldName = field->ObjName;
            table->Fields.AddObject(fieldName, field.release());
        }
        if (Token == tkComma) NextToken();
    }
    NeedToken(tkRParen);
    // ON COMMIT DELETE ROWS or PRESERVE ROWS. Any other word there is read past without changing
    // OnCommit.
    if (Token == sak::On) {
        NextNeedToken(sak::Commit);
        NextToken();
        if (Token == sak::Delete) table->OnCommit = ocDeleteRows;
        if (Token == sak::Preserve) table->OnCommit = ocPreserveRows;
        NextNeedToken(sak::Rows);
        NextToken();
    }
}

// Shared by table columns and routine parameters. The name is quoted, unlike the bare names
// ParseNameList stores. The token after the last attribute, usually "," or ")", is left current.
std::unique_ptr<TFldData> TSAWParser::ParseColumn() {
    auto field = std::make_unique<TFldData>(Objs);
    field->Line = Line;
    field->ObjName = Quoted(NameText());
    NextToken();
    ParseType(*field);
    ParseColumnAttributes(*field);
    return field;
}

// CHAR(20) gives 20 and a bare CHAR gives 1. A missing integer inside the parentheses keeps 1.
void TSAWParser::ParseCharLength(TFldData& Field) {
    Field.FieldSize = 1;
    NextToken();
    if (Token == tkLParen) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) Field.FieldSize = Int32Value();
        NextNeedToken(tkRParen);
        NextToken();
    }
    // The type's text prints Length.
    Field.Length = Field.FieldSize;
}

// Precision is set only when FLOAT(p) gives one; otherwise the field's own value stays.
void TSAWParser::ParseFloatPrecision(TFldData& Field) {
    NextToken();
    if (Token != tkLParen) return;
    NextNeedToken(tkInteger);
    if (Token == tkInteger) Field.Precision = Int32Value();
    NextNeedToken(tkRParen);
    NextToken();
}

// Types with a suffix read it themselves and return with the token after it current. All others
// fall through to the final NextToken, which reads past the type word.
void TSAWParser::ParseType(TFldData& Field) {
    switch (Token) {
    case sak::Char:
    case sak::VarChar:
    case sak::Binary:
        // Each has a length in parentheses, 1 without it.
        Field.FieldType = Token == sak::Char ? ftcChar : Token == sak::VarChar ? ftcVarChar : ftcBinary;
        ParseCharLength(Field);
        return;
    case sak::Float:
        Field.FieldType = ftcFloat;
        ParseFloatPrecision(Field);
        return;
    case sak::Long:
        // The word after LONG is read past by the final NextToken even when it is neither VARCHAR
        // nor BINARY; the type is then left unset.
        NextToken();
        if (Token == sak::VarChar) Field.FieldType = ftcLongVarChar;
        if (Token == sak::Binary) Field.FieldType = ftcLongBinary;
        break;
    case sak::Integer:
        Field.FieldType = ftcInteger;
        break;
    case sak::SmallInt:
        Field.FieldType = ftcSmallInt;
        break;
    case sak::TinyInt:
        Field.FieldType = ftcTinyInt;
        break;
    case sak::Double:
        Field.FieldType = ftcDouble;
        break;
    case sak::Real:
        Field.FieldType = ftcReal;
        break;
    case sak::Numeric:
    case sak::Decimal:
        Field.FieldType = Token == sak::Numeric ? ftcNumeric : ftcDecimal;
        ParseSizeScale(Field);
        return;
    case sak::Date:
        Field.FieldType = ftcDate;
        break;
    case sak::Time:
        Field.FieldType = ftcTime;
        break;
    case sak::TimeStamp:
        Field.FieldType = ftcTimeStamp;
        break;
    default:
        // Left unread, the word would become a column of its own, and the column one without a type.
        Error("Unknown column type: " + TokenValueText() + ".");
        // A non-word such as "," or ")" stays current so that the column list can go on.
        if (!IsWordToken()) return;
        break;
    }
    NextToken();
}

// Attributes may come in any order and repeat; a later one overwrites an earlier one, so NULL NOT
// NULL leaves Nullable false. The first word that is not an attribute ends the loop and stays
// current.
void TSAWParser::ParseColumnAttributes(TFldData& Field) {
    for (;;) {
        switch (Token) {
        case sak::Default:
            Field.DefaultValue = ParseDefault();
            break;
        case sak::Not:
            NextNeedToken(sak::Null);
            Field.Nullable = false;
            NextToken();
            break;
        case sak::Null:
            Field.Nullable = true;
            NextToken();
            break;
        case sak::Check:
            Field.Check = ScanParenthesized();
            NextToken();
            break;
        default:
            return;
        }
    }
}

// Keywords are given a fixed spelling, identifiers are upper-cased, strings are wrapped in
// QuoteChar again, and a leading minus is kept while a plus is dropped: -5 gives "-5" and +3 gives
// "3". Parenthesized arguments are appended to whatever came before them.
std::string TSAWParser::ParseDefault() {
    NextToken();
    std::string text;
    switch (Token) {
    case sak::TimeStamp:
        text = "timestamp";
        break;
    case sak::Null:
        text = "NULL";
        break;
    case sak::AutoIncrement:
        text = "autoincrement";
        break;
    case sak::Current:
        NextToken();
        if (Token == sak::Date)
            text = "current date";
        else if (Token == sak::Time)
            text = "current time";
        else if (Token == sak::TimeStamp)
            text = "current timestamp";
        else
            Error("DEFAUT <value> error...");
        break;
    case sak::User:
        text = "USER";
        break;
    case tkIdent:
        text = plat::UpperCase(Ident);
        break;
    case tkInteger:
    case tkFloat:
        text = StrValue;
        break;
    case tkString:
        text = QuoteChar + StrValue + QuoteChar;
        break;
    // After a sign with no number, the word that follows is still read past by the NextToken
    // below.
    case tkMinus:
    case tkPlus: {
        const bool minus = Token == tkMinus;
        NextToken();
        if (Token == tkInteger || Token == tkFloat) {
            text = (minus ? "-" : "") + StrValue;
        } else {
            Error("DEFAUT <sign><value> error...");
            text = minus ? "-" : "";
        }
        break;
    }
    default:
        Error("DEFAUT <value> error...");
        break;
    }
    NextToken();
    if (Token == tkLParen) {
        // A function's arguments.
        text += ScanBalanced("(", 1);
        NextToken();
    }
    return text;
}

// Called with PRIMARY current. The key is listed under its definition text, not a name, and only
// the table's name is stored on it.
void TSAWParser::ParsePrimaryKey(const std::string& TableName) {
    NextNeedToken(sak::Key);
    NextToken();
    auto key = std::make_unique<TCtrData>(Objs);
    key->Line = Line;
    key->Kind = ckPrimaryKey;
    key->TableName = TableName;
    ParseNameList(&key->KeyFields);
    const std::string definition = DefinitionText(*key, true);
    AddTo(Objs->Ctr, definition, key.release());
}

// The current token must be "(". With List null the names are only checked. Otherwise each name
// gets a new entry under its bare text, with SortOrder 1 for ASC and 2 for DESC, and no SortOrder
// set when neither is given. A non-name is reported and ends the list, leaving ")" to be checked
// where the reading stopped.
void TSAWParser::ParseNameList(plat::TStringList* List) {
    CheckToken(tkLParen);
    do {
        NextToken();
        if (!IsNameToken()) {
            Error("Must be: <IDENT>");
            break;
        }
        TFldData* field = nullptr;
        if (List) {
            field = new TFldData(Objs);
            field->ObjName = NameText();
            List->AddObject(field->ObjName, field);
        }
        NextToken();
        if (Token == sak::Asc || Token == sak::Desc) {
            if (field) field->SortOrder = Token == sak::Asc ? 1 : 2;
            NextToken();
        }
    } while (Token == tkComma);
    NeedToken(tkRParen);
}

// CREATE INDEX name ON owner.table (columns). A name that is not a name token is only checked as a
// string and is not stored. The index is listed under its name.
void TSAWParser::ParseCreateIndex() {
    NextToken();
    auto index = std::make_unique<TIdxData>(Objs);
    index->Line = Line;
    if (IsNameToken())
        index->ObjName = Quoted(NameText());
    else
        CheckToken(tkString);
    NextNeedToken(sak::On);
    NextToken();
    index->TableName = ReadOwnerName();
    ParseNameList(&index->Segments);
    const std::string name = index->ObjName;
    AddTo(Objs->Idx, name, index.release());
}

// Called with KEY current. The constraint's name must be a string literal and becomes both
// ConstraintName and ObjName. The table's name is taken from the listed table when one is found,
// so both match the same spelling. The referenced columns are optional, and CHECK ON COMMIT sets a
// flag.
void TSAWParser::ParseForeignKey(const std::string& TableName) {
    auto key = std::make_unique<TCtrData>(Objs);
    key->Line = Line;
    key->Kind = ckForeignKey;
    TTblData* table = Objs->FindTable(TableName);
    key->TableName = table ? table->ObjName : TableName;
    NeedToken(sak::Key);
    if (Token == tkString) key->ConstraintName = Quoted(StrValue);
    NeedToken(tkString);
    key->ObjName = key->ConstraintName;
    ParseNameList(&key->KeyFields);
    NeedToken(sak::References);
    key->RefTableName = ReadOwnerName();
    if (Token == tkLParen) ParseNameList(&key->RefFields);
    if (Token == sak::Check) {
        NextNeedToken(sak::On);
        NextNeedToken(sak::Commit);
        key->CheckOnCommit = true;
        NextToken();
    }
    const std::string definition = DefinitionText(*key, true);
    AddTo(Objs->Ctr, definition, key.release());
}

// Moves the scanner back to the current token's first character so that a raw read includes that
// word. FTokenBegin is 1-based and clamped to 1, and nothing happens if it is not behind
// ScanIndex. Line is lowered once for each CR stepped back over.
void TSAWParser::RewindToToken() {
    const Integer to = FTokenBegin < 1 ? 1 : FTokenBegin;
    if (to >= ScanIndex) return;
    for (Integer i = to; i < ScanIndex; ++i)
        if (Source[static_cast<std::size_t>(i - 1)] == '\r') --Line;
    ScanIndex = to;
    // The position of the character read last, counted from its line's carriage return.
    Position = 0;
    // Counts back to the nearest CR: a token at index 50 with a CR at index 45 gives Position 5.
    // With no CR before it, Position becomes to-1.
    for (Integer i = to - 1; i >= 1; --i) {
        ++Position;
        if (Source[static_cast<std::size_t>(i - 1)] == '\r') break;
    }
}

// The routine is listed only after its body is read, so an exception before that frees it. The
// NextToken after the body reads go, which ParseCreate then checks and reads past.
void TSAWParser::ParseRoutine(bool IsFunction) {
    auto routine = std::make_unique<TPrcData>(Objs);
    routine->Line = Line;
    routine->IsFunction = IsFunction;
    routine->ObjName = ReadOwnerName();
    ParseRoutineParams(*routine);
    // The body keeps its first word (BEGIN).
    RewindToToken();
    routine->Body = ParseRawBody();
    NextToken();
    const std::string name = routine->ObjName;
    AddTo(Objs->Prc, name, routine.release());
}

// Each parameter may start with IN, OUT or INOUT. Every parameter, OUT ones included, goes into
// InParams with its mode, so InParams keeps the order of declaration. A RETURNS type becomes a
// nameless OutParams entry. RESULT columns are added to OutParams with pmNone.
void TSAWParser::ParseRoutineParams(TPrcData& Procedure) {
    auto param = [&](plat::TStringList& List, Byte Mode) {
        std::unique_ptr<TFldData> field = ParseColumn();
        field->ParamMode = Mode;
        field->PrcName = Procedure.ObjName;
        const std::string name = field->ObjName;
        List.AddObject(name, field.release());
    };
    if (Token == tkLParen) {
        NextToken();
        while (Token != tkRParen && Token != tkEOF) {
            Byte mode = pmNone;
            if (Token == sak::In) mode = pmIn;
            if (Token == sak::Out) mode = pmOut;
            if (Token == sak::InOut) mode = pmInOut;
            if (mode != pmNone) NextToken();
            if (!IsNameToken()) break;
            param(Procedure.InParams, mode);
            if (Token != tkComma) break;
            NextToken();
        }
        NeedToken(tkRParen);
    }
    if (Token == sak::Returns) {
        NextToken();
        auto result = std::make_unique<TFldData>(Objs);
        result->PrcName = Procedure.ObjName;
        ParseType(*result);
        Procedure.OutParams.AddObject("", result.release());
    }
    if (Token == sak::Result) {
        NextNeedToken(tkLParen);
        do {
            NextToken();
            if (!IsNameToken()) break;
            param(Procedure.OutParams, pmNone);
        } while (Token == tkComma);
        NeedToken(tkRParen);
    }
}

std::string TSAWParser::ParseRawBody() {
    // ScanIndex is 1-based, so this is the offset of the next unread character.
    const std::size_t start = static_cast<std::size_t>(ScanIndex - 1);
    // For "BEGIN ... END\r\ngo\r\n" the body runs through END, and the scanner is left on the CR,
    // so the next token read is go. A go line without a trailing CR LF, such as at the end of the
    // file, is not matched, and the body then runs to the end of the source.
    std::size_t stop = Source.find(GoLine, start);
    if (stop == std::string::npos) stop = Source.size();
    // Read through the scanner so that lines and progress are counted.
    while (static_cast<std::size_t>(ScanIndex - 1) < stop && !AtEnd()) NextChar();
    return Source.substr(start, stop - start);
}

// Timing is 1 for BEFORE and 2 for AFTER. The word there is read past whatever it is. Events are
// bit flags (INSERT 2, UPDATE 4, DELETE 8), so "INSERT, DELETE" gives 10. ORDER n must follow,
// then ON and the relation's name.
void TSAWParser::ParseCreateTrigger() {
    auto trigger = std::make_unique<TTrgData>(Objs);
    trigger->Line = Line;
    trigger->ObjName = ReadOwnerName();
    if (Token == sak::Before) trigger->Timing = 1;
    if (Token == sak::After) trigger->Timing = 2;
    NextToken();
    for (;;) {
        if (Token == sak::Insert)
            trigger->Events |= 2;
        else if (Token == sak::Update)
            trigger->Events |= 4;
        else if (Token == sak::Delete)
            trigger->Events |= 8;
        else
            break;
        NextToken();
        if (Token != tkComma) break;
        NextToken();
    }
    CheckToken(sak::Order);
    NextNeedToken(tkInteger);
    if (Token == tkInteger) trigger->Position = Int32Value();
    NextNeedToken(sak::On);
    NextToken();
    trigger->RelationName = ReadOwnerName();
    // The body starts with the word after the relation.
    RewindToToken();
    trigger->Body = ParseRawBody();
    // Reads the go that ends the body, which ParseCreate then checks.
    NextToken();
    const std::string name = trigger->ObjName;
    AddTo(Objs->Trg, name, trigger.release());
}

} // namespace varenta
