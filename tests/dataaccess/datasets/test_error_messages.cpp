// The error-message cache and its file, and what the three cache files share: the sibling names and the reader
// that checks every length and count against the bytes left.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dataaccess/datasets/CacheFile.h"
#include "dataaccess/datasets/ErrorMessages.h"
#include "platform/system.h"
#include "tests/dataaccess/datasets/CacheBytes.h"
#include "tests/support/TempDir.h"

using namespace varenta;

namespace {

using vtest::Int32;
using vtest::Str;

TpErrorMessagesCollect Sample() {
    TpErrorMessagesCollect c;
    c.SetVersion(42);
    c.Add("FK_ORDERS", "delete", 3, "Order has lines: it's \"in use\"");
    c.Add("FK_ORDERS", "update", 1, "Заказ занят");
    c.Add("UNQ_KEY", "insert", 7, "");
    return c;
}

// ChangeCacheFileExt swaps only an extension inside the last name segment. A dot in a directory
// such as v1.2 is left alone and the new extension is appended, with either slash style and after
// a drive prefix. In a.b.mcf only the final .mcf is replaced.
TEST(CacheFileNames, SiblingsReplaceTheExtensionOfTheNameOnly) {
    struct Case {
        const char* Name;
        const char* Ext;
        const char* Expected;
    };
    const Case cases[] = {
        {"/d/cache.mcf", ".dt", "/d/cache.dt"}, {"/d/v1.2/cache", ".dt", "/d/v1.2/cache.dt"},
        {"cache", ".err", "cache.err"},         {"C:\\d\\v1.2\\cache", ".err", "C:\\d\\v1.2\\cache.err"},
        {"C:cache.mcf", ".dt", "C:cache.dt"},   {"/d/a.b.mcf", ".err", "/d/a.b.err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ChangeCacheFileExt(c.Name, c.Ext), c.Expected);
    }
}

TEST(CacheFileReader, LengthsAndCountsBeyondTheBytesLeftAreWrongFiles) {
    // Each input either lacks a whole int32 prefix or claims more bytes than follow it, including
    // a negative length and the largest int32. ReadString must reject every one with
    // ECacheFileFormat.
    const std::string cases[] = {
        "",                         // nothing
        std::string("\x01\x00", 2), // a truncated int32
        Int32(-1),                  // a negative length
        Int32(5) + "abc",           // a length beyond the end
        Int32(0x7FFFFFFF) + "x",    // 2 GB
    };
    for (const std::string& bytes : cases) {
        TCacheFileReader r(bytes);
        EXPECT_THROW(r.ReadString(), ECacheFileFormat);
    }
    TCacheFileReader counts(Int32(3) + std::string(20, 'x'));
    EXPECT_THROW(counts.ReadCount(8), ECacheFileFormat); // three items of 8 do not fit in 20 bytes
    // Here 2 * 8 = 16 bytes remain after the count, so an exact fit passes and the count comes
    // back as 2.
    TCacheFileReader fits(Int32(2) + std::string(16, 'x'));
    EXPECT_EQ(fits.ReadCount(8), 2);
}

TEST(ErrorMessages, AddKeepsTheTextOfTheHigherVersionAndKeysIgnoreCase) {
    TpErrorMessagesCollect c = Sample();
    // Keys compare without regard to case, so this hits the existing FK_ORDERS/delete entry.
    // Version 2 is below the stored 3, so the old text stays.
    c.Add("fk_orders", "DELETE", 2, "older");
    ASSERT_NE(c.Find("FK_ORDERS", "delete"), nullptr);
    EXPECT_EQ(c.Find("FK_ORDERS", "delete")->Text, "Order has lines: it's \"in use\"");
    // An equal version also keeps the stored text; only a strictly higher version replaces it, as
    // the version 4 add below shows.
    c.Add("FK_ORDERS", "delete", 3, "same version");
    EXPECT_EQ(c.Find("FK_ORDERS", "delete")->Version, 3);
    EXPECT_EQ(c.Find("FK_ORDERS", "delete")->Text, "Order has lines: it's \"in use\"");
    c.Add("Fk_Orders", "Delete", 4, "newer");
    EXPECT_EQ(c.Find("FK_ORDERS", "delete")->Text, "newer");
    EXPECT_EQ(c.Find("FK_ORDERS", "delete")->Version, 4);
    EXPECT_EQ(c.Find("FK_ORDERS", "missing"), nullptr);
    EXPECT_EQ(c.Find("NONE", "delete"), nullptr);
    // The mixed-case adds created no new group: only FK_ORDERS and UNQ_KEY exist.
    EXPECT_EQ(c.Groups().size(), 2u);
}

TEST(ErrorMessages, FileRoundTripsWithItsHead) {
    vtest::TempDir dir;
    const std::string f = dir.path() + "/cache.err";
    TpErrorMessagesCollect c = Sample();
    // A non-empty cache answers false here, while the empty cache below answers true. The file is
    // still written, since LoadFromFile reads it back.
    EXPECT_FALSE(c.SaveToFile(f));
    const std::string bytes = c.SaveToBytes();
    vtest::SaveSeed("error_messages.err", bytes);
    // The head is 30 bytes: format int32 1, a length-prefixed 18-character signature, then the
    // cache version 42.
    EXPECT_EQ(bytes.substr(0, 4 + 4 + 18 + 4), Int32(1) + Str("DAC$Error_messages") + Int32(42));

    TpErrorMessagesCollect loaded;
    EXPECT_TRUE(loaded.LoadFromFile(f));
    EXPECT_EQ(loaded.Version(), 42);
    ASSERT_NE(loaded.Find("FK_ORDERS", "update"), nullptr);
    EXPECT_EQ(loaded.Find("FK_ORDERS", "update")->Text, "Заказ занят");
    EXPECT_EQ(loaded.Find("UNQ_KEY", "insert")->Version, 7);
    // Saving what was loaded gives the same bytes, so a load drops nothing, including the empty
    // text and the non-ASCII one.
    EXPECT_EQ(loaded.SaveToBytes(), bytes);

    // Saving an empty cache deletes the old file; loading a missing one answers false.
    TpErrorMessagesCollect empty;
    EXPECT_TRUE(empty.SaveToFile(f));
    EXPECT_FALSE(plat::FileExists(f));
    EXPECT_FALSE(empty.LoadFromFile(f));
    EXPECT_TRUE(empty.Empty());
}

TEST(ErrorMessages, ABadHeadKeepsTheCacheAndABadBodyEmptiesIt) {
    const std::string good = Sample().SaveToBytes();
    // Every head here fails: it is empty, has format 2, has a signature differing in its last
    // character, or is cut at 10 bytes. The replaced signature has the same length, so
    // good.substr(26) keeps the version and body aligned.
    const std::string heads[] = {
        "",
        Int32(2) + good.substr(4),                              // another format
        Int32(1) + Str("DAC$Error_messageX") + good.substr(26), // another signature
        good.substr(0, 10),                                     // the head cut short
    };
    for (const std::string& bytes : heads) {
        TpErrorMessagesCollect c;
        c.Add("A", "B", 1, "kept");
        c.LoadFromBytes(bytes);
        ASSERT_NE(c.Find("A", "B"), nullptr);
        EXPECT_EQ(c.Find("A", "B")->Text, "kept");
    }
    // Cut anywhere past the head, or a count past the end: nothing half-loaded.
    const std::size_t head = 4 + 4 + 18 + 4;
    // Cut lengths run from the bare 30-byte head up to one byte short of the full file. Each one
    // leaves the cache empty, so the earlier entry is dropped rather than mixed with a partial
    // load.
    for (std::size_t cut = head; cut < good.size(); ++cut) {
        TpErrorMessagesCollect c;
        c.Add("A", "B", 1, "kept");
        c.LoadFromBytes(good.substr(0, cut));
        EXPECT_TRUE(c.Empty()) << cut;
    }
    TpErrorMessagesCollect c;
    // A count of 0x7FFFFFFF with no bytes after it fails the reader's count check, and that also
    // empties the cache.
    c.LoadFromBytes(good.substr(0, head) + Int32(0x7FFFFFFF));
    EXPECT_TRUE(c.Empty());
}

} // namespace
