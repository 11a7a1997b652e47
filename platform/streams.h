// Byte streams: TStream with little-endian helpers, TMemoryStream and TFileStream.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base.h"

namespace plat {

enum class TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };
using enum TSeekOrigin;

// File stream modes; the share flags are accepted and ignored.
inline constexpr Word fmOpenRead = 0x0000;
inline constexpr Word fmOpenWrite = 0x0001;
inline constexpr Word fmOpenReadWrite = 0x0002;
inline constexpr Word fmShareCompat = 0x0000;
inline constexpr Word fmShareExclusive = 0x0010;
inline constexpr Word fmShareDenyWrite = 0x0020;
inline constexpr Word fmShareDenyRead = 0x0030;
inline constexpr Word fmShareDenyNone = 0x0040;
inline constexpr Word fmCreate = 0xFF00; // create or truncate, then read and write

class TStream : public TObject {
public:
    // Reads or writes up to Count bytes at the position and moves it on; answers the bytes moved.
    virtual Int64 Read(void* Buffer, Int64 Count) = 0;
    virtual Int64 Write(const void* Buffer, Int64 Count) = 0;
    // New position; a target before the start raises EStreamError and leaves the position alone.
    virtual Int64 Seek(Int64 Offset, TSeekOrigin Origin) = 0;

    Int64 Position() { return Seek(0, soCurrent); }
    void SetPosition(Int64 Pos) { Seek(Pos, soBeginning); }
    virtual Int64 Size();
    // Truncates or zero-extends; streams that cannot change size raise EStreamError.
    virtual void SetSize(Int64 NewSize);
    // Bytes between the position and the end (0 when positioned past the end).
    Int64 Remaining();

    // Exactly Count bytes or EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* Buffer, Int64 Count);
    void WriteBuffer(const void* Buffer, Int64 Count);
    void WriteBuffer(std::string_view Bytes) { WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size())); }
    // Count bytes as a string; a count beyond the end raises EReadError before anything is allocated.
    std::string ReadBytes(Int64 Count);
    // Count 0 copies the whole source from its start. Answers the bytes copied.
    Int64 CopyFrom(TStream& Source, Int64 Count);

    // Little-endian values; short reads raise EReadError.
    Byte ReadByte();
    SmallInt ReadInt16LE();
    Word ReadUInt16LE();
    Integer ReadInt32LE();
    Cardinal ReadUInt32LE();
    Int64 ReadInt64LE();
    double ReadDoubleLE();
    // A length byte and that many bytes.
    std::string ReadShortString();

    void WriteByte(Byte Value);
    void WriteInt16LE(SmallInt Value);
    void WriteUInt16LE(Word Value);
    void WriteInt32LE(Integer Value);
    void WriteUInt32LE(Cardinal Value);
    void WriteInt64LE(Int64 Value);
    void WriteDoubleLE(double Value);
    // A length byte and the bytes; more than 255 bytes raise EWriteError and write nothing.
    void WriteShortString(std::string_view Value);
};

// A stream in memory: seeking past the end is allowed, a write there zero-fills the gap.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    Int64 Read(void* Buffer, Int64 Count) override;
    Int64 Write(const void* Buffer, Int64 Count) override;
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
    Int64 Size() override { return static_cast<Int64>(data_.size()); }
    void SetSize(Int64 NewSize) override;

    Byte* Memory() { return data_.data(); }
    const Byte* Memory() const { return data_.data(); }
    std::string_view Bytes() const { return {reinterpret_cast<const char*>(data_.data()), data_.size()}; }
    void Clear();

    // Loading replaces the contents (position 0) only when the whole source was read.
    void LoadFromStream(TStream& Source);
    void LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Dest) const;
    void SaveToFile(const std::string& FileName) const;

private:
    std::vector<Byte> data_;
    Int64 position_ = 0;
};

// A stream on a file. Opening failures raise EFOpenError "Cannot open file \"%s\". %s", or EFCreateError
// "Cannot create file \"%s\". %s" for fmCreate, with the system's reason.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& FileName, Word Mode);
    ~TFileStream() override;

    Int64 Read(void* Buffer, Int64 Count) override;
    Int64 Write(const void* Buffer, Int64 Count) override;
    Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
    Int64 Size() override;
    void SetSize(Int64 NewSize) override;

    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

private:
    std::string fileName_;
    int fd_ = -1;
};

} // namespace plat
