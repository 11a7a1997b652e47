// Blob swap files on a real database: the file a read writes, byte for byte; the next stream taking it; the cases
// that write none; every header field that makes a file invalid, and broken files; the four events; filtered
// subtypes; names that try to leave the swap folder; files that cannot be written; and the validation thread at
// connect, with orphans, made-up ids, broken files, links out of the folder, and streams racing it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dataaccess/core/blob/BlobCacheValidation.h"
#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/blob/BlobSwapFile.h"
#include "dataaccess/core/connection/BlobFilters.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Transaction.h"
#include "dataaccess/core/statement/Query.h"
#include "platform/system.h"
#include "tests/dataaccess/core/ClientSql.h"
#include "tests/support/FirebirdSandbox.h"
#include "tests/support/TempDir.h"

using namespace varenta;
using plat::Integer;
using plat::Variant;
namespace fs = std::filesystem;

namespace {

// Builds the test database once per process, since the static is set on the first call. The
// primary key has two columns, ID and the quoted KEY, so each swap file here is named from two key
// values; for ID 1 and KEY "a" that gives "1_a".
const std::string& SwapDb() {
    static const std::string path = vtest::FirebirdSandbox::Get().CreateDatabase(
        "blob_swap.fdb", 3, "UTF8", 8192,
        "create table TB (ID integer not null, \"KEY\" varchar(10) not null, B blob sub_type 0,\n"
        "  primary key (ID, \"KEY\"));\n");
    return path;
}

// Reads the whole file in binary mode, so the bytes compare exactly with what ExpectedFile builds,
// with no newline translation.
std::string FileText(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of this statement, so the file is complete
// before the next line reads it.
void WriteText(const std::string& Path, const std::string& Text) {
    std::ofstream(Path, std::ios::binary) << Text;
}

// Little-endian encoding, low byte first: Le32(1) gives the bytes 01 00 00 00, and
// Le32(0x7fffffff) gives FF FF FF 7F.
std::string Le32(std::uint32_t V) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((V >> (8 * i)) & 0xFF);
    return s;
}

// A length-prefixed string: Counted("TB") is the four bytes 02 00 00 00 followed by "TB", six
// bytes in all.
std::string Counted(const std::string& S) {
    return Le32(static_cast<std::uint32_t>(S.size())) + S;
}

// Every file below Dir, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& Dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads end the walk on the first error instead of throwing, so a missing
    // folder gives an empty list. The iterator does not follow directory links by default, so a
    // linked folder's files are not listed.
    for (fs::recursive_directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out.push_back(fs::relative(it->path(), Dir).string());
    // Sorted so that tests can compare the list with a literal vector, whatever order the
    // directory returns.
    std::sort(out.begin(), out.end());
    return out;
}

// Records the swap events; can rename or refuse.
class TSwapEvents : public plat::TObject {
public:
    // Logs the table name, then swaps in SaveAs as the target path when it is set. AllowSave
    // decides whether the file is written.
    void BeforeSave(const std::string& Table, const std::string&, std::string& File, bool& Allow, TDACBlobStream*,
                    const std::vector<Variant>&) {
        Log += "BeforeSave " + Table + ";";
        if (!SaveAs.empty()) File = SaveAs;
        Allow = AllowSave;
    }
    void AfterSave(const std::string&, const std::string&, const std::string& File, const std::vector<Variant>&) {
        Log += "AfterSave " + File + ";";
    }
    // Logs how many key values the stream carries, so KeysA logs "BeforeLoad 2". A non-empty
    // LoadFrom redirects the read to that file.
    void BeforeLoad(const std::string&, const std::string&, std::string& File, bool& Allow,
                    const std::vector<Variant>& Keys) {
        Log += "BeforeLoad " + std::to_string(Keys.size()) + ";";
        if (!LoadFrom.empty()) File = LoadFrom;
        Allow = AllowLoad;
    }
    void AfterLoad(const std::string&, const std::string&, const std::string& File, const std::vector<Variant>&) {
        Log += "AfterLoad " + File + ";";
    }
    // Binds all four database events to this object's methods, passing this object as the target
    // of each.
    void Attach(TDACDatabase& Db) {
        Db.BeforeSaveBlobToSwap = TBeforeSaveBlobToSwapEvent(this, &TSwapEvents::BeforeSave);
        Db.AfterSaveBlobToSwap = TAfterBlobSwapEvent(this, &TSwapEvents::AfterSave);
        Db.BeforeLoadBlobFromSwap = TBeforeLoadBlobFromSwapEvent(this, &TSwapEvents::BeforeLoad);
        Db.AfterLoadBlobFromSwap = TAfterBlobSwapEvent(this, &TSwapEvents::AfterLoad);
    }

    std::string Log;
    std::string SaveAs, LoadFrom;
    bool AllowSave = true, AllowLoad = true;
};

class BlobSwap : public ::testing::Test {
protected:
    // Each test starts with an empty TB table, a new temporary swap folder and swapping switched
    // on. Dir keeps a trailing slash so paths below it can be joined by plain concatenation.
    void SetUp() override {
        VTEST_REQUIRE_FIREBIRD();
        Db = vtest::MakeDatabase(SwapDb());
        Db->Open();
        Tr = vtest::StartedTransaction(*Db);
        vtest::ExecSql(*Db, *Tr, "delete from TB");
        Swap = std::make_unique<vtest::TempDir>("varenta-swap-");
        Dir = Swap->path() + "/";
        Db->BlobSwapSupport().Active = true;
        Db->BlobSwapSupport().SwapDir = Swap->path();
    }
    // Waits for every validation started during the test before the transaction and connection
    // close. Tr and Db are checked for null because SetUp may stop before it assigns them.
    void TearDown() override {
        WaitForBlobCacheValidations();
        if (Tr && Tr->Active()) Tr->Rollback();
        if (Db) Db->Close();
    }
    // A row (Id, Key) holding Body, committed.
    ISC_QUAD StoreRow(Integer Id, const std::string& Key, const std::string& Body, Integer SubType = 0) {
        // A write-mode stream makes a new blob, and Finalize gives its id. That id is then bound
        // into the insert.
        TDACBlobStream w;
        w.SetDatabase(Db.get());
        w.SetTransaction(Tr.get());
        w.SetMode(bmWrite);
        w.SetBlobSubType(SubType);
        w.WriteBuffer(Body);
        w.Finalize();
        TDACQuery q(nullptr);
        q.SetDatabase(Db.get());
        q.SetTransaction(Tr.get());
        q.SetSQLText("insert into TB (ID, \"KEY\", B) values (:ID, :K, :B)");
        q.ParamByName("ID").SetAsInteger(Id);
        q.ParamByName("K").SetAsString(Key);
        q.ParamByName("B").SetAsQuad(w.BlobID());
        q.ExecQuery();
        // The id is read back from the row, because the row's id is the one the swap file header
        // must match.
        q.SetSQLText("select B from TB where ID = " + std::to_string(Id));
        q.ExecQuery();
        ISC_QUAD id = q.Fields(0).AsQuad();
        q.Close();
        // CommitRetaining makes the row visible to a second connection while keeping Tr open for
        // the rest of the test.
        Tr->CommitRetaining();
        return id;
    }
    // A read-mode stream for the blob with these keys, table and field.
    std::unique_ptr<TDACBlobStream> Stream(const ISC_QUAD& Id, std::vector<Variant> Keys,
                                           const std::string& Table = "TB", const std::string& Field = "B",
                                           Integer SubType = 0) {
        // Owner index -1 and a null owner list give a stream outside any list. Keys, Table and
        // Field form the swap file's path and header.
        auto s = std::make_unique<TDACBlobStream>(-1, Keys, Table, Field, nullptr);
        s->SetDatabase(Db.get());
        s->SetTransaction(Tr.get());
        s->SetBlobSubType(SubType);
        s->SetBlobID(Id);
        return s;
    }
    // The file a read of (1, "a") writes, as it must be byte for byte.
    std::string ExpectedFile(const ISC_QUAD& Id, const std::string& Body, const std::string& Keys = "1_a",
                             Integer KeyCount = 2) {
        // The layout is a 13-byte tag, then version, id high, id low, body length and key count as
        // 32-bit little-endian values, which brings the offset to 33. Then come the counted table,
        // field and key text, and finally the body.
        return "DAC$BLOB_BODY" + Le32(1) + Le32(static_cast<std::uint32_t>(Id.gds_quad_high)) + Le32(Id.gds_quad_low) +
               Le32(static_cast<std::uint32_t>(Body.size())) + Le32(static_cast<std::uint32_t>(KeyCount)) +
               Counted("TB") + Counted("B") + Counted(Keys) + Body;
    }

    std::unique_ptr<TDACDatabase> Db;
    std::unique_ptr<TDACTransaction> Tr;
    std::unique_ptr<vtest::TempDir> Swap;
    std::string Dir;
};

// The two values of the composite key; they give the key text "1_a".
const std::vector<Variant> KeysA{1, "a"};
const std::string BodyA = "it's \"swap\" \xd0\x9f\xd1\x80\xd0\xb8 body";

// The first read fetches the body from the server and writes the file, so LoadedFromSwap stays
// false. Only the save events appear in the log.
TEST_F(BlobSwap, ReadWritesTheFileAndTheNextStreamTakesIt) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    TSwapEvents events;
    events.Attach(*Db);
    auto first = Stream(id, KeysA);
    EXPECT_EQ(first->AsString(), BodyA);
    EXPECT_FALSE(first->LoadedFromSwap());
    const std::string file = Dir + "TB/B/1_a.blb";
    EXPECT_EQ(FileText(file), ExpectedFile(id, BodyA));
    EXPECT_EQ(events.Log, "BeforeSave TB;AfterSave " + file + ";");

    // Prove the body comes from the file: change it there, keeping its length.
    std::string marked = ExpectedFile(id, BodyA);
    // Overwriting the last four bytes keeps the length, so the header stays valid and only the
    // body shows where the read came from.
    marked.replace(marked.size() - 4, 4, "FILE");
    WriteText(file, marked);
    events.Log.clear();
    auto second = Stream(id, KeysA);
    EXPECT_EQ(second->AsString(), BodyA.substr(0, BodyA.size() - 4) + "FILE");
    EXPECT_TRUE(second->LoadedFromSwap());
    EXPECT_EQ(events.Log, "BeforeLoad 2;AfterLoad " + file + ";");
    EXPECT_EQ(FileText(file), marked) << "a body from the file is not written again";
}

TEST_F(BlobSwap, NoFileWhereSwappingDoesNotApply) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    // A minimum one byte above the body's size writes no file.
    Db->BlobSwapSupport().MinBlobSizeToSwap = static_cast<Integer>(BodyA.size()) + 1;
    EXPECT_EQ(Stream(id, KeysA)->AsString(), BodyA);
    Db->BlobSwapSupport().MinBlobSizeToSwap = static_cast<Integer>(BodyA.size());
    // With the minimum back at the body's size, an empty key list and then an empty table name
    // each write nothing.
    EXPECT_EQ(Stream(id, {})->AsString(), BodyA);
    EXPECT_EQ(Stream(id, KeysA, "")->AsString(), BodyA);
    // A read-write stream with a zero id starts empty without asking the server. Passing the zero
    // id to UpdateBlobID writes no file either.
    auto empty = Stream(ISC_QUAD{}, KeysA);
    empty->SetMode(bmReadWrite);
    empty->SetBlobID(ISC_QUAD{});
    EXPECT_EQ(empty->Size(), 0);
    empty->UpdateBlobID(ISC_QUAD{});
    Db->BlobSwapSupport().Active = false;
    EXPECT_EQ(Stream(id, KeysA)->AsString(), BodyA);
    EXPECT_TRUE(FilesBelow(Dir).empty());

    Db->BlobSwapSupport().Active = true;
    EXPECT_EQ(Stream(id, KeysA)->AsString(), BodyA);
    // A body of exactly MinBlobSizeToSwap bytes is swapped, so the limit is inclusive.
    EXPECT_EQ(FilesBelow(Dir), std::vector<std::string>{"TB/B/1_a.blb"}) << "exactly at the minimum size";
}

TEST_F(BlobSwap, FileThatDoesNotMatchIsReplacedByTheServerBody) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    const std::string file = Dir + "TB/B/1_a.blb";
    const std::string marker(BodyA.size(), 'M');
    // Each case below changes one header field, and the body written is h.Length bytes long. That
    // keeps each file well formed, so only the mismatched field can make it invalid.
    auto header = [&] { return TBlobSwapHeader{id, static_cast<Integer>(BodyA.size()), 2, "TB", "B", "1_a"}; };
    ISC_QUAD otherId = id;
    otherId.gds_quad_low ^= 1;
    struct Case {
        const char* what;
        std::function<void(TBlobSwapHeader&)> change;
    } cases[] = {
        {"blob id", [&](TBlobSwapHeader& h) { h.BlobID = otherId; }},
        {"length", [&](TBlobSwapHeader& h) { h.Length += 1; }},
        {"key count", [](TBlobSwapHeader& h) { h.KeyCount = 3; }},
        {"table", [](TBlobSwapHeader& h) { h.TableName = "tb"; }},
        {"field", [](TBlobSwapHeader& h) { h.FieldName = "C"; }},
        {"key text", [](TBlobSwapHeader& h) { h.KeyText = "1_b"; }},
    };
    // The folder must exist before the hand-written files are put into it.
    fs::create_directories(Dir + "TB/B");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBlobSwapHeader h = header();
        c.change(h);
        std::string body(static_cast<std::size_t>(h.Length), 'M');
        ASSERT_TRUE(WriteBlobSwapFile(file, h, body.data(), h.Length));
        auto s = Stream(id, KeysA);
        EXPECT_EQ(s->AsString(), BodyA);
        EXPECT_FALSE(s->LoadedFromSwap());
        // Each read deletes the mismatched file and writes the server body afresh, and the next
        // case overwrites that file again.
        EXPECT_EQ(FileText(file), ExpectedFile(id, BodyA)) << "deleted, then written anew from the server";
    }

    // Broken files: none is read past its end, each counts as invalid.
    const std::string good = ExpectedFile(id, marker);
    // Offset 33 is the 13 tag bytes plus five 4-byte fields, which is where the table name's
    // length begins.
    std::string beyond = good;
    beyond.replace(33, 4, Le32(0x7fffffff)); // the table name's length
    // In order: empty, a partial tag, a cut inside the header, one byte short, one byte too many,
    // a huge table length, a wrong last tag letter, and version 2 in place of 1.
    const std::string broken[] = {
        "",
        "DAC$BLOB",
        good.substr(0, 40),
        good.substr(0, good.size() - 1),
        good + "x",
        beyond,
        "DAC$BLOB_BODZ" + good.substr(13),
        good.substr(0, 13) + Le32(2) + good.substr(17),
    };
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(bytes.size());
        WriteText(file, bytes);
        auto s = Stream(id, KeysA);
        EXPECT_EQ(s->AsString(), BodyA);
        EXPECT_FALSE(s->LoadedFromSwap());
        EXPECT_EQ(FileText(file), ExpectedFile(id, BodyA));
    }
}

TEST_F(BlobSwap, EventsRenameOrRefuse) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    TSwapEvents events;
    events.Attach(*Db);
    events.AllowSave = false;
    EXPECT_EQ(Stream(id, KeysA)->AsString(), BodyA);
    EXPECT_TRUE(FilesBelow(Dir).empty());
    // When the save is refused, only BeforeSave appears in the log; AfterSave never follows.
    EXPECT_EQ(events.Log, "BeforeSave TB;");

    events.AllowSave = true;
    // The renamed target lies outside the TB/B folder and its name holds an apostrophe and a
    // space.
    events.SaveAs = Dir + "it's mine.blb";
    EXPECT_EQ(Stream(id, KeysA)->AsString(), BodyA);
    EXPECT_EQ(FileText(events.SaveAs), ExpectedFile(id, BodyA));

    // The load event points at that file; refusing it reads the server.
    events.LoadFrom = events.SaveAs;
    auto fromRenamed = Stream(id, KeysA);
    EXPECT_EQ(fromRenamed->AsString(), BodyA);
    EXPECT_TRUE(fromRenamed->LoadedFromSwap());
    events.AllowLoad = false;
    // SaveAs is cleared so that any save during the refused read goes to the default path, not the
    // file under test.
    events.SaveAs.clear();
    auto refused = Stream(id, KeysA);
    EXPECT_EQ(refused->AsString(), BodyA);
    EXPECT_FALSE(refused->LoadedFromSwap());
}

// The write filter adds a byte and flips the rest; the read filter undoes both.
void WriteFilter(void*& Buffer, Integer& Size) {
    // realloc may move the block, so the new pointer is passed back through Buffer. If realloc
    // fails, ASSERT_NE returns early from this void function. For example "ab" becomes its two
    // flipped bytes plus '#', and Size becomes 3.
    void* grown = std::realloc(Buffer, static_cast<std::size_t>(Size) + 1);
    ASSERT_NE(grown, nullptr);
    Buffer = grown;
    auto* p = static_cast<unsigned char*>(Buffer);
    for (Integer i = 0; i < Size; ++i) p[i] ^= 0x20;
    p[Size++] = '#';
}
void ReadFilter(void*& Buffer, Integer& Size) {
    // Drops the trailing byte the write filter added; a Size of 0 stays 0, and no bytes are
    // flipped.
    if (Size > 0) --Size;
    auto* p = static_cast<unsigned char*>(Buffer);
    for (Integer i = 0; i < Size; ++i) p[i] ^= 0x20;
}

TEST_F(BlobSwap, FilteredSubtypeKeepsTheStoredFormInTheFile) {
    TIBBlobFilters::Instance().Clear();
    TIBBlobFilters::Instance().Add(-7, ReadFilter, WriteFilter);
    const std::string plain = "plain 'text'";
    ISC_QUAD id = StoreRow(1, "a", plain, -7);
    EXPECT_EQ(Stream(id, KeysA, "TB", "B", -7)->AsString(), plain);
    std::string stored = plain;
    for (char& c : stored) c = static_cast<char>(c ^ 0x20);
    stored += '#';
    // The file holds the body as the server stores it, flipped and with '#' added, so a load from
    // the file must run the filter again to give back the plain text.
    EXPECT_EQ(FileText(Dir + "TB/B/1_a.blb"), ExpectedFile(id, stored));
    auto again = Stream(id, KeysA, "TB", "B", -7);
    EXPECT_EQ(again->AsString(), plain);
    EXPECT_TRUE(again->LoadedFromSwap());
    TIBBlobFilters::Instance().Clear();
}

TEST_F(BlobSwap, NamesNeverLeaveTheSwapFolder) {
    struct Case {
        const char* text;
        const char* component;
    } cases[] = {
        {"TB", "TB"},
        {"", "%"},
        {".", "%2E"},
        {"..", "%2E."},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {"50%", "50%25"},
        {"x\ny\x7f", "x%0Ay%7F"},
        {"it's \"q\"", "it's \"q\""},
        {"\xd0\x9f.blb", "\xd0\x9f.blb"},
    };
    // '%' escapes a character as two hex digits. An empty name becomes "%", and only a leading dot
    // is encoded. Slashes, backslashes, '%' itself, control bytes and DEL are escaped, while
    // quotes and UTF-8 bytes are kept as they are.
    for (const Case& c : cases) EXPECT_EQ(BlobSwapPathComponent(c.text), c.component) << c.text;
    // The embedded NUL needs an explicit length; a plain C string would end before it.
    EXPECT_EQ(BlobSwapPathComponent(std::string("a\0b", 3)), "a%00b");

    ISC_QUAD id = StoreRow(1, "a", BodyA);
    // Pointing SwapDir at inner means that any name escaping it would show up as a file beside
    // inner in the listing.
    Db->BlobSwapSupport().SwapDir = Swap->path() + "/inner";
    const std::vector<Variant> keys{"..", "/etc/passwd"};
    auto s = Stream(id, keys, "../../outside", "..");
    EXPECT_EQ(s->AsString(), BodyA);
    // The table "../../outside" becomes "%2E.%2F..%2Foutside", because only the first dot is
    // leading. The field ".." becomes "%2E.", and the keys ".." and "/etc/passwd" join with "_"
    // into "%2E._%2Fetc%2Fpasswd".
    EXPECT_EQ(FilesBelow(Swap->path()),
              std::vector<std::string>{"inner/%2E.%2F..%2Foutside/%2E./%2E._%2Fetc%2Fpasswd.blb"});
    // The header keeps the texts as they are, and the next stream takes the file.
    auto again = Stream(id, keys, "../../outside", "..");
    EXPECT_EQ(again->AsString(), BodyA);
    EXPECT_TRUE(again->LoadedFromSwap());
}

TEST_F(BlobSwap, FileThatCannotBeWrittenLeavesNothing) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    // A name longer than the file system takes.
    auto longName = Stream(id, {std::string(300, 'k')}, "TL");
    EXPECT_EQ(longName->AsString(), BodyA);
    // A swap folder below a plain file cannot be made.
    WriteText(Dir + "TB", "a file where the folder would be");
    auto blocked = Stream(id, KeysA);
    EXPECT_EQ(blocked->AsString(), BodyA);
    // The listing holds only the blocking file itself. The long-name attempt under TL left nothing
    // behind either.
    EXPECT_EQ(FilesBelow(Dir), std::vector<std::string>{"TB"}) << "no file, no temporary file";

    // A rename that fails (a folder holds the name) takes its temporary file away.
    fs::create_directories(Dir + "TR/B/1_a.blb");
    auto renamed = Stream(id, KeysA, "TR");
    EXPECT_EQ(renamed->AsString(), BodyA);
    EXPECT_FALSE(renamed->LoadedFromSwap());
    EXPECT_EQ(FilesBelow(Dir), std::vector<std::string>{"TB"});
}

TEST_F(BlobSwap, UpdatedIdSavesTheEditedBody) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    auto s = Stream(id, KeysA);
    s->SetMode(bmReadWrite);
    s->SetBlobID(id);
    EXPECT_EQ(s->AsString(), BodyA);
    s->Seek(0, plat::soBeginning);
    s->WriteBuffer(std::string("O'Brien's edit"));
    s->Finalize();
    ISC_QUAD newId = s->BlobID();
    // Passing the new id rewrites the file under that id, holding the edited body.
    s->UpdateBlobID(newId);
    EXPECT_EQ(FileText(Dir + "TB/B/1_a.blb"), ExpectedFile(newId, "O'Brien's edit"));
}

TEST(BlobSwapSupportDir, AppPathIsTheProgramsFolder) {
    TBlobSwapSupport s;
    s.Active = true;
    s.SwapDir = "{app_path}/cache";
    // "{app_path}" expands to the program's folder, which carries its own trailing slash; the
    // result ends with a slash too.
    EXPECT_EQ(s.SwapDirectory(), plat::ExtractFilePath(plat::ApplicationExeName()) + "cache/");
    s.Active = false;
    // An inactive support gives no directory at all.
    EXPECT_EQ(s.SwapDirectory(), "");
}

// --- validation ---------------------------------------------------------------------------------------------

class BlobCacheValidation : public BlobSwap {
protected:
    // A second connection to the same database with swapping on: its connect starts the validation.
    void ConnectAgain(bool Active = true, const std::string& SwapDir = "") {
        // The connection is kept in Second until the fixture ends. An empty SwapDir means the same
        // folder the test uses.
        auto db = vtest::MakeDatabase(SwapDb(), "DB2");
        db->BlobSwapSupport().Active = Active;
        db->BlobSwapSupport().SwapDir = SwapDir.empty() ? Swap->path() : SwapDir;
        db->Open();
        Second.push_back(std::move(db));
    }
    static bool ValidatorConnected() {
        // The validation's own connection goes by the name "dbValidateBlobCache" and is listed
        // among all databases while it is open.
        for (TDACDatabase* db : TDACDatabase::AllDatabases())
            if (db->Name() == "dbValidateBlobCache") return true;
        return false;
    }
    std::vector<std::unique_ptr<TDACDatabase>> Second;
};

TEST_F(BlobCacheValidation, DeletesOrphansAndBrokenFilesOnly) {
    ISC_QUAD valid = StoreRow(1, "a", BodyA);
    ISC_QUAD orphan = StoreRow(2, "a", BodyA);
    EXPECT_EQ(Stream(valid, KeysA)->AsString(), BodyA);
    EXPECT_EQ(Stream(orphan, {2, "a"})->AsString(), BodyA);
    vtest::ExecSql(*Db, *Tr, "delete from TB where ID = 2");
    Tr->Commit();
    // The engine keeps the old version's blob until a scan collects it.
    Tr->StartTransaction();
    EXPECT_EQ(vtest::QueryInt(*Db, *Tr, "select count(*) from TB"), 1);
    Tr->Commit();
    Tr->StartTransaction();
    // This must hold before validation runs; otherwise keeping the orphan's file would be correct
    // and the test would prove nothing.
    ASSERT_FALSE(BlobExist(&Db->ClientLibrary(), &Db->Handle(), &Tr->Handle(), orphan));
    ASSERT_TRUE(BlobExist(&Db->ClientLibrary(), &Db->Handle(), &Tr->Handle(), valid));

    // A well-formed header carrying an id the database never issued, so that file must go.
    ISC_QUAD madeUp{0x1234, 0x567890};
    fs::create_directories(Dir + "TB/B/deeper/still");
    ASSERT_TRUE(
        WriteBlobSwapFile(Dir + "TB/B/deeper/still/9_z.blb", TBlobSwapHeader{madeUp, 1, 2, "TB", "B", "9_z"}, "x", 1));
    WriteText(Dir + "TB/B/deeper/no header.blb", "just text");
    WriteText(Dir + "TB/B/deeper/notes.txt", "not a swap file");
    // A link to a folder outside, holding a file the walk would delete.
    vtest::TempDir outside("varenta-outside-");
    WriteText(outside.path() + "/bad.blb", "no header");
    // The link leads to a file that would be deleted if the walk followed the link.
    fs::create_directory_symlink(outside.path(), Dir + "TB/link");

    ConnectAgain();
    WaitForBlobCacheValidations();
    EXPECT_EQ(RunningBlobCacheValidations(), 0);
    EXPECT_FALSE(ValidatorConnected()) << "its connection is closed and freed";
    // Only the valid blob's file and the non-.blb file survive; the orphan, the made-up id and the
    // headerless file are gone.
    EXPECT_EQ(FilesBelow(Dir), (std::vector<std::string>{"TB/B/1_a.blb", "TB/B/deeper/notes.txt"}));
    EXPECT_EQ(FileText(outside.path() + "/bad.blb"), "no header");
}

TEST_F(BlobCacheValidation, StartsOnlyWithAFolderAndSwappingOn) {
    fs::create_directories(Dir + "TB/B");
    WriteText(Dir + "TB/B/broken.blb", "no header");
    // With swapping off no validation starts, and none starts for a folder that does not exist.
    ConnectAgain(false);
    EXPECT_EQ(RunningBlobCacheValidations(), 0);
    ConnectAgain(true, Swap->path() + "/missing");
    EXPECT_EQ(RunningBlobCacheValidations(), 0);
    WaitForBlobCacheValidations();
    EXPECT_EQ(FilesBelow(Dir), std::vector<std::string>{"TB/B/broken.blb"});

    // Two connects in a row: two walks over one folder, each skipping what the other deleted.
    for (int i = 0; i < 8; ++i) WriteText(Dir + "TB/B/broken" + std::to_string(i) + ".blb", "no header");
    ConnectAgain();
    ConnectAgain();
    WaitForBlobCacheValidations();
    EXPECT_TRUE(FilesBelow(Dir).empty());
}

TEST_F(BlobCacheValidation, StreamsAndValidationShareTheFileUnderTheLock) {
    ISC_QUAD id = StoreRow(1, "a", BodyA);
    const std::string file = Dir + "TB/B/1_a.blb";
    // Each round starts a validation and reads the same file twenty times while it may run. The
    // final file must still match byte for byte.
    for (int round = 0; round < 6; ++round) {
        ConnectAgain();
        for (int i = 0; i < 20; ++i) ASSERT_EQ(Stream(id, KeysA)->AsString(), BodyA);
        Second.back()->Close();
    }
    WaitForBlobCacheValidations();
    EXPECT_EQ(FileText(file), ExpectedFile(id, BodyA));
}

} // namespace
