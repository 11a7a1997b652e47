// The pieces the three schema cache files share: little-endian int32s, bytes and length-prefixed strings, read
// from a file held whole in memory with every length and count checked against the bytes left, and the rule
// that names the sibling files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
    void WriteInt32(std::int32_t Value);
    void WriteByte(std::uint8_t Value) { FBytes.push_back(static_cast<char>(Value)); }
    void WriteFlag(bool Value) { WriteByte(Value ? 1 : 0); }
    void WriteString(std::string_view Value);
    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
};

// The whole file, or false when it does not exist or cannot be read.
bool ReadCacheFile(const std::string& FileName, std::string& Bytes);
// Writes (overwrites) the file; false when it cannot be written.
bool WriteCacheFile(const std::string& FileName, const std::string& Bytes);

// FileName with its extension replaced by Ext (".dt", ".err"): the text after the last "." that follows the last
// "/", "\" or ":"; a name without such a "." gets Ext appended.
std::string ChangeCacheFileExt(const std::string& FileName, const std::string& Ext);

} // namespace varenta
