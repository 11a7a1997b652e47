// The statement list: TCustomSQLExec (statements, events, the executor's operations) and TSQLExec, which writes
// the list as script text.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Types.h"
#include "engine/script/Statement.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace varenta {

class TToolSettings;

// A kind described by name: its COMMENT ON keyword, and the system table and name column that an update of the
// description writes.
struct TDescribedKind {
    EDBObject Kind;
    const char* CommentOn;
    const char* Table;
    const char* NameColumn;
};

// Table, view, procedure, trigger, external function, exception, index, domain, generator and role.
std::span<const TDescribedKind> DescribedKinds();
// Nil for kinds not described by name alone (columns, parameters, the database, the rest).
const TDescribedKind* DescribedKind(EDBObject ObjType);

// The COMMENT ON statement that describes an object on Firebird 3 (no DESCRIBE, no system-table writes), or
// "" for kinds without one; an empty description writes IS NULL. Quote writes a name as the tool quotes it.
std::string CommentOnSQL(EDBObject ObjType, const std::string& ObjName, const std::string& FldName,
                         const std::string& Description, const std::function<std::string(const std::string&)>& Quote);

// The error text of a statement that is not written because isql would not read it as one statement (What
// names it).
std::string UnsafeStatementMessage(const std::string& What);

// A run of statements that stand or fall together: First to Last, indices into the list.
struct TStatementSpan {
    plat::Integer First = 0;
    plat::Integer Last = 0;
};

// The ordered statement list of a comparison. It owns its statements; a refused statement is freed at once.
class TCustomSQLExec : public plat::TComponent {
public:
    explicit TCustomSQLExec(plat::TComponent* AOwner);
    ~TCustomSQLExec() override;

    // Event firing. LogNextLine and ProgressUpdate fall back to the comparison tool; ErrorMessage falls back to
    // the tool's handler (with the list as Sender) and then to the message box.
    virtual void LogNextLine(const std::string& Text);
    virtual void ProgressUpdate(plat::Integer Value, plat::Integer MaxValue);
    virtual void ErrorMessage(const std::string& Text);
    // The tool's ShowFullLog; true without a tool.
    virtual bool ShowFullLog() const;
    virtual void DoBeforeStatementExecute(plat::Integer Index);
    virtual void DoAfterStatementExecute(plat::Integer Index);
    // OnStatementCreate's statement when it gives one (the list takes it over), else a new one.
    virtual std::unique_ptr<TStatement> CreateStatement();

    // The executor's operations; nothing here.
    virtual void ConnectToDatabase() {}
    virtual void DisconnectFromDatabase() {}
    virtual void ExecuteIxStatement(plat::Integer /*Index*/) {}
    virtual void ExecuteStatement(TStatement* /*Statement*/) {}

    // Appends a statement unless OnStatementAdd refuses it; nil when refused. An empty Term becomes ";" CR LF,
    // except for comments. A handler that throws: the statement is freed, the list unchanged, the exception
    // goes on to the caller.
    virtual TStatement* Add(const std::string& Text, EStatType Typ, const std::string& ObjName = {},
                            EDBObject ObjType = dboUnknown, EDbOperation Operation = odbUnknown,
                            const std::string& TblName = {}, const std::string& Term = {});
    TStatement* AddConnect(const std::string& Text) { return Add(Text, stConnect); }
    virtual TStatement* AddComment(const std::string& /*Text*/) { return nullptr; }
    virtual void ParseConnect(const std::string& /*Text*/, std::string& Database, std::string& User,
                              std::string& Password, std::string& Role) {
        Database.clear();
        User.clear();
        Password.clear();
        Role.clear();
    }
    virtual void Clear();
    // Index outside the list raises EListError.
    virtual void Delete(plat::Integer Index);
    virtual TStatement* Add_Commit() { return nullptr; }
    virtual TStatement* AddDescription(const std::string& /*Description*/, EDBObject /*ObjType*/,
                                       const std::string& /*ObjName*/, const std::string& /*FldName*/) {
        return nullptr;
    }
    virtual void GetScript(plat::TStrings& /*Lines*/, bool /*LineReNumber*/) {}
    virtual bool ExecuteScript() {
        Errors = 0;
        return true;
    }

    // Index outside the list raises EListError.
    TStatement* Statements(plat::Integer Index) const;
    plat::Integer StatementsCount() const { return static_cast<plat::Integer>(FStatements.size()); }
    plat::Integer IndexOf(const TStatement* Statement) const;
    void SelectAll(bool Value);
    // The replacements of the list: each from the drop of an object to the last statement that makes it again
    // (a primary key of the same table, any other object of the same kind and name), with the foreign keys that
    // reference a replaced primary or unique key (dropped before it, made again after it) and spans that overlap
    // joined.
    // In order, disjoint. A run that commits a drop without its new definition leaves the target with neither.
    std::vector<TStatementSpan> ReplaceSpans() const;

    // The comparison tool whose list this is; set by the tool.
    TToolSettings* Varenta() const { return FVarenta; }
    void SetVarenta(TToolSettings* Value);

    // Sum of Len + 1 over the added statements; GetScript sets it to the line count of its output.
    plat::Integer TotalLines = 0;
    // Set when a statement that changes the database is added.
    bool IsUpdateScript = false;
    bool BreakOnError = false;
    TLogNextLineEvent OnLogNextLine;
    TProgressUpdateEvent OnProgressUpdate;
    TErrorMessageEvent OnErrorMessage;
    TStatementExecuteEvent OnBeforeStatementExecute;
    TStatementExecuteEvent OnAfterStatementExecute;
    TStatementCreateEvent OnStatementCreate;
    TStatementAddEvent OnStatementAdd;
    std::string DbCharSet; // connection character set of the runner
    bool AutoDDL = true;
    plat::Integer Errors = 0; // failed statements of the last run

protected:
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override;
    // Asks OnStatementAdd; appends an accepted statement and counts it. Nil when refused.
    TStatement* Accept(std::unique_ptr<TStatement> Statement);

private:
    std::vector<std::unique_ptr<TStatement>> FStatements;
    TToolSettings* FVarenta = nullptr;
};

// The statement list that writes itself as script text. Without a comparison tool it writes as dbAbstract with
// GenerateCOMMIT off.
class TSQLExec : public TCustomSQLExec {
public:
    explicit TSQLExec(plat::TComponent* AOwner) : TCustomSQLExec(AOwner) {}

    TStatement* AddComment(const std::string& Text) override;
    TStatement* Add_Commit() override;
    TStatement* AddDescription(const std::string& Description, EDBObject ObjType, const std::string& ObjName,
                               const std::string& FldName) override;
    // The text that replaces a description statement's own: COMMENT ON for Firebird 3 targets, else the
    // DESCRIBE form, empty for system-table updates and for other statements.
    std::string DescriptionSQL(const TStatement* Statement) const;
    // Appends the script text of the whole list to Lines. For dbInterBase, a statement that isql would not read
    // as the one statement it is, or a name the tool refuses (TToolSettings::QuoteName), is reported through
    // ErrorMessage and nothing is appended.
    void GetScript(plat::TStrings& Lines, bool LineReNumber) override;

protected:
    // What the list reads from its tool, with the answers of a list that has none.
    TDatabaseType ToolDatabaseType() const;
    bool ToolGenerateCOMMIT() const;
    TUpdateDescriptionType ToolDescriptionMode() const;
    bool ToolFb3Forms() const;
    std::string ToolQuoteName(const std::string& Name) const;
    std::string ToolTermString() const;

private:
    // The steps of GetScript: the text one statement writes (a description made DESCRIBE or COMMENT ON first when
    // Describe), and the script taken back out of Lines, from LinesBefore on, with an error for each statement it
    // refused and each name the tool refuses; nothing is taken when there are none.
    std::string ScriptText(TStatement& St, bool InterBase, bool Describe);
    void DropUnsafeScript(plat::TStrings& Lines, plat::Integer LinesBefore, const std::vector<std::string>& Refused);
};

} // namespace varenta
