// The pieces the three schema cache files share: little-endian int32s, bytes and length-prefixed strings, read
// from a file held whole in memory with every length and count checked against the bytes left, and the rule
// that names the sibling files.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace varenta {

// A cache file that does not read as its format: the caller turns it into an empty cache.
struct ECacheFileFormat {};

class TCacheFileReader {
public:
    explicit TCacheFileReader(std::string Bytes) : FBytes(std::move(Bytes)) {}

    std::size_t Left() const { return FBytes.size() - FPos; }
    std::size_t Position() const { return FPos; }
    void Seek(std::size_t Pos) { FPos = Pos <= FBytes.size() ? Pos : FBytes.size(); }

    std::int32_t ReadInt32();
    std::uint8_t ReadByte();
    bool ReadFlag() { return ReadByte() != 0; }
    // A length-prefixed string; a negative length or one past the end is a wrong file.
    std::string ReadString();
    std::string ReadRaw(std::size_t Count);
    // A count of items each at least MinItemSize bytes long: a count the bytes left cannot hold is a wrong file,
    // so no caller reserves more than the file's size.
    std::int32_t ReadCount(std::size_t MinItemSize);

private:
    std::string FBytes;
    std::size_t FPos = 0;
};

class TCacheFileWriter {
public:
    TCacheFileWriter() = default;
    // Bytes go out to Sink whenever a chunk has gathered, so a large cache never stands whole in memory twice;
    // Finish sends the rest.
    explicit TCacheFileWriter(std::ostream& Sink) : FSink(&Sink) {}

    void WriteInt32(std::int32_t Value);
    void WriteByte(std::uint8_t Value) {
        FBytes.push_back(static_cast<char>(Value));
        Spill();
    }
    void WriteFlag(bool Value) { WriteByte(Value ? 1 : 0); }
    void WriteString(std::string_view Value);
    // Without a sink: everything written.
    const std::string& Bytes() const { return FBytes; }
    // With a sink: the rest sent and flushed; false when the sink failed.
    bool Finish();

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    void Spill() {
        if (FSink && FBytes.size() >= kChunk) SpillNow();
    }
    void SpillNow();

    std::ostream* FSink = nullptr;
    std::string FBytes;
};

// The whole file, or false when it does not exist or cannot be read.
bool ReadCacheFile(const std::string& FileName, std::string& Bytes);
// Writes (overwrites) the file; false when it cannot be written.
bool WriteCacheFile(const std::string& FileName, const std::string& Bytes);
// Whether the file existed and is gone.
bool DeleteCacheFile(const std::string& FileName);

// How every cache saves: an empty one deletes the old file and answers whether it did; otherwise the file is
// written (overwritten) with its bytes and the answer is false.
template <class Cache> bool SaveCacheFile(const Cache& C, bool Empty, const std::string& FileName) {
    if (Empty) return DeleteCacheFile(FileName);
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    TCacheFileWriter w(out);
    if (out) C.SaveTo(w);
    w.Finish();
    return false;
}
// Whether the file existed; when it did, its bytes are loaded into C.
template <class Cache> bool LoadCacheFile(Cache& C, const std::string& FileName) {
    std::string bytes;
    if (!ReadCacheFile(FileName, bytes)) return false;
    C.LoadFromBytes(std::move(bytes));
    return true;
}

// FileName with its extension replaced by Ext (".dt", ".err"): the text after the last "." that follows the last
// "/", "\" or ":"; a name without such a "." gets Ext appended.
std::string ChangeCacheFileExt(const std::string& FileName, const std::string& Ext);

} // namespace varenta
