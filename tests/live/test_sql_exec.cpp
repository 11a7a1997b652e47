// The script runner's parts that need no database: reading CONNECT texts, the connection's parameter lines, the
// choice and texts of description updates, and the runs that must not touch a database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataaccess/core/connection/Database.h"
#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "live/IBSQLExec.h"

namespace {

using namespace varenta;

struct ParseCase {
    const char* name;
    std::string text;
    std::string database, user, password, role;
};

// Each output starts as "old", so an output the parser left alone would show as a mismatch. The
// cases with missing parts therefore prove that every absent value is cleared to empty. The
// "commented form" and "no connect word" cases pin the parser's current reading of text that is
// not a well-formed CONNECT, so any change to that reading shows here.
TEST(SqlExecParseConnect, ReadsEachValueBetweenItsQuotes) {
    const ParseCase cases[] = {
        {"all four", "CONNECT 'srv:/db/t.fdb' USER 'SYSDBA' PASSWORD 'x' ROLE 'R1';", "srv:/db/t.fdb", "SYSDBA", "x",
         "R1"},
        {"no role", "CONNECT '/db/t.fdb' USER 'SYSDBA' PASSWORD 'x';", "/db/t.fdb", "SYSDBA", "x", ""},
        {"stops after the user", "CONNECT '/db/t.fdb' USER 'SYSDBA", "/db/t.fdb", "", "", ""},
        {"stops inside the database", "CONNECT '/db/t.fdb", "", "", "", ""},
        {"lower case", "connect '/db/t.fdb' user 'u' password 'p'", "/db/t.fdb", "u", "p", ""},
        // The script writes literals with doubled quotes; the server must get the name itself.
        {"doubled quotes", "CONNECT '/db/O''Brien.fdb' USER 'O''Hara' PASSWORD 'it''s' ROLE 'R''1';", "/db/O'Brien.fdb",
         "O'Hara", "it's", "R'1"},
        {"empty password", "CONNECT '/db/t.fdb' USER 'SYSDBA' PASSWORD '' ROLE 'R';", "/db/t.fdb", "SYSDBA", "", "R"},
        {"commented form", "/* CONNECT '' USER 'SYSDBA' */", "/* ", "SYSDBA", "", ""},
        // Without the word the first quote opens nothing: every value shifts by one.
        {"no connect word", "'/db/t.fdb' USER 'A'", "", " USER ", "", ""},
        {"empty text", "", "", "", "", ""},
    };
    // One parser serves every case; the seeding below keeps a value left over from an earlier case
    // from passing unnoticed.
    TIBSQLExec exec(nullptr);
    for (const ParseCase& c : cases) {
        std::string database = "old", user = "old", password = "old", role = "old";
        exec.ParseConnect(c.text, database, user, password, role);
        EXPECT_EQ(database, c.database) << c.name;
        EXPECT_EQ(user, c.user) << c.name;
        EXPECT_EQ(password, c.password) << c.name;
        EXPECT_EQ(role, c.role) << c.name;
    }
}

// ConnectParams writes a line only for a non-empty value, in the fixed order user, password, role,
// character set. With all four empty it gives an empty list, not empty lines.
TEST(SqlExecConnectParams, EachLineOnlyWhenItsValueIsThereInThisOrder) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(TIBSQLExec::ConnectParams("U", "P", "R", "UTF8"),
              (Lines{"user_name=U", "password=P", "sql_role_name=R", "lc_ctype=UTF8"}));
    EXPECT_EQ(TIBSQLExec::ConnectParams("U", "", "", "WIN1251"), (Lines{"user_name=U", "lc_ctype=WIN1251"}));
    EXPECT_EQ(TIBSQLExec::ConnectParams("", "P", "R", ""), (Lines{"password=P", "sql_role_name=R"}));
    EXPECT_EQ(TIBSQLExec::ConnectParams("", "", "", ""), Lines{});
}

// Both conditions are needed: a structure number of 11 or more, and a version text naming
// Firebird. The second row with 11 is the case that proves the version text is checked, not the
// number alone.
TEST(SqlExecDescriptions, CommentOnOnlyOnFirebirdFromStructure11) {
    struct Case {
        int ods;
        const char* version;
        bool commentOn;
    };
    const Case cases[] = {
        {12, "LI-V6.3.11.33637 Firebird 3.0", true},
        {11, "WI-V2.5.9.27139 Firebird 2.5", true},
        {11, "WI-V7.5.1.80", false}, // InterBase shares the structure numbers, not the statement
        {10, "WI-V6.3.11.33637 Firebird 1.5", false},
        {10, "WI-V6.0.1.6", false},
    };
    for (const Case& c : cases) EXPECT_EQ(TIBSQLExec::UsesCommentOn(c.ods, c.version), c.commentOn) << c.version;
}

// DescriptionUpdate gives, for each object kind, the update lines for its system table and the
// parameter names those lines use. The second line is the same set clause for every kind. Fields
// and procedure parameters need two names, the owner's and their own. The database row has no
// where clause, since rdb$database holds a single row. Kinds with no system table, such as unknown
// and grants, give no lines and no parameters.
TEST(SqlExecDescriptions, SystemTableUpdatePerKind) {
    using Lines = std::vector<std::string>;
    const std::string set = "set rdb$description = :DESCRIPTION";
    struct Case {
        EDBObject kind;
        Lines lines;
        Lines params;
    };
    const Case cases[] = {
        {dboTable, {"update rdb$relations", set, "where Rdb$relation_name = :TBLNAME"}, {"TBLNAME"}},
        {dboView, {"update rdb$relations", set, "where Rdb$relation_name = :TBLNAME"}, {"TBLNAME"}},
        {dboProcedure, {"update rdb$procedures", set, "where Rdb$procedure_name = :OBJNAME"}, {"OBJNAME"}},
        {dboTrigger, {"update rdb$triggers", set, "where Rdb$trigger_name = :OBJNAME"}, {"OBJNAME"}},
        {dboFunction, {"update rdb$functions", set, "where Rdb$function_name = :OBJNAME"}, {"OBJNAME"}},
        {dboException, {"update rdb$exceptions", set, "where Rdb$exception_name = :OBJNAME"}, {"OBJNAME"}},
        {dboIndex, {"update rdb$indices", set, "where Rdb$index_name = :OBJNAME"}, {"OBJNAME"}},
        {dboDomain, {"update rdb$fields", set, "where Rdb$field_name = :OBJNAME"}, {"OBJNAME"}},
        {dboField,
         {"update rdb$relation_fields", set, "where Rdb$relation_name = :TBLNAME", "and Rdb$field_name = :FLDNAME"},
         {"TBLNAME", "FLDNAME"}},
        {dboParam,
         {"update rdb$procedure_parameters", set, "where Rdb$procedure_name = :OBJNAME",
          "and Rdb$parameter_name = :FLDNAME"},
         {"OBJNAME", "FLDNAME"}},
        {dboDatabase, {"update rdb$database", set}, {}},
        {dboGenerator, {"update rdb$generators", set, "where Rdb$generator_name = :OBJNAME"}, {"OBJNAME"}},
        {dboRole, {"update rdb$roles", set, "where Rdb$role_name = :OBJNAME"}, {"OBJNAME"}},
        {dboUnknown, {}, {}},
        {dboGrant, {}, {}},
    };
    for (const Case& c : cases) {
        const TDescriptionUpdate update = TIBSQLExec::DescriptionUpdate(c.kind);
        // The kind is printed as its number, so a failing row says which enumerator it was.
        EXPECT_EQ(update.Lines, c.lines) << static_cast<int>(c.kind);
        EXPECT_EQ(update.Params, c.params) << static_cast<int>(c.kind);
    }
}

// A runner with its events kept, linked to nothing.
struct Events {
    // Each handler captures this, so this object must stay at its address for as long as the
    // runner can fire an event.
    explicit Events(TIBSQLExec& exec) {
        exec.OnLogNextLine =
            TLogNextLineEvent::Function([this](plat::TObject*, const std::string& l) { log.push_back(l); });
        exec.OnErrorMessage =
            TErrorMessageEvent::Function([this](plat::TObject*, const std::string& e) { errors.push_back(e); });
        exec.OnProgressUpdate =
            TProgressUpdateEvent::Function([this](plat::TObject*, plat::Integer, plat::Integer) { ++progress; });
    }
    std::vector<std::string> log, errors;
    int progress = 0;
};

// Setting Errors to 5 first shows that ExecuteScript resets the count when it starts. An empty
// list logs one line, fires no progress and no error, and still returns true.
TEST(SqlExecWithoutDatabase, EmptyListSucceedsWithoutConnecting) {
    TIBSQLExec exec(nullptr);
    Events events(exec);
    exec.Errors = 5;
    EXPECT_TRUE(exec.ExecuteScript());
    EXPECT_EQ(events.log, std::vector<std::string>{"Update script is empty."});
    EXPECT_EQ(exec.Errors, 0);
    EXPECT_EQ(events.progress, 0);
    EXPECT_TRUE(events.errors.empty());
}

// ConnectToDatabase checks its links in order: the comparison tool first, then the tool's target
// structure. Each gap is reported only through the error event and leaves the database name empty.
// SetSQLExec is what links the tool, and it is undone before the tool goes out of scope.
TEST(SqlExecWithoutDatabase, MissingLinksAreReportedAndNothingElse) {
    TIBSQLExec exec(nullptr);
    Events events(exec);
    exec.ConnectToDatabase();
    EXPECT_EQ(events.errors, std::vector<std::string>{"No comparison tool linked"});

    TVarenta tool(nullptr);
    tool.SetSQLExec(&exec);
    events.errors.clear();
    exec.ConnectToDatabase();
    EXPECT_EQ(events.errors, std::vector<std::string>{"No target structure"});
    EXPECT_TRUE(events.log.empty());
    EXPECT_TRUE(exec.Database()->DBName().empty());
    tool.SetSQLExec(nullptr);
}

// Both -1 and 1 lie outside a one-statement list. Each is reported with its index in the message,
// nothing is logged, and statement 0 is not marked disabled.
TEST(SqlExecWithoutDatabase, StatementIndexOutsideTheListRunsNothing) {
    TIBSQLExec exec(nullptr);
    Events events(exec);
    exec.Add("CREATE TABLE T (ID INTEGER)", stStatement, "T");
    exec.ExecuteIxStatement(-1);
    exec.ExecuteIxStatement(1);
    EXPECT_EQ(events.errors,
              (std::vector<std::string>{"List index out of bounds (-1)", "List index out of bounds (1)"}));
    EXPECT_TRUE(events.log.empty());
    EXPECT_FALSE(exec.Statements(0)->Disabled);
}

// A null statement and the six types that do not execute are passed over silently, with no log
// line, no error and no count. Add returns the statement it appended, so each goes straight into
// ExecuteStatement.
TEST(SqlExecWithoutDatabase, ExecuteStatementIgnoresNilAndTypesThatDoNotRun) {
    TIBSQLExec exec(nullptr);
    Events events(exec);
    exec.ExecuteStatement(nullptr);
    for (EStatType typ : {stConnect, stSet, st_Commit, stComment, StCharSet, stDescription})
        exec.ExecuteStatement(exec.Add("CREATE TABLE T (ID INTEGER)", typ, "T"));
    EXPECT_TRUE(events.log.empty());
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(exec.Errors, 0);
}

} // namespace
