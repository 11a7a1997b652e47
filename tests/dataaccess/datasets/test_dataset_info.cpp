// The dataset-definition cache: entries per database and DataSet_ID, and its ".dt" file with both heads, read
// with every length and count checked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataaccess/core/connection/Database.h"
#include "dataaccess/datasets/DataSetInfo.h"
#include "platform/system.h"
#include "tests/dataaccess/datasets/CacheBytes.h"
#include "tests/support/TempDir.h"

using namespace varenta;
using vtest::Int32;
using vtest::Str;

namespace {

// The fields mix quotes, CRLF and non-ASCII text, so the file round trip must keep every byte of
// them.
std::unique_ptr<TpDataSetInfo> Info(const std::string& dbName, std::int32_t version, const std::string& select) {
    auto info = std::make_unique<TpDataSetInfo>();
    info->DBName = dbName;
    info->DACVersion = version;
    info->SelectSQL.SetText(select);
    info->InsertSQL.SetText("INSERT INTO \"my table\" (ID, \"TYPE\")\r\nVALUES (?ID, ?TYPE)");
    info->RefreshSQL.SetText("select * from \"it's\" where ID = ?OLD_ID");
    info->KeyField = "ID";
    info->GeneratorName = "GEN_ID";
    info->Description = "Заказы: it's \"quoted\"";
    info->UpdateTableName = "\"my table\"";
    info->UpdateOnlyModifiedFields = true;
    info->ConditionsText = "[A]\r\nWHERE=ID > 0";
    return info;
}

// Ids 7 and 10 of one database and 7 of another: keys compare as text, and the same id of two databases are two
// entries.
void Fill(TpDataSetInfoCollect& c) {
    c.Add(7, Info("/db/one.fdb", 3, "select * from T1"));
    c.Add(10, Info("/db/one.fdb", 4, "select KEY, TYPE\r\nfrom T2"));
    c.Add(7, Info("/db/two.fdb", 5, "select * from T1 where 'it''s' = S"));
}

TEST(DataSetInfo, EntriesAreFoundByIdAndDatabaseAndClearedPerDatabase) {
    TpDataSetInfoCollect c;
    Fill(c);
    // An entry is found by database name and id together.
    ASSERT_NE(c.Find("/db/one.fdb", 7), nullptr);
    EXPECT_EQ(c.Find("/db/one.fdb", 7)->DACVersion, 3);
    EXPECT_EQ(c.Find("/db/two.fdb", 7)->DACVersion, 5);
    EXPECT_EQ(c.Find("/db/two.fdb", 10), nullptr);
    EXPECT_EQ(c.Find("/db/one.fdb", 70), nullptr);

    TDACDatabase two(nullptr);
    two.SetDBName("/db/two.fdb");
    // Clearing id 7 of two.fdb leaves one.fdb's id 7.
    c.ClearDataSetInfo(&two, 7);
    EXPECT_EQ(c.Find("/db/two.fdb", 7), nullptr);
    EXPECT_NE(c.Find("/db/one.fdb", 7), nullptr);
    EXPECT_EQ(c.Count(), 2);
    // Neither call removes anything: one.fdb's id 10 survives both, so the count stays 2.
    c.ClearDataSetInfo(nullptr, 10);
    c.ClearDataSetInfo(&two, 10); // another database's id: kept
    EXPECT_EQ(c.Count(), 2);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(DataSetInfo, FileRoundTripsWithBothHeads) {
    TpDataSetInfoCollect c;
    Fill(c);
    const std::string bytes = c.SaveToBytes();
    vtest::SaveSeed("dataset_info.dt", bytes);
    // The head is a 4-byte length, the 9 signature bytes, version 1, and then the count 3.
    EXPECT_EQ(bytes.substr(0, 4 + 9 + 4 + 4), Str("DAC$MCFDS") + Int32(1) + Int32(3));

    TpDataSetInfoCollect loaded;
    loaded.LoadFromBytes(bytes);
    ASSERT_EQ(loaded.Count(), 3);
    // Saving a loaded cache reproduces the file byte for byte.
    EXPECT_EQ(loaded.SaveToBytes(), bytes);
    const TpDataSetInfo* two = loaded.Find("/db/two.fdb", 7);
    ASSERT_NE(two, nullptr);
    // Every loaded entry is marked NeedValidate.
    EXPECT_TRUE(two->NeedValidate);
    // Loading brings back SelectSQL with a trailing CRLF.
    EXPECT_EQ(two->SelectSQL.Text(), "select * from T1 where 'it''s' = S\r\n");
    EXPECT_EQ(two->InsertSQL.Count(), 2);
    EXPECT_EQ(two->Description, "Заказы: it's \"quoted\"");
    EXPECT_EQ(two->UpdateTableName, "\"my table\"");
    EXPECT_EQ(two->ConditionsText, "[A]\r\nWHERE=ID > 0");
    EXPECT_TRUE(two->UpdateOnlyModifiedFields);
    EXPECT_EQ(loaded.Find("/db/one.fdb", 10)->SelectSQL.Strings(1), "from T2");

    // The old head: the nine signature bytes without their length; any version from 1 on.
    TpDataSetInfoCollect old;
    // The length prefix is dropped and the version set to 2, and the rest is the same file.
    const std::string oldHead = "DAC$MCFDS" + Int32(2) + bytes.substr(4 + 9 + 4);
    vtest::SaveSeed("dataset_info_old_head.dt", oldHead);
    old.LoadFromBytes(oldHead);
    EXPECT_EQ(old.Count(), 3);
    EXPECT_EQ(old.SaveToBytes(), bytes);
}

TEST(DataSetInfo, AFileThatDoesNotReadLeavesAnEmptyCache) {
    TpDataSetInfoCollect sample;
    Fill(sample);
    const std::string good = sample.SaveToBytes();
    const std::size_t head = 4 + 9 + 4;
    std::string cases[] = {
        Str("DAC$MCFDX") + good.substr(head - 4),                            // another signature
        Str("DAC$MCFDS") + Int32(0) + good.substr(head),                     // version 0
        good.substr(0, head) + Int32(-1),                                    // a negative count
        good.substr(0, head) + Int32(0x7FFFFFFF),                            // a count past the end
        good.substr(0, head + 4) + Int32(0x7FFFFFFF) + std::string(64, 'x'), // a 2 GB key
        good.substr(0, head + 4) + Int32(-5) + std::string(64, 'x'),         // a negative key length
    };
    // Every prefix of a valid file, the empty one included, leaves the cache empty. Each cache is
    // filled first, so this also shows that a failed load discards entries already held.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        TpDataSetInfoCollect c;
        Fill(c);
        c.LoadFromBytes(good.substr(0, cut));
        EXPECT_EQ(c.Count(), 0) << "cut at " << cut;
    }
    // Each malformed head or length fails the same way, with no entries left.
    for (const std::string& bytes : cases) {
        TpDataSetInfoCollect c;
        Fill(c);
        c.LoadFromBytes(bytes);
        EXPECT_EQ(c.Count(), 0);
    }
}

TEST(DataSetInfo, SavingAnEmptyCacheDeletesTheFileAndAMissingFileLoadsNothing) {
    vtest::TempDir dir;
    const std::string f = dir.path() + "/cache.dt";
    TpDataSetInfoCollect c;
    Fill(c);
    // Saving a non-empty cache returns false yet writes the file.
    EXPECT_FALSE(c.SaveToFile(f));
    ASSERT_TRUE(plat::FileExists(f));

    TpDataSetInfoCollect loaded;
    EXPECT_TRUE(loaded.LoadFromFile(f));
    EXPECT_EQ(loaded.Count(), 3);

    TpDataSetInfoCollect empty;
    // Saving an empty cache deletes the file and returns true.
    EXPECT_TRUE(empty.SaveToFile(f));
    EXPECT_FALSE(plat::FileExists(f));
    EXPECT_FALSE(empty.SaveToFile(f)); // nothing to delete
    // A missing file returns false and leaves the cache empty, even one that held three entries.
    EXPECT_FALSE(loaded.LoadFromFile(f));
    EXPECT_EQ(loaded.Count(), 0);
}

} // namespace
