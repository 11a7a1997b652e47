// The SQL Anywhere and MySQL readers as extractors: the structure link, file handling and repeated runs that
// TCustomScriptExtract gives every reader, checked for both.
#include <gtest/gtest.h>

#include "engine/model/TblData.h"
#include "parsers/MySQLParser.h"
#include "parsers/SAWParser.h"
#include "tests/parsers/DialectRig.h"

using namespace varenta;

namespace {

// Traits for each extractor under test: its parser class, its database type, a one-table script in
// its dialect, and the name under which that table is then found. The typed tests below share one
// body for both readers through these.
template <class TExtract> struct Dialect;
template <> struct Dialect<TSAWScriptExtract> {
    using Parser = TSAWParser;
    static constexpr TDatabaseType Type = dbSQLAnywhere;
    static constexpr const char* Table = "CREATE TABLE T (a INTEGER)\ngo\n";
    // The SQL Anywhere reader files the table under a quoted owner and name, so the lookup name
    // differs from the name written in the script.
    static constexpr const char* TableName = "\"DBA\".\"T\"";
};
template <> struct Dialect<TMySQLScriptExtract> {
    using Parser = TMySQLParser;
    static constexpr TDatabaseType Type = dbMySQL;
    static constexpr const char* Table = "CREATE TABLE T (a INT);\n";
    static constexpr const char* TableName = "T";
};

template <class TExtract> class DialectExtract : public ::testing::Test {};
using Readers = ::testing::Types<TSAWScriptExtract, TMySQLScriptExtract>;
TYPED_TEST_SUITE(DialectExtract, Readers);

// With no structure the extractor has no parser and ExtractDatabase fails. Linking a structure
// creates the dialect's parser, which the dynamic_cast checks. When that structure leaves the
// inner scope, Parser() is null again.
TYPED_TEST(DialectExtract, ItsParserLivesWhileAStructureIsLinked) {
    TypeParam alone(nullptr);
    EXPECT_EQ(alone.DatabaseType, Dialect<TypeParam>::Type);
    alone.ScriptFileName = "x.sql";
    EXPECT_FALSE(alone.ExtractDatabase());
    EXPECT_EQ(alone.Parser(), nullptr);
    {
        TDBStructure structure(nullptr);
        alone.SetDBStructure(&structure);
        EXPECT_NE(dynamic_cast<typename Dialect<TypeParam>::Parser*>(alone.Parser()), nullptr);
    }
    EXPECT_EQ(alone.Parser(), nullptr) << "the structure went away, and its parser with it";
}

TYPED_TEST(DialectExtract, FileNamesAndMissingFiles) {
    vtest::DialectRig<TypeParam> rig;
    ASSERT_TRUE(rig.Run(Dialect<TypeParam>::Table)) << rig.FirstError();
    ASSERT_NE(rig.Objs().FindTable(Dialect<TypeParam>::TableName), nullptr);
    // An empty file name makes ExtractDatabase fail before anything is cleared, so the table from
    // the first run is still found.
    rig.Extract.ScriptFileName.clear();
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    EXPECT_NE(rig.Objs().FindTable(Dialect<TypeParam>::TableName), nullptr) << "nothing is cleared";
    rig.Extract.ScriptFileName = rig.Dir.path() + "/missing.sql";
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    EXPECT_EQ(rig.Errors, std::vector<std::string>{"File not found: " + rig.Dir.path() + "/missing.sql"});
    // A missing file, unlike an empty name, reports one error and leaves the structure with no
    // tables.
    EXPECT_EQ(rig.Objs().Tbl.Count(), 0);
}

// Extracting the same file a second time replaces the objects rather than adding to them: the
// census string is unchanged and there is still one table.
TYPED_TEST(DialectExtract, ASecondRunGivesTheSameObjects) {
    vtest::DialectRig<TypeParam> rig;
    ASSERT_TRUE(rig.Run(Dialect<TypeParam>::Table)) << rig.FirstError();
    const std::string once = rig.Census();
    ASSERT_TRUE(rig.Extract.ExtractDatabase());
    EXPECT_EQ(rig.Census(), once);
    EXPECT_EQ(rig.Objs().Tbl.Count(), 1);
}

} // namespace
