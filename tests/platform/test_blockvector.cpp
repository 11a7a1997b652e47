// The block vector under every operation against a plain vector, with blocks small enough to split, empty and
// merge back to one vector; and string lists long enough to live in blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/blockvector.h"
#include "platform/classes.h"

using namespace plat;

namespace {

template <class V> std::vector<int> Items(const V& v) {
    std::vector<int> out;
    v.ForEach([&](int i) { out.push_back(i); });
    return out;
}

template <class V> std::vector<int> ByIndex(const V& v) {
    std::vector<int> out;
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(v[i]);
    return out;
}

} // namespace

TEST(BlockVector, RandomInsertsAndErasesMatchAPlainVector) {
    // Blocks of at most 4 items: a few hundred operations split and empty blocks many times over.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        TBlockVector<int, 4> v;
        std::vector<int> model;
        for (int step = 0; step < 400; ++step) {
            const bool grow = model.empty() || rng() % 3 != 0;
            if (grow) {
                const std::size_t at = rng() % (model.size() + 1);
                v.insert(at, step);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), step);
            } else {
                const std::size_t at = rng() % model.size();
                v.erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            ASSERT_EQ(v.size(), model.size()) << "round " << round << " step " << step;
            if (!model.empty()) {
                ASSERT_EQ(v.back(), model.back());
            }
            if (step % 37 == 0) {
                ASSERT_EQ(ByIndex(v), model) << "round " << round << " step " << step;
            }
        }
        EXPECT_EQ(Items(v), model);
        EXPECT_EQ(ByIndex(v), model);
        // Index reads out of order, so that the block of the last read is of no help.
        for (std::size_t i = model.size(); i-- > 0;) ASSERT_EQ(v[i], model[i]);
    }
}

TEST(BlockVector, TakeAllAssignSwapAndClear) {
    TBlockVector<int, 4> v;
    for (int i = 0; i < 50; ++i) v.insert(v.size(), i);
    std::vector<int> all = v.TakeAll();
    EXPECT_TRUE(v.empty());
    ASSERT_EQ(all.size(), 50u);
    std::reverse(all.begin(), all.end());
    v.Assign(all);
    EXPECT_EQ(ByIndex(v), all);
    TBlockVector<int, 4> other;
    other.insert(0, 99);
    v.swap(other);
    EXPECT_EQ(ByIndex(v), std::vector<int>{99});
    EXPECT_EQ(ByIndex(other), all);
    other.clear();
    EXPECT_TRUE(other.empty());
    other.insert(0, 1);
    EXPECT_EQ(ByIndex(other), std::vector<int>{1});
}

TEST(BlockVector, ErasingEveryItemLeavesAUsableSequence) {
    TBlockVector<int, 4> v;
    for (int i = 0; i < 40; ++i) v.insert(v.size(), i);
    while (!v.empty()) v.erase(v.size() / 2);
    EXPECT_EQ(v.PartitionPoint([](int i) { return i < 3; }), 0u);
    v.insert(0, 5);
    v.insert(1, 6);
    v.insert(0, 4);
    EXPECT_EQ(ByIndex(v), (std::vector<int>{4, 5, 6}));
    for (int i = 7; i < 30; ++i) v.insert(v.size(), i);
    for (int below = 0; below <= 31; ++below)
        EXPECT_EQ(v.PartitionPoint([&](int i) { return i < below; }),
                  static_cast<std::size_t>(std::clamp(below, 4, 30) - 4))
            << below;
}

// A sorted list far past one block, filled in an order unlike the sorted one: every operation that reads or
// moves by index has to cross blocks.
TEST(StringList, ALongSortedListKeepsItsOrderAndFindsEveryName) {
    constexpr int N = 5000;
    std::vector<std::string> names;
    for (int i = 0; i < N; ++i) names.push_back("T" + std::to_string(i));
    std::mt19937 rng(11);
    std::shuffle(names.begin(), names.end(), rng);

    TStringList list;
    list.SetSorted(true);
    for (const std::string& name : names) list.Add(name);
    list.Add("t17"); // equal to T17 under the collation: refused
    ASSERT_EQ(list.Count(), N);
    for (Integer i = 1; i < list.Count(); ++i) ASSERT_LT(list.CompareStrings(list[i - 1], list[i]), 0) << i;
    for (const std::string& name : names) {
        Integer at = -1;
        ASSERT_TRUE(list.Find(name, at)) << name;
        ASSERT_EQ(list[at], name);
    }
    Integer gap = -1;
    EXPECT_FALSE(list.Find("T1000a", gap));
    EXPECT_EQ(list[gap - 1], "T1000");

    // Deletes from the middle, then the name=value move of a sorted list.
    for (int i = 0; i < N / 2; ++i) list.Delete(list.Count() / 3);
    ASSERT_EQ(list.Count(), N - N / 2);
    for (Integer i = 1; i < list.Count(); ++i) ASSERT_LT(list.CompareStrings(list[i - 1], list[i]), 0) << i;
    list.SetValue("A", "1");
    list.SetValue("A", "");
    EXPECT_EQ(list.IndexOfName("A"), -1);
}

// A text changed in place on an unsorted list is found by its new text once the list is sorted.
TEST(StringList, ChangedTextsAreFoundAfterSorting) {
    TStringList list;
    for (int i = 0; i < 1000; ++i) list.Add("N" + std::to_string(i));
    for (int i = 0; i < 1000; i += 3) list.SetStrings(i, "RENAMED_TO_A_LONGER_NAME_" + std::to_string(i));
    list.SetSorted(true);
    for (int i = 0; i < 1000; ++i) {
        const std::string name = i % 3 == 0 ? "renamed_to_a_longer_name_" + std::to_string(i) : "n" + std::to_string(i);
        Integer at = -1;
        ASSERT_TRUE(list.Find(name, at)) << name;
    }
    Integer at = -1;
    EXPECT_FALSE(list.Find("N0", at));
}

TEST(StringList, ALongUnsortedListMovesExchangesAndSortsAcrossBlocks) {
    constexpr int N = 3000;
    TStringList list;
    std::vector<std::string> model;
    for (int i = 0; i < N; ++i) {
        list.Add("L" + std::to_string(N - i));
        model.push_back("L" + std::to_string(N - i));
    }
    list.Move(10, 2900);
    std::rotate(model.begin() + 10, model.begin() + 11, model.begin() + 2901);
    list.Move(2999, 0);
    std::rotate(model.begin(), model.begin() + 2999, model.end());
    list.Exchange(1, 2500);
    std::swap(model[1], model[2500]);
    for (Integer i = 0; i < N; ++i) ASSERT_EQ(list[i], model[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(list.IndexOf("L1"), static_cast<Integer>(std::find(model.begin(), model.end(), "L1") - model.begin()));

    list.Sort();
    std::stable_sort(model.begin(), model.end(),
                     [&](const std::string& a, const std::string& b) { return list.CompareStrings(a, b) < 0; });
    for (Integer i = 0; i < N; ++i) ASSERT_EQ(list[i], model[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(list.Text().size(), [&] {
        std::size_t n = 0;
        for (const std::string& s : model) n += s.size() + 2;
        return n;
    }());
}

// Texts that share their first eight bytes, differ only in case, are shorter than eight bytes or carry bytes
// above 127 (WIN1251, UTF-8): the search decides by the entries' keys only where the collation would.
TEST(StringList, SearchAgreesWithTheCollationInBothCaseModes) {
    std::vector<std::string> names = {
        "CUSTOMER_ORDERS", "customer_order",   "CUSTOMER_", "Customer", "A",   "a",       "",        "\xC0\xC1",
        "\xE0\xE1",        "\xD0\x90\xD0\x91", "TYPE",      "type2",    "KEY", "O'Brien", "O\"Brien"};
    for (int i = 0; i < 700; ++i) names.push_back("CUSTOMER_" + std::to_string(i));
    for (bool caseSensitive : {false, true}) {
        TStringList list;
        list.SetCaseSensitive(caseSensitive);
        list.SetSorted(true);
        list.SetDuplicates(dupAccept);
        for (const std::string& name : names) list.Add(name);
        for (Integer i = 1; i < list.Count(); ++i) ASSERT_LE(list.CompareStrings(list[i - 1], list[i]), 0) << i;
        for (const std::string& name : names) {
            Integer at = -1;
            ASSERT_TRUE(list.Find(name, at)) << name;
            // The leftmost of the equal entries.
            ASSERT_EQ(list.CompareStrings(list[at], name), 0) << name;
            if (at > 0) {
                ASSERT_LT(list.CompareStrings(list[at - 1], name), 0) << name;
            }
        }
        Integer at = -1;
        EXPECT_FALSE(list.Find("CUSTOMER_ORDERSX", at));
        EXPECT_EQ(list.CompareStrings(list[at - 1], "CUSTOMER_ORDERSX"), -1);
    }
    // A switch of the case mode sorts again with keys of the new mode.
    TStringList list;
    list.SetSorted(true);
    for (const std::string& name : names) list.Add(name);
    list.SetCaseSensitive(true);
    for (Integer i = 1; i < list.Count(); ++i) ASSERT_LT(list.CompareStrings(list[i - 1], list[i]), 0) << i;
    for (Integer i = 0; i < list.Count(); ++i) {
        Integer at = -1;
        ASSERT_TRUE(list.Find(list[i], at)) << list[i];
        EXPECT_EQ(at, i);
    }
    Integer at = -1;
    EXPECT_FALSE(list.Find("a", at)) << "refused as a duplicate of A while the list ignored case";
}
