// Data sources and links: the events they pass on, DisableControls, ring resizes, IsLinkedTo and destruction.
#include "platform/db/data_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/dataset.h"
#include "tests/support/mem_dataset.h"

namespace {

using namespace plat;
using vtest::TMemDataSet;
using vtest::TRecordingLink;
using Strings = std::vector<std::string>;

// Builds a dataset with an ID and a NAME column of rows 1..rows, a data source on it, and a link
// on the source. The dataset is left closed. The link keeps its default buffer count, which
// ASecondLinkGrowsTheRing expects to be one place.
struct Linked {
    explicit Linked(Integer rows = 10) {
        ds.AddColumn("ID", ftInteger);
        ds.AddColumn("NAME", ftString, 10);
        ds.AppendRows(rows);
        src.SetDataSet(&ds);
        link.SetDataSource(&src);
    }
    // Maps the active place in the ring to the ID stored there. at() throws rather than reading
    // past the ring if ActiveRecord lies outside it.
    Integer ActiveId() const { return ds.RingIds().at(static_cast<std::size_t>(ds.ActiveRecord())); }

    TMemDataSet ds;
    TDataSource src{nullptr};
    TRecordingLink link;
};

// Each case gets a fresh Linked and runs its setup. The link's record is then cleared, so only the
// notifications caused by the action are compared.
TEST(DataLinks, WhatALinkSeesPerOperation) {
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> setup, action;
        Strings record;
    };
    auto open = [](TMemDataSet& d) { d.Open(); };
    // The comma operator runs Open, Edit and the field write in that order, leaving the dataset in
    // edit with a modified record.
    auto edit = [](TMemDataSet& d) { d.Open(), d.Edit(), d.FieldByName("NAME")->SetAsString("x"); };
    const Strings changed{"DataSetChanged", "RecordChanged(null)"};
    const Case cases[] = {
        {"Open", [](TMemDataSet&) {}, open, {"ActiveChanged"}},
        {"Close", open, [](TMemDataSet& d) { d.Close(); }, {"ActiveChanged"}},
        // One place: every step shifts the whole ring, which is a change rather than a scroll.
        {"Next", open, [](TMemDataSet& d) { d.Next(); }, changed},
        {"Edit", open, [](TMemDataSet& d) { d.Edit(); }, {"RecordChanged(null)"}},
        {"field write",
         [](TMemDataSet& d) { d.Open(), d.Edit(); },
         [](TMemDataSet& d) { d.FieldByName("NAME")->SetAsString("y"); },
         {"RecordChanged(NAME)"}},
        {"Post", edit, [](TMemDataSet& d) { d.Post(); }, changed},
        {"Cancel", edit, [](TMemDataSet& d) { d.Cancel(); }, changed},
        {"Delete", open, [](TMemDataSet& d) { d.Delete(); }, changed},
        {"Refresh", open, [](TMemDataSet& d) { d.Refresh(); }, changed},
    };
    // SCOPED_TRACE puts the case name on any failure inside the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Linked l;
        c.setup(l.ds);
        l.link.ClearRecord();
        c.action(l.ds);
        EXPECT_EQ(l.link.Record(), c.record);
    }
}

// Two DisableControls need two EnableControls before the link hears anything, and a third
// EnableControls neither underflows the count nor notifies again. The dataset still logs its own
// events while controls are off. Each of the three Next calls gives deCheckBrowseMode and
// deDataSetChange, and re-enabling adds one more deDataSetChange. With one place, three Next calls
// from ID 1 end on ID 4.
TEST(DataLinks, DisableControlsBracket) {
    Linked l;
    l.ds.Open();
    l.link.ClearRecord();
    l.ds.ClearLog();
    l.ds.DisableControls();
    l.ds.DisableControls();
    for (int i = 0; i < 3; ++i) l.ds.Next();
    EXPECT_EQ(l.link.Record(), Strings{});
    l.ds.EnableControls();
    EXPECT_TRUE(l.ds.ControlsDisabled());
    l.ds.EnableControls();
    EXPECT_FALSE(l.ds.ControlsDisabled());
    EXPECT_EQ(l.link.Record(), (Strings{"DataSetChanged", "RecordChanged(null)"}));
    l.ds.EnableControls();
    EXPECT_FALSE(l.ds.ControlsDisabled());
    EXPECT_EQ(l.link.Record().size(), 2u);
    EXPECT_EQ(l.ds.Events(), (Strings{"deCheckBrowseMode", "deDataSetChange", "deCheckBrowseMode", "deDataSetChange",
                                      "deCheckBrowseMode", "deDataSetChange", "deDataSetChange"}));
    EXPECT_EQ(l.ActiveId(), 4);
}

// A close inside the bracket reaches the link as ActiveChanged. A close followed by an open
// reaches it as a layout change plus a data change instead. Either way the link's Active matches
// the dataset's afterwards.
TEST(DataLinks, CloseAndReopenInsideABracket) {
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> inside;
        Strings record;
    };
    const Case cases[] = {
        {"Close", [](TMemDataSet& d) { d.Close(); }, {"ActiveChanged"}},
        {"Close, Open",
         [](TMemDataSet& d) { d.Close(), d.Open(); },
         {"LayoutChanged", "DataSetChanged", "RecordChanged(null)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Linked l;
        l.ds.Open();
        l.link.ClearRecord();
        l.ds.DisableControls();
        c.inside(l.ds);
        EXPECT_EQ(l.link.Record(), Strings{});
        l.ds.EnableControls();
        EXPECT_EQ(l.link.Record(), c.record);
        EXPECT_EQ(l.link.Active(), l.ds.Active());
    }
}

// A second link asking for five places widens the ring from one to five while ID 4 stays active.
// Detaching it shrinks the ring back to one place holding ID 4. LiveBuffers is one more than
// BufferCount both times: 6 with five places, 2 with one.
TEST(DataLinks, ASecondLinkGrowsTheRing) {
    Linked l;
    l.ds.Open();
    l.ds.MoveBy(3);
    EXPECT_EQ(l.ds.BufferCount(), 1);
    TRecordingLink wide;
    wide.SetBufferCount(5);
    wide.SetDataSource(&l.src);
    EXPECT_EQ(l.ds.BufferCount(), 5);
    EXPECT_EQ(l.ds.BufferedRecordCount(), 5);
    EXPECT_EQ(l.ActiveId(), 4);
    EXPECT_EQ(l.ds.LiveBuffers(), 6);
    wide.SetDataSource(nullptr);
    EXPECT_EQ(l.ds.BufferCount(), 1);
    EXPECT_EQ(l.ds.RingIds(), std::vector<Integer>{4});
    EXPECT_EQ(l.ds.LiveBuffers(), 2);
}

// A link that asks for more places during an edit does not reshape the ring under the edited
// record. The growth to five places happens on Post, and the posted value is stored in row 4.
TEST(DataLinks, GrowingDuringAnEditWaitsForPost) {
    Linked l;
    l.ds.Open();
    l.ds.MoveBy(3);
    l.ds.Edit();
    l.ds.FieldByName("NAME")->SetAsString("edited");
    TRecordingLink wide;
    wide.SetBufferCount(5);
    wide.SetDataSource(&l.src);
    EXPECT_EQ(l.ds.BufferedRecordCount(), 1);
    EXPECT_EQ(l.ds.State(), dsEdit);
    EXPECT_EQ(l.ds.FieldByName("NAME")->AsString(), "edited");
    l.ds.Post();
    EXPECT_EQ(l.ds.BufferCount(), 5);
    EXPECT_EQ(l.ds.BufferedRecordCount(), 5);
    EXPECT_EQ(l.ActiveId(), 4);
    EXPECT_EQ(l.ds.RowValue(4, "NAME").AsString(), "edited");
    EXPECT_EQ(l.ds.LiveBuffers(), 6);
}

// A dataset whose master source is settable, to build chains and cycles.
class TDetailDataSet : public TMemDataSet {
public:
    // Closing runs here, before the base destructor. Virtual calls made while closing therefore
    // still reach this class's overrides.
    ~TDetailDataSet() override {
        Destroying();
        CloseOnDestroy();
    }
    // Null means no master. GetDataSource returns this pointer, so IsLinkedTo can walk from one
    // dataset to the source above it.
    TDataSource* master = nullptr;
    TDataSource* GetDataSource() const override { return master; }
};

// srcA is linked to its own dataset and, through a's master, to b. srcB does not reach a until b's
// master closes the cycle. The lookup for c must then end even though the chain loops. A source
// with no dataset links to nothing and reports dsInactive.
TEST(DataSources, IsLinkedToFollowsMastersAndStopsOnCycles) {
    TDetailDataSet a, b, c;
    TDataSource srcA(nullptr), srcB(nullptr);
    srcA.SetDataSet(&a);
    srcB.SetDataSet(&b);
    a.master = &srcB;
    EXPECT_TRUE(srcA.IsLinkedTo(&a));
    EXPECT_TRUE(srcA.IsLinkedTo(&b));
    EXPECT_FALSE(srcB.IsLinkedTo(&a));
    b.master = &srcA; // a cycle
    EXPECT_FALSE(srcA.IsLinkedTo(&c));
    EXPECT_TRUE(srcB.IsLinkedTo(&a));
    TDataSource empty(nullptr);
    EXPECT_FALSE(empty.IsLinkedTo(&a));
    EXPECT_EQ(empty.State(), dsInactive);
}

// The five objects are destroyed in every one of the 5! = 120 orders. After each step the link
// must be active exactly when the dataset and the source both exist and the dataset is open.
TEST(DataSources, DestroyingInEveryOrder) {
    // 0 dataset, 1 data source, 2 link, 3 lookup dataset, 4 persistent field.
    std::array<int, 5> order{0, 1, 2, 3, 4};
    int runs = 0;
    do {
        auto lookup = std::make_unique<TMemDataSet>();
        lookup->AddColumn("ID", ftInteger);
        lookup->AppendRows(3);
        lookup->Open();
        auto ds = std::make_unique<TMemDataSet>();
        ds->AddColumn("ID", ftInteger);
        ds->AppendRows(3);
        TField* id = vtest::AddField<TIntegerField>(*ds, "ID");
        auto* look = vtest::AddField<TIntegerField>(*ds, "L", fkLookup);
        look->SetLookupDataSet(lookup.get());
        look->SetKeyFields("ID");
        look->SetLookupKeyFields("ID");
        look->SetLookupResultField("ID");
        auto src = std::make_unique<TDataSource>(nullptr);
        src->SetDataSet(ds.get());
        auto link = std::make_unique<TRecordingLink>();
        link->SetBufferCount(3);
        link->SetDataSource(src.get());
        ds->Open();
        // The lookup field reads ID 1 of the first row from the lookup dataset, which proves the
        // lookup is wired before any destruction starts.
        ASSERT_EQ(look->AsInteger(), 1);
        bool fieldGone = false;
        for (int step : order) {
            switch (step) {
            case 0:
                ds.reset();
                // Freeing the dataset also frees its persistent field, so step 4 must not delete
                // id again.
                fieldGone = true; // the dataset frees its fields
                break;
            case 1:
                src.reset();
                break;
            case 2:
                link.reset();
                break;
            case 3:
                lookup.reset();
                // Scrolling after the lookup dataset is gone exercises the lookup field without
                // its dataset.
                if (ds) ds->Next();
                break;
            case 4:
                // Deleting the persistent field by hand must remove it from the dataset, which
                // then no longer finds ID.
                if (!fieldGone) delete id;
                fieldGone = true;
                if (ds) {
                    EXPECT_EQ(ds->FindField("ID"), nullptr);
                }
                break;
            }
            if (link) {
                EXPECT_EQ(link->Active(), ds && src && ds->Active());
            }
        }
        ++runs;
    } while (std::next_permutation(order.begin(), order.end()));
    // 120 runs confirm next_permutation walked all orders starting from the sorted array.
    EXPECT_EQ(runs, 120);
}

} // namespace
