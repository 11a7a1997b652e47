// Navigation over a cached dataset on a real database: record numbers, scroll and control events, the end-scroll
// timer, Locate, ExtLocate and Lookup, and the brackets they close on failure.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataaccess/datasets/DataSetFields.h"
#include "platform/hostui.h"
#include "platform/system.h"
#include "tests/dataaccess/datasets/NavigationFixture.h"

namespace varenta {
// What the tests read and set of the dataset's inside.
struct TDACDataSetTestAccess {
    // Each accessor reads or sets a private member directly; the tests read the two counters to
    // check that every DisableScrollEvents and DisableCalc bracket was closed again, which shows
    // as zero.
    static plat::Integer DisableScrollCount(const TDACCustomDataSet& D) { return D.FDisableScrollCount; }
    static plat::Integer DisableCalcCount(const TDACCustomDataSet& D) { return D.FDisableCalcCount; }
    // The resync test shows what this flag does: the next Resync leaves the link's record empty,
    // and the Resync after it fills the record again, so the flag holds for one call.
    static void SetSkipResync(TDACCustomDataSet& D) { D.FSkipResync = true; }
    // A bracket whose resync was held back: controls and scroll events disabled until it runs.
    static void DeferResync(TDACCustomDataSet& D) {
        // Both brackets are opened before the flag is set. The test then expects one Resync to
        // enable the controls and to bring the scroll count back to zero.
        D.DisableControls();
        D.DisableScrollEvents();
        D.FDeferredResync = true;
    }
    // The test sets this back to -1 once its sorted searches are done.
    static void SetResortRecNo(TDACCustomDataSet& D, plat::Integer N) { D.FResortRecNo = N; }
};
} // namespace varenta

using namespace varenta;
using Access = varenta::TDACDataSetTestAccess;
using plat::Integer;
using plat::Variant;
using vtest::NavigationTest;
using vtest::ServerText;

namespace {

// Counts the GetRecord calls of a search.
class TCountingDataSet : public TDACDataSet {
public:
    using TDACDataSet::TDACDataSet;
    // Public so that a test can reset it to zero before each search and read it afterwards.
    int GetRecordCalls = 0;

protected:
    // Counts the call, then hands it to the base class unchanged, so the search behaves exactly as
    // it would without the counter.
    plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override {
        ++GetRecordCalls;
        return TDACDataSet::GetRecord(Buffer, GetMode, DoCheck);
    }
};

// Before and After are kept apart so a test can tell one move (1 and 1) from no move (a sum of 0).
struct TScrollCount {
    int Before = 0;
    int After = 0;
};

// This replaces any BeforeScroll or AfterScroll handler already set. The lambdas hold Count by
// reference, so Count must stay alive for as long as the dataset may scroll.
void CountScrolls(plat::TDataSet& DataSet, TScrollCount& Count) {
    DataSet.BeforeScroll = plat::TDataSetNotifyEvent::Function([&Count](plat::TDataSet*) { ++Count.Before; });
    DataSet.AfterScroll = plat::TDataSetNotifyEvent::Function([&Count](plat::TDataSet*) { ++Count.After; });
}

Integer Id(const plat::TDataSet& DataSet) {
    return DataSet.FieldByName("ID")->AsInteger();
}

// Opens DataSet and fetches until Count rows are cached.
void OpenWithRows(TDACCustomDataSet& DataSet, Integer Count) {
    DataSet.Open();
    // Only the missing rows are fetched. If Open already cached more than Count rows, nothing is
    // fetched and the assertion fails.
    if (DataSet.RecordCount() < Count) DataSet.FetchRows(Count - DataSet.RecordCount());
    ASSERT_EQ(DataSet.RecordCount(), Count);
}

// ---------------------------------------------------------------------------------------------------------
// Record numbers and moving records

TEST_F(NavigationTest, RecordNumbersClipAndFetchAsNeeded) {
    OpenWithRows(*DS1, 10);
    DS1->MoveBy(4);
    ASSERT_EQ(DS1->RecNo(), 5);
    // A number below 1 is clipped to the first record.
    DS1->SetRecNo(0);
    EXPECT_EQ(DS1->RecNo(), 1);
    EXPECT_EQ(Id(*DS1), 1);

    TScrollCount scrolls;
    CountScrolls(*DS1, scrolls);
    DS1->SetRecNo(1);
    // Setting the number the cursor is already on fires neither scroll event.
    EXPECT_EQ(scrolls.Before + scrolls.After, 0) << "the current number is no move";

    // A number past the fetched rows fetches to the end, here all 10000 rows, and clips to the
    // last record with one Before/After pair.
    DS1->SetRecNo(20000);
    EXPECT_EQ(DS1->RecordCount(), 10000);
    EXPECT_EQ(DS1->RecNo(), 10000);
    EXPECT_EQ(Id(*DS1), 10000);
    EXPECT_EQ(scrolls.Before, 1);
    EXPECT_EQ(scrolls.After, 1);

    DS1->SetRecNo(7);
    EXPECT_EQ(Id(*DS1), 7);
}

TEST_F(NavigationTest, MoveRecordReordersAndFetchesForAFarTarget) {
    OpenWithRows(*DS1, 10);
    // Record 3 is taken out and put at position 1, and records 1 and 2 shift down one place.
    DS1->MoveRecord(3, 1);
    std::vector<Integer> ids;
    for (DS1->First(); DS1->RecNo() <= 10 && !DS1->Eof(); DS1->Next()) {
        ids.push_back(Id(*DS1));
        // The loop stops at record 10 because the Next after it would fetch more rows.
        if (DS1->RecNo() == 10) break;
    }
    EXPECT_EQ(ids, (std::vector<Integer>{3, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(DS1->RecordCount(), 10) << "a target among the fetched rows fetches nothing";

    // A target past the fetched rows first fetches all 10000 rows. The moved record, which now has
    // ID 3, lands last, and ID 1 comes back to the front.
    DS1->MoveRecord(1, 20000);
    EXPECT_EQ(DS1->RecordCount(), 10000);
    DS1->Last();
    EXPECT_EQ(DS1->RecNo(), 10000);
    EXPECT_EQ(Id(*DS1), 3);
    DS1->First();
    EXPECT_EQ(Id(*DS1), 1);
}

TEST_F(NavigationTest, ResyncIsSkippedOnceAndTheDeferredOneEndsItsBracket) {
    // The link's record is cleared so that the test can see whether a Resync filled it again.
    Link->SetBufferCount(3);
    DS1->Open();
    Link->ClearRecord();
    Access::SetSkipResync(*DS1);
    DS1->Resync({});
    EXPECT_TRUE(Link->Record().empty());
    DS1->Resync({});
    EXPECT_FALSE(Link->Record().empty());

    Access::DeferResync(*DS1);
    ASSERT_TRUE(DS1->ControlsDisabled());
    // The held-back resync runs here and closes both brackets that DeferResync opened.
    DS1->Resync({});
    EXPECT_FALSE(DS1->ControlsDisabled());
    EXPECT_EQ(Access::DisableScrollCount(*DS1), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Locate

TEST_F(NavigationTest, LocateFindsTheFirstMatchingRecord) {
    DS1->Open();
    // Expected rows come from the server, so the test does not rely on the generated data.
    const std::string name5556 = ServerText(*Db, "select NAME from T10K where ID = 5556");
    const int code5556 = ServerInt("select CODE from T10K where ID = 5556");
    struct TCase {
        const char* Fields;
        Variant Key;
        plat::TLocateOptions Options;
        std::string Where; // the rows the first of which is the answer
    } cases[] = {
        {"ID", 7777, {}, "ID = 7777"},
        {"NAME", std::string("sMiTh"), {plat::loCaseInsensitive}, "upper(NAME) = 'SMITH'"},
        {"NAME", std::string("Smith"), {}, "NAME = 'Smith'"},
        {"NAME", std::string("Smi"), {plat::loPartialKey}, "NAME starting with 'Smi'"},
        {"NAME", std::string("smi"), {plat::loCaseInsensitive, plat::loPartialKey}, "upper(NAME) starting with 'SMI'"},
        {"NAME", std::string("o'Brien-3"), {}, "NAME = 'o''Brien-3'"},
        {"NAME", std::string("say \"hi"), {plat::loPartialKey}, "NAME starting with 'say \"hi'"},
        {"NAME", std::string("Иванов-6"), {}, "NAME = 'Иванов-6'"},
        {"NAME;CODE",
         plat::VarArrayOf({Variant(name5556), Variant(code5556)}),
         {},
         "NAME = (select NAME from T10K where ID = 5556) and CODE = (select CODE from T10K where ID = 5556)"},
        {"CODE", Variant::Null(), {}, "CODE is null"},
        {"NAME", Variant::Null(), {}, "NAME is null"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        // The first match is the lowest ID that passes the same condition on the server.
        const int expected = ServerInt(std::string("select min(ID) from T10K where ") + c.Where);
        ASSERT_GT(expected, 0);
        // Each search starts from record 42, so a match at a lower ID proves that Locate searches
        // from the start and not from the cursor.
        DS1->SetRecNo(42);
        EXPECT_TRUE(DS1->Locate(c.Fields, c.Key, c.Options));
        EXPECT_EQ(Id(*DS1), expected);
    }
}

TEST_F(NavigationTest, LocateMissStaysAndHitScrollsOnce) {
    OpenWithRows(*DS1, 100);
    DS1->SetRecNo(50);
    TScrollCount scrolls;
    CountScrolls(*DS1, scrolls);
    struct TMiss {
        const char* Fields;
        Variant Key;
    } misses[] = {
        {"ID", 20000}, {"NAME", std::string("Nobody")}, {"NAME", 5}, {"NAME;CODE", plat::VarArrayOf({"Smith", -1})}};
    for (const TMiss& m : misses) {
        EXPECT_FALSE(DS1->Locate(m.Fields, m.Key, {}));
        EXPECT_EQ(DS1->RecNo(), 50);
        EXPECT_EQ(Id(*DS1), 50);
    }
    EXPECT_EQ(scrolls.Before + scrolls.After, 0);

    // ID 9000 lies beyond the 100 cached rows, so the hit also fetches; it still fires only one
    // Before/After pair, and every bracket closes afterwards.
    EXPECT_TRUE(DS1->Locate("ID", 9000, {}));
    EXPECT_EQ(Id(*DS1), 9000);
    EXPECT_EQ(scrolls.Before, 1);
    EXPECT_EQ(scrolls.After, 1);
    EXPECT_FALSE(DS1->ControlsDisabled());
    EXPECT_EQ(Access::DisableScrollCount(*DS1), 0);
    EXPECT_EQ(Access::DisableCalcCount(*DS1), 0);
}

TEST_F(NavigationTest, UnknownKeyFieldRaisesBeforeAnythingMoves) {
    OpenWithRows(*DS1, 10);
    DS1->SetRecNo(5);
    TScrollCount scrolls;
    CountScrolls(*DS1, scrolls);
    // The unknown field is rejected before anything is fetched or moved: the record count stays 10
    // and the cursor stays on record 5.
    EXPECT_THROW(DS1->Locate("ID;NOPE", plat::VarArrayOf({1, 2}), {}), plat::EDatabaseError);
    EXPECT_THROW(DS1->Lookup("NOPE", 1, "ID"), plat::EDatabaseError);
    EXPECT_EQ(DS1->RecNo(), 5);
    EXPECT_EQ(DS1->RecordCount(), 10);
    EXPECT_EQ(scrolls.Before + scrolls.After, 0);
    EXPECT_FALSE(DS1->ControlsDisabled());
}

TEST_F(NavigationTest, LocateOnAnEmptyDataSetFetchesNothing) {
    auto& empty = OtherDataSet("select * from TEMPTY order by ID", "DS2");
    empty.Open();
    int fetches = 0;
    // Counts each record fetch, so the test can show that a search on an empty result fetches
    // nothing.
    empty.BeforeFetchRecord = TOnFetchRecord::Function([&](TDACQuery*, Integer, bool&) { ++fetches; });
    EXPECT_FALSE(empty.Locate("ID", 1, {}));
    EXPECT_TRUE(empty.Lookup("ID", 1, "NAME").IsNull());
    EXPECT_EQ(fetches, 0);
}

// Persistent ID, NAME and CODE and a calculated TWICE (2 * ID) whose handler counts its calls and throws at
// ThrowAt.
class NavigationCalcTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        // The persistent fields are made before the dataset opens, so TWICE is the only calculated
        // field.
        NewField<TDACIntegerField>(*DS1, "ID");
        NewField<TDACStringField>(*DS1, "NAME");
        NewField<TDACIntegerField>(*DS1, "CODE");
        NewField<TDACIntegerField>(*DS1, "TWICE", plat::fkCalculated);
        DS1->OnCalcFields = plat::TDataSetNotifyEvent::Function([this](plat::TDataSet* D) {
            ++Calls;
            const Integer id = D->FieldByName("ID")->AsInteger();
            // ThrowAt starts at -1, which matches no ID in the range 1 to 10000, so the handler
            // throws only after a test sets ThrowAt.
            if (id == ThrowAt) throw std::runtime_error("no value at " + std::to_string(id));
            D->FieldByName("TWICE")->SetAsInteger(2 * id);
        });
    }
    int Calls = 0;
    Integer ThrowAt = -1;
};

TEST_F(NavigationCalcTest, CalculatedFieldsRunOnlyWhenAKeyFieldIsCalculated) {
    DS1->Open();
    Calls = 0;
    EXPECT_TRUE(DS1->Locate("ID", 5000, {}));
    // Searching on a data field calculates nothing per record; the few calls counted here belong
    // to the records shown.
    EXPECT_LT(Calls, 10) << "data key fields: the search calculates nothing";
    EXPECT_EQ(DS1->FieldByName("TWICE")->AsInteger(), 10000) << "the record found is calculated";

    DS1->First();
    Calls = 0;
    EXPECT_TRUE(DS1->Locate("TWICE", 8000, {}));
    EXPECT_EQ(Id(*DS1), 4000);
    // Searching on a calculated key must calculate every record it passes, so finding TWICE 8000
    // (ID 4000) from the first record takes at least 4000 calls.
    EXPECT_GE(Calls, 4000);
}

TEST_F(NavigationCalcTest, ABracketFailureClosesEveryBracket) {
    // Sets the screen cursor that the search shows; checkClosed then expects the cursor from
    // before the search to be back.
    DS1->SetSQLScreenCursor(-11);
    DS1->Open();
    DS1->SetRecNo(10);
    // A search for TWICE 4000 (ID 2000) passes ID 500 first, so the handler throws in the middle
    // of the search.
    ThrowAt = 500;
    const plat::SmallInt cursor = plat::ScreenCursor();
    TScrollCount scrolls;
    CountScrolls(*DS1, scrolls);
    auto checkClosed = [&](const char* What) {
        SCOPED_TRACE(What);
        EXPECT_FALSE(DS1->ControlsDisabled());
        EXPECT_EQ(Access::DisableScrollCount(*DS1), 0);
        EXPECT_EQ(Access::DisableCalcCount(*DS1), 0);
        EXPECT_EQ(plat::ScreenCursor(), cursor);
        EXPECT_EQ(DS1->RecNo(), 10);
        EXPECT_EQ(Id(*DS1), 10);
    };
    EXPECT_THROW(
        {
            try {
                DS1->Locate("TWICE", 4000, {});
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "no value at 500");
                // The message is checked, then rethrown so that EXPECT_THROW still sees a
                // std::runtime_error.
                throw;
            }
        },
        std::runtime_error);
    checkClosed("Locate");
    EXPECT_THROW(DS1->Lookup("TWICE", 4000, "NAME"), std::runtime_error);
    checkClosed("Lookup");
    EXPECT_EQ(scrolls.Before + scrolls.After, 0);

    ThrowAt = -1;
    Calls = 0;
    // After the failures, one Next fires the scroll event and the calculation exactly once, which
    // shows that no bracket was left open.
    DS1->Next();
    EXPECT_EQ(scrolls.Before, 1) << "scroll events fire again";
    EXPECT_EQ(Calls, 1) << "calculated fields run again";
}

// ---------------------------------------------------------------------------------------------------------
// ExtLocate

TEST_F(NavigationTest, ExtLocatePatternsDirectionAndLoadedRows) {
    OpenWithRows(*DS1, 100);
    // The _ and % stand for one character and for any run of characters, as in a SQL like.
    EXPECT_TRUE(DS1->ExtLocate("NAME", {Variant("Sm_th%")}, {lfLikePattern}, true, 0));
    EXPECT_EQ(Id(*DS1), ServerInt("select min(ID) from T10K where NAME like 'Sm_th%'"));

    // lfLoadedOnly: only the 100 rows cached, from the start or from the current record, either way.
    EXPECT_FALSE(DS1->ExtLocate("ID", {Variant(200)}, {lfLoadedOnly}, true, 0));
    EXPECT_EQ(DS1->RecordCount(), 100);
    DS1->SetRecNo(60);
    // The fourth argument false searches from the current record instead of from the start; ID 200
    // is not cached, so the search fails and the cursor stays on record 60.
    EXPECT_FALSE(DS1->ExtLocate("ID", {Variant(200)}, {lfLoadedOnly}, false, 0));
    EXPECT_FALSE(DS1->ExtLocate("ID", {Variant(101)}, {lfLoadedOnly}, false, 0));
    EXPECT_EQ(DS1->RecordCount(), 100);
    EXPECT_EQ(DS1->RecNo(), 60);
    EXPECT_TRUE(DS1->ExtLocate("ID", {Variant(100)}, {lfLoadedOnly}, false, 0));
    // With a last argument of 2 the search runs backwards: from ID 100 it reaches ID 3.
    EXPECT_TRUE(DS1->ExtLocate("ID", {Variant(3)}, {lfLoadedOnly}, false, 2));
    EXPECT_EQ(Id(*DS1), 3);
    EXPECT_TRUE(DS1->ExtLocate("ID", {Variant(50)}, {lfLoadedOnly}, false, 0));
    EXPECT_EQ(DS1->RecordCount(), 100);
}

TEST_F(NavigationTest, ExtLocateBackwardsFindsTheNearestEarlierMatch) {
    DS1->Open();
    DS1->SetRecNo(5000);
    // A backward search from 5000 finds the highest matching ID that is not above 5000; a forward
    // search finds the lowest one that is not below 5000, so the current record counts in both
    // directions.
    EXPECT_TRUE(DS1->ExtLocate("NAME", {Variant("Smith")}, {}, false, 2));
    EXPECT_EQ(Id(*DS1), ServerInt("select max(ID) from T10K where NAME = 'Smith' and ID <= 5000"));
    DS1->SetRecNo(5000);
    EXPECT_TRUE(DS1->ExtLocate("NAME", {Variant("Smith")}, {}, false, 0));
    EXPECT_EQ(Id(*DS1), ServerInt("select min(ID) from T10K where NAME = 'Smith' and ID >= 5000"));
}

TEST_F(NavigationTest, SortedSearchWithNearestStopsWhereTheKeyBelongs) {
    // Only even IDs from 2 to 10000, so an odd key has no match but has a place between two rows.
    auto& even = OtherDataSet("select * from T10K where mod(ID, 2) = 0 order by ID", "DS2");
    even.Open();
    struct TCase {
        bool FetchAll;
        Integer Key;
        bool Found;
        Integer Id; // where the cursor stays
        bool Eof;
    } cases[] = {
        {false, 11, false, 12, false},      {true, 11, false, 12, false},      {true, 12, true, 12, false},
        {true, -5, false, 2, false},        {true, 1, false, 2, false},        {true, 99999, false, 10000, true},
        {false, 99999, false, 10000, true}, {true, 9999, false, 10000, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key);
        // Reopening gives each case the same number of fetched rows.
        even.Close();
        even.Open();
        if (c.FetchAll) even.FetchAll();
        EXPECT_EQ(even.ExtLocate("ID", {Variant(c.Key)}, {lfSortedSearch, lfNearest}, true, 0), c.Found);
        EXPECT_EQ(Id(even), c.Id);
        EXPECT_EQ(even.Eof(), c.Eof);
    }
}

TEST_F(NavigationTest, SortedSearchBeyondTheLoadedRowsGoesOnAndFetches) {
    OpenWithRows(*DS1, 10);
    // A sorted search past the 10 cached rows fetches only as far as it needs: at least 5000 rows
    // but fewer than all of them. A miss past the end fetches all.
    EXPECT_TRUE(DS1->ExtLocate("ID", {Variant(5000)}, {lfSortedSearch}, true, 0));
    EXPECT_EQ(Id(*DS1), 5000);
    EXPECT_GE(DS1->RecordCount(), 5000);
    EXPECT_LT(DS1->RecordCount(), 10000);
    EXPECT_FALSE(DS1->ExtLocate("ID", {Variant(20000)}, {lfSortedSearch}, true, 0));
    EXPECT_EQ(DS1->RecordCount(), 10000);
}

TEST_F(NavigationTest, SortedSearchOverDuplicatesFindsOneOfThem) {
    auto& byCode = OtherDataSet("select * from T10K where CODE is not null order by CODE", "DS2");
    byCode.Open();
    byCode.FetchAll();
    for (Integer key : {0, 1, 500, 999}) {
        SCOPED_TRACE(key);
        ASSERT_GT(ServerInt("select count(*) from T10K where CODE = " + std::to_string(key)), 1);
        // CODE repeats, so the search may land on any row with that code; the test checks only
        // that the code matches.
        EXPECT_TRUE(byCode.ExtLocate("CODE", {Variant(key)}, {lfSortedSearch}, true, 0));
        EXPECT_EQ(byCode.FieldByName("CODE")->AsInteger(), key);
    }
    EXPECT_FALSE(byCode.ExtLocate("CODE", {Variant(1000)}, {lfSortedSearch}, true, 0));
}

// The record being re-placed is stepped over wherever it is: at Low, in the middle, at High.
TEST_F(NavigationTest, SortedSearchStepsOverTheRecordBeingReplaced) {
    DS1->Open();
    DS1->FetchAll();
    // Resort positions 1, 2, 5000, 9999 and 10000 put the re-placed record at the low end, in the
    // middle and at the high end of the range.
    for (Integer resort : {1, 2, 5000, 9999, 10000}) {
        Access::SetResortRecNo(*DS1, resort);
        for (Integer key : {1, 2, 3, 4999, 5000, 5001, 9998, 9999, 10000}) {
            // The re-placed record itself is stepped over, so its own key is not searched.
            if (key == resort) continue;
            SCOPED_TRACE(std::to_string(resort) + " / " + std::to_string(key));
            EXPECT_TRUE(DS1->ExtLocate("ID", {Variant(key)}, {lfSortedSearch}, true, 0));
            EXPECT_EQ(Id(*DS1), key);
        }
    }
    Access::SetResortRecNo(*DS1, -1);
}

// ---------------------------------------------------------------------------------------------------------
// Lookup

TEST_F(NavigationTest, LookupGivesValuesWithoutMoving) {
    OpenWithRows(*DS1, 10);
    DS1->SetRecNo(3);
    // Blank result field names return null without searching: nothing is fetched past the 10
    // cached rows.
    EXPECT_TRUE(DS1->Lookup("ID", 7777, "  ").IsNull());
    EXPECT_EQ(DS1->RecordCount(), 10) << "blank result fields: no search";

    EXPECT_EQ(DS1->Lookup("ID", 7777, "NAME").AsString(), ServerText(*Db, "select NAME from T10K where ID = 7777"));
    EXPECT_EQ(DS1->RecNo(), 3);
    // Several result fields come back as an array, in the order they are named.
    const Variant both = DS1->Lookup("ID", 5556, "NAME;CODE");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.GetElement({0}).AsString(), ServerText(*Db, "select NAME from T10K where ID = 5556"));
    EXPECT_EQ(both.GetElement({1}).AsInteger(), ServerInt("select CODE from T10K where ID = 5556"));
    EXPECT_TRUE(DS1->Lookup("ID", 20000, "NAME").IsNull());
    EXPECT_EQ(DS1->RecNo(), 3);
    EXPECT_EQ(Id(*DS1), 3);
}

TEST_F(NavigationTest, LookupSearchesBinaryOnlyWhenEveryRowIsFetched) {
    // Form1 owns the dataset.
    auto* ds = new TCountingDataSet(Form1.get());
    ds->SetName("DS2");
    ds->SetDatabase(Db);
    ds->SetTransaction(Tr);
    ds->SelectSQL().SetText(vtest::kT10KSelect);
    ds->Open();
    ASSERT_EQ(ds->OrderFieldNames(), "ID");
    ds->FetchRows(5000);
    ds->GetRecordCalls = 0;
    EXPECT_EQ(ds->Lookup("ID", 9990, "ID").AsInteger(), 9990);
    // With rows still to fetch, the lookup reads records one by one, well over 1000 of them.
    EXPECT_GT(ds->GetRecordCalls, 1000) << "rows still to fetch: linear";

    ds->FetchAll();
    ds->GetRecordCalls = 0;
    EXPECT_EQ(ds->Lookup("ID", 9990, "ID").AsInteger(), 9990);
    // With every row fetched and ID the order field, a binary search needs fewer than 100 reads
    // for 10000 rows.
    EXPECT_LT(ds->GetRecordCalls, 100) << "every row fetched, keyed by the order field: binary";
    ds->GetRecordCalls = 0;
    EXPECT_EQ(ds->Lookup("ID;CODE", plat::VarArrayOf({9990, ServerInt("select CODE from T10K where ID = 9990")}), "ID")
                  .AsInteger(),
              9990);
    // A key that is not just the order field falls back to reading records one by one.
    EXPECT_GT(ds->GetRecordCalls, 1000) << "other key fields: linear";
}

// ---------------------------------------------------------------------------------------------------------
// Events

TEST_F(NavigationTest, ControlEventsFireAtTheEdgesOfTheBracket) {
    DS1->Open();
    int disabled = 0, enabled = 0;
    DS1->OnDisableControls = plat::TNotifyEvent::Function([&](plat::TObject*) { ++disabled; });
    DS1->OnEnableControls = plat::TNotifyEvent::Function([&](plat::TObject*) { ++enabled; });
    DS1->DisableControls();
    DS1->DisableControls();
    // The bracket nests, and OnDisableControls waits for the first data event inside it instead of
    // firing on the call.
    EXPECT_EQ(disabled, 0) << "no data event yet";
    DS1->Next();
    DS1->Next();
    EXPECT_EQ(disabled, 1);
    DS1->EnableControls();
    EXPECT_EQ(enabled, 0);
    DS1->EnableControls();
    // OnEnableControls fires only when the outer bracket closes.
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(disabled, 1);
}

TEST_F(NavigationTest, FieldChangeFiresOnFieldChangeWithTheField) {
    DS1->Open();
    plat::TField* changed = nullptr;
    DS1->OnFieldChange = TOnFieldChangeEvent::Function([&](plat::TObject*, plat::TField* F) { changed = F; });
    plat::TField* name = DS1->FieldByName("NAME");
    // The field travels as the integer info of the data event.
    DS1->DataEvent(plat::deFieldChange, reinterpret_cast<std::intptr_t>(name));
    EXPECT_EQ(changed, name);
}

TEST_F(NavigationTest, TranslateReturnsItsTextUnchanged) {
    char out[32] = {};
    // The text is copied unchanged, and the length returned is its byte count; a null source gives
    // 0.
    EXPECT_EQ(DS1->Translate("it's \"Ж\"", out, true), static_cast<Integer>(std::strlen("it's \"Ж\"")));
    EXPECT_STREQ(out, "it's \"Ж\"");
    EXPECT_EQ(DS1->Translate(nullptr, out, false), 0);
}

class NavigationClockTest : public NavigationTest {
protected:
    void SetUp() override {
        savedHooks = plat::GetHostHooks();
        // The hooks are cleared and the fake clock installed before the base SetUp, so the dataset
        // is made under the fake clock; TearDown undoes this in reverse order.
        plat::SetHostHooks({});
        plat::SetClock(&clock);
        NavigationTest::SetUp();
    }
    void TearDown() override {
        NavigationTest::TearDown();
        plat::SetClock(nullptr);
        plat::SetHostHooks(savedHooks);
    }
    plat::TFakeClock clock{1000};
    plat::THostHooks savedHooks;
};

TEST_F(NavigationClockTest, EndScrollFiresOnceScrollingHasPaused) {
    int ends = 0;
    DS1->SetOnEndScroll(plat::TNotifyEvent::Function([&](plat::TObject* Sender) {
        EXPECT_EQ(Sender, DS1);
        ++ends;
    }));
    DS1->Open();
    for (int i = 0; i < 10; ++i) {
        DS1->Next();
        clock.Advance(20);
        plat::ProcessMessages();
    }
    EXPECT_EQ(ends, 0);
    // The loop ends 20 ms after the last scroll, so this brings the clock to 290 ms after it,
    // still short of MasterScrollInterval.
    clock.Advance(MasterScrollInterval - 30);
    plat::ProcessMessages();
    EXPECT_EQ(ends, 0) << "290 ms after the last scroll";
    clock.Advance(20);
    plat::ProcessMessages();
    // At 310 ms after the last scroll the pause is long enough, and the end-scroll event fires.
    EXPECT_EQ(ends, 1);
    clock.Advance(5000);
    plat::ProcessMessages();
    // No further scroll happens, so no second event fires however long the clock runs.
    EXPECT_EQ(ends, 1) << "once per pause";
}

} // namespace
