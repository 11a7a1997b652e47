// TMySQLParser: the MySQL DDL script reader (tables, keys, indices; data statements read past).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "parsers/CustomParser.h"

namespace varenta {

class TCtrData;
class TFldData;
class TIdxData;
class TTblData;

// Keyword codes of the MySQL word table.
namespace myk {
inline constexpr plat::Byte Integer = 30, TinyInt = 31, SmallInt = 32, MediumInt = 33, BigInt = 34, Real = 35,
                            Double = 36, Float = 37, Decimal = 38, Numeric = 39, Char = 40, VarChar = 41, Date = 42,
                            Time = 43, DateTime = 44, TimeStamp = 45, TinyBlob = 46, Blob = 47, MediumBlob = 48,
                            LongBlob = 49, TinyText = 50, Text = 51, MediumText = 52, LongText = 53, Enum = 54,
                            Set = 55, Year = 56, Precision = 57, Unsigned = 58, Zerofill = 59, National = 60,
                            Binary = 61, Null = 62, Default = 63, AutoIncrement = 64, Primary = 65, Key = 66,
                            Index = 67, Foreign = 68, Unique = 69, Create = 70, Drop = 71, Table = 72, If = 73,
                            Not = 74, Exists = 75, Temporary = 76, Insert = 77, Update = 78, Delete = 79, Select = 80,
                            Database = 81, Use = 82, References = 83, Alter = 84, Add = 85, Constraint = 86, On = 87;
} // namespace myk

class TMySQLParser : public TCustomParser {
public:
    explicit TMySQLParser(TObjs* AObjs);
    ~TMySQLParser() override;

    std::string TokenName(plat::Byte Kind) const override;
    plat::Byte KeywordCode() override;
    // "/*" to "*/", "--" and "#" to the end of the line.
    bool SkipComment() override;
    void ParseText() override;

    void ParseCreateTable();
    std::unique_ptr<TFldData> ParseColumn(TTblData& Table);
    std::string ParseDefault();
    void ParseEnumValues(TFldData& Field);
    // The key readers take the table's name as read: ALTER TABLE may name a table the script has not created.
    void ParsePrimaryKey(const std::string& TableName, std::unique_ptr<TCtrData> Constraint = nullptr);
    void ParseUnique(const std::string& TableName);
    void ParseKey(const std::string& TableName);
    void ParseForeignKey(const std::string& TableName, std::unique_ptr<TCtrData> Constraint = nullptr);
    void ParseConstraint(const std::string& TableName);
    void ParseIndex(const TTblData* Table);

private:
    void ParseStatement();
    void ParseAlter();
    // A name: an identifier or a keyword's text, or a literal's body; "Missing: < Ident >." otherwise.
    std::string ReadName();
    // "(" names ")" into List, each a bare name with its own field entry.
    void ParseNameList(plat::TStringList& List);
    std::string IndexName(const TIdxData& Index);
    std::unique_ptr<TCtrData> NewConstraint(const std::string& TableName, plat::Byte Kind,
                                            std::unique_ptr<TCtrData> Given);
    // Adds the key under its dialect-1 text and logs Head with its definition.
    void AddConstraint(std::unique_ptr<TCtrData> Key, const char* Head);
    // Reads up to the terminator, which stays current, or to the end.
    void SkipToTerminator();

    // Primary keys by upper-cased table name: a foreign key without columns takes its table's.
    std::unordered_map<std::string, TCtrData*> FPrimaryKeys;
    std::unordered_map<std::string, int> FIndexNumbers; // upper-cased index name: the last number tried
};

} // namespace varenta
