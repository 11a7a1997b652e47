// The InterBase/Firebird reader's tables, columns and domains: types, defaults, column attributes, CREATE and
// ALTER TABLE, ALTER DOMAIN.
#include "parsers/IbParser.h"
#include "parsers/IbParserParts.h"

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/DmnData.h"
#include "engine/model/FldData.h"
#include "engine/model/PrcData.h"
#include "engine/model/TblData.h"
#include "engine/script/SqlText.h"
#include "parsers/Definitions.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace varenta {

using ibparts::Upper;
using plat::Byte;
using plat::Integer;

namespace {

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

} // namespace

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

bool TIbParser::ParseTableColumn(TTblData* Table) {
    std::unique_ptr<TFldData> field = ParseColumn(Table);
    if (!Table) {
        // A computed expression may have recorded what it uses: the entries point at the field, which must live.
        if (Objs && field->UseOf.Count() > 0) {
            // Released only once its name is taken: the order of the arguments is the compiler's.
            TFldData* kept = field.release();
            Objs->Refused.AddObject(kept->ObjName, kept);
        }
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

std::string TIbParser::ParenText() {
    if (Token != tkLParen) return ScanParenthesized();
    // The "(" is read already: the rest up to its partner.
    return ScanBalanced("(", 1);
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

} // namespace varenta
