// TIbExParser: the InterBase/Firebird reader that parses procedure, trigger and view bodies and computed
// expressions, and records what they use as dependencies.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "parsers/IbParser.h"

namespace varenta {

class TFldData;
class TViwData;

// Keyword codes of the word table that the body parser tests, beyond those of the statement parsers.
namespace ibk {
inline constexpr plat::Byte Containing = 30, Escape = 31, CharLength = 65, NullIf = 66, Nulls = 67, Last = 68,
                            Coalesce = 69, Substring = 99, Day = 124, Month = 125, Year = 126, Inner = 131, Outer = 132,
                            Left = 133, Right = 134, Full = 135, Join = 136, Where = 173, Having = 174, Union = 175,
                            Like = 176, Plan = 177, Of = 178, DbKey = 179, Exists = 180, Between = 181, Cursor = 182,
                            Extract = 183, Hour = 184, Minute = 185, Second = 186, WeekDay = 187, YearDay = 188,
                            Starting = 189, Values = 190, ReturningValues = 191, First = 192, Skip = 193, Sort = 194,
                            Natural = 196, Case = 197, RowCount = 198, Break = 199;
inline constexpr plat::Byte Variable = 200, Begin = 201, End = 202, If = 203, New = 204, Old = 205, Inserting = 206,
                            Updating = 207, Deleting = 208, While = 209, When = 210, Exit = 211, PostEvent = 212,
                            Suspend = 213, GenId = 214, Avg = 215, Cast = 216, Count = 217, Max = 218, Min = 219,
                            Sum = 220, Upper = 221, And = 222, Then = 223, Else = 224, In = 226, CurrentUser = 227,
                            CurrentRole = 228, CurrentDate = 230, CurrentConnection = 232, Iif = 234, Leave = 235,
                            RowsAffected = 236, GdsCode = 237, SqlCode = 238, Group = 239, Order = 240,
                            ConnectionId = 241, TransactionId = 242, Any = 243, Do = 244, Into = 245, From = 246,
                            Distinct = 247, Lock = 248, Statement = 249, Current = 253;
inline constexpr plat::Byte Unknown = 32, True = 91, False = 92, Rows = 127;
} // namespace ibk

// A character the scanner takes for no token, met inside a body: the body parser reads on past it.
inline constexpr plat::Byte tkOtherChar = 24;

// One SELECT level's relations (or the target of INSERT, UPDATE and DELETE), against which column names resolve.
class TSelectContext : public plat::TObject {
public:
    // Relation names of the FROM clause, and the alias of each (empty when none).
    plat::TStringList Tables;
    plat::TStringList Aliases;
    // The FROM clause has been read: names can be resolved against it.
    bool Complete = false;
    // The table, view or procedure each name of Tables stands for; nil when none.
    std::vector<TDbObj*> Relations;
};

class TIbExParser : public TIbParser {
public:
    explicit TIbExParser(TObjs* AObjs);
    ~TIbExParser() override;

    // Nesting of parentheses, blocks, statements, NOT, CASE and SELECT that a body may reach.
    static constexpr int MaxDepth = 256;
    // SELECTs nested in the select lists and FROM clauses of enclosing SELECTs, each of which reads that text
    // twice.
    static constexpr int MaxListNesting = 8;

    // Scratch type of variable declarations and CAST.
    std::unique_ptr<TFldData> Var;
    // The variables a body declares.
    plat::TStringList Variables;
    // The innermost SELECT being read is the last.
    std::vector<std::unique_ptr<TSelectContext>> Contexts;

    // Silent once a nesting limit or an unknown form ended the body.
    void CheckToken(plat::Byte Kind) override;
    // Inside a body, what the grammar does not take ends the parse of that body only: the body is kept as written
    // with the objects it names as its dependencies, and a warning says where (the nesting limits stay errors).
    void Error(const std::string& Text) override;
    // Inside a body a character that is no token is read past, not the end of the input; Q'…' literals are one
    // string.
    void NextToken() override;
    // Reports a line only past the last one reported in this parse: a second pass reads lines again.
    void DoProgress() override;
    void ParseScript(const plat::TStringList& Lines, TObjs* AObjs) override;
    void ParseText() override;
    // Parses the body of a trigger, procedure or view, or a computed field's expression, recording what it uses;
    // the text is cut from the source.
    std::string ParseBody(TDbObj* Obj) override;

    // The relation name a qualifier stands for, innermost context first: an alias, else a relation name; empty
    // when none.
    std::string AliasTable(const std::string& Qualifier) const;
    // The table of that name, else the view, else the procedure; nil when none.
    TDbObj* FindRelation(const std::string& Name) const;

protected:
    void ParseDeclarations(TDbObj* Obj);
    void ParseBlock(TDbObj* Obj);
    void ParseStatement(TDbObj* Obj);
    void ParseAssignment(TDbObj* Obj);
    // A statement that starts with a name: an assignment, a function called for its effect, a label, a cursor
    // statement (OPEN, FETCH, CLOSE) or LEAVE, CONTINUE and BREAK as names.
    void ParseNameStatement(TDbObj* Obj);
    // An assignment after its first name: ".column" when qualified, "=" and the value.
    void ParseAssigned(TDbObj* Obj, const std::string& Name);
    void ParseMerge(TDbObj* Obj);
    // WITH … SELECT or SELECT, at the WITH or SELECT.
    void ParseQuery(TDbObj* Obj);
    void ParseSelect(TDbObj* Obj);
    void ParseSelectTail(TDbObj* Obj);
    void ParseSelectList(TDbObj* Obj);
    void ParseFrom(TDbObj* Obj);
    void ParsePlan(TDbObj* Obj);
    // INTO list (required or not) and AS CURSOR name.
    void ParseInto(TDbObj* Obj, bool Required = true);
    void ParseFor(TDbObj* Obj);
    void ParseInsert(TDbObj* Obj);
    void ParseUpdate(TDbObj* Obj);
    void ParseDelete(TDbObj* Obj);
    void ParseIf(TDbObj* Obj);
    void ParseWhile(TDbObj* Obj);
    void ParseWhen(TDbObj* Obj);
    void ParseExecute(TDbObj* Obj, bool InFor);
    void ParseException(TDbObj* Obj);
    void ParseCondition(TDbObj* Obj);
    void ParsePredicate(TDbObj* Obj);
    void ParseSimpleExpr(TDbObj* Obj);
    void ParseTerm(TDbObj* Obj);
    void ParseFactor(TDbObj* Obj);
    // A factor of a function's word (false at another token; Whole false when the expression ends there: too
    // deep, or LEFT and RIGHT without their arguments), and any other factor (false when it ends the expression).
    bool ParseCallFactor(TDbObj* Obj, bool& Whole);
    bool ParseValueFactor(TDbObj* Obj);
    // The calls that read a clause of their own; false when the expression ends there.
    bool ParseParenFactor(TDbObj* Obj);
    bool ParseCastFactor(TDbObj* Obj);
    bool ParseGenIdFactor(TDbObj* Obj);
    bool ParseCaseFactor(TDbObj* Obj);
    bool ParseAggregateFactor(TDbObj* Obj);
    bool ParseExtractFactor(TDbObj* Obj);
    bool ParseSubstringFactor(TDbObj* Obj);
    // A factor that starts with a name: q.column, q.*, q.RDB$DB_KEY, a function call or a column.
    void ParseNameFactor(TDbObj* Obj);
    // An array column's element: col[i] or col[i, j].
    void ParseSubscripts(TDbObj* Obj);
    // A function call at its "(": an external function of the collection is a dependency; the built-in functions
    // whose arguments are joined by words read them; a window may follow.
    void ParseCall(TDbObj* Obj, const std::string& Name);
    void ResolveColumn(TDbObj* Obj, const std::string& Qualifier, const std::string& Column);
    void AddAllColumns(TDbObj* Obj, TDbObj* Relation);

private:
    friend class TBodyLevel;
    friend class TContextScope;

    // The target of INSERT, UPDATE, DELETE and MERGE: name and alias into the top context, which is complete then
    // unless Open, and the dependency on the table, else the view. False (the statement passed over) without a
    // name.
    bool ParseTarget(TDbObj* Obj, bool Open = false);
    // INTO target [(columns)] VALUES … | query | DEFAULT VALUES, [MATCHING (columns)], [RETURNING …] and ";".
    void ParseInsertInto(TDbObj* Obj);
    // "(" columns of the top context's target ")".
    void ParseColumnNames(TDbObj* Obj);
    // PLAN, ORDER BY, ROWS and RETURNING after the WHERE of UPDATE and DELETE.
    void ParseChangeTail(TDbObj* Obj);
    // RETURNING list [INTO list], where NEW and OLD name the statement's target.
    void ParseReturning(TDbObj* Obj);
    // ORDER BY list and ROWS n [TO m], of SELECT, UPDATE and DELETE.
    void ParseOrderAndRows(TDbObj* Obj);
    // WITH [RECURSIVE] name [(columns)] AS (query), …: the names are relations of the query that follows.
    void ParseWith(TDbObj* Obj);
    // EXECUTE STATEMENT's parameters "(" [EXCESS] [name :=] value, … ")" and its options (WITH … TRANSACTION, WITH
    // CALLER PRIVILEGES, ON EXTERNAL, AS USER, PASSWORD, ROLE).
    void ParseStatementParameters(TDbObj* Obj);
    void ParseStatementOptions(TDbObj* Obj);
    // FETCH [NEXT | PRIOR | FIRST | LAST | ABSOLUTE n | RELATIVE n FROM] cursor [INTO list], after FETCH.
    void ParseFetch(TDbObj* Obj);
    // TYPE OF domain or TYPE OF COLUMN relation.column (a dependency on that column); false, nothing read, at
    // another token.
    bool ParseTypeOf(TDbObj* Obj);
    // Arguments of a built-in function whose parts are joined by words: TRIM(BOTH x FROM y), DATEADD(1 DAY TO d),
    // OVERLAY(a PLACING b FROM 1), LIST(DISTINCT x, ','), POSITION(x IN y).
    void ParseWordArguments(TDbObj* Obj);
    // OVER (PARTITION BY … ORDER BY …) after a function.
    void ParseWindow(TDbObj* Obj);
    // WHERE CURRENT OF cursor, or WHERE condition, when WHERE follows.
    void ParseWhere(TDbObj* Obj);
    // A relation reference of FROM, with its joins; a single reference.
    void ParseJoinedReference(TDbObj* Obj);
    void ParseReference(TDbObj* Obj);
    // The columns a NATURAL JOIN (Column empty: each one that two relations share) or USING (Column) joins on, in
    // the second reading of a FROM clause: of every relation of the context that has it.
    void DependOnJoinColumns(TDbObj* Obj, const std::string& Column);
    void ParsePlanItem(TDbObj* Obj);
    // "(" SELECT … ")" or "(" list ")", after IN, EXISTS, ANY and ALL.
    void ParseInList(TDbObj* Obj);
    // Comma-separated conditions up to the token after them.
    void ParseConditionList(TDbObj* Obj);
    // "(" comma-separated conditions ")".
    void ParseArguments(TDbObj* Obj);
    // NEW.name or OLD.name at NEW or OLD: the trigger's dependency on its relation through the field. False when
    // no "." follows: the word was a name.
    bool ParseContextVariable(TDbObj* Obj);
    // A name where the grammar wants one, into Name; false (nothing read) at another token.
    bool ReadName(std::string& Name);
    // An alias after a relation: AS name, or an identifier that starts no clause.
    std::string ReadAlias();
    // The identifier starts a clause, so it is no alias: the words of joins, OFFSET, FETCH and RETURNING that the
    // word table does not hold.
    bool AtClauseWord() const {
        return Token == tkIdent && Ident.size() >= 5 &&
               (AtIdent("CROSS") || AtIdent("OFFSET") || AtIdent("FETCH") || AtIdent("RETURNING"));
    }
    // The text after the current token starts with Word (upper case), past blanks; for a look one word ahead.
    bool NextWordIs(std::string_view Word) const;
    // A name of the WITH list in force.
    bool IsQueryName(const std::string& Name) const;
    // Requires Kind and reads past it; at another token records the error and leaves the token.
    void Need(plat::Byte Kind);
    // The statement's rest up to ";" (read past), the terminator or the end of input.
    void SkipStatement();
    // A subquery too deep: up to the ")" that closes it or the terminator.
    void SkipSubquery();
    // The token ends the body: the terminator, the end of input, or a nesting limit was hit.
    bool AtStop() const { return FAborted || Token == tkTerm || Token == tkEOF; }
    // The identifier Word; a word outside the table, or one a server version demotes.
    bool AtIdent(std::string_view Word) const { return Token == tkIdent && std::string_view(Ident) == Word; }
    // The word, as a keyword of the table or as the identifier a server version demotes it to.
    bool IsWord(plat::Byte Code, std::string_view Word) const { return Token == Code || AtIdent(Word); }

    // The field, column or output parameter Name of a table, view or procedure; nil when none. Long lists are
    // indexed by name for the parse.
    TDbObj* ColumnOf(TDbObj* Relation, const std::string& Name);
    // Obj uses Relation's column Name: the field object of a table or view, else the relation through Name; a view
    // reading a table also depends on the domains of that table's fields.
    void DependOnColumn(TDbObj* Obj, TDbObj* Relation, const std::string& Name);
    // The relation a qualifier stands for, innermost context first; nil when none. Name gets its relation name.
    TDbObj* QualifiedRelation(const std::string& Qualifier, std::string* Name) const;
    void PushContext(bool Complete);
    void AddToContext(const std::string& Name, const std::string& Alias);
    void AddToContext(const std::string& Name, const std::string& Alias, TDbObj* Relation);
    // The scanner's continuation inside a body at a character that is no token, and at a Q'…' literal.
    void ReadPastOtherChar();
    void ReadQString();
    // A nesting limit: an error of the script, not of the body's form.
    void LimitError(const std::string& Text);
    // For a body the grammar did not take: the objects it names, from the token at From up to Stop (a TokenStart).
    void DependOnNames(TDbObj* Obj, const TScanState& From, plat::Integer Stop);
    // The steps of ParseBody for a computed column, and for a body the grammar did not take.
    void ParseComputedExpression(TFldData* Field, const TScanState& First);
    void WarnUnreadBody(TDbObj* Obj, const TScanState& First, plat::Integer Stop);

    int FDepth = 0;
    int FListNesting = 0;
    bool FAborted = false;
    // A body is being read: its errors are its own.
    bool FInBody = false;
    bool FLimit = false;
    // The first error of the body being read, and where it was.
    bool FBodyFailed = false;
    std::string FBodyError;
    plat::Integer FBodyErrorLine = 0;
    plat::Integer FBodyErrorPosition = 0;
    // NEW and OLD name the target of the statement whose RETURNING list is read.
    bool FInReturning = false;
    // The names of the WITH lists in force.
    std::vector<std::string> FQueryNames;
    plat::Integer FLastProgress = -1;
    // The body's object while one is parsed.
    TDbObj* FBodyObj = nullptr;
    TViwData* FBodyView = nullptr;
    // (view, table) pairs whose domain dependencies are made in this body.
    std::set<std::pair<const TDbObj*, const TDbObj*>> FDomainsDone;
    struct TColumnIndex {
        plat::Integer Count = -1;
        std::unordered_map<std::string, plat::Integer, TFoldedWordHash, TFoldedWordEqual> ByName;
    };
    std::unordered_map<const TDbObj*, TColumnIndex> FColumnIndex;
};

} // namespace varenta
