// The record cache: block geometry, round trips through the string slots, bad record numbers that leave the cache
// as it was, string trimming, the logical order, old versions and the log, growth by several blocks.
#include "dataaccess/datasets/RecordsCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/base.h"
#include "tests/support/Expect.h"
#include "tests/support/Sanitizer.h"

namespace {

using plat::Integer;
using varenta::EMemManagerError;
using varenta::TRecordsCache;
using vtest::MessageOf;

// Messages the tests expect from EMemManagerError: bad geometry, then a refused read and a refused
// write of a record number.
const std::string kIncompatible = "Incompatible Sizes";
const std::string kCantRead = "Can't read Buffer.Incorrect RecordNo";
const std::string kCantWrite = "Can't write to Buffer.Incorrect RecordNo";

// The buffer of the tests: 100 bytes, string fields at 20 (30 bytes) and 50 (10 bytes), a tail after byte 60.
constexpr Integer kBufferSize = 100;
// The stored record is the buffer without its string fields: 100 - 30 - 10 = 60 bytes, made of the
// 20-byte head and the 40-byte tail.
constexpr Integer kRecordSize = 60;
using Buffer = std::array<char, kBufferSize>;

// With 60-byte records and the default of 4, a block holds 18 records, as
// ThousandRecordsAcrossBlocks asserts. Field 1 spans bytes 20 to 49 and field 2 spans bytes 50 to
// 59, so the head is bytes 0 to 19 and the tail is bytes 60 to 99.
std::unique_ptr<TRecordsCache> StringCache(Integer blockRecords = 4) {
    auto cache = std::make_unique<TRecordsCache>(blockRecords, 2, kRecordSize, kBufferSize);
    cache->SetStringFieldInfo(1, 20, 30);
    cache->SetStringFieldInfo(2, 50, 10);
    return cache;
}

// Head and tail bytes depend on the seed and include zeros and bytes >= 0x80; the texts are zero-padded.
Buffer Record(int seed, const std::string& first = "", const std::string& second = "") {
    // Value-initialised, so any field byte past a shorter text stays zero.
    Buffer r{};
    // Head bytes follow the seed and wrap through the char range.
    for (int i = 0; i < 20; ++i) r[i] = static_cast<char>(seed * 7 + i);
    for (int i = 60; i < kBufferSize; ++i) r[i] = static_cast<char>((seed * 13 + i * 31) & 0xFF);
    // Bytes 60 and 61 are forced to 0 and 0xFF, so every tail holds both whatever the seed.
    r[60] = 0;
    r[61] = static_cast<char>(0xFF);
    // Texts longer than a field are cut to it. A 30-byte text leaves field 1 with no zero at all.
    std::memcpy(r.data() + 20, first.data(), std::min<std::size_t>(first.size(), 30));
    std::memcpy(r.data() + 50, second.data(), std::min<std::size_t>(second.size(), 10));
    return r;
}

// Texts of varying length, with apostrophes, quotes, UTF-8 and WIN1251 bytes.
std::string FirstText(int seed) {
    static const std::vector<std::string> texts = {"",
                                                   "O'Brien",
                                                   "say \"KEY\"",
                                                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                                   "\xCF\xF0\xE8\xE2\xE5\xF2",
                                                   std::string(30, 'x')};
    // Seeds cycle through the six texts, so consecutive seeds get different texts and shifting a
    // seed by one changes the text.
    return texts[static_cast<std::size_t>(seed) % texts.size()];
}
std::string SecondText(int seed) {
    // Decimal digits of seed times 7919, cut to the 10 bytes of field 2; seed 3 gives 23757.
    return std::to_string(seed * 7919).substr(0, 10);
}

Buffer Read(TRecordsCache& cache, Integer n, bool fromLog = false) {
    Buffer out;
    // Pre-filled with '#', so any byte ReadRecordEx leaves unwritten shows up as a mismatch.
    out.fill('#');
    cache.ReadRecordEx(n, out.data(), fromLog);
    return out;
}

std::string Field(const Buffer& b, int offset, int size) {
    // Takes exactly size bytes, zeros included, so padding and embedded zeros are compared too.
    return std::string(b.data() + offset, size);
}
std::string Padded(const std::string& text, std::size_t size) {
    std::string r = text;
    // Pads with zeros to the field width, which is how a field is expected to look after a read.
    r.resize(size, '\0');
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry

TEST(RecordsCacheGeometry, BlockSizeAndRecordsPerBlock) {
    struct Case {
        Integer recordSize, blockRecords, bufferSize;
        std::size_t blockSize;
        Integer perBlock;
    };
    // In the table, records per block is the larger of blockRecords and 1024 div recordSize + 1,
    // and the block size is that count times the record size. For example, 1024 / 100 = 10, plus 1
    // gives 11 records and 1100 bytes. A request of 20 records already exceeds 11, so 20 is used.
    const Case cases[] = {
        {100, 4, 100, 1100, 11},
        {100, 20, 100, 2000, 20},
        {256, 2, 256, 1280, 5},
        {1, 1, 1, 1025, 1025},
        // 3,145,728,000 bytes: beyond a 32-bit integer.
        {96000, 32768, 96000, std::size_t{96000} * 32768, 32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.recordSize) + "/" + std::to_string(c.blockRecords));
        // No string fields, so the record size is the whole buffer.
        TRecordsCache cache(c.blockRecords, 0, c.recordSize, c.bufferSize);
        EXPECT_EQ(cache.BlockSize(), c.blockSize);
        EXPECT_EQ(cache.RecordsPerBlock(), c.perBlock);
        EXPECT_EQ(cache.BlockCount(), 0);
        // A fresh cache has allocated no block and holds no record.
        EXPECT_EQ(cache.HighestId(), 0);
    }
}

TEST(RecordsCacheGeometry, BadSizesRaiseIncompatibleSizes) {
    struct Case {
        Integer blockRecords, stringFields, recordSize, bufferSize;
    };
    const Case cases[] = {
        {0, 0, 5000, 100}, // a record larger than its block
        {4, 0, 100, 0},    // 1024 mod buffer size
        {4, 0, 0, 100},    // block size div record size
        {4, 0, 0, 0},      {4, 0, -1, 100},  {4, 0, 100, -5},
        {4, -1, 60, 100},  {4, 0, 101, 100}, // a record wider than its buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.recordSize) + "/" + std::to_string(c.bufferSize));
        // Builds and discards a cache inside the lambda; only the thrown message matters.
        EXPECT_EQ(MessageOf<EMemManagerError>(
                      [&] { TRecordsCache(c.blockRecords, c.stringFields, c.recordSize, c.bufferSize); }),
                  kIncompatible);
    }
}

TEST(RecordsCacheGeometry, StringFieldInfoOutsideTheBufferRaisesAndChangesNothing) {
    struct Case {
        Integer index, offset, size;
    };
    // Field 2 at 95 would end at byte 105 of a 100-byte buffer.
    const Case bad[] = {
        {1, -1, 30}, {1, 20, 0}, {1, 20, -3}, {2, 95, 10}, // past the buffer's end
        {1, 0, 30},                                        // no room left for the tail
        {2, 61, 10},                                       // the head would be longer than the record
    };
    // Each rejected call must leave the fields at 20+30 and 50+10. The round trip below shows this
    // by reading both texts back.
    auto cache = StringCache();
    for (const Case& c : bad) {
        SCOPED_TRACE(std::to_string(c.index) + ":" + std::to_string(c.offset) + "+" + std::to_string(c.size));
        EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache->SetStringFieldInfo(c.index, c.offset, c.size); }),
                  kIncompatible);
    }
    // Indices outside 1 to the string-field count are ignored, whatever they carry.
    cache->SetStringFieldInfo(0, 1000, 1000);
    cache->SetStringFieldInfo(3, -1, -1);
    cache->SetStringFieldInfo(-1, 0, 100);

    const Buffer rec = Record(3, "O'Brien", "KEY");
    // The third argument true is the growing form the tests use to create records.
    cache->WriteRecord(1, rec.data(), true);
    EXPECT_EQ(Read(*cache, 1), rec);
    EXPECT_EQ(cache->StoredString(1, 1), "O'Brien");
    EXPECT_EQ(cache->StoredString(2, 1), "KEY");
}

// ---------------------------------------------------------------------------------------------------------------
// Round trips

TEST(RecordsCacheRoundTrip, ThousandRecordsAcrossBlocks) {
    auto cache = StringCache();
    // 1024 div 60 = 17, plus 1 gives 18. That is more than the 4 requested records, so 18 records
    // share a block.
    ASSERT_EQ(cache->RecordsPerBlock(), 18);
    for (int n = 1; n <= 1000; ++n) {
        const Buffer rec = Record(n, FirstText(n), SecondText(n));
        cache->WriteRecord(n, rec.data(), true);
    }
    // 1000 / 18 is about 55.6, so 56 blocks are needed; the last one holds records 991 to 1008.
    EXPECT_EQ(cache->BlockCount(), 56);
    EXPECT_EQ(cache->HighestId(), 1000);
    for (int n = 1; n <= 1000; ++n) {
        const Buffer expected = Record(n, FirstText(n), SecondText(n));
        ASSERT_EQ(Read(*cache, n), expected) << n;
    }
    // Record 1008 has an address because its block exists, though it was never written. Record
    // 1009 would need a 57th block.
    EXPECT_EQ(cache->ExistingRecordAddress(56 * 18 + 1), nullptr);
    EXPECT_NE(cache->ExistingRecordAddress(56 * 18), nullptr);
}

TEST(RecordsCacheRoundTrip, LayoutsWithoutStringsAndWithAnEmptyTail) {
    // Without string fields the record is the buffer.
    TRecordsCache plain(4, 0, kBufferSize, kBufferSize);
    // String fields that end the buffer: 60 bytes of head, no tail.
    TRecordsCache noTail(4, 2, 60, 100);
    // Field 1 at 60+30 and field 2 at 90+10 end the buffer, so the 60-byte record is all head.
    noTail.SetStringFieldInfo(1, 60, 30);
    noTail.SetStringFieldInfo(2, 90, 10);
    Buffer a = Record(5);
    Buffer b = Record(6);
    // Record b gets texts of its own. Field 1 holds 8 bytes followed by zeros. Field 2 holds eight
    // bytes of 0x80 or above, then two zeros.
    std::memcpy(b.data() + 60, "it's \"q\"", 8);
    std::memset(b.data() + 68, 0, 22);
    std::memcpy(b.data() + 90, "\xCF\xF0\xE8\xE2\xE5\xF2\x80\xFF", 8);
    b[98] = b[99] = 0;
    // Both layouts write only record 3, so records 1 and 2 exist only as part of the block.
    for (TRecordsCache* cache : {&plain, &noTail}) {
        const Buffer& rec = cache == &plain ? a : b;
        cache->WriteRecord(3, rec.data(), true);
        EXPECT_EQ(Read(*cache, 3), rec);
        // The records before read as zeros with empty strings.
        EXPECT_EQ(Read(*cache, 1), Buffer{});
        // plain holds 11 records a block and noTail holds 18, so RecordsPerBlock() + 1 is the
        // first number past the only block. Number 0 has no address either.
        EXPECT_EQ(cache->ExistingRecordAddress(cache->RecordsPerBlock() + 1), nullptr);
        EXPECT_EQ(cache->ExistingRecordAddress(0), nullptr);
    }
    // The stored text stops before the zeros at bytes 98 and 99.
    EXPECT_EQ(noTail.StoredString(2, 3), "\xCF\xF0\xE8\xE2\xE5\xF2\x80\xFF");
}

TEST(RecordsCacheRoundTrip, WriteWithoutBufferZeroFillsTheFixedPart) {
    auto cache = StringCache();
    const Buffer rec = Record(7, "text", "more");
    cache->WriteRecord(2, rec.data(), true);
    // A null buffer clears head and tail but keeps both stored texts, as the expected buffer
    // shows.
    cache->WriteRecord(2, nullptr, true);
    Buffer expected{};
    std::memcpy(expected.data() + 20, "text", 4);
    std::memcpy(expected.data() + 50, "more", 4);
    EXPECT_EQ(Read(*cache, 2), expected);
    // 30 lies past the 18 records of block 1, so this growing write adds block 2 and raises the
    // highest id to 30.
    cache->WriteRecord(30, nullptr, true);
    EXPECT_EQ(Read(*cache, 30), Buffer{});
    EXPECT_EQ(cache->HighestId(), 30);
}

// ---------------------------------------------------------------------------------------------------------------
// Bad record numbers

// Everything a reader can see of the cache.
struct Snapshot {
    // logCount counts logged records and logBlocks counts the blocks holding them.
    Integer highest, blocks, logBlocks, logCount;
    // order holds the physical id of each logical number. records, logged and texts hold, per
    // number, the main version, the logged version and both stored texts.
    std::vector<Integer> order;
    std::vector<Buffer> records, logged;
    std::vector<std::string> texts;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(TRecordsCache& cache) {
    // The four counters come first; the vectors are then filled in logical order.
    Snapshot s{cache.HighestId(), cache.BlockCount(), cache.LogBlockCount(), cache.LogCount(), {}, {}, {}, {}};
    for (Integer n = 1; n <= cache.HighestId(); ++n) {
        s.order.push_back(cache.PhysicalRecNo(n));
        s.records.push_back(Read(cache, n));
        s.logged.push_back(Read(cache, n, true));
        // The '|' keeps the two texts apart, so a change that moves bytes from one field to the
        // other still shows.
        s.texts.push_back(cache.StoredString(1, n) + "|" + cache.StoredString(2, n));
    }
    return s;
}

TEST(RecordsCacheBadNumbers, RaiseTheirMessageAndLeaveTheCacheAsItWas) {
    for (bool reordered : {false, true}) {
        SCOPED_TRACE(reordered ? "with an index map" : "without an index map");
        auto cache = StringCache();
        // 20 records: 18 fill block 1 and 2 go to block 2.
        for (int n = 1; n <= 20; ++n) cache->WriteRecord(n, Record(n, FirstText(n), SecondText(n)).data(), true);
        cache->SetLogMode(true);
        // One logged record brings the logged reads and the log counters into the snapshot.
        cache->SaveToLog(4);
        // Moving record 1 to the end creates the index map, so every refusal is also checked
        // through the order.
        if (reordered) cache->MoveRecord(1, 20);
        // 20 records fill two blocks of 18: numbers 21 to 36 lie in the second block, 37 beyond it.
        const Integer beyond = 37;
        const Snapshot before = Take(*cache);
        Buffer buf = Record(99, "zz", "zz");
        char text[11] = "abcdefghij";

        struct Case {
            const char* name;
            std::string message;
            std::function<void(TRecordsCache&, Integer)> op;
        };
        const Case cases[] = {
            {"ReadRecord", kCantRead, [&](TRecordsCache& c, Integer n) { c.ReadRecord(n, buf.data()); }},
            {"ReadRecordEx from the log", kCantRead,
             [&](TRecordsCache& c, Integer n) { c.ReadRecordEx(n, buf.data(), true); }},
            {"WriteRecord", kCantWrite, [&](TRecordsCache& c, Integer n) { c.WriteRecord(n, buf.data(), false); }},
            {"WriteRecord without buffer", kCantWrite,
             [&](TRecordsCache& c, Integer n) { c.WriteRecord(n, nullptr, false); }},
            {"WriteString", kCantWrite, [&](TRecordsCache& c, Integer n) { c.WriteString(1, n, "x"); }},
            {"WriteStringBuf", kCantWrite,
             [&](TRecordsCache& c, Integer n) { c.WriteStringBuf(2, n, true, -1, text); }},
            {"SaveOldBuffer", kCantRead, [&](TRecordsCache& c, Integer n) { c.SaveOldBuffer(n); }},
            {"SaveToLog", kCantRead, [&](TRecordsCache& c, Integer n) { c.SaveToLog(n); }},
            {"SwapRecords", kCantWrite, [&](TRecordsCache& c, Integer n) { c.SwapRecords(1, n); }},
            {"MoveRecord", kCantWrite, [&](TRecordsCache& c, Integer n) { c.MoveRecord(n, 1); }},
        };
        // 0 and -1 lie below the first record; 37 and 1037 lie past every block.
        std::vector<Integer> numbers = {0, -1, beyond, beyond + 1000};
        if (reordered) numbers.push_back(21); // inside a block, but outside the order
        for (const Case& c : cases) {
            for (Integer n : numbers) {
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(n));
                EXPECT_EQ(MessageOf<EMemManagerError>([&] { c.op(*cache, n); }), c.message);
                // ASSERT stops at the first refusal that changed anything, so later cases never
                // run on an altered cache.
                ASSERT_TRUE(Take(*cache) == before);
            }
        }
        // Growing writes and inserts refuse numbers below 1 and past the end of the order.
        EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache->WriteRecord(0, buf.data(), true); }), kCantWrite);
        EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache->WriteRecord(-1, buf.data(), true); }), kCantWrite);
        // RecordAddress grows like a growing write, yet it still refuses number 0.
        EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache->RecordAddress(0); }), kCantWrite);
        EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache->InsertRecord(0); }), kCantWrite);
        // With 20 records, 21 would append at highest + 1. 22 would leave a gap in the order.
        EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache->InsertRecord(22); }), kCantWrite);
        EXPECT_TRUE(Take(*cache) == before);
    }
}

TEST(RecordsCacheBadNumbers, WriteInsideTheLastBlockRaisesTheHighestId) {
    // 100-byte records: 1024 div 100 + 1 = 11 records a block.
    TRecordsCache cache(4, 0, kBufferSize, kBufferSize);
    cache.WriteRecord(1, Record(1).data(), true);
    // Record 11 is the last slot of block 1. So even the non-growing write is accepted; it raises
    // the highest id from 1 to 11 without a new block.
    cache.WriteRecord(11, Record(11).data(), false);
    EXPECT_EQ(cache.HighestId(), 11);
    EXPECT_EQ(Read(cache, 11), Record(11));
    EXPECT_EQ(cache.BlockCount(), 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Strings

TEST(RecordsCacheStrings, WriteStringAndWriteStringBufAgainstReadRecord) {
    enum Op { Str, StrBuf, StrBufNull };
    struct Case {
        const char* name;
        Integer field; // 1: 30 bytes at 20; 2: 10 bytes at 50
        Op op;
        std::string value;
        bool trim;
        Integer length;
        std::string stored;    // after the write
        std::string read;      // the field's text as read, zero-padded to the field
        std::string storedCut; // after the read
        std::string textAfter; // WriteStringBuf: the caller's text afterwards ("" = unchanged)
    };
    // Take a text longer than field 2 (10 bytes). If byte 10 of the text is blank, the write cuts
    // there and drops trailing blanks ('abcdefg'). If it is not blank, the whole text is stored,
    // and the read cuts it to 10 bytes and shortens the slot to match. Texts that fit lose
    // trailing blanks and tabs but keep leading blanks. With trim, WriteStringBuf also drops
    // trailing control bytes. It writes a zero into the caller's text where the kept part ends,
    // unless that part fills the field.
    const Case cases[] = {
        {"longer, blank at the field size", 2, Str, "abcdefg    xyz", false, 0, "abcdefg", "abcdefg", "abcdefg", ""},
        {"longer, letter at the field size", 2, Str, "abcdefghijKLM", false, 0, "abcdefghijKLM", "abcdefghij",
         "abcdefghij", ""},
        {"longer, blanks before the letter", 2, Str, "abcdefg   xyz", false, 0, "abcdefg   xyz", "abcdefg   ",
         "abcdefg   ", ""},
        {"longer UTF-8, cut inside a character", 2, Str, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false, 0,
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5", ""},
        {"fitting, ending in blanks", 1, Str, "O'Brien   ", false, 0, "O'Brien", "O'Brien", "O'Brien", ""},
        {"fitting, ending in a tab", 2, Str, "abc\t", false, 0, "abc", "abc", "abc", ""},
        {"fitting, leading blank kept", 2, Str, " \"KEY\"", false, 0, " \"KEY\"", " \"KEY\"", " \"KEY\"", ""},
        {"fitting WIN1251", 1, Str, "\xCF\xF0\xE8\xE2\xE5\xF2", false, 0, "\xCF\xF0\xE8\xE2\xE5\xF2",
         "\xCF\xF0\xE8\xE2\xE5\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2", ""},
        {"exactly the field", 2, Str, "0123456789", false, 0, "0123456789", "0123456789", "0123456789", ""},
        {"empty clears", 2, Str, "", false, 0, "", "", "", ""},
        {"buf, trim, -1: blanks dropped, zero after", 2, StrBuf, std::string("abc       ", 10), true, -1, "abc", "abc",
         "abc", std::string("abc\0      ", 10)},
        {"buf, trim, -1: control bytes dropped", 2, StrBuf, std::string("ab\x01\x1F      ", 10), true, -1, "ab", "ab",
         "ab", std::string("ab\0\x1F      ", 10)},
        {"buf, trim, -1: full field, no zero", 2, StrBuf, "abcdefghij", true, -1, "abcdefghij", "abcdefghij",
         "abcdefghij", ""},
        {"buf, trim, -1: all blanks", 2, StrBuf, std::string(10, ' '), true, -1, "", "", "",
         std::string("\0         ", 10)},
        {"buf, trim, length 5", 2, StrBuf, "ab   xyzuv", true, 5, "ab", "ab", "ab", std::string("ab\0  xyzuv", 10)},
        {"buf, no trim, -1: up to the zero", 1, StrBuf, std::string("ab\0cd", 5), false, -1, "ab", "ab", "ab", ""},
        {"buf, no trim, length 4 keeps blanks", 2, StrBuf, "ab  ", false, 4, "ab  ", "ab  ", "ab  ", ""},
        {"buf, no trim, longer than the field", 2, StrBuf, "0123456789AB", false, 12, "0123456789AB", "0123456789",
         "0123456789", ""},
        {"buf, no text clears", 1, StrBufNull, "", false, -1, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = StringCache();
        // Both fields start with text, so every case shows whether the write replaces or clears
        // the old value.
        const Buffer rec = Record(4, "previous text", "prev");
        cache->WriteRecord(1, rec.data(), true);
        std::vector<char> text(c.value.begin(), c.value.end());
        text.push_back('#'); // a byte the cache must not touch
        switch (c.op) {
        case Str:
            cache->WriteString(c.field, 1, c.value);
            break;
        case StrBuf:
            // WriteStringBuf gets the vector's bytes; it may change them only inside the case's
            // text, as checked below.
            cache->WriteStringBuf(c.field, 1, c.trim, c.length, text.data());
            break;
        case StrBufNull:
            cache->WriteStringBuf(c.field, 1, c.trim, c.length, nullptr);
            break;
        }
        EXPECT_EQ(cache->StoredString(c.field, 1), c.stored);
        const Integer offset = c.field == 1 ? 20 : 50, size = c.field == 1 ? 30 : 10;
        const Buffer out = Read(*cache, 1);
        // Reading the record copies each stored text into its field, padded with zeros.
        EXPECT_EQ(Field(out, offset, size), Padded(c.read, static_cast<std::size_t>(size)));
        // The slot is checked again after the read, because the read can shorten the stored text
        // to the field.
        EXPECT_EQ(cache->StoredString(c.field, 1), c.storedCut);
        // The other field and the fixed part stay.
        const Integer other = c.field == 1 ? 50 : 20, otherSize = c.field == 1 ? 10 : 30;
        EXPECT_EQ(Field(out, other, otherSize), Field(rec, other, otherSize));
        EXPECT_EQ(Field(out, 0, 20), Field(rec, 0, 20));
        EXPECT_EQ(Field(out, 60, 40), Field(rec, 60, 40));
        if (c.op == StrBuf) {
            // An empty textAfter means the caller's bytes must be exactly as passed.
            const std::string after = c.textAfter.empty() ? c.value : c.textAfter;
            EXPECT_EQ(std::string(text.data(), after.size()), after);
            EXPECT_EQ(text.back(), '#');
        }
    }
}

TEST(RecordsCacheStrings, WriteRecordTakesEachFieldUpToItsFirstZero) {
    auto cache = StringCache();
    Buffer rec = Record(2);
    // Field 1 holds 'ab', a zero, then 'cd'. Only 'ab' is stored, and the read pads field 1 with
    // zeros, so 'cd' is lost.
    std::memcpy(rec.data() + 20, std::string("ab\0cd", 5).data(), 5);
    std::memcpy(rec.data() + 50, "0123456789", 10); // no zero inside the field
    cache->WriteRecord(1, rec.data(), true);
    EXPECT_EQ(cache->StoredString(1, 1), "ab");
    // Field 2 has no zero, so all ten bytes are stored.
    EXPECT_EQ(cache->StoredString(2, 1), "0123456789");
    const Buffer out = Read(*cache, 1);
    EXPECT_EQ(Field(out, 20, 30), Padded("ab", 30));
    EXPECT_EQ(Field(out, 50, 10), "0123456789");
}

// Each slot costs an 8-byte entry (with the rows' spare room) and its text with a length byte; rewrites leave garbage
// that the slots repack, so the bytes stay within twice the texts.
TEST(RecordsCacheStrings, SlotsCostAnEntryAndTheirTextBytes) {
    // At 1000 records a block, 20,000 records fill 20 blocks, and 40,000 slots go through the slot
    // rows.
    auto cache = StringCache(1000);
    const int count = 20000;
    auto texts = [&](int round) {
        std::size_t bytes = 0;
        for (int n = 1; n <= count; ++n) {
            const std::string first = FirstText(n + round), second = SecondText(n + round);
            // An empty text costs no text bytes; any other text costs its length plus one for the
            // length byte.
            bytes += (first.empty() ? 0 : first.size() + 1) + (second.empty() ? 0 : second.size() + 1);
        }
        return bytes;
    };
    for (int n = 1; n <= count; ++n) cache->WriteRecord(n, Record(n, FirstText(n), SecondText(n)).data(), true);
    // Rows grow by half: at most 1.5 times the count of entries, plus a part-filled chunk per column.
    const std::size_t entries = 2 * 8 * (count * 3 / 2), chunks = 2 * (64 * 1024 + 1024);
    // The lower bound is the texts plus one 8-byte entry for each of the 40,000 slots, which is
    // 320,000 bytes.
    EXPECT_GE(cache->StringBytes(), texts(0) + 2 * 8 * count);
    EXPECT_LE(cache->StringBytes(), texts(0) + entries + chunks);

    std::size_t most = 0;
    // Each round moves every record to the next seed's texts, so both slots change on every
    // rewrite.
    for (int round = 1; round <= 10; ++round)
        for (int n = 1; n <= count; ++n) {
            cache->WriteRecord(n, Record(n, FirstText(n + round), SecondText(n + round)).data(), false);
            // The peak is taken after every single write, so a repack that came late would still
            // break the bound.
            most = std::max(most, cache->StringBytes());
        }
    // The peak is bounded by twice round 10's texts plus 4096 bytes, the entries, and two
    // part-filled chunks per column.
    EXPECT_LE(most, 2 * texts(10) + 4096 + entries + 2 * chunks);
    // After ten rounds every record must hold round 10's texts, so repacking lost nothing.
    for (int n = 1; n <= count; ++n) ASSERT_EQ(Read(*cache, n), Record(n, FirstText(n + 10), SecondText(n + 10))) << n;
}

// ---------------------------------------------------------------------------------------------------------------
// Order

TEST(RecordsCacheOrder, ReorderingMovesIndexEntriesOnly) {
    struct Case {
        const char* name;
        std::function<void(TRecordsCache&)> op;
        std::vector<Integer> order; // physical ids in logical order
        bool mapped;
    };
    // With records 1 to 5, an insert takes the next physical id at the given logical place.
    // Inserting twice at 2 yields ids 6 and then 7, giving 1, 7, 6, 2, 3, 4, 5. Operations that
    // leave the order as it was create no index map.
    const Case cases[] = {
        {"insert at 1", [](TRecordsCache& c) { c.InsertRecord(1); }, {6, 1, 2, 3, 4, 5}, true},
        {"insert at 3", [](TRecordsCache& c) { c.InsertRecord(3); }, {1, 2, 6, 3, 4, 5}, true},
        {"insert at highest + 1", [](TRecordsCache& c) { c.InsertRecord(6); }, {1, 2, 3, 4, 5, 6}, true},
        {"two inserts",
         [](TRecordsCache& c) {
             c.InsertRecord(2);
             c.InsertRecord(2);
         },
         {1, 7, 6, 2, 3, 4, 5},
         true},
        {"swap", [](TRecordsCache& c) { c.SwapRecords(2, 4); }, {1, 4, 3, 2, 5}, true},
        {"swap with itself", [](TRecordsCache& c) { c.SwapRecords(3, 3); }, {1, 2, 3, 4, 5}, false},
        {"move forward", [](TRecordsCache& c) { c.MoveRecord(2, 4); }, {1, 3, 4, 2, 5}, true},
        {"move backward", [](TRecordsCache& c) { c.MoveRecord(4, 2); }, {1, 4, 2, 3, 5}, true},
        {"move first to last", [](TRecordsCache& c) { c.MoveRecord(1, 5); }, {2, 3, 4, 5, 1}, true},
        {"move last to first", [](TRecordsCache& c) { c.MoveRecord(5, 1); }, {5, 1, 2, 3, 4}, true},
        {"move to the same place", [](TRecordsCache& c) { c.MoveRecord(3, 3); }, {1, 2, 3, 4, 5}, false},
        {"growth extends the order",
         [](TRecordsCache& c) {
             c.MoveRecord(1, 2);
             c.WriteRecord(8, nullptr, true);
         },
         {2, 1, 3, 4, 5, 6, 7, 8},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = StringCache(1); // 18 records a block: 5 records in one, inserts stay there
        for (int id = 1; id <= 5; ++id) cache->WriteRecord(id, Record(id, FirstText(id), SecondText(id)).data(), true);
        c.op(*cache);
        // mapped tells whether the operation made the cache keep an explicit order.
        EXPECT_EQ(cache->HasIndexMap(), c.mapped);
        ASSERT_EQ(cache->HighestId(), static_cast<Integer>(c.order.size()));
        for (Integer n = 1; n <= cache->HighestId(); ++n) {
            const Integer id = c.order[static_cast<std::size_t>(n - 1)];
            EXPECT_EQ(cache->PhysicalRecNo(n), id) << n;
            // LogicalPosition takes a physical id and answers with a zero-based place.
            EXPECT_EQ(cache->LogicalPosition(id), n - 1) << n;
            // The bytes stay with their physical id; new ids read as zeros.
            EXPECT_EQ(Read(*cache, n), id <= 5 ? Record(id, FirstText(id), SecondText(id)) : Buffer{}) << n;
        }
    }
}

TEST(RecordsCacheOrder, InsertedRecordIsWrittenInPlace) {
    auto cache = StringCache();
    // 18 records fill block 1 exactly.
    for (int id = 1; id <= 18; ++id) cache->WriteRecord(id, Record(id).data(), true);
    ASSERT_EQ(cache->BlockCount(), 1);
    cache->InsertRecord(1); // id 19 opens a second block
    EXPECT_EQ(cache->BlockCount(), 2);
    // Logical 1 now names physical 19, so the write lands there and shifts nothing.
    cache->WriteRecord(1, Record(50, "new", "row").data(), false);
    EXPECT_EQ(Read(*cache, 1), Record(50, "new", "row"));
    // Logical 2 is the old record 1, and logical 19 is physical 18.
    EXPECT_EQ(Read(*cache, 2), Record(1));
    EXPECT_EQ(Read(*cache, 19), Record(18));
    // StoredString takes the physical id here: 19 holds the inserted record's text.
    EXPECT_EQ(cache->StoredString(1, 19), "new");
}

TEST(RecordsCacheOrder, PhysicalLogicalAndExistence) {
    // Without a map, PhysicalRecNo returns the number unchanged even outside 1 to 5, while
    // LogicalPosition answers -1 there. With a map, both answer -1 outside that range.
    struct Case {
        Integer number;
        Integer physical, position;
        bool exists;
    };
    // Five records; the second run moves record 1 to the fourth place: order 2, 3, 4, 1, 5.
    const std::vector<Case> plain = {{-3, -3, -1, false}, {0, 0, -1, false}, {1, 1, 0, true},   {2, 2, 1, true},
                                     {4, 4, 3, true},     {5, 5, 4, true},   {6, 6, -1, false}, {40, 40, -1, false}};
    // In the order 2, 3, 4, 1, 5, logical 4 maps to physical 1, and physical 1 sits at position 3.
    const std::vector<Case> moved = {{-3, -1, -1, false}, {0, -1, -1, false}, {1, 2, 3, true},    {2, 3, 0, true},
                                     {4, 1, 2, true},     {5, 5, 4, true},    {6, -1, -1, false}, {40, -1, -1, false}};
    for (bool reorder : {false, true}) {
        TRecordsCache cache(4, 0, kBufferSize, kBufferSize);
        for (int id = 1; id <= 5; ++id) cache.WriteRecord(id, Record(id).data(), true);
        if (reorder) cache.MoveRecord(1, 4);
        for (const Case& c : reorder ? moved : plain) {
            SCOPED_TRACE(std::string(reorder ? "moved " : "plain ") + std::to_string(c.number));
            EXPECT_EQ(cache.PhysicalRecNo(c.number), c.physical);
            EXPECT_EQ(cache.LogicalPosition(c.number), c.position);
            // RecordExists follows the range 1 to 5 in both runs.
            EXPECT_EQ(cache.RecordExists(c.number), c.exists);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Old versions

TEST(RecordsCacheOldVersions, OldBufferWithoutLogMode) {
    auto cache = StringCache();
    const Buffer one = Record(1, "first", "1"), two = Record(2, "second", "2"), changed = Record(9, "changed", "9");
    cache->WriteRecord(1, one.data(), true);
    cache->WriteRecord(2, two.data(), true);
    // Without log mode the old copy is a single buffer, filled by SaveOldBuffer before the change.
    cache->SaveOldBuffer(1);
    cache->WriteRecord(1, changed.data(), false);
    EXPECT_EQ(std::memcmp(cache->OldBuffer(1), one.data(), kBufferSize), 0);
    // RestoreOld writes the saved copy back into record 1.
    cache->RestoreOld(1);
    EXPECT_EQ(Read(*cache, 1), one);
    // Another record is read afresh.
    cache->WriteRecord(1, changed.data(), false);
    // Asking for record 2 replaces the copy. Record 1's old version is then gone, and OldBuffer(1)
    // returns its current bytes.
    EXPECT_EQ(std::memcmp(cache->OldBuffer(2), two.data(), kBufferSize), 0);
    EXPECT_EQ(std::memcmp(cache->OldBuffer(1), changed.data(), kBufferSize), 0);
    // Nothing in this sequence used the log.
    EXPECT_EQ(cache->LogBlockCount(), 0);
}

TEST(RecordsCacheOldVersions, LogKeepsOneSlotPerRecord) {
    auto cache = StringCache();
    cache->SetLogMode(true);
    for (int n = 1; n <= 5; ++n) cache->WriteRecord(n, Record(n, FirstText(n), SecondText(n)).data(), true);
    const Buffer three = Record(3, FirstText(3), SecondText(3)), changed = Record(33, "O'Neil \"x\"", "new");
    cache->SaveToLog(3);
    // A second save of the same record reuses its slot instead of taking another.
    cache->SaveToLog(3);
    EXPECT_EQ(cache->LogBlockCount(), 1);
    EXPECT_EQ(cache->LogCount(), 1);
    cache->WriteRecord(3, changed.data(), false);
    // In log mode OldBuffer returns the logged version.
    EXPECT_EQ(std::memcmp(cache->OldBuffer(3), three.data(), kBufferSize), 0);
    EXPECT_EQ(Read(*cache, 3, true), three);
    EXPECT_EQ(Read(*cache, 3, false), changed);
    // Never logged: the main version.
    EXPECT_EQ(Read(*cache, 4, true), Record(4, FirstText(4), SecondText(4)));
    // For a record never logged, OldBuffer matches the current record.
    EXPECT_EQ(std::memcmp(cache->OldBuffer(4), Read(*cache, 4).data(), kBufferSize), 0);
    // The log follows the physical id through a reorder.
    cache->SwapRecords(3, 5);
    EXPECT_EQ(Read(*cache, 5, true), three);
    cache->RestoreOld(5);
    EXPECT_EQ(Read(*cache, 5), three);
    // Restoring from the log keeps the slot.
    EXPECT_EQ(cache->LogCount(), 1);
}

TEST(RecordsCacheOldVersions, ThousandRecordsLoggedInRandomOrderThenCleared) {
    auto cache = StringCache();
    cache->SetLogMode(true);
    const int count = 1000;
    for (int n = 1; n <= count; ++n) cache->WriteRecord(n, Record(n, FirstText(n), SecondText(n)).data(), true);
    std::vector<Integer> order(count);
    std::iota(order.begin(), order.end(), 1);
    // The fixed seed gives the same shuffle on every run.
    std::shuffle(order.begin(), order.end(), std::mt19937(43));
    for (Integer n : order) cache->SaveToLog(n);
    EXPECT_EQ(cache->LogCount(), count);
    // (1000 + 17) / 18 rounds up, giving 56 blocks of 18 log slots.
    EXPECT_EQ(cache->LogBlockCount(), (count + 17) / 18);
    // Seed n + 5000 gives every record a new head, tail and texts.
    for (int n = 1; n <= count; ++n) cache->WriteRecord(n, Record(n + 5000, "after", "x").data(), false);
    for (int n = 1; n <= count; ++n) {
        ASSERT_EQ(Read(*cache, n, true), Record(n, FirstText(n), SecondText(n))) << n;
        ASSERT_EQ(Read(*cache, n, false), Record(n + 5000, "after", "x")) << n;
    }
    cache->ClearLog();
    EXPECT_EQ(cache->LogBlockCount(), 0);
    EXPECT_EQ(cache->LogCount(), 0);
    // With the log empty, reads from the log fall back to the main version.
    for (int n = 1; n <= count; ++n) ASSERT_EQ(Read(*cache, n, true), Record(n + 5000, "after", "x")) << n;
    // The log starts again from its first slot.
    cache->SaveToLog(7);
    // A single save allocates one log block again.
    EXPECT_EQ(cache->LogBlockCount(), 1);
    EXPECT_EQ(Read(*cache, 7, true), Record(7 + 5000, "after", "x"));
}

// ---------------------------------------------------------------------------------------------------------------
// Growth

TEST(RecordsCacheGrowth, WriteFarPastTheEndAppendsEveryBlock) {
    for (bool strings : {false, true}) {
        SCOPED_TRACE(strings ? "with strings" : "plain");
        // Plain records fit 11 to a block and string records fit 18.
        auto cache = strings ? StringCache() : std::make_unique<TRecordsCache>(4, 0, kBufferSize, kBufferSize);
        const Integer per = cache->RecordsPerBlock();
        const Buffer first = Record(1, "a", "b");
        cache->WriteRecord(1, first.data(), true);
        // per * 3 + 2 is the second slot of block 4; with 11 a block that is record 35.
        const Integer n = per * 3 + 2; // three blocks past the end
        const Buffer far = Record(n, "far", "away");
        cache->WriteRecord(n, far.data(), true);
        EXPECT_EQ(cache->BlockCount(), 4);
        EXPECT_EQ(cache->HighestId(), n);
        EXPECT_EQ(Read(*cache, 1), first);
        // Every skipped record reads as zeros.
        for (Integer m = 2; m < n; ++m) ASSERT_EQ(Read(*cache, m), Buffer{}) << m;
        EXPECT_EQ(Read(*cache, n), far);
        // RecordAddress grows the same way.
        char* address = cache->RecordAddress(n + per * 2);
        EXPECT_EQ(cache->BlockCount(), 6);
        EXPECT_EQ(address, cache->ExistingRecordAddress(n + per * 2));
        EXPECT_EQ(cache->HighestId(), n + per * 2);
    }
}

TEST(RecordsCacheGrowth, WideRecordsAddressPastTwoGigabytes) {
    // 96,000 bytes x 32,768 records: one block of 3 GB, of which only the touched pages are used.
    TRecordsCache cache(32768, 0, 96000, 96000);
    std::vector<char> a(96000), b(96000), out(96000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<char>(i * 7);
        b[i] = static_cast<char>(i * 11 + 3);
    }
    cache.WriteRecord(32768, b.data(), true);
    // Record 1 lies in the block the first write created, so the non-growing write is accepted.
    cache.WriteRecord(1, a.data(), false);
    EXPECT_EQ(cache.BlockCount(), 1);
    // The address difference shows that the offset arithmetic does not wrap.
    EXPECT_EQ(static_cast<std::size_t>(cache.ExistingRecordAddress(32768) - cache.ExistingRecordAddress(1)),
              std::size_t{32767} * 96000);
    cache.ReadRecord(32768, out.data());
    EXPECT_EQ(out, b);
    cache.ReadRecord(1, out.data());
    EXPECT_EQ(out, a);
}

TEST(RecordsCacheGrowth, FailedAllocationLeavesTheCache) {
#ifdef VARENTA_ASAN
    GTEST_SKIP() << "the sanitizer's allocator stops the process on an impossible size";
#else
    // Blocks of 2 * 10^15 bytes: more than the address space.
    TRecordsCache cache(2000000000, 0, 1000000, 1000000);
    // The growing write must fail with std::bad_alloc from the block allocation.
    EXPECT_THROW(cache.WriteRecord(1, nullptr, true), std::bad_alloc);
    // After the failure nothing was added: no block, no record and no address.
    EXPECT_EQ(cache.BlockCount(), 0);
    EXPECT_EQ(cache.HighestId(), 0);
    EXPECT_EQ(cache.ExistingRecordAddress(1), nullptr);
    // The non-growing write then finds no record 1 and refuses it.
    EXPECT_EQ(MessageOf<EMemManagerError>([&] { cache.WriteRecord(1, nullptr, false); }), kCantWrite);
#endif
}

} // namespace
