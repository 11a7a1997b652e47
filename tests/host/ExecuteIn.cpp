// Statements run on a test's database in the test's own process.
#include "tests/host/ExecuteIn.h"

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "live/ServerError.h"

namespace vtest {

// Each statement runs in one reused query with parameter checking off. It is committed before a
// fresh transaction starts, so a later failure leaves the earlier statements in the database.
std::string ExecuteIn(const std::string& Db, const std::vector<std::string>& Statements) {
    varenta::TDACDatabase db(nullptr);
    db.SetDBName(Db);
    db.SetSQLDialect(3);
    db.DBParams().Add("user_name=SYSDBA");
    db.DBParams().Add("lc_ctype=UTF8");
    try {
        db.Open();
        varenta::TDACTransaction transaction(nullptr);
        transaction.SetDefaultDatabase(&db);
        transaction.StartTransaction();
        varenta::TDACQuery query(nullptr);
        query.SetDatabase(&db);
        query.SetTransaction(&transaction);
        query.SetParamCheck(false);
        for (const std::string& statement : Statements) {
            query.SQL().Clear();
            query.SQL().Add(statement);
            query.ExecQuery();
            query.Close();
            transaction.Commit();
            transaction.StartTransaction();
        }
        transaction.Commit();
        db.Close();
    } catch (const std::exception& e) {
        // The connection is force-closed only if it is still open, which frees the file for a
        // child process. The returned text is built from the exception and the database name.
        if (db.Connected()) db.ForceClose();
        return varenta::ServerErrorText(e, Db);
    }
    return "";
}

} // namespace vtest
