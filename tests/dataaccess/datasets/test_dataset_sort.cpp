// Local sorting of a cached dataset on a real database, the order information of its ORDER BY, and keeping a
// changed record in its place. Expected orders come from the server's own ORDER BY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "dataaccess/core/util/FieldDescrList.h"
#include "dataaccess/datasets/RecordsCache.h"
#include "platform/hostui.h"
#include "tests/dataaccess/datasets/NavigationFixture.h"

namespace varenta {

// Test-only access to the dataset's record cache, field descriptors and resort state, for the
// checks no public member shows.
struct TDACDataSetTestAccess {
    // The fixed part of logical record N (from 1) in the cache.
    static const char* Address(TDACCustomDataSet& D, plat::Integer N) { return D.FRecordsCache->RecordAddress(N); }
    // Whether the cache holds an index map. The tests use it to see that a sort of zero or one
    // record, or a refused sort, built none.
    static bool IndexMapMade(TDACCustomDataSet& D) { return D.FRecordsCache->HasIndexMap(); }
    // Set by ResortRecord. The next Resync checks it, skips its work once and clears it.
    static bool SkipResync(TDACCustomDataSet& D) { return D.FSkipResync; }
    // The tests expect -1 here once ResortRecord has finished.
    static plat::Integer ResortRecNo(TDACCustomDataSet& D) { return D.FResortRecNo; }
    // Puts the current record on the given row of the buffer ring. The result is bounded by how
    // many records lie before the current one.
    static void RestoreActiveRow(TDACCustomDataSet& D, plat::Integer Row) { D.RestoreActiveRow(Row); }
    // What a post does to the active record: its old version saved, then Field's text (Null for none) written
    // into the active buffer and the cache.
    static void Rewrite(TDACCustomDataSet& D, const std::string& Field, const plat::Variant& Text) {
        // The active buffer begins with the record's number as a plat::Integer. The number is read
        // before anything is written, to find the record's cache row.
        const plat::Integer number = *reinterpret_cast<const plat::Integer*>(D.ActiveBuffer());
        // The old version is saved before any write, so NeedResort can compare it with the new
        // one. With an empty Variant only this save happens, old and new stay equal, and
        // UnchangedValueNeedsNoResort relies on that.
        D.FRecordsCache->SaveOldBuffer(D.CacheRow(number));
        if (Text.IsEmpty()) return;
        // FieldNo counts from 1. The column index used for the descriptor and the null flags
        // counts from 0.
        const plat::Integer col = D.FieldByName(Field)->FieldNo() - 1;
        const TDACFieldDescr& d = D.FFieldDescrList->GetDescr(col);
        plat::Byte* image = D.ActiveBuffer() + TDACCustomDataSet::RecordImageOffset;
        // The null flag of column col sits at byte 1 + col of the record image: 1 for null, 0 for
        // a value.
        image[1 + col] = Text.IsNull() ? 1 : 0;
        // The field's whole slot is zeroed, so a text shorter than the previous one leaves no tail
        // of it. The copy below also writes no terminator.
        std::memset(image + d.Offset, 0, static_cast<std::size_t>(d.Size));
        if (!Text.IsNull()) {
            const std::string s = Text.AsString();
            std::memcpy(image + d.Offset, s.data(), s.size());
        }
        // The changed image goes into the record's own cache row, so the cache and the active
        // buffer agree before NeedResort or ResortRecord runs.
        D.FRecordsCache->WriteRecord(D.CacheRow(number), image, false);
    }
};

} // namespace varenta

using namespace varenta;
using plat::Integer;
using plat::Variant;

namespace {

// A dataset that counts its GetRecord calls and sees whether it is filtered while a record moves.
class TWatchedDataSet : public TDACDataSet {
public:
    using TDACDataSet::TDACDataSet;
    // Counts every GetRecord call, whatever the call returns. Tests reset it before the step they
    // measure.
    int Reads = 0;
    // One entry per MoveRecord call. An empty vector shows the record was never moved.
    std::vector<bool> FilteredWhileMoving;

    void MoveRecord(Integer FromRecNo, Integer ToRecNo) override {
        // Filtered is read before the base MoveRecord runs, so each entry is the state during the
        // move.
        FilteredWhileMoving.push_back(Filtered());
        TDACDataSet::MoveRecord(FromRecNo, ToRecNo);
    }

protected:
    plat::TGetResult GetRecord(plat::TRecordBuffer Buffer, plat::TGetMode GetMode, bool DoCheck) override {
        ++Reads;
        return TDACDataSet::GetRecord(Buffer, GetMode, DoCheck);
    }
};

// Orders CODE values by their remainder of 7 only.
class TBySeven : public plat::TObject {
public:
    Integer Compare(plat::TField*, const Variant& S1, const Variant& S2) {
        // Only the remainders are compared. For example, 15 and 8 both give 1 and compare equal,
        // and 6 against 14 gives 6 - 0 = 6, so 6 sorts after 14.
        return S1.AsInteger() % 7 - S2.AsInteger() % 7;
    }
    // Never says equal: the scans of a sort that trust it run past the records.
    Integer NeverEqual(plat::TField*, const Variant& S1, const Variant& S2) {
        // Two equal values give 1 both ways round, so compare(a, a) is never 0.
        return S1.AsInteger() < S2.AsInteger() ? -1 : 1;
    }
};

// Texts of several fields per record, joined by "|".
std::vector<std::string> RowTexts(plat::TDataSet& D, const std::vector<std::string>& Fields) {
    std::vector<std::string> rows;
    for (D.First(); !D.Eof(); D.Next()) {
        std::string row;
        for (const std::string& name : Fields) {
            plat::TField* f = D.FieldByName(name);
            // A null shows as "<null>" and each value is followed by "|". For example, ID 5 with
            // NAME abc gives "5|abc|".
            row += (f->IsNull() ? std::string("<null>") : f->AsString()) + "|";
        }
        rows.push_back(row);
    }
    return rows;
}

// Builds each server row in the same form as RowTexts, every value followed by "|", so the two
// vectors can be compared directly.
std::vector<std::string> ServerRowTexts(TDACDatabase& Db, const std::string& Sql) {
    std::vector<std::string> rows;
    for (const auto& r : vtest::ServerRows(Db, Sql)) {
        std::string row;
        for (const std::string& v : r) row += v + "|";
        rows.push_back(row);
    }
    return rows;
}

// Whether NAME runs from high to low with the nulls last, as byte strings compare.
bool NamesDescending(plat::TDataSet& D) {
    const std::vector<std::string> names = vtest::ColumnTexts(D, "NAME");
    for (std::size_t i = 1; i < names.size(); ++i) {
        // A null at position i is accepted after anything. A named value after a null, or a value
        // greater than the one before it, fails. So {"b","a","<null>"} passes, and
        // {"a","<null>","b"} fails at i = 2.
        if (names[i] == "<null>") continue;
        if (names[i - 1] == "<null>" || names[i - 1] < names[i]) return false;
    }
    return true;
}

// OrderFields is a two-column array: element {i, 0} holds the field name and {i, 1} holds the
// ascending flag.
std::vector<std::pair<std::string, bool>> OrderRows(TDACCustomDataSet& D) {
    std::vector<std::pair<std::string, bool>> rows;
    for (Integer i = 0; i < D.OrderFieldsCount(); ++i)
        rows.emplace_back(D.OrderFields().GetElement({i, 0}).AsString(),
                          D.OrderFields().GetElement({i, 1}).AsBoolean());
    return rows;
}

using Rows = std::vector<std::pair<std::string, bool>>;

class DataSetSort : public vtest::NavigationTest {};

// ---------------------------------------------------------------------------------------------------------
// Sorting

TEST_F(DataSetSort, OneFieldEitherWayPutsNullsFirstThenLast) {
    DS1->Open();
    // Sorting once ascending and then descending checks both directions against the server's own
    // null placement.
    DS1->DoSortEx({"NAME"}, {true});
    EXPECT_EQ(RowTexts(*DS1, {"NAME"}), ServerRowTexts(*Db, "select NAME from T10K order by NAME"));
    EXPECT_EQ(OrderRows(*DS1), (Rows{{"NAME", true}}));
    EXPECT_TRUE(DS1->LocalSorted());
    DS1->DoSortEx({"NAME"}, {false});
    EXPECT_EQ(RowTexts(*DS1, {"NAME"}), ServerRowTexts(*Db, "select NAME from T10K order by NAME desc"));
    EXPECT_EQ(OrderRows(*DS1), (Rows{{"NAME", false}}));
}

TEST_F(DataSetSort, SeveralFieldsEachWithItsFlagAndAMissingFlagAscending) {
    DS1->Open();
    DS1->DoSortEx({"CODE", "NAME"}, {true, false});
    EXPECT_EQ(RowTexts(*DS1, {"CODE", "NAME"}),
              ServerRowTexts(*Db, "select CODE, NAME from T10K order by CODE, NAME desc"));
    // One flag for two fields: the second sorts ascending, and nothing is read past the flags.
    DS1->DoSortEx({"CODE", std::string("NAME")}, {false});
    EXPECT_EQ(OrderRows(*DS1), (Rows{{"CODE", false}, {"NAME", true}}));
    EXPECT_EQ(RowTexts(*DS1, {"CODE", "NAME"}),
              ServerRowTexts(*Db, "select CODE, NAME from T10K order by CODE desc, NAME"));
}

// Integer(2) names CODE and Variant(Integer(0)) names ID, so numeric designators are field indexes
// from 0. An empty flag list makes every field ascending.
TEST_F(DataSetSort, DesignatorsOfEveryKindNameTheirField) {
    DS1->Open();
    DS1->DoSortEx({Integer(2), DS1->FieldByName("NAME"), Variant(Integer(0)), Variant("AMOUNT")}, {});
    EXPECT_EQ(OrderRows(*DS1), (Rows{{"CODE", true}, {"NAME", true}, {"ID", true}, {"AMOUNT", true}}));
    // ID is unique, so the server's CODE, NAME, ID order already fixes every row, and AMOUNT does
    // not need to appear.
    EXPECT_EQ(RowTexts(*DS1, {"ID"}), ServerRowTexts(*Db, "select ID from T10K order by CODE, NAME, ID"));
}

TEST_F(DataSetSort, CompareHandlerGivesTheOrder) {
    TBySeven bySeven;
    DS1->OnCompareFieldValues = TCompareFieldValues(&bySeven, &TBySeven::Compare);
    DS1->Open();
    DS1->DoSortEx({"CODE"}, {true});
    std::vector<int> keys;
    // A null becomes -1, below every remainder from 0 to 6, so is_sorted also checks that the
    // nulls come first.
    for (const std::string& t : vtest::ColumnTexts(*DS1, "CODE")) keys.push_back(t == "<null>" ? -1 : std::stoi(t) % 7);
    EXPECT_EQ(keys.size(), 10000u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(keys.front(), -1); // nulls never reach the handler and come first
}

TEST_F(DataSetSort, HandlerThatNeverSaysEqualStillEnds) {
    // With nulls among the values and a descending order, scans that trusted the handler would run past the
    // records; both sorts stop at the ends of their range.
    TBySeven handler;
    // Six hundred rows keep the sorts with the broken handler short.
    DS1->SelectSQL().SetText("select * from T10K where ID <= 600 order by ID");
    DS1->OnCompareFieldValues = TCompareFieldValues(&handler, &TBySeven::NeverEqual);
    DS1->Open();
    // Two orders are tried, CODE alone and then CODE with ID, both descending.
    for (const Rows& order : {Rows{{"CODE", false}}, Rows{{"CODE", false}, {"ID", false}}}) {
        std::vector<TSortDesignator> fields;
        std::vector<bool> flags;
        for (const auto& [name, asc] : order) {
            fields.emplace_back(name);
            flags.push_back(asc);
        }
        DS1->DoSortEx(fields, flags);
        EXPECT_EQ(OrderRows(*DS1), order);
        std::vector<int> ids;
        for (const std::string& t : vtest::ColumnTexts(*DS1, "ID")) ids.push_back(std::stoi(t));
        // Sorting the IDs and comparing them with 1 to 600 checks that no record was lost or
        // repeated, whatever order the broken handler produced.
        std::sort(ids.begin(), ids.end());
        std::vector<int> all(600);
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(ids, all); // every record once
    }
}

TEST_F(DataSetSort, CalculatedFieldSortsByItsComputedValue) {
    DS1->SelectSQL().SetText("select * from T10K where ID <= 300 order by ID");
    // Once persistent fields are created, only ID, CODE and NEGATED exist, so only ID is read back
    // below.
    NewField<TDACIntegerField>(*DS1, "ID");
    NewField<TDACIntegerField>(*DS1, "CODE");
    NewField<TDACIntegerField>(*DS1, "NEGATED", plat::fkCalculated);
    DS1->OnCalcFields = plat::TDataSetNotifyEvent::Function(
        [](plat::TDataSet* D) { D->FieldByName("NEGATED")->SetAsInteger(-D->FieldByName("ID")->AsInteger()); });
    DS1->Open();
    // NEGATED is -ID, so ascending by NEGATED must give IDs from high to low, as the server's ID
    // desc does.
    DS1->DoSortEx({"NEGATED"}, {true});
    EXPECT_EQ(RowTexts(*DS1, {"ID"}), ServerRowTexts(*Db, "select ID from T10K where ID <= 300 order by ID desc"));
}

TEST_F(DataSetSort, CurrentRecordStaysCurrentAndOnlyIndexEntriesMove) {
    DS1->Open();
    DS1->FetchAll();
    // Each ID is mapped to the address of its record's fixed part before the sort. FetchAll first
    // means every record is in the cache.
    std::map<int, const char*> addressOfId;
    for (DS1->First(); !DS1->Eof(); DS1->Next())
        addressOfId[DS1->FieldByName("ID")->AsInteger()] = TDACDataSetTestAccess::Address(*DS1, DS1->RecNo());
    DS1->SetRecNo(5000);
    ASSERT_EQ(DS1->FieldByName("ID")->AsInteger(), 5000);
    const std::string name = DS1->FieldByName("NAME")->AsString();
    DS1->DoSortEx({"NAME", "ID"}, {false, true});
    EXPECT_EQ(DS1->FieldByName("ID")->AsInteger(), 5000);
    // The record's new number is 1 plus the count of records sorted before it under NAME
    // descending, ID ascending. Those are the rows with a greater name, and the rows with the same
    // name and a smaller ID.
    EXPECT_EQ(DS1->RecNo(), 1 + ServerInt("select count(*) from T10K where NAME > '" + name + "' or (NAME = '" + name +
                                          "' and ID < 5000)"));
    int checked = 0;
    // Every record must still sit at the address it had before the sort, which shows that only
    // index entries moved.
    for (DS1->First(); !DS1->Eof(); DS1->Next(), ++checked)
        ASSERT_EQ(TDACDataSetTestAccess::Address(*DS1, DS1->RecNo()), addressOfId[DS1->FieldByName("ID")->AsInteger()]);
    EXPECT_EQ(checked, 10000);
}

TEST_F(DataSetSort, NoneOrOneRecordSetsTheOrderAndMovesNothing) {
    for (const char* sql : {"select * from TEMPTY order by ID", "select * from T10K where ID = 5 order by ID"}) {
        SCOPED_TRACE(sql);
        TDACDataSet& ds = OtherDataSet(sql, "DS2");
        ds.Open();
        ds.DoSortEx({"NAME"}, {false});
        EXPECT_EQ(OrderRows(ds), (Rows{{"NAME", false}}));
        EXPECT_EQ(ds.OrderFieldNames(), "NAME");
        // Neither an empty result nor a single record builds an index map, yet the order is still
        // recorded.
        EXPECT_FALSE(TDACDataSetTestAccess::IndexMapMade(ds));
        EXPECT_EQ(ds.IsEmpty() ? -1 : ds.FieldByName("ID")->AsInteger(),
                  std::string(sql).find("TEMPTY") != std::string::npos ? -1 : 5);
        // The dataset from OtherDataSet is deleted here by the test.
        delete &ds;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Refusals

TEST_F(DataSetSort, BadDesignatorChangesNothing) {
    // Its CODE field is the designator from another dataset in the fifth case.
    TDACDataSet& other = OtherDataSet("select * from T10K order by ID", "DS2");
    other.Open();
    // Each message names the index of the first bad designator. The integer 4 is out of range
    // because the fields have indexes 0 to 3.
    const struct {
        std::vector<TSortDesignator> fields;
        const char* message;
    } cases[] = {
        {{"NAME", Variant(true)}, "Can't sort. Invalid parameter: Fields[1]"},
        {{"NO_SUCH_FIELD"}, "Can't sort. Invalid parameter: Fields[0]"},
        {{"NAME", "CODE", Integer(4)}, "Can't sort. Invalid parameter: Fields[2]"},
        {{Integer(-1)}, "Can't sort. Invalid parameter: Fields[0]"},
        {{"NAME", other.FieldByName("CODE")}, "Can't sort. Invalid parameter: Fields[1]"},
        {{Variant(2.5)}, "Can't sort. Invalid parameter: Fields[0]"},
    };
    DS1->SetSQLScreenCursor(-11);
    DS1->Open();
    DS1->SetRecNo(40);
    // Read after Open, so each refused sort must hand back the screen cursor it found.
    const plat::SmallInt screen = plat::ScreenCursor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            // Three flags are always passed, so the flag count is never what fails.
            DS1->DoSortEx(c.fields, {true, true, true});
            ADD_FAILURE() << "no exception";
        } catch (const plat::Exception& e) {
            EXPECT_EQ(e.Message, c.message);
        }
        // After each refusal, the order from the ORDER BY, the enabled controls, the absence of an
        // index map and record 40 must all be as before.
        EXPECT_EQ(OrderRows(*DS1), (Rows{{"ID", true}}));
        EXPECT_FALSE(DS1->LocalSorted());
        EXPECT_FALSE(DS1->ControlsDisabled());
        EXPECT_EQ(plat::ScreenCursor(), screen);
        EXPECT_FALSE(TDACDataSetTestAccess::IndexMapMade(*DS1));
        EXPECT_EQ(DS1->RecNo(), 40);
        EXPECT_EQ(DS1->FieldByName("ID")->AsInteger(), 40);
    }
}

TEST_F(DataSetSort, ClosedDataSetIsRefused) {
    try {
        DS1->DoSortEx({"NAME"}, {true});
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        // The exception text for a closed dataset is compared byte for byte, spaces included.
        EXPECT_STREQ(e.what(), "Can't  do local sorting  because Form1.DS1 dataset closed.");
    }
    EXPECT_TRUE(DS1->OrderFields().IsEmpty() || DS1->OrderFields().IsNull());
}

// ---------------------------------------------------------------------------------------------------------
// Order information at open

TEST_F(DataSetSort, OrderInformationOfTheOrderBy) {
    // ORDER BY items that are expressions give no order information. A number is a position in the
    // select list, so 3 names CODE and 4 names AMOUNT. An alias such as KEY is reported by its
    // alias. With no ORDER BY at all, OrderFields is null.
    const struct {
        const char* sql;
        Rows rows;
    } cases[] = {
        {"select * from T10K T order by T.NAME desc, 3", {{"NAME", false}, {"CODE", true}}},
        {"select * from T10K T order by upper(NAME)", {}},
        {"select * from T10K T order by CODE * -1", {}},
        {"select * from T10K T order by T.NAME nulls last", {{"NAME", true}}},
        {"select * from T10K order by \"CODE\" descending, T10K.ID", {{"CODE", false}, {"ID", true}}},
        {"select ID, NAME as KEY from T10K order by KEY desc, 1", {{"KEY", false}, {"ID", true}}},
        {"select * from T10K T order by 4 desc", {{"AMOUNT", false}}},
        {"select * from T10K T", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        DS1->Close();
        DS1->SelectSQL().SetText(c.sql);
        DS1->Open();
        EXPECT_EQ(OrderRows(*DS1), c.rows);
        if (c.rows.empty()) {
            EXPECT_TRUE(DS1->OrderFields().IsNull());
        }
        EXPECT_FALSE(DS1->LocalSorted());
    }
    // Ordered by an expression of CODE, the rows are not in CODE's order: a lookup must not search them binary.
    DS1->Close();
    DS1->SelectSQL().SetText("select * from T10K T where CODE is not null order by CODE * -1");
    DS1->Open();
    DS1->FetchAll();
    const std::string code = vtest::ServerText(*Db, "select max(CODE) from T10K");
    // The rows run from high CODE to low, so a binary search that assumed CODE order could miss
    // the maximum that a row-by-row lookup finds.
    EXPECT_EQ(DS1->Lookup("CODE", Variant(std::stoi(code)), "CODE").AsString(), code);
    DS1->Close();
    DS1->SelectSQL().SetText("select * from T10K T order by T.NAME desc, 3");
    DS1->Open();
    EXPECT_EQ(DS1->OrderFieldNames(), "NAME;CODE");
    // OrderFieldInfo counts from 1. FieldIndex counts fields from 0, and Position is the number
    // written in the ORDER BY.
    const TOrderFieldInfo second = DS1->OrderFieldInfo(2);
    EXPECT_EQ(second.Name, "CODE");
    EXPECT_EQ(second.FieldIndex, 2);
    EXPECT_EQ(second.Position, 3);
    EXPECT_TRUE(second.Ascending);
    // Indexes 0 and -1 are below the range and 3 is past the two order fields. Each gives the
    // default entry: "Unknown", -1, -1, ascending.
    for (Integer i : {0, 3, -1}) {
        const TOrderFieldInfo out = DS1->OrderFieldInfo(i);
        EXPECT_EQ(out.Name, "Unknown");
        EXPECT_EQ(out.FieldIndex, -1);
        EXPECT_EQ(out.Position, -1);
        EXPECT_TRUE(out.Ascending);
    }
    // Without psGetOrderInfo nothing is read.
    DS1->Close();
    // The options are copied, changed and set back, and the change takes effect at the next Open.
    auto prepare = DS1->PrepareOptions();
    prepare.Exclude(psGetOrderInfo);
    DS1->SetPrepareOptions(prepare);
    DS1->Open();
    EXPECT_EQ(DS1->OrderFieldsCount(), 0);
    EXPECT_EQ(DS1->OrderFieldNames(), "");
}

TEST_F(DataSetSort, PersistentSortingAppliesTheLocalOrderAgainAfterReopening) {
    for (bool persistent : {true, false}) {
        SCOPED_TRACE(persistent);
        auto options = DS1->Options();
        if (persistent)
            options.Include(poPersistentSorting);
        else
            options.Exclude(poPersistentSorting);
        DS1->SetOptions(options);
        DS1->Open();
        DS1->DoSortEx({"CODE"}, {true});
        // Record 300 is made current before closing, to show that reopening starts at record 1
        // either way.
        DS1->SetRecNo(300);
        DS1->Close();
        DS1->Open();
        EXPECT_EQ(DS1->RecNo(), 1);
        if (persistent) {
            EXPECT_EQ(OrderRows(*DS1), (Rows{{"CODE", true}}));
            EXPECT_TRUE(DS1->LocalSorted());
            // Sorted ascending by CODE, the first record is one with a null CODE.
            EXPECT_TRUE(DS1->FieldByName("CODE")->IsNull());
            EXPECT_EQ(RowTexts(*DS1, {"CODE"}), ServerRowTexts(*Db, "select CODE from T10K order by CODE"));
        } else {
            EXPECT_EQ(OrderRows(*DS1), (Rows{{"ID", true}}));
            EXPECT_FALSE(DS1->LocalSorted());
            // Without persistent sorting the server's ID order returns, so the first record has ID
            // 1.
            EXPECT_EQ(DS1->FieldByName("ID")->AsInteger(), 1);
        }
        DS1->Close();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Keeping the order

class DataSetResort : public vtest::NavigationTest {
protected:
    // DS1 sorted by NAME descending, kept sorted, ten rows on the link.
    void OpenSorted(TDACCustomDataSet& D, bool Keep = true) {
        auto options = D.Options();
        if (Keep) options.Include(poKeepSorting);
        D.SetOptions(options);
        D.Open();
        // The sort comes after Open because sorting a closed dataset is refused.
        D.DoSortEx({"NAME"}, {false});
    }
    // DS2, over the same select as DS1, owned by Form1, closed.
    TWatchedDataSet* NewWatched() {
        // Form1 owns the dataset, so the tests never delete it.
        auto* ds = new TWatchedDataSet(Form1.get());
        ds->SetName("DS2");
        ds->SetDatabase(Db);
        ds->SetTransaction(Tr);
        ds->SelectSQL().SetText(vtest::kT10KSelect);
        return ds;
    }
};

TEST_F(DataSetResort, ChangedRecordMovesBetweenItsNewNeighboursOnItsRow) {
    const struct {
        const char* where; // where the record starts
        Integer recNo;
        Integer row;
        const char* name;
        Integer rowAfter;
    } cases[] = {
        {"first", 1, 0, "Miller-50", 0},      // steps over itself at Low
        {"row 4", 5, 4, "Jones-7", 4},        // in the middle
        {"row 4, to the top", 5, 4, "ЯЯ", 0}, // above every name: the first row, whatever the ring
        {"row 4, to the end", 5, 4, "A", 4},  // below every name, before the nulls
        {"row 4, a duplicate", 5, 4, "Smith", 4},
        {"last", 10000, 9, "Brown-3", 9},      // steps over itself at High
        {"last named", 9897, 9, "Adams-2", 9}, // the last record with a name, its neighbours the nulls
    };
    // A ring of ten buffer rows, so the active row of each case is predictable.
    Link->SetBufferCount(10);
    OpenSorted(*DS1);
    // The cases run one after another on the same open dataset, so each starts from the order the
    // previous case left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        DS1->First();
        if (c.recNo == 10000)
            DS1->Last();
        else
            DS1->MoveBy(c.recNo - 1);
        ASSERT_EQ(DS1->RecNo(), c.recNo);
        ASSERT_EQ(DS1->ActiveRecord(), c.row);
        const int id = DS1->FieldByName("ID")->AsInteger();
        // Writes the new name and keeps the old version, as a post would.
        TDACDataSetTestAccess::Rewrite(*DS1, "NAME", Variant(c.name));
        EXPECT_EQ(DS1->FieldByName("NAME")->AsString(), c.name);
        EXPECT_TRUE(DS1->NeedResort());
        // ResortRecord moves the record among its new neighbours while the same record stays
        // current.
        DS1->ResortRecord();
        EXPECT_EQ(DS1->FieldByName("ID")->AsInteger(), id);
        EXPECT_EQ(DS1->FieldByName("NAME")->AsString(), c.name);
        EXPECT_EQ(DS1->ActiveRecord(), c.rowAfter);
        EXPECT_TRUE(TDACDataSetTestAccess::SkipResync(*DS1));
        EXPECT_EQ(TDACDataSetTestAccess::ResortRecNo(*DS1), -1);
        EXPECT_EQ(OrderRows(*DS1), (Rows{{"NAME", false}}));
        // This Resync is the one ResortRecord marked to be skipped. NamesDescending then walks
        // every record to check the whole order.
        DS1->Resync({}); // the post's own, skipped
        EXPECT_TRUE(NamesDescending(*DS1));
    }
}

TEST_F(DataSetResort, UnchangedValueNeedsNoResort) {
    OpenSorted(*DS1);
    DS1->SetRecNo(77);
    // An empty Variant saves the old version and writes nothing, so old and new match.
    TDACDataSetTestAccess::Rewrite(*DS1, "NAME", Variant());
    EXPECT_FALSE(DS1->NeedResort());
    // A change to null is a change.
    ASSERT_FALSE(DS1->FieldByName("NAME")->IsNull());
    // The name was not null before, so setting it to null changes the value and needs a resort.
    TDACDataSetTestAccess::Rewrite(*DS1, "NAME", Variant::Null());
    EXPECT_TRUE(DS1->FieldByName("NAME")->IsNull());
    EXPECT_TRUE(DS1->NeedResort());
}

TEST_F(DataSetResort, NextResyncIsSkippedOnce) {
    Link->SetBufferCount(10);
    OpenSorted(*DS1);
    DS1->SetRecNo(20);
    TDACDataSetTestAccess::Rewrite(*DS1, "NAME", Variant("Miller-1"));
    DS1->ResortRecord();
    ASSERT_TRUE(TDACDataSetTestAccess::SkipResync(*DS1));
    // The link's record is cleared so the test can see whether a Resync reaches it.
    Link->ClearRecord();
    // The first Resync after ResortRecord is skipped and leaves the link's record empty. The
    // second one reaches the link.
    DS1->Resync({});
    EXPECT_TRUE(Link->Record().empty());
    EXPECT_FALSE(TDACDataSetTestAccess::SkipResync(*DS1));
    DS1->Resync({});
    EXPECT_FALSE(Link->Record().empty());
}

TEST_F(DataSetResort, WithoutKeepSortingTheOrderIsForgotten) {
    TWatchedDataSet* ds = NewWatched();
    OpenSorted(*ds, false);
    ds->SetRecNo(10);
    const int id = ds->FieldByName("ID")->AsInteger();
    TDACDataSetTestAccess::Rewrite(*ds, "NAME", Variant("A"));
    // Without poKeepSorting, NeedResort is false even for a changed order field.
    EXPECT_FALSE(ds->NeedResort());
    ds->ResortRecord();
    // ResortRecord then drops the order, and the record keeps its number and is never moved.
    EXPECT_TRUE(ds->OrderFields().IsNull());
    EXPECT_EQ(ds->RecNo(), 10);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id);
    EXPECT_TRUE(ds->FilteredWhileMoving.empty());
    // A lookup by the former order field now reads record after record.
    const std::string last =
        vtest::ServerText(*Db, "select first 1 NAME from T10K where NAME is not null order by NAME");
    ds->Reads = 0;
    EXPECT_FALSE(ds->Lookup("NAME", Variant(last), "ID").IsNull());
    // More than 1000 reads shows the lookup scans record by record instead of searching by the
    // dropped order.
    EXPECT_GT(ds->Reads, 1000);
}

TEST_F(DataSetResort, FilterIsOffWhileTheRecordMoves) {
    TWatchedDataSet* ds = NewWatched();
    ds->SetFilterText("CODE > 100");
    ds->SetFiltered(true);
    OpenSorted(*ds);
    // Thirty records on, under the filter CODE > 100.
    ds->SetRecNo(ds->RecNo() + 30);
    TDACDataSetTestAccess::Rewrite(*ds, "NAME", Variant("Jones-1"));
    ds->ResortRecord();
    // MoveRecord ran exactly once and saw the filter off. Afterwards the filter is back on and the
    // visible records are still in order.
    EXPECT_EQ(ds->FilteredWhileMoving, std::vector<bool>{false});
    EXPECT_TRUE(ds->Filtered());
    EXPECT_TRUE(NamesDescending(*ds));
}

TEST_F(DataSetResort, ActiveRowComesBackAtTheEdgesOfTheRing) {
    int scrolls = 0;
    DS1->AfterScroll = plat::TDataSetNotifyEvent::Function([&](plat::TDataSet*) { ++scrolls; });
    Link->SetBufferCount(10);
    DS1->Open();
    // From record 1, MoveBy(600) reaches record 601 on the last row of the ten-row ring.
    DS1->MoveBy(600); // on the last row of the ring
    ASSERT_EQ(DS1->ActiveRecord(), 9);
    const struct {
        Integer row;
        Integer expected;
    } cases[] = {{0, 0}, {9, 9}, {4, 4}, {0, 0}, {4, 4}, {9, 9}};
    scrolls = 0;
    for (const auto& c : cases) {
        // Only the row changes. The record number stays 601, and the scroll counter shows that
        // AfterScroll never fires.
        TDACDataSetTestAccess::RestoreActiveRow(*DS1, c.row);
        EXPECT_EQ(DS1->ActiveRecord(), c.expected);
        EXPECT_EQ(DS1->RecNo(), 601);
    }
    EXPECT_EQ(scrolls, 0);
    // Near the start of the data the record cannot go lower than its number allows.
    DS1->First();
    TDACDataSetTestAccess::RestoreActiveRow(*DS1, 9);
    // Record 1 has no records before it, so row 9 falls back to row 0.
    EXPECT_EQ(DS1->ActiveRecord(), 0);
    EXPECT_EQ(DS1->RecNo(), 1);
    DS1->SetRecNo(3);
    // Record 3 has only two records before it, so it cannot reach row 9. Only the record number is
    // checked.
    TDACDataSetTestAccess::RestoreActiveRow(*DS1, 9);
    EXPECT_EQ(DS1->RecNo(), 3);
}

} // namespace
