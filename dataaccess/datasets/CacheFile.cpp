/*
 * Reads and writes the cache files' little-endian integers, bytes and length-prefixed strings, and
 * moves whole files to and from disk. A reader keeps its whole input in FBytes and moves FPos
 * forward, throwing ECacheFileFormat as soon as a length, count or fixed-size value needs more
 * bytes than Left() reports. A writer appends to FBytes; given a sink, Spill hands the buffer over
 * each time it reaches a chunk, and Finish sends the rest and flushes.
 */
#include "dataaccess/datasets/CacheFile.h"

#include <cstdio>
#include <fstream>

#include "platform/system.h"

namespace varenta {

std::int32_t TCacheFileReader::ReadInt32() {
    if (Left() < 4) throw ECacheFileFormat{};
    std::uint32_t v = 0;
    // Byte 0 is the least significant, so the loop starts at byte 3 and shifts it up eight bits at
    // each step: bytes 01 02 00 00 give 0x0201 = 513.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(FBytes[FPos + static_cast<std::size_t>(i)]);
    FPos += 4;
    // The cast back to signed lets FF FF FF FF read as -1, which ReadString and ReadCount then
    // refuse as a length or count.
    return static_cast<std::int32_t>(v);
}

std::uint8_t TCacheFileReader::ReadByte() {
    if (Left() < 1) throw ECacheFileFormat{};
    return static_cast<std::uint8_t>(FBytes[FPos++]);
}

std::string TCacheFileReader::ReadRaw(std::size_t Count) {
    // The check comes before substr, so a truncated file throws instead of yielding a shorter
    // string.
    if (Left() < Count) throw ECacheFileFormat{};
    std::string s = FBytes.substr(FPos, Count);
    FPos += Count;
    return s;
}

std::string TCacheFileReader::ReadString() {
    std::int32_t n = ReadInt32();
    if (n < 0) throw ECacheFileFormat{};
    return ReadRaw(static_cast<std::size_t>(n));
}

std::int32_t TCacheFileReader::ReadCount(std::size_t MinItemSize) {
    std::int32_t n = ReadInt32();
    if (n < 0) throw ECacheFileFormat{};
    // Dividing the bytes left avoids overflowing a product: with 100 bytes left and MinItemSize 8,
    // a count of up to 12 passes and 13 throws. MinItemSize 0 skips the check.
    if (MinItemSize > 0 && static_cast<std::size_t>(n) > Left() / MinItemSize) throw ECacheFileFormat{};
    return n;
}

void TCacheFileWriter::WriteInt32(std::int32_t Value) {
    auto v = static_cast<std::uint32_t>(Value);
    // Lowest byte first, the order ReadInt32 expects.
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    Spill();
}

void TCacheFileWriter::WriteString(std::string_view Value) {
    WriteInt32(static_cast<std::int32_t>(Value.size()));
    FBytes.append(Value);
    Spill();
}

void TCacheFileWriter::SpillNow() {
    // Bytes are written only while the stream is good, but the buffer is cleared either way; a
    // failed sink stays failed, so Finish's flush reports false.
    if (*FSink) FSink->write(FBytes.data(), static_cast<std::streamsize>(FBytes.size()));
    FBytes.clear();
}

bool TCacheFileWriter::Finish() {
    // Without a sink nothing is pending: Bytes() already holds everything written.
    if (!FSink) return true;
    SpillNow();
    return static_cast<bool>(FSink->flush());
}

bool ReadCacheFile(const std::string& FileName, std::string& Bytes) {
    if (!plat::FileExists(FileName)) return false;
    // Opening at the end makes tellg return the file's size.
    std::ifstream in(FileName, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    // One read of the whole file into a buffer of its size.
    Bytes.resize(static_cast<std::size_t>(size));
    // Back to the start before the single read.
    in.seekg(0);
    return static_cast<bool>(in.read(Bytes.data(), static_cast<std::streamsize>(size)));
}

bool WriteCacheFile(const std::string& FileName, const std::string& Bytes) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return static_cast<bool>(out.flush());
}

bool DeleteCacheFile(const std::string& FileName) {
    // A missing file answers false without any attempt to delete it.
    return plat::FileExists(FileName) && plat::DeleteFile(FileName);
}

std::string ChangeCacheFileExt(const std::string& FileName, const std::string& Ext) {
    std::size_t dir = FileName.find_last_of("/\\:");
    std::size_t dot = FileName.find_last_of('.');
    // A dot before the last separator belongs to a directory: "dir.v1/cache" becomes
    // "dir.v1/cache.dt", while "a/b.fdb" becomes "a/b.dt".
    if (dot == std::string::npos || (dir != std::string::npos && dot < dir)) return FileName + Ext;
    return FileName.substr(0, dot) + Ext;
}

} // namespace varenta
