// Builds the real-DDL files once per test run (the CTest fixture "realddl"): the shipped employee.sql, the
// isql-fb -x extracts of the databases built from it, from fb3_kinds.sql, fb3_forms.sql, fb3_bodies.sql and
// fb3_objects.sql and fb3_unread.sql, the oracle rows of the fb3_kinds database, and the creation scripts of
// fb3_kinds.sql, fb3_forms.sql and the extracts of fb3_objects.sql and of the employee database with the fingerprints
// of their databases and of the databases those creation scripts make.
// The tests only read them: the embedded engine opens a database file for one process at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/parsers/ParseRig.h"
#include "tests/support/EmployeeSample.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/IsqlBatch.h"
#include "tests/support/Process.h"
#include "tests/support/roundtrip/Dependencies.h"
#include "tests/support/roundtrip/Fingerprint.h"

namespace {

// The columns of a typed row: the type of RDB$FIELDS f, then the null flag, collation and default of Own (the
// relation field or parameter, which may carry its own; f itself for a domain) and the character set.
std::string TypeColumns(const std::string& Own) {
    return R"(f.RDB$FIELD_TYPE || ' ' || COALESCE(f.RDB$FIELD_SUB_TYPE, 0) || ' ' ||
       COALESCE(f.RDB$CHARACTER_LENGTH, 0) || ' ' || COALESCE(f.RDB$FIELD_PRECISION, 0) || ' ' ||
       COALESCE(f.RDB$FIELD_SCALE, 0) || ' ' || COALESCE(f.RDB$SEGMENT_LENGTH, 0) || ' ' ||
       COALESCE()" +
           Own +
           R"(.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) || ' ' || COALESCE(TRIM(cs.RDB$CHARACTER_SET_NAME), '-') || ' ' ||
       COALESCE(TRIM(co.RDB$COLLATION_NAME), '-') || ' ' ||
       COALESCE(CAST(COALESCE()" +
           Own + R"(.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS VARCHAR(200)), ''))";
}

// The character set (cs) and collation (co) of a typed row.
std::string TypeJoins(const std::string& Own) {
    return R"(  LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID
  LEFT JOIN RDB$COLLATIONS co ON co.RDB$COLLATION_ID = COALESCE()" +
           Own + R"(.RDB$COLLATION_ID, f.RDB$COLLATION_ID)
        AND co.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID)";
}

// The server's view of the R3 database, restricted to what the reader and the server both know: one line per
// table and view (fields in order), table field (its type, or its domain with the field's own clauses),
// procedure and parameter, trigger, generator, exception, role, index that no constraint owns, constraint,
// domain and privilege. Types read as "type sub-type length precision scale segment null-flag set collation
// default", the columns of RDB$FIELDS.
const std::string OracleQuery = R"(SET HEADING OFF;
SELECT 'TABLE ' || TRIM(r.RDB$RELATION_NAME) || ':' ||
       (SELECT CAST(LIST(TRIM(f.RDB$FIELD_NAME), ',') AS VARCHAR(4000)) FROM
          (SELECT rf.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS rf WHERE rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME
           ORDER BY rf.RDB$FIELD_POSITION) f)
  FROM RDB$RELATIONS r WHERE r.RDB$SYSTEM_FLAG = 0 AND r.RDB$VIEW_BLR IS NULL;
SELECT 'TRIGGER ' || TRIM(t.RDB$TRIGGER_NAME) || ' ' || TRIM(t.RDB$RELATION_NAME) || ' type=' || t.RDB$TRIGGER_TYPE ||
       ' position=' || t.RDB$TRIGGER_SEQUENCE || ' active=' || TRIM(IIF(t.RDB$TRIGGER_INACTIVE = 1, 'false', 'true'))
  FROM RDB$TRIGGERS t WHERE t.RDB$SYSTEM_FLAG = 0
   AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS c WHERE c.RDB$TRIGGER_NAME = t.RDB$TRIGGER_NAME);
SELECT 'GENERATOR ' || TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0;
SELECT 'EXCEPTION ' || TRIM(RDB$EXCEPTION_NAME) || ' ' || RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$SYSTEM_FLAG = 0;
SELECT 'ROLE ' || TRIM(RDB$ROLE_NAME) FROM RDB$ROLES WHERE RDB$SYSTEM_FLAG = 0;
SELECT 'INDEX ' || TRIM(i.RDB$INDEX_NAME) || ' ' || TRIM(i.RDB$RELATION_NAME) || ' unique=' ||
       TRIM(IIF(i.RDB$UNIQUE_FLAG = 1, 'true', 'false')) || ' desc=' || TRIM(IIF(i.RDB$INDEX_TYPE = 1, 'true', 'false')) ||
       ' ' ||
       COALESCE((SELECT CAST(LIST(TRIM(s.RDB$FIELD_NAME), ',') AS VARCHAR(4000)) FROM
                   (SELECT x.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS x WHERE x.RDB$INDEX_NAME = i.RDB$INDEX_NAME
                    ORDER BY x.RDB$FIELD_POSITION) s), 'COMPUTED')
  FROM RDB$INDICES i WHERE i.RDB$SYSTEM_FLAG = 0
   AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS c WHERE c.RDB$INDEX_NAME = i.RDB$INDEX_NAME);
SELECT 'KEY ' || TRIM(rc.RDB$CONSTRAINT_TYPE) || ' ' || TRIM(rc.RDB$RELATION_NAME) || ' (' ||
       (SELECT CAST(LIST(TRIM(s.RDB$FIELD_NAME), ',') AS VARCHAR(4000)) FROM
          (SELECT x.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS x WHERE x.RDB$INDEX_NAME = rc.RDB$INDEX_NAME
           ORDER BY x.RDB$FIELD_POSITION) s) || ')' ||
       COALESCE((SELECT ' -> ' || TRIM(uq.RDB$RELATION_NAME) || ' (' ||
                        (SELECT CAST(LIST(TRIM(s.RDB$FIELD_NAME), ',') AS VARCHAR(4000)) FROM
                           (SELECT x.RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS x WHERE x.RDB$INDEX_NAME = uq.RDB$INDEX_NAME
                            ORDER BY x.RDB$FIELD_POSITION) s) || ')' ||
                        ' update=' || TRIM(ref.RDB$UPDATE_RULE) || ' delete=' || TRIM(ref.RDB$DELETE_RULE)
                   FROM RDB$REF_CONSTRAINTS ref
                   JOIN RDB$RELATION_CONSTRAINTS uq ON uq.RDB$CONSTRAINT_NAME = ref.RDB$CONST_NAME_UQ
                  WHERE ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME), '') ||
       ' name=' || IIF(rc.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_', '', TRIM(rc.RDB$CONSTRAINT_NAME)) ||
       ' using=' || (SELECT IIF(i.RDB$INDEX_NAME = rc.RDB$CONSTRAINT_NAME OR i.RDB$INDEX_NAME STARTING WITH 'RDB$', '',
                                TRIM(i.RDB$INDEX_NAME)) ||
                            IIF(i.RDB$INDEX_TYPE = 1, ' desc', '')
                       FROM RDB$INDICES i WHERE i.RDB$INDEX_NAME = rc.RDB$INDEX_NAME)
  FROM RDB$RELATION_CONSTRAINTS rc WHERE rc.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE', 'FOREIGN KEY')
   AND rc.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND rc.RDB$RELATION_NAME NOT STARTING WITH 'MON$'
   AND rc.RDB$RELATION_NAME NOT STARTING WITH 'SEC$';
SELECT 'DOMAIN ' || TRIM(f.RDB$FIELD_NAME) || ' ' || )" +
                                TypeColumns("f") + R"(
  FROM RDB$FIELDS f
)" + TypeJoins("f") + R"(
 WHERE f.RDB$SYSTEM_FLAG = 0 AND f.RDB$FIELD_NAME NOT STARTING WITH 'RDB$';
SELECT 'PRIVILEGE ' || TRIM(p.RDB$RELATION_NAME) || ' ' || TRIM(p.RDB$USER) || ' ' || p.RDB$USER_TYPE || ' ' ||
       TRIM(p.RDB$PRIVILEGE) || ' ' || p.RDB$GRANT_OPTION || ' ' || p.RDB$OBJECT_TYPE
  FROM RDB$USER_PRIVILEGES p WHERE p.RDB$USER <> 'SYSDBA' AND p.RDB$FIELD_NAME IS NULL
   AND p.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND p.RDB$RELATION_NAME NOT STARTING WITH 'MON$'
   AND p.RDB$RELATION_NAME NOT STARTING WITH 'SEC$';
SELECT 'CHECK ' || TRIM(rc.RDB$RELATION_NAME) || ' name=' ||
       IIF(rc.RDB$CONSTRAINT_NAME STARTING WITH 'INTEG_', '', TRIM(rc.RDB$CONSTRAINT_NAME))
  FROM RDB$RELATION_CONSTRAINTS rc WHERE rc.RDB$CONSTRAINT_TYPE = 'CHECK'
   AND rc.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND rc.RDB$RELATION_NAME NOT STARTING WITH 'MON$'
   AND rc.RDB$RELATION_NAME NOT STARTING WITH 'SEC$';
SELECT 'VIEW ' || TRIM(r.RDB$RELATION_NAME) || ':' ||
       (SELECT CAST(LIST(TRIM(f.RDB$FIELD_NAME), ',') AS VARCHAR(4000)) FROM
          (SELECT rf.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS rf WHERE rf.RDB$RELATION_NAME = r.RDB$RELATION_NAME
           ORDER BY rf.RDB$FIELD_POSITION) f)
  FROM RDB$RELATIONS r WHERE r.RDB$SYSTEM_FLAG = 0 AND r.RDB$VIEW_BLR IS NOT NULL;
SELECT 'FIELD ' || TRIM(rf.RDB$RELATION_NAME) || ' ' || TRIM(rf.RDB$FIELD_NAME) || ' ' || )" +
                                TypeColumns("rf") + R"(
  FROM RDB$RELATION_FIELDS rf
  JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME
  JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
)" + TypeJoins("rf") + R"(
 WHERE r.RDB$SYSTEM_FLAG = 0 AND r.RDB$VIEW_BLR IS NULL AND rf.RDB$FIELD_SOURCE STARTING WITH 'RDB$';
SELECT 'DOMAINFIELD ' || TRIM(rf.RDB$RELATION_NAME) || ' ' || TRIM(rf.RDB$FIELD_NAME) || ' ' ||
       TRIM(rf.RDB$FIELD_SOURCE) || ' ' || COALESCE(rf.RDB$NULL_FLAG, 0) || ' ' ||
       COALESCE(TRIM(co.RDB$COLLATION_NAME), '-') || ' ' || COALESCE(CAST(rf.RDB$DEFAULT_SOURCE AS VARCHAR(200)), '')
  FROM RDB$RELATION_FIELDS rf
  JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME
  JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
  LEFT JOIN RDB$COLLATIONS co ON co.RDB$COLLATION_ID = rf.RDB$COLLATION_ID
        AND co.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID
 WHERE r.RDB$SYSTEM_FLAG = 0 AND r.RDB$VIEW_BLR IS NULL AND rf.RDB$FIELD_SOURCE NOT STARTING WITH 'RDB$';
SELECT 'PROCEDURE ' || TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE RDB$SYSTEM_FLAG = 0;
SELECT 'PARAM ' || TRIM(pp.RDB$PROCEDURE_NAME) || ' ' || TRIM(IIF(pp.RDB$PARAMETER_TYPE = 0, 'in', 'out')) || ' ' ||
       pp.RDB$PARAMETER_NUMBER || ' ' || TRIM(pp.RDB$PARAMETER_NAME) || ' ' || )" +
                                TypeColumns("pp") + R"(
  FROM RDB$PROCEDURE_PARAMETERS pp
  JOIN RDB$PROCEDURES p ON p.RDB$PROCEDURE_NAME = pp.RDB$PROCEDURE_NAME
  JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE
)" + TypeJoins("pp") + R"(
 WHERE p.RDB$SYSTEM_FLAG = 0;
)";

std::string Extract(const std::string& Db) {
    const vtest::ProcessResult x =
        vtest::RunProcess({"isql-fb", "-x", "-user", "SYSDBA", Db}, "", std::chrono::seconds(60));
    if (x.exitCode != 0) return {};
    std::string text = x.out;
    for (std::size_t at; (at = text.find(Db)) != std::string::npos;) text.replace(at, Db.size(), "<db>");
    return text;
}

// The creation script of a fixture without its CREATE DATABASE statement, so that it runs into a database made
// beforehand.
std::string WithoutCreateDatabase(std::string Script) {
    const std::size_t at = Script.find("CREATE DATABASE ");
    if (at == std::string::npos) return Script;
    const std::size_t end = Script.find(';', at);
    return Script.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

// The creation script of a fixture as the reader and the engine make it under st_FireBird_3x with character sets
// compared (as the host runs them), run into an empty database; the fingerprints of the fixture's database and of
// that one. Files <Name>_create.sql, <Name>_create_run.txt, <Name>_fingerprint.txt, <Name>_create_fingerprint.txt.
void BuildCreation(const std::string& Out, const std::string& Name, const std::string& Fixture,
                   const std::string& FixtureDb) {
    auto& box = vtest::FirebirdSandbox::Get();
    vtest::ParseRig rig(true, varenta::st_FireBird_3x, vtest::Reader::Bodies);
    rig.Tool.IBServerOptions().FldCharsetCompare = true;
    ASSERT_TRUE(rig.Run(Fixture, Name + ".sql")) << rig.FirstError();
    const std::string create = rig.CreationScript();
    vtest::WriteFile(Out + "/" + Name + "_create.sql", create);
    const std::string created = box.CreateDatabase(Name + "_created.fdb");
    const vtest::ProcessResult run = box.RunIsql(created, WithoutCreateDatabase(create));
    vtest::WriteFile(Out + "/" + Name + "_create_run.txt",
                     "exit " + std::to_string(run.exitCode) + "\n" + run.out + run.err);

    vtest::IsqlBatch batch(box.Root());
    const std::size_t master = batch.QueryFile(FixtureDb, vtest::RoundTripFile("fingerprint.sql"));
    const std::size_t copy = batch.QueryFile(created, vtest::RoundTripFile("fingerprint.sql"));
    batch.Run();
    vtest::WriteFile(Out + "/" + Name + "_fingerprint.txt", vtest::NormaliseFingerprint(batch.Output(master)));
    vtest::WriteFile(Out + "/" + Name + "_create_fingerprint.txt", vtest::NormaliseFingerprint(batch.Output(copy)));
}

// A fixture of realddl/, its database (Name.fdb) and the extract of that, written as <Name>_extract.sql.
struct TBuiltFixture {
    std::string fixture, db, extract;
};
void BuildFixture(const std::string& Out, const std::string& Name, TBuiltFixture& Built) {
    auto& box = vtest::FirebirdSandbox::Get();
    Built.fixture = vtest::ReadFile(vtest::ParserTestsDir() + "/realddl/" + Name + ".sql");
    Built.db = box.CreateDatabase(Name + ".fdb");
    const vtest::ProcessResult build = box.RunIsql(Built.db, Built.fixture);
    ASSERT_EQ(build.exitCode, 0) << build.out << build.err;
    Built.extract = Extract(Built.db);
    ASSERT_FALSE(Built.extract.empty());
    vtest::WriteFile(Out + "/" + Name + "_extract.sql", Built.extract);
}

// fb3_forms.sql: its database, the extract of that, and its creation script.
void BuildForms(const std::string& Out) {
    TBuiltFixture built;
    BuildFixture(Out, "fb3_forms", built);
    if (::testing::Test::HasFatalFailure()) return;
    BuildCreation(Out, "fb3_forms", built.fixture, built.db);
}

// fb3_objects.sql: its database, the extract of that, and the creation script of the extract.
void BuildObjects(const std::string& Out) {
    TBuiltFixture built;
    BuildFixture(Out, "fb3_objects", built);
    if (::testing::Test::HasFatalFailure()) return;
    BuildCreation(Out, "fb3_objects_extract", built.extract, built.db);
}

// The rows of RDB$DEPENDENCIES of a database, one per line: dependent, its type, depended-on, its type, field,
// whether the depended-on relation is a view, and the foreign key of a system trigger; tab-separated.
void WriteDependencyRows(const std::string& Path, const std::string& Db) {
    std::string text;
    for (const vtest::DependencyRow& row : vtest::ReadDependencyRows(Db))
        text += row.dependent + "\t" + std::to_string(row.dependentType) + "\t" + row.dependedOn + "\t" +
                std::to_string(row.dependedOnType) + "\t" + row.field + "\t" + (row.dependedOnIsView ? "1" : "0") +
                "\t" + row.foreignKey + "\n";
    vtest::WriteFile(Path, text);
}

// fb3_bodies.sql: its database, the extract of that, and the dependency rows.
void BuildBodies(const std::string& Out) {
    TBuiltFixture built;
    BuildFixture(Out, "fb3_bodies", built);
    if (::testing::Test::HasFatalFailure()) return;
    WriteDependencyRows(Out + "/fb3_bodies_dependencies.txt", built.db);
}

TEST(RealDdlSetup, BuildsTheFiles) {
    VTEST_REQUIRE_FIREBIRD();
    const std::string out = VARENTA_REALDDL_OUT;
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const vtest::ProcessResult version = vtest::RunProcess({"isql-fb", "-z"}, "", std::chrono::seconds(30));
    vtest::WriteFile(out + "/isql_version.txt", version.out + version.err);

    auto& box = vtest::FirebirdSandbox::Get();
    const std::string r3 = box.CreateDatabase("r3.fdb");
    const std::string kinds = vtest::ReadFile(vtest::ParserTestsDir() + "/realddl/fb3_kinds.sql");
    const vtest::ProcessResult build = box.RunIsql(r3, kinds);
    ASSERT_EQ(build.exitCode, 0) << build.err;
    const std::string r3Extract = Extract(r3);
    ASSERT_FALSE(r3Extract.empty());
    vtest::WriteFile(out + "/fb3_kinds_extract.sql", r3Extract);
    const vtest::ProcessResult oracle = box.RunIsql(r3, OracleQuery);
    ASSERT_EQ(oracle.exitCode, 0) << oracle.err;
    vtest::WriteFile(out + "/fb3_kinds_oracle.txt", oracle.out);
    WriteDependencyRows(out + "/fb3_kinds_dependencies.txt", r3);
    BuildCreation(out, "fb3_kinds", kinds, r3);
    if (HasFatalFailure()) return;
    BuildForms(out);
    if (HasFatalFailure()) return;
    BuildBodies(out);
    if (HasFatalFailure()) return;
    BuildObjects(out);
    if (HasFatalFailure()) return;
    // fb3_unread.sql: the extract alone; the live test builds the database again and reads both.
    TBuiltFixture unread;
    BuildFixture(out, "fb3_unread", unread);
    if (HasFatalFailure()) return;

    const std::string employee = vtest::EmployeeSampleScript();
    if (employee.empty()) GTEST_SKIP() << vtest::EmployeeSampleMissing();
    vtest::WriteFile(out + "/employee.sql", employee);
    const std::string db = box.Root() + "/employee.fdb";
    const std::string failed = vtest::BuildEmployeeDatabase(employee, db, "UTF8");
    ASSERT_EQ(failed, "");
    const std::string extract = Extract(db);
    ASSERT_FALSE(extract.empty());
    vtest::WriteFile(out + "/employee_extract.sql", extract);
    // The whole database, arrays too: its extract is the source of its own creation script.
    BuildCreation(out, "employee_extract", extract, db);
}

} // namespace
