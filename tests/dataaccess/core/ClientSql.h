// SQL run straight through the client binding, for tests written before the statement classes exist, and the
// small helpers the core's tests share.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>

#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"

namespace vtest {

// The message of what Fn raises, or "(no error)".
template <class Fn> std::string ErrorOf(Fn fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return plat::ExceptionMessage(e);
    }
    return "(no error)";
}

// The SQLCode of the EDACError Fn raises, or -9999.
template <class Fn> plat::Integer ClientCodeOf(Fn fn) {
    try {
        fn();
    } catch (const varenta::EDACError& e) {
        return e.SQLCode;
    }
    return -9999;
}

// A database component on a file, user SYSDBA, dialect 3, not connected.
inline std::unique_ptr<varenta::TDACDatabase> MakeDatabase(const std::string& path, const std::string& name = "DB1") {
    auto db = std::make_unique<varenta::TDACDatabase>(nullptr);
    db->SetName(name);
    db->SetDBName(path);
    db->DBParams().Add("user_name=SYSDBA");
    db->SetSQLDialect(3);
    return db;
}

// A transaction over db, started.
inline std::unique_ptr<varenta::TDACTransaction> StartedTransaction(varenta::TDACDatabase& db) {
    auto tr = std::make_unique<varenta::TDACTransaction>(nullptr);
    tr->AddDatabase(&db);
    tr->StartTransaction();
    return tr;
}

// Runs one statement on the transaction; a failure raises EDACInterBaseError.
inline void ExecSql(varenta::TDACDatabase& db, varenta::TDACTransaction& tr, const std::string& sql) {
    ISC_STATUS status = db.ClientLibrary().isc_dsql_execute_immediate(varenta::StatusVector(), &db.Handle(),
                                                                      &tr.Handle(), 0, sql.c_str(), 3, nullptr);
    db.CallCheck(status);
}

// The one integer a singleton select returns (NULL gives -1).
inline int QueryInt(varenta::TDACDatabase& db, varenta::TDACTransaction& tr, const std::string& sql) {
    XSQLDA out{};
    out.version = SQLDA_VERSION1;
    out.sqln = 1;
    out.sqld = 1;
    ISC_LONG value = 0;
    short nullFlag = 0;
    out.sqlvar[0].sqltype = SQL_LONG + 1;
    out.sqlvar[0].sqllen = sizeof value;
    out.sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(&value);
    out.sqlvar[0].sqlind = &nullFlag;
    ISC_STATUS status = db.ClientLibrary().isc_dsql_exec_immed2(varenta::StatusVector(), &db.Handle(), &tr.Handle(), 0,
                                                                sql.c_str(), 3, nullptr, &out);
    db.CallCheck(status);
    return nullFlag ? -1 : value;
}

} // namespace vtest
