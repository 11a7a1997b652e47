// Generated live databases for the benchmarks: N tables of 8 columns, each with a primary key, a foreign key to
// the table before it and an index; per 5 tables a domain, a view, a procedure, a trigger and a description.
// Built through isql-fb in the run's own Firebird sandbox, which also gives the process its private lock folder.
#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "tests/support/FirebirdSandbox.h"
#include "tests/support/Process.h"

namespace vbench {

// The isql-fb script of the schema above. Column names TYPE and KEY are words Firebird 3 does not reserve, the
// descriptions hold an apostrophe. A commit every 20 tables: one transaction over thousands of tables makes
// the server's commit work grow faster than the schema.
inline std::string LiveSchemaScript(int Tables) {
    std::string s = "SET AUTODDL OFF;\n";
    for (int d = 0; d * 5 < Tables; ++d) s += "CREATE DOMAIN D_NAME_" + std::to_string(d) + " AS VARCHAR(40);\n";
    s += "COMMIT;\n";
    for (int t = 0; t < Tables; ++t) {
        const std::string n = std::to_string(t);
        s += "CREATE TABLE T_" + n + " (ID INTEGER NOT NULL, PARENT_ID INTEGER, NAME D_NAME_" + std::to_string(t / 5) +
             ", TYPE SMALLINT, AMOUNT NUMERIC(15,2) DEFAULT 0, CREATED TIMESTAMP, NOTE VARCHAR(200), KEY CHAR(8)"
             ", CONSTRAINT PK_T_" +
             n + " PRIMARY KEY (ID)";
        if (t > 0)
            s += ", CONSTRAINT FK_T_" + n + " FOREIGN KEY (PARENT_ID) REFERENCES T_" + std::to_string(t - 1) + " (ID)";
        s += ");\nCREATE INDEX IX_T_" + n + " ON T_" + n + " (NAME);\n";
        if (t % 5 == 0) {
            s += "CREATE VIEW V_" + n + " AS SELECT ID, NAME, AMOUNT FROM T_" + n + ";\nSET TERM ^;\n";
            s += "CREATE PROCEDURE P_" + n + " (A INTEGER) RETURNS (N VARCHAR(40)) AS BEGIN FOR SELECT NAME FROM T_" +
                 n + " WHERE ID = :A INTO :N DO SUSPEND; END^\n";
            s += "CREATE TRIGGER TR_" + n + " FOR T_" + n +
                 " BEFORE INSERT AS BEGIN NEW.CREATED = CURRENT_TIMESTAMP; END^\nSET TERM ;^\n";
            s += "COMMENT ON TABLE T_" + n + " IS 'Table " + n + "''s rows';\n";
        }
        if (t % 20 == 19) s += "COMMIT;\n";
    }
    return s + "COMMIT;\n";
}

// Dies with isql-fb's or gfix's output: a benchmark without its database measures nothing.
inline void RequireOk(const vtest::ProcessResult& Result, const std::string& What) {
    if (Result.exitCode == 0 && !Result.timedOut && Result.err.find("Statement failed") == std::string::npos) return;
    throw std::runtime_error(What + " failed: " + Result.out + Result.err);
}

// The database Name (a file in the sandbox) with LiveSchemaScript(Tables), made on first use; its path. Forced
// writes are switched off while it is built, as the build writes every page many times and reads time nothing
// of it.
inline const std::string& LiveSchemaDatabase(const std::string& Name, int Tables) {
    static std::map<std::string, std::string> made;
    const auto hit = made.find(Name);
    if (hit != made.end()) return hit->second;
    vtest::FirebirdSandbox& sandbox = vtest::FirebirdSandbox::Get();
    const std::string path = sandbox.CopyEmptyDatabase(sandbox.Root() + "/" + Name, 3, "UTF8", 8192);
    RequireOk(vtest::RunProcess({"gfix", "-write", "async", "-user", "SYSDBA", path}, "", std::chrono::minutes(1)),
              "gfix on " + path);
    vtest::IsqlOptions options;
    options.timeout = std::chrono::minutes(30);
    RequireOk(sandbox.RunIsql(path, LiveSchemaScript(Tables), options), "the schema of " + path);
    return made.emplace(Name, path).first->second;
}

} // namespace vbench
