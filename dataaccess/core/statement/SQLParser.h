// TSQLParser: finds and edits the clauses of one SQL statement without a full parser, aware of quotes, comments
// and parentheses; and the free text routines built on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base.h"
#include "platform/stringlist.h"
#include "platform/variant.h"

namespace varenta {

// Statement kinds, by the first keyword after leading blanks and comments.
enum class TSQLKind : plat::Byte { skOther, skSelect, skUpdate, skInsert, skDelete, skExecute, skDDL };

// Positions count from 1; 0 means "absent". Nothing here raises: unterminated strings, comments and parentheses
// end at the end of the text, and an absent clause gives empty text and position 0. A "--" comment ends at a
// line feed or a carriage return.
class TSQLParser : public plat::TObject {
public:
    // The test a scan runs at each position of plain text (outside strings, names and comments); true stops
    // the scan there.
    using TScanTest = std::function<bool(const TSQLParser& Parser, plat::Integer Position)>;

    TSQLParser();
    explicit TSQLParser(std::string_view AText);
    ~TSQLParser() override;

    // Stores the text, clears Tables, finds the first position after blanks and comments and the kind.
    void SetText(std::string_view AText);
    const std::string& Text() const { return FText; }
    plat::Integer TextLength() const { return static_cast<plat::Integer>(FText.size()); }
    plat::Integer StartPos() const { return FStartPos; }
    TSQLKind Kind() const { return FKind; }
    bool IsDML() const { return FKind >= TSQLKind::skSelect && FKind <= TSQLKind::skExecute; }

    // Scans from Start to the end; answers the position where Test hit (also FoundAt), else 0. With StopAtClose a
    // ")" that would take the depth below the starting depth ends the scan there (FoundAt is that position).
    plat::Integer Scan(plat::Integer Start, const TScanTest& Test);
    plat::Integer FoundAt() const { return FFoundAt; }
    plat::Integer Depth() const { return FDepth; }
    void SetDepth(plat::Integer Value) { FDepth = Value; }
    plat::Integer StartDepth() const { return FStartDepth; }
    bool StopAtClose() const { return FStopAtClose; }
    void SetStopAtClose(bool Value) { FStopAtClose = Value; }

    TSQLKind StatementKind() const { return FKind; }
    // The changed table with its alias ("T1 X"); "Unknown" when the statement names none.
    std::string ModifiedTable();

    // WHERE clause Index (0 = the first WHERE at any depth), trailing blanks excluded; "" and 0, 0 when absent.
    std::string WhereClause(plat::Integer Index);
    std::string WhereClause(plat::Integer Index, plat::Integer& ClauseStart, plat::Integer& ClauseEnd);
    // WHERE keywords at any depth.
    plat::Integer WhereCount();
    // Index of the first WHERE outside parentheses; -1 when there is none.
    plat::Integer MainWhereIndex();
    // Replaces clause Index; a blank text removes the WHERE with its clause. Without WHERE clauses it is
    // AndCondition.
    void ReplaceWhereClause(plat::Integer Index, std::string_view NewText);
    // ANDs Condition into the main WHERE clause ("( old ) and ( new )"), or adds " WHERE Condition" at the end
    // of the FROM list. OnNewLine puts the joins on lines of their own.
    void AndCondition(std::string_view Condition, bool OnNewLine = false);

    std::string OrderByClause();
    std::string OrderByClause(plat::Integer& ClauseStart, plat::Integer& ClauseEnd);
    // Replaces, adds (on a new line) or, with a blank text, removes the ORDER BY clause.
    void ReplaceOrderBy(std::string_view Fields);
    std::string PlanClause();
    std::string PlanClause(plat::Integer& ClauseStart, plat::Integer& ClauseEnd);
    // Replaces, adds (before ORDER BY, else at the end) or, with a blank text, removes the PLAN clause.
    void ReplacePlan(std::string_view Plan);

    // "Select Count(*) FROM ..." with the main WHERE clause, for a SELECT; "" for other statements.
    std::string CountQueryText();
    // Fills Tables with the table-and-alias entries of the FROM list, upper-cased outside double quotes.
    // KeepEntries keeps an entry that holds parentheses (a procedure with its arguments), dropping only them.
    void FromTables(bool KeepEntries);
    // When Tables is empty: FromTables for a SELECT, else the modified table.
    void StatementTables(bool KeepEntries);
    plat::TStringList& Tables() { return *FTables; }

private:
    // Position of the first keyword Word at depth 0 from Start on, else 0.
    plat::Integer FindKeyword(std::string_view Word, plat::Integer Start);
    // Position of the word that ends a FROM list or a WHERE clause, from Start at the current depth, else 0.
    plat::Integer FindClauseEnd(plat::Integer Start, bool WhereClauseEnd);
    // Position of ORDER followed by BY at depth 0 and the position after BY; 0 when absent.
    plat::Integer FindOrderBy(plat::Integer& AfterBy);
    // The WHERE keyword of clause Index and its depth; 0 when absent.
    plat::Integer FindWhere(plat::Integer Index, plat::Integer& WhereDepth);
    // End of the FROM list: the position after its last character.
    plat::Integer FromListEnd(plat::Integer& FromPos);
    std::string WordAt(plat::Integer& Position) const;

    std::string FText;
    plat::Integer FStartPos = 1;
    TSQLKind FKind = TSQLKind::skOther;
    plat::Integer FFoundAt = 0;
    plat::Integer FDepth = 0;
    plat::Integer FStartDepth = 0;
    bool FStopAtClose = false;
    std::unique_ptr<plat::TStringList> FTables;
};

// ---------------------------------------------------------------------------------------------------------
// Free routines over a statement text

std::string CountQueryFor(std::string_view SQL);
// The modified table with its alias, trimmed; without WithAlias the table name alone (unquoted).
std::string ModifiedTableOf(std::string_view SQL, bool WithAlias);
// Tables of the FROM list into List: table names, or whole table-and-alias entries with KeepAliases.
void TablesOf(std::string_view SQL, plat::TStringList& List, bool KeepAliases = false);
// The same over StatementTables: the FROM list of a SELECT, else the modified table.
void DmlTablesOf(std::string_view SQL, plat::TStringList& List, bool KeepAliases = false);
plat::Integer MainWhereIndexOf(std::string_view SQL);
plat::Integer WhereCountOf(std::string_view SQL);
std::string WhereClauseOf(std::string_view SQL, plat::Integer Index);
std::string OrderByClauseOf(std::string_view SQL);
std::string ReplaceWhereClauseOf(std::string_view SQL, plat::Integer Index, std::string_view NewText);
std::string AddWhereCondition(std::string_view SQL, std::string_view Condition, bool OnNewLine = false);
// One row per ORDER BY item: [field reference, descending]; Null without ORDER BY.
plat::Variant OrderFieldsOf(std::string_view SQL);

// ---------------------------------------------------------------------------------------------------------
// Text routines

// The words LEFT, RIGHT, FULL, INNER, OUTER, CROSS and NATURAL go, JOIN becomes ",", and every ON or USING
// condition is cut out up to the next comma: a comma list of table-and-alias entries. From FROM on when the
// text holds one.
std::string JoinsToCommaList(std::string_view Text);
// Position after the first blank outside quotes, past further blanks; 0 when there is none.
plat::Integer PosUnquotedBlank(std::string_view Entry);
// Parts of a table-and-alias entry; an entry without a blank is its own table name and alias.
std::string TableNameOf(std::string_view Entry);
std::string AliasOf(std::string_view Entry);
void ListToTableNames(plat::TStringList& List);
// Alias of the first FROM entry whose table is the same object as Table; "" when none is.
std::string AliasOfTable(std::string_view SQL, std::string_view Table);
// "alias.field" as "TABLE.FIELD" (quoted parts without their quotes, others upper-cased); unchanged without a
// dot or with an unknown alias.
std::string TableOfAliasedField(std::string_view SQL, std::string_view Reference);
// The select-list expression behind Alias: "" for a plain column, the function call or the column reference
// otherwise.
std::string ExpressionOfAlias(std::string_view Text, std::string_view Alias);
// The field a parameter (":Name" or "?Name") is compared with in a WHERE clause; "" when none.
std::string FieldOfParam(std::string_view SQL, std::string_view ParamName);
// An ORDER BY list with every direction reversed.
std::string OrderByTextFor(std::string_view OrderList);
// The rules of SQL text that the clause routines and a statement's preprocessing share. A comment or a quoted
// run starts at Index; the End routines answer the index just past it, or npos when the text ends inside it. A
// "--" comment ends at the next line feed or carriage return, whichever breaks the text uses (the break is not
// part of it, and the text's end ends it too). A doubled quote inside a quoted run closes and reopens it, which
// comes to the same.
bool SqlLineCommentAt(std::string_view Text, std::size_t Index);
bool SqlBlockCommentAt(std::string_view Text, std::size_t Index);
bool SqlQuoteAt(std::string_view Text, std::size_t Index);
std::size_t SqlLineCommentEnd(std::string_view Text, std::size_t Index);
std::size_t SqlBlockCommentEnd(std::string_view Text, std::size_t Index);
std::size_t SqlQuotedEnd(std::string_view Text, std::size_t Index);
// Word (upper case) stands at Index as a keyword: any letter case, a blank or ')' before, a blank, ';', '(' or
// the end after.
bool SqlKeywordAt(std::string_view Text, std::size_t Index, std::string_view Word);
// A word that ends a WHERE clause (GROUP, ORDER, PLAN, UNION, ...) stands at Index after a blank.
bool WhereEndKeywordAt(std::string_view Text, std::size_t Index);
// "name%default" -> (MacroChar + name, default); the name keeps a MacroChar it begins with.
std::pair<std::string, std::string> SplitMacroToken(std::string_view Token, char MacroChar);
// True when either name is empty; see the README for the quoting cases.
bool SameObjectName(std::string_view A, std::string_view B);
// Cuts the parenthesised parts out of a comma list: each part alone with KeepEntries, else the whole entry that
// holds one.
std::string RemoveParenLists(std::string_view Text, bool KeepEntries);
// Replaces each comment by a blank; quoted text is kept.
std::string RemoveComments(std::string_view Text);
// First position at or after Start that is neither blank nor inside a comment; Length + 1 when none.
plat::Integer SkipBlanksAndComments(std::string_view Text, plat::Integer Start);

} // namespace varenta
