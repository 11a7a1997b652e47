// Sparse string lists: nothing made until the first change, an empty list to every reader, owned objects freed.
#include <gtest/gtest.h>

#include <string>

#include "platform/sparselist.h"

using plat::EStringListError;
using plat::TSparseStringList;
using plat::TStringList;

namespace {

// Counts its own destructions, so that a test sees which objects a list freed.
class TCounted : public plat::TObject {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive every TCounted made
    // with it.
    explicit TCounted(int& Freed) : freed_(Freed) {}
    // Each destruction adds one, so a test can tell how many objects a list deleted from the
    // change in the counter.
    ~TCounted() override { ++freed_; }

private:
    int& freed_;
};

// Takes the plain TStringList, so a sparse list passed here must convert to one, even while
// nothing has been made yet.
int Count(const TStringList& List) {
    return List.Count();
}

} // namespace

TEST(SparseList, EmptyIsOneWordAndReadsAsAnEmptyList) {
    // An empty sparse list takes one pointer and no more.
    static_assert(sizeof(TSparseStringList<>) == sizeof(void*));
    const TSparseStringList<> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Count(list), 0);
    EXPECT_EQ(list.IndexOf("A"), -1);
    EXPECT_EQ(list.IndexOfObject(nullptr), -1);
    EXPECT_EQ(list.Text(), "");
    // Out of range reads raise as they do on an empty list.
    EXPECT_THROW(list.Strings(0), EStringListError);
    EXPECT_THROW(list.Objects(0), EStringListError);
    TSparseStringList<> changed;
    // A non-const list that was never changed still throws on a bad index, as an empty TStringList
    // does.
    EXPECT_THROW(changed.Delete(0), EStringListError);
}

TEST(SparseList, ReadersSeeWhatTheChangesMade) {
    TSparseStringList<> list;
    plat::TObject a;
    EXPECT_EQ(list.Add("KEY"), 0);
    EXPECT_EQ(list.AddObject("O'Brien \"q\"", &a), 1);
    // List() hands out the underlying TStringList for direct changes, and the sparse list's own
    // readers see them, so Count becomes 3.
    list.List().Add("TYPE");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Count(list), 3);
    EXPECT_EQ(list[1], "O'Brien \"q\"");
    EXPECT_EQ(list.Objects(1), &a);
    EXPECT_EQ(list.ObjectAs<plat::TObject>(1), &a);
    EXPECT_EQ(list.IndexOf("type"), 2) << "the collation ignores case";
    EXPECT_EQ(list.IndexOfObject(&a), 1);
    // Text puts CR LF after each string, the last one included.
    EXPECT_EQ(list.Text(), "KEY\r\nO'Brien \"q\"\r\nTYPE\r\n");
    list.Delete(0);
    EXPECT_EQ(list.Strings(0), "O'Brien \"q\"");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(SparseList, AnOwningListFreesItsObjects) {
    int freed = 0;
    {
        TSparseStringList<true> owning;
        owning.AddObject("A", new TCounted(freed));
        owning.AddObject("B", new TCounted(freed));
        owning.AddObject("C", new TCounted(freed));
        // Deleting "B" frees only its object, so the counter goes from 0 to 1.
        owning.Delete(1);
        EXPECT_EQ(freed, 1);
        // Clear frees the two objects that are left, so 1 + 2 = 3.
        owning.Clear();
        EXPECT_EQ(freed, 3);
        owning.AddObject("D", new TCounted(freed));
    }
    // Destroying the owning list frees "D", the one object still in it, so the count goes from 3
    // to 4.
    EXPECT_EQ(freed, 4);

    int kept = 0;
    // mine lives on the stack, so a borrowing list must never delete it.
    TCounted mine(kept);
    {
        TSparseStringList<> borrowing;
        borrowing.AddObject("A", &mine);
    }
    EXPECT_EQ(kept, 0) << "a list that does not own its objects leaves them";
}
