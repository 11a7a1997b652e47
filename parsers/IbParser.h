// TIbParser: the InterBase/Firebird DDL script reader, with procedure, trigger and view bodies kept as raw text.
#pragma once

#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parsers/CustomParser.h"

namespace plat {
class TCharSet;
}

namespace varenta {

class TCtrData;
class TPrcData;
class TGntData;
class TTblData;
class TTrgData;

// Keyword codes of the InterBase/Firebird word table that the statement parsers test.
namespace ibk {
inline constexpr plat::Byte Integer = 50, Float = 51, Double = 52, SmallInt = 53, Char = 54, CString = 55, VarChar = 56,
                            Date = 57, Time = 58, TimeStamp = 59, Decimal = 60, Numeric = 61, Blob = 62, BigInt = 63,
                            Boolean = 64;
inline constexpr plat::Byte As = 70, By = 71, Value = 72, FreeIt = 73, Insert = 74, Update = 75, Delete = 76, No = 77,
                            Action = 78, Cascade = 79, View = 80, Check = 81, Grant = 82, For = 83, Active = 84,
                            Inactive = 85, Before = 86, After = 87, Position = 88, Role = 89, Computed = 90,
                            Dialect = 97, Describe = 98;
inline constexpr plat::Byte Database = 100, PageSize = 101, User = 102, Password = 103, Create = 104, Alter = 105,
                            Primary = 106, Foreign = 107, Key = 108, Table = 109, Connect = 110, Field = 111,
                            Parameter = 112, Descriptor = 113, Or = 114, Select = 115, All = 116, Privileges = 117,
                            With = 118, Option = 119, Admin = 120, Execute = 121, Public = 122, File = 123, Using = 130,
                            Not = 137, Null = 138, Default = 139, Precision = 140, SubType = 141, Segment = 142,
                            Set = 143, Size = 144, Names = 145, Collate = 146, Unique = 147, Add = 148,
                            Constraint = 150, Declare = 151, External = 152, Function = 153, Returns = 154,
                            EntryPoint = 155, ModuleName = 156, Index = 157, Asc = 158, Desc = 159, On = 160,
                            Generator = 161, To = 162, Exception = 163, Commit = 164, Work = 165, AutoDDL = 166,
                            Off = 167, Term = 168, Procedure = 169, Trigger = 170, References = 171, Domain = 172;
inline constexpr plat::Byte Merge = 195, Is = 225, CurrentTime = 229, CurrentTimeStamp = 231, Type = 252;
} // namespace ibk

class TIbParser : public TCustomParser {
public:
    explicit TIbParser(TObjs* AObjs);
    ~TIbParser() override;

    // Set at the start of each parse; SET AUTODDL changes it.
    bool AutoDDL = true;

    std::string TokenName(plat::Byte Kind) const override;
    const std::string* KeptTokenName(plat::Byte Kind) const override;
    bool SkipComment() override;
    // Also a word of the table that the target server takes as a name, where the grammar expects a name.
    std::string ReadQuotedName() override;
    void ParseScript(const plat::TStringList& Lines, TObjs* AObjs) override;
    void ParseText() override;
    // The word table's code of Ident, demoted to an identifier when the target server does not reserve it.
    plat::Byte KeywordCode() override;
    // The text of a procedure, trigger or view body or of a computed-by expression, read raw.
    virtual std::string ParseBody(TDbObj* Obj);

    // The server version that decides which words are reserved: the linked comparison tool's, else
    // st_FireBird_15.
    TIBSQLServerVersionType ServerVersion() const;
    // Whether the target server takes Word, a word of the table, unquoted as a table and column name while the
    // reader keeps it a keyword token: such a word is read as a name wherever the grammar expects a name.
    bool IsNameWord(const std::string& Word) const;
    // The current token can be a name: an identifier, a quoted text, or a word IsNameWord accepts.
    bool IsNameToken() const;

protected:
    void ParseStatement();
    // Statements of kinds the model does not carry (collations, stored functions, packages, mappings, blob
    // filters, a character set's default collation, grants it cannot write): read past with a warning; false,
    // with the scanner where it was, for any other statement. In IbParserUnread.cpp, with the clauses below.
    bool PassOverUnread();
    // After GRANT: whether the grant is one the model cannot write (the scanner is left inside it).
    bool UnreadGrant();
    // After a new trigger's name without FOR: a database or DDL trigger is read past with a warning.
    bool PassOverTableLessTrigger(const std::string& Name);
    // After a trigger's or procedure's name: one of an external engine (EXTERNAL NAME … ENGINE) is read past
    // with a warning. Kind names it ("trigger", "procedure").
    bool PassOverExternalRoutine(const char* Kind, const std::string& Name);
    // At GENERATED of a column: BY DEFAULT AS IDENTITY is read past with a warning; false for any other form.
    bool ParseIdentity(TFldData& Field);
    // The statement from the source index Start up to its terminator, blanks made single, and the scanner past
    // the terminator.
    std::string SkipStatement(plat::Integer Start);
    // A warning once per parse: the extract declares some objects twice.
    void WarnOnce(const std::string& Text);
    // The current token is the word Word (a keyword or an identifier), case ignored.
    bool IsWord(const char* Word) const;
    // CREATE and ALTER statements, from the word after CREATE or ALTER.
    void ParseCreate();
    void ParseAlter();
    void ParseConnect();
    void ParseDomain();
    void ParseGenerator();
    void ParseException();
    void ParseRole();
    void ParseSet();
    void ParseSetTerm();
    // Reads Source in the set of the SET NAMES at its head: into UTF-8, or its bytes as they are for NONE, OCTETS
    // and a script that names none. False, with the error recorded, for a set not known here and for bytes that
    // are no characters of the set.
    bool DecodeSource();
    // A SET NAMES: the structure's text set; one naming another set than the head's is an error.
    void ParseSetNames(const std::string& Name);
    // An exception's message as a connection of the script's set stores it: in the script's bytes, not decoded.
    std::string ParseMessage();
    void ParseDescribe();
    // The description text and the terminator after the described object (nil when it is missing); Text, when
    // given, takes the text too.
    void FinishDescribe(TDbObj* Target, std::string* Text = nullptr);
    void ParseComment();
    // What COMMENT ON names, up to IS: the object (nil when it is none of the model's), the database's description,
    // or the name of a kind the model holds no descriptions of; false, the statement skipped, for an unknown kind.
    bool ParseCommentTarget(TDbObj*& Target, std::string*& Database, std::string& Unread);
    // The object a description statement names with Kind, one of the words DESCRIBE and COMMENT ON share (DOMAIN,
    // TABLE, VIEW, PROCEDURE, TRIGGER, EXCEPTION, FUNCTION, INDEX), by Name; nil when none.
    TDbObj* DescribedObject(plat::Byte Kind, const std::string& Name) const;
    // The input parameter Name of a procedure, else its output parameter; nil when none.
    static TDbObj* ProcedureParameter(TPrcData* Procedure, const std::string& Name);
    // The object of that name in one of the collection's lists; nil when none.
    TDbObj* NamedObject(plat::TStringList TObjs::*List, const std::string& Name) const;
    void ParseAlterDomain();
    // ALTER [COLUMN] c TYPE t COMPUTED BY (…), as the extract sets a computed column's expression.
    void ParseAlterColumn(TTblData* Table);
    // Skips a data statement (INSERT, UPDATE, DELETE, MERGE, EXECUTE BLOCK): the script's rows are not structure.
    void SkipDataStatement();
    // An integer with an optional sign, up to 64 bits; false (with the error recorded) when none follows.
    bool ReadSignedInteger(plat::Int64& Value);
    // The identifier Word (a word outside the table, or one a server version demotes).
    bool IsIdent(const char* Word) const;
    // The keyword Code, or Word where the server version reads it as an identifier.
    bool IsWord(plat::Byte Code, const char* Word) const { return Token == Code || IsIdent(Word); }
    // A new object of kind T named Name at the current line, added to List (kept among the refused objects when
    // the list has the name already); nil without a collection.
    template <class T> T* AddNamed(plat::TStringList TObjs::*List, const std::string& Name);
    void ParseFieldType(TFldData& Field);
    // The type words common to domains, columns and arguments; false when the token is none of them.
    bool ParseTypeWord(TFldData& Field, bool AcceptCString);
    // CHARACTER SET cs after a text type, else the database's set.
    void ParseCharSet(TFldData& Field);
    // What follows BLOB: segment size and sub-type, in either form, and the set of a text blob.
    void ParseBlobType(TFldData& Field);
    // Array dimensions after a type, "[4]" or "[1:5, 0:2]"; nothing without "[".
    void ParseDimensions(TFldData& Field);
    // The condition after the word CHECK as the server keeps it: the comments before its parenthesis, the
    // parenthesised text and the comments after it, up to the next token; trimmed.
    std::string ScanCheckCondition();
    void ParseDomainRef(TFldData& Field, const std::string& Name, TTblData* Table);
    // The token after the current one is the word OF; the scanner stays where it is.
    bool NextIsOf();
    // A parameter's TYPE OF domain or TYPE OF COLUMN table.column, from the word TYPE on; the procedure depends on
    // what it names.
    void ParseTypeOf(TFldData& Field, TPrcData& Procedure);
    void ParseNameList(plat::TStringList& List, TDbObj* Obj, TDbObj* OnObj);
    // A column of Table, or with Procedure set a parameter of it (which may be declared TYPE OF).
    std::unique_ptr<TFldData> ParseColumn(TTblData* Table, TPrcData* Procedure = nullptr);
    // A procedure's parameter with its default (DEFAULT v or = v), which only an input parameter may have.
    std::unique_ptr<TFldData> ParseParameter(TPrcData& Procedure, bool Input);
    // CREATE [GLOBAL TEMPORARY] TABLE, from the word TABLE on.
    void ParseCreateTable(bool Temporary = false);
    // A CHECK constraint clause at the word CHECK into Key; false at another word.
    bool ParseCheckClause(TCtrData& Key);
    void ParseAlterIndex();
    void ParseCreateIndex();
    // A new constraint of TableName at the current line.
    std::unique_ptr<TCtrData> NewConstraint(const std::string& TableName);
    // A constraint clause of Table, as CREATE TABLE and ALTER TABLE … ADD share it: CONSTRAINT name when there,
    // then PRIMARY KEY or UNIQUE with its columns and USING INDEX, or a foreign key up to its referenced columns.
    // False at another kind's word, left current for the caller.
    bool ParseConstraintClause(TCtrData& Key, TTblData* Table);
    // ON UPDATE / ON DELETE and USING INDEX after a foreign key's referenced columns.
    void ParseForeignKeyRules(TCtrData& Constraint);
    // A column definition added at the end of Table; false when there is no table to take it.
    bool ParseTableColumn(TTblData* Table);
    std::string ParseUsingIndex();
    void ParseAlterTable();
    void ParseParams(TPrcData& Procedure);
    void ParseProcedure(plat::Byte Verb);
    void ParseTrigger(plat::Byte Verb);
    // BEFORE or AFTER and the events of a new trigger, with the type code the server gives them.
    void ParseTriggerEvents(TTrgData& Trigger);
    void ParseView();
    void ParseGrant();
    // Columns of UPDATE (c, …) and REFERENCES (c, …), with their privilege bits: each becomes a grant of its own.
    using TColumnPrivileges = std::vector<std::pair<plat::Byte, std::vector<std::string>>>;
    // The steps of GRANT: the privilege list, ON [kind] object, TO [kind] grantee, WITH GRANT/ADMIN OPTION, and
    // the grants the statement makes.
    void ParseGrantPrivileges(TGntData& Grant, TColumnPrivileges& Columns);
    void ParseGrantObject(TGntData& Grant);
    void ParseGrantee(TGntData& Grant);
    void ParseGrantOption(TGntData& Grant);
    void AddGrants(std::unique_ptr<TGntData> Grant, TColumnPrivileges& ColumnPrivileges);
    void ParseExternalFunction();
    std::string ParseDefault();
    void ParseAttributes(TFldData& Field);
    void AddGrant(std::unique_ptr<TGntData> Grant);

    // A new constraint keyed in the collection (or refused); registers primary keys by table.
    bool AddConstraint(TCtrData* Constraint);
    // The primary key of a table, by name; nil when none.
    TCtrData* PrimaryKeyOf(const std::string& TableName) const;
    // The balanced parenthesised text at the scanner, whether or not its "(" is already the current token.
    std::string ParenText();
    // Sets ConstraintName, or GeneratedName for a name the server made.
    static void SetConstraintName(TCtrData& Constraint, const std::string& Name);

private:
    // Codes that each server version demotes to identifiers.
    std::array<std::bitset<256>, 10> FDemoted;
    std::array<std::string, 256> FTokenNames;
    // Lookups the statement parsers repeat per statement: primary keys by upper-case table name, grants by
    // upper-case object and grantee (several: by grant option, kind of grantee, column privileges).
    std::unordered_map<std::string, TCtrData*> FPrimaryKeys;
    std::multimap<std::pair<std::string, std::string>, TGntData*> FGrants;
    // The set the script's text was decoded from; nil when its bytes are kept. FHeadSet is the name at its head.
    const plat::TCharSet* FTextSet = nullptr;
    std::string FHeadSet;
    // The warnings given in this parse.
    std::set<std::string> FWarned;
};

} // namespace varenta
