// The MySQL DDL reader: CREATE TABLE with columns and keys, CREATE INDEX and ALTER TABLE ADD key clauses; data
// statements and the rest are read past.
#include "parsers/MySQLParser.h"

#include "engine/model/CtrData.h"
#include "engine/model/FldData.h"
#include "engine/model/IdxData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "parsers/Definitions.h"
#include "parsers/WordTable.h"
#include "platform/text.h"

namespace varenta {

using plat::Byte;
using plat::Integer;

namespace {

// The word table, then the display names of the shared token kinds.
const TWordEntry MySQLWords[] = {
    {"INTEGER", myk::Integer},
    {"INT", myk::Integer},
    {"TINYINT", myk::TinyInt},
    {"BIT", myk::TinyInt},
    {"BOOL", myk::TinyInt},
    {"SMALLINT", myk::SmallInt},
    {"MEDIUMINT", myk::MediumInt},
    {"BIGINT", myk::BigInt},
    {"REAL", myk::Real},
    {"DOUBLE", myk::Double},
    {"FLOAT", myk::Float},
    {"DECIMAL", myk::Decimal},
    {"DEC", myk::Decimal},
    {"NUMERIC", myk::Numeric},
    {"CHAR", myk::Char},
    {"VARCHAR", myk::VarChar},
    {"DATE", myk::Date},
    {"TIME", myk::Time},
    {"DATETIME", myk::DateTime},
    {"TIMESTAMP", myk::TimeStamp},
    {"TINYBLOB", myk::TinyBlob},
    {"BLOB", myk::Blob},
    {"MEDIUMBLOB", myk::MediumBlob},
    {"LONGBLOB", myk::LongBlob},
    {"TINYTEXT", myk::TinyText},
    {"TEXT", myk::Text},
    {"MEDIUMTEXT", myk::MediumText},
    {"LONGTEXT", myk::LongText},
    {"ENUM", myk::Enum},
    {"SET", myk::Set},
    {"YEAR", myk::Year},
    {"PRECISION", myk::Precision},
    {"UNSIGNED", myk::Unsigned},
    {"ZEROFILL", myk::Zerofill},
    {"NATIONAL", myk::National},
    {"BINARY", myk::Binary},
    {"NULL", myk::Null},
    {"DEFAULT", myk::Default},
    {"AUTO_INCREMENT", myk::AutoIncrement},
    {"PRIMARY", myk::Primary},
    {"KEY", myk::Key},
    {"INDEX", myk::Index},
    {"FOREIGN", myk::Foreign},
    {"UNIQUE", myk::Unique},
    {"CREATE", myk::Create},
    {"DROP", myk::Drop},
    {"TABLE", myk::Table},
    {"IF", myk::If},
    {"NOT", myk::Not},
    {"EXISTS", myk::Exists},
    {"TEMPORARY", myk::Temporary},
    {"INSERT", myk::Insert},
    {"UPDATE", myk::Update},
    {"DELETE", myk::Delete},
    {"SELECT", myk::Select},
    {"DATABASE", myk::Database},
    {"USE", myk::Use},
    {"REFERENCES", myk::References},
    {"ALTER", myk::Alter},
    {"ADD", myk::Add},
    {"CONSTRAINT", myk::Constraint},
    {"ON", myk::On},
    {"< Ident >", tkIdent},
    {"< FloatVal >", tkFloat},
    {"< StrVal >", tkString},
    {"< IntVal >", tkInteger},
    {"< ( >", tkLParen},
    {"< ) >", tkRParen},
    {"< , >", tkComma},
};

const TWordTable& Words() {
    static const TWordTable table(MySQLWords);
    return table;
}

// The field type a type word gives; ftcField for none.
Byte TypeOfWord(Byte Code) {
    switch (Code) {
    case myk::Integer:
        return ftcInteger;
    case myk::TinyInt:
        return ftcTinyInt;
    case myk::SmallInt:
        return ftcSmallInt;
    case myk::MediumInt:
        return ftcMediumInt;
    case myk::BigInt:
        return ftcBigInt;
    case myk::Real:
        return ftcReal;
    case myk::Double:
        return ftcDouble;
    case myk::Float:
        return ftcFloat;
    case myk::Decimal:
        return ftcDecimal;
    case myk::Numeric:
        return ftcNumeric;
    case myk::Char:
        return ftcChar;
    case myk::VarChar:
        return ftcVarChar;
    case myk::Date:
        return ftcDate;
    case myk::Time:
        return ftcTime;
    case myk::DateTime:
        return ftcDateTime;
    case myk::TimeStamp:
        return ftcTimeStamp;
    case myk::TinyBlob:
        return ftcTinyBlob;
    case myk::Blob:
        return ftcBlob;
    case myk::MediumBlob:
        return ftcMediumBlob;
    case myk::LongBlob:
        return ftcLongBlob;
    case myk::TinyText:
        return ftcTinyText;
    case myk::Text:
        return ftcText;
    case myk::MediumText:
        return ftcMediumText;
    case myk::LongText:
        return ftcLongText;
    case myk::Year:
        return ftcYear;
    default:
        return ftcField;
    }
}

bool IsStatementWord(Byte Code) {
    return Code >= myk::Create && Code <= myk::Alter;
}

} // namespace

TMySQLParser::TMySQLParser(TObjs* AObjs) : TCustomParser(AObjs) {
    Mode = dbMySQL;
}

TMySQLParser::~TMySQLParser() = default;

std::string TMySQLParser::TokenName(Byte Kind) const {
    return Words().Name(Kind);
}

Byte TMySQLParser::KeywordCode() {
    return Words().Code(Ident);
}

bool TMySQLParser::SkipComment() {
    if (CurChar == '/' && PeekChar() == '*') {
        NextChar();
        while (!AtEnd()) {
            if (NextChar() == '*' && PeekChar() == '/') {
                NextChar();
                break;
            }
        }
        return true;
    }
    if ((CurChar == '-' && PeekChar() == '-') || CurChar == '#') {
        while (!AtEnd() && NextChar() != '\n') {
        }
        return true;
    }
    return false;
}

void TMySQLParser::ParseText() {
    StartText();
    Term = ";";
    FPrimaryKeys.clear();
    FIndexNumbers.clear();
    if (!Objs) return;
    SafeNextToken();
    while (Token != tkEOF) {
        // An empty statement, as dumps write after a conditional comment.
        if (Token == tkTerm) {
            SafeNextToken();
            continue;
        }
        if (!IsStatementWord(Token)) {
            // Reported once; the words up to the next statement are read past.
            Error("Missing: DDL-statement. <Proc: ParseText>");
            do SafeNextToken();
            while (Token != tkEOF && !IsStatementWord(Token));
            continue;
        }
        try {
            ParseStatement();
            NeedToken(tkTerm);
        } catch (const plat::Exception& e) {
            // A number too wide to read: the statement is abandoned and reading resumes after its terminator.
            Error(e.Message);
            SkipToTerm();
        }
    }
}

void TMySQLParser::SkipToTerminator() {
    while (Token != tkTerm && Token != tkEOF) SafeNextToken();
}

void TMySQLParser::ParseStatement() {
    switch (Token) {
    case myk::Create:
        NextToken();
        if (Token == myk::Index) {
            ParseIndex(nullptr);
        } else if (Token == myk::Table || Token == myk::Temporary) {
            ParseCreateTable();
        } else if (Token == myk::Database) {
            SkipToTerminator();
        } else {
            Error("Invalid CREATE-statement.");
            SkipToTerminator();
        }
        return;
    case myk::Drop:
        NextToken();
        if (Token != myk::Table) Error("Invalid DROP-statement.");
        SkipToTerminator();
        return;
    case myk::Insert:
        SkipToTerminator();
        return;
    case myk::Use:
        NextToken();
        NextToken();
        return;
    case myk::Alter:
        ParseAlter();
        return;
    default:
        return;
    }
}

void TMySQLParser::ParseAlter() {
    NextNeedToken(myk::Table);
    NextToken();
    const std::string name = ReadName();
    NextNeedToken(myk::Add);
    NextToken();
    switch (Token) {
    case myk::Primary:
        ParsePrimaryKey(name);
        break;
    case myk::Foreign:
        ParseForeignKey(name);
        break;
    case myk::Constraint:
        ParseConstraint(name);
        break;
    default:
        Error("Invalid symbol in ALTER: " + TokenName(Token));
        SkipToTerminator();
        break;
    }
}

std::string TMySQLParser::ReadName() {
    if (IsWordToken()) return Ident;
    if (Token == tkString) return StrValue;
    CheckToken(tkIdent);
    return {};
}

void TMySQLParser::ParseCreateTable() {
    auto table = std::make_unique<TTblData>(Objs);
    table->Line = Line;
    if (Token == myk::Temporary) {
        table->GlobalTemporary = true;
        NextToken();
    }
    NeedToken(myk::Table);
    if (Token == myk::If) {
        NextNeedToken(myk::Not);
        NextNeedToken(myk::Exists);
        NextToken();
    }
    table->ObjName = ReadName();
    const std::string name = table->ObjName;
    NextToken();
    NeedToken(tkLParen);
    for (;;) {
        if (Token == tkIdent) {
            std::unique_ptr<TFldData> field = ParseColumn(*table);
            const std::string fieldName = field->ObjName;
            table->Fields.AddObject(fieldName, field.release());
        } else if (Token == myk::Primary) {
            ParsePrimaryKey(name);
        } else if (Token == myk::Key) {
            ParseKey(name);
        } else if (Token == myk::Index) {
            ParseIndex(table.get());
        } else if (Token == myk::Foreign) {
            ParseForeignKey(name);
        } else if (Token == myk::Unique) {
            ParseUnique(name);
        } else {
            break;
        }
        if (Token == tkComma) NextToken();
    }
    NeedToken(tkRParen);
    Objs->AddObj(Objs->Tbl, name, table.release());
    DoLogNextLine("Table: " + name);
}

std::unique_ptr<TFldData> TMySQLParser::ParseColumn(TTblData& Table) {
    auto field = std::make_unique<TFldData>(Objs);
    field->Line = Line;
    field->ObjName = Ident;
    field->TblName = Table.ObjName;
    field->Position = Table.FieldCount();
    NextToken();
    const Byte type = TypeOfWord(Token);
    bool hasLength = type == ftcChar || type == ftcVarChar;
    if (type != ftcField) {
        field->FieldType = type;
        NextToken();
        if (type == ftcDouble && Token == myk::Precision) NextToken();
    } else if (Token == myk::National) {
        NextNeedToken(myk::Char);
        field->FieldType = ftcNationalChar;
        hasLength = true;
        NextToken();
    } else if (Token == myk::Enum) {
        field->FieldType = ftcEnum;
        NextToken();
        ParseEnumValues(*field);
    } else {
        Error("Invalid field-type: " + TokenName(Token));
        NextToken();
    }
    if (Token == tkLParen) {
        NextNeedToken(tkInteger);
        if (Token == tkInteger) {
            field->Precision = Int32Value();
            if (hasLength) field->Length = field->Precision;
        }
        NextToken();
        if (Token == tkComma) {
            NextNeedToken(tkInteger);
            if (Token == tkInteger) field->Scale = Int32Value();
            NextToken();
        }
        NeedToken(tkRParen);
    }
    if (Token == myk::Unsigned) {
        field->Unsigned = true;
        NextToken();
    }
    if (Token == myk::Zerofill) {
        field->Zerofill = true;
        NextToken();
    }
    if (Token == myk::Binary) {
        field->Binary = true;
        NextToken();
    }
    field->Nullable = true;
    for (;;) {
        if (Token == myk::Not) {
            NextNeedToken(myk::Null);
            field->Nullable = false;
            NextToken();
        } else if (Token == myk::Null) {
            NextToken();
        } else if (Token == myk::Default) {
            field->DefaultValue = ParseDefault();
        } else {
            break;
        }
    }
    if (Token == myk::AutoIncrement) {
        field->AutoIncrement = true;
        NextToken();
    }
    if (Token == myk::Primary) {
        // The attribute makes a primary key of this one column.
        NextNeedToken(myk::Key);
        NextToken();
        std::unique_ptr<TCtrData> key = NewConstraint(Table.ObjName, ckPrimaryKey, nullptr);
        key->KeyFields.AddObject(field->ObjName, nullptr);
        AddConstraint(std::move(key), "Primary Key: ");
    }
    if (Token == myk::References) {
        std::unique_ptr<TCtrData> key = NewConstraint(Table.ObjName, ckForeignKey, nullptr);
        key->KeyFields.AddObject(field->ObjName, nullptr);
        NextToken();
        key->RefTableName = ReadName();
        NextNeedToken(tkLParen);
        NextToken();
        key->RefFields.AddObject(ReadName(), nullptr);
        NextNeedToken(tkRParen);
        NextToken();
        AddConstraint(std::move(key), nullptr);
    }
    return field;
}

std::string TMySQLParser::ParseDefault() {
    NextToken();
    std::string text;
    switch (Token) {
    case tkMinus:
    case tkPlus: {
        const bool minus = Token == tkMinus;
        NextToken();
        if (Token == tkInteger || Token == tkFloat)
            text = (minus ? "-" : "") + StrValue;
        else
            Error("DEFAUT <sign><value> error...");
        break;
    }
    case myk::Null:
        text = "NULL";
        break;
    case tkInteger:
    case tkFloat:
        text = StrValue;
        break;
    case tkIdent:
        text = Ident;
        break;
    case tkString:
        text = QuoteChar + StrValue + QuoteChar;
        break;
    default:
        Error("DEFAUT <value> error...");
        break;
    }
    NextToken();
    return text;
}

void TMySQLParser::ParseEnumValues(TFldData& Field) {
    NeedToken(tkLParen);
    while (Token == tkString) {
        if (QuoteChar == '\'') {
            // The scanner kept the literal's pairs and escapes: it is stored as written.
            Field.EnumValues.Add("'" + StrValue + "'");
        } else {
            std::string value = "'";
            for (char c : Undoubled(StrValue, '"')) value += c == '\'' ? std::string("''") : std::string(1, c);
            Field.EnumValues.Add(value + "'");
        }
        NextToken();
        if (Token == tkComma) NextToken();
    }
    NeedToken(tkRParen);
}

void TMySQLParser::ParseNameList(plat::TStringList& List) {
    NeedToken(tkLParen);
    while (IsWordToken() || Token == tkString) {
        auto* field = new TFldData(Objs);
        field->ObjName = ReadName();
        List.AddObject(field->ObjName, field);
        NextToken();
        if (Token != tkComma) break;
        NextToken();
    }
    NeedToken(tkRParen);
}

std::unique_ptr<TCtrData> TMySQLParser::NewConstraint(const std::string& TableName, Byte Kind,
                                                      std::unique_ptr<TCtrData> Given) {
    std::unique_ptr<TCtrData> key = Given ? std::move(Given) : std::make_unique<TCtrData>(Objs);
    key->Line = Line;
    key->Kind = Kind;
    key->TableName = TableName;
    return key;
}

void TMySQLParser::AddConstraint(std::unique_ptr<TCtrData> Key, const char* Head) {
    TCtrData* key = Key.release();
    const bool added = Objs->AddObj(Objs->Ctr, DefinitionText(*key, true), key);
    if (added && key->Kind == ckPrimaryKey) FPrimaryKeys.emplace(plat::UpperCase(key->TableName), key);
    // Logged as MySQL writes it: no name quoted.
    if (Head) DoLogNextLine(Head + DefinitionText(*key, true));
}

void TMySQLParser::ParsePrimaryKey(const std::string& TableName, std::unique_ptr<TCtrData> Constraint) {
    NextNeedToken(myk::Key);
    NextToken();
    std::unique_ptr<TCtrData> key = NewConstraint(TableName, ckPrimaryKey, std::move(Constraint));
    ParseNameList(key->KeyFields);
    AddConstraint(std::move(key), "Primary Key: ");
}

void TMySQLParser::ParseUnique(const std::string& TableName) {
    NextToken();
    std::unique_ptr<TCtrData> key = NewConstraint(TableName, ckUnique, nullptr);
    ParseNameList(key->KeyFields);
    AddConstraint(std::move(key), "Unique: ");
}

void TMySQLParser::ParseKey(const std::string& TableName) {
    NextToken();
    std::unique_ptr<TCtrData> key = NewConstraint(TableName, ckKey, nullptr);
    if (Token != tkLParen) {
        key->ObjName = ReadName();
        NextToken();
    }
    ParseNameList(key->KeyFields);
    AddConstraint(std::move(key), "Key: ");
}

void TMySQLParser::ParseForeignKey(const std::string& TableName, std::unique_ptr<TCtrData> Constraint) {
    NextNeedToken(myk::Key);
    NextToken();
    std::unique_ptr<TCtrData> key = NewConstraint(TableName, ckForeignKey, std::move(Constraint));
    ParseNameList(key->KeyFields);
    NeedToken(myk::References);
    key->RefTableName = ReadName();
    NextToken();
    if (Token == tkLParen) {
        ParseNameList(key->RefFields);
    } else {
        // The referenced table's primary key: its names copied, never its entries.
        auto it = FPrimaryKeys.find(plat::UpperCase(key->RefTableName));
        if (it != FPrimaryKeys.end())
            for (Integer i = 0; i < it->second->KeyFields.Count(); ++i)
                key->RefFields.AddObject(it->second->KeyFields[i], nullptr);
    }
    AddConstraint(std::move(key), "Foreign Key: ");
}

void TMySQLParser::ParseConstraint(const std::string& TableName) {
    NextToken();
    auto key = std::make_unique<TCtrData>(Objs);
    key->ConstraintName = ReadName();
    key->ObjName = key->ConstraintName;
    NextToken();
    if (Token == myk::Primary) {
        ParsePrimaryKey(TableName, std::move(key));
    } else if (Token == myk::Foreign) {
        ParseForeignKey(TableName, std::move(key));
    } else {
        Error("Invalid symbol in ALTER: " + TokenName(Token));
        SkipToTerminator();
    }
}

// The server keeps index names per table, the structure one list: an index without a name takes its first
// column's, as the server names it, and a name another table's index holds is numbered on ("_2", "_3" …) while
// taken. Otherwise all but the first would be lost.
std::string TMySQLParser::IndexName(const TIdxData& Index) {
    std::string base = Index.ObjName;
    if (!base.empty()) {
        const TIdxData* holder = Objs->FindIndex(base);
        if (!holder || holder->TableName == Index.TableName) return base;
    } else {
        base = Index.Segments.Count() > 0 ? Index.Segments[0] : std::string("index");
    }
    // Numbering goes on from the last number the base took: many indices of one name stay linear.
    int& last = FIndexNumbers[plat::UpperCase(base)];
    std::string name;
    do {
        ++last;
        name = last == 1 ? base : base + "_" + std::to_string(last);
    } while (Objs->Idx.IndexOf(name) >= 0);
    return name;
}

void TMySQLParser::ParseIndex(const TTblData* Table) {
    NextToken();
    auto index = std::make_unique<TIdxData>(Objs);
    index->Line = Line;
    if (Token != tkLParen && Token != myk::On) {
        index->ObjName = ReadName();
        NextToken();
    }
    if (Table) {
        index->TableName = Table->ObjName;
    } else {
        NeedToken(myk::On);
        index->TableName = ReadName();
        NextToken();
    }
    ParseNameList(index->Segments);
    index->ObjName = IndexName(*index);
    TIdxData* made = index.release();
    Objs->AddObj(Objs->Idx, made->ObjName, made);
    DoLogNextLine("Index: " + DefinitionText(*made, true));
}

} // namespace varenta
