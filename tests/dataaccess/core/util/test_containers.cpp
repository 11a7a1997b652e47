// The small containers: callback lists with free notification, the blob-filter registry, column descriptors,
// the object string list in both modes with its hash, the sorted integer list and the column-wise string table;
// their index errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/core/connection/BlobFilters.h"
#include "dataaccess/core/util/CallBackList.h"
#include "dataaccess/core/util/FieldDescrList.h"
#include "dataaccess/core/util/ObjStringList.h"
#include "dataaccess/core/util/SortedList.h"
#include "dataaccess/core/util/StringCollection.h"
#include "tests/support/Expect.h"
#include "tests/support/Sanitizer.h"

using namespace plat;
using namespace varenta;

namespace {

// Both handlers append the sender to the same vector, so a test counts calls per object. Deriving
// from TComponent is what lets the list drop this object's entries when it is freed.
class TListener : public TComponent {
public:
    using TComponent::TComponent;
    void Notify(TObject* Sender) { Calls.push_back(Sender); }
    void Other(TObject* Sender) { Calls.push_back(Sender); }
    std::vector<TObject*> Calls;
};

// Counts its destruction.
class TCounted : public TObject {
public:
    // The counter is held by reference and bumped in the destructor, so it must outlive every
    // instance that points at it.
    explicit TCounted(int& Freed) : freed_(Freed) {}
    ~TCounted() override { ++freed_; }

private:
    int& freed_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TCallBackList

TEST(DACContainers, CallBackListKeepsOneEntryAndForgetsFreedComponents) {
    // The list is created with no owner, so nothing frees it but this scope.
    TNotifyEventList list(nullptr);
    auto* a = new TListener(nullptr);
    TListener b(nullptr);
    // Of these five adds, three entries remain. The repeated object-and-method pair is kept once,
    // a second method of the same object counts as a separate entry, and the empty event is not
    // stored.
    list.Add(TNotifyEvent(a, &TListener::Notify));
    list.Add(TNotifyEvent(a, &TListener::Notify));
    list.Add(TNotifyEvent(a, &TListener::Other));
    list.Add(TNotifyEvent(&b, &TListener::Notify));
    list.Add(TNotifyEvent());
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.Item(2) == TNotifyEvent(&b, &TListener::Notify));
    // Out-of-range reads at Count, at -1 and far past the end give an empty event instead of
    // raising.
    EXPECT_FALSE(list.Item(3));
    EXPECT_FALSE(list.Item(-1));
    EXPECT_FALSE(list.GetEvent(99));

    // Call runs each entry once: a gets two calls, one through Notify and one through Other, and b
    // gets one.
    list.Call(&list);
    EXPECT_EQ(a->Calls.size(), 2u);
    EXPECT_EQ(b.Calls.size(), 1u);

    delete a; // both of its entries go
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.GetEvent(0) == TNotifyEvent(&b, &TListener::Notify));
    // After a's entries went with a, removing b's only entry leaves the list empty.
    list.Remove(TNotifyEvent(&b, &TListener::Notify));
    EXPECT_EQ(list.Count(), 0);

    // A list with another signature, freed before its listener.
    auto* ends = new TCallBackList<void(TObject*, Integer)>(nullptr);
    // This entry wraps a free function with no component behind it, so no free notification can
    // ever remove it.
    ends->Add(TMethod<void(TObject*, Integer)>::Function([](TObject*, Integer) {}));
    EXPECT_EQ(ends->Count(), 1);
    delete ends;
}

// ---------------------------------------------------------------------------------------------------------
// TIBBlobFilters

namespace {
// Upper-cases ASCII letters in place over the first Size bytes and leaves Size as it is.
void Upper(void*& Buffer, Integer& Size) {
    char* p = static_cast<char*>(Buffer);
    for (Integer i = 0; i < Size; ++i)
        if (p[i] >= 'a' && p[i] <= 'z') p[i] = static_cast<char>(p[i] - 32);
}
// Touches only the size, so its effect shows as the halved Size, with integer division.
void Halve(void*& /*Buffer*/, Integer& Size) {
    Size /= 2;
}
} // namespace

TEST(DACContainers, BlobFiltersApplyToRegisteredNegativeSubtypesOnly) {
    // The registry is a process-wide instance, so it is cleared at the start and again at the end
    // to keep these registrations from reaching other tests.
    TIBBlobFilters& filters = TIBBlobFilters::Instance();
    filters.Clear();
    // GetFilter returns the second argument when asked with true and the third when asked with
    // false. A null third argument registers no filter for false.
    filters.Add(-3, Upper, Halve);
    filters.Add(5, Upper, Upper);
    filters.Add(-10, Halve, nullptr);
    Integer i = 0;
    // Entries are kept ordered by subtype: -10, -3, 5. So -3 is found at 1, and the absent 0
    // reports 2, the index where it would be inserted between -3 and 5.
    EXPECT_TRUE(filters.Find(-3, i));
    EXPECT_EQ(i, 1);
    EXPECT_FALSE(filters.Find(0, i));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(filters.GetFilter(-3, true), &Upper);
    EXPECT_EQ(filters.GetFilter(-3, false), &Halve);
    EXPECT_EQ(filters.GetFilter(-4, true), nullptr);

    char text[] = "abc";
    void* buffer = text;
    Integer size = 3;
    ApplyBlobFilter(5, true, buffer, size); // positive: never filtered, even when registered
    EXPECT_STREQ(text, "abc");
    ApplyBlobFilter(-4, true, buffer, size); // no filter
    EXPECT_STREQ(text, "abc");
    // With true, subtype -3 picks Upper, which turns "abc" into "ABC".
    ApplyBlobFilter(-3, true, buffer, size);
    EXPECT_STREQ(text, "ABC");
    // With false, subtype -3 picks Halve, so a size of 3 becomes 3 / 2 = 1.
    ApplyBlobFilter(-3, false, buffer, size);
    EXPECT_EQ(size, 1);
    ApplyBlobFilter(-10, false, buffer, size); // no write filter
    EXPECT_EQ(size, 1);
    Integer empty = 0;
    // Upper does nothing over zero bytes, and the size stays 0.
    ApplyBlobFilter(-10, true, buffer, empty);
    EXPECT_EQ(empty, 0);
    filters.Clear();
}

// ---------------------------------------------------------------------------------------------------------
// TDACFieldDescrList, TSortedList, TStringCollection

TEST(DACContainers, FieldDescriptorsAndIndexErrors) {
    TDACFieldDescrList list;
    // Capacity only reserves room. Add returns the index of the new descriptor, here 0 and then 1.
    list.SetCapacity(4);
    // The third argument comes back as Size, the fifth as InStringSlot and the seventh as
    // Nullable, as the reads below check.
    EXPECT_EQ(list.Add(496, 0, 4, 0, false, false, true), 0);
    EXPECT_EQ(list.Add(448, 0, 20, 8, true, false, false), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetDescr(1).Size, 20);
    EXPECT_TRUE(list.GetDescr(1).InStringSlot);
    EXPECT_TRUE(list.GetDescr(0).Nullable);
    // The message carries the rejected index. After Clear, even index 0 is out of range.
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { list.GetDescr(2); }), "List index out of bounds (2)");
    list.Clear();
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { list.GetDescr(0); }), "List index out of bounds (0)");
}

TEST(DACContainers, SortedList) {
    TSortedList list;
    // An empty list reports -1 as its last value.
    EXPECT_EQ(list.LastValue(), -1);
    // The values are kept sorted and each appears once: 9, 1, 5, 5 leave 1, 5, 9.
    for (Integer v : {9, 1, 5, 5}) list.Add(v);
    EXPECT_EQ(list.Count(), 3);
    // Adding a value already present returns its existing index and inserts nothing.
    EXPECT_EQ(list.Add(5), 1);
    // IncValues adds 10 to every value from 5's position on: 5 becomes 15 and 9 becomes 19, while
    // 1 stays.
    list.IncValues(5, 10);
    EXPECT_EQ(list.GetValue(0), 1);
    EXPECT_EQ(list.GetValue(1), 15);
    EXPECT_EQ(list.GetValue(2), 19);
    // 16 is absent, and its insertion point is index 2, after 15. So only 19 becomes 20.
    list.IncValues(16, 1); // from the insertion point of an absent value
    EXPECT_EQ(list.GetValue(1), 15);
    EXPECT_EQ(list.LastValue(), 20);
    Integer at = 0;
    // On a miss, Find sets the index to the insertion point: 2 falls between 1 and 15, giving 1.
    EXPECT_FALSE(list.Find(2, at));
    EXPECT_EQ(at, 1);
    // Removing 15 leaves 1 and 20. Removing the absent 99 changes nothing.
    list.Remove(15);
    list.Remove(99);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { list.GetValue(-1); }), "List index out of bounds (-1)");
    list.Clear();
    EXPECT_EQ(list.LastValue(), -1);
}

TEST(DACContainers, StringCollectionGrowsAndMovesRowsUp) {
    // The argument is the column count, fixed for the table. No row storage exists before the
    // first AddRow.
    TStringCollection table(2);
    EXPECT_EQ(table.Capacity(), 0);
    for (Integer r = 0; r < 128; ++r) {
        // AddRow returns the new row count, not the index of the new row.
        EXPECT_EQ(table.AddRow(), r + 1);
        table.SetString(0, r, "a" + std::to_string(r));
        table.SetString(1, r, "b" + std::to_string(r));
    }
    EXPECT_EQ(table.Capacity(), 128);
    EXPECT_EQ(table.AddRow(), 129);
    // The 129th row grows the capacity from 128 to 192. The new row reads as empty in every
    // column.
    EXPECT_EQ(table.Capacity(), 192);
    EXPECT_EQ(table.GetString(0, 128), "");
    // Deleting row 1 moves every later row up by one in both columns, so row 1 now holds the texts
    // written for r = 2. Row 127, formerly the empty row 128, still reads empty.
    table.DeleteRow(1);
    EXPECT_EQ(table.Count(), 128);
    EXPECT_EQ(table.GetString(0, 1), "a2");
    EXPECT_EQ(table.GetString(1, 1), "b2");
    EXPECT_EQ(table.GetString(1, 126), "b127");
    EXPECT_EQ(table.GetString(1, 127), "");

    // An explicit length of 5 keeps the embedded NUL and one byte after it. A length of -1 stops
    // at the first NUL, giving "xyz".
    table.SetStringBuf(0, 0, "xyz\0tail", 5);
    EXPECT_EQ(table.GetString(0, 0), std::string("xyz\0t", 5));
    table.SetStringBuf(0, 0, "xyz\0tail", -1);
    EXPECT_EQ(table.GetString(0, 0), "xyz");
    // A bad column and a bad row raise the same error, each naming its own index. Row 128 is past
    // the end now that the count is 128.
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { table.GetString(2, 0); }), "List index out of bounds (2)");
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { table.SetString(0, 128, "x"); }), "List index out of bounds (128)");
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { table.DeleteRow(-1); }), "List index out of bounds (-1)");
    table.Clear();
    // Clear releases the capacity as well as the rows, and adding a row afterwards starts again
    // from a count of 1.
    EXPECT_EQ(table.Count() + table.Capacity(), 0);
    EXPECT_EQ(table.AddRow(), 1);
}

// A slot costs its 8-byte entry and its text with a length byte (nine from 255 bytes on): nothing per string
// beyond that.
TEST(DACContainers, StringCollectionPacksTextsWithTheirLengths) {
    struct Case {
        std::size_t length, stored;
    };
    // LiveBytes counts only texts: an empty text takes 0 bytes, 254 bytes take 255, and 255 bytes
    // take 264, with the 8-byte entry not included.
    const Case cases[] = {{0, 0}, {1, 2}, {5, 6}, {254, 255}, {255, 264}, {300, 309}, {20000, 20009}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        TStringCollection table(2);
        table.AddRow();
        const std::string text(c.length, 'q');
        table.SetString(1, 0, text);
        EXPECT_EQ(table.GetString(1, 0), text);
        // The other column of the same row was never written and reads empty.
        EXPECT_EQ(table.GetString(0, 0), "");
        EXPECT_EQ(table.LiveBytes(), c.stored);
    }

    // 10,000 rows of two 5-byte texts: the entries, the texts and at most one part-filled chunk per column.
    TStringCollection table(2);
    const Integer rows = 10000;
    for (Integer r = 0; r < rows; ++r) {
        table.AddRow();
        // Takes the last four digits of 10000 + r, so r = 7 gives "r0007" and r = 9999 gives
        // "r9999". Every text is 5 bytes and stores as 6.
        const std::string text = "r" + std::to_string(10000 + r).substr(1);
        table.SetString(0, r, text);
        table.SetString(1, r, text);
    }
    const std::size_t entries = static_cast<std::size_t>(table.Capacity()) * 8 * 2;
    // 10000 rows × 6 bytes × 2 columns = 120000 live bytes.
    EXPECT_EQ(table.LiveBytes(), std::size_t{rows} * 6 * 2);
    EXPECT_GE(table.AllocatedBytes(), entries + table.LiveBytes());
    // The upper bound allows each of the two columns 64 KiB + 1 KiB of unused room beyond its
    // entries and texts.
    EXPECT_LE(table.AllocatedBytes(), entries + table.LiveBytes() + 2 * (64 * 1024 + 1024));
    EXPECT_EQ(table.GetString(1, 9999), "r9999");
}

TEST(DACContainers, StringCollectionRewritesStayWithinTwiceTheLiveBytes) {
    TStringCollection table(2);
    const Integer rows = 1000;
    // For example, text(7, 3) gives "row 7 round 3". The lengths vary with the digits, so rewrites
    // do not always fit the old slot.
    auto text = [](Integer r, int round) { return "row " + std::to_string(r) + " round " + std::to_string(round); };
    for (Integer r = 0; r < rows; ++r) {
        table.AddRow();
        table.SetString(0, r, text(r, 0));
        table.SetString(1, r, "kept " + std::to_string(r));
    }
    // A hundred thousand rewrites of one row, then of every row in turn, and deletions: the column repacks itself
    // whenever its garbage outweighs its texts, so it never holds the 3 MB it was given.
    std::size_t most = 0;
    // Each rewrite makes the previous text of row 7 garbage. The peak allocation over all rounds
    // is tracked.
    for (int round = 1; round <= 100000; ++round) {
        table.SetString(0, 7, text(7, round));
        most = std::max(most, table.AllocatedBytes());
    }
    for (int round = 1; round <= 50; ++round)
        for (Integer r = 0; r < rows; ++r) {
            table.SetString(0, r, text(r, round));
            most = std::max(most, table.AllocatedBytes());
        }
    // Deleting row 0 five hundred times leaves the former rows 500 to 999 at 0 to 499.
    for (Integer r = 0; r < rows / 2; ++r) table.DeleteRow(0);
    for (Integer r = 0; r < rows / 2; ++r) table.SetString(0, r, text(r + rows / 2, 51));
    const std::size_t entries = static_cast<std::size_t>(table.Capacity()) * 8 * 2;
    // The bound is the entries, twice the final live bytes, 4096 bytes, and four chunks of 64 KiB
    // + 1 KiB.
    EXPECT_LE(most, entries + 2 * table.LiveBytes() + 4096 + 4 * (64 * 1024 + 1024));
    for (Integer r = 0; r < rows / 2; ++r) {
        ASSERT_EQ(table.GetString(0, r), text(r + rows / 2, 51)) << r;
        ASSERT_EQ(table.GetString(1, r), "kept " + std::to_string(r + rows / 2)) << r;
    }
    // Each row takes the text of the row below it, so the table is read and written in the same
    // call. The last row, 499, keeps its own text.
    for (Integer r = 0; r + 1 < rows / 2; ++r) table.SetString(0, r, table.GetString(0, r + 1));
    // Row 0 now holds what row 1 had, text(501, 51), and row 498 holds what row 499 had, text(999,
    // 51).
    EXPECT_EQ(table.GetString(0, 0), text(rows / 2 + 1, 51));
    EXPECT_EQ(table.GetString(0, rows / 2 - 2), text(rows - 1, 51));

    // A text taken from the table itself goes back whole, also when that write repacks the column.
    TStringCollection self(1);
    self.AddRow();
    const std::string quoted = std::string(100, 's') + "'\"";
    self.SetString(0, 0, quoted);
    bool repacked = false;
    for (int i = 0; i < 100; ++i) {
        const std::size_t before = self.AllocatedBytes();
        // The value written is the row's own current text. The loop asserts after every write that
        // it survives whole, including any write during which the column repacks.
        self.SetString(0, 0, self.GetString(0, 0));
        repacked = repacked || self.AllocatedBytes() < before;
        ASSERT_EQ(self.GetString(0, 0), quoted) << i;
    }
    // At least one of the 100 self-writes must have shrunk the allocation, so the repacking path
    // has been exercised.
    EXPECT_TRUE(repacked);
}

TEST(DACContainers, StringCollectionCutsInPlace) {
    struct Case {
        std::size_t length, cut, read, stored;
    };
    // A cut to n under 255 stores n + 1, as in 10 cut to 4 giving 5. A 300-byte text cut to 10
    // keeps its nine-byte length, giving 19. Cutting to 0 stores nothing, and an empty text stays
    // empty.
    const Case cases[] = {
        {10, 4, 4, 5},        {300, 10, 10, 19},                   // the nine-byte length stays, holding a short one
        {300, 299, 299, 308}, {10, 0, 0, 0},     {10, 10, 10, 11}, // no longer than the cut: unchanged
        {0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " cut to " + std::to_string(c.cut));
        TStringCollection table(1);
        table.AddRow();
        std::string text;
        for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        table.SetString(0, 0, text);
        const std::size_t allocated = table.AllocatedBytes();
        table.CutString(0, 0, c.cut);
        EXPECT_EQ(table.GetString(0, 0), text.substr(0, c.read));
        EXPECT_EQ(table.LiveBytes(), c.stored);
        // Cutting never changes the allocation, whatever the lengths.
        EXPECT_EQ(table.AllocatedBytes(), allocated);
    }
    TStringCollection table(1);
    // With no rows, the cut names row 0 as out of range.
    EXPECT_EQ(vtest::MessageOf<EListError>([&] { table.CutString(0, 0, 1); }), "List index out of bounds (0)");
}

TEST(DACContainers, StringCollectionWritesWholeOrNotAtAll) {
    // Room reserved ahead takes the text without allocating: small, filling the open chunk, and large.
    for (std::size_t length : {std::size_t{10}, std::size_t{200}, std::size_t{4000}, std::size_t{30000}}) {
        SCOPED_TRACE(length);
        TStringCollection table(2);
        for (Integer r = 0; r < 40; ++r) {
            table.AddRow();
            table.SetString(0, r, std::string(100, 'a'));
        }
        // The forty 100-byte texts leave column 0 part filled. Reserving the given length in each
        // column beforehand is what lets the next two writes go through without allocating.
        table.ReserveText(0, length);
        table.ReserveText(1, length);
        const std::size_t allocated = table.AllocatedBytes();
        table.SetString(0, 39, std::string(length, 'x'));
        table.SetString(1, 39, std::string(length, 'y'));
        EXPECT_EQ(table.AllocatedBytes(), allocated);
        EXPECT_EQ(table.GetString(0, 39), std::string(length, 'x'));
        EXPECT_EQ(table.GetString(1, 39), std::string(length, 'y'));
        // The neighbouring row keeps its text after the reserved room is used.
        EXPECT_EQ(table.GetString(0, 38), std::string(100, 'a'));
    }
#ifdef VARENTA_ASAN
    GTEST_SKIP() << "the sanitizer's allocator stops the process on an impossible size";
#else
    TStringCollection table(1);
    table.AddRow();
    table.SetString(0, 0, "O'Brien");
    const std::size_t allocated = table.AllocatedBytes(), live = table.LiveBytes();
    // A text larger than the address space: its room is asked for before a byte of it is read.
    const char byte = 'x';
    EXPECT_THROW(table.SetString(0, 0, std::string_view(&byte, std::size_t{1} << 62)), std::bad_alloc);
    // After the failed write, the old text, the allocation and the live byte count are all as they
    // were.
    EXPECT_EQ(table.GetString(0, 0), "O'Brien");
    EXPECT_EQ(table.AllocatedBytes(), allocated);
    EXPECT_EQ(table.LiveBytes(), live);
#endif
}

// ---------------------------------------------------------------------------------------------------------
// TObjStringList

TEST(DACContainers, HashedObjStringList) {
    // A single counter is shared by every TCounted below, so it sums all frees.
    int freed = 0;
    {
        // True selects hashed mode. The first argument comes back from Owner(). Objects the list
        // accepts are freed when it is destroyed.
        TObjStringList list(&freed, true);
        EXPECT_EQ(list.Owner(), &freed);
        auto* first = new TCounted(freed);
        // A repeated text returns the index it already has and does not take the new object.
        const Integer at = list.Add("SELECT 1 FROM RDB$DATABASE", first);
        TCounted second(freed); // refused: stays the caller's
        EXPECT_EQ(list.Add("SELECT 1 FROM RDB$DATABASE", &second), at);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Objects(at), first);

        // Long texts that differ only where the sampling does not look hash alike and are still told apart.
        std::string a(40, 'x'), b(40, 'x');
        // b differs from a only at position 3. The assert establishes that the two hashes collide,
        // so Find must compare the texts themselves.
        b[3] = 'y';
        ASSERT_EQ(TObjStringList::HashOf(a), TObjStringList::HashOf(b));
        list.Add(a, new TCounted(freed));
        list.Add(b, new TCounted(freed));
        Integer ia = -1, ib = -1;
        EXPECT_TRUE(list.Find(a, ia));
        EXPECT_TRUE(list.Find(b, ib));
        EXPECT_NE(ia, ib);
        EXPECT_EQ(list.Strings()[ia], a);
        EXPECT_EQ(list.Strings()[ib], b);
        EXPECT_FALSE(list.Find("select 1 from rdb$database", ia)); // case counts

        // Bytes above 0x7F are taken unsigned; the hashes stay in ascending int32 order.
        for (const char* s : {"\xFF\xFE", "\x80", "z", "\xD0\x90\xD0\x91", "", "ab'\"c"}) list.Add(s, nullptr);
        // Whatever the bytes, the entries stay ordered by ascending hash.
        for (Integer i = 1; i < list.Count(); ++i)
            EXPECT_LE(TObjStringList::HashOf(list.Strings()[i - 1]), TObjStringList::HashOf(list.Strings()[i]));
        for (const char* s : {"\xFF\xFE", "\x80", "z", "\xD0\x90\xD0\x91", "", "ab'\"c"}) {
            Integer i = -1;
            EXPECT_TRUE(list.Find(s, i)) << s;
        }
        // Each byte counts as its unsigned value less 32: 0x80 is 128, not -128, giving 96.
        EXPECT_EQ(TObjStringList::HashOf("\x80"), static_cast<std::int32_t>(0x80 - 32));
        // 'a' is 97 - 32 = 65 and 'b' is 98 - 32 = 66. Each next byte is added to the running hash
        // times 37.
        EXPECT_EQ(TObjStringList::HashOf("ab"), (65 * 37) + 66);

        const Integer before = list.Count();
        list.Delete("absent"); // nothing happens
        EXPECT_EQ(list.Count(), before);
        ASSERT_TRUE(list.Find(a, ia));
        // The object is fetched before Delete, because Delete does not free it and leaves it with
        // the caller.
        TObject* handedBack = list.Objects(ia);
        list.Delete(a);
        EXPECT_EQ(list.Count(), before - 1);
        delete handedBack; // Delete hands the object back
        EXPECT_TRUE(list.Find(b, ib));
        // Index before is past the end here, since the count is now before - 1.
        EXPECT_EQ(vtest::MessageOf<EListError>([&] { list.DeleteAt(before); }),
                  "List index out of bounds (" + std::to_string(before) + ")");
        EXPECT_EQ(vtest::MessageOf<EListError>([&] { list.Objects(-1); }), "List index out of bounds (-1)");
        // At this point only the object handed back by Delete has been freed.
        EXPECT_EQ(freed, 1);
    }
    EXPECT_EQ(freed, 4); // and then the first text's object, b's, and the refused one on the stack
}

TEST(DACContainers, SortedObjStringList) {
    // False selects sorted mode. The owner is null.
    TObjStringList list(nullptr, false);
    // Each add returns 0: "b" first, then "A", which sorts before "b". "a" collates equal to "A",
    // so it returns that entry's index, and the count stays 2.
    EXPECT_EQ(list.Add("b", nullptr), 0);
    EXPECT_EQ(list.Add("A", nullptr), 0);
    EXPECT_EQ(list.Add("a", nullptr), 0); // the collation: "a" equals "A"
    EXPECT_EQ(list.Count(), 2);
    Integer i = -1;
    EXPECT_TRUE(list.Find("B", i));
    // Lookups use the same collation, so "B" finds "b" at 1.
    EXPECT_EQ(i, 1);
    // Deleting an absent text does nothing.
    list.Delete("x");
    list.DeleteAt(0);
    EXPECT_EQ(list.Strings()[0], "b");
}
