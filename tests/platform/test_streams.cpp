// Streams: memory and file streams, positions past the end, sizes, little-endian values, short reads.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/classes.h"
#include "tests/support/Expect.h"
#include "tests/support/TempDir.h"

using namespace plat;
using vtest::MessageOf;
using namespace std::string_literals;

namespace {

// Builds a std::string from Bytes(), so comparisons against "s" literals also count embedded zero
// bytes.
std::string Contents(const TMemoryStream& s) {
    return std::string(s.Bytes());
}

// Reads the file in binary mode, so line ends reach the test exactly as written on disk.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Trace: "ab" has size 2, Seek to 5 leaves a gap of three bytes, and writing "Z" at 5 fills
// offsets 2 to 4 with zeros, giving size and position 6. Seek(-2, soEnd) then gives 6 - 2 = 4, and
// soCurrent adds 1 to that.
TEST(MemoryStream, SeekPastTheEndThenWriteZeroFillsTheGap) {
    TMemoryStream s;
    s.WriteBuffer("ab");
    EXPECT_EQ(s.Seek(5, soBeginning), 5);
    EXPECT_EQ(s.Size(), 2); // seeking alone does not grow the stream
    char c = 'x';
    // A Read at a position past the end returns 0 bytes and raises nothing, unlike the ReadBytes
    // and typed reads tested below.
    EXPECT_EQ(s.Read(&c, 1), 0);
    EXPECT_EQ(s.Remaining(), 0);
    s.WriteBuffer("Z");
    EXPECT_EQ(Contents(s), "ab\0\0\0Z"s);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Seek(-2, soEnd), 4);
    EXPECT_EQ(s.Seek(1, soCurrent), 5);
}

// Trace: truncating from 6 to 2 pulls the position from 6 back to 2. Growing to 5 then zero-fills
// offsets 2 to 4 and leaves the position where it was.
TEST(MemoryStream, SetSizeTruncatesAndZeroExtends) {
    TMemoryStream s;
    s.WriteBuffer("abcdef");
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2); // clamped to the new end
    s.SetSize(5);
    EXPECT_EQ(Contents(s), "ab\0\0\0"s); // the old bytes do not come back
    EXPECT_EQ(s.Position(), 2);
    s.SetSize(0);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_THROW(s.SetSize(-1), EStreamError);
}

// On a 3-byte stream, -4 from the end would be -1. Both failed seeks leave the position at 3,
// where the write left it.
TEST(MemoryStream, SeekBeforeTheStartRaisesAndKeepsThePosition) {
    TMemoryStream s;
    s.WriteBuffer("abc");
    EXPECT_THROW(s.Seek(-4, soEnd), EStreamError);
    EXPECT_THROW(s.Seek(-1, soBeginning), EStreamError);
    EXPECT_EQ(s.Position(), 3);
}

// Byte layout: 1 byte, then 2 + 2 + 4 + 4, so the first 13 bytes hold the integers up to the
// uint32. INT64_MIN fills offsets 13 to 20, the double fills 21 to 28, and the short string starts
// at 29 with its length byte.
TEST(Stream, LittleEndianValuesAndShortStrings) {
    TMemoryStream s;
    s.WriteByte(0xFE);
    s.WriteInt16LE(-2);
    s.WriteUInt16LE(0x1234);
    s.WriteInt32LE(0x01020304);
    s.WriteUInt32LE(0xFFFFFFFEu);
    s.WriteInt64LE(INT64_MIN);
    s.WriteDoubleLE(-1.5);
    s.WriteShortString("hi");
    EXPECT_EQ(Contents(s).substr(0, 13), "\xFE\xFE\xFF\x34\x12\x04\x03\x02\x01\xFE\xFF\xFF\xFF"s);
    EXPECT_EQ(Contents(s).substr(13, 8), "\0\0\0\0\0\0\0\x80"s);
    EXPECT_EQ(Contents(s).substr(29), "\x02hi"s);

    s.SetPosition(0);
    EXPECT_EQ(s.ReadByte(), 0xFE);
    EXPECT_EQ(s.ReadInt16LE(), -2);
    EXPECT_EQ(s.ReadUInt16LE(), 0x1234);
    EXPECT_EQ(s.ReadInt32LE(), 0x01020304);
    EXPECT_EQ(s.ReadUInt32LE(), 0xFFFFFFFEu);
    EXPECT_EQ(s.ReadInt64LE(), INT64_MIN);
    EXPECT_EQ(s.ReadDoubleLE(), -1.5);
    EXPECT_EQ(s.ReadShortString(), "hi");
    EXPECT_EQ(s.Remaining(), 0);

    // A NaN's payload survives: the bits are copied, not the value.
    TMemoryStream n;
    // Only the NaN-ness of the value read back is checked; comparing the payload would need the
    // bits.
    n.WriteDoubleLE(std::nan("7"));
    n.SetPosition(0);
    EXPECT_TRUE(std::isnan(n.ReadDoubleLE()));

    // A short string's length must fit in one byte. At 256 characters the write raises before any
    // byte lands, so the size stays 0. At 255 characters it takes 1 + 255 = 256 bytes.
    TMemoryStream big;
    EXPECT_EQ(MessageOf<EWriteError>([&] { big.WriteShortString(std::string(256, 'x')); }), "Stream write error");
    EXPECT_EQ(big.Size(), 0);
    big.WriteShortString(std::string(255, 'y'));
    EXPECT_EQ(big.Size(), 256);
}

// The buffer is 4 bytes: a length byte of 5 and then "abc". ReadShortString wants 5 bytes with
// only 3 left. At position 1, ReadInt32LE wants 4 bytes with only 3 left.
TEST(Stream, ShortReadsRaiseReadError) {
    TMemoryStream s;
    s.WriteBuffer("\x05"
                  "abc");
    s.SetPosition(0);
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadShortString(); }), "Stream read error"); // length beyond the end
    s.SetPosition(1);
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadInt32LE(); }), "Stream read error");
    s.SetPosition(0);
    // A corrupt length must not make the stream allocate it.
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadBytes(Int64{1} << 60); }), "Stream read error");
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadBytes(-1); }), "Stream read error");
    // The failed ReadBytes calls did not move the position, so the full 4 bytes are still readable
    // from 0.
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.ReadBytes(4), "\x05"
                              "abc"s);
}

TEST(Stream, CopyFromTakesAllOrCount) {
    TMemoryStream source;
    source.WriteBuffer("0123456789");
    source.SetPosition(7);
    TMemoryStream all;
    // The source sits at 7, yet a count of 0 rewinds it and copies all 10 bytes.
    EXPECT_EQ(all.CopyFrom(source, 0), 10); // 0: the whole source from its start
    EXPECT_EQ(Contents(all), "0123456789");

    source.SetPosition(2);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(Contents(part), "234");
    // A counted copy reads from the current position and advances it: 2 + 3 = 5. Asking for 6 more
    // with only 5 left raises EReadError.
    EXPECT_EQ(source.Position(), 5);
    EXPECT_THROW(part.CopyFrom(source, 6), EReadError);

    // Larger than the copy buffer.
    TMemoryStream large, copy;
    std::string bytes(200000, '\0');
    // The i * 7 pattern makes neighbouring bytes differ, so chunks copied out of order would fail
    // the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    large.WriteBuffer(bytes);
    copy.CopyFrom(large, 0);
    EXPECT_EQ(Contents(copy), bytes);
}

// Trace: "hello" is 5 bytes, seeking 3 past the end lands at 8, and the int32 ends at 12. Byte 8
// holds 0x01 until SetSize(7) cuts it off, so SetSize(9) brings it back as a zero.
TEST(FileStream, CreateWriteReadSeekAndResize) {
    vtest::TempDir dir;
    const std::string path = dir.path() + "/data.bin";
    {
        TFileStream f(path, fmCreate);
        f.WriteBuffer("hello");
        f.Seek(3, soEnd); // past the end
        f.WriteInt32LE(1);
        EXPECT_EQ(f.Size(), 12);
    }
    EXPECT_EQ(ReadFile(path), "hello\0\0\0\x01\0\0\0"s);
    {
        TFileStream f(path, fmOpenReadWrite | fmShareDenyNone);
        EXPECT_EQ(f.ReadBytes(5), "hello");
        f.SetSize(7);
        f.SetSize(9);
        EXPECT_EQ(f.Size(), 9);
        f.SetPosition(0);
        EXPECT_EQ(f.ReadBytes(9), "hello\0\0\0\0"s);
        EXPECT_THROW(f.Seek(-1, soBeginning), EStreamError);
    }
    {
        // With read-only access, writing raises EWriteError, and reading 10 bytes from the 9-byte
        // file raises EReadError.
        TFileStream f(path, fmOpenRead);
        EXPECT_EQ(MessageOf<EWriteError>([&] { f.WriteBuffer("x"); }), "Stream write error");
        EXPECT_EQ(MessageOf<EReadError>([&] { f.ReadBytes(10); }), "Stream read error");
    }
    {
        TFileStream f(path, fmCreate); // truncates
        EXPECT_EQ(f.Size(), 0);
    }
}

TEST(FileStream, OpenAndCreateErrorsNameTheFile) {
    vtest::TempDir dir;
    const std::string missing = dir.path() + "/missing.bin";
    // Open and create errors quote the path, then append the system's error text.
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    const std::string noDir = dir.path() + "/no/such/dir.bin";
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(noDir, fmCreate); }),
              "Cannot create file \"" + noDir + "\". No such file or directory");
    // A directory path cannot be opened as a file stream.
    EXPECT_THROW(TFileStream(dir.path(), fmOpenRead), EFOpenError);
}

// SaveToFile writes the embedded zero byte. LoadFromFile replaces the old content and rewinds to
// 0. A failed load leaves the loaded bytes unchanged.
TEST(MemoryStream, FilesLoadWholeOrNotAtAll) {
    vtest::TempDir dir;
    const std::string path = dir.path() + "/m.bin";
    TMemoryStream s;
    s.WriteBuffer("a\0b"s);
    s.SaveToFile(path);
    EXPECT_EQ(ReadFile(path), "a\0b"s);

    TMemoryStream loaded;
    loaded.WriteBuffer("old");
    loaded.LoadFromFile(path);
    EXPECT_EQ(Contents(loaded), "a\0b"s);
    EXPECT_EQ(loaded.Position(), 0);
    EXPECT_THROW(loaded.LoadFromFile(path + ".missing"), EFOpenError);
    EXPECT_EQ(Contents(loaded), "a\0b"s);

    loaded.Clear();
    EXPECT_EQ(loaded.Size(), 0);
    EXPECT_EQ(loaded.Position(), 0);
}
