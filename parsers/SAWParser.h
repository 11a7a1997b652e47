// TSAWParser: the SQL Anywhere DDL script reader (statements ended by lines holding "go").
#pragma once

#include <memory>
#include <string>

#include "parsers/CustomParser.h"

namespace varenta {

class TFldData;
class TPrcData;
class TTblData;

// Keyword codes of the SQL Anywhere word table. Each is its table code plus 100: GO, SET, OPTION and CONNECT would
// otherwise share the codes of "<=", ">=", "<>" and "==", and "COMMIT WORK <=" would pass for a GO.
namespace sak {
inline constexpr plat::Byte Go = 120, Set = 121, Option = 122, Connect = 123, Group = 124, User = 125, Resource = 126,
                            To = 127, By = 128, On = 129, Is = 130, Identified = 131, Comment = 132, Dba = 133,
                            Encrypted = 134, Commit = 135, Work = 136, Grant = 137, Membership = 138, Statistics = 139,
                            DateOrder = 140, Schedule = 141, In = 142, Create = 143, Table = 144, Primary = 145,
                            Key = 146, Char = 147, VarChar = 148, Decimal = 149, Double = 150, Float = 151,
                            Integer = 152, Numeric = 153, Real = 154, SmallInt = 155, TinyInt = 156, Date = 157,
                            Time = 158, TimeStamp = 159, Binary = 160, Not = 161, Null = 162, Default = 163,
                            AutoIncrement = 164, Check = 165, Current = 166, Column = 167, Using = 168, Select = 169,
                            Update = 170, Insert = 171, Delete = 172, References = 173, Alter = 174, Unique = 175,
                            Add = 176, Index = 177, Asc = 178, Desc = 179, Foreign = 180, Function = 181, Out = 182,
                            InOut = 183, Returns = 184, Procedure = 185, Execute = 186, Long = 187, View = 188,
                            As = 189, Result = 190, Trigger = 191, Before = 192, After = 193, Order = 194, Remote = 195,
                            Type = 196, Address = 197, Global = 198, Temporary = 199, Preserve = 200, Rows = 201,
                            With = 202;
} // namespace sak

class TSAWParser : public TCustomParser {
public:
    explicit TSAWParser(TObjs* AObjs);
    ~TSAWParser() override;

    // SET OPTION STATISTICS and DATE_ORDER of the script read.
    plat::Integer Statistics = 0;
    std::string DateOrder;

    std::string TokenName(plat::Byte Kind) const override;
    plat::Byte KeywordCode() override;
    // "%" up to the end of its line.
    bool SkipComment() override;
    void DoProgress() override;
    void ParseScript(const plat::TStringList& Lines, TObjs* AObjs) override;
    void ParseText() override;
    std::string TermString() const override;

    // "owner"."name", with the owner "DBA" when the script names none; the token after it is current.
    std::string ReadOwnerName();
    void ParseCreateTable(bool GlobalTemporary);
    std::unique_ptr<TFldData> ParseColumn();
    void ParseType(TFldData& Field);
    void ParseColumnAttributes(TFldData& Field);
    std::string ParseDefault();
    // CHAR, VARCHAR and BINARY: the length in parentheses, 1 without them.
    void ParseCharLength(TFldData& Field);
    // FLOAT: the precision in parentheses, when given.
    void ParseFloatPrecision(TFldData& Field);
    void ParsePrimaryKey(const std::string& TableName);
    // A parenthesised column list into List (bare names, with their sort order); nil reads the names only.
    void ParseNameList(plat::TStringList* List);
    void ParseCreateIndex();
    void ParseForeignKey(const std::string& TableName);
    void ParseRoutine(bool IsFunction);
    void ParseRoutineParams(TPrcData& Procedure);
    // The text up to the next line holding exactly "go" (that line's break not included), or to the end.
    std::string ParseRawBody();
    void ParseCreateTrigger();

private:
    void ParseStatement();
    // Reads on to the next statement word.
    void ResyncAtStatement();
    void ParseComment();
    void ParseGrant();
    void ParseCreate();
    void ParseAlter();
    void ParseSetOption();
    // The current token is a statement word the loop knows.
    bool AtStatementWord() const;
    bool IsNameToken() const { return Token == tkIdent || Token == tkString; }
    // The current name token's text: an identifier's, or a literal's body.
    std::string NameText() const { return Token == tkString ? StrValue : Ident; }
    static std::string Quoted(const std::string& Name) { return "\"" + Name + "\""; }
    // Moves the scanner back to the first character of the current token, with Line and Position of that place:
    // a body read next starts with the token.
    void RewindToToken();
    // Adds Obj to List under Name; a refused one stays owned by the collection.
    void AddTo(plat::TStringList& List, const std::string& Name, TDbObj* Obj);

    plat::Integer FProgressLine = 0;
};

} // namespace varenta
