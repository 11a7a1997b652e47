// What the writer refuses to write: a statement that isql would not read as the one statement it was written as,
// and a name that the script's dialect cannot quote. Either refusal is an error event, and the script it would
// have been part of is written not at all, update script and creation script alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model/FldData.h"
#include "engine/model/Objs.h"
#include "engine/model/TblData.h"
#include "engine/model/ViwData.h"
#include "platform/stringlist.h"
#include "tests/engine/ComparisonRig.h"
#include "tests/engine/KeyRig.h"
#include "tests/engine/roundtrip/ModelBuild.h"

namespace varenta {
namespace {

using vtest::Texts;

struct SafetyRig : vtest::ComparisonRig {
    Texts errors;

    SafetyRig() {
        tool.IBServerOptions().SetSQLServerVersion(st_FireBird_3x);
        tool.OnErrorMessage =
            TErrorMessageEvent::Function([this](plat::TObject*, const std::string& m) { errors.push_back(m); });
    }
    ~SafetyRig() { tool.OnErrorMessage = {}; }

    static void Table(TObjs& Objs, const std::string& Name) { vtest::build::IntegerTable(Objs, Name, {"A"}); }
    static void View(TObjs& Objs, const std::string& Name, const std::string& Select) {
        vtest::build::View(Objs, Name, Select, {});
    }

    // The update script as GetScript writes it.
    std::string UpdateScript() {
        tool.CompareDatabases();
        plat::TStringList lines;
        List().GetScript(lines, true);
        return lines.Text();
    }
    std::string CreationScript() {
        M().ExtractMetadata();
        return M().MetaData.Text();
    }
};

bool StartsWith(const Texts& Errors, const std::string& Prefix) {
    return !Errors.empty() && Errors.front().rfind(Prefix, 0) == 0;
}

// Texts from a source the writer does not control (a view's select as a database holds it, a name with a NUL
// byte): written as they stand, each would make isql run more, or other, statements than the list holds.
TEST(WriterSafety, ATextIsqlWouldReadAsOtherStatementsStopsTheWholeScript) {
    struct Case {
        const char* what;
        std::string table;
        std::string select;
    };
    const Case cases[] = {
        {"a select that ends the statement", "T", "SELECT A FROM T; DROP TABLE VICTIM"},
        {"a select that opens a comment", "T", "SELECT A FROM T /* "},
        {"a select that opens a literal", "T", "SELECT 'A FROM T"},
        {"a NUL in a name", std::string("T\0U", 3), "SELECT 1 FROM RDB$DATABASE"},
    };
    const std::string refused = "Statement not written: as isql reads it, its text is not one statement: ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SafetyRig rig;
        SafetyRig::Table(rig.M(), c.table);
        SafetyRig::View(rig.M(), "V", c.select);
        EXPECT_EQ(rig.UpdateScript(), "");
        EXPECT_TRUE(StartsWith(rig.errors, refused)) << testing::PrintToString(rig.errors);
        rig.errors.clear();
        EXPECT_EQ(rig.CreationScript(), "");
        EXPECT_TRUE(StartsWith(rig.errors, refused)) << testing::PrintToString(rig.errors);
    }
    // The same objects with sound texts are written, without an error.
    SafetyRig rig;
    SafetyRig::Table(rig.M(), "T");
    SafetyRig::View(rig.M(), "V", "SELECT A FROM T");
    EXPECT_NE(rig.UpdateScript().find("CREATE VIEW"), std::string::npos);
    EXPECT_NE(rig.CreationScript().find("CREATE VIEW"), std::string::npos);
    EXPECT_EQ(rig.errors, Texts{});
}

// Dialect 1 has no quoted names: written bare, this name would end CREATE TABLE and run a DROP.
TEST(WriterSafety, ANameDialectOneCannotQuoteIsRefusedByName) {
    const std::string name = "X(A INT);DROP TABLE VICTIM;--";
    const Texts error = {"Name needs quotes, which SQL dialect 1 does not have: " + name};
    {
        SafetyRig rig;
        rig.T().SqlDialect = 1;
        SafetyRig::Table(rig.M(), name);
        EXPECT_EQ(rig.UpdateScript(), "");
        EXPECT_EQ(rig.List().StatementsCount(), 0) << "nothing of the run is kept for a later GetScript";
        EXPECT_EQ(rig.errors, error);
    }
    {
        SafetyRig rig;
        rig.M().SqlDialect = 1;
        SafetyRig::Table(rig.M(), name);
        EXPECT_EQ(rig.CreationScript(), "");
        EXPECT_EQ(rig.errors, error);
        // The next script starts afresh: a plain name goes through.
        rig.errors.clear();
        rig.M().Tbl.Clear();
        SafetyRig::Table(rig.M(), "X");
        EXPECT_NE(rig.CreationScript().find("CREATE TABLE X("), std::string::npos);
        EXPECT_EQ(rig.errors, Texts{});
    }
}

// Older servers take system-table writes, whose names stand in string literals: the apostrophe is doubled there,
// while the comment beside the statement keeps the name as quoted SQL, closed only at its end.
TEST(WriterSafety, OldServersSystemTableLiteralsHoldTheNameAsStored) {
    vtest::KeyRig rig({coPrimaryKey});
    vtest::AddKey(rig.T(), ckPrimaryKey, "T';*/", {"ID"});
    rig.tool.CompareDatabases();
    plat::TStringList lines;
    rig.List().GetScript(lines, false);
    const std::string script = lines.Text();
    EXPECT_NE(script.find("Delete from Rdb$Relation_Constraints\r\nwhere Rdb$Relation_Name='T'';*/'\r\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("/* Drop: ALTER TABLE \"T';* /\" ADD PRIMARY KEY (ID)*/"), std::string::npos) << script;
}

} // namespace
} // namespace varenta
