// The dataset's ring, operation sequences, error loops, bookmarks, editing positions, temporary states, opening
// and destruction, driven through the in-memory test dataset.
#include "platform/db/dataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using vtest::TFault;
using vtest::TMemDataSet;
using vtest::TRecordingLink;
using Strings = std::vector<std::string>;
using Ids = std::vector<Integer>;

// A dataset of rows 1..rows (ID, NAME) behind a data source whose link asks for bufferCount places.
struct Fixture {
    // The link's buffer count is set before it is attached to the source.
    explicit Fixture(Integer rows, Integer bufferCount = 5) {
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 20);
        ds.AppendRows(rows);
        link.SetBufferCount(bufferCount);
        src.SetDataSet(&ds);
        link.SetDataSource(&src);
    }
    // Opens, then clears the storage log and the link's record, so the checks see only what later
    // calls cause.
    void Open() {
        ds.Open();
        ds.ClearLog();
        link.ClearRecord();
    }
    Integer ActiveId() const { return ds.RingIds().at(static_cast<std::size_t>(ds.ActiveRecord())); }

    TMemDataSet ds;
    TDataSource src{nullptr};
    TRecordingLink link;
};

// rfind with position 0 is a prefix test, so only log entries beginning with GetRecord( are
// counted as reads.
Integer GetRecordCalls(const TMemDataSet& ds) {
    Integer n = 0;
    for (const std::string& e : ds.Log())
        if (e.rfind("GetRecord(", 0) == 0) ++n;
    return n;
}

Strings Repeat(const std::string& s, int n) {
    return Strings(static_cast<std::size_t>(n), s);
}

Strings Join(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ---- The ring and its reads ----

TEST(DataSetRing, GetRecordCallsAndEvents) {
    // calls counts the storage reads made by the action alone. events, ring and active describe
    // the state after the action. For Open on 3 rows the count is 4: three records plus the read
    // that returns EOF.
    struct Case {
        const char* name;
        Integer rows, bufferCount;
        std::function<void(TDataSet&)> setup, action;
        Integer calls;
        Strings events; // after the setup
        Ids ring;
        Integer active;
    };
    auto none = [](TDataSet&) {};
    const Case cases[] = {
        {"Open", 10, 5, none, [](TDataSet& d) { d.Open(); }, 5, {"deUpdateState"}, {1, 2, 3, 4, 5}, 0},
        {"MoveBy inside the ring",
         10,
         5,
         [](TDataSet& d) { d.Open(); },
         [](TDataSet& d) { d.MoveBy(4); },
         0,
         {"deCheckBrowseMode", "deDataSetScroll(0)"},
         {1, 2, 3, 4, 5},
         4},
        {"MoveBy past the ring",
         10,
         5,
         [](TDataSet& d) { d.Open(), d.MoveBy(4); },
         [](TDataSet& d) { d.MoveBy(1); },
         1,
         {"deCheckBrowseMode", "deDataSetScroll(1)"},
         {2, 3, 4, 5, 6},
         4},
        {"Last",
         10,
         5,
         [](TDataSet& d) { d.Open(); },
         [](TDataSet& d) { d.Last(); },
         5,
         {"deCheckBrowseMode", "deDataSetChange"},
         {6, 7, 8, 9, 10},
         4},
        {"First",
         10,
         5,
         [](TDataSet& d) { d.Open(), d.Last(); },
         [](TDataSet& d) { d.First(); },
         5,
         {"deCheckBrowseMode", "deDataSetChange"},
         {1, 2, 3, 4, 5},
         0},
        {"Open on 3 rows", 3, 5, none, [](TDataSet& d) { d.Open(); }, 4, {"deUpdateState"}, {1, 2, 3}, 0},
        {"one place, MoveBy(9)",
         10,
         1,
         [](TDataSet& d) { d.Open(); },
         [](TDataSet& d) { d.MoveBy(9); },
         9,
         {"deCheckBrowseMode", "deDataSetChange"},
         {10},
         0},
        {"one place, MoveBy(-100) from the last",
         10,
         1,
         [](TDataSet& d) { d.Open(), d.Last(); },
         [](TDataSet& d) {
             // From ID 10 with one place, only nine moves are possible, so MoveBy returns -9 and
             // Bof is set. The ten reads are one more than the nine moves.
             EXPECT_EQ(d.MoveBy(-100), -9);
             EXPECT_TRUE(d.Bof());
         },
         10,
         {"deCheckBrowseMode", "deDataSetChange"},
         {1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows, c.bufferCount);
        c.setup(f.ds);
        f.ds.ClearLog();
        c.action(f.ds);
        EXPECT_EQ(GetRecordCalls(f.ds), c.calls);
        EXPECT_EQ(f.ds.Events(), c.events);
        EXPECT_EQ(f.ds.RingIds(), c.ring);
        EXPECT_EQ(f.ds.ActiveRecord(), c.active);
        // In every case the dataset holds one buffer more than the ring's places.
        EXPECT_EQ(f.ds.LiveBuffers(), c.bufferCount + 1);
    }
}

// Open's last read already returned grEOF, yet Eof stays false until Next moves past ID 3. From
// Eof, MoveBy(1) returns 0 and makes no storage call at all.
TEST(DataSetRing, EofComesWithTheNextAfterTheLastRecord) {
    Fixture f(3);
    f.ds.Open();
    EXPECT_EQ(f.ds.Log().back(), "DoAfterOpen");
    EXPECT_EQ(f.ds.Log()[f.ds.Log().size() - 2], "GetRecord(gmNext)=grEOF");
    f.ds.Next();
    f.ds.Next();
    EXPECT_FALSE(f.ds.Eof());
    EXPECT_EQ(f.ActiveId(), 3);
    f.ds.Next();
    EXPECT_TRUE(f.ds.Eof());
    EXPECT_EQ(f.ActiveId(), 3);
    f.ds.ClearLog();
    EXPECT_EQ(f.ds.MoveBy(1), 0);
    EXPECT_EQ(f.ds.Log(), Strings{});
}

// With five places, Last, First, Resync and GotoBookmark each stay within nine reads on a million
// rows. Their cost follows the ring size, not the row count. The final ID shows GotoBookmark
// reached the last row.
TEST(DataSetRing, ReadsStayBoundedOnAMillionRows) {
    TMemDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AppendRows(1000000);
    TDataSource src(nullptr);
    TRecordingLink link;
    link.SetBufferCount(5);
    src.SetDataSet(&ds);
    link.SetDataSource(&src);
    ds.Open();
    const Integer limit = 5 + 4;
    auto check = [&](const char* what, const std::function<void()>& op) {
        SCOPED_TRACE(what);
        ds.ClearLog();
        op();
        EXPECT_LE(GetRecordCalls(ds), limit);
    };
    check("Last", [&] { ds.Last(); });
    TBookmark last = ds.Bookmark();
    check("First", [&] { ds.First(); });
    check("Resync", [&] { ds.Resync({}); });
    check("GotoBookmark", [&] { ds.GotoBookmark(last); });
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1000000);
}

// ---- The order of storage calls and hooks ----

TEST(DataSetSequence, HookOrder) {
    // Gives n copies of the log line written by one successful read in the given mode.
    auto gr = [](const char* mode, int n = 1) { return Repeat(std::string("GetRecord(") + mode + ")=grOK", n); };
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> setup, action;
        Strings log;
    };
    auto setName = [](TMemDataSet& d) { d.FieldByName("NAME")->SetAsString("x"); };
    const Case cases[] = {
        {"Open", [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Open(); },
         Join({{"DoBeforeOpen", "InternalOpen", "InternalInitFieldDefs"}, gr("gmNext", 5), {"DoAfterOpen"}})},
        {"Close",
         [](TMemDataSet& d) { d.Open(); },
         [](TMemDataSet& d) { d.Close(); },
         {"DoBeforeClose", "InternalClose", "DoAfterClose"}},
        {"First", [](TMemDataSet& d) { d.Open(), d.MoveBy(2); }, [](TMemDataSet& d) { d.First(); },
         Join({{"DoBeforeScroll", "InternalFirst"}, gr("gmNext", 5), {"DoAfterScroll"}})},
        {"Last", [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Last(); },
         Join({{"DoBeforeScroll", "InternalLast"}, gr("gmPrior", 5), {"DoAfterScroll"}})},
        {"Next at the ring's edge", [](TMemDataSet& d) { d.Open(), d.MoveBy(4); }, [](TMemDataSet& d) { d.Next(); },
         Join({{"DoBeforeScroll"}, gr("gmNext"), {"DoAfterScroll"}})},
        {"GotoBookmark", [](TMemDataSet& d) { d.Open(), d.MoveBy(1); },
         [](TMemDataSet& d) {
             // A bookmark here is four bytes holding the integer ID in native byte order, built by
             // hand for ID 7. The expected log reads the current record and two before it, sets
             // the cursor back on 7, and reads two after it: 7 is centred in five places.
             TBookmark bm(4, '\0');
             Integer id = 7;
             std::memcpy(bm.data(), &id, 4);
             d.GotoBookmark(bm);
         },
         Join({{"DoBeforeScroll", "InternalGotoBookmark(7)"},
               gr("gmCurrent"),
               gr("gmPrior", 2),
               {"InternalSetToRecord(7)"},
               gr("gmNext", 2),
               {"DoAfterScroll"}})},
        {"Edit",
         [](TMemDataSet& d) { d.Open(); },
         [](TMemDataSet& d) { d.Edit(); },
         {"DoBeforeEdit", "InternalSetToRecord(1)", "InternalEdit", "DoAfterEdit"}},
        {"Insert",
         [](TMemDataSet& d) { d.Open(), d.MoveBy(2); },
         [](TMemDataSet& d) { d.Insert(); },
         {"DoBeforeInsert", "DoBeforeScroll", "InternalSetToRecord(3)", "InternalInitRecord", "DoOnNewRecord",
          "DoAfterInsert", "DoAfterScroll"}},
        {"Append", [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Append(); },
         Join({{"DoBeforeInsert", "DoBeforeScroll", "InternalInitRecord", "InternalSetToRecord(eof)"},
               gr("gmPrior", 4),
               {"DoOnNewRecord", "DoAfterInsert", "DoAfterScroll"}})},
        {"Post an edit", [&](TMemDataSet& d) { d.Open(), d.Edit(), setName(d); }, [](TMemDataSet& d) { d.Post(); },
         Join({{"DoBeforePost", "InternalPost"}, gr("gmCurrent"), gr("gmNext", 4), {"DoAfterPost"}})},
        {"Post an insert", [&](TMemDataSet& d) { d.Open(), d.MoveBy(2), d.Insert(), setName(d); },
         [](TMemDataSet& d) { d.Post(); },
         Join({{"DoBeforePost", "InternalPost"},
               gr("gmCurrent"),
               gr("gmPrior", 2),
               {"InternalSetToRecord(11)"},
               gr("gmNext", 2),
               {"DoAfterPost"}})},
        {"Cancel an edit", [&](TMemDataSet& d) { d.Open(), d.Edit(), setName(d); }, [](TMemDataSet& d) { d.Cancel(); },
         Join({{"DoBeforeCancel", "InternalCancel"}, gr("gmCurrent"), gr("gmNext", 4), {"DoAfterCancel"}})},
        {"Cancel an insert", [](TMemDataSet& d) { d.Open(), d.MoveBy(2), d.Insert(); },
         [](TMemDataSet& d) { d.Cancel(); },
         Join({{"DoBeforeCancel", "DoBeforeScroll", "InternalSetToRecord(ins:3)", "InternalCancel"},
               gr("gmCurrent"),
               gr("gmPrior", 2),
               {"InternalSetToRecord(3)"},
               gr("gmNext", 2),
               {"DoAfterCancel", "DoAfterScroll"}})},
        {"Delete", [](TMemDataSet& d) { d.Open(), d.MoveBy(2); }, [](TMemDataSet& d) { d.Delete(); },
         Join({{"DoBeforeDelete", "DoBeforeScroll", "InternalSetToRecord(3)", "InternalDelete"},
               gr("gmCurrent"),
               gr("gmPrior", 2),
               {"InternalSetToRecord(4)"},
               gr("gmNext", 2),
               {"DoAfterDelete", "DoAfterScroll"}})},
        {"Refresh", [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Refresh(); },
         Join({{"DoBeforeRefresh", "InternalSetToRecord(1)", "InternalRefresh"},
               gr("gmCurrent"),
               gr("gmNext", 4),
               {"DoAfterRefresh"}})},
    };
    // Each case starts from ten rows with the default five places. The log is cleared after setup,
    // so it holds only the action's calls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(10);
        c.setup(f.ds);
        f.ds.ClearLog();
        c.action(f.ds);
        EXPECT_EQ(f.ds.Log(), c.log);
    }
}

// Going to ID 7 from ID 2 rebuilds the ring around it: IDs 5..9 with 7 at place 2, the middle of
// five.
TEST(DataSetSequence, GotoBookmarkCentresTheRecord) {
    Fixture f(10);
    f.Open();
    f.ds.MoveBy(6);
    TBookmark seven = f.ds.Bookmark();
    f.ds.First();
    f.ds.Next();
    f.ds.GotoBookmark(seven);
    EXPECT_EQ(f.ds.RingIds(), (Ids{5, 6, 7, 8, 9}));
    EXPECT_EQ(f.ds.ActiveRecord(), 2);
}

TEST(DataSetSequence, ResyncLeavesTheEndsAndFillsTheRingBackwards) {
    // After First the ring is at its start; a resync elsewhere is at neither end, and near the last record the
    // ring takes the records before it.
    Fixture f(20);
    f.Open();
    f.ds.Last();
    f.ds.MoveBy(-1);
    const TBookmark nineteen = f.ds.Bookmark();
    f.ds.First();
    ASSERT_TRUE(f.ds.Bof());
    // Near the end there is only one record after 19, so the ring takes 16..20 rather than
    // centring 19.
    f.ds.GotoBookmark(nineteen);
    EXPECT_FALSE(f.ds.Bof());
    EXPECT_FALSE(f.ds.Eof());
    EXPECT_EQ(f.ds.RingIds(), (Ids{16, 17, 18, 19, 20}));
    EXPECT_EQ(f.ActiveId(), 19);
    // Moving four back from 19 passes the ring's first record 16, so it has to read outside the
    // ring to reach 15.
    EXPECT_EQ(f.ds.MoveBy(-4), -4);
    EXPECT_EQ(f.ActiveId(), 15);
    f.ds.Last();
    ASSERT_TRUE(f.ds.Eof());
    // GotoBookmark from Eof clears it, so the next MoveBy(1) really moves and reaches 20.
    f.ds.GotoBookmark(nineteen);
    EXPECT_EQ(f.ds.MoveBy(1), 1);
    EXPECT_EQ(f.ActiveId(), 20);
}

TEST(DataSetSequence, EventsPerOperation) {
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> setup, action;
        Strings events;
    };
    auto setName = [](TMemDataSet& d) { d.FieldByName("NAME")->SetAsString("x"); };
    const Case cases[] = {
        {"Edit",
         [](TMemDataSet&) {},
         [](TMemDataSet& d) { d.Edit(); },
         {"deCheckBrowseMode", "deUpdateState", "deRecordChange"}},
        {"Insert",
         [](TMemDataSet&) {},
         [](TMemDataSet& d) { d.Insert(); },
         {"deCheckBrowseMode", "deUpdateState", "deDataSetChange"}},
        {"Post",
         [&](TMemDataSet& d) { d.Edit(), setName(d); },
         [](TMemDataSet& d) { d.Post(); },
         {"deUpdateRecord", "deCheckBrowseMode", "deUpdateState", "deDataSetChange"}},
        {"Cancel",
         [](TMemDataSet& d) { d.Edit(); },
         [](TMemDataSet& d) { d.Cancel(); },
         {"deUpdateState", "deDataSetChange"}},
        {"Delete",
         [](TMemDataSet&) {},
         [](TMemDataSet& d) { d.Delete(); },
         {"deCheckBrowseMode", "deUpdateState", "deDataSetChange"}},
        {"Refresh", [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Refresh(); }, {"deCheckBrowseMode", "deDataSetChange"}},
        {"a field write", [](TMemDataSet& d) { d.Edit(); }, setName, {"deFieldChange(NAME)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(10);
        // Open clears the log, so each case's setup and action start from a fresh browse state.
        f.Open();
        c.setup(f.ds);
        f.ds.ClearLog();
        c.action(f.ds);
        // Delete's state change is a no-op in browse state, so it sends no deUpdateState.
        Strings want = c.events;
        if (std::string(c.name) == "Delete") want = {"deCheckBrowseMode", "deDataSetChange"};
        EXPECT_EQ(f.ds.Events(), want);
    }
}

// ---- Error loops of Post and Delete ----

TEST(DataSetErrors, PostErrorLoop) {
    struct Case {
        const char* name;
        TFault fault;
        Integer failures;
        std::function<void(TDataSet*, EDatabaseError&, TDataAction&)> handler; // empty: no handler
        const char* thrown;                                                    // "" none
        Integer posts;
        TDataSetState after;
    };
    // Returns a handler that only sets the chosen action, so each case picks the loop's outcome.
    auto action = [](TDataAction a) { return [a](TDataSet*, EDatabaseError&, TDataAction& x) { x = a; }; };
    const Case cases[] = {
        {"daFail", TFault::DatabaseError, 1, action(daFail), "EDatabaseError", 1, dsEdit},
        {"daAbort", TFault::DatabaseError, 1, action(daAbort), "EAbort", 1, dsEdit},
        {"daRetry", TFault::DatabaseError, 2, action(daRetry), "", 3, dsBrowse},
        {"no handler", TFault::DatabaseError, 1, nullptr, "EDatabaseError", 1, dsEdit},
        {"not a database error", TFault::RuntimeError, 1, action(daRetry), "runtime_error", 1, dsEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(10);
        f.Open();
        Integer handled = 0;
        if (c.handler)
            f.ds.OnPostError = TDataSetErrorEvent::Function([&](TDataSet* d, EDatabaseError& e, TDataAction& a) {
                ++handled;
                EXPECT_EQ(e.Message, "Injected fault");
                c.handler(d, e, a);
            });
        f.ds.Edit();
        f.ds.FieldByName("NAME")->SetAsString("typed");
        // The next c.failures InternalPost calls fail with the given fault. daRetry with two
        // failures therefore makes three posts, the last of which succeeds.
        f.ds.FailInternalPost(c.failures, c.fault);
        f.ds.ClearLog();
        std::string thrown;
        try {
            f.ds.Post();
        } catch (const EAbort&) {
            thrown = "EAbort";
        } catch (const EDatabaseError& e) {
            thrown = "EDatabaseError";
            EXPECT_EQ(e.Message, "Injected fault");
        } catch (const std::runtime_error&) {
            thrown = "runtime_error";
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(std::count(f.ds.Log().begin(), f.ds.Log().end(), "InternalPost"), c.posts);
        EXPECT_EQ(f.ds.State(), c.after);
        // A failed post keeps the typed value in the record buffer, whatever the outcome.
        EXPECT_EQ(f.ds.FieldByName("NAME")->AsString(), "typed");
        // The handler is not called for a runtime_error or when none is set. Otherwise it is
        // called once per injected failure.
        EXPECT_EQ(handled, c.fault == TFault::RuntimeError || !c.handler ? 0 : c.failures);
        if (c.after == dsBrowse) {
            // A retried post that succeeds stores the value in row 1.
            EXPECT_EQ(f.ds.RowValue(1, "NAME").AsString(), "typed");
        }
    }
}

// A dataset whose deletes fail the first times, to drive the delete error loop.
class TFailingDeleteDataSet : public TMemDataSet {
public:
    // Closing runs here, before the base destructor, so virtual calls made while closing still
    // reach this class's overrides.
    ~TFailingDeleteDataSet() override {
        Destroying();
        CloseOnDestroy();
    }
    Integer failures = 0;
    Integer deletes = 0;

protected:
    // Counts every attempt and throws "locked" while failures remain, one fewer each time. Then it
    // hands over to the in-memory delete.
    void InternalDelete() override {
        ++deletes;
        if (failures > 0) {
            --failures;
            throw EDatabaseError("locked");
        }
        TMemDataSet::InternalDelete();
    }
};

// daRetry with two failures makes three attempts and removes a row, leaving 2 of 3. daFail and
// daAbort stop after one attempt and keep all three rows. Every outcome ends in browse.
TEST(DataSetErrors, DeleteErrorLoop) {
    for (TDataAction act : {daFail, daAbort, daRetry}) {
        SCOPED_TRACE(static_cast<int>(act));
        TFailingDeleteDataSet ds;
        ds.AddColumn("ID", ftInteger);
        ds.AppendRows(3);
        ds.Open();
        ds.failures = act == daRetry ? 2 : 1;
        ds.OnDeleteError = TDataSetErrorEvent::Function([act](TDataSet*, EDatabaseError&, TDataAction& a) { a = act; });
        if (act == daFail) {
            EXPECT_THROW(ds.Delete(), EDatabaseError);
        }
        if (act == daAbort) {
            EXPECT_THROW(ds.Delete(), EAbort);
        }
        if (act == daRetry) ds.Delete();
        EXPECT_EQ(ds.deletes, act == daRetry ? 3 : 1);
        EXPECT_EQ(ds.Rows().size(), act == daRetry ? 2u : 3u);
        EXPECT_EQ(ds.State(), dsBrowse);
    }
}

// ---- Bookmarks ----

TEST(DataSetBookmarks, ARemovedRecordLeavesTheRingAlone) {
    // The row behind ID 7 is removed outside the dataset. Going to its bookmark throws and leaves
    // the ring on 1..5 with ID 2 active, and Next still moves normally to 3.
    Fixture f(10);
    f.Open();
    f.ds.MoveBy(6);
    TBookmark seven = f.ds.Bookmark();
    f.ds.First();
    f.ds.MoveBy(1);
    f.ds.RemoveRowBehind(7);
    try {
        f.ds.GotoBookmark(seven);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Record not found or changed by another user");
    }
    EXPECT_EQ(f.ds.RingIds(), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.ds.ActiveRecord(), 1);
    f.ds.Next();
    EXPECT_EQ(f.ActiveId(), 3);
}

// In browse a bookmark is four bytes, and during an insert it is empty. A three-byte bookmark is
// refused with an error, while an empty one is ignored and leaves ID 1 active.
TEST(DataSetBookmarks, EmptyInInsertAndWrongLengthRefused) {
    Fixture f(10);
    f.Open();
    EXPECT_EQ(f.ds.Bookmark().size(), 4u);
    f.ds.Insert();
    EXPECT_EQ(f.ds.Bookmark(), "");
    f.ds.Cancel();
    try {
        f.ds.GotoBookmark(std::string(3, '\1'));
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Invalid bookmark");
    }
    f.ds.GotoBookmark({}); // nothing
    EXPECT_EQ(f.ActiveId(), 1);
}

// ---- Editing positions ----

TEST(DataSetEditing, Positions) {
    // In ring IDs a 0 stands for the new record not yet posted. Inserting at place 0 or at the
    // last place pushes a record out of the ring, and a cancel brings it back. A posted insert
    // shows as ID 11 next to the row it was inserted before.
    struct Case {
        const char* name;
        Integer rows;
        std::function<void(TMemDataSet&)> action;
        Ids ring;
        Integer active;
        bool bof, eof;
    };
    auto name = [](TMemDataSet& d) { d.FieldByName("NAME")->SetAsString("new"); };
    const Case cases[] = {
        {"Insert, Cancel",
         10,
         [](TMemDataSet& d) { d.MoveBy(2), d.Insert(), d.Cancel(); },
         {1, 2, 3, 4, 5},
         2,
         false,
         false},
        {"Insert, Post",
         10,
         [&](TMemDataSet& d) { d.MoveBy(2), d.Insert(), name(d), d.Post(); },
         {1, 2, 11, 3, 4},
         2,
         false,
         false},
        {"Append", 10, [](TMemDataSet& d) { d.MoveBy(2), d.Append(); }, {7, 8, 9, 10, 0}, 4, false, false},
        {"Append, Post",
         10,
         [&](TMemDataSet& d) { d.Append(), name(d), d.Post(); },
         {7, 8, 9, 10, 11},
         4,
         false,
         false},
        {"Insert on empty, Cancel", 0, [](TMemDataSet& d) { d.Insert(), d.Cancel(); }, {}, 0, true, true},
        {"Append on empty, Cancel", 0, [](TMemDataSet& d) { d.Append(), d.Cancel(); }, {}, 0, true, true},
        {"Delete the last", 10, [](TMemDataSet& d) { d.Last(), d.Delete(); }, {5, 6, 7, 8, 9}, 4, false, false},
        {"Insert at place 0",
         10,
         [](TMemDataSet& d) { d.Last(), d.MoveBy(-4), d.Insert(); },
         {0, 6, 7, 8, 9},
         0,
         false,
         false},
        {"Insert at place 0, Cancel",
         10,
         [](TMemDataSet& d) { d.Last(), d.MoveBy(-4), d.Insert(), d.Cancel(); },
         {6, 7, 8, 9, 10},
         0,
         false,
         false},
        {"Insert at the last place",
         10,
         [](TMemDataSet& d) { d.MoveBy(4), d.Insert(); },
         {1, 2, 3, 4, 0},
         4,
         false,
         false},
        {"Insert at the last place, Cancel",
         10,
         [](TMemDataSet& d) { d.MoveBy(4), d.Insert(), d.Cancel(); },
         {1, 2, 3, 4, 5},
         4,
         false,
         false},
    };
    // Every case also checks that the ring's buffer count plus one, six here, is unchanged by the
    // editing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows);
        f.Open();
        c.action(f.ds);
        EXPECT_EQ(f.ds.RingIds(), c.ring);
        EXPECT_EQ(f.ds.ActiveRecord(), c.active);
        if (c.bof) {
            EXPECT_TRUE(f.ds.Bof());
        }
        if (c.eof) {
            EXPECT_TRUE(f.ds.Eof());
        }
        EXPECT_EQ(f.ds.LiveBuffers(), 6);
    }
}

// With no rows there is no record to edit, so Edit enters insert state and Post adds the single
// row.
TEST(DataSetEditing, EditOnAnEmptyDataSetInserts) {
    Fixture f(0);
    f.Open();
    f.ds.Edit();
    EXPECT_EQ(f.ds.State(), dsInsert);
    f.ds.FieldByName("ID")->SetAsInteger(5);
    f.ds.Post();
    EXPECT_EQ(f.ds.Rows().size(), 1u);
    EXPECT_EQ(f.ds.FieldByName("ID")->AsInteger(), 5);
}

// A throwing OnNewRecord undoes the insert. The dataset returns to browse with the same ring, ID 3
// active, and no buffer leaked.
TEST(DataSetEditing, ThrowingNewRecordLeavesBrowse) {
    Fixture f(10);
    f.Open();
    f.ds.MoveBy(2);
    f.ds.OnNewRecord = TDataSetNotifyEvent::Function([](TDataSet*) { throw EDatabaseError("no"); });
    EXPECT_THROW(f.ds.Insert(), EDatabaseError);
    EXPECT_EQ(f.ds.State(), dsBrowse);
    EXPECT_EQ(f.ds.RingIds(), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(f.ActiveId(), 3);
    EXPECT_EQ(f.ds.LiveBuffers(), 6);
}

// Each refused call must throw the given message and leave state, ring, active place and Modified
// as they were.
TEST(DataSetEditing, WrongStatesChangeNothing) {
    struct Case {
        const char* name;
        Integer rows;
        std::function<void(TMemDataSet&)> setup, action;
        const char* message;
    };
    auto open = [](TMemDataSet& d) { d.Open(), d.MoveBy(2); };
    auto readOnly = [](TMemDataSet& d) { d.SetCanModify(false), d.Open(), d.MoveBy(2); };
    const Case cases[] = {
        {"Edit closed", 10, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Edit(); },
         "Cannot perform this operation on a closed dataset"},
        {"Insert closed", 10, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Insert(); },
         "Cannot perform this operation on a closed dataset"},
        {"Append closed", 10, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Append(); },
         "Cannot perform this operation on a closed dataset"},
        {"Delete closed", 10, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Delete(); },
         "Cannot perform this operation on a closed dataset"},
        {"First closed", 10, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.First(); },
         "Cannot perform this operation on a closed dataset"},
        {"field write closed", 10, [](TMemDataSet&) {},
         [](TMemDataSet& d) {
             // A field created apart from any dataset is attached to the closed dataset, so the
             // write is refused for the closed dataset.
             TIntegerField f(nullptr);
             f.SetFieldName("ID");
             f.SetDataSet(&d);
             f.SetAsInteger(1);
         },
         "Cannot perform this operation on a closed dataset"},
        {"Post in browse", 10, open, [](TMemDataSet& d) { d.Post(); }, "Dataset not in edit or insert mode"},
        {"field write in browse", 10, open, [](TMemDataSet& d) { d.FieldByName("ID")->SetAsInteger(1); },
         "Dataset not in edit or insert mode"},
        {"Edit read-only", 10, readOnly, [](TMemDataSet& d) { d.Edit(); }, "Cannot modify a read-only dataset"},
        {"Insert read-only", 10, readOnly, [](TMemDataSet& d) { d.Insert(); }, "Cannot modify a read-only dataset"},
        {"Delete empty", 0, [](TMemDataSet& d) { d.Open(); }, [](TMemDataSet& d) { d.Delete(); },
         "Cannot perform this operation on an empty dataset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows);
        c.setup(f.ds);
        TDataSetState state = f.ds.State();
        Ids ring = f.ds.RingIds();
        Integer active = f.ds.ActiveRecord();
        bool modified = f.ds.Modified();
        try {
            c.action(f.ds);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        EXPECT_EQ(f.ds.State(), state);
        EXPECT_EQ(f.ds.RingIds(), ring);
        EXPECT_EQ(f.ds.ActiveRecord(), active);
        EXPECT_EQ(f.ds.Modified(), modified);
    }
}

// A throwing before-handler stops the operation. The state stays, no row is added or removed, and
// a refused post keeps the typed value.
TEST(DataSetEditing, ThrowingBeforeHandlersKeepTheState) {
    struct Case {
        const char* name;
        TDataSetNotifyEvent TDataSet::*event;
        std::function<void(TMemDataSet&)> setup, action;
        TDataSetState state;
    };
    const Case cases[] = {
        {"BeforeEdit", &TDataSet::BeforeEdit, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Edit(); }, dsBrowse},
        {"BeforePost", &TDataSet::BeforePost, [](TMemDataSet& d) { d.Edit(), d.FieldByName("NAME")->SetAsString("t"); },
         [](TMemDataSet& d) { d.Post(); }, dsEdit},
        {"BeforeDelete", &TDataSet::BeforeDelete, [](TMemDataSet&) {}, [](TMemDataSet& d) { d.Delete(); }, dsBrowse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(10);
        f.Open();
        c.setup(f.ds);
        f.ds.*c.event = TDataSetNotifyEvent::Function([](TDataSet*) { throw EDatabaseError("refused"); });
        EXPECT_THROW(c.action(f.ds), EDatabaseError);
        EXPECT_EQ(f.ds.State(), c.state);
        EXPECT_EQ(f.ds.Rows().size(), 10u);
        if (c.state == dsEdit) {
            EXPECT_EQ(f.ds.FieldByName("NAME")->AsString(), "t");
        }
    }
}

// ---- Reads that fail ----

TEST(DataSetErrors, GetRecordThrowingKeepsTheRing) {
    struct Case {
        const char* name;
        Integer failAt;
        std::function<void(TMemDataSet&)> action;
    };
    const Case cases[] = {
        {"MoveBy(5) on its third read", 3, [](TMemDataSet& d) { d.MoveBy(4), d.MoveBy(5); }},
        {"Resync on its first read", 1, [](TMemDataSet& d) { d.MoveBy(2), d.Resync({}); }},
        {"Resync among the records before", 2, [](TMemDataSet& d) { d.MoveBy(2), d.Resync({}); }},
        {"Resync among the records after", 5, [](TMemDataSet& d) { d.MoveBy(2), d.Resync({}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(20);
        f.Open();
        f.ds.FailGetRecord(c.failAt, TFault::DatabaseError);
        EXPECT_THROW(c.action(f.ds), EDatabaseError);
        Ids ring = f.ds.RingIds();
        ASSERT_FALSE(ring.empty());
        for (std::size_t i = 1; i < ring.size(); ++i) EXPECT_EQ(ring[i], ring[i - 1] + 1);
        EXPECT_LT(f.ds.ActiveRecord(), f.ds.BufferedRecordCount());
        EXPECT_EQ(f.ds.LiveBuffers(), 6);
        Integer before = f.ActiveId();
        f.ds.Next();
        EXPECT_EQ(f.ActiveId(), before + 1);
    }
}

// After the current row vanishes, Refresh lands on the next row, else on the prior one, else on an
// empty dataset. Removing ID 3 at place 2 gives 1,2,4,5,6, and removing the last ID 10 gives 5..9.
TEST(DataSetEditing, ResyncAfterTheCurrentRowWentBehind) {
    struct Case {
        const char* name;
        Integer rows;
        std::function<void(TMemDataSet&)> position;
        Integer removed;
        Ids ring;
        bool empty;
    };
    const Case cases[] = {
        {"the next", 10, [](TMemDataSet& d) { d.MoveBy(2); }, 3, {1, 2, 4, 5, 6}, false},
        {"else the prior", 10, [](TMemDataSet& d) { d.Last(); }, 10, {5, 6, 7, 8, 9}, false},
        {"else empty", 1, [](TMemDataSet&) {}, 1, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows);
        f.Open();
        c.position(f.ds);
        f.ds.RemoveRowBehind(c.removed);
        // Refresh puts the cursor on the active record and resyncs from there.
        f.ds.Refresh();
        EXPECT_EQ(f.ds.RingIds(), c.ring);
        if (c.empty) {
            EXPECT_TRUE(f.ds.Bof() && f.ds.Eof() && f.ds.IsEmpty());
        }
    }
}

// AfterScroll calls Next until Eof. There are nine scrolls from ID 1 to 10, plus the Next that
// hits Eof, which still fires AfterScroll: ten calls.
TEST(DataSetEditing, AfterScrollMayScrollOn) {
    Fixture f(10);
    f.Open();
    Integer calls = 0;
    f.ds.AfterScroll = TDataSetNotifyEvent::Function([&](TDataSet* d) {
        ++calls;
        if (!d->Eof()) d->Next();
    });
    f.ds.Next();
    EXPECT_TRUE(f.ds.Eof());
    EXPECT_EQ(f.ActiveId(), 10);
    EXPECT_EQ(calls, 10);
}

// ---- Temporary states ----

TEST(DataSetTempStates, OldValueDuringAnEdit) {
    // Writing ID runs OnCalcFields in a temporary state whose saved state is dsEdit, and the old
    // value there is still 1. seen is cleared after Edit so that only the write's calc call
    // counts.
    Fixture f(10);
    TField* id = vtest::AddField<TIntegerField>(f.ds, "ID");
    vtest::AddField<TStringField>(f.ds, "C", fkCalculated);
    f.ds.Open();
    std::vector<TDataSetState> seen;
    f.ds.OnCalcFields = TDataSetNotifyEvent::Function([&](TDataSet* d) {
        if (d->SavedState() == dsEdit) {
            seen.push_back(d->SavedState());
            EXPECT_EQ(id->OldValue().AsInteger(), 1);
        }
    });
    f.ds.Edit();
    seen.clear();
    id->SetAsInteger(42);
    EXPECT_EQ(seen, std::vector<TDataSetState>{dsEdit});
    EXPECT_EQ(id->OldValue().AsInteger(), 1);
    EXPECT_EQ(id->AsInteger(), 42);
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_TRUE(f.ds.Modified());

    // A failing read of the old value must restore the edit state, saved state and Modified flag
    // on its way out.
    f.ds.FailFieldRead("ID");
    EXPECT_THROW(id->OldValue(), EDatabaseError);
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_EQ(f.ds.SavedState(), dsEdit);
    EXPECT_TRUE(f.ds.Modified());
    f.ds.FailFieldRead("");
    EXPECT_EQ(id->AsInteger(), 42);
}

// Nested temporary states each restore on scope exit in reverse order. State shows the innermost
// state, and SavedState the state from before the outer one.
TEST(DataSetTempStates, SavedStateSeesThroughNesting) {
    Fixture f(10);
    f.Open();
    f.ds.Edit();
    {
        TTempState calc(f.ds, dsCalcFields);
        TTempState old(f.ds, dsOldValue);
        EXPECT_EQ(f.ds.State(), dsOldValue);
        EXPECT_EQ(f.ds.SavedState(), dsEdit);
    }
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_EQ(f.ds.SavedState(), dsEdit);
}

// ---- Opening and destruction ----

TEST(DataSetOpen, Outcomes) {
    // An Abort on the second read stops fetching and keeps the dataset open with one record. Any
    // failure that leaves it closed must end with InternalClose, with no buffers and no default
    // fields left.
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> arrange;
        const char* thrown;
        bool active;
        Integer records;
        bool afterOpen;
    };
    const Case cases[] = {
        {"without a cursor", [](TMemDataSet& d) { d.OpenWithoutCursor(true); }, "", false, 0, false},
        {"InternalOpen throws", [](TMemDataSet& d) { d.FailInternalOpen(TFault::DatabaseError); }, "EDatabaseError",
         false, 0, false},
        {"stop fetching", [](TMemDataSet& d) { d.FailGetRecord(2, TFault::Abort); }, "", true, 1, true},
        {"a read fails", [](TMemDataSet& d) { d.FailGetRecord(2, TFault::DatabaseError); }, "EDatabaseError", false, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(10);
        c.arrange(f.ds);
        std::string thrown;
        try {
            f.ds.Open();
        } catch (const EDatabaseError&) {
            thrown = "EDatabaseError";
        }
        EXPECT_EQ(thrown, c.thrown);
        EXPECT_EQ(f.ds.Active(), c.active);
        EXPECT_EQ(f.ds.BufferedRecordCount(), c.records);
        const Strings& log = f.ds.Log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "DoAfterOpen"), c.afterOpen ? 1 : 0);
        if (!c.active) {
            EXPECT_EQ(log.back(), "InternalClose");
            EXPECT_EQ(f.ds.LiveBuffers(), 0);
            EXPECT_EQ(f.ds.FieldCount(), 0);
        }
    }
}

// The log is held in a shared pointer because it must outlive the dataset. Destruction logs only
// InternalClose, without close hooks, clears the source's dataset and tells the link it is
// inactive.
TEST(DataSetOpen, DestroyingAnOpenDataSetClosesWithoutHooks) {
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddColumn("ID", ftInteger);
    ds->AppendRows(3);
    TDataSource src(nullptr);
    src.SetDataSet(ds.get());
    TRecordingLink link;
    link.SetDataSource(&src);
    ds->Open();
    ds->ClearLog();
    link.ClearRecord();
    auto log = ds->SharedLog();
    ds.reset();
    EXPECT_EQ(*log, Strings{"InternalClose"});
    EXPECT_EQ(src.DataSet(), nullptr);
    EXPECT_EQ(link.Record(), Strings{"ActiveChanged"});
    EXPECT_FALSE(link.Active());
}

// Default fields exist only while open and are dropped on Close. Persistent fields stay and stop
// default fields from being made. Adding a field to an open dataset is refused.
TEST(DataSetOpen, CloseKeepsPersistentFieldsOnly) {
    TMemDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AddColumn("NAME", ftString, 10);
    ds.AppendRows(2);
    ds.Open();
    EXPECT_TRUE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 2);
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);

    auto* id = new TIntegerField(nullptr);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    ds.Open();
    EXPECT_FALSE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(id->AsInteger(), 1);
    auto* late = new TIntegerField(nullptr);
    late->SetFieldName("NAME2");
    try {
        late->SetDataSet(&ds);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Cannot perform this operation on an open dataset");
    }
    // SetDataSet refused late, so the test frees it itself.
    delete late;
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.Fields()[0], id);
}

// A dataset read from a component stream: Active is applied once loading ends.
class TLoadingDataSet : public TMemDataSet {
public:
    ~TLoadingDataSet() override {
        Destroying();
        CloseOnDestroy();
    }
    // csLoading makes SetActive only record the request. Loaded then opens the dataset.
    void BeginLoading() { IncludeState(csLoading); }
};

TEST(DataSetOpen, ActiveWhileLoadingWaitsForLoaded) {
    TLoadingDataSet ds;
    ds.AddColumn("ID", ftInteger);
    ds.AppendRows(2);
    ds.BeginLoading();
    ds.SetActive(true);
    EXPECT_FALSE(ds.Active());
    ds.Loaded();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
}

// With the filter on even IDs, enabling it refilters from the first record: ring 2..10, five
// records, and RecNo 2 after one Next. A failed Locate leaves the position alone. Once unfiltered,
// a partial key on ID and NAME finds 7, and Lookup gives a null value for an ID that is not
// present.
TEST(DataSetLocating, FilterLocateAndCounts) {
    Fixture f(10);
    f.Open();
    f.ds.SetRecordFilter([](TDataSet& d) { return d.FieldByName("ID")->AsInteger() % 2 == 0; });
    f.ds.MoveBy(3);
    f.ds.SetFiltered(true); // refilters from the first record
    EXPECT_EQ(f.ds.RingIds(), (Ids{2, 4, 6, 8, 10}));
    EXPECT_EQ(f.ds.ActiveRecord(), 0);
    EXPECT_EQ(f.ds.RecordCount(), 5);
    f.ds.Next();
    EXPECT_EQ(f.ds.RecNo(), 2);

    EXPECT_TRUE(f.ds.Locate("NAME", Variant("r8"), {loCaseInsensitive}));
    EXPECT_EQ(f.ActiveId(), 8);
    EXPECT_FALSE(f.ds.Locate("NAME", Variant("R7"), {}));
    EXPECT_EQ(f.ActiveId(), 8);
    f.ds.SetFiltered(false);
    EXPECT_TRUE(f.ds.Locate("ID;NAME", VarArrayOf({Variant(7), Variant("R")}), {loPartialKey}));
    EXPECT_EQ(f.ActiveId(), 7);
    EXPECT_EQ(f.ds.Lookup("ID", Variant(3), "NAME").AsString(), "R3");
    EXPECT_TRUE(f.ds.Lookup("ID", Variant(30), "NAME").IsNull());
}

} // namespace

namespace {

// Default fields die with the close: their read counts must survive it without touching the freed fields.
TEST(DataSetOpen, ReadCountsOutliveTheFieldsAClosingFrees) {
    // The counts are kept by field name, looked up regardless of case, and reset by ClearLog.
    Fixture f(3);
    f.Open();
    (void)f.ds.FieldByName("NAME")->AsString();
    f.ds.Close();
    EXPECT_EQ(f.ds.FieldDataReads("NAME"), 1);
    f.ds.Open();
    (void)f.ds.FieldByName("NAME")->AsString();
    f.ds.Close();
    EXPECT_EQ(f.ds.FieldDataReads("name"), 2);
    f.ds.ClearLog();
    EXPECT_EQ(f.ds.FieldDataReads("NAME"), 0);
}

} // namespace
