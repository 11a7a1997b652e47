// The master-detail link on the editing database: ORDERS following CUSTOMERS by parameter name, closing with the
// master, waiting for the master to stop scrolling (on a fake clock), settling a pending scroll before Edit, a
// re-open that fails, and which master values count as changed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "platform/db/data_source.h"
#include "platform/hostui.h"
#include "platform/system.h"
#include "tests/dataaccess/datasets/EditingFixture.h"

namespace {

using plat::Variant;
using varenta::TDACDataSet;

// The editing database with a fake clock and a host whose exception hook records what timers let through.
class MasterDetail : public vtest::EditingTest {
protected:
    void SetUp() override {
        vtest::EditingTest::SetUp();
        savedHooks_ = plat::GetHostHooks();
        plat::THostHooks hooks;
        hooks.HandleException = [this](const std::exception& E) { Handled.push_back(E.what()); };
        plat::SetHostHooks(hooks);
        plat::SetClock(&Clock);
    }
    void TearDown() override {
        vtest::EditingTest::TearDown();
        plat::SetClock(nullptr);
        plat::SetHostHooks(savedHooks_);
    }

    // Moves the fake clock on and pumps once.
    void Wait(plat::UInt64 Ms) {
        Clock.Advance(Ms);
        plat::ProcessMessages();
    }

    // The master over CUSTOMERS 1-9 in ID order, open, with its data source.
    TDACDataSet& OpenMaster(const std::string& Name = "Master") {
        TDACDataSet& m = EditingDataSet("select ID, NAME, CITY from CUSTOMERS order by ID", Name);
        m.Open();
        auto* source = new plat::TDataSource(Form1.get());
        source->SetDataSet(&m);
        Sources[&m] = source;
        return m;
    }

    // A detail of Master with the select text, linked, closed; its opens are counted in Opens[name].
    TDACDataSet& NewDetail(TDACDataSet& Master, const std::string& Select, const std::string& Name = "DS1",
                           varenta::TDetailConditions Conditions = {}) {
        TDACDataSet& d = EditingDataSet(Select, Name);
        d.SetDetailConditions(Conditions);
        d.AfterOpen = plat::TDataSetNotifyEvent::Function([this, Name](plat::TDataSet*) { ++Opens[Name]; });
        d.SetDataSource(Sources.at(&Master));
        return d;
    }

    // The detail's order IDs, in order, the cursor left on the first.
    static std::vector<std::string> Ids(TDACDataSet& Detail) {
        auto ids = vtest::ColumnTexts(Detail, "ID");
        Detail.First();
        return ids;
    }

    plat::TFakeClock Clock{1000};
    std::vector<std::string> Handled;
    std::map<std::string, int> Opens;
    std::map<plat::TDataSet*, plat::TDataSource*> Sources;

private:
    plat::THostHooks savedHooks_;
};

const std::vector<std::string> kOrdersOf1{"10", "11"};
const std::vector<std::string> kOrdersOf2{"12", "13"};
const std::vector<std::string> kNone{};

TEST_F(MasterDetail, FollowsTheMastersIdOnEveryScrollByPrefixedOrPlainName) {
    int n = 0;
    for (const char* param : {":MAS_ID", ":mas_ID", ":ID"}) {
        SCOPED_TRACE(param);
        const std::string suffix = std::to_string(++n);
        TDACDataSet& master = OpenMaster("Master" + suffix);
        TDACDataSet& detail =
            NewDetail(master, std::string("select * from ORDERS where CUSTOMER_ID = ") + param + " order by ID",
                      "Detail" + suffix);
        detail.Open();
        EXPECT_EQ(Ids(detail), kOrdersOf1);
        master.Next();
        EXPECT_EQ(Ids(detail), kOrdersOf2);
        master.Next();
        EXPECT_EQ(Ids(detail), kNone);
        master.First();
        EXPECT_EQ(Ids(detail), kOrdersOf1);
        EXPECT_EQ(Opens[detail.Name()], 4);
        master.Close();
        detail.Close();
    }
}

TEST_F(MasterDetail, ClosingWithTheMasterAndStayingClosed) {
    const std::string select = "select * from ORDERS where CUSTOMER_ID = :MAS_ID order by ID";
    TDACDataSet& master = OpenMaster();
    TDACDataSet& plain = NewDetail(master, select, "Plain");
    TDACDataSet& ignoring = NewDetail(master, select, "Ignoring", {varenta::dcIgnoreMasterClose});
    TDACDataSet& closed = NewDetail(master, select, "Closed");
    TDACDataSet& forced = NewDetail(master, select, "Forced", {varenta::dcForceOpen});
    plain.Open();
    ignoring.Open();

    // A closed detail stays closed when the master moves, unless it is forced open.
    master.Next();
    EXPECT_FALSE(closed.Active());
    ASSERT_TRUE(forced.Active());
    EXPECT_EQ(Ids(forced), kOrdersOf2);

    master.Close();
    EXPECT_FALSE(plain.Active());
    EXPECT_FALSE(forced.Active());
    ASSERT_TRUE(ignoring.Active());
    EXPECT_EQ(Ids(ignoring), kOrdersOf2);

    // The master opening again re-opens the details that follow it, on its first record.
    master.Open();
    EXPECT_FALSE(plain.Active());
    EXPECT_EQ(Ids(ignoring), kOrdersOf1);
    ASSERT_TRUE(forced.Active());
    EXPECT_EQ(Ids(forced), kOrdersOf1);
}

TEST_F(MasterDetail, TenScrollsWithinTheIntervalReopenTheDetailOnce) {
    TDACDataSet& master = OpenMaster();
    TDACDataSet& detail = NewDetail(master, "select * from ORDERS where CUSTOMER_ID = :MAS_ID order by ID", "DS1",
                                    {varenta::dcWaitEndMasterScroll});
    EXPECT_TRUE(detail.DetailConditions().Contains(varenta::dcWaitEndMasterScroll));
    detail.Open();
    Opens.clear();
    for (int recNo : {2, 3, 4, 5, 6, 7, 8, 9, 3, 2}) {
        master.SetRecNo(recNo);
        Wait(20);
    }
    EXPECT_EQ(Opens["DS1"], 0);
    EXPECT_EQ(Ids(detail), kOrdersOf1);
    // The clock reaches 300 ms after the last scroll (20 of them passed in the loop).
    Wait(279);
    EXPECT_EQ(Opens["DS1"], 0);
    Wait(1);
    EXPECT_EQ(Opens["DS1"], 1);
    EXPECT_EQ(Ids(detail), kOrdersOf2);
    Wait(1000);
    EXPECT_EQ(Opens["DS1"], 1);

    // Without the condition the timer goes and the detail follows at once.
    detail.SetDetailConditions({});
    EXPECT_FALSE(detail.DetailConditions().Contains(varenta::dcWaitEndMasterScroll));
    master.SetRecNo(1);
    EXPECT_EQ(Ids(detail), kOrdersOf1);
    EXPECT_TRUE(Handled.empty());
}

TEST_F(MasterDetail, EditSettlesAPendingMasterScrollFirst) {
    const varenta::TDetailConditions waiting{varenta::dcWaitEndMasterScroll};
    TDACDataSet& top = OpenMaster("Top");
    TDACDataSet& middle =
        NewDetail(top, "select * from ORDERS where CUSTOMER_ID = :MAS_ID order by ID", "Middle", waiting);
    middle.UpdateSQL().SetText("update ORDERS set ITEM = :ITEM where ID = :OLD_ID");
    middle.Open();
    auto* middleSource = new plat::TDataSource(Form1.get());
    middleSource->SetDataSet(&middle);
    Sources[&middle] = middleSource;
    TDACDataSet& bottom = NewDetail(middle, "select * from ORDERS where ID = :MAS_ID", "Bottom", waiting);
    bottom.UpdateSQL().SetText("update ORDERS set ITEM = :ITEM where ID = :OLD_ID");
    bottom.Open();
    EXPECT_EQ(Ids(bottom), std::vector<std::string>{"10"});

    // The lower pair's scroll is pending, then the upper pair's.
    middle.Next();
    top.Next();
    EXPECT_EQ(Ids(middle), kOrdersOf1);
    bottom.Edit();
    EXPECT_EQ(bottom.State(), plat::dsEdit);
    EXPECT_EQ(bottom.FieldByName("ID")->AsString(), "12");
    EXPECT_EQ(middle.FieldByName("ID")->AsString(), "12");
    bottom.Cancel();

    // One pair: the detail re-opens on the master's new record before it edits.
    top.Next();
    middle.Edit();
    EXPECT_EQ(middle.State(), plat::dsEdit);
    EXPECT_EQ(Ids(middle), kNone);
    middle.Cancel();
    // Delete settles too, before it finds it may not delete (no DeleteSQL: the silent abort).
    top.First();
    Wait(300);
    ASSERT_EQ(Ids(middle), kOrdersOf1);
    top.Next();
    EXPECT_THROW(middle.Delete(), plat::EAbort);
    EXPECT_EQ(Ids(middle), kOrdersOf2);
    // Nothing was left pending.
    const int opens = Opens["Middle"];
    Wait(1000);
    EXPECT_EQ(Opens["Middle"], opens);
    EXPECT_TRUE(Handled.empty());
}

TEST_F(MasterDetail, AFailedReopenLeavesControlsEnabledAndTheNextScrollTriesAgain) {
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "timer" : "at once");
        Handled.clear();
        TDACDataSet& master = OpenMaster(wait ? "MasterT" : "Master");
        varenta::TDetailConditions conditions;
        if (wait) conditions.Include(varenta::dcWaitEndMasterScroll);
        const std::string name = wait ? "DetailT" : "Detail";
        TDACDataSet& detail =
            NewDetail(master, "select * from ORDERS where CUSTOMER_ID = :ID order by ID", name, conditions);
        detail.Open();
        bool fail = true;
        detail.BeforeOpen = plat::TDataSetNotifyEvent::Function([&fail](plat::TDataSet*) {
            if (fail) throw plat::Exception("no detail now");
        });
        if (wait) {
            master.Next();
            Wait(300);
            ASSERT_EQ(Handled.size(), 1u);
            EXPECT_EQ(Handled[0], "no detail now");
            // The timer stopped: no second attempt without a move.
            Wait(1000);
            EXPECT_EQ(Handled.size(), 1u);
        } else {
            EXPECT_THROW(master.Next(), plat::Exception);
        }
        EXPECT_FALSE(detail.Active());
        EXPECT_FALSE(detail.ControlsDisabled());
        fail = false;
        master.Next();
        if (wait) Wait(300);
        ASSERT_TRUE(detail.Active());
        EXPECT_EQ(Ids(detail), kNone);
        master.First();
        if (wait) Wait(300);
        EXPECT_EQ(Ids(detail), kOrdersOf1);
    }
}

// Each master field against a detail parameter of its name: the master's own value is no change, another value
// or a null on one side is. BIGINT comes as a BCD of Size 0, NUMERIC(18,2) as one of Size 2, NUMERIC(9,2) as a
// float (the dataset makes no large-integer field).
TEST_F(MasterDetail, MasterValuesChangedByFieldType) {
    TDACDataSet& master = EditingDataSet(
        "select cast('it''s \"x\"' as varchar(10)) S, cast(-3 as smallint) SI, 7 I, true B,"
        " cast(1.5 as double precision) F, cast(12.34 as numeric(9,2)) N9, cast(9000000000 as bigint) L,"
        " cast(-12.34 as numeric(18,2)) N18, date '2026-12-15' D, cast(null as integer) Z from RDB$DATABASE",
        "Master");
    master.Open();
    auto* source = new plat::TDataSource(Form1.get());
    source->SetDataSet(&master);
    Sources[&master] = source;

    struct Case {
        TDACDataSet* Master;
        const char* Field;
        plat::TFieldType Type;
        plat::Integer Size;
        Variant Other;
    };
    const std::vector<Case> cases{
        {&master, "S", plat::ftString, 40, Variant("it's \"y\"")},
        {&master, "SI", plat::ftSmallint, 0, Variant(-4)},
        {&master, "I", plat::ftInteger, 0, Variant(8)},
        {&master, "B", plat::ftBoolean, 0, Variant(false)},
        {&master, "F", plat::ftFloat, 0, Variant(1.25)},
        {&master, "N9", plat::ftFloat, 0, Variant(12.35)},
        {&master, "L", plat::ftBCD, 0, Variant(plat::Int64{9000000001})},
        {&master, "N18", plat::ftBCD, 2, Variant(-12.35)},
        {&master, "D", plat::ftDate, 0, Variant(plat::TDateTime(40000.0))},
    };
    for (const Case& c : cases) {
        TDACDataSet& detail = NewDetail(*c.Master, "select 1 from RDB$DATABASE", std::string("D_") + c.Field);
        for (const std::string prefix : {"", "MAS_", "mas_"}) {
            SCOPED_TRACE(prefix + c.Field);
            plat::TField* field = c.Master->FieldByName(c.Field);
            EXPECT_EQ(field->DataType(), c.Type);
            EXPECT_EQ(field->Size(), c.Size);
            detail.SelectSQL().SetText("select 1 from RDB$DATABASE where 1 = :" + prefix + c.Field);
            varenta::TDACXSQLVAR& param = detail.QSelect()->Params().Vars(0);
            param.SetAsVariant(field->Value());
            EXPECT_FALSE(detail.MasterValuesChanged());
            param.SetAsVariant(c.Other);
            EXPECT_TRUE(detail.MasterValuesChanged());
            param.SetIsNull(true);
            EXPECT_TRUE(detail.MasterValuesChanged());
        }
    }
    TDACDataSet& detail = NewDetail(master, "select 1 from RDB$DATABASE where 1 = :Z");
    // A null field: a null parameter is no change, a value is.
    varenta::TDACXSQLVAR& z = detail.QSelect()->Params().Vars(0);
    z.SetIsNull(true);
    EXPECT_FALSE(detail.MasterValuesChanged());
    z.SetAsInteger(0);
    EXPECT_TRUE(detail.MasterValuesChanged());
    // A parameter no master field matches never counts, also when a field has its full name.
    detail.SelectSQL().SetText("select 1 from RDB$DATABASE where 1 = :MAS_NOPE and 2 = :OTHER and 3 = :MAS_S");
    detail.QSelect()->Params().Vars(0).SetAsInteger(1);
    detail.QSelect()->Params().Vars(1).SetAsInteger(1);
    detail.QSelect()->Params().Vars(2).SetAsString("it's \"x\"");
    EXPECT_FALSE(detail.MasterValuesChanged());
    // Without a master nothing counts.
    detail.SetDataSource(nullptr);
    detail.QSelect()->Params().Vars(2).SetAsString("other");
    EXPECT_FALSE(detail.MasterValuesChanged());
}

TEST_F(MasterDetail, AChangedMacroCountsWithEqualFieldValues) {
    TDACDataSet& master = OpenMaster();
    TDACDataSet& detail =
        NewDetail(master, "select * from ORDERS where CUSTOMER_ID = :MAS_ID and QTY >= @MINQTY%0 order by ID");
    detail.Open();
    EXPECT_EQ(Ids(detail), kOrdersOf1);
    EXPECT_FALSE(detail.MasterValuesChanged());
    detail.QSelect()->ParamByName("MINQTY").SetAsString("2");
    EXPECT_TRUE(detail.MasterValuesChanged());
    // The master's move re-opens the detail on the new text.
    master.Next();
    EXPECT_EQ(Ids(detail), kOrdersOf2);
    master.First();
    EXPECT_EQ(Ids(detail), std::vector<std::string>{"10"});
}

// Customer 6 gets two orders of its own; the second attachment changes its CITY while the detail deletes them.
TEST_F(MasterDetail, ADetailDeleteRereadsTheMasterOnlyWithForceMasterRefresh) {
    OtherExec("insert into ORDERS values (60, 6, 'it''s gone', 1)");
    OtherExec("insert into ORDERS values (61, 6, 'Käse', 1)");
    TDACDataSet& master = EditingDataSet("select ID, NAME, CITY from CUSTOMERS where ID = 6", "Master");
    master.RefreshSQL().SetText("select ID, NAME, CITY from CUSTOMERS where ID = :OLD_ID");
    master.Open();
    auto* source = new plat::TDataSource(Form1.get());
    source->SetDataSet(&master);
    Sources[&master] = source;
    TDACDataSet& detail = NewDetail(master, "select * from ORDERS where CUSTOMER_ID = :MAS_ID order by ID", "DS1",
                                    {varenta::dcForceMasterRefresh});
    detail.DeleteSQL().SetText("delete from ORDERS where ID = :OLD_ID");
    detail.Open();
    ASSERT_EQ(Ids(detail), (std::vector<std::string>{"60", "61"}));

    OtherExec("update CUSTOMERS set CITY = 'Bergen' where ID = 6");
    detail.Delete();
    EXPECT_EQ(master.FieldByName("CITY")->AsString(), "Bergen");
    EXPECT_EQ(Ids(detail), std::vector<std::string>{"61"});

    // Without the condition the master keeps what it read.
    detail.SetDetailConditions({});
    OtherExec("update CUSTOMERS set CITY = 'Tromsø' where ID = 6");
    detail.Delete();
    EXPECT_EQ(master.FieldByName("CITY")->AsString(), "Bergen");
    EXPECT_EQ(Ids(detail), kNone);

    Tr->Rollback();
    OtherExec("delete from ORDERS where ID in (60, 61)");
    OtherExec("update CUSTOMERS set CITY = 'Oslo' where ID = 6");
}

} // namespace
