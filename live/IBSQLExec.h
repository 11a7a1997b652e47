// TIBSQLExec: runs a comparison's statement list against the target database, statement by statement, each
// committed on its own.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "engine/script/SQLExec.h"

namespace varenta {

class TDACDatabase;
class TDACTransaction;
class TDACQuery;

// The lines of a description update and the parameters it binds besides DESCRIPTION.
struct TDescriptionUpdate {
    std::vector<std::string> Lines;  // empty for kinds without an update
    std::vector<std::string> Params; // "TBLNAME", "OBJNAME", "FLDNAME" in the order they are bound
};

class TIBSQLExec : public TSQLExec {
public:
    explicit TIBSQLExec(plat::TComponent* AOwner);
    ~TIBSQLExec() override;

    // BreakOnError, DbCharSet and AutoDDL; its own database, transaction and statement are never published.
    const plat::TPropList& PublishedProperties() const override;
    // Owned; the transaction's parameters are "concurrency" and "nowait".
    TDACDatabase* Database() const { return FDatabase; }
    TDACTransaction* Transaction() const { return FTransaction; }
    TDACQuery* Query() const { return FQuery; }

    // Connects with the target structure's connection data; failures go to ErrorMessage.
    void ConnectToDatabase() override;
    // Logs the disconnect, ends the transaction and disconnects; failures go to ErrorMessage.
    void DisconnectFromDatabase() override;
    // Runs Statements(Index); an index outside the list is reported through ErrorMessage.
    void ExecuteIxStatement(plat::Integer Index) override;
    // Runs one statement of the executable types, commits, and marks it Disabled when it succeeded.
    void ExecuteStatement(TStatement* Statement) override;
    // The four values of a CONNECT text, each between its own pair of quotes; quotes inside stay as written.
    void ParseConnect(const std::string& Text, std::string& Database, std::string& User, std::string& Password,
                      std::string& Role) override;
    // Runs the whole list; False when a statement failed or the run was stopped. Always disconnects at the end.
    // A replacement (ReplaceSpans) runs in one transaction, committed after its last statement: when the server
    // refuses one of them, or the commit, all of it is rolled back, the log names what was kept, and the rest of
    // it is not run. A CONNECT to the database the run is attached to keeps the attachment; a failed CONNECT
    // ends the run; a stop (StopProcessing) ends it before the next statement, and its last line says after which
    // one and what was committed.
    bool ExecuteScript() override;
    // Writes a description statement: COMMENT ON on Firebird servers from on-disk structure 11, else the
    // parameterised system-table update. False (reported through ErrorMessage) when the server refused it.
    bool UpdateDescription(TStatement* Statement);

    // The parameter lines of a connection, each only when its value is not empty.
    static std::vector<std::string> ConnectParams(const std::string& User, const std::string& Password,
                                                  const std::string& Role, const std::string& CharSet);
    // Whether a server of this on-disk structure and version text takes COMMENT ON.
    static bool UsesCommentOn(plat::Integer ODSMajor, const std::string& Version);
    // The system-table update that describes an object of this kind.
    static TDescriptionUpdate DescriptionUpdate(EDBObject ObjType);

private:
    // Sets the database's name and parameter lines and connects in the given dialect, then starts the
    // transaction and logs the connect. Raises on failure.
    void Connect(const std::string& DBName, const std::string& User, const std::string& Password,
                 const std::string& Role, plat::Integer Dialect);
    // The target structure's password when DBName and User are the target's; empty otherwise.
    std::string TargetPassword(const std::string& DBName, const std::string& User) const;
    // The attachment is to this database (a local file as the file system resolves it), as this user and role.
    bool AttachedTo(const std::string& DBName, const std::string& User, const std::string& Role) const;
    // Commits the open replacement; a refused commit rolls it back and is reported against Statement.
    bool CommitGroup(TStatement* Statement);
    // Rolls the open replacement back and logs what it kept: the objects whose drops it had run.
    void RollBackGroup();
    void LogExec(const TStatement& Statement);
    // Ends the transaction, committing or rolling back; a failure is reported and counted as failed.
    void EndTransaction(bool Commit, TStatement* Statement, bool& Failed);
    // The server's status lines, then the statement and its line in the written script (a CONNECT by its
    // database); kept on the statement and reported through ErrorMessage.
    void ReportFailure(TStatement* Statement, const std::exception& Error);
    void ResetQuery(bool ParamCheck);
    // Runs one statement's text as written in the open transaction (started when none is) and commits it, unless
    // a replacement is open; a failure is reported on the statement, counted and rolled back (with the whole
    // replacement inside one). False on failure.
    bool RunStatement(TStatement& Statement);

    // The steps of ExecuteScript: one statement of the script by its kind, a CONNECT, a description, the commit
    // that ends a replacement, the stop a failure makes under BreakOnError, and the lines of an interrupted run.
    struct TScriptRun;
    void RunScriptStatement(TStatement& St, TScriptRun& Run);
    void RunConnect(TStatement& St, TScriptRun& Run);
    void RunDescription(TStatement& St, TScriptRun& Run);
    void EndReplacement(TStatement* Statement, TScriptRun& Run);
    void BreakOnFailure(TScriptRun& Run);
    void LogInterrupted(plat::Integer StoppedAt, const TScriptRun& Run);

    TDACDatabase* FDatabase = nullptr;       // owned
    TDACTransaction* FTransaction = nullptr; // owned
    TDACQuery* FQuery = nullptr;             // owned
    std::string FUser, FRole;                // of the attachment
    // The last statement of the replacement whose transaction is open, -1 outside one; the statements of it that
    // ran.
    plat::Integer FGroupLast = -1;
    std::vector<TStatement*> FGroupRan;
};

} // namespace varenta
