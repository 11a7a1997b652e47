// An embedded database of the benchmark run's own, created on first use in a private folder that also holds
// the engine's lock files, and removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dataaccess/core/client/ClientLibrary.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"

namespace vbench {

using namespace varenta;

// One database for the whole run, in a private folder that also holds the engine's lock files.
class TBenchDatabase {
public:
    TBenchDatabase() {
        char pattern[] = "/tmp/varenta-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir_ = pattern;
        std::filesystem::create_directories(dir_ + "/lock");
        std::filesystem::create_directories(dir_ + "/tmp");
        setenv("FIREBIRD_LOCK", (dir_ + "/lock").c_str(), 1);
        setenv("FIREBIRD_TMP", (dir_ + "/tmp").c_str(), 1);
        path_ = dir_ + "/bench.fdb";
        IIBClientLibrary& lib = *ClientLibraryFor(DefaultClientLibraryName);
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        std::string sql = "CREATE DATABASE '" + path_ + "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
        if (lib.isc_dsql_execute_immediate(StatusVector(), &db, &tr, 0, sql.c_str(), 3, nullptr)) std::abort();
        lib.isc_detach_database(StatusVector(), &db);
    }
    ~TBenchDatabase() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

inline const TBenchDatabase& Database() {
    static TBenchDatabase db;
    return db;
}

// Db opened on the run's database as SYSDBA in dialect 3.
inline void OpenDatabase(TDACDatabase& Db) {
    Db.SetDBName(Database().Path());
    Db.DBParams().Add("user_name=SYSDBA");
    Db.SetSQLDialect(3);
    Db.Open();
}

// The run's database on a UTF8 connection with a started transaction: a benchmark makes its tables and rows
// through Exec, then Restart commits and starts the transaction it reads with.
struct TBenchConnection {
    TBenchConnection() {
        db.SetDBName(Database().Path());
        db.DBParams().Add("user_name=SYSDBA");
        db.DBParams().Add("lc_ctype=UTF8");
        db.SetSQLDialect(3);
        db.Open();
        tr.SetDefaultDatabase(&db);
        tr.StartTransaction();
    }
    void Exec(const std::string& Sql) {
        TDACQuery q(nullptr);
        q.SetDatabase(&db);
        q.SetTransaction(&tr);
        q.SetSQLText(Sql);
        q.ExecQuery();
    }
    // Commits, adds Lines to the transaction's parameters and starts it again.
    void Restart(std::initializer_list<const char*> Lines = {}) {
        tr.Commit();
        for (const char* line : Lines) tr.TRParams().Add(line);
        tr.StartTransaction();
    }
    TDACDatabase db{nullptr};
    TDACTransaction tr{nullptr};
};

} // namespace vbench
