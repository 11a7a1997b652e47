// TDACBlobStream on a real database: bodies written, stored in a row and read back, the old value kept for undo,
// blob filters, the owner list, and the errors of a stream or routine that cannot reach the server.
#include <gtest/gtest.h>

#include <functional>

#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/BlobFilters.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"

using namespace varenta;
using plat::Integer;

namespace {

// KEY and TYPE are words users name things by.
const char* const kDdl = "create table NOTES (KEY integer not null primary key, TYPE blob sub_type text, "
                         "DATA blob sub_type 0);\n";

const std::string& BlobDb() {
    static const std::string path =
        vtest::FirebirdSandbox::Get().CreateDatabase("blob_stream.fdb", 3, "UTF8", 8192, kDdl);
    return path;
}

// Text as users write it: apostrophes, quotes and UTF-8, repeated to Size bytes.
std::string UserText(std::size_t Size) {
    const std::string piece = "it's \"café\" — Привет, O'Brien; ";
    std::string s;
    while (s.size() < Size) s += piece;
    s.resize(Size);
    // No character cut in half: the server checks the UTF-8 of a text column.
    std::size_t end = Size;
    while (end > 0 && (static_cast<unsigned char>(s[end - 1]) & 0x80)) --end;
    return s.substr(0, end) + std::string(Size - end, '.');
}

bool IsZero(const ISC_QUAD& Id) {
    return Id.gds_quad_high == 0 && Id.gds_quad_low == 0;
}

class BlobStreamServer : public ::testing::Test {
protected:
    void SetUp() override {
        Db = vtest::MakeDatabase(BlobDb());
        Db->Open();
        Tr = vtest::StartedTransaction(*Db);
        vtest::ExecSql(*Db, *Tr, "delete from NOTES");
        Query = std::make_unique<TDACQuery>(nullptr);
        Query->SetDatabase(Db.get());
        Query->SetTransaction(Tr.get());
    }
    void TearDown() override {
        Query.reset();
        if (Tr->Active()) Tr->Rollback();
        Db->Close();
    }
    void Attach(TDACBlobStream& Blob, TBlobStreamMode Mode, Integer SubType = 0) {
        Blob.SetDatabase(Db.get());
        Blob.SetTransaction(Tr.get());
        Blob.SetMode(Mode);
        Blob.SetBlobSubType(SubType);
    }
    // A new blob holding Body, written through a stream in write mode.
    ISC_QUAD NewBlob(const std::string& Body, Integer SubType = 0) {
        TDACBlobStream blob;
        Attach(blob, bmWrite, SubType);
        blob.WriteBuffer(Body);
        blob.Finalize();
        return blob.BlobID();
    }
    void Store(Integer Key, const char* Column, const ISC_QUAD& Id) {
        Query->SetSQLText(std::string("insert into NOTES (KEY, ") + Column + ") values (:KEY, :B)");
        Query->ParamByName("KEY").SetAsInteger(Key);
        Query->ParamByName("B").SetAsQuad(Id);
        Query->ExecQuery();
    }
    // The id the row holds now, as the server gives it back.
    ISC_QUAD Stored(Integer Key, const char* Column) {
        Query->SetSQLText(std::string("select ") + Column + " from NOTES where KEY = " + std::to_string(Key));
        Query->ExecQuery();
        ISC_QUAD id = Query->Fields(0).AsQuad();
        Query->Close();
        return id;
    }
    std::string Load(const ISC_QUAD& Id, Integer SubType = 0) {
        TDACBlobStream blob;
        Attach(blob, bmRead, SubType);
        blob.SetBlobID(Id);
        return blob.AsString();
    }

    std::unique_ptr<TDACDatabase> Db;
    std::unique_ptr<TDACTransaction> Tr;
    std::unique_ptr<TDACQuery> Query;
};

TEST_F(BlobStreamServer, WrittenBodyStoredInARowReadsBackEqual) {
    const std::string body = UserText(70000);
    ISC_QUAD id = NewBlob(body);
    ASSERT_FALSE(IsZero(id));
    Store(1, "TYPE", id);

    TDACBlobStream blob;
    Attach(blob, bmRead);
    blob.SetBlobID(Stored(1, "TYPE"));
    EXPECT_EQ(blob.Size(), 70000);
    std::string read(70000, '\0');
    blob.Seek(0, plat::soBeginning);
    EXPECT_EQ(blob.Read(read.data(), 80000), 70000);
    EXPECT_EQ(read, body);
    EXPECT_EQ(blob.AsString(), body);

    // The statement's column getter reads through the stream too.
    Query->SetSQLText("select TYPE from NOTES where KEY = 1");
    Query->ExecQuery();
    EXPECT_EQ(Query->Fields(0).AsString(), body);
    Query->Close();

    EXPECT_TRUE(BlobExist(&Db->ClientLibrary(), &Db->Handle(), &Tr->Handle(), blob.BlobID()));
    ISC_QUAD bogus{0x7fff, 0x7fffffff};
    EXPECT_FALSE(BlobExist(&Db->ClientLibrary(), &Db->Handle(), &Tr->Handle(), bogus));
}

TEST_F(BlobStreamServer, OldValueSurvivesAWriteUntilRestored) {
    const std::string body = UserText(100);
    Store(1, "TYPE", NewBlob(body));

    TDACBlobStream blob;
    Attach(blob, bmReadWrite);
    blob.SetBlobID(Stored(1, "TYPE"));
    EXPECT_EQ(blob.AsString(), body);
    blob.Seek(0, plat::soBeginning);
    blob.WriteBuffer("0123456789");
    EXPECT_TRUE(blob.Modified());
    EXPECT_EQ(blob.Size(), 10);
    EXPECT_EQ(blob.AsString(), "0123456789");

    std::string old(200, '\0');
    old.resize(static_cast<std::size_t>(blob.ReadOldValue(old.data(), 200)));
    EXPECT_EQ(old, body);

    blob.RestoreOldValue();
    EXPECT_FALSE(blob.Modified());
    EXPECT_EQ(blob.AsString(), body);

    // The first write after loading starts a new body; Finalize gives a new blob of it and leaves the row's.
    blob.Seek(0, plat::soBeginning);
    blob.WriteBuffer(std::string_view("O'Brien's edit"));
    blob.Finalize();
    EXPECT_FALSE(blob.Modified());
    EXPECT_EQ(Load(blob.BlobID()), "O'Brien's edit");
    EXPECT_EQ(Load(Stored(1, "TYPE")), body);
}

// WriteLater only marks a changed body: no blob is made until a later Finalize writes it. Force writes an unchanged
// body as a new blob, loading it first; a read-mode stream writes nothing either way.
TEST_F(BlobStreamServer, FinalizeCanWaitOrForceTheWrite) {
    const std::string body = UserText(300);
    Store(1, "TYPE", NewBlob(body));
    const ISC_QUAD stored = Stored(1, "TYPE");

    TDACBlobStream later;
    Attach(later, bmReadWrite);
    later.SetBlobID(stored);
    later.Seek(0, plat::soBeginning);
    later.WriteBuffer(std::string_view("O'Brien's \"later\""));
    later.Finalize(true, false);
    EXPECT_FALSE(later.Modified());
    EXPECT_TRUE(later.WriteLaterPending());
    EXPECT_EQ(later.BlobID().gds_quad_high, stored.gds_quad_high);
    EXPECT_EQ(later.BlobID().gds_quad_low, stored.gds_quad_low);
    later.Finalize();
    EXPECT_FALSE(later.WriteLaterPending());
    EXPECT_FALSE(IsZero(later.BlobID()));
    EXPECT_NE(later.BlobID().gds_quad_low, stored.gds_quad_low);
    EXPECT_EQ(Load(later.BlobID()), "O'Brien's \"later\"");

    TDACBlobStream forced;
    Attach(forced, bmReadWrite);
    forced.SetBlobID(stored);
    forced.Finalize(); // unchanged and not loaded: nothing
    EXPECT_EQ(forced.BlobID().gds_quad_low, stored.gds_quad_low);
    EXPECT_FALSE(forced.Loaded());
    forced.Finalize(false, true);
    EXPECT_TRUE(forced.Loaded());
    EXPECT_NE(forced.BlobID().gds_quad_low, stored.gds_quad_low);
    EXPECT_EQ(Load(forced.BlobID()), body);

    TDACBlobStream reader;
    Attach(reader, bmRead);
    reader.SetBlobID(stored);
    reader.Finalize(false, true);
    EXPECT_EQ(reader.BlobID().gds_quad_low, stored.gds_quad_low);
}

// The swap key given after construction names the file as the full constructor would.
TEST_F(BlobStreamServer, SwapKeySetLaterNamesTheFile) {
    TDACBlobStream blob;
    Attach(blob, bmReadWrite);
    blob.SetBlobID(NewBlob("x"));
    EXPECT_EQ(blob.SwapFileName(), "");
    blob.SetSwapKey("NOTES", "TYPE", {plat::Variant(7)});
    EXPECT_EQ(blob.TableName(), "NOTES");
    EXPECT_EQ(blob.FieldName(), "TYPE");
    ASSERT_EQ(blob.KeyValues().size(), 1u);
    Db->BlobSwapSupport().Active = true;
    Db->BlobSwapSupport().SwapDir = "/tmp/swap";
    EXPECT_EQ(blob.SwapFileName(), "/tmp/swap/NOTES/TYPE/7.blb");
    Db->BlobSwapSupport().Active = false;
}

// Write filter and read filter undo each other; both flip a bit of every byte.
void Flip(void*& Buffer, Integer& Size) {
    auto* p = static_cast<unsigned char*>(Buffer);
    for (Integer i = 0; i < Size; ++i) p[i] ^= 0x20;
}

TEST_F(BlobStreamServer, FilterOfTheSubtypeRunsOnTheWayInAndOut) {
    TIBBlobFilters::Instance().Clear();
    TIBBlobFilters::Instance().Add(-5, Flip, Flip);
    TIBBlobFilters::Instance().Add(1, Flip, Flip);
    const std::string plain = "Filtered 'bytes'";
    std::string flipped = plain;
    for (char& c : flipped) c = static_cast<char>(c ^ 0x20);

    TDACBlobStream blob;
    Attach(blob, bmWrite, -5);
    blob.WriteBuffer(plain);
    blob.Finalize();
    EXPECT_EQ(blob.AsString(), plain); // the stream keeps the plain body
    Store(1, "DATA", blob.BlobID());
    ISC_QUAD id = Stored(1, "DATA");
    EXPECT_EQ(Load(id, 0), flipped);
    EXPECT_EQ(Load(id, -5), plain);

    // A standard subtype is never filtered, even with a filter registered for it.
    Store(2, "DATA", NewBlob(plain, 1));
    EXPECT_EQ(Load(Stored(2, "DATA"), 1), plain);
    EXPECT_EQ(Load(Stored(2, "DATA"), 0), plain);
    TIBBlobFilters::Instance().Clear();
}

TEST_F(BlobStreamServer, StreamThatCannotReachTheServerSaysWhy) {
    ISC_QUAD id = NewBlob("x");
    auto closedDb = vtest::MakeDatabase(BlobDb(), "DB2");
    TDACTransaction idle(nullptr);
    idle.AddDatabase(Db.get());

    struct Case {
        const char* What;
        TDACDatabase* Database;
        TDACTransaction* Transaction;
        const char* Message;
    };
    const Case cases[] = {
        {"no database", nullptr, Tr.get(), "Database not assigned for BlobStream."},
        {"closed database", closedDb.get(), Tr.get(), "BlobStream: Cannot perform operation -- DB is not open."},
        {"no transaction", Db.get(), nullptr, "Transaction not assigned for BlobStream."},
        {"inactive transaction", Db.get(), &idle, "BlobStream :Transaction is not active."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TDACBlobStream blob;
        blob.SetDatabase(c.Database);
        blob.SetTransaction(c.Transaction);
        blob.SetBlobID(id);
        char b = 0;
        EXPECT_EQ(vtest::ErrorOf([&] { blob.Read(&b, 1); }), c.Message);
    }

    TDACBlobStream writer;
    Attach(writer, bmWrite);
    char b = 0;
    EXPECT_EQ(vtest::ClientCodeOf([&] { writer.Read(&b, 1); }), 35);
    EXPECT_EQ(vtest::ErrorOf([&] { writer.Read(&b, 1); }), "Blob stream cannot be read.");
    TDACBlobStream reader;
    Attach(reader, bmRead);
    reader.SetBlobID(id);
    EXPECT_EQ(vtest::ClientCodeOf([&] { reader.Write(&b, 1); }), 36);
    EXPECT_EQ(vtest::ErrorOf([&] { reader.Truncate(); }), "Blob stream cannot be written.");
    EXPECT_EQ(reader.AsString(), "x"); // refused writes changed nothing
}

} // namespace

TEST(BlobStream, ReadWriteStreamWithoutIdStartsEmptyWithoutTheServer) {
    TDACBlobStream blob;
    blob.SetMode(bmReadWrite);
    EXPECT_EQ(blob.Size(), 0);
    blob.WriteBuffer("abc");
    blob.Seek(1, plat::soBeginning);
    EXPECT_EQ(blob.ReadBytes(2), "bc");
    EXPECT_TRUE(blob.Modified());
    EXPECT_THROW(blob.Seek(-1, plat::soBeginning), plat::EStreamError);
    blob.SetSize(5);
    EXPECT_EQ(blob.AsString(), std::string("abc\0\0", 5));
    blob.RestoreOldValue(); // nothing older than the empty start
    EXPECT_EQ(blob.AsString(), "");
}

TEST(BlobStream, OwnerListLastEntryTakesTheFreedPlace) {
    TBlobStreamList list;
    auto a = std::make_unique<TDACBlobStream>(0, std::vector<plat::Variant>{}, "NOTES", "TYPE", &list);
    auto b = std::make_unique<TDACBlobStream>(1, std::vector<plat::Variant>{}, "NOTES", "DATA", &list);
    auto c = std::make_unique<TDACBlobStream>(2, std::vector<plat::Variant>{}, "NOTES", "TYPE", &list);
    ASSERT_EQ(list.size(), 3u);
    a.reset();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], c.get());
    EXPECT_EQ(c->OwnerIndex(), 0);
    EXPECT_EQ(b->OwnerIndex(), 1);
    c.reset();
    b.reset();
    EXPECT_TRUE(list.empty());
}

TEST(BlobStream, RoutinesWithoutAClientLibraryNameThemselves) {
    isc_blob_handle h = 0;
    Integer n = 0;
    short t = 0;
    char buf[4] = {};
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"GetBlobInfo", [&] { GetBlobInfo(nullptr, &h, n, n, n, t); }},
        {"ReadBlob", [&] { ReadBlob(nullptr, &h, buf, 4); }},
        {"WriteBlob", [&] { WriteBlob(nullptr, &h, buf, 4); }},
        {"BlobExist", [&] { BlobExist(nullptr, nullptr, nullptr, ISC_QUAD{}); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ(vtest::ErrorOf(call), std::string("Can't perform operation ") + name + ". Unknown client library");
}
