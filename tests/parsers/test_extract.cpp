// TIBScriptExtract: its structure link, file handling, events and repeated runs.
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/model/GnrData.h"
#include "engine/model/TblData.h"
#include "platform/stringlist.h"
#include "tests/parsers/ParseRig.h"

using namespace varenta;

namespace {

// The two early refusals, no structure and no file name, fail quietly and leave existing objects
// alone. The next test shows the contrast: a missing file is reported and clears the structure.
TEST(Extract, NoStructureOrNoFileNameGivesFalseAndTouchesNothing) {
    TIBScriptExtract alone(nullptr);
    alone.ScriptFileName = "x.sql";
    EXPECT_FALSE(alone.ExtractDatabase());
    EXPECT_EQ(alone.Parser(), nullptr) << "no parser without a structure";

    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run("CREATE GENERATOR G;"));
    rig.Extract.ScriptFileName.clear();
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    EXPECT_NE(rig.Objs().FindGenerator("G"), nullptr) << "the structure is not cleared";
    // The empty file name produces no error message at all; only a file name that cannot be found
    // is reported.
    EXPECT_TRUE(rig.Errors.empty());
}

TEST(Extract, AMissingFileIsReportedAndClearsTheStructure) {
    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run("CREATE GENERATOR G;"));
    rig.Extract.ScriptFileName = rig.Dir.path() + "/missing.sql";
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    ASSERT_EQ(rig.Errors.size(), 1u);
    EXPECT_EQ(rig.Errors[0], "File not found: " + rig.Dir.path() + "/missing.sql");
    // The extractor has no OnErrorMessage handler yet, so the report reaches the tool as sender.
    // Once a handler is set below, that handler receives the next report.
    EXPECT_EQ(rig.ErrorSenders[0], &rig.Tool) << "through the tool when the reader has no handler";
    EXPECT_EQ(rig.Objs().Gnr.Count(), 0);

    std::vector<std::string> own;
    rig.Extract.OnErrorMessage =
        TErrorMessageEvent::Function([&](plat::TObject*, const std::string& M) { own.push_back(M); });
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    EXPECT_EQ(own.size(), 1u) << "the reader's own handler comes first";
}

// A directory path is treated as a missing file, with the same "File not found" text.
TEST(Extract, AFolderIsNoFile) {
    vtest::ParseRig rig;
    rig.Extract.ScriptFileName = rig.Dir.path();
    EXPECT_FALSE(rig.Extract.ExtractDatabase());
    ASSERT_EQ(rig.Errors.size(), 1u);
    EXPECT_EQ(rig.Errors[0], "File not found: " + rig.Dir.path());
}

// An empty script counts as success: no tables and no parser errors.
TEST(Extract, AnEmptyFileGivesAnEmptyStructure) {
    vtest::ParseRig rig;
    EXPECT_TRUE(rig.Run(""));
    EXPECT_EQ(rig.Objs().Tbl.Count(), 0);
    EXPECT_EQ(rig.Parser().ErrorCount, 0);
}

TEST(Extract, TwoRunsGiveTheSameCensus) {
    vtest::ParseRig rig;
    const std::string text = vtest::ReadFile(vtest::ParserTestsDir() + "/fixtures/grants.sql");
    ASSERT_TRUE(rig.Run(text, "grants.sql"));
    const std::string first = rig.Census();
    ASSERT_TRUE(rig.Extract.ExtractDatabase());
    EXPECT_EQ(rig.Census(), first);
    // Errors start afresh with each run, too.
    ASSERT_FALSE(rig.Run("DROP X;"));
    ASSERT_FALSE(rig.Extract.ExtractDatabase());
    // "DROP X;" is extracted twice, and ErrorCount is 3 after the second run rather than 6, so the
    // count is reset per run. rig.Errors keeps one report from each failed run, giving 2.
    EXPECT_EQ(rig.Parser().ErrorCount, 3) << "DROP, X and the lone terminator, once";
    EXPECT_EQ(rig.Errors.size(), 2u) << "one report per run";
}

TEST(Extract, TheLogAndTheProgressFollowTheScript) {
    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run("CREATE DOMAIN D INTEGER;\nCREATE TABLE T (A D);\nCREATE GENERATOR G;\n"
                        "GRANT SELECT ON T TO U;\n"));
    // Created objects go to the reader's log by kind and name. The grant goes to the tool's log
    // with its statement text.
    EXPECT_EQ(rig.Log, (std::vector<std::string>{"Parse Script...", "Domain: D", "Table: T", "Generator: G"}));
    EXPECT_EQ(rig.ToolLog, (std::vector<std::string>{"Grant: GRANT SELECT ON T TO U"}));
    // A start, then one call per line read.
    EXPECT_EQ(rig.Progress, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

// Relinking the extractor keeps its parser object. The tool is moved to the new structure too, and
// the old structure is cleared, so the run must write only into the new one. Freeing the new
// structure then nulls both DBStructure and Parser.
TEST(Extract, ARelinkFillsTheNewStructureAfterTheOldIsGone) {
    vtest::ParseRig rig;
    ASSERT_TRUE(rig.Run("CREATE GENERATOR G;"));
    TCustomParser* parser = rig.Extract.Parser();
    auto other = std::make_unique<TDBStructure>(nullptr);
    rig.Extract.SetDBStructure(other.get());
    EXPECT_EQ(rig.Extract.Parser(), parser) << "the parser stays";
    // The tool is unlinked and then pointed at the new structure, so it follows the extractor.
    rig.Tool.SetDBStructureMaster(nullptr);
    rig.Tool.SetDBStructureMaster(other.get());
    // The first structure goes away; the next run must not reach it.
    rig.Structure.Clear();
    ASSERT_TRUE(rig.Extract.ExtractDatabase());
    auto* objs = dynamic_cast<TObjs*>(other->Obj());
    EXPECT_NE(objs->FindGenerator("G"), nullptr);
    EXPECT_EQ(rig.Objs().Gnr.Count(), 0);
    // The tool is unlinked before the structure is freed, leaving the extractor as the one link
    // whose reset is checked.
    rig.Tool.SetDBStructureMaster(nullptr);
    other.reset();
    EXPECT_EQ(rig.Extract.DBStructure(), nullptr);
    EXPECT_EQ(rig.Extract.Parser(), nullptr) << "a freed structure takes the parser with it";
}

// The first structure is freed only after the extractor was relinked to the second. The run must
// fill the second structure and still send progress events.
TEST(Extract, AFreedOldStructureIsNeverTouched) {
    TIBScriptExtract extract(nullptr);
    vtest::TempDir dir;
    vtest::WriteFile(dir.path() + "/s.sql", "CREATE GENERATOR G;\n");
    extract.ScriptFileName = dir.path() + "/s.sql";
    int progress = 0;
    extract.OnProgressUpdate =
        TProgressUpdateEvent::Function([&](plat::TObject*, plat::Integer, plat::Integer) { ++progress; });
    auto first = std::make_unique<TDBStructure>(nullptr);
    extract.SetDBStructure(first.get());
    TDBStructure second(nullptr);
    extract.SetDBStructure(&second);
    // From here on, extract must not reach the freed first structure.
    first.reset();
    EXPECT_TRUE(extract.ExtractDatabase());
    EXPECT_NE(dynamic_cast<TObjs*>(second.Obj())->FindGenerator("G"), nullptr);
    EXPECT_GT(progress, 0);
    extract.SetDBStructure(nullptr);
}

TEST(Extract, UnreadableFileRaisesTheLoadError) {
    // Mode 0 does not keep root from reading a file, so the test is skipped for root.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    vtest::ParseRig rig;
    const std::string path = rig.Dir.path() + "/locked.sql";
    vtest::WriteFile(path, "CREATE GENERATOR G;");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    rig.Extract.ScriptFileName = path;
    // An existing but unreadable file is not reported as missing. The load failure comes out of
    // ExtractDatabase as a plat::Exception.
    EXPECT_THROW(rig.Extract.ExtractDatabase(), plat::Exception);
}

} // namespace
