// The InterBase/Firebird reader's keys and indices: constraint clauses, their names and indices, CHECK
// conditions, foreign-key rules, CREATE and ALTER INDEX.
#include "parsers/IbParser.h"
#include "parsers/IbParserParts.h"

#include "engine/compare/Varenta.h"
#include "engine/model/CtrData.h"
#include "engine/model/IdxData.h"
#include "engine/model/TblData.h"
#include "engine/script/SqlText.h"
#include "parsers/Definitions.h"
#include "platform/text.h"

namespace varenta {

using ibparts::Upper;
using plat::Byte;
using plat::Integer;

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
            // A line comment stops before its newline, so the newline is appended later as a
            // blank.
            stop = end == std::string::npos ? Source.size() : end;
        } else {
            return false;
        }
        while (!AtEnd() && static_cast<std::size_t>(ScanIndex - 1) < stop) text += NextChar();
        return true;
    };
    // Blanks and comments, appended; each turn takes at least one character.
    auto blanksAndComments = [&] {
        // The loop body appends only blanks, because the comment() call in the condition has
        // already appended a comment whole.
        while (!AtEnd() && (static_cast<unsigned char>(PeekChar()) <= ' ' || comment()))
            if (static_cast<unsigned char>(PeekChar()) <= ' ') text += NextChar();
    };
    blanksAndComments();
    // Without an opening parenthesis, only the blanks and comments read so far are returned.
    if (AtEnd() || PeekChar() != '(') return IsqlLineBreaks(plat::Trim(text));
    // The parenthesised condition, a parenthesis inside a literal or a comment not counted; each turn takes a
    // character, a literal or a comment, so the loop ends with the text.
    Integer depth = 0;
    while (!AtEnd()) {
        if (comment()) continue;
        const char c = NextChar();
        text += c;
        // A quote starts a literal: ScanString appends its body, and the closing quote is appended
        // only when CurChar matches the opening one.
        if (c == '\'' || c == '"') {
            text += ScanString();
            if (CurChar == c) text += c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            break;
        }
    }
    // Trailing blanks and comments are taken here, so the caller's next NextToken starts after
    // them.
    blanksAndComments();
    return IsqlLineBreaks(plat::Trim(text));
}

// Takes ownership of Constraint and deletes it when there is no collection. The object is keyed by
// its full definition text, and only an added primary key is recorded for PrimaryKeyOf under its
// upper-cased table name.
bool TIbParser::AddConstraint(TCtrData* Constraint) {
    if (!Objs) {
        delete Constraint;
        return false;
    }
    const bool added = Objs->AddObj(Objs->Ctr, DefinitionText(*Constraint, true), Constraint);
    if (added && Constraint->Kind == ckPrimaryKey) FPrimaryKeys.emplace(Upper(Constraint->TableName), Constraint);
    return added;
}

// The lookup is case-insensitive through Upper; it returns nullptr when the table has no recorded
// primary key.
TCtrData* TIbParser::PrimaryKeyOf(const std::string& TableName) const {
    auto it = FPrimaryKeys.find(Upper(TableName));
    return it == FPrimaryKeys.end() ? nullptr : it->second;
}

void TIbParser::SetConstraintName(TCtrData& Constraint, const std::string& Name) {
    Constraint.ObjName = Name;
    // A name starting with INTEG_ in any case, such as "integ_12", goes to GeneratedName; any
    // other name goes to ConstraintName. ObjName takes the name in both cases.
    if (Upper(Name).rfind("INTEG_", 0) == 0)
        Constraint.GeneratedName = Name;
    else
        Constraint.ConstraintName = Name;
}

// Returns empty when there is no USING. ASC is consumed but not written, so "USING ASC INDEX ix"
// yields "USING INDEX ix", with the name quoted by the tool when there is one.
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

// Returns false, leaving the token in place, when neither PRIMARY/UNIQUE nor FOREIGN follows the
// optional CONSTRAINT name; the caller then tries CHECK. A foreign key's rules and USING INDEX are
// left to the caller.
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
    // The referenced table may not be known yet, and ParseNameList records column dependencies
    // only when it gets a table.
    TTblData* refTable = Objs ? Objs->FindTable(Key.RefTableName) : nullptr;
    NextToken();
    if (Token == tkLParen) ParseNameList(Key.RefFields, &Key, refTable);
    AddDepend(&Key, refTable, {});
    return true;
}

bool TIbParser::ParseCheckClause(TCtrData& Key) {
    if (Token != ibk::Check) return false;
    Key.Kind = ckCheck;
    // The condition is read as raw source text after CHECK; NextToken then resumes tokenising
    // after it.
    Key.CheckText = ScanCheckCondition();
    NextToken();
    return true;
}

void TIbParser::ParseAlterIndex() {
    NextToken();
    const std::string name = ReadQuotedName();
    // An unknown index is reported, but ACTIVE/INACTIVE is still consumed so parsing reaches the
    // terminator.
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

void TIbParser::ParseCreateIndex() {
    bool unique = false, descending = false;
    // UNIQUE, ASC and DESC may come in any order and repeat; ASC is only consumed.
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
    // AddNamed gives null only without a collection, so Objs is non-null from here on.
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
    // A computed index keeps its expression as text; otherwise the segments are read as a column
    // list that depends on the table.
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
    // Each ON clause sets one rule. After an unknown word the action is still read, but it is
    // stored nowhere because rule stays null.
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
        // NO ACTION leaves faNone, the same as an omitted action word.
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
    // The USING INDEX clause is read only after all the ON rules.
    Constraint.IndexClause = ParseUsingIndex();
    DoLogNextLine("Foreign key 1: " + DefinitionText(Constraint, false));
}

} // namespace varenta
