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
    // Runs the whole list; False when a statement failed or the run was stopped. A CONNECT that fails ends the
    // run; a stop (StopProcessing) ends it before the next statement, and its last line says after which one and
    // what was committed. Always disconnects at the end.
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
    void LogExec(const TStatement& Statement);
    // Ends the transaction, committing or rolling back; a failure is reported and counted as failed.
    void EndTransaction(bool Commit, TStatement* Statement, bool& Failed);
    // The server's status lines, then the statement and its line in the written script (a CONNECT by its
    // database); kept on the statement and reported through ErrorMessage.
    void ReportFailure(TStatement* Statement, const std::exception& Error);
    void ResetQuery(bool ParamCheck);

    TDACDatabase* FDatabase = nullptr;       // owned
    TDACTransaction* FTransaction = nullptr; // owned
    TDACQuery* FQuery = nullptr;             // owned
};

} // namespace varenta
