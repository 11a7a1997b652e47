#include "dataaccess/datasets/CacheFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace varenta {

std::int32_t TCacheFileReader::ReadInt32() {
    if (Left() < 4) throw ECacheFileFormat{};
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(FBytes[FPos + static_cast<std::size_t>(i)]);
    FPos += 4;
    return static_cast<std::int32_t>(v);
}

std::uint8_t TCacheFileReader::ReadByte() {
    if (Left() < 1) throw ECacheFileFormat{};
    return static_cast<std::uint8_t>(FBytes[FPos++]);
}

std::string TCacheFileReader::ReadRaw(std::size_t Count) {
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
    if (MinItemSize > 0 && static_cast<std::size_t>(n) > Left() / MinItemSize) throw ECacheFileFormat{};
    return n;
}

void TCacheFileWriter::WriteInt32(std::int32_t Value) {
    auto v = static_cast<std::uint32_t>(Value);
    for (int i = 0; i < 4; ++i) FBytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void TCacheFileWriter::WriteString(std::string_view Value) {
    WriteInt32(static_cast<std::int32_t>(Value.size()));
    FBytes.append(Value);
}

bool ReadCacheFile(const std::string& FileName, std::string& Bytes) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return false;
    Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteCacheFile(const std::string& FileName, const std::string& Bytes) {
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string ChangeCacheFileExt(const std::string& FileName, const std::string& Ext) {
    std::size_t dir = FileName.find_last_of("/\\:");
    std::size_t dot = FileName.find_last_of('.');
    if (dot == std::string::npos || (dir != std::string::npos && dot < dir)) return FileName + Ext;
    return FileName.substr(0, dot) + Ext;
}

} // namespace varenta
