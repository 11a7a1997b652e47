// Persistence of the toy server's Toy: its component through IPersistStreamInit into the runtime's memory and file
// streams and a host's own platform stream, its property bag with an error log, its safety options, and the
// framework's stream adapters in both directions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kt/OleStreams.h"
#include "kt/OleVariant.h"
#include "platform/streams.h"
#include "platform/text.h"
#include "test_toy_events_kit.h"
#include "tests/support/TempDir.h"

using namespace toytest;

namespace {

// Every user text in one name.
std::string UserName() {
    // Joins every entry of UserTexts with " | " between them and none before the first, so the
    // texts "x" and "y" give "x | y". An empty UserTexts gives an empty string.
    std::string all;
    for (const std::string& t : UserTexts) all += (all.empty() ? "" : " | ") + t;
    return all;
}

// Both checks are ASSERTs inside a void helper, so a failure returns from this helper only. The
// calling test goes on, with the failure recorded.
void Write(IStream* Stream, const std::string& Bytes) {
    ULONG put = 0;
    ASSERT_EQ(Stream->Write(Bytes.data(), static_cast<ULONG>(Bytes.size()), &put), S_OK);
    ASSERT_EQ(put, Bytes.size());
}

// Reads from the current position in a single Read of at most 4096 bytes and trims the string to
// the count actually read. It returns all of the remainder only when that remainder fits in 4096
// bytes.
std::string ReadRest(IStream* Stream) {
    std::string out(4096, '\0');
    ULONG got = 0;
    EXPECT_EQ(Stream->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
    out.resize(got);
    return out;
}

// Returns the new position reported by Seek, or 0 if Seek fails. With a move of 0 and
// STREAM_SEEK_CUR it reports the current position without moving.
ULARGE_INTEGER SeekTo(IStream* Stream, LARGE_INTEGER At, DWORD Origin = STREAM_SEEK_SET) {
    ULARGE_INTEGER position = 0;
    EXPECT_EQ(Stream->Seek(At, Origin, &position), S_OK);
    return position;
}

// Where a save goes and a load comes from: the writing stream, then a stream over the same bytes for reading.
struct TStreamKind {
    const char* Name;
    std::function<kt::ComPtr<IStream>(const std::string& Dir)> OpenForWriting;
    // Also receives the stream that OpenForWriting returned, so a kind with no file can hand the
    // same object back for reading.
    std::function<kt::ComPtr<IStream>(const std::string& Dir, const kt::ComPtr<IStream>& Written)> OpenForReading;
};

// The memory kind reads through the very stream it wrote, so the reader shares its position. The
// two file kinds reopen the same path read-only as a second stream.
const TStreamKind StreamKinds[] = {
    {"runtime memory stream",
     [](const std::string&) {
         kt::ComPtr<IStream> s;
         EXPECT_EQ(ktCreateMemoryStream(s.Receive()), S_OK);
         return s;
     },
     [](const std::string&, const kt::ComPtr<IStream>& Written) { return Written; }},
    {"runtime file stream",
     [](const std::string& Dir) {
         kt::ComPtr<IStream> s;
         // STGM_CREATE together with STGM_READWRITE creates toy.bin, or replaces it, and opens it
         // for both writing and reading.
         EXPECT_EQ(ktCreateFileStream((Dir + "/toy.bin").c_str(), STGM_CREATE | STGM_READWRITE, s.Receive()), S_OK);
         return s;
     },
     [](const std::string& Dir, const kt::ComPtr<IStream>&) {
         kt::ComPtr<IStream> s;
         EXPECT_EQ(ktCreateFileStream((Dir + "/toy.bin").c_str(), STGM_READ, s.Receive()), S_OK);
         return s;
     }},
    {"host's file stream through kt::TStreamAdapter",
     [](const std::string& Dir) {
         kt::ComPtr<IStream> s;
         auto* adapter = new kt::TStreamAdapter(new plat::TFileStream(Dir + "/host.bin", plat::fmCreate), true);
         // The adapter is reached only through the interface pointer that QueryInterface stores in
         // s.
         EXPECT_EQ(adapter->QueryInterface(IID_IStream, s.ReceiveVoid()), S_OK);
         return s;
     },
     [](const std::string& Dir, const kt::ComPtr<IStream>&) {
         kt::ComPtr<IStream> s;
         auto* adapter = new kt::TStreamAdapter(new plat::TFileStream(Dir + "/host.bin", plat::fmOpenRead), true);
         EXPECT_EQ(adapter->QueryInterface(IID_IStream, s.ReceiveVoid()), S_OK);
         return s;
     }},
};

// For each stream kind, saves a toy between a "HEAD" and a "TAIL" marker, checks the bytes and the
// reported size, then loads them into a fresh toy.
TEST(ToyStreamPersistence, SaveWritesTheComponentWhereTheStreamIsAndLoadReadsItBack) {
    TApartment apartment;
    for (const TStreamKind& kind : StreamKinds) {
        SCOPED_TRACE(kind.Name);
        vtest::TempDir dir;
        const auto toy = CreateToy();
        ASSERT_TRUE(toy);
        // Values away from the defaults, so a load that read nothing would be visible in the fresh
        // toy.
        ASSERT_EQ(toy->put_Count(-123456), S_OK);
        ASSERT_EQ(SetName(toy.Get(), UserName()), S_OK);
        ASSERT_EQ(toy->put_Flag(VARIANT_TRUE), S_OK);
        const auto persist = toy.As<IPersistStreamInit>(IID_IPersistStreamInit);
        ASSERT_TRUE(persist);
        CLSID clsid{};
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, toy::CLSID_Toy);
        // S_OK here means the toy reports changes that have not been saved yet.
        EXPECT_EQ(persist->IsDirty(), S_OK);

        kt::ComPtr<IStream> out = kind.OpenForWriting(dir.path());
        ASSERT_TRUE(out);
        // The four prefix bytes show that Save writes at the stream's current position rather than
        // at its start.
        Write(out.Get(), "HEAD");
        ASSERT_EQ(persist->Save(out.Get(), TRUE), S_OK);
        // The position after Save includes the four prefix bytes. If the component took 60 bytes,
        // end is 64 and GetSizeMax must report exactly 60.
        const ULARGE_INTEGER end = SeekTo(out.Get(), 0, STREAM_SEEK_CUR);
        ULARGE_INTEGER sizeMax = 0;
        EXPECT_EQ(persist->GetSizeMax(&sizeMax), S_OK);
        EXPECT_EQ(sizeMax, end - 4);
        // Bytes written after the component let the test check that Load consumes only the
        // component.
        Write(out.Get(), "TAIL");

        kt::ComPtr<IStream> in = kind.OpenForReading(dir.path(), out);
        // The file kinds drop the writer once the reader exists. The memory kind keeps it, because
        // there reader and writer are the same object.
        if (in.Get() != out.Get()) out = {};
        // The memory stream is still positioned after "TAIL", so the read starts over from offset
        // 0.
        SeekTo(in.Get(), 0);
        const std::string bytes = ReadRest(in.Get());
        // The byte count must equal the prefix plus the component plus the four-byte tail, which
        // is end + 4.
        ASSERT_EQ(bytes.size(), end + 4);
        // The four bytes right after the prefix are the component's own leading bytes, as the test
        // expects them.
        EXPECT_EQ(bytes.substr(0, 8), "HEADTPF0");
        EXPECT_EQ(bytes.substr(bytes.size() - 4), "TAIL");
        // The text goes in as its bytes.
        EXPECT_NE(bytes.find(UserName()), std::string::npos);

        const auto fresh = CreateToy();
        ASSERT_TRUE(fresh);
        const auto loader = fresh.As<IPersistStreamInit>(IID_IPersistStreamInit);
        // InitNew comes before Load, matching the order IPersistStreamInit expects for a fresh
        // object.
        ASSERT_EQ(loader->InitNew(), S_OK);
        // Skips the four-byte "HEAD" prefix so Load starts at the component.
        SeekTo(in.Get(), 4);
        ASSERT_EQ(loader->Load(in.Get()), S_OK);
        EXPECT_EQ(Count(fresh.Get()), -123456);
        EXPECT_EQ(Name(fresh.Get()), UserName());
        EXPECT_TRUE(Flag(fresh.Get()));
        // The load stopped at the component's end.
        EXPECT_EQ(ReadRest(in.Get()), "TAIL");
    }
}

// A load applies only what it reads: properties absent from the stream keep their values, and
// properties read before a failure also stay.
TEST(ToyStreamPersistence, LoadKeepsWhatTheStreamLacksAndWhatItReadBeforeAFailure) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto persist = toy.As<IPersistStreamInit>(IID_IPersistStreamInit);
    // A toy at its defaults writes no property.
    kt::ComPtr<IStream> defaults;
    ASSERT_EQ(ktCreateMemoryStream(defaults.Receive()), S_OK);
    // The save happens before any property is set, so this stream holds a component with no
    // properties in it.
    ASSERT_EQ(persist->Save(defaults.Get(), FALSE), S_OK);
    // A full save.
    ASSERT_EQ(toy->put_Count(77), S_OK);
    ASSERT_EQ(SetName(toy.Get(), UserTexts[0]), S_OK);
    ASSERT_EQ(toy->put_Flag(VARIANT_TRUE), S_OK);
    kt::ComPtr<IStream> full;
    ASSERT_EQ(ktCreateMemoryStream(full.Receive()), S_OK);
    ASSERT_EQ(persist->Save(full.Get(), FALSE), S_OK);
    SeekTo(full.Get(), 0);
    // The full save's bytes are the raw material for the broken streams built below.
    const std::string saved = ReadRest(full.Get());

    const auto other = CreateToy();
    ASSERT_TRUE(other);
    const auto loader = other.As<IPersistStreamInit>(IID_IPersistStreamInit);
    // Non-default values, so a load that applies nothing leaves 5 and "kept" in place.
    ASSERT_EQ(other->put_Count(5), S_OK);
    ASSERT_EQ(SetName(other.Get(), "kept"), S_OK);
    SeekTo(defaults.Get(), 0);
    // Loading the property-less save leaves both values alone, so Load does not reset what the
    // stream lacks.
    EXPECT_EQ(loader->Load(defaults.Get()), S_OK);
    EXPECT_EQ(Count(other.Get()), 5);
    EXPECT_EQ(Name(other.Get()), "kept");

    // Not a component: nothing read. Cut short (the two closing zero bytes missing): every property read stays.
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Message;
        std::int32_t Count;
        const char* Text;
    };
    // The first case replaces the first five bytes, so the leading check fails before any property
    // is read and nothing changes. The second drops the last two bytes, so Count 77 and the name
    // are already applied when reading fails.
    const TCase cases[] = {
        {"not a component", "XPF0\x07" + saved.substr(5), "Invalid stream format", 5, "kept"},
        {"cut short", saved.substr(0, saved.size() - 2), "Stream read error", 77, UserTexts[0].c_str()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the same values, so whatever differs afterwards is what the load
        // applied.
        ASSERT_EQ(other->put_Count(5), S_OK);
        ASSERT_EQ(SetName(other.Get(), "kept"), S_OK);
        kt::ComPtr<IStream> bad;
        ASSERT_EQ(ktCreateMemoryStream(bad.Receive()), S_OK);
        Write(bad.Get(), c.Bytes);
        SeekTo(bad.Get(), 0);
        // Both failures return E_UNEXPECTED. The cause is told apart only by the pending error
        // info's description.
        EXPECT_EQ(loader->Load(bad.Get()), E_UNEXPECTED);
        const TErrorInfo error = TakeErrorInfo();
        // Got is S_OK when error info was pending. The property bag test expects S_FALSE when none
        // is.
        EXPECT_EQ(error.Got, S_OK);
        EXPECT_EQ(error.Description, c.Message);
        EXPECT_EQ(error.Source, "TToy");
        // The error info names IPersistStreamInit as the interface whose call failed.
        EXPECT_EQ(error.Guid, IID_IPersistStreamInit);
        EXPECT_EQ(Count(other.Get()), c.Count);
        EXPECT_EQ(Name(other.Get()), c.Text);
        // Still usable.
        EXPECT_EQ(other->put_Count(9), S_OK);
        EXPECT_EQ(Count(other.Get()), 9);
    }
    // Every IPersistStreamInit method checked here answers a null pointer argument with E_POINTER.
    EXPECT_EQ(loader->Load(nullptr), E_POINTER);
    EXPECT_EQ(loader->Save(nullptr, FALSE), E_POINTER);
    EXPECT_EQ(loader->GetSizeMax(nullptr), E_POINTER);
    EXPECT_EQ(loader->GetClassID(nullptr), E_POINTER);
}

// An error log that keeps what it is told.
class TErrorLog final : public IErrorLog {
public:
    // One record for each AddError call: the property name as UTF-8, the scode, and the
    // description text.
    struct TEntry {
        std::string Name;
        SCODE Code;
        std::string Description;
    };
    // Entries appear in the order AddError was called.
    std::vector<TEntry> Entries;

    // Answers IUnknown and IErrorLog with the same pointer, and E_NOINTERFACE with a null result
    // for everything else.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IErrorLog) {
            *ppv = static_cast<IErrorLog*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The reference count is only counted, never acted on, because the log lives on the test's
    // stack. Count() lets a test check that every reference taken was released.
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override { return --count_; }
    // A null property name is recorded as an empty string. A null EXCEPINFO fails the test and
    // returns E_POINTER.
    HRESULT AddError(LPCOLESTR pszPropName, EXCEPINFO* pExcepInfo) override {
        EXPECT_NE(pExcepInfo, nullptr);
        if (!pExcepInfo) return E_POINTER;
        Entries.push_back({plat::UTF8Encode(pszPropName ? pszPropName : u""), pExcepInfo->scode,
                           kt::FromBstr(pExcepInfo->bstrDescription)});
        return S_OK;
    }
    ULONG Count() const { return count_; }

private:
    ULONG count_ = 0;
};

kt::ComPtr<IPropertyBag> NewBag() {
    kt::ComPtr<IPropertyBag> bag;
    EXPECT_EQ(ktCreateMemoryPropertyBag(bag.Receive()), S_OK);
    return bag;
}

// Value is taken by value and written through a pointer to its VARIANT.
void Put(IPropertyBag* Bag, const char16_t* Name, kt::OleVariant Value) {
    EXPECT_EQ(Bag->Write(Name, &Value.Get()), S_OK);
}

kt::OleVariant Get(IPropertyBag* Bag, const char16_t* Name) {
    kt::OleVariant v;
    // The variant starts empty, so the bag picks the type it returns. The callers then check those
    // types.
    EXPECT_EQ(Bag->Read(Name, &v.Get(), nullptr), S_OK);
    return v;
}

TEST(ToyPropertyBag, SaveWritesTheReadWritePropertiesAndLoadRestoresThem) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    ASSERT_EQ(toy->put_Count(-42), S_OK);
    ASSERT_EQ(SetName(toy.Get(), UserName()), S_OK);
    ASSERT_EQ(toy->put_Flag(VARIANT_TRUE), S_OK);
    ASSERT_EQ(toy->put_Mode(toy::tmStop), S_OK);
    const auto bag = NewBag();
    const auto persist = toy.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
    ASSERT_TRUE(persist);
    ASSERT_EQ(persist->Save(bag.Get(), TRUE, TRUE), S_OK);

    BSTR names = nullptr;
    // Names come back in the order they were written, each followed by CRLF.
    ASSERT_EQ(ktPropertyBagNames(bag.Get(), &names), S_OK);
    // Read-only Version and the interface Link are not in it.
    EXPECT_EQ(Take(names), "Count\r\nName\r\nFlag\r\nMode\r\n");
    const kt::OleVariant count = Get(bag.Get(), u"Count"), name = Get(bag.Get(), u"Name"),
                         flag = Get(bag.Get(), u"Flag"), mode = Get(bag.Get(), u"Mode");
    EXPECT_EQ(count.Type(), VT_I4);
    EXPECT_EQ(count.Get().lVal, -42);
    ASSERT_EQ(name.Type(), VT_BSTR);
    EXPECT_EQ(kt::FromBstr(name.Get().bstrVal), UserName());
    EXPECT_EQ(flag.Type(), VT_BOOL);
    EXPECT_EQ(flag.Get().boolVal, VARIANT_TRUE);
    EXPECT_EQ(mode.Type(), VT_I4);
    EXPECT_EQ(mode.Get().lVal, toy::tmStop);

    const auto fresh = CreateToy();
    ASSERT_TRUE(fresh);
    const auto loader = fresh.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
    ASSERT_EQ(loader->InitNew(), S_OK);
    TErrorLog log;
    // A clean load adds no log entries.
    ASSERT_EQ(loader->Load(bag.Get(), &log), S_OK);
    EXPECT_TRUE(log.Entries.empty());
    // A count of 0 means the toy released every reference it took on the log during Load.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(Count(fresh.Get()), -42);
    EXPECT_EQ(Name(fresh.Get()), UserName());
    EXPECT_TRUE(Flag(fresh.Get()));
    EXPECT_EQ(Mode(fresh.Get()), toy::tmStop);
    // A null bag gives E_POINTER for both Save and Load.
    EXPECT_EQ(loader->Save(nullptr, TRUE, TRUE), E_POINTER);
    EXPECT_EQ(loader->Load(nullptr, &log), E_POINTER);
}

// The bag holds the key "count" in lower case, yet Count loads, so names are matched without
// regard to case. Name is absent from the bag and keeps its value.
TEST(ToyPropertyBag, LoadKeepsWhatTheBagLacksAndConvertsWhatItCan) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    ASSERT_EQ(SetName(toy.Get(), UserTexts[1]), S_OK);
    const auto bag = NewBag();
    // Values as a host's text settings hold them: converted as Invoke converts.
    Put(bag.Get(), u"count", kt::OleVariant::Text(" 12 "));
    // The text "true" is expected to load Flag as true.
    Put(bag.Get(), u"Flag", kt::OleVariant::Text("true"));
    Put(bag.Get(), u"Mode", kt::OleVariant::I4(toy::tmRun));
    TErrorLog log;
    ASSERT_EQ(toy.As<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(bag.Get(), &log), S_OK);
    EXPECT_TRUE(log.Entries.empty());
    EXPECT_EQ(Name(toy.Get()), UserTexts[1]);
    EXPECT_EQ(Count(toy.Get()), 12);
    EXPECT_TRUE(Flag(toy.Get()));
    EXPECT_EQ(Mode(toy.Get()), toy::tmRun);
}

// One bad value per case: that property keeps its earlier value, every other property loads, and
// Load still returns S_OK.
TEST(ToyPropertyBag, ARefusedValueIsSkippedAndReportedAndTheRestLoads) {
    TApartment apartment;
    struct TCase {
        const char16_t* Name;
        kt::OleVariant Value;
        SCODE Code;
        const char* Description;
    };
    // VT_NULL and VT_I8 values are built as raw VARIANTs and then wrapped in kt::OleVariant.
    VARIANT null;
    ktVariantInit(&null);
    null.vt = VT_NULL;
    VARIANT big;
    ktVariantInit(&big);
    big.vt = VT_I8;
    // 2 to the 40th is 1099511627776, beyond the 32-bit range, so Count reports DISP_E_OVERFLOW.
    big.llVal = std::int64_t{1} << 40;
    // Only the Mode refusal carries a description. The conversion refusals log an empty one.
    const TCase cases[] = {
        {u"Count", kt::OleVariant::Text("x"), DISP_E_TYPEMISMATCH, ""},
        {u"Count", kt::OleVariant(big), DISP_E_OVERFLOW, ""},
        {u"Flag", kt::OleVariant(null), DISP_E_TYPEMISMATCH, ""},
        {u"Mode", kt::OleVariant::I4(7), E_INVALIDARG, "Mode out of range"},
    };
    for (const TCase& c : cases) {
        const std::string name = plat::UTF8Encode(c.Name);
        SCOPED_TRACE(name + " " + std::to_string(c.Code));
        // The second pass has no error log, and the refused value must still be skipped without
        // failing Load.
        for (const bool withLog : {true, false}) {
            const auto toy = CreateToy();
            ASSERT_TRUE(toy);
            ASSERT_EQ(toy->put_Count(3), S_OK);
            ASSERT_EQ(SetName(toy.Get(), "before"), S_OK);
            ASSERT_EQ(toy->put_Flag(VARIANT_FALSE), S_OK);
            ASSERT_EQ(toy->put_Mode(toy::tmIdle), S_OK);
            const auto bag = NewBag();
            Put(bag.Get(), u"Count", kt::OleVariant::I4(8));
            Put(bag.Get(), u"Name", kt::OleVariant::Text(UserTexts[2]));
            Put(bag.Get(), u"Flag", kt::OleVariant::Bool(true));
            Put(bag.Get(), u"Mode", kt::OleVariant::I4(toy::tmRun));
            // The bad value is written under a name already filled with a good one. The expected
            // results show the later value is the one loaded.
            Put(bag.Get(), c.Name, c.Value);

            TErrorLog log;
            EXPECT_EQ(toy.As<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(bag.Get(), withLog ? &log : nullptr),
                      S_OK);
            // The refused property keeps its value from before the load. Every other property
            // takes the bag's value.
            EXPECT_EQ(Count(toy.Get()), name == "Count" ? 3 : 8);
            EXPECT_EQ(Name(toy.Get()), UserTexts[2]);
            EXPECT_EQ(Flag(toy.Get()), name != "Flag");
            EXPECT_EQ(Mode(toy.Get()), name == "Mode" ? toy::tmIdle : toy::tmRun);
            if (withLog) {
                ASSERT_EQ(log.Entries.size(), 1u);
                EXPECT_EQ(log.Entries[0].Name, name);
                EXPECT_EQ(log.Entries[0].Code, c.Code);
                EXPECT_EQ(log.Entries[0].Description, c.Description);
            }
            // The refusal's error info is not left pending for the host's next call.
            EXPECT_EQ(TakeErrorInfo().Got, S_FALSE);
        }
    }
}

TEST(ToyObjectSafety, AnswersForTheInterfacesTheToyHas) {
    TApartment apartment;
    const auto toy = CreateToy();
    ASSERT_TRUE(toy);
    const auto safety = toy.As<IObjectSafety>(IID_IObjectSafety);
    ASSERT_TRUE(safety);
    for (const IID* iid :
         {&IID_IDispatch, &IID_IUnknown, &toy::IID_IToy, &toy::IID_IToyBase, &IID_IConnectionPointContainer,
          &IID_IPersistStreamInit, &IID_IPersistPropertyBag, &IID_IObjectSafety}) {
        // Both outputs start at 99 to show that each call writes them, including the failing ones.
        DWORD supported = 99, enabled = 99;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), S_OK);
        // Every interface the toy has reports 3 supported (bits 1 and 2) and nothing enabled at
        // the start.
        EXPECT_EQ(supported, 3u);
        EXPECT_EQ(enabled, 0u);
    }
    // Interfaces the toy does not have answer E_NOINTERFACE from both Get and Set, with both
    // outputs zeroed.
    for (const IID* iid : {&toy::IID_IToyItem, &toy::IID_IToyEvents, &IID_IOleObject, &IID_IClassFactory}) {
        DWORD supported = 99, enabled = 99;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(*iid, &supported, &enabled), E_NOINTERFACE);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(enabled, 0u);
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(*iid, 1, 1), E_NOINTERFACE);
    }

    // Enabled options are what was set so far, within the supported ones.
    DWORD supported = 0, enabled = 0;
    // Mask 3 with value 1 enables bit 1. Mask 2 with value 2 then adds bit 2 and keeps bit 1,
    // giving 3. Each call changes only the bits in its mask.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 3, 1), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 2, 2), S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 3u);
    // Mask 4 lies outside the supported 3, so the call fails and enabled stays 3.
    EXPECT_TRUE(FAILED(safety->SetInterfaceSafetyOptions(IID_IDispatch, 4, 4)));
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, 3u);
    // A null pointer for either output gives E_POINTER.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, nullptr, &enabled), E_POINTER);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, nullptr), E_POINTER);
}

// kt::TStreamAdapter over the platform's memory and file streams.
TEST(StreamAdapter, RefusesASeekBeforeTheStartAndReadsNothingAtTheEnd) {
    vtest::TempDir dir;
    // Contains high bytes and quote characters, 12 bytes in all, which must come back unchanged.
    const std::string payload = "\xD2\xE5\xF1\xF2 'q' \"w\"";
    struct TKind {
        const char* Name;
        std::function<plat::TStream*()> Make;
    };
    const TKind kinds[] = {
        {"memory", [] { return new plat::TMemoryStream(); }},
        {"file", [&] { return new plat::TFileStream(dir.path() + "/adapter.bin", plat::fmCreate); }},
    };
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.Name);
        kt::ComPtr<IStream> s;
        // The adapter is created and queried in one expression, and s holds the only pointer to
        // it.
        ASSERT_EQ((new kt::TStreamAdapter(kind.Make(), true))->QueryInterface(IID_IStream, s.ReceiveVoid()), S_OK);
        Write(s.Get(), payload);
        const LARGE_INTEGER size = static_cast<LARGE_INTEGER>(payload.size());
        EXPECT_EQ(SeekTo(s.Get(), 3), 3u);

        // From position 3 and a size of 12: -1 from the start, -4 from the current position, and
        // -13 from the end each land at -1. Origin 3 is none of the three origins.
        const std::pair<LARGE_INTEGER, DWORD> before[] = {
            {-1, STREAM_SEEK_SET}, {-4, STREAM_SEEK_CUR}, {-size - 1, STREAM_SEEK_END}, {0, 3}};
        for (const auto& [move, origin] : before) {
            ULARGE_INTEGER at = 1234;
            // A refused seek returns STG_E_INVALIDFUNCTION, leaves the output untouched at 1234,
            // and keeps the position at 3.
            EXPECT_EQ(s->Seek(move, origin, &at), STG_E_INVALIDFUNCTION) << move << " " << origin;
            EXPECT_EQ(at, 1234u);
            EXPECT_EQ(SeekTo(s.Get(), 0, STREAM_SEEK_CUR), 3u);
        }

        EXPECT_EQ(SeekTo(s.Get(), 0, STREAM_SEEK_END), payload.size());
        char buffer[8];
        ULONG got = 99;
        // Reading at the end succeeds with 0 bytes rather than failing, and a null count pointer
        // is accepted.
        EXPECT_EQ(s->Read(buffer, sizeof buffer, &got), S_OK);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(s->Read(buffer, sizeof buffer, nullptr), S_OK);
        SeekTo(s.Get(), 0);
        EXPECT_EQ(ReadRest(s.Get()), payload);

        STATSTG stat{};
        EXPECT_EQ(s->Stat(&stat, 0), S_OK);
        EXPECT_EQ(stat.cbSize, payload.size());
        // SetSize shrinks the stream to 4 bytes, and Stat reports the new size.
        EXPECT_EQ(s->SetSize(4), S_OK);
        EXPECT_EQ(s->Stat(&stat, 0), S_OK);
        EXPECT_EQ(stat.cbSize, 4u);
        // A null buffer and a null STATSTG each give E_POINTER.
        EXPECT_EQ(s->Read(nullptr, 1, &got), E_POINTER);
        EXPECT_EQ(s->Stat(nullptr, 0), E_POINTER);
        kt::ComPtr<IUnknown> unknown;
        EXPECT_EQ(s->QueryInterface(IID_IUnknown, unknown.ReceiveVoid()), S_OK);
        // IUnknown comes back as the same pointer as the IStream, so identity comparison through
        // IUnknown works.
        EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(s.Get()));
        kt::ComPtr<IPersistStreamInit> none;
        EXPECT_EQ(s->QueryInterface(IID_IPersistStreamInit, none.ReceiveVoid()), E_NOINTERFACE);
    }
}

// kt::TOleStream: a platform stream over the runtime's IStream.
TEST(OleStream, RaisesOnASeekBeforeTheStartAndReadsNothingAtTheEnd) {
    kt::ComPtr<IStream> s;
    ASSERT_EQ(ktCreateMemoryStream(s.Receive()), S_OK);
    Write(s.Get(), "abcdef");
    // Calling AddRef then Release returns the reference count without changing it. The same comma
    // expression is used later to compare counts.
    const ULONG count = (s->AddRef(), s->Release());
    {
        // The wrapper holds one extra reference while it lives and gives it back when it leaves
        // scope, as the check after the block shows.
        kt::TOleStream stream(s.Get());
        // It holds the stream for its life.
        EXPECT_EQ((s->AddRef(), s->Release()), count + 1);
        // Seek returns the new position.
        EXPECT_EQ(stream.Seek(2, plat::soBeginning), 2);
        // From position 2, -3 lands at -1, and -7 from the end of 6 also lands at -1. Each refused
        // seek throws EStreamError and leaves the position at 2.
        EXPECT_THROW(stream.Seek(-3, plat::soCurrent), plat::EStreamError);
        EXPECT_THROW(stream.Seek(-1, plat::soBeginning), plat::EStreamError);
        EXPECT_THROW(stream.Seek(-7, plat::soEnd), plat::EStreamError);
        EXPECT_EQ(stream.Position(), 2);
        EXPECT_EQ(stream.Size(), 6);
        char buffer[16];
        // Read returns the count actually read, 4 of the 6 bytes from position 2, and returns 0 at
        // the end without throwing.
        EXPECT_EQ(stream.Read(buffer, sizeof buffer), 4);
        EXPECT_EQ(std::string(buffer, 4), "cdef");
        EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
        // ReadBuffer demands the full count, so one byte at the end throws EReadError.
        EXPECT_THROW(stream.ReadBuffer(buffer, 1), plat::EReadError);
        // Written at position 6, the two bytes grow the stream to 8.
        stream.WriteBuffer("gh");
        EXPECT_EQ(stream.Size(), 8);
        stream.SetSize(3);
        EXPECT_EQ(stream.Size(), 3);
        // A negative size is refused with EStreamError.
        EXPECT_THROW(stream.SetSize(-1), plat::EStreamError);
    }
    EXPECT_EQ((s->AddRef(), s->Release()), count);
}

} // namespace
