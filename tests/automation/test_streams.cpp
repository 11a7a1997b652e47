// The runtime's memory and file IStreams: reading, writing, seeking, sizes, the modes of a file stream and the
// answers to bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ktcom/ktcom.h"
#include "tests/support/TempDir.h"

namespace {

// Reads the whole file in binary mode, so an embedded NUL and CR bytes come back unchanged.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Bytes users store: WIN1251 Cyrillic, UTF-8 Cyrillic, quotes, apostrophes and a NUL.
const char PayloadBytes[] = "\xD2\xE5\xF1\xF2 \xD0\xA2\xD0\xB5\xD1\x81\xD1\x82 O'Brien \"q\"\0end";
// sizeof counts the literal's terminating NUL, so subtracting 1 keeps the embedded NUL and the
// text after it. Building the string from the pointer alone would stop at that NUL.
const std::string Payload(PayloadBytes, sizeof PayloadBytes - 1);

// A seek of 0 from the current position reports the position without moving it.
ULARGE_INTEGER Position(IStream* s) {
    ULARGE_INTEGER at = 0;
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &at), S_OK);
    return at;
}

// Rewinds first, then reads at most 256 bytes in one call; every stream content in these tests is
// shorter. The stream is left at the end of what was read.
std::string ReadAll(IStream* s) {
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    std::string out(256, '\0');
    ULONG got = 0;
    EXPECT_EQ(s->Read(out.data(), static_cast<ULONG>(out.size()), &got), S_OK);
    out.resize(got);
    return out;
}

std::u16string ErrorDescription() {
    IErrorInfo* info = nullptr;
    if (ktGetErrorInfo(0, &info) != S_OK) return u"<none>";
    BSTR text = nullptr;
    info->GetDescription(&text);
    info->Release();
    std::u16string out(text ? text : u"");
    ktSysFreeString(text);
    return out;
}

TEST(MemoryStream, ReadsWritesSeeksAndSizes) {
    IStream* s = nullptr;
    ASSERT_EQ(ktCreateMemoryStream(&s), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(Payload.data(), static_cast<ULONG>(Payload.size()), &written), S_OK);
    EXPECT_EQ(written, Payload.size());
    EXPECT_EQ(ReadAll(s), Payload);

    // Reading at the end: S_OK and nothing.
    char buf[8];
    // got starts at 99 so the check shows Read writes 0 at the end.
    ULONG got = 99;
    EXPECT_EQ(s->Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(got, 0u);

    // Each row starts where the previous row left the stream, for example 7 - 2 = 5 in the third.
    // At is also checked after a refused seek, which must not move the stream. The refusals are a
    // target before the start, INT64_MIN and INT64_MAX from the end, and origin 3, which is none
    // of SET, CUR and END.
    struct {
        LARGE_INTEGER Move;
        DWORD Origin;
        HRESULT Result;
        ULARGE_INTEGER At; // the position afterwards
    } const seeks[] = {
        {4, STREAM_SEEK_SET, S_OK, 4},
        {3, STREAM_SEEK_CUR, S_OK, 7},
        {-2, STREAM_SEEK_CUR, S_OK, 5},
        {-1, STREAM_SEEK_END, S_OK, Payload.size() - 1},
        {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, Payload.size() - 1},
        {-100, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, Payload.size() - 1},
        {-100, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, Payload.size() - 1},
        {INT64_MIN, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, Payload.size() - 1},
        {INT64_MAX, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, Payload.size() - 1},
        {0, 3, STG_E_INVALIDFUNCTION, Payload.size() - 1},
        {-static_cast<LARGE_INTEGER>(Payload.size()), STREAM_SEEK_END, S_OK, 0},
        {40, STREAM_SEEK_SET, S_OK, 40}, // past the end is allowed
    };
    for (const auto& c : seeks) {
        SCOPED_TRACE(std::to_string(c.Move) + " from " + std::to_string(c.Origin));
        // at starts at a value no row expects, so an unwritten result shows.
        ULARGE_INTEGER at = 12345;
        EXPECT_EQ(s->Seek(c.Move, c.Origin, &at), c.Result);
        if (SUCCEEDED(c.Result)) {
            EXPECT_EQ(at, c.At);
        }
        EXPECT_EQ(Position(s), c.At);
    }

    // A write past the end fills the gap with zeros.
    ASSERT_EQ(s->Write("Z", 1, nullptr), S_OK);
    STATSTG stat;
    // The 0x5A fill makes any field Stat leaves unset show. pwcsName must be written as null.
    std::memset(&stat, 0x5A, sizeof stat);
    ASSERT_EQ(s->Stat(&stat, 0), S_OK);
    // One byte written at position 40 gives size 41.
    EXPECT_EQ(stat.cbSize, 41u);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(ReadAll(s), Payload + std::string(40 - Payload.size(), '\0') + "Z");

    // Shrinking to 3 and then growing to 5 pads with zeros rather than bringing back the old
    // bytes.
    ASSERT_EQ(s->SetSize(3), S_OK);
    EXPECT_EQ(ReadAll(s), Payload.substr(0, 3));
    ASSERT_EQ(s->SetSize(5), S_OK);
    EXPECT_EQ(ReadAll(s), Payload.substr(0, 3) + std::string(2, '\0'));
    EXPECT_EQ(s->Commit(0), S_OK);
    s->Release();
}

TEST(MemoryStream, InterfacesAndTheMembersLeftOut) {
    IStream* s = nullptr;
    ASSERT_EQ(ktCreateMemoryStream(&s), S_OK);
    // Each successful QueryInterface adds a reference that is released at once. The same pointer
    // for all three shows one object.
    for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
        void* p = nullptr;
        ASSERT_EQ(s->QueryInterface(*iid, &p), S_OK);
        EXPECT_EQ(p, static_cast<void*>(s));
        s->Release();
    }
    // p starts non-null to show that a refusal writes null.
    void* p = s;
    EXPECT_EQ(s->QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s->QueryInterface(IID_IStream, nullptr), E_POINTER);

    IStream* clone = s;
    EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(s->Revert(), E_NOTIMPL);
    EXPECT_EQ(s->CopyTo(s, 1, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(s->LockRegion(0, 1, 0), E_NOTIMPL);
    EXPECT_EQ(s->UnlockRegion(0, 1, 0), E_NOTIMPL);
    // A final count of 0 shows every QueryInterface reference was balanced.
    EXPECT_EQ(s->Release(), 0u);
}

TEST(MemoryStream, BadInput) {
    EXPECT_EQ(ktCreateMemoryStream(nullptr), E_POINTER);
    IStream* s = nullptr;
    ASSERT_EQ(ktCreateMemoryStream(&s), S_OK);
    ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
    ASSERT_EQ(s->Seek(1, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG count = 99;
    EXPECT_EQ(s->Read(nullptr, 1, &count), E_POINTER);
    // A refused read still sets the count to 0.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s->Write(nullptr, 1, &count), E_POINTER);
    // A null buffer of no bytes, and null counts, are allowed.
    EXPECT_EQ(s->Read(nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(s->Write(nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(s->Stat(nullptr, 0), E_POINTER);
    // SetSize of the largest value is refused, and the position and contents stay as they were.
    EXPECT_EQ(s->SetSize(~ULARGE_INTEGER{0}), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(s), 1u);
    EXPECT_EQ(ReadAll(s), "abc");
    s->Release();
}

TEST(FileStream, WrittenThenReadBack) {
    vtest::TempDir dir;
    const std::string path = dir.path() + "/O'Brien \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin";
    IStream* s = nullptr;
    ASSERT_EQ(ktCreateFileStream(path.c_str(), STGM_CREATE | STGM_WRITE, &s), S_OK);
    ASSERT_EQ(s->Write(Payload.data(), static_cast<ULONG>(Payload.size()), nullptr), S_OK);
    // STGM_CREATE with STGM_WRITE still allows reading back through the same stream.
    EXPECT_EQ(ReadAll(s), Payload); // created read-write
    s->Release();
    EXPECT_EQ(FileText(path), Payload);

    // Read-write keeps the contents and overwrites from the position.
    ASSERT_EQ(ktCreateFileStream(path.c_str(), STGM_READWRITE, &s), S_OK);
    ASSERT_EQ(s->Seek(2, STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(s->Write("..", 2, nullptr), S_OK);
    STATSTG stat{};
    ASSERT_EQ(s->Stat(&stat, 0), S_OK);
    EXPECT_EQ(stat.cbSize, Payload.size());
    ASSERT_EQ(s->SetSize(6), S_OK);
    s->Release();
    // SetSize(6) trims the file after the overwrite: the first 2 bytes, then "..", then bytes 4
    // and 5.
    EXPECT_EQ(FileText(path), Payload.substr(0, 2) + ".." + Payload.substr(4, 2));

    // Read-only: a write fails and leaves the file; reading at the end gives nothing.
    ASSERT_EQ(ktCreateFileStream(path.c_str(), STGM_READ, &s), S_OK);
    ULONG written = 99;
    EXPECT_TRUE(FAILED(s->Write("x", 1, &written)));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(ReadAll(s), Payload.substr(0, 2) + ".." + Payload.substr(4, 2));
    char c;
    ULONG got = 99;
    EXPECT_EQ(s->Read(&c, 1, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The refused seek leaves the position at 6, the end reached by ReadAll.
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(s), 6u);
    s->Release();

    // Creating again truncates.
    ASSERT_EQ(ktCreateFileStream(path.c_str(), STGM_CREATE | STGM_READWRITE, &s), S_OK);
    s->Release();
    EXPECT_EQ(FileText(path), "");
}

TEST(FileStream, BadInput) {
    vtest::TempDir dir;
    const std::string missing = dir.path() + "/it's \"missing\".bin";
    for (DWORD mode : {STGM_READ, STGM_WRITE, STGM_READWRITE}) {
        SCOPED_TRACE(mode);
        // s starts pointing at mode, a non-null value, so the check proves a failed open writes
        // null.
        IStream* s = reinterpret_cast<IStream*>(&mode);
        EXPECT_EQ(ktCreateFileStream(missing.c_str(), mode, &s), STG_E_FILENOTFOUND);
        EXPECT_EQ(s, nullptr);
        const std::u16string description = ErrorDescription();
        EXPECT_NE(description.find(u"it's \"missing\".bin"), std::u16string::npos);
    }
    IStream* s = nullptr;
    // The file is missing, which would give STG_E_FILENOTFOUND. E_INVALIDARG therefore shows these
    // mode values are refused before the file is looked up.
    EXPECT_EQ(ktCreateFileStream(missing.c_str(), 3, &s), E_INVALIDARG);
    EXPECT_EQ(ktCreateFileStream(missing.c_str(), STGM_CREATE | 0x10, &s), E_INVALIDARG);
    EXPECT_EQ(ktCreateFileStream(nullptr, STGM_READ, &s), E_POINTER);
    EXPECT_EQ(ktCreateFileStream(missing.c_str(), STGM_READ, nullptr), E_POINTER);
    // A folder is no file to read: refused with the platform's reason.
    EXPECT_EQ(ktCreateFileStream(dir.path().c_str(), STGM_READ, &s), E_FAIL);
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(ErrorDescription().find(u"Cannot open file"), std::u16string::npos);
    // Creating in a folder that does not exist.
    EXPECT_EQ(ktCreateFileStream((missing + "/x").c_str(), STGM_CREATE | STGM_WRITE, &s), E_FAIL);
    EXPECT_NE(ErrorDescription().find(u"Cannot create file"), std::u16string::npos);
}

} // namespace
