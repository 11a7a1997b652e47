// The dataset's blob streams on the editing database: one stream per record and field behind every wrapper, writes
// only while editing, cancel and the old-value state giving the previous body, the id a statement takes after a
// write, cached updates loading at once, swap files named from the record's key, streams freed when their record
// is read again, refreshed, cancelled or closed, and the field-change event a modified wrapper sends when it goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/blob/BlobSwapFile.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/statement/Query.h"
#include "dataaccess/datasets/DataSet.h"
#include "dataaccess/datasets/DataSetBlobStream.h"
#include "platform/hostui.h"
#include "platform/system.h"
#include "tests/dataaccess/datasets/EditingFixture.h"
#include "tests/support/TempDir.h"

namespace {

using plat::TStream;
using varenta::TDACDataSet;

constexpr const char* kSelect = "select ID, NAME, NOTE, PIC from CUSTOMERS where ID = %d";
constexpr const char* kUpdate = "update CUSTOMERS set NOTE = :NOTE, PIC = :PIC where ID = :OLD_ID";

class DataSetBlobs : public vtest::EditingTest {
protected:
    void TearDown() override {
        plat::SetHostHooks(savedHooks_);
        vtest::EditingTest::TearDown();
    }

    // DS1 over the one customer Id, editable, open.
    TDACDataSet& OpenCustomer(int Id, bool Cached = false, const std::string& Name = "DS1") {
        TDACDataSet& ds = EditingDataSet(plat::Format(kSelect, Id), Name);
        ds.UpdateSQL().SetText(kUpdate);
        ds.InsertSQL().SetText("insert into CUSTOMERS (ID, NOTE) values (:ID, :NOTE)");
        ds.SetCachedUpdates(Cached);
        ds.Open();
        return ds;
    }

    static std::string ReadAll(TStream& S) {
        S.SetPosition(0);
        std::string text;
        char buf[64];
        for (plat::Int64 n; (n = S.Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        return text;
    }

    static std::unique_ptr<TStream> Blob(TDACDataSet& Ds, const char* Field,
                                         plat::TBlobStreamMode Mode = plat::bmRead) {
        return Ds.CreateBlobStream(Ds.FieldByName(Field), Mode);
    }

    // A statement on Db and Tr, prepared.
    std::unique_ptr<varenta::TDACQuery> Prepared(const std::string& Sql) {
        auto q = std::make_unique<varenta::TDACQuery>(nullptr);
        q->SetDatabase(Db);
        q->SetTransaction(Tr);
        q->SetSQLText(Sql);
        q->Prepare();
        return q;
    }

    // Host exceptions land in Handled.
    void CaptureHandled() {
        savedHooks_ = plat::GetHostHooks();
        plat::THostHooks hooks;
        hooks.HandleException = [this](const std::exception& E) { Handled.push_back(E.what()); };
        plat::SetHostHooks(hooks);
    }

    std::vector<std::string> Handled;

private:
    plat::THostHooks savedHooks_ = plat::GetHostHooks();
};

TEST_F(DataSetBlobs, NullBlobMakesNoStreamAndReadsNothing) {
    TDACDataSet& ds = OpenCustomer(5);
    auto s = Blob(ds, "NOTE");
    char c = 0;
    EXPECT_EQ(s->Read(&c, 1), 0);
    EXPECT_EQ(ds.BlobStreamCount(), 0);
    EXPECT_TRUE(ds.FieldByName("PIC")->IsNull());
    EXPECT_EQ(ds.FieldByName("PIC")->AsString(), "");
    EXPECT_EQ(ds.BlobStreamCount(), 0);
}

TEST_F(DataSetBlobs, WrappersOfOneFieldAndRecordShareOneStream) {
    TDACDataSet& ds = OpenCustomer(1);
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "first note");
    EXPECT_EQ(ds.FieldByName("PIC")->AsString(), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(ds.BlobStreamCount(), 2);
    ds.Edit();
    auto a = Blob(ds, "NOTE", plat::bmReadWrite);
    auto b = Blob(ds, "NOTE", plat::bmReadWrite);
    EXPECT_EQ(ds.BlobStreamCount(), 2); // the stream the reads made, not a new one
    auto* wa = dynamic_cast<varenta::TDACDSBlobStream*>(a.get());
    auto* wb = dynamic_cast<varenta::TDACDSBlobStream*>(b.get());
    ASSERT_TRUE(wa && wb);
    EXPECT_EQ(wa->BlobStream(), wb->BlobStream());
    a->WriteBuffer(std::string_view("it's \"new\""));
    EXPECT_EQ(ReadAll(*b), "it's \"new\"");
    EXPECT_TRUE(ds.Modified());
}

TEST_F(DataSetBlobs, WriteOutsideEditingIsRefusedAndCancelBringsTheBodyBack) {
    TDACDataSet& ds = OpenCustomer(2);
    auto s = Blob(ds, "NOTE");
    try {
        s->WriteBuffer(std::string_view("x"));
        FAIL() << "a write in browse state went through";
    } catch (const varenta::EDACClientError& e) {
        EXPECT_EQ(e.SQLCode, 43);
        EXPECT_NE(std::string(e.what()).find("Form1.DS1"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("Not editing."), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(*s), "it's \"quoted\"");

    ds.Edit();
    ds.FieldByName("NOTE")->SetAsString("Grüße, \"neu\"");
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "Grüße, \"neu\"");
    // The old-value state reads the body before the edit; the record's own read the new one.
    EXPECT_EQ(ds.FieldByName("NOTE")->OldValue().AsString(), "it's \"quoted\"");
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "Grüße, \"neu\"");
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "it's \"quoted\"");
    EXPECT_EQ(ReadAll(*s), "it's \"quoted\"");
}

TEST_F(DataSetBlobs, UpdateParameterTakesTheIdOfTheBlobJustWritten) {
    TDACDataSet& ds = OpenCustomer(6);
    const std::string before = vtest::ServerText(*Other, "select NOTE from CUSTOMERS where ID = 6");
    ds.Edit();
    ds.FieldByName("NOTE")->SetAsString("written by the 'dataset'");
    auto update = Prepared(kUpdate);
    varenta::TDACQuery& q = *update;
    ds.SetQueryParams(&q, ds.ActiveBuffer());
    EXPECT_FALSE(q.ParamByName("NOTE").IsNull());
    auto wrapper = Blob(ds, "NOTE");
    auto* stream = dynamic_cast<varenta::TDACDSBlobStream*>(wrapper.get());
    ASSERT_NE(stream, nullptr);
    const ISC_QUAD id = q.ParamByName("NOTE").AsQuad();
    EXPECT_EQ(id.gds_quad_high, stream->BlobStream()->BlobID().gds_quad_high);
    EXPECT_EQ(id.gds_quad_low, stream->BlobStream()->BlobID().gds_quad_low);
    EXPECT_TRUE(q.ParamByName("PIC").IsNull()); // row 6 has none, and no stream was made for it
    q.ExecQuery();
    ds.Cancel();
    Tr->Commit();
    EXPECT_EQ(OtherText("select NOTE from CUSTOMERS where ID = 6"), "written by the 'dataset'");
    OtherExec("update CUSTOMERS set NOTE = " + (before == "<null>" ? std::string("null") : "'" + before + "'") +
              " where ID = 6");
}

// A post keeps the stream: the record shows the new body, an emptied one is null, and the body waits to be written
// until a statement takes it (the dataset alone changes only its cache).
TEST_F(DataSetBlobs, PostedBodyWaitsForTheStatementThatStoresIt) {
    TDACDataSet& ds = OpenCustomer(9);
    ds.Edit();
    ds.FieldByName("NOTE")->SetAsString("nine's \"note\"");
    ds.FieldByName("PIC")->SetAsString("");
    ds.Post();
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "nine's \"note\"");
    EXPECT_FALSE(ds.FieldByName("NOTE")->IsNull());
    EXPECT_TRUE(ds.FieldByName("PIC")->IsNull());
    EXPECT_EQ(OtherText("select NOTE from CUSTOMERS where ID = 9"), "<null>");

    auto update = Prepared("update CUSTOMERS set NOTE = :NOTE, PIC = :PIC where ID = :ID");
    varenta::TDACQuery& q = *update;
    ds.SetQueryParams(&q, ds.ActiveBuffer());
    EXPECT_TRUE(q.ParamByName("PIC").IsNull());
    q.ExecQuery();
    Tr->Commit();
    EXPECT_EQ(OtherText("select NOTE from CUSTOMERS where ID = 9"), "nine's \"note\"");
    OtherExec("update CUSTOMERS set NOTE = null where ID = 9");
}

TEST_F(DataSetBlobs, CachedUpdatesLoadTheBodyWhenTheStreamIsMade) {
    TDACDataSet& ds = OpenCustomer(3, true);
    auto s = Blob(ds, "NOTE");
    auto* w = dynamic_cast<varenta::TDACDSBlobStream*>(s.get());
    ASSERT_TRUE(w && w->BlobStream());
    EXPECT_TRUE(w->BlobStream()->Loaded());
    Tr->Commit(); // the read transaction ends; with cached updates the dataset stays open
    ASSERT_TRUE(ds.Active());
    EXPECT_EQ(ReadAll(*s), "Grüße");
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "Grüße");
}

TEST_F(DataSetBlobs, SwapFileIsNamedFromTableColumnAndKey) {
    vtest::TempDir dir("blob-swap-");
    Db->BlobSwapSupport().Active = true;
    Db->BlobSwapSupport().SwapDir = dir.path();
    const std::string file =
        varenta::BlobSwapFileName(Db->BlobSwapSupport().SwapDirectory(), "CUSTOMERS", "NOTE", {plat::Variant(4)});
    TDACDataSet& ds = OpenCustomer(4);
    EXPECT_FALSE(plat::FileExists(file));
    EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "Привет");
    EXPECT_TRUE(plat::FileExists(file)) << file;
    varenta::TBlobSwapHeader header;
    ASSERT_EQ(varenta::ReadBlobSwapFile(file, header), varenta::bsrRead);
    EXPECT_EQ(header.TableName, "CUSTOMERS");
    EXPECT_EQ(header.FieldName, "NOTE");
    EXPECT_EQ(header.KeyText, "4");
    // Without the swap support no file is written.
    const std::string three =
        varenta::BlobSwapFileName(Db->BlobSwapSupport().SwapDirectory(), "CUSTOMERS", "NOTE", {plat::Variant(3)});
    Db->BlobSwapSupport().Active = false;
    TDACDataSet& other = EditingDataSet(plat::Format(kSelect, 3), "DS2");
    other.Open();
    EXPECT_EQ(other.FieldByName("NOTE")->AsString(), "Grüße");
    EXPECT_FALSE(plat::FileExists(three));
}

// Freed on the refetch of a uni-directional ring row, on a refresh that brings another blob, on cancelling an
// insert, and on close; a wrapper whose stream went reads nothing and touches nothing when it goes.
TEST_F(DataSetBlobs, StreamsGoWithTheirRecord) {
    {
        TDACDataSet& ds = EditingDataSet("select ID, NOTE from CUSTOMERS order by ID", "DS1");
        ds.SetUniDirectional(true);
        ds.CacheModelOptions().SetBufferChunks(2);
        ds.Open();
        auto s = Blob(ds, "NOTE");
        EXPECT_EQ(ReadAll(*s), "first note");
        EXPECT_EQ(ds.BlobStreamCount(), 1);
        ds.Next();
        ds.Next(); // record 3 takes record 1's ring row
        EXPECT_EQ(ds.BlobStreamCount(), 0);
        EXPECT_EQ(ReadAll(*s), "");
        EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "Grüße");
        ds.Close();
        EXPECT_EQ(ds.BlobStreamCount(), 0);
    }
    {
        TDACDataSet& ds = OpenCustomer(7, false, "DS2");
        ds.RefreshSQL().SetText("select ID, NAME, NOTE, PIC from CUSTOMERS where ID = :OLD_ID");
        EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "");
        OtherExec("update CUSTOMERS set NOTE = 'seven''s note' where ID = 7");
        auto s = Blob(ds, "NOTE");
        EXPECT_EQ(ds.BlobStreamCount(), 0); // null: nothing made
        ds.Edit();
        ds.FieldByName("NOTE")->SetAsString("typed");
        ds.Cancel();
        EXPECT_EQ(ds.BlobStreamCount(), 1);
        ds.Refresh();
        EXPECT_EQ(ds.BlobStreamCount(), 0);
        EXPECT_EQ(ds.FieldByName("NOTE")->AsString(), "seven's note");
        OtherExec("update CUSTOMERS set NOTE = null where ID = 7");
    }
    {
        TDACDataSet& ds = OpenCustomer(8, false, "DS3");
        ds.Insert();
        ds.FieldByName("ID")->SetAsInteger(100);
        auto s = Blob(ds, "NOTE", plat::bmWrite);
        s->WriteBuffer(std::string_view("never posted"));
        EXPECT_EQ(ds.BlobStreamCount(), 1);
        ds.Cancel();
        EXPECT_EQ(ds.BlobStreamCount(), 0);
        EXPECT_EQ(ReadAll(*s), "");
    }
    {
        TDACDataSet& ds = OpenCustomer(1, false, "DS4");
        auto s = Blob(ds, "NOTE");
        auto p = Blob(ds, "PIC");
        EXPECT_EQ(ds.BlobStreamCount(), 2);
        ds.Close();
        EXPECT_EQ(ds.BlobStreamCount(), 0);
        EXPECT_EQ(ReadAll(*s), "");
        EXPECT_EQ(p->Size(), 0);
    }
}

// A refresh while editing: an unchanged stream on the refresh's transaction follows the new blob and stays; a
// changed one whose blob the server replaced goes.
TEST_F(DataSetBlobs, RefreshWhileEditingRepointsAnUnchangedStream) {
    TDACDataSet& ds = OpenCustomer(8);
    ds.RefreshSQL().SetText("select NOTE, PIC from CUSTOMERS where ID = :ID");
    OtherExec("update CUSTOMERS set NOTE = 'old eight', PIC = 'old pic' where ID = 8");
    ds.Refresh();
    ds.Edit();
    auto note = Blob(ds, "NOTE");
    auto pic = Blob(ds, "PIC", plat::bmReadWrite);
    pic->WriteBuffer(std::string_view("typed pic"));
    auto* wn = dynamic_cast<varenta::TDACDSBlobStream*>(note.get());
    ASSERT_TRUE(wn && wn->BlobStream());
    varenta::TDACBlobStream* before = wn->BlobStream();
    EXPECT_EQ(ReadAll(*note), "old eight");
    OtherExec("update CUSTOMERS set NOTE = 'new eight''s', PIC = 'new pic' where ID = 8");
    ds.RefreshRecord(ds.QRefresh(), ds.ActiveBuffer());
    EXPECT_EQ(wn->BlobStream(), before);
    EXPECT_EQ(ReadAll(*note), "new eight's");
    EXPECT_EQ(ReadAll(*pic), ""); // its stream went with the blob it was written over
    EXPECT_EQ(ds.BlobStreamCount(), 1);
    ds.Cancel();
    OtherExec("update CUSTOMERS set NOTE = null, PIC = null where ID = 8");
}

// A modified wrapper announces the change when it goes; a handler that throws there reaches the host's handler.
TEST_F(DataSetBlobs, ModifiedWrapperSendsTheFieldChangeWhenDestroyed) {
    CaptureHandled();
    TDACDataSet& ds = OpenCustomer(1);
    auto* note = dynamic_cast<plat::TBlobField*>(ds.FieldByName("NOTE"));
    ASSERT_NE(note, nullptr);
    std::vector<std::string> changes;
    note->OnChange = plat::TFieldNotifyEvent::Function([&](plat::TField* F) {
        changes.push_back(F->FieldName());
        throw plat::Exception("handler failed");
    });
    ds.Edit();
    {
        auto s = Blob(ds, "NOTE", plat::bmReadWrite);
        s->WriteBuffer(std::string_view("x"));
        EXPECT_TRUE(changes.empty()); // the write itself announces nothing yet
        note->SetModified(false);
    }
    EXPECT_EQ(changes, std::vector<std::string>{"NOTE"});
    EXPECT_TRUE(note->Modified());
    EXPECT_EQ(Handled, std::vector<std::string>{"handler failed"});
    {
        auto s = Blob(ds, "NOTE"); // read only: nothing to announce
    }
    EXPECT_EQ(changes.size(), 1u);
    ds.Cancel();
}

} // namespace
